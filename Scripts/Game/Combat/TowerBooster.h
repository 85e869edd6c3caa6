#pragma once
// tovanix.TowerBooster: the support tower whose weapon's values multiply
// those of the towers in its reach (its main range's world radius + 0.1). It
// never shoots: its range trigger is off from awake. Its buffs begin when its
// construction ends (or when it is built already finished, as a restored
// booster is), are renewed with the new level's values and reach when it
// levels up, and are taken back when it is sold. Towers built later take its
// buff when they register (TowerManager::ApplyBoosters).
//
// A booster carries no buffs itself, neither its own nor another booster's:
// its weapon's values are the multipliers it grants, so a buff on them would
// change what the towers in its reach receive and leave part of it behind
// when it is taken back.
#include <cstdint>

#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerBooster : public Tower
{
public:
    // Played when its construction ends.
    static constexpr int32_t kBoosterBuiltSound = 33;

    int32_t buffedCount = 0;

    void OnAwake() override;
    void UpdateConstructing() override;
    bool Upgrade(bool playFx) override;
    void Build(bool paid) override;
    void Fire() override;
    void Sell() override;
    void AddBuff(Ref<Tower>) override {}
    void RemoveBuff(Ref<Tower>) override {}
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
    // Whether its buffs are in force: it is among the registry's boosters.
    bool IsBuffing();

    static void DescribeClass(ambrel::ClassBuilder<TowerBooster>& c);

private:
    // Buffs every registered tower within radius of the anchor that does not
    // carry this booster's buff yet.
    void BuffTowersWithin(float radius);
    // Takes the buff back from every registered tower carrying it, wherever
    // it stands now: the reach measured at sale or level change can differ
    // from the one the buff was given with (the range animates).
    void TakeBackBuffs();
    // Buffs the towers in reach and joins the registry's boosters, once.
    void StartBuffing();
};
} // namespace tovanix
