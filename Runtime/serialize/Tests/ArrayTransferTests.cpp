/*
 * Checks how arrays and lists are stored and read back: a four-byte count, then the elements. The
 * early tests compare exact bytes and feed damaged counts, where a read must fail, leave an empty
 * value and log the stream as corrupted. The later ones take PlainRecord, a type moved as one
 * block, and compare that block with its fields written singly and with the tolerant and swapped
 * readers. Compile-time checks settle which layouts may be block copied, and
 * TransferFollowsMemoryImage adds what they leave open, the order of calls in TransferValue.
 */
#include "Runtime/serialize/ArrayTransfers.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
const char kCorruptedStream[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]";

class ArrayTransferTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

std::vector<int32_t> Values(const dynamic_array<int32_t>& array)
{
    return std::vector<int32_t>(array.begin(), array.end());
}

dynamic_array<int32_t> IntArray(std::initializer_list<int32_t> values)
{
    dynamic_array<int32_t> array;
    for (int32_t value : values)
        array.PushBack(value);
    return array;
}
} // namespace

// The list takes 28 bytes: 4 for the count, then twice 4 for the length and 8 for the text, since
// five letters are filled up to a multiple of four with three zeros.
TEST_F(ArrayTransferTest, StringListPadsEachStringWithZeros)
{
    StringList list;
    list.push_back(core::string("hello"));
    list.push_back(core::string("world"));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { TransferStringArray(transfer, list); });
    EXPECT_EQ(ToVector(bytes), ToVector(MakeBytes({2, 0, 0, 0, 5, 0, 0,   0,   'h', 'e', 'l', 'l', 'o', 0,
                                                   0, 0, 5, 0, 0, 0, 'w', 'o', 'r', 'l', 'd', 0,   0,   0})));

    // Starts with more strings than are stored, so the read has to shrink the list from 3 to 2 and
    // replace the old text.
    StringList read(3, core::string("old"));
    EXPECT_TRUE(
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { TransferStringArray(transfer, read); }));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_STREQ(read[0].c_str(), "hello");
    EXPECT_STREQ(read[1].c_str(), "world");
}

// Four zero bytes mean a count of 0 in either byte order, so one input serves both readers. The
// destinations start filled, because an empty one would pass even if the read did nothing.
TEST_F(ArrayTransferTest, StoredCountOfZeroEmptiesTheDestination)
{
    const ByteArray empty = MakeBytes({0, 0, 0, 0});
    dynamic_array<int32_t> direct = IntArray({1, 2, 3});
    dynamic_array<int32_t> swapped = IntArray({1, 2, 3});
    core::string text("not empty");
    EXPECT_TRUE(
        ReadWith<DirectBinaryRead>(empty, [&](DirectBinaryRead& transfer) { TransferIntArray(transfer, direct); }));
    EXPECT_TRUE(
        ReadWith<SwappedBinaryRead>(empty, [&](SwappedBinaryRead& transfer) { TransferIntArray(transfer, swapped); }));
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(empty, [&](DirectBinaryRead& transfer) { TransferString(transfer, text); }));
    EXPECT_TRUE(direct.empty());
    EXPECT_TRUE(swapped.empty());
    EXPECT_TRUE(text.empty());
}

TEST_F(ArrayTransferTest, SwappedIntegerArray)
{
    dynamic_array<int32_t> read;
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(MakeBytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}),
                                            [&](SwappedBinaryRead& transfer) { TransferIntArray(transfer, read); }));
    EXPECT_EQ(Values(read), std::vector<int32_t>({1, 2}));
}

// An array that is empty when the read begins changes from its own label to the one given to the
// reader. The reader is set up by hand here so that its label, kMemSerialization, differs from the
// array's kMemDynamicArray.
TEST_F(ArrayTransferTest, EmptyArrayTakesTheReadersLabel)
{
    dynamic_array<int32_t> read(kMemDynamicArray);
    const ByteArray bytes = MakeBytes({1, 0, 0, 0, 9, 0, 0, 0});
    MemoryCacheReader source(bytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemSerialization);
    transfer.GetCursor().Init(source, 0, bytes.size());
    TransferIntArray(transfer, read);
    transfer.GetCursor().Finish();
    EXPECT_EQ(read.GetLabel(), kMemSerialization);
    EXPECT_EQ(Values(read), std::vector<int32_t>({9}));
}

// Damaged counts: nothing is allocated for them, the value comes out empty and
// the stream is reported once as damaged.
struct BadCountCase
{
    const char* name;
    std::vector<uint8_t> bytes;
};

