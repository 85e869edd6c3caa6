// The tower's life on the battlefield: placing a preview, building and
// paying, the scaffold, selling and removal, selection and stopping, and
// saving and restoring with the level.
#include "Scripts/Game/Combat/Tower.h"

#include <string>

#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerBooster.h"
#include "Scripts/Game/Combat/TowerChargeSprite.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Physics.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;

void TowerPlacingLogError(const std::string& text, Ref<Object> context)
{
    VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(text)), context);
}

// Asks for a live menu before fetching it; callers treat null as "no menu" and skip the step.
Ref<TowerMenu> TowerPlacingMenu()
{
    return TowerMenu::HasLiveInstance() ? TowerMenu::get_Instance() : nullptr;
}

// Keeps a booster's count of the towers it buffs in step. The cast lets callers pass any tower:
// one that is not a booster is ignored.
void TowerPlacingBuffedCount(Ref<Tower> booster, int32_t change)
{
    if (Ref<TowerBooster> kind = Cast<TowerBooster>(booster))
        kind->SetBuffedCount(kind->GetBuffedCount() + change);
}
} // namespace

// ---- placing, building, selling ----

void Tower::PlaceOn(Ref<TowerPlace> target)
{
    // A missing target leaves placeObject null, and Build then destroys the tower instead of
    // placing it.
    place = target;
    placeObject = Object::Exists(target) ? target->get_gameObject() : nullptr;
    Build(true);
}

// The placing flag marks the tower as a preview. ConsiderPlace, OnDragReleased and OnDragDropped
// do nothing without it, and Build clears it.
void Tower::BeginPlacing(int32_t buildIndex)
{
    Record()->placing = true;
    Record()->buildIndex = buildIndex;
}

// Keeps the nearest of the build spots the preview touches. A different spot replaces the chosen
// one only when it is strictly closer: with the current at 1.0 and the offered at 0.6 it switches,
// at equal distance it stays, which avoids flipping between two spots.
void Tower::ConsiderPlace(Ref<VeltoEngine::Collider> other, bool refreshWhenKept)
{
    if (!Record()->placing || other.GetObject() == nullptr || !other->CompareTag(Text(kPlaceTag)))
        return;
    Ref<VeltoEngine::GameObject> candidate = other->get_gameObject();
    if (Object::Exists(placeObject) && placeObject.GetObject() != candidate.GetObject())
    {
        const Vector3 here = get_transform()->get_position();
        const float current = Vector3::DistanceBetween(here, placeObject->get_transform()->get_position());
        const float offered = Vector3::DistanceBetween(here, candidate->get_transform()->get_position());
        if (current <= offered)
        {
            // The kept spot may have become free or occupied meanwhile; the caller decides whether
            // that is worth a refresh.
            if (refreshWhenKept)
                UpdatePlacementIndicator();
            return;
        }
    }
    // Object and component are set together, since the indicator and Build need both to exist.
    placeObject = candidate;
    place = candidate->GetComponent<TowerPlace>();
    UpdatePlacementIndicator();
}

// Only leaving the chosen spot matters; leaving a neighbour that lost in ConsiderPlace changes
// nothing. Afterwards the preview has no spot, so the blocked circle shows until ConsiderPlace
// picks one again.
void Tower::OnTriggerExit(Ref<VeltoEngine::Collider> other)
{
    if (other.GetObject() == nullptr || !Object::Exists(placeObject) ||
        other->get_gameObject().GetObject() != placeObject.GetObject())
        return;
    placeObject = nullptr;
    place = nullptr;
    if (Object::Exists(range))
        range->SetShown(false);
    if (Object::Exists(blockedRange))
        blockedRange->SetShown(true);
}

void Tower::OnDragReleased(bool)
{
    // Only a preview is built: a tower standing already ignores a stray release.
    if (Record()->placing)
        Build(true);
}

void Tower::OnDragDropped()
{
    if (Record()->placing)
        DestroyTower();
}

// Shows exactly one of the two circles: the normal range over a free spot, the blocked one
// otherwise.
void Tower::UpdatePlacementIndicator()
{
    const bool valid = Object::Exists(placeObject) && Object::Exists(place) && place->IsFree();
    if (Object::Exists(range))
        range->SetShown(valid);
    if (Object::Exists(blockedRange))
        blockedRange->SetShown(!valid);
}

