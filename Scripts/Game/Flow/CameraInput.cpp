/*
 * Turns pointer, wheel and touch input into a target position and size, and separately steps the
 * main camera toward them. UpdateInput reads a frame's gestures and changes the targets;
 * UpdateSmoothing, called from LateUpdate, moves the camera and clamps it to the level.
 * CameraIntroZoom drives the same camera directly from its timer while TapSelection is busy, which
 * keeps UpdateInput out, and its battle-started event makes CameraInput read the area corners
 * again. The intro's Start must run before Play, which needs the cached transform and end size.
 */
#include "Scripts/Game/Flow/CameraInput.h"

#include <algorithm>
#include <cmath>

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Flow/AspectLayout.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
// Looked up anew on each call, so no camera is kept between calls. Without one this raises a null
// reference, so callers use the result unchecked.
Ref<VeltoEngine::Camera> CameraInputMain()
{
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (camera.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return camera;
}

// SendMessage takes its argument as an object, so the point is boxed into one.
Ref<System::Object> CameraInputBoxPoint(VeltoEngine::Vector3 point)
{
    return Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<VeltoEngine::Vector3>(), &point));
}
} // namespace

// ---- CameraInput ----

void CameraInput::Awake()
{
    StaticFields& statics = Statics<CameraInput>();
    // A second live instance is logged but still replaces Instance, so get_Instance then returns
    // the newest component.
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<CameraInput>(this);
}

void CameraInput::Start()
{
    Ref<VeltoEngine::Camera> camera = CameraInputMain();
    const float size = camera->get_orthographicSize();
    // The scene's size is the fully zoomed-out limit. Current and target size start equal, so
    // nothing glides before the first zoom.
    maximumSize = size;
    currentSize = size;
    targetSize = size;
    // One full interval in the past, so a first press at time 0 is no double tap: at 0.3 the gap
    // is exactly 0.3, and CheckDoubleTap wants less.
    lastTapTime = -doubleTapInterval;
    // ZoomBy clamps between minimumSize and maximumSize, so the scene's size has to lie above the
    // minimum. A scene size of 5 with the default minimum of 2.5 leaves a range of 2.5.
    sizeRange = size - minimumSize;
    if (sizeRange <= 0.0f)
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(texts::kCameraSizeRangeError)));
    ReadAreaCorners();
    targetPosition = camera->get_transform()->get_position();
    // The corners are computed when the intro ends, after this step.
    battleStartedHandler = CameraBattleHandler::Create<&CameraInput::ReadAreaCorners>(Ref<CameraInput>(this));
    GameStatus::add_BattleStarted(battleStartedHandler);
}

void CameraInput::OnDestroy()
{
    // The handler is null when Start never ran. Removing the stored delegate keeps the event from
    // calling into a destroyed component.
    if (battleStartedHandler.GetObject() != nullptr)
        GameStatus::remove_BattleStarted(battleStartedHandler);
}

void CameraInput::ReadAreaCorners()
{
    // Stored just as the level gives them; ClampToLevel sorts each axis itself.
    Ref<Level> level = Level::get_Instance();
    areaUpperCorner = level->GetScreenTopLeft();
    areaLowerCorner = level->GetScreenBottomRight();
}

