/*
 * Checks the contents of dynamic_array together with its capacity and the allocator calls it
 * causes. Arrays built with a RecordingAllocator's label leave events and live blocks there, which
 * the tests compare with exact sizes and counts. Where the final free matters, the array lives in
 * an inner scope or is emptied first, so that the recorder is read after the release. Arrays over
 * external storage use a read-only page, and the last test runs random edits beside a std::vector.
 */
#include "Runtime/core/Containers/DynamicArray.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/Tests/RecordingAllocator.h"

namespace
{
using Kind = RecordingAllocator::Kind;

// Copies the elements into a std::vector, so that a single EXPECT_EQ compares length and contents
// and prints both sides on failure.
template <typename T, size_t A>
std::vector<T> Elements(const dynamic_array<T, A>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

TEST(DynamicArray, FivePushesReserveOneTwoFourEight)
{
    // Declared outside the inner scope, so that it outlives the array and can still be asked about
    // the free done by the destructor.
    RecordingAllocator recorder;
    {
        dynamic_array<int32_t> array(recorder.Label());
        std::vector<size_t> capacities;
        for (int32_t i = 0; i < 5; ++i)
        {
            array.PushBack(i * 10);
            capacities.push_back(array.capacity());
        }
        // A push into a full array doubles the capacity: the third finds 2 of 2 used and goes to
        // 4, the fourth fits, and the fifth goes to 8.
        EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{0, 10, 20, 30, 40}));

        const auto events = recorder.Events();
        ASSERT_EQ(events.size(), 4u);
        // Block sizes are the capacities 1, 2, 4 and 8 times the four bytes of an int32_t. Only
        // the first growth has no block to reallocate.
        const size_t sizes[] = {4, 8, 16, 32};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(events[i].kind, i == 0 ? Kind::Allocate : Kind::Reallocate);
            EXPECT_EQ(events[i].size, sizes[i]);
        }
    }
    EXPECT_EQ(recorder.Count(Kind::Free), 1u);
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

TEST(DynamicArray, ForeignStorageGrowsIntoAnOwnedBlockAndIsNeverWrittenOrFreed)
{
    // The foreign elements sit on a read-only page: a write would fault, and
    // freeing them would be caught as a foreign block.
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Protection applies to whole pages, so the three integers get a page of their own, and they
    // must be stored before it becomes read-only.
    void* page = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    int32_t* foreign = static_cast<int32_t*>(page);
    foreign[0] = 1;
    foreign[1] = 2;
    foreign[2] = 3;
    mprotect(page, pageSize, PROT_READ);

    RecordingAllocator recorder;
    {
        dynamic_array<int32_t> array(recorder.Label());
        array.AssignExternal(foreign, 3);
        EXPECT_FALSE(array.OwnsData());
        // Wrapped storage reports its length as its capacity, so there is no spare room that a
        // push could write into.
        EXPECT_EQ(array.capacity(), 3u);

        array.Resize(2); // shrinking wrapped storage writes nothing
        array.Resize(3);
        // The resize back to 3 still fits the wrapped capacity and keeps the old third element.
        // The push finds 3 of 3 used, doubles to 6 and moves to an owned block of 24 bytes. The
        // only event is an Allocate, so the foreign pointer never reached the allocator.
        array.PushBack(4);
        EXPECT_TRUE(array.OwnsData());
        EXPECT_EQ(array.capacity(), 6u);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{1, 2, 3, 4}));

        const auto events = recorder.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::Allocate);
        EXPECT_EQ(events[0].size, 6 * sizeof(int32_t));
    }
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::Free);
    EXPECT_EQ(events[1].pointer, events[0].pointer);

    // Every other way of changing wrapped storage copies it first.
    struct Change
    {
        const char* name;
        void (*apply)(dynamic_array<int32_t>&);
        std::vector<int32_t> expected;
    };
    // Insert(1, 2, 9) puts two nines before index 1, and ResizeFill(5, 7) gives the value only to
    // the two new elements. The last three rows must leave the elements as they were.
    const Change changes[] = {
        {"Erase", [](dynamic_array<int32_t>& a) { a.Erase(0); }, {2, 3}},
        {"Insert", [](dynamic_array<int32_t>& a) { a.Insert(1, 2, 9); }, {1, 9, 9, 2, 3}},
        {"ResizeFill", [](dynamic_array<int32_t>& a) { a.ResizeFill(5, 7); }, {1, 2, 3, 7, 7}},
        {"Reserve", [](dynamic_array<int32_t>& a) { a.Reserve(10); }, {1, 2, 3}},
        {"InsertNothing", [](dynamic_array<int32_t>& a) { a.Insert(0, 0, 5); }, {1, 2, 3}},
        {"ShrinkToFit", [](dynamic_array<int32_t>& a) { a.ShrinkToFit(); }, {1, 2, 3}},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        dynamic_array<int32_t> array(recorder.Label());
        // Each row wraps the same page again and relies on the rows before it having left 1, 2, 3
        // there.
        array.AssignExternal(foreign, 3);
        change.apply(array);
        EXPECT_EQ(Elements(array), change.expected);
    }
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
    // The page may go only now, when every array that wrapped it has been destroyed.
    munmap(page, pageSize);
}

