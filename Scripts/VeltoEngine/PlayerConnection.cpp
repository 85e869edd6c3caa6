/*
 * Delivers what the engine reports about a connected tool to script listeners. The three static
 * callbacks go through GetInstance, which makes the connection asset when none is alive, and then
 * raise events on its ConnectionEvents. Connects and disconnects raise one event each with the
 * player's id. A message is first copied into a managed array, then offered to each subscriber
 * whose type id matches. The rest describes the classes to the script image.
 */
#include "Scripts/VeltoEngine/PlayerConnection.h"

#include <cstring>
#include <limits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine::Networking::PlayerConnection
{
namespace
{
constexpr int32_t kConnectionAssetHideFlags = 61;
} // namespace

void MessageArgs::DescribeClass(ambrel::ClassBuilder<MessageArgs>& c)
{
    // The script-side names differ from the C++ members: playerId is described as m_PlayerId and
    // data as m_Data.
    c.Field("m_PlayerId", &MessageArgs::playerId).Field("m_Data", &MessageArgs::data);
}

void PlayerChangeEvent::DescribeClass(ambrel::ClassBuilder<PlayerChangeEvent>& c)
{
    c.Parent<Events::VeltoEvent<int32_t>>().Flags(ambrel::kTypeAttrSerializable);
}

void MessageEvent::DescribeClass(ambrel::ClassBuilder<MessageEvent>& c)
{
    c.Parent<Events::VeltoEvent<MessageArgs>>().Flags(ambrel::kTypeAttrSerializable);
}

void MessageSubscriber::Ctor()
{
    // Delivery calls Raise on this event without a null test, so it has to exist from construction
    // on. The type id is left null here and must be set before the subscriber is compared with a
    // message.
    m_MessageEvent = New<MessageEvent>();
}

System::Guid MessageSubscriber::get_MessageTypeId()
{
    return System::Guid::Parse(m_MessageTypeId);
}

void MessageSubscriber::DescribeClass(ambrel::ClassBuilder<MessageSubscriber>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&MessageSubscriber::Ctor>()
        .Field("m_MessageTypeId", &MessageSubscriber::m_MessageTypeId, ambrel::kFieldPrivate)
        .Field("m_SubscriberCount", &MessageSubscriber::m_SubscriberCount)
        .Field("m_MessageEvent", &MessageSubscriber::m_MessageEvent);
}

void ConnectionEvents::Ctor()
{
    // The list and both events are used elsewhere without null tests, so all three are created
    // together.
    m_Subscribers = New<SubscriberList>();
    m_ConnectedEvent = New<PlayerChangeEvent>();
    m_DisconnectedEvent = New<PlayerChangeEvent>();
}

void ConnectionEvents::InvokeMessageSubscribers(System::Guid messageId, Ref<Array<uint8_t>> data, int32_t playerId)
{
    // The selection is lazy: each entry is tested when delivery reaches it, so
    // a subscriber added by a listener further down the list is still seen.
    Ref<MessageArgs> args;
    // Count is read again on each pass, which is what lets an entry appended during delivery be
    // reached.
    for (int32_t i = 0; i < m_Subscribers->Count(); ++i)
    {
        Ref<MessageSubscriber> subscriber = (*m_Subscribers)[i];
        if (!(subscriber->get_MessageTypeId() == messageId))
            continue;
        // The arguments are made at the first match and then shared, so a change one listener
        // makes to them is seen by the next. A message that matches nothing allocates none.
        if (args.Get() == nullptr)
        {
            args = New<MessageArgs>();
            args->playerId = playerId;
            args->data = data;
        }
        subscriber->m_MessageEvent->Raise(args);
    }
    // Still null means that no entry matched, so args doubles as the delivered flag.
    if (args.Get() == nullptr)
    {
        const std::string text = "No subscriber for message type " + messageId.ToString()->ToUtf8();
        Debug::LogAsError(Ref<System::Object>(System::String::New(text.c_str())));
    }
}

void ConnectionEvents::DescribeClass(ambrel::ClassBuilder<ConnectionEvents>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&ConnectionEvents::Ctor>()
        .Field("m_Subscribers", &ConnectionEvents::m_Subscribers)
        .Field("m_ConnectedEvent", &ConnectionEvents::m_ConnectedEvent)
        .Field("m_DisconnectedEvent", &ConnectionEvents::m_DisconnectedEvent);
}

void PlayerConnection::Ctor()
{
    // The field initialisers run before the base constructor.
    m_ConnectionEvents = New<ConnectionEvents>();
    m_ConnectedPlayers = New<System::Collections::Generic::List<int32_t>>();
    ScriptableObject::Ctor();
}

Ref<PlayerConnection> PlayerConnection::GetInstance()
{
    Ref<PlayerConnection> instance = Statics<PlayerConnection>().s_Instance;
    // Tests for a live object, not just a non-null reference, so an asset that has been destroyed
    // is replaced by a new one with its own empty subscriber list.
    if (!VeltoEngine::Object::Exists(instance))
        return CreateConnectionAsset();
    return instance;
}

Ref<PlayerConnection> PlayerConnection::CreateConnectionAsset()
{
    Ref<PlayerConnection> instance = ScriptableObject::CreateInstance<PlayerConnection>();
    // Overwrites the stored instance without looking at it; the check for a live one is in
    // GetInstance, which is the way in for normal use.
    Statics<PlayerConnection>().s_Instance = instance;
    instance->set_hideFlags(kConnectionAssetHideFlags);
    return instance;
}

void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    Ref<PlayerConnection> instance = GetInstance();
    // The id is added before the event is raised, so a listener already finds the new player in
    // the list.
    instance->m_ConnectedPlayers->Add(playerId);
    instance->m_ConnectionEvents->m_ConnectedEvent->Raise(playerId);
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    GetInstance()->m_ConnectionEvents->m_DisconnectedEvent->Raise(playerId);
}

