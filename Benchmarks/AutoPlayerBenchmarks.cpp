// The automatic player's replay on the game's test world (real game objects,
// transforms and script components; a tower kind without models or weapons,
// the hub, the tower registry, 200 free places):
// - ReplayPending200: AutoPlayer::ReplayPending of 200 recorded builds, one
//   per place, each priced, run and taken off the pending list;
// - BuildOnPlace200: the same 200 TowerManager::BuildOnPlace calls made
//   directly.
// The towers are destroyed and the places freed outside the timed part.
// Items are builds.
#include <cstdlib>
#include <string>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace
{
// Times the same 200 tower builds by two routes, so the difference between them is what the replay
// adds. PrepareAutoPlayerBench fills the shared Refs with one world that both cases reuse. Each
// iteration ends in AutoBenchReset, which puts that world back so that the next one again finds
// free places and full money. A wrong tower count or a leftover action aborts the program, since
// the items figure assumes that every build happened.
constexpr int32_t kAutoBenchBuilds = 200;

// A tower with no models, weapons or ranges to set up.
class AutoBenchTower : public tovanix::Tower
{
public:
    void OnAwake() override {}
    void OnStart() override {}
};

// The value itself is unused; the initializer is there to register the class at start-up, before
// EnsureGameTestWorld is called.
const bool s_AutoBenchClasses = GameTests::AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<AutoBenchTower>("AutoBench", "AutoBenchTower",
                                  [](ambrel::ClassBuilder<AutoBenchTower>& c) { c.Parent<tovanix::Tower>(); });
    });

Ref<tovanix::GameStatus> s_AutoBenchStatus;
Ref<tovanix::TowerManager> s_AutoBenchTowers;
Ref<tovanix::TowerPlaceManager> s_AutoBenchPlaces;
Ref<tovanix::AutoPlayer> s_AutoBenchPlayer;
Ref<VeltoEngine::GameObject> s_AutoBenchPrefab;

Ref<VeltoEngine::GameObject> AutoBenchScriptObject(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}

void PrepareAutoPlayerBench()
{
    (void)s_AutoBenchClasses;
    GameTests::EnsureGameTestWorld();
    GameObject* prefabRoot = NewScriptTestObject("Prefabs");
    // Only the parent is switched off. The prefab's own active flag is left alone, so a copy
    // placed outside this parent is not held inactive by it.
    AutoBenchScriptObject(prefabRoot)->SetActive(false);
    GameObject* prefab = NewScriptTestObject("BenchTower");
    prefab->GetTransform()->SetParent(prefabRoot->GetTransform(), kTransformLocalPositionStays);
    Ref<AutoBenchTower> tower = GameTests::ScriptOf<AutoBenchTower>(AddScript<AutoBenchTower>(*prefab));
    // The costs come out as 10, 20, 30 and 40; even at 40 each, 200 builds would use 8,000 of the
    // 1,000,000 money.
    tower->levelCosts = Array<int32_t>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        (*tower->levelCosts)[i] = 10 * (i + 1);
    s_AutoBenchPrefab = AutoBenchScriptObject(prefab);

    GameObject* managers = NewScriptTestObject("Managers");
    s_AutoBenchStatus = GameTests::ScriptOf<tovanix::GameStatus>(AddScript<tovanix::GameStatus>(*managers));
    s_AutoBenchTowers = GameTests::ScriptOf<tovanix::TowerManager>(AddScript<tovanix::TowerManager>(*managers));
    GameObject* placesObject = NewScriptTestObject("Places");
    s_AutoBenchPlaces =
        GameTests::ScriptOf<tovanix::TowerPlaceManager>(AddScript<tovanix::TowerPlaceManager>(*placesObject));
    for (int32_t i = 0; i < kAutoBenchBuilds; ++i)
    {
        // The names "Place 0" to "Place 199" must stay distinct, because a BuildAction is given
        // its place by name.
        GameObject* placeObject = NewScriptTestObject(("Place " + std::to_string(i)).c_str());
        placeObject->GetTransform()->SetParent(placesObject->GetTransform(), kTransformLocalPositionStays);
        s_AutoBenchPlaces->Places()->Add(
            GameTests::ScriptOf<tovanix::TowerPlace>(AddScript<tovanix::TowerPlace>(*placeObject)));
    }
    GameObject* playerObject = NewScriptTestObject("Player");
    s_AutoBenchPlayer = GameTests::ScriptOf<tovanix::AutoPlayer>(AddScript<tovanix::AutoPlayer>(*playerObject));
}

// Destroys the built towers, frees every place and restores the money.
void AutoBenchReset()
{
    tovanix::TowerManager::TowerList* list = s_AutoBenchTowers->Towers();
    if (list->Count() != kAutoBenchBuilds)
        std::abort();
    for (int32_t i = 0; i < list->Count(); ++i)
        DestroyScriptTestObject(GameTests::NativeOf((*list)[i]->get_gameObject()));
    // Cleared only after the loop, which reaches each tower through this list.
    list->Clear();
    for (int32_t i = 0; i < kAutoBenchBuilds; ++i)
        (*s_AutoBenchPlaces->Places())[i]->SetFreeFlag(true);
    s_AutoBenchStatus->SetMoney(1.0e6f);
    s_AutoBenchPlayer->recordedActions->Clear();
}

void BM_ReplayPending200(benchmark::State& state)
{
    // AutoBenchReset sets the money only at the end of an iteration, so the first one needs it set
    // here.
    s_AutoBenchStatus->SetMoney(1.0e6f);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int32_t i = 0; i < kAutoBenchBuilds; ++i)
        {
            Ref<tovanix::TowerPlace> place = (*s_AutoBenchPlaces->Places())[i];
            s_AutoBenchPlayer->pendingActions->Add(tovanix::BuildAction::Make(
                0, s_AutoBenchPrefab, place->get_gameObject()->get_name(), s_AutoBenchPlayer));
        }
        state.ResumeTiming();
        s_AutoBenchPlayer->ReplayPending();
        state.PauseTiming();
        // An empty list shows that every action was taken off; the tower count checked in
        // AutoBenchReset shows that the builds also happened.
        if (s_AutoBenchPlayer->pendingActions->Count() != 0)
            std::abort();
        AutoBenchReset();
        // The timer has to run again here: the next iteration starts by pausing it, and the
        // library stops it itself after the last one.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAutoBenchBuilds);
}
BENCHMARK(BM_ReplayPending200);

void BM_BuildOnPlace200(benchmark::State& state)
{
    s_AutoBenchStatus->SetMoney(1.0e6f);
    for (auto _ : state)
    {
        // The result of BuildOnPlace is not looked at here; a refused build shows up as a missing
        // tower in AutoBenchReset.
        for (int32_t i = 0; i < kAutoBenchBuilds; ++i)
            tovanix::TowerManager::BuildOnPlace(s_AutoBenchPrefab, (*s_AutoBenchPlaces->Places())[i]);
        state.PauseTiming();
        AutoBenchReset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAutoBenchBuilds);
}
BENCHMARK(BM_BuildOnPlace200);
} // namespace

// The cases use Refs that are null until PrepareAutoPlayerBench has filled them, so it must run
// before either case.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareAutoPlayerBench);
}
