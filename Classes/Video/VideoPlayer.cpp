/*
 * Plays one movie by chaining asynchronous steps: an asset is loaded, wrapped in a player item and
 * given to a player, and playback may start once the item is both ready and current. For texture
 * playback a separate asset reader supplies the pictures, while the player supplies only the clock
 * and the sound; each call for the current texture reads samples until one lies past the player's
 * time and uploads that one. Many steps end in a delegate call that may destroy the player, so a
 * shared flag, copied to the stack beforehand, is tested before members are used again.
 */
#include "Classes/Video/VideoPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Classes/Velto/DisplaySurface.h"
#include "Classes/Velto/TextureCache.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"

using kit::media::MediaTime;

namespace
{
// Set by any player's route-change observer.
bool s_RouteChanged = false;

bool IsFileURL(const std::string& url)
{
    return url.size() >= 7 && (url.compare(0, 7, "file://") == 0 || url.compare(0, 7, "FILE://") == 0);
}
} // namespace

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    return IsFileURL(url);
}

bool VideoPlayer::CheckScalingModeAspectFill(kit::Size videoSize, kit::Size screenSize)
{
    // Zero sides are refused before they can become divisors; a zero video width needs no test, as
    // it is only a numerator.
    if (videoSize.height == 0.0 || screenSize.height == 0.0 || screenSize.width == 0.0)
        return false;
    const double videoAspect = videoSize.width / videoSize.height;
    const double screenAspect = screenSize.width / screenSize.height;
    // Both sides are scaled by the same ratio, so the test passes when the aspects agree or the
    // ratio is so little below 1 that rounding up restores each side. A 100x100 video on a
    // 1001x1000 screen scales to about 99.9, which rounds up to 100 and passes; 1920x1080 on a 4:3
    // screen scales to a width of 2560 and fails.
    const float scaledWidth = static_cast<float>(videoSize.width * videoAspect / screenAspect);
    const float scaledHeight = static_cast<float>(videoSize.height * videoAspect / screenAspect);
    return videoSize.width == std::ceil(scaledWidth) && videoSize.height == std::ceil(scaledHeight);
}

bool VideoPlayer::RouteChangedForTests()
{
    return s_RouteChanged;
}

VideoPlayer::VideoPlayer()
    : m_Alive(std::make_shared<bool>(true))
{
}

// The flag is lowered before any cleanup. Closures waiting on the main queue and calls further up
// the stack hold their own reference to it, so they can still read it once the members are gone.
VideoPlayer::~VideoPlayer()
{
    *m_Alive = false;
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
}

// True means only that loading has begun; readiness or failure is told to the delegate later. The
// closures hold the asset, which keeps it alive until PrepareAsset takes it over.
bool VideoPlayer::LoadVideo(const std::string& url)
{
    kit::media::Library* library = kit::media::Library::Installed();
    std::shared_ptr<kit::media::Asset> asset = library != nullptr ? library->CreateURLAsset(url) : nullptr;
    if (asset == nullptr)
        return false;
    const std::vector<std::string> keys = {"tracks", "playable"};
    std::shared_ptr<bool> alive = m_Alive;
    asset->LoadValuesAsynchronously(keys,
                                    [this, alive, asset, keys]
                                    {
                                        // Forwarded to the main queue, as the framework's completion
                                        // may run anywhere.
                                        kit::RunLoop::Main().Post(
                                            [this, alive, asset, keys]
                                            {
                                                if (*alive)
                                                    PrepareAsset(asset, keys);
                                            });
                                    });
    return true;
}

