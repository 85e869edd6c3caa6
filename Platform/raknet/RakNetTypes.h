#pragma once
// The peer kit's plain types: addresses, connection identifiers, packets, the
// send priorities and reliabilities, and the message identifiers the kit
// itself produces. Identifiers from 127 up belong to the application and pass
// through the kit unchanged.
#include <cstdint>
#include <string>
#include <vector>

namespace raknet
{
// An IPv4 address and port, both in host order, plus the index of the
// connection slot it was last seen on (not part of equality).
struct SystemAddress
{
    uint32_t binaryAddress = 0xffffffffu;
    uint16_t port = 0xffffu;
    uint16_t systemIndex = 0xffffu;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress != other.binaryAddress ? binaryAddress < other.binaryAddress : port < other.port;
    }

    // "a.b.c.d|port" with the port, "a.b.c.d" without.
    std::string ToString(bool writePort = true) const;
    // Dotted text, with or without "|port" or ":port"; false (and the
    // address unchanged) for anything else.
    bool FromString(const char* text);
    // Dotted text or a host name (resolved to its first IPv4 address).
    bool FromHostName(const char* host, uint16_t hostPort);
};

// The unassigned address: every bit of address and port set.
extern const SystemAddress kUnassignedSystemAddress;

// The 64-bit identity a peer gives itself at start-up.
struct RakNetGUID
{
    uint64_t g = 0;
    uint16_t systemIndex = 0xffffu;
    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
    // Decimal text of the 64 bits.
    std::string ToString() const;
};

enum PacketPriority : int32_t
{
    kSystemPriority = 0,
    kHighPriority = 1,
    kMediumPriority = 2,
    kLowPriority = 3,
};

enum PacketReliability : int32_t
{
    kUnreliable = 0,
    kUnreliableSequenced = 1,
    kReliable = 2,
    kReliableOrdered = 3,
    kReliableSequenced = 4,
};

// Message identifiers the kit delivers (byte 0 of a packet).
enum KitMessageID : uint8_t
{
    kIdRemoteCall = 11,
    kIdConnectionRequestAccepted = 14,
    kIdConnectionAttemptFailed = 15,
    kIdAlreadyConnected = 16,
    kIdNewIncomingConnection = 17,
    kIdNoFreeIncomingConnections = 18,
    kIdDisconnectionNotification = 19,
    kIdConnectionLost = 20,
    kIdPublicKeyMismatch = 21,
    kIdConnectionBanned = 22,
    kIdInvalidPassword = 23,
    kIdModifiedPacket = 26,
    kIdTimestamp = 27,
    kIdPong = 28,
    // Plug-in messages (they travel in the kit's plug-in frames, never as
    // application messages): NAT punch-through, the table store and NAT-type
    // detection.
    kIdNatPunchthroughRequest = 68,
    kIdNatTargetNotConnected = 69,
    kIdNatTargetUnresponsive = 71,
    kIdNatPunchthroughFailed = 73,
    kIdNatPunchthroughSucceeded = 74,
    kIdDatabaseQueryRequest = 75,
    kIdDatabaseUpdateRow = 76,
    kIdDatabaseRemoveRow = 77,
    kIdDatabaseQueryReply = 78,
    kIdDatabaseUnknownTable = 79,
    kIdDatabaseIncorrectPassword = 80,
    kIdNatTypeDetectionRequest = 107,
    kIdNatTypeDetectionResult = 108,
    kIdFirstApplicationMessage = 127,
};

// The relay proxy's header before a message for one of its clients.
constexpr uint8_t kProxyRelayHeader = 134;

// True for the identifiers above that a plug-in frame may carry.
bool IsPluginMessage(uint8_t identifier);

// One received message. Byte 0 is the identifier; after kIdTimestamp come an
// 8-byte time in ms and the identifier at byte 9.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
    std::vector<uint8_t> bytes; // owns what data points to
};

class BitStream;
// An address on the wire: the complemented IPv4 value (32 bits), then the
// port (16 bits), both big-endian. The read is false (and the address
// unchanged) when fewer than 48 bits are left.
void WriteSystemAddress(BitStream& stream, const SystemAddress& address);
bool ReadSystemAddress(BitStream& stream, SystemAddress& address);

// Milliseconds of a monotonic clock.
uint64_t GetTimeMS();
} // namespace raknet
