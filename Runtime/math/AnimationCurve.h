#pragma once
// Keyframed functions of time: float curves (animation, audio roll-off,
// particle parameters, script curves) and the same machinery for Vector3f and
// Quaternionf values.
//
// Between two keys the value is the cubic Hermite spline of their values and
// slopes; an out-slope or in-slope of +infinity makes that segment constant at
// the left key's value. Sampling caches the cubic of the last segment used, so
// samples at nearby times cost one polynomial. Sampling without a cache argument
// writes the curve's own cache: a curve sampled from several threads needs one
// caller-owned segment record per thread. Any direct change to m_Curve must be
// followed by ResetSegmentCache.
#include <cstdint>
#include <utility>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

// Wrap modes outside the key range.
enum CurveWrapMode : int32_t
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

template <typename T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl();
    // Both slopes 0.
    KeyframeTpl(float inTime, const T& inValue);
};

using Keyframe = KeyframeTpl<float>;
static_assert(sizeof(Keyframe) == 16, "time, value, in-slope, out-slope");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "time and three Vector3f");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "time and three Quaternionf");

// One cached segment: for a time x in [start, end) the value is
// d + u·(c + u·(b + u·a)) with u = x - start (coefficients a, b, c, d in order).
template <typename T>
struct AnimationCurveSegment
{
    int32_t index; // left key of the segment; the search hint of the next lookup
    float start;
    float end;
    T coefficients[4];

    AnimationCurveSegment() { Reset(); }
    // Index 0 and a start of +infinity: no time hits it.
    void Reset();
    bool Contains(float time) const { return start <= time && time < end; }
    T Evaluate(float time) const;
};

template <typename T>
class AnimationCurveTpl
{
public:
    using KeyframeType = KeyframeTpl<T>;
    using Segment = AnimationCurveSegment<T>;

    explicit AnimationCurveTpl(MemoryLabel label = kMemDynamicArray);

    void ResetSegmentCache();

    // Evaluation with the wrap modes, for float curves only; see the .cpp for
    // the rules. A curve without keys, or with a non-finite first or last key
    // time, samples as 0.
    float Sample(float time, Segment* cache = nullptr) const;
    // Evaluation that holds the end values outside the key range. A curve
    // without keys gives a zero value.
    T SampleClamped(float time, Segment* cache = nullptr) const;

    // (first key time, last key time), or (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;

    // Keeps the keys sorted; a key at an existing time is refused with -1.
    // Returns the new key's index.
    int InsertKey(const KeyframeType& key);
    // Removes the keys [first, last).
    void RemoveKeys(int first, int last);
    void RemoveNonFiniteKeys();
    // The keys become the finite keys of the run [first, end), unsorted and in
    // the run's order; a short array grows to exactly the run's length.
    void SetKeys(const KeyframeType* first, const KeyframeType* end);
    // Stretches the curve in time: times times factor, slopes over factor.
    void ScaleTime(float factor);
    // Every slope becomes the straight line to the neighbouring key; the first
    // in-slope and the last out-slope stay.
    void MakeLinear();

    int GetKeyCount() const { return int(m_Curve.size()); }
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }

    // Index of the left key of the segment holding time (the binary search is
    // skipped when a key within three of the hint brackets the time), and its
    // right neighbour. Expects at least one key.
    int FindSegmentLeft(float time, int hint) const;
    // Fills segment with the cubic between keys left and right shifted by
    // timeOffset.
    void ComputeSegment(int left, int right, float timeOffset, Segment& segment) const;

    mutable Segment m_Cache;
    mutable Segment m_ClampCache;
    dynamic_array<KeyframeType> m_Curve;
    int32_t m_PreInfinity = kCurveWrapClamp;
    int32_t m_PostInfinity = kCurveWrapClamp;
    int32_t m_RotationOrder = 4;

private:
    void SetConstantSegment(float start, float end, int index, const T& value, Segment& segment) const;
    void ComputeSegmentAt(float time, float timeOffset, Segment& segment) const;
    float EvaluateUncached(float time, int hint) const;
};

// The wrap-mode evaluation exists for float curves only.
template <>
float AnimationCurveTpl<float>::Sample(float time, Segment* cache) const;
template <>
float AnimationCurveTpl<float>::EvaluateUncached(float time, int hint) const;

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVec3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuat = AnimationCurveTpl<Quaternionf>;

extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
extern template struct AnimationCurveSegment<float>;
extern template struct AnimationCurveSegment<Vector3f>;
extern template struct AnimationCurveSegment<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
