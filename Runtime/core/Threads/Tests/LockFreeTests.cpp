#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/core/Threads/LockFreeQueue.h"
#include "Runtime/core/Threads/LockFreeStack.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/MemoryManager.h"

// The containers' narrow test hook: their versions, and a stack pop split into
// its read and its compare-and-swap.
struct LockFreeTestAccess
{
    using PopAttempt = LockFreeStack::PopAttempt;

    static uint64_t Version(const LockFreeStack& stack) { return LoadVersionedPointer(stack.m_Head).version; }
    static uint64_t Version(const LockFreeQueue& queue) { return LoadVersionedPointer(queue.m_Head).version; }
    static PopAttempt ReadForPop(const LockFreeStack& stack) { return stack.ReadForPop(); }
    static bool CommitPop(LockFreeStack& stack, const PopAttempt& attempt) { return stack.CommitPop(attempt); }
};

namespace
{
struct Item : LockFreeNode
{
    int id;
};

// Pops at most `limit` nodes, so that a chain corrupted into a cycle fails the
// comparison instead of hanging the test.
std::vector<int> PopIds(LockFreeStack& stack, size_t limit = 16)
{
    std::vector<int> ids;
    while (ids.size() < limit)
    {
        LockFreeNode* node = stack.Pop();
        if (node == nullptr)
            break;
        ids.push_back(static_cast<Item*>(node)->id);
    }
    return ids;
}

class LockFreeStackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Stack = CreateLockFreeStack();
        ASSERT_NE(m_Stack, nullptr);
        for (int i = 0; i < 4; ++i)
            m_Items[i] = Item{{nullptr}, i};
    }
    void TearDown() override { DestroyLockFreeStack(m_Stack); }

    LockFreeStack* m_Stack = nullptr;
    Item m_Items[4];
};

