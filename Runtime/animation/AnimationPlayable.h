#pragma once
// Animation playables: the playables whose trees an Animator evaluates. Each
// adds to Playable the binding state the Animator's passes read (bound, stale)
// and a second set of operations through which those passes bind the tree to
// the Animator's animation set, evaluate it into an evaluation output and
// collect clips, events and clip playables from it.
//
// AnimationClipPlayable is the leaf: it maps its time onto its clip's time,
// samples the clip's muscle curves, computes root motion and the human pose,
// writes the values through the clip's slot maps and reports the events its
// time window crossed.
//
// Threading: binding (Allocate, AllocateBindings, DeallocateBindings) runs on
// the main thread; Evaluate and CollectAnimationEvents run in the Animator's
// job and touch only the playable, the info, the input and the output of that
// job, with temporaries under TempJobAlloc.
//
// Memory: playables under Director; their binding records through their own
// allocator under Animation.
#include <cstdint>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/animation/sorvik/AnimationSet.h"
#include "Runtime/animation/sorvik/Avatar.h"
#include "Runtime/animation/sorvik/ClipSampling.h"
#include "Runtime/animation/sorvik/HumanPose.h"
#include "Runtime/animation/sorvik/Skeleton.h"
#include "Runtime/animation/sorvik/StateMachine.h"
#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/director/PlayableGraph.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

class AnimationClipPlayable;
class AnimationPlayable;
class UserList;

// The chain from the Animator's own transform (node 0) down to the generic
// root transform (the last node), with the values that drive each node.
struct AnimatorGenericRootBinding
{
    const sorvik::Skeleton* skeleton = nullptr;
    const sorvik::SkeletonPose* defaultPose = nullptr;
    sorvik::SkeletonValueMap valueMap;
    // Chain node to value-map entry and default pose entry; null: the same.
    const int32_t* nodeMap = nullptr;
    // -1 when the generic bindings have no root.
    int32_t rootIndex = -1;
};

// What an Animator hands every evaluation of its tree.
struct AnimatorEvaluationInfo
{
    // The value layout of the animation set and the scene's values in it.
    const sorvik::ValueArrayConstant* valuesConstant = nullptr;
    const sorvik::ValueArray* defaultValues = nullptr;
    // The clip table: one entry per clip with its slot maps and value count.
    const sorvik::AnimationSet* animationSet = nullptr;
    // Object-reference values index this table (count entries, stride int32s).
    const int32_t* objectTable = nullptr;
    uint32_t objectCount = 0;
    uint32_t objectStride = 1;
    // Null, or a root index of -1: no generic root to carry under the motion.
    const AnimatorGenericRootBinding* rootBinding = nullptr;
    // -1 when the set has no gravity weight value.
    int32_t gravityWeightIndex = -1;
    // The float bindings of the set, one per float value in order: a curve
    // on an Animator property drives the controller parameter it names.
    const GenericBinding* floatBindings = nullptr;
    uint64_t floatBindingCount = 0;
    // Take the clip table's value counts instead of the clips' own.
    bool useClipTableValueCounts = false;
    bool hasRootMotion = false;
    bool isHumanoid = false;
    // With a second human pose in the outputs the evaluation makes.
    bool hasSecondHumanPose = false;
    // Every layer may move the root, whatever its skeleton mask.
    bool everyLayerMovesRoot = false;
    // The path hash of the generic root transform (0 none); a layer's
    // skeleton mask decides through it whether the layer moves the root.
    uint32_t rootPathHash = 0;
    // Whether the avatar's human has each hand's fingers: a body mask's finger
    // bits count only for hands that exist.
    bool humanHasLeftFingers = true;
    bool humanHasRightFingers = true;
    // Every bound output's tree supplies an absolute root: the root-motion
    // step then places the root where the playables put it.
    bool rootFromPlayables = false;
};

struct PlayableEvaluationInput
{
    const sorvik::AvatarEvalInput* avatarInput = nullptr;
    bool additive = false;
    bool accumulateCycles = false;
    const sorvik::HumanPoseMask* bodyMask = nullptr;
    // Null: the info's default values.
    const sorvik::ValueArray* valueSetOverride = nullptr;
    // The values of the layers below; may be null.
    const sorvik::ValueArray* layerDefaultValues = nullptr;
};

struct PlayableEvaluationOutput
{
    sorvik::AnimationEvaluationOutput* output = nullptr;
    bool hasHumanMotion = false;
    bool hasRootMotion = false;
    bool applyFootIK = false;
};

// The kind bits of the animation playables (Playable::GetKindMask).
enum AnimationPlayableKind : uint16_t
{
    kAnimationPlayableKind = 1u << 0,
    kAnimationClipPlayableKind = 1u << 1,
    kAnimationOffsetPlayableKind = 1u << 2,
    kAnimationMixerPlayableKind = 1u << 3,
    kAnimationPosePlayableKind = 1u << 4,
    kAnimationStateMachineMixerPlayableKind = 1u << 5,
    kAnimationLayerMixerPlayableKind = 1u << 6,
    kAnimatorControllerPlayableKind = 1u << 7,
};

