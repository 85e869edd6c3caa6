/*
 * Runs one peer of a session as server or client: each frame it drains the peer's packets, sorts
 * them by sender and identifier, and then sends the view states. A client joins in steps: a
 * connection request, the accepted connection, its init message, and the server's reply with a
 * player ID and view ID batches; that reply is what makes it a client. The peer type, player
 * table, scope indices and view ID allocator are shared by these steps, and Disconnect takes the
 * session back to its start. Script receivers may call back into the manager, so the handlers
 * settle their state before a message or look it up again after it.
 */
#include "Runtime/networking/NetworkManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/networking/MasterServerInterface.h"
#include "Runtime/networking/NetworkEndpoints.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/services/ActiveObjectMessages.h"

using raknet::BitStream;
using raknet::Packet;
using raknet::SystemAddress;

// Registered in this order at start-up. Each carries an int; the script
// type named last is what a script handler may take it as.
ScriptMessageId kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kMessageSendToScripts,
                                                 GetMessageParameterClass(kMessageParameterInt),
                                                 "NetworkConnectionError");
ScriptMessageId kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kMessageSendToScripts,
                                                GetMessageParameterClass(kMessageParameterInt), "NetworkDisconnection");
ScriptMessageId kOnMasterServerEvent("OnMasterServerEvent", kMessageSendToScripts,
                                     GetMessageParameterClass(kMessageParameterInt), "MasterServerEvent");
ScriptMessageId kOnServerInitialized("OnServerInitialized", kMessageSendToScripts,
                                     GetMessageParameterClass(kMessageParameterInt), "NetworkPlayer");
ScriptMessageId kOnPlayerConnected("OnPlayerConnected", kMessageSendToScripts,
                                   GetMessageParameterClass(kMessageParameterInt), "NetworkPlayer");
// Declared without a parameter class, so it goes out through the SendScriptMessage overload that
// takes no value.
ScriptMessageId kOnConnectedToServer("OnConnectedToServer", kMessageSendToScripts);
ScriptMessageId kOnPlayerDisconnected("OnPlayerDisconnected", kMessageSendToScripts,
                                      GetMessageParameterClass(kMessageParameterInt), "NetworkPlayer");
ScriptMessageId kOnDisconnectedFromServer("OnDisconnectedFromServer", kMessageSendToScripts,
                                          GetMessageParameterClass(kMessageParameterInt), "NetworkDisconnection");
ScriptMessageId kOnFailedToConnect("OnFailedToConnect", kMessageSendToScripts,
                                   GetMessageParameterClass(kMessageParameterInt), "NetworkConnectionError");

namespace
{
// Both ends find a remote call by its name, so server and client must register exactly the same
// text.
constexpr const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
constexpr const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";

// Two managers may live in one process (a server and a client in a test);
// remote calls find theirs by the peer that received them.
std::vector<NetworkManager*> s_NetworkManagers;

void NetworkLogV(uint32_t mode, const char* format, va_list args)
{
    // A message longer than 1023 characters is cut, since vsnprintf keeps the last byte for the
    // terminating NUL.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    EngineLog(text, 0, __FILE__, __LINE__, mode);
}

constexpr int32_t kInfo = kNetworkInfo;
constexpr int32_t kDetail = kNetworkDetail;
constexpr int32_t kAlways = kNetworkAlways;
} // namespace

void NetworkError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogV(kLogModeError, format, args);
    va_end(args);
}

void NetworkLog(int32_t debugLevel, int32_t needed, const char* format, ...)
{
    if (debugLevel < needed)
        return;
    va_list args;
    va_start(args, format);
    NetworkLogV(kLogModeLog, format, args);
    va_end(args);
}

// Orders GUIDs by the first of their four words that differs: {1,5,0,0} comes before {1,7,0,0}.
// Equal GUIDs give false both ways round, as a sorted container requires of its comparison.
bool NetworkGUIDLess::operator()(const GUID& a, const GUID& b) const
{
    for (int i = 0; i < 4; ++i)
        if (a.data[i] != b.data[i])
            return a.data[i] < b.data[i];
    return false;
}

// ---- Stored form ------------------------------------------------------------

