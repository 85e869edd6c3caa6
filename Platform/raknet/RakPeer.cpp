/*
 * Runs a peer over one ENet host: it opens connections, proves passwords, and sends and receives
 * messages, remote calls and pings. An outgoing connection sends hello, answers the challenge with
 * a proof and waits for the accept, while the accepting side mirrors those steps; both are driven
 * by HandleFrame through the connection's state. Nothing advances between calls to Receive, which
 * services the host, queues packets and offers them to the plug-ins before the caller gets one.
 * Startup must come first and Shutdown ends the host. Each ENet peer's data pointer leads back to
 * its Connection, so removing a connection must clear it. The transport library itself is shared
 * by the process and counted.
 */
#include "Platform/raknet/RakPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <enet/enet.h>
#include <mutex>
#include <nettle/hmac.h>
#include <random>
#include <sys/random.h>

namespace raknet
{
namespace
{
constexpr size_t kChannelCount = kKitChannelCount;
// ProofFor hashes exactly this many bytes of nonce or salt. A compile-time check in
// MakePasswordVerifier ties the number to the SHA-256 digest size, 32 bytes.
constexpr size_t kNonceSize = kKitNonceSize;
// The name's length travels in 8 bits, so 255 is the longest that fits; 256 would be written as 0,
// which the reader rejects.
constexpr size_t kMaxNameLength = 255;

// Unconnected pings and pongs travel as raw datagrams beside the transport's
// own: a four-byte mark that no transport header starts with in practice,
// the pinger's kit time and a random token (and, in a pong, the answering
// peer's GUID). A pong is taken only from an address pinged, with that
// ping's token: no one else can pose as the answer.
constexpr uint8_t kPingMark[4] = {0xff, 'V', 'P', '?'};
constexpr uint8_t kPongMark[4] = {0xff, 'V', 'P', '!'};
// Mark at offset 0, time at 4, token at 12: 20 bytes.
constexpr size_t kPingSize = 4 + 8 + 8;
// The ping's layout with the GUID added at offset 20: 28 bytes.
constexpr size_t kPongSize = 4 + 8 + 8 + 8;
// Pings awaiting their pong; the oldest is forgotten beyond this.
constexpr size_t kMaxOutstandingPings = 64;

// The peer whose host is being serviced on this thread: the one a pong is
// queued for.
thread_local RakPeer* t_ServicedPeer = nullptr;

// Held across the count and the library calls, so that one thread cannot shut ENet down while
// another is starting it.
std::mutex s_TransportMutex;
int32_t s_TransportUsers = 0;
std::atomic<int32_t> s_LiveHosts{0};

// Only the first user initialises ENet. On failure the count stays 0, so a later call tries again.
// Each success must be matched by exactly one ReleaseTransport.
bool AcquireTransport()
{
    std::lock_guard<std::mutex> lock(s_TransportMutex);
    if (s_TransportUsers == 0 && enet_initialize() != 0)
        return false;
    ++s_TransportUsers;
    return true;
}

void ReleaseTransport()
{
    std::lock_guard<std::mutex> lock(s_TransportMutex);
    if (--s_TransportUsers == 0)
        enet_deinitialize();
}

// ENet keeps the host in network order but the port in host order, so only the host is converted.
// The slot index keeps its default of 0xffff.
SystemAddress ToSystemAddress(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = ntohl(address.host);
    result.port = address.port;
    return result;
}

// HMAC-SHA256 with the password as key and the nonce as message. Both ends compute it separately,
// so the password itself is never part of a frame. The out buffer must hold 32 bytes.
void ProofFor(const std::string& password, const uint8_t* nonce, uint8_t* out)
{
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
    hmac_sha256_update(&context, kNonceSize, nonce);
    hmac_sha256_digest(&context, SHA256_DIGEST_SIZE, out);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size)
{
    // Constant time, so the comparison does not tell how much of a guess was right.
    uint8_t difference = 0;
    for (size_t i = 0; i < size; ++i)
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

// Reads exactly eight bytes, so callers check the length first. Six zero bytes followed by 01 02
// give 258.
uint64_t ReadBigEndian64(const uint8_t* data)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | data[i];
    return value;
}

void WriteBigEndian64(uint64_t value, uint8_t* out)
{
    // Fills from the last byte back, taking the lowest byte of the value each time: 258 ends as 01
    // in out[6] and 02 in out[7].
    for (int i = 7; i >= 0; --i)
    {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// Five reliabilities become three transport modes. Unsequenced packets may arrive in any order;
// with no flag ENet drops a packet that arrives after a newer one on its channel; the three
// reliable kinds all become ENet's reliable mode, which also keeps order within a channel.
enet_uint32 FlagsFor(PacketReliability reliability)
{
    switch (reliability)
    {
    case kUnreliable:
        return ENET_PACKET_FLAG_UNSEQUENCED;
    case kUnreliableSequenced:
        return 0;
    default:
        return ENET_PACKET_FLAG_RELIABLE;
    }
}

// An application message names its identifier at byte 0, or at byte 9 behind
// a timestamp. Anything below the application range would pose as one of the
// kit's own notices.
// The reasons a refusal may carry.
bool IsRefusalReason(uint8_t reason)
{
    // Used in both directions: to check the reason a local caller gives and to filter the byte a
    // remote end sent, so that a refusal cannot raise some unrelated notice.
    return reason == kIdInvalidPassword || reason == kIdNoFreeIncomingConnections || reason == kIdConnectionBanned ||
           reason == kIdConnectionAttemptFailed;
}

bool IsApplicationMessage(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    uint8_t identifier = data[0];
    if (identifier == kIdTimestamp)
    {
        // One byte of kIdTimestamp, eight of time and one identifier make 10 the least length;
        // with 9 there would be no data[9] to read.
        if (size < 10)
            return false;
        identifier = data[9];
    }
    return identifier >= kIdFirstApplicationMessage;
}
} // namespace

RakPeer::RakPeer()
{
    std::random_device device;
    // Two 32-bit draws form the upper and lower halves. The cast must come before the shift, as
    // shifting a 32-bit value by 32 is undefined.
    m_GUID.g = (static_cast<uint64_t>(device()) << 32) ^ device();
}

// The host goes first, so the plug-ins get OnDetach from a peer that is already shut down.
// DetachPlugin removes the entry before it calls out, which is what makes the loop end.
RakPeer::~RakPeer()
{
    Shutdown(0, 0, kLowPriority);
    while (!m_Plugins.empty())
        DetachPlugin(m_Plugins.back());
}

// Opens the host on the first socket descriptor only; later descriptors and both thread arguments
// have no effect. Returns false when already started, when maxConnections is 0, or when the
// address or host cannot be set up. From AcquireTransport on, each failing path has to release the
// transport again.
bool RakPeer::Startup(uint16_t maxConnections, int32_t /*threadSleepTimer*/, const SocketDescriptor* sockets,
                      uint32_t socketCount, int32_t /*threadPriority*/)
{
    if (m_Host != nullptr || maxConnections == 0)
        return false;
    if (!AcquireTransport())
        return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    // Port 0 lets the system choose one; the chosen port is read back from the socket below.
    address.port = 0;
    if (sockets != nullptr && socketCount > 0)
    {
        address.port = sockets[0].port;
        if (!sockets[0].hostAddress.empty() && enet_address_set_host_ip(&address, sockets[0].hostAddress.c_str()) != 0)
        {
            ReleaseTransport();
            return false;
        }
    }
    // One slot beyond the maximum, so that a full peer can still answer a
    // connecting one with a refusal instead of leaving it to time out.
    m_Host = enet_host_create(&address, static_cast<size_t>(maxConnections) + 1, kChannelCount, 0, 0);
    if (m_Host == nullptr)
    {
        ReleaseTransport();
        return false;
    }
    ENetAddress bound{};
    enet_socket_get_address(m_Host->socket, &bound);
    m_LocalPort = bound.port;
    // ENet calls this for each datagram before parsing it, which is how pings and pongs share the
    // socket with connections.
    m_Host->intercept = &RakPeer::InterceptDatagram;
    m_MaxConnections = maxConnections;
    // No incoming connection is accepted while this is 0, since the test in HandleFrame is count
    // >= limit. Because it is reset here, a limit set before Startup is lost.
    m_MaxIncoming = 0;
    m_ExternalID = kUnassignedSystemAddress;
    ++s_LiveHosts;
    return true;
}

// Ends the host and everything that depends on it. With blockMs at 0 the notices are sent once and
// not waited for; otherwise the call may block for up to about that long. Calling it on a stopped
// peer does nothing. Plug-ins stay attached.
void RakPeer::Shutdown(uint32_t blockMs, uint8_t /*orderingChannel*/, PacketPriority /*priority*/)
{
    if (m_Host == nullptr)
        return;
    bool waiting = false;
    // The index moves on only when the entry stays. RemoveConnection shifts the next entry into
    // the same place.
    for (size_t i = 0; i < m_Connections.size();)
    {
        Connection& connection = *m_Connections[i];
        if (connection.state == State::kConnected)
        {
            // With time to wait, what was sent last still goes out before the
            // notice; without, the notice goes at once.
            if (blockMs > 0)
                enet_peer_disconnect_later(connection.peer, kKitNoticeCode);
            else
                enet_peer_disconnect(connection.peer, kKitNoticeCode);
            connection.state = State::kClosing;
            waiting = true;
            ++i;
            continue;
        }
        // Attempts, half-finished handshakes and connections already closing are dropped without
        // telling the other side.
        enet_peer_reset(connection.peer);
        RemoveConnection(&connection);
    }
    enet_host_flush(m_Host);
    if (waiting && blockMs > 0)
    {
        // Give the notices their acknowledgements, up to the block time.
        const uint64_t end = GetTimeMS() + blockMs;
        ENetEvent event;
        while (GetTimeMS() < end && !m_Connections.empty())
        {
            // Waits in steps of 1 ms, so the end time and the remaining connections are checked
            // again after each one.
            const int result = enet_host_service(m_Host, &event, 1);
            if (result < 0)
                break;
            if (result == 0)
                continue;
            // Messages arriving this late are discarded, but ENet has handed over ownership, so
            // they still have to be destroyed.
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer->data != nullptr)
                RemoveConnection(static_cast<Connection*>(event.peer->data));
        }
    }
    // Connections whose notice was not acknowledged are still here. Their pointers are cleared
    // before the objects they lead to are freed.
    for (auto& connection : m_Connections)
        connection->peer->data = nullptr;
    m_Connections.clear();
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    --s_LiveHosts;
    ReleaseTransport();
    // Packets not yet handed out are still owned by the queue. Those Receive has already returned
    // belong to the caller and are not touched.
    for (Packet* packet : m_Queue)
        delete packet;
    m_Queue.clear();
    m_OutstandingPings.clear();
    m_LocalPort = 0;
    m_ExternalID = kUnassignedSystemAddress;
}

// Handshakes in progress and closing connections do not count, so several handshakes can pass the
// same limit check at once; HandleFrame therefore checks again before accepting.
uint16_t RakPeer::NumberOfConnections() const
{
    return static_cast<uint16_t>(std::count_if(m_Connections.begin(), m_Connections.end(),
                                               [](const auto& c) { return c->state == State::kConnected; }));
}

void RakPeer::SetIncomingPassword(const char* data, uint32_t length)
{
    // The length decides, not a terminator, so the password may contain zero bytes. Null data
    // clears it, and an empty password means none is asked for.
    m_IncomingPassword.assign(data != nullptr ? data : "", data != nullptr ? length : 0);
}

// The result is owned by m_Connections and is valid only until that connection is removed.
RakPeer::Connection* RakPeer::FindConnection(const SystemAddress& address) const
{
    // A connection on its way out no longer counts: a new attempt to the
    // same address may start beside it.
    for (const auto& connection : m_Connections)
        if (connection->address == address && connection->state != State::kClosing)
            return connection.get();
    return nullptr;
}

// Destroys the connection, so a caller must not use its pointer or reference afterwards. The back
// pointer is cleared first; otherwise a later ENet event for that peer would lead to freed memory.
void RakPeer::RemoveConnection(Connection* connection)
{
    if (connection->peer != nullptr)
        connection->peer->data = nullptr;
    m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(),
                                       [connection](const auto& c) { return c.get() == connection; }),
                        m_Connections.end());
}

