/*
 * Drives a timed tower unlock as a state machine whose state sits in one record that can be saved.
 * OnPress and OnBought set the phase, and Tick advances it on game-clock steps, updating the
 * bought button, the sounds and the clips on the way. An item's available flag and the record's
 * array hold the same fact, and OnBought, ResetAll and Load keep the two in step. Start installs a
 * fresh record, so Load has to come after it. A missing menu, button or sound only leaves out its
 * own effect; the phases still advance.
 */
#include "Scripts/Game/Combat/TowerResearch.h"

#include <string>

#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUIMenuTowerSelect.h"
#include "Scripts/Game/Menus/TowerBuyItem.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kResearchRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
constexpr const char* kResearchNoItem = "TowerResearch::GetPrice: no research item for ";
constexpr const char* kResearchUnknownButton = "TowerResearch::OnBought: no available research item for ";
// TickResearching moves the button by this and TickDone moves it back by the negative, so both
// must use the same value or the button ends up off its place.
const VeltoEngine::Vector3 kResearchButtonShift(32.0f, 32.0f, 0.0f);

// Yields null when no menu is alive; callers then skip their menu step and carry on.
Ref<GUIMenuTowerSelect> ResearchMenu()
{
    return GUIMenuTowerSelect::HasLiveInstance() ? GUIMenuTowerSelect::get_Instance() : nullptr;
}

// Compares identity, not names: a second object of the same name is a different key until
// RebindKey puts it into the item. Two null references count as equal.
bool SameKey(Ref<VeltoEngine::GameObject> a, Ref<VeltoEngine::GameObject> b)
{
    return a.GetObject() == b.GetObject();
}
} // namespace

void TowerResearchItem::DescribeClass(ambrel::ClassBuilder<TowerResearchItem>& c)
{
    // Serialisable: a scene gives the research object its items.
    c.Flags(ambrel::kTypeAttrPublic | ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(TowerResearchItem, key)
        .VELTO_FIELD(TowerResearchItem, researchTime)
        .VELTO_FIELD(TowerResearchItem, price)
        .VELTO_FIELD(TowerResearchItem, available)
        .VELTO_METHOD(TowerResearchItem, get_available)
        .VELTO_METHOD(TowerResearchItem, set_available);
}

void TowerResearchState::DescribeClass(ambrel::ClassBuilder<TowerResearchState>& c)
{
    c.VELTO_FIELD(TowerResearchState, progress)
        .VELTO_FIELD(TowerResearchState, duration)
        .VELTO_FIELD(TowerResearchState, unused)
        .VELTO_FIELD(TowerResearchState, itemIndex)
        .VELTO_FIELD(TowerResearchState, phase)
        .VELTO_FIELD(TowerResearchState, itemAvailable)
        .VELTO_FIELD(TowerResearchState, itemNames);
}

// The handler chain is static and outlives the research object of a level, so a subscriber that
// goes away has to call remove_Researched itself.
void TowerResearch::add_Researched(Ref<TowerResearchHandler> handler)
{
    s_Events.Researched = System::Delegate::Combine(s_Events.Researched, handler);
}

void TowerResearch::remove_Researched(Ref<TowerResearchHandler> handler)
{
    s_Events.Researched = System::Delegate::Remove(s_Events.Researched, handler);
}

// A missing array counts as zero items, so loops over the items need no null check for it. Single
// entries may still be null and are tested where they are used.
int32_t TowerResearch::ItemCount()
{
    return items.GetObject() != nullptr ? items->Count() : 0;
}

// Both arrays run parallel to items, index for index. Names stay unset until OnBought fills them
// in; the flags start as true because false means already bought.
Ref<TowerResearchState> TowerResearch::FreshState()
{
    Ref<TowerResearchState> state = New<TowerResearchState>();
    const int32_t count = ItemCount();
    state->itemNames = Array<System::String>::New(count);
    state->itemAvailable = Array<bool>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*state->itemAvailable)[i] = true;
    return state;
}

// Code that uses the saved field directly relies on an earlier call of this in the same path:
// OnPress makes it in its phase test, Tick in its switch.
Ref<TowerResearchState> TowerResearch::Saved()
{
    if (saved.GetObject() == nullptr)
        saved = FreshState();
    return saved;
}

