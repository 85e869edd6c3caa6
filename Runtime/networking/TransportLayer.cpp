/*
 * Keeps the process's one TransportManager and takes it apart at shutdown. A static registration
 * hands TransportModuleCleanup to the runtime, which unhooks the installed manager from the engine
 * before tearing it down and freeing it. Teardown goes from the worker thread to the hosts, their
 * connections, the pools and last the messages, because each step still uses what the later ones
 * free. Packets travel by reference count: each holder releases its own reference, and the last
 * release queues the packet in its pool for the next Acquire.
 */
#include "Runtime/networking/TransportLayer.h"

#include <chrono>
#include <cstring>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr int32_t kTransportPlayerLoopSlot = 65;

// Set by InstallTransportManager and owned from then on: the cleanup deletes it under
// kMemNetLayer, so it must have been allocated with that label.
TransportManager* s_TransportManager = nullptr;

void* DefaultNodeAllocator(size_t size)
{
    return AllocateLabeled(size, 16, kMemNetLayer, kAllocateOptionMayFail, __FILE__, __LINE__);
}

// Shared by all queues. Destroy returns nodes with FreeLabeled under kMemNetLayer, so a
// replacement must hand out memory of that label or null.
TransportQueue::NodeAllocator s_NodeAllocator = &DefaultNodeAllocator;

const int s_TransportModuleRegistration = RuntimeInitRegistration(0, nullptr, &TransportModuleCleanup, 0, nullptr);
} // namespace

// ---- Clock and random -------------------------------------------------------------

uint32_t TransportTimeMs()
{
    // The step through 64 bits makes the value wrap: 4294968 seconds are 4294968000 ms, which
    // become 704. A direct cast of so large a double to 32 bits would be undefined. Compare times
    // by unsigned subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(ElapsedRealtime() * 1000.0));
}

// Each word is the one before times 1812433253 plus 1, modulo 2^32. The added 1 keeps seed 0 from
// giving four zero words, a state that xorshift never leaves.
TransportXorShift::TransportXorShift(uint32_t seedSeconds)
{
    state[0] = seedSeconds;
    state[1] = 1812433253u * state[0] + 1u;
    state[2] = 1812433253u * state[1] + 1u;
    state[3] = 1812433253u * state[2] + 1u;
}

uint32_t TransportRandom()
{
    // The flag lets one thread seed while others wait; the mutex then serialises Next, which
    // rewrites all four state words.
    static std::once_flag s_Seeded;
    static std::mutex s_Lock;
    static TransportXorShift* s_Generator = nullptr;
    static TransportXorShift s_Storage(0);
    std::call_once(s_Seeded,
                   []
                   {
                       using namespace std::chrono;
                       s_Storage = TransportXorShift(static_cast<uint32_t>(
                           duration_cast<seconds>(system_clock::now().time_since_epoch()).count()));
                       s_Generator = &s_Storage;
                   });
    std::lock_guard<std::mutex> lock(s_Lock);
    return s_Generator->Next();
}

// ---- Queues ----------------------------------------------------------------------

void TransportQueue::SetNodeAllocator(NodeAllocator allocator)
{
    s_NodeAllocator = allocator != nullptr ? allocator : &DefaultNodeAllocator;
}

TransportQueue::~TransportQueue()
{
    Destroy();
}

// The memory may be raw or still hold an old link, so the caller must set both fields.
TransportQueue::Node* TransportQueue::NewNode()
{
    if (m_Recycled != nullptr)
    {
        Node* node = m_Recycled;
        m_Recycled = node->next;
        return node;
    }
    return static_cast<Node*>(s_NodeAllocator(sizeof(Node)));
}

// Head, tail and the recycled list are plain pointers, and Dequeue changes them too, so calls on
// one queue must not overlap.
bool TransportQueue::Enqueue(void* payload)
{
    Node* node = NewNode();
    if (node == nullptr)
        return false;
    node->payload = payload;
    node->next = nullptr;
    // The payload is in place before the link makes the node reachable.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A null tail means an empty queue, where the node becomes the head as well.
    if (m_Tail != nullptr)
        m_Tail->next = node;
    else
        m_Head = node;
    m_Tail = node;
    m_Count.fetch_add(1, std::memory_order_seq_cst);
    return true;
}

