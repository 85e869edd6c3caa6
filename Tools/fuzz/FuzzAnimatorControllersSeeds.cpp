#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
namespace
{
// An animator controller with a layer, a two-state machine (a blend tree, a
// conditioned transition, an entry selector), its value layout and names.
template <typename T>
T* NewSeedRecord(sorvik::memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}
} // namespace

void AnimatorControllerSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    MakeFolder(s_Root + "/animator_controllers");
    using namespace sorvik;
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ScopedBlobAllocator scope(arena);
    ControllerConstant constant;
    constant.m_LayerArray.Resize(1, arena);
    constant.m_LayerArray[0].Set(NewSeedRecord<LayerConstant>(arena));
    constant.m_LayerArray[0]->m_DefaultWeight = 1.0f;
    constant.m_StateMachineArray.Resize(1, arena);
    StateMachineConstant* machine = NewSeedRecord<StateMachineConstant>(arena);
    constant.m_StateMachineArray[0].Set(machine);
    machine->m_MotionSetCount = 1;
    machine->m_StateConstantArray.Resize(2, arena);
    for (auto& state : machine->m_StateConstantArray)
        state.Set(NewSeedRecord<StateConstant>(arena));
    StateConstant& first = *machine->m_StateConstantArray[0];
    first.m_BlendTreeConstantIndexArray.Resize(1, arena);
    first.m_BlendTreeConstantArray.Resize(1, arena);
    BlendTreeConstant* tree = NewSeedRecord<BlendTreeConstant>(arena);
    first.m_BlendTreeConstantArray[0].Set(tree);
    tree->m_NodeArray.Resize(3, arena);
    for (auto& node : tree->m_NodeArray)
        node.Set(NewSeedRecord<BlendTreeNodeConstant>(arena));
    tree->m_NodeArray[0]->m_BlendType = 0;
    tree->m_NodeArray[0]->m_ChildIndices.Resize(2, arena);
    tree->m_NodeArray[0]->m_ChildIndices[0] = 1;
    tree->m_NodeArray[0]->m_ChildIndices[1] = 2;
    tree->m_NodeArray[0]->m_Blend1dData.Set(NewSeedRecord<Blend1dDataConstant>(arena));
    tree->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray.Resize(2, arena);
    tree->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1] = 1.0f;
    tree->m_NodeArray[1]->m_ClipID = 0;
    tree->m_NodeArray[2]->m_ClipID = 1;
    first.m_TransitionConstantArray.Resize(1, arena);
    TransitionConstant* transition = NewSeedRecord<TransitionConstant>(arena);
    first.m_TransitionConstantArray[0].Set(transition);
    transition->m_DestinationState = 1;
    transition->m_ConditionConstantArray.Resize(1, arena);
    transition->m_ConditionConstantArray[0].Set(NewSeedRecord<ConditionConstant>(arena));
    transition->m_ConditionConstantArray[0]->m_EventID = 77;
    machine->m_SelectorStateConstantArray.Resize(1, arena);
    SelectorStateConstant* selector = NewSeedRecord<SelectorStateConstant>(arena);
    machine->m_SelectorStateConstantArray[0].Set(selector);
    selector->m_IsEntry = true;
    selector->m_TransitionConstantArray.Resize(1, arena);
    selector->m_TransitionConstantArray[0].Set(NewSeedRecord<SelectorTransitionConstant>(arena));
    ValueArrayConstant* layout = NewSeedRecord<ValueArrayConstant>(arena);
    layout->m_ValueArray.Resize(2, arena);
    layout->m_ValueArray[0] = {77, static_cast<uint32_t>(ValueType::Bool), 0};
    layout->m_ValueArray[1] = {78, static_cast<uint32_t>(ValueType::Float), 0};
    constant.m_Values.Set(layout);

    core::string name("Seed");
    uint32_t size = 4096;
    const ByteArray bytes = WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "m_Name", name);
            TransferAlign(t);
            TransferField(t, "m_ControllerSize", size);
            TransferField(t, "m_Controller", constant);
            int32_t none = 0;
            for (const char* field : {"m_TOS", "m_AnimationClips", "ranges", "indices", "m_StateMachineBehaviours"})
                TransferField(t, field, none);
            bool multi = true;
            TransferField(t, "m_MultiThreadedStateMachine", multi);
            TransferAlign(t);
        });
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(AnimatorController::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { controller->Transfer(t); });
    controller->EditNameTable()[77] = "Jump";
    controller->EditNameTable()[0x80000001u] = "Base Layer";
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>());
    ObjectReadSeed(*controller, 0, "controller", "animator_controllers");
    DestroyObject(controller);
}
} // namespace fuzzseeds