class BadStoredCountTest : public testing::TestWithParam<BadCountCase>
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
    ByteArray Bytes() const
    {
        ByteArray bytes;
        for (uint8_t byte : GetParam().bytes)
            bytes.PushBack(byte);
        return bytes;
    }
};

// Read directly as integers: -1; 0x7fffffff with 4 bytes behind it; 3 elements, or 12 bytes, with
// 8 behind it; and a count that ends after three of its four bytes. The swapped reader sees other
// numbers in the same bytes, for example 0x03000000 in OneTooMany, yet has to refuse them too.
const BadCountCase kBadCounts[] = {
    {"Negative", {0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}},
    {"Huge", {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4}},
    {"OneTooMany", {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
    {"CutShort", {2, 0, 0}},
};

TEST_P(BadStoredCountTest, IntegerArrayComesOutEmpty)
{
    ScopedLogCapture log;
    dynamic_array<int32_t> read = IntArray({5, 6});
    EXPECT_FALSE(
        ReadWith<DirectBinaryRead>(Bytes(), [&](DirectBinaryRead& transfer) { TransferIntArray(transfer, read); }));
    EXPECT_TRUE(read.empty());
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors()[0], kCorruptedStream);
}

TEST_P(BadStoredCountTest, StringsComeOutEmpty)
{
    ScopedLogCapture log;
    core::string text("keep?");
    StringList list(2, core::string("x"));
    EXPECT_FALSE(
        ReadWith<SwappedBinaryRead>(Bytes(), [&](SwappedBinaryRead& transfer) { TransferString(transfer, text); }));
    // The same bytes as a list: a negative or huge count never reaches resize.
    EXPECT_FALSE(
        ReadWith<DirectBinaryRead>(Bytes(), [&](DirectBinaryRead& transfer) { TransferStringArray(transfer, list); }));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(log.Contains(kCorruptedStream));
}

INSTANTIATE_TEST_SUITE_P(Serialize, BadStoredCountTest, testing::ValuesIn(kBadCounts),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

namespace
{
// A stored count that a one-byte bound lets through but that the elements'
// own minimum refuses: 20 bytes follow the count, enough for 20 one-byte
// elements but for only one 12-byte reference or one 16-byte curve.
ByteArray CountThenTwentyBytes(uint32_t count)
{
    // The count is laid down low byte first whatever the host's order, so 0x02000000 gives 0, 0,
    // 0, 2 and the swapped reader takes it as 2.
    ByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.PushBack(static_cast<uint8_t>(count >> (8 * i)));
    for (int i = 0; i < 20; ++i)
        bytes.PushBack(0);
    return bytes;
}
} // namespace

TEST(StoredCountBoundTest, CountsAreBoundedByTheElementsMinimumStoredSize)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ScopedLogCapture log;
    // Two references need 24 bytes and two curves at least 32, while 20 follow the count, so both
    // reads are refused although 2 is far below 20.
    dynamic_array<PPtr<Object>> references;
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(CountThenTwentyBytes(2), [&](DirectBinaryRead& transfer)
                                            { TransferArrayValue(transfer, references); }));
    EXPECT_TRUE(references.empty());
    std::vector<AnimationCurve> curves;
    EXPECT_FALSE(ReadWith<SwappedBinaryRead>(CountThenTwentyBytes(0x02000000u), [&](SwappedBinaryRead& transfer)
                                             { TransferArrayValue(transfer, curves); }));
    EXPECT_TRUE(curves.empty());
    ASSERT_FALSE(log.Errors().empty());
    for (const std::string& message : log.Errors())
        EXPECT_EQ(message, kCorruptedStream);

    // What fits is still read: one reference of 12 bytes.
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(CountThenTwentyBytes(1), [&](DirectBinaryRead& transfer)
                                           { TransferArrayValue(transfer, references); }));
    // The 8 bytes left over after the reference are no failure.
    EXPECT_EQ(references.size(), 1u);
}

