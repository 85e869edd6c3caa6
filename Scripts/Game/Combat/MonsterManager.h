#pragma once
// tovanix.MonsterManager: the registry of the battle's monsters: `active`
// (live, in spawn order), `pool` (released, inactive) and `dying` (removed
// from play but still animating). The game clock runs TickAll once per step
// and LateTickAll once per frame. It answers the range queries of towers,
// projectiles and power-ups, measured in the ground plane (x, z): a monster
// is in range when the squared ground distance from the point to its centre
// is below (its radius + range)^2. Reached through the static instance.
//
// Inside a game clock step (after the monsters' own steps, through the
// towers' and shots' steps) the range queries are answered from a grid of
// the monsters' centres built on the first query and rebuilt when `active`
// changes (its version) or a monster's centre or radius changes
// (Monster::GeometryVersion). The grid only picks the monsters to test: each
// is tested as the plain scan tests it, in `active` order, on the centre and
// radius the grid copied while those are still current, so the answers are
// the scan's. Outside a step, during the monsters' own steps and for
// values the grid cannot bin (not finite), the queries scan.
#include <cstdint>
#include <vector>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class Tower;

// One result of a collecting query.
class MonsterDistance : public System::Object
{
public:
    float sqrDistance = 0.0f;
    Ref<Monster> monster;

    static Ref<MonsterDistance> Make(float sqrDistance, Ref<Monster> monster);
    static void DescribeClass(ambrel::ClassBuilder<MonsterDistance>& c);
};

// Greatest progress first.
class MonsterDistanceComparer : public System::Object
{
public:
    int32_t Compare(Ref<MonsterDistance> a, Ref<MonsterDistance> b);
    static void DescribeClass(ambrel::ClassBuilder<MonsterDistanceComparer>& c);
};

// Lowest centre first.
class MonsterHeightComparer : public System::Object
{
public:
    int32_t Compare(Ref<Monster> a, Ref<Monster> b);
    static void DescribeClass(ambrel::ClassBuilder<MonsterHeightComparer>& c);
};

