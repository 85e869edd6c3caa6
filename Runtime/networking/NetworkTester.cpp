/*
 * Finds out how reachable this machine is from outside and measures round-trip times with ICMP
 * echoes. The connection tester runs its own RakNet peer: Start connects to the test server,
 * repeated Poll calls handle its replies, and the first conclusive one fixes the status and shuts
 * the peer down. Pings take another path: PingQueue holds requests in order and Update starts a
 * thread for one at a time, which does the blocking lookup and socket work. Each PingRequest is
 * shared between its holder and that thread, so its fields are read and written under a lock and
 * its lifetime is counted by references.
 */
#include "Runtime/networking/NetworkTester.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Runtime/networking/NetworkManager.h"

using raknet::BitStream;
using raknet::Packet;

// ---- Connection tester -----------------------------------------------------------

int32_t StatusOfNatType(uint8_t type)
{
    switch (type)
    {
    case 0:
        return kTesterPublicIPIsConnectable;
    case 1:
        return kTesterFullCone;
    case 2:
        return kTesterAddressRestrictedCone;
    case 3:
        return kTesterPortRestrictedCone;
    case 4:
        return kTesterSymmetric;
    default:
        // Values beyond 0 to 4 end here. Poll uses this on purpose by passing 255 for a result
        // message too short to hold a type.
        NetworkError("Connection Tester returned invalid NAT type.");
        return kTesterError;
    }
}

ConnectionTester::ConnectionTester(const raknet::SystemAddress& tester, int32_t kind,
                                   raknet::RakPeerInterface* networkPeer, Clock clock)
    : m_Kind(kind)
    , m_Peer(raknet::RakNetworkFactory::GetRakPeerInterface())
    , m_Detection(new raknet::NatTypeDetectionClient)
    , m_Address(tester)
    , m_NetworkPeer(networkPeer)
    , m_Clock(clock)
{
    // The detection plugin has to be attached before the peer runs, since its requests and replies
    // travel through this peer.
    m_Peer->AttachPlugin(m_Detection);
    m_StartTime = m_Clock();
}

ConnectionTester::~ConnectionTester()
{
    // The plugin is detached before it is deleted, and the peer goes last, so the peer never holds
    // a pointer to a deleted plugin.
    m_Peer->DetachPlugin(m_Detection);
    delete m_Detection;
    raknet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

bool ConnectionTester::Start()
{
    // The clock restarts here, so the timeout in Poll counts from the connection attempt and not
    // from construction.
    m_StartTime = m_Clock();
    raknet::SocketDescriptor socket;
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, &socket, 1, 0))
        return false;
    return m_Peer->Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0, 12, 500);
}

void ConnectionTester::Finish(int32_t status)
{
    m_Status = status;
    // Kind 0 means no test is running. It turns off the timeout and makes later Poll calls return
    // the stored status without reading packets.
    m_Kind = 0;
}

void ConnectionTester::ConnectedFromTester()
{
    // An incoming connection from the tester is itself the proof that the address can be reached,
    // so the test ends without waiting for a reply on this peer.
    Finish(kTesterPublicIPIsConnectable);
    m_Peer->Shutdown(200, 0, raknet::kLowPriority);
}

void ConnectionTester::RequestTest(int32_t debugLevel)
{
    if (m_Kind == 1)
    {
        NetworkLog(debugLevel, kNetworkInfo, "Starting NAT connection test.");
        if (!m_Detection->DetectNATType(m_Address))
            NetworkError("Failed to send the NAT type request to the connection tester.");
        return;
    }
    // The port reported is that of the game's own peer, not of the tester's peer, because that is
    // the one other players must reach. It is 0 when the game's peer is absent or not running.
    const int32_t port = m_NetworkPeer != nullptr && m_NetworkPeer->IsActive() ? m_NetworkPeer->GetLocalPort() : 0;
    BitStream request;
    request.WriteUInt8(kTestRequest);
    request.WriteInt32(port);
    m_Peer->Send(request, raknet::kHighPriority, raknet::kReliable, 0, m_Address, false);
    NetworkLog(debugLevel, kNetworkInfo, "Connection Tester requesting test on external IP and port %d", port);
}