// Only starts the attempt. True means the outcome will come from Receive as a packet: accepted,
// refused with a reason, or failed. For an address already connected the notice is queued at once;
// for one still being attempted the call returns false and the first attempt goes on.
bool RakPeer::Connect(const char* host, uint16_t remotePort, const char* passwordData, uint32_t passwordLength,
                      uint32_t connectionAttemptCount, uint32_t timeBetweenAttemptsMs)
{
    if (m_Host == nullptr)
        return false;
    SystemAddress target;
    if (!target.FromHostName(host, remotePort))
        return false;
    if (Connection* existing = FindConnection(target))
    {
        if (existing->state != State::kConnected)
            return false;
        QueueNotice(kIdAlreadyConnected, *existing);
        return true;
    }
    ENetAddress address{};
    address.host = htonl(target.binaryAddress);
    address.port = target.port;
    // Null when the host has no free peer slot.
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
    if (peer == nullptr)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->address = target;
    connection->outgoing = true;
    connection->state = State::kConnecting;
    connection->password.assign(passwordData != nullptr ? passwordData : "",
                                passwordData != nullptr ? passwordLength : 0);
    // The attempt count and interval only set one overall deadline, which ExpireAttempts enforces:
    // 5 attempts of 1000 ms give 5000 ms, and 0 attempts count as 1. The cast makes the product 64
    // bits wide, so large values do not wrap.
    connection->deadlineMs =
        GetTimeMS() + static_cast<uint64_t>(std::max<uint32_t>(connectionAttemptCount, 1)) * timeBetweenAttemptsMs;
    // Taken before the move below. Moving the unique_ptr does not move the object, so the address
    // stays valid, even when the vector grows.
    peer->data = connection.get();
    m_Connections.push_back(std::move(connection));
    // Sends the request now instead of at the next Receive.
    enet_host_flush(m_Host);
    return true;
}

