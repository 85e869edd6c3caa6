// The network services on loopback: the NAT facilitator, the relay proxy, the
// master server and the connection tester of Tools/netlab, in this process,
// pumped in turn with the managers; bare kit peers play hostile proxies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/MasterServerInterface.h"
#include "Runtime/networking/NetworkEndpoints.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkService.h"
#include "Runtime/networking/NetworkTester.h"
#include "Runtime/networking/Tests/NetworkTestSupport.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/netlab/NetLabServers.h"

using raknet::BitStream;
using raknet::RakNetworkFactory;
using raknet::RakPeerInterface;
using raknet::SystemAddress;

namespace
{
// Constructed during static initialisation, so the class's registration function is handed over
// before any test runs and MakeMaster can produce the interface from its class info.
const TestClassRegistration s_RegisterMaster(&MasterServerInterface::RegisterClass);

using ServicePeer = NetTestPeer;

SystemAddress Loopback(uint16_t port)
{
    return NetTestLoopback(port);
}

// The calls of a relayed test procedure: its value and sender.
std::vector<std::pair<uint32_t, SystemAddress>> s_RelayedCalls;
// Client and server register this same function, so both directions land in one list and the
// sender is stored to tell them apart.
void RecordRelayedCall(raknet::RPCParameters* parameters)
{
    // The length arrives in bits and is rounded up to whole bytes: 32 bits give (32 + 7) / 8 = 4.
    // If the read fails, value stays 0.
    BitStream input(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t value = 0;
    input.ReadUInt32(value);
    s_RelayedCalls.emplace_back(value, parameters->sender);
}

// Time stands still unless a test adds to this value, so limits of 2, 5 or 60 seconds can be
// crossed exactly and without waiting.
double s_FakeSeconds = 1000.0;
double FakeClock()
{
    return s_FakeSeconds;
}

// Eleven interfaces up besides the loopback one, and one that is down.
bool ElevenInterfaces(std::vector<NetworkInterfaceAddress>& out, int&)
{
    // Addresses are given with the first octet in the high byte: 0x7f000001 is 127.0.0.1. The two
    // flags separate this entry from "down0", which is not up.
    out.push_back({"lo", 0x7f000001u, true, true});
    out.push_back({"down0", 0x0a000063u, false, true});
    for (uint32_t i = 1; i <= 11; ++i)
        out.push_back({"eth" + std::to_string(i), 0x0a000000u + i, true, true});
    return true;
}

bool OneInterface(std::vector<NetworkInterfaceAddress>& out, int&)
{
    // 0xc0a80105 is 192.168.1.5. Using a fixed list keeps the registered addresses independent of
    // the machine that runs the test.
    out.push_back({"eth0", 0xc0a80105u, true, true});
    return true;
}

class NetworkServicesTest : public NetworkReceiverTest
{
protected:
    void SetUp() override
    {
        NetworkReceiverTest::SetUp();
        // An earlier test may have moved the shared clock forward, so each test starts again from
        // 1000.
        s_FakeSeconds = 1000.0;
    }
    // The slots are emptied first, so the table does not point at destroyed objects. The
    // interfaces go before the base class cleans up, because each may hold a pointer to a manager.
    void TearDown() override
    {
        SetManagerInTable(kMasterServerInterfaceSlot, nullptr);
        SetManagerInTable(kNetworkManagerSlot, nullptr);
        for (MasterServerInterface* master : m_Masters)
            DestroyObject(master);
        NetworkReceiverTest::TearDown();
    }

    // The manager may be null, as in the test that lets RegisterNetworkingServices supply it from
    // the manager table. The fixture keeps the interface and destroys it in TearDown.
    MasterServerInterface* MakeMaster(NetworkManager* manager, const netlab::LoopbackMasterServer& server)
    {
        auto* master = static_cast<MasterServerInterface*>(
            Object::Produce(MasterServerInterface::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before the setters, so the address, clock and interface list chosen here are
        // the ones in force during the test.
        master->Reset();
        master->SetNetworkManager(manager);
        master->SetMasterServerAddress(server.Address());
        master->SetClock(&FakeClock);
        master->SetInterfaceSource(&OneInterface);
        m_Masters.push_back(master);
        return master;
    }

    // Servers here start on port 0, so the real port must be asked for after they have started.
    static uint16_t PortOf(NetworkManager* manager) { return manager->GetPeer()->GetLocalPort(); }

    // Frames of the managers, master-server interfaces, loopback services and
    // bare peers in turn until done() or a bound on the rounds.
    void Pump(const std::function<bool()>& done, std::vector<NetworkManager*> managers,
              std::vector<netlab::LoopbackService*> services = {}, std::vector<MasterServerInterface*> masters = {},
              std::vector<RakPeerInterface*> peers = {}, std::vector<std::vector<uint8_t>>* received = nullptr,
              int rounds = 2000)
    {
        // The condition is tested before each round. Reaching the bound is not reported, so each
        // caller checks the result itself; a condition that is never true simply runs all the
        // rounds.
        for (int round = 0; round < rounds && !done(); ++round)
        {
            for (netlab::LoopbackService* service : services)
            {
                service->Pump();
                // A tester needs a second step to carry out its connections back to the tested
                // peer. The cast yields null for the other services, which have only Pump().
                if (auto* tester = dynamic_cast<netlab::LoopbackTester*>(service))
                    tester->PumpConnectBacks();
            }
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            for (MasterServerInterface* master : masters)
                master->NetworkUpdate();
            // Empties each peer's queue in every round, even when nobody wants the bytes, so that
            // a bare peer keeps up with the managers.
            for (RakPeerInterface* peer : peers)
                while (raknet::Packet* packet = peer->Receive())
                {
                    // The bytes are copied out because the packet goes back to its peer just
                    // below.
                    if (received != nullptr)
                        received->emplace_back(packet->data, packet->data + packet->length);
                    peer->DeallocatePacket(packet);
                }
            // Gives the sockets time to deliver. At 200 microseconds a round, 2000 rounds sleep
            // for at least 0.4 seconds.
            usleep(200);
        }
    }

    // Compares whole entries, number included: "OnFailedToConnect:23" is not found by
    // "OnFailedToConnect".
    static bool Logged(const std::string& entry)
    {
        const auto& log = NetworkTestReceiver::Log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    static size_t CountOf(const std::string& prefix)
    {
        const auto& log = NetworkTestReceiver::Log();
        // rfind with start position 0 can match only at the beginning of the entry, so this counts
        // entries by prefix without searching the rest of them.
        return static_cast<size_t>(std::count_if(
            log.begin(), log.end(), [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; }));
    }

    // A bare peer that listens, playing a proxy (or a hostile peer).
    static ServicePeer ListeningPeer()
    {
        // The returned object owns the peer, while Pump takes raw pointers from it, so it has to
        // stay alive for as long as the test pumps.
        ServicePeer peer(RakNetworkFactory::GetRakPeerInterface());
        raknet::SocketDescriptor socket;
        socket.hostAddress = "127.0.0.1";
        EXPECT_TRUE(peer->Startup(4, 0, &socket, 1, 0));
        // Startup allows four connections in total; this lets all four be opened by others. One
        // test lowers it to 0 afterwards to play a full service.
        peer->SetMaximumIncomingConnections(4);
        return peer;
    }

    std::vector<MasterServerInterface*> m_Masters;
};

// A time manager on the fake clock, in the manager table while it lives (its
// class is registered by the state-sync cases of this program).
class FakeRealtime
{
public:
    // The fake clock is set before the time is reset, so the manager starts counting from the fake
    // time. It goes into the table last, when it is ready for use.
    FakeRealtime()
    {
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->SetRealtimeClock(&FakeClock);
        m_Time->ResetTime(false);
        SetManagerInTable(kTimeManagerSlot, m_Time);
    }
    ~FakeRealtime()
    {
        // The slot is emptied before the object is destroyed, so no lookup can return the dead
        // manager.
        SetManagerInTable(kTimeManagerSlot, nullptr);
        DestroyObject(m_Time);
    }
    // A copy would clear the slot and destroy the same manager a second time.
    FakeRealtime(const FakeRealtime&) = delete;
    FakeRealtime& operator=(const FakeRealtime&) = delete;

private:
    TimeManager* m_Time = nullptr;
};
} // namespace

// ---- NAT punch-through ----------------------------------------------------------

TEST_F(NetworkServicesTest, PunchThroughConnectsAClientToTheServerItNamesByGUID)
{
    netlab::LoopbackFacilitator facilitator;
    ASSERT_TRUE(facilitator.Start(0));
    NetworkManager* server = MakeManager();
    // NAT use and the facilitator's address are set before the start, because starting the server
    // is what makes it connect there.
    server->SetUseNat(true);
    server->SetFacilitatorAddress(facilitator.Address());
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // The server must be known to the facilitator before a client asks for it; a GUID that is not
    // connected there is answered with 69.
    Pump([&] { return server->GetPeer()->IsConnected(facilitator.Address()); }, {server}, {&facilitator});

    NetworkManager* client = MakeManager();
    client->SetFacilitatorAddress(facilitator.Address());
    // The return value 0 says only that the attempt has begun. Whether it worked shows in later
    // updates, as the peer type or a failure event.
    ASSERT_EQ(client->ConnectThroughNat(server->GetPeer()->GetMyGUID(), ""), 0);
    Pump([&] { return client->GetPeerType() == kNetworkClient; }, {server, client}, {&facilitator});
    EXPECT_EQ(client->GetPeerType(), kNetworkClient);
    // The client ends up at the server's own address, not the facilitator's. The facilitator's
    // connection to the server is not counted as a player either.
    EXPECT_EQ(client->GetServerAddress(), Loopback(PortOf(server)));
    EXPECT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_EQ(facilitator.RequestCount(), 1);
}

// The connect to a NAT target by its internal address: the caller pings it
// and marks the connect pending; the pong connects to the answering address
// with the connect password.
TEST_F(NetworkServicesTest, APongToAPendingInternalConnectJoinsTheAnsweringServerWithThePassword)
{
    // The pending connect is timed by the time manager, so one has to be in its slot while this
    // test runs.
    FakeRealtime realtime;
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // The second argument is the length in bytes: "inside" has 6.
    server->GetPeer()->SetIncomingPassword("inside", 6);
    NetworkManager* client = MakeManager();
    raknet::SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    // The peer is started by hand because a ping needs a running peer; the next test shows that it
    // fails without one.
    ASSERT_TRUE(client->GetPeer()->Startup(1, 0, &socket, 1, 0));
    ScopedLogCapture log;
    // The wait is marked before the ping goes out, so the pong finds it pending whenever it
    // arrives.
    client->BeginNatTargetInternalConnect("inside");
    ASSERT_TRUE(client->GetPeer()->Ping("127.0.0.1", PortOf(server)));
    Pump([&] { return client->GetPeerType() == kNetworkClient; }, {server, client});
    EXPECT_TRUE(log.Contains("Received pong from " + Loopback(PortOf(server)).ToString()));
    // The pong uses up the wait, so the five-second failure cannot follow a successful join.
    EXPECT_FALSE(client->IsNatTargetInternalConnectPending());
    EXPECT_EQ(client->GetPeerType(), kNetworkClient);
    EXPECT_EQ(client->GetServerAddress(), Loopback(PortOf(server)));
    EXPECT_EQ(server->GetPlayers().size(), 1u);
}

// Pending more than 5 seconds: -5 once; a pong after that, or after a
// disconnect, connects nowhere, and a disconnect ends the wait silently.
TEST_F(NetworkServicesTest, AnInternalConnectWithoutAPongFailsAfterFiveSecondsAndADisconnectEndsIt)
{
    FakeRealtime realtime;
    ServicePeer target = ListeningPeer();
    NetworkManager* client = MakeManager();
    // The client's peer has not been started yet, so the ping is turned down at the call.
    EXPECT_FALSE(client->GetPeer()->Ping("127.0.0.1", target->GetLocalPort()));
    raknet::SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    ASSERT_TRUE(client->GetPeer()->Startup(1, 0, &socket, 1, 0));
    client->SetDebugLevel(kNetworkInfo);
    ScopedLogCapture log;
    client->BeginNatTargetInternalConnect("");
    // Exactly 5.0 seconds is still within the limit: the clock goes from 1000 to 1005 and nothing
    // is reported yet.
    s_FakeSeconds += 5.0;
    client->NetworkUpdate();
    EXPECT_TRUE(client->IsNatTargetInternalConnectPending());
    EXPECT_TRUE(NetworkTestReceiver::Log().empty());
    // Now 5.01 seconds have passed. The update runs twice to show that the failure is reported
    // once and the wait is then over.
    s_FakeSeconds += 0.01;
    client->NetworkUpdate();
    client->NetworkUpdate();
    EXPECT_FALSE(client->IsNatTargetInternalConnectPending());
    EXPECT_EQ(NetworkTestReceiver::Log(), (std::vector<std::string>{"OnFailedToConnect:-5"}));
    EXPECT_EQ(log.Count("Unable to connect internally to NAT target(s), no response."), 1u);

    const std::string pong = "Received pong from " + Loopback(target->GetLocalPort()).ToString();
    // This pong comes after the wait has ended. It is still logged, but it must not start a
    // connect.
    ASSERT_TRUE(client->GetPeer()->Ping("127.0.0.1", target->GetLocalPort()));
    Pump([&] { return log.Contains(pong); }, {client}, {}, {}, {target.get()});
    EXPECT_TRUE(log.Contains(pong));
    // The line belongs to starting a connection as a client, so its absence shows that the late
    // pong led nowhere.
    EXPECT_FALSE(log.Contains("Running as client. No player ID set yet."));

    // The earlier -5 is removed, so the empty log at the end speaks for the disconnected wait
    // alone.
    NetworkTestReceiver::Log().clear();
    client->BeginNatTargetInternalConnect("");
    client->Disconnect(0, true);
    EXPECT_FALSE(client->IsNatTargetInternalConnectPending());
    // Ten seconds would be long past the limit, so the silence after the update comes from the
    // disconnect and not from too little time.
    s_FakeSeconds += 10.0;
    client->NetworkUpdate();
    EXPECT_TRUE(NetworkTestReceiver::Log().empty());
    // The one line counted here is from the first half of the test.
    EXPECT_EQ(log.Count("Unable to connect internally to NAT target(s), no response."), 1u);
}

// A server keeps its facilitator: the connection is logged, and when it is
// lost the server connects again instead of taking it for a player leaving.
TEST_F(NetworkServicesTest, AServerReconnectsToTheFacilitatorItLoses)
{
    netlab::LoopbackFacilitator facilitator;
    ASSERT_TRUE(facilitator.Start(0));
    // Copied while the service runs, because the expected log line is built from it and the
    // service is stopped later in the test.
    const SystemAddress facilitatorAddress = facilitator.Address();
    NetworkManager* server = MakeManager();
    server->SetUseNat(true);
    server->SetFacilitatorAddress(facilitatorAddress);
    server->SetDebugLevel(kNetworkInfo);
    ScopedLogCapture log;
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    const std::string connected = "Connected to facilitator at " + facilitatorAddress.ToString() + "\n";
    Pump([&] { return log.Contains(connected); }, {server}, {&facilitator});
    EXPECT_TRUE(log.Contains(connected));

    facilitator.Stop();
    const std::string reconnecting = "Connection lost to NAT facilitator, reconnecting.\n";
    // Only the server is pumped, as the facilitator has been stopped. The reconnect attempt is
    // what is checked, not its success.
    Pump([&] { return log.Contains(reconnecting); }, {server});
    EXPECT_EQ(log.Count(reconnecting), 1u);
    // The loss must not go on to the handling of leaving players, where the facilitator's address
    // would be unknown and cause this line.
    EXPECT_FALSE(log.Contains("A client which was not in the connected player list disconnected. ???"));
    EXPECT_EQ(server->GetPeerType(), kNetworkServer);
}

TEST_F(NetworkServicesTest, AnUnknownTargetGUIDFailsWith69)
{
    netlab::LoopbackFacilitator facilitator;
    ASSERT_TRUE(facilitator.Start(0));
    NetworkManager* client = MakeManager();
    client->SetFacilitatorAddress(facilitator.Address());
    raknet::RakNetGUID nobody;
    // No peer has this GUID. In decimal it is 78187493520, the form in which the log line below
    // names it.
    nobody.g = 0x1234567890ull;
    ScopedLogCapture log;
    // The request itself goes out, so 0 is returned; the unknown target is learned only from the
    // facilitator's answer.
    ASSERT_EQ(client->ConnectThroughNat(nobody, ""), 0);
    Pump([&] { return CountOf("OnFailedToConnect") > 0; }, {client}, {&facilitator});
    EXPECT_EQ(NetworkTestReceiver::Log(), (std::vector<std::string>{"OnFailedToConnect:69"}));
    EXPECT_TRUE(log.Contains("NAT target 78187493520 not connected to NAT facilitator " +
                             facilitator.Address().ToString() + "\n"));
}

TEST_F(NetworkServicesTest, AFailedPunchThroughReportsOnlyOnTheSideThatAsked)
{
    netlab::LoopbackFacilitator facilitator;
    ASSERT_TRUE(facilitator.Start(0));
    // The facilitator now answers each punch-through with a failure, although both sides are
    // connected to it.
    facilitator.SetFailAll(true);
    NetworkManager* server = MakeManager();
    server->SetUseNat(true);
    server->SetFacilitatorAddress(facilitator.Address());
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    Pump([&] { return server->GetPeer()->IsConnected(facilitator.Address()); }, {server}, {&facilitator});

    ScopedLogCapture log;
    NetworkManager* client = MakeManager();
    client->SetFacilitatorAddress(facilitator.Address());
    ASSERT_EQ(client->ConnectThroughNat(server->GetPeer()->GetMyGUID(), ""), 0);
    // The server's line names the client as its target, so the text needs the client's GUID and is
    // built before pumping.
    const std::string receiving =
        "Receiving NAT punchthrough attempt from target " + client->GetPeer()->GetMyGUID().ToString() + " failed\n";
    // Both sides are waited for. Stopping at the client's event alone could end the test before
    // the server has handled its own result.
    Pump([&] { return CountOf("OnFailedToConnect") > 0 && log.Contains(receiving); }, {server, client}, {&facilitator});
    // The asking side (bit set) hears 73; the server (bit clear) only reports.
    EXPECT_EQ(NetworkTestReceiver::Log(), (std::vector<std::string>{"OnFailedToConnect:73"}));
    // The client's line says "Initiating" and names the server; the server's line says "Receiving"
    // and names the client.
    EXPECT_TRUE(log.Contains("Initiating NAT punchthrough attempt to target " +
                             server->GetPeer()->GetMyGUID().ToString() + " failed\n"));
    EXPECT_TRUE(log.Contains(receiving));
}

// ---- The relay proxy ---------------------------------------------------------------

TEST_F(NetworkServicesTest, AServerThroughTheProxyLearnsItsRelayPortAndARelayedClientJoins)
{
    netlab::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.Start(0));
    // Fixes the first port that the proxy hands out, so the relay port can be compared with a
    // known number.
    proxy.SetFirstRelayPort(41000);
    NetworkManager* server = MakeManager();
    server->SetUseProxy(true);
    server->SetProxyAddress(proxy.Address());
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // The relay port stays 0 until the proxy has answered the server's registration, so this waits
    // for the whole exchange.
    Pump([&] { return server->GetRelayPort() != 0; }, {server}, {&proxy});
    EXPECT_EQ(server->GetRelayPort(), 41000);
    EXPECT_TRUE(Logged("OnServerInitialized:-2"));

    NetworkManager* client = MakeManager();
    client->SetUseProxy(true);
    client->SetProxyAddress(proxy.Address());
    client->SetDebugLevel(kNetworkDetail);
    server->SetDebugLevel(kNetworkDetail);
    ScopedLogCapture log;
    // The client names the real server as its target; the proxy setting alone changes the path
    // that the traffic takes.
    ASSERT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), nullptr), 0);
    Pump([&] { return client->GetPeerType() == kNetworkClient; }, {server, client}, {&proxy});
    ASSERT_EQ(client->GetPeerType(), kNetworkClient);
    EXPECT_EQ(client->GetPlayerID(), 1);
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_TRUE(server->GetPlayers()[0].relayed);
    // The player is recorded under the client's own address, although its messages reach the
    // server from the proxy.
    EXPECT_EQ(server->GetPlayers()[0].address, Loopback(PortOf(client)));
    // The client's steps and the server's admission, each named with its peer.
    for (const std::string& line :
         {"Sent connect request to proxy at " + proxy.Address().ToString() + "\n",
          "Sending init req. to " + Loopback(PortOf(server)).ToString() + ", relayed through proxy",
          "Connected to " + proxy.Address().ToString() + "\n",
          "Registering new proxied client " + Loopback(PortOf(client)).ToString()})
        EXPECT_EQ(log.Count(line), 1u) << line;
    // The client never connected to the server itself: everything went through the proxy.
    EXPECT_FALSE(client->GetPeer()->IsConnected(Loopback(PortOf(server))));
    EXPECT_GE(proxy.RelayedCount(), 1);

