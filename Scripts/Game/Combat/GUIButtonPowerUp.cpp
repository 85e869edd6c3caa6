/*
 * Runs one HUD slot as a press, drag and release sequence driven by Update. OnPress opens a drag,
 * DragStep moves the button and decides on release, and Update plays the way back when nothing
 * fired. Firing empties the slot, hands the pickup to AbilityManager and refills the slot from the
 * manager's queue. SetPowerUp keeps visibility and icon in step with the stored pickup. Init must
 * run first, because the drag and the way back use the transform and rest position it stores.
 */
#include "Scripts/Game/Combat/GUIButtonPowerUp.h"

#include <string>

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// (left, top, right, bottom) of each icon in the HUD texture, v from the top.
constexpr float kIconRects[8][4] = {
    {0.625f, 0.5f, 0.71875f, 0.6875f},    // earthquake
    {0.71875f, 0.5f, 0.8125f, 0.6875f},   // money rain
    {0.625f, 0.6875f, 0.71875f, 0.875f},  // upgrade all towers
    {0.71875f, 0.6875f, 0.8125f, 0.875f}, // meteor shower
    {0.8125f, 0.5f, 0.90625f, 0.6875f},   // slow cloud
    {0.8125f, 0.6875f, 0.90625f, 0.875f}, // storm cloud
    {0.90625f, 0.6875f, 1.0f, 0.875f},    // monster crasher
    {0.90625f, 0.5f, 1.0f, 0.6875f},      // tornado
};

constexpr int32_t kHudCameraIndex = 1;

// A missing level reads as not started, so OnPress ignores the press.
int32_t ButtonLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}

// The HUD camera, the second of the engine's list; null with fewer.
Ref<VeltoEngine::Camera> HudCamera()
{
    const int32_t count = VeltoEngine::Camera::get_allCamerasCount();
    if (count <= kHudCameraIndex)
        return nullptr;
    // The array is sized by the count just read, and the number actually written is tested again
    // before indexing.
    Ref<Array<VeltoEngine::Camera>> cameras = Array<VeltoEngine::Camera>::New(count);
    if (VeltoEngine::Camera::GetAllCameras(cameras) <= kHudCameraIndex)
        return nullptr;
    return (*cameras)[kHudCameraIndex];
}
} // namespace

void GUIButtonPowerUp::Init()
{
    cachedTransform = get_transform();
    // Taken before any drag can move the button; a fired, cancelled or returned drag ends at this
    // position.
    restPosition = cachedTransform->get_localPosition();
    Show(false);
}

void GUIButtonPowerUp::SetPowerUp(Ref<Template> pickup)
{
    powerUp = pickup;
    if (VeltoEngine::Object::Exists(pickup))
    {
        Show(true);
        ShowIcon(pickup->GetPowerUpType());
    }
    else
    {
        Show(false);
    }
}

void GUIButtonPowerUp::Show(bool show)
{
    get_gameObject()->SetActive(show);
    // The hint is a separate object, so hiding the button has to switch it off as well. Showing
    // the button leaves the hint as it is.
    if (!show && VeltoEngine::Object::Exists(hint))
        hint->SetActive(false);
}

bool GUIButtonPowerUp::IsShown()
{
    return get_gameObject()->get_activeSelf();
}

void GUIButtonPowerUp::ShowIcon(int32_t type)
{
    SetIcon(type, icon);
}

void GUIButtonPowerUp::SetIcon(int32_t type, Ref<FastGUITextureC> quad)
{
    if (!VeltoEngine::Object::Exists(quad))
        return;
    // Types count from 1 and table rows from 0: type 3 reads row 2, giving the corners (0.625,
    // 0.6875) and (0.71875, 0.875).
    if (type >= 1 && type <= 8)
    {
        const float* rect = kIconRects[type - 1];
        quad->uvMin = VeltoEngine::Vector2(rect[0], rect[1]);
        quad->uvMax = VeltoEngine::Vector2(rect[2], rect[3]);
    }
    else
    {
        VeltoEngine::Debug::LogAsError(Text("No power-up icon for type " + std::to_string(type)));
        quad->uvMin = VeltoEngine::Vector2(0.0f, 0.0f);
        quad->uvMax = VeltoEngine::Vector2(0.0f, 0.0f);
    }
    quad->ApplyUVs();
}

void GUIButtonPowerUp::OnPress()
{
    if (ButtonLevelState() != kLevelRunning || powerUp.GetObject() == nullptr)
        return;
    // The drag needs the HUD camera; without one the press is ignored.
    if (HudCamera().GetObject() == nullptr)
        return;
    pressed = true;
    // During a drag returnFrom holds the press point in screen pixels for the threshold test.
    // After a short release the same field holds a local position instead.
    returnFrom = VeltoEngine::Input::get_mousePosition();
    lastMouse = returnFrom;
}

