/*
 * Drives a shelf of selectable icons from per-frame input in Update and from the tween and
 * progress events bound in Init. Update turns a press into a toggle or a Select; Select puts a
 * panel under holder and lists it in shownPanels, and ReturnHiddenPanels takes it out again once a
 * hide event fires. Events that may change an entry go through RefreshLater, which sets a timer
 * that Update runs down before calling RefreshEntries. Init must come first, since it creates both
 * handlers.
 */
#include "Scripts/Game/Menus/IconShelfScreen.h"

#include <limits>
#include <string>

#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
constexpr int32_t kShelfBackKey = 27;

// Switches the renderer alone, so the icon's object and collider stay active and can still be hit.
// A missing icon or renderer is skipped, so callers may pass entry->icon unchecked.
void ShelfSetMark(Ref<VeltoEngine::GameObject> icon, bool on)
{
    if (!Object::Exists(icon))
        return;
    Ref<VeltoEngine::Renderer> renderer = icon->GetComponent<VeltoEngine::Renderer>();
    if (Object::Exists(renderer))
        renderer->set_enabled(on);
}

void ShelfShowScreen(const char* name)
{
    TouchController::SetInputEnabled(true);
    ScreenStack::get_Instance()->Show(Text(name));
}
} // namespace

void ShelfEntry::DescribeClass(ambrel::ClassBuilder<ShelfEntry>& c)
{
    // Scene data: the shelf's entries are stored with it.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(ShelfEntry, panel)
        .VELTO_FIELD(ShelfEntry, icon)
        .VELTO_FIELD(ShelfEntry, unlocked);
}

void IconShelfScreen::Ctor()
{
    shownPanels = New<PanelList>();
}

void IconShelfScreen::Init()
{
    // A second pass would combine the handlers into the tweens and the progress event again, and
    // each event would then run them twice.
    if (initialized)
        return;
    initialized = true;
    if (shownPanels.GetObject() == nullptr)
        Ctor();
    SuperGUI::Init();
    Ref<IconShelfScreen> self(this);
    // Both handlers are kept as fields so that OnDestroy can remove what was added here. They must
    // exist before RefreshEntries, which hooks returnHandler to the panels.
    returnHandler = TweenHandler::Create<&IconShelfScreen::ReturnHiddenPanels>(self);
    refreshHandler = TweenHandler::Create<&IconShelfScreen::RefreshLater>(self);
    RefreshEntries();
    if (Object::Exists(listTween))
    {
        listTween->onHidden = System::Delegate::Combine(listTween->onHidden, returnHandler);
        listTween->onShown = System::Delegate::Combine(listTween->onShown, refreshHandler);
    }
    ProgressStore::add_Changed(refreshHandler);
}

void IconShelfScreen::OnDestroy()
{
    SuperGUI::OnDestroy();
    if (Object::Exists(listTween))
    {
        listTween->onHidden = System::Delegate::Remove(listTween->onHidden, returnHandler);
        listTween->onShown = System::Delegate::Remove(listTween->onShown, refreshHandler);
    }
    for (int32_t i = 0; i < EntryCount(); ++i)
    {
        Ref<ShelfEntry> entry = (*entries)[i];
        if (entry.GetObject() != nullptr && Object::Exists(entry->panel))
            entry->panel->onHidden = System::Delegate::Remove(entry->panel->onHidden, returnHandler);
    }
    // This event is static and outlives the screen; a handler left on it would go on being called
    // for a destroyed object.
    ProgressStore::remove_Changed(refreshHandler);
}

// An unlocked entry has its mark turned off without a look at the save data; a locked one is
// unlocked if its stored flag is 1. No step here locks an entry again.
void IconShelfScreen::RefreshEntries()
{
    for (int32_t i = 0; i < EntryCount(); ++i)
    {
        Ref<ShelfEntry> entry = (*entries)[i];
        if (entry.GetObject() == nullptr)
            continue;
        if (Object::Exists(entry->panel))
        {
            // Once per panel, however often the entries are refreshed.
            entry->panel->onHidden = System::Delegate::Remove(entry->panel->onHidden, returnHandler);
            entry->panel->onHidden = System::Delegate::Combine(entry->panel->onHidden, returnHandler);
        }
        if (entry->unlocked)
        {
            ShelfSetMark(entry->icon, false);
            continue;
        }
        if (!Object::Exists(entry->icon))
            continue;
        // The key is built from the icon's object name: an icon named Icon3 reads ShelfSeen_Icon3.
        // Renaming an icon, as SetIcons does, therefore ties the entry to a different stored flag.
        const std::string key = std::string(kSeenPrefix) + Utf8(entry->icon->get_name());
        if (SaveManager::ReadIntOrReset(Text(key), 0) == 1)
        {
            ShelfSetMark(entry->icon, false);
            entry->unlocked = true;
        }
        else
            ShelfSetMark(entry->icon, true);
    }
}

