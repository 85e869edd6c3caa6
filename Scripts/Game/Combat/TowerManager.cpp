/*
 * Holds the lists behind the tower registry and runs the queries, bulk actions, building and
 * save/load over them. A tower enters through Register, which first gives it the buffs of the
 * boosters already listed, and leaves through Unregister, which also makes the remaining link
 * towers drop their pairs with it. Link queries reorder the link list as they run, so asking one
 * changes the order the next one sees. New towers go from BuildOnPlace to PlaceNewTower, while
 * LoadAll instantiates its own copies and restores them from records. SaveAll and LoadAll share
 * one layout: a count, then records numbered by list position, ended by an absent key.
 */
#include "Scripts/Game/Combat/TowerManager.h"

#include <string>
#include <vector>

#include "Scripts/Game/Combat/TowerLinkBeam.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Random.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;

Vector3 TowerManagerPosition(Ref<Tower> tower)
{
    return tower->get_transform()->get_position();
}

// Whether two towers' main ranges overlap.
bool TowerRangesOverlap(Ref<Tower> a, Ref<Tower> b)
{
    // Squared lengths are compared, which needs no square root. Radii 3 and 2 give a reach of 5,
    // so towers exactly 5 apart (25 <= 25) still count as overlapping.
    const float reach = a->GetRangeRadius() + b->GetRangeRadius();
    return (TowerManagerPosition(a) - TowerManagerPosition(b)).LengthSquared() <= reach * reach;
}

// Index 3 gives "Tower_3". Saving and loading both build their keys here, so the two cannot drift
// apart.
Ref<System::String> TowerManagerKey(int32_t index)
{
    return Text(std::string(TowerManager::kKeyPrefix) + std::to_string(index));
}
} // namespace

void TowerManager::OnAwake()
{
    // The three calls are made only for their side effect, creating the lists.
    Towers();
    Boosters();
    LinkTowers();
    StaticFields& statics = Statics<TowerManager>();
    // Tested before the assignment below; afterwards the static would hold this object and an
    // earlier live one could no longer be noticed.
    if (Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<Object>(this));
    statics.Instance = Ref<TowerManager>(this);
}

// Creates the list on first use, so a caller that comes before OnAwake gets an empty list instead
// of null. The field owns the list; the returned pointer is only borrowed. Boosters and LinkTowers
// work the same way.
TowerManager::TowerList* TowerManager::Towers()
{
    if (towers.GetObject() == nullptr)
        towers = New<TowerList>();
    return towers.Get();
}

TowerManager::TowerList* TowerManager::Boosters()
{
    if (boosters.GetObject() == nullptr)
        boosters = New<TowerList>();
    return boosters.Get();
}

TowerManager::TowerList* TowerManager::LinkTowers()
{
    if (linkTowers.GetObject() == nullptr)
        linkTowers = New<TowerList>();
    return linkTowers.Get();
}

// ---- registry ----

void TowerManager::Register(Ref<Tower> tower)
{
    // Reaches the tower only with boosters listed by now. AddBooster itself buffs nothing, so a
    // booster added later does not affect this tower through the registry.
    ApplyBoosters(tower);
    Towers()->Add(tower);
    tower->get_transform()->SetParent(get_transform(), true);
}

void TowerManager::Unregister(Ref<Tower> tower)
{
    Towers()->Remove(tower);
    // Remove reports whether the tower was in the link list, so for other towers the work ends
    // here. The booster list is not touched; RemoveBooster does that.
    TowerList* list = LinkTowers();
    if (!list->Remove(tower))
        return;
    // The other link towers forget their pairs with it; read the list again
    // after every call.
    Ref<VeltoEngine::GameObject> key = tower->get_gameObject();
    // The leaving tower is already out of the list, so only the others are asked. They store their
    // pairs under the other tower's game object, hence the key.
    for (int32_t i = 0; i < LinkTowers()->Count(); ++i)
        if (Ref<TowerLinkBeam> other = As<TowerLinkBeam>((*LinkTowers())[i]))
            other->RemoveLink(key);
}

