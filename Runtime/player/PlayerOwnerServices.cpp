/*
 * Holds two owner-service slots, each built over a null object and later pointed at an object that
 * forwards to the real queues. Social results then go to GameCenterResultQueue, queued render work
 * to the camera registry and the culling scene. Callers reach a slot through its accessor and call
 * Get(), so they need no check for whether the matching Register function has run. The service
 * objects and slots are file-level statics: nothing here allocates or frees them. The two trace
 * functions put printing callbacks on the same queues.
 */
#include "Runtime/player/PlayerOwnerServices.h"

#include <cstdio>
#include <list>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/social/GameCenter.h"

namespace
{
class NullSocialResultService final : public ISocialResultService
{
public:
    void DeliverSocialResult() override
    {
        LogServiceSkippedOnce("PlayerLoop: no social-platform service, social result delivery skipped");
    }
};

// Until the queues are registered nothing can have been queued on them: the
// null object has nothing to skip and stays quiet, every frame.
class NullQueuedRenderCallbackService final : public IQueuedRenderCallbackService
{
public:
    void RunCameraQueuedCallbacks() override {}
    void RunCullingSceneQueuedCallbacks() override {}
};

class CameraAndCullingQueues final : public IQueuedRenderCallbackService
{
public:
    void RunCameraQueuedCallbacks() override
    {
        // A missing registry means there is no camera to run work for, so the call does nothing.
        if (CameraRegistry* cameras = GetCameraRegistry())
            cameras->RunQueuedCallbacks();
    }
    // The scene is made on first use: without one nothing was queued.
    void RunCullingSceneQueuedCallbacks() override
    {
        if (CullingScene* scene = PeekCullingScene())
            scene->RunQueuedCallbacks();
    }
};

class GameCenterSocialResults final : public ISocialResultService
{
public:
    void DeliverSocialResult() override { GameCenterResultQueue::DeliverOne(); }
};

NullSocialResultService s_NullSocialResults;
GameCenterSocialResults s_GameCenterSocialResults;
NullQueuedRenderCallbackService s_NullQueuedRenderCallbacks;
CameraAndCullingQueues s_CameraAndCullingQueues;
// Defined after the service objects: statics in one file are constructed in order of definition,
// and each slot is given its null object in the constructor.
OwnerServiceSlot<ISocialResultService> s_SocialResultSlot("SocialResults", s_NullSocialResults);
OwnerServiceSlot<IQueuedRenderCallbackService> s_QueuedRenderCallbackSlot("QueuedRenderCallbacks",
                                                                          s_NullQueuedRenderCallbacks);
} // namespace

OwnerServiceSlot<ISocialResultService>& SocialResultServiceSlot()
{
    return s_SocialResultSlot;
}
void RegisterSocialResultService()
{
    s_SocialResultSlot.Register(&s_GameCenterSocialResults);
}

OwnerServiceSlot<IQueuedRenderCallbackService>& QueuedRenderCallbackServiceSlot()
{
    return s_QueuedRenderCallbackSlot;
}
void RegisterQueuedRenderCallbackService()
{
    s_QueuedRenderCallbackSlot.Register(&s_CameraAndCullingQueues);
}

namespace
{
void PrintCameraWorkRan(Camera* camera, void*)
{
    // The callback allows for a null camera and prints "(destroyed)" instead of reading its name.
    std::printf("  queued work ran: camera %s\n", camera != nullptr ? camera->GetName() : "(destroyed)");
    std::fflush(stdout);
}

void PrintCullingSceneWorkRan(void*)
{
    std::printf("  queued work ran: culling scene\n");
    std::fflush(stdout);
}
} // namespace

void QueueTracedCameraWork()
{
    // Off-screen cameras are queued first, then on-screen ones; an ID that no longer finds a
    // camera in memory is passed over.
    if (CameraRegistry* cameras = GetCameraRegistry())
        for (const std::list<int32_t>* list : {&cameras->GetOffscreenCameras(), &cameras->GetOnscreenCameras()})
            for (int32_t id : *list)
                if (Camera* camera = ObjectCast<Camera>(FindInstanceIDInMemory(id)))
                    camera->QueueCommandCallback(&PrintCameraWorkRan, nullptr);
}

void QueueTracedCullingSceneWork()
{
    // Unlike PeekCullingScene in the run pass, this makes the scene if there is none yet.
    GetCullingScene().QueueCallback(&PrintCullingSceneWorkRan, nullptr);
}