void CameraInput::UpdateInput()
{
    if (TapSelection::get_Instance()->IsBusy())
        return;
    // When the game is paused or the level is not running, control falls to the reset at the end,
    // so an interrupted drag or hold needs a new press to go on.
    if (GameClock::GetSpeed() != 0 && Level::get_Instance()->GetState() == kLevelRunning)
    {
        if (UpdateZoomGestures())
        {
            panning = false;
            holdTime = 0.0f;
            lastPointer = VeltoEngine::Input::get_mousePosition();
            return;
        }
        if (VeltoEngine::Input::GetMouseButtonUp(0))
        {
            panning = false;
            holdTime = 0.0f;
        }
        // Asked without pressing: the pointer front end has already passed
        // this press to the GUI, and a second press would hit a button twice.
        if (VeltoEngine::Input::GetMouseButtonDown(0) && !GUICamera::get_Instance()->IsPointerOverGUIWithoutPress())
        {
            // True for a tower as well as for open ground, because the hold branch below also
            // needs panning; heldObject then tells the two apart.
            panning = PressAt(VeltoEngine::Input::get_mousePosition());
            // A second press on open ground soon after the first zooms in
            // on it (or out again).
            if (panning && !VeltoEngine::Object::Exists(heldObject))
                CheckDoubleTap();
        }
        else if (VeltoEngine::Input::GetMouseButton(0) && panning)
        {
            if (!VeltoEngine::Object::Exists(heldObject) && !Level::get_Instance()->IsDragging())
            {
                DragTarget();
                // ClampToLevel works on the live view, so the camera is put on the new target for
                // a moment, clamped and put back. The clamped spot becomes the target; otherwise a
                // drag past the edge would pile up distance that has to be dragged back first.
                Ref<VeltoEngine::Transform> view = CameraInputMain()->get_transform();
                workPosition = view->get_position();
                view->set_position(targetPosition);
                ClampToLevel();
                targetPosition = view->get_position();
                view->set_position(workPosition);
            }
            else if (VeltoEngine::Object::Exists(heldObject) && holdTime < kHoldSelectTime)
            {
                // The press frame takes the branch above and adds nothing. With frames of 0.04 s
                // the hold grows to 0.04, 0.08 and 0.12, and Select runs on the third; holdTime
                // then stays past the limit, so one press selects once.
                holdTime += VeltoEngine::Time::get_deltaTime();
                if (holdTime >= kHoldSelectTime)
                    heldObject->GetComponent<Tower>()->Select();
            }
        }
        // Written after the drag, which measures from the previous frame's pointer. On the press
        // frame this sets the drag's starting point.
        lastPointer = VeltoEngine::Input::get_mousePosition();
        return;
    }
    holdTime = 0.0f;
    panning = false;
}

bool CameraInput::UpdateZoomGestures()
{
    // A wheel value of 1 gives ZoomBy(-1), so a target size of 5 becomes 4.
    const float wheel = VeltoEngine::Input::get_mouseScrollDelta().y;
    if (wheel != 0.0f && !GUICamera::get_Instance()->IsPointerOverGUIWithoutPress())
        ZoomBy(-wheel * kWheelZoomStep);
    if (VeltoEngine::Input::get_touchCount() < 2)
        return false;
    const VeltoEngine::Touch a = VeltoEngine::Input::GetTouch(0);
    const VeltoEngine::Touch b = VeltoEngine::Input::GetTouch(1);
    const VeltoEngine::Vector2 now = a.GetPosition() - b.GetPosition();
    // A finger's position less its delta is where it was before, so the change of the gap needs no
    // state kept between frames.
    const VeltoEngine::Vector2 before =
        (a.GetPosition() - a.GetPositionDelta()) - (b.GetPosition() - b.GetPositionDelta());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    if (height > 0.0f)
    {
        // The camera's size is half the view's height in world units.
        const float worldPerPixel = 2.0f * currentSize / height;
        // At size 5 on a screen 1000 pixels high, one pixel is 0.01 world units. Fingers moving
        // 100 pixels apart give ZoomBy(-1), which zooms in.
        const float grown =
            std::sqrt(now.x * now.x + now.y * now.y) - std::sqrt(before.x * before.x + before.y * before.y);
        ZoomBy(-grown * worldPerPixel);
    }
    return true;
}