struct NetworkStoredPrefabPair
{
    GUID first;
    PPtr<GameObject> second;
};
// The stored shape of the prefab map, an array of pairs. It exists only while a transfer runs; the
// manager itself works on m_AssetToPrefab.
struct NetworkStoredPrefabMap
{
    std::vector<NetworkStoredPrefabPair> entries;
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(NetworkStoredPrefabPair, "pair", 28)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(NetworkStoredPrefabMap, "map", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, NetworkStoredPrefabPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, NetworkStoredPrefabMap& map)
{
    TransferArrayValue(transfer, map.entries);
}

VELTO_IMPLEMENT_OBJECT_CLASS(NetworkManager, "NetworkManager", "", NetworkManager::kClassID, kClassFlagsNone)

template <typename TransferFunction>
void NetworkManager::TransferAssetToPrefab(TransferFunction& transfer)
{
    // The map travels through this temporary list. A transfer that does not read values starts
    // with the list filled from the map; a reading one starts with it empty.
    NetworkStoredPrefabMap stored;
    if constexpr (!kTransferReadsValues<TransferFunction>)
        for (const auto& entry : m_AssetToPrefab)
            stored.entries.push_back({entry.first, entry.second});
    TransferField(transfer, "m_AssetToPrefab", stored);
    // Leaving here keeps the map as it is when the field was not read; going on would replace it
    // with an empty list.
    if (!TransferReadLastField(transfer))
        return;
    // An ID remap works on the pointers in the temporary list, so its result has to be copied back
    // into the map just as a read is.
    if constexpr (kTransferReadsValues<TransferFunction> || std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Reading replaces the whole map; a repeated GUID keeps its first entry.
        m_AssetToPrefab.clear();
        for (const auto& entry : stored.entries)
            m_AssetToPrefab.emplace(entry.first, entry.second);
    }
}

template <typename TransferFunction>
void NetworkManager::TransferFields(TransferFunction& transfer)
{
    // The order of these calls is the order in which the fields reach the transfer, the base
    // class's first.
    Super::TransferFields(transfer);
    TransferField(transfer, "m_DebugLevel", m_DebugLevel);
    TransferField(transfer, "m_Sendrate", m_Sendrate);
    TransferAssetToPrefab(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(NetworkManager)

// ---- Life cycle ---------------------------------------------------------------

NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
    , m_UsedScopes(label)
{
    // Comes first, because the registrations, the plug-in and the Disconnect call below all use
    // the peer.
    m_Peer = raknet::RakNetworkFactory::GetRakPeerInterface();
    // ManagerOfPeer searches this list, so a manager missing from it would have its remote calls
    // dropped.
    s_NetworkManagers.push_back(this);
    m_Peer->RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, &NetworkManager::RPCReceiveViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall(kRequestViewIDBatch, &NetworkManager::RPCRequestViewIDBatch);
    RegisterInstantiationCalls();
    m_Peer->AttachPlugin(&m_NatPunchthrough);
    m_MinimumAllocatedViewIDs = 100;
    // Runs the same reset as a real disconnect, so that the starting values of a session are kept
    // in one place.
    Disconnect(0, true);
    m_MaxConnections = 0;
}

NetworkManager::~NetworkManager()
{
    // The tester was given this manager's peer, so it has to go before the peer is destroyed.
    m_Tester.reset();
    m_PingQueue.Stop();
    // Out of the list before the peer goes, so that ManagerOfPeer can no longer return this
    // manager.
    s_NetworkManagers.erase(std::remove(s_NetworkManagers.begin(), s_NetworkManagers.end(), this),
                            s_NetworkManagers.end());
    m_SyncViews.clear();
    m_NonSyncViews.clear();
    m_AllViews.clear();
    // The plug-in is a member of this object, while the peer holds a pointer to it: the peer must
    // let go of it first.
    m_Peer->DetachPlugin(&m_NatPunchthrough);
    raknet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
}

// Puts back only the stored fields. The state of a running session is not touched here; that is
// the work of Disconnect.
void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

// Builds the reverse lookup, from a prefab's instance ID to its GUID. When two GUIDs name the same
// prefab, emplace keeps the one that comes first in the map. The clear drops entries of an earlier
// load.
void NetworkManager::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    m_PrefabToAsset.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.emplace(entry.second.GetInstanceID(), entry.first);
}

void NetworkManager::OnQuit()
{
    // The 100 milliseconds give the peer time to send its disconnection notice before it closes.
    Disconnect(100, true);
    m_MinimumAllocatedViewIDs = 100;
    // The ports go back to the end points' (50005, 10737); the proxy goes
    // back to unset, so that its default end point is used again.
    m_UseNat = false;
    // An unset address is left alone. With a port written into it, it would no longer equal the
    // unassigned address, and tests such as the one in TestConnection would skip resolving it.
    if (m_FacilitatorAddress != raknet::kUnassignedSystemAddress)
        m_FacilitatorAddress.port = GetNetworkEndpointSettings().facilitator.port;
    if (m_TesterAddress != raknet::kUnassignedSystemAddress)
        m_TesterAddress.port = GetNetworkEndpointSettings().tester.port;
    m_Tester.reset();
    m_TesterStatus = kTesterUndetermined;
    m_MaxConnections = 0;
    m_PingQueue.Stop();
    m_ProxyAddress = raknet::kUnassignedSystemAddress;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// Remote call handlers are static functions that learn only which peer received the call; this
// search leads them back to the manager. It returns null when no living manager owns the peer, and
// the handlers then drop the call.
NetworkManager* NetworkManager::ManagerOfPeer(const raknet::RakPeerInterface* peer)
{
    for (NetworkManager* manager : s_NetworkManagers)
        if (manager->m_Peer == peer)
            return manager;
    return nullptr;
}

NetworkManager* NetworkManagerInstance()
{
    return static_cast<NetworkManager*>(GetManagerFromTable(kNetworkManagerSlot));
}

void NetworkManager::SetIncomingPassword(const char* password)
{
    const size_t length = password != nullptr ? std::strlen(password) : 0;
    // Copied before the change, so that the test below sees whether the password really differs.
    // Setting the same password again sends no new registration to the proxy.
    const std::string previous = m_Peer->GetIncomingPassword();
    m_Peer->SetIncomingPassword(password, static_cast<uint32_t>(length));
    // The proxy holds the verifier of the password the server registered
    // with; kept, it would admit no relayed client after the change, whether
    // with the old password or the new one.
    if (m_ProxyServerInitSent && m_PeerType == kNetworkServer && m_Peer->GetIncomingPassword() != previous)
    {
        // Raised before the request goes out, once for each changed password; Disconnect sets it
        // back to 0.
        ++m_ProxyReregistrationsAwaited;
        ServerInitToProxy();
    }
}

// ---- Script messages ----------------------------------------------------------

void NetworkManager::SendScriptMessage(const ScriptMessageId& message, int32_t value)
{
    MessageData data;
    // The class comes from the message's own declaration, so that sender and receiver agree that
    // an int is carried.
    data.m_ParameterClass = message.GetParameterClass();
    data.m_Int = value;
    SendMessageToActiveGameObjects(message, data);
}

void NetworkManager::SendScriptMessage(const ScriptMessageId& message)
{
    MessageData data;
    SendMessageToActiveGameObjects(message, data);
}

// The value is either the identifier of the packet that reported the failure or a negative code,
// such as -5 when no NAT target answered in time.
void NetworkManager::FailedToConnect(int32_t error)
{
    SendScriptMessage(kOnFailedToConnect, error);
}

// Falls back to the wall clock when there is no time manager. The two clocks need not start from
// the same point, so only the difference between two readings of one source has a meaning.
double NetworkManager::RealtimeSeconds()
{
    if (TimeManager* time = TimeManagerInstance())
        return time->RealtimeSinceStartup();
    return MasterServerInterface::WallClockSeconds();
}

// Starts the wait for a pong but sends no ping itself. The first pong that Dispatch sees connects
// to the address it came from, with the password kept here; after more than 5 seconds without one,
// NetworkUpdate gives up and reports -5.
void NetworkManager::BeginNatTargetInternalConnect(const char* password)
{
    m_ConnectPassword = password != nullptr ? password : "";
    m_NatTargetConnectPending = true;
    m_NatTargetConnectStart = RealtimeSeconds();
}

// ---- The frame ----------------------------------------------------------------

void NetworkManager::NetworkUpdate()
{
    m_Packet = nullptr;
    // While the queue is stopped no packets are taken from the peer, but view states, the tester
    // and the pings below still get their turn.
    if (m_MessageQueueRunning)
        m_Packet = m_Peer->Receive();
    // Tested before the packet just received is handled: a pong that is only read after the 5
    // seconds is logged and starts no connection.
    if (m_NatTargetConnectPending && RealtimeSeconds() - m_NatTargetConnectStart > 5.0)
    {
        // Cleared before the script message, so that a receiver that begins a new attempt does not
        // have it cancelled here.
        m_NatTargetConnectPending = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        FailedToConnect(-5);
    }
    while (m_Packet != nullptr)
    {
        Packet* packet = m_Packet;
        uint8_t identifier = packet->length > 0 ? packet->data[0] : 0;
        // A timestamped packet has its marker in byte 0 and the time in bytes 1 to 8, so the real
        // identifier is byte 9 and at least 10 bytes are needed. A shorter one keeps the marker as
        // its identifier and is never read past its end.
        if (identifier == raknet::kIdTimestamp && packet->length >= 10)
            identifier = packet->data[9];
        Dispatch(*packet, identifier);
        // The handlers may have disconnected (which empties the peer's queue)
        // but never release the packet: it is still ours here.
        m_Peer->DeallocatePacket(packet);
        m_Packet = nullptr;
        // A handler or a script may have stopped the queue. The packets not yet taken stay with
        // the peer until it runs again.
        if (!m_MessageQueueRunning)
            break;
        m_Packet = m_Peer->Receive();
    }
    // Comes after the packets, so that the states go out with this frame's joins and departures
    // already taken in.
    SendViewStates();
    if (m_Tester != nullptr)
        m_TesterStatus = m_Tester->Poll(m_DebugLevel);
    m_PingQueue.Update();
    std::this_thread::yield();
}

// ---- Connecting -----------------------------------------------------------------

bool NetworkManager::InitializeServer(int32_t connections, uint16_t listenPort, const char* hostAddress)
{
    // Checked before anything is changed, so a refusal leaves the running session as it was.
    if (m_Peer->IsActive())
    {
        NetworkError("Cannot start a server: this peer is already running. Disconnect first.");
        return false;
    }
    // The count is cast to 16 bits below: without the upper limit, 70000 would quietly become
    // 4464.
    if (connections < 1 || connections > 65534)
    {
        NetworkError("Cannot start a server for %d connections: the count must lie between 1 and 65534.", connections);
        return false;
    }
    raknet::SocketDescriptor socket;
    socket.port = listenPort;
    socket.hostAddress = hostAddress != nullptr ? hostAddress : "";
    if (!m_Peer->Startup(static_cast<uint16_t>(connections), 30, &socket, 1, -99999))
    {
        NetworkError("Failed to initialize network interface. Is the listen port %u already in use?", listenPort);
        return false;
    }
    // Startup only sets the number of connection slots. RakNet admits no incoming connections
    // until this limit is raised from 0.
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections));
    m_MaxConnections = connections;
    m_PeerType = kNetworkServer;
    // The server is always player 0. Clients count up from there, so the first one gets ID 1.
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabledGroups = 0xffffffffu;
    // The two zeros are the server's ID and this peer's own ID, which are the same here; a client
    // passes two different ones in ReceivePlayerID.
    m_ViewIDAllocator.Reset(m_ViewIDAllocator.GetBatchSize(), static_cast<uint32_t>(m_MinimumAllocatedViewIDs), 0, 0);
    NetworkLog(m_DebugLevel, kInfo, "Running as server. Player ID is 0.");
    // A server behind address translation is known to the facilitator by its
    // GUID, and one using the proxy asks it for a relay port once connected.
    if (m_UseNat)
    {
        const SystemAddress facilitator = GetFacilitatorAddress();
        m_NatPunchthrough.SetFacilitator(facilitator);
        if (!m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0, 12, 500))
            NetworkError("Failed to connect to the NAT facilitator at %s.", facilitator.ToString().c_str());
    }
    if (m_UseProxy)
    {
        const SystemAddress proxy = GetProxyAddress();
        if (!m_Peer->Connect(proxy.ToString(false).c_str(), proxy.port, nullptr, 0, 12, 500))
            NetworkError("Failed to connect to the proxy server at %s.", proxy.ToString().c_str());
    }
    // Failing to reach the facilitator or the proxy is reported but does not undo the start: the
    // server goes on running for direct connections.
    return true;
}