// Five zero lengths use up the 20 bytes exactly and give five empty strings; six would need 24, so
// that count is refused and the list stays empty. The tree comes from a list with one string,
// since it describes the element layout and not the number of elements.
TEST(StoredCountBoundTest, TolerantCountsAreBoundedByTheStoredElementLayout)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Strings: each stored element takes at least its 4-byte length, so 20
    // bytes after the count hold at most 5 of them, not 20.
    StringList written(1, core::string("ab"));
    TypeTree tree;
    BuildValueTree(written, tree);
    for (uint32_t count : {5u, 6u})
    {
        ScopedLogCapture log;
        StringList read;
        const bool ok = ReadTolerant(tree, CountThenTwentyBytes(count), read);
        EXPECT_EQ(ok, count == 5) << count;
        EXPECT_EQ(read.size(), count == 5 ? 5u : 0u) << count;
        EXPECT_EQ(log.Errors().empty(), count == 5) << count;
    }
}

namespace
{
// A record stored as its memory image: an array of it moves as one block in
// the direct read and the write.
struct PlainRecord
{
    // The members lie at 0, 4, 8, 20, 22 and 23 and end at 24, so no padding separates memory from
    // the stored form.
    int32_t id = 0;
    float weight = 0;
    Vector3f where;
    uint16_t flags = 0;
    uint8_t level = 0;
    uint8_t kind = 0;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PlainRecord, "PlainRecord", 24)
VELTO_TRANSFER_AS_MEMORY_IMAGE(PlainRecord, id, weight, where, flags, level, kind);

template <typename T>
void TransferValue(T& transfer, PlainRecord& record)
{
    // The order of these calls is the stored order and has to stay equal to the member list given
    // to the macro above. The macro compares that list with memory, not with this routine;
    // TransferFollowsMemoryImage covers the routine.
    TransferField(transfer, "id", record.id);
    TransferField(transfer, "weight", record.weight);
    TransferField(transfer, "where", record.where);
    TransferField(transfer, "flags", record.flags);
    TransferField(transfer, "level", record.level);
    TransferField(transfer, "kind", record.kind);
}

namespace
{
static_assert(kArrayBlockCopy<PlainRecord> && kArrayBlockCopy<Vector3f> && kArrayBlockCopy<Keyframe>);
static_assert(!kArrayBlockCopy<bool> && !kArrayBlockCopy<AnimationCurve> && !kArrayBlockCopy<core::string>);

// What the macro's check answers for layouts that must not be block copied.
struct Padded
{
    // small ends at 1 but wide starts at 4, so a block copy would store three bytes that belong to
    // no member.
    uint8_t small = 0;
    int32_t wide = 0;
};
struct WithBool
{
    // Adds up to 8 bytes without a gap (4 + 1 + 3), which leaves the bool as the sole reason for
    // the refusal.
    int32_t value = 0;
    bool on = false;
    uint8_t spare[3] = {};
};
static_assert(!MemoryImageCovers<Padded>({VELTO_MEMORY_IMAGE_MEMBER(Padded, small),
                                          VELTO_MEMORY_IMAGE_MEMBER(Padded, wide)}),
              "a gap before a member");
// The list opens with weight at offset 4 where 0 is due, though the members together still fill
// the 24 bytes.
static_assert(!MemoryImageCovers<PlainRecord>(
                  {VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, weight), VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, id),
                   VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, where), VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, flags),
                   VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, level), VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, kind)}),
              "members out of order");
static_assert(!MemoryImageCovers<PlainRecord>({VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, id),
                                               VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, weight),
                                               VELTO_MEMORY_IMAGE_MEMBER(PlainRecord, where)}),
              "members missing at the end");
static_assert(!MemoryImageCovers<WithBool>({VELTO_MEMORY_IMAGE_MEMBER(WithBool, value),
                                            VELTO_MEMORY_IMAGE_MEMBER(WithBool, on),
                                            VELTO_MEMORY_IMAGE_MEMBER(WithBool, spare)}),
              "a bool is not stored as its byte");

// Gives fields values whose bytes differ, so a wrong order or width shows up. The record for i = 2
// has id 102, weight 1.5, where (2, -2, 12), flags 0x8003, level 9 and kind 202.
dynamic_array<PlainRecord> SomeRecords()
{
    dynamic_array<PlainRecord> records;
    for (int32_t i = 0; i < 3; ++i)
    {
        PlainRecord record;
        record.id = 100 + i;
        record.weight = 0.5f * float(i + 1);
        record.where = Vector3f(float(i), -float(i), 10.0f + float(i));
        record.flags = static_cast<uint16_t>(0x8001 + i);
        record.level = static_cast<uint8_t>(7 + i);
        record.kind = static_cast<uint8_t>(200 + i);
        records.PushBack(record);
    }
    return records;
}