TEST(DynamicArray, ResizeGrowthFollowsTheExactFlag)
{
    struct Case
    {
        size_t from;
        size_t to;
        bool exact;
        size_t capacity;
    };
    // Growth without the exact flag takes the larger of twice the capacity and the requested size:
    // 10 to 11 gives 20, but 10 to 25 gives 25. With the flag, 11 gives 11. Shrinking keeps the
    // capacity of 10 either way.
    const Case cases[] = {
        {10, 11, false, 20}, {10, 11, true, 11}, {10, 25, false, 25}, {10, 4, false, 10}, {10, 4, true, 10},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> array(kMemTest);
        // The exact flag makes the starting capacity equal to the size, which the expected values
        // in the table depend on.
        array.Resize(c.from, true);
        ASSERT_EQ(array.capacity(), c.from);
        array.Resize(c.to, c.exact);
        EXPECT_EQ(array.size(), c.to);
        EXPECT_EQ(array.capacity(), c.capacity) << c.from << " -> " << c.to << " exact " << c.exact;
    }
}

TEST(DynamicArray, EditingOperations)
{
    dynamic_array<int32_t> array(kMemTest);
    array.ResizeFill(3, 5);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{5, 5, 5}));
    array.ResizeFill(2, 9); // shrinking writes nothing
    // The block still holds the old 5 in the last slot, so the 9 shows that growth within the
    // capacity fills the slots it takes back.
    array.ResizeFill(3, 9);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{5, 5, 9}));

    array.Insert(1, 2, 7);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{5, 7, 7, 5, 9}));
    // A position equal to the size is allowed and appends.
    array.Insert(5, 1, 8);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{5, 7, 7, 5, 9, 8}));
    array.Erase(1, 2);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{5, 5, 9, 8}));
    // The count is cut to the elements that follow the position: only the one at index 3 goes.
    array.Erase(3, 10);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{5, 5, 9}));

    // Values that are elements of the array itself survive the growth.
    array.ShrinkToFit();
    // With size and capacity both 3, the next push has to change blocks while its argument refers
    // to the old one. The insert at 0 then shifts the very element it was given, and the
    // ResizeFill to 7 outgrows the capacity of 6. The value must therefore be kept before any
    // element moves.
    EXPECT_EQ(array.capacity(), 3u);
    array.PushBack(array[2]);
    array.Insert(0, 1, array[3]);
    array.ResizeFill(array.capacity() + 1, array[0]);
    EXPECT_EQ(Elements(array), (std::vector<int32_t>{9, 5, 5, 9, 9, 9, 9}));

    array.FreeStorage();
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.capacity(), 0u);
    // An array without a block counts as owning its data, so only wrapped storage answers false.
    EXPECT_TRUE(array.OwnsData());
}

