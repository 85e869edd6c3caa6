#pragma once
// AudioSource: the component that plays clips. A source owns a main voice
// (and any one-shot voices), its own dry and wet channel groups under one of
// the manager's four output groups, and a place in the manager's scheduled or
// playing list. Play creates the voice paused and hands the source to the
// manager, which starts it on an exact DSP-clock sample at its next update.
// With an output mixer group that its mixer resolves, the groups hang under
// that mixer group's kit group instead. Every per-frame 3D step (position, velocity, spatial blend, spread, pan,
// reverb send, doppler pitch) reads the manager's first listener; the kit pulls
// the distance attenuation back through the rolloff callback.
//
// Voices delete themselves inside the kit's stop (their END handler), and
// tell the source through OnChannelDestroyed: nothing here touches a voice
// after a stop except through a SoundChannel, which then reads null.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/VideoAudioChannel.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/TransferField.h"

class AudioClip;
class AudioMixerGroup;

// The common base of sources and listeners; it adds nothing.
class AudioBehaviour : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)

    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
};

// The stored reference to a mixer group (AudioMixer.h), a source's output or
// a mixer's; resolved by class on use, so a reference that names another
// kind of object routes as if it were empty.
struct AudioMixerGroupReference
{
    InstanceID instanceID = 0;
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AudioMixerGroupReference, "PPtr<AudioMixerGroup>", 12)
template <typename TTransfer>
void TransferValue(TTransfer& transfer, AudioMixerGroupReference& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}

// A voice the source plays beside its main one.
struct AudioSourceOneShot
{
    AudioListNode<AudioSourceOneShot> link{this};
    SoundChannel channel;
};

