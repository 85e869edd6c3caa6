/*
 * Drives the process-wide allocation manager through its labelled entry points and the global new
 * and delete, and checks which allocator serves, owns and releases each block. The tests share one
 * allocator set, so they compare the built-in allocators' counts before and after a step. Where a
 * test must see or fail an allocator's own calls, it puts a TrafficRecorder on a custom label
 * through ScopedCustomLabel; a RequestRecorder watches requests ahead of the allocators. Log
 * captures are scoped around the calls they judge, because silence is checked as well as messages.
 */
#include "Runtime/memory/AllocationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/memory/StackAllocator.h"
#include "Runtime/memory/TLSAllocator.h"

namespace
{
// Inside the custom range 131-642. It has no allocator unless a test installs one, and the routing
// test relies on that.
constexpr MemoryLabel kTestLabel = 200;

// Test allocator for custom labels: system blocks, a record of every live block
// and a count of every call; it can be told to fail.
class TrafficRecorder : public BaseAllocator
{
public:
    explicit TrafficRecorder(const char* name = "TRAFFIC_RECORDER")
        : BaseAllocator(name)
    {
    }
    // Releases blocks a test left live, for instance after a failed assertion. The map's keys are
    // const pointers so that Owns and BlockSize can look them up directly, hence the cast.
    ~TrafficRecorder() override
    {
        for (auto& [pointer, size] : m_Live)
            std::free(const_cast<void*>(pointer));
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        // Counted before the failure switch is looked at, so a refused request still shows that
        // the manager asked this allocator.
        ++allocateCalls;
        if (failing)
            return nullptr;
        void* block = nullptr;
        // posix_memalign accepts only powers of two that are multiples of sizeof(void*). Requests
        // with alignment 1 get through because the manager has raised them to 16 by the time they
        // arrive here.
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Live[block] = size;
        return block;
    }
    // Always moves the block, even when it shrinks, so a test cannot pass by relying on growth in
    // place. On either failure path the old block stays live and recorded.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        ++reallocateCalls;
        if (failing)
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        // BlockSize locks m_Mutex itself and std::mutex is not recursive, so this call has to come
        // before the guard below. The smaller of the two sizes is copied: growing 64 bytes to 3000
        // copies 64.
        const size_t old = BlockSize(pointer);
        std::memcpy(block, pointer, old < size ? old : size);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Live.erase(pointer);
        std::free(pointer);
        m_Live[block] = size;
        return block;
    }
    void Deallocate(void* pointer) override
    {
        ++deallocateCalls;
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A pointer without a record is counted as a call but not released, so a misdirected free
        // shows up in deallocateCalls without touching the heap.
        if (m_Live.erase(pointer) != 0)
            std::free(pointer);
    }
    bool Owns(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Live.count(pointer) != 0;
    }
    size_t BlockSize(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Live.find(pointer);
        // 0 stands for a pointer that has no live record.
        return found != m_Live.end() ? found->second : 0;
    }

    // The counters include failed calls. Tests use them to tell a request stopped by the manager,
    // which leaves them unchanged, from one that the allocator itself refused.
    std::atomic<int> allocateCalls{0};
    std::atomic<int> reallocateCalls{0};
    std::atomic<int> deallocateCalls{0};
    std::atomic<bool> failing{false};

private:
    // Mutable so that the const queries Owns and BlockSize can lock it.
    mutable std::mutex m_Mutex;
    std::map<const void*, size_t> m_Live;
};

// Installs an allocator for a custom label for the life of the scope.
class ScopedCustomLabel
{
public:
    // Declare the scope after the allocator it installs: locals are destroyed in reverse order, so
    // the label is cleared before the allocator goes away. The result of the installation is not
    // checked here; a label out of range is only logged.
    ScopedCustomLabel(MemoryLabel label, BaseAllocator* allocator)
        : m_Label(label)
    {
        AllocationManagerInstance().SetCustomLabelAllocator(label, allocator);
    }
    // Clears the slot whatever it holds by then, and does not bring back an allocator that was
    // installed before the scope.
    ~ScopedCustomLabel() { AllocationManagerInstance().SetCustomLabelAllocator(m_Label, nullptr); }
    ScopedCustomLabel(const ScopedCustomLabel&) = delete;
    ScopedCustomLabel& operator=(const ScopedCustomLabel&) = delete;

private:
    MemoryLabel m_Label;
};

class AllocationManagerTest : public testing::Test
{
protected:
    // Runs before every test although the set is built once per process, so from the second test
    // on it finds the set ready.
    void SetUp() override { m_Manager.EnsureMainThreadAllocators(); }

    std::string OwnerName(const void* pointer)
    {
        BaseAllocator* owner = m_Manager.FindOwningAllocator(pointer);
        return owner != nullptr ? owner->GetName() : "(none)";
    }

    AllocationManager& m_Manager = AllocationManagerInstance();
};

