/*
 * Keeps the monsters of a battle in lists of living, dying and pooled ones, steps them, answers
 * the towers' range queries, and saves and restores the living. A monster enters `active` through
 * Add or LoadAll, may pass to `dying`, and ends in the pool for Spawn to reuse, or destroyed if it
 * is a boss. Range queries share one file-wide grid, valid between BeginStepQueries and
 * EndStepQueries and built by the first query that needs it. Whenever the grid cannot be trusted
 * to match the monsters, the query falls back to scanning `active`, with the same hits in the same
 * order. TickAll closes the grid, so BeginStepQueries has to come after the monsters have moved.
 */
#include "Scripts/Game/Combat/MonsterManager.h"

#include <algorithm>
#include <cmath>

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr const char* kMonsterCountKey = "MonsterCount";
constexpr const char* kMonsterKeyPrefix = "Monster_";

// SaveAll and LoadAll both build their keys here, so index 2 gives "Monster_2" on either side. A
// change to the prefix or the format makes records already saved unreachable.
Ref<System::String> MonsterSaveKey(int32_t index)
{
    return Text(std::string(kMonsterKeyPrefix) + std::to_string(index));
}

// A null string equals nothing, not even another null, so a saved record without a name can never
// match a wave or a path.
bool MonsterSameText(Ref<System::String> a, Ref<System::String> b)
{
    return a.GetObject() != nullptr && b.GetObject() != nullptr && a->ContentEquals(b.Get());
}

// The grid of the monsters' centres in the ground plane, of the manager
// whose step is running (one battle runs at a time; a query of another
// manager scans). Cells hold `active` indices, ascending.
struct MonsterRangeGrid
{
    // Compared with `this` only. It is a raw pointer and keeps no manager alive, which is why
    // Unregister resets the grid.
    const MonsterManager* owner = nullptr;
    // True only between BeginStepQueries and EndStepQueries or the next TickAll. While false,
    // RangeCandidates refuses and callers scan.
    bool open = false;
    bool built = false;
    // `built` with `usable` false is a valid state: the build was tried and gave up, and queries
    // scan without trying again until a stamp below changes.
    bool usable = false;
    // This pointer, the list version, the count and the geometry version stamp the data the grid
    // was built from. A difference in any of them makes the next query rebuild.
    const void* list = nullptr;
    int32_t listVersion = 0;
    int32_t count = 0;
    uint32_t geometryVersion = 0;
    float minX = 0.0f;
    float minZ = 0.0f;
    float cell = 1.0f;
    // The smallest and largest hit radius in the list; RangeCandidates derives from them the
    // furthest reach a query can have.
    float minRadius = 0.0f;
    float maxRadius = 0.0f;
    int32_t columns = 0;
    int32_t rows = 0;
    // Cell c owns entries[cellStart[c]] up to, but not including, entries[cellStart[c + 1]]. It
    // holds one element more than there are cells, so the last cell has an end too.
    std::vector<int32_t> cellStart;
    std::vector<int32_t> entries;
    std::vector<int32_t> cellOf;
    // The next free slot of each cell while `entries` is being filled; used only during the build.
    std::vector<int32_t> fill;
    // The centres (x, z) and hit radii read at the build: while the
    // geometry and `active` are unchanged they are the monsters' own values.
    std::vector<float> xs;
    std::vector<float> zs;
    std::vector<float> radii;
    // The candidate list of the running query, kept between queries so a
    // query allocates nothing; one made from inside another's callbacks
    // gets a list of its own.
    std::vector<int32_t> candidates;
    bool candidatesLent = false;
};
MonsterRangeGrid s_RangeGrid;

// The grid's candidate list for one query, or a list of its own when the
// grid's is in use by an enclosing query.
class CandidateList
{
public:
    // Swapping takes the vector along with its capacity and copies nothing. A nested query finds
    // candidatesLent set and keeps its own empty vector, so it cannot overwrite the indices the
    // outer loop is still walking.
    CandidateList()
    {
        if (!s_RangeGrid.candidatesLent)
        {
            s_RangeGrid.candidatesLent = true;
            m_Lent = true;
            m_List.swap(s_RangeGrid.candidates);
        }
    }
    ~CandidateList()
    {
        if (!m_Lent)
            return;
        // Hands the list back with whatever capacity it grew to. The contents may be stale, so
        // RangeCandidates clears the list before filling it.
        m_List.swap(s_RangeGrid.candidates);
        s_RangeGrid.candidatesLent = false;
    }
    // A copy would carry m_Lent too, and both destructors would then give the list back.
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;
    std::vector<int32_t>& Get() { return m_List; }

private:
    std::vector<int32_t> m_List;
    bool m_Lent = false;
};

float GridMin(float a, float b)
{
    return b < a ? b : a;
}

float GridMax(float a, float b)
{
    return b > a ? b : a;
}

// Beyond these the grid's margins are not certain against float rounding:
// such queries scan (the battlefield spans a few hundred units).
constexpr float kGridCoordinateLimit = 1.0e6f;
constexpr float kGridReachPerCell = 1.0e5f;

