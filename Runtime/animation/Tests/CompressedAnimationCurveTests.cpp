/*
 * Packs rotation curves with Compress, inspects the packed streams and reads them back with
 * Decompress. Times, values and slopes are packed separately, each with its own item count and
 * bytes, so a test can look at one stream alone. The last group alters fields of a good packed
 * curve and expects Decompress to return false, empty the output and log a single error.
 */
#include "Runtime/animation/CompressedAnimationCurve.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// The keys share one value and one pair of slopes and differ only in time; an empty list gives a
// curve without keys. The infinities are set to different numbers, 1 and 0, so a round trip that
// swapped them would show.
QuaternionCurve MakeRotationCurve(std::initializer_list<float> times, const Quaternionf& value,
                                  const Quaternionf& inSlope, const Quaternionf& outSlope)
{
    QuaternionCurve record;
    record.path = core::string("Arm/Hand");
    for (float time : times)
    {
        KeyframeTpl<Quaternionf> key(time, value);
        key.inSlope = inSlope;
        key.outSlope = outSlope;
        record.curve.m_Curve.PushBack(key);
    }
    record.curve.m_PreInfinity = 1;
    record.curve.m_PostInfinity = 0;
    return record;
}

const Quaternionf kZeroSlope(0.0f, 0.0f, 0.0f, 0.0f);

TEST(CompressedAnimationCurveTest, IdentityPacksToKnownBytesAndDecodesNearIdentity)
{
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::Compress(packed, MakeRotationCurve({0.0f}, Quaternionf(), kZeroSlope, kZeroSlope));
    ASSERT_EQ(packed.m_Values.m_Data.size(), 4u);
    EXPECT_EQ(packed.m_Values.m_Data[0], 0xFB);
    EXPECT_EQ(packed.m_Values.m_Data[1], 0xF7);
    EXPECT_EQ(packed.m_Values.m_Data[2], 0xDF);
    EXPECT_EQ(packed.m_Values.m_Data[3], 0x7F);
    QuaternionCurve out;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(packed, out));
    // Zero does not fall on a quantisation step, so x, y and z come back slightly negative. The
    // error of x is twice that of y and z, so its steps are twice as coarse. w agrees with unit
    // length: 1 minus half the sum of the other squares is about 0.999997.
    const Quaternionf q = out.curve.m_Curve[0].value;
    EXPECT_NEAR(q.x, -0.001957f, 1e-6f);
    EXPECT_NEAR(q.y, -0.000978f, 1e-6f);
    EXPECT_NEAR(q.z, -0.000978f, 1e-6f);
    EXPECT_NEAR(q.w, 0.999997f, 1e-6f);
}

TEST(CompressedAnimationCurveTest, TimesAreHundredthDeltas)
{
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::Compress(packed,
                                       MakeRotationCurve({0.0f, 0.5f, 1.0f}, Quaternionf(), kZeroSlope, kZeroSlope));
    dynamic_array<uint32_t> items;
    ASSERT_TRUE(packed.m_Times.DecodeIntegers(items));
    ASSERT_EQ(items.size(), 3u);
    // An item is the distance from the key before, in hundredths: 0, 50, 50 rather than 0, 50,
    // 100. The largest, 50, fits in 6 bits, which reach 63.
    EXPECT_EQ(items[0], 0u);
    EXPECT_EQ(items[1], 50u);
    EXPECT_EQ(items[2], 50u);
    EXPECT_EQ(packed.m_Times.m_BitSize, 6);
    QuaternionCurve out;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(packed, out));
    EXPECT_EQ(out.curve.m_Curve[0].time, 0.0f);
    EXPECT_EQ(out.curve.m_Curve[1].time, 0.5f);
    EXPECT_EQ(out.curve.m_Curve[2].time, 1.0f);
    EXPECT_STREQ(out.path.c_str(), "Arm/Hand");
    EXPECT_EQ(out.curve.m_PreInfinity, 1);
    EXPECT_EQ(out.curve.m_PostInfinity, 0);
}

TEST(CompressedAnimationCurveTest, NegativeTimesComeBackShiftedToZero)
{
    CompressedAnimationCurve packed;
    // The deltas are read as unsigned integers, so a start before zero is not kept: -0.5 and 0.5
    // return as 0 and 1, with their spacing intact.
    CompressedAnimationCurve::Compress(packed, MakeRotationCurve({-0.5f, 0.5f}, Quaternionf(), kZeroSlope, kZeroSlope));
    QuaternionCurve out;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(packed, out));
    EXPECT_EQ(out.curve.m_Curve[0].time, 0.0f);
    EXPECT_EQ(out.curve.m_Curve[1].time, 1.0f);
}

