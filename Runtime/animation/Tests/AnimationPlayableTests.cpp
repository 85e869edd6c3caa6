// Clip playables, mixers, layer mixers, state-machine mixers and pose
// playables over one small clip: "Move" carries position 0 from x 0 to x 1
// over one second (dense frames), and, in its values 3..9, a root motion from
// the origin to (2, 0, 0).
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationPlayable.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/Tests/SorvikTestSkeleton.h"
#include "Runtime/animation/Tests/StateMachineTestLayer.h"
#include "Runtime/animation/sorvik/RootMotion.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Each dense frame holds ten floats: 0 to 2 are the animated position, 3 to 5 the root motion's
// translation, 6 to 9 its rotation with w last. The count is also the row stride of the sample
// array, so value 3 of frame 1 lies at 1 * 10 + 3 = 13.
constexpr uint32_t kPlayableClipValueCount = 10;

// Holds one clip, one animated position and one output that the evaluations of a test share, so a
// second Evaluate overwrites the first result. The sources of a value carry different x values,
// which lets X() tell which one won: 0 to 1 is the clip, 5 the defaults, 7 the layers below.
class AnimationPlayableTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        clip = &scene.Clip("Move", false);
        // Writing gives the clip its default muscle clip (length 1).
        WriteWith([&](DirectBinaryWrite& t) { clip->Transfer(t); });
        // A stored size of 0 means the clip has no muscle clip of its own, and the default one
        // made by writing leaves the size at 0. A nonzero size makes the data filled in below
        // count.
        clip->m_MuscleClipSize = 1024;
        sorvik::ClipMuscleConstant& muscle = *clip->GetMuscleClip();
        sorvik::DenseClip& dense = muscle.m_Clip->m_DenseClip;
        dense.m_CurveCount = kPlayableClipValueCount;
        dense.m_SampleRate = 1.0f;
        dense.m_FrameCount = 2;
        // The samples come from the clip's own muscle clip allocator, not from the fixture's
        // arena, so they belong with the rest of the muscle clip they are part of.
        dense.m_SampleArray.Resize(2 * kPlayableClipValueCount, clip->GetMuscleClipAllocator());
        // At one sample per second the two rows stand at 0 s and 1 s, and times between are
        // interpolated. At 0.25 s the position x is 0.25 and the root motion x is 0.5. The 1 in
        // the last column keeps the root rotation at identity in both frames.
        const float frames[2][kPlayableClipValueCount] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                                          {1, 0, 0, 2, 0, 0, 0, 0, 0, 1}};
        for (uint32_t f = 0; f < 2; ++f)
            for (uint32_t v = 0; v < kPlayableClipValueCount; ++v)
                dense.m_SampleArray[f * kPlayableClipValueCount + v] = frames[f][v];
        // The first seven index entries name the clip values that carry the root motion: 3, 4, 5
        // for the translation and 6 to 9 for the rotation. Without them the root motion would not
        // find its curves.
        for (int32_t i = 0; i < 7; ++i)
            muscle.m_IndexArray[static_cast<size_t>(i)] = 3 + i;

        // The constant describes the layout, here a single position value, and every value array
        // and output below is created from it so that their indices agree.
        constant = sorvik::CreateValueArrayConstant(static_cast<uint32_t>(sorvik::ValueType::Position), 1, arena);
        defaults = sorvik::CreateValueArray(*constant, arena);
        defaults->m_PositionValues[0] = {5.0f, 5.0f, 5.0f, 0.0f};
        below = sorvik::CreateValueArray(*constant, arena);
        below->m_PositionValues[0] = {7.0f, 0.0f, 0.0f, 0.0f};
        set = sorvik::CreateAnimationSet(1, arena);
        set->m_ClipConstArray[0].m_Clip = clip;
        // The set's single entry ties the clip to the layout. Its map sends position value 0 to
        // the curves starting at 0, and the curve count must match the ten values per frame.
        set->m_ClipConstArray[0].m_CurveCount = static_cast<int32_t>(kPlayableClipValueCount);
        set->m_ClipConstArray[0].m_PositionMap = positionMap;
        info.valuesConstant = constant;
        info.defaultValues = defaults;
        info.animationSet = set;
        info.hasRootMotion = true;
        out = sorvik::CreateAnimationEvaluationOutput(*constant, true, false, true, arena);
        // Half a second is used so that a velocity and the displacement over the step differ by a
        // factor of two. Linear velocity blending starts on, which keeps velocities per second
        // until a test turns it off.
        avatar.m_DeltaTime = 0.5f;
        avatar.m_LinearVelocityBlending = 1;
        input.avatarInput = &avatar;
        input.layerDefaultValues = below;
        graph = PlayableGraph::Create();
    }

    AnimationClipPlayable* NewClipPlayable(double time)
    {
        // The clip must be set before Allocate, which looks it up in the animation set of info;
        // setting a different clip afterwards leaves the bindings stale. The previous time of 0
        // makes the evaluated step run from the clip's start to the given time.
        AnimationClipPlayable* playable = AnimationClipPlayable::Create(*graph);
        playable->SetClip(clip);
        playable->Allocate(info);
        playable->SetTime(time);
        playable->SetPreviousTime(0.0f);
        return playable;
    }

    // Evaluates playable into the fixture's output as an Animator's pass does.
    PlayableEvaluationOutput Evaluate(AnimationPlayable& playable)
    {
        PlayableEvaluationOutput result{out};
        // Preparing clears the value mask, so what is set afterwards was written by the playable.
        // FinishEvaluationOutput is not called here: it fills unwritten values from the defaults
        // and marks them written, which would hide what the tests look at.
        PrepareEvaluationOutput(info, input, result);
        playable.Evaluate(info, input, result);
        return result;
    }

    float X() const { return out->m_Values->m_PositionValues[0].x; }

    AnimationTestScene scene;
    // Owns the constants, value arrays and outputs that the raw pointers below refer to. Tests add
    // to it freely and mostly leave the release to the arena's own end.
    sorvik::memory::ChainedAllocator arena{8192, kMemAnimation};
    AnimationClip* clip = nullptr;
    // The animation set is handed this array itself, so it is a member and not a local of SetUp.
    int16_t positionMap[1] = {0};
    sorvik::ValueArrayConstant* constant = nullptr;
    sorvik::ValueArray* defaults = nullptr;
    sorvik::ValueArray* below = nullptr;
    sorvik::AnimationSet* set = nullptr;
    AnimatorEvaluationInfo info;
    sorvik::AvatarEvalInput avatar;
    PlayableEvaluationInput input;
    sorvik::AnimationEvaluationOutput* out = nullptr;
    PlayableGraph* graph = nullptr;
};

