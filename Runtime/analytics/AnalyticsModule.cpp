#include "Runtime/analytics/AnalyticsModule.h"

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/analytics/CloudServiceHandler.h"
#include "Runtime/analytics/VeltoConnectService.h"

namespace
{
// Slot 8 is the cloud services' own frame phase.
constexpr int kCloudServicesPlayerLoopSlot = 8;

void CloudServicesFramePhase()
{
    VeltoEngine::CloudWebService::PollCloudWebServices();
}
} // namespace

void RegisterAnalyticsServices()
{
    SetPlayerLoopSlot(kCloudServicesPlayerLoopSlot, &CloudServicesFramePhase);
    VeltoEngine::RegisterConnectSessionService();
}

void UnregisterAnalyticsServices()
{
    if (GetPlayerLoopSlot(kCloudServicesPlayerLoopSlot) == &CloudServicesFramePhase)
        SetPlayerLoopSlot(kCloudServicesPlayerLoopSlot, nullptr);
}
