/*
 * Turns plug-in effect definitions into mixer units and keeps the list of those on offer. A handle
 * wraps either a built-in unit type or a reference-counted description copied from a plug-in's
 * definition. CreateDSP builds one state per plug-in unit and passes it as user data to the static
 * bridges, which fetch it on each callback and forward to the plug-in's function.
 * RefreshAudioEffectDefinitions brings the list in line with the installed registry, and lookups
 * by name see what the last refresh left. Units hold their own reference to the description, so it
 * outlives a handle dropped from the list.
 */
#include "Runtime/Audio/AudioEffect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioManager.h"

// The kit's view of one parameter of a description.
struct AudioEffectUnitParameter
{
    float min, max, defaultValue;
    char name[16];
    char label[16];
    char* description;
};

// Shared by handles and by the state of each unit created from it; whoever drops the last
// reference frees it. The count starts at 1 for the handle that builds it. It is a plain integer,
// so Retain and Release must not run on two threads at once.
struct AudioEffectDescription
{
    FMOD_DSP_DESCRIPTION unit{};
    AudioEffectDefinition definition{};
    AudioEffectParameterDefinition* parameters = nullptr;
    AudioEffectUnitParameter* unitParameters = nullptr;
    int32_t references = 1;

    void Retain() { ++references; }
    void Release()
    {
        if (--references > 0)
            return;
        // The texts were allocated with malloc by CopyText, hence free and not delete.
        for (uint32_t i = 0; unitParameters != nullptr && i < definition.parameterCount; ++i)
            std::free(unitParameters[i].description);
        delete[] unitParameters;
        delete[] parameters;
        delete this;
    }
};

namespace
{
AudioPluginRegistry s_Registry;
std::vector<AudioEffectHandle>* s_Handles = nullptr;

// Returns null with *failure set, either to the kit's own error or to FMOD_ERR_INVALID_HANDLE when
// the unit carries no state. On success *failure is left untouched, so callers set it beforehand.
AudioEffectState* StateOf(FMOD_DSP_STATE* dspState, FMOD_RESULT* failure)
{
    void* userData = nullptr;
    const FMOD_RESULT result = dspState->instance->getUserData(&userData);
    if (result != FMOD_OK)
    {
        *failure = result;
        return nullptr;
    }
    if (userData == nullptr)
        *failure = FMOD_ERR_INVALID_HANDLE;
    return static_cast<AudioEffectState*>(userData);
}

// Plug-in callbacks answer 0 for success; any other number reaches the kit as the same error, and
// its value is lost.
FMOD_RESULT Forwarded(int32_t answer)
{
    return answer == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

// Only the bits in the host mask are replaced; the others, such as the side-chain target bit set
// by CreateDSP, survive. If the mask were 3, state flags 6 and host flags 1 would give 4 | 1 = 5.
void RefreshFromHost(AudioEffectState& state)
{
    const AudioHostState& host = *state.host;
    state.flags = (state.flags & ~kAudioEffectStateHostFlags) | (host.flags & kAudioEffectStateHostFlags);
    state.sampleRate = static_cast<uint32_t>(host.sampleRate);
    state.currentClock = host.dspClock;
    state.dspBufferLength = host.dspBufferLength;
}

// Runs inside createDSP, with the state CreateDSP put in the user data. The host values and the
// spatializer data are filled in before the plug-in's create function, which may read them.
FMOD_RESULT EffectCreateBridge(FMOD_DSP_STATE* dspState)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    RefreshFromHost(*state);
    const AudioEffectDefinition& definition = state->description->definition;
    if ((definition.flags & kAudioEffectSpatializer) != 0)
    {
        auto* data = static_cast<float*>(std::calloc(kAudioSpatializerDataSize / sizeof(float), sizeof(float)));
        // The zeroed block starts with two 4x4 identity matrices: the diagonal of the first lies
        // at 0, 5, 10 and 15, that of the second at 16, 21, 26 and 31.
        for (int i = 0; i < 4; ++i)
            data[i * 5] = data[16 + i * 5] = 1.0f;
        state->spatializerData = data;
    }
    dspState->plugindata = state;
    return definition.create != nullptr ? Forwarded(definition.create(state)) : FMOD_OK;
}

FMOD_RESULT EffectReleaseBridge(FMOD_DSP_STATE* dspState)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    // Cleared first, so that a later callback on this unit finds no state and reports an invalid
    // handle instead of using freed memory.
    dspState->instance->setUserData(nullptr);
    const AudioEffectDefinition& definition = state->description->definition;
    // The plug-in's release function still needs the state and its data, and definition lies
    // inside the description, so all three are freed after this call. They are freed even when the
    // plug-in answers with an error, which is passed on at the end.
    const FMOD_RESULT result = definition.release != nullptr ? Forwarded(definition.release(state)) : FMOD_OK;
    std::free(state->spatializerData);
    state->description->Release();
    delete state;
    return result;
}

