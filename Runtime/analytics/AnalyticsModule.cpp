#include "Runtime/analytics/AnalyticsModule.h"

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/analytics/CloudServiceHandler.h"
#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/analytics/VeltoConnectService.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

namespace
{
// Slot 8 is the cloud services' own frame phase.
constexpr int kCloudServicesPlayerLoopSlot = 8;

void CloudServicesFramePhase()
{
    VeltoEngine::CloudWebService::PollCloudWebServices();
    // The connect client's step: what its configuration download left for the
    // main thread, and its app-running timer.
    if (VeltoEngine::Connect::VeltoConnectClient* client = VeltoEngine::Connect::VeltoConnectClientInstance())
        client->Step();
}

// The client listens for sessions from start-up on, before the first scene
// starts one; it stays idle without connect settings.
void CreateConnectClient(void*)
{
    VeltoEngine::Connect::GetVeltoConnectClient();
}

void DestroyConnectClient(void*)
{
    VeltoEngine::Connect::DestroyVeltoConnectClient();
}
} // namespace

void RegisterAnalyticsServices()
{
    SetPlayerLoopSlot(kCloudServicesPlayerLoopSlot, &CloudServicesFramePhase);
    VeltoEngine::RegisterConnectSessionService();
    RegisterRuntimeInitCallbacks(&CreateConnectClient, &DestroyConnectClient, 0, nullptr);
}

void UnregisterAnalyticsServices()
{
    if (GetPlayerLoopSlot(kCloudServicesPlayerLoopSlot) == &CloudServicesFramePhase)
        SetPlayerLoopSlot(kCloudServicesPlayerLoopSlot, nullptr);
}
