/*
 * Drives a popup in two stages that run in opposite order on the way in and out. Show(true) starts
 * the transition, whose OnShown grows the bubble; Dismiss shrinks the bubble, whose end hides the
 * transition and raises Clicked. The shared mode links the parts: SetMessage sets it, Update and
 * DismissByBack read it to accept a dismissal, and Show(false) is refused until it is 0. Init has
 * to run first, since it connects the bubble's callbacks.
 */
#include "Scripts/Game/Menus/GameButton.h"

#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"

namespace tovanix
{
void GameButton::add_Clicked(Ref<GameButtonHandler> handler)
{
    auto& statics = Statics<GameButton>();
    AddEventHandler(statics.Clicked, handler);
}

void GameButton::remove_Clicked(Ref<GameButtonHandler> handler)
{
    auto& statics = Statics<GameButton>();
    RemoveEventHandler(statics.Clicked, handler);
}

void GameButton::Init()
{
    SuperGUI::Init();
    Ref<GameButton> self(this);
    // Combine keeps callbacks already on the bubble. It would also add these a second time if Init
    // ran twice, and Clicked would then be raised twice per close.
    bubble->onHidden =
        System::Delegate::Combine(bubble->onHidden, TweenHandler::Create<&GameButton::OnBubbleHidden>(self));
    bubble->onShown =
        System::Delegate::Combine(bubble->onShown, TweenHandler::Create<&GameButton::OnBubbleShown>(self));
}

void GameButton::Show(bool show)
{
    if (show)
    {
        transition->Show(true);
        // A screen that is already up keeps its bubble as it is; resetting it here would hide a
        // hint that OnShown would not bring back.
        if (transition->IsShown())
            return;
        // The bubble grows only once the screen is up (OnShown).
        bubble->SetImmediate(false);
        return;
    }
    if (mode != 0)
        return;
    // Both tweens are told to hide at once here, whereas Dismiss starts only the bubble and leaves
    // the transition to OnBubbleHidden.
    bubble->Show(false);
    transition->Show(false);
}

void GameButton::OnShown()
{
    bubble->Show(true);
    SuperGUI::OnShown();
}

void GameButton::SetMessage(Ref<System::String> message, int32_t newMode)
{
    mode = newMode;
    // Icon: shown, hidden or unchanged; clip: A, B or none.
    int32_t icon = 0; // -1 hide, 0 keep, 1 show
    const char* clip = nullptr;
    // Mode 2 starts clip A but leaves the icon as the previous message had it: after mode 1 it
    // stays hidden, after mode 3 it stays shown. Mode 4 and other unlisted values change neither.
    switch (newMode)
    {
    case 0:
        icon = 1;
        break;
    case 1:
        icon = -1;
        clip = kClipA;
        break;
    case 2:
        clip = kClipA;
        break;
    case 3:
        icon = 1;
        clip = kClipB;
        break;
    case 5:
        icon = 1;
        clip = kClipA;
        break;
    default:
        break;
    }
    if (icon != 0)
        tapIcon->set_enabled(icon > 0);
    // Without a clip nothing is stopped, so an animation started by an earlier message is left
    // alone.
    if (clip != nullptr)
        animation->PlayByName(Text(clip));
    text->set_text(message);
}

bool GameButton::LevelAllowsTaps()
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return false;
    const int32_t state = level->GetState();
    return state == kLevelRunning || state == kLevelWaiting || state == kLevelEnded;
}

void GameButton::Update()
{
    if (!LevelAllowsTaps())
        return;
    // Mode 3 takes a tap even while the bubble is still growing; mode 5 ignores taps until it is
    // fully shown.
    if (mode == 3 || (mode == 5 && bubble->IsShown()))
        TapCheck();
}

void GameButton::TapCheck()
{
    // True only in the frame the button goes down, so holding it does not count as several taps.
    if (!VeltoEngine::Input::GetMouseButtonDown(0))
        return;
    // The battle GUI's own camera when it has one: the scene's camera list
    // holds the backdrop and battle cameras too, in no order a tap can rely
    // on, and a ray from another camera never meets the box.
    Ref<GUICamera> gui = GUICamera::get_Instance();
    Ref<VeltoEngine::Camera> own = VeltoEngine::Object::Exists(gui) ? gui->GetCamera() : nullptr;
    if (VeltoEngine::Object::Exists(own))
    {
        const VeltoEngine::Ray ray = own->ScreenPointToRay(VeltoEngine::Input::get_mousePosition());
        VeltoEngine::RaycastHit hit;
        // Tests this one collider only, so other colliders in front of it do not block the tap.
        if (tapCollider->Raycast(ray, hit, VeltoEngine::Mathf::Infinity))
            Dismiss();
        // Returns on a miss too; the camera list below is a fallback for a missing GUI camera, not
        // a second try.
        return;
    }
    // Without it, the GUI camera is the second camera of the scene's list.
    const int32_t count = VeltoEngine::Camera::get_allCamerasCount();
    if (count < 2)
        return;
    Ref<Array<VeltoEngine::Camera>> cameras = Array<VeltoEngine::Camera>::New(count);
    // The number actually filled in is checked again, because index 1 is read next.
    if (VeltoEngine::Camera::GetAllCameras(cameras) < 2)
        return;
    const VeltoEngine::Ray ray = (*cameras)[1]->ScreenPointToRay(VeltoEngine::Input::get_mousePosition());
    VeltoEngine::RaycastHit hit;
    if (tapCollider->Raycast(ray, hit, VeltoEngine::Mathf::Infinity))
        Dismiss();
}

void GameButton::Dismiss()
{
    bubble->Show(false);
    // Mode 0 makes Update ignore further taps while the bubble shrinks, and lets Show(false)
    // through again.
    mode = 0;
}

bool GameButton::DismissByBack()
{
    if (!LevelAllowsTaps())
        return false;
    if (mode != 5 && mode != 3)
        return false;
    // Stricter than a tap: even in mode 3 the bubble must be fully shown. Whenever false is
    // returned, nothing has changed.
    if (!bubble->IsShown())
        return false;
    Dismiss();
    return true;
}

void GameButton::OnBubbleHidden()
{
    transition->Show(false);
    // The local reference keeps this set of handlers alive and unchanged if one of them subscribes
    // or unsubscribes during the call. It is null when nobody has subscribed.
    Ref<GameButtonHandler> handlers = Statics<GameButton>().Clicked;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void GameButton::DescribeClass(ambrel::ClassBuilder<GameButton>& c)
{
    c.Parent<SuperGUI>()
        .VELTO_FIELD(GameButton, text)
        .VELTO_FIELD(GameButton, bubble)
        .VELTO_FIELD(GameButton, animation)
        .VELTO_FIELD(GameButton, tapCollider)
        .VELTO_FIELD(GameButton, tapIcon)
        .VELTO_FIELD(GameButton, mode)
        .StaticField("Clicked", &s_Statics.Clicked, ambrel::kFieldPrivate)
        .VELTO_METHOD(GameButton, add_Clicked)
        .VELTO_METHOD(GameButton, remove_Clicked)
        .VELTO_METHOD(GameButton, SetMessage)
        .VELTO_METHOD(GameButton, GetMessage)
        .VELTO_METHOD(GameButton, DismissByBack)
        .VELTO_METHOD(GameButton, OnBubbleShown)
        .VELTO_METHOD(GameButton, OnBubbleHidden);
}
} // namespace tovanix
