// Curve and gradient settings: modes, ranges, the polynomial flag, stored
// forms and the upgrades of older data, and the colour arithmetic.
#include <gtest/gtest.h>

#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/CurveTransfers.h"

// Layouts of the first stored version.
struct MinMaxCurveStoredV1
{
    // These defaults feed the upgrade tests: in this version the scalar of 4 multiplies the curve
    // keys even in two-constants mode.
    uint16_t minMaxState = kMinMaxCurveTwoConstants;
    float scalar = 4.0f;
    float minScalar = 0.0f;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
};
// Stored under the name of the current type, so the reader takes the data for an older
// MinMaxCurve.
VELTO_STRUCT_SERIALIZE_TRAITS(MinMaxCurveStoredV1, "MinMaxCurve")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, MinMaxCurveStoredV1& value)
{
    // The version number is what sends the reader down its upgrade path.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "minMaxState", value.minMaxState);
    // The state is only 16 bits wide, so the stream is aligned before the floats that follow.
    TransferAlign(transfer);
    TransferField(transfer, "scalar", value.scalar);
    TransferField(transfer, "minScalar", value.minScalar);
    TransferField(transfer, "maxCurve", value.maxCurve);
    TransferField(transfer, "minCurve", value.minCurve);
}

struct MinMaxGradientStoredV1
{
    uint16_t minMaxState = kMinMaxGradientTwoColors;
    // Colours are bytes in this version. 128 and 51 are chosen because they read back as 128/255
    // and 0.2.
    ColorRGBA32 minColor = ColorRGBA32(255, 0, 0, 128);
    ColorRGBA32 maxColor = ColorRGBA32(0, 51, 255, 255);
    Gradient maxGradient;
    Gradient minGradient;
};
VELTO_STRUCT_SERIALIZE_TRAITS(MinMaxGradientStoredV1, "MinMaxGradient")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, MinMaxGradientStoredV1& value)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "minMaxState", value.minMaxState);
    TransferAlign(transfer);
    TransferField(transfer, "minColor", value.minColor);
    TransferField(transfer, "maxColor", value.maxColor);
    TransferField(transfer, "maxGradient", value.maxGradient);
    TransferField(transfer, "minGradient", value.minGradient);
}

