/*
 * Carries a tower's shot from launch through flight and an optional blast to its destruction. The
 * base class listens to the game clock twice per step: the first call moves the shot or grows its
 * blast, the late call looks for hits, and the state decides which virtual method runs.
 * TowerBullet fills these in with a shell that flies straight to a fixed point and either hits the
 * first monster it touches or bursts, leaving effects, lists and damage rules to the bulletparts
 * helpers. LifeTime is independent of both: it destroys its own object after a countdown.
 */
#include "Scripts/Game/Combat/TowerBullet.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerBulletParts.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/VeltoEngine/Time.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
// With no level the answer is kLevelNotStarted, which neither clock handler accepts, so shots
// stand still instead of failing.
int32_t BulletLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return level.GetObject() != nullptr ? level->GetState() : kLevelNotStarted;
}
} // namespace

// Both handlers are kept in fields so that UnsubscribeClock can hand back the very objects that
// were added.
void TowerBulletBase::SubscribeClock()
{
    stepHandler = GameClockHandler::Create<&TowerBulletBase::OnClockStep>(Ref<TowerBulletBase>(this));
    postStepHandler = GameClockHandler::Create<&TowerBulletBase::OnClockPostStep>(Ref<TowerBulletBase>(this));
    GameClock::AddStepped(stepHandler);
    GameClock::AddSteppedLate(postStepHandler);
}

