/*
 * Sampling turns the key pair around a time into a cubic and keeps it in a segment record, so a
 * later time inside that record's range skips the key search. Sample wraps times outside the keys
 * while SampleClamped holds the end values; both test the record first, then search, build the
 * cubic and evaluate it. Methods that change keys also empty the curve's two own records. Records
 * owned by callers are out of their reach, so a caller must Reset those after an edit. Searching
 * relies on keys in ascending time, which InsertKey maintains and SetKeys leaves to its caller.
 */
#include "Runtime/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/core/EngineLog.h"

namespace
{
// Has three roles here: a slope that marks a stepped segment, the open end of a clamped segment,
// and the start of an empty record that no time can hit.
const float kInfinity = std::numeric_limits<float>::infinity();

// Per-type access to the components of a curve value. Stepped segments are
// decided per component for vectors, but for all four components at once for
// quaternions, whose components only mean something together.
template <typename T>
struct CurveValueTraits;

template <>
struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr bool kStepAllComponents = false;
    // The component index is ignored, which lets scalar curves run through the same per-component
    // loops as vectors.
    static float& Get(float& v, int) { return v; }
    static float Get(const float& v, int) { return v; }
    static float Zero() { return 0.0f; }
};

template <>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr bool kStepAllComponents = false;
    static float& Get(Vector3f& v, int i) { return v[i]; }
    static float Get(const Vector3f& v, int i) { return v[i]; }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};

template <>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr bool kStepAllComponents = true;
    static float& Get(Quaternionf& v, int i) { return v[i]; }
    static float Get(const Quaternionf& v, int i) { return v[i]; }
    // All four components are 0, so this is not the identity rotation. It serves as the additive
    // zero for slopes and coefficients, and is also what SampleClamped returns for a quaternion
    // curve without keys.
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

// first + (time - first) mod range, with a floor-based modulo so that times
// before first wrap as well.
float RepeatTime(float time, float first, float range)
{
    // With first 1 and range 3, time 0 gives -1 - 3 * (-1) = 2 and so returns 3; a truncating fmod
    // would leave it at 0, outside the keys.
    return first + ((time - first) - range * std::floor((time - first) / range));
}

// Folds time into a period of twice the range, then mirrors the second half. With first 0 and
// range 2, time 3 gives m = 3 and returns 2 - |3 - 2| = 1, on the way back; time 5 gives m = 1 and
// returns 1, on the way forward.
float PingPongTime(float time, float first, float range)
{
    const float m = (time - first) - 2.0f * range * std::floor((time - first) / (2.0f * range));
    return first + (range - std::fabs(m - range));
}

// Keys that all share one time leave nothing to loop over: wrapping would
// divide by a zero range and give NaN, so such a curve holds its end values.
int32_t WrapModeForRange(int32_t mode, float first, float last)
{
    // The strict comparison also sends a last time below the first one to clamp, which can occur
    // because SetKeys does not sort.
    return last > first ? mode : kCurveWrapClamp;
}
} // namespace

template <typename T>
KeyframeTpl<T>::KeyframeTpl()
    : time(0.0f)
    , value(CurveValueTraits<T>::Zero())
    , inSlope(CurveValueTraits<T>::Zero())
    , outSlope(CurveValueTraits<T>::Zero())
{
}

template <typename T>
KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
    : time(inTime)
    , value(inValue)
    , inSlope(CurveValueTraits<T>::Zero())
    , outSlope(CurveValueTraits<T>::Zero())
{
}

template <typename T>
void AnimationCurveSegment<T>::Reset()
{
    // Index 0 remains usable as a search hint, since FindSegmentLeft checks it against the key
    // count.
    index = 0;
    start = kInfinity;
    end = kInfinity;
    for (T& coefficient : coefficients)
        coefficient = CurveValueTraits<T>::Zero();
}

template <typename T>
T AnimationCurveSegment<T>::Evaluate(float time) const
{
    using Traits = CurveValueTraits<T>;
    // The cubic is expressed relative to the segment's start, so a segment can be moved by whole
    // loops by changing start and end alone, with the same coefficients.
    const float u = time - start;
    T result;
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        const float a = Traits::Get(coefficients[0], i), b = Traits::Get(coefficients[1], i);
        const float c = Traits::Get(coefficients[2], i), d = Traits::Get(coefficients[3], i);
        Traits::Get(result, i) = d + u * (c + u * (b + u * a));
    }
    return result;
}

template <typename T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemoryLabel label)
    : m_Curve(label)
{
}

// The two records are separate because Sample and SampleClamped can give different values for one
// time outside the keys; a shared record would let one return the other's result. Sample tests its
// record before it reads the wrap modes, so a change to m_PreInfinity or m_PostInfinity needs this
// call too.
template <typename T>
void AnimationCurveTpl<T>::ResetSegmentCache()
{
    m_Cache.Reset();
    m_ClampCache.Reset();
}

