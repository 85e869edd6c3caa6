/*
 * Runs the kit's sound system: creates it from the project's audio settings, builds its channel
 * groups, and drives the lists of sources, listeners, mixers and reverb zones. OnLoaded starts the
 * system or, when a setting that needs a restart differs from the copy in m_Active, has
 * ReloadSoundSystem close and rebuild it. Update moves scheduled sources to the playing list,
 * updates the lists and then calls the kit's own update. Device changes arrive through
 * SystemCallback, which tries the device and leaves flags for Update to act on. s_AudioHostState
 * is shared with the mixing thread, where MasterDSPRead advances its clock.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cstring>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffect.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ReverbZoneComponent.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"

VELTO_IMPLEMENT_OBJECT_CLASS(AudioManager, "AudioManager", "", 11, kClassFlagsNone)

namespace
{
// The master DSP holds a pointer to this as its user data, so it must outlive the kit's system,
// which static storage ensures. MasterDSPRead advances dspClock on the mixing thread, while Update
// writes sampleRate and flags.
AudioHostState s_AudioHostState;
class NullAudioPlayerSettingService final : public IAudioPlayerSettingService
{
public:
    // Answering 0 for each name makes InitializeOutputDriver choose category 1 with mixWithOthers
    // on.
    int32_t GetPlayerSettingByName(const char*, bool* found) override
    {
        LogServiceSkippedOnce("AudioManager: no AudioPlayerSettings, audio session settings read as 0");
        *found = false;
        return 0;
    }
};
NullAudioPlayerSettingService s_NullAudioPlayerSetting;
OwnerServiceSlot<IAudioPlayerSettingService> s_AudioPlayerSettingSlot("AudioPlayerSettings", s_NullAudioPlayerSetting);

// The kit's debug level this module asks for; the kit has no debug switch.
constexpr FMOD_DEBUGLEVEL kAudioWantedDebugLevel = 0x09000000;

// FMOD failures that do not stop the work are logged in one format: the
// source, the line, the call as written and the kit's text.
#define AUDIO_FMOD_CHECK(call)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        const FMOD_RESULT audioCheckResult = (call);                                                                   \
        if (audioCheckResult != FMOD_OK)                                                                               \
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s(%d) : Error executing %s (%s)",                     \
                            "Runtime/Audio/AudioManager", __LINE__, #call, FMOD_ErrorString(audioCheckResult));        \
    } while (0)

// The same report for a call whose result decides what follows: true when
// the call succeeded.
bool AudioFMODSucceeded(FMOD_RESULT result, int line, const char* call)
{
    if (result == FMOD_OK)
        return true;
    EngineLogFormat(__FILE__, line, kLogModeError, "%s(%d) : Error executing %s (%s)", "Runtime/Audio/AudioManager",
                    line, call, FMOD_ErrorString(result));
    return false;
}
// The line and the text of the call are taken where the macro is used, so the log names that place
// and not the helper.
#define AUDIO_FMOD_OK(call) AudioFMODSucceeded((call), __LINE__, #call)

// Only the low 16 bits pick the label, and they must equal one case exactly: 3, the bits of 1 and
// 2 together, goes to the default. Allocating, resizing and freeing all derive the label from the
// type the kit passes, so a block is freed under its own label as long as the kit repeats the
// type.
MemoryLabel AudioLabelForKitMemory(FMOD_MEMORY_TYPE type)
{
    switch (type & 0xFFFF)
    {
    case 1:
    case 2:
        return kMemFMODStream;
    case 4:
        return kMemFMODSample;
    case 8:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* AudioKitAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* /*source*/)
{
    return AllocateLabeled(size, 16, AudioLabelForKitMemory(type), 0, __FILE__, __LINE__);
}

void* AudioKitRealloc(void* pointer, unsigned int size, FMOD_MEMORY_TYPE type, const char* /*source*/)
{
    return ReallocateLabeled(pointer, size, 16, AudioLabelForKitMemory(type), 0, __FILE__, __LINE__);
}

void AudioKitFree(void* pointer, FMOD_MEMORY_TYPE type, const char* /*source*/)
{
    if (pointer != nullptr)
        FreeLabeled(pointer, AudioLabelForKitMemory(type));
}

// Sound names come from data. They are confined to the data folder and the
// mounted archives: an absolute name or a ".." component is refused, so a
// clip cannot make the kit read any file of the machine.
bool AudioNameStaysInData(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\' || name[0] == '~')
        return false;
    // Walks the name one component at a time, with both kinds of slash as separators. In "a/../b"
    // the second part is two characters long and both are dots, so the name is refused; "a/..b"
    // passes, since its second part has three characters.
    const char* part = name;
    while (*part != '\0')
    {
        const char* end = part;
        while (*end != '\0' && *end != '/' && *end != '\\')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end == '\0' ? end : end + 1;
    }
    return true;
}