void GUIButtonPowerUp::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (hintShown)
    {
        hintTimer += dt;
        if (hintTimer >= hintDuration)
        {
            if (VeltoEngine::Object::Exists(hint))
                hint->SetActive(false);
            hintShown = false;
            hintTimer = 0.0f;
        }
    }
    // The way back is skipped during a drag, so only one of the two writes the position. The
    // hint's countdown above still runs.
    if (pressed)
    {
        DragStep();
        return;
    }
    if (returnTimer > 0.0f)
    {
        returnTimer -= dt;
        if (returnTimer > 0.0f)
        {
            // The timer counts down, so t climbs from 0 to 1: with a duration of 0.5 and 0.4 left,
            // t is 0.2. Without a curve the button moves at an even pace.
            const float t = 1.0f - returnTimer / returnDuration;
            const float along = returnCurve.GetObject() != nullptr ? returnCurve->Evaluate(t) : t;
            cachedTransform->set_localPosition(returnFrom + returnOffset * along);
        }
        else
        {
            // The last step writes the rest position itself, so the button ends there whatever the
            // curve's end value is.
            cachedTransform->set_localPosition(restPosition);
        }
    }
}

void GUIButtonPowerUp::DragStep()
{
    // A level that goes to waiting cancels the drag: nothing fires and the button jumps home
    // without a hint.
    if (ButtonLevelState() == kLevelWaiting)
    {
        pressed = false;
        cachedTransform->set_localPosition(restPosition);
        returnTimer = 0.0f;
        return;
    }
    const Vector3 mouse = VeltoEngine::Input::get_mousePosition();
    if (!VeltoEngine::Input::GetMouseButtonUp(0))
    {
        if (!VeltoEngine::Input::GetMouseButton(0))
            return;
        Ref<VeltoEngine::Camera> camera = HudCamera();
        // Both mouse points go through the same camera and are subtracted, so the button moves by
        // the finger's offset instead of jumping its origin under the finger.
        if (camera.GetObject() != nullptr)
            cachedTransform->set_position(cachedTransform->get_position() + camera->ScreenToWorldPoint(mouse) -
                                          camera->ScreenToWorldPoint(lastMouse));
        lastMouse = mouse;
        return;
    }
    pressed = false;
    // Only travel to the left counts, and the limit itself is not enough: with a threshold of 20
    // and a press at x = 300, a release at 279 fires and one at 280 goes back.
    if (returnFrom.x - mouse.x > static_cast<float>(dragThreshold))
    {
        // The slot is empty while the power-up fires; a pickup stored in it
        // meanwhile (by a listener of the manager's events) is kept.
        Ref<AbilityManager> manager = AbilityManager::get_Instance();
        Ref<Template> fired = powerUp;
        powerUp = nullptr;
        manager->Activate(fired);
        if (!VeltoEngine::Object::Exists(powerUp))
            SetPowerUp(manager->DequeueNext());
        // The button goes home even if it was just hidden, so the next pickup appears at the rest
        // position.
        cachedTransform->set_localPosition(restPosition);
        returnTimer = 0.0f;
        return;
    }
    // From here returnFrom is a local position. Adding the whole offset to it gives the rest
    // position, which is what Update reaches when the curve gives 1.
    returnFrom = cachedTransform->get_localPosition();
    returnOffset = restPosition - returnFrom;
    returnTimer = returnDuration;
    hintTimer = 0.0f;
    hintShown = true;
    if (VeltoEngine::Object::Exists(hint))
        hint->SetActive(true);
}

void GUIButtonPowerUp::DescribeClass(ambrel::ClassBuilder<GUIButtonPowerUp>& c)
{
    // Marks state built up during play as private and not serialized; the fields without it are
    // the button's settings.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/GUI/GUIButtonPowerUp">)
        .VELTO_FIELD(GUIButtonPowerUp, dragThreshold)
        .VELTO_FIELD(GUIButtonPowerUp, icon)
        .VELTO_FIELD(GUIButtonPowerUp, returnCurve)
        .VELTO_FIELD(GUIButtonPowerUp, returnDuration)
        .VELTO_FIELD(GUIButtonPowerUp, hint)
        .VELTO_FIELD(GUIButtonPowerUp, hintDuration)
        .VELTO_FIELD(GUIButtonPowerUp, pressed, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, hintShown, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, hintTimer, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, returnFrom, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, powerUp, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, restPosition, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, cachedTransform, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, returnTimer, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, returnOffset, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, lastMouse, kRunTime)
        .VELTO_FIELD(GUIButtonPowerUp, earthquakeFlag, kRunTime)
        .VELTO_METHOD(GUIButtonPowerUp, GetPowerUp)
        .VELTO_METHOD(GUIButtonPowerUp, SetPowerUp)
        .VELTO_METHOD(GUIButtonPowerUp, Show)
        .VELTO_METHOD(GUIButtonPowerUp, IsShown)
        .VELTO_METHOD(GUIButtonPowerUp, ShowIcon)
        .VELTO_METHOD(GUIButtonPowerUp, SetIcon)
        .VELTO_METHOD(GUIButtonPowerUp, OnPress)
        .VELTO_METHOD(GUIButtonPowerUp, Press)
        .VELTO_METHOD(GUIButtonPowerUp, Update);
}
} // namespace tovanix