TEST(DynamicArray, CopiesReserveExactlyAndKeepTheirLabels)
{
    RecordingAllocator recorder;
    dynamic_array<uint16_t, 2> source(recorder.Label());
    for (uint16_t i = 0; i < 5; ++i)
        source.PushBack(i);
    recorder.ClearEvents();

    // A copy takes over the label of its source but not its spare room: five elements of two bytes
    // make one block of 10 bytes.
    dynamic_array<uint16_t, 2> copy(source);
    EXPECT_EQ(copy.GetLabel(), recorder.Label());
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(Elements(copy), Elements(source));
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].size, 10u);

    dynamic_array<uint16_t, 2> assigned(kMemTest);
    // Assignment differs from copy construction here: the target keeps the label it was built
    // with.
    assigned = source;
    EXPECT_EQ(assigned.GetLabel(), kMemTest);
    EXPECT_EQ(Elements(assigned), Elements(source));

    // A move under another label copies rather than taking a block it would
    // free under the wrong label.
    assigned = std::move(copy);
    EXPECT_EQ(assigned.GetLabel(), kMemTest);
    EXPECT_EQ(Elements(assigned), Elements(source));

    // Move construction adopts the source's label along with its elements. It comes last because
    // the checks above still read the source.
    dynamic_array<uint16_t, 2> moved(std::move(source));
    EXPECT_EQ(moved.GetLabel(), recorder.Label());
    EXPECT_EQ(moved.size(), 5u);
}

TEST(DynamicArray, NonTrivialElementsAreConstructedAndDestroyed)
{
    RecordingAllocator recorder;
    {
        // The strings carry heap text, so an element that is never destroyed, or one overwritten
        // without being destroyed, would leave a live block in the recorder.
        const core::string longText("a text that needs its own heap block", recorder.Label());
        dynamic_array<core::string> array(kMemTest);
        for (int i = 0; i < 6; ++i)
            array.PushBack(longText);
        // With L for the long text and S for "short", the insert gives L L S S L L L L, the erase
        // L S S L L L L and the resize to 4 L S S L. The resize to 6 then adds two empty strings.
        array.Insert(2, 2, core::string("short"));
        array.Erase(0, 1);
        array.Resize(4);
        array.Resize(6);
        EXPECT_TRUE(array[5].empty());
        dynamic_array<core::string> copy(array);
        copy.ShrinkToFit();
        EXPECT_EQ(copy.size(), 6u);
        EXPECT_EQ(copy[0], longText);
        EXPECT_EQ(copy[1], "short");
        EXPECT_EQ(copy[2], "short");
        EXPECT_EQ(copy[3], longText);
    }
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

// Random edits applied to dynamic_array and std::vector must agree.
TEST(DynamicArray, RandomOperationsMatchStdVector)
{
    RecordingAllocator recorder;
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(777);
    dynamic_array<int32_t, 4> array(recorder.Label());
    std::vector<int32_t> expected;
    for (int step = 0; step < 5000; ++step)
    {
        const int32_t value = static_cast<int32_t>(random() % 1000);
        switch (random() % 7)
        {
        case 0:
        case 1:
            array.PushBack(value);
            expected.push_back(value);
            break;
        case 2:
        {
            // The range includes the size itself, so inserts at the end occur, and the + 1 keeps
            // the modulo valid while the array is empty.
            const size_t position = random() % (expected.size() + 1);
            const size_t count = random() % 4;
            array.Insert(position, count, value);
            expected.insert(expected.begin() + static_cast<ptrdiff_t>(position), count, value);
            break;
        }
        case 3:
            if (!expected.empty())
            {
                const size_t position = random() % expected.size();
                const size_t count = 1 + random() % 3;
                array.Erase(position, count);
                // Erase cuts a count that runs past the end, but std::vector needs a valid range,
                // hence the std::min. With 5 elements, position 4 and count 3, both remove one.
                expected.erase(expected.begin() + static_cast<ptrdiff_t>(position),
                               expected.begin() + static_cast<ptrdiff_t>(std::min(expected.size(), position + count)));
            }
            break;
        case 4:
        {
            const size_t size = random() % 64;
            // The random flag may change the capacity but never the contents, so the vector has no
            // counterpart for it.
            array.ResizeFill(size, value, (random() & 1) != 0);
            expected.resize(size, value);
            break;
        }
        case 5:
            if (!expected.empty())
            {
                array.PopBack();
                expected.pop_back();
            }
            break;
        default:
            // Both calls may change only the capacity, so the expected vector stays untouched and
            // the comparison below checks that no element was lost.
            if (random() % 4 == 0)
                array.ShrinkToFit();
            else
                array.Reserve(random() % 100);
            break;
        }
        ASSERT_EQ(Elements(array), expected) << "step " << step;
        ASSERT_GE(array.capacity(), array.size());
    }
    // The array is still in scope here, so its block has to be released by hand before live blocks
    // are counted.
    array.FreeStorage();
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}
} // namespace