// Needs a started host but no connection. True means the datagram was handed to the socket, not
// that it arrived. The answer, if one comes, is a kIdPong packet from Receive.
bool RakPeer::Ping(const char* host, uint16_t remotePort)
{
    if (m_Host == nullptr)
        return false;
    SystemAddress target;
    if (!target.FromHostName(host, remotePort))
        return false;
    uint64_t token = 0;
    if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token))
        return false;
    uint8_t ping[kPingSize];
    std::memcpy(ping, kPingMark, sizeof kPingMark);
    WriteBigEndian64(GetTimeMS(), ping + 4);
    WriteBigEndian64(token, ping + 12);
    ENetAddress address{};
    address.host = htonl(target.binaryAddress);
    address.port = target.port;
    ENetBuffer buffer;
    buffer.data = ping;
    buffer.dataLength = sizeof ping;
    if (enet_socket_send(m_Host->socket, &address, &buffer, 1) != static_cast<int>(sizeof ping))
        return false;
    // With 64 pings waiting, the first goes before the new one is added, so the list never exceeds
    // 64. A pong for the dropped ping is then ignored.
    if (m_OutstandingPings.size() >= kMaxOutstandingPings)
        m_OutstandingPings.pop_front();
    m_OutstandingPings.push_back({target, token});
    return true;
}