// The null checks and the clearing at the end make this harmless before any subscription and when
// called twice.
void TowerBulletBase::UnsubscribeClock()
{
    if (stepHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(stepHandler);
    if (postStepHandler.GetObject() != nullptr)
        GameClock::RemoveSteppedLate(postStepHandler);
    stepHandler = nullptr;
    postStepHandler = nullptr;
}

// Also runs once the level has ended, unlike the late handler: shells in the air and growing
// blasts keep moving on screen, but no hit checks follow.
void TowerBulletBase::OnClockStep()
{
    const int32_t levelState = BulletLevelState();
    if (levelState != kLevelRunning && levelState != kLevelEnded)
        return;
    if (state == BulletTravel)
        TravelStep();
    else if (state == BulletBlast)
        BlastStep();
}

// Hits are looked for after the stepped handlers have run, so the check sees this step's
// positions. The state is read once per call: a shot that leaves travel inside TravelCheck gets no
// BlastCheck until a later step.
void TowerBulletBase::OnClockPostStep()
{
    if (BulletLevelState() != kLevelRunning)
        return;
    if (state == BulletTravel)
        TravelCheck();
    else if (state == BulletBlast)
        BlastCheck();
}

float TowerBulletBase::GetDamage(Ref<Monster>)
{
    return damage;
}

// A true result from TakeDamage counts as a kill and is credited to the owner. The second
// parameter has no effect in the base.
void TowerBulletBase::Hit(Ref<Monster> monster, bool)
{
    // The kill callback may destroy the tower: read the owner again after it.
    if (monster->TakeDamage(damage) && VeltoEngine::Object::Exists(owner))
        owner->OnKill();
}

// Returns whether the hit was made. Hit is virtual, so a derived shot keeps this targeting check
// while applying its own damage and effects.
bool TowerBulletBase::HitIfTargetable(Ref<Monster> monster, bool firstContact)
{
    if (!owner->CanTarget(monster))
        return false;
    Hit(monster, firstContact);
    return true;
}

// The base has no flight of its own: both launch methods return 0 and leave the state alone.
// TowerBullet overrides them.
float TowerBulletBase::Launch(Ref<TowerWeapon>, Ref<Monster>, Ref<Tower>)
{
    return 0.0f;
}

float TowerBulletBase::LaunchAt(Ref<TowerWeapon>, Ref<Tower>, VeltoEngine::Vector3)
{
    return 0.0f;
}

void TowerBulletBase::Finish()
{
    // Set before the destruction is requested: neither clock handler acts on BulletFinished, so a
    // step that still reaches this shot does nothing.
    state = BulletFinished;
    VeltoEngine::Object::Destroy(get_gameObject(), 0.0f);
}

// Switches the first child and not the shot's own object, which stays active. Without children
// only the flag changes.
void TowerBulletBase::SetVisible(bool value)
{
    visible = value;
    Ref<VeltoEngine::Transform> own = get_transform();
    if (own->get_childCount() > 0)
        own->GetChild(0)->get_gameObject()->SetActive(value);
}

// Fields here are all run-time state and none is serialized. Methods that derived shots may
// replace are registered with kVirtual, which should stay in line with their declarations.
void TowerBulletBase::DescribeClass(ambrel::ClassBuilder<TowerBulletBase>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerBulletBase, damage, kRunTime)
        .VELTO_FIELD(TowerBulletBase, direction, kRunTime)
        .VELTO_FIELD(TowerBulletBase, targetPoint, kRunTime)
        .VELTO_FIELD(TowerBulletBase, startPoint, kRunTime)
        .VELTO_FIELD(TowerBulletBase, cachedTransform, kRunTime)
        .VELTO_FIELD(TowerBulletBase, owner, kRunTime)
        .VELTO_FIELD(TowerBulletBase, state, kRunTime)
        .VELTO_FIELD(TowerBulletBase, visible, kRunTime)
        .VELTO_FIELD(TowerBulletBase, stepHandler, kRunTime)
        .VELTO_FIELD(TowerBulletBase, postStepHandler, kRunTime)
        .VELTO_METHOD(TowerBulletBase, SubscribeClock, kVirtual)
        .VELTO_METHOD(TowerBulletBase, UnsubscribeClock, kVirtual)
        .VELTO_METHOD(TowerBulletBase, OnClockStep, kVirtual)
        .VELTO_METHOD(TowerBulletBase, OnClockPostStep, kVirtual)
        .VELTO_METHOD(TowerBulletBase, BlastStep, kVirtual)
        .VELTO_METHOD(TowerBulletBase, TravelStep, kVirtual)
        .VELTO_METHOD(TowerBulletBase, TravelCheck, kVirtual)
        .VELTO_METHOD(TowerBulletBase, BlastCheck, kVirtual)
        .VELTO_METHOD(TowerBulletBase, GetDamage, kVirtual)
        .VELTO_METHOD(TowerBulletBase, Hit, kVirtual)
        .VELTO_METHOD(TowerBulletBase, HitIfTargetable, kVirtual)
        .VELTO_METHOD(TowerBulletBase, Launch, kVirtual)
        .VELTO_METHOD(TowerBulletBase, LaunchAt, kVirtual)
        .VELTO_METHOD(TowerBulletBase, Finish, kVirtual)
        .VELTO_METHOD(TowerBulletBase, GetOwner)
        .VELTO_METHOD(TowerBulletBase, GetVisible)
        .VELTO_METHOD(TowerBulletBase, SetVisible);
}

void TowerBullet::SubscribeClock()
{
    bulletparts::Create(*this);
}

float TowerBullet::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    // The shell flies to where the monster was when fired; it does not follow.
    return LaunchAt(weapon, tower, target->GetCenter());
}

float TowerBullet::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, VeltoEngine::Vector3 point)
{
    return bulletparts::Launch(*this, weapon, tower, point);
}

// Moves by speed times the clock's delta, which relies on direction having length 1. At speed 10
// and a delta of 0.02 the step is 0.2; with 0.15 left to go, the shell is placed exactly on
// targetPoint instead of flying past it. A step equal to the remaining distance also counts as
// arrival.
void TowerBullet::TravelStep()
{
    const float step = speed * GameClock::GetDeltaTime();
    VeltoEngine::Vector3 position = cachedTransform->get_position();
    if (step < VeltoEngine::Vector3::DistanceBetween(position, targetPoint))
    {
        position = position + direction * step;
    }
    else
    {
        position = targetPoint;
        // Only noted here. TravelCheck acts on it later in the same step, after it has looked for
        // a monster at the final position.
        arrived = true;
    }
    cachedTransform->set_position(position);
    bulletparts::UpdateTracer(*this);
}

