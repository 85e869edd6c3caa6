#pragma once
// VideoPlayer: plays one movie file or URL with the media framework's player,
// either into a view (VideoPlayerView) or frame by frame into a texture of the
// rendering API, read with a frame reader and turned into textures through the
// shell's texture cache. Its owner hears of readiness, the end and errors
// through VideoPlayerDelegate. Only the full-screen movie (FullScreenVideo.h)
// uses it. Without a media library installed (Media.h) LoadVideo answers
// false; the player installs the decoding one. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/kit/Geometry.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/View.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void OnPlayerReady() = 0;
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
    // The framework's error text, or null for the player's own reports.
    virtual void OnPlayerError(const std::string* error) = 0;
};

// A view whose layer shows a player.
class VideoPlayerView : public kit::View
{
public:
    using kit::View::View;
    kit::media::Player* GetPlayer() const { return m_Player; }
    void SetPlayer(kit::media::Player* player) { m_Player = player; }

private:
    kit::media::Player* m_Player = nullptr;
};

class VideoPlayer
{
public:
    // File URLs only: the frame reader reads local files.
    static bool CanPlayToTexture(const std::string& url);
    // True when filling the screen keeps the video's aspect (each side equals
    // itself scaled by video aspect / screen aspect, rounded up in single
    // precision).
    static bool CheckScalingModeAspectFill(kit::Size videoSize, kit::Size screenSize);

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Not owned: the owner outlives the player it holds.
    VideoPlayerDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }
    kit::media::Player* GetPlayer() const { return m_Player.get(); }

    // False when the framework knows no asset for the URL (or is missing).
    bool LoadVideo(const std::string& url);
    bool PlayToView(VideoPlayerView* view);
    bool PlayToTexture();
    bool PlayVideoPlayer();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    // Whole seconds: the target's timescale is 1.
    void SeekTo(float seconds);
    void SeekToTimestamp(const kit::media::MediaTime& time);
    // Once per rendered frame: the texture of the frame at the player's time,
    // 0 for none.
    uintptr_t CurFrameTexture();
    bool SetAudioVolume(float volume);
    bool ReadyToPlay() const { return m_PlayerReady; }
    kit::Size VideoSize() const { return m_VideoSize; }
    kit::media::MediaTime Duration() const { return m_Duration; }
    // 0 while the duration is not known.
    float DurationSeconds() const;
    void UnloadPlayer();

    // The BGRA pixels (rows top to bottom) of the frame the current texture
    // was made from, VideoSize() wide and high; null without one.
    const uint8_t* CurFramePixels() const;
    // Frames read so far by the current reader (0 without one).
    uint32_t SamplesRead() const { return m_Reader != nullptr ? m_Reader->SamplesRead() : 0; }
    // The process-wide flag an audio route change sets; the next frame that
    // sees it restarts a stopped player and clears it.
    static bool RouteChangedForTests();

private:
    template <typename Prepare>
    bool PlayWithPrepare(Prepare prepare);
    void PrepareAsset(const std::shared_ptr<kit::media::Asset>& asset, const std::vector<std::string>& keys);
    bool PrepareReader();
    void ItemStatusChanged(kit::media::ItemStatus status);
    void CurrentItemChanged(kit::media::PlayerItem* item);
    void CheckReady();
    void ReportError(const std::string& error, const char* category);
    void ReportErrorWithString(const char* message, const char* category);
    void CleanupCVTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();
    void StopObservingItem();

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::shared_ptr<kit::media::Asset> m_Asset;
    std::shared_ptr<kit::media::PlayerItem> m_PlayerItem;
    std::unique_ptr<kit::media::Player> m_Player;
    std::shared_ptr<kit::media::AssetReader> m_Reader;
    std::shared_ptr<kit::media::SampleBuffer> m_CMSampleBuffer;
    struct CMVideoSampling
    {
        void* cvTextureCache = nullptr;
        void* cvTextureCacheTexture = nullptr;
        void* cvImageBuffer = nullptr;
    } m_VideoSampling;
    kit::media::MediaTime m_Duration = kit::media::MediaTime::Zero();
    kit::media::MediaTime m_CurTime = kit::media::MediaTime::Zero();
    kit::media::MediaTime m_CurFrameTimestamp = kit::media::MediaTime::Zero();
    kit::media::MediaTime m_LastFrameTimestamp = kit::media::MediaTime::Zero();
    kit::Size m_VideoSize;
    uint64_t m_StatusToken = 0;
    uint64_t m_ItemToken = 0;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    // Answers of an asset load that arrive after this player is gone are dropped.
    std::shared_ptr<bool> m_Alive;
};