// floor(offset / cell) clamped to [0, size - 1]. Between the clamps the
// quotient is not negative, so truncation is its floor (and no library call).
int32_t GridIndex(double offset, float cell, int32_t size)
{
    // With cell 7.5 and size 5, offset 20 gives 2.67 and so index 2, offset -3 gives 0, and offset
    // 40 gives 5.33, clamped to 4. The division is done in double to keep the rounding error well
    // below the one-cell margin of the queries.
    const double index = offset / static_cast<double>(cell);
    if (index < 0.0)
        return 0;
    if (index >= static_cast<double>(size - 1))
        return size - 1;
    return static_cast<int32_t>(index);
}

// The grid over the centres and radii of the listed monsters, as the scan
// would read them now.
void BuildRangeGrid(MonsterRangeGrid& grid, System::Collections::Generic::List<Monster>* list)
{
    // Set before anything can fail, so that a list the grid cannot represent costs one attempt and
    // not one per query.
    grid.built = true;
    grid.usable = false;
    grid.list = list;
    grid.listVersion = list->_version;
    grid.count = list->Count();
    grid.geometryVersion = Monster::GeometryVersion();
    const int32_t count = grid.count;
    // An empty list leaves the grid unusable; the scan then has nothing to visit.
    if (count == 0)
        return;
    grid.xs.resize(static_cast<size_t>(count));
    grid.zs.resize(static_cast<size_t>(count));
    grid.radii.resize(static_cast<size_t>(count));
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        Monster* monster = (*list)[i].Get();
        // One null entry, or below one centre or radius that is not finite or too large, gives up
        // the whole grid. Leaving out just that monster would make the results differ from the
        // scan.
        if (monster == nullptr)
            return;
        const Vector3 centre = monster->GetCenter();
        const float radius = monster->GetRadius();
        if (!std::isfinite(centre.x) || !std::isfinite(centre.z) || !std::isfinite(radius) ||
            std::fabs(centre.x) > kGridCoordinateLimit || std::fabs(centre.z) > kGridCoordinateLimit ||
            std::fabs(radius) > kGridCoordinateLimit)
            return;
        grid.xs[static_cast<size_t>(i)] = centre.x;
        grid.zs[static_cast<size_t>(i)] = centre.z;
        grid.radii[static_cast<size_t>(i)] = radius;
        if (i == 0)
        {
            minX = maxX = centre.x;
            minZ = maxZ = centre.z;
            grid.minRadius = grid.maxRadius = radius;
            continue;
        }
        // All finite here: plain comparisons give fmin and fmax.
        minX = GridMin(minX, centre.x);
        maxX = GridMax(maxX, centre.x);
        minZ = GridMin(minZ, centre.z);
        maxZ = GridMax(maxZ, centre.z);
        grid.minRadius = GridMin(grid.minRadius, radius);
        grid.maxRadius = GridMax(grid.maxRadius, radius);
    }
    // About one monster a cell over the occupied area (a long road gets a
    // row of cells), never finer than the rounding margin allows, and never
    // more than a few cells a monster.
    const float extentX = maxX - minX;
    const float extentZ = maxZ - minZ;
    // Four monsters at x = 0, 10, 20, 30 on one z have an area of 0, so this gives 0, and the next
    // line raises the cell to 30 / 4 = 7.5. The floor after that keeps the divisions valid when
    // all monsters stand on one spot.
    float cell = std::sqrt(extentX * extentZ / static_cast<float>(count));
    cell = std::fmax(cell, std::fmax(extentX, extentZ) / static_cast<float>(count));
    cell = std::fmax(cell, 1.0e-3f);
    // The extra cell holds the monster at the far edge: 30 / 7.5 is exactly 4, and five columns
    // give index 4 a place.
    auto span = [](float extent, float size) { return static_cast<int64_t>(std::floor(extent / size)) + 1; };
    while (span(extentX, cell) * span(extentZ, cell) > 4 * static_cast<int64_t>(count) + 64)
        cell *= 2.0f;
    grid.cell = cell;
    grid.minX = minX;
    grid.minZ = minZ;
    grid.columns = static_cast<int32_t>(span(extentX, cell));
    grid.rows = static_cast<int32_t>(span(extentZ, cell));
    const size_t cells = static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows);
    grid.cellStart.assign(cells + 1, 0);
    grid.cellOf.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t column =
            GridIndex(static_cast<double>(grid.xs[static_cast<size_t>(i)]) - minX, cell, grid.columns);
        const int32_t row = GridIndex(static_cast<double>(grid.zs[static_cast<size_t>(i)]) - minZ, cell, grid.rows);
        const int32_t index = row * grid.columns + column;
        grid.cellOf[static_cast<size_t>(i)] = index;
        // Counted one slot ahead, so the running sum below turns the counts into start positions.
        // The four monsters above fall into columns 0, 1, 2 and 4, and cellStart becomes 0, 1, 2,
        // 3, 3, 4, with column 3 empty.
        ++grid.cellStart[static_cast<size_t>(index) + 1];
    }
    for (size_t c = 0; c < cells; ++c)
        grid.cellStart[c + 1] += grid.cellStart[c];
    grid.entries.resize(static_cast<size_t>(count));
    // The starts are copied because filling advances them, while cellStart must stay intact for
    // the queries. Placing the monsters by rising index keeps each cell's entries ascending.
    grid.fill.assign(grid.cellStart.begin(), grid.cellStart.end() - 1);
    for (int32_t i = 0; i < count; ++i)
        grid.entries[static_cast<size_t>(grid.fill[static_cast<size_t>(grid.cellOf[static_cast<size_t>(i)])]++)] = i;
    // Set last, so each early return above leaves queries on the scan.
    grid.usable = true;
}
} // namespace