FMOD_RESULT AudioFileOpen(const char* name, int /*unicode*/, unsigned int* filesize, void** handle, void** /*userdata*/)
{
    if (!AudioNameStaysInData(name))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Audio: refused to open '%s' outside the data folder",
                        name != nullptr ? name : "");
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // The object is built in place in labelled memory, so whoever ends its life must run the
    // destructor and free the block by hand. That is this function when the open fails, and
    // AudioFileClose once the accessor has been handed to the kit through handle.
    auto* accessor = static_cast<FileAccessor*>(
        NewLabeled(sizeof(FileAccessor), kMemAudio, alignof(FileAccessor), __FILE__, __LINE__));
    if (accessor == nullptr)
        return FMOD_ERR_MEMORY;
    new (accessor) FileAccessor();
    const core::string absolute = FileSystemInstance()->ToAbsolutePath(name);
    if (!accessor->OpenPath(absolute.c_str(), kFileModeRead, 0))
    {
        accessor->~FileAccessor();
        FreeLabeled(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    *filesize = static_cast<unsigned int>(std::min<uint64_t>(accessor->Size(), 0xFFFFFFFFu));
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT AudioFileClose(void* handle, void* /*userdata*/)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    auto* accessor = static_cast<FileAccessor*>(handle);
    // The result is kept aside so that the accessor is destroyed and freed even when Close fails;
    // the kit does not get a second chance to close it.
    const bool closed = accessor->Close();
    accessor->~FileAccessor();
    FreeLabeled(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesread, void* /*userdata*/)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &read))
        return FMOD_ERR_FILE_BAD;
    *bytesread = static_cast<unsigned int>(read);
    // A short read still delivers its data: with 1000 bytes left and 4096 asked for, bytesread is
    // 1000 and the result is end of file, which tells the kit that no more follows.
    return read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioFileSeek(void* handle, unsigned int position, void* /*userdata*/)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(position, kSeekFromStart) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioSystemCallbackTrampoline(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2)
{
    return static_cast<FMOD_RESULT>(AudioManager::SystemCallback(system, type, data1, data2));
}

// Runs on the kit's mixing thread: counts the clock and passes the block on.
FMOD_RESULT MasterDSPRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels,
                          int /*outchannels*/)
{
    // The length counts sample frames, not floats: a stereo block of 1024 frames adds 1024 to the
    // clock and copies 2048 floats. The copy is needed because this unit sits in the master chain,
    // and what it does not write to out is not heard.
    void* userData = nullptr;
    state->instance->getUserData(&userData);
    if (auto* host = static_cast<AudioHostState*>(userData))
        host->dspClock += length;
    std::memcpy(out, in, sizeof(float) * length * static_cast<size_t>(inchannels));
    return FMOD_OK;
}

float AudioClampFloat(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

int32_t AudioPlayerSetting(const char* name)
{
    bool found = false;
    // The found flag is dropped; callers go by the returned number alone.
    return s_AudioPlayerSettingSlot.Get().GetPlayerSettingByName(name, &found);
}

// The session record passed to init (the phone's audio session parameters).
struct AudioSessionRecord
{
    int32_t category;
    bool forceSpeakerOutput;
    bool mixWithOthers;
};
} // namespace

AudioHostState& GetAudioHostState()
{
    return s_AudioHostState;
}

OwnerServiceSlot<IAudioPlayerSettingService>& AudioPlayerSettingServiceSlot()
{
    return s_AudioPlayerSettingSlot;
}

// Compares the configured name with the refreshed spatializer handles, looking at no more than 64
// of them. out is written only on a match, so the caller's handle stays as it was when the answer
// is false.
bool AudioManager::FindSpatializerPlugin(AudioEffectHandle& out) const
{
    if (m_SpatializerPlugin.empty())
        return false;
    AudioEffectHandle found[64];
    const uint32_t count = CollectSpatializerDefinitions(found, 64);
    for (uint32_t i = 0; i < count; ++i)
        if (m_SpatializerPlugin == found[i].GetName())
        {
            out = found[i];
            return true;
        }
    return false;
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerFromTable(kAudioManagerSlot));
}

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

AudioManager::~AudioManager() = default;

// Restores the project settings and clears both device identifiers. The running system, the lists
// and m_Active are left alone, so the restored values reach the kit only at a later OnLoaded.
void AudioManager::Reset()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    std::memset(m_PreferredDeviceIdentifier, 0, sizeof(m_PreferredDeviceIdentifier));
    std::memset(m_CurrentDeviceIdentifier, 0, sizeof(m_CurrentDeviceIdentifier));
}

