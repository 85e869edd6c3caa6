#pragma once
// RakPeer: the kit's peer on ENet. One ENet host per started peer; every ENet
// packet starts with a frame byte that tells handshake traffic, application
// messages and remote calls apart. See RakPeerInterface.h for the rules.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/raknet/RakPeerInterface.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace raknet
{
// The first byte of every transport packet.
enum KitFrame : uint8_t
{
    kFrameUser = 1,      // application message, passed on as it is
    kFrameHello = 2,     // connecting side: its GUID (8 bytes, big-endian)
    kFrameChallenge = 3, // accepting side: its GUID and a nonce
    kFrameProof = 4,     // connecting side: HMAC-SHA-256 of the nonce under the password
    kFrameAccept = 5,    // accepting side: the connecting side's address as seen (4 + 2 bytes)
    kFrameRefuse = 6,    // accepting side: the kit identifier of the reason
    kFrameRemoteCall = 7,
    kFramePlugin = 8, // a plug-in message: its identifier, then its fields
};
// The transport's channels of a host, and the challenge's nonce size.
constexpr size_t kKitChannelCount = 8;
constexpr size_t kKitNonceSize = 32;
// The disconnect code of a close with notice; a transport time-out carries 0.
constexpr uint32_t kKitNoticeCode = 0x5eu;

// Appends a remote call's bytes as a peer sends them after the call
// identifier: the name, the timestamp bit and time, the parameters' bit count
// and bits. False, with nothing written, for a name the wire cannot carry.
bool WriteRemoteCall(BitStream& call, const char* name, const BitStream* parameters, const uint64_t* timestamp);

class RakPeer final : public RakPeerInterface
{
public:
    RakPeer();
    ~RakPeer() override;

    bool Startup(uint16_t maxConnections, int32_t threadSleepTimer, const SocketDescriptor* sockets,
                 uint32_t socketCount, int32_t threadPriority) override;
    bool IsActive() const override { return m_Host != nullptr; }
    void Shutdown(uint32_t blockMs, uint8_t orderingChannel, PacketPriority priority) override;
    uint16_t GetLocalPort() const override { return m_LocalPort; }

    void SetMaximumIncomingConnections(uint16_t count) override { m_MaxIncoming = count; }
    uint16_t GetMaximumIncomingConnections() const override { return m_MaxIncoming; }
    uint16_t GetMaximumNumberOfPeers() const override { return m_MaxConnections; }
    uint16_t NumberOfConnections() const override;

    void SetIncomingPassword(const char* data, uint32_t length) override;
    std::string GetIncomingPassword() const override { return m_IncomingPassword; }

    bool Connect(const char* host, uint16_t remotePort, const char* passwordData, uint32_t passwordLength,
                 uint32_t connectionAttemptCount, uint32_t timeBetweenAttemptsMs) override;
    bool IsConnected(const SystemAddress& address) const override;
    bool Ping(const char* host, uint16_t remotePort) override;
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t orderingChannel,
                         PacketPriority priority) override;
    bool RefuseConnection(const SystemAddress& target, uint8_t reason) override;
    SystemAddress GetExternalID() const override { return m_ExternalID; }
    RakNetGUID GetMyGUID() const override { return m_GUID; }

    Packet* Receive() override;
    void DeallocatePacket(Packet* packet) override;

    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast) override;

    bool SendPluginMessage(const BitStream& stream, PacketReliability reliability,
                           const SystemAddress& target) override;
    void AttachPlugin(PluginInterface* plugin) override;
    void DetachPlugin(PluginInterface* plugin) override;

    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) override;
    void UnregisterAsRemoteProcedureCall(const char* name) override;
    bool RPC(const char* name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
             uint8_t orderingChannel, const SystemAddress& target, bool broadcast, const uint64_t* timestamp) override;
    bool HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender,
                         std::string& error) override;
    bool RPCThroughProxy(const char* name, const BitStream* parameters, PacketPriority priority,
                         PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& proxy,
                         const SystemAddress& destination, const uint64_t* timestamp) override;
    bool SendRemoteCallBytes(const uint8_t* call, size_t size, PacketReliability reliability, uint8_t orderingChannel,
                             const SystemAddress& target) override;

    // Priority of the last message sent (recorded, not acted on).
    PacketPriority LastSendPriority() const { return m_LastPriority; }

private:
    enum class State
    {
        kConnecting,     // outgoing: transport connecting
        kAwaitChallenge, // outgoing: hello sent
        kAwaitAccept,    // outgoing: proof sent
        kAwaitHello,     // incoming: transport connected
        kAwaitProof,     // incoming: challenge sent
        kConnected,
        kClosing, // closed by us or refused: its end is not reported
    };
    struct OutstandingPing
    {
        SystemAddress address;
        uint64_t token = 0;
    };
    struct Connection
    {
        _ENetPeer* peer = nullptr;
        SystemAddress address;
        RakNetGUID guid;
        State state = State::kConnecting;
        bool outgoing = false;
        std::string password;
        uint8_t nonce[32] = {};
        uint64_t deadlineMs = 0;
    };

    Connection* FindConnection(const SystemAddress& address) const;
    void RemoveConnection(Connection* connection);
    void QueueNotice(uint8_t identifier, const Connection& connection);
    void QueueNotice(uint8_t identifier, const SystemAddress& address, const RakNetGUID& guid);
    // The frame to every connected peer but the target (broadcast) or to the
    // target alone; flushes the host. True when any peer took it.
    bool SendToTargets(uint8_t frame, const uint8_t* payload, size_t size, PacketReliability reliability,
                       uint8_t orderingChannel, const SystemAddress& target, bool broadcast);
    bool SendFrame(Connection& connection, uint8_t frame, const uint8_t* payload, size_t size,
                   PacketReliability reliability, uint8_t channel);
    void Refuse(Connection& connection, uint8_t reason);
    void HandleFrame(Connection& connection, const uint8_t* data, size_t size);
    void HandleDisconnect(Connection& connection, uint32_t data);
    void ExpireAttempts();
    // The transport's raw-datagram hook: answers pings and queues pongs.
    static int InterceptDatagram(_ENetHost* host, _ENetEvent* event);

    _ENetHost* m_Host = nullptr;
    uint16_t m_LocalPort = 0;
    uint16_t m_MaxConnections = 0;
    uint16_t m_MaxIncoming = 0;
    std::string m_IncomingPassword;
    SystemAddress m_ExternalID;
    RakNetGUID m_GUID;
    PacketPriority m_LastPriority = kMediumPriority;
    std::vector<std::unique_ptr<Connection>> m_Connections;
    std::deque<Packet*> m_Queue;
    std::deque<OutstandingPing> m_OutstandingPings;
    std::map<std::string, RPCFunction> m_RemoteCalls;
    std::vector<PluginInterface*> m_Plugins;
};
} // namespace raknet
