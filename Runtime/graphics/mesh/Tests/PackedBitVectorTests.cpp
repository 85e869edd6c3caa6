/*
 * Packs floats, integers, quaternions and key times into bit streams and checks the stored codes
 * as well as the unpacked values. The codes matter because they are the stored form: a changed
 * rounding or bit order could still survive a round trip. One test also alters the public size
 * fields after packing, to see that unpacking checks them against the bytes present.
 */
#include "Runtime/graphics/mesh/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Two bits give codes 0 to 3 over the range. 0.5 * 3 = 1.5 rounds to code 2, which unpacks as 2 /
// 3. The first code sits in the lowest bits.
TEST(PackedBitVectorTest, FloatsQuantiseOverTheirRange)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector packed;
    packed.PackFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(packed.m_Start, 0.0f);
    EXPECT_EQ(packed.m_Range, 1.0f);
    EXPECT_EQ(packed.m_BitSize, 2);
    ASSERT_EQ(packed.m_Data.size(), 1u);
    EXPECT_EQ(packed.m_Data[0], 0u | (2u << 2) | (3u << 4)) << "codes 0, 2, 3";
    float out[3] = {};
    ASSERT_TRUE(packed.UnpackFloats(out, 1, 4, 0, -1));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.6666667f);
    EXPECT_EQ(out[2], 1.0f);
}

TEST(PackedBitVectorTest, BitSizeAdjustsToTheRangeAndIsCapped)
{
    struct Case
    {
        float range;
        uint32_t requested;
        uint32_t expected;
    };
    // The size moves by the base-2 logarithm of the range: 16 + 2 = 18 for 4, 16 - 2 = 14 for
    // 0.25, and 20 + 10 = 30 for 1024, capped at 24.
    for (const Case& c : {Case{4.0f, 16, 18}, Case{0.25f, 16, 14}, Case{1024.0f, 20, 24}})
    {
        const float values[2] = {0.0f, c.range};
        PackedFloatVector packed;
        packed.PackFloats(values, 2, 8, 1, c.requested, true);
        EXPECT_EQ(packed.m_BitSize, c.expected) << "range " << c.range;
    }
    // With equal values the range is zero, so no bits are stored and unpacking gives the start
    // value.
    const float equal[3] = {2.5f, 2.5f, 2.5f};
    PackedFloatVector flat;
    flat.PackFloats(equal, 3, 12, 1, 8, false);
    EXPECT_EQ(flat.m_BitSize, 0);
    EXPECT_TRUE(flat.m_Data.empty());
    float out[3] = {};
    ASSERT_TRUE(flat.UnpackFloats(out, 3, 12, 0, 1));
    EXPECT_EQ(out[2], 2.5f);
}

TEST(PackedBitVectorTest, IntegersUseTheBitsOfTheLargest)
{
    const uint32_t values[3] = {5, 0, 3};
    PackedIntVector packed;
    packed.PackInts(values, 3);
    EXPECT_EQ(packed.m_BitSize, 3);
    ASSERT_EQ(packed.m_Data.size(), 2u);
    // 5 | 0 << 3 | 3 << 6 = 0xC5. The nine bits need a second byte, which holds the top zero bit
    // of the 3.
    EXPECT_EQ(packed.m_Data[0], 0xC5);
    EXPECT_EQ(packed.m_Data[1], 0x00);
    uint16_t out[3] = {};
    ASSERT_TRUE(packed.UnpackInts(out));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 3);
}

TEST(PackedBitVectorTest, StoredFieldsThatOverrunTheBytesAreRefused)
{
    PackedIntVector ints;
    const uint32_t values[4] = {1, 2, 3, 4};
    ints.PackInts(values, 4);
    // Four items of 3 bits fill 2 bytes; nine would need 27 bits, or 4 bytes.
    ints.m_NumItems = 9; // claims more items than the bytes hold
    uint32_t out[16] = {};
    EXPECT_FALSE(ints.UnpackInts(out));
    ints.m_NumItems = 4;
    ints.m_BitSize = 33;
    EXPECT_FALSE(ints.UnpackInts(out));

    PackedFloatVector floats;
    const float f[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    floats.PackFloats(f, 1, 4, 4, 8, false);
    float fout[8] = {};
    EXPECT_FALSE(floats.UnpackFloats(fout, 1, 4, 2, 3)) << "first item 2 + 3 items passes the end";
    EXPECT_TRUE(floats.UnpackFloats(fout, 1, 4, 2, 2));
    EXPECT_EQ(fout[1], 3.0f);
    floats.m_BitSize = 25;
    EXPECT_FALSE(floats.UnpackFloats(fout, 1, 4, 0, -1));
}

TEST(PackedBitVectorTest, QuaternionsKeepTheirLargestComponentImplicit)
{
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    PackedQuatVector packed;
    packed.PackQuats(identity, 1);
    ASSERT_EQ(packed.m_Data.size(), 4u);
    EXPECT_EQ(packed.m_Data[0] & 7u, 3u) << "header: component 3, positive";
    float out[4] = {};
    ASSERT_TRUE(packed.UnpackQuats(out));
    // Zero falls between two codes, so it comes back slightly negative; the largest component is
    // rebuilt from the other three.
    EXPECT_NEAR(out[0], -0.002f, 0.001f);
    EXPECT_NEAR(out[3], 1.0f, 1e-5f);
}

TEST(PackedBitVectorTest, KeyTimesAreHundredthsBetweenKeys)
{
    const float times[3] = {0.0f, 0.5f, 1.234f};
    PackedIntVector packed;
    CompressedAnimationCurve::CompressTimes(times, 3, packed);
    uint32_t deltas[3] = {};
    ASSERT_TRUE(packed.UnpackInts(deltas));
    EXPECT_EQ(deltas[0], 0u);
    EXPECT_EQ(deltas[1], 50u);
    // 1.234 becomes 123 hundredths, and 123 - 50 = 73. The remaining 0.004 is lost, hence 1.23
    // below.
    EXPECT_EQ(deltas[2], 73u);
    std::vector<float> restored;
    ASSERT_TRUE(CompressedAnimationCurve::DecompressTimes(packed, restored));
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_EQ(restored[1], 0.5f);
    EXPECT_FLOAT_EQ(restored[2], 1.23f);
}
