/*
 * Turns a mixer's serialized group tree into one packed constant block and, from that, a running
 * channel-group graph, then keeps the graph's mute, bypass, suspend and output routing in step
 * with the stored settings. The graph is built lazily: updating, routing, group lookup, reset and
 * wake go through EnsureRuntime, which validates and packs the data on first need and then applies
 * mute, routing and bypass. The constant must outlive the graph, because both using and releasing
 * the graph read it. Mixers can feed a group of another mixer, so routing one may build the next.
 */
#include "Runtime/Audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"

VELTO_IMPLEMENT_OBJECT_CLASS(AudioMixerGroup, "AudioMixerGroup", "", AudioMixerGroup::kClassID, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(AudioMixer, "AudioMixer", "", AudioMixer::kClassID, kClassFlagsNone)

using namespace AudioMixerRuntime;

// One template serves every transfer type, so the order of these calls is the order in which any
// transfer meets the fields. Moving a field or an align changes the layout for a transfer that
// goes by position.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, AudioMixerGroupData& group)
{
    TransferField(transfer, "m_Name", group.m_Name);
    TransferAlign(transfer);
    TransferField(transfer, "m_GroupID", group.m_GroupID);
    TransferField(transfer, "m_Parent", group.m_Parent);
    TransferField(transfer, "m_Volume", group.m_Volume);
    TransferField(transfer, "m_Pitch", group.m_Pitch);
    TransferField(transfer, "m_Mute", group.m_Mute);
    TransferField(transfer, "m_Solo", group.m_Solo);
    TransferField(transfer, "m_BypassEffects", group.m_BypassEffects);
    TransferAlign(transfer);
}

namespace
{
// Reinterprets the four words of the id as signed values. BuildConstant stores keys made here and
// FindGroupChannelGroup looks them up with keys made here, so the two sides match only while both
// use this conversion.
GroupIdentifier IdentifierOf(const GUID& id)
{
    GroupIdentifier identifier{};
    for (int i = 0; i < 4; ++i)
        identifier.value[i] = static_cast<int32_t>(id.data[i]);
    return identifier;
}

// 2^x by the same approximation the graph uses for its gains (exponent at
// least -127; fractional part f: 1 + 0.6822701 f + 0.31772992 f^2).
float MixerFastPowerOfTwo(float x)
{
    x = std::max(x, -127.0f);
    // Floor, not truncation, keeps f in 0 to 1 for negative x as well: -1.5 splits into -2 and
    // 0.5, giving about 1.4206 / 4 = 0.355. At f = 1 the polynomial reaches 2, so neighbouring
    // whole steps join without a jump.
    const float whole = std::floor(x);
    const float f = x - whole;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, static_cast<int>(whole));
}

// Null covers three cases alike: no manager, audio disabled, and a manager without a system.
FMOD::System* MixerSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager->GetFMODSystem() : nullptr;
}

bool MixerAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    // A missing manager counts as disabled, so callers that pass this check may use the manager
    // pointer without testing it again.
    return manager == nullptr || manager->IsAudioDisabled();
}
} // namespace

// ---- AudioMixerGroup ------------------------------------------------------------

AudioMixerGroup::AudioMixerGroup(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

AudioMixerGroup::~AudioMixerGroup() = default;

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return m_AudioMixer.ResolveChecked();
}

template <typename TransferFunction>
void AudioMixerGroup::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferAlign(transfer);
    TransferField(transfer, "m_AudioMixer", m_AudioMixer);
    TransferField(transfer, "m_GroupID", m_GroupID);
}

VELTO_IMPLEMENT_TRANSFERS(AudioMixerGroup)

// ---- AudioMixer -----------------------------------------------------------------

AudioMixer::AudioMixer(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

AudioMixer::~AudioMixer()
{
    // Does nothing when CleanupBeforeDestroy has already released the graph.
    ReleaseRuntime();
}

template <typename TransferFunction>
void AudioMixer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferAlign(transfer);
    TransferField(transfer, "m_OutputGroup", m_OutputGroup);
    TransferField(transfer, "m_Groups", m_Groups);
    TransferField(transfer, "m_UpdateMode", m_UpdateMode);
    TransferField(transfer, "m_EnableSuspend", m_EnableSuspend);
    TransferAlign(transfer);
    TransferField(transfer, "m_SuspendThreshold", m_SuspendThreshold);
}

VELTO_IMPLEMENT_TRANSFERS(AudioMixer)

void AudioMixer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // New data means a new constant: the graph is built again from it.
    ReleaseRuntime();
    // Cleared only after the release above, which still reads the constant. Resetting the two
    // flags lets new data be tried, and a new failure be logged, after an earlier load was
    // rejected.
    m_ConstantData.clear();
    m_ConstantFailed = false;
    m_ReportedNotInitialized = false;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixer(this);
}

