/*
 * Plays legacy clips through Animation components and checks start, stop, fade, queue, culling and
 * state order by what reaches a transform, the state objects and the log. The fixture gives each
 * test one tower and three clips whose x rises linearly from 0, so an expected x is the end value
 * times wrapped time over clip length. Add makes the component, Play or a load starts a state, and
 * AdvanceTo moves the fake clock and runs the frame phase that samples it. States are built on
 * first request, so some tests call a getter for that side effect alone. The last test carries
 * state from one component to another through a byte buffer.
 */
#include "Runtime/animation/Animation.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// A tower with three legacy clips moving its x position: "Idle" loops over
// [0, 2], "Fire" plays once over [0, 1], "Walk" (default wrap) over [0, 1].
class AnimationComponentTest : public testing::Test
{
protected:
    AnimationComponentTest()
        : tower(scene.Object("Tower"))
        , idle(MakeClip("Idle", kWrapLoop, 2.0f, 10.0f))
        , fire(MakeClip("Fire", kWrapOnce, 1.0f, 5.0f))
        , walk(MakeClip("Walk", kWrapDefault, 1.0f, 3.0f))
    {
    }

    // Builds a clip whose x goes in a straight line from 0 at time 0 to endX at length. Idle
    // (length 2, endX 10) therefore gives 10 * 0.5 / 2 = 2.5 at half a second. The empty path aims
    // the curve at the game object that carries the Animation.
    AnimationClip& MakeClip(const char* name, int32_t wrapMode, float length, float endX)
    {
        AnimationClip& clip = scene.Clip(name);
        clip.SetWrapMode(wrapMode);
        clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(endX, 0.0f, 0.0f), length), "");
        // The scene loaded this clip while it had no curve, so it is loaded again for its time
        // range to take in the new keys.
        clip.OnLoaded(0);
        return clip;
    }

    // Idle comes first in the list and so is the default clip. With the default arguments nothing
    // starts by itself and no state exists yet; the test decides both.
    Animation& Add(int32_t loadMode = 0, bool playAutomatically = false)
    {
        return scene.AddAnimation(tower, {&idle, &fire, &walk}, loadMode, playAutomatically);
    }
    float X() const { return tower.GetTransform()->GetLocalPosition().x; }

    // Must stay the first member: the references below are bound in declaration order to objects
    // this scene creates and owns, and MakeClip already uses it.
    AnimationTestScene scene;
    GameObject& tower;
    AnimationClip& idle;
    AnimationClip& fire;
    AnimationClip& walk;
};

TEST_F(AnimationComponentTest, PlaysDefaultClipOnLoadAndAdvancesInTheFramePhase)
{
    // Loading with mode 1 and automatic play starts Idle inside this call, while the clock still
    // reads 0.
    Animation& animation = Add(1, true);
    AnimationState* state = animation.GetState("Idle");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->IsEnabled());
    EXPECT_TRUE(animation.IsInUpdateList());
    EXPECT_FALSE(animation.IsInPhysicsList());
    scene.AdvanceTo(0.5);
    EXPECT_FLOAT_EQ(X(), 2.5f);
    // Looping past the end wraps.
    scene.AdvanceTo(2.5);
    // In a loop of 2 seconds, 2.5 wraps to 0.5, which gives the same x as the first sample.
    EXPECT_FLOAT_EQ(X(), 2.5f);
}

