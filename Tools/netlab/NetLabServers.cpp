/*
 * Implements four loopback network services on a shared base that owns one RakNet peer each. After
 * Start binds the peer, the caller must keep calling Pump, which passes waiting packets one by one
 * to the derived Handle and then frees them. Handlers choose by the first byte, read the other
 * fields through a BitStream, and return early when a required field cannot be read. What they
 * learn stays in the service object between pumps: table rows, peers by GUID, registered servers
 * with their clients, and pending connect-backs. The tester also needs PumpConnectBacks, because
 * its outgoing attempts run on peers of their own.
 */
#include "Tools/netlab/NetLabServers.h"

#include <algorithm>

using raknet::BitStream;
using raknet::DatabaseCell;
using raknet::DatabaseRow;
using raknet::Packet;
using raknet::SystemAddress;

namespace netlab
{
namespace
{
// Order matters: a column's position here plus kFirstHostCell is its cell index, so "NAT" is cell
// 4 and "Port" is cell 10. An eighth name would land on kGuidCell, so the constants below must
// move with this list.
constexpr const char* kHostColumns[] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port"};
// Cells 0 to 3 hold what the server itself records: row id, owner address, owner port and time of
// the last update.
constexpr int32_t kFirstHostCell = 4;
constexpr int32_t kGuidCell = 11;
constexpr int32_t kCommentCell = 12;
// Also the minimum row size: a row is sized to 13 cells before any is filled, so the fixed indices
// 0 to 12 are in range.
constexpr int32_t kFirstExtraCell = 13;

DatabaseCell NumberCell(double value)
{
    return raknet::MakeDatabaseCell(raknet::kDatabaseNumber, value);
}

DatabaseCell TextCell(const std::string& text)
{
    return raknet::MakeDatabaseCell(raknet::kDatabaseText, 0.0, text);
}

// The owner is the text in cell 1, which Update fills from the sender's address. A row added
// through AddRow may have fewer than two cells; it then yields an empty string, static so that the
// returned reference stays valid.
const std::string& OwnerOf(const DatabaseRow& row)
{
    static const std::string s_None;
    return row.cells.size() > 1 ? row.cells[1].bytes : s_None;
}

// An empty packet gives 0 rather than a read past its end.
uint8_t IdentifierOf(const Packet& packet)
{
    return packet.length > 0 ? packet.data[0] : 0;
}
} // namespace

// ---- The service base --------------------------------------------------------

LoopbackService::LoopbackService()
    : m_Peer(raknet::RakNetworkFactory::GetRakPeerInterface())
{
}

LoopbackService::~LoopbackService()
{
    raknet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

bool LoopbackService::Start(uint16_t port, const char* host, uint16_t connections)
{
    raknet::SocketDescriptor socket;
    socket.port = port;
    // A null host becomes an empty string, since a std::string must not be assigned from a null
    // pointer.
    socket.hostAddress = host != nullptr ? host : "";
    if (!m_Peer->Startup(connections, 0, &socket, 1, 0))
        return false;
    // Startup sets how many connections the peer can hold; this lets remote peers open all of
    // them.
    m_Peer->SetMaximumIncomingConnections(connections);
    return true;
}

// Shuts the peer down but keeps the object, which is destroyed only with the service, so m_Peer
// stays a valid pointer after Stop.
void LoopbackService::Stop()
{
    m_Peer->Shutdown(0, 0, raknet::kLowPriority);
}

// Asks the peer instead of remembering Start's argument, so a service started on port 0 reports
// the port it really got.
uint16_t LoopbackService::Port() const
{
    return m_Peer->GetLocalPort();
}

SystemAddress LoopbackService::Address() const
{
    SystemAddress address;
    address.FromString("127.0.0.1");
    address.port = Port();
    return address;
}

// Drains the queue until Receive returns null. The count lets a caller's loop sleep only when
// nothing arrived.
int LoopbackService::Pump()
{
    int handled = 0;
    while (Packet* packet = m_Peer->Receive())
    {
        // The packet is freed right after this call, so a handler must copy whatever it wants to
        // keep and hold no pointer into packet.data.
        Handle(*packet);
        m_Peer->DeallocatePacket(packet);
        ++handled;
    }
    return handled;
}

// ---- Master server -----------------------------------------------------------

int32_t LoopbackMasterServer::CellIndexOf(const std::string& column)
{
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kHostColumns)); ++i)
        if (column == kHostColumns[i])
            return kFirstHostCell + i;
    if (column == "Comment")
        return kCommentCell;
    // -1 tells Update to give the column an extra cell. Names for cells 0 to 3 and 11 are not
    // recognised here, so a client cannot address the cells the server fills in itself.
    return -1;
}