// Always allocates a new record. MakeDistance is the way to get one that reuses the spares first.
Ref<MonsterDistance> MonsterDistance::Make(float sqrDistance, Ref<Monster> monster)
{
    Ref<MonsterDistance> record = New<MonsterDistance>();
    record->sqrDistance = sqrDistance;
    record->monster = monster;
    return record;
}

void MonsterDistance::DescribeClass(ambrel::ClassBuilder<MonsterDistance>& c)
{
    c.VELTO_FIELD(MonsterDistance, sqrDistance).VELTO_FIELD(MonsterDistance, monster);
}

// The stored distance plays no part: records are ordered by the progress of their monsters.
int32_t MonsterDistanceComparer::Compare(Ref<MonsterDistance> a, Ref<MonsterDistance> b)
{
    return MonsterProgressComparer::CompareMonsters(a->monster.Get(), b->monster.Get());
}

void MonsterDistanceComparer::DescribeClass(ambrel::ClassBuilder<MonsterDistanceComparer>& c)
{
    c.VELTO_METHOD(MonsterDistanceComparer, Compare);
}

// Lowest centre first. Equal heights give 0, and so does a NaN, since both comparisons are then
// false; SortByHeight leaves such neighbours as they are.
int32_t MonsterHeightComparer::Compare(Ref<Monster> a, Ref<Monster> b)
{
    const float ya = a->GetCenter().y;
    const float yb = b->GetCenter().y;
    if (ya < yb)
        return -1;
    if (ya > yb)
        return 1;
    return 0;
}

void MonsterHeightComparer::DescribeClass(ambrel::ClassBuilder<MonsterHeightComparer>& c)
{
    c.VELTO_METHOD(MonsterHeightComparer, Compare);
}

// Creates only what is still null, so it can be called at any time, and methods using the lists
// work before Register has run. The private query helpers do not call it and rely on their caller
// having done so. `spareDistances` is not made here; it stays null until the first
// RecycleDistances.
void MonsterManager::EnsureLists()
{
    if (active.GetObject() == nullptr)
        active = New<MonsterList>();
    if (pool.GetObject() == nullptr)
        pool = New<MonsterList>();
    if (dying.GetObject() == nullptr)
        dying = New<MonsterList>();
    if (distanceComparer.GetObject() == nullptr)
        distanceComparer = New<MonsterDistanceComparer>();
    if (heightComparer.GetObject() == nullptr)
        heightComparer = New<MonsterHeightComparer>();
}

void MonsterManager::Register()
{
    EnsureLists();
    StaticFields& statics = Statics<MonsterManager>();
    // A second living instance is logged but still takes over: the manager registered last becomes
    // the Instance.
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<MonsterManager>(this);
    GameStatus::add_PauseChanged(
        GameStatusPauseHandler::Create<&MonsterManager::OnPauseChanged>(Ref<MonsterManager>(this)));
}

void MonsterManager::Unregister()
{
    // Without this reset the grid would keep the address of a manager that is gone, and a later
    // one placed at the same address would pass the owner test.
    if (s_RangeGrid.owner == this)
        s_RangeGrid = MonsterRangeGrid();
    // This is a new handler object built from the same method and target as in Register, so
    // removal depends on handlers being matched by those two and not by identity.
    GameStatus::remove_PauseChanged(
        GameStatusPauseHandler::Create<&MonsterManager::OnPauseChanged>(Ref<MonsterManager>(this)));
}

// The argument is ignored: pausing and resuming both set `ready`.
void MonsterManager::OnPauseChanged(bool)
{
    ready = true;
}

void MonsterManager::Add(Ref<Monster> monster)
{
    EnsureLists();
    active->Add(monster);
}

void MonsterManager::AddObject(Ref<VeltoEngine::GameObject> monster)
{
    Add(monster->GetComponent<Monster>());
}

void MonsterManager::Remove(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
}

void MonsterManager::RemoveObject(Ref<VeltoEngine::GameObject> monster)
{
    Remove(monster->GetComponent<Monster>());
}

// Returns null when no monster is active. The upper bound passed must be exclusive, because
// Count() itself is not a valid index.
Ref<Monster> MonsterManager::GetRandom()
{
    EnsureLists();
    if (active->Count() == 0)
        return nullptr;
    return (*active)[VeltoEngine::Random::RangeInt(0, active->Count())];
}

// The monster returned is in no list yet; the caller has to Add it before it is ticked or found by
// queries. The pool is not kept per prefab: the one waiting longest is taken whatever it was
// before, so scale and template values must be applied again from the prefab.
Ref<Monster> MonsterManager::Spawn(Ref<VeltoEngine::GameObject> prefab, Vector3 position,
                                   VeltoEngine::Quaternion rotation)
{
    EnsureLists();
    if (pool->Count() == 0)
    {
        Ref<VeltoEngine::GameObject> copy = VeltoEngine::Object::InstantiateAt(prefab, position, rotation);
        return copy->GetComponent<Monster>();
    }
    Ref<Monster> monster = (*pool)[0];
    pool->RemoveAt(0);
    monster->get_gameObject()->SetActive(true);
    Ref<VeltoEngine::Transform> transform = monster->get_transform();
    transform->set_position(position);
    transform->set_rotation(rotation);
    transform->set_localScale(prefab->get_transform()->get_localScale());
    monster->ResetFromTemplate(prefab->GetComponent<Monster>(), prefab->GetComponent<ScaleObjGrow>());
    return monster;
}

