#pragma once
// AnimatorControllerPlayable runs one RuntimeAnimatorController inside an
// Animator's graph. It owns the controller's per-instance records (layer
// input, ControllerMemory, ControllerWorkspace), builds below itself a
// sub-graph that mirrors the controller's layers (a layer mixer, one
// state-machine mixer per layer, two state mixers with one clip playable per
// state, pose playables), advances the state machines once per frame in
// PrepareFrame, pushes the layer weights into the layer mixer, collects the
// clips' events and answers the parameter, layer, state and play requests of
// scripts.
//
// The graph traversal does not descend below this playable (its evaluate-
// inputs flag is cleared): the state machines set the clip playables' times
// and event states themselves.
//
// Threading: PrepareFrame and Evaluate may run on a job worker when the
// controller allows a multi-threaded state machine (CanEvaluateInJob); every
// other operation runs on the main thread.
//
// Memory: the playable under Director; its records through the playable's
// own allocator under Animation.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationPlayable.h"
#include "Runtime/animation/AnimatorInfo.h"
#include "Runtime/animation/sorvik/BlendTree.h"
#include "Runtime/animation/sorvik/ControllerMemory.h"
#include "Runtime/objects/BaseObject.h"

class Animator;
class MonoBehaviour;
class RuntimeAnimatorController;

// Result bits of the parameter operations.
enum AnimatorParameterResult : int32_t
{
    kParameterSucceeded = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterNotInitialized = 8,
    kParameterIsControlledByCurve = 16,
};

// One parameter of the controller with its default; a trigger's default is
// false.
struct AnimatorControllerParameter
{
    std::string name;
    // 1 float, 3 int, 4 bool, 9 trigger.
    int32_t type = 0;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

// Hide flags of a behaviour copied for one playable: not shown, not saved.
inline constexpr uint32_t kBehaviourCopyHideFlags = 61;

// The class of the component whose curves drive controller parameters.
inline constexpr int32_t kAnimatorParameterCurveClassID = 95;

class AnimatorControllerPlayable final : public AnimationPlayable
{
public:
    static constexpr uint16_t kKind = kAnimatorControllerPlayableKind;

    explicit AnimatorControllerPlayable(int32_t outputType = kPlayableOutputTypeAnimation);
    ~AnimatorControllerPlayable() override;

    static AnimatorControllerPlayable* Create(PlayableGraph& graph, int32_t outputType = kPlayableOutputTypeAnimation);

    // Makes the records and the sub-graph of the controller (none without a
    // valid constant); the same controller again does nothing. The records
    // point into the controller's constant: the owner sets the controller
    // again (or none) when the controller changes or is destroyed.
    void SetController(RuntimeAnimatorController* controller);
    // Null once the controller is destroyed. Main thread.
    RuntimeAnimatorController* GetController() const;
    // The controller changed or is going away: records built on a constant
    // the controller no longer holds are dropped, and made again when it
    // holds a new one. Main thread.
    void OnControllerModified();

    bool CanEvaluateInJob() const override { return m_CanEvaluateInJob; }
    void PrepareFrame(PlayableTraversalNode& node) override;
    void Release() override;
    void Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    // Links the list with the controller's users both ways: a change of the
    // controller then reaches the list's owner.
    void RegisterUsers(UserList& users) override;
    // Pose playables asked to capture take their layer's last evaluation.
    void BindEvaluationInfo(const AnimatorEvaluationInfo& info, const PlayableEvaluationOutput* source) override;
    void CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight) override;
    // Finds the curves that drive parameters; their parameters refuse
    // writes from then on (the curve keeps control).
    void AllocateBindings(const AnimatorEvaluationInfo& info) override;
    void DeallocateBindings() override;

    bool IsInitialized() const { return m_Memory != nullptr; }

    // Parameters by name hash; the result bits above.
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    // 1 when no curve animates the parameter, 16 when one does, else 4 or 8.
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // Empty when not initialized.
    int32_t GetParameterCount() const;
    std::vector<AnimatorControllerParameter> GetParameters() const;
    // The controller's text of a name hash; empty without controller.
    std::string ResolveHash(uint32_t hash) const;
    // One warning per set bit; name empty: the id is shown as "Hash %d".
    void ReportParameterResult(int32_t result, const std::string& name, uint32_t id) const;

