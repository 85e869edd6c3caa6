#pragma once
// The state machine of one animator-controller layer: the controller's
// constant records (states, transitions, conditions, entry and exit selector
// states, blend trees), the layer's StateMachineMemory, the per-update input
// and output, the workspace, and the update that advances state times, searches
// transitions (with the interruption rules), cross-fades and completes them.
//
// State indices: below 30000 an index into m_StateConstantArray, 30000 and up
// the selector state value − 30000, all bits set for none. Normalised state
// times advance by 1.0 per loop of the state; durations are seconds (+∞ for a
// state that does not advance).
//
// The playables the update drives (clip, state mixer and layer mixer
// playables), the blend-tree evaluation and the event sink are reached through
// the small interfaces below, which the playables implement. One layer's
// memory, output and workspace are used by one evaluation at a time; every call
// into the event sink is followed by its liveness check, and an update stops at
// once when the animator is gone. Indices read from the constant are
// range-checked, also for constants built in code.
#include <cstdint>

#include "Runtime/animation/sorvik/Blob.h"
#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/math/Vector2.h"

class AnimationClip;

namespace sorvik
{
// ---- Blend-tree records ----------------------------------------------------------

struct Blend1dDataConstant
{
    BlobArray<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    BlobArray<uint32_t> m_NeighborArray;
};

struct Blend2dDataConstant
{
    BlobArray<Vector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    BlobArray<Vector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

constexpr uint32_t kNoClip = 0xFFFFFFFFu;

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    BlobArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // An index into the controller's clip table; kNoClip for a node that
    // blends children.
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

struct BlendTreeConstant
{
    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

// ---- Controller records ----------------------------------------------------------

// Modes: 1 bool set, 2 bool clear, 3 greater, 4 less, 6 int equal, 7 int not
// equal; any other mode is false.
struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
};

struct TransitionConstant
{
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    // 0 none, 1 current state, 2 next state, 3 current then next, 4 next then
    // current.
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
};

struct SelectorStateConstant
{
    BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Per motion set an index into m_BlendTreeConstantArray, -1 for none.
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Parameter IDs; 0 for none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
};

struct StateMachineConstant
{
    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
};

constexpr uint32_t kSelectorStateBase = 30000;
constexpr uint32_t kNoState = 0xFFFFFFFFu;

// Transition type bits.
constexpr uint32_t kTransitionTypeNormal = 1;
constexpr uint32_t kTransitionTypeEntry = 2;
constexpr uint32_t kTransitionTypeExit = 4;

// Message bits: 1 enter, 2 exit, 4 update, 8 move, 16 IK, 32 state-machine
// enter, 64 state-machine exit; 128 nothing due.
constexpr int32_t kStateMessageNone = 128;
constexpr int32_t kStateMessageEnter = 25;
constexpr int32_t kStateMessageExit = 26;
constexpr int32_t kStateMessageUpdate = 28;
constexpr int32_t kStateMachineMessageEnter = 32;
constexpr int32_t kStateMachineMessageExit = 64;

// ---- Per-layer memory ------------------------------------------------------------

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    // -1 with a valid transition index: the any-state list.
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = kTransitionTypeNormal;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;
};

// ---- Playables and blend trees, as the state machine sees them --------------------

// What the state machine writes into a clip playable besides its time.
struct StateClipPlayableFields
{
    int32_t messageBits = kStateMessageNone;
    bool ikOnFeet = false;
    double previousTime = 0.0;
    const StateMachineMemory* memory = nullptr;
    int32_t firstEvaluation = 0;
    bool writeDefaultValues = false;
    float normalizedStateTime = 0.0f;
    float stateDuration = 0.0f;
    float stateSpeed = 0.0f;
    float speedModifier = 0.0f;
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    uint32_t tagID = 0;
    bool loop = false;
};

class IStateClipPlayable
{
public:
    virtual StateClipPlayableFields& Fields() = 0;
    virtual void SetTime(double seconds) = 0;
    virtual AnimationClip* GetClip() const = 0;
    // Replaces the clip, marking the playable changed when it differs.
    virtual void BindClip(AnimationClip* clip) = 0;
    virtual float GetClipLength() const = 0;

protected:
    ~IStateClipPlayable() = default;
};

// One state's mixer: inputs 0 .. count − 2 are clip playables (one per
// blend-tree leaf), the last holds the pose used when no clip is weighted.
class IStatePlayable
{
public:
    virtual int32_t GetInputCount() const = 0;
    // Null for the last input or an index out of range.
    virtual IStateClipPlayable* GetClipInput(int32_t input) = 0;
    virtual void SetInputWeight(int32_t input, float weight) = 0;
    virtual float GetInputWeight(int32_t input) const = 0;
    // The hold flag of input's playable.
    virtual void SetInputHold(int32_t input, bool hold) = 0;
    // The hold flag of this playable (a frozen state).
    virtual void SetHold(bool hold) = 0;
    // The number of inputs whose weight is not zero. The state machine asks
    // this and the next twice for each state every frame: a playable that
    // knows its inputs answers without a call per input.
    virtual int32_t CountWeightedInputs() const
    {
        int32_t weighted = 0;
        for (int32_t j = 0; j < GetInputCount(); ++j)
            if (GetInputWeight(j) != 0.0f)
                ++weighted;
        return weighted;
    }
    // Gives the pending message bits to every clip input whose weight is not
    // zero.
    virtual void SetWeightedClipMessages(int32_t bits)
    {
        for (int32_t j = 0; j + 1 < GetInputCount(); ++j)
            if (GetInputWeight(j) != 0.0f)
                if (IStateClipPlayable* clip = GetClipInput(j))
                    clip->Fields().messageBits = bits;
    }

protected:
    ~IStatePlayable() = default;
};

// The per-motion-set mixer of a layer: input 0 the current state, input 1 the
// next.
class IStateMachineMixer
{
public:
    // The state playable of the current (or next) state; null when absent.
    virtual IStatePlayable* GetStatePlayable(bool current) = 0;
    // The one it currently treats as current.
    virtual IStatePlayable* GetShownCurrentStatePlayable() = 0;
    // Afterwards input 0 carries the interrupted cross-fade, input 1 is free.
    virtual void BeginInterruption(bool ikOnFeet) = 0;
    // After a completed transition the former next state becomes current.
    virtual void MakeNextStateCurrent() = 0;
    virtual void SetInputWeight(int32_t input, float weight) = 0;

protected:
    ~IStateMachineMixer() = default;
};

// Held by the controller playable.
class IStateMachineBehaviourSender
{
public:
    // False once the animator has been destroyed during a callback.
    virtual bool IsAlive() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    virtual bool CanSendBehaviourMessages() const = 0;
    virtual void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t messageBits) = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

struct StateMachineClipTable
{
    AnimationClip* const* clips = nullptr;
    uint32_t count = 0;
};

struct BlendTreeValueSource
{
    const ValueArrayConstant* values = nullptr;
    const ValueArray* parameters = nullptr;
};

struct BlendTreeLeaf
{
    float weight = 0.0f;
    uint32_t clipID = kNoClip;
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    // The leaf's ordinal among the tree's clip nodes.
    int32_t inputIndex = 0;
};

// Leaves in node order; entries past the last carry kNoClip.
struct BlendTreeOutput
{
    uint32_t leafCapacity = 0;
    BlendTreeLeaf* leaves = nullptr;
    float duration = 0.0f;
};

// Scratch of one tree evaluation, sized once by the largest tree: the weight
// reaching each node, one node's child weights, and the polar-gradient
// entries {angle, magnitude difference} of each child.
struct BlendTreePolarEntry
{
    float angle = 0.0f;
    float magnitudeDifference = 0.0f;
};

struct BlendTreeWorkspace
{
    uint32_t nodeCount = 0;
    float* nodeWeights = nullptr;
    float* childWeights = nullptr;
    BlendTreePolarEntry* polar = nullptr;
};

// Null when the allocator is exhausted; destroy accepts null.
BlendTreeValueSource* CreateBlendTreeValueSource(memory::Allocator& allocator);
void DestroyBlendTreeValueSource(BlendTreeValueSource* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* treeMemory, memory::Allocator& allocator);

class IBlendTreeEvaluator
{
public:
    // Fills the output's leaves (weight > 0 only) and duration.
    virtual void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueSource& input,
                                   BlendTreeOutput& output, BlendTreeWorkspace& treeMemory,
                                   const StateMachineClipTable& clipTable) = 0;

protected:
    ~IBlendTreeEvaluator() = default;
};