// When a monster gets here from its own Tick, the `dying` pass that follows in the same TickAll
// steps it once more.
void MonsterManager::AddDying(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
    dying->Add(monster);
}

// Only takes the monster off the list. It is neither pooled nor destroyed here.
void MonsterManager::RemoveDying(Ref<Monster> monster)
{
    EnsureLists();
    dying->Remove(monster);
}

void MonsterManager::TickList(MonsterList* list, bool late)
{
    // Visit the monsters present when the pass starts, each once: a monster
    // that leaves the list during its own step is not followed by a skip.
    int32_t toVisit = list->Count();
    // With A, B, C in the list and A leaving in its own step, the index stays 0 and two visits
    // remain, which go to B and C. The count check also ends the pass early when a step removed
    // several monsters.
    for (int32_t index = 0; toVisit > 0 && index < list->Count(); --toVisit)
    {
        Ref<Monster> monster = (*list)[index];
        if (late)
            monster->LateTick();
        else
            monster->Tick();
        // Moves on only if the same monster still stands at this index. Otherwise its successor
        // has slid into the place and is next.
        if (index < list->Count() && (*list)[index].GetObject() == monster.GetObject())
            ++index;
    }
}

void MonsterManager::TickAll()
{
    EnsureLists();
    // The monsters move now: queries from their own steps scan.
    if (s_RangeGrid.owner == this)
        s_RangeGrid.open = false;
    Ref<MonsterList> live = active;
    TickList(live.Get(), false);
    Ref<MonsterList> leaving = dying;
    TickList(leaving.Get(), false);
}

// Takes the grid over from whichever manager held it and drops the old build. Nothing is computed
// here, so a step without range queries pays nothing for the grid.
void MonsterManager::BeginStepQueries()
{
    EnsureLists();
    s_RangeGrid.owner = this;
    s_RangeGrid.open = true;
    s_RangeGrid.built = false;
}

void MonsterManager::EndStepQueries()
{
    if (s_RangeGrid.owner == this)
        s_RangeGrid.open = false;
}

// Fills `out` with the `active` indices, ascending, of monsters that may be in range; the caller
// still has to test each one. False means the grid cannot answer and `out` must not be read.
bool MonsterManager::RangeCandidates(Vector3 point, float range, std::vector<int32_t>& out)
{
    MonsterRangeGrid& grid = s_RangeGrid;
    if (grid.owner != this || !grid.open)
        return false;
    MonsterList* list = active.Get();
    // A query may come after a monster was added, removed or moved within the same step, so the
    // stamps are checked on each call and not just once per step.
    if (!grid.built || grid.list != list || grid.listVersion != list->_version || grid.count != list->Count() ||
        grid.geometryVersion != Monster::GeometryVersion())
        BuildRangeGrid(grid, list);
    if (!grid.usable || !std::isfinite(point.x) || !std::isfinite(point.z) || !std::isfinite(range) ||
        std::fabs(point.x) > kGridCoordinateLimit || std::fabs(point.z) > kGridCoordinateLimit)
        return false;
    // The scan keeps a monster when its squared distance is below
    // (radius + range)^2; over the radii present that reach is at most
    // `bound` in size (the float sum is monotonic in the radius).
    const float bound = GridMax(std::fabs(grid.minRadius + range), std::fabs(grid.maxRadius + range));
    // Written as a negation so that a bound that is not a number would be refused as well.
    if (!(bound <= kGridCoordinateLimit) || bound > grid.cell * kGridReachPerCell)
        return false;
    // One cell more on each side: a monster outside the cells visited is
    // more than bound + one cell away on x or z, beyond any rounding.
    const int32_t firstColumn =
        std::max(GridIndex(static_cast<double>(point.x) - bound - grid.minX, grid.cell, grid.columns) - 1, 0);
    const int32_t lastColumn = std::min(
        GridIndex(static_cast<double>(point.x) + bound - grid.minX, grid.cell, grid.columns) + 1, grid.columns - 1);
    const int32_t firstRow =
        std::max(GridIndex(static_cast<double>(point.z) - bound - grid.minZ, grid.cell, grid.rows) - 1, 0);
    const int32_t lastRow =
        std::min(GridIndex(static_cast<double>(point.z) + bound - grid.minZ, grid.cell, grid.rows) + 1, grid.rows - 1);
    out.clear();
    if (grid.count == 0)
        return true;
    // A point far off the field clamps onto its edge cells: those monsters
    // are tested and fail as in the scan.
    for (int32_t row = firstRow; row <= lastRow; ++row)
    {
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(grid.columns);
        // Cells of a row lie side by side in `entries`, so one copy from the start of the first
        // column to the end of the last takes them all.
        const int32_t* begin = grid.entries.data() + grid.cellStart[start + static_cast<size_t>(firstColumn)];
        const int32_t* end = grid.entries.data() + grid.cellStart[start + static_cast<size_t>(lastColumn) + 1];
        out.insert(out.end(), begin, end);
    }
    // Cells hold ascending indices; a road along one axis often gives
    // candidates already in `active` order.
    if (!std::is_sorted(out.begin(), out.end()))
        std::sort(out.begin(), out.end());
    return true;
}

