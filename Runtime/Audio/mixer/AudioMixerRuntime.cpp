/*
 * Builds an FMOD graph of channel groups and effect units from a checked mixer constant and drives
 * it with snapshot values that blend over time. Create validates the constant, makes groups, units
 * and dry paths, then resets the parameters and runs a first Update. Each Update blends
 * parameters, pushes the changed ones to FMOD, commits them as pushed and then decides whether the
 * master may be suspended. The units' process callbacks work on records stored inside Memory, so
 * gains and targets written by Update take effect in the next processed block. Release has to free
 * the units before Memory goes.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Platform/fmod/FMOD.h"
#include "Runtime/core/EngineLog.h"

namespace AudioMixerRuntime
{
namespace
{
// Marks an absent value in both the override and the pushed arrays. No finite parameter equals it,
// so a pushed entry holding it makes the next blend report the parameter as changed.
constexpr float kNotSet = -std::numeric_limits<float>::infinity();

// 2^x by a second-order fit of the fraction, exact at whole powers.
float FastPowerOfTwo(float x)
{
    // The floor bounds the exponent handed to ldexp. For x = -0.5 the split gives whole = -1 and f
    // = 0.5, so the result is about 1.4206 * 0.5 = 0.710, against an exact 0.707.
    x = std::max(x, -127.0f);
    const float whole = std::floor(x);
    const float f = x - whole;
    return (0.31772992f * f * f + 0.6822701f * f + 1.0f) * std::ldexp(1.0f, static_cast<int>(whole));
}
} // namespace

float DecibelToGain(float decibels)
{
    // The negated comparison also catches NaN, so NaN, -80 dB and anything lower mean silence.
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
    // The two jump curves return an endpoint itself and skip the interpolation. The first switches
    // as soon as progress leaves 0, the second holds start until progress reaches 1.
    case kTransitionJumpAtStart:
        return progress > 1e-9f ? target : start;
    case kTransitionJumpAtEnd:
        return progress < 1.0f ? start : target;
    default:
        return 0.0f;
    }
    return start + t * (target - start);
}

// Sizes every per-parameter array alike, which the index loops in BlendParameters depend on, and
// drops any running transition and override. Start and result both take the given values, so
// nothing is left to blend.
void ParameterState::Reset(const std::vector<float>& startValues)
{
    const size_t count = startValues.size();
    start = startValues;
    result = startValues;
    // With nothing recorded as pushed, the next Update sends the complete set of finite values to
    // FMOD instead of only the differences.
    pushed.assign(count, kNotSet);
    overrides.assign(count, kNotSet);
    directTargets.assign(count, 0.0f);
    changed.assign(count, 0);
    progress = 1.0f;
    duration = 0.0f;
    directTarget = false;
}

// The new transition starts from the current result, not from the old target, so interrupting a
// blend halfway continues from the value now in effect. The caller selects the new target
// separately, through the snapshot or directTargets.
void ParameterState::BeginTransition(float seconds)
{
    start = result;
    progress = 0.0f;
    duration = seconds;
}

void BlendParameters(ParameterState& state, const Snapshot& snapshot, float deltaTime)
{
    // A duration of zero or less completes at once, which also avoids the division. With a
    // duration of 2 s and a step of 0.5 s, progress grows by 0.25 per call until it is capped at
    // 1.
    state.progress = state.duration > 0.0f ? state.progress + deltaTime / state.duration : 1.0f;
    state.progress = std::min(state.progress, 1.0f);
    const size_t count = state.start.size();
    // Direct targets take precedence over the snapshot and move linearly; the snapshot's curve and
    // its per-parameter curves are not consulted.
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
            // Equal ends bypass the arithmetic, so a resting parameter keeps exactly the same
            // bits. The change test below compares exactly and would otherwise react to rounding.
            state.result[i] = from == to ? to : Blend(snapshot.transitionType, state.progress, from, to);
        }
        // Parameters with their own curve are computed again from start, replacing the value the
        // common curve just gave them. CheckConstant verifies only that the override tables exist,
        // so the index range is tested here.
        for (uint32_t k = 0; k < snapshot.overrideCount; ++k)
        {
            const uint32_t index = snapshot.overrideIndices[k];
            if (index < count)
                state.result[index] =
                    Blend(snapshot.overrideTypes[k], state.progress, state.start[index], snapshot.values[index]);
        }
    }
    // Explicit overrides come last and so win over any blend. The change flag compares with what
    // was last pushed, not with the previous result, so it stays set until CommitPushed records
    // the value.
    for (size_t i = 0; i < count; ++i)
    {
        if (state.overrides[i] != kNotSet)
            state.result[i] = state.overrides[i];
        state.changed[i] = state.result[i] != state.pushed[i] ? 1 : 0;
    }
}

// To be called once all users of the changed flags have run. Without it, every later blend would
// compare against stale values and push the same parameters again.
void CommitPushed(ParameterState& state)
{
    state.pushed = state.result;
}

// Types below 0 keep running whatever the bypass flags say, because other units may depend on
// them; the one exception is a Send whose wet gain is 0. Types from 0 up are bypassed by a zero
// wet gain, by their group or by their own flag.
bool IsEffectBypassed(int32_t type, float wetGain, bool groupBypassesEffects, bool effectBypass)
{
    const bool eligible = type >= 0 || (type == kEffectSend && wetGain == 0.0f);
    return eligible && (wetGain == 0.0f || groupBypassesEffects || effectBypass);
}

// ---- Built-in effects -----------------------------------------------------

namespace
{
// The runtime reports kit failures on the console, not through the engine log.
void ReportKitFailure(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return;
    std::printf("FMOD error in %s line %d: code=%s (%d)\n", "Runtime/Audio/mixer/AudioMixerRuntime.cpp", line,
                FMOD_ErrorString(result), static_cast<int>(result));
}
// Evaluates the call once and carries on after a failure. It expands without a semicolon, so it
// can be the body of an unbraced if.
#define MIXER_CHECK(call) ReportKitFailure((call), __LINE__)

// (1 - a)^(1/b) as a smoothing coefficient; 1 when b is not positive.
float SmoothingCoefficient(float a, float b)
{
    if (b <= 0.0f)
        return 1.0f;
    // Used as x += (target - x) * c, the coefficient closes the fraction a of a step in b samples.
    // With a = 0.99 and b = 14400 it is about 0.0003 per sample.
    return 1.0f - FastPowerOfTwo(std::log2(1.0f - a) / b);
}

// A peak-hold step, called once per sample: a larger value is taken at once and restarts the
// counter, smaller ones first run the counter down and only then let the held value decay. With
// holdTime 3, three lower samples leave it unchanged and the fourth multiplies it by release.
void ProcessHold(float value, float& held, int32_t& counter, int32_t holdTime, float release)
{
    if (value > held)
    {
        held = value;
        counter = holdTime;
    }
    else if (counter > 0)
        --counter;
    else
        held *= release;
}

int32_t FaderProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                     int32_t /*outChannels*/)
{
    // The owner is the record Create passed to CreateBuiltin: an entry of Memory::faders for the
    // embedded fader, of Memory::meters for the meter fader. Both unit kinds share this code and
    // differ only in the record's flags.
    static_cast<FaderMeterRecord*>(state->owner)->Process(in, out, length, inChannels);
    return 0;
}