void IconShelfScreen::RefreshLater()
{
    // Each request restarts the full delay, so a burst of progress changes less than 0.25 s apart
    // ends in one refresh after the last of them.
    refreshTimer = kRefreshDelay;
}

bool IconShelfScreen::CanToggle()
{
    const bool open = !Object::Exists(shelfTween) || shelfTween->IsShown();
    const bool idle = !Object::Exists(animation) || !animation->IsPlaying(Text(kToggleClip));
    return open && idle;
}

void IconShelfScreen::Toggle()
{
    // Visibility flips first, so the IsVisible() test below asks about the new state: the marker
    // is hidden on opening while nothing has been selected yet.
    Show(!IsVisible());
    if (selected < 0 && Object::Exists(marker) && IsVisible())
        marker->SetActive(false);
    if (Object::Exists(animation))
        animation->PlayByName(Text(kToggleClip));
    TouchController::SetInputEnabled(false);
}

void IconShelfScreen::Update()
{
    // From 0.25 with frames of 0.1 s the timer goes 0.15, 0.05, -0.05 and the refresh runs on the
    // third frame. The negative value then keeps this block off until RefreshLater is called
    // again.
    if (refreshTimer >= 0.0f)
    {
        refreshTimer -= VeltoEngine::Time::get_deltaTime();
        if (refreshTimer < 0.0f)
            RefreshEntries();
    }
    // Handled before the dialog check, so the confirmation screen blocks presses but not this key.
    // The return keeps a press in the same frame from acting as well.
    if (VeltoEngine::Input::GetKeyUpByCode(kShelfBackKey) && IsVisible() && CanToggle())
    {
        Toggle();
        return;
    }
    if (!VeltoEngine::Input::GetMouseButtonDown(0))
        return;
    Ref<ScreenStack> stack = ScreenStack::HasInstance() ? ScreenStack::get_Instance() : Ref<ScreenStack>();
    if (Object::Exists(stack) && stack->IsShown(Text(kConfirmScreen)))
        return;
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!Object::Exists(camera))
        return;
    const VeltoEngine::Ray ray = camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition());
    VeltoEngine::RaycastHit hit{};
    const float unlimited = std::numeric_limits<float>::infinity();
    if (CanToggle() && Object::Exists(toggleCollider) && toggleCollider->Raycast(ray, hit, unlimited))
    {
        Toggle();
        return;
    }
    if (!IsInteractive() || !VeltoEngine::Physics::Raycast(ray, hit, unlimited, kIconLayerMask))
        return;
    Ref<VeltoEngine::Collider> touched = hit.GetCollider();
    if (!Object::Exists(touched) || Utf8(touched->get_tag()) != kIconTag)
        return;
    Ref<VeltoEngine::GameObject> object = touched->get_gameObject();
    // The collider must sit on the very object stored as the entry's icon; one on a child object
    // matches no entry.
    for (int32_t i = 0; i < EntryCount(); ++i)
        if ((*entries)[i].GetObject() != nullptr && Object::AreEqual((*entries)[i]->icon, object))
        {
            Select(i);
            return;
        }
}

void IconShelfScreen::Select(int32_t index)
{
    if (index < 0 || index >= EntryCount())
        return;
    Ref<ShelfEntry> entry = (*entries)[index];
    if (entry.GetObject() == nullptr || !entry->unlocked || index == selected)
        return;
    if (selected >= 0)
    {
        Ref<ShelfEntry> previous = (*entries)[selected];
        if (previous.GetObject() != nullptr && Object::Exists(previous->panel))
            previous->panel->Show(false);
    }
    selected = index;
    if (Object::Exists(marker) && Object::Exists(entry->icon))
    {
        marker->get_transform()->set_position(entry->icon->get_transform()->get_position());
        marker->SetActive(true);
    }
    if (Object::Exists(entry->panel) && Object::Exists(holder))
    {
        Ref<VeltoEngine::Transform> panel = entry->panel->get_transform();
        // SetParent with true keeps the world placement and rewrites the local one, so the local
        // position is saved and put back: a panel at local (0, 2, 0) ends up at (0, 2, 0) under
        // holder.
        const VeltoEngine::Vector3 local = panel->get_localPosition();
        panel->SetParent(holder->get_transform(), true);
        panel->set_localPosition(local);
        if (!shownPanels->Contains(entry->panel))
            shownPanels->Add(entry->panel);
        entry->panel->Show(true);
    }
}

