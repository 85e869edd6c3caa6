#include "Scripts/Game/Combat/TowerBooster.h"

#include "Scripts/Game/Flow/AchievementTracker.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void TowerBooster::SetBuffedCount(int32_t value)
{
    buffedCount = value;
    if (AchievementTracker::HasInstance())
        AchievementTracker::get_Instance()->CheckTowerValue(value);
}

void TowerBooster::DescribeClass(ambrel::ClassBuilder<TowerBooster>& c)
{
    c.Parent<Tower>()
        .VELTO_FIELD(TowerBooster, buffedCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(TowerBooster, SetBuffedCount)
        .VELTO_METHOD(TowerBooster, GetBuffedCount);
}
} // namespace tovanix
