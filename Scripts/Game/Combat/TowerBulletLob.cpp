/*
 * Moves and resolves two shots: one that flies an arc and bursts where it lands, and one that lies
 * as a line between two anchors and hurts what touches it. Both must have run SubscribeClock
 * before a launch, since that fills cachedTransform and spawns the drawn parts. The launch copies
 * the weapon's numbers into the shot, so later steps read only the shot's fields. The lob moves
 * from TravelStep to the blast steps once it lands, while the ray is in BulletBlast from creation.
 * In both, the weapon's damage is turned into a per-second rate, and hitMonsters remembers who has
 * already had a first contact.
 */
#include "Scripts/Game/Combat/TowerBulletLob.h"

#include <cmath>
#include <numbers>

#include "Scripts/Game/Combat/TowerBulletParts.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
using VeltoEngine::Vector3;

// Create calls the base SubscribeClock by its qualified name, so it does not come back into this
// override. Without a shell prefab it logs an error and leaves shellRenderer empty; the shot still
// flies and lands, which is why later uses test for the shell.
void TowerBulletLob::SubscribeClock()
{
    bulletparts::Create(*this);
}

// The monster's position is read once, here. The lob keeps flying to that point even if the
// monster walks on, and the monster must exist at the call.
float TowerBulletLob::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    return LaunchAt(weapon, tower, target->GetPosition());
}

float TowerBulletLob::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, Vector3 point)
{
    flightDistance = bulletparts::Launch(*this, weapon, tower, point);
    // StartBlast destroys this same object through shellRenderer, so every later use tests it with
    // Exists.
    shellObject =
        VeltoEngine::Object::Exists(shellRenderer) ? shellRenderer->get_gameObject() : Ref<VeltoEngine::GameObject>();
    // Every lob lands after the weapon's flight time, whatever the distance.
    speed = flightDistance / speed;
    return flightDistance;
}

// The distance left is measured before the move, so the step either fits wholly or lands the shot,
// and it cannot overshoot. A launch at the muzzle itself has speed 0 and nothing left to fly; 0 <
// 0 fails and it lands at once, without reaching the division by flightDistance.
void TowerBulletLob::TravelStep()
{
    const float step = speed * GameClock::GetDeltaTime();
    Vector3 position = cachedTransform->get_position();
    const float remaining = Vector3::DistanceBetween(position, targetPoint);
    if (step < remaining)
    {
        position = position + direction * step;
        cachedTransform->set_position(position);
        // The arc rises up the screen (z); only the drawn parts follow it.
        const float lift = arcHeight * std::sin((1.0f - remaining / flightDistance) * std::numbers::pi_v<float>);
        // With arcHeight 0.5 and 3 of 6 units left, the sine is sin(pi/2) = 1 and the lift is 0.5;
        // at the start and the end it is 0. The root must move before the shell and trail are
        // placed: they are its children, and a later move of the root would carry them off the
        // arc.
        arcPoint = position + Vector3(0.0f, 0.0f, lift);
        bulletparts::SnapToGround(arcPoint);
        if (VeltoEngine::Object::Exists(shellObject))
            shellObject->get_transform()->set_position(arcPoint);
        if (VeltoEngine::Object::Exists(trail))
            trail->get_transform()->set_position(arcPoint);
    }
    else
    {
        arcPoint = targetPoint;
        bulletparts::SnapToGround(arcPoint);
        cachedTransform->set_position(arcPoint);
        if (VeltoEngine::Object::Exists(shellObject))
            shellObject->get_transform()->set_position(arcPoint);
        arrived = true;
        // This test also guards StartBlast, which divides the damage by blastTime.
        if (blastTime <= 0.0f)
        {
            bulletparts::SetTrailEmission(*this, false);
            bulletparts::PlayImpact(*this);
            Finish();
        }
        else
        {
            bulletparts::StartBlast(*this);
        }
    }
    // The tracer's head takes the root's position, not arcPoint, so the tracer stays on the
    // straight path below the arc.
    bulletparts::UpdateTracer(*this);
}