void TowerManager::AddBooster(Ref<Tower> tower)
{
    // Listed twice, a booster would buff each new tower twice.
    if (!Boosters()->Contains(tower))
        Boosters()->Add(tower);
}

void TowerManager::RemoveBooster(Ref<Tower> tower)
{
    Boosters()->Remove(tower);
}

void TowerManager::AddLinkTower(Ref<Tower> tower)
{
    LinkTowers()->Add(tower);
}

void TowerManager::ApplyBoosters(Ref<Tower> tower)
{
    TowerList* list = Boosters();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<Tower> booster = (*list)[i];
        // A destroyed booster can still be listed, so it is skipped before its range or position
        // is asked for.
        if (!Object::Exists(booster))
            continue;
        // The margin of 0.1 keeps towers at the very edge in: with a range of 3, a tower 3.05 away
        // is buffed, one 3.2 away is not.
        const float reach = booster->GetRangeRadius() + 0.1f;
        if ((TowerManagerPosition(booster) - TowerManagerPosition(tower)).LengthSquared() <= reach * reach)
            tower->AddBuff(booster);
    }
}

// ---- queries ----

Ref<Tower> TowerManager::PickRandom(Ref<TowerList> list)
{
    // An empty list gives null and draws no random number.
    if (list->Count() == 0)
        return nullptr;
    // With three towers the draw gives 0, 1 or 2, so the count itself is never used as an index.
    return (*list)[VeltoEngine::Random::RangeInt(0, list->Count())];
}

Ref<Tower> TowerManager::GetRandomTower()
{
    // The field is read directly, so a list not created yet is replaced by a temporary empty one
    // and the answer is null.
    return PickRandom(towers.GetObject() != nullptr ? towers : New<TowerList>());
}

Ref<Tower> TowerManager::GetRandomTowerOfType(int32_t type)
{
    // Matches are collected first and drawn from afterwards, which gives each of them the same
    // chance. No match gives null.
    Ref<TowerList> matching = New<TowerList>();
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i]->GetTowerType() == type)
            matching->Add((*list)[i]);
    return PickRandom(matching);
}

Ref<Tower> TowerManager::GetRandomUpgradeableTowerOfType(int32_t type)
{
    Ref<TowerList> matching = New<TowerList>();
    TowerList* list = Towers();
    // Level indices up to 2 can still be upgraded. GetTopKillerUpgradeable applies the same limit
    // as "> 2", so change both together.
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i]->GetTowerType() == type && (*list)[i]->GetLevelIndex() <= 2)
            matching->Add((*list)[i]);
    return PickRandom(matching);
}

Ref<Tower> TowerManager::FindTowerByPlaceName(Ref<System::String> name)
{
    // Compares the text, not the string objects; if several towers match, the one listed first is
    // returned.
    const std::string wanted = Utf8(name);
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (Utf8((*list)[i]->GetPlaceName()) == wanted)
            return (*list)[i];
    return nullptr;
}

Ref<Tower> TowerManager::GetTopKillerUpgradeable()
{
    Ref<Tower> best;
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<Tower> tower = (*list)[i];
        if (tower->GetLevelIndex() > 2)
            continue;
        // Strictly greater, so a tie keeps the earlier tower: kills of 4, 9 and 9 return the
        // second one. The null test lets a first candidate with 0 kills be taken.
        if (best.GetObject() == nullptr || tower->GetKillCount() > best->GetKillCount())
            best = tower;
    }
    return best;
}

Ref<Tower> TowerManager::GetLowestTotalKills()
{
    Ref<Tower> best;
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<Tower> tower = (*list)[i];
        // Compares GetTotalKills, not the GetKillCount value used above and set by
        // ResetKillCounts. On a tie the earlier tower stays.
        if (best.GetObject() == nullptr || tower->GetTotalKills() < best->GetTotalKills())
            best = tower;
    }
    return best;
}

Ref<TowerManager::TowerList> TowerManager::GetTowersInRange(Vector3 centre, float radius)
{
    Ref<TowerList> found = New<TowerList>();
    TowerList* list = Towers();
    // The edge belongs to the range, and a tower standing at the centre is found too, so a caller
    // asking around a tower gets that tower back as well.
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((TowerManagerPosition((*list)[i]) - centre).LengthSquared() <= radius * radius)
            found->Add((*list)[i]);
    return found;
}

