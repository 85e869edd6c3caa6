/*
 * Strikes a stored target without flying a shell to it. Launch records owner, damage, target and
 * start point and returns 0; the work happens in OnClockStep, which these classes override, so the
 * base's travel and blast phases are not used. Two shots strike on their first step in a running
 * level, while the dual shot first moves a pair of orbs through timed phases. Damage goes through
 * InstantStrike and the shot is then destroyed. The target is tested again before use, because it
 * may vanish between launch and step.
 */
#include "Scripts/Game/Combat/TowerBulletInstant.h"

#include "Scripts/Game/Combat/TowerBulletParts.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
using VeltoEngine::Vector3;

namespace
{
// These shots act only while the level runs: paused or ended, nothing
// advances and nothing is hit.
bool InstantShotLevelRuns()
{
    // The existence test must come first, since GetState needs a level. A shot held back here
    // keeps its target and timers and carries on when the level runs again.
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) && level->GetState() == kLevelRunning;
}

// The effect ids of the two orbs and of the dotted line.
constexpr int32_t kInstantOrbEffectA = 1;
// The second orb and the dotted line share one effect id.
constexpr int32_t kInstantOrbEffectB = 3;
constexpr int32_t kInstantDotEffect = 3;

void InstantStrike(TowerBulletBase& shot, Ref<Monster> monster)
{
    // Damage goes straight to the monster, without the base's Hit or its targeting test. The
    // result of TakeDamage tells CreditKill whether the owner earns a kill.
    bulletparts::CreditKill(monster->TakeDamage(shot.damage), shot.owner);
}
} // namespace

float TowerBulletInstantHit::Launch(Ref<TowerWeapon> weapon, Ref<Monster> monster, Ref<Tower> tower)
{
    owner = tower;
    damage = weapon->damage;
    target = monster;
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    return 0.0f;
}

void TowerBulletInstantHit::OnClockStep()
{
    if (!InstantShotLevelRuns())
        return;
    if (VeltoEngine::Object::Exists(target))
    {
        bulletparts::PlayEffect(hitFxId, target->GetPosition());
        InstantStrike(*this, target);
    }
    // Runs with or without a target, so the shot ends on its first active step and can't strike
    // twice.
    bulletparts::DestroyShot(*this);
}

void TowerBulletInstantHit::DescribeClass(ambrel::ClassBuilder<TowerBulletInstantHit>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletInstantHit">)
        .VELTO_FIELD(TowerBulletInstantHit, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletInstantHit, hitFxId)
        .VELTO_FIELD(TowerBulletInstantHit, target, kRunTime);
}

float TowerBulletSingle::Launch(Ref<TowerWeapon> weapon, Ref<Monster> monster, Ref<Tower> tower)
{
    owner = tower;
    damage = weapon->damage;
    target = monster;
    // The line starts where the shot was spawned: the tower's anchor.
    startPoint = get_transform()->get_position();
    return 0.0f;
}

void TowerBulletSingle::OnClockStep()
{
    if (!InstantShotLevelRuns())
        return;
    if (VeltoEngine::Object::Exists(target))
    {
        // Splits the way into equal steps: with dotCount 4 the dots sit at 25, 50, 75 and 100
        // percent, the last one on the target's centre. The start itself gets no dot.
        const Vector3 step = (target->GetCenter() - startPoint) / static_cast<float>(dotCount);
        for (int32_t i = 0; i < dotCount; ++i)
        {
            // startPoint is used as the moving cursor, so afterwards it holds the end of the line.
            startPoint = startPoint + step;
            bulletparts::PlayEffect(kInstantDotEffect, startPoint);
        }
        InstantStrike(*this, target);
    }
    bulletparts::DestroyShot(*this);
}

void TowerBulletSingle::DescribeClass(ambrel::ClassBuilder<TowerBulletSingle>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletSingle">)
        .VELTO_FIELD(TowerBulletSingle, target, kRunTime)
        .VELTO_FIELD(TowerBulletSingle, dotCount);
}

float TowerBulletDual::Launch(Ref<TowerWeapon> weapon, Ref<Monster> monster, Ref<Tower> tower)
{
    owner = tower;
    damage = weapon->damage;
    target = monster;
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    return 0.0f;
}

// Phase 0 raises the orbs. Phase 2 follows if there is a charge time, otherwise phase 1. Each
// phase starts with timer at 0.
void TowerBulletDual::OnClockStep()
{
    if (!InstantShotLevelRuns())
        return;
    const float delta = GameClock::GetDeltaTime();
    switch (phase)
    {
    case 0:
        Rise(delta);
        break;
    case 1:
        Pull(delta);
        break;
    case 2:
        ChargeAndStrike(delta);
        break;
    default:
        break;
    }
}

// The orbs are only two positions, shown by playing an effect at them on each drawing step.
void TowerBulletDual::DrawOrbs()
{
    bulletparts::PlayEffect(kInstantOrbEffectB, orbB);
    bulletparts::PlayEffect(kInstantOrbEffectA, orbA);
}

