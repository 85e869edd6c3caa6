#pragma once
// The parameter engine of a mixer's run-time graph: per frame it advances the
// snapshot transition, blends every parameter from its start value towards
// the current snapshot (each by its transition curve), lays the exposed
// overrides over the result and marks what changed since the last push. The
// group and effect passes turn changed decibel values into gains with
// DecibelToGain and decide each effect's bypass with IsEffectBypassed.
//
// Create turns a mixer's read-only constant into a live graph on the kit:
// one channel group per mixer group (the master first, under "MuteGroup"
// until routed), the built-in effects (duck volume, send, receive, embedded
// fader, level meter) and plug-in effects as units on their groups, and
// Update pushes the blended parameters into them every frame. The mixer asset
// (AudioMixer.h) owns one of these for its stored groups.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Audio/AudioEffect.h"

namespace FMOD
{
class System;
class ChannelGroup;
class DSP;
class DSPConnection;
} // namespace FMOD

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

// ---- The constant ---------------------------------------------------------
// One position-independent block: each array is reached through a 64-bit
// offset relative to the offset field itself (0: none).
template <class T>
struct RelativeOffset
{
    int64_t offset = 0;
    const T* Get() const
    {
        return offset == 0 ? nullptr : reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + offset);
    }
    void Set(const void* target)
    {
        offset = target == nullptr ? 0 : static_cast<const char*>(target) - reinterpret_cast<const char*>(this);
    }
};

struct GroupConstant
{
    int32_t parentIndex; // -1 for the master
    int32_t volumeIndex;
    int32_t pitchIndex;
    uint8_t mute, solo, bypassEffects, reserved;
};
static_assert(sizeof(GroupConstant) == 16);

struct GroupIdentifier
{
    int32_t value[4];
};

struct EffectConstant
{
    int32_t type;
    uint32_t groupIndex;
    int32_t sendTarget;    // index of the receive effect, -1 none
    int32_t wetLevelIndex; // -1 none
    int32_t dryPathIndex;  // effect whose level feeds the dry path, -1 none
    uint8_t bypass, reserved[3];
    uint32_t parameterCount;
    RelativeOffset<uint32_t> parameterIndices;
};
static_assert(sizeof(EffectConstant) == 40);

struct SnapshotConstant
{
    int32_t unused;
    uint32_t valueCount;
    RelativeOffset<float> values;
    int32_t transitionType;
    uint32_t overrideCount;
    RelativeOffset<int32_t> overrideTypes;
    RelativeOffset<uint32_t> overrideIndices;
};
static_assert(sizeof(SnapshotConstant) == 40);

struct MixerConstant
{
    uint32_t groupCount;
    RelativeOffset<GroupConstant> groups;
    RelativeOffset<GroupIdentifier> groupIdentifiers;
    uint32_t effectCount;
    RelativeOffset<EffectConstant> effects;
    uint8_t unused0[8];
    uint32_t sendBufferCount;
    uint32_t snapshotCount;
    RelativeOffset<SnapshotConstant> snapshots;
    uint8_t unused1[16];
    RelativeOffset<char> groupNames;
    uint8_t unused2[24];
    RelativeOffset<char> effectNames;
    uint32_t exposedCount;
    uint8_t unused3[8];
    RelativeOffset<uint32_t> exposedIndices;
};

// ---- Built-in effects -----------------------------------------------------
enum FaderFlags : uint32_t
{
    kFaderActive = 1u << 0,
    kFaderMetering = 1u << 1,
    kFaderAutoSuspend = 1u << 2,
};

// The record of an embedded fader or a group's level meter.
struct FaderMeterRecord
{
    static constexpr int kMaxChannels = 8;
    struct Channel
    {
        float peak, heldPeak, rms, heldRms;
        int32_t peakHold, rmsHold;
    };
    float targetGain = 1.0f;
    float currentGain = 1.0f;
    float rmsCoefficient = 0.0f;
    float peakRelease = 0.0f;
    float holdRelease = 0.0f;
    float overallPower = 0.0f;
    int32_t holdTime = 0;
    uint32_t flags = 0;
    int32_t countdown = 0; // samples; -1 once suspended
    Channel channels[kMaxChannels] = {};
    float maxPeak = 0.0f, maxHeldPeak = 0.0f, maxRms = 0.0f, maxHeldRms = 0.0f;

    // The coefficients and hold time for sample rate R.
    void Configure(int32_t sampleRate);
    // Fades towards the target gain and meters n frames of c channels.
    void Process(const float* in, float* out, uint32_t frames, int32_t channelCount);
};

// The duck volume's own state and its seven parameters.
struct DuckVolumeData
{
    enum Parameter
    {
        kThreshold,
        kRatio,
        kAttackTime,
        kReleaseTime,
        kMakeUpGain,
        kKnee,
        kSideChainMix,
        kParameterCount
    };
    float envelope = 0.0f;
    float gain = 1.0f;
    float parameters[kParameterCount] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
};
// Compresses n frames of c channels against the side-chain (or the input itself).
void ProcessDuckVolume(DuckVolumeData& data, const float* in, const float* sideChain, float* out, uint32_t frames,
                       int32_t channelCount, int32_t sampleRate);

// The built-in definitions by name: "Duck Volume", "Receive", "Send",
// "EmbeddedFader", "VUFader".
const AudioEffectDefinition* FindBuiltinDefinition(const char* name);

// ---- The run-time graph ---------------------------------------------------
struct EffectRecord
{
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    float wetGain = 0.0f;
    float* sideChainBuffer = nullptr;
    float sendLevel = 0.0f; // the last block's level of a send
};

struct Memory
{
    std::vector<FMOD::ChannelGroup*> groups;
    std::vector<FMOD::DSP*> meterDSPs;
    std::vector<FaderMeterRecord> faders;
    std::vector<FaderMeterRecord> meters;
    std::vector<EffectRecord> effects;
    ParameterState parameters;
    std::vector<float> exposedOverrides; // per exposed parameter; negative infinity: not set
    int32_t snapshot = 0;
    std::vector<uint8_t> groupMuted;
    FMOD::ChannelGroup* muteGroup = nullptr;
    std::vector<float> sideChainBlock;
    const MixerConstant* constant = nullptr;
    int32_t sampleRate = 48000;
};

// Builds the graph; null (with a logged error) for a constant whose indices
// do not fit together.
Memory* Create(const MixerConstant& constant, FMOD::System* system, int32_t startSnapshot, bool autoSuspend);
void Update(const MixerConstant& constant, Memory& memory, FMOD::System* system, float deltaTime,
            float suspendThreshold);
void Release(Memory* memory, const MixerConstant& constant, FMOD::System* system);
// Back to the start snapshot with no transition and no exposed override;
// the next Update pushes every parameter again.
void ResetState(const MixerConstant& constant, Memory& memory, int32_t startSnapshot);
int32_t FindGroup(const MixerConstant& constant, const GroupIdentifier& identifier);
FMOD::ChannelGroup* GetGroupChannelGroup(const MixerConstant& constant, const Memory& memory,
                                         const GroupIdentifier& identifier);
void RouteMaster(Memory& memory, FMOD::ChannelGroup* output);
void UpdateBypass(const MixerConstant& constant, Memory& memory);
void SetGroupMuted(const MixerConstant& constant, Memory& memory, int32_t group, bool muted);
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group);
void SetSuspended(Memory& memory, bool suspended);
} // namespace AudioMixerRuntime
