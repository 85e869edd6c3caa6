// One update of a layer's state machine: state times, blend trees into clip
// playables, the transition search with interruptions and scripted jumps,
// cross-fade weights and completion.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/animation/sorvik/StateMachine.h"

namespace sorvik
{
namespace
{
// Advances one layer's state machine by a time step and writes the outcome to clip times, input
// weights, messages and persistent memory. The full update evaluates the current state, starts a
// jump or searches for a transition, then evaluates the next state and cross-fades the two; a
// second entry point evaluates just the current state. StateMachineMemory carries indices, times
// and flags between updates, and a current flag passed to the helpers picks the matching slot and
// playable. Blend-tree evaluation must come first, because it sets the input weights that the
// auto-weight and cross-fade steps read. A finished transition moves indices and times at once,
// but the playables swap at the start of the next full update.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Returns null when the output has no mixer table, and may return a null entry from it, so callers
// test the result before use.
IStateMachineMixer* MixerAt(const StateMachineOutput& output, uint32_t motionSet)
{
    return output.mixers != nullptr ? output.mixers[motionSet] : nullptr;
}

IStatePlayable* StatePlayableAt(const StateMachineOutput& output, uint32_t motionSet, bool current)
{
    IStateMachineMixer* mixer = MixerAt(output, motionSet);
    return mixer != nullptr ? mixer->GetStatePlayable(current) : nullptr;
}

uint32_t StateIndex(const StateMachineMemory& stateMemory, bool current)
{
    return current ? stateMemory.m_CurrentStateIndex : stateMemory.m_NextStateIndex;
}

// Without a weight table each motion set counts fully, with weight 1.
float MotionSetWeight(const StateMachineInput& input, uint32_t motionSet)
{
    return input.motionSetWeights != nullptr ? input.motionSetWeights[motionSet] : 1.0f;
}

// Id 0 means that no parameter drives the setting. An unknown id or a parameter of another type
// also gives null, so the readers below use their fallback instead of reading the wrong value
// array.
const ValueConstant* FindStateParameter(const ValueArrayConstant* values, uint32_t id, ValueType type)
{
    if (id == 0)
        return nullptr;
    const int32_t index = FindValueIndex(values, id);
    if (index < 0 || values->m_ValueArray[index].m_Type != static_cast<uint32_t>(type))
        return nullptr;
    return &values->m_ValueArray[index];
}

// The constant array maps the id to an index and the live array holds the value. The index is
// checked against the live array's size, because the two arrays are passed in separately and may
// not match.
float ReadStateFloat(const ValueArrayConstant* values, const ValueArray* parameters, uint32_t id, float fallback)
{
    const ValueConstant* parameter = FindStateParameter(values, id, ValueType::Float);
    if (parameter == nullptr || parameters == nullptr || parameter->m_Index >= parameters->m_FloatValues.size())
        return fallback;
    return parameters->m_FloatValues[parameter->m_Index];
}

bool ReadStateBool(const ValueArrayConstant* values, const ValueArray* parameters, uint32_t id, bool fallback)
{
    const ValueConstant* parameter = FindStateParameter(values, id, ValueType::Bool);
    if (parameter == nullptr || parameters == nullptr || parameter->m_Index >= parameters->m_BoolValues.size())
        return fallback;
    return parameters->m_BoolValues[parameter->m_Index];
}

AnimationClip* ClipFromTable(const StateMachineClipTable& table, uint32_t clipID)
{
    // A clip index outside the table binds no clip.
    return table.clips != nullptr && clipID < table.count ? table.clips[clipID] : nullptr;
}

// Returns a reference so that EvaluateState can read the time and write it back through one name.
// The value is normalized: 1.0 is one full pass through the state.
float& StateTime(StateMachineMemory& m, bool current)
{
    return current ? m.m_CurrentStatePreviousTime : m.m_NextStatePreviousTime;
}
float& StateDuration(StateMachineMemory& m, bool current)
{
    return current ? m.m_CurrentStateDuration : m.m_NextStateDuration;
}
float& StateSpeedModifier(StateMachineMemory& m, bool current)
{
    return current ? m.m_CurrentStateSpeedModifier : m.m_NextStateSpeedModifier;
}

bool HasWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& stateMemory, uint32_t motionSet,
                       bool current);

// Uses the magnitude of the state's own speed; its sign reaches the clips through fields.speed in
// EvaluateStateBlendTrees. The result can still be negative when the input speed or the parameter
// is. The parameter is also stored in memory, from where EvaluateState copies it to the clips.
float StateSpeed(const ValueArrayConstant* values, const StateConstant& state, const StateMachineInput& input,
                 StateMachineMemory& stateMemory, bool current)
{
    const float parameter = ReadStateFloat(values, input.values, state.m_SpeedParamID, 1.0f);
    StateSpeedModifier(stateMemory, current) = parameter;
    return input.speed * parameter * std::fabs(state.m_Speed);
}

void SetStateMessages(int32_t bits, const StateMachineMemory& stateMemory, StateMachineOutput& output, bool current)
{
    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
    {
        if (IStatePlayable* playable = StatePlayableAt(output, i, current))
            playable->SetWeightedClipMessages(bits);
    }
}

// During an interrupted transition the current side shows a frozen cross-fade instead of a state's
// own clips, so it counts as weighted without asking the playable. This also keeps the full update
// from rebinding clips under the frozen pose.
int32_t CountWeightedStateInputs(const StateMachineOutput& output, const StateMachineMemory& stateMemory,
                                 uint32_t motionSet, bool current)
{
    if (current && stateMemory.m_InInterruptedTransition)
        return 1;
    IStatePlayable* playable = StatePlayableAt(output, motionSet, current);
    return playable != nullptr ? playable->CountWeightedInputs() : 0;
}

bool HasWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& stateMemory, uint32_t motionSet,
                       bool current)
{
    return CountWeightedStateInputs(output, stateMemory, motionSet, current) > 0;
}

