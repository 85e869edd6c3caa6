#pragma once
// A running battle (the enemy fixture) with a real coin manager: a coin
// prefab under the inactive prefab root, the coin and drop containers, a HUD
// target for collected coins at (10, 0, 10), and a field whose lower bound
// for hops is z = -8.5. Coins made here are destroyed with the containers.
#include <string>
#include <vector>

#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
class CoinFixture : public EnemyFixture
{
protected:
    static constexpr float kLowerBoundZ = -8.5f;

    void SetUp() override;
    void TearDown() override;

    // The coins under the coin container, in child order.
    static Ref<Array<tovanix::Coin>> Coins();
    static Ref<tovanix::Coin> CoinOf(Ref<VeltoEngine::GameObject> object)
    {
        return object->GetComponent<tovanix::Coin>();
    }
    // A coin of the value spawned and launched at the point along +x.
    Ref<tovanix::Coin> SpawnCoin(VeltoEngine::Vector3 point, float value);
    // Steps until the coin's phase is the given one; false after limit steps.
    bool StepUntilPhase(Ref<tovanix::Coin> coin, int32_t phase, int32_t limit = 2000);
    // Records every Collected and Lost raise ("Collected 100", "Lost 10").
    void RecordCoinEvents();
    int32_t CountOf(const std::string& line);

    static inline Ref<tovanix::CoinsManager> manager;
    static inline Ref<VeltoEngine::GameObject> target;
    static inline Ref<tovanix::CoinHandler> s_Collected, s_Lost;
    GameObject* m_CoinRoot = nullptr;
    GameObject* m_DropRoot = nullptr;
};
} // namespace GameTests
