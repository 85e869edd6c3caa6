/*
 * Runs the menu screens of a scene by name. Register puts a screen in the name map and hooks this
 * object to its hidden and destroyed events, so later clean-up comes through callbacks. Show and
 * ShowAt look the name up, show the screen, add it to the open list and, unless ShowAt meets a
 * modal focus, hand it to SetFocused, which sends the focus hooks and moves the screen to the top.
 * Pointer input goes to the focused screen, and a press may first move the focus by a ray cast.
 * The two arrange methods spread the open screens over the camera's depth range in list order.
 */
#include "Scripts/Game/Menus/ScreenStack.h"

#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
void ScreenStackLogName(const char* what, Ref<System::String> name)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(std::string(what) + Utf8(name))));
}
} // namespace

void ScreenStack::Ctor()
{
    // Made here and not in StartHook, since Register, Find and the open count use both containers
    // without a null test.
    byName = New<ScreenMap>();
    open = New<ScreenList>();
}

void ScreenStack::StartHook()
{
    SingletonBehaviour<ScreenStack>::StartHook();
    if (screens.GetObject() == nullptr)
        return;
    // Gives no screen the focus: one that is open from the start waits for a Show call or a press
    // before it gets input.
    for (int32_t i = 0; i < screens->get_Length(); ++i)
    {
        Ref<SuperGUI> screen = (*screens)[i];
        Register(screen);
        // Screens with a transition join the open list only when shown.
        if (!VeltoEngine::Object::Exists(screen->transition) && screen->get_gameObject()->get_activeSelf() &&
            !open->Contains(screen))
            open->Add(screen);
    }
}

Ref<SuperGUI> ScreenStack::Find(Ref<System::String> name)
{
    Ref<SuperGUI> screen;
    // The null test comes first, so a null name never reaches the lookup and ends the same way as
    // an unknown one.
    if (name.GetObject() != nullptr && byName->TryGetValue(name, screen))
        return screen;
    ScreenStackLogName("No screen is registered under the name ", name);
    return nullptr;
}

Ref<SuperGUI> ScreenStack::GetScreen(Ref<System::String> name)
{
    return Find(name);
}

void ScreenStack::Register(Ref<SuperGUI> screen)
{
    Ref<System::String> name = screen->get_name();
    // The first screen of a name wins. Returning before the subscriptions below also means that
    // registering the same screen twice does not hook its events twice.
    if (byName->ContainsKey(name))
    {
        ScreenStackLogName("A screen is registered already under the name ", name);
        return;
    }
    byName->Add(name, screen);
    Ref<ScreenStack> self(this);
    // Combine returns a new delegate with this handler added after those already there, so the
    // result must be stored back; plain assignment of the new handler would drop the others.
    screen->onHidden =
        System::Delegate::Combine(screen->onHidden, ScreenNameHandler::Create<&ScreenStack::OnScreenHidden>(self));
    screen->onDestroyed =
        System::Delegate::Combine(screen->onDestroyed, ScreenNameHandler::Create<&ScreenStack::Unregister>(self));
}

// Takes the name out of the map only. The open list and the focus are changed by OnScreenHidden,
// which needs the map entry to find the screen, so a hidden report has an effect only while the
// name is still registered.
void ScreenStack::Unregister(Ref<System::String> name)
{
    if (name.GetObject() != nullptr)
        byName->Remove(name);
}

void ScreenStack::Show(Ref<System::String> name)
{
    Ref<SuperGUI> screen = Find(name);
    if (screen.GetObject() == nullptr)
        return;
    screen->Show(true);
    // Keeps one entry per screen. A screen that is already open is not added again; SetFocused
    // moves it to the top instead.
    if (!open->Contains(screen))
        open->Add(screen);
    // Takes the focus even from a modal screen, unlike ShowAt.
    SetFocused(screen);
}

void ScreenStack::ShowAt(Ref<System::String> name, VeltoEngine::Vector3 position)
{
    Ref<SuperGUI> screen = Find(name);
    if (screen.GetObject() == nullptr)
        return;
    // Moved before it is shown, so that it appears at the new place from the start.
    screen->get_transform()->set_position(position);
    screen->Show(true);
    // ScreenOpened is raised only when the screen was not open yet; a second ShowAt on an open
    // screen moves it without telling anyone.
    if (!open->Contains(screen))
    {
        open->Add(screen);
        Ref<ScreenOpenedHandler> handlers = Statics<ScreenStack>().ScreenOpened;
        if (handlers.GetObject() != nullptr)
            handlers->Invoke(screen);
    }
    // A handler may have moved the focus: read it now.
    if (HasLiveFocus() && focused->get_IsModal())
        return;
    SetFocused(screen);
}

void ScreenStack::Hide(Ref<System::String> name)
{
    Ref<SuperGUI> screen = Find(name);
    if (screen.GetObject() != nullptr)
        screen->Show(false);
}

