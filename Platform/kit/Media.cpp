/*
 * Plays and reads movies on the main run loop. A Library makes an Asset from a registered
 * description or, when it decodes, from the movie itself; a PlayerItem wraps the asset, and
 * attaching it to a Player settles on a later turn of the loop whether it is ready or failed. The
 * player derives its position from an anchor and the rate, and a change of rate, position or item
 * sets its end timer anew. A pump decodes sound slightly ahead of that position. AssetReader hands
 * out pictures independently of any player.
 */
#include "Platform/kit/Media.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Platform/kit/Clock.h"
#include "Platform/kit/MovieDecoder.h"
#include "Platform/kit/MovieSound.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"

namespace kit::media
{
const char* const kItemDidPlayToEndTimeNotification = "kit.media.ItemDidPlayToEndTime";
const char* const kItemPlaybackStalledNotification = "kit.media.ItemPlaybackStalled";
const char* const kAudioRouteChangeNotification = "kit.media.AudioRouteChange";

namespace
{
Library* s_Library = nullptr;
// The player's clock counts in the framework's usual steps of 1/600 s.
constexpr int32_t kPlayerTimeScale = 600;
// A playing movie's sound is decoded this far ahead of the player's time, and
// topped up this often: the audio side holds two seconds, so a late turn of
// the run loop does not starve it.
constexpr double kSoundLeadSeconds = 0.25;
constexpr double kSoundPumpSeconds = 0.02;

// Position arithmetic reads the clock of the loop that also runs the player's timers, so moving
// that clock moves both together.
double Now()
{
    return RunLoop::Main().GetClock().Now();
}

// True for a URL whose bytes must come from a resource loader. The text before the first colon has
// to be a well-formed scheme, starting with a letter, and is compared in lower case, so that HTTP:
// counts as http and is not custom.
bool IsCustomScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    // A path with a colon in a name has no scheme.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])) ||
        !std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return false;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return scheme != "file" && scheme != "http" && scheme != "https";
}
} // namespace

// Rounds to the nearest step of the timescale: 1.001 s at 600 is 600.6 and becomes 601/600. The
// guard comes first because llround has no defined result for NaN or infinity.
MediaTime MediaTime::FromSeconds(double seconds, int32_t timescale)
{
    if (timescale <= 0 || !std::isfinite(seconds))
        return Invalid();
    return {static_cast<int64_t>(std::llround(seconds * timescale)), timescale};
}

