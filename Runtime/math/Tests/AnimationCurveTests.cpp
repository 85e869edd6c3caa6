/*
 * Checks sampling, time wrapping, segment caching and key editing of animation curves. Most curves
 * come from MakeCurve, and many samples are compared with ReferenceValue, a plain Hermite
 * evaluation that uses no cache. Sample and SampleClamped keep separate caches in the curve, and
 * Sample can use a segment record supplied by the caller instead. The tests read those caches
 * directly, and one alters a cached coefficient, to show where a value came from. Several tests
 * sample before editing the keys, so that a segment left over from the old keys would give a wrong
 * value.
 */
#include "Runtime/math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
// Plays three parts below: as a slope it makes a segment constant, as a cache end it leaves the
// range open, and as a cache start it marks a cache that holds no segment.
const float kInf = std::numeric_limits<float>::infinity();

Keyframe Key(float time, float value, float inSlope, float outSlope)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Appends the keys as given, without going through InsertKey, so a test can build curves with
// duplicate or non-finite times.
AnimationCurve MakeCurve(const std::vector<Keyframe>& keys, int pre = kCurveWrapClamp, int post = kCurveWrapClamp)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.PushBack(key);
    curve.m_PreInfinity = pre;
    curve.m_PostInfinity = post;
    // The keys and wrap modes were written straight to the fields, so the cache is reset by hand
    // once they are all in place.
    curve.ResetSegmentCache();
    return curve;
}

// The Hermite form between the keys around t (inside the key range).
float ReferenceValue(const std::vector<Keyframe>& keys, float t)
{
    // Needs at least two keys. The walk stops at the second to last key so that keys[i + 1]
    // exists, and a time equal to an inner key selects the segment that starts there: 1.25 in
    // kWavyKeys gives i = 2.
    size_t i = 0;
    while (i + 2 < keys.size() && keys[i + 1].time <= t)
        ++i;
    const Keyframe& l = keys[i];
    const Keyframe& r = keys[i + 1];
    // Must come before the cubic: at s = 0 the slope weight is 0, and 0 times infinity would give
    // NaN.
    if (l.outSlope == kInf || r.inSlope == kInf)
        return l.value;
    // Slopes are per unit of time while s runs from 0 to 1, hence the factor dx on both slope
    // terms. For flat keys (0, 0) and (2, 4), t = 0.5 gives s = 0.25, h01 = 0.15625 and a value of
    // 0.625.
    const float dx = r.time - l.time;
    const float s = (t - l.time) / dx;
    const float h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const float h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * l.value + h10 * dx * l.outSlope + h01 * r.value + h11 * dx * r.inSlope;
}

// The spacing is uneven and the key at 0.5 has different in and out slopes, so swapping the two
// sides or dropping the segment length changes the samples.
const std::vector<Keyframe> kWavyKeys = {Key(0.0f, 1.0f, 0.0f, 2.0f), Key(0.5f, -1.0f, -3.0f, 1.0f),
                                         Key(1.25f, 2.0f, 0.5f, 0.5f), Key(2.0f, 0.0f, -1.0f, 0.0f)};
} // namespace

TEST(AnimationCurveTest, LinearSlopesSampleTheLineAndReuseTheCache)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)});
    EXPECT_NEAR(curve.Sample(0.5f), 0.5f, 1e-6f);
    // After a miss the cache covers the whole segment, from one key time to the next.
    EXPECT_EQ(curve.m_Cache.start, 0.0f);
    EXPECT_EQ(curve.m_Cache.end, 1.0f);

    // A sample inside the cached segment evaluates the cached cubic and nothing
    // else: a marked constant term shows through.
    curve.m_Cache.coefficients[3] += 10.0f;
    EXPECT_NEAR(curve.Sample(0.6f), 10.6f, 1e-5f);
}