// Passes its input through unchanged and mixes a scaled copy into the target's side-chain buffer.
// That buffer is taken from the EffectRecord, because Create hands the Send unit itself no side
// chain.
int32_t SendProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                    int32_t /*outChannels*/)
{
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(std::max(inChannels, 0));
    std::copy(in, in + count, out);
    auto* record = static_cast<EffectRecord*>(state->owner);
    if (record->sideChainBuffer == nullptr || length == 0)
        return 0;
    // The level ramps over the block from where the last block left it.
    const float from = record->sendLevel, to = record->wetGain;
    // The early return above keeps length from being zero here. Going from 0 to 1 over four frames
    // uses 0.25, 0.5, 0.75 and 1, since the level steps before it is used.
    const float step = (to - from) / static_cast<float>(length);
    float level = from;
    for (uint32_t frame = 0; frame < length; ++frame)
    {
        level += step;
        for (int32_t c = 0; c < inChannels; ++c)
        {
            const size_t i = static_cast<size_t>(frame) * static_cast<size_t>(inChannels) + static_cast<size_t>(c);
            // Adds rather than assigns, so several sends can feed the same target.
            record->sideChainBuffer[i] += level * in[i];
        }
    }
    // Stores the exact goal instead of the summed level, so rounding does not build up from block
    // to block.
    record->sendLevel = to;
    return 0;
}

// The counterpart of SendProcess: adds what the sends collected to the group's own signal, or acts
// as a plain copy when there is no side-chain buffer.
int32_t ReceiveProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                       int32_t /*outChannels*/)
{
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(std::max(inChannels, 0));
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (state->sideChainBuffer != nullptr ? state->sideChainBuffer[i] : 0.0f);
    return 0;
}

int32_t DuckCreate(AudioEffectState* state)
{
    // The unit owns this data through effectData until DuckRelease deletes it; the other duck
    // callbacks read it from there.
    state->effectData = new DuckVolumeData();
    return 0;
}

int32_t DuckRelease(AudioEffectState* state)
{
    delete static_cast<DuckVolumeData*>(state->effectData);
    state->effectData = nullptr;
    return 0;
}

// An index out of range is ignored and still reported as success, while DuckGetParameter returns 1
// for it. The value is stored as given, without clamping it to the ranges in the parameter table.
int32_t DuckSetParameter(AudioEffectState* state, int32_t index, float value)
{
    auto* data = static_cast<DuckVolumeData*>(state->effectData);
    if (data == nullptr || index < 0 || index >= DuckVolumeData::kParameterCount)
        return 0;
    data->parameters[index] = value;
    return 0;
}

int32_t DuckGetParameter(AudioEffectState* state, int32_t index, float* value, char* valueText)
{
    auto* data = static_cast<DuckVolumeData*>(state->effectData);
    if (data == nullptr || index < 0 || index >= DuckVolumeData::kParameterCount)
        return 1;
    if (value != nullptr)
        *value = data->parameters[index];
    // The caller's text buffer has to hold at least 32 characters.
    if (valueText != nullptr)
        std::snprintf(valueText, 32, "%g", static_cast<double>(data->parameters[index]));
    return 0;
}

int32_t DuckProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                    int32_t /*outChannels*/)
{
    auto* data = static_cast<DuckVolumeData*>(state->effectData);
    if (data == nullptr)
        return 1;
    ProcessDuckVolume(*data, in, state->sideChainBuffer, out, length, inChannels,
                      static_cast<int32_t>(state->sampleRate));
    return 0;
}

// Entry i describes DuckVolumeData::parameters[i], so the order here must follow that class's
// index constants. The definition keeps a pointer to this table, which therefore has static
// storage.
AudioEffectParameterDefinition s_DuckParameters[DuckVolumeData::kParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, 0},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, 0},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, 0},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, 0},
    {"Make-up Gain", "dB", "", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, 0},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, 0},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f, 0},
};

AudioEffectDefinition MakeDefinition(const char* name, uint32_t flags, AudioEffectProcessCallback process)
{
    // Value initialisation leaves every callback and table pointer null that is not set here or in
    // BuiltinDefinitions. A name too long for its field is cut off, still terminated.
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.process = process;
    return definition;
}

