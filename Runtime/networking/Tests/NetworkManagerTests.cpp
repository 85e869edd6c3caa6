// The network manager on loopback: two managers (a server and a client) in
// this process, pumped in turn, plus bare kit peers that play hostile clients.
#include "Runtime/networking/NetworkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/NetworkService.h"
#include "Runtime/networking/Tests/NetworkTestSupport.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

using raknet::BitStream;
using raknet::RakNetworkFactory;
using raknet::RakPeerInterface;

namespace
{
class NetworkManagerTest : public NetworkReceiverTest
{
protected:
    NetworkManager* MakeServer(int32_t connections = 8)
    {
        NetworkManager* server = MakeManager();
        EXPECT_TRUE(server->InitializeServer(connections, 0, "127.0.0.1"));
        return server;
    }

    static uint16_t PortOf(NetworkManager* server) { return server->GetPeer()->GetLocalPort(); }

    // Runs the managers' frames in turn until done() or a bound on the rounds;
    // bare peers are drained into their lists.
    void Pump(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done,
              const std::vector<RakPeerInterface*>& peers = {},
              std::vector<std::vector<std::vector<uint8_t>>>* received = nullptr)
    {
        if (received != nullptr)
            received->resize(peers.size());
        for (int round = 0; round < 2000 && !done(); ++round)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            for (size_t i = 0; i < peers.size(); ++i)
                while (raknet::Packet* packet = peers[i]->Receive())
                {
                    if (received != nullptr)
                        (*received)[i].emplace_back(packet->data, packet->data + packet->length);
                    peers[i]->DeallocatePacket(packet);
                }
        }
    }

    // A client manager connected and holding its player ID.
    NetworkManager* Join(NetworkManager* server, const char* password = "")
    {
        NetworkManager* client = MakeManager();
        EXPECT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), password), 0);
        Pump({server, client}, [&] { return client->GetPeerType() == kNetworkClient; });
        EXPECT_EQ(client->GetPeerType(), kNetworkClient);
        return client;
    }

    // A bare kit peer connected to the server (no client init sent).
    NetTestPeer BarePeer(NetworkManager* server)
    {
        NetTestPeer peer(RakNetworkFactory::GetRakPeerInterface());
        raknet::SocketDescriptor socket;
        socket.hostAddress = "127.0.0.1";
        EXPECT_TRUE(peer->Startup(1, 30, &socket, 1, -99999));
        EXPECT_TRUE(peer->Connect("127.0.0.1", PortOf(server), nullptr, 0, 12, 500));
        const raknet::SystemAddress serverAddress = NetTestLoopback(PortOf(server));
        Pump({server}, [&] { return peer->IsConnected(serverAddress) && server->GetPeer()->NumberOfConnections() > 0; },
             {peer.get()});
        return peer;
    }

    static void SendClientInit(RakPeerInterface& peer, NetworkManager* server)
    {
        BitStream init;
        init.WriteUInt8(kNetworkClientInit);
        init.WriteInt32(1);
        EXPECT_TRUE(peer.Send(init, raknet::kHighPriority, raknet::kReliableOrdered, 0, NetTestLoopback(PortOf(server)),
                              false));
    }

    static bool Logged(const std::string& entry)
    {
        const auto& log = NetworkTestReceiver::Log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
};
} // namespace

TEST_F(NetworkManagerTest, HandshakeGivesPlayerIDsBatchesAndBothTables)
{
    NetworkManager* server = MakeServer();
    NetworkManager* client = Join(server);

    EXPECT_EQ(client->GetPlayerID(), 1);
    ASSERT_EQ(client->GetPlayers().size(), 1u);
    EXPECT_EQ(client->GetPlayers()[0].playerID, 0);
    EXPECT_EQ(client->GetPlayers()[0].address, NetTestLoopback(PortOf(server)));
    EXPECT_EQ(client->GetSendingEnabledGroups(), 0xffffffffu);
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    const NetworkPlayerRecord& record = server->GetPlayers()[0];
    EXPECT_EQ(record.playerID, 1);
    EXPECT_EQ(record.address, client->GetPeer()->GetExternalID());
    EXPECT_EQ(record.scopeIndex, 0);
    EXPECT_FALSE(record.guid.empty());
    EXPECT_TRUE(Logged("OnPlayerConnected:1"));
    EXPECT_TRUE(Logged("OnConnectedToServer"));
    // Minimum 100 view IDs in batches of 50: batches 0 and 1, recorded on both sides.
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(server->GetViewIDAllocator().GetBatchOwners(), (std::vector<int32_t>{1, 1}));
}

