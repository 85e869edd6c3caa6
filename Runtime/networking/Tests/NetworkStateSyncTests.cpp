// State synchronisation between a server and a client manager in this
// process: views observing transforms, sent on a fake real-time clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkService.h"
#include "Runtime/networking/NetworkView.h"
#include "Runtime/networking/Tests/NetworkTestSupport.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/netlab/NetLabServers.h"

namespace
{
// SetUp produces a TimeManager through its class info, so the class is handed over for
// registration during static initialisation, ahead of every test body.
const TestClassRegistration s_RegisterSyncTimeManager(&TimeManager::RegisterClass);

// Fake time in seconds. It moves only when a test assigns it, so it stands still however many
// rounds a pump runs.
double s_SyncNow = 0.0;
double SyncClock()
{
    return s_SyncNow;
}

// Fixture that keeps several managers in one process and steps them by hand. A test makes a
// server, joins clients, adds a view with the same ID on both sides, moves the observed transform,
// sets s_SyncNow forward and pumps until the other side shows the change. Everything made through
// the helpers belongs to the fixture.
class NetworkStateSyncTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        s_SyncNow = 0.0;
        m_Time->SetRealtimeClock(&SyncClock);
        m_Time->ResetTime(false);
        // Before the first send is due: the joins of a test send no state
        // until the test moves the clock on.
        s_SyncNow = -1.0;
        // Published only once its clock is set, so whoever looks the slot up finds the fake time.
        // TearDown empties the slot before destroying the manager.
        SetManagerInTable(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        // m_Views does not record which manager a view was added to, so each view is taken off
        // every manager. This comes first, while managers, views and observed transforms are all
        // still alive; the views themselves are freed later, with the fixture.
        for (auto& view : m_Views)
            for (NetworkManager* manager : m_Managers)
                manager->UnregisterView(*view);
        for (NetworkManager* manager : m_Managers)
            DestroyObject(manager);
        // The observed objects go after the managers, so no manager is left that could read a
        // transform already destroyed.
        for (GameObject* object : m_Objects)
            DestroyTransformObject(object);
        SetManagerInTable(kTimeManagerSlot, nullptr);
        DestroyObject(m_Time);
    }

    // The manager is owned by the fixture from here on; a test must not destroy it, since TearDown
    // does.
    NetworkManager* MakeManager()
    {
        NetworkManager* manager = ProduceTestNetworkManager();
        m_Managers.push_back(manager);
        return manager;
    }

    // The manager in table slot 13 runs its frame the way the player loop
    // runs it, through the networking service; the others directly.
    void Pump(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done, int rounds = 2000)
    {
        // The condition is tested before each round, so one that already holds runs no round.
        // Running out of rounds is not reported: callers check the awaited result again
        // afterwards.
        for (int round = 0; round < rounds && !done(); ++round)
            for (NetworkManager* manager : managers)
            {
                if (manager == NetworkManagerInstance())
                    NetworkServiceSlot().Get().NetworkFrameUpdate();
                else
                    manager->NetworkUpdate();
            }
    }

    // Connects a new client to the server and returns once it counts as connected. Only these two
    // managers are pumped, so any others stand still meanwhile. The checks are EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    NetworkManager* Join(NetworkManager* server)
    {
        NetworkManager* client = MakeManager();
        // The port is read back from the server's peer, because the tests do not fix one.
        EXPECT_EQ(client->ConnectAsClient("127.0.0.1", server->GetPeer()->GetLocalPort(), ""), 0);
        Pump({server, client}, [&] { return client->GetPeerType() == kNetworkClient; });
        EXPECT_EQ(client->GetPeerType(), kNetworkClient);
        return client;
    }

    // A view observing the transform of a new game object, registered and
    // given its ID on the manager.
    NetworkView& AddView(NetworkManager* manager, const NetworkViewID& viewID,
                         int32_t mode = NetworkView::kReliableDeltaCompressed)
    {
        GameObject* object = NewTransformObject("Synced");
        m_Objects.push_back(object);
        m_Views.push_back(std::make_unique<NetworkView>());
        NetworkView& view = *m_Views.back();
        view.m_InstanceID = object->GetInstanceID();
        view.m_Observed = object->GetTransform();
        view.m_StateSynchronization = mode;
        // The ID is in place before the view is registered. For an allocated ID the tests add the
        // view after the owning client has joined, as they then expect its address as the owner.
        manager->AssignViewID(view, viewID);
        manager->RegisterView(view);
        return view;
    }

