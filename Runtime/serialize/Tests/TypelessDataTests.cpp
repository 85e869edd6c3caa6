/*
 * Checks the stored form of typeless byte blocks (a count, the raw bytes, then padding to a
 * multiple of four) and of the side-file references stored after them. One transfer template
 * describes the sample object, and the tests run it through the binary writer, the plain and
 * byte-swapping readers, the type tree builder and the tolerant reader, so they all share a single
 * field order. Round trips compare a freshly read object with its source, while empty blocks and
 * damaged counts are driven by hand through the count and data calls.
 */
#include "Runtime/serialize/TypelessData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"

namespace
{
// An object with a padded leading byte, a typeless block and side-file references.
struct Payload
{
    uint8_t m_Tag = 0;
    std::vector<uint8_t> m_Bytes;
    StreamingInfo m_Info;
    StreamedResource m_Resource;
};

// The order of calls here is the stored layout, so moving a line changes the sizes, offsets and
// byte tables the tests expect.
template <typename TTransfer>
void TransferPayload(TTransfer& transfer, Payload& payload)
{
    TransferField(transfer, "m_Tag", payload.m_Tag);
    TransferAlign(transfer);
    // When writing, this is the count that gets stored. When reading, it is only a starting value
    // that the next call replaces with the stored count.
    int32_t size = static_cast<int32_t>(payload.m_Bytes.size());
    TransferTypeless(transfer, size, "m_Image", kMetaFlagNone);
    // Must stay between the count and the data: a reader needs room for the stored count before
    // data() is taken, since resizing can move the buffer. When writing, the size is unchanged.
    payload.m_Bytes.resize(static_cast<size_t>(size));
    TransferTypelessData(transfer, size, payload.m_Bytes.data());
    TransferStreamingInfo(transfer, "m_StreamData", payload.m_Info);
    TransferField(transfer, "m_Resource", payload.m_Resource);
}

// Takes a mutable payload because the shared template also serves readers; writing leaves its
// contents as they were.
dynamic_array<uint8_t> Write(Payload& payload)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    DirectBinaryWrite write;
    write.Init(kTransferNoOptions, -2).Init(writer);
    TransferPayload(write, payload);
    write.GetCursor().Finish();
    return bytes;
}

// The lengths are deliberately not multiples of four (5 bytes, 15 and 13 characters), so the block
// and both strings need padding. The eight bytes of m_Offset all differ, which exposes a wrong
// byte order.
Payload Sample()
{
    Payload payload;
    payload.m_Tag = 7;
    payload.m_Bytes = {1, 2, 3, 4, 5};
    payload.m_Info.offset = 0x10;
    payload.m_Info.size = 0x20;
    payload.m_Info.path = "archive:/a.resS";
    payload.m_Resource.m_Source = "clip.resource";
    payload.m_Resource.m_Offset = 0x0102030405060708ull;
    payload.m_Resource.m_Size = 99;
    return payload;
}
} // namespace

class TypelessDataTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

TEST_F(TypelessDataTest, BinaryFormIsCountBytesAndPadding)
{
    Payload source = Sample();
    const dynamic_array<uint8_t> bytes = Write(source);
    // tag, padding, count, 5 bytes + 3 padding, offset, size, path (4 + 15 + 1), resource
    // (4 + 13 + 3, 8, 8).
    ASSERT_EQ(bytes.size(), 4 + 4 + 8 + 4 + 4 + 20 + 20 + 16u);
    // The low byte of the count comes first, right after the tag and its three padding bytes. The
    // data then fills 8 to 12, leaving 13 to 15 as zero padding.
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(bytes[15], 0);

    MemoryCacheReader reader(bytes);
    DirectBinaryRead read;
    read.GetCursor().Init(reader, 0, bytes.size());
    Payload back;
    TransferPayload(read, back);
    EXPECT_EQ(read.GetCursor().Finish(), bytes.size());
    EXPECT_EQ(back.m_Bytes, source.m_Bytes);
    EXPECT_EQ(back.m_Info.path, "archive:/a.resS");
    EXPECT_EQ(back.m_Info.size, 0x20u);
    EXPECT_EQ(back.m_Resource, source.m_Resource);

    // A null destination skips the block and ends at the same aligned position.
    DirectBinaryRead skip;
    skip.GetCursor().Init(reader, 0, bytes.size());
    uint8_t tag = 0;
    TransferField(skip, "m_Tag", tag);
    TransferAlign(skip);
    int32_t size = 0;
    TransferTypeless(skip, size, "m_Image", kMetaFlagNone);
    EXPECT_EQ(size, 5);
    TransferTypelessData(skip, size, nullptr);
    // 4 for the padded tag, 4 for the count, 5 skipped bytes and 3 of padding give 16, where the
    // streaming info begins.
    EXPECT_EQ(skip.GetCursor().GetPosition(), 16u);
    skip.GetCursor().Finish();
}

