/*
 * Turns a graph of playables into one animation output by recursion: each Evaluate here pulls its
 * inputs into a PlayableEvaluationOutput and blends, replays or layers what they wrote. The value
 * mask in that output tells the caller which values were written, while its flags report root
 * motion, human motion and foot IK. The plain mixer blends clips by weight, and the state-machine
 * mixer reuses that blend while it moves two state mixers and one captured pose between three
 * ports. The layer mixer lays its inputs over each other in port order, through per-layer buffers
 * and masks. Those buffers, like the stored pose, exist between AllocateBindings and
 * DeallocateBindings, and without them Evaluate reports nothing written.
 */
#include "Runtime/animation/AnimationMixerPlayables.h"

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/animation/AnimationEvaluationScratch.h"
#include "Runtime/animation/sorvik/RootMotion.h"

namespace
{
// Trivial on purpose: a mixer keeps an array of these on its stack for every
// evaluation, and it is written before it is read.
struct MixerInputEntry
{
    AnimationPlayable* playable;
    float weight;
};

// Up to this many weighted inputs live on the stack (2 KiB); more go to the
// temporary heap.
constexpr int32_t kMixerStackInputs = 128;

// Returns a reference to one of its arguments, so the fallback has to be a named local in the
// caller that outlives the use; a temporary would leave the reference dangling.
const sorvik::HumanPoseMask& BodyMaskOr(const sorvik::HumanPoseMask* mask, const sorvik::HumanPoseMask& fallback)
{
    return mask != nullptr ? *mask : fallback;
}

// Frees a temporary evaluation output and weight array on every path out.
struct MixerScratch
{
    explicit MixerScratch(sorvik::memory::Allocator& allocator)
        : alloc(allocator)
    {
    }
    // Each user fills just the members it needs: the mixer sets weights and output, the layer
    // mixer sets values. The others reach these calls still null, so the initializers below must
    // stay.
    ~MixerScratch()
    {
        sorvik::DestroyAnimationEvaluationOutput(output, alloc);
        sorvik::DestroyValueArrayWeight(weights, alloc);
        sorvik::DestroyValueArray(values, alloc);
    }
    // A copy would own the same three pointers and free them a second time.
    MixerScratch(const MixerScratch&) = delete;
    MixerScratch& operator=(const MixerScratch&) = delete;

    sorvik::memory::Allocator& alloc;
    sorvik::AnimationEvaluationOutput* output = nullptr;
    sorvik::ValueArrayWeight* weights = nullptr;
    sorvik::ValueArray* values = nullptr;
};

// The answer for "nothing to play": a mask of zeros marks every value as unwritten, and the motion
// and pose parts are reset if the rig has them. The flags in the output keep whatever the caller
// put there.
void ResetUnwritten(const AnimatorEvaluationInfo& info, PlayableEvaluationOutput& output)
{
    sorvik::SetValueArrayMask(*output.output->m_ValueMask, 0);
    if (info.hasRootMotion || info.isHumanoid)
        sorvik::ResetAnimationEvaluationOutput(*output.output, info.isHumanoid);
}

AnimationPosePlayable* AsPosePlayable(Playable* playable)
{
    return AnimationPlayableCast<AnimationPosePlayable>(playable);
}

void ClearTopologyChanged(Playable* playable)
{
    if (auto* animation = AnimationPlayableCast<AnimationPlayable>(playable))
        animation->SetTopologyChanged(false);
}

// Takes a pointer to member so that the GetScriptType overrides can share the null check: while no
// class table exists the result is null.
ScriptingClassPtr AnimationClassOr(ScriptingClassPtr AnimationScriptingClasses::*member)
{
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    return classes != nullptr ? classes->*member : nullptr;
}
} // namespace

// ---- Mixer --------------------------------------------------------------------------

AnimationMixerPlayable::AnimationMixerPlayable(int32_t outputType)
    : AnimationPlayable(outputType)
{
    AddKind(kKind);
}

AnimationMixerPlayable* AnimationMixerPlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimationMixerPlayable>(graph, outputType);
}

ScriptingClassPtr AnimationMixerPlayable::GetScriptType() const
{
    return AnimationClassOr(&AnimationScriptingClasses::animationMixerPlayable);
}

// The last port does not count as a clip port. With 4 inputs, 0 to 2 can return a clip and 3 gives
// null, as do negative indices and ports that hold some other playable.
sorvik::IStateClipPlayable* AnimationMixerPlayable::GetClipInput(int32_t input)
{
    if (input < 0 || input >= GetInputCount() - 1)
        return nullptr;
    return AnimationPlayableCast<AnimationClipPlayable>(GetInput(input));
}

// Tests for a weight other than zero, so a negative weight counts here although Evaluate would
// skip it. Empty ports with a weight count too.
int32_t AnimationMixerPlayable::CountWeightedInputs() const
{
    const int32_t count = AnimationPlayable::GetInputCount();
    int32_t weighted = 0;
    for (int32_t j = 0; j < count; ++j)
        if (AnimationPlayable::GetInputWeight(j) != 0.0f)
            ++weighted;
    return weighted;
}

