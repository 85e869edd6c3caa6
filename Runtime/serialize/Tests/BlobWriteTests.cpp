/*
 * Checks how BlobStructureSize, BlobWrite and CopyBlob turn a structure with self-relative
 * pointers into one contiguous block. The sample structures describe themselves through a
 * templated Transfer, which the size pass and the write pass both run, so the two must agree on
 * the layout. SourceTree supplies pointers with known targets, and the tests compare the resulting
 * offsets, padding and sizes with numbers worked out by hand. The last two tests drive the error
 * paths, where a bad call or an oversized field must be logged and leave the output untouched.
 */
#include "Runtime/serialize/BlobWrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// A self-relative pointer as blobs hold them.
template <typename T>
struct TestOffsetPtr
{
    int64_t m_Offset = 0;

    bool IsNull() const { return m_Offset == 0; }
    // The offset counts from this member's own address, not from the start of the blob. A zero
    // offset would yield the address of the pointer itself, so check IsNull() first.
    T* Get() const { return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset); }
    void Set(T* target)
    {
        // Zero is reserved for null. The stored distance holds only while pointer and target keep
        // their relative positions: moving a Root alone breaks it, moving the whole block does
        // not.
        m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this);
    }
};

struct Leaf
{
    uint32_t m_A = 0;
    float m_B = 0;

    template <typename TTransfer>
    void Transfer(TTransfer& transfer)
    {
        TransferBlobValue(transfer, m_A);
        TransferBlobValue(transfer, m_B);
    }
};

// With 8-byte pointers the fields sit at 0, 8, 16, 24, 32 and 40, for a size of 48; the expected
// offsets in the tests rest on these positions. Reordering or adding fields changes them.
struct Root
{
    uint8_t m_Flag = 0;
    TestOffsetPtr<Leaf> m_Leaf;
    uint32_t m_FirstCount = 0;
    TestOffsetPtr<uint32_t> m_First;
    uint32_t m_SecondCount = 0;
    TestOffsetPtr<Leaf> m_Second;

    template <typename TTransfer>
    void Transfer(TTransfer& transfer)
    {
        TransferBlobValue(transfer, m_Flag);
        TransferBlobOffsetPtr(transfer, m_Leaf);
        // The count goes before its pointer, matching the member order, since the written fields
        // must land where the in-memory structure has them.
        TransferBlobArray(transfer, m_FirstCount, m_First);
        TransferBlobArray(transfer, m_SecondCount, m_Second);
    }
};

// Owns the blocks it hands out and frees them on destruction, so copies must not be used after the
// allocator is gone.
struct AlignedAllocator
{
    std::vector<void*> blocks;
    void* Allocate(size_t size, size_t alignment)
    {
        // std::aligned_alloc expects a size that is a multiple of the alignment, so it is rounded
        // up: 88 bytes at alignment 16 become 96.
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        blocks.push_back(block);
        return block;
    }
    ~AlignedAllocator()
    {
        for (void* block : blocks)
            std::free(block);
    }
};

// A source tree in ordinary memory: root, a leaf, three numbers and two leaves.
struct SourceTree
{
    Root root;
    Leaf leaf{7, 1.5f};
    uint32_t numbers[3] = {10, 20, 30};
    Leaf leaves[2] = {{1, 2.0f}, {3, 4.0f}};

    SourceTree()
    {
        root.m_Flag = 1;
        root.m_Leaf.Set(&leaf);
        root.m_FirstCount = 3;
        root.m_First.Set(numbers);
        root.m_SecondCount = 2;
        root.m_Second.Set(leaves);
    }
};

class BlobWriteTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};
} // namespace

TEST_F(BlobWriteTest, SizePassMatchesTheMemoryLayout)
{
    Root root;
    EXPECT_EQ(BlobStructureSize(root, true), sizeof(Root));
    EXPECT_EQ(BlobStructureSize(Leaf(), true), sizeof(Leaf));
    // The flag is at 0, pointers at 8, 16 and 24, counts at 12 and 20. The last pointer ends at
    // 28, which rounds up to 32.
    EXPECT_EQ(BlobStructureSize(root, false), 32u); // 4-byte pointers, each still 8-aligned
}

