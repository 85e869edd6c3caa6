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

// The bytes of a download as they arrive, for a clip fed from it
// (IAudio::CreateClipFromStream). Made by the caller under the Audio memory
// label (VELTO_NEW(T, kMemAudio)); the clip owns it from the call on and
// destroys it with itself, or at once when the call fails. GetData and
// GetReceivedSize are read between Lock and Unlock (the transfer may append
// meanwhile); the others lock for themselves.
class IAudioClipStream
{
public:
    virtual ~IAudioClipStream() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The size the whole download will have; 0 while it is not known.
    virtual uint64_t GetExpectedSize() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetReceivedSize() = 0;
    // The transfer has ended (completely or not).
    virtual bool IsDone() = 0;
};

// The flags of IAudio::CreateClipFromStream: play while the bytes arrive
// (else the clip opens once the download is done), keep the clip compressed
// in memory (else decoded), and the kit's sound type in bits 8-15 (0: from the
// extension of the address).
enum AudioClipStreamFlags : uint32_t
{
    kAudioClipStreamWhileDownloading = 1u << 0,
    kAudioClipStreamCompressed = 1u << 1,
    kAudioClipStreamTypeShift = 8,
    kAudioClipStreamTypeMask = 0xFFu << 8,
};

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
    // A new clip fed from stream, address its URL, flags AudioClipStreamFlags.
    // Null (the stream destroyed) when the clip cannot be made, e.g. when no
    // sound type follows from the URL.
    virtual AudioClip* CreateClipFromStream(IAudioClipStream* stream, const char* address, uint32_t flags) = 0;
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