// An unknown table yields a shared empty vector, and the lookup does not create the table.
const std::vector<DatabaseRow>& LoopbackMasterServer::Rows(const std::string& table) const
{
    static const std::vector<DatabaseRow> s_None;
    const auto found = m_Tables.find(table);
    return found != m_Tables.end() ? found->second : s_None;
}

// Creates the table if needed. The row keeps the rowId it came with, and neither m_NextRowId nor
// the update count moves.
void LoopbackMasterServer::AddRow(const std::string& table, DatabaseRow row)
{
    m_Tables[table].push_back(std::move(row));
}

bool LoopbackMasterServer::SendRedirect(const SystemAddress& peer, const SystemAddress& master,
                                        const SystemAddress& facilitator)
{
    BitStream message;
    message.WriteUInt8(kRedirect);
    raknet::WriteSystemAddress(message, master);
    raknet::WriteSystemAddress(message, facilitator);
    return m_Peer->Send(message, raknet::kHighPriority, raknet::kReliableOrdered, 0, peer, false);
}

// A negative declaredLength writes the true size. For the text "hello", -1 writes 5 and 100 writes
// 100, but in both cases just five bytes of text follow.
bool LoopbackMasterServer::SendText(const SystemAddress& peer, const std::string& text, int32_t declaredLength)
{
    BitStream message;
    message.WriteUInt8(kText);
    message.WriteInt32(declaredLength < 0 ? static_cast<int32_t>(text.size()) : declaredLength);
    message.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return m_Peer->Send(message, raknet::kHighPriority, raknet::kReliableOrdered, 0, peer, false);
}

void LoopbackMasterServer::Handle(Packet& packet)
{
    BitStream input(packet.data, packet.length);
    // Skips the identifier, so Update, Query and Remove start reading at the byte after it.
    input.IgnoreBits(8);
    switch (IdentifierOf(packet))
    {
    case raknet::kIdDatabaseUpdateRow:
        Update(packet, input);
        return;
    case raknet::kIdDatabaseQueryRequest:
        Query(packet, input);
        return;
    case raknet::kIdDatabaseRemoveRow:
        Remove(packet, input);
        return;
    default:
        return;
    }
}

