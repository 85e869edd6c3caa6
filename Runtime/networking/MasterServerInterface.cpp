/*
 * Advertises a running game as a row in a master server's table and fetches the list of hosts for
 * a game type. Registration travels over the network manager's peer, queries over a second peer
 * that this class owns. Connecting does not finish in the call that starts it: RegisterHost and
 * QueryHostList set a pending flag and return, and the acceptance packet makes PacketHandler clear
 * the flag and call them again with the stored names. NetworkUpdate resends a changed row at
 * intervals and reads the query peer's packets. Both paths share m_MasterServerAddress and
 * m_GameType.
 */
#include "Runtime/networking/MasterServerInterface.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "Runtime/networking/NetworkEndpoints.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/services/ActiveObjectMessages.h"

using raknet::BitStream;
using raknet::DatabaseCell;
using raknet::Packet;
using raknet::SystemAddress;

namespace
{
// The order is that of m_Cells: RefreshCells fills, compares and logs the cells by these
// positions, so a reordering must be made there too.
constexpr const char* kColumnNames[MasterServerInterface::kCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
constexpr int32_t kMaxInternalAddresses = 10;
constexpr size_t kAddressSlot = 16;
// Seconds. RegisterHost drops calls that come sooner than this after the last row sent, by itself
// or by HostUpdate.
constexpr double kRegistrationInterval = 2.0;
// Seconds since the last QueryHostList call, after which NetworkUpdate shuts the query peer down
// if no registration is active or pending.
constexpr double kQueryPeerIdleSeconds = 20.0;

// Every interface alive (tests run more than one, each bound to a manager).
std::vector<MasterServerInterface*> s_Interfaces;

// The value tells the receivers what happened. For kOnMasterServerEvent this code sends 0 for an
// empty game type, 1 for an empty game name, 2 for a host that is not running, 3 for a received
// row identifier and 4 for a received host list. Connection events carry a negative number for a
// local failure or the packet identifier.
void SendEvent(const ScriptMessageId& message, int32_t value)
{
    MessageData data;
    data.m_ParameterClass = message.GetParameterClass();
    data.m_Int = value;
    SendMessageToActiveGameObjects(message, data);
}

int32_t DebugLevel(const NetworkManager* manager)
{
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

DatabaseCell NumberCell(const char* column, double value)
{
    return raknet::MakeDatabaseCell(raknet::kDatabaseNumber, value, {}, column);
}

DatabaseCell BytesCell(const char* column, raknet::DatabaseCellType type, std::string bytes)
{
    return raknet::MakeDatabaseCell(type, 0.0, std::move(bytes), column);
}

// Null stands both for a row that is too short and for a cell marked absent, so callers need one
// test. The pointer refers into the row and is good only while the row is left unchanged.
const DatabaseCell* CellAt(const raknet::DatabaseRow& row, size_t index)
{
    return index < row.cells.size() && row.cells[index].present ? &row.cells[index] : nullptr;
}

// A missing cell and one of another type both read as 0.0. Where zero must be told from missing,
// as for the port, the cell itself has to be examined.
double NumberAt(const raknet::DatabaseRow& row, size_t index)
{
    const DatabaseCell* cell = CellAt(row, index);
    return cell != nullptr && cell->type == raknet::kDatabaseNumber ? cell->number : 0.0;
}

// Truncates toward zero, so 3.9 gives 3. The range is tested first because converting a double
// that does not fit an int32_t is undefined; 2147483648.0 therefore gives 0.
int32_t ToInt(double value)
{
    // A NaN is the one value that differs from itself.
    if (!(value == value) || value > 2147483647.0 || value < -2147483648.0)
        return 0;
    return static_cast<int32_t>(value);
}
} // namespace

// ---- Interface addresses -------------------------------------------------------

bool SystemNetworkInterfaces(std::vector<NetworkInterfaceAddress>& out, int& errorNumber)
{
    // Appends one entry per address, so an interface with several addresses appears several times.
    // errorNumber is written only on failure.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        // Read at once, before another library call can overwrite errno.
        errorNumber = errno;
        return false;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // getifaddrs may list an interface that has no address; the family test below would then
        // read through null.
        if (entry->ifa_addr == nullptr)
            continue;
        NetworkInterfaceAddress address;
        address.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.ipv4 = entry->ifa_addr->sa_family == AF_INET;
        if (address.ipv4)
            address.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        out.push_back(address);
    }
    freeifaddrs(list);
    return true;
}

// Returns the dotted text of up to ten IPv4 addresses of interfaces that are up, in the order the
// source gives them. The source is a parameter so that another list can be supplied; a null or
// failing source gives an empty result and a logged error.
std::vector<std::string> ListInternalAddresses(NetworkInterfaceSource source)
{
    std::vector<std::string> addresses;
    std::vector<NetworkInterfaceAddress> interfaces;
    int errorNumber = 0;
    if (source == nullptr || !source(interfaces, errorNumber))
    {
        NetworkError("Error getting interface addresses: %s", std::strerror(errorNumber));
        return addresses;
    }
    for (const NetworkInterfaceAddress& entry : interfaces)
    {
        if (!entry.up || !entry.ipv4)
            continue;
        in_addr value{};
        value.s_addr = htonl(entry.address);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &value, text, sizeof text) == nullptr)
        {
            NetworkError("%s: inet_ntop failed!\n", entry.name.c_str());
            continue;
        }
        // Loopback means nothing to another machine. It is dropped before the limit is tested, so
        // it does not use up one of the ten places.
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        if (static_cast<int32_t>(addresses.size()) >= kMaxInternalAddresses)
            break;
        addresses.push_back(text);
    }
    return addresses;
}

