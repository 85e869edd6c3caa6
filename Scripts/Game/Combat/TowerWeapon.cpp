/*
 * Runs a weapon's reload as a countdown on the stepped game clock. Awake subscribes Tick and
 * OnDestroy takes it off again. Tick counts reloadTimer down while the level runs and the weapon
 * is not ready; on completion it sets ready and arms the owning tower's range. SetReady(false)
 * starts the next reload.
 */
#include "Scripts/Game/Combat/TowerWeapon.h"

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Flow/Level.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
void TowerWeapon::Awake()
{
    // A prefab value of 50 becomes 0.5. The division is done in place, so it may run only once per
    // instance.
    slowFactor /= 100.0f;
    // A weapon without a parent keeps a null owner; Tick then still reloads but arms no range.
    Ref<VeltoEngine::Transform> parent = get_transform()->get_parent();
    if (parent.GetObject() != nullptr)
        owner = parent->GetComponent<Tower>();
    tickHandler = GameClockHandler::Create<&TowerWeapon::Tick>(Ref<TowerWeapon>(this));
    GameClock::AddStepped(tickHandler);
}

void TowerWeapon::OnDestroy()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
    tickHandler = nullptr;
}

void TowerWeapon::Tick()
{
    Ref<Level> level = Level::get_Instance();
    if (level.GetObject() == nullptr || level->GetState() != kLevelRunning || ready)
        return;
    reloadTimer -= GameClock::GetDeltaTime();
    if (reloadTimer > 0.0f)
        return;
    // Refilled at completion, not at the shot; the early return above keeps it at the full
    // interval while ready.
    reloadTimer = fireInterval;
    ready = true;
    // Re-arming lets the range trigger on this very step's post-step.
    if (VeltoEngine::Object::Exists(owner))
        owner->SetRangeArmed(true);
}

void TowerWeapon::SetReady(bool value)
{
    ready = value;
    reloadTimer = value ? 0.0f : fireInterval;
}

float TowerWeapon::GetChargeFraction()
{
    // Tick leaves a ready weapon with a full timer, which the formula below would read as 1 - 1 =
    // 0.
    if (ready)
        return 1.0f;
    // With an interval of 2 and 0.5 left the share is 1 - 0.25 = 0.75.
    return 1.0f - reloadTimer / fireInterval;
}

void TowerWeapon::DescribeClass(ambrel::ClassBuilder<TowerWeapon>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerWeapon">)
        .VELTO_FIELD(TowerWeapon, muzzleFxId)
        .VELTO_FIELD(TowerWeapon, fireInterval)
        .VELTO_FIELD(TowerWeapon, range)
        .VELTO_FIELD(TowerWeapon, damage)
        .VELTO_FIELD(TowerWeapon, bulletParamA)
        .VELTO_FIELD(TowerWeapon, bulletParamB)
        .VELTO_FIELD(TowerWeapon, bulletParamC)
        .VELTO_FIELD(TowerWeapon, slowFactor)
        .VELTO_FIELD(TowerWeapon, slowDuration)
        .VELTO_FIELD(TowerWeapon, bulletPrefab)
        .VELTO_FIELD(TowerWeapon, rangeBuff)
        .VELTO_FIELD(TowerWeapon, bulletOffset)
        .VELTO_FIELD(TowerWeapon, muzzleFxOffset)
        .VELTO_FIELD(TowerWeapon, reloadTimer, kRunTime)
        .VELTO_FIELD(TowerWeapon, ready, kRunTime)
        .VELTO_FIELD(TowerWeapon, owner, kRunTime)
        .VELTO_FIELD(TowerWeapon, tickHandler, kRunTime)
        .VELTO_METHOD(TowerWeapon, SetReady)
        .VELTO_METHOD(TowerWeapon, GetChargeFraction)
        .VELTO_METHOD(TowerWeapon, GetReloadTimer)
        .VELTO_METHOD(TowerWeapon, SetReloadTimer)
        .VELTO_METHOD(TowerWeapon, IsReady)
        .VELTO_METHOD(TowerWeapon, Tick);
}
} // namespace tovanix