struct BuiltinDefinitions
{
    AudioEffectDefinition duck, receive, send, embeddedFader, meterFader;
    BuiltinDefinitions()
        : duck(MakeDefinition("Duck Volume", kAudioEffectSideChainTarget, &DuckProcess))
        , receive(MakeDefinition("Receive", kAudioEffectSideChainTarget, &ReceiveProcess))
        , send(MakeDefinition("Send", 0, &SendProcess))
        , embeddedFader(MakeDefinition("EmbeddedFader", 0, &FaderProcess))
        , meterFader(MakeDefinition("VUFader", 0, &FaderProcess))
    {
        duck.create = &DuckCreate;
        duck.release = &DuckRelease;
        duck.setFloatParameter = &DuckSetParameter;
        duck.getFloatParameter = &DuckGetParameter;
        duck.parameters = s_DuckParameters;
        duck.parameterCount = DuckVolumeData::kParameterCount;
    }
};

const BuiltinDefinitions& Builtins()
{
    // Built on the first call and kept for the rest of the run, so pointers returned by
    // FindBuiltinDefinition stay valid.
    static const BuiltinDefinitions definitions;
    return definitions;
}
} // namespace

// Turns times into per-sample factors; Process needs them before it meters or tracks power. At 48
// kHz the RMS follows within about 0.3 s, a peak falls to about a tenth in 1.7 s, and held values
// stay for 96000 samples before they fall to roughly a third per second.
void FaderMeterRecord::Configure(int32_t sampleRate)
{
    const float rate = static_cast<float>(sampleRate);
    rmsCoefficient = SmoothingCoefficient(0.99f, 0.3f * rate);
    peakRelease = 1.0f - SmoothingCoefficient(0.9f, 1.7f * rate);
    holdRelease = rate > 0.0f ? FastPowerOfTwo(3.322996f * (-0.5f / rate)) : 0.0f;
    holdTime = 2 * sampleRate;
}

// Applies the gain, then optionally meters and tracks power, in that order, so both measurements
// see the output after the fader. The flags choose the stages independently, which lets one record
// serve as fader, meter or both.
void FaderMeterRecord::Process(const float* in, float* out, uint32_t frames, int32_t channelCount)
{
    const size_t stride = static_cast<size_t>(std::max(channelCount, 0));
    const size_t count = static_cast<size_t>(frames) * stride;
    // A target within 0.001 of unity counts as no gain, and the samples are copied, or left alone
    // when processing in place. The frames test protects the division below.
    if ((flags & kFaderActive) != 0 && std::fabs(targetGain - 1.0f) >= 0.001f && frames != 0)
    {
        // The gain is ramped per frame, the same for all channels of a frame, so a volume change
        // does not step at the block border.
        const float step = (targetGain - currentGain) / static_cast<float>(frames);
        float gain = currentGain;
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            gain += step;
            for (size_t c = 0; c < stride; ++c)
                out[frame * stride + c] = in[frame * stride + c] * gain;
        }
        currentGain = targetGain;
    }
    else if (out != in)
        std::copy(in, in + count, out);

    // Channels beyond kMaxChannels still pass through the fader but have no meter slot; stride
    // keeps its full value so the interleaved indexing stays right.
    const size_t metered = std::min<size_t>(stride, kMaxChannels);
    if ((flags & kFaderMetering) != 0)
    {
        // The maxima describe this block's loudest channel only, while the per-channel values
        // carry over between blocks.
        maxPeak = maxHeldPeak = maxRms = maxHeldRms = 0.0f;
        for (size_t c = 0; c < metered; ++c)
        {
            Channel& channel = channels[c];
            for (uint32_t frame = 0; frame < frames; ++frame)
            {
                const float x = out[frame * stride + c];
                // This holds the smoothed square of the signal; no root is taken here. The tiny
                // addend keeps the value from sinking into denormals during silence.
                channel.rms += (x * x - channel.rms) * rmsCoefficient + 1e-16f;
                ProcessHold(channel.rms, channel.heldRms, channel.rmsHold, holdTime, holdRelease);
                const float magnitude = std::fabs(x);
                channel.peak = magnitude > channel.peak ? magnitude : channel.peak * peakRelease;
                ProcessHold(magnitude, channel.heldPeak, channel.peakHold, holdTime, holdRelease);
            }
            maxPeak = std::max(maxPeak, channel.peak);
            maxHeldPeak = std::max(maxHeldPeak, channel.heldPeak);
            maxRms = std::max(maxRms, channel.rms);
            maxHeldRms = std::max(maxHeldRms, channel.heldRms);
        }
    }
    if ((flags & kFaderAutoSuspend) != 0)
    {
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            // The loudest channel's square stands for the frame, so sound in a single channel is
            // enough to keep the power up.
            float loudest = 0.0f;
            for (size_t c = 0; c < stride; ++c)
                loudest = std::max(loudest, out[frame * stride + c] * out[frame * stride + c]);
            overallPower += (loudest - overallPower) * rmsCoefficient;
        }
        // Counts frames and stops exactly at 0, the value Update tests for. A countdown of -1,
        // meaning already suspended, is left alone.
        if (countdown > 0)
            countdown = std::max<int32_t>(0, countdown - static_cast<int32_t>(frames));
    }
}