void TowerResearch::Start()
{
    Ref<TowerResearch> self(this);
    Ref<TowerResearch> previous = get_Instance();
    // Two research objects in one level would split its saved progress: an
    // error, not the plain note the other managers leave.
    if (VeltoEngine::Object::Exists(previous) && previous.GetObject() != self.GetObject())
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(Text(std::string(texts::kDuplicateInstance) + Utf8(get_name()))),
            Ref<VeltoEngine::Object>(self));
    saved = FreshState();
    Statics<TowerResearch>().Instance = self;
    if (VeltoEngine::Object::Exists(animationRoot) && buttonAnimation.GetObject() == nullptr)
        buttonAnimation =
            As<VeltoEngine::Animation>(animationRoot->GetComponentInChildren(TypeOf<VeltoEngine::Animation>(), false));
    if (!guideShown && VeltoEngine::Object::Exists(guide))
        guide->SetActive(false);
    // The stored handler also marks the object as registered, so a second Start cannot add a
    // second Tick per step. OnDestroy needs the same handler to take it off the clock.
    if (tickHandler.GetObject() == nullptr)
    {
        tickHandler = GameClockHandler::Create<&TowerResearch::Tick>(self);
        GameClock::AddStepped(tickHandler);
    }
}

void TowerResearch::OnDestroy()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
    tickHandler = nullptr;
}

bool TowerResearch::IsResearchItem(Ref<VeltoEngine::GameObject> key)
{
    for (int32_t i = 0; i < ItemCount(); ++i)
        if ((*items)[i].GetObject() != nullptr && SameKey((*items)[i]->key, key))
            return true;
    return false;
}

// If several items share a key, the first one still available wins. OnBought searches in the same
// order, so the item found here is the item sold.
Ref<TowerResearchItem> TowerResearch::FindAvailableItem(Ref<VeltoEngine::GameObject> key)
{
    for (int32_t i = 0; i < ItemCount(); ++i)
    {
        Ref<TowerResearchItem> item = (*items)[i];
        if (item.GetObject() != nullptr && item->available && SameKey(item->key, key))
            return item;
    }
    return nullptr;
}

bool TowerResearch::IsAvailable(Ref<VeltoEngine::GameObject> key)
{
    return FindAvailableItem(key).GetObject() != nullptr;
}

// Writes the new object into every item whose key has the same name, without stopping at the
// first. An item whose old key no longer exists is passed over, since there is no name left to
// compare.
bool TowerResearch::RebindKey(Ref<VeltoEngine::GameObject> object)
{
    if (!VeltoEngine::Object::Exists(object))
        return false;
    const std::string name = Utf8(object->get_name());
    bool matched = false;
    for (int32_t i = 0; i < ItemCount(); ++i)
    {
        Ref<TowerResearchItem> item = (*items)[i];
        if (item.GetObject() != nullptr && VeltoEngine::Object::Exists(item->key) &&
            Utf8(item->key->get_name()) == name)
        {
            item->key = object;
            matched = true;
        }
    }
    return matched;
}

// The price does not depend on availability. An unknown key logs an error and gives 0, so only
// IsResearchItem tells it apart from a free item.
float TowerResearch::GetPrice(Ref<VeltoEngine::GameObject> key)
{
    for (int32_t i = 0; i < ItemCount(); ++i)
        if ((*items)[i].GetObject() != nullptr && SameKey((*items)[i]->key, key))
            return (*items)[i]->price;
    const std::string name = VeltoEngine::Object::Exists(key) ? Utf8(key->get_name()) : std::string("(none)");
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(kResearchNoItem + name)));
    return 0.0f;
}