// Gives what GroundDistanceInRange would, from the values stored at the build. The stamps are
// compared again for each candidate because the visitor runs in between; after a change the live
// monster is read instead.
float MonsterManager::CandidateDistance(int32_t index, Vector3 point, float range)
{
    const MonsterRangeGrid& grid = s_RangeGrid;
    MonsterList* list = active.Get();
    if (grid.owner != this || !grid.usable || grid.list != list || grid.listVersion != list->_version ||
        grid.geometryVersion != Monster::GeometryVersion())
        return GroundDistanceInRange((*list)[index].Get(), point, range);
    // GroundDistanceInRange's sums, on the values it would read.
    const size_t i = static_cast<size_t>(index);
    const float dx = grid.xs[i] - point.x;
    const float dz = grid.zs[i] - point.z;
    const float squared = (dx * dx + 0.0f * 0.0f) + dz * dz;
    const float reach = grid.radii[i] + range;
    return squared < reach * reach ? squared : -1.0f;
}

// Calls visit(index, squared distance) for the monsters in range, in `active` order, until it
// returns false. Both branches must give the same hits, so a change to the range rule has to be
// made in GroundDistanceInRange and CandidateDistance alike.
template <typename Visit>
void MonsterManager::ForEachInRange(Vector3 point, float range, Visit&& visit)
{
    CandidateList buffer;
    std::vector<int32_t>& near = buffer.Get();
    if (!RangeCandidates(point, range, near))
    {
        for (int32_t i = 0; i < active->Count(); ++i)
        {
            const float distance = GroundDistanceInRange((*active)[i].Get(), point, range);
            // A squared distance is never negative, so -1 marks a miss and a monster exactly at
            // the point still counts with 0.
            if (distance >= 0.0f && !visit(i, distance))
                return;
        }
        return;
    }
    for (int32_t i : near)
    {
        const float distance = CandidateDistance(i, point, range);
        if (distance >= 0.0f && !visit(i, distance))
            return;
    }
}

// Covers the living only; monsters in `dying` get no late step.
void MonsterManager::LateTickAll()
{
    EnsureLists();
    Ref<MonsterList> live = active;
    TickList(live.Get(), true);
}

// Taking the monster off its list is the caller's part. Gems are dropped first, while the object
// is still active. Bosses never enter the pool, so Spawn cannot hand one out again.
void MonsterManager::LeaveField(Ref<Monster> monster)
{
    monster->DropGems();
    if (monster->IsBoss())
    {
        VeltoEngine::Object::Destroy(monster->get_gameObject(), 0.0f);
        return;
    }
    monster->get_gameObject()->SetActive(false);
    pool->Add(monster);
}

void MonsterManager::Release(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
    LeaveField(monster);
}

void MonsterManager::ReleaseAll()
{
    EnsureLists();
    for (MonsterList* list : {active.Get(), dying.Get()})
    {
        // Runs backwards so that removing the current monster does not shift those still to come.
        for (int32_t index = list->Count() - 1; index >= 0; --index)
        {
            if (index >= list->Count())
                continue; // a monster's leaving removed others
            Ref<Monster> monster = (*list)[index];
            LeaveField(monster);
            // Removed by value, not by index, since LeaveField may have changed the positions.
            list->Remove(monster);
        }
    }
}

void MonsterManager::HopAll()
{
    EnsureLists();
    for (int32_t index = 0; index < active->Count(); ++index)
    {
        Ref<Monster> monster = (*active)[index];
        monster->StartHop();
    }
}

// Returns the squared distance on the ground, or -1 when out of range. With radius 1 and range 4
// the reach is 5: an offset of (3, 3) returns 18, while (3, 4) gives 25, which is not below 25,
// and returns -1.
float MonsterManager::GroundDistanceInRange(Monster* monster, Vector3 point, float range)
{
    // The point is lifted to the monster's height: only x and z count. The
    // sum runs (x*x + 0) + z*z, the order the range tests always used.
    Vector3 offset = monster->GetCenter() - point;
    offset.y = 0.0f;
    const float squared = offset.LengthSquared();
    const float reach = monster->GetRadius() + range;
    return squared < reach * reach ? squared : -1.0f;
}

// Unlike the range queries this measures in all three axes and ignores the radii. On a tie the
// earlier monster in `active` wins; an empty list gives null.
Ref<Monster> MonsterManager::GetNearest(Vector3 point)
{
    EnsureLists();
    Ref<Monster> best;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Monster* monster = (*active)[i].Get();
        const float distance = (monster->GetCenter() - point).LengthSquared();
        if (best.GetObject() == nullptr || distance < bestDistance)
        {
            best = (*active)[i];
            bestDistance = distance;
        }
    }
    return best;
}

Ref<Monster> MonsterManager::GetNearestGemTarget(Vector3 point)
{
    EnsureLists();
    Ref<Monster> best;
    // This is a squared distance, so a target about 316 units away or further is never chosen. The
    // result is null if none is nearer.
    float bestDistance = 100000.0f;
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Monster* monster = (*active)[i].Get();
        if (!monster->IsGemTarget() || monster->IsCarryingGems())
            continue;
        const float distance = (monster->GetCenter() - point).LengthSquared();
        if (distance < bestDistance)
        {
            best = (*active)[i];
            bestDistance = distance;
        }
    }
    return best;
}

