// NAT punch-through through the facilitator and the relay proxy: the
// network manager's part of both, as its packet dispatch hands them over.
#include <cstring>

#include "Runtime/networking/NetworkEndpoints.h"
#include "Runtime/networking/NetworkManager.h"

using raknet::BitStream;
using raknet::Packet;
using raknet::SystemAddress;

namespace
{
constexpr const char* kConnectFailed =
    "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.";

// The end point's address when the stored one is still unassigned.
const SystemAddress& AddressOrSetting(SystemAddress& stored, const NetworkEndpoint& endpoint)
{
    // The stored address doubles as a cache. It is a reference to the manager's member, so one
    // successful resolve serves later calls, and an address the caller set beforehand is returned
    // without a look at the settings.
    if (stored == raknet::kUnassignedSystemAddress)
    {
        // Resolving into a local leaves the stored address unassigned on failure, so the next call
        // tries again and reports again. The caller then gets the unassigned address back.
        SystemAddress resolved;
        if (endpoint.Resolve(resolved))
            stored = resolved;
        else
            NetworkError("Cannot resolve the address of %s:%u.", endpoint.host.c_str(), endpoint.port);
    }
    return stored;
}
} // namespace

// Message 135 is laid out as the identifier (byte 0), the client's address (bytes 1 to 6) and the
// client's own message from byte 7 on. The inner identifier is read in place, so the caller can
// choose a handler before it copies anything.
bool ReadRelayedMessageHeader(const uint8_t* data, uint32_t length, SystemAddress& client, uint8_t& inner)
{
    // Eight bytes are the least that hold an inner identifier: one for the outer identifier, six
    // for the address, one for the inner.
    if (data == nullptr || length < 8)
        return false;
    BitStream input(data, length);
    if (!input.IgnoreBits(8) || !raknet::ReadSystemAddress(input, client))
        return false;
    inner = data[7];
    if (inner == raknet::kIdTimestamp)
    {
        // Behind a timestamp the identifier moves: byte 7 holds the timestamp mark, bytes 8 to 15
        // the time, byte 16 the real identifier. That takes 17 bytes, so a 16-byte message is
        // turned down before data[16] is read.
        if (length < 17)
            return false;
        inner = data[16];
    }
    return true;
}

// Identifier, version and port take 1 + 4 + 2 = 7 bytes, and a shorter reply gives false. The
// version may already have been written by then, so the outputs count only when the answer is
// true.
bool ReadProxyServerInitReply(const uint8_t* data, uint32_t length, int32_t& version, uint16_t& port,
                              bool* checksPassword)
{
    if (data == nullptr)
        return false;
    BitStream input(data, length);
    if (!input.IgnoreBits(8) || !input.ReadInt32(version) || !input.ReadUInt16(port))
        return false;
    bool checks = false;
    // The read comes first in the condition: a reply that ends after the port fails it and yields
    // false, the same as a clear bit. A missing bit therefore doesn't make the reply invalid.
    if (checksPassword != nullptr)
        *checksPassword = input.ReadBit(checks) && checks;
    return true;
}

const SystemAddress& NetworkManager::GetFacilitatorAddress()
{
    return AddressOrSetting(m_FacilitatorAddress, GetNetworkEndpointSettings().facilitator);
}

const SystemAddress& NetworkManager::GetProxyAddress()
{
    return AddressOrSetting(m_ProxyAddress, GetNetworkEndpointSettings().proxy);
}

// Compares with the stored address and does not resolve the setting, so testing a packet triggers
// no look-up. The check for an unassigned address keeps a packet that itself carries the
// unassigned address from matching.
bool NetworkManager::IsFromProxy(const Packet& packet)
{
    return m_UseProxy && m_ProxyAddress != raknet::kUnassignedSystemAddress && packet.systemAddress == m_ProxyAddress;
}

bool NetworkManager::IsFromFacilitator(const Packet& packet)
{
    return m_FacilitatorAddress != raknet::kUnassignedSystemAddress && packet.systemAddress == m_FacilitatorAddress;
}

