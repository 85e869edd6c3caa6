// The monster manager's range queries inside a clock step (answered from its
// grid) against a plain scan written here, over a seeded random battle whose
// monsters are added, released, sent dying, moved, knocked off and launched,
// resized and re-sorted between the queries of a step.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
using tovanix::Monster;
using tovanix::MonsterManager;
using VeltoEngine::Vector3;

struct Found
{
    Monster* monster;
    float distance;
    bool operator==(const Found& other) const { return monster == other.monster && distance == other.distance; }
};
void PrintTo(const Found& found, std::ostream* os)
{
    *os << "(" << static_cast<const void*>(found.monster) << ", " << found.distance << ")";
}

std::vector<Found> Listed(Ref<MonsterManager::DistanceList> list)
{
    std::vector<Found> found;
    for (int32_t i = 0; i < list->Count(); ++i)
        found.push_back({(*list)[i]->monster.Get(), (*list)[i]->sqrDistance});
    return found;
}

// What each query answers when every monster of `active` is tested in turn.
struct PlainScan
{
    MonsterManager* manager;
    std::vector<Found> Collect(Vector3 point, float range, const std::function<bool(Monster*)>& keep) const
    {
        std::vector<Found> found;
        for (int32_t i = 0; i < manager->active->Count(); ++i)
        {
            Monster* monster = (*manager->active)[i].Get();
            const float distance = MonsterManager::GroundDistanceInRange(monster, point, range);
            if (keep(monster) && distance >= 0.0f)
                found.push_back({monster, distance});
        }
        return found;
    }
    // The manager's progress order: stable, greatest progress first.
    static void SortByProgress(std::vector<Found>& found)
    {
        Ref<tovanix::MonsterDistanceComparer> comparer = New<tovanix::MonsterDistanceComparer>();
        std::stable_sort(found.begin(), found.end(),
                         [&](const Found& a, const Found& b)
                         {
                             return comparer->Compare(
                                        tovanix::MonsterDistance::Make(a.distance, Ref<Monster>(a.monster)),
                                        tovanix::MonsterDistance::Make(b.distance, Ref<Monster>(b.monster))) < 0;
                         });
    }
};
} // namespace

class MonsterRangeGridTest : public EnemyFixture
{
protected:
    void SetUp() override
    {
        EnemyFixture::SetUp();
        m_Road = MakePath("Road", {V(-20, 0, 0), V(20, 0, 0)});
        m_Side = MakePath("Side", {V(0, 0, -15), V(0, 0, 15)});
        // One tower of each kind, for the queries that ask what it can target.
        m_Towers = Array<tovanix::Tower>::New(3);
        for (int32_t type = 0; type < 3; ++type)
        {
            (*m_Towers)[type] = New<tovanix::Tower>();
            (*m_Towers)[type]->towerType = type;
        }
    }
    void TearDown() override
    {
        m_Road = nullptr;
        m_Side = nullptr;
        m_Towers = nullptr;
        EnemyFixture::TearDown();
    }