// The playable as T when it is one (T names its bit as kKind), else null: the
// cheap form of dynamic_cast for the animation playables.
template <class T>
T* AnimationPlayableCast(Playable* playable)
{
    return playable != nullptr && (playable->GetKindMask() & T::kKind) != 0 ? static_cast<T*>(playable) : nullptr;
}

template <class T>
const T* AnimationPlayableCast(const Playable* playable)
{
    return playable != nullptr && (playable->GetKindMask() & T::kKind) != 0 ? static_cast<const T*>(playable) : nullptr;
}

class AnimationPlayable : public Playable
{
public:
    static constexpr uint16_t kKind = kAnimationPlayableKind;

    explicit AnimationPlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    ~AnimationPlayable() override;

    // Deallocates the bindings before the graph deletes the playable.
    void Release() override;
    // Marks the topology changed after the base connection.
    bool SetInput(Playable* source, int32_t index) override;
    ScriptingClassPtr GetScriptType() const override;

    virtual void Allocate(const AnimatorEvaluationInfo& info) { AllocateBindings(info); }
    virtual void Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                          PlayableEvaluationOutput& output);
    virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
    // source: the output the tree evaluated into last, for playables that
    // capture it; may be null.
    virtual void BindEvaluationInfo(const AnimatorEvaluationInfo& info, const PlayableEvaluationOutput* source);
    virtual void CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    // Links the given list with the user list of every asset the tree runs
    // besides its clips, so that the asset's changes reach the list's owner.
    virtual void RegisterUsers(UserList& users);
    virtual void AllocateBindings(const AnimatorEvaluationInfo& info);
    virtual void DeallocateBindings() { m_Bound = false; }
    virtual bool NeedsRebind() const;
    // NeedsRebind of the tree below this playable, walked again only when a
    // connection or a topology flag anywhere changed since it last answered
    // false: the Animator asks it of every root each frame.
    bool TreeNeedsRebind();
    virtual bool SuppliesAbsoluteRoot() const;
    virtual AnimationClip* GetAnimationClip() const { return nullptr; }
    virtual void SetEventFlags(int32_t flags) { (void)flags; }

    // The Animator's passes rebind a playable for which this holds.
    bool IsStale() const { return m_NeedsRebind || m_ChildNeedsRebind || !m_Bound; }
    // The state machine holds the default-pose input of a state and a frozen
    // state playable.
    bool GetHold() const { return m_Hold; }
    void SetHold(bool hold) { m_Hold = hold; }
    bool IsBound() const { return m_Bound; }
    bool GetTopologyChanged() const { return m_TopologyChanged; }
    void SetTopologyChanged(bool changed)
    {
        m_TopologyChanged = changed;
        if (changed)
            NotePlayableTopologyChange();
    }
    void SetNeedsRebind(bool needs) { m_NeedsRebind = needs; }
    bool GetNeedsRebind() const { return m_NeedsRebind; }
    void SetChildNeedsRebind(bool needs) { m_ChildNeedsRebind = needs; }
    void SetNeedsEvaluationInfo(bool needs) { m_NeedsEvaluationInfo = needs; }
    bool GetNeedsEvaluationInfo() const { return m_NeedsEvaluationInfo; }

    // The animation playable an input feeds from: a playable of another output
    // type is looked through to its own input 0. Null for a free port or a
    // playable that is not an animation playable.
    AnimationPlayable* GetAnimationInput(int32_t index) const
    {
        // The common case, an animation playable straight at the port, inline.
        Playable* input = GetInput(index);
        if (input != nullptr && input->GetOutputType() == kPlayableOutputTypeAnimation)
            return AnimationPlayableCast<AnimationPlayable>(input);
        return input != nullptr ? LookThroughToAnimationInput(input) : nullptr;
    }

protected:
    sorvik::memory::SorvikAllocator m_Allocator{kMemAnimation};
    static AnimationPlayable* LookThroughToAnimationInput(Playable* input);
    bool m_TopologyChanged = false;
    bool m_NeedsEvaluationInfo = false;
    bool m_NeedsRebind = false;
    bool m_ChildNeedsRebind = false;
    bool m_Bound = false;
    bool m_Hold = false;
    // The topology version at which TreeNeedsRebind last found nothing; 0 none.
    uint64_t m_NoRebindAtVersion = 0;
};

// Event flags of a clip playable.
inline constexpr int32_t kClipEventFirstAdvance = 1;
inline constexpr int32_t kClipEventTransitionEnd = 2;
inline constexpr int32_t kClipEventDefault = 128;

// The state machine drives a clip playable through its state fields (time,
// previous time, speed, mirror, cycle offset, foot IK, write defaults, the
// state's identifiers and its memory): they are the playable's own settings.
class AnimationClipPlayable final : public AnimationPlayable, public sorvik::IStateClipPlayable
{
public:
    static constexpr uint16_t kKind = kAnimationClipPlayableKind;

    explicit AnimationClipPlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    ~AnimationClipPlayable() override;

