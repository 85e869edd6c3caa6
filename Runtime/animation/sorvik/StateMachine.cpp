// State-machine records, conditions, exit times, selector states and the
// transition search.
#include "Runtime/animation/sorvik/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/core/EngineLog.h"

namespace sorvik
{
namespace
{
// Allocates one record and value-initialises it, so the default member values apply, or returns
// null when the allocator does. The matching destroy functions hand the memory straight to
// Deallocate without running a destructor, so T must not own anything that its destructor would
// have to release.
template <typename T>
T* NewStateMachineRecord(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

// The array form of the above, with the same rule about destructors. Null means either a count of
// 0 or a failed allocation, so a caller has to rule out 0 before it reads null as a failure.
template <typename T>
T* NewStateMachineArray(uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    // T() zeroes floats and pointers. CreateStateMachineWorkspace relies on this: when it fails
    // halfway, the entries it has not reached are null and can be passed to the destroy functions.
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

void FreeIfSet(void* pointer, memory::Allocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// The parameter of the values constant with the ID, or null.
const ValueConstant* FindParameter(const ValueArrayConstant* values, uint32_t id)
{
    const int32_t index = FindValueIndex(values, id);
    return index >= 0 ? &values->m_ValueArray[index] : nullptr;
}

// Serves Bool and Trigger parameters alike, since both index m_BoolValues. On false the value is
// left untouched, so a caller must test the result before it reads the value.
bool ReadBool(const ValueArray* parameters, uint32_t index, bool& value)
{
    if (parameters == nullptr || index >= parameters->m_BoolValues.size())
        return false;
    value = parameters->m_BoolValues[index];
    return true;
}

// Reads a Float or Int parameter as a float. A Bool or Trigger, an index past its array or null
// parameters give false and leave the value unchanged. Ints up to 16777216 in magnitude convert
// exactly; larger ones may be rounded.
bool ReadNumber(const ValueArray* parameters, const ValueConstant& parameter, float& value)
{
    if (parameters == nullptr)
        return false;
    if (parameter.m_Type == static_cast<uint32_t>(ValueType::Float) &&
        parameter.m_Index < parameters->m_FloatValues.size())
    {
        value = parameters->m_FloatValues[parameter.m_Index];
        return true;
    }
    if (parameter.m_Type == static_cast<uint32_t>(ValueType::Int) && parameter.m_Index < parameters->m_IntValues.size())
    {
        value = static_cast<float>(parameters->m_IntValues[parameter.m_Index]);
        return true;
    }
    return false;
}

// True for an empty list, so a selector transition without conditions is taken unconditionally. A
// null entry makes the whole list fail instead of being skipped.
bool ConditionsHold(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* values,
                    const ValueArray* parameters)
{
    for (const OffsetPtr<ConditionConstant>& condition : conditions)
        if (condition.IsNull() || !EvaluateCondition(*condition, values, parameters))
            return false;
    return true;
}
} // namespace

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    auto* stateMemory = NewStateMachineRecord<StateMachineMemory>(allocator);
    if (stateMemory == nullptr)
        return nullptr;
    stateMemory->m_MotionSetCount = constant.m_MotionSetCount;
    // With no motion sets the weight array stays null, which must not be mistaken for the failed
    // allocation handled below.
    if (constant.m_MotionSetCount > 0)
    {
        float* weights = NewStateMachineArray<float>(constant.m_MotionSetCount, allocator);
        if (weights == nullptr)
        {
            // The record owns nothing else yet, so freeing it alone undoes the creation.
            allocator.Deallocate(stateMemory);
            return nullptr;
        }
        stateMemory->m_MotionSetAutoWeightArray.Set(weights);
    }
    stateMemory->m_CurrentStateIndex = constant.m_DefaultState;
    // A machine without states is accepted silently and keeps the default index as it is.
    // StateMachineGetState then returns null for it, so users of the index still have to test the
    // state they get.
    if (!constant.m_StateConstantArray.empty() && constant.m_DefaultState >= constant.m_StateConstantArray.size())
    {
        VELTO_LOG_ERROR("CreateStateMachineMemory: default state %u out of range (%u states), state 0 used",
                        constant.m_DefaultState, constant.m_StateConstantArray.size());
        stateMemory->m_CurrentStateIndex = 0;
    }
    return stateMemory;
}

void DestroyStateMachineMemory(StateMachineMemory* stateMemory, memory::Allocator& allocator)
{
    if (stateMemory == nullptr)
        return;
    // The weights are reached through the record, so they have to be freed before it.
    FreeIfSet(stateMemory->m_MotionSetAutoWeightArray.Get(), allocator);
    allocator.Deallocate(stateMemory);
}

BlendTreeValueSource* CreateBlendTreeValueSource(memory::Allocator& allocator)
{
    return NewStateMachineRecord<BlendTreeValueSource>(allocator);
}

void DestroyBlendTreeValueSource(BlendTreeValueSource* input, memory::Allocator& allocator)
{
    FreeIfSet(input, allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator)
{
    auto* output = NewStateMachineRecord<BlendTreeOutput>(allocator);
    // Handles two cases at once: a failed allocation returns null, while a capacity of 0 returns a
    // usable record with no leaves.
    if (output == nullptr || leafCapacity == 0)
        return output;
    output->leaves = NewStateMachineArray<BlendTreeLeaf>(leafCapacity, allocator);
    if (output->leaves == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    // Set last, so a capacity above 0 implies that the leaves exist.
    output->leafCapacity = leafCapacity;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    FreeIfSet(output->leaves, allocator);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator)
{
    auto* treeMemory = NewStateMachineRecord<BlendTreeWorkspace>(allocator);
    if (treeMemory == nullptr || nodeCount == 0)
        return treeMemory;
    treeMemory->nodeWeights = NewStateMachineArray<float>(nodeCount, allocator);
    treeMemory->childWeights = NewStateMachineArray<float>(nodeCount, allocator);
    treeMemory->polar = NewStateMachineArray<BlendTreePolarEntry>(nodeCount, allocator);
    // The three allocations are tested together. Whichever of them succeeded are released by the
    // destroy function, which skips null pointers, so no separate unwinding per array is needed.
    if (treeMemory->nodeWeights == nullptr || treeMemory->childWeights == nullptr || treeMemory->polar == nullptr)
    {
        DestroyBlendTreeWorkspace(treeMemory, allocator);
        return nullptr;
    }
    treeMemory->nodeCount = nodeCount;
    return treeMemory;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* treeMemory, memory::Allocator& allocator)
{
    if (treeMemory == nullptr)
        return;
    FreeIfSet(treeMemory->nodeWeights, allocator);
    FreeIfSet(treeMemory->childWeights, allocator);
    FreeIfSet(treeMemory->polar, allocator);
    allocator.Deallocate(treeMemory);
}

// Builds one value source, output and tree workspace per motion set. All the tree workspaces get
// the size of the largest tree found in any state and motion set, so they need not be resized when
// the current state changes. The evaluator, parameter table and trigger flags stay null here for
// the caller to fill in.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, int32_t leafCapacity,
                                                   memory::Allocator& allocator)
{
    uint32_t largestTree = 0;
    for (const OffsetPtr<StateConstant>& state : constant.m_StateConstantArray)
    {
        if (state.IsNull())
            continue;
        // A state may have no tree for a motion set; StateGetBlendTree then returns null and the
        // set adds nothing to the maximum. If no state has a tree, largestTree stays 0 and the
        // tree workspaces are created without arrays.
        for (uint32_t motionSet = 0; motionSet < constant.m_MotionSetCount; ++motionSet)
            if (const BlendTreeConstant* tree = StateGetBlendTree(*state, motionSet))
                largestTree = std::max(largestTree, tree->m_NodeArray.size());
    }
    auto* workspace = NewStateMachineRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->leafCapacity = leafCapacity;
    StateMachineBlendWorkspace& set = workspace->blendTrees;
    const uint32_t count = constant.m_MotionSetCount;
    if (count == 0)
        return workspace;
    set.inputs = NewStateMachineArray<BlendTreeValueSource*>(count, allocator);
    set.outputs = NewStateMachineArray<BlendTreeOutput*>(count, allocator);
    set.memories = NewStateMachineArray<BlendTreeWorkspace*>(count, allocator);
    bool complete = set.inputs != nullptr && set.outputs != nullptr && set.memories != nullptr;
    set.count = complete ? count : 0;
    // Stops after the first motion set with a failed allocation; later entries keep the null they
    // were created with.
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        set.inputs[i] = CreateBlendTreeValueSource(allocator);
        // The capacity is signed, so it is clamped before the cast: −1 would otherwise become
        // 4294967295 leaves.
        set.outputs[i] = CreateBlendTreeOutput(static_cast<uint32_t>(std::max(leafCapacity, 0)), allocator);
        set.memories[i] = CreateBlendTreeWorkspace(largestTree, allocator);
        complete = set.inputs[i] != nullptr && set.outputs[i] != nullptr && set.memories[i] != nullptr;
    }
    if (!complete)
    {
        // The destroy function indexes all three arrays up to count, so count may be above 0 only
        // when all three exist. For example, if 3 motion sets fail at index 1, it visits 0, 1 and
        // 2; entry 2 is null and is skipped.
        set.count = set.inputs != nullptr && set.outputs != nullptr && set.memories != nullptr ? count : 0;
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Frees the records of each motion set before the pointer arrays that lead to them. The evaluator,
// the parameter table and the trigger flags are not freed, so they remain the property of whoever
// set them.
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    StateMachineBlendWorkspace& set = workspace->blendTrees;
    for (uint32_t i = 0; i < set.count; ++i)
    {
        DestroyBlendTreeValueSource(set.inputs[i], allocator);
        DestroyBlendTreeOutput(set.outputs[i], allocator);
        DestroyBlendTreeWorkspace(set.memories[i], allocator);
    }
    FreeIfSet(set.inputs, allocator);
    FreeIfSet(set.outputs, allocator);
    FreeIfSet(set.memories, allocator);
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator)
{
    return NewStateMachineRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    FreeIfSet(output, allocator);
}

const StateConstant* StateMachineGetState(const StateMachineConstant& constant, uint32_t index)
{
    if (index >= constant.m_StateConstantArray.size())
        return nullptr;
    return constant.m_StateConstantArray[index].Get();
}

// The table order decides, not the kind of ID: a name match in state 2 wins over a full-path match
// in state 5. ID fields left at their default of 0 match an id of 0.
int32_t StateMachineFindState(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantArray.size(); ++i)
    {
        const StateConstant* state = constant.m_StateConstantArray[i].Get();
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Finds the record from the two indices that SearchTransitions stored: the source index picks the
// list, with a negative one meaning the any-state list, and the transition index picks the entry.
// Null when no transition is recorded, or when the source state or the entry does not exist.
const TransitionConstant* StateMachineCurrentTransition(const StateMachineConstant& constant,
                                                        const StateMachineMemory& stateMemory)
{
    if (stateMemory.m_TransitionIndex < 0)
        return nullptr;
    const BlobArray<OffsetPtr<TransitionConstant>>* list = &constant.m_AnyStateTransitionConstantArray;
    if (stateMemory.m_TransitionSourceStateIndex >= 0)
    {
        const StateConstant* source =
            StateMachineGetState(constant, static_cast<uint32_t>(stateMemory.m_TransitionSourceStateIndex));
        if (source == nullptr)
            return nullptr;
        list = &source->m_TransitionConstantArray;
    }
    const uint32_t index = static_cast<uint32_t>(stateMemory.m_TransitionIndex);
    return index < list->size() ? (*list)[index].Get() : nullptr;
}

// Looks at the source index alone, which is also −1 in fresh memory. The answer therefore means
// something only while m_TransitionIndex is valid.
bool StateMachineTransitionFromAnyState(const StateMachineMemory& stateMemory)
{
    return stateMemory.m_TransitionSourceStateIndex == -1;
}

// Ranks a list of transitions under an interruption source. The any-state list ranks 0 whatever
// the source is. With source 4 (next then current), next gets 1 and current gets 2; with source 1,
// current gets 1 and next gets −1.
int32_t TransitionInterruptionOrder(int32_t source, int32_t kind)
{
    if (kind == 0)
        return 0;
    switch (source)
    {
    case 1:
        return kind == 1 ? 1 : -1;
    case 2:
        return kind == 2 ? 1 : -1;
    case 3:
        return kind == 1 ? 1 : (kind == 2 ? 2 : -1);
    case 4:
        return kind == 2 ? 1 : (kind == 1 ? 2 : -1);
    default:
        return -1;
    }
}

// Flags the triggers that a taken transition tested for being set (mode 1). The parameter value
// itself is not changed, so conditions tested later in the same selector chain still see the
// trigger set. Mode 2 conditions and plain bools are not flagged.
void MarkTriggersForReset(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* values,
                          StateMachineWorkspace& workspace)
{
    for (const OffsetPtr<ConditionConstant>& condition : conditions)
    {
        if (condition.IsNull() || condition->m_ConditionMode != 1)
            continue;
        const ValueConstant* parameter = FindParameter(values, condition->m_EventID);
        if (parameter == nullptr || parameter->m_Type != static_cast<uint32_t>(ValueType::Trigger))
            continue;
        // The flags are indexed like the bool values, because a trigger's m_Index refers to
        // m_BoolValues. Without a flag array, or past its end, the trigger is left unflagged.
        if (workspace.triggerResetFlags != nullptr && parameter->m_Index < workspace.triggerResetCount)
            workspace.triggerResetFlags[parameter->m_Index] = 1;
    }
}

// A parameter that is not found, has the wrong type or cannot be read makes the condition false in
// every mode, including the negated modes 2 and 7. A missing bool therefore does not count as
// clear, nor a missing int as not equal.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* values,
                       const ValueArray* parameters)
{
    const ValueConstant* parameter = FindParameter(values, condition.m_EventID);
    if (parameter == nullptr)
        return false;
    const bool boolean = parameter->m_Type == static_cast<uint32_t>(ValueType::Bool) ||
                         parameter->m_Type == static_cast<uint32_t>(ValueType::Trigger);
    const bool integer = parameter->m_Type == static_cast<uint32_t>(ValueType::Int);
    bool flag = false;
    float number = 0.0f;
    switch (condition.m_ConditionMode)
    {
    case 1:
        return boolean && ReadBool(parameters, parameter->m_Index, flag) && flag;
    case 2:
        return boolean && ReadBool(parameters, parameter->m_Index, flag) && !flag;
    case 3:
        // Modes 3 and 4 take Float and Int parameters and are strict: a value equal to the
        // threshold passes neither.
        return ReadNumber(parameters, *parameter, number) && number > condition.m_EventThreshold;
    case 4:
        return ReadNumber(parameters, *parameter, number) && number < condition.m_EventThreshold;
    case 6:
        // Modes 6 and 7 reject Float parameters and compare the int as a float. A threshold of 2.5
        // equals no int, so mode 6 then fails for every value and mode 7 holds for every value
        // that can be read.
        return integer && ReadNumber(parameters, *parameter, number) && number == condition.m_EventThreshold;
    case 7:
        return integer && ReadNumber(parameters, *parameter, number) && number != condition.m_EventThreshold;
    default:
        return false;
    }
}

bool EvaluateTransition(const TransitionConstant& transition, const TransitionTimes& times, TransitionResult& result,
                        const ConditionContext& context)
{
    // Decides the case without an exit time and without conditions: neither block below changes
    // it, so such a transition fails. In the other cases the value is overwritten.
    bool passes = !transition.m_ConditionConstantArray.empty();
    // The overshoot is the taken transition's own: one whose exit time passed
    // but whose conditions failed must neither move the start of a transition
    // taken after it nor speed up the cross-fade that is running.
    result.overshoot = 0.0f;
    if (transition.m_HasExitTime)
    {
        const float p = times.previous;
        const float c = times.current;
        const float e = transition.m_ExitTime;
        // With an exit time, the crossing in this update decides first, whatever the condition
        // list holds.
        passes = false;
        // An exit time above 1 is compared with the total state time, not with the position in the
        // loop: for 2.5, a step from 2.4 to 2.6 passes with an overshoot of 0.1. Previous is
        // exclusive and current inclusive, so of two adjoining steps exactly one contains the exit
        // time.
        if (e > 1.0f)
        {
            if (p < e && e <= c)
            {
                passes = true;
                result.overshoot = c - e;
            }
        }
        else
        {
            // Exit times up to 1 can recur in each loop, so they are tested relative to the loop
            // in which the step began, then to the one in which it ended. For 0.9, a step from
            // 3.85 to 3.95 passes the first test (0.85 < 0.9 <= 0.95). So does a step from 3.85 to
            // 4.1, since 4.1 − 3 is 1.1.
            const float ip = std::trunc(p);
            const float ic = std::trunc(c);
            if (p - ip < e && e <= c - ip)
            {
                passes = true;
                result.overshoot = c - ip - e;
            }
            else if (ip != ic && p - ic < e && e <= c - ic)
            {
                // Reached when the exit time of the starting loop was already behind: for 0.9, a
                // step from 3.95 to 4.92 gives −0.05 < 0.9 <= 0.92 and an overshoot of 0.02. An
                // exit time of 0 is also caught here for times from 0 up, because p − ip cannot be
                // below 0.
                passes = true;
                result.overshoot = c - ic - e;
            }
        }
        // The conditions are not tested outside the step that crosses the exit time. Conditions
        // that become true afterwards have to wait for the next crossing.
        if (!passes)
        {
            result.passes = false;
            return false;
        }
    }
    // The first failing or null condition ends the loop. With an empty list the loop does not run,
    // so a transition whose exit time was just crossed passes without conditions.
    for (const OffsetPtr<ConditionConstant>& condition : transition.m_ConditionConstantArray)
    {
        passes = !condition.IsNull() && EvaluateCondition(*condition, context.values, context.parameters);
        if (!passes)
            break;
    }
    if (!passes)
        result.overshoot = 0.0f;
    result.passes = passes;
    return passes;
}

// Unlike EvaluateTransition, this passes on an empty list, so an entry without conditions serves
// as the fallback of a selector. Entries placed after it in the list are not reached.
bool EvaluateConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* values,
                        const ValueArray* parameters)
{
    return ConditionsHold(transition.m_ConditionConstantArray, values, parameters);
}

// Follows destination from selector to selector until it names a real state. On the way it adds to
// m_TransitionType, sends enter and exit messages and flags the triggers of the transitions taken.
// A result of 0 may be state 0 itself or a fallback, so callers must use StateMachineAborted to
// detect a destroyed animator.
uint32_t ResolveSelectorState(const StateMachineConstant& constant, const ValueArrayConstant* values,
                              const ValueArray* parameters, uint32_t destination, StateMachineInput& input,
                              StateMachineMemory& stateMemory, StateMachineWorkspace& workspace)
{
    // Controller data may chain selector states into a cycle: no real
    // resolution passes through more selectors than the machine has.
    const uint32_t selectorCount = constant.m_SelectorStateConstantArray.size();
    uint32_t steps = 0;
    while (true)
    {
        if (StateMachineAborted(input) || destination == kNoState)
            return 0;
        if (destination < kSelectorStateBase)
        {
            if (destination < constant.m_StateConstantArray.size())
                return destination;
            VELTO_LOG_ERROR("ResolveSelectorState: destination state %u out of range (%u states), state 0 used",
                            destination, constant.m_StateConstantArray.size());
            return 0;
        }
        const uint32_t selectorIndex = destination - kSelectorStateBase;
        const SelectorStateConstant* selector =
            selectorIndex < selectorCount ? constant.m_SelectorStateConstantArray[selectorIndex].Get() : nullptr;
        if (selector == nullptr)
        {
            VELTO_LOG_ERROR("ResolveSelectorState: selector state %u out of range (%u selectors), state 0 used",
                            selectorIndex, selectorCount);
            return 0;
        }
        // With 2 selectors the third visit ends the chain, since one of them must have been
        // visited twice. Messages sent during the earlier visits are not taken back.
        if (++steps > selectorCount)
        {
            VELTO_LOG_ERROR("ResolveSelectorState: selector states form a cycle (%u selectors), state 0 used",
                            selectorCount);
            return 0;
        }
        // The bits accumulate along the chain, so the caller has to set the base type first.
        // Starting from normal (1), passing an exit and then an entry selector gives 1 | 4 | 2 =
        // 7.
        stateMemory.m_TransitionType |= selector->m_IsEntry ? kTransitionTypeEntry : kTransitionTypeExit;
        IStateMachineBehaviourSender* events = input.events;
        if (events != nullptr && events->HasStateMachineBehaviours() && events->CanSendBehaviourMessages())
        {
            // Sent before the selector's transitions are tested, so their conditions read the
            // parameters as the callback left them. The callback may also destroy the animator,
            // hence the check right after it and before the selector is used again.
            events->SendStateMachineMessage(selector->m_FullPathID, input.layerIndex,
                                            selector->m_IsEntry ? kStateMachineMessageEnter : kStateMachineMessageExit);
            if (StateMachineAborted(input))
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (const OffsetPtr<SelectorTransitionConstant>& transition : selector->m_TransitionConstantArray)
            if (!transition.IsNull() && EvaluateConditions(*transition, values, parameters))
            {
                taken = transition.Get();
                break;
            }
        // No transition applies, so the chain ends in state 0 without an error: this is a valid
        // outcome of the parameters, not bad data.
        if (taken == nullptr)
            return 0;
        MarkTriggersForReset(taken->m_ConditionConstantArray, values, workspace);
        destination = taken->m_Destination;
    }
}

// Evaluates the entries in list order and writes the first that may start into the layer's memory,
// the goto request and the output. sourceState is stored so that StateMachineCurrentTransition can
// find the list again. Go by the return value, not by result.passes, which stays true when a
// passing self-transition was skipped.
bool SearchTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                       const TransitionTimes& times, TransitionResult& result, const ConditionContext& context,
                       const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output,
                       StateMachineMemory& stateMemory, StateMachineWorkspace& workspace, int32_t sourceState)
{
    // Callers may limit the search to the first entries of the list; a count beyond the list is
    // cut to its size.
    count = std::min(count, list.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = list[i].Get();
        if (transition == nullptr || !EvaluateTransition(*transition, times, result, context))
            continue;
        // Compares the destination as stored, before selectors are resolved, so a selector that
        // leads back to the current state is not blocked. During a running transition the
        // self-transition rule does not apply.
        if (transition->m_DestinationState == stateMemory.m_CurrentStateIndex && !transition->m_CanTransitionToSelf &&
            !stateMemory.m_InTransition)
            continue;
        MarkTriggersForReset(transition->m_ConditionConstantArray, context.values, workspace);
        stateMemory.m_InTransition = true;
        // Must be assigned before the call below, which ORs the entry and exit bits into it.
        // Assigning it afterwards would lose them.
        stateMemory.m_TransitionType = kTransitionTypeNormal;
        const uint32_t next = ResolveSelectorState(constant, context.values, context.parameters,
                                                   transition->m_DestinationState, input, stateMemory, workspace);
        // True stops the search, although the transition is incomplete: m_InTransition, the type
        // and the trigger flags are written, but not the next state. Callers have to check for the
        // abort before they use the memory.
        if (StateMachineAborted(input))
            return true;
        stateMemory.m_NextStateIndex = next;
        stateMemory.m_TransitionIndex = static_cast<int32_t>(i);
        stateMemory.m_TransitionSourceStateIndex = sourceState;
        stateMemory.m_TransitionTime = 0.0f;
        stateMemory.m_TransitionDuration = transition->m_TransitionDuration;
        stateMemory.m_TransitionOffset = transition->m_TransitionOffset;
        // A transition with an exit time starts at that exit time, not at the later moment when
        // the update noticed it; the difference is passed on as the overshoot in fixedTime.
        stateMemory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : times.current;
        stateMemory.m_ActiveGotoState = true;
        stateMemory.m_FixedTransition = transition->m_HasFixedDuration;
        GotoStateRequest& request = input.gotoRequest;
        request.stateID = 0;
        request.normalizedTime = transition->m_TransitionOffset;
        const float duration = stateMemory.m_CurrentStateDuration;
        // Turns the overshoot from a fraction of the state into seconds: 0.05 of a 2 second state
        // is 0.1. An infinite duration needs its own case, because 0 times infinity would give
        // NaN.
        request.fixedTime = std::isinf(duration) ? 0.0f : result.overshoot * duration;
        output.nextMessages = kStateMessageEnter;
        return true;
    }
    return false;
}

// Without an event sink there are no callbacks through which the animator could be destroyed, so a
// null sink counts as not aborted.
bool StateMachineAborted(const StateMachineInput& input)
{
    return input.events != nullptr && !input.events->IsAlive();
}

// Goes through two tables: the motion set selects an entry of the index array, which selects the
// tree, so several motion sets can share one tree.
const BlendTreeConstant* StateGetBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    // The sign is tested before the cast, so −1 (no tree) is rejected as such and not as a huge
    // unsigned index.
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}
} // namespace sorvik
