/*
 * Carries evaluation, binding, events and clip collection through a tree of animation playables,
 * and turns a clip at its leaves into values, a written-entries mask, root motion and a human
 * pose. The base class mostly forwards each operation to its animation inputs, while the clip
 * playable does its own work and, in the collecting calls, forwards as well. AllocateBindings has
 * to find the clip's constant, binding and cache before Evaluate can sample; without them Evaluate
 * falls back to defaults or the layers below. SetTime and AdvanceTime record the previous time
 * that root motion and the event window start from. PrepareEvaluationOutput and
 * FinishEvaluationOutput bracket an evaluation, and agree with it on the mask's meaning and the
 * velocity scaling.
 */
#include "Runtime/animation/AnimationPlayable.h"

#include <cmath>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/animation/AnimationEvaluationScratch.h"
#include "Runtime/animation/sorvik/RootMotion.h"
#include "Runtime/animation/sorvik/StateMachine.h"
#include "Runtime/animation/sorvik/XformMath.h"

namespace
{
// Forward an operation to every animation playable below, in port order.
template <class F>
void ForEachAnimationInput(const AnimationPlayable& playable, F&& f)
{
    // Ports without an animation playable are skipped, but i stays the real port number, so a
    // callback can pair the input with GetInputWeight(i).
    const int32_t count = playable.GetInputCount();
    for (int32_t i = 0; i < count; ++i)
        if (AnimationPlayable* input = playable.GetAnimationInput(i))
            f(*input, i);
}

// The values a clip playable fills what its clip does not animate from.
const sorvik::ValueArray* ClipFillSource(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                         bool writeDefaults)
{
    // Values from the layers below are used only by a clip that neither writes defaults nor is
    // additive, and only if the input supplies them. The result can be null when no set is given;
    // Evaluate then uses info.defaultValues.
    const sorvik::ValueArray* set = input.valueSetOverride != nullptr ? input.valueSetOverride : info.defaultValues;
    if (writeDefaults || input.additive)
        return set;
    return input.layerDefaultValues != nullptr ? input.layerDefaultValues : set;
}

// Owns the temporaries of one clip evaluation; freed on every path out.
struct ClipEvaluationScratch
{
    explicit ClipEvaluationScratch(sorvik::memory::Allocator& allocator)
        : alloc(allocator)
    {
    }
    // Whatever was never created arrives here as null, for example after a failed allocation or
    // for a clip without motion, so the Destroy functions are relied on to accept null.
    ~ClipEvaluationScratch()
    {
        sorvik::DestroyClipOutput(current, alloc);
        sorvik::DestroyClipOutput(previous, alloc);
        sorvik::DestroyValueArray(start, alloc);
        sorvik::DestroyValueArray(stop, alloc);
        sorvik::DestroyValueArray(reference, alloc);
    }
    // Not copyable, because two owners would destroy the same temporaries twice.
    ClipEvaluationScratch(const ClipEvaluationScratch&) = delete;
    ClipEvaluationScratch& operator=(const ClipEvaluationScratch&) = delete;

