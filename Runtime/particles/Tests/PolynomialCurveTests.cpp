// Cubic forms of particle curves: fitting, integration against a numeric
// reference, the integral ranges and the root solver.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "Runtime/particles/PolynomialCurve.h"

namespace
{
// Builds small curves from literal keys, converts them to the two-segment and the piecewise cubic
// form, and compares the results with values worked out by hand or by numeric integration. A form
// is fitted first, then integrated once or twice in place, and only then asked for the matching
// integral or its range, so a form needed for both is copied or fitted again. The cubic solver is
// tested on its own from a table of coefficients and expected roots.
AnimationCurve CurveOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.SetKeys(keys.begin(), keys.end());
    return curve;
}

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Between two keys the out slope of the left and the in slope of the right one shape the cubic.
// Both are 1 here, equal to the rise, so the cubic reduces to the line v = t; the two outer slopes
// have no part in it.
AnimationCurve Ramp()
{
    return CurveOf({Key(0.0f, 0.0f, 0.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 0.0f)});
}

// Simpson integration of the curve's own sampling, as the reference the
// closed forms must meet.
double NumericIntegral(const AnimationCurve& curve, float multiplier, double t)
{
    // Simpson's rule needs an even number of steps, with weights 1, 4, 2, ..., 4, 1. It is exact
    // for a cubic apart from rounding, so only a pair of steps that straddles a key adds an error
    // of its own.
    const int steps = 2000;
    const double h = t / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double w = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * curve.SampleClamped(float(i * h)) * multiplier;
    }
    return sum * h / 3.0;
}

double NumericDoubleIntegral(const AnimationCurve& curve, float multiplier, double t)
{
    // Each of the 201 samples runs a full inner integration of 2001 samples, about 400,000 curve
    // reads per call, so raising either step count multiplies the cost.
    const int steps = 200;
    const double h = t / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double w = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * NumericIntegral(curve, multiplier, i * h);
    }
    return sum * h / 3.0;
}

// Coefficients of a x³ + b x² + c x + d, highest power first. Only the first count entries of
// roots are compared, in the order the solver must return them: largest first.
struct CubicCase
{
    const char* name;
    float a, b, c, d;
    int count;
    float roots[3];
};
const CubicCase kCubicCases[] = {
    {"ThreeRootsLargestFirst", 1.0f, -6.0f, 11.0f, -6.0f, 3, {3.0f, 2.0f, 1.0f}},
    {"Linear", 0.0f, 0.0f, 2.0f, -4.0f, 1, {2.0f}},
    {"ConstantHasNoRoot", 0.0f, 0.0f, 0.0f, 5.0f, 0, {}},
    {"QuadraticWithoutRealRoot", 0.0f, 1.0f, 0.0f, 1.0f, 0, {}},
    {"OneRealRoot", 1.0f, 0.0f, 0.0f, -8.0f, 1, {2.0f}},
    // g = q = 0 would divide zero by zero in the trigonometric form.
    {"TripleRoot", 1.0f, -3.0f, 3.0f, -1.0f, 3, {1.0f, 1.0f, 1.0f}},
};
class SolveCubicTest : public testing::TestWithParam<CubicCase>
{
};
TEST_P(SolveCubicTest, FindsTheRealRootsInOrder)
{
    const CubicCase& c = GetParam();
    float roots[3] = {};
    // The count must match before the roots are compared. The tolerance is wide for a float
    // because a triple root is very sensitive: a change of 1e-9 in the constant term already moves
    // it by 1e-3.
    ASSERT_EQ(SolveCubic(c.a, c.b, c.c, c.d, roots), c.count);
    for (int i = 0; i < c.count; ++i)
        EXPECT_NEAR(roots[i], c.roots[i], 2e-3f) << "root " << i;
}
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Particles, SolveCubicTest, testing::ValuesIn(kCubicCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TwoSegmentFitTest, DefaultRampIsOneLinearPieceScaled)
{
    TwoSegmentCurve form;
    ASSERT_TRUE(FitTwoSegment(Ramp(), 3.0f, form));
    // Two keys make one piece, yet both segments must carry its coefficients, scaled by the
    // multiplier: 3t on either side of a split at 1.
    for (const CubicSegment* s : {&form.segment0, &form.segment1})
    {
        EXPECT_FLOAT_EQ(s->k3, 0.0f);
        EXPECT_FLOAT_EQ(s->k2, 0.0f);
        EXPECT_FLOAT_EQ(s->k1, 3.0f);
        EXPECT_FLOAT_EQ(s->k0, 0.0f);
    }
    EXPECT_EQ(form.splitTime, 1.0f);
}

