#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/Alignment.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/memory/StackAllocator.h"
#include "Runtime/memory/TLSAllocator.h"
#include "Runtime/memory/ThreadsafeLinearAllocator.h"

namespace
{
constexpr MemoryLabel kRecorderLabel = 600;

// Plain malloc behind a custom label, remembering what it handed out, so that a
// test can see which requests reached the overflow label.
class OverflowRecorder : public BaseAllocator
{
public:
    OverflowRecorder()
        : BaseAllocator("recorder")
    {
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        void* pointer = std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Live[pointer] = size;
        ++allocations;
        return pointer;
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        void* moved = Allocate(size, alignment);
        std::memcpy(moved, pointer, std::min(size, BlockSize(pointer)));
        Deallocate(pointer);
        return moved;
    }
    void Deallocate(void* pointer) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Live.erase(pointer) != 0)
        {
            ++frees;
            std::free(pointer);
        }
    }
    bool Owns(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Live.count(const_cast<void*>(pointer)) != 0;
    }
    size_t BlockSize(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Live.find(const_cast<void*>(pointer));
        return it != m_Live.end() ? it->second : 0;
    }

    int allocations = 0;
    int frees = 0;

private:
    mutable std::mutex m_Mutex;
    std::map<void*, size_t> m_Live;
};

// Routes the recorder's custom label for the life of a test.
class TempAllocatorWithManager : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        ASSERT_TRUE(AllocationManagerInstance().SetCustomLabelAllocator(kRecorderLabel, &m_Recorder));
    }
    void TearDown() override { AllocationManagerInstance().SetCustomLabelAllocator(kRecorderLabel, nullptr); }

    OverflowRecorder m_Recorder;
};

// The foreign-stack checks that log this run only in builds without NDEBUG.
[[maybe_unused]] std::string ForeignThreadMessage(const char* function, const void* pointer)
{
    char text[200];
    std::snprintf(text, sizeof(text), "%s called with %p from a thread that does not own this temporary stack",
                  function, pointer);
    return text;
}

StackAllocator* NewThreadStack(size_t size, MemoryLabel overflowLabel)
{
    return VELTO_NEW(StackAllocator, kMemManager, size, overflowLabel, "ALLOC_TEMP_THREAD");
}

const char* const kFrameAgeWarning =
    "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char* const kLeakWarning =
    "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
const char* const kInvalidPointer = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
} // namespace

// ---- StackAllocator ----

TEST(StackAllocator, OutOfOrderFreesReclaimNothingUntilTheTopGoes)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(200, 16));
    char* c = static_cast<char*>(stack.Allocate(300, 16));
    ASSERT_TRUE(stack.InStack(a) && stack.InStack(b) && stack.InStack(c));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(stack.UsedBytes(), 600u);
    EXPECT_EQ(stack.OverheadBytes(), 48u);

    EXPECT_TRUE(stack.FreeIfOwned(a));
    stack.Deallocate(b);
    EXPECT_EQ(stack.UsedBytes(), 300u);
    EXPECT_EQ(stack.AllocationCount(), 1);
    // Their space is still taken: the next block goes above c.
    char* d = static_cast<char*>(stack.Allocate(16, 16));
    EXPECT_GT(d, c);
    stack.Deallocate(c);
    char* e = static_cast<char*>(stack.Allocate(16, 16));
    EXPECT_GT(e, d);

    // Freeing the top pops every freed block beneath it at once.
    stack.Deallocate(e);
    stack.Deallocate(d);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.UsedBytes(), 0u);
    EXPECT_EQ(stack.OverheadBytes(), 0u);
    EXPECT_EQ(stack.Allocate(100, 16), a);
    EXPECT_EQ(stack.PeakBytes(), 600u);
}