// Gives the n-th clip-bearing node of each motion set's tree the n-th clip input. Evaluated leaves
// address the same inputs through leaf.inputIndex, so changing the walk order or the skip rule
// here would put weights on the wrong clips.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                    const StateMachineMemory& stateMemory, bool current)
{
    const StateConstant* state = StateMachineGetState(constant, StateIndex(stateMemory, current));
    if (state == nullptr)
        return;
    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
    {
        const BlendTreeConstant* tree = StateGetBlendTree(*state, i);
        IStatePlayable* playable = StatePlayableAt(output, i, current);
        if (tree == nullptr || playable == nullptr)
            continue;
        // The last input is reserved for the default pose, so a playable with 5 inputs has 4 for
        // clips. With no inputs the count is -1 and both loops below do nothing.
        const int32_t clipInputs = playable->GetInputCount() - 1;
        int32_t next = 0;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        {
            if (node.IsNull() || node->m_ClipID == kNoClip || next >= clipInputs)
                continue;
            if (IStateClipPlayable* clip = playable->GetClipInput(next))
                clip->BindClip(ClipFromTable(input.clipTable, node->m_ClipID));
            ++next;
        }
        // Inputs beyond the tree's clips are cleared, so that clips of a state bound earlier do
        // not stay attached.
        for (; next < clipInputs; ++next)
            if (IStateClipPlayable* clip = playable->GetClipInput(next))
                clip->BindClip(nullptr);
        output.clipsRebound = true;
    }
}

// Completes the playable half of a transition that finished in an earlier update. Memory already
// names the new current state by then, so this must run before anything asks a mixer for its
// current playable. It also ends the interrupted mode, after which the current state is evaluated
// normally again.
void CleanAfterTransition(StateMachineOutput& output, StateMachineMemory& stateMemory)
{
    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
        if (IStateMachineMixer* mixer = MixerAt(output, i))
            mixer->MakeNextStateCurrent();
    stateMemory.m_CleanAfterTransition = false;
    stateMemory.m_InInterruptedTransition = false;
}

