/*
 * Animates beam shots and deals their damage on the game clock. Launch picks the aim point and
 * hands it to LaunchAt, which stores the timings, lays out the beam and returns a length.
 * TravelStep then drives phase from 1 through 3 to 0 and calls Finish at the end. For the laser
 * and the link beam, TravelCheck queries the beam's segment; it reads the damageTime that the step
 * counts down, and fills the hitMonsters list that the step counts at the end. The ray pair has no
 * check, because its Launch has already dealt the damage.
 */
#include "Scripts/Game/Combat/TowerBulletBeam.h"

#include <algorithm>

#include "Scripts/Game/Combat/TowerBulletParts.h"
#include "Scripts/Game/Combat/TowerLinkBeam.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
// The share of a phase done; a phase of no length is done at once.
float BeamShare(float timer, float length)
{
    // With timer 0.5 and length 2 the share is 0.25. Callers clamp the timer to the length first,
    // so the share stays at or below 1.
    return length > 0.0f ? timer / length : 1.0f;
}

void BeamMaterialOffset(Ref<VeltoEngine::Renderer> renderer, Vector2 offset)
{
    // A beam without this renderer simply skips the texture animation.
    if (VeltoEngine::Object::Exists(renderer))
        renderer->get_material()->set_mainTextureOffset(offset);
}
} // namespace

// ---- the laser ----

float TowerBulletLaser::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    return LaunchAt(weapon, tower, target->GetCenter());
}

// The whole damage window is bulletParamC, and a third of it goes to growing and a third to
// holding. A value of 3 gives 3 of damage, 1 of growth and 1 of hold. The end frames have their
// own length, frameCount times frameTime, so they may outlast the damage.
float TowerBulletLaser::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, Vector3 point)
{
    owner = tower;
    damage = weapon->damage;
    damageTime = weapon->bulletParamC;
    growTime = damageTime / 3.0f;
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    // Keeps the beam just above height zero even if the muzzle offset puts it at or below.
    startPoint.y = std::max(0.001f, startPoint.y);
    // The beam always has its full length, aimed level with the muzzle.
    direction = Vector3::NormalizeVector(Vector3(point.x, startPoint.y, point.z) - startPoint);
    // The end point depends on the aim only for its direction. From (0, 1, 0) towards (3, 0.5, 4)
    // the direction is (0.6, 0, 0.8), and a beamLength of 10 ends at (6, 1, 8), beyond the target.
    // TravelCheck damages along this same segment.
    targetPoint = startPoint + direction * beamLength;
    // Zero must reach the line before the first step, or the beam would show at its old width
    // until growth begins.
    width = 0.0f;
    if (VeltoEngine::Object::Exists(beamLine))
    {
        Ref<Array<Vector3>> ends = Array<Vector3>::New(2);
        (*ends)[0] = startPoint;
        (*ends)[1] = targetPoint;
        beamLine->SetPositions(ends);
    }
    ApplyWidth();
    return beamLength;
}

// Both ends get the same width, so the beam doesn't taper.
void TowerBulletLaser::ApplyWidth()
{
    if (!VeltoEngine::Object::Exists(beamLine))
        return;
    beamLine->set_startWidth(width);
    beamLine->set_endWidth(width);
}

void TowerBulletLaser::ApplyOffset(Vector2 offset)
{
    if (VeltoEngine::Object::Exists(beamLine))
        BeamMaterialOffset(Ref<VeltoEngine::Renderer>(beamLine), offset);
}

// Damage time runs down in each phase, independently of the animation. When a phase ends, its
// timer is set to exactly growTime and the leftover of the step is dropped, so long steps stretch
// the animation slightly but not the damage window.
void TowerBulletLaser::TravelStep()
{
    const float delta = GameClock::GetDeltaTime();
    damageTime -= delta;
    switch (phase)
    {
    case 1:
        scroll += scrollSpeed * delta;
        phaseTimer += delta;
        if (phaseTimer >= growTime)
        {
            phaseTimer = growTime;
            phase = 2;
        }
        width = BeamShare(phaseTimer, growTime) * maxWidth;
        ApplyWidth();
        ApplyOffset(Vector2(scroll, 0.0f));
        break;
    case 2:
        scroll += scrollSpeed * delta;
        // Growth left phaseTimer at growTime, so the hold counts that same amount back down. The
        // width isn't touched here and stays at maxWidth.
        phaseTimer -= delta;
        if (phaseTimer <= 0.0f)
        {
            phaseTimer = growTime;
            phase = 3;
        }
        ApplyOffset(Vector2(scroll, 0.0f));
        break;
    case 3:
        scroll += scrollSpeed * delta;
        frameTimer += delta;
        // The timer restarts at zero without carrying a remainder, so at most one frame passes per
        // step, however long the step is.
        if (frameTimer >= frameTime)
        {
            frameTimer = 0.0f;
            frameIndex += 1;
            if (frameIndex >= frameCount)
            {
                frameIndex = 0;
                phase = 0;
                // TravelCheck creates the lists only while damage time is left. A beam that never
                // got that far would have no hitMonsters to count here.
                bulletparts::EnsureLists(*this);
                // Counts distinct monsters touched over the beam's whole life, since TravelCheck
                // adds each one once. This has to come before Finish.
                AchievementTracker::get_Instance()->CheckLaserTargets(hitMonsters->Count());
                Finish();
            }
        }
        // The frames are stacked along the texture's second axis: with frameCount 4 the offsets
        // are 0, 0.25, 0.5 and 0.75. After the last frame the index is already back at 0.
        ApplyOffset(Vector2(scroll, static_cast<float>(frameIndex) / static_cast<float>(frameCount)));
        break;
    default:
        break;
    }
}