// Every order of freeing six blocks, placed by both paths: after each free the
// stack counts exactly the live blocks, refuses a second free of any freed
// block, and places the next block right above the highest live one (where the
// first block went, once all are gone): the pop never stops on a freed block
// nor passes a live one.
TEST(StackAllocator, EveryFreeOrderReclaimsDownToTheHighestLiveBlock)
{
    constexpr int kBlocks = 6;
    constexpr size_t kSizes[kBlocks] = {16, 40, 1, 100, 64, 33};
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* const first = static_cast<char*>(stack.AllocateOnTop(1));
    ASSERT_TRUE(stack.FreeLiveBlock(first));
    int order[kBlocks] = {0, 1, 2, 3, 4, 5};
    do
    {
        char* blocks[kBlocks];
        bool live[kBlocks];
        for (int i = 0; i < kBlocks; ++i)
        {
            blocks[i] = static_cast<char*>(i % 2 == 0 ? stack.AllocateOnTop(kSizes[i]) : stack.Allocate(kSizes[i], 16));
            live[i] = true;
        }
        for (int step = 0; step < kBlocks; ++step)
        {
            ASSERT_TRUE(stack.FreeLiveBlock(blocks[order[step]]));
            live[order[step]] = false;
            uint64_t used = 0;
            int count = 0;
            int highest = -1;
            for (int i = 0; i < kBlocks; ++i)
            {
                if (live[i])
                {
                    used += kSizes[i];
                    ++count;
                    highest = i;
                }
                else
                {
                    ASSERT_FALSE(stack.FreeLiveBlock(blocks[i])) << "block " << i << ", step " << step;
                }
            }
            ASSERT_EQ(stack.UsedBytes(), used) << "step " << step;
            ASSERT_EQ(stack.AllocationCount(), count) << "step " << step;
            char* const probe = static_cast<char*>(stack.AllocateOnTop(8));
            ASSERT_EQ(probe, highest < 0 ? first : AlignUp(blocks[highest] + kSizes[highest], 16) + 16)
                << "step " << step;
            ASSERT_TRUE(stack.FreeLiveBlock(probe));
        }
        ASSERT_TRUE(stack.IsEmpty());
    } while (std::next_permutation(order, order + kBlocks));
    EXPECT_EQ(stack.UsedBytes(), 0u);
    // At most: every block but the 1-byte one, and the probe.
    EXPECT_EQ(stack.PeakBytes(), 16u + 40 + 100 + 64 + 33 + 8);
}

// A second free of a block of the stack is reported and changes nothing: it
// would count the block out twice, and once the block's space is handed out
// again it would mark the inside of a newer block as freed.
TEST(StackAllocator, SecondFreeIsReportedAndChangesNothing)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* below = static_cast<char*>(stack.Allocate(100, 16));
    char* top = static_cast<char*>(stack.Allocate(100, 16));
    ScopedLogCapture capture;
    stack.Deallocate(below);
    stack.Deallocate(below);
    EXPECT_EQ(stack.AllocationCount(), 1);
    EXPECT_EQ(stack.UsedBytes(), 100u);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
    stack.Deallocate(top); // past the top now
    EXPECT_EQ(stack.AllocationCount(), 0);
    EXPECT_EQ(stack.UsedBytes(), 0u);
    EXPECT_EQ(stack.Allocate(100, 16), below);

    std::vector<std::string> expected;
    for (char* block : {below, top})
    {
        char message[200];
        std::snprintf(message, sizeof(message),
                      "StackAllocator::FreeIfOwned(): %p is not a live block of this temporary stack (freed twice?); "
                      "it is left alone",
                      static_cast<void*>(block));
        expected.push_back(message);
    }
    EXPECT_EQ(capture.Errors(), expected);
}

// The inline free takes only live blocks of its stack; anything else is left
// untouched for the full path, which hands it on or reports it.
TEST(StackAllocator, InlineFreeTakesOnlyLiveBlocks)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* const first = static_cast<char*>(stack.Allocate(32, 16));
    char* const freed = static_cast<char*>(stack.Allocate(32, 16));
    char* const below = static_cast<char*>(stack.Allocate(32, 16));
    char* const top = static_cast<char*>(stack.Allocate(32, 16));
    ASSERT_TRUE(stack.FreeLiveBlock(freed));
    char outside[64] = {};
    const struct
    {
        const char* what;
        void* pointer;
    } refused[] = {
        {"null", nullptr},        {"outside the stack", outside + 16}, {"inside the first header", first - 8},
        {"freed already", freed}, {"past the top", top + 48},
    };
    for (const auto& entry : refused)
    {
        EXPECT_FALSE(stack.FreeLiveBlock(entry.pointer)) << entry.what;
        EXPECT_EQ(stack.AllocationCount(), 3) << entry.what;
        EXPECT_EQ(stack.UsedBytes(), 96u) << entry.what;
    }

    // Below the top: counted out and marked; the top then pops it and the
    // block freed before it, down to the first block.
    EXPECT_TRUE(stack.FreeLiveBlock(below));
    EXPECT_FALSE(stack.FreeLiveBlock(below));
    EXPECT_EQ(stack.UsedBytes(), 64u);
    EXPECT_EQ(stack.OverheadBytes(), 32u);
    EXPECT_TRUE(stack.FreeLiveBlock(top));
    EXPECT_FALSE(stack.FreeLiveBlock(top));
    EXPECT_EQ(stack.Allocate(32, 16), freed);
    EXPECT_EQ(stack.AllocationCount(), 2);
    EXPECT_EQ(stack.PeakBytes(), 128u);
}