// InitializeOutputDriver runs this before the settings reach the kit. A sample rate or buffer size
// of 0 is in range and selects the value the kit itself reports. Voice counts start at 1, so a
// stored 0 becomes 1, and 5000 virtual voices become 4095.
void AudioManager::CheckConsistency()
{
    m_Volume = AudioClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = AudioClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = AudioClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

template <typename TransferFunction>
void AudioManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The fields below are numbers, flags and a string with no object reference among them, so a
    // pass that remaps ids has nothing to do here.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_Volume", m_Volume);
    TransferField(transfer, "Rolloff Scale", m_RolloffScale);
    TransferField(transfer, "Doppler Factor", m_DopplerFactor);
    TransferField(transfer, "Default Speaker Mode", m_DefaultSpeakerMode);
    TransferField(transfer, "m_SampleRate", m_SampleRate);
    TransferField(transfer, "m_DSPBufferSize", m_DSPBufferSize);
    TransferField(transfer, "m_VirtualVoiceCount", m_VirtualVoiceCount);
    TransferField(transfer, "m_RealVoiceCount", m_RealVoiceCount);
    TransferField(transfer, "m_SpatializerPlugin", m_SpatializerPlugin);
    // The string before this has no fixed length, and the two flags further down are single bytes;
    // aligning after each group lets the next data start on an aligned position.
    TransferAlign(transfer);
    TransferField(transfer, "m_DisableAudio", m_DisableAudio);
    TransferField(transfer, "m_VirtualizeEffects", m_VirtualizeEffects);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(AudioManager)

void AudioManager::SetLastError(int32_t code)
{
    m_LastErrorCode = code;
    m_LastErrorText = FMOD_ErrorString(static_cast<FMOD_RESULT>(code));
}

// Where AUDIO_FMOD_CHECK only logs, this also keeps the code and its text as the last error and
// answers false, so a setup step can stop on it. A success leaves an earlier error in place.
bool AudioManager::ReportInitError(const char* step, int result)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorCode = result;
    m_LastErrorText = FMOD_ErrorString(static_cast<FMOD_RESULT>(result));
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s%s", step, m_LastErrorText.c_str());
    return false;
}

// OnLoaded compares the settings with this copy to decide on a restart. A compared setting that
// was not copied here would look changed at each load and restart the system every time.
void AudioManager::CopySettingsToActive()
{
    m_Active.speakerMode = m_DefaultSpeakerMode;
    m_Active.sampleRate = m_SampleRate;
    m_Active.dspBufferSize = m_DSPBufferSize;
    m_Active.virtualVoices = m_VirtualVoiceCount;
    m_Active.realVoices = m_RealVoiceCount;
    m_Active.virtualizeEffects = m_VirtualizeEffects;
}

bool AudioManager::InitializeSoundSystem()
{
    if (m_DisableAudio)
        return false;
    FMOD_DEBUGLEVEL level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != kAudioWantedDebugLevel &&
        FMOD::Debug_SetLevel(kAudioWantedDebugLevel) == FMOD_ERR_UNSUPPORTED)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "This version of FMOD does not support debug output. Please rebuild Velto with the Debug "
                        "(-D postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    }
    // A reload keeps the closed system object, so this block runs only when there is none. The
    // allocator hooks have to go in before System_Create, because the kit takes them only before
    // it has allocated anything.
    if (m_FMODSystem == nullptr)
    {
        FMOD::Memory_Initialize(nullptr, 0, &AudioKitAlloc, &AudioKitRealloc, &AudioKitFree, FMOD_MEMORY_ALL);
        if (!ReportInitError("FMOD failed to initialize ... ", FMOD::System_Create(&m_FMODSystem)))
            return false;
        m_FMODSystem->setFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead, &AudioFileSeek, nullptr, nullptr,
                                    -1);
    }
    unsigned int version = 0;
    AUDIO_FMOD_CHECK(m_FMODSystem->getVersion(&version));
    if (!ReportInitError("FMOD failed to initialize ... ",
                         m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES)))
        return false;
    if (!ReportInitError("FMOD failed to setup system callbacks ... ",
                         m_FMODSystem->setCallback(&AudioSystemCallbackTrampoline)))
        return false;
    if (!ReportInitError("FMOD failed to setup channel callbacks ... ",
                         m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback)))
        return false;
    // Without a usable output the system is closed, released and set to null, and audio is
    // disabled. Later OnLoaded calls then return at once, and the methods that test m_FMODSystem
    // do nothing.
    if (!InitializeOutputDriver())
    {
        CloseSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!ReportInitError("FMOD failed to setup channel groups ... ",
                         m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster)))
        return false;
    m_FMODSystem->getSoftwareFormat(&s_AudioHostState.sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_FMODSystem->getDSPBufferSize(&s_AudioHostState.dspBufferLength, nullptr);
    // The clock gets its start value before the master DSP exists. From then on MasterDSPRead adds
    // to it on the mixing thread, and a store made later could wipe out blocks already counted.
    s_AudioHostState.dspClock = GetDSPClock();

    FMOD_DSP_DESCRIPTION master{};
    std::strncpy(master.name, "MasterDSP", sizeof(master.name) - 1);
    master.read = &MasterDSPRead;
    master.userdata = &s_AudioHostState;
    AUDIO_FMOD_CHECK(m_FMODSystem->createDSP(&master, &m_MasterDSP));
    if (m_MasterDSP != nullptr)
        AUDIO_FMOD_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr));

    // Two branches hang under the master group, FX and NoFX, and in each the UseVol group sits
    // inside the IgnoreVol one. The listener volume is set on the two inner groups only, so what
    // plays directly in an outer group is not scaled by it. Listener filters at the head of
    // FX_IgnoreVol reach both FX groups and neither of the NoFX ones.
    const char* groupStep = "FMOD failed to setup channel groups ... ";
    if (!ReportInitError(groupStep, m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol)) ||
        !ReportInitError(groupStep, m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol)) ||
        !ReportInitError(groupStep,
                         m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol)) ||
        !ReportInitError(groupStep, m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol)) ||
        !ReportInitError(groupStep, m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol)) ||
        !ReportInitError(groupStep, m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol)) ||
        !ReportInitError(groupStep, m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol)) ||
        !ReportInitError(groupStep, m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol)))
        return false;
    RerouteSFXReverb();
    // InitializeOutputDriver may have lowered m_Active.speakerMode to what the driver offers.
    // Copying again puts the requested mode back, as OnLoaded compares with the request: with 6
    // requested and 2 offered, the two would differ at each load and cause a reload every time.
    CopySettingsToActive();
    m_SoundManager = NewObjectLabeled<SoundManager>(kMemAudio, __FILE__, __LINE__, m_FMODSystem);
    return true;
}

