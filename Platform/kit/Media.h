#pragma once
// kit::media: the phone's media framework as the shell and the engine's video
// code use it: assets opened from URLs whose values (tracks, playability,
// duration) load asynchronously, player items with a status, a player with a
// rate on the run loop's clock, frame readers that hand out BGRA sample
// buffers, pixel-buffer outputs, audio mixes with processing taps, and the
// resource loader through which an asset of a custom URL scheme asks its
// delegate for bytes.
//
// Until a library is installed (Library::Install), Library::Installed() is
// null and every user answers as the phone does when the framework cannot be
// loaded. The decoding library (Library::Decoding(), which the player
// installs) opens real movies through MovieDecoder.h: local files, http(s)
// URLs and custom-scheme URLs whose bytes the resource loader's delegate
// serves; its frame readers hand out the decoded pictures, and a playing
// player decodes the sound a little ahead of its time and hands it to the
// processing taps of its item's audio mix. A movie that does not open fails
// its values with an error naming it. A library may also know assets a test
// describes (AddAsset): those decode nothing, and a reader's frames are filled
// with a colour made from the frame's index.
//
// Time is the main run loop's clock, and every asynchronous answer comes on a
// later run-loop turn. Main thread only (the run loop's), like the
// framework's observers here.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit::media
{
class MovieDecoder;
class MovieSound;
struct DecodedSound;

// A rational time: value / timescale seconds. A timescale of 0 is the invalid
// time (a duration not known yet).
struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 0;

    static MediaTime Zero() { return {0, 1}; }
    static MediaTime Invalid() { return {0, 0}; }
    // Rounds to the nearest step of the timescale.
    static MediaTime FromSeconds(double seconds, int32_t timescale);
    bool IsValid() const { return timescale > 0; }
    double Seconds() const { return IsValid() ? double(value) / double(timescale) : 0.0; }
};
// Exact comparison across timescales; invalid times sort before valid ones.
int CompareTimes(const MediaTime& a, const MediaTime& b);
inline bool operator==(const MediaTime& a, const MediaTime& b)
{
    return CompareTimes(a, b) == 0;
}

enum ValueStatus : int
{
    kValueUnknown = 0,
    kValueLoading = 1,
    kValueLoaded = 2,
    kValueFailed = 3,
    kValueCancelled = 4,
};
enum ItemStatus : int
{
    kItemUnknown = 0,
    kItemReadyToPlay = 1,
    kItemFailed = 2,
};
enum ReaderStatus : int
{
    kReaderUnknown = 0,
    kReaderReading = 1,
    kReaderCompleted = 2,
    kReaderFailed = 3,
    kReaderCancelled = 4,
};
enum ActionAtItemEnd : int
{
    kActionAtItemEndAdvance = 0,
    kActionAtItemEndPause = 1,
    kActionAtItemEndNone = 2,
};

// Four-character codes of the formats the engine asks about.
constexpr uint32_t kPixelFormatBGRA = 0x42475241; // 'BGRA'
constexpr uint32_t kCodecProRes4444 = 0x61703468; // 'ap4h'

// Posted with the item as object.
extern const char* const kItemDidPlayToEndTimeNotification;
extern const char* const kItemPlaybackStalledNotification;
// Posted by the audio session (SimulateAudioRouteChange) with no object.
extern const char* const kAudioRouteChangeNotification;

struct TrackDescription
{
    int32_t trackID = 1;
    bool video = true;
    double width = 0.0;
    double height = 0.0;
    int32_t naturalTimeScale = 600;
    double durationSeconds = 0.0;
    double nominalFrameRate = 30.0;
    // Of the track's first format description.
    uint32_t codec = 0;
    int32_t depth = 24;
    // Audio tracks.
    int32_t channels = 0;
    double sampleRate = 0.0;
    std::string languageCode;
};

struct AssetDescription
{
    std::vector<TrackDescription> tracks;
    bool playable = true;
    double durationSeconds = 0.0;
    // Loads of a key ("tracks", "playable", "duration") that fail before one
    // succeeds, counted over every asset opened on this URL.
    std::map<std::string, int> failingLoads;
    // Not empty: an item of this asset fails with this description.
    std::string itemError;
    // Not empty: a frame reader cannot be made for this asset.
    std::string readerError;
    // Not empty: the framework makes no item, no player of the item, or no
    // pixel-buffer output for this asset, for this reason.
    std::string itemCreationError;
    std::string playerCreationError;
    std::string outputCreationError;
};