// The top's end is kept rounded up to 16: a pointer into the top block, or
// into the bytes between its end and that rounding, is no block's start, and
// freeing it counts nothing out and marks nothing.
TEST(StackAllocator, InlineFreeRefusesPointersIntoAndJustPastTheTop)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* const below = static_cast<char*>(stack.AllocateOnTop(32));
    char* const top = static_cast<char*>(stack.AllocateOnTop(20));
    std::memset(top, 0, 20); // the bytes before each refused pointer read as an unmarked link
    for (const size_t offset : {16u, 20u, 24u})
    {
        EXPECT_FALSE(stack.FreeLiveBlock(top + offset)) << offset;
        EXPECT_EQ(stack.AllocationCount(), 2) << offset;
        EXPECT_EQ(stack.UsedBytes(), 52u) << offset;
    }
    EXPECT_TRUE(stack.FreeLiveBlock(top));
    EXPECT_TRUE(stack.FreeLiveBlock(below));
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.AllocateOnTop(8), below);
}

// A pointer into the middle of a live block has no header of its own: the
// bytes in front of it are the caller's, here a link to an address outside the
// stack (page 0, never mapped). Nothing tells it from a block, but freeing it
// reads nothing outside the stack, and the real blocks still empty the stack.
TEST(StackAllocator, InlineFreeOfAnInnerPointerReadsNothingOutsideTheStack)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* const outer = static_cast<char*>(stack.AllocateOnTop(64));
    char* const top = static_cast<char*>(stack.AllocateOnTop(16));
    const uintptr_t wild = 0x10;
    std::memcpy(outer + 16, &wild, sizeof(wild));
    std::memset(outer + 24, 0, 8);
    stack.FreeLiveBlock(outer + 32);
    EXPECT_TRUE(stack.FreeLiveBlock(top));
    EXPECT_TRUE(stack.FreeLiveBlock(outer));
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.AllocateOnTop(8), outer);
}

// A stack whose size is not a multiple of 16 can have its top end within 16
// bytes of the stack's end, where the next block's aligned start lies past it:
// the inline bump must see no room there and leave the request to the full
// path, never place a header beyond the stack.
TEST(StackAllocator, InlineBumpNeverStartsPastAnUnalignedEnd)
{
    constexpr size_t kStackBytes = 4100;
    StackAllocator stack(kStackBytes, kMemTempOverflow, "stack");
    char* const first = static_cast<char*>(stack.Allocate(4, 16));
    ASSERT_TRUE(stack.InStack(first));
    char* const stackEnd = first - 16 + kStackBytes;
    // The top grows in place to end one byte before the stack's end.
    ASSERT_EQ(stack.Reallocate(first, static_cast<size_t>(stackEnd - 1 - first), 16), first);
    EXPECT_EQ(stack.AllocateOnTop(1), nullptr);
    void* overflow = stack.Allocate(1, 16);
    EXPECT_FALSE(stack.InStack(overflow));
    stack.Deallocate(overflow);
    stack.Deallocate(first);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, AlignmentAndBlockSize)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    void* first = stack.Allocate(3, 16);
    for (const size_t alignment : {16, 32, 64, 256})
    {
        void* pointer = stack.Allocate(10, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % alignment, 0u);
        EXPECT_EQ(stack.BlockSize(pointer), 10u);
        EXPECT_TRUE(stack.Owns(pointer));
    }
    EXPECT_EQ(stack.BlockSize(first), 3u);
}

TEST(StackAllocator, ReallocateInPlaceOnlyWhereItIsSafe)
{
    StackAllocator stack(4096, kMemTempOverflow, "stack");
    char* below = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(below, 'b', 64);
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(top, 't', 64);

    // The top grows into the free space after it.
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.BlockSize(top), 1000u);
    EXPECT_EQ(stack.UsedBytes(), 1064u);
    EXPECT_EQ(stack.PeakBytes(), 1064u);
    EXPECT_EQ(stack.AllocationCount(), 2);
    EXPECT_EQ(std::count(top, top + 64, 't'), 64);

    // A block below the top shrinks in place but must move to grow.
    EXPECT_EQ(stack.Reallocate(below, 32, 16), below);
    EXPECT_EQ(stack.UsedBytes(), 1032u);
    EXPECT_EQ(stack.OverheadBytes(), 32u);
    char* moved = static_cast<char*>(stack.Reallocate(below, 200, 16));
    EXPECT_GT(moved, top);
    EXPECT_EQ(std::count(moved, moved + 32, 'b'), 32);
    EXPECT_EQ(std::count(top, top + 64, 't'), 64);
    EXPECT_EQ(stack.AllocationCount(), 2);
    EXPECT_EQ(stack.UsedBytes(), 1200u);
    EXPECT_EQ(stack.PeakBytes(), 1232u);

    stack.Deallocate(moved);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
}

