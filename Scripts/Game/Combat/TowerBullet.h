#pragma once
// tovanix.TowerBulletBase: what every shot a tower fires shares. A shot is a
// game object instantiated per launch (nothing is pooled) carrying one
// component derived from this base. The base subscribes to the game clock's
// step and post-step when the object is created, moves the shot on the step
// (also after the level has ended) and tests for hits on the post-step (only
// while the level runs), so an ended level lets shots fly out harmlessly.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class Monster;
class MonsterDistance;
class Tower;
class TowerWeapon;

// The shot's phase: flying (or active), bursting (or ray), finished.
enum BulletState : int32_t
{
    BulletTravel = 0,
    BulletBlast = 1,
    BulletFinished = 2,
};

class TowerBulletBase : public VeltoEngine::MonoBehaviour
{
public:
    float damage = 0.0f;
    VeltoEngine::Vector3 direction{};
    VeltoEngine::Vector3 targetPoint{};
    VeltoEngine::Vector3 startPoint{};
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<Tower> owner;
    int32_t state = BulletTravel;
    bool visible = true;
    Ref<GameClockHandler> stepHandler;
    Ref<GameClockHandler> postStepHandler;

    // Engine messages: the clock subscription lives exactly as long as the
    // object, so a tower's launch call always finds it in place.
    void Awake() { SubscribeClock(); }
    void OnDestroy() { UnsubscribeClock(); }

    virtual void SubscribeClock();
    virtual void UnsubscribeClock();
    virtual void OnClockStep();
    virtual void OnClockPostStep();
    virtual void BlastStep() {}
    virtual void TravelStep() {}
    virtual void TravelCheck() {}
    virtual void BlastCheck() {}
    virtual float GetDamage(Ref<Monster> monster);
    // Damages the monster and credits the owner with a kill when it dies of it.
    virtual void Hit(Ref<Monster> monster, bool firstContact);
    // Hits the monster when the owner may target it (Tower::CanTarget);
    // answers whether it could.
    virtual bool HitIfTargetable(Ref<Monster> monster, bool firstContact);
    // Starts the shot at a monster; the base starts nothing.
    virtual float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner);
    // Starts the shot at a point and returns the muzzle-to-point distance; the
    // base starts nothing.
    virtual float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point);
    virtual void Finish();

    Ref<Tower> GetOwner() { return owner; }
    bool GetVisible() { return visible; }
    void SetVisible(bool value);

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletBase>& c);
};

// tovanix.TowerBullet: a shell that flies in a straight line to a fixed
// point (where its target was when fired), hits the first monster it
// touches and either ends there or bursts into a growing blast that damages
// everything inside it with distance falloff. Its trail and tracer outlive
// it in the effect pool.
class TowerBullet : public TowerBulletBase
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
    bool playHitSound = true;
    float speed = 1.0f;
    float blastScale = 1.0f;
    float blastTime = 1.0f;
    float slowFactor = 0.0f;
    float slowTime = 0.0f;
    float blastScaleSpeed = 0.0f;
    float blastCurrentScale = 1.0f;
    bool finished = false;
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

    // Creation: the clock handlers, the trail and the shell.
    void SubscribeClock() override;
    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void TravelStep() override;
    void TravelCheck() override;
    void BlastStep() override;
    void BlastCheck() override;
    float GetDamage(Ref<Monster> monster) override;
    void Hit(Ref<Monster> monster, bool firstContact) override;
    virtual void HitOnContact(Ref<Monster> monster);
    void StartBlast();

    float GetSlowFactor() { return slowFactor; }
    void SetSlowFactor(float value) { slowFactor = value; }
    float GetSlowTime() { return slowTime; }
    void SetSlowTime(float value) { slowTime = value; }
    // The blast renderer's bounds extents; zero without a blast renderer.
    VeltoEngine::Vector3 GetBlastExtents();
    // The editor's spheres: the blast's green wire outline while bursting, the
    // shell's solid one while flying.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<TowerBullet>& c);
};

// tovanix.LifeTime: removes a left-behind object (a shot's tracer) after a
// time of engine frames; a time never set (0) keeps the object.
class LifeTime : public VeltoEngine::MonoBehaviour
{
public:
    float timeLeft = 0.0f;

    void SetTime(float seconds) { timeLeft = seconds; }
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<LifeTime>& c);
};
} // namespace tovanix