// Bytes handed to a resource-loading request without a copy: the owner's
// release runs when the last reference goes.
class Data
{
public:
    Data(const uint8_t* bytes, size_t length, std::function<void()> release)
        : m_Bytes(bytes)
        , m_Length(length)
        , m_Release(std::move(release))
    {
    }
    ~Data()
    {
        if (m_Release)
            m_Release();
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    const uint8_t* Bytes() const { return m_Bytes; }
    size_t Length() const { return m_Length; }

private:
    const uint8_t* m_Bytes;
    size_t m_Length;
    std::function<void()> m_Release;
};

// One request a custom-scheme asset makes of its resource loader's delegate:
// the content's facts, a byte range, or both.
class ResourceLoadingRequest
{
public:
    bool contentInformationRequested = false;
    std::string contentType;
    int64_t contentLength = 0;
    bool byteRangeAccessSupported = false;

    bool dataRequested = false;
    int64_t requestedOffset = 0;
    int64_t requestedLength = 0;
    // Where the next response lands: requestedOffset plus what was given.
    int64_t currentOffset = 0;

    void RespondWithData(std::shared_ptr<Data> data);
    void FinishLoading() { m_Finished = true; }
    bool IsFinished() const { return m_Finished; }
    void Cancel() { m_Cancelled = true; }
    bool IsCancelled() const { return m_Cancelled; }
    const std::vector<std::shared_ptr<Data>>& Responses() const { return m_Responses; }
    // Drops the responses (the owner's buffers go back).
    void ReleaseResponses() { m_Responses.clear(); }

private:
    std::vector<std::shared_ptr<Data>> m_Responses;
    bool m_Finished = false;
    bool m_Cancelled = false;
};

class ResourceLoaderDelegate
{
public:
    virtual ~ResourceLoaderDelegate() = default;
    // Yes when the delegate serves (or will serve) the request.
    virtual bool ShouldWaitForLoadingOfRequestedResource(ResourceLoadingRequest& request) = 0;
    virtual void DidCancelLoadingRequest(ResourceLoadingRequest&) {}
};

class Library;

class Asset : public std::enable_shared_from_this<Asset>
{
public:
    Asset(Library& library, std::string url, AssetDescription description);
    const std::string& URL() const { return m_URL; }
    // The completion runs on a later run-loop turn. A custom-scheme asset first
    // reads its bytes through the resource loader's delegate; when that fails,
    // every key fails.
    void LoadValuesAsynchronously(std::vector<std::string> keys, std::function<void()> completion);
    ValueStatus StatusOfValue(const std::string& key, std::string* error = nullptr) const;
    bool IsPlayable() const;
    // Empty until "tracks" loaded.
    std::vector<const TrackDescription*> Tracks(bool video) const;
    MediaTime Duration() const;
    void SetResourceLoaderDelegate(ResourceLoaderDelegate* delegate) { m_LoaderDelegate = delegate; }
    ResourceLoaderDelegate* GetResourceLoaderDelegate() const { return m_LoaderDelegate; }
    const AssetDescription& Description() const { return m_Description; }
    // Bytes the resource loader delivered (custom schemes).
    int64_t BytesReceived() const { return m_BytesReceived; }
    // A movie that is decoded (not one a test described).
    bool Decodes() const { return m_Decodes; }
    // A decoded movie's values, read now unless they were loaded: an item
    // made straight from the asset needs its tracks when it gets ready.
    void EnsureDecodedValues();
    // A decoder of its own on the movie (each reader and player opens one);
    // null, with the error, when the movie does not open.
    std::unique_ptr<MovieDecoder> OpenDecoder(std::string* error) const;

private:
    friend class Library;
    bool ReadThroughLoader();
    void LoadDecodedValues(bool bytesRead);

    Library& m_Library;
    std::string m_URL;
    AssetDescription m_Description;
    std::map<std::string, ValueStatus> m_Status;
    ResourceLoaderDelegate* m_LoaderDelegate = nullptr;
    int64_t m_BytesReceived = 0;
    bool m_Decodes = false;
    // What the resource loader served, kept for the decoders.
    std::shared_ptr<std::vector<uint8_t>> m_Bytes;
    std::string m_LoadError;
};

class Player;
class AudioProcessingTap;

// A pixel-buffer output added to an item; it only records what was asked.
struct VideoOutput
{
    uint32_t pixelFormat = kPixelFormatBGRA;
    bool metalCompatible = false;
    bool glesCompatible = false;

