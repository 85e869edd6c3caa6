/*
 * Describes the stored layout of the controller's records once per record, and checks a loaded
 * controller's indices and record pointers. One TransferRecord template per record serves the type
 * tree, the three direct transfers and the tolerant read, so the order of its calls is the stored
 * order of the fields. State and blend-tree node records also carry upgrade steps for older data,
 * compiled into the tolerant read alone. Validation is a separate pass over a finished constant:
 * it descends from machines to states, transitions and blend trees, then checks the layers against
 * those machines. The first problem comes back as text, and an empty string means none was found.
 */
#include "Runtime/animation/sorvik/ControllerConstant.h"

#include <type_traits>

#include "Runtime/animation/sorvik/RecordTransfers.h"

namespace sorvik
{
namespace
{
// True for the one transfer that can meet data of an older version. It is tested with if
// constexpr, so the upgrade branches and their IsVersionAtMost calls are not instantiated for the
// other transfers.
template <typename TTransfer>
constexpr bool kTolerant = std::is_same_v<TTransfer, TolerantBinaryRead>;

// Swapping, adding or dropping a call in one of these templates changes what is written as well as
// what is read, so data already stored needs an upgrade step like those for StateConstant and
// BlendTreeNodeConstant.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, ControllerConstant& constant)
{
    TransferField(transfer, "m_LayerArray", constant.m_LayerArray);
    TransferField(transfer, "m_StateMachineArray", constant.m_StateMachineArray);
    TransferField(transfer, "m_Values", constant.m_Values);
    TransferField(transfer, "m_DefaultValues", constant.m_DefaultValues);
}

// The mask travels as three whole words, 12 bytes, so the meaning of its bits does not matter to
// the stored form.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, HumanPoseMask& mask)
{
    TransferField(transfer, "word0", mask.word0);
    TransferField(transfer, "word1", mask.word1);
    TransferField(transfer, "word2", mask.word2);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, SkeletonMaskElement& element)
{
    TransferField(transfer, "m_PathHash", element.m_PathHash);
    TransferField(transfer, "m_Weight", element.m_Weight);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, SkeletonMask& mask)
{
    TransferField(transfer, "m_Data", mask.m_Data);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, LayerConstant& layer)
{
    TransferField(transfer, "m_StateMachineIndex", layer.m_StateMachineIndex);
    TransferField(transfer, "m_StateMachineMotionSetIndex", layer.m_StateMachineMotionSetIndex);
    TransferField(transfer, "m_BodyMask", layer.m_BodyMask);
    TransferField(transfer, "m_SkeletonMask", layer.m_SkeletonMask);
    TransferField(transfer, "m_Binding", layer.m_Binding);
    // The cast is part of the stored field name, although the member is a plain int32_t. Tidying
    // the string would change the name under which the field is described.
    TransferField(transfer, "(int&)m_LayerBlendingMode", layer.m_LayerBlendingMode);
    TransferField(transfer, "m_DefaultWeight", layer.m_DefaultWeight);
    TransferField(transfer, "m_IKPass", layer.m_IKPass);
    TransferField(transfer, "m_SyncedLayerAffectsTiming", layer.m_SyncedLayerAffectsTiming);
    // The two flags end the record at byte 38 when the skeleton mask is empty: 36 bytes of
    // four-byte values and counts, then two of flags. Padding brings it to 40, the smallest size
    // given in the header, and the next record starts on a four-byte boundary.
    TransferAlign(transfer);
}

// Transitions kept here apply to the machine as a whole, while each state stores its own list.
// With empty arrays the record is three counts and two numbers, 20 bytes, and needs no padding.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, StateMachineConstant& machine)
{
    TransferField(transfer, "m_StateConstantArray", machine.m_StateConstantArray);
    TransferField(transfer, "m_AnyStateTransitionConstantArray", machine.m_AnyStateTransitionConstantArray);
    TransferField(transfer, "m_SelectorStateConstantArray", machine.m_SelectorStateConstantArray);
    TransferField(transfer, "m_DefaultState", machine.m_DefaultState);
    TransferField(transfer, "m_MotionSetCount", machine.m_MotionSetCount);
}

// Older data named each node's clip by identifier; the state's leaf lists
// turn an identifier into offset + position. Every match is applied in list
// order against the stored identifier, so the last one wins.
void RenumberStateClips(StateConstant& state, const BlobArray<LeafInfoConstant>& leafInfo)
{
    for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.size(); ++t)
    {
        // This runs while a state is still being read, before ValidateControllerConstant has seen
        // the constant, so trees and nodes without a record have to be stepped over here.
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr)
            continue;
        for (uint32_t n = 0; n < tree->m_NodeArray.size(); ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            // The identifier is copied first because the loops below overwrite m_ClipID and must
            // go on comparing with the old value. Take identifier 7 at position 1 of a list whose
            // offset is 4: the node gets 5. If a later list holds an identifier 5, that must not
            // match the new number. An identifier found in no list stays as it is.
            const uint32_t storedID = node->m_ClipID;
            for (uint32_t k = 0; k < leafInfo.size(); ++k)
            {
                const LeafInfoConstant& leaf = leafInfo[k];
                for (uint32_t i = 0; i < leaf.m_IDArray.size(); ++i)
                    if (leaf.m_IDArray[i] == storedID)
                        node->m_ClipID = leaf.m_IndexOffset + i;
            }
        }
    }
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, StateConstant& state)
{
    // Declares the layout below as version 3. The checks after the fields ask for the version of
    // the data being read, so a further layout change needs a higher constant and a step of its
    // own.
    TransferSetVersion(transfer, kStateConstantVersion);
    TransferField(transfer, "m_TransitionConstantArray", state.m_TransitionConstantArray);
    TransferField(transfer, "m_BlendTreeConstantIndexArray", state.m_BlendTreeConstantIndexArray);
    TransferField(transfer, "m_BlendTreeConstantArray", state.m_BlendTreeConstantArray);
    TransferField(transfer, "m_NameID", state.m_NameID);
    TransferField(transfer, "m_PathID", state.m_PathID);
    TransferField(transfer, "m_FullPathID", state.m_FullPathID);
    TransferField(transfer, "m_TagID", state.m_TagID);
    TransferField(transfer, "m_SpeedParamID", state.m_SpeedParamID);
    TransferField(transfer, "m_MirrorParamID", state.m_MirrorParamID);
    TransferField(transfer, "m_CycleOffsetParamID", state.m_CycleOffsetParamID);
    TransferField(transfer, "m_Speed", state.m_Speed);
    TransferField(transfer, "m_CycleOffset", state.m_CycleOffset);
    TransferField(transfer, "m_IKOnFeet", state.m_IKOnFeet);
    TransferField(transfer, "m_WriteDefaultValues", state.m_WriteDefaultValues);
    TransferField(transfer, "m_Loop", state.m_Loop);
    TransferField(transfer, "m_Mirror", state.m_Mirror);
    // Four one-byte flags follow 48 bytes of numbers and empty arrays, so the smallest state is 52
    // bytes and already aligned. The call matters again as soon as a flag is added or removed.
    TransferAlign(transfer);
    // The steps are cumulative: version 1 data passes both tests, version 2 data only the second.
    // They come after the regular fields because the renumbering edits nodes inside
    // m_BlendTreeConstantArray, which must have been read by then.
    if constexpr (kTolerant<TTransfer>)
    {
        // The first version had no cycle offset of its own.
        if (transfer.IsVersionAtMost(1))
            state.m_CycleOffset = 0.0f;
        if (transfer.IsVersionAtMost(2))
        {
            // The lists have no member in StateConstant. They are read into a local, used once to
            // turn identifiers into clip indices, and not carried into the current form.
            BlobArray<LeafInfoConstant> leafInfo;
            TransferField(transfer, "m_LeafInfoArray", leafInfo);
            RenumberStateClips(state, leafInfo);
        }
    }
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, TransitionConstant& transition)
{
    TransferField(transfer, "m_ConditionConstantArray", transition.m_ConditionConstantArray);
    TransferField(transfer, "m_DestinationState", transition.m_DestinationState);
    TransferField(transfer, "m_FullPathID", transition.m_FullPathID);
    TransferField(transfer, "m_ID", transition.m_ID);
    TransferField(transfer, "m_UserID", transition.m_UserID);
    TransferField(transfer, "m_TransitionDuration", transition.m_TransitionDuration);
    TransferField(transfer, "m_TransitionOffset", transition.m_TransitionOffset);
    TransferField(transfer, "m_ExitTime", transition.m_ExitTime);
    TransferField(transfer, "m_HasExitTime", transition.m_HasExitTime);
    TransferField(transfer, "m_HasFixedDuration", transition.m_HasFixedDuration);
    // Two flags take the record from byte 32 to 34 when there are no conditions. Padding to 36
    // puts the interruption source back on a four-byte boundary. The second pair of flags needs
    // the same at the end, from 42 to 44.
    TransferAlign(transfer);
    TransferField(transfer, "m_InterruptionSource", transition.m_InterruptionSource);
    TransferField(transfer, "m_OrderedInterruption", transition.m_OrderedInterruption);
    TransferField(transfer, "m_CanTransitionToSelf", transition.m_CanTransitionToSelf);
    TransferAlign(transfer);
}