// The bump of the inline path and the full path's placement share the stack's
// idea of where its top block ends. Mixed sequences of both paths, out-of-order
// frees and in-place growth of the top must never hand out bytes that a live
// block holds, and an emptied stack starts again at its first block.
TEST(StackAllocator, InlineAndFullPathsNeverOverlapLiveBlocks)
{
    constexpr size_t kStackBytes = 16384;
    StackAllocator stack(kStackBytes, kMemTempOverflow, "stack");
    char* const first = static_cast<char*>(stack.Allocate(1, 16));
    stack.Deallocate(first);

    struct Live
    {
        char* pointer;
        size_t size;
    };
    std::vector<Live> live;
    auto overlapsLive = [&live](const char* pointer, size_t size, const char* self)
    {
        for (const Live& block : live)
        {
            if (block.pointer != self && pointer < block.pointer + block.size && block.pointer < pointer + size)
                return true;
        }
        return false;
    };
    std::mt19937 random(7);
    int placed = 0;
    for (int step = 0; step < 4000; ++step)
    {
        const unsigned action = random() % 6;
        const size_t size = 1 + random() % 300;
        if (action <= 2 && live.size() < 20)
        {
            char* pointer = static_cast<char*>(action == 0 ? stack.AllocateOnTop(size) : stack.Allocate(size, 16));
            if (pointer == nullptr || !stack.InStack(pointer))
            {
                // No room: left to the overflow label, which a full path fills.
                if (pointer != nullptr)
                    stack.Deallocate(pointer);
                continue;
            }
            ASSERT_FALSE(overlapsLive(pointer, size, nullptr)) << "step " << step;
            ASSERT_LE(pointer + size, first - 16 + kStackBytes);
            std::memset(pointer, 0x5A, size);
            live.push_back({pointer, size});
            ++placed;
        }
        else if (action == 3 && !live.empty())
        {
            // The top block grows or shrinks where it stands when it can.
            Live& top = live.back();
            char* resized = static_cast<char*>(stack.Reallocate(top.pointer, size, 16));
            ASSERT_NE(resized, nullptr);
            if (!stack.InStack(resized))
            {
                stack.Deallocate(resized);
                live.pop_back();
                continue;
            }
            ASSERT_FALSE(overlapsLive(resized, size, top.pointer)) << "step " << step;
            top = {resized, size};
        }
        else if (action == 4 && !live.empty())
        {
            ASSERT_TRUE(step % 2 == 0 ? stack.FreeLiveBlock(live.back().pointer)
                                      : stack.FreeIfOwned(live.back().pointer));
            live.pop_back();
        }
        else if (!live.empty())
        {
            // Out of order: marked now, reclaimed with the blocks above it.
            const size_t index = random() % live.size();
            if (step % 2 == 0)
                ASSERT_TRUE(stack.FreeLiveBlock(live[index].pointer)) << "step " << step;
            else
                stack.Deallocate(live[index].pointer);
            live.erase(live.begin() + static_cast<ptrdiff_t>(index));
        }
        if (live.empty())
        {
            ASSERT_TRUE(stack.IsEmpty()) << "step " << step;
            char* again = static_cast<char*>(stack.AllocateOnTop(8));
            ASSERT_EQ(again, first) << "step " << step;
            stack.FreeLiveBlock(again);
        }
    }
    EXPECT_GT(placed, 1000);
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        stack.Deallocate(it->pointer);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.UsedBytes(), 0u);
    EXPECT_EQ(stack.AllocationCount(), 0);
}

