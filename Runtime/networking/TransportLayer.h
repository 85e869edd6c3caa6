#pragma once
// The newer network transport layer: one process-wide TransportManager with
// its hosts, their connections, message queues and packet pools, under the
// layer's own memory label (NetLayer, 80). Nothing in this build creates the
// manager, so the module's shutdown hook returns at once and its pause
// notice is never registered; what is here is the module's registration, the
// shutdown hook, the pause notice, the complete teardown of a manager that
// was installed, and two utilities (a millisecond clock and a random
// generator).
//
// Packet reference counts and the pools' outstanding counts change through
// atomic add-and-fetch with full barriers; queue links are published after
// their payload. The teardown runs on the thread that runs the engine's
// shutdown, after the worker thread is joined.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/EngineThread.h"

// Milliseconds of the elapsed real-time clock, truncated to 32 bits.
uint32_t TransportTimeMs();

// Marsaglia's xorshift128, seeded from a time in seconds.
class TransportXorShift
{
public:
    explicit TransportXorShift(uint32_t seedSeconds);
    uint32_t Next()
    {
        const uint32_t s = state[0] ^ (state[0] << 11);
        state[0] = state[1];
        state[1] = state[2];
        state[2] = state[3];
        state[3] = state[3] ^ (state[3] >> 19) ^ s ^ (s >> 8);
        return state[3];
    }
    uint32_t state[4];
};
// The process's generator, seeded once on first use from the wall clock.
uint32_t TransportRandom();

// A FIFO of payloads in nodes {next, payload}, with a list of recycled nodes
// and an element count. A node is allocated 16-byte aligned under the layer's
// label; when that fails the enqueue is false and the caller keeps the
// payload.
class TransportQueue
{
public:
    using NodeAllocator = void* (*)(size_t size);
    TransportQueue() = default;
    ~TransportQueue();
    TransportQueue(const TransportQueue&) = delete;
    TransportQueue& operator=(const TransportQueue&) = delete;

    bool Enqueue(void* payload);
    // Null when empty.
    void* Dequeue();
    int32_t Count() const { return m_Count.load(std::memory_order_acquire); }
    // Frees the nodes (queued and recycled); payloads are the caller's.
    void Destroy();

    // The allocator of new nodes (tests make it fail); null: the default.
    static void SetNodeAllocator(NodeAllocator allocator);

private:
    struct Node
    {
        Node* next;
        void* payload;
    };
    Node* NewNode();
    Node* m_Head = nullptr;
    Node* m_Tail = nullptr;
    Node* m_Recycled = nullptr;
    std::atomic<int32_t> m_Count{0};
};

struct TransportPacketPool;

struct TransportPacket
{
    std::vector<uint8_t> buffer;
    std::atomic<int32_t> references{0};
    TransportPacketPool* pool = nullptr;
    bool fromLinearAllocator = false;
};

// Where a pool's free packets wait; the outstanding count is the number of
// references handed out.
struct TransportPacketPool
{
    std::atomic<int32_t> outstanding{0};
    TransportQueue freePackets;
    // The packets the pool made, freed with it.
    std::vector<std::unique_ptr<TransportPacket>> packets;
    // A packet for a holder: one more reference, counted as outstanding.
    TransportPacket* Acquire();
    // Takes another reference to a held packet (a second message).
    static void AddReference(TransportPacket* packet);
};

// Drops a reference; the last sends the packet back to its pool.
void ReleaseTransportPacket(TransportPacket* packet);

struct TransportMessage
{
    TransportPacket* packet = nullptr;
    bool bareAllocatorMessage = false; // no packet: straight back to the allocator
    bool fromHostNodes = false;
};

struct TransportConnection
{
    TransportPacket* outgoing = nullptr;
    TransportPacket* fragment = nullptr;
    std::vector<TransportPacket*> outgoingRing;
    std::vector<TransportPacket*> channelPackets;
    std::vector<TransportMessage*> pendingMessages;
    // The status word the first status reference reaches: 1 leaves the
    // connection alone at teardown.
    int32_t* statusWord = nullptr;
    uint8_t* statusByte = nullptr;
    uint8_t configurationByte = 0;
    uint8_t configurationSelector = 0;
    uint8_t fieldA = 0;
    uint8_t fieldB = 0;
    int32_t sequenceIn = 0;
    int32_t sequenceOut = 0;
    uint16_t sizeField = 0;
    uint32_t timeA = 0;
    uint32_t timeB = 0;
    uint32_t timeC = 0;
    uint8_t block[132] = {};
    uint64_t bitmap[8] = {};
    uint16_t bitmapIndex = 0;
    uint8_t bitmapFlag = 0;
    uint16_t randomValue = 0;
    uint8_t flag = 0;
    std::atomic<uint32_t> lockWord{0};
    uint64_t record[2] = {};
    int32_t state = 0;
};

struct TransportHost
{
    std::vector<std::unique_ptr<TransportConnection>> connections;
    std::vector<TransportPacket*> heldPackets;
    std::vector<TransportPacket*> tablePackets;
    TransportQueue incoming;
    TransportQueue outgoing;
};

struct TransportManager
{
    uint8_t active = 0;
    uint8_t workerMode = 2; // 2: no worker thread
    EngineThread worker;
    std::atomic<bool> stopRequested{false};
    EngineSemaphore wake;
    uint32_t timing[6] = {};
    std::mutex hostsLock;
    std::vector<std::unique_ptr<TransportHost>> hosts;
    std::vector<std::unique_ptr<TransportPacketPool>> pools;
    // The messages every host's queues hold, freed with the manager.
    std::vector<std::unique_ptr<TransportMessage>> messages;
};

// Tears down the connection's packets and messages and resets it (state 3);
// a connection whose status word is 1 is left alone. True when torn down.
bool TearDownTransportConnection(TransportConnection& connection);
void TearDownTransportHost(TransportHost& host);
void TearDownTransportManager(TransportManager& manager);

// The module state: null unless installed. Installing registers the pause
// notice (nothing in this build installs one).
TransportManager* TransportManagerInstance();
void InstallTransportManager(TransportManager* manager);

// The shutdown hook (a runtime clean-up callback): with no manager it
// returns; otherwise it clears player-loop slot 65 and the module registry's
// transport, unregisters the pause notice, tears the manager down, frees it
// and forgets it.
void TransportModuleCleanup(void* userData = nullptr);
// The pause notice: on a pause (true) with an active manager, logs "Network
// layer will still work after application suspends".
void TransportPauseNotice(bool paused);
// True once the module's shutdown hook is in the runtime-initialisation
// table (the player's networking start-up asks, which also keeps this module
// linked into the player).
bool TransportModuleRegistered();