// Marks the first available item with the button's key as taken and hands over to TickBought
// through the phase. Duration and progress are not set yet; that waits until the button has
// finished its animation.
void TowerResearch::OnBought(Ref<TowerBuyItem> button)
{
    currentButton = button;
    Ref<TowerResearchState> state = Saved();
    Ref<VeltoEngine::GameObject> key = VeltoEngine::Object::Exists(button) ? button->key : nullptr;
    for (int32_t i = 0; i < ItemCount(); ++i)
    {
        Ref<TowerResearchItem> item = (*items)[i];
        if (item.GetObject() == nullptr || !item->available || !SameKey(item->key, key))
            continue;
        state->itemIndex = i;
        item->available = false;
        if (i < state->itemAvailable->Count())
            (*state->itemAvailable)[i] = false;
        // The key is stored by name, since an object reference means nothing in a later session.
        // Load passes this name to the menu's FindItem.
        if (i < state->itemNames->Count())
            (*state->itemNames)[i] = VeltoEngine::Object::Exists(key) ? key->get_name() : Text("");
        state->phase = kResearchBought;
        PlaySoundOf(buySound);
        return;
    }
    const std::string name =
        VeltoEngine::Object::Exists(button) ? Utf8(button->get_gameObject()->get_name()) : "(none)";
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(kResearchUnknownButton + name)));
}

// Clears both copies of the availability. With only the items reset, the next Save would still
// write them as taken. The idle phase also drops a research under way.
void TowerResearch::ResetAll()
{
    Ref<TowerResearchState> state = Saved();
    for (int32_t i = 0; i < ItemCount(); ++i)
        if ((*items)[i].GetObject() != nullptr)
            (*items)[i]->available = true;
    for (int32_t i = 0; state->itemAvailable.GetObject() != nullptr && i < state->itemAvailable->Count(); ++i)
        (*state->itemAvailable)[i] = true;
    state->phase = kResearchIdle;
}

void TowerResearch::SetGuideActive(bool active)
{
    if (VeltoEngine::Object::Exists(guide))
        guide->SetActive(active);
}

Ref<TowerBuyItem> TowerResearch::StoredButton()
{
    Ref<GUIMenuTowerSelect> menu = ResearchMenu();
    if (menu.GetObject() == nullptr)
        return nullptr;
    return menu->FindItem(SaveManager::GetString(Text(kButtonKey), Text("")));
}

// Load takes itemIndex over unchecked, so this range test keeps a bad stored index away from the
// array. With 3 items, an index of 3 or -1 gives null.
Ref<TowerResearchItem> TowerResearch::CurrentItem()
{
    const int32_t index = Saved()->itemIndex;
    return index >= 0 && index < ItemCount() ? (*items)[index] : nullptr;
}

void TowerResearch::Load()
{
    // A stored record that does not parse, or one of another type, leaves the
    // fresh state: the level plays on with every research still to do.
    Ref<TowerResearchState> loaded =
        As<TowerResearchState>(SaveManager::ReadRecordOrReset(Text(kStateKey), TypeOf<TowerResearchState>()));
    const int32_t count = ItemCount();
    if (loaded.GetObject() != nullptr)
    {
        // The stored arrays are trusted only as far as they match the items.
        Ref<TowerResearchState> fresh = FreshState();
        // Copies up to the shorter length. With 4 items and a record of 3, the fourth stays
        // available and unnamed; with a record of 6, the last two entries are dropped. Both arrays
        // then have exactly count entries, which the loop further down indexes without a test.
        for (int32_t i = 0; i < count; ++i)
        {
            if (loaded->itemAvailable.GetObject() != nullptr && i < loaded->itemAvailable->Count())
                (*fresh->itemAvailable)[i] = (*loaded->itemAvailable)[i];
            if (loaded->itemNames.GetObject() != nullptr && i < loaded->itemNames->Count())
                (*fresh->itemNames)[i] = (*loaded->itemNames)[i];
        }
        loaded->itemAvailable = fresh->itemAvailable;
        loaded->itemNames = fresh->itemNames;
        // Times that are not numbers would stall the research and its ring.
        constexpr float kMostTime = 1.0e6f;
        std::string damage;
        loaded->duration = SaveManager::CheckSavedNumber(loaded->duration, 0.0f, kMostTime, 0.0f, "duration", damage);
        loaded->progress = SaveManager::CheckSavedNumber(loaded->progress, 0.0f, kMostTime, 0.0f, "progress", damage);
        SaveManager::ReportDamagedRecord(Text(kStateKey), damage);
        saved = loaded;
    }
    Ref<TowerResearchState> state = Saved();
    Ref<GUIMenuTowerSelect> menu = ResearchMenu();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<TowerResearchItem> item = (*items)[i];
        const bool available = (*state->itemAvailable)[i];
        if (item.GetObject() != nullptr)
            item->available = available;
        if (!available && menu.GetObject() != nullptr)
            if (Ref<TowerBuyItem> button = menu->FindItem((*state->itemNames)[i]))
                button->SetBought(true);
    }
    // Puts back what the record cannot hold for its phase: the button reference, its look and the
    // clip. A record saved while pressing takes the default branch, and TickPressing returns it to
    // idle once no mouse button is held.
    switch (state->phase)
    {
    case kResearchBought:
        currentButton = StoredButton();
        break;
    case kResearchResearching:
        currentButton = StoredButton();
        ShowResearchButton();
        // A stored duration can be 0, for example from an item with no research time, so the
        // division is guarded.
        if (VeltoEngine::Object::Exists(currentButton) && state->duration > 0.0f)
            currentButton->SetFill(state->progress / state->duration);
        PlayClip(kWorkingClip, true);
        break;
    case kResearchRevealing:
    case kResearchDone:
        // The research time has run out in both phases, so the reveal is not replayed: the phase
        // goes straight to idle and the tower to the HUD. Researched is not raised on this path.
        state->phase = kResearchIdle;
        currentButton = StoredButton();
        AddTowerButton(currentButton);
        break;
    default:
        break;
    }
}

