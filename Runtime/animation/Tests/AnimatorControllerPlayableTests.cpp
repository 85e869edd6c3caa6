/*
 * Builds a small two-layer controller and one-second clips in memory, then drives an
 * AnimatorControllerPlayable by hand and checks what it plays and reports. The fixture reads the
 * controller from serialized bytes, gives it its clips, creates the playable in a graph, and binds
 * its sub-graph to a value layout with one position. Most tests then issue requests such as
 * SetTrigger or Play and call Frame, which prepares, rebinds if needed, evaluates and returns x of
 * that position. Idle's clip keeps x at 0 and Move's clip raises it from 0 to 1, so x shows which
 * state is driving.
 */
#include "Runtime/animation/AnimatorControllerPlayable.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
using namespace sorvik;

// Hashes the characters without the terminating zero. States, layers, transitions and parameters
// are identified by this value, so the builder and the tests must both go through this function to
// agree.
uint32_t ControllerPlayableHash(const char* name)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));
}

// The arena owns the memory and no destructor is run, so the returned record is valid only while
// the arena lives.
template <typename T>
T* NewControllerPlayableRecord(memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

// A state whose one-node blend tree plays clip clipID.
StateConstant* MakeControllerPlayableState(memory::Allocator& arena, const char* name, uint32_t clipID)
{
    StateConstant* state = NewControllerPlayableRecord<StateConstant>(arena);
    state->m_NameID = ControllerPlayableHash(name);
    state->m_FullPathID = ControllerPlayableHash((std::string("Base.") + name).c_str());
    // One index for one motion set, matching the m_MotionSetCount of 1 on both machines; the index
    // 0 selects the single tree stored next.
    state->m_BlendTreeConstantIndexArray.Resize(1, arena);
    state->m_BlendTreeConstantIndexArray[0] = 0;
    state->m_BlendTreeConstantArray.Resize(1, arena);
    BlendTreeConstant* tree = NewControllerPlayableRecord<BlendTreeConstant>(arena);
    state->m_BlendTreeConstantArray[0].Set(tree);
    tree->m_NodeArray.Resize(1, arena);
    tree->m_NodeArray[0].Set(NewControllerPlayableRecord<BlendTreeNodeConstant>(arena));
    tree->m_NodeArray[0]->m_ClipID = clipID;
    return state;
}

// Two layers. Layer 0 runs Idle (clip 0) and Move (clip 1), Move reached
// from Idle in a quarter of Idle's length when trigger "Go" is set; layer 1 (weight 0.25) runs one
// state "Other". Parameters: float "Speed" 2.5, trigger "Go", bool "Flag".
ByteArray WriteControllerPlayableController()
{
    // The arena and its records go away when the function returns. The caller gets a serialized
    // copy, which does not point into them.
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ScopedBlobAllocator scope(arena);
    ControllerConstant constant;
    constant.m_LayerArray.Resize(2, arena);
    for (uint32_t i = 0; i < 2; ++i)
    {
        LayerConstant* layer = NewControllerPlayableRecord<LayerConstant>(arena);
        // Layer i runs machine i, so the order in which m_StateMachineArray is filled below
        // decides which layer gets which states.
        layer->m_StateMachineIndex = i;
        layer->m_DefaultWeight = i == 0 ? 1.0f : 0.25f;
        layer->m_Binding = ControllerPlayableHash(i == 0 ? "Base" : "Upper");
        constant.m_LayerArray[i].Set(layer);
    }
    constant.m_StateMachineArray.Resize(2, arena);
    StateMachineConstant* base = NewControllerPlayableRecord<StateMachineConstant>(arena);
    base->m_MotionSetCount = 1;
    base->m_StateConstantArray.Resize(2, arena);
    // The position in this array is the state's index: Idle is 0, the default state, and Move is
    // 1, the value the transition stores as its destination.
    base->m_StateConstantArray[0].Set(MakeControllerPlayableState(arena, "Idle", 0));
    base->m_StateConstantArray[1].Set(MakeControllerPlayableState(arena, "Move", 1));
    StateConstant& idle = *base->m_StateConstantArray[0];
    idle.m_TransitionConstantArray.Resize(1, arena);
    TransitionConstant* go = NewControllerPlayableRecord<TransitionConstant>(arena);
    idle.m_TransitionConstantArray[0].Set(go);
    go->m_DestinationState = 1;
    // A fraction of the source state's length. Idle's clip lasts one second, so the transition
    // takes 0.25 seconds, one Frame(0.25).
    go->m_TransitionDuration = 0.25f;
    go->m_ID = ControllerPlayableHash("Idle -> Move");
    go->m_ConditionConstantArray.Resize(1, arena);
    ConditionConstant* condition = NewControllerPlayableRecord<ConditionConstant>(arena);
    condition->m_ConditionMode = 1;
    // The condition finds its parameter by hash, so this has to be the same name that the value
    // layout below gives to the trigger.
    condition->m_EventID = ControllerPlayableHash("Go");
    go->m_ConditionConstantArray[0].Set(condition);
    constant.m_StateMachineArray[0].Set(base);
    StateMachineConstant* upper = NewControllerPlayableRecord<StateMachineConstant>(arena);
    upper->m_MotionSetCount = 1;
    upper->m_StateConstantArray.Resize(1, arena);
    upper->m_StateConstantArray[0].Set(MakeControllerPlayableState(arena, "Other", 0));
    constant.m_StateMachineArray[1].Set(upper);

    ValueArrayConstant* layout = NewControllerPlayableRecord<ValueArrayConstant>(arena);
    layout->m_ValueArray.Resize(3, arena);
    // The last number is the slot within the array for that type, not the position in this list.
    // Speed uses float slot 0. Triggers are stored with the bools, so Go takes bool slot 0 and
    // Flag bool slot 1.
    layout->m_ValueArray[0] = {ControllerPlayableHash("Speed"), static_cast<uint32_t>(ValueType::Float), 0};
    layout->m_ValueArray[1] = {ControllerPlayableHash("Go"), static_cast<uint32_t>(ValueType::Trigger), 0};
    layout->m_ValueArray[2] = {ControllerPlayableHash("Flag"), static_cast<uint32_t>(ValueType::Bool), 1};
    constant.m_Values.Set(layout);
    ValueArray* defaults = NewControllerPlayableRecord<ValueArray>(arena);
    defaults->m_FloatValues.Resize(1, arena);
    defaults->m_FloatValues[0] = 2.5f;
    // Two bool slots, one for the trigger and one for Flag; both start false, so the transition
    // cannot fire until a test sets Go.
    defaults->m_BoolValues.Resize(2, arena);
    defaults->m_BoolValues[0] = false;
    defaults->m_BoolValues[1] = false;
    constant.m_DefaultValues.Set(defaults);

    return WriteStoredTestController(constant);
}

// A one-second clip moving position 0 along x from `from` to `to`; with a
// fourth curve, a float from `floatFrom` to `floatTo`.
AnimationClip* MakeControllerPlayableClip(float from, float to, bool withFloat = false, float floatFrom = 0.0f,
                                          float floatTo = 0.0f)
{
    // Ownership passes to the caller, which has to destroy the clip once the controller and the
    // playables no longer need it.
    auto* clip = NewTestObject<AnimationClip>();
    clip->Reset();
    // The written bytes are not wanted. The transfer is run because it gives the clip its default
    // muscle clip, which is dereferenced just below.
    ByteArray ignored = WriteWith([&](DirectBinaryWrite& t) { clip->Transfer(t); });
    (void)ignored;
    clip->m_MuscleClipSize = 1024;
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    // Without looping, time past the end does not wrap back to the first sample.
    muscle.m_LoopTime = false;
    DenseClip& dense = muscle.m_Clip->m_DenseClip;
    const uint32_t curves = withFloat ? 4u : 3u;
    dense.m_CurveCount = curves;
    // Two frames at one sample per second span the clip's whole second, so a curve is a straight
    // line from its first sample to its second. For example, a float from 4 to 8 reads 5 at 0.25
    // seconds.
    dense.m_SampleRate = 1.0f;
    dense.m_FrameCount = 2;
    // Allocated from the clip's own muscle clip allocator, so the samples stay valid as long as
    // the clip does.
    dense.m_SampleArray.Resize(2 * curves, clip->GetMuscleClipAllocator());
    // The table has four columns per frame even when three curves are stored, so the copy below
    // uses two strides. With three curves, the second frame's x goes from frames[4] to sample 3;
    // with four curves it goes from frames[4] to sample 4.
    const float frames[8] = {from, 0, 0, floatFrom, to, 0, 0, floatTo};
    for (uint32_t frame = 0; frame < 2; ++frame)
        for (uint32_t curve = 0; curve < curves; ++curve)
            dense.m_SampleArray[frame * curves + curve] = frames[frame * 4 + curve];
    return clip;
}

// Binds every animation playable of the tree, as an Animator's binding does.
void AllocateControllerPlayableTree(Playable* playable, const AnimatorEvaluationInfo& info)
{
    if (playable == nullptr)
        return;
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        AllocateControllerPlayableTree(playable->GetInput(i), info);
    if (auto* animation = dynamic_cast<AnimationPlayable*>(playable))
        animation->Allocate(info);
}

class AnimatorControllerPlayableTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before any object or graph is made, and TearDown runs in the
        // opposite order.
        DirectorTest::SetUp();
        // Idle holds x at 0, so a positive x in a test can come only from Move's clip.
        idleClip = MakeControllerPlayableClip(0.0f, 0.0f);
        moveClip = MakeControllerPlayableClip(0.0f, 1.0f);
        controller = NewTestObject<AnimatorController>();
        // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs; the
        // pointers therefore start as null and the graph is checked there.
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(WriteControllerPlayableController(),
                                               [&](DirectBinaryRead& t) { controller->Transfer(t); }));
        ASSERT_NE(controller->GetControllerConstant(), nullptr);
        // The order of these two pushes fixes the clip ids used by the states: 0 is idleClip and 1
        // is moveClip. They come before SetController, which puts the default state's clip into
        // the sub-graph straight away.
        controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(idleClip));
        controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(moveClip));
        // Names are needed for the lookups from hash to text, such as GetLayerName, ResolveHash
        // and the parameter list. States are compared by hash and need no entry.
        for (const char* name : {"Upper", "Speed", "Go", "Flag"})
            controller->EditNameTable()[ControllerPlayableHash(name)] = name;

        graph = PlayableGraph::Create();
        playable = AnimatorControllerPlayable::Create(*graph);
        playable->SetController(controller);
        ASSERT_TRUE(playable->IsInitialized());

        // The animation set: both clips write position 0.
        layout = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Position), 1, arena);
        // Entry i of the set describes the clip with id i, so the array below keeps the same order
        // as the controller's clip list.
        set = CreateAnimationSet(2, arena);
        AnimationClip* clips[2] = {idleClip, moveClip};
        for (uint32_t i = 0; i < 2; ++i)
        {
            set->m_ClipConstArray[i].m_Clip = clips[i];
            set->m_ClipConstArray[i].m_CurveCount = 3;
            // Both entries point at the same fixture member, which therefore has to outlive the
            // set's use.
            set->m_ClipConstArray[i].m_PositionMap = positionMap;
        }
        // The evaluation info holds pointers to the layout, defaults and set. The default values
        // and the output are both created from the same layout, so a test that changes the layout
        // must replace them together.
        info.valuesConstant = layout;
        info.defaultValues = CreateValueArray(*layout, arena);
        info.animationSet = set;
        input.avatarInput = &avatar;
        result.output = CreateAnimationEvaluationOutput(*layout, false, false, true, arena);
        // Binding comes last, because it reads the completed info and needs the sub-graph that
        // SetController built.
        AllocateControllerPlayableTree(playable, info);
    }

    void TearDown() override
    {
        // Deleting the graph releases the controller playable after its
        // sub-graph is already gone.
        if (graph != nullptr)
            graph->DeleteNow();
        DestroyObject(controller);
        DestroyObject(idleClip);
        DestroyObject(moveClip);
        DirectorTest::TearDown();
    }

    // One frame: the traversal's prepare, a rebind when asked, an evaluation.
    float Frame(double deltaTime)
    {
        PlayableFrameData frame;
        frame.deltaTime = deltaTime;
        PlayableTraversalNode node;
        node.frameData = &frame;
        node.playable = playable;
        // Preparing comes first because it moves the state machine on and can put other clips into
        // the state mixers. Those clips must be bound before Evaluate reads them, hence the check
        // that follows.
        playable->PrepareFrame(node);
        if (playable->IsStale() || playable->NeedsRebind())
            AllocateControllerPlayableTree(playable, info);
        // Passed again on each frame, so that a test which replaced parts of the info is evaluated
        // with the new ones.
        playable->BindEvaluationInfo(info, nullptr);
        PrepareEvaluationOutput(info, input, result);
        playable->Evaluate(info, input, result);
        FinishEvaluationOutput(info, input, result);
        return result.output->m_Values->m_PositionValues[0].x;
    }

    // The state mixer at a state-machine mixer's input 0 or 1.
    AnimationMixerPlayable* StateMixerOf(int32_t layer, int32_t slot) const
    {
        AnimationStateMachineMixerPlayable* mixer = playable->GetStateMachineMixer(layer);
        return mixer != nullptr ? dynamic_cast<AnimationMixerPlayable*>(mixer->GetInput(slot)) : nullptr;
    }

    // The middle argument 0 asks for the current state; the tests pass 1 for the state being moved
    // to. The stored name is signed, so it is cast to compare with the unsigned hashes.
    uint32_t CurrentState(int32_t layer = 0) const
    {
        AnimatorStateInfo state;
        EXPECT_TRUE(playable->GetAnimatorStateInfo(layer, 0, state));
        return static_cast<uint32_t>(state.m_Name);
    }

    AnimationTestScene scene;
    AnimationClip* idleClip = nullptr;
    AnimationClip* moveClip = nullptr;
    AnimatorController* controller = nullptr;
    PlayableGraph* graph = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    memory::ChainedAllocator arena{4096, kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    AnimationSet* set = nullptr;
    // Position value 0 starts at curve 0 of the clip, where MakeControllerPlayableClip puts x, y
    // and z.
    int16_t positionMap[1] = {0};
    AnimatorEvaluationInfo info;
    AvatarEvalInput avatar;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput result;
};

