/*
 * Builds and frees the records a controller needs at run time: its lasting memory, the scratch
 * workspace, the layer inputs and the avatar memory. The larger builders work alike: they allocate
 * the outer record, fill it while one flag collects failures, and on failure hand the partly built
 * record to the matching destroy function and return null. This works because arrays start zeroed
 * and the counts are set before the arrays they describe. A record must go back to the allocator
 * it came from.
 */
#include "Runtime/animation/sorvik/ControllerMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sorvik
{
namespace
{
// T() gives the members their default values, so pointers the record declares as null start out
// null. The destroy functions here release the memory without running a destructor, so T must not
// rely on one.
template <typename T>
T* NewRecord(memory::Allocator& allocator, size_t alignment = alignof(T))
{
    void* memory = allocator.Allocate(sizeof(T), alignment);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// count zeroed elements; null for 0 (not a failure) or when exhausted.
template <typename T>
T* NewZeroedArray(uint32_t count, memory::Allocator& allocator, bool& failed, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    if (memory == nullptr)
    {
        // The flag is set here and not cleared on success, so a caller can pass the same one
        // through several allocations and test it once at the end.
        failed = true;
        return nullptr;
    }
    // Zeroed entries read as null pointers, which lets the destroy functions walk an array that
    // was filled only in part.
    std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// Accepts null because empty arrays and failed allocations both leave null pointers in the records
// being destroyed.
void Free(void* pointer, memory::Allocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// The node count of the largest blend tree any state of the machine uses in
// any motion set.
int32_t LargestBlendTree(const StateMachineConstant& machine)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < machine.m_StateConstantArray.size(); ++s)
    {
        const StateConstant* state = machine.m_StateConstantArray[s].Get();
        if (state == nullptr)
            continue;
        // Trees are looked up per motion set, so one that no set refers to does not count. States
        // using trees of 3, 9 and 5 nodes give 9; a machine without trees gives 0.
        for (uint32_t set = 0; set < machine.m_MotionSetCount; ++set)
            if (const BlendTreeConstant* tree = StateGetBlendTree(*state, set))
                largest = std::max(largest, tree->m_NodeArray.size());
    }
    return static_cast<int32_t>(std::min<uint32_t>(largest, INT32_MAX));
}
} // namespace

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerMemory* controllerMemory = NewRecord<ControllerMemory>(allocator, 8);
    if (controllerMemory == nullptr)
        return nullptr;
    bool failed = false;
    // The counts are stored before the arrays exist. If an array then fails, its pointer is null
    // and DestroyControllerMemory skips the loop that would use the count.
    controllerMemory->m_StateMachineCount = constant.m_StateMachineArray.size();
    controllerMemory->m_LayerCount = constant.m_LayerArray.size();
    controllerMemory->m_StateMachineMemory.Set(
        NewZeroedArray<OffsetPtr<StateMachineMemory>>(controllerMemory->m_StateMachineCount, allocator, failed, 8));
    controllerMemory->m_LayerWeights.Set(NewZeroedArray<float>(controllerMemory->m_LayerCount, allocator, failed, 4));

    // A constant built in code may lack its value records: no values then.
    const ValueArrayConstant emptyLayout{};
    const ValueArrayConstant& layout = constant.m_Values.IsNull() ? emptyLayout : *constant.m_Values;
    ValueArray* values = CreateValueArray(layout, allocator);
    if (values == nullptr)
        failed = true;
    else if (!constant.m_DefaultValues.IsNull())
        ValueArrayCopy(*constant.m_DefaultValues, *values);
    controllerMemory->m_Values.Set(values);

    // The pointer is null when there are no layers and also when the allocation failed; either way
    // there is nothing to fill. A null layer record gets weight 0.
    if (float* weights = controllerMemory->m_LayerWeights.Get())
        for (uint32_t i = 0; i < controllerMemory->m_LayerCount; ++i)
        {
            const LayerConstant* layer = constant.m_LayerArray[i].Get();
            weights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
        }
    // Stops at the first failure. The entries after it keep their zeroed state and are seen as
    // null when the memory is destroyed.
    if (OffsetPtr<StateMachineMemory>* machines = controllerMemory->m_StateMachineMemory.Get())
        for (uint32_t i = 0; i < controllerMemory->m_StateMachineCount && !failed; ++i)
        {
            const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
            StateMachineMemory* stateMemory =
                machine != nullptr ? CreateStateMachineMemory(*machine, allocator) : nullptr;
            // A null machine record is treated like a failed allocation: the whole creation is
            // given up, so a returned memory holds one entry for each machine.
            if (stateMemory == nullptr)
                failed = true;
            machines[i].Set(stateMemory);
        }
    if (failed)
    {
        DestroyControllerMemory(controllerMemory, allocator);
        return nullptr;
    }
    return controllerMemory;
}

void DestroyControllerMemory(ControllerMemory* controllerMemory, memory::Allocator& allocator)
{
    if (controllerMemory == nullptr)
        return;
    // What the entries point to goes first, then the arrays, then the record holding the pointers.
    // Any other order would read memory already given back.
    if (OffsetPtr<StateMachineMemory>* machines = controllerMemory->m_StateMachineMemory.Get())
        for (uint32_t i = 0; i < controllerMemory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(machines[i].Get(), allocator);
    DestroyValueArray(controllerMemory->m_Values.Get(), allocator);
    Free(controllerMemory->m_LayerWeights.Get(), allocator);
    Free(controllerMemory->m_StateMachineMemory.Get(), allocator);
    allocator.Deallocate(controllerMemory);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = NewRecord<ControllerWorkspace>(allocator, 8);
    if (workspace == nullptr)
        return nullptr;
    bool failed = false;
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    workspace->m_StateMachineCount = machineCount;
    workspace->m_StateMachineWorkspace = NewZeroedArray<StateMachineWorkspace*>(machineCount, allocator, failed);
    workspace->m_StateMachineOutput = NewZeroedArray<StateMachineOutput*>(machineCount, allocator, failed);

    // One buffer serves all machines, so it is sized for the machine with the most motion sets:
    // counts of 1, 3 and 2 give 3 entries.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < machineCount; ++i)
        if (const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get())
            motionSets = std::max(motionSets, machine->m_MotionSetCount);
    workspace->m_MotionSetWork = NewZeroedArray<int32_t>(motionSets, allocator, failed);
    // The stored count drops to 0 when there is no buffer, so it can be used as a bound without a
    // separate null test.
    workspace->m_MotionSetWorkCount = workspace->m_MotionSetWork != nullptr ? motionSets : 0;

    for (uint32_t i = 0; i < machineCount && !failed; ++i)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
        if (machine == nullptr)
        {
            failed = true;
            break;
        }
        // The scratch space is sized by the machine's largest blend tree, so one workspace is
        // enough for whichever of its states is evaluated.
        workspace->m_StateMachineWorkspace[i] =
            CreateStateMachineWorkspace(*machine, LargestBlendTree(*machine), allocator);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
        // Both results are already in their arrays when they are tested. If one of the pair
        // failed, DestroyControllerWorkspace still finds the other and frees it.
        failed = workspace->m_StateMachineWorkspace[i] == nullptr || workspace->m_StateMachineOutput[i] == nullptr;
    }

    // Triggers are counted together with bools because both get a byte here. A layout with two
    // floats, three bools and one trigger gives 4.
    uint32_t bools = 0;
    if (const ValueArrayConstant* layout = constant.m_Values.Get())
        for (const ValueConstant& value : layout->m_ValueArray)
            if (value.m_Type == static_cast<uint32_t>(ValueType::Bool) ||
                value.m_Type == static_cast<uint32_t>(ValueType::Trigger))
                ++bools;
    workspace->m_BoolValues = NewZeroedArray<uint8_t>(bools, allocator, failed);
    workspace->m_BoolValueCount = workspace->m_BoolValues != nullptr ? bools : 0;
    if (failed)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        // The machine count is set even if one of the two arrays could not be allocated, so each
        // is tested before it is indexed.
        if (workspace->m_StateMachineWorkspace != nullptr)
            DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
        if (workspace->m_StateMachineOutput != nullptr)
            DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
    }
    Free(workspace->m_MotionSetWork, allocator);
    Free(workspace->m_BoolValues, allocator);
    Free(workspace->m_StateMachineWorkspace, allocator);
    Free(workspace->m_StateMachineOutput, allocator);
    allocator.Deallocate(workspace);
}

