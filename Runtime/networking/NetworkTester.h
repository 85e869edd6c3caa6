#pragma once
// Two diagnostics of the network: the connection tester (a remote service
// this side reaches with a peer of its own, asking it to connect back to the
// network peer's external port or for the NAT type) and ping (one ICMP echo
// on a background thread, so that the main loop never blocks).
//
// The tester runs on the main thread. A ping request is shared between the
// main thread and the ping thread: reference-counted (the last release
// destroys it), its time and done flag written and read under its lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "Platform/raknet/KitPlugins.h"
#include "Platform/raknet/RakPeerInterface.h"
#include "Runtime/core/Threads/EngineThread.h"

// Tester statuses.
enum ConnectionTesterStatus : int32_t
{
    kTesterError = -2,
    kTesterUndetermined = -1,
    kTesterPublicIPIsConnectable = 2,
    kTesterNotReachable = 3,
    kTesterPortRestrictedCone = 5,
    kTesterSymmetric = 6,
    kTesterFullCone = 7,
    kTesterAddressRestrictedCone = 8,
};

// The status of a NAT-type byte; kTesterError (reported) for an unknown one.
int32_t StatusOfNatType(uint8_t type);

class ConnectionTester
{
public:
    static constexpr uint8_t kTestRequest = 253;
    static constexpr uint8_t kNotReached = 254;
    static constexpr double kTimeoutSeconds = 60.0;
    using Clock = double (*)();

    // kind 1: NAT-type test; any other positive kind: reachability. The
    // network peer is the one the tester connects back to.
    ConnectionTester(const raknet::SystemAddress& tester, int32_t kind, raknet::RakPeerInterface* networkPeer,
                     Clock clock);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts the tester's peer and connects it; the test's start time is now.
    bool Start();
    int32_t Poll(int32_t debugLevel);
    void RequestTest(int32_t debugLevel);
    // The tester reached the network peer from outside.
    void ConnectedFromTester();

    int32_t GetStatus() const { return m_Status; }
    int32_t GetKind() const { return m_Kind; }
    const raknet::SystemAddress& GetAddress() const { return m_Address; }
    raknet::RakPeerInterface* GetPeer() const { return m_Peer; }
    void SetStartTime(double seconds) { m_StartTime = seconds; }

private:
    void Finish(int32_t status);

    int32_t m_Status = kTesterUndetermined;
    int32_t m_Kind = 0;
    raknet::RakPeerInterface* m_Peer = nullptr;
    raknet::NatTypeDetectionClient* m_Detection = nullptr;
    raknet::SystemAddress m_Address;
    raknet::RakPeerInterface* m_NetworkPeer = nullptr;
    double m_StartTime = 0.0;
    Clock m_Clock = nullptr;
};

class PingRequest
{
public:
    explicit PingRequest(const char* address);
    void Retain() { m_References.fetch_add(1, std::memory_order_acq_rel); }
    void Release();

    int32_t GetTime();
    bool IsDone();
    std::string GetAddress();
    void SetResult(int32_t time, bool done);

private:
    ~PingRequest() = default;
    std::atomic<int32_t> m_References{1};
    std::mutex m_Lock;
    int32_t m_Time = -1;
    bool m_Done = false;
    std::string m_Address;
};

// The 64-byte echo request: type 8 (IPv4) or 128 (IPv6), code, checksum and
// the rest of the header zero, then 56 bytes of "X"; for IPv4 the Internet
// checksum in bytes 2-3 (for IPv6 the system fills it).
void BuildEchoRequest(uint8_t out[64], bool ipv6);
// The Internet checksum of the bytes (RFC 1071).
uint16_t InternetChecksum(const uint8_t* data, size_t size);

// The socket calls of the ping routine; tests give their own.
struct PingSocketCalls
{
    int (*open)(int family, int protocol);
    int (*setOptions)(int socket);
    int (*connect)(int socket, const void* address, uint32_t size);
    long (*send)(int socket, const void* data, size_t size);
    long (*receive)(int socket, void* data, size_t size);
    int (*close)(int socket);
};
const PingSocketCalls& SystemPingSocketCalls();

// The ping thread's routine for one request: resolves the address, sends one
// echo and waits up to 1 s for the answer; the time (ms, -1 without an
// answer) and done are stored under the request's lock. It does not release
// the request.
void RunPingRequest(PingRequest& request, const PingSocketCalls& calls);

// The requests waiting for the ping thread, one run at a time in queue order.
class PingQueue
{
public:
    ~PingQueue();
    // Takes a reference of its own.
    void Queue(PingRequest* request);
    // Starts the front request when no run is going (joining the last first).
    void Update();
    // Waits for the run going, and drops (releases) the waiting requests.
    void Stop();
    bool IsRunning() const { return m_Thread.IsRunning(); }

private:
    static void* ThreadMain(void* userData);
    EngineThread m_Thread;
    std::deque<PingRequest*> m_Waiting;
    PingRequest* m_Running = nullptr;
};