void AudioMixer::CheckConsistency()
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // -80.
    if (!(m_SuspendThreshold >= -80.0f))
        m_SuspendThreshold = -80.0f;
    if (m_SuspendThreshold > 0.0f)
        m_SuspendThreshold = 0.0f;
    if (m_UpdateMode != kUpdateNormalTime && m_UpdateMode != kUpdateUnscaledTime)
        m_UpdateMode = kUpdateNormalTime;
}

void AudioMixer::CleanupBeforeDestroy()
{
    // The mixer leaves its list before the graph goes, so a walk over that list no longer meets a
    // mixer being torn down.
    m_Node.Unlink();
    ReleaseRuntime();
    Super::CleanupBeforeDestroy();
}

int32_t AudioMixer::GetStartSnapshotIndex() const
{
    return 0; // the stored group values form the one snapshot
}

void AudioMixer::OnRuntimeCreated() {}

const MixerConstant* AudioMixer::Constant() const
{
    // An empty buffer is the "not built yet" state; EnsureRuntime relies on that to decide whether
    // to build.
    return m_ConstantData.empty() ? nullptr : reinterpret_cast<const MixerConstant*>(m_ConstantData.data());
}

// Checks the groups, then lays out header, groups, ids, snapshot, values and names in a single
// zeroed buffer. Returns false after logging the first fault found; the caller then marks the data
// as failed.
bool AudioMixer::BuildConstant()
{
    const size_t groupCount = m_Groups.size();
    const char* fault = nullptr;
    if (groupCount == 0)
        fault = "it has no groups";
    else if (groupCount > kMaxGroups)
        fault = "it has more groups than a mixer may have";
    for (size_t g = 0; fault == nullptr && g < groupCount; ++g)
    {
        const AudioMixerGroupData& group = m_Groups[g];
        // Parents come first, so the tree has no cycle and the master is group 0.
        if (g == 0 ? group.m_Parent != -1 : (group.m_Parent < 0 || static_cast<size_t>(group.m_Parent) >= g))
            fault = "a group's parent is not an earlier group";
        else if (!std::isfinite(group.m_Volume) || !std::isfinite(group.m_Pitch) || group.m_Pitch < 0.0f)
            fault = "a group's volume or pitch is not a usable number";
    }
    if (fault != nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "AudioMixer::BuildConstant: mixer '%s': %s (%u groups)",
                        GetName(), fault, static_cast<unsigned>(groupCount));
        return false;
    }

    // One snapshot: group g's volume is parameter 2g, its pitch 2g + 1.
    const uint32_t parameters = static_cast<uint32_t>(groupCount * 2);
    // Counts a terminator per name: "Master" and "SFX" need 7 + 4 = 11 bytes.
    size_t namesBytes = 0;
    for (const AudioMixerGroupData& group : m_Groups)
        namesBytes += std::strlen(group.m_Name.c_str()) + 1;
    // Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays 16. Each part therefore starts
    // on an 8-byte boundary, and the total divides by 8 with no remainder.
    auto align8 = [](size_t bytes) { return (bytes + 7) & ~size_t{7}; };
    const size_t headerAt = 0;
    const size_t groupsAt = align8(headerAt + sizeof(MixerConstant));
    const size_t idsAt = align8(groupsAt + groupCount * sizeof(GroupConstant));
    const size_t snapshotAt = align8(idsAt + groupCount * sizeof(GroupIdentifier));
    const size_t valuesAt = align8(snapshotAt + sizeof(SnapshotConstant));
    const size_t namesAt = align8(valuesAt + parameters * sizeof(float));
    const size_t total = align8(namesAt + namesBytes + 1);
    // The zero fill matters: the name copy below writes no terminators and depends on the bytes
    // between names already being 0.
    m_ConstantData.assign(total / 8, 0);
    char* base = reinterpret_cast<char*>(m_ConstantData.data());
    auto* constant = new (base + headerAt) MixerConstant();
    auto* groups = reinterpret_cast<GroupConstant*>(base + groupsAt);
    auto* identifiers = reinterpret_cast<GroupIdentifier*>(base + idsAt);
    auto* snapshot = new (base + snapshotAt) SnapshotConstant();
    auto* values = reinterpret_cast<float*>(base + valuesAt);
    char* names = base + namesAt;
    for (size_t g = 0; g < groupCount; ++g)
    {
        const AudioMixerGroupData& group = m_Groups[g];
        groups[g] = {group.m_Parent,
                     static_cast<int32_t>(2 * g),
                     static_cast<int32_t>(2 * g + 1),
                     static_cast<uint8_t>(group.m_Mute ? 1 : 0),
                     static_cast<uint8_t>(group.m_Solo ? 1 : 0),
                     static_cast<uint8_t>(group.m_BypassEffects ? 1 : 0),
                     0};
        identifiers[g] = IdentifierOf(group.m_GroupID);
        values[2 * g] = group.m_Volume;
        values[2 * g + 1] = group.m_Pitch;
        const size_t length = std::strlen(group.m_Name.c_str());
        // Copies the characters alone, then steps over one more byte, which stays 0 as the
        // terminator. "SFX" writes 3 bytes and advances 4.
        std::memcpy(names, group.m_Name.c_str(), length);
        names += length + 1;
    }
    constant->groupCount = static_cast<uint32_t>(groupCount);
    constant->groups.Set(groups);
    constant->groupIdentifiers.Set(identifiers);
    constant->snapshotCount = 1;
    constant->snapshots.Set(snapshot);
    // Taken from the base again, since the names pointer has by now moved past the last name.
    constant->groupNames.Set(base + namesAt);
    snapshot->valueCount = parameters;
    snapshot->values.Set(values);
    snapshot->transitionType = kTransitionLinear;
    return true;
}