// Leaves out the last port, as GetClipInput does, and clips at zero weight, which keep the bits
// they had.
void AnimationMixerPlayable::SetWeightedClipMessages(int32_t bits)
{
    const int32_t count = AnimationPlayable::GetInputCount();
    for (int32_t j = 0; j + 1 < count; ++j)
        if (AnimationPlayable::GetInputWeight(j) != 0.0f)
            if (auto* clip = AnimationPlayableCast<AnimationClipPlayable>(GetInput(j)))
                clip->Fields().messageBits = bits;
}

void AnimationMixerPlayable::SetInputHold(int32_t input, bool hold)
{
    if (auto* playable = AnimationPlayableCast<AnimationPlayable>(GetInput(input)))
        playable->SetHold(hold);
}

// Works in three steps: gather the inputs with a positive weight, add each one into cleared sums,
// then finish the sums with the total weight and the defaults. No input, or one at full weight,
// leaves early without any scratch memory.
void AnimationMixerPlayable::Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                      PlayableEvaluationOutput& output)
{
    MixerInputEntry stackEntries[kMixerStackInputs];
    dynamic_array<MixerInputEntry> heapEntries(kMemTempAlloc);
    const int32_t inputCount = GetInputCount();
    MixerInputEntry* entries = stackEntries;
    // The choice goes by all ports, since the weights are not read yet: 128 inputs stay on the
    // stack, 129 go to the heap. That way the gathering loop cannot run past either array.
    if (inputCount > kMixerStackInputs)
    {
        heapEntries.Resize(static_cast<size_t>(inputCount));
        entries = heapEntries.data();
    }
    int32_t count = 0;
    for (int32_t i = 0; i < inputCount; ++i)
    {
        // Most ports of a state's mixer carry no weight: skip them before
        // looking at what they hold.
        const float weight = Playable::GetInputWeight(i);
        // Written as a negated test so that a NaN weight is dropped along with zero and negative
        // ones; NaN would otherwise spread through every sum.
        if (!(weight > 0.0f))
            continue;
        // A weighted port without an animation playable is left out altogether, so its weight does
        // not enter weightSum either.
        if (AnimationPlayable* playable = GetAnimationInput(i))
            entries[count++] = MixerInputEntry{playable, weight};
    }

    if (count == 0)
    {
        ResetUnwritten(info, output);
        return;
    }
    // One input at exactly 1 needs no blending and writes straight into the caller's output, flags
    // included. A lone input at 0.5 takes the long way, where the default values take part.
    if (count == 1 && entries[0].weight == 1.0f)
    {
        entries[0].playable->Evaluate(info, input, output);
        return;
    }

    const bool human = info.isHumanoid;
    const bool motion = human || info.hasRootMotion;
    sorvik::AnimationEvaluationOutput& out = *output.output;
    // The constant describes the layout of the values, and the scratch buffers below are built
    // from it.
    if (info.valuesConstant == nullptr)
    {
        ResetUnwritten(info, output);
        return;
    }
    // The loop below adds into the caller's output, so everything it sums into must start cleared;
    // leftovers of an earlier evaluation would be blended in as if they were an input.
    sorvik::ClearValueArrayMask(*out.m_ValueMask);
    if (motion && out.m_RootMotion != nullptr)
        sorvik::ClearRootMotionOutputForBlend(*out.m_RootMotion);
    if (human)
    {
        if (out.m_HumanPose != nullptr)
            sorvik::HumanPoseSumClear(*out.m_HumanPose);
        if (out.m_SecondHumanPose != nullptr)
            sorvik::HumanPoseSumClear(*out.m_SecondHumanPose);
    }

    // Declared before the scratch so that it is destroyed after it: the scratch destructor still
    // needs this allocator to free its buffers.
    const AnimationEvaluationTemp evaluationTemp;
    sorvik::memory::Allocator& temp = evaluationTemp.Get();
    MixerScratch scratch(temp);
    scratch.weights = sorvik::CreateValueArrayWeight(*info.valuesConstant, temp);
    scratch.output = sorvik::CreateAnimationEvaluationOutput(*info.valuesConstant, info.hasRootMotion, human,
                                                             !info.hasSecondHumanPose, temp);
    // The output was already cleared for summing, so a failed allocation has to put it into the
    // unwritten state before leaving.
    if (scratch.weights == nullptr || scratch.output == nullptr)
    {
        ResetUnwritten(info, output);
        return;
    }
    // Kept as a local because bodyMask may refer to it until the end of the function.
    const sorvik::HumanPoseMask full = sorvik::HumanPoseMaskFull();
    const sorvik::HumanPoseMask& bodyMask = BodyMaskOr(input.bodyMask, full);
    float weightSum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float w = entries[i].weight;
        weightSum += w;
        // All inputs share the one scratch buffer, so an input must be fully added to the sums
        // before the next one evaluates over it. The flags start fresh for each input, which keeps
        // one input's flags from passing as another's.
        PlayableEvaluationOutput each{scratch.output};
        entries[i].playable->Evaluate(info, input, each);
        output.applyFootIK = output.applyFootIK || each.applyFootIK;
        sorvik::ValueArrayBlendAccumulate(*out.m_Values, *scratch.weights, *out.m_ValueMask, *scratch.output->m_Values,
                                          *scratch.output->m_ValueMask, w);
        if (motion && out.m_RootMotion != nullptr && scratch.output->m_RootMotion != nullptr)
            sorvik::AddWeightedRootMotionOutput(*out.m_RootMotion, *scratch.output->m_RootMotion, true, human, bodyMask,
                                                w);
        if (human)
        {
            if (out.m_HumanPose != nullptr && scratch.output->m_HumanPose != nullptr)
                sorvik::HumanPoseSumAdd(*out.m_HumanPose, *scratch.output->m_HumanPose, w);
            if (out.m_SecondHumanPose != nullptr && scratch.output->m_SecondHumanPose != nullptr)
                sorvik::HumanPoseSumAdd(*out.m_SecondHumanPose, *scratch.output->m_SecondHumanPose, w);
        }
        // Flags are joined, not assigned: one input with motion is enough. Since the caller's own
        // value is joined as well, a caller that reuses an output must clear its flags first.
        output.hasRootMotion = output.hasRootMotion || each.hasRootMotion;
        output.hasHumanMotion = output.hasHumanMotion || each.hasHumanMotion;
    }

    // An override set in the input takes the place of the rig's defaults. An additive evaluation
    // gets no defaults at all, because its values are differences to be added, and a default pose
    // mixed in would be added on top of the base.
    const sorvik::ValueArray* defaults =
        input.valueSetOverride != nullptr ? input.valueSetOverride : info.defaultValues;
    sorvik::ValueArrayBlendFinish(*out.m_Values, *out.m_ValueMask, *scratch.weights,
                                  input.additive ? nullptr : defaults);
    // Weights need not add up to 1. Inputs at 0.25 and 0.5 give a weightSum of 0.75, and the sums
    // are finished with that total.
    if (motion && out.m_RootMotion != nullptr)
        sorvik::NormalizeRootMotionOutput(*out.m_RootMotion, true, human, bodyMask, weightSum);
    if (human)
    {
        if (out.m_HumanPose != nullptr)
            sorvik::HumanPoseSumFinish(*out.m_HumanPose, weightSum);
        if (out.m_SecondHumanPose != nullptr)
            sorvik::HumanPoseSumFinish(*out.m_SecondHumanPose, weightSum);
    }
}