// Four values of four bytes make 16 in all, so an array of conditions needs no padding between its
// elements.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, ConditionConstant& condition)
{
    TransferField(transfer, "m_ConditionMode", condition.m_ConditionMode);
    TransferField(transfer, "m_EventID", condition.m_EventID);
    TransferField(transfer, "m_EventThreshold", condition.m_EventThreshold);
    TransferField(transfer, "m_ExitTime", condition.m_ExitTime);
}

// A single flag after eight bytes ends the smallest record at byte 9, and the alignment pads it to
// 12.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, SelectorStateConstant& selector)
{
    TransferField(transfer, "m_TransitionConstantArray", selector.m_TransitionConstantArray);
    TransferField(transfer, "m_FullPathID", selector.m_FullPathID);
    TransferField(transfer, "m_IsEntry", selector.m_IsEntry);
    TransferAlign(transfer);
}

// A selector's transition holds just a destination and its conditions. It has none of the
// duration, offset, exit-time or interruption fields of a TransitionConstant.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, SelectorTransitionConstant& transition)
{
    TransferField(transfer, "m_Destination", transition.m_Destination);
    TransferField(transfer, "m_ConditionConstantArray", transition.m_ConditionConstantArray);
}

// Read by the upgrade step of StateConstant for data up to version 2. The current state layout has
// no field of this type.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, LeafInfoConstant& leaf)
{
    TransferField(transfer, "m_IDArray", leaf.m_IDArray);
    TransferField(transfer, "m_IndexOffset", leaf.m_IndexOffset);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, BlendTreeConstant& tree)
{
    TransferField(transfer, "m_NodeArray", tree.m_NodeArray);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, BlendTreeNodeConstant& node)
{
    TransferSetVersion(transfer, kBlendTreeNodeConstantVersion);
    TransferField(transfer, "m_BlendType", node.m_BlendType);
    TransferField(transfer, "m_BlendEventID", node.m_BlendEventID);
    TransferField(transfer, "m_BlendEventYID", node.m_BlendEventYID);
    TransferField(transfer, "m_ChildIndices", node.m_ChildIndices);
    // The branch sits in the middle of the record because the blend data is stored between the
    // child indices and the clip. Moving it behind the remaining fields would break the stored
    // order.
    if constexpr (kTolerant<TTransfer>)
    {
        // The first version held the 1D thresholds in the node itself and no
        // other blend data.
        if (transfer.IsVersionAtMost(1))
        {
            // Old thresholds move into a new record of the current form, so the evaluation finds
            // 1D data in one place whatever the data's version. If no record can be made, the
            // field is not read and the node's 1D pointer stays as it was.
            Blend1dDataConstant* blend1d = NewBlobRecord<Blend1dDataConstant>();
            if (blend1d != nullptr)
            {
                TransferField(transfer, "m_ChildThresholdArray", blend1d->m_ChildThresholdArray);
                node.m_Blend1dData.Set(blend1d);
            }
            // Version 1 data has nothing for these two, so they are set to null explicitly and do
            // not depend on what the node held before.
            node.m_Blend2dData.Set(nullptr);
            node.m_BlendDirectData.Set(nullptr);
        }
        else
        {
            TransferField(transfer, "m_Blend1dData", node.m_Blend1dData);
            TransferField(transfer, "m_Blend2dData", node.m_Blend2dData);
            TransferField(transfer, "m_BlendDirectData", node.m_BlendDirectData);
        }
    }
    else
    {
        // The other transfers handle the current layout alone, so they take all three records
        // without asking for a version.
        TransferField(transfer, "m_Blend1dData", node.m_Blend1dData);
        TransferField(transfer, "m_Blend2dData", node.m_Blend2dData);
        TransferField(transfer, "m_BlendDirectData", node.m_BlendDirectData);
    }
    // In state data up to version 2 this is still an identifier at this point. RenumberStateClips
    // replaces it once the whole tree of the enclosing state has been read.
    TransferField(transfer, "m_ClipID", node.m_ClipID);
    TransferField(transfer, "m_Duration", node.m_Duration);
    TransferField(transfer, "m_CycleOffset", node.m_CycleOffset);
    TransferField(transfer, "m_Mirror", node.m_Mirror);
    TransferAlign(transfer);
}