    // Layers. An invalid index warns (when initialized) and answers false.
    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    std::string GetLayerName(int32_t layer) const;
    int32_t GetLayerIndex(const std::string& name) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);

    // States.
    bool IsInTransition(int32_t layer) const;
    // which: 0 current, 1 next (only while in a transition), 2 exit, 3
    // interrupted. False, with info cleared, for an invalid layer or state.
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    // False, with info cleared, unless the layer is in a transition.
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    bool HasState(int32_t layer, uint32_t hash) const;
    // The weighted clips of the layer's current (or next) state, each with
    // its share of the layer; false for an invalid layer, and for the next
    // state during an interruption. The frozen pose of an interruption
    // lists no clips.
    bool GetAnimatorClipInfo(int32_t layer, bool next, std::vector<AnimatorClipInfo>& clips) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool next) const;
    // Layer -1 searches the layers; a time of minus infinity keeps a state
    // that is already playing.
    bool GotoState(int32_t layer, uint32_t hash, bool fixedTime, float time, float transitionDuration,
                   float transitionOffset);
    bool Play(uint32_t hash, int32_t layer, float normalizedTime)
    {
        return GotoState(layer, hash, false, normalizedTime, 0.0f, 0.0f);
    }
    bool PlayInFixedTime(uint32_t hash, int32_t layer, float fixedTime)
    {
        return GotoState(layer, hash, true, fixedTime, 0.0f, 0.0f);
    }
    bool CrossFade(uint32_t hash, int32_t layer, float normalizedTime, float transitionDuration)
    {
        return GotoState(layer, hash, false, normalizedTime, transitionDuration, 0.0f);
    }
    bool CrossFadeInFixedTime(uint32_t hash, int32_t layer, float fixedTime, float transitionDuration)
    {
        return GotoState(layer, hash, true, fixedTime, transitionDuration, 0.0f);
    }

    // State-machine behaviours. The controller's behaviours are copied for
    // this playable (hide flags 61) unless their class is shared between
    // Animators, whose one instance serves them all. A playable with
    // behaviours runs its state machines on the main thread, since they send
    // the state-machine messages as they pass selector states. Main thread.
    bool HasBehaviours() const { return !m_Behaviours.empty(); }
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviourInstances() const { return m_Behaviours; }
    // The Animator the messages name as their sender; null: none are sent.
    void SetBehaviourAnimator(Animator* animator);
    Animator* GetBehaviourAnimator() const;
    // One message to the enabled behaviours of (path hash, layer); state
    // messages carry the state's info, state-machine messages none. True when
    // a call completed without a script exception. An id that is no message
    // warns "Unknow Message ID: %x" once per enabled behaviour.
    bool SendBehaviourMessage(const AnimatorStateInfo* state, uint32_t pathHash, int32_t layer, uint32_t messageID);
    // A state message, keyed by the state's full path.
    bool SendStateMessage(const AnimatorStateInfo& state, int32_t layer, uint32_t messageID)
    {
        return SendBehaviourMessage(&state, static_cast<uint32_t>(state.m_FullPath), layer, messageID);
    }
    // The state messages the last update left for the layer's state machine
    // (which: 0 current, 1 next, 2 exit), as message bits; 0 for none.
    int32_t GetPendingStateMessages(int32_t layer, int32_t which) const;
    // The GetAnimatorStateInfo kind of the state a pending word is about: the
    // current word names the exit state once the update completed a
    // transition, the next word then the new current state; the exit word
    // names the interrupted state.
    int32_t GetPendingStateInfoKind(int32_t layer, int32_t which) const;

    // The controller's clips were replaced (an override changed): the clip
    // playables of the current and next states take the clips now listed.
    void RefreshOverrideClips();
    // After the Animator's first update pass: a first evaluation that has
    // happened is over.
    void AdvanceFirstEval();
    int32_t GetFirstEval() const { return m_Memory != nullptr ? m_Memory->m_FirstEval : 0; }

    AnimationLayerMixerPlayable* GetLayerMixer() const;
    // The state-machine mixer of a layer; null for an invalid layer.
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(int32_t layer) const;