void TowerBulletDual::Rise(float delta)
{
    timer += delta;
    float t;
    // A riseTime of 0 goes to the other branch, so there is no division by zero and the orbs
    // appear at full rise.
    if (timer < riseTime)
    {
        t = timer / riseTime;
    }
    else
    {
        t = 1.0f;
        timer = 0.0f;
        phase = chargeTime > 0.0f ? 2 : 1;
    }
    // The rise runs along z, while the height is fixed below. With riseTime 2, timer 0.5 and
    // riseHeight 4, t is 0.25 and the orbs have moved 1 along z, each orbSpread to its side.
    const Vector3 base = startPoint + Vector3(0.0f, 0.0f, t * riseHeight);
    orbA = base + Vector3(orbSpread, 0.0f, 0.0f);
    orbB = base - Vector3(orbSpread, 0.0f, 0.0f);
    orbA.y = 3.0f;
    orbB.y = 3.0f;
    DrawOrbs();
}

void TowerBulletDual::Pull(float delta)
{
    // Without a target the shot ends without dealing damage. ChargeAndStrike relies on this to
    // clear away a shot that found no replacement.
    if (!VeltoEngine::Object::Exists(target))
    {
        bulletparts::DestroyShot(*this);
        return;
    }
    timer += delta;
    if (timer < pullTime)
    {
        const float t = timer / pullTime;
        const Vector3 goal = target->GetPosition();
        const Vector3 toA = goal - orbA;
        // The share of the gap closed is t times the distance, and it is applied anew from the
        // orb's current place. At distance 2 and t 0.25 the factor is 0.5, so the orb moves 1
        // unit.
        orbA = orbA + toA * (t * Vector3::LengthOfVector(toA));
        const Vector3 toB = goal - orbB;
        orbB = orbB + toB * (t * Vector3::LengthOfVector(toB));
        orbA.y = 2.0f;
        orbB.y = 2.0f;
        DrawOrbs();
        return;
    }
    InstantStrike(*this, target);
    bulletparts::DestroyShot(*this);
}

void TowerBulletDual::ChargeAndStrike(float delta)
{
    timer += delta;
    if (timer < chargeTime)
    {
        DrawOrbs();
        return;
    }
    // A target that died during the charge gives way to the first monster
    // of the tower's range.
    if (!VeltoEngine::Object::Exists(target) && VeltoEngine::Object::Exists(owner))
    {
        Ref<Tower::DistanceList> inRange = New<Tower::DistanceList>();
        owner->GetMonstersInRange(inRange);
        if (inRange->Count() > 0)
            target = (*inRange)[0]->monster;
    }
    if (!VeltoEngine::Object::Exists(target))
    {
        // Phase 1 finds no target on the next step and destroys the shot.
        timer = 0.0f;
        phase = 1;
        return;
    }
    Strike();
    timer = 0.0f;
    phase = 1;
}

void TowerBulletDual::Strike()
{
    const Vector3 goal = target->GetPosition();
    const float dots = static_cast<float>(strikeDots);
    // Each orb draws its own dotted trail to the target, ending exactly on it. With strikeDots 0
    // the loops don't run and only the damage remains.
    const Vector3 stepA = (goal - orbA) / dots;
    for (int32_t i = 0; i < strikeDots; ++i)
    {
        orbA = orbA + stepA;
        bulletparts::PlayEffect(kInstantOrbEffectA, orbA);
    }
    const Vector3 stepB = (goal - orbB) / dots;
    for (int32_t i = 0; i < strikeDots; ++i)
    {
        orbB = orbB + stepB;
        bulletparts::PlayEffect(kInstantOrbEffectB, orbB);
    }
    // One strike for both orbs, so damage is dealt once, not per orb.
    InstantStrike(*this, target);
    bulletparts::DestroyShot(*this);
}

void TowerBulletDual::DescribeClass(ambrel::ClassBuilder<TowerBulletDual>& c)
{
    // Target, orb positions, phase and timer belong to a single shot and are not serialized;
    // times, distances and dot counts are settings.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletDual">)
        .VELTO_FIELD(TowerBulletDual, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletDual, target, kRunTime)
        .VELTO_FIELD(TowerBulletDual, orbA, kRunTime)
        .VELTO_FIELD(TowerBulletDual, orbB, kRunTime)
        .VELTO_FIELD(TowerBulletDual, phase, kRunTime)
        .VELTO_FIELD(TowerBulletDual, riseHeight)
        .VELTO_FIELD(TowerBulletDual, orbSpread)
        .VELTO_FIELD(TowerBulletDual, helixTurns)
        .VELTO_FIELD(TowerBulletDual, riseTime)
        .VELTO_FIELD(TowerBulletDual, pullTime)
        .VELTO_FIELD(TowerBulletDual, chargeTime)
        .VELTO_FIELD(TowerBulletDual, timer, kRunTime)
        .VELTO_FIELD(TowerBulletDual, strikeDots);
}
} // namespace tovanix