TEST_F(AnimationPlayableTest, ABoundClipSamplesItsTimeAndAnUnboundOneWritesNothingOrKeepsTheLayersBelow)
{
    // A quarter of the way between x 0 and x 1 gives 0.25, and the mask entry shows that the clip
    // wrote the value.
    AnimationClipPlayable* bound = NewClipPlayable(0.25);
    EXPECT_TRUE(bound->IsBound());
    EXPECT_TRUE(bound->HasRootMotion());
    Evaluate(*bound);
    EXPECT_FLOAT_EQ(X(), 0.25f);
    EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 1);

    // A clip the animation set does not list stays unsampled.
    AnimationClip& other = scene.Clip("Other", false);
    for (bool writeDefaults : {true, false})
    {
        AnimationClipPlayable* unbound = AnimationClipPlayable::Create(*graph);
        unbound->SetClip(&other);
        unbound->SetWriteDefaults(writeDefaults);
        unbound->Allocate(info);
        // Bound means that Allocate has run, not that the clip was found: the clip constant stays
        // null for a clip outside the set.
        EXPECT_TRUE(unbound->IsBound());
        EXPECT_EQ(unbound->GetClipConstant(), nullptr);
        // The planted 9 makes an untouched output visible. With write defaults on, nothing is
        // written and 9 stays with mask 0; with it off, the playable copies the values of the
        // layers below, so x becomes 7 with mask 1.
        out->m_Values->m_PositionValues[0] = {9.0f, 9.0f, 9.0f, 0.0f};
        Evaluate(*unbound);
        EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], writeDefaults ? 0 : 1) << writeDefaults;
        EXPECT_EQ(X(), writeDefaults ? 9.0f : 7.0f) << writeDefaults;
    }

    // Another clip makes the bindings stale; the same clip does not.
    bound->SetClip(clip);
    EXPECT_FALSE(bound->IsStale());
    bound->SetClip(&other);
    EXPECT_TRUE(bound->IsStale());
}

// Covers the closing step that Evaluate of the fixture leaves out. It calls Prepare and Finish
// directly with hand-made values between them, so no playable takes part.
TEST_F(AnimationPlayableTest, FinishingTakesDefaultsForWhatNobodyWroteAndVelocitiesBackToPerSecond)
{
    struct Case
    {
        float dt;
        uint8_t linearBlending;
        float expectedVelocity;
    };
    // Without linear blending the velocity field holds a displacement: 2 over 0.5 s becomes 4 per
    // second. A step of 0 gives 0 and not a division by zero. With linear blending the 2 is
    // already per second and stays as it is.
    for (const Case& c : {Case{0.5f, 0, 4.0f}, Case{0.0f, 0, 0.0f}, Case{0.5f, 1, 2.0f}})
    {
        avatar.m_DeltaTime = c.dt;
        avatar.m_LinearVelocityBlending = c.linearBlending;
        PlayableEvaluationOutput result{out};
        PrepareEvaluationOutput(info, input, result);
        EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 0);
        // The value is stored without setting its mask entry, so Finish must treat it as unwritten
        // and replace the 1 with the default 5.
        out->m_Values->m_PositionValues[0] = {1.0f, 1.0f, 1.0f, 0.0f};
        out->m_RootMotion->velocity = {2.0f, 0.0f, 0.0f, 0.0f};
        FinishEvaluationOutput(info, input, result);
        EXPECT_EQ(X(), 5.0f);
        EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 1);
        EXPECT_EQ(out->m_RootMotion->deltaTime, c.dt);
        EXPECT_EQ(out->m_RootMotion->velocity.x, c.expectedVelocity) << c.dt << " " << int(c.linearBlending);
    }
}