    // Remote calls both ways: the server's through the kit's proxy variant,
    // the client's wrapped by the proxy; each arrives with its sender.
    s_RelayedCalls.clear();
    // Both ends register the procedure, since each one receives one call below.
    client->GetPeer()->RegisterAsRemoteProcedureCall("RelayedTestCall", &RecordRelayedCall);
    server->GetPeer()->RegisterAsRemoteProcedureCall("RelayedTestCall", &RecordRelayedCall);
    BitStream parameters;
    parameters.WriteUInt32(41);
    server->SendToPlayers("RelayedTestCall", parameters, raknet::kHighPriority, raknet::kUnassignedSystemAddress,
                          nullptr, 0);
    BitStream answer;
    answer.WriteUInt32(42);
    ASSERT_TRUE(client->GetPeer()->RPC("RelayedTestCall", &answer, raknet::kHighPriority, raknet::kReliableOrdered, 0,
                                       client->GetServerAddress(), false, nullptr));
    Pump([&] { return s_RelayedCalls.size() == 2; }, {server, client}, {&proxy});
    ASSERT_EQ(s_RelayedCalls.size(), 2u);
    // The two calls go opposite ways and may arrive in either order. Sorting by value puts 41
    // first and 42 second.
    std::sort(s_RelayedCalls.begin(), s_RelayedCalls.end());
    // The client sees the server's call as sent by the proxy, while the server sees the client's
    // call under the client's own address.
    EXPECT_EQ(s_RelayedCalls[0], std::make_pair(41u, proxy.Address()));
    EXPECT_EQ(s_RelayedCalls[1], std::make_pair(42u, Loopback(PortOf(client))));