// A compressor whose level detector can listen to the side chain while its gain is applied to the
// input. One envelope runs through all interleaved samples, so the channels are ducked together.
// Without a side chain it reacts to its own input.
void ProcessDuckVolume(DuckVolumeData& data, const float* in, const float* sideChain, float* out, uint32_t frames,
                       int32_t channelCount, int32_t sampleRate)
{
    const float* p = data.parameters;
    const float channels = static_cast<float>(channelCount), rate = static_cast<float>(sampleRate);
    auto coefficient = [&](float seconds)
    {
        // The envelope advances once per interleaved sample, hence the channel count in the
        // product. For 0.1 s in stereo at 48 kHz that is 9600 steps and a coefficient of about
        // 0.00048; a time of 0 gives 1, an immediate response.
        const float product = channels * seconds * rate;
        return product > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / product) : 1.0f;
    };
    const float attack = coefficient(p[DuckVolumeData::kAttackTime]);
    const float release = coefficient(p[DuckVolumeData::kReleaseTime]);
    const float makeUp = std::pow(10.0f, 0.05f * p[DuckVolumeData::kMakeUpGain]);
    // The inverse of the threshold as a power ratio: -10 dB gives 10. Multiplied by the envelope
    // it yields a level that is 1 exactly at the threshold.
    const float threshold = std::pow(10.0f, -0.1f * p[DuckVolumeData::kThreshold]);
    const float knee = p[DuckVolumeData::kKnee];
    const float kneeStart = std::pow(10.0f, -0.1f * knee);
    const float ratio = p[DuckVolumeData::kRatio];
    const float mix = p[DuckVolumeData::kSideChainMix];
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(std::max(channelCount, 0));
    float envelope = data.envelope, gain = data.gain;
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        const float s = sideChain != nullptr ? sideChain[i] : x;
        const float y = x + (s - x) * mix;
        // The small offset keeps the power above zero, and with it the logarithm and power
        // functions below within their domain.
        const float power = y * y + 1e-11f;
        envelope += (power - envelope) * (envelope < power ? attack : release) + 1e-16f;
        const float level = threshold * envelope;
        gain = makeUp;
        if (level >= kneeStart)
        {
            // The half turns an exponent for power into one for amplitude. Ratio 2 gives -0.25, so
            // a level of 100, 20 dB over the threshold, gets a gain of 100^-0.25 = 0.316, or -10
            // dB.
            const float slope = (1.0f / ratio - 1.0f) * 0.5f;
            if (level < 1.0f / kneeStart)
            {
                // Within the knee the reduction grows with the square of the distance from its
                // lower edge and meets the straight curve at the upper one. With knee 10 and ratio
                // 2, level 10 gives above = 20 and an exponent of -0.25, the same 0.562 as
                // 10^-0.25.
                const float above = 10.0f * std::log10(level) + knee;
                gain = makeUp * std::pow(10.0f, above * above * slope * 0.025f / (knee > 0.0f ? knee : 1.0f));
            }
            else
                gain = makeUp * std::pow(level, slope);
        }
        out[i] = x * gain;
    }
    data.envelope = envelope;
    data.gain = gain;
}

// Compares the whole name, case included, and returns null for a name that is not built in.
const AudioEffectDefinition* FindBuiltinDefinition(const char* name)
{
    const BuiltinDefinitions& builtins = Builtins();
    for (const AudioEffectDefinition* definition :
         {&builtins.duck, &builtins.receive, &builtins.send, &builtins.embeddedFader, &builtins.meterFader})
        if (std::strcmp(definition->name, name) == 0)
            return definition;
    return nullptr;
}

// ---- The run-time graph ---------------------------------------------------

namespace
{
// -1 stands for "none" and is accepted; other negative values are rejected.
bool ValidIndex(int32_t index, uint32_t count)
{
    return index == -1 || (index >= 0 && static_cast<uint32_t>(index) < count);
}

// The first snapshot defines how many parameters the mixer has; CheckConstant requires the others
// to match. Without snapshots there are none, and only -1 passes as an optional parameter index.
uint32_t ParameterCount(const MixerConstant& constant)
{
    const SnapshotConstant* snapshots = constant.snapshots.Get();
    return constant.snapshotCount != 0 && snapshots != nullptr ? snapshots[0].valueCount : 0;
}

// A constant comes from asset data: every index must land inside its table
// before the graph is built from it.
const char* CheckConstant(const MixerConstant& constant)
{
    const uint32_t groupCount = constant.groupCount;
    const GroupConstant* groups = constant.groups.Get();
    if (groupCount == 0 || groups == nullptr || constant.groupNames.Get() == nullptr)
        return "no groups";
    const uint32_t parameters = ParameterCount(constant);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        const GroupConstant& group = groups[g];
        // Parents come before their children, so the group tree has no cycle.
        const bool parentFits =
            g == 0 ? group.parentIndex == -1 : group.parentIndex >= 0 && static_cast<uint32_t>(group.parentIndex) < g;
        if (!parentFits || !ValidIndex(group.volumeIndex, parameters) || !ValidIndex(group.pitchIndex, parameters))
            return "group index out of range";
    }
    const SnapshotConstant* snapshots = constant.snapshots.Get();
    for (uint32_t s = 0; s < constant.snapshotCount; ++s)
        if (snapshots[s].valueCount != parameters || (parameters != 0 && snapshots[s].values.Get() == nullptr) ||
            (snapshots[s].overrideCount != 0 &&
             (snapshots[s].overrideTypes.Get() == nullptr || snapshots[s].overrideIndices.Get() == nullptr)))
            return "snapshot size mismatch";
    const EffectConstant* effects = constant.effects.Get();
    if (constant.effectCount != 0 && effects == nullptr)
        return "no effect table";
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        if (effect.groupIndex >= groupCount || !ValidIndex(effect.sendTarget, constant.effectCount) ||
            !ValidIndex(effect.wetLevelIndex, parameters) || !ValidIndex(effect.dryPathIndex, constant.effectCount))
            return "effect index out of range";
        const uint32_t* indices = effect.parameterIndices.Get();
        if (effect.parameterCount != 0 && indices == nullptr)
            return "no effect parameter table";
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
            if (indices[k] >= parameters)
                return "effect parameter out of range";
        if (effect.type >= 1000 && constant.effectNames.Get() == nullptr)
            return "no effect names";
    }
    const uint32_t* exposed = constant.exposedIndices.Get();
    if (constant.exposedCount != 0 && exposed == nullptr)
        return "no exposed parameter table";
    for (uint32_t x = 0; x < constant.exposedCount; ++x)
        if (exposed[x] >= parameters)
            return "exposed parameter out of range";
    return nullptr;
}

