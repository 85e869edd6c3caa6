/*
 * Gives menu screens their showing, hiding and button handling. With a transition, the tween
 * decides when the screen is shown or hidden and calls the hooks, which Init must have bound
 * first; without one, Show switches the object and calls the hooks itself. A press goes from
 * OnPointerDown through HitTest to OnButton, using the collider array that SetButtons can fill.
 * Showing, hiding and destruction are passed to outside handlers with the screen's name.
 */
#include "Scripts/Game/Menus/SuperGUI.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
bool SuperGUI::IsVisible()
{
    if (HasTransition())
        return transition->IsVisible();
    return get_gameObject()->get_activeSelf();
}

void SuperGUI::Show(bool show)
{
    // With a transition the hooks are left to the tween's events; calling them here as well would
    // raise each one twice.
    if (HasTransition())
    {
        transition->Show(show);
        return;
    }
    // The object is switched before the hook runs, so handlers see the new state. The hook runs on
    // every call, even if the screen was already in that state.
    get_gameObject()->SetActive(show);
    if (show)
        OnShown();
    else
        OnHidden();
}

// Asks the tween for IsShown where IsVisible asks for its visibility, so the two can differ on a
// screen with a transition. Without one they are the same test.
bool SuperGUI::IsInteractive()
{
    if (HasTransition())
        return transition->IsShown();
    return get_gameObject()->get_activeSelf();
}

// Call once per screen: each call adds the handlers again, and the hooks would then run once for
// each addition.
void SuperGUI::Init()
{
    if (!HasTransition())
        return;
    // Bound to the virtual hooks, so the actual screen class's overrides run.
    transition->onHidden =
        System::Delegate::Combine(transition->onHidden, TweenHandler::Create<&SuperGUI::OnHidden>(Ref<SuperGUI>(this)));
    transition->onShown =
        System::Delegate::Combine(transition->onShown, TweenHandler::Create<&SuperGUI::OnShown>(Ref<SuperGUI>(this)));
}

// Returns the index of the first button hit in array order, not the nearest one, or -1 for none.
// If buttons 1 and 3 both lie under the pointer, the answer is 1. The caller must supply a camera,
// and the array must have no empty entries.
int32_t SuperGUI::HitTest(Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position)
{
    if (!IsInteractive())
        return -1;
    const VeltoEngine::Ray ray = camera->ScreenPointToRay(position);
    if (buttons.GetObject() == nullptr)
        return -1;
    const int32_t count = buttons->get_Length();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::Collider> button = (*buttons)[i];
        // Skipped buttons still count, so the result remains an index into the full array.
        if (!button->get_gameObject()->get_activeSelf())
            continue;
        VeltoEngine::RaycastHit hit;
        if (button->Raycast(ray, hit, VeltoEngine::Mathf::Infinity))
            return i;
    }
    return -1;
}

bool SuperGUI::OnPointerDown(int32_t, Ref<VeltoEngine::Camera> camera, VeltoEngine::Vector3 position)
{
    const int32_t index = HitTest(camera, position);
    // Any other result implies that the array exists, so it is indexed below without a test. An
    // override of HitTest must keep to this and return a valid index.
    if (index == -1)
        return false;
    OnButton((*buttons)[index]->get_gameObject()->get_name());
    return true;
}

void SuperGUI::RaiseName(Ref<ScreenNameHandler> handlers)
{
    // A null delegate simply means that nobody has subscribed.
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(get_name());
}

void SuperGUI::OnShown()
{
    RaiseName(onShown);
}

void SuperGUI::OnHidden()
{
    RaiseName(onHidden);
}

// The default only logs the press; screen classes override it to act on the button's name. A
// screen at the root of the scene has no parent and logs an empty name.
void SuperGUI::OnButton(Ref<System::String> buttonName)
{
    Ref<VeltoEngine::Transform> parent = get_transform()->get_parent();
    const std::string parentName = parent.GetObject() != nullptr ? Utf8(parent->get_name()) : std::string();
    VeltoEngine::Debug::LogAsMessage(
        Ref<System::Object>(Text("Button " + Utf8(buttonName) + " pressed on a screen under " + parentName)));
}

void SuperGUI::OnDestroy()
{
    RaiseName(onDestroyed);
}