    sorvik::memory::Allocator& alloc;
    sorvik::ClipOutput* current = nullptr;
    sorvik::ClipOutput* previous = nullptr;
    sorvik::ValueArray* start = nullptr;
    sorvik::ValueArray* stop = nullptr;
    sorvik::ValueArray* reference = nullptr;
};

// Tells whether ReexpressGenericRoot can run: it dereferences the skeleton and the default pose,
// and treats node 0 (the motion) and the last node (the root) as different nodes, hence the
// minimum of two.
bool HasGenericRoot(const AnimatorEvaluationInfo& info)
{
    const AnimatorGenericRootBinding* root = info.rootBinding;
    return root != nullptr && root->rootIndex != -1 && root->skeleton != nullptr && root->defaultPose != nullptr &&
           root->skeleton->nodeCount >= 2;
}

// The generic root keeps where the clip puts it in the Animator's space while
// the Animator itself moves by the root motion: its values are re-expressed
// under the motion transform, so motion and curves do not add up twice.
void ReexpressGenericRoot(const AnimatorGenericRootBinding& root, sorvik::ValueArray& values,
                          const sorvik::xform& motion, sorvik::memory::Allocator& allocator)
{
    const sorvik::Skeleton& skeleton = *root.skeleton;
    // The root is the skeleton's last node. Its parent has to come before it in the node array;
    // otherwise the values are left as they are.
    const int32_t last = static_cast<int32_t>(skeleton.nodeCount) - 1;
    const int32_t parent = skeleton.nodes.Get()[last].parentIndex;
    if (parent < 0 || parent >= last)
        return;
    sorvik::SkeletonPose* local = sorvik::CreateSkeletonPose(skeleton, allocator);
    sorvik::SkeletonPose* global = sorvik::CreateSkeletonPose(skeleton, allocator);
    if (local != nullptr && global != nullptr)
    {
        sorvik::SkeletonChainFromValues(skeleton, *root.defaultPose, values, root.valueMap, root.nodeMap, *local, last,
                                        -1);
        sorvik::SkeletonPoseComputeGlobalNode(skeleton, *local, *global, last, -1);
        // Where the clip puts the root, taken before node 0 is replaced by the motion. The steps
        // below look for the local transform that gives this same place again under the moved
        // parent.
        const sorvik::xform rootGlobal = global->m_X[static_cast<uint32_t>(last)];
        local->m_X[0] = motion;
        sorvik::SkeletonPoseComputeGlobalNode(skeleton, *local, *global, parent, -1);
        // Inverse of the moved parent times the wanted place. With two unrotated, unscaled nodes,
        // motion at 2 and the root at 5 along one axis, the root's local position becomes 3, and 2
        // + 3 is 5 again.
        local->m_X[static_cast<uint32_t>(last)] =
            sorvik::XformInvMul(global->m_X[static_cast<uint32_t>(parent)], rootGlobal);
        // Node 0 held the motion only for the calculation. It goes back to identity before the
        // chain is written, so the motion does not end up in the values too.
        local->m_X[0] = sorvik::XformIdentity();
        sorvik::ValuesFromSkeletonChain(skeleton, *local, root.valueMap, root.nodeMap, values, last, -1);
    }
    sorvik::DestroySkeletonPose(local, allocator);
    sorvik::DestroySkeletonPose(global, allocator);
}

// Maps a normalized time to the clip's own time. The playable's cycle offset is added to the one
// stored in the clip, cycle receives the loop count, and the position within the cycle (u) is
// dropped.
float ClipTimeOf(const sorvik::ClipMuscleConstant& constant, bool negative, float normalized, float cycleOffset,
                 float speed, float& cycle)
{
    float u = 0.0f;
    return sorvik::ComputeClipTime(constant.m_LoopTime, u, cycle, negative, normalized, constant.m_StartTime,
                                   constant.m_StopTime, constant.m_CycleOffset + cycleOffset, speed)
        .time;
}
} // namespace

// ---- AnimationPlayable --------------------------------------------------------------

AnimationPlayable::AnimationPlayable(int32_t outputType)
    : Playable(outputType)
{
    // Base constructors run first, so a derived playable carries this kind as well as the one its
    // own constructor adds.
    AddKind(kKind);
}

AnimationPlayable::~AnimationPlayable() = default;

void AnimationPlayable::Release()
{
    // Runs before the base release, while the virtual call still reaches the derived class's
    // override and its allocator.
    DeallocateBindings();
    Playable::Release();
}

bool AnimationPlayable::SetInput(Playable* source, int32_t index)
{
    const bool result = Playable::SetInput(source, index);
    // Set whatever the base call returned, so a refused connection also leads to a rebind.
    // BindEvaluationInfo clears it.
    SetTopologyChanged(true);
    return result;
}

ScriptingClassPtr AnimationPlayable::GetScriptType() const
{
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    return classes != nullptr ? classes->animationPlayable : nullptr;
}

AnimationPlayable* AnimationPlayable::LookThroughToAnimationInput(Playable* input)
{
    // A playable of another kind between two animation playables (a script
    // playable, say) passes its first input through.
    for (int32_t depth = 0; input != nullptr && input->GetOutputType() != kPlayableOutputTypeAnimation && depth < 64;
         ++depth)
        input = input->GetInput(0);
    // The loop also ends after 64 steps, which bounds the walk through a long chain or a cycle; an
    // input that is still of another type then gives null.
    if (input == nullptr || input->GetOutputType() != kPlayableOutputTypeAnimation)
        return nullptr;
    return AnimationPlayableCast<AnimationPlayable>(input);
}

void AnimationPlayable::Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                 PlayableEvaluationOutput& output)
{
    // All inputs write into the same output and their weights are not looked at here; blending is
    // left to the overrides that do it.
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t) { each.Evaluate(info, input, output); });
}

void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t) { each.CollectClips(clips); });
}

void AnimationPlayable::BindEvaluationInfo(const AnimatorEvaluationInfo& info, const PlayableEvaluationOutput* source)
{
    // Cleared on the way down, so after a bind of the whole tree NeedsRebind answers only for
    // later changes.
    m_TopologyChanged = false;
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t) { each.BindEvaluationInfo(info, source); });
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight)
{
    // Weights multiply along the path from the root: a clip at weight 0.4 in a mixer that is
    // itself at 0.5 collects with 0.2.
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t i)
                          { each.CollectAnimationEvents(events, weight * GetInputWeight(i)); });
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t) { each.CollectClipPlayables(playables); });
}

