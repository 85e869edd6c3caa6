#include "Scripts/Game/Combat/TowerBooster.h"

#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerChargeSprite.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/Level.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
using VeltoEngine::Object;

void TowerBooster::SetBuffedCount(int32_t value)
{
    buffedCount = value;
    if (AchievementTracker::HasInstance())
        AchievementTracker::get_Instance()->CheckTowerValue(value);
}

void TowerBooster::OnAwake()
{
    Tower::OnAwake();
    anchor = get_transform();
    DisableRangeTrigger();
}

void TowerBooster::Fire()
{
    if (Object::Exists(range))
        range->SetArmed(false);
    if (Object::Exists(weapon))
        weapon->SetReady(false);
}

float TowerBooster::GetBuffRadius()
{
    return GetRangeRadius() + 0.1f;
}

bool TowerBooster::IsBuffing()
{
    Ref<TowerManager> manager = TowerManager::get_Instance();
    return Object::Exists(manager) && manager->Boosters()->Contains(Ref<Tower>(this));
}

void TowerBooster::BuffTowersWithin(float radius)
{
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (!Object::Exists(manager))
        return;
    Ref<Tower> self(this);
    Ref<TowerManager::TowerList> reached = manager->GetTowersInRange(Anchor()->get_position(), radius);
    for (int32_t i = 0; i < reached->Count(); ++i)
    {
        Ref<Tower> tower = (*reached)[i];
        // A tower that carries the buff already would have it twice.
        if (Object::Exists(tower) && tower.GetObject() != self.GetObject() && !tower->BuffSources()->Contains(self))
            tower->AddBuff(self);
    }
}

void TowerBooster::TakeBackBuffs()
{
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (!Object::Exists(manager))
        return;
    Ref<Tower> self(this);
    // Read the registry again after every call.
    for (int32_t i = 0; i < manager->Towers()->Count(); ++i)
    {
        Ref<Tower> tower = (*manager->Towers())[i];
        if (Object::Exists(tower) && tower->BuffSources()->Contains(self))
            tower->RemoveBuff(self);
    }
}

void TowerBooster::StartBuffing()
{
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (!Object::Exists(manager) || IsBuffing())
        return;
    BuffTowersWithin(GetBuffRadius());
    manager->AddBooster(Ref<Tower>(this));
}

void TowerBooster::UpdateConstructing()
{
    Ref<Level> level = Level::get_Instance();
    if (!Object::Exists(level) || level->GetState() != kLevelRunning || IsPlacing())
        return;
    // A scaffold without its animation (logged when it was shown) ends the
    // construction at once, with the buffs.
    if (Object::Exists(constructionAnimation) && !AdvanceScaffold())
        return;
    StartBuffing();
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->PlayAt(builtFxId, Anchor()->get_position());
    SetConstructionVisible(false);
    SetState(TowerActive);
    if (Object::Exists(blockedRange))
        blockedRange->SetShown(false);
    if (Object::Exists(range))
        range->Flash();
    if (Object::Exists(towerAnimation))
        towerAnimation->SetAttack();
    SetChargeSpritesActive(true);
    PlaySound(kBoosterBuiltSound);
}

void TowerBooster::Build(bool paid)
{
    Tower::Build(paid);
    // A failed build has destroyed the tower and forgotten the place.
    if (!Object::Exists(Ref<Object>(this)) || !Object::Exists(place))
        return;
    // Built already finished (no scaffold, or restored past construction):
    // the buffs begin now rather than at the end of a construction that
    // will not run.
    if (GetState() != TowerConstructing)
        StartBuffing();
}

bool TowerBooster::Upgrade(bool playFx)
{
    if (!CanChangeLevel())
        return false;
    // Before its buffs begin (a level rebuilt while it is restored) there
    // is nothing to renew: they begin with the build.
    const bool buffing = IsBuffing();
    if (buffing)
        TakeBackBuffs();
    ChangeLevel(playFx);
    if (buffing && Object::Exists(weapon))
        BuffTowersWithin(weapon->range * 0.5f + 0.1f);
    if (Ref<TowerModelReplacedHandler> handlers = modelReplaced)
        handlers->Invoke();
    ForEachChargeSprite([](Ref<TowerChargeSprite> sprite) { sprite->Init(); });
    SetChargeSpritesActive(true);
    return true;
}

void TowerBooster::Sell()
{
    TakeBackBuffs();
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (Object::Exists(manager))
        manager->RemoveBooster(Ref<Tower>(this));
    Tower::Sell();
}

void TowerBooster::DescribeClass(ambrel::ClassBuilder<TowerBooster>& c)
{
    c.Parent<Tower>()
        .VELTO_FIELD(TowerBooster, buffedCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(TowerBooster, SetBuffedCount)
        .VELTO_METHOD(TowerBooster, GetBuffedCount)
        .VELTO_METHOD(TowerBooster, GetBuffRadius)
        .VELTO_METHOD(TowerBooster, IsBuffing);
}
} // namespace tovanix
