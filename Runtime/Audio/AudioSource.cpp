/*
 * Plays a clip, or a script filter when there is no clip, through FMOD channels and keeps those
 * voices in line with the source's fields. A source has a main voice, a list of one-shots and a
 * list of video voices, held through weak handles because a voice may delete itself inside a call.
 * Voices play into a dry group that feeds the wet group with its filters, or goes straight to the
 * output when effects are bypassed. Play makes the groups, then the voice, then applies routing
 * and parameters, and hands the source to the audio manager last. Teardown stops the voices before
 * it releases their groups.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffect.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS(AudioBehaviour, "AudioBehaviour", "", 180, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AudioSource, "AudioSource", "", 82, kClassFlagsNone,
                                            &AudioSource::InitializeClass, nullptr, nullptr)

namespace
{
constexpr const char* kAudioSourceFile = "Runtime/Audio/AudioSource";
// The physics class is looked up by ID at run time, so a source also works when no such class is
// registered: the lookup then gives null and the source counts as having no body.
constexpr int32_t kRigidbodyClassID = 54;

// Hands the result back unchanged, so a call can be logged and tested in one expression, as the
// createDSP call in CreateVideoAudioChannel does.
FMOD_RESULT AudioSourceReport(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        AudioReportFMODError(kAudioSourceFile, line, call, result);
    return result;
}
// A macro and not a function, so that __LINE__ is the line of the failing call.
#define AUDIO_SOURCE_CALL(call, text) AudioSourceReport((call), __LINE__, text)

float AudioSourceClamp(float value, float low, float high)
{
    // A NaN fails both comparisons and comes back unchanged, which is why SetPitch tests for it
    // before it stores a value.
    return value < low ? low : (value > high ? high : value);
}

FMOD_VECTOR AudioSourceVector(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

AudioListener* AudioSourceListener()
{
    // Null covers both a missing manager and a missing listener. Callers then work with a distance
    // of 0, as if the source were at the listener.
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFirstListener() : nullptr;
}

Velto::Component* AudioSourceRigidbody(GameObject* gameObject)
{
    // Looks at the source's own object, while ChooseVelocityUpdateMode also searches the parents.
    // A source below a body is therefore updated in the fixed step, but takes its velocity from
    // its change of position.
    const RuntimeClassInfo* rigidbody = FindClassByID(kRigidbodyClassID);
    if (gameObject == nullptr || rigidbody == nullptr)
        return nullptr;
    return gameObject->FindComponentOfType(rigidbody);
}
} // namespace

AudioBehaviour::AudioBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

AudioBehaviour::~AudioBehaviour() = default;

int32_t ChooseVelocityUpdateMode(GameObject* gameObject)
{
    // A body moves its object in the fixed step. A source on or below one has to be sampled there
    // too, or its position would stand still in some frames and jump in others, and the derived
    // velocity with it.
    const RuntimeClassInfo* rigidbody = FindClassByID(kRigidbodyClassID);
    if (gameObject != nullptr && rigidbody != nullptr)
    {
        if (gameObject->FindComponentOfType(rigidbody) != nullptr)
            return AudioSource::kVelocityFixed;
        if (FindComponentInParents(*gameObject, rigidbody) != nullptr)
            return AudioSource::kVelocityFixed;
    }
    return AudioSource::kVelocityDynamic;
}

// ---- Construction and life cycle --------------------------------------------

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
{
    // A curve with a single key is a constant (see CurveValue). A newly built source thus starts
    // with a blend of 1, while Reset empties the curve and CheckConsistency fills it with 0.
    panLevelCustomCurve.InsertKey(Keyframe(0.0f, 1.0f));
    reverbZoneMixCustomCurve.InsertKey(Keyframe(0.0f, 1.0f));
    spreadCustomCurve.InsertKey(Keyframe(0.0f, 0.0f));
}

AudioSource::~AudioSource()
{
    // The manager's lists hold these nodes, which are part of the source, so they must be out of
    // the lists before its memory goes.
    m_ScheduleNode.Unlink();
    m_ActiveNode.Unlink();
    DetachMainChannel();
    // Takes the head until the list is empty, since unlinking an entry changes the list that is
    // being walked.
    while (!m_OneShots.Empty())
    {
        AudioSourceOneShot* entry = m_OneShots.next->owner;
        entry->link.Unlink();
        DeleteLabeled(entry, kMemAudio);
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    Priority = 128;
    DopplerLevel = 1.0f;
    MinDistance = 1.0f;
    MaxDistance = 500.0f;
    Pan2D = 0.0f;
    rolloffMode = kRolloffLogarithmic;
    Loop = Mute = Spatialize = SpatializePostEffects = false;
    BypassEffects = BypassListenerEffects = BypassReverbZones = false;
    m_PlayOnAwake = true;
    // The curves are only emptied here; CheckConsistency fills each empty one with its default:
    // rolloff from 1 to 0, blend 0, spread 0 and reverb mix 1.
    for (AnimationCurve* curve :
         {&panLevelCustomCurve, &reverbZoneMixCustomCurve, &spreadCustomCurve, &rolloffCustomCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = AudioSourceClamp(m_Volume, 0.0f, 1.0f);
    // FMOD priorities run from 0, the most important, to 256, the first to lose its channel.
    Priority = std::clamp(Priority, 0, 256);
    m_Pitch = AudioSourceClamp(m_Pitch, -3.0f, 3.0f);
    DopplerLevel = AudioSourceClamp(DopplerLevel, 0.0f, 5.0f);
    MinDistance = MinDistance < 0.0f ? 0.0f : MinDistance;
    // Keeps MaxDistance above 0 even when MinDistance is 0, because distances are divided by it.
    // For larger values the small step is lost in rounding (500 + 1e-6 is 500 as a float), so the
    // two can still be equal; EvaluateRolloff handles that case.
    MaxDistance = std::max(MaxDistance, MinDistance + 1e-6f);

    if (rolloffCustomCurve.GetKeyCount() == 0)
    {
        // Key times are distance / MaxDistance, so 1 stands for MaxDistance whatever its value.
        rolloffCustomCurve.InsertKey(Keyframe(0.0f, 1.0f));
        rolloffCustomCurve.InsertKey(Keyframe(1.0f, 0.0f));
    }
    if (panLevelCustomCurve.GetKeyCount() == 0)
        panLevelCustomCurve.InsertKey(Keyframe(0.0f, 0.0f));
    if (spreadCustomCurve.GetKeyCount() == 0)
        spreadCustomCurve.InsertKey(Keyframe(0.0f, 0.0f));
    if (reverbZoneMixCustomCurve.GetKeyCount() == 0)
        reverbZoneMixCustomCurve.InsertKey(Keyframe(0.0f, 1.0f));

    // Limits curves that hold one constant. Curves with more keys are left as they are, because
    // their sampled values are clamped on use, in UpdateChannel3D, EvaluateRolloff and
    // ReverbRoomForMix. The key is replaced by removing it and inserting the changed copy.
    auto clampSingle = [](AnimationCurve& curve, float high)
    {
        if (curve.GetKeyCount() != 1)
            return;
        Keyframe key = curve.GetKey(0);
        const float clamped = AudioSourceClamp(key.value, 0.0f, high);
        if (clamped == key.value)
            return;
        key.value = clamped;
        curve.RemoveKeys(0, 1);
        curve.InsertKey(key);
    };
    clampSingle(rolloffCustomCurve, 1.0f);
    clampSingle(panLevelCustomCurve, 1.0f);
    clampSingle(spreadCustomCurve, 1.0f);
    // The reverb mix may go a little over 1: ReverbRoomForMix turns the range from 1 to 1.1 into
    // extra level.
    clampSingle(reverbZoneMixCustomCurve, 1.1f);

    // For data read in an older version (TransferFields sets the flag), the clip decides between
    // 2D and 3D. A clip without m_Legacy3D turns a constant blend and a constant reverb mix to 0;
    // a curve with several keys is kept.
    if (m_NeedsUpgrade && panLevelCustomCurve.GetKeyCount() == 1)
    {
        AudioClip* clip = m_audioClip.ResolveChecked();
        if (clip != nullptr && !clip->m_Legacy3D)
        {
            for (AnimationCurve* curve : {&panLevelCustomCurve, &reverbZoneMixCustomCurve})
            {
                if (curve->GetKeyCount() != 1)
                    continue;
                Keyframe key = curve->GetKey(0);
                key.value = 0.0f;
                curve->RemoveKeys(0, 1);
                curve->InsertKey(key);
            }
        }
    }
}

Vector3f AudioSource::GetWorldPosition() const
{
    // Without a game object or transform the source counts as standing at the origin.
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void AudioSource::OnLoaded(int32_t loadMode)
{
    if (IsAddedToManager())
    {
        ApplyAllParameters();
        // Restarts the position difference, so that the next velocity in UpdateChannel3D does not
        // include the way from a stale position to the loaded one.
        if ((loadMode & (0x1 | 0x4 | 0x8)) != 0)
            m_LastPosition = GetWorldPosition();
    }
    Super::OnLoaded(loadMode);
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && PlayStateActive())
        Play(0.0);
    // Video voices outlive a disable (muted, their groups released): enabled
    // again, they go back into new groups with the source's own mute.
    if (m_VideoAudioChannels.Empty())
        return;
    EnsureGroups();
    m_VideoAudioChannels.ForEach(
        [this](VideoAudioChannel* entry)
        {
            SoundChannelInstance* instance = entry->channel.Get();
            if (instance == nullptr)
                return;
            instance->setChannelGroup(m_dryGroup);
            UpdateChannel3D(*instance);
            // The handle is read again because the voice may have ended inside UpdateChannel3D.
            // The mute set by RemoveFromManager is replaced by the source's own setting.
            if (SoundChannelInstance* live = entry->channel.Get())
                live->setMute(Mute);
        });
    // ReleaseEffects dropped the old groups on disable, so the filters have to be put into the new
    // wet group.
    RebuildFilterChain();
    ApplyAllParameters();
}

void AudioSource::RemoveFromManager()
{
    // Stops the main voice and the one-shots and releases the groups. Stop does not touch video
    // voices, so they are muted below and live on for a later enable.
    ReleaseEffects();
    m_VideoAudioChannels.ForEach(
        [](VideoAudioChannel* entry)
        {
            if (SoundChannelInstance* instance = entry->channel.Get())
                instance->setMute(true);
        });
    // True leaves the video voices out of the idle test; otherwise a disabled source with a video
    // voice would stay on the manager's lists.
    LeaveManagerWhenIdle(true);
}

void AudioSource::ReleaseVideoAudioChannels()
{
    // Without video voices there was nothing to end, and the source's place on the manager's lists
    // is left alone.
    const bool hadAny = !m_VideoAudioChannels.Empty();
    while (!m_VideoAudioChannels.Empty())
    {
        VideoAudioChannel* entry = m_VideoAudioChannels.next->owner;
        entry->link.Unlink();
        entry->stopped = true;
        // The voice may delete itself inside the stop; the handle then reads null.
        if (SoundChannelInstance* instance = entry->channel.Get())
        {
            // The voice is cut off from the source before it is stopped, so that its end no longer
            // leads back here.
            instance->m_AudioSource = nullptr;
            instance->Stop();
        }
        entry->channel = SoundChannel();
        // The DSP carries the entry as its user data for the read callback, so it has to be
        // released before the entry is freed.
        if (entry->dsp != nullptr)
            AUDIO_SOURCE_CALL(entry->dsp->release(), "videoChannel->dsp->release()");
        entry->dsp = nullptr;
        DeleteLabeled(entry, kMemVideo);
    }
    if (hadAny)
        LeaveManagerWhenIdle(false);
}

VideoAudioChannel* AudioSource::CreateVideoAudioChannel(int channels, int sampleRate)
{
    // Builds a voice whose sound comes from a ring that the video feed fills: the ring first, then
    // a DSP that reads it, then a kit channel that plays the DSP. Each failure frees what was made
    // before it and returns null. The returned entry stays owned by the source, which frees it in
    // ReleaseVideoAudioChannels.
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    // The track's format comes from the video file: a count or rate outside
    // what any track has would size the ring from nonsense.
    if (system == nullptr || channels < 1 || channels > kVideoAudioMaxChannels || sampleRate < 1 ||
        sampleRate > kVideoAudioMaxSampleRate)
        return nullptr;
    EnsureGroups();
    auto* entry = VELTO_NEW(VideoAudioChannel, kMemVideo);
    entry->channels = channels;
    entry->sampleRate = sampleRate;
    // Multiplied in 64 bits, so that channels times rate cannot overflow an int. Two channels at
    // 48000 Hz ask CapacityFor for 2 * 48000 * 8 - 1 = 767999.
    if (!entry->ring.Allocate(AudioSampleRing::CapacityFor(uint64_t(channels) * uint64_t(sampleRate) * 8 - 1)))
    {
        DeleteLabeled(entry, kMemVideo);
        return nullptr;
    }
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::snprintf(description.name, sizeof(description.name), "%s", "Video Audio");
    description.channels = channels;
    description.read = &VideoAudioChannel::ReadCallback;
    // The callback finds its ring through this pointer, so the entry must not move or be freed
    // while the DSP exists.
    description.userdata = entry;
    if (AUDIO_SOURCE_CALL(system->createDSP(&description, &entry->dsp), "createDSP(&desc, &dsp)") != FMOD_OK ||
        entry->dsp == nullptr)
    {
        DeleteLabeled(entry, kMemVideo);
        return nullptr;
    }
    FMOD::Channel* kitChannel = nullptr;
    // The kit channel starts paused (third argument) and is let go by UpdatePauseState once it has
    // its wrapper.
    AUDIO_SOURCE_CALL(system->playDSP(FMOD_CHANNEL_FREE, entry->dsp, true, &kitChannel),
                      "playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel)");
    if (kitChannel == nullptr)
    {
        AUDIO_SOURCE_CALL(entry->dsp->release(), "dsp->release()");
        DeleteLabeled(entry, kMemVideo);
        return nullptr;
    }
    AUDIO_SOURCE_CALL(kitChannel->setMode(0x52), "channel->setMode(0x52)");
    // The ring holds samples at the track's own rate, so the channel has to run at that rate and
    // not at the device's.
    AUDIO_SOURCE_CALL(kitChannel->setFrequency(static_cast<float>(sampleRate)), "channel->setFrequency(sampleRate)");
    entry->channel = SoundChannel::Create(SoundHandle(), false);
    if (SoundChannelInstance* instance = entry->channel.Get())
    {
        instance->SetFMODChannel(kitChannel);
        instance->m_AudioSource = this;
        instance->m_Paused = false;
        instance->UpdatePauseState();
    }
    // Linked before the parameters are applied, because the walks over the voices find this one
    // through the list.
    entry->link.AppendTo(m_VideoAudioChannels);
    if (SoundChannelInstance* instance = entry->channel.Get())
        instance->setChannelGroup(m_dryGroup);
    RebuildFilterChain();
    ApplyAllParameters();
    // Read from the handle again, since applying the parameters may have ended the voice.
    if (SoundChannelInstance* instance = entry->channel.Get())
        UpdateChannel3D(*instance);
    // A video voice has no start time, so the source goes on the playing list directly instead of
    // through ScheduleSource as in Play.
    manager->AddPlayingSource(this);
    return entry;
}

void AudioSource::CleanupBeforeDestroy()
{
    // Video voices come first: Stop leaves them alone, and ReleaseEffects below releases the
    // groups they play into.
    ReleaseVideoAudioChannels();
    // A source destroyed while enabled has not been through RemoveFromManager.
    Stop(true);
    ReleaseEffects();
    m_ScheduleNode.Unlink();
    m_ActiveNode.Unlink();
    Super::CleanupBeforeDestroy();
}

// ---- Playback ---------------------------------------------------------------

void AudioSource::Play(double time)
{
    // Starts the main voice, or resumes it when it is paused. A voice that is running is stopped
    // and started over, while one-shots keep sounding. Without a manager, an FMOD system or
    // enabled audio the call does nothing and logs nothing; a source that is not active gets a
    // warning.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    if (!IsAddedToManager())
    {
        EngineLog("Can not play a disabled audio source", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    EnsureGroups();

    AudioClip* clip = m_audioClip.ResolveChecked();
    // A clip whose sound is not loaded yet is loaded on demand, before a channel is asked of it.
    if (clip != nullptr && clip->m_Sound.GetInstance() == nullptr)
        clip->LoadSoundData();

    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->setChannelGroup(m_dryGroup);
        // Resuming keeps the playback position: neither m_StartSample nor the time argument is
        // used on this path.
        if (instance->m_Paused)
        {
            ApplyAllParameters();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // False spares the one-shots. The old main voice must be gone before m_Channel takes the
        // new one, or it would play on without an owner.
        Stop(false);
    }

    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (SoundChannelInstance* instance = m_Channel.Get())
        {
            // Counted only when a voice was really made.
            clip->m_PlayCount.fetch_add(1);
            instance->m_AudioSource = this;
        }
    }
    else if (!PlayFilterDSP(*manager->GetFMODSystem()))
        return;

    // PlayFilterDSP also returns true when there is no filter to play. m_Channel is empty then,
    // and nothing is scheduled.
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->setChannelGroup(m_dryGroup);
        RebuildFilterChain();
        ApplyAllParameters();
        m_Paused = false;
        // The parameters may have re-entered and stopped the voice. A filter
        // voice has no position to seek to.
        if (SoundChannelInstance* current = m_Channel.Get(); current != nullptr && m_PlayingDSP == nullptr)
            current->SetPositionPCM(m_StartSample);
        manager->ScheduleSource(this, time);
    }
}

// Makes the first script filter's DSP the main voice. False means that a message was logged and
// Play gives up. True means that m_Channel was filled, or that there is no filter and nothing to
// play.
bool AudioSource::PlayFilterDSP(FMOD::System& system)
{
    // Without a clip the first script filter of the game object is the
    // source's sound: its read callback makes every block from silence.
    std::vector<FMOD::DSP*> filters;
    CollectFilterDSPs(filters);
    if (filters.empty())
        return true; // nothing plays, and that is not worth a warning
    FMOD::DSP* dsp = filters.front();
    void* userData = nullptr;
    AUDIO_SOURCE_CALL(dsp->getUserData(&userData), "dsp->getUserData((void**)&filter)");
    // The user data of a script filter's DSP is its AudioCustomFilter; a DSP without it cannot be
    // played this way.
    auto* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter == nullptr)
    {
        GameObject* gameObject = GetGameObject();
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Only custom filters can be played. Please add a custom filter or an audioclip to the "
                      "audiosource (%s).",
                      gameObject != nullptr ? gameObject->GetName() : "");
        EngineLog(message, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    // One DSP can work in one place at a time, and a listener that already has the filter keeps
    // it.
    if (filter->m_UsedByListener)
    {
        EngineLog("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                  "lowpass are instantiated separately, the custom script DSP filter components may only be used "
                  "by either the AudioSource or AudioListener at a time. In this case it was attached to the "
                  "AudioListener first, so it remains connected to this.",
                  0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    // Claims the filter for this source. m_PlayingDSP also tells RebuildFilterChain to leave this
    // DSP out of the wet chain, so it must be set before Play rebuilds the chain.
    filter->m_UsedBySource = true;
    filter->m_PlayingSource = this;
    m_PlayingDSP = dsp;
    // The DSP may still be in a wet chain from an earlier rebuild. It has to leave it before it
    // becomes a sound source of its own.
    AUDIO_SOURCE_CALL(dsp->remove(), "dsp->remove()");
    FMOD::Channel* kitChannel = nullptr;
    const FMOD_RESULT result = system.playDSP(FMOD_CHANNEL_FREE, dsp, true, &kitChannel);
    // Running out of channels can happen in normal play and is logged as a warning; other failures
    // are logged as errors.
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        EngineLog("Ran out of virtual channels. Sound will not be played.", 0, __FILE__, __LINE__, kLogModeWarning,
                  GetInstanceID());
        return false;
    }
    if (result != FMOD_OK || kitChannel == nullptr)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    AUDIO_SOURCE_CALL(kitChannel->setMode(0x52), "fmodChannel->setMode(mode)");
    // The filter makes its blocks at the mixer's output rate, so the voice runs at that rate and
    // its pitch is unchanged: with 48000 Hz output the frequency is 48000.
    int sampleRate = 0;
    AUDIO_SOURCE_CALL(system.getSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr),
                      "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, "
                      "NULL)");
    AUDIO_SOURCE_CALL(kitChannel->setFrequency(static_cast<float>(sampleRate)),
                      "fmodChannel->setFrequency(samplerate)");
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->SetFMODChannel(kitChannel);
        instance->m_AudioSource = this;
    }
    return true;
}

void AudioSource::CollectFilterDSPs(std::vector<FMOD::DSP*>& out) const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    // Script filters are the only filter components registered.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        // Walks the components in their order on the object, which decides the order of the
        // filters in the wet chain and which one PlayFilterDSP takes.
        Velto::Component* component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFrom<MonoBehaviour>(component))
            continue;
        // A behaviour that yields no DSP is skipped, so the list holds no null entries.
        if (FMOD::DSP* dsp = static_cast<MonoBehaviour*>(component)->GetOrCreateFilterDSP())
            out.push_back(dsp);
    }
}

// Cuts the tie between the source and its main voice without stopping the voice. Clearing the
// shared target empties copies of the handle held elsewhere as well, not just m_Channel. A second
// call finds no live voice and only resets the handle.
void AudioSource::DetachMainChannel()
{
    if (WeakPtrSharedData* shared = m_Channel.Get() != nullptr ? m_Channel.GetShared() : nullptr)
    {
        // Every SoundChannel to the voice reads null from here on.
        if (SoundChannelInstance* instance = m_Channel.Get())
            instance->m_AudioSource = nullptr;
        shared->target = nullptr;
    }
    m_Channel = SoundChannel();
}

void AudioSource::Stop(bool stopOneShots)
{
    // Without this, UpdatePauseState would shift the delays of the next voice as if it had been
    // scheduled.
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        // The voice may be deleted inside this call; OnChannelDestroyed then
        // empties m_Channel, which is read again below.
        instance->Stop();
    }
    DetachMainChannel();

    if (stopOneShots)
    {
        // A stop list of weak handles: a stopped voice deletes itself and
        // frees its entry (OnChannelDestroyed) while the walk goes on.
        std::vector<SoundChannel> stopList;
        m_OneShots.ForEach(
            [&](AudioSourceOneShot* entry)
            {
                SoundChannelInstance* target = entry->channel.Get();
                if (target == nullptr)
                    return;
                // Entries may share a voice; it goes on the list once and so is stopped once.
                for (const SoundChannel& listed : stopList)
                    if (listed.Get() == target)
                        return;
                stopList.push_back(entry->channel);
            });
        for (SoundChannel& channel : stopList)
            if (SoundChannelInstance* instance = channel.Get())
                instance->Stop();
    }

    if (m_PlayingDSP != nullptr)
    {
        // Undoes PlayFilterDSP. The filter's m_PlayingSource is cleared only if it still names
        // this source, since another one may have claimed the filter meanwhile.
        AUDIO_SOURCE_CALL(m_PlayingDSP->remove(), "m_PlayingDSP->remove()");
        void* userData = nullptr;
        AUDIO_SOURCE_CALL(m_PlayingDSP->getUserData(&userData), "m_PlayingDSP->getUserData((void**)&filter)");
        if (auto* filter = static_cast<AudioCustomFilter*>(userData);
            filter != nullptr && filter->m_PlayingSource == this)
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    // Comes last, because the idle test looks at the voices that were just ended.
    LeaveManagerWhenIdle();
}

void AudioSource::LeaveManagerWhenIdle(bool ignoreVideoChannels)
{
    // The source stays on the manager's lists while it has a main voice, a one-shot or, unless the
    // caller ignores them, a video voice.
    if (m_Channel.IsValid() || !m_OneShots.Empty() || (!ignoreVideoChannels && !m_VideoAudioChannels.Empty()))
        return;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
    else
    {
        // With no manager left to do it, the source takes itself off the lists.
        m_ScheduleNode.Unlink();
        m_ActiveNode.Unlink();
    }
}

void AudioSource::Pause()
{
    // Sets the source's own pause. UpdatePauseState joins it with the listener's, so ending one
    // does not end the other.
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::OnChannelDestroyed(SoundChannelInstance* channel)
{
    if (channel == nullptr)
        return;
    // The main voice ended: its handle and schedule are cleared, so that IsPlaying no longer
    // reports it. One-shots are not affected and keep their entries.
    if (m_Channel.Get() == channel)
    {
        DetachMainChannel();
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnscheduleSource(this);
        else
            m_ScheduleNode.Unlink();
        return;
    }
    // The walk goes on after a match, since several entries may hold the same voice. Each is
    // unlinked before it is freed, so the list does not point at freed memory.
    m_OneShots.ForEach(
        [&](AudioSourceOneShot* entry)
        {
            if (entry->channel.Get() != channel)
                return;
            entry->link.Unlink();
            DeleteLabeled(entry, kMemAudio);
        });
}

bool AudioSource::IsPlaying() const
{
    // A source waiting for its scheduled start, or one with one-shots, counts as playing without a
    // look at the main voice, unless it is paused.
    if ((m_ScheduleNode.IsLinked() || !m_OneShots.Empty()) && !m_Paused)
        return true;
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr || instance->m_Paused)
        return false;
    bool playing = false;
    if (instance->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // A voice still on the pending list counts as playing although the kit does not report it so
    // yet.
    return instance->m_PendingLink.IsLinked();
}

float AudioSource::GetTime() const
{
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        unsigned int position = 0;
        // Milliseconds to seconds: 1500 gives 1.5. A failed query reads as 0.
        return instance->GetPositionMS(&position) == FMOD_OK ? static_cast<float>(position) * 0.001f : 0.0f;
    }
    AudioClip* clip = m_audioClip.ResolveChecked();
    // Without a voice the answer is where Play would begin: start sample 22050 in a 44100 Hz clip
    // gives 0.5. The frequency is checked because it is the divisor.
    if (clip != nullptr && clip->GetFrequency() != 0)
        return static_cast<float>(m_StartSample) / static_cast<float>(clip->GetFrequency());
    return 0.0f;
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    // This is the listener-side pause alone; the source's own m_Paused joins in further down and
    // does not move scheduled times.
    const bool paused = manager != nullptr && manager->IsPausedFor(m_ListenerPauseExempt);
    const uint64_t now = manager != nullptr ? manager->GetDSPClock() : 0;
    // A start clock of 0 means that no listener pause is running. The clock is noted once, so
    // repeated calls during a pause do not shorten the measured time.
    if (paused && m_PauseStartClock == 0)
        m_PauseStartClock = now;
    else if (!paused && m_PauseStartClock != 0)
    {
        // Scheduled times are absolute DSP clock values, and the clock runs on during a pause. A
        // pause from 48000 to 96000 lasts 48000 ticks, so a start set for 60000 moves to 108000
        // and keeps its remaining wait.
        const uint64_t duration = now - m_PauseStartClock;
        SoundChannelInstance* instance = m_Channel.Get();
        auto shift = [&](FMOD_DELAYTYPE type)
        {
            uint32_t hi = 0, lo = 0;
            if (instance->getDelay(type, &hi, &lo) != FMOD_OK)
                return;
            // FMOD passes the 64-bit clock as two 32-bit halves. They are joined before the
            // addition so that a carry out of the low half reaches the high one.
            const uint64_t moved = ((uint64_t{hi} << 32) | lo) + duration;
            instance->setDelay(type, static_cast<uint32_t>(moved >> 32), static_cast<uint32_t>(moved & 0xFFFFFFFFu));
        };
        if (instance != nullptr && m_HasScheduledStart)
            shift(FMOD_DELAYTYPE_DSPCLOCK_START);
        if (instance != nullptr && m_HasScheduledEnd)
            shift(FMOD_DELAYTYPE_DSPCLOCK_END);
        m_PauseStartClock = 0;
    }
    // Either pause is enough to hold the voices.
    const bool pausedNow = paused || m_Paused;
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->m_Paused = pausedNow;
        instance->UpdatePauseState();
    }
    m_OneShots.ForEach(
        [&](AudioSourceOneShot* entry)
        {
            if (SoundChannelInstance* instance = entry->channel.Get())
            {
                instance->m_Paused = pausedNow;
                instance->UpdatePauseState();
            }
        });
    UpdateEffectActivity(false);
}

// ---- Parameters ------------------------------------------------------------

template <typename TFunction>
void AudioSource::ForEachChannel(TFunction fn, bool includeVideo)
{
    // Weak handles are collected first: a callee may stop a voice, which
    // frees its one-shot entry.
    std::vector<SoundChannel> channels;
    if (m_Channel.IsValid())
        channels.push_back(m_Channel);
    m_OneShots.ForEach(
        [&](AudioSourceOneShot* entry)
        {
            if (entry->channel.IsValid())
                channels.push_back(entry->channel);
        });
    if (includeVideo)
        m_VideoAudioChannels.ForEach(
            [&](VideoAudioChannel* entry)
            {
                if (entry->channel.IsValid())
                    channels.push_back(entry->channel);
            });
    // Each handle is read just before use, so a voice ended by an earlier call of fn is skipped.
    // The second argument tells fn whether the voice is the main one at that moment.
    for (const SoundChannel& channel : channels)
        if (SoundChannelInstance* instance = channel.Get())
            fn(*instance, instance == m_Channel.Get());
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Setting the same clip again changes nothing, so its voices keep playing. A different clip
    // ends the main voice and the one-shots first.
    if (m_audioClip.GetInstanceID() == id)
        return;
    Stop(true);
    m_audioClip = clip;
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_audioClip.ResolveChecked();
}

void AudioSource::SetPitch(float pitch)
{
    // Infinity and NaN are refused before m_Pitch is written, so the old pitch stays in force for
    // the voices and for later calls.
    if (std::isinf(pitch))
    {
        EngineLog("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 0, __FILE__, __LINE__,
                  kLogModeWarning, GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        EngineLog("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", 0, __FILE__, __LINE__,
                  kLogModeWarning, GetInstanceID());
        return;
    }
    if (AudioClip* clip = m_audioClip.ResolveChecked())
    {
        // A negative pitch plays backwards and needs the samples in uncompressed form. It is
        // refused when compression format and load type are both non-zero; if either is 0, or no
        // clip is set, it is accepted.
        if (pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
        {
            EngineLog("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                      "supported for AudioClips which are stored in an uncompressed format or will be decompressed "
                      "at load time.",
                      0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
            return;
        }
    }
    m_Pitch = pitch;
    // Video voices are left out (the false below), so they keep the rate of their track.
    ForEachChannel(
        [&](SoundChannelInstance& instance, bool)
        {
            instance.m_Pitch = m_Pitch;
            instance.UpdatePitch();
        },
        false);
}

void AudioSource::SetPriority(int32_t priority)
{
    Priority = std::clamp(priority, 0, 256);
    ForEachChannel([&](SoundChannelInstance& instance, bool) { instance.setPriority(Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    DopplerLevel = AudioSourceClamp(level, 0.0f, 5.0f);
    ForEachChannel([&](SoundChannelInstance& instance, bool) { instance.set3DDopplerLevel(DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    MinDistance = distance <= 0.0f ? 0.0f : distance;
    ForEachChannel([&](SoundChannelInstance& instance, bool)
                   { instance.set3DMinMaxDistance(MinDistance, MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // Never below MinDistance: with a minimum of 10, a request for 4 stores 10. ApplyAllParameters
    // calls SetMinDistance first, so this compares against the minimum already in force.
    MaxDistance = distance < MinDistance ? MinDistance : distance;
    ForEachChannel([&](SoundChannelInstance& instance, bool)
                   { instance.set3DMinMaxDistance(MinDistance, MaxDistance); });
}

void AudioSource::SetLoop(bool loop)
{
    Loop = loop;
    // Looping is for the main voice. One-shots are set not to loop, as a looping one would not end
    // by itself, and video voices are not touched.
    ForEachChannel([&](SoundChannelInstance& instance, bool main) { instance.SetLoop(main ? loop : false); }, false);
}

void AudioSource::SetMute(bool mute)
{
    Mute = mute;
    ForEachChannel([&](SoundChannelInstance& instance, bool) { instance.setMute(mute); });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = Spatialize != spatialize;
    Spatialize = spatialize;
    // Compares the wish with what exists: EnsureGroups makes or releases the spatializer when they
    // differ. If it could not be made, the next call with true comes here and tries again. With no
    // difference and no change of the flag there is nothing to refresh.
    if (spatialize != (m_SpatializerDSP != nullptr))
        EnsureGroups();
    else if (!changed)
        return;
    // The cone is read and set back so that the voices pick it up through
    // the new path: the one-shots first, then the main voice.
    constexpr const char* kCallbacksFile = "Runtime/Audio/AudioSource.Callbacks";
    auto refresh = [&](const SoundChannel& channel, const char* getText, const char* setText)
    {
        SoundChannelInstance* instance = channel.Get();
        if (instance == nullptr)
            return;
        FMOD_VECTOR orientation{};
        FMOD_RESULT result = instance->get3DConeOrientation(&orientation);
        if (result != FMOD_OK)
            AudioReportFMODError(kCallbacksFile, __LINE__, getText, result);
        // The voice may have gone inside the call.
        instance = channel.Get();
        if (instance == nullptr)
            return;
        result = instance->set3DConeOrientation(&orientation);
        if (result != FMOD_OK)
            AudioReportFMODError(kCallbacksFile, __LINE__, setText, result);
    };
    std::vector<SoundChannel> oneShots;
    m_OneShots.ForEach(
        [&](AudioSourceOneShot* entry)
        {
            if (entry->channel.IsValid())
                oneShots.push_back(entry->channel);
        });
    for (const SoundChannel& channel : oneShots)
        refresh(channel, "(*it)->channel->get3DConeOrientation(&vec)", "(*it)->channel->set3DConeOrientation(&vec)");
    const SoundChannel main = m_Channel;
    refresh(main, "m_Channel->get3DConeOrientation(&vec)", "m_Channel->set3DConeOrientation(&vec)");
}

void AudioSource::SetVolume(float volume)
{
    // m_Volume keeps the clamped value without the attenuation, so repeated calls do not lower it
    // step by step.
    m_Volume = AudioSourceClamp(volume, 0.0f, 1.0f);
    float volumeToSet = m_Volume;
    float gain = 1.0f;
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        // The distance attenuation reaches a spatialized voice as a gain on
        // the spatializer's input (or on the voice), blended by the spatial blend.
        gain = (GetAttenuation() - 1.0f) * static_cast<AudioSpatializerData*>(m_SpatializerData)->spatialBlend + 1.0f;
        // The gain is applied in one place only. Ahead of the effects it goes into the voice
        // volume (0.8 * 0.625 = 0.5) and the spatializer's input mix stays 1; after the effects it
        // goes into that mix and the voice volume stays as set.
        if (!SpatializePostEffects || BypassEffects)
        {
            volumeToSet *= gain;
            gain = 1.0f;
        }
        FMOD::DSPConnection* connection = nullptr;
        AUDIO_SOURCE_CALL(m_SpatializerDSP->getInput(0, nullptr, &connection),
                          "m_SpatializerDSP->getInput(0, NULL, &dspCon)");
        if (connection != nullptr)
            AUDIO_SOURCE_CALL(connection->setMix(gain), "dspCon->setMix(gain)");
    }
    // The gain is 1 here unless it went to the spatializer's input, where the voice volume does
    // not show it; the dry group is told of it in that case.
    if (m_dryGroup != nullptr)
        AUDIO_SOURCE_CALL(m_dryGroup->setAudibilityFactor(gain), "m_dryGroup->setAudibilityFactor(audibilityFactor)");
    ForEachChannel(
        [&](SoundChannelInstance& instance, bool)
        {
            instance.m_SourceVolume = volumeToSet;
            instance.UpdateVolume();
        });
}

void AudioSource::ApplyAllParameters()
{
    // Sends the stored fields to the live voices through the setters, so the clamping is not
    // repeated here. Routing comes first, and the minimum distance before the maximum, which is
    // compared with it. A callee may stop a voice, so callers read their handles again afterwards.
    RouteGroups();
    SetDopplerLevel(DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(Priority);
    SetMinDistance(MinDistance);
    SetMaxDistance(MaxDistance);
    const float pan = AudioSourceClamp(Pan2D, -1.0f, 1.0f);
    if (pan != Pan2D)
        Pan2D = pan;
    UpdateAllChannels3D();
    SetVolume(m_Volume);
    SetLoop(Loop);
    SetMute(Mute);
    SetSpatialize(Spatialize);
}

// ---- Routing ------------------------------------------------------------------

void AudioSource::EnsureGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    // Groups that exist are kept, so the call can be repeated on each Play.
    if (m_dryGroup == nullptr)
        AUDIO_SOURCE_CALL(system->createChannelGroup("ASrcDryGroup", &m_dryGroup),
                          "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (m_wetGroup == nullptr)
        AUDIO_SOURCE_CALL(system->createChannelGroup("ASrcWetGroup", &m_wetGroup),
                          "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    // Needs the groups, since a new spatializer is put into one of them at once. RouteGroups then
    // connects the groups and places the filters.
    EnsureSpatializer(system);
    RouteGroups();
    UpdateAllChannels3D();
    // A sound starting into a mixer wakes it (and every mixer it feeds) from
    // its idle suspension.
    if (AudioMixerGroup* group = GetOutputMixerGroup())
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeChain();
}

AudioMixerGroup* AudioSource::GetOutputMixerGroup() const
{
    // Resolved from the stored ID on each call and not kept as a pointer. When this gives null,
    // RouteGroups falls back to the manager's groups.
    return ObjectCast<AudioMixerGroup>(ResolveInstanceID(OutputAudioMixerGroup.instanceID));
}

void AudioSource::SetOutputMixerGroup(AudioMixerGroup* group)
{
    // Before the groups exist RouteGroups does nothing; the ID is kept, and EnsureGroups routes by
    // it later.
    OutputAudioMixerGroup.instanceID = group != nullptr ? group->GetInstanceID() : 0;
    RouteGroups();
}

// Brings the spatializer in line with Spatialize: releases it when unwanted, creates it when
// wanted and absent, and otherwise leaves it. m_SpatializerData is filled in by CreateDSP along
// with the DSP, so the two are cleared together.
void AudioSource::EnsureSpatializer(FMOD::System* system)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            AUDIO_SOURCE_CALL(m_SpatializerDSP->release(), "m_SpatializerDSP->release()");
        m_SpatializerDSP = nullptr;
        return;
    }
    // A project without a chosen spatializer is an ordinary case and passes without a message. A
    // plugin that is chosen but not found gets the warning below.
    if (m_SpatializerDSP != nullptr || manager == nullptr || !manager->HasSpatializerPlugin())
        return;
    AudioEffectHandle definition;
    if (!manager->FindSpatializerPlugin(definition))
    {
        EngineLog("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the "
                  "audio project settings, but the associated plugin was not found or initialized properly. Please "
                  "make sure that the selected spatializer is compatible with the target.",
                  0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_SpatializerDSP = definition.CreateDSP(system, this, nullptr, &m_SpatializerData);
    if (m_SpatializerDSP == nullptr)
    {
        m_SpatializerData = nullptr;
        EngineLog("Audio source failed to initialize audio spatializer. Please check that the project audio settings "
                  "and make sure that the selected spatializer is compatible with the target.",
                  0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // The new DSP is not in any chain yet; the rebuild places it before or after the effects.
    RebuildFilterChain();
}

// Connects dry group, wet group and output. The output is the mixer group if one is set and has a
// kit group, otherwise one of the manager's four groups. Parents are compared first, so addGroup
// is called only where a connection changes and the call can be repeated.
void AudioSource::RouteGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    FMOD::ChannelGroup* output = nullptr;
    if (AudioMixerGroup* group = GetOutputMixerGroup())
        if (AudioMixer* mixer = group->GetAudioMixer())
            output = mixer->FindGroupChannelGroup(group->m_GroupID);
    // Finding the group may build its mixer, which routes its playing sources
    // (this one among them): the groups are looked at again.
    if (m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    // Two flags pick one of four: BypassListenerEffects selects NoFX over FX, and
    // ListenerVolumeExempt selects IgnoreVol over UseVol. Bypass without exemption gives
    // GetNoFXUseVolGroup.
    if (output == nullptr)
        output = BypassListenerEffects
                     ? (m_ListenerVolumeExempt ? manager->GetNoFXIgnoreVolGroup() : manager->GetNoFXUseVolGroup())
                     : (m_ListenerVolumeExempt ? manager->GetFXIgnoreVolGroup() : manager->GetFXUseVolGroup());
    if (output == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    // Bypassing connects the dry group straight to the output, past the filters in the wet group.
    // Otherwise the voices pass through the wet group first.
    if (BypassEffects)
    {
        AUDIO_SOURCE_CALL(m_dryGroup->getParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != output)
            AUDIO_SOURCE_CALL(output->addGroup(m_dryGroup), "newParentGroup->addGroup(m_dryGroup)");
    }
    else
    {
        AUDIO_SOURCE_CALL(m_dryGroup->getParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != m_wetGroup)
            AUDIO_SOURCE_CALL(m_wetGroup->addGroup(m_dryGroup), "m_wetGroup->addGroup(m_dryGroup)");
    }
    // The wet group stays connected to the output even while bypassed, so turning the bypass off
    // only has to move the dry group.
    parent = nullptr;
    AUDIO_SOURCE_CALL(m_wetGroup->getParentGroup(&parent), "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != output)
        AUDIO_SOURCE_CALL(output->addGroup(m_wetGroup), "newParentGroup->addGroup(m_wetGroup)");
    // The spatializer's place depends on BypassEffects, so a change of route also means a new
    // chain.
    RebuildFilterChain();
    UpdateEffectActivity(false);
}

namespace
{
// A component added beside the source may be a filter: the chain is built again.
void AudioSourceOnDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    // The handler is registered for the AudioSource class, which makes the cast valid.
    static_cast<AudioSource*>(receiver)->RebuildFilterChain();
}
} // namespace

void AudioSource::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnDidAddComponent, &AudioSourceOnDidAddComponent,
                                         nullptr);
}

void AudioSource::RebuildFilterChain()
{
    if (m_wetGroup == nullptr)
        return;
    // Each filter is put at the head of the wet chain, so the first
    // component's filter runs first and the last one's ends nearest the output.
    {
        std::vector<FMOD::DSP*> filters;
        CollectFilterDSPs(filters);
        for (FMOD::DSP* dsp : filters)
        {
            // This DSP is the main voice's sound source; moving it into the wet chain would cut
            // the voice off.
            if (dsp == m_PlayingDSP)
                continue;
            void* userData = nullptr;
            if (dsp->getUserData(&userData) == FMOD_OK && userData != nullptr)
                static_cast<AudioCustomFilter*>(userData)->m_UsedBySource = true;
            // Removing before adding makes the rebuild repeatable: a DSP already in the chain
            // moves to its place and does not end up there twice.
            AUDIO_SOURCE_CALL(dsp->remove(), "dsp->remove()");
            AUDIO_SOURCE_CALL(m_wetGroup->addDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
        }
    }
    // Comes after the filters, so that in the wet group it takes the head position and works on
    // their output. In the dry group it works on the voices before any filter does.
    if (m_SpatializerDSP != nullptr)
    {
        AUDIO_SOURCE_CALL(m_SpatializerDSP->remove(), "m_SpatializerDSP->remove()");
        if (SpatializePostEffects && !BypassEffects)
            AUDIO_SOURCE_CALL(m_wetGroup->addDSP(m_SpatializerDSP, nullptr),
                              "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
        else if (m_dryGroup != nullptr)
            AUDIO_SOURCE_CALL(m_dryGroup->addDSP(m_SpatializerDSP, nullptr),
                              "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
    }
}

void AudioSource::UpdateEffectActivity(bool force)
{
    // Switches the spatializer off when no voice is really heard, to save its processing. Without
    // the manager's m_VirtualizeEffects nothing is switched, except that force turns the
    // spatializer on.
    AudioManager* manager = GetAudioManagerPtr();
    const bool virtualise = manager != nullptr && manager->m_VirtualizeEffects;
    bool active = true;
    if (!virtualise)
    {
        if (!force)
            return;
    }
    else
    {
        // Starts as true, so a source without voices counts as silent. Each query starts as true
        // as well, so a voice that gives no answer counts as virtual.
        bool allVirtual = true;
        ForEachChannel(
            [&](SoundChannelInstance& instance, bool)
            {
                bool isVirtual = true;
                instance.isVirtual(&isVirtual);
                allVirtual = allVirtual && isVirtual;
            });
        active = !allVirtual;
    }
    // Built-in filter components are not registered in this build; only the
    // spatializer is switched.
    if (m_SpatializerDSP != nullptr)
        AUDIO_SOURCE_CALL(m_SpatializerDSP->setActive(active), "m_SpatializerDSP->setActive(active)");
}

void AudioSource::ReleaseEffects()
{
    // The voices play into the groups released below, so they have to stop first.
    Stop(true);
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        AUDIO_SOURCE_CALL(m_SpatializerDSP->release(), "m_SpatializerDSP->release()");
    m_SpatializerDSP = nullptr;
    if (m_dryGroup != nullptr)
        AUDIO_SOURCE_CALL(m_dryGroup->release(), "m_dryGroup->release()");
    if (m_wetGroup != nullptr)
        AUDIO_SOURCE_CALL(m_wetGroup->release(), "m_wetGroup->release()");
    // Set to null so that the next EnsureGroups makes new groups, and RouteGroups and
    // RebuildFilterChain return early until then.
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
}

// ---- 3D -----------------------------------------------------------------------

void AudioSource::Update()
{
    // The mode is chosen on the first update and kept until it is unknown again. Just one of
    // Update and FixedUpdate then does the 3D work; if both did, each would move m_LastPosition
    // and spoil the other's velocity.
    if (m_VelocityUpdateMode == kVelocityUnknown)
        m_VelocityUpdateMode = ChooseVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityDynamic && IsAddedToManager())
        UpdateAllChannels3D();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == kVelocityUnknown)
        m_VelocityUpdateMode = ChooseVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityFixed && IsAddedToManager())
        UpdateAllChannels3D();
}

void AudioSource::UpdateAllChannels3D()
{
    // The handles are gathered before any voice is touched, because a voice that ends during the
    // update frees its list entry.
    std::vector<SoundChannel> channels;
    m_OneShots.ForEach(
        [&](AudioSourceOneShot* entry)
        {
            if (entry->channel.IsValid())
                channels.push_back(entry->channel);
        });
    m_VideoAudioChannels.ForEach(
        [&](VideoAudioChannel* entry)
        {
            if (entry->channel.IsValid())
                channels.push_back(entry->channel);
        });
    if (m_Channel.IsValid())
        channels.push_back(m_Channel);
    for (const SoundChannel& channel : channels)
        if (SoundChannelInstance* instance = channel.Get())
            UpdateChannel3D(*instance);
}

// One key means a constant, returned without sampling. With a MaxDistance of 0, u is no usable
// number, so the first key's value is returned then as well. An empty curve gives 0.
float AudioSource::CurveValue(const AnimationCurve& curve, float u) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Sample(u);
    return curve.GetKey(0).value;
}

int32_t AudioSource::ReverbRoomForMix(float mix)
{
    if (mix > 1.1f)
        return static_cast<int32_t>((1.1f - 1.0f) * 10000.0f);
    if (mix > 1.0f)
        return static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return static_cast<int32_t>(std::log10(mix) * 2000.0f);
    return -10000;
}

// Sends position, velocity, blend, spread, pan, reverb and Doppler pitch to one voice. It also
// fills the spatializer's data and sets the volume again, since both depend on where the source
// and the listener are.
void AudioSource::UpdateChannel3D(SoundChannelInstance& channel)
{
    // A channel the kit no longer knows is left alone.
    bool playing = false;
    if (channel.isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    // A weak handle, read back in the Doppler step below in case the voice has ended by then.
    SoundChannel keep = channel.GetChannel();
    const Vector3f position = GetWorldPosition();
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    Velto::Component* rigidbody = AudioSourceRigidbody(GetGameObject());
    IPhysics* physics = ModuleRegistry::Physics();
    if (rigidbody != nullptr && physics != nullptr)
        velocity = physics->GetRigidbodyVelocity(reinterpret_cast<Rigidbody*>(rigidbody));
    else if (const TimeManager* time = TimeManagerInstance())
        velocity = (position - m_LastPosition) * time->GetActiveClock().inverseDeltaTime;
    const FMOD_VECTOR kitPosition = AudioSourceVector(position);
    const FMOD_VECTOR kitVelocity = AudioSourceVector(velocity);
    channel.set3DAttributes(&kitPosition, &kitVelocity);

    AudioListener* listener = AudioSourceListener();
    const float distance = listener != nullptr ? Magnitude(position - listener->GetPosition()) : 0.0f;
    // The curves are sampled over distance / MaxDistance, so 1 is the far end.
    const float u = distance / MaxDistance;
    const float spatialBlend = AudioSourceClamp(CurveValue(panLevelCustomCurve, u), 0.0f, 1.0f);
    const float spread = AudioSourceClamp(CurveValue(spreadCustomCurve, u), 0.0f, 1.0f);
    const float pan = AudioSourceClamp(Pan2D, -1.0f, 1.0f);
    if (m_SpatializerDSP != nullptr)
    {
        // The plugin does the positioning, so the kit's own panning is made neutral. The real
        // blend, spread and pan reach the plugin through its data below.
        channel.set3DPanLevel(0.0f);
        channel.set3DSpread(spread * 360.0f);
        channel.setPan(0.0f);
    }
    else
    {
        channel.set3DPanLevel(spatialBlend);
        channel.set3DSpread(spread * 360.0f);
        channel.setPan(pan);
    }
    auto* spatializerData = static_cast<AudioSpatializerData*>(m_SpatializerData);
    if (spatializerData != nullptr)
    {
        spatializerData->spatialBlend = spatialBlend;
        spatializerData->spread = spread * 360.0f;
        spatializerData->stereoPan = pan;
    }

    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    // The properties are read first, so that writing them back changes nothing but Room.
    channel.getReverbProperties(&reverb);
    reverb.Room = -10000;
    // A spatialized source, or one that bypasses reverb zones, stays at -10000 and sends nothing
    // to the reverb.
    if (m_SpatializerData == nullptr && !BypassReverbZones)
        reverb.Room = ReverbRoomForMix(CurveValue(reverbZoneMixCustomCurve, u));
    channel.setReverbProperties(&reverb);

    float doppler = 1.0f;
    AudioManager* manager = GetAudioManagerPtr();
    // Without a listener, or with no blend or Doppler level, the pitch factor stays 1.
    if (listener != nullptr && spatialBlend > 0.0f && DopplerLevel > 0.0f && manager != nullptr)
        doppler = DopplerPitch(spatialBlend, manager->m_DopplerFactor, DopplerLevel, position, velocity,
                               listener->GetPosition(), listener->GetVelocity());
    if (SoundChannelInstance* instance = keep.Get())
    {
        instance->m_DopplerPitch = doppler;
        instance->UpdatePitch();
    }
    if (m_SpatializerDSP != nullptr && spatializerData != nullptr)
    {
        const Matrix4x4f source = GetGameObject()->GetTransform()->GetLocalToWorldMatrix();
        const Matrix4x4f& heard = listener != nullptr ? listener->GetWorldToLocalMatrix() : source;
        std::memcpy(spatializerData->sourceMatrix, source.m_Data, sizeof(spatializerData->sourceMatrix));
        std::memcpy(spatializerData->listenerMatrix, heard.m_Data, sizeof(spatializerData->listenerMatrix));
    }
    m_LastPosition = position;
    // The attenuation follows the distance, and SetVolume reads the spatialBlend written to the
    // data above, so this call has to come after it.
    SetVolume(m_Volume);
}

float AudioSource::DopplerPitch(float spatialBlend, float dopplerFactor, float dopplerLevel,
                                const Vector3f& sourcePosition, const Vector3f& sourceVelocity,
                                const Vector3f& listenerPosition, const Vector3f& listenerVelocity)
{
    // Takes the speed at which source and listener move apart along the line between them. Parting
    // at 34 gives (340 - 34) / 340 = 0.9, closing at 34 gives 1.1, with both factors at 1. A blend
    // of 0.5 halves the effect, to 0.95 and 1.05. At the same spot there is no direction and the
    // speed counts as 0.
    const Vector3f offset = sourcePosition - listenerPosition;
    const float d = Magnitude(offset);
    const float speed = d > 0.0f ? Dot(sourceVelocity - listenerVelocity, offset) / d : 0.0f;
    const float factor = (340.0f - dopplerFactor * dopplerLevel * speed) / 340.0f;
    // The lower bound keeps the factor positive when the two part at 340 or faster.
    return 1.0f - spatialBlend + spatialBlend * std::max(factor, 1e-6f);
}

float AudioSource::EvaluateRolloff(float distance) const
{
    float attenuation = 1.0f;
    switch (rolloffMode)
    {
    case kRolloffLogarithmic:
    {
        AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
        float x = distance;
        // The scale stretches the part of the distance beyond MinDistance. With a minimum of 1,
        // distance 4 gives 1 / 4 = 0.25; a scale of 2 makes x = 1 + 2 * 3 = 7, which gives about
        // 0.14. Closer than the minimum the quotient exceeds 1 and is clamped below.
        if (scale != 1.0f && MinDistance < x)
            x = MinDistance + scale * (x - MinDistance);
        attenuation = MinDistance / std::max(x, 1e-6f);
        break;
    }
    case kRolloffLinear:
        // With a range from 1 to 500, distance 250.5 gives 249.5 / 499 = 0.5. Beyond MaxDistance
        // the value is negative and is clamped to 0; equal distances would divide by 0 and give 1
        // instead.
        attenuation = MaxDistance - MinDistance > 0.0f ? (MaxDistance - distance) / (MaxDistance - MinDistance) : 1.0f;
        break;
    case kRolloffCustom:
        attenuation = MaxDistance > 0.0f ? rolloffCustomCurve.Sample(distance / MaxDistance) : 1.0f;
        break;
    default:
        break;
    }
    return AudioSourceClamp(attenuation, 0.0f, 1.0f);
}

float AudioSource::GetAttenuation() const
{
    AudioListener* listener = AudioSourceListener();
    const float distance = listener != nullptr ? Magnitude(GetWorldPosition() - listener->GetPosition()) : 0.0f;
    // The built-in rolloff is the starting value. A spatializer with its own distance callback
    // gets it as input and may replace it.
    float attenuation = EvaluateRolloff(distance);
    const auto* data = static_cast<const AudioSpatializerData*>(m_SpatializerData);
    void* state = nullptr;
    if (m_SpatializerDSP != nullptr && data != nullptr && data->distanceAttenuation != nullptr &&
        m_SpatializerDSP->getUserData(&state) == FMOD_OK && state != nullptr)
    {
        float out = attenuation;
        // A result of 0 means success; on any other the built-in value stays. Because out starts
        // with that value, a callback that writes nothing changes nothing.
        if (data->distanceAttenuation(static_cast<AudioEffectState*>(state), distance, attenuation, &out) == 0)
            attenuation = out;
    }
    return attenuation;
}

float AudioSource::RolloffCallback(FMOD_CHANNEL* channel, float /*distance*/)
{
    // FMOD calls this with a bare channel, so the source is found through the channel's user data.
    // The distance argument is ignored, since GetAttenuation measures from the listener itself.
    // Every case without a usable source returns 1, which is no attenuation.
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return 1.0f;
    auto* record = static_cast<SoundUserDataGeneric*>(userData);
    // The tag shows that the record belongs to a SoundChannelInstance; without this check the cast
    // below could read another type's memory.
    if (record->tag != SoundUserDataTag(kSoundChannelUserDataString) || record->owner == nullptr)
        return 1.0f;
    auto* instance = static_cast<SoundChannelInstance*>(record->owner);
    AudioSource* source = instance->m_AudioSource;
    // A spatialized source gets its attenuation in SetVolume; returning it here as well would
    // apply it twice.
    if (source == nullptr || source->m_SpatializerDSP != nullptr)
        return 1.0f;
    return source->GetAttenuation();
}