// The field has the same name here as it had inside version 1 nodes, where the node's own transfer
// reads it into this record.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, Blend1dDataConstant& data)
{
    TransferField(transfer, "m_ChildThresholdArray", data.m_ChildThresholdArray);
}

// Five arrays and nothing else: with all of them empty the record is five counts, 20 bytes. Their
// lengths are not compared with each other or with the node's child count, here or in the
// validation.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, Blend2dDataConstant& data)
{
    TransferField(transfer, "m_ChildPositionArray", data.m_ChildPositionArray);
    TransferField(transfer, "m_ChildMagnitudeArray", data.m_ChildMagnitudeArray);
    TransferField(transfer, "m_ChildPairVectorArray", data.m_ChildPairVectorArray);
    TransferField(transfer, "m_ChildPairAvgMagInvArray", data.m_ChildPairAvgMagInvArray);
    TransferField(transfer, "m_ChildNeighborListArray", data.m_ChildNeighborListArray);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, MotionNeighborList& list)
{
    TransferField(transfer, "m_NeighborArray", list.m_NeighborArray);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, BlendDirectDataConstant& data)
{
    TransferField(transfer, "m_ChildBlendEventIDArray", data.m_ChildBlendEventIDArray);
    TransferField(transfer, "m_NormalizedBlendValues", data.m_NormalizedBlendValues);
    TransferAlign(transfer);
}