int32_t NetworkManager::ConnectAsClient(const char* host, uint16_t port, const char* password)
{
    // A peer that already runs is used as it is, for instance when a pong leads here from
    // Dispatch.
    if (!m_Peer->IsActive())
    {
        raknet::SocketDescriptor socket;
        if (!m_Peer->Startup(1, 30, &socket, 1, -99999))
        {
            NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                         "existing connections.");
            return -3;
        }
    }
    const size_t length = password != nullptr ? std::strlen(password) : 0;
    bool connected = false;
    if (m_UseProxy)
    {
        // Through the proxy: the server is named in the proxy client init,
        // the password travels there too.
        SystemAddress server;
        connected = server.FromHostName(host, port);
        if (connected)
        {
            // Resolved on first use and then kept, so a later change of the end point setting has
            // no effect until OnQuit has cleared the address.
            if (m_ProxyAddress == raknet::kUnassignedSystemAddress)
            {
                SystemAddress resolved;
                if (GetNetworkEndpointSettings().proxy.Resolve(resolved))
                    m_ProxyAddress = resolved;
                else
                    NetworkError("Cannot resolve proxy address, make sure you are connected to the internet before "
                                 "connecting to a server.");
            }
            const SystemAddress proxy = m_ProxyAddress;
            if (proxy == raknet::kUnassignedSystemAddress ||
                !m_Peer->Connect(proxy.ToString(false).c_str(), proxy.port,
                                 m_ProxyPassword.empty() ? nullptr : m_ProxyPassword.c_str(),
                                 static_cast<uint32_t>(m_ProxyPassword.size()), 12, 500))
            {
                NetworkError("Failed to connect to proxy server at %s\n", proxy.ToString().c_str());
                // -2 tells the caller that the proxy was the trouble; the other failures of this
                // method give -3.
                return -2;
            }
            NetworkLog(m_DebugLevel, kInfo, "Sent connect request to proxy at %s\n", proxy.ToString().c_str());
            // Holds the real server only until the proxy accepts: WriteProxyClientInit goes out
            // first, and then Dispatch puts the proxy's address here. Set after the request
            // succeeded, so a failed attempt leaves the earlier values.
            m_ServerAddress = server;
            m_ConnectPassword = password != nullptr ? password : "";
        }
    }
    else
        connected = m_Peer->Connect(host, port, password, static_cast<uint32_t>(length), 12, 500);
    // On the proxy path this is reached with false only when the server's host name did not
    // resolve.
    if (!connected)
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                     "existing connections.");
        return -3;
    }
    NetworkLog(m_DebugLevel, kInfo, "Running as client. No player ID set yet.");
    // 0 means that the request was sent, not that a connection exists. The outcome arrives later
    // as a packet, and the peer type stays disconnected until the server has assigned a player ID.
    return 0;
}