TEST(AnimationCurveTest, SamplesMatchHermiteInAnyOrder)
{
    // Forward steps, backward steps and far jumps exercise every search path.
    AnimationCurve curve = MakeCurve(kWavyKeys);
    // Kept across the loop, so each call starts from the segment that the previous time left in
    // it.
    AnimationCurve::Segment own;
    const float times[] = {0.0f, 0.1f, 0.6f, 1.3f, 1.99f, 1.0f, 0.45f, 0.2f, 1.5f, 0.5f, 1.25f, 0.0f, 1.8f, 0.3f};
    for (float t : times)
    {
        EXPECT_NEAR(curve.Sample(t), ReferenceValue(kWavyKeys, t), 1e-4f) << t;
        EXPECT_NEAR(curve.Sample(t, &own), ReferenceValue(kWavyKeys, t), 1e-4f) << t;
        EXPECT_NEAR(curve.SampleClamped(t), ReferenceValue(kWavyKeys, t), 1e-4f) << t;
    }
}

TEST(AnimationCurveTest, ClampModesCacheTheEndValues)
{
    AnimationCurve curve = MakeCurve({Key(0, 2, 0, 0), Key(1, 5, 0, 0)});
    EXPECT_EQ(curve.Sample(5.0f), 5.0f);
    // Past the last key the cached range is open-ended, so it covers all later times too.
    EXPECT_EQ(curve.m_Cache.start, 1.0f);
    EXPECT_EQ(curve.m_Cache.end, kInf);

    EXPECT_EQ(curve.Sample(-3.0f), 2.0f);
    // Before the first key the cached range starts 1000 below the sampled time, here -3 - 1000,
    // and ends at the first key.
    EXPECT_EQ(curve.m_Cache.start, -1003.0f);
    EXPECT_EQ(curve.m_Cache.end, 0.0f);
}

TEST(AnimationCurveTest, RepeatAndPingPongWrapTime)
{
    const std::vector<Keyframe> keys = {Key(0, 0, 0, 0), Key(2, 4, 0, 0)};
    const float at1 = ReferenceValue(keys, 1.0f), at05 = ReferenceValue(keys, 0.5f), at15 = ReferenceValue(keys, 1.5f);
    struct Case
    {
        int mode;
        float time;
        float expected;
    };
    // The keys span 2. Repeat maps 5 to 5 - 2·2 = 1 and -0.5 to 1.5. Ping-pong has a period of 4
    // and runs backwards in its second half, so 3.5 becomes 4 - 3.5 = 0.5, and -0.5 mirrors to
    // 0.5.
    const Case cases[] = {
        {kCurveWrapRepeat, 5.0f, at1},     {kCurveWrapRepeat, -1.0f, at1},
        {kCurveWrapRepeat, -0.5f, at15},   {kCurveWrapPingPong, 3.0f, at1},
        {kCurveWrapPingPong, 5.0f, at1},   {kCurveWrapPingPong, 3.5f, at05},
        {kCurveWrapPingPong, -0.5f, at05}, {3, 5.0f, at1}, // an unknown mode wraps like repeat
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve(keys, c.mode, c.mode);
        EXPECT_NEAR(curve.Sample(c.time), c.expected, 1e-5f) << "mode " << c.mode << " time " << c.time;
        // The first call may have filled the cache, so the same time is sampled again to check
        // that a cached answer agrees.
        EXPECT_NEAR(curve.Sample(c.time), c.expected, 1e-5f) << "again, mode " << c.mode << " time " << c.time;
    }
}

// Loaded data can hold keys that share one time. There is no range to loop
// over: every wrap mode holds the end values, in the cached (repeat) and the
// uncached (ping-pong, unknown modes) paths alike.
TEST(AnimationCurveTest, WrapModesHoldTheEndValuesWhenAllKeysShareOneTime)
{
    const std::vector<Keyframe> keys = {Key(1, 5, 1, 1), Key(1, 9, 1, 1)};
    for (int mode : {int{kCurveWrapRepeat}, int{kCurveWrapPingPong}, 3})
    {
        AnimationCurve curve = MakeCurve(keys, mode, mode);
        for (int pass = 0; pass < 2; ++pass) // the second pass may hit the cache
        {
            // Times before the shared key time give the first key's value; that time itself and
            // later ones give the last key's.
            EXPECT_EQ(curve.Sample(-2.5f), 5.0f) << "mode " << mode << " pass " << pass;
            EXPECT_EQ(curve.Sample(1.0f), 9.0f) << "mode " << mode << " pass " << pass;
            EXPECT_EQ(curve.Sample(4.0f), 9.0f) << "mode " << mode << " pass " << pass;
        }
    }
}