TEST_F(AnimationComponentTest, StoredClipReferencesToAnotherClassCountAsNoClip)
{
    // Stored data may name any object where a clip belongs; here the game
    // object itself, as the default clip and in the list.
    const PPtr<AnimationClip> foreign(tower.GetInstanceID());
    // Assembled by hand because AddAnimation takes real clips. The fields are filled before
    // OnLoaded, which acts on them.
    auto* animation = NewTestObject<Animation>();
    animation->m_PlayAutomatically = true;
    animation->m_Animations = {PPtr<AnimationClip>(&idle), foreign};
    animation->m_Animation = foreign;
    tower.AddComponentInternal(animation);

    ScopedLogCapture log;
    animation->OnLoaded(1);
    // The list has two entries, but the foreign one yields no state.
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_NE(animation->GetState("Idle"), nullptr);
    EXPECT_FALSE(animation->GetState("Idle")->IsEnabled()) << "no default clip to play";
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(AnimationComponentTest, StatesAreNotBuiltUntilFirstRequest)
{
    Animation& animation = Add();
    // GetStates just returns what has been built, whereas GetStateCount below builds the states
    // and thereby enters the component in the update list. Swapping these checks would make the
    // first one fail.
    EXPECT_TRUE(animation.GetStates().empty());
    EXPECT_FALSE(animation.IsInUpdateList());
    EXPECT_EQ(animation.GetStateCount(), 3);
    EXPECT_TRUE(animation.IsInUpdateList());
}

TEST_F(AnimationComponentTest, QueuedPlayOnIdleLayerStartsCloneAtOnce)
{
    Animation& animation = Add();
    // A queued play only adds an entry. The layer is looked at in the next update, which finds
    // nothing playing and turns the entry into a clone state.
    animation.Play("Fire", kPlayQueued);
    ASSERT_EQ(animation.GetQueue().size(), 1u);
    scene.AdvanceTo(0.1);
    EXPECT_TRUE(animation.GetQueue().empty());
    AnimationState* clone = animation.GetState("Fire - Queued Clone");
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_EQ(clone->GetParentName(), "Fire");
    EXPECT_TRUE(animation.IsPlayingByName("Fire"));
    // Stop by the parent's name reaches the clone; it is deleted afterwards.
    animation.StopByName("Fire");
    // Stopping disables the clone at once but does not remove it. The next frame phase deletes it,
    // hence the further step to 0.2 before the lookup.
    EXPECT_FALSE(animation.IsPlayingByName("Fire"));
    scene.AdvanceTo(0.2);
    EXPECT_EQ(animation.GetState("Fire - Queued Clone"), nullptr);
    // The three states of the clips remain, including the Fire state the clone came from.
    EXPECT_EQ(animation.GetStates().size(), 3u);
}

TEST_F(AnimationComponentTest, QueuedPlayWaitsBehindLoopingStateUntilItStops)
{
    Animation& animation = Add();
    animation.Play("Idle", kStopSameLayer);
    animation.Play("Fire", kPlayQueued);
    // Idle loops and so does not end on its own. Even after two and a half rounds the entry is
    // still waiting.
    scene.AdvanceTo(5.0);
    EXPECT_EQ(animation.GetQueue().size(), 1u);
    animation.StopByName("Idle");
    EXPECT_EQ(animation.GetQueue().size(), 1u); // only entries whose parent is "Idle" go
    // With Idle stopped the layer is free, and this update starts the queued clip.
    scene.AdvanceTo(5.1);
    EXPECT_TRUE(animation.GetQueue().empty());
    EXPECT_TRUE(animation.IsPlayingByName("Fire"));
}

TEST_F(AnimationComponentTest, CrossFadeOfOneThousandthActsAsPlay)
{
    Animation& animation = Add();
    animation.Play("Idle", kStopSameLayer);
    // A fade this short takes effect inside the call: Walk gets full weight and Idle stops without
    // an update in between.
    animation.CrossFadeByName("Walk", 0.001f, kStopSameLayer);
    AnimationState* walkState = animation.GetState("Walk");
    EXPECT_FLOAT_EQ(walkState->GetWeight(), 1.0f);
    EXPECT_FALSE(walkState->IsFading());
    EXPECT_FALSE(animation.GetState("Idle")->IsEnabled());
    // A longer fade fades the others out and keeps them playing meanwhile.
    animation.CrossFadeByName("Idle", 0.5f, kStopSameLayer);
    EXPECT_TRUE(animation.GetState("Idle")->IsFading());
    EXPECT_TRUE(walkState->IsEnabled());
    EXPECT_TRUE(walkState->IsFading());
}

TEST_F(AnimationComponentTest, StopAllModeReachesEveryLayerStopSameLayerOnlyOne)
{
    Animation& animation = Add();
    // Idle now sits on a different layer from Walk, so playing Walk with kStopSameLayer leaves it
    // running. Fire with kStopAll then ends both.
    animation.GetState("Idle")->SetLayer(1);
    animation.Play("Idle", kStopSameLayer);
    animation.Play("Walk", kStopSameLayer);
    EXPECT_TRUE(animation.GetState("Idle")->IsEnabled());
    animation.Play("Fire", kStopAll);
    EXPECT_FALSE(animation.GetState("Idle")->IsEnabled());
    EXPECT_FALSE(animation.GetState("Walk")->IsEnabled());
    EXPECT_TRUE(animation.GetState("Fire")->IsEnabled());
}

TEST_F(AnimationComponentTest, PlayingAnEnabledStateKeepsItsTime)
{
    Animation& animation = Add();
    animation.Play("Idle", kStopSameLayer);
    scene.AdvanceTo(0.5);
    // Lowered so that the second Play has a visible effect: it brings the weight back to 1 while
    // the time stays at 0.5.
    animation.GetState("Idle")->SetWeight(0.2f);
    animation.Play("Idle", kStopSameLayer);
    EXPECT_DOUBLE_EQ(animation.GetState("Idle")->GetTime(), 0.5);
    EXPECT_FLOAT_EQ(animation.GetState("Idle")->GetWeight(), 1.0f);
}

TEST_F(AnimationComponentTest, UnknownNameLogsAndChangesNothing)
{
    Animation& animation = Add();
    animation.Play("Idle", kStopSameLayer);
    ScopedLogCapture log;
    // The name is asked for with kStopAll on purpose: a failed lookup must not stop Idle, and the
    // queued variant below must not leave an entry behind.
    animation.Play("Jump", kStopAll);
    animation.Play("Jump", kPlayQueued);
    EXPECT_TRUE(animation.GetState("Idle")->IsEnabled());
    EXPECT_TRUE(animation.GetQueue().empty());
    const std::string expected = "The animation state Jump could not be played because it couldn't be found!\n"
                                 "Please attach an animation clip with the name 'Jump' or call this function only "
                                 "for existing animations.";
    // One message for each of the two failed calls.
    EXPECT_EQ(log.Count(expected), 2u);
}

TEST_F(AnimationComponentTest, NonLegacyClipIsSkippedWithWarning)
{
    AnimationClip& notLegacy = scene.Clip("NotLegacy", false);
    Animation& animation = scene.AddAnimation(tower, {&idle, &notLegacy});
    tower.SetName("Tower");
    // Capture has to start before GetStateCount, because the warning is logged while the states
    // are built.
    ScopedLogCapture log;
    EXPECT_EQ(animation.GetStateCount(), 1);
    // The skipped clip still counts as a listed clip; it just has no state.
    EXPECT_EQ(animation.GetClipCount(), 2);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0],
              "The AnimationClip 'NotLegacy' used by the Animation component 'Tower' must be marked as Legacy.");
    ASSERT_EQ(log.Entries().size(), 1u);
    // The log entry points at the clip that needs changing, not at the component that uses it.
    EXPECT_EQ(log.Entries()[0].instanceID, notLegacy.GetInstanceID());
}

