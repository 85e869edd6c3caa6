#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace AudioMixerRuntime
{
namespace
{
constexpr float kNotSet = -std::numeric_limits<float>::infinity();

// 2^x by a second-order fit of the fraction, exact at whole powers.
float FastPowerOfTwo(float x)
{
    x = std::max(x, -127.0f);
    const float whole = std::floor(x);
    const float f = x - whole;
    return (0.31772992f * f * f + 0.6822701f * f + 1.0f) * std::ldexp(1.0f, static_cast<int>(whole));
}
} // namespace

float DecibelToGain(float decibels)
{
    if (!(decibels > -80.0f))
        return 0.0f;
    return FastPowerOfTwo(decibels * 0.05f * 3.3219281f);
}

float Blend(int32_t transitionType, float progress, float start, float target)
{
    const float v = std::clamp(progress, 0.0f, 1.0f);
    float t = 0.0f;
    switch (transitionType)
    {
    case kTransitionLinear:
        t = progress;
        break;
    case kTransitionSmoothStep:
        t = 3.0f * v * v - 2.0f * v * v * v;
        break;
    case kTransitionSquared:
        t = progress * progress;
        break;
    case kTransitionSquareRoot:
        t = std::sqrt(progress);
        break;
    case kTransitionJumpAtStart:
        return progress > 1e-9f ? target : start;
    case kTransitionJumpAtEnd:
        return progress < 1.0f ? start : target;
    default:
        return 0.0f;
    }
    return start + t * (target - start);
}

void ParameterState::Reset(const std::vector<float>& startValues)
{
    const size_t count = startValues.size();
    start = startValues;
    result = startValues;
    pushed.assign(count, kNotSet);
    overrides.assign(count, kNotSet);
    directTargets.assign(count, 0.0f);
    changed.assign(count, 0);
    progress = 1.0f;
    duration = 0.0f;
    directTarget = false;
}

void ParameterState::BeginTransition(float seconds)
{
    start = result;
    progress = 0.0f;
    duration = seconds;
}

void BlendParameters(ParameterState& state, const Snapshot& snapshot, float deltaTime)
{
    state.progress = state.duration > 0.0f ? state.progress + deltaTime / state.duration : 1.0f;
    state.progress = std::min(state.progress, 1.0f);
    const size_t count = state.start.size();
    if (state.directTarget)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const float from = state.start[i], to = state.directTargets[i];
            state.result[i] = from == to ? to : from + state.progress * (to - from);
        }
    }
    else if (snapshot.values != nullptr)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const float from = state.start[i], to = snapshot.values[i];
            state.result[i] = from == to ? to : Blend(snapshot.transitionType, state.progress, from, to);
        }
        for (uint32_t k = 0; k < snapshot.overrideCount; ++k)
        {
            const uint32_t index = snapshot.overrideIndices[k];
            if (index < count)
                state.result[index] =
                    Blend(snapshot.overrideTypes[k], state.progress, state.start[index], snapshot.values[index]);
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (state.overrides[i] != kNotSet)
            state.result[i] = state.overrides[i];
        state.changed[i] = state.result[i] != state.pushed[i] ? 1 : 0;
    }
}

void CommitPushed(ParameterState& state)
{
    state.pushed = state.result;
}

bool IsEffectBypassed(int32_t type, float wetGain, bool groupBypassesEffects, bool effectBypass)
{
    const bool eligible = type >= 0 || (type == kEffectSend && wetGain == 0.0f);
    return eligible && (wetGain == 0.0f || groupBypassesEffects || effectBypass);
}
} // namespace AudioMixerRuntime
