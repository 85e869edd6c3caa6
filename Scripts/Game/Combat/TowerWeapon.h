#pragma once
// tovanix.TowerWeapon: the combat values of one tower level and that level's
// reload clock. Every level has its own weapon prefab, so a level change
// brings fresh values; boosters multiply range, reload, damage and slow
// duration in place while their buff lasts. The reload counts game-clock
// steps while the level runs and re-arms the owner's range trigger when it
// completes.
#include <cstdint>

#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class Tower;

class TowerWeapon : public VeltoEngine::MonoBehaviour
{
public:
    int32_t muzzleFxId = 0;
    float fireInterval = 1.0f;
    float range = 1.0f; // diameter of the range circle
    float damage = 1.0f;
    float bulletParamA = 1.0f;
    float bulletParamB = 1.0f;
    float bulletParamC = 1.0f;
    float slowFactor = 100.0f; // percent in the prefab, a factor after Awake
    float slowDuration = 0.0f;
    Ref<VeltoEngine::GameObject> bulletPrefab;
    float rangeBuff = 1.1f;
    VeltoEngine::Vector3 bulletOffset{};
    VeltoEngine::Vector3 muzzleFxOffset{};
    float reloadTimer = 0.0f;
    bool ready = false;
    Ref<Tower> owner;
    Ref<GameClockHandler> tickHandler;

    // Engine messages: converts the slow percentage, finds the owner on the
    // parent and subscribes the reload to the clock step.
    void Awake();
    void OnDestroy();

    void Tick();
    void SetReady(bool value);
    // 1 when ready, else the share of the reload already done.
    float GetChargeFraction();
    float GetReloadTimer() { return reloadTimer; }
    void SetReloadTimer(float value) { reloadTimer = value; }
    bool IsReady() { return ready; }

    static void DescribeClass(ambrel::ClassBuilder<TowerWeapon>& c);
};
} // namespace tovanix
