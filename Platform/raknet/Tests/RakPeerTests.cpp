/*
 * Runs real peers against each other over loopback UDP and checks what each one's Receive hands
 * out. Most tests start peers on system-chosen ports, connect them, and let KitPump give each a
 * turn on the test's own thread while it collects copies of the packets. Between phases a test
 * clears the collected lists, so that the next stop condition sees new packets alone. One test
 * runs server and client on separate threads, and the ping test uses plain sockets to send
 * datagrams no peer would send.
 */
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/raknet/RakPeerInterface.h"

using namespace raknet;

namespace
{
// Returns a peer to the factory that made it, so a KitPeerPtr also cleans up when an ASSERT leaves
// the test early.
struct KitPeerDeleter
{
    void operator()(RakPeerInterface* peer) const { RakNetworkFactory::DestroyRakPeerInterface(peer); }
};
using KitPeerPtr = std::unique_ptr<RakPeerInterface, KitPeerDeleter>;

// A started peer on loopback, on a port the system picks.
KitPeerPtr KitStartPeer(uint16_t maxConnections, uint16_t maxIncoming)
{
    KitPeerPtr peer(RakNetworkFactory::GetRakPeerInterface());
    SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    EXPECT_TRUE(peer->Startup(maxConnections, 30, &socket, 1, -99999));
    // Set after Startup, because a freshly started peer accepts no incoming connections.
    peer->SetMaximumIncomingConnections(maxIncoming);
    return peer;
}

// A copy of one packet that stays valid after the packet has gone back to its peer.
struct KitReceived
{
    uint8_t identifier;
    SystemAddress sender;
    std::vector<uint8_t> bytes;
};

// Pumps the peers in turn, collecting what each receives, until done() or a
// bound on the rounds: loopback delivery needs no waiting, only turns.
void KitPump(const std::vector<RakPeerInterface*>& peers, std::vector<std::vector<KitReceived>>& received,
             const std::function<bool()>& done)
{
    // Comes before the first done() call, so conditions may index the lists. Entries from an
    // earlier pump are kept unless the caller cleared them.
    received.resize(peers.size());
    // The condition is tested between full rounds, so after it becomes true the remaining peers of
    // that round still get their turn. Running out of rounds is not reported; the caller's
    // assertions must notice it.
    for (int round = 0; round < 2000 && !done(); ++round)
        for (size_t i = 0; i < peers.size(); ++i)
            while (Packet* packet = peers[i]->Receive())
            {
                // Copied before DeallocatePacket, after which the packet's data must not be
                // touched.
                received[i].push_back({packet->data[0], packet->systemAddress,
                                       std::vector<uint8_t>(packet->data, packet->data + packet->length)});
                peers[i]->DeallocatePacket(packet);
            }
}

bool KitHas(const std::vector<KitReceived>& list, uint8_t identifier)
{
    for (const KitReceived& entry : list)
        if (entry.identifier == identifier)
            return true;
    return false;
}

// The address a peer started by KitStartPeer is seen at, given its local port.
SystemAddress KitLoopback(uint16_t port)
{
    SystemAddress address;
    address.FromString("127.0.0.1");
    address.port = port;
    return address;
}
} // namespace

TEST(RakPeerTest, HandshakeReportsBothSidesAndTheAddressAsSeen)
{
    KitPeerPtr server = KitStartPeer(4, 4);
    // The client only dials out, so it admits no incoming connections.
    KitPeerPtr client = KitStartPeer(1, 0);
    ASSERT_NE(server->GetLocalPort(), 0);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    std::vector<std::vector<KitReceived>> got;
    // Waits for both sides, since the two notices need not turn up in the same round.
    KitPump({server.get(), client.get()}, got,
            [&]
            {
                return got.size() == 2 && KitHas(got[0], kIdNewIncomingConnection) &&
                       KitHas(got[1], kIdConnectionRequestAccepted);
            });
    ASSERT_TRUE(KitHas(got[0], kIdNewIncomingConnection));
    ASSERT_TRUE(KitHas(got[1], kIdConnectionRequestAccepted));
    EXPECT_EQ(got[0][0].sender, KitLoopback(client->GetLocalPort()));
    EXPECT_EQ(got[1][0].sender, KitLoopback(server->GetLocalPort()));
    // The client learns this from the server's accept, not from its own socket.
    EXPECT_EQ(client->GetExternalID(), KitLoopback(client->GetLocalPort()));
    EXPECT_EQ(server->NumberOfConnections(), 1);
    EXPECT_TRUE(client->IsConnected(KitLoopback(server->GetLocalPort())));

    // A second connect to the connected address is reported, not attempted.
    EXPECT_TRUE(client->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    // One Receive on the client is enough: the notice is queued locally and the server needs no
    // turn.
    Packet* again = client->Receive();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->data[0], kIdAlreadyConnected);
    client->DeallocatePacket(again);
}

