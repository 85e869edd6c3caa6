#include "Scripts/Game/Combat/TowerBooster.h"

#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/AchievementTracker.h"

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

void TowerBooster::Sell()
{
    Ref<TowerManager> manager = TowerManager::get_Instance();
    if (Object::Exists(manager))
    {
        Ref<TowerBooster> self(this);
        Ref<TowerManager::TowerList> reached = manager->GetTowersInRange(Anchor()->get_position(), GetBuffRadius());
        for (int32_t i = 0; i < reached->Count(); ++i)
        {
            Ref<Tower> tower = (*reached)[i];
            // Only towers that carry this buff give it back.
            if (Object::Exists(tower) && tower->BuffSources()->Contains(Ref<Tower>(self)))
                tower->RemoveBuff(Ref<Tower>(self));
        }
        manager->RemoveBooster(Ref<Tower>(self));
    }
    Tower::Sell();
}

void TowerBooster::DescribeClass(ambrel::ClassBuilder<TowerBooster>& c)
{
    c.Parent<Tower>()
        .VELTO_FIELD(TowerBooster, buffedCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(TowerBooster, SetBuffedCount)
        .VELTO_METHOD(TowerBooster, GetBuffedCount)
        .VELTO_METHOD(TowerBooster, GetBuffRadius);
}
} // namespace tovanix
