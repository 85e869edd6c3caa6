#include "Runtime/player/PlayerOwnerServices.h"

namespace
{
class NullNetworkService final : public INetworkService
{
public:
    void NetworkFrameUpdate() override
    {
        LogServiceSkippedOnce("PlayerLoop: no networking service, network update skipped");
    }
    void MasterServerFrameUpdate() override
    {
        LogServiceSkippedOnce("PlayerLoop: no networking service, master-server update skipped");
    }
    // Nothing was started without the module: there is nothing to stop.
    void StopNetworking() override {}
};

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

NullNetworkService s_NullNetwork;
NullSocialResultService s_NullSocialResults;
NullQueuedRenderCallbackService s_NullQueuedRenderCallbacks;
OwnerServiceSlot<INetworkService> s_NetworkSlot("Networking", s_NullNetwork);
OwnerServiceSlot<ISocialResultService> s_SocialResultSlot("SocialResults", s_NullSocialResults);
OwnerServiceSlot<IQueuedRenderCallbackService> s_QueuedRenderCallbackSlot("QueuedRenderCallbacks",
                                                                          s_NullQueuedRenderCallbacks);
} // namespace

OwnerServiceSlot<INetworkService>& NetworkServiceSlot()
{
    return s_NetworkSlot;
}
OwnerServiceSlot<ISocialResultService>& SocialResultServiceSlot()
{
    return s_SocialResultSlot;
}
OwnerServiceSlot<IQueuedRenderCallbackService>& QueuedRenderCallbackServiceSlot()
{
    return s_QueuedRenderCallbackSlot;
}