void VideoPlayer::PrepareAsset(const std::shared_ptr<kit::media::Asset>& asset, const std::vector<std::string>& keys)
{
    // Only a failed value stops the preparation here. After a report the method returns at once,
    // since the delegate may have destroyed this player.
    for (const std::string& key : keys)
    {
        std::string error;
        if (asset->StatusOfValue(key, &error) == kit::media::kValueFailed)
        {
            ReportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    // The observers of the previous item must go before m_PlayerItem is overwritten, because the
    // status token is valid for that item alone.
    StopObservingItem();
    m_PlayerItem = std::make_shared<kit::media::PlayerItem>(asset);
    // Registered for this item only, so the end of another player's movie does not reach this
    // delegate.
    kit::NotificationCenter::Default().AddObserver(
        this, kit::media::kItemDidPlayToEndTimeNotification,
        [this](const kit::Notification&)
        {
            if (m_Delegate != nullptr)
                m_Delegate->OnPlayerDidFinishPlayingVideo();
        },
        m_PlayerItem.get());
    // A local copy, because the observers registered below may run at once and reach the delegate,
    // which may destroy this player together with m_Alive.
    std::shared_ptr<bool> alive = m_Alive;
    m_StatusToken =
        m_PlayerItem->ObserveStatus([this](kit::media::ItemStatus status) { ItemStatusChanged(status); }, true);
    if (!*alive)
        return;
    // The player is built on the first load and kept for later ones, so its current-item observer
    // and the route-change observer are registered once until CleanupPlayer removes them.
    if (m_Player == nullptr)
    {
        m_Player = std::make_unique<kit::media::Player>(m_PlayerItem);
        m_ItemToken =
            m_Player->ObserveCurrentItem([this](kit::media::PlayerItem* item) { CurrentItemChanged(item); }, true);
        if (!*alive)
            return;
        m_Player->SetAllowsExternalPlayback(false);
        kit::NotificationCenter::Default().AddObserver(this, kit::media::kAudioRouteChangeNotification,
                                                       [](const kit::Notification&) { s_RouteChanged = true; });
    }
    // The item is new on each call, so a player kept from an earlier load takes the first branch,
    // and one just built around this item is simply set to its start.
    if (m_Player->CurrentItem() != m_PlayerItem)
        m_Player->ReplaceCurrentItem(m_PlayerItem);
    else
        m_Player->Seek(MediaTime::Zero());
}

void VideoPlayer::ItemStatusChanged(kit::media::ItemStatus status)
{
    if (status == kit::media::kItemReadyToPlay)
    {
        const std::vector<const kit::media::TrackDescription*> video =
            m_PlayerItem->GetAsset() != nullptr ? m_PlayerItem->GetAsset()->Tracks(true)
                                                : std::vector<const kit::media::TrackDescription*>();
        // The first video track gives a provisional size; CurFrameTexture replaces it with the
        // size of the frames really read. Without a video track the size stays as it was.
        if (!video.empty())
            m_VideoSize = kit::Size{video.front()->width, video.front()->height};
        m_Duration = m_PlayerItem->Duration();
        m_AssetReady = true;
    }
    else if (status == kit::media::kItemFailed)
    {
        std::shared_ptr<bool> alive = m_Alive;
        ReportError(m_PlayerItem->ErrorDescription(), "prepareAsset");
        if (!*alive)
            return;
    }
    CheckReady();
}

void VideoPlayer::CurrentItemChanged(kit::media::PlayerItem* item)
{
    if (item != nullptr)
        m_ItemReady = true;
    CheckReady();
}

// Reached from both the item's status and the player's current-item observer, in either order; the
// call that finds both flags set announces readiness. A further report from either observer
// announces it again, so a delegate must bear more than one OnPlayerReady.
void VideoPlayer::CheckReady()
{
    if (!m_ItemReady || !m_AssetReady)
        return;
    m_PlayerReady = true;
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerReady();
}

// The common start of the three ways to play: prepare sets up the output and can veto the start by
// answering false. It may also report an error to the delegate, so the flag is tested before a
// member is touched. The frame marks return to zero only after a successful preparation.
template <typename Prepare>
bool VideoPlayer::PlayWithPrepare(Prepare prepare)
{
    if (!m_PlayerReady)
        return false;
    std::shared_ptr<bool> alive = m_Alive;
    if (!prepare() || !*alive)
        return false;
    m_CurFrameTimestamp = MediaTime::Zero();
    m_LastFrameTimestamp = MediaTime::Zero();
    m_Player->Play();
    return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view)
{
    return PlayWithPrepare(
        [&]
        {
            // The view gets a plain pointer and this object keeps ownership, so the view must not
            // use it after UnloadPlayer or destruction.
            if (view != nullptr)
                view->SetPlayer(m_Player.get());
            return true;
        });
}

bool VideoPlayer::PlayToTexture()
{
    return PlayWithPrepare([&] { return PrepareReader(); });
}

bool VideoPlayer::PlayVideoPlayer()
{
    return PlayWithPrepare([] { return true; });
}

bool VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return false;
    // Dropped first and set again only when reading has started, so after a failure
    // CurFrameTexture finds no reader and answers 0.
    m_Reader.reset();
    const std::shared_ptr<kit::media::Asset>& asset = m_PlayerItem->GetAsset();
    if (asset == nullptr || !IsFileURL(asset->URL()))
    {
        ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    std::shared_ptr<bool> alive = m_Alive;
    std::string error;
    std::shared_ptr<kit::media::AssetReader> reader = kit::media::AssetReader::Create(asset, &error);
    if (reader == nullptr)
    {
        ReportError(error, "prepareReader");
        if (!*alive)
            return false;
    }
    const std::vector<const kit::media::TrackDescription*> video = asset->Tracks(true);
    const kit::media::TrackDescription* track = video.empty() ? nullptr : video.front();
    // A reader that could not be created also ends up here, so the delegate then hears two errors:
    // the framework's text, then null.
    if (reader == nullptr || !reader->CanAddOutput(track))
    {
        ReportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    // The range covers the movie from its start to the duration noted when the item became ready,
    // so this has to run after that.
    reader->SetTimeRange(MediaTime::Zero(), m_Duration);
    // BGRA is four bytes a pixel, which the size check in CurFrameTexture relies on.
    reader->AddOutput(track, kit::media::kPixelFormatBGRA);
    if (!reader->StartReading())
    {
        ReportError(reader->ErrorDescription(), "prepareReader");
        return false;
    }
    m_Reader = reader;
    // Frees the textures of an earlier playback before the handle to their cache is overwritten.
    CleanupCVTextureCache();
    m_VideoSampling.cvTextureCache = CreateTextureCache();
    return true;
}

bool VideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_Player != nullptr && m_Player->Rate() != 0.0f;
}

void VideoPlayer::Pause()
{
    if (IsPlaying())
        m_Player->Pause();
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && m_Player != nullptr && m_Player->Rate() == 0.0f)
        m_Player->Play();
}

void VideoPlayer::Rewind()
{
    if (m_Player != nullptr)
        m_Player->Seek(MediaTime::Zero());
}

void VideoPlayer::SeekTo(float seconds)
{
    if (m_Player != nullptr)
        m_Player->Seek(MediaTime::FromSeconds(seconds, 1));
}

// Moves the frame marks along with the player, which SeekTo and Rewind do not. The reader itself
// is not moved: with the reader at 2 s and a target of 10 s, the next CurFrameTexture reads and
// drops the frames between until one lies past 10 s.
void VideoPlayer::SeekToTimestamp(const MediaTime& time)
{
    if (m_Player != nullptr)
        m_Player->Seek(time);
    m_CurFrameTimestamp = time;
    m_LastFrameTimestamp = time;
}

uintptr_t VideoPlayer::CurFrameTexture()
{
    if (m_Reader == nullptr || m_Player == nullptr)
        return 0;
    // The texture already made is the answer whenever no newer frame is due.
    const uintptr_t current = m_VideoSampling.cvTextureCacheTexture != nullptr
                                  ? TextureOfCacheTexture(m_VideoSampling.cvTextureCacheTexture)
                                  : 0;
    const MediaTime now = m_Player->CurrentTime();
    // The route change restarts a player the system stopped, once: a player
    // its owner pauses afterwards stays paused.
    if (s_RouteChanged)
    {
        // The flag is shared by all players, so the first one to get here with a reader takes it,
        // even if it is running and needs no restart.
        s_RouteChanged = false;
        if (m_Player->Rate() == 0.0f)
            m_Player->SetRate(1.0f);
    }
    if (now == m_CurTime || m_Reader->Status() != kit::media::kReaderReading)
        return current;
    m_CurTime = now;
    // Reads until a frame's time passes the player's. With frames at 0, 0.033 and 0.067 s and the
    // player at 0.05 s, three are read and the one at 0.067 is shown; at 0.06 s the loop is not
    // entered and that frame stays.
    while (m_Reader->Status() == kit::media::kReaderReading && CompareTimes(m_CurFrameTimestamp, m_CurTime) <= 0)
    {
        m_CMSampleBuffer.reset();
        m_CMSampleBuffer = m_Reader->CopyNextSampleBuffer();
        if (m_CMSampleBuffer == nullptr)
        {
            // No further sample: the texture and its cache go, and a new cache comes only with the
            // next PrepareReader.
            CleanupCVTextureCache();
            return 0;
        }
        m_CurFrameTimestamp = m_CMSampleBuffer->presentationTime;
    }
    if (CompareTimes(m_LastFrameTimestamp, m_CurFrameTimestamp) >= 0 || m_CMSampleBuffer == nullptr)
        return current;
    m_LastFrameTimestamp = m_CurFrameTimestamp;

    const uint32_t width = m_CMSampleBuffer->width;
    const uint32_t height = m_CMSampleBuffer->height;
    void* image = CreatePixelBuffer(width, height);
    // Copies only when the sample holds exactly the bytes of its stated size, 8,294,400 for
    // 1920x1080. The cast comes first so that the product is not formed in 32 bits.
    if (image != nullptr && m_CMSampleBuffer->bgra.size() == size_t(width) * height * 4)
        std::memcpy(PixelBufferBytes(image), m_CMSampleBuffer->bgra.data(), m_CMSampleBuffer->bgra.size());
    // The previous frame's image and texture are released before the new texture is made. The new
    // image is kept beside its texture because CurFramePixels reads from it.
    ReleasePixelBuffer(m_VideoSampling.cvImageBuffer);
    m_VideoSampling.cvImageBuffer = image;
    ReleaseCacheTexture(m_VideoSampling.cvTextureCacheTexture);
    m_VideoSampling.cvTextureCacheTexture = nullptr;
    FlushTextureCache(m_VideoSampling.cvTextureCache);
    m_VideoSampling.cvTextureCacheTexture =
        CreateTextureFromImage(m_VideoSampling.cvTextureCache, image, width, height);
    m_VideoSize = kit::Size{double(width), double(height)};
    if (m_VideoSampling.cvTextureCacheTexture == nullptr)
        return 0;
    const int32_t api = ShellSelectedRenderingAPI();
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
        SetCacheTextureLinearClamp(m_VideoSampling.cvTextureCacheTexture);
    return TextureOfCacheTexture(m_VideoSampling.cvTextureCacheTexture);
}

// Tied to the texture, so the pixels belong to the frame shown. The pointer holds only until
// CurFrameTexture takes a newer frame or a cleanup releases the image.
const uint8_t* VideoPlayer::CurFramePixels() const
{
    return m_VideoSampling.cvTextureCacheTexture != nullptr ? PixelBufferBytes(m_VideoSampling.cvImageBuffer) : nullptr;
}

bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady || m_PlayerItem == nullptr || m_PlayerItem->GetAsset() == nullptr)
        return false;
    // One entry per audio track, all with the same volume. The mix is set on the item, so a movie
    // loaded later needs its own call.
    std::vector<kit::media::AudioMixInput> mix;
    for (const kit::media::TrackDescription* track : m_PlayerItem->GetAsset()->Tracks(false))
        mix.push_back(kit::media::AudioMixInput{track->trackID, volume, nullptr});
    m_PlayerItem->SetAudioMix(std::move(mix));
    return true;
}