TEST(AnimationCurveTest, InfiniteSlopeMakesTheSegmentConstant)
{
    // Key 1's out-slope steps the segment after it, in the cached and in the
    // uncached (ping-pong) paths.
    const std::vector<Keyframe> keys = {Key(0, 0, 1, 1), Key(1, 3, 1, kInf), Key(2, 7, 1, 1)};
    AnimationCurve curve = MakeCurve(keys, kCurveWrapPingPong, kCurveWrapPingPong);
    EXPECT_EQ(curve.Sample(1.5f), 3.0f);
    EXPECT_EQ(curve.Sample(2.5f), 3.0f); // ping-pong back to 1.5
    // The step belongs to the segment after key 1 only; the one before it has finite slopes and
    // stays a cubic.
    EXPECT_NEAR(curve.Sample(0.5f), ReferenceValue(keys, 0.5f), 1e-5f);

    AnimationCurveVec3 vec;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(1.0f, Vector3f(2, 4, 6));
    // For vectors the step applies per component: x holds 0, while y and z still reach half of 4
    // and 6 at the midpoint.
    a.outSlope = Vector3f(kInf, 0, 0);
    vec.m_Curve.PushBack(a);
    vec.m_Curve.PushBack(b);
    const Vector3f mid = vec.SampleClamped(0.5f);
    EXPECT_EQ(mid.x, 0.0f); // stepped component
    EXPECT_NEAR(mid.y, 2.0f, 1e-5f);
    EXPECT_NEAR(mid.z, 3.0f, 1e-5f);

    AnimationCurveQuat quat;
    KeyframeTpl<Quaternionf> qa(0.0f, Quaternionf(0, 0, 0, 1)), qb(1.0f, Quaternionf(0, 1, 0, 0));
    // The infinite slope sits on z, which is 0 in both keys, so the check below can pass only if y
    // and w are held as well.
    qa.outSlope = Quaternionf(0, 0, kInf, 0);
    quat.m_Curve.PushBack(qa);
    quat.m_Curve.PushBack(qb);
    EXPECT_EQ(quat.SampleClamped(0.5f), Quaternionf(0, 0, 0, 1)); // one component steps all four
}

TEST(AnimationCurveTest, DegenerateCurvesAndTimes)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Sample(1.0f), 0.0f);
    EXPECT_EQ(empty.SampleClamped(1.0f), 0.0f);
    // An empty curve reports an inverted range, with its start above its end, which no curve with
    // finite keys in order can give.
    EXPECT_EQ(empty.GetRange(), std::make_pair(kInf, -kInf));

    AnimationCurve single = MakeCurve({Key(3, 7, 0, 0)});
    EXPECT_EQ(single.Sample(-100.0f), 7.0f);
    EXPECT_EQ(single.SampleClamped(100.0f), 7.0f);

    // A segment bounded by an infinite or NaN key time samples as 0 instead of passing NaN on to
    // the caller.
    EXPECT_EQ(MakeCurve({Key(0, 1, 0, 0), Key(kInf, 2, 0, 0)}).Sample(0.5f), 0.0f);
    EXPECT_EQ(MakeCurve({Key(std::nanf(""), 1, 0, 0), Key(1, 2, 0, 0)}).Sample(0.5f), 0.0f);

    // A NaN time or a caller record with an index from a longer curve must not
    // read outside the keys.
    AnimationCurve curve = MakeCurve(kWavyKeys);
    (void)curve.Sample(std::nanf(""));
    (void)curve.SampleClamped(std::nanf(""));
    AnimationCurve::Segment stale;
    stale.index = 57;
    EXPECT_NEAR(curve.Sample(0.6f, &stale), ReferenceValue(kWavyKeys, 0.6f), 1e-5f);
}