TEST(TwoSegmentFitTest, QualifiesOnlyCurvesSpanningZeroToOneWithAtMostThreeKeys)
{
    TwoSegmentCurve form;
    form.splitTime = 0.25f;
    // The last key may miss 1 by a little: 0.00005 is accepted here, 0.0002 is refused below.
    EXPECT_TRUE(FitTwoSegment(CurveOf({Key(0, 0), Key(0.5f, 1), Key(1.00005f, 0)}), 1.0f, form));
    EXPECT_EQ(form.splitTime, 0.5f);

    // Every refused fit must leave its output as it was, so the split time of 0.25 set here has to
    // survive all four refusals.
    TwoSegmentCurve untouched;
    untouched.splitTime = 0.25f;
    EXPECT_FALSE(FitTwoSegment(CurveOf({Key(0, 0), Key(0.5f, 1), Key(1.0002f, 0)}), 1.0f, untouched));
    EXPECT_FALSE(FitTwoSegment(CurveOf({Key(0, 0), Key(0.3f, 1), Key(0.6f, 1), Key(1, 0)}), 1.0f, untouched));
    EXPECT_FALSE(FitTwoSegment(CurveOf({Key(0.1f, 0), Key(1, 1)}), 1.0f, untouched));
    AnimationCurve damaged = CurveOf({Key(0, 0), Key(1, 1)});
    // The time is written straight into the key array. Comparisons with NaN are false, so a check
    // that only rejects times too far from 1 would let it through.
    damaged.m_Curve[1].time = NAN;
    EXPECT_FALSE(FitTwoSegment(damaged, 1.0f, untouched));
    EXPECT_EQ(untouched.splitTime, 0.25f);

    // A single key need not span the range: it is a constant, 2 * 1.5 = 3 at any time. A curve
    // without keys evaluates to 0.
    EXPECT_TRUE(FitTwoSegment(CurveOf({Key(0.4f, 2)}), 1.5f, form));
    EXPECT_EQ(form.Evaluate(0.9f), 3.0f);
    EXPECT_TRUE(FitTwoSegment(AnimationCurve(), 1.5f, form));
    EXPECT_EQ(form.Evaluate(0.9f), 0.0f);
}

TEST(SegmentedFitTest, CountsTheConstantEndsAsSegments)
{
    // Nine keys from 0 to 1 make eight segments, which fit. Starting at 0.1 adds a constant piece
    // before the first key, and that ninth segment is too many.
    AnimationCurve nineFromZero, nineFromTenth;
    for (int i = 0; i < 9; ++i)
    {
        nineFromZero.InsertKey(Key(i / 8.0f, float(i % 2)));
        nineFromTenth.InsertKey(Key(0.1f + 0.9f * i / 8.0f, float(i % 2)));
    }
    EXPECT_TRUE(FitsSegmented(nineFromZero));
    EXPECT_FALSE(FitsSegmented(nineFromTenth));
    PiecewiseCubicCurve form;
    BuildSegmented(nineFromZero, 1.0f, form);
    EXPECT_EQ(form.segmentCount, 8);
    EXPECT_EQ(form.segmentEnd[7], 1.01f);

    // A constant 2 * 0.5 = 1 up to 0.2, one cubic up to 0.8 and a constant 4 * 0.5 = 2 after it
    // make three segments. The last end is 1.01, past the range, so that a time of 1 still falls
    // inside a segment.
    BuildSegmented(CurveOf({Key(0.2f, 2), Key(0.8f, 4)}), 0.5f, form);
    ASSERT_EQ(form.segmentCount, 3);
    EXPECT_EQ(form.segmentEnd[0], 0.2f);
    EXPECT_EQ(form.segmentEnd[1], 0.8f);
    EXPECT_EQ(form.segmentEnd[2], 1.01f);
    EXPECT_FLOAT_EQ(form.Evaluate(0.1f), 1.0f);
    EXPECT_FLOAT_EQ(form.Evaluate(0.9f), 2.0f);
    EXPECT_FLOAT_EQ(form.Evaluate(0.5f), CurveOf({Key(0.2f, 2), Key(0.8f, 4)}).SampleClamped(0.5f) * 0.5f);
}