bool SameRecords(const dynamic_array<PlainRecord>& a, const dynamic_array<PlainRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].id != b[i].id || a[i].weight != b[i].weight || !(a[i].where == b[i].where) ||
            a[i].flags != b[i].flags || a[i].level != b[i].level || a[i].kind != b[i].kind)
            return false;
    }
    return true;
}
} // namespace

// The block copy against the stored form spelled out field by field: the bytes
// written are each record's fields in transfer order with no padding, and the
// readers that go field by field (the tolerant read by name, the swapped read
// of the other byte order's image) agree with the block read.
TEST_F(ArrayTransferTest, PlainStructuresMoveAsOneBlockInTheirStoredForm)
{
    dynamic_array<PlainRecord> written = SomeRecords();
    const ByteArray bytes = WriteValue(written);

    ByteArray expected;
    const auto append = [&expected](const void* data, size_t size)
    {
        const uint8_t* raw = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            expected.PushBack(raw[i]);
    };
    // In all 4 + 3 * 24 = 76 bytes are expected. append copies values straight from memory, so the
    // expected image is in the host's byte order.
    const int32_t count = 3;
    append(&count, 4);
    for (const PlainRecord& record : written)
    {
        append(&record.id, 4);
        append(&record.weight, 4);
        append(&record.where.x, 4);
        append(&record.where.y, 4);
        append(&record.where.z, 4);
        append(&record.flags, 2);
        append(&record.level, 1);
        append(&record.kind, 1);
    }
    EXPECT_EQ(ToVector(bytes), ToVector(expected));

    dynamic_array<PlainRecord> direct;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
    EXPECT_TRUE(SameRecords(direct, written));

    TypeTree tree;
    BuildValueTree(written, tree);
    dynamic_array<PlainRecord> tolerant;
    ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
    EXPECT_TRUE(SameRecords(tolerant, written));

    dynamic_array<PlainRecord> swapped;
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped));
    EXPECT_TRUE(SameRecords(swapped, written));
}

namespace
{
// Whether the tree a type's TransferValue describes places every stored leaf
// at its offset in memory, back to back and up to sizeof: the order the
// block copy relies on, which the compile-time check takes from the member
// list rather than from the routine.
template <typename T>
::testing::AssertionResult TransferFollowsMemoryImage()
{
    // The builder gets the address and size of a real value, so that entries can carry offsets in
    // memory. For PlainRecord the leaves come out at 0, 4, 8, 12, 16, 20, 22 and 23, and stored
    // ends at 24.
    T value{};
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, &value, static_cast<int32_t>(sizeof(T)));
    TransferField(builder, "Base", value);
    int32_t stored = 0;
    for (uint32_t i = 1; i < tree.EntryCount(); ++i)
    {
        const TypeTreeIterator entry(&tree, i);
        // An entry with children, such as a vector, is skipped: its bytes are counted through its
        // leaves and would otherwise count twice.
        if (!entry.FirstChild().IsNull())
            continue;
        // An align-after mark is refused even when the offset fits, because padding could follow
        // the leaf in the stream but not in memory.
        if (entry.ByteOffset() != stored || (entry.Entry().m_MetaFlag & kMetaFlagAlignAfter) != 0)
            return ::testing::AssertionFailure() << entry.FieldName() << " lies at " << entry.ByteOffset()
                                                 << " in memory, at " << stored << " when stored";
        stored += entry.Entry().m_ByteSize;
    }
    // Catches what the loop cannot: a member at the end that TransferValue leaves out, or padding
    // after the last one.
    if (stored != static_cast<int32_t>(sizeof(T)))
        return ::testing::AssertionFailure() << stored << " stored bytes of " << sizeof(T);
    return ::testing::AssertionSuccess();
}
} // namespace

// Nothing fills this list by itself: a further type marked for block copying is checked here only
// after a line is added for it.
TEST(MemoryImageTransferTest, TransfersOfBlockCopiedTypesFollowTheirMemberOrder)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    EXPECT_TRUE(TransferFollowsMemoryImage<PlainRecord>());
    EXPECT_TRUE(TransferFollowsMemoryImage<Vector2f>());
    EXPECT_TRUE(TransferFollowsMemoryImage<Vector3f>());
    EXPECT_TRUE(TransferFollowsMemoryImage<Vector4f>());
    EXPECT_TRUE(TransferFollowsMemoryImage<Quaternionf>());
    EXPECT_TRUE(TransferFollowsMemoryImage<ColorRGBAf>());
    EXPECT_TRUE(TransferFollowsMemoryImage<Keyframe>());
}
