/*
 * Plays a movie through the kit's media objects and reports its progress by callbacks. An open
 * creates an asset and loads its values; Prepare then builds the item and player, and once both
 * the track facts and the current item are known, ConfigureOutput attaches video and audio and
 * fires the ready callback. Movies opened by file path are read through a data provider, whose
 * bytes travel in buffers lent by a shared pool that frees idle ones on a timer. Work posted to
 * the main loop is dropped once the loader is gone. Close undoes everything, in an order that
 * matters.
 */
#include "Runtime/Audio/video/MediaLoader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"
#include "Runtime/Audio/video/VideoAudioFeed.h"
#include "Runtime/Audio/video/VideoDataFileProvider.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/ShellInterface.h"

using kit::media::MediaTime;

namespace
{
// Null before Create and after Destroy, so users of Instance must be ready for null.
VideoDataBufferPool* s_BufferPool = nullptr;
// 8 MiB. The read loop tests this before each chunk, not after, so the last chunk of a call may
// run past it.
constexpr int64_t kMaxBytesPerLoaderCall = 8388608;

// Changes ASCII letters alone and does not depend on the locale; bytes of multi-byte characters
// pass through unchanged.
std::string LowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool HasWebScheme(const std::string& url)
{
    const std::string lower = LowerCase(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Percent-escapes a path as UTF-8 for the URL's path part.
std::string EscapePath(const core::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : std::string(path.c_str()))
    {
        // Without the unsigned type a byte above 127 could be negative, and its shifted value
        // would index outside kHex.
        const unsigned char u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/' ||
                           u == '-' || u == '_' || u == '.' || u == '~';
        if (plain)
            escaped.push_back(c);
        else
        {
            // A space, byte 0x20, becomes "%20"; an "é" in UTF-8, bytes C3 A9, becomes "%C3%A9". A
            // literal percent sign is escaped as well, so the result can be decoded without
            // ambiguity.
            escaped.push_back('%');
            escaped.push_back(kHex[u >> 4]);
            escaped.push_back(kHex[u & 15]);
        }
    }
    return escaped;
}

// Pixel buffers are made for the renderer the process runs; that does not
// change once chosen.
bool RendererIsMetal()
{
    static const bool metal = VeltoSelectedRenderingAPI() == 4;
    return metal;
}
} // namespace

VideoDataBufferPool* VideoDataBufferPool::Instance()
{
    return s_BufferPool;
}

void VideoDataBufferPool::Create()
{
    if (s_BufferPool == nullptr)
        s_BufferPool = new VideoDataBufferPool();
}

// Frees the idle buffers alone. A buffer still lent out is freed by its borrower, which finds no
// pool when it wants to give it back.
void VideoDataBufferPool::Destroy()
{
    delete s_BufferPool;
    s_BufferPool = nullptr;
}

VideoDataBufferPool::~VideoDataBufferPool()
{
    StopTimer();
    for (const Entry& entry : m_Entries)
        VELTO_FREE(kMemVideo, entry.buffer);
}

// Hands out the buffer returned last, or allocates a new one when none is idle. The caller owns it
// until it passes it to Return or frees it with VELTO_FREE under the same label.
void* VideoDataBufferPool::Take()
{
    m_Lock.Lock();
    void* buffer = nullptr;
    if (!m_Entries.empty())
    {
        buffer = m_Entries.back().buffer;
        m_Entries.pop_back();
    }
    // Noted under the lock and acted on after it, so the run loop is not called while the lock is
    // held. With nothing idle there is nothing to age.
    const bool empty = m_Entries.empty();
    m_Lock.Unlock();
    if (empty)
        StopTimer();
    return buffer != nullptr ? buffer : VELTO_MALLOC(kMemVideo, kBufferSize);
}

// Takes ownership of the buffer, which must come from Take or an equal allocation, since later
// borrowers rely on its full size. Null is ignored.
void VideoDataBufferPool::Return(void* buffer)
{
    if (buffer == nullptr)
        return;
    m_Lock.Lock();
    // The age starts again at 0 with each return, so a buffer in regular use does not grow old.
    m_Entries.push_back(Entry{buffer, 0});
    const bool first = m_Entries.size() == 1;
    m_Lock.Unlock();
    if (first)
        StartTimer();
}

// Ages the idle buffers by one step and frees those that reached the limit. The fewer are idle,
// the longer they stay: a single one has limit 9, is kept for nine ticks while its age climbs to
// 9, and is freed on the tenth.
void VideoDataBufferPool::Tick()
{
    std::vector<void*> freed;
    m_Lock.Lock();
    // The limit comes from the count before this pass and holds for the whole pass. With eleven
    // buffers it is -1, which no age is below, so all of them are freed.
    const int32_t count = static_cast<int32_t>(m_Entries.size());
    // Ten idle buffers keep one second of grace; more than ten all go.
    const int32_t limit = count == 10 ? 1 : 10 - count;
    std::deque<Entry> kept;
    for (Entry& entry : m_Entries)
    {
        if (entry.age < limit)
        {
            ++entry.age;
            kept.push_back(entry);
        }
        else
            freed.push_back(entry.buffer);
    }
    m_Entries.swap(kept);
    const bool empty = m_Entries.empty();
    m_Lock.Unlock();
    // The buffers have left the list by now, so freeing them needs no lock and does not hold up
    // Take or Return.
    for (void* buffer : freed)
        VELTO_FREE(kMemVideo, buffer);
    if (empty)
        StopTimer();
}

size_t VideoDataBufferPool::IdleCount() const
{
    m_Lock.Lock();
    const size_t count = m_Entries.size();
    m_Lock.Unlock();
    return count;
}

// Arms a one-shot timer that re-arms itself after each tick. A second call while one is pending
// changes nothing, so ticks do not double up.
void VideoDataBufferPool::StartTimer()
{
    if (m_Timer != 0)
        return;
    // Repeats every second until the pool is empty.
    struct Repeat
    {
        static void Schedule(VideoDataBufferPool* pool)
        {
            pool->m_Timer = kit::RunLoop::Main().PerformAfter(1.0,
                                                              [pool]
                                                              {
                                                                  // Cleared before Tick because this timer has already
                                                                  // fired: a StopTimer inside Tick then has nothing to
                                                                  // cancel, and a StartTimer can arm a new one.
                                                                  pool->m_Timer = 0;
                                                                  pool->Tick();
                                                                  // Tick may have emptied the pool, or a Return may
                                                                  // have armed a timer meanwhile; re-arming in either
                                                                  // case would leave a needless or a second timer.
                                                                  if (pool->IdleCount() != 0 && pool->m_Timer == 0)
                                                                      Schedule(pool);
                                                              });
        }
    };
    Repeat::Schedule(this);
}

void VideoDataBufferPool::StopTimer()
{
    if (m_Timer == 0)
        return;
    kit::RunLoop::Main().Cancel(m_Timer);
    m_Timer = 0;
}

// The shared flag outlives the loader: posted work holds its own reference and can learn that the
// loader is gone without touching it.
AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha)
    : m_PlayerPriv(playerPriv)
    , m_HasSplitAlpha(hasSplitAlpha)
    , m_Alive(std::make_shared<bool>(true))
{
}

AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    Close();
    *m_Alive = false;
}

bool AVFoundationMediaLoader::SchemeSupported(const core::string& scheme)
{
    return std::strcmp(scheme.c_str(), "veltovideo") == 0;
}

// Queues work for the main loop. The conditions are tested when the work runs, not when it is
// posted, so work queued before destruction is silently dropped.
void AVFoundationMediaLoader::OnMain(std::function<void()> work)
{
    // A copy, because reading m_Alive through a destroyed loader would itself be invalid.
    std::shared_ptr<bool> alive = m_Alive;
    kit::RunLoop::Main().Post(
        [this, alive, work = std::move(work)]
        {
            if (*alive && !IsTerminated())
                work();
        });
}

// Starts loading and returns at once; true means that loading began, not that the movie can play.
// Prepare takes over when the values arrive. It refuses while an asset is open, so Close, or the
// retry in Prepare, must drop the old one first.
bool AVFoundationMediaLoader::Open(const std::string& url)
{
    if (m_Asset != nullptr)
        return false;
    kit::media::Library* library = kit::media::Library::Installed();
    std::shared_ptr<kit::media::Asset> asset = library != nullptr ? library->CreateURLAsset(url) : nullptr;
    if (asset == nullptr)
        return false;
    m_Asset = asset;
    // A provider exists when the movie was opened by OpenWithFile; its private scheme means
    // nothing to the kit, so this loader must answer the data requests. The delegate has to be in
    // place before loading starts below.
    if (m_DataProvider != nullptr)
        m_Asset->SetResourceLoaderDelegate(this);
    // The retry in Prepare comes through here without Close, so the readiness of the earlier
    // attempt must be cleared. The attempt counter is deliberately left alone, or the retries
    // would have no end.
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = m_OutputQueued = false;
    m_TrackSize = kit::Size();
    m_Duration = 0.0;
    m_FrameRate = 0.0;
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable"};
    // For a web address the duration is not among the values waited for; it is taken from the
    // video track later.
    if (!HasWebScheme(url))
        keys.push_back("duration");
    std::shared_ptr<bool> alive = m_Alive;
    // Weak, so that a pending load does not keep a closed asset alive.
    std::weak_ptr<kit::media::Asset> weak = asset;
    asset->LoadValuesAsynchronously(keys,
                                    [this, alive, weak, keys]
                                    {
                                        // Only the answer for the asset still open counts.
                                        OnMain(
                                            [this, weak, keys]
                                            {
                                                // The expiry test is needed besides the comparison:
                                                // after Close both pointers would be null and would
                                                // compare equal.
                                                if (!weak.expired() && weak.lock() == m_Asset)
                                                    Prepare(keys);
                                            });
                                    });
    return true;
}