int32_t ConnectionTester::Poll(int32_t debugLevel)
{
    // The timeout is tested before the inactive-peer return, so a test whose peer never started
    // still ends.
    if (m_Kind != 0 && m_Clock() - m_StartTime > kTimeoutSeconds)
    {
        NetworkLog(debugLevel, kNetworkAlways, "Timeout during connection test");
        m_Kind = 0;
        return kTesterError;
    }
    if (!m_Peer->IsActive() || m_Kind == 0)
        return m_Status;
    const std::string tester = m_Address.ToString();
    while (m_Peer->IsActive())
    {
        Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        // The identifier is copied because the packet is freed before the loop goes on. An empty
        // packet gives 0 so that data[0] isn't read.
        const uint8_t identifier = packet->length > 0 ? packet->data[0] : 0;
        // A message ends the test unless its case says otherwise. The connected cases only launch
        // the request, and unknown messages are logged and passed over, so these clear the flag.
        bool finished = true;
        switch (identifier)
        {
        case raknet::kIdConnectionRequestAccepted:
            RequestTest(debugLevel);
            finished = false;
            break;
        case raknet::kIdAlreadyConnected:
            NetworkLog(debugLevel, kNetworkInfo,
                       "Already connected to connection tester, attempting to trigger new test.");
            RequestTest(debugLevel);
            finished = false;
            break;
        case raknet::kIdConnectionAttemptFailed:
            NetworkLog(debugLevel, kNetworkInfo, "Failed to connect to connection tester at %s", tester.c_str());
            Finish(kTesterError);
            break;
        case raknet::kIdNoFreeIncomingConnections:
            NetworkError("The connection tester is not accepting new connections, test finished.");
            Finish(kTesterError);
            break;
        case raknet::kIdDisconnectionNotification:
            NetworkLog(debugLevel, kNetworkInfo, "Disconnected from connection tester.");
            Finish(kTesterError);
            break;
        case raknet::kIdConnectionLost:
            NetworkError("Lost connection to connection tester.");
            Finish(kTesterError);
            break;
        case raknet::kIdConnectionBanned:
            NetworkLog(debugLevel, kNetworkInfo, "The connection tester has banned this connection.");
            Finish(kTesterError);
            break;
        case raknet::kIdNatTypeDetectionResult:
            Finish(packet->length >= 2 ? StatusOfNatType(packet->data[1]) : StatusOfNatType(255));
            break;
        case kNotReached:
            Finish(kTesterNotReachable);
            break;
        default:
            NetworkLog(debugLevel, kNetworkInfo, "Received invalid message type %d from connection tester at %s",
                       identifier, tester.c_str());
            finished = false;
            break;
        }
        // The packet goes back to the peer before the shutdown, while the peer that issued it is
        // still running. Shutdown also ends the loop through IsActive.
        m_Peer->DeallocatePacket(packet);
        if (finished)
            m_Peer->Shutdown(200, 0, raknet::kLowPriority);
    }
    return m_Status;
}

// ---- Ping ------------------------------------------------------------------------

PingRequest::PingRequest(const char* address)
    : m_Address(address != nullptr ? address : "")
{
}

void PingRequest::Release()
{
    // fetch_sub returns the count before the decrement, so 1 identifies the last holder. The
    // acquire-release order makes the other thread's writes visible before the object is deleted.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32_t PingRequest::GetTime()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Time;
}

bool PingRequest::IsDone()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Done;
}

std::string PingRequest::GetAddress()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Address;
}

void PingRequest::SetResult(int32_t time, bool done)
{
    // Both fields change under one lock, so a reader who sees the request done will find the
    // matching time when it asks next.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Time = time;
    m_Done = done;
}

uint16_t InternetChecksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    // Bytes pair up as big-endian 16-bit words. Writing the bound as i + 1 < size leaves out an
    // odd last byte and avoids the wrap that size - 1 would give for size 0.
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>((data[i] << 8) | data[i + 1]);
    if (size % 2 != 0)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Folding can produce a new carry, hence the loop: 0x1ffff becomes 0x10000 and then 1.
    while ((sum >> 16) != 0)
        sum = (sum & 0xffffu) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t out[64], bool ipv6)
{
    // The header's checksum field must be zero while the sum is taken. For IPv4 the words are
    // 0x0800 and 28 times 0x5858, which add up to 0x9b1a0, fold to 0xb1a9 and invert to 0x4e56,
    // stored as 0x4e and 0x56.
    std::memset(out, 0, 8);
    std::memset(out + 8, 'X', 56);
    out[0] = ipv6 ? 128 : 8;
    // The ICMPv6 checksum also covers addresses from the IP header, which aren't known here, so
    // the field is left zero for the system to fill.
    if (!ipv6)
    {
        const uint16_t checksum = InternetChecksum(out, 64);
        out[2] = static_cast<uint8_t>(checksum >> 8);
        out[3] = static_cast<uint8_t>(checksum);
    }
}