// Through the label, as engine code frees: blocks below the top are freed by
// the calling thread's stack without the manager, marked and uncounted where
// they stand, and go with the top; a block freed twice is refused.
TEST_F(TempAllocatorWithManager, OutOfOrderFreesThroughTheLabel)
{
    auto* holder =
        static_cast<TLSAllocator<StackAllocator>*>(AllocationManagerInstance().GetAllocatorForLabel(kMemTempAlloc));
    ASSERT_NE(holder, nullptr);
    StackAllocator* stack = holder->GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(stack->IsEmpty());
    char* blocks[8];
    for (int i = 0; i < 8; ++i)
    {
        blocks[i] = static_cast<char*>(AllocateLabeled(32 + 16 * static_cast<size_t>(i), 16, kMemTempAlloc,
                                                       kAllocateOptionNone, __FILE__, __LINE__));
        ASSERT_TRUE(stack->InStack(blocks[i]));
    }
    for (int i : {3, 1, 6, 0, 2})
        FreeLabeled(blocks[i], kMemTempAlloc);
    EXPECT_EQ(stack->AllocationCount(), 3);
    EXPECT_EQ(stack->UsedBytes(), (32u + 16 * 4) + (32u + 16 * 5) + (32u + 16 * 7));
    EXPECT_EQ(stack->OverheadBytes(), 48u);
    {
        ScopedLogCapture capture;
        FreeLabeled(blocks[6], kMemTempAlloc);
        EXPECT_EQ(capture.Errors().size(), 1u);
    }
    EXPECT_EQ(stack->AllocationCount(), 3);
    // Still taken: the next block goes above the top.
    char* above = static_cast<char*>(AllocateLabeled(16, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    EXPECT_GT(above, blocks[7]);
    for (char* block : {blocks[7], blocks[5], above, blocks[4]})
        FreeLabeled(block, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->UsedBytes(), 0u);
    EXPECT_EQ(stack->AllocationCount(), 0);
    EXPECT_EQ(AllocateLabeled(8, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__), blocks[0]);
    FreeLabeled(blocks[0], kMemTempAlloc);
}

TEST_F(TempAllocatorWithManager, StackOverflowsToItsLabelAndTakesTheBlocksBack)
{
    StackAllocator stack(1024, kRecorderLabel, "small stack");
    char* big = static_cast<char*>(stack.Allocate(4096, 16));
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.InStack(big));
    EXPECT_EQ(m_Recorder.allocations, 1);
    EXPECT_TRUE(stack.Owns(big));
    EXPECT_EQ(stack.BlockSize(big), 4096u);
    std::memset(big, 'o', 4096);

    big = static_cast<char*>(stack.Reallocate(big, 8192, 16));
    EXPECT_EQ(std::count(big, big + 4096, 'o'), 4096);
    EXPECT_EQ(stack.BlockSize(big), 8192u);
    EXPECT_TRUE(stack.FreeIfOwned(big));
    EXPECT_EQ(m_Recorder.frees, 2);
    EXPECT_EQ(stack.UsedBytes(), 0u);
    EXPECT_EQ(stack.AllocationCount(), 0);
}

TEST_F(TempAllocatorWithManager, TempAllocTooLargeForTheMainStackIsFreedThroughItsLabel)
{
    auto* jobAllocator =
        static_cast<ThreadsafeLinearAllocator*>(AllocationManagerInstance().GetAllocatorForLabel(kMemTempJobAlloc));
    ASSERT_NE(jobAllocator, nullptr);
    const int overflowBefore = jobAllocator->GetOverflowCount();

    void* big = AllocateLabeled(2 * 1048576, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0, 2 * 1048576);
    EXPECT_EQ(jobAllocator->GetOverflowCount(), overflowBefore + 1);
    ScopedLogCapture capture;
    FreeLabeled(big, kMemTempAlloc);
    EXPECT_EQ(jobAllocator->GetOverflowCount(), overflowBefore);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(StackAllocator, AnotherThreadCannotFreeOrClaimItsBlocks)
{
    StackAllocator stack(4096, kMemTempOverflow, "owned stack");
    void* block = stack.Allocate(100, 16);
    ScopedLogCapture capture;
    bool freed = false;
    bool owned = true;
    std::thread(
        [&]
        {
            freed = stack.FreeIfOwned(block);
            owned = stack.Owns(block);
        })
        .join();
    EXPECT_TRUE(freed);
    EXPECT_FALSE(owned);
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{ForeignThreadMessage("StackAllocator::FreeIfOwned", block),
                                                          ForeignThreadMessage("StackAllocator::Owns", block)}));
    EXPECT_EQ(stack.AllocationCount(), 1);
    EXPECT_EQ(stack.UsedBytes(), 100u);
    stack.Deallocate(block);
    EXPECT_TRUE(stack.IsEmpty());
}

// Through the label, as engine code frees: a thread with no stack of its own
// and a thread with one both have the block refused and kept, in every build,
// rather than handed to the system heap in the middle of the owner's stack.
TEST_F(TempAllocatorWithManager, TempAllocFreedOnAnotherThreadIsRefusedAndKept)
{
    void* block = AllocateLabeled(100, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    ScopedLogCapture capture;
    std::thread([&] { FreeLabeled(block, kMemTempAlloc); }).join();
    std::thread(
        [&]
        {
            AllocationManagerInstance().BeginThread(4096);
            FreeLabeled(block, kMemTempAlloc);
            AllocationManagerInstance().EndThread();
        })
        .join();
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{ForeignThreadMessage("StackAllocator::FreeIfOwned", block),
                                                          ForeignThreadMessage("StackAllocator::FreeIfOwned", block)}));

    std::memset(block, 0x5A, 100); // still the owner's
    FreeLabeled(block, kMemTempAlloc);
    auto* holder =
        static_cast<TLSAllocator<StackAllocator>*>(AllocationManagerInstance().GetAllocatorForLabel(kMemTempAlloc));
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->GetCurrentAllocator()->IsEmpty());
}

