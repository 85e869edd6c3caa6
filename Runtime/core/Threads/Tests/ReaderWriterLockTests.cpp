/*
 * Checks that a waiting writer goes ahead of readers that arrive later, and that writers exclude
 * both readers and each other. The first test forces the arrival order by polling the lock's
 * counters; the second relies on contention between six threads.
 */
#include "Runtime/core/Threads/ReaderWriterLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
TEST(ReaderWriterLockTest, ReaderArrivingWhileAWriterWaitsRunsAfterIt)
{
    ReaderWriterLock lock;
    std::atomic<int> order{0};
    std::atomic<int> writerSlot{-1};
    std::atomic<int> lateReaderSlot{-1};

    lock.ReadLock();
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            writerSlot = order++;
            lock.WriteUnlock();
        });
    // This thread holds a read lock, so a count of 1 means the writer is queued, not running. Only
    // then may the late reader start.
    while (lock.GetWriters() != 1)
        std::this_thread::yield();
    std::thread lateReader(
        [&]
        {
            lock.ReadLock();
            lateReaderSlot = order++;
            lock.ReadUnlock();
        });
    // The late reader is held back although only a reader is active, which shows the queued writer
    // blocks it.
    while (lock.GetWaitingReaders() != 1)
        std::this_thread::yield();
    EXPECT_EQ(lock.GetActiveReaders(), 1u);
    lock.ReadUnlock();
    writer.join();
    lateReader.join();
    EXPECT_EQ(writerSlot.load(), 0);
    EXPECT_EQ(lateReaderSlot.load(), 1);
    EXPECT_EQ(lock.GetWriters() + lock.GetActiveReaders() + lock.GetWaitingReaders(), 0u);
}

TEST(ReaderWriterLockTest, ManyReadersAndWritersKeepACounterConsistent)
{
    ReaderWriterLock lock;
    // Deliberately not atomic: the lock alone protects it.
    int64_t value = 0;
    std::atomic<int64_t> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    lock.WriteLock();
                    ++value; // odd while held
                    ++value;
                    lock.WriteUnlock();
                }
            });
    }
    for (int r = 0; r < 4; ++r)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    lock.ReadLock();
                    // Writers add 2 per hold, so an odd value means a read overlapped a write.
                    if (value % 2 != 0)
                        ++badReads;
                    lock.ReadUnlock();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 2 writers * 2000 rounds * 2 increments; lost updates would leave less.
    EXPECT_EQ(value, 8000);
    EXPECT_EQ(badReads.load(), 0);
}
} // namespace
