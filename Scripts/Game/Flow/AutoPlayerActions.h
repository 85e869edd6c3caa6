#pragma once
// The moves the automatic player records and replays, and its per-place tower
// tallies. A move knows the player's wave index when it was made, what it
// costs now and how to make it again; a replay pays nothing itself (the
// tower's own placement and upgrade steps charge the money). Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class GameObject;
}

namespace tovanix
{
class AutoPlayer;

class AutoPlayerAction : public System::Object
{
public:
    int32_t waveIndex = 0;

    // Makes the move again; the base changes nothing and answers false.
    virtual bool Execute();
    // The money the move needs now; the base costs nothing.
    virtual float Cost();
    // The move can no longer be priced or made (its target is gone): a
    // replay drops it without running it.
    virtual bool IsObsolete();

    static void DescribeClass(ambrel::ClassBuilder<AutoPlayerAction>& c);
};

// Builds a tower prefab on a named place.
class BuildAction : public AutoPlayerAction
{
public:
    Ref<VeltoEngine::GameObject> towerPrefab;
    Ref<System::String> placeName;
    Ref<AutoPlayer> owner;

    static Ref<BuildAction> Make(int32_t waveIndex, Ref<VeltoEngine::GameObject> prefab, Ref<System::String> placeName,
                                 Ref<AutoPlayer> owner);
    // False when the place is missing or taken: a second tower never goes on
    // a place.
    bool Execute() override;
    // The prefab's build cost (its first level cost), 0 without one.
    float Cost() override;

    static void DescribeClass(ambrel::ClassBuilder<BuildAction>& c);
};

// Upgrades the tower standing on a named place, paying its next level.
class UpgradeAction : public AutoPlayerAction
{
public:
    Ref<System::String> towerKey;
    Ref<AutoPlayer> owner;

    static Ref<UpgradeAction> Make(int32_t waveIndex, Ref<System::String> towerKey, Ref<AutoPlayer> owner);
    // True when the tower is ready (state 1), can rise a level and the money
    // covers it.
    bool Execute() override;
    float Cost() override;
    // No tower stands on the place any more.
    bool IsObsolete() override;

    static void DescribeClass(ambrel::ClassBuilder<UpgradeAction>& c);
};

// Marks a tower placed; changes nothing and costs nothing when replayed.
class MarkerAction : public AutoPlayerAction
{
public:
    static Ref<MarkerAction> Make(int32_t waveIndex);
    static void DescribeClass(ambrel::ClassBuilder<MarkerAction>& c);
};

// How often towers of one name scored on one place.
class TowerTally : public System::Object
{
public:
    Ref<System::String> towerName;
    int32_t count = 0;

    static Ref<TowerTally> Make(Ref<System::String> towerName);
    static void DescribeClass(ambrel::ClassBuilder<TowerTally>& c);
};
} // namespace tovanix
