// The kit peer's handshake and frames as a remote side sends them, on
// loopback: the peer (the real one, on its own transport host) against a bare
// transport host of this target's own that sends the input's packets. The
// input: one option byte (bit 0: the peer accepts, the bare host connecting to
// it; else the peer connects to the bare host; bit 1: the peer has a
// password; bits 2-3: how many incoming connections it admits, 0-3), then
// records, each a kind byte, a 16-bit little-endian length and that many
// bytes (cut to what remains):
//   kind & 3 == 0  a packet of the bytes (a frame byte, then its payload) on
//                  channel kind >> 2 & 7 (a channel the peer does not open is
//                  the transport's to refuse), reliable unless bit 5;
//   kind & 3 == 1  the bare host closes the connection (with the peer's close
//                  code when bit 2 is set, as a peer's notice; else as a drop);
//   kind & 3 == 2  the peer closes it (with a notice when bit 2 is set);
//   kind & 3 == 3  the peer refuses it with the first byte as the reason.
// After each record both sides take turns until nothing is left; what the
// peer hands out is read, and its remote calls run through its own dispatch
// (one procedure is registered). Nothing a remote side sends may crash the
// peer, read outside a packet or leave it a connection it cannot account
// for; every input starts from a new peer and host.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include <string>

#include "Platform/raknet/RakPeer.h"
#include "Platform/raknet/RakPeerInterface.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
using raknet::RakPeerInterface;

// Turns of both sides after a record: loopback delivery needs no waiting,
// only turns; a handshake answer takes one or two.
constexpr int kFuzzTurns = 6;

void FuzzProcedure(raknet::RPCParameters* parameters)
{
    raknet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t value = 0;
    (void)stream.ReadUInt32(value);
}

struct FuzzKitSides
{
    RakPeerInterface* peer = nullptr;
    ENetHost* host = nullptr;
    ENetPeer* remote = nullptr; // the bare host's end of the connection
    uint16_t hostPort = 0;      // where the bare host is bound
};

// What the peer hands out: read as a caller reads it; remote calls dispatched.
void FuzzDrainPeer(RakPeerInterface& peer)
{
    while (raknet::Packet* packet = peer.Receive())
    {
        if (packet->length != 0 && packet->data[0] == raknet::kIdRemoteCall)
        {
            std::string error;
            (void)peer.HandleRPCPacket(packet->data, packet->length, packet->systemAddress, error);
        }
        (void)packet->systemAddress.ToString();
        peer.DeallocatePacket(packet);
    }
}

// The bare host's turn: it takes its connection when one comes and drops
// whatever the peer sent it.
void FuzzServiceHost(FuzzKitSides& sides)
{
    ENetEvent event;
    while (sides.host != nullptr && enet_host_service(sides.host, &event, 0) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            sides.remote = event.peer;
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer == sides.remote)
                sides.remote = nullptr;
            break;
        default:
            break;
        }
    }
}

void FuzzTurns(FuzzKitSides& sides)
{
    for (int turn = 0; turn < kFuzzTurns; ++turn)
    {
        FuzzServiceHost(sides);
        FuzzDrainPeer(*sides.peer);
    }
}

raknet::SystemAddress FuzzLoopback(uint16_t port)
{
    raknet::SystemAddress address;
    address.FromString("127.0.0.1");
    address.port = port;
    return address;
}

bool FuzzConnect(FuzzKitSides& sides, bool peerAccepts, bool password)
{
    ENetAddress own{};
    enet_address_set_host_ip(&own, "127.0.0.1");
    own.port = 0;
    sides.host = enet_host_create(&own, 1, raknet::kKitChannelCount, 0, 0);
    if (sides.host == nullptr)
        return false;
    ENetAddress bound{};
    enet_socket_get_address(sides.host->socket, &bound);
    sides.hostPort = bound.port;
    if (peerAccepts)
    {
        ENetAddress target{};
        enet_address_set_host_ip(&target, "127.0.0.1");
        target.port = sides.peer->GetLocalPort();
        if (enet_host_connect(sides.host, &target, raknet::kKitChannelCount, 0) == nullptr)
            return false;
    }
    else
    {
        const char* secret = password ? "fuzz" : nullptr;
        if (!sides.peer->Connect("127.0.0.1", sides.hostPort, secret, password ? 4 : 0, 2, 200))
            return false;
    }
    // Until the transport connects; the peer's own first frame (a hello when
    // it connects) is the bare host's to drop.
    for (int turn = 0; turn < 200 && sides.remote == nullptr; ++turn)
    {
        FuzzServiceHost(sides);
        FuzzDrainPeer(*sides.peer);
    }
    return sides.remote != nullptr;
}

void FuzzPlayRecord(FuzzKitSides& sides, uint8_t kind, const uint8_t* bytes, size_t size)
{
    const raknet::SystemAddress hostAddress = FuzzLoopback(sides.hostPort);
    switch (kind & 3)
    {
    case 0:
        if (sides.remote != nullptr)
        {
            const uint32_t flags = (kind & 0x20) != 0 ? 0u : static_cast<uint32_t>(ENET_PACKET_FLAG_RELIABLE);
            ENetPacket* packet = enet_packet_create(bytes, size, flags);
            if (packet != nullptr && enet_peer_send(sides.remote, (kind >> 2) & 7, packet) != 0)
                enet_packet_destroy(packet);
            enet_host_flush(sides.host);
        }
        break;
    case 1:
        if (sides.remote != nullptr)
            enet_peer_disconnect(sides.remote, (kind & 4) != 0 ? raknet::kKitNoticeCode : 0);
        break;
    case 2:
        sides.peer->CloseConnection(hostAddress, (kind & 4) != 0, 0, raknet::kLowPriority);
        break;
    case 3:
        (void)sides.peer->RefuseConnection(hostAddress, size != 0 ? bytes[0] : 0);
        break;
    }
    FuzzTurns(sides);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = []
    {
        FuzzInitializeEngine();
        return enet_initialize() == 0;
    }();
    if (!s_Ready || size == 0)
        return 0;
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    const bool peerAccepts = (options & 1) != 0;
    const bool password = (options & 2) != 0;

    FuzzKitSides sides;
    sides.peer = raknet::RakNetworkFactory::GetRakPeerInterface();
    raknet::SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    if (!sides.peer->Startup(4, 30, &socket, 1, 0))
        std::abort(); // loopback is always there: a peer that cannot start is a fault of the target
    sides.peer->SetMaximumIncomingConnections(static_cast<uint16_t>((options >> 2) & 3));
    if (password)
        sides.peer->SetIncomingPassword("fuzz", 4);
    sides.peer->RegisterAsRemoteProcedureCall("FuzzProcedure", &FuzzProcedure);
    if (FuzzConnect(sides, peerAccepts, password))
    {
        while (input.Size() >= 3)
        {
            const uint8_t kind = input.Byte();
            size_t length = input.Byte();
            length |= static_cast<size_t>(input.Byte()) << 8;
            if (length > input.Size())
                length = input.Size();
            const uint8_t* bytes = input.Data();
            FuzzInput rest(bytes + length, input.Size() - length);
            FuzzPlayRecord(sides, kind, bytes, length);
            input = rest;
        }
    }
    raknet::RakNetworkFactory::DestroyRakPeerInterface(sides.peer);
    if (sides.host != nullptr)
        enet_host_destroy(sides.host);
    return 0;
}
