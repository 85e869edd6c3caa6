/*
 * Turns the engine's polled touches, or the primary mouse button when there are none, into began,
 * held, ended and tap events, and answers direct queries about the same pointers. Update drives
 * it: ProcessPointer classifies one pointer per call and hands a finished one to EndPointer.
 * pressStartTimes carries each press time across frames, so Awake has to create that table before
 * any pointer is processed. The input switch stops the pointer and back events and gates the key
 * and IsFinger queries, while the index and IsPointer queries ignore it.
 */
#include "Scripts/Game/Flow/TouchController.h"

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
// The mouse shares the index parameter with real touches, so index queries test for it first; its
// id must never reach Input::GetTouch as a list index.
bool TouchIsMouse(int32_t index)
{
    return index == Statics<TouchController>().mousePointerId;
}

// Phase 1 is a moving and 2 a resting finger; both count as held, so a still finger keeps being
// reported.
bool TouchPhaseHeld(int32_t phase)
{
    return phase == 1 || phase == 2;
}

// Phase 3 is a normal release and 4 a cancelled touch. Both end the pointer, so a quickly
// cancelled touch can also count as a tap.
bool TouchPhaseEnded(int32_t phase)
{
    return phase == 3 || phase == 4;
}

// Takes its own reference to the handler list, so a listener that adds or removes handlers changes
// the static field but not the round in progress.
template <typename H, typename... A>
void TouchRaise(Ref<H> handlers, A... args)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(args...);
}

// The pointer index of a finger id: the mouse pointer for its id, else the
// current touch with it, else -1.
int32_t TouchPointerIndexOf(int32_t fingerId)
{
    if (fingerId == Statics<TouchController>().mousePointerId)
        return fingerId;
    return TouchController::FindTouchIndex(fingerId);
}
} // namespace

// The event fields are left alone here; they stay null until a first listener is added, which
// TouchRaise tests for.
void TouchController::StaticConstructor()
{
    s_Statics.calibration = VeltoEngine::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    s_Statics.mousePointerId = 100;
    s_Statics.inputEnabled = true;
    s_Statics.lastPointerPosition = VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
}

// ---- queries by pointer index ----

int32_t TouchController::GetFingerId(int32_t index)
{
    // The mouse pointer is its own finger id, so index 100 gives finger 100 and its press time is
    // stored under that key.
    if (TouchIsMouse(index))
        return index;
    return VeltoEngine::Input::GetTouch(index).m_FingerId;
}

// Screen position with z 0 for a touch; the mouse position is passed on as the engine gives it.
VeltoEngine::Vector3 TouchController::GetPositionAt(int32_t index)
{
    if (TouchIsMouse(index))
        return VeltoEngine::Input::get_mousePosition();
    const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(index);
    return VeltoEngine::Vector3(touch.m_Position.x, touch.m_Position.y, 0.0f);
}

bool TouchController::IsBeganAt(int32_t index)
{
    return IsPhaseAt(index, 0);
}

bool TouchController::IsHeldAt(int32_t index)
{
    if (TouchIsMouse(index))
        return VeltoEngine::Input::GetMouseButton(0);
    return TouchPhaseHeld(VeltoEngine::Input::GetTouch(index).m_Phase);
}

bool TouchController::IsEndedAt(int32_t index)
{
    if (TouchIsMouse(index))
        return VeltoEngine::Input::GetMouseButtonUp(0);
    return TouchPhaseEnded(VeltoEngine::Input::GetTouch(index).m_Phase);
}

// For a touch the phase must match exactly. The mouse has no moved or resting state, so phases 1
// and 2 both read the held button, and 3 and 4 both read its release. IsMovedAt is therefore true
// for a mouse held still.
bool TouchController::IsPhaseAt(int32_t index, int32_t phase)
{
    if (TouchIsMouse(index))
    {
        switch (phase)
        {
        case 0:
            return VeltoEngine::Input::GetMouseButtonDown(0);
        case 1:
        case 2:
            return VeltoEngine::Input::GetMouseButton(0);
        case 3:
        case 4:
            return VeltoEngine::Input::GetMouseButtonUp(0);
        default:
            return false;
        }
    }
    return VeltoEngine::Input::GetTouch(index).m_Phase == phase;
}