// ---- TLSAllocator<StackAllocator> ----

TEST(TLSAllocator, SecondInstanceIsReported)
{
    TLSAllocator<StackAllocator> first("first");
    ScopedLogCapture capture;
    TLSAllocator<StackAllocator> second("second");
    ASSERT_EQ(capture.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"), 1u);
    EXPECT_EQ(capture.Entries()[0].mode, 1u);
}

TEST(TLSAllocator, EachThreadUsesItsOwnStack)
{
    ScopedLogCapture quiet; // a holder built by the manager makes this one the second
    TLSAllocator<StackAllocator> holder("ALLOC_TEMP_THREAD");
    std::barrier sync(3);
    void* blocks[2] = {};
    auto worker = [&](int index, size_t size)
    {
        EXPECT_FALSE(holder.IsActive());
        EXPECT_EQ(holder.GetCurrentAllocator(), nullptr);
        EXPECT_EQ(holder.Allocate(16, 16), nullptr);
        int local = 0;
        EXPECT_FALSE(holder.FreeIfOwned(&local));
        holder.ThreadEnd(); // nothing to end

        StackAllocator* stack = NewThreadStack(4096, kMemTempOverflow);
        holder.ThreadBegin(stack);
        EXPECT_TRUE(holder.IsActive());
        EXPECT_EQ(holder.GetCurrentAllocator(), stack);
        blocks[index] = holder.Allocate(size, 16);
        EXPECT_TRUE(stack->InStack(blocks[index]));
        EXPECT_TRUE(holder.Owns(blocks[index]));
        EXPECT_EQ(holder.BlockSize(blocks[index]), size);
        sync.arrive_and_wait(); // both stacks hold a block
        sync.arrive_and_wait(); // the totals were read
        EXPECT_TRUE(holder.FreeIfOwned(blocks[index]));
        EXPECT_TRUE(stack->IsEmpty());
        holder.ThreadEnd();
        EXPECT_FALSE(holder.IsActive());
    };
    std::thread a(worker, 0, 100);
    std::thread b(worker, 1, 50);
    sync.arrive_and_wait();
    EXPECT_EQ(holder.UsedBytes(), 150u);
    EXPECT_EQ(holder.ReservedBytes(), 8192u);
    EXPECT_EQ(holder.OverheadBytes(), 32u);
    sync.arrive_and_wait();
    a.join();
    b.join();
    EXPECT_EQ(holder.UsedBytes(), 0u);
    EXPECT_EQ(holder.ReservedBytes(), 0u);
    EXPECT_EQ(holder.PeakBytes(), 0u);
    EXPECT_EQ(holder.AllocationCount(), 0);
}

TEST_F(TempAllocatorWithManager, HolderPassesBlocksOutsideTheStackToTheOverflowLabel)
{
    ScopedLogCapture quiet;
    TLSAllocator<StackAllocator> holder("ALLOC_TEMP_THREAD");
    std::thread(
        [&]
        {
            holder.ThreadBegin(NewThreadStack(1024, kRecorderLabel));
            void* big = holder.Allocate(4096, 16);
            EXPECT_FALSE(holder.GetCurrentAllocator()->InStack(big));
            EXPECT_EQ(m_Recorder.allocations, 1);
            EXPECT_TRUE(holder.Owns(big));
            EXPECT_EQ(holder.BlockSize(big), 4096u);
            EXPECT_TRUE(holder.FreeIfOwned(big));
            EXPECT_EQ(m_Recorder.frees, 1);
            holder.ThreadEnd();
        })
        .join();
}

TEST(TLSAllocator, ABlockFreedOnAnotherThreadIsReportedAndKept)
{
    ScopedLogCapture capture;
    TLSAllocator<StackAllocator> holder("ALLOC_TEMP_THREAD");
    capture.Clear();
    std::latch allocated(1);
    std::latch tried(1);
    void* block = nullptr;
    StackAllocator* ownerStack = nullptr;
    std::thread owner(
        [&]
        {
            ownerStack = NewThreadStack(4096, kMemTempOverflow);
            holder.ThreadBegin(ownerStack);
            block = holder.Allocate(100, 16);
            allocated.count_down();
            tried.wait();
            EXPECT_EQ(ownerStack->AllocationCount(), 1);
            EXPECT_TRUE(holder.FreeIfOwned(block));
            EXPECT_TRUE(ownerStack->IsEmpty());
            holder.ThreadEnd();
        });
    std::thread other(
        [&]
        {
            holder.ThreadBegin(NewThreadStack(4096, kMemTempOverflow));
            allocated.wait();
            // Claimed, so that the owner search sends the free here and not to an
            // allocator that would release the middle of a stack.
            EXPECT_TRUE(holder.Owns(block));
            EXPECT_TRUE(holder.FreeIfOwned(block));
            holder.ThreadEnd();
            tried.count_down();
        });
    owner.join();
    other.join();
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{ForeignThreadMessage("StackAllocator::FreeIfOwned", block)});
}

