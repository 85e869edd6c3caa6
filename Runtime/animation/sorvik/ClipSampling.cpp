/*
 * Samples a clip at a given time into a flat array of values and turns those values into a human
 * pose. SampleClip fills a ClipOutput from the streamed, dense and constant parts in that order,
 * with a StreamedClipCache remembering how far the key stream was read. The pose functions then
 * look values up through the clip's slot map. EvaluateClipHumanPose does not sample, so the
 * ClipOutput and the root motion it is given must have been computed before. Outputs and caches
 * come from the caller's allocator and go back to that same one.
 */
#include "Runtime/animation/sorvik/ClipSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/animation/sorvik/HumanPose.h"
#include "Runtime/animation/sorvik/RootMotion.h"
#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
// The blocks adjoin: root 7-13, four goals of 7 slots at 14-41, 55 muscles at 42-96, 20 fingers
// per hand at 97-116 and 117-136, then 8 translations of 3 slots at 137-160, which ends the 161
// slots. A block that changes size moves all those after it.
constexpr int32_t kRootPositionSlot = 7;
constexpr int32_t kRootRotationSlot = 10;
constexpr int32_t kFirstGoalSlot = 14;
constexpr int32_t kGoalSlotStride = 7;
constexpr int32_t kFirstMuscleSlot = 42;
constexpr int32_t kLeftFingerSlot = 97;
constexpr int32_t kRightFingerSlot = 117;
constexpr int32_t kFirstTDoFSlot = 137;

constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;

// Copies the bits instead of casting the pointer, which would break the aliasing rules.
float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Plays the stream forward from where the last call stopped, keeping the latest key of each curve
// in the cache, then evaluates those keys. Steady forward playback thus reads only the new frames,
// and a repeated time reads none.
void SampleStreamed(const StreamedClip& streamed, float time, StreamedClipCache& cache, float* out, uint32_t outCount)
{
    if (time != cache.lastTime)
    {
        // Keys can only be replayed forwards, so a step back in time starts again from the first
        // frame.
        if (time < cache.lastTime)
        {
            cache.lastTime = -std::numeric_limits<float>::infinity();
            cache.nextFrame = 0;
        }
        const uint32_t* words = streamed.data.data();
        const uint64_t wordCount = streamed.data.size();
        // nextFrame counts bytes, while the walk counts 32-bit words: byte offset 28 is word 7,
        // the frame after a first frame with one key.
        uint64_t position = cache.nextFrame / 4u;
        while (position + kFrameHeaderWords <= wordCount)
        {
            const float frameTime = WordAsFloat(words[position]);
            // The comparison is negated so that a NaN frame time also stops the walk. The loop
            // condition has made sure that both header words exist, so the subtraction cannot go
            // below zero.
            const uint64_t keyCount = words[position + 1];
            // A frame whose keys leave the stream is never taken.
            if (keyCount > (wordCount - position - kFrameHeaderWords) / kKeyWords || !(frameTime <= time))
                break;
            const uint32_t* key = words + position + kFrameHeaderWords;
            for (uint64_t k = 0; k < keyCount; ++k, key += kKeyWords)
            {
                const uint32_t curve = key[0];
                // The cache holds curveCount keys, so a larger index would write past its end.
                if (curve >= cache.curveCount)
                    continue;
                cache.keys[curve] = {frameTime, WordAsFloat(key[1]), WordAsFloat(key[2]), WordAsFloat(key[3]),
                                     WordAsFloat(key[4])};
            }
            position += kFrameHeaderWords + kKeyWords * keyCount;
        }
        cache.nextFrame = static_cast<uint32_t>(std::min<uint64_t>(position * 4u, UINT32_MAX));
        cache.lastTime = time;
    }
    const uint32_t count = std::min({cache.curveCount, streamed.curveCount, outCount});
    for (uint32_t i = 0; i < count; ++i)
    {
        const StreamedClipKey& key = cache.keys[i];
        const float u = time - key.time;
        // Horner form of the cubic: with a = 0, b = 1, c = 2, d = 3 and u = 2 it gives ((0 + 1) *
        // 2 + 2) * 2 + 3 = 11.
        out[i] = ((key.a * u + key.b) * u + key.c) * u + key.d;
    }
}