// One pairing of passwords and the notice the client must end up with.
struct KitPasswordCase
{
    const char* name;
    const char* serverPassword;
    const char* clientPassword;
    uint8_t expected;
};

class RakPeerPasswordTest : public testing::TestWithParam<KitPasswordCase>
{
};

TEST_P(RakPeerPasswordTest, AdmitsOnlyTheRightProof)
{
    const KitPasswordCase& c = GetParam();
    KitPeerPtr server = KitStartPeer(2, 2);
    server->SetIncomingPassword(c.serverPassword, static_cast<uint32_t>(std::strlen(c.serverPassword)));
    KitPeerPtr client = KitStartPeer(1, 0);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetLocalPort(), c.clientPassword,
                                static_cast<uint32_t>(std::strlen(c.clientPassword)), 12, 500));
    std::vector<std::vector<KitReceived>> got;
    // Stops at the client's first packet, whether that is an acceptance or a refusal.
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && !got[1].empty(); });
    ASSERT_EQ(got[1].size(), 1u);
    EXPECT_EQ(got[1][0].identifier, c.expected);
    // Both sides must agree: the server reports a new connection exactly when the client was
    // accepted.
    EXPECT_EQ(KitHas(got[0], kIdNewIncomingConnection), c.expected == kIdConnectionRequestAccepted);
}

const KitPasswordCase kKitPasswordCases[] = {
    {"Matching", "secret", "secret", kIdConnectionRequestAccepted},
    {"Wrong", "secret", "secreT", kIdInvalidPassword},
    {"Missing", "secret", "", kIdInvalidPassword},
    {"ServerWithoutPassword", "", "anything", kIdConnectionRequestAccepted},
};
// The case's name becomes part of the test's name, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(RakNetKit, RakPeerPasswordTest, testing::ValuesIn(kKitPasswordCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(RakPeerTest, FullPeerRefusesTheNextConnection)
{
    // Room for four peers but only one incoming connection, so the refusal below comes from the
    // incoming limit and not from a lack of slots.
    KitPeerPtr server = KitStartPeer(4, 1);
    KitPeerPtr first = KitStartPeer(1, 0);
    KitPeerPtr second = KitStartPeer(1, 0);
    ASSERT_TRUE(first->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    std::vector<std::vector<KitReceived>> got;
    KitPump({server.get(), first.get()}, got, [&] { return got.size() == 2 && !got[1].empty(); });
    ASSERT_TRUE(KitHas(got[1], kIdConnectionRequestAccepted));
    ASSERT_TRUE(second->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    // Slot 1 held the first client's packets and now stands for the second client, so the old
    // entries have to go.
    got.clear();
    KitPump({server.get(), second.get()}, got, [&] { return got.size() == 2 && !got[1].empty(); });
    ASSERT_EQ(got[1].size(), 1u);
    EXPECT_EQ(got[1][0].identifier, kIdNoFreeIncomingConnections);
    // The refused attempt must not stay counted as a connection.
    EXPECT_EQ(server->NumberOfConnections(), 1);
}

TEST(RakPeerTest, DeliversApplicationMessagesAndDropsForgedKitNotices)
{
    KitPeerPtr server = KitStartPeer(2, 2);
    KitPeerPtr client = KitStartPeer(1, 0);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    std::vector<std::vector<KitReceived>> got;
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && !got[1].empty(); });
    const SystemAddress serverAddress = KitLoopback(server->GetLocalPort());

    BitStream forged;
    forged.WriteUInt8(kIdNewIncomingConnection);
    // The same forgery hidden behind a timestamp: the identifier that matters is byte 9, after the
    // timestamp identifier and 8 bytes of time.
    BitStream forgedBehindTime;
    forgedBehindTime.WriteUInt8(kIdTimestamp);
    forgedBehindTime.WriteUInt64(5);
    forgedBehindTime.WriteUInt8(kIdDisconnectionNotification);
    BitStream genuine;
    genuine.WriteUInt8(200);
    genuine.WriteUInt32(0xcafef00du);
    // Sending a forgery succeeds; it is the receiving side that drops it.
    EXPECT_TRUE(client->Send(forged, kHighPriority, kReliableOrdered, 0, serverAddress, false));
    EXPECT_TRUE(client->Send(forgedBehindTime, kHighPriority, kReliableOrdered, 0, serverAddress, false));
    // Sent last on the same reliable ordered channel, so it cannot overtake the forgeries. Once it
    // arrives they have been dealt with, and a list of exactly one packet shows that they were
    // dropped.
    EXPECT_TRUE(client->Send(genuine, kLowPriority, kReliableOrdered, 0, serverAddress, false));
    got.clear();
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && !got[0].empty(); });
    ASSERT_EQ(got[0].size(), 1u);
    EXPECT_EQ(got[0][0].identifier, 200);
    // One identifier byte plus the 32-bit number, big-endian: 0xca comes first and 0x0d last.
    ASSERT_EQ(got[0][0].bytes.size(), 5u);
    EXPECT_EQ(got[0][0].bytes[1], 0xca);
    EXPECT_EQ(got[0][0].bytes[4], 0x0d);
}