// Leaves the loader closed with status 2. Close also drops the callbacks, so a failed open is told
// by the return value and not by the error callback.
void AVFoundationMediaLoader::FailOpen()
{
    // Closing resets every field; the failure must outlast it.
    Close();
    m_Status = 2;
}

// Opens a byte range of a file through the data provider. The provider must exist before Open,
// which uses it to decide on the delegate. Calling this while a provider is in use fails, and the
// failure closes the movie that was open.
bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    bool opened = false;
    if (m_DataProvider == nullptr && !path.empty())
    {
        m_DataProvider = VELTO_NEW(VideoDataFileProvider, kMemVideo);
        if (m_DataProvider->Init(path, offset, size))
            opened = Open(std::string("veltovideo://") + EscapePath(path));
    }
    if (!opened)
        FailOpen();
    return opened;
}

bool AVFoundationMediaLoader::OpenWithURL(const core::string& url)
{
    bool opened = false;
    const std::string text = url.c_str();
    if (!text.empty())
    {
        if (HasWebScheme(text))
            opened = Open(text);
        else
        {
            std::string path = text;
            if (LowerCase(path.substr(0, 7)) == "file://")
                path = path.substr(7);
            FileSystemRoot* root = FileSystemInstance();
            const core::string absolute =
                root != nullptr ? root->ToAbsolutePath(path.c_str()) : core::string(path.c_str());
            opened = Open(std::string("file://") + absolute.c_str());
        }
    }
    if (!opened)
        FailOpen();
    return opened;
}

// Second stage of an open, run on the main loop: checks each requested value, then builds item and
// player and observes both. Later stages start from those observers.
void AVFoundationMediaLoader::Prepare(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        if (m_Asset->StatusOfValue(key) == kit::media::kValueLoaded)
            continue;
        // Copied because the retry drops the asset that holds it.
        const std::string url = m_Asset->URL();
        // Failed tracks are loaded again up to four times, so the fifth failure in a row is
        // reported. Other keys fail at once, without a retry.
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= 4)
        {
            m_Asset->SetResourceLoaderDelegate(nullptr);
            m_Asset.reset();
            // The new load brings its own call of Prepare, so this pass must end here.
            if (Open(url))
                return;
        }
        m_Status = 2;
        // The decoder's reason (the movie missing, not a movie, cut short,
        // past the size limits) goes to the log; the callback gets the
        // loader's own text.
        std::string reason;
        m_Asset->StatusOfValue(key, &reason);
        if (!reason.empty())
            VELTO_LOG_ERROR("AVFoundationMediaLoader::Prepare: %s", reason.c_str());
        ReportError("Player failed to load \"%s\"", url.c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!m_Asset->IsPlayable())
        VELTO_LOG_WARNING("Video may not be playable.");
    std::string reason;
    m_PlayerItem = kit::media::PlayerItem::Create(m_Asset, &reason);
    if (m_PlayerItem == nullptr)
    {
        VELTO_LOG_ERROR("AVFoundationMediaLoader::Prepare: no playback item for %s: %s", m_Asset->URL().c_str(),
                        reason.c_str());
        ReportError("Player failed to create playback item for [%s]", m_Asset->URL().c_str());
        return;
    }
    // The observers are registered with this loader as owner and this item as sender, so Close can
    // remove them together and other players' items are ignored.
    kit::NotificationCenter& center = kit::NotificationCenter::Default();
    center.AddObserver(
        this, kit::media::kItemDidPlayToEndTimeNotification, [this](const kit::Notification&) { PlayerReachedEnd(); },
        m_PlayerItem.get());
    center.AddObserver(
        this, kit::media::kItemPlaybackStalledNotification,
        [this](const kit::Notification&) { HandleStallNotification(); }, m_PlayerItem.get());
    // If the status handler runs during the registration, an error can reach the owner's callback,
    // which may destroy this loader. The local copy can still be read then; a member could not.
    std::shared_ptr<bool> alive = m_Alive;
    m_StatusToken =
        m_PlayerItem->ObserveStatus([this](kit::media::ItemStatus status) { ItemStatusChanged(status); }, true);
    if (!*alive)
        return;
    m_Player = kit::media::Player::Create(m_PlayerItem, &reason);
    if (m_Player == nullptr)
    {
        VELTO_LOG_ERROR("AVFoundationMediaLoader::Prepare: no player for %s: %s", m_Asset->URL().c_str(),
                        reason.c_str());
        ReportError("Player failed to initialize with [%s]", m_Asset->URL().c_str());
        return;
    }
    m_ItemToken =
        m_Player->ObserveCurrentItem([this](kit::media::PlayerItem* item) { CurrentItemChanged(item); }, true);
}