void AnimationPlayable::RegisterUsers(UserList& users)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t) { each.RegisterUsers(users); });
}

void AnimationPlayable::AllocateBindings(const AnimatorEvaluationInfo& info)
{
    (void)info;
    // Marks this playable alone; unlike the calls above, the inputs are not visited from here.
    m_Bound = true;
    m_NeedsRebind = false;
}

bool AnimationPlayable::NeedsRebind() const
{
    bool needs = m_TopologyChanged;
    // The input is asked before the result so far is tested, so every input gets the call even
    // once the answer is known to be true.
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t) { needs = each.NeedsRebind() || needs; });
    return needs;
}

bool AnimationPlayable::TreeNeedsRebind()
{
    // Caches a negative answer under the topology version, so an unchanged tree costs one
    // comparison instead of a walk. A positive answer stores 0 instead of the version, so the tree
    // is walked again at the next call.
    const uint64_t version = PlayableTopologyVersion();
    if (m_NoRebindAtVersion == version)
        return false;
    const bool needs = NeedsRebind();
    m_NoRebindAtVersion = needs ? 0 : version;
    return needs;
}

bool AnimationPlayable::SuppliesAbsoluteRoot() const
{
    bool supplies = false;
    // One input that supplies an absolute root is enough for the whole subtree.
    ForEachAnimationInput(*this, [&](AnimationPlayable& each, int32_t)
                          { supplies = each.SuppliesAbsoluteRoot() || supplies; });
    return supplies;
}

// ---- AnimationClipPlayable ----------------------------------------------------------

AnimationClipPlayable::AnimationClipPlayable(int32_t outputType)
    : AnimationPlayable(outputType)
{
    AddKind(kKind);
    // Until someone changes them, a clip fills what it does not animate from the defaults and asks
    // for foot IK.
    m_Fields.writeDefaultValues = true;
    m_Fields.ikOnFeet = true;
}

AnimatorStateInfo AnimationClipPlayable::GetStateInfo() const
{
    AnimatorStateInfo info;
    // The IDs are unsigned in the fields and signed in the struct. The casts keep the bits, so an
    // ID of 0x80000000 or more shows as negative here and SetStateInfo restores it unchanged.
    info.m_Name = static_cast<int32_t>(m_Fields.nameID);
    info.m_Path = static_cast<int32_t>(m_Fields.pathID);
    info.m_FullPath = static_cast<int32_t>(m_Fields.fullPathID);
    info.m_NormalizedTime = m_Fields.normalizedStateTime;
    info.m_Length = m_Fields.stateDuration;
    info.m_Speed = m_Fields.stateSpeed;
    info.m_SpeedMultiplier = m_Fields.speedModifier;
    info.m_Tag = static_cast<int32_t>(m_Fields.tagID);
    info.m_Loop = m_Fields.loop ? 1 : 0;
    return info;
}

void AnimationClipPlayable::SetStateInfo(const AnimatorStateInfo& info)
{
    m_Fields.nameID = static_cast<uint32_t>(info.m_Name);
    m_Fields.pathID = static_cast<uint32_t>(info.m_Path);
    m_Fields.fullPathID = static_cast<uint32_t>(info.m_FullPath);
    m_Fields.normalizedStateTime = info.m_NormalizedTime;
    m_Fields.stateDuration = info.m_Length;
    m_Fields.stateSpeed = info.m_Speed;
    m_Fields.speedModifier = info.m_SpeedMultiplier;
    m_Fields.tagID = static_cast<uint32_t>(info.m_Tag);
    // Any nonzero value counts as looping; GetStateInfo hands it back as 1.
    m_Fields.loop = info.m_Loop != 0;
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    // In a destructor the call resolves to this class's own version. After Release has already run
    // it, m_Bound is false and nothing is freed a second time.
    DeallocateBindings();
}

AnimationOffsetPlayable* AnimationOffsetPlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimationOffsetPlayable>(graph, outputType);
}

ScriptingClassPtr AnimationOffsetPlayable::GetScriptType() const
{
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    return classes != nullptr ? classes->animationOffsetPlayable : nullptr;
}

