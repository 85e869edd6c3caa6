#include "Scripts/Game/Combat/TowerBullet.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/Level.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
int32_t BulletLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return level.GetObject() != nullptr ? level->GetState() : 0;
}
} // namespace

void TowerBulletBase::SubscribeClock()
{
    stepHandler = GameClockHandler::Create<&TowerBulletBase::OnClockStep>(Ref<TowerBulletBase>(this));
    postStepHandler = GameClockHandler::Create<&TowerBulletBase::OnClockPostStep>(Ref<TowerBulletBase>(this));
    GameClock::AddStepped(stepHandler);
    GameClock::AddSteppedLate(postStepHandler);
}

void TowerBulletBase::UnsubscribeClock()
{
    if (stepHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(stepHandler);
    if (postStepHandler.GetObject() != nullptr)
        GameClock::RemoveSteppedLate(postStepHandler);
    stepHandler = nullptr;
    postStepHandler = nullptr;
}

void TowerBulletBase::OnClockStep()
{
    const int32_t levelState = BulletLevelState();
    if (levelState != 2 && levelState != 4)
        return;
    if (state == BulletTravel)
        TravelStep();
    else if (state == BulletBlast)
        BlastStep();
}

void TowerBulletBase::OnClockPostStep()
{
    if (BulletLevelState() != 2)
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

void TowerBulletBase::Hit(Ref<Monster> monster, bool)
{
    // The kill callback may destroy the tower: read the owner again after it.
    if (monster->TakeDamage(damage) && VeltoEngine::Object::Exists(owner))
        owner->OnKill();
}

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
    state = BulletFinished;
    VeltoEngine::Object::Destroy(get_gameObject(), 0.0f);
}

void TowerBulletBase::SetVisible(bool value)
{
    visible = value;
    Ref<VeltoEngine::Transform> own = get_transform();
    if (own->get_childCount() > 0)
        own->GetChild(0)->get_gameObject()->SetActive(value);
}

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
        .VELTO_METHOD(TowerBulletBase, Launch, kVirtual)
        .VELTO_METHOD(TowerBulletBase, LaunchAt, kVirtual)
        .VELTO_METHOD(TowerBulletBase, Finish, kVirtual)
        .VELTO_METHOD(TowerBulletBase, GetOwner)
        .VELTO_METHOD(TowerBulletBase, GetVisible)
        .VELTO_METHOD(TowerBulletBase, SetVisible);
}
} // namespace tovanix