TEST_F(AnimationComponentTest, StateIndexFollowsSortedOrderAndRejectsOutOfRange)
{
    Animation& animation = Add();
    // A higher layer sorts to the front. Walk and Idle share a lower layer and come out in that
    // order, although Idle was listed first.
    animation.GetState("Fire")->SetLayer(2);
    ASSERT_NE(animation.GetStateAtIndex(0), nullptr);
    EXPECT_EQ(animation.GetStateAtIndex(0)->GetName(), "Fire");
    EXPECT_EQ(animation.GetStateAtIndex(1)->GetName(), "Walk");
    EXPECT_EQ(animation.GetStateAtIndex(2)->GetName(), "Idle");
    // An index just outside either end of 0 to 2 gives null.
    EXPECT_EQ(animation.GetStateAtIndex(-1), nullptr);
    EXPECT_EQ(animation.GetStateAtIndex(3), nullptr);
}

TEST_F(AnimationComponentTest, OnceClipLeavesLastKeyThenDisablesWithWeightRestored)
{
    Animation& animation = Add();
    animation.Play("Fire", kStopSameLayer);
    scene.AdvanceTo(0.5);
    EXPECT_FLOAT_EQ(X(), 2.5f);
    // The clock jumps past the end at 1.0. That same update still writes the last key and then
    // switches the state off.
    scene.AdvanceTo(1.5);
    AnimationState* state = animation.GetState("Fire");
    EXPECT_FLOAT_EQ(X(), 5.0f); // the last key, written in the update it ended
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_FLOAT_EQ(state->GetWeight(), 0.0f);
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.0f);
    // Nothing samples afterwards.
    tower.GetTransform()->SetLocalPosition(Vector3f());
    // The position was cleared by hand just before, so a further sample of the last key would show
    // up as 5.
    scene.AdvanceTo(2.0);
    EXPECT_FLOAT_EQ(X(), 0.0f);
}

