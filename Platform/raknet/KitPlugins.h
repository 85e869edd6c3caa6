#pragma once
// The kit's plug-ins: the NAT punch-through client, the NAT-type detection
// client and the table-store (database) client. Each sends its requests as
// plug-in messages and takes the answers to them only from the address it
// asked: an answer from anyone else is dropped before Receive hands it out.
//
// Wire forms (numbers big-endian, an address as WriteSystemAddress writes it):
//  68 punch-through request (client → facilitator): uint64 target GUID.
//  69 target not connected, 71 target unresponsive: uint64 target GUID.
//  73 failed: a bit (set: this side asked), 7 zero bits, uint64 target GUID
//     (the client gives it to the packet's GUID).
//  74 succeeded: a byte (nonzero: this side asked), the other side's
//     address. The client makes that address the packet's sender and drops
//     it from the message, which keeps identifier and byte.
//  107 NAT-type request (client → tester): nothing. 108 result: a byte.
//  75 query, 76 row update, 77 row removal, 78 query reply, 79 unknown table,
//  80 incorrect password: see DatabaseTable.h.
//
// One thread at a time, with the peer they are attached to.
#include <set>
#include <string>
#include <vector>

#include "Platform/raknet/DatabaseTable.h"
#include "Platform/raknet/RakPeerInterface.h"

namespace raknet
{
// Keeps the peer it is attached to and the addresses it sent requests to.
class KitPluginBase : public PluginInterface
{
public:
    void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
    void OnDetach(RakPeerInterface* peer) override;
    RakPeerInterface* GetPeer() const { return m_Peer; }

protected:
    bool SendRequest(const BitStream& stream, const SystemAddress& target);
    bool Asked(const SystemAddress& address) const { return m_Asked.count(address) != 0; }

    RakPeerInterface* m_Peer = nullptr;
    std::set<SystemAddress> m_Asked;
};

class NatPunchthroughClient final : public KitPluginBase
{
public:
    // Asks the facilitator to open a path to the target. False when not
    // attached or the facilitator is not connected.
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);
    // The facilitator whose results this side takes without having asked
    // (the side that is punched to).
    void SetFacilitator(const SystemAddress& facilitator) { m_Asked.insert(facilitator); }
    bool OnReceive(Packet& packet) override;
};

class NatTypeDetectionClient final : public KitPluginBase
{
public:
    bool DetectNATType(const SystemAddress& tester);
    bool OnReceive(Packet& packet) override;
};

class LightweightDatabaseClient final : public KitPluginBase
{
public:
    bool QueryTable(const std::string& table, const uint8_t stamp[3], const std::string& password,
                    const SystemAddress& target);
    bool UpdateRow(const std::string& table, const uint8_t stamp[3], const std::string& password,
                   DatabaseUpdateMode mode, bool hasRowId, uint32_t rowId, const std::vector<DatabaseCell>& cells,
                   const SystemAddress& target);
    bool RemoveRow(const std::string& table, const uint8_t stamp[3], const std::string& password, uint32_t rowId,
                   const SystemAddress& target);
    bool OnReceive(Packet& packet) override;
};
} // namespace raknet