void AudioMixer::ReportNotInitialized()
{
    // Once per failure, not once per frame: a mixer whose data is bad would
    // otherwise fill the log.
    if (m_ReportedNotInitialized)
        return;
    m_ReportedNotInitialized = true;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Mixer is not initialized");
}

// Returns true when a graph exists and audio is enabled, building the graph if needed. Disabled
// audio is tested first, so the answer is false then even if a graph is still held.
bool AudioMixer::EnsureRuntime()
{
    if (MixerAudioDisabled())
        return false;
    if (m_Runtime != nullptr)
        return true;
    FMOD::System* system = MixerSystem();
    // A missing system is not recorded as a failure of the data, so a later call can still
    // succeed.
    if (system == nullptr)
        return false;
    if (Constant() == nullptr)
    {
        // Bad data stays bad until the next load; without this flag every update would validate it
        // and log the fault again.
        if (m_ConstantFailed)
            return false;
        if (!BuildConstant())
        {
            m_ConstantData.clear();
            m_ConstantFailed = true;
            return false;
        }
    }
    // The member is set before the apply steps below, which return early without a graph. Routing
    // can also come back into EnsureRuntime for this mixer, and then finds the graph instead of
    // building a second one.
    m_Runtime = Create(*Constant(), system, GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    m_ReportedNotInitialized = false;
    OnRuntimeCreated();
    ApplyGroupMuteState();
    ApplyGroupBypass();
    return true;
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    // The member is cleared before the release, so a repeated call finds nothing left to free.
    Memory* runtime = m_Runtime;
    m_Runtime = nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    // Asks the manager directly, because MixerSystem answers null while audio is disabled even if
    // the manager still holds a system.
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    Release(runtime, *Constant(), system);
}

// Solo takes precedence over mute. Once any group is soloed, the mute flags are ignored and a
// group stays open if it or an ancestor is soloed; otherwise a mute on the group or an ancestor
// mutes it. With group 1 soloed, its child 2 is passed false, while group 3, whose only ancestor
// is the master, is passed true.
void AudioMixer::ApplyGroupMuteState()
{
    if (MixerAudioDisabled() || m_Runtime == nullptr)
        return;
    const MixerConstant& constant = *Constant();
    const GroupConstant* groups = constant.groups.Get();
    bool anySolo = false;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        anySolo = anySolo || groups[g].solo != 0;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        // The walk up ends at the master: every parent index is smaller.
        bool soloed = false, muted = false;
        for (int32_t at = static_cast<int32_t>(g); at >= 0; at = groups[at].parentIndex)
        {
            soloed = soloed || groups[at].solo != 0;
            muted = muted || groups[at].mute != 0;
        }
        SetGroupMuted(constant, *m_Runtime, static_cast<int32_t>(g), anySolo ? !soloed : muted);
    }
    // EnsureRuntime calls this method for a new graph, so this is also where that graph gets its
    // first routing.
    ApplyRoutingChain();
}

void AudioMixer::ApplyGroupBypass()
{
    if (MixerAudioDisabled() || m_Runtime == nullptr)
        return;
    UpdateBypass(*Constant(), *m_Runtime);
}

