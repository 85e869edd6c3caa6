/*
 * Tests vertex welding, which merges equal vertices in place, rewrites the index list to match and
 * reports through a remap table where each old vertex went. Small builders make the inputs. Plain
 * tests cover merging, no merging and a bad index, while a parameterized test puts two vertices at
 * one position so that their attributes alone decide.
 */
#include "Runtime/Mono/WeldVertices.h"

#include <string>

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
dynamic_array<Vector3f> WeldPositions(std::initializer_list<Vector3f> values)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    for (const Vector3f& value : values)
        positions.PushBack(value);
    return positions;
}

dynamic_array<uint16_t> WeldIndices(std::initializer_list<uint16_t> values)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (uint16_t value : values)
        indices.PushBack(value);
    return indices;
}

// Sets just the first float and the first word and leaves the rest zero, so a case differs from
// its partner in one chosen value.
WeldVertexAttributes WeldAttribute(float value, uint32_t word)
{
    return WeldVertexAttributes{{value, 0.0f, 0.0f, 0.0f}, {word, 0u, 0u, 0u}};
}
} // namespace

TEST(WeldVerticesTest, MergesEqualPositionsAndRewritesIndices)
{
    // Vertices 2 and 4 repeat 0 and 1. Survivors keep the order of first appearance, so old vertex
    // 3 moves up to slot 2.
    dynamic_array<Vector3f> positions = WeldPositions({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    dynamic_array<uint16_t> indices = WeldIndices({0, 1, 3, 2, 4, 3});
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(WeldVertices(positions, indices, remap));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].x, 0.0f);
    EXPECT_EQ(positions[1].x, 1.0f);
    EXPECT_EQ(positions[2].y, 1.0f);
    const int32_t expectedRemap[] = {0, 1, 0, 2, 1};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(remap[i], expectedRemap[i]) << i;
    // Each index goes through the remap: 3 becomes 2, 2 becomes 0 and 4 becomes 1, turning 0 1 3 2
    // 4 3 into 0 1 2 0 1 2.
    const uint16_t expectedIndices[] = {0, 1, 2, 0, 1, 2};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expectedIndices[i]) << i;
}

struct WeldAttributeCase
{
    const char* name;
    WeldVertexAttributes second;
    bool merges;
};

class WeldVerticesAttributeTest : public testing::TestWithParam<WeldAttributeCase>
{
};

TEST_P(WeldVerticesAttributeTest, MergesOnlyWithinTolerance)
{
    dynamic_array<Vector3f> positions = WeldPositions({{2, 3, 4}, {2, 3, 4}});
    dynamic_array<WeldVertexAttributes> attributes(kMemTempAlloc);
    attributes.PushBack(WeldAttribute(0.5f, 7));
    attributes.PushBack(GetParam().second);
    dynamic_array<uint16_t> indices = WeldIndices({1, 0, 1});
    dynamic_array<int32_t> remap(kMemTempAlloc);
    EXPECT_EQ(WeldVertices(positions, &attributes, indices, remap), GetParam().merges);
    EXPECT_EQ(positions.size(), GetParam().merges ? 1u : 2u);
    EXPECT_EQ(attributes.size(), GetParam().merges ? 1u : 2u);
    // The first index was 1: a merge redirects it to vertex 0, otherwise it stays.
    EXPECT_EQ(indices[0], GetParam().merges ? 0 : 1);
}

// Floats differing by 0.0000005 merge and by 0.00001 do not, so the tolerance lies between. Words
// must match exactly: 7 and 6 differ in one bit. NaN compares false with any number, so it cannot
// pass as close.
const WeldAttributeCase kWeldAttributeCases[] = {
    {"FloatWithinTolerance", WeldAttribute(0.5f + 0.0000005f, 7), true},
    {"FloatBeyondTolerance", WeldAttribute(0.5f + 0.00001f, 7), false},
    {"WordDiffersByOneBit", WeldAttribute(0.5f, 6), false},
    {"NaNNeverMerges", WeldAttribute(NAN, 7), false},
};
INSTANTIATE_TEST_SUITE_P(Mono, WeldVerticesAttributeTest, testing::ValuesIn(kWeldAttributeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(WeldVerticesTest, NoMergeReturnsFalseAndLeavesIndices)
{
    // The third vertex has a negative zero x, which equals the first one's x, but its y differs,
    // so it must stay separate.
    dynamic_array<Vector3f> positions = WeldPositions({{0, 0, 0}, {1, 0, 0}, {-0.0f, 1, 0}});
    dynamic_array<uint16_t> indices = WeldIndices({2, 1, 0});
    dynamic_array<int32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[2], 0);
}

// Index lists come from mesh data: one that names a missing vertex is refused
// before anything is touched.
TEST(WeldVerticesTest, IndexPastVertexCountIsRefusedWithNothingChanged)
{
    ScopedLogCapture log;
    dynamic_array<Vector3f> positions = WeldPositions({{0, 0, 0}, {0, 0, 0}});
    // Two vertices allow indices 0 and 1. The positions are equal and would merge, so an unchanged
    // count of 2 shows that the index check ran before any welding.
    dynamic_array<uint16_t> indices = WeldIndices({0, 1, 2});
    dynamic_array<int32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(indices[2], 2);
    EXPECT_TRUE(remap.empty());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "WeldVertices: index 2 at position 2 is past the vertex count 2; nothing welded");
}