// ---- Per-update records ------------------------------------------------------------

struct GotoStateRequest
{
    // 0 marks the destination of a transition the search has just taken.
    uint32_t stateID = 0;
    float normalizedTime = 0.0f;
    float transitionDuration = 0.0f;
    float transitionTime = 0.0f;
    float fixedTime = 0.0f;
    bool fixedDuration = false;
};

struct StateMachineInput
{
    float deltaTime = 0.0f;
    StateMachineClipTable clipTable;
    float speed = 1.0f;
    const ValueArray* values = nullptr;
    // One per motion set; null reads as 1 each.
    const float* motionSetWeights = nullptr;
    GotoStateRequest gotoRequest;
    int32_t firstEvaluation = 0;
    IStateMachineBehaviourSender* events = nullptr;
    int32_t layerIndex = 0;
};

struct StateMachineOutput
{
    int32_t currentMessages = kStateMessageNone;
    int32_t nextMessages = kStateMessageNone;
    int32_t exitMessages = kStateMessageNone;
    // One per motion set (the memory's count), set by the controller playable.
    IStateMachineMixer* const* mixers = nullptr;
    bool ikOnFeet = false;
    bool defaultPoseUsed = false;
    bool interrupted = false;
    bool clipsRebound = false;
    bool transitionCompleted = false;
};

