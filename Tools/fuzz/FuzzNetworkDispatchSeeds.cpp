/*
 * Builds four scripted network sessions and saves each one as a seed for the network_dispatch fuzz
 * target. The helpers each turn one message into bytes: they fill a bit stream, directly or
 * through a state packer, and hand it to StreamBytes. NetworkDispatchSeeds wraps those bytes in
 * records, appends them to a session that starts with its option byte, and passes the finished
 * session to WriteSeed. Records are replayed in the order they are appended, so each session
 * follows the course of a connection: a notice or plug-in result first, then what follows from it.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/RakPeer.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkViewID.h"
#include "Runtime/networking/StatePacker.h"

namespace fuzzseeds
{
namespace
{
// Sessions for the network manager behind the target's own peer: an option
// byte (bit 0 server, bit 1 through the proxy), then records of a kind byte
// (0 a kit notice, 1 a message, 2 a plug-in message; the sender in bits 2-4:
// A, B, the proxy, the facilitator, a stranger), a 16-bit little-endian
// length and the bytes. Messages are written as the engine's peers write
// them: the kit's remote-call framing, the state packer, view IDs' encoding.
enum : uint8_t
{
    // The kind takes the low two bits and the sender the bits above, so one of each is joined with
    // |. A message from the proxy is 1 | 8 = 9, and a plug-in message from the facilitator is 2 |
    // 12 = 14.
    kDispatchNotice = 0,
    kDispatchMessage = 1,
    kDispatchPlugin = 2,
    kDispatchFromA = 0 << 2,
    kDispatchFromProxy = 2 << 2,
    kDispatchFromFacilitator = 3 << 2,
};

// Index of the notice in the target's table.
enum : uint8_t
{
    // These travel as the one-byte body of a notice record. They are positions in a table the
    // target owns, so reordering that table silently changes what existing seeds mean.
    kNoticeAccepted = 0,
    kNoticeNewIncoming = 3,
    kNoticeDisconnected = 5,
    kNoticeLost = 6,
};

// Frames a remote call by name, with no timestamp (the null last argument). The parameters are a
// finished stream of their own, and an empty one stands for a call without arguments.
Bytes DispatchCall(const char* name, const raknet::BitStream& parameters)
{
    raknet::BitStream call;
    call.WriteUInt8(raknet::kIdRemoteCall);
    if (!raknet::WriteRemoteCall(call, name, &parameters, nullptr))
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the remote call %s was not written\n", name);
        // A failed call is only counted. The function still returns whatever the stream holds, so
        // the session goes on being built and the remaining seeds are still written.
        ++s_Failures;
    }
    return StreamBytes(call);
}

// A state message's start: the timestamp, the message's identifier and the view.
void BeginState(raknet::BitStream& stream, uint8_t identifier, const NetworkViewID& viewID)
{
    stream.WriteUInt8(raknet::kIdTimestamp);
    // A fixed time keeps the seed's bytes the same from one run to the next.
    stream.WriteUInt64(1000);
    stream.WriteUInt8(identifier);
    NetworkViewID::Encode(stream, viewID);
}

// A state message for the transform a view observes, behind a timestamp.
Bytes DispatchState(uint8_t identifier, const NetworkViewID& viewID, float x)
{
    raknet::BitStream stream;
    BeginState(stream, identifier, viewID);
    // Ten floats in a fixed order: x, 0, 0, then the identity rotation 0, 0, 0, 1, then 1, 1, 1.
    // Only x differs between callers (4 to 7), which keeps the states distinguishable.
    for (float value : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        stream.WriteFloat(value);
    return StreamBytes(stream);
}

// A state message packed as the sender's state routine packs it.
template <typename TPack>
Bytes DispatchPackedState(uint8_t identifier, const NetworkViewID& viewID, TPack pack)
{
    raknet::BitStream stream;
    BeginState(stream, identifier, viewID);
    // The null base means the values are packed in full rather than as a difference, and false
    // selects writing; the packet target passes true to unpack.
    StatePacker packer(stream, nullptr, false);
    // The callback's order of Serialize calls is the order on the wire, so it has to match the
    // observed component's own state routine.
    pack(packer);
    return StreamBytes(stream);
}

// Builds the instantiate call by packing its parameters without a base and then framing them
// through DispatchCall. The parameters carry no field names, so the sequence of Serialize calls is
// the format itself.
Bytes DispatchInstantiate(const NetworkViewID& viewID)
{
    raknet::BitStream parameters;
    StatePacker packer(parameters, nullptr, false);
    // Each value sits in a named, non-const local because the same Serialize calls serve for
    // reading too, where the packer fills the variable. That is also why the const view ID is
    // copied into id.
    int32_t group = 0;
    int32_t guidWords[4] = {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10};
    uint8_t componentIndex = 0;
    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // Must equal the number of view IDs serialized after it; adding another ID below means raising
    // this.
    int32_t viewIDCount = 1;
    NetworkViewID id = viewID;
    packer.Serialize(group);
    for (int32_t& word : guidWords)
        packer.Serialize(word);
    packer.Serialize(componentIndex);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(viewIDCount);
    packer.Serialize(id);
    return DispatchCall("__RPCNetworkInstantiate", parameters);
}

// Here the view ID is encoded straight into the parameters, with no state packer, unlike the
// instantiate call.
Bytes DispatchDestroy(const NetworkViewID& viewID)
{
    raknet::BitStream parameters;
    NetworkViewID::Encode(parameters, viewID);
    return DispatchCall("__RPCNetworkDestroy", parameters);
}

// The init a client sends directly. The proxy session cannot reuse it, because a relayed init
// carries an extra number between the identifier and the protocol version.
Bytes DispatchClientInit()
{
    raknet::BitStream init;
    init.WriteUInt8(kNetworkClientInit);
    init.WriteInt32(NetworkManager::kProtocolVersion);
    return StreamBytes(init);
}
} // namespace

// Each block below is one independent session with its own streams, so blocks can be added or
// reordered freely. Within a block, the order of the records matters.
void NetworkDispatchSeeds()
{
    // The scene view whose states the client, server and proxy sessions send.
    const NetworkViewID view = NetworkViewID::Scene(0, 1);
    {
        // Option byte 0 leaves both bits clear: a client, connected without the proxy.
        Bytes session = {0};
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeAccepted});
        raknet::BitStream playerID;
        playerID.WriteUInt8(kNetworkPlayerIDMessage);
        playerID.WriteInt32(NetworkManager::kProtocolVersion);
        playerID.WriteInt32(0);
        playerID.WriteInt32(1);
        playerID.WriteUInt32(50);
        playerID.WriteUInt32(2);
        playerID.WriteUInt32(1);
        playerID.WriteUInt32(2);
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, StreamBytes(playerID));
        // The initial state goes before the update for the same view, with x moving from 4 to 5 so
        // that the second message carries a change.
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchState(kNetworkInitialState, view, 4));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchState(kNetworkStateUpdate, view, 5));
        // The rigid body's view: its first state (position, rotation,
        // velocity, spin; the views take later states against it).
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchPackedState(kNetworkInitialState, NetworkViewID::Scene(0, 2),
                                                 [](StatePacker& packer)
                                                 {
                                                     Vector3f position(1.0f, 2.0f, 3.0f);
                                                     Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
                                                     Vector3f velocity(0.5f, 0.0f, 0.0f);
                                                     Vector3f spin(0.0f, 1.0f, 0.0f);
                                                     packer.Serialize(position, 0.00001f);
                                                     packer.Serialize(rotation, 0.0001f);
                                                     packer.Serialize(velocity, 0.00001f);
                                                     packer.Serialize(spin, 0.00001f);
                                                 }));
        // The animation's view: its one state (enabled, weight, time).
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchPackedState(kNetworkInitialState, NetworkViewID::Scene(0, 3),
                                                 [](StatePacker& packer)
                                                 {
                                                     bool enabled = true;
                                                     float weight = 1.0f;
                                                     float time = 0.25f;
                                                     packer.Serialize(enabled);
                                                     packer.Serialize(weight, 0.01f);
                                                     packer.Serialize(time, 0.01f);
                                                 }));
        raknet::BitStream batch;
        batch.WriteUInt32(3);
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchCall("__RPCReceiveViewIDBatch", batch));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchInstantiate(NetworkViewID::Allocated(60)));
        // Destroys the view the first two states were for, so it has to stay behind them.
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchDestroy(view));
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeDisconnected});
        WriteSeed("network_dispatch", "written-client-session", session);
    }
    {
        // Bit 0 set makes the manager a server. Peer A now plays a client, hence the
        // incoming-connection notice and A's own init before its other messages.
        Bytes session = {1};
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeNewIncoming});
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchClientInit());
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchCall("__RPCRequestViewIDBatch", raknet::BitStream()));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchState(kNetworkStateUpdate, view, 6));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchInstantiate(NetworkViewID::Allocated(1)));
        // The removal names the same allocated view, 1, that the previous record instantiates and
        // the next one destroys. Moving it past the destroy would make it refer to a view already
        // asked to go.
        raknet::BitStream remove;
        remove.WriteUInt8(kNetworkRemoveRPCs);
        remove.WriteInt32(1);
        NetworkViewID::Encode(remove, NetworkViewID::Allocated(1));
        // All 32 bits set, the largest value the field can hold.
        remove.WriteUInt32(0xffffffffu);
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, StreamBytes(remove));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchDestroy(NetworkViewID::Allocated(1)));
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeLost});
        WriteSeed("network_dispatch", "written-server-session", session);
    }
    {
        // A server behind the relay proxy: the proxy accepts it, answers its
        // init with a relay port, then relays a client's init and state.
        Bytes session = {3};
        // The option byte 3 sets both bits, server and proxy. From here on every record's sender
        // is the proxy, even where the content comes from a client.
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromProxy, {kNoticeAccepted});
        raknet::BitStream reply;
        reply.WriteUInt8(kNetworkProxyServerInit);
        reply.WriteInt32(1);
        reply.WriteUInt16(50010);
        // A single set bit, not a whole byte, ends the reply after the version and the port.
        reply.Write1();
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromProxy, StreamBytes(reply));
        raknet::SystemAddress client;
        client.FromString("10.0.0.7|40001");
        // The proxy puts its own version before the client's init.
        raknet::BitStream relayedInit;
        relayedInit.WriteUInt8(kNetworkClientInit);
        relayedInit.WriteInt32(1);
        relayedInit.WriteInt32(NetworkManager::kProtocolVersion);
        // The init comes first, as in the direct server session; the state and the view ID request
        // then arrive from a client that has introduced itself.
        for (const Bytes& inner : {StreamBytes(relayedInit), DispatchState(kNetworkStateUpdate, view, 7),
                                   DispatchCall("__RPCRequestViewIDBatch", raknet::BitStream())})
        {
            // A new stream for each message, so each record holds one wrapper: the relay
            // identifier, the client's address, then the inner message unchanged with its own
            // identifier still in front.
            raknet::BitStream relayed;
            relayed.WriteUInt8(kNetworkRelayedMessage);
            raknet::WriteSystemAddress(relayed, client);
            relayed.WriteBytes(inner.data(), inner.size());
            AppendDispatchRecord(session, kDispatchMessage | kDispatchFromProxy, StreamBytes(relayed));
        }
        WriteSeed("network_dispatch", "written-proxy-session", session);
    }
    {
        // A client told by the facilitator that the punch-through worked.
        Bytes session = {0};
        raknet::BitStream result;
        result.WriteUInt8(raknet::kIdNatPunchthroughSucceeded);
        raknet::SystemAddress target;
        target.FromString("127.0.0.1|50001");
        raknet::WriteSystemAddress(result, target);
        // Sent as a plug-in record, not a plain message, and placed before the accepted notice:
        // the punch-through result is what leads to the connection with A.
        AppendDispatchRecord(session, kDispatchPlugin | kDispatchFromFacilitator, StreamBytes(result));
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeAccepted});
        WriteSeed("network_dispatch", "written-nat-session", session);
    }
}
} // namespace fuzzseeds
