#pragma once
// tovanix.TouchController: the game's pointer front end. Every frame it reads
// the engine's touches, or without touches the primary mouse button as the
// pseudo-pointer 100, and turns each pointer into began, held or ended. Each
// is offered to the GUI screen stack first; a press a screen takes goes no
// further. The rest is published through static events carrying the finger
// id. An ended pointer whose press lasted at most 0.19 s is also a tap.
// Orientation changes are reported even while input is disabled.
//
// Events call their listeners in the order they were added; an event without
// listeners is not raised. Main thread only, in the script update phase.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
using TouchHandler = System::Action<int32_t>;
using TouchBackHandler = System::Action<>;
using PressStartTable = System::Collections::Generic::Dictionary<int32_t, float>;

class TouchController : public VeltoEngine::MonoBehaviour
{
public:
    // A press whose release comes at most this long after it is a tap.
    static constexpr float kTapDuration = 0.19f;
    // The back key (Escape, key code 27): pressing it raises BackRequested,
    // while input is enabled, before the frame's pointers are processed.
    static constexpr int32_t kBackKeyCode = 27;

    Ref<ScreenStack> screenStack;
    int32_t lastOrientation = 0;
    // Per finger id: the time its current press began, -1 once it ended.
    Ref<PressStartTable> pressStartTimes;

    struct StaticFields
    {
        Ref<TouchHandler> TouchBegan;
        Ref<TouchHandler> TouchEnded;
        Ref<TouchHandler> Tapped;
        Ref<TouchHandler> TouchHeld;
        Ref<TouchBackHandler> BackRequested;
        Ref<TouchHandler> OrientationChanged;
        // Set by the static constructor: identity, 100, true, zero.
        VeltoEngine::Quaternion calibration;
        int32_t mousePointerId;
        bool inputEnabled;
        VeltoEngine::Vector3 lastPointerPosition;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

#define TOVANIX_TOUCH_EVENT(Name, Handler)                                                                             \
    static void add_##Name(Ref<Handler> handler)                                                                       \
    {                                                                                                                  \
        auto& statics = Statics<TouchController>();                                                                    \
        statics.Name = System::Delegate::Combine(statics.Name, handler);                                               \
    }                                                                                                                  \
    static void remove_##Name(Ref<Handler> handler)                                                                    \
    {                                                                                                                  \
        auto& statics = Statics<TouchController>();                                                                    \
        statics.Name = System::Delegate::Remove(statics.Name, handler);                                                \
    }
    TOVANIX_TOUCH_EVENT(TouchBegan, TouchHandler)
    TOVANIX_TOUCH_EVENT(TouchEnded, TouchHandler)
    TOVANIX_TOUCH_EVENT(Tapped, TouchHandler)
    TOVANIX_TOUCH_EVENT(TouchHeld, TouchHandler)
    TOVANIX_TOUCH_EVENT(BackRequested, TouchBackHandler)
    TOVANIX_TOUCH_EVENT(OrientationChanged, TouchHandler)
#undef TOVANIX_TOUCH_EVENT

    static bool GetInputEnabled()
    {
        return Statics<TouchController>().inputEnabled;
    }
    static void SetInputEnabled(bool enabled)
    {
        Statics<TouchController>().inputEnabled = enabled;
    }
    static int32_t GetMousePointerId()
    {
        return Statics<TouchController>().mousePointerId;
    }

    // By pointer index: 0 .. touch count - 1, or the mouse pointer id. A touch
    // index outside the list raises the platform's argument exception.
    static int32_t GetFingerId(int32_t index);
    static VeltoEngine::Vector3 GetPositionAt(int32_t index);
    static bool IsBeganAt(int32_t index);
    static bool IsHeldAt(int32_t index);
    static bool IsEndedAt(int32_t index);
    static bool IsPhaseAt(int32_t index, int32_t phase);
    static bool IsMovedAt(int32_t index)
    {
        return IsPhaseAt(index, 1);
    }

    // By finger id.
    static int32_t FindTouchIndex(int32_t fingerId);
    // False while input is disabled or when no current touch has the id.
    static bool IsFingerBegan(int32_t fingerId);
    static bool IsFingerHeld(int32_t fingerId);
    static bool IsFingerEnded(int32_t fingerId);
    // Not gated; the mouse pointer id is answered from the mouse button.
    static bool IsPointerBegan(int32_t fingerId)
    {
        return IsPointerInPhase(fingerId, 0);
    }
    static bool IsPointerHeld(int32_t fingerId)
    {
        return IsPointerInPhase(fingerId, 1);
    }
    static bool IsPointerEnded(int32_t fingerId)
    {
        return IsPointerInPhase(fingerId, 3);
    }
    static bool IsPointerInPhase(int32_t fingerId, int32_t phase);
    // Zero when no pointer has the id.
    static VeltoEngine::Vector3 GetPointerPositionById(int32_t fingerId);
    // The mouse position when no current touch has the id.
    static VeltoEngine::Vector3 GetPointerPosition(int32_t fingerId);
    // This frame's movement in pixels; zero when no current touch has the id.
    static VeltoEngine::Vector3 GetPointerDelta(int32_t fingerId);

    static int32_t GetTouchCount();
    static int32_t GetHeldTouchCount();
    static bool GetKey(int32_t key);
    static bool GetKeyDown(int32_t key);
    static bool GetKeyUp(int32_t key);
    static VeltoEngine::Vector3 GetAcceleration();
    static VeltoEngine::Vector3 GetCalibratedAcceleration();
    // Takes the device's current hold as the rest position.
    static void Calibrate();
    static VeltoEngine::Vector3 Rotate(VeltoEngine::Vector3 v, VeltoEngine::Quaternion q)
    {
        return q * v;
    }
    static void Log(Ref<System::String> text);

    void Awake();
    void Start();
    void Update();
    void ProcessPointer(int32_t index);
    void EndPointer(int32_t fingerId, VeltoEngine::Vector3 position);

    static void DescribeClass(ambrel::ClassBuilder<TouchController>& c);
};
} // namespace tovanix