// First half of a connection by GUID: it connects to the facilitator only. PunchThrough then asks
// for the path to m_NatTargetGUID, and HandleNatResult makes the connection to the server. The
// result here speaks only for the first step; later failures arrive through FailedToConnect.
int32_t NetworkManager::ConnectThroughNat(const raknet::RakNetGUID& target, const char* password)
{
    const SystemAddress facilitator = GetFacilitatorAddress();
    m_NatTargetGUID = target;
    m_UseNat = true;
    // The facilitator gets a null password; the server's password must not be sent to it.
    const int32_t result = ConnectAsClient(facilitator.ToString(false).c_str(), facilitator.port, nullptr);
    // The password is for the server, which this side reaches once the
    // facilitator has opened the path.
    m_ConnectPassword = password != nullptr ? password : "";
    return result;
}

// Needs m_NatTargetGUID from ConnectThroughNat and an open connection to the facilitator, which
// carries the request. The outcome comes later as a packet for HandleNatResult.
void NetworkManager::PunchThrough()
{
    const SystemAddress facilitator = GetFacilitatorAddress();
    NetworkLog(m_DebugLevel, kNetworkInfo, "Connected to facilitator at %s\n", facilitator.ToString().c_str());
    char facilitatorText[32];
    std::snprintf(facilitatorText, sizeof facilitatorText, "%s", facilitator.ToString().c_str());
    NetworkLog(m_DebugLevel, kNetworkInfo, "Doing NAT punch through to %s using %s\n",
               m_NatTargetGUID.ToString().c_str(), facilitatorText);
    if (!m_NatPunchthrough.OpenNAT(m_NatTargetGUID, facilitator))
        NetworkError("Failed to send the NAT punch through request to the facilitator at %s.",
                     facilitator.ToString().c_str());
}