TEST_F(AnimatorControllerPlayableTest, SubGraphMirrorsTheLayersAndTheTraversalStopsAtThePlayable)
{
    // The flag is off because the playable evaluates its own sub-graph; the outer traversal must
    // not evaluate the inputs as well.
    EXPECT_FALSE(playable->HasFlag(Playable::kEvaluateInputs));
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->GetInputCount(), 2);
    EXPECT_EQ(layers->GetInputWeight(0), 1.0f);
    for (int32_t layer = 0; layer < 2; ++layer)
    {
        AnimationStateMachineMixerPlayable* mixer = playable->GetStateMachineMixer(layer);
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(layers->GetInput(layer), mixer);
        // Inputs 0 and 1 are the two state mixers and input 2 is the pose. The current slot is 2
        // here, the input holding the pose; after the interrupted cross-fade further down, both
        // are at 0.
        ASSERT_EQ(mixer->GetInputCount(), 3);
        EXPECT_EQ(mixer->GetCurrentSlot(), 2);
        EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(mixer->GetInput(2)), nullptr);
        // One clip playable per state of the layer's machine, then the pose.
        auto* current = dynamic_cast<AnimationMixerPlayable*>(mixer->GetInput(0));
        ASSERT_NE(current, nullptr);
        // Layer 0 has Idle, Move and the pose, which makes three inputs; layer 1 has Other and the
        // pose, which makes two.
        EXPECT_EQ(current->GetInputCount(), layer == 0 ? 3 : 2);
    }
    // The default state's clip was put in at once.
    auto* current = dynamic_cast<AnimationMixerPlayable*>(playable->GetStateMachineMixer(0)->GetInput(0));
    auto* clip = dynamic_cast<AnimationClipPlayable*>(current->GetInput(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetAnimationClip(), idleClip);
    EXPECT_EQ(playable->GetLayerCount(), 2);
    EXPECT_EQ(playable->GetLayerIndex("Upper"), 1);
    // An unknown layer name gives -1 and not an index that could be used.
    EXPECT_EQ(playable->GetLayerIndex("Nope"), -1);
    EXPECT_EQ(playable->GetLayerName(1), "Upper");
}

