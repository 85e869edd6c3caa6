#include "Runtime/networking/NetworkService.h"

#include "Runtime/networking/NetworkManager.h"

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
    void StopNetworking() override {}
};

class NetworkingService final : public INetworkService
{
public:
    void NetworkFrameUpdate() override
    {
        if (NetworkManager* manager = NetworkManagerInstance())
            manager->NetworkUpdate();
    }
    void MasterServerFrameUpdate() override
    {
        LogServiceSkippedOnce("PlayerLoop: no master-server interface in this build, master-server update skipped");
    }
    void StopNetworking() override
    {
        if (NetworkManager* manager = NetworkManagerInstance())
            manager->OnQuit();
    }
};

NullNetworkService s_NullNetwork;
NetworkingService s_Networking;
OwnerServiceSlot<INetworkService> s_NetworkSlot("Networking", s_NullNetwork);
} // namespace

OwnerServiceSlot<INetworkService>& NetworkServiceSlot()
{
    return s_NetworkSlot;
}

void RegisterNetworkingServices()
{
    s_NetworkSlot.Register(&s_Networking);
}

void UnregisterNetworkingServices()
{
    s_NetworkSlot.Unregister(&s_Networking);
}