namespace
{
// Replaces all keys but leaves the polynomial form as it was, so callers that evaluate a
// MinMaxCurve afterwards call RefreshPolynomialForm first.
void SetKeys(AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    curve.SetKeys(keys.begin(), keys.end());
}

TEST(MinMaxCurveTest, InitShapesTheCurvesAndTheFlag)
{
    MinMaxCurve curve;
    // Curves are created on demand; a new object has none until Init or a getter needs one.
    EXPECT_EQ(curve.MaxCurveIfPresent(), nullptr);
    curve.Init(kMinMaxCurveCurve, 2.0f);
    ASSERT_NE(curve.MaxCurveIfPresent(), nullptr);
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_EQ(curve.GetValueRange(), std::make_pair(0.0f, 2.0f));
    // Curve mode starts as a ramp from 0 to 1, so at 0.25 the scalar 2 gives 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f, 0.0f), 0.5f);

    // The existing curve turns flat at 1 for a non-zero scalar and at 0 for 0.
    curve.Init(kMinMaxCurveConstant, -3.0f);
    EXPECT_FALSE(curve.IsOptimized());
    // The range of a constant reaches to 0, here from -3 up to 0, with the lower value first.
    EXPECT_EQ(curve.GetValueRange(), std::make_pair(-3.0f, 0.0f));
    // The key holds 1 and not -3, because size and sign stay in the scalar.
    EXPECT_EQ(curve.MaxCurveIfPresent()->curve.GetKey(1).value, 1.0f);
    // Called for its side effect: it creates the minimum curve, so the next Init has one to
    // flatten.
    curve.GetMinCurve();
    curve.Init(kMinMaxCurveConstant, 0.0f);
    EXPECT_EQ(curve.MaxCurveIfPresent()->curve.GetKey(0).value, 0.0f);
    EXPECT_EQ(curve.MinCurveIfPresent()->curve.GetKey(1).value, 0.0f);

    curve.Init(kMinMaxCurveCurve, -2.0f);
    // The ramp times -2 runs from 0 down to -2, yet the pair is still ordered from low to high.
    EXPECT_EQ(curve.GetValueRange(), std::make_pair(-2.0f, 0.0f));
    // Other flag bits survive.
    curve.flags |= 0x80;
    curve.Init(kMinMaxCurveConstant, 1.0f);
    // Exact equality also demands that the polynomial flag is cleared, since constant mode does
    // not use it.
    EXPECT_EQ(curve.flags, 0x80);
}

TEST(MinMaxCurveTest, EvaluatesEveryModeAndTheFallbackMatchesThePolynomial)
{
    MinMaxCurve constants;
    constants.Init(kMinMaxCurveTwoConstants, 1.0f);
    // The minimum is deliberately the larger one. The random value blends from minScalar to scalar
    // without sorting them: 0 gives 5, 0.25 gives 5 - 0.25 * 4 = 4, and 1 gives 1.
    constants.minScalar = 5.0f;
    const float t[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    const float r[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    float out[4];
    constants.Evaluate4(t, r, out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[3], 1.0f);

    MinMaxCurve curves;
    curves.Init(kMinMaxCurveTwoCurves, 2.0f);
    // Three keys make two segments, the most the polynomial form holds.
    SetKeys(curves.GetMaxCurve().curve, {Keyframe(0, 1), Keyframe(0.5f, 3), Keyframe(1, 2)});
    SetKeys(curves.GetMinCurve().curve, {Keyframe(0, 0), Keyframe(1, 1)});
    curves.RefreshPolynomialForm();
    ASSERT_TRUE(curves.IsOptimized());
    float fast[4];
    curves.Evaluate4(t, r, fast);
    // A fourth key leaves the two-segment form; sampling must agree with it.
    MinMaxCurve sampled = curves;
    SetKeys(sampled.GetMaxCurve().curve, {Keyframe(0, 1), Keyframe(0.5f, 3), Keyframe(1, 2), Keyframe(2, 9)});
    sampled.RefreshPolynomialForm();
    ASSERT_FALSE(sampled.IsOptimized());
    float slow[4];
    sampled.Evaluate4(t, r, slow);
    for (int i = 0; i < 4; ++i)
    {
        // The two forms compute differently, so they agree only within a tolerance, whereas single
        // and four-lane evaluation of the same form must match exactly.
        EXPECT_NEAR(fast[i], slow[i], 1e-5f) << i;
        EXPECT_EQ(fast[i], curves.Evaluate(t[i], r[i])) << "four lanes and one give the same bits";
    }
    const float lower = 2.0f * curves.GetMinCurve().curve.SampleClamped(0.3f);
    const float upper = 2.0f * curves.GetMaxCurve().curve.SampleClamped(0.3f);
    // The expected value is worked out by hand: sample both curves at 0.3, scale each by 2, then
    // go a quarter of the way from lower to upper.
    EXPECT_NEAR(fast[1], lower + 0.25f * (upper - lower), 1e-5f);
}

TEST(MinMaxCurveTest, RangesOfCurvesIncludeInteriorExtremes)
{
    MinMaxCurve curve;
    curve.Init(kMinMaxCurveCurve, 1.0f);
    // A hump from 0 up and back to 0 with slopes 4 and -4 peaks at 1.
    Keyframe a(0, 0), b(1, 0);
    a.outSlope = 4.0f;
    b.inSlope = -4.0f;
    SetKeys(curve.GetMaxCurve().curve, {a, b});
    curve.RefreshPolynomialForm();
    const auto values = curve.GetValueRange();
    EXPECT_FLOAT_EQ(values.first, 0.0f);
    // Both keys are 0, so a range taken from the keys alone would miss the peak of 1 at t = 0.5.
    EXPECT_FLOAT_EQ(values.second, 1.0f);
    // 4t - 4t²: the integral 2t² - 4t³/3 reaches 2/3 at t = 1.
    const auto integral = curve.GetIntegralRange();
    EXPECT_FLOAT_EQ(integral.first, 0.0f);
    EXPECT_NEAR(integral.second, 2.0f / 3.0f, 1e-5f);
    // The same through the segmented form once the curve no longer fits.
    MinMaxCurve segmented = curve;
    // The two added keys lie on the same hump, since 4t - 4t² is 1 at 0.5 and 0.75 at 0.75, but
    // four keys are too many for the polynomial form.
    SetKeys(segmented.GetMaxCurve().curve, {a, Keyframe(0.5f, 1), Keyframe(0.75f, 0.75f), b});
    segmented.RefreshPolynomialForm();
    ASSERT_FALSE(segmented.IsOptimized());
    EXPECT_GT(segmented.GetIntegralRange().second, 0.5f);
    EXPECT_EQ(curve.GetDoubleIntegralRange().first, 0.0f);
    // Integrating 2t² - 4t³/3 once more gives 2t³/3 - t⁴/3, which is 1/3 at t = 1.
    EXPECT_NEAR(curve.GetDoubleIntegralRange().second, 2.0f / 3.0f - 1.0f / 3.0f, 1e-5f);

    MinMaxCurve constant;
    constant.Init(kMinMaxCurveTwoConstants, 3.0f);
    constant.minScalar = -1.0f;
    // A constant c integrates twice to c * t² / 2, so at t = 1 the bounds -1 and 3 become -0.5 and
    // 1.5.
    EXPECT_EQ(constant.GetDoubleIntegralRange(), std::make_pair(-0.5f, 1.5f));
}

TEST(MinMaxCurveTest, StoredFormRoundTripsAndKeepsOnlyTheCurvesTheModeUses)
{
    MinMaxCurve source;
    source.Init(kMinMaxCurveTwoCurves, 3.0f);
    SetKeys(source.GetMaxCurve().curve, {Keyframe(0, 1), Keyframe(0.4f, 2), Keyframe(1, 0)});
    source.RefreshPolynomialForm();
    // The check runs on the result of each reader, so one failing format is enough to fail the
    // test.
    RoundTripThroughEveryReader(source,
                                [](MinMaxCurve& read)
                                {
                                    EXPECT_EQ(read.minMaxState, kMinMaxCurveTwoCurves);
                                    EXPECT_EQ(read.scalar, 3.0f);
                                    ASSERT_NE(read.MaxCurveIfPresent(), nullptr);
                                    EXPECT_EQ(read.MaxCurveIfPresent()->curve.GetKeyCount(), 3);
                                    EXPECT_TRUE(read.IsOptimized()) << "the flag is rebuilt after reading";
                                    // A random value of 1 selects the maximum curve, whose key at
                                    // 0.4 is 2; times the scalar 3 that is 6.
                                    EXPECT_FLOAT_EQ(read.Evaluate(0.4f, 1.0f), 6.0f);
                                });

    // scalar before minScalar, and a constant mode reads no curve into place.
    MinMaxCurve constant;
    constant.Init(kMinMaxCurveTwoConstants, 7.0f);
    constant.minScalar = 2.0f;
    RoundTripThroughEveryReader(constant,
                                [](MinMaxCurve& read)
                                {
                                    EXPECT_EQ(read.scalar, 7.0f);
                                    EXPECT_EQ(read.minScalar, 2.0f);
                                    EXPECT_EQ(read.MaxCurveIfPresent(), nullptr);
                                });
}

TEST(MinMaxCurveTest, VersionOneTwoConstantsComeFromTheFirstKeys)
{
    MinMaxCurveStoredV1 stored;
    SetKeys(stored.minCurve, {Keyframe(0, 0.5f)});
    SetKeys(stored.maxCurve, {Keyframe(0, 2.0f), Keyframe(1, 9.0f)});
    MinMaxCurve read;
    ReadOlderLayout(stored, read);
    EXPECT_EQ(read.minMaxState, kMinMaxCurveTwoConstants);
    // First key times the stored scalar: 0.5 * 4 = 2 for the minimum and 2 * 4 = 8 for the
    // maximum. The second key, 9, plays no part, and neither does the stored minScalar of 0.
    EXPECT_EQ(read.minScalar, 2.0f);
    EXPECT_EQ(read.scalar, 8.0f);

    MinMaxCurveStoredV1 empty;
    MinMaxCurve fromEmpty;
    ReadOlderLayout(empty, fromEmpty);
    // Without keys there is nothing to multiply, so both constants become 0 and the stored scalar
    // of 4 is not kept.
    EXPECT_EQ(fromEmpty.minScalar, 0.0f);
    EXPECT_EQ(fromEmpty.scalar, 0.0f);
}

TEST(MinMaxCurveTest, AStoredModeOutOfRangeStillEvaluates)
{
    MinMaxCurveStoredV1 stored;
    // Matches no known mode. The stored curves have no keys either, so the result of 2 is a flat 1
    // times the scalar.
    stored.minMaxState = 9;
    stored.scalar = 2.0f;
    MinMaxCurve read;
    ReadOlderLayout(stored, read);
    EXPECT_EQ(read.Evaluate(0.5f, 0.5f), 2.0f) << "the flat curve the flag rebuild made, times the scalar";
}

TEST(MinMaxGradientTest, ModesPickColoursAndGradients)
{
    MinMaxGradient gradient;
    EXPECT_EQ(gradient.MaxGradientIfPresent(), nullptr);
    gradient.SetMode(kMinMaxGradientRandomColor);
    ASSERT_NE(gradient.MaxGradientIfPresent(), nullptr);
    GradientColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    gradient.GetMaxGradient().SetColorKeys(keys, 2);
    // Above state 3 the random value picks the colour, whatever the age.
    EXPECT_EQ(gradient.EvaluateOne(0.0f, 1.0f), ColorRGBA32(0, 0, 255, 255));
    // The first argument is the age and the second the random value. Age 1 with random 0 gives
    // red, the key at 0, so the age has no effect here.
    EXPECT_EQ(gradient.EvaluateOne(1.0f, 0.0f), ColorRGBA32(255, 0, 0, 255));
    // An unknown state above 3 takes the same path as the random colour mode.
    gradient.minMaxState = 7;
    EXPECT_EQ(gradient.EvaluateOne(0.0f, 1.0f), ColorRGBA32(0, 0, 255, 255));

    gradient.SetMode(kMinMaxGradientGradient);
    // The same arguments gave red in random mode; here the age of 1 selects the blue key and the
    // random value is ignored.
    EXPECT_EQ(gradient.EvaluateOne(1.0f, 0.0f), ColorRGBA32(0, 0, 255, 255));

    gradient.SetMode(kMinMaxGradientTwoColors);
    gradient.minColor = ColorRGBAf(0, 0, 0, 0);
    gradient.maxColor = ColorRGBAf(1, 1, 1, 1);
    EXPECT_EQ(gradient.EvaluateOne(0.0f, 1.0f), ColorRGBA32(254, 254, 254, 254)) << "never quite the far colour";
    EXPECT_EQ(gradient.EvaluateOne(0.0f, 0.0f), ColorRGBA32(0, 0, 0, 0));
    // With a weight of 1 the 8-bit blend stops one step short in either direction: 0 rises only to
    // 254, and 255 falls only to 1. Equal channels are left as they are.
    EXPECT_EQ(BlendColor8Bit(ColorRGBA32(255, 10, 0, 0), ColorRGBA32(0, 10, 0, 0), 1.0f), ColorRGBA32(1, 10, 0, 0));
}

TEST(MinMaxGradientTest, StoredFormRoundTripsAndVersionOneColoursAreBytes)
{
    MinMaxGradient source;
    source.SetMode(kMinMaxGradientTwoGradients);
    // This mode evaluates gradients, yet the colours are stored as well and must survive the trip.
    source.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    GradientColorKey keys[2] = {{ColorRGBAf(0, 1, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    source.GetMinGradient().SetColorKeys(keys, 2);
    RoundTripThroughEveryReader(source,
                                [](MinMaxGradient& read)
                                {
                                    EXPECT_EQ(read.minMaxState, kMinMaxGradientTwoGradients);
                                    EXPECT_EQ(read.minColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
                                    ASSERT_NE(read.MinGradientIfPresent(), nullptr);
                                    EXPECT_EQ(read.MinGradientIfPresent()->EvaluateColor32(0.0f),
                                              ColorRGBA32(0, 255, 0, 255));
                                });

    MinMaxGradientStoredV1 stored;
    MinMaxGradient read;
    ReadOlderLayout(stored, read);
    // The upgrade divides each byte by 255: 128 becomes 128/255, and in the maximum colour 51
    // becomes 0.2.
    EXPECT_EQ(read.minColor, ColorRGBAf(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(read.maxColor, ColorRGBAf(0, 0.2f, 1, 1));
}
} // namespace