// Inserts or replaces one row. The message is parsed in full into a local row before m_Tables is
// touched, so a truncated one neither creates a table nor leaves a half-written row.
void LoopbackMasterServer::Update(Packet& packet, BitStream& input)
{
    std::string password;
    std::string table;
    uint8_t mode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    uint8_t cellCount = 0;
    // The fields are read in wire order, and the row id is present only when the bit before it is
    // set. An empty table name is refused.
    if (!input.IgnoreBits(24) || !raknet::ReadDatabaseName(input, password) ||
        !raknet::ReadDatabaseName(input, table) || !input.ReadUInt8(mode) || !input.ReadBit(hasRowId) ||
        (hasRowId && !input.ReadUInt32(rowId)) || !input.ReadUInt8(cellCount) || table.empty())
        return;
    DatabaseRow row;
    // The new row starts with blank cells and later replaces the old one whole, so a column
    // missing from this update does not keep its earlier value.
    row.cells.resize(kFirstExtraCell);
    int32_t extra = kFirstExtraCell;
    for (uint8_t i = 0; i < cellCount; ++i)
    {
        DatabaseCell cell;
        if (!raknet::ReadDatabaseName(input, cell.column) || !raknet::ReadDatabaseValue(input, cell))
            return;
        // Known columns go to their fixed cell, and if one is repeated the last value wins. Others
        // take cells 13, 14 and so on in order of arrival, even when two share a name.
        int32_t index = CellIndexOf(cell.column);
        if (index < 0)
        {
            // With the index range used up, further unknown columns are dropped, but the loop goes
            // on because a known column may still follow.
            if (extra > raknet::kDatabaseMaxCellIndex)
                continue;
            index = extra++;
            row.cells.resize(static_cast<size_t>(extra));
        }
        row.cells[static_cast<size_t>(index)] = std::move(cell);
    }
    std::vector<DatabaseRow>& rows = m_Tables[table];
    auto existing = std::find_if(rows.begin(), rows.end(), [&](const DatabaseRow& r) { return r.rowId == rowId; });
    // Only the peer that registered a row may update it.
    const std::string owner = packet.systemAddress.ToString();
    if (hasRowId && existing != rows.end() && OwnerOf(*existing) != owner)
        return;
    // An id that matches no row is not adopted: if a peer asks for row 7 and the next free id is
    // 3, it gets row 3 and learns so from the reply.
    if (!hasRowId || existing == rows.end())
    {
        rows.push_back(DatabaseRow{});
        // The iterator is taken again because push_back may have reallocated the vector.
        existing = rows.end() - 1;
        existing->rowId = m_NextRowId++;
    }
    row.rowId = existing->rowId;
    // The server's own cells are written after the client's, from the packet's source and not from
    // the message body.
    row.cells[0] = NumberCell(row.rowId);
    row.cells[1] = TextCell(owner);
    row.cells[2] = NumberCell(packet.systemAddress.port);
    row.cells[3] = NumberCell(static_cast<double>(raknet::GetTimeMS()));
    row.cells[kGuidCell] = TextCell(packet.guid.ToString());
    *existing = std::move(row);
    ++m_Updates;

    // Sent for updates as well as new rows. The sender needs this id to update or remove the row
    // later.
    BitStream reply;
    reply.WriteUInt8(kRowIdentifier);
    reply.WriteUInt32(existing->rowId);
    m_Peer->Send(reply, raknet::kHighPriority, raknet::kReliableOrdered, 0, packet.systemAddress, false);
}

// Answers with all rows of the named table. The lookup uses find, not operator[], so asking for an
// unknown table does not create it and gets a distinct reply that repeats the name.
void LoopbackMasterServer::Query(Packet& packet, BitStream& input)
{
    std::string password;
    std::string table;
    if (!input.IgnoreBits(24) || !raknet::ReadDatabaseName(input, password) || !raknet::ReadDatabaseName(input, table))
        return;
    BitStream reply;
    const auto found = m_Tables.find(table);
    if (found == m_Tables.end())
    {
        reply.WriteUInt8(raknet::kIdDatabaseUnknownTable);
        raknet::WriteDatabaseName(reply, table);
    }
    else
    {
        reply.WriteUInt8(raknet::kIdDatabaseQueryReply);
        raknet::DatabaseTable rows;
        rows.rows = found->second;
        raknet::WriteDatabaseTable(reply, rows);
    }
    m_Peer->SendPluginMessage(reply, raknet::kReliableOrdered, packet.systemAddress);
}

// Erases a row only if both its id and its owner match the sender. No reply is sent. A table
// emptied this way stays in the map, so a later query gets an empty row list and not the
// unknown-table answer.
void LoopbackMasterServer::Remove(Packet& packet, BitStream& input)
{
    std::string password;
    std::string table;
    uint32_t rowId = 0;
    if (!input.IgnoreBits(24) || !raknet::ReadDatabaseName(input, password) ||
        !raknet::ReadDatabaseName(input, table) || !input.ReadUInt32(rowId))
        return;
    const auto found = m_Tables.find(table);
    if (found == m_Tables.end())
        return;
    const std::string owner = packet.systemAddress.ToString();
    auto& rows = found->second;
    const auto before = rows.size();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const DatabaseRow& r) { return r.rowId == rowId && OwnerOf(r) == owner; }),
               rows.end());
    // Counts a removal only if something was erased, so a foreign or unknown id leaves the count
    // alone.
    if (rows.size() != before)
        ++m_Updates;
}