// Interpolates linearly between the two frames around the time. The sample array is checked again
// here, so a part whose frames are not covered gives zeros instead of reading past the array.
void SampleDense(const DenseClip& dense, float time, float* out, uint32_t outCount)
{
    const uint32_t curves = std::min(dense.m_CurveCount, outCount);
    const uint64_t needed = static_cast<uint64_t>(std::max(dense.m_FrameCount, 0)) * dense.m_CurveCount;
    if (dense.m_FrameCount <= 0 || dense.m_SampleArray.size() < needed)
    {
        std::fill(out, out + curves, 0.0f);
        return;
    }
    // Position in frames: 0.75 s past m_BeginTime at 3 frames per second gives 2.25, so frames 2
    // and 3 are mixed with f = 0.25.
    const float p = (time - dense.m_BeginTime) * dense.m_SampleRate;
    float whole = 0.0f;
    float f = std::modf(p, &whole);
    if (!std::isfinite(f))
        f = 0.0f;
    // From the last frame on, both indices clamp to it, the difference is 0 and the final value is
    // held.
    const float last = static_cast<float>(dense.m_FrameCount - 1);
    auto frame = [last](float n) -> uint64_t { return static_cast<uint64_t>(std::clamp(n, 0.0f, last)); };
    // NaN clamps to NaN: take frame 0 then.
    const uint64_t i0 = std::isnan(whole) ? 0 : frame(whole);
    const uint64_t i1 = std::isnan(whole) ? 0 : frame(whole + 1.0f);
    // The stride is the clip's full m_CurveCount, not the possibly smaller number of curves
    // written, since frames are stored whole.
    const float* s0 = dense.m_SampleArray.data() + i0 * dense.m_CurveCount;
    const float* s1 = dense.m_SampleArray.data() + i1 * dense.m_CurveCount;
    for (uint32_t j = 0; j < curves; ++j)
        out[j] = s0[j] + f * (s1[j] - s0[j]);
}

// Slot values through the index array; a slot without a value, or naming one
// past the array, reads as the fallback.
template <typename TRead>
struct SlotReader
{
    const ClipMuscleConstant& constant;
    uint32_t count;
    // A callable that fetches one value by index, so the same slot lookup serves sampled values
    // and start values.
    TRead read;

    float Get(int32_t slot, float fallback = 0.0f) const
    {
        const int32_t index = constant.m_IndexArray[slot];
        if (index < 0 || static_cast<uint32_t>(index) >= count)
            return fallback;
        return read(static_cast<uint32_t>(index));
    }
    float3 Position(int32_t slot) const { return {Get(slot), Get(slot + 1), Get(slot + 2), 0.0f}; }
    float4 Rotation(int32_t slot) const
    {
        // W falls back to 1, so a rotation without any curves starts as 0, 0, 0, 1, the identity,
        // and not as a zero quaternion.
        return QuatNormalize({Get(slot), Get(slot + 1), Get(slot + 2), Get(slot + 3, 1.0f)});
    }
};

// Look-at data, goal scales, goal weights and hints have no slots here and keep what the caller's
// pose held.
template <typename TRead>
void HumanPoseFromSlots(const SlotReader<TRead>& slots, HumanPose& pose)
{
    pose.m_RootX.t = slots.Position(kRootPositionSlot);
    pose.m_RootX.q = slots.Rotation(kRootRotationSlot);
    pose.m_RootX.s = {1.0f, 1.0f, 1.0f, 0.0f};
    for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
    {
        // Goal 2 starts at 14 + 7 * 2 = 28: its position is in slots 28-30 and its rotation in
        // 31-34.
        const int32_t slot = kFirstGoalSlot + kGoalSlotStride * g;
        pose.m_GoalArray[g].m_X.t = slots.Position(slot);
        pose.m_GoalArray[g].m_X.q = slots.Rotation(slot + 3);
    }
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        pose.m_DoFArray[m] = slots.Get(kFirstMuscleSlot + m);
    for (int32_t i = 0; i < static_cast<int32_t>(HandPose::kFingerValueCount); ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = slots.Get(kLeftFingerSlot + i);
        pose.m_RightHandPose.m_DoFArray[i] = slots.Get(kRightFingerSlot + i);
    }
    for (int32_t k = 0; k < kTDoFCount; ++k)
        pose.m_TDoFArray[k] = slots.Position(kFirstTDoFSlot + 3 * k);
}