bool AudioManager::InitializeOutputDriver()
{
    CheckConsistency();
    int drivers = 0;
    const FMOD_RESULT counted = m_FMODSystem->getNumDrivers(&drivers);
    const bool countedOk = ReportInitError("FMOD failed to get number of drivers ... ", counted);
    if (!countedOk)
        drivers = 0;
    // A failed count was turned into zero drivers above, so both cases end on the kit's silent
    // output and the engine can run on a machine without a sound device.
    if (drivers == 0 || m_DisableAudio)
    {
        if (!ReportInitError("FMOD failed to initialize nosound device ... ",
                             m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND)))
            return false;
    }
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    FMOD_SPEAKERMODE driverMode = FMOD_SPEAKERMODE_STEREO;
    if (!ReportInitError("FMOD failed to get driver capabilities ... ",
                         m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &driverMode)))
        return false;
    m_DriverSpeakerMode = driverMode;
    CopySettingsToActive();
    // The modes are compared as numbers: 6 requested on a driver that reports 2 gives 2, while 2
    // requested on a driver that reports 6 stays 2. A request of 7 is exempt and goes to the kit
    // as it is.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != 7)
        m_Active.speakerMode = m_DriverSpeakerMode;

    AudioSessionRecord session{};
    const bool mute = AudioPlayerSetting("muteOtherAudioSources") != 0;
    // Recording takes precedence over muting: category 4 when recording is prepared, otherwise 2
    // with muting and 1 without. Muting also turns mixWithOthers off, whichever category was
    // chosen.
    session.category = AudioPlayerSetting("Prepare IOS For Recording") != 0 ? 4 : (mute ? 2 : 1);
    session.forceSpeakerOutput = false;
    session.mixWithOthers = !mute;

    // Speaker mode, buffer size, software format and channel count are all set before init,
    // because the kit refuses to change them on an initialized system. This is why a change to one
    // of them needs a full reload.
    FMOD_RESULT result = m_FMODSystem->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(m_Active.speakerMode));
    if (result != FMOD_OK)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "FMOD could not set speaker mode to the one specified in the project settings. Falling back "
                        "to stereo.");
        result = m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
    }
    if (!ReportInitError("FMOD failed to set speaker mode ... ", result))
        return false;
    // Read once, before the size is changed for the first time. If the project used 1024 and is
    // then set to 0, the reload goes back to the kit's own length, where a fresh query could
    // answer 1024.
    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    int buffers = 0;
    if (!ReportInitError("FMOD failed to get number of DSP buffers", m_FMODSystem->getDSPBufferSize(nullptr, &buffers)))
        return false;
    const unsigned int length =
        m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!ReportInitError("FMOD failed to set DSP Buffer size ... ", m_FMODSystem->setDSPBufferSize(length, buffers)))
        return false;
    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!ReportInitError("FMOD failed to get driver capabilities ... ",
                         m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr)))
        return false;
    // A rate of 0 keeps the one the kit reported. A requested rate that the kit rejects as an
    // invalid parameter is tried again with the reported one, so an unusual project setting does
    // not cost the game its sound.
    result =
        m_FMODSystem->setSoftwareFormat(m_Active.sampleRate != 0 ? m_Active.sampleRate : rate, format, 0, 8, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!ReportInitError("FMOD failed to get driver capabilities ... ", result))
        return false;
    if (!ReportInitError("FMOD failed to set software channel count ... ",
                         m_FMODSystem->setSoftwareChannels(m_RealVoiceCount)))
        return false;
    // The virtual voice count becomes the kit's number of channels, while setSoftwareChannels
    // above limits how many are mixed. With the defaults of 512 and 32, 512 voices can be playing
    // and 32 of them are heard.
    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &session);
    if (result != FMOD_OK)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "FMOD failed to initialize the output device, attempting to initialize the null output.");
        // The second attempt uses the silent output. Only if that fails as well does the caller
        // give up and disable audio.
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &session);
    }
    return ReportInitError("FMOD failed to initialize ... ", result);
}