// ---- Validation ------------------------------------------------------------------

bool IsStateTarget(const StateMachineConstant& machine, uint32_t target, bool noneAllowed)
{
    // Tested before the ranges so that the marker for no state is not taken for an index.
    // Transition and selector destinations allow it, a default state does not.
    if (noneAllowed && target == kNoState)
        return true;
    // Selector states share the number space with plain states and start at 30000. Target 30002
    // means selector 2 and needs at least three selectors. Comparing with the base first keeps the
    // unsigned subtraction from wrapping.
    if (target >= kSelectorStateBase)
        return target - kSelectorStateBase < machine.m_SelectorStateConstantArray.size();
    return target < machine.m_StateConstantArray.size();
}

// Checks that each record is there, not what its mode, event or threshold says. As in the other
// checks, an empty string means no problem, and the caller adds where the problem was found.
std::string CheckConditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
{
    for (uint32_t i = 0; i < conditions.size(); ++i)
        if (conditions[i].IsNull())
            return "a condition record is missing";
    return {};
}

// Used for a state's own transitions and for the machine's any-state list. Both kinds may lead to
// a state, to a selector state or to none, and the machine is passed in because its array sizes
// bound those targets.
std::string CheckTransitions(const StateMachineConstant& machine,
                             const BlobArray<OffsetPtr<TransitionConstant>>& transitions)
{
    for (uint32_t i = 0; i < transitions.size(); ++i)
    {
        const TransitionConstant* transition = transitions[i].Get();
        if (transition == nullptr)
            return "a transition record is missing";
        if (!IsStateTarget(machine, transition->m_DestinationState, true))
            return "transition destination " + std::to_string(transition->m_DestinationState) + " names no state";
        std::string problem = CheckConditions(transition->m_ConditionConstantArray);
        if (!problem.empty())
            return problem;
    }
    return {};
}