    // A relayed client's request for another view-ID batch is answered through the proxy too.
    const size_t batches = client->GetViewIDAllocator().GetOwnBatches().size();
    ASSERT_TRUE(client->GetPeer()->RPC("__RPCRequestViewIDBatch", nullptr, raknet::kHighPriority,
                                       raknet::kReliableOrdered, 0, client->GetServerAddress(), false, nullptr));
    Pump([&] { return client->GetViewIDAllocator().GetOwnBatches().size() > batches; }, {server, client}, {&proxy});
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), batches + 1);

    // The proxy going away takes the client's only path to its server: the
    // client is disconnected and its scripts are told.
    NetworkTestReceiver::Log().clear();
    // Taken before Stop(), because the expected log line still needs the address afterwards.
    const SystemAddress proxyAddress = proxy.Address();
    proxy.Stop();
    Pump([&] { return client->GetPeerType() == kNetworkDisconnected; }, {server, client});
    EXPECT_EQ(client->GetPeerType(), kNetworkDisconnected);
    EXPECT_TRUE(client->GetPlayers().empty());
    // 19 is the number of the disconnection notification, the same identifier that the relay
    // prints for one in the test of proxy messages below.
    EXPECT_TRUE(Logged("OnDisconnectedFromServer:19"));
    EXPECT_EQ(log.Count("Lost connection to proxy server at " + proxyAddress.ToString()), 2u); // server and client
}

// Connecting through a proxy that cannot be reached returns -2 and names it;
// one whose name does not resolve says so first.
TEST_F(NetworkServicesTest, ConnectingThroughAnUnreachableProxyFailsWithMinusTwo)
{
    GetNetworkEndpointSettings().proxy.host = "";
    NetworkManager* client = MakeManager();
    client->SetUseProxy(true);
    ScopedLogCapture log;
    EXPECT_EQ(client->ConnectAsClient("127.0.0.1", 4444, nullptr), -2);
    // The settings are global, so they are restored as soon as the connect has returned and later
    // tests see the defaults.
    ResetNetworkEndpointSettings();
    EXPECT_TRUE(log.Contains("Cannot resolve proxy address, make sure you are connected to the internet before "
                             "connecting to a server."));
    EXPECT_TRUE(
        log.Contains("Failed to connect to proxy server at " + raknet::kUnassignedSystemAddress.ToString() + "\n"));
    // The call returned -2 before the manager took on the client role, so nothing is left half
    // connected.
    EXPECT_FALSE(log.Contains("Running as client. No player ID set yet."));
}

// A protected server behind the proxy: the proxy checks each relayed client's
// password against the verifier the server registered with it, and a missing
// or wrong one is refused with 23, as a direct connection is.
TEST_F(NetworkServicesTest, ThroughTheProxyOnlyTheServersPasswordJoins)
{
    struct Case
    {
        const char* name;
        const char* password;
        bool joins;
    };
    const Case cases[] = {
        {"NoPassword", nullptr, false},
        {"WrongPassword", "not-the-word", false},
        {"RightPassword", "s3cret-word", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a refusal logged in one pass cannot answer for the next.
        NetworkTestReceiver::Log().clear();
        netlab::LoopbackProxy proxy;
        ASSERT_TRUE(proxy.Start(0));
        NetworkManager* server = MakeManager();
        server->SetUseProxy(true);
        server->SetProxyAddress(proxy.Address());
        // Set before the server starts, so the first registration with the proxy already covers
        // the password.
        server->SetIncomingPassword("s3cret-word");
        ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
        Pump([&] { return server->GetRelayPort() != 0; }, {server}, {&proxy});
        ASSERT_NE(server->GetRelayPort(), 0);

        NetworkManager* client = MakeManager();
        client->SetUseProxy(true);
        client->SetProxyAddress(proxy.Address());
        ScopedLogCapture log;
        ASSERT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), c.password), 0);
        // Waits for either outcome, so a wrong one ends the wait at once and the expectations
        // below tell which it was.
        Pump([&] { return client->GetPeerType() == kNetworkClient || Logged("OnFailedToConnect:23"); },
             {server, client}, {&proxy});
        EXPECT_EQ(client->GetPeerType() == kNetworkClient, c.joins);
        EXPECT_EQ(server->GetPlayers().size(), c.joins ? 1u : 0u);
        EXPECT_EQ(Logged("OnFailedToConnect:23"), !c.joins);
        // The refusal comes from the proxy and is reported as the proxy's.
        EXPECT_EQ(log.Contains("The proxy server is using a password and has refused our connection because we did "
                               "not set it correctly."),
                  !c.joins);
        // A direct refusal uses this other text; finding it here would blame the game server for
        // what the proxy decided.
        EXPECT_FALSE(log.Contains("The remote system is using a password and has refused our connection because we "
                                  "did not set the correct password."));
        // The managers live until TearDown, but the proxy ends with this pass, so both sides leave
        // it while it still exists.
        client->Disconnect(0, true);
        server->Disconnect(0, true);
    }
}

// A password changed after the server registered with the proxy is
// registered again: the new password joins through the proxy, the old one is
// refused with 23, and the server's scripts hear of its start only once.
TEST_F(NetworkServicesTest, ThroughTheProxyAChangedPasswordJoinsAndTheOldOneIsRefused)
{
    netlab::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.Start(0));
    NetworkManager* server = MakeManager();
    server->SetUseProxy(true);
    server->SetProxyAddress(proxy.Address());
    server->SetIncomingPassword("old-word");
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    Pump([&] { return server->GetRelayPort() != 0; }, {server}, {&proxy});
    ASSERT_NE(server->GetRelayPort(), 0);
    // Kept to show at the end that registering again does not move the server to another relay
    // port.
    const uint16_t relayPort = server->GetRelayPort();
    server->SetIncomingPassword("new-word");

    struct Case
    {
        const char* password;
        bool joins;
    };
    // The old password is tried first. One server and one proxy serve both passes, so a client let
    // in wrongly would be counted in the first pass.
    for (const Case& c : {Case{"old-word", false}, Case{"new-word", true}})
    {
        SCOPED_TRACE(c.password);
        NetworkTestReceiver::Log().clear();
        NetworkManager* client = MakeManager();
        client->SetUseProxy(true);
        client->SetProxyAddress(proxy.Address());
        ASSERT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), c.password), 0);
        Pump([&] { return client->GetPeerType() == kNetworkClient || Logged("OnFailedToConnect:23"); },
             {server, client}, {&proxy});
        EXPECT_EQ(client->GetPeerType() == kNetworkClient, c.joins);
        EXPECT_EQ(server->GetPlayers().size(), c.joins ? 1u : 0u);
        EXPECT_EQ(Logged("OnFailedToConnect:23"), !c.joins);
        // The log was cleared at the start of this pass, so an entry here would be a second
        // announcement caused by registering again.
        EXPECT_FALSE(Logged("OnServerInitialized:-2"));
        client->Disconnect(0, true);
    }
    EXPECT_EQ(server->GetRelayPort(), relayPort);
    server->Disconnect(0, true);
}