// ---- queries by finger id ----

int32_t TouchController::FindTouchIndex(int32_t fingerId)
{
    // Searches real touches only. The -1 has to be tested before the result is used as an index,
    // as the callers here do.
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
        if (VeltoEngine::Input::GetTouch(i).m_FingerId == fingerId)
            return i;
    return -1;
}

bool TouchController::IsFingerBegan(int32_t fingerId)
{
    if (!GetInputEnabled())
        return false;
    const int32_t index = FindTouchIndex(fingerId);
    // The index test comes first so that -1 is never passed to GetTouch.
    return index >= 0 && VeltoEngine::Input::GetTouch(index).m_Phase == 0;
}

bool TouchController::IsFingerHeld(int32_t fingerId)
{
    if (!GetInputEnabled())
        return false;
    const int32_t index = FindTouchIndex(fingerId);
    return index >= 0 && TouchPhaseHeld(VeltoEngine::Input::GetTouch(index).m_Phase);
}

bool TouchController::IsFingerEnded(int32_t fingerId)
{
    if (!GetInputEnabled())
        return false;
    const int32_t index = FindTouchIndex(fingerId);
    return index >= 0 && TouchPhaseEnded(VeltoEngine::Input::GetTouch(index).m_Phase);
}

// Phases 1 and 3 are widened, the others are exact. A resting touch (phase 2) answers true for
// both 1 and 2, while a moving one (phase 1) answers false for 2.
bool TouchController::IsPointerInPhase(int32_t fingerId, int32_t phase)
{
    const int32_t index = TouchPointerIndexOf(fingerId);
    if (index < 0)
        return false;
    // Held and ended take both of their phases, as the index queries do.
    if (phase == 1)
        return IsHeldAt(index);
    if (phase == 3)
        return IsEndedAt(index);
    return IsPhaseAt(index, phase);
}

VeltoEngine::Vector3 TouchController::GetPointerPositionById(int32_t fingerId)
{
    const int32_t index = TouchPointerIndexOf(fingerId);
    if (index < 0)
        return VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    return GetPositionAt(index);
}

// Unlike GetPointerPositionById, this falls back to the mouse for an unknown id. ProcessPointer
// relies on that: the mouse pointer id is normally not in the touch list, so the loop ends and the
// mouse position is returned.
VeltoEngine::Vector3 TouchController::GetPointerPosition(int32_t fingerId)
{
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
        if (touch.m_FingerId == fingerId)
            return VeltoEngine::Vector3(touch.m_Position.x, touch.m_Position.y, 0.0f);
    }
    return VeltoEngine::Input::get_mousePosition();
}

VeltoEngine::Vector3 TouchController::GetPointerDelta(int32_t fingerId)
{
    if (fingerId == Statics<TouchController>().mousePointerId)
    {
        // lastPointerPosition is rewritten at the end of ProcessPointer. A TouchHeld listener thus
        // still sees the movement since the previously recorded position; the same call after that
        // write measures from the new one.
        const VeltoEngine::Vector3 delta =
            VeltoEngine::Input::get_mousePosition() - Statics<TouchController>().lastPointerPosition;
        return VeltoEngine::Vector3(delta.x, delta.y, 0.0f);
    }
    const int32_t index = FindTouchIndex(fingerId);
    if (index < 0)
        return VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(index);
    return VeltoEngine::Vector3(touch.m_PositionDelta.x, touch.m_PositionDelta.y, 0.0f);
}

// ---- other queries ----

int32_t TouchController::GetTouchCount()
{
    return VeltoEngine::Input::get_touchCount();
}

// Touches that began this frame are not counted: one finger in phase 0 and one in phase 2 give 1.
// The mouse is not counted either.
int32_t TouchController::GetHeldTouchCount()
{
    const int32_t count = VeltoEngine::Input::get_touchCount();
    int32_t held = 0;
    for (int32_t i = 0; i < count; ++i)
        if (TouchPhaseHeld(VeltoEngine::Input::GetTouch(i).m_Phase))
            ++held;
    return held;
}