template <typename T>
int AnimationCurveTpl<T>::FindSegmentLeft(float time, int hint) const
{
    const int count = GetKeyCount();
    const KeyframeType* keys = m_Curve.data();
    // A caller-owned record may hold an index from another curve or an older
    // key set: only an index inside this curve is used as a hint.
    if (hint >= 0 && hint < count)
    {
        if (time > keys[hint].time)
        {
            // Looks for the first later key among the next three. With keys at 0, 1, 2, 3, hint 0
            // and time 2.5, the key at 3 stops the loop and 2 is returned. Without a match the
            // binary search below takes over.
            for (int i = hint + 1; i <= hint + 3 && i < count; ++i)
                if (keys[i].time > time)
                    return i - 1;
        }
        else
        {
            for (int i = hint; i >= hint - 2 && i >= 0; --i)
                if (keys[i].time <= time)
                    return i;
        }
    }
    const KeyframeType* upper =
        std::upper_bound(keys, keys + count, time, [](float t, const KeyframeType& key) { return t < key.time; });
    // A time before the first key (or NaN) would give -1; the first segment is
    // the only one that exists there.
    return std::max(int(upper - keys) - 1, 0);
}

template <typename T>
void AnimationCurveTpl<T>::ComputeSegment(int left, int right, float timeOffset, Segment& segment) const
{
    using Traits = CurveValueTraits<T>;
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    segment.index = left;
    segment.start = l.time + timeOffset;
    segment.end = r.time + timeOffset;

    // The lower bound keeps the divisions finite when both keys share a time, or when left and
    // right are the same key, as happens at the last key.
    const float dx = std::max(r.time - l.time, 0.0001f);
    const float invDx2 = 1.0f / (dx * dx);
    bool allStepped = false;
    // One stepped component holds the whole quaternion; otherwise some components would stay fixed
    // while others moved, giving a rotation that belongs to neither key.
    if constexpr (Traits::kStepAllComponents)
    {
        for (int i = 0; i < Traits::kComponents; ++i)
            if (Traits::Get(l.outSlope, i) == kInfinity || Traits::Get(r.inSlope, i) == kInfinity)
                allStepped = true;
    }
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        const float m1 = Traits::Get(l.outSlope, i);
        const float m2 = Traits::Get(r.inSlope, i);
        const float dy = Traits::Get(r.value, i) - Traits::Get(l.value, i);
        float& a = Traits::Get(segment.coefficients[0], i);
        float& b = Traits::Get(segment.coefficients[1], i);
        float& c = Traits::Get(segment.coefficients[2], i);
        Traits::Get(segment.coefficients[3], i) = Traits::Get(l.value, i);
        if (allStepped || m1 == kInfinity || m2 == kInfinity)
        {
            a = b = c = 0.0f;
            continue;
        }
        // Hermite form rewritten as powers of u. For values 0 to 1 over dx = 2 with zero slopes, a
        // = 0.25 * (-2) / 2 = -0.25, b = 0.25 * 3 = 0.75 and c = 0, so u = 1 gives 0.5 and u = 2
        // gives 1.
        a = invDx2 * (m1 * dx + m2 * dx - 2.0f * dy) / dx;
        b = invDx2 * (3.0f * dy - 2.0f * m1 * dx - m2 * dx);
        c = m1;
    }
}

template <typename T>
void AnimationCurveTpl<T>::ComputeSegmentAt(float time, float timeOffset, Segment& segment) const
{
    // The record's old index is read as the hint before ComputeSegment overwrites it, so playback
    // that moves steadily through the keys seldom needs the binary search.
    const int left = FindSegmentLeft(time, segment.index);
    // At the last key there is no right neighbour, so the key is paired with itself; u is then 0
    // and the result is that key's value.
    const int right = std::min(left + 1, GetKeyCount() - 1);
    ComputeSegment(left, right, timeOffset, segment);
}

template <typename T>
void AnimationCurveTpl<T>::SetConstantSegment(float start, float end, int index, const T& value, Segment& segment) const
{
    segment.index = index;
    segment.start = start;
    segment.end = end;
    segment.coefficients[0] = segment.coefficients[1] = segment.coefficients[2] = CurveValueTraits<T>::Zero();
    segment.coefficients[3] = value;
}