// Returning 1 tells ENet the datagram has been dealt with; 0 leaves it to ENet's own parser. It is
// a static callback, so the peer is found through t_ServicedPeer, which Receive sets.
int RakPeer::InterceptDatagram(_ENetHost* host, _ENetEvent* /*event*/)
{
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    if (size == kPingSize && std::memcmp(data, kPingMark, sizeof kPingMark) == 0)
    {
        uint8_t pong[kPongSize];
        std::memcpy(pong, kPongMark, sizeof kPongMark);
        // Time and token go back unchanged. The time is the pinger's own clock, so the two
        // machines need no common time.
        std::memcpy(pong + 4, data + 4, 16);
        // When the host is serviced outside Receive no peer is marked, and the pong carries GUID
        // 0.
        const RakPeer* self = t_ServicedPeer != nullptr && t_ServicedPeer->m_Host == host ? t_ServicedPeer : nullptr;
        WriteBigEndian64(self != nullptr ? self->m_GUID.g : 0, pong + 20);
        ENetBuffer buffer;
        buffer.data = pong;
        buffer.dataLength = sizeof pong;
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        return 1;
    }
    if (size == kPongSize && std::memcmp(data, kPongMark, sizeof kPongMark) == 0)
    {
        // Only a peer servicing its own host takes the pong (a shutdown's
        // last service drops it).
        RakPeer* self = t_ServicedPeer != nullptr && t_ServicedPeer->m_Host == host ? t_ServicedPeer : nullptr;
        if (self == nullptr)
            return 1;
        const SystemAddress from = ToSystemAddress(host->receivedAddress);
        const uint64_t token = ReadBigEndian64(data + 12);
        auto& outstanding = self->m_OutstandingPings;
        const auto ping =
            std::find_if(outstanding.begin(), outstanding.end(),
                         [&](const OutstandingPing& entry) { return entry.address == from && entry.token == token; });
        if (ping != outstanding.end())
        {
            // Each ping is good for one pong; a second copy finds no entry and is swallowed.
            outstanding.erase(ping);
            auto* packet = new Packet;
            packet->systemAddress = from;
            packet->guid.g = ReadBigEndian64(data + 20);
            // The packet is the identifier followed by the 8-byte time from the pong: 9 bytes, 72
            // bits. The pinger gets the round trip by subtracting that time from GetTimeMS().
            packet->bytes.assign(1, kIdPong);
            packet->bytes.insert(packet->bytes.end(), data + 4, data + 12);
            packet->data = packet->bytes.data();
            packet->length = static_cast<uint32_t>(packet->bytes.size());
            packet->bitSize = packet->length * 8;
            self->m_Queue.push_back(packet);
        }
        return 1;
    }
    return 0;
}

bool RakPeer::IsConnected(const SystemAddress& address) const
{
    const Connection* connection = FindConnection(address);
    return connection != nullptr && connection->state == State::kConnected;
}

// With a notice, the connection stays as kClosing until ENet reports the disconnect. Without one,
// or before the handshake is complete, it is dropped at once and the other side is not told.
// Neither way queues a notice for the local caller.
void RakPeer::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                              uint8_t /*orderingChannel*/, PacketPriority /*priority*/)
{
    Connection* connection = FindConnection(target);
    if (connection == nullptr || m_Host == nullptr)
        return;
    if (sendDisconnectionNotification && connection->state == State::kConnected)
    {
        enet_peer_disconnect(connection->peer, kKitNoticeCode);
        connection->state = State::kClosing;
        enet_host_flush(m_Host);
        return;
    }
    enet_peer_reset(connection->peer);
    RemoveConnection(connection);
}

// Turns away an incoming connection that was already accepted. It returns false for outgoing or
// unfinished connections and for reasons outside the permitted set. A remote end in HandleFrame's
// connected state takes this as a late refusal of its attempt.
bool RakPeer::RefuseConnection(const SystemAddress& target, uint8_t reason)
{
    Connection* connection = FindConnection(target);
    if (connection == nullptr || m_Host == nullptr || connection->outgoing || connection->state != State::kConnected ||
        !IsRefusalReason(reason))
        return false;
    Refuse(*connection, reason);
    enet_host_flush(m_Host);
    return true;
}

void RakPeer::QueueNotice(uint8_t identifier, const Connection& connection)
{
    QueueNotice(identifier, connection.address, connection.guid);
}

// Builds a one-byte packet holding just the identifier. The queue owns it until Receive hands it
// out.
void RakPeer::QueueNotice(uint8_t identifier, const SystemAddress& address, const RakNetGUID& guid)
{
    auto* packet = new Packet;
    packet->systemAddress = address;
    packet->guid = guid;
    packet->bytes.assign(1, identifier);
    packet->data = packet->bytes.data();
    packet->length = 1;
    packet->bitSize = 8;
    m_Queue.push_back(packet);
}

