/*
 * Breaks contracts on purpose and checks both what is logged and what state is left behind. One
 * test pins down the entry that a failed VELTO_ASSERT logs, another shows that
 * VELTO_INTERNAL_ASSERT depends on NDEBUG. The table test runs one lambda per container misuse, on
 * objects local to that lambda, and compares the errors collected by a fresh ScopedLogCapture with
 * the row's message. Rewording a container's message therefore means changing its row here.
 */
#include "Runtime/core/Assert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/core/Containers/ColumnSlotPool.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/GenerationalHandleAllocator.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Line of the check in BreaksWithValues(), stored at run time so that the test can compare it with
// the logged line without a fixed number.
int s_CheckLine = 0;

// Returns what VELTO_ASSERT yields: true when index < count holds, false when it is broken. So (2,
// 3) gives true and logs nothing, while (7, 3) gives false and logs one entry.
bool BreaksWithValues(int index, int count, int& evaluations)
{
    ++evaluations;
    // The + 1 means the line right after this one, so the VELTO_ASSERT must stay directly below; a
    // line put between them breaks the comparison with the logged line.
    s_CheckLine = __LINE__ + 1;
    return VELTO_ASSERT(index < count, "Table::Get(): index %d out of range (%d entries)", index, count);
}

TEST(ContractCheckTest, ABrokenContractLogsOneAssertEntryAtTheCallSiteWithTheValues)
{
    ScopedLogCapture log;
    int evaluations = 0;
    EXPECT_TRUE(BreaksWithValues(2, 3, evaluations));
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_FALSE(BreaksWithValues(7, 3, evaluations));
    EXPECT_EQ(evaluations, 2);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Table::Get(): index 7 out of range (3 entries)");
    EXPECT_EQ(LogTypeForMode(entries[0].mode), kLogTypeAssert);
    EXPECT_EQ(entries[0].file, __FILE__);
    EXPECT_EQ(entries[0].line, s_CheckLine);
}

TEST(ContractCheckTest, AnInternalAssertEvaluatesItsConditionOnlyInDebugBuilds)
{
    int evaluations = 0;
    // The increment inside the condition is the probe: with NDEBUG defined it does not run and the
    // count stays 0. Work that a release build needs must not sit in such a condition.
    VELTO_INTERNAL_ASSERT(++evaluations == 1);
#ifdef NDEBUG
    EXPECT_EQ(evaluations, 0);
#else
    EXPECT_EQ(evaluations, 1);
#endif
}

struct IntrusiveEntry
{
    explicit IntrusiveEntry(int entryID)
        : id(entryID)
    {
    }

    int id;
    ListElement<IntrusiveEntry> node{this};
};

// True when the list holds exactly the entries, in order, linked both ways.
bool ListHolds(const ListElement<IntrusiveEntry>& head, const std::vector<const IntrusiveEntry*>& entries)
{
    const ListElement<IntrusiveEntry>* node = &head;
    for (const IntrusiveEntry* entry : entries)
    {
        // Checks both directions of each link, since an insert that updates one side only would
        // still look right when walked one way.
        if (node->GetNext() != &entry->node || entry->node.GetPrevious() != node)
            return false;
        node = &entry->node;
    }
    // The list is a ring through the head, so the last entry leads on to head and head leads back
    // to it. This also catches surplus entries at the end; with no entries expected, head must
    // link to itself.
    return node->GetNext() == &head && head.GetPrevious() == node;
}

// Each case breaks a container's contract once and checks that the container
// is left as it was and still works; the log must hold exactly the message.
struct ContainerContractCase
{
    const char* name;
    std::function<void()> breakAndCheck;
    const char* message;
};