TEST_F(AnimationPlayableTest, VelocitiesBecomeDisplacementsWithoutLinearBlendingAndTargetMinusOneIsLeftAlone)
{
    AnimationClipPlayable* playable = NewClipPlayable(0.5);
    Evaluate(*playable);
    // Linear velocity blending is still on here, so this is the rate per second that the
    // displacement below is compared with.
    const float perSecond = out->m_RootMotion->velocity.x;
    EXPECT_GT(perSecond, 0.0f);
    // Without a target the root motion's own (identity) target stays.
    EXPECT_EQ(out->m_RootMotion->targetX.t.x, 0.0f);

    avatar.m_LinearVelocityBlending = 0;
    avatar.m_TargetIndex = 0;
    // Normalized time 1 is the end of the one-second clip, where its root motion stands at x 2.
    // The target does not depend on the time being played, which is 0.5.
    avatar.m_TargetNormalizedTime = 1.0f;
    Evaluate(*playable);
    EXPECT_FLOAT_EQ(out->m_RootMotion->velocity.x, perSecond * 0.5f);
    // The generic target: where the clip's motion stands at the target time.
    EXPECT_NEAR(out->m_RootMotion->targetX.t.x, 2.0f, 1e-5f);
}

// The animated position is the generic root's (node 1 under the Animator's
// node 0): with root motion on, the clip's root position is re-expressed under
// the motion transform, so moving the Animator by the motion and the root by
// its values does not add the motion twice. Additive clips keep their values
// and drop the motion.
TEST_F(AnimationPlayableTest, TheGenericRootIsCarriedUnderTheRootMotion)
{
    // The numbers are parent indices: node 0 has no parent and node 1 hangs under it.
    sorvik_test::TestSkeleton chain({-1, 0});
    sorvik_test::TestPose chainDefaults(chain.skeleton);
    sorvik::SkeletonValueIndices entries[2];
    // Links node 1 to position value 0, the value that X() reads. Node 0 gets no index of its own
    // here.
    entries[1].position = 0;
    AnimatorGenericRootBinding root;
    root.skeleton = &chain.skeleton;
    root.defaultPose = &*chainDefaults;
    root.valueMap = {2, entries};
    root.rootIndex = 1;
    AnimationClipPlayable* playable = NewClipPlayable(0.5);

    Evaluate(*playable);
    EXPECT_FLOAT_EQ(X(), 0.5f) << "no root binding: the clip's own value";

    // The binding is set after Allocate and still takes effect, because evaluation takes it from
    // info. Info holds the address of the local, so later changes to root count as well.
    info.rootBinding = &root;
    Evaluate(*playable);
    const float motionX = out->m_RootMotion->motionX.t.x;
    EXPECT_GT(motionX, 0.0f);
    // Both root rotations are identity, so expressing the position under the motion comes down to
    // a subtraction: the clip's 0.5 minus the motion's x.
    EXPECT_NEAR(X(), 0.5f - motionX, 1e-5f);
    EXPECT_EQ(out->m_RootMotion->gravityWeight, 0.0f) << "a generic root takes the clip's loop-blend setting";

    input.additive = true;
    Evaluate(*playable);
    // An additive clip contributes no motion, so there is nothing to carry the root under and x
    // must differ from the value of the override case.
    EXPECT_EQ(out->m_RootMotion->motionX.t.x, 0.0f);
    EXPECT_NE(X(), 0.5f - motionX);
    input.additive = false;
    // A root index of -1 means that no node is the generic root. The clip's own value comes back
    // although the binding is still attached.
    root.rootIndex = -1;
    Evaluate(*playable);
    EXPECT_FLOAT_EQ(X(), 0.5f);
}

TEST_F(AnimationPlayableTest, EventStateAdvancesOnceAndTheFirstAdvanceReportsFromTheStart)
{
    AnimationEvent event;
    event.time = 0.0f;
    event.functionName = "AtStart";
    clip->AddEvent(event);
    AnimationClipPlayable* playable = NewClipPlayable(0.0);
    // NewClipPlayable set a time explicitly, and the next AdvanceTime keeps that time instead of
    // stepping. This call uses that up, so the steps below really move the clip.
    playable->AdvanceTime(0.0); // the explicit time holds once
    dynamic_array<AnimatorEventRecord> events(kMemTempAlloc);
    playable->CollectAnimationEvents(events, 1.0f);
    EXPECT_EQ(events.size(), 0u) << "nothing before the first advance";

    playable->AdvanceTime(0.0);
    EXPECT_EQ(playable->GetEventState(), 0) << "a zero step is no advance";
    playable->AdvanceTime(0.25);
    EXPECT_EQ(playable->GetEventState(), 1);
    EXPECT_EQ(playable->GetEventFlags(), kClipEventFirstAdvance);
    // Weight 0 still reports the first advance's window.
    playable->CollectAnimationEvents(events, 0.0f);
    // The event lies exactly at 0. The first window therefore starts a hair below 0, so that an
    // event at the very start falls inside it and is not taken for one already passed.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_LT(events[0].previousTime, 0.0f);
    EXPECT_GT(events[0].previousTime, -1e-5f);
    EXPECT_FLOAT_EQ(events[0].time, 0.25f);
    EXPECT_EQ(events[0].clipInfo.m_ClipInstanceID, clip->GetInstanceID());

    // The second step ends the special case: the flag goes back to the default, the window starts
    // where the last one ended, at 0.25, and the weight decides again whether the clip reports.
    playable->AdvanceTime(0.25);
    EXPECT_EQ(playable->GetEventState(), 2);
    EXPECT_EQ(playable->GetEventFlags(), kClipEventDefault);
    events.Clear();
    playable->CollectAnimationEvents(events, 0.0f);
    EXPECT_EQ(events.size(), 0u) << "weight 0 without a flag collects nothing";
    playable->CollectAnimationEvents(events, 0.5f);
    // A record describes a clip and its time window, not an event that fired: one is collected
    // here although the clip's event at 0 lies outside 0.25 to 0.5.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].previousTime, 0.25f);
    EXPECT_FLOAT_EQ(events[0].clipInfo.m_Weight, 0.5f);
}