Quaternionf AnimationOffsetPlayable::GetRotation() const
{
    const Quaternionf& q = m_Rotation;
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that NaN takes this branch too, along with zero and
    // near-zero quaternions; all of them give the identity. Otherwise (0, 0, 0, 2) has a squared
    // length of 4, is scaled by 0.5 and gives (0, 0, 0, 1).
    if (!(squared > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(squared);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

AnimationClipPlayable* AnimationClipPlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimationClipPlayable>(graph, outputType);
}

ScriptingClassPtr AnimationClipPlayable::GetScriptType() const
{
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    return classes != nullptr ? classes->animationClipPlayable : nullptr;
}

void AnimationClipPlayable::SetTime(double time)
{
    // Read before the base call replaces the time. The round trip through float gives the same
    // precision Evaluate uses for the current time, so a clip that stands still shows no tiny step
    // between the two.
    m_Fields.previousTime = static_cast<double>(static_cast<float>(GetTime()));
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    // After an explicit SetTime the previous time recorded there has to survive, so neither it nor
    // the event state moves in this advance.
    if (!HasFlag(kTimeSetExplicitly))
    {
        m_Fields.previousTime = static_cast<double>(static_cast<float>(GetTime()));
        SetEventFlags(kClipEventDefault);
        // Event state: 0 before the first real advance, 1 during it, 2 afterwards. Deltas of 0,
        // 0.1 and 0.1 give 0, 1 and 2. CollectAnimationEvents records nothing in state 0, so a
        // clip that has not started moving fires no events.
        if (m_EventState == 1)
            m_EventState = 2;
        else if (delta != 0.0 && m_EventState == 0)
        {
            SetEventFlags(kClipEventFirstAdvance);
            m_EventState = 1;
        }
    }
    AnimationPlayable::AdvanceTime(delta);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    // The ID and the removal count are kept so that ForgetDestroyedClip can later tell whether the
    // clip still exists without touching the pointer.
    m_ClipID = clip != nullptr ? clip->GetInstanceID() : 0;
    m_ClipRemovals = InstanceIDMapRemovalCount();
    m_NeedsRebind = true;
}

// Drops the clip if it was destroyed since it was set. The removal count is a cheap gate: while no
// object was removed, there is nothing to look up.
void AnimationClipPlayable::ForgetDestroyedClip()
{
    const uint64_t removals = InstanceIDMapRemovalCount();
    if (m_Clip == nullptr || removals == m_ClipRemovals)
        return;
    m_ClipRemovals = removals;
    // m_Clip may point at freed memory here, so it is compared and never dereferenced. The object
    // found under the saved ID has to be the very same pointer; an empty lookup or another object
    // under that ID means the clip is gone.
    if (ObjectCast<AnimationClip>(FindInstanceIDInMemory(m_ClipID)) == m_Clip)
        return;
    m_Clip = nullptr;
    m_ClipID = 0;
    m_NeedsRebind = true;
}

void AnimationClipPlayable::AllocateBindings(const AnimatorEvaluationInfo& info)
{
    // Binding again takes a DeallocateBindings first; otherwise the existing binding and its cache
    // stay.
    if (m_Bound)
        return;
    ForgetDestroyedClip();
    if (m_Clip == nullptr)
        return;
    const sorvik::AnimationSet* set = info.animationSet;
    for (uint32_t i = 0; set != nullptr && i < set->m_ClipCount; ++i)
    {
        const sorvik::AnimationSetClip& entry = set->m_ClipConstArray[i];
        // The first entry for this clip that has muscle data wins. When none matches, the playable
        // still counts as bound, but with null bindings, and Evaluate takes the unbound path.
        if (entry.m_Clip != m_Clip || !m_Clip->HasMuscleClip())
            continue;
        const sorvik::ClipMuscleConstant* constant = m_Clip->GetMuscleClip();
        const sorvik::Clip* clip = constant->m_Clip.Get();
        if (clip == nullptr)
            break;
        m_ClipConstant = constant;
        m_HasRootMotion =
            m_HasRootMotion || sorvik::ClipHasMotionCurves(*constant) || sorvik::ClipHasRootCurves(*constant);
        m_HasHumanMotion = m_HasHumanMotion || m_Clip->IsHumanMotion();
        // Points into the animation set and is not owned, so the set has to outlive the binding.
        // The same holds for m_ClipConstant, which belongs to the clip.
        m_ClipBinding = &entry;
        // Sizes the cache either by the curve count in the animation set's table or by the clip's
        // own value count, as the evaluation info asks.
        const uint32_t valueCount =
            info.useClipTableValueCounts ? static_cast<uint32_t>(entry.m_CurveCount) : sorvik::ClipValueCount(*clip);
        m_ClipCache = sorvik::CreateStreamedClipCache(*clip, valueCount, m_Allocator);
        break;
    }
    m_Bound = true;
    m_NeedsRebind = false;
}

void AnimationClipPlayable::DeallocateBindings()
{
    if (m_Bound)
    {
        // Only the cache is owned and destroyed; the constant and the binding are borrowed and
        // just forgotten.
        sorvik::DestroyStreamedClipCache(m_ClipCache, m_Allocator);
        m_ClipConstant = nullptr;
        m_ClipBinding = nullptr;
        m_ClipCache = nullptr;
    }
    m_Bound = false;
}

// Output for a playable with nothing to sample. With write defaults the mask says nothing was
// written, so FinishEvaluationOutput puts the default values in.
void AnimationClipPlayable::EvaluateUnbound(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                            PlayableEvaluationOutput& output) const
{
    sorvik::AnimationEvaluationOutput& out = *output.output;
    if (m_Fields.writeDefaultValues)
        sorvik::SetValueArrayMask(*out.m_ValueMask, 0);
    else
    {
        // Keep the layers below: their values, marked written.
        sorvik::SetValueArrayMask(*out.m_ValueMask, 1);
        if (input.layerDefaultValues != nullptr)
            sorvik::ValueArrayCopy(*input.layerDefaultValues, *out.m_Values);
    }
    if (info.isHumanoid || info.hasRootMotion)
        sorvik::ResetAnimationEvaluationOutput(out, info.isHumanoid);
}

void AnimationClipPlayable::Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                     PlayableEvaluationOutput& output)
{
    const bool human = info.isHumanoid;
    const bool motion = human || info.hasRootMotion;
    // Combined with what is already there, since several playables may write to one output. Done
    // before the unbound fallback, so that path reports these flags too.
    output.hasHumanMotion = output.hasHumanMotion || m_HasHumanMotion;
    output.hasRootMotion = output.hasRootMotion || m_HasRootMotion;
    output.applyFootIK = output.applyFootIK || m_Fields.ikOnFeet;

    const sorvik::Clip* clip = m_ClipConstant != nullptr ? m_ClipConstant->m_Clip.Get() : nullptr;
    if (clip == nullptr || m_ClipCache == nullptr || m_ClipBinding == nullptr || info.defaultValues == nullptr)
    {
        EvaluateUnbound(info, input, output);
        return;
    }
    const sorvik::ClipMuscleConstant& constant = *m_ClipConstant;
    sorvik::AnimationEvaluationOutput& out = *output.output;

    const float length = m_Clip->GetLength();
    sorvik::ClipTimeInput time;
    // Times are in units of the clip's length: 3 seconds into a 2-second clip is 1.5. A clip of
    // length 0 stays at 0 instead of dividing by it.
    time.time = length != 0.0f ? static_cast<float>(GetTime()) / length : 0.0f;
    time.previousTime = length != 0.0f ? GetPreviousTime() / length : 0.0f;
    time.speed = m_Fields.speed;
    time.mirror = m_Fields.mirror ? 1 : 0;
    time.cycleOffset = m_Fields.cycleOffset;
    time.accumulateCycles = input.accumulateCycles;
    time.relativeToStart = true;
    // The sign of the current time also decides how the previous time is mapped, so both samples
    // are wrapped the same way when playback crosses zero.
    const bool negative = time.time < 0.0f;

    // Has to be declared before scratch: locals are destroyed in reverse order, so the buffers are
    // returned while their allocator still exists.
    const AnimationEvaluationTemp evaluationTemp;
    sorvik::memory::Allocator& temp = evaluationTemp.Get();
    ClipEvaluationScratch scratch(temp);
    scratch.current = sorvik::CreateClipOutput(*clip, temp);
    if (scratch.current == nullptr)
    {
        EvaluateUnbound(info, input, output);
        return;
    }
    float cycle = 0.0f;
    // The previous sample serves root motion only and is skipped without it. If its allocation
    // fails, root motion is not evaluated, but the curves still are.
    if (motion)
    {
        scratch.previous = sorvik::CreateClipOutput(*clip, temp);
        if (scratch.previous != nullptr)
            sorvik::SampleClip(
                *clip, ClipTimeOf(constant, negative, time.previousTime, m_Fields.cycleOffset, m_Fields.speed, cycle),
                *m_ClipCache, *scratch.previous);
    }
    float currentCycle = 0.0f;
    sorvik::SampleClip(*clip,
                       ClipTimeOf(constant, negative, time.time, m_Fields.cycleOffset, m_Fields.speed, currentCycle),
                       *m_ClipCache, *scratch.current);
    if (motion && out.m_RootMotion != nullptr && scratch.previous != nullptr)
    {
        // A copy, because the start offset is removed from root motion only when
        // m_RemoveStartOffset says so, while the human pose below keeps using time with
        // relativeToStart set.
        sorvik::ClipTimeInput rootTime = time;
        rootTime.relativeToStart = m_RemoveStartOffset;
        sorvik::EvaluateClipRootMotion(constant, rootTime, *scratch.previous, *scratch.current, *out.m_RootMotion,
                                       human);
    }

    const sorvik::ValueArray* fill = ClipFillSource(info, input, m_Fields.writeDefaultValues);
    sorvik::SampledClipToValues(fill != nullptr ? *fill : *info.defaultValues, constant, *scratch.current,
                                *m_ClipBinding, info.objectTable, info.objectCount, info.objectStride, *out.m_Values,
                                *out.m_ValueMask, !m_Fields.writeDefaultValues);

    const bool loopBlend = constant.m_LoopTime && constant.m_LoopBlend;
    // Additive clips need the reference values and loop blending the start and stop values; one
    // call fills all three, so either case creates them all. It reads the value mask, so it has to
    // follow SampledClipToValues.
    if ((input.additive || loopBlend) && info.valuesConstant != nullptr)
    {
        scratch.start = sorvik::CreateValueArray(*info.valuesConstant, temp);
        scratch.stop = sorvik::CreateValueArray(*info.valuesConstant, temp);
        scratch.reference = sorvik::CreateValueArray(*info.valuesConstant, temp);
        if (scratch.start != nullptr && scratch.stop != nullptr && scratch.reference != nullptr)
            sorvik::ClipStartStopToValues(constant, *m_ClipBinding, *out.m_ValueMask, *scratch.start, *scratch.stop,
                                          *scratch.reference);
    }

    if (motion && out.m_RootMotion != nullptr)
    {
        if (human && out.m_HumanPose != nullptr)
        {
            sorvik::EvaluateClipHumanPose(constant, time, *scratch.current, *out.m_RootMotion, *out.m_HumanPose);
            if (input.additive)
            {
                // The pose an additive clip is measured against: the clip's stored reference pose
                // if it has one, otherwise the values at its start.
                sorvik::HumanPose reference;
                sorvik::HumanPoseReset(reference);
                if (!constant.m_ValueArrayReferencePose.empty())
                    sorvik::HumanPoseFromClipValues(constant, constant.m_ValueArrayReferencePose.data(),
                                                    constant.m_ValueArrayReferencePose.size(), reference);
                else
                    sorvik::HumanPoseFromClipStartValues(constant, constant.m_ValueArrayDelta.data(),
                                                         constant.m_ValueArrayDelta.size(), reference);
                if (constant.m_Mirror)
                    sorvik::HumanPoseMirror(reference);
                sorvik::HumanPose& pose = *out.m_HumanPose;
                // Moves the root motion into the pose's root before the subtraction, so the
                // difference contains the movement. Only after that may the root motion be reset
                // below, or the movement would be lost.
                pose.m_RootX = sorvik::XformMul(out.m_RootMotion->motionX, pose.m_RootX);
                sorvik::HumanPoseSub(pose, pose, reference);
                for (sorvik::HumanGoal& goal : pose.m_GoalArray)
                    goal.m_X = sorvik::XformIdentity();
                sorvik::ResetRootMotionOutput(*out.m_RootMotion);
            }
            if (out.m_SecondHumanPose != nullptr)
                sorvik::HumanPoseCopy(*out.m_SecondHumanPose, *out.m_HumanPose, false);
        }
        else if (!human && HasGenericRoot(info))
        {
            // An additive clip on a generic root adds no root motion, and its values are not
            // re-expressed.
            if (input.additive)
                sorvik::ResetRootMotionOutput(*out.m_RootMotion);
            else
            {
                const sorvik::RootMotionOutput& motionOut = *out.m_RootMotion;
                ReexpressGenericRoot(*info.rootBinding, *out.m_Values, motionOut.motionX, temp);
                if (loopBlend && scratch.start != nullptr && scratch.stop != nullptr)
                {
                    // Start and stop are re-expressed under their own motion transforms, so that
                    // the loop blend at the end compares them in the same space as the values.
                    ReexpressGenericRoot(*info.rootBinding, *scratch.start, motionOut.motionStartX, temp);
                    ReexpressGenericRoot(*info.rootBinding, *scratch.stop, motionOut.motionStopX, temp);
                }
            }
        }

        sorvik::RootMotionOutput& root = *out.m_RootMotion;
        const int32_t gravity = info.gravityWeightIndex;
        // A gravity weight curve counts only if this clip wrote it, which the mask shows.
        // Otherwise a humanoid or generic-root clip gives 1 or 0 by its m_LoopBlendPositionY, and
        // anything else gives 1. It runs after the resets above, which would otherwise overwrite
        // it.
        if (gravity >= 0 && static_cast<uint32_t>(gravity) < out.m_Values->m_FloatValues.size() &&
            static_cast<uint32_t>(gravity) < out.m_ValueMask->m_FloatValues.size() &&
            out.m_ValueMask->m_FloatValues[static_cast<uint32_t>(gravity)] != 0)
            root.gravityWeight = out.m_Values->m_FloatValues[static_cast<uint32_t>(gravity)];
        else if (human || HasGenericRoot(info))
            root.gravityWeight = constant.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            root.gravityWeight = 1.0f;

        const sorvik::AvatarEvalInput* avatar = input.avatarInput;
        // Without linear velocity blending, velocities are carried as movement per frame while
        // playables are combined, and FinishEvaluationOutput divides by the delta time again. A
        // velocity of 3 at 0.02 seconds travels as 0.06 and comes back as 3.
        if (avatar != nullptr && avatar->m_LinearVelocityBlending == 0)
        {
            root.velocity = root.velocity * avatar->m_DeltaTime;
            root.angularVelocity = root.angularVelocity * avatar->m_DeltaTime;
        }

        if (avatar != nullptr && avatar->m_TargetIndex != -1)
        {
            float targetCycle = 0.0f;
            const float target = avatar->m_TargetNormalizedTime;
            // Overwrites the sample of the current time, so everything that reads that sample has
            // to stay above this block.
            sorvik::SampleClip(
                *clip, ClipTimeOf(constant, target < 0.0f, target, m_Fields.cycleOffset, m_Fields.speed, targetCycle),
                *m_ClipCache, *scratch.current);
            sorvik::ClipTimeInput targetTime = time;
            targetTime.time = target;
            // The target is a single moment, so both times and both samples are the same; targetX
            // comes from the motion transform there.
            targetTime.previousTime = target;
            targetTime.accumulateCycles = true;
            sorvik::RootMotionOutput targetMotion;
            sorvik::EvaluateClipRootMotion(constant, targetTime, *scratch.current, *scratch.current, targetMotion,
                                           human);
            root.targetX = targetMotion.motionX;
            const int32_t index = avatar->m_TargetIndex;
            if (human && index >= 1 && index <= 5)
            {
                sorvik::HumanPose pose;
                sorvik::HumanPoseReset(pose);
                sorvik::EvaluateClipHumanPose(constant, targetTime, *scratch.current, targetMotion, pose);
                // Index 1 is the body root and 2 to 5 are goals 0 to 3, so index 4 reads goal 2.
                // The result is relative to the current root motion. Index 0 and generic rigs keep
                // the motion transform set above.
                const sorvik::xform chosen = index == 1 ? pose.m_RootX : pose.m_GoalArray[index - 2].m_X;
                root.targetX = sorvik::XformInvMul(root.motionX, chosen);
            }
        }
    }

    // Turns the written values into differences from the reference: 7 against a reference of 5
    // leaves 2. It comes after the gravity weight was read, which therefore is the curve's full
    // value.
    if (input.additive && scratch.reference != nullptr)
        sorvik::ValueArraySubtract(*scratch.reference, *out.m_Values, *out.m_ValueMask);
    if (loopBlend && scratch.start != nullptr && scratch.stop != nullptr)
    {
        // Bring the value at the cycle's end back onto the start: the share of
        // the start-to-stop difference grows with the time into the cycle.
        float cycleCount = 0.0f;
        // With a start value of 1 and a stop value of 3, the correction is -1 at u = 0.5 and -2 at
        // u = 1, so the end lands on 1 and the next cycle starts without a jump.
        const float u = sorvik::ClipNormalizedTime(constant, time, false, cycleCount);
        sorvik::ValueArrayAddDifference(*scratch.start, *scratch.stop, *out.m_Values, *out.m_ValueMask, u);
    }
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    // First, so that a clip destroyed in the meantime is not handed to the caller as a dangling
    // pointer.
    ForgetDestroyedClip();
    if (m_Clip != nullptr)
        clips.PushBack(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.PushBack(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight)
{
    // Both flags let a clip of weight 0 through: events at its very first step or at the end of a
    // transition would otherwise be lost when the weight is already, or still, 0.
    const bool firstAdvance = (m_EventFlags & kClipEventFirstAdvance) != 0;
    const bool transitionEnd = (m_EventFlags & kClipEventTransitionEnd) != 0;
    if (m_EventState != 0 && m_Clip != nullptr && m_ClipConstant != nullptr && m_Clip->HasEvents() &&
        (weight > 0.0f || firstAdvance || transitionEnd))
    {
        const sorvik::ClipMuscleConstant& constant = *m_ClipConstant;
        AnimatorEventRecord record;
        record.clip = m_Clip;
        record.stateInfo = GetStateInfo();
        record.clipInfo.m_ClipInstanceID = m_Clip->GetInstanceID();
        record.clipInfo.m_Weight = weight;
        // The sign gives the playing direction, which the loop unwrapping below depends on. The
        // state's speed modifier counts only when a state machine drives the clip.
        record.direction = (m_Fields.memory != nullptr ? m_Fields.speedModifier : 1.0f) * m_Fields.speed;
        record.fireAtLoopStart = true;

        float length = m_Clip->GetLength();
        // Keeps the divisions by length below defined for a clip without duration.
        if (length == 0.0f)
            length = 1.0f;
        const float current = static_cast<float>(GetTime()) / length;
        const float previous = GetPreviousTime() / length;
        float currentCycle = 0.0f;
        float previousCycle = 0.0f;
        float u = 0.0f;
        float currentTime =
            sorvik::ComputeClipTime(constant.m_LoopTime, u, currentCycle, current < 0.0f, current, constant.m_StartTime,
                                    constant.m_StopTime, constant.m_CycleOffset, 1.0f)
                .time;
        // Clip times wrap at a loop, so the cycle counts are needed to rebuild the window. In a
        // 2-second clip played forward from 1.8 to 2.1, the times are 1.8 and 0.1 in cycles 0 and
        // 1; adding 2 * (1 - 0) gives a window from 1.8 to 2.1.
        float previousTime =
            sorvik::ComputeClipTime(constant.m_LoopTime, u, previousCycle, current < 0.0f, previous,
                                    constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset, 1.0f)
                .time;
        // Unwrap the window across the loops the time crossed this frame.
        if (currentCycle > previousCycle && record.direction > 0.0f)
            currentTime += length * (currentCycle - previousCycle);
        else if (currentCycle < previousCycle && record.direction < 0.0f)
            currentTime -= length * (previousCycle - currentCycle);

        // On the first advance the window starts a hair before the previous time, seen in the
        // playing direction, so an event placed exactly at the starting time lies inside it and
        // not on its edge.
        if (firstAdvance)
            previousTime += record.direction > 0.0f ? -1e-6f : 1e-6f;
        else if (transitionEnd && constant.m_LoopTime && m_Fields.memory != nullptr)
        {
            const sorvik::StateMachineMemory& memory = *m_Fields.memory;
            // A fixed transition stores its times in seconds, any other in clip lengths. For a
            // 2-second clip, a start of 0.75 with duration 0.25, or fixed 1.5 with 0.5, both give
            // a start at 1.5 and an end at 2.0.
            const float scale = memory.m_FixedTransition ? 1.0f : length;
            float startCycle = 0.0f;
            float startU = 0.0f;
            const float startNormalized = memory.m_TransitionStartTime * scale / length;
            float end = sorvik::ComputeClipTime(true, startU, startCycle, startNormalized < 0.0f, startNormalized,
                                                constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset, 1.0f)
                            .time;
            // A start exactly on a loop boundary wraps to the beginning of the clip; adding one
            // length places it at the end of the finished loop instead.
            if (startU == 0.0f && startCycle >= 1.0f)
                end += length;
            end += memory.m_TransitionDuration * scale;
            if (currentTime >= end)
            {
                // The time may have run past the end of the transition within this frame, and
                // events beyond it must not fire. If the end falls on a whole number of loops, as
                // 2.0 does in a 2-second clip, the record also says not to fire at the loop start.
                currentTime = end;
                float whole = 0.0f;
                if (std::modf(end / length, &whole) == 0.0f)
                    record.fireAtLoopStart = false;
                // Keeps the window from running backwards when the previous time was already past
                // the end.
                if (previousTime > end)
                    previousTime = end;
            }
        }
        record.time = currentTime;
        record.previousTime = previousTime;
        events.PushBack(record);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}

// ---- Evaluation outputs -------------------------------------------------------------

void PrepareEvaluationOutput(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                             PlayableEvaluationOutput& output)
{
    (void)input;
    // Starts with nothing marked as written. Evaluations mark what they fill, and
    // FinishEvaluationOutput relies on the remaining zeros to find the gaps.
    sorvik::SetValueArrayMask(*output.output->m_ValueMask, 0);
    if (info.isHumanoid || info.hasRootMotion)
        sorvik::ResetAnimationEvaluationOutput(*output.output, info.isHumanoid);
}

void FinishEvaluationOutput(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                            PlayableEvaluationOutput& output)
{
    sorvik::AnimationEvaluationOutput& out = *output.output;
    // After the inversion the mask selects what nobody wrote: 1, 0, 1 becomes 0, 1, 0, and only
    // the middle entry takes its default. The mask is left inverted, so code that needs the
    // written entries has to read it before this call.
    sorvik::InvertValueArrayMask(*out.m_ValueMask);
    if (info.defaultValues != nullptr)
        sorvik::ValueArrayMaskedCopy(*info.defaultValues, *out.m_Values, *out.m_ValueMask);
    if ((info.isHumanoid || info.hasRootMotion) && out.m_RootMotion != nullptr && input.avatarInput != nullptr)
    {
        sorvik::RootMotionOutput& root = *out.m_RootMotion;
        const float dt = input.avatarInput->m_DeltaTime;
        root.deltaTime = dt;
        if (input.avatarInput->m_LinearVelocityBlending == 0)
        {
            // Undoes the scaling by delta time from the clip evaluation. With a delta time of 0
            // there is no rate to recover, and the velocities become 0 instead of infinite.
            const float scale = dt != 0.0f ? 1.0f / dt : 0.0f;
            root.velocity = root.velocity * scale;
            root.angularVelocity = root.angularVelocity * scale;
        }
    }
}