float AudioMixer::GetSuspendThresholdPower() const
{
    if (!m_EnableSuspend)
        return 0.0f;
    // Converts decibels to a power ratio, 10^(dB / 10), written as a power of two because 3.322996
    // is close to log2(10). For -20 the exponent is about -6.646 and the result about 0.01; for 0
    // it is exactly 1. With suspending off the method answers 0 instead.
    return MixerFastPowerOfTwo(3.322996f * 0.1f * m_SuspendThreshold);
}

void AudioMixer::Update(float deltaTime)
{
    if (MixerAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    AudioMixerRuntime::Update(*Constant(), *m_Runtime, MixerSystem(), deltaTime, GetSuspendThresholdPower());
}

AudioMixerGroup* AudioMixer::GetOutputGroup() const
{
    return ObjectCast<AudioMixerGroup>(ResolveInstanceID(m_OutputGroup.instanceID));
}

// Hangs this mixer's master group under its output, then routes the playing sources that feed the
// mixer.
void AudioMixer::ApplyOutputRouting()
{
    if (MixerAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    AudioManager* manager = GetAudioManagerPtr();
    // The fallback parent: it stays in use without a message when no output is set, and with a
    // logged error when the output cannot be resolved or belongs to this same mixer.
    FMOD::ChannelGroup* parent = manager->GetFXUseVolGroup();
    if (m_OutputGroup.instanceID != 0)
    {
        AudioMixerGroup* group = GetOutputGroup();
        AudioMixer* target = group != nullptr ? group->GetAudioMixer() : nullptr;
        FMOD::ChannelGroup* found =
            target != nullptr && target != this ? target->FindGroupChannelGroup(group->m_GroupID) : nullptr;
        // The lookup may have built the other mixer, which routes its sources:
        // this mixer's graph is looked at again.
        if (m_Runtime == nullptr)
            return;
        if (found != nullptr)
            parent = found;
        else
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                            GetName());
    }
    // The master is attached before the sources are routed, so they join a graph that already has
    // its place.
    if (parent != nullptr)
        RouteMaster(*m_Runtime, parent);
    RouteSources(this);
}

// A null mixer reroutes every playing source; otherwise only sources whose output group belongs to
// the given mixer are touched.
void AudioMixer::RouteSources(AudioMixer* mixer)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    manager->GetPlayingSources().ForEach(
        [mixer](AudioSource* source)
        {
            AudioMixerGroup* group = source->GetOutputMixerGroup();
            if (mixer == nullptr || (group != nullptr && group->GetAudioMixer() == mixer))
                source->RouteGroups();
        });
}

// Not a plain lookup: it may build this mixer's graph, with the routing that brings. Null means
// audio is disabled or no graph could be built, or comes from the lookup itself, so callers must
// check the result.
FMOD::ChannelGroup* AudioMixer::FindGroupChannelGroup(const GUID& identifier)
{
    if (MixerAudioDisabled())
        return nullptr;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return nullptr;
    }
    return GetGroupChannelGroup(*Constant(), *m_Runtime, IdentifierOf(identifier));
}

void AudioMixer::ResetChain()
{
    if (MixerAudioDisabled())
        return;
    AudioMixer* mixer = this;
    // The hop limit ends the walk when outputs form a loop, such as mixer A feeding B and B
    // feeding A. Unlike WakeChain, this walk stops at the first mixer that has no graph.
    for (int hop = 0; mixer != nullptr && hop < kMaxChainLength; ++hop)
    {
        if (!mixer->EnsureRuntime())
        {
            mixer->ReportNotInitialized();
            return;
        }
        ResetState(*mixer->Constant(), *mixer->m_Runtime, mixer->GetStartSnapshotIndex());
        AudioMixerGroup* output = mixer->GetOutputGroup();
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::WakeChain()
{
    if (MixerAudioDisabled())
        return;
    AudioMixer* mixer = this;
    for (int hop = 0; mixer != nullptr && hop < kMaxChainLength; ++hop)
    {
        // A mixer without a graph is passed over silently and the walk goes on, so mixers further
        // down the chain are still woken.
        if (mixer->EnsureRuntime())
            SetSuspended(*mixer->m_Runtime, false);
        AudioMixerGroup* output = mixer->GetOutputGroup();
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

// Routes the mixer this one feeds first, then this one. Only that next mixer is handled
// explicitly; mixers beyond it are reached just as far as its own routing looks them up. The test
// against this mixer avoids routing it twice when its output points back to itself.
void AudioMixer::ApplyRoutingChain()
{
    if (MixerAudioDisabled())
        return;
    AudioMixerGroup* output = GetOutputGroup();
    AudioMixer* target = output != nullptr ? output->GetAudioMixer() : nullptr;
    if (target != nullptr && target != this)
        target->ApplyOutputRouting();
    ApplyOutputRouting();
}
