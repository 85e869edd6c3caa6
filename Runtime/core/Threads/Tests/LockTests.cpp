#include "Runtime/core/Threads/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "Runtime/core/Threads/EngineSemaphore.h"

namespace
{
bool TryAcquireOnOtherThread(RecursiveLock& lock)
{
    bool taken = false;
    std::thread other(
        [&]
        {
            taken = lock.TryAcquire();
            if (taken)
                lock.Release();
        });
    other.join();
    return taken;
}

TEST(RecursiveLockTest, HeldUntilReleasedAsOftenAsTaken)
{
    RecursiveLock lock;
    lock.Acquire();
    EXPECT_TRUE(lock.TryAcquire());
    {
        RecursiveLockScope scope(lock);
        EXPECT_FALSE(TryAcquireOnOtherThread(lock));
    }
    lock.Release();
    EXPECT_FALSE(TryAcquireOnOtherThread(lock));
    lock.Release();
    EXPECT_TRUE(TryAcquireOnOtherThread(lock));
}

TEST(RecursiveLockTest, WaitUntilFreeReturnsOnlyAfterTheHolderReleases)
{
    RecursiveLock lock;
    EngineSemaphore waiterReady;
    std::atomic<bool> released{false};
    bool releasedWhenWaitReturned = false;

    lock.Acquire();
    std::thread waiter(
        [&]
        {
            waiterReady.Signal();
            lock.WaitUntilFree();
            releasedWhenWaitReturned = released.load();
        });
    waiterReady.Wait();
    released.store(true);
    lock.Release();
    waiter.join();
    EXPECT_TRUE(releasedWhenWaitReturned);

    // The holder itself passes straight through.
    RecursiveLockScope scope(lock);
    lock.WaitUntilFree();
}

// Three signals given before anyone waits let exactly three waits through;
// the fourth blocks until the next signal. The waiter checks that this signal
// was on its way when its fourth wait returned, which a semaphore that never
// blocks would fail.
TEST(EngineSemaphoreTest, KeepsCountOfSignalsGivenBeforeWaits)
{
    EngineSemaphore semaphore;
    for (int i = 0; i < 3; ++i)
        semaphore.Signal();
    std::atomic<int> passed{0};
    std::atomic<bool> fourthSignalled{false};
    bool fourthWasSignalled = false;
    std::thread waiter(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                semaphore.Wait();
                passed.fetch_add(1);
            }
            semaphore.Wait();
            fourthWasSignalled = fourthSignalled.load();
            passed.fetch_add(1);
        });
    while (passed.load() < 3)
        std::this_thread::yield();
    for (int i = 0; i < 100; ++i) // room for a wait that wrongly returns at once
        std::this_thread::yield();
    EXPECT_EQ(passed.load(), 3);
    fourthSignalled.store(true);
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(fourthWasSignalled);
    EXPECT_EQ(passed.load(), 4);
}

// Producers hand items to consumers through a deque guarded by the recursive
// lock (taken twice per access) and announced on the semaphore: every item
// must arrive exactly once.
TEST(RecursiveLockTest, LockAndSemaphorePassEveryItemExactlyOnce)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kItemsPerProducer = 2000;
    constexpr int kItems = kProducers * kItemsPerProducer;
    static_assert(kItems % kConsumers == 0, "consumers take equal shares");

    RecursiveLock lock;
    EngineSemaphore available;
    std::deque<int> items;
    std::vector<std::vector<int>> received(kConsumers);

    std::vector<std::thread> threads;
    for (int consumer = 0; consumer < kConsumers; ++consumer)
        threads.emplace_back(
            [&, consumer]
            {
                for (int i = 0; i < kItems / kConsumers; ++i)
                {
                    available.Wait();
                    RecursiveLockScope outer(lock);
                    RecursiveLockScope inner(lock);
                    received[consumer].push_back(items.front());
                    items.pop_front();
                }
            });
    for (int producer = 0; producer < kProducers; ++producer)
        threads.emplace_back(
            [&, producer]
            {
                for (int i = 0; i < kItemsPerProducer; ++i)
                {
                    {
                        RecursiveLockScope outer(lock);
                        RecursiveLockScope inner(lock);
                        items.push_back(producer * kItemsPerProducer + i);
                    }
                    available.Signal();
                }
            });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> seen(kItems, 0);
    for (const std::vector<int>& share : received)
        for (int item : share)
            ++seen[item];
    for (int item = 0; item < kItems; ++item)
        ASSERT_EQ(seen[item], 1) << "item " << item;
    EXPECT_TRUE(items.empty());
}
} // namespace

namespace
{
TEST(EngineSemaphoreTest, ResetDropsPendingSignalsSoWaitBlocksForANewOne)
{
    EngineSemaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    ASSERT_EQ(semaphore.AvailableSignalsForTests(), 2);
    semaphore.Reset();
    EXPECT_EQ(semaphore.AvailableSignalsForTests(), 0); // a Wait now blocks
    semaphore.Reset();                                  // nothing to drop
    EXPECT_EQ(semaphore.AvailableSignalsForTests(), 0);
    std::atomic<bool> signalledAgain{false};
    bool wokeAfterNewSignal = false;
    std::thread waiter(
        [&]
        {
            semaphore.Wait();
            wokeAfterNewSignal = signalledAgain.load();
        });
    // Had a stale signal survived, the waiter would pass before this store.
    std::this_thread::yield();
    signalledAgain.store(true);
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(wokeAfterNewSignal);
}
} // namespace