TEST(RakPeerTest, CloseWithNoticeArrivesAsDisconnection)
{
    KitPeerPtr server = KitStartPeer(2, 2);
    KitPeerPtr client = KitStartPeer(1, 0);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    std::vector<std::vector<KitReceived>> got;
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && !got[1].empty(); });
    client->CloseConnection(KitLoopback(server->GetLocalPort()), true);
    // Clears the server's notice of the new connection, which would otherwise end the next pump at
    // once.
    got.clear();
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && !got[0].empty(); });
    ASSERT_EQ(got[0].size(), 1u);
    EXPECT_EQ(got[0][0].identifier, kIdDisconnectionNotification);
    EXPECT_EQ(server->NumberOfConnections(), 0);
}

namespace
{
struct KitCallRecord
{
    std::string name;
    uint32_t bits = 0;
    uint32_t value = 0;
    uint64_t timestamp = 0;
    bool hasTimestamp = false;
    int calls = 0;
};
// An RPCFunction is a plain function pointer and can carry no state of its own, so the call leaves
// its result in this static for the test to read.
KitCallRecord s_KitCall;

void KitRecordCall(RPCParameters* parameters)
{
    s_KitCall.name = parameters->functionName;
    s_KitCall.bits = parameters->numberOfBitsOfData;
    // Rounds the bit count up to whole bytes: 33 bits need 5. The stream then also holds padding
    // bits, which is why the exact count is recorded separately.
    BitStream input(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    input.ReadUInt32(s_KitCall.value);
    s_KitCall.timestamp = parameters->remoteTimestamp;
    s_KitCall.hasTimestamp = parameters->hasTimestamp;
    ++s_KitCall.calls;
}
} // namespace

TEST(RakPeerTest, RemoteCallsRunByNameAndMalformedOnesAreRefused)
{
    // The record outlives a single test run, so counts from an earlier one are wiped first.
    s_KitCall = {};
    KitPeerPtr server = KitStartPeer(2, 2);
    KitPeerPtr client = KitStartPeer(1, 0);
    server->RegisterAsRemoteProcedureCall("Ping", &KitRecordCall);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetLocalPort(), nullptr, 0, 12, 500));
    std::vector<std::vector<KitReceived>> got;
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && !got[1].empty(); });
    const SystemAddress serverAddress = KitLoopback(server->GetLocalPort());

    BitStream parameters;
    parameters.WriteUInt32(0x11223344u);
    // One bit beyond the 32 makes the length 33, so a count rounded to whole bytes would show up.
    parameters.Write1();
    const uint64_t time = 123456;
    ASSERT_TRUE(client->RPC("Ping", &parameters, kHighPriority, kReliableOrdered, 0, serverAddress, false, &time));
    // The sender does not check whether the name is registered; an unknown name comes to light
    // only when the server handles the packet.
    ASSERT_TRUE(client->RPC("Nobody", &parameters, kHighPriority, kReliableOrdered, 0, serverAddress, false, nullptr));
    got.clear();
    KitPump({server.get(), client.get()}, got, [&] { return got.size() == 2 && got[0].size() == 2; });
    ASSERT_EQ(got[0].size(), 2u);
    std::string error;
    ASSERT_EQ(got[0][0].identifier, kIdRemoteCall);
    // Receiving a call does not run it. The function runs inside HandleRPCPacket, on this thread,
    // so the record can be read straight afterwards.
    EXPECT_TRUE(server->HandleRPCPacket(got[0][0].bytes.data(), static_cast<uint32_t>(got[0][0].bytes.size()),
                                        got[0][0].sender, error));
    EXPECT_EQ(s_KitCall.calls, 1);
    EXPECT_EQ(s_KitCall.name, "Ping");
    EXPECT_EQ(s_KitCall.bits, 33u);
    EXPECT_EQ(s_KitCall.value, 0x11223344u);
    EXPECT_TRUE(s_KitCall.hasTimestamp);
    EXPECT_EQ(s_KitCall.timestamp, time);

    EXPECT_FALSE(server->HandleRPCPacket(got[0][1].bytes.data(), static_cast<uint32_t>(got[0][1].bytes.size()),
                                         got[0][1].sender, error));
    EXPECT_NE(error.find("Nobody"), std::string::npos);

    // A call whose stated bit count runs past the packet, and one cut inside its name.
    std::vector<uint8_t> truncated = got[0][0].bytes;
    // The last byte has at most 7 padding bits, so dropping 16 bits loses at least 9 of the 33
    // parameter bits while the stated count stays 33.
    truncated.resize(truncated.size() - 2);
    EXPECT_FALSE(
        server->HandleRPCPacket(truncated.data(), static_cast<uint32_t>(truncated.size()), got[0][0].sender, error));
    EXPECT_NE(error.find("past the packet"), std::string::npos);
    truncated.resize(3);
    EXPECT_FALSE(
        server->HandleRPCPacket(truncated.data(), static_cast<uint32_t>(truncated.size()), got[0][0].sender, error));
    // Still the one call from before: neither the unknown name nor the cut packets reached the
    // function.
    EXPECT_EQ(s_KitCall.calls, 1);
}