// ---- ThreadsafeLinearAllocator ----

TEST(ThreadsafeLinearAllocator, LargeRequestsTakeTheOverflowPath)
{
    ThreadsafeLinearAllocator jobs(262144, 64, "ALLOC_TEMP_JOB");
    struct Case
    {
        size_t size;
        bool overflow;
    };
    // A request needs size + alignment + 15 bytes below the block size.
    for (const Case c : {Case{262112, false}, Case{262113, true}, Case{262144, true}, Case{1000000, true}})
    {
        SCOPED_TRACE(c.size);
        char* pointer = static_cast<char*>(jobs.Allocate(c.size, 16));
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(jobs.GetOverflowCount(), c.overflow ? 1 : 0);
        EXPECT_TRUE(jobs.Owns(pointer));
        EXPECT_EQ(jobs.BlockSize(pointer), c.size);
        std::memset(pointer, 0x3C, c.size);
        jobs.Deallocate(pointer);
        EXPECT_EQ(jobs.GetOverflowCount(), 0);
        EXPECT_EQ(jobs.GetBlockCount(), 1);
    }
    EXPECT_EQ(jobs.ReservedBytes(), 262144u);
}

TEST(ThreadsafeLinearAllocator, BlockAliveForFourUpkeepsIsReportedOnce)
{
    ThreadsafeLinearAllocator jobs(262144, 64, "ALLOC_TEMP_JOB");
    void* old = jobs.Allocate(64, 16);
    ScopedLogCapture capture;
    for (int upkeep = 1; upkeep <= 3; ++upkeep)
        jobs.EndOfFrameUpkeep(false);
    EXPECT_TRUE(capture.Entries().empty());
    jobs.EndOfFrameUpkeep(false);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, kFrameAgeWarning);
    EXPECT_EQ(capture.Entries()[0].mode, 512u);
    for (int upkeep = 0; upkeep < 4; ++upkeep)
        jobs.EndOfFrameUpkeep(false);
    EXPECT_EQ(capture.Entries().size(), 1u);

    // Blocks freed within their frames never warn.
    jobs.Deallocate(old);
    for (int frame = 0; frame < 8; ++frame)
    {
        jobs.Deallocate(jobs.Allocate(100, 16));
        jobs.Deallocate(jobs.Allocate(300000, 16));
        jobs.EndOfFrameUpkeep(false);
    }
    EXPECT_EQ(capture.Entries().size(), 1u);
}

TEST(ThreadsafeLinearAllocator, FinalUpkeepReportsLeftoversOnce)
{
    ThreadsafeLinearAllocator jobs(262144, 64, "ALLOC_TEMP_JOB");
    void* leaked = jobs.Allocate(64, 16);
    ScopedLogCapture capture;
    jobs.EndOfFrameUpkeep(true);
    jobs.EndOfFrameUpkeep(true);
    EXPECT_EQ(capture.Count(kLeakWarning), 1u);
    EXPECT_EQ(capture.Warnings(), std::vector<std::string>{kLeakWarning});
    jobs.Deallocate(leaked);
}

TEST(ThreadsafeLinearAllocator, SecondFreeIsRefused)
{
    ThreadsafeLinearAllocator jobs(262144, 64, "ALLOC_TEMP_JOB");
    for (const size_t size : {size_t(64), size_t(300000)})
    {
        SCOPED_TRACE(size);
        void* pointer = jobs.Allocate(size, 16);
        ScopedLogCapture capture;
        jobs.Deallocate(pointer);
        EXPECT_TRUE(capture.Entries().empty());
        EXPECT_TRUE(jobs.FreeIfOwned(pointer));
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, kInvalidPointer);
        EXPECT_EQ(capture.Entries()[0].mode, 1u);
        EXPECT_EQ(jobs.GetOverflowCount(), 0);
    }
}