void TowerBulletLaser::TravelCheck()
{
    Ref<MonsterManager> monsters = bulletparts::Monsters();
    // Past the damage window the beam is only a picture, and the query is skipped.
    if (damageTime <= 0.0f || monsters.GetObject() == nullptr)
        return;
    bulletparts::EnsureLists(*this);
    monsters->CollectAlongSegment(queryHits, startPoint, targetPoint);
    const int32_t count = queryHits->Count();
    // The count is taken once, so entries added during the loop are not visited. The second test
    // rereads the length, which keeps the index valid if a hit shortens the list.
    for (int32_t i = 0; i < count && i < queryHits->Count(); ++i)
    {
        Ref<Monster> monster = (*queryHits)[i]->monster;
        if (hitMonsters->Contains(monster))
        {
            HitIfTargetable(monster, false);
            continue;
        }
        // Remembering the monster makes later post-steps report it as a repeated contact, so
        // firstContact is true, and Stun is called, once per monster and beam.
        hitMonsters->Add(monster);
        HitIfTargetable(monster, true);
        monster->Stun();
    }
    queryHits->Clear();
}

void TowerBulletLaser::DescribeClass(ambrel::ClassBuilder<TowerBulletLaser>& c)
{
    // Fields marked kRunTime are private and not serialized; the unmarked ones are the settings a
    // prefab carries.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletLaser">)
        .VELTO_FIELD(TowerBulletLaser, maxWidth)
        .VELTO_FIELD(TowerBulletLaser, beamLength)
        .VELTO_FIELD(TowerBulletLaser, frameCount)
        .VELTO_FIELD(TowerBulletLaser, frameTime)
        .VELTO_FIELD(TowerBulletLaser, scrollSpeed)
        .VELTO_FIELD(TowerBulletLaser, beamLine)
        .VELTO_FIELD(TowerBulletLaser, phase, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, damageTime, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, hitMonsters, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, phaseTimer, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, growTime, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, frameTimer, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, frameIndex, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, width, kRunTime)
        .VELTO_FIELD(TowerBulletLaser, scroll, kRunTime);
}

// ---- the ray pair ----

float TowerBulletRayPair::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    // The whole damage lands now; the beams only animate afterwards.
    bulletparts::CreditKill(target->TakeDamage(weapon->damage), tower);
    // One position serves both the effect and the far ends of the two lines, so they meet at the
    // same spot.
    const Vector3 position = target->GetPosition();
    if (hitFxId != 0)
        bulletparts::PlayEffect(hitFxId, position);
    return LaunchAt(weapon, tower, position);
}

// Calling this directly draws the beams without damaging anything, because only Launch touches a
// monster. The lines are set once and don't follow the tower or the target afterwards.
float TowerBulletRayPair::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, Vector3 point)
{
    owner = tower;
    damage = weapon->damage;
    beamTime = weapon->bulletParamC;
    phaseTime = beamTime / 3.0f;
    targetPoint = point;
    const Vector3 origin = tower->get_transform()->get_position();
    const Vector3 offset = weapon->bulletOffset;
    // The offset is mirrored on the world's x axis, not the tower's own. With the tower at the
    // origin and an offset of (0.5, 1, 0), lineA starts at (0.5, 1, 0) and lineB at (-0.5, 1, 0).
    const Vector3 mirrored = origin + Vector3(-offset.x, offset.y, offset.z);
    if (VeltoEngine::Object::Exists(lineA))
    {
        lineA->SetPosition(0, origin + offset);
        lineA->SetPosition(1, point);
    }
    if (VeltoEngine::Object::Exists(lineB))
    {
        lineB->SetPosition(0, mirrored);
        lineB->SetPosition(1, point);
    }
    return Vector3::DistanceBetween(mirrored, point);
}