// Looks for the reverb unit among the inputs of the unit that the master group's head feeds. It is
// then hung two steps below that head, so its output passes through the master group's own units
// on the way out.
void AudioManager::RerouteSFXReverb()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    FMOD::DSP* head = nullptr;
    FMOD::DSP* parent = nullptr;
    FMOD::DSP* target = nullptr;
    // Each failing query is logged; a missing unit ends the routing.
    if (!AUDIO_FMOD_OK(m_ChannelGroup_FMODMaster->getDSPHead(&head)) || head == nullptr)
        return;
    if (!AUDIO_FMOD_OK(head->getOutput(0, &parent, nullptr)) || parent == nullptr)
        return;
    if (!AUDIO_FMOD_OK(head->getInput(0, &target, nullptr)) || target == nullptr)
        return;
    if (!AUDIO_FMOD_OK(target->getInput(0, &target, nullptr)) || target == nullptr)
        return;
    int count = 0;
    if (!AUDIO_FMOD_OK(parent->getNumInputs(&count)) || count == 0)
        return;
    // Walked from the last input: moving one away shifts the later ones down,
    // so a forward walk would pass over the input after each one moved.
    for (int n = count - 1; n >= 0; --n)
    {
        FMOD::DSP* input = nullptr;
        if (!AUDIO_FMOD_OK(parent->getInput(n, &input, nullptr)) || input == nullptr)
            continue;
        char name[32] = {};
        if (!AUDIO_FMOD_OK(input->getInfo(name, nullptr, nullptr, nullptr, nullptr)) ||
            std::strcmp(name, "SFX Reverb") != 0)
            continue;
        // Only the outputs are cut; whatever feeds the reverb stays connected to it.
        AUDIO_FMOD_CHECK(input->disconnectAll(false, true));
        AUDIO_FMOD_CHECK(target->addInput(input, nullptr));
    }
}

