// A battle frame on the game's test world, through the player loop: real
// walking Monsters (too tough to die) spread along one long path, 30 real
// towers of the three kinds on both sides of it, firing real shells (20
// units a second, bursting into a blast of a second on contact), at game
// speed 3 (three game steps per frame, each running the monsters' steps, the
// weapons' reloads, the range checks and the shells' flight, hits and
// blasts).
// - BattleFrame/<monsters>: one frame (RunScriptTestFrame: the engine's
//   player loop with the game clock's Update and LateUpdate) with 50, 200 or
//   800 monsters. The case fails unless every monster and tower is still
//   there after the timed frames and shells are in flight or bursting. Each
//   run times a fixed number of frames so that no monster reaches the road's
//   end. The target is 0.5 ms at 800 monsters.
// The world is built and torn down around each run; only frames are timed.
#include <cstdio>
#include <string>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Tests/Combat/ShotFixture.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"
#include "Scripts/VeltoEngine/Mesh.h"

namespace
{
using VeltoEngine::Vector3;

constexpr int32_t kBattleWorldTowers = 30;
constexpr float kBattleWorldPathLength = 400.0f;
// One unit a second (the scene's speed is in hundredths): a timed run of
// kBattleWorldFrames frames at speed 3 walks 20 units.
constexpr float kBattleWorldWalkSpeed = 100.0f;
constexpr int64_t kBattleWorldFrames = 400;
constexpr float kBattleWorldShellSpeed = 20.0f;

// The build spots' and towers' trigger handlers take a Collider: without the
// collider classes their messages are refused (a script error each) and the
// frame would run without them.
const TestClassRegistration s_BattleWorldPhysics(&::RegisterPhysicsClasses);

// The tower fixture's world, built outside a test.
class BattleWorld : public GameTests::TowerFixture
{
public:
    void TestBody() override {}
    void Build(int32_t monsterCount);
    void Destroy() { TearDown(); }
    int32_t TowerCount() { return towers->GetTowerCount(); }
    Ref<tovanix::RNS> m_Road;

private:
    // A prefab of a mesh renderer whose bounds are a cube of the half size.
    Ref<VeltoEngine::GameObject> MakeRenderedBox(const char* name, float half);
};

Ref<VeltoEngine::GameObject> BattleWorld::MakeRenderedBox(const char* name, float half)
{
    GameObject* body = MakeObject(name, m_PrefabRoot);
    body->AddComponentInternal(NewTestObject<MeshFilter>());
    body->AddComponentInternal(NewTestObject<MeshRenderer>());
    Ref<VeltoEngine::GameObject> prefab = ScriptObject(body);
    Ref<Array<Vector3>> corners = Array<Vector3>::New(2);
    (*corners)[0] = V(-half, -half, -half);
    (*corners)[1] = V(half, half, half);
    prefab->GetComponent<VeltoEngine::MeshFilter>()->get_mesh()->set_vertices(corners);
    return prefab;
}

void BattleWorld::Build(int32_t monsterCount)
{
    // The blasts fade through their materials' "_Color": without the name
    // table the property has no id and every write would be dropped.
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    SetUp();
    status->SetMoney(1.0e7f);
    // A real shell replaces the fixture's recording shot.
    GameObject* shell = MakeObject("Shell", m_PrefabRoot);
    Ref<tovanix::TowerBullet> bullet =
        GameTests::ScriptOf<tovanix::TowerBullet>(AddScript<tovanix::TowerBullet>(*shell));
    // Its body, and the blast it bursts into (the weapons' default blast
    // time is a second): renderers whose bounds give the hit radii.
    bullet->shellPrefab = MakeRenderedBox("Shell body", 0.2f);
    bullet->blastPrefab = MakeRenderedBox("Shell blast", 0.6f);
    s_ShotPrefab = ScriptObject(shell);
    // A long straight road along x; the towers stand 1.5 units off it.
    m_Road = MakePath("Road", {V(0, 0, 0), V(kBattleWorldPathLength, 0, 0)});
    for (int32_t t = 0; t < kBattleWorldTowers; ++t)
    {
        GameTests::TowerSpec spec;
        spec.type = t % 3;
        spec.fireInterval = 0.5f;
        spec.diameter = 8.0f;
        spec.attackDelay = 0.1f;
        const float x = 10.0f + (kBattleWorldPathLength - 20.0f) * static_cast<float>(t) / (kBattleWorldTowers - 1);
        Ref<tovanix::Tower> tower = BuildTower("Tower " + std::to_string(t), V(x, 0, t % 2 == 0 ? 1.5f : -1.5f), spec);
        // The shell's speed is the weapon's first bullet value.
        tower->weapon->bulletParamA = kBattleWorldShellSpeed;
    }
    for (int32_t i = 0; i < monsterCount; ++i)
    {
        Ref<tovanix::Monster> monster = MakeMonster(m_Road, kBattleWorldWalkSpeed);
        monster->monsterType = i % 2;
        // Too tough to die, at full size: the hit radius follows the
        // health shown against the full health.
        monster->maxHealth = 1.0e9f;
        monster->SetHealth(1.0e9f);
        monster->State()->shownHealth = 1.0e9f;
        monster->radius = 0.5f;
        // Spread over the first half of the road so none reaches its end.
        const float progress = 0.5f * static_cast<float>(i) / static_cast<float>(monsterCount);
        monster->State()->progress = progress;
        monster->SetPosition(m_Road->GetPointAtNormalized(progress));
    }
    tovanix::GameClock::SetSpeed(3);
    // Two frames settle the speed change and the first triggers.
    RunScriptTestFrame();
    RunScriptTestFrame();
}

void BM_BattleFrame(benchmark::State& state)
{
    const int32_t monsterCount = static_cast<int32_t>(state.range(0));
    BattleWorld world;
    world.Build(monsterCount);
    int64_t frames = 0;
    for (auto _ : state)
    {
        RunScriptTestFrame();
        ++frames;
    }
    const int32_t left = tovanix::MonsterManager::get_Instance()->GetCount();
    const int32_t towers = world.TowerCount();
    Ref<Array<VeltoEngine::Object>> found = VeltoEngine::Object::FindObjectsOfType(TypeOf<tovanix::TowerBullet>());
    const int32_t shells = found->Count();
    int32_t blasts = 0;
    for (int32_t i = 0; i < shells; ++i)
        if (Cast<tovanix::TowerBullet>(Ref<System::Object>((*found)[i].Get()))->state == tovanix::BulletBlast)
            ++blasts;
    if (left != monsterCount || towers != kBattleWorldTowers || tovanix::GameClock::GetSpeed() != 3 || shells < 2 ||
        blasts < 1)
    {
        std::fprintf(stderr, "battle frame: %d of %d monsters, %d towers, %d shells (%d bursting), speed %d\n", left,
                     monsterCount, towers, shells, blasts, tovanix::GameClock::GetSpeed());
        state.SkipWithError("the battle did not hold its monsters and towers, or no shell flew and burst");
    }
    world.Destroy();
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_BattleFrame)->Arg(50)->Arg(200)->Arg(800)->Iterations(kBattleWorldFrames)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
