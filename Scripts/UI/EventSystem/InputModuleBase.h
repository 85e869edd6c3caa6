#pragma once
// The input modules' bases. VeltoEngine.UI.InputModuleBase is what the event
// system drives each frame: it resolves the input source, hands out two
// reusable records and applies the enter/exit rule along the hierarchy.
// VeltoEngine.UI.PointerInputModuleBase adds the pointer table (one record
// per pointer id, kept from frame to frame), the mouse read into three
// records, touches, hover and drag. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/EventSystem/InputSource.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/EventSystem/UIEventData.h"

namespace VeltoEngine::UI
{
class EventSystem;

class InputModuleBase : public UIComponentBase
{
public:
    using ResultList = System::Collections::Generic::List<RaycastResult>;

    virtual void Process() = 0;
    virtual Ref<AxisMoveEvent> GetAxisEvent(float x, float y, float deadZone);
    virtual Ref<UIEventData> GetBaseEvent();
    virtual bool IsPointerOverObject(int32_t pointerId);
    // Enabled and active in the hierarchy.
    virtual bool ShouldActivate();
    virtual void Deactivate() {}
    virtual void Activate() {}
    virtual void Tick() {}
    virtual bool IsSupported() { return true; }

    // InputOverride when set, else the plain source on this object (added
    // when there is none).
    Ref<InputSource> get_Input();
    Ref<InputSource> get_InputOverride() { return inputOverride; }
    void set_InputOverride(Ref<InputSource> value) { inputOverride = value; }
    Ref<EventSystem> get_OwnerEventSystem() { return eventSystem; }

    static RaycastResult FindFirstRaycast(Ref<ResultList> results);
    static AxisDirection DirectionFromAxes(float x, float y) { return DirectionFromAxes(x, y, 0.6f); }
    static AxisDirection DirectionFromAxes(float x, float y, float deadZone);
    static Ref<GameObject> FindCommonAncestor(Ref<GameObject> a, Ref<GameObject> b);
    // Exit from what the pointer leaves, enter into what it reaches, each
    // sent to the single object, never up the hierarchy.
    void HandleEnterExit(Ref<PointerEvent> pointer, Ref<GameObject> newTarget);

    void OnEnable() override;
    void OnDisable() override;

    // The scratch list for GatherRaycasts, made at first use.
    Ref<ResultList> RaycastCache();

    Ref<ResultList> raycastCache;
    Ref<AxisMoveEvent> axisRecord;
    Ref<EventSystem> eventSystem;
    Ref<UIEventData> baseRecord;
    Ref<InputSource> inputOverride;
    Ref<InputSource> defaultInput;

    static void DescribeClass(ambrel::ClassBuilder<InputModuleBase>& c);
};

enum class ButtonFrameChange : int32_t
{
    Pressed = 0,
    Released = 1,
    PressedAndReleased = 2,
    Unchanged = 3,
};

class MouseButtonFrame : public System::Object
{
public:
    bool PressedThisFrame() const
    {
        return change == ButtonFrameChange::Pressed || change == ButtonFrameChange::PressedAndReleased;
    }
    bool ReleasedThisFrame() const
    {
        return change == ButtonFrameChange::Released || change == ButtonFrameChange::PressedAndReleased;
    }

    ButtonFrameChange change = ButtonFrameChange::Unchanged;
    Ref<PointerEvent> pointer;

    static void DescribeClass(ambrel::ClassBuilder<MouseButtonFrame>& c);
};

class TrackedMouseButton : public System::Object
{
public:
    PointerButton button = PointerButton::Left;
    Ref<MouseButtonFrame> frame;

    static void DescribeClass(ambrel::ClassBuilder<TrackedMouseButton>& c);
};

class MouseSnapshot : public System::Object
{
public:
    using ButtonList = System::Collections::Generic::List<TrackedMouseButton>;

    void Ctor() { buttons = New<ButtonList>(); }
    // The button's frame record, tracked from now on when it was not.
    Ref<MouseButtonFrame> FrameOf(PointerButton button);
    void SetButtonState(PointerButton button, ButtonFrameChange change, Ref<PointerEvent> pointer);

    Ref<ButtonList> buttons;

    static void DescribeClass(ambrel::ClassBuilder<MouseSnapshot>& c);
};

class PointerInputModuleBase : public InputModuleBase
{
public:
    using PointerTable = System::Collections::Generic::Dictionary<int32_t, PointerEvent>;
    static constexpr int32_t MouseLeftId = -1;
    static constexpr int32_t MouseRightId = -2;
    static constexpr int32_t MouseMiddleId = -3;

    virtual Ref<MouseSnapshot> ReadMouse() { return ReadMouse(0); }
    virtual Ref<MouseSnapshot> ReadMouse(int32_t id);
    virtual void UpdateHover(Ref<PointerEvent> pointer);
    virtual void UpdateDrag(Ref<PointerEvent> pointer);

    // True when the record was made by this call.
    bool FindOrCreatePointer(int32_t id, Ref<PointerEvent>& record, bool create);
    void RemovePointer(Ref<PointerEvent> record);
    Ref<PointerEvent> PointerForTouch(const Touch& touch, bool& pressed, bool& released);
    static void CopyPointerState(Ref<PointerEvent> from, Ref<PointerEvent> to);
    ButtonFrameChange ButtonChangeThisFrame(int32_t button);
    // The existing record of the id, or none; never makes one.
    Ref<PointerEvent> LastPointer(int32_t id);
    static bool PassesDragThreshold(Vector2 pressPosition, Vector2 position, float threshold, bool useThreshold);
    bool IsPointerOverObject(int32_t pointerId) override;
    void DropAllPointers();
    void DeselectOnForeignPress(Ref<GameObject> target, Ref<UIEventData> pointer);
    Ref<System::String> ToString() override;

    Ref<PointerTable> Pointers();

    Ref<PointerTable> pointers;
    Ref<MouseSnapshot> mouseSnapshot;

    static void DescribeClass(ambrel::ClassBuilder<PointerInputModuleBase>& c);

protected:
    // The press and release rule both concrete modules share. A touch
    // handles enter and exit on the press and sends the exit up the
    // hierarchy on release; a mouse button does neither and moves the
    // hover to the target instead.
    void ProcessPressRelease(Ref<PointerEvent> pointer, bool pressed, bool released, bool touchRules);
    // Touches of every type but 1, in order; true when there were any.
    bool ProcessTouchList();
    bool CursorLocked();
};

void DescribeInputModuleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
