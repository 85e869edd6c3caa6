#pragma once
// The services the player's frame phases and shutdown call whose modules are
// not part of this build. Each is an owner service: the owning module
// registers its object in its own start-up, and until then the null object
// skips the work and names what it skipped once in the log.
//
//  - Networking (owner: the networking module, its network manager and the
//    master-server interface): the per-frame updates while playing, and the
//    stop when the player quits. Null: nothing runs; nothing was started, so
//    the stop has nothing to do and logs nothing.
//  - The per-frame update of procedural textures goes to the loading code's
//    ProceduralMaterials service (Runtime/files/loading/LoadingHooks.h).
//  - SocialResults (owner: the social-platform module): the delivery of a
//    finished social request's result to scripts. Null: skipped.
//  - QueuedRenderCallbacks (owner: the command-buffer code of cameras and the
//    culling scene): the work queued on cameras when batch mode draws nothing,
//    and the culling scene's queued callbacks after each frame and on leaving
//    play mode. Null: nothing is queued, nothing runs.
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

class ISocialResultService
{
public:
    virtual ~ISocialResultService() = default;
    virtual void DeliverSocialResult() = 0;
};
OwnerServiceSlot<ISocialResultService>& SocialResultServiceSlot();

class IQueuedRenderCallbackService
{
public:
    virtual ~IQueuedRenderCallbackService() = default;
    virtual void RunCameraQueuedCallbacks() = 0;
    virtual void RunCullingSceneQueuedCallbacks() = 0;
};
OwnerServiceSlot<IQueuedRenderCallbackService>& QueuedRenderCallbackServiceSlot();
