#include "Runtime/Audio/AudioClip.h"

#include <cctype>
#include <string>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(SampleClip, "SampleClip", "", 271, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(AudioClip, "AudioClip", "", 83, kClassFlagsNone)

namespace
{
std::atomic<AudioClipLoadingThreadHook> s_AudioClipLoadingThreadHook{nullptr};

bool AudioClipAudioEnabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled();
}

void AudioClipOpenOnLoadingThread(AudioClip* clip)
{
    clip->OnLoadingThreadLoaded();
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

int SoundTypeFromName(const char* name)
{
    if (name == nullptr)
        return 0;
    std::string text = name;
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
    m_WeakShared = AudioWeakCreate(this);
}

SampleClip::~SampleClip()
{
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
        m_WeakShared->target = nullptr;
        AudioWeakDrop(m_WeakShared);
        m_WeakShared = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (!AudioClipAudioEnabled())
        return SoundHandle::kLoadStateNone;
    SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance != nullptr ? instance->GetLoadState() : SoundHandle::kLoadStateNone;
}

bool SampleClip::LoadSoundData()
{
    if (!AudioClipAudioEnabled())
        return true;
    OpenSound();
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

AudioClip::~AudioClip() = default;

template <typename TransferFunction>
void AudioClip::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_LoadType", m_LoadType);
    TransferField(transfer, "m_Channels", m_Channels);
    TransferField(transfer, "m_Frequency", m_Frequency);
    TransferField(transfer, "m_BitsPerSample", m_BitsPerSample);
    TransferField(transfer, "m_Length", m_Length);
    TransferField(transfer, "m_IsTrackerFormat", m_IsTrackerFormat);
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
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8)
                         ? (FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL)
                         : (FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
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
    int32_t loadType = m_LoadType;
    if (m_Channels >= 3)
    {
        if (loadType == 1 && m_CompressionFormat != 0)
            loadType = 2;
    }
    else if (loadType == 2 && m_Length < 0.5f)
        loadType = 1;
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
    if ((CalculateFMODMode() & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == 1))
        return kSoundFlagSinglePlayback;
    return 0;
}

void AudioClip::OpenSound()
{
    if (!AudioClipAudioEnabled() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), GetSoundFlags(), this);
}

void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty() && GetAudioManagerPtr() != nullptr)
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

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
    if (!m_Sound.IsValid())
        OpenSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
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
    return static_cast<unsigned int>(m_Frequency);
}

float AudioClip::GetLengthSeconds() const
{
    return m_Length;
}

void AudioClip::OnLoadingThreadLoaded()
{
    if (!AudioClipAudioEnabled() || !m_PreloadAudioData || m_LoadType == 2 || m_Resource.m_Source.empty() ||
        m_PendingSound != nullptr)
        return;
    CreateFMODSoundInstance(&m_PendingSound, m_Resource.m_Source.c_str(), CalculateFMODMode(), this,
                            static_cast<uint32_t>(m_Resource.m_Size), static_cast<uint32_t>(m_Resource.m_Offset),
                            nullptr);
}

void AudioClip::PostReadHook()
{
    if (AudioClipLoadingThreadHook hook = GetAudioClipLoadingThreadHook())
        hook(&AudioClipOpenOnLoadingThread, this);
}

void AudioClip::OnLoaded(int32_t /*loadMode*/)
{
    if (m_PendingSound != nullptr)
    {
        SoundHandle::Instance* pending = m_PendingSound;
        m_PendingSound = nullptr;
        if (SoundManager* manager = GetSoundManager())
            m_Sound = manager->IntegrateFMODSound(pending, m_Resource, GetSoundFlags(), m_SubsoundIndex,
                                                  SoundHandle::kLoadStateLoadingContainer);
        else
            DeleteLabeled(pending, kMemAudio);
        return;
    }
    if (m_PreloadAudioData && m_LoadType != 2)
        ReopenSound();
}

void AudioClip::CleanupBeforeDestroy()
{
    ReleaseSound();
    if (m_PendingSound != nullptr)
    {
        DeleteLabeled(m_PendingSound, kMemAudio);
        m_PendingSound = nullptr;
    }
    Super::CleanupBeforeDestroy();
}