void PlayerConnection::MessageCallbackInternal(void* data, uint64_t size, int32_t playerId,
                                               Ref<System::String> messageId)
{
    Ref<Array<uint8_t>> payload;
    // An empty message skips the copy, leaving payload null and data unread.
    if (size != 0)
    {
        if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            Raise<System::OverflowException>("Arithmetic operation resulted in an overflow.");
        // Keeps the narrowing to int32_t below from wrapping. A size of 3000000000 passes the
        // first check and stops here; cast, it would become -1294967296. A size of 2147483647
        // passes both checks.
        if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            Raise<System::OutOfMemoryException>("Array dimensions exceeded supported range.");
        payload = Array<uint8_t>::New(static_cast<int32_t>(size));
        // The bytes are copied, so listeners can keep the array without depending on the engine's
        // buffer.
        std::memcpy(payload->begin(), data, static_cast<size_t>(size));
    }
    Ref<ConnectionEvents> events = GetInstance()->m_ConnectionEvents;
    // If GetInstance has just made the asset, its subscriber list is empty and the message ends in
    // the error log.
    events->InvokeMessageSubscribers(System::Guid::Parse(messageId), payload, playerId);
}

void PlayerConnection::DescribeClass(ambrel::ClassBuilder<PlayerConnection>& c)
{
    // The engine looks these callbacks up by name, so the strings below must stay in step with it
    // even though nothing here calls them.
    constexpr uint32_t kEngineCalled = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Parent<ScriptableObject>()
        .Constructor<&PlayerConnection::Ctor>()
        .Field("m_ConnectionEvents", &PlayerConnection::m_ConnectionEvents, ambrel::kFieldPrivate)
        .Field("m_ConnectedPlayers", &PlayerConnection::m_ConnectedPlayers, ambrel::kFieldPrivate)
        .StaticField("s_Instance", &s_Statics.s_Instance, ambrel::kFieldPrivate)
        .Method<&PlayerConnection::ConnectedCallbackInternal>("ConnectedCallbackInternal", kEngineCalled)
        .Method<&PlayerConnection::DisconnectedCallback>("DisconnectedCallback", kEngineCalled)
        .Method<&PlayerConnection::MessageCallbackInternal>("MessageCallbackInternal", kEngineCalled);
}

void DescribePlayerConnectionClasses(ambrel::ImageBuilder& image)
{
    // The namespace string is part of each class's script identity and is shared by all six.
    constexpr const char* kNamespace = "VeltoEngine.Networking.PlayerConnection";
    image.Add<MessageArgs>(kNamespace, "MessageArgs");
    image.Add<PlayerChangeEvent>(kNamespace, "PlayerChangeEvent");
    image.Add<MessageEvent>(kNamespace, "MessageEvent");
    image.Add<MessageSubscriber>(kNamespace, "MessageSubscriber");
    image.Add<ConnectionEvents>(kNamespace, "ConnectionEvents");
    image.Add<PlayerConnection>(kNamespace, "PlayerConnection");
}
} // namespace VeltoEngine::Networking::PlayerConnection