FMOD_RESULT EffectResetBridge(FMOD_DSP_STATE* dspState)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.reset != nullptr ? Forwarded(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT EffectProcessBridge(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels,
                                int outChannels)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    RefreshFromHost(*state);
    const AudioEffectDefinition& definition = state->description->definition;
    // A side-chain target's buffer holds what senders added for this block.
    // After a gap in the clock it holds a stale block, so it is cleared first.
    const bool sideChain = state->sideChainBuffer != nullptr && (state->flags & kAudioEffectStateSideChainTarget) != 0;
    // The side-chain buffer must hold at least this many floats, for example 2048 for 1024 stereo
    // frames. A negative channel count is raised to 0 before the cast, which would otherwise turn
    // it into a huge size.
    const size_t sideChainFloats = static_cast<size_t>(length) * static_cast<size_t>(std::max(inChannels, 0));
    // With a previous clock of 4096 and a length of 1024, a current clock of 5120 is contiguous;
    // 6144 means a block was missed.
    const bool contiguous = state->currentClock == state->previousClock + length;
    if (sideChain && !contiguous)
        std::fill(state->sideChainBuffer, state->sideChainBuffer + sideChainFloats, 0.0f);
    FMOD_RESULT result = FMOD_OK;
    if (definition.process != nullptr)
        result = Forwarded(definition.process(state, in, out, length, inChannels, outChannels));
    // In the contiguous case the plug-in has now used the senders' samples, so the buffer is
    // emptied for them to add up the next block from zero. Each side-chain block gets exactly one
    // of the two clears.
    if (sideChain && contiguous)
        std::fill(state->sideChainBuffer, state->sideChainBuffer + sideChainFloats, 0.0f);
    // Moved on even if the plug-in failed, so that one error does not look like a gap in the clock
    // at the next block.
    state->previousClock = state->currentClock;
    return result;
}

FMOD_RESULT EffectSetPositionBridge(FMOD_DSP_STATE* dspState, unsigned int position)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.setPosition != nullptr ? Forwarded(definition.setPosition(state, position)) : FMOD_OK;
}

// Without a plug-in callback the value is dropped and the kit still sees success.
FMOD_RESULT EffectSetParameterBridge(FMOD_DSP_STATE* dspState, int index, float value)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.setFloatParameter != nullptr ? Forwarded(definition.setFloatParameter(state, index, value))
                                                   : FMOD_OK;
}

// Without a plug-in callback this reports success but writes neither value nor valueText.
FMOD_RESULT EffectGetParameterBridge(FMOD_DSP_STATE* dspState, int index, float* value, char* valueText)
{
    FMOD_RESULT failure = FMOD_OK;
    AudioEffectState* state = StateOf(dspState, &failure);
    if (state == nullptr)
        return failure;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.getFloatParameter != nullptr
               ? Forwarded(definition.getFloatParameter(state, index, value, valueText))
               : FMOD_OK;
}

bool AudioIsEnabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled();
}

// Gives an owned copy to be released with free; null becomes an empty string, so a parameter's
// description is not null.
char* CopyText(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}
} // namespace

