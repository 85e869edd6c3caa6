/*
 * Exercises the builder at its block boundaries, checking both the block counters and the joined
 * text, then runs the integer writers on top of it. The tests share a fixture that prepares the
 * thread's allocators before each builder is created.
 */
#include "Runtime/core/Strings/ChunkedStringBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Runtime/core/Strings/IntegerTextOutput.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
class ChunkedStringBuilderTest : public testing::Test
{
protected:
    // The builder's default label is the thread's temporary stack.
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

// Copies by explicit length into a std::string, so the engine string is already destroyed when the
// caller compares.
std::string TextOf(const ChunkedStringBuilder& builder)
{
    const core::string text = builder.ToString();
    return std::string(text.data(), text.size());
}
} // namespace

TEST_F(ChunkedStringBuilderTest, AppendsSpanBlocks)
{
    std::string expected;
    for (int i = 0; i < 1500; ++i)
        expected += static_cast<char>('a' + i % 26);

    ChunkedStringBuilder builder;
    builder.Append(expected.c_str());
    // 1500 characters split as 512 + 512 + 476.
    ASSERT_EQ(builder.GetBlockCount(), 3u);
    EXPECT_EQ(builder.GetBlockUsed(0), 512u);
    EXPECT_EQ(builder.GetBlockUsed(1), 512u);
    EXPECT_EQ(builder.GetBlockUsed(2), 476u);
    const core::string text = builder.ToString();
    EXPECT_EQ(text.GetLabel(), kMemTempAlloc);
    EXPECT_EQ(std::string(text.data(), text.size()), expected);
}

TEST_F(ChunkedStringBuilderTest, SmallAppendsFillBlocksExactly)
{
    ChunkedStringBuilder builder(4);
    builder.Append("");
    builder.Append("xyz", 0);
    // A zero length never enters the append loop, so no block is allocated.
    EXPECT_EQ(builder.GetBlockCount(), 0u);
    EXPECT_EQ(TextOf(builder), "");

    builder.Append("ab");
    builder.Append("cd"); // exactly fills the first block
    EXPECT_EQ(builder.GetBlockCount(), 1u);
    // The first block is full, so "efgh" fills a second and "i" opens a third; "j" lies beyond the
    // given length.
    builder.Append("efghij", 5);
    EXPECT_EQ(builder.GetBlockCount(), 3u);
    EXPECT_EQ(TextOf(builder), "abcdefghi");
}

TEST_F(ChunkedStringBuilderTest, IntegerWritersAppendDecimalTextAndChain)
{
    ChunkedStringBuilder builder(8);
    ChunkedStringBuilder& same = WriteInt32Text(builder, -5);
    EXPECT_EQ(&same, &builder);
    EXPECT_EQ(TextOf(builder), "-5");

    // The inner call writes first and hands its stream to the outer one. The 11 and 10 characters
    // also cross the 8-byte blocks.
    WriteUInt32Text(WriteInt32Text(builder, INT32_MIN), UINT32_MAX);
    WriteInt32Text(builder, 0);
    EXPECT_EQ(TextOf(builder), "-5-214748364842949672950");
}
