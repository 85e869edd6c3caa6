#pragma once
// The loopback services of legacy networking, each a class usable in-process
// and all four in the velto-netlab program: the master server (a table store
// with one table per game type), the NAT facilitator, the relay proxy and the
// connection tester. Each owns one kit peer, bound to 127.0.0.1 unless told
// otherwise; port 0 takes any free port (read it back with Port()). Pump()
// handles what has arrived; nothing runs between pumps.
//
// Every message is outside input: the readers are bounded by the packet and a
// message is taken only from a peer that may send it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/raknet/DatabaseTable.h"
#include "Platform/raknet/RakPeerInterface.h"

namespace netlab
{
class LoopbackService
{
public:
    LoopbackService();
    virtual ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    bool Start(uint16_t port, const char* host = "127.0.0.1", uint16_t connections = 64);
    void Stop();
    uint16_t Port() const;
    raknet::SystemAddress Address() const;
    raknet::RakPeerInterface* Peer() const { return m_Peer; }
    // Handles every packet waiting; the count handled.
    int Pump();

protected:
    virtual void Handle(raknet::Packet& packet) = 0;
    raknet::RakPeerInterface* m_Peer = nullptr;
};

class LoopbackMasterServer final : public LoopbackService
{
public:
    // Own messages of the master server.
    static constexpr uint8_t kRowIdentifier = 200;
    static constexpr uint8_t kRedirect = 201;
    static constexpr uint8_t kText = 202;

    // Test commands: redirect a peer to another master server and facilitator
    // (201), send it a text (202) with a length field that may claim more
    // than the text (declaredLength < 0: the text's own).
    bool SendRedirect(const raknet::SystemAddress& peer, const raknet::SystemAddress& master,
                      const raknet::SystemAddress& facilitator);
    bool SendText(const raknet::SystemAddress& peer, const std::string& text, int32_t declaredLength = -1);

    // A table's rows in the reply's cell layout; empty for an unknown table.
    const std::vector<raknet::DatabaseRow>& Rows(const std::string& table) const;
    // Row updates and removals taken so far.
    int32_t UpdateCount() const { return m_Updates; }
    // Rows added directly (the benchmark and the parser tests).
    void AddRow(const std::string& table, raknet::DatabaseRow row);

    // The reply's cell indices: four of the table store's own, the host's
    // cells, the registering peer's GUID before the comment.
    static int32_t CellIndexOf(const std::string& column);

protected:
    void Handle(raknet::Packet& packet) override;

private:
    void Update(raknet::Packet& packet, raknet::BitStream& input);
    void Query(raknet::Packet& packet, raknet::BitStream& input);
    void Remove(raknet::Packet& packet, raknet::BitStream& input);

    std::map<std::string, std::vector<raknet::DatabaseRow>> m_Tables;
    uint32_t m_NextRowId = 1;
    int32_t m_Updates = 0;
};

// A host row as a registration makes it: "Netlab sample host" on the address
// (port 25000, 8 players, none connected).
raknet::DatabaseRow SampleHostRow(const std::string& address);

class LoopbackFacilitator final : public LoopbackService
{
public:
    // When set, every request fails with 73.
    void SetFailAll(bool fail) { m_FailAll = fail; }
    int32_t RequestCount() const { return m_Requests; }

protected:
    void Handle(raknet::Packet& packet) override;

private:
    std::map<uint64_t, raknet::SystemAddress> m_Peers;
    bool m_FailAll = false;
    int32_t m_Requests = 0;
};

class LoopbackProxy final : public LoopbackService
{
public:
    static constexpr int32_t kProxyVersion = 1;
    // The relay ports handed to servers start here; 0: none to hand out
    // (the init reply carries port 0).
    void SetFirstRelayPort(uint16_t port) { m_NextRelayPort = port; }
    int32_t RelayedCount() const { return m_Relayed; }
    // Client state updates that came behind the state prefix.
    int32_t PrefixedStateCount() const { return m_PrefixedStates; }

protected:
    void Handle(raknet::Packet& packet) override;

private:
    struct Server
    {
        raknet::SystemAddress address;
        uint16_t relayPort = 0;
        // Set when the server registered a password verifier: a client that
        // does not hand the proxy that password is refused with 23.
        bool checksPassword = false;
        raknet::PasswordVerifier verifier;
    };
    const Server* FindServer(const raknet::SystemAddress& named) const;

    std::vector<Server> m_Servers;
    // A relayed client and the server it was introduced to.
    std::map<raknet::SystemAddress, raknet::SystemAddress> m_Clients;
    uint16_t m_NextRelayPort = 40000;
    int32_t m_Relayed = 0;
    int32_t m_PrefixedStates = 0;
};

class LoopbackTester final : public LoopbackService
{
public:
    static constexpr uint8_t kTestRequest = 253;
    static constexpr uint8_t kNotReached = 254;
    // The byte of NAT-type replies.
    void SetNatType(uint8_t type) { m_NatType = type; }
    // When clear, a reachability test is answered with 254 without trying.
    void SetConnectBack(bool connect) { m_ConnectBack = connect; }
    // Pumps the connect-back peers too.
    void PumpConnectBacks();

protected:
    void Handle(raknet::Packet& packet) override;

private:
    struct PeerDeleter
    {
        void operator()(raknet::RakPeerInterface* peer) const;
    };
    struct ConnectBack
    {
        std::unique_ptr<raknet::RakPeerInterface, PeerDeleter> peer;
        raknet::SystemAddress requester;
        bool done = false;
    };
    uint8_t m_NatType = 0;
    bool m_ConnectBack = true;
    std::vector<ConnectBack> m_ConnectBacks;
};
} // namespace netlab