// Reads the facts of the movie when the item first becomes playable. m_AssetTracksReady makes
// later ready reports return early.
void AVFoundationMediaLoader::ItemStatusChanged(kit::media::ItemStatus status)
{
    if (m_Asset == nullptr)
        return;
    if (status == kit::media::kItemFailed)
    {
        ReportError("Error decoding %s\n%s", m_Asset->URL().c_str(), m_PlayerItem->ErrorDescription().c_str());
        return;
    }
    if (status != kit::media::kItemReadyToPlay || m_AssetTracksReady)
        return;
    const std::vector<const kit::media::TrackDescription*> video = m_Asset->Tracks(true);
    if (video.empty())
    {
        ReportError("No video tracks found in %s", m_Asset->URL().c_str());
        return;
    }
    // Size, rate and duration come from the first video track, the same one that ConfigureOutput
    // leaves enabled.
    const kit::media::TrackDescription& track = *video.front();
    m_TrackSize = kit::Size{track.width, track.height};
    m_TimeScale = track.naturalTimeScale;
    m_Duration = track.durationSeconds;
    m_FrameRate = track.nominalFrameRate;
    // Both conditions count: a ProRes 4444 track of another depth is treated as opaque.
    m_SourceHasAlpha = track.codec == kit::media::kCodecProRes4444 && track.depth == 32;
    m_AssetTracksReady = true;
    // Null stands for "no news about the item"; the call is made to test whether both halves are
    // now ready.
    CurrentItemChanged(nullptr);
}

// Meeting point of two events that may come in either order: the player has its item, and the
// track facts are read. Whichever comes second queues ConfigureOutput, and m_OutputQueued keeps it
// from being queued twice.
void AVFoundationMediaLoader::CurrentItemChanged(kit::media::PlayerItem* item)
{
    if (item != nullptr)
        m_PlayerItemReady = true;
    if (!m_PlayerItemReady || !m_AssetTracksReady || m_OutputQueued)
        return;
    m_OutputQueued = true;
    OnMain([this] { ConfigureOutput(); });
}

// Last stage of an open. It runs later than it was queued, so the item may have been closed in
// between, which the first test catches.
void AVFoundationMediaLoader::ConfigureOutput()
{
    if (m_VideoOutput != nullptr || m_PlayerItem == nullptr)
        return;
    std::string reason;
    m_VideoOutput = kit::media::VideoOutput::Create(*m_Asset, &reason);
    if (m_VideoOutput == nullptr)
    {
        VELTO_LOG_ERROR("AVFoundationMediaLoader::ConfigureOutput: no video output for %s: %s", m_Asset->URL().c_str(),
                        reason.c_str());
        ReportError("Player failed to create video output.");
        return;
    }
    m_VideoOutput->pixelFormat = kit::media::kPixelFormatBGRA;
    m_VideoOutput->metalCompatible = RendererIsMetal();
    m_VideoOutput->glesCompatible = !RendererIsMetal();
    m_PlayerItem->AddOutput(m_VideoOutput);
    if (!ConfigureAudioOutput())
        VELTO_LOG_WARNING("Video audio could not be configured for %s; the clip plays without it.",
                          m_Asset->URL().c_str());
    // Just the first video track stays enabled; audio tracks are not touched here.
    bool firstVideo = true;
    for (kit::media::PlayerItem::ItemTrack& track : m_PlayerItem->Tracks())
        if (track.track != nullptr && track.track->video)
        {
            track.enabled = firstVideo;
            firstVideo = false;
        }
    // Set before the callback, so that the owner already finds the player ready inside it.
    m_PlayerReady = true;
    // The ready callback may destroy the loader, so the flag is copied before the call and tested
    // before any member is read.
    std::shared_ptr<bool> alive = m_Alive;
    if (m_ReadyCallback != nullptr)
        m_ReadyCallback(m_ReadyCallbackTarget);
    // Carries out a Play that came before the player was ready. The player is tested again because
    // the callback may have closed the movie.
    if (*alive && m_ShouldStartPlaying && m_Player != nullptr)
        Play();
}