TEST_F(TypelessDataTest, EmptyBlockAfterAnUnalignedCountStaysInStep)
{
    // The writer pads after an empty block too; the reader must move alike.
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.Init(kTransferNoOptions, -2).Init(writer);
        // No alignment follows this byte, so the count occupies bytes 1 to 4 and the empty block
        // ends at 5, off a multiple of four.
        write.WriteUInt8(9);
        int32_t size = 0;
        TransferTypeless(write, size, "m_Image", kMetaFlagNone);
        TransferTypelessData(write, size, nullptr);
        write.WriteUInt32(0xCAFEF00D);
        write.GetCursor().Finish();
    }
    // Padding moves the end from 5 to 8, and the marker takes 8 to 11. A reader that skipped the
    // padding would take the marker from the wrong place.
    ASSERT_EQ(bytes.size(), 12u);
    MemoryCacheReader reader(bytes);
    DirectBinaryRead read;
    read.GetCursor().Init(reader, 0, bytes.size());
    EXPECT_EQ(read.ReadUInt8(), 9);
    // Starts at a value that is not the expected one, so the zero below must come from the read.
    int32_t size = -1;
    TransferTypeless(read, size, "m_Image", kMetaFlagNone);
    EXPECT_EQ(size, 0);
    TransferTypelessData(read, size, nullptr);
    EXPECT_EQ(read.ReadUInt32(), 0xCAFEF00Du);
    read.GetCursor().Finish();
}

TEST_F(TypelessDataTest, DamagedCountsGiveAnEmptyBlock)
{
    // As signed counts the first two are negative (the lowest int32_t and -1). The third is
    // positive but one more than the 8 bytes that follow it.
    for (uint32_t stored : {0x80000000u, 0xFFFFFFFFu, 9u})
    {
        SCOPED_TRACE(stored);
        dynamic_array<uint8_t> bytes;
        bytes.Resize(12);
        std::memset(bytes.data(), 0x11, 12);
        std::memcpy(bytes.data(), &stored, 4); // 8 bytes follow
        MemoryCacheReader reader(bytes);
        // Has to exist before the transfer, which is when the messages counted below are logged.
        ScopedLogCapture log;
        DirectBinaryRead read;
        read.GetCursor().Init(reader, 0, bytes.size());
        int32_t size = -1;
        TransferTypeless(read, size, "m_Image", kMetaFlagNone);
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(read.HasFailed());
        // Reported against the source length and the range end, which coincide here.
        EXPECT_EQ(log.Count("The file 'MemoryStream' is corrupted! Remove it and launch velto again!\n"
                            "[Position out of bounds!]"),
                  2u);
        read.GetCursor().Finish();
    }
}