// ---- The query reply --------------------------------------------------------------

bool ParseHostListReply(const uint8_t* data, uint32_t length, const std::string& gameType, std::vector<HostData>& hosts)
{
    // At least the identifier byte must be there, otherwise length - 1 below would wrap round to a
    // huge size.
    if (data == nullptr || length < 1)
        return false;
    BitStream input(data + 1, length - 1);
    raknet::DatabaseTable table;
    // The result is returned at the end instead of being tested here, so rows present in the table
    // still become hosts when the read reports failure.
    const bool read = raknet::ReadDatabaseTable(input, table);
    for (const raknet::DatabaseRow& row : table.rows)
    {
        // A reply row holds more than the cells a host sends. The first seven columns sit four
        // places later than in m_Cells (NAT 0 at 4, port 6 at 10), the guid is at 11 and the
        // comment, column 7, is at 12.
        const DatabaseCell* name = CellAt(row, 5);
        const DatabaseCell* addresses = CellAt(row, 9);
        const DatabaseCell* port = CellAt(row, 10);
        const DatabaseCell* comment = CellAt(row, 12);
        // Name, addresses, port and comment are required with the right type, and port 0 is
        // refused. One bad row is skipped and the others are kept. The NAT, player and password
        // numbers may be missing and then read as 0.
        if (name == nullptr || name->type != raknet::kDatabaseText || addresses == nullptr ||
            addresses->type != raknet::kDatabaseBinary || port == nullptr || port->type != raknet::kDatabaseNumber ||
            port->number == 0.0 || comment == nullptr || comment->type != raknet::kDatabaseText)
        {
            NetworkError("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = ToInt(NumberAt(row, 4));
        // Taken from the caller, not from the row.
        host.gameType = gameType;
        host.gameName = name->bytes;
        host.connectedPlayers = ToInt(NumberAt(row, 6));
        host.playerLimit = ToInt(NumberAt(row, 7));
        host.passwordProtected = NumberAt(row, 8) != 0.0;
        host.port = ToInt(port->number);
        // Optional: without a text cell here the row is still accepted and the guid keeps its
        // initial value.
        if (const DatabaseCell* guid = CellAt(row, 11); guid != nullptr && guid->type == raknet::kDatabaseText)
            host.guid = guid->bytes;
        host.comment = comment->bytes;
        const std::string& slots = addresses->bytes;
        // 32 bytes are two slots, while 20 bytes are logged as malformed. The host is listed in
        // either case, in the second one without addresses.
        if (slots.size() % kAddressSlot != 0)
            NetworkError("Malformed data inside IP information packet. Size was %f", static_cast<double>(slots.size()));
        else
            for (size_t offset = 0; offset < slots.size(); offset += kAddressSlot)
            {
                // A slot need not end in a zero: copy at most 16 bytes and end them.
                char text[kAddressSlot + 1] = {};
                std::memcpy(text, slots.data() + offset, kAddressSlot);
                // A slot that begins with a zero ends the list; slots after it are not read.
                if (text[0] == '\0')
                    break;
                host.ip.push_back(text);
            }
        hosts.push_back(std::move(host));
    }
    return read;
}

// The message is an identifier byte, a 32-bit length and that many bytes of text. The output is
// assigned only on success.
bool ReadMasterServerText(const uint8_t* data, uint32_t length, std::string& text)
{
    if (data == nullptr)
        return false;
    BitStream input(data, length);
    int32_t size = 0;
    if (!input.IgnoreBits(8) || !input.ReadInt32(size))
        return false;
    // The lower bound comes first so that a negative size cannot turn into a large unsigned one,
    // and the upper bound comes before the buffer is allocated from a number the sender chose. In
    // a 9-byte message 4 bytes remain after the header, so a size of 5 is refused.
    if (size < 1 || static_cast<uint32_t>(size) > input.GetNumberOfUnreadBits() / 8)
        return false;
    // Copied into a buffer of its own length plus the end: the text need not
    // end in a zero, and one inside it ends what is logged.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (!input.ReadBytes(reinterpret_cast<uint8_t*>(buffer.data()), static_cast<size_t>(size)))
        return false;
    text = buffer.data();
    return true;
}

// Reads the new master server first and the facilitator second, after the identifier byte. On
// false the first output may already have been written, so neither should be used.
bool ReadMasterServerRedirect(const uint8_t* data, uint32_t length, SystemAddress& master, SystemAddress& facilitator)
{
    if (data == nullptr)
        return false;
    BitStream input(data, length);
    return input.IgnoreBits(8) && raknet::ReadSystemAddress(input, master) &&
           raknet::ReadSystemAddress(input, facilitator);
}

// ---- The manager ------------------------------------------------------------------

VELTO_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, "MasterServerInterface", "", MasterServerInterface::kClassID,
                             kClassFlagsNone)

template <typename TransferFunction>
void MasterServerInterface::TransferFields(TransferFunction& transfer)
{
    // Nothing of this class is added to the transfer; the update rate and the dedicated flag get
    // their values from Reset and Quit here, not from stored data.
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(MasterServerInterface)

MasterServerInterface* MasterServerInterfaceInstance()
{
    // The cast is unchecked: the slot must hold either null or an object of this class.
    return static_cast<MasterServerInterface*>(GetManagerFromTable(kMasterServerInterfaceSlot));
}

// The instance in the manager table is preferred; the others are then searched in the order they
// were made. An interface with no manager of its own matches the global one, because
// GetNetworkManager falls back to it. Null when none matches.
MasterServerInterface* MasterServerInterfaceOf(const NetworkManager* manager)
{
    if (manager == nullptr)
        return nullptr;
    if (MasterServerInterface* instance = MasterServerInterfaceInstance();
        instance != nullptr && instance->GetNetworkManager() == manager)
        return instance;
    for (MasterServerInterface* master : s_Interfaces)
        if (master->GetNetworkManager() == manager)
            return master;
    return nullptr;
}

double MasterServerInterface::WallClockSeconds()
{
    using namespace std::chrono;
    // Converting to a double duration keeps the fraction of a second: 1500 milliseconds become
    // 1.5.
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
    m_QueryPeer = raknet::RakNetworkFactory::GetRakPeerInterface();
    // A binaryAddress of 0 means not resolved yet. The host name is looked up on first use by
    // ResolveMasterServerAddress, not here.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = GetNetworkEndpointSettings().masterServer.port;
    // Starts the idle time now, so that it is not measured from zero.
    m_LastQueryTime = Now();
    s_Interfaces.push_back(this);
}

MasterServerInterface::~MasterServerInterface()
{
    s_Interfaces.erase(std::remove(s_Interfaces.begin(), s_Interfaces.end(), this), s_Interfaces.end());
    // The plug-in knows the peer it is attached to (a peer destroyed first
    // has already detached it); the network manager may be gone by now.
    if (raknet::RakPeerInterface* peer = m_RegistrationDatabase.GetPeer())
        peer->DetachPlugin(&m_RegistrationDatabase);
    // The plug-in is a member of this object, so it is detached while the peer still exists; the
    // peer is destroyed on the next line.
    m_QueryPeer->DetachPlugin(&m_QueryDatabase);
    raknet::RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    m_QueryPeer = nullptr;
}

// Restores the two settings only. The state of a registration or query in progress is left as it
// is; Quit clears that.
void MasterServerInterface::Reset()
{
    Super::Reset();
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

// An interface bound to its own manager uses that one, otherwise the global one. The result can be
// null, which the callers that may run without a manager test for.
NetworkManager* MasterServerInterface::GetNetworkManager() const
{
    return m_NetworkManager != nullptr ? m_NetworkManager : NetworkManagerInstance();
}

// Returns true when the row differs from the last one built, and then m_Cells holds the new one.
// On false m_Cells is unchanged and still usable. The manager must exist.
bool MasterServerInterface::RefreshCells()
{
    NetworkManager* manager = GetNetworkManager();
    raknet::RakPeerInterface* peer = manager->GetPeer();
    std::vector<std::string> addresses = ListInternalAddresses(m_InterfaceSource);
    if (addresses.empty())
        NetworkError("Could not retrieve internal IP address. Host registration failed.");
    std::string addressCell;
    for (const std::string& address : addresses)
    {
        std::string slot = address.substr(0, kAddressSlot);
        slot.resize(kAddressSlot, '\0');
        addressCell += slot;
    }
    // On a server that is not dedicated the host plays too and takes a place of its own. With 3
    // connected players and 8 allowed connections the row says 4 of 9; a dedicated server says 3
    // of 8.
    const int32_t extra = m_DedicatedServer ? 0 : 1;
    const double nat = manager->GetUseNat() ? 1.0 : 0.0;
    const double players = static_cast<double>(manager->GetPlayers().size()) + extra;
    const double limit = static_cast<double>(manager->GetMaxConnections()) + extra;
    const double password = peer->GetIncomingPassword().empty() ? 0.0 : 1.0;
    const double port = peer->IsActive() ? static_cast<double>(peer->GetLocalPort()) : 0.0;
    // m_CellsSet is tested first because m_Cells may still be empty and must not be indexed. The
    // numbers are whole values held in doubles, so exact comparison is right. An empty address
    // cell never counts as unchanged.
    if (m_CellsSet && m_Cells[0].number == nat && m_Cells[1].bytes == m_GameName && !addressCell.empty() &&
        m_Cells[5].bytes == addressCell && m_Cells[2].number == players && m_Cells[3].number == limit &&
        m_Cells[4].number == password && m_Cells[6].number == port && m_Cells[7].bytes == m_Comment)
        return false;
    m_Cells.clear();
    m_Cells.push_back(NumberCell(kColumnNames[0], nat));
    m_Cells.push_back(BytesCell(kColumnNames[1], raknet::kDatabaseText, m_GameName));
    m_Cells.push_back(NumberCell(kColumnNames[2], players));
    m_Cells.push_back(NumberCell(kColumnNames[3], limit));
    m_Cells.push_back(NumberCell(kColumnNames[4], password));
    m_Cells.push_back(BytesCell(kColumnNames[5], raknet::kDatabaseBinary, addressCell));
    m_Cells.push_back(NumberCell(kColumnNames[6], port));
    m_Cells.push_back(BytesCell(kColumnNames[7], raknet::kDatabaseText, m_Comment));
    m_CellsSet = true;
    return true;
}

bool MasterServerInterface::ResolveMasterServerAddress()
{
    // A resolved address, or one set by a redirect, is kept until Quit sets it back to 0.
    if (m_MasterServerAddress.binaryAddress != 0)
        return true;
    const NetworkEndpoint& endpoint = GetNetworkEndpointSettings().masterServer;
    SystemAddress resolved;
    // The end point's port: the arguments that set it are read after the
    // global managers are made.
    if (!resolved.FromHostName(endpoint.host.c_str(), endpoint.port))
    {
        NetworkError("Cannot resolve master server address, you must be connected to the internet before using it or "
                     "set the address to something accessible to you.");
        return false;
    }
    // Assigned only after success, so a failed lookup leaves the address at 0 and the next call
    // tries again.
    m_MasterServerAddress = resolved;
    return true;
}

// True only when the manager's peer is connected already. False covers both a failure and an
// attempt that has just begun; m_RegistrationPending tells them apart. Callers simply return on
// false, and after an attempt that succeeds PacketHandler resumes with RegisterHost.
bool MasterServerInterface::EnsureConnectedForRegistration()
{
    if (!ResolveMasterServerAddress())
        return false;
    NetworkManager* manager = GetNetworkManager();
    raknet::RakPeerInterface* peer = manager->GetPeer();
    if (peer->IsConnected(m_MasterServerAddress) && peer->IsActive())
        return true;
    if (!peer->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 12, 500))
    {
        NetworkError("Internal error while attempting to connect to master server\n");
        SendEvent(kOnFailedToConnectToMasterServer, -5);
        return false;
    }
    NetworkLog(DebugLevel(manager), kNetworkInfo, "Attempting to connect to master server at %s:%d",
               m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port);
    // Set only once the attempt has started. After a failed start it stays as it was, so a later
    // call is not held back by it.
    m_RegistrationPending = true;
    return false;
}

// With withIdentifier the row named by m_RowIdentifier is meant. Without it the identifier may
// still be -1, which is passed as 4294967295 beside the false flag. Only sends the plug-in
// accepted are counted.
bool MasterServerInterface::SendRowUpdate(bool withIdentifier)
{
    const bool sent =
        m_RegistrationDatabase.UpdateRow(m_GameType, m_VersionStamp, "", raknet::kDatabaseUpdateOrAdd, withIdentifier,
                                         static_cast<uint32_t>(m_RowIdentifier), m_Cells, m_MasterServerAddress);
    if (sent)
        ++m_RowUpdatesSent;
    return sent;
}

// A first registration usually passes through here twice. The first call stores the names, starts
// connecting and returns; the acceptance packet calls again with the same names, and that call
// sends the row. The first call does not touch m_LastHostUpdate, so it does not make the second
// one fall under the two-second limit.
void MasterServerInterface::RegisterHost(const char* gameType, const char* gameName, const char* comment)
{
    // Dropped without an error or an event.
    if (m_RegistrationPending || Now() - m_LastHostUpdate < kRegistrationInterval)
        return;
    const std::string type = gameType != nullptr ? gameType : "";
    const std::string name = gameName != nullptr ? gameName : "";
    NetworkManager* manager = GetNetworkManager();
    if (type.empty())
    {
        NetworkError("Empty game type given during host registration, aborting");
        SendEvent(kOnMasterServerEvent, 0);
        return;
    }
    if (name.empty())
    {
        NetworkError("Empty game name given during host registration, aborting");
        SendEvent(kOnMasterServerEvent, 1);
        return;
    }
    // The null test must come first, since the other two go through the manager. Port 0 would give
    // a row nobody can connect to, and ParseHostListReply refuses such rows.
    if (manager == nullptr || !manager->GetPeer()->IsActive() || manager->GetPeer()->GetLocalPort() == 0)
    {
        NetworkError("It's not possible to register a host until it is running.");
        SendEvent(kOnMasterServerEvent, 2);
        return;
    }
    // Stored before connecting, because PacketHandler reads them back for the second call.
    m_GameType = type;
    m_GameName = name;
    m_Comment = comment != nullptr ? comment : "";
    manager->GetPeer()->AttachPlugin(&m_RegistrationDatabase);
    if (!EnsureConnectedForRegistration())
        return;
    // The result is ignored on purpose of the call: a registration is sent even when the row is
    // unchanged, unlike an update in HostUpdate.
    RefreshCells();
    m_LastHostUpdate = Now();
    SendRowUpdate(false);
    NetworkLog(DebugLevel(manager), kNetworkDetail,
               "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, "
               "\"%s\"",
               manager->GetUseNat() ? "" : "non-", m_GameName.c_str(), static_cast<int32_t>(m_Cells[2].number),
               static_cast<int32_t>(m_Cells[3].number),
               m_Cells[4].number != 0.0 ? "password protected" : "not password protected", m_Comment.c_str());
    // From here on NetworkUpdate sends periodic updates and no longer shuts down the query peer
    // for being idle.
    m_Registered = true;
}

// Sends the row only if it changed. Without a change m_LastHostUpdate stays put, so once the
// interval has passed NetworkUpdate calls this every time and the next change goes out without a
// further wait.
void MasterServerInterface::HostUpdate()
{
    // The connection is tested first because RefreshCells records the new row as the current one;
    // run without a connection, it would make the next call see no change and send nothing.
    if (!EnsureConnectedForRegistration() || !RefreshCells())
        return;
    m_LastHostUpdate = Now();
    const int32_t level = DebugLevel(GetNetworkManager());
    // -1 means that the master server has not yet told us the row's identifier, so the row is sent
    // as a new one.
    if (m_RowIdentifier != -1)
    {
        SendRowUpdate(true);
        NetworkLog(level, kNetworkInfo, "Sent host update to master server with identifier %d", m_RowIdentifier);
    }
    else
    {
        SendRowUpdate(false);
        NetworkLog(level, kNetworkInfo, "Sent new host update to master server");
    }
    m_Registered = true;
}

// Needs a connected query peer. The answer comes later as a packet that PacketHandler turns into
// m_HostList.
void MasterServerInterface::SendQuery()
{
    if (!m_QueryDatabase.QueryTable(m_GameType, m_VersionStamp, "", m_MasterServerAddress))
        NetworkError("Failed to send the host list query to the master server.");
}

void MasterServerInterface::QueryHostList(const char* gameType)
{
    // Set before the tests below, so even a call that is dropped keeps the query peer from being
    // shut down as idle.
    m_LastQueryTime = Now();
    // A query is already waiting for the connection; the acceptance packet clears the flag and
    // calls this again.
    if (m_QueryPending)
        return;
    const std::string type = gameType != nullptr ? gameType : "";
    if (type.empty())
    {
        NetworkError("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for the repeated call after connecting and for the reply, whose hosts are labelled with
    // it.
    m_GameType = type;
    if (!ResolveMasterServerAddress())
        return;
    // An open connection is used at once, without the pending flag.
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        SendQuery();
        return;
    }
    // The peer may have been shut down since the last query, by the idle limit, a redirect or
    // Quit, and is then started again here.
    if (!m_QueryPeer->IsActive())
    {
        raknet::SocketDescriptor socket;
        if (!m_QueryPeer->Startup(1, 30, &socket, 1, 0))
        {
            SendEvent(kOnFailedToConnectToMasterServer, -2);
            return;
        }
    }
    m_QueryPeer->AttachPlugin(&m_QueryDatabase);
    if (!m_QueryPeer->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 12,
                              500))
    {
        if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
            NetworkError("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            NetworkError("Internal error while attempting to connect to master server.");
            SendEvent(kOnFailedToConnectToMasterServer, -3);
        }
    }
    m_QueryPending = true;
}

// Stops the peer but keeps the object, so QueryHostList can start it again. Only the destructor
// destroys it.
void MasterServerInterface::ShutdownQueryPeer(uint32_t blockMs)
{
    m_QueryPeer->Shutdown(blockMs, 0, raknet::kLowPriority);
}

void MasterServerInterface::NetworkUpdate()
{
    // The update rate is in seconds, and 0 or less turns periodic updates off. The comparison is
    // strict: at 10, a row sent at second 100 is looked at again after second 110. While a
    // connection attempt is pending the update waits for it.
    if (m_UpdateRate > 0 && m_Registered && Now() - m_LastHostUpdate > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_RegistrationPending)
        HostUpdate();
    // Placed after the host update, which goes over the manager's peer and must run even when the
    // query peer is stopped.
    if (!m_QueryPeer->IsActive())
        return;
    if (!m_Registered && !m_RegistrationPending && Now() - m_LastQueryTime > kQueryPeerIdleSeconds)
        ShutdownQueryPeer(50);
    // Tested again for each packet, because handling one may shut the peer down.
    while (m_QueryPeer->IsActive())
    {
        Packet* packet = m_QueryPeer->Receive();
        if (packet == nullptr)
            break;
        PacketHandler(*packet);
        // The handler may have shut the peer down (a redirect), which leaves
        // this packet ours to free.
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = GetNetworkManager();
    if (manager != nullptr)
    {
        raknet::RakPeerInterface* peer = manager->GetPeer();
        // Removal needs the identifier, the game type and a live connection, so it must come
        // before the fields are cleared below. If one is missing no removal is sent, but the local
        // state is cleared all the same.
        if (m_RowIdentifier != -1 && !m_GameType.empty() && peer->IsConnected(m_MasterServerAddress))
            m_RegistrationDatabase.RemoveRow(m_GameType, m_VersionStamp, "", static_cast<uint32_t>(m_RowIdentifier),
                                             m_MasterServerAddress);
        if (manager->GetPeerType() == kNetworkServer)
            peer->DetachPlugin(&m_RegistrationDatabase);
    }
    m_RowIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

// Returns the object to its unregistered, unresolved state and restores the settings that Reset
// sets. It sends no row removal to the master server; UnregisterHost does that, and needs the
// address and names cleared here.
void MasterServerInterface::Quit()
{
    ShutdownQueryPeer(100);
    m_HostList.clear();
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_Registered = false;
    m_RowIdentifier = -1;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::Redirect(Packet& packet)
{
    SystemAddress master;
    SystemAddress facilitator;
    if (!ReadMasterServerRedirect(packet.data, packet.length, master, facilitator))
    {
        NetworkError("Redirect from the master server ignored: the message is too short.");
        return;
    }
    NetworkManager* manager = GetNetworkManager();
    // Copied because the member is overwritten below while the connection to the old server still
    // has to be named and closed.
    const SystemAddress old = m_MasterServerAddress;
    manager->ChangeFacilitator(facilitator);
    manager->SetOldMasterServerAddress(old);
    // Must be set before HostUpdate or QueryHostList runs, since both connect to this member.
    m_MasterServerAddress = master;
    m_RegistrationPending = false;
    m_Registered = false;
    const int32_t level = manager->GetDebugLevel();
    if (manager->GetPeerType() == kNetworkServer)
    {
        manager->GetPeer()->CloseConnection(old, true, 0, raknet::kLowPriority);
        NetworkLog(level, kNetworkInfo, "Redirecting master server host updates to %s", master.ToString().c_str());
        NetworkLog(level, kNetworkInfo, "Changing facilitator location to %s", facilitator.ToString().c_str());
        // The new server is usually not connected yet, so this starts the connection, and the
        // acceptance packet then registers the host there.
        HostUpdate();
        return;
    }
    NetworkLog(level, kNetworkInfo, "Redirecting master server host list queries to %s", master.ToString().c_str());
    NetworkLog(level, kNetworkInfo, "Changing facilitator location to %s", facilitator.ToString().c_str());
    ShutdownQueryPeer(200);
    m_QueryPeer->DetachPlugin(&m_QueryDatabase);
    // Otherwise QueryHostList below would return at once and the new server would not be asked.
    m_QueryPending = false;
    const std::string type = m_GameType;
    QueryHostList(type.c_str());
}

// Logged whatever the debug level. A malformed message is dropped without an error.
void MasterServerInterface::LogText(Packet& packet)
{
    std::string text;
    if (ReadMasterServerText(packet.data, packet.length, text))
        NetworkLog(0, kNetworkAlways, "Message from master server: %s", text.c_str());
}

void MasterServerInterface::PacketHandler(Packet& packet)
{
    NetworkManager* manager = GetNetworkManager();
    const int32_t level = DebugLevel(manager);
    const std::string sender = packet.systemAddress.ToString();
    // An empty packet reads as identifier 0, so its data is not touched.
    const uint8_t identifier = packet.length > 0 ? packet.data[0] : 0;
    switch (identifier)
    {
    case raknet::kIdConnectionRequestAccepted:
        NetworkLog(level, kNetworkInfo, "Connected to master server at %s", sender.c_str());
        if (m_RegistrationPending)
        {
            // Cleared before the call, because RegisterHost returns at once while it is set. The
            // same holds for m_QueryPending and QueryHostList below.
            m_RegistrationPending = false;
            const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
            RegisterHost(type.c_str(), name.c_str(), comment.c_str());
        }
        if (m_QueryPending)
        {
            m_QueryPending = false;
            const std::string type = m_GameType;
            QueryHostList(type.c_str());
        }
        return;
    case raknet::kIdConnectionAttemptFailed:
        NetworkError("Failed to connect to master server at %s", sender.c_str());
        SendEvent(kOnFailedToConnectToMasterServer, raknet::kIdConnectionAttemptFailed);
        m_RegistrationPending = false;
        m_Registered = false;
        return;
    case raknet::kIdAlreadyConnected:
        NetworkError("Already connected to the master server, the server probably hasn't cleaned up because of an "
                     "abrupt disconnection.");
        SendEvent(kOnFailedToConnectToMasterServer, raknet::kIdAlreadyConnected);
        m_QueryPending = false;
        return;
    case raknet::kIdDisconnectionNotification:
        NetworkLog(level, kNetworkInfo, "Disconnected from master server");
        SendEvent(kOnDisconnectedFromMasterServer, raknet::kIdDisconnectionNotification);
        m_QueryPending = false;
        return;
    case raknet::kIdConnectionLost:
        // A server reconnects by itself and sends no event. Clearing m_Registered stops the
        // periodic updates until a row has been sent again.
        if (manager != nullptr && manager->GetPeerType() == kNetworkServer)
        {
            NetworkLog(level, kNetworkInfo, "Lost connection to master server, reconnecting and resending host info");
            m_RegistrationPending = false;
            m_Registered = false;
            HostUpdate();
            return;
        }
        NetworkError("Connection with master server lost");
        SendEvent(kOnDisconnectedFromMasterServer, raknet::kIdConnectionLost);
        m_QueryPending = false;
        return;
    case raknet::kIdConnectionBanned:
        NetworkError("Temporarily banned from the master server");
        SendEvent(kOnFailedToConnectToMasterServer, raknet::kIdConnectionBanned);
        return;
    case raknet::kIdDatabaseQueryReply:
        NetworkLog(level, kNetworkInfo, "Incoming host list query response from master server.");
        // The parser appends, so the old list is emptied first. The event follows even when the
        // reply held no usable host, so receivers must expect an empty list.
        m_HostList.clear();
        ParseHostListReply(packet.data, packet.length, m_GameType, m_HostList);
        ++m_HostListReplies;
        SendEvent(kOnMasterServerEvent, 4);
        return;
    case raknet::kIdDatabaseUnknownTable:
        NetworkError("Unkown game type");
        return;
    case raknet::kIdDatabaseIncorrectPassword:
        NetworkError("Incorrect master server password");
        return;
    case kRowIdentifier:
    {
        // The message is the identifier byte followed by a 32-bit row number. A shorter one leaves
        // m_RowIdentifier unchanged and sends no event.
        BitStream input(packet.data, packet.length);
        uint32_t row = 0;
        if (!input.IgnoreBits(8) || !input.ReadUInt32(row))
        {
            NetworkError("Row identifier from the master server ignored: the message is too short.");
            return;
        }
        NetworkLog(level, kNetworkInfo, "Received identifier %u from master server", row);
        // Stored before the event, so that its receivers see it.
        m_RowIdentifier = static_cast<int32_t>(row);
        SendEvent(kOnMasterServerEvent, 3);
        return;
    }
    case kRedirect:
        Redirect(packet);
        return;
    case kText:
        LogText(packet);
        return;
    default:
        NetworkError("Unknown message from master server (%s) %d", sender.c_str(), identifier);
        return;
    }
}
