#pragma once
// RakPeerInterface: one network peer of the kit — a UDP host that connects to
// other peers, admits incoming ones, delivers their messages as packets and
// carries named remote calls. Made by RakNetworkFactory.
//
// The handshake: the connecting side sends a hello; the accepting side
// answers with a challenge (a fresh random nonce); the connecting side proves
// it knows the password with an HMAC-SHA-256 of the nonce keyed by the
// password, so the password itself never crosses the network; the accepting
// side then accepts (naming the address it sees the other side at, which
// becomes that side's external address) or refuses. Accepted: the connecting
// side receives kIdConnectionRequestAccepted, the accepting side
// kIdNewIncomingConnection. Refused: kIdInvalidPassword or
// kIdNoFreeIncomingConnections. No accept within attempts × interval:
// kIdConnectionAttemptFailed. A close with notice arrives as
// kIdDisconnectionNotification, a silent drop as kIdConnectionLost.
//
// Until a connection is accepted only handshake traffic is taken from it. A
// remote peer can only send application messages (identifier 127 and up,
// after an optional timestamp) and remote calls: packets that would pose as
// the kit's own notices are dropped; the peer that accepted a connection may
// still end it with a refusal reason (RefuseConnection).
//
// Priorities are recorded and have no effect: every message goes out at the
// next Receive or flush. Reliabilities: unreliable goes unsequenced,
// unreliable sequenced as the transport's plain unreliable (sequenced per
// channel), the three reliable kinds reliable and ordered per channel.
//
// One thread at a time; remote-call functions run inside HandleRPCPacket on
// the caller's thread.
#include <cstdint>
#include <string>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/RakNetTypes.h"

namespace raknet
{
class RakPeerInterface;

// What a remote-call function receives.
struct RPCParameters
{
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    RakNetGUID senderGUID;
    const char* functionName = nullptr;
    RakPeerInterface* recipient = nullptr;
    // The sender's kit time in ms when the call carried one, else 0.
    uint64_t remoteTimestamp = 0;
    bool hasTimestamp = false;
};
using RPCFunction = void (*)(RPCParameters* parameters);

struct SocketDescriptor
{
    uint16_t port = 0;       // 0: any free port (read it back with GetLocalPort)
    std::string hostAddress; // empty: every interface
};

// A plug-in sees every packet before Receive hands it out, in the order the
// plug-ins were attached; it may rewrite the packet or keep it from the
// caller.
class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(RakPeerInterface* peer) = 0;
    virtual void OnDetach(RakPeerInterface* peer) = 0;
    // False: the packet is dropped (the plug-in handled or refused it).
    virtual bool OnReceive(Packet& packet) = 0;
};

class RakPeerInterface
{
public:
    virtual ~RakPeerInterface() = default;

    virtual bool Startup(uint16_t maxConnections, int32_t threadSleepTimer, const SocketDescriptor* sockets,
                         uint32_t socketCount, int32_t threadPriority) = 0;
    virtual bool IsActive() const = 0;
    // Blocks up to blockMs for the close notices to leave.
    virtual void Shutdown(uint32_t blockMs, uint8_t orderingChannel, PacketPriority priority) = 0;
    virtual uint16_t GetLocalPort() const = 0;

    // How many incoming connections may be accepted (0 after start-up).
    virtual void SetMaximumIncomingConnections(uint16_t count) = 0;
    virtual uint16_t GetMaximumIncomingConnections() const = 0;
    virtual uint16_t GetMaximumNumberOfPeers() const = 0;
    virtual uint16_t NumberOfConnections() const = 0;

    virtual void SetIncomingPassword(const char* data, uint32_t length) = 0;
    virtual std::string GetIncomingPassword() const = 0;