TEST(ThreadsafeLinearAllocator, OwnsOnlyItsBlocksAndLiveOverflow)
{
    ThreadsafeLinearAllocator jobs(4096, 4, "ALLOC_TEMP_JOB");
    void* inBlock = jobs.Allocate(100, 16);
    void* overflow = jobs.Allocate(8192, 16);
    void* elsewhere = std::malloc(64);
    EXPECT_TRUE(jobs.Owns(inBlock));
    EXPECT_TRUE(jobs.Owns(overflow));
    EXPECT_FALSE(jobs.Owns(elsewhere));
    EXPECT_FALSE(jobs.Owns(nullptr));
    jobs.Deallocate(overflow);
    EXPECT_FALSE(jobs.Owns(overflow));
    // Never read: a pointer it does not know is refused without touching it.
    ScopedLogCapture capture;
    jobs.Deallocate(elsewhere);
    // Inside a block but not a block of its own: the header is not trusted.
    jobs.Deallocate(static_cast<char*>(inBlock) + 8);
    EXPECT_EQ(capture.Errors(), std::vector<std::string>(2, kInvalidPointer));
    jobs.Deallocate(inBlock);
    std::free(elsewhere);
}

TEST(ThreadsafeLinearAllocator, BlocksAreRecycledWhenTheirUsersLeave)
{
    ThreadsafeLinearAllocator jobs(4096, 2, "ALLOC_TEMP_JOB");
    // Each request needs 1000 + 16 + 15 bytes: three fit in a block.
    std::vector<void*> inBlocks;
    for (int i = 0; i < 6; ++i)
        inBlocks.push_back(jobs.Allocate(1000, 16));
    EXPECT_EQ(jobs.GetOverflowCount(), 0);
    EXPECT_EQ(jobs.GetBlockCount(), 2);
    // The fourth request found block 0 full; a full block counts whole.
    EXPECT_EQ(jobs.UsedBytes(), 4096u + 3093);
    void* spilled = jobs.Allocate(1000, 16);
    EXPECT_EQ(jobs.GetOverflowCount(), 1);
    EXPECT_EQ(jobs.ReservedBytes(), 8192u);

    for (void* pointer : inBlocks)
        jobs.Deallocate(pointer);
    EXPECT_EQ(jobs.UsedBytes(), 0u);
    // A drained block became current again.
    void* again = jobs.Allocate(1000, 16);
    EXPECT_EQ(jobs.GetOverflowCount(), 1);
    EXPECT_TRUE(std::find(inBlocks.begin(), inBlocks.end(), again) != inBlocks.end());
    jobs.Deallocate(again);
    jobs.Deallocate(spilled);
    EXPECT_EQ(jobs.GetBlockCount(), 2);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsContents)
{
    ThreadsafeLinearAllocator jobs(262144, 64, "ALLOC_TEMP_JOB");
    char* block = static_cast<char*>(jobs.Reallocate(nullptr, 100, 16));
    std::memset(block, 'r', 100);
    EXPECT_EQ(jobs.Reallocate(block, 50, 16), block);
    char* bigger = static_cast<char*>(jobs.Reallocate(block, 400000, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bigger) % 64, 0u);
    EXPECT_EQ(std::count(bigger, bigger + 100, 'r'), 100);
    ScopedLogCapture capture;
    jobs.Deallocate(block); // already released by the move
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{kInvalidPointer});
    jobs.Deallocate(bigger);
    EXPECT_EQ(jobs.GetOverflowCount(), 0);
}

TEST(ThreadsafeLinearAllocator, ThreadsShareBlocksWithoutOverlap)
{
    // Small blocks, so that threads keep switching, draining and spilling.
    ThreadsafeLinearAllocator jobs(8192, 4, "ALLOC_TEMP_JOB");
    constexpr int kThreads = 4;
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&jobs, &damaged, t]
            {
                std::mt19937 random(static_cast<unsigned>(100 + t));
                std::vector<std::pair<unsigned char*, size_t>> live;
                for (int step = 0; step < 4000; ++step)
                {
                    if (live.size() < 12 && (live.empty() || random() % 2 == 0))
                    {
                        const size_t size = 1 + random() % 3000;
                        auto* pointer = static_cast<unsigned char*>(jobs.Allocate(size, random() % 4 == 0 ? 64 : 16));
                        std::memset(pointer, t + 1, size);
                        live.emplace_back(pointer, size);
                    }
                    else
                    {
                        const size_t index = random() % live.size();
                        auto [pointer, size] = live[index];
                        if (std::count(pointer, pointer + size, static_cast<unsigned char>(t + 1)) !=
                            static_cast<std::ptrdiff_t>(size))
                            ++damaged[t];
                        jobs.Deallocate(pointer);
                        live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
                    }
                }
                for (auto [pointer, size] : live)
                    jobs.Deallocate(pointer);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged, std::vector<int>(kThreads, 0));
    EXPECT_EQ(jobs.GetOverflowCount(), 0);
    EXPECT_EQ(jobs.UsedBytes(), 0u);
    ScopedLogCapture capture;
    for (int upkeep = 0; upkeep < 4; ++upkeep)
        jobs.EndOfFrameUpkeep(upkeep == 3);
    EXPECT_TRUE(capture.Entries().empty());
}
