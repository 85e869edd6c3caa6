/*
 * Loads kit sounds, starts voices on them and decides when a sound may go. CreateFMODSoundInstance
 * opens a resource, UpdateLoadState moves it from container to subsound to loaded, and
 * CreateChannel plays it or queues a voice until it can. Handles share a counted block with the
 * instance, which holds one reference itself, so a count of one means that no handle is left. The
 * last handle to go then asks the manager to dispose of the sound, provided that loading is over.
 */
#include "Runtime/Audio/SoundHandle.h"

#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/memory/MemoryManager.h"

// The text is an identity, not a message: its checksum is the tag in the user data record. Writer
// and reader must use the same string, and the two strings must differ, or a voice could be taken
// for a sound.
const char* const kSoundInstanceUserDataString =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
const char* const kSoundChannelUserDataString =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";

namespace
{
constexpr const char* kSoundManagerSource = "Runtime/Audio/sound/SoundManager";
// Reports a failure and carries on, so output variables need a usable starting value before the
// call.
#define SOUND_HANDLE_CHECK(call)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        const FMOD_RESULT soundHandleResult = (call);                                                                  \
        if (soundHandleResult != FMOD_OK)                                                                              \
            AudioReportFMODError(kSoundManagerSource, __LINE__, #call, soundHandleResult);                             \
    } while (0)

// Answers null both for a sound without subsounds and for an index the kit rejects. A failed count
// leaves zero and ends the same way, so the caller sees one case: there is no subsound to use.
FMOD::Sound* GetSubSoundOrNull(FMOD::Sound* sound, int index)
{
    int numSubSounds = 0;
    SOUND_HANDLE_CHECK(sound->getNumSubSounds(&numSubSounds));
    if (numSubSounds <= 0 || index < 0)
        return nullptr;
    FMOD::Sound* subsound = nullptr;
    if (sound->getSubSound(index, &subsound) != FMOD_OK)
        return nullptr;
    return subsound;
}

// A clip that is already destroyed gives 0, so the log call still works but names no object.
int32_t SoundClipInstanceID(const WeakPtr<SampleClip>& clip)
{
    SampleClip* owner = clip.Get();
    return owner != nullptr ? owner->GetInstanceID() : 0;
}
} // namespace

uint32_t SoundUserDataTag(const char* typeString)
{
    return Crc32End(Crc32Update(Crc32Begin(), typeString, std::strlen(typeString)));
}

// The creator keeps the block's first reference and gives it up with AudioWeakDrop after clearing
// the target.
WeakPtrSharedData* AudioWeakCreate(void* target)
{
    auto* shared = NewObjectLabeled<WeakPtrSharedData>(kMemAudio, __FILE__, __LINE__);
    shared->target = target;
    return shared;
}

void AudioWeakRetain(WeakPtrSharedData* shared)
{
    // Relaxed order is enough here: the caller already has a reference, so the block cannot
    // disappear during the increment.
    shared->references.fetch_add(1, std::memory_order_relaxed);
}

