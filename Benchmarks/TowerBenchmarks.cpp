// The tower side of a game step on the script runtime alone (no engine
// objects: the towers have no range objects, so each tower's range check is
// a post-step handler doing what the range trigger does):
// - TowerStep: one GameClock frame with 100 monsters (doubles whose step
//   advances their path position), 30 towers (their step, their weapon's
//   reload and the trigger's range test over the monsters, firing into the
//   pending shots) and 50 shots in flight (step and post-step), against
// - TowerStepPlain: the same work as plain C++ loops over objects with
//   virtual steps.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace TowerBench
{
constexpr int32_t kMonsters = 100;
constexpr int32_t kTowers = 30;
constexpr int32_t kShots = 50;
constexpr float kStep = 1.0f / 60.0f;

// Replaces the monster's own step with the path advance alone, and its late step with nothing, so
// that PlainMonster can do the same work.
class BenchMonster : public tovanix::Monster
{
public:
    void Tick() override { State()->progress += 0.001f * tovanix::GameClock::GetDeltaTime(); }
    void LateTick() override {}
};

// What the main range does after each step, without its transform.
class BenchTrigger : public System::Object
{
public:
    Ref<tovanix::Tower> tower;
    VeltoEngine::Vector3 centre{};
    float radius = 2.0f;
    bool armed = true;
    // The ready tests come first, so the scan over the monsters runs only for a tower that could
    // fire. This handler is registered as a late step, after the clock's ordinary steps.
    void OnPostStep()
    {
        Ref<tovanix::TowerWeapon> weapon = tower->GetWeapon();
        if (weapon->IsReady() && tower->IsReady() &&
            tovanix::MonsterManager::get_Instance()->AnyTargetInRange(tower, centre, radius))
        {
            tower->Fire();
            // Without a native object the tower cannot tell its weapon is
            // live; the reload restarts here as Fire restarts it in a scene.
            weapon->SetReady(false);
        }
    }
};

// A shot flying straight at its target point.
class BenchShot : public tovanix::TowerBulletBase
{
public:
    VeltoEngine::Vector3 position{};
    // The direction is used as a speed per second: 0.5 at 1/60 s moves a shot by about 0.0083 on
    // each axis per frame. The height is left alone.
    void TravelStep() override
    {
        const float dt = tovanix::GameClock::GetDeltaTime();
        position.x += direction.x * dt;
        position.z += direction.z * dt;
    }
    // Compares squares, so 0.0001 means closer than 0.01. An arriving shot returns to its start
    // rather than ending, which keeps the number in flight at 50.
    void TravelCheck() override
    {
        const float dx = targetPoint.x - position.x;
        const float dz = targetPoint.z - position.z;
        if (dx * dx + dz * dz < 0.0001f)
            position = startPoint;
    }
};

namespace
{
void DescribeTowerBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<BenchMonster>("TowerBench", "BenchMonster",
                            [](ambrel::ClassBuilder<BenchMonster>& c) { c.Parent<tovanix::Monster>(); });
    image.Add<BenchTrigger>("TowerBench", "BenchTrigger");
    image.Add<BenchShot>("TowerBench", "BenchShot",
                         [](ambrel::ClassBuilder<BenchShot>& c) { c.Parent<tovanix::TowerBulletBase>(); });
}

// Bound as the script's delta time and also called by the plain loop, so that both versions
// advance by the same 1/60 s.
float TowerBenchDeltaTime()
{
    return kStep;
}
// Drops whatever time scale is set, so scripts cannot change the step.
void TowerBenchSetTimeScale(float) {}

void EnsureTowerBenchRuntime()
{
    // The initializer of a local static runs once per process, while the library may enter the
    // benchmark several times. BENCHMARK_MAIN leaves no place for a prepare function, so the
    // runtime is started on first use.
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        // The extension is set before the image is registered, so that the registration can
        // include the bench classes.
        tovanix::SetGameImageExtension(&DescribeTowerBenchClasses);
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &TowerBenchDeltaTime);
        ambrel::AddInternalCall("VeltoEngine.Time::set_timeScale", &TowerBenchSetTimeScale);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

// Monster i stands on a 40 x 40 field; tower t at a spot of a 6 x 5 grid.
VeltoEngine::Vector3 MonsterSpot(int32_t i)
{
    // Both coordinates depend only on i modulo 40, so 100 monsters share 40 spots: monsters 1, 41
    // and 81 all stand at (37, 23).
    return VeltoEngine::Vector3(static_cast<float>((i * 37) % 40), 0.0f, static_cast<float>((i * 23) % 40));
}
VeltoEngine::Vector3 TowerSpot(int32_t t)
{
    // The remainder picks the column and the integer division the row. Tower 0 is at (3, 4) and
    // tower 29 at (38, 36).
    return VeltoEngine::Vector3(3.0f + 7.0f * static_cast<float>(t % 6), 0.0f, 4.0f + 8.0f * static_cast<float>(t / 6));
}

void BM_TowerStep(benchmark::State& state)
{
    EnsureTowerBenchRuntime();
    Ref<tovanix::MonsterManager> monsters = New<tovanix::MonsterManager>();
    monsters->Register();
    for (int32_t i = 0; i < kMonsters; ++i)
    {
        Ref<BenchMonster> monster = New<BenchMonster>();
        monster->State()->position = MonsterSpot(i);
        monster->State()->progress = static_cast<float>(i) / kMonsters;
        // Monster types alternate between 0 and 1 while tower types below cycle through 0, 1 and
        // 2. The plain version uses the same split.
        monster->monsterType = i % 2;
        monsters->Add(monster);
    }
    Ref<tovanix::Level> level = New<tovanix::Level>();
    level->SetState(2);
    // The instances are set by hand because no scene creates them, and are cleared again after the
    // loop.
    Statics<tovanix::Level>().Instance = level;
    Ref<tovanix::WaveManager> waves = New<tovanix::WaveManager>();
    Statics<tovanix::WaveManager>().Instance = waves;

    // Keeps the late handlers, so that the clean-up can remove the same objects that were added.
    Ref<Array<tovanix::GameClockHandler>> posts = Array<tovanix::GameClockHandler>::New(kTowers);
    Ref<Array<tovanix::Tower>> towers = Array<tovanix::Tower>::New(kTowers);
    Ref<Array<BenchTrigger>> triggers = Array<BenchTrigger>::New(kTowers);
    for (int32_t t = 0; t < kTowers; ++t)
    {
        Ref<tovanix::Tower> tower = New<tovanix::Tower>();
        tower->towerType = t % 3;
        tower->attackDelay = 0.5f;
        tower->SetState(tovanix::TowerActive);
        tower->SetInitialized(true);
        // Called once the tower is active and marked initialized. OnStop after the loop is its
        // counterpart.
        tower->OnStart();
        Ref<tovanix::TowerWeapon> weapon = New<tovanix::TowerWeapon>();
        weapon->owner = tower;
        weapon->fireInterval = 1.0f;
        // The reload handler is made and subscribed by hand here, so it is also removed by hand
        // below.
        weapon->tickHandler = tovanix::GameClockHandler::Create<&tovanix::TowerWeapon::Tick>(weapon);
        tovanix::GameClock::AddStepped(weapon->tickHandler);
        tower->weapon = weapon;
        Ref<BenchTrigger> trigger = New<BenchTrigger>();
        trigger->tower = tower;
        trigger->centre = TowerSpot(t);
        Ref<tovanix::GameClockHandler> post = tovanix::GameClockHandler::Create<&BenchTrigger::OnPostStep>(trigger);
        tovanix::GameClock::AddSteppedLate(post);
        (*towers)[t] = tower;
        (*triggers)[t] = trigger;
        (*posts)[t] = post;
    }
    Ref<Array<BenchShot>> shots = Array<BenchShot>::New(kShots);
    for (int32_t s = 0; s < kShots; ++s)
    {
        Ref<BenchShot> shot = New<BenchShot>();
        shot->startPoint = TowerSpot(s % kTowers);
        shot->position = shot->startPoint;
        shot->targetPoint = MonsterSpot(s);
        // Every shot gets the same direction, equal to the dx and dz defaults of PlainShot.
        shot->direction = VeltoEngine::Vector3(0.5f, 0.0f, 0.5f);
        shot->SubscribeClock();
        (*shots)[s] = shot;
    }
    Ref<tovanix::GameClock> clock = New<tovanix::GameClock>();
    for (auto _ : state)
        clock->Update();
    benchmark::DoNotOptimize((*towers)[0]->PendingShots()->Count());

    // The clock's lists are reached through static functions and outlive this call. Handlers left
    // in them would be stepped again in the next run, along with the new ones, and inflate its
    // time.
    for (int32_t t = 0; t < kTowers; ++t)
    {
        (*towers)[t]->OnStop();
        tovanix::GameClock::RemoveStepped((*towers)[t]->GetWeapon()->tickHandler);
        tovanix::GameClock::RemoveSteppedLate((*posts)[t]);
    }
    for (int32_t s = 0; s < kShots; ++s)
        (*shots)[s]->UnsubscribeClock();
    Statics<tovanix::Level>().Instance = nullptr;
    Statics<tovanix::WaveManager>().Instance = nullptr;
    monsters->Unregister();
}
BENCHMARK(BM_TowerStep);

// ---- the same step as plain C++ ----
struct PlainStepper
{
    // Needed because the objects are deleted through pointers to this base.
    virtual ~PlainStepper() = default;
    virtual void Step(float dt) = 0;
    virtual void PostStep() {}
};
struct PlainMonster : PlainStepper
{
    float x = 0.0f, z = 0.0f, radius = 1.0f, progress = 0.0f;
    int32_t type = 0;
    void Step(float dt) override { progress += 0.001f * dt; }
};
struct PlainWeapon : PlainStepper
{
    float fireInterval = 1.0f, reloadTimer = 0.0f;
    bool ready = false;
    bool* armed = nullptr;
    void Step(float dt) override
    {
        // A ready weapon stands still until its tower fires. The timer starts at 0, so the first
        // step already makes it ready. After a shot it needs about 60 steps of 1/60 s.
        if (ready)
            return;
        reloadTimer -= dt;
        if (reloadTimer > 0.0f)
            return;
        reloadTimer = fireInterval;
        ready = true;
        *armed = true;
    }
};
struct PlainTower : PlainStepper
{
    int32_t type = 0;
    float x = 0.0f, z = 0.0f, radius = 2.0f, attackDelay = 0.5f;
    bool armed = false;
    PlainWeapon* weapon = nullptr;
    const std::vector<PlainMonster*>* monsters = nullptr;
    std::vector<float> pending;
    // Type 2 accepts monster types 0 and 1, the others only their own type.
    bool Accepts(const PlainMonster& m) const { return type == 2 ? m.type <= 1 : m.type == type; }
    void Step(float dt) override
    {
        // Walks backwards, so erasing an entry moves only those already visited. A delay of 0.5 s
        // runs out after about 30 steps.
        for (size_t i = pending.size(); i-- > 0;)
        {
            pending[i] -= dt;
            if (pending[i] <= 0.0f)
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    void PostStep() override
    {
        if (!weapon->ready)
            return;
        for (const PlainMonster* m : *monsters)
        {
            // Touching circles count by the sum of their radii: 1 + 2 = 3, so a squared distance
            // below 9 is a hit.
            const float dx = m->x - x, dz = m->z - z, reach = m->radius + radius;
            if (Accepts(*m) && dx * dx + dz * dz < reach * reach)
            {
                armed = false;
                weapon->ready = false;
                weapon->reloadTimer = weapon->fireInterval;
                pending.push_back(attackDelay);
                // Stops at the first match, so there is one shot per reload. A ready tower with no
                // target scans the whole list in every step.
                return;
            }
        }
    }
};
struct PlainShot : PlainStepper
{
    float x = 0.0f, z = 0.0f, sx = 0.0f, sz = 0.0f, tx = 0.0f, tz = 0.0f, dx = 0.5f, dz = 0.5f;
    void Step(float dt) override
    {
        x += dx * dt;
        z += dz * dt;
    }
    void PostStep() override
    {
        const float ex = tx - x, ez = tz - z;
        if (ex * ex + ez * ez < 0.0001f)
        {
            x = sx;
            z = sz;
        }
    }
};

void BM_TowerStepPlain(benchmark::State& state)
{
    // Sole owner of all the objects; the other vectors hold plain pointers. Being declared first,
    // it is destroyed last.
    std::vector<std::unique_ptr<PlainStepper>> owned;
    std::vector<PlainMonster*> monsters;
    for (int32_t i = 0; i < kMonsters; ++i)
    {
        auto monster = std::make_unique<PlainMonster>();
        const VeltoEngine::Vector3 spot = MonsterSpot(i);
        monster->x = spot.x;
        monster->z = spot.z;
        monster->type = i % 2;
        // The plain pointer is taken before the move on the next line empties the unique_ptr. The
        // object itself stays where it is when `owned` grows.
        monsters.push_back(monster.get());
        owned.push_back(std::move(monster));
    }
    std::vector<PlainStepper*> stepped;
    std::vector<PlainStepper*> postStepped;
    for (int32_t t = 0; t < kTowers; ++t)
    {
        auto tower = std::make_unique<PlainTower>();
        auto weapon = std::make_unique<PlainWeapon>();
        const VeltoEngine::Vector3 spot = TowerSpot(t);
        tower->x = spot.x;
        tower->z = spot.z;
        tower->type = t % 3;
        tower->monsters = &monsters;
        tower->weapon = weapon.get();
        // Points into the tower, which is on the heap and does not move when its unique_ptr does.
        weapon->armed = &tower->armed;
        stepped.push_back(tower.get());
        stepped.push_back(weapon.get());
        postStepped.push_back(tower.get());
        owned.push_back(std::move(tower));
        owned.push_back(std::move(weapon));
    }
    for (int32_t s = 0; s < kShots; ++s)
    {
        auto shot = std::make_unique<PlainShot>();
        const VeltoEngine::Vector3 start = TowerSpot(s % kTowers);
        const VeltoEngine::Vector3 target = MonsterSpot(s);
        shot->x = shot->sx = start.x;
        shot->z = shot->sz = start.z;
        shot->tx = target.x;
        shot->tz = target.z;
        stepped.push_back(shot.get());
        postStepped.push_back(shot.get());
        owned.push_back(std::move(shot));
    }
    // Lets the addresses escape, so that the ClobberMemory in the loop forces the compiler to
    // assume the objects are read and changed.
    benchmark::DoNotOptimize(stepped.data());
    benchmark::DoNotOptimize(monsters.data());
    for (auto _ : state)
    {
        const float dt = TowerBenchDeltaTime();
        for (PlainMonster* monster : monsters)
            monster->Step(dt);
        // Takes 110 steps: 30 towers, 30 weapons and 50 shots. They all finish before the first
        // post-step, so a weapon that becomes ready can fire in the same frame.
        for (PlainStepper* item : stepped)
            item->Step(dt);
        for (PlainStepper* item : postStepped)
            item->PostStep();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TowerStepPlain);
} // namespace
} // namespace TowerBench

BENCHMARK_MAIN();
