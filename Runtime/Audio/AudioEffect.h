#pragma once
// Effects that are not the kit's own units: an effect definition (offered by
// a native audio plug-in, or built by the mixer for its own effects) becomes a
// kit DSP whose callbacks forward to the definition's, each instance with an
// AudioEffectState of its own. The records below are shared with plug-ins, so
// their layout is fixed.
//
// Plug-ins are reached through a registry hook: the player installs the
// engine's plug-in list, tests install a static registry of their own.
#include <cstddef>
#include <cstdint>

namespace FMOD
{
class System;
class DSP;
} // namespace FMOD
struct AudioHostState;
struct AudioEffectState;

using AudioEffectCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectState* state, float* in, float* out, uint32_t length,
                                               int32_t inChannels, int32_t outChannels);
using AudioEffectSetPositionCallback = int32_t (*)(AudioEffectState* state, uint32_t position);
using AudioEffectSetFloatCallback = int32_t (*)(AudioEffectState* state, int32_t index, float value);
using AudioEffectGetFloatCallback = int32_t (*)(AudioEffectState* state, int32_t index, float* value, char* valueText);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    int32_t reserved;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64);

enum AudioEffectDefinitionFlags : uint32_t
{
    kAudioEffectSideChainTarget = 1u << 0,
    kAudioEffectSpatializer = 1u << 1,
};

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint32_t flags;
    uint32_t reserved;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    void* unused;
};
static_assert(sizeof(AudioEffectDefinition) == 136);

enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStateHostFlags = 3u,            // copied from the host state
    kAudioEffectStateMuted = 1u << 2,           // set by a mixer for a muted group
    kAudioEffectStateSideChainTarget = 1u << 3, // the definition is a side-chain target
};

struct AudioEffectDescription;

// What an effect instance sees (the first 80 bytes) and the engine's own
// bookkeeping behind it.
struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentClock;
    uint64_t previousClock;
    float* sideChainBuffer;
    void* owner;
    uint32_t flags;
    uint32_t padding;
    AudioHostState* host;
    void* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostApiVersion;
    void* effectData; // the effect's own
    uint8_t reserved[32];
    AudioEffectDescription* description;
    FMOD::DSP* dsp;
};
static_assert(sizeof(AudioEffectState) == 128);
static_assert(offsetof(AudioEffectState, effectData) == 72);

// The record a spatializer shares with its source (the spatializer
// allocates it; the source writes matrices and values every 3D update).
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix; // not written by the source
    float spread;        // degrees
    float stereoPan;
    int32_t (*distanceAttenuation)(AudioEffectState* state, float distanceIn, float attenuationIn,
                                   float* attenuationOut);
};
inline constexpr size_t kAudioSpatializerDataSize = 152;
static_assert(sizeof(AudioSpatializerData) == kAudioSpatializerDataSize);

// A counted reference to a description built from a definition, or a kit
// unit type (type != 0) that stands for itself.
class AudioEffectHandle
{
public:
    AudioEffectHandle() = default;
    explicit AudioEffectHandle(const AudioEffectDefinition& definition);
    static AudioEffectHandle ForType(int32_t dspType);
    AudioEffectHandle(const AudioEffectHandle& other);
    AudioEffectHandle& operator=(const AudioEffectHandle& other);
    ~AudioEffectHandle();

    void Assign(const AudioEffectHandle& other);
    void Release();

    // A new unit, or null. The owner and side-chain buffer go into the new
    // state; spatializerData receives the spatializer record when the
    // definition is a spatializer.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* owner, float* sideChainBuffer,
                         void** spatializerData = nullptr) const;

    const AudioEffectDefinition* GetDefinition() const;
    const char* GetName() const;
    bool IsValid() const { return m_Description != nullptr || m_Type != 0; }
    int32_t GetType() const { return m_Type; }

    bool seen = false;

private:
    AudioEffectDescription* m_Description = nullptr;
    int32_t m_Type = 0;
};

// The plug-in registry as the audio module reads it.
struct AudioPluginRegistry
{
    uint32_t (*count)() = nullptr;
    // Stores a pointer to plug-in i's definitions; answers their count.
    int64_t (*definitions)(uint32_t index, AudioEffectDefinition*** out) = nullptr;
};
void SetAudioPluginRegistry(const AudioPluginRegistry& registry);

// Brings the registered handles in line with what the plug-ins offer now:
// new definitions are added, ones no longer offered are dropped, one with
// a name already registered is not added twice. Null and 0 while audio is
// disabled or nothing is registered.
AudioEffectHandle* RefreshAudioEffectDefinitions(uint32_t* count);
// The registered handle whose definition has the name, or null (after a refresh).
const AudioEffectHandle* FindAudioEffectDefinition(const char* name);
// The refreshed handles of spatializer definitions, in list order.
uint32_t CollectSpatializerDefinitions(AudioEffectHandle* out, uint32_t capacity);
// Drops every registered handle (the audio manager's clean-up).
void ReleaseAudioEffectDefinitions();