void AudioWeakDrop(WeakPtrSharedData* shared)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Only the block is deleted, not the target.
    if (shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabeled(shared, kMemAudio);
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(WeakPtrSharedData* shared)
    : m_Shared(shared)
{
    if (m_Shared != nullptr)
        AudioWeakRetain(m_Shared);
}

SoundHandle::SoundHandle(const SoundHandle& other)
    : SoundHandle(other.m_Shared)
{
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Covers self-assignment and two handles to one sound. Without it, dropping the old reference
    // could dispose of the sound being assigned.
    if (other.m_Shared == m_Shared)
        return *this;
    WeakPtrSharedData* old = m_Shared;
    // The new block is in place and retained before the old one is dropped, so the handle is
    // already consistent if dropping the old sound leads back to it.
    m_Shared = other.m_Shared;
    if (m_Shared != nullptr)
        AudioWeakRetain(m_Shared);
    if (old != nullptr)
    {
        // The target is read before the drop, because the drop may free the block.
        auto* instance = static_cast<Instance*>(old->target);
        AudioWeakDrop(old);
        if (instance != nullptr)
            instance->ReleaseIfNotReferenced();
    }
    return *this;
}

SoundHandle::~SoundHandle()
{
    if (m_Shared == nullptr)
        return;
    auto* instance = static_cast<Instance*>(m_Shared->target);
    WeakPtrSharedData* shared = m_Shared;
    // Cleared before the release, so nothing called from here can see a half-dropped handle. The
    // count goes down first, since ReleaseIfNotReferenced looks for a count of exactly one.
    m_Shared = nullptr;
    AudioWeakDrop(shared);
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    return m_Shared != nullptr ? static_cast<Instance*>(m_Shared->target) : nullptr;
}

// Passes itself along by reference, because the instance may redirect the handle to a second sound
// when this one can play only one voice at a time.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (instance == nullptr)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// ---- Instance ----

SoundHandle::Instance::Instance(FMOD_MODE mode, SampleClip* clip, LoadState state)
    : m_LoadState(state)
    , m_Mode(mode)
{
    m_UserData.tag = SoundUserDataTag(kSoundInstanceUserDataString);
    m_UserData.owner = this;
    m_UserData.typeString = kSoundInstanceUserDataString;
    // The clip is held weakly: the sound does not keep it alive, and each use has to check for
    // null.
    if (clip != nullptr)
        m_Clip = WeakPtr<SampleClip>(clip->WeakShared());
    // This reference is the instance's own and is the 1 that ReleaseIfNotReferenced compares with.
    m_Shared = AudioWeakCreate(this);
}

SoundHandle::Instance::~Instance()
{
    // Stopping a playing voice ends it through the kit's END callback, which
    // deletes the voice: nothing of it is read after the stop.
    while (!m_Channels.Empty())
    {
        SoundChannelInstance* channel = m_Channels.next->owner;
        // With no kit channel there is no END callback to wait for, so the voice is deleted
        // directly. Its destructor unlinks it, which is what moves the loop forward.
        if (channel->m_FMODChannel == nullptr)
            DeleteLabeled(channel, kMemAudio);
        else
        {
            FMOD::Channel* fmodChannel = channel->m_FMODChannel;
            const SoundChannel weak = channel->GetChannel();
            // Unlinked before the stop, so the loop advances even if the voice outlives it.
            channel->m_InstanceLink.Unlink();
            fmodChannel->stop();
            // A voice whose kit channel had already gone got no END: it is
            // still alive (read through the weak pointer, not the old address).
            if (SoundChannelInstance* left = weak.Get())
                DeleteLabeled(left, kMemAudio);
        }
    }
    // Already null when Dispose has run. Otherwise the remaining handles are made to read null
    // here.
    if (m_Shared != nullptr)
    {
        m_Shared->target = nullptr;
        AudioWeakDrop(m_Shared);
        m_Shared = nullptr;
    }
    LeaveSiblingRing();
    // When a container is held, releasing it frees its subsounds too, so m_Sound must not be
    // released as well. With no container, m_Sound is the top-level sound and is released itself.
    if (m_FSB != nullptr)
        SOUND_HANDLE_CHECK(m_FSB->release());
    else if (m_Sound != nullptr)
        SOUND_HANDLE_CHECK(m_Sound->release());
}

// Joins the two neighbours: in a ring A, B, C, when B leaves, A and C point at each other. The
// instance ends as a ring of one, so the second call, from the destructor after Dispose, changes
// nothing.
void SoundHandle::Instance::LeaveSiblingRing()
{
    m_SiblingPrev->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrev = m_SiblingPrev;
    m_SiblingNext = m_SiblingPrev = this;
}

// Answers 0 until loading has finished, so a length of 0 does not mean that the sound is empty.
float SoundHandle::Instance::GetLengthMS()
{
    if (m_LoadState != kLoadStateLoaded || m_Sound == nullptr)
        return 0.0f;
    unsigned int length = 0;
    SOUND_HANDLE_CHECK(m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    return static_cast<float>(length);
}

float SoundHandle::Instance::GetFrequency()
{
    if (m_LoadState != kLoadStateLoaded || m_Sound == nullptr)
        return 0.0f;
    float frequency = 0.0f;
    SOUND_HANDLE_CHECK(m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr));
    return frequency;
}

// Advances the load by at most one state per call, so it has to be called repeatedly. A sound with
// subsounds needs one call for the container and another for the subsound, even when both are
// ready at once.
void SoundHandle::Instance::UpdateLoadState()
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    if (m_LoadState == kLoadStateLoadingContainer)
    {
        // A query that fails leaves the state unchanged, and the next call asks again.
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            m_Sound = GetSubSoundOrNull(m_FSB, m_SubsoundIndex);
            if (m_Sound != nullptr)
                m_LoadState = kLoadStateLoadingSubsound;
            else
            {
                // A file without a matching subsound is itself the sound. It moves from m_FSB to
                // m_Sound, so the destructor releases it once and through the right member.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = kLoadStateLoaded;
                SOUND_HANDLE_CHECK(m_Sound->setUserData(&m_UserData));
            }
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
    else if (m_LoadState == kLoadStateLoadingSubsound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            SOUND_HANDLE_CHECK(m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
}

// Returns a playing voice, a pending one while the sound or stream is not ready, or a null
// SoundChannel when nothing can be played. The caller's handle may refer to another instance
// afterwards.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AudioCheckMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    FMOD::System* system = GetAudioFMODSystem();
    if (manager == nullptr || system == nullptr)
        return SoundChannel();
    // A single-playback sound that already has a voice, even a pending one, cannot take a second,
    // so another instance of the same resource is fetched and used.
    if ((m_Flags & kSoundFlagSinglePlayback) != 0 && !m_Channels.Empty())
    {
        SoundHandle extra = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, m_Clip.Get());
        Instance* other = extra.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // Joins this instance's ring, before it.
        other->m_SiblingNext = this;
        // The previous neighbour is read twice before it is replaced, so m_SiblingPrev must be
        // written last. From P, this the ring becomes P, other, this.
        other->m_SiblingPrev = m_SiblingPrev;
        m_SiblingPrev->m_SiblingNext = other;
        m_SiblingPrev = other;
        if (other->m_LoadState == kLoadStateFailed)
        {
            manager->DisposeSound(other);
            return SoundChannel();
        }
        // Moves the caller's handle to the new instance. This instance keeps its references, since
        // the voices on its list hold handles to it.
        handle = extra;
        // The second instance runs the whole method itself and starts the sound on its own channel
        // list.
        if (other->m_LoadState == kLoadStateLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannel pending = SoundChannel::Create(handle, paused);
        pending->m_PendingLink.AppendTo(other->m_PendingChannels);
        pending->m_InstanceLink.AppendTo(other->m_Channels);
        return pending;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    // Still loading: the voice goes on both lists, one for starting it later and one so that the
    // destructor finds it.
    if (m_LoadState != kLoadStateLoaded)
    {
        channel->m_PendingLink.AppendTo(m_PendingChannels);
        channel->m_InstanceLink.AppendTo(m_Channels);
        return channel;
    }
    FMOD::Channel* fmodChannel = nullptr;
    // Started paused, so that SetFMODChannel can apply the buffered settings first; the voice's
    // own pause state is set at the end of that.
    const FMOD_RESULT result = system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel);
    if (result == FMOD_OK)
    {
        channel->SetFMODChannel(fmodChannel);
        channel->m_InstanceLink.AppendTo(m_Channels);
        return channel;
    }
    const int32_t clipID = SoundClipInstanceID(m_Clip);
    // The kit is busy, which is not a failure of the sound: the voice is kept and queued like one
    // whose sound is loading.
    if (result == FMOD_ERR_NOTREADY)
    {
        EngineLog(
            PrintfToString("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result))
                .c_str(),
            0, __FILE__, __LINE__, kLogModeWarning, clipID);
        channel->m_PendingLink.AppendTo(m_PendingChannels);
        channel->m_InstanceLink.AppendTo(m_Channels);
        return channel;
    }
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        EngineLog("Ran out of virtual channels. Sound will not be played.", 0, __FILE__, __LINE__, kLogModeWarning,
                  clipID);
    else
        EngineLog(PrintfToString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(), 0,
                  __FILE__, __LINE__, kLogModeError, clipID);
    // No kit channel was made, so no END callback will delete this voice.
    DeleteLabeled(channel.Get(), kMemAudio);
    return SoundChannel();
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // Any count above one means that some handle or voice still refers to the sound. A null block
    // means that Dispose has already taken over.
    if (m_Shared == nullptr || m_Shared->references.load() != 1)
        return;
    // A sound that is still loading is left alone, even without users; disposal by this route
    // waits for a loaded or failed state.
    if (m_LoadState != kLoadStateLoaded && m_LoadState != kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    // Holds the count up during the loop. Each voice that stops drops its handle, and without this
    // one the last of them could bring the count to one and dispose of the instance in mid-loop.
    SoundHandle keep(m_Shared);
    m_Channels.ForEach([](SoundChannelInstance* channel) { channel->Stop(); });
    if (m_Shared != nullptr)
    {
        // Handles read null from here on. That includes the local one, whose destructor then finds
        // no instance to release.
        m_Shared->target = nullptr;
        WeakPtrSharedData* shared = m_Shared;
        m_Shared = nullptr;
        AudioWeakDrop(shared);
    }
    LeaveSiblingRing();
    // This comes last, because the instance must not be used once the manager has it.
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Opens a resource and gives the caller a new instance through out, or null with the kit's error.
// The length and offset count only when no exinfo is passed; a caller's exinfo must carry its own.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip,
                                    uint32_t length, uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    FMOD::System* system = GetAudioFMODSystem();
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_CREATESOUNDEXINFO defaults{};
    const bool useDefaults = exinfo == nullptr;
    if (useDefaults)
    {
        defaults.cbsize = 216;
        defaults.length = length;
        defaults.fileoffset = fileOffset;
        // A blocking open tries the FSB type first and falls back below. A non-blocking open
        // leaves the type for the kit to detect, as a format error may show only after the call
        // has returned.
        if ((mode & FMOD_NONBLOCKING) == 0)
            defaults.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
        exinfo = &defaults;
    }
    auto* instance = NewObjectLabeled<SoundHandle::Instance>(kMemAudio, __FILE__, __LINE__, mode, clip,
                                                             (mode & FMOD_NONBLOCKING) != 0
                                                                 ? SoundHandle::kLoadStateLoadingContainer
                                                                 : SoundHandle::kLoadStateLoadingSubsound);
    // The record is a member of the instance, which is why the instance is created before the
    // sound. When the caller passes an exinfo, this writes into the caller's struct.
    exinfo->userdata = &instance->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system->createSound(path, mode, exinfo, &sound);
    // The type hint did not fit the file, so the kit is asked again to detect the type. A caller's
    // own exinfo is not changed for a retry.
    if (result == FMOD_ERR_FORMAT && useDefaults)
    {
        defaults.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(path, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        // With file callbacks of its own the name is their handle, not text:
        // the caller, which knows what it names, reports the failure.
        // The clip is named first: many clips share one resource file.
        if (exinfo->useropen == nullptr && clip != nullptr)
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error: Cannot create FMOD::Sound instance for the clip '%s' (resource %s), (%s)",
                            clip->GetName(), path != nullptr ? path : "", FMOD_ErrorString(result));
        else if (exinfo->useropen == nullptr)
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                            path != nullptr ? path : "", FMOD_ErrorString(result));
        DeleteLabeled(instance, kMemAudio);
        return result;
    }
    // The new sound is treated as a container, even if it turns out to have no subsounds;
    // UpdateLoadState sorts that out for non-blocking opens.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    *out = instance;
    return FMOD_OK;
}