// Null also comes back for a stored null payload, which a caller would take for the end of the
// queue, so null should not be enqueued.
void* TransportQueue::Dequeue()
{
    Node* node = m_Head;
    if (node == nullptr)
        return nullptr;
    m_Head = node->next;
    // Without this the tail would still point at the node recycled below, and the next Enqueue
    // would link behind it and leave the head null.
    if (m_Head == nullptr)
        m_Tail = nullptr;
    void* payload = node->payload;
    node->next = m_Recycled;
    m_Recycled = node;
    m_Count.fetch_sub(1, std::memory_order_seq_cst);
    return payload;
}

// Resets the pointers and the count, so a second call, such as the destructor's, finds nothing to
// free.
void TransportQueue::Destroy()
{
    for (Node* list : {m_Head, m_Recycled})
        while (list != nullptr)
        {
            Node* next = list->next;
            FreeLabeled(list, kMemNetLayer);
            list = next;
        }
    m_Head = m_Tail = m_Recycled = nullptr;
    m_Count.store(0, std::memory_order_seq_cst);
}

// ---- Packets ---------------------------------------------------------------------

TransportPacket* TransportPacketPool::Acquire()
{
    // A reused packet keeps its buffer as the last holder left it; just the reference count is set
    // anew.
    auto* packet = static_cast<TransportPacket*>(freePackets.Dequeue());
    if (packet == nullptr)
    {
        // Held by unique_ptr, so the packets' addresses stay valid when the vector grows.
        packets.push_back(std::make_unique<TransportPacket>());
        packet = packets.back().get();
        packet->pool = this;
    }
    packet->references.store(1, std::memory_order_seq_cst);
    outstanding.fetch_add(1, std::memory_order_seq_cst);
    return packet;
}

// The caller must already hold a reference, since a packet at 0 may be waiting in the free queue.
void TransportPacketPool::AddReference(TransportPacket* packet)
{
    packet->references.fetch_add(1, std::memory_order_seq_cst);
    if (packet->pool != nullptr)
        packet->pool->outstanding.fetch_add(1, std::memory_order_seq_cst);
}

void ReleaseTransportPacket(TransportPacket* packet)
{
    if (packet == nullptr)
        return;
    TransportPacketPool* pool = packet->pool;
    if (pool != nullptr)
        pool->outstanding.fetch_sub(1, std::memory_order_seq_cst);
    // fetch_sub returns the old value: from 2 the result is 1 and the packet stays out, from 1 it
    // is 0 and the packet is queued. Each reference must be released exactly once. A packet
    // without a pool is counted down but not freed here.
    if (packet->references.fetch_sub(1, std::memory_order_seq_cst) - 1 > 0 || pool == nullptr)
        return;
    if (!pool->freePackets.Enqueue(packet))
    {
        // No node to queue it on: the pool still owns it and frees it with
        // itself, so it is not lost, only not reused.
    }
}

// ---- Teardown --------------------------------------------------------------------

bool TearDownTransportConnection(TransportConnection& connection)
{
    if (connection.statusWord != nullptr && *connection.statusWord == 1)
        return false;
    ReleaseTransportPacket(connection.outgoing);
    ReleaseTransportPacket(connection.fragment);
    // Cleared so that a second teardown does not release the same references again.
    connection.outgoing = connection.fragment = nullptr;
    for (TransportPacket* packet : connection.outgoingRing)
        ReleaseTransportPacket(packet);
    connection.outgoingRing.clear();
    for (TransportMessage* message : connection.pendingMessages)
        if (message != nullptr)
        {
            ReleaseTransportPacket(message->packet);
            // The manager owns the message and a queue may still point to it; with a null packet,
            // a later release does nothing.
            message->packet = nullptr;
        }
    connection.pendingMessages.clear();
    for (TransportPacket* packet : connection.channelPackets)
        ReleaseTransportPacket(packet);
    connection.channelPackets.clear();

    connection.fieldA = connection.fieldB = connection.configurationByte;
    connection.sequenceIn = connection.sequenceOut = -1;
    static constexpr uint16_t kSizes[] = {6, 12, 16, 20, 24};
    // Selector 1 gives 12 and 4 gives 24; anything above 4 would index past the table and gets 6.
    connection.sizeField = connection.configurationSelector <= 4 ? kSizes[connection.configurationSelector] : 6;
    const uint32_t now = TransportTimeMs();
    // Puts both times 1500 ms in the past. Early in the clock this wraps: 1000 - 1500 gives
    // 4294966796, and now - timeA is still 1500.
    connection.timeA = connection.timeB = now - 1500u;
    std::memset(connection.block, 0, sizeof connection.block);
    for (uint64_t& word : connection.bitmap)
        word = ~0ull;
    connection.bitmapIndex = 0;
    connection.bitmapFlag = 0;
    connection.randomValue = static_cast<uint16_t>(TransportRandom());
    connection.timeC = TransportTimeMs();
    connection.flag = 1;
    uint32_t expected = connection.lockWord.load();
    // Stores 0 whatever the word held. A failed exchange reloads expected, so the next try uses
    // the current value.
    while (!connection.lockWord.compare_exchange_weak(expected, 0))
    {
    }
    connection.record[0] = connection.record[1] = 0;
    if (connection.statusByte != nullptr)
        *connection.statusByte = 255;
    connection.state = 3;
    return true;
}

