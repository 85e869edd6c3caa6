/*
 * Pairs a weak handle, SoundChannel, with the voice it points to, SoundChannelInstance. Callers
 * hold the handle and reach the voice through it, while the voice sits on lists kept by its sound
 * and by the sound manager. Values in ParameterBuffer wait for a channel under pending bits;
 * volume, pitch and pause are plain members, sent by the matching Update methods when the channel
 * arrives or when those are called.
 */
#pragma once
// One voice of a sound. Every parameter set on it is buffered, so a voice
// can be configured before the kit plays it (its sound still loading); when
// the kit channel arrives the pending values are applied in a fixed order.
// The voice deletes itself when the kit reports the channel's end; every
// SoundChannel to it then reads null. Main thread only.
#include <cstdint>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Audio/WeakPtr.h"

class AudioSource;

// A weak handle that can be copied freely and does not keep the voice alive. Check IsValid, or the
// result of Get, before using the arrow, and again after any call that may stop the voice.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(WeakPtrSharedData* shared)
        : m_Pointer(shared)
    {
    }
    static SoundChannel Create(const SoundHandle& handle, bool paused);

    // Yields null once the voice is deleted, so the arrow must not be used on a handle that may
    // have expired.
    SoundChannelInstance* operator->() const { return m_Pointer.Get(); }
    SoundChannelInstance* Get() const { return m_Pointer.Get(); }
    bool IsValid() const { return m_Pointer.Get() != nullptr; }
    WeakPtrSharedData* GetShared() const { return m_Pointer.Shared(); }

private:
    WeakPtr<SoundChannelInstance> m_Pointer;
};

// Not copyable: the kit holds the address of m_UserData, and the list links and the weak block
// point at this very object.
class SoundChannelInstance
{
public:
    // Pending bits: word A for the 3D entries and the group, word B for the rest.
    enum : uint16_t
    {
        kPendingPosition = 1u << 0,
        kPendingVelocity = 1u << 1,
        kPendingConeOrientation = 1u << 2,
        kPendingDopplerLevel = 1u << 6,
        kPendingMinDistance = 1u << 7,
        kPendingMaxDistance = 1u << 8,
        kPendingPanLevel = 1u << 9,
        kPendingSpread = 1u << 10,
        kPendingChannelGroup = 1u << 12,
    };
    enum : uint16_t
    {
        // This word's named bits start at 8, because setDelay computes bits 0 to 7 from the delay
        // type. A new constant must avoid those.
        kPendingPan = 1u << 8,
        kPendingPositionPCM = 1u << 9,
        kPendingPriority = 1u << 11,
        kPendingReverb = 1u << 12,
        kPendingMute = 1u << 13,
        kPendingLoop = 1u << 14,
        // Summary bit for both words. Setters add it whenever they mark something pending, and
        // Apply does nothing without it.
        kPendingAny = 1u << 15,
    };

    // Holds the last value given to each setter, also after it was sent, since several getters
    // answer from here. The pending words say which values the kit has yet to receive.
    struct ParameterBuffer
    {
        FMOD_VECTOR position{};
        FMOD_VECTOR velocity{};
        FMOD_VECTOR coneOrientation{};
        float dopplerLevel = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        float panLevel = 0.0f;
        float spread = 0.0f;
        FMOD::ChannelGroup* channelGroup = nullptr;
        // High and low halves of the delays, indexed by FMOD_DELAYTYPE; setDelay and getDelay
        // refuse types outside 0 to 3.
        uint32_t delayhi[4] = {};
        uint32_t delaylo[4] = {};
        float pan = 0.0f;
        uint32_t positionPCM = 0;
        int32_t priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverb{};
        bool mute = false;
        bool loop = false;
        uint16_t pendingA = 0;
        uint16_t pendingB = 0;

        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    void Stop();
    void Update();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DDopplerLevel(float dopplerlevel);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT SetPositionPCM(uint32_t samples);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);
    FMOD_RESULT GetPositionMS(unsigned int* positionMS);

    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                           void* data2);

    SoundChannel GetChannel() const { return SoundChannel(m_Shared); }
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    // Also true for a voice stopped before it started, so look at m_StoppedBeforeStart as well
    // before treating it as waiting to play.
    bool IsPending() const { return m_FMODChannel == nullptr; }
    const ParameterBuffer& Buffer() const { return m_Buffer; }

    ParameterBuffer m_Buffer;
    // Handed to the kit by address, so it must stay in place as long as the channel can call back.
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    // Links the voice into its sound instance's m_Channels, which that instance's destructor
    // empties by deleting the voices. CreateChannel fills it for pending and playing voices alike.
    AudioListNode<SoundChannelInstance> m_InstanceLink{this};
    // Used only while the voice waits for its sound to load or for a stream to become ready.
    AudioListNode<SoundChannelInstance> m_PendingLink{this};
    AudioListNode<SoundChannelInstance> m_ManagerLink{this};
    float m_SourceVolume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    // The rate read from the kit channel on attach, on which UpdatePitch builds. Until then it
    // holds 1 and is not used.
    float m_BaseFrequency = 1.0f;
    bool m_Paused = false;
    bool m_StoppedBeforeStart = false;
    // The owning source, told when this voice is stopped before it started
    // or destroyed.
    AudioSource* m_AudioSource = nullptr;

private:
    // The voice's own reference to the weak block. The destructor nulls the block's target before
    // dropping it.
    WeakPtrSharedData* m_Shared = nullptr;
};
