/*
 * Lets a tower link with another and shoot at it when a suitable monster stands between the two.
 * Fire picks the partner, records the link on both ends if the partner is of the same class, and
 * queues a shot; UpdateActive expires the links and launches queued shots through FireAtPosition.
 * A link lasts for the weapon's fire interval and keeps the same pair from linking again
 * meanwhile. Much of the code tests objects for existence again, because animations and bullets
 * can run code that destroys towers.
 */
#include "Scripts/Game/Combat/TowerLinkBeam.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Quaternion.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;

// A tower without a weapon counts as having its muzzle at its own position.
Vector3 LinkBeamMuzzleOf(Ref<Tower> tower)
{
    Ref<TowerWeapon> weapon = tower->GetWeapon();
    const Vector3 offset = Object::Exists(weapon) ? weapon->bulletOffset : Vector3(0.0f, 0.0f, 0.0f);
    return tower->get_transform()->get_position() + offset;
}
} // namespace

// Counts down and reports the end, but leaves removal to UpdateActive, which is walking the list
// at that moment.
bool TowerLinkBeam::LinkRecord::Tick()
{
    timeLeft -= GameClock::GetDeltaTime();
    return timeLeft <= 0.0f;
}

void TowerLinkBeam::LinkRecord::DescribeClass(ambrel::ClassBuilder<LinkRecord>& c)
{
    c.VELTO_FIELD(LinkRecord, key)
        .VELTO_FIELD(LinkRecord, partner)
        .VELTO_FIELD(LinkRecord, timeLeft)
        .VELTO_METHOD(LinkRecord, Tick);
}

void TowerLinkBeam::PointShot::DescribeClass(ambrel::ClassBuilder<PointShot>& c)
{
    c.VELTO_FIELD(PointShot, point).VELTO_FIELD(PointShot, delay);
}

// Creates the list on first use, so callers such as a partner's HasLinkTo get a valid list even
// before OnAwake.
TowerLinkBeam::LinkList* TowerLinkBeam::Links()
{
    if (links.GetObject() == nullptr)
        links = New<LinkList>();
    return links.Get();
}

TowerLinkBeam::PointShotList* TowerLinkBeam::PointShots()
{
    if (pointShots.GetObject() == nullptr)
        pointShots = New<PointShotList>();
    return pointShots.Get();
}

void TowerLinkBeam::OnAwake()
{
    Tower::OnAwake();
    Links();
    PointShots();
    // This list and the two after it are working storage, kept as fields so that they are reused
    // instead of being created on every call.
    expiredLinks = New<ObjectList>();
    partners = New<TowerList>();
    monstersNearby = New<DistanceList>();
    anchor = get_transform();
}

void TowerLinkBeam::Build(bool paid)
{
    Tower::Build(paid);
    // A build that lost its place has destroyed the tower.
    if (!Object::Exists(Ref<Object>(this)) || !Object::Exists(place))
        return;
    // Registered before the achievement check, so that the check already finds this tower.
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (Object::Exists(manager))
        manager->AddLinkTower(Ref<Tower>(this));
    // The cluster achievement asks the registry, so only with a tracker.
    if (AchievementTracker::HasInstance() && Object::Exists(TowerManager::get_Instance()))
        AchievementTracker::CheckTowerPattern();
}

bool TowerLinkBeam::HasLinkKey(Ref<VeltoEngine::GameObject> key)
{
    LinkList* list = Links();
    // Keys match by identity: it must be the very same game object.
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i]->key.GetObject() == key.GetObject())
            return true;
    return false;
}

bool TowerLinkBeam::HasLinkTo(Ref<Tower> other)
{
    return other.GetObject() != nullptr && HasLinkKey(other->get_gameObject());
}

void TowerLinkBeam::RemoveLink(Ref<VeltoEngine::GameObject> key)
{
    LinkList* list = Links();
    for (int32_t i = list->Count() - 1; i >= 0; --i)
        if ((*list)[i]->key.GetObject() == key.GetObject())
            list->RemoveAt(i);
}