// Turns a preview or a restored tower into a standing one. The spot is checked before anything is
// paid, announced or registered, so a failed build leaves no trace in the money, the spot or the
// tower manager.
void Tower::Build(bool paid)
{
    Record()->placing = false;
    if (Object::Exists(blockedRange))
        blockedRange->get_gameObject()->SetActive(false);
    if (!Object::Exists(placeObject) || !Object::Exists(place) || !place->IsFree())
    {
        DestroyTower();
        // RestoreState reads the cleared placeObject after its Build call as the sign that
        // building failed.
        placeObject = nullptr;
        place = nullptr;
        return;
    }
    PlaySound(placeSoundId);
    // The preview finds its spot through the kinematic body that carries its
    // collider into the spots' triggers; a built tower stands still and must
    // not keep reporting the spots it touches.
    Ref<VeltoEngine::Rigidbody> detection = GetComponent<VeltoEngine::Rigidbody>();
    if (Object::Exists(detection))
        Object::Destroy(detection, 0.0f);
    Ref<VeltoEngine::Transform> origin = Anchor();
    origin->set_position(placeObject->get_transform()->get_position());
    // Taken only after the check that the spot is free; Sell is what gives it back.
    place->Occupy();
    if (Object::Exists(GameStatus::get_Instance()))
    {
        GameStatus::RaiseTowerPlaced(Ref<Tower>(this));
        if (Object::Exists(range))
            range->Toggle();
        Ref<HelperClass> helper = HelperClass::get_Instance();
        if (Object::Exists(helper))
            helper->ApplyDepthHeightToTransform(Anchor());
    }
    // RestoreState passes false, so a loaded tower is not charged a second time.
    if (paid)
    {
        // The range finds its targets through the monster manager, not
        // through physics contacts, so its object gets no trigger volume.
        Ref<GameStatus> status = GameStatus::get_Instance();
        if (Object::Exists(status))
            status->PayTower(Ref<Tower>(this));
    }
    if (Object::Exists(range))
        range->UseSecondFadeSpeeds();
    // Runs before the tracker and the manager hear of the tower: without a scaffold prefab this
    // call switches the state to active, and they then see the final state.
    if (Record()->state == TowerConstructing)
        SetConstructionVisible(true);
    if (AchievementTracker::HasInstance())
        AchievementTracker::get_Instance()->OnTowerPlaced(Ref<Tower>(this));
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (Object::Exists(manager))
        manager->Register(Ref<Tower>(this));
}

// Swaps the tower's own renderers for a scaffold copy, or back. Showing creates the scaffold,
// stops its clip and sets the texture offset; hiding enables the renderers again and destroys the
// copy.
void Tower::SetConstructionVisible(bool show)
{
    TowerRecord* r = Record();
    // Without a scaffold there is nothing to show for a construction phase, so the tower becomes
    // active at once.
    if (!Object::Exists(constructionSitePrefab))
    {
        r->state = TowerActive;
        if (Object::Exists(range))
            range->SetShown(false);
        return;
    }
    // The renderers are collected before the scaffold is attached below; collected later, the
    // scaffold's own renderer would be switched off with the tower's.
    Ref<System::Array> found =
        get_gameObject()->GetComponentsInternal(TypeOf<VeltoEngine::Renderer>(), true, true, true, false, nullptr);
    Ref<Array<VeltoEngine::Renderer>> renderers = Ref<Array<VeltoEngine::Renderer>>::FromObject(found.GetObject());
    for (int32_t i = 0; renderers.GetObject() != nullptr && i < renderers->Count(); ++i)
        if (Object::Exists((*renderers)[i]))
            (*renderers)[i]->set_enabled(!show);
    if (!show)
    {
        if (Object::Exists(constructionSite))
            Object::Destroy(constructionSite, 0.0f);
        constructionSite = nullptr;
        return;
    }
    Ref<VeltoEngine::Transform> prefabTransform = constructionSitePrefab->get_transform();
    constructionSite = Object::Instantiate(constructionSitePrefab);
    Ref<VeltoEngine::Transform> site = constructionSite->get_transform();
    site->SetParent(get_transform(), false);
    // The prefab's own position and rotation serve as the offset from the tower. They are set
    // after parenting, as local values.
    site->set_localPosition(prefabTransform->get_position());
    site->set_localRotation(prefabTransform->get_rotation());
    // The animation is looked for on the scaffold's first child only, while the renderer may sit
    // anywhere below it.
    constructionAnimation =
        site->get_childCount() > 0 ? site->GetChild(0)->GetComponent<VeltoEngine::Animation>() : nullptr;
    constructionRenderer =
        Cast<VeltoEngine::Renderer>(constructionSite->GetComponentInChildren(TypeOf<VeltoEngine::Renderer>(), true));
    if (Object::Exists(constructionAnimation))
    {
        // Speed 0 keeps the clip from advancing by itself.
        if (Ref<VeltoEngine::AnimationState> clip = constructionAnimation->StateByName(Text(kScaffoldClip)))
            clip->set_speed(0.0f);
    }
    else
    {
        TowerPlacingLogError("Tower::SetConstructionVisible(): the scaffold has no animation", Ref<Object>(this));
    }
    if (!Object::Exists(constructionRenderer))
    {
        TowerPlacingLogError("Tower::SetConstructionVisible(): the scaffold has no renderer", Ref<Object>(this));
        return;
    }
    // Cleanup destroys the material held here and clears the field.
    constructionMaterial = constructionRenderer->get_material();
    // Type 0 starts at -0.25 and type 1 at -0.5; other types keep the offset already in the
    // record.
    if (towerType == 0)
        r->constructionOffset.y = -0.25f;
    else if (towerType == 1)
        r->constructionOffset.y = -0.5f;
    constructionMaterial->SetTextureOffset(Text(kScaffoldTexture), r->constructionOffset);
}