std::string CheckBlendTree(const BlendTreeConstant& tree)
{
    const uint32_t nodeCount = tree.m_NodeArray.size();
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
        if (node == nullptr)
            return "a blend-tree node is missing";
        for (uint32_t c = 0; c < node->m_ChildIndices.size(); ++c)
        {
            const uint32_t child = node->m_ChildIndices[c];
            // Children must come after their parent. This rules out cycles, so a walk from parent
            // to child ends after at most nodeCount nodes. In a tree of five nodes, node 2 may
            // have children 3 and 4; child 2 (itself), child 1 and child 5 are refused.
            if (child >= nodeCount || child <= n)
                return "blend-tree node " + std::to_string(n) + " has child " + std::to_string(child) +
                       " outside the nodes after it";
        }
    }
    return {};
}

std::string CheckState(const StateMachineConstant& machine, const StateConstant& state)
{
    std::string problem = CheckTransitions(machine, state.m_TransitionConstantArray);
    if (!problem.empty())
        return problem;
    const uint32_t treeCount = state.m_BlendTreeConstantArray.size();
    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexArray.size(); ++i)
    {
        const int32_t index = state.m_BlendTreeConstantIndexArray[i];
        // The value -1 stands for a motion set without a blend tree. With three trees, -1, 0, 1
        // and 2 pass, while -2 and 3 are reported. Negative values are caught before the cast to
        // unsigned.
        if (index != -1 && (index < 0 || static_cast<uint32_t>(index) >= treeCount))
            return "blend-tree index " + std::to_string(index) + " names no blend tree";
    }
    // Goes through all stored trees, not just those an index names, so a damaged tree is reported
    // even when no motion set uses it.
    for (uint32_t t = 0; t < treeCount; ++t)
    {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr)
            return "a blend tree is missing";
        problem = CheckBlendTree(*tree);
        if (!problem.empty())
            return problem;
    }
    return {};
}