void TowerBulletLob::BlastStep()
{
    bulletparts::BlastStep(*this);
}

// BlastHits returns true while blastTime lasts, even if it touched nobody or has no blast
// renderer; false means the time is up. Each monster enters hitMonsters once, so the count is of
// different monsters reached, not of hits.
void TowerBulletLob::BlastCheck()
{
    if (bulletparts::BlastHits(*this))
        return;
    bulletparts::EnsureLists(*this);
    AchievementTracker::get_Instance()->CheckShotTargets(hitMonsters->Count());
    Finish();
}

// In flight this is the full damage. In the blast, 100 damage over 0.5 s becomes 200 per second; a
// step of 0.05 s on a monster halfway to the edge gives 200 * 0.05 * 0.5 = 5. The edge includes
// the monster's own radius.
float TowerBulletLob::GetDamage(Ref<Monster> monster)
{
    return bulletparts::Damage(*this, monster);
}

void TowerBulletLob::Hit(Ref<Monster> monster, bool firstContact)
{
    bulletparts::HitWithSlow(*this, monster, firstContact, true);
}

void TowerBulletLob::OnDrawGizmos()
{
    bulletparts::DrawShellGizmos(*this);
}

void TowerBulletLob::DescribeClass(ambrel::ClassBuilder<TowerBulletLob>& c)
{
    // Fields flagged kRunTime are filled at creation, launch or later and are not saved. Of the
    // others, the launch overwrites speed, blastScale, blastTime, slowFactor and slowTime from the
    // weapon, so values set on the prefab last only for the rest, such as arcHeight and
    // blastGrowTime. The list follows the header's order.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletLob">)
        .VELTO_FIELD(TowerBulletLob, trailPrefab)
        .VELTO_FIELD(TowerBulletLob, shellPrefab)
        .VELTO_FIELD(TowerBulletLob, blastPrefab)
        .VELTO_FIELD(TowerBulletLob, blastGrowTime)
        .VELTO_FIELD(TowerBulletLob, tracerPrefab)
        .VELTO_FIELD(TowerBulletLob, tracerLifetime)
        .VELTO_FIELD(TowerBulletLob, impactFxId)
        .VELTO_FIELD(TowerBulletLob, speed)
        .VELTO_FIELD(TowerBulletLob, blastScale)
        .VELTO_FIELD(TowerBulletLob, blastTime)
        .VELTO_FIELD(TowerBulletLob, slowFactor)
        .VELTO_FIELD(TowerBulletLob, slowTime)
        .VELTO_FIELD(TowerBulletLob, blastScaleSpeed, kRunTime)
        .VELTO_FIELD(TowerBulletLob, blastCurrentScale, kRunTime)
        .VELTO_FIELD(TowerBulletLob, arrived, kRunTime)
        .VELTO_FIELD(TowerBulletLob, baseScale, kRunTime)
        .VELTO_FIELD(TowerBulletLob, hitMonsters, kRunTime)
        .VELTO_FIELD(TowerBulletLob, tracer, kRunTime)
        .VELTO_FIELD(TowerBulletLob, tracerTail, kRunTime)
        .VELTO_FIELD(TowerBulletLob, tracerHead, kRunTime)
        .VELTO_FIELD(TowerBulletLob, trail, kRunTime)
        .VELTO_FIELD(TowerBulletLob, trailEmitters, kRunTime)
        .VELTO_FIELD(TowerBulletLob, shellRenderer, kRunTime)
        .VELTO_FIELD(TowerBulletLob, blastRenderer, kRunTime)
        .VELTO_FIELD(TowerBulletLob, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletLob, shell, kRunTime)
        .VELTO_FIELD(TowerBulletLob, arcHeight)
        .VELTO_FIELD(TowerBulletLob, flightDistance, kRunTime)
        .VELTO_FIELD(TowerBulletLob, shellObject, kRunTime)
        .VELTO_FIELD(TowerBulletLob, arcPoint, kRunTime)
        .VELTO_METHOD(TowerBulletLob, GetSlowFactor)
        .VELTO_METHOD(TowerBulletLob, SetSlowFactor)
        .VELTO_METHOD(TowerBulletLob, GetSlowTime)
        .VELTO_METHOD(TowerBulletLob, SetSlowTime)
        .VELTO_METHOD(TowerBulletLob, OnDrawGizmos);
}

