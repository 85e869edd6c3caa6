/*
 * Puts a real coin manager into the enemy fixture's battle and gives coin tests the means to
 * spawn, step and count coins. SetUp wires the manager while its object is inactive and then wakes
 * it; TearDown undoes this in reverse, handlers and coins first, the base fixture last. Coins come
 * from the manager, advance by Frame, and report through handlers that write text lines into
 * Calls(), where CountOf finds them. The manager, target and handlers are static, so they must be
 * cleared after each test.
 */
#include "Scripts/Game/Tests/Combat/CoinFixture.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
void CoinFixture::SetUp()
{
    EnemyFixture::SetUp();
    // The field: its bottom edge at z = -10, so hops stop at -10 + 1.5.
    level->screenTopLeft = V(-20, 0, 20);
    level->screenBottomRight = V(20, 0, -10);
    GameObject* targetObject = MakeObject("Coin Target", m_Root);
    targetObject->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 10.0f));
    target = ScriptObject(targetObject);
    level->powerUpTarget = target;

    GameObject* prefab = MakeObject("Coin Prefab", m_PrefabRoot);
    AddScript<tovanix::Coin>(*prefab);
    m_CoinRoot = MakeObject("Coins", m_Root);
    m_DropRoot = MakeObject("Drops", m_Root);
    GameObject* managerObject = MakeObject("Coin Manager", m_Root);
    Ref<VeltoEngine::GameObject> managerScript = ScriptObject(managerObject);
    // Inactive while the script is added, so that Awake does not run before the prefab and both
    // containers are assigned.
    managerScript->SetActive(false);
    manager = ScriptOf<tovanix::CoinsManager>(AddScript<tovanix::CoinsManager>(*managerObject));
    manager->coinPrefab = ScriptObject(prefab);
    manager->coinContainer = ScriptObject(m_CoinRoot);
    manager->dropContainer = ScriptObject(m_DropRoot);
    managerScript->SetActive(true); // Awake takes over from the battle's double
    // Tests start with an empty log, free of lines from the setup.
    Calls().clear();
}

void CoinFixture::TearDown()
{
    if (s_Collected.GetObject() != nullptr)
        tovanix::Coin::remove_Collected(s_Collected);
    if (s_Lost.GetObject() != nullptr)
        tovanix::Coin::remove_Lost(s_Lost);
    s_Collected = s_Lost = nullptr;
    // The containers' children (coins, drops, markers) go first.
    for (GameObject* root : {m_CoinRoot, m_DropRoot})
    {
        if (root == nullptr || ResolveInstanceID(root->GetInstanceID()) == nullptr)
            continue;
        // Gathered first because destroying a child changes the list being walked.
        std::vector<GameObject*> children;
        Transform* transform = root->GetTransform();
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(transform->GetChild(i)->GetGameObject());
        for (GameObject* child : children)
        {
            Transform* childTransform = child->GetTransform();
            // Takes the last grandchild until none is left, so each one goes before its parent.
            while (childTransform->GetChildrenCount() > 0)
                DestroyScriptTestObject(
                    childTransform->GetChild(childTransform->GetChildrenCount() - 1)->GetGameObject());
            DestroyScriptTestObject(child);
        }
    }
    manager = nullptr;
    target = nullptr;
    Statics<tovanix::CoinsManager>().Instance = nullptr;
    EnemyFixture::TearDown();
}

// Builds a new array from the container's present children, so coins already destroyed are not in
// it.
Ref<Array<tovanix::Coin>> CoinFixture::Coins()
{
    Ref<VeltoEngine::Transform> container = manager->coinContainer->get_transform();
    Ref<Array<tovanix::Coin>> coins = Array<tovanix::Coin>::New(container->get_childCount());
    for (int32_t i = 0; i < coins->Count(); ++i)
        (*coins)[i] = CoinOf(container->GetChild(i)->get_gameObject());
    return coins;
}

Ref<tovanix::Coin> CoinFixture::SpawnCoin(VeltoEngine::Vector3 point, float value)
{
    Ref<tovanix::Coin> coin = CoinOf(manager->SpawnCoin(point));
    coin->SetValue(value);
    coin->Launch(V(1, 0, 0));
    return coin;
}

// Checks before each step, so a coin already in the phase costs no frame. With a limit of 70 it
// runs at most 70 frames, and the last line checks the result of the final one.
bool CoinFixture::StepUntilPhase(Ref<tovanix::Coin> coin, int32_t phase, int32_t limit)
{
    for (int32_t i = 0; i < limit; ++i)
    {
        if (coin->GetPhase() == phase)
            return true;
        Frame();
    }
    return coin->GetPhase() == phase;
}

void CoinFixture::RecordCoinEvents()
{
    auto record = [](const char* what, Ref<tovanix::Coin> coin)
    {
        char line[64];
        // %g drops trailing zeros: 100.0f gives "Collected 100". From a million up it turns to
        // exponent form, such as "1e+06".
        std::snprintf(line, sizeof(line), "%s %g", what, coin->GetValue());
        Calls().push_back(line);
    };
    s_Collected = tovanix::CoinHandler::FromLambda([record](Ref<tovanix::Coin> coin) { record("Collected", coin); });
    s_Lost = tovanix::CoinHandler::FromLambda([record](Ref<tovanix::Coin> coin) { record("Lost", coin); });
    tovanix::Coin::add_Collected(s_Collected);
    tovanix::Coin::add_Lost(s_Lost);
}

// Matches whole lines, so "Lost 10" does not count "Lost 100".
int32_t CoinFixture::CountOf(const std::string& line)
{
    return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
}
} // namespace GameTests