void NetworkManager::Disconnect(uint32_t blockMs, bool resetPassword)
{
    // Comes before the shutdown, because the host registration works through this manager's peer.
    if (MasterServerInterface* master = MasterServerInterfaceOf(this))
        master->UnregisterHost();
    m_Peer->Shutdown(blockMs, 0, raknet::kLowPriority);
    // Read before the type is overwritten below. A connection attempt that never got its player ID
    // does not count, so scripts get no disconnect message for it.
    const bool wasConnected = m_PeerType == kNetworkServer || m_PeerType == kNetworkClient;
    if (resetPassword)
        m_Peer->SetIncomingPassword("", 0);
    m_Players.clear();
    m_PeerType = kNetworkDisconnected;
    // Turned on again even if a script had stopped it; otherwise the next session would never
    // receive a packet.
    m_MessageQueueRunning = true;
    m_SendingEnabledGroups = 0;
    m_ServerAddress = raknet::kUnassignedSystemAddress;
    m_ConnectPassword.clear();
    m_ProxyServerInitSent = false;
    m_ProxyServerInitAnswered = false;
    m_ProxyReregistrationsAwaited = 0;
    m_RPCBuffer.clear();
    // -1 stands for no player, as in GetPlayerIDForAddress; 0 could not, since it is the server's
    // ID.
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1.0f;
    m_NatTargetConnectPending = false;
    m_UsedScopes.Resize(0, false);
    // Views outlive the session. Bits left from it would make a new player with the same scope
    // index look as if it already had the initial state, and an old owner address could match
    // someone else.
    for (NetworkView* view : m_AllViews)
    {
        view->m_InitialStateSent.Resize(0, false);
        view->m_OwnerAddress.binaryAddress = 0;
        view->m_OwnerAddress.port = 0;
    }
    // Last, so that a receiver that connects again finds a clean manager and
    // keeps what it set up.
    if (wasConnected)
        SendScriptMessage(kOnDisconnectedFromServer, raknet::kIdDisconnectionNotification);
}

// ---- Players ------------------------------------------------------------------

int32_t NetworkManager::GetPlayerIDForAddress(const SystemAddress& address) const
{
    const NetworkPlayerRecord* record = GetPlayerRecord(address);
    return record != nullptr ? record->playerID : -1;
}

// The pointer leads into m_Players, so it holds only until a player is added or removed. Code that
// sends or calls scripts in between has to copy the record or look it up again.
const NetworkPlayerRecord* NetworkManager::GetPlayerRecord(const SystemAddress& address) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return &record;
    return nullptr;
}

// The mask has one bit for each group: 0x5 accepts groups 0 and 2. It replaces the old mask as a
// whole, and false means that no player has this ID.
bool NetworkManager::SetReceivingGroups(int32_t playerID, uint32_t groups)
{
    for (NetworkPlayerRecord& record : m_Players)
    {
        if (record.playerID == playerID)
        {
            record.receivingGroups = groups;
            return true;
        }
    }
    return false;
}

bool NetworkManager::IsSendingEnabledFor(const SystemAddress& address, int32_t group) const
{
    const NetworkPlayerRecord* record = GetPlayerRecord(address);
    if (record == nullptr)
    {
        NetworkLog(m_DebugLevel, kInfo, "NetworkPlayer instance not found for address %s, probably not connected",
                   address.ToString().c_str());
        return false;
    }
    // The range is tested before the shift, since shifting by a negative count or by 32 and more
    // is undefined. With a mask of 0x5, group 2 passes and group 1 does not.
    return group >= 0 && group < 32 && (record->sendingGroups & (1u << group)) != 0;
}

// Gives a joining player the lowest free index into the per-view bit sets, growing them only when
// none is free: with indices 0 and 2 in use the result is 1, with 0 and 1 in use it is 2. Each
// known view is put in scope for the new index.
int32_t NetworkManager::AllocateScopeIndex()
{
    for (size_t i = 0; i < m_UsedScopes.size(); ++i)
        if (!m_UsedScopes.Test(i))
        {
            // A freed index: what its last holder had must not carry over.
            m_UsedScopes.Set(i, true);
            const int32_t index = static_cast<int32_t>(i);
            for (NetworkView* view : m_AllViews)
            {
                SetInitialStateSent(*view, index, false);
                SetScope(*view, index, true);
            }
            return index;
        }
    // No player has held this index since the last Disconnect, so unlike a freed one it has no
    // initial-state bits to clear.
    const size_t index = m_UsedScopes.size();
    m_UsedScopes.Resize(index + 1, true);
    for (NetworkView* view : m_AllViews)
        SetScope(*view, static_cast<int32_t>(index), true);
    return static_cast<int32_t>(index);
}