// Sorts the audio tracks into three kinds: disabled, direct (enabled but without a target in the
// feed, heard from the player itself) and tapped (samples handed to the feed). It returns false if
// a tapped track has no usable format or the feed refuses it; the mix is then left unset.
bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    const std::vector<const kit::media::TrackDescription*> audio = m_Asset->Tracks(false);
    const size_t count = audio.size();
    if (count == 0)
        return true;
    // Both lists are parallel to the audio tracks; entries of disabled and direct tracks stay
    // null.
    m_AudioTaps.clear();
    m_AudioTaps.resize(count);
    m_TapStorage.clear();
    m_TapStorage.resize(count);
    // Without a feed each audio track ends up disabled.
    VideoAudioFeed* feed = m_PlayerPriv != nullptr ? m_PlayerPriv->audio : nullptr;
    bool direct = false;
    std::vector<kit::media::AudioMixInput> mix;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t index = static_cast<uint32_t>(i);
        const bool enabled = feed != nullptr && feed->IsTrackEnabled(index);
        for (kit::media::PlayerItem::ItemTrack& track : m_PlayerItem->Tracks())
            if (track.track == audio[i])
                track.enabled = enabled;
        if (!enabled)
            continue;
        if (!feed->HasAudioTarget(index))
        {
            direct = true;
            continue;
        }
        const int32_t channels = audio[i]->channels;
        if (channels <= 0 || audio[i]->sampleRate <= 0.0 ||
            !feed->ConfigureTrack(index, static_cast<uint16_t>(channels), static_cast<uint32_t>(audio[i]->sampleRate)))
            return false;
        auto storage = std::make_unique<TapStorage>();
        storage->loader = this;
        storage->audio = feed;
        storage->track = index;
        // The tap keeps a bare pointer into m_TapStorage, so the mix must be taken off the item
        // before that storage is released.
        TapStorage* raw = storage.get();
        m_TapStorage[i] = std::move(storage);
        m_AudioTaps[i] = std::make_unique<kit::media::AudioProcessingTap>(
            [raw](uint32_t frames, std::vector<std::vector<float>>& source)
            {
                const size_t channelCount = source.size();
                const size_t needed = size_t(frames) * channelCount;
                // The buffer grows to the largest block seen and is reused, so most calls need no
                // allocation. Its old content need not be kept.
                if (needed > raw->capacity)
                {
                    VELTO_FREE(kMemVideo, raw->samples);
                    raw->samples = static_cast<float*>(VELTO_MALLOC(kMemVideo, needed * sizeof(float)));
                    raw->capacity = needed;
                }
                for (size_t c = 0; c < channelCount; ++c)
                    for (uint32_t f = 0; f < frames; ++f)
                    {
                        // Turns one list per channel into interleaved samples: with two channels,
                        // frame 3 of channel 1 lands at 3 * 2 + 1 = 7. A channel shorter than the
                        // block is filled up with silence.
                        raw->samples[size_t(f) * channelCount + c] = f < source[c].size() ? source[c][f] : 0.0f;
                        if (f < source[c].size())
                            source[c][f] = 0.0f;
                    }
                // Pairs with the release store in StopOutput: a tap that sees the flag no longer
                // hands samples to the feed.
                if (!raw->stopped.load(std::memory_order_acquire))
                    raw->audio->SubmitSamples(raw->track, raw->samples, frames);
            },
            channels);
        mix.push_back(kit::media::AudioMixInput{audio[i]->trackID, 1.0f, m_AudioTaps[i].get()});
    }
    // One entry per audio track, not per direct track, so that the track number is the index.
    // Without a direct track the list stays empty and the direct volume and mute setters do
    // nothing.
    if (direct)
        m_DirectAudioInfos.assign(count, DirectAudioInfo{1.0f, 0.0f});
    m_PlayerItem->SetAudioMix(std::move(mix));
    return true;
}