TEST_F(AnimatorControllerPlayableTest, TriggerMovesToTheNextStateWhoseClipDrivesTheValueAndIsConsumed)
{
    // The upper layer lays a still clip over the base one: silence it.
    playable->SetLayerWeight(1, 0.0f);
    // Idle's clip is constant, so x stays 0 although time advances.
    EXPECT_EQ(Frame(0.25), 0.0f);
    EXPECT_EQ(Frame(0.25), 0.0f);
    EXPECT_EQ(CurrentState(), ControllerPlayableHash("Idle"));
    // After two frames the value is 1, and AdvanceFirstEval takes it to 2.
    EXPECT_EQ(playable->GetFirstEval(), 1);
    playable->AdvanceFirstEval();
    EXPECT_EQ(playable->GetFirstEval(), 2);

    AnimatorTransitionInfo transition;
    EXPECT_FALSE(playable->GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(playable->SetTrigger(ControllerPlayableHash("Go")), kParameterSucceeded);
    // The frame that sees the trigger starts the transition but does not finish it: Idle is still
    // the current state and Move is reported as the next one.
    Frame(0.25);
    EXPECT_EQ(CurrentState(), ControllerPlayableHash("Idle"));
    AnimatorStateInfo next;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(static_cast<uint32_t>(next.m_Name), ControllerPlayableHash("Move"));
    // The transition taken is the Idle state's own, reported by its ids.
    ASSERT_TRUE(playable->GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(static_cast<uint32_t>(transition.m_Name), ControllerPlayableHash("Idle -> Move"));
    EXPECT_EQ(transition.m_AnyState, 0);
    EXPECT_EQ(transition.m_TransitionType, 1);
    // Starts as true so that the false checked below must have been written by GetBool. Reading a
    // trigger as a bool succeeds, since both share the bool storage.
    bool go = true;
    EXPECT_EQ(playable->GetBool(ControllerPlayableHash("Go"), go), kParameterSucceeded);
    EXPECT_FALSE(go) << "the transition consumed the trigger";

    // Once the transition has ended the Move clip's time alone drives x.
    float x = 0.0f;
    // The transition needs 0.25 seconds and these frames add 0.75, so it has ended by the last
    // one.
    for (int frame = 0; frame < 3; ++frame)
        x = Frame(0.25);
    EXPECT_EQ(CurrentState(), ControllerPlayableHash("Move"));
    AnimatorStateInfo state;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_FALSE(playable->IsInTransition(0));
    // Move's x rises from 0 to 1 over one second without looping, so after the transition x equals
    // the state's normalized time.
    EXPECT_NEAR(x, state.m_NormalizedTime, 1e-5f);
    EXPECT_GT(x, 0.0f);
}

// One row runs both the setter and the getter of its kind; both must return the same expected
// code.
struct ControllerParameterCase
{
    const char* name;
    int32_t kind; // 0 float, 1 int, 2 bool
    int32_t expected;
};

TEST_F(AnimatorControllerPlayableTest, ParameterResultCodesLeaveTheValuesAloneOnFailure)
{
    // A trigger can be set and read as a bool but not as a float. There is no conversion between
    // numeric types either: Speed is a float and refuses integer access.
    const ControllerParameterCase cases[] = {
        {"Speed", 0, kParameterSucceeded},      {"Go", 0, kParameterTypeMismatch},
        {"Flag", 2, kParameterSucceeded},       {"Go", 2, kParameterSucceeded},
        {"Speed", 2, kParameterTypeMismatch},   {"Speed", 1, kParameterTypeMismatch},
        {"Missing", 0, kParameterDoesNotExist},
    };
    for (const ControllerParameterCase& c : cases)
    {
        const uint32_t id = ControllerPlayableHash(c.name);
        float speedBefore = 0.0f;
        // Read afresh in every pass because the first case has already changed Speed to 7. A
        // refused write must leave it at the value found here, not at the default.
        playable->GetFloat(ControllerPlayableHash("Speed"), speedBefore);
        int32_t setResult = 0;
        int32_t getResult = 0;
        if (c.kind == 0)
        {
            setResult = playable->SetFloat(id, 7.0f);
            // Starting at -1 shows that a failed read writes 0 to the output and does not leave it
            // untouched.
            float value = -1.0f;
            getResult = playable->GetFloat(id, value);
            EXPECT_EQ(value, getResult == kParameterSucceeded ? 7.0f : 0.0f) << c.name;
        }
        else if (c.kind == 1)
        {
            setResult = playable->SetInteger(id, 3);
            int32_t value = -1;
            getResult = playable->GetInteger(id, value);
            // The controller has no integer parameter, so an integer read fails and must give 0.
            EXPECT_EQ(value, 0) << c.name;
        }
        else
        {
            setResult = playable->SetBool(id, true);
            bool value = false;
            getResult = playable->GetBool(id, value);
            // After a successful write of true the read gives true; after a failure the output
            // must be false. Both cases reduce to comparing it with the result code.
            EXPECT_EQ(value, getResult == kParameterSucceeded) << c.name;
        }
        EXPECT_EQ(setResult, c.expected) << c.name;
        EXPECT_EQ(getResult, c.expected) << c.name;
        if (c.expected != kParameterSucceeded)
        {
            float speedAfter = 0.0f;
            playable->GetFloat(ControllerPlayableHash("Speed"), speedAfter);
            EXPECT_EQ(speedAfter, speedBefore) << c.name;
        }
    }

    // The list follows the order of the value layout: Speed, Go, Flag.
    const std::vector<AnimatorControllerParameter> parameters = playable->GetParameters();
    ASSERT_EQ(playable->GetParameterCount(), 3);
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(parameters[0].name, "Speed");
    EXPECT_EQ(parameters[0].type, 1);
    EXPECT_EQ(parameters[0].defaultFloat, 2.5f) << "the default, not the value set above";
    EXPECT_EQ(parameters[1].type, 9);
    EXPECT_EQ(parameters[2].name, "Flag");
    EXPECT_EQ(playable->ResolveHash(ControllerPlayableHash("Go")), "Go");

    ScopedLogCapture log;
    // With an empty name the warning falls back to the id, and 42 is not in the name table, so the
    // text reads 'Hash 42'.
    playable->ReportParameterResult(kParameterDoesNotExist, "", 42);
    // Result codes are bits that can be combined. Two bits give two warnings, the type mismatch
    // before the missing parameter.
    playable->ReportParameterResult(kParameterTypeMismatch | kParameterDoesNotExist, "Speed", 0);
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>{"Parameter 'Hash 42' does not exist.", "Parameter type 'Speed' does not match.",
                                        "Parameter 'Speed' does not exist."}));
}