    // An output for the asset's pictures; null, with the reason, when the
    // asset has no first video track with a picture size to convert into.
    static std::shared_ptr<VideoOutput> Create(const Asset& asset, std::string* error);
};

struct AudioMixInput
{
    int32_t trackID = 0;
    float volume = 1.0f;
    AudioProcessingTap* tap = nullptr;
};

class PlayerItem
{
public:
    explicit PlayerItem(std::shared_ptr<Asset> asset);
    ~PlayerItem();
    // An item of the asset; null, with the reason, when there is no asset or
    // the framework refuses it.
    static std::shared_ptr<PlayerItem> Create(std::shared_ptr<Asset> asset, std::string* error);
    const std::shared_ptr<Asset>& GetAsset() const { return m_Asset; }
    ItemStatus Status() const { return m_Status; }
    const std::string& ErrorDescription() const { return m_Error; }
    // The observer gets each new status; with initial set also the current one at once.
    uint64_t ObserveStatus(std::function<void(ItemStatus)> observer, bool initial);
    void RemoveStatusObserver(uint64_t token);
    size_t StatusObserverCount() const { return m_StatusObservers.size(); }

    MediaTime CurrentTime() const;
    MediaTime Duration() const;
    struct ItemTrack
    {
        const TrackDescription* track = nullptr;
        bool enabled = true;
    };
    std::vector<ItemTrack>& Tracks() { return m_Tracks; }

    void AddOutput(std::shared_ptr<VideoOutput> output) { m_Outputs.push_back(std::move(output)); }
    void RemoveOutput(const VideoOutput* output);
    const std::vector<std::shared_ptr<VideoOutput>>& Outputs() const { return m_Outputs; }
    void SetAudioMix(std::vector<AudioMixInput> mix) { m_AudioMix = std::move(mix); }
    const std::vector<AudioMixInput>& AudioMix() const { return m_AudioMix; }
    bool CanStepForward() const;
    void StepByCount(int frames);
    Player* GetPlayer() const { return m_Player; }

private:
    friend class Player;
    void SetStatus(ItemStatus status, const std::string& error);

    std::shared_ptr<Asset> m_Asset;
    ItemStatus m_Status = kItemUnknown;
    std::string m_Error;
    std::map<uint64_t, std::function<void(ItemStatus)>> m_StatusObservers;
    uint64_t m_NextToken = 1;
    std::vector<ItemTrack> m_Tracks;
    std::vector<std::shared_ptr<VideoOutput>> m_Outputs;
    std::vector<AudioMixInput> m_AudioMix;
    Player* m_Player = nullptr;
};

// Plays its current item on the main run loop's clock: the time runs at the
// rate from where it was last set; the end posts the end notification and then
// follows the action at the item's end. A decoded movie's sound goes to the
// processing taps of its item's audio mix; the framework plays every enabled
// track that no tap takes itself (at its mix volume, 1 without an entry).
class Player
{
public:
    explicit Player(std::shared_ptr<PlayerItem> item);
    ~Player();
    // A player of the item; null, with the reason, when there is no item or
    // the framework refuses it.
    static std::unique_ptr<Player> Create(std::shared_ptr<PlayerItem> item, std::string* error);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::shared_ptr<PlayerItem>& CurrentItem() const { return m_Item; }
    // The item becomes ready (or fails) on a later run-loop turn.
    void ReplaceCurrentItem(std::shared_ptr<PlayerItem> item);
    uint64_t ObserveCurrentItem(std::function<void(PlayerItem*)> observer, bool initial);
    void RemoveCurrentItemObserver(uint64_t token);

    float Rate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    MediaTime CurrentTime() const;
    // The completion (finished or not) runs on a later run-loop turn.
    void Seek(const MediaTime& time, std::function<void(bool)> completion = nullptr);
    const MediaTime& LastSeekTarget() const { return m_LastSeek; }
    ActionAtItemEnd GetActionAtItemEnd() const { return m_ActionAtEnd; }
    void SetActionAtItemEnd(ActionAtItemEnd action) { m_ActionAtEnd = action; }
    bool AllowsExternalPlayback() const { return m_ExternalPlayback; }
    void SetAllowsExternalPlayback(bool allows) { m_ExternalPlayback = allows; }
    // Where the framework plays the sound no tap takes (MovieSound.h): made
    // when the first such block of a decoded movie is decoded; null before,
    // and for a movie whose every track is tapped or disabled.
    MovieSound* GetMovieSound() const { return m_MovieSound.get(); }

private:
    // The current item's length (0 without one) and the position within it.
    double ItemSeconds() const;
    double PositionSeconds() const;
    void Anchor(double seconds);
    void ScheduleEnd();
    void ReachEnd();
    void Attach(const std::shared_ptr<PlayerItem>& item);
    // Decodes the sound of a decoded movie up to a little past the player's
    // time and hands it to the item's processing taps; runs while playing.
    void SchedulePump();
    void PumpSound();
    void ResetSound(double seconds);
    // Whether the framework plays the track itself (enabled, no tap), and at
    // what volume.
    bool PlaysItself(uint32_t trackID, float* volume = nullptr) const;
    void PlayHere(const DecodedSound& block, float volume);