// Both ends of the slot range are included.
bool AnySlotSet(const ClipMuscleConstant& constant, int32_t first, int32_t last)
{
    for (int32_t slot = first; slot <= last; ++slot)
        if (constant.m_IndexArray[slot] != -1)
            return true;
    return false;
}
} // namespace

// Without looping, t alone is clamped to 0..1 and the offset has no effect. With looping, whole
// turns go to cycle and the rest is the position: t = 2.25 without offset gives cycle 2 and u =
// 0.25. For a clip from 1 s to 3 s that is 1.5 s, with length 2.
ClipTime ComputeClipTime(bool loop, float& normalizedTime, float& cycle, bool negative, float t, float start,
                         float stop, float offset, float speed)
{
    float whole = 0.0f;
    const float frac = std::modf(t + offset, &whole);
    cycle = loop ? whole : 0.0f;
    float u = loop ? frac : std::clamp(t, 0.0f, 1.0f);
    // modf keeps the sign of its argument: -0.25 leaves a fraction of -0.25, which this turns into
    // 0.75.
    if (loop && negative)
        u += 1.0f;
    // Backward playback mirrors the position within the clip. signbit also counts -0.0 as
    // backward, which a test for less than zero would miss.
    if (std::signbit(speed))
        u = 1.0f - u;
    normalizedTime = u;
    return {start + (stop - start) * u, stop - start};
}

float ClipNormalizedTime(const ClipMuscleConstant& constant, const ClipTimeInput& input, bool previous, float& cycle)
{
    float u = 0.0f;
    // The clip's own cycle offset and the caller's add up; the time in seconds is dropped, as only
    // the normalized one is wanted.
    ComputeClipTime(constant.m_LoopTime, u, cycle, input.time < 0.0f, previous ? input.previousTime : input.time,
                    constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset, input.speed);
    return u;
}

// Returns null only when an allocation fails. A clip without values still gets an output, which
// SampleClip leaves alone if it has no buffer.
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
    if (memory == nullptr)
        return nullptr;
    auto* output = new (memory) ClipOutput();
    const uint32_t count = ClipValueCount(clip);
    if (count == 0)
        return output;
    output->m_Values = static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float)));
    if (output->m_Values == nullptr)
    {
        // The struct goes back first, so a failed second allocation leaks nothing.
        allocator.Deallocate(output);
        return nullptr;
    }
    // Values that SampleClip does not reach, such as constants beyond the cache's constantCount,
    // therefore read as 0.
    std::fill(output->m_Values, output->m_Values + count, 0.0f);
    output->m_Count = count;
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The buffer has to go first, because its pointer lives in the struct.
    if (output->m_Values != nullptr)
        allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

StreamedClipCache* CreateStreamedClipCache(const Clip& clip, uint32_t valueCount, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(StreamedClipCache), alignof(StreamedClipCache));
    if (memory == nullptr)
        return nullptr;
    auto* cache = new (memory) StreamedClipCache();
    cache->curveCount = clip.m_StreamedClip.curveCount;
    // Any finite first time is later than this, so the first sample reads from the start of the
    // stream.
    cache->lastTime = -std::numeric_limits<float>::infinity();
    const uint64_t sampled = static_cast<uint64_t>(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    // The constants get what valueCount leaves after the sampled curves: 10 values with 4 streamed
    // and 3 dense curves leave 3. The comparison avoids wrapping when valueCount is smaller.
    cache->constantCount = valueCount > sampled ? static_cast<uint32_t>(valueCount - sampled) : 0;
    if (cache->curveCount == 0)
        return cache;
    void* keys = allocator.Allocate(sizeof(StreamedClipKey) * cache->curveCount, alignof(StreamedClipKey));
    if (keys == nullptr)
    {
        allocator.Deallocate(cache);
        return nullptr;
    }
    cache->keys = static_cast<StreamedClipKey*>(keys);
    std::fill(cache->keys, cache->keys + cache->curveCount, StreamedClipKey{});
    return cache;
}