// Evaluates the state's tree for each motion set, copies leaf weights and settings to the clip
// inputs, and returns the blended duration in seconds. Returns 0 when no tree contributes a
// duration; EvaluateState replaces that before dividing.
float EvaluateStateBlendTrees(const StateConstant& state, const StateMachineOutput& output,
                              StateMachineWorkspace& workspace, const ValueArrayConstant* values,
                              const StateMachineInput& input, uint32_t motionSetCount, bool current)
{
    const bool mirror = ReadStateBool(values, input.values, state.m_MirrorParamID, state.m_Mirror);
    const float cycle =
        std::clamp(ReadStateFloat(values, input.values, state.m_CycleOffsetParamID, state.m_CycleOffset), 0.0f, 1.0f);
    // A mirrored state is shifted by half a cycle. The sum written to the clips is not wrapped
    // here: a cycle offset of 0.8 with mirroring on gives 1.3.
    const float mirrorOffset = mirror ? 0.5f : 0.0f;
    StateMachineBlendWorkspace& blend = workspace.blendTrees;
    // Σ over motion sets i with a tree of duration i × weight i × Π over later
    // sets j with a tree of (1 − weight j), accumulated in motion-set order.
    float base = 0.0f;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        IStatePlayable* playable = StatePlayableAt(output, i, current);
        // All weights are cleared first, because the leaf loop writes just the inputs that the
        // tree uses now; a clip that dropped out of the blend would otherwise keep its old weight.
        if (playable != nullptr)
            for (int32_t j = 0; j < playable->GetInputCount(); ++j)
                playable->SetInputWeight(j, 0.0f);
        const BlendTreeConstant* tree = StateGetBlendTree(state, i);
        if (tree == nullptr)
            continue;
        const float motionSetWeight = MotionSetWeight(input, i);
        // A tree without a workspace slot adds no duration, yet its weight still scales down what
        // earlier sets contributed. A set with no tree leaves the sum untouched.
        if (i >= blend.count || blend.evaluator == nullptr)
        {
            base *= 1.0f - motionSetWeight;
            continue;
        }
        BlendTreeValueSource& treeInput = *blend.inputs[i];
        BlendTreeOutput& treeOutput = *blend.outputs[i];
        treeInput.values = values;
        treeInput.parameters = input.values;
        blend.evaluator->EvaluateBlendTree(*tree, treeInput, treeOutput, *blend.memories[i], input.clipTable);
        // Each later set overrides earlier ones by its weight. With durations 2 and 4 and weights
        // 1 and 0.25, the sum goes from 0 to 2, then to 2 * 0.75 + 4 * 0.25 = 2.5.
        base = base * (1.0f - motionSetWeight) + treeOutput.duration * motionSetWeight;
        if (playable == nullptr)
            continue;
        const int32_t clipInputs = playable->GetInputCount() - 1;
        for (uint32_t k = 0; k < treeOutput.leafCapacity; ++k)
        {
            const BlendTreeLeaf& leaf = treeOutput.leaves[k];
            // The first leaf without a clip ends the list; leafCapacity is just the upper bound.
            if (leaf.clipID == kNoClip)
                break;
            if (leaf.inputIndex < 0 || leaf.inputIndex >= clipInputs)
                continue;
            playable->SetInputWeight(leaf.inputIndex, leaf.weight);
            if (IStateClipPlayable* clip = playable->GetClipInput(leaf.inputIndex))
            {
                StateClipPlayableFields& fields = clip->Fields();
                fields.speed = state.m_Speed * leaf.speed;
                // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
                fields.mirror = mirror != leaf.mirror;
                fields.cycleOffset = cycle + leaf.cycleOffset + mirrorOffset;
                fields.nameID = state.m_NameID;
                fields.pathID = state.m_PathID;
                fields.fullPathID = state.m_FullPathID;
                fields.tagID = state.m_TagID;
                fields.loop = state.m_Loop;
            }
        }
    }
    return base;
}