// The three phases are equally long and differ only in how they count: up, down, down. With
// bulletParamC 0.6 each lasts about 0.2. Once phase is 0 the default case returns early and the
// texture stays still.
void TowerBulletRayPair::TravelStep()
{
    const float delta = GameClock::GetDeltaTime();
    beamTime -= delta;
    switch (phase)
    {
    case 1:
        phaseTimer += delta;
        if (phaseTimer >= phaseTime)
        {
            phaseTimer = phaseTime;
            phase = 2;
        }
        break;
    case 2:
        phaseTimer -= delta;
        if (phaseTimer <= 0.0f)
        {
            phaseTimer = phaseTime;
            phase = 3;
        }
        break;
    case 3:
        phaseTimer -= delta;
        if (phaseTimer <= 0.0f)
        {
            phaseTimer = 0.0f;
            phase = 0;
            Finish();
        }
        break;
    default:
        return;
    }
    // The step that calls Finish also reaches this point, since phase 3 breaks out of the switch
    // instead of returning.
    frameTimer += delta;
    if (frameTimer >= frameTime)
    {
        frameTimer = 0.0f;
        // The test for a positive count avoids a remainder by zero; without frames the offset
        // stays at 0.
        frameIndex = frameCount > 0 ? (frameIndex + 1) % frameCount : 0;
    }
    textureOffset.y = frameCount > 0 ? static_cast<float>(frameIndex) / static_cast<float>(frameCount) : 0.0f;
    BeamMaterialOffset(Ref<VeltoEngine::Renderer>(lineA), textureOffset);
    BeamMaterialOffset(Ref<VeltoEngine::Renderer>(lineB), textureOffset);
}

void TowerBulletRayPair::DescribeClass(ambrel::ClassBuilder<TowerBulletRayPair>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletLaser">)
        .VELTO_FIELD(TowerBulletRayPair, frameCount)
        .VELTO_FIELD(TowerBulletRayPair, frameTime)
        .VELTO_FIELD(TowerBulletRayPair, hitFxId)
        .VELTO_FIELD(TowerBulletRayPair, lineA)
        .VELTO_FIELD(TowerBulletRayPair, lineB)
        .VELTO_FIELD(TowerBulletRayPair, phase, kRunTime)
        .VELTO_FIELD(TowerBulletRayPair, beamTime, kRunTime)
        .VELTO_FIELD(TowerBulletRayPair, phaseTimer, kRunTime)
        .VELTO_FIELD(TowerBulletRayPair, phaseTime, kRunTime)
        .VELTO_FIELD(TowerBulletRayPair, frameTimer, kRunTime)
        .VELTO_FIELD(TowerBulletRayPair, frameIndex, kRunTime)
        .VELTO_FIELD(TowerBulletRayPair, textureOffset, kRunTime);
}

// ---- the link beam ----

float TowerBulletTwin1::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    return LaunchAt(weapon, tower, target->GetCenter());
}

float TowerBulletTwin1::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, Vector3 point)
{
    owner = tower;
    // The beam stays where it was laid, whatever its tower's anchor does.
    get_transform()->SetParent(Ref<VeltoEngine::Transform>());
    damage = weapon->damage;
    damageTime = weapon->bulletParamC;
    // Grow, hold and shrink take a third each, so the animation and the damage window end at about
    // the same time.
    phaseTime = damageTime / 3.0f;
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    // Raising both ends to the higher one keeps the beam level: a muzzle at 1.0 and a target
    // centre at 0.4 both become 1.0.
    const float height = std::max(startPoint.y, point.y);
    startPoint.y = height;
    point.y = height;
    targetPoint = point;
    width = 0.0f;
    // A link tower's damage segment starts at its link line (the muzzle at
    // the common height plus its linkOffset), the line it found a monster
    // on; any other tower's starts at the muzzle, not at the origin.
    segmentStart = startPoint;
    if (Ref<TowerLinkBeam> link = As<TowerLinkBeam>(tower))
        segmentStart = startPoint + link->linkOffset;
    const Vector3 toTarget = targetPoint - startPoint;
    const float distance = Vector3::LengthOfVector(toTarget);
    direction = Vector3::NormalizeVector(toTarget);
    if (VeltoEngine::Object::Exists(beamRenderer))
    {
        Ref<VeltoEngine::Material> material = beamRenderer->get_material();
        Vector2 tiling = material->get_mainTextureScale();
        // Tiling follows the length so the pattern isn't stretched: a distance of 6 at 0.5 tiles
        // per unit repeats it 3 times.
        tiling.x = distance * tilesPerUnit;
        material->set_mainTextureScale(tiling);
    }
    if (VeltoEngine::Object::Exists(beamBody))
    {
        // The body's x axis is turned along the beam, scaled to the distance and centred on the
        // midpoint. A body one unit long with a central pivot therefore reaches exactly from
        // muzzle to target. Its z scale is the width, still 0 here.
        beamBody->set_rotation(VeltoEngine::Quaternion::FromToRotation(Vector3(1.0f, 0.0f, 0.0f), direction));
        beamBody->set_localScale(Vector3(distance, 1.0f, width));
        beamBody->set_position(startPoint + direction * (distance / 2.0f));
    }
    return distance;
}