// The record holds no object references, so the current button's name is written as a separate
// string. When no button is alive, the string stored before is left alone.
void TowerResearch::Save()
{
    PrefsXml::StoreObject(Text(kStateKey), Ref<System::Object>(Saved()));
    if (VeltoEngine::Object::Exists(currentButton))
        SaveManager::SetString(Text(kButtonKey), currentButton->get_gameObject()->get_name());
}

// Only starts the timing of a hold; TickPressing opens the menu. A press counts in the idle phase
// alone, so it cannot overwrite the phase of a running research.
void TowerResearch::OnPress()
{
    Ref<GUIMenuTowerSelect> menu = ResearchMenu();
    if (Saved()->phase != kResearchIdle || (menu.GetObject() != nullptr && menu->IsOpen()))
        return;
    saved->phase = kResearchPressing;
    if (guideShown && VeltoEngine::Object::Exists(guide) && guide->get_activeSelf())
    {
        Ref<ShrinkAndDestroy> fade = guide->AddComponent<ShrinkAndDestroy>();
        if (fade.GetObject() != nullptr)
            fade->endAction = kGuideFadeSetting;
        guideShown = false;
    }
}

void TowerResearch::ShowResearchButton()
{
    Ref<TowerBuyItem> button = currentButton;
    if (!VeltoEngine::Object::Exists(button))
        return;
    button->get_gameObject()->SetActive(true);
    if (VeltoEngine::Object::Exists(button->GetPriceObject()))
        button->GetPriceObject()->SetActive(false);
    button->ShowProgressMode();
    if (Ref<GUIMenuTowerSelect> menu = ResearchMenu())
        menu->MarkItem(button);
}

// Outside a running level nothing advances, not even the hold. Each call runs one phase step: a
// phase set inside a step is handled on the next call, because the switch has already read the old
// one.
void TowerResearch::Tick()
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level) || level->GetState() != kLevelRunning)
        return;
    switch (Saved()->phase)
    {
    case kResearchPressing:
        TickPressing();
        break;
    case kResearchBought:
        TickBought();
        break;
    case kResearchResearching:
        TickResearching();
        break;
    case kResearchRevealing:
        TickRevealing();
        break;
    case kResearchDone:
        TickDone();
        break;
    default:
        break;
    }
}