// The tower filters (Tower::CanTarget, the gem claim) read only the
// monster, so they are applied after the distance test: the same monsters
// pass, in the same order.
Ref<Monster> MonsterManager::GetFurthestInRange(Ref<Tower> tower, Vector3 point, float range)
{
    EnsureLists();
    Ref<Monster> best;
    ForEachInRange(point, range,
                   [&](int32_t i, float)
                   {
                       Ref<Monster> monster = (*active)[i];
                       if (!tower->CanTarget(monster))
                           return true;
                       // The strict comparison keeps the earliest monster in `active` when
                       // progress is equal. The visitor never stops early, since a later one may
                       // be further along.
                       if (best.GetObject() == nullptr || monster->GetProgress() > best->GetProgress())
                           best = monster;
                       return true;
                   });
    return best;
}

// Replaces the contents of `out`, in `active` order. The clear only lets the old records go; to
// have them reused, pass the list to RecycleDistances first.
void MonsterManager::CollectInRange(Ref<DistanceList> out, Vector3 point, float range)
{
    EnsureLists();
    out->Clear();
    ForEachInRange(point, range,
                   [&](int32_t i, float distance)
                   {
                       out->Add(MakeDistance(distance, (*active)[i]));
                       return true;
                   });
}

// Enough for every shell's check of a crowded field; more is let go.
constexpr int32_t kMaxSpareDistances = 4096;

Ref<MonsterDistance> MonsterManager::MakeDistance(float sqrDistance, Ref<Monster> monster)
{
    DistanceList* spare = spareDistances.Get();
    if (spare == nullptr || spare->Count() == 0)
        return MonsterDistance::Make(sqrDistance, monster);
    // Taken from the end, so no other element has to move. Both fields are overwritten, and
    // nothing of the record's earlier use remains.
    const int32_t last = spare->Count() - 1;
    Ref<MonsterDistance> record = (*spare)[last];
    spare->RemoveAt(last);
    record->sqrDistance = sqrDistance;
    record->monster = monster;
    return record;
}

// After this call the records belong to the spares and will be refilled for other queries, so the
// caller must keep no reference to one.
void MonsterManager::RecycleDistances(Ref<DistanceList> list)
{
    if (list.GetObject() == nullptr)
        return;
    if (spareDistances.GetObject() == nullptr)
        spareDistances = New<DistanceList>();
    // Stops at the cap: with 4090 spares and a list of 10 records, six are kept and the Clear
    // below lets go of four.
    for (int32_t i = 0; i < list->Count() && spareDistances->Count() < kMaxSpareDistances; ++i)
    {
        Ref<MonsterDistance> record = (*list)[i];
        if (record.GetObject() == nullptr)
            continue;
        // Otherwise a spare record would go on referring to a monster that may have left the
        // field.
        record->monster = nullptr;
        spareDistances->Add(record);
    }
    list->Clear();
}

void MonsterManager::SortByProgress(DistanceList* list)
{
    // Results come in `active` order, which along a road is often the
    // reverse of the wanted one: when every neighbour is strictly further
    // along than the one before, the stable sort below would give exactly
    // the reversed list, one step per pair instead of the quadratic moves.
    const int32_t count = list->Count();
    bool ascending = true;
    // The test must be strict. Reversing two equal neighbours would swap them, which the stable
    // sort does not do. Five records in fully reversed order take four comparisons and two swaps
    // here, against ten shifts in the insertion sort.
    for (int32_t i = 1; ascending && i < count; ++i)
        ascending = distanceComparer->Compare((*list)[i - 1], (*list)[i]) > 0;
    if (ascending)
    {
        for (int32_t i = 0, j = count - 1; i < j; ++i, --j)
        {
            Ref<MonsterDistance> item = (*list)[i];
            (*list)[i] = (*list)[j];
            (*list)[j] = item;
        }
        return;
    }
    // Insertion sort: no allocation, and the lists are short.
    for (int32_t i = 1; i < list->Count(); ++i)
    {
        Ref<MonsterDistance> item = (*list)[i];
        int32_t j = i - 1;
        // Shifts only records that belong strictly later, so equal ones keep their `active` order.
        while (j >= 0 && distanceComparer->Compare((*list)[j], item) > 0)
        {
            (*list)[j + 1] = (*list)[j];
            --j;
        }
        (*list)[j + 1] = item;
    }
}

void MonsterManager::CollectInRangeSorted(Ref<DistanceList> out, Vector3 point, float range)
{
    CollectInRange(out, point, range);
    if (out->Count() >= 2)
        SortByProgress(out.Get());
}

void MonsterManager::CollectTargetsInRange(Ref<DistanceList> out, Ref<Tower> tower, Vector3 point, float range)
{
    EnsureLists();
    out->Clear();
    ForEachInRange(point, range,
                   [&](int32_t i, float distance)
                   {
                       Ref<Monster> monster = (*active)[i];
                       // Filtered before a record is taken, so rejected monsters use up no spares
                       // and are not sorted.
                       if (tower->CanTarget(monster))
                           out->Add(MakeDistance(distance, monster));
                       return true;
                   });
    if (out->Count() >= 2)
        SortByProgress(out.Get());
}

void MonsterManager::CollectUnclaimedInRange(Ref<DistanceList> out, Vector3 point, float range)
{
    EnsureLists();
    out->Clear();
    ForEachInRange(point, range,
                   [&](int32_t i, float distance)
                   {
                       Ref<Monster> monster = (*active)[i];
                       // Leaves out monsters already marked as gem targets. The result stays in
                       // `active` order, unsorted.
                       if (!monster->IsGemTarget())
                           out->Add(MakeDistance(distance, monster));
                       return true;
                   });
}

