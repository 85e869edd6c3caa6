#pragma once
// tovanix.TowerBulletLob and tovanix.TowerBulletTwin: the lobbed shell and
// the ground ray. The lobbed shell flies its arc in the weapon's flight
// time whatever the distance, touches nothing on the way and always bursts
// (or simply ends) at its target point. The ground ray is laid from the
// muzzle to the target at once and damages every monster whose hit circle
// crosses it for its ray time, stunning and slowing each on first contact.
#include "Scripts/Game/Combat/TowerBullet.h"

namespace tovanix
{
class TowerBulletLob : public TowerBulletBase
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    Ref<VeltoEngine::GameObject> trailPrefab;
    Ref<VeltoEngine::GameObject> shellPrefab;
    Ref<VeltoEngine::GameObject> blastPrefab;
    float blastGrowTime = 0.0f;
    Ref<VeltoEngine::GameObject> tracerPrefab;
    float tracerLifetime = 1.0f;
    int32_t impactFxId = 0;
    // The flight time from the weapon until the launch makes it a speed.
    float speed = 1.0f;
    float blastScale = 1.0f;
    float blastTime = 1.0f;
    float slowFactor = 0.0f;
    float slowTime = 0.0f;
    float blastScaleSpeed = 0.0f;
    float blastCurrentScale = 1.0f;
    bool arrived = false;
    VeltoEngine::Vector3 baseScale{};
    Ref<MonsterList> hitMonsters;
    Ref<VeltoEngine::GameObject> tracer;
    Ref<VeltoEngine::GameObject> tracerTail;
    Ref<VeltoEngine::GameObject> tracerHead;
    Ref<VeltoEngine::GameObject> trail;
    Ref<Array<VeltoEngine::ParticleEmitter>> trailEmitters;
    Ref<VeltoEngine::Renderer> shellRenderer;
    Ref<VeltoEngine::Renderer> blastRenderer;
    Ref<DistanceList> queryHits;
    Ref<VeltoEngine::GameObject> shell;
    float arcHeight = 0.5f;
    float flightDistance = 0.0f;
    Ref<VeltoEngine::GameObject> shellObject;
    VeltoEngine::Vector3 arcPoint{};

    void SubscribeClock() override;
    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void TravelStep() override;
    void BlastStep() override;
    void BlastCheck() override;
    float GetDamage(Ref<Monster> monster) override;
    void Hit(Ref<Monster> monster, bool firstContact) override;

    float GetSlowFactor() { return slowFactor; }
    void SetSlowFactor(float value) { slowFactor = value; }
    float GetSlowTime() { return slowTime; }
    void SetSlowTime(float value) { slowTime = value; }
    // The editor's spheres, as a straight shell's.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletLob>& c);
};

class TowerBulletTwin : public TowerBulletBase
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    float rayGrowTime = 0.0f;
    Ref<VeltoEngine::GameObject> rayPrefab;
    float rayScale = 1.0f;
    float rayTime = 1.0f;
    float slowFactor = 0.0f;
    float slowTime = 0.0f;
    float rayScaleSpeed = 0.0f;
    float rayCurrentScale = 1.0f;
    VeltoEngine::Vector3 baseScale{};
    Ref<MonsterList> hitMonsters;
    Ref<VeltoEngine::GameObject> rayTail;
    Ref<VeltoEngine::GameObject> rayHead;
    Ref<DistanceList> queryHits;
    Ref<VeltoEngine::GameObject> ray;
    VeltoEngine::Vector3 headPoint{};

    // Creation: the ray is spawned and the shot is in its ray phase at once.
    void SubscribeClock() override;
    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void BlastStep() override;
    void BlastCheck() override;
    float GetDamage(Ref<Monster> monster) override;
    void Hit(Ref<Monster> monster, bool firstContact) override;

    float GetSlowFactor() { return slowFactor; }
    void SetSlowFactor(float value) { slowFactor = value; }
    float GetSlowTime() { return slowTime; }
    void SetSlowTime(float value) { slowTime = value; }
    // The editor's line along the ray, from its tail to its head.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletTwin>& c);
};
} // namespace tovanix
