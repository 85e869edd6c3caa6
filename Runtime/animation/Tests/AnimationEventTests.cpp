/*
 * Drives animation events through legacy Animation components and through the Animator's firing
 * function, and compares the deliveries with an expected text log. A recorder replaces the shared
 * delivery function while a fixture lives, notes the receiver's component index and the function
 * name, and then runs the test's own action. Legacy tests build a clip, add the Animation before
 * the behaviours, play it and move the scene's clock; Animator tests fill a record with a time
 * window and fire it directly. Several actions change the clip, the state or the component during
 * delivery, to check that the running walk copes with it.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/services/ObjectDestruction.h"

namespace
{
const TestClassRegistration s_RegisterEventBehaviours(&MonoBehaviour::RegisterClass);

using EventLog = std::vector<std::string>;

// Records "<behaviour position>:<function>" per delivery and runs the test's
// action inside the handler.
struct EventRecorder
{
    // Keeps the delivery function that was set before, so that the destructor can put it back for
    // later tests. s_Current is not set here but by the fixture; Deliver dereferences it without a
    // check, so it has to be set before the first event fires.
    EventRecorder() { previous = AnimationEvent::SetDeliveryFunction(&Deliver); }
    ~EventRecorder()
    {
        AnimationEvent::SetDeliveryFunction(previous);
        s_Current = nullptr;
    }
    static bool Deliver(MonoBehaviour& behaviour, const AnimationEvent& event, const AnimationEventSender& from)
    {
        EventRecorder& self = *s_Current;
        AnimationState* sender = from.state;
        // Without clip info the entry is "state", or "none" when there is no state either. With
        // clip info it joins path and clip ID, so 31 and 17 give "animator 31 17".
        self.senders.push_back(from.clipInfo == nullptr ? std::string(sender != nullptr ? "state" : "none")
                                                        : "animator " + std::to_string(from.stateInfo->m_FullPath) +
                                                              " " + std::to_string(from.clipInfo->m_ClipInstanceID));
        const GameObject* gameObject = behaviour.GetGameObject();
        // The index counts the object's other components too. A behaviour added after an Animation
        // is logged as 2, and one on an object without an Animation as 1, which is why the
        // Animator tests expect "1:" entries.
        self.log.push_back(std::to_string(gameObject->GetComponentIndex(&behaviour)) + ":" +
                           event.functionName.c_str());
        // The delivery is already logged at this point, so its entry stands whatever the action
        // does to the clip or component. This action takes the state by reference and is therefore
        // skipped when there is none; animatorAction needs no state.
        if (self.action && sender != nullptr)
            self.action(event, *sender);
        if (self.animatorAction)
            self.animatorAction(event);
        return true;
    }
    AnimationEvent::DeliveryFunction previous;
    EventLog log;
    EventLog senders;
    std::function<void(const AnimationEvent&, AnimationState&)> action;
    std::function<void(const AnimationEvent&)> animatorAction;
    static inline EventRecorder* s_Current = nullptr;
};

class AnimationEventTest : public testing::Test
{
protected:
    AnimationEventTest()
        : tower(scene.Object("Tower"))
    {
        EventRecorder::s_Current = &recorder;
    }

    // A clip over [0, 1] with the events (time, name).
    AnimationClip& MakeClip(const char* name, int32_t wrapMode, std::vector<std::pair<float, const char*>> events)
    {
        AnimationClip& clip = scene.Clip(name);
        clip.SetWrapMode(wrapMode);
        // The curve moves x from 0 to 1 within one second. That gives the clip its range and makes
        // x equal to the clip time, which the test that disables a component uses to see how far
        // the other object got.
        clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), 1.0f), "");
        for (const auto& [time, function] : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = core::string(function);
            clip.AddEvent(event);
        }
        clip.OnLoaded(0);
        return clip;
    }
    MonoBehaviour& AddBehaviour()
    {
        auto* behaviour = NewTestObject<MonoBehaviour>();
        tower.AddComponentInternal(behaviour);
        return *behaviour;
    }

    // Members are destroyed in reverse order, so the recorder outlives the scene and a delivery
    // during the scene's teardown would still find it. The scene in turn has to come before tower,
    // which is initialized from it.
    EventRecorder recorder;
    AnimationTestScene scene;
    GameObject& tower;
};

TEST_F(AnimationEventTest, LoopFiresToTheEndThenFromTheStart)
{
    AnimationClip& clip = MakeClip("Walk", kWrapLoop, {{0.2f, "A"}, {0.8f, "B"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    animation.Play("Walk", kStopSameLayer);
    scene.AdvanceTo(0.5);
    EXPECT_EQ(recorder.log, (EventLog{"2:A"}));
    EXPECT_EQ(recorder.senders, (EventLog{"state"}));
    // Going from 0.5 to 1.3 passes B at 0.8, wraps at 1 and passes A at 0.2 a second time, which
    // leaves a wrapped time of 0.3.
    scene.AdvanceTo(1.3);
    EXPECT_EQ(recorder.log, (EventLog{"2:A", "2:B", "2:A"}));
    EXPECT_NEAR(animation.GetState("Walk")->GetWrappedTime(), 0.3f, 1e-5f);
}

TEST_F(AnimationEventTest, PingPongFiresRangeEndEventOncePerBounce)
{
    AnimationClip& clip = MakeClip("Swing", kWrapPingPong, {{1.0f, "End"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    animation.Play("Swing", kStopSameLayer);
    // The steps straddle each turn. 0.9 to 1.1 and 2.9 to 3.1 cross the clip's end and fire once
    // each, not once per direction; 1.9 to 2.1 turns at the start, where there is no event.
    for (const double time : {0.9, 1.1, 1.9, 2.1, 2.9, 3.1, 3.5})
        scene.AdvanceTo(time);
    EXPECT_EQ(recorder.log, (EventLog{"2:End", "2:End"}));
}

TEST_F(AnimationEventTest, SetTimeInHandlerEndsTheSegment)
{
    AnimationClip& clip = MakeClip("Fire", kWrapLoop, {{0.2f, "A"}, {0.4f, "B"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    animation.Play("Fire", kStopSameLayer);
    // The advance to 0.5 would also reach B at 0.4. Because A's handler moves the state to 0.1,
    // the rest of the segment is dropped, and the state stays at 0.1 instead of going on to 0.5.
    recorder.action = [](const AnimationEvent& event, AnimationState& state)
    {
        if (std::string(event.functionName.c_str()) == "A")
            state.SetTime(0.1);
    };
    scene.AdvanceTo(0.5);
    EXPECT_EQ(recorder.log, (EventLog{"2:A"}));
    EXPECT_FLOAT_EQ(animation.GetState("Fire")->GetWrappedTime(), 0.1f);
}

// The clip's events change under the walk: it goes on over the list the
// clip holds after the handler, never over the one it held before.
TEST_F(AnimationEventTest, HandlerThatReloadsTheClipWithFewerEventsEndsTheWalk)
{
    AnimationClip& clip = MakeClip("Walk", kWrapLoop, {{0.1f, "A"}, {0.2f, "B"}, {0.3f, "C"}});
    AnimationClip& plain = MakeClip("Walk", kWrapLoop, {});
    // The event-free clip is serialized up front, so that the handler can read it over the playing
    // clip. The list then shrinks from three events to none while A is being delivered, and B and
    // C must not fire.
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { plain.Transfer(t); });
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    animation.Play("Walk", kStopSameLayer);
    recorder.action = [&](const AnimationEvent&, AnimationState&)
    {
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { clip.Transfer(t); });
        clip.OnLoaded(0);
    };
    scene.AdvanceTo(0.5);
    EXPECT_EQ(recorder.log, (EventLog{"2:A"}));
    EXPECT_TRUE(clip.GetEvents().empty());
}

TEST_F(AnimationEventTest, SpeedZeroFiresNothingAndInactiveObjectsReceiveNothing)
{
    AnimationClip& clip = MakeClip("Idle", kWrapLoop, {{0.0f, "Start"}, {0.5f, "Mid"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    animation.Play("Idle", kStopSameLayer);
    animation.GetState("Idle")->SetSpeed(0.0f);
    // At speed 0 the clip time doesn't move, so not even the event at time 0, where the state
    // stands, is fired.
    scene.AdvanceTo(0.75);
    EXPECT_TRUE(recorder.log.empty());
    AnimationEvent event;
    event.functionName = core::string("Direct");
    tower.SetActive(false);
    // Firing directly leaves playback out of it, so the false result doesn't depend on a clip time
    // or on a state, which is null here.
    EXPECT_FALSE(AnimationEvent::FireEvent(event, animation, nullptr));
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(AnimationEventTest, EveryBehaviourIsCalledInComponentOrder)
{
    AnimationClip& clip = MakeClip("Walk", kWrapLoop, {{0.25f, "Step"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    AddBehaviour();
    animation.Play("Walk", kStopSameLayer);
    scene.AdvanceTo(0.5);
    EXPECT_EQ(recorder.log, (EventLog{"2:Step", "3:Step"}));
}

TEST_F(AnimationEventTest, HandlerThatDisablesItsComponentLeavesTheWalkIntact)
{
    GameObject& other = scene.Object("Other");
    AnimationClip& clip = MakeClip("Walk", kWrapLoop, {{0.25f, "Stop"}});
    Animation& first = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    // This second component shares the clip, but its object has no behaviour, so it adds nothing
    // to the log. Its x of 0.5 shows that it was still updated although the first one left the
    // update list in the same pass.
    Animation& second = scene.AddAnimation(other, {&clip});
    first.Play("Walk", kStopSameLayer);
    second.Play("Walk", kStopSameLayer);
    recorder.action = [&first](const AnimationEvent&, AnimationState&) { first.SetEnabled(false); };
    scene.AdvanceTo(0.5);
    EXPECT_EQ(recorder.log, (EventLog{"2:Stop"}));
    EXPECT_FALSE(first.IsInUpdateList());
    EXPECT_TRUE(second.IsInUpdateList());
    EXPECT_FLOAT_EQ(other.GetTransform()->GetLocalPosition().x, 0.5f);
    scene.AdvanceTo(0.75);
    EXPECT_EQ(recorder.log.size(), 1u);
}

TEST_F(AnimationEventTest, HandlerThatQueuesAPlayAddsTheCloneSafely)
{
    AnimationClip& clip = MakeClip("Walk", kWrapOnce, {{0.25f, "Queue"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    AddBehaviour();
    animation.Play("Walk", kStopSameLayer);
    recorder.action = [&animation](const AnimationEvent&, AnimationState&)
    {
        // Queuing the clip that is already playing adds a second state while the events of the
        // first are still being walked, hence the two states counted below.
        animation.Play("Walk", kPlayQueued);
        animation.GetStateAtIndex(0); // sorts the states inside the walk
    };
    scene.AdvanceTo(0.5);
    EXPECT_EQ(recorder.log, (EventLog{"2:Queue"}));
    EXPECT_EQ(animation.GetStates().size(), 2u);
    scene.AdvanceTo(1.5); // the original ends, the clone starts behind it
    EXPECT_TRUE(animation.IsPlayingByName("Walk"));
}
// Animator firing over a looping clip of length 1 (the default muscle clip's
// range) with events at 0, 0.1, 0.9 and 1.
struct AnimatorFiringCase
{
    const char* name;
    float from;
    float to;
    float direction;
    // Decides whether an event at time 0 fires when the window wraps: 0.8 to 1.2 gives E0.9, E1,
    // E0.1 without it and E0.9, E1, E0, E0.1 with it.
    bool fireAtLoopStart;
    bool looping;
    EventLog expected;
};
// A window leaves out its start and includes its end: 0 to 0.9 skips E0 but fires E0.9, and
// backward from 0.95 to 0.1 still fires E0.1. Times that run against the direction, or don't move,
// fire nothing. In the far case floats are 0.0625 apart, so 1000001.2 is stored as 1000001.1875;
// its fraction of 0.1875 is still past E0.1.
const AnimatorFiringCase kAnimatorFiringCases[] = {
    {"AcrossTheLoop", 0.8f, 1.2f, 1.0f, false, true, {"1:E0.9", "1:E1", "1:E0.1"}},
    {"AcrossTheLoopWithStartEvents", 0.8f, 1.2f, 1.0f, true, true, {"1:E0.9", "1:E1", "1:E0", "1:E0.1"}},
    {"NotLoopingStopsAtTheEnd", 0.8f, 1.2f, 1.0f, false, false, {"1:E0.9", "1:E1"}},
    {"UpperBoundInclusive", 0.0f, 0.9f, 1.0f, false, true, {"1:E0.1", "1:E0.9"}},
    {"Backward", 0.95f, 0.1f, -1.0f, false, true, {"1:E0.9", "1:E0.1"}},
    {"ForwardTimesWithBackwardDirection", 0.2f, 0.95f, -1.0f, false, true, {}},
    {"SameTime", 0.5f, 0.5f, 1.0f, true, true, {}},
    {"FarIntoPlay", 1000000.5f, 1000001.2f, 1.0f, false, true, {"1:E0.9", "1:E1", "1:E0.1"}},
};

class AnimatorFiringTest : public AnimationEventTest, public testing::WithParamInterface<AnimatorFiringCase>
{
};

TEST_P(AnimatorFiringTest, FiresTheWindow)
{
    const AnimatorFiringCase& c = GetParam();
    AnimationClip& clip = MakeClip("Run", kWrapLoop, {{0.0f, "E0"}, {0.1f, "E0.1"}, {0.9f, "E0.9"}, {1.0f, "E1"}});
    // Writing gives the clip its default muscle clip: length 1.
    WriteWith([&](DirectBinaryWrite& t) { clip.Transfer(t); });
    ASSERT_NE(clip.GetMuscleClip(), nullptr);
    // Looping is switched here, on the muscle clip. The wrap mode is kWrapLoop in every case,
    // including the one that stops at the end, so it isn't what decides.
    clip.GetMuscleClip()->m_LoopTime = c.looping;
    ASSERT_EQ(clip.GetLength(), 1.0f);
    MonoBehaviour& animator = AddBehaviour();
    AnimatorEventRecord record;
    record.clip = &clip;
    record.previousTime = c.from;
    record.time = c.to;
    record.stateInfo.m_FullPath = 31;
    record.clipInfo.m_ClipInstanceID = 17;
    record.direction = c.direction;
    record.fireAtLoopStart = c.fireAtLoopStart;
    AnimationClip::FireAnimationEvents(clip, record, animator);
    EXPECT_EQ(recorder.log, c.expected);
    // Handlers hear of the Animator's state and clip, never of a legacy state.
    EXPECT_EQ(recorder.senders, EventLog(c.expected.size(), "animator 31 17"));
}

// The case name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Animation, AnimatorFiringTest, testing::ValuesIn(kAnimatorFiringCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(AnimationEventTest, AnimatorHandlerThatAddsEventsDoesNotDerailTheWalk)
{
    AnimationClip& clip = MakeClip("Hit", kWrapLoop, {{0.2f, "A"}, {0.4f, "B"}});
    WriteWith([&](DirectBinaryWrite& t) { clip.Transfer(t); });
    MonoBehaviour& animator = AddBehaviour();
    // Each call adds events before and after the current one, moving the list.
    recorder.animatorAction = [&](const AnimationEvent& event)
    {
        // Bounds the growth if the walk should ever run on into the added events: the list goes 2,
        // 10, 18, 26, 34, 42, and then the handler stops adding.
        if (clip.GetEvents().size() > 40)
            return;
        for (int i = 0; i < 8; ++i)
        {
            AnimationEvent late;
            late.time = 0.9f;
            late.functionName = core::string("Late");
            clip.AddEvent(late);
        }
        // The event is read again after the list has grown, so the reference handed to the handler
        // has to stay valid when the clip's storage moves.
        EXPECT_FALSE(event.functionName.empty());
    };
    AnimatorEventRecord record;
    record.previousTime = 0.0f;
    record.time = 0.5f;
    AnimationClip::FireAnimationEvents(clip, record, animator);
    // The late events sit at 0.9, outside the window that ends at 0.5, so only the two original
    // events are delivered, once each.
    EXPECT_EQ(recorder.log, (EventLog{"1:A", "1:B"}));
}
} // namespace

namespace
{
// A handler that destroys its own behaviour and game object at once, the way a
// script's DestroyImmediate does: both are refused with their messages, both
// stay, and the clip's later event still fires.
TEST_F(AnimationEventTest, ImmediateDestructionInsideAHandlerIsRefused)
{
    RegisterObjectDestructionServices();
    // Undoes the registration when the test body is left, including the early return of a failed
    // ASSERT, so that the services don't stay registered for other tests.
    struct Unregister
    {
        ~Unregister() { UnregisterObjectDestructionServices(); }
    } unregister;
    AnimationClip& clip = MakeClip("Walk", kWrapLoop, {{0.25f, "Vanish"}, {0.5f, "Later"}});
    Animation& animation = scene.AddAnimation(tower, {&clip});
    MonoBehaviour& behaviour = AddBehaviour();
    animation.Play("Walk", kStopSameLayer);
    // The IDs are taken before playing, so that survival can be checked by lookup. Going through
    // the references first would touch freed memory if the destruction had gone ahead.
    const InstanceID behaviourID = behaviour.GetInstanceID();
    const InstanceID towerID = tower.GetInstanceID();
    recorder.action = [&](const AnimationEvent& event, AnimationState&)
    {
        // Only the first event tries to destroy anything. Without this test "Later" would try
        // again, and the log would hold four errors instead of two.
        if (event.functionName != "Vanish")
            return;
        DestroyObjectByRules(&behaviour);
        DestroyObjectByRules(&tower);
    };
    ScopedLogCapture log;
    scene.AdvanceTo(0.75);
    // The messages come in the order of the calls, first for the component and then for the game
    // object.
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{
                  "Destroying components immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead.",
                  "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead."}));
    ASSERT_NE(FindInstanceIDInMemory(behaviourID), nullptr);
    ASSERT_NE(FindInstanceIDInMemory(towerID), nullptr);
    EXPECT_EQ(behaviour.GetGameObject(), &tower);
    EXPECT_EQ(recorder.log, (EventLog{"2:Vanish", "2:Later"}));
}
} // namespace