// Puts the frame byte before the payload and queues it; it leaves at the next flush or service.
// False means a bad channel, no memory, or a refusal by ENet.
bool RakPeer::SendFrame(Connection& connection, uint8_t frame, const uint8_t* payload, size_t size,
                        PacketReliability reliability, uint8_t channel)
{
    if (channel >= kChannelCount)
        return false;
    ENetPacket* packet = enet_packet_create(nullptr, size + 1, FlagsFor(reliability));
    if (packet == nullptr)
        return false;
    packet->data[0] = frame;
    // The payload may be null when the size is 0, and memcpy must not be given a null pointer.
    if (size != 0)
        std::memcpy(packet->data + 1, payload, size);
    if (enet_peer_send(connection.peer, channel, packet) != 0)
    {
        // ENet takes over the packet only when the send succeeds, so here it is still ours to
        // free.
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

// The disconnect must be the "later" kind, which waits until queued packets are out; a plain
// disconnect would discard the refusal frame. The kClosing state keeps HandleDisconnect from
// queuing a notice when the connection ends.
void RakPeer::Refuse(Connection& connection, uint8_t reason)
{
    SendFrame(connection, kFrameRefuse, &reason, 1, kReliable, 0);
    enet_peer_disconnect_later(connection.peer, 0);
    connection.state = State::kClosing;
}

void RakPeer::ExpireAttempts()
{
    const uint64_t now = GetTimeMS();
    for (size_t i = 0; i < m_Connections.size();)
    {
        Connection& connection = *m_Connections[i];
        const bool pending = connection.outgoing &&
                             (connection.state == State::kConnecting || connection.state == State::kAwaitChallenge ||
                              connection.state == State::kAwaitAccept);
        if (pending && now > connection.deadlineMs)
        {
            // Queued before the removal, because the notice copies the address and GUID from the
            // connection.
            QueueNotice(kIdConnectionAttemptFailed, connection);
            enet_peer_reset(connection.peer);
            RemoveConnection(&connection);
            continue;
        }
        ++i;
    }
}

// Returns one packet or null and never waits. The caller owns the packet and gives it back through
// DeallocatePacket. Call it regularly: handshakes, deadlines and answers to pings depend on it.
Packet* RakPeer::Receive()
{
    if (m_Host == nullptr)
        return nullptr;
    ExpireAttempts();
    ENetEvent event;
    // Saved and restored, so that servicing one peer inside another's call leaves the outer mark
    // as it was.
    RakPeer* const outerPeer = t_ServicedPeer;
    t_ServicedPeer = this;
    // Stops as soon as something is queued, leaving further events in ENet for the next call. A
    // packet already waiting skips the servicing altogether.
    while (m_Queue.empty() && m_Host != nullptr && enet_host_service(m_Host, &event, 0) > 0)
    {
        auto* connection = static_cast<Connection*>(event.peer->data);
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            // Our own attempt got through: introduce ourselves with the GUID and wait for the
            // challenge.
            if (connection != nullptr && connection->outgoing)
            {
                connection->state = State::kAwaitChallenge;
                uint8_t hello[8];
                WriteBigEndian64(m_GUID.g, hello);
                SendFrame(*connection, kFrameHello, hello, sizeof hello, kReliable, 0);
            }
            else if (connection == nullptr)
            {
                // A peer without a Connection is an incoming one. It gets no notice until its
                // handshake is complete.
                auto incoming = std::make_unique<Connection>();
                incoming->peer = event.peer;
                incoming->address = ToSystemAddress(event.peer->address);
                incoming->state = State::kAwaitHello;
                event.peer->data = incoming.get();
                m_Connections.push_back(std::move(incoming));
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (connection != nullptr)
                HandleFrame(*connection, event.packet->data, event.packet->dataLength);
            // HandleFrame copies what it keeps, so the ENet packet can go. It may also have
            // removed the connection, which must not be used from here on.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (connection != nullptr)
                HandleDisconnect(*connection, event.data);
            break;
        default:
            break;
        }
    }
    t_ServicedPeer = outerPeer;
    // Sends the handshake replies queued in the loop without waiting for another call.
    if (m_Host != nullptr)
        enet_host_flush(m_Host);
    // A pong queued by the intercept raises no ENet event, so the loop above can end with a result
    // of 0 and still leave a packet to deliver here.
    while (!m_Queue.empty())
    {
        Packet* packet = m_Queue.front();
        // Taken off before the plug-ins run, so a Shutdown called by one of them, which deletes
        // the queue's packets, does not delete this one.
        m_Queue.pop_front();
        bool keep = true;
        // A plug-in may detach another while it runs: walk a copy.
        const std::vector<PluginInterface*> plugins = m_Plugins;
        // Plug-ins are asked in order of attachment. The first to return false consumes the
        // packet, and the rest do not see it. The search in the live list skips a plug-in detached
        // since the copy was made.
        for (PluginInterface* plugin : plugins)
            if (keep && std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
                keep = plugin->OnReceive(*packet);
        if (keep)
            return packet;
        delete packet;
    }
    return nullptr;
}

bool RakPeer::SendPluginMessage(const BitStream& stream, PacketReliability reliability, const SystemAddress& target)
{
    // The receiving side makes the same identifier test and ignores a frame that fails it.
    if (m_Host == nullptr || stream.GetNumberOfBytesUsed() == 0 || !IsPluginMessage(stream.GetData()[0]))
        return false;
    return SendToTargets(kFramePlugin, stream.GetData(), stream.GetNumberOfBytesUsed(), reliability, 0, target, false);
}

void RakPeer::AttachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    // Listed before OnAttach runs, so the plug-in is already attached if it calls back into the
    // peer. Null and repeated attachments are ignored.
    m_Plugins.push_back(plugin);
    plugin->OnAttach(this);
}

void RakPeer::DetachPlugin(PluginInterface* plugin)
{
    const auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (found == m_Plugins.end())
        return;
    // Removed before OnDetach runs, so detaching again from inside that call finds nothing and
    // returns.
    m_Plugins.erase(found);
    plugin->OnDetach(this);
}

// Chooses the notice by how far the connection had come. An established one ends as a
// disconnection if the other side sent the kit's code, otherwise as lost. An unfinished outgoing
// attempt ends as failed. Incoming handshakes and connections we were closing ourselves end
// silently.
void RakPeer::HandleDisconnect(Connection& connection, uint32_t data)
{
    if (connection.state == State::kConnected)
        QueueNotice(data == kKitNoticeCode ? kIdDisconnectionNotification : kIdConnectionLost, connection);
    else if (connection.outgoing && connection.state != State::kClosing)
        QueueNotice(kIdConnectionAttemptFailed, connection);
    RemoveConnection(&connection);
}

// Takes one frame according to the connection's state. In the switch, return means the frame was
// handled or ignored, while break means the other side refused our attempt and leads to the code
// at the end. A frame that does not fit the state is ignored and the state stays as it is.
void RakPeer::HandleFrame(Connection& connection, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t frame = data[0];
    const uint8_t* payload = data + 1;
    const size_t payloadSize = size - 1;
    switch (connection.state)
    {
    case State::kAwaitHello:
        if (frame != kFrameHello || payloadSize != 8)
            return;
        connection.guid.g = ReadBigEndian64(payload);
        // An early test, so that a full peer answers before any challenge is made.
        if (NumberOfConnections() >= m_MaxIncoming)
        {
            Refuse(connection, kIdNoFreeIncomingConnections);
            return;
        }
        {
            uint8_t challenge[8 + kNonceSize];
            WriteBigEndian64(m_GUID.g, challenge);
            if (getrandom(connection.nonce, kNonceSize, 0) != static_cast<ssize_t>(kNonceSize))
            {
                // Without fresh randomness a nonce could repeat; refuse rather than weaken the proof.
                Refuse(connection, kIdConnectionAttemptFailed);
                return;
            }
            std::memcpy(challenge + 8, connection.nonce, kNonceSize);
            connection.state = State::kAwaitProof;
            SendFrame(connection, kFrameChallenge, challenge, sizeof challenge, kReliable, 0);
        }
        return;
    case State::kAwaitProof:
    {
        if (frame != kFrameProof || payloadSize != SHA256_DIGEST_SIZE)
            return;
        // Without a password the proof's content is not looked at, though a proof of the right
        // length must still arrive.
        if (!m_IncomingPassword.empty())
        {
            uint8_t expected[SHA256_DIGEST_SIZE];
            ProofFor(m_IncomingPassword, connection.nonce, expected);
            if (!SameBytes(expected, payload, SHA256_DIGEST_SIZE))
            {
                Refuse(connection, kIdInvalidPassword);
                return;
            }
        }
        // Others may have finished meanwhile. With a limit of 1, two handshakes can both pass the
        // first test; the second one to send its proof is refused here.
        if (NumberOfConnections() >= m_MaxIncoming)
        {
            Refuse(connection, kIdNoFreeIncomingConnections);
            return;
        }
        uint8_t seen[6];
        const uint32_t complemented = ~connection.address.binaryAddress;
        seen[0] = static_cast<uint8_t>(complemented >> 24);
        seen[1] = static_cast<uint8_t>(complemented >> 16);
        seen[2] = static_cast<uint8_t>(complemented >> 8);
        seen[3] = static_cast<uint8_t>(complemented);
        seen[4] = static_cast<uint8_t>(connection.address.port >> 8);
        seen[5] = static_cast<uint8_t>(connection.address.port);
        connection.state = State::kConnected;
        SendFrame(connection, kFrameAccept, seen, sizeof seen, kReliable, 0);
        QueueNotice(kIdNewIncomingConnection, connection);
        return;
    }
    case State::kAwaitChallenge:
        if (frame == kFrameRefuse && payloadSize == 1)
            break;
        if (frame != kFrameChallenge || payloadSize != 8 + kNonceSize)
            return;
        {
            connection.guid.g = ReadBigEndian64(payload);
            uint8_t proof[SHA256_DIGEST_SIZE];
            // The challenge is the other side's GUID in 8 bytes, then the nonce. The proof is made
            // with the password given to Connect.
            ProofFor(connection.password, payload + 8, proof);
            connection.state = State::kAwaitAccept;
            SendFrame(connection, kFrameProof, proof, sizeof proof, kReliable, 0);
        }
        return;
    case State::kAwaitAccept:
        if (frame == kFrameRefuse && payloadSize == 1)
            break;
        if (frame != kFrameAccept || payloadSize != 6)
            return;
        // The first accept after Startup decides the external address; later connections do not
        // change it.
        if (m_ExternalID == kUnassignedSystemAddress)
        {
            m_ExternalID.binaryAddress =
                ~((static_cast<uint32_t>(payload[0]) << 24) | (static_cast<uint32_t>(payload[1]) << 16) |
                  (static_cast<uint32_t>(payload[2]) << 8) | payload[3]);
            m_ExternalID.port = static_cast<uint16_t>((payload[4] << 8) | payload[5]);
        }
        connection.state = State::kConnected;
        QueueNotice(kIdConnectionRequestAccepted, connection);
        return;
    case State::kConnected:
    {
        // The side that accepted our attempt may still refuse it (a relay
        // passing on the refusal of the system behind it).
        if (frame == kFrameRefuse && payloadSize == 1 && connection.outgoing && IsRefusalReason(payload[0]))
            break;
        if (frame != kFrameUser && frame != kFrameRemoteCall && frame != kFramePlugin)
            return;
        // Checked on arrival, so a remote application cannot deliver a byte that reads as a kit
        // notice such as kIdConnectionLost.
        if (frame == kFrameUser && !IsApplicationMessage(payload, payloadSize))
            return;
        if (frame == kFramePlugin && (payloadSize == 0 || !IsPluginMessage(payload[0])))
            return;
        auto* packet = new Packet;
        packet->systemAddress = connection.address;
        packet->guid = connection.guid;
        // Remote calls travel without an identifier, so one is put in front here: a 10-byte
        // payload becomes an 11-byte packet starting with 11. User and plug-in payloads already
        // start with theirs.
        const size_t prefix = frame == kFrameRemoteCall ? 1 : 0;
        packet->bytes.resize(prefix + payloadSize);
        if (prefix != 0)
            packet->bytes[0] = kIdRemoteCall;
        if (payloadSize != 0)
            std::memcpy(packet->bytes.data() + prefix, payload, payloadSize);
        // Set only after the vector has its final size, since resizing could move the bytes.
        packet->data = packet->bytes.data();
        packet->length = static_cast<uint32_t>(packet->bytes.size());
        packet->bitSize = packet->length * 8;
        m_Queue.push_back(packet);
        return;
    }
    default:
        return;
    }
    // A refusal of our attempt: report its reason, if it is one a refusal may carry.
    const uint8_t reason = payload[0];
    // An unknown reason is reported as a failed attempt. The payload is still valid because
    // Receive destroys the ENet packet only after this method returns.
    QueueNotice(IsRefusalReason(reason) ? reason : static_cast<uint8_t>(kIdConnectionAttemptFailed), connection);
    // Done with at once, so that the caller may try again straight away.
    enet_peer_disconnect_now(connection.peer, 0);
    // Disconnecting now raises no event on this side, so the removal has to happen here. The
    // connection reference is dead afterwards.
    RemoveConnection(&connection);
}

void RakPeer::DeallocatePacket(Packet* packet)
{
    delete packet;
}

// The priority is only recorded, not passed to the transport. Whole bytes are sent, so the
// receiver's bitSize is a multiple of 8 whatever the stream's exact bit count was.
bool RakPeer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                   uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (m_Host == nullptr || stream.GetNumberOfBytesUsed() == 0)
        return false;
    m_LastPriority = priority;
    return SendToTargets(kFrameUser, stream.GetData(), stream.GetNumberOfBytesUsed(), reliability, orderingChannel,
                         target, broadcast);
}

// The target means opposite things: without broadcast it is the one receiver, with broadcast the
// one left out. With A, B and C connected and B as target, a plain send reaches B and a broadcast
// reaches A and C. Callers must have checked that the host exists.
bool RakPeer::SendToTargets(uint8_t frame, const uint8_t* payload, size_t size, PacketReliability reliability,
                            uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    bool sent = false;
    for (auto& connection : m_Connections)
    {
        if (connection->state != State::kConnected)
            continue;
        if (broadcast ? connection->address == target : connection->address != target)
            continue;
        // The |= still calls SendFrame for each match after a success. The result is true if at
        // least one send was queued.
        sent |= SendFrame(*connection, frame, payload, size, reliability, orderingChannel);
    }
    enet_host_flush(m_Host);
    return sent;
}

void RakPeer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) > kMaxNameLength || function == nullptr)
        return;
    // Registering a name again replaces its function.
    m_RemoteCalls[name] = function;
}