// ---- Pose ---------------------------------------------------------------------------

AnimationPosePlayable::AnimationPosePlayable(int32_t outputType)
    : AnimationPlayable(outputType)
{
    AddKind(kKind);
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    DeallocateBindings();
}

AnimationPosePlayable* AnimationPosePlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimationPosePlayable>(graph, outputType);
}

// Creates the pose buffer once per binding. A call while already bound keeps the buffer, and the
// pose captured in it, and just clears the rebind request.
void AnimationPosePlayable::AllocateBindings(const AnimatorEvaluationInfo& info)
{
    if (!m_Bound && info.valuesConstant != nullptr)
        m_Pose = sorvik::CreateAnimationEvaluationOutput(*info.valuesConstant, info.hasRootMotion, info.isHumanoid,
                                                         !info.hasSecondHumanPose, m_Allocator);
    m_Bound = true;
    m_NeedsRebind = false;
}

// Can be called repeatedly, as the destructor may do after an explicit call: m_Bound guards the
// free, and the cleared pointer makes Evaluate report nothing written.
void AnimationPosePlayable::DeallocateBindings()
{
    if (m_Bound)
    {
        sorvik::DestroyAnimationEvaluationOutput(m_Pose, m_Allocator);
        m_Pose = nullptr;
    }
    m_Bound = false;
}

// Takes the snapshot that Evaluate later replays. AllocateBindings has to come first, because the
// copy needs m_Pose to exist.
void AnimationPosePlayable::BindEvaluationInfo(const AnimatorEvaluationInfo& info,
                                               const PlayableEvaluationOutput* source)
{
    if (m_CaptureRequested)
    {
        // Copies with the full body mask: the whole pose is stored, and the mask of a given
        // evaluation is applied when the pose is replayed.
        if (m_Pose != nullptr && source != nullptr && source->output != nullptr)
            sorvik::CopyAnimationEvaluationOutput(*source->output, *m_Pose, info.hasRootMotion, info.isHumanoid,
                                                  sorvik::HumanPoseMaskFull());
        // A request is served by one bind call and dropped even if there was no source to copy, so
        // later binds do not overwrite the pose.
        m_CaptureRequested = false;
    }
    AnimationPlayable::BindEvaluationInfo(info, source);
}