// ---- Serialization ------------------------------------------------------------

void AudioSource::BuildVersion1Rolloff(float minVolume, float maxVolume, float rolloffFactor)
{
    // Turns the volume limits and rolloff factor of version 1 data into a custom curve. With
    // volume 1, factor 1 and limits 0 and 1, distance 4 gives r = 4 and a gain of 0.25. When r is
    // not positive the volume is used undivided, so a short distance cannot give a negative gain.
    const float volume = m_Volume;
    auto gain = [&](float d)
    {
        const float r = (d - 1.0f) * rolloffFactor + 1.0f;
        return std::max(minVolume, std::min(maxVolume, volume * (r > 0.0f ? 1.0f / r : 1.0f)));
    };
    // Old keys are cleared first, so the result does not depend on what the curve held before.
    rolloffCustomCurve.RemoveKeys(0, rolloffCustomCurve.GetKeyCount());
    rolloffCustomCurve.InsertKey(Keyframe(0.0f, gain(0.0f)));
    // Each step doubles, which puts the keys close together near the source, where the gain
    // changes fastest. For a MaxDistance of 500 they run 0.1, 0.2, 0.4 and so on to 409.6, which
    // is 13 keys between the two ends.
    for (float t = 0.1f; t < MaxDistance; t *= 2.0f)
    {
        const float h = gain(t);
        // The slopes are differences over a tenth of the distance, one to each side, so the curve
        // follows the gain even at a bend where a limit sets in.
        const float e = t / 10.0f;
        Keyframe key(t, h);
        key.inSlope = (h - gain(t - e)) / e;
        key.outSlope = (gain(t + e) - h) / e;
        rolloffCustomCurve.InsertKey(key);
    }
    rolloffCustomCurve.InsertKey(Keyframe(MaxDistance, gain(MaxDistance)));
}