// Per motion set one blend-tree input, output and memory, and the evaluator
// that fills them.
struct StateMachineBlendWorkspace
{
    uint32_t count = 0;
    BlendTreeValueSource** inputs = nullptr;
    BlendTreeOutput** outputs = nullptr;
    BlendTreeWorkspace** memories = nullptr;
    IBlendTreeEvaluator* evaluator = nullptr;
};

struct StateMachineWorkspace
{
    StateMachineBlendWorkspace blendTrees;
    const ValueArrayConstant* values = nullptr;
    // One byte per bool value of the controller; a taken transition sets the
    // entries of the triggers it tested, the controller playable clears them.
    uint8_t* triggerResetFlags = nullptr;
    uint32_t triggerResetCount = 0;
    int32_t leafCapacity = 0;
};

struct TransitionTimes
{
    float previous = 0.0f;
    float current = 0.0f;
};

struct TransitionResult
{
    bool passes = false;
    float overshoot = 0.0f;
};

struct ConditionContext
{
    const ValueArrayConstant* values = nullptr;
    const ValueArray* parameters = nullptr;
};

// ---- Records ---------------------------------------------------------------------

// m_CurrentStateIndex = m_DefaultState (0, with one logged error, when it names
// no state); auto weights 0.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* stateMemory, memory::Allocator& allocator);
// Blend-tree memories sized for the largest tree of any state.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, int32_t leafCapacity,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

// ---- Transitions ---------------------------------------------------------------

// Null for an index out of range or a missing record.
const StateConstant* StateMachineGetState(const StateMachineConstant& constant, uint32_t index);
// The first state whose full path, path or name ID is id; -1 when none.
int32_t StateMachineFindState(const StateMachineConstant& constant, uint32_t id);
const TransitionConstant* StateMachineCurrentTransition(const StateMachineConstant& constant,
                                                        const StateMachineMemory& stateMemory);
bool StateMachineTransitionFromAnyState(const StateMachineMemory& stateMemory);
// Source kind: 0 any state, 1 current, 2 next. -1 sets no limit.
int32_t TransitionInterruptionOrder(int32_t interruptionSource, int32_t sourceKind);
void MarkTriggersForReset(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* values,
                          StateMachineWorkspace& workspace);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* values,
                       const ValueArray* parameters);
// Exit time, then the conditions in order; a transition without either never
// passes. The overshoot is 0 unless the transition passes on its exit time.
bool EvaluateTransition(const TransitionConstant& transition, const TransitionTimes& times, TransitionResult& result,
                        const ConditionContext& context);
bool EvaluateConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* values,
                        const ValueArray* parameters);
// The real state reached from destination through selector states; 0 when a
// selector's transitions all fail, the animator is gone, or the chain runs
// through more selectors than there are (a cycle, logged once per resolution).
uint32_t ResolveSelectorState(const StateMachineConstant& constant, const ValueArrayConstant* values,
                              const ValueArray* parameters, uint32_t destination, StateMachineInput& input,
                              StateMachineMemory& stateMemory, StateMachineWorkspace& workspace);
// Starts the first passing entry of list[0 .. count − 1]; true when one
// started.
bool SearchTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                       const TransitionTimes& times, TransitionResult& result, const ConditionContext& context,
                       const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output,
                       StateMachineMemory& stateMemory, StateMachineWorkspace& workspace, int32_t sourceState);

// ---- Evaluation ----------------------------------------------------------------

void EvaluateStateMachine(const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& stateMemory, StateMachineWorkspace& workspace);
void EvaluateStateMachineCurrentState(const StateMachineConstant& constant, StateMachineInput& input,
                                      StateMachineOutput& output, StateMachineMemory& stateMemory,
                                      StateMachineWorkspace& workspace);
bool StateMachineAborted(const StateMachineInput& input);
// Null when the state has no (valid) blend tree for the motion set.
const BlendTreeConstant* StateGetBlendTree(const StateConstant& state, uint32_t motionSet);
} // namespace sorvik