// Frees the spot, then tells the menu, the manager and the game status while the tower still
// exists, since each is handed the tower itself. Destroying it has to come last.
void Tower::Sell()
{
    if (Object::Exists(place))
        place->SetFree(true);
    Ref<Tower> self(this);
    if (Ref<TowerMenu> menu = TowerPlacingMenu())
        menu->OnTowerSold(self);
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (Object::Exists(manager))
        manager->Unregister(self);
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (Object::Exists(status))
        status->RefundTower(self);
    DestroyTower();
}

// The common end of a sold tower, a dropped preview and a failed build. Each booster that buffed
// this tower counts one fewer, then Cleanup releases the materials before the object goes.
void Tower::DestroyTower()
{
    TowerList* sources = BuffSources();
    for (int32_t i = 0; i < sources->Count(); ++i)
        if (Object::Exists((*sources)[i]))
            TowerPlacingBuffedCount((*sources)[i], -1);
    Cleanup();
    if (Object::Exists(Ref<Object>(this)))
        Object::Destroy(get_gameObject(), 0.0f);
}

void Tower::Cleanup()
{
    OnStop();
    ForEachChargeSprite([](Ref<TowerChargeSprite> sprite) { sprite->DestroyMaterial(); });
    if (Object::Exists(constructionMaterial))
        Object::Destroy(constructionMaterial, 0.0f);
    constructionMaterial = nullptr;
}

// ---- selection and stopping ----

void Tower::Select()
{
    // A tower under construction cannot be selected: no range, no menu and no sound.
    if (Record()->state == TowerConstructing)
        return;
    if (Object::Exists(range))
        range->SetShown(true);
    if (Ref<TowerMenu> menu = TowerPlacingMenu())
        menu->ShowFor(Ref<Tower>(this));
    PlaySound(kSelectSound);
}

void Tower::HideRangeIfShown()
{
    if (Object::Exists(range) && range->IsShown())
        range->SetShown(false);
}

// Select shows range and menu together, so a shown range is taken to mean that the menu is open
// for this tower. Closing it only then leaves a menu opened for another tower alone.
void Tower::Disarm()
{
    if (Object::Exists(range) && range->IsShown())
        if (Ref<TowerMenu> menu = TowerPlacingMenu())
            menu->Close();
    if (Object::Exists(range))
        range->set_enabled(false);
}

// Unlike Disarm, this stops the range without touching the menu.
void Tower::DisableRangeTrigger()
{
    if (Object::Exists(range))
        range->set_enabled(false);
}

void Tower::SetRangeArmed(bool armed)
{
    if (Object::Exists(range))
        range->SetArmed(armed);
}

void Tower::AttachHighlight(Ref<VeltoEngine::GameObject> prefab)
{
    if (!Object::Exists(prefab))
        return;
    Ref<VeltoEngine::Transform> origin = Anchor();
    // The prefab's position acts as an offset: an anchor at (2, 0, 3) and a prefab at (0, 0.5, 0)
    // give (2, 0.5, 3).
    const Vector3 position = origin->get_position() + prefab->get_transform()->get_position();
    highlight = Object::InstantiateAtInParent(prefab, position, VeltoEngine::Quaternion::Identity(), origin);
}

void Tower::RemoveHighlight()
{
    if (Object::Exists(highlight))
        Object::Destroy(highlight, 0.0f);
    highlight = nullptr;
}

// ---- saving ----

void Tower::SaveState(Ref<System::String> key)
{
    // Only the record is stored, so position, spot name and reload time, which live elsewhere
    // while playing, are copied into it first.
    TowerRecord* r = Record();
    r->position = Anchor()->get_position();
    r->placeName = Object::Exists(placeObject) ? placeObject->get_name() : Text("");
    if (Object::Exists(weapon))
        r->weaponTimer = weapon->GetReloadTimer();
    PrefsXml::StoreObject(key, Ref<System::Object>(record));
}