// Both ends of a punch-through receive these results. Only the end that asked for it goes on to
// connect or reports a failed connect; the other end just logs.
void NetworkManager::HandleNatResult(Packet& packet, uint8_t identifier)
{
    BitStream input(packet.data, packet.length);
    input.IgnoreBits(8);
    switch (identifier)
    {
    case raknet::kIdNatTargetNotConnected:
    case raknet::kIdNatTargetUnresponsive:
    {
        // Both messages name the target by GUID after the identifier. The packet's own address is
        // the facilitator's, as the log text shows, so the target has to be read from the body.
        uint64_t guid = 0;
        if (!input.ReadUInt64(guid))
        {
            NetworkError("NAT result %d from %s ignored: the message is too short.", identifier,
                         packet.systemAddress.ToString().c_str());
            return;
        }
        raknet::RakNetGUID target;
        target.g = guid;
        if (identifier == raknet::kIdNatTargetNotConnected)
            NetworkError("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                         packet.systemAddress.ToString().c_str());
        else
            NetworkError("Connection to target %s lost\n", target.ToString().c_str());
        // The packet identifier itself serves as the error code, so the two cases stay
        // distinguishable to whoever handles the failure.
        FailedToConnect(identifier);
        return;
    }
    case raknet::kIdNatPunchthroughFailed:
    {
        bool asked = false;
        // A message too short to hold the bit counts as not asked: it is logged, but no connect
        // failure is reported.
        if (input.ReadBit(asked) && asked)
        {
            NetworkError("Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str());
            FailedToConnect(raknet::kIdNatPunchthroughFailed);
        }
        else
            NetworkError("Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str());
        return;
    }
    case raknet::kIdNatPunchthroughSucceeded:
    {
        // Starts at zero so that a message without this byte is treated as the accepting side,
        // which opens no connection.
        uint8_t asked = 0;
        input.ReadUInt8(asked);
        const std::string sender = packet.systemAddress.ToString();
        if (asked == 0)
        {
            NetworkLog(m_DebugLevel, kNetworkInfo, "Successfully accepted NAT punchthrough connection from %s\n",
                       sender.c_str());
            return;
        }
        NetworkLog(m_DebugLevel, kNetworkInfo, "Successfully performed NAT punchthrough to %s\n", sender.c_str());
        // The packet comes from the target over the opened path, so its address becomes the
        // server's, replacing whatever was stored before. WriteProxyClientInit also reads this
        // member.
        m_ServerAddress = packet.systemAddress;
        // The password that ConnectThroughNat kept back is first used here, now that the other end
        // is the server.
        if (!m_Peer->Connect(packet.systemAddress.ToString(false).c_str(), packet.systemAddress.port,
                             m_ConnectPassword.c_str(), static_cast<uint32_t>(m_ConnectPassword.size()), 12, 500))
            NetworkError("%s", kConnectFailed);
        return;
    }
    default:
        return;
    }
}

// IsFromFacilitator compares with the current address, so once this returns, packets from the
// former facilitator no longer match; GetPreviousFacilitatorAddress still names it.
void NetworkManager::ChangeFacilitator(const SystemAddress& address)
{
    // Whether this peer was connected to the facilitator is asked before the
    // close: the kit forgets a closed connection at once.
    const bool wasConnected =
        m_FacilitatorAddress != raknet::kUnassignedSystemAddress && m_Peer->IsConnected(m_FacilitatorAddress);
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, raknet::kLowPriority);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_NatPunchthrough.SetFacilitator(address);
    // A peer that had no connection to the old facilitator only takes the new address and connects
    // when it next needs to.
    if (wasConnected && !m_Peer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0, 12, 500))
        NetworkError("Internal problem connecting to new facilitator address");
}

void NetworkManager::ServerInitToProxy()
{
    if (!m_UseProxy)
    {
        NetworkError("Connected to proxy server but proxy support not enabled.");
        return;
    }
    BitStream message;
    message.WriteUInt8(kNetworkProxyServerInit);
    message.WriteInt32(1);
    // With a password, a verifier of it follows (a set bit, the salt and the
    // digest): a proxy that checks relayed clients against it says so in its
    // reply, and only then are relayed players admitted. The password itself
    // never goes to the proxy.
    const std::string password = m_Peer->GetIncomingPassword();
    // An empty password leaves the flag false, and the message then ends after the version. The
    // verifier is kept in a member because HandleRelayedMessage later checks the current password
    // against it.
    m_ProxyHasVerifier = !password.empty() && raknet::MakePasswordVerifier(password, m_ProxyVerifier);
    // An earlier reply spoke for the earlier verifier. Until the proxy answers for this one,
    // relayed clients of a server with a password are refused.
    m_ProxyChecksPassword = false;
    if (m_ProxyHasVerifier)
    {
        message.WriteBit(true);
        message.WriteBytes(m_ProxyVerifier.salt, sizeof m_ProxyVerifier.salt);
        message.WriteBytes(m_ProxyVerifier.digest, sizeof m_ProxyVerifier.digest);
    }
    m_ProxyServerInitSent = true;
    if (!m_Peer->Send(message, raknet::kHighPriority, raknet::kReliableOrdered, 0, m_ProxyAddress, false))
        NetworkError("Failed to send server init to proxy server.");
    else
        NetworkLog(m_DebugLevel, kNetworkInfo, "Sending init req. to proxy server at %s",
                   m_ProxyAddress.ToString().c_str());
}

void NetworkManager::HandleServerInitReply(Packet& packet)
{
    int32_t version = 0;
    uint16_t port = 0;
    bool checksPassword = false;
    if (!ReadProxyServerInitReply(packet.data, packet.length, version, port, &checksPassword))
    {
        NetworkError("Server init reply from the proxy server ignored: the message is too short.");
        return;
    }
    // The proxy's bit counts only if a verifier was registered; without one there is nothing it
    // could have checked against.
    m_ProxyChecksPassword = m_ProxyHasVerifier && checksPassword;
    NetworkLog(m_DebugLevel, kNetworkDetail, "Proxy version %d", version);
    // The answer to a re-registration after a password change: the server
    // started long ago, and its scripts were told then.
    const bool reregistration = m_ProxyServerInitAnswered && m_ProxyReregistrationsAwaited > 0;
    m_ProxyServerInitAnswered = true;
    if (reregistration)
    {
        --m_ProxyReregistrationsAwaited;
        // Port 0 means refusal. The previous relay port is then kept, not overwritten with 0.
        if (port != 0)
            m_RelayPort = port;
        else
            NetworkError("The proxy server did not take this server's new password: relayed clients cannot join.");
        return;
    }
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLog(m_DebugLevel, kNetworkDetail,
                   "Successfully initialized relay service from proxy server. Using port %u.", port);
        // Scripts get the same message either way and tell the outcomes apart by the value: -2
        // when a relay port was given, -1 when none was available.
        SendScriptMessage(kOnServerInitialized, -2);
        return;
    }
    NetworkLog(m_DebugLevel, kNetworkDetail,
               "Failed to initialize relay service from proxy server. No available ports reported.");
    SendScriptMessage(kOnServerInitialized, -1);
}

