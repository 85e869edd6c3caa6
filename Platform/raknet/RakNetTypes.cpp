#include "Platform/raknet/RakNetTypes.h"

#include "Platform/raknet/BitStream.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>

namespace raknet
{
const SystemAddress kUnassignedSystemAddress{};

std::string SystemAddress::ToString(bool writePort) const
{
    char text[32];
    if (writePort)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u|%u", (binaryAddress >> 24) & 255u, (binaryAddress >> 16) & 255u,
                      (binaryAddress >> 8) & 255u, binaryAddress & 255u, port);
    else
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", (binaryAddress >> 24) & 255u, (binaryAddress >> 16) & 255u,
                      (binaryAddress >> 8) & 255u, binaryAddress & 255u);
    return text;
}

bool SystemAddress::FromString(const char* text)
{
    if (text == nullptr)
        return false;
    char host[64];
    const char* separator = std::strpbrk(text, "|:");
    const size_t hostLength = separator != nullptr ? static_cast<size_t>(separator - text) : std::strlen(text);
    if (hostLength == 0 || hostLength >= sizeof host)
        return false;
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) != 1)
        return false;
    uint16_t parsedPort = port;
    if (separator != nullptr)
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(separator + 1, &end, 10);
        if (end == separator + 1 || *end != '\0' || value > 65535)
            return false;
        parsedPort = static_cast<uint16_t>(value);
    }
    binaryAddress = ntohl(parsed.s_addr);
    port = parsedPort;
    return true;
}

bool SystemAddress::FromHostName(const char* host, uint16_t hostPort)
{
    if (host == nullptr || *host == '\0')
        return false;
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) != 1)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
            return false;
        parsed = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    binaryAddress = ntohl(parsed.s_addr);
    port = hostPort;
    return true;
}

std::string RakNetGUID::ToString() const
{
    return std::to_string(g);
}

bool IsPluginMessage(uint8_t identifier)
{
    switch (identifier)
    {
    case kIdNatPunchthroughRequest:
    case kIdNatTargetNotConnected:
    case kIdNatTargetUnresponsive:
    case kIdNatPunchthroughFailed:
    case kIdNatPunchthroughSucceeded:
    case kIdDatabaseQueryRequest:
    case kIdDatabaseUpdateRow:
    case kIdDatabaseRemoveRow:
    case kIdDatabaseQueryReply:
    case kIdDatabaseUnknownTable:
    case kIdDatabaseIncorrectPassword:
    case kIdNatTypeDetectionRequest:
    case kIdNatTypeDetectionResult:
        return true;
    default:
        return false;
    }
}

void WriteSystemAddress(BitStream& stream, const SystemAddress& address)
{
    stream.WriteUInt32(~address.binaryAddress);
    stream.WriteUInt16(address.port);
}

bool ReadSystemAddress(BitStream& stream, SystemAddress& address)
{
    if (stream.GetNumberOfUnreadBits() < 48)
        return false;
    uint32_t complemented = 0;
    uint16_t port = 0;
    stream.ReadUInt32(complemented);
    stream.ReadUInt16(port);
    address.binaryAddress = ~complemented;
    address.port = port;
    return true;
}

uint64_t GetTimeMS()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace raknet