bool AVFoundationMediaLoader::IsPlaying() const
{
    return IsReady() && m_Player->Rate() != 0.0f && m_ShouldStartPlaying;
}

// May be called before the movie is ready: the wish is remembered and ConfigureOutput acts on it.
// A rate of 0, as left by Close, becomes normal speed.
void AVFoundationMediaLoader::Play()
{
    if (m_PlaybackRate == 0.0f)
        m_PlaybackRate = 1.0f;
    m_ShouldStartPlaying = true;
    if (m_Player != nullptr)
        m_Player->SetRate(m_PlaybackRate);
}

// Also withdraws a Play that is still waiting for the movie to become ready.
void AVFoundationMediaLoader::Pause()
{
    if (m_Player != nullptr)
        m_Player->Pause();
    m_ShouldStartPlaying = false;
}

// Unlike Pause it rewinds, and it does nothing until the player is ready, so a waiting Play stays
// in force.
void AVFoundationMediaLoader::Stop()
{
    if (!IsReady())
        return;
    m_Player->Pause();
    m_Player->Seek(MediaTime::Zero());
    m_ShouldStartPlaying = false;
}

// One completion is remembered at a time: a later seek replaces it, even for a seek still under
// way. Without a player no completion is reported.
void AVFoundationMediaLoader::SeekTo(double seconds, Callback completion, void* target)
{
    m_SeekCompletedCallback = completion;
    m_SeekCompletedCallbackTarget = target;
    if (m_Player == nullptr)
        return;
    // The time scale is 0 until the tracks are read; 600 units a second serve until then, so 1.5
    // seconds is 900 units.
    const int32_t scale = m_TimeScale > 0 ? m_TimeScale : 600;
    // The result flag is ignored, so the completion runs whether or not the seek reached its end.
    m_Player->Seek(MediaTime::FromSeconds(seconds, scale),
                   [this](bool)
                   {
                       OnMain(
                           [this]
                           {
                               if (m_SeekCompletedCallback != nullptr)
                                   m_SeekCompletedCallback(m_SeekCompletedCallbackTarget);
                           });
                   });
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem != nullptr && m_PlayerItem->CanStepForward();
}

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_PlayerItem->StepByCount(1);
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    // SetRate is also what starts the player in Play, so a paused movie just stores the rate;
    // applying it would set the movie going.
    if (IsReady() && m_ShouldStartPlaying)
        m_Player->SetRate(rate);
}

// Takes effect only when ready; an earlier call is not remembered. When looping, the player takes
// no action at the end and PlayerReachedEnd does the rewind.
void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    m_Player->SetActionAtItemEnd(loop ? kit::media::kActionAtItemEndNone : kit::media::kActionAtItemEndPause);
}

// With split alpha the picture and its alpha share the frame side by side, so a frame 1920 wide
// shows a picture of 960. The width is 0 until the tracks are read.
uint32_t AVFoundationMediaLoader::GetWidth() const
{
    const uint32_t width = static_cast<uint32_t>(m_TrackSize.width);
    return m_HasSplitAlpha ? width / 2 : width;
}

// 1 for a movie with alpha, 0 without. Split alpha is known from construction, but alpha in the
// source only after the tracks are read.
int32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

MediaTime AVFoundationMediaLoader::GetCurrentCMTime() const
{
    return IsReady() && m_PlayerItem != nullptr ? m_PlayerItem->CurrentTime() : MediaTime::Zero();
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    const std::vector<const kit::media::TrackDescription*> audio =
        m_Asset != nullptr ? m_Asset->Tracks(false) : std::vector<const kit::media::TrackDescription*>();
    core::string code(kMemVideo);
    if (track < audio.size())
        code = audio[track]->languageCode.c_str();
    return code;
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    const std::vector<const kit::media::TrackDescription*> audio =
        m_Asset != nullptr ? m_Asset->Tracks(false) : std::vector<const kit::media::TrackDescription*>();
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a large
    // number. An unknown track also gives 0.
    return track < audio.size() ? static_cast<uint16_t>(std::max(audio[track]->channels, 0)) : 0;
}

