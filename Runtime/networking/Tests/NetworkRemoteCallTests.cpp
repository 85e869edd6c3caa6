// The server's relay and buffer of remote calls, on loopback with three
// client managers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/Tests/NetworkTestSupport.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Calls of "Ping" received, by the peer that received them.
std::map<const raknet::RakPeerInterface*, int>& RemoteCallReceived()
{
    // Built on first use and kept for the whole run, so SetUp empties it; otherwise counts of an
    // earlier test would add up.
    static std::map<const raknet::RakPeerInterface*, int> s_Received;
    return s_Received;
}

// All peers live in this process and share this one function, so the recipient is the only thing
// that tells them apart.
void RemoteCallPing(raknet::RPCParameters* parameters)
{
    ++RemoteCallReceived()[parameters->recipient];
}

class NetworkRemoteCallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        RemoteCallReceived().clear();
        m_Server = MakeManager();
        // Port 0 lets the system choose a free port; Join asks the server's peer which one it got.
        ASSERT_TRUE(m_Server->InitializeServer(8, 0, "127.0.0.1"));
    }
    void TearDown() override
    {
        for (NetworkManager* manager : m_Managers)
            DestroyObject(manager);
    }

    // The manager is recorded before it is returned, so TearDown destroys it and Pump updates it
    // even when the test stops early.
    NetworkManager* MakeManager()
    {
        NetworkManager* manager = ProduceTestNetworkManager();
        m_Managers.push_back(manager);
        return manager;
    }

    // Tests the condition before each round and gives up silently after 2000 rounds, so callers
    // must check the outcome themselves afterwards.
    void Pump(const std::function<bool()>& done)
    {
        for (int round = 0; round < 2000 && !done(); ++round)
            for (NetworkManager* manager : m_Managers)
                manager->NetworkUpdate();
    }

    NetworkManager* Join()
    {
        NetworkManager* client = MakeManager();
        // Registered before connecting, because the server sends its buffered calls to a joining
        // player and the handler must already be there.
        client->GetPeer()->RegisterAsRemoteProcedureCall("Ping", &RemoteCallPing);
        EXPECT_EQ(client->ConnectAsClient("127.0.0.1", m_Server->GetPeer()->GetLocalPort(), ""), 0);
        Pump([&] { return client->GetPeerType() == kNetworkClient; });
        EXPECT_EQ(client->GetPeerType(), kNetworkClient);
        return client;
    }

    static raknet::BitStream Parameters(int32_t value)
    {
        raknet::BitStream stream;
        stream.WriteInt32(value);
        return stream;
    }

    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Managers;
};
} // namespace

TEST_F(NetworkRemoteCallTest, ModesChooseRelayAndBuffer)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        int toOthers;
        bool buffered;
    };
    const Case cases[] = {
        {"OthersBuffered", kRPCOthers | kRPCBuffered, 1, true},
        {"AllBuffered", kRPCAll | kRPCBuffered, 1, true},
        {"BufferedOnly", kRPCBuffered, 0, true},
        {"ServerOnly", kRPCServer, 0, false},
        {"Others", kRPCOthers, 1, false},
    };
    NetworkManager* one = Join();
    NetworkManager* two = Join();
    NetworkManager* three = Join();
    // The third client to join has player ID 3 and plays the sender, leaving the first two as the
    // "others".
    const raknet::SystemAddress sender = m_Server->GetPlayers()[2].address;
    ASSERT_EQ(m_Server->GetPlayers()[2].playerID, 3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoteCallReceived().clear();
        const size_t before = m_Server->GetRPCBuffer().size();
        m_Server->Relay("Ping", c.mode, NetworkViewID(), 0, nullptr, sender, Parameters(7));
        // The map gains one entry per peer that received the call: 2 when it is relayed, 0 when it
        // is not, in which case the wait ends at once.
        Pump([&] { return RemoteCallReceived().size() == 2u * static_cast<size_t>(c.toOthers); });
        // The sender never gets its own call back.
        for (int round = 0; round < 20; ++round)
            for (NetworkManager* manager : m_Managers)
                manager->NetworkUpdate();
        EXPECT_EQ(RemoteCallReceived()[one->GetPeer()], c.toOthers);
        EXPECT_EQ(RemoteCallReceived()[two->GetPeer()], c.toOthers);
        EXPECT_EQ(RemoteCallReceived()[three->GetPeer()], 0);
        // The buffer is not emptied between cases, so growth is measured against the size before
        // this call.
        ASSERT_EQ(m_Server->GetRPCBuffer().size(), before + (c.buffered ? 1 : 0));
        if (c.buffered)
        {
            EXPECT_EQ(m_Server->GetRPCBuffer().back().senderID, 3);
        }
    }

    // A player who joins now is sent every buffered call.
    RemoteCallReceived().clear();
    NetworkManager* late = Join();
    // Three of the five cases were buffered. Counts are cleared before Join, since its own pumping
    // may already deliver some of them.
    Pump([&] { return RemoteCallReceived()[late->GetPeer()] == 3; });
    EXPECT_EQ(RemoteCallReceived()[late->GetPeer()], 3);
}