// A proxy that does not say it checks passwords cannot bring anyone into a
// protected server: the relayed client init is refused, logged, and the
// refusal goes back through the proxy to the client.
TEST_F(NetworkServicesTest, ARelayedClientInitIsRefusedByAProtectedServerWhoseProxyDoesNotCheck)
{
    // A bare peer plays the proxy, so the test decides byte by byte what the server is told.
    ServicePeer proxy = ListeningPeer();
    NetworkManager* server = MakeManager();
    server->SetUseProxy(true);
    server->SetProxyAddress(Loopback(proxy->GetLocalPort()));
    server->SetIncomingPassword("s3cret-word");
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    const SystemAddress serverAddress = Loopback(PortOf(server));
    std::vector<std::vector<uint8_t>> received;
    Pump([&] { return proxy->IsConnected(serverAddress); }, {server}, {}, {}, {proxy.get()}, &received);
    // The server's init to the proxy carries a verifier, never the password.
    Pump([&] { return !received.empty() && received.back()[0] == kNetworkProxyServerInit; }, {server}, {}, {},
         {proxy.get()}, &received);
    ASSERT_FALSE(received.empty());
    const std::vector<uint8_t> init = received.back();
    // One identifier byte, a 4-byte integer, one further byte and two blocks of the verifier's
    // size; there is no room left for the password.
    EXPECT_EQ(init.size(), 1u + 4u + 1u + 2u * raknet::PasswordVerifier::kSize);
    // The end is moved back by one to drop the literal's closing zero, so the search is for the
    // bare characters wherever they might stand.
    EXPECT_EQ(std::search(init.begin(), init.end(), std::begin("s3cret-word"), std::end("s3cret-word") - 1),
              init.end());

    // The reply names a relay port, without the bit that says it checks.
    BitStream reply;
    reply.WriteUInt8(kNetworkProxyServerInit);
    reply.WriteInt32(1);
    reply.WriteUInt16(7000);
    ASSERT_TRUE(proxy->Send(reply, raknet::kHighPriority, raknet::kReliableOrdered, 0, serverAddress, false));
    // The reply must be taken before the relayed message is sent, so the server already knows what
    // this proxy said about checking.
    Pump([&] { return server->GetRelayPort() != 0; }, {server}, {}, {}, {proxy.get()});

    ScopedLogCapture log;
    BitStream relayedInit;
    // The wrapper is an identifier and the client's address; behind it stands the client's own
    // message, beginning with its own identifier.
    relayedInit.WriteUInt8(kNetworkRelayedMessage);
    raknet::WriteSystemAddress(relayedInit, Loopback(4444));
    relayedInit.WriteUInt8(kNetworkClientInit);
    relayedInit.WriteInt32(1);
    relayedInit.WriteInt32(1);
    ASSERT_TRUE(proxy->Send(relayedInit, raknet::kHighPriority, raknet::kReliableOrdered, 0, serverAddress, false));
    // Earlier packets are dropped, so the next one collected is the server's reaction to the
    // relayed init.
    received.clear();
    Pump([&] { return !received.empty(); }, {server}, {}, {}, {proxy.get()}, &received);
    EXPECT_TRUE(server->GetPlayers().empty());
    ASSERT_EQ(received.size(), 1u);
    BitStream refusal;
    refusal.WriteUInt8(kNetworkRelayHeader);
    raknet::WriteSystemAddress(refusal, Loopback(4444));
    refusal.WriteUInt8(raknet::kIdInvalidPassword);
    // The complete message is compared: the relay header, the same client address for the proxy to
    // deliver to, and the invalid-password identifier.
    EXPECT_EQ(received[0], std::vector<uint8_t>(refusal.GetData(), refusal.GetData() + refusal.GetNumberOfBytesUsed()));
    EXPECT_EQ(log.Count("Relayed client init from " + Loopback(4444).ToString() +
                        " refused: this server has a password, which a client coming through the proxy cannot "
                        "prove it knows."),
              1u);
}

TEST_F(NetworkServicesTest, ProxyMessagesAreTakenOnlyFromTheProxyInUse)
{
    ServicePeer proxy = ListeningPeer();
    ServicePeer hostile = ListeningPeer();
    NetworkManager* server = MakeManager();
    server->SetUseProxy(true);
    server->SetProxyAddress(Loopback(proxy->GetLocalPort()));
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // The server opens this connection itself, so the second peer can send it messages without
    // being its proxy.
    ASSERT_TRUE(server->GetPeer()->Connect("127.0.0.1", hostile->GetLocalPort(), nullptr, 0, 12, 500));
    const SystemAddress serverAddress = Loopback(PortOf(server));
    Pump([&] { return proxy->IsConnected(serverAddress) && hostile->IsConnected(serverAddress); }, {server}, {}, {},
         {proxy.get(), hostile.get()});

    auto initReply = [](uint16_t port)
    {
        BitStream reply;
        reply.WriteUInt8(kNetworkProxyServerInit);
        reply.WriteInt32(1);
        reply.WriteUInt16(port);
        return reply;
    };
    // The number is the total of OnServerInitialized events to wait for. Where no event should
    // come, a total that cannot be reached makes the server run all 300 rounds with the message.
    auto sendAndPump = [&](RakPeerInterface& from, const BitStream& message, size_t events)
    {
        EXPECT_TRUE(from.Send(message, raknet::kHighPriority, raknet::kReliableOrdered, 0, serverAddress, false));
        Pump([&] { return CountOf("OnServerInitialized") >= events; }, {server}, {}, {}, {proxy.get(), hostile.get()},
             nullptr, 300);
    };
    sendAndPump(*proxy, initReply(7000), 1);
    EXPECT_EQ(server->GetRelayPort(), 7000);

    // A reply with port 0: -1, and the relay port stays.
    sendAndPump(*proxy, initReply(0), 2);
    // The -1 event reports the bad reply, yet the port 7000 from the earlier one remains in use.
    EXPECT_EQ(server->GetRelayPort(), 7000);
    EXPECT_EQ(NetworkTestReceiver::Log(),
              (std::vector<std::string>{"OnServerInitialized:-2", "OnServerInitialized:-1"}));

    // A peer that is not the proxy can neither set the port nor speak for a client.
    ScopedLogCapture log;
    // Two events exist so far. Waiting for a third gives this message 300 rounds in which to do
    // something it must not do.
    sendAndPump(*hostile, initReply(9000), 3);
    BitStream relayedInit;
    relayedInit.WriteUInt8(kNetworkRelayedMessage);
    raknet::WriteSystemAddress(relayedInit, Loopback(4444));
    relayedInit.WriteUInt8(kNetworkClientInit);
    relayedInit.WriteInt32(1);
    relayedInit.WriteInt32(1);
    sendAndPump(*hostile, relayedInit, 3);
    EXPECT_EQ(server->GetRelayPort(), 7000);
    EXPECT_TRUE(server->GetPlayers().empty());
    EXPECT_EQ(CountOf("OnServerInitialized"), 2u);
    EXPECT_GE(log.Count("Proxy message 135 from " + Loopback(hostile->GetLocalPort()).ToString() +
                        " ignored: it is not the proxy server this peer uses."),
              1u);

    // Through the proxy, the same client init makes a relayed player; behind a
    // timestamp its disconnect takes the identifier from byte 16.
    sendAndPump(*proxy, relayedInit, 3);
    // Joining raises no OnServerInitialized event, so the player list is waited for separately.
    Pump([&] { return !server->GetPlayers().empty(); }, {server}, {}, {}, {proxy.get(), hostile.get()});
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_TRUE(server->GetPlayers()[0].relayed);
    // The identifier takes 1 byte, the address 6, the timestamp mark 1 and the time 8. That makes
    // 16, so the disconnect identifier stands at byte 16, counted from 0.
    BitStream left;
    left.WriteUInt8(kNetworkRelayedMessage);
    raknet::WriteSystemAddress(left, Loopback(4444));
    left.WriteUInt8(raknet::kIdTimestamp);
    left.WriteUInt64(123456);
    left.WriteUInt8(raknet::kIdDisconnectionNotification);
    EXPECT_TRUE(proxy->Send(left, raknet::kHighPriority, raknet::kReliableOrdered, 0, serverAddress, false));
    Pump([&] { return server->GetPlayers().empty(); }, {server}, {}, {}, {proxy.get(), hostile.get()});
    EXPECT_TRUE(server->GetPlayers().empty());
    EXPECT_TRUE(Logged("OnPlayerDisconnected:1"));

    // The proxy cannot speak for a player that is connected directly.
    BitStream directInit;
    // Sent without a wrapper, the same init makes this peer an ordinary player, connected
    // directly.
    directInit.WriteUInt8(kNetworkClientInit);
    directInit.WriteInt32(1);
    EXPECT_TRUE(hostile->Send(directInit, raknet::kHighPriority, raknet::kReliableOrdered, 0, serverAddress, false));
    Pump([&] { return !server->GetPlayers().empty(); }, {server}, {}, {}, {proxy.get(), hostile.get()});
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    const SystemAddress direct = Loopback(hostile->GetLocalPort());
    // Well formed and sent by the right proxy, but the address inside belongs to the direct
    // player, so it must be left alone.
    BitStream kick;
    kick.WriteUInt8(kNetworkRelayedMessage);
    raknet::WriteSystemAddress(kick, direct);
    kick.WriteUInt8(raknet::kIdDisconnectionNotification);
    EXPECT_TRUE(proxy->Send(kick, raknet::kHighPriority, raknet::kReliableOrdered, 0, serverAddress, false));
    const std::string refused =
        "Relayed message 19 from " + direct.ToString() + " ignored: that address is not a relayed player.";
    Pump([&] { return log.Contains(refused); }, {server}, {}, {}, {proxy.get(), hostile.get()});
    EXPECT_TRUE(log.Contains(refused));
    // The player is still there after the message was handled, as the log line just waited for
    // proves.
    EXPECT_EQ(server->GetPlayers().size(), 1u);
}