// Evaluates the trees, advances the state's normalized time and hands the time window from
// newPrevious to t to each weighted clip. The time comes from a request within the state, from the
// start of a dynamic transition, or from the stored time plus one step. The new time is written
// back to memory for the next update.
void EvaluateState(const ValueArrayConstant* values, const StateConstant& state, StateMachineInput& input,
                   StateMachineOutput& output, StateMachineMemory& stateMemory, StateMachineWorkspace& workspace,
                   bool current, bool dynamicStart)
{
    float base =
        EvaluateStateBlendTrees(state, output, workspace, values, input, stateMemory.m_MotionSetCount, current);
    // A state without any duration runs as if it lasted one second, which keeps the divisions
    // below finite.
    if (base == 0.0f)
        base = 1.0f;
    // Kept because an interrupted transition no longer evaluates its current side and needs this
    // value to work out a duration.
    if (!current)
        stateMemory.m_NextStateBaseDuration = base;
    const float speed = StateSpeed(values, state, input, stateMemory, current);
    float& duration = StateDuration(stateMemory, current);
    // A state at zero speed never ends, so its duration is infinite; dividing by it later gives a
    // zero step. With base 2 and speed 0.5 the duration is 4 seconds.
    duration = speed == 0.0f ? kInfinity : base / std::fabs(speed);
    // The step is in normalized time and keeps the sign of the speed, so a negative speed runs the
    // state backwards. With base 2, speed 1 and a delta of 0.1 it is 0.05.
    const float step = speed * input.deltaTime / base;

    float& previous = StateTime(stateMemory, current);
    const float oldPrevious = previous;
    GotoStateRequest& request = input.gotoRequest;
    // Converts the requested offset from seconds to normalized time: 0.5 seconds in a 2 second
    // state gives 0.25.
    const float fixedStep = std::isinf(duration) ? 0.0f : request.fixedTime / duration;
    float t;
    float newPrevious;
    // A request with state id 0 moves the time within the state being evaluated instead of
    // starting a transition. The step is taken off newPrevious rather than added to t, so the
    // state lands exactly on the requested time while the window keeps its usual length.
    if (stateMemory.m_ActiveGotoState && request.stateID == 0)
    {
        t = request.normalizedTime + fixedStep;
        newPrevious = t - step;
        stateMemory.m_ActiveGotoState = false;
        request.fixedTime = 0.0f;
    }
    else if (dynamicStart)
    {
        t = stateMemory.m_NextStatePreviousTime + fixedStep;
        newPrevious = t - step;
        // The request is a reference into the input, so clearing the offset here means that it is
        // applied once and not again by a later evaluation.
        request.fixedTime = 0.0f;
    }
    else
    {
        newPrevious = oldPrevious;
        t = oldPrevious + step;
    }
    const bool first = input.firstEvaluation == 1;

    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
    {
        IStatePlayable* playable = StatePlayableAt(output, i, current);
        if (playable == nullptr)
            continue;
        const int32_t last = playable->GetInputCount() - 1;
        bool anyClip = false;
        if (StateGetBlendTree(state, i) != nullptr)
            for (int32_t j = 0; j < last; ++j)
            {
                if (!(playable->GetInputWeight(j) > 0.0f))
                    continue;
                // Set before the clip test, so a weighted input without a clip still keeps the
                // default pose input off.
                anyClip = true;
                IStateClipPlayable* clip = playable->GetClipInput(j);
                if (clip == nullptr || clip->GetClip() == nullptr)
                    continue;
                StateClipPlayableFields& fields = clip->Fields();
                // Bits already set on the clip win; the full update clears them beforehand so that
                // this default can apply.
                if (fields.messageBits == kStateMessageNone)
                    fields.messageBits = first ? kStateMessageEnter : kStateMessageUpdate;
                const double length = clip->GetClipLength();
                fields.ikOnFeet = state.m_IKOnFeet;
                // Normalized time is scaled by the clip's own length, which keeps clips of
                // different lengths in phase: t = 1.5 gives 3.0 seconds in a 2 second clip. Whole
                // passes are not removed here.
                clip->SetTime(static_cast<double>(t) * length);
                fields.previousTime = static_cast<double>(newPrevious) * length;
                fields.memory = &stateMemory;
                fields.firstEvaluation = input.firstEvaluation;
                fields.writeDefaultValues = state.m_WriteDefaultValues;
                fields.normalizedStateTime = t;
                fields.stateDuration = duration;
                fields.stateSpeed = state.m_Speed;
                fields.speedModifier = StateSpeedModifier(stateMemory, current);
            }
        if (last < 0)
            continue;
        // The default pose input takes over only when the set plays nothing and the state does not
        // write default values.
        if (anyClip || state.m_WriteDefaultValues)
            playable->SetInputWeight(last, 0.0f);
        else
        {
            playable->SetInputWeight(last, 1.0f);
            playable->SetInputHold(last, true);
            output.defaultPoseUsed = true;
        }
    }
    int32_t& slot = current ? output.currentMessages : output.nextMessages;
    // A jump has already set the next slot to enter by this point, and that message must survive.
    if (slot == kStateMessageNone)
        slot = first ? kStateMessageEnter : kStateMessageUpdate;
    previous = t;
    output.ikOnFeet |= state.m_IKOnFeet;
}

