/*
 * Gives some tower kinds their own attack or payout on top of the common tower. The aimed shot and
 * the bank share one pattern: an event queues an entry with the attack delay, and UpdateActive
 * counts the entries down on the game clock and acts when one runs out. Acting can call back into
 * other code, so an entry is removed before it is acted on, and the tower's own existence is
 * tested afterwards. The bank hears of cleared waves through a handler that OnAwake adds and
 * OnStop removes.
 */
#include "Scripts/Game/Combat/TowerKinds.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerChargeSprite.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;
} // namespace

void TowerBasic::DescribeClass(ambrel::ClassBuilder<TowerBasic>& c)
{
    c.Parent<Tower>();
}

// ---- aimed shot ----

void TowerAimedShot::Fire()
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!Object::Exists(monsters) || !Object::Exists(range))
        return;
    Ref<Monster> target = monsters->GetFurthestInRange(Ref<Tower>(this), range->GetCenter(), range->GetRadius());
    // No target: the range stays armed for the next step.
    if (target.GetObject() == nullptr)
        return;
    range->SetArmed(false);
    if (Object::Exists(weapon))
        weapon->SetReady(false);
    if (Object::Exists(towerAnimation))
        towerAnimation->SetAttack();
    // The animation may call back: the target's position is read now.
    PendingShots()->Add(TowerPendingShot::Make(attackDelay, target->GetCenter()));
}

void TowerAimedShot::UpdateActive()
{
    ShotList* shots = PendingShots();
    const float step = GameClock::GetDeltaTime();
    // Backwards, so that RemoveAt does not shift entries still to be visited. The index is tested
    // again inside because firing may have shortened the list.
    for (int32_t i = shots->Count() - 1; i >= 0; --i)
    {
        if (i >= shots->Count())
            continue;
        Ref<TowerPendingShot> shot = (*shots)[i];
        shot->delay -= step;
        if (shot->delay > 0.0f)
            continue;
        shots->RemoveAt(i);
        FireAtPosition(shot->targetPosition);
        // The shot may have led to this tower's destruction; its members must not be touched after
        // that.
        if (!Object::Exists(Ref<Object>(this)))
            return;
    }
    if (Object::Exists(weapon))
        ForEachChargeSprite([&](Ref<TowerChargeSprite> sprite) { sprite->Update(weapon->GetChargeFraction()); });
}

void TowerAimedShot::DescribeClass(ambrel::ClassBuilder<TowerAimedShot>& c)
{
    c.Parent<Tower>();
}

void TowerRedSlow::DescribeClass(ambrel::ClassBuilder<TowerRedSlow>& c)
{
    c.Parent<TowerAimedShot>();
}

// ---- bank ----

TowerGeneral::TimerList* TowerGeneral::Timers()
{
    if (payoutTimers.GetObject() == nullptr)
        payoutTimers = New<TimerList>();
    return payoutTimers.Get();
}

// The handler is stored because OnStop needs the same one to unsubscribe, and the null test keeps
// a repeated call from subscribing twice, which would pay each wave double.
void TowerGeneral::OnAwake()
{
    Tower::OnAwake();
    Timers();
    if (waveClearedHandler.GetObject() == nullptr)
    {
        waveClearedHandler = System::Action<Ref<Wave>>::Create<&TowerGeneral::OnWaveCompleted>(Ref<TowerGeneral>(this));
        GameStatus::add_WaveCleared(waveClearedHandler);
    }
}

void TowerGeneral::OnStop()
{
    Tower::OnStop();
    if (waveClearedHandler.GetObject() != nullptr)
        GameStatus::remove_WaveCleared(waveClearedHandler);
    waveClearedHandler = nullptr;
}

void TowerGeneral::OnWaveCompleted(Ref<Wave>)
{
    QueuePayout();
}

void TowerGeneral::QueuePayout()
{
    // During a level change the payout is dropped, not postponed.
    if (Object::Exists(towerAnimation) && towerAnimation->IsChangingLevel())
        return;
    if (Object::Exists(towerAnimation))
        towerAnimation->SetAttack();
    Timers()->Add(attackDelay);
}

// Timers stand still while the level is not running or the tower is being placed, so a queued
// payout waits rather than being lost.
void TowerGeneral::UpdateActive()
{
    Ref<Level> level = Level::get_Instance();
    if (!Object::Exists(level) || level->GetState() != kLevelRunning || IsPlacing())
        return;
    TimerList* timers = Timers();
    const float step = GameClock::GetDeltaTime();
    for (int32_t i = timers->Count() - 1; i >= 0; --i)
    {
        if (i >= timers->Count())
            continue;
        const float left = (*timers)[i] - step;
        if (left > 0.0f)
        {
            (*timers)[i] = left;
            continue;
        }
        timers->RemoveAt(i);
        PayInterest();
        if (!Object::Exists(Ref<Object>(this)))
            return;
    }
}

// A share of 0.15 of 250 gives 37, remainder 7, and pays 40; 34 would pay 30. Anything below 5
// becomes 0, for which PayInterest spawns no coins.
int32_t TowerGeneral::PayoutFor(float share, float money)
{
    const int32_t amount = static_cast<int32_t>(share * money);
    const int32_t remainder = amount % 10;
    return remainder >= 5 ? amount - remainder + 10 : amount - remainder;
}

// The bank's weapon damage serves as the share. The money is read when the timer runs out, so what
// the player spends or earns during the delay changes the payout.
void TowerGeneral::PayInterest()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!Object::Exists(status) || !Object::Exists(weapon))
        return;
    const int32_t amount = PayoutFor(weapon->damage, status->GetMoney());
    if (amount <= 0)
        return;
    if (CoinsManager::HasLiveInstance())
        CoinsManager::get_Instance()->SpawnCoins(Anchor()->get_position() + weapon->bulletOffset,
                                                 Vector3(0.0f, 0.0f, 1.0f), static_cast<float>(amount));
}

void TowerGeneral::Build(bool paid)
{
    Tower::Build(paid);
    // The base build can fail to get a place or destroy the tower; the button must then stay on
    // the bar.
    if (!Object::Exists(Ref<Object>(this)) || !Object::Exists(place))
        return;
    // The bank does not shoot, so its range object is switched off.
    if (Object::Exists(range))
        range->get_gameObject()->SetActive(false);
    // Only one bank may stand: its button leaves the tower bar.
    if (GUICamera::HasLiveInstance())
        GUICamera::get_Instance()->RemoveSpecialTowerButton();
    if (!Object::Exists(Ref<Object>(this)))
        return;
    ForEachChargeSprite(
        [&](Ref<TowerChargeSprite> sprite)
        {
            sprite->SetActive(true, weapon);
            // Overrides the weapon's charge that SetActive has just shown, so the sprites begin at
            // their first frame.
            sprite->Update(0.0f);
        });
}

// After the base sale only the camera's static access is used, not this tower, which may already
// be gone.
void TowerGeneral::Sell()
{
    Tower::Sell();
    if (GUICamera::HasLiveInstance())
        GUICamera::get_Instance()->AddSpecialTowerButton();
}

void TowerGeneral::DescribeClass(ambrel::ClassBuilder<TowerGeneral>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<Tower>()
        .VELTO_FIELD(TowerGeneral, payoutTimers, kRunTime)
        .VELTO_FIELD(TowerGeneral, waveClearedHandler, kRunTime)
        .VELTO_METHOD(TowerGeneral, QueuePayout)
        .VELTO_METHOD(TowerGeneral, PayInterest)
        .VELTO_METHOD(TowerGeneral, OnWaveCompleted);
}
} // namespace tovanix
