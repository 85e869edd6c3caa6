#pragma once
// tovanix.TowerBulletBase: what every shot a tower fires shares. A shot is a
// game object instantiated per launch (nothing is pooled) carrying one
// component derived from this base. The base subscribes to the game clock's
// step and post-step when the object is created, moves the shot on the step
// (also after the level has ended) and tests for hits on the post-step (only
// while the level runs), so an ended level lets shots fly out harmlessly.
#include <cstdint>

#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class Monster;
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
} // namespace tovanix
