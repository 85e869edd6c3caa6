#pragma once
// The services the player's frame phases and shutdown call whose modules are
// not part of this build. Each is an owner service: the owning module
// registers its object in its own start-up, and until then the null object
// skips the work and names what it skipped once in the log.
//
//  - Networking: declared by its owner, the networking module
//    (Runtime/networking/NetworkService.h), which this module links.
//  - The per-frame update of procedural textures goes to the loading code's
//    ProceduralMaterials service (Runtime/files/loading/LoadingHooks.h).
//  - SocialResults: the delivery of a finished social request's result to
//    scripts, one per frame. The player registers the game-centre back end's
//    result queue (Runtime/social) at start-up. Null: skipped.
//  - QueuedRenderCallbacks (owner: the command-buffer code of cameras and the
//    culling scene): the work queued on cameras when batch mode draws nothing,
//    and the culling scene's queued callbacks after each frame and on leaving
//    play mode. Null: nothing is queued, nothing runs.
//
// Main thread only.
#include "Runtime/core/Utilities/OwnerService.h"

class ISocialResultService
{
public:
    virtual ~ISocialResultService() = default;
    virtual void DeliverSocialResult() = 0;
};
OwnerServiceSlot<ISocialResultService>& SocialResultServiceSlot();
// Registers the game-centre result queue's delivery in the slot above.
void RegisterSocialResultService();

class IQueuedRenderCallbackService
{
public:
    virtual ~IQueuedRenderCallbackService() = default;
    virtual void RunCameraQueuedCallbacks() = 0;
    virtual void RunCullingSceneQueuedCallbacks() = 0;
};
OwnerServiceSlot<IQueuedRenderCallbackService>& QueuedRenderCallbackServiceSlot();