bool TouchController::GetKey(int32_t key)
{
    return GetInputEnabled() && VeltoEngine::Input::GetKeyByCode(key);
}

bool TouchController::GetKeyDown(int32_t key)
{
    return GetInputEnabled() && VeltoEngine::Input::GetKeyDownByCode(key);
}

bool TouchController::GetKeyUp(int32_t key)
{
    return GetInputEnabled() && VeltoEngine::Input::GetKeyUpByCode(key);
}

VeltoEngine::Vector3 TouchController::GetAcceleration()
{
    return VeltoEngine::Input::get_acceleration();
}

// Applies the stored rotation to the current reading. A rotation keeps the length, so only the
// direction changes; before Calibrate the identity leaves the reading as it is.
VeltoEngine::Vector3 TouchController::GetCalibratedAcceleration()
{
    return Statics<TouchController>().calibration * VeltoEngine::Input::get_acceleration();
}

void TouchController::Calibrate()
{
    // hold turns the rest direction (0, 0, -1) into the present reading, so its inverse turns that
    // reading back to rest. If the device reads (0, -1, 0) here, GetCalibratedAcceleration then
    // returns (0, 0, -1) for the same hold.
    const VeltoEngine::Quaternion hold = VeltoEngine::Quaternion::FromToRotation(
        VeltoEngine::Vector3(0.0f, 0.0f, -1.0f), VeltoEngine::Input::get_acceleration());
    Statics<TouchController>().calibration = VeltoEngine::Quaternion::Inverse(hold);
}

void TouchController::Log(Ref<System::String> text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(texts::kTouchLogPrefix + Utf8(text))));
}

// ---- the component ----

void TouchController::Awake()
{
    pressStartTimes = New<PressStartTable>();
    VeltoEngine::Input::set_multiTouchEnabled(true);
}

void TouchController::Start()
{
    // Records the starting orientation so that the first Update does not report it as a change
    // from the default 0.
    lastOrientation = VeltoEngine::Screen::get_orientation();
}

void TouchController::Update()
{
    // Compared before the input switch is read, so a rotation is still noticed while input is off.
    // The new value is stored before listeners run, so each change is raised once.
    const int32_t orientation = VeltoEngine::Screen::get_orientation();
    if (orientation != lastOrientation)
    {
        lastOrientation = orientation;
        TouchRaise(Statics<TouchController>().OrientationChanged, orientation);
    }
    if (!GetInputEnabled())
        return;
    if (VeltoEngine::Input::GetKeyDownByCode(kBackKeyCode))
        TouchRaise(Statics<TouchController>().BackRequested);
    // A listener may have switched input off (a screen that opened).
    if (!GetInputEnabled())
        return;
    // The count is read once and the input switch is not read again in the loop, so a listener
    // that turns input off takes effect for pointers from the next frame.
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
        ProcessPointer(i);
    // The mouse is used only in frames without touches, so the two sources are never processed
    // together.
    if (count == 0)
        ProcessPointer(Statics<TouchController>().mousePointerId);
}

void TouchController::ProcessPointer(int32_t index)
{
    int32_t fingerId = 0;
    // Exactly one branch runs per pointer and frame. Began is tested before held, so a mouse
    // button that reports both in the same frame is treated as a new press.
    if (IsBeganAt(index))
    {
        fingerId = GetFingerId(index);
        // Timed before the GUI is asked, so a press a screen takes still
        // ends as a tap.
        pressStartTimes->set_Item(fingerId, VeltoEngine::Time::get_time());
        Ref<ScreenStack> stack = screenStack;
        // A true result from the screen stack withholds TouchBegan only; later frames of the same
        // finger still raise TouchHeld, Tapped and TouchEnded.
        if (VeltoEngine::Object::Exists(stack) && stack->OnPointerDown(fingerId, GetPositionAt(index)))
            return;
        TouchRaise(Statics<TouchController>().TouchBegan, fingerId);
    }
    else if (IsEndedAt(index))
    {
        EndPointer(GetFingerId(index), GetPositionAt(index));
        return;
    }
    else if (IsHeldAt(index))
    {
        fingerId = GetFingerId(index);
        Ref<ScreenStack> stack = screenStack;
        if (VeltoEngine::Object::Exists(stack))
        {
            // Tells the GUI whether the press could still become a tap. Pressed at 4.90, a move at
            // 5.00 is early (0.10 s), one at 5.20 is not (0.30 s). An id without an entry counts
            // from 0.
            float start = 0.0f;
            pressStartTimes->TryGetValue(fingerId, start);
            const bool early = VeltoEngine::Time::get_time() - start <= kTapDuration;
            stack->OnPointerMove(fingerId, early, GetPositionAt(index));
        }
        TouchRaise(Statics<TouchController>().TouchHeld, fingerId);
    }
    else
        return;
    Statics<TouchController>().lastPointerPosition = GetPointerPosition(fingerId);
}

