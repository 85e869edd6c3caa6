// Network instantiation on the receiving side: a prefab found by its asset
// GUID, copied at the call's place, its carried views given the call's view
// IDs in the copy's component order, its scripts told; and the calls refused.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/StatePacker.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/services/ActiveObjectMessages.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_RegisterNetworkManager(&NetworkManager::RegisterClass);

// The views of the test's carrier components, made when first asked for.
std::map<InstanceID, std::unique_ptr<NetworkView>>& CarriedViews()
{
    static std::map<InstanceID, std::unique_ptr<NetworkView>> s_Views;
    return s_Views;
}

NetworkView* TestCarrier(Velto::Component& component)
{
    auto* behaviour = ObjectCast<::MonoBehaviour>(&component);
    if (behaviour == nullptr || behaviour->GetScriptClass() != ambrel::ClassOf<GameScripts::ViewCarrier>())
        return nullptr;
    std::unique_ptr<NetworkView>& view = CarriedViews()[component.GetInstanceID()];
    if (view == nullptr)
    {
        view = std::make_unique<NetworkView>();
        view->m_InstanceID = component.GetInstanceID();
        view->m_ViewID = NetworkViewID::Scene(9, 99); // what the prefab's copy brings along
        view->m_StateSynchronization = NetworkView::kSynchronizationOff;
    }
    return view.get();
}

struct Call
{
    uint8_t componentIndex = 255;
    std::vector<NetworkViewID> viewIDs;
    GUID guid;
};

raknet::BitStream WriteCall(const Call& call)
{
    raknet::BitStream stream;
    StatePacker packer(stream, nullptr, false);
    int32_t group = 0;
    packer.Serialize(group);
    for (uint32_t word : call.guid.data)
    {
        int32_t value = static_cast<int32_t>(word);
        packer.Serialize(value);
    }
    uint8_t index = call.componentIndex;
    packer.Serialize(index);
    Vector3f position(4.0f, 5.0f, 6.0f);
    packer.Serialize(position, 0.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    packer.Serialize(rotation, 0.0f);
    int32_t count = static_cast<int32_t>(call.viewIDs.size());
    packer.Serialize(count);
    for (NetworkViewID viewID : call.viewIDs)
        packer.Serialize(viewID);
    return stream;
}

class NetworkInstantiateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        GameScripts::ScriptLog().clear();
        RegisterNetworkViewCarrier(&TestCarrier);
        m_Manager = static_cast<NetworkManager*>(
            Object::Produce(NetworkManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        // The prefab: "Ship" (a carrier and a script told of its copy) with
        // the child "Turret" (a second carrier).
        m_Prefab = NewScriptTestObject("Ship");
        AddScript<GameScripts::ViewCarrier>(*m_Prefab);
        AddScript<GameScripts::SpawnReceiver>(*m_Prefab);
        GameObject* turret = NewScriptTestObject("Turret");
        turret->GetTransform()->SetParent(m_Prefab->GetTransform(), 0);
        AddScript<GameScripts::ViewCarrier>(*turret);
        m_Guid.data[0] = 0x1234;
        m_Guid.data[3] = 7;
        m_Manager->m_AssetToPrefab[m_Guid] = m_Prefab;
    }
    void TearDown() override
    {
        for (GameObject* copy : m_Copies)
            if (FindInstanceIDInMemory(copy->GetInstanceID()) == copy)
                DestroyScriptTestObject(copy);
        DestroyScriptTestObject(m_Prefab);
        UnregisterNetworkViewCarrier(&TestCarrier);
        CarriedViews().clear();
        DestroyObject(m_Manager);
    }

    GameObject* Receive(Call call, int32_t senderID = 4)
    {
        if (call.guid == GUID())
            call.guid = m_Guid;
        raknet::BitStream stream = WriteCall(call);
        GameObject* copy = m_Manager->Instantiate(stream, senderID, 1500);
        if (copy != nullptr)
            m_Copies.push_back(copy);
        return copy;
    }

    // The IDs of the copy's carried views, in component order.
    static std::vector<uint32_t> ViewIDsOf(GameObject& copy)
    {
        std::vector<uint32_t> ids;
        std::vector<GameObject*> objects{&copy};
        for (size_t i = 0; i < copy.GetTransform()->GetChildrenCount(); ++i)
            objects.push_back(copy.GetTransform()->GetChild(i)->GetGameObject());
        for (GameObject* object : objects)
            for (size_t c = 0; c < object->GetComponentCount(); ++c)
                if (NetworkView* view = TestCarrier(*object->GetComponentAtIndex(c)))
                    ids.push_back(view->m_ViewID.m_ID);
        return ids;
    }

    NetworkManager* m_Manager = nullptr;
    GameObject* m_Prefab = nullptr;
    GUID m_Guid;
    std::vector<GameObject*> m_Copies;
};

const char* const kMismatch = "Network.Instantiate received non-matching number of view id's as contained in prefab";

TEST_F(NetworkInstantiateTest, TheCopysViewsTakeTheCallsIDsInComponentOrder)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> sent;
        std::vector<uint32_t> expected;
        bool mismatch;
    };
    const Case cases[] = {
        {"one ID per view", {11, 12}, {11, 12}, false},
        {"three IDs for two views", {11, 12, 13}, {11, 12}, true},
        {"one ID for two views: the second keeps its own", {11}, {11, 99}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Call call;
        for (uint32_t id : c.sent)
            call.viewIDs.push_back(NetworkViewID::Allocated(id));
        ScopedLogCapture log;
        GameObject* copy = Receive(call);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetName(), "Ship(Clone)");
        EXPECT_FLOAT_EQ(copy->GetTransform()->GetPosition().y, 5.0f);
        EXPECT_EQ(ViewIDsOf(*copy), c.expected);
        EXPECT_EQ(log.Errors(), c.mismatch ? std::vector<std::string>{kMismatch} : std::vector<std::string>{});
    }
}