    // The cast is unchecked and holds because AddView only ever lets a view observe a transform.
    static Transform& TransformOf(NetworkView& view)
    {
        return *static_cast<Transform*>(static_cast<Velto::Component*>(view.m_Observed));
    }

    // A state message as a peer of this system writes it, full values.
    static raknet::BitStream FullState(uint8_t identifier, const NetworkViewID& viewID, const Vector3f& position)
    {
        // Layout: timestamp marker, 64-bit time, message identifier, view ID, then ten floats. The
        // floats are the position, the identity rotation 0, 0, 0, 1 and a scale of 1, 1, 1. Tests
        // send this straight through a peer to bypass the sending manager's own checks.
        raknet::BitStream stream;
        stream.WriteUInt8(raknet::kIdTimestamp);
        stream.WriteUInt64(1000);
        stream.WriteUInt8(identifier);
        NetworkViewID::Encode(stream, viewID);
        for (float value : {position.x, position.y, position.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
            stream.WriteFloat(value);
        return stream;
    }

    TimeManager* m_Time = nullptr;
    // Raw pointers, but owning: managers and objects need their own destroy functions, which
    // TearDown calls.
    std::vector<NetworkManager*> m_Managers;
    std::vector<GameObject*> m_Objects;
    // Held by pointer so that the references AddView returned stay valid when the vector grows.
    std::vector<std::unique_ptr<NetworkView>> m_Views;
};

// Compares each axis on its own. A NaN on any axis makes the result false, since every comparison
// with NaN is false.
bool SyncNear(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}
} // namespace

TEST_F(NetworkStateSyncTest, ServerViewReachesTheClientAtTheSendRate)
{
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    server->SetDebugLevel(2);
    NetworkView& served = AddView(server, NetworkViewID::Scene(0, 1));

    // No players: nothing is sent and the send time stays where it was.
    s_SyncNow = 1.0;
    server->NetworkUpdate();
    EXPECT_EQ(server->GetLastSendTime(), -1.0f);

    // Back before the first send, so that the join does not send a state before the client has a
    // view to receive it.
    s_SyncNow = -1.0;
    NetworkManager* client = Join(server);
    // The client is the one the player loop knows.
    RegisterNetworkingServices();
    // Set after the join, so from here Pump drives this client through the networking service,
    // which has to be registered first.
    SetManagerInTable(kNetworkManagerSlot, client);
    NetworkView& mirrored = AddView(client, NetworkViewID::Scene(0, 1));
    EXPECT_FALSE(mirrored.HasOwner());

    // Opened after the join, so the counts below cover state traffic only.
    ScopedLogCapture log;
    TransformOf(served).SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    s_SyncNow = 2.0;
    Pump({server, client}, [&] { return mirrored.m_InitialStateReceived; });
    ASSERT_TRUE(mirrored.m_InitialStateReceived);
    EXPECT_TRUE(SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f)));
    // The clock stays at 2.0 through all rounds of the pump, so just one send falls due.
    EXPECT_EQ(log.Count("Sending generic initial state update, broadcast on, view ID 'SceneID: 1 Level Prefix: 0'\n"),
              1u);

    // Unchanged: a player that has the initial state gets nothing.
    s_SyncNow = 3.0;
    // A condition that is never true forces all 20 rounds, which gives an unwanted message the
    // chance to arrive.
    Pump(
        {server, client}, [] { return false; }, 20);
    EXPECT_EQ(log.Count("Sending generic state update, broadcast on, view ID 'SceneID: 1 Level Prefix: 0'\n"), 0u);

    // Moved, but less than 1/15 s after the last send: still nothing.
    TransformOf(served).SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // The pass at 3.0 sent nothing but still counts as the last send. 3.05 is 0.05 s after it,
    // under 1/15 s (about 0.067), while 3.07 is 0.07 s after it and so due. Counted from 2.0, both
    // would be due.
    s_SyncNow = 3.05;
    Pump(
        {server, client}, [] { return false; }, 20);
    EXPECT_TRUE(SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f)));
    // Past it: one delta.
    s_SyncNow = 3.07;
    Pump({server, client},
         [&] { return SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f)); });
    EXPECT_TRUE(SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f)));
    EXPECT_EQ(log.Count("Sending generic state update, broadcast on, view ID 'SceneID: 1 Level Prefix: 0'\n"), 1u);
    EXPECT_TRUE(log.Errors().empty());
    // The slot is emptied before TearDown destroys the client it points to.
    SetManagerInTable(kNetworkManagerSlot, nullptr);
    UnregisterNetworkingServices();
}