// The fields carry no tags, so their order and widths are the format, and the reader must take
// them in the same sequence.
void NetworkManager::WriteProxyClientInit(BitStream& stream) const
{
    stream.WriteUInt8(kNetworkProxyClientInit);
    stream.WriteInt32(1);
    raknet::WriteSystemAddress(stream, m_ServerAddress);
    // The password travels to the proxy in this form (the proxy protocol has
    // no other); it is never logged.
    stream.WriteBit(!m_ConnectPassword.empty());
    // With an empty password the clear bit stands alone. For "abc" the set bit is followed by the
    // 64-bit count 3 and three bytes, without a terminator.
    if (!m_ConnectPassword.empty())
    {
        stream.WriteUInt64(m_ConnectPassword.size());
        stream.WriteBytes(reinterpret_cast<const uint8_t*>(m_ConnectPassword.data()), m_ConnectPassword.size());
    }
    stream.WriteBit(m_UseNat);
    stream.WriteInt32(1);
}

// Unwraps a client's message and handles it as if the client had sent it directly, so player
// look-ups and handlers see the client's address and not the proxy's.
void NetworkManager::HandleRelayedMessage(Packet& packet)
{
    SystemAddress client;
    uint8_t inner = 0;
    if (!ReadRelayedMessageHeader(packet.data, packet.length, client, inner))
    {
        NetworkError("Relayed message from the proxy server ignored: the message is too short.");
        return;
    }
    const std::string clientText = client.ToString();
    // Only a relayed player's messages come through the proxy: the proxy may
    // not speak for a player that is connected directly.
    const NetworkPlayerRecord* record = GetPlayerRecord(client);
    // A client init is exempt because the sender has no record yet; that message is what creates a
    // relayed player.
    if (inner != kNetworkClientInit && (record == nullptr || !record->relayed))
    {
        NetworkError("Relayed message %d from %s ignored: that address is not a relayed player.", inner,
                     clientText.c_str());
        return;
    }
    // The copy starts at byte 7, so the inner message begins with its own identifier, or with its
    // timestamp mark, as a direct packet does. A 30-byte packet gives 23 bytes and a bit size of
    // 184.
    Packet relayed;
    relayed.systemAddress = client;
    relayed.bytes.assign(packet.data + 7, packet.data + packet.length);
    relayed.data = relayed.bytes.data();
    relayed.length = static_cast<uint32_t>(relayed.bytes.size());
    relayed.bitSize = relayed.length * 8;
    switch (inner)
    {
    case raknet::kIdRemoteCall:
    {
        std::string error;
        // The call is attributed to the client, which is how a remote procedure can tell which
        // player sent it.
        if (!m_Peer->HandleRPCPacket(relayed.data, relayed.length, client, error))
            NetworkError("Error receiving proxy RPC: %s", error.c_str());
        return;
    }
    case raknet::kIdDisconnectionNotification:
        NetworkLog(m_DebugLevel, kNetworkInfo,
                   "A proxied client has disconnected from this server. Player ID %d, IP %s",
                   GetPlayerIDForAddress(client), clientText.c_str());
        // Runs after the log line, which still looks up the player ID by address.
        PlayerLeft(client);
        return;
    case kNetworkStateUpdate:
    case kNetworkInitialState:
        NetworkLog(m_DebugLevel, kNetworkDetail, "State update from client %s, through proxy", clientText.c_str());
        ReceiveState(relayed);
        return;
    case kNetworkClientInit:
    {
        BitStream input(relayed.data, relayed.length);
        int32_t proxyVersion = 0;
        // This read also proves that bytes 1 to 4 exist, which the erase further down relies on.
        if (!input.IgnoreBits(8) || !input.ReadInt32(proxyVersion))
        {
            NetworkError("Relayed client init from %s ignored: the message is too short.", clientText.c_str());
            return;
        }
        NetworkLog(m_DebugLevel, kNetworkDetail, "Proxy version %d", proxyVersion);
        // The proxy's handshake with the client does not check this server's
        // password, and nothing it relays proves the client knows it: unless
        // the proxy checks it against the verifier of the current password,
        // a relayed player would join a protected server without it. Refused
        // as a direct connection with a wrong password is, and told so
        // through the proxy.
        const std::string password = m_Peer->GetIncomingPassword();
        // A server without a password lets the client through. Otherwise both must hold: the proxy
        // said it checks, and the registered verifier still fits the current password. After a
        // password change the old verifier fails here until a new one is registered.
        if (!password.empty() && !(m_ProxyChecksPassword && raknet::CheckPasswordVerifier(password, m_ProxyVerifier)))
        {
            NetworkError("Relayed client init from %s refused: this server has a password, which a client coming "
                         "through the proxy cannot prove it knows.",
                         clientText.c_str());
            // The refusal has the form SendToPlayer gives relayed messages, but is built by hand:
            // the client has no player record, so SendToPlayer would send it directly.
            BitStream refusal;
            refusal.WriteUInt8(kNetworkRelayHeader);
            raknet::WriteSystemAddress(refusal, client);
            refusal.WriteUInt8(raknet::kIdInvalidPassword);
            if (!m_Peer->Send(refusal, raknet::kHighPriority, raknet::kReliableOrdered, 0, m_ProxyAddress, false))
                NetworkError("Failed to send the refusal of %s to the proxy server.", clientText.c_str());
            return;
        }
        // The client init reads on from the protocol version.
        relayed.bytes.erase(relayed.bytes.begin() + 1, relayed.bytes.begin() + 5);
        relayed.data = relayed.bytes.data();
        relayed.length = static_cast<uint32_t>(relayed.bytes.size());
        relayed.bitSize = relayed.length * 8;
        ClientInit(relayed, true);
        return;
    }
    default:
        NetworkError("Unhandled relayed message %d from %s", inner, clientText.c_str());
        return;
    }
}