void CameraInput::UpdateSmoothing()
{
    // A pause or the level's end drops a half-made double tap, so a press before it cannot pair
    // with one after it.
    const int32_t speed = GameClock::GetSpeed();
    if (speed == 0 || Level::get_Instance()->GetState() == kLevelEnded)
        lastTapTime = -doubleTapInterval;
    Ref<VeltoEngine::Camera> camera = CameraInputMain();
    bool sizeChanged = false;
    // Each frame covers a tenth of the gap: from 5 toward 3 the size goes to 4.8, then 4.62. A gap
    // of 0.01 or less counts as arrived, which ends the ever smaller steps.
    if (std::fabs(currentSize - targetSize) > 0.01f)
    {
        currentSize = VeltoEngine::Mathf::LerpClamped(currentSize, targetSize, 0.1f);
        camera->set_orthographicSize(currentSize);
        sizeChanged = true;
    }
    Ref<VeltoEngine::Transform> view = camera->get_transform();
    workPosition = view->get_position();
    if (std::fabs(targetPosition.x - workPosition.x) > 0.01f || std::fabs(targetPosition.z - workPosition.z) > 0.01f)
    {
        // Only x and z change, so the camera keeps its height whatever y the target holds.
        workPosition.x = workPosition.x + (targetPosition.x - workPosition.x) * 0.15f;
        workPosition.z = workPosition.z + (targetPosition.z - workPosition.z) * 0.15f;
        view->set_position(workPosition);
        // The new size must already be set here, because the view corners read by the clamp depend
        // on it. A change of size alone also clamps, as it moves the view's edges.
        ClampToLevel();
    }
    else if (sizeChanged)
        ClampToLevel();
}

void CameraInput::ZoomBy(float delta)
{
    // Only the target changes here; UpdateSmoothing carries it to the camera.
    targetSize = std::clamp(targetSize + delta, minimumSize, maximumSize);
    // The next double tap goes on in the direction of the last zoom: after a wheel step from 5 to
    // 4 it zooms in to minimumSize, not back out.
    if (delta != 0.0f)
        nextDoubleTapZoomsIn = delta < 0.0f;
}

bool CameraInput::CheckDoubleTap()
{
    const float now = VeltoEngine::Time::get_time();
    // With the default 0.3, presses at 1.0 and 1.2 s toggle the zoom. ToggleZoomAt resets
    // lastTapTime, so a third at 1.4 s starts a new pair instead of toggling back.
    if (doubleTapInterval > now - lastTapTime)
    {
        ToggleZoomAt();
        return true;
    }
    lastTapTime = now;
    return false;
}

void CameraInput::ToggleZoomAt()
{
    lastTapTime = -doubleTapInterval;
    const VeltoEngine::Vector3 pointer = VeltoEngine::Input::get_mousePosition();
    const VeltoEngine::Vector3 world =
        CameraInputMain()->ScreenToWorldPoint(VeltoEngine::Vector3(pointer.x, pointer.y, 0.0f));
    // The camera glides until this ground point is at the centre of the view, as far as
    // ClampToLevel lets it.
    targetPosition = VeltoEngine::Vector3(world.x, 0.0f, world.z);
    targetSize = nextDoubleTapZoomsIn ? minimumSize : maximumSize;
    nextDoubleTapZoomsIn = !nextDoubleTapZoomsIn;
}

// Returns the point to centre the view on so that the component lies inside the margins; it moves
// nothing itself. On a screen 1000 wide with marginX 100, an object at x 950 is 50 past the limit
// of 900, so the world point under x 550 is returned. An object already inside gives the present
// centre. The component's own depth is used.
VeltoEngine::Vector3 CameraInput::GetFocusPoint(Ref<VeltoEngine::Component> component)
{
    Ref<VeltoEngine::Camera> camera = CameraInputMain();
    const VeltoEngine::Vector3 screen = camera->WorldToScreenPoint(component->get_transform()->get_position());
    const float width = static_cast<float>(VeltoEngine::Screen::get_width());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    float overflowX = 0.0f;
    if (screen.x > width - marginX)
        overflowX = screen.x - (width - marginX);
    else if (screen.x < marginX)
        overflowX = screen.x - marginX;
    float overflowY = 0.0f;
    if (screen.y > height - marginY)
        overflowY = screen.y - (height - marginY);
    else if (screen.y < marginY)
        overflowY = screen.y - marginY;
    return camera->ScreenToWorldPoint(
        VeltoEngine::Vector3(overflowX + width * 0.5f, overflowY + height * 0.5f, screen.z));
}

