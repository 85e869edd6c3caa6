#pragma once
// Audio clips: serialized assets naming a span of a data file that holds
// encoded audio. SampleClip holds the description and the sound handle;
// AudioClip opens the span through the sound manager (off the main thread for
// preloaded clips, integrated on the main thread) and hands out voices.
#include <cstdint>

#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/Mono/IAudio.h"
#include "Runtime/core/Jobs/JobTypes.h"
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

// What a clip fed from a download stream keeps: the stream (owned), how to
// open it, and whether it has ended for good (a failed open is not retried).
struct AudioClipStreamRecord
{
    uint32_t soundType = 0;
    uint32_t soundFormat = 0;
    IAudioClipStream* stream = nullptr;
    bool fedFromStream = false;
    bool streamWhileDownloading = false;
    bool compressedInMemory = false;
    bool ended = false;
    core::string url;
};

// The most bytes a download may announce for one clip: past it the open is
// refused before anything is read.
constexpr uint64_t kAudioClipStreamMaxBytes = uint64_t(128) << 20;

class AudioClip : public SampleClip
{
    VELTO_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
    VELTO_DECLARE_TRANSFERS()

    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    // Opens the sound of a preloaded clip off the main thread (handed there by
    // the loading-thread hook after the read); OnLoaded integrates it on the
    // main thread.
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

    // Makes the clip one fed from stream (taking it over): the kit's sound
    // type (0: from the extension of url), then a first open. False, with an
    // error naming the URL, when no type follows from it or a tracker module
    // is to play while it downloads; the stream then stays the caller's.
    bool InitStream(IAudioClipStream* stream, const char* url, bool streamWhileDownloading, bool compressed,
                    uint32_t soundType);
    bool IsFedFromStream() const { return m_StreamRecord != nullptr && m_StreamRecord->fedFromStream; }
    // The kit's file callbacks over a download stream; the name they open is
    // the clip's stream record.
    static FMOD_RESULT StreamFileOpen(const char* name, int unicode, unsigned int* filesize, void** handle,
                                      void** userdata);
    static FMOD_RESULT StreamFileClose(void* handle, void* userdata);
    static FMOD_RESULT StreamFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                      void* userdata);
    static FMOD_RESULT StreamFileSeek(void* handle, unsigned int pos, void* userdata);

    AudioClipStreamRecord* m_StreamRecord = nullptr;
    SoundHandle::Instance* m_PendingSound = nullptr;
    // The job opening m_PendingSound on a worker (see
    // OpenAudioClipOnJobWorker), waited for before the clip integrates the
    // sound or goes away.
    JobSyncPoint m_PendingOpen;
    // Set when the loading-thread hook tried to open the sound: a failed open
    // was reported there and is not tried again when the clip loads.
    bool m_PendingOpenTried = false;

private:
    void OpenStreamSound();
};

// The kit's sound type for a lower-cased extension: "ogg" 14, "mp2"/"mp3" 13,
// "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12, anything else 0.
int SoundTypeFromName(const char* name);

// After a clip is read, an installed hook is handed the job and the clip and
// runs the job off the main thread. The player installs
// OpenAudioClipOnJobWorker; without a hook the clip opens its sound on the
// caller's thread when it is loaded (OnLoaded).
using AudioClipLoadingThreadJob = void (*)(AudioClip* clip);
using AudioClipLoadingThreadHook = void (*)(AudioClipLoadingThreadJob job, AudioClip* clip);
void SetAudioClipLoadingThreadHook(AudioClipLoadingThreadHook hook);
AudioClipLoadingThreadHook GetAudioClipLoadingThreadHook();
// The player's hook: the job runs on a job worker (at once on the calling
// thread without a job system), so a preloaded clip decodes while the loading
// thread reads on; the clip's OnLoaded waits for it.
void OpenAudioClipOnJobWorker(AudioClipLoadingThreadJob job, AudioClip* clip);