bool ScreenStack::IsShown(Ref<System::String> name)
{
    // Asks the screen and not the open list, because a screen that is on its way out stays in the
    // list until it reports that it is hidden.
    Ref<SuperGUI> screen = Find(name);
    return screen.GetObject() != nullptr && screen->IsVisible();
}

// Compares with the focused object's own name and skips the map, so an unknown name gives false
// without a log line.
bool ScreenStack::IsFocused(Ref<System::String> name)
{
    return focused.GetObject() != nullptr && name.GetObject() != nullptr &&
           focused->get_name()->ContentEquals(name.Get());
}

bool ScreenStack::Back()
{
    if (!HasLiveFocus() || !focused->IsInteractive())
        return false;
    focused->OnBack();
    return true;
}

// Example: with A, B, C open and C focused, hiding C leaves A, B and focuses B. Hiding A instead
// only shortens the list, and C keeps the focus.
void ScreenStack::OnScreenHidden(Ref<System::String> name)
{
    Ref<SuperGUI> screen;
    if (name.GetObject() == nullptr || !byName->TryGetValue(name, screen))
        return;
    open->Remove(screen);
    if (focused.GetObject() == nullptr || focused.GetObject() != screen.GetObject())
        return;
    // Cleared before the next screen is chosen, so SetFocused sends no OnFocusLost to the screen
    // that has just gone. With nothing left open the focus stays null.
    focused = nullptr;
    if (open->get_Count() > 0)
        SetFocused((*open)[open->get_Count() - 1]);
}

// Accepts null, which takes the focus from the old screen and gives it to none. Focusing the
// screen that already has it does nothing: no hooks, no reordering.
void ScreenStack::SetFocused(Ref<SuperGUI> screen)
{
    if (focused.GetObject() == screen.GetObject())
        return;
    if (HasLiveFocus())
        focused->OnFocusLost();
    // Stored between the two hooks: OnFocusLost still sees the old screen as focused,
    // OnFocusGained already sees the new one.
    focused = screen;
    if (!VeltoEngine::Object::Exists(screen))
        return;
    screen->OnFocusGained();
    // Counted after OnFocusGained, which may have opened or closed screens. The zero test keeps
    // the index below from becoming -1. Example: focusing A in A, B, C gives B, C, A.
    const int32_t count = open->get_Count();
    if (count == 0 || (*open)[count - 1].GetObject() != screen.GetObject())
    {
        open->Remove(screen);
        open->Add(screen);
    }
    if (arrangeByDepth && open->get_Count() >= 2)
        ArrangeDepth();
}

VeltoEngine::Vector3 ScreenStack::FingerPosition(int32_t finger)
{
    return TouchController::GetPointerPosition(finger);
}

bool ScreenStack::OnPointerDown(int32_t finger, VeltoEngine::Vector3 position)
{
    // A modal screen gets every press without a hit test, even one beside it.
    if (!(HasLiveFocus() && focused->get_IsModal()))
    {
        // The ray starts from the finger's present position; the position argument is only passed
        // on to the screen.
        const VeltoEngine::Ray ray = guiCamera->ScreenPointToRay(FingerPosition(finger));
        VeltoEngine::RaycastHit hit;
        // The layer number becomes a mask with one bit: 8 gives 1 << 8 = 256, so colliders on
        // other layers are not hit. The & 31 keeps the shift within the 32 bits.
        if (!VeltoEngine::Physics::Raycast(ray, hit, VeltoEngine::Mathf::Infinity, 1 << (layer & 31)))
            return false;
        Ref<VeltoEngine::Transform> hitTransform = hit.GetTransform();
        if (hitTransform.GetObject() == nullptr)
            return false;
        Ref<SuperGUI> screen =
            Ref<SuperGUI>::FromObject(hitTransform->GetComponentOfType(TypeOf<SuperGUI>()).GetObject());
        if (!VeltoEngine::Object::Exists(screen) || !screen->IsInteractive())
            return false;
        SetFocused(screen);
    }
    // Focus hooks may have destroyed or replaced the screen.
    if (HasLiveFocus())
        focused->OnPointerDown(finger, guiCamera, position);
    return true;
}

bool ScreenStack::OnPointerMove(int32_t finger, bool early, VeltoEngine::Vector3 position)
{
    if (!HasLiveFocus())
        return false;
    // Held in a local so that both calls reach the same screen, even if the early one moves the
    // focus.
    Ref<SuperGUI> screen = focused;
    if (early)
        screen->OnEarlyPointerMove(finger, guiCamera, position);
    screen->OnPointerMove(finger, guiCamera, position);
    return true;
}

bool ScreenStack::OnPointerUp(int32_t finger, VeltoEngine::Vector3 position)
{
    if (!HasLiveFocus())
        return false;
    // Goes to whichever screen has the focus now, which need not be the one that got the press.
    focused->OnPointerUp(finger, guiCamera, position);
    return true;
}