// Takes the system down to a closed object that still exists; the caller then either releases it
// or initializes it again. Everything that holds kit pointers lets go first, then the groups and
// the master DSP go, then the sound manager, and the kit is closed last.
void AudioManager::CloseSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    // Script filters keep their bypass for the restart.
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(MonoBehaviour::GetClassInfoStatic(), behaviours, false);
    // Read before anything below is released, because the flag lives in the DSP and is lost with
    // it. ReloadSoundSystem puts it back on the new unit.
    for (Object* object : behaviours)
        if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(object)->GetAudioCustomFilter())
            if (FMOD::DSP* dsp = filter->GetDSP())
                AUDIO_FMOD_CHECK(dsp->getBypass(&filter->m_SavedBypassState));
    // Every source lets go of its voices and groups before the kit closes, so
    // none keeps a group pointer into the closed system.
    {
        dynamic_array<Object*> sources(kMemTempAlloc);
        FindObjectsOfType(AudioSource::GetClassInfoStatic(), sources, false);
        for (Object* object : sources)
        {
            static_cast<AudioSource*>(object)->ReleaseVideoAudioChannels();
            static_cast<AudioSource*>(object)->ReleaseEffects();
        }
    }
    // Script filter DSPs belong to the closing system too, whether a source,
    // a listener or nobody chains them: each is released (and made again on
    // demand) so no filter keeps a unit of the closed system.
    for (Object* object : behaviours)
        if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(object)->GetAudioCustomFilter())
            filter->Release();
    // Every zone, listed or not: the kit's reverbs go with the closing system.
    {
        dynamic_array<Object*> zones(kMemTempAlloc);
        FindObjectsOfType(ReverbZoneComponent::GetClassInfoStatic(), zones, false);
        for (Object* object : zones)
            static_cast<ReverbZoneComponent*>(object)->ReleaseReverb();
    }
    {
        dynamic_array<Object*> mixers(kMemTempAlloc);
        FindObjectsOfType(AudioMixer::GetClassInfoStatic(), mixers, false);
        for (Object* object : mixers)
            static_cast<AudioMixer*>(object)->ReleaseRuntime();
    }
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol,
                                     &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol};
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            AUDIO_FMOD_CHECK((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        AUDIO_FMOD_CHECK(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    // The master group was handed out by the system and not created here, so it is only forgotten
    // and not released.
    m_ChannelGroup_FMODMaster = nullptr;
    if (m_SoundManager != nullptr)
    {
        // Deleted while the system it was built on is still open.
        DeleteLabeled(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_FMODSystem->close();
}

// Closes and restarts the system, then has its users build their kit objects again: sources,
// listeners, script filters and reverb zones. It finishes by telling the engine and the scripts
// that the configuration changed. With no system there is nothing to reload, and nobody is told.
void AudioManager::ReloadSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseSoundSystem();
    InitializeSoundSystem();
    {
        dynamic_array<Object*> sources(kMemTempAlloc);
        FindObjectsOfType(AudioSource::GetClassInfoStatic(), sources, false);
        for (Object* object : sources)
            object->OnLoaded(0);
    }
    m_Listeners.ForEach([](AudioListener* listener) { listener->AttachFilterDSPs(); });
    {
        dynamic_array<Object*> behaviours(kMemTempAlloc);
        FindObjectsOfType(MonoBehaviour::GetClassInfoStatic(), behaviours, false);
        for (Object* object : behaviours)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(object);
            AudioCustomFilter* filter = behaviour->GetAudioCustomFilter();
            // Scripts without a filter object are skipped, so this loop does not give them one.
            // For the others the DSP is fetched, or made if no source or listener has done so yet,
            // and takes over the bypass flag saved at closing.
            FMOD::DSP* dsp = filter != nullptr ? behaviour->GetOrCreateFilterDSP() : nullptr;
            if (dsp != nullptr)
                AUDIO_FMOD_CHECK(dsp->setBypass(filter->m_SavedBypassState));
        }
    }
    m_ReverbZones.ForEach([](ReverbZoneComponent* zone) { zone->CreateReverb(); });
    m_ConfigurationChanged = true;
    DispatchConfigurationChanged();
}

void AudioManager::OnLoaded(int32_t /*loadMode*/)
{
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitializeSoundSystem();
        m_ListenerPause = false;
        if (m_FMODSystem == nullptr)
            return;
        // Mixers loaded before the manager could not join its list then.
        dynamic_array<Object*> mixers(kMemTempAlloc);
        FindObjectsOfType(AudioMixer::GetClassInfoStatic(), mixers, false);
        for (Object* object : mixers)
            if (!static_cast<AudioMixer*>(object)->m_Node.IsLinked())
                AddMixer(static_cast<AudioMixer*>(object));
    }
    // These five take effect when the kit is initialized, so a change to one of them means a
    // reload. After a successful first start they match, because InitializeSoundSystem ends by
    // copying the settings to m_Active.
    if (m_Active.sampleRate != m_SampleRate || m_Active.dspBufferSize != m_DSPBufferSize ||
        m_Active.speakerMode != m_DefaultSpeakerMode || m_Active.virtualVoices != m_VirtualVoiceCount ||
        m_Active.realVoices != m_RealVoiceCount)
    {
        ReloadSoundSystem();
        // The reload may have found no usable output and dropped the system, and the calls below
        // need one.
        if (m_FMODSystem == nullptr)
            return;
    }
    else if (m_Active.virtualizeEffects != m_VirtualizeEffects)
    {
        // The flag is read by every source's effect activity: the new value
        // goes in first, then each playing source applies it.
        m_Active.virtualizeEffects = m_VirtualizeEffects;
        m_PlayingSources.ForEach([](AudioSource* source) { source->UpdateEffectActivity(true); });
    }
    // Each load puts the project's volume back over a value set through SetListenerVolume.
    m_CurrentVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol != nullptr)
        AUDIO_FMOD_CHECK(m_ChannelGroup_FX_UseVol->setVolume(m_CurrentVolume));
    if (m_ChannelGroup_NoFX_UseVol != nullptr)
        AUDIO_FMOD_CHECK(m_ChannelGroup_NoFX_UseVol->setVolume(m_CurrentVolume));
    // The rolloff scale is not among the settings compared above; the kit accepts it while
    // running, so it is simply passed on at each load.
    AUDIO_FMOD_CHECK(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // With hi 1 and lo 5 the result is 4294967301.
    return (uint64_t{hi} << 32) | lo;
}

// The order counts. Scheduled sources are moved first, so one that starts now is updated in this
// same frame, and listeners go ahead of sources. The kit's update comes after all of them, so it
// works with positions from one and the same frame.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    {
        const TimeManager* time = TimeManagerInstance();
        const float delta = time != nullptr ? time->GetFrameClock().deltaTime : 0.0f;
        const float unscaled = time != nullptr ? time->GetFrameClock().unscaledDeltaTime : 0.0f;
        // Mixers in normal time mode follow the scaled clock; the others get the unscaled delta
        // and keep moving when game time is slowed or stopped.
        m_Mixers.ForEach([&](AudioMixer* mixer)
                         { mixer->Update(mixer->m_UpdateMode == AudioMixer::kUpdateNormalTime ? delta : unscaled); });
    }
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioListener* listener) { listener->Update(); });
    m_PlayingSources.ForEach([](AudioSource* source) { source->Update(); });
    m_ReverbZones.ForEach([](ReverbZoneComponent* zone) { zone->Update(); });
    m_FMODSystem->getSoftwareFormat(&s_AudioHostState.sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Replaces the two low bits, the ones an effect state copies as its host flags. Bit 0 is on
    // from here and bit 1 follows the player pause, which gives 1 while running and 3 while
    // paused; higher bits keep their value.
    s_AudioHostState.flags = (s_AudioHostState.flags & ~3u) | 1u | (m_PlayerPause ? 2u : 0u);
    AUDIO_FMOD_CHECK(m_FMODSystem->update());
    // SystemCallback only asks for the reset. It is carried out here, after the kit's update has
    // returned, because closing the system from within one of its own callbacks would take it away
    // while the kit is still using it.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ReloadSoundSystem();
    }
    // Delivers changes flagged by SystemCallback or SetOutputDevice. After a reload in this frame
    // the flag has been cleared already, so the same change is not reported twice.
    DispatchConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    m_Listeners.ForEach([](AudioListener* listener) { listener->FixedUpdate(); });
    m_PlayingSources.ForEach([](AudioSource* source) { source->FixedUpdate(); });
}

// Without a system the call is dropped and m_CurrentVolume keeps its old value, so the volume has
// to be set again once the system runs.
void AudioManager::SetListenerVolume(float volume)
{
    if (m_FMODSystem == nullptr)
        return;
    if (m_ChannelGroup_FX_UseVol != nullptr)
        AUDIO_FMOD_CHECK(m_ChannelGroup_FX_UseVol->setVolume(volume));
    if (m_ChannelGroup_NoFX_UseVol != nullptr)
        AUDIO_FMOD_CHECK(m_ChannelGroup_NoFX_UseVol->setVolume(volume));
    m_CurrentVolume = volume;
}