TEST_F(TypelessDataTest, SwappedReadTurnsCountsAndWideValues)
{
    const uint8_t bigEndian[] = {
        7, 0, 0, 0,                                     // m_Tag + padding
        0, 0, 0, 2,    0xAA, 0xBB, 0, 0,                // typeless: count 2, bytes, padding
        0, 0, 0, 0x10, 0,    0,    0, 0x20, 0, 0, 0, 0, // StreamingInfo with an empty path
        0, 0, 0, 1,    's',  0,    0, 0,                // m_Source "s"
        1, 2, 3, 4,    5,    6,    7, 8,                // m_Offset
        0, 0, 0, 0,    0,    0,    0, 99,               // m_Size
    };
    dynamic_array<uint8_t> bytes;
    bytes.Resize(sizeof(bigEndian));
    std::memcpy(bytes.data(), bigEndian, sizeof(bigEndian));
    MemoryCacheReader reader(bytes);
    // Only numbers are turned: the count 0, 0, 0, 2 reads as 2, while the block's bytes keep their
    // stored order, 0xAA then 0xBB.
    SwappedBinaryRead read;
    read.GetCursor().Init(reader, 0, bytes.size());
    Payload back;
    TransferPayload(read, back);
    EXPECT_EQ(read.GetCursor().Finish(), bytes.size());
    EXPECT_EQ(back.m_Bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(back.m_Info.offset, 0x10u);
    EXPECT_EQ(back.m_Info.size, 0x20u);
    EXPECT_TRUE(back.m_Info.path.empty());
    EXPECT_EQ(back.m_Resource.m_Source, "s");
    EXPECT_EQ(back.m_Resource.m_Offset, 0x0102030405060708ull);
    EXPECT_EQ(back.m_Resource.m_Size, 99u);
}

TEST_F(TypelessDataTest, TreeFormAndTolerantRead)
{
    Payload source = Sample();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Payload", nullptr, kMetaFlagNone);
    // The builder runs the same template as the writer, so the tree describes exactly the bytes
    // that Write produces further down.
    TransferPayload(builder, source);
    builder.EndField();

    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator image = root.FindByPath("m_Image");
    ASSERT_FALSE(image.IsNull());
    EXPECT_STREQ(image.TypeName(), "TypelessData");
    EXPECT_EQ(image.Entry().m_IsArray, 1);
    // -1 marks a size that is not fixed, because the stored count decides how long the block is.
    EXPECT_EQ(image.Entry().m_ByteSize, -1);
    EXPECT_EQ(image.Entry().m_MetaFlag & kMetaFlagAlignAfter, kMetaFlagAlignAfter);
    EXPECT_EQ(image.FirstChild().Entry().m_ByteSize, 4);
    EXPECT_STREQ(image.FindByPath("data").TypeName(), "UInt8");
    EXPECT_EQ(image.FindByPath("data").Entry().m_ByteSize, 1);
    EXPECT_NE(root.Entry().m_MetaFlag & kMetaFlagAnyChildAligns, 0u);
    const TypeTreeIterator info = root.FindByPath("m_StreamData");
    EXPECT_STREQ(info.TypeName(), "StreamingInfo");
    EXPECT_NE(info.Entry().m_MetaFlag & kMetaFlagAnyChildAligns, 0u);
    EXPECT_STREQ(info.FindByPath("offset").TypeName(), "unsigned int");
    EXPECT_NE(info.FindByPath("path.Array").Entry().m_MetaFlag & kMetaFlagAlignAfter, 0u);
    EXPECT_STREQ(root.FindByPath("m_Resource.m_Size").TypeName(), "UInt64");

    // The tolerant reader finds every part through the stored tree.
    const dynamic_array<uint8_t> bytes = Write(source);
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead read;
    read.Init(root, 0, static_cast<int64_t>(bytes.size()), kTransferNoOptions, kMemSerialization)
        .Init(reader, 0, bytes.size());
    BasicTypeConverter converter = nullptr;
    // The root has to be begun first, since later lookups search the children of the field
    // currently open.
    ASSERT_EQ(read.BeginField("Base", "Payload", &converter, kTolerantCompoundField), 1);
    Payload back;
    TransferPayload(read, back);
    // A name the tree does not hold must set the count to 0 rather than leave the caller's 77,
    // which would otherwise be taken for a block length.
    int32_t missing = 77;
    TransferTypeless(read, missing, "m_Absent", kMetaFlagNone);
    EXPECT_EQ(missing, 0);
    read.EndField();
    EXPECT_EQ(back.m_Bytes, source.m_Bytes);
    EXPECT_EQ(back.m_Info.path, "archive:/a.resS");
    EXPECT_EQ(back.m_Resource, source.m_Resource);
}