std::string CheckStateMachine(const StateMachineConstant& machine)
{
    const uint32_t stateCount = machine.m_StateConstantArray.size();
    // A machine without states has nothing to start in, so its default is not looked at. Otherwise
    // the default must be an existing state or selector state; none is not accepted here.
    if (stateCount > 0 && !IsStateTarget(machine, machine.m_DefaultState, false))
        return "default state " + std::to_string(machine.m_DefaultState) + " names no state";
    for (uint32_t s = 0; s < stateCount; ++s)
    {
        const StateConstant* state = machine.m_StateConstantArray[s].Get();
        if (state == nullptr)
            return "a state record is missing";
        std::string problem = CheckState(machine, *state);
        if (!problem.empty())
            return "state " + std::to_string(s) + ": " + problem;
    }
    // Any-state transitions are checked against the same machine as the states' own, and the
    // prefix tells the two apart in the message.
    std::string problem = CheckTransitions(machine, machine.m_AnyStateTransitionConstantArray);
    if (!problem.empty())
        return "any state: " + problem;
    for (uint32_t s = 0; s < machine.m_SelectorStateConstantArray.size(); ++s)
    {
        const SelectorStateConstant* selector = machine.m_SelectorStateConstantArray[s].Get();
        if (selector == nullptr)
            return "a selector state is missing";
        for (uint32_t t = 0; t < selector->m_TransitionConstantArray.size(); ++t)
        {
            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
            if (transition == nullptr)
                return "a selector transition is missing";
            // A selector may lead to a state, to another selector or to none, the same targets a
            // transition may have.
            if (!IsStateTarget(machine, transition->m_Destination, true))
                return "selector destination " + std::to_string(transition->m_Destination) + " names no state";
            problem = CheckConditions(transition->m_ConditionConstantArray);
            if (!problem.empty())
                return problem;
        }
    }
    return {};
}
} // namespace

// Machines are checked before layers because the layer checks read the machines. Each level puts
// its place in front of the text from below, which gives messages such as "state machine 0: state
// 3: transition destination 9 names no state". The value layout and defaults are not looked at;
// CreateControllerMemory accepts a constant without them.
std::string ValidateControllerConstant(const ControllerConstant& constant)
{
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    for (uint32_t m = 0; m < machineCount; ++m)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[m].Get();
        if (machine == nullptr)
            return "state machine " + std::to_string(m) + " is missing";
        // Each motion set of a machine belongs to one of the layers playing it;
        // the count sizes the evaluation's per-motion-set records.
        if (machine->m_MotionSetCount > constant.m_LayerArray.size())
            return "state machine " + std::to_string(m) + " has " + std::to_string(machine->m_MotionSetCount) +
                   " motion sets for " + std::to_string(constant.m_LayerArray.size()) + " layers";
        std::string problem = CheckStateMachine(*machine);
        if (!problem.empty())
            return "state machine " + std::to_string(m) + ": " + problem;
    }
    for (uint32_t l = 0; l < constant.m_LayerArray.size(); ++l)
    {
        const LayerConstant* layer = constant.m_LayerArray[l].Get();
        if (layer == nullptr)
            return "layer " + std::to_string(l) + " is missing";
        if (layer->m_StateMachineIndex >= machineCount)
            return "layer " + std::to_string(l) + " names state machine " + std::to_string(layer->m_StateMachineIndex);
        // The pointer is followed without a null test. That holds because the loop above has
        // returned on any missing machine and the index has just been compared with machineCount.
        const uint32_t motionSets = constant.m_StateMachineArray[layer->m_StateMachineIndex]->m_MotionSetCount;
        // A machine without motion sets still answers motion set 0 (with no
        // blend trees).
        if (layer->m_StateMachineMotionSetIndex >= (motionSets > 0 ? motionSets : 1))
            return "layer " + std::to_string(l) + " names motion set " +
                   std::to_string(layer->m_StateMachineMotionSetIndex);
    }
    return {};
}

// Each line is the counterpart of a declaration in the header, which announces five TransferValue
// overloads for the record. They stand outside the unnamed namespace because those functions
// belong to sorvik itself. A new record needs a TransferRecord template above, a line here, and
// its declaration and smallest size in the header.
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(ControllerConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(LayerConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(HumanPoseMask)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(SkeletonMask)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(SkeletonMaskElement)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(StateMachineConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(StateConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(TransitionConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(ConditionConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(SelectorStateConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(SelectorTransitionConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(LeafInfoConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(BlendTreeConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(BlendTreeNodeConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(Blend1dDataConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(Blend2dDataConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(MotionNeighborList)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(BlendDirectDataConstant)
} // namespace sorvik