class AudioSource : public AudioBehaviour
{
    VELTO_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
    VELTO_DECLARE_TRANSFERS()

    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };
    enum VelocityUpdateMode : int32_t
    {
        kVelocityUnknown = 0,
        kVelocityFixed = 1,
        kVelocityDynamic = 2,
    };

    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;
    // Rebuilds the filter chain whenever a component joins the game object.
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;
    void Update() override;
    void FixedUpdate() override;

    // Playback.
    void Play(double time);
    void Stop(bool stopOneShots);
    void Pause();
    bool IsPlaying() const;
    float GetTime() const;
    void UpdatePauseState();
    void OnChannelDestroyed(SoundChannelInstance* channel);
    // A voice that plays a video track's sound through this source, fed by
    // the entry's ring; null for a format no track has or when the kit
    // refuses. The source owns the entry until it is destroyed.
    VideoAudioChannel* CreateVideoAudioChannel(int channels, int sampleRate);
    // Stops and frees every video voice (destruction, and the sound system
    // closing under them: the decoder asks for new ones after a restart).
    void ReleaseVideoAudioChannels();
    static constexpr int kVideoAudioMaxChannels = 8;
    static constexpr int kVideoAudioMaxSampleRate = 192000;

    // Parameters.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int32_t priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    float GetMinDistance() const { return MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return MaxDistance; }
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetSpatialize(bool spatialize);
    // The mixer group the source plays into, or null (the device's groups).
    AudioMixerGroup* GetOutputMixerGroup() const;
    void SetOutputMixerGroup(AudioMixerGroup* group);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void ApplyAllParameters();

    // Routing and 3D.
    void EnsureGroups();
    // Creates or releases the spatializer effect to match Spatialize.
    void EnsureSpatializer(FMOD::System* system);
    void RouteGroups();
    void RebuildFilterChain();
    void UpdateEffectActivity(bool force);
    void UpdateAllChannels3D();
    float GetAttenuation() const;
    // The distance attenuation of the rolloff mode for a distance.
    float EvaluateRolloff(float distance) const;
    void ReleaseEffects();
    // The kit's rolloff callback (the manager installs it).
    static float RolloffCallback(FMOD_CHANNEL* channel, float distance);

    // The doppler pitch factor of a source blended in by its spatial blend.
    static float DopplerPitch(float spatialBlend, float dopplerFactor, float dopplerLevel,
                              const Vector3f& sourcePosition, const Vector3f& sourceVelocity,
                              const Vector3f& listenerPosition, const Vector3f& listenerVelocity);
    // Reverb send in millibels for a reverb-zone mix value.
    static int32_t ReverbRoomForMix(float mix);

    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }

    // Serialized fields.
    AnimationCurve panLevelCustomCurve;
    AnimationCurve reverbZoneMixCustomCurve;
    AnimationCurve spreadCustomCurve;
    AnimationCurve rolloffCustomCurve;
    int32_t Priority = 128;
    float DopplerLevel = 1.0f;
    float MinDistance = 1.0f;
    float MaxDistance = 500.0f;
    float Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    int32_t rolloffMode = kRolloffLogarithmic;
    bool Loop = false;
    bool Mute = false;
    bool Spatialize = false;
    bool SpatializePostEffects = false;
    bool BypassEffects = false;
    bool BypassListenerEffects = false;
    bool BypassReverbZones = false;
    bool m_PlayOnAwake = true;
    PPtr<AudioClip> m_audioClip;
    AudioMixerGroupReference OutputAudioMixerGroup;

    // Run-time state.
    bool m_ListenerPauseExempt = false;
    bool m_ListenerVolumeExempt = false;
    AudioListNode<AudioSourceOneShot> m_OneShots;
    AudioListNode<VideoAudioChannel> m_VideoAudioChannels;
    AudioListNode<AudioSource> m_ActiveNode{this};
    AudioListNode<AudioSource> m_ScheduleNode{this};
    double m_ScheduledTime = 0.0;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    int32_t m_VelocityUpdateMode = kVelocityUnknown;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    uint64_t m_PauseStartClock = 0;
    uint32_t m_StartSample = 0;
    bool m_Paused = true;
    bool m_NeedsUpgrade = false;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void DetachMainChannel();
    // Plays the game object's first script filter as the main voice (created
    // paused); false when a warning ended the play.
    bool PlayFilterDSP(FMOD::System& system);
    // The game object's filter units in component order, made where missing.
    void CollectFilterDSPs(std::vector<FMOD::DSP*>& out) const;
    void LeaveManagerWhenIdle(bool ignoreVideoChannels = false);
    void UpdateChannel3D(SoundChannelInstance& channel);
    // The curve value the 3D step uses at normalised distance u.
    float CurveValue(const AnimationCurve& curve, float u) const;
    Vector3f GetWorldPosition() const;
    void BuildVersion1Rolloff(float minVolume, float maxVolume, float rolloffFactor);
    template <typename TFunction>
    void ForEachChannel(TFunction fn, bool includeVideo = true);

    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_dryGroup = nullptr;
    FMOD::ChannelGroup* m_wetGroup = nullptr;
    FMOD::DSP* m_PlayingDSP = nullptr;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    void* m_SpatializerData = nullptr;
};

// The listener: its transform gives the kit's 3D listener 0 its position,
// velocity and orientation; sources read the listener enabled last.
class AudioListener : public AudioBehaviour
{
    VELTO_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
    VELTO_DECLARE_TRANSFERS()

    AudioListener(MemoryLabel label, ObjectCreationMode mode);
    ~AudioListener() override;
    // Attaches filters whenever a component joins the game object.
    static void InitializeClass();

    void OnLoaded(int32_t loadMode) override;
    void Update() override;
    void FixedUpdate() override;
    void SendListenerAttributes();
    // Puts the script filters of the game object into the group every
    // effect-taking source passes through; a filter a source of the game
    // object already chains stays with the source.
    void AttachFilterDSPs();
    // Releases those filters' DSPs (the sound system is closing).
    void ReleaseFilterDSPs();

    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

    AudioListNode<AudioListener> m_Node{this};

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
};

// 1 (fixed step) when the game object or an ancestor has a rigid body, else 2.
int32_t ChooseVelocityUpdateMode(GameObject* gameObject);

// Registers the audio classes of this module (manager, clips, sources, listener).
void RegisterAudioClasses();