TEST(AnimationCurveTest, SampleClampedHoldsEndValues)
{
    // Repeat is set to show that SampleClamped ignores it: wrapping would take 3 back to 1, but
    // the end value is expected.
    AnimationCurve curve = MakeCurve(kWavyKeys, kCurveWrapRepeat, kCurveWrapRepeat);
    EXPECT_EQ(curve.SampleClamped(2.0f), 0.0f); // the last key time is inside
    EXPECT_EQ(curve.SampleClamped(3.0f), 0.0f);
    EXPECT_EQ(curve.m_ClampCache.start, 2.0f);
    EXPECT_EQ(curve.m_ClampCache.end, kInf);
    EXPECT_EQ(curve.SampleClamped(-1.0f), 1.0f);
    EXPECT_EQ(curve.m_ClampCache.start, -1001.0f);
    // The clamp cache and the wrap cache are separate.
    EXPECT_EQ(curve.m_Cache.start, kInf);
}

TEST(AnimationCurveTest, InsertAndRemoveKeys)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 0, 0), Key(2, 2, 0, 0)});
    (void)curve.Sample(1.0f);
    // Returns the index at which the key landed, so an insertion between the two existing keys
    // gives 1.
    EXPECT_EQ(curve.InsertKey(Key(1, 5, 0, 0)), 1);
    EXPECT_EQ(curve.m_Cache.start, kInf); // reset: the old cubic no longer applies
    EXPECT_EQ(curve.Sample(1.0f), 5.0f);
    EXPECT_EQ(curve.InsertKey(Key(3, 1, 0, 0)), 3);
    EXPECT_EQ(curve.InsertKey(Key(-1, 1, 0, 0)), 0);

    // A key already sits at time 1, so the insertion is refused with -1 and the stored value stays
    // 5.
    EXPECT_EQ(curve.InsertKey(Key(1, 9, 0, 0)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 5);
    EXPECT_EQ(curve.GetKey(2).value, 5.0f);

    // The range is half-open: from times -1, 0, 1, 2, 3 it removes indices 1 and 2, leaving -1, 2,
    // 3.
    curve.RemoveKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, -1.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.GetRange(), std::make_pair(-1.0f, 3.0f));

    ScopedLogCapture capture;
    // A range reaching past the last key is rejected whole: it logs an error and removes nothing,
    // not even the valid index 2.
    curve.RemoveKeys(2, 5);
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"AnimationCurve::RemoveKeys(): range [2, 5) out of bounds (3 keys)"});
    EXPECT_EQ(curve.GetKeyCount(), 3);
}

TEST(AnimationCurveTest, RemoveNonFiniteKeysKeepsOrder)
{
    const float nan = std::nanf("");
    // Two keys go for their times and one for its infinite value, leaving the keys at 0 and 2.
    AnimationCurve curve =
        MakeCurve({Key(0, 1, 0, 0), Key(nan, 2, 0, 0), Key(1, kInf, 0, 0), Key(2, 3, kInf, kInf), Key(kInf, 4, 0, 0)});
    curve.RemoveNonFiniteKeys();
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 3.0f); // infinite slopes are allowed
}

