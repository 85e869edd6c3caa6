#include "Scripts/Game/Combat/TowerBooster.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void TowerBooster::DescribeClass(ambrel::ClassBuilder<TowerBooster>& c)
{
    c.Parent<Tower>()
        .VELTO_FIELD(TowerBooster, buffedCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(TowerBooster, SetBuffedCount)
        .VELTO_METHOD(TowerBooster, GetBuffedCount);
}
} // namespace tovanix