// Replays the stored pose, whatever the time: no input is evaluated.
void AnimationPosePlayable::Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                     PlayableEvaluationOutput& output)
{
    if (m_Pose == nullptr)
    {
        ResetUnwritten(info, output);
        return;
    }
    const sorvik::HumanPoseMask full = sorvik::HumanPoseMaskFull();
    sorvik::CopyAnimationEvaluationOutput(*m_Pose, *output.output, info.hasRootMotion, info.isHumanoid,
                                          BodyMaskOr(input.bodyMask, full));
    // Assigned and not joined, because the pose is the one source of this output. The foot IK flag
    // comes from the moment of capture, and for a rig that is not humanoid it stays as the caller
    // set it.
    output.hasRootMotion = info.hasRootMotion;
    output.hasHumanMotion = info.isHumanoid;
    if (info.isHumanoid)
        output.applyFootIK = m_CapturedFootIK;
}

// ---- State-machine mixer ------------------------------------------------------------

AnimationStateMachineMixerPlayable::AnimationStateMachineMixerPlayable(int32_t outputType)
    : AnimationMixerPlayable(outputType)
{
    // The base constructor has already added the mixer's kind, so an object of this class carries
    // both.
    AddKind(kKind);
}

AnimationStateMachineMixerPlayable* AnimationStateMachineMixerPlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimationStateMachineMixerPlayable>(graph, outputType);
}

ScriptingClassPtr AnimationStateMachineMixerPlayable::GetScriptType() const
{
    return AnimationClassOr(&AnimationScriptingClasses::animationPlayable);
}

// Puts playables[i] on input i, through output port 0 of each. The callers disconnect the ports
// involved first, since an output port takes one connection.
void AnimationStateMachineMixerPlayable::Reconnect(Playable* const* playables, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ConnectPlayables(playables[i], this, 0, i);
    // Moving the mixers between ports changes no binding: the Animator must
    // not take it for a new topology.
    SetTopologyChanged(false);
    for (int32_t i = 0; i < count; ++i)
        ClearTopologyChanged(playables[i]);
}

// Makes the next state current. In the usual layout the ports hold current state, next state,
// pose, and m_CurrentSlot is 2; while interrupted they hold pose, next state, former current
// state, and it is 0. So m_CurrentSlot is the port of the pose. Both branches end in the usual
// layout.
void AnimationStateMachineMixerPlayable::SwapStateMixers()
{
    if (GetInputCount() < 3)
        return;
    if (m_CurrentSlot != 0)
    {
        Playable* a = GetInput(0);
        Playable* b = GetInput(1);
        DisconnectInput(this, 0);
        DisconnectInput(this, 1);
        // The index in the array is the new port: the next state moves from 1 to 0 and the old
        // current one from 0 to 1. The pose at port 2 is not touched.
        Playable* order[2] = {b, a};
        Reconnect(order, 2);
        // The mixer that was current waits at input 1 with its clips let go,
        // so its bindings are released until the next state takes it.
        if (a != nullptr)
        {
            // The last port of a state mixer is passed over, as in GetClipInput, so just the clip
            // ports lose their weight and clip.
            const int32_t last = a->GetInputCount() - 1;
            for (int32_t i = 0; i < last; ++i)
            {
                a->SetInputWeight(i, 0.0f);
                if (auto* clip = AnimationPlayableCast<AnimationClipPlayable>(a->GetInput(i)))
                    clip->SetClip(nullptr);
            }
        }
    }
    else
    {
        Playable* p = GetInput(0);
        Playable* b = GetInput(1);
        Playable* c = GetInput(2);
        DisconnectInput(this, 0);
        DisconnectInput(this, 1);
        DisconnectInput(this, 2);
        // With pose, next and former current at ports 0, 1 and 2, this gives next, former current
        // and pose. The pose is back at port 2, which m_CurrentSlot then records.
        Playable* order[3] = {b, c, p};
        Reconnect(order, 3);
        m_CurrentSlot = 2;
        // The foot IK flag belonged to the interruption that ends here and must not carry over to
        // a later use of the pose.
        if (AnimationPosePlayable* pose = AsPosePlayable(p))
            pose->SetCapturedFootIK(false);
    }
    // Neither the waiting state nor the pose may show until a new transition or interruption gives
    // it weight, and the base mixer skips inputs at zero.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Puts the pose at port 0, so that the transition to the next state at port 1 starts from the
// pose, and parks the current state mixer at port 2. SwapStateMixers undoes this layout.
void AnimationStateMachineMixerPlayable::Interrupt(bool capturedFootIK)
{
    // Already interrupted, the pose sits at input 0: moving it again would
    // connect its one output port twice.
    if (GetInputCount() < 3 || m_CurrentSlot == 0)
        return;
    Playable* a = GetInput(0);
    Playable* p = GetInput(m_CurrentSlot);
    if (AnimationPosePlayable* pose = AsPosePlayable(p))
        pose->SetCapturedFootIK(capturedFootIK);
    // Both ports are freed before either is connected again: the two playables trade places, so
    // each target port is still occupied until then.
    DisconnectInput(this, 0);
    DisconnectInput(this, m_CurrentSlot);
    ConnectPlayables(p, this, 0, 0);
    ConnectPlayables(a, this, 0, 2);
    SetTopologyChanged(false);
    ClearTopologyChanged(p);
    ClearTopologyChanged(a);
    // The parked state stays connected but adds nothing to the blend.
    SetInputWeight(2, 0.0f);
    m_CurrentSlot = 0;
}

// Reads ports 0 and 1 as they stand. During an interruption port 0 holds the pose, which is no
// mixer, so asking for the current state then gives null.
sorvik::IStatePlayable* AnimationStateMachineMixerPlayable::GetStatePlayable(bool current)
{
    return AnimationPlayableCast<AnimationMixerPlayable>(GetInput(current ? 0 : 1));
}

// Finds the current state's mixer in both layouts: at port 0 normally, at port 2 while the pose
// has taken its place.
sorvik::IStatePlayable* AnimationStateMachineMixerPlayable::GetShownCurrentStatePlayable()
{
    return AnimationPlayableCast<AnimationMixerPlayable>(GetInput(m_CurrentSlot == 0 ? 2 : 0));
}

// Acts on a change of the interrupted state. Interrupted and no longer interrupting swaps, not
// interrupted and now interrupting moves the pose in; the other two cases already match, so
// calling this repeatedly with the same argument does nothing more.
void AnimationStateMachineMixerPlayable::Advance(bool interrupting, bool capturedFootIK)
{
    if (m_CurrentSlot == 0 && !interrupting)
        SwapStateMixers();
    else if (m_CurrentSlot != 0 && interrupting)
        Interrupt(capturedFootIK);
}

// ---- Layer mixer --------------------------------------------------------------------

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(int32_t outputType)
    : AnimationPlayable(outputType)
{
    AddKind(kKind);
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DeallocateBindings();
}

AnimationLayerMixerPlayable* AnimationLayerMixerPlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimationLayerMixerPlayable>(graph, outputType);
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptType() const
{
    return AnimationClassOr(&AnimationScriptingClasses::animationLayerMixerPlayable);
}

// Keeps one Layer record per port. The layer buffers are not resized here: after a change in the
// input count, Evaluate reports nothing written until the bindings are freed and allocated again.
bool AnimationLayerMixerPlayable::SetInput(Playable* source, int32_t index)
{
    const bool result = AnimationPlayable::SetInput(source, index);
    m_Layers.ResizeFill(static_cast<size_t>(GetInputCount()), Layer{});
    return result;
}

// Mirrors the weight into the layer record so that the two agree; an index without a record
// changes no record.
void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    AnimationPlayable::SetInputWeight(index, weight);
    if (index >= 0 && static_cast<size_t>(index) < m_Layers.size())
        m_Layers[static_cast<size_t>(index)].weight = weight;
}

