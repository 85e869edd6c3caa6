/*
 * Runs a script's audio filter method as a unit in the kit's mixer. Init creates the unit with the
 * filter object as its user data, and ReadCallback gets back to the filter through that pointer
 * for each block. The samples travel through one script array that BlockArray keeps between
 * blocks. If audio was not ready at construction, GetOrCreateDSP tries again later.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <cstring>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"

namespace
{
constexpr const char* kAudioCustomFilterFile = "Runtime/Audio/AudioCustomFilter";
} // namespace

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour)
    : m_Behaviour(behaviour)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    // The unit goes first: its read callback uses m_BlockArray, so the array's handle may be
    // dropped only once no callback can come.
    Release();
    ManagedHandle::Release(m_BlockArray);
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (m_DSP == nullptr && manager->GetFMODSystem() != nullptr)
    {
        FMOD_DSP_DESCRIPTION description;
        std::memset(&description, 0, sizeof(description));
        description.read = &AudioCustomFilter::ReadCallback;
        // ReadCallback finds the filter through this pointer, so the object must stay at its
        // address for as long as the unit exists.
        description.userdata = this;
        const FMOD_RESULT result = manager->GetFMODSystem()->createDSP(&description, &m_DSP);
        if (result != FMOD_OK)
        {
            AudioReportFMODError(kAudioCustomFilterFile, __LINE__,
                                 "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)", result);
            // Null marks the filter as having no unit, so the next GetOrCreateDSP makes another
            // attempt.
            m_DSP = nullptr;
        }
        else
            m_DSP->setBypass(true);
    }
    // Kept for ReadCallback, which attaches the mixer thread to this domain before it touches
    // script objects.
    m_ScriptDomain = RuntimeApiDomainGet();
}

// Can still return null: when audio is disabled, when there is no manager or kit system, or when
// the create failed.
FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Release()
{
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr)
    {
        // The source clears m_PlayingSource when it lets go of the DSP.
        AudioSource* source = m_PlayingSource;
        source->Stop(true);
    }
    const FMOD_RESULT result = m_DSP->release();
    if (result != FMOD_OK)
        AudioReportFMODError(kAudioCustomFilterFile, __LINE__, "m_DSP->release()", result);
    m_DSP = nullptr;
}

// Reuses the array while the block size stays the same, so steady playback does not allocate a
// script array per block. Stereo blocks of 1024 frames need 2048 floats; a change to six channels
// asks for 6144 and replaces the array. Returns null if the allocation fails.
ScriptingArrayPtr AudioCustomFilter::BlockArray(uint32_t count)
{
    if (m_BlockArrayLength == count && m_BlockArray.HasHandle())
        if (auto array = static_cast<ScriptingArrayPtr>(m_BlockArray.GetTarget()))
            return array;
    ManagedHandle::Release(m_BlockArray);
    // Reset before allocating, so that a failed allocation does not leave a length without an
    // array behind it.
    m_BlockArrayLength = 0;
    ScriptingArrayPtr array = NewScriptArray(ClassFromName(CorlibImage(), "System", "Single"), count);
    if (array == nullptr)
        return nullptr;
    ManagedHandle::AcquireStrong(m_BlockArray, array);
    m_BlockArrayLength = count;
    return array;
}

// Answers FMOD_OK on every path; a path that leaves early simply does not write the output.
FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                            int inChannels, int /*outChannels*/)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != FMOD_OK)
        return FMOD_OK;
    auto* filter = static_cast<AudioCustomFilter*>(userData);
    MonoBehaviour* behaviour = filter != nullptr ? filter->m_Behaviour : nullptr;
    if (behaviour == nullptr || !behaviour->GetEnabled() || inChannels <= 0)
        return FMOD_OK;

    ThreadAttachScope attach(filter->m_ScriptDomain);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetMethod(kScriptSlotOnAudioFilterRead);
    if (instance == nullptr || method == nullptr)
        return FMOD_OK;
    // length counts frames, while the array and both copies count single samples.
    const uint32_t count = length * static_cast<uint32_t>(inChannels);
    ScriptingArrayPtr array = filter->BlockArray(count);
    if (array == nullptr)
        return FMOD_OK;
    float* data = static_cast<float*>(ArrayElementAddress(array, 0, sizeof(float)));
    std::memcpy(data, in, count * sizeof(float));

    ScriptCall call;
    call.InitForObject(instance, method);
    call.PushArray(array);
    call.PushInt32(inChannels);
    call.SetInstanceID(behaviour->GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    call.Run(&exception);
    if (exception != nullptr)
        return FMOD_OK;
    // The script edits the array in place, so its result is read from the same storage. After an
    // exception this copy is skipped and a half-processed block is not heard.
    std::memcpy(out, data, count * sizeof(float));
    return FMOD_OK;
}
