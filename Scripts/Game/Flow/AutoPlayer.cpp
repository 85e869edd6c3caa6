#include "Scripts/Game/Flow/AutoPlayer.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kAutoPlayerVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
}

void AutoPlayer::RequestRetry()
{
    RaiseNotBuiltYet("AutoPlayer::RequestRetry");
}
void AutoPlayer::StoreNextStage()
{
    RaiseNotBuiltYet("AutoPlayer::StoreNextStage");
}
void AutoPlayer::SetRetryLimit(int32_t)
{
    RaiseNotBuiltYet("AutoPlayer::SetRetryLimit");
}
void AutoPlayer::DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AutoPlayer, restartCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(AutoPlayer, savedSpeed, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(AutoPlayer, restartOnLifeLost, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(AutoPlayer, sellIdleTowerTypes, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(AutoPlayer, RequestRetry, kAutoPlayerVirtual)
        .VELTO_METHOD(AutoPlayer, StoreNextStage, kAutoPlayerVirtual)
        .StaticField("Instance", &s_Statics.Instance);
}

} // namespace tovanix