TEST_F(AnimatorControllerPlayableTest, ACurveOnTheAnimatorDrivesItsParameterAndRefusesWrites)
{
    // Idle now also animates a float that a binding of the Animator class
    // ties to "Speed": 4 at the start, 8 after one second.
    AnimationClip* driver = MakeControllerPlayableClip(0.0f, 0.0f, true, 4.0f, 8.0f);
    controller->EditAnimationClips()[0] = PPtr<AnimationClip>(driver);
    // The clip list was changed after the sub-graph had been built. Setting null and then the
    // controller again builds a new sub-graph that plays the driver clip.
    playable->SetController(nullptr);
    playable->SetController(controller);
    // Repeated here because the weight has to be applied to the rebuilt layers.
    playable->SetLayerWeight(1, 0.0f);

    ValueArrayConstant* values = NewControllerPlayableRecord<ValueArrayConstant>(arena);
    values->m_ValueArray.Resize(2, arena);
    // The new layout keeps the position at position slot 0 and adds one float at float slot 0, the
    // value the curve will fill.
    values->m_ValueArray[0] = {0, static_cast<uint32_t>(ValueType::Position), 0};
    values->m_ValueArray[1] = {7, static_cast<uint32_t>(ValueType::Float), 0};
    // Curves 0 to 2 are the position, so float value 0 is read from curve 3. The array is static
    // because the set keeps a pointer to it.
    static int16_t driverFloatMap[1] = {3};
    set->m_ClipConstArray[0].m_Clip = driver;
    set->m_ClipConstArray[0].m_CurveCount = 4;
    set->m_ClipConstArray[0].m_FloatMap = driverFloatMap;
    // Ties float value 0 to the parameter by name hash and class id. The info points at this
    // local, so it has to stay in scope while frames are run.
    GenericBinding speedCurve;
    speedCurve.attribute = ControllerPlayableHash("Speed");
    speedCurve.typeID = kAnimatorParameterCurveClassID;
    info.valuesConstant = values;
    info.defaultValues = CreateValueArray(*values, arena);
    info.floatBindings = &speedCurve;
    info.floatBindingCount = 1;
    // The output has to match the layout, so the old one, which has no float, is replaced before
    // the tree is bound again.
    result.output = CreateAnimationEvaluationOutput(*values, false, false, true, arena);
    AllocateControllerPlayableTree(playable, info);

    const uint32_t speed = ControllerPlayableHash("Speed");
    // No frame has run since the binding, so binding alone is enough to mark the parameter as
    // driven by a curve.
    EXPECT_EQ(playable->IsParameterControlledByCurve(speed), kParameterIsControlledByCurve);
    EXPECT_EQ(playable->IsParameterControlledByCurve(ControllerPlayableHash("Flag")), kParameterSucceeded);
    EXPECT_EQ(playable->SetFloat(speed, 1.0f), kParameterIsControlledByCurve);
    {
        ScopedLogCapture log;
        playable->ReportParameterResult(kParameterIsControlledByCurve, "Speed", speed);
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Parameter 'Speed' is controlled by a curve."}));
    }
    float value = 0.0f;
    EXPECT_EQ(playable->GetFloat(speed, value), kParameterSucceeded);
    // 2.5 is the default from the controller, restored when the sub-graph was rebuilt.
    EXPECT_EQ(value, 2.5f) << "the refused write changed nothing";

    Frame(0.25);
    EXPECT_EQ(playable->GetFloat(speed, value), kParameterSucceeded);
    // A quarter of the way from 4 to 8 is 4 + 4 * 0.25 = 5. Reading stays allowed while writing is
    // refused.
    EXPECT_NEAR(value, 5.0f, 1e-5f) << "the curve's value at a quarter second";
    EXPECT_EQ(playable->SetFloat(speed, 1.0f), kParameterIsControlledByCurve);

    // Unbound, nothing drives the parameter any more.
    playable->DeallocateBindings();
    EXPECT_EQ(playable->SetFloat(speed, 1.0f), kParameterSucceeded);
    DestroyObject(driver);
}