void RakPeer::UnregisterAsRemoteProcedureCall(const char* name)
{
    if (name != nullptr)
        m_RemoteCalls.erase(name);
}

// A remote call on the wire: the name's length (8 bits) and bytes, a
// timestamp bit and the 64-bit time when set, the parameters' bit count
// (32 bits) and the bits.
bool WriteRemoteCall(BitStream& call, const char* name, const BitStream* parameters, const uint64_t* timestamp)
{
    if (name == nullptr)
        return false;
    const size_t nameLength = std::strlen(name);
    // Tested before anything is written, so a rejected name leaves the stream as it was.
    if (nameLength == 0 || nameLength > kMaxNameLength)
        return false;
    // For "Ping" without a timestamp the header is 8 + 32 + 1 + 32 = 73 bits, so the parameters
    // usually do not start on a byte boundary.
    call.WriteUInt8(static_cast<uint8_t>(nameLength));
    call.WriteBytes(reinterpret_cast<const uint8_t*>(name), nameLength);
    call.WriteBit(timestamp != nullptr);
    if (timestamp != nullptr)
        call.WriteUInt64(*timestamp);
    // Null parameters are sent as a count of 0, which the reader accepts as a call without
    // arguments.
    call.WriteUInt32(parameters != nullptr ? parameters->GetNumberOfBitsUsed() : 0);
    if (parameters != nullptr)
        call.WriteStream(*parameters);
    return true;
}