class MonsterManager : public VeltoEngine::MonoBehaviour
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    Ref<MonsterList> active;
    Ref<MonsterList> pool;
    Ref<MonsterList> dying;
    Ref<MonsterDistanceComparer> distanceComparer;
    Ref<MonsterHeightComparer> heightComparer;
    // Results handed back by RecycleDistances, reused by the collecting
    // queries so that a shell's check allocates none.
    Ref<DistanceList> spareDistances;
    bool ready = false;

    struct StaticFields
    {
        Ref<MonsterManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<MonsterManager> get_Instance() { return Statics<MonsterManager>().Instance; }

    // The three lists, made on first use (engine-made components run no constructor).
    void EnsureLists();
    // The start-up message: publishes the instance, follows the pause event.
    void Awake() { Register(); }
    // The manager counts as ready once it has run its start step, as the
    // other managers do; a pause change sets it too. A battle brought back
    // from a save has seen no pause change when the level asks.
    void Start() { ready = true; }
    void OnDestroy() { Unregister(); }
    void Register();
    void Unregister();
    void OnPauseChanged(bool paused);
    bool IsReady() { return ready; }

    void Add(Ref<Monster> monster);
    void AddObject(Ref<VeltoEngine::GameObject> monster);
    void Remove(Ref<Monster> monster);
    void RemoveObject(Ref<VeltoEngine::GameObject> monster);
    void AddDying(Ref<Monster> monster);
    void RemoveDying(Ref<Monster> monster);
    int32_t GetCount() { return active->Count(); }
    int32_t GetDyingCount() { return dying->Count(); }
    int32_t GetPoolCount() { return pool->Count(); }
    Ref<Monster> GetRandom();
    // A pooled monster reset from the prefab, else a new instance. Not added
    // to `active`: the caller adds it.
    Ref<Monster> Spawn(Ref<VeltoEngine::GameObject> prefab, VeltoEngine::Vector3 position,
                       VeltoEngine::Quaternion rotation);

    // Every monster in `active` (then `dying`) when the pass starts, each
    // once; one that leaves during its own step does not make the next miss.
    void TickAll();
    void LateTickAll();
    // The game clock's step around its handlers: the range queries between
    // the two calls may use the grid.
    void BeginStepQueries();
    void EndStepQueries();
    // The level restart: every monster leaves the field (pooled, a boss
    // destroyed) and the lists are emptied.
    void ReleaseAll();
    void Release(Ref<Monster> monster);

    // Queries.
    Ref<Monster> GetNearest(VeltoEngine::Vector3 point);
    Ref<Monster> GetNearestGemTarget(VeltoEngine::Vector3 point);
    Ref<Monster> GetFurthestInRange(Ref<Tower> tower, VeltoEngine::Vector3 point, float range);
    void CollectInRange(Ref<DistanceList> out, VeltoEngine::Vector3 point, float range);
    void CollectTouching(Ref<DistanceList> out, VeltoEngine::Vector3 point, float range)
    {
        CollectInRange(out, point, range);
    }
    void CollectInRangeSorted(Ref<DistanceList> out, VeltoEngine::Vector3 point, float range);
    void CollectTargetsInRange(Ref<DistanceList> out, Ref<Tower> tower, VeltoEngine::Vector3 point, float range);
    void CollectUnclaimedInRange(Ref<DistanceList> out, VeltoEngine::Vector3 point, float range);
    bool AnyTargetInRange(Ref<Tower> tower, VeltoEngine::Vector3 point, float range);
    // Empties a list of collected results whose records its owner holds
    // nowhere else: the records serve later queries.
    void RecycleDistances(Ref<DistanceList> list);
    void CollectAlongSegment(Ref<DistanceList> out, VeltoEngine::Vector3 start, VeltoEngine::Vector3 end);
    bool AnyAlongSegment(Ref<DistanceList> monsters, VeltoEngine::Vector3 start, VeltoEngine::Vector3 end);
    VeltoEngine::Vector2 ClosestPointOnSegment(VeltoEngine::Vector2 start, VeltoEngine::Vector2 end,
                                               VeltoEngine::Vector2 point);
    static bool IsNearSegment(Monster* monster, VeltoEngine::Vector3 start, VeltoEngine::Vector3 end);
    // The squared ground distance when in range, else a negative value.
    static float GroundDistanceInRange(Monster* monster, VeltoEngine::Vector3 point, float range);

    // Effects on every active monster.
    void SlowAll(float time, float factor);
    void DrainAll(float amount);
    // The level has ended: every active monster hops.
    void HopAll();
    void SetSpawnEffectsPaused(bool paused);
    void SortByHeight();

    // Saved battles.
    void SaveAll();
    virtual void LoadAll();
    // Restores look names up only among the level's paths and waves.
    static Ref<VeltoEngine::GameObject> FindLevelPath(Ref<System::String> name);

    static void DescribeClass(ambrel::ClassBuilder<MonsterManager>& c);

private:
    void TickList(MonsterList* list, bool late);
    void LeaveField(Ref<Monster> monster);
    void SortByProgress(DistanceList* list);
    // A result record: a recycled one when there is one, else a new one.
    Ref<MonsterDistance> MakeDistance(float sqrDistance, Ref<Monster> monster);
    // The `active` indices, ascending, that a range query at the point must
    // test; false when the query has to scan every monster instead.
    bool RangeCandidates(VeltoEngine::Vector3 point, float range, std::vector<int32_t>& out);
    // GroundDistanceInRange of `active`[index], from the grid's copy of the
    // centres and radii while they are current.
    float CandidateDistance(int32_t index, VeltoEngine::Vector3 point, float range);
    // visit(index, squared distance) for each monster of `active` in range
    // of the point, in `active` order, until it answers false.
    template <typename Visit>
    void ForEachInRange(VeltoEngine::Vector3 point, float range, Visit&& visit);
};
} // namespace tovanix