// Orders times of different timescales without dividing, so nothing is rounded: 1/2 against
// 300/600 compares 1 * 600 with 300 * 2 and finds them equal. An invalid time sorts before a valid
// one, and two invalid times are equal.
int CompareTimes(const MediaTime& a, const MediaTime& b)
{
    if (!a.IsValid() || !b.IsValid())
        return a.IsValid() == b.IsValid() ? 0 : (a.IsValid() ? 1 : -1);
    // A 64-bit value times a 32-bit timescale can exceed 64 bits, hence the wider products.
    const __int128 left = static_cast<__int128>(a.value) * b.timescale;
    const __int128 right = static_cast<__int128>(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

void ResourceLoadingRequest::RespondWithData(std::shared_ptr<Data> data)
{
    if (data == nullptr)
        return;
    // ReadThroughLoader measures progress by this offset, so it has to grow by exactly the bytes
    // kept. It is updated before the move below, which leaves data null.
    currentOffset += static_cast<int64_t>(data->Length());
    m_Responses.push_back(std::move(data));
}

Asset::Asset(Library& library, std::string url, AssetDescription description)
    : m_Library(library)
    , m_URL(std::move(url))
    , m_Description(std::move(description))
{
}

// Marks the keys as loading at once and does the work in a task posted to the main loop, so the
// completion does not run inside this call. All keys share one read of the movie but get their own
// status.
void Asset::LoadValuesAsynchronously(std::vector<std::string> keys, std::function<void()> completion)
{
    for (const std::string& key : keys)
        m_Status[key] = kValueLoading;
    // The asset may go before the answer; its owner then gets no completion.
    std::weak_ptr<Asset> weak = weak_from_this();
    RunLoop::Main().Post(
        [this, weak, keys = std::move(keys), completion = std::move(completion)]
        {
            if (weak.expired())
                return;
            const bool bytesRead = !IsCustomScheme(m_URL) || ReadThroughLoader();
            if (m_Decodes)
                LoadDecodedValues(bytesRead);
            // The order of the tests matters: TakeFailingLoad uses up one of the arranged
            // failures, and it is reached only when the bytes were read and no load error stands.
            for (const std::string& key : keys)
                m_Status[key] = bytesRead && m_LoadError.empty() && !m_Library.TakeFailingLoad(m_URL, key)
                                    ? kValueLoaded
                                    : kValueFailed;
            // Runs after every key has its final status, and as the last step, so the asset is not
            // touched after the caller's code.
            if (completion)
                completion();
        });
}

// Reads the whole resource in two stages: one request for its length, then data requests until
// that length is covered. The delegate must finish each request before it returns; one left
// pending counts as a failure. With a length of 1000 and a first answer of 400 bytes, the next
// request starts at 400 and asks for 600.
bool Asset::ReadThroughLoader()
{
    if (m_LoaderDelegate == nullptr)
        return false;
    ResourceLoadingRequest information;
    information.contentInformationRequested = true;
    if (!m_LoaderDelegate->ShouldWaitForLoadingOfRequestedResource(information) || !information.IsFinished())
        return false;
    const int64_t length = information.contentLength;
    if (m_Decodes)
    {
        // The decoder reads the served bytes from memory: the length the
        // delegate claims is bounded before anything is kept.
        if (length <= 0 || uint64_t(length) > MovieDecoder::kMaxMemoryBytes)
        {
            m_LoadError = "The movie \"" + m_URL + "\" claims " + std::to_string(length) +
                          " bytes; a movie served through its resource loader holds from 1 to " +
                          std::to_string(MovieDecoder::kMaxMemoryBytes) + ".";
            return false;
        }
        // A new buffer for each read, so that loading again does not append to the bytes of an
        // earlier one.
        m_Bytes = std::make_shared<std::vector<uint8_t>>();
        m_Bytes->reserve(static_cast<size_t>(length));
    }
    int64_t offset = 0;
    while (offset < length)
    {
        ResourceLoadingRequest request;
        request.dataRequested = true;
        request.requestedOffset = offset;
        request.requestedLength = length - offset;
        request.currentOffset = offset;
        // Each answer must move the offset forward without passing the length. An answer with no
        // bytes would otherwise repeat the same request for ever.
        if (!m_LoaderDelegate->ShouldWaitForLoadingOfRequestedResource(request) || !request.IsFinished() ||
            request.currentOffset <= offset || request.currentOffset > length)
            return false;
        if (m_Bytes != nullptr)
            for (const std::shared_ptr<Data>& data : request.Responses())
                m_Bytes->insert(m_Bytes->end(), data->Bytes(), data->Bytes() + data->Length());
        m_BytesReceived += request.currentOffset - offset;
        offset = request.currentOffset;
    }
    return true;
}

// The synchronous way to the values, for a player whose caller never loaded them. It does nothing
// once "tracks" is loaded or failed; a key that is still loading does not stop it. The three keys
// share one result, since one probe yields all of them.
void Asset::EnsureDecodedValues()
{
    if (!m_Decodes || StatusOfValue("tracks") == kValueLoaded || StatusOfValue("tracks") == kValueFailed)
        return;
    const bool bytesRead = !IsCustomScheme(m_URL) || ReadThroughLoader();
    LoadDecodedValues(bytesRead);
    const ValueStatus status = bytesRead && m_LoadError.empty() ? kValueLoaded : kValueFailed;
    for (const char* key : {"tracks", "playable", "duration"})
        m_Status[key] = status;
}

void Asset::LoadDecodedValues(bool bytesRead)
{
    if (!bytesRead)
    {
        // ReadThroughLoader may already have given a more exact reason, such as a refused length;
        // the general message is used only when there is none.
        if (m_LoadError.empty())
            m_LoadError = "The movie \"" + m_URL + "\" could not be read through its resource loader.";
        // Drops what a broken read left behind: OpenDecoder prefers m_Bytes and would otherwise
        // open a partial movie.
        m_Bytes.reset();
        return;
    }
    std::string error;
    // This decoder lives only for this call, to describe the movie. The player's sound and
    // AssetReader open their own, so each reads at its own place.
    std::unique_ptr<MovieDecoder> probe = OpenDecoder(&error);
    if (probe == nullptr)
    {
        m_LoadError = error;
        return;
    }
    // A successful load also clears the error of an earlier attempt, which would keep the keys
    // failed.
    m_LoadError.clear();
    m_Description.tracks = probe->Tracks();
    m_Description.durationSeconds = probe->DurationSeconds();
    m_Description.playable = !m_Description.tracks.empty();
}

// Bytes from the resource loader come first. Without them a custom URL is an error here, and
// anything else goes to MovieDecoder by its name.
std::unique_ptr<MovieDecoder> Asset::OpenDecoder(std::string* error) const
{
    if (m_Bytes != nullptr)
        return MovieDecoder::OpenMemory(m_Bytes, m_URL, error);
    if (IsCustomScheme(m_URL) && m_URL.find("://") != std::string::npos)
    {
        if (error != nullptr)
            *error = "The movie \"" + m_URL + "\" has no bytes: its resource loader served none.";
        return nullptr;
    }
    return MovieDecoder::Open(m_URL, error);
}

// A key never asked for is unknown. When error is given it is written in every case, and it is
// empty unless the value failed, so a caller may test the text instead of the status, as the
// player does when it readies an item.
ValueStatus Asset::StatusOfValue(const std::string& key, std::string* error) const
{
    const auto it = m_Status.find(key);
    const ValueStatus status = it != m_Status.end() ? it->second : kValueUnknown;
    if (error != nullptr)
    {
        if (status != kValueFailed)
            *error = "";
        else if (!m_LoadError.empty())
            *error = m_LoadError;
        else
            *error = "The value \"" + key + "\" of " + m_URL + " could not be loaded.";
    }
    return status;
}

bool Asset::IsPlayable() const
{
    return StatusOfValue("playable") == kValueLoaded && m_Description.playable;
}

// Empty until "tracks" has loaded, even if the description already lists some. The pointers lead
// into the asset's own list, which LoadDecodedValues replaces, so fetch them again after a load.
std::vector<const TrackDescription*> Asset::Tracks(bool video) const
{
    std::vector<const TrackDescription*> tracks;
    if (StatusOfValue("tracks") != kValueLoaded)
        return tracks;
    for (const TrackDescription& track : m_Description.tracks)
        if (track.video == video)
            tracks.push_back(&track);
    return tracks;
}

MediaTime Asset::Duration() const
{
    return StatusOfValue("duration") == kValueLoaded
               ? MediaTime::FromSeconds(m_Description.durationSeconds, kPlayerTimeScale)
               : MediaTime::Invalid();
}

PlayerItem::PlayerItem(std::shared_ptr<Asset> asset)
    : m_Asset(std::move(asset))
{
    // An asset that decodes and has not been loaded has no tracks yet; the list then stays empty
    // here and is filled when a player readies the item.
    if (m_Asset != nullptr)
        for (const TrackDescription& track : m_Asset->Description().tracks)
            m_Tracks.push_back(ItemTrack{&track, true});
}

PlayerItem::~PlayerItem() = default;

std::shared_ptr<PlayerItem> PlayerItem::Create(std::shared_ptr<Asset> asset, std::string* error)
{
    std::string reason;
    if (asset == nullptr)
        reason = "No asset to make an item of.";
    else
        reason = asset->Description().itemCreationError;
    // The error text is written only on failure; on success the caller's string stays as it was.
    if (!reason.empty())
    {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    return std::make_shared<PlayerItem>(std::move(asset));
}

std::shared_ptr<VideoOutput> VideoOutput::Create(const Asset& asset, std::string* error)
{
    std::string reason = asset.Description().outputCreationError;
    if (reason.empty())
    {
        // The output converts the first video track's pictures to BGRA: a
        // track the demuxer gives no picture size (or none at all) has no
        // buffer to convert into.
        const std::vector<const TrackDescription*> video = asset.Tracks(true);
        // Written as !(width >= 1.0) so that NaN is refused along with 0 or 0.5. Since Tracks is
        // empty before loading, an asset whose tracks were not loaded is refused as having no
        // video track.
        if (video.empty())
            reason = "The movie \"" + asset.URL() + "\" has no video track to output.";
        else if (!(video.front()->width >= 1.0) || !(video.front()->height >= 1.0))
            reason = "The video track of \"" + asset.URL() + "\" has no picture size (" +
                     std::to_string(video.front()->width) + " x " + std::to_string(video.front()->height) + ").";
    }
    if (!reason.empty())
    {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    return std::make_shared<VideoOutput>();
}

uint64_t PlayerItem::ObserveStatus(std::function<void(ItemStatus)> observer, bool initial)
{
    const uint64_t token = m_NextToken++;
    m_StatusObservers[token] = observer;
    // The parameter is called and not the map's entry, so the function stays alive even if the
    // observers change during the call. The token is not known to the caller yet at this point.
    if (initial && observer)
        observer(m_Status);
    return token;
}

void PlayerItem::RemoveStatusObserver(uint64_t token)
{
    m_StatusObservers.erase(token);
}

void PlayerItem::SetStatus(ItemStatus status, const std::string& error)
{
    // Stored before any observer runs, so that one asking the item back sees the new status and
    // error.
    m_Status = status;
    m_Error = error;
    // An observer may remove others (or itself): each is looked up again.
    std::vector<uint64_t> tokens;
    for (const auto& entry : m_StatusObservers)
        tokens.push_back(entry.first);
    for (const uint64_t token : tokens)
    {
        const auto it = m_StatusObservers.find(token);
        if (it == m_StatusObservers.end())
            continue;
        // A copy, because an observer that removes itself destroys the map's function while it is
        // still running.
        const std::function<void(ItemStatus)> observer = it->second;
        if (observer)
            observer(status);
    }
}

MediaTime PlayerItem::CurrentTime() const
{
    return m_Player != nullptr ? m_Player->CurrentTime() : MediaTime::Zero();
}

MediaTime PlayerItem::Duration() const
{
    // Depends on the item's status, not on the asset's "duration" key, so it can be valid where
    // Asset::Duration is not.
    return m_Status == kItemReadyToPlay && m_Asset != nullptr
               ? MediaTime::FromSeconds(m_Asset->Description().durationSeconds, kPlayerTimeScale)
               : MediaTime::Invalid();
}

void PlayerItem::RemoveOutput(const VideoOutput* output)
{
    m_Outputs.erase(std::remove_if(m_Outputs.begin(), m_Outputs.end(),
                                   [&](const std::shared_ptr<VideoOutput>& entry) { return entry.get() == output; }),
                    m_Outputs.end());
}

bool PlayerItem::CanStepForward() const
{
    return m_Status == kItemReadyToPlay && m_Player != nullptr;
}

// Turns frames into time with the first video track that states a rate, or 30 without one: two
// frames at 25 per second move 2 / 25 = 0.08 s. A negative count steps back, and Seek keeps the
// result within the item.
void PlayerItem::StepByCount(int frames)
{
    if (!CanStepForward() || m_Asset == nullptr)
        return;
    double rate = 30.0;
    for (const TrackDescription& track : m_Asset->Description().tracks)
        if (track.video && track.nominalFrameRate > 0.0)
        {
            rate = track.nominalFrameRate;
            break;
        }
    m_Player->Seek(MediaTime::FromSeconds(m_Player->CurrentTime().Seconds() + frames / rate, kPlayerTimeScale));
}

Player::Player(std::shared_ptr<PlayerItem> item)
    : m_Alive(std::make_shared<bool>(true))
{
    m_AnchorClock = Now();
    Attach(item);
}

std::unique_ptr<Player> Player::Create(std::shared_ptr<PlayerItem> item, std::string* error)
{
    std::string reason;
    if (item == nullptr)
        reason = "No item to play.";
    else if (item->GetAsset() != nullptr)
        reason = item->GetAsset()->Description().playerCreationError;
    if (!reason.empty())
    {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    return std::make_unique<Player>(std::move(item));
}

Player::~Player()
{
    *m_Alive = false;
    // The three timers are cancelled by ID. A seek's completion has no stored ID, so it relies on
    // the alive flag, which it shares and reads after the player is gone.
    RunLoop::Main().Cancel(m_EndTimer);
    RunLoop::Main().Cancel(m_ReadyTimer);
    RunLoop::Main().Cancel(m_PumpTimer);
    // Another player may have taken the item since; its link must stay.
    if (m_Item != nullptr && m_Item->m_Player == this)
        m_Item->m_Player = nullptr;
}

// Makes item the current one, which may be null, and starts it at 0. The rate is kept, so a
// playing player goes on with the new item. An item whose status is already settled keeps it and
// skips the ready step.
void Player::Attach(const std::shared_ptr<PlayerItem>& item)
{
    if (m_Item != nullptr && m_Item->m_Player == this)
        m_Item->m_Player = nullptr;
    m_Item = item;
    RunLoop::Main().Cancel(m_ReadyTimer);
    m_ReadyTimer = 0;
    // Both belong to the old movie. They go before ResetSound, which then has nothing to seek or
    // flush and just sets the bounds to 0.
    m_Sound.reset();
    m_MovieSound.reset();
    m_MovieSoundFailed = false;
    ResetSound(0.0);
    Anchor(0.0);
    ScheduleEnd();
    if (item == nullptr)
        return;
    item->m_Player = this;
    if (item->Status() != kItemUnknown)
        return;
    // The status is settled in a timer and not in this call, so observers added right after it
    // still see the change. The item is held weakly, so that a waiting timer does not keep it
    // alive.
    std::weak_ptr<PlayerItem> weak = item;
    std::shared_ptr<bool> alive = m_Alive;
    m_ReadyTimer =
        RunLoop::Main().PerformAfter(0.0,
                                     [this, weak, alive]
                                     {
                                         if (!*alive)
                                             return;
                                         m_ReadyTimer = 0;
                                         // This strong reference keeps the item alive through
                                         // SetStatus, whose observers may replace it in the player
                                         // or destroy the player.
                                         std::shared_ptr<PlayerItem> ready = weak.lock();
                                         if (ready == nullptr || ready.get() != m_Item.get())
                                             return;
                                         std::string error = ready->GetAsset() != nullptr
                                                                 ? ready->GetAsset()->Description().itemError
                                                                 : std::string("The item has no asset.");
                                         if (error.empty() && ready->GetAsset()->Decodes())
                                         {
                                             Asset& asset = *ready->GetAsset();
                                             asset.EnsureDecodedValues();
                                             // Asked for its text alone: error becomes the reason
                                             // of a failed load, or empty.
                                             asset.StatusOfValue("tracks", &error);
                                             if (error.empty() && asset.Description().tracks.empty())
                                                 error = "The movie \"" + asset.URL() + "\" has no tracks to play.";
                                             if (error.empty() && ready->Tracks().empty())
                                                 for (const TrackDescription& track : asset.Description().tracks)
                                                     ready->Tracks().push_back(PlayerItem::ItemTrack{&track, true});
                                         }
                                         ready->SetStatus(error.empty() ? kItemReadyToPlay : kItemFailed, error);
                                         if (*alive)
                                         {
                                             // Both do nothing for an item that is not ready, so a
                                             // rate set earlier takes effect only here, after
                                             // SetStatus.
                                             ScheduleEnd();
                                             SchedulePump();
                                         }
                                     });
}

void Player::ReplaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    Attach(item);
    // The tokens are copied first because observers may add or remove entries, and each is looked
    // up again before its call. The alive flag is tested before the map, which is gone if an
    // observer destroyed the player.
    std::vector<uint64_t> tokens;
    for (const auto& entry : m_ItemObservers)
        tokens.push_back(entry.first);
    const std::shared_ptr<bool> alive = m_Alive;
    for (const uint64_t token : tokens)
    {
        if (!*alive)
            return;
        const auto it = m_ItemObservers.find(token);
        if (it == m_ItemObservers.end())
            continue;
        const std::function<void(PlayerItem*)> observer = it->second;
        // Reads m_Item at each call: if one observer replaces the item again, the later ones get
        // the newest item.
        if (observer)
            observer(m_Item.get());
    }
}

uint64_t Player::ObserveCurrentItem(std::function<void(PlayerItem*)> observer, bool initial)
{
    const uint64_t token = m_NextToken++;
    m_ItemObservers[token] = observer;
    if (initial && observer)
        observer(m_Item.get());
    return token;
}

void Player::RemoveCurrentItemObserver(uint64_t token)
{
    m_ItemObservers.erase(token);
}

double Player::ItemSeconds() const
{
    const double duration =
        m_Item != nullptr && m_Item->GetAsset() != nullptr ? m_Item->GetAsset()->Description().durationSeconds : 0.0;
    // Never negative, since std::clamp in PositionSeconds and Seek needs an upper bound of at
    // least 0. Without an item or asset the length is 0, which holds the position at 0.
    return std::max(duration, 0.0);
}

double Player::PositionSeconds() const
{
    // From an anchor of 10 s set at clock 100, a rate of 2 gives 10 + 2 * 3 = 16 s at clock 103.
    // Nothing has to tick while the movie plays.
    const double position = m_AnchorSeconds + double(m_Rate) * (Now() - m_AnchorClock);
    return std::clamp(position, 0.0, ItemSeconds());
}

void Player::Anchor(double seconds)
{
    m_AnchorSeconds = seconds;
    m_AnchorClock = Now();
}

void Player::SetRate(float rate)
{
    // The time played so far must be fixed at the old rate first. After 4 s at rate 1, changing to
    // 2 without this would count those 4 s double and jump to 8.
    Anchor(PositionSeconds());
    m_Rate = rate;
    if (m_MovieSound != nullptr)
        m_MovieSound->SetPaused(rate <= 0.0f);
    ScheduleEnd();
    SchedulePump();
}

MediaTime Player::CurrentTime() const
{
    return MediaTime::FromSeconds(PositionSeconds(), kPlayerTimeScale);
}

// Moves the anchor, then restarts the sound and both timers from the new position. The rate stays
// as it is. The completion is called with true on a later turn of the loop, not inside this call,
// and is dropped if the player has gone by then.
void Player::Seek(const MediaTime& time, std::function<void(bool)> completion)
{
    m_LastSeek = time;
    // Within the item, like the running position.
    Anchor(std::clamp(time.Seconds(), 0.0, ItemSeconds()));
    ResetSound(PositionSeconds());
    ScheduleEnd();
    SchedulePump();
    if (!completion)
        return;
    std::shared_ptr<bool> alive = m_Alive;
    RunLoop::Main().PerformAfter(0.0,
                                 [alive, completion]
                                 {
                                     if (*alive)
                                         completion(true);
                                 });
}

// Sets the one timer that ends the item. The old one is cancelled first, as its delay was worked
// out for another position or rate. Nothing is set while the player is paused or the item is not
// ready.
void Player::ScheduleEnd()
{
    RunLoop::Main().Cancel(m_EndTimer);
    m_EndTimer = 0;
    if (m_Rate <= 0.0f || m_Item == nullptr || m_Item->Status() != kItemReadyToPlay || m_Item->GetAsset() == nullptr)
        return;
    // Movie seconds become clock seconds: at 50 s of 60 with a rate of 2, the end comes in 5 s. At
    // the end already, the delay is 0.
    const double remaining = (ItemSeconds() - PositionSeconds()) / double(m_Rate);
    std::shared_ptr<bool> alive = m_Alive;
    m_EndTimer = RunLoop::Main().PerformAfter(remaining,
                                              [this, alive]
                                              {
                                                  if (!*alive)
                                                      return;
                                                  m_EndTimer = 0;
                                                  ReachEnd();
                                              });
}

// Restarts the sound at the given second. Blocks that end by m_SoundFrom are skipped, and
// m_SoundUntil marks how far sound has been decoded. A decoder that cannot seek is dropped, and
// PumpSound opens a new one when it needs it.
void Player::ResetSound(double seconds)
{
    if (m_Sound != nullptr && !m_Sound->Seek(seconds))
        m_Sound.reset();
    if (m_MovieSound != nullptr)
        m_MovieSound->Flush();
    m_SoundFrom = seconds;
    m_SoundUntil = seconds;
    m_SoundEnded = false;
}

void Player::SchedulePump()
{
    // Only an asset that decodes has sound to pump; one made from a registered description plays
    // by the clock alone.
    const bool wanted = m_Rate > 0.0f && m_Item != nullptr && m_Item->Status() == kItemReadyToPlay &&
                        m_Item->GetAsset() != nullptr && m_Item->GetAsset()->Decodes() && !m_SoundEnded;
    if (!wanted)
    {
        RunLoop::Main().Cancel(m_PumpTimer);
        m_PumpTimer = 0;
        return;
    }
    // A turn is already waiting, and a second timer would pump twice.
    if (m_PumpTimer != 0)
        return;
    std::shared_ptr<bool> alive = m_Alive;
    m_PumpTimer = RunLoop::Main().PerformAfter(0.0,
                                               [this, alive]
                                               {
                                                   if (!*alive)
                                                       return;
                                                   m_PumpTimer = 0;
                                                   PumpSound();
                                               });
}

// Decodes sound until it is 0.25 s ahead of the position, then sets itself to run again in 0.02 s:
// at 10 s it reads up to 10.25 s. Each block goes to the taps of its track, or to the player's own
// output when PlaysItself allows it.
void Player::PumpSound()
{
    if (m_Rate <= 0.0f || m_Item == nullptr || m_Item->Status() != kItemReadyToPlay || m_SoundEnded)
        return;
    bool tapped = false;
    for (const AudioMixInput& input : m_Item->AudioMix())
        tapped = tapped || input.tap != nullptr;
    bool playedHere = false;
    for (const PlayerItem::ItemTrack& track : m_Item->Tracks())
        playedHere = playedHere || (track.track != nullptr && !track.track->video && PlaysItself(track.track->trackID));
    // Sound nobody hears is not decoded.
    if (tapped || playedHere)
    {
        if (m_Sound == nullptr)
        {
            std::string error;
            m_Sound = m_Item->GetAsset()->OpenDecoder(&error);
            // A new decoder starts at the beginning of the movie, so it is moved to where the
            // sound should begin. If that fails the sound is over until ResetSound clears the
            // mark; the position goes on without it.
            if (m_Sound == nullptr || (m_SoundFrom > 0.0 && !m_Sound->Seek(m_SoundFrom)))
            {
                m_Sound.reset();
                m_SoundEnded = true;
                return;
            }
        }
        const double target = PositionSeconds() + kSoundLeadSeconds;
        // Taps may replace the item or destroy the player.
        const std::shared_ptr<bool> alive = m_Alive;
        // Holds the item during the loop, so its mix stays readable while a tap replaces it in the
        // player.
        const std::shared_ptr<PlayerItem> item = m_Item;
        while (m_Sound != nullptr && m_SoundUntil < target)
        {
            DecodedSound block;
            std::string error;
            // The end of the sound and a decoding error are treated alike: both stop the pump
            // until the next seek or item.
            if (!m_Sound->ReadSound(block, &error))
            {
                m_SoundEnded = true;
                break;
            }
            if (block.channels.empty() || block.channels.front().empty() || block.sampleRate <= 0)
                continue;
            const uint32_t frames = static_cast<uint32_t>(block.channels.front().size());
            const double end = block.seconds + double(frames) / block.sampleRate;
            // After a seek the decoder may start early. With m_SoundFrom at 10.5, a block from
            // 10.0 to 10.4 is skipped, while one from 10.4 to 10.6 is kept whole.
            if (end <= m_SoundFrom)
                continue;
            // Blocks of several tracks may overlap in time, so the mark must not move back when a
            // shorter one follows.
            m_SoundUntil = std::max(m_SoundUntil, end);
            // Walks a copy of the mix, as a tap may change the item's mix while it runs.
            for (const AudioMixInput& input : std::vector<AudioMixInput>(item->AudioMix()))
            {
                if (input.tap == nullptr || uint32_t(input.trackID) != block.trackID)
                    continue;
                input.tap->Run(frames, block.channels);
                // The flag is tested first: members may be read only while the player exists.
                // After a replacement the rest of this block belongs to the old item.
                if (!*alive || m_Item != item)
                    return;
            }
            float volume = 1.0f;
            if (PlaysItself(block.trackID, &volume))
                PlayHere(block, volume);
        }
    }
    if (m_SoundEnded)
        return;
    std::shared_ptr<bool> alive = m_Alive;
    // Also set when nothing was decoded, so that a track enabled or a tap added later is noticed
    // on the next turn.
    m_PumpTimer = RunLoop::Main().PerformAfter(kSoundPumpSeconds,
                                               [this, alive]
                                               {
                                                   if (!*alive)
                                                       return;
                                                   m_PumpTimer = 0;
                                                   PumpSound();
                                               });
}

// Tells whether the player outputs this sound track by itself: it must be enabled and have no tap,
// since a tapped track is left to its tap. The volume is that of the last matching mix input, or 1
// without one, and is written only when the answer is true.
bool Player::PlaysItself(uint32_t trackID, float* volume) const
{
    if (m_Item == nullptr)
        return false;
    bool enabled = false;
    for (const PlayerItem::ItemTrack& track : m_Item->Tracks())
        if (track.track != nullptr && !track.track->video && uint32_t(track.track->trackID) == trackID)
            enabled = enabled || track.enabled;
    if (!enabled)
        return false;
    float level = 1.0f;
    for (const AudioMixInput& input : m_Item->AudioMix())
    {
        if (uint32_t(input.trackID) != trackID)
            continue;
        if (input.tap != nullptr)
            return false;
        level = input.volume;
    }
    if (volume != nullptr)
        *volume = level;
    return true;
}

void Player::PlayHere(const DecodedSound& block, float volume)
{
    // The output is made for the first block that needs it, at that block's sample rate. A failure
    // is remembered until the next Attach, otherwise each block would try again and print the
    // message again.
    if (m_MovieSound == nullptr && !m_MovieSoundFailed)
    {
        std::string error;
        const std::string movie = m_Item != nullptr && m_Item->GetAsset() != nullptr ? m_Item->GetAsset()->URL() : "";
        m_MovieSound = MovieSound::Create(block.sampleRate, movie, &error);
        if (m_MovieSound == nullptr)
        {
            // Said once; the pictures play on without their sound.
            std::printf("[movieSound]Error: the sound of \"%s\" cannot play: %s\n", movie.c_str(), error.c_str());
            m_MovieSoundFailed = true;
            return;
        }
        m_MovieSound->SetPaused(m_Rate <= 0.0f);
    }
    if (m_MovieSound != nullptr)
        m_MovieSound->Submit(block.trackID, block.channels, block.sampleRate, volume);
}

void Player::ReachEnd()
{
    // Fixes the position before the rate may drop to 0. Without it a 60 s movie played from an
    // anchor of 0 would compute 0 + 0 * 60 and jump back to its start.
    Anchor(PositionSeconds());
    if (m_ActionAtEnd == kActionAtItemEndPause)
        m_Rate = 0.0f;
    // Observers may seek, replace the item or destroy the player.
    const std::shared_ptr<PlayerItem> item = m_Item;
    NotificationCenter::Default().Post(kItemDidPlayToEndTimeNotification, item.get());
}

std::shared_ptr<AssetReader> AssetReader::Create(const std::shared_ptr<Asset>& asset, std::string* error)
{
    if (asset == nullptr || !asset->Description().readerError.empty())
    {
        if (error != nullptr)
            *error = asset == nullptr ? "No asset to read." : asset->Description().readerError;
        return nullptr;
    }
    // The reader gets a decoder of its own, so reading does not move the place of a player on the
    // same asset. Without a decoder, samples are generated from the track's description.
    auto reader = std::make_shared<AssetReader>(asset);
    if (asset->Decodes())
    {
        reader->m_Decoder = asset->OpenDecoder(error);
        if (reader->m_Decoder == nullptr)
            return nullptr;
    }
    return reader;
}

AssetReader::AssetReader(std::shared_ptr<Asset> asset)
    : m_Asset(std::move(asset))
{
}

AssetReader::~AssetReader() = default;

void AssetReader::SetTimeRange(const MediaTime& start, const MediaTime& duration)
{
    m_Start = std::max(start.Seconds(), 0.0);
    // -1 stands for no limit: reading then goes on to the end of the asset.
    m_Length = duration.IsValid() ? duration.Seconds() : -1.0;
}

bool AssetReader::CanAddOutput(const TrackDescription* track) const
{
    return track != nullptr && track->video && m_Status == kReaderUnknown && m_Track == nullptr;
}

void AssetReader::AddOutput(const TrackDescription* track, uint32_t pixelFormat)
{
    // A refused track or format is dropped without a word here; it shows when StartReading finds
    // no track and fails.
    if (CanAddOutput(track) && pixelFormat == kPixelFormatBGRA)
        m_Track = track;
}

bool AssetReader::StartReading()
{
    // A reader runs once. A second call while reading answers true; after completion, failure or
    // cancelling it answers false and changes nothing.
    if (m_Status != kReaderUnknown)
        return m_Status == kReaderReading;
    if (m_Track == nullptr || (m_Decoder == nullptr && m_Track->nominalFrameRate <= 0.0) ||
        (m_Asset->Decodes() && (m_Decoder == nullptr || !m_Decoder->HasVideo())))
    {
        m_Status = kReaderFailed;
        m_Error = "The reader has no video output to read.";
        return false;
    }
    m_Status = kReaderReading;
    // The first frame at or after the start: 0.5 s at 25 frames per second is 12.5, so frame 13.
    // The small subtraction keeps a rounding error just above a whole number from skipping a
    // frame. Only generated samples use this index.
    m_NextFrame = static_cast<uint32_t>(std::ceil(m_Start * m_Track->nominalFrameRate - 1e-9));
    return true;
}

std::shared_ptr<SampleBuffer> AssetReader::CopyNextSampleBuffer()
{
    if (m_Status != kReaderReading)
        return nullptr;
    if (m_Decoder != nullptr)
        return CopyNextDecodedSample();
    double end = m_Asset->Description().durationSeconds;
    if (m_Length >= 0.0)
        end = std::min(end, m_Start + m_Length);
    const double rate = m_Track->nominalFrameRate;
    // Counts the frames that begin before the end: 2 s at 25 per second gives 50, so indices 0 to
    // 49 are handed out.
    const uint32_t frames = static_cast<uint32_t>(std::max(std::ceil(end * rate - 1e-9), 0.0));
    if (m_NextFrame >= frames)
    {
        m_Status = kReaderCompleted;
        return nullptr;
    }
    const uint32_t index = m_NextFrame++;
    ++m_SamplesRead;
    auto sample = std::make_shared<SampleBuffer>();
    const int32_t scale = m_Track->naturalTimeScale > 0 ? m_Track->naturalTimeScale : kPlayerTimeScale;
    sample->presentationTime = MediaTime::FromSeconds(index / rate, scale);
    sample->width = static_cast<uint32_t>(std::max(m_Track->width, 0.0));
    sample->height = static_cast<uint32_t>(std::max(m_Track->height, 0.0));
    sample->bgra.resize(static_cast<size_t>(sample->width) * sample->height * 4);
    // The picture is one flat colour that carries the frame index, low byte in blue and next byte
    // in green: frame 300 has blue 44 and green 1. The pattern repeats after 65536 frames.
    for (size_t i = 0; i + 3 < sample->bgra.size(); i += 4)
    {
        sample->bgra[i] = static_cast<uint8_t>(index & 0xff);
        sample->bgra[i + 1] = static_cast<uint8_t>((index >> 8) & 0xff);
        sample->bgra[i + 2] = 0x80;
        sample->bgra[i + 3] = 0xff;
    }
    return sample;
}

std::shared_ptr<SampleBuffer> AssetReader::CopyNextDecodedSample()
{
    for (;;)
    {
        DecodedPicture picture;
        std::string error;
        if (!m_Decoder->ReadPicture(picture, &error))
        {
            // ReadPicture also answers false at the normal end; the error text tells the two
            // apart.
            m_Status = error.empty() ? kReaderCompleted : kReaderFailed;
            m_Error = error;
            return nullptr;
        }
        // Pictures before the range's start are decoded (later ones depend on
        // them) but not handed out.
        constexpr double kTolerance = 1e-6;
        if (picture.seconds + kTolerance < m_Start)
            continue;
        // The end is exclusive: with a start of 1 s and a length of 2 s, a picture at 3 s
        // completes the reading and is not handed out. The tolerance makes one at 2.9999999 count
        // as 3.
        if (m_Length >= 0.0 && picture.seconds + kTolerance >= m_Start + m_Length)
        {
            m_Status = kReaderCompleted;
            return nullptr;
        }
        ++m_SamplesRead;
        auto sample = std::make_shared<SampleBuffer>();
        sample->presentationTime = MediaTime{picture.timestamp, picture.timeScale};
        sample->width = picture.width;
        sample->height = picture.height;
        sample->bgra = std::move(picture.bgra);
        return sample;
    }
}

void AssetReader::CancelReading()
{
    // A reader that has completed or failed keeps that status.
    if (m_Status == kReaderReading || m_Status == kReaderUnknown)
        m_Status = kReaderCancelled;
}

Library* Library::Installed()
{
    return s_Library;
}

void Library::Install(Library* library)
{
    // Stores the pointer without owning it; null leaves no library installed.
    s_Library = library;
}

Library& Library::Decoding()
{
    // Made on the first call and shared by later ones. This does not install it; that takes a call
    // of Install.
    static Library library(true);
    return library;
}

void Library::AddAsset(const std::string& url, AssetDescription description)
{
    // Copied before the description is moved from on the next line. Adding a URL again replaces
    // its remaining failures too.
    m_FailuresLeft[url] = description.failingLoads;
    m_Assets[url] = std::move(description);
}

// A registered description comes first, even in a library that decodes. The asset gets its own
// copy, so a later AddAsset does not change it. An unknown or empty URL gives null, except that a
// decoding library accepts any URL that is not empty and finds out on loading whether it can be
// read.
std::shared_ptr<Asset> Library::CreateURLAsset(const std::string& url)
{
    const auto it = m_Assets.find(url);
    if (it != m_Assets.end())
        return std::make_shared<Asset>(*this, url, it->second);
    if (!m_Decodes || url.empty())
        return nullptr;
    // The description is the movie's own, read when the values load.
    AssetDescription unread;
    unread.playable = false;
    auto asset = std::make_shared<Asset>(*this, url, std::move(unread));
    asset->m_Decodes = true;
    return asset;
}

bool Library::TakeFailingLoad(const std::string& url, const std::string& key)
{
    // A URL or key without an entry gets a count of 0 here and so does not fail. A count of 2
    // makes the first two loads of that key fail and the third succeed.
    int& left = m_FailuresLeft[url][key];
    if (left <= 0)
        return false;
    --left;
    return true;
}

void SimulateAudioRouteChange()
{
    NotificationCenter::Default().Post(kAudioRouteChangeNotification);
}
} // namespace kit::media