// A relayed player's initial state and deltas go to it through the proxy,
// each send logged with its destination.
TEST_F(NetworkStateSyncTest, ARelayedPlayerGetsItsStatesThroughTheProxy)
{
    netlab::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.Start(0));
    // The fixture's Pump does not drive the proxy, which here needs a turn in every round to
    // forward traffic. The short sleep leaves time for packets to arrive between rounds.
    const auto pump = [&](const std::vector<NetworkManager*>& managers, const std::function<bool()>& done)
    {
        for (int round = 0; round < 2000 && !done(); ++round)
        {
            proxy.Pump();
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            usleep(200);
        }
    };
    NetworkManager* server = MakeManager();
    // The proxy settings are made before the server starts, and the wait below lets it obtain a
    // relay port before the client connects.
    server->SetUseProxy(true);
    server->SetProxyAddress(proxy.Address());
    server->SetDebugLevel(kNetworkDetail);
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    pump({server}, [&] { return server->GetRelayPort() != 0; });
    NetworkView& served = AddView(server, NetworkViewID::Scene(0, 1));
    NetworkManager* client = MakeManager();
    client->SetUseProxy(true);
    client->SetProxyAddress(proxy.Address());
    ASSERT_EQ(client->ConnectAsClient("127.0.0.1", server->GetPeer()->GetLocalPort(), nullptr), 0);
    pump({server, client}, [&] { return client->GetPeerType() == kNetworkClient; });
    ASSERT_EQ(client->GetPeerType(), kNetworkClient);
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    // Without this check the test could pass over a direct connection and prove nothing about the
    // proxy.
    ASSERT_TRUE(server->GetPlayers()[0].relayed);
    // The log lines end in the player's address as the server knows it, so the expected text is
    // built from the same entry.
    const std::string destination = server->GetPlayers()[0].address.ToString();
    NetworkView& mirrored = AddView(client, NetworkViewID::Scene(0, 1));

    ScopedLogCapture log;
    TransformOf(served).SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    s_SyncNow = 1.0;
    pump({server, client}, [&] { return mirrored.m_InitialStateReceived; });
    ASSERT_TRUE(mirrored.m_InitialStateReceived);
    EXPECT_TRUE(SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f)));
    TransformOf(served).SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // The delta needs a second send time; at 1.0 the pass that carried the initial state has used
    // up the send.
    s_SyncNow = 2.0;
    pump({server, client},
         [&] { return SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f)); });
    EXPECT_TRUE(SyncNear(TransformOf(mirrored).GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f)));
    EXPECT_EQ(log.Count("Sending initial state relay message through proxy, destination is " + destination), 1u);
    EXPECT_EQ(log.Count("Sending state update relay message through proxy, destination is " + destination), 1u);

    // The other way: a view the relayed client owns (identifier 5 lies in its
    // first batch) states itself to the server behind the proxy's prefix.
    const NetworkViewID owned = NetworkViewID::Allocated(5);
    // Unreliable mode lets the server apply an update without having had an initial state first.
    NetworkView& onServer = AddView(server, owned, NetworkView::kUnreliable);
    NetworkView& onClient = AddView(client, owned, NetworkView::kUnreliable);
    EXPECT_EQ(onServer.m_OwnerAddress, server->GetPlayers()[0].address);
    TransformOf(onClient).SetLocalPosition(Vector3f(8.0f, 0.0f, 0.0f));
    s_SyncNow = 3.0;
    // 8.0 is exact in a float, so plain equality is enough here.
    pump({server, client}, [&] { return TransformOf(onServer).GetLocalPosition().x == 8.0f; });
    EXPECT_EQ(TransformOf(onServer).GetLocalPosition().x, 8.0f);
    EXPECT_GE(proxy.PrefixedStateCount(), 1);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(NetworkStateSyncTest, LateJoinerGetsTheInitialStateThenDeltas)
{
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    NetworkView& served = AddView(server, NetworkViewID::Scene(0, 1));
    NetworkManager* first = Join(server);
    NetworkView& firstView = AddView(first, NetworkViewID::Scene(0, 1));
    TransformOf(served).SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    s_SyncNow = 1.0;
    Pump({server, first}, [&] { return firstView.m_InitialStateReceived; });

    // The clock still reads 1.0, the time of the last send, so nothing is due during this join and
    // the late view exists before its first state goes out.
    NetworkManager* late = Join(server);
    NetworkView& lateView = AddView(late, NetworkViewID::Scene(0, 1));
    TransformOf(served).SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    s_SyncNow = 2.0;
    // Waits for both results, because the initial state and the delta go to different clients and
    // may arrive in different rounds.
    Pump({server, first, late},
         [&]
         {
             return lateView.m_InitialStateReceived &&
                    SyncNear(TransformOf(firstView).GetLocalPosition(), Vector3f(2.0f, 0.0f, 0.0f));
         });
    // The late one started from a full state, the first one from its delta.
    EXPECT_TRUE(SyncNear(TransformOf(lateView).GetLocalPosition(), Vector3f(2.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(SyncNear(TransformOf(firstView).GetLocalPosition(), Vector3f(2.0f, 0.0f, 0.0f)));
    // Both clients must hold the same last state whichever message brought it, as the next delta
    // builds on it.
    EXPECT_EQ(lateView.m_LastStateReceived, firstView.m_LastStateReceived);

    TransformOf(served).SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    s_SyncNow = 3.0;
    Pump({server, first, late},
         [&] { return SyncNear(TransformOf(lateView).GetLocalPosition(), Vector3f(3.0f, 0.0f, 0.0f)); });
    EXPECT_TRUE(SyncNear(TransformOf(lateView).GetLocalPosition(), Vector3f(3.0f, 0.0f, 0.0f)));
}

// Sends a lone update for a view that has had no initial state. A delta-compressed view must
// refuse it with an error; an unreliable one must apply it.
TEST_F(NetworkStateSyncTest, DeltaBeforeInitialStateIsRefusedOnlyForDeltaViews)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool applied;
    };
    const Case cases[] = {
        {"DeltaCompressed", NetworkView::kReliableDeltaCompressed, false},
        {"Unreliable", NetworkView::kUnreliable, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has a fresh pair; the pair of the case before stays idle until TearDown.
        NetworkManager* server = MakeManager();
        ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
        NetworkManager* client = Join(server);
        NetworkView& view = AddView(client, NetworkViewID::Scene(0, 7), c.mode);
        ScopedLogCapture log;
        // Sent through the peer, as the server has no view 7 and would never send this by itself.
        ASSERT_TRUE(server->GetPeer()->Send(FullState(kNetworkStateUpdate, view.m_ViewID, Vector3f(5.0f, 6.0f, 7.0f)),
                                            raknet::kHighPriority, raknet::kReliableOrdered, 0,
                                            server->GetPlayers()[0].address, false));
        // Either outcome ends the wait: an error for the refusal, or x leaving its starting 0 for
        // the applied state.
        Pump({server, client}, [&] { return !log.Errors().empty() || TransformOf(view).GetLocalPosition().x != 0.0f; });
        EXPECT_EQ(TransformOf(view).GetLocalPosition().x == 5.0f, c.applied);
        EXPECT_EQ(log.Contains("Received state update for view ID SceneID: 7 Level Prefix: 0 but no initial state has "
                               "ever been sent. Ignoring message.\n"),
                  !c.applied);
    }
}

TEST_F(NetworkStateSyncTest, DamagedOrNonFiniteStatesAreDropped)
{
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    NetworkManager* client = Join(server);
    // Unreliable, so that the messages are not already refused for want of an initial state.
    NetworkView& view = AddView(client, NetworkViewID::Scene(0, 8), NetworkView::kUnreliable);
    const raknet::SystemAddress clientAddress = server->GetPlayers()[0].address;
    struct Case
    {
        const char* name;
        raknet::BitStream message;
        const char* error;
    };
    raknet::BitStream cut;
    {
        raknet::BitStream full = FullState(kNetworkStateUpdate, view.m_ViewID, Vector3f(9.0f, 9.0f, 9.0f));
        // Dropping 8 bytes removes the last two scale floats. The position 9, 9, 9 still arrives
        // whole, so x staying 0 below shows that a partly read state is not applied.
        cut.WriteBytes(full.GetData(), full.GetNumberOfBytesUsed() - 8);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"NotFinite", FullState(kNetworkStateUpdate, view.m_ViewID, Vector3f(nan, 1.0f, 1.0f)),
         "State update for view ID SceneID: 8 Level Prefix: 0 dropped: it carries a value that is not finite."},
        {"CutShort", cut,
         "State update for view ID SceneID: 8 Level Prefix: 0 dropped: the message ends before the state does."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        ASSERT_TRUE(server->GetPeer()->Send(c.message, raknet::kHighPriority, raknet::kReliableOrdered, 0,
                                            clientAddress, false));
        Pump({server, client}, [&] { return !log.Errors().empty(); });
        EXPECT_TRUE(log.Contains(c.error));
        // This also catches an applied NaN, which is not equal to 0.
        EXPECT_EQ(TransformOf(view).GetLocalPosition().x, 0.0f);
        EXPECT_TRUE(view.m_LastStateReceived.empty());
    }
}

TEST_F(NetworkStateSyncTest, ServerTakesStateOnlyFromTheViewsOwner)
{
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    // The order of the joins matters: the first player gets batch 0, which makes it the owner of
    // identifier 5.
    NetworkManager* owner = Join(server);
    NetworkManager* other = Join(server);
    // Identifier 5 lies in the first player's batch 0.
    const NetworkViewID owned = NetworkViewID::Allocated(5);
    NetworkView& onServer = AddView(server, owned, NetworkView::kUnreliable);
    NetworkView& onOwner = AddView(owner, owned, NetworkView::kUnreliable);
    NetworkView& onOther = AddView(other, owned, NetworkView::kUnreliable);
    EXPECT_EQ(onServer.m_OwnerAddress, owner->GetPeer()->GetExternalID());
    // A batch the server never handed out has no owner.
    NetworkView& orphan = AddView(server, NetworkViewID::Allocated(5000), NetworkView::kSynchronizationOff);
    EXPECT_EQ(orphan.m_OwnerAddress, raknet::kUnassignedSystemAddress);
    EXPECT_EQ(onOwner.m_OwnerAddress, owner->GetPeer()->GetExternalID());
    EXPECT_FALSE(onOther.HasOwner());

    ScopedLogCapture log;
    // The other player forges a state for the view it does not own.
    ASSERT_TRUE(other->GetPeer()->Send(FullState(kNetworkStateUpdate, owned, Vector3f(-1.0f, 0.0f, 0.0f)),
                                       raknet::kHighPriority, raknet::kReliableOrdered, 0, other->GetServerAddress(),
                                       false));
    Pump({server, owner, other}, [&] { return !log.Errors().empty(); });
    EXPECT_TRUE(log.Contains("State update for view ID AllocatedID: 5 from " +
                             other->GetPeer()->GetExternalID().ToString() +
                             ", which does not own it. Packet was ignored."));
    EXPECT_EQ(TransformOf(onServer).GetLocalPosition().x, 0.0f);

    // The owner's own frame update sends its state, which the server takes.
    TransformOf(onOwner).SetLocalPosition(Vector3f(8.0f, 0.0f, 0.0f));
    s_SyncNow = 1.0;
    Pump({server, owner, other}, [&] { return TransformOf(onServer).GetLocalPosition().x == 8.0f; });
    EXPECT_EQ(TransformOf(onServer).GetLocalPosition().x, 8.0f);
}

TEST_F(NetworkStateSyncTest, JoinerAfterALeaveReusesTheScopeIndexWithViewsInScope)
{
    NetworkManager* server = MakeManager();
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    NetworkView& served = AddView(server, NetworkViewID::Scene(0, 1));
    NetworkManager* first = Join(server);
    NetworkManager* second = Join(server);
    AddView(first, NetworkViewID::Scene(0, 1));
    AddView(second, NetworkViewID::Scene(0, 1));
    s_SyncNow = 1.0;
    // Waits for the second player's bit as well, so that index 1 has a set bit to leave behind.
    Pump({server, first, second},
         [&] { return served.m_InitialStateSent.size() == 2 && served.m_InitialStateSent.Test(1); });
    ASSERT_TRUE(served.m_InitialStateSent.Test(1));
    // Index 1 now differs from a newcomer's defaults in both sets: out of scope, and marked as
    // having its initial state. The next player to get the index must inherit neither.
    server->SetScope(served, 1, false);

    second->Disconnect(0, true);
    // Only the server runs, until it has noticed the leave; the index must be free before the
    // third client joins.
    Pump({server}, [&] { return server->GetPlayers().size() == 1; });
    NetworkManager* third = Join(server);
    (void)third;
    ASSERT_EQ(server->GetPlayers().size(), 2u);
    EXPECT_EQ(server->GetPlayers()[1].scopeIndex, 1);
    EXPECT_TRUE(served.m_Scope.Test(1));
    // The clock has stayed at 1.0, so no send has fallen due since the join that could have set
    // this bit again.
    EXPECT_FALSE(served.m_InitialStateSent.Test(1));
}
