/*
 * Pays out sums as coins of three values and keeps the coins under one container. SpawnCoins
 * splits an amount into rows, and every coin made here, restored ones included, goes through
 * SpawnCoin, which raises CoinSpawned. The container's children are the only list of live coins:
 * clearing, expiring, disabling and saving all walk them. SaveCoins and RestoreCoins share a count
 * and numbered records.
 */
#include "Scripts/Game/Flow/CoinsManager.h"

#include <cmath>
#include <string>

#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kCoinsManagerVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

// Saving and restoring must build the same key: index 3 is the prefix followed by "3".
Ref<System::String> CoinRecordKey(int32_t index)
{
    return Text(std::string(keys::kCoinKeyPrefix) + std::to_string(index));
}

// How many coins of the value fit in the amount: the whole part of the
// quotient. A value that is not above 0 pays nothing (it would never end).
int32_t CoinsOfValue(float amount, float value)
{
    // Written as a negated test so that a NaN value also gives 0.
    if (!(value > 0.0f))
        return 0;
    const float count = std::floor(amount / value);
    // 2147483520 is the largest float below 2^31, so the cast stays within int32_t. A NaN count
    // fails the comparison and gives 0.
    return count >= 1.0f ? static_cast<int32_t>(std::fmin(count, 2147483520.0f)) : 0;
}
} // namespace

void CoinsManager::add_CoinSpawned(Ref<CoinSpawnedHandler> handler)
{
    auto& statics = Statics<CoinsManager>();
    AddEventHandler(statics.CoinSpawned, handler);
}

void CoinsManager::remove_CoinSpawned(Ref<CoinSpawnedHandler> handler)
{
    auto& statics = Statics<CoinsManager>();
    RemoveEventHandler(statics.CoinSpawned, handler);
}

void CoinsManager::Awake()
{
    // A duplicate is logged but still takes over as Instance.
    if (HasLiveInstance())
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    Statics<CoinsManager>().Instance = Ref<CoinsManager>(this);
}

Ref<VeltoEngine::GameObject> CoinsManager::SpawnCoin(VeltoEngine::Vector3 position)
{
    Ref<VeltoEngine::GameObject> coin = VeltoEngine::Object::InstantiateAtInParent(
        coinPrefab, position, coinPrefab->get_transform()->get_localRotation(), coinContainer->get_transform());
    // Listeners run before the coin is returned, so they see it before SpawnRow sets its value and
    // launches it.
    if (Ref<CoinSpawnedHandler> handlers = Statics<CoinsManager>().CoinSpawned)
        handlers->Invoke(coin);
    return coin;
}

int32_t CoinsManager::SpawnRow(int32_t count, float value, VeltoEngine::Vector3 position,
                               VeltoEngine::Vector3 direction)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<Coin> coin = SpawnCoin(position)->GetComponent<Coin>();
        coin->SetValue(value);
        coin->Launch(direction);
    }
    return count;
}

// Returns the value really paid, which leaves out a remainder smaller than one small coin. With
// values 1, 5 and 25, an amount of 63.5 gives 1 large coin, 6 medium and 8 small, and 63 is
// returned.
float CoinsManager::SpawnCoins(VeltoEngine::Vector3 position, VeltoEngine::Vector3 direction, float amount)
{
    // Read once: a CoinSpawned listener may retune the manager meanwhile.
    const float large = largeCoinValue;
    const float medium = mediumCoinValue;
    const float small = smallCoinValue;
    float rest = amount;
    int32_t largeCount = 0;
    if (rest >= 2.0f * large)
    {
        // One coin fewer than would fit, so that part of the sum is always left for smaller coins.
        // In the example 2 large fit and 1 is made, leaving 38.5; then 7 medium fit and 6 are
        // made, leaving 8.5.
        largeCount = SpawnRow(CoinsOfValue(rest, large) - 1, large, position, direction);
        rest -= static_cast<float>(largeCount) * large;
    }
    int32_t mediumCount = 0;
    if (rest >= 2.0f * medium)
    {
        mediumCount = SpawnRow(CoinsOfValue(rest, medium) - 1, medium, position, direction);
        rest -= static_cast<float>(mediumCount) * medium;
    }
    const int32_t smallCount = SpawnRow(CoinsOfValue(rest, small), small, position, direction);
    return static_cast<float>(largeCount) * large + static_cast<float>(mediumCount) * medium +
           static_cast<float>(smallCount) * small;
}

void CoinsManager::ParentCoin(Ref<VeltoEngine::GameObject> coin)
{
    coin->get_transform()->set_parent(coinContainer->get_transform());
}

void CoinsManager::ParentDrop(Ref<VeltoEngine::GameObject> drop)
{
    drop->get_transform()->set_parent(dropContainer->get_transform());
}