void CameraInput::ReleaseHeld()
{
    // With nothing held the menu is left alone too, so this does not close a menu that belongs to
    // no held object.
    if (!VeltoEngine::Object::Exists(heldObject))
        return;
    TowerMenu::get_Instance()->Close();
    heldObject = nullptr;
}

// Returns whether the press may go on as a pan or a hold. Tap targets and pickups come first: once
// one of them got the message, towers on the same ray are ignored and the answer is false.
bool CameraInput::PressAt(VeltoEngine::Vector3 screenPoint)
{
    const VeltoEngine::Ray ray =
        CameraInputMain()->ScreenPointToRay(VeltoEngine::Vector3(screenPoint.x, screenPoint.y, 0.0f));
    Ref<Array<VeltoEngine::RaycastHit>> hits = VeltoEngine::Physics::RaycastAll(ray);
    Ref<System::String> message = Text(texts::kTapMessage);
    bool sent = false;
    for (int32_t i = 0; i < hits->get_Length(); ++i)
    {
        const VeltoEngine::RaycastHit hit = (*hits)[i];
        Ref<VeltoEngine::GameObject> target = hit.m_Collider->get_gameObject();
        const std::string tag = Utf8(target->get_tag());
        if (tag == texts::kTapTargetTag || tag == texts::kPickupTag)
        {
            // Each tagged object on the ray is told, with its own hit point, not just the first.
            target->SendMessage(message, CameraInputBoxPoint(hit.m_Point),
                                VeltoEngine::SendMessageOptions::RequireReceiver);
            sent = true;
        }
    }
    if (sent)
    {
        ReleaseHeld();
        return false;
    }
    bool tower = false;
    for (int32_t i = 0; i < hits->get_Length(); ++i)
    {
        Ref<VeltoEngine::GameObject> target = (*hits)[i].m_Collider->get_gameObject();
        if (Utf8(target->get_tag()) == texts::kTowerTag)
        {
            // Must come before the assignment, since ReleaseHeld clears heldObject and closes the
            // menu of the tower held so far. With several towers on the ray, the last in the array
            // stays held.
            ReleaseHeld();
            heldObject = target;
            tower = true;
        }
    }
    if (tower)
        return true;
    // Open ground lets go of a held tower and still allows a pan.
    ReleaseHeld();
    return true;
}

void CameraInput::DragTarget()
{
    Ref<VeltoEngine::Camera> camera = CameraInputMain();
    // Both pointers are converted by the camera as it stands now, so its own gliding between
    // frames does not count as a drag.
    const VeltoEngine::Vector3 last = camera->ScreenToWorldPoint(lastPointer);
    const VeltoEngine::Vector3 current = camera->ScreenToWorldPoint(VeltoEngine::Input::get_mousePosition());
    VeltoEngine::Vector3 moved = current - last;
    moved.y = 0.0f;
    // Subtracted so that the ground follows the pointer: a drag of 1 unit to the right moves the
    // target 0.8 to the left at the default factor.
    targetPosition = targetPosition - moved * panFactor;
}