void TowerResearch::TickPressing()
{
    if (!VeltoEngine::Input::GetMouseButton(0))
    {
        saved->phase = kResearchIdle;
        holdClock = 0.0f;
        return;
    }
    // The hold counts engine frame time, while research counts game-clock time. With 0.04 s per
    // call the sum reads 0.04, 0.08, 0.12, and the third call passes the 0.1 s limit.
    holdClock += VeltoEngine::Time::get_deltaTime();
    if (holdClock < kHoldToOpen)
        return;
    saved->phase = kResearchIdle;
    holdClock = 0.0f;
    PlaySoundOf(pressSound);
    if (VeltoEngine::Object::Exists(buttonAnimation))
    {
        buttonAnimation->RewindByName(Text(kPressClip));
        buttonAnimation->PlayByName(Text(kPressClip));
    }
    if (Ref<GUIMenuTowerSelect> menu = ResearchMenu())
        menu->Open();
}

// Waits for the bought button's own animation to end before changing its look. A button that is
// gone does not hold the research up.
void TowerResearch::TickBought()
{
    if (VeltoEngine::Object::Exists(currentButton) && currentButton->IsAnimating())
        return;
    ShowResearchButton();
    Ref<TowerResearchState> state = Saved();
    state->phase = kResearchResearching;
    PlayClip(kWorkingClip, true);
    Ref<TowerResearchItem> item = CurrentItem();
    // A missing item gives a duration of 0, which TickResearching finishes on its first step.
    state->duration = item.GetObject() != nullptr ? item->researchTime : 0.0f;
    state->progress = 0.0f;
}

// With a duration of 2 s and steps of 0.5 s the fill goes 0.25, 0.5, 0.75, and the fourth step
// finishes. The division is reached only while progress is below duration, so the divisor is not
// 0.
void TowerResearch::TickResearching()
{
    Ref<TowerResearchState> state = Saved();
    state->progress += GameClock::GetDeltaTime();
    Ref<TowerBuyItem> button = VeltoEngine::Object::Exists(currentButton) ? currentButton : nullptr;
    if (state->progress < state->duration)
    {
        if (button.GetObject() != nullptr)
            button->SetFill(state->progress / state->duration);
        return;
    }
    state->progress = state->duration;
    PlayClip(kPressClip, true);
    // The phase moves on before the button is tested, so a lost button costs only the visual part.
    // The hold clock is shared with the press timing and is zeroed here for TickDone.
    state->phase = kResearchRevealing;
    holdClock = 0.0f;
    if (button.GetObject() == nullptr)
        return;
    button->SetFill(1.0f);
    if (Ref<GUIMenuTowerSelect> menu = ResearchMenu())
        menu->ReclaimMarker();
    button->ShowHidingMode();
    button->get_transform()->TranslateLocal(kResearchButtonShift);
    if (VeltoEngine::Object::Exists(button->GetLockObject()))
        button->GetLockObject()->SetActive(false);
    if (VeltoEngine::Object::Exists(button->GetPriceObject()))
        button->GetPriceObject()->SetActive(false);
    // TickRevealing waits for the button's object to become inactive after this call.
    button->PopOut();
}

// Holds while the button's object is active, then shows it again with its finished face. Without a
// button it passes at once, and fewer than four corner values leave the face as it is.
void TowerResearch::TickRevealing()
{
    Ref<TowerBuyItem> button = VeltoEngine::Object::Exists(currentButton) ? currentButton : nullptr;
    if (button.GetObject() != nullptr && button->get_gameObject()->get_activeSelf())
        return;
    if (button.GetObject() != nullptr)
    {
        button->get_gameObject()->SetActive(true);
        button->PopIn();
        if (doneFaceCorners.GetObject() != nullptr && doneFaceCorners->Count() >= 4)
            button->SetFaceCorners((*doneFaceCorners)[0], (*doneFaceCorners)[1], (*doneFaceCorners)[2],
                                   (*doneFaceCorners)[3]);
    }
    saved->phase = kResearchDone;
    PlaySoundOf(doneSound);
}