// Entry n of a list of NUL-terminated names laid back to back.
const char* NameAt(const char* names, uint32_t n)
{
    // Walks from the start on each call and has no end marker, so n must be below the number of
    // names. In "a", "bc" laid back to back, entry 1 skips two bytes and lands on "bc".
    while (n-- > 0)
        names += std::strlen(names) + 1;
    return names;
}

FMOD::DSP* CreateBuiltin(const char* name, FMOD::System* system, void* owner, float* sideChain)
{
    // The lookup result is dereferenced directly, so name must be spelled exactly as in
    // BuiltinDefinitions.
    return AudioEffectHandle(*FindBuiltinDefinition(name)).CreateDSP(system, owner, sideChain);
}

// For plug-ins the answer depends on the registered definitions. Create asks twice, to count and
// to hand out slices, so the definitions must not change in between.
bool NeedsSideChain(const MixerConstant& constant, const EffectConstant& effect)
{
    if (effect.type == kEffectDuckVolume || effect.type == kEffectReceive)
        return true;
    if (effect.type < 1000)
        return false;
    const AudioEffectHandle* handle =
        FindAudioEffectDefinition(NameAt(constant.effectNames.Get(), static_cast<uint32_t>(effect.type - 1000)));
    return handle != nullptr && handle->GetDefinition() != nullptr &&
           (handle->GetDefinition()->flags & kAudioEffectSideChainTarget) != 0;
}

void SetUnitBypass(FMOD::DSP* dsp, bool bypass)
{
    // Reads the state first and sets it only on a difference, so repeated calls leave the unit
    // untouched.
    bool current = false;
    MIXER_CHECK(dsp->getBypass(&current));
    if (current != bypass)
        MIXER_CHECK(dsp->setBypass(bypass));
}

float GainOfLevel(const Memory& memory, int32_t parameterIndex)
{
    // A missing level means unity gain. The value read is the blended result, so BlendParameters
    // must have run before.
    return parameterIndex < 0 ? 1.0f : DecibelToGain(memory.parameters.result[static_cast<size_t>(parameterIndex)]);
}
} // namespace