TEST_F(AnimationComponentTest, PhysicsComponentsRunInTheFixedSlotOnly)
{
    Animation& animation = Add();
    animation.m_AnimatePhysics = true;
    animation.Play("Idle", kStopSameLayer);
    animation.OnLoaded(0); // re-register with the new setting
    EXPECT_TRUE(animation.IsInPhysicsList());
    scene.AdvanceTo(0.5); // a frame phase: the physics list is not walked
    EXPECT_FLOAT_EQ(X(), 0.0f);
    // These checks ask only that both slots are filled; neither is run here.
    EXPECT_NE(GetPlayerLoopSlot(39), nullptr);
    EXPECT_NE(GetPlayerLoopSlot(61), nullptr);
}

TEST_F(AnimationComponentTest, CulledComponentWithoutRenderersNeverUpdates)
{
    Animation& animation = Add();
    animation.m_CullingType = kCullBasedOnRenderers;
    animation.Play("Idle", kStopSameLayer);
    animation.OnLoaded(0);
    // With no renderer below the tower nothing can report it visible, so it stays out of the list
    // even though Idle was played.
    EXPECT_FALSE(animation.IsInUpdateList());
    // Stands in for the report a renderer would make.
    animation.SetVisible(true);
    EXPECT_TRUE(animation.IsInUpdateList());
}

// Culled by renderers: the component animates while any renderer of its
// hierarchy is visible, catches up in the frame one becomes visible, and lets
// go of a renderer that is destroyed.
TEST_F(AnimationComponentTest, CulledComponentFollowsItsRenderersVisibility)
{
    // The renderers are attached before the states are built, since that is when the component
    // looks for the ones to observe.
    std::vector<AnimatedTestRenderer*> renderers;
    for (const char* name : {"Body", "Flag"})
    {
        GameObject& part = scene.Object(name, &tower);
        renderers.push_back(NewTestObject<AnimatedTestRenderer>());
        part.AddComponentInternal(renderers.back());
    }
    AnimatedTestRenderer& body = *renderers[0];
    AnimatedTestRenderer& flag = *renderers[1];
    Animation& animation = Add();
    animation.m_CullingType = kCullBasedOnRenderers;
    animation.Play("Idle", kStopSameLayer); // builds the states and observes
    ASSERT_EQ(animation.GetObservedRenderers().size(), 2u);
    EXPECT_FALSE(animation.IsInUpdateList());

    // The clock is set directly rather than through AdvanceTo, so no frame phase runs and a change
    // of x can come only from the visibility call.
    scene.m_Clock.m_Time = 0.5;
    body.BecameVisible();
    EXPECT_TRUE(animation.IsInUpdateList());
    EXPECT_FLOAT_EQ(X(), 2.5f); // updated at once, not in the next frame
    flag.BecameVisible();
    flag.BecameInvisible(); // the body still shows
    EXPECT_TRUE(animation.IsInUpdateList());
    body.BecameInvisible();
    EXPECT_FALSE(animation.IsInUpdateList());
    // A frame phase runs at 1.0, but the component is out of the list and x keeps its value from
    // 0.5.
    scene.AdvanceTo(1.0);
    EXPECT_FLOAT_EQ(X(), 2.5f);

    flag.BecameVisible();
    // The state catches up with the clock at once: 10 * 1.0 / 2 = 5.
    EXPECT_FLOAT_EQ(X(), 5.0f);
    // Flag is the one visible renderer at this point, so destroying it also makes the component
    // invisible and takes it off the list.
    DestroyTransformObject(flag.GetGameObject());
    EXPECT_EQ(animation.GetObservedRenderers(), std::vector<Renderer*>{&body});
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.IsInUpdateList());
    // A reload observes the hierarchy again; without culling nothing is observed.
    body.BecameVisible();
    animation.OnLoaded(0);
    // Flag is gone, which leaves Body, and Body was made visible before the reload.
    EXPECT_EQ(animation.GetObservedRenderers().size(), 1u);
    EXPECT_TRUE(animation.IsInUpdateList());
    animation.m_CullingType = kCullAlwaysAnimate;
    animation.OnLoaded(0);
    EXPECT_TRUE(animation.GetObservedRenderers().empty());
    body.BecameInvisible(); // no longer heard
    EXPECT_TRUE(animation.IsInUpdateList());
}