TEST_F(AllocationManagerTest, RoutesLabelsToTheStandardSet)
{
    struct Route
    {
        MemoryLabel label;
        const char* name;
    };
    // Label 18 goes to the default allocator although its neighbours 17 and 19 go to ALLOC_GFX, so
    // the routes cannot be checked as ranges. Label 130 is the last one before the custom labels
    // begin at 131.
    const Route routes[] = {
        {0, "ALLOC_DEFAULT"},   {1, "ALLOC_TEMP_THREAD"}, {2, "ALLOC_TEMP_JOB"},    {3, "ALLOC_DEFAULT"},
        {5, "ALLOC_DEFAULT"},   {8, "IOS new_delete"},    {50, "ALLOC_GAMEOBJECT"}, {13, "ALLOC_GFX"},
        {14, "ALLOC_GFX"},      {15, "ALLOC_GFX"},        {16, "ALLOC_GFX"},        {17, "ALLOC_GFX"},
        {18, "ALLOC_DEFAULT"},  {19, "ALLOC_GFX"},        {57, "ALLOC_PROFILER"},   {58, "ALLOC_PROFILER"},
        {59, "ALLOC_PROFILER"}, {60, "ALLOC_DEFAULT"},    {130, "ALLOC_DEFAULT"},
    };
    for (const Route& route : routes)
    {
        BaseAllocator* allocator = m_Manager.GetAllocatorForLabel(route.label);
        ASSERT_NE(allocator, nullptr) << route.label;
        EXPECT_STREQ(allocator->GetName(), route.name) << "label " << route.label;
        // The labelled entry points (which call most labels' allocators
        // directly) take the block from that same allocator and give it back.
        const int32_t countBefore = allocator->AllocationCount();
        void* block = AllocateLabeled(40, 16, route.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr) << route.label;
        EXPECT_EQ(OwnerName(block), route.name) << "label " << route.label;
        FreeLabeled(block, route.label);
        // An unchanged count shows that the free reached the allocator which had served the block.
        EXPECT_EQ(allocator->AllocationCount(), countBefore) << "label " << route.label;
    }
    // A custom label with nothing installed and a label below the range both give null, so callers
    // have to be ready for it.
    EXPECT_EQ(m_Manager.GetAllocatorForLabel(kTestLabel), nullptr);
    EXPECT_EQ(m_Manager.GetAllocatorForLabel(-1), nullptr);

    const char* const order[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete",   "ALLOC_GAMEOBJECT",
                                 "ALLOC_GFX",     "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    // Asserted, not just expected, because the loop below indexes seven entries. Registration
    // order is not label order: ALLOC_TEMP_THREAD serves label 1 but comes last.
    ASSERT_EQ(m_Manager.GetRegisteredAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(m_Manager.GetRegisteredAllocator(i)->GetName(), order[i]);
    EXPECT_TRUE(m_Manager.IsReady());
    EXPECT_FALSE(m_Manager.IsDebugMode());

    // Label 1 is remapped to 2; the other labels tried map to themselves, including a custom label
    // that has no allocator at this point.
    EXPECT_EQ(m_Manager.LabelRemap(1), 2);
    EXPECT_EQ(m_Manager.LabelRemap(5), 5);
    EXPECT_EQ(m_Manager.LabelRemap(0), 0);
    EXPECT_EQ(m_Manager.LabelRemap(kTestLabel), kTestLabel);
}

TEST_F(AllocationManagerTest, ZeroByteNewGivesDistinctAlignedBlocks)
{
    // Both blocks stay live until the addresses have been compared. Freeing the first one earlier
    // would let the second rightly reuse its address.
    char* first = static_cast<char*>(OperatorNew(0));
    char* second = static_cast<char*>(OperatorNew(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    std::memset(first, 1, 4); // at least 4 bytes
    EXPECT_EQ(OwnerName(first), "IOS new_delete");
    OperatorDelete(first);
    OperatorDelete(second);

    // The program's own operator new goes the same way, aligned forms included.
    int* value = new int(5);
    EXPECT_EQ(OwnerName(value), "IOS new_delete");
    delete value;
    // An alignment of 128 is above the default for new, so this uses the align_val_t overloads;
    // the delete must take the same alignment as the new.
    void* aligned = ::operator new (100, std::align_val_t{128});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
    EXPECT_EQ(OwnerName(aligned), "IOS new_delete");
    ::operator delete (aligned, std::align_val_t{128});
}

TEST_F(AllocationManagerTest, EveryRouteHonoursTheEffectiveAlignment)
{
    TrafficRecorder recorder;
    ScopedCustomLabel custom(kTestLabel, &recorder);
    for (MemoryLabel label : {0, 1, 2, 3, 5, 8, 13, 50, 57, kTestLabel})
    {
        for (size_t alignment : {size_t{1}, size_t{8}, size_t{64}, size_t{4096}})
        {
            // Alignments below 16 are raised to 16: requests for 1 and 8 are held to 16, those for
            // 64 and 4096 to their own value. The size is 0 throughout, so an empty request must
            // yield a real block too.
            const size_t expected = alignment < 16 ? 16 : alignment;
            void* block = AllocateLabeled(0, alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(block, nullptr) << "label " << label;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % expected, 0u)
                << "label " << label << " alignment " << alignment;
            FreeLabeled(block, label);
        }
    }
    // One custom label times four alignments makes four calls each way; the nine built-in labels
    // must not reach the recorder.
    EXPECT_EQ(recorder.allocateCalls, 4);
    EXPECT_EQ(recorder.deallocateCalls, 4);
}

TEST_F(AllocationManagerTest, OverflowIsReportedBeforeAnyAllocatorIsAsked)
{
    TrafficRecorder recorder;
    ScopedCustomLabel custom(kTestLabel, &recorder);
    void* existing = AllocateLabeled(32, 16, kTestLabel, kAllocateOptionNone, __FILE__, __LINE__);
    const size_t huge = SIZE_MAX - 65535; // 2^64 - 65536
    struct Case
    {
        uint32_t options;
        uint32_t mode;
    };
    // The option changes only the severity here. An overflowing request that may fail is still
    // logged, as a warning, whereas running out of memory under the same option stays silent.
    for (const Case c :
         {Case{kAllocateOptionNone, kLogModeErrorNoObject}, Case{kAllocateOptionMayFail, kLogModeWarning}})
    {
        ScopedLogCapture capture;
        EXPECT_EQ(AllocateLabeled(huge, 16, kTestLabel, c.options, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(ReallocateLabeled(existing, huge, 16, kTestLabel, c.options, __FILE__, __LINE__), nullptr);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // One entry for the allocation and one for the reallocation.
        ASSERT_EQ(entries.size(), 2u);
        for (const CapturedLogEntry& entry : entries)
        {
            EXPECT_EQ(entry.message, "Overflow in memory allocator.");
            EXPECT_EQ(entry.mode, c.mode);
        }
    }
    // The single call is the one that made the existing block. Its reallocation was turned down
    // before the recorder saw it, so the block is still valid and is freed further down.
    EXPECT_EQ(recorder.allocateCalls, 1);
    EXPECT_EQ(recorder.reallocateCalls, 0);
    // The limit leaves room for the alignment and a 64 KB margin; just below it
    // the request reaches the allocator.
    recorder.failing = true;
    // With alignment 64 this is the largest size let through. The recorder is set to fail, so
    // nothing is really taken, and the count rising from 1 to 2 is the proof that the request
    // arrived.
    EXPECT_EQ(AllocateLabeled(SIZE_MAX - 65536 - 64, 64, kTestLabel, kAllocateOptionMayFail, __FILE__, __LINE__),
              nullptr);
    EXPECT_EQ(recorder.allocateCalls, 2);
    FreeLabeled(existing, kTestLabel);

    {
        ScopedLogCapture capture;
        // The product wraps around to 2^63 - 3, so the overflow cannot be left to a size check on
        // the result; it has to be caught in the multiplication.
        EXPECT_EQ(CallocChecked(SIZE_MAX / 2, 3), nullptr);
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Overflow in memory allocator."});
    }
    auto* zeroed = static_cast<unsigned char*>(CallocChecked(10, 10));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(zeroed[i], 0);
    // CallocChecked returns system heap memory, which goes back through std::free and not through
    // a label.
    std::free(zeroed);
}

TEST_F(AllocationManagerTest, NothrowNewReturnsNullAndThrowingNewEndsTheProcess)
{
    // Opaque to the compiler, which would otherwise warn about the size.
    volatile size_t hugeValue = SIZE_MAX - 10;
    const size_t huge = hugeValue;
    {
        ScopedLogCapture capture;
        // The nothrow forms report the overflow like any other request but return null; the plain
        // form below ends the process instead of throwing.
        EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
        EXPECT_EQ(::operator new[](huge, std::align_val_t{64}, std::nothrow), nullptr);
        EXPECT_EQ(capture.Count("Overflow in memory allocator."), 2u);
    }
    // The report reaches the console (sent to stderr here so the death test can
    // see it) before the process ends.
    EXPECT_DEATH(
        {
            SetConsolePrintCallback(
                [](int, const char* format, va_list args)
                {
                    // Runs in the death test's child process only, so the callback set there does
                    // not affect the console of the tests that follow.
                    vfprintf(stderr, format, args);
                    return false;
                });
            void* never = ::operator new(huge);
            std::printf("%p", never);
        },
        "Overflow in memory allocator\\.");
}

TEST_F(AllocationManagerTest, TempAllocWithoutAThreadStackIsServedAsTempOverflow)
{
    // Written by the worker threads and checked after join, which makes the writes visible here
    // and keeps the assertions on the test's own thread.
    std::string plainOwner;
    std::string stackOwner;
    MemoryLabel overflowLabel = -1;
    bool stackGone = false;
    std::thread plain(
        [&]
        {
            // This thread never called BeginThread and so has no stack. The request must still
            // succeed, and the free under the same label must find the block in the default
            // allocator.
            void* block = AllocateLabeled(100, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            plainOwner = OwnerName(block);
            FreeLabeled(block, kMemTempAlloc);
        });
    plain.join();
    std::thread engine(
        [&]
        {
            m_Manager.BeginThread(65536);
            // The cast holds because label 1 of the standard set is served by the thread-local
            // holder. GetCurrentAllocator answers for the calling thread, so the overflow label
            // has to be read on this thread.
            auto* holder = static_cast<TLSAllocator<StackAllocator>*>(m_Manager.GetAllocatorForLabel(kMemTempAlloc));
            overflowLabel = holder->GetCurrentAllocator()->GetOverflowLabel();
            void* block = AllocateLabeled(100, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            stackOwner = OwnerName(block);
            // Freed before EndThread, because ending the thread destroys the stack that the block
            // lives in.
            FreeLabeled(block, kMemTempAlloc);
            m_Manager.EndThread();
            stackGone = holder->GetCurrentAllocator() == nullptr;
        });
    engine.join();
    EXPECT_EQ(plainOwner, "ALLOC_DEFAULT");
    EXPECT_EQ(stackOwner, "ALLOC_TEMP_THREAD");
    EXPECT_EQ(overflowLabel, kMemTempOverflow);
    EXPECT_TRUE(stackGone);
    // A worker ending its own stack must not tear down the shared allocator set.
    EXPECT_TRUE(m_Manager.IsReady());

    // The test's own thread still has its stack after the worker's is gone, and that stack
    // overflows to kMemTempJobAlloc where the worker's used kMemTempOverflow.
    auto* holder = static_cast<TLSAllocator<StackAllocator>*>(m_Manager.GetAllocatorForLabel(kMemTempAlloc));
    ASSERT_NE(holder->GetCurrentAllocator(), nullptr);
    EXPECT_EQ(holder->GetCurrentAllocator()->GetOverflowLabel(), kMemTempJobAlloc);
}

// A free under any label finds the block's real owner; the temporary labels
// never hand a block to an allocator that does not own it.
TEST_F(AllocationManagerTest, FreeUnderAnotherLabelReachesTheOwner)
{
    struct Case
    {
        MemoryLabel allocateLabel;
        MemoryLabel freeLabel;
    };
    // Each pair frees under a label other than the one used to allocate. The pairs cross built-in
    // heaps, both temporary allocators and the custom label, in both directions.
    const Case cases[] = {{8, 3}, {8, 0},  {5, 2}, {50, 3},         {2, 3},          {5, 1},
                          {1, 5}, {13, 8}, {8, 5}, {kTestLabel, 2}, {kTestLabel, 5}, {2, kTestLabel}};
    TrafficRecorder recorder;
    ScopedCustomLabel custom(kTestLabel, &recorder);
    for (const Case& c : cases)
    {
        ScopedLogCapture capture;
        void* block = AllocateLabeled(48, 16, c.allocateLabel, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        BaseAllocator* owner = m_Manager.FindOwningAllocator(block);
        ASSERT_NE(owner, nullptr) << c.allocateLabel;
        // Taken while the block is live. A zero therefore means that this owner keeps no count,
        // and the comparison below is skipped for it.
        const int32_t countBefore = owner->AllocationCount();
        FreeLabeled(block, c.freeLabel);
        // The temporary allocators own address ranges rather than single blocks.
        const bool rangeOwner = owner == m_Manager.GetAllocatorForLabel(kMemTempAlloc) ||
                                owner == m_Manager.GetAllocatorForLabel(kMemTempJobAlloc);
        EXPECT_FALSE(!rangeOwner && owner->Owns(block)) << c.allocateLabel << " freed as " << c.freeLabel;
        if (countBefore != 0)
        {
            EXPECT_EQ(owner->AllocationCount(), countBefore - 1) << c.allocateLabel << " freed as " << c.freeLabel;
        }
        // Freeing under another label is allowed, so it must not leave even a warning.
        EXPECT_TRUE(capture.Entries().empty()) << c.allocateLabel << " freed as " << c.freeLabel;
    }
    // Two cases allocate under kTestLabel. The last case only frees under it, and its block must
    // go to the job allocator without the recorder being called.
    EXPECT_EQ(recorder.deallocateCalls, 2);

    // A block no allocator owns is not one of theirs to free; the owner search
    // must not ask the system heap about a pointer into the middle of a block.
    char* system = static_cast<char*>(std::malloc(64));
    EXPECT_EQ(m_Manager.FindOwningAllocator(system + 16), nullptr);
    EXPECT_EQ(m_Manager.FindOwningAllocator(system), nullptr);
    std::free(system);
}

// A block freed twice is no live block of any allocator; the second free is
// reported and leaves the heap alone (the system's free would corrupt it), in
// every build, through a label and through the global operator delete. No
// request runs between the two frees, so the block's memory is not handed out
// again in between.
TEST_F(AllocationManagerTest, SecondFreeOfABlockIsRefused)
{
    struct Case
    {
        MemoryLabel label;
        bool throughOperatorDelete;
    };
    const Case cases[] = {{kMemDefault, false},
                          {kMemNewDelete, false},
                          {kMemBaseObject, false},
                          {kMemTexture, false},
                          {kMemNewDelete, true}};
    for (const Case& c : cases)
    {
        ScopedLogCapture capture;
        void* block = c.throughOperatorDelete
                          ? ::operator new(48)
                          : AllocateLabeled(48, 16, c.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        BaseAllocator* owner = m_Manager.FindOwningAllocator(block);
        ASSERT_NE(owner, nullptr) << c.label;
        // Both figures are read with the block live, so exactly one free's worth may disappear
        // over the two passes.
        const int32_t countBefore = owner->AllocationCount();
        const uint64_t usedBefore = owner->UsedBytes();
        // The first pass is the valid free, the second the one that must be refused.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (c.throughOperatorDelete)
                ::operator delete(block);
            else
                FreeLabeled(block, c.label);
            // Asked before the refusal's log line is written: that may take
            // the freed block's memory again, which is then rightly live.
            if (pass == 0)
            {
                EXPECT_EQ(m_Manager.FindOwningAllocator(block), nullptr) << c.label;
            }
        }
        // Exactly one error for two frees: the valid one is silent. Asserted because the message
        // is indexed next.
        ASSERT_EQ(capture.Errors().size(), 1u) << c.label;
        EXPECT_NE(capture.Errors()[0].find("is not a live block of any allocator"), std::string::npos)
            << capture.Errors()[0];
        if (countBefore != 0)
        {
            EXPECT_EQ(owner->AllocationCount(), countBefore - 1) << c.label;
            // Usage drops by the 48 bytes requested, not by a rounded size, and it drops once: a
            // second free that was counted would take off 96.
            EXPECT_EQ(owner->UsedBytes(), usedBefore - 48) << c.label;
        }
    }
}

TEST_F(AllocationManagerTest, ReallocateKeepsContentsAcrossLabels)
{
    struct Case
    {
        MemoryLabel allocateLabel;
        MemoryLabel reallocateLabel;
        const char* newOwner;
    };
    // The new owner is always the allocator of the label given to the reallocation, whoever held
    // the block before. The rows cover staying in one allocator as well as moving between two.
    const Case cases[] = {{5, 5, "ALLOC_DEFAULT"},  {5, 8, "IOS new_delete"}, {8, 5, "ALLOC_DEFAULT"},
                          {5, 2, "ALLOC_TEMP_JOB"}, {8, 3, "ALLOC_DEFAULT"},  {1, 1, "ALLOC_TEMP_THREAD"},
                          {2, 2, "ALLOC_TEMP_JOB"}, {50, 13, "ALLOC_GFX"}};
    for (const Case& c : cases)
    {
        ScopedLogCapture capture;
        auto* block = static_cast<char*>(AllocateLabeled(64, 16, c.allocateLabel, 0, __FILE__, __LINE__));
        ASSERT_NE(block, nullptr);
        // Fills with 1 to 64. No byte is zero, so a fresh zeroed block whose contents were not
        // copied would fail the check.
        for (int i = 0; i < 64; ++i)
            block[i] = static_cast<char>(i + 1);
        auto* grown = static_cast<char*>(ReallocateLabeled(block, 3000, 16, c.reallocateLabel, 0, __FILE__, __LINE__));
        ASSERT_NE(grown, nullptr);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(grown[i], static_cast<char>(i + 1)) << c.allocateLabel << " -> " << c.reallocateLabel;
        EXPECT_EQ(OwnerName(grown), c.newOwner) << c.allocateLabel << " -> " << c.reallocateLabel;
        FreeLabeled(grown, c.reallocateLabel);
        EXPECT_TRUE(capture.Entries().empty()) << c.allocateLabel << " -> " << c.reallocateLabel;
    }

    // The two edge cases: reallocating null allocates, and reallocating to 0 bytes frees the block
    // and returns null. After that, fresh serves only as an address to look up.
    void* fresh = ReallocateLabeled(nullptr, 10, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(OwnerName(fresh), "ALLOC_DEFAULT");
    EXPECT_EQ(ReallocateLabeled(fresh, 0, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(m_Manager.FindOwningAllocator(fresh), nullptr);
}

TEST_F(AllocationManagerTest, CustomLabelsNeedAnInstalledAllocator)
{
    {
        ScopedLogCapture capture;
        // 130 and 643 are the labels just outside each end of the range 131-642. They are refused
        // even when the call would only clear the slot.
        EXPECT_FALSE(m_Manager.SetCustomLabelAllocator(130, nullptr));
        EXPECT_FALSE(m_Manager.SetCustomLabelAllocator(643, nullptr));
        EXPECT_EQ(capture.Errors(),
                  (std::vector<std::string>{
                      "AllocationManager::SetCustomLabelAllocator(): label 130 is not a custom label (131-642)",
                      "AllocationManager::SetCustomLabelAllocator(): label 643 is not a custom label (131-642)"}));
    }
    {
        ScopedLogCapture capture;
        // A fixed file name and line number let the whole message be compared as text. 642 is a
        // valid label, so the error is about the empty slot and not the range.
        EXPECT_EQ(AllocateLabeled(16, 16, 642, kAllocateOptionNone, "Game/Custom.cpp", 7), nullptr);
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"AllocationManager::Allocate(): label 642 has no "
                                                             "allocator (16 bytes from Game/Custom.cpp:7)"});
    }

    TrafficRecorder recorder;
    {
        ScopedCustomLabel custom(642, &recorder);
        EXPECT_EQ(m_Manager.GetAllocatorForLabel(642), &recorder);
        void* block = AllocateLabeled(16, 16, 642, kAllocateOptionNone, __FILE__, __LINE__);
        EXPECT_TRUE(recorder.Owns(block));
        EXPECT_EQ(m_Manager.FindOwningAllocator(block), &recorder);
        FreeLabeled(block, 642);
        EXPECT_EQ(recorder.deallocateCalls, 1);
    }
    // The scope has ended, so the slot is empty again and the label is back to having no
    // allocator.
    EXPECT_EQ(m_Manager.GetAllocatorForLabel(642), nullptr);
}

// The owner search walks only while custom allocators are installed, and
// only up to the last: clearing a slot that holds none, or replacing one, must
// not hide another label's allocator from it.
TEST_F(AllocationManagerTest, OwnerSearchFindsACustomAllocatorAfterOtherSlotsChange)
{
    TrafficRecorder first;
    TrafficRecorder second;
    TrafficRecorder last;
    // Uses the last valid label, so a search that stops too early misses this allocator first.
    ScopedCustomLabel late(642, &last);
    void* block = AllocateLabeled(16, 16, 642, kAllocateOptionNone, __FILE__, __LINE__);
    {
        ScopedCustomLabel early(131, &first);
        // Replaces the allocator that the scope installed. When the scope ends it clears the slot,
        // so second is removed with it and only label 642 stays occupied.
        EXPECT_TRUE(m_Manager.SetCustomLabelAllocator(131, &second));
        EXPECT_EQ(m_Manager.FindOwningAllocator(block), &last);
    }
    // Label 200 is already empty, and clearing it still succeeds. With a single allocator
    // installed, counting even one of these clears as a removal would end the owner search before
    // 642.
    EXPECT_TRUE(m_Manager.SetCustomLabelAllocator(200, nullptr));
    EXPECT_TRUE(m_Manager.SetCustomLabelAllocator(200, nullptr));
    EXPECT_EQ(m_Manager.FindOwningAllocator(block), &last);
    // Freed under a label without an allocator, the block still reaches its owner.
    FreeLabeled(block, 300);
    EXPECT_EQ(last.deallocateCalls, 1);
    // Neither recorder on label 131 may have been offered a block that belonged to label 642.
    EXPECT_EQ(first.deallocateCalls + second.deallocateCalls, 0);
}

TEST_F(AllocationManagerTest, OutOfMemoryReportListsTheRequestAndEveryAllocator)
{
    TrafficRecorder failing;
    failing.failing = true;
    ScopedCustomLabel custom(kTestLabel, &failing);
    {
        ScopedLogCapture capture;
        // A request that may fail returns null without a trace in the log or on the console; the
        // caller has to handle it.
        EXPECT_EQ(AllocateLabeled(100, 32, kTestLabel, kAllocateOptionMayFail, "Game/Spawner.cpp", 42), nullptr);
        EXPECT_TRUE(capture.Entries().empty());
        EXPECT_TRUE(capture.ConsoleText().empty());
    }

    ScopedLogCapture capture;
    EXPECT_EQ(AllocateLabeled(100, 32, kTestLabel, kAllocateOptionNone, "Game/Spawner.cpp", 42), nullptr);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mode, 0x8011u);
    EXPECT_EQ(entries[0].file, "Game/Spawner.cpp");
    EXPECT_EQ(entries[0].line, 42);

    // The dot in the file name is escaped because this text becomes a regular expression. Custom
    // labels are reported under the common name Custom, without their number.
    std::string pattern = "Could not allocate memory: System out of memory!\n"
                          "Requested 100 bytes with alignment 32 under label Custom\n"
                          "Allocated at line 42 of Game/Spawner\\.cpp\n"
                          "Memory overview\n\n";
    for (int i = 0; i < m_Manager.GetRegisteredAllocatorCount(); ++i)
    {
        // The names go in unescaped, which works because they hold only letters, underscores and
        // spaces. The byte figures vary from run to run and are matched by shape.
        pattern += std::string("\\[ ") + m_Manager.GetRegisteredAllocator(i)->GetName() +
                   " \\] used: [0-9]+B \\| peak: [0-9]+B \\| reserved: [0-9]+B \n";
    }
    // regex_match has to cover the whole message, so a missing, extra or reordered allocator line
    // fails the test.
    EXPECT_TRUE(std::regex_match(entries[0].message, std::regex(pattern))) << entries[0].message;
    // rfind with position 0 tests for a prefix: the console text must begin with the report but
    // may go on after it.
    EXPECT_EQ(capture.ConsoleText().rfind(entries[0].message, 0), 0u) << capture.ConsoleText();

    // A report that does not fit its buffer falls back to the headline alone.
    capture.Clear();
    // A file name of 40000 characters is what makes the report too long. The fallback is a
    // complete short message and not a cut-off report.
    const std::string longFile(40000, 'f');
    EXPECT_EQ(AllocateLabeled(100, 16, kTestLabel, kAllocateOptionNone, longFile.c_str(), 1), nullptr);
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Could not allocate memory: System out of memory!\n"});
}

// A built-in label's request that its allocator refuses (past the bytes one
// allocator may hold, so nothing is taken from the heap): null, and the report
// names the caller's size, alignment (16 at least), label and place, unless
// the request may fail. The common requests and the others leave the
// allocator by different paths; both must report alike.
TEST_F(AllocationManagerTest, RefusedDefaultRequestsReportTheCallersRequest)
{
    // 2^38 bytes is far below the overflow limit near 2^64, so the request passes the manager's
    // size check and it is the allocator that says no.
    constexpr size_t kTooLarge = size_t{1} << 38;
    const struct
    {
        size_t alignment;
        uint32_t options;
    } cases[] = {{1, kAllocateOptionNone},  {8, kAllocateOptionNone},     {16, kAllocateOptionNone},
                 {32, kAllocateOptionNone}, {16, kAllocateOptionMayFail}, {32, kAllocateOptionMayFail}};
    BaseAllocator* allocator = m_Manager.GetAllocatorForLabel(kMemDefault);
    ASSERT_NE(allocator, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << ", options " << c.options);
        const int32_t count = allocator->AllocationCount();
        ScopedLogCapture capture;
        EXPECT_EQ(AllocateLabeled(kTooLarge, c.alignment, kMemDefault, c.options, "Game/Spawner.cpp", 42), nullptr);
        // A refused request must leave no trace in the allocator's count.
        EXPECT_EQ(allocator->AllocationCount(), count);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (c.options == kAllocateOptionMayFail)
        {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].file, "Game/Spawner.cpp");
        EXPECT_EQ(entries[0].line, 42);
        // Alignments 1 and 8 are reported as 16, while the size must appear as the caller gave it,
        // without header or rounding.
        const std::string request = "Requested " + std::to_string(kTooLarge) + " bytes with alignment " +
                                    std::to_string(c.alignment < 16 ? 16 : c.alignment) +
                                    " under label Default\nAllocated at line 42 of Game/Spawner.cpp\n";
        // Only this part is searched for, because the memory overview after it holds changing
        // figures.
        EXPECT_NE(entries[0].message.find(request), std::string::npos) << entries[0].message;
    }
}

// Records the labels of the requests the test's own thread makes and refuses
// those of one label. Recording must not allocate (that would be a request of
// its own), hence the fixed array.
class RequestRecorder final : public IAllocationObserver
{
public:
    bool OnAllocationRequest(MemoryLabel label, size_t) override
    {
        // Requests of other threads are let through unrecorded. The fields are thus touched by one
        // thread only and need no lock.
        if (std::this_thread::get_id() != m_Thread)
            return true;
        // Past the capacity the labels are dropped but count goes on, so the number of requests
        // stays exact.
        if (count < kCapacity)
            labels[count] = label;
        ++count;
        return label != refused;
    }

    // The traffic recorder keeps its blocks in a map whose nodes are requests
    // of their own (operator new's label): those are left out.
    std::vector<MemoryLabel> Seen() const
    {
        // Call this with the observer removed: growing the vector allocates through operator new,
        // which would be recorded while the loop is reading.
        std::vector<MemoryLabel> seen;
        for (int i = 0; i < std::min(count, kCapacity); ++i)
            if (labels[i] != kMemNewDelete)
                seen.push_back(labels[i]);
        return seen;
    }

    static constexpr int kCapacity = 16;
    MemoryLabel labels[kCapacity] = {};
    int count = 0;
    // -1 is no valid label, so nothing is refused until a test sets this field.
    MemoryLabel refused = static_cast<MemoryLabel>(-1);

private:
    // The thread that constructs the recorder is the one it watches.
    std::thread::id m_Thread = std::this_thread::get_id();
};

TEST_F(AllocationManagerTest, AnObserverSeesEachRequestOnceAndMayRefuseIt)
{
    TrafficRecorder custom;
    ScopedCustomLabel scoped(kTestLabel, &custom);
    RequestRecorder recorder;

    // A reallocation under another label is served by a new block and a
    // reallocation of null by an allocation: each is still one request.
    IAllocationObserver* before = SetAllocationObserver(&recorder);
    void* block = AllocateLabeled(64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    void* grown = ReallocateLabeled(block, 3000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    // Moving to another label's allocator takes a new block there. The recorder therefore sees an
    // Allocate, not a Reallocate, while the observer is asked only once, with the new label.
    void* moved = ReallocateLabeled(grown, 4000, 16, kTestLabel, kAllocateOptionNone, __FILE__, __LINE__);
    void* fresh = ReallocateLabeled(nullptr, 10, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    FreeLabeled(fresh, kMemDefault);
    IAllocationObserver* replaced = SetAllocationObserver(nullptr);
    // Checked after the observer is out, so nothing the assertions themselves allocate can be
    // recorded.
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(replaced, &recorder);
    // In order: the allocation, the growth, the move to the custom label and the reallocation of
    // null. The free of fresh is not a request and does not appear.
    EXPECT_EQ(recorder.Seen(), (std::vector<MemoryLabel>{kMemDefault, kMemDefault, kTestLabel, kMemDefault}));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(custom.Owns(moved));
    EXPECT_EQ(custom.allocateCalls, 1);

    // Refused: null, no out-of-memory report, no allocator asked, and the
    // block a refused reallocation names is left as it was.
    recorder.count = 0;
    recorder.refused = kTestLabel;
    // A mark in the block, to show later that the refused reallocation neither moved nor overwrote
    // it.
    static_cast<char*>(moved)[0] = 'v';
    {
        ScopedLogCapture capture;
        SetAllocationObserver(&recorder);
        void* refusedBlock = AllocateLabeled(16, 16, kTestLabel, kAllocateOptionNone, __FILE__, __LINE__);
        void* refusedGrow = ReallocateLabeled(moved, 8000, 16, kTestLabel, kAllocateOptionNone, __FILE__, __LINE__);
        // A request under another label goes through while kTestLabel is refused, so the refusal
        // is per request and not a global stop.
        void* served = AllocateLabeled(16, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
        SetAllocationObserver(nullptr);
        EXPECT_EQ(refusedBlock, nullptr);
        EXPECT_EQ(refusedGrow, nullptr);
        EXPECT_NE(served, nullptr);
        FreeLabeled(served, kMemDefault);
        EXPECT_TRUE(capture.Entries().empty());
        EXPECT_TRUE(capture.ConsoleText().empty());
    }
    EXPECT_EQ(recorder.Seen(), (std::vector<MemoryLabel>{kTestLabel, kTestLabel, kMemDefault}));
    // Still 1 from the earlier move: a refusal is decided before the allocator is called.
    EXPECT_EQ(custom.allocateCalls, 1);
    EXPECT_EQ(custom.reallocateCalls, 0);
    EXPECT_TRUE(custom.Owns(moved));
    EXPECT_EQ(static_cast<char*>(moved)[0], 'v');

    // Removed: no longer asked.
    recorder.count = 0;
    FreeLabeled(AllocateLabeled(16, 16, kTestLabel, kAllocateOptionNone, __FILE__, __LINE__), kTestLabel);
    FreeLabeled(moved, kTestLabel);
    // With the observer removed, the allocation under the label it used to refuse is served again
    // and not counted.
    EXPECT_EQ(recorder.count, 0);
}

TEST_F(AllocationManagerTest, EndOfFrameUpkeepReachesEveryAllocator)
{
    const std::string warning = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not "
                                "allowed and likely a leak";
    // Left live on purpose while the frames pass, because the age check only has something to
    // report if a block outlives them.
    void* block = AllocateLabeled(64, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    ScopedLogCapture capture;
    for (int frame = 0; frame < 3; ++frame)
        m_Manager.EndOfFrameUpkeep(false);
    // Three upkeeps stay quiet and the fourth warns, so the limit is reached on exactly the fourth
    // call.
    EXPECT_EQ(capture.Count(warning), 0u);
    m_Manager.EndOfFrameUpkeep(false);
    EXPECT_EQ(capture.Count(warning), 1u);
    // The set is shared with the other tests; a block left here could bring the warning up in
    // theirs.
    FreeLabeled(block, kMemTempJobAlloc);
}
} // namespace
