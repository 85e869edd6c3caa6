#pragma once
// AudioMixer and AudioMixerGroup: the mixer asset and the groups sources route
// into. A mixer stores its group tree (the master first; every parent before
// its children) with each group's identifier, volume in decibels, pitch, mute,
// solo and bypass flags, where its master feeds (another mixer's group, or the
// device when none), its update mode and its auto-suspend settings. From that
// it builds the run-time graph's read-only constant on first use and owns the
// graph (one kit channel group per mixer group) until the sound system closes.
// A loaded mixer is on the audio manager's mixers list, which updates it once
// per frame.
//
// Mute and solo reach sources through routing: a group that the rule mutes
// hands its sources the runtime's muted group. Every stored count, index and
// parent is checked before the constant is built; a mixer whose data does not
// fit together logs an error naming it and stays without a graph, and its
// sources play to the device. Main thread only.
#include <cstdint>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/GUID.h"
#include "Runtime/objects/NamedObject.h"

namespace AudioMixerRuntime
{
struct MixerConstant;
struct Memory;
struct GroupIdentifier;
} // namespace AudioMixerRuntime
class AudioMixer;

// One group of a mixer as it is stored.
struct AudioMixerGroupData
{
    core::string m_Name;
    GUID m_GroupID;
    int32_t m_Parent = -1; // index of the parent group; -1 for the master only
    float m_Volume = 0.0f; // decibels
    float m_Pitch = 1.0f;
    bool m_Mute = false;
    bool m_Solo = false;
    bool m_BypassEffects = false;
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AudioMixerGroupData, "AudioMixerGroupData", 36)

class AudioMixerGroup : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    // Stored data maps the older group form into this ID when it loads.
    static constexpr int32_t kClassID = 273;

    AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;

    AudioMixer* GetAudioMixer() const;

    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID; // the mixer's group with this identifier
};

class AudioMixer : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    // Stored data maps the older mixer form into this ID when it loads.
    static constexpr int32_t kClassID = 240;
    // The most groups one mixer may store.
    static constexpr uint32_t kMaxGroups = 256;
    // How many mixers a chain of output groups may pass through; a chain that
    // loops back is cut there.
    static constexpr int kMaxChainLength = 32;

    enum UpdateMode : int32_t
    {
        kUpdateNormalTime = 0,
        kUpdateUnscaledTime = 1,
    };

    AudioMixer(MemoryLabel label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;

    // True once the run-time graph exists (built here when it does not).
    bool EnsureRuntime();
    // Passes each group's mute (after solo) to the graph, then re-routes.
    void ApplyGroupMuteState();
    void ApplyGroupBypass();
    // One frame: snapshot blending and auto-suspend.
    void Update(float deltaTime);
    // Connects the master to its output (another mixer's group or the
    // device's group), then re-routes the playing sources of this mixer.
    void ApplyOutputRouting();
    // Every playing source of the mixer (every playing source for null)
    // re-applies its output routing.
    static void RouteSources(AudioMixer* mixer);
    // The kit group a source of the group with that identifier plays into:
    // the group's own, the muted group when muted, null when none has it.
    FMOD::ChannelGroup* FindGroupChannelGroup(const GUID& identifier);
    // Back to the start snapshot, for this mixer and each it outputs into.
    void ResetChain();
    void ApplyRoutingChain();
    // Wakes this mixer and each it outputs into out of auto-suspend.
    void WakeChain();
    // The graph goes (the sound system closes or the data changed).
    void ReleaseRuntime();

    AudioMixerGroup* GetOutputGroup() const;
    float GetSuspendThresholdPower() const;
    const AudioMixerRuntime::Memory* GetRuntime() const { return m_Runtime; }

    // Stored fields.
    AudioMixerGroupReference m_OutputGroup;
    std::vector<AudioMixerGroupData> m_Groups;
    int32_t m_UpdateMode = kUpdateNormalTime;
    bool m_EnableSuspend = true;
    float m_SuspendThreshold = -80.0f; // decibels

    AudioListNode<AudioMixer> m_Node{this};

    // Lays the stored groups out as the graph's constant; false (logged,
    // naming the mixer) when they do not fit together.
    virtual bool BuildConstant();

protected:
    virtual int32_t GetStartSnapshotIndex() const;
    virtual void OnRuntimeCreated();

private:
    const AudioMixerRuntime::MixerConstant* Constant() const;
    void ReportNotInitialized();

    // The constant's bytes; 8-byte words keep its offsets aligned.
    std::vector<uint64_t> m_ConstantData;
    AudioMixerRuntime::Memory* m_Runtime = nullptr;
    bool m_ConstantFailed = false;
    bool m_ReportedNotInitialized = false;
};