TEST_F(AnimationPlayableTest, PlayingBackwardsUnwrapsTheEventWindowDownwards)
{
    AnimationEvent event;
    event.functionName = "Step";
    clip->AddEvent(event);
    // Looping makes times outside the clip wrap into its one-second length, which is what the
    // window has to be unwrapped from.
    clip->GetMuscleClip()->m_LoopTime = true;
    AnimationClipPlayable* playable = NewClipPlayable(-0.9);
    playable->SetClipSpeed(-1.0f);
    // State 2 is what a playable reaches after two advances. Starting there keeps the
    // first-advance window out of this test.
    playable->SetEventState(2);
    // Uses up the explicitly set time, as a step straight after SetTime does not move the clip.
    playable->AdvanceTime(0.0);
    playable->AdvanceTime(-0.3);
    dynamic_array<AnimatorEventRecord> events(kMemTempAlloc);
    playable->CollectAnimationEvents(events, 1.0f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_LT(events[0].direction, 0.0f);
    // The time goes from -0.9 to -1.2. Wrapped into the clip these are 0.1 and 0.8, which would
    // look like a jump forwards. The end is therefore reported as 0.1 - 0.3 = -0.2, below the
    // start, and the window keeps its true length and direction.
    EXPECT_NEAR(events[0].previousTime, 0.1f, 1e-5f);
    EXPECT_NEAR(events[0].time, -0.2f, 1e-5f);
}

TEST_F(AnimationPlayableTest, AMixerPassesOneFullInputStraightThroughAndBlendsEveryOtherWeightUnnormalised)
{
    AnimationClipPlayable* leaf = NewClipPlayable(0.5);
    AnimationMixerPlayable* mixer = AnimationMixerPlayable::Create(*graph);
    // The input port -1 appends: successive connections made this way fill inputs 0, 1, 2 and so
    // on in the order of the calls.
    ASSERT_TRUE(ConnectPlayables(leaf, mixer, 0, -1));
    struct Case
    {
        float weight;
        float expectedX;
    };
    // The blend fills the weight missing to 1 from the defaults (x 5).
    for (const Case& c : {Case{1.0f, 0.5f}, Case{0.5f, 0.25f + 2.5f}, Case{0.0f, -1.0f}})
    {
        mixer->SetInputWeight(0, c.weight);
        // The marker -1 shows the case in which the mixer writes nothing. At weight 0 it survives
        // and the mask stays 0.
        out->m_Values->m_PositionValues[0] = {-1.0f, 0.0f, 0.0f, 0.0f};
        Evaluate(*mixer);
        EXPECT_FLOAT_EQ(X(), c.expectedX) << c.weight;
        EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], c.weight > 0.0f ? 1 : 0) << c.weight;
    }

    // Straight through means the input's own result, bit for bit: the blend
    // path would normalise the captured rotation of length 2.
    AnimatorEvaluationInfo rotations;
    rotations.valuesConstant =
        sorvik::CreateValueArrayConstant(static_cast<uint32_t>(sorvik::ValueType::Quaternion), 1, arena);
    rotations.defaultValues = sorvik::CreateValueArray(*rotations.valuesConstant, arena);
    PlayableEvaluationOutput captured{
        sorvik::CreateAnimationEvaluationOutput(*rotations.valuesConstant, false, false, true, arena)};
    // The mask must mark the rotation as written, and the capture must be requested before the
    // bind, since it is BindEvaluationInfo that takes the copy.
    sorvik::SetValueArrayMask(*captured.output->m_ValueMask, 1);
    captured.output->m_Values->m_QuaternionValues[0] = {0.0f, 0.0f, 0.0f, 2.0f};
    AnimationPosePlayable* pose = AnimationPosePlayable::Create(*graph);
    pose->Allocate(rotations);
    pose->RequestCapture();
    pose->BindEvaluationInfo(rotations, &captured);
    AnimationMixerPlayable* poseMixer = AnimationMixerPlayable::Create(*graph);
    ASSERT_TRUE(ConnectPlayables(pose, poseMixer, 0, -1));
    PlayableEvaluationOutput result{
        sorvik::CreateAnimationEvaluationOutput(*rotations.valuesConstant, false, false, true, arena)};
    // At weight 1 the rotation arrives with its w of 2. At 0.999 the input is nearly the same but
    // goes through the blend, which normalises it to exactly 1, so the result shows which path
    // ran.
    for (float weight : {1.0f, 0.999f})
    {
        poseMixer->SetInputWeight(0, weight);
        PrepareEvaluationOutput(rotations, input, result);
        poseMixer->Evaluate(rotations, input, result);
        EXPECT_EQ(result.output->m_Values->m_QuaternionValues[0].w, weight == 1.0f ? 2.0f : 1.0f) << weight;
    }
}