private:
    void CreateRecords();
    void DestroyRecords();
    void BuildControllerGraph();
    void DestroyControllerGraph();
    void UpdateStateMachines(float deltaTime);
    void ApplyLayerWeights();
    void PrepareStateMachineInput(uint32_t machine, float deltaTime, sorvik::StateMachineInput& input);
    void AfterStateMachineUpdate(uint32_t machine);
    const sorvik::LayerConstant* GetLayerConstant(int32_t layer) const;
    sorvik::StateMachineMemory* GetStateMachineMemory(uint32_t machine) const;
    // The parameter's value index and type check; a result bit on failure.
    // position: the parameter's place among the controller's parameters.
    int32_t FindParameter(uint32_t id, uint32_t type, uint32_t secondType, int32_t& index,
                          int32_t* position = nullptr) const;
    bool IsCurveDriven(int32_t position) const;
    // Between the parameters and the float values their curves drive.
    void WriteParametersToValues(sorvik::ValueArray& values) const;
    void ReadParametersFromValues(const sorvik::ValueArray& values);
    void RefreshClipTable();
    // A clip the controller lists changed or is being destroyed: the table is
    // resolved again and the clip playables drop a clip it no longer holds.
    void OnClipsModified();
    // Clip playables under the state machines whose clip the table no longer
    // lists (destroyed, or dropped from the controller) forget it: they keep
    // raw pointers, and the states they belong to may play on for frames.
    void DropClipsMissingFromTable();

    void CollectBehaviours();
    void ReleaseBehaviours();

    // What the state machines report to: the state-machine messages go to the
    // behaviours at once (the playable then runs on the main thread).
    class EventSink final : public sorvik::IStateMachineBehaviourSender
    {
    public:
        explicit EventSink(AnimatorControllerPlayable& owner)
            : m_Owner(owner)
        {
        }
        bool IsAlive() const override;
        bool HasStateMachineBehaviours() const override { return m_Owner.HasBehaviours(); }
        bool CanSendBehaviourMessages() const override { return m_Owner.GetBehaviourAnimator() != nullptr; }
        void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t messageBits) override;

    private:
        AnimatorControllerPlayable& m_Owner;
    };

    // What the state machines' step and the evaluation read every frame
    // comes first, beside the playable's own fields, so that a walk over many
    // controllers touches few lines of each.
    const sorvik::ControllerConstant* m_Constant = nullptr;
    // Made and freed together in m_RecordArena and read together by every
    // step of the state machines.
    sorvik::ControllerLayerInput* m_LayerInput = nullptr;
    sorvik::ControllerMemory* m_Memory = nullptr;
    sorvik::ControllerWorkspace* m_Workspace = nullptr;
    // Through the handle: the graph may delete the sub-graph before this
    // playable at its destruction.
    PlayableHandle m_LayerMixerHandle;
    // The values clips leave alone: the defaults with the parameters' own.
    sorvik::ValueArray* m_CurveValues = nullptr;
    // Per state machine, per motion set.
    dynamic_array<dynamic_array<AnimationStateMachineMixerPlayable*>> m_StateMachineMixers{kMemDynamicArray};
    // The same mixers as the state machine sees them.
    dynamic_array<dynamic_array<sorvik::IStateMachineMixer*>> m_StateMachineMixerViews{kMemDynamicArray};
    // The mixers of m_StateMachineMixers in one flat run, each with its two
    // state mixers and the clip playables made for them: the step after each
    // state machine reaches the clips without the nested lists and without
    // reading each clip's class. A listed clip counts only while its state
    // mixer still holds it at the same input and no playable was destroyed
    // since the build (a destroyed clip's place may go to another playable).
    struct StateClipRun
    {
        AnimationMixerPlayable* state = nullptr;
        uint32_t first = 0;
        uint32_t count = 0;
    };
    struct MachineMixerEntry
    {
        AnimationStateMachineMixerPlayable* mixer = nullptr;
        uint32_t machine = 0;
        StateClipRun states[2];
    };
    dynamic_array<MachineMixerEntry> m_MachineMixerEntries{kMemDynamicArray};
    dynamic_array<AnimationClipPlayable*> m_StateClips{kMemDynamicArray};
    uint64_t m_StateClipsSourceLosses = 0;
    dynamic_array<float> m_MotionSetWeights{kMemDynamicArray};
    bool m_CanEvaluateInJob = true;
    sorvik::BlendTreeEvaluator m_BlendTrees;
    EventSink m_EventSink{*this};
    // The instances messages go to, in the controller's order; the copies
    // among them are this playable's own.
    dynamic_array<PPtr<MonoBehaviour>> m_Behaviours{kMemDynamicArray};
    dynamic_array<InstanceID> m_BehaviourCopies{kMemDynamicArray};
    InstanceID m_BehaviourAnimator = 0;
    // The last lookup of m_BehaviourAnimator and the count of objects gone
    // from the ID map then: the state machines ask for it several times a
    // frame, and it can only have gone when that count moved.
    mutable Animator* m_BehaviourAnimatorFound = nullptr;
    mutable uint64_t m_BehaviourAnimatorRemovals = 0;
    // A reference, not a pointer: the controller may be destroyed first, and
    // its constant with it.
    PPtr<RuntimeAnimatorController> m_Controller;
    // The layer input, memory and workspace records: one block, sized by a
    // first build.
    sorvik::memory::ChainedAllocator m_RecordArena{256, kMemAnimation};
    // Per controller parameter the float value its curve drives, or -1;
    // empty while unbound.
    dynamic_array<int32_t> m_ParameterCurveMap{kMemDynamicArray};
    dynamic_array<AnimationClip*> m_ClipTable{kMemDynamicArray};
    // The table's clips by ID, and the count of objects gone from the ID map
    // when it was made: once that count moved, a clip of the table is looked
    // up again before it is read.
    dynamic_array<InstanceID> m_ClipTableIDs{kMemDynamicArray};
    uint64_t m_ClipTableRemovals = 0;
    bool AnyTableClipHasEvents() const;
};