void NetworkManager::PlayerLeft(const SystemAddress& address)
{
    auto found = std::find_if(m_Players.begin(), m_Players.end(),
                              [&](const NetworkPlayerRecord& record) { return record.address == address; });
    if (found == m_Players.end())
    {
        NetworkError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Marked before the scripts are told: the record is still there while they run, but it can be
    // told apart from a connected player's.
    found->disconnected = true;
    const int32_t playerID = found->playerID;
    SendScriptMessage(kOnPlayerDisconnected, playerID);
    // A receiver may have changed the table: find the record again.
    found = std::find_if(m_Players.begin(), m_Players.end(),
                         [&](const NetworkPlayerRecord& record) { return record.playerID == playerID; });
    if (found == m_Players.end())
        return;
    // Gives back only the index. The views' bits for it stay until AllocateScopeIndex hands it out
    // again and resets them.
    if (found->scopeIndex >= 0 && static_cast<size_t>(found->scopeIndex) < m_UsedScopes.size())
        m_UsedScopes.Set(static_cast<size_t>(found->scopeIndex), false);
    m_Players.erase(found);
}

// ---- Dispatch ------------------------------------------------------------------

void NetworkManager::Dispatch(Packet& packet, uint8_t identifier)
{
    const std::string sender = packet.systemAddress.ToString();
    // The services come first, so that whatever the master server sends is never taken for a
    // message of a player or a server.
    if (DispatchToServices(packet, identifier))
        return;
    switch (identifier)
    {
    case raknet::kIdRemoteCall:
    {
        std::string error;
        if (!m_Peer->HandleRPCPacket(packet.data, packet.length, packet.systemAddress, error))
            NetworkError("%s", error.c_str());
        return;
    }
    case raknet::kIdConnectionRequestAccepted:
        // The sender decides what was accepted: the facilitator, then the proxy, and any other
        // address is taken to be the server. The two services must therefore be tested before
        // ConnectionAccepted is reached.
        if (IsFromFacilitator(packet))
        {
            if (m_UseNat && m_PeerType != kNetworkServer)
                PunchThrough();
            else if (m_PeerType == kNetworkServer)
                NetworkLog(m_DebugLevel, kInfo, "Connected to facilitator at %s\n", sender.c_str());
            return;
        }
        if (m_ProxyAddress != raknet::kUnassignedSystemAddress && packet.systemAddress == m_ProxyAddress)
        {
            if (m_PeerType == kNetworkServer)
                ServerInitToProxy();
            else if (m_UseProxy)
            {
                // m_Scratch is one buffer shared by the handlers, so it is reset before a message
                // is written and sent before anyone else uses it.
                m_Scratch.Reset();
                WriteProxyClientInit(m_Scratch);
                NetworkLog(m_DebugLevel, kInfo, "Sending init req. to %s, relayed through proxy",
                           m_ServerAddress.ToString().c_str());
                if (!m_Peer->Send(m_Scratch, raknet::kHighPriority, raknet::kReliableOrdered, 0, m_ProxyAddress, false))
                    NetworkError("Failed to send client init to server.");
                NetworkLog(m_DebugLevel, kInfo, "Connected to %s\n", sender.c_str());
                // From here the server is reached, and speaks, through the proxy.
                m_ServerAddress = m_ProxyAddress;
            }
            return;
        }
        ConnectionAccepted(packet);
        return;
    case raknet::kIdNatTargetNotConnected:
    case raknet::kIdNatTargetUnresponsive:
    case raknet::kIdNatPunchthroughFailed:
    case raknet::kIdNatPunchthroughSucceeded:
        // The punch-through plug-in passes these on only from the facilitator.
        HandleNatResult(packet, identifier);
        return;
    case kNetworkRelayedMessage:
    case kNetworkProxyServerInit:
        // Whoever sends these speaks for relayed players: only the proxy this
        // peer uses may.
        if (!IsFromProxy(packet))
        {
            NetworkError("Proxy message %d from %s ignored: it is not the proxy server this peer uses.", identifier,
                         sender.c_str());
            return;
        }
        if (identifier == kNetworkRelayedMessage)
            HandleRelayedMessage(packet);
        else
            HandleServerInitReply(packet);
        return;
    case raknet::kIdConnectionAttemptFailed:
        NetworkError("The connection request to %s failed. Are you sure the server can be connected to?",
                     sender.c_str());
        FailedToConnect(raknet::kIdConnectionAttemptFailed);
        return;
    case raknet::kIdAlreadyConnected:
        NetworkError("Failed to connect to %s because this system is already connected. This can occur when the "
                     "network connection is disconnected too quickly for the remote system to receive the disconnect "
                     "notification, for example when using Network.Disconnect(0).",
                     sender.c_str());
        FailedToConnect(raknet::kIdAlreadyConnected);
        return;
    case raknet::kIdNewIncomingConnection:
        // A new connection is not a player yet. The player record and ID are made in ClientInit,
        // when the other side's init message arrives.
        if (m_PeerType == kNetworkServer)
            NetworkLog(m_DebugLevel, kInfo, "New connection established (%s)", sender.c_str());
        else
        {
            m_Peer->CloseConnection(packet.systemAddress, true, 0, raknet::kLowPriority);
            NetworkError("New incoming connection but not a server.");
        }
        return;
    case raknet::kIdNoFreeIncomingConnections:
        NetworkError("The system we attempted to connect to is not accepting new connections.");
        FailedToConnect(raknet::kIdNoFreeIncomingConnections);
        return;
    case raknet::kIdDisconnectionNotification:
    case raknet::kIdConnectionLost:
        // The facilitator or master server left behind by a redirect.
        if ((m_PreviousFacilitatorAddress != raknet::kUnassignedSystemAddress &&
             packet.systemAddress == m_PreviousFacilitatorAddress) ||
            (m_OldMasterServerAddress != raknet::kUnassignedSystemAddress &&
             packet.systemAddress == m_OldMasterServerAddress))
            return;
        // The tester is no part of the game session, so losing it must not end up in
        // PeerDisconnected.
        if (m_TesterAddress != raknet::kUnassignedSystemAddress && packet.systemAddress == m_TesterAddress)
            return;
        if (m_PeerType == kNetworkServer && IsFromFacilitator(packet))
        {
            // A server behind address translation stays reachable only while
            // the facilitator knows it.
            if (m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 12,
                                500))
                NetworkLog(m_DebugLevel, kAlways, "Connection lost to NAT facilitator, reconnecting.\n");
            else
                NetworkError("Failed to reconnect to NAT facilitator at %s\n", sender.c_str());
            return;
        }
        if (m_ProxyAddress != raknet::kUnassignedSystemAddress && packet.systemAddress == m_ProxyAddress)
        {
            NetworkLog(m_DebugLevel, kDetail, "Lost connection to proxy server at %s", sender.c_str());
            // A server only logs the loss and keeps its peer type and its player table.
            if (m_PeerType == kNetworkClient)
            {
                // The proxy was this client's only way to its server: the
                // client is no longer connected.
                m_PeerType = kNetworkDisconnected;
                m_Players.clear();
                SendScriptMessage(kOnDisconnectedFromServer, identifier);
            }
            return;
        }
        PeerDisconnected(packet, identifier);
        return;
    case raknet::kIdPublicKeyMismatch:
        NetworkError("We preset an RSA public key which does not match what the system we connected to is using.");
        FailedToConnect(raknet::kIdPublicKeyMismatch);
        return;
    case raknet::kIdConnectionBanned:
        NetworkError("We are banned from the system we attempted to connect to.");
        FailedToConnect(raknet::kIdConnectionBanned);
        return;
    case raknet::kIdInvalidPassword:
        if (m_ProxyAddress != raknet::kUnassignedSystemAddress && packet.systemAddress == m_ProxyAddress)
            NetworkError("The proxy server is using a password and has refused our connection because we did not "
                         "set it correctly.");
        else
            NetworkError("The remote system is using a password and has refused our connection because we did not "
                         "set the correct password.");
        FailedToConnect(raknet::kIdInvalidPassword);
        return;
    case raknet::kIdModifiedPacket:
        NetworkError("A packet has been tampered with in transit.");
        return;
    case raknet::kIdPong:
        NetworkLog(m_DebugLevel, kAlways, "Received pong from %s", sender.c_str());
        // The first target to answer wins: the flag is cleared before connecting, so pongs from
        // further targets are just logged.
        if (m_NatTargetConnectPending)
        {
            m_NatTargetConnectPending = false;
            // Copied because ConnectAsClient may assign to m_ConnectPassword while it still reads
            // the password pointer it was given.
            const core::string password = m_ConnectPassword;
            ConnectAsClient(packet.systemAddress.ToString(false).c_str(), packet.systemAddress.port, password.c_str());
        }
        return;
    case kNetworkStateUpdate:
    case kNetworkInitialState:
        ReceiveState(packet);
        return;
    case kNetworkPlayerIDMessage:
        ReceivePlayerID(packet);
        return;
    case kNetworkRemoveRPCs:
        ReceiveRemoveRPCs(packet);
        return;
    case kNetworkClientInit:
        ClientInit(packet);
        return;
    case 1:
        return;
    default:
        NetworkError("Unhandled message %d from %s", identifier, sender.c_str());
        return;
    }
}