// Gives null out of range. The pointer goes into m_Layers, so it must not be kept across SetInput
// or AllocateBindings, which resize that array.
AnimationLayerMixerPlayable::Layer* AnimationLayerMixerPlayable::GetLayer(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < m_Layers.size() ? &m_Layers[static_cast<size_t>(index)] : nullptr;
}

const AnimationLayerMixerPlayable::Layer* AnimationLayerMixerPlayable::GetLayer(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Layers.size() ? &m_Layers[static_cast<size_t>(index)] : nullptr;
}

// Frees what belongs to a binding and leaves m_Layers alone, so weights and additive flags survive
// a rebind. The buffers go back to m_Allocator, where AllocateBindings got them.
void AnimationLayerMixerPlayable::FreeLayerOutputs()
{
    for (PlayableEvaluationOutput& layer : m_LayerOutputs)
        sorvik::DestroyAnimationEvaluationOutput(layer.output, m_Allocator);
    for (sorvik::ValueArrayMask* mask : m_LayerMasks)
        sorvik::DestroyValueArrayMask(mask, m_Allocator);
    m_LayerOutputs.Clear();
    m_LayerMasks.Clear();
    m_FullLayerMasks.Clear();
    m_LayerMovesRoot.Clear();
}

// Builds, for each port, an output buffer, a value mask and the answer to whether the layer may
// move the root. Does nothing but clear the rebind flag while bound, so a new layout needs
// DeallocateBindings first.
void AnimationLayerMixerPlayable::AllocateBindings(const AnimatorEvaluationInfo& info)
{
    if (!m_Bound && info.valuesConstant != nullptr)
    {
        FreeLayerOutputs();
        const sorvik::ValueArrayConstant& constant = *info.valuesConstant;
        const size_t count = static_cast<size_t>(GetInputCount());
        // New entries start empty: the arrays hold plain records, which a
        // bare resize leaves unset.
        m_Layers.ResizeFill(count, Layer{});
        m_LayerOutputs.ResizeFill(count, PlayableEvaluationOutput{});
        m_LayerMasks.ResizeFill(count, nullptr);
        m_LayerMovesRoot.ResizeFill(count, uint8_t{1});
        // Layers past the end of the constant table keep a full mask and may move the root: with 3
        // inputs and 2 constants, that is layer 2.
        const uint32_t layerConstantCount = m_LayerConstants != nullptr ? m_LayerConstants->m_LayerArray.size() : 0;
        for (size_t i = 0; i < count; ++i)
        {
            m_LayerOutputs[i] = PlayableEvaluationOutput{sorvik::CreateAnimationEvaluationOutput(
                constant, info.hasRootMotion, info.isHumanoid, !info.hasSecondHumanPose, m_Allocator)};
            if (m_LayerOutputs[i].output != nullptr && info.defaultValues != nullptr)
                sorvik::ValueArrayCopy(*info.defaultValues, *m_LayerOutputs[i].output->m_Values);
            m_LayerMasks[i] = sorvik::CreateValueArrayMask(constant, m_Allocator);
            m_LayerMovesRoot[i] = 1;
            // The missing mask is noticed later: Evaluate checks for null buffers before it lays
            // any layer.
            if (m_LayerMasks[i] == nullptr)
                continue;
            // Starts from "everything passes"; a skeleton mask below then takes values away.
            sorvik::SetValueArrayMask(*m_LayerMasks[i], 1);
            const sorvik::LayerConstant* layer =
                i < layerConstantCount ? m_LayerConstants->m_LayerArray[static_cast<uint32_t>(i)].Get() : nullptr;
            if (layer == nullptr)
                continue;
            // Borrowed, not copied: the layer constants have to live as long as this layer record
            // points at them.
            m_Layers[i].bodyMask = &layer->m_BodyMask;
            const sorvik::SkeletonMask* skeleton = layer->m_SkeletonMask.Get();
            if (skeleton == nullptr)
                continue;
            // A skeleton mask without elements restricts nothing, so the value mask stays full.
            const auto& elements = skeleton->m_Data;
            if (!elements.empty())
            {
                // Floats always pass; transforms and ints only where the mask
                // keeps their path (or they have no path).
                sorvik::ValueArrayMask& mask = *m_LayerMasks[i];
                for (uint32_t v = 0; v < constant.m_ValueArray.size(); ++v)
                {
                    const sorvik::ValueConstant& value = constant.m_ValueArray[v];
                    sorvik::BlobArray<uint8_t>* typed = nullptr;
                    switch (static_cast<sorvik::ValueType>(value.m_Type))
                    {
                    case sorvik::ValueType::Int:
                        typed = &mask.m_IntValues;
                        break;
                    case sorvik::ValueType::Position:
                        typed = &mask.m_PositionValues;
                        break;
                    case sorvik::ValueType::Quaternion:
                        typed = &mask.m_QuaternionValues;
                        break;
                    case sorvik::ValueType::Scale:
                        typed = &mask.m_ScaleValues;
                        break;
                    default:
                        break;
                    }
                    // m_Index counts within the array of the value's own type, so it is checked
                    // against that array and not against the number of all values.
                    if (typed == nullptr || value.m_Index >= typed->size())
                        continue;
                    // Searches on until some element keeps the value. With elements for the same
                    // path at weights 0 and 1, the second one still lets it through.
                    bool kept = value.m_ID == 0;
                    for (uint32_t e = 0; !kept && e < elements.size(); ++e)
                        kept = elements[e].m_PathHash == value.m_ID && elements[e].m_Weight > 0.0f;
                    (*typed)[value.m_Index] = kept ? 1 : 0;
                }
            }
            // Unlike the search above, the first element with the root's path decides, whatever
            // its weight, and later duplicates are not looked at.
            bool matched = false;
            bool movesRoot = false;
            for (uint32_t e = 0; e < elements.size(); ++e)
                if (elements[e].m_PathHash == info.rootPathHash)
                {
                    matched = true;
                    movesRoot = elements[e].m_Weight > 0.0f;
                    break;
                }
            // If the root is not listed, a mask with elements holds back the root on upper layers
            // but not on layer 0; an empty mask holds back none.
            m_LayerMovesRoot[i] = matched ? movesRoot : (i == 0 || elements.empty());
        }
        // Has to follow the loop above, since it caches a summary of the finished masks. Changing
        // a layer mask later without refreshing this would make AndLayerMask skip work it must do.
        m_FullLayerMasks.ResizeFill(count, FullLayerMask{});
        for (size_t i = 0; i < count; ++i)
            if (const sorvik::ValueArrayMask* mask = m_LayerMasks[i])
                m_FullLayerMasks[i] =
                    FullLayerMask{sorvik::IsValueArrayMaskFull(*mask), sorvik::CountValueArrayMask(*mask)};
    }
    m_Bound = true;
    m_NeedsRebind = false;
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    if (m_Bound)
        FreeLayerOutputs();
    m_Bound = false;
}