// Returns null for a null system or inconsistent data; a single effect that cannot be made is only
// logged and leaves a null dsp in its record. The caller owns the result and frees it with
// Release.
Memory* Create(const MixerConstant& constant, FMOD::System* system, int32_t startSnapshot, bool autoSuspend)
{
    if (system == nullptr)
        return nullptr;
    if (const char* fault = CheckConstant(constant))
    {
        VELTO_LOG_ERROR("AudioMixer: the mixer data is inconsistent (%s)", fault);
        return nullptr;
    }
    // Plug-in effects are looked up among what the plug-ins offer now.
    uint32_t registered = 0;
    RefreshAudioEffectDefinitions(&registered);
    const uint32_t groupCount = constant.groupCount, effectCount = constant.effectCount;
    const GroupConstant* groups = constant.groups.Get();
    const EffectConstant* effects = constant.effects.Get();
    auto* memory = new Memory();
    // Only the address is kept, so the constant has to outlive the Memory.
    memory->constant = &constant;
    memory->groups.assign(groupCount, nullptr);
    memory->meterDSPs.assign(groupCount, nullptr);
    // The units created below receive pointers to elements of these vectors, so none of them may
    // change size while the graph exists.
    memory->faders.assign(groupCount, FaderMeterRecord());
    memory->meters.assign(groupCount, FaderMeterRecord());
    memory->effects.assign(effectCount, EffectRecord());
    memory->groupMuted.assign(groupCount, 0);
    // The master group starts under this muted group and stays silent until RouteMaster moves it.
    // GetGroupChannelGroup also returns it for muted groups.
    MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup));
    if (memory->muteGroup != nullptr)
        MIXER_CHECK(memory->muteGroup->setMute(true));

    int sampleRate = 48000, channels = 8;
    // Both values are set again on failure, in case the call changed one of them before failing.
    if (system->getSoftwareFormat(&sampleRate, nullptr, &channels, nullptr, nullptr, nullptr) != FMOD_OK)
        sampleRate = 48000, channels = 8;
    unsigned int bufferLength = 1024;
    MIXER_CHECK(system->getDSPBufferSize(&bufferLength, nullptr));
    memory->sampleRate = sampleRate;

    const char* name = constant.groupNames.Get();
    for (uint32_t g = 0; g < groupCount; ++g, name += std::strlen(name) + 1)
    {
        if (g == 0)
        {
            memory->meters[0].Configure(sampleRate);
            memory->meters[0].flags |= kFaderMetering;
        }
        // Each group's meter starts out as its fader too; an EmbeddedFader effect takes that role
        // over further down.
        memory->meters[g].flags |= kFaderActive;
        MIXER_CHECK(system->createChannelGroup(name, &memory->groups[g]));
        FMOD::ChannelGroup* parent =
            g == 0 ? memory->muteGroup : memory->groups[static_cast<size_t>(groups[g].parentIndex)];
        if (parent != nullptr && memory->groups[g] != nullptr)
            MIXER_CHECK(parent->addGroup(memory->groups[g]));
    }

    // One slice of a block per side-chain target, in effect order. The block
    // is sized by the targets found rather than by the stored count, so a
    // count that is too small cannot make slices overlap the end.
    const size_t slice = static_cast<size_t>(bufferLength) * static_cast<size_t>(channels);
    uint32_t targets = 0;
    for (uint32_t e = 0; e < effectCount; ++e)
        targets += NeedsSideChain(constant, effects[e]) ? 1 : 0;
    memory->sideChainBlock.assign(slice * std::max(targets, constant.sendBufferCount), 0.0f);
    // All slices are assigned before any unit is made, so a Send can find the buffer of a target
    // that comes later in the effect order.
    for (uint32_t e = 0, next = 0; e < effectCount; ++e)
        if (NeedsSideChain(constant, effects[e]))
            memory->effects[e].sideChainBuffer = memory->sideChainBlock.data() + slice * next++;

    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        EffectRecord& record = memory->effects[e];
        FMOD::ChannelGroup* group = memory->groups[effect.groupIndex];
        FMOD::DSP* dsp = nullptr;
        switch (effect.type)
        {
        case kEffectDuckVolume:
            dsp = CreateBuiltin("Duck Volume", system, &record, record.sideChainBuffer);
            break;
        case kEffectReceive:
            dsp = CreateBuiltin("Receive", system, &record, record.sideChainBuffer);
            break;
        case kEffectSend:
            if (effect.sendTarget >= 0 && memory->effects[static_cast<size_t>(effect.sendTarget)].sideChainBuffer)
            {
                // The Send borrows its target's slice. A target without a buffer creates no unit
                // and ends in the failure log below.
                record.sideChainBuffer = memory->effects[static_cast<size_t>(effect.sendTarget)].sideChainBuffer;
                dsp = CreateBuiltin("Send", system, &record, nullptr);
            }
            break;
        case kEffectEmbeddedFader:
        {
            FaderMeterRecord& fader = memory->faders[effect.groupIndex];
            dsp = CreateBuiltin("EmbeddedFader", system, &fader, nullptr);
            fader.Configure(sampleRate);
            fader.flags |= kFaderActive;
            // Only one of the two records may apply the group's volume, otherwise the gain would
            // act twice.
            memory->meters[effect.groupIndex].flags &= ~kFaderActive;
            break;
        }
        default:
            // Types 1 to 999 are passed to FMOD as its own unit types; from 1000 up they index the
            // effect names, so 1003 means entry 3.
            if (effect.type >= 1 && effect.type <= 999)
            {
                if (system->createDSPByType(static_cast<FMOD_DSP_TYPE>(effect.type), &dsp) != FMOD_OK)
                {
                    dsp = nullptr;
                    VELTO_LOG_ERROR("Could not initialise internal audio effect");
                }
            }
            else if (effect.type >= 1000)
            {
                const char* effectName = NameAt(constant.effectNames.Get(), static_cast<uint32_t>(effect.type - 1000));
                const AudioEffectHandle* handle = FindAudioEffectDefinition(effectName);
                if (handle != nullptr)
                    dsp = handle->CreateDSP(system, &record, record.sideChainBuffer);
                if (dsp == nullptr)
                    VELTO_LOG_ERROR("Audio effect %s could not be found. Check that the project contains the "
                                    "correct native audio plugin libraries and that the importer settings are "
                                    "set up correctly.",
                                    effectName);
            }
            break;
        }
        if (dsp == nullptr)
        {
            VELTO_LOG_ERROR("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                            "not seem to support it.\n",
                            effect.type);
            continue;
        }
        record.dsp = dsp;
        if (effect.type < 0)
            MIXER_CHECK(dsp->setBypass(true));
        if (group != nullptr)
            MIXER_CHECK(group->addDSP(dsp, nullptr));
    }

    for (uint32_t g = 0; g < groupCount; ++g)
    {
        FaderMeterRecord& meter = memory->meters[g];
        // Where an embedded fader took over and no metering is wanted, the group needs no meter
        // unit. The master keeps its unit because of the metering flag.
        if ((meter.flags & (kFaderMetering | kFaderActive)) == 0 || memory->groups[g] == nullptr)
            continue;
        FMOD::DSP* dsp = CreateBuiltin("VUFader", system, &meter, nullptr);
        memory->meterDSPs[g] = dsp;
        if (dsp == nullptr)
            continue;
        MIXER_CHECK(dsp->setBypass(true));
        MIXER_CHECK(memory->groups[g]->addDSP(dsp, nullptr));
    }

    // An effect with a wet level gets a dry path around it: a connection from
    // the unit it reads straight into the unit it feeds.
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        EffectRecord& record = memory->effects[e];
        record.wetGain = record.dsp != nullptr ? 1.0f : 0.0f;
        // This runs once all units are in their groups, since adding one later would change the
        // neighbours found here. The three built-in types are left out; a Send uses its wet gain
        // as the send level instead of a crossfade.
        if (record.dsp == nullptr || effect.wetLevelIndex < 0 || effect.type == kEffectDuckVolume ||
            effect.type == kEffectReceive || effect.type == kEffectSend)
            continue;
        FMOD::DSP* feeding = nullptr;
        FMOD::DSP* fed = nullptr;
        MIXER_CHECK(record.dsp->getInput(0, &feeding, nullptr));
        MIXER_CHECK(record.dsp->getOutput(0, &fed, &record.wetConnection));
        if (feeding != nullptr && fed != nullptr)
            MIXER_CHECK(fed->addInput(feeding, &record.dryConnection));
    }

    // Sizes the parameter and override arrays that the first Update indexes and marks everything
    // as not yet pushed.
    ResetState(constant, *memory, startSnapshot);

    // Lifting the bypass has to come before the first Update, which may set it again from the wet
    // levels.
    for (EffectRecord& record : memory->effects)
        if (record.dsp != nullptr)
            MIXER_CHECK(record.dsp->setBypass(false));
    for (FMOD::DSP* dsp : memory->meterDSPs)
        if (dsp != nullptr)
            MIXER_CHECK(dsp->setBypass(false));
    if (autoSuspend)
        memory->meters[0].flags |= kFaderAutoSuspend;
    // A zero step with zero duration lands directly on the snapshot. The large threshold lies far
    // above normal signal power, so with auto-suspend on, no channel playing and the countdown at
    // 0, the mixer starts suspended.
    Update(constant, *memory, system, 0.0f, 10000.0f);
    return memory;
}

