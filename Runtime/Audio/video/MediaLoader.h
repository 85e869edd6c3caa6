#pragma once
// AVFoundationMediaLoader: the decoder front end of video clips on the phone's
// media framework (kit::media). It opens a clip from a URL or from a region of
// a file, loads the asset's tracks, makes a player with a pixel-buffer output,
// sends each audio track either to the engine's audio (through a processing
// tap into the playback's VideoAudioFeed) or to the system mixer, and offers
// playback control with callbacks for errors, readiness, the end and finished
// seeks. Clips inside engine files reach the framework through the
// "veltovideo" URL scheme, served from VideoDataBufferPool's 128 KiB buffers.
// Nothing in the engine makes a loader yet; it is the service a video player
// component would use. Without a media library installed every open fails;
// the player installs the kit's decoding one.
//
// Main thread only, like the kit's media layer it drives (the resource loader
// and the buffer pool's timer run there too). Callbacks are delivered on the
// main thread, never after StopOutput.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <semaphore>
#include <vector>

#include "Platform/kit/Geometry.h"
#include "Platform/kit/Media.h"
#include "Runtime/core/Containers/EngineString.h"

class VideoAudioFeed;
class VideoDataFileProvider;

// The engine's record of one playback (its audio settings per track); null in
// the loader means the loader is terminated.
struct PlayerPriv
{
    VideoAudioFeed* audio = nullptr;
};

// 128 KiB buffers (label Video) shared by the resource loaders of every clip.
// A returned buffer ages by one each second and is freed when it is too old;
// the more buffers lie idle, the sooner they go.
class VideoDataBufferPool
{
public:
    static constexpr size_t kBufferSize = 131072;

    // Made at run-time initialisation and destroyed at clean-up; null between.
    static VideoDataBufferPool* Instance();
    static void Create();
    static void Destroy();
    ~VideoDataBufferPool();

    // The newest idle buffer, or a new one.
    void* Take();
    void Return(void* buffer);
    // One step of the pool's timer (each second on the run loop).
    void Tick();
    size_t IdleCount() const;
    bool TimerRunning() const { return m_Timer != 0; }

private:
    struct Entry
    {
        void* buffer;
        int32_t age;
    };
    // A lock that waits on its semaphore only when contended: the resource
    // loader, the data objects' release and the timer rarely meet.
    class Benaphore
    {
    public:
        void Lock()
        {
            if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
                m_Semaphore.acquire();
        }
        void Unlock()
        {
            if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
                m_Semaphore.release();
        }

    private:
        std::atomic<int32_t> m_Count{0};
        std::counting_semaphore<> m_Semaphore{0};
    };
    void StartTimer();
    void StopTimer();

    mutable Benaphore m_Lock;
    std::deque<Entry> m_Entries;
    uint64_t m_Timer = 0;
};

class AVFoundationMediaLoader : public kit::media::ResourceLoaderDelegate
{
public:
    using ErrorCallback = void (*)(void* target, const core::string& message);
    using Callback = void (*)(void* target);

    AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader() override;
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    static bool SchemeSupported(const core::string& scheme);

    bool Open(const std::string& url);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const core::string& url);
    void Close();

    bool IsReady() const { return m_Player != nullptr && m_PlayerReady; }
    bool IsPlaying() const;
    bool IsTerminated() const { return m_PlayerPriv == nullptr; }
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }

    void Play();
    void Pause();
    void Stop();
    void SeekTo(double seconds, Callback completion, void* target);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Looping; }

    double GetFrameRate() const { return m_FrameRate; }
    int32_t GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    double GetDuration() const { return m_Duration; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const { return static_cast<uint32_t>(m_TrackSize.height); }
    int32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    double GetCurrentTime() const { return GetCurrentCMTime().Seconds(); }
    kit::media::MediaTime GetCurrentCMTime() const;
    const kit::media::VideoOutput* GetPlayerOutput() const { return m_VideoOutput.get(); }

    uint16_t GetNumAudioTracks() const { return static_cast<uint16_t>(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;

    void SetErrorCallback(ErrorCallback callback, void* target);
    void SetReadyCallback(Callback callback, void* target);
    void SetReachedEndCallback(Callback callback, void* target);

    // Terminates the loader for callbacks and stops every audio tap.
    void StopOutput();

    bool ShouldWaitForLoadingOfRequestedResource(kit::media::ResourceLoadingRequest& request) override;
    void DidCancelLoadingRequest(kit::media::ResourceLoadingRequest&) override {}

    kit::media::Player* GetPlayerForTests() const { return m_Player.get(); }
    kit::media::PlayerItem* GetPlayerItemForTests() const { return m_PlayerItem.get(); }

private:
    struct TapStorage
    {
        AVFoundationMediaLoader* loader = nullptr;
        VideoAudioFeed* audio = nullptr;
        float* samples = nullptr;
        size_t capacity = 0; // floats
        uint32_t track = 0;
        std::atomic<bool> stopped{false};
    };
    struct DirectAudioInfo
    {
        float volume = 1.0f;
        float mute = 0.0f;
    };

    void Prepare(const std::vector<std::string>& keys);
    void ItemStatusChanged(kit::media::ItemStatus status);
    void CurrentItemChanged(kit::media::PlayerItem* item);
    void ConfigureOutput();
    bool ConfigureAudioOutput();
    void ApplyDirectVolume(uint16_t track, float volume);
    void PlayerReachedEnd();
    void HandleStallNotification();
    void ReportError(const char* format, ...);
    void OnMain(std::function<void()> work);
    void FailOpen();
    void ResetFields();
    void ReleaseTaps();

    PlayerPriv* m_PlayerPriv;
    bool m_HasSplitAlpha;
    std::shared_ptr<kit::media::Asset> m_Asset;
    std::shared_ptr<kit::media::PlayerItem> m_PlayerItem;
    std::unique_ptr<kit::media::Player> m_Player;
    std::shared_ptr<kit::media::VideoOutput> m_VideoOutput;
    VideoDataFileProvider* m_DataProvider = nullptr;
    std::vector<std::unique_ptr<kit::media::AudioProcessingTap>> m_AudioTaps;
    std::vector<std::unique_ptr<TapStorage>> m_TapStorage;
    std::vector<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized = false;
    bool m_PlayerReady = false;
    bool m_PlayerItemReady = false;
    bool m_AssetTracksReady = false;
    bool m_OutputQueued = false;
    int32_t m_FailedLoadTracksAttempts = 0;
    bool m_ShouldStartPlaying = false;
    kit::Size m_TrackSize;
    int32_t m_TimeScale = 0;
    double m_Duration = 0.0;
    float m_PlaybackRate = 0.0f;
    double m_FrameRate = 0.0;
    bool m_SourceHasAlpha = false;
    int32_t m_Status = 0;
    ErrorCallback m_ErrorCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    Callback m_ReadyCallback = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    Callback m_ReachedEndCallback = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    Callback m_SeekCompletedCallback = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;
    bool m_Looping = false;
    uint64_t m_StatusToken = 0;
    uint64_t m_ItemToken = 0;
    // Answers that arrive after the loader is gone are dropped.
    std::shared_ptr<bool> m_Alive;
};