bool RakPeer::RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
                  uint8_t orderingChannel, const SystemAddress& target, bool broadcast, const uint64_t* timestamp)
{
    BitStream call;
    if (m_Host == nullptr || !WriteRemoteCall(call, name, parameters, timestamp))
        return false;
    m_LastPriority = priority;
    return SendToTargets(kFrameRemoteCall, call.GetData(), call.GetNumberOfBytesUsed(), reliability, orderingChannel,
                         target, broadcast);
}

// Wraps a call in an ordinary user message to the proxy: the relay header, 6 bytes of destination,
// the remote-call identifier, then the call. The header's value, 134, lies in the application
// range, so the message passes IsApplicationMessage on arrival.
bool RakPeer::RPCThroughProxy(const char* name, const BitStream* parameters, PacketPriority priority,
                              PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& proxy,
                              const SystemAddress& destination, const uint64_t* timestamp)
{
    BitStream wrapped;
    wrapped.WriteUInt8(kProxyRelayHeader);
    WriteSystemAddress(wrapped, destination);
    // Written out here because HandleFrame adds this byte only to remote-call frames, and this
    // goes as a user frame.
    wrapped.WriteUInt8(kIdRemoteCall);
    BitStream call;
    if (m_Host == nullptr || !WriteRemoteCall(call, name, parameters, timestamp))
        return false;
    wrapped.WriteStream(call);
    m_LastPriority = priority;
    return SendToTargets(kFrameUser, wrapped.GetData(), wrapped.GetNumberOfBytesUsed(), reliability, orderingChannel,
                         proxy, false);
}