// Limits a loaded record to what this tower's tables allow. The level is checked first because the
// bounds for money and kills are worked out from it.
void Tower::CheckSavedRecord(Ref<TowerRecord> saved, std::string& damage)
{
    const int32_t costCount = levelCosts.GetObject() != nullptr ? levelCosts->Count() : 0;
    const int32_t levelKillCount = killsPerLevel.GetObject() != nullptr ? killsPerLevel->Count() : 0;
    // A level needs both a cost and a kill count, so the shorter table decides: 4 costs and 3 kill
    // counts allow levels 0 to 2.
    const int32_t levels = costCount < levelKillCount ? costCount : levelKillCount;
    saved->level = SaveManager::CheckSavedNumber(saved->level, 0, levels > 0 ? levels - 1 : 0, "level", damage);
    // The most that can have been invested is the sum of the costs up to the level: costs 100, 150
    // and 200 at level 1 give 250. Summing in 64 bits and capping afterwards avoids overflow;
    // negative costs count as 0.
    int64_t costs = 0;
    for (int32_t i = 0; i <= saved->level && i < costCount; ++i)
        costs += (*levelCosts)[i] > 0 ? (*levelCosts)[i] : 0;
    const int32_t mostInvested = costs > INT32_MAX ? INT32_MAX : static_cast<int32_t>(costs);
    saved->investedMoney =
        SaveManager::CheckSavedNumber(saved->investedMoney, 0, mostInvested, "investedMoney", damage);
    saved->totalKills = SaveManager::CheckSavedNumber(saved->totalKills, 0, INT32_MAX, "totalKills", damage);
    const int32_t mostKills = saved->level < levelKillCount ? (*killsPerLevel)[saved->level] : 0;
    saved->killsToNextLevel = SaveManager::CheckSavedNumber(saved->killsToNextLevel, 0, mostKills > 0 ? mostKills : 0,
                                                            "killsToNextLevel", damage);
    constexpr float kMostTimer = 1.0e6f;
    saved->weaponTimer =
        SaveManager::CheckSavedNumber(saved->weaponTimer, -kMostTimer, kMostTimer, 0.0f, "weaponTimer", damage);
    saved->upgradeTimer =
        SaveManager::CheckSavedNumber(saved->upgradeTimer, -kMostTimer, kMostTimer, 0.0f, "upgradeTimer", damage);
}

// Rebuilds the tower from its record in a fixed order: level, spot, reload time, then Build
// without payment. A step that fails destroys the tower and returns.
void Tower::RestoreState(Ref<TowerRecord> saved)
{
    record = saved;
    initialized = true;
    TowerRecord* r = Record();
    // A preview that was still being dragged when the level was saved is not brought back.
    if (r->placing)
    {
        DestroyTower();
        return;
    }
    Anchor()->set_position(r->position);
    if (r->level > 0)
    {
        // Rebuilding the level goes through Upgrade, which adds that level's
        // cost and resets the kill count; the saved values are the truth.
        const int32_t invested = r->investedMoney;
        const int32_t killsLeft = r->killsToNextLevel;
        // A saved level 2 is set to 1 here so that the Upgrade call arrives at 2 again.
        r->level -= 1;
        if (Upgrade(false))
        {
            r->investedMoney = invested;
            r->killsToNextLevel = killsLeft;
        }
    }
    // Only the level's own spots are looked up: a saved name cannot reach
    // any other object of the scene.
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    Ref<TowerPlace> found = Object::Exists(places) ? places->FindPlaceByName(r->placeName) : nullptr;
    if (found.GetObject() == nullptr)
    {
        TowerPlacingLogError("Tower::RestoreState(): no build spot named \"" + Utf8(r->placeName) + "\"",
                             Ref<Object>(this));
        DestroyTower();
        return;
    }
    place = found;
    placeObject = found->get_gameObject();
    // Set after Upgrade, because a level change brings a weapon with fresh values that would lose
    // the saved time.
    if (Object::Exists(weapon))
        weapon->SetReloadTimer(r->weaponTimer);
    Build(false);
    if (!Object::Exists(Ref<Object>(this)) || !Object::Exists(placeObject))
        return;
    // Build toggles the range once when a game status exists; for a tower not under construction
    // this second toggle takes that back.
    if (r->state != TowerConstructing && Object::Exists(range))
        range->Toggle();
    // An upgrade that was running when the level was saved gets its icon back.
    if (r->state == TowerUpgrading)
    {
        if (Ref<TowerMenu> menu = TowerPlacingMenu())
            menu->Reposition(Ref<Tower>(this));
        Ref<GUIButtonUpgrade> upgrade = GUIButtonUpgrade::get_Instance();
        if (Object::Exists(upgrade) && Object::Exists(Ref<Object>(this)))
            upgrade->SpawnUpgradeIcon(Ref<Tower>(this));
    }
}
} // namespace tovanix
