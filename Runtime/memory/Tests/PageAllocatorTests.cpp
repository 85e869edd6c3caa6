/*
 * Runs the page allocator, the write cursor on top of it, the packed block layout and the scoped
 * temp buffer against a recording allocator passed in by label. Requests and frees are then
 * checked from what the recorder saw: sizes, alignments, pointers and blocks still live. Refusals
 * are checked through captured log text as well as the returned null or -1. Each recorder is
 * declared outside the scope of the pages or buffers that free through it, so their destructors
 * still find it.
 */
#include "Runtime/memory/PageAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/Containers/Tests/RecordingAllocator.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using Kind = RecordingAllocator::Kind;

TEST(PagedWriteCursor, StartsALargerPageForARecordThatDoesNotFit)
{
    RecordingAllocator recorder;
    PageAllocator pages("Test", recorder.Label());
    PagedWriteCursor cursor(pages);
    EXPECT_EQ(cursor.GetCapacity(), 32768u);

    uint8_t* first = static_cast<uint8_t*>(cursor.Allocate(3));
    uint8_t* second = static_cast<uint8_t*>(cursor.Allocate(3));
    // A 3-byte record advances the cursor by 8, so the second record starts at offset 8, not 3.
    EXPECT_EQ(second - first, 8);

    // 40000 bytes exceed the default page of 32768, so the cursor takes a page of exactly the
    // record's size. The used count then covers this page alone: 40000, without the 16 bytes used
    // in the first.
    void* large = cursor.Allocate(40000);
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].size, 32768u);
    EXPECT_EQ(events[0].alignment, 128u);
    EXPECT_EQ(events[0].pointer, first);
    EXPECT_EQ(events[1].size, 40000u);
    EXPECT_EQ(events[1].pointer, large);
    EXPECT_EQ(cursor.GetUsed(), 40000u);
    EXPECT_EQ(pages.GetPageCount(), 2);

    // The next small record does not fit the full page: a default-sized one follows.
    cursor.Allocate(1);
    EXPECT_EQ(recorder.Events().back().size, 32768u);

    pages.FreeAll();
    EXPECT_EQ(pages.GetPageCount(), 0);
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