// An ASSERT_ macro inside a lambda returns from that lambda only, so after a failed case the log
// comparison and the remaining cases still run.
TEST(ContractCheckTest, ContainerContractBreaksReportAndLeaveTheContainerIntact)
{
    const ContainerContractCase cases[] = {
        {"pop on an empty array",
         []
         {
             dynamic_array<int> array;
             array.PopBack();
             EXPECT_EQ(array.size(), 0u);
             EXPECT_TRUE(array.empty());
             array.PushBack(5);
             ASSERT_EQ(array.size(), 1u);
             EXPECT_EQ(array[0], 5);
         },
         "dynamic_array::PopBack(): the array is empty"},
        {"relabel an array that owns storage",
         []
         {
             dynamic_array<int> array(kMemDefault);
             array.PushBack(1);
             array.SetLabel(kMemTempAlloc);
             EXPECT_EQ(array.GetLabel(), kMemDefault);
         },
         "dynamic_array::SetLabel(): the array already owns storage (1 of 1 elements in use)"},
        // Past the end the shifting loop would run over memory the array
        // never owned: nothing moves, nothing is written.
        {"insert past the end",
         []
         {
             dynamic_array<int> array;
             array.PushBack(1);
             array.PushBack(2);
             // Valid insert positions run from 0 to size(), here 0 to 2, so 3 is the first one
             // refused.
             array.Insert(3, 4, 9);
             EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1, 2}));
             array.Insert(2, 1, 3); // at the end is still an append
             EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1, 2, 3}));
         },
         "dynamic_array::Insert(): position 3 past the end (2 elements)"},
        {"insert past the end of a string array",
         []
         {
             dynamic_array<std::string> array;
             array.PushBack("a");
             array.Insert(1000000, 2, "b");
             EXPECT_EQ(std::vector<std::string>(array.begin(), array.end()), std::vector<std::string>{"a"});
         },
         "dynamic_array::Insert(): position 1000000 past the end (1 elements)"},
        {"erase at the end",
         []
         {
             dynamic_array<int> array;
             array.PushBack(1);
             array.PushBack(2);
             // Unlike Insert(), Erase() refuses a position equal to size(), because no element
             // stands there to remove.
             array.Erase(2);
             array.Erase(5, 0); // an empty range anywhere is no request
             EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1, 2}));
             array.Erase(1, 10); // a range running past the end stops there
             EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1}));
         },
         "dynamic_array::Erase(): position 2 past the end (2 elements)"},
        {"erase from an empty array",
         []
         {
             dynamic_array<int> array;
             array.Erase(0);
             EXPECT_TRUE(array.empty());
         },
         "dynamic_array::Erase(): position 0 past the end (0 elements)"},
        {"insert before, a node already listed",
         []
         {
             ListElement<IntrusiveEntry> head;
             head.MakeEmptyList();
             IntrusiveEntry first{1};
             IntrusiveEntry second{2};
             first.node.InsertBefore(head);
             second.node.InsertBefore(head);
             // InsertBefore(head) appends. Were the node moved instead of refused, the order would
             // become second, first.
             first.node.InsertBefore(head);
             EXPECT_TRUE(ListHolds(head, {&first, &second}));
             head.DetachAll();
         },
         "ListElement::InsertBefore(): the node is already in a list"},
        {"insert after, a node already listed",
         []
         {
             ListElement<IntrusiveEntry> head;
             head.MakeEmptyList();
             IntrusiveEntry first{1};
             IntrusiveEntry second{2};
             first.node.InsertBefore(head);
             second.node.InsertBefore(head);
             // A move would put second at the front, right after the head, so the unchanged order
             // shows that nothing was relinked.
             second.node.InsertAfter(head);
             EXPECT_TRUE(ListHolds(head, {&first, &second}));
             head.DetachAll();
         },
         "ListElement::InsertAfter(): the node is already in a list"},
        {"test a bit past the end",
         []
         {
             BitArray bits;
             // All ten bits are true, so the false from Test(10) can only come from the range
             // check.
             bits.Resize(10, true);
             EXPECT_FALSE(bits.Test(10));
         },
         "BitArray::Test(): index 10 out of range (10 bits)"},
        {"set a bit past the end",
         []
         {
             BitArray bits;
             bits.Resize(10, false);
             // Bit 12 would still fall inside the single word that holds the ten bits, so a stray
             // write would not crash; it would show in Words()[0].
             bits.Set(12, true);
             ASSERT_EQ(bits.WordCount(), 1u);
             EXPECT_EQ(bits.Words()[0], 0u); // the bits at and above the count stay 0
         },
         "BitArray::Set(): index 12 out of range (10 bits)"},
        {"free the reserved handle index 0",
         []
         {
             GenerationalHandleAllocator handles(kMemDefault);
             const uint32_t first = handles.Allocate();
             // The first handle has index 1, and with the reserved entry that makes the 2 entries
             // of the message. If index 0 had reached the free list, the next allocation could
             // return it instead of 2.
             handles.Free(0);
             const uint32_t second = handles.Allocate();
             EXPECT_EQ(second & GenerationalHandleAllocator::kIndexMask, 2u);
             EXPECT_TRUE(handles.IsValid(first));
         },
         "GenerationalHandleAllocator::Free(): index 0 out of range (2 entries)"},
        {"free a handle index past the end",
         []
         {
             GenerationalHandleAllocator handles(kMemDefault);
             const uint32_t first = handles.Allocate();
             handles.Free(9);
             EXPECT_TRUE(handles.IsValid(first));
             EXPECT_EQ(handles.Allocate() & GenerationalHandleAllocator::kIndexMask, 2u);
         },
         "GenerationalHandleAllocator::Free(): index 9 out of range (2 entries)"},
        {"free a negative pool slot",
         []
         {
             ColumnSlotPool pool;
             pool.Allocate();
             pool.Allocate();
             pool.Free(-1);
             EXPECT_EQ(pool.GetCount(), 2);
             EXPECT_EQ(pool.Allocate(), 2); // -1 never went onto the free list
         },
         "ColumnSlotPool::Free(): index -1 out of range (2 slots)"},
        // The byte count would wrap to 4: the growth is refused whole.
        {"resize past the addressable size",
         []
         {
             dynamic_array<uint32_t> array;
             array.PushBack(7);
             // With a 64-bit size_t the request is 4611686018427387905 elements; times 4 bytes
             // that is 2^64 + 4, which wraps to 4. A check on the wrapped product would accept it
             // and leave the array claiming elements it has no room for.
             array.Resize(SIZE_MAX / 4 + 2);
             ASSERT_EQ(array.size(), 1u);
             EXPECT_EQ(array.capacity(), 1u);
             EXPECT_EQ(array[0], 7u);
         },
         "dynamic_array::Reserve(): 4611686018427387905 elements of 4 bytes exceed the addressable size"},
        {"insert a count that wraps the size",
         []
         {
             dynamic_array<uint32_t> array;
             array.PushBack(1);
             array.PushBack(2);
             // 2 + SIZE_MAX wraps to 1, less than the present size, so a check on the sum alone
             // would see no need to grow. The position is valid here; the count is what gets
             // refused.
             array.Insert(1, SIZE_MAX, 9);
             EXPECT_EQ(std::vector<uint32_t>(array.begin(), array.end()), (std::vector<uint32_t>{1, 2}));
         },
         "dynamic_array::Insert(): 18446744073709551615 elements after 2 exceed the addressable size"},
        // A second free would put the slot on the free list twice and hand it
        // to two later allocations.
        {"free a pool slot twice",
         []
         {
             ColumnSlotPool pool;
             pool.Allocate();
             pool.Allocate();
             pool.Free(1);
             pool.Free(1);
             EXPECT_EQ(pool.Allocate(), 1);
             EXPECT_EQ(pool.Allocate(), 2);
         },
         "ColumnSlotPool::Free(): slot 1 is already free"},
        {"construct a string from a null text",
         []
         {
             // The cast selects the const char* constructor.
             const core::string text(static_cast<const char*>(nullptr));
             EXPECT_TRUE(text.empty());
             EXPECT_STREQ(text.c_str(), "");
         },
         "basic_string::basic_string(): the text is null"},
        {"assign a null text to a string",
         []
         {
             core::string text("kept");
             // Assignment differs from construction here: the old value stays, it is not replaced
             // by an empty string.
             text = static_cast<const char*>(nullptr);
             EXPECT_STREQ(text.c_str(), "kept");
         },
         "basic_string::operator=(): the text is null"},
        {"add a pool column of element size 0",
         []
         {
             ColumnSlotPool pool;
             // A non-null marker used only for its value: it lets the check below see that
             // AddDataColumn() itself wrote null to the caller's pointer.
             void* storage = reinterpret_cast<void*>(0x1);
             const int zero = 0;
             pool.AddDataColumn(0, &storage, &zero, &zero);
             EXPECT_EQ(storage, nullptr);
             EXPECT_EQ(pool.Allocate(), 0);
             EXPECT_EQ(storage, nullptr); // not a column of the pool
         },
         "ColumnSlotPool::AddDataColumn(): element size 0"},
    };
    for (const ContainerContractCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        c.breakAndCheck();
        // Compares the whole list, so a second error fails the case just as a missing one does.
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
    }
}
} // namespace
