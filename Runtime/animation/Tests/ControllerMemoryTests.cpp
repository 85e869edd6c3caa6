/*
 * Builds the runtime records of a controller from its constant and checks their starting values,
 * array sizes and release. The constant lives in its own arena, while the records come from a
 * counting allocator, so what that allocator still holds is exactly what the create functions took
 * and did not give back. The same allocator can run out after a chosen number of allocations,
 * which drives creation through its failure paths. An empty constant covers the case where there
 * is nothing to size the arrays by.
 */
#include "Runtime/animation/sorvik/ControllerMemory.h"

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

using namespace sorvik;

namespace
{
// The heap, with a record of what is still out.
class CountingTestAllocator final : public memory::Allocator
{
public:
    // Frees what a failing test left behind, so that one failure does not also leak from the heap.
    ~CountingTestAllocator()
    {
        for (void* pointer : m_Live)
            std::free(pointer);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Tested before the decrement, since a budget of 0 would otherwise wrap to SIZE_MAX. A
        // budget of 3 lets three calls succeed; freeing memory does not add to it.
        if (m_Budget == 0)
            return nullptr;
        --m_Budget;
        // aligned_alloc wants a size that is a multiple of the alignment. Rounding up to 64
        // ensures this for alignments up to 64: a request of 65 bytes becomes 128.
        void* pointer = std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 63) / 64 * 64);
        m_Live.insert(pointer);
        return pointer;
    }
    void Deallocate(void* pointer) override
    {
        // erase returns 1 only for a pointer that is still out, so a second free or a foreign
        // pointer makes the test fail.
        EXPECT_EQ(m_Live.erase(pointer), 1u) << "freed twice or never allocated";
        std::free(pointer);
    }
    size_t Live() const { return m_Live.size(); }
    // Allocations that succeed before the allocator reports exhaustion.
    size_t m_Budget = SIZE_MAX;

private:
    std::set<void*> m_Live;
};

