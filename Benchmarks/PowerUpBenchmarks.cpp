// Power-ups on the game's test world (real game objects, transforms and
// script components; a running level, 200 monsters on one path, the coin
// manager with its prefab and a meteor prefab; no camera, sound or sprites):
// - ManagerFrame: one AbilityManager::Update with the earthquake, money rain
//   and meteor shower running, each due this frame (200 monsters drained, one
//   coin dropped, one meteor spawned and aimed);
// - DirectCalls: MonsterManager::DrainAll, the coin spawn with its value and
//   fall, and the meteor's instantiation and aim, called directly.
// The coins and meteors are destroyed and the effects re-armed outside the
// timed part. Items are frames.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/Meteor.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace
{
using VeltoEngine::Vector3;

constexpr int32_t kPowerUpBenchMonsters = 200;
constexpr float kPowerUpBenchDelta = 1.0f / 60.0f;

GameObject* s_PowerUpBenchCoins = nullptr;
Ref<tovanix::CoinsManager> s_PowerUpBenchCoinManager;
Ref<tovanix::MonsterManager> s_PowerUpBenchMonsters;
Ref<tovanix::AbilityManager> s_PowerUpBenchAbilities;
Ref<tovanix::Level> s_PowerUpBenchLevel;
Ref<VeltoEngine::GameObject> s_PowerUpBenchMeteor;

Ref<VeltoEngine::GameObject> PowerUpBenchObject(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}

VeltoEngine::Camera* PowerUpBenchNoCamera()
{
    return nullptr;
}
int32_t PowerUpBenchNoKey(int32_t)
{
    return 0;
}

GameObject* PowerUpBenchChild(const char* name, GameObject* parent)
{
    GameObject* object = NewScriptTestObject(name);
    if (parent != nullptr)
        object->GetTransform()->SetParent(parent->GetTransform(), kTransformLocalPositionStays);
    return object;
}

void PreparePowerUpBenchBody();

// A failed set-up is reported with its message, not as a bare terminate.
void PreparePowerUpBench()
{
    Try(
        []
        {
            PreparePowerUpBenchBody();
            return 0;
        },
        Catch<System::Exception>(
            [](Ref<System::Exception> e)
            {
                std::fprintf(stderr, "power-up benchmark set-up failed: %s\n", e->get_Message()->ToUtf8().c_str());
                std::abort();
                return 0;
            }));
}

void PreparePowerUpBenchBody()
{
    GameTests::EnsureGameTestWorld();
    ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &PowerUpBenchNoCamera);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyInt", &PowerUpBenchNoKey);
    Statics<tovanix::GameClock>().deltaTime = kPowerUpBenchDelta;

    // The level is never woken: only its state and field corners are read.
    GameObject* levelObject = NewScriptTestObject("Level");
    PowerUpBenchObject(levelObject)->SetActive(false);
    s_PowerUpBenchLevel = GameTests::ScriptOf<tovanix::Level>(AddScript<tovanix::Level>(*levelObject));
    s_PowerUpBenchLevel->screenTopLeft = Vector3(-20.0f, 0.0f, 20.0f);
    s_PowerUpBenchLevel->screenBottomRight = Vector3(20.0f, 0.0f, -10.0f);
    s_PowerUpBenchLevel->SetState(2);
    Statics<tovanix::Level>().Instance = s_PowerUpBenchLevel;

    GameObject* prefabs = NewScriptTestObject("Prefabs");
    PowerUpBenchObject(prefabs)->SetActive(false);
    GameObject* coinPrefab = PowerUpBenchChild("Coin", prefabs);
    AddScript<tovanix::Coin>(*coinPrefab);
    GameObject* meteorPrefab = PowerUpBenchChild("Meteor", prefabs);
    AddScript<tovanix::Meteor>(*meteorPrefab);
    s_PowerUpBenchMeteor = PowerUpBenchObject(meteorPrefab);

    s_PowerUpBenchCoins = NewScriptTestObject("Coins");
    GameObject* coinManager = NewScriptTestObject("Coin Manager");
    s_PowerUpBenchCoinManager =
        GameTests::ScriptOf<tovanix::CoinsManager>(AddScript<tovanix::CoinsManager>(*coinManager));
    s_PowerUpBenchCoinManager->coinPrefab = PowerUpBenchObject(coinPrefab);
    s_PowerUpBenchCoinManager->coinContainer = PowerUpBenchObject(s_PowerUpBenchCoins);
    s_PowerUpBenchCoinManager->dropContainer = PowerUpBenchObject(s_PowerUpBenchCoins);

    GameObject* pathObject = NewScriptTestObject("Path");
    for (int32_t i = 0; i < 3; ++i)
        PowerUpBenchChild("Point", pathObject)
            ->GetTransform()
            ->SetPosition(Vector3f(-10.0f + 10.0f * static_cast<float>(i), 0.0f, 0.0f));
    Ref<tovanix::RNS> path = GameTests::ScriptOf<tovanix::RNS>(AddScript<tovanix::RNS>(*pathObject));
    path->Rebuild();

    GameObject* monsterRoot = NewScriptTestObject("Monsters");
    s_PowerUpBenchMonsters =
        GameTests::ScriptOf<tovanix::MonsterManager>(AddScript<tovanix::MonsterManager>(*monsterRoot));
    for (int32_t i = 0; i < kPowerUpBenchMonsters; ++i)
    {
        GameObject* object = PowerUpBenchChild("Monster", monsterRoot);
        Ref<tovanix::Monster> monster = GameTests::ScriptOf<tovanix::Monster>(AddScript<tovanix::Monster>(*object));
        // Set up only as far as the drain reads it (no hub to announce it to).
        monster->SetPath(path);
        monster->SetHealth(1.0e9f);
        s_PowerUpBenchMonsters->Add(monster);
    }

    GameObject* abilities = NewScriptTestObject("Abilities");
    s_PowerUpBenchAbilities =
        GameTests::ScriptOf<tovanix::AbilityManager>(AddScript<tovanix::AbilityManager>(*abilities));
    s_PowerUpBenchAbilities->MeteorShower()->meteorPrefab = s_PowerUpBenchMeteor;
}