TEST_F(BlobWriteTest, CopyIsUsableInPlaceWithTargetsAfterTheRootInFieldOrder)
{
    SourceTree source;
    AlignedAllocator allocator;
    size_t size = 0;
    Root* copy = CopyBlob(source.root, allocator, size);
    ASSERT_NE(copy, nullptr);
    // root 48, leaf 8 at 48, numbers 12 at 56 (then 4 padding), leaves 16 at 72.
    EXPECT_EQ(size, 88u);
    EXPECT_EQ(copy->m_Flag, 1);
    // The pointer lies at 8 and its target at 48, so the distance is 40, not the target's position
    // in the blob.
    EXPECT_EQ(copy->m_Leaf.m_Offset, 48 - 8);
    EXPECT_EQ(copy->m_Leaf.Get()->m_A, 7u);
    EXPECT_EQ(copy->m_Leaf.Get()->m_B, 1.5f);
    EXPECT_EQ(copy->m_First.m_Offset, 56 - 24);
    EXPECT_EQ(copy->m_First.Get()[2], 30u);
    EXPECT_EQ(copy->m_Second.m_Offset, 72 - 40);
    EXPECT_EQ(copy->m_Second.Get()[1].m_A, 3u);
    EXPECT_EQ(copy->m_Second.Get()[1].m_B, 4.0f);

    // The copy of the copy is byte for byte the same.
    size_t again = 0;
    Root* second = CopyBlob(*copy, allocator, again);
    ASSERT_EQ(again, size);
    // Comparing raw memory also covers padding bytes, so these have to be written with the same
    // values in both copies. The offsets match because they are relative and do not depend on
    // where a block was allocated.
    EXPECT_EQ(std::memcmp(copy, second, size), 0);
}

TEST_F(BlobWriteTest, NullPointersStoreZeroAndAppendNothing)
{
    Root root; // null leaf, empty arrays
    root.m_Flag = 5;
    dynamic_array<uint8_t> output;
    BlobWrite transfer(output, kTransferNoOptions, BlobWrite::kCurrentPlatform);
    TransferBlobRoot(transfer, root);
    ASSERT_EQ(output.size(), sizeof(Root));
    EXPECT_EQ(output[0], 5);
    // Covers the padding after the flag as well as the counts and pointers.
    for (size_t i = 1; i < output.size(); ++i)
        EXPECT_EQ(output[i], 0) << i;
    // Structures opened during the transfer must all have been closed again once the root is done.
    EXPECT_EQ(transfer.StructureDepth(), 0u);
}

TEST_F(BlobWriteTest, OffsetWidthFollowsTheTargetPlatform)
{
    struct PlatformCase
    {
        int32_t platform;
        size_t width;
    };
    const PlatformCase cases[] = {{13, 4}, {9, 4}, {-2, 8}, {19, 8}, {24, 8}, {25, 8}};
    for (const PlatformCase& c : cases)
    {
        SCOPED_TRACE(c.platform);
        SourceTree source;
        dynamic_array<uint8_t> output;
        BlobWrite transfer(output, kTransferNoOptions, c.platform);
        EXPECT_EQ(transfer.OffsetPtrSize(), c.width);
        // The source pointers are 8 bytes wide in memory whatever the target platform; only the
        // written form narrows.
        TransferBlobRoot(transfer, source.root);
        // The leaf pointer at 8: its target follows the root, aligned to 8.
        const size_t rootSize = c.width == 8 ? 48 : 32;
        int64_t stored = 0;
        // Copies only the stored width into the low bytes of a zeroed integer, which relies on a
        // little-endian host. The 4-byte case is then sign-extended, as offsets are signed.
        std::memcpy(&stored, output.data() + 8, c.width);
        if (c.width == 4)
            stored = static_cast<int32_t>(stored);
        // Gives 48 - 8 = 40 for wide pointers and 32 - 8 = 24 for narrow ones.
        EXPECT_EQ(stored, static_cast<int64_t>(rootSize - 8));
        // Leaf 8, numbers 12 padded to 16, leaves 16: 88 bytes in total with wide pointers, 72
        // with narrow ones.
        EXPECT_EQ(output.size(), rootSize + 8 + 16 + 16);
    }
}