// Lays one evaluated layer over the result so far. Values, root motion and human poses are blended
// separately, each with its own conditions, and the output's flags for motion are left to the
// caller.
void AnimationLayerMixerPlayable::BlendLayer(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                             PlayableEvaluationOutput& output, const PlayableEvaluationOutput& layer,
                                             const sorvik::HumanPoseMask* bodyMask, bool additive, bool movesRoot,
                                             float weight) const
{
    sorvik::AnimationEvaluationOutput& out = *output.output;
    const sorvik::AnimationEvaluationOutput& in = *layer.output;
    output.applyFootIK = output.applyFootIK || layer.applyFootIK;
    // Reference values for the layer blend, chosen as in the plain mixer. With neither an override
    // nor defaults, the values are not blended at all.
    const sorvik::ValueArray* base = input.valueSetOverride != nullptr ? input.valueSetOverride : info.defaultValues;
    if (base != nullptr)
        sorvik::ValueArrayLayerBlend(*base, *in.m_Values, *in.m_ValueMask, additive, *out.m_Values, *out.m_ValueMask,
                                     weight);
    const bool human = info.isHumanoid;
    sorvik::HumanPoseMask mask = bodyMask != nullptr ? *bodyMask : sorvik::HumanPoseMaskFull();
    // An additive layer leaves root motion as the layers below made it.
    if (!additive && (human || info.hasRootMotion) && out.m_RootMotion != nullptr && in.m_RootMotion != nullptr)
    {
        // A separate copy, because bit 0 is cleared for root motion alone: the pose blending below
        // still needs it as the layer set it.
        sorvik::HumanPoseMask motionMask = mask;
        if (!movesRoot)
            motionMask.word0 &= ~1u;
        sorvik::LerpRootMotionOutput(*out.m_RootMotion, *in.m_RootMotion, movesRoot, human, motionMask, weight);
    }
    if (!human)
        return;
    // Finger bits count only for hands the human has.
    if (!info.humanHasLeftFingers)
        mask.word1 &= ~(1u << (60 - 32));
    // Bits are numbered across 32-bit words, so 61 is bit 29 of word1 and 60, for the left hand,
    // is bit 28.
    if (!info.humanHasRightFingers)
        mask.word1 &= ~(1u << (61 - 32));
    if (out.m_HumanPose != nullptr && in.m_HumanPose != nullptr)
    {
        if (additive)
            sorvik::HumanPoseAddMasked(*out.m_HumanPose, *in.m_HumanPose, mask, weight);
        else
            sorvik::HumanPoseBlendMasked(*out.m_HumanPose, *in.m_HumanPose, mask, weight);
    }
    // The second pose also needs bit 0 of the mask, so a layer that lacks it can change the first
    // pose and leave this one untouched.
    if (out.m_SecondHumanPose != nullptr && in.m_SecondHumanPose != nullptr && mask.Test(0))
    {
        if (additive)
            sorvik::HumanPoseAddMasked(*out.m_SecondHumanPose, *in.m_SecondHumanPose, mask, weight);
        else
            sorvik::HumanPoseBlendMasked(*out.m_SecondHumanPose, *in.m_SecondHumanPose, mask, weight);
    }
}