void CoinsManager::ClearAll()
{
    for (Ref<VeltoEngine::GameObject> container : {coinContainer, dropContainer})
    {
        Ref<VeltoEngine::Transform> parent = container->get_transform();
        // Backwards, so that removing a child does not shift those still to be visited. The coins
        // go without Expire being called.
        for (int32_t i = parent->get_childCount() - 1; i >= 0; --i)
            VeltoEngine::Object::DestroyNoDelay(parent->GetChild(i)->get_gameObject());
    }
}

void CoinsManager::ExpireAll()
{
    Ref<VeltoEngine::Transform> parent = coinContainer->get_transform();
    for (int32_t i = parent->get_childCount() - 1; i >= 0; --i)
    {
        // Lost listeners run in between: the children are counted again.
        if (i >= parent->get_childCount())
            continue;
        if (Ref<Coin> coin = parent->GetChild(i)->get_gameObject()->GetComponent<Coin>();
            VeltoEngine::Object::Exists(coin))
            coin->Expire();
    }
}

void CoinsManager::DisableAll()
{
    Ref<VeltoEngine::Transform> parent = coinContainer->get_transform();
    const int32_t count = parent->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<Coin> coin = parent->GetChild(i)->get_gameObject()->GetComponent<Coin>();
        if (!VeltoEngine::Object::Exists(coin))
            continue;
        // The coin and its state object each have a lifetime, and both are set to 0. The coins
        // stay in the container.
        coin->lifetime = 0.0f;
        coin->State()->lifetime = 0.0f;
    }
}

// Expects a Coin on each child of the container. If 5 coins were saved before and 3 now, records 0
// to 2 are rewritten and record 3 is deleted; record 4 stays, but RestoreCoins stops at the gap.
void CoinsManager::SaveCoins()
{
    Ref<VeltoEngine::Transform> parent = coinContainer->get_transform();
    const int32_t count = parent->get_childCount();
    SaveManager::SetInt(Text(keys::kCoinCount), count);
    for (int32_t i = 0; i < count; ++i)
        parent->GetChild(i)->get_gameObject()->GetComponent<Coin>()->SaveState(CoinRecordKey(i));
    // The records end where the row ends: a record left by a larger earlier
    // save must not be read as one of these.
    SaveManager::DeleteKey(CoinRecordKey(count));
}

void CoinsManager::RestoreCoins()
{
    Ref<System::String> countKey = Text(keys::kCoinCount);
    // A bound far past the coins a battle leaves lying at once.
    constexpr int32_t kMostSavedCoins = 4096;
    const int32_t count = SaveManager::ReadCountOrReset(countKey, kMostSavedCoins);
    // Removed before any coin is made, so one saved count serves one restore.
    SaveManager::DeleteKey(countKey);
    Ref<System::String> message = Text(texts::kCoinLoadStateMessage);
    // The count comes from the preference file: the records written in a
    // row beside it bound what is made.
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<System::String> key = CoinRecordKey(i);
        // Both limits apply: a count of 10 with records 0 to 2 makes 3 coins.
        if (!SaveManager::HasKey(key))
            break;
        // The coin gets its record's key and loads its own state from it. CoinSpawned has already
        // been raised by then, with the coin at the origin.
        SpawnCoin(VeltoEngine::Vector3::Zero())
            ->SendMessage(message, Ref<System::Object>(key), VeltoEngine::SendMessageOptions::RequireReceiver);
    }
}

void CoinsManager::DescribeClass(ambrel::ClassBuilder<CoinsManager>& c)
{
    // Only ready is marked as not serialized. CoinSpawned is registered as private; listeners go
    // through its add and remove methods.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CoinsManager, smallCoinValue)
        .VELTO_FIELD(CoinsManager, mediumCoinValue)
        .VELTO_FIELD(CoinsManager, largeCoinValue)
        .VELTO_FIELD(CoinsManager, coinPrefab)
        .VELTO_FIELD(CoinsManager, coinContainer)
        .VELTO_FIELD(CoinsManager, dropContainer)
        .VELTO_FIELD(CoinsManager, ready, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("CoinSpawned", &s_Statics.CoinSpawned, ambrel::kFieldPrivate)
        .VELTO_METHOD(CoinsManager, SpawnCoin)
        .VELTO_METHOD(CoinsManager, SpawnCoinAtOrigin)
        .VELTO_METHOD(CoinsManager, SpawnCoins, kCoinsManagerVirtual)
        .VELTO_METHOD(CoinsManager, ParentCoin)
        .VELTO_METHOD(CoinsManager, ParentDrop, kCoinsManagerVirtual)
        .VELTO_METHOD(CoinsManager, ClearAll, kCoinsManagerVirtual)
        .VELTO_METHOD(CoinsManager, ExpireAll, kCoinsManagerVirtual)
        .VELTO_METHOD(CoinsManager, DisableAll, kCoinsManagerVirtual)
        .VELTO_METHOD(CoinsManager, OnLevelEnd)
        .VELTO_METHOD(CoinsManager, SaveCoins)
        .VELTO_METHOD(CoinsManager, RestoreCoins, kCoinsManagerVirtual)
        .VELTO_METHOD(CoinsManager, IsReady);
}
} // namespace tovanix
