/*
 * Implements a tower that attacks in volleys of delayed shots, each aimed at a monster the volley
 * has not yet targeted. Fire only queues the shots; UpdateActive counts their delays down on
 * game-clock time and passes due ones to FireVolleyShot, which picks the target at that moment.
 * The shots of a volley share one list of targeted monsters, which Fire clears. OnAwake works out
 * a local launch point per level and Build turns these into world positions, so Build has to
 * follow OnAwake.
 */
#include "Scripts/Game/Combat/TowerShootAll.h"

#include <cmath>

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Quaternion.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;

struct ShootAllRowSpec
{
    int32_t count;
    Vector3 points[5];
};

// One row per level index. Points run from lowest to highest x, and VolleyPointOf relies on the
// first and last being the outer barrels.
const ShootAllRowSpec kShootAllRows[Tower::kLevelCount] = {
    {1, {Vector3(0.0f, 0.0f, 0.8924261f)}},
    {2, {Vector3(-0.38f, 0.0f, 0.8924261f), Vector3(0.48f, 0.0f, 0.8924261f)}},
    {3, {Vector3(-0.38f, 0.0f, 0.8924261f), Vector3(0.0f, 0.0f, 0.8924261f), Vector3(0.48f, 0.0f, 0.8924261f)}},
    {5,
     {Vector3(-0.53f, 0.0f, 0.8819349f), Vector3(-0.38f, 0.0f, 0.9847568f), Vector3(0.0f, 0.0f, 0.9847568f),
      Vector3(0.48f, 0.0f, 0.9847568f), Vector3(0.63f, 0.0f, 0.8819349f)}},
};

// Restores the weapon's muzzle offset however the launch ends, so a throwing
// projectile cannot leave the weapon shifted for every later shot.
class ShootAllOffsetGuard
{
public:
    // The weapon must not be null, as its offset is read here. The old value is saved before the
    // body overwrites it.
    ShootAllOffsetGuard(Ref<TowerWeapon> weapon, float offsetX)
        : m_Weapon(weapon)
        , m_Saved(weapon->bulletOffset.x)
    {
        m_Weapon->bulletOffset.x = offsetX;
    }
    // The weapon may be gone by the time the launch ends, so it is tested before the write.
    ~ShootAllOffsetGuard()
    {
        if (Object::Exists(m_Weapon))
            m_Weapon->bulletOffset.x = m_Saved;
    }
    ShootAllOffsetGuard(const ShootAllOffsetGuard&) = delete;
    ShootAllOffsetGuard& operator=(const ShootAllOffsetGuard&) = delete;

private:
    Ref<TowerWeapon> m_Weapon;
    float m_Saved;
};
} // namespace

void TowerShootAll::QueuedShot::DescribeClass(ambrel::ClassBuilder<QueuedShot>& c)
{
    c.VELTO_FIELD(QueuedShot, delay).VELTO_FIELD(QueuedShot, offsetX).VELTO_FIELD(QueuedShot, origin);
}

void TowerShootAll::BarrelRow::DescribeClass(ambrel::ClassBuilder<BarrelRow>& c)
{
    c.VELTO_FIELD(BarrelRow, points);
}

Ref<Array<TowerShootAll::BarrelRow>> TowerShootAll::MakeBarrelOffsets()
{
    Ref<Array<BarrelRow>> rows = Array<BarrelRow>::New(kLevelCount);
    for (int32_t level = 0; level < kLevelCount; ++level)
    {
        const ShootAllRowSpec& spec = kShootAllRows[level];
        Ref<BarrelRow> row = New<BarrelRow>();
        row->points = Array<Vector3>::New(spec.count);
        for (int32_t i = 0; i < spec.count; ++i)
            (*row->points)[i] = spec.points[i];
        (*rows)[level] = row;
    }
    return rows;
}

// Reduces a row, which needs at least one point, to one launch point: the middle between the outer
// barrels, moved by 0.2 in z, since sin(5 * 0.31415927) is 1. For the second level x is (-0.38 +
// 0.48) / 2 = 0.05 and z is 0.8924261 + 0.2 = 1.0924261. A single barrel is returned as it is,
// without the 0.2.
Vector3 TowerShootAll::VolleyPointOf(Ref<BarrelRow> row)
{
    const int32_t count = row->points->Count();
    const Vector3 first = (*row->points)[0];
    if (count == 1)
        return first;
    const Vector3 last = (*row->points)[count - 1];
    const Vector3 along = last - first;
    const float length = Vector3::LengthOfVector(along);
    const Vector3 middle = first + Vector3::NormalizeVector(along) * (5.0f * length / 10.0f);
    return middle + Vector3(0.0f, 0.0f, 0.2f) * std::sin(5.0f * 0.31415927f);
}