void AudioManager::AddPlayingSource(AudioSource* source)
{
    source->m_ActiveNode.AppendTo(m_PlayingSources);
}

// The sign of the time carries its meaning to ProcessScheduledSources: above 0 is a point on the
// DSP clock in seconds, below 0 is a delay counted from the moment of processing, and 0 sets no
// start delay. The source joins the playing list only when it is processed.
void AudioManager::ScheduleSource(AudioSource* source, double time)
{
    source->m_ScheduledTime = time;
    source->m_ScheduleNode.AppendTo(m_ScheduledSources);
}

void AudioManager::UnscheduleSource(AudioSource* source)
{
    source->m_ScheduleNode.Unlink();
}

// Unlinks both nodes, so it works whether the source is still waiting or already playing.
// UnscheduleSource touches only the waiting list and leaves a playing source in place.
void AudioManager::RemoveSource(AudioSource* source)
{
    source->m_ScheduleNode.Unlink();
    source->m_ActiveNode.Unlink();
}

namespace
{
// A start time comes from scripts: a NaN offset starts at once and one past
// the clock's range waits for good, where a plain conversion has no value.
uint64_t AudioScheduleOffset(double samples)
{
    constexpr double kFarFuture = 9.0e18; // below 2^63, so adding the clock cannot wrap
    if (!(samples > 0.0))
        return 0;
    return samples >= kFarFuture ? static_cast<uint64_t>(kFarFuture) : static_cast<uint64_t>(samples);
}
} // namespace

void AudioManager::ProcessScheduledSources()
{
    // One clock reading serves the whole pass, so sources with the same negative time start on the
    // same sample.
    const uint64_t now = GetDSPClock();
    // Each source leaves the scheduled list before its start runs, so a source
    // that stops or reschedules itself from a callback is neither lost nor
    // visited twice.
    while (!m_ScheduledSources.Empty())
    {
        AudioSource* source = m_ScheduledSources.next->owner;
        source->m_ScheduleNode.Unlink();
        const double time = source->m_ScheduledTime;
        if (time != 0.0)
        {
            int rate = 0;
            m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            // At a rate of 48000 a time of 2.0 gives sample 96000 plus the samples spent paused so
            // far, which moves an absolute start back by the length of earlier pauses. A time of
            // -0.5 gives 24000 samples after now and needs no such correction.
            const uint64_t start = time > 0.0 ? AudioScheduleOffset(time * rate) + m_PausedDSPTime
                                              : AudioScheduleOffset(-time * rate) + now;
            if (SoundChannelInstance* instance = source->GetMainChannel().Get())
            {
                // The kit takes the 64-bit start as two 32-bit halves, the high one first.
                instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(start >> 32),
                                   static_cast<uint32_t>(start & 0xFFFFFFFFu));
                source->m_HasScheduledStart = true;
            }
        }
        AddPlayingSource(source);
        // The 3D values go in before the pause state is applied, so a voice that is let go by the
        // next call already has its place.
        source->UpdateAllChannels3D();
        source->UpdatePauseState();
    }
}

void AudioManager::AddListener(AudioListener* listener)
{
    listener->m_Node.AppendTo(m_Listeners);
}

void AudioManager::AddMixer(AudioMixer* mixer)
{
    mixer->m_Node.AppendTo(m_Mixers);
}

void AudioManager::AddReverbZone(ReverbZoneComponent* zone)
{
    zone->m_Node.AppendTo(m_ReverbZones);
}

// Answers the owner at the prev end of the list, the opposite end from the one
// ProcessScheduledSources takes its sources from, or null when no listener is added.
AudioListener* AudioManager::GetFirstListener() const
{
    return m_Listeners.Empty() ? nullptr : m_Listeners.prev->owner;
}

// Listener and player pause count as one: the start clock is taken when the first begins, and the
// total grows only when both are off. Paused at 1000 and resumed at 5000 adds 4000 samples, which
// ProcessScheduledSources then adds to absolute start times. A start clock of 0 stands for not
// paused.
void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if ((m_ListenerPause || m_PlayerPause) && m_PauseStartClock == 0)
        m_PauseStartClock = now;
    else if (!m_ListenerPause && !m_PlayerPause && m_PauseStartClock != 0)
    {
        m_PausedDSPTime += now - m_PauseStartClock;
        m_PauseStartClock = 0;
    }
    m_PlayingSources.ForEach([](AudioSource* source) { source->UpdatePauseState(); });
}