TEST_F(AnimatorControllerPlayableTest, GotoStateTargetsAndKeepsRunningStates)
{
    // As a start time, minus infinity means that no time was asked for, which lets a state that is
    // already playing go on undisturbed.
    const float keep = -std::numeric_limits<float>::infinity();
    Frame(0.25);
    Frame(0.25);
    AnimatorStateInfo before;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, before));
    EXPECT_GT(before.m_NormalizedTime, 0.0f);

    // Minus infinity on the current, untransitioning state: nothing at all.
    EXPECT_TRUE(playable->Play(ControllerPlayableHash("Idle"), 0, keep));
    // A frame of zero length handles the request without adding time, so the two normalized times
    // can be compared for exact equality.
    Frame(0.0);
    AnimatorStateInfo kept;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, kept));
    EXPECT_EQ(kept.m_NormalizedTime, before.m_NormalizedTime);

    // On another state it starts there at time 0; layer -1 finds the layer.
    EXPECT_TRUE(playable->Play(ControllerPlayableHash("Move"), -1, keep));
    Frame(0.0);
    AnimatorStateInfo moved;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, moved));
    EXPECT_EQ(static_cast<uint32_t>(moved.m_Name), ControllerPlayableHash("Move"));
    EXPECT_EQ(moved.m_NormalizedTime, 0.0f);

    // Layer -1 with hash 0 means layer 0; an unknown state on layer -1 warns
    // twice and fails.
    ScopedLogCapture log;
    // This accepted call must not warn. The three warnings below are two from the unknown state
    // and one from layer 5, in call order.
    EXPECT_TRUE(playable->Play(0, -1, 0.0f));
    EXPECT_FALSE(playable->Play(ControllerPlayableHash("Nowhere"), -1, 0.0f));
    EXPECT_FALSE(playable->Play(ControllerPlayableHash("Move"), 5, 0.0f));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Animator.GotoState: State could not be found",
                                                        "Invalid Layer Index '-1'", "Invalid Layer Index '5'"}));
    // The hash of the full path finds the state as well. Move belongs to the base layer's machine,
    // so layer 1 does not have it.
    EXPECT_TRUE(playable->HasState(0, ControllerPlayableHash("Base.Move")));
    EXPECT_FALSE(playable->HasState(1, ControllerPlayableHash("Move")));
}