// Created on first use, so callers need not test for null. The pointer is borrowed; queuedShots
// keeps the list alive.
TowerShootAll::QueuedList* TowerShootAll::Queued()
{
    if (queuedShots.GetObject() == nullptr)
        queuedShots = New<QueuedList>();
    return queuedShots.Get();
}

TowerShootAll::QueuedList* TowerShootAll::Pool()
{
    if (shotPool.GetObject() == nullptr)
        shotPool = New<QueuedList>();
    return shotPool.Get();
}

void TowerShootAll::OnAwake()
{
    Tower::OnAwake();
    barrelOffsets = MakeBarrelOffsets();
    volleyPoints = Array<Vector3>::New(kLevelCount);
    for (int32_t level = 0; level < kLevelCount; ++level)
        (*volleyPoints)[level] = VolleyPointOf((*barrelOffsets)[level]);
    targetsInRange = New<DistanceList>();
    targetedThisVolley = New<MonsterList>();
    Queued();
    Pool();
    anchor = get_transform();
}

void TowerShootAll::Build(bool paid)
{
    Tower::Build(paid);
    // A build that lost its place has destroyed the tower.
    if (!Object::Exists(Ref<Object>(this)) || !Object::Exists(place) || volleyPoints.GetObject() == nullptr)
        return;
    const Vector3 origin = Anchor()->get_position();
    // Adds the position in place, so this must run once per tower: a second pass would add it
    // again. Rotation and scale play no part in the result.
    for (int32_t level = 0; level < volleyPoints->Count(); ++level)
        (*volleyPoints)[level] = (*volleyPoints)[level] + origin;
}

void TowerShootAll::Fire()
{
    // The refusals come before any state changes, so a refused call leaves the range armed and the
    // weapon ready.
    if (Object::Exists(towerAnimation) && towerAnimation->IsChangingLevel())
        return;
    if (!IsBuilt() || !AnyTargetInRange())
        return;
    if (targetedThisVolley.GetObject() == nullptr)
        targetedThisVolley = New<MonsterList>();
    targetedThisVolley->Clear();
    // While IsPlacing() holds, no shots are queued, yet the disarming, sound and animation below
    // still run.
    if (!IsPlacing())
    {
        const int32_t level = GetLevelIndex();
        const int32_t shots =
            shotsPerLevel.GetObject() != nullptr && level < shotsPerLevel->Count() ? (*shotsPerLevel)[level] : 0;
        const Vector3 origin = volleyPoints.GetObject() != nullptr && level < volleyPoints->Count()
                                   ? (*volleyPoints)[level]
                                   : Anchor()->get_position();
        const float muzzleX = Object::Exists(weapon) ? weapon->bulletOffset.x : 0.0f;
        for (int32_t k = 1; k <= shots; ++k)
        {
            // Odd shots go to negative x and even ones to positive, each further out. Three shots
            // get -1, +2 and -3 times spreadStep plus the weapon's own muzzle x, after 1, 2 and 3
            // times shotInterval, so even the first waits one interval.
            const float side = (k % 2 == 1) ? -1.0f : 1.0f;
            QueueShot(origin, spreadStep * static_cast<float>(k) * side + muzzleX,
                      static_cast<float>(k) * shotInterval);
        }
    }
    // Disarming the range keeps its trigger from calling Fire again on the next clock step.
    if (Object::Exists(range))
        range->SetArmed(false);
    if (Object::Exists(weapon))
        weapon->SetReady(false);
    StartCoroutineFromEnumerator(DelayedMuzzleFx());
    PlaySound(fireSoundId);
    if (Object::Exists(towerAnimation))
        towerAnimation->SetAttack();
}