TEST_F(NetworkServicesTest, TheProxyClientInitCarriesThePasswordOnlyWhenThereIsOne)
{
    struct Case
    {
        const char* password;
        bool useNat;
    };
    for (const Case& c : {Case{"", true}, Case{"s3cret-word", false}})
    {
        SCOPED_TRACE(c.password);
        ServicePeer proxy = ListeningPeer();
        NetworkManager* client = MakeManager();
        client->SetUseProxy(true);
        client->SetUseNat(c.useNat);
        client->SetProxyAddress(Loopback(proxy->GetLocalPort()));
        ScopedLogCapture log;
        // A higher debug level writes more lines, which widens the search for the password at the
        // end of the pass.
        client->SetDebugLevel(2);
        ASSERT_EQ(client->ConnectAsClient("127.0.0.1", 5555, c.password), 0);
        std::vector<std::vector<uint8_t>> received;
        // Other packets, such as the one announcing the connection, may come first, so the
        // collected ones are searched by their first byte.
        Pump([&] { return std::any_of(received.begin(), received.end(), [](const auto& p) { return p[0] == 132; }); },
             {client}, {}, {}, {proxy.get()}, &received);
        const auto init = std::find_if(received.begin(), received.end(), [](const auto& p) { return p[0] == 132; });
        ASSERT_NE(init, received.end());

        BitStream input(init->data(), init->size());
        uint8_t identifier = 0;
        int32_t version = 0;
        SystemAddress named;
        // Starts out true, so a missing flag could not pass for "no password". useNat below starts
        // as the opposite of the expected value for the same reason.
        bool hasPassword = true;
        ASSERT_TRUE(input.ReadUInt8(identifier) && input.ReadInt32(version) &&
                    raknet::ReadSystemAddress(input, named) && input.ReadBit(hasPassword));
        EXPECT_EQ(version, 1);
        EXPECT_EQ(named, Loopback(5555));
        const std::string password = c.password;
        EXPECT_EQ(hasPassword, !password.empty());
        if (hasPassword)
        {
            // The length is a 64-bit count, followed by that many characters without a closing
            // zero. It starts right after a single bit, so these bytes are not aligned and must be
            // read through the stream.
            uint64_t length = 0;
            ASSERT_TRUE(input.ReadUInt64(length));
            ASSERT_EQ(length, password.size());
            std::string bytes(length, '\0');
            ASSERT_TRUE(input.ReadBytes(reinterpret_cast<uint8_t*>(bytes.data()), length));
            EXPECT_EQ(bytes, password);
        }
        bool useNat = !c.useNat;
        int32_t initVersion = 0;
        ASSERT_TRUE(input.ReadBit(useNat) && input.ReadInt32(initVersion));
        EXPECT_EQ(useNat, c.useNat);
        EXPECT_EQ(initVersion, 1);
        // Without a password the single 0 bit is all there is: 122 bits in all.
        if (!hasPassword)
        {
            // 8 bits of identifier, 32 of version, 48 of address, 1 for the password, 1 for NAT
            // and 32 for the second version make 122, which fill 16 bytes when rounded up.
            EXPECT_EQ(init->size(), 16u);
        }
        // The password must not appear in any log entry. The case without one skips the search,
        // because find() with nothing to look for succeeds at position 0.
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(password.empty() ? std::string::npos : std::string(entry.message).find(password),
                      std::string::npos);
        client->Disconnect(0, true);
    }
}

// ---- The master server ---------------------------------------------------------------

TEST_F(NetworkServicesTest, AServerRegistersOnceAndAClientListsItIntoHostData)
{
    netlab::LoopbackMasterServer masterServer;
    ASSERT_TRUE(masterServer.Start(0));
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(8, 0, "127.0.0.1"));
    MasterServerInterface* registration = MakeMaster(server, masterServer);
    // Replaces the single interface set by MakeMaster, so that there are more addresses than the
    // cell can hold.
    registration->SetInterfaceSource(&ElevenInterfaces);

    registration->RegisterHost("TowerDefence", "Stage eleven", "a comment");
    // The identifier is -1 until the master server has answered with the one it gave the row.
    Pump([&] { return registration->GetRowIdentifier() != -1; }, {server}, {&masterServer}, {registration});
    EXPECT_EQ(registration->GetRowIdentifier(), 1);
    EXPECT_TRUE(Logged("OnMasterServerEvent:3"));
    // Registering again within 2 seconds sends nothing more.
    s_FakeSeconds += 1.0;
    registration->RegisterHost("TowerDefence", "Stage eleven", "a comment");
    // The condition is never true, so all 50 rounds run and a second update would have time to
    // arrive and be counted.
    Pump([] { return false; }, {server}, {&masterServer}, {registration}, {}, nullptr, 50);
    EXPECT_EQ(registration->GetRowUpdatesSent(), 1);
    EXPECT_EQ(masterServer.UpdateCount(), 1);
    // Ten interfaces fill the address cell; the loopback, a down and an eleventh one are not in it.
    const std::string& cell = registration->GetCells()[5].bytes;
    // Ten slots of 16 bytes each.
    ASSERT_EQ(cell.size(), 160u);
    // Each address is padded with zeros, so reading from the start of a slot stops at its end. The
    // tenth slot begins at 9 * 16 = 144.
    EXPECT_EQ(std::string(cell.c_str()), "10.0.0.1");
    EXPECT_EQ(std::string(cell.c_str() + 144), "10.0.0.10");

    // A host update with nothing changed sends nothing; a change sends one with the identifier.
    s_FakeSeconds += 11.0;
    registration->NetworkUpdate();
    EXPECT_EQ(registration->GetRowUpdatesSent(), 1);
    // The password is the change: it turns the row's protected flag on, which the client reads
    // back further down.
    server->SetIncomingPassword("pw");
    s_FakeSeconds += 11.0;
    registration->NetworkUpdate();
    EXPECT_EQ(registration->GetRowUpdatesSent(), 2);
    Pump([&] { return masterServer.UpdateCount() == 2; }, {server}, {&masterServer}, {registration});
    // The second update carried the identifier of the first, so it replaced the row and did not
    // add another.
    ASSERT_EQ(masterServer.Rows("TowerDefence").size(), 1u);

    NetworkManager* client = MakeManager();
    // The client has an interface of its own, so its host list and query connection are separate
    // from the server's registration.
    MasterServerInterface* query = MakeMaster(client, masterServer);
    query->QueryHostList("TowerDefence");
    Pump([&] { return Logged("OnMasterServerEvent:4"); }, {server, client}, {&masterServer}, {registration, query});
    ASSERT_EQ(query->GetHostList().size(), 1u);
    const HostData& host = query->GetHostList()[0];
    EXPECT_EQ(host.gameType, "TowerDefence");
    EXPECT_EQ(host.gameName, "Stage eleven");
    EXPECT_EQ(host.comment, "a comment");
    // No client has joined: the server counts itself as one player. The limit of 9 is likewise the
    // 8 connections plus the server.
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 9);
    EXPECT_TRUE(host.passwordProtected);
    EXPECT_EQ(host.port, PortOf(server));
    EXPECT_EQ(host.guid, server->GetPeer()->GetMyGUID().ToString());
    ASSERT_EQ(host.ip.size(), 10u);
    EXPECT_EQ(host.ip[9], "10.0.0.10");

    // An unknown game type is answered with 79.
    ScopedLogCapture log;
    query->QueryHostList("NoSuchGame");
    // The spelling is that of the logged text and has to stay the same on both sides.
    Pump([&] { return log.Contains("Unkown game type"); }, {server, client}, {&masterServer}, {registration, query});
    EXPECT_TRUE(log.Contains("Unkown game type"));

    // The server's disconnect removes its row.
    ASSERT_TRUE(server->GetPeer()->IsConnected(masterServer.Address()));
    // Kept only for the failure message below, where it shows whether any update reached the
    // master server after the disconnect.
    const int32_t updatesBefore = masterServer.UpdateCount();
    server->Disconnect(100, true);
    // The server and its interface are left out of this pump, so the row can go only through what
    // Disconnect itself has sent.
    Pump([&] { return masterServer.Rows("TowerDefence").empty(); }, {client}, {&masterServer}, {query});
    EXPECT_TRUE(masterServer.Rows("TowerDefence").empty()) << updatesBefore << " " << masterServer.UpdateCount();
    EXPECT_EQ(registration->GetRowIdentifier(), -1);
}