TEST(PageAllocator, RefusesPagesPastTheLimitWithTheOutOfMemoryMessage)
{
    RecordingAllocator recorder;
    PageAllocator pages("Particles", recorder.Label());
    // The limit counts pages, not bytes, so 16-byte pages are enough to reach it.
    for (int32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(pages.AllocatePage(16), nullptr);

    ScopedLogCapture capture;
    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Particles Page Allocator out of memory. Maximum allowed memory: 256.0 MB");
    EXPECT_EQ(entries[0].mode, 17u);

    // A cursor on the exhausted allocator gets no page and hands out nothing.
    PagedWriteCursor cursor(pages);
    EXPECT_EQ(cursor.Allocate(8), nullptr);
    // One error comes from the direct request above, the other two from building the cursor and
    // asking it for 8 bytes.
    EXPECT_EQ(capture.Errors().size(), 3u);

    pages.FreeAll();
    // Exactly one free per page granted: the refused requests left nothing behind to release.
    EXPECT_EQ(recorder.Count(Kind::Free), static_cast<size_t>(PageAllocator::kMaxPages));
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

TEST(PageAllocator, ThreadsTakeDistinctSlots)
{
    RecordingAllocator recorder;
    std::vector<void*> taken[4];
    {
        PageAllocator pages("Threads", recorder.Label());
        std::vector<std::thread> threads;
        // Each thread fills its own vector, so the test needs no lock and the threads meet only in
        // the allocator.
        for (std::vector<void*>& mine : taken)
        {
            threads.emplace_back(
                [&pages, &mine]
                {
                    for (int i = 0; i < 500; ++i)
                        mine.push_back(pages.AllocatePage(64));
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(pages.GetPageCount(), 2000);
    }
    std::set<void*> distinct;
    for (const std::vector<void*>& mine : taken)
        distinct.insert(mine.begin(), mine.end());
    // Four threads with 500 pages each make 2000 addresses; a page handed out twice would leave
    // the set smaller. The pages are already freed here, so the addresses are only compared, never
    // read.
    EXPECT_EQ(distinct.size(), 2000u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // The destructor freed every page.
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

TEST(PackedBlockLayout, PlacesArraysAtTheirAlignmentsInOneBlock)
{
    struct Node
    {
        float weight;
        uint64_t* children;
    };
    RecordingAllocator recorder;
    uint32_t* counts = nullptr;
    Node* nodes = nullptr;
    double* values = nullptr;

    PackedBlockLayout<4> layout;
    // With parent -1 the first argument is the address of the pointer variable that Allocate()
    // fills in, so that variable must still exist then. Under a parent it is a byte offset from
    // the start of the parent's array.
    layout.AddArray(reinterpret_cast<uintptr_t>(&counts), -1, 3, sizeof(uint32_t), 4);
    const int32_t nodeEntry = layout.AddArray(reinterpret_cast<uintptr_t>(&nodes), -1, 2, sizeof(Node), 16);
    layout.AddArray(reinterpret_cast<uintptr_t>(&values), -1, 5, sizeof(double), 8);
    // The children of node 1 live in the same block; their pointer lies in node 1.
    layout.AddArray(sizeof(Node) + offsetof(Node, children), nodeEntry, 4, sizeof(uint64_t), 8);
    // Offsets follow from rounding up each end: counts end at 12, so nodes start at 16; two
    // 16-byte nodes end at 48, where values start; five doubles end at 88, where the children
    // start and run to 120. AlignTo64() then rounds 120 up to 128 and raises the block alignment
    // from 16 to 64.
    EXPECT_EQ(layout.GetBlockAlignment(), 16u);
    EXPECT_EQ(layout.GetOffset(0), 0u);
    EXPECT_EQ(layout.GetOffset(1), 16u);
    EXPECT_EQ(layout.GetOffset(2), 48u);
    EXPECT_EQ(layout.GetOffset(3), 88u);
    layout.AlignTo64();
    EXPECT_EQ(layout.GetTotalSize(), 128u);
    EXPECT_EQ(layout.GetBlockAlignment(), 64u);

    uint8_t* block = static_cast<uint8_t*>(layout.Allocate(recorder.Label()));
    ASSERT_NE(block, nullptr);
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].size, 128u);
    EXPECT_EQ(events[0].alignment, 64u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(counts), block);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(nodes), block + 16);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(values), block + 48);
    // The pointer itself is stored at byte 40 of the block: 16 for the nodes, 16 for node 0 and 8
    // for the member's offset.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(nodes[1].children), block + 88);
    FreeLabeled(block, recorder.Label());
}

// A refused array leaves the layout as it was: the block holds only the arrays
// accepted before it.
TEST(PackedBlockLayout, RefusesAnArrayPastItsCapacityOrUnderAnUnknownParent)
{
    uint32_t* first = nullptr;
    uint32_t* refused = nullptr;
    PackedBlockLayout<2> layout;
    ASSERT_EQ(layout.AddArray(reinterpret_cast<uintptr_t>(&first), -1, 4, sizeof(uint32_t), 4), 0);
    {
        ScopedLogCapture log;
        // Only entry 0 exists, so 1, the index this array would get itself, is refused just like
        // 5: a parent has to be added before its children.
        EXPECT_EQ(layout.AddArray(0, 1, 4, sizeof(uint32_t), 4), -1);
        EXPECT_EQ(layout.AddArray(0, 5, 4, sizeof(uint32_t), 4), -1);
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"PackedBlockLayout::AddArray(): unknown parent 1 (1 arrays)",
                                            "PackedBlockLayout::AddArray(): unknown parent 5 (1 arrays)"}));
    }
    // Index 1 shows that the two refusals used up no entry.
    ASSERT_EQ(layout.AddArray(reinterpret_cast<uintptr_t>(&refused), -1, 2, sizeof(uint32_t), 4), 1);
    refused = nullptr;
    {
        ScopedLogCapture log;
        EXPECT_EQ(layout.AddArray(reinterpret_cast<uintptr_t>(&refused), -1, 8, sizeof(uint32_t), 4), -1);
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"PackedBlockLayout::AddArray(): the layout is full (2 arrays)"});
    }
    // Four and two 4-byte elements give 16 + 8 = 24; the refused eight would have added 32 more.
    EXPECT_EQ(layout.GetTotalSize(), 24u);

    RecordingAllocator recorder;
    void* block = layout.Allocate(recorder.Label());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(first, block);
    // The accepted second array fills this pointer, at offset 16 right after the first array.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(refused), static_cast<uint8_t*>(block) + 16);
    FreeLabeled(block, recorder.Label());
}

TEST(ScopedTempBuffer, FreesItsPointerUnderItsLabel)
{
    RecordingAllocator recorder;
    {
        // Never given a pointer, so its destructor must free nothing; the single free counted
        // below belongs to the other buffer.
        ScopedTempBuffer unused;
        ScopedTempBuffer buffer;
        buffer.Set(AllocateLabeled(4096, 16, recorder.Label(), kAllocateOptionNone, __FILE__, __LINE__),
                   recorder.Label());
        EXPECT_EQ(recorder.LiveBlocks(), 1u);
    }
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
    EXPECT_EQ(recorder.Count(Kind::Free), 1u);
}
} // namespace
