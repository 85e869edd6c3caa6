#pragma once
// AudioManager: the audio module's global manager (class ID 11, manager-table
// slot 3). It owns the kit's system object, starts it from the serialized
// settings (no drivers → the null output; a failed output start → the null
// output, then audio disabled for the run), builds the fixed group tree
//   master ← FX_IgnoreVol ← FX_UseVol,  master ← NoFX_IgnoreVol ← NoFX_UseVol
// with "MasterDSP" on top of the master group, updates the kit once per frame,
// restarts it when the settings change and raises the audio-configuration
// event. Main thread only; the kit's mixing thread runs MasterDSPRead, which
// only adds to the host state's clock.
#include <cstdint>

#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/GameManager.h"

namespace FMOD
{
class System;
class ChannelGroup;
class DSP;
} // namespace FMOD
class SoundManager;
class AudioSource;
class AudioEffectHandle;
class AudioListener;
class AudioMixer;
class ReverbZoneComponent;

// Read by effect units: the DSP clock in output frames, flags (bit 0 set by
// every update, bit 1 while the player is paused), the output rate and the
// DSP buffer length.
struct AudioHostState
{
    uint64_t dspClock = 0;
    uint32_t flags = 0;
    int32_t sampleRate = 0;
    uint32_t dspBufferLength = 0;
};
AudioHostState& GetAudioHostState();

// A player-settings lookup by name, an owner service: the settings manager
// lives in a later module. Owner: the player (its engine class registration).
// The null object finds no setting and answers 0 (logged once).
class IAudioPlayerSettingService
{
public:
    // found: false for an unknown name (the answer is then 0).
    virtual int32_t GetPlayerSettingByName(const char* name, bool* found) = 0;

protected:
    ~IAudioPlayerSettingService() = default;
};
OwnerServiceSlot<IAudioPlayerSettingService>& AudioPlayerSettingServiceSlot();

class AudioManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    AudioManager(MemoryLabel label, ObjectCreationMode mode);
    ~AudioManager() override;

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;

    bool InitializeSoundSystem();
    bool InitializeOutputDriver();
    void CloseSoundSystem();
    void ReloadSoundSystem();
    void Update();
    void FixedUpdate();
    void UpdatePauseState();
    void DispatchConfigurationChanged();
    void RerouteSFXReverb();
    bool SetOutputDevice(const uint8_t* identifier);
    void SetPreferredDeviceIdentifier(const uint8_t* identifier);
    int32_t GetNumOutputDrivers() const;
    void SetListenerPause(bool paused);
    void SetPlayerPause(bool paused);
    bool IsAudioDisabled() const { return m_DisableAudio; }
    // The spatializer named in the settings: whether one is named, and its
    // registered effect definition (false when none has that name).
    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    bool FindSpatializerPlugin(AudioEffectHandle& out) const;
    // Asks for a restart at the next update (the device-change path).
    void RequestReset() { m_ResetRequested = true; }
    // The kit result of the last failed open (a clip fed from a download) or
    // start step, with its text.
    void SetLastError(int32_t code);
    int32_t GetLastErrorCode() const { return m_LastErrorCode; }
    const core::string& GetLastErrorText() const { return m_LastErrorText; }

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetMasterGroup() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetFXIgnoreVolGroup() const { return m_ChannelGroup_FX_IgnoreVol; }
    FMOD::ChannelGroup* GetFXUseVolGroup() const { return m_ChannelGroup_FX_UseVol; }
    FMOD::ChannelGroup* GetNoFXIgnoreVolGroup() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    FMOD::ChannelGroup* GetNoFXUseVolGroup() const { return m_ChannelGroup_NoFX_UseVol; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The DSP clock, 0 without a system.
    uint64_t GetDSPClock() const;
    uint64_t GetPausedDSPTime() const { return m_PausedDSPTime; }
    bool GetPlayerPause() const { return m_PlayerPause; }
    bool GetListenerPause() const { return m_ListenerPause; }

    // Listener volume: the volume of the two groups that follow it.
    void SetListenerVolume(float volume);
    float GetListenerVolume() const { return m_CurrentVolume; }
    // True while the player is paused, or the listener is and the caller is
    // not exempt from it.
    bool IsPausedFor(bool listenerPauseExempt) const
    {
        return m_PlayerPause || (m_ListenerPause && !listenerPauseExempt);
    }

    // Sources and listeners. Lists run from the oldest entry to the newest.
    void AddPlayingSource(AudioSource* source);
    void ScheduleSource(AudioSource* source, double time);
    void UnscheduleSource(AudioSource* source);
    void RemoveSource(AudioSource* source);
    // Starts every scheduled source on its DSP-clock sample; once per update.
    void ProcessScheduledSources();
    void AddListener(AudioListener* listener);
    // The listener enabled last, or null.
    AudioListener* GetFirstListener() const;
    // Mixers (loaded) and reverb zones (enabled); each links itself.
    void AddMixer(AudioMixer* mixer);
    void AddReverbZone(ReverbZoneComponent* zone);
    AudioListNode<AudioSource>& GetPlayingSources() { return m_PlayingSources; }
    AudioListNode<AudioMixer>& GetMixers() { return m_Mixers; }
    AudioListNode<ReverbZoneComponent>& GetReverbZones() { return m_ReverbZones; }

    // The kit's device-list and parameter callback.
    static int SystemCallback(FMOD::System* system, int type, void* data1, void* data2);

    // Serialized settings.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

private:
    struct ActiveConfiguration
    {
        int32_t speakerMode = 0;
        int32_t sampleRate = 0;
        int32_t dspBufferSize = 0;
        int32_t virtualVoices = 0;
        int32_t realVoices = 0;
        bool virtualizeEffects = false;
    };

    bool ReportInitError(const char* step, int result);
    // The script side's configuration-changed event, when scripts run.
    void InvokeScriptConfigurationChanged(bool deviceChanged);
    void CopySettingsToActive();

    float m_CurrentVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_PlayerPause = false;
    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    uint32_t m_DriverCaps = 0;
    int32_t m_DriverSpeakerMode = 2;
    ActiveConfiguration m_Active;
    core::string m_LastErrorText;
    int32_t m_LastErrorCode = 0;
    uint64_t m_PausedDSPTime = 0;
    uint64_t m_PauseStartClock = 0;
    uint32_t m_DefaultDSPBufferLength = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChanged = false;
    bool m_DeviceChanged = false;
    bool m_ResetRequested = false;
    int32_t m_ChangeRecursionDepth = 0;
    FMOD::DSP* m_MasterDSP = nullptr;
    AudioListNode<AudioSource> m_PlayingSources;
    AudioListNode<AudioSource> m_ScheduledSources;
    AudioListNode<AudioListener> m_Listeners;
    AudioListNode<AudioMixer> m_Mixers;
    AudioListNode<ReverbZoneComponent> m_ReverbZones;
    uint8_t m_PreferredDeviceIdentifier[16] = {};
    uint8_t m_CurrentDeviceIdentifier[16] = {};
};

// The manager of table slot 3, or null.
AudioManager* GetAudioManagerPtr();