// Narrows a mask to what the layer lets through. An AND with a mask of all ones changes nothing,
// so it is skipped when the cached summary shows the layer mask is full and covers this one. The
// layer mask must exist, which Evaluate checks beforehand.
void AnimationLayerMixerPlayable::AndLayerMask(size_t layer, sorvik::ValueArrayMask& mask) const
{
    if (layer < m_FullLayerMasks.size() && m_FullLayerMasks[layer].full &&
        sorvik::ValueArrayMaskWithin(mask, m_FullLayerMasks[layer].counts))
        return;
    sorvik::AndValueArrayMask(mask, *m_LayerMasks[layer]);
}

void AnimationLayerMixerPlayable::Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                           PlayableEvaluationOutput& output)
{
    const int32_t n = GetInputCount();
    sorvik::AnimationEvaluationOutput& out = *output.output;
    const bool human = info.isHumanoid;
    const bool motion = human || info.hasRootMotion;
    // Unbound (or bound for another input count): nothing to lay.
    if (m_LayerOutputs.size() != static_cast<size_t>(n) || m_Layers.size() != static_cast<size_t>(n))
    {
        ResetUnwritten(info, output);
        return;
    }
    // Checked for all layers before the first is laid, so a failed allocation never leaves a
    // half-layered result.
    for (int32_t i = 0; i < n; ++i)
        if (m_LayerOutputs[static_cast<size_t>(i)].output == nullptr || m_LayerMasks[static_cast<size_t>(i)] == nullptr)
        {
            ResetUnwritten(info, output);
            return;
        }

    // A single overriding layer has nothing beneath it to blend with, so it evaluates straight
    // into the output and its port weight is not read. An additive one takes the general path,
    // where there is a base to add to.
    if (n == 1 && !m_Layers[0].additive)
    {
        AnimationPlayable* playable = GetAnimationInput(0);
        if (playable == nullptr)
        {
            ResetUnwritten(info, output);
            return;
        }
        PlayableEvaluationInput layerInput = input;
        layerInput.additive = m_Layers[0].additive;
        layerInput.bodyMask = m_Layers[0].bodyMask != nullptr ? m_Layers[0].bodyMask : input.bodyMask;
        layerInput.layerDefaultValues = m_LayerOutputs[0].output->m_Values;
        playable->Evaluate(info, layerInput, output);
        AndLayerMask(0, *out.m_ValueMask);
        if (human && out.m_HumanPose != nullptr && layerInput.bodyMask != nullptr)
            sorvik::HumanPoseResetUnmasked(*out.m_HumanPose, *layerInput.bodyMask);
        // Keeps the result in the layer's buffer, whose values are handed to the input as layer
        // defaults at the next evaluation.
        sorvik::CopyAnimationEvaluationOutput(out, *m_LayerOutputs[0].output, true, human, sorvik::HumanPoseMaskFull());
        return;
    }

    // The mask means "not yet written" while the layers are laid.
    sorvik::SetValueArrayMask(*out.m_ValueMask, 1);
    // The layers are blended onto the motion and pose already in the output, so these start from
    // their reset state.
    if (motion)
        sorvik::ResetAnimationEvaluationOutput(out, human);
    if (n > 0 && info.valuesConstant != nullptr)
    {
        const AnimationEvaluationTemp evaluationTemp;
        sorvik::memory::Allocator& temp = evaluationTemp.Get();
        MixerScratch scratch(temp);
        // The output's values are laid out for info.valuesConstant: a clone
        // has the constant's layout without counting its values again.
        scratch.values = sorvik::CloneValueArray(*out.m_Values, temp);
        if (scratch.values != nullptr)
        {
            const sorvik::HumanPoseMask full = sorvik::HumanPoseMaskFull();
            for (int32_t i = 0; i < n; ++i)
            {
                // Skipped layers leave both the values and the "not yet written" mask as they are,
                // so the next layer sees the result of those further down.
                const float w = GetInputWeight(i);
                AnimationPlayable* playable = GetAnimationInput(i);
                if (!(w > 0.0f) || playable == nullptr)
                    continue;
                const Layer& layer = m_Layers[static_cast<size_t>(i)];
                // The layer's own body mask goes before the one from the caller. It is a copy
                // because it may be replaced after the layer has evaluated.
                sorvik::HumanPoseMask bodyCopy =
                    layer.bodyMask != nullptr ? *layer.bodyMask : BodyMaskOr(input.bodyMask, full);
                PlayableEvaluationInput layerInput = input;
                layerInput.additive = layer.additive;
                layerInput.bodyMask = &bodyCopy;
                layerInput.layerDefaultValues = scratch.values;
                // The layers below hand their result down as this layer's
                // defaults: the values they wrote (the mask clear).
                sorvik::ValueArrayUnmaskedCopy(*out.m_Values, *scratch.values, *out.m_ValueMask);

                // This buffer lives on between evaluations and inputs may join their flags to the
                // ones they find, so a flag left from last time would stick if it were not cleared
                // here.
                PlayableEvaluationOutput& layerOutput = m_LayerOutputs[static_cast<size_t>(i)];
                layerOutput.hasHumanMotion = false;
                layerOutput.hasRootMotion = false;
                layerOutput.applyFootIK = false;
                playable->Evaluate(info, layerInput, layerOutput);
                // The input may write more than the layer is allowed to change; cutting its mask
                // before the blend keeps the rest from reaching the output.
                AndLayerMask(static_cast<size_t>(i), *layerOutput.output->m_ValueMask);
                // Without human motion the pose in the buffer was not produced by this evaluation,
                // so the layer's body mask is dropped before blending. This must wait until the
                // input has evaluated, because layerInput points at the same mask.
                if (!layerOutput.hasHumanMotion)
                    bodyCopy = sorvik::HumanPoseMask{};
                // The layer needs root motion of its own as well as permission, from its skeleton
                // mask or from the setting that covers every layer.
                const bool movesRoot = layerOutput.hasRootMotion &&
                                       (m_LayerMovesRoot[static_cast<size_t>(i)] != 0 || info.everyLayerMovesRoot);
                BlendLayer(info, input, output, layerOutput, &bodyCopy, layer.additive, movesRoot, w);
                output.hasRootMotion = output.hasRootMotion || layerOutput.hasRootMotion;
                output.hasHumanMotion = output.hasHumanMotion || layerOutput.hasHumanMotion;
            }
        }
    }
    // Turns "not yet written" into "written", which callers expect. If every layer was skipped,
    // the mask of ones becomes zeros, the same answer ResetUnwritten gives; the early returns
    // above therefore must not pass through here.
    sorvik::InvertValueArrayMask(*out.m_ValueMask);
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight)
{
    const int32_t n = GetInputCount();
    for (int32_t i = 0; i < n; ++i)
    {
        const float layerWeight = GetInputWeight(i);
        if (!(layerWeight > 0.0f))
            continue;
        if (AnimationPlayable* playable = GetAnimationInput(i))
            playable->CollectAnimationEvents(events, weight * layerWeight);
    }
}