void CameraInput::ClampToLevel()
{
    // The far clip distance of the main camera, which carries this component.
    Ref<VeltoEngine::Camera> camera = CameraInputMain();
    const float depth = camera->get_farClipPlane();
    // Viewport (0, 0) and (1, 1) are opposite corners, so the two points span the visible ground
    // in x and z.
    const VeltoEngine::Vector3 a = camera->ViewportToWorldPoint(VeltoEngine::Vector3(0.0f, 0.0f, depth));
    const VeltoEngine::Vector3 b = camera->ViewportToWorldPoint(VeltoEngine::Vector3(1.0f, 1.0f, depth));
    // The corners are the screen's top-left and bottom-right on the ground:
    // each axis is limited by the smaller and the larger of the two.
    const float lowX = std::min(areaUpperCorner.x, areaLowerCorner.x);
    const float highX = std::max(areaUpperCorner.x, areaLowerCorner.x);
    const float lowZ = std::min(areaUpperCorner.z, areaLowerCorner.z);
    const float highZ = std::max(areaUpperCorner.z, areaLowerCorner.z);
    float dx = 0.0f;
    float dz = 0.0f;
    // Each overshoot becomes a shift back: with the area starting at -8 and the view at -9, dx is
    // 1.
    if (a.x < lowX)
        dx = lowX - a.x;
    if (a.z < lowZ)
        dz = lowZ - a.z;
    if (b.x > highX)
        dx += highX - b.x;
    if (b.z > highZ)
        dz += highZ - b.z;
    Ref<VeltoEngine::Transform> view = camera->get_transform();
    view->set_position(view->get_position() + VeltoEngine::Vector3(dx, 0.0f, dz));
}