// Returns true when a service has taken the packet, and Dispatch then does nothing more with it.
// An unset master server address matches no one, since IsMasterServerAddress rules out a zero
// address.
bool NetworkManager::DispatchToServices(Packet& packet, uint8_t identifier)
{
    if (MasterServerInterface* master = MasterServerInterfaceOf(this);
        master != nullptr && master->IsMasterServerAddress(packet.systemAddress))
    {
        master->PacketHandler(packet);
        return true;
    }
    // The tester connects back from its own host, on a port of its choosing.
    if (identifier == raknet::kIdNewIncomingConnection && m_Tester != nullptr && m_Tester->GetKind() > 1 &&
        packet.systemAddress.binaryAddress == m_Tester->GetAddress().binaryAddress)
    {
        NetworkLog(m_DebugLevel, kInfo, "The connection tester reached this peer from %s",
                   packet.systemAddress.ToString().c_str());
        m_Tester->ConnectedFromTester();
        // Returning true below also keeps the tester's connection out of the server's normal
        // handling of new connections.
        m_TesterStatus = kTesterPublicIPIsConnectable;
        return true;
    }
    return false;
}

int32_t NetworkManager::TestConnection(int32_t kind)
{
    // Calling again while such a test exists returns its latest status and starts nothing. A test
    // of kind 0 is replaced by a new one instead.
    if (m_Tester != nullptr && m_Tester->GetKind() != 0)
        return m_TesterStatus;
    if (m_TesterAddress == raknet::kUnassignedSystemAddress &&
        !GetNetworkEndpointSettings().tester.Resolve(m_TesterAddress))
    {
        NetworkError("Cannot resolve the connection tester address %s.",
                     GetNetworkEndpointSettings().tester.host.c_str());
        // Set back to unassigned, so that the next call tries to resolve the name again.
        m_TesterAddress = raknet::kUnassignedSystemAddress;
        return kTesterError;
    }
    m_Tester = std::make_unique<ConnectionTester>(m_TesterAddress, kind, m_Peer,
                                                  m_TesterClock != nullptr ? m_TesterClock
                                                                           : &MasterServerInterface::WallClockSeconds);
    m_TesterStatus = kTesterUndetermined;
    if (!m_Tester->Start())
    {
        NetworkError("Failed to connect to the connection tester at %s.", m_TesterAddress.ToString().c_str());
        m_TesterStatus = kTesterError;
    }
    return m_TesterStatus;
}