// The event does not say which panel has hidden, so the whole list is checked. With [A, B], A
// hidden and B still visible, B is passed over, A goes home and [B] remains.
void IconShelfScreen::ReturnHiddenPanels()
{
    // Runs backward because RemoveAt(i) shifts the later items down, and those have already been
    // visited.
    for (int32_t i = shownPanels->get_Count() - 1; i >= 0; --i)
    {
        Ref<TweenBase> panel = (*shownPanels)[i];
        if (!Object::Exists(panel))
        {
            shownPanels->RemoveAt(i);
            continue;
        }
        if (panel->IsVisible())
            continue;
        Ref<VeltoEngine::Transform> moved = panel->get_transform();
        const VeltoEngine::Vector3 local = moved->get_localPosition();
        if (Object::Exists(panelHome))
            moved->SetParent(panelHome->get_transform(), true);
        moved->set_localPosition(local);
        shownPanels->RemoveAt(i);
    }
}

void IconShelfScreen::ShowScreenA()
{
    ShelfShowScreen(kScreenA);
}

void IconShelfScreen::ShowScreenB()
{
    ShelfShowScreen(kScreenB);
}

// Rebuilds entries from holder's direct children, in child order, and names them Icon0, Icon1 and
// so on. The new entries begin locked and without a panel, so panel links made before have to be
// set again.
void IconShelfScreen::SetIcons()
{
    if (!Object::Exists(holder))
        return;
    Ref<VeltoEngine::Transform> root = holder->get_transform();
    const int32_t count = root->get_childCount();
    entries = Array<ShelfEntry>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<ShelfEntry> entry = New<ShelfEntry>();
        entry->icon = root->GetChild(i)->get_gameObject();
        entry->icon->set_name(Text(std::string(kIconNamePrefix) + std::to_string(i)));
        (*entries)[i] = entry;
    }
}

void IconShelfScreen::HideIcons()
{
    for (int32_t i = 0; i < EntryCount(); ++i)
        if ((*entries)[i].GetObject() != nullptr)
            ShelfSetMark((*entries)[i]->icon, false);
}

void IconShelfScreen::ShowIcons()
{
    for (int32_t i = 0; i < EntryCount(); ++i)
        if ((*entries)[i].GetObject() != nullptr)
            ShelfSetMark((*entries)[i]->icon, true);
}

// Sets the flags in memory without writing a seen flag or touching the marks, which follow at the
// next RefreshEntries.
void IconShelfScreen::UnlockAll()
{
    for (int32_t i = 0; i < EntryCount(); ++i)
        if ((*entries)[i].GetObject() != nullptr)
            (*entries)[i]->unlocked = true;
}

// An entry whose icon has a stored flag of 1 is unlocked again by the next RefreshEntries, so the
// lock lasts just for the others.
void IconShelfScreen::LockAll()
{
    for (int32_t i = 0; i < EntryCount(); ++i)
        if ((*entries)[i].GetObject() != nullptr)
            (*entries)[i]->unlocked = false;
}

void IconShelfScreen::DescribeClass(ambrel::ClassBuilder<IconShelfScreen>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .Constructor<&IconShelfScreen::Ctor>()
        .VELTO_FIELD(IconShelfScreen, toggleCollider)
        .VELTO_FIELD(IconShelfScreen, marker)
        .VELTO_FIELD(IconShelfScreen, holder)
        .VELTO_FIELD(IconShelfScreen, panelHome)
        .VELTO_FIELD(IconShelfScreen, shelfTween)
        .VELTO_FIELD(IconShelfScreen, animation)
        .VELTO_FIELD(IconShelfScreen, listTween)
        .VELTO_FIELD(IconShelfScreen, entries)
        .VELTO_FIELD(IconShelfScreen, selected, kRunTime)
        .VELTO_FIELD(IconShelfScreen, shownPanels, kRunTime)
        .VELTO_FIELD(IconShelfScreen, refreshTimer, kRunTime)
        .VELTO_FIELD(IconShelfScreen, returnHandler, kRunTime)
        .VELTO_FIELD(IconShelfScreen, refreshHandler, kRunTime)
        .VELTO_METHOD(IconShelfScreen, Select)
        .VELTO_METHOD(IconShelfScreen, ReturnHiddenPanels)
        .VELTO_METHOD(IconShelfScreen, RefreshLater)
        .VELTO_METHOD(IconShelfScreen, ShowScreenA)
        .VELTO_METHOD(IconShelfScreen, ShowScreenB)
        .VELTO_METHOD(IconShelfScreen, SetIcons)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set Icons">)
        .VELTO_METHOD(IconShelfScreen, HideIcons)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Hide Icons">)
        .VELTO_METHOD(IconShelfScreen, ShowIcons)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Show Icons">)
        .VELTO_METHOD(IconShelfScreen, UnlockAll)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set All Active">)
        .VELTO_METHOD(IconShelfScreen, LockAll)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Set All Not Active">);
}
} // namespace tovanix