TEST_F(AnimationComponentTest, DisabledOrDestroyedComponentsLeaveTheListDuringTheWalk)
{
    GameObject& other = scene.Object("Other");
    Animation& first = Add();
    Animation& second = scene.AddAnimation(other, {&idle});
    first.Play("Idle", kStopSameLayer);
    second.Play("Idle", kStopSameLayer);
    first.SetEnabled(false);
    EXPECT_FALSE(first.IsInUpdateList());
    // Both components share the Idle clip, so the tower staying at 0 while Other reaches 2.5 shows
    // that disabling acts on the component and not on the clip.
    scene.AdvanceTo(0.5);
    EXPECT_FLOAT_EQ(X(), 0.0f);
    EXPECT_FLOAT_EQ(other.GetTransform()->GetLocalPosition().x, 2.5f);
    first.SetEnabled(true);
    EXPECT_TRUE(first.IsInUpdateList());
}

TEST_F(AnimationComponentTest, RewindResetsTimeButNotWeight)
{
    Animation& animation = Add();
    animation.Play("Idle", kStopSameLayer);
    scene.AdvanceTo(0.75);
    // Only the time goes back to 0. The state keeps its weight and goes on playing until StopAll.
    animation.RewindByName("Idle");
    EXPECT_DOUBLE_EQ(animation.GetState("Idle")->GetTime(), 0.0);
    EXPECT_FLOAT_EQ(animation.GetState("Idle")->GetWeight(), 1.0f);
    EXPECT_TRUE(animation.IsAnyPlaying());
    animation.StopAll();
    EXPECT_FALSE(animation.IsAnyPlaying());
}
} // namespace

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/animation/AnimationStateNetworkProvider.h"

namespace
{
TEST_F(AnimationComponentTest, NetworkProviderWritesAndReadsTwelveByteRecords)
{
    Animation& animation = Add();
    IAnimationStateNetworkProvider* provider = ModuleRegistry::AnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(provider->GetStateCount(animation), 3);
    animation.Play("Idle", kStopSameLayer);
    scene.AdvanceTo(0.5);
    // One 12-byte record for each state, 36 bytes for three. The count passed to WriteStates and
    // ReadStates has to fit this size.
    uint8_t buffer[3 * 12];
    provider->WriteStates(animation, buffer, 3);
    Animation& copy = scene.AddAnimation(scene.Object("Copy"), {&idle, &fire, &walk});
    // Called for its side effect: it builds the copy's states, so that there is something to read
    // into.
    provider->GetStateCount(copy);
    copy.GetStateAtIndex(0); // both sides in the sorted order the sender sampled in
    provider->ReadStates(copy, buffer, 3);
    // The states are compared by index, which works only while both components hold them in the
    // same order.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy.GetStates()[i]->IsEnabled(), animation.GetStates()[i]->IsEnabled());
        EXPECT_EQ(copy.GetStates()[i]->GetWeight(), animation.GetStates()[i]->GetWeight());
        EXPECT_DOUBLE_EQ(copy.GetStates()[i]->GetTime(), animation.GetStates()[i]->GetTime());
    }
    EXPECT_TRUE(copy.GetState("Idle")->IsEnabled());
    EXPECT_DOUBLE_EQ(copy.GetState("Idle")->GetTime(), 0.5);
}
} // namespace
