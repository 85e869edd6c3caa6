// Natives of the math value types, AnimationCurve, Random and Hash128: the
// parts of the scripting interface's arithmetic that the engine's math
// library provides. Value types cross by reference; every routine may be
// given the same storage for a source and its result.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Random.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/VectorMath.h"
#include "Runtime/memory/MemoryManager.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/MathNatives.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

namespace
{
// The scripting interface's Euler angles follow this rotation order.
constexpr int kMathNativesEulerOrder = 4;
constexpr float kMathNativesPi = 3.14159265358979323846f;

void Vector3RotateTowardsNative(Vector3f* current, Vector3f* target, float maxRadians, float maxMagnitude,
                                Vector3f* result)
{
    *result = RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

// Builds the quaternion from the half angle and divides by the axis length, so the axis need not
// be normalised. For 90 degrees about (0, 2, 0), the length is 2, s is 0.7071 / 2 = 0.3536, and
// the result is (0, 0.7071, 0, 0.7071).
void QuaternionAngleAxisNative(float degrees, Vector3f* axis, Quaternionf* result)
{
    const Vector3f a = *axis;
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // Written as a negated comparison so that a NaN length also takes the identity branch, as a
    // zero axis does.
    if (!(length > 1e-6f))
    {
        *result = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float halfAngle = degrees / 360.0f * 2.0f * kMathNativesPi * 0.5f;
    const float s = std::sin(halfAngle) / length;
    *result = Quaternionf(a.x * s, a.y * s, a.z * s, std::cos(halfAngle));
}

void QuaternionFromToRotationNative(Vector3f* from, Vector3f* to, Quaternionf* result)
{
    *result = QuaternionFromToRotation(*from, *to);
}

// Tries the full look rotation first. If QuaternionLookingAlong refuses the pair, up is dropped
// and the shortest turn from +Z to the viewing direction is used instead. A viewing vector of
// almost no length gives identity and a log message, not an exception.
void QuaternionLookRotationNative(Vector3f* forward, Vector3f* up, Quaternionf* result)
{
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f view = *forward;
    if (!QuaternionLookingAlong(view, *up, rotation))
    {
        // The direction is divided by this length below, so the test against 1e-5 also keeps a
        // zero vector out of the division.
        const float length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
        if (length > 1e-5f)
        {
            Matrix3x3f matrix;
            matrix.FromToRotation(Vector3f(0.0f, 0.0f, 1.0f),
                                  Vector3f(view.x / length, view.y / length, view.z / length));
            rotation = QuaternionFromRotationMatrix(matrix);
        }
        else
        {
            rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            EngineLog("Look rotation viewing vector is zero", 0, "", 0, kLogModeLog, 0);
        }
    }
    *result = rotation;
}

void QuaternionSlerpNative(Quaternionf* a, Quaternionf* b, float t, Quaternionf* result)
{
    // Clamping rules out extrapolation: a t of 1.5 is treated as 1 and a t of -0.5 as 0.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    *result = QuaternionSlerp(*a, *b, t);
}

// The conjugate by flipping sign bits: no division by the squared length, so
// a quaternion that is not of unit length keeps its length.
void QuaternionInverseNative(Quaternionf* q, Quaternionf* result)
{
    const Quaternionf source = *q;
    *result = Quaternionf(-source.x, -source.y, -source.z, source.w);
}

// Scales to unit length for the Euler and axis-angle conversions, which scripts may call with any
// quaternion. (0, 0, 0, 2) becomes (0, 0, 0, 1), and one shorter than 1e-5, such as the all-zero
// default value, becomes identity instead of being divided by almost nothing.
Quaternionf MathNativesNormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Uses the same order constant as QuaternionFromEulerRadNative; the two must agree, or angles
// would not survive a round trip.
void QuaternionToEulerRadNative(Quaternionf* q, Vector3f* result)
{
    *result = QuaternionToEulerOrder(MathNativesNormalizedOrIdentity(*q), kMathNativesEulerOrder);
}

void QuaternionFromEulerRadNative(Vector3f* euler, Quaternionf* result)
{
    *result = QuaternionFromEulerOrder(*euler, kMathNativesEulerOrder);
}

// Splits a rotation into axis and angle through w = cos(angle / 2). With w = 0.7071 the angle is
// 1.5708 and inverse is 1.4142, which scales the vector part back to a unit axis.
void QuaternionToAxisAngleRadNative(Quaternionf* q, Vector3f* axis, float* angle)
{
    const Quaternionf n = MathNativesNormalizedOrIdentity(*q);
    // Rounding in the normalisation can leave w slightly beyond 1, where acos would return NaN.
    const float w = std::clamp(n.w, -1.0f, 1.0f);
    const float radians = 2.0f * std::acos(w);
    *angle = radians;
    // With no rotation the vector part is zero and holds no direction, so the X axis is reported.
    // Leaving here also avoids dividing by zero below when w is 1.
    if (std::fabs(radians) <= 1e-6f)
    {
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    const float inverse = 1.0f / std::sqrt(1.0f - w * w);
    *axis = Vector3f(n.x * inverse, n.y * inverse, n.z * inverse);
}

// The copy makes a call with the same matrix as source and result safe.
void Matrix4x4TransposeNative(Matrix4x4f* m, Matrix4x4f* result)
{
    Matrix4x4f copy = *m;
    copy.Transpose();
    *result = copy;
}

// ---- AnimationCurve ----

AnimationCurve* MathNativesCurveOrRaise(ScriptingObjectPtr self)
{
    void* record = self != nullptr ? NativeHandleOf(self) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return static_cast<AnimationCurve*>(record);
}

// Builds a new native curve from the script's key array and stores it as the object's handle. The
// keys are copied, so later changes to the script array do not affect the curve.
void AnimationCurveInitNative(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    // Checked before the allocation, so a null object raises without leaving a curve behind.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    AnimationCurve* curve = VELTO_NEW(AnimationCurve, kMemAnimation, kMemAnimation);
    curve->m_PreInfinity = kCurveWrapClamp;
    curve->m_PostInfinity = kCurveWrapClamp;
    curve->m_RotationOrder = kMathNativesEulerOrder;
    const int32_t count = ScriptArrayLength(keys);
    // With no keys, element 0 is not addressed, and the sort below gets an empty range, which it
    // accepts.
    if (count > 0)
    {
        const Keyframe* first = static_cast<const Keyframe*>(ArrayElementAddress(keys, 0, sizeof(Keyframe)));
        curve->m_Curve.Resize(static_cast<size_t>(count), true);
        std::copy(first, first + count, curve->m_Curve.data());
    }
    // Scripts may pass keys in any order, so they are sorted here. The segment cache is reset only
    // after that, once the keys are in their final places.
    SortCurveKeysByTime(curve->m_Curve.data(), curve->m_Curve.data() + curve->m_Curve.size());
    curve->ResetSegmentCache();
    // The parameterless constructor made a curve already: a second Init
    // replaces it instead of leaking it.
    if (void* previous = NativeHandleOf(self))
        VELTO_DELETE(static_cast<AnimationCurve*>(previous), kMemAnimation);
    SetNativeHandle(self, curve);
}

float AnimationCurveEvaluateNative(ScriptingObjectPtr self, float time)
{
    AnimationCurve* curve = MathNativesCurveOrRaise(self);
    // Passes the curve's own cache, the one Init resets, so calls on one curve share it.
    return curve->Sample(time, &curve->m_Cache);
}

// Called from the wrapper's finaliser; the field is left for it.
void AnimationCurveCleanupNative(ScriptingObjectPtr self)
{
    // Unlike Evaluate, a null object or an empty handle is simply skipped here, with no exception.
    void* record = self != nullptr ? NativeHandleOf(self) : nullptr;
    if (record != nullptr)
        VELTO_DELETE(static_cast<AnimationCurve*>(record), kMemAnimation);
}

// ---- Random ----

float MathNativesUnit(uint32_t output)
{
    const float kScale = std::bit_cast<float>(0x34000001u);
    return static_cast<float>(output & 0x7FFFFFu) * kScale;
}

float RandomGetValueNative()
{
    return GetGlobalRandomState().NextFloat();
}

float RandomRangeNative(float min, float max)
{
    const float u = GetGlobalRandomState().NextFloat();
    // The weight u belongs to min, so u = 0 gives max and u = 1 gives min. For the range 2 to 10,
    // u = 0.25 gives 0.5 + 7.5 = 8. Swapping the terms would change the values a given seed
    // produces.
    return u * min + (1.0f - u) * max;
}

// Differences and remainders in unsigned arithmetic, so the full int range
// has no overflow.
int32_t RandomRangeIntNative(int32_t min, int32_t max)
{
    // Equal bounds would make the remainder divide by zero. This return also leaves the generator
    // where it was, as no number is drawn.
    if (min == max)
        return min;
    const uint32_t output = GetGlobalRandomState().Next();
    const uint32_t umin = static_cast<uint32_t>(min);
    const uint32_t umax = static_cast<uint32_t>(max);
    if (min < max)
        return static_cast<int32_t>(umin + output % (umax - umin));
    return static_cast<int32_t>(umin - output % (umin - umax));
}

// Picks a height z evenly between -1 and 1 and then an angle around the Z axis, which spreads
// points evenly over the surface. A first unit value of 0.5 gives z = 0 and r = 1, a point on the
// equator. The two draws must stay in this order to keep seeded sequences the same.
Vector3f MathNativesOnUnitSphere(float& r, float& angle)
{
    RandomState& state = GetGlobalRandomState();
    const float z = 1.0f - 2.0f * MathNativesUnit(state.Next());
    angle = (1.0f - MathNativesUnit(state.Next())) * 2.0f * kMathNativesPi;
    // The max guards the square root against a slightly negative value from rounding when z is
    // near 1 or -1.
    r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}

void RandomOnUnitSphereNative(Vector3f* result)
{
    float r = 0.0f;
    float angle = 0.0f;
    *result = MathNativesOnUnitSphere(r, angle);
}

void RandomInsideUnitSphereNative(Vector3f* result)
{
    float r = 0.0f;
    float angle = 0.0f;
    const Vector3f onSphere = MathNativesOnUnitSphere(r, angle);
    // A third draw sets the distance from the centre. Its cube root makes the points even by
    // volume: a draw of 0.125 gives radius 0.5, and the half-radius ball holds one eighth of the
    // volume. Without the root, points would crowd the centre.
    const float radius = std::pow(MathNativesUnit(GetGlobalRandomState().Next()), 0.33333334f);
    *result = Vector3f(onSphere.x * radius, onSphere.y * radius, onSphere.z * radius);
}

ScriptingStringPtr Hash128ToStringNative(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const core::string text = HexOfFourWords(a, b, c, d);
    return NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()));
}
} // namespace

// Shared key ordering, used by AnimationCurveInitNative. std::sort is not stable, so keys with
// equal times may change places.
void SortCurveKeysByTime(Keyframe* first, Keyframe* last)
{
    // A NaN time compares false both ways, which breaks the sort's ordering
    // and lets it run past the array; such keys sort last instead.
    std::sort(first, last,
              [](const Keyframe& a, const Keyframe& b)
              {
                  // Two NaN times compare as equal, which the ordering needs. Times 2, NaN, 0 end
                  // up as 0, 2, NaN.
                  if (std::isnan(a.time))
                      return false;
                  return std::isnan(b.time) || a.time < b.time;
              });
}

// An ampersand in a parameter list stands for a pointer in the C++ function, including the
// trailing result that many of these write. AnimationCurve's members take self in C++ without
// listing it, so Evaluate lists only System.Single.
void RegisterMathNatives()
{
    RegisterEngineNative("VeltoEngine.Vector3::INTERNAL_CALL_RotateTowards",
                         "VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,System.Single,VeltoEngine.Vector3&",
                         &Vector3RotateTowardsNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_AngleAxis",
                         "System.Single,VeltoEngine.Vector3&,VeltoEngine.Quaternion&", &QuaternionAngleAxisNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_FromToRotation",
                         "VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.Quaternion&",
                         &QuaternionFromToRotationNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_LookRotation",
                         "VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.Quaternion&",
                         &QuaternionLookRotationNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_Slerp",
                         "VeltoEngine.Quaternion&,VeltoEngine.Quaternion&,System.Single,VeltoEngine.Quaternion&",
                         &QuaternionSlerpNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_Inverse",
                         "VeltoEngine.Quaternion&,VeltoEngine.Quaternion&", &QuaternionInverseNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                         "VeltoEngine.Quaternion&,VeltoEngine.Vector3&", &QuaternionToEulerRadNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                         "VeltoEngine.Vector3&,VeltoEngine.Quaternion&", &QuaternionFromEulerRadNative);
    RegisterEngineNative("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad",
                         "VeltoEngine.Quaternion&,VeltoEngine.Vector3&,System.Single&",
                         &QuaternionToAxisAngleRadNative);
    RegisterEngineNative("VeltoEngine.Matrix4x4::INTERNAL_CALL_Transpose",
                         "VeltoEngine.Matrix4x4&,VeltoEngine.Matrix4x4&", &Matrix4x4TransposeNative);
    RegisterEngineNative("VeltoEngine.AnimationCurve::Init", "VeltoEngine.Keyframe[]", &AnimationCurveInitNative);
    RegisterEngineNative("VeltoEngine.AnimationCurve::Evaluate", "System.Single", &AnimationCurveEvaluateNative);
    RegisterEngineNative("VeltoEngine.AnimationCurve::Cleanup", "", &AnimationCurveCleanupNative);
    RegisterEngineNative("VeltoEngine.Random::get_value", "", &RandomGetValueNative);
    RegisterEngineNative("VeltoEngine.Random::Range", "System.Single,System.Single", &RandomRangeNative);
    RegisterEngineNative("VeltoEngine.Random::RandomRangeInt", "System.Int32,System.Int32", &RandomRangeIntNative);
    RegisterEngineNative("VeltoEngine.Random::INTERNAL_get_insideUnitSphere", "VeltoEngine.Vector3&",
                         &RandomInsideUnitSphereNative);
    RegisterEngineNative("VeltoEngine.Random::INTERNAL_get_onUnitSphere", "VeltoEngine.Vector3&",
                         &RandomOnUnitSphereNative);
    RegisterEngineNative("VeltoEngine.Hash128::Internal_Hash128ToString",
                         "System.UInt32,System.UInt32,System.UInt32,System.UInt32", &Hash128ToStringNative);
}
