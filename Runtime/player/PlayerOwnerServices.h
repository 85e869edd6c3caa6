#pragma once
// The services the player's frame phases and shutdown call whose modules are
// not part of this build. Each is an owner service: the owning module
// registers its object in its own start-up, and until then the null object
// skips the work and names what it skipped once in the log.
//
//  - Networking: declared by its owner, the networking module
//    (Runtime/networking/NetworkService.h), which this module links.
//  - The per-frame update of procedural textures goes to the loading code's
//    ProceduralMaterials service (Runtime/files/loading/LoadingHooks.h), which
//    the procedural-material system registers when the player makes it.
//  - SocialResults: the delivery of a finished social request's result to
//    scripts, one per frame. The player registers the game-centre back end's
//    result queue (Runtime/social) at start-up. Null: skipped.
//  - QueuedRenderCallbacks: the work queued on cameras, run when batch mode
//    draws nothing (Camera::QueueCommandCallback, CameraRegistry), and the
//    culling scene's queued callbacks after each frame and on leaving play
//    mode (CullingScene::QueueCallback). The player registers the cameras'
//    and the culling scene's queues at start-up. Null: nothing runs.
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
// Registers the camera registry's and the culling scene's queues in the slot above.
void RegisterQueuedRenderCallbackService();
// The player's "-trace" follows that work: before each pass it queues one
// callback on every registered camera, after it one on the culling scene, each
// printing a line when it runs ("  queued work ran: camera <name>", "  queued
// work ran: culling scene").
void QueueTracedCameraWork();
void QueueTracedCullingSceneWork();
