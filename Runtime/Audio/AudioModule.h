#pragma once
// The audio module's entry: AudioModule implements IAudio over the audio
// manager and the sound layer. RegisterAudioModule puts the module's start and
// shutdown into the module life-cycle lists; at start it publishes the module
// in the registry and fills player-loop slots 36 (fixed step, only while the
// world plays), 72 (per frame) and 86 (video audio, while rendering); at
// shutdown it clears them and publishes null.
#include "Runtime/Mono/IAudio.h"

class AudioModule final : public IAudio
{
public:
    void SetListenerPause(bool paused) override;
    void SetPause(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void NotifyVideoQuit() override;
    void UpdateVideo() override;
    void NotifyVideoSceneChange() override;
    void NotifyVideoHook1() override;
    void NotifyVideoHook2() override;
    AudioClip* CreateClipFromStream(IAudioClipStream* stream, const char* address, uint32_t flags) override;
    bool IsSupportedAudioType(const char* name) override;
    FMOD::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetFilterDSP(AudioCustomFilter* filter) override;
    void SetDSPBypass(FMOD::DSP* dsp, bool bypass) override;
    void ReloadSettings(int32_t mode) override;
    bool SelectOutputDriver(const uint8_t* identifier) override;
    void SetPreferredDriver(const uint8_t* identifier) override;
    int32_t GetDriverCount() override;
    bool IsAudioDisabled() override;
};

// Adds the module's life-cycle callbacks (once per process).
void RegisterAudioModule();
// The module's services to earlier modules (the scene load's level-load
// notice); the module's start registers them, its shutdown removes them.
void RegisterAudioServices();
void UnregisterAudioServices();

// The three player-loop phases, exposed for tests.
void AudioFixedUpdatePhase();
void AudioUpdatePhase();
void AudioVideoUpdatePhase();
