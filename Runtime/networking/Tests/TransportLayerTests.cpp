// The transport layer's module: its shutdown hook and pause notice with and
// without a manager, the packet references, the queues' failed allocation,
// the connection reset and the random generator.
#include "Runtime/networking/TransportLayer.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Must stay equal to the text TransportPauseNotice logs, or the counts below miss it.
constexpr const char* kSuspendNotice = "Network layer will still work after application suspends";

// Only the address matters: it marks slot 65 as occupied, so a test can tell a cleared slot from
// an untouched one.
void TransportTestPhase() {}

// A unique non-null pointer for comparison only. It points at an int, so nothing may call through
// it.
INetworkTransport* TransportTestRegistryEntry()
{
    static int s_Marker = 0;
    return reinterpret_cast<INetworkTransport*>(&s_Marker);
}

// Stands for exhausted memory, so that NewNode returns null whenever no recycled node is at hand.
void* FailingNodeAllocator(size_t)
{
    return nullptr;
}

// A snapshot of the three global places the cleanup changes, taken before and after a call to
// compare them.
struct TransportModuleState
{
    PlayerLoopFunction slot65;
    INetworkTransport* registry;
    uint32_t pauseCallbacks;
    static TransportModuleState Now()
    {
        return {PlayerLoopSlotTable[65], ModuleRegistry::NetworkTransport(),
                GetEngineCallbacks().PauseStateChanged.GetCount()};
    }
};

// Slot 65, the registry's transport and the node allocator are process-wide, so the fixture saves
// or resets them around each case to keep one case from affecting the next.
class TransportLayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedSlot = PlayerLoopSlotTable[65];
        m_SavedRegistry = ModuleRegistry::NetworkTransport();
        PlayerLoopSlotTable[65] = &TransportTestPhase;
        ModuleRegistry::SetNetworkTransport(TransportTestRegistryEntry());
    }
    void TearDown() override
    {
        // Comes before the restores: with a manager installed the cleanup nulls the slot and the
        // registry entry, and would wipe the saved values if it ran after them.
        TransportModuleCleanup();
        TransportQueue::SetNodeAllocator(nullptr);
        PlayerLoopSlotTable[65] = m_SavedSlot;
        ModuleRegistry::SetNetworkTransport(m_SavedRegistry);
    }
    // No manager may be installed yet, because InstallTransportManager ignores a second one. The
    // label must be kMemNetLayer, the one TransportModuleCleanup deletes with.
    static TransportManager* Install(uint8_t active)
    {
        auto* manager = VELTO_NEW(TransportManager, kMemNetLayer);
        manager->active = active;
        InstallTransportManager(manager);
        return manager;
    }

    PlayerLoopFunction m_SavedSlot = nullptr;
    INetworkTransport* m_SavedRegistry = nullptr;
};
} // namespace

TEST_F(TransportLayerTest, ShutdownWithoutAManagerChangesNothing)
{
    // A manager left installed would send the cleanup down its other path, so the case stops here.
    ASSERT_EQ(TransportManagerInstance(), nullptr);
    EXPECT_TRUE(TransportModuleRegistered());
    const TransportModuleState before = TransportModuleState::Now();
    TransportModuleCleanup();
    const TransportModuleState after = TransportModuleState::Now();
    EXPECT_EQ(after.slot65, before.slot65);
    EXPECT_EQ(after.slot65, &TransportTestPhase);
    EXPECT_EQ(after.registry, TransportTestRegistryEntry());
    EXPECT_EQ(after.pauseCallbacks, before.pauseCallbacks);
}

TEST_F(TransportLayerTest, ShutdownWithAManagerClearsTheSlotTheRegistryAndThePauseNotice)
{
    const uint32_t pauseCallbacks = GetEngineCallbacks().PauseStateChanged.GetCount();
    TransportManager* manager = Install(1);
    EXPECT_EQ(GetEngineCallbacks().PauseStateChanged.GetCount(), pauseCallbacks + 1);
    // A host with a held packet and a queued message, torn down with it.
    manager->pools.push_back(std::make_unique<TransportPacketPool>());
    // The pool is held by unique_ptr, so this reference survives growth of the vector, but not the
    // cleanup below.
    TransportPacketPool& pool = *manager->pools.back();
    manager->hosts.push_back(std::make_unique<TransportHost>());
    TransportHost& host = *manager->hosts.back();
    host.heldPackets.push_back(pool.Acquire());
    manager->messages.push_back(std::make_unique<TransportMessage>());
    manager->messages.back()->packet = pool.Acquire();
    // The queue stores a bare pointer; manager->messages keeps the ownership.
    ASSERT_TRUE(host.incoming.Enqueue(manager->messages.back().get()));
    EXPECT_EQ(pool.outstanding.load(), 2);

    // workerMode is still 2 here, so the teardown joins no thread. It frees the manager, the pool
    // and the host, which is why only global state is checked afterwards.
    TransportModuleCleanup();
    EXPECT_EQ(TransportManagerInstance(), nullptr);
    EXPECT_EQ(PlayerLoopSlotTable[65], nullptr);
    EXPECT_EQ(ModuleRegistry::NetworkTransport(), nullptr);
    EXPECT_EQ(GetEngineCallbacks().PauseStateChanged.GetCount(), pauseCallbacks);
}