// Contact is tested before arrival, so a shell that touches a monster in its last step is handled
// as a contact and not as a shot that reached its point.
void TowerBullet::TravelCheck()
{
    // Without a shell there is no hit radius: the shot only ends on arrival.
    Ref<MonsterManager> monsters = bulletparts::Monsters();
    if (VeltoEngine::Object::Exists(shellRenderer) && monsters.GetObject() != nullptr)
    {
        bulletparts::EnsureLists(*this);
        monsters->CollectInRangeSorted(queryHits, cachedTransform->get_position(), bulletparts::ReachOf(shellRenderer));
        if (queryHits->Count() > 0)
        {
            // Only the touching monster furthest along its path counts.
            Ref<Monster> first = (*queryHits)[0]->monster;
            // The monster is taken out of the first entry before the entries are given back, since
            // they must not be read after that.
            monsters->RecycleDistances(queryHits);
            HitOnContact(first);
            return;
        }
    }
    if (!arrived)
        return;
    // A shell with a blast time bursts where it arrived, even if it touched nothing. One without
    // just ends here with its impact effect and hurts nobody.
    if (blastTime > 0.0f)
    {
        StartBlast();
        return;
    }
    // The trail is stopped and the leftovers released while the shot still exists; Finish comes
    // last because it asks for the object's destruction.
    bulletparts::SetTrailEmission(*this, false);
    bulletparts::ReleaseLeftovers(*this);
    bulletparts::PlayImpact(*this);
    Finish();
}

// A monster the owner cannot target does not stop the shell: the method returns with nothing
// changed and the shell stays in travel.
void TowerBullet::HitOnContact(Ref<Monster> monster)
{
    if (!owner->CanTarget(monster))
        return;
    // A shell that will burst leaves the slow to its blast.
    Hit(monster, blastTime == 0.0f);
    // The hit can set off a kill callback with effects beyond this shot. If the shot is no longer
    // travelling afterwards, it must not be burst or finished a second time.
    if (state != BulletTravel)
        return;
    if (blastTime > 0.0f)
    {
        // Centres the blast on the monster and not on the shell, which touched it from up to its
        // own reach away.
        cachedTransform->set_position(monster->get_transform()->get_position());
        StartBlast();
        return;
    }
    finished = true;
    bulletparts::SetTrailEmission(*this, false);
    bulletparts::ReleaseLeftovers(*this);
    bulletparts::PlayImpact(*this);
    Finish();
}

// Reached from both ends of the flight, with the shell already placed: on its target point after
// an arrival, or on the monster after a contact.
void TowerBullet::StartBlast()
{
    bulletparts::StartBlast(*this);
}

void TowerBullet::BlastStep()
{
    bulletparts::BlastStep(*this);
}

// Runs at each late step of the blast. A true result from BlastHits keeps the blast alive for
// another step, and the first false one ends the shot.
void TowerBullet::BlastCheck()
{
    if (!bulletparts::BlastHits(*this))
        Finish();
}

float TowerBullet::GetDamage(Ref<Monster> monster)
{
    return bulletparts::Damage(*this, monster);
}

// Replaces the plain damage of the base. firstContact is false for the touch of a shell that is
// about to burst, so the slow is left to the blast.
void TowerBullet::Hit(Ref<Monster> monster, bool firstContact)
{
    bulletparts::HitWithSlow(*this, monster, firstContact, playHitSound);
}

// A shot without a blast renderer reports a zero size, so callers need no check of their own.
VeltoEngine::Vector3 TowerBullet::GetBlastExtents()
{
    if (!VeltoEngine::Object::Exists(blastRenderer))
        return VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    return blastRenderer->get_bounds().GetExtents();
}