TEST_F(NetworkManagerTest, BatchCountFollowsTheMinimumAndTheBatchSize)
{
    struct Case
    {
        const char* name;
        uint32_t batchSize;
        int32_t minimum;
        size_t batches;
    };
    const Case cases[] = {
        {"HundredInFifties", 50, 100, 2},
        {"OneMoreThanTwoBatches", 50, 101, 3},
        {"ExactlyOneBatch", 50, 50, 1},
        {"BatchSizeZero", 0, 100, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager* server = MakeManager();
        server->SetMinimumAllocatedViewIDs(c.minimum);
        ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
        server->GetViewIDAllocator().Reset(c.batchSize, static_cast<uint32_t>(c.minimum), 0, 0);
        NetworkManager* client = Join(server);
        EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), c.batches);
        EXPECT_EQ(client->GetViewIDAllocator().GetBatchSize(), c.batchSize);
    }
}

TEST_F(NetworkManagerTest, PlayerNumberingAndScopeIndexesAcrossLeavesAndDisconnect)
{
    NetworkManager* server = MakeServer();
    NetworkManager* first = Join(server);
    NetworkManager* second = Join(server);
    EXPECT_EQ(first->GetPlayerID(), 1);
    EXPECT_EQ(second->GetPlayerID(), 2);
    ASSERT_EQ(server->GetPlayers().size(), 2u);
    EXPECT_EQ(server->GetPlayers()[1].scopeIndex, 1);

    // The second leaves with notice: its scope index is free for the next.
    second->Disconnect(0, true);
    Pump({server}, [&] { return server->GetPlayers().size() == 1; });
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_TRUE(Logged("OnPlayerDisconnected:2"));
    EXPECT_TRUE(Logged("OnDisconnectedFromServer:19"));
    NetworkManager* third = Join(server);
    EXPECT_EQ(third->GetPlayerID(), 3);
    ASSERT_EQ(server->GetPlayers().size(), 2u);
    EXPECT_EQ(server->GetPlayers()[1].scopeIndex, 1);
    EXPECT_EQ(server->GetUsedScopes().size(), 2u);

    // A server started again numbers its players from 1.
    server->Disconnect(0, true);
    EXPECT_TRUE(server->GetPlayers().empty());
    EXPECT_EQ(server->GetUsedScopes().size(), 0u);
    ASSERT_TRUE(server->InitializeServer(8, 0, "127.0.0.1"));
    NetworkManager* fresh = Join(server);
    EXPECT_EQ(fresh->GetPlayerID(), 1);
}

