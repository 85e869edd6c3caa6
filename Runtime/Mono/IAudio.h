#pragma once
// The audio module's interface, declared here below its users (script
// behaviours, the player) so that none of them includes the audio classes.
// Owner: the audio module (Runtime/Audio, AudioModule), which publishes it in
// the module registry (ModuleRegistry::Audio) at start and clears it at
// shutdown; callers skip audio work while it is null. Main thread only.
#include <cstdint>

class AudioCustomFilter;
class MonoBehaviour;
class AudioClip;
namespace FMOD
{
class DSP;
}

class IAudio
{
public:
    virtual void SetListenerPause(bool paused) = 0;
    virtual void SetPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual void NotifyVideoQuit() = 0;
    virtual void UpdateVideo() = 0;
    virtual void NotifyVideoSceneChange() = 0;
    virtual void NotifyVideoHook1() = 0;
    virtual void NotifyVideoHook2() = 0;
    // Nothing in this build produces clips from download streams yet: null.
    virtual AudioClip* CreateClipFromStream(void* stream, const void* address, uint32_t flags) = 0;
    virtual bool IsSupportedAudioType(const char* name) = 0;
    virtual FMOD::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetFilterDSP(AudioCustomFilter* filter) = 0;
    virtual void SetDSPBypass(FMOD::DSP* dsp, bool bypass) = 0;
    virtual void ReloadSettings(int32_t mode) = 0;
    virtual bool SelectOutputDriver(const uint8_t* identifier) = 0;
    virtual void SetPreferredDriver(const uint8_t* identifier) = 0;
    virtual int32_t GetDriverCount() = 0;
    virtual bool IsAudioDisabled() = 0;

protected:
    ~IAudio() = default;
};
