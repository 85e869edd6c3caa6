#include "Runtime/player/PlayerOwnerServices.h"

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

// Without command buffers nothing can be queued: the null object has nothing
// to skip and stays quiet, every frame.
class NullQueuedRenderCallbackService final : public IQueuedRenderCallbackService
{
public:
    void RunCameraQueuedCallbacks() override {}
    void RunCullingSceneQueuedCallbacks() override {}
};

class GameCenterSocialResults final : public ISocialResultService
{
public:
    void DeliverSocialResult() override { GameCenterResultQueue::DeliverOne(); }
};

NullSocialResultService s_NullSocialResults;
GameCenterSocialResults s_GameCenterSocialResults;
NullQueuedRenderCallbackService s_NullQueuedRenderCallbacks;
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
