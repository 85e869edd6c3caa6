#pragma once
// The tower kinds that change only a few operations of the base:
// - TowerBasic: the base behaviour unchanged.
// - TowerAimedShot (and TowerRedSlow, the same behaviour under its own
//   name): shoots at the point where its target stood when the attack began.
// - TowerGeneral: the bank; never shoots, and after every cleared wave pays
//   out coins worth a share of the player's money.
// The booster lives in TowerBooster.h.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class Wave;

class TowerBasic : public Tower
{
public:
    static void DescribeClass(ambrel::ClassBuilder<TowerBasic>& c);
};

class TowerAimedShot : public Tower
{
public:
    void Fire() override;
    void UpdateActive() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerAimedShot>& c);
};

class TowerRedSlow : public TowerAimedShot
{
public:
    static void DescribeClass(ambrel::ClassBuilder<TowerRedSlow>& c);
};

class TowerGeneral : public Tower
{
public:
    using TimerList = System::Collections::Generic::List<float>;

    Ref<TimerList> payoutTimers;
    Ref<System::Action<Ref<Wave>>> waveClearedHandler;

    void OnAwake() override;
    void OnStop() override;
    void UpdateActive() override;
    // Only one bank may stand: building it takes its button off the tower
    // bar, selling it puts the button back.
    void Build(bool paid) override;
    void Sell() override;
    void Fire() override {}
    void SleepIfNoTargets() override {}
    void WakeIfTargets() override {}

    void QueuePayout();
    void PayInterest();
    void OnWaveCompleted(Ref<Wave> wave);
    // The payout for the money held: the share truncated, then rounded to
    // the nearest ten (5 to 9 up).
    static int32_t PayoutFor(float share, float money);

    static void DescribeClass(ambrel::ClassBuilder<TowerGeneral>& c);

private:
    TimerList* Timers();
};
} // namespace tovanix