TEST_F(AnimatorControllerPlayableTest, EventsComeFromWeightedLayersWithTheirStatesInfo)
{
    AnimationEvent event;
    event.time = 0.6f;
    event.functionName = "Step";
    // Idle on the base layer and Other on the upper layer both play clip 0, so one event on this
    // clip can fire once for each layer that has weight.
    idleClip->AddEvent(event);
    // The expected weight is the layer's own weight, as each state plays a single clip at full
    // weight. The pairs are compared in order, base layer first.
    struct
    {
        float upperWeight;
        std::vector<std::pair<uint32_t, float>> expected; // state name, weight
    } cases[] = {
        {0.0f, {{ControllerPlayableHash("Idle"), 1.0f}}},
        {0.5f, {{ControllerPlayableHash("Idle"), 1.0f}, {ControllerPlayableHash("Other"), 0.5f}}},
    };
    for (const auto& c : cases)
    {
        // A fresh sub-graph from the start for each case.
        playable->SetController(nullptr);
        playable->SetController(controller);
        AllocateControllerPlayableTree(playable, info);
        playable->SetLayerWeight(1, c.upperWeight);
        std::vector<std::pair<uint32_t, float>> seen;
        // Steps of 0.25 seconds put the third frame's window at 0.5 to 0.75, the one that contains
        // 0.6.
        for (int frame = 0; frame < 4; ++frame)
        {
            Frame(0.25);
            // A new array per frame, so a record collected earlier is not counted twice.
            dynamic_array<AnimatorEventRecord> events;
            playable->CollectAnimationEvents(events, 1.0f);
            for (const AnimatorEventRecord& record : events)
            {
                EXPECT_EQ(record.clip, idleClip);
                // The event's window is crossed in the third frame only.
                if (record.previousTime < 0.6f && record.time >= 0.6f)
                    seen.emplace_back(static_cast<uint32_t>(record.stateInfo.m_Name), record.clipInfo.m_Weight);
            }
        }
        EXPECT_EQ(seen, c.expected) << "upper layer weight " << c.upperWeight;
    }
}