namespace
{
void DrainIncoming(TransportHost& host)
{
    while (auto* message = static_cast<TransportMessage*>(host.incoming.Dequeue()))
    {
        // Such a message carries no packet, so there is no reference to give back.
        if (message->bareAllocatorMessage)
            continue;
        ReleaseTransportPacket(message->packet);
        message->packet = nullptr;
    }
}
} // namespace

void TearDownTransportHost(TransportHost& host)
{
    // Releases the packets of queued messages while the messages still exist; Destroy below frees
    // nodes and never looks at payloads.
    DrainIncoming(host);
    for (auto& connection : host.connections)
        TearDownTransportConnection(*connection);
    for (TransportPacket* packet : host.tablePackets)
        ReleaseTransportPacket(packet);
    host.tablePackets.clear();
    host.connections.clear();
    for (TransportPacket* packet : host.heldPackets)
        ReleaseTransportPacket(packet);
    host.heldPackets.clear();
    host.incoming.Destroy();
    host.outgoing.Destroy();
}

void TearDownTransportManager(TransportManager& manager)
{
    if (manager.workerMode != 2)
    {
        // Set before the signal, so that the woken worker finds the request. The join must end
        // before the hosts are touched.
        manager.stopRequested.store(true, std::memory_order_seq_cst);
        manager.timing[5] = TransportTimeMs();
        for (int i = 0; i < 5; ++i)
            manager.timing[i] = 0;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        manager.wake.Signal();
        manager.worker.Join(false);
    }
    {
        std::lock_guard<std::mutex> lock(manager.hostsLock);
        // Every queue is emptied before the first host goes. The drain inside
        // TearDownTransportHost then finds nothing here, but serves callers that tear down a
        // single host.
        for (auto& host : manager.hosts)
            DrainIncoming(*host);
        for (auto& host : manager.hosts)
            TearDownTransportHost(*host);
        manager.hosts.clear();
    }
    for (auto& pool : manager.pools)
        pool->freePackets.Destroy();
    // Pools go after the hosts, whose releases write to the packets and free queues, and messages
    // after both drains, which read them.
    manager.pools.clear();
    manager.messages.clear();
    manager.active = 0;
}

// ---- Module ----------------------------------------------------------------------

TransportManager* TransportManagerInstance()
{
    return s_TransportManager;
}

void InstallTransportManager(TransportManager* manager)
{
    // A second manager is refused without a word and stays the caller's to free. It also keeps the
    // pause notice registered just once.
    if (s_TransportManager != nullptr || manager == nullptr)
        return;
    s_TransportManager = manager;
    GetEngineCallbacks().PauseStateChanged.Register(&TransportPauseNotice);
}

void TransportModuleCleanup(void* /*userData*/)
{
    TransportManager* manager = s_TransportManager;
    if (manager == nullptr)
        return;
    PlayerLoopSlotTable[kTransportPlayerLoopSlot] = nullptr;
    ModuleRegistry::SetNetworkTransport(nullptr);
    // Must precede the delete, because the notice reads the manager's active field.
    GetEngineCallbacks().PauseStateChanged.Unregister(&TransportPauseNotice, nullptr);
    TearDownTransportManager(*manager);
    VELTO_DELETE(manager, kMemNetLayer);
    // Cleared last: until here TransportManagerInstance still returns the manager, and afterwards
    // another cleanup returns at once.
    s_TransportManager = nullptr;
}

void TransportPauseNotice(bool paused)
{
    if (!paused || s_TransportManager == nullptr || s_TransportManager->active == 0)
        return;
    EngineLog("Network layer will still work after application suspends", 0, "", 206, kLogModeLog);
}

bool TransportModuleRegistered()
{
    // RuntimeInitRegistration's result is kept from static initialisation, and 0 is taken as
    // registered.
    return s_TransportModuleRegistration == 0;
}