// Sends a call already in the form WriteRemoteCall produces, without the leading identifier. The
// content is not checked here; the receiver finds errors when it parses.
bool RakPeer::SendRemoteCallBytes(const uint8_t* call, size_t size, PacketReliability reliability,
                                  uint8_t orderingChannel, const SystemAddress& target)
{
    if (m_Host == nullptr || call == nullptr || size == 0)
        return false;
    return SendToTargets(kFrameRemoteCall, call, size, reliability, orderingChannel, target, false);
}

// Parses a remote-call packet, identifier included. On failure the error text says why, and the
// call may be partly filled, so it should not be used.
bool ReadRemoteCallPacket(const uint8_t* data, uint32_t length, RemoteCallPacket& call, std::string& error)
{
    error.clear();
    if (data == nullptr || length < 2 || data[0] != kIdRemoteCall)
    {
        error = "Malformed remote call: no call identifier";
        return false;
    }
    BitStream stream(data + 1, length - 1);
    uint8_t nameLength = 0;
    // Checks the name against whole unread bytes before allocating or reading: a length of 5 with
    // 39 bits left gives 39 / 8 = 4 and is rejected.
    if (!stream.ReadUInt8(nameLength) || nameLength == 0 || stream.GetNumberOfUnreadBits() / 8 < nameLength)
    {
        error = "Malformed remote call: bad procedure name";
        return false;
    }
    call.name.assign(nameLength, '\0');
    stream.ReadBytes(reinterpret_cast<uint8_t*>(call.name.data()), nameLength);
    call.hasTimestamp = false;
    call.time = 0;
    call.bitCount = 0;
    // The order of the tests is the order on the wire, and the time is read only if its bit was
    // set. Comparing bitCount with the bits left means the copy loop below cannot run out.
    if (!stream.ReadBit(call.hasTimestamp) || (call.hasTimestamp && !stream.ReadUInt64(call.time)) ||
        !stream.ReadUInt32(call.bitCount) || call.bitCount > stream.GetNumberOfUnreadBits())
    {
        error = "Malformed remote call '" + call.name + "': parameters run past the packet";
        return false;
    }
    call.parameters = BitStream();
    // Copied bit by bit so that the parameters start at bit 0 of their own stream. Padding after
    // the last counted bit is left unread.
    for (uint32_t i = 0; i < call.bitCount; ++i)
    {
        bool bit = false;
        stream.ReadBit(bit);
        call.parameters.WriteBit(bit);
    }
    return true;
}

// The result borrows: input points into this packet's parameters and functionName is the caller's
// pointer, so both must outlive it. The sender's GUID is not filled in here.
RPCParameters RemoteCallPacket::ToParameters(const SystemAddress& sender, const char* functionName,
                                             RakPeerInterface* recipient) const
{
    RPCParameters rpc;
    rpc.input = parameters.GetData();
    rpc.numberOfBitsOfData = bitCount;
    rpc.sender = sender;
    rpc.functionName = functionName;
    rpc.recipient = recipient;
    rpc.remoteTimestamp = time;
    rpc.hasTimestamp = hasTimestamp;
    return rpc;
}

// Parses the call, looks the name up and runs the function before returning. False, with the error
// text set, means no function ran.
bool RakPeer::HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender, std::string& error)
{
    RemoteCallPacket call;
    if (!ReadRemoteCallPacket(data, length, call, error))
        return false;
    const auto found = m_RemoteCalls.find(call.name);
    if (found == m_RemoteCalls.end())
    {
        error = "Remote call '" + call.name + "' is not registered";
        return false;
    }
    RPCParameters rpc = call.ToParameters(sender, found->first.c_str(), this);
    // A sender without a current connection leaves the GUID at its default.
    if (const Connection* connection = FindConnection(sender))
        rpc.senderGUID = connection->guid;
    // Both rpc and the bytes it points to are locals, so the function must copy whatever it wants
    // to keep.
    found->second(&rpc);
    return true;
}

// Stores a password as a fresh random salt and its proof, so the same password gives a different
// verifier each time. The result is built in a local, which leaves the caller's verifier unchanged
// if no randomness is available.
bool MakePasswordVerifier(const std::string& password, PasswordVerifier& verifier)
{
    static_assert(PasswordVerifier::kSize == kNonceSize && PasswordVerifier::kSize == SHA256_DIGEST_SIZE);
    PasswordVerifier made;
    if (getrandom(made.salt, sizeof made.salt, 0) != static_cast<ssize_t>(sizeof made.salt))
        return false;
    ProofFor(password, made.salt, made.digest);
    verifier = made;
    return true;
}

// Repeats the proof with the stored salt and compares the digests; the password cannot be read
// back from the verifier.
bool CheckPasswordVerifier(const std::string& password, const PasswordVerifier& verifier)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    ProofFor(password, verifier.salt, digest);
    return SameBytes(digest, verifier.digest, sizeof digest);
}

namespace
{
RakNetworkFactory::PeerMaker s_PeerMaker = nullptr;
} // namespace

// Replaces what GetRakPeerInterface creates from now on; null brings back the built-in RakPeer.
void RakNetworkFactory::SetPeerMaker(PeerMaker maker)
{
    s_PeerMaker = maker;
}

// The caller owns the peer and ends it with DestroyRakPeerInterface. That uses delete, so a maker
// has to return an object created with new.
RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
{
    if (s_PeerMaker != nullptr)
        return s_PeerMaker();
    return new RakPeer;
}

void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
{
    delete peer;
}

// Counts hosts between a successful Startup and its Shutdown, not peer objects: a peer that was
// never started adds nothing.
int32_t RakNetworkFactory::LiveHostCount()
{
    return s_LiveHosts.load();
}
} // namespace raknet