// A state's mixer counts its weighted inputs and hands the message bits to
// its weighted clips in one call; the answers are those of asking input by
// input: the last input (the shown pose) counts but takes no bits, and an
// unweighted clip keeps its own.
TEST_F(AnimationPlayableTest, AStateMixerCountsWeightedInputsAndMarksOnlyWeightedClips)
{
    AnimationMixerPlayable* state = AnimationMixerPlayable::Create(*graph);
    AnimationClipPlayable* clips[3] = {NewClipPlayable(0.1), NewClipPlayable(0.2), NewClipPlayable(0.3)};
    for (AnimationClipPlayable* leaf : clips)
        ASSERT_TRUE(ConnectPlayables(leaf, state, 0, -1));
    // Connected last, so the pose sits at input 3 behind the three clips, the place the mixer
    // expects it in.
    ASSERT_TRUE(ConnectPlayables(AnimationPosePlayable::Create(*graph), state, 0, -1));
    struct Case
    {
        float weights[4];
        int32_t weighted;
    };
    // Counts are of weights other than 0, whatever their sum. In the second case the pose alone is
    // weighted: the count is 1, yet no clip may receive the bits.
    for (const Case& c : {Case{{1.0f, 0.0f, 0.5f, 0.0f}, 2}, Case{{0.0f, 0.0f, 0.0f, 1.0f}, 1},
                          Case{{0.0f, 0.0f, 0.0f, 0.0f}, 0}, Case{{0.25f, 0.25f, 0.25f, 0.25f}, 4}})
    {
        for (int32_t j = 0; j < 4; ++j)
            state->SetInputWeight(j, c.weights[j]);
        sorvik::IStatePlayable& view = *state;
        EXPECT_EQ(view.CountWeightedInputs(), c.weighted);
        // The qualified call bypasses virtual dispatch and runs the interface's own version.
        // Comparing both holds the mixer's override to the same answer.
        EXPECT_EQ(view.IStatePlayable::CountWeightedInputs(), c.weighted);
        // The bits are set to 64 first, a value that differs from the update message, so a clip
        // that was passed over can be told from one that was marked.
        for (AnimationClipPlayable* leaf : clips)
            leaf->Fields().messageBits = 64;
        view.SetWeightedClipMessages(sorvik::kStateMessageUpdate);
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(clips[j]->Fields().messageBits, c.weights[j] != 0.0f ? sorvik::kStateMessageUpdate : 64)
                << "clip " << j << " of " << c.weighted;
    }
}

TEST_F(AnimationPlayableTest, ALayerMixerEvaluatesOneOverrideLayerStraightAndAnAdditiveOneThroughTheLayers)
{
    AnimationClipPlayable* leaf = NewClipPlayable(0.5);
    AnimationLayerMixerPlayable* layers = AnimationLayerMixerPlayable::Create(*graph);
    ASSERT_TRUE(ConnectPlayables(leaf, layers, 0, -1));
    // Allocate comes after the connection because it makes the layers to match the inputs: one
    // input gives layer 0 and no layer 1.
    layers->Allocate(info);
    ASSERT_NE(layers->GetLayer(0), nullptr);
    EXPECT_EQ(layers->GetLayer(1), nullptr);

    PlayableEvaluationOutput straight = Evaluate(*layers);
    EXPECT_FLOAT_EQ(X(), 0.5f);
    EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 1);
    EXPECT_TRUE(straight.hasRootMotion);

    // The straight path hands the layer its own last result as the values
    // below (the defaults at first), not what the output held before.
    AnimationClipPlayable* keeper = AnimationClipPlayable::Create(*graph);
    keeper->SetClip(&scene.Clip("Other", false));
    // With write defaults off and a clip outside the set, this playable copies whatever it is
    // given as the values below. It therefore exposes what the mixer passed down: 5 from the
    // defaults, not the fixture's 7 or the planted -1.
    keeper->SetWriteDefaults(false);
    keeper->Allocate(info);
    AnimationLayerMixerPlayable* single = AnimationLayerMixerPlayable::Create(*graph);
    ASSERT_TRUE(ConnectPlayables(keeper, single, 0, -1));
    single->Allocate(info);
    out->m_Values->m_PositionValues[0] = {-1.0f, 0.0f, 0.0f, 0.0f};
    Evaluate(*single);
    EXPECT_EQ(X(), 5.0f);

    // Additive over nothing written: the layered path adds the clip's value
    // relative to its start to the base values (the defaults).
    layers->GetLayer(0)->additive = true;
    layers->SetInputWeight(0, 1.0f);
    Evaluate(*layers);
    EXPECT_FLOAT_EQ(X(), 5.0f + 0.5f);
    EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 1);

    // A weight-0 layer is skipped: nothing evaluated, no events.
    AnimationEvent event;
    event.functionName = "Step";
    clip->AddEvent(event);
    // Past its first advance, the clip has no pending first-advance flag, which would make it
    // report even at weight 0.
    leaf->SetEventState(2);
    dynamic_array<AnimatorEventRecord> events(kMemTempAlloc);
    layers->SetInputWeight(0, 0.0f);
    layers->CollectAnimationEvents(events, 1.0f);
    EXPECT_EQ(events.size(), 0u);
    Evaluate(*layers);
    EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 0);
}