// Sample:
// - one key: its value; a cache hit: the cached cubic;
// - after the last key: repeat (1) caches the segment of the wrapped time,
//   shifted by whole loops; clamp (2) caches the last value up to +infinity;
//   other modes (ping-pong) evaluate without the cache;
// - before the first key: the same with the pre mode, a clamp caching the first
//   value over the 1000 time units before the sampled time;
// - inside: the segment of the time.
template <>
float AnimationCurveTpl<float>::Sample(float time, Segment* cache) const
{
    Segment& segment = cache != nullptr ? *cache : m_Cache;
    const int count = GetKeyCount();
    if (count == 1)
        return m_Curve[0].value;
    if (segment.Contains(time))
        return segment.Evaluate(time);
    if (count == 0)
        return 0.0f;

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (!std::isfinite(first) || !std::isfinite(last))
        return 0.0f;
    // Computed before the mode is known. With a zero range this is NaN, but WrapModeForRange then
    // picks clamp, which does not read it.
    const float wrapped = RepeatTime(time, first, last - first);
    const int32_t preMode = WrapModeForRange(m_PreInfinity, first, last);
    const int32_t postMode = WrapModeForRange(m_PostInfinity, first, last);

    if (time >= last)
    {
        if (postMode == kCurveWrapRepeat)
        {
            // Rounding can push the wrapped time slightly past either end, so it is pulled back
            // into the key range before the search.
            const float inside = std::min(std::max(wrapped, first), last);
            // With keys at 0 and 2, time 5 wraps to 1 and the offset is 4, so the cached segment
            // covers [4, 6) and the following samples in that loop hit it directly.
            ComputeSegmentAt(inside, time - inside, segment);
        }
        else if (postMode == kCurveWrapClamp)
        {
            SetConstantSegment(last, kInfinity, count - 1, m_Curve[count - 1].value, segment);
        }
        else
        {
            // The mirrored half of a ping-pong runs backwards, which a forward cubic shifted in
            // time cannot represent. The record stays as it was and lends just its index as a
            // hint.
            return EvaluateUncached(time, segment.index);
        }
    }
    else if (time < first)
    {
        if (preMode == kCurveWrapRepeat)
            ComputeSegmentAt(wrapped, time - wrapped, segment);
        else if (preMode == kCurveWrapClamp)
            SetConstantSegment(time - 1000.0f, first, 0, m_Curve[0].value, segment);
        else
            return EvaluateUncached(time, segment.index);
    }
    else
    {
        ComputeSegmentAt(time, 0.0f, segment);
    }
    return segment.Evaluate(time);
}

// Wraps the time (clamp, ping-pong, or any other mode as repeat), then
// evaluates the Hermite form of the segment directly.
template <>
float AnimationCurveTpl<float>::EvaluateUncached(float time, int hint) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return m_Curve[0].value;

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    const float range = last - first;
    auto wrap = [&](int32_t mode, float clampTime)
    {
        if (mode == kCurveWrapClamp)
            return clampTime;
        if (mode == kCurveWrapPingPong)
            return PingPongTime(time, first, range);
        return RepeatTime(time, first, range);
    };
    if (time < first)
        time = wrap(WrapModeForRange(m_PreInfinity, first, last), first);
    else if (time >= last)
        time = wrap(WrapModeForRange(m_PostInfinity, first, last), last);

    const int left = FindSegmentLeft(time, hint);
    const int right = std::min(left + 1, count - 1);
    const Keyframe& l = m_Curve[left];
    const Keyframe& r = m_Curve[right];
    const float dx = r.time - l.time;
    // A zero dx arises when a clamped time lands on the last key and left equals right; returning
    // here avoids dividing by it below.
    if (dx == 0.0f || l.outSlope == kInfinity || r.inSlope == kInfinity)
        return l.value;

    const float s = (time - l.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return l.value * (2.0f * s3 - 3.0f * s2 + 1.0f) + dx * l.outSlope * (s3 - 2.0f * s2 + s) +
           dx * r.inSlope * (s3 - s2) + r.value * (3.0f * s2 - 2.0f * s3);
}

template <typename T>
T AnimationCurveTpl<T>::SampleClamped(float time, Segment* cache) const
{
    Segment& segment = cache != nullptr ? *cache : m_ClampCache;
    const int count = GetKeyCount();
    if (count == 1)
        return m_Curve[0].value;
    if (segment.Contains(time))
        return segment.Evaluate(time);
    if (count == 0)
        return CurveValueTraits<T>::Zero();

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    // Strictly later, unlike Sample: a time exactly on the last key goes through ComputeSegmentAt,
    // which yields that key's value with an empty range, so nothing is cached for later hits.
    if (time > last)
        SetConstantSegment(last, kInfinity, count - 1, m_Curve[count - 1].value, segment);
    else if (time < first)
        SetConstantSegment(time - 1000.0f, first, 0, m_Curve[0].value, segment);
    else
        ComputeSegmentAt(time, 0.0f, segment);
    return segment.Evaluate(time);
}

template <typename T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted pair is neutral when ranges are merged by minimum and maximum. Otherwise the
    // end keys are taken as the extremes, which holds for keys in time order.
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