TEST_F(NetworkManagerTest, RefusalsReachScriptsWithTheirMessages)
{
    NetworkManager* server = MakeServer();
    server->SetIncomingPassword("letmein");
    NetworkManager* client = MakeManager();
    {
        ScopedLogCapture log;
        ASSERT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), "guess"), 0);
        Pump({server, client}, [&] { return Logged("OnFailedToConnect:23"); });
        EXPECT_TRUE(Logged("OnFailedToConnect:23"));
        EXPECT_TRUE(log.Contains("The remote system is using a password and has refused our connection because we "
                                 "did not set the correct password."));
        EXPECT_TRUE(server->GetPlayers().empty());
        EXPECT_EQ(client->GetPeerType(), kNetworkDisconnected);
    }
    NetworkTestReceiver::Log().clear();
    ASSERT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), "letmein"), 0);
    Pump({server, client}, [&] { return client->GetPeerType() == kNetworkClient; });
    ASSERT_EQ(client->GetPeerType(), kNetworkClient);

    ScopedLogCapture log;
    ASSERT_EQ(client->ConnectAsClient("127.0.0.1", PortOf(server), "letmein"), 0);
    Pump({server, client}, [&] { return Logged("OnFailedToConnect:16"); });
    EXPECT_TRUE(Logged("OnFailedToConnect:16"));
    const std::string already = "Failed to connect to " + NetTestLoopback(PortOf(server)).ToString() +
                                " because this system is already connected. This can occur when the network "
                                "connection is disconnected too quickly for the remote system to receive the "
                                "disconnect notification, for example when using Network.Disconnect(0).";
    EXPECT_TRUE(log.Contains(already));
    EXPECT_EQ(client->GetPeerType(), kNetworkClient);
}

TEST_F(NetworkManagerTest, ClientSeesTheServerShutDown)
{
    NetworkManager* server = MakeServer();
    NetworkManager* client = Join(server);
    NetworkTestReceiver::Log().clear();
    server->Disconnect(0, true);
    EXPECT_EQ(server->GetPeerType(), kNetworkDisconnected);
    ScopedLogCapture log;
    Pump({client}, [&] { return client->GetPeerType() == kNetworkDisconnected; });
    EXPECT_EQ(client->GetPeerType(), kNetworkDisconnected);
    EXPECT_TRUE(client->GetPlayers().empty());
    EXPECT_TRUE(log.Contains("The server has disconnected from the client. Most likely the server has shut down."));
    // The server's own notice, then the client's.
    EXPECT_EQ(NetworkTestReceiver::Log(),
              (std::vector<std::string>{"OnDisconnectedFromServer:19", "OnDisconnectedFromServer:19"}));
}

TEST_F(NetworkManagerTest, DisconnectFromANonPlayerChangesNothing)
{
    NetworkManager* server = MakeServer();
    NetworkManager* player = Join(server);
    NetTestPeer bare = BarePeer(server);
    ScopedLogCapture log;
    bare->CloseConnection(NetTestLoopback(PortOf(server)), true);
    Pump({server, player},
         [&] { return log.Contains("A client which was not in the connected player list disconnected. ???"); });
    EXPECT_TRUE(log.Contains("A client which was not in the connected player list disconnected. ???"));
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_EQ(server->GetPlayers()[0].playerID, 1);
    EXPECT_FALSE(Logged("OnPlayerDisconnected:1"));
}

TEST_F(NetworkManagerTest, HostileClientInitsAndPlayerIDMessagesAreRefused)
{
    NetworkManager* server = MakeServer();
    NetTestPeer bare = BarePeer(server);
    ScopedLogCapture log;
    // A second init from the same connection must not make a second player.
    SendClientInit(*bare, server);
    SendClientInit(*bare, server);
    // A player ID message sent to the server itself.
    BitStream forged;
    forged.WriteUInt8(kNetworkPlayerIDMessage);
    forged.WriteInt32(1);
    forged.WriteInt32(0);
    forged.WriteInt32(9);
    EXPECT_TRUE(
        bare->Send(forged, raknet::kHighPriority, raknet::kReliableOrdered, 0, NetTestLoopback(PortOf(server)), false));
    std::vector<std::vector<std::vector<uint8_t>>> received;
    Pump(
        {server}, [&] { return log.Errors().size() >= 2; }, {bare.get()}, &received);
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_EQ(server->GetPeerType(), kNetworkServer);
    EXPECT_EQ(log.Count("Client init from " + bare->GetExternalID().ToString() +
                        " ignored: that address is already a connected player."),
              1u);
    EXPECT_EQ(log.Count("Player ID message from " + bare->GetExternalID().ToString() +
                        " ignored: it is not the server this peer is connecting to."),
              1u);
}