// Gives each motion set full weight if the current side plays something in it and none otherwise.
// The cross-fade later overwrites the entries where just one side has content.
void SetAutoWeights(const StateMachineOutput& output, StateMachineMemory& stateMemory)
{
    float* weights = stateMemory.m_MotionSetAutoWeightArray.Get();
    if (weights == nullptr)
        return;
    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
        weights[i] = HasWeightedInputs(output, stateMemory, i, true) ? 1.0f : 0.0f;
}

// An index the memory holds that names no state (memory made for another
// constant, or a constant built in code) falls back to state 0.
void RangeCheckStateIndices(const StateMachineConstant& constant, StateMachineMemory& stateMemory)
{
    const uint32_t states = constant.m_StateConstantArray.size();
    if (stateMemory.m_CurrentStateIndex >= states)
        stateMemory.m_CurrentStateIndex = 0;
    if (stateMemory.m_NextStateIndex >= states)
        stateMemory.m_NextStateIndex = 0;
}

// One list of transitions to search. The position in the pass array is its priority, as the search
// stops at the first pass that starts a transition.
struct SearchPass
{
    int32_t kind; // 0 any state, 1 current, 2 next
};
} // namespace

// Evaluates the current state alone, with no jump to another state, transition search or
// cross-fade. Clips are rebound on every call.
void EvaluateStateMachineCurrentState(const StateMachineConstant& constant, StateMachineInput& input,
                                      StateMachineOutput& output, StateMachineMemory& stateMemory,
                                      StateMachineWorkspace& workspace)
{
    // Tested before the range check, whose fallback to state 0 needs at least one state.
    if (constant.m_StateConstantArray.empty())
        return;
    RangeCheckStateIndices(constant, stateMemory);
    const StateConstant* state = StateMachineGetState(constant, stateMemory.m_CurrentStateIndex);
    if (state == nullptr)
        return;
    BindStateClips(constant, input, output, stateMemory, true);
    EvaluateState(workspace.values, *state, input, output, stateMemory, workspace, true, false);
    SetAutoWeights(output, stateMemory);
}