PingRequest* NetworkManager::Ping(const char* address)
{
    // The queue and the caller get the same request object. NetworkUpdate drives the queue, so
    // nothing has been answered yet when this returns.
    auto* request = new PingRequest(address);
    m_PingQueue.Queue(request);
    return request;
}

void NetworkManager::ConnectionAccepted(Packet& packet)
{
    // A client reached its server: introduce ourselves.
    m_Scratch.Reset();
    // One identifier byte and a 32-bit version, five bytes in all; ClientInit reads them in this
    // order.
    m_Scratch.WriteUInt8(kNetworkClientInit);
    m_Scratch.WriteInt32(kProtocolVersion);
    // ReceivePlayerID accepts the answer only from this address, so it has to be set before an
    // answer can be handled.
    m_ServerAddress = packet.systemAddress;
    if (!m_Peer->Send(m_Scratch, raknet::kHighPriority, raknet::kReliableOrdered, 0, packet.systemAddress, false))
        NetworkError("Failed to send client init to server.");
    NetworkLog(m_DebugLevel, kInfo, "Connected to %s\n", packet.systemAddress.ToString().c_str());
}

void NetworkManager::PeerDisconnected(Packet& packet, uint8_t identifier)
{
    if (m_PeerType == kNetworkServer)
    {
        NetworkLog(m_DebugLevel, kInfo, "A client has disconnected from this server. Player ID %d, IP %s",
                   GetPlayerIDForAddress(packet.systemAddress), packet.systemAddress.ToString().c_str());
        PlayerLeft(packet.systemAddress);
        return;
    }
    // A connection lost before the player ID arrived ends no session, so scripts are not told of a
    // disconnect.
    if (m_PeerType != kNetworkClient)
        return;
    NetworkLog(m_DebugLevel, kAlways,
               "The server has disconnected from the client. Most likely the server has shut down.");
    // State is settled before the scripts hear of it. The peer is not shut down here, so
    // InitializeServer refuses to start until Disconnect has run.
    m_PeerType = kNetworkDisconnected;
    m_Players.clear();
    SendScriptMessage(kOnDisconnectedFromServer, identifier);
}

void NetworkManager::ClientInit(Packet& packet, bool relayed)
{
    const std::string sender = packet.systemAddress.ToString();
    if (m_PeerType != kNetworkServer)
    {
        NetworkError("Client init from %s ignored: this peer is not a server.", sender.c_str());
        return;
    }
    // One address may hold one player record. A second init would give it another ID, scope index
    // and set of batches.
    if (GetPlayerRecord(packet.systemAddress) != nullptr)
    {
        NetworkError("Client init from %s ignored: that address is already a connected player.", sender.c_str());
        return;
    }
    BitStream input(packet.data, packet.length);
    int32_t version = 0;
    if (!input.IgnoreBits(8) || !input.ReadInt32(version))
    {
        NetworkError("Client init from %s ignored: the message is too short.", sender.c_str());
        return;
    }
    // Raised only after the checks, so a refused init uses up no ID. IDs are not reused within a
    // session: a player who leaves as 3 and returns gets a higher number.
    const int32_t playerID = ++m_HighestPlayerID;
    NetworkLog(m_DebugLevel, kDetail, "Network protocol version %d connected", version);

    NetworkPlayerRecord record;
    record.playerID = playerID;
    record.scopeIndex = AllocateScopeIndex();
    record.address = packet.systemAddress;
    record.guid = core::string(packet.guid.ToString().c_str());
    record.relayed = relayed;
    if (relayed)
        NetworkLog(m_DebugLevel, kInfo, "Registering new proxied client %s", sender.c_str());
    m_Players.push_back(record);

    const uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches. With 100 IDs wanted and batches of 50 this is 99 / 50 + 1 = 2;
    // with 101 wanted it is 3. A batch size of 0 would divide by zero, so it gives one batch.
    const int32_t batchCount =
        (batchSize > 0 ? (m_MinimumAllocatedViewIDs - 1) / static_cast<int32_t>(batchSize) : 0) + 1;
    // The order of these writes is the order in which ReceivePlayerID reads them: identifier,
    // version, server's ID, new player's ID, batch size, batch count, batches. Change both
    // together.
    m_Scratch.Reset();
    m_Scratch.WriteUInt8(kNetworkPlayerIDMessage);
    m_Scratch.WriteInt32(kProtocolVersion);
    m_Scratch.WriteInt32(m_PlayerID);
    m_Scratch.WriteInt32(playerID);
    m_Scratch.WriteUInt32(batchSize);
    m_Scratch.WriteUInt32(static_cast<uint32_t>(std::max(batchCount, 0)));
    // Each batch is entered under the new player's ID. Instantiate relies on this when the server
    // refuses view IDs that come from another player's batch.
    for (int32_t i = 0; i < batchCount; ++i)
        m_Scratch.WriteUInt32(m_ViewIDAllocator.AllocateBatch(playerID));
    NetworkLog(m_DebugLevel, kDetail, "Allocated %d batches of size %d for player %d", batchCount,
               static_cast<int32_t>(batchSize), playerID);
    // Goes out before the buffered calls, because the client needs its ID and its batch size
    // before it can work with views.
    if (SendToPlayer(m_Scratch, raknet::kHighPriority, raknet::kReliableOrdered, 0, packet.systemAddress))
        NetworkLog(m_DebugLevel, kInfo, "Sent initalization to player %d", playerID);
    else
        NetworkError("Failed to send initialization message to new client");
    // The record is looked up again: it may not survive what a buffered call's
    // send does on the way.
    if (const NetworkPlayerRecord* joined = GetPlayerRecord(packet.systemAddress))
    {
        // A copy, since sending the buffered calls may change m_Players and leave the pointer
        // dangling.
        const NetworkPlayerRecord copy = *joined;
        SendBufferedRPCs(copy);
    }
    // Comes last, so that a receiver finds the player fully set up and may even disconnect it.
    SendScriptMessage(kOnPlayerConnected, playerID);
}