TEST_F(BlobWriteTest, OtherByteOrderSwapsValuesAndOffsets)
{
    SourceTree source;
    dynamic_array<uint8_t> output;
    BlobWrite transfer(output, kTransferSwapEndianess, BlobWrite::kCurrentPlatform);
    TransferBlobRoot(transfer, source.root);
    // The same distance of 40 as in the unswapped copy, now with the most significant byte first.
    // Swapping changes bytes within a value, never its position.
    const uint8_t offset[8] = {0, 0, 0, 0, 0, 0, 0, 40};
    EXPECT_EQ(std::memcmp(output.data() + 8, offset, 8), 0);
    const uint8_t count[4] = {0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(output.data() + 16, count, 4), 0);
    const uint8_t leafA[4] = {0, 0, 0, 7};
    EXPECT_EQ(std::memcmp(output.data() + 48, leafA, 4), 0);
}

namespace
{
// A structure whose size pass measures one number but whose write transfers
// two: its second field overruns the measured structure.
struct Overrunning
{
    uint32_t m_Measured = 5;
    uint32_t m_Extra = 9;

    template <typename TTransfer>
    void Transfer(TTransfer& transfer)
    {
        TransferBlobValue(transfer, m_Measured);
        // The size pass uses another transfer type and skips this branch, so it measures 4 bytes
        // while the write pass tries to put 4 more at position 4.
        if constexpr (std::is_same_v<TTransfer, BlobWrite>)
            TransferBlobValue(transfer, m_Extra);
    }
};
} // namespace

TEST(BlobWriteOverrunTest, StructureCallsWithoutAnOpenStructureAreReportedAndWriteNothing)
{
    // These tests use plain TEST without the fixture, so they set up the allocators themselves,
    // before the first dynamic_array.
    AllocationManagerInstance().EnsureMainThreadAllocators();
    dynamic_array<uint8_t> output(kMemDynamicArray);
    BlobWrite transfer(output, kTransferNoOptions, BlobWrite::kCurrentPlatform);
    ScopedLogCapture log;
    transfer.PopStructure();
    transfer.AlignField(7);
    // The vector comparison fixes the number and order of the messages too: one for each call.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"BlobWrite::PopStructure(): no structure",
                                                      "BlobWrite::AlignField(): no structure"}));
    EXPECT_TRUE(output.empty());
}

TEST(BlobWriteOverrunTest, FieldBeyondTheMeasuredStructureIsRefusedAndLogged)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ScopedLogCapture log;
    Overrunning root;
    dynamic_array<uint8_t> output(kMemDynamicArray);
    BlobWrite transfer(output, kTransferNoOptions, BlobWrite::kCurrentPlatform);
    TransferBlobRoot(transfer, root);
    EXPECT_TRUE(transfer.HasFailed());
    // The first field fits and stays in the output; only the second is refused.
    ASSERT_EQ(output.size(), 4u) << "nothing written past the structure";
    uint32_t stored = 0;
    std::memcpy(&stored, output.data(), 4);
    EXPECT_EQ(stored, 5u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              "BlobWrite: a field of 4 bytes beyond the measured structure (field position 4, structure size 4)");

    AlignedAllocator allocator;
    // Starts at a nonzero value so that the zero expected below proves CopyBlob reset it on
    // failure.
    size_t size = 99;
    EXPECT_EQ(CopyBlob(root, allocator, size), nullptr);
    EXPECT_EQ(size, 0u);
    // Allocate records its blocks, so an empty list means the failure was found before memory was
    // requested.
    EXPECT_TRUE(allocator.blocks.empty());
}
