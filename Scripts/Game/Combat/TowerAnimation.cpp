#include "Scripts/Game/Combat/TowerAnimation.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void TowerAnimation::DescribeClass(ambrel::ClassBuilder<TowerAnimation>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(TowerAnimation, clipNames,
                                                       ambrel::kFieldPrivate | ambrel::kFieldNotSerialized);
}
} // namespace tovanix