TEST_F(NetworkInstantiateTest, TheCopysScriptsHearTheCallsTimeAndSender)
{
    Call call;
    call.viewIDs = {NetworkViewID::Allocated(11), NetworkViewID::Allocated(12)};
    ASSERT_NE(Receive(call, 4), nullptr);
    EXPECT_EQ(GameScripts::ScriptLog().back(), "OnNetworkInstantiate 1.500000 4 0");
}

// The connection messages carry the kit's identifiers as ints; script
// handlers take them as the typed enums.
TEST_F(NetworkInstantiateTest, ScriptsHearConnectionMessagesAsTypedValues)
{
    GameObject* watcher = NewScriptTestObject("Watcher");
    AddScript<GameScripts::ConnectionWatcher>(*watcher);
    GameScripts::ScriptLog().clear();
    // As the manager sends them: one int to every active game object.
    auto send = [](const ScriptMessageId& message, int32_t value)
    {
        MessageData data;
        data.m_ParameterClass = message.GetParameterClass();
        data.m_Int = value;
        SendMessageToActiveGameObjects(message, data);
    };
    send(kOnFailedToConnect, 23);
    send(kOnDisconnectedFromServer, 20);
    send(kOnMasterServerEvent, 4);
    send(kOnFailedToConnect, -5);
    send(kOnPlayerConnected, 3);
    EXPECT_EQ(GameScripts::ScriptLog(),
              (std::vector<std::string>{"OnFailedToConnect InvalidPassword", "OnDisconnectedFromServer ConnectionLost",
                                        "OnMasterServerEvent HostListReceived", "OnFailedToConnect -5",
                                        "OnPlayerConnected 3"}));
    DestroyScriptTestObject(watcher);
}

TEST_F(NetworkInstantiateTest, CallsNamingNoPrefabOrAComponentPastItsComponentsMakeNothing)
{
    struct Case
    {
        const char* name;
        uint8_t componentIndex;
        bool unknownAsset;
        const char* error;
    };
    // The prefab root has three components: its transform and two scripts.
    const Case cases[] = {
        {"an index equal to the component count", 3, false, "Network.Instantiate component index is out of bounds."},
        {"an asset the manager does not know", 255, true,
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Call call;
        call.componentIndex = c.componentIndex;
        call.viewIDs = {NetworkViewID::Allocated(11), NetworkViewID::Allocated(12)};
        if (c.unknownAsset)
            call.guid.data[1] = 1;
        ScopedLogCapture log;
        EXPECT_EQ(Receive(call), nullptr);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.error});
    }
    // Index 2, a script on the root, copies the whole game object it is on.
    Call call;
    call.componentIndex = 2;
    call.viewIDs = {NetworkViewID::Allocated(11), NetworkViewID::Allocated(12)};
    GameObject* copy = Receive(call);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTransform()->GetChildrenCount(), 1u);
}

