#pragma once
// NetworkManager: the global manager (table slot 13, class ID 149) that owns
// the network peer and every piece of network-game state: the connection
// role, the player table, the view-ID allocator and the script messages
// through which events reach game objects.
//
// Everything a remote peer sends is outside input: every read is bounded by
// the packet, and a message is taken only from the peer the role expects it
// from (a player ID message only from the server this client connected to, a
// client's init only on a server and once per connection, a batch only from
// the server). Logging follows m_DebugLevel: errors always; informational
// lines from 1; per-message detail from 2.
//
// Main thread only: the player loop updates it once per frame while playing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/KitPlugins.h"
#include "Platform/raknet/RakPeerInterface.h"
#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/GUID.h"
#include "Runtime/networking/NetworkTester.h"
#include "Runtime/networking/NetworkView.h"
#include "Runtime/networking/NetworkViewIDAllocator.h"
#include "Runtime/objects/GameManager.h"

class GameObject;
class ScriptMessageId;

enum NetworkPeerType : int32_t
{
    kNetworkDisconnected = 0,
    kNetworkServer = 1,
    kNetworkClient = 2,
};

// The system's own messages on the kit.
enum NetworkMessage : uint8_t
{
    kNetworkStateUpdate = 127,
    kNetworkInitialState = 128,
    kNetworkPlayerIDMessage = 129,
    kNetworkRemoveRPCs = 130,
    kNetworkClientInit = 131,
    // The relay proxy's messages.
    kNetworkProxyClientInit = 132,
    kNetworkProxyStatePrefix = 133,
    kNetworkRelayHeader = 134,
    kNetworkRelayedMessage = 135,
    kNetworkProxyServerInit = 136,
};

struct NetworkPlayerRecord
{
    int32_t playerID = -1;
    int32_t scopeIndex = 0;
    raknet::SystemAddress address;
    uint32_t receivingGroups = 0xffffffffu;
    uint32_t sendingGroups = 0xffffffffu;
    bool disconnected = false;
    bool relayed = false;
    core::string guid;
};

// What a receiver learns of a message: its time in seconds (-1 without
// one), the sender's player ID (-1 when sending) and the view it concerns.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

// Log levels of the network's lines (m_DebugLevel at least this).
constexpr int32_t kNetworkAlways = 0;
constexpr int32_t kNetworkInfo = 1;
constexpr int32_t kNetworkDetail = 2;

// A remote call the server keeps for players who join later.
struct NetworkBufferedRPC
{
    core::string name;
    NetworkViewID viewID;
    int32_t senderID = -1;
    int32_t group = 0;
    raknet::BitStream parameters;
};

// Call modes: the low two bits choose the receivers, bit 2 buffers the call.
enum NetworkRPCMode : int32_t
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCBuffered = 4,
};

struct NetworkGUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const;
};

class NetworkManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 149;
    static constexpr int32_t kProtocolVersion = 1;
    // A player may hold at most this many view-ID batches: a peer that keeps
    // asking would otherwise take the whole identifier space.
    static constexpr uint32_t kMaxBatchesPerPlayer = 64;
    // A player may have at most this many calls in the buffer: every joining
    // player is sent the whole buffer.
    static constexpr int32_t kMaxBufferedRPCsPerPlayer = 256;

    NetworkManager(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    void OnLoaded(int32_t loadMode) override;
    // The quit: disconnect (up to 100 ms) with the password reset.
    void OnQuit() override;
    void FrameUpdate() override { NetworkUpdate(); }

    // One frame: every received packet while the message queue runs.
    void NetworkUpdate();

    // Starts the peer as a server on the port (0: any, read back with
    // GetPeer()->GetLocalPort()) of the host address (empty: every interface).
    // False (and nothing changed) when the peer cannot start.
    bool InitializeServer(int32_t connections, uint16_t listenPort, const char* hostAddress);
    // 0, or -3 when the connect call failed (the peer is started first when
    // it is not).
    int32_t ConnectAsClient(const char* host, uint16_t port, const char* password);
    void Disconnect(uint32_t blockMs, bool resetPassword);

    // NAT punch-through and the relay proxy. The flags, addresses, target and
    // passwords are set by the caller that starts punch-through or proxy use;
    // an address left unassigned is taken from the end-point settings when
    // first needed. With NAT in use a server also connects to the
    // facilitator (so that clients can name it by GUID), with the proxy in
    // use to the proxy (which hands it a relay port).
    void SetUseNat(bool use) { m_UseNat = use; }
    bool GetUseNat() const { return m_UseNat; }
    void SetFacilitatorAddress(const raknet::SystemAddress& address) { m_FacilitatorAddress = address; }
    const raknet::SystemAddress& GetFacilitatorAddress();
    const raknet::SystemAddress& GetPreviousFacilitatorAddress() const { return m_PreviousFacilitatorAddress; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetProxyAddress(const raknet::SystemAddress& address) { m_ProxyAddress = address; }
    const raknet::SystemAddress& GetProxyAddress();
    void SetProxyPassword(const char* password) { m_ProxyPassword = password != nullptr ? password : ""; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // A client's connection through the facilitator to the server with that
    // GUID: 0, or -3 when the peer cannot start or connect.
    int32_t ConnectThroughNat(const raknet::RakNetGUID& target, const char* password);
    // Closes the connection to the current facilitator and takes the new
    // one (the master server's redirect).
    void ChangeFacilitator(const raknet::SystemAddress& address);
    // The connect to a NAT target by its internal addresses: the caller pings
    // them and marks the connect pending; the first pong connects to the
    // answering address with the connect password, and a connect still
    // pending 5 seconds (real time) later fails with -5.
    void BeginNatTargetInternalConnect(const char* password);
    bool IsNatTargetInternalConnectPending() const { return m_NatTargetConnectPending; }
    // The master server before a redirect: its later disconnect is not ours
    // to report.
    void SetOldMasterServerAddress(const raknet::SystemAddress& address) { m_OldMasterServerAddress = address; }
    // Message 132 from the server address, the connect password and the
    // use-NAT flag.
    void WriteProxyClientInit(raknet::BitStream& stream) const;
    int32_t GetMaxConnections() const { return m_MaxConnections; }

    // The connection tester: starts a test of the kind (1: NAT type; any
    // other positive kind: whether the tester reaches this peer from
    // outside) against the tester end point when none runs, and answers the
    // last status; each frame polls it.
    int32_t TestConnection(int32_t kind);
    int32_t GetTesterStatus() const { return m_TesterStatus; }
    ConnectionTester* GetConnectionTester() const { return m_Tester.get(); }
    void SetTesterAddress(const raknet::SystemAddress& address) { m_TesterAddress = address; }
    void SetTesterClock(ConnectionTester::Clock clock) { m_TesterClock = clock; }
    // Queues a ping of the address for the ping thread; the request's owner
    // (the caller) releases it.
    PingRequest* Ping(const char* address);
    PingQueue& GetPingQueue() { return m_PingQueue; }

    // Player lookups by address.
    int32_t GetPlayerIDForAddress(const raknet::SystemAddress& address) const;
    const NetworkPlayerRecord* GetPlayerRecord(const raknet::SystemAddress& address) const;
    bool IsSendingEnabledFor(const raknet::SystemAddress& address, int32_t group) const;
    // A player's receiving-enabled groups (all at creation): what arrives
    // from that player about a group whose bit is clear is ignored. False
    // without such a player.
    bool SetReceivingGroups(int32_t playerID, uint32_t groups);

    // The scope index for a joining player: the lowest free one.
    int32_t AllocateScopeIndex();

    int32_t GetPeerType() const { return m_PeerType; }
    int32_t GetPlayerID() const { return m_PlayerID; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    bool IsMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    // A server registered with the proxy registers the verifier of a changed
    // password at once: the proxy checks relayed clients against it.
    void SetIncomingPassword(const char* password);
    int32_t GetMinimumAllocatedViewIDs() const { return m_MinimumAllocatedViewIDs; }
    void SetMinimumAllocatedViewIDs(int32_t count) { m_MinimumAllocatedViewIDs = count; }
    uint32_t GetSendingEnabledGroups() const { return m_SendingEnabledGroups; }
    const raknet::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    const std::vector<NetworkPlayerRecord>& GetPlayers() const { return m_Players; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    int32_t GetUnansweredBatchRequests() const { return m_UnansweredBatchRequests; }
    const BitArray& GetUsedScopes() const { return m_UsedScopes; }
    raknet::RakPeerInterface* GetPeer() const { return m_Peer; }

    // Views: registered by what carries them, for as long as both live. A
    // view of mode 0 is kept but not sent by the frame update.
    void RegisterView(NetworkView& view);
    void UnregisterView(NetworkView& view);
    // The registered view with that ID; null (reported) when there is none.
    NetworkView* FindView(const NetworkViewID& viewID);
    // Gives the view its ID and, from the ID's batch, its owner.
    void AssignViewID(NetworkView& view, const NetworkViewID& viewID);
    bool IsInScope(NetworkView& view, int32_t scopeIndex);
    void SetScope(NetworkView& view, int32_t scopeIndex, bool inScope);
    void SetInitialStateSent(NetworkView& view, int32_t scopeIndex, bool sent);
    float GetLastSendTime() const { return m_LastSendTime; }

    // Remote calls. The call to every player (table order) but the excluded
    // address, whose sending mask has the group and who is not leaving.
    void SendToPlayers(const char* name, const raknet::BitStream& parameters, raknet::PacketPriority priority,
                       const raknet::SystemAddress& excluded, const uint64_t* timestamp, int32_t group);
    // A call that arrived from another player: on a server, passed on to the
    // others (modes 1 and 2) and kept (buffered modes).
    void Relay(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group, const uint64_t* timestamp,
               const raknet::SystemAddress& sender, const raknet::BitStream& parameters);
    void BufferRPC(const char* name, int32_t senderID, const NetworkViewID& viewID, int32_t group,
                   const raknet::BitStream& parameters);
    void SendBufferedRPCs(const NetworkPlayerRecord& player);
    // A client asks the server (message 130); otherwise removes the matching
    // calls: group bit in the mask, the view (all zero: any), the player (-1: any).
    void RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask);
    const std::vector<NetworkBufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }

    // The prefabs that may be instantiated over the network, by asset GUID.
    std::map<GUID, PPtr<GameObject>, NetworkGUIDLess> m_AssetToPrefab;
    const std::map<InstanceID, GUID>& GetPrefabToAsset() const { return m_PrefabToAsset; }

    // The remote procedures of view-ID batches.
    static void RPCRequestViewIDBatch(raknet::RPCParameters* parameters);
    static void RPCReceiveViewIDBatch(raknet::RPCParameters* parameters);
    // The remote procedures of network instantiation and destruction.
    static void RPCNetworkInstantiate(raknet::RPCParameters* parameters);
    static void RPCNetworkDestroy(raknet::RPCParameters* parameters);

    // The receiving side of "__RPCNetworkInstantiate": the parameters (group,
    // the asset GUID's four words, the component index (255: the whole game
    // object), position, rotation, the view-ID count and the view IDs) read
    // from the stream's read position; the prefab of m_AssetToPrefab copied
    // there, its carried network views given the IDs in the copy's depth-first
    // component order and "OnNetworkInstantiate" called on its scripts with the
    // call's time (ms) and the sender's player ID. The copy, or null (reported) when the call
    // is damaged, names no prefab or a component past the prefab's, or, on the
    // server, gives an allocated view ID outside the sender's batches.
    // refused (when given) is set when the call is not to be passed on: a
    // damaged call, or view IDs that are not the sender's.
    GameObject* Instantiate(raknet::BitStream& stream, int32_t senderID, uint64_t timestampMs, bool* refused = nullptr);

private:
    void Dispatch(raknet::Packet& packet, uint8_t identifier);
    // Packets of the master server and the connection tester; true when one
    // of them took it.
    bool DispatchToServices(raknet::Packet& packet, uint8_t identifier);
    void ClientInit(raknet::Packet& packet, bool relayed = false);
    // Sends to a player, through the proxy (behind a relay header) when the
    // player is relayed.
    bool SendToPlayer(const raknet::BitStream& stream, raknet::PacketPriority priority,
                      raknet::PacketReliability reliability, uint8_t channel, const raknet::SystemAddress& address);
    // A remote call to a player, through the proxy when the player is relayed.
    bool RPCToPlayer(const char* name, const raknet::BitStream& parameters, raknet::PacketPriority priority,
                     const raknet::SystemAddress& address, const uint64_t* timestamp);
    bool IsFromProxy(const raknet::Packet& packet);
    bool IsFromFacilitator(const raknet::Packet& packet);
    void PunchThrough();
    void HandleNatResult(raknet::Packet& packet, uint8_t identifier);
    void ServerInitToProxy();
    void HandleServerInitReply(raknet::Packet& packet);
    void HandleRelayedMessage(raknet::Packet& packet);
    void ReceivePlayerID(raknet::Packet& packet);
    void ConnectionAccepted(raknet::Packet& packet);
    void PeerDisconnected(raknet::Packet& packet, uint8_t identifier);
    void PlayerLeft(const raknet::SystemAddress& address);
    void FailedToConnect(int32_t error);
    // Seconds of real time since start-up (the time manager's; the wall
    // clock where there is none).
    static double RealtimeSeconds();
    void SendScriptMessage(const ScriptMessageId& message, int32_t value);
    void SendScriptMessage(const ScriptMessageId& message);
    void HandleBatchRequest(const raknet::SystemAddress& sender);
    void HandleBatchDelivery(const raknet::RPCParameters& parameters);
    void RegisterInstantiationCalls();
    void HandleInstantiate(const raknet::RPCParameters& parameters);
    void HandleDestroy(const raknet::RPCParameters& parameters);
    static NetworkManager* ManagerOfPeer(const raknet::RakPeerInterface* peer);
    void SendViewStates();
    void SendState(NetworkView& view, const raknet::SystemAddress& address, bool broadcast);
    bool Pack(NetworkView& view, raknet::BitStream& stream, const StatePacker::StateBuffer* base, uint8_t identifier,
              StatePacker::StateBuffer& newState);
    // A script component's serialiser may destroy the view: after it the
    // answer is false unless the view is still registered.
    bool SerializeObserved(NetworkView& view, Velto::Component& observed, StatePacker& packer,
                           const NetworkMessageInfo& info);
    bool IsViewRegistered(const NetworkView* view) const;
    bool AcceptUnpacked(NetworkView& view, const StatePacker& packer, bool finite);
    void ReceiveState(raknet::Packet& packet);
    void ReceiveRemoveRPCs(raknet::Packet& packet);
    void Unpack(NetworkView& view, raknet::BitStream& stream, const NetworkMessageInfo& info, uint8_t identifier);

    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    float m_LastSendTime = -1.0f;
    int32_t m_PeerType = kNetworkDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_HighestPlayerID = 0;
    int32_t m_MinimumAllocatedViewIDs = 100;
    raknet::RakPeerInterface* m_Peer = nullptr;
    raknet::Packet* m_Packet = nullptr;
    raknet::BitStream m_Scratch;
    raknet::SystemAddress m_ServerAddress;
    core::string m_ConnectPassword;
    std::vector<NetworkPlayerRecord> m_Players;
    int32_t m_DebugLevel = 0;
    NetworkViewIDAllocator m_ViewIDAllocator;
    int32_t m_UnansweredBatchRequests = 0;
    uint32_t m_SendingEnabledGroups = 0;
    BitArray m_UsedScopes;
    int32_t m_MaxConnections = 0;
    std::map<InstanceID, GUID> m_PrefabToAsset;
    std::vector<NetworkView*> m_SyncViews;
    std::vector<NetworkView*> m_NonSyncViews;
    std::vector<NetworkView*> m_AllViews;
    std::vector<NetworkBufferedRPC> m_RPCBuffer;
    bool m_UseNat = false;
    raknet::NatPunchthroughClient m_NatPunchthrough;
    raknet::SystemAddress m_FacilitatorAddress;
    raknet::SystemAddress m_PreviousFacilitatorAddress;
    raknet::RakNetGUID m_NatTargetGUID;
    bool m_NatTargetConnectPending = false;
    double m_NatTargetConnectStart = 0.0;
    bool m_UseProxy = false;
    raknet::SystemAddress m_ProxyAddress;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    // The password verifier this server registered with the proxy, and
    // whether the proxy said it checks relayed clients' passwords against it.
    raknet::PasswordVerifier m_ProxyVerifier;
    bool m_ProxyHasVerifier = false;
    bool m_ProxyChecksPassword = false;
    // Whether this server's init went to the proxy and was answered, and how
    // many re-registrations (after an incoming password change) await their
    // answer; an answer to one is not the server's start.
    bool m_ProxyServerInitSent = false;
    bool m_ProxyServerInitAnswered = false;
    int32_t m_ProxyReregistrationsAwaited = 0;
    raknet::SystemAddress m_OldMasterServerAddress;
    std::unique_ptr<ConnectionTester> m_Tester;
    int32_t m_TesterStatus = kTesterUndetermined;
    raknet::SystemAddress m_TesterAddress;
    ConnectionTester::Clock m_TesterClock = nullptr;
    PingQueue m_PingQueue;

    template <typename TransferFunction>
    void TransferAssetToPrefab(TransferFunction& transfer);
};

// The readers of the proxy's messages to a server, bounded by the length.
// 135: the client's address and the inner identifier (byte 7, or byte 16
// behind a timestamp); false when the message is too short.
bool ReadRelayedMessageHeader(const uint8_t* data, uint32_t length, raknet::SystemAddress& client, uint8_t& inner);
// 136: the proxy's version and the relay port; checksPassword (when given)
// gets the optional bit after them by which the proxy says it checks relayed
// clients' passwords against the verifier the server registered (false when
// the reply ends before it).
bool ReadProxyServerInitReply(const uint8_t* data, uint32_t length, int32_t& version, uint16_t& port,
                              bool* checksPassword = nullptr);

// The manager of table slot 13, or null when the global settings have none.
NetworkManager* NetworkManagerInstance();

// The network's log lines: errors always; other lines when the debug level is
// at least the one needed.
void NetworkError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetworkLog(int32_t debugLevel, int32_t needed, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The nine script messages, in their registration order.
extern ScriptMessageId kOnFailedToConnectToMasterServer;
extern ScriptMessageId kOnDisconnectedFromMasterServer;
extern ScriptMessageId kOnMasterServerEvent;
extern ScriptMessageId kOnServerInitialized;
extern ScriptMessageId kOnPlayerConnected;
extern ScriptMessageId kOnConnectedToServer;
extern ScriptMessageId kOnPlayerDisconnected;
extern ScriptMessageId kOnDisconnectedFromServer;
extern ScriptMessageId kOnFailedToConnect;