// A server's player ID message whose batches lie past the compact form's
// space (batch × size wrapped in 32 bits before) gives the client no range.
TEST_F(NetworkManagerTest, APlayerIDMessageWithBatchesPastTheViewIDSpaceAddsNoRange)
{
    NetTestPeer fakeServer(RakNetworkFactory::GetRakPeerInterface());
    raknet::SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    ASSERT_TRUE(fakeServer->Startup(2, 30, &socket, 1, -99999));
    fakeServer->SetMaximumIncomingConnections(2);
    NetworkManager* client = MakeManager();
    ASSERT_EQ(client->ConnectAsClient("127.0.0.1", fakeServer->GetLocalPort(), ""), 0);
    std::vector<std::vector<std::vector<uint8_t>>> received;
    auto initArrived = [&]
    {
        return !received.empty() &&
               std::any_of(received[0].begin(), received[0].end(),
                           [](const std::vector<uint8_t>& p) { return p[0] == kNetworkClientInit; });
    };
    Pump({client}, initArrived, {fakeServer.get()}, &received);
    ASSERT_TRUE(initArrived());

    ScopedLogCapture log;
    BitStream playerID;
    playerID.WriteUInt8(kNetworkPlayerIDMessage);
    playerID.WriteInt32(1);
    playerID.WriteInt32(0);
    playerID.WriteInt32(5);
    playerID.WriteUInt32(1u << 31); // batch size
    playerID.WriteUInt32(2);        // batches 1 (wrapped to 0 in 32 bits) and 0 (past the space's end)
    playerID.WriteUInt32(1);
    playerID.WriteUInt32(0);
    ASSERT_TRUE(fakeServer->Send(playerID, raknet::kHighPriority, raknet::kReliableOrdered, 0,
                                 NetTestLoopback(client->GetPeer()->GetLocalPort()), false));
    Pump({client}, [&] { return client->GetPeerType() == kNetworkClient; }, {fakeServer.get()});
    ASSERT_EQ(client->GetPeerType(), kNetworkClient);
    EXPECT_TRUE(client->GetViewIDAllocator().GetFreeRanges().empty());
    EXPECT_TRUE(client->GetViewIDAllocator().GetOwnBatches().empty());
    EXPECT_EQ(log.Count("2 view ID batches of size 2147483648 from " +
                        NetTestLoopback(fakeServer->GetLocalPort()).ToString() +
                        " refused: they lie outside the view ID space."),
              1u);
    client->Disconnect(0, true);
}

TEST(NetworkViewIDAllocatorTest, ABatchIsTakenOnlyWhenItsWholeRangeFitsTheCompactForm)
{
    struct Case
    {
        uint32_t batchSize;
        uint32_t batch;
        bool taken;
        uint32_t first;
    };
    const Case cases[] = {
        {50, 10737417, true, 536870850}, // its last identifier 536870899 fits
        {50, 10737418, false, 0},        // would end at 536870949, past 536870911
        {1u << 31, 1, false, 0},         // wraps to 0 in 32 bits
        {1u << 31, 0, false, 0},         // starts at 0 but ends past the space
        {1u << 29, 0, true, 0},          // exactly the whole space
        {1u << 29, 1, false, 0},         // one batch past it
        {65536, 65536, false, 0},        // 2^32: wraps to 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.batch) + " x " + std::to_string(c.batchSize));
        NetworkViewIDAllocator allocator;
        allocator.Reset(c.batchSize, 100, 0, 7);
        const bool taken = allocator.AddBatch(c.batch);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(allocator.GetFreeRanges().size(), taken ? 1u : 0u);
        EXPECT_EQ(allocator.GetOwnBatches().size(), taken ? 1u : 0u);
        if (taken)
        {
            EXPECT_EQ(allocator.GetFreeRanges()[0].first, c.first);
        }
    }
}