// ---- the ground ray ----

void TowerBulletTwin::SubscribeClock()
{
    cachedTransform = get_transform();
    bulletparts::EnsureLists(*this);
    if (VeltoEngine::Object::Exists(rayPrefab))
        ray = bulletparts::SpawnChild(rayPrefab, cachedTransform->get_position(),
                                      rayPrefab->get_transform()->get_rotation(), cachedTransform);
    else
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Ground ray has no ray prefab"), get_gameObject());
    // There is no flight: GetDamage works with the per-second rate from the first step.
    state = BulletBlast;
    baseScale = cachedTransform->get_localScale();
    TowerBulletBase::SubscribeClock();
}

float TowerBulletTwin::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    return LaunchAt(weapon, tower, target->GetPosition());
}

float TowerBulletTwin::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, Vector3 point)
{
    owner = tower;
    targetPoint = point;
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    cachedTransform->set_position(startPoint);
    const Vector3 toTarget = targetPoint - startPoint;
    const float distance = Vector3::LengthOfVector(toTarget);
    direction = Vector3::NormalizeVector(toTarget);
    damage = weapon->damage;
    rayScale = weapon->bulletParamB;
    rayTime = weapon->bulletParamC;
    slowFactor = weapon->slowFactor;
    slowTime = weapon->slowDuration;
    // ChildNamed gives null for a missing ray, so a failed spawn ends in the log message below;
    // without both anchors BlastCheck hits nobody.
    Ref<VeltoEngine::Transform> tail = bulletparts::ChildNamed(ray, bulletparts::kTailName);
    Ref<VeltoEngine::Transform> head = tail.GetObject() != nullptr
                                           ? bulletparts::ChildNamed(tail->get_gameObject(), bulletparts::kHeadName)
                                           : Ref<VeltoEngine::Transform>();
    if (tail.GetObject() == nullptr || head.GetObject() == nullptr)
        VeltoEngine::Debug::LogAsMessage(Text("Ground ray anchors not found"));
    // The head is a child of the tail, so the tail is turned and placed first; doing it after the
    // head would drag the head off headPoint.
    if (tail.GetObject() != nullptr)
    {
        rayTail = tail->get_gameObject();
        tail->set_rotation(bulletparts::AlongDirection(direction));
        tail->set_position(startPoint);
    }
    headPoint = targetPoint + weapon->bulletOffset;
    headPoint.y = bulletparts::GroundBase();
    if (head.GetObject() != nullptr)
    {
        rayHead = head->get_gameObject();
        head->set_position(headPoint);
    }
    // Total damage becomes a rate: 30 over a rayTime of 1.5 s is 20 per second. BlastStep counts
    // rayTime down, so the division belongs here, while it still holds the full duration.
    damage = damage / rayTime;
    // Growing from scale 1 to 3 in 0.5 s gives a speed of 4 per second.
    if (rayGrowTime > 0.0f)
        rayScaleSpeed = (rayScale - rayCurrentScale) / rayGrowTime;
    return distance;
}