TEST_F(AnimatorControllerPlayableTest, AnInterruptedCrossFadeHoldsTheLayersLastPose)
{
    // With the upper layer silent, x comes from the base layer alone and can be compared with the
    // frozen pose later.
    playable->SetLayerWeight(1, 0.0f);
    ASSERT_TRUE(playable->Play(ControllerPlayableHash("Move"), 0, 0.0f));
    Frame(0.25);
    Frame(0.25);
    // A fade of length 0.5 is still running after the two steps of 0.1 that follow, so the next
    // cross-fade really interrupts it.
    ASSERT_TRUE(playable->CrossFade(ControllerPlayableHash("Idle"), 0, 0.0f, 0.5f));
    Frame(0.1);
    const float x = Frame(0.1);
    ASSERT_TRUE(playable->IsInTransition(0));
    // Move still contributes to the blend. A positive x also makes the later comparison
    // meaningful, as a pose left at its default would hold 0.
    ASSERT_GT(x, 0.0f);
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(playable->GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_Name, 0) << "a cross-fade has no transition of the controller";
    EXPECT_EQ(transition.m_AnyState, 1);
    // Mid-fade each side reports its clip with its share of the layer.
    std::vector<AnimatorClipInfo> current;
    std::vector<AnimatorClipInfo> next;
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, current));
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, next));
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(current[0].m_ClipInstanceID, moveClip->GetInstanceID());
    EXPECT_EQ(next[0].m_ClipInstanceID, idleClip->GetInstanceID());
    EXPECT_GT(next[0].m_Weight, 0.0f);
    EXPECT_LT(next[0].m_Weight, 1.0f);
    // The two sides share the layer's weight of 1, so what one gains the other loses.
    EXPECT_FLOAT_EQ(current[0].m_Weight + next[0].m_Weight, 1.0f);

    // A new cross-fade while one runs: the layer shows its pose of the last
    // evaluation from now on, captured before this frame's evaluation.
    ASSERT_TRUE(playable->CrossFade(ControllerPlayableHash("Move"), 0, 0.0f, 0.5f));
    Frame(0.1);
    AnimationStateMachineMixerPlayable* mixer = playable->GetStateMachineMixer(0);
    // The interruption has put the pose at input 0 in place of the state mixer and made that slot
    // current.
    ASSERT_EQ(mixer->GetCurrentSlot(), 0);
    auto* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetInput(0));
    ASSERT_NE(pose, nullptr);
    // The request is cleared once the capture has been made, so the pose is not overwritten by
    // later evaluations.
    EXPECT_FALSE(pose->IsCaptureRequested());
    ASSERT_NE(pose->GetPose(), nullptr);
    // Compared with x from the frame before the interruption, not with the result of the latest
    // Frame.
    EXPECT_NEAR(pose->GetPose()->m_Values->m_PositionValues[0].x, x, 1e-6f);
    // The frozen pose has no clips; the state it fades to has no info of
    // its own while interrupted.
    current.clear();
    // Two different answers: the current side succeeds with an empty list, while the next side
    // fails because it has no info at all.
    EXPECT_TRUE(playable->GetAnimatorClipInfo(0, false, current));
    EXPECT_TRUE(current.empty());
    EXPECT_FALSE(playable->GetAnimatorClipInfo(0, true, next));
    EXPECT_EQ(playable->GetAnimatorClipInfoCount(0, false), 0);
}

TEST_F(AnimatorControllerPlayableTest, ReplacedClipsReachThePlayingStatesAtOnce)
{
    playable->SetLayerWeight(1, 0.0f);
    Frame(0.25);
    // Holds x at 3 throughout, but the test checks the clip pointer and evaluates no frame with
    // it.
    AnimationClip* other = MakeControllerPlayableClip(3.0f, 3.0f);
    controller->EditAnimationClips()[0] = PPtr<AnimationClip>(other);
    // Takes the changed list into the existing sub-graph without setting the controller again. The
    // clip playable itself is kept, which is why the same pointer is checked again after the
    // second refresh.
    playable->RefreshOverrideClips();
    auto* current = dynamic_cast<AnimationMixerPlayable*>(playable->GetStateMachineMixer(0)->GetInput(0));
    ASSERT_NE(current, nullptr);
    auto* clip = dynamic_cast<AnimationClipPlayable*>(current->GetInput(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetAnimationClip(), other);
    EXPECT_TRUE(clip->GetNeedsRebind()) << "the new clip is bound at the next binding";
    // Back to the clip the fixture owns before this one goes.
    controller->EditAnimationClips()[0] = PPtr<AnimationClip>(idleClip);
    // Must run before the destroy below, so that the clip playable no longer refers to the clip
    // being destroyed.
    playable->RefreshOverrideClips();
    EXPECT_EQ(clip->GetAnimationClip(), idleClip);
    DestroyObject(other);
}

TEST_F(AnimatorControllerPlayableTest, EveryClipOfBothStateMixersTakesTheMachinesEventStateEachFrame)
{
    // The clips at both state mixers of every layer, weighted or not, and a
    // clip playable put in at an input in place of the one the controller
    // made: each takes its state's messages and its first-evaluation state.
    AnimationMixerPlayable* current = StateMixerOf(0, 0);
    ASSERT_NE(current, nullptr);
    ASSERT_GE(current->GetInputCount(), 3);
    Playable* made = current->GetInput(1);
    AnimationClipPlayable* replacement = AnimationClipPlayable::Create(*graph);
    // The input is freed before the replacement is connected to it. The playable taken out has no
    // consumer from then on, but it stays in the graph and goes when the graph is deleted.
    DisconnectInput(current, 1);
    ASSERT_TRUE(ConnectPlayables(replacement, current, 0, 1));
    ASSERT_EQ(made->GetOutputConsumer(), nullptr);

    // Two frames, with the markers written again before each, so values that were handed out once
    // and then left alone would be noticed.
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        std::vector<AnimationClipPlayable*> clips[2][2];
        for (int32_t layer = 0; layer < 2; ++layer)
            for (int32_t slot = 0; slot < 2; ++slot)
            {
                AnimationMixerPlayable* state = StateMixerOf(layer, slot);
                ASSERT_NE(state, nullptr);
                // Stops one short of the input count because the last input is the pose, which is
                // not a clip playable.
                for (int32_t k = 0; k + 1 < state->GetInputCount(); ++k)
                {
                    auto* clip = dynamic_cast<AnimationClipPlayable*>(state->GetInput(k));
                    ASSERT_NE(clip, nullptr);
                    // -7 is a marker value: if it is still there after the frame, the clip was
                    // passed over.
                    clip->SetEventState(-7);
                    clip->SetEventFlags(-7);
                    clips[layer][slot].push_back(clip);
                }
            }
        Frame(0.25);
        for (int32_t layer = 0; layer < 2; ++layer)
            for (int32_t slot = 0; slot < 2; ++slot)
                for (AnimationClipPlayable* clip : clips[layer][slot])
                {
                    // Each clip's event state must equal its own first-evaluation field, whether
                    // or not its layer or state has weight.
                    EXPECT_EQ(clip->GetEventState(), clip->Fields().firstEvaluation)
                        << "frame " << frame << " layer " << layer << " slot " << slot;
                    EXPECT_NE(clip->GetEventFlags(), -7) << "frame " << frame << " layer " << layer << " slot " << slot;
                    // The flags come from the state mixer's side of the machine, so clips under
                    // the same mixer must agree with its first clip.
                    EXPECT_EQ(clip->GetEventFlags(), clips[layer][slot].front()->GetEventFlags());
                }
        // Confirms that the replacement was among the clips just checked and had not been swapped
        // for another one.
        EXPECT_EQ(clips[0][0][1], replacement);
    }
}