float VideoPlayer::DurationSeconds() const
{
    return m_Duration.IsValid() ? static_cast<float>(m_Duration.Seconds()) : 0.0f;
}

void VideoPlayer::ReportError(const std::string& error, const char* category)
{
    // The kit's errors carry their description only, no separate reason.
    std::printf("[%s]Error: %s\n", category, error.c_str());
    // The text is passed by address and is the caller's, so a delegate that wants to keep it must
    // copy it. The call comes last because the delegate may destroy this player.
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerError(&error);
}

void VideoPlayer::ReportErrorWithString(const char* message, const char* category)
{
    std::printf("[%s]Error: %s\n", category, message);
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerError(nullptr);
}

void VideoPlayer::CleanupCVTextureCache()
{
    m_CMSampleBuffer.reset();
    ReleaseCacheTexture(m_VideoSampling.cvTextureCacheTexture);
    ReleasePixelBuffer(m_VideoSampling.cvImageBuffer);
    ReleaseTextureCache(m_VideoSampling.cvTextureCache);
    // Nulls all three handles, so a repeated cleanup does not release one twice.
    m_VideoSampling = CMVideoSampling();
}

void VideoPlayer::CleanupAssetReader()
{
    if (m_Reader != nullptr)
        m_Reader->CancelReading();
    m_Reader.reset();
}

