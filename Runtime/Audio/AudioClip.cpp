/*
 * Opens, feeds and releases the FMOD sound behind an audio clip, which comes either from a stored
 * resource or from a download stream. For a stored clip, a hook run after reading may open the
 * sound early on another thread, and OnLoaded later waits for that work and takes its result over,
 * or opens the sound itself. For a fed clip, InitStream fills a stream record and FMOD pulls the
 * bytes through the StreamFile callbacks, which find the stream through that record. A clip with
 * no sound yet gets another try when a channel is asked for. Teardown waits for the worker first,
 * then lets the sound go before the stream under it.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(SampleClip, "SampleClip", "", 271, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(AudioClip, "AudioClip", "", 83, kClassFlagsNone)

namespace
{
// Null means no early open: PostReadHook then does nothing and OnLoaded opens the sound. It is
// atomic so that setting it on one thread and reading it on another do not race.
std::atomic<AudioClipLoadingThreadHook> s_AudioClipLoadingThreadHook{nullptr};

bool AudioClipAudioEnabled()
{
    // A missing manager counts as disabled audio, so callers need a single test before they touch
    // FMOD.
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled();
}

void AudioClipOpenOnLoadingThread(AudioClip* clip)
{
    clip->OnLoadingThreadLoaded();
}

// A worker's open: the job and the clip it was handed.
struct AudioClipPendingOpen
{
    AudioClipLoadingThreadJob job;
    AudioClip* clip;
};

// Takes ownership of the heap copy made by OpenAudioClipOnJobWorker and frees it after the job has
// run.
void AudioClipRunPendingOpen(void* data)
{
    auto* open = static_cast<AudioClipPendingOpen*>(data);
    open->job(open->clip);
    delete open;
}

// An error with the clip's instance ID, formatted with printf rules.
__attribute__((format(printf, 3, 4))) void AudioClipLogError(int32_t line, int32_t instanceID, const char* format, ...)
{
    // vsnprintf cuts a longer message, such as one with a very long URL, to 1023 characters and
    // still ends it with a zero.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    EngineLog(text, 0, __FILE__, line, kLogModeError, instanceID);
}

// An open file over a download stream: where the next read starts and the
// size the whole file will have.
struct AudioClipStreamReader
{
    // Borrowed from the clip. The callbacks go through the record and not a saved stream pointer,
    // so a stream set to null there is noticed at the next call.
    AudioClipStreamRecord* record;
    uint32_t position;
    int32_t size;
};

// The bytes that have arrived, never more than the file's size.
uint64_t AudioClipStreamReceivedLocked(IAudioClipStream* stream, uint64_t size)
{
    // The caller holds the stream's lock. The cap keeps reads within the size FMOD was told at
    // open: with a size of 1000 and 1200 bytes received, the result is 1000.
    return std::min(stream->GetReceivedSize(), size);
}

bool AudioClipIsTrackerType(uint32_t type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M ||
           type == FMOD_SOUND_TYPE_XM;
}
} // namespace

void SetAudioClipLoadingThreadHook(AudioClipLoadingThreadHook hook)
{
    s_AudioClipLoadingThreadHook = hook;
}

AudioClipLoadingThreadHook GetAudioClipLoadingThreadHook()
{
    return s_AudioClipLoadingThreadHook.load();
}

// Takes the same two arguments PostReadHook passes to the hook. The job is tied to the clip's
// m_PendingOpen, which OnLoaded, CleanupBeforeDestroy and the destructor wait on; without that
// wait the worker could use a clip that is already gone.
void OpenAudioClipOnJobWorker(AudioClipLoadingThreadJob job, AudioClip* clip)
{
    if (job == nullptr || clip == nullptr)
        return;
    SubmitJob(clip->m_PendingOpen, &AudioClipRunPendingOpen, new AudioClipPendingOpen{job, clip},
              kJobSubmitReadyNow | kJobSubmitNoDefaultDependency);
}

// Maps a file extension without its dot to an FMOD sound type, ignoring case: "OGG" becomes "ogg"
// and gives FMOD_SOUND_TYPE_OGGVORBIS. Null or an unlisted name gives 0, which InitStream treats
// as an undetermined type.
int SoundTypeFromName(const char* name)
{
    if (name == nullptr)
        return 0;
    std::string text = name;
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry
    {
        const char* name;
        int type;
    };
    static const Entry kAudioClipSoundTypes[] = {
        {"ogg", FMOD_SOUND_TYPE_OGGVORBIS}, {"mp2", FMOD_SOUND_TYPE_MPEG}, {"mp3", FMOD_SOUND_TYPE_MPEG},
        {"wav", FMOD_SOUND_TYPE_WAV},       {"it", FMOD_SOUND_TYPE_IT},    {"xm", FMOD_SOUND_TYPE_XM},
        {"s3m", FMOD_SOUND_TYPE_S3M},       {"mod", FMOD_SOUND_TYPE_MOD},
    };
    for (const Entry& entry : kAudioClipSoundTypes)
        if (text == entry.name)
            return entry.type;
    return 0;
}

// ---- SampleClip ----

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
{
    // A shared record pointing back at the clip. It can outlive the clip, so its target is cleared
    // before the clip drops its hold.
    m_WeakShared = AudioWeakCreate(this);
}

SampleClip::~SampleClip()
{
    // Does its work only if CleanupBeforeDestroy has not already run, since that method leaves the
    // pointer null.
    if (m_WeakShared != nullptr)
    {
        m_WeakShared->target = nullptr;
        AudioWeakDrop(m_WeakShared);
        m_WeakShared = nullptr;
    }
}

void SampleClip::CleanupBeforeDestroy()
{
    m_ModifiedLink.Unlink();
    if (m_WeakShared != nullptr)
    {
        // Clear the target first: after the drop this clip may no longer touch the record, and
        // another holder must not find a dying clip in it.
        m_WeakShared->target = nullptr;
        AudioWeakDrop(m_WeakShared);
        m_WeakShared = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

// Disabled audio and a clip with no sound instance both read as kLoadStateNone, so the two cannot
// be told apart here.
SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (!AudioClipAudioEnabled())
        return SoundHandle::kLoadStateNone;
    SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance != nullptr ? instance->GetLoadState() : SoundHandle::kLoadStateNone;
}

// Returns true even when audio is disabled or the sound fails to open; GetLoadState tells how the
// load went.
bool SampleClip::LoadSoundData()
{
    if (!AudioClipAudioEnabled())
        return true;
    OpenSound();
    // Registers a clip whose loaded state now departs from its m_PreloadAudioData setting.
    // UnloadSoundData does the reverse, registering clips that are set to preload.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadSoundData()
{
    if (!AudioClipAudioEnabled())
        return true;
    SoundHandle::Instance* instance = m_Sound.GetInstance();
    // An instance that is neither loaded nor failed is still in progress. The warning does not
    // stop the unload below.
    if (instance != nullptr && instance->GetLoadState() != SoundHandle::kLoadStateLoaded &&
        instance->GetLoadState() != SoundHandle::kLoadStateFailed)
        EngineLog("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                  "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
                  "performance.",
                  0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
    return true;
}

// ---- AudioClip ----

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode)
    : SampleClip(label, mode)
{
}

AudioClip::~AudioClip()
{
    // A worker may still be running OnLoadingThreadLoaded on this object, so nothing can be freed
    // before it ends.
    WaitJobSyncPoint(m_PendingOpen);
    if (m_StreamRecord != nullptr)
    {
        // The clip owns both the stream and the record. CleanupBeforeDestroy deletes just the
        // stream and nulls the pointer, so the record stays readable for file callbacks until
        // here.
        DeleteLabeled(m_StreamRecord->stream, kMemAudio);
        delete m_StreamRecord;
        m_StreamRecord = nullptr;
    }
}

template <typename TransferFunction>
void AudioClip::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The fields below hold no object references, so an ID remapping pass has nothing to do once
    // the base fields are handled.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_LoadType", m_LoadType);
    TransferField(transfer, "m_Channels", m_Channels);
    TransferField(transfer, "m_Frequency", m_Frequency);
    TransferField(transfer, "m_BitsPerSample", m_BitsPerSample);
    TransferField(transfer, "m_Length", m_Length);
    TransferField(transfer, "m_IsTrackerFormat", m_IsTrackerFormat);
    // The alignment calls follow the runs of bool fields. Field order, names and alignment
    // together define the stored layout, so a change to any of them affects data already written.
    TransferAlign(transfer);
    TransferField(transfer, "m_SubsoundIndex", m_SubsoundIndex);
    TransferField(transfer, "m_PreloadAudioData", m_PreloadAudioData);
    TransferField(transfer, "m_LoadInBackground", m_LoadInBackground);
    TransferField(transfer, "m_Legacy3D", m_Legacy3D);
    TransferAlign(transfer);
    TransferField(transfer, "m_Resource", m_Resource);
    TransferField(transfer, "m_CompressionFormat", m_CompressionFormat);
}

VELTO_IMPLEMENT_TRANSFERS(AudioClip)

FMOD_MODE AudioClip::CalculateFMODMode() const
{
    // The compression format alone chooses between FMOD's hardware and software paths; the load
    // type is settled further down.
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8)
                         ? (FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL)
                         : (FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
    // Tracker files never get FMOD_NONBLOCKING. Asking for background loading logs an error and
    // the open blocks.
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            EngineLog("At present background loading of tracked music files is not supported and will therefore "
                      "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                      "when the scene is initialized.",
                      0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // Works on a copy, so the stored load type stays as it was read. With 6 channels, load type 1
    // and a nonzero compression format, the clip is streamed (2). With 2 channels, load type 2 and
    // a length of 0.3 s, it becomes a compressed sample (1). The length test is skipped for 3 or
    // more channels, so a short 6-channel stream stays a stream.
    int32_t loadType = m_LoadType;
    if (m_Channels >= 3)
    {
        if (loadType == 1 && m_CompressionFormat != 0)
            loadType = 2;
    }
    else if (loadType == 2 && m_Length < 0.5f)
        loadType = 1;
    // The three create flags exclude one another; a load type outside 0 to 2 adds none.
    if (loadType == 0)
        mode |= FMOD_CREATESAMPLE;
    else if (loadType == 1)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == 2)
        mode |= FMOD_CREATESTREAM;
    return mode;
}

uint32_t AudioClip::GetSoundFlags() const
{
    // Tests the computed mode rather than m_LoadType, so a short stereo clip that was turned from
    // a stream into a compressed sample is not limited to one playback. The tracker test does use
    // the stored load type.
    if ((CalculateFMODMode() & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == 1))
        return kSoundFlagSinglePlayback;
    return 0;
}

void AudioClip::OpenSound()
{
    // Fed clips take their bytes from the stream record and not from m_Resource, so they branch
    // off before the check for an empty source.
    if (IsFedFromStream())
    {
        OpenStreamSound();
        return;
    }
    if (!AudioClipAudioEnabled() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    // On the early returns above, m_Sound keeps whatever it held; callers that need a fresh sound
    // go through ReopenSound, which releases first.
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), GetSoundFlags(), this);
}

void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    // A clip without a stored source, as a fed clip may be, skips the manager's unload, and so
    // does teardown after the audio manager has gone.
    if (!m_Resource.m_Source.empty() && GetAudioManagerPtr() != nullptr)
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

// Returns whether a valid handle came out of it. A fed clip whose data has not arrived gives false
// here and can still open later.
bool AudioClip::ReopenSound()
{
    ReleaseSound();
    OpenSound();
    return m_Sound.IsValid();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!AudioClipAudioEnabled())
        return SoundChannel();
    // This is where sounds not opened at load time, such as streams with load type 2, get opened.
    // For a fed clip it is also the retry after an open that came too early.
    if (!m_Sound.IsValid())
        OpenSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 means no scheduled start. FMOD takes the 64-bit DSP clock as two 32-bit
    // halves: 0x100000005 is passed as 1 and 5. If the call fails, the error is reported and the
    // channel is still returned.
    if (channel.IsValid() && startTime != 0)
    {
        const FMOD_RESULT result =
            channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(startTime >> 32),
                              static_cast<uint32_t>(startTime & 0xFFFFFFFFu));
        if (result != FMOD_OK)
            AudioReportFMODError("Runtime/Audio/AudioClip", __LINE__,
                                 "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Velto_HiWord(startTime), "
                                 "Velto_LoWord(startTime))",
                                 result);
    }
    return channel;
}

unsigned int AudioClip::GetFrequency() const
{
    // A fed clip asks its opened sound, because the real rate is known once FMOD has parsed the
    // data. Until then it falls through to the stored field.
    if (IsFedFromStream())
        if (SoundHandle::Instance* instance = m_Sound.GetInstance())
            return static_cast<unsigned int>(instance->GetFrequency());
    return static_cast<unsigned int>(m_Frequency);
}

float AudioClip::GetLengthSeconds() const
{
    if (IsFedFromStream())
    {
        SoundHandle::Instance* instance = m_Sound.GetInstance();
        // Milliseconds to seconds, so 2500 gives 2.5. Unlike GetFrequency, a fed clip without a
        // sound reports 0 and does not fall back to the stored field.
        return instance != nullptr ? instance->GetLengthMS() * 0.001f : 0.0f;
    }
    return m_Length;
}

// Points the clip at a download and tries to open it at once. The stream becomes the clip's
// property only when this returns true; on false it was not stored and stays with the caller. True
// means the feed was accepted, not that a sound exists yet.
bool AudioClip::InitStream(IAudioClipStream* stream, const char* url, bool streamWhileDownloading, bool compressed,
                           uint32_t soundType)
{
    if (m_StreamRecord == nullptr)
        m_StreamRecord = new AudioClipStreamRecord();
    const core::string address(url != nullptr ? url : "");
    // An explicit type wins; the URL's extension is consulted only when the caller passes 0.
    if (soundType == 0)
    {
        core::string extension = GetPathExtension(address);
        soundType = static_cast<uint32_t>(SoundTypeFromName(extension.c_str()));
    }
    if (soundType == 0)
    {
        AudioClipLogError(__LINE__, GetInstanceID(),
                          "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                          address.c_str());
        return false;
    }
    if (AudioClipIsTrackerType(soundType) && streamWhileDownloading)
    {
        EngineLog("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
                  "they can play.",
                  0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    // A clip fed anew lets go of the stream it had.
    if (m_StreamRecord->stream != stream)
    {
        // The sound goes first, since its file callbacks reach the old stream through the record.
        // Passing the stream already held skips this block, so it is not deleted under its own
        // clip.
        ReleaseSound();
        DeleteLabeled(m_StreamRecord->stream, kMemAudio);
    }
    m_StreamRecord->stream = stream;
    m_StreamRecord->url = address;
    m_StreamRecord->fedFromStream = true;
    m_StreamRecord->streamWhileDownloading = streamWhileDownloading;
    m_StreamRecord->compressedInMemory = compressed;
    m_StreamRecord->soundType = soundType;
    // Lifts the stop that an earlier failed open may have set, so that OpenStreamSound tries
    // again.
    m_StreamRecord->ended = false;
    ReopenSound();
    return true;
}

// Called again on later plays until a sound opens or the record is marked ended. It returns
// quietly while a clip that must download fully is still arriving.
void AudioClip::OpenStreamSound()
{
    AudioClipStreamRecord* record = m_StreamRecord;
    if (!AudioClipAudioEnabled() || record == nullptr || record->stream == nullptr || record->ended)
        return;
    IAudioClipStream* stream = record->stream;
    // Sampled once, before the open. If the download finishes during the open, a not-ready result
    // still counts as early and the next play retries with all the bytes.
    const bool done = stream->IsDone();
    if (!record->streamWhileDownloading && !done)
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 216;
    exinfo.format = static_cast<FMOD_SOUND_FORMAT>(record->soundFormat);
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = static_cast<FMOD_SOUND_TYPE>(record->soundType);
    // Raw data has no header, so for FMOD_OPENRAW the format, channel count and rate given here
    // are what FMOD decodes with.
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.useropen = reinterpret_cast<void*>(&AudioClip::StreamFileOpen);
    exinfo.userclose = reinterpret_cast<void*>(&AudioClip::StreamFileClose);
    exinfo.userread = reinterpret_cast<void*>(&AudioClip::StreamFileRead);
    exinfo.userseek = reinterpret_cast<void*>(&AudioClip::StreamFileSeek);
    FMOD_MODE mode = record->soundType == FMOD_SOUND_TYPE_MPEG
                         ? (FMOD_MPEGSEARCH | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF)
                         : (FMOD_IGNORETAGS | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF);
    // Streaming during the download takes precedence over compressedInMemory, which matters only
    // for clips opened after the whole file is in.
    if (record->streamWhileDownloading)
        mode |= FMOD_CREATESTREAM;
    else if (record->compressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else
        mode |= FMOD_CREATESAMPLE;
    if (record->soundType == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    SoundHandle::Instance* instance = nullptr;
    // The record's address travels in the name argument. It is not text: StreamFileOpen casts it
    // back, so this works only together with the user file callbacks set above.
    const FMOD_RESULT result =
        CreateFMODSoundInstance(&instance, reinterpret_cast<const char*>(record), mode, this, 0, 0, &exinfo);
    if (result == FMOD_OK)
    {
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
        return;
    }
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->SetLastError(result);
    // Still arriving: a later play tries again.
    if (result == FMOD_ERR_NOTREADY && !done)
        return;
    // The download is over and its bytes do not make a sound: the clip stays
    // silent, and later plays do not try again.
    record->ended = true;
    const uint64_t expected = stream->GetExpectedSize();
    stream->Lock();
    const uint64_t received = stream->GetReceivedSize();
    stream->Unlock();
    // Tells three failures apart: too large an announced size, a short or empty download (600 of
    // 1000 bytes, say), and complete data that FMOD rejects.
    if (expected > kAudioClipStreamMaxBytes)
        AudioClipLogError(__LINE__, GetInstanceID(),
                          "AudioClip: the download of %s announces %llu bytes, more than the %llu one clip may "
                          "take; the clip has no sound.",
                          record->url.c_str(), static_cast<unsigned long long>(expected),
                          static_cast<unsigned long long>(kAudioClipStreamMaxBytes));
    else if (received < expected || received == 0)
        AudioClipLogError(__LINE__, GetInstanceID(),
                          "AudioClip: the download of %s ended after %llu of %llu bytes; the clip has no sound.",
                          record->url.c_str(), static_cast<unsigned long long>(received),
                          static_cast<unsigned long long>(expected));
    else
        AudioClipLogError(__LINE__, GetInstanceID(), "AudioClip: the audio downloaded from %s cannot be opened (%s).",
                          record->url.c_str(), FMOD_ErrorString(result));
}

// FMOD's open callback. It fixes the file size for the life of the handle, and FMOD_ERR_NOTREADY
// from here is what lets OpenStreamSound leave the clip open to another try.
FMOD_RESULT AudioClip::StreamFileOpen(const char* name, int /*unicode*/, unsigned int* filesize, void** handle,
                                      void** /*userdata*/)
{
    if (name == nullptr || filesize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    auto* record = reinterpret_cast<AudioClipStreamRecord*>(const_cast<char*>(name));
    IAudioClipStream* stream = record->stream;
    if (stream == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // IsDone must be asked before the received size. In the other order, 4000 bytes could be
    // counted, the download could then finish at 5000, and with no announced size the file would
    // be opened as 4000 bytes long.
    const bool done = stream->IsDone();
    uint64_t expected = stream->GetExpectedSize();
    stream->Lock();
    const uint64_t received = stream->GetReceivedSize();
    stream->Unlock();
    if (received == 0)
        return FMOD_ERR_NOTREADY;
    // A download that never said how long it is has its size once it is over.
    if (expected == 0)
    {
        if (!done)
            return FMOD_ERR_NOTREADY;
        expected = received;
    }
    if (expected > kAudioClipStreamMaxBytes)
        return FMOD_ERR_FILE_BAD;
    *filesize = static_cast<unsigned int>(expected);
    *handle = new AudioClipStreamReader{record, 0, static_cast<int32_t>(expected)};
    return FMOD_OK;
}

FMOD_RESULT AudioClip::StreamFileClose(void* handle, void* /*userdata*/)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Frees just the reader made by StreamFileOpen; the record and the stream belong to the clip.
    delete static_cast<AudioClipStreamReader*>(handle);
    return FMOD_OK;
}

// Copies what has arrived, up to the amount asked for. With a size of 1000, 600 bytes received and
// a position of 500, a request for 200 copies 100 and moves to 600; the result is
// FMOD_ERR_NOTREADY while downloading and FMOD_ERR_FILE_EOF once done.
FMOD_RESULT AudioClip::StreamFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                      void* /*userdata*/)
{
    if (handle == nullptr || bytesread == nullptr || (buffer == nullptr && sizebytes != 0))
        return FMOD_ERR_INVALID_PARAM;
    *bytesread = 0;
    auto* reader = static_cast<AudioClipStreamReader*>(handle);
    IAudioClipStream* stream = reader->record->stream;
    if (stream == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const uint64_t size = static_cast<uint64_t>(reader->size);
    // Asked before the bytes are looked at: a transfer that ends meanwhile
    // leaves what was copied short and the next read finds the end.
    const bool done = stream->IsDone();
    // The lock covers both the data pointer and the copy, so the buffer is not used outside it.
    // Each way out below unlocks once.
    stream->Lock();
    const uint8_t* data = stream->GetData();
    const uint64_t received = data != nullptr ? AudioClipStreamReceivedLocked(stream, size) : 0;
    // Guards the unsigned subtraction below, which would wrap to a huge count. It is reached, for
    // example, when the stream returns no data pointer after some bytes were already read.
    if (received < reader->position)
    {
        stream->Unlock();
        return FMOD_ERR_NOTREADY;
    }
    const uint64_t count = std::min<uint64_t>(received - reader->position, sizebytes);
    if (count > 0)
        std::memcpy(buffer, data + reader->position, static_cast<size_t>(count));
    stream->Unlock();
    reader->position += static_cast<uint32_t>(count);
    *bytesread = static_cast<unsigned int>(count);
    // A full read is FMOD_OK even if it lands exactly on the end; the end is reported by the next
    // read. A request for 0 bytes also succeeds.
    if (count == sizebytes)
        return FMOD_OK;
    // Short of what was asked: the end of the file, or of a download that
    // stopped early; while bytes are still coming, not ready (nothing past
    // what has arrived is read).
    return done || reader->position >= size ? FMOD_ERR_FILE_EOF : FMOD_ERR_NOTREADY;
}

// Moves only within bytes that have arrived. With 600 received of 1000, seeking to 600 works,
// while 601 fails and leaves the position unchanged.
FMOD_RESULT AudioClip::StreamFileSeek(void* handle, unsigned int pos, void* /*userdata*/)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    auto* reader = static_cast<AudioClipStreamReader*>(handle);
    IAudioClipStream* stream = reader->record->stream;
    if (stream == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    stream->Lock();
    const uint64_t received = stream->GetReceivedSize();
    stream->Unlock();
    if (pos > received || pos > static_cast<uint64_t>(reader->size))
        return FMOD_ERR_FILE_COULDNOTSEEK;
    reader->position = pos;
    return FMOD_OK;
}

// Runs through the hook, possibly on a worker, and leaves its result in m_PendingSound without
// touching m_Sound. OnLoaded reads both pending fields after waiting, so they need no lock of
// their own.
void AudioClip::OnLoadingThreadLoaded()
{
    if (!AudioClipAudioEnabled() || !m_PreloadAudioData || m_LoadType == 2 || m_Resource.m_Source.empty() ||
        m_PendingSound != nullptr)
        return;
    // Set before the open so that a failed attempt is remembered too; otherwise OnLoaded would see
    // no pending sound and open the same file again.
    m_PendingOpenTried = true;
    CreateFMODSoundInstance(&m_PendingSound, m_Resource.m_Source.c_str(), CalculateFMODMode(), this,
                            static_cast<uint32_t>(m_Resource.m_Size), static_cast<uint32_t>(m_Resource.m_Offset),
                            nullptr);
}

void AudioClip::PostReadHook()
{
    // The hook is read once into a local, so clearing it from another thread between the test and
    // the call cannot lead to a null call.
    if (AudioClipLoadingThreadHook hook = GetAudioClipLoadingThreadHook())
        hook(&AudioClipOpenOnLoadingThread, this);
}

void AudioClip::OnLoaded(int32_t /*loadMode*/)
{
    // The wait has to come before the pending fields are read, because the worker writes them.
    WaitJobSyncPoint(m_PendingOpen);
    const bool tried = m_PendingOpenTried;
    m_PendingOpenTried = false;
    if (m_PendingSound != nullptr)
    {
        SoundHandle::Instance* pending = m_PendingSound;
        // Cleared before the hand-over so that CleanupBeforeDestroy cannot delete the same
        // instance again.
        m_PendingSound = nullptr;
        if (SoundManager* manager = GetSoundManager())
            m_Sound = manager->IntegrateFMODSound(pending, m_Resource, GetSoundFlags(), m_SubsoundIndex,
                                                  SoundHandle::kLoadStateLoadingContainer);
        else
            DeleteLabeled(pending, kMemAudio);
        return;
    }
    // Opens here when no early open was tried. Clips with load type 2 or without preloading stay
    // closed until LoadSoundData or CreateChannel.
    if (m_PreloadAudioData && m_LoadType != 2 && !tried)
        ReopenSound();
}

void AudioClip::CleanupBeforeDestroy()
{
    // Order matters: the worker must finish writing m_PendingSound, then the sound is released,
    // and then the stream its callbacks read from is deleted.
    WaitJobSyncPoint(m_PendingOpen);
    ReleaseSound();
    if (m_StreamRecord != nullptr)
    {
        DeleteLabeled(m_StreamRecord->stream, kMemAudio);
        m_StreamRecord->stream = nullptr;
    }
    // An early open that OnLoaded never collected still belongs to the clip and is freed here.
    if (m_PendingSound != nullptr)
    {
        DeleteLabeled(m_PendingSound, kMemAudio);
        m_PendingSound = nullptr;
    }
    Super::CleanupBeforeDestroy();
}