TEST_F(LockFreeStackTest, LastPushedComesOffFirst)
{
    EXPECT_TRUE(m_Stack->IsEmpty());
    m_Stack->Push(&m_Items[0]);
    m_Stack->Push(&m_Items[1]);
    EXPECT_FALSE(m_Stack->IsEmpty());

    // A linked chain 2 -> 3 goes on top as a whole, its first node on top.
    m_Items[2].next = &m_Items[3];
    m_Stack->PushRange(&m_Items[2], &m_Items[3]);

    EXPECT_EQ(PopIds(*m_Stack), (std::vector<int>{2, 3, 1, 0}));
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(LockFreeStackTest, PopAllTakesTheWholeChainTopFirst)
{
    EXPECT_EQ(m_Stack->PopAll(), nullptr);
    for (Item& item : m_Items)
        m_Stack->Push(&item);

    std::vector<int> ids;
    for (LockFreeNode* node = m_Stack->PopAll(); node != nullptr; node = node->next)
        ids.push_back(static_cast<Item*>(node)->id);
    EXPECT_EQ(ids, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(m_Stack->Pop(), nullptr);
}

TEST_F(LockFreeStackTest, EveryChangeBumpsTheVersionButAnEmptyPopDoesNot)
{
    const uint64_t start = LockFreeTestAccess::Version(*m_Stack);
    EXPECT_EQ(m_Stack->Pop(), nullptr);
    EXPECT_EQ(LockFreeTestAccess::Version(*m_Stack), start);

    m_Stack->Push(&m_Items[0]);
    EXPECT_EQ(m_Stack->Pop(), &m_Items[0]);
    EXPECT_EQ(LockFreeTestAccess::Version(*m_Stack), start + 2);
}

// One thread reads the head (A, successor B); meanwhile another pops A, pops B
// and pushes A back. The head pointer is A again, so only the version can tell
// the first thread's compare-and-swap that B is no longer on the stack.
TEST_F(LockFreeStackTest, PopRaceWithPopAndRepushOfTheSameNodeFails)
{
    Item& a = m_Items[0];
    Item& b = m_Items[1];
    Item& c = m_Items[2];
    m_Stack->Push(&c);
    m_Stack->Push(&b);
    m_Stack->Push(&a);

    const LockFreeTestAccess::PopAttempt stale = LockFreeTestAccess::ReadForPop(*m_Stack);
    ASSERT_EQ(stale.seen.pointer, &a);
    ASSERT_EQ(stale.next, &b);

    std::thread other(
        [&]
        {
            LockFreeNode* first = m_Stack->Pop();
            LockFreeNode* second = m_Stack->Pop();
            m_Stack->Push(first);
            EXPECT_EQ(first, &a);
            EXPECT_EQ(second, &b);
        });
    other.join();

    EXPECT_FALSE(LockFreeTestAccess::CommitPop(*m_Stack, stale));
    EXPECT_EQ(PopIds(*m_Stack), (std::vector<int>{0, 2}));
}

// Producers push distinct items while consumers pop them: each arrives once.
TEST(LockFreeStackConcurrencyTest, ProducersAndConsumersPassEveryItemExactlyOnce)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kItemsPerProducer = 20000;
    constexpr int kItems = kProducers * kItemsPerProducer;

    LockFreeStack* stack = CreateLockFreeStack();
    ASSERT_NE(stack, nullptr);
    std::vector<Item> items(kItems);
    for (int i = 0; i < kItems; ++i)
        items[i] = Item{{nullptr}, i};
    std::atomic<int> producersDone{0};
    std::vector<std::vector<int>> received(kConsumers);

    std::vector<std::thread> threads;
    for (int consumer = 0; consumer < kConsumers; ++consumer)
        threads.emplace_back(
            [&, consumer]
            {
                for (;;)
                {
                    // Read before the pop: an empty stack after every push has
                    // returned stays empty, so a lost item fails the count below
                    // instead of hanging the consumers.
                    const bool producersFinished = producersDone.load() == kProducers;
                    LockFreeNode* node = stack->Pop();
                    if (node != nullptr)
                        received[consumer].push_back(static_cast<Item*>(node)->id);
                    else if (producersFinished)
                        return;
                    else
                        SpinWaitPause();
                }
            });
    for (int producer = 0; producer < kProducers; ++producer)
        threads.emplace_back(
            [&, producer]
            {
                for (int i = 0; i < kItemsPerProducer; ++i)
                    stack->Push(&items[producer * kItemsPerProducer + i]);
                producersDone.fetch_add(1);
            });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> seen(kItems, 0);
    for (const std::vector<int>& share : received)
        for (int id : share)
            ++seen[id];
    for (int id = 0; id < kItems; ++id)
        ASSERT_EQ(seen[id], 1) << "item " << id;
    EXPECT_TRUE(stack->IsEmpty());
    DestroyLockFreeStack(stack);
}

// Threads pop a node and push it straight back, over and over, on a small
// stack: the pattern that recycles the same head and would corrupt an
// unversioned chain. Afterwards every node is on the stack exactly once.
TEST(LockFreeStackConcurrencyTest, PopAndRepushChurnKeepsTheChainIntact)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 50000;
    constexpr int kNodes = 3;

    LockFreeStack* stack = CreateLockFreeStack();
    ASSERT_NE(stack, nullptr);
    Item items[kNodes];
    for (int i = 0; i < kNodes; ++i)
    {
        items[i] = Item{{nullptr}, i};
        stack->Push(&items[i]);
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    LockFreeNode* node = stack->Pop();
                    if (node != nullptr)
                        stack->Push(node);
                }
            });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> ids = PopIds(*stack);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
    DestroyLockFreeStack(stack);
}

// Queue nodes live under the Thread label, as the queue frees its last
// sentinel there.
LockFreeQueueNode* NewQueueNode(intptr_t first, intptr_t second = 0)
{
    void* memory = VELTO_MALLOC(kMemThread, sizeof(LockFreeQueueNode));
    LockFreeQueueNode* node = new (memory) LockFreeQueueNode();
    node->payload[0] = reinterpret_cast<void*>(first);
    node->payload[1] = reinterpret_cast<void*>(second);
    node->payload[2] = nullptr;
    return node;
}

intptr_t PayloadWord(const LockFreeQueueNode* node, int word)
{
    return reinterpret_cast<intptr_t>(node->payload[word]);
}