// Finds the first button with exactly this name, or null. Unlike HitTest it also returns inactive
// buttons.
Ref<VeltoEngine::GameObject> SuperGUI::GetButton(Ref<System::String> name)
{
    if (buttons.GetObject() == nullptr || name.GetObject() == nullptr)
        return nullptr;
    const int32_t count = buttons->get_Length();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::GameObject> button = (*buttons)[i]->get_gameObject();
        if (button->get_name()->ContentEquals(name.Get()))
            return button;
    }
    return nullptr;
}

void SuperGUI::SetButtons()
{
    // The component lookup that skips inactive children.
    Ref<Array<VeltoEngine::Component>> found = Ref<Array<VeltoEngine::Component>>::FromObject(
        get_gameObject()
            ->GetComponentsInternal(TypeOf<VeltoEngine::Collider>(), false, true, false, false, nullptr)
            .GetObject());
    // The search above also covers this object, so a collider of the screen itself must be left
    // out, or it would count as a button.
    Ref<VeltoEngine::Component> own = GetComponentOfType(TypeOf<VeltoEngine::Collider>());
    const int32_t count = found.GetObject() != nullptr ? found->get_Length() : 0;
    // The array has a fixed length, so the first pass counts and the second fills. Four colliders
    // found, one of them the screen's own, give an array of three.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (own.GetObject() == nullptr || (*found)[i].GetObject() != own.GetObject())
            ++kept;
    Ref<Array<VeltoEngine::Collider>> result = Array<VeltoEngine::Collider>::New(kept);
    int32_t next = 0;
    // The condition must match the counting pass exactly, or the array would overflow or keep
    // empty entries that HitTest would then use.
    for (int32_t i = 0; i < count; ++i)
        if (own.GetObject() == nullptr || (*found)[i].GetObject() != own.GetObject())
            (*result)[next++] = Ref<VeltoEngine::Collider>::FromObject((*found)[i].GetObject());
    // Replaces the old list completely. If nothing is found it becomes an empty array, not null,
    // and buttons inactive at this moment are missing from it.
    buttons = result;
}

void SuperGUI::DescribeClass(ambrel::ClassBuilder<SuperGUI>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kHook = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // The context menu attribute at the end names no method, so it has to stay directly after
    // SetButtons, the entry it belongs to.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/SuperGUI">)
        .VELTO_FIELD(SuperGUI, transition)
        .VELTO_FIELD(SuperGUI, buttons)
        .VELTO_FIELD(SuperGUI, onShown, kRunTime)
        .VELTO_FIELD(SuperGUI, onHidden, kRunTime)
        .VELTO_FIELD(SuperGUI, onDestroyed, kRunTime)
        .VELTO_FIELD(SuperGUI, modal)
        .VELTO_METHOD(SuperGUI, IsVisible, kHook)
        .VELTO_METHOD(SuperGUI, Show, kHook)
        .VELTO_METHOD(SuperGUI, IsInteractive, kHook)
        .VELTO_METHOD(SuperGUI, IsBusy, kHook)
        .VELTO_METHOD(SuperGUI, Refresh, kHook)
        .VELTO_METHOD(SuperGUI, Init, kHook)
        .VELTO_METHOD(SuperGUI, HitTest, kHook)
        .VELTO_METHOD(SuperGUI, OnEarlyPointerMove, kHook)
        .VELTO_METHOD(SuperGUI, OnPointerDown, kHook)
        .VELTO_METHOD(SuperGUI, OnPointerMove, kHook)
        .VELTO_METHOD(SuperGUI, OnPointerUp, kHook)
        .VELTO_METHOD(SuperGUI, OnFocusGained, kHook)
        .VELTO_METHOD(SuperGUI, OnFocusLost, kHook)
        .VELTO_METHOD(SuperGUI, OnBack, kHook)
        .VELTO_METHOD(SuperGUI, OnShown, kHook)
        .VELTO_METHOD(SuperGUI, OnHidden, kHook)
        .VELTO_METHOD(SuperGUI, OnButton, kHook)
        .VELTO_METHOD(SuperGUI, OnDestroy, kHook)
        .VELTO_METHOD(SuperGUI, get_IsModal)
        .VELTO_METHOD(SuperGUI, SetModal)
        .VELTO_METHOD(SuperGUI, GetButton)
        .VELTO_METHOD(SuperGUI, SetButtons)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Buttons">);
}
} // namespace tovanix