TEST_F(AnimatorControllerPlayableTest, DestroyingThePlayableTakesItsSubGraphWithIt)
{
    // More than the playable itself must exist, or the final count of 0 would say nothing about
    // the sub-graph.
    ASSERT_GT(graph->GetPlayableCount(), 1);
    // Destruction cuts the playable from its inputs before it is released:
    // the sub-graph must still be found and go too.
    DestroyPlayable(*graph, playable->GetHandle());
    // The fixture's pointer is cleared because the object it names is about to be released.
    playable = nullptr;
    // The queue is processed twice, so that playables queued while the first pass releases the
    // controller playable are released by the second.
    graph->ProcessDestroyQueue();
    graph->ProcessDestroyQueue();
    EXPECT_EQ(graph->GetPlayableCount(), 0);
}

TEST_F(AnimatorControllerPlayableTest, LayerWeightsReachTheLayerMixer)
{
    // The layer's m_DefaultWeight, as written into the controller.
    EXPECT_EQ(playable->GetLayerWeight(1), 0.25f);
    playable->SetLayerWeight(1, 0.5f);
    // The mixer's weights are read after a frame, which carries the new layer weight down to it.
    Frame(0.1);
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    // The layer's machine has a weighted clip, so its motion set weighs 1.
    EXPECT_FLOAT_EQ(layers->GetInputWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(layers->GetLayer(1)->weight, 0.5f);
    EXPECT_EQ(layers->GetInputWeight(0), 1.0f);
}

// Starts from DirectorTest directly, because the other fixture's SetUp would already have given
// the playable a valid controller.
class AnimatorControllerPlayableUninitializedTest : public DirectorTest
{
};

TEST_F(AnimatorControllerPlayableUninitializedTest, AnswersEmptyWithoutAValidController)
{
    AnimationTestScene scene;
    PlayableGraph* graph = PlayableGraph::Create();
    AnimatorControllerPlayable* playable = AnimatorControllerPlayable::Create(*graph);
    EXPECT_FALSE(playable->IsInitialized());
    // Without layers, index 0 still answers with full weight and index 1 with none.
    EXPECT_EQ(playable->GetLayerWeight(0), 1.0f);
    EXPECT_EQ(playable->GetLayerWeight(1), 0.0f);
    EXPECT_EQ(playable->GetLayerCount(), 0);
    float value = 1.0f;
    EXPECT_EQ(playable->GetFloat(ControllerPlayableHash("Speed"), value), kParameterNotInitialized);
    // The output is overwritten with 0 even though the playable is not initialised, so the caller
    // does not keep its earlier 1.
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(playable->SetBool(ControllerPlayableHash("Go"), true), kParameterNotInitialized);
    EXPECT_FALSE(playable->Play(0, -1, 0.0f));

    // A controller without a constant warns once with its name and builds
    // nothing below the playable.
    auto* empty = NewTestObject<AnimatorController>();
    empty->SetName("Broken");
    {
        ScopedLogCapture log;
        playable->SetController(empty);
        EXPECT_EQ(log.Warnings(),
                  (std::vector<std::string>{
                      "The Animator Controller (Broken) you have used is not valid. Animations will not play"}));
    }
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetInputCount(), 0);
    // As in the other fixture's TearDown, the graph goes first and the controller its playable was
    // given goes after it.
    graph->DeleteNow();
    DestroyObject(empty);
}
} // namespace