TEST(RakPeerTest, LiveHostCountFollowsStartAndShutdown)
{
    // The count covers the whole process, so the test compares against its starting value rather
    // than zero.
    const int32_t before = RakNetworkFactory::LiveHostCount();
    KitPeerPtr peer(RakNetworkFactory::GetRakPeerInterface());
    // Making a peer opens no host; only Startup does.
    EXPECT_EQ(RakNetworkFactory::LiveHostCount(), before);
    SocketDescriptor socket;
    socket.hostAddress = "127.0.0.1";
    ASSERT_TRUE(peer->Startup(1, 30, &socket, 1, -99999));
    EXPECT_EQ(RakNetworkFactory::LiveHostCount(), before + 1);
    // Starting an active peer again is refused, and the count returning to its old value after one
    // Shutdown shows that no second host was left open.
    EXPECT_FALSE(peer->Startup(1, 30, &socket, 1, -99999));
    peer->Shutdown(0, 0, kLowPriority);
    EXPECT_EQ(RakNetworkFactory::LiveHostCount(), before);
    EXPECT_FALSE(peer->IsActive());
}

// Each peer on a thread of its own, as a server and a client in two processes
// would run: the handshake and a message still arrive, with no turns taken.
TEST(RakPeerTest, PeersOnTheirOwnThreadsConnectAndDeliver)
{
    KitPeerPtr server = KitStartPeer(2, 2);
    // Read before the server thread starts, because from then on only that thread may use the
    // server until it is joined.
    const uint16_t port = server->GetLocalPort();
    // Atomic because one thread writes each flag while the other polls it.
    std::atomic<bool> gotMessage{false};
    std::atomic<bool> stop{false};
    std::thread serverThread(
        [&]
        {
            while (!stop.load())
            {
                while (Packet* packet = server->Receive())
                {
                    if (packet->data[0] == 201)
                        gotMessage.store(true);
                    server->DeallocatePacket(packet);
                }
                std::this_thread::yield();
            }
        });
    KitPeerPtr client = KitStartPeer(1, 0);
    ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0, 12, 500));
    bool accepted = false;
    bool sent = false;
    // The bound keeps a lost message from hanging the test; the checks at the end then fail
    // instead.
    for (long round = 0; round < 20000000 && !gotMessage.load(); ++round)
    {
        while (Packet* packet = client->Receive())
        {
            // The comparison binds tighter than |=, so once set the flag stays set whatever
            // packets follow.
            accepted |= packet->data[0] == kIdConnectionRequestAccepted;
            client->DeallocatePacket(packet);
        }
        // Nothing can be sent to the server before the acceptance. If Send fails, sent stays false
        // and the next round tries again.
        if (accepted && !sent)
        {
            BitStream message;
            message.WriteUInt8(201);
            sent = client->Send(message, kHighPriority, kReliableOrdered, 0, KitLoopback(port), false);
        }
        std::this_thread::yield();
    }
    stop.store(true);
    // Joined before the checks and before the server and the flags, which the thread uses by
    // reference, go out of scope.
    serverThread.join();
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(gotMessage.load());
}