TEST(LockFreeQueueTest, DequeuesPayloadsInEnqueueOrder)
{
    LockFreeQueue* queue = CreateLockFreeQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    const uint64_t start = LockFreeTestAccess::Version(*queue);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(LockFreeTestAccess::Version(*queue), start);

    LockFreeQueueNode* a = NewQueueNode(0xA, 1);
    LockFreeQueueNode* b = NewQueueNode(0xB, 2);
    queue->Enqueue(a);
    queue->Enqueue(b);
    EXPECT_FALSE(queue->IsEmpty());

    // The node handed back is the former sentinel, carrying A's payload; A
    // itself becomes the sentinel.
    LockFreeQueueNode* first = queue->Dequeue();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, a);
    EXPECT_EQ(PayloadWord(first, 0), 0xA);
    EXPECT_EQ(PayloadWord(first, 1), 1);
    EXPECT_EQ(LockFreeTestAccess::Version(*queue), start + 1);

    LockFreeQueueNode* second = queue->Dequeue();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, a);
    EXPECT_EQ(PayloadWord(second, 0), 0xB);
    EXPECT_EQ(PayloadWord(second, 1), 2);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(LockFreeTestAccess::Version(*queue), start + 2);

    // A linked chain is appended as a whole, in order.
    LockFreeQueueNode* c = NewQueueNode(0xC);
    LockFreeQueueNode* d = NewQueueNode(0xD);
    c->next = d;
    queue->EnqueueRange(c, d);
    LockFreeQueueNode* third = queue->Dequeue();
    LockFreeQueueNode* fourth = queue->Dequeue();
    ASSERT_NE(third, nullptr);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(PayloadWord(third, 0), 0xC);
    EXPECT_EQ(PayloadWord(fourth, 0), 0xD);
    EXPECT_TRUE(queue->IsEmpty());

    for (LockFreeQueueNode* node : {first, second, third, fourth})
        VELTO_FREE(kMemThread, node);
    DestroyLockFreeQueue(queue);
}

// Several producers enqueue numbered items while several consumers dequeue:
// every item arrives exactly once, and each consumer sees any one producer's
// items in the order they were enqueued.
TEST(LockFreeQueueConcurrencyTest, ProducersAndConsumersPassEveryItemOnceInOrder)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kItemsPerProducer = 20000;
    constexpr int kItems = kProducers * kItemsPerProducer;

    LockFreeQueue* queue = CreateLockFreeQueue();
    ASSERT_NE(queue, nullptr);
    std::vector<std::vector<LockFreeQueueNode*>> producerNodes(kProducers);
    for (int producer = 0; producer < kProducers; ++producer)
        for (int i = 0; i < kItemsPerProducer; ++i)
            producerNodes[producer].push_back(NewQueueNode(producer, i));

    std::atomic<int> producersDone{0};
    std::vector<std::vector<LockFreeQueueNode*>> received(kConsumers);
    std::vector<int> inOrder(kConsumers, 1);

    std::vector<std::thread> threads;
    for (int consumer = 0; consumer < kConsumers; ++consumer)
        threads.emplace_back(
            [&, consumer]
            {
                std::vector<intptr_t> lastSeen(kProducers, -1);
                for (;;)
                {
                    // As for the stack: once every enqueue has returned, an empty
                    // queue stays empty.
                    const bool producersFinished = producersDone.load() == kProducers;
                    LockFreeQueueNode* node = queue->Dequeue();
                    if (node == nullptr)
                    {
                        if (producersFinished)
                            return;
                        SpinWaitPause();
                        continue;
                    }
                    const intptr_t producer = PayloadWord(node, 0);
                    const intptr_t sequence = PayloadWord(node, 1);
                    if (sequence <= lastSeen[producer])
                        inOrder[consumer] = 0;
                    lastSeen[producer] = sequence;
                    received[consumer].push_back(node);
                }
            });
    for (int producer = 0; producer < kProducers; ++producer)
        threads.emplace_back(
            [&, producer]
            {
                for (LockFreeQueueNode* node : producerNodes[producer])
                    queue->Enqueue(node);
                producersDone.fetch_add(1);
            });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> seen(kItems, 0);
    for (int consumer = 0; consumer < kConsumers; ++consumer)
    {
        EXPECT_EQ(inOrder[consumer], 1) << "consumer " << consumer;
        for (LockFreeQueueNode* node : received[consumer])
        {
            ++seen.at(PayloadWord(node, 0) * kItemsPerProducer + PayloadWord(node, 1));
            VELTO_FREE(kMemThread, node);
        }
    }
    for (int item = 0; item < kItems; ++item)
        ASSERT_EQ(seen[item], 1) << "item " << item;
    EXPECT_TRUE(queue->IsEmpty());
    DestroyLockFreeQueue(queue);
}
} // namespace