    static AnimationClipPlayable* Create(PlayableGraph& graph, int32_t outputType = kPlayableOutputTypeAnimation);

    ScriptingClassPtr GetScriptType() const override;
    void SetTime(double time) override;
    void AdvanceTime(double delta) override;

    void Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    // Finds the clip in the info's clip table; a clip missing there, or one
    // without a muscle clip, stays unsampled (Evaluate's empty path).
    void AllocateBindings(const AnimatorEvaluationInfo& info) override;
    void DeallocateBindings() override;
    AnimationClip* GetAnimationClip() const override { return m_Clip; }
    void SetEventFlags(int32_t flags) override { m_EventFlags = flags; }

    // The state machine's view.
    sorvik::StateClipPlayableFields& Fields() override { return m_Fields; }
    AnimationClip* GetClip() const override { return m_Clip; }
    void BindClip(AnimationClip* clip) override { SetClip(clip); }
    float GetClipLength() const override { return m_Clip != nullptr ? m_Clip->GetLength() : 0.0f; }

    // Another clip marks the bindings stale.
    void SetClip(AnimationClip* clip);
    float GetPreviousTime() const { return static_cast<float>(m_Fields.previousTime); }
    void SetPreviousTime(float time) { m_Fields.previousTime = time; }
    float GetClipSpeed() const { return m_Fields.speed; }
    void SetClipSpeed(float speed) { m_Fields.speed = speed; }
    void SetMirror(bool mirror) { m_Fields.mirror = mirror; }
    void SetCycleOffset(float offset) { m_Fields.cycleOffset = offset; }
    bool GetWriteDefaults() const { return m_Fields.writeDefaultValues; }
    void SetWriteDefaults(bool writeDefaults) { m_Fields.writeDefaultValues = writeDefaults; }
    int32_t GetEventState() const { return m_EventState; }
    void SetEventState(int32_t state) { m_EventState = state; }
    int32_t GetEventFlags() const { return m_EventFlags; }
    void SetStateMachineMemory(const sorvik::StateMachineMemory* memory) { m_Fields.memory = memory; }
    // The state's info as event records carry it.
    AnimatorStateInfo GetStateInfo() const;
    void SetStateInfo(const AnimatorStateInfo& info);
    bool GetApplyFootIK() const { return m_Fields.ikOnFeet; }
    void SetApplyFootIK(bool apply) { m_Fields.ikOnFeet = apply; }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset; }
    void SetRemoveStartOffset(bool remove) { m_RemoveStartOffset = remove; }
    bool HasHumanMotion() const { return m_HasHumanMotion; }
    bool HasRootMotion() const { return m_HasRootMotion; }
    const sorvik::ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }

private:
    void EvaluateUnbound(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                         PlayableEvaluationOutput& output) const;
    // Main thread, before the clip is read to bind: once an object has left
    // the ID map since the clip was set, a clip that no longer resolves by
    // its ID was destroyed and is forgotten (its motion is missing).
    void ForgetDestroyedClip();

    const sorvik::ClipMuscleConstant* m_ClipConstant = nullptr;
    const sorvik::AnimationSetClip* m_ClipBinding = nullptr;
    sorvik::StreamedClipCache* m_ClipCache = nullptr;
    // The state machine writes these and the fields' messages and first
    // evaluation into every clip playable each frame: kept side by side, next
    // to the kind mask that its walk tests first.
    int32_t m_EventState = 0;
    int32_t m_EventFlags = kClipEventDefault;
    // Write defaults and foot IK start set; the speed starts at 1.
    sorvik::StateClipPlayableFields m_Fields;
    AnimationClip* m_Clip = nullptr;
    InstanceID m_ClipID = 0;
    uint64_t m_ClipRemovals = 0;
    bool m_RemoveStartOffset = false;
    bool m_HasHumanMotion = false;
    bool m_HasRootMotion = false;
};

// A node that passes its inputs through unchanged and keeps a position and a
// rotation offset that script code sets and reads. The rotation is kept as
// given and read back normalised: the identity when its squared length is
// 1e-30 or less. Nothing in the player makes one; script code may.
class AnimationOffsetPlayable final : public AnimationPlayable
{
public:
    static constexpr uint16_t kKind = kAnimationOffsetPlayableKind;

    explicit AnimationOffsetPlayable(int32_t outputType = kPlayableOutputTypeAnimation)
        : AnimationPlayable(outputType)
    {
        AddKind(kKind);
    }

    static AnimationOffsetPlayable* Create(PlayableGraph& graph, int32_t outputType = kPlayableOutputTypeAnimation);

    ScriptingClassPtr GetScriptType() const override;
    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    Quaternionf GetRotation() const;
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }

private:
    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Quaternionf m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// Before a tree evaluates into an output: nothing written yet, and a reset
// root motion and pose where the Animator carries them.
void PrepareEvaluationOutput(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                             PlayableEvaluationOutput& output);
// After it: the values nobody wrote take the defaults (the mask then marks
// them), and the root motion gets the frame's delta time; without linear
// velocity blending the velocities become per-second again.
void FinishEvaluationOutput(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                            PlayableEvaluationOutput& output);