namespace
{
// A plain UDP socket on loopback, playing a host outside the kit.
struct RawSocket
{
    int fd = -1;
    uint16_t port = 0;
    RawSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, so bind lets the system choose one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Reads back the port that bind chose; it arrives in network byte order.
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
    }
    ~RawSocket() { close(fd); }
    // A copy would close the same descriptor a second time.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    void SendTo(uint16_t target, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(target);
        EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next datagram, pumping the peer between tries (bounded turns).
    std::vector<uint8_t> Next(RakPeerInterface& peer) const
    {
        uint8_t buffer[256];
        for (int round = 0; round < 20000; ++round)
        {
            const ssize_t size = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // With MSG_DONTWAIT an empty queue gives -1, while 0 is a genuine datagram without
            // content.
            if (size >= 0)
                return std::vector<uint8_t>(buffer, buffer + size);
            // The peer reads and answers datagrams during Receive, so without this turn no reply
            // would ever come. Whatever packet it hands out is thrown away, so a test must not use
            // Next while it expects one from the peer.
            if (Packet* packet = peer.Receive())
                peer.DeallocatePacket(packet);
            std::this_thread::yield();
        }
        // Callers check the size before indexing, so a missing datagram fails there.
        return {};
    }
};
} // namespace

// The unconnected ping: a started peer answers one with the ping's time and
// token; a pong counts only from the address pinged, carrying that ping's
// token, so no other host can pose as the answer.
TEST(RakPeerTest, UnconnectedPingIsAnsweredAndOnlyThePingedAddressesPongCounts)
{
    KitPeerPtr peer = KitStartPeer(2, 2);
    RawSocket pinged;
    RawSocket stranger;

    // Four marker bytes, then the 8-byte time (1 to 8) and the 8-byte token (9 to 16), 20 bytes in
    // all.
    std::vector<uint8_t> ourPing = {0xff, 'V', 'P', '?', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    pinged.SendTo(peer->GetLocalPort(), ourPing);
    const std::vector<uint8_t> answer = pinged.Next(*peer);
    // The ping's 20 bytes and 8 more, whose content is not checked here.
    ASSERT_EQ(answer.size(), 28u);
    EXPECT_TRUE(std::equal(answer.begin(), answer.begin() + 4, std::vector<uint8_t>{0xff, 'V', 'P', '!'}.begin()));
    // Time and token must come back unchanged, since the pinging side recognises its answer by
    // them.
    EXPECT_TRUE(std::equal(answer.begin() + 4, answer.begin() + 20, ourPing.begin() + 4));

    ASSERT_TRUE(peer->Ping("127.0.0.1", pinged.port));
    std::vector<uint8_t> ping = pinged.Next(*peer);
    ASSERT_EQ(ping.size(), 20u);
    std::vector<uint8_t> pong(ping);
    // Turns the peer's own ping into a valid answer: the fourth byte marks it as a pong, and zeros
    // fill it up to 28 bytes.
    pong[3] = '!';
    pong.resize(28, 0);
    std::vector<uint8_t> wrongToken(pong);
    // Byte 19 is the last byte of the token, so one flipped bit makes this the answer to a ping
    // that was never sent.
    wrongToken[19] ^= 1;
    wrongToken[4] ^= 1; // shows in the packet if it were taken
    pinged.SendTo(peer->GetLocalPort(), wrongToken);
    // The right bytes from the wrong port, sent while the ping is still unanswered, so only the
    // sender's address can rule them out.
    stranger.SendTo(peer->GetLocalPort(), pong);
    pinged.SendTo(peer->GetLocalPort(), pong);
    // Once answered, the ping is spent: a second copy is dropped too.
    pinged.SendTo(peer->GetLocalPort(), pong);

    std::vector<std::vector<KitReceived>> received;
    int rounds = 0;
    // Counting starts once the pong is in, so 50 more rounds run and a wrongly accepted extra pong
    // would have time to appear.
    KitPump({peer.get()}, received, [&] { return KitHas(received[0], kIdPong) && ++rounds > 50; });
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_EQ(received[0][0].identifier, kIdPong);
    EXPECT_EQ(received[0][0].sender, KitLoopback(pinged.port));
    std::vector<uint8_t> pongPacket = {kIdPong};
    // Bytes 4 to 11 of the ping are its time; the token is not passed on to the application.
    pongPacket.insert(pongPacket.end(), ping.begin() + 4, ping.begin() + 12);
    EXPECT_EQ(received[0][0].bytes, pongPacket);

    // Made but never started, so it has no host to send a ping from.
    KitPeerPtr idle(RakNetworkFactory::GetRakPeerInterface());
    EXPECT_FALSE(idle->Ping("127.0.0.1", pinged.port));
}