template <typename T>
int AnimationCurveTpl<T>::InsertKey(const KeyframeType& key)
{
    ResetSegmentCache();
    const KeyframeType* keys = m_Curve.data();
    // Finds the first key not earlier than the new one. With keys at 0, 1, 3, time 2 goes in at
    // index 2, while time 1 finds its equal and is refused.
    const KeyframeType* position = std::lower_bound(keys, keys + m_Curve.size(), key.time,
                                                    [](const KeyframeType& k, float t) { return k.time < t; });
    const size_t index = size_t(position - keys);
    if (index < m_Curve.size() && m_Curve[index].time == key.time)
        return -1;
    const size_t oldSize = m_Curve.size();
    m_Curve.Insert(index, 1, key);
    if (m_Curve.size() == oldSize)
        return -1; // the allocation failed and has been reported
    return int(index);
}

template <typename T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    ResetSegmentCache();
    if (first < 0 || last < first || last > GetKeyCount())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "AnimationCurve::RemoveKeys(): range [%d, %d) out of bounds (%d keys)", first, last,
                        GetKeyCount());
        return;
    }
    m_Curve.Erase(size_t(first), size_t(last - first));
}

template <typename T>
void AnimationCurveTpl<T>::SetKeys(const KeyframeType* first, const KeyframeType* end)
{
    // A null or reversed run counts as empty and clears the curve.
    const size_t count = first != nullptr && end > first ? size_t(end - first) : 0;
    // A run inside our own keys is copied out before the storage may move.
    const KeyframeType* keys = m_Curve.data();
    std::vector<KeyframeType> copy;
    if (count != 0 && first < keys + m_Curve.size() && end > keys)
    {
        copy.assign(first, end);
        first = copy.data();
    }
    // Checked before anything is changed, so on failure the old keys and their still matching
    // cached segments remain.
    if (m_Curve.capacity() < count && !m_Curve.Reserve(count))
        return; // the allocation failed and has been reported
    m_Curve.Resize(count, true);
    std::copy(first, first + count, m_Curve.data());
    RemoveNonFiniteKeys();
    // RemoveNonFiniteKeys resets the caches just when it drops a key, so the reset for a fully
    // finite run has to happen here.
    ResetSegmentCache();
}

template <typename T>
void AnimationCurveTpl<T>::RemoveNonFiniteKeys()
{
    using Traits = CurveValueTraits<T>;
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const KeyframeType& key = m_Curve[i];
        // Slopes are left out of the test on purpose, because an infinite slope is the valid mark
        // of a stepped segment.
        bool finite = std::isfinite(key.time);
        for (int c = 0; c < Traits::kComponents; ++c)
            finite = finite && std::isfinite(Traits::Get(key.value, c));
        if (finite)
            m_Curve[kept++] = key;
    }
    if (kept != m_Curve.size())
    {
        m_Curve.Resize(kept);
        ResetSegmentCache();
    }
}

template <typename T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    using Traits = CurveValueTraits<T>;
    for (KeyframeType& key : m_Curve)
    {
        key.time *= factor;
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            // Slopes are value per time, so they shrink as time stretches: with factor 2, a key at
            // 3 moves to 6 and a slope of 4 becomes 2. An infinite slope stays infinite under a
            // positive finite factor, so steps survive, and such a factor also keeps the key
            // order.
            Traits::Get(key.inSlope, c) /= factor;
            Traits::Get(key.outSlope, c) /= factor;
        }
    }
    ResetSegmentCache();
}

template <typename T>
void AnimationCurveTpl<T>::MakeLinear()
{
    using Traits = CurveValueTraits<T>;
    if (m_Curve.size() < 2)
        return;
    for (size_t i = 0; i + 1 < m_Curve.size(); ++i)
    {
        KeyframeType& a = m_Curve[i];
        KeyframeType& b = m_Curve[i + 1];
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            // Values 1 and 3 at times 0 and 4 give (1 - 3) / (0 - 4) = 0.5. With this slope at
            // both ends, a and b in ComputeSegment cancel to 0, up to rounding, and just the
            // straight line remains. Stepped segments are overwritten too and become linear.
            const float slope = (Traits::Get(a.value, c) - Traits::Get(b.value, c)) / (a.time - b.time);
            Traits::Get(a.outSlope, c) = slope;
            Traits::Get(b.inSlope, c) = slope;
        }
    }
    // The cached cubics were built from the old slopes.
    ResetSegmentCache();
}

// The header declares these instantiations extern, so they must be defined here, after the member
// definitions above. A further value type needs its own CurveValueTraits and a line in both
// places. Sample and EvaluateUncached have definitions for float alone, so the other curves must
// use SampleClamped.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct AnimationCurveSegment<float>;
template struct AnimationCurveSegment<Vector3f>;
template struct AnimationCurveSegment<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
