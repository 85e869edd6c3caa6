#pragma once
// Audio clips: serialized assets naming a span of a data file that holds
// encoded audio. SampleClip holds the description and the sound handle;
// AudioClip opens the span through the sound manager (on the loading thread
// for preloaded clips, integrated on the main thread) and hands out voices.
#include <cstdint>

#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/serialize/TypelessData.h"

class SampleClip : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)

    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    ~SampleClip() override;
    void CleanupBeforeDestroy() override;

    bool LoadSoundData();
    bool UnloadSoundData();
    virtual SoundHandle::LoadState GetLoadState() const;
    virtual void OpenSound() {}

    WeakPtrSharedData* WeakShared() const { return m_WeakShared; }

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = 0;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
    AudioListNode<SampleClip> m_ModifiedLink{this};
    std::atomic<int32_t> m_PlayCount{0};

private:
    WeakPtrSharedData* m_WeakShared = nullptr;
};

class AudioClip : public SampleClip
{
    VELTO_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
    VELTO_DECLARE_TRANSFERS()

    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    // Opens the sound of a preloaded clip on the thread that read it (the
    // loading thread); OnLoaded integrates it on the main thread.
    void OnLoadingThreadLoaded();
    void PostReadHook() override;
    void OnLoaded(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;

    FMOD_MODE CalculateFMODMode() const;
    uint32_t GetSoundFlags() const;
    void OpenSound() override;
    void ReleaseSound();
    bool ReopenSound();
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    unsigned int GetFrequency() const;
    float GetLengthSeconds() const;

    SoundHandle::Instance* m_PendingSound = nullptr;
};

// The kit's sound type for a lower-cased extension: "ogg" 14, "mp2"/"mp3" 13,
// "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12, anything else 0.
int SoundTypeFromName(const char* name);

// Test observer: after a clip is read, an installed hook is handed the job and
// the clip and runs the job on the loading thread. Nothing but the audio tests
// installs one: without a hook the clip opens its sound on the caller's thread
// when it is loaded (OnLoaded), as in the player.
using AudioClipLoadingThreadJob = void (*)(AudioClip* clip);
using AudioClipLoadingThreadHook = void (*)(AudioClipLoadingThreadJob job, AudioClip* clip);
void SetAudioClipLoadingThreadHook(AudioClipLoadingThreadHook hook);
AudioClipLoadingThreadHook GetAudioClipLoadingThreadHook();