// Only z changes; x holds the beam's length set at launch and must survive.
void TowerBulletTwin1::ApplyWidth()
{
    if (!VeltoEngine::Object::Exists(beamBody))
        return;
    Vector3 scale = beamBody->get_localScale();
    scale.z = width;
    beamBody->set_localScale(scale);
}

void TowerBulletTwin1::ApplyOffset()
{
    BeamMaterialOffset(beamRenderer, Vector2(scroll, 0.0f));
}

void TowerBulletTwin1::TravelStep()
{
    const float delta = GameClock::GetDeltaTime();
    damageTime -= delta;
    // The scroll uses the engine's frame time, while the phase timers use the game clock's.
    if (phase >= 1 && phase <= 3)
        scroll += scrollSpeed * VeltoEngine::Time::get_deltaTime();
    switch (phase)
    {
    case 1:
        phaseTimer += delta;
        // Clamping drops the leftover time. With a phaseTime of 1 and steps of 0.4, growth ends on
        // the third step, at 1.2 elapsed.
        if (phaseTimer >= phaseTime)
        {
            phaseTimer = phaseTime;
            phase = 2;
        }
        width = BeamShare(phaseTimer, phaseTime) * maxWidth;
        ApplyWidth();
        break;
    case 2:
        phaseTimer -= delta;
        if (phaseTimer <= 0.0f)
        {
            phaseTimer = phaseTime;
            phase = 3;
        }
        break;
    case 3:
        phaseTimer -= delta;
        if (phaseTimer <= 0.0f)
        {
            phaseTimer = 0.0f;
            phase = 0;
            // The lists may not exist yet if no check ran within the damage window.
            bulletparts::EnsureLists(*this);
            AchievementTracker::get_Instance()->CheckShotTargets(hitMonsters->Count());
            Finish();
        }
        // On the finishing step phaseTimer is 0, so the body is also set to zero width. A phase of
        // no length gives 0 here, where BeamShare would answer 1 and flash the full width.
        width = phaseTime > 0.0f ? phaseTimer / phaseTime * maxWidth : 0.0f;
        ApplyWidth();
        break;
    default:
        return;
    }
    ApplyOffset();
}

void TowerBulletTwin1::TravelCheck()
{
    Ref<MonsterManager> monsters = bulletparts::Monsters();
    // The step has already reduced damageTime, so a beam launched with no damage time hits
    // nothing.
    if (damageTime <= 0.0f || monsters.GetObject() == nullptr)
        return;
    bulletparts::EnsureLists(*this);
    monsters->CollectAlongSegment(queryHits, segmentStart, targetPoint);
    const int32_t count = queryHits->Count();
    for (int32_t i = 0; i < count && i < queryHits->Count(); ++i)
    {
        Ref<Monster> monster = (*queryHits)[i]->monster;
        // The link beam runs along the ground: flying kinds pass over it.
        if (monster->GetMonsterType() != 0)
            continue;
        if (hitMonsters->Contains(monster))
        {
            HitIfTargetable(monster, false);
            continue;
        }
        // Added before the targeting test, so a monster refused now counts as a repeated contact
        // later and is not stunned by this beam. It still counts for the achievement; skipped
        // flying kinds don't.
        hitMonsters->Add(monster);
        if (HitIfTargetable(monster, true))
            monster->Stun();
    }
    queryHits->Clear();
}

void TowerBulletTwin1::DescribeClass(ambrel::ClassBuilder<TowerBulletTwin1>& c)
{
    // Segment, timers and lists are rebuilt for each shot, so they are kept out of serialization.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletTwin1">)
        .VELTO_FIELD(TowerBulletTwin1, maxWidth)
        .VELTO_FIELD(TowerBulletTwin1, frameCount)
        .VELTO_FIELD(TowerBulletTwin1, frameTime)
        .VELTO_FIELD(TowerBulletTwin1, beamBody)
        .VELTO_FIELD(TowerBulletTwin1, beamRenderer)
        .VELTO_FIELD(TowerBulletTwin1, scrollSpeed)
        .VELTO_FIELD(TowerBulletTwin1, tilesPerUnit)
        .VELTO_FIELD(TowerBulletTwin1, phase, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, damageTime, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, hitMonsters, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, phaseTimer, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, phaseTime, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, segmentStart, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, width, kRunTime)
        .VELTO_FIELD(TowerBulletTwin1, scroll, kRunTime)
        .VELTO_METHOD(TowerBulletTwin1, GetWidth)
        .VELTO_METHOD(TowerBulletTwin1, SetWidth);
}
} // namespace tovanix