template <typename T>
T* NewMemoryTestRecord(memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

// Two layers on one machine of two states (default 1) with two motion sets,
// the second state's blend tree of three nodes; values: two floats, a bool,
// a trigger and an int; defaults with one float, the bool and the int.
struct MemoryTestConstant
{
    // Declared before the constant because the constant points into it: members are destroyed in
    // reverse order, so the arena goes last.
    memory::ChainedAllocator arena{4096, kMemAnimation};
    ControllerConstant constant;

    MemoryTestConstant()
    {
        constant.m_LayerArray.Resize(2, arena);
        for (uint32_t i = 0; i < 2; ++i)
        {
            constant.m_LayerArray[i].Set(NewMemoryTestRecord<LayerConstant>(arena));
            // The weights differ so that a test can tell which layer a value came from.
            constant.m_LayerArray[i]->m_DefaultWeight = i == 0 ? 0.25f : 0.75f;
        }
        constant.m_StateMachineArray.Resize(1, arena);
        StateMachineConstant* machine = NewMemoryTestRecord<StateMachineConstant>(arena);
        constant.m_StateMachineArray[0].Set(machine);
        machine->m_DefaultState = 1;
        machine->m_MotionSetCount = 2;
        machine->m_StateConstantArray.Resize(2, arena);
        for (auto& state : machine->m_StateConstantArray)
            state.Set(NewMemoryTestRecord<StateConstant>(arena));
        StateConstant& second = *machine->m_StateConstantArray[1];
        second.m_BlendTreeConstantIndexArray.Resize(2, arena);
        // One entry per motion set. The first set has -1, which is no index into the tree array,
        // and the second uses tree 0. The other state leaves both arrays empty.
        second.m_BlendTreeConstantIndexArray[0] = -1;
        second.m_BlendTreeConstantIndexArray[1] = 0;
        second.m_BlendTreeConstantArray.Resize(1, arena);
        BlendTreeConstant* tree = NewMemoryTestRecord<BlendTreeConstant>(arena);
        second.m_BlendTreeConstantArray[0].Set(tree);
        tree->m_NodeArray.Resize(3, arena);
        for (auto& node : tree->m_NodeArray)
            node.Set(NewMemoryTestRecord<BlendTreeNodeConstant>(arena));

        ValueArrayConstant* layout = NewMemoryTestRecord<ValueArrayConstant>(arena);
        layout->m_ValueArray.Resize(5, arena);
        const ValueType types[5] = {ValueType::Float, ValueType::Float, ValueType::Bool, ValueType::Trigger,
                                    ValueType::Int};
        uint32_t floats = 0, bools = 0;
        for (uint32_t i = 0; i < 5; ++i)
        {
            const bool isBool = types[i] == ValueType::Bool || types[i] == ValueType::Trigger;
            // The last number is the position among values of the same storage. Floats get 0 and
            // 1, the bool 0, the trigger 1 because it shares the bool array, and the int 0. The
            // identifiers run from 100 to 104.
            layout->m_ValueArray[i] = {100 + i, static_cast<uint32_t>(types[i]),
                                       types[i] == ValueType::Float ? floats++ : (isBool ? bools++ : 0u)};
        }
        constant.m_Values.Set(layout);
        // The defaults are shorter than the layout on purpose of the checks: one float for two and
        // one bool for two, so the rest must be filled in at creation.
        ValueArray* defaults = NewMemoryTestRecord<ValueArray>(arena);
        defaults->m_FloatValues.Resize(1, arena);
        defaults->m_FloatValues[0] = 4.5f;
        defaults->m_BoolValues.Resize(1, arena);
        defaults->m_BoolValues[0] = true;
        defaults->m_IntValues.Resize(1, arena);
        defaults->m_IntValues[0] = 9;
        constant.m_DefaultValues.Set(defaults);
    }
};

TEST(ControllerMemoryTest, FreshRecordsStartFromTheConstantAndFreeEverything)
{
    MemoryTestConstant fixture;
    CountingTestAllocator allocator;
    ControllerMemory* controllerMemory = CreateControllerMemory(fixture.constant, allocator);
    ASSERT_NE(controllerMemory, nullptr);
    EXPECT_EQ(controllerMemory->m_StateMachineCount, 1u);
    EXPECT_EQ(controllerMemory->m_FirstEval, 0);
    EXPECT_FALSE(controllerMemory->m_InPlayback);
    ASSERT_EQ(controllerMemory->m_LayerCount, 2u);
    EXPECT_EQ(controllerMemory->m_LayerWeights.Get()[0], 0.25f);
    EXPECT_EQ(controllerMemory->m_LayerWeights.Get()[1], 0.75f);
    const ValueArray& values = *controllerMemory->m_Values;
    ASSERT_EQ(values.m_FloatValues.size(), 2u);
    EXPECT_EQ(values.m_FloatValues[0], 4.5f);
    // The second float has no default and starts at 0. In the same way the trigger, in bool slot
    // 1, starts false.
    EXPECT_EQ(values.m_FloatValues[1], 0.0f);
    ASSERT_EQ(values.m_BoolValues.size(), 2u);
    EXPECT_TRUE(values.m_BoolValues[0]);
    EXPECT_FALSE(values.m_BoolValues[1]);
    EXPECT_EQ(values.m_IntValues[0], 9);
    const StateMachineMemory& machine = *controllerMemory->m_StateMachineMemory.Get()[0];
    // Taken from the machine's default state, not simply 0. The two -1 values below say that no
    // transition is under way.
    EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
    EXPECT_EQ(machine.m_TransitionIndex, -1);
    EXPECT_EQ(machine.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(machine.m_TransitionType, 1u);
    ASSERT_EQ(machine.m_MotionSetCount, 2u);
    EXPECT_EQ(machine.m_MotionSetAutoWeightArray.Get()[1], 0.0f);

    ControllerWorkspace* workspace = CreateControllerWorkspace(fixture.constant, allocator);
    ASSERT_NE(workspace, nullptr);
    // The bool and the trigger both count, as they share the bool storage.
    EXPECT_EQ(workspace->m_BoolValueCount, 2u);
    EXPECT_EQ(workspace->m_MotionSetWorkCount, 2u);
    ASSERT_NE(workspace->m_StateMachineWorkspace[0], nullptr);
    // Sized by the three-node tree of the second motion set.
    EXPECT_EQ(workspace->m_StateMachineWorkspace[0]->leafCapacity, 3);
    EXPECT_NE(workspace->m_StateMachineOutput[0], nullptr);

    ControllerLayerInput* input = CreateControllerLayerInput(fixture.constant, allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->m_Weight, 1.0f);
    EXPECT_EQ(input->m_Layers[1].words[5], 0u);

    AvatarMemory* avatar = CreateAvatarMemory(allocator);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->m_PivotWeight, 0.5f);
    EXPECT_TRUE(avatar->m_FirstEval);
    EXPECT_FALSE(avatar->m_SkeletonPoseOutputReady);
    // The rotation starts as identity, whose w is 1.
    EXPECT_EQ(avatar->m_AvatarX.q.w, 1.0f);

    DestroyControllerMemory(controllerMemory, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerLayerInput(input, allocator);
    DestroyAvatarMemory(avatar, allocator);
    // Each destroy function has to release the nested arrays as well as the record itself for this
    // to reach 0.
    EXPECT_EQ(allocator.Live(), 0u);
    // Null must be accepted, and the exhaustion test depends on that when it destroys what was
    // never made.
    DestroyControllerMemory(nullptr, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    DestroyControllerLayerInput(nullptr, allocator);
}

// Counts of zero must give null pointers, not empty allocations. Nothing is destroyed here because
// the arena releases its memory as a whole.
TEST(ControllerMemoryTest, ConstantWithoutMachinesOrBoolsGetsNoArrays)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ControllerConstant empty;
    ControllerMemory* controllerMemory = CreateControllerMemory(empty, arena);
    ASSERT_NE(controllerMemory, nullptr);
    EXPECT_EQ(controllerMemory->m_StateMachineCount, 0u);
    EXPECT_TRUE(controllerMemory->m_StateMachineMemory.IsNull());
    EXPECT_TRUE(controllerMemory->m_LayerWeights.IsNull());
    ControllerWorkspace* workspace = CreateControllerWorkspace(empty, arena);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_StateMachineWorkspace, nullptr);
    EXPECT_EQ(workspace->m_StateMachineOutput, nullptr);
    EXPECT_EQ(workspace->m_MotionSetWork, nullptr);
    EXPECT_EQ(workspace->m_BoolValues, nullptr);
}

// Raises the budget by one per round, so that creation fails at one allocation after another until
// both records have been made. The budget is shared: the workspace only gets what the memory
// record left over. After each round nothing may be live, which shows that a failed creation gives
// back the parts it had already allocated.
TEST(ControllerMemoryTest, ExhaustedAllocatorGivesNullAndLeaksNothing)
{
    MemoryTestConstant fixture;
    bool memoryMade = false, workspaceMade = false;
    for (size_t budget = 0; !(memoryMade && workspaceMade); ++budget)
    {
        // Ends the loop with a failure if creation does not succeed with fewer than 64
        // allocations.
        ASSERT_LT(budget, 64u);
        CountingTestAllocator allocator;
        allocator.m_Budget = budget;
        ControllerMemory* controllerMemory = CreateControllerMemory(fixture.constant, allocator);
        ControllerWorkspace* workspace = CreateControllerWorkspace(fixture.constant, allocator);
        memoryMade = memoryMade || controllerMemory != nullptr;
        workspaceMade = workspaceMade || workspace != nullptr;
        DestroyControllerMemory(controllerMemory, allocator);
        DestroyControllerWorkspace(workspace, allocator);
        EXPECT_EQ(allocator.Live(), 0u) << "budget " << budget;
    }
}
} // namespace