AudioEffectHandle::AudioEffectHandle(const AudioEffectDefinition& definition)
{
    auto* description = new AudioEffectDescription();
    description->definition = definition;
    std::memcpy(description->unit.name, definition.name, sizeof(description->unit.name));
    description->unit.name[sizeof(description->unit.name) - 1] = '\0';
    const uint32_t count = definition.parameters != nullptr ? definition.parameterCount : 0;
    // A null parameter table counts as zero parameters whatever the definition claims, which keeps
    // the kit's count and the loop in Release in step with the arrays.
    description->definition.parameterCount = count;
    if (count != 0)
    {
        description->parameters = new AudioEffectParameterDefinition[count];
        std::memcpy(description->parameters, definition.parameters, count * sizeof(AudioEffectParameterDefinition));
        description->unitParameters = new AudioEffectUnitParameter[count]();
        for (uint32_t i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& parameter = definition.parameters[i];
            AudioEffectUnitParameter& unit = description->unitParameters[i];
            unit.min = parameter.min;
            unit.max = parameter.max;
            unit.defaultValue = parameter.defaultValue;
            std::memcpy(unit.name, parameter.name, sizeof(unit.name));
            std::memcpy(unit.label, parameter.unit, sizeof(unit.label));
            unit.description = CopyText(parameter.description);
        }
    }
    // Plug-in memory is not referenced after this, except for callbacks.
    description->definition.parameters = description->parameters;
    FMOD_DSP_DESCRIPTION& unit = description->unit;
    unit.numparameters = static_cast<int>(count);
    unit.paramdesc = description->unitParameters;
    unit.create = &EffectCreateBridge;
    unit.release = &EffectReleaseBridge;
    unit.reset = &EffectResetBridge;
    unit.read = &EffectProcessBridge;
    // The description holds these two callbacks as untyped pointers, so the compiler does not
    // check their signatures; a change to either bridge must be matched against the kit by hand.
    unit.setposition = reinterpret_cast<void*>(&EffectSetPositionBridge);
    unit.setparameter = &EffectSetParameterBridge;
    unit.getparameter = reinterpret_cast<void*>(&EffectGetParameterBridge);
    m_Description = description;
    seen = true;
}

// Such a handle has no description: GetDefinition gives null, GetName an empty string, and
// searches by name pass it over.
AudioEffectHandle AudioEffectHandle::ForType(int32_t dspType)
{
    AudioEffectHandle handle;
    handle.m_Type = dspType;
    handle.seen = true;
    return handle;
}

AudioEffectHandle::AudioEffectHandle(const AudioEffectHandle& other)
{
    Assign(other);
}