DatabaseRow SampleHostRow(const std::string& address)
{
    DatabaseRow row;
    row.cells.resize(kFirstExtraCell);
    std::string slot = address.substr(0, 16);
    slot.resize(16, '\0');
    const DatabaseCell addresses = raknet::MakeDatabaseCell(raknet::kDatabaseBinary, 0.0, slot);
    // The cells follow the same layout as Update's: 0 to 3 server data, 4 to 10 in the order of
    // kHostColumns, 11 the GUID, 12 the comment.
    row.cells[0] = NumberCell(0);
    row.cells[1] = TextCell(address + "|25000");
    row.cells[2] = NumberCell(25000);
    row.cells[3] = NumberCell(0);
    row.cells[4] = NumberCell(0);
    row.cells[5] = TextCell("Netlab sample host");
    row.cells[6] = NumberCell(0);
    row.cells[7] = NumberCell(8);
    row.cells[8] = NumberCell(0);
    row.cells[9] = addresses;
    row.cells[10] = NumberCell(25000);
    row.cells[11] = TextCell("0");
    row.cells[12] = TextCell("a row the loopback master server starts with");
    return row;
}

// ---- Facilitator -------------------------------------------------------------

void LoopbackFacilitator::Handle(Packet& packet)
{
    // Connection events keep m_Peers up to date, so a target can be found only while it is
    // connected here. A punchthrough request alone goes on past the switch.
    switch (IdentifierOf(packet))
    {
    case raknet::kIdNewIncomingConnection:
        m_Peers[packet.guid.g] = packet.systemAddress;
        return;
    case raknet::kIdDisconnectionNotification:
    case raknet::kIdConnectionLost:
        m_Peers.erase(packet.guid.g);
        return;
    case raknet::kIdNatPunchthroughRequest:
        break;
    default:
        return;
    }
    BitStream input(packet.data, packet.length);
    uint64_t target = 0;
    if (!input.IgnoreBits(8) || !input.ReadUInt64(target))
        return;
    // Counted once the target GUID is read, whatever the outcome; a request too short to hold one
    // is not counted.
    ++m_Requests;
    const auto found = m_Peers.find(target);
    BitStream reply;
    // Tested before the target's absence, so with this flag set an unknown target also gets the
    // failure message, not the not-connected one.
    if (m_FailAll)
    {
        reply.WriteUInt8(raknet::kIdNatPunchthroughFailed);
        reply.WriteUInt8(0x80);
        reply.WriteUInt64(target);
        m_Peer->SendPluginMessage(reply, raknet::kReliableOrdered, packet.systemAddress);
        // A connected target is told as well. The two messages mirror each other: each names the
        // other side's GUID, with 0x80 for the requester and 0 for the target.
        if (found != m_Peers.end())
        {
            BitStream other;
            other.WriteUInt8(raknet::kIdNatPunchthroughFailed);
            other.WriteUInt8(0);
            other.WriteUInt64(packet.guid.g);
            m_Peer->SendPluginMessage(other, raknet::kReliableOrdered, found->second);
        }
        return;
    }
    if (found == m_Peers.end())
    {
        reply.WriteUInt8(raknet::kIdNatTargetNotConnected);
        reply.WriteUInt64(target);
        m_Peer->SendPluginMessage(reply, raknet::kReliableOrdered, packet.systemAddress);
        return;
    }
    // Each side receives the other's address as this service sees it. The byte before the address
    // is 1 for the requester and 0 for the target.
    reply.WriteUInt8(raknet::kIdNatPunchthroughSucceeded);
    reply.WriteUInt8(1);
    raknet::WriteSystemAddress(reply, found->second);
    m_Peer->SendPluginMessage(reply, raknet::kReliableOrdered, packet.systemAddress);
    BitStream other;
    other.WriteUInt8(raknet::kIdNatPunchthroughSucceeded);
    other.WriteUInt8(0);
    raknet::WriteSystemAddress(other, packet.systemAddress);
    m_Peer->SendPluginMessage(other, raknet::kReliableOrdered, found->second);
}