// A player's own views come from its own batches: the server refuses a copy
// that would give a view an ID of anyone else's, while scene IDs pass.
TEST_F(NetworkInstantiateTest, TheServerRefusesViewIDsOutsideTheSendersBatches)
{
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, "127.0.0.1"));
    Call call;
    call.viewIDs = {NetworkViewID::Allocated(11), NetworkViewID::Allocated(12)};
    ScopedLogCapture log;
    EXPECT_EQ(Receive(call, 4), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Network.Instantiate from player 4 was refused"), std::string::npos);

    call.viewIDs = {NetworkViewID::Scene(1, 11), NetworkViewID::Scene(1, 12)};
    EXPECT_NE(Receive(call, 4), nullptr);
    m_Manager->Disconnect(0, true);
}

// On loopback: a client's instantiation runs on the server, which keeps it
// for later players and passes it on to the other client; a client's destroy
// of the view goes the same way.
class NetworkInstantiateLoopbackTest : public NetworkInstantiateTest
{
protected:
    void TearDown() override
    {
        for (NetworkManager* manager : m_Peers)
        {
            for (auto& [id, view] : CarriedViews())
                manager->UnregisterView(*view);
            manager->Disconnect(0, true);
        }
        for (NetworkManager* manager : m_Peers)
            DestroyObject(manager);
        NetworkInstantiateTest::TearDown();
    }