bool MonsterManager::AnyTargetInRange(Ref<Tower> tower, Vector3 point, float range)
{
    EnsureLists();
    bool found = false;
    ForEachInRange(point, range,
                   [&](int32_t i, float)
                   {
                       // Overwritten on each visit, but the walk ends at the first true, so the
                       // last value is the answer.
                       found = tower->CanTarget((*active)[i]);
                       return !found;
                   });
    return found;
}

bool MonsterManager::IsNearSegment(Monster* monster, Vector3 start, Vector3 end)
{
    const Vector3 centre = monster->GetCenter();
    const float abx = end.x - start.x;
    const float abz = end.z - start.z;
    const float apx = centre.x - start.x;
    const float apz = centre.z - start.z;
    const float lengthSquared = abx * abx + abz * abz;
    // The position of the centre's projection along the segment, 0 at the start and 1 at the end.
    // A segment of zero length uses 0, which makes this a plain distance test against the start
    // point.
    float t = lengthSquared > 0.0f ? (apx * abx + apz * abz) / lengthSquared : 0.0f;
    // Without the clamp the segment would act as an endless line. From (0, 0) to (10, 0), a centre
    // at (12, 1) gives 1.2, clamped to 1; its squared distance to the end is 5, a miss for radius
    // 2.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = centre.x - (start.x + abx * t);
    const float dz = centre.z - (start.z + abz * t);
    const float r = monster->GetRadius();
    // Touching counts here, whereas the range tests need the distance to be strictly below the
    // reach.
    return dx * dx + dz * dz <= r * r;
}

void MonsterManager::CollectAlongSegment(Ref<DistanceList> out, Vector3 start, Vector3 end)
{
    EnsureLists();
    out->Clear();
    for (int32_t i = 0; i < active->Count(); ++i)
        if (IsNearSegment((*active)[i].Get(), start, end))
            out->Add(MakeDistance(0.0f, (*active)[i]));
}

// Tests the monsters of the given records, not `active`. The records must still hold their
// monsters, so call this before RecycleDistances.
bool MonsterManager::AnyAlongSegment(Ref<DistanceList> monsters, Vector3 start, Vector3 end)
{
    for (int32_t i = 0; i < monsters->Count(); ++i)
        if (IsNearSegment((*monsters)[i]->monster.Get(), start, end))
            return true;
    return false;
}

VeltoEngine::Vector2 MonsterManager::ClosestPointOnSegment(VeltoEngine::Vector2 start, VeltoEngine::Vector2 end,
                                                           VeltoEngine::Vector2 point)
{
    const VeltoEngine::Vector2 along = end - start;
    const float length = along.Length();
    // The negated test also catches a length that is not a number. The result is then (0, 0), not
    // the start point.
    if (!(length > 0.0f))
    {
        VeltoEngine::Debug::LogAsError(Text("Closest point asked of a segment of zero length"));
        return VeltoEngine::Vector2(0.0f, 0.0f);
    }
    const VeltoEngine::Vector2 unit = along / length;
    // The distance along the segment in world units, not a fraction. From (0, 0) to (10, 0), the
    // point (4, 3) gives 4 and the result (4, 0).
    const float m = VeltoEngine::Vector2::DotProduct(point - start, unit);
    if (m <= 0.0f)
        return start;
    if (m >= length)
        return end;
    return start + unit * m;
}

void MonsterManager::SlowAll(float time, float factor)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
        (*active)[i]->ApplyAreaSlow(time, factor);
    AchievementTracker::get_Instance()->CheckMonstersAffected(active->Count());
}

void MonsterManager::DrainAll(float amount)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
        (*active)[i]->Drain(amount);
}

void MonsterManager::SetSpawnEffectsPaused(bool paused)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        if (paused)
            (*active)[i]->PauseSpawnEffect();
        else
            (*active)[i]->ResumeSpawnEffect();
    }
}

// Reorders `active` itself, lowest centre first, and so also changes the tick order, the order of
// query results and the index each monster is saved under.
void MonsterManager::SortByHeight()
{
    EnsureLists();
    for (int32_t i = 1; i < active->Count(); ++i)
    {
        Ref<Monster> item = (*active)[i];
        int32_t j = i - 1;
        while (j >= 0 && heightComparer->Compare((*active)[j], item) > 0)
        {
            (*active)[j + 1] = (*active)[j];
            --j;
        }
        (*active)[j + 1] = item;
    }
    // The moves above bypass the list's version.
    if (s_RangeGrid.owner == this)
        s_RangeGrid.built = false;
}

// Three living monsters give a count of 3 and the records Monster_0 to Monster_2. Monsters in
// `dying` or the pool are not saved.
void MonsterManager::SaveAll()
{
    EnsureLists();
    SaveManager::SetInt(Text(kMonsterCountKey), active->Count());
    for (int32_t i = 0; i < active->Count(); ++i)
        (*active)[i]->SaveState(MonsterSaveKey(i));
}