void CameraInput::DescribeClass(ambrel::ClassBuilder<CameraInput>& c)
{
    // Fields with this mark are working state and are not serialized; those without it are the
    // tuning values.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CameraInput, doubleTapInterval)
        .VELTO_FIELD(CameraInput, lastTapTime, kRunTime)
        .VELTO_FIELD(CameraInput, maximumSize, kRunTime)
        .VELTO_FIELD(CameraInput, minimumSize)
        .VELTO_FIELD(CameraInput, sizeRange, kRunTime)
        .VELTO_FIELD(CameraInput, currentSize, kRunTime)
        .VELTO_FIELD(CameraInput, targetSize, kRunTime)
        .VELTO_FIELD(CameraInput, panFactor)
        .VELTO_FIELD(CameraInput, marginX)
        .VELTO_FIELD(CameraInput, marginY)
        .VELTO_FIELD(CameraInput, nextDoubleTapZoomsIn, kRunTime)
        .VELTO_FIELD(CameraInput, lastPointer, kRunTime)
        .VELTO_FIELD(CameraInput, heldObject, kRunTime)
        .VELTO_FIELD(CameraInput, panning, kRunTime)
        .VELTO_FIELD(CameraInput, areaUpperCorner, kRunTime)
        .VELTO_FIELD(CameraInput, areaLowerCorner, kRunTime)
        .VELTO_FIELD(CameraInput, targetPosition, kRunTime)
        .VELTO_FIELD(CameraInput, workPosition, kRunTime)
        .VELTO_FIELD(CameraInput, holdTime, kRunTime)
        .VELTO_FIELD(CameraInput, battleStartedHandler, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(CameraInput, ZoomBy)
        .VELTO_METHOD(CameraInput, CheckDoubleTap)
        .VELTO_METHOD(CameraInput, ToggleZoomAt)
        .VELTO_METHOD(CameraInput, GetFocusPoint)
        .VELTO_METHOD(CameraInput, ReleaseHeld);
}

// ---- CameraIntroZoom ----

void CameraIntroZoom::Start()
{
    ownTransform = get_transform();
    positionDelta = endPosition - startPosition;
    Ref<VeltoEngine::Camera> camera = CameraInputMain();
    aspect = AspectLayout::RoundAspect(camera->get_aspect());
    // Set before endSize is read, so at this aspect the intro ends at 3.3 instead of the scene's
    // size. With the default startSize of 1.5, sizeDelta is then 1.8.
    if (aspect == 1.5f)
        camera->set_orthographicSize(3.3f);
    endSize = camera->get_orthographicSize();
    sizeDelta = endSize - startSize;
    // Update must not run until Play enables the component.
    set_enabled(false);
}

void CameraIntroZoom::Play(bool animate)
{
    if (played)
        return;
    set_enabled(animate);
    if (!animate)
    {
        // The jump leaves the busy flag alone and starts no battle: no event is raised and no wave
        // announced.
        ownTransform->set_position(endPosition);
        CameraInputMain()->set_orthographicSize(endSize);
        played = true;
        return;
    }
    // Update divides by duration, so it may only run with a value above 0; the path below disables
    // the component again.
    if (duration > 0.0f)
    {
        ownTransform->set_position(startPosition);
        CameraInputMain()->set_orthographicSize(startSize);
        TapSelection::get_Instance()->SetBusy(true);
        played = true;
        return;
    }
    // Nothing to play: battle begins at once, without the battle-started event.
    TapSelection::get_Instance()->SetBusy(false);
    WaveManager::get_Instance()->AnnounceNextWave();
    TowerPlaceManager::get_Instance()->StartReveal();
    set_enabled(false);
    played = true;
}

void CameraIntroZoom::Update()
{
    timer += VeltoEngine::Time::get_deltaTime();
    if (timer >= duration)
    {
        // Held at duration so that the last frame has t = 1: 1.99 + 0.03 with a duration of 2
        // gives 2, not 2.02.
        timer = duration;
        TapSelection::get_Instance()->SetBusy(false);
        GameStatus::RaiseBattleStarted();
        WaveManager::get_Instance()->AnnounceNextWave();
        const int32_t width = VeltoEngine::Screen::get_width();
        const int32_t height = VeltoEngine::Screen::get_height();
        if ((width == 1024 && height == 768) || (width == 2048 && height == 1536))
            Level::get_Instance()->SetGroundFilterMode(0);
        // Stops later frames only; this call still goes on to write the end position and size
        // below.
        set_enabled(false);
    }
    // The curves give the share of the way covered: from size 1.5 with a delta of 1.8, a curve
    // value of 0.5 gives 2.4. The view ends at the end values only if both curves give 1 at t = 1.
    const float t = timer / duration;
    ownTransform->set_position(startPosition + positionDelta * positionCurve->Evaluate(t));
    CameraInputMain()->set_orthographicSize(startSize + sizeDelta * sizeCurve->Evaluate(t));
}

void CameraIntroZoom::JumpToEnd()
{
    // Neither jump touches timer, played or the enabled state, so a running intro overwrites the
    // view on its next Update.
    ownTransform->set_position(endPosition);
    CameraInputMain()->set_orthographicSize(endSize);
}

void CameraIntroZoom::JumpToStart()
{
    ownTransform->set_position(startPosition);
    CameraInputMain()->set_orthographicSize(startSize);
}

void CameraIntroZoom::DescribeClass(ambrel::ClassBuilder<CameraIntroZoom>& c)
{
    // These fields are filled in by Start, Play and Update, so they are not serialized.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CameraIntroZoom, startPosition)
        .VELTO_FIELD(CameraIntroZoom, endPosition)
        .VELTO_FIELD(CameraIntroZoom, positionCurve)
        .VELTO_FIELD(CameraIntroZoom, startSize)
        .VELTO_FIELD(CameraIntroZoom, sizeCurve)
        .VELTO_FIELD(CameraIntroZoom, duration)
        .VELTO_FIELD(CameraIntroZoom, positionDelta, kRunTime)
        .VELTO_FIELD(CameraIntroZoom, ownTransform, kRunTime)
        .VELTO_FIELD(CameraIntroZoom, timer, kRunTime)
        .VELTO_FIELD(CameraIntroZoom, endSize, kRunTime)
        .VELTO_FIELD(CameraIntroZoom, sizeDelta, kRunTime)
        .VELTO_FIELD(CameraIntroZoom, played, kRunTime)
        .VELTO_FIELD(CameraIntroZoom, aspect, kRunTime)
        .VELTO_METHOD(CameraIntroZoom, Play, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(CameraIntroZoom, JumpToEnd)
        .VELTO_METHOD(CameraIntroZoom, JumpToStart);
}
} // namespace tovanix