void TowerBullet::OnDrawGizmos()
{
    bulletparts::DrawShellGizmos(*this);
}

// Fields registered without kRunTime, from the prefabs to the slow values, are settings stored
// with the prefab. Those with it belong to a single shot in flight and start fresh each time.
void TowerBullet::DescribeClass(ambrel::ClassBuilder<TowerBullet>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBullet">)
        .VELTO_FIELD(TowerBullet, trailPrefab)
        .VELTO_FIELD(TowerBullet, shellPrefab)
        .VELTO_FIELD(TowerBullet, blastPrefab)
        .VELTO_FIELD(TowerBullet, blastGrowTime)
        .VELTO_FIELD(TowerBullet, tracerPrefab)
        .VELTO_FIELD(TowerBullet, tracerLifetime)
        .VELTO_FIELD(TowerBullet, impactFxId)
        .VELTO_FIELD(TowerBullet, playHitSound)
        .VELTO_FIELD(TowerBullet, speed)
        .VELTO_FIELD(TowerBullet, blastScale)
        .VELTO_FIELD(TowerBullet, blastTime)
        .VELTO_FIELD(TowerBullet, slowFactor)
        .VELTO_FIELD(TowerBullet, slowTime)
        .VELTO_FIELD(TowerBullet, blastScaleSpeed, kRunTime)
        .VELTO_FIELD(TowerBullet, blastCurrentScale, kRunTime)
        .VELTO_FIELD(TowerBullet, finished, kRunTime)
        .VELTO_FIELD(TowerBullet, arrived, kRunTime)
        .VELTO_FIELD(TowerBullet, baseScale, kRunTime)
        .VELTO_FIELD(TowerBullet, hitMonsters, kRunTime)
        .VELTO_FIELD(TowerBullet, tracer, kRunTime)
        .VELTO_FIELD(TowerBullet, tracerTail, kRunTime)
        .VELTO_FIELD(TowerBullet, tracerHead, kRunTime)
        .VELTO_FIELD(TowerBullet, trail, kRunTime)
        .VELTO_FIELD(TowerBullet, trailEmitters, kRunTime)
        .VELTO_FIELD(TowerBullet, shellRenderer, kRunTime)
        .VELTO_FIELD(TowerBullet, blastRenderer, kRunTime)
        .VELTO_FIELD(TowerBullet, queryHits, kRunTime)
        .VELTO_FIELD(TowerBullet, shell, kRunTime)
        .VELTO_METHOD(TowerBullet, HitOnContact, kVirtual)
        .VELTO_METHOD(TowerBullet, StartBlast)
        .VELTO_METHOD(TowerBullet, GetSlowFactor)
        .VELTO_METHOD(TowerBullet, SetSlowFactor)
        .VELTO_METHOD(TowerBullet, GetSlowTime)
        .VELTO_METHOD(TowerBullet, SetSlowTime)
        .VELTO_METHOD(TowerBullet, GetBlastExtents)
        .VELTO_METHOD(TowerBullet, OnDrawGizmos);
}

// A timeLeft of zero or less means no countdown, so the object stays until a time is set; the same
// check prevents a second destruction after the time is up. With 0.05 left and frames of 0.02 the
// value goes 0.03, 0.01, -0.01, and the third update destroys the object. It counts the engine's
// frame time, not GameClock's.
void LifeTime::Update()
{
    if (timeLeft <= 0.0f)
        return;
    timeLeft -= VeltoEngine::Time::get_deltaTime();
    if (timeLeft <= 0.0f)
        VeltoEngine::Object::Destroy(get_gameObject(), 0.0f);
}

void LifeTime::DescribeClass(ambrel::ClassBuilder<LifeTime>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Inne/LifeTime">)
        .VELTO_FIELD(LifeTime, timeLeft)
        .VELTO_METHOD(LifeTime, SetTime);
}
} // namespace tovanix
