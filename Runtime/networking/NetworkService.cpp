/*
 * Connects the player loop to networking through a service slot. The slot is built with a service
 * that does nothing but log that updates were skipped; registering puts in one that forwards each
 * frame to the network manager and the master-server interface. That service looks both up anew on
 * each call and tolerates either being absent. It also keeps the little state needed to ask one
 * host-list query from the command line and log its replies.
 */
#include "Runtime/networking/NetworkService.h"

#include <string>
#include <vector>

#include "Runtime/core/Utilities/CommandLine.h"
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
        MasterServerInterface* master = MasterServerInterfaceInstance();
        // m_ListAsked stays false on this path, so the query is still made if an interface turns
        // up in a later frame.
        if (master == nullptr)
        {
            // A game without networking has no interface, and so nothing to
            // update: only a query asked for on the command line is missed.
            if (HasCommandLineOption("network.list_hosts"))
                LogServiceSkippedOnce("PlayerLoop: no master-server interface in the global settings, "
                                      "-network.list_hosts not asked");
            return;
        }
        // "-network.list_hosts TYPE": a diagnostic query of the master server
        // at start-up, whose answer is logged.
        if (!m_ListAsked && HasCommandLineOption("network.list_hosts"))
        {
            // Set before the query so that later frames do not ask again; only StopNetworking
            // clears it.
            m_ListAsked = true;
            // Kept in a member because the log of the replies, which may come many frames later,
            // names the type again.
            m_ListType = GetFirstCommandLineValue("network.list_hosts").c_str();
            master->QueryHostList(m_ListType.c_str());
        }
        master->NetworkUpdate();
        // Compared after the update, so a reply counted during it is logged in the same frame.
        // Storing the count keeps an unchanged list from being logged every frame: going from 0 to
        // 1 logs once, then stays quiet until the count changes.
        if (m_ListAsked && master->GetHostListReplies() != m_RepliesLogged)
        {
            m_RepliesLogged = master->GetHostListReplies();
            LogHostList(*master);
        }
    }
    void StopNetworking() override
    {
        // Returns the query state to its initial values, so the next run with the option asks and
        // logs afresh.
        m_ListAsked = false;
        m_RepliesLogged = 0;
        // The manager's disconnect first: it takes the host's row off the
        // master server, which the interface's quit would forget.
        if (NetworkManager* manager = NetworkManagerInstance())
            manager->OnQuit();
        if (MasterServerInterface* master = MasterServerInterfaceInstance())
            master->Quit();
    }

private:
    void LogHostList(const MasterServerInterface& master)
    {
        const std::vector<HostData>& hosts = master.GetHostList();
        NetworkLog(0, kNetworkAlways, "Master server host list for \"%s\": %d host(s)", m_ListType.c_str(),
                   static_cast<int32_t>(hosts.size()));
        for (const HostData& host : hosts)
            NetworkLog(0, kNetworkAlways, "  \"%s\" at %s port %d, %d/%d players%s, \"%s\"", host.gameName.c_str(),
                       host.ip.empty() ? "(no address)" : host.ip[0].c_str(), host.port, host.connectedPlayers,
                       host.playerLimit, host.passwordProtected ? ", password protected" : "", host.comment.c_str());
    }

    bool m_ListAsked = false;
    int32_t m_RepliesLogged = 0;
    std::string m_ListType;
};

// The services are defined before the slot because the slot's constructor takes a reference to the
// first. Within one source file such objects are constructed in order of definition and destroyed
// in reverse, so both services outlive the slot.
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
    // A missing shutdown hook is only reported; the service is registered all the same.
    if (!TransportModuleRegistered())
        NetworkError("The network transport layer's shutdown hook is not registered.");
    s_NetworkSlot.Register(&s_Networking);
}

void UnregisterNetworkingServices()
{
    // Passes the same object that was registered, so the slot is told exactly which service is
    // leaving.
    s_NetworkSlot.Unregister(&s_Networking);
}