TEST_F(NetworkManagerTest, DebugLevelsGateInformationalAndDetailedLines)
{
    struct Case
    {
        const char* name;
        int32_t level;
        bool informational;
        bool detailed;
    };
    const Case cases[] = {
        {"ErrorsOnly", 0, false, false},
        {"Informational", 1, true, false},
        {"Detailed", 2, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        NetworkManager* server = MakeManager();
        server->SetDebugLevel(c.level);
        ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
        Join(server);
        EXPECT_EQ(log.Contains("Sent initalization to player 1"), c.informational);
        EXPECT_EQ(log.Contains("Allocated 2 batches of size 50 for player 1"), c.detailed);
        EXPECT_EQ(log.Contains("Network protocol version 1 connected"), c.detailed);
        if (!c.informational)
        {
            EXPECT_TRUE(log.Messages().empty());
        }
        EXPECT_TRUE(log.Errors().empty());
    }
}

TEST_F(NetworkManagerTest, PacketsWaitInThePeerWhileTheQueueIsStopped)
{
    NetworkManager* server = MakeServer();
    NetworkManager* client = Join(server);
    server->SetMessageQueueRunning(false);
    EXPECT_TRUE(client->GetPeer()->RPC("__RPCRequestViewIDBatch", nullptr, raknet::kHighPriority,
                                       raknet::kReliableOrdered, 0, client->GetServerAddress(), false, nullptr));
    for (int round = 0; round < 50; ++round)
    {
        server->NetworkUpdate();
        client->NetworkUpdate();
    }
    EXPECT_EQ(server->GetViewIDAllocator().GetBatchOwners().size(), 2u);
    server->SetMessageQueueRunning(true);
    Pump({server, client}, [&] { return client->GetViewIDAllocator().GetOwnBatches().size() == 3; });
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(server->GetViewIDAllocator().GetBatchOwners(), (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(NetworkManagerTest, BatchRequestsAreCappedPerPlayer)
{
    NetworkManager* server = MakeServer();
    NetTestPeer bare = BarePeer(server);
    SendClientInit(*bare, server);
    Pump({server}, [&] { return server->GetPlayers().size() == 1; }, {bare.get()});
    ScopedLogCapture log;
    const raknet::SystemAddress serverAddress = NetTestLoopback(PortOf(server));
    const uint32_t extra = NetworkManager::kMaxBatchesPerPlayer;
    for (uint32_t i = 0; i < extra; ++i)
        ASSERT_TRUE(bare->RPC("__RPCRequestViewIDBatch", nullptr, raknet::kHighPriority, raknet::kReliableOrdered, 0,
                              serverAddress, false, nullptr));
    Pump({server}, [&] { return log.Errors().size() == 2; }, {bare.get()});
    EXPECT_EQ(server->GetViewIDAllocator().CountBatchesOf(1), NetworkManager::kMaxBatchesPerPlayer);
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Refused a view ID batch to player 1: it already holds 64 batches, the most a player "
                               "may hold.");
}

TEST_F(NetworkManagerTest, BatchDeliveryOnlyFromTheServer)
{
    NetworkManager* server = MakeServer();
    NetworkManager* client = Join(server);
    // A call as another peer would send it, handed to the client's kit as
    // coming from that peer.
    NetTestPeer stranger(RakNetworkFactory::GetRakPeerInterface());
    NetTestPeer target(RakNetworkFactory::GetRakPeerInterface());
    raknet::SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    ASSERT_TRUE(stranger->Startup(1, 30, &socket, 1, -99999));
    ASSERT_TRUE(target->Startup(2, 30, &socket, 1, -99999));
    target->SetMaximumIncomingConnections(1);
    ASSERT_TRUE(stranger->Connect("127.0.0.1", target->GetLocalPort(), nullptr, 0, 12, 500));
    std::vector<std::vector<std::vector<uint8_t>>> received;
    const raknet::SystemAddress targetAddress = NetTestLoopback(target->GetLocalPort());
    Pump(
        {}, [&] { return stranger->IsConnected(targetAddress); }, {stranger.get(), target.get()}, &received);
    BitStream batch;
    batch.WriteUInt32(40);
    ASSERT_TRUE(stranger->RPC("__RPCReceiveViewIDBatch", &batch, raknet::kHighPriority, raknet::kReliableOrdered, 0,
                              targetAddress, false, nullptr));
    received.clear();
    Pump(
        {}, [&] { return received.size() == 2 && !received[1].empty(); }, {stranger.get(), target.get()}, &received);
    ASSERT_EQ(received[1].size(), 1u);
    const std::vector<uint8_t>& call = received[1][0];

    ScopedLogCapture log;
    std::string error;
    EXPECT_TRUE(client->GetPeer()->HandleRPCPacket(call.data(), static_cast<uint32_t>(call.size()),
                                                   stranger->GetExternalID(), error));
    EXPECT_TRUE(log.Contains("Failed receiving RPC batch index"));
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), 2u);

    // The same call from the server's address is taken.
    EXPECT_TRUE(client->GetPeer()->HandleRPCPacket(call.data(), static_cast<uint32_t>(call.size()),
                                                   client->GetServerAddress(), error));
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1, 40}));
}