void TowerManager::MoveLinkTowerToEnd(Ref<Tower> tower)
{
    // Asked about A, the list A, B, C becomes B, C, A. A tower that is not listed makes Remove
    // return false and is not added by this.
    TowerList* list = LinkTowers();
    if (list->Remove(tower))
        list->Add(tower);
}

void TowerManager::CollectLinkPartners(Ref<TowerList>& out, Ref<Tower> tower)
{
    // The caller always receives a fresh list, empty when there is no partner, so a list it held
    // before is not changed.
    out = New<TowerList>();
    // Must come before the walk below: it shifts positions, and the order of the list decides the
    // order of the partners handed out.
    MoveLinkTowerToEnd(tower);
    TowerList* list = LinkTowers();
    if (list->Count() < 2)
        return;
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<Tower> other = (*list)[i];
        // The tower itself overlaps its own range, so it has to be left out by identity; towers
        // still under construction are no partners yet.
        if (other.GetObject() == tower.GetObject() || other->GetState() == TowerConstructing)
            continue;
        if (TowerRangesOverlap(other, tower))
            out->Add(other);
    }
}

Ref<Tower> TowerManager::GetRandomLinkTowerExcept(Ref<Tower> tower)
{
    // Unlike CollectLinkPartners, this ignores range and construction state: any other listed link
    // tower can be drawn.
    MoveLinkTowerToEnd(tower);
    TowerList* list = LinkTowers();
    if (list->Count() < 2)
        return nullptr;
    Ref<TowerList> others = New<TowerList>();
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i].GetObject() != tower.GetObject())
            others->Add((*list)[i]);
    return PickRandom(others);
}

bool TowerManager::HasLinkCluster()
{
    TowerList* list = LinkTowers();
    const int32_t count = list->Count();
    // The test below needs one tower that overlaps at least five others, which takes six towers.
    if (count < 6)
        return false;
    // Each pair is tested once, with j above i, and counted for both towers.
    std::vector<int32_t> overlaps(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        for (int32_t j = i + 1; j < count; ++j)
        {
            if (TowerRangesOverlap((*list)[i], (*list)[j]))
            {
                ++overlaps[static_cast<size_t>(i)];
                ++overlaps[static_cast<size_t>(j)];
            }
        }
        // By now the count for i is final: pairs with earlier towers were added in their rounds,
        // pairs with later ones just above. With six towers all overlapping, the first already has
        // 5 after its round and the answer is true.
        if (overlaps[static_cast<size_t>(i)] > 4)
            return true;
    }
    return false;
}

float TowerManager::SumInvestedMoney()
{
    float sum = 0.0f;
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
        sum += static_cast<float>((*list)[i]->GetInvestedMoney());
    return sum;
}

// ---- bulk actions ----

void TowerManager::UpgradeAll()
{
    // Holding a reference keeps the list alive while the towers' own code runs. With no towers
    // there is neither a sound nor an achievement check.
    Ref<TowerList> list = towers;
    if (list.GetObject() == nullptr || list->Count() == 0)
        return;
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->Play(kUpgradeAllSound);
    int32_t upgraded = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i]->Upgrade(true))
            ++upgraded;
    // Receives the number of upgrades that succeeded, not the number of towers: five towers of
    // which three upgrade give 3, and none give 0.
    if (AchievementTracker::HasInstance())
        AchievementTracker::get_Instance()->CheckTowersUpgraded(upgraded);
}

void TowerManager::SleepAll()
{
    // The null test sits in the loop condition, so a list not created yet means no passes. WakeAll
    // and DisarmAll do the same.
    Ref<TowerList> list = towers;
    for (int32_t i = 0; list.GetObject() != nullptr && i < list->Count(); ++i)
        (*list)[i]->SleepIfNoTargets();
}

void TowerManager::WakeAll()
{
    Ref<TowerList> list = towers;
    for (int32_t i = 0; list.GetObject() != nullptr && i < list->Count(); ++i)
        (*list)[i]->WakeIfTargets();
}

