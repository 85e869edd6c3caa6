#pragma once
// tovanix.TowerManager: the single registry of the towers standing on the
// battlefield (static instance: the last that woke). Towers register when
// built and leave when sold; a registered tower is re-parented under the
// manager. Besides the plain list it keeps the boosters (whose buffs reach
// new towers) and the link towers. It answers the questions other systems
// ask about towers, runs the bulk actions, saves and reloads all towers with
// the level and offers the entry points that create a tower on a spot.
// Random picks use the engine's integer range (upper bound exclusive).
// Main thread only; bulk actions call towers that may re-enter the registry,
// so the lists are read again after every call.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerPlace;

class TowerManager : public VeltoEngine::MonoBehaviour
{
public:
    using TowerList = System::Collections::Generic::List<Tower>;
    static constexpr const char* kCountKey = "TowerCount";
    static constexpr const char* kKeyPrefix = "Tower_";
    static constexpr int32_t kUpgradeAllSound = 27;

    Ref<TowerList> towers;
    Ref<TowerList> boosters;
    Ref<TowerList> linkTowers;
    bool ready = false;

    struct StaticFields
    {
        Ref<TowerManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<TowerManager> get_Instance() { return Statics<TowerManager>().Instance; }

    // Engine messages.
    void Awake() { OnAwake(); }
    void Start() { MarkReady(); }

    void OnAwake();
    void MarkReady() { ready = true; }
    bool IsReady() { return ready; }
    TowerList* Towers();
    TowerList* Boosters();
    TowerList* LinkTowers();

    void Register(Ref<Tower> tower);
    void Unregister(Ref<Tower> tower);
    void AddBooster(Ref<Tower> tower);
    void RemoveBooster(Ref<Tower> tower);
    void AddLinkTower(Ref<Tower> tower);
    void ApplyBoosters(Ref<Tower> tower);
    void ApplyBoostersTo(Ref<Tower> tower) { ApplyBoosters(tower); }
    int32_t GetTowerCount() { return Towers()->Count(); }
    int32_t GetLinkTowerCount() { return LinkTowers()->Count(); }
    void OnValidate() {}

    Ref<Tower> GetRandomTower();
    Ref<Tower> GetRandomTowerOfType(int32_t type);
    Ref<Tower> GetRandomUpgradeableTowerOfType(int32_t type);
    Ref<Tower> FindTowerByPlaceName(Ref<System::String> name);
    Ref<Tower> GetTopKillerUpgradeable();
    Ref<Tower> GetLowestTotalKills();
    Ref<TowerList> GetTowersInRange(VeltoEngine::Vector3 centre, float radius);
    void CollectLinkPartners(Ref<TowerList>& out, Ref<Tower> tower);
    Ref<Tower> GetRandomLinkTowerExcept(Ref<Tower> tower);
    // Virtual so tests can stand in for a placed cluster.
    virtual bool HasLinkCluster();
    float SumInvestedMoney();

    void UpgradeAll();
    void SleepAll();
    void WakeAll();
    void DisarmAll();
    void SellAll();
    void SellAllOfType(int32_t type);
    void ResetKillCounts();
    void SetAllSelectable(bool value);
    void HighlightFirstTower(Ref<VeltoEngine::GameObject> prefab);
    void RemoveAllHighlights();
    // Destroys every tower and empties the lists (a level restart).
    void Clear();

    static void PlaceNewTower(Ref<TowerPlace> place, Ref<Tower> tower);
    static bool BuildOnPlace(Ref<VeltoEngine::GameObject> prefab, Ref<TowerPlace> place);
    static bool BuildOnRandomPlace(Ref<VeltoEngine::GameObject> prefab);
    // A random tower of the bar's shown buttons on a random free place; nothing
    // when either is missing.
    static void BuildRandomTowerOnRandomPlace();
    static Ref<TowerPlace> GetRandomFreePlace();
    static Ref<VeltoEngine::GameObject> FindTowerPrefab(Ref<System::String> name);

    void SaveAll();
    void LoadAll();

    static void DescribeClass(ambrel::ClassBuilder<TowerManager>& c);

private:
    static Ref<Tower> PickRandom(Ref<TowerList> list);
    // The link towers move t to the end of their list when asked about t.
    void MoveLinkTowerToEnd(Ref<Tower> tower);
};
} // namespace tovanix
