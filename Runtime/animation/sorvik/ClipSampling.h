#pragma once
// Muscle clips turned into values: the map from a playable's normalised time
// onto the clip's time range (looping, clamping, reverse play), the sampling
// of the key stream, the dense frames and the constants into one float array
// in the clip's value numbering (ClipMuscleConstant.h), and the clip's human
// pose read from that array through the 161 curve slots.
//
// Pure functions over caller-owned records. A clip made at run time does not
// pass RepairClipMuscleConstant, so the sampler checks what it reads itself:
// a frame that leaves the key stream ends the walk, a key naming a curve past
// the cache is skipped, a dense part with fewer samples than its frames need
// samples as zeros, and a slot naming a value past the output reads as absent.
#include <cstdint>

#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

namespace sorvik
{
struct RootMotionOutput;

// The clip's values for one time. No array for a clip without values.
struct ClipOutput
{
    float* m_Values = nullptr;
    uint32_t m_Count = 0;
};

struct StreamedClipKey
{
    float time = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

// The walk state of one playable over one key stream: the latest key of every
// curve up to the last sampled time, and where the next frame begins.
struct StreamedClipCache
{
    StreamedClipKey* keys = nullptr;
    uint32_t curveCount = 0;
    float lastTime = 0.0f;
    // Byte position in the key stream of the first frame not yet taken.
    uint32_t nextFrame = 0;
    uint32_t constantCount = 0;
};

struct ClipTimeInput
{
    float time = 0.0f;
    float previousTime = 0.0f;
    // Its sign bit selects reverse play; its magnitude scales root-motion time.
    float speed = 1.0f;
    uint8_t mirror = 0;
    float cycleOffset = 0.0f;
    bool accumulateCycles = false;
    bool relativeToStart = false;
};

struct ClipTime
{
    float time = 0.0f;
    float length = 0.0f;
};

// Maps normalised time t onto [start, stop]. negative is whether the current
// normalised time is below 0 (also when t is the previous time). The cycle
// count keeps its sign (−0 for a time just below 0).
ClipTime ComputeClipTime(bool loop, float& normalizedTime, float& cycle, bool negative, float t, float start,
                         float stop, float offset, float speed);

// The time fraction u of ComputeClipTime for the clip's settings and the
// input's time (or previous time), the negative flag taken from the current
// time.
float ClipNormalizedTime(const ClipMuscleConstant& constant, const ClipTimeInput& input, bool previous, float& cycle);

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

StreamedClipCache* CreateStreamedClipCache(const Clip& clip, uint32_t valueCount, memory::Allocator& allocator);
void DestroyStreamedClipCache(StreamedClipCache* cache, memory::Allocator& allocator);

// Fills the whole output for one clip time (seconds).
void SampleClip(const Clip& clip, float clipTime, StreamedClipCache& cache, ClipOutput& output);

bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
bool ClipHasRootCurves(const ClipMuscleConstant& constant);

// Reads the slots into the pose's root, goals, muscles, fingers and
// translations; the goals' weights and hints are left as they were.
void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, uint32_t valueCount,
                             HumanPose& pose);
void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, uint32_t deltaCount,
                                  HumanPose& pose);

// The clip's pose at the input's time: loop blend, mirror, the root from the
// root motion output and the goals moved into that root's space.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInput& input, const ClipOutput& output,
                           const RootMotionOutput& rootMotion, HumanPose& pose);
} // namespace sorvik