void Update(const MixerConstant& constant, Memory& memory, FMOD::System* /*system*/, float deltaTime,
            float suspendThreshold)
{
    ParameterState& state = memory.parameters;
    const uint32_t* exposed = constant.exposedIndices.Get();
    // Copied before blending so that a value set or cleared since the last update counts now. If
    // two exposed entries share a parameter, the later one wins.
    for (uint32_t x = 0; x < constant.exposedCount; ++x)
        state.overrides[exposed[x]] = memory.exposedOverrides[x];
    Snapshot snapshot;
    if (constant.snapshotCount != 0)
    {
        const SnapshotConstant& current = constant.snapshots.Get()[memory.snapshot];
        snapshot = {current.values.Get(), current.transitionType, current.overrideIndices.Get(),
                    current.overrideTypes.Get(), current.overrideCount};
    }
    BlendParameters(state, snapshot, deltaTime);

    const GroupConstant* groups = constant.groups.Get();
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const GroupConstant& group = groups[g];
        if (group.volumeIndex >= 0 && state.changed[static_cast<size_t>(group.volumeIndex)] != 0)
        {
            const float gain = GainOfLevel(memory, group.volumeIndex);
            // The new gain goes to whichever record is the active fader, which ramps to it in the
            // next block; FMOD is told the same factor for its audibility estimate.
            for (FaderMeterRecord* record : {&memory.meters[g], &memory.faders[g]})
            {
                if ((record->flags & kFaderActive) == 0)
                    continue;
                record->targetGain = gain;
                if (memory.groups[g] != nullptr)
                    MIXER_CHECK(memory.groups[g]->setAudibilityFactor(gain));
            }
        }
        if (group.pitchIndex >= 0 && state.changed[static_cast<size_t>(group.pitchIndex)] != 0 &&
            memory.groups[g] != nullptr)
            MIXER_CHECK(memory.groups[g]->setPitch(state.result[static_cast<size_t>(group.pitchIndex)]));
    }

    const EffectConstant* effects = constant.effects.Get();
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        EffectRecord& record = memory.effects[e];
        if (record.dsp == nullptr)
            continue;
        if (effect.wetLevelIndex >= 0 && state.changed[static_cast<size_t>(effect.wetLevelIndex)] != 0)
        {
            const float gain = GainOfLevel(memory, effect.wetLevelIndex);
            record.wetGain = gain;
            if (record.wetConnection != nullptr)
                MIXER_CHECK(record.wetConnection->setMix(gain));
            if (record.dryConnection != nullptr)
            {
                float dryLevel = 1.0f;
                // The dry signal takes the rest of the crossfade: a wet gain of 0.25 leaves 0.75.
                // When the effect named by dryPathIndex has a dry path itself, that share is
                // scaled by its wet level.
                if (effect.dryPathIndex >= 0 && memory.effects[static_cast<size_t>(effect.dryPathIndex)].dryConnection)
                    dryLevel = GainOfLevel(memory, effects[effect.dryPathIndex].wetLevelIndex);
                MIXER_CHECK(record.dryConnection->setMix((1.0f - gain) * dryLevel));
            }
            SetUnitBypass(record.dsp, IsEffectBypassed(effect.type, gain, groups[effect.groupIndex].bypassEffects != 0,
                                                       effect.bypass != 0));
        }
        const uint32_t* indices = effect.parameterIndices.Get();
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
        {
            // k is the effect's own parameter number, indices[k] the mixer parameter feeding it;
            // only the latter indexes the state.
            if (state.changed[indices[k]] == 0)
                continue;
            const FMOD_RESULT result = record.dsp->setParameter(static_cast<int>(k), state.result[indices[k]]);
            if (result != static_cast<FMOD_RESULT>(35)) // a NaN, infinite or denormal value
                MIXER_CHECK(result);
        }
    }
    // Values FMOD refused count as pushed too, so they are not tried again until they change.
    CommitPushed(state);

    if (!memory.groups.empty() && IsAnyChannelPlaying(memory.groups[0]))
        SetSuspended(memory, false);
    else
    {
        FaderMeterRecord& master = memory.meters[0];
        // Suspension needs three things: the feature enabled, the tracked power below the
        // threshold and the grace period used up. Setting -1 keeps later updates from suspending
        // again while nothing plays.
        if ((master.flags & kFaderAutoSuspend) != 0 && suspendThreshold > master.overallPower && master.countdown == 0)
        {
            master.countdown = -1;
            SetSuspended(memory, true);
        }
    }
}