// Changes one track's volume by reading the whole mix, editing it and setting it again, so the
// taps of other tracks stay attached. A direct track has no entry at first and gets one here,
// without a tap.
void AVFoundationMediaLoader::ApplyDirectVolume(uint16_t track, float volume)
{
    if (m_PlayerItem == nullptr || m_Asset == nullptr)
        return;
    const std::vector<const kit::media::TrackDescription*> audio = m_Asset->Tracks(false);
    if (track >= audio.size())
        return;
    std::vector<kit::media::AudioMixInput> mix = m_PlayerItem->AudioMix();
    bool found = false;
    for (kit::media::AudioMixInput& input : mix)
        if (input.trackID == audio[track]->trackID)
        {
            input.volume = volume;
            found = true;
        }
    if (!found)
        mix.push_back(kit::media::AudioMixInput{audio[track]->trackID, volume, nullptr});
    m_PlayerItem->SetAudioMix(std::move(mix));
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    // While muted the volume is just stored. Set to 0.5 during a mute, the track stays silent, and
    // lifting the mute applies the 0.5.
    m_DirectAudioInfos[track].volume = volume;
    if (m_DirectAudioInfos[track].mute == 0.0f)
        ApplyDirectVolume(track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size())
        return;
    m_DirectAudioInfos[track].mute = mute ? 1.0f : 0.0f;
    ApplyDirectVolume(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

void AVFoundationMediaLoader::SetErrorCallback(ErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(Callback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(Callback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

// Rewinds a looping movie before the owner is told, and reports the end on each pass of the loop,
// not just the last.
void AVFoundationMediaLoader::PlayerReachedEnd()
{
    if (m_Looping && m_Player != nullptr)
        m_Player->Seek(MediaTime::Zero());
    OnMain(
        [this]
        {
            if (m_ReachedEndCallback != nullptr)
                m_ReachedEndCallback(m_ReachedEndCallbackTarget);
        });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    if (m_Player == nullptr)
        return;
    const MediaTime now = m_Player->CurrentTime();
    VELTO_LOG_WARNING(
        "Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.",
        now.Seconds());
    // Seeking to the present position makes the player fetch its data again without moving the
    // picture.
    m_Player->Seek(now);
}

// Formats the message, cut to 2047 characters, and gives it to the error callback: directly on the
// main thread, otherwise by a post. The direct call may destroy the loader, so callers return
// straight after it without touching members.
void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    core::string message(buffer, kMemVideo);
    if (IsMainThread())
    {
        if (m_ErrorCallback != nullptr)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
        return;
    }
    OnMain(
        [this, message]
        {
            if (m_ErrorCallback != nullptr)
                m_ErrorCallback(m_ErrorCallbackTarget, message);
        });
}

// Cuts the link to the feed while the movie may go on. Dropping m_PlayerPriv keeps a later
// ConfigureAudioOutput from finding the feed; existing taps still silence their tracks but submit
// nothing more.
void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    for (const std::unique_ptr<TapStorage>& storage : m_TapStorage)
        if (storage != nullptr)
            storage->stopped.store(true, std::memory_order_release);
}

// Answers the kit's requests for movies opened by path, from the data provider. True means the
// request was finished here; false means it was not, either because it is not ours or because
// bytes could not be had.
bool AVFoundationMediaLoader::ShouldWaitForLoadingOfRequestedResource(kit::media::ResourceLoadingRequest& request)
{
    if (m_Asset == nullptr || m_Asset->URL().rfind("veltovideo:", 0) != 0 || m_DataProvider == nullptr)
        return false;
    if (request.contentInformationRequested)
    {
        request.contentType = "public.mpeg-4";
        request.contentLength = static_cast<int64_t>(m_DataProvider->GetSize());
        request.byteRangeAccessSupported = true;
    }
    if (request.dataRequested)
    {
        VideoDataBufferPool* pool = VideoDataBufferPool::Instance();
        if (pool == nullptr)
            return false;
        // Starts at the current offset, not the requested one, so a request already answered in
        // part goes on where it stopped.
        int64_t offset = request.currentOffset;
        const int64_t end = request.requestedOffset + request.requestedLength;
        int64_t sent = 0;
        while (!request.IsCancelled() && offset < end && sent < kMaxBytesPerLoaderCall)
        {
            const uint64_t chunk =
                static_cast<uint64_t>(std::min<int64_t>(end - offset, VideoDataBufferPool::kBufferSize));
            void* buffer = pool->Take();
            const uint64_t read = m_DataProvider->ReadAt(static_cast<uint64_t>(offset), chunk, buffer);
            if (read == 0)
            {
                // Bytes remain that the file does not give: the request stays open.
                pool->Return(buffer);
                return false;
            }
            // The buffer now belongs to the data object and comes back when that is released. This
            // may be after the pool was destroyed, so the pool is looked up at that moment instead
            // of being captured.
            request.RespondWithData(std::make_shared<kit::media::Data>(static_cast<const uint8_t*>(buffer), read,
                                                                       [buffer]
                                                                       {
                                                                           if (VideoDataBufferPool* owner =
                                                                                   VideoDataBufferPool::Instance())
                                                                               owner->Return(buffer);
                                                                           else
                                                                               VELTO_FREE(kMemVideo, buffer);
                                                                       }));
            // Advances by what was read, so a short read is followed by another for the rest.
            offset += static_cast<int64_t>(read);
            sent += static_cast<int64_t>(read);
            // Before the tracks are known a call sends as much as the limit allows; afterwards one
            // buffer per call.
            if (m_AssetTracksReady)
                break;
        }
    }
    request.FinishLoading();
    return true;
}

// The sample buffers come from VELTO_MALLOC and are freed by hand before their storage goes. The
// item's mix must no longer refer to the taps.
void AVFoundationMediaLoader::ReleaseTaps()
{
    for (std::unique_ptr<TapStorage>& storage : m_TapStorage)
        if (storage != nullptr)
        {
            VELTO_FREE(kMemVideo, storage->samples);
            storage.reset();
        }
    m_TapStorage.clear();
    m_AudioTaps.clear();
}

// Takes the movie apart from the outside in: first the observers, so that nothing below calls
// back, then the links between the objects, then the objects. Each part is tested for null, so it
// can run after an open that got halfway, or a second time.
void AVFoundationMediaLoader::Close()
{
    if (m_Player != nullptr)
    {
        m_Player->Pause();
        // Must precede ReplaceCurrentItem below, whose change of item would otherwise be reported
        // to CurrentItemChanged.
        m_Player->RemoveCurrentItemObserver(m_ItemToken);
    }
    if (m_PlayerItem != nullptr)
    {
        m_PlayerItem->RemoveStatusObserver(m_StatusToken);
        if (m_VideoOutput != nullptr)
            m_PlayerItem->RemoveOutput(m_VideoOutput.get());
        // The mix holds bare pointers to the taps, so it is emptied before ReleaseTaps destroys
        // them.
        m_PlayerItem->SetAudioMix({});
    }
    kit::NotificationCenter::Default().RemoveObserver(this);
    // The delegate reads from the data provider, so it is detached before the provider is deleted.
    if (m_Asset != nullptr)
        m_Asset->SetResourceLoaderDelegate(nullptr);
    if (m_Player != nullptr)
        m_Player->ReplaceCurrentItem(nullptr);
    m_Player.reset();
    ReleaseTaps();
    if (m_DataProvider != nullptr)
    {
        VELTO_DELETE(m_DataProvider, kMemVideo);
        m_DataProvider = nullptr;
    }
    ResetFields();
}

// Returns the loader to its state before an open, so that it can be used again. The callbacks go
// too and must be set anew; m_PlayerPriv and the split-alpha choice stay.
void AVFoundationMediaLoader::ResetFields()
{
    m_Asset.reset();
    m_PlayerItem.reset();
    m_VideoOutput.reset();
    m_DirectAudioInfos.clear();
    m_Initialized = m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = m_OutputQueued = false;
    m_FailedLoadTracksAttempts = 0;
    m_ShouldStartPlaying = false;
    m_TrackSize = kit::Size();
    m_TimeScale = 0;
    m_Duration = 0.0;
    m_PlaybackRate = 0.0f;
    m_FrameRate = 0.0;
    m_SourceHasAlpha = false;
    m_Status = 0;
    m_ErrorCallback = nullptr;
    m_ErrorCallbackTarget = nullptr;
    m_ReadyCallback = nullptr;
    m_ReadyCallbackTarget = nullptr;
    m_ReachedEndCallback = nullptr;
    m_ReachedEndCallbackTarget = nullptr;
    // Cleared so that a seek completion still on its way finds no callback to run.
    m_SeekCompletedCallback = nullptr;
    m_SeekCompletedCallbackTarget = nullptr;
    m_Looping = false;
}
