// Math, curve, random and hash natives through declarations of the script
// side's shape.
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Random.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "artifacts/generated/common/runtime/MathNatives.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Natives for quaternions, matrices, random numbers, hashes and curves are called with small
// inputs whose results can be worked out by hand. The base fixture saves the global random state
// and puts it back, so tests may set the generator freely. The curve fixture builds on it:
// MakeCurve has Init attach a native curve to a script wrapper, tests read it through Evaluate or
// CurveOf, and Cleanup must free it before the wrapper goes.
class MathNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // A copy, not a reference: the tests overwrite the global state and TearDown writes this
        // copy back.
        m_Saved = GetGlobalRandomState();
    }
    void TearDown() override { GetGlobalRandomState() = m_Saved; }

    static void SetRandomState(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
    {
        RandomState& state = GetGlobalRandomState();
        state.x = x;
        state.y = y;
        state.z = z;
        state.w = w;
    }

    RandomState m_Saved;
};

// Plain length with no normalising, so it can show whether a native kept the scale of its input.
float MathNativesLength(const Quaternionf& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

TEST_F(MathNativesTest, QuaternionNativesFollowTheirRules)
{
    static InternalCall<void(float, Vector3f*, Quaternionf*)> s_AngleAxis(
        "VeltoEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)");
    static InternalCall<void(Quaternionf*, Quaternionf*)> s_Inverse(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Inverse(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&)");
    static InternalCall<void(Quaternionf*, Quaternionf*, float, Quaternionf*)> s_Slerp(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Slerp(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&,System.Single,"
        "VeltoEngine.Quaternion&)");

    // The axis has length 2, yet the result is that of a unit axis: half of 90 degrees is 45,
    // whose sine and cosine are both 0.7071068.
    Vector3f axis(0.0f, 0.0f, 2.0f);
    Quaternionf q;
    s_AngleAxis(90.0f, &axis, &q);
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.7071068f);
    EXPECT_FLOAT_EQ(q.w, 0.7071068f);
    // A zero axis has no direction and gives the identity. q still holds the earlier rotation, so
    // the native must really write it.
    Vector3f zero(0.0f, 0.0f, 0.0f);
    s_AngleAxis(90.0f, &zero, &q);
    EXPECT_EQ(q, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));

    // Length 2, since 1.2 and 1.6 are the sides of a right triangle with hypotenuse 2. The inverse
    // only negates x, y and z; dividing by the squared length would give length 0.5. Source and
    // target are the same object, so writing in place must work too.
    Quaternionf twice(0.0f, 2.0f * 0.6f, 0.0f, 2.0f * 0.8f);
    s_Inverse(&twice, &twice);
    EXPECT_FLOAT_EQ(MathNativesLength(twice), 2.0f) << "no normalisation";
    EXPECT_FLOAT_EQ(twice.y, -1.2f);

    Quaternionf from(0.0f, 0.0f, 0.0f, 1.0f);
    Quaternionf to(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    Quaternionf atOne;
    Quaternionf beyond;
    s_Slerp(&from, &to, 1.0f, &atOne);
    // A factor above 1 is clamped, so 1.5 gives exactly the result of 1.
    s_Slerp(&from, &to, 1.5f, &beyond);
    EXPECT_EQ(atOne, beyond);
}

TEST_F(MathNativesTest, LookRotationWithAZeroForwardLogsAPlainMessageAndGivesTheIdentity)
{
    static InternalCall<void(Vector3f*, Vector3f*, Quaternionf*)> s_LookRotation(
        "VeltoEngine.Quaternion::INTERNAL_CALL_LookRotation(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "VeltoEngine.Quaternion&)");
    Vector3f zero(0.0f, 0.0f, 0.0f);
    Vector3f up(0.0f, 1.0f, 0.0f);
    // Starts away from the identity, so the check below proves that the native wrote the result.
    Quaternionf q(1.0f, 2.0f, 3.0f, 4.0f);
    ScopedLogCapture log;
    s_LookRotation(&zero, &up, &q);
    EXPECT_EQ(q, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Look rotation viewing vector is zero"});
    EXPECT_TRUE(log.Errors().empty());

    // Straight up with up (0, 1, 0): the builder refuses, the shortest turn
    // from (0, 0, 1) is taken.
    Vector3f above(0.0f, 3.0f, 0.0f);
    s_LookRotation(&above, &up, &q);
    // Turning the forward axis by q tests where it points without fixing the roll around it, which
    // a view direction parallel to up leaves open.
    const Vector3f forward = RotateVectorByQuat(q, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
}

TEST_F(MathNativesTest, TransposeMayWriteOverItsSource)
{
    static InternalCall<void(Matrix4x4f*, Matrix4x4f*)> s_Transpose(
        "VeltoEngine.Matrix4x4::INTERNAL_CALL_Transpose(VeltoEngine.Matrix4x4&,VeltoEngine.Matrix4x4&)");
    Matrix4x4f m;
    // Each element holds its own index, so its origin can be read off after the move.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = static_cast<float>(i);
    s_Transpose(&m, &m);
    // Element column * 4 + row must now hold row * 4 + column: index 1 holds 4 and index 4 holds
    // 1. Copying element by element onto the same matrix without a temporary would lose one of
    // each pair.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(m.m_Data[column * 4 + row], static_cast<float>(row * 4 + column));
}

TEST_F(MathNativesTest, RandomNativesFollowTheGeneratorFromAKnownState)
{
    static InternalCall<float()> s_Value("VeltoEngine.Random::get_value()");
    static InternalCall<float(float, float)> s_Range("VeltoEngine.Random::Range(System.Single,System.Single)");
    static InternalCall<int32_t(int32_t, int32_t)> s_RangeInt(
        "VeltoEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    // From (1, 2, 3, 4) the first output is 2061.
    const float kUnit = std::bit_cast<float>(0x34000001u);
    // The state is set again before each draw, so each check starts from the same first output,
    // 2061.
    SetRandomState(1, 2, 3, 4);
    EXPECT_EQ(s_Value(), 2061.0f * kUnit);
    SetRandomState(1, 2, 3, 4);
    // The float range counts down from its upper end: the unit value is taken off 1.
    EXPECT_EQ(s_Range(0.0f, 1.0f), 1.0f - 2061.0f * kUnit);
    SetRandomState(1, 2, 3, 4);
    // 0 + 2061 % 10 = 1.
    EXPECT_EQ(s_RangeInt(0, 10), 1);
    SetRandomState(1, 2, 3, 4);
    // With the bounds reversed the remainder is subtracted from the first one: 10 - 2061 % 10 = 9.
    EXPECT_EQ(s_RangeInt(10, 0), 9);
    SetRandomState(1, 2, 3, 4);
    EXPECT_EQ(s_RangeInt(5, 5), 5);
    // Still the first output of the state set above, so the call with equal bounds drew nothing.
    EXPECT_EQ(s_Value(), 2061.0f * kUnit) << "an empty range does not step";

    // The full range and its reverse: unsigned arithmetic, nothing undefined.
    for (int i = 0; i < 16; ++i)
    {
        // The width of this range is 4294967295, which does not fit a signed int.
        s_RangeInt(INT_MIN, INT_MAX);
        const int32_t reverse = s_RangeInt(INT_MAX, INT_MIN);
        // The remainder is at most 4294967294, so counting down from INT_MAX stops at INT_MIN + 1;
        // the second bound is never reached.
        EXPECT_GT(reverse, INT_MIN);
    }
}

TEST_F(MathNativesTest, Hash128TextIsTheBytesInMemoryOrder)
{
    static InternalCall<System::String*(uint32_t, uint32_t, uint32_t, uint32_t)> s_ToString(
        "VeltoEngine.Hash128::Internal_Hash128ToString(System.UInt32,System.UInt32,System.UInt32,System.UInt32)");
    // The low byte comes first: 1 is stored as 01 00 00 00, and the other three words add 24 zeros
    // to make 32 digits.
    EXPECT_EQ(s_ToString(1, 0, 0, 0)->ToUtf8(), "01" + std::string(30, '0'));
    EXPECT_EQ(s_ToString(0x12345678u, 0, 0, 0xABu)->ToUtf8(), "78563412" + std::string(16, '0') + "ab000000");
}

class CurveNativesTest : public MathNativesTest
{
protected:
    using Self = System::Object*;

    // A curve wrapper built by Init from the keys; any native-handle wrapper
    // serves as its script object.
    Ref<VeltoEngine::AsyncOperation> MakeCurve(const std::vector<Keyframe>& keys, bool nullArray = false)
    {
        static InternalCall<void(Self, System::Array*)> s_Init(
            "VeltoEngine.AnimationCurve::Init(VeltoEngine.Keyframe[])");
        Ref<VeltoEngine::AsyncOperation> wrapper = New<VeltoEngine::AsyncOperation>();
        // Stays null when nullArray is set, so Init is also tried without an array; that curve has
        // no keys and evaluates to 0.
        System::Array* array = nullptr;
        if (!nullArray)
        {
            // The script side's Keyframe is not declared here; any 16-byte
            // value type lays its elements out the same way.
            ScriptingClassPtr keyframeClass = ScriptingClassCacheInstance()->vector4;
            EXPECT_NE(keyframeClass, nullptr);
            array = NewScriptArray(keyframeClass, keys.size());
            // Keys are written straight into the array's storage, so the element stride must equal
            // the size of the native Keyframe.
            for (size_t i = 0; i < keys.size(); ++i)
                *static_cast<Keyframe*>(ArrayElementAddress(array, i, sizeof(Keyframe))) = keys[i];
        }
        s_Init(wrapper.Get(), array);
        return wrapper;
    }

    // The reference points at the curve owned through the wrapper's handle and is valid only until
    // Cleanup.
    static AnimationCurve& CurveOf(const Ref<VeltoEngine::AsyncOperation>& wrapper)
    {
        return *static_cast<AnimationCurve*>(wrapper->m_NativeOperation);
    }

    static void Cleanup(const Ref<VeltoEngine::AsyncOperation>& wrapper)
    {
        static InternalCall<void(Self)> s_Cleanup("VeltoEngine.AnimationCurve::Cleanup()");
        s_Cleanup(wrapper.Get());
        // The stand-in wrapper is an operation's: its finaliser would give the
        // freed curve back as an operation.
        wrapper->m_NativeOperation = nullptr;
    }

    static InternalCall<float(Self, float)>& Evaluate()
    {
        static InternalCall<float(Self, float)> s_Evaluate("VeltoEngine.AnimationCurve::Evaluate(System.Single)");
        return s_Evaluate;
    }
};

// Both slopes are zero, so a key has a flat tangent on either side.
Keyframe CurveNativesKey(float time, float value)
{
    Keyframe key(time, value);
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    return key;
}

TEST_F(CurveNativesTest, EvaluateOfOneKeyIsItsValueOfNoneZeroAndOfANullWrapperRaises)
{
    Ref<VeltoEngine::AsyncOperation> one = MakeCurve({CurveNativesKey(2.0f, 7.5f)});
    // Before, at and after the key's time 2: with a single key the time makes no difference.
    for (float time : {-10.0f, 2.0f, 100.0f})
        EXPECT_EQ(Evaluate()(one.Get(), time), 7.5f) << time;
    Ref<VeltoEngine::AsyncOperation> none = MakeCurve({}, true);
    EXPECT_EQ(Evaluate()(none.Get(), 1.0f), 0.0f);
    // A null self and a wrapper whose handle was never set raise the same exception with the same
    // message.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { Evaluate()(nullptr, 0.0f); }), "GetRef");
    Ref<VeltoEngine::AsyncOperation> empty = New<VeltoEngine::AsyncOperation>();
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { Evaluate()(empty.Get(), 0.0f); }), "GetRef");
    Cleanup(one);
    Cleanup(none);
    Cleanup(empty);
}

TEST_F(CurveNativesTest, InitSortsKeysByTimeAndPutsNaNTimesLast)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Enough keys that the sort takes its partitioning path, with NaN times
    // spread among them: an inconsistent comparison would walk off the array.
    std::vector<Keyframe> keys;
    // Multiples of 5 from 0 to 60 get NaN, 13 of the 64 keys. Since 37 is odd, (i * 37) % 64 gives
    // no time twice, and the order is well mixed: 37, 10, 47 for i = 1, 2, 3.
    for (int i = 0; i < 64; ++i)
        keys.push_back(CurveNativesKey(i % 5 == 0 ? nan : static_cast<float>((i * 37) % 64), static_cast<float>(i)));
    Ref<VeltoEngine::AsyncOperation> wrapper = MakeCurve(keys);
    const AnimationCurve& curve = CurveOf(wrapper);
    ASSERT_EQ(curve.GetKeyCount(), 64);
    int finite = 0;
    // Stops at the first NaN, so one placed among the numbers would leave the count short of 51.
    while (finite < 64 && !std::isnan(curve.GetKey(finite).time))
        ++finite;
    EXPECT_EQ(finite, 64 - 13);
    for (int i = 1; i < finite; ++i)
        EXPECT_LE(curve.GetKey(i - 1).time, curve.GetKey(i).time) << i;
    for (int i = finite; i < 64; ++i)
        EXPECT_TRUE(std::isnan(curve.GetKey(i).time)) << i;
    // Init also sets the curve's other fields, the clamped wrap mode and the rotation order, and
    // not only its keys.
    EXPECT_EQ(curve.m_PreInfinity, kCurveWrapClamp);
    EXPECT_EQ(curve.m_RotationOrder, 4);
    Cleanup(wrapper);
}
} // namespace