// Touches only the stored state; the next Update carries it to FMOD. The snapshot index is
// clamped, so with three snapshots -5 becomes 0 and 7 becomes 2. Exposed overrides are cleared as
// well.
void ResetState(const MixerConstant& constant, Memory& memory, int32_t startSnapshot)
{
    const uint32_t parameterCount = ParameterCount(constant);
    memory.snapshot =
        constant.snapshotCount == 0 ? 0 : std::clamp<int32_t>(startSnapshot, 0, int32_t(constant.snapshotCount) - 1);
    std::vector<float> start(parameterCount, 0.0f);
    if (parameterCount != 0)
    {
        const float* values = constant.snapshots.Get()[memory.snapshot].values.Get();
        start.assign(values, values + parameterCount);
    }
    memory.parameters.Reset(start);
    memory.exposedOverrides.assign(constant.exposedCount, kNotSet);
}

// Units go first, then groups, then the mute group, and Memory last, because the unit callbacks
// use records inside it. The system gets an update after the releases, before those records are
// deleted. A null memory is accepted.
void Release(Memory* memory, const MixerConstant& /*constant*/, FMOD::System* system)
{
    if (memory == nullptr)
        return;
    for (EffectRecord& record : memory->effects)
        if (record.dsp != nullptr)
            MIXER_CHECK(record.dsp->release());
    for (FMOD::DSP* dsp : memory->meterDSPs)
        if (dsp != nullptr)
            MIXER_CHECK(dsp->release());
    // Children first: a released group hands its children to its parent.
    for (size_t g = memory->groups.size(); g-- > 0;)
        if (memory->groups[g] != nullptr)
            MIXER_CHECK(memory->groups[g]->release());
    if (memory->muteGroup != nullptr)
        MIXER_CHECK(memory->muteGroup->release());
    if (system != nullptr)
        MIXER_CHECK(system->update());
    delete memory;
}

// Returns the index shared by the group tables, or -1 when the identifier is unknown or the
// constant has no identifiers.
int32_t FindGroup(const MixerConstant& constant, const GroupIdentifier& identifier)
{
    const GroupIdentifier* identifiers = constant.groupIdentifiers.Get();
    for (uint32_t g = 0; identifiers != nullptr && g < constant.groupCount; ++g)
        if (std::memcmp(identifiers[g].value, identifier.value, sizeof(identifier.value)) == 0)
            return static_cast<int32_t>(g);
    return -1;
}

FMOD::ChannelGroup* GetGroupChannelGroup(const MixerConstant& constant, const Memory& memory,
                                         const GroupIdentifier& identifier)
{
    const int32_t g = FindGroup(constant, identifier);
    if (g < 0)
        return nullptr;
    // The choice is made at the time of the call, so a sound routed earlier does not move when the
    // group is muted later.
    return memory.groupMuted[static_cast<size_t>(g)] != 0 ? memory.muteGroup : memory.groups[static_cast<size_t>(g)];
}

void RouteMaster(Memory& memory, FMOD::ChannelGroup* output)
{
    // Takes the master out of the mute group and makes it audible through output. A null output
    // leaves the routing as it is.
    if (output != nullptr && !memory.groups.empty() && memory.groups[0] != nullptr)
        MIXER_CHECK(output->addGroup(memory.groups[0]));
}

// Update revisits bypass only for effects whose wet level changed, so this has to run after a
// group's or effect's bypass flag is altered. It reuses the wet gain of the last update.
void UpdateBypass(const MixerConstant& constant, Memory& memory)
{
    const EffectConstant* effects = constant.effects.Get();
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectRecord& record = memory.effects[e];
        if (record.dsp != nullptr)
            SetUnitBypass(record.dsp, IsEffectBypassed(effects[e].type, record.wetGain,
                                                       constant.groups.Get()[effects[e].groupIndex].bypassEffects != 0,
                                                       effects[e].bypass != 0));
    }
}

// Records the state for GetGroupChannelGroup and tells the group's effects of type 0 and up
// through their state flags; it does not mute channels already playing. An index of -1, as
// FindGroup returns for an unknown group, is ignored.
void SetGroupMuted(const MixerConstant& constant, Memory& memory, int32_t group, bool muted)
{
    if (group < 0 || static_cast<uint32_t>(group) >= constant.groupCount)
        return;
    memory.groupMuted[static_cast<size_t>(group)] = muted ? 1 : 0;
    const EffectConstant* effects = constant.effects.Get();
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        if (effects[e].type < 0 || effects[e].groupIndex != static_cast<uint32_t>(group) ||
            memory.effects[e].dsp == nullptr)
            continue;
        void* userData = nullptr;
        if (memory.effects[e].dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
            continue; // a kit unit type has no plug-in state
        auto* state = static_cast<AudioEffectState*>(userData);
        state->flags = muted ? state->flags | kAudioEffectStateMuted : state->flags & ~kAudioEffectStateMuted;
    }
}

// Searches the group and its descendants depth first and stops at the first one holding a channel.
// A failed count leaves 0 and is treated as nothing found.
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK && channels > 0)
        return true;
    int children = 0;
    group->getNumGroups(&children);
    for (int i = 0; i < children; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && IsAnyChannelPlaying(child))
            return true;
    }
    return false;
}

// Switches the DSP head of the master group, through which the whole mixer's signal passes, so
// suspending it saves the processing below.
void SetSuspended(Memory& memory, bool suspended)
{
    if (memory.groups.empty() || memory.groups[0] == nullptr)
        return;
    FMOD::DSP* head = nullptr;
    if (memory.groups[0]->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return;
    bool active = false;
    // The state is read before it is changed, so the call that wakes the head does not re-arm the
    // countdown; the next one with a channel playing does.
    MIXER_CHECK(head->getActive(&active));
    // Every update with a playing channel re-arms one second of grace.
    if (active && !suspended)
        memory.meters[0].countdown = memory.sampleRate;
    MIXER_CHECK(head->setActive(!suspended));
}
} // namespace AudioMixerRuntime
