/*
 * Turns the networking messages that reach a test component into strings, and supplies managers
 * and a fixture for tests that check them. Class initialisation ties each message to a handler,
 * and every handler appends to one log shared by the whole process. The fixture's SetUp builds the
 * receiver and then clears that log; its TearDown destroys the managers before the receiver.
 */
#include "Runtime/networking/Tests/NetworkTestSupport.h"

#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// The message is a template argument because the handler's parameters do not name it. A message
// called X with the value 3 is logged as "X:3".
template <ScriptMessageId* Message>
void OnIntMessage(Object*, int32_t, MessageData& data)
{
    NetworkTestReceiver::Log().push_back(std::string(Message->GetName()) + ":" + std::to_string(data.m_Int));
}

void OnConnected(Object*, int32_t, MessageData&)
{
    NetworkTestReceiver::Log().push_back("OnConnectedToServer");
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(NetworkTestReceiver, "NetworkTestReceiver", "", 993601, kClassFlagsNone,
                                            &NetworkTestReceiver::InitializeClass, nullptr, nullptr)

namespace
{
const TestClassRegistration s_RegisterNetworkManager(&NetworkManager::RegisterClass);
const TestClassRegistration s_RegisterNetworkTestReceiver(&NetworkTestReceiver::RegisterClass);
} // namespace

// Keeps its entries from one test to the next until someone clears it.
std::vector<std::string>& NetworkTestReceiver::Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

void NetworkTestReceiver::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    const RuntimeClassInfo* intClass = GetMessageParameterClass(kMessageParameterInt);
    const RuntimeClassInfo* self = GetClassInfoStatic();
    // The parameter class must match what the handler reads: int for those using m_Int, null for
    // OnConnected, which ignores its data.
    registry.RegisterHandler(self, kOnFailedToConnectToMasterServer, &OnIntMessage<&kOnFailedToConnectToMasterServer>,
                             intClass);
    registry.RegisterHandler(self, kOnDisconnectedFromMasterServer, &OnIntMessage<&kOnDisconnectedFromMasterServer>,
                             intClass);
    registry.RegisterHandler(self, kOnMasterServerEvent, &OnIntMessage<&kOnMasterServerEvent>, intClass);
    registry.RegisterHandler(self, kOnServerInitialized, &OnIntMessage<&kOnServerInitialized>, intClass);
    registry.RegisterHandler(self, kOnPlayerConnected, &OnIntMessage<&kOnPlayerConnected>, intClass);
    registry.RegisterHandler(self, kOnPlayerDisconnected, &OnIntMessage<&kOnPlayerDisconnected>, intClass);
    registry.RegisterHandler(self, kOnDisconnectedFromServer, &OnIntMessage<&kOnDisconnectedFromServer>, intClass);
    registry.RegisterHandler(self, kOnFailedToConnect, &OnIntMessage<&kOnFailedToConnect>, intClass);
    registry.RegisterHandler(self, kOnConnectedToServer, &OnConnected, nullptr);
}

raknet::SystemAddress NetTestLoopback(uint16_t port)
{
    raknet::SystemAddress address;
    address.FromString("127.0.0.1");
    // Set after FromString, so that parsing the host cannot overwrite it.
    address.port = port;
    return address;
}

// The caller owns the result and must end it with DestroyObject.
NetworkManager* ProduceTestNetworkManager()
{
    auto* manager = static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

void NetworkReceiverTest::SetUp()
{
    EnsureTransformTestEnvironment();
    m_Receiver = NewTransformObject("NetworkReceiver");
    m_Receiver->AddComponentInternal(NewTestObject<NetworkTestReceiver>());
    // Cleared last, so entries from earlier tests or from building the receiver do not count.
    NetworkTestReceiver::Log().clear();
}

void NetworkReceiverTest::TearDown()
{
    for (NetworkManager* manager : m_Managers)
        DestroyObject(manager);
    m_Managers.clear();
    DestroyTransformObject(m_Receiver);
}

NetworkManager* NetworkReceiverTest::MakeManager()
{
    NetworkManager* manager = ProduceTestNetworkManager();
    m_Managers.push_back(manager);
    return manager;
}
