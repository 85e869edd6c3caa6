#include "Runtime/serialize/ArrayTransfers.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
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

TEST_F(ArrayTransferTest, StringListPadsEachStringWithZeros)
{
    StringList list;
    list.push_back(core::string("hello"));
    list.push_back(core::string("world"));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { TransferStringArray(transfer, list); });
    EXPECT_EQ(ToVector(bytes), ToVector(MakeBytes({2, 0, 0, 0, 5, 0, 0,   0,   'h', 'e', 'l', 'l', 'o', 0,
                                                   0, 0, 5, 0, 0, 0, 'w', 'o', 'r', 'l', 'd', 0,   0,   0})));

    StringList read(3, core::string("old"));
    EXPECT_TRUE(
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { TransferStringArray(transfer, read); }));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_STREQ(read[0].c_str(), "hello");
    EXPECT_STREQ(read[1].c_str(), "world");
}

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
    EXPECT_EQ(references.size(), 1u);
}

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