    Ref<Monster> Spawn()
    {
        Ref<Monster> monster = MakeMonster(Draw(0, 1) == 0 ? m_Road : m_Side, 0.0f);
        monster->monsterType = Draw(0, 1);
        monster->maxHealth = 1.0e6f;
        monster->SetHealth(1.0e6f);
        monster->State()->progress = Uniform(0.05f, 0.95f);
        monster->State()->gemTarget = Draw(0, 3) == 0;
        monster->SetRadius(Uniform(0.05f, 1.5f));
        monster->SetPosition(V(Uniform(-20, 20), 0, Uniform(-15, 15)));
        return monster;
    }
    int32_t Draw(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(m_Random); }
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Random); }
    Ref<Monster> AnyActive() { return (*monsters->active)[Draw(0, monsters->active->Count() - 1)]; }

    // Every query at a random point and range, against the plain scan.
    void CheckQueries(const std::string& where)
    {
        const Vector3 point = V(Uniform(-28, 28), Uniform(-1, 1), Uniform(-22, 22));
        // Mostly tower and shot ranges; sometimes none, negative (the scan
        // squares the reach), or covering the field.
        const float ranges[] = {Uniform(0.0f, 6.0f), 0.0f, Uniform(-3.0f, -0.01f), Uniform(30.0f, 80.0f),
                                Uniform(0.0f, 0.3f)};
        const float range = ranges[Draw(0, 4) == 0 ? Draw(1, 4) : 0];
        Ref<tovanix::Tower> tower = (*m_Towers)[Draw(0, 2)];
        const PlainScan scan{monsters.Get()};
        SCOPED_TRACE(where + " at (" + std::to_string(point.x) + ", " + std::to_string(point.z) + ") range " +
                     std::to_string(range) + " tower type " + std::to_string(tower->towerType));
        auto targets = [&](Monster* m) { return tower->CanTarget(Ref<Monster>(m)); };

        const std::vector<Found> all = scan.Collect(point, range, [](Monster*) { return true; });
        Ref<MonsterManager::DistanceList> out = New<MonsterManager::DistanceList>();
        monsters->CollectInRange(out, point, range);
        ASSERT_EQ(Listed(out), all);

        std::vector<Found> sorted = all;
        PlainScan::SortByProgress(sorted);
        monsters->CollectInRangeSorted(out, point, range);
        ASSERT_EQ(Listed(out), sorted);

        std::vector<Found> aimed = scan.Collect(point, range, targets);
        PlainScan::SortByProgress(aimed);
        monsters->CollectTargetsInRange(out, tower, point, range);
        ASSERT_EQ(Listed(out), aimed);

        monsters->CollectUnclaimedInRange(out, point, range);
        ASSERT_EQ(Listed(out), scan.Collect(point, range, [](Monster* m) { return !m->IsGemTarget(); }));

        ASSERT_EQ(monsters->AnyTargetInRange(tower, point, range), !aimed.empty());

        Monster* furthest = nullptr;
        for (const Found& f : scan.Collect(point, range, targets))
            if (furthest == nullptr || f.monster->GetProgress() > furthest->GetProgress())
                furthest = f.monster;
        ASSERT_EQ(monsters->GetFurthestInRange(tower, point, range).Get(), furthest);
        ++m_Checked;
        m_Hits += static_cast<int32_t>(all.size());
    }

    // One change of the kinds a step's handlers make.
    void ChangeSomething()
    {
        const int32_t count = monsters->active->Count();
        switch (Draw(0, 9))
        {
        case 0:
            Spawn();
            break;
        case 1:
            if (count > 20)
                monsters->Release(AnyActive());
            break;
        case 2:
            if (count > 20)
                monsters->AddDying(AnyActive());
            break;
        case 3:
            AnyActive()->SetPosition(V(Uniform(-20, 20), 0, Uniform(-15, 15)));
            break;
        case 4:
            AnyActive()->SetRadius(Uniform(0.05f, 3.0f));
            break;
        case 5:
        {
            Ref<Monster> monster = AnyActive();
            monster->State()->scale = Uniform(0.2f, 2.5f);
            monster->ApplyScale(monster->State()->scale);
            break;
        }
        case 6:
            AnyActive()->KnockOffPath(Uniform(-180, 180), Uniform(1, 8));
            break;
        case 7:
            AnyActive()->LaunchOntoPath((Draw(0, 1) == 0 ? m_Road : m_Side)->get_gameObject(), 0.5f, 0.4f, 1.0f, 0.5f);
            break;
        case 8:
            monsters->SortByHeight();
            break;
        default:
            // A monster moved along its path and snapped onto it.
            AnyActive()->SetPathObject((Draw(0, 1) == 0 ? m_Road : m_Side)->get_gameObject(), true);
            break;
        }
    }

    // Static, as the fixtures' other managed references are: the collector
    // scans static storage, not a fixture on the heap.
    static inline Ref<tovanix::RNS> m_Road;
    static inline Ref<tovanix::RNS> m_Side;
    static inline Ref<Array<tovanix::Tower>> m_Towers;
    std::mt19937 m_Random{20261220u};
    int32_t m_Checked = 0;
    int32_t m_Hits = 0;
};

TEST_F(MonsterRangeGridTest, QueriesInAStepMatchThePlainScanThroughAddsReleasesAndMoves)
{
    for (int32_t i = 0; i < 150; ++i)
        Spawn();
    for (int32_t step = 0; step < 60; ++step)
    {
        // The monsters' own steps move them (knocked-off ones fly back,
        // launched ones jump), then the handlers' part of the step.
        monsters->TickAll();
        monsters->BeginStepQueries();
        for (int32_t op = 0; op < 40; ++op)
        {
            if (Draw(0, 2) == 0)
                ChangeSomething();
            CheckQueries("step " + std::to_string(step) + " op " + std::to_string(op));
            if (HasFatalFailure())
                return;
        }
        monsters->EndStepQueries();
        // Between steps every query scans.
        CheckQueries("after step " + std::to_string(step));
        if (HasFatalFailure())
            return;
    }
    // The battle really ran: monsters were found, and the list changed.
    EXPECT_GT(m_Hits, m_Checked);
    EXPECT_GT(monsters->active->Count(), 20);
}

// Values the grid cannot bin: each such query is answered as the scan does.
TEST_F(MonsterRangeGridTest, UnbinnableValuesAreAnsweredAsTheScanDoes)
{
    Ref<tovanix::Tower> tower = (*m_Towers)[2];
    for (int32_t i = 0; i < 40; ++i)
        Spawn();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        Vector3 point;
        float range;
        float monsterX; // the first monster's x, NaN to keep it
    } cases[] = {
        {"a point far off the field", V(5.0e7f, 0, 0), 1.0f, nan},
        {"an infinite range", V(0, 0, 0), inf, nan},
        {"a range of NaN", V(0, 0, 0), nan, nan},
        {"a point of NaN", V(nan, 0, 0), 2.0f, nan},
        {"a huge range", V(0, 0, 0), 3.0e6f, nan},
        {"a monster far off the field", V(0, 0, 0), 4.0f, 2.0e7f},
        {"a monster at infinity", V(0, 0, 0), 4.0f, inf},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!std::isnan(c.monsterX))
            (*monsters->active)[0]->SetPosition(V(c.monsterX, 0, 0));
        monsters->BeginStepQueries();
        const PlainScan scan{monsters.Get()};
        Ref<MonsterManager::DistanceList> out = New<MonsterManager::DistanceList>();
        monsters->CollectInRange(out, c.point, c.range);
        EXPECT_EQ(Listed(out), scan.Collect(c.point, c.range, [](Monster*) { return true; }));
        EXPECT_EQ(monsters->AnyTargetInRange(tower, c.point, c.range),
                  !scan.Collect(c.point, c.range, [](Monster*) { return true; }).empty());
        monsters->EndStepQueries();
    }
}
} // namespace GameTests