// Runs the full update. Early returns leave whatever has been written so far, so the order of the
// steps decides what a caller sees after an empty constant, null events or an abort.
void EvaluateStateMachine(const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& stateMemory, StateMachineWorkspace& workspace)
{
    output.interrupted = false;
    output.clipsRebound = false;
    if (constant.m_StateConstantArray.empty())
    {
        if (float* weights = stateMemory.m_MotionSetAutoWeightArray.Get())
            for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
                weights[i] = 0.0f;
        return;
    }
    RangeCheckStateIndices(constant, stateMemory);
    const ValueArrayConstant* values = workspace.values;
    const ConditionContext context{values, input.values};

    output.transitionCompleted = false;
    output.currentMessages = kStateMessageNone;
    output.nextMessages = kStateMessageNone;
    output.exitMessages = kStateMessageNone;
    // Clearing both sides first lets EvaluateState tell an unset message from one set during this
    // update.
    SetStateMessages(kStateMessageNone, stateMemory, output, true);
    SetStateMessages(kStateMessageNone, stateMemory, output, false);

    if (stateMemory.m_CleanAfterTransition)
        CleanAfterTransition(output, stateMemory);
    // Clips are bound when the current side has no weighted input in motion set 0, or when the
    // graph was reset. A frozen cross-fade is left alone in both cases.
    if (CountWeightedStateInputs(output, stateMemory, 0, true) == 0 ||
        (stateMemory.m_ResetPlayableGraph && !stateMemory.m_InInterruptedTransition))
        BindStateClips(constant, input, output, stateMemory, true);
    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
        if (IStateMachineMixer* mixer = MixerAt(output, i))
        {
            // Shows the current state fully until the cross-fade at the end sets other weights; an
            // update without a transition keeps these.
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
        }

    const StateConstant* currentState = StateMachineGetState(constant, stateMemory.m_CurrentStateIndex);
    if (currentState == nullptr)
        return;
    // Taken before the evaluation advances the stored time, so that the search can test the window
    // covered by this update.
    const float t0 = stateMemory.m_CurrentStatePreviousTime;
    if (stateMemory.m_InInterruptedTransition)
    {
        // The frozen cross-fade's duration comes from the state that was next.
        const float speed = StateSpeed(values, *currentState, input, stateMemory, true);
        stateMemory.m_CurrentStateDuration =
            speed == 0.0f ? kInfinity : stateMemory.m_NextStateBaseDuration / std::fabs(speed);
        output.currentMessages = kStateMessageUpdate;
    }
    else
        EvaluateState(values, *currentState, input, output, stateMemory, workspace, true, false);

    // Saved before a jump or the search can set m_InTransition, since this is how a fresh
    // transition is told from an interruption.
    const bool wasInTransition = stateMemory.m_InTransition;
    if (wasInTransition)
    {
        // The next slot is about to be overwritten if a jump or a transition interrupts, so its
        // state is copied on each update that begins in a transition.
        stateMemory.m_InterruptedStateIndex = stateMemory.m_NextStateIndex;
        stateMemory.m_InterruptedStatePreviousTime = stateMemory.m_NextStatePreviousTime;
        stateMemory.m_InterruptedStateDuration = stateMemory.m_NextStateDuration;
        stateMemory.m_InterruptedStateSpeedModifier = stateMemory.m_NextStateSpeedModifier;
    }
    SetAutoWeights(output, stateMemory);

    bool jumpStarted = false;
    if (stateMemory.m_ActiveGotoState)
    {
        const GotoStateRequest& request = input.gotoRequest;
        const int32_t found = StateMachineFindState(constant, request.stateID);
        // If the state is not found, the request flag stays set and the machine carries on with
        // its normal search.
        if (found >= 0)
        {
            stateMemory.m_ActiveGotoState = false;
            stateMemory.m_InTransition = true;
            stateMemory.m_InDynamicTransition = true;
            stateMemory.m_NextStateIndex = static_cast<uint32_t>(found);
            // An index and source of -1 mark a transition that does not come from a state's list.
            stateMemory.m_TransitionIndex = -1;
            stateMemory.m_TransitionSourceStateIndex = -1;
            stateMemory.m_TransitionDuration = request.transitionDuration;
            stateMemory.m_TransitionOffset = request.normalizedTime;
            stateMemory.m_TransitionStartTime = stateMemory.m_CurrentStatePreviousTime;
            stateMemory.m_TransitionTime = request.transitionTime;
            stateMemory.m_FixedTransition = request.fixedDuration;
            stateMemory.m_NextStatePreviousTime = request.normalizedTime + request.transitionTime;
            output.interrupted = wasInTransition;
            output.nextMessages = kStateMessageEnter;
            jumpStarted = true;
        }
    }

    // Without events the update ends after the current state; the search, the next state and the
    // cross-fade are not reached.
    if (input.events == nullptr)
        return;

    bool searchStarted = false;
    TransitionResult result;
    // A running dynamic transition is not interrupted by the search; another jump can still
    // replace it.
    if (!jumpStarted && !stateMemory.m_InDynamicTransition)
    {
        const TransitionConstant* running =
            stateMemory.m_InTransition ? StateMachineCurrentTransition(constant, stateMemory) : nullptr;
        SearchPass passes[3];
        int32_t passCount = 0;
        if (!stateMemory.m_InTransition)
        {
            // Any-state transitions are searched before the state's own, here and in each
            // interruption mode below. A source outside 1 to 4 adds no pass, so that transition
            // cannot be interrupted by the search.
            passes[passCount++] = {0};
            passes[passCount++] = {1};
        }
        else if (running != nullptr)
        {
            switch (running->m_InterruptionSource)
            {
            case 1:
                passes[passCount++] = {0};
                passes[passCount++] = {1};
                break;
            case 2:
                passes[passCount++] = {0};
                passes[passCount++] = {2};
                break;
            case 3:
                passes[passCount++] = {0};
                passes[passCount++] = {1};
                passes[passCount++] = {2};
                break;
            case 4:
                passes[passCount++] = {0};
                passes[passCount++] = {2};
                passes[passCount++] = {1};
                break;
            default:
                break;
            }
        }
        // With ordered interruption, only transitions ranked ahead of the running one may replace
        // it. The order is the last pass allowed, and -1 means no limit.
        int32_t order = -1;
        int32_t runningKind = 0;
        if (running != nullptr && wasInTransition && running->m_OrderedInterruption)
        {
            const int32_t source = stateMemory.m_TransitionSourceStateIndex;
            // The source state tells which list the running transition came from: -1 is the
            // any-state list, the current state is kind 1, and another state is kind 2.
            runningKind = source == -1 ? 0 : (static_cast<uint32_t>(source) == stateMemory.m_CurrentStateIndex ? 1 : 2);
            order = TransitionInterruptionOrder(running->m_InterruptionSource, runningKind);
        }
        const uint32_t runningIndex =
            stateMemory.m_TransitionIndex >= 0 ? static_cast<uint32_t>(stateMemory.m_TransitionIndex) : 0;
        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            if (order != -1 && pass > order)
                break;
            const int32_t kind = passes[pass].kind;
            const BlobArray<OffsetPtr<TransitionConstant>>* list = &constant.m_AnyStateTransitionConstantArray;
            TransitionTimes times{t0, stateMemory.m_CurrentStatePreviousTime};
            int32_t source = -1;
            if (kind == 1)
            {
                list = &currentState->m_TransitionConstantArray;
                source = static_cast<int32_t>(stateMemory.m_CurrentStateIndex);
            }
            else if (kind == 2)
            {
                const StateConstant* nextState = StateMachineGetState(constant, stateMemory.m_NextStateIndex);
                if (nextState == nullptr)
                    continue;
                list = &nextState->m_TransitionConstantArray;
                source = static_cast<int32_t>(stateMemory.m_NextStateIndex);
                // The next state has not been advanced yet in this update, so its window is
                // rebuilt backwards from the stored time. At time 0.5, with a delta of 0.1, speed
                // 1 and duration 2, it runs from 0.45 to 0.5.
                times.current = stateMemory.m_NextStatePreviousTime;
                times.previous = times.current - input.deltaTime * input.speed / stateMemory.m_NextStateDuration;
            }
            uint32_t count = list->size();
            // In the running transition's own pass, just the entries listed before it can win:
            // with running index 2, entries 0 and 1 are searched. Kind 2 is not cut, because the
            // index counts in the source state's list, which need not be the list searched here.
            if (order != -1 && pass == order && runningKind != 2)
                count = std::min(count, runningIndex);
            const bool started = SearchTransitions(*list, count, times, result, context, constant, input, output,
                                                   stateMemory, workspace, source);
            // Checked before the result is used, so an abort skips the interruption and cross-fade
            // steps.
            if (StateMachineAborted(input))
                return;
            if (started)
            {
                searchStarted = true;
                output.interrupted = wasInTransition;
                break;
            }
        }
    }

    if (output.interrupted)
    {
        output.exitMessages = kStateMessageExit;
        // Only the first interruption captures the cross-fade. Later ones keep the pose already
        // frozen on the current side and replace just the next state.
        if (!stateMemory.m_InInterruptedTransition)
        {
            for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
                if (IStateMachineMixer* mixer = MixerAt(output, i))
                    mixer->BeginInterruption(output.ikOnFeet);
            stateMemory.m_InInterruptedTransition = true;
        }
        for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
            if (IStateMachineMixer* mixer = MixerAt(output, i))
                if (IStatePlayable* shown = mixer->GetShownCurrentStatePlayable())
                    shown->SetHold(true);
    }

    if (!stateMemory.m_InTransition)
        return;
    const bool started = jumpStarted || searchStarted;
    if (started || stateMemory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, stateMemory, false);

    // Looked up again, because the search may have started a different transition since the
    // earlier lookup.
    const TransitionConstant* running = StateMachineCurrentTransition(constant, stateMemory);
    const bool fixed = stateMemory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    // A fixed duration is in seconds, so the step stays in seconds. Otherwise it is a fraction of
    // the current state: a duration of 0.25, a 2 second state and a delta of 0.05 at speed 1 give
    // a step of 0.025 and a progress of 0.1.
    float d = fixed ? 1.0f : stateMemory.m_CurrentStateDuration;
    if (d == 0.0f)
        d = 1.0f;
    // A transition found by the search advances just by its overshoot in its first update, not by
    // the whole step.
    const float step = searchStarted ? 0.0f : input.deltaTime * input.speed / d;
    float overshoot = result.overshoot;
    // Turns the overshoot from normalized time into seconds. An infinite duration is left out,
    // because zero times infinity is not a number.
    if (fixed)
        overshoot *= std::isinf(stateMemory.m_CurrentStateDuration) ? 1.0f : stateMemory.m_CurrentStateDuration;
    // A zero duration gives a progress of 1, so the transition completes in this same update.
    const float progress =
        stateMemory.m_TransitionDuration != 0.0f ? (step + overshoot) / stateMemory.m_TransitionDuration : 1.0f;
    stateMemory.m_TransitionTime += progress;

    const StateConstant* nextState = StateMachineGetState(constant, stateMemory.m_NextStateIndex);
    if (nextState == nullptr)
        return;
    // Must run before the weights below are chosen, because it sets the input weights that tell
    // whether the next state plays anything.
    EvaluateState(values, *nextState, input, output, stateMemory, workspace, false,
                  started && stateMemory.m_InDynamicTransition);
    output.ikOnFeet |= nextState->m_IKOnFeet;
    // Runs after the evaluation so that enter replaces the update message just written to the
    // clips.
    if (started)
        SetStateMessages(kStateMessageEnter, stateMemory, output, false);

    const float w = std::clamp(stateMemory.m_TransitionTime, 0.0f, 1.0f);
    float* autoWeights = stateMemory.m_MotionSetAutoWeightArray.Get();
    for (uint32_t i = 0; i < stateMemory.m_MotionSetCount; ++i)
    {
        IStateMachineMixer* mixer = MixerAt(output, i);
        const bool currentWeighted = HasWeightedInputs(output, stateMemory, i, true);
        const bool nextWeighted = HasWeightedInputs(output, stateMemory, i, false);
        float weight0 = 1.0f - w;
        float weight1 = w;
        // When one side has nothing to play, the mixer shows the other side fully and the auto
        // weight carries the fade. At w = 0.3 with only the current side playing, the mixer gets 1
        // and 0 and the auto weight 0.7; with both playing, the mixer gets 0.7 and 0.3 and the
        // auto weight stays 1.
        if (currentWeighted && !nextWeighted)
        {
            if (autoWeights != nullptr)
                autoWeights[i] = 1.0f - w;
            weight0 = 1.0f, weight1 = 0.0f;
        }
        else if (!currentWeighted && nextWeighted)
        {
            if (autoWeights != nullptr)
                autoWeights[i] = w;
            weight0 = 0.0f, weight1 = 1.0f;
        }
        if (mixer != nullptr)
        {
            mixer->SetInputWeight(0, weight0);
            mixer->SetInputWeight(1, weight1);
        }
    }

    if (stateMemory.m_TransitionTime >= 1.0f)
    {
        output.transitionCompleted = true;
        // The outgoing state is copied to the exit slots before the next state overwrites the
        // current ones.
        stateMemory.m_ExitStateIndex = stateMemory.m_CurrentStateIndex;
        stateMemory.m_ExitStatePreviousTime = stateMemory.m_CurrentStatePreviousTime;
        stateMemory.m_ExitStateDuration = stateMemory.m_CurrentStateDuration;
        stateMemory.m_ExitStateSpeedModifier = stateMemory.m_CurrentStateSpeedModifier;
        output.currentMessages = kStateMessageExit;
        // Still reaches the outgoing state's clips, since the playables have not swapped yet.
        SetStateMessages(kStateMessageExit, stateMemory, output, true);
        stateMemory.m_InTransition = false;
        stateMemory.m_InDynamicTransition = false;
        stateMemory.m_TransitionTime = 0.0f;
        stateMemory.m_TransitionOffset = 0.0f;
        stateMemory.m_TransitionIndex = -1;
        stateMemory.m_TransitionSourceStateIndex = -1;
        stateMemory.m_CurrentStateIndex = stateMemory.m_NextStateIndex;
        // The new current state continues from the time it reached during the transition, so its
        // motion does not restart.
        stateMemory.m_CurrentStatePreviousTime = stateMemory.m_NextStatePreviousTime;
        stateMemory.m_CurrentStateDuration = stateMemory.m_NextStateDuration;
        stateMemory.m_CurrentStateSpeedModifier = stateMemory.m_NextStateSpeedModifier;
        // The mixers keep their roles for this update, so its final blend can still be shown; the
        // next full update makes the next playable current.
        stateMemory.m_CleanAfterTransition = true;
    }
}
} // namespace sorvik