AudioEffectHandle& AudioEffectHandle::operator=(const AudioEffectHandle& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

AudioEffectHandle::~AudioEffectHandle()
{
    Release();
}

// Must not be called with the handle itself: Release clears m_Description and m_Type, and the
// lines after it would then copy the cleared values. operator= checks for this.
void AudioEffectHandle::Assign(const AudioEffectHandle& other)
{
    if (other.m_Description != nullptr)
        other.m_Description->Retain();
    Release();
    m_Description = other.m_Description;
    m_Type = other.m_Type;
    seen = other.seen;
}

void AudioEffectHandle::Release()
{
    if (m_Description != nullptr)
        m_Description->Release();
    m_Description = nullptr;
    m_Type = 0;
}

const AudioEffectDefinition* AudioEffectHandle::GetDefinition() const
{
    return m_Description != nullptr ? &m_Description->definition : nullptr;
}

const char* AudioEffectHandle::GetName() const
{
    return m_Description != nullptr ? m_Description->unit.name : "";
}

// Returns null on any failure. For a plug-in effect the new unit owns its state, which
// EffectReleaseBridge deletes; sideChainBuffer is only borrowed and must outlive the unit.
// Built-in types ignore owner, sideChainBuffer and spatializerData.
FMOD::DSP* AudioEffectHandle::CreateDSP(FMOD::System* system, void* owner, float* sideChainBuffer,
                                        void** spatializerData) const
{
    if (system == nullptr)
        return nullptr;
    FMOD::DSP* dsp = nullptr;
    if (m_Type != 0)
        return system->createDSPByType(static_cast<FMOD_DSP_TYPE>(m_Type), &dsp) == FMOD_OK ? dsp : nullptr;
    if (m_Description == nullptr)
        return nullptr;
    auto* state = new AudioEffectState();
    state->structSize = 80;
    state->owner = owner;
    state->sideChainBuffer = sideChainBuffer;
    state->host = &GetAudioHostState();
    state->hostApiVersion = 0x10300;
    if ((m_Description->definition.flags & kAudioEffectSideChainTarget) != 0)
        state->flags |= kAudioEffectStateSideChainTarget;
    // This reference belongs to the state and is dropped either by EffectReleaseBridge or by the
    // failure path below.
    m_Description->Retain();
    state->description = m_Description;
    // The userdata is only the hand-over to the create bridge that runs
    // inside createDSP; the unit keeps its own copy.
    m_Description->unit.userdata = state;
    // The user data slot sits in the shared description, so two creates from the same description
    // must not overlap.
    const FMOD_RESULT result = system->createDSP(&m_Description->unit, &dsp);
    m_Description->unit.userdata = nullptr;
    if (result == FMOD_OK && dsp != nullptr)
    {
        // Set only now, so the plug-in's create function runs before the state knows its unit.
        state->dsp = dsp;
        // The create bridge allocated this block during createDSP. The caller gets a borrowed
        // pointer that ends with the unit; *spatializerData stays as it was for effects that are
        // not spatializers.
        if (spatializerData != nullptr && state->spatializerData != nullptr)
            *spatializerData = state->spatializerData;
        return dsp;
    }
    // A failed create leaves the state to us: the unit never took it.
    std::free(state->spatializerData);
    state->description->Release();
    delete state;
    return nullptr;
}

// Takes effect at the next refresh. A registry without functions offers nothing, so that refresh
// drops every plug-in handle.
void SetAudioPluginRegistry(const AudioPluginRegistry& registry)
{
    s_Registry = registry;
}

// Marks the handles still on offer, adds new ones and removes the rest. The returned array belongs
// to the list and may move or be reordered at the next refresh, so callers should copy handles
// they keep. With audio disabled it returns null and a count of 0 but leaves the list as it was.
AudioEffectHandle* RefreshAudioEffectDefinitions(uint32_t* count)
{
    *count = 0;
    if (!AudioIsEnabled())
        return nullptr;
    if (s_Handles == nullptr)
    {
        s_Handles = new std::vector<AudioEffectHandle>();
        s_Handles->reserve(1024);
    }
    std::vector<AudioEffectHandle>& handles = *s_Handles;
    // Built-in types do not come from the registry, so they count as seen from the start and are
    // not swept out below.
    for (AudioEffectHandle& handle : handles)
        handle.seen = handle.GetType() != 0;
    const uint32_t plugins = s_Registry.count != nullptr ? s_Registry.count() : 0;
    for (uint32_t p = 0; p < plugins && s_Registry.definitions != nullptr; ++p)
    {
        AudioEffectDefinition** offered = nullptr;
        const int64_t offeredCount = s_Registry.definitions(p, &offered);
        for (int64_t d = 0; offered != nullptr && d < offeredCount; ++d)
        {
            const AudioEffectDefinition* definition = offered[d];
            if (definition == nullptr)
                continue;
            char name[32];
            std::memcpy(name, definition->name, sizeof(name));
            name[sizeof(name) - 1] = '\0';
            // Matching is by name alone, cut to 31 characters. A known handle keeps its earlier
            // copy even if the offered definition has changed, and a second definition with the
            // same name is not added.
            auto known = std::find_if(handles.begin(), handles.end(),
                                      [&](const AudioEffectHandle& handle)
                                      { return handle.GetType() == 0 && std::strcmp(handle.GetName(), name) == 0; });
            if (known != handles.end())
                known->seen = true;
            else
                handles.emplace_back(*definition);
        }
    }
    // Removal swaps in the last handle and shortens the list, so order is not kept. The index
    // stays put because the handle swapped in has not been checked yet: with A, B, C and B gone, C
    // moves to index 1 and is tested there.
    for (size_t i = 0; i < handles.size();)
    {
        if (handles[i].seen)
        {
            ++i;
            continue;
        }
        std::swap(handles[i], handles.back());
        handles.pop_back();
    }
    *count = static_cast<uint32_t>(handles.size());
    return handles.empty() ? nullptr : handles.data();
}

// Does not refresh, so it finds nothing before the first refresh. The pointer leads into the list
// and is good only until the list next changes.
const AudioEffectHandle* FindAudioEffectDefinition(const char* name)
{
    if (s_Handles == nullptr || name == nullptr)
        return nullptr;
    for (const AudioEffectHandle& handle : *s_Handles)
        if (handle.GetType() == 0 && std::strcmp(handle.GetName(), name) == 0)
            return &handle;
    return nullptr;
}

// Refreshes first, then returns how many handles were written: three spatializers with a capacity
// of 2 give 2.
uint32_t CollectSpatializerDefinitions(AudioEffectHandle* out, uint32_t capacity)
{
    uint32_t count = 0;
    AudioEffectHandle* handles = RefreshAudioEffectDefinitions(&count);
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = handles[i].GetDefinition();
        if (definition == nullptr || (definition->flags & kAudioEffectSpatializer) == 0)
            continue;
        // Copying the handle takes a reference, so the caller's entries stay valid after later
        // refreshes.
        if (found < capacity)
            out[found] = handles[i];
        ++found;
    }
    return std::min(found, capacity);
}

// Descriptions still used by live units or copied handles survive this. A later refresh starts a
// new list.
void ReleaseAudioEffectDefinitions()
{
    delete s_Handles;
    s_Handles = nullptr;
}
