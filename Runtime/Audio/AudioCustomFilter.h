#pragma once
// AudioCustomFilter: the kit DSP of a script behaviour with an
// "OnAudioFilterRead" method. The DSP's read callback hands each mixed block
// to that method (channels interleaved) and takes the processed samples back.
// A new filter starts bypassed; its behaviour switches it in while enabled.
//
// The read callback runs on the mixer thread, under the kit's lock. The kit
// fills the output with the input before the callback, so a block the filter
// does not write (behaviour disabled, no script instance, the script raised)
// passes through unchanged instead of going silent.
// Creation and release: main thread.
#include <cstdint>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/objects/ManagedHandle.h"

class MonoBehaviour;
class AudioSource;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the DSP (bypassed) unless audio is disabled or it exists.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops a source that plays this filter as its DSP, then releases the DSP.
    void Release();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                    int outChannels);

    ScriptingDomainPtr m_ScriptDomain = nullptr;
    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    // Chained (or played) by an audio source of the game object; a listener
    // then leaves it to the source.
    bool m_UsedBySource = false;
    // Attached by the game object's listener; a source then does not play it.
    bool m_UsedByListener = false;

private:
    // The script float array of the block's size, kept between blocks.
    ScriptingArrayPtr BlockArray(uint32_t count);

    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    ManagedHandle m_BlockArray;
    uint32_t m_BlockArrayLength = 0;
};