    // False when the peer is not started, the host does not resolve or no slot
    // is free. Connecting to a connected address queues kIdAlreadyConnected.
    virtual bool Connect(const char* host, uint16_t remotePort, const char* passwordData, uint32_t passwordLength,
                         uint32_t connectionAttemptCount = 12, uint32_t timeBetweenAttemptsMs = 500) = 0;
    virtual bool IsConnected(const SystemAddress& address) const = 0;
    // An unconnected ping: one datagram to host and port, outside any
    // connection. A started peer there answers with a pong, which arrives
    // here as a kIdPong packet from the answering address (the 8-byte
    // big-endian kit time of the ping after the identifier); a pong from an
    // address not pinged, or not answering that ping, is dropped. False when
    // the peer is not started or the host does not resolve.
    virtual bool Ping(const char* host, uint16_t remotePort) = 0;
    virtual void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                                 uint8_t orderingChannel = 0, PacketPriority priority = kLowPriority) = 0;
    // Ends an accepted connection that the other side opened as a refusal of
    // its attempt: it receives the reason (kIdInvalidPassword,
    // kIdNoFreeIncomingConnections, kIdConnectionBanned or
    // kIdConnectionAttemptFailed), as if it had been refused at the handshake.
    // A relay passes on this way the refusal of the system behind it. False
    // when there is no such connection or the reason is none of these.
    virtual bool RefuseConnection(const SystemAddress& target, uint8_t reason) = 0;
    // This peer's address as the first peer that accepted it sees it;
    // unassigned before that.
    virtual SystemAddress GetExternalID() const = 0;
    virtual RakNetGUID GetMyGUID() const = 0;

    // Null when nothing is waiting. Every packet returned goes back through
    // DeallocatePacket.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;

    // Broadcast: to every connected peer except target. False when nothing
    // could be sent (not started, unknown target, empty stream).
    virtual bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                      uint8_t orderingChannel, const SystemAddress& target, bool broadcast) = 0;

    // A plug-in message: byte 0 must be one of the plug-in identifiers
    // (IsPluginMessage). It arrives at the target as a packet with that
    // identifier; only the plug-in frame can carry these identifiers.
    virtual bool SendPluginMessage(const BitStream& stream, PacketReliability reliability,
                                   const SystemAddress& target) = 0;
    // Attaching twice, or detaching a plug-in not attached, does nothing.
    virtual void AttachPlugin(PluginInterface* plugin) = 0;
    virtual void DetachPlugin(PluginInterface* plugin) = 0;

    virtual void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) = 0;
    virtual void UnregisterAsRemoteProcedureCall(const char* name) = 0;
    // A named remote call carrying the stream's bits; timestamp, when given,
    // travels with it.
    virtual bool RPC(const char* name, const BitStream* parameters, PacketPriority priority,
                     PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target,
                     bool broadcast, const uint64_t* timestamp) = 0;
    // The proxy variant: the same call, as an application message to the
    // relay proxy behind its relay header (kProxyRelayHeader, the
    // destination's address), the call's packet (kIdRemoteCall first) after it.
    virtual bool RPCThroughProxy(const char* name, const BitStream* parameters, PacketPriority priority,
                                 PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& proxy,
                                 const SystemAddress& destination, const uint64_t* timestamp) = 0;
    // A call's bytes as a kIdRemoteCall packet holds them after its first
    // byte, sent on as a remote call (what a relay proxy forwards).
    virtual bool SendRemoteCallBytes(const uint8_t* call, size_t size, PacketReliability reliability,
                                     uint8_t orderingChannel, const SystemAddress& target) = 0;
    // Runs the function a kIdRemoteCall packet names. False, with the reason
    // in error, for an unknown name or a malformed call.
    virtual bool HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender,
                                 std::string& error) = 0;
};

// A kIdRemoteCall packet's call as every peer reads it: the procedure's
// name, the sender's time when the call carries one, and the parameters.
struct RemoteCallPacket
{
    std::string name;
    bool hasTimestamp = false;
    uint64_t time = 0;
    uint32_t bitCount = 0;
    BitStream parameters;

    // The parameters a call's function is given, but the sender's GUID.
    RPCParameters ToParameters(const SystemAddress& sender, const char* functionName,
                               RakPeerInterface* recipient) const;
};
// Reads the packet's framing (identifier, name, timestamp bit and time, bit
// count, bits); false, with the reason in error, for a malformed call.
bool ReadRemoteCallPacket(const uint8_t* data, uint32_t length, RemoteCallPacket& call, std::string& error);

// A password verifier: a fresh random salt and the HMAC-SHA-256 of it keyed by
// the password, the handshake's own proof. A relay given a server's verifier
// can check the password a client hands it without holding the server's.
struct PasswordVerifier
{
    static constexpr size_t kSize = 32;
    uint8_t salt[kSize] = {};
    uint8_t digest[kSize] = {};
};
// False (verifier untouched) when no fresh randomness is to be had.
bool MakePasswordVerifier(const std::string& password, PasswordVerifier& verifier);
// Whether the password is the one the verifier was made from (constant time).
bool CheckPasswordVerifier(const std::string& password, const PasswordVerifier& verifier);

class RakNetworkFactory
{
public:
    // While a maker is set (a fuzz target's or test's own peer, for the
    // owners that make theirs here), GetRakPeerInterface returns what it
    // makes; null restores the kit's peer. DestroyRakPeerInterface deletes
    // either. Main thread, while no owner is being made.
    using PeerMaker = RakPeerInterface* (*)();
    static void SetPeerMaker(PeerMaker maker);
    static RakPeerInterface* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
    // Transport hosts alive in this process (started peers).
    static int32_t LiveHostCount();
};
} // namespace raknet