// Both callbacks capture this player by plain pointer, so they are removed before the item is let
// go.
void VideoPlayer::StopObservingItem()
{
    if (m_PlayerItem == nullptr)
        return;
    m_PlayerItem->RemoveStatusObserver(m_StatusToken);
    kit::NotificationCenter::Default().RemoveObserver(this, kit::media::kItemDidPlayToEndTimeNotification);
    m_PlayerItem.reset();
}

void VideoPlayer::CleanupPlayer()
{
    kit::NotificationCenter::Default().RemoveObserver(this, kit::media::kAudioRouteChangeNotification);
    if (m_Player != nullptr)
    {
        // Removed before the player is paused and destroyed, so the teardown cannot call back into
        // CurrentItemChanged.
        m_Player->RemoveCurrentItemObserver(m_ItemToken);
        m_Player->Pause();
        m_Player.reset();
    }
    StopObservingItem();
}

// Returns the object to its state before loading, except that the delegate stays set. The three
// readiness flags are cleared nowhere else.
void VideoPlayer::UnloadPlayer()
{
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_VideoSize = kit::Size();
    m_Duration = MediaTime::Zero();
    m_CurTime = MediaTime::Zero();
    m_CurFrameTimestamp = MediaTime::Zero();
    m_LastFrameTimestamp = MediaTime::Zero();
    m_PlayerReady = false;
    m_AssetReady = false;
    m_ItemReady = false;
}