// ---- Proxy -------------------------------------------------------------------

const LoopbackProxy::Server* LoopbackProxy::FindServer(const SystemAddress& named) const
{
    // A server can be named by its own address or by its relay port, in which case the host part
    // is ignored. Port 0 is excluded because it means no port was assigned and several servers may
    // share it. The pointer leads into m_Servers and is good only until that vector changes.
    for (const Server& server : m_Servers)
        if (server.address == named || (server.relayPort != 0 && named.port == server.relayPort))
            return &server;
    return nullptr;
}

// 136 registers a server, 132 introduces a client to one, and 134 carries a server's message to a
// client. Other messages matter only from a client already introduced. Towards a server everything
// travels as 135, the client's address, then the inner message.
void LoopbackProxy::Handle(Packet& packet)
{
    const uint8_t identifier = IdentifierOf(packet);
    BitStream input(packet.data, packet.length);
    input.IgnoreBits(8);
    const auto client = m_Clients.find(packet.systemAddress);
    if (identifier == 136)
    {
        int32_t version = 0;
        if (!input.ReadInt32(version))
            return;
        Server server;
        server.address = packet.systemAddress;
        // A protected server's password verifier: clients are checked against it.
        bool hasVerifier = false;
        // The verifier is optional: a registration that ends before this bit counts as one without
        // a password. Once the bit is set, a short salt or digest drops the whole registration.
        if (input.ReadBit(hasVerifier) && hasVerifier)
        {
            if (!input.ReadBytes(server.verifier.salt, sizeof server.verifier.salt) ||
                !input.ReadBytes(server.verifier.digest, sizeof server.verifier.digest))
                return;
            server.checksPassword = true;
        }
        // A server that registers again (its password changed) keeps its
        // relay port; its new verifier replaces the old one.
        const auto known = std::find_if(m_Servers.begin(), m_Servers.end(),
                                        [&](const Server& entry) { return entry.address == server.address; });
        if (known != m_Servers.end())
        {
            // Must come before the record is overwritten, because the fresh one still has relay
            // port 0.
            server.relayPort = known->relayPort;
            *known = server;
        }
        else
        {
            // Ports are handed out in sequence, 40000 then 40001 by default. After 65535 the
            // 16-bit counter wraps to 0, and from then on servers get 0, meaning none.
            server.relayPort = m_NextRelayPort;
            if (m_NextRelayPort != 0)
                ++m_NextRelayPort;
            m_Servers.push_back(server);
        }
        BitStream reply;
        reply.WriteUInt8(136);
        reply.WriteInt32(kProxyVersion);
        reply.WriteUInt16(server.relayPort);
        if (server.checksPassword)
            reply.WriteBit(true);
        m_Peer->Send(reply, raknet::kHighPriority, raknet::kReliableOrdered, 0, packet.systemAddress, false);
        return;
    }
    if (identifier == 132)
    {
        int32_t version = 0;
        SystemAddress named;
        bool hasPassword = false;
        if (!input.ReadInt32(version) || !raknet::ReadSystemAddress(input, named) || !input.ReadBit(hasPassword))
            return;
        std::string password;
        if (hasPassword)
        {
            uint64_t length = 0;
            // The length is checked against the bytes left before the resize, so a huge claimed
            // value cannot cause a huge allocation. With 80 unread bits, 10 is accepted and 11 is
            // not.
            if (!input.ReadUInt64(length) || length > input.GetNumberOfUnreadBits() / 8)
                return;
            password.resize(static_cast<size_t>(length));
            if (!input.ReadBytes(reinterpret_cast<uint8_t*>(password.data()), password.size()))
                return;
        }
        bool useNat = false;
        int32_t initVersion = 0;
        if (!input.ReadBit(useNat) || !input.ReadInt32(initVersion))
            return;
        const Server* server = FindServer(named);
        // A client naming an unregistered server gets no answer and is not recorded.
        if (server == nullptr)
            return;
        const bool admitted = !server->checksPassword || raknet::CheckPasswordVerifier(password, server->verifier);
        std::fill(password.begin(), password.end(), '\0');
        if (!admitted)
        {
            // Refused here, as the server itself refuses a wrong password.
            m_Peer->RefuseConnection(packet.systemAddress, raknet::kIdInvalidPassword);
            return;
        }
        // Recorded only after admission, and this entry is what lets later traffic through in both
        // directions. Another introduction from the same client replaces its server.
        m_Clients[packet.systemAddress] = server->address;
        // Introduces the client to the server as an enveloped 131 message with the proxy's version
        // and the client's own. The password is not passed on.
        BitStream relayed;
        relayed.WriteUInt8(135);
        raknet::WriteSystemAddress(relayed, packet.systemAddress);
        relayed.WriteUInt8(131);
        relayed.WriteInt32(kProxyVersion);
        relayed.WriteInt32(initVersion);
        m_Peer->Send(relayed, raknet::kHighPriority, raknet::kReliableOrdered, 0, server->address, false);
        return;
    }
    if (identifier == 134)
    {
        // A server's message for one of its relayed clients.
        SystemAddress destination;
        if (!raknet::ReadSystemAddress(input, destination))
            return;
        const auto target = m_Clients.find(destination);
        // A server may reach only clients introduced to it, not those of another server. The
        // identifier and address fill the first seven bytes, so data[7] exists only when the
        // packet is longer than that.
        if (target == m_Clients.end() || target->second != packet.systemAddress || packet.length <= 7)
            return;
        // What follows depends on the inner identifier: a lone refusal byte ends the relay, a
        // remote call goes out through its own send function without its identifier, and the rest
        // is forwarded unchanged. A remote call with no body is not sent or counted.
        bool sent = false;
        if (packet.data[7] == raknet::kIdInvalidPassword && packet.length == 8)
        {
            // The server refused the client: it hears the refusal as from a
            // server it had connected to itself, and is no longer relayed.
            m_Clients.erase(target);
            sent = m_Peer->RefuseConnection(destination, raknet::kIdInvalidPassword);
        }
        else if (packet.data[7] == raknet::kIdRemoteCall)
            sent = packet.length > 8 && m_Peer->SendRemoteCallBytes(packet.data + 8, packet.length - 8,
                                                                    raknet::kReliableOrdered, 0, destination);
        else
        {
            BitStream inner(packet.data + 7, packet.length - 7);
            sent = m_Peer->Send(inner, raknet::kHighPriority, raknet::kReliableOrdered, 0, destination, false);
        }
        if (sent)
            ++m_Relayed;
        return;
    }
    if (client == m_Clients.end())
        return;
    // Only these kinds of client message are relayed; others end here without a reply.
    if (identifier == raknet::kIdDisconnectionNotification || identifier == raknet::kIdConnectionLost ||
        identifier >= raknet::kIdFirstApplicationMessage || identifier == raknet::kIdTimestamp ||
        identifier == raknet::kIdRemoteCall)
    {
        BitStream relayed;
        relayed.WriteUInt8(135);
        raknet::WriteSystemAddress(relayed, packet.systemAddress);
        // A client's state update comes behind the 133 prefix, which is the
        // proxy's and is not passed on.
        const uint32_t skipped = identifier == 133 ? 1 : 0;
        m_PrefixedStates += static_cast<int32_t>(skipped);
        // For a packet of 133, 5, 6 the server receives 135, the client's address, 5, 6; without
        // the prefix the packet is copied whole.
        relayed.WriteBytes(packet.data + skipped, packet.length - skipped);
        // Copied out of the map because erasing the client below invalidates the iterator, and the
        // address is still needed for the send.
        const SystemAddress server = client->second;
        if (identifier == raknet::kIdDisconnectionNotification || identifier == raknet::kIdConnectionLost)
        {
            // A lost connection is reported to the server as a plain disconnection, so it has one
            // case to handle. The forwarded copy built above is not used, and the notice does not
            // add to m_Relayed.
            BitStream left;
            left.WriteUInt8(135);
            raknet::WriteSystemAddress(left, packet.systemAddress);
            left.WriteUInt8(raknet::kIdDisconnectionNotification);
            m_Clients.erase(client);
            m_Peer->Send(left, raknet::kHighPriority, raknet::kReliableOrdered, 0, server, false);
            return;
        }
        if (m_Peer->Send(relayed, raknet::kHighPriority, raknet::kReliableOrdered, 0, server, false))
            ++m_Relayed;
    }
}