void TowerManager::DisarmAll()
{
    Ref<TowerList> list = towers;
    for (int32_t i = 0; list.GetObject() != nullptr && i < list->Count(); ++i)
        (*list)[i]->Disarm();
}

void TowerManager::SellAll()
{
    TowerList* list = Towers();
    // Runs backwards because a sale can take the tower out of this list, which then shifts only
    // entries already visited. The bound is tested again in case one sale removes several: if five
    // entries shrink to three at index 4, index 3 is skipped and index 2 goes on.
    for (int32_t i = list->Count() - 1; i >= 0; --i)
        if (i < list->Count())
            (*list)[i]->Sell();
}

void TowerManager::SellAllOfType(int32_t type)
{
    TowerList* list = Towers();
    // The bound test must stay in front of the type test, which reads the entry at i.
    for (int32_t i = list->Count() - 1; i >= 0; --i)
        if (i < list->Count() && (*list)[i]->GetTowerType() == type)
            (*list)[i]->Sell();
}

void TowerManager::ResetKillCounts()
{
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
        (*list)[i]->SetKillCount(0);
}

void TowerManager::SetAllSelectable(bool value)
{
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
        (*list)[i]->SetSelectable(value);
}

void TowerManager::HighlightFirstTower(Ref<VeltoEngine::GameObject> prefab)
{
    TowerList* list = Towers();
    // Register appends, so the first entry is the longest registered tower still listed.
    if (list->Count() > 0)
        (*list)[0]->AttachHighlight(prefab);
}

void TowerManager::RemoveAllHighlights()
{
    TowerList* list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
        (*list)[i]->RemoveHighlight();
}

void TowerManager::Clear()
{
    Ref<TowerList> list = Towers();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        // A tower destroyed by other means stays listed until here.
        Ref<Tower> tower = (*list)[i];
        if (Object::Exists(tower))
            tower->DestroyTower();
    }
    // Emptied together after the loop. The link queries call their listed towers without an
    // existence test, so no destroyed tower may stay in that list.
    Towers()->Clear();
    Boosters()->Clear();
    LinkTowers()->Clear();
}

// ---- entry points ----

void TowerManager::PlaceNewTower(Ref<TowerPlace> place, Ref<Tower> tower)
{
    tower->OnStart();
    tower->SetInitialized(true);
    // The number counts the new tower in: with four towers registered it is 5. It comes from the
    // static instance, so a manager must have woken before a tower is placed.
    tower->BeginPlacing(get_Instance()->GetTowerCount() + 1);
    tower->PlaceOn(place);
}

bool TowerManager::BuildOnPlace(Ref<VeltoEngine::GameObject> prefab, Ref<TowerPlace> place)
{
    // Checked before the copy is made, so a missing place leaves no stray tower in the scene. The
    // prefab itself must exist and carry a Tower.
    if (!Object::Exists(place))
        return false;
    Ref<VeltoEngine::GameObject> copy = Object::Instantiate(prefab);
    Ref<Tower> tower = copy->GetComponent<Tower>();
    tower->SetPrefabName(prefab->get_name());
    PlaceNewTower(place, tower);
    return true;
}

bool TowerManager::BuildOnRandomPlace(Ref<VeltoEngine::GameObject> prefab)
{
    Ref<TowerPlace> place = GetRandomFreePlace();
    if (place.GetObject() == nullptr)
        return false;
    return BuildOnPlace(prefab, place);
}

void TowerManager::BuildRandomTowerOnRandomPlace()
{
    // Both are checked before either draw, so a missing one consumes no
    // random numbers.
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    if (!Object::Exists(places) || places->CountFree() == 0)
        return;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (!Object::Exists(gui))
        return;
    Ref<System::Collections::Generic::List<GUITowerButton>> entries = gui->GetShownTowerButtons();
    if (entries.GetObject() == nullptr || entries->Count() == 0)
        return;
    // The place is drawn first and the button second; swapping them would turn the same random
    // sequence into different results.
    Ref<TowerPlace> place = GetRandomFreePlace();
    Ref<GUITowerButton> entry = (*entries)[VeltoEngine::Random::RangeInt(0, entries->Count())];
    // An empty button or one without a prefab builds nothing, though both random numbers are used
    // up by then.
    if (!Object::Exists(entry) || !Object::Exists(entry->GetTowerPrefab()))
        return;
    BuildOnPlace(entry->GetTowerPrefab(), place);
}