TEST(CurveIntegrationTest, BothFormsMatchNumericIntegralsOfTheCurve)
{
    const AnimationCurve curve = CurveOf({Key(0, 1, 0, 3), Key(0.4f, 2, -1, -1), Key(1, -1, 2, 2)});
    const float multiplier = 1.5f;
    TwoSegmentCurve once, twice;
    ASSERT_TRUE(FitTwoSegment(curve, multiplier, once));
    // Copied before integrating, because Integrate and DoubleIntegrate each change the form they
    // are called on.
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();
    PiecewiseCubicCurve segOnce, segTwice;
    BuildSegmented(curve, multiplier, segOnce);
    segTwice = segOnce;
    segOnce.Integrate();
    segTwice.DoubleIntegrate();
    // The times include both ends and the key at 0.4, where a form passes from one segment to the
    // next and its integral must continue without a jump.
    for (float t : {0.0f, 0.2f, 0.4f, 0.55f, 0.8f, 1.0f})
    {
        const double integral = NumericIntegral(curve, multiplier, t);
        const double doubleIntegral = NumericDoubleIntegral(curve, multiplier, t);
        EXPECT_NEAR(once.EvaluateIntegral(t), integral, 1e-4) << t;
        EXPECT_NEAR(segOnce.EvaluateIntegral(t), integral, 1e-4) << t;
        EXPECT_NEAR(twice.EvaluateDoubleIntegral(t), doubleIntegral, 1e-4) << t;
        EXPECT_NEAR(segTwice.EvaluateDoubleIntegral(t), doubleIntegral, 1e-4) << t;
    }
    // Lanes past every end keep the last segment rather than jumping.
    EXPECT_NEAR(segOnce.EvaluateIntegral(1.0000001f), segOnce.EvaluateIntegral(1.0f), 1e-5);
}

TEST(CurveIntegrationTest, RangesCoverTheIntegralsExtremes)
{
    TwoSegmentCurve constant;
    ASSERT_TRUE(FitTwoSegment(CurveOf({Key(0.5f, -1)}), 1.0f, constant));
    constant.Integrate();
    // The integral of -1 is -t, which falls from 0 to -1. The upper bound is thus the starting
    // value 0, which the range must include although the curve is negative throughout.
    const auto range = IntegralRange(constant);
    EXPECT_FLOAT_EQ(range.first, -1.0f);
    EXPECT_FLOAT_EQ(range.second, 0.0f);

    // 1 - 2t: the integral t - t² peaks at 0.25 (t = 0.5) and returns to 0.
    const AnimationCurve falling = CurveOf({Key(0, 1, -2, -2), Key(1, -1, -2, -2)});
    TwoSegmentCurve two;
    PiecewiseCubicCurve segmented;
    ASSERT_TRUE(FitTwoSegment(falling, 1.0f, two));
    BuildSegmented(falling, 1.0f, segmented);
    two.Integrate();
    segmented.Integrate();
    EXPECT_NEAR(IntegralRange(two).first, 0.0f, 1e-5f);
    EXPECT_NEAR(IntegralRange(two).second, 0.25f, 1e-5f);
    // The segmented form's last piece runs on to 1.01, where t - t² is -0.0101.
    EXPECT_NEAR(IntegralRange(segmented).first, -0.0101f, 1e-5f);
    EXPECT_NEAR(IntegralRange(segmented).second, 0.25f, 1e-5f);
    // Fitted again because Integrate has already changed this form, and the double integral must
    // start from the curve itself.
    ASSERT_TRUE(FitTwoSegment(falling, 1.0f, two));
    two.DoubleIntegrate();
    // t²/2 - t³/3 grows over [0, 1] to 1/6.
    const auto doubleRange = DoubleIntegralRange(two);
    // The slope of the double integral is t - t², which is not negative on [0, 1], so the extremes
    // are at the ends: 0 and 1/2 - 1/3 = 1/6.
    EXPECT_EQ(doubleRange.first, 0.0f);
    EXPECT_NEAR(doubleRange.second, 1.0f / 6.0f, 1e-5f);
}
} // namespace