template <typename TransferFunction>
void AudioSource::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // Field names, their order and the alignment steps below make up the stored form. A change to
    // them needs a new version number here and a branch that still reads the old data.
    TransferSetVersion(transfer, 4);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Read later by CheckConsistency, which then takes 2D or 3D from the clip.
        if (!transfer.IsCurrentVersion())
            m_NeedsUpgrade = true;
        if (transfer.IsVersion(1))
        {
            // These values have no field in the class any more; they are read into locals and live
            // on only in the curve built below.
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
            TransferField(transfer, "m_audioClip", m_audioClip);
            TransferField(transfer, "m_PlayOnAwake", m_PlayOnAwake);
            TransferField(transfer, "m_Volume", m_Volume);
            TransferField(transfer, "m_Pitch", m_Pitch);
            TransferField(transfer, "m_MinVolume", minVolume);
            TransferField(transfer, "m_MaxVolume", maxVolume);
            TransferField(transfer, "m_RolloffFactor", rolloffFactor);
            TransferField(transfer, "Loop", Loop);
            BuildVersion1Rolloff(minVolume, maxVolume, rolloffFactor);
            rolloffMode = kRolloffCustom;
            // The rest of the function reads the newer layout, so version 1 data must not reach
            // it.
            return;
        }
    }
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Remapping deals with references to other objects, and these two are the ones visited;
        // the numbers, flags and curves below are passed over.
        TransferField(transfer, "OutputAudioMixerGroup", OutputAudioMixerGroup);
        TransferField(transfer, "m_audioClip", m_audioClip);
        return;
    }
    TransferField(transfer, "OutputAudioMixerGroup", OutputAudioMixerGroup);
    TransferField(transfer, "m_audioClip", m_audioClip);
    TransferField(transfer, "m_PlayOnAwake", m_PlayOnAwake);
    // Pads after the single bool, so that the floats that follow start on an aligned offset. The
    // later runs of bools end in the same way.
    TransferAlign(transfer);
    TransferField(transfer, "m_Volume", m_Volume);
    TransferField(transfer, "m_Pitch", m_Pitch);
    TransferField(transfer, "Loop", Loop);
    TransferField(transfer, "Mute", Mute);
    TransferField(transfer, "Spatialize", Spatialize);
    TransferField(transfer, "SpatializePostEffects", SpatializePostEffects);
    TransferAlign(transfer);
    TransferField(transfer, "Priority", Priority);
    TransferField(transfer, "DopplerLevel", DopplerLevel);
    TransferField(transfer, "MinDistance", MinDistance);
    TransferField(transfer, "MaxDistance", MaxDistance);
    TransferField(transfer, "Pan2D", Pan2D);
    TransferField(transfer, "rolloffMode", rolloffMode);
    TransferField(transfer, "BypassEffects", BypassEffects);
    TransferField(transfer, "BypassListenerEffects", BypassListenerEffects);
    TransferField(transfer, "BypassReverbZones", BypassReverbZones);
    TransferAlign(transfer);
    TransferField(transfer, "rolloffCustomCurve", rolloffCustomCurve);
    TransferField(transfer, "panLevelCustomCurve", panLevelCustomCurve);
    TransferField(transfer, "spreadCustomCurve", spreadCustomCurve);
    TransferField(transfer, "reverbZoneMixCustomCurve", reverbZoneMixCustomCurve);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Version 2 stored these curves over distance; later versions over
        // distance / MaxDistance.
        if (transfer.IsVersion(2) && MaxDistance != 0.0f)
        {
            // Comes after MaxDistance has been read, since it is the divisor. With 500, a key at
            // distance 250 moves to 0.5.
            const float factor = 1.0f / MaxDistance;
            rolloffCustomCurve.ScaleTime(factor);
            panLevelCustomCurve.ScaleTime(factor);
            spreadCustomCurve.ScaleTime(factor);
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(AudioSource)