TEST_F(NetworkManagerTest, FramesWithoutServerOrClientOpenNoSocket)
{
    const int32_t hosts = RakNetworkFactory::LiveHostCount();
    NetworkManager* manager = MakeManager();
    RegisterNetworkingServices();
    SetManagerInTable(kNetworkManagerSlot, manager);
    for (int frame = 0; frame < 3; ++frame)
        NetworkServiceSlot().Get().NetworkFrameUpdate();
    NetworkServiceSlot().Get().StopNetworking();
    EXPECT_EQ(RakNetworkFactory::LiveHostCount(), hosts);
    EXPECT_FALSE(manager->GetPeer()->IsActive());
    SetManagerInTable(kNetworkManagerSlot, nullptr);
    UnregisterNetworkingServices();
}

TEST(NetworkViewIDAllocatorTest, OwnersFollowTheBatches)
{
    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 7);
    client.AddBatch(1);
    client.AddBatch(2);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(149)), 7);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(150)), 0);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(49)), 0);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Scene(0, 149)), 0);
    ASSERT_EQ(client.GetFreeRanges().size(), 2u);
    EXPECT_EQ(client.GetFreeRanges()[1].first, 100u);

    NetworkViewIDAllocator server;
    server.Reset(50, 100, 0, 0);
    EXPECT_EQ(server.AllocateBatch(3), 0u);
    EXPECT_EQ(server.AllocateBatch(4), 1u);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(60)), 4);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(100)), -1);

    NetworkViewIDAllocator unbatched;
    unbatched.Reset(0, 100, 0, 0);
    unbatched.AllocateBatch(5);
    EXPECT_EQ(unbatched.FindOwner(NetworkViewID::Allocated(12345)), 5);
}

// Quitting puts back the settings a session changed: NAT and the proxy are
// off, the facilitator's port is the default one and the minimum view-ID
// count is 100 again.
TEST_F(NetworkManagerTest, QuittingPutsBackTheSessionsNetworkSettings)
{
    NetworkManager* manager = MakeManager();
    ASSERT_TRUE(manager->InitializeServer(4, 0, "127.0.0.1"));
    manager->SetUseNat(true);
    manager->SetUseProxy(true);
    manager->SetProxyPassword("relay-word");
    manager->SetFacilitatorAddress(NetTestLoopback(6000));
    manager->SetMinimumAllocatedViewIDs(10);
    manager->OnQuit();
    EXPECT_EQ(manager->GetPeerType(), kNetworkDisconnected);
    EXPECT_FALSE(manager->GetUseNat());
    EXPECT_FALSE(manager->GetUseProxy());
    EXPECT_EQ(manager->GetFacilitatorAddress(), NetTestLoopback(50005));
    EXPECT_EQ(manager->GetMinimumAllocatedViewIDs(), 100);
    EXPECT_EQ(manager->GetTesterStatus(), kTesterUndetermined);
}