    std::shared_ptr<PlayerItem> m_Item;
    std::map<uint64_t, std::function<void(PlayerItem*)>> m_ItemObservers;
    uint64_t m_NextToken = 1;
    float m_Rate = 0.0f;
    double m_AnchorSeconds = 0.0;
    double m_AnchorClock = 0.0;
    uint64_t m_EndTimer = 0;
    uint64_t m_ReadyTimer = 0;
    MediaTime m_LastSeek = MediaTime::Invalid();
    ActionAtItemEnd m_ActionAtEnd = kActionAtItemEndPause;
    bool m_ExternalPlayback = true;
    std::unique_ptr<MovieDecoder> m_Sound;
    std::unique_ptr<MovieSound> m_MovieSound;
    bool m_MovieSoundFailed = false;
    uint64_t m_PumpTimer = 0;
    double m_SoundFrom = 0.0;  // blocks ending before this are skipped (a seek)
    double m_SoundUntil = 0.0; // end of the sound handed to the taps
    bool m_SoundEnded = false;
    std::shared_ptr<bool> m_Alive;
};

struct SampleBuffer
{
    MediaTime presentationTime;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

// Reads the first video track's frames in order, one sample per frame.
class AssetReader
{
public:
    // Null, with the error, when the asset's description refuses readers.
    static std::shared_ptr<AssetReader> Create(const std::shared_ptr<Asset>& asset, std::string* error);
    explicit AssetReader(std::shared_ptr<Asset> asset);
    ~AssetReader();
    void SetTimeRange(const MediaTime& start, const MediaTime& duration);
    bool CanAddOutput(const TrackDescription* track) const;
    void AddOutput(const TrackDescription* track, uint32_t pixelFormat);
    bool StartReading();
    ReaderStatus Status() const { return m_Status; }
    const std::string& ErrorDescription() const { return m_Error; }
    // Null at the end (the status then is completed).
    std::shared_ptr<SampleBuffer> CopyNextSampleBuffer();
    void CancelReading();
    uint32_t SamplesRead() const { return m_SamplesRead; }

private:
    std::shared_ptr<SampleBuffer> CopyNextDecodedSample();

    std::shared_ptr<Asset> m_Asset;
    const TrackDescription* m_Track = nullptr;
    double m_Start = 0.0;
    double m_Length = -1.0;
    ReaderStatus m_Status = kReaderUnknown;
    std::string m_Error;
    uint32_t m_NextFrame = 0;
    uint32_t m_SamplesRead = 0;
    std::unique_ptr<MovieDecoder> m_Decoder;
};

// An audio processing tap: the owner's process step, called by the audio
// system with the number of frames it wants (here: by whoever drives the
// simulation).
class AudioProcessingTap
{
public:
    // The source is the track's audio as the system would play it; a tap that
    // takes the audio for itself silences it there.
    using Process = std::function<void(uint32_t frames, std::vector<std::vector<float>>& source)>;
    AudioProcessingTap(Process process, int32_t channels)
        : m_Process(std::move(process))
        , m_Channels(channels)
    {
    }
    int32_t Channels() const { return m_Channels; }
    // Hands the tap one block of source audio, one vector per channel.
    void Run(uint32_t frames, std::vector<std::vector<float>>& source) const
    {
        if (m_Process)
            m_Process(frames, source);
    }

private:
    Process m_Process;
    int32_t m_Channels;
};

// The media framework of the process.
class Library
{
public:
    // A library decodes the movies its URLs name unless it is told otherwise;
    // a test's library knows only the assets it describes.
    explicit Library(bool decodes = false)
        : m_Decodes(decodes)
    {
    }
    // Null while no library is installed: the framework is missing.
    static Library* Installed();
    static void Install(Library* library);
    // The process's decoding library.
    static Library& Decoding();
    bool Decodes() const { return m_Decodes; }

    void AddAsset(const std::string& url, AssetDescription description);
    // A described asset; otherwise, in a decoding library, an asset that
    // opens the URL's movie when its values load (null for an empty URL);
    // otherwise null.
    std::shared_ptr<Asset> CreateURLAsset(const std::string& url);
    // Whether the full-screen movie players can be made.
    bool hasMoviePlayer = true;
    bool hasPlayerViewController = true;

    // Counts down the failing loads of one key of a URL's assets: true when
    // this load fails.
    bool TakeFailingLoad(const std::string& url, const std::string& key);

private:
    bool m_Decodes;
    std::map<std::string, AssetDescription> m_Assets;
    std::map<std::string, std::map<std::string, int>> m_FailuresLeft;
};

// Posts kAudioRouteChangeNotification as the audio session would.
void SimulateAudioRouteChange();
} // namespace kit::media