// A controller layer's skeleton mask decides which transform values the layer
// may write: a value whose path the mask keeps with a positive weight, or one
// without a path; with no mask, or an empty one, every value.
TEST_F(AnimationPlayableTest, ALayersSkeletonMaskKeepsOnlyTheTransformsOfItsWeightedPaths)
{
    constexpr uint32_t kPath = 0x1234u;
    struct Case
    {
        const char* name;
        uint32_t valuePath;
        bool hasMask;
        std::vector<sorvik::SkeletonMaskElement> elements;
        uint8_t written;
    };
    // Path 7 stands for some other transform. It shows that a mask with entries shuts out an
    // unlisted path, while a mask without entries restricts nothing. The last case has ID 0, which
    // counts as no path and passes whatever the mask lists.
    const Case cases[] = {
        {"NoSkeletonMask", kPath, false, {}, 1},
        {"EmptyMask", kPath, true, {}, 1},
        {"PathWeighted", kPath, true, {{7u, 1.0f}, {kPath, 0.5f}}, 1},
        {"PathAtZeroWeight", kPath, true, {{kPath, 0.0f}}, 0},
        {"PathNotInTheMask", kPath, true, {{7u, 1.0f}}, 0},
        {"ValueWithoutAPath", 0u, true, {{7u, 1.0f}}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share this constant, so the ID is set anew each time, before the mixer is
        // given its layers and allocated.
        constant->m_ValueArray[0].m_ID = c.valuePath;
        // The constants are built in place in the arena, which owns their memory; they must not be
        // deleted.
        auto* controller = new (arena.Allocate(sizeof(sorvik::ControllerConstant), 8)) sorvik::ControllerConstant();
        ASSERT_TRUE(controller->m_LayerArray.Resize(1, arena));
        auto* layer = new (arena.Allocate(sizeof(sorvik::LayerConstant), 8)) sorvik::LayerConstant();
        controller->m_LayerArray[0].Set(layer);
        if (c.hasMask)
        {
            auto* mask = new (arena.Allocate(sizeof(sorvik::SkeletonMask), 8)) sorvik::SkeletonMask();
            layer->m_SkeletonMask.Set(mask);
            ASSERT_TRUE(mask->m_Data.Resize(static_cast<uint32_t>(c.elements.size()), arena));
            for (size_t e = 0; e < c.elements.size(); ++e)
                mask->m_Data[e] = c.elements[e];
        }
        AnimationLayerMixerPlayable* layers = AnimationLayerMixerPlayable::Create(*graph);
        ASSERT_TRUE(ConnectPlayables(NewClipPlayable(0.5), layers, 0, -1));
        // The layer constants have to be known before Allocate, and the fresh mixer per case keeps
        // one case's mask from reaching the next.
        layers->SetLayerConstants(controller);
        layers->Allocate(info);
        Evaluate(*layers);
        EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], c.written);
    }
}

// Builds the ports a state-machine mixer works with: input 0 is the current state, input 1 the
// next and input 2 the pose for interruptions. Each state mixer in turn has one clip at input 0
// and a pose at input 1. The tests move these ports and check which playable ends up where.
class StateMachineMixerTest : public AnimationPlayableTest
{
protected:
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        mixer = AnimationStateMachineMixerPlayable::Create(*graph);
        current = AnimationMixerPlayable::Create(*graph);
        next = AnimationMixerPlayable::Create(*graph);
        pose = AnimationPosePlayable::Create(*graph);
        for (AnimationMixerPlayable* state : {current, next})
        {
            AnimationClipPlayable* leaf = NewClipPlayable(0.5);
            ConnectPlayables(leaf, state, 0, -1);
            ConnectPlayables(AnimationPosePlayable::Create(*graph), state, 0, -1);
            state->SetInputWeight(0, 1.0f);
        }
        ConnectPlayables(current, mixer, 0, -1);
        ConnectPlayables(next, mixer, 0, -1);
        ConnectPlayables(pose, mixer, 0, -1);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        // Clears the flag after the connections above, so a test that finds it set knows that its
        // own calls did it.
        mixer->SetTopologyChanged(false);
    }

    AnimationStateMachineMixerPlayable* mixer = nullptr;
    AnimationMixerPlayable* current = nullptr;
    AnimationMixerPlayable* next = nullptr;
    AnimationPosePlayable* pose = nullptr;
};