TEST(CompressedAnimationCurveTest, SharedSlopeStoresNoBitsAndDifferentOutSlopesStoreBothSets)
{
    const Quaternionf slope(0.25f, 0.25f, 0.25f, 0.25f);
    CompressedAnimationCurve shared;
    CompressedAnimationCurve::Compress(shared, MakeRotationCurve({0.0f, 1.0f}, Quaternionf(), slope, slope));
    // Two keys times four components make 8 items when in and out slopes agree. With every
    // component at 0.25 there is no spread to encode, so the width is 0 bits.
    EXPECT_EQ(shared.m_Slopes.m_NumItems, 8u);
    EXPECT_EQ(shared.m_Slopes.m_BitSize, 0);
    EXPECT_TRUE(shared.m_Slopes.m_Data.empty());
    QuaternionCurve out;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(shared, out));
    EXPECT_EQ(out.curve.m_Curve[1].outSlope.w, 0.25f);

    CompressedAnimationCurve split;
    CompressedAnimationCurve::Compress(split, MakeRotationCurve({0.0f, 1.0f}, Quaternionf(), kZeroSlope, slope));
    // Differing out slopes are stored as a second set: 2 keys * 4 components * 2 sets = 16 items.
    EXPECT_EQ(split.m_Slopes.m_NumItems, 16u);
    EXPECT_EQ(split.m_Slopes.m_BitSize, 6);
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(split, out));
    EXPECT_EQ(out.curve.m_Curve[0].inSlope.x, 0.0f);
    EXPECT_EQ(out.curve.m_Curve[0].outSlope.x, 0.25f);
}

TEST(CompressedAnimationCurveTest, KeylessCurveKeepsPathAndInfinities)
{
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::Compress(packed, MakeRotationCurve({}, Quaternionf(), kZeroSlope, kZeroSlope));
    EXPECT_EQ(packed.m_Times.m_NumItems, 0u);
    EXPECT_TRUE(packed.m_Times.m_Data.empty() && packed.m_Values.m_Data.empty() && packed.m_Slopes.m_Data.empty());
    QuaternionCurve out;
    ASSERT_TRUE(CompressedAnimationCurve::Decompress(packed, out));
    EXPECT_EQ(out.curve.GetKeyCount(), 0);
    EXPECT_STREQ(out.path.c_str(), "Arm/Hand");
    EXPECT_EQ(out.curve.m_PreInfinity, 1);
}

struct DamageCase
{
    const char* name;
    void (*damage)(CompressedAnimationCurve& curve);
};

const DamageCase kDamageCases[] = {
    {"ValueCountDiffers", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 3; }},
    {"SlopeCountNotFourOrEightN", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 9; }},
    {"HugeKeyCountWithoutBytes",
     [](CompressedAnimationCurve& c)
     {
         // Times and values agree here, so comparing their counts finds nothing. 4 * 0x40000000 is
         // 2^32, which wraps to 0 in 32 bits; in such arithmetic a slope count of 0 would match
         // too.
         c.m_Times.m_NumItems = 0x40000000u;
         c.m_Values.m_NumItems = 0x40000000u;
         c.m_Slopes.m_NumItems = 0;
     }},
    {"TimeBitSizeAbove32", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 33; }},
    {"SlopeBitSizeAbove24", [](CompressedAnimationCurve& c) { c.m_Slopes.m_BitSize = 25; }},
    {"TimeDataShort", [](CompressedAnimationCurve& c) { c.m_Times.m_Data.Resize(0); }},
    {"ValueDataShort", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.Resize(7); }},
    {"SlopeDataShort", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.Resize(1); }},
};

class CompressedCurveDamageTest : public testing::TestWithParam<DamageCase>
{
};

TEST_P(CompressedCurveDamageTest, LoadsEmptyWithOneError)
{
    CompressedAnimationCurve packed;
    // Two keys give 8 value bytes and, as in and out slopes differ, 16 slope items. The damage
    // cases rely on this: 3 values, 9 slopes or 7 value bytes do not fit it.
    CompressedAnimationCurve::Compress(
        packed, MakeRotationCurve({0.0f, 0.5f}, Quaternionf(), kZeroSlope, Quaternionf(0.5f, 0.0f, 0.0f, 0.0f)));
    GetParam().damage(packed);
    // The output starts with one key, so the count of 0 below proves that a failed read clears it.
    QuaternionCurve out = MakeRotationCurve({2.0f}, Quaternionf(), kZeroSlope, kZeroSlope);
    ScopedLogCapture log;
    EXPECT_FALSE(CompressedAnimationCurve::Decompress(packed, out));
    EXPECT_EQ(out.curve.GetKeyCount(), 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("damaged rotation curve 'Arm/Hand'"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Animation, CompressedCurveDamageTest, testing::ValuesIn(kDamageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
} // namespace
