#include "Scripts/Game/Combat/RNS.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
VeltoEngine::Vector3 RNS::GetPointAtNormalized(float)
{
    RaiseNotBuiltYet("RNS::GetPointAtNormalized");
}

void RNS::DescribeClass(ambrel::ClassBuilder<RNS>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(RNS, GetPointAtNormalized, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
