// The system-heap allocators' locked paths from eight threads at once: every
// thread allocates, hands half of its blocks to the next thread to free, asks
// Owns about its own live blocks and about addresses no allocator handed out
// (inside its live blocks and on its stack), and frees the rest. Run
// under ThreadSanitizer (label "jobs") this shows the block tags and the
// lock-free counters race nothing; in every build it checks that no block is
// lost or freed twice and that the counters come back to zero.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/VeltoDefaultAllocator.h"

namespace
{
constexpr int kThreads = 8;
constexpr int kRounds = 200;
constexpr int kBlocksPerRound = 16;

// One slot per thread: the blocks the thread before it left to be freed here.
struct Handoff
{
    std::atomic<void*> blocks[kBlocksPerRound];
};

void DriveFromThreads(BaseAllocator& allocator)
{
    std::vector<Handoff> handoffs(kThreads);
    for (Handoff& handoff : handoffs)
    {
        for (std::atomic<void*>& block : handoff.blocks)
            block.store(nullptr);
    }
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                Handoff& mine = handoffs[t];
                Handoff& next = handoffs[(t + 1) % kThreads];
                for (int round = 0; round < kRounds; ++round)
                {
                    void* blocks[kBlocksPerRound];
                    size_t sizes[kBlocksPerRound];
                    for (int i = 0; i < kBlocksPerRound; ++i)
                    {
                        sizes[i] = 16 + 16 * static_cast<size_t>((t + i + round) % 33);
                        blocks[i] = allocator.Allocate(sizes[i], 16);
                        static_cast<char*>(blocks[i])[0] = static_cast<char>(t);
                    }
                    for (int i = 0; i < kBlocksPerRound; ++i)
                    {
                        if (!allocator.Owns(blocks[i]))
                            wrongAnswers.fetch_add(1);
                        // An address inside a live block is never a block start.
                        if (sizes[i] > 16 && allocator.Owns(static_cast<char*>(blocks[i]) + 16))
                            wrongAnswers.fetch_add(1);
                    }
                    int onTheStack = 0;
                    if (allocator.Owns(&onTheStack))
                        wrongAnswers.fetch_add(1);
                    // Even blocks go to the next thread; whatever it left
                    // there before is freed by it, here we free what the
                    // thread before us handed over.
                    for (int i = 0; i < kBlocksPerRound; i += 2)
                    {
                        void* previous = next.blocks[i].exchange(blocks[i], std::memory_order_acq_rel);
                        if (previous != nullptr && !allocator.FreeIfOwned(previous))
                            wrongAnswers.fetch_add(1);
                    }
                    for (int i = 0; i < kBlocksPerRound; i += 2)
                    {
                        void* handed = mine.blocks[i].exchange(nullptr, std::memory_order_acq_rel);
                        if (handed != nullptr && !allocator.FreeIfOwned(handed))
                            wrongAnswers.fetch_add(1);
                    }
                    for (int i = 1; i < kBlocksPerRound; i += 2)
                        allocator.Deallocate(blocks[i]);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (Handoff& handoff : handoffs)
    {
        for (std::atomic<void*>& block : handoff.blocks)
        {
            if (void* left = block.exchange(nullptr))
            {
                EXPECT_TRUE(allocator.FreeIfOwned(left));
            }
        }
    }
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
}

TEST(AllocatorConcurrencyTests, DefaultAllocatorFromEightThreads)
{
    VeltoDefaultAllocator<LowLevelAllocator> allocator("TEST_DEFAULT");
    DriveFromThreads(allocator);
    EXPECT_EQ(allocator.OverheadBytes(), 0u);
}

TEST(AllocatorConcurrencyTests, NewDeleteAllocatorFromEightThreads)
{
    IphoneNewLabelAllocator allocator("TEST_NEW_DELETE");
    DriveFromThreads(allocator);
}
} // namespace
