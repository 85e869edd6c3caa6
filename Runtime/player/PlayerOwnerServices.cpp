#include "Runtime/player/PlayerOwnerServices.h"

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

NullSocialResultService s_NullSocialResults;
NullQueuedRenderCallbackService s_NullQueuedRenderCallbacks;
OwnerServiceSlot<ISocialResultService> s_SocialResultSlot("SocialResults", s_NullSocialResults);
OwnerServiceSlot<IQueuedRenderCallbackService> s_QueuedRenderCallbackSlot("QueuedRenderCallbacks",
                                                                          s_NullQueuedRenderCallbacks);
} // namespace

OwnerServiceSlot<ISocialResultService>& SocialResultServiceSlot()
{
    return s_SocialResultSlot;
}
OwnerServiceSlot<IQueuedRenderCallbackService>& QueuedRenderCallbackServiceSlot()
{
    return s_QueuedRenderCallbackSlot;
}
