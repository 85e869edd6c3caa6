#pragma once
// The battlefield's orthographic main camera looks down on the ground (world
// x and z; y is height). Two components on it move it:
// - CameraInput pans by dragging and zooms between a fully-out and a
//   fully-in size; the camera glides toward a target position and size (a
//   fixed fraction per frame) and is kept inside the area the level showed
//   when battle started. A press on the battlefield is also where tap-tagged
//   objects get the tap message and a long press selects a tower.
// - CameraIntroZoom plays the fly-in at the start of a level along two
//   curves, with input blocked, then starts the battle.
// Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
using CameraBattleHandler = System::Action<>;

class CameraInput : public VeltoEngine::MonoBehaviour
{
public:
    // Pressed towers are selected once held this long.
    static constexpr float kHoldSelectTime = 0.1f;
    // One notch of the mouse wheel changes the target size by this much.
    static constexpr float kWheelZoomStep = 1.0f;

    float doubleTapInterval = 0.3f;
    float lastTapTime = -0.3f;
    float maximumSize = 0.0f;
    float minimumSize = 2.5f;
    float sizeRange = 0.0f;
    float currentSize = 0.0f;
    float targetSize = 0.0f;
    float panFactor = 0.8f;
    float marginX = 0.0f;
    float marginY = 0.0f;
    bool nextDoubleTapZoomsIn = true;
    VeltoEngine::Vector3 lastPointer{};
    Ref<VeltoEngine::GameObject> heldObject;
    bool panning = false;
    VeltoEngine::Vector3 areaUpperCorner{};
    VeltoEngine::Vector3 areaLowerCorner{};
    VeltoEngine::Vector3 targetPosition{};
    VeltoEngine::Vector3 workPosition{};
    float holdTime = 0.0f;
    Ref<CameraBattleHandler> battleStartedHandler;

    struct StaticFields
    {
        Ref<CameraInput> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<CameraInput> get_Instance() { return Statics<CameraInput>().Instance; }

    void Awake();
    void Start();
    void OnDestroy();
    void Update() { UpdateInput(); }
    void LateUpdate() { UpdateSmoothing(); }
    void UpdateInput();
    // The zoom gestures of a running battle: the wheel (a notch forward
    // zooms in) and a two-finger pinch (fingers closing zoom out, by the
    // world distance their gap shrank). True while two fingers are down: a
    // pinch never pans, and the finger that stays down after it pans only
    // from its next press.
    bool UpdateZoomGestures();
    void UpdateSmoothing();
    void ZoomBy(float delta);
    bool CheckDoubleTap();
    void ToggleZoomAt();
    VeltoEngine::Vector3 GetFocusPoint(Ref<VeltoEngine::Component> component);
    void ReleaseHeld();
    bool PressAt(VeltoEngine::Vector3 screenPoint);
    void DragTarget();
    void ClampToLevel();
    // The level's screen corners, read again once battle starts (they are
    // computed when the intro ends).
    void ReadAreaCorners();

    static void DescribeClass(ambrel::ClassBuilder<CameraInput>& c);
};

class CameraIntroZoom : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 startPosition{0.0f, 10.0f, -1.228408f};
    VeltoEngine::Vector3 endPosition{0.0f, 10.0f, 1.1f};
    Ref<VeltoEngine::AnimationCurve> positionCurve;
    float startSize = 1.5f;
    Ref<VeltoEngine::AnimationCurve> sizeCurve;
    float duration = 2.0f;
    VeltoEngine::Vector3 positionDelta{};
    Ref<VeltoEngine::Transform> ownTransform;
    float timer = 0.0f;
    float endSize = 0.0f;
    float sizeDelta = 0.0f;
    bool played = false;
    float aspect = 1.5f;

    void Start();
    void Update();
    // Plays the intro (true) or jumps to its end (false); once per level.
    virtual void Play(bool animate);
    void JumpToEnd();
    void JumpToStart();

    static void DescribeClass(ambrel::ClassBuilder<CameraIntroZoom>& c);
};
} // namespace tovanix