TEST_F(StateMachineMixerTest, InterruptingMovesThePoseInAndSwappingPutsTheMixersBack)
{
    // A weight on the next state puts the mixer in the middle of a transition, the situation an
    // interruption breaks into.
    mixer->SetInputWeight(1, 0.4f);
    mixer->Advance(true, true);
    EXPECT_EQ(mixer->GetCurrentSlot(), 0);
    // The pose takes the place of the current state at full weight, and the current mixer waits at
    // input 2 with weight 0. The next state keeps its port, so the blend can go on from the frozen
    // pose.
    EXPECT_EQ(mixer->GetInput(0), pose);
    EXPECT_EQ(mixer->GetInputWeight(0), 1.0f);
    EXPECT_EQ(mixer->GetInput(1), next);
    EXPECT_EQ(mixer->GetInput(2), current);
    EXPECT_EQ(mixer->GetInputWeight(2), 0.0f);
    EXPECT_TRUE(pose->GetCapturedFootIK());
    EXPECT_FALSE(mixer->GetTopologyChanged()) << "moving ports asks for no rebind";
    EXPECT_EQ(mixer->GetOtherStateMixer(0), next);

    // A second interruption while interrupted changes nothing, asked for
    // either way.
    mixer->Advance(true, false);
    {
        ScopedLogCapture log;
        // Calls the inner step directly. The repeat is accepted silently, and the foot IK setting
        // captured at the first interruption stays true although false is passed.
        mixer->BeginInterruption(false);
        EXPECT_TRUE(log.Errors().empty());
    }
    EXPECT_EQ(mixer->GetInput(0), pose);
    EXPECT_EQ(mixer->GetInput(2), current);
    EXPECT_TRUE(pose->GetCapturedFootIK());

    // Ending the interruption: next becomes current, the pose goes back to 2.
    mixer->Advance(false, false);
    EXPECT_EQ(mixer->GetCurrentSlot(), 2);
    // The names current and next stay with the fixture's objects and not with their roles: from
    // here on, the mixer called next holds the current state.
    EXPECT_EQ(mixer->GetInput(0), next);
    EXPECT_EQ(mixer->GetInput(1), current);
    EXPECT_EQ(mixer->GetInput(2), pose);
    EXPECT_EQ(mixer->GetInputWeight(1), 0.0f);
    EXPECT_EQ(mixer->GetInputWeight(2), 0.0f);
    EXPECT_FALSE(pose->GetCapturedFootIK());
    // From slot 0 the mixer moved to input 1 keeps its clips.
    EXPECT_EQ(static_cast<AnimationClipPlayable*>(current->GetInput(0))->GetAnimationClip(), clip);

    // From slot 2 the mixer moved to input 1 lets its clips go.
    mixer->SwapStateMixers();
    EXPECT_EQ(mixer->GetInput(0), current);
    EXPECT_EQ(mixer->GetInput(1), next);
    auto* released = static_cast<AnimationClipPlayable*>(next->GetInput(0));
    // Letting go sets the clip to null, which also makes the bindings stale and takes the input's
    // weight to 0, so the mixer is ready for another state.
    EXPECT_EQ(released->GetAnimationClip(), nullptr);
    EXPECT_TRUE(released->IsStale());
    EXPECT_EQ(next->GetInputWeight(0), 0.0f);
    EXPECT_EQ(next->GetInput(1) != nullptr, true) << "the state's own pose input stays";
}

TEST_F(StateMachineMixerTest, APosePlayableCapturesOnRequestAndPlaysTheCaptureBack)
{
    pose->Allocate(info);
    // A separate output acts as the source, so playing the capture back into the shared output
    // cannot be confused with reading the source.
    PlayableEvaluationOutput source{sorvik::CreateAnimationEvaluationOutput(*constant, true, false, true, arena)};
    sorvik::SetValueArrayMask(*source.output->m_ValueMask, 1);
    source.output->m_Values->m_PositionValues[0] = {3.0f, 0.0f, 0.0f, 0.0f};
    pose->BindEvaluationInfo(info, &source);
    Evaluate(*pose);
    EXPECT_EQ(X(), 0.0f) << "nothing captured without a request";

    pose->RequestCapture();
    pose->BindEvaluationInfo(info, &source);
    EXPECT_FALSE(pose->IsCaptureRequested());
    // Changing the source after the capture proves that the pose holds a copy: playback gives 3
    // and not 4.
    source.output->m_Values->m_PositionValues[0] = {4.0f, 0.0f, 0.0f, 0.0f};
    PlayableEvaluationOutput played = Evaluate(*pose);
    EXPECT_EQ(X(), 3.0f);
    EXPECT_EQ(out->m_ValueMask->m_PositionValues[0], 1);
    EXPECT_TRUE(played.hasRootMotion);
    sorvik::DestroyAnimationEvaluationOutput(source.output, arena);
}