void AudioManager::SetListenerPause(bool paused)
{
    if (m_ListenerPause == paused)
        return;
    m_ListenerPause = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPause(bool paused)
{
    if (m_PlayerPause == paused)
        return;
    m_PlayerPause = paused;
    UpdatePauseState();
}

void AudioManager::InvokeScriptConfigurationChanged(bool deviceChanged)
{
    // Without the engine's script image (a run with no scripts) there is
    // nobody to tell, and the class cache would report every class missing.
    if (FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "AudioSettings") == nullptr)
        return;
    AudioScriptingClasses* classes = AudioScriptingClassesInstance();
    if (classes == nullptr || !classes->audioSettingsInvokeOnAudioConfigurationChanged)
        return;
    ScriptCall call;
    call.InitStatic(classes->audioSettingsInvokeOnAudioConfigurationChanged.method);
    call.PushBool(deviceChanged);
    call.Run();
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    // Both flags are cleared before the handlers run, so a change that a handler causes is kept
    // for another dispatch and not wiped afterwards.
    m_ConfigurationChanged = false;
    const bool deviceChanged = m_DeviceChanged;
    m_DeviceChanged = false;
    // The counter's old value decides. The outermost call sees 0 and one nested in it sees 1, and
    // both run; a third level sees 2 and only logs. Calls nest when a handler causes
    // ReloadSoundSystem, which dispatches again before it returns.
    const int32_t depth = m_ChangeRecursionDepth++;
    if (depth < 2)
    {
        GetEngineCallbacks().AudioConfigurationChanged.Invoke();
        InvokeScriptConfigurationChanged(deviceChanged);
    }
    else
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
                        "calls have been aborted after two recursions. Use the deviceWasChanged argument to only "
                        "call AudioSettings.SetConfiguration in response to device changes.");
    --m_ChangeRecursionDepth;
}

int AudioManager::SystemCallback(FMOD::System* system, int type, void* /*data1*/, void* data2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int drivers = 0;
        const FMOD_RESULT counted = system->getNumDrivers(&drivers);
        // If the count fails or no driver is left there is nothing to switch to, so the current
        // selection stays and the result of the count goes back to the kit.
        if (counted != FMOD_OK || drivers == 0)
            return counted;
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return FMOD_OK;
        // Selects the current identifier once more, now that the list has changed; if none is
        // stored this means driver 0. SetOutputDevice can succeed without raising the flags, for
        // driver 0 or a device already in use, so they are raised here.
        if (manager->SetOutputDevice(manager->m_CurrentDeviceIdentifier))
        {
            manager->m_ConfigurationChanged = true;
            manager->m_DeviceChanged = true;
        }
        else
        {
            // The device switch reports only success or failure: no kit text to show.
            EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                            "Default audio device was changed, but the audio system failed to initialize it (%s). "
                            "Attempting to reset sound system.",
                            "the device could not be selected");
            manager->m_ResetRequested = true;
        }
        return FMOD_OK;
    }
    if (type == 7)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

bool AudioManager::SetOutputDevice(const uint8_t* identifier)
{
    static const uint8_t kZero[16] = {};
    if (m_FMODSystem == nullptr)
        return false;
    // Null or sixteen zero bytes stand for the default device, which is driver 0. Other devices
    // are searched by GUID, because a driver's index can change when devices come and go.
    if (identifier == nullptr || std::memcmp(identifier, kZero, 16) == 0)
    {
        std::memset(m_CurrentDeviceIdentifier, 0, 16);
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int drivers = 0;
    int current = 0;
    if (m_FMODSystem->getNumDrivers(&drivers) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID guid{};
    // The wanted device is already selected: this counts as success, with no switch and no change
    // flagged.
    if (m_FMODSystem->getDriverInfo(current, name, 64, &guid) == FMOD_OK && std::memcmp(&guid, identifier, 16) == 0)
        return true;
    for (int i = 0; i < drivers; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, 64, &guid) != FMOD_OK || std::memcmp(&guid, identifier, 16) != 0)
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
        {
            m_ConfigurationChanged = true;
            m_DeviceChanged = true;
            std::memcpy(m_CurrentDeviceIdentifier, identifier, 16);
            return true;
        }
        // The device was found but could not be opened, so the former driver is selected again
        // before the failure is reported. After another error the search goes on with the next
        // driver.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

// Only stores the choice, with null clearing it; the device in use is not switched.
void AudioManager::SetPreferredDeviceIdentifier(const uint8_t* identifier)
{
    if (identifier == nullptr)
        std::memset(m_PreferredDeviceIdentifier, 0, 16);
    else
        std::memcpy(m_PreferredDeviceIdentifier, identifier, 16);
}

int32_t AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    // A failure is reported and the count read so far answered.
    int drivers = 0;
    AUDIO_FMOD_CHECK(m_FMODSystem->getNumDrivers(&drivers));
    return drivers;
}

// The lists are emptied first, so objects that outlive the manager have no node linked into it.
// CloseSoundSystem still reaches the sources, zones and mixers, because it finds them by type and
// not through these lists.
void AudioManager::CleanupBeforeDestroy()
{
    while (!m_ReverbZones.Empty())
        m_ReverbZones.next->Unlink();
    while (!m_PlayingSources.Empty())
        m_PlayingSources.next->Unlink();
    while (!m_Listeners.Empty())
        m_Listeners.next->Unlink();
    while (!m_ScheduledSources.Empty())
        m_ScheduledSources.next->Unlink();
    while (!m_Mixers.Empty())
        m_Mixers.next->Unlink();
    if (m_FMODSystem != nullptr)
    {
        CloseSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // Dropped after the kit has been released, because the kit's DSP callbacks forward to these
    // definitions.
    ReleaseAudioEffectDefinitions();
    Super::CleanupBeforeDestroy();
}