// Destroys the coins and meteors made, and re-arms the three effects so that
// each is due on the next frame.
void PowerUpBenchReset()
{
    Transform* container = s_PowerUpBenchCoins->GetTransform();
    while (container->GetChildrenCount() > 0)
        DestroyScriptTestObject(container->GetChild(container->GetChildrenCount() - 1)->GetGameObject());
    Ref<Array<tovanix::Meteor>> meteors = Ref<Array<tovanix::Meteor>>::FromObject(
        VeltoEngine::Object::FindObjectsOfType(TypeOf<tovanix::Meteor>()).GetObject());
    for (int32_t i = 0; meteors.GetObject() != nullptr && i < meteors->Count(); ++i)
    {
        GameObject* native = GameTests::NativeOf((*meteors)[i]->get_gameObject());
        if (native != nullptr && native->GetTransform()->GetParent() == nullptr)
            DestroyScriptTestObject(native);
    }
    Ref<tovanix::AbilityManager> a = s_PowerUpBenchAbilities;
    a->earthquakeActive = true;
    a->earthquakeTimer = 0.5f;
    a->moneyRainActive = true;
    a->moneyRainTimer = 5.0f;
    a->coinsLeft = 10.0f;
    a->meteorShowerActive = true;
    a->meteorTimer = 5.0f;
    a->meteorsLeft = 10.0f;
}

void BM_ManagerFrame(benchmark::State& state)
{
    PowerUpBenchReset();
    for (auto _ : state)
    {
        s_PowerUpBenchAbilities->Update();
        state.PauseTiming();
        if (s_PowerUpBenchCoins->GetTransform()->GetChildrenCount() != 1)
            std::abort();
        PowerUpBenchReset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagerFrame);

void BM_DirectCalls(benchmark::State& state)
{
    PowerUpBenchReset();
    const Vector3 corner(20.0f, 0.0f, 20.0f);
    const Vector3 point(1.0f, 0.0f, 2.0f);
    for (auto _ : state)
    {
        s_PowerUpBenchMonsters->DrainAll(kPowerUpBenchDelta * 15.0f / 1.0f);
        Ref<VeltoEngine::GameObject> made = s_PowerUpBenchCoinManager->SpawnCoin(point);
        Ref<tovanix::Coin> coin = made->GetComponent<tovanix::Coin>();
        coin->AssignValue(s_PowerUpBenchCoinManager->smallCoinValue);
        coin->FallFrom(Vector3(-20.0f, 0.0f, 20.0f));
        Ref<VeltoEngine::GameObject> meteor =
            VeltoEngine::Object::InstantiateAt(s_PowerUpBenchMeteor, point, VeltoEngine::Quaternion::Identity());
        meteor->GetComponent<tovanix::Meteor>()->Aim(corner, tovanix::AbilityManager::kMeteorAngle);
        state.PauseTiming();
        PowerUpBenchReset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCalls);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PreparePowerUpBench);
}