// Replacing an existing record also restarts its time, so a renewed link runs for the full new
// period.
void TowerLinkBeam::AddLink(Ref<Tower> partner, float time)
{
    Ref<VeltoEngine::GameObject> key = partner->get_gameObject();
    // One record per partner, as a keyed table would keep it.
    RemoveLink(key);
    Ref<LinkRecord> link = New<LinkRecord>();
    link->key = key;
    link->partner = partner;
    link->timeLeft = time;
    Links()->Add(link);
}

// The receiving half of a link: the partner notes the firing tower, so its own Fire will not
// choose the same pair while the link lasts.
void TowerLinkBeam::AcceptLink(Ref<Tower> from, float time)
{
    if (!Object::Exists(from))
        return;
    AddLink(from, time);
    Ref<TowerAnimation> animation = from->GetTowerAnimation();
    if (Object::Exists(animation))
        animation->SetAttack();
}

// Each early return before a partner is found leaves range and weapon as they were, so the attack
// can be tried again later.
void TowerLinkBeam::Fire()
{
    if (Object::Exists(towerAnimation) && towerAnimation->IsChangingLevel())
        return;
    if (!IsBuilt() || IsPlacing())
        return;
    Ref<TowerManager> manager = TowerManager::get_Instance();
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!Object::Exists(manager) || !Object::Exists(monsters) || !Object::Exists(range) || !Object::Exists(weapon))
        return;
    manager->CollectLinkPartners(partners, Ref<Tower>(this));
    if (partners.GetObject() == nullptr || partners->Count() == 0)
        return;
    if (monstersNearby.GetObject() == nullptr)
        monstersNearby = New<DistanceList>();
    monsters->CollectTouching(monstersNearby, range->GetCenter(), range->GetRadius());
    // Only monsters with monsterType 0 can trigger a link. Going backwards keeps RemoveAt from
    // skipping entries.
    for (int32_t i = monstersNearby->Count() - 1; i >= 0; --i)
    {
        Ref<Monster> monster = (*monstersNearby)[i]->monster;
        if (!Object::Exists(monster) || monster->monsterType != 0)
            monstersNearby->RemoveAt(i);
    }
    // Leaves before any partner is examined, since no segment could contain a monster.
    if (monstersNearby->Count() == 0)
        return;

    const Vector3 start = Anchor()->get_position() + weapon->bulletOffset + linkOffset;
    Ref<Tower> partner;
    // The first partner that qualifies is taken, in the order the manager supplied them, not the
    // nearest or the one with the most monsters in between.
    for (int32_t i = 0; i < partners->Count(); ++i)
    {
        Ref<Tower> candidate = (*partners)[i];
        if (!Object::Exists(candidate) || HasLinkTo(candidate))
            continue;
        // The link may be recorded on the partner's side alone, so both sides are asked.
        Ref<TowerLinkBeam> other = As<TowerLinkBeam>(candidate);
        if (other.GetObject() != nullptr && other->HasLinkTo(Ref<Tower>(this)))
            continue;
        const Vector3 end = LinkBeamMuzzleOf(candidate) + linkOffset;
        if (monsters->AnyAlongSegment(monstersNearby, start, end))
        {
            partner = candidate;
            break;
        }
    }
    if (partner.GetObject() == nullptr)
        return;

    // Read before AcceptLink, so both ends are given the same time. With an interval of 2, each
    // record expires after 2 seconds of game clock.
    const float interval = weapon->fireInterval;
    if (Ref<TowerLinkBeam> other = As<TowerLinkBeam>(partner))
        other->AcceptLink(Ref<Tower>(this), interval);
    // AcceptLink plays an animation, which may call back: read again.
    if (!Object::Exists(Ref<Object>(this)) || !Object::Exists(partner))
        return;
    AddLink(partner, interval);
    Ref<PointShot> shot = New<PointShot>();
    // The shot aims at the plain muzzle; linkOffset serves only the segment test above.
    shot->point = LinkBeamMuzzleOf(partner);
    shot->delay = attackDelay;
    PointShots()->Add(shot);

    // Muzzle effects are started at both ends, the partner's here and this tower's own at the end
    // of the method.
    Ref<TowerWeapon> partnerWeapon = partner->GetWeapon();
    const Vector3 fxOffset = Object::Exists(partnerWeapon) ? partnerWeapon->muzzleFxOffset : Vector3(0.0f, 0.0f, 0.0f);
    StartCoroutineFromEnumerator(DelayedFxAt(partner->get_transform()->get_position() + fxOffset));
    // Done only once the link is settled, so the reload is not spent on an attempt without a
    // partner.
    if (Object::Exists(range))
        range->SetArmed(false);
    if (Object::Exists(weapon))
        weapon->SetReady(false);
    if (Object::Exists(towerAnimation))
        towerAnimation->SetAttack();
    StartCoroutineFromEnumerator(DelayedMuzzleFx());
}