TEST_F(TransportLayerTest, ThePauseNoticeLogsOncePerPauseOnlyWithAnActiveManager)
{
    ScopedLogCapture log;
    // No manager: the notice is not even registered; called directly it is silent.
    TransportPauseNotice(true);
    EXPECT_EQ(log.Count(kSuspendNotice), 0u);

    Install(0);
    GetEngineCallbacks().PauseStateChanged.Invoke(true);
    EXPECT_EQ(log.Count(kSuspendNotice), 0u);
    // Needed before the next Install, which would otherwise be ignored and leave the inactive
    // manager in place.
    TransportModuleCleanup();

    Install(1);
    GetEngineCallbacks().PauseStateChanged.Invoke(true);
    // A resume reaches the same callback with false and must not add to the count.
    GetEngineCallbacks().PauseStateChanged.Invoke(false);
    EXPECT_EQ(log.Count(kSuspendNotice), 1u);
    GetEngineCallbacks().PauseStateChanged.Invoke(true);
    EXPECT_EQ(log.Count(kSuspendNotice), 2u);
}

// The packet's references go 1, 2, 1, 0 and the pool's outstanding count moves with them, but the
// packet enters the free queue only at 0.
TEST(TransportPacketTest, APacketOfTwoMessagesGoesBackToItsPoolOnTheSecondRelease)
{
    TransportPacketPool pool;
    TransportPacket* packet = pool.Acquire();
    TransportPacketPool::AddReference(packet);
    EXPECT_EQ(pool.outstanding.load(), 2);

    ReleaseTransportPacket(packet);
    EXPECT_EQ(pool.freePackets.Count(), 0);
    EXPECT_EQ(packet->references.load(), 1);
    EXPECT_EQ(pool.outstanding.load(), 1);

    ReleaseTransportPacket(packet);
    EXPECT_EQ(pool.freePackets.Count(), 1);
    EXPECT_EQ(pool.outstanding.load(), 0);
    // And it is the packet the pool hands out next.
    EXPECT_EQ(pool.Acquire(), packet);
}

TEST(TransportQueueTest, AFailedNodeAllocationRefusesTheEnqueueAndKeepsTheCount)
{
    TransportQueue queue;
    int first = 1;
    int second = 2;
    ASSERT_TRUE(queue.Enqueue(&first));
    // The allocator is shared by every queue and this case has no fixture, so it puts the default
    // back itself further down.
    TransportQueue::SetNodeAllocator(&FailingNodeAllocator);
    EXPECT_FALSE(queue.Enqueue(&second));
    EXPECT_EQ(queue.Count(), 1);
    // A recycled node needs no allocation.
    EXPECT_EQ(queue.Dequeue(), &first);
    // The dequeue above put the first node on the recycled list, and NewNode takes it from there
    // without calling the failing allocator.
    EXPECT_TRUE(queue.Enqueue(&second));
    EXPECT_EQ(queue.Count(), 1);
    TransportQueue::SetNodeAllocator(nullptr);
    EXPECT_EQ(queue.Dequeue(), &second);
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

TEST(TransportConnectionTest, TeardownResetsAConnectionUnlessItsStatusWordIsOne)
{
    TransportPacketPool pool;
    int32_t status = 0;
    uint8_t statusByte = 0;
    TransportConnection connection;
    connection.statusWord = &status;
    connection.statusByte = &statusByte;
    connection.configurationByte = 9;
    connection.configurationSelector = 3;
    // Two packets in the ring and one outgoing make the three references counted below.
    connection.outgoingRing = {pool.Acquire(), pool.Acquire()};
    connection.outgoing = pool.Acquire();

    status = 1;
    // The refusal comes before any change: all three references stay out and state keeps its 0.
    EXPECT_FALSE(TearDownTransportConnection(connection));
    EXPECT_EQ(pool.outstanding.load(), 3);
    EXPECT_EQ(connection.state, 0);

    status = 0;
    EXPECT_TRUE(TearDownTransportConnection(connection));
    EXPECT_EQ(pool.outstanding.load(), 0);
    EXPECT_EQ(pool.freePackets.Count(), 3);
    EXPECT_EQ(connection.state, 3);
    // Selector 3 picks the fourth entry of {6, 12, 16, 20, 24}; fieldA is a copy of
    // configurationByte.
    EXPECT_EQ(connection.sizeField, 20);
    EXPECT_EQ(connection.fieldA, 9);
    EXPECT_EQ(connection.sequenceIn, -1);
    EXPECT_EQ(connection.flag, 1);
    EXPECT_EQ(statusByte, 255);
    EXPECT_EQ(connection.bitmap[7], ~0ull);
}

// Seed 0 gives the words 0, 1, 1812433254 and 1900727103. The first Next has s = 0, so it yields
// 1900727103 ^ (1900727103 >> 19) = 1900727103 ^ 3625 = 1900725526. The second starts from word 1,
// so s = 2049 and also mixes in 2049 ^ 8 = 2057.
TEST(TransportRandomTest, XorShiftFromTimeZeroGivesTheKnownSequence)
{
    TransportXorShift generator(0);
    EXPECT_EQ(generator.state[0], 0u);
    EXPECT_EQ(generator.state[1], 1u);
    EXPECT_EQ(generator.state[2], 1812433254u);
    EXPECT_EQ(generator.state[3], 1900727103u);
    EXPECT_EQ(generator.Next(), 1900725526u);
    EXPECT_EQ(generator.Next(), 1900725046u);
    // The same seed, the same sequence.
    TransportXorShift again(0);
    again.Next();
    EXPECT_EQ(again.Next(), 1900725046u);
}