    NetworkManager* MakePeer()
    {
        auto* manager = static_cast<NetworkManager*>(
            Object::Produce(NetworkManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->m_AssetToPrefab[m_Guid] = m_Prefab;
        m_Peers.push_back(manager);
        return manager;
    }

    void Pump(const std::function<bool()>& done)
    {
        for (int round = 0; round < 2000 && !done(); ++round)
            for (NetworkManager* manager : m_Peers)
                manager->NetworkUpdate();
    }

    // The live copies of the prefab: the roots among the carriers the
    // copies' views were asked of.
    static int CountCopies()
    {
        int copies = 0;
        for (auto& [id, view] : CarriedViews())
            if (auto* component = ObjectCast<Velto::Component>(FindInstanceIDInMemory(id)))
                copies += component->GetGameObject()->GetTransform()->GetParent() == nullptr ? 1 : 0;
        return copies;
    }

    // A server and two clients connected to it, each client holding its
    // first batch of view IDs.
    void ConnectServerAndTwoClients()
    {
        m_Server = MakePeer();
        ASSERT_TRUE(m_Server->InitializeServer(4, 0, "127.0.0.1"));
        m_Sender = MakePeer();
        m_Other = MakePeer();
        for (NetworkManager* client : {m_Sender, m_Other})
        {
            ASSERT_EQ(client->ConnectAsClient("127.0.0.1", m_Server->GetPeer()->GetLocalPort(), ""), 0);
            Pump(
                [&] {
                    return client->GetPeerType() == kNetworkClient &&
                           !client->GetViewIDAllocator().GetOwnBatches().empty();
                });
            ASSERT_EQ(client->GetPeerType(), kNetworkClient);
        }
    }

    // The sender's first view ID; the sender asks the server to make a copy
    // whose two views take it and the next.
    uint32_t SendInstantiate()
    {
        const uint32_t first =
            m_Sender->GetViewIDAllocator().GetOwnBatches()[0] * m_Sender->GetViewIDAllocator().GetBatchSize();
        Call call;
        call.guid = m_Guid;
        call.viewIDs = {NetworkViewID::Allocated(first), NetworkViewID::Allocated(first + 1)};
        const raknet::BitStream parameters = WriteCall(call);
        const uint64_t now = raknet::GetTimeMS();
        EXPECT_TRUE(m_Sender->GetPeer()->RPC("__RPCNetworkInstantiate", &parameters, raknet::kHighPriority,
                                             raknet::kReliableOrdered, 0, m_Sender->GetServerAddress(), false, &now));
        return first;
    }

    std::vector<NetworkManager*> m_Peers;
    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Sender = nullptr;
    NetworkManager* m_Other = nullptr;
};

TEST_F(NetworkInstantiateLoopbackTest, AClientsCopyIsMadeOnEveryPeerAndItsDestroyFollows)
{
    ASSERT_NO_FATAL_FAILURE(ConnectServerAndTwoClients());
    NetworkManager* server = m_Server;
    NetworkManager* sender = m_Sender;
    const uint32_t first = SendInstantiate();
    // The server's copy, then the other client's.
    Pump([&] { return CountCopies() == 2; });
    EXPECT_EQ(CountCopies(), 2) << "one copy on the server and one on the other client";
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer()[0].name, "__RPCNetworkInstantiate");
    EXPECT_EQ(server->GetRPCBuffer()[0].senderID, server->GetPlayerIDForAddress(server->GetPlayers()[0].address));

    // The server knows its copy's root view; the sender destroys it by ID.
    for (auto& [id, view] : CarriedViews())
        if (view->m_ViewID == NetworkViewID::Allocated(first))
            server->RegisterView(*view);
    raknet::BitStream destroy;
    NetworkViewID::Encode(destroy, NetworkViewID::Allocated(first));
    ASSERT_TRUE(sender->GetPeer()->RPC("__RPCNetworkDestroy", &destroy, raknet::kHighPriority, raknet::kReliableOrdered,
                                       0, sender->GetServerAddress(), false, nullptr));
    ScopedLogCapture log;
    Pump([&] { return CountCopies() == 1 && !log.Errors().empty(); });
    EXPECT_EQ(CountCopies(), 1) << "the server's copy is gone";
    // The other client has no view of that ID registered: it says so.
    bool notLocated = false;
    for (const std::string& error : log.Errors())
        notLocated = notLocated || error.find("could not be located") != std::string::npos;
    EXPECT_TRUE(notLocated);
}

// A copy the server refuses for taking another player's view IDs is not
// passed on either: the other client makes none and nothing is buffered.
TEST_F(NetworkInstantiateLoopbackTest, ACopyRefusedForAnotherPlayersViewIDsIsNotRelayed)
{
    ASSERT_NO_FATAL_FAILURE(ConnectServerAndTwoClients());
    const uint32_t theirs =
        m_Other->GetViewIDAllocator().GetOwnBatches()[0] * m_Other->GetViewIDAllocator().GetBatchSize();
    Call call;
    call.guid = m_Guid;
    call.viewIDs = {NetworkViewID::Allocated(theirs), NetworkViewID::Allocated(theirs + 1)};
    const raknet::BitStream parameters = WriteCall(call);
    ScopedLogCapture log;
    ASSERT_TRUE(m_Sender->GetPeer()->RPC("__RPCNetworkInstantiate", &parameters, raknet::kHighPriority,
                                         raknet::kReliableOrdered, 0, m_Sender->GetServerAddress(), false, nullptr));
    Pump([&] { return !log.Errors().empty(); });
    Pump([] { return false; });
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_NE(log.Errors()[0].find("was refused"), std::string::npos) << log.Errors()[0];
    EXPECT_EQ(CountCopies(), 0);
    EXPECT_TRUE(m_Server->GetRPCBuffer().empty());
}

TEST_F(NetworkInstantiateLoopbackTest, ASenderWhoseGroupIsDisabledIsNeitherExecutedNorRelayed)
{
    ASSERT_NO_FATAL_FAILURE(ConnectServerAndTwoClients());
    const int32_t senderID = m_Server->GetPlayers()[0].playerID;
    ASSERT_TRUE(m_Server->SetReceivingGroups(senderID, ~1u)) << "group 0 off";
    SendInstantiate();
    Pump([] { return false; });
    EXPECT_EQ(CountCopies(), 0) << "no copy on the server, none relayed to the other client";
    EXPECT_TRUE(m_Server->GetRPCBuffer().empty());
    // With the group on again, the same call goes through.
    ASSERT_TRUE(m_Server->SetReceivingGroups(senderID, ~0u));
    SendInstantiate();
    Pump([&] { return CountCopies() == 2; });
    EXPECT_EQ(CountCopies(), 2);
    EXPECT_EQ(m_Server->GetRPCBuffer().size(), 1u);
}
} // namespace
