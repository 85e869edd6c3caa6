#include "Platform/raknet/KitPlugins.h"

#include <cstring>

namespace raknet
{
namespace
{
void WriteStamp(BitStream& stream, const uint8_t stamp[3])
{
    stream.WriteBytes(stamp, 3);
}
} // namespace

void KitPluginBase::OnDetach(RakPeerInterface* peer)
{
    if (m_Peer == peer)
        m_Peer = nullptr;
}

bool KitPluginBase::SendRequest(const BitStream& stream, const SystemAddress& target)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(target))
        return false;
    m_Asked.insert(target);
    return m_Peer->SendPluginMessage(stream, kReliableOrdered, target);
}

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    BitStream request;
    request.WriteUInt8(kIdNatPunchthroughRequest);
    request.WriteUInt64(target.g);
    return SendRequest(request, facilitator);
}

bool NatPunchthroughClient::OnReceive(Packet& packet)
{
    const uint8_t identifier = packet.length > 0 ? packet.data[0] : 0;
    switch (identifier)
    {
    case kIdNatTargetNotConnected:
    case kIdNatTargetUnresponsive:
        return Asked(packet.systemAddress);
    case kIdNatPunchthroughFailed:
        if (!Asked(packet.systemAddress))
            return false;
        if (packet.length >= 10)
        {
            uint64_t guid = 0;
            for (int i = 0; i < 8; ++i)
                guid = (guid << 8) | packet.data[2 + i];
            packet.guid.g = guid;
        }
        return true;
    case kIdNatPunchthroughSucceeded:
    {
        if (!Asked(packet.systemAddress))
            return false;
        BitStream input(packet.data, packet.length);
        uint8_t asked = 0;
        SystemAddress other;
        if (!input.IgnoreBits(8) || !input.ReadUInt8(asked) || !ReadSystemAddress(input, other))
            return false;
        packet.systemAddress = other;
        packet.bytes.resize(2);
        packet.data = packet.bytes.data();
        packet.length = 2;
        packet.bitSize = 16;
        return true;
    }
    default:
        return true;
    }
}

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& tester)
{
    BitStream request;
    request.WriteUInt8(kIdNatTypeDetectionRequest);
    return SendRequest(request, tester);
}

bool NatTypeDetectionClient::OnReceive(Packet& packet)
{
    if (packet.length > 0 && packet.data[0] == kIdNatTypeDetectionResult)
        return Asked(packet.systemAddress);
    return true;
}

bool LightweightDatabaseClient::QueryTable(const std::string& table, const uint8_t stamp[3],
                                           const std::string& password, const SystemAddress& target)
{
    BitStream request;
    request.WriteUInt8(kIdDatabaseQueryRequest);
    WriteStamp(request, stamp);
    WriteDatabaseName(request, password);
    WriteDatabaseName(request, table);
    return SendRequest(request, target);
}

bool LightweightDatabaseClient::UpdateRow(const std::string& table, const uint8_t stamp[3], const std::string& password,
                                          DatabaseUpdateMode mode, bool hasRowId, uint32_t rowId,
                                          const std::vector<DatabaseCell>& cells, const SystemAddress& target)
{
    if (cells.size() > 255)
        return false;
    BitStream request;
    request.WriteUInt8(kIdDatabaseUpdateRow);
    WriteStamp(request, stamp);
    WriteDatabaseName(request, password);
    WriteDatabaseName(request, table);
    request.WriteUInt8(mode);
    request.WriteBit(hasRowId);
    if (hasRowId)
        request.WriteUInt32(rowId);
    request.WriteUInt8(static_cast<uint8_t>(cells.size()));
    for (const DatabaseCell& cell : cells)
    {
        WriteDatabaseName(request, cell.column);
        WriteDatabaseValue(request, cell);
    }
    return SendRequest(request, target);
}

bool LightweightDatabaseClient::RemoveRow(const std::string& table, const uint8_t stamp[3], const std::string& password,
                                          uint32_t rowId, const SystemAddress& target)
{
    BitStream request;
    request.WriteUInt8(kIdDatabaseRemoveRow);
    WriteStamp(request, stamp);
    WriteDatabaseName(request, password);
    WriteDatabaseName(request, table);
    request.WriteUInt32(rowId);
    return SendRequest(request, target);
}

bool LightweightDatabaseClient::OnReceive(Packet& packet)
{
    const uint8_t identifier = packet.length > 0 ? packet.data[0] : 0;
    if (identifier == kIdDatabaseQueryReply || identifier == kIdDatabaseUnknownTable ||
        identifier == kIdDatabaseIncorrectPassword)
        return Asked(packet.systemAddress);
    return true;
}
} // namespace raknet
