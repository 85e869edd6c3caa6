#pragma once
// The parameter engine of a mixer's run-time graph: per frame it advances the
// snapshot transition, blends every parameter from its start value towards
// the current snapshot (each by its transition curve), lays the exposed
// overrides over the result and marks what changed since the last push. The
// group and effect passes turn changed decibel values into gains with
// DecibelToGain and decide each effect's bypass with IsEffectBypassed.
// No mixer asset class is registered in this build, so nothing builds the
// FMOD side of a mixer yet; these parts are what that graph pushes from.
#include <cstdint>
#include <vector>

namespace AudioMixerRuntime
{
enum TransitionType : int32_t
{
    kTransitionLinear = 0,
    kTransitionSmoothStep = 1,
    kTransitionSquared = 2,
    kTransitionSquareRoot = 3,
    kTransitionJumpAtStart = 4,
    kTransitionJumpAtEnd = 5,
};

enum EffectType : int32_t
{
    kEffectDuckVolume = -5,
    kEffectReceive = -4,
    kEffectSend = -3,
    kEffectEmbeddedFader = -2,
};

// 0 at or below -80 dB, else 10^(dB/20) by the fast power of two.
float DecibelToGain(float decibels);

// The value a parameter takes between start and target at progress p.
float Blend(int32_t transitionType, float progress, float start, float target);

struct ParameterState
{
    std::vector<float> start;
    std::vector<float> result;
    std::vector<float> pushed;    // negative infinity: never pushed
    std::vector<float> overrides; // negative infinity: not set
    std::vector<float> directTargets;
    std::vector<uint8_t> changed;
    float progress = 1.0f;
    float duration = 0.0f;
    bool directTarget = false;

    // Sizes every array for count parameters starting at the values; nothing
    // counts as pushed, no override is set.
    void Reset(const std::vector<float>& startValues);
    // Starts a transition from the current results over duration seconds.
    void BeginTransition(float seconds);
};

struct Snapshot
{
    const float* values = nullptr;
    int32_t transitionType = kTransitionLinear;
    // Parameters that blend by a type of their own.
    const uint32_t* overrideIndices = nullptr;
    const int32_t* overrideTypes = nullptr;
    uint32_t overrideCount = 0;
};

// Steps 1-4 of a frame: progress, blend, exposed overrides, changed flags.
// The caller pushes the changed values, then CommitPushed.
void BlendParameters(ParameterState& state, const Snapshot& snapshot, float deltaTime);
void CommitPushed(ParameterState& state);

// The bypass rule of an effect for its current wet gain.
bool IsEffectBypassed(int32_t type, float wetGain, bool groupBypassesEffects, bool effectBypass);
} // namespace AudioMixerRuntime