void NetworkManager::ReceivePlayerID(Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    // Only the server this client introduced itself to hands out its ID, once.
    if (m_PeerType != kNetworkDisconnected || packet.systemAddress != m_ServerAddress)
    {
        NetworkError("Player ID message from %s ignored: it is not the server this peer is connecting to.",
                     sender.c_str());
        return;
    }
    BitStream input(packet.data, packet.length);
    int32_t version = 0;
    int32_t serverID = 0;
    int32_t ownID = 0;
    uint32_t batchSize = 0;
    uint32_t batchCount = 0;
    // All fixed fields are read before any state changes, so a message that is too short leaves
    // the manager as it was.
    if (!input.IgnoreBits(8) || !input.ReadInt32(version) || !input.ReadInt32(serverID) || !input.ReadInt32(ownID) ||
        !input.ReadUInt32(batchSize) || !input.ReadUInt32(batchCount))
    {
        NetworkError("Player ID message from %s ignored: the message is too short.", sender.c_str());
        return;
    }
    // Must come before AddBatch, which judges each batch by the size set here.
    m_ViewIDAllocator.Reset(batchSize, static_cast<uint32_t>(m_MinimumAllocatedViewIDs), serverID, ownID);
    uint32_t refused = 0;
    // The count comes from the message, so the loop also ends at the first failed read: a count of
    // a million followed by two batches reads two.
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        if (!input.ReadUInt32(batch))
            break;
        // Refused batches are counted and reported once after the loop, and the batches that fit
        // are still kept.
        refused += m_ViewIDAllocator.AddBatch(batch) ? 0 : 1;
    }
    if (refused != 0)
        NetworkError("%u view ID batches of size %u from %s refused: they lie outside the view ID space.", refused,
                     batchSize, sender.c_str());
    m_PlayerID = ownID;

    NetworkPlayerRecord server;
    server.playerID = serverID;
    // Fixed at 0, not taken from AllocateScopeIndex: the server is the one player entered here.
    server.scopeIndex = 0;
    server.address = packet.systemAddress;
    m_Players.push_back(server);
    // The type is set after the record is in place and before the script message, so a receiver
    // can already send to the server.
    m_PeerType = kNetworkClient;
    m_SendingEnabledGroups = 0xffffffffu;
    SendScriptMessage(kOnConnectedToServer);
    NetworkLog(m_DebugLevel, kInfo, "Set player ID to %d\n", ownID);
}

// ---- View-ID batches -------------------------------------------------------------

void NetworkManager::RPCRequestViewIDBatch(raknet::RPCParameters* parameters)
{
    if (NetworkManager* manager = ManagerOfPeer(parameters->recipient))
        manager->HandleBatchRequest(parameters->sender);
}

void NetworkManager::RPCReceiveViewIDBatch(raknet::RPCParameters* parameters)
{
    if (NetworkManager* manager = ManagerOfPeer(parameters->recipient))
        manager->HandleBatchDelivery(*parameters);
}

void NetworkManager::HandleBatchRequest(const SystemAddress& sender)
{
    const int32_t playerID = GetPlayerIDForAddress(sender);
    // Both are needed: only a server hands out batches, and a batch must be entered under a known
    // player's ID.
    if (m_PeerType != kNetworkServer || playerID == -1)
    {
        NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // The view ID space is shared by all players; this limit keeps one player's repeated requests
    // from using it up.
    const uint32_t held = m_ViewIDAllocator.CountBatchesOf(playerID);
    if (held >= kMaxBatchesPerPlayer)
    {
        NetworkError("Refused a view ID batch to player %d: it already holds %u batches, the most a player may hold.",
                     playerID, held);
        return;
    }
    // Where the next batch would end: with 3 batches of 50 handed out it covers IDs 150 to 199 and
    // ends at 200. The 64-bit sum keeps a large product from wrapping round and passing the test.
    const uint64_t nextEnd =
        (static_cast<uint64_t>(m_ViewIDAllocator.GetBatchOwners().size()) + 1) * m_ViewIDAllocator.GetBatchSize();
    if (nextEnd > NetworkViewIDAllocator::kViewIDSpace)
    {
        NetworkError("Refused a view ID batch to player %d: every allocated view ID is handed out.", playerID);
        return;
    }
    // Allocated only after both limits were tested, so a refusal takes nothing from the ID space.
    const uint32_t batch = m_ViewIDAllocator.AllocateBatch(playerID);
    BitStream parameters;
    parameters.WriteUInt32(batch);
    if (RPCToPlayer(kReceiveViewIDBatch, parameters, raknet::kHighPriority, sender, nullptr))
        NetworkLog(m_DebugLevel, kDetail, "Sent batch %d of size %d to %d\n", static_cast<int32_t>(batch),
                   static_cast<int32_t>(m_ViewIDAllocator.GetBatchSize()), playerID);
    else
        NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::HandleBatchDelivery(const raknet::RPCParameters& parameters)
{
    // Rounds the bits up to whole bytes: 32 bits give 4 bytes and 33 give 5.
    BitStream input(parameters.input, (parameters.numberOfBitsOfData + 7) / 8);
    uint32_t batch = 0;
    // The bit count is tested as well, because the rounding would let 31 bits pass as four full
    // bytes.
    const bool read = parameters.numberOfBitsOfData >= 32 && input.ReadUInt32(batch);
    // Batches are taken from this client's server alone. The test for an unset address keeps a
    // peer without a server from accepting any.
    if (!read || m_ServerAddress == raknet::kUnassignedSystemAddress || parameters.sender != m_ServerAddress)
    {
        NetworkError("Failed receiving RPC batch index");
        return;
    }
    // A refused batch is reported but still counts as an answer to the request below.
    if (!m_ViewIDAllocator.AddBatch(batch))
        NetworkError("View ID batch %u of size %u refused: it lies outside the view ID space.", batch,
                     m_ViewIDAllocator.GetBatchSize());
    // The test keeps the count from going below zero when a batch arrives that was not asked for.
    if (m_UnansweredBatchRequests > 0)
        --m_UnansweredBatchRequests;
}