ControllerLayerInput* CreateControllerLayerInput(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerLayerInput* input = NewRecord<ControllerLayerInput>(allocator, 8);
    if (input == nullptr)
        return nullptr;
    bool failed = false;
    // Holds one zeroed entry per layer. A controller without layers gets a null array, which does
    // not count as a failure.
    input->m_Layers = NewZeroedArray<ControllerLayerInputEntry>(constant.m_LayerArray.size(), allocator, failed, 4);
    if (failed)
    {
        DestroyControllerLayerInput(input, allocator);
        return nullptr;
    }
    return input;
}

void DestroyControllerLayerInput(ControllerLayerInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    Free(input->m_Layers, allocator);
    allocator.Deallocate(input);
}

AvatarMemory* CreateAvatarMemory(memory::Allocator& allocator)
{
    // The record is a single block with no arrays allocated beside it, so destroying it is one
    // call to Free, which also takes null.
    return NewRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* avatarMemory, memory::Allocator& allocator)
{
    Free(avatarMemory, allocator);
}

// Frees the two outer arrays and the constant itself. The layers and machines the arrays point to,
// the value layout and the defaults are not freed, so the caller has to deal with them before
// their pointers are gone.
void DestroyControllerConstantArrays(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    Free(constant->m_LayerArray.data(), allocator);
    Free(constant->m_StateMachineArray.data(), allocator);
    allocator.Deallocate(constant);
}
} // namespace sorvik
