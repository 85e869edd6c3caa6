#pragma once
// tovanix.CoinsManager: the battle scene's coin factory. It pays an amount of
// money out as coins of three denominations (every coin a clone of one
// prefab, its value written into its record), keeps the live coins under one
// container and other dropped pickups under a second, and clears, expires,
// disables, saves and restores them for the level. What cannot be paid in
// coins stays with the caller (the level statistics' coin bank). The newest
// manager is CoinsManager::Instance; the scene's containers and prefab are
// required (a missing one raises NullReferenceException). Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
// Takes the new coin's game object.
using CoinSpawnedHandler = System::Action<Ref<VeltoEngine::GameObject>>;

class CoinsManager : public VeltoEngine::MonoBehaviour
{
public:
    float smallCoinValue = 10.0f;
    float mediumCoinValue = 100.0f;
    float largeCoinValue = 500.0f;
    Ref<VeltoEngine::GameObject> coinPrefab;
    Ref<VeltoEngine::GameObject> coinContainer;
    Ref<VeltoEngine::GameObject> dropContainer;
    bool ready = false;

    struct StaticFields
    {
        Ref<CoinsManager> Instance;
        Ref<CoinSpawnedHandler> CoinSpawned;
    };
    static inline StaticFields s_Statics;
    static Ref<CoinsManager> get_Instance() { return Statics<CoinsManager>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }
    static void add_CoinSpawned(Ref<CoinSpawnedHandler> handler);
    static void remove_CoinSpawned(Ref<CoinSpawnedHandler> handler);

    void Awake();
    void Start() { ready = true; }
    bool IsReady() { return ready; }

    // A clone of the prefab at the position (the prefab's own rotation)
    // under the coin container, announced to CoinSpawned.
    Ref<VeltoEngine::GameObject> SpawnCoin(VeltoEngine::Vector3 position);
    Ref<VeltoEngine::GameObject> SpawnCoinAtOrigin() { return SpawnCoin(VeltoEngine::Vector3::Zero()); }
    // Coins worth at most amount, launched from position across direction;
    // answers the value of the coins made. One denomination's worth is kept
    // in the next smaller coins (1000 gives 1 large, 4 medium, 10 small).
    virtual float SpawnCoins(VeltoEngine::Vector3 position, VeltoEngine::Vector3 direction, float amount);
    void ParentCoin(Ref<VeltoEngine::GameObject> coin);
    virtual void ParentDrop(Ref<VeltoEngine::GameObject> drop);
    // Destroys every coin, then every drop.
    virtual void ClearAll();
    // Every lying coin vanishes as lost (the level was finished at once).
    virtual void ExpireAll();
    // No coin can be collected or expire on demand any more (the level ended).
    virtual void DisableAll();
    void OnLevelEnd() {}
    // The coins in child order: their count, then each record under the
    // coin-key prefix and its index.
    void SaveCoins();
    // The saved coins made anew, each reading its record back; the count is
    // consumed, so a second restore makes nothing. Stops at the first index
    // with no record, whatever the stored count says.
    virtual void RestoreCoins();

    static void DescribeClass(ambrel::ClassBuilder<CoinsManager>& c);

private:
    // Makes count coins of the value; answers how many were made.
    int32_t SpawnRow(int32_t count, float value, VeltoEngine::Vector3 position, VeltoEngine::Vector3 direction);
};
} // namespace tovanix
