/*
 * Builds controllers and clips in memory for animation tests. A controller is first assembled as
 * linked records in an arena, then written out as a stored byte record, and finally read into a
 * real controller through that class's own Transfer. Parameters, conditions and the name table
 * meet through hashes of the same text, while layers, states and clips refer to each other by
 * index, so the order in which things are added matters. Clips skip the byte record: their muscle
 * data is filled in place, and the stride clip is an arm clip whose samples are replaced by a
 * wider set.
 */
#include "Runtime/animation/Tests/AnimatorTestSupport.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/Hashing/Crc32.h"

namespace
{
// Value-initialises the record, so a field that no caller sets keeps its constructor value or
// zero. No destructor is run on it here; the memory belongs to the arena, and the pointer is good
// only while the arena lives.
template <typename T>
T* NewAnimatorTestRecord(sorvik::memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

// A state reaches its clip through a chain: the single index entry, 0, picks the only blend tree,
// and that tree's only node carries clipID.
sorvik::StateConstant* MakeAnimatorTestState(sorvik::memory::Allocator& arena, const char* name, uint32_t clipID)
{
    sorvik::StateConstant* state = NewAnimatorTestRecord<sorvik::StateConstant>(arena);
    state->m_NameID = AnimatorTestHash(name);
    state->m_FullPathID = AnimatorTestHash((std::string("Base.") + name).c_str());
    state->m_Speed = 1.0f;
    state->m_BlendTreeConstantIndexArray.Resize(1, arena);
    state->m_BlendTreeConstantIndexArray[0] = 0;
    state->m_BlendTreeConstantArray.Resize(1, arena);
    sorvik::BlendTreeConstant* tree = NewAnimatorTestRecord<sorvik::BlendTreeConstant>(arena);
    state->m_BlendTreeConstantArray[0].Set(tree);
    tree->m_NodeArray.Resize(1, arena);
    tree->m_NodeArray[0].Set(NewAnimatorTestRecord<sorvik::BlendTreeNodeConstant>(arena));
    tree->m_NodeArray[0]->m_ClipID = clipID;
    return state;
}
} // namespace

uint32_t AnimatorTestHash(const char* text)
{
    // strlen leaves the terminator out of the hash, and it needs a non-null text.
    return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}

ByteArray WriteAnimatorTestController(const AnimatorTestControllerOptions& options)
{
    // Declared before the constant so that it is destroyed after it. The returned bytes are
    // written while both still exist.
    sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
    sorvik::ScopedBlobAllocator scope(arena);
    sorvik::ControllerConstant constant;
    const uint32_t layers = static_cast<uint32_t>(options.layerCount);
    constant.m_LayerArray.Resize(layers, arena);
    constant.m_StateMachineArray.Resize(layers, arena);
    for (uint32_t i = 0; i < layers; ++i)
    {
        sorvik::LayerConstant* layer = NewAnimatorTestRecord<sorvik::LayerConstant>(arena);
        layer->m_StateMachineIndex = i;
        layer->m_DefaultWeight = 1.0f;
        layer->m_IKPass = options.ikPass;
        // Only layer 0 gets "Base"; with a layerCount of 3, layers 1 and 2 carry the same "Upper"
        // hash.
        layer->m_Binding = AnimatorTestHash(i == 0 ? "Base" : "Upper");
        constant.m_LayerArray[i].Set(layer);
        sorvik::StateMachineConstant* machine = NewAnimatorTestRecord<sorvik::StateMachineConstant>(arena);
        machine->m_MotionSetCount = 1;
        machine->m_StateConstantArray.Resize(2, arena);
        machine->m_StateConstantArray[0].Set(MakeAnimatorTestState(arena, "Idle", 0));
        machine->m_StateConstantArray[1].Set(MakeAnimatorTestState(arena, "Move", 1));
        sorvik::StateConstant& idle = *machine->m_StateConstantArray[0];
        idle.m_TransitionConstantArray.Resize(1, arena);
        sorvik::TransitionConstant* go = NewAnimatorTestRecord<sorvik::TransitionConstant>(arena);
        idle.m_TransitionConstantArray[0].Set(go);
        // An index into m_StateConstantArray, where 1 is Move. Move gets no transition of its own
        // here.
        go->m_DestinationState = 1;
        go->m_TransitionDuration = options.transitionDuration;
        go->m_ID = AnimatorTestHash("Idle -> Move");
        go->m_ConditionConstantArray.Resize(1, arena);
        sorvik::ConditionConstant* condition = NewAnimatorTestRecord<sorvik::ConditionConstant>(arena);
        condition->m_ConditionMode = 1;
        // Has to equal the trigger's hash in the parameter layout below; both come from
        // options.trigger, so renaming the trigger keeps them in step.
        condition->m_EventID = AnimatorTestHash(options.trigger);
        go->m_ConditionConstantArray[0].Set(condition);
        constant.m_StateMachineArray[i].Set(machine);
    }
    sorvik::ValueArrayConstant* layout = NewAnimatorTestRecord<sorvik::ValueArrayConstant>(arena);
    layout->m_ValueArray.Resize(2, arena);
    // Both entries end in 0 because floats and triggers have separate default arrays of one slot
    // each: Speed starts at m_FloatValues[0], 2.5, and the trigger at m_BoolValues[0], false.
    layout->m_ValueArray[0] = {AnimatorTestHash("Speed"), static_cast<uint32_t>(sorvik::ValueType::Float), 0};
    layout->m_ValueArray[1] = {AnimatorTestHash(options.trigger), static_cast<uint32_t>(sorvik::ValueType::Trigger), 0};
    constant.m_Values.Set(layout);
    sorvik::ValueArray* defaults = NewAnimatorTestRecord<sorvik::ValueArray>(arena);
    defaults->m_FloatValues.Resize(1, arena);
    defaults->m_FloatValues[0] = 2.5f;
    defaults->m_BoolValues.Resize(1, arena);
    defaults->m_BoolValues[0] = false;
    constant.m_DefaultValues.Set(defaults);

    return WriteStoredTestController(constant);
}

ByteArray WriteStoredTestController(sorvik::ControllerConstant& constant, uint32_t storedSize)
{
    core::string name("Walker");
    // Stored as the caller gives it, not measured from the constant.
    uint32_t size = storedSize;
    return WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "m_Name", name);
            TransferAlign(t);
            TransferField(t, "m_ControllerSize", size);
            TransferField(t, "m_Controller", constant);
            int32_t zero = 0;
            // Each table is a lone int32 zero, a count with no elements after it. The order has to
            // match the controller's Transfer, since a direct read goes by position.
            for (const char* field : {"m_TOS", "m_AnimationClips", "ranges", "indices", "m_StateMachineBehaviours"})
                TransferField(t, field, zero);
            bool multi = true;
            TransferField(t, "m_MultiThreadedStateMachine", multi);
            TransferAlign(t);
        });
}