// Ends the ray itself when its time is up, where the lob leaves that to BlastCheck.
void TowerBulletTwin::BlastStep()
{
    const float delta = GameClock::GetDeltaTime();
    rayTime -= delta;
    if (rayTime <= 0.0f)
    {
        Finish();
        return;
    }
    if (rayGrowTime > 0.0f)
    {
        rayGrowTime -= delta;
        // The last growing step assigns rayScale outright, so rounding and uneven steps leave no
        // error in the final size.
        if (rayGrowTime > 0.0f)
            rayCurrentScale += rayScaleSpeed * delta;
        else
            rayCurrentScale = rayScale;
        cachedTransform->set_localScale(Vector3(rayCurrentScale, rayCurrentScale, rayCurrentScale));
    }
}

void TowerBulletTwin::BlastCheck()
{
    Ref<MonsterManager> monsters = bulletparts::Monsters();
    if (rayTime <= 0.0f || monsters.GetObject() == nullptr || !VeltoEngine::Object::Exists(rayTail) ||
        !VeltoEngine::Object::Exists(rayHead))
        return;
    bulletparts::EnsureLists(*this);
    monsters->CollectAlongSegment(queryHits, rayTail->get_transform()->get_position(),
                                  rayHead->get_transform()->get_position());
    const int32_t count = queryHits->Count();
    // Hits can run callbacks that change the list. The first bound ignores entries added
    // meanwhile, the second stops the index from running past a shortened list.
    for (int32_t i = 0; i < count && i < queryHits->Count(); ++i)
    {
        Ref<Monster> monster = (*queryHits)[i]->monster;
        if (hitMonsters->Contains(monster))
        {
            HitIfTargetable(monster, false);
            continue;
        }
        hitMonsters->Add(monster);
        HitIfTargetable(monster, true);
        monster->Stun();
    }
    queryHits->Clear();
}

// No falloff here, unlike the lob's blast: at 20 per second a step of 0.02 s costs 0.4 anywhere
// along the ray.
float TowerBulletTwin::GetDamage(Ref<Monster>)
{
    // On the ray the per-second rate for as long as the monster touches it.
    return state == BulletBlast ? damage * GameClock::GetDeltaTime() : damage;
}

// HitWithSlow calls back into GetDamage, so a first contact also costs just one step's damage,
// plus the slow and the hit sound. The owner is credited if the monster dies.
void TowerBulletTwin::Hit(Ref<Monster> monster, bool firstContact)
{
    bulletparts::HitWithSlow(*this, monster, firstContact, true);
}

void TowerBulletTwin::OnDrawGizmos()
{
    if (VeltoEngine::Object::Exists(rayTail) && VeltoEngine::Object::Exists(rayHead))
        EffectGizmos::DrawLine(rayTail->get_transform()->get_position(), rayHead->get_transform()->get_position());
}

void TowerBulletTwin::DescribeClass(ambrel::ClassBuilder<TowerBulletTwin>& c)
{
    // Only rayGrowTime and rayPrefab keep their prefab values through a launch; the other
    // unflagged fields are overwritten from the weapon.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletTwin">)
        .VELTO_FIELD(TowerBulletTwin, rayGrowTime)
        .VELTO_FIELD(TowerBulletTwin, rayPrefab)
        .VELTO_FIELD(TowerBulletTwin, rayScale)
        .VELTO_FIELD(TowerBulletTwin, rayTime)
        .VELTO_FIELD(TowerBulletTwin, slowFactor)
        .VELTO_FIELD(TowerBulletTwin, slowTime)
        .VELTO_FIELD(TowerBulletTwin, rayScaleSpeed, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, rayCurrentScale, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, baseScale, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, hitMonsters, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, rayTail, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, rayHead, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, ray, kRunTime)
        .VELTO_FIELD(TowerBulletTwin, headPoint, kRunTime)
        .VELTO_METHOD(TowerBulletTwin, GetSlowFactor)
        .VELTO_METHOD(TowerBulletTwin, SetSlowFactor)
        .VELTO_METHOD(TowerBulletTwin, GetSlowTime)
        .VELTO_METHOD(TowerBulletTwin, SetSlowTime)
        .VELTO_METHOD(TowerBulletTwin, OnDrawGizmos);
}
} // namespace tovanix