namespace
{
int SystemOpen(int family, int protocol)
{
    // A datagram socket with an ICMP protocol lets the system offer echo without the privileges a
    // raw socket needs.
    return ::socket(family, SOCK_DGRAM, protocol);
}

int SystemSetOptions(int socket)
{
    const int buffer = 61440;
    timeval timeout{};
    // Without a receive timeout a host that never answers would hold the ping thread forever, and
    // with it the queue, which runs one request at a time.
    timeout.tv_sec = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0)
        return -1;
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

int SystemConnect(int socket, const void* address, uint32_t size)
{
    return ::connect(socket, static_cast<const sockaddr*>(address), size);
}

long SystemSend(int socket, const void* data, size_t size)
{
    return ::send(socket, data, size, 0);
}

long SystemReceive(int socket, void* data, size_t size)
{
    return ::recv(socket, data, size, 0);
}

int SystemClose(int socket)
{
    return ::close(socket);
}

const PingSocketCalls s_SystemCalls = {&SystemOpen, &SystemSetOptions, &SystemConnect,
                                       &SystemSend, &SystemReceive,    &SystemClose};
} // namespace

const PingSocketCalls& SystemPingSocketCalls()
{
    return s_SystemCalls;
}

void RunPingRequest(PingRequest& request, const PingSocketCalls& calls)
{
    // The result is reset first, so a failure before the echo is sent leaves the time at -1 and
    // the request not done.
    request.SetResult(-1, false);
    const std::string text = request.GetAddress();
    if (text.empty())
    {
        NetworkError("No IP present in PingTime structure.");
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    {
        NetworkError("Incorrectly formatted IP address.");
        return;
    }
    sockaddr_storage address{};
    const uint32_t addressSize = static_cast<uint32_t>(found->ai_addrlen);
    // Address, length and family are copied out before freeaddrinfo releases the list. Only the
    // first result is used, and the copy is capped at the size of the storage.
    std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
    const int family = found->ai_family;
    freeaddrinfo(found);
    const bool ipv6 = family == AF_INET6;
    if (ipv6 && IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr))
    {
        NetworkError("Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.");
        return;
    }
    const int socket = calls.open(family, ipv6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP));
    if (socket < 0)
    {
        NetworkError("Cannot open socket");
        return;
    }
    if (calls.setOptions(socket) != 0)
    {
        NetworkError("Ping: Error setting socket options");
        calls.close(socket);
        return;
    }
    if (calls.connect(socket, &address, addressSize) != 0)
    {
        // errno is read before the socket is closed, since close may overwrite it.
        NetworkError("Ping: Error during connect: %s", std::strerror(errno));
        calls.close(socket);
        return;
    }
    uint8_t echo[64];
    BuildEchoRequest(echo, ipv6);
    // The clock is read before the send, so the measured time covers the sending call as well as
    // the wait.
    const uint64_t sentAt = raknet::GetTimeMS();
    if (calls.send(socket, echo, sizeof echo) != static_cast<long>(sizeof echo))
    {
        NetworkError("Ping: Error sending ICMP packet");
        calls.close(socket);
        return;
    }
    uint8_t reply[64];
    int32_t time = -1;
    // A timeout or receive error doesn't return early: the time stays -1 and the request is still
    // marked done below.
    const long received = calls.receive(socket, reply, sizeof reply);
    if (received < 0)
        NetworkError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
    {
        NetworkLog(0, kNetworkAlways, "Ping: Nothing to receive");
        calls.close(socket);
        return;
    }
    else
        time = static_cast<int32_t>(raknet::GetTimeMS() - sentAt);
    if (calls.close(socket) != 0)
        NetworkError("Ping: Error closing socket");
    request.SetResult(time, true);
}

PingQueue::~PingQueue()
{
    Stop();
}

void PingQueue::Queue(PingRequest* request)
{
    if (request == nullptr)
        return;
    // The queue takes its own reference, so the caller may drop theirs while the request waits or
    // runs.
    request->Retain();
    m_Waiting.push_back(request);
}

void* PingQueue::ThreadMain(void* userData)
{
    auto* request = static_cast<PingRequest*>(userData);
    RunPingRequest(*request, SystemPingSocketCalls());
    // This gives up the reference taken in Queue. The request may be deleted here, so nothing may
    // use it afterwards.
    request->Release();
    return nullptr;
}

void PingQueue::Update()
{
    if (m_Waiting.empty() || m_Thread.IsRunning())
        return;
    // The finished thread is joined before the same thread object is started again for the next
    // request.
    m_Thread.Join(false);
    m_Running = m_Waiting.front();
    m_Waiting.pop_front();
    m_Thread.SetName("Ping");
    m_Thread.Start(&PingQueue::ThreadMain, m_Running, 0, -1);
    if (m_Thread.GetNativeThread().handle == 0)
    {
        // Not started: the reference the thread would have dropped is ours.
        m_Running->Release();
        m_Running = nullptr;
    }
}

void PingQueue::Stop()
{
    m_Thread.Join(false);
    // The pointer is only cleared, because the thread has already released its reference. The
    // requests still waiting never reached a thread, so theirs are released below.
    m_Running = nullptr;
    for (PingRequest* request : m_Waiting)
        request->Release();
    m_Waiting.clear();
}
