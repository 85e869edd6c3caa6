#include "Runtime/networking/NetworkService.h"

#include "Runtime/networking/MasterServerInterface.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/TransportLayer.h"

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
        if (MasterServerInterface* master = MasterServerInterfaceInstance())
            master->NetworkUpdate();
        else
            LogServiceSkippedOnce("PlayerLoop: no master-server interface in the global settings, master-server "
                                  "update skipped");
    }
    void StopNetworking() override
    {
        if (MasterServerInterface* master = MasterServerInterfaceInstance())
            master->Quit();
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
    if (!TransportModuleRegistered())
        NetworkError("The network transport layer's shutdown hook is not registered.");
    s_NetworkSlot.Register(&s_Networking);
}

void UnregisterNetworkingServices()
{
    s_NetworkSlot.Unregister(&s_Networking);
}