void TowerResearch::TickDone()
{
    holdClock += GameClock::GetDeltaTime();
    if (holdClock < kDoneHold)
        return;
    holdClock = 0.0f;
    Ref<TowerBuyItem> button = VeltoEngine::Object::Exists(currentButton) ? currentButton : nullptr;
    // Idle is set before the handlers run, so a purchase started by one of them is not overwritten
    // afterwards.
    saved->phase = kResearchIdle;
    if (button.GetObject() != nullptr)
    {
        button->get_transform()->TranslateLocal(kResearchButtonShift * -1.0f);
        button->ShowProgressMode();
        if (Ref<GUIMenuTowerSelect> menu = ResearchMenu())
            menu->AttachMarker(button->get_gameObject());
        button->PopOut();
    }
    AddTowerButton(button);
    Ref<TowerResearchItem> item = CurrentItem();
    // The button's key comes first, then the recorded item's if the button is gone; with neither,
    // handlers receive an empty name.
    Ref<VeltoEngine::GameObject> key = button.GetObject() != nullptr ? button->key
                                       : item.GetObject() != nullptr ? item->key
                                                                     : nullptr;
    if (Ref<TowerResearchHandler> handlers = s_Events.Researched)
        handlers->Invoke(VeltoEngine::Object::Exists(key) ? key->get_name() : Text(""));
    if (AchievementTracker::HasInstance())
        AchievementTracker::ReportGuideDone();
}

// Shared by TickDone and Load. The recorded item is asked for its key only when there is no live
// button. Without a HUD or a key nothing is added.
void TowerResearch::AddTowerButton(Ref<TowerBuyItem> button)
{
    Ref<VeltoEngine::GameObject> key;
    if (VeltoEngine::Object::Exists(button))
        key = button->key;
    else if (Ref<TowerResearchItem> item = CurrentItem())
        key = item->key;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (VeltoEngine::Object::Exists(gui) && VeltoEngine::Object::Exists(key))
        gui->AddTowerButton(key);
}

void TowerResearch::PlayClip(const char* clip, bool crossFade)
{
    if (!VeltoEngine::Object::Exists(buttonAnimation))
        return;
    if (crossFade)
        buttonAnimation->CrossFadeByName(Text(clip));
    else
        buttonAnimation->PlayByName(Text(clip));
}

void TowerResearch::PlaySoundOf(Ref<VeltoEngine::AudioSource> source)
{
    if (VeltoEngine::Object::Exists(source))
        source->PlayNow();
}

void TowerResearch::DescribeClass(ambrel::ClassBuilder<TowerResearch>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("Researched", &s_Events.Researched, ambrel::kFieldPrivate)
        .VELTO_FIELD(TowerResearch, doneFaceCorners)
        .VELTO_FIELD(TowerResearch, pressSound)
        .VELTO_FIELD(TowerResearch, buySound)
        .VELTO_FIELD(TowerResearch, doneSound)
        .VELTO_FIELD(TowerResearch, guide)
        .VELTO_FIELD(TowerResearch, guideShown)
        .VELTO_FIELD(TowerResearch, animationRoot)
        .VELTO_FIELD(TowerResearch, items)
        .VELTO_FIELD(TowerResearch, buttonAnimation, kResearchRunTime)
        .VELTO_FIELD(TowerResearch, currentButton, kResearchRunTime)
        .VELTO_FIELD(TowerResearch, saved, kResearchRunTime)
        .VELTO_FIELD(TowerResearch, holdClock, kResearchRunTime)
        .VELTO_FIELD(TowerResearch, tickHandler, kResearchRunTime)
        .VELTO_METHOD(TowerResearch, OnPress)
        .VELTO_METHOD(TowerResearch, Press)
        .VELTO_METHOD(TowerResearch, OnTapped)
        .VELTO_METHOD(TowerResearch, Tick)
        .VELTO_METHOD(TowerResearch, IsResearchItem)
        .VELTO_METHOD(TowerResearch, FindAvailableItem)
        .VELTO_METHOD(TowerResearch, IsAvailable)
        .VELTO_METHOD(TowerResearch, RebindKey)
        .VELTO_METHOD(TowerResearch, GetPrice)
        .VELTO_METHOD(TowerResearch, OnBought)
        .VELTO_METHOD(TowerResearch, ResetAll)
        .VELTO_METHOD(TowerResearch, SetGuideActive)
        .VELTO_METHOD(TowerResearch, Load, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(TowerResearch, Save, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
