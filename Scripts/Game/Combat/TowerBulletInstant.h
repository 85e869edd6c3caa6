#pragma once
// tovanix.TowerBulletInstantHit, TowerBulletSingle and TowerBulletDual: shots
// that never travel. They take their monster at launch and strike it on a
// later step while the level runs, drawing only pooled effects on the way:
// one effect on the target, a dotted line from the muzzle, or two orbs that
// rise above the tower before they strike. Each damages once (plain damage,
// no slow) and removes itself; a launch at a point does nothing.
#include "Scripts/Game/Combat/TowerBullet.h"

namespace tovanix
{
class TowerBulletInstantHit : public TowerBulletBase
{
public:
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    Ref<DistanceList> queryHits;
    int32_t hitFxId = 0;
    Ref<Monster> target;

    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> monster, Ref<Tower> owner) override;
    void OnClockStep() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletInstantHit>& c);
};

class TowerBulletSingle : public TowerBulletBase
{
public:
    Ref<Monster> target;
    int32_t dotCount = 20;

    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> monster, Ref<Tower> owner) override;
    void OnClockStep() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletSingle>& c);
};

class TowerBulletDual : public TowerBulletBase
{
public:
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    Ref<DistanceList> queryHits;
    Ref<Monster> target;
    VeltoEngine::Vector3 orbA{};
    VeltoEngine::Vector3 orbB{};
    int32_t phase = 0; // 0 rise, 1 pull, 2 charge and strike
    float riseHeight = 0.6f;
    float orbSpread = 0.2f;
    float helixTurns = 17.27876f;
    float riseTime = 0.4f;
    float pullTime = 0.25f;
    float chargeTime = 0.3f;
    float timer = 0.0f;
    int32_t strikeDots = 20;

    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> monster, Ref<Tower> owner) override;
    void OnClockStep() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletDual>& c);

private:
    void Rise(float delta);
    void Pull(float delta);
    void ChargeAndStrike(float delta);
    void DrawOrbs();
    void Strike();
};
} // namespace tovanix
