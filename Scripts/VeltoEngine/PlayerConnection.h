#pragma once
// VeltoEngine.Networking.PlayerConnection: what the engine reports when a
// development tool connects to the running player. The connection asset
// exists once per process (created on first use, hidden, hide flags 61) and
// holds the subscribers; the engine calls its three static callbacks by name.
// Nothing in the game subscribes, so in normal play the asset never exists.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Guid.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"

namespace VeltoEngine::Networking::PlayerConnection
{
class MessageArgs : public System::Object
{
public:
    int32_t playerId = 0;
    // Null for an empty message.
    Ref<Array<uint8_t>> data;

    static void DescribeClass(ambrel::ClassBuilder<MessageArgs>& c);
};

class PlayerChangeEvent : public Events::VeltoEvent<int32_t>
{
public:
    VELTO_OWN_EVENT_TYPE;
    static void DescribeClass(ambrel::ClassBuilder<PlayerChangeEvent>& c);
};

class MessageEvent : public Events::VeltoEvent<MessageArgs>
{
public:
    VELTO_OWN_EVENT_TYPE;
    static void DescribeClass(ambrel::ClassBuilder<MessageEvent>& c);
};

class MessageSubscriber : public System::Object
{
public:
    void Ctor();
    // Parsed from the stored text on every read.
    System::Guid get_MessageTypeId();

    Ref<System::String> m_MessageTypeId;
    int32_t m_SubscriberCount = 0;
    Ref<MessageEvent> m_MessageEvent;

    static void DescribeClass(ambrel::ClassBuilder<MessageSubscriber>& c);
};

class ConnectionEvents : public System::Object
{
public:
    using SubscriberList = System::Collections::Generic::List<MessageSubscriber>;

    void Ctor();
    // Raises the message event of every subscriber of the type, in list order,
    // with one shared MessageArgs; none logs an error naming the type.
    void InvokeMessageSubscribers(System::Guid messageId, Ref<Array<uint8_t>> data, int32_t playerId);

    Ref<SubscriberList> m_Subscribers;
    Ref<PlayerChangeEvent> m_ConnectedEvent;
    Ref<PlayerChangeEvent> m_DisconnectedEvent;

    static void DescribeClass(ambrel::ClassBuilder<ConnectionEvents>& c);
};

class PlayerConnection : public ScriptableObject
{
public:
    struct StaticFields
    {
        Ref<PlayerConnection> s_Instance;
    };
    static inline StaticFields s_Statics;

    void Ctor();

    static Ref<PlayerConnection> GetInstance();
    static Ref<PlayerConnection> CreateConnectionAsset();

    // Called by the engine.
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);
    // A length past the signed 64-bit range raises OverflowException.
    static void MessageCallbackInternal(void* data, uint64_t size, int32_t playerId, Ref<System::String> messageId);

    Ref<ConnectionEvents> m_ConnectionEvents;
    Ref<System::Collections::Generic::List<int32_t>> m_ConnectedPlayers;

    static void DescribeClass(ambrel::ClassBuilder<PlayerConnection>& c);
};

void DescribePlayerConnectionClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Networking::PlayerConnection