namespace
{
raknet::DatabaseCell Cell(raknet::DatabaseCellType type, double number, std::string bytes = {})
{
    return raknet::MakeDatabaseCell(type, number, std::move(bytes));
}

// Fills the cells that the host list reads, by their fixed positions. The others keep their
// default state, and so does cell 12 when the row is to have no comment.
raknet::DatabaseRow HostRow(std::string addresses, bool withComment)
{
    raknet::DatabaseRow row;
    row.rowId = 5;
    row.cells.resize(13);
    row.cells[4] = Cell(raknet::kDatabaseNumber, 1);
    row.cells[5] = Cell(raknet::kDatabaseText, 0, "Game");
    row.cells[6] = Cell(raknet::kDatabaseNumber, 3);
    row.cells[7] = Cell(raknet::kDatabaseNumber, 8);
    row.cells[8] = Cell(raknet::kDatabaseNumber, 0);
    row.cells[9] = Cell(raknet::kDatabaseBinary, 0, std::move(addresses));
    row.cells[10] = Cell(raknet::kDatabaseNumber, 25000);
    if (withComment)
        row.cells[12] = Cell(raknet::kDatabaseText, 0, "hello");
    return row;
}

// Builds the reply as the master server would send it: the identifier byte, then the table. The
// bytes are copied out before the stream ends.
std::vector<uint8_t> Reply(const std::vector<raknet::DatabaseRow>& rows)
{
    BitStream stream;
    stream.WriteUInt8(raknet::kIdDatabaseQueryReply);
    raknet::DatabaseTable table;
    table.rows = rows;
    raknet::WriteDatabaseTable(stream, table);
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

std::string Slot(const std::string& text)
{
    std::string slot = text.substr(0, 16);
    slot.resize(16, '\0');
    return slot;
}
} // namespace

TEST(HostListReplyTest, RowsAndAddressCellsAreReadWithinTheirBounds)
{
    struct Case
    {
        const char* name;
        std::vector<raknet::DatabaseRow> rows;
        size_t hosts;
        std::vector<std::string> addresses;
        const char* error;
    };
    const std::string unterminated = "255.255.255.2551"; // 16 bytes, no zero
    // Each case leaves one host. A row without comment text is dropped and the next one kept,
    // while a cell of 40 bytes, which is no whole number of 16-byte slots, costs a host only its
    // addresses.
    const Case cases[] = {
        {"two addresses, a third empty slot ends the list",
         {HostRow(Slot("10.0.0.1") + Slot("10.0.0.2") + Slot("") + Slot("10.0.0.3"), true)},
         1,
         {"10.0.0.1", "10.0.0.2"},
         nullptr},
        {"no comment text",
         {HostRow(Slot("10.0.0.1"), false), HostRow(Slot("10.0.0.9"), true)},
         1,
         {"10.0.0.9"},
         "Received malformed data in the host list from the master server\n"},
        {"a 40-byte address cell",
         {HostRow(std::string(40, 'x'), true)},
         1,
         {},
         "Malformed data inside IP information packet. Size was 40.000000"},
        {"a slot without its zero ends at 16 bytes",
         {HostRow(unterminated + Slot("10.0.0.2"), true)},
         1,
         {unterminated, "10.0.0.2"},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        const std::vector<uint8_t> reply = Reply(c.rows);
        std::vector<HostData> hosts;
        // The result is true even for rows with bad content; only a reply that cannot be read to
        // its end gives false, as the loop below shows.
        EXPECT_TRUE(ParseHostListReply(reply.data(), static_cast<uint32_t>(reply.size()), "Type", hosts));
        ASSERT_EQ(hosts.size(), c.hosts);
        EXPECT_EQ(hosts[0].ip, c.addresses);
        EXPECT_EQ(hosts[0].gameName, "Game");
        EXPECT_EQ(hosts[0].port, 25000);
        EXPECT_EQ(hosts[0].connectedPlayers, 3);
        if (c.error != nullptr)
            EXPECT_TRUE(log.Contains(c.error));
        else
            EXPECT_TRUE(log.Errors().empty());
    }
    // Cut anywhere, a reply never reads past its end.
    const std::vector<uint8_t> whole = Reply({HostRow(Slot("10.0.0.1"), true), HostRow(Slot("10.0.0.2"), true)});
    // Tries each length from one byte up to one less than the whole, so a cut falls inside each
    // field in turn.
    for (size_t size = 1; size < whole.size(); ++size)
    {
        // A copy of exactly this size makes the buffer end at the cut, so a read beyond it would
        // leave the allocation and not land in the rest of the whole reply.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        std::vector<HostData> hosts;
        EXPECT_FALSE(ParseHostListReply(cut.data(), static_cast<uint32_t>(cut.size()), "Type", hosts));
        // The last row is cut at each of these lengths, so at most the first of the two can have
        // been completed.
        EXPECT_LE(hosts.size(), 1u);
    }
}

TEST_F(NetworkServicesTest, TheMasterServersTextIsLoggedOnlyWhenItsLengthFits)
{
    netlab::LoopbackMasterServer masterServer;
    ASSERT_TRUE(masterServer.Start(0));
    NetworkManager* client = MakeManager();
    MasterServerInterface* query = MakeMaster(client, masterServer);
    {
        // The query connects the query peer; its answer (an unknown table) comes first.
        ScopedLogCapture answered;
        query->QueryHostList("Anything");
        Pump([&] { return answered.Contains("Unkown game type"); }, {client}, {&masterServer}, {query});
        ASSERT_TRUE(answered.Contains("Unkown game type"));
    }
    // Known only now: the query peer gets its port when the first query starts it.
    const SystemAddress queryPeer = Loopback(query->GetQueryPeer()->GetLocalPort());

    struct Case
    {
        const char* text;
        int32_t declared;
        bool logged;
    };
    // -1 stands for the true length, while 100, 0 and -7 are sent as they are.
    for (const Case& c :
         {Case{"hello", -1, true}, Case{"hello", 100, false}, Case{"hello", 0, false}, Case{"hello", -7, false}})
    {
        SCOPED_TRACE(c.declared);
        ScopedLogCapture log;
        BitStream message;
        message.WriteUInt8(MasterServerInterface::kText);
        // Turns -1 into 5, the length of "hello", and passes the other values through unchanged.
        message.WriteInt32(c.declared < 0 && c.declared != -1 ? c.declared : (c.declared == -1 ? 5 : c.declared));
        // Five bytes follow in each case, whatever length was declared before them.
        message.WriteBytes(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text));
        // A marker after the text tells that the message was handled.
        ASSERT_TRUE(
            masterServer.Peer()->Send(message, raknet::kHighPriority, raknet::kReliableOrdered, 0, queryPeer, false));
        ASSERT_TRUE(masterServer.SendText(queryPeer, "marker"));
        Pump([&] { return log.Contains("Message from master server: marker"); }, {client}, {&masterServer}, {query});
        EXPECT_EQ(log.Contains("Message from master server: hello"), c.logged);
        // The marker makes one entry and an accepted text a second. A length that does not fit is
        // dropped without an entry of its own.
        EXPECT_EQ(log.Entries().size(), c.logged ? 2u : 1u) << log.ConsoleText();
    }
}

// ---- The connection tester and ping ---------------------------------------------------

TEST_F(NetworkServicesTest, NatTypeRepliesBecomeStatuses)
{
    struct Case
    {
        uint8_t natType;
        int32_t status;
    };
    // The three known types come out two higher than they were sent, 3 becoming 5; 9 is not a
    // known type and ends as -2.
    for (const Case& c : {Case{3, 5}, Case{0, 2}, Case{4, 6}, Case{9, -2}})
    {
        SCOPED_TRACE(static_cast<int>(c.natType));
        netlab::LoopbackTester tester;
        ASSERT_TRUE(tester.Start(0));
        tester.SetNatType(c.natType);
        NetworkManager* manager = MakeManager();
        manager->SetTesterAddress(tester.Address());
        // The fake clock does not move in this test, so the status cannot come from the time-out.
        manager->SetTesterClock(&FakeClock);
        ScopedLogCapture log;
        EXPECT_EQ(manager->TestConnection(1), -1);
        // -1 means that the test is still undecided, so any other value ends the wait.
        Pump([&] { return manager->GetTesterStatus() != -1; }, {manager}, {&tester});
        EXPECT_EQ(manager->GetTesterStatus(), c.status);
        EXPECT_EQ(log.Contains("Connection Tester returned invalid NAT type."), c.status == -2);
    }
}

TEST_F(NetworkServicesTest, AReachabilityTestEndsReachedOrNot)
{
    for (const bool connectBack : {true, false})
    {
        SCOPED_TRACE(connectBack);
        netlab::LoopbackTester tester;
        ASSERT_TRUE(tester.Start(0));
        tester.SetConnectBack(connectBack);
        NetworkManager* server = MakeManager();
        // The tester is to connect to this server, so it must be listening before the test starts.
        ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
        server->SetTesterAddress(tester.Address());
        server->SetTesterClock(&FakeClock);
        server->TestConnection(2);
        // Pump also runs the tester's connections back. With them switched off, the tested server
        // must still come to a final status.
        Pump([&] { return server->GetTesterStatus() != -1; }, {server}, {&tester});
        EXPECT_EQ(server->GetTesterStatus(), connectBack ? kTesterPublicIPIsConnectable : kTesterNotReachable);
    }
}

TEST_F(NetworkServicesTest, ATestStartedOverSixtySecondsAgoEndsWithAnErrorEvenWithPacketsWaiting)
{
    netlab::LoopbackTester tester;
    ASSERT_TRUE(tester.Start(0));
    NetworkManager* manager = MakeManager();
    manager->SetTesterAddress(tester.Address());
    manager->SetTesterClock(&FakeClock);
    manager->TestConnection(1);
    ConnectionTester* test = manager->GetConnectionTester();
    ASSERT_NE(test, nullptr);
    // The tester answers the connection; the answer waits in the test's peer.
    for (int round = 0; round < 200 && tester.Peer()->NumberOfConnections() == 0; ++round)
    {
        // Only the tester runs here. The manager is not updated, so whatever the tester sends
        // stays unread in the test's own peer.
        tester.Pump();
        usleep(500);
    }
    // 61 seconds pass the limit of 60 in one step.
    s_FakeSeconds += 61.0;
    ScopedLogCapture log;
    // Polled directly, with no manager update before it, so this first look has both the expired
    // time and the waiting packets to deal with.
    EXPECT_EQ(test->Poll(0), kTesterError);
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
    // The kind goes back to 0, which shows that the test has ended and is not merely reporting an
    // error.
    EXPECT_EQ(test->GetKind(), 0);
}

TEST(PingTest, TheEchoRequestIs64BytesOfTypeEightWithAValidChecksum)
{
    uint8_t echo[64];
    BuildEchoRequest(echo, false);
    EXPECT_EQ(echo[0], 8);
    EXPECT_EQ(echo[1], 0);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(echo[i], 0);
    for (int i = 8; i < 64; ++i)
        EXPECT_EQ(echo[i], 'X');
    // An independent one's-complement sum over all 32 words, the checksum included, is all ones.
    uint32_t sum = 0;
    // Joins two bytes into one 16-bit word, high byte first, as the checksum is defined over
    // network byte order.
    for (int i = 0; i < 64; i += 2)
        sum += static_cast<uint32_t>(echo[i]) * 256u + echo[i + 1];
    // Carries above 16 bits are added back in. The second pass is needed because the first can
    // carry again: 0xffff + 1 gives 0x10000, which then becomes 1.
    sum = (sum & 0xffffu) + (sum >> 16);
    sum = (sum & 0xffffu) + (sum >> 16);
    EXPECT_EQ(sum, 0xffffu);
    // A checksum field left at zero is ruled out separately, so the field was really filled in.
    EXPECT_NE(echo[2] | echo[3], 0);

    uint8_t echo6[64];
    BuildEchoRequest(echo6, true);
    EXPECT_EQ(echo6[0], 128);
    // For ICMPv6 the kernel computes the checksum, because it also covers the source address, so
    // the field is sent as zero.
    EXPECT_EQ(echo6[2] | echo6[3], 0);
}

namespace
{
int s_PingClosed = 0;
// Replaces the socket functions, so no network and no real waiting is involved. Opening gives the
// made-up descriptor 42, sending claims to have taken everything, and receiving fails at once.
const PingSocketCalls kSilentSocket = {
    [](int, int) { return 42; },
    [](int) { return 0; },
    [](int, const void*, uint32_t) { return 0; },
    [](int, const void*, size_t size) { return static_cast<long>(size); },
    [](int, void*, size_t) { return -1L; }, // the 1-second receive time-out
    [](int)
    {
        // Counts the closes, so the test can tell that the descriptor was given back once and that
        // bad addresses never opened one.
        ++s_PingClosed;
        return 0;
    },
};
} // namespace

TEST(PingTest, NoAnswerWithinTheTimeOutLeavesTimeMinusOneAndDone)
{
    s_PingClosed = 0;
    auto* request = new PingRequest("127.0.0.1");
    ScopedLogCapture log;
    // Runs the routine on the calling thread, so its result can be checked as soon as it returns.
    RunPingRequest(*request, kSilentSocket);
    // -1 alone does not tell a failed ping from a running one; only together with IsDone() does it
    // mean that no answer came.
    EXPECT_EQ(request->GetTime(), -1);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(s_PingClosed, 1);
    EXPECT_TRUE(log.Contains("Ping: Error receiving ICMP packet response. Possibly a timeout."));

    // Bad addresses end the routine without a socket.
    for (const char* address : {"", "::ffff:127.0.0.1"})
    {
        auto* bad = new PingRequest(address);
        RunPingRequest(*bad, kSilentSocket);
        // The routine returned before it marked the request as done, so a caller waiting on
        // IsDone() alone would not notice a bad address.
        EXPECT_FALSE(bad->IsDone());
        bad->Release();
    }
    // Still the one close from the first request, so the two bad addresses got no descriptor.
    EXPECT_EQ(s_PingClosed, 1);
    request->Release();
}

TEST_F(NetworkServicesTest, APingOfLoopbackFinishesWithATime)
{
    // Linux permits this kind of socket only to groups in a configured range, so the test first
    // tries to open one and skips itself if it may not.
    const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        GTEST_SKIP() << "ICMP datagram sockets are not permitted here (net.ipv4.ping_group_range): "
                     << std::strerror(errno);
    close(probe);
    NetworkManager* manager = MakeManager();
    PingRequest* request = manager->Ping("127.0.0.1");
    // The answer comes from the real network stack, so the loop waits in real time: 5000 rounds of
    // a millisecond, about five seconds at least.
    for (int round = 0; round < 5000 && !request->IsDone(); ++round)
    {
        manager->NetworkUpdate();
        usleep(1000);
    }
    EXPECT_TRUE(request->IsDone());
    // Loopback may answer so fast that the time is 0. That still counts as an answer, while -1
    // would not.
    EXPECT_GE(request->GetTime(), 0);
    request->Release();
}

TEST(NetworkEndpointTest, OnlyHostAndAPortFromOneTo65535AreTaken)
{
    struct Case
    {
        const char* text;
        bool taken;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:23466", true, "127.0.0.1", 23466},
        {"master.example.invalid:1", true, "master.example.invalid", 1},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {":80", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:80x", false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Filled with recognisable values, so a refused text can be seen to leave both the host
        // and the port untouched.
        NetworkEndpoint endpoint{"unchanged", 7};
        EXPECT_EQ(ParseNetworkEndpoint(c.text, endpoint), c.taken);
        EXPECT_EQ(endpoint.host, c.taken ? c.host : "unchanged");
        EXPECT_EQ(endpoint.port, c.taken ? c.port : 7);
    }
    // The defaults reach no one by accident.
    const NetworkEndpointSettings defaults;
    // The last 8 characters are compared with ".invalid", a top-level name reserved so that it
    // does not resolve. The size must be above 8, so a name has to stand before it.
    for (const NetworkEndpoint* endpoint :
         {&defaults.masterServer, &defaults.facilitator, &defaults.proxy, &defaults.tester})
        EXPECT_TRUE(endpoint->host.size() > 8 && endpoint->host.compare(endpoint->host.size() - 8, 8, ".invalid") == 0);
    EXPECT_EQ(defaults.masterServer.port, 23466);
    EXPECT_EQ(defaults.facilitator.port, 50005);
    EXPECT_EQ(defaults.proxy.port, 10746);
    EXPECT_EQ(defaults.tester.port, 10737);
}

TEST_F(NetworkServicesTest, ThePlayersNetworkPhasesRunTheInterfaceOfSlot14AndItsStopUnregisters)
{
    netlab::LoopbackMasterServer masterServer;
    ASSERT_TRUE(masterServer.Start(0));
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // Created without a manager, so the one found below can only have come from
    // RegisterNetworkingServices.
    MasterServerInterface* master = MakeMaster(nullptr, masterServer);
    SetManagerInTable(kNetworkManagerSlot, server);
    SetManagerInTable(kMasterServerInterfaceSlot, master);
    // Both slots are filled before this call, which links the interface to the manager it finds in
    // the table.
    RegisterNetworkingServices();
    ASSERT_EQ(master->GetNetworkManager(), server);

    master->RegisterHost("TowerDefence", "Through the phases", "");
    // Waits for the row to reach the master server. A second loop then waits for the answer with
    // its identifier, which takes further frames on both sides.
    for (int frame = 0; frame < 2000 && masterServer.Rows("TowerDefence").empty(); ++frame)
    {
        masterServer.Pump();
        // The manager's phase runs before the interface's in each frame.
        NetworkServiceSlot().Get().NetworkFrameUpdate();
        NetworkServiceSlot().Get().MasterServerFrameUpdate();
        usleep(200);
    }
    ASSERT_EQ(masterServer.Rows("TowerDefence").size(), 1u);
    for (int frame = 0; frame < 2000 && master->GetRowIdentifier() == -1; ++frame)
    {
        masterServer.Pump();
        NetworkServiceSlot().Get().NetworkFrameUpdate();
        NetworkServiceSlot().Get().MasterServerFrameUpdate();
        usleep(200);
    }
    EXPECT_EQ(master->GetRowIdentifier(), 1);

    // The player's stop: the row goes, the interface is back to its defaults.
    NetworkServiceSlot().Get().StopNetworking();
    // Only the master server runs from here on, so the removal must already have been sent by the
    // stop itself.
    for (int round = 0; round < 2000 && !masterServer.Rows("TowerDefence").empty(); ++round)
    {
        masterServer.Pump();
        usleep(200);
    }
    EXPECT_TRUE(masterServer.Rows("TowerDefence").empty());
    EXPECT_FALSE(master->IsRegistered());
    EXPECT_EQ(master->GetRowIdentifier(), -1);
    // The address set by MakeMaster is gone too; an unassigned one has 0 here.
    EXPECT_EQ(master->GetMasterServerAddress().binaryAddress, 0u);
    // Takes back the registration made above, which TearDown does not do: it empties only the
    // manager slots.
    UnregisterNetworkingServices();
}

TEST_F(NetworkServicesTest, PunchThroughResultsFromAPeerThatIsNotTheFacilitatorAreDropped)
{
    ServicePeer hostile = ListeningPeer();
    NetworkManager* client = MakeManager();
    // The client is connected to this peer as its game server, so the peer can send it messages
    // although it is not the facilitator.
    ASSERT_EQ(client->ConnectAsClient("127.0.0.1", hostile->GetLocalPort(), nullptr), 0);
    const SystemAddress clientAddress = Loopback(PortOf(client));
    Pump([&] { return hostile->IsConnected(clientAddress); }, {client}, {}, {}, {hostile.get()});
    ASSERT_TRUE(hostile->IsConnected(clientAddress));

    BitStream notConnected;
    notConnected.WriteUInt8(raknet::kIdNatTargetNotConnected);
    notConnected.WriteUInt64(7);
    BitStream failed;
    failed.WriteUInt8(raknet::kIdNatPunchthroughFailed);
    // The high bit marks the side that asked for the punch-through. A client that accepted this
    // message would therefore report a failure with 73.
    failed.WriteUInt8(0x80);
    failed.WriteUInt64(7);
    BitStream succeeded;
    succeeded.WriteUInt8(raknet::kIdNatPunchthroughSucceeded);
    succeeded.WriteUInt8(1);
    // If the success were believed, the client would turn to this address.
    raknet::WriteSystemAddress(succeeded, Loopback(9));
    for (const BitStream* message : {&notConnected, &failed, &succeeded})
        EXPECT_TRUE(hostile->SendPluginMessage(*message, raknet::kReliableOrdered, clientAddress));
    // A plain message after them tells when they have all arrived.
    BitStream marker;
    // No handler exists for 200, so it leaves a log line. Being sent last on an ordered channel,
    // it shows that the messages before it have been through.
    marker.WriteUInt8(200);
    EXPECT_TRUE(hostile->Send(marker, raknet::kHighPriority, raknet::kReliableOrdered, 0, clientAddress, false));
    ScopedLogCapture log;
    Pump([&] { return log.Contains("Unhandled message 200 from " + Loopback(hostile->GetLocalPort()).ToString()); },
         {client}, {}, {}, {hostile.get()});
    EXPECT_TRUE(NetworkTestReceiver::Log().empty());
    EXPECT_NE(client->GetServerAddress(), Loopback(9));
    // The marker's line is the single error; the three dropped messages add none.
    EXPECT_EQ(log.Errors().size(), 1u) << log.ConsoleText();
}

namespace
{
bool FailingInterfaces(std::vector<NetworkInterfaceAddress>&, int& errorNumber)
{
    // The error number goes back through the argument, and the report turns it into the system's
    // text.
    errorNumber = EACCES;
    return false;
}

bool LoopbackOnly(std::vector<NetworkInterfaceAddress>& out, int&)
{
    out.push_back({"lo", 0x7f000001u, true, true});
    // Up and not loopback, but its last flag is false and it has no IPv4 address, so it must not
    // be listed.
    out.push_back({"v6", 0, true, false});
    return true;
}
} // namespace

TEST(InternalAddressTest, AFailingListIsReportedAndLoopbackAloneGivesNoAddress)
{
    ScopedLogCapture log;
    EXPECT_TRUE(ListInternalAddresses(&FailingInterfaces).empty());
    EXPECT_TRUE(log.Contains(std::string("Error getting interface addresses: ") + std::strerror(EACCES)));
    EXPECT_TRUE(ListInternalAddresses(&LoopbackOnly).empty());
    // Of the 13 entries, the loopback and the down one are passed over and the list is full after
    // ten, which leaves out 10.0.0.11.
    const std::vector<std::string> ten = ListInternalAddresses(&ElevenInterfaces);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.front(), "10.0.0.1");
    EXPECT_EQ(ten.back(), "10.0.0.10");
}

TEST_F(NetworkServicesTest, ARedirectSendsTheQueryToTheNewMasterServerAndMovesTheFacilitator)
{
    netlab::LoopbackMasterServer first;
    netlab::LoopbackMasterServer second;
    ASSERT_TRUE(first.Start(0));
    ASSERT_TRUE(second.Start(0));
    // Only the second server knows this game type, so a host in the list proves that the query
    // reached it.
    second.AddRow("TowerDefence", netlab::SampleHostRow("10.1.2.3"));
    NetworkManager* client = MakeManager();
    MasterServerInterface* query = MakeMaster(client, first);
    {
        ScopedLogCapture answered;
        // This query brings up the connection to the first server. Its "unknown" answer is waited
        // for, so that it cannot be mistaken for one that follows the redirect.
        query->QueryHostList("TowerDefence");
        Pump([&] { return answered.Contains("Unkown game type"); }, {client}, {&first, &second}, {query});
    }
    const SystemAddress queryPeer = Loopback(query->GetQueryPeer()->GetLocalPort());
    // Nothing has to listen there, as the test checks only that the address is taken over.
    const SystemAddress facilitator = Loopback(50999);
    ASSERT_TRUE(first.SendRedirect(queryPeer, second.Address(), facilitator));
    // The test does not query again: the interface itself repeats the query at the new address.
    Pump([&] { return !query->GetHostList().empty(); }, {client}, {&first, &second}, {query});
    EXPECT_EQ(query->GetMasterServerAddress(), second.Address());
    EXPECT_EQ(client->GetFacilitatorAddress(), facilitator);
    ASSERT_EQ(query->GetHostList().size(), 1u);
    EXPECT_EQ(query->GetHostList()[0].gameName, "Netlab sample host");
    EXPECT_EQ(query->GetHostList()[0].ip, (std::vector<std::string>{"10.1.2.3"}));
}

TEST_F(NetworkServicesTest, AServerMovedToAnotherFacilitatorConnectsToItAndIgnoresTheOldOnesLeaving)
{
    netlab::LoopbackFacilitator first;
    netlab::LoopbackFacilitator second;
    ASSERT_TRUE(first.Start(0));
    ASSERT_TRUE(second.Start(0));
    NetworkManager* server = MakeManager();
    server->SetUseNat(true);
    server->SetFacilitatorAddress(first.Address());
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // The first connection must stand before the move, or there would be no old facilitator to
    // leave.
    Pump([&] { return server->GetPeer()->IsConnected(first.Address()); }, {server}, {&first, &second});
    ASSERT_TRUE(server->GetPeer()->IsConnected(first.Address()));

    ScopedLogCapture log;
    server->ChangeFacilitator(second.Address());
    // The old address is remembered, so that its closing connection can be told apart from a loss
    // of the facilitator in use.
    EXPECT_EQ(server->GetPreviousFacilitatorAddress(), first.Address());
    Pump([&] { return server->GetPeer()->IsConnected(second.Address()); }, {server}, {&first, &second});
    EXPECT_TRUE(server->GetPeer()->IsConnected(second.Address()));
    // The wait ended with the second connection, and by then the first one has already been
    // closed.
    EXPECT_FALSE(server->GetPeer()->IsConnected(first.Address()));
    // A client now finds the server through the second facilitator.
    NetworkManager* client = MakeManager();
    client->SetFacilitatorAddress(second.Address());
    ASSERT_EQ(client->ConnectThroughNat(server->GetPeer()->GetMyGUID(), ""), 0);
    Pump([&] { return client->GetPeerType() == kNetworkClient; }, {server, client}, {&first, &second});
    EXPECT_EQ(client->GetPeerType(), kNetworkClient);
    // Leaving the first facilitator is intended and must not be logged as an error.
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
}

TEST_F(NetworkServicesTest, ALostTargetReportedByTheFacilitatorFailsWith71)
{
    ServicePeer facilitator = ListeningPeer();
    NetworkManager* client = MakeManager();
    client->SetFacilitatorAddress(Loopback(facilitator->GetLocalPort()));
    raknet::RakNetGUID target;
    target.g = 4242;
    ASSERT_EQ(client->ConnectThroughNat(target, ""), 0);
    const SystemAddress clientAddress = Loopback(PortOf(client));
    // Collects what the client sends, so that the answer goes out only after the request, a packet
    // beginning with 68, has arrived.
    std::vector<std::vector<uint8_t>> received;
    // The request reaches the bare facilitator, which answers that the target was lost.
    Pump([&] { return std::any_of(received.begin(), received.end(), [](const auto& p) { return p[0] == 68; }); },
         {client}, {}, {}, {facilitator.get()}, &received);
    BitStream lost;
    lost.WriteUInt8(raknet::kIdNatTargetUnresponsive);
    // The answer names the same GUID that the client asked for, and the log line repeats it.
    lost.WriteUInt64(4242);
    ASSERT_TRUE(facilitator->SendPluginMessage(lost, raknet::kReliableOrdered, clientAddress));
    ScopedLogCapture log;
    Pump([&] { return CountOf("OnFailedToConnect") > 0; }, {client}, {}, {}, {facilitator.get()});
    EXPECT_EQ(NetworkTestReceiver::Log(), (std::vector<std::string>{"OnFailedToConnect:71"}));
    EXPECT_TRUE(log.Contains("Connection to target 4242 lost\n"));
}

TEST_F(NetworkServicesTest, ATesterThatTakesNoConnectionsEndsTheTestWithAnError)
{
    ServicePeer full = ListeningPeer();
    // The peer keeps running and still answers, but it has no place for a connection, so the
    // client is told that it is full and does not merely wait.
    full->SetMaximumIncomingConnections(0);
    NetworkManager* manager = MakeManager();
    manager->SetTesterAddress(Loopback(full->GetLocalPort()));
    // With the clock standing still the 60-second limit cannot be reached, so the error must come
    // from the refusal.
    manager->SetTesterClock(&FakeClock);
    ScopedLogCapture log;
    manager->TestConnection(2);
    Pump([&] { return manager->GetTesterStatus() != -1; }, {manager}, {}, {}, {full.get()});
    EXPECT_EQ(manager->GetTesterStatus(), kTesterError);
    EXPECT_TRUE(log.Contains("The connection tester is not accepting new connections, test finished."));
    // The tester object remains after the test, but its peer has been shut down and holds no
    // socket open.
    EXPECT_FALSE(manager->GetConnectionTester()->GetPeer()->IsActive());
}