// Callers address a player the same way whether relayed or not; the player's record picks the
// route. An address without a record is sent to directly.
bool NetworkManager::SendToPlayer(const BitStream& stream, raknet::PacketPriority priority,
                                  raknet::PacketReliability reliability, uint8_t channel, const SystemAddress& address)
{
    const NetworkPlayerRecord* record = GetPlayerRecord(address);
    if (record == nullptr || !record->relayed)
        return m_Peer->Send(stream, priority, reliability, channel, address, false);
    // The wrapper mirrors what ReadRelayedMessageHeader takes apart: identifier, address, then the
    // untouched message. Priority, reliability and channel pass to the proxy connection unchanged.
    BitStream wrapped;
    wrapped.WriteUInt8(kNetworkRelayHeader);
    raknet::WriteSystemAddress(wrapped, address);
    wrapped.WriteStream(stream);
    return m_Peer->Send(wrapped, priority, reliability, channel, m_ProxyAddress, false);
}

// Makes the same choice of route as SendToPlayer, but a relayed call needs its own entry point in
// the kit, which is given both the proxy's address and the player's. Both routes are reliable and
// ordered on channel 0, so calls to one player keep their order.
bool NetworkManager::RPCToPlayer(const char* name, const BitStream& parameters, raknet::PacketPriority priority,
                                 const SystemAddress& address, const uint64_t* timestamp)
{
    const NetworkPlayerRecord* record = GetPlayerRecord(address);
    if (record == nullptr || !record->relayed)
        return m_Peer->RPC(name, &parameters, priority, raknet::kReliableOrdered, 0, address, false, timestamp);
    return m_Peer->RPCThroughProxy(name, &parameters, priority, raknet::kReliableOrdered, 0, m_ProxyAddress, address,
                                   timestamp);
}