Ref<VeltoEngine::GameObject> MonsterManager::FindLevelPath(Ref<System::String> name)
{
    if (name.GetObject() == nullptr)
        return nullptr;
    // The array is typed by the class asked for: read it through its base.
    Ref<Array<VeltoEngine::Object>> found = VeltoEngine::Object::FindObjectsOfType(TypeOf<RNS>());
    auto* paths = static_cast<System::Array*>(static_cast<System::Object*>(found.GetObject()));
    // A null array ends the loop before its length is read.
    for (uintptr_t i = 0; paths != nullptr && i < paths->Length(); ++i)
    {
        Ref<RNS> path = Cast<RNS>(Ref<System::Object>(reinterpret_cast<System::Object**>(paths->Data())[i]));
        // The first path with the name wins.
        if (MonsterSameText(path->get_gameObject()->get_name(), name))
            return path->get_gameObject();
    }
    return nullptr;
}

void MonsterManager::LoadAll()
{
    EnsureLists();
    Ref<System::String> countKey = Text(kMonsterCountKey);
    // A bound far past any stage's monsters alive at once. Every record up to
    // the count is read (and deleted): one that is absent or damaged is
    // skipped, so the monsters saved after it are still restored.
    constexpr int32_t kMostSavedMonsters = 4096;
    const int32_t count = SaveManager::ReadCountOrReset(countKey, kMostSavedMonsters);
    // The count and each record are deleted as they are read, so a save is restored at most once,
    // and a record skipped below is not tried again.
    SaveManager::DeleteKey(countKey);
    Ref<WaveManager> waves = WaveManager::get_Instance();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<System::String> key = MonsterSaveKey(i);
        Ref<MonsterState> saved = As<MonsterState>(SaveManager::ReadRecordOrReset(key, TypeOf<MonsterState>()));
        SaveManager::DeleteKey(key);
        if (saved.GetObject() == nullptr)
            continue;
        // The wave is looked up only among this level's waves.
        Ref<Wave> owner;
        // The loop does not stop at a match, so of several waves with one name the last is used.
        // Without a WaveManager no owner is found, and each readable record is logged and skipped.
        for (int32_t w = 0; VeltoEngine::Object::Exists(waves) && w < waves->Waves()->Count(); ++w)
        {
            Ref<Wave> candidate = (*waves->Waves())[w];
            if (MonsterSameText(candidate->get_gameObject()->get_name(), saved->waveName))
                owner = candidate;
        }
        if (owner.GetObject() == nullptr)
        {
            VeltoEngine::Debug::LogAsError(Text("Saved monster of an unknown wave: " + Utf8(saved->waveName)));
            continue;
        }
        // The path is checked before the wave restores anything, so a bad record leaves no
        // half-made monster behind.
        if (!VeltoEngine::Object::Exists(FindLevelPath(saved->pathName)))
        {
            VeltoEngine::Debug::LogAsError(Text("Saved monster on an unknown path: " + Utf8(saved->pathName)));
            continue;
        }
        Ref<Monster> restored = owner->RestoreMonster(saved, key);
        // Restored monsters are put into `active` here, unlike those from Spawn. A null result is
        // skipped.
        if (restored.GetObject() != nullptr)
            active->Add(restored);
    }
}

void MonsterManager::DescribeClass(ambrel::ClassBuilder<MonsterManager>& c)
{
    // These fields are kept out of serialization because they are rebuilt while running; what must
    // outlast a session goes through SaveAll and LoadAll.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MonsterManager, active, kRunTime)
        .VELTO_FIELD(MonsterManager, pool, kRunTime)
        .VELTO_FIELD(MonsterManager, dying, kRunTime)
        .VELTO_FIELD(MonsterManager, distanceComparer, kRunTime)
        .VELTO_FIELD(MonsterManager, heightComparer, kRunTime)
        .VELTO_FIELD(MonsterManager, spareDistances, kRunTime)
        .VELTO_FIELD(MonsterManager, ready, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(MonsterManager, GetCount)
        .VELTO_METHOD(MonsterManager, GetDyingCount)
        .VELTO_METHOD(MonsterManager, TickAll)
        .VELTO_METHOD(MonsterManager, LateTickAll)
        .VELTO_METHOD(MonsterManager, ReleaseAll)
        .VELTO_METHOD(MonsterManager, HopAll)
        .VELTO_METHOD(MonsterManager, OnPauseChanged)
        .VELTO_METHOD(MonsterManager, GetRandom)
        .VELTO_METHOD(MonsterManager, Spawn)
        .VELTO_METHOD(MonsterManager, GetNearest)
        .VELTO_METHOD(MonsterManager, GetNearestGemTarget)
        .VELTO_METHOD(MonsterManager, GetFurthestInRange)
        .VELTO_METHOD(MonsterManager, CollectInRange)
        .VELTO_METHOD(MonsterManager, CollectInRangeSorted)
        .VELTO_METHOD(MonsterManager, CollectTargetsInRange)
        .VELTO_METHOD(MonsterManager, CollectUnclaimedInRange)
        .VELTO_METHOD(MonsterManager, AnyTargetInRange)
        .VELTO_METHOD(MonsterManager, CollectAlongSegment)
        .VELTO_METHOD(MonsterManager, AnyAlongSegment)
        .VELTO_METHOD(MonsterManager, SlowAll)
        .VELTO_METHOD(MonsterManager, DrainAll)
        .VELTO_METHOD(MonsterManager, SetSpawnEffectsPaused)
        .VELTO_METHOD(MonsterManager, SortByHeight)
        .VELTO_METHOD(MonsterManager, SaveAll)
        .VELTO_METHOD(MonsterManager, LoadAll, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