// Reuses a pooled record where there is one. All three fields are written, so nothing of an
// earlier shot is left over.
void TowerShootAll::QueueShot(Vector3 origin, float offsetX, float delay)
{
    QueuedList* pool = Pool();
    Ref<QueuedShot> shot;
    if (pool->Count() > 0)
    {
        shot = (*pool)[0];
        pool->RemoveAt(0);
    }
    else
    {
        shot = New<QueuedShot>();
    }
    shot->delay = delay;
    shot->offsetX = offsetX;
    shot->origin = origin;
    Queued()->Add(shot);
}

void TowerShootAll::UpdateActive()
{
    QueuedList* queued = Queued();
    const float step = GameClock::GetDeltaTime();
    // Runs from the back so that RemoveAt does not shift entries still to be visited.
    for (int32_t i = queued->Count() - 1; i >= 0; --i)
    {
        // A shot can end the tower or change the queue: read it again.
        if (i >= queued->Count())
            continue;
        Ref<QueuedShot> shot = (*queued)[i];
        shot->delay -= step;
        if (shot->delay > 0.0f)
            continue;
        queued->RemoveAt(i);
        // The record can go back to the pool before the shot because origin and offset are passed
        // by value; reusing it during the launch cannot change this shot.
        Pool()->Add(shot);
        FireVolleyShot(shot->origin, shot->offsetX);
        if (!Object::Exists(Ref<Object>(this)))
            return;
    }
}

// The target is chosen at launch time, so a monster that has left the range since Fire is not
// picked. With 5 shots and the same 3 monsters in range throughout, three shots launch and the
// other two end without firing.
void TowerShootAll::FireVolleyShot(Vector3 origin, float offsetX)
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!Object::Exists(monsters) || !Object::Exists(range) || !Object::Exists(weapon))
        return;
    if (targetsInRange.GetObject() == nullptr)
        targetsInRange = New<DistanceList>();
    if (targetedThisVolley.GetObject() == nullptr)
        targetedThisVolley = New<MonsterList>();
    monsters->CollectTargetsInRange(targetsInRange, Ref<Tower>(this), range->GetCenter(), range->GetRadius());
    Ref<Monster> target;
    for (int32_t i = 0; i < targetsInRange->Count(); ++i)
    {
        Ref<Monster> candidate = (*targetsInRange)[i]->monster;
        if (!targetedThisVolley->Contains(candidate))
        {
            target = candidate;
            break;
        }
    }
    if (target.GetObject() == nullptr)
        return;
    Ref<VeltoEngine::GameObject> prefab = weapon->bulletPrefab;
    if (!Object::Exists(prefab))
    {
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(Text("TowerShootAll::FireVolleyShot(): the weapon has no bullet prefab")),
            Ref<Object>(this));
        return;
    }
    Ref<VeltoEngine::GameObject> shot =
        Object::InstantiateAtInParent(prefab, origin, VeltoEngine::Quaternion::Identity(), Anchor());
    Ref<TowerBulletBase> bullet = shot->GetComponent<TowerBulletBase>();
    if (bullet.GetObject() != nullptr)
    {
        // Launch takes no offset argument, so the sideways offset is set on the weapon itself. The
        // guard has to live until the call returns.
        ShootAllOffsetGuard guard(weapon, offsetX);
        bullet->Launch(weapon, target, Ref<Tower>(this));
    }
    // The launch may have ended the tower.
    if (Object::Exists(Ref<Object>(this)) && targetedThisVolley.GetObject() != nullptr)
        targetedThisVolley->Add(target);
}

void TowerShootAll::DescribeClass(ambrel::ClassBuilder<TowerShootAll>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<Tower>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerShootAll">)
        .VELTO_FIELD(TowerShootAll, spreadStep)
        .VELTO_FIELD(TowerShootAll, shotInterval)
        .VELTO_FIELD(TowerShootAll, shotsPerLevel)
        .VELTO_FIELD(TowerShootAll, barrelOffsets, kRunTime)
        .VELTO_FIELD(TowerShootAll, volleyPoints, kRunTime)
        .VELTO_FIELD(TowerShootAll, targetsInRange, kRunTime)
        .VELTO_FIELD(TowerShootAll, targetedThisVolley, kRunTime)
        .VELTO_FIELD(TowerShootAll, queuedShots, kRunTime)
        .VELTO_FIELD(TowerShootAll, shotPool, kRunTime)
        .VELTO_METHOD(TowerShootAll, QueueShot)
        .VELTO_METHOD(TowerShootAll, FireVolleyShot);
}
} // namespace tovanix