// Closes a press in a fixed order: the GUI hears the release first, then Tapped is raised if it
// was short, then TouchEnded in either case.
void TouchController::EndPointer(int32_t fingerId, VeltoEngine::Vector3 position)
{
    // A finger never seen counts from time 0; one seen before and ended
    // counts from -1: neither is a tap once the game ran past the tap time.
    float start = 0.0f;
    const bool known = pressStartTimes->TryGetValue(fingerId, start);
    const float duration = VeltoEngine::Time::get_time() - (known ? start : 0.0f);
    // Decided before the GUI or a listener runs, so nothing they do to the table changes the
    // result. A press at 12.00 released at 12.15 is a tap; released at 12.25 it is not.
    const bool tap = duration <= kTapDuration;
    Ref<ScreenStack> stack = screenStack;
    if (VeltoEngine::Object::Exists(stack))
        stack->OnPointerUp(fingerId, position);
    if (tap)
        TouchRaise(Statics<TouchController>().Tapped, fingerId);
    TouchRaise(Statics<TouchController>().TouchEnded, fingerId);
    // Looked up again: a listener may have started a new press of the id.
    if (pressStartTimes->ContainsKey(fingerId))
        pressStartTimes->set_Item(fingerId, -1.0f);
}

void TouchController::DescribeClass(ambrel::ClassBuilder<TouchController>& c)
{
    // These two fields are rebuilt on each run, by Start and Awake, so they are kept out of the
    // serialized data; screenStack is registered without that flag.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TouchController, screenStack)
        .VELTO_FIELD(TouchController, lastOrientation, kRunTime)
        .VELTO_FIELD(TouchController, pressStartTimes, kRunTime)
        .StaticField("TouchBegan", &s_Statics.TouchBegan, ambrel::kFieldPrivate)
        .StaticField("TouchEnded", &s_Statics.TouchEnded, ambrel::kFieldPrivate)
        .StaticField("Tapped", &s_Statics.Tapped, ambrel::kFieldPrivate)
        .StaticField("TouchHeld", &s_Statics.TouchHeld, ambrel::kFieldPrivate)
        .StaticField("BackRequested", &s_Statics.BackRequested, ambrel::kFieldPrivate)
        .StaticField("OrientationChanged", &s_Statics.OrientationChanged, ambrel::kFieldPrivate)
        .StaticField("calibration", &s_Statics.calibration, ambrel::kFieldPrivate)
        .StaticField("mousePointerId", &s_Statics.mousePointerId)
        .StaticField("inputEnabled", &s_Statics.inputEnabled, ambrel::kFieldPrivate)
        .StaticField("lastPointerPosition", &s_Statics.lastPointerPosition, ambrel::kFieldPrivate)
        .StaticConstructor<&TouchController::StaticConstructor>()
        .VELTO_METHOD(TouchController, GetInputEnabled)
        .VELTO_METHOD(TouchController, SetInputEnabled)
        .VELTO_METHOD(TouchController, GetPointerPosition)
        .VELTO_METHOD(TouchController, GetPointerDelta)
        .VELTO_METHOD(TouchController, IsFingerEnded)
        .VELTO_METHOD(TouchController, FindTouchIndex)
        .VELTO_METHOD(TouchController, GetTouchCount)
        .VELTO_METHOD(TouchController, Calibrate)
        .VELTO_METHOD(TouchController, Log);
}
} // namespace tovanix
