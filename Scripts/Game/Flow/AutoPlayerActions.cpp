/*
 * Makes, prices and replays the single moves of the automatic player, and creates its tower
 * tallies. A move holds the name of its place rather than the place or tower itself, so each call
 * looks the live object up again and the move can outlast the objects it was made on. Cost and
 * IsObsolete only look things up, so a caller can ask them before Execute, whose answer tells
 * whether the move was made. An upgrade tests state, level and money, then charges through
 * GameStatus and raises the tower last.
 */
#include "Scripts/Game/Flow/AutoPlayerActions.h"

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kActionVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

// Answers null alike for a missing manager, a null name, a place without a tower and a destroyed
// tower, so callers need only one test against nullptr.
Ref<Tower> ActionTowerOn(Ref<System::String> placeName)
{
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (!VeltoEngine::Object::Exists(manager) || placeName.GetObject() == nullptr)
        return nullptr;
    Ref<Tower> tower = manager->FindTowerByPlaceName(placeName);
    return VeltoEngine::Object::Exists(tower) ? tower : nullptr;
}
} // namespace

// ---- the base ----

bool AutoPlayerAction::Execute()
{
    // MarkerAction does not override this, so running a marker reports that no move was made.
    return false;
}

float AutoPlayerAction::Cost()
{
    return 0.0f;
}

bool AutoPlayerAction::IsObsolete()
{
    // BuildAction keeps this answer: a build on a taken place is refused by its Execute, not
    // reported as obsolete.
    return false;
}

void AutoPlayerAction::DescribeClass(ambrel::ClassBuilder<AutoPlayerAction>& c)
{
    c.VELTO_FIELD(AutoPlayerAction, waveIndex)
        .VELTO_METHOD(AutoPlayerAction, Execute, kActionVirtual)
        .VELTO_METHOD(AutoPlayerAction, Cost, kActionVirtual)
        .VELTO_METHOD(AutoPlayerAction, IsObsolete, kActionVirtual);
}

// ---- building ----

Ref<BuildAction> BuildAction::Make(int32_t waveIndex, Ref<VeltoEngine::GameObject> prefab,
                                   Ref<System::String> placeName, Ref<AutoPlayer> owner)
{
    Ref<BuildAction> action = New<BuildAction>();
    action->waveIndex = waveIndex;
    action->towerPrefab = prefab;
    action->placeName = placeName;
    action->owner = owner;
    return action;
}

// No money is compared here; a caller that must not overspend asks Cost first.
bool BuildAction::Execute()
{
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    if (!VeltoEngine::Object::Exists(places) || !VeltoEngine::Object::Exists(towerPrefab) ||
        placeName.GetObject() == nullptr)
        return false;
    Ref<TowerPlace> place = places->FindPlaceByName(placeName);
    // The placement step would throw a tower on a taken place away and still
    // report a build; refuse it here so the answer is true.
    if (!VeltoEngine::Object::Exists(place) || !place->IsFree())
        return false;
    return TowerManager::BuildOnPlace(towerPrefab, place);
}

float BuildAction::Cost()
{
    return AutoPlayer::BuildCostOf(towerPrefab);
}

void BuildAction::DescribeClass(ambrel::ClassBuilder<BuildAction>& c)
{
    c.Parent<AutoPlayerAction>()
        .VELTO_FIELD(BuildAction, towerPrefab)
        .VELTO_FIELD(BuildAction, placeName)
        .VELTO_FIELD(BuildAction, owner)
        .VELTO_METHOD(BuildAction, Execute, kActionVirtual)
        .VELTO_METHOD(BuildAction, Cost, kActionVirtual);
}

// ---- upgrading ----

Ref<UpgradeAction> UpgradeAction::Make(int32_t waveIndex, Ref<System::String> towerKey, Ref<AutoPlayer> owner)
{
    Ref<UpgradeAction> action = New<UpgradeAction>();
    action->waveIndex = waveIndex;
    action->towerKey = towerKey;
    action->owner = owner;
    return action;
}

bool UpgradeAction::Execute()
{
    Ref<Tower> tower = ActionTowerOn(towerKey);
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (tower.GetObject() == nullptr || !VeltoEngine::Object::Exists(status) || tower->GetState() != TowerActive ||
        !tower->CanUpgrade())
        return false;
    // Money equal to the price is enough: with a next level cost of 70, 70 passes and 69 is
    // refused before anything is charged.
    if (status->GetMoney() < static_cast<float>(tower->GetNextLevelCost()))
        return false;
    // Charged before the level changes, so the tower still stands at the level whose next cost was
    // just tested.
    status->PayUpgrade(tower);
    // The upgrade event may have taken the tower away.
    if (!VeltoEngine::Object::Exists(tower))
        return false;
    return tower->Upgrade(true);
}

float UpgradeAction::Cost()
{
    Ref<Tower> tower = ActionTowerOn(towerKey);
    // The 0 for a missing tower looks like a free move; IsObsolete tells the two apart.
    return tower.GetObject() != nullptr ? static_cast<float>(tower->GetNextLevelCost()) : 0.0f;
}

// Only a missing tower counts. One that is not ready, or too expensive for now, leaves the move
// valid, and Execute can be tried again later.
bool UpgradeAction::IsObsolete()
{
    return ActionTowerOn(towerKey).GetObject() == nullptr;
}

void UpgradeAction::DescribeClass(ambrel::ClassBuilder<UpgradeAction>& c)
{
    c.Parent<AutoPlayerAction>()
        .VELTO_FIELD(UpgradeAction, towerKey)
        .VELTO_FIELD(UpgradeAction, owner)
        .VELTO_METHOD(UpgradeAction, Execute, kActionVirtual)
        .VELTO_METHOD(UpgradeAction, Cost, kActionVirtual)
        .VELTO_METHOD(UpgradeAction, IsObsolete, kActionVirtual);
}

// ---- markers and tallies ----

Ref<MarkerAction> MarkerAction::Make(int32_t waveIndex)
{
    Ref<MarkerAction> action = New<MarkerAction>();
    action->waveIndex = waveIndex;
    return action;
}

void MarkerAction::DescribeClass(ambrel::ClassBuilder<MarkerAction>& c)
{
    c.Parent<AutoPlayerAction>();
}

Ref<TowerTally> TowerTally::Make(Ref<System::String> towerName)
{
    // The count stays at its default of 0, so whoever creates a tally still has to add the first
    // score.
    Ref<TowerTally> tally = New<TowerTally>();
    tally->towerName = towerName;
    return tally;
}

void TowerTally::DescribeClass(ambrel::ClassBuilder<TowerTally>& c)
{
    c.VELTO_FIELD(TowerTally, towerName).VELTO_FIELD(TowerTally, count);
}
} // namespace tovanix