// ---- Tester ------------------------------------------------------------------

void LoopbackTester::PeerDeleter::operator()(raknet::RakPeerInterface* peer) const
{
    // Connect-back peers come from the factory and must go back to it, so the unique_ptr must not
    // call delete on them.
    raknet::RakNetworkFactory::DestroyRakPeerInterface(peer);
}

// Answers NAT type requests at once with the configured byte. A reachability test is answered at
// once only if no attempt can be started; otherwise the verdict comes later through
// PumpConnectBacks.
void LoopbackTester::Handle(Packet& packet)
{
    const uint8_t identifier = IdentifierOf(packet);
    if (identifier == raknet::kIdNatTypeDetectionRequest)
    {
        BitStream reply;
        reply.WriteUInt8(raknet::kIdNatTypeDetectionResult);
        reply.WriteUInt8(m_NatType);
        m_Peer->SendPluginMessage(reply, raknet::kReliableOrdered, packet.systemAddress);
        return;
    }
    if (identifier != kTestRequest)
        return;
    BitStream input(packet.data, packet.length);
    int32_t port = 0;
    if (!input.IgnoreBits(8) || !input.ReadInt32(port))
        return;
    // The range is checked on the 32-bit value before the cast to uint16_t; otherwise 65537 would
    // turn into port 1.
    if (m_ConnectBack && port > 0 && port <= 65535)
    {
        ConnectBack back;
        back.peer.reset(raknet::RakNetworkFactory::GetRakPeerInterface());
        back.requester = packet.systemAddress;
        raknet::SocketDescriptor socket;
        socket.hostAddress = "127.0.0.1";
        // The attempt goes to the requester's address with the port named in the request. Connect
        // only starts it, so the peer is kept in m_ConnectBacks until its outcome arrives. If
        // either call fails, back is destroyed on leaving the block, and the requester is told
        // below.
        if (back.peer->Startup(1, 0, &socket, 1, 0) &&
            back.peer->Connect(packet.systemAddress.ToString(false).c_str(), static_cast<uint16_t>(port), nullptr, 0, 4,
                               250))
        {
            m_ConnectBacks.push_back(std::move(back));
            return;
        }
    }
    // Reached when connecting back is switched off, the port is out of range, or the attempt could
    // not be started.
    BitStream reply;
    reply.WriteUInt8(kNotReached);
    m_Peer->Send(reply, raknet::kHighPriority, raknet::kReliable, 0, packet.systemAddress, false);
}

