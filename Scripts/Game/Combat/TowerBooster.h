#pragma once
// tovanix.TowerBooster: the support tower whose weapon's values multiply
// those of the towers in its reach (its main range's world radius + 0.1). It
// never shoots: its range trigger is off from awake. Selling it divides its
// multipliers out of every tower in reach. Towers built later take its buff
// when they register (TowerManager::ApplyBoosters).
#include <cstdint>

#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerBooster : public Tower
{
public:
    int32_t buffedCount = 0;

    void OnAwake() override;
    void Fire() override;
    void Sell() override;
    void UpdateActive() override {}
    void SleepIfNoTargets() override {}
    void WakeIfTargets() override {}
    void FireAtTarget() override {}
    void FireAtPosition(VeltoEngine::Vector3) override {}

    // The reach of its buff: the main range's world radius + 0.1.
    float GetBuffRadius();
    // Stores the count and reports it to the achievement tracker.
    void SetBuffedCount(int32_t value);
    int32_t GetBuffedCount() { return buffedCount; }

    static void DescribeClass(ambrel::ClassBuilder<TowerBooster>& c);
};
} // namespace tovanix