void TowerLinkBeam::UpdateActive()
{
    LinkList* list = Links();
    if (expiredLinks.GetObject() == nullptr)
        expiredLinks = New<ObjectList>();
    // Expired keys are gathered first and removed in a second pass, because removing during this
    // forward walk would skip the next link and leave it without its tick.
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<LinkRecord> link = (*list)[i];
        if (link->Tick())
            expiredLinks->Add(link->key);
    }
    for (int32_t i = 0; i < expiredLinks->Count(); ++i)
        RemoveLink((*expiredLinks)[i]);
    expiredLinks->Clear();

    PointShotList* shots = PointShots();
    const float step = GameClock::GetDeltaTime();
    // A shot leaves the list before it is fired, so it cannot be launched twice if firing leads
    // back here. The repeated index test covers a list that became shorter meanwhile.
    for (int32_t i = shots->Count() - 1; i >= 0; --i)
    {
        if (i >= shots->Count())
            continue;
        Ref<PointShot> shot = (*shots)[i];
        shot->delay -= step;
        if (shot->delay > 0.0f)
            continue;
        shots->RemoveAt(i);
        FireAtPosition(shot->point);
        if (!Object::Exists(Ref<Object>(this)))
            return;
    }
}

// Launches at a point instead of a monster, so the beam reaches the partner even if the monster
// that triggered it has died or moved on.
void TowerLinkBeam::FireAtPosition(Vector3 point)
{
    if (!Object::Exists(weapon))
        return;
    Ref<VeltoEngine::GameObject> prefab = weapon->bulletPrefab;
    if (!Object::Exists(prefab))
    {
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(Text("TowerLinkBeam::FireAtPosition(): the weapon has no bullet prefab")),
            Ref<Object>(this));
        return;
    }
    // The bullet becomes a child of the anchor and therefore moves with it.
    Ref<VeltoEngine::Transform> origin = Anchor();
    Ref<VeltoEngine::GameObject> shot =
        Object::InstantiateAtInParent(prefab, origin->get_position(), VeltoEngine::Quaternion::Identity(), origin);
    Ref<TowerBulletBase> bullet = shot->GetComponent<TowerBulletBase>();
    // A prefab without a bullet component launches nothing, but the sound still plays.
    if (bullet.GetObject() != nullptr)
        bullet->LaunchAt(weapon, Ref<Tower>(this), point);
    // The launch can end with this tower destroyed, so that is tested before the sound is played.
    if (Object::Exists(Ref<Object>(this)))
        PlaySound(fireSoundId);
}

void TowerLinkBeam::DescribeClass(ambrel::ClassBuilder<TowerLinkBeam>& c)
{
    // linkOffset is the one field here registered without the flag; links and queued shots are not
    // stored and start out empty.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<Tower>()
        .VELTO_FIELD(TowerLinkBeam, linkOffset)
        .VELTO_FIELD(TowerLinkBeam, pointShots, kRunTime)
        .VELTO_FIELD(TowerLinkBeam, links, kRunTime)
        .VELTO_FIELD(TowerLinkBeam, expiredLinks, kRunTime)
        .VELTO_FIELD(TowerLinkBeam, partners, kRunTime)
        .VELTO_FIELD(TowerLinkBeam, monstersNearby, kRunTime)
        .VELTO_METHOD(TowerLinkBeam, RemoveLink)
        .VELTO_METHOD(TowerLinkBeam, HasLinkTo)
        .VELTO_METHOD(TowerLinkBeam, AcceptLink)
        .VELTO_METHOD(TowerLinkBeam, GetLinkCount);
}
} // namespace tovanix