void FillAnimatorTestController(AnimatorController& controller, AnimationClip* idle, AnimationClip* move,
                                const AnimatorTestControllerOptions& options)
{
    ReadWith<DirectBinaryRead>(WriteAnimatorTestController(options),
                               [&](DirectBinaryRead& t) { controller.Transfer(t); });
    // The record lists no clips, so idle lands at index 0 and move at 1, the clip IDs their states
    // carry. Swapping these two pushes would swap what the states play.
    controller.EditAnimationClips().PushBack(PPtr<AnimationClip>(idle));
    controller.EditAnimationClips().PushBack(PPtr<AnimationClip>(move));
    for (const char* text : {"Speed", options.trigger, "Base", "Upper", "Idle", "Move"})
        controller.EditNameTable()[AnimatorTestHash(text)] = text;
}

void FillArmClip(AnimationClip& clip, float from, float to)
{
    // The bytes are dropped; the write is run for its effect on the clip, before GetMuscleClip()
    // is dereferenced below.
    ByteArray ignored = WriteWith([&](DirectBinaryWrite& t) { clip.Transfer(t); });
    (void)ignored;
    clip.m_MuscleClipSize = 1024;
    sorvik::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = false;
    sorvik::DenseClip& dense = muscle.m_Clip->m_DenseClip;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    dense.m_FrameCount = 2;
    dense.m_BeginTime = 0.0f;
    // Samples lie frame by frame: 2 frames of 3 curves make 6, and curve c of frame f is at f * 3
    // + c. So x is at 0 and 3, and at 1 Hz the second frame falls on the stop time of 1.
    dense.m_SampleArray.Resize(6, clip.GetMuscleClipAllocator());
    const float frames[6] = {from, 0, 0, to, 0, 0};
    for (uint32_t i = 0; i < 6; ++i)
        dense.m_SampleArray[i] = frames[i];
    GenericBinding position;
    position.path = AnimatorTestHash("Arm");
    position.attribute = 1;
    position.typeID = 4;
    // Appended, so filling the same clip twice would leave two bindings.
    clip.m_ClipBindingConstant.genericBindings.PushBack(position);
}

void FillStrideClip(AnimationClip& clip)
{
    // Supplies the times, sample rate, frame count and Arm binding; the curve count and samples
    // are replaced below.
    FillArmClip(clip, 0.0f, 0.0f);
    sorvik::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    sorvik::DenseClip& dense = muscle.m_Clip->m_DenseClip;
    // Curves 0 to 2 are the arm's position, 3 to 5 the root's position and 6 to 9 its rotation,
    // with the 1 at index 9 making an identity quaternion. Only curve 3, the root's x, differs
    // between the frames.
    const std::vector<float> first{0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<float> last{0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    dense.m_CurveCount = 10;
    dense.m_SampleArray.Resize(20, clip.GetMuscleClipAllocator());
    for (uint32_t i = 0; i < 10; ++i)
    {
        dense.m_SampleArray[i] = first[i];
        dense.m_SampleArray[10 + i] = last[i];
    }
    // Points entries 7 to 13 at the root curves: entry 7 at curve 3, entry 13 at curve 9.
    for (int32_t slot = 0; slot < 7; ++slot)
        muscle.m_IndexArray[7 + slot] = 3 + slot;
    muscle.m_ValueArrayDelta.Resize(10, clip.GetMuscleClipAllocator());
    // Holds each curve's first and last value; for root x that is {0, 1}. These have to agree with
    // the samples above.
    for (uint32_t i = 0; i < 10; ++i)
        muscle.m_ValueArrayDelta[i] = {first[i], last[i]};
}