// Example: planes at 0 and 100 with three screens give a step of 100 / 5 = 20 and distances 60, 40
// and 20. The last open screen is nearest to the camera, one step in front of the near plane.
void ScreenStack::ArrangeDepth()
{
    const float farPlane = guiCamera->get_farClipPlane();
    const float nearPlane = guiCamera->get_nearClipPlane();
    const int32_t count = open->get_Count();
    const float step = (farPlane - nearPlane) / static_cast<float>(count + 2);
    Ref<VeltoEngine::Transform> cameraTransform = guiCamera->get_transform();
    const float z0 = cameraTransform->get_position().z;
    const VeltoEngine::Vector3 forward = cameraTransform->ForwardDirection();
    for (int32_t i = 0; i < count; ++i)
    {
        const float distance = farPlane - step * static_cast<float>(i + 2);
        Ref<VeltoEngine::Transform> screenTransform = (*open)[i]->get_transform();
        VeltoEngine::Vector3 position = screenTransform->get_position();
        // Only z changes; x and y stay as they are. With the camera at z -10 looking along +z, a
        // distance of 60 puts the screen at z 50.
        position.z = z0 + (forward * distance).z;
        screenTransform->set_position(position);
    }
}

// Uses the spacing of ArrangeDepth but moves each screen along the camera's whole forward vector,
// starting from the zero-depth point under its place on the display. With an orthographic camera
// the screen keeps that place while its depth changes.
void ScreenStack::ArrangeDepthOnScreen()
{
    const float farPlane = guiCamera->get_farClipPlane();
    const float nearPlane = guiCamera->get_nearClipPlane();
    const int32_t count = open->get_Count();
    const float step = (farPlane - nearPlane) / static_cast<float>(count + 2);
    const VeltoEngine::Vector3 forward = guiCamera->get_transform()->ForwardDirection();
    for (int32_t i = 0; i < count; ++i)
    {
        const float distance = farPlane - step * static_cast<float>(i + 2);
        Ref<VeltoEngine::Transform> screenTransform = (*open)[i]->get_transform();
        const VeltoEngine::Vector3 onScreen = guiCamera->WorldToScreenPoint(screenTransform->get_position());
        const VeltoEngine::Vector3 base =
            guiCamera->ScreenToWorldPoint(VeltoEngine::Vector3(onScreen.x, onScreen.y, 0.0f));
        screenTransform->set_position(base + forward * distance);
    }
}

// The event is static, so a handler belongs to no single instance and stays until it is removed.
void ScreenStack::add_ScreenOpened(Ref<ScreenOpenedHandler> handler)
{
    auto& statics = Statics<ScreenStack>();
    AddEventHandler(statics.ScreenOpened, handler);
}

void ScreenStack::remove_ScreenOpened(Ref<ScreenOpenedHandler> handler)
{
    auto& statics = Statics<ScreenStack>();
    RemoveEventHandler(statics.ScreenOpened, handler);
}

void ScreenStack::DescribeClass(ambrel::ClassBuilder<ScreenStack>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SingletonBehaviour<ScreenStack>>()
        .Constructor<&ScreenStack::Ctor>()
        .VELTO_FIELD(ScreenStack, guiCamera)
        .VELTO_FIELD(ScreenStack, layer)
        .VELTO_FIELD(ScreenStack, arrangeByDepth)
        .VELTO_FIELD(ScreenStack, screens)
        .VELTO_FIELD(ScreenStack, focused, kRunTime)
        .VELTO_FIELD(ScreenStack, byName, kRunTime)
        .VELTO_FIELD(ScreenStack, open, kRunTime)
        .StaticField("ScreenOpened", &s_Statics.ScreenOpened, ambrel::kFieldPrivate)
        .VELTO_METHOD(ScreenStack, get_OpenCount, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ScreenStack, get_ScreenCount)
        .VELTO_METHOD(ScreenStack, GetScreen)
        .VELTO_METHOD(ScreenStack, Register)
        .VELTO_METHOD(ScreenStack, Unregister)
        .VELTO_METHOD(ScreenStack, Show, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ScreenStack, ShowAt)
        .VELTO_METHOD(ScreenStack, Hide)
        .VELTO_METHOD(ScreenStack, IsShown)
        .VELTO_METHOD(ScreenStack, IsFocused)
        .VELTO_METHOD(ScreenStack, Back)
        .VELTO_METHOD(ScreenStack, OnScreenHidden)
        .VELTO_METHOD(ScreenStack, OnPointerDown, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ScreenStack, OnPointerMove, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ScreenStack, OnPointerUp, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(ScreenStack, SetFocused)
        .VELTO_METHOD(ScreenStack, ArrangeDepth)
        .VELTO_METHOD(ScreenStack, ArrangeDepthOnScreen)
        .VELTO_METHOD(ScreenStack, add_ScreenOpened)
        .VELTO_METHOD(ScreenStack, remove_ScreenOpened);
}
} // namespace tovanix