Ref<TowerPlace> TowerManager::GetRandomFreePlace()
{
    Ref<TowerPlaceManager> places = TowerPlaceManager::get_Instance();
    if (!Object::Exists(places))
        return nullptr;
    // Zero is handled apart from the draw, as there is no valid index then; otherwise indices 0 to
    // count - 1 are drawn.
    const int32_t count = places->CountFree();
    if (count == 0)
        return nullptr;
    return places->GetFreePlace(VeltoEngine::Random::RangeInt(0, count));
}

Ref<VeltoEngine::GameObject> TowerManager::FindTowerPrefab(Ref<System::String> name)
{
    return Level::FindTowerPrefab(name);
}

// ---- saving ----

void TowerManager::SaveAll()
{
    // Three towers write a count of 3 and the records Tower_0 to Tower_2, then delete Tower_3.
    // Even if an older Tower_4 remains, a load reading in a row stops at the gap before it.
    TowerList* list = Towers();
    SaveManager::SetInt(Text(kCountKey), list->Count());
    for (int32_t i = 0; i < list->Count(); ++i)
        (*list)[i]->SaveState(TowerManagerKey(i));
    // The records end here: a record left by an earlier, larger battle must
    // not be read as one of these when the count is damaged.
    SaveManager::DeleteKey(TowerManagerKey(list->Count()));
}

void TowerManager::LoadAll()
{
    Ref<System::String> countKey = Text(kCountKey);
    // A bound far past any stage's build spots. Every record up to the count
    // is read: one that is absent or damaged (dropped by the preference
    // reader, or reset here) is skipped, so the towers saved after it are
    // still restored.
    constexpr int32_t kMostSavedTowers = 1024;
    int32_t count = SaveManager::ReadCountOrReset(countKey, kMostSavedTowers);
    // A battle is only restored after a save wrote the count, so a count that
    // is not there now was damaged: reset here (with its error) or dropped by
    // the preference reader when it read the file. The records are then read
    // on in a row up to the first absent one, as the save ends them, so the
    // towers are not lost with their count. Each record goes once read, so a
    // second load without a new save restores nothing.
    const bool inARow = !SaveManager::HasKey(countKey);
    // The limit now only caps the loop; the absent key ends it. With Tower_0 to Tower_2 stored,
    // the load stops at index 3.
    if (inARow)
        count = kMostSavedTowers;
    // Deleted only after its presence was tested above; the other way round every load would look
    // like one with a damaged count.
    SaveManager::DeleteKey(countKey);
    for (int32_t i = 0; i < count; ++i)
    {
        // Asked on every pass, since the prefab lookup goes through the level and the previous
        // pass ran tower code in between.
        if (!Object::Exists(Level::get_Instance()))
            return;
        Ref<System::String> key = TowerManagerKey(i);
        // An absent record ends the load only in this mode. With a good count, the same gap is
        // passed over below and the later towers still load.
        if (inARow && !SaveManager::HasKey(key))
            break;
        Ref<TowerRecord> saved = As<TowerRecord>(SaveManager::ReadRecordOrReset(key, TypeOf<TowerRecord>()));
        SaveManager::DeleteKey(key);
        if (saved.GetObject() == nullptr)
            continue;
        // Only the level's own tower set is searched: a saved name cannot
        // instantiate anything else.
        Ref<VeltoEngine::GameObject> prefab = Level::FindTowerPrefab(saved->prefabName);
        // Covers both an unknown name and a prefab without a Tower, so the copy made below is
        // known to have the component.
        if (!Object::Exists(prefab) || prefab->GetComponent<Tower>().GetObject() == nullptr)
        {
            VeltoEngine::Debug::LogAsErrorWithContext(
                Ref<System::Object>(
                    Text("TowerManager::LoadAll(): no tower prefab named \"" + Utf8(saved->prefabName) + "\"")),
                Ref<Object>(this));
            continue;
        }
        Ref<VeltoEngine::GameObject> copy = Object::InstantiateInParent(prefab, get_transform());
        Ref<Tower> tower = copy->GetComponent<Tower>();
        // The models are built first, then the record is checked and any damage reported, and only
        // then does the tower take its state from it. PlaceNewTower is not used here, as a
        // restored tower is not being placed anew.
        tower->BuildModels();
        std::string damage;
        tower->CheckSavedRecord(saved, damage);
        SaveManager::ReportDamagedRecord(key, damage);
        tower->RestoreState(saved);
    }
}

