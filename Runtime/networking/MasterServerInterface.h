#pragma once
// MasterServerInterface: the global manager (table slot 14, class ID 155)
// that registers a running server with the master server and fetches the
// hosts registered for a game type. The master server is a table store
// reached through the kit's database plug-in: each game type a table, each
// host a row of eight cells. Registration and host updates go through the
// network manager's peer (so that the master server sees the server's public
// address); queries through a peer of this manager's own, shut down when it
// has been idle for 20 seconds.
//
// The master server's replies are outside data: every reader is bounded by
// the bytes left, and the texts it carries are copied into bounded,
// NUL-terminated buffers before they are logged.
//
// Main thread only: the player loop updates it once per frame while playing,
// after the network manager.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/raknet/KitPlugins.h"
#include "Platform/raknet/RakPeerInterface.h"
#include "Runtime/objects/GameManager.h"

class NetworkManager;

// A registered host as a query lists it (the script class HostData).
struct HostData
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// An IPv4 interface address as the system lists it.
struct NetworkInterfaceAddress
{
    std::string name;
    uint32_t address = 0; // host order
    bool up = true;
    bool ipv4 = true;
};
// Fills the list; false with the system's error number when the system
// cannot list its interfaces.
using NetworkInterfaceSource = bool (*)(std::vector<NetworkInterfaceAddress>& out, int& errorNumber);
bool SystemNetworkInterfaces(std::vector<NetworkInterfaceAddress>& out, int& errorNumber);

// The internal addresses: interfaces that are up, IPv4, as dotted text,
// without "127.0.0.1", at most 10, in the source's order.
std::vector<std::string> ListInternalAddresses(NetworkInterfaceSource source);

// Reads a query reply (identifier 78 at byte 0) into hosts of the game type.
// Rows that lack a needed cell are reported and skipped; false when the table
// itself is damaged (the rows read before the damage are kept).
bool ParseHostListReply(const uint8_t* data, uint32_t length, const std::string& gameType,
                        std::vector<HostData>& hosts);

// 202: the text when its length is at least 1 and within the bytes left.
bool ReadMasterServerText(const uint8_t* data, uint32_t length, std::string& text);
// 201: the new master-server and facilitator addresses.
bool ReadMasterServerRedirect(const uint8_t* data, uint32_t length, raknet::SystemAddress& master,
                              raknet::SystemAddress& facilitator);

class MasterServerInterface : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 155;
    static constexpr uint16_t kDefaultPort = 23466;
    static constexpr int32_t kCellCount = 8;
    // The master server's own messages.
    static constexpr uint8_t kRowIdentifier = 200;
    static constexpr uint8_t kRedirect = 201;
    static constexpr uint8_t kText = 202;

    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void Reset() override;
    void FrameUpdate() override { NetworkUpdate(); }
    void OnQuit() override { Quit(); }

    void RegisterHost(const char* gameType, const char* gameName, const char* comment);
    void QueryHostList(const char* gameType);
    void NetworkUpdate();
    // When the network manager disconnects.
    void UnregisterHost();
    // A packet from the master-server address, from either peer.
    void PacketHandler(raknet::Packet& packet);
    void Quit();

    bool IsMasterServerAddress(const raknet::SystemAddress& address) const
    {
        return m_MasterServerAddress.binaryAddress != 0 && address == m_MasterServerAddress;
    }
    void SetMasterServerAddress(const raknet::SystemAddress& address) { m_MasterServerAddress = address; }
    const raknet::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    // Host-list replies taken so far.
    int32_t GetHostListReplies() const { return m_HostListReplies; }
    void ClearHostList() { m_HostList.clear(); }
    int32_t GetRowIdentifier() const { return m_RowIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    const std::vector<raknet::DatabaseCell>& GetCells() const { return m_Cells; }
    raknet::RakPeerInterface* GetQueryPeer() const { return m_QueryPeer; }
    // Row updates sent so far (registrations and host updates).
    int32_t GetRowUpdatesSent() const { return m_RowUpdatesSent; }

    // The network manager whose peer registers (default: table slot 13).
    void SetNetworkManager(NetworkManager* manager) { m_NetworkManager = manager; }
    NetworkManager* GetNetworkManager() const;
    // The wall clock in seconds (tests give their own).
    using Clock = double (*)();
    void SetClock(Clock clock) { m_Clock = clock != nullptr ? clock : &WallClockSeconds; }
    // Test observer: the machine's network interfaces unless a test gives its own.
    void SetInterfaceSource(NetworkInterfaceSource source)
    {
        m_InterfaceSource = source != nullptr ? source : &SystemNetworkInterfaces;
    }
    static double WallClockSeconds();

private:
    bool RefreshCells();
    bool ResolveMasterServerAddress();
    bool EnsureConnectedForRegistration();
    void HostUpdate();
    bool SendRowUpdate(bool withIdentifier);
    void SendQuery();
    void ShutdownQueryPeer(uint32_t blockMs);
    void Redirect(raknet::Packet& packet);
    void LogText(raknet::Packet& packet);
    double Now() const { return m_Clock(); }

    raknet::RakPeerInterface* m_QueryPeer = nullptr;
    raknet::LightweightDatabaseClient m_QueryDatabase;
    raknet::LightweightDatabaseClient m_RegistrationDatabase;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowIdentifier = -1;
    bool m_Registered = false;
    double m_LastHostUpdate = -1.0e9;
    raknet::SystemAddress m_MasterServerAddress;
    uint8_t m_VersionStamp[3] = {2, 0, 0};
    int32_t m_UpdateRate = 10;
    std::vector<raknet::DatabaseCell> m_Cells;
    bool m_CellsSet = false;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;
    int32_t m_RowUpdatesSent = 0;
    int32_t m_HostListReplies = 0;
    NetworkManager* m_NetworkManager = nullptr;
    Clock m_Clock = &WallClockSeconds;
    NetworkInterfaceSource m_InterfaceSource = &SystemNetworkInterfaces;
};

// The manager of table slot 14, or null.
MasterServerInterface* MasterServerInterfaceInstance();
// The interface that registers through this network manager's peer (the
// slot-14 one unless another was bound to it), or null.
MasterServerInterface* MasterServerInterfaceOf(const NetworkManager* manager);
