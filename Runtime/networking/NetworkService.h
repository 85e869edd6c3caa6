#pragma once
// The networking service: what the player's frame phases and its quit call of
// legacy networking. Owner: this module, which registers it in
// RegisterNetworkingServices(); the player's start-up calls that.
//  - NetworkFrameUpdate: the network manager's frame (nothing when the global
//    settings hold no manager).
//  - MasterServerFrameUpdate: the master-server interface's frame. Its class
//    is not part of this build: the update is skipped and named once.
//  - StopNetworking: the manager's quit (disconnect with the password reset).
// Null object (the module not registered): nothing runs; nothing was started,
// so the stop has nothing to do and logs nothing.
//
// Main thread only.
#include "Runtime/core/Utilities/OwnerService.h"

class INetworkService
{
public:
    virtual ~INetworkService() = default;
    virtual void NetworkFrameUpdate() = 0;
    virtual void MasterServerFrameUpdate() = 0;
    virtual void StopNetworking() = 0;
};
OwnerServiceSlot<INetworkService>& NetworkServiceSlot();

void RegisterNetworkingServices();
void UnregisterNetworkingServices();