void TowerManager::DescribeClass(ambrel::ClassBuilder<TowerManager>& c)
{
    // The lists and the ready flag are marked as not serialized: they are refilled while the game
    // runs, and towers persist only through the records of SaveAll.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerManager, towers, kRunTime)
        .VELTO_FIELD(TowerManager, boosters, kRunTime)
        .VELTO_FIELD(TowerManager, linkTowers, kRunTime)
        .VELTO_FIELD(TowerManager, ready, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(TowerManager, OnAwake)
        .VELTO_METHOD(TowerManager, MarkReady)
        .VELTO_METHOD(TowerManager, IsReady)
        .VELTO_METHOD(TowerManager, Register)
        .VELTO_METHOD(TowerManager, Unregister)
        .VELTO_METHOD(TowerManager, AddBooster)
        .VELTO_METHOD(TowerManager, RemoveBooster)
        .VELTO_METHOD(TowerManager, AddLinkTower)
        .VELTO_METHOD(TowerManager, ApplyBoosters)
        .VELTO_METHOD(TowerManager, ApplyBoostersTo)
        .VELTO_METHOD(TowerManager, GetTowerCount)
        .VELTO_METHOD(TowerManager, GetLinkTowerCount)
        .VELTO_METHOD(TowerManager, OnValidate)
        .VELTO_METHOD(TowerManager, GetRandomTower)
        .VELTO_METHOD(TowerManager, GetRandomTowerOfType)
        .VELTO_METHOD(TowerManager, GetRandomUpgradeableTowerOfType)
        .VELTO_METHOD(TowerManager, FindTowerByPlaceName)
        .VELTO_METHOD(TowerManager, GetTopKillerUpgradeable)
        .VELTO_METHOD(TowerManager, GetLowestTotalKills)
        .VELTO_METHOD(TowerManager, GetTowersInRange)
        .VELTO_METHOD(TowerManager, GetRandomLinkTowerExcept)
        .VELTO_METHOD(TowerManager, HasLinkCluster, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(TowerManager, SumInvestedMoney)
        .VELTO_METHOD(TowerManager, UpgradeAll)
        .VELTO_METHOD(TowerManager, SleepAll)
        .VELTO_METHOD(TowerManager, WakeAll)
        .VELTO_METHOD(TowerManager, DisarmAll)
        .VELTO_METHOD(TowerManager, SellAll)
        .VELTO_METHOD(TowerManager, SellAllOfType)
        .VELTO_METHOD(TowerManager, ResetKillCounts)
        .VELTO_METHOD(TowerManager, SetAllSelectable)
        .VELTO_METHOD(TowerManager, HighlightFirstTower)
        .VELTO_METHOD(TowerManager, RemoveAllHighlights)
        .VELTO_METHOD(TowerManager, Clear)
        .VELTO_METHOD(TowerManager, PlaceNewTower)
        .VELTO_METHOD(TowerManager, BuildOnPlace)
        .VELTO_METHOD(TowerManager, BuildOnRandomPlace)
        .VELTO_METHOD(TowerManager, BuildRandomTowerOnRandomPlace)
        .VELTO_METHOD(TowerManager, GetRandomFreePlace)
        .VELTO_METHOD(TowerManager, FindTowerPrefab)
        .VELTO_METHOD(TowerManager, SaveAll)
        .VELTO_METHOD(TowerManager, LoadAll);
}
} // namespace tovanix
