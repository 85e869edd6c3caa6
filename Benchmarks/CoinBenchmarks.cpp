// Coins on the game's test world (real game objects, transforms and script
// components; no level, sound or sprites):
// - SpawnCoins1499: CoinsManager::SpawnCoins(1499) makes 28 coins (1 large,
//   8 medium, 19 small), each cloned under the coin container, announced,
//   valued and thrown;
// - BarePrefab28: 28 plain clones of the same prefab at the same point.
// The clones are destroyed outside the timed part. Items are coins.
#include <cstdlib>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace
{
// Times coin spawning through the coins manager against cloning the same prefab directly.
// PrepareCoinBench builds a prefab, a container and a manager that refers to both, and the two
// cases share them through the statics below. Every iteration makes the same number of objects,
// then pauses the timer while CoinBenchClear removes them, so each one starts with no clones left
// over.
constexpr int32_t kCoinBenchCount = 28;

GameObject* s_CoinBenchPrefabRoot = nullptr;
GameObject* s_CoinBenchContainer = nullptr;
Ref<tovanix::CoinsManager> s_CoinBenchManager;

// The world is built from native objects while the manager's fields take script references; this
// fetches the script wrapper of a native object.
Ref<VeltoEngine::GameObject> CoinBenchScriptObject(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}

void PrepareCoinBench()
{
    GameTests::EnsureGameTestWorld();
    s_CoinBenchPrefabRoot = NewScriptTestObject("Prefabs");
    // The root is switched off before the prefab goes under it, so the template is kept apart from
    // the live coins.
    CoinBenchScriptObject(s_CoinBenchPrefabRoot)->SetActive(false);
    GameObject* prefab = NewScriptTestObject("Coin");
    prefab->GetTransform()->SetParent(s_CoinBenchPrefabRoot->GetTransform(), kTransformLocalPositionStays);
    AddScript<tovanix::Coin>(*prefab);
    s_CoinBenchContainer = NewScriptTestObject("Coins");
    GameObject* managerObject = NewScriptTestObject("Coin Manager");
    s_CoinBenchManager = GameTests::ScriptOf<tovanix::CoinsManager>(AddScript<tovanix::CoinsManager>(*managerObject));
    s_CoinBenchManager->coinPrefab = CoinBenchScriptObject(prefab);
    // Both container fields point at one object, so a single child count and a single clearing
    // loop cover coins placed under either.
    s_CoinBenchManager->coinContainer = CoinBenchScriptObject(s_CoinBenchContainer);
    s_CoinBenchManager->dropContainer = CoinBenchScriptObject(s_CoinBenchContainer);
}

// Destroys the clones (under the container, or the given loose ones).
void CoinBenchClear(std::vector<GameObject*>& loose)
{
    Transform* container = s_CoinBenchContainer->GetTransform();
    // The count is read afresh on every turn, so the loop ends only because destroying a child
    // also takes it out of the container. Going from the back leaves the indices of the remaining
    // children alone.
    while (container->GetChildrenCount() > 0)
        DestroyScriptTestObject(container->GetChild(container->GetChildrenCount() - 1)->GetGameObject());
    for (GameObject* object : loose)
        DestroyScriptTestObject(object);
    loose.clear();
}

void BM_SpawnCoins1499(benchmark::State& state)
{
    // Stays empty here, as the manager puts its coins under the container; CoinBenchClear just
    // needs the argument.
    std::vector<GameObject*> loose;
    const VeltoEngine::Vector3 point(1.0f, 0.0f, 2.0f);
    const VeltoEngine::Vector3 direction(1.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        const float paid = s_CoinBenchManager->SpawnCoins(point, direction, 1499.0f);
        benchmark::DoNotOptimize(paid);
        state.PauseTiming();
        // Checked while the timer is stopped and before clearing. Coins left from an earlier
        // iteration would show up too: two rounds together would count 56.
        if (s_CoinBenchContainer->GetTransform()->GetChildrenCount() != kCoinBenchCount)
            std::abort();
        CoinBenchClear(loose);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCoinBenchCount);
}
BENCHMARK(BM_SpawnCoins1499);

void BM_BarePrefab28(benchmark::State& state)
{
    std::vector<GameObject*> loose;
    // Room for all clones is taken once, and clear keeps the capacity, so push_back does not
    // allocate inside the timed part.
    loose.reserve(kCoinBenchCount);
    Ref<VeltoEngine::GameObject> prefab = s_CoinBenchManager->coinPrefab;
    const VeltoEngine::Vector3 point(1.0f, 0.0f, 2.0f);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCoinBenchCount; ++i)
        {
            Ref<VeltoEngine::GameObject> clone =
                VeltoEngine::Object::InstantiateAt(prefab, point, VeltoEngine::Quaternion::Identity());
            // These clones are not put under the container, so they have to be remembered here to
            // be destroyed later.
            loose.push_back(GameTests::NativeOf(clone));
        }
        state.PauseTiming();
        CoinBenchClear(loose);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCoinBenchCount);
}
BENCHMARK(BM_BarePrefab28);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareCoinBench);
}