TEST_F(NetworkRemoteCallTest, RemovalMatchesPlayerViewAndGroup)
{
    m_Server->SetDebugLevel(1);
    const NetworkViewID view = NetworkViewID::Allocated(60);
    m_Server->BufferRPC("A", 1, view, 0, Parameters(1));
    m_Server->BufferRPC("B", 2, view, 3, Parameters(2));
    m_Server->BufferRPC("C", 1, NetworkViewID::Allocated(61), 0, Parameters(3));
    {
        ScopedLogCapture log;
        // The last argument selects groups by bits. With none set nothing matches, although the
        // same player -1 and default view empty the whole buffer at the end of this test, where
        // all bits are set.
        m_Server->RemoveRPCs(-1, NetworkViewID(), 0);
        EXPECT_TRUE(log.Contains("0 RPC function were removed with RemoveRPC"));
        EXPECT_EQ(m_Server->GetRPCBuffer().size(), 3u);
    }
    {
        ScopedLogCapture log;
        // B shares the view but belongs to player 2, and C belongs to player 1 but has view 61, so
        // only A matches both.
        m_Server->RemoveRPCs(1, view, 0xffffffffu);
        EXPECT_TRUE(log.Contains("RPC A with AllocatedID: 60, player ID 1 and group 0, removed from RPC buffer."));
        EXPECT_TRUE(log.Contains("1 RPC function were removed with RemoveRPC"));
        ASSERT_EQ(m_Server->GetRPCBuffer().size(), 2u);
    }
    // A client's request arrives as message 130.
    NetworkManager* client = Join();
    // B and C are still buffered here. The client asks, and the server's buffer is what must
    // become empty.
    client->RemoveRPCs(-1, NetworkViewID(), 0xffffffffu);
    Pump([&] { return m_Server->GetRPCBuffer().empty(); });
    EXPECT_TRUE(m_Server->GetRPCBuffer().empty());
}

TEST_F(NetworkRemoteCallTest, BufferIsCappedPerPlayer)
{
    ScopedLogCapture log;
    // Two calls more than the limit are offered for player 4; each of the two is dropped with its
    // own log line.
    for (int32_t i = 0; i < NetworkManager::kMaxBufferedRPCsPerPlayer + 2; ++i)
        m_Server->BufferRPC("Spam", 4, NetworkViewID(), 0, Parameters(i));
    m_Server->BufferRPC("Other", 5, NetworkViewID(), 0, Parameters(0));
    // 256 calls of player 4 and one of player 5 make 257, so a full quota does not stop another
    // player.
    EXPECT_EQ(m_Server->GetRPCBuffer().size(), static_cast<size_t>(NetworkManager::kMaxBufferedRPCsPerPlayer) + 1);
    EXPECT_EQ(log.Count("RPC 'Spam' of player 4 was not buffered: the player already has 256 buffered calls, the most "
                        "a player may have."),
              2u);
}