void DestroyStreamedClipCache(StreamedClipCache* cache, memory::Allocator& allocator)
{
    if (cache == nullptr)
        return;
    if (cache->keys != nullptr)
        allocator.Deallocate(cache->keys);
    allocator.Deallocate(cache);
}

// The parts are written in value numbering order, each trimmed to the room left: with 4 streamed,
// 3 dense and 5 constant curves and an output of 9, only 2 constants are copied.
void SampleClip(const Clip& clip, float clipTime, StreamedClipCache& cache, ClipOutput& output)
{
    if (output.m_Values == nullptr)
        return;
    float* out = output.m_Values;
    uint32_t left = output.m_Count;
    const uint32_t streamedCount = std::min(clip.m_StreamedClip.curveCount, left);
    if (streamedCount > 0)
        SampleStreamed(clip.m_StreamedClip, clipTime, cache, out, streamedCount);
    // Advances even when a part wrote less, so the next part keeps its value numbers.
    out += streamedCount;
    left -= streamedCount;
    const uint32_t denseCount = std::min(clip.m_DenseClip.m_CurveCount, left);
    if (denseCount > 0)
        SampleDense(clip.m_DenseClip, clipTime, out, denseCount);
    out += denseCount;
    left -= denseCount;
    const uint32_t constantCount = std::min({cache.constantCount, left, clip.m_ConstantClip.data.size()});
    std::copy(clip.m_ConstantClip.data.begin(), clip.m_ConstantClip.data.begin() + constantCount, out);
}

bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnySlotSet(constant, 0, 6);
}

bool ClipHasRootCurves(const ClipMuscleConstant& constant)
{
    return AnySlotSet(constant, 7, 13);
}

void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, uint32_t valueCount,
                             HumanPose& pose)
{
    auto read = [values](uint32_t i) { return values[i]; };
    // A null array is given a count of 0, so each slot takes its fallback and read is never
    // called.
    HumanPoseFromSlots(SlotReader<decltype(read)>{constant, values != nullptr ? valueCount : 0, read}, pose);
}

void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, uint32_t deltaCount,
                                  HumanPose& pose)
{
    // Same lookup as for sampled values, but on the start values stored per curve, so no sampling
    // is needed.
    auto read = [deltas](uint32_t i) { return deltas[i].m_Start; };
    HumanPoseFromSlots(SlotReader<decltype(read)>{constant, deltas != nullptr ? deltaCount : 0, read}, pose);
}

// The steps build on each other: sampled pose, loop correction, mirroring, then the root from root
// motion, and last the goals, which need that final root.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInput& input, const ClipOutput& output,
                           const RootMotionOutput& rootMotion, HumanPose& pose)
{
    float cycle = 0.0f;
    const float u = ClipNormalizedTime(constant, input, false, cycle);
    // The two switches cancel out: a mirrored clip that is asked to mirror plays unmirrored.
    const bool mirror = constant.m_Mirror != (input.mirror != 0);
    HumanPoseFromClipValues(constant, output.m_Values, output.m_Count, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // The correction is m_DeltaPose weighted by the normalized time, so it changes over the
        // course of each cycle.
        HumanPose blend = constant.m_DeltaPose;
        HumanPoseWeight(blend, constant.m_DeltaPose, u);
        HumanPoseAdd(pose, pose, blend);
    }
    if (mirror)
        HumanPoseMirror(pose);
    // Replaces the root read from the slots. It comes after mirroring, so the given transform is
    // used as it is.
    pose.m_RootX = rootMotion.rootInMotionX;
    const xform& root = pose.m_RootX;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        // Takes each goal out of the root's space: scale, rotate, then move. With an unrotated
        // root at x = 1 and scale 2, a goal at x = 0.5 ends up at x = 2.
        goal.m_X.t = root.t + QuatRotate(root.q, Mul(root.s, goal.m_X.t));
        goal.m_X.q = QuatMul(root.q, goal.m_X.q);
        goal.m_X.s = Mul(root.s, goal.m_X.s);
    }
}
} // namespace sorvik