// Has to be called alongside Pump, which reads only the main peer. Success just closes the entry
// and sends the requester nothing; a failed attempt sends kNotReached.
void LoopbackTester::PumpConnectBacks()
{
    for (ConnectBack& back : m_ConnectBacks)
        while (Packet* packet = back.peer->Receive())
        {
            // Read before the packet is freed, since its data goes with it.
            const uint8_t identifier = IdentifierOf(*packet);
            back.peer->DeallocatePacket(packet);
            // Each attempt gets a single verdict. Later packets, such as a disconnect after
            // success, are still taken off the queue but cause no second reply.
            if (back.done)
                continue;
            if (identifier == raknet::kIdConnectionRequestAccepted)
                back.done = true;
            else if (identifier == raknet::kIdConnectionAttemptFailed ||
                     identifier == raknet::kIdNoFreeIncomingConnections || identifier == raknet::kIdInvalidPassword)
            {
                // The requester could not be reached from outside.
                back.done = true;
                BitStream reply;
                reply.WriteUInt8(kNotReached);
                // Goes through the service's main peer, where the requester's connection is,
                // because the connect-back peer has none to it.
                m_Peer->Send(reply, raknet::kHighPriority, raknet::kReliable, 0, back.requester, false);
            }
        }
}
} // namespace netlab