// The layer's state machine (two states, a zero-length transition on a bool)
// run over the real playables: the clip playable takes the state's clip and
// time, and the finished transition moves the next state's mixer to input 0.
TEST_F(StateMachineMixerTest, TheStateMachineDrivesTheRealPlayablesThroughATransition)
{
    // One clip playable per state mixer (each state is one leaf) and its pose.
    auto* machineMixer = AnimationStateMachineMixerPlayable::Create(*graph);
    AnimationMixerPlayable* states[2] = {AnimationMixerPlayable::Create(*graph),
                                         AnimationMixerPlayable::Create(*graph)};
    for (AnimationMixerPlayable* state : states)
    {
        ConnectPlayables(AnimationClipPlayable::Create(*graph), state, 0, -1);
        ConnectPlayables(AnimationPosePlayable::Create(*graph), state, 0, -1);
        ConnectPlayables(state, machineMixer, 0, -1);
        // As the controller builds them: nothing weighted until a state binds.
        state->SetInputWeight(0, 0.0f);
        state->SetInputWeight(1, 0.0f);
    }
    ConnectPlayables(AnimationPosePlayable::Create(*graph), machineMixer, 0, -1);
    machineMixer->SetInputWeight(1, 0.0f);
    machineMixer->SetInputWeight(2, 0.0f);
    // The cast is sound because input 0 of both state mixers was connected to a clip playable
    // above.
    auto clipOf = [](AnimationMixerPlayable* state) { return static_cast<AnimationClipPlayable*>(state->GetInput(0)); };

    // State 0 has one transition to state 1, taken when the bool is true, with a duration of 0, so
    // it can start and finish within one update.
    sorvik_test::TestLayer layer(2);
    layer.Link(layer.State(0).m_TransitionConstantArray,
               {layer.Transition(1, {layer.Condition(1, sorvik_test::kBoolA)}, 0.0f)});
    AnimationClip& other = scene.Clip("Other", false);
    layer.clips = {clip, &other};
    layer.mixers[0] = machineMixer;
    layer.Start();
    layer.input.firstEvaluation = 1;
    layer.Update(0.25f);
    EXPECT_EQ(clipOf(states[0])->GetAnimationClip(), clip);
    // The clip is one second long, so a step of 0.25 s is also a normalized time of 0.25.
    EXPECT_DOUBLE_EQ(clipOf(states[0])->GetTime(), 0.25);
    EXPECT_EQ(clipOf(states[0])->GetStateInfo().m_FullPath, 300);
    EXPECT_FLOAT_EQ(clipOf(states[0])->GetStateInfo().m_NormalizedTime, 0.25f);

    layer.Bool(0) = true;
    layer.Update(0.25f);
    ASSERT_TRUE(layer.output->transitionCompleted);
    EXPECT_EQ(clipOf(states[1])->GetAnimationClip(), &other);
    layer.Update(0.25f);
    // The ports are looked at after one more update. The finished update has already bound the
    // second clip, and by now its mixer has moved to input 0 and the old one to input 1.
    EXPECT_EQ(machineMixer->GetInput(0), states[1]);
    EXPECT_EQ(machineMixer->GetInput(1), states[0]);
    EXPECT_EQ(machineMixer->GetStatePlayable(true), static_cast<sorvik::IStatePlayable*>(states[1]));
    EXPECT_EQ(clipOf(states[0])->GetAnimationClip(), nullptr) << "the old state's clips are let go";
}
} // namespace

namespace
{
// The kind-mask cast must answer as dynamic_cast does for every class pair,
// so that a constructor that forgets its bit (or a subclass that loses its
// base's) shows here rather than as a playable the traversals skip.
template <class T>
void ExpectKindCastAgreesWithDynamicCast(Playable* playable, const char* name)
{
    // Compares addresses, including null: a cast that succeeds on one side and fails on the other
    // does not pass.
    EXPECT_EQ(static_cast<void*>(AnimationPlayableCast<T>(playable)), static_cast<void*>(dynamic_cast<T*>(playable)))
        << name << " as " << typeid(T).name();
}

// The fold over the comma operator runs the check once per class, in the order given.
template <class... Classes>
void ExpectKindCastsAgreeWithDynamicCast(Playable* playable, const char* name)
{
    (ExpectKindCastAgreesWithDynamicCast<Classes>(playable, name), ...);
}
} // namespace

TEST_F(AnimationPlayableTest, TheKindCastAnswersAsDynamicCastForEveryPlayableClass)
{
    // Seven playables against eight classes, the common base among them, make 56 pairs.
    const std::pair<Playable*, const char*> playables[] = {
        {AnimationClipPlayable::Create(*graph), "clip"},
        {AnimationOffsetPlayable::Create(*graph), "offset"},
        {AnimationMixerPlayable::Create(*graph), "mixer"},
        {AnimationPosePlayable::Create(*graph), "pose"},
        {AnimationStateMachineMixerPlayable::Create(*graph), "state machine mixer"},
        {AnimationLayerMixerPlayable::Create(*graph), "layer mixer"},
        {AnimatorControllerPlayable::Create(*graph), "controller"},
    };
    for (const auto& [playable, name] : playables)
    {
        ASSERT_NE(playable, nullptr) << name;
        ExpectKindCastsAgreeWithDynamicCast<AnimationPlayable, AnimationClipPlayable, AnimationOffsetPlayable,
                                            AnimationMixerPlayable, AnimationPosePlayable,
                                            AnimationStateMachineMixerPlayable, AnimationLayerMixerPlayable,
                                            AnimatorControllerPlayable>(playable, name);
    }
    // The static_cast gives the null its type, and the cast must pass it through without looking
    // for a kind mask.
    EXPECT_EQ(AnimationPlayableCast<AnimationPlayable>(static_cast<Playable*>(nullptr)), nullptr);
}