TEST(AnimationCurveTest, ScaleTimeAndMakeLinear)
{
    AnimationCurve curve = MakeCurve(kWavyKeys);
    std::vector<float> before;
    // 0.25 is exact in binary, so this loop and the one below visit the same nine times and
    // before[i++] stays in range.
    for (float t = 0.0f; t <= 2.0f; t += 0.25f)
        before.push_back(curve.Sample(t));
    // Stretching time by 3 has to divide the slopes by 3 as well; otherwise the curve would change
    // shape between the keys.
    curve.ScaleTime(3.0f);
    size_t i = 0;
    for (float t = 0.0f; t <= 2.0f; t += 0.25f)
        EXPECT_NEAR(curve.Sample(t * 3.0f), before[i++], 1e-4f) << t;

    AnimationCurve line = MakeCurve({Key(0, 0, 7, 7), Key(1, 2, 7, 7), Key(3, 0, 7, 7)});
    (void)line.Sample(0.5f);
    // Inner slopes become those of the straight lines, 2 / 1 = 2 and -2 / 2 = -1. The first
    // in-slope and last out-slope border no segment and keep their 7.
    line.MakeLinear();
    EXPECT_EQ(line.GetKey(0).inSlope, 7.0f);
    EXPECT_EQ(line.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(line.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(line.GetKey(1).outSlope, -1.0f);
    EXPECT_EQ(line.GetKey(2).inSlope, -1.0f);
    EXPECT_EQ(line.GetKey(2).outSlope, 7.0f);
    EXPECT_NEAR(line.Sample(0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(line.Sample(2.0f), 1.0f, 1e-6f);
}

TEST(AnimationCurveSetKeysTest, DropsExactlyTheNonFiniteKeysAndKeepsTheRunsOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationCurve curve = MakeCurve({Key(0.0f, 5.0f, 0.0f, 0.0f), Key(1.0f, 5.0f, 0.0f, 0.0f)});
    EXPECT_EQ(curve.Sample(0.5f), 5.0f); // fills the segment cache
    const Keyframe run[] = {Key(3.0f, 1.0f, 0.0f, 0.0f), Key(kInf, 2.0f, 0.0f, 0.0f),  Key(2.0f, nan, 0.0f, 0.0f),
                            Key(1.0f, 3.0f, 0.0f, 0.0f), Key(0.0f, -kInf, 0.0f, 0.0f), Key(0.5f, 4.0f, 0.0f, 0.0f)};
    curve.SetKeys(std::begin(run), std::end(run));
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 3.0f); // still descending: nothing sorts
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(2).time, 0.5f);

    // A null pair is an empty run and clears the curve.
    curve.SetKeys(nullptr, nullptr);
    EXPECT_EQ(curve.GetKeyCount(), 0);
    const Keyframe flat[] = {Key(0.0f, 7.0f, 0.0f, 0.0f), Key(1.0f, 7.0f, 0.0f, 0.0f)};
    curve.SetKeys(std::begin(flat), std::end(flat));
    // The last sample taken before the keys were replaced gave 5, so a segment kept from then
    // would show here.
    EXPECT_EQ(curve.Sample(0.5f), 7.0f); // no stale segment
}

TEST(AnimationCurveSetKeysTest, ShortBorrowedStorageMovesToAnOwnedBlockOfExactlyTheRunsLength)
{
    Keyframe borrowed[2] = {Key(0.0f, 1.0f, 0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f)};
    AnimationCurve curve;
    // The curve now uses the caller's array without owning it. Three keys do not fit in its two
    // slots, so SetKeys has to allocate.
    curve.m_Curve.AssignExternal(borrowed, 2);
    const Keyframe run[] = {Key(0.0f, 2.0f, 0.0f, 0.0f), Key(1.0f, 3.0f, 0.0f, 0.0f), Key(2.0f, 4.0f, 0.0f, 0.0f)};
    curve.SetKeys(std::begin(run), std::end(run));
    EXPECT_TRUE(curve.m_Curve.OwnsData());
    EXPECT_EQ(curve.m_Curve.capacity(), 3u);
    EXPECT_EQ(curve.GetKey(2).value, 4.0f);
    EXPECT_EQ(borrowed[0].value, 1.0f); // the borrowed keys are left alone

    // A run taken from the curve's own keys survives the storage moving.
    curve.SetKeys(&curve.GetKey(1), &curve.GetKey(2) + 1);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).value, 3.0f);
    EXPECT_EQ(curve.GetKey(1).value, 4.0f);
}
