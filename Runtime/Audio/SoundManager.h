#pragma once
// SoundManager: owns every kit sound opened for a clip: the loading, loaded
// and disposed lists of sound instances, every live voice, and the clips
// whose audio data was loaded or unloaded against their preload setting.
// Created by the audio manager at each start of the sound system and updated
// once per frame after it. Main thread only: every operation checks the
// calling thread and stops the process when called from another one.
#include <cstdint>

#include "Runtime/Audio/SoundHandle.h"

class SampleClip;

class SoundManager
{
public:
    explicit SoundManager(FMOD::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
                          SampleClip* clip);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subsoundIndex, SoundHandle::LoadState state);
    void Update();
    void UpdateChannels();
    // Waits (polling every 10 ms) until every disposed sound is released; gives
    // up after 5 s with an error, since a kit open that never ends would
    // otherwise hang the caller.
    void FlushDisposedSounds();
    void DisposeSound(SoundHandle::Instance* instance);
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    AudioListNode<SoundChannelInstance> m_Channels;
    AudioListNode<SoundHandle::Instance> m_LoadingSounds;
    AudioListNode<SoundHandle::Instance> m_LoadedSounds;
    AudioListNode<SoundHandle::Instance> m_DisposedSounds;
    AudioListNode<SampleClip> m_ModifiedClips;
    FMOD::System* m_System = nullptr;
};

// The sound manager of the running sound system (the audio manager creates
// one at each start), or null while the sound system is down.
SoundManager* GetSoundManager();

// Reports "Function %s may only be called from main thread!" and stops the
// process when the caller is not the engine's main thread.
void AudioCheckMainThread(const char* function);

// The kit's system of the running sound system, or null.
FMOD::System* GetAudioFMODSystem();

// The common report of a failed kit call: source, line, the call as written,
// the kit's text.
void AudioReportFMODError(const char* source, int line, const char* call, FMOD_RESULT result);
