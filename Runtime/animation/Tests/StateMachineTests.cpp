/*
 * Runs the state machine's transition, selector and update functions on small hand-built layers
 * and checks what they leave in the memory, output and mixer records. A typical test shapes the
 * constant data first (states, transition lists, selectors, the default state), then calls Start,
 * then sets parameters and steps time with Update; layer.Memory() is read or written only after
 * Start. Bools and triggers share one array: slots 0 and 1 drive kBoolA and kBoolB, slots 2 and 3
 * drive kTriggerA and kTriggerB. State carries over from one Update to the next, so the order of
 * parameter changes and updates within a test matters.
 */
#include "Runtime/animation/sorvik/StateMachine.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/StateMachineTestLayer.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

using namespace sorvik;
using namespace sorvik_test;

namespace
{
// ---- Transitions -------------------------------------------------------------------

struct ExitTimeCase
{
    const char* name;
    // Below 1 it is a point that comes round in every loop; above 1 it is an absolute time that is
    // crossed once.
    float exitTime;
    // Normalised state times before and after the step; the whole part counts finished loops, the
    // fraction is the place within the loop.
    float previous;
    float current;
    bool passes;
    // How far the current time lies beyond the crossing point, 0 when nothing was crossed.
    float overshoot;
};
const ExitTimeCase kExitTimeCases[] = {
    {"InsideOneLoop", 0.75f, 1.7f, 1.8f, true, 0.05f},
    {"AcrossALoopBoundary", 0.75f, 1.95f, 2.8f, true, 0.05f},
    {"NotYetReachedAfterTheBoundary", 0.75f, 1.95f, 2.1f, false, 0.0f},
    {"AbsoluteExitTimeCrossed", 2.5f, 2.4f, 2.6f, true, 0.1f},
    {"AbsoluteExitTimeOnlyOnce", 2.5f, 2.6f, 3.6f, false, 0.0f},
};
class ExitTimeTest : public testing::TestWithParam<ExitTimeCase>
{
};
TEST_P(ExitTimeTest, PassesWhenTheNormalisedTimeCrossesTheExitTime)
{
    const ExitTimeCase& c = GetParam();
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    transition.m_ExitTime = c.exitTime;
    TransitionResult result;
    // The transition has no conditions, so the exit time alone decides and the last argument can
    // stay empty.
    EXPECT_EQ(EvaluateTransition(transition, {c.previous, c.current}, result, {}), c.passes);
    // Checked for the failing rows too, which must leave the overshoot at 0.
    EXPECT_NEAR(result.overshoot, c.overshoot, 1e-5f);
}
// Googletest builds the test names from these strings, so a row's name has to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Animation, ExitTimeTest, testing::ValuesIn(kExitTimeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(StateMachineConditionTest, ModesTestTheTypesTheyAccept)
{
    TestLayer layer(1);
    layer.parameters->m_IntValues[0] = 3;
    layer.parameters->m_FloatValues[0] = 0.5f;
    layer.Bool(0) = true;
    struct Case
    {
        uint32_t mode;
        uint32_t id;
        float threshold;
        bool expected;
    };
    // Expected results for int 3, float 0.5 and bool true. Mode 6 holds for the int at threshold
    // 3.0 and not at 2.5, yet it fails for the float even though 0.5 equals its threshold: a mode
    // given a type it does not accept yields false instead of comparing. Modes 1 and 2 give
    // opposite answers for the same bool.
    const Case cases[] = {
        {6, kIntParam, 3.0f, true},  {3, kIntParam, 2.5f, true},   {6, kIntParam, 2.5f, false},
        {7, kIntParam, 2.5f, true},  {4, kFloatParam, 1.0f, true}, {6, kFloatParam, 0.5f, false},
        {1, kBoolA, 0.0f, true},     {2, kBoolA, 0.0f, false},     {1, kFloatParam, 0.0f, false},
        {5, kIntParam, 0.0f, false}, {0, kBoolA, 0.0f, false},     {1, 0x99, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        const ConditionConstant condition{c.mode, c.id, c.threshold, 0.0f};
        EXPECT_EQ(EvaluateCondition(condition, layer.values, layer.parameters), c.expected)
            << "mode " << c.mode << " id " << c.id;
    }
    // With neither an exit time nor a condition a transition must not fire, even over a whole loop
    // from 0 to 1; otherwise a blank entry would leave its state at once.
    TransitionConstant neither;
    TransitionResult result;
    EXPECT_FALSE(EvaluateTransition(neither, {0.0f, 1.0f}, result, {layer.values, layer.parameters}));
}

// The condition holds in both passes, so the flag alone decides whether state 0 may start a
// cross-fade to itself. Each pass builds a new layer, which keeps a transition started in one pass
// out of the other.
TEST(StateMachineTransitionTest, SelfTransitionNeedsItsFlagWhileNothingRuns)
{
    for (bool canTransitionToSelf : {false, true})
    {
        TestLayer layer(2);
        TransitionConstant* self = layer.Transition(0, {layer.Condition(1, kBoolA)});
        self->m_CanTransitionToSelf = canTransitionToSelf;
        layer.Link(layer.State(0).m_TransitionConstantArray, {self});
        layer.Start();
        layer.Bool(0) = true;
        layer.Update(0.1f);
        EXPECT_EQ(layer.Memory().m_InTransition, canTransitionToSelf);
    }
}

TEST(StateMachineTransitionTest, OnlyTheTakenTransitionMarksItsTriggers)
{
    TestLayer layer(3);
    // Trigger A is set but the int condition does not hold. If triggers were marked while the
    // conditions are being tested, slot 2 would be used up by a transition that is not taken.
    TransitionConstant* failing =
        layer.Transition(1, {layer.Condition(1, kTriggerA), layer.Condition(6, kIntParam, 5.0f)});
    TransitionConstant* taken = layer.Transition(2, {layer.Condition(1, kTriggerB)});
    layer.Link(layer.State(0).m_TransitionConstantArray, {failing, taken});
    layer.Start();
    layer.Bool(2) = true;
    layer.Bool(3) = true;
    layer.Update(0.1f);
    EXPECT_EQ(layer.Memory().m_NextStateIndex, 2u);
    EXPECT_EQ(layer.triggerFlags[2], 0);
    EXPECT_EQ(layer.triggerFlags[3], 1);
}

TEST(StateMachineSelectorTest, SelectorsResolveToTheirDestinationOrToStateZero)
{
    TestLayer layer(3);
    SelectorStateConstant* entry = layer.New<SelectorStateConstant>();
    entry->m_IsEntry = true;
    // An arbitrary value that has to come back in the message, showing which selector sent it.
    entry->m_FullPathID = 77;
    SelectorTransitionConstant* toTwo = layer.New<SelectorTransitionConstant>();
    toTwo->m_Destination = 2;
    layer.Link(toTwo->m_ConditionConstantArray, {layer.Condition(1, kBoolA)});
    layer.Link(entry->m_TransitionConstantArray, {toTwo});
    layer.Link(layer.constant.m_SelectorStateConstantArray, {entry});
    layer.Start();

    // Bool A is still false, so the selector's one transition fails and the result falls back to
    // state 0.
    EXPECT_EQ(ResolveSelectorState(layer.constant, layer.values, layer.parameters, kSelectorStateBase, layer.input,
                                   layer.Memory(), *layer.workspace),
              0u);
    // The type is a set of bits, so the entry bit is masked out before the comparison.
    EXPECT_EQ(layer.Memory().m_TransitionType & kTransitionTypeEntry, kTransitionTypeEntry);
    ASSERT_EQ(layer.sink.messages.size(), 1u);
    EXPECT_EQ(layer.sink.messages[0].fullPathID, 77u);
    EXPECT_EQ(layer.sink.messages[0].bits, kStateMachineMessageEnter);
    layer.Bool(0) = true;
    EXPECT_EQ(ResolveSelectorState(layer.constant, layer.values, layer.parameters, kSelectorStateBase, layer.input,
                                   layer.Memory(), *layer.workspace),
              2u);
    // The animator destroyed by the message: nothing more is resolved.
    layer.sink.killOnMessage = true;
    // Bool A is still true, so 0 in place of the earlier 2 shows that resolving stopped at the
    // message.
    EXPECT_EQ(ResolveSelectorState(layer.constant, layer.values, layer.parameters, kSelectorStateBase, layer.input,
                                   layer.Memory(), *layer.workspace),
              0u);
}

TEST(StateMachineSelectorTest, CyclesAndOutOfRangeDestinationsEndAtStateZeroWithAnError)
{
    TestLayer layer(2);
    SelectorStateConstant* a = layer.New<SelectorStateConstant>();
    SelectorStateConstant* b = layer.New<SelectorStateConstant>();
    SelectorTransitionConstant* toB = layer.New<SelectorTransitionConstant>();
    SelectorTransitionConstant* toA = layer.New<SelectorTransitionConstant>();
    // Destinations from kSelectorStateBase upwards index the selector list, lower ones the states.
    // Here base + 1 is b and base is a, which closes the loop a, b, a. Neither transition has
    // conditions: a selector follows such a transition, while a state's transition with nothing to
    // test does not fire.
    toB->m_Destination = kSelectorStateBase + 1;
    toA->m_Destination = kSelectorStateBase;
    layer.Link(a->m_TransitionConstantArray, {toB});
    layer.Link(b->m_TransitionConstantArray, {toA});
    layer.Link(layer.constant.m_SelectorStateConstantArray, {a, b});
    layer.Start();
    // Resolving has to work without an events receiver as well.
    layer.input.events = nullptr;
    {
        // The inner scope ends this capture before the loop below opens its own.
        ScopedLogCapture log;
        EXPECT_EQ(ResolveSelectorState(layer.constant, layer.values, layer.parameters, kSelectorStateBase, layer.input,
                                       layer.Memory(), *layer.workspace),
                  0u);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("cycle"), std::string::npos);
    }
    // One value past the two states and one past the two selectors; either way a single error is
    // logged and state 0 is the answer.
    for (uint32_t destination : {5u, kSelectorStateBase + 9})
    {
        ScopedLogCapture log;
        EXPECT_EQ(ResolveSelectorState(layer.constant, layer.values, layer.parameters, destination, layer.input,
                                       layer.Memory(), *layer.workspace),
                  0u);
        EXPECT_EQ(log.Errors().size(), 1u);
    }
}

// ---- Evaluation --------------------------------------------------------------------

TEST(StateMachineEvaluationTest, ZeroDurationCompletesInTheStartingUpdate)
{
    TestLayer layer(2);
    layer.Link(layer.State(0).m_TransitionConstantArray, {layer.Transition(1, {layer.Condition(1, kBoolA)}, 0.0f)});
    layer.Start();
    layer.input.firstEvaluation = 1;
    layer.Update(0.1f);
    EXPECT_FALSE(layer.output->transitionCompleted);
    EXPECT_EQ(layer.mixer.currentState->clip.clip, layer.clips[0]);
    EXPECT_EQ(layer.output->currentMessages, kStateMessageEnter);
    EXPECT_FLOAT_EQ(layer.mixer.currentState->clip.fields.normalizedStateTime, 0.1f);
    // Normalised 0.1 becomes clip time 0.2. The product is formed in double from the float 0.1f,
    // so the expected value carries the float's rounding.
    EXPECT_DOUBLE_EQ(layer.mixer.currentState->clip.time, 0.1f * 2.0);

    layer.Bool(0) = true;
    layer.Update(0.1f);
    // A duration of 0 leaves nothing to fade, so the update that starts the transition also ends
    // it: state 1 becomes current, state 0 is recorded as the exit state and its exit message goes
    // out, all in one step.
    EXPECT_TRUE(layer.output->transitionCompleted);
    EXPECT_EQ(layer.Memory().m_CurrentStateIndex, 1u);
    EXPECT_EQ(layer.Memory().m_ExitStateIndex, 0u);
    EXPECT_EQ(layer.output->currentMessages, kStateMessageExit);
    // The memory already calls state 1 current while the mixer still has it in the next slot;
    // m_CleanAfterTransition marks that this remains to be settled.
    EXPECT_EQ(layer.mixer.nextState->clip.clip, layer.clips[1]);
    EXPECT_TRUE(layer.Memory().m_CleanAfterTransition);
    // The next update swaps the mixer's inputs: state 1 is shown as current.
    layer.Update(0.1f);
    EXPECT_EQ(layer.mixer.currentState->clip.clip, layer.clips[1]);
    EXPECT_EQ(layer.mixer.weights[0], 1.0f);
}

TEST(StateMachineEvaluationTest, CrossFadeWeightsFollowTheTransitionTime)
{
    TestLayer layer(2);
    layer.Link(layer.State(0).m_TransitionConstantArray, {layer.Transition(1, {layer.Condition(1, kBoolA)}, 0.5f)});
    layer.Start();
    layer.Bool(0) = true;
    layer.Update(0.1f); // starts; no progress in the starting update
    EXPECT_TRUE(layer.Memory().m_InTransition);
    EXPECT_FLOAT_EQ(layer.mixer.weights[1], 0.0f);
    // The condition matters only for starting: clearing it must not stop the cross-fade that is
    // under way.
    layer.Bool(0) = false;
    layer.Update(0.1f);
    // Transition time is a fraction of the duration, 0.1 / 0.5 = 0.2. It is the next state's
    // weight as well, and the current state gets the remaining 0.8.
    EXPECT_FLOAT_EQ(layer.Memory().m_TransitionTime, 0.2f);
    EXPECT_FLOAT_EQ(layer.mixer.weights[0], 0.8f);
    EXPECT_FLOAT_EQ(layer.mixer.weights[1], 0.2f);
}

struct InterruptionCase
{
    const char* name;
    // With 0 nothing may interrupt the running transition; with 1 the current state's own
    // transitions may.
    int32_t source;
    // When set, a transition can interrupt only if it stands before the running one in the list.
    bool ordered;
    bool runningFirst; // the running transition lies before the interrupting one
    bool interrupted;
};
// The last two rows differ only in the ordered flag: the running transition is at index 0 and the
// other at 1, so the ordered one blocks it and the unordered one lets it in. In the second row the
// other is at index 0, and the ordered flag does not stop it.
const InterruptionCase kInterruptionCases[] = {
    {"SourceZeroBlocksSearching", 0, false, false, false},
    {"CurrentSourceLetsAnEarlierTransitionInterrupt", 1, true, false, true},
    {"OrderedInterruptionBlocksALaterTransition", 1, true, true, false},
    {"UnorderedInterruptionAllowsALaterTransition", 1, false, true, true},
};
class StateMachineInterruptionTest : public testing::TestWithParam<InterruptionCase>
{
};
TEST_P(StateMachineInterruptionTest, TheRunningTransitionDecidesWhatMayInterruptIt)
{
    const InterruptionCase& c = GetParam();
    TestLayer layer(3);
    // Runs on bool A once; interrupted by bool B.
    TransitionConstant* running = layer.Transition(1, {layer.Condition(1, kTriggerA)}, 1.0f);
    running->m_InterruptionSource = c.source;
    running->m_OrderedInterruption = c.ordered;
    TransitionConstant* other = layer.Transition(2, {layer.Condition(1, kBoolB)}, 1.0f);
    // Both branches link the same two transitions; only their positions change, and position is
    // what the ordered flag looks at.
    if (c.runningFirst)
        layer.Link(layer.State(0).m_TransitionConstantArray, {running, other});
    else
        layer.Link(layer.State(0).m_TransitionConstantArray, {other, running});
    layer.Start();
    layer.Bool(2) = true;
    layer.Update(0.1f);
    ASSERT_EQ(layer.Memory().m_NextStateIndex, 1u);
    // Dropping trigger A and raising bool B leaves `other` as the only transition that can fire in
    // the second update.
    layer.Bool(2) = false;
    layer.Bool(1) = true;
    layer.Update(0.1f);
    EXPECT_EQ(layer.output->interrupted, c.interrupted);
    // Without an interruption the first cross-fade must keep its destination, state 1.
    EXPECT_EQ(layer.Memory().m_NextStateIndex, c.interrupted ? 2u : 1u);
    EXPECT_EQ(layer.mixer.interruptions, c.interrupted ? 1 : 0);
    EXPECT_EQ(layer.Memory().m_InInterruptedTransition, c.interrupted);
}
INSTANTIATE_TEST_SUITE_P(Animation, StateMachineInterruptionTest, testing::ValuesIn(kInterruptionCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(StateMachineEvaluationTest, ExitTimeOvershootCarriesIntoTheNextStateAndTheCrossFade)
{
    TestLayer layer(2);
    TransitionConstant* timed = layer.Transition(1, {}, 0.25f);
    timed->m_HasExitTime = true;
    timed->m_ExitTime = 0.5f;
    layer.Link(layer.State(0).m_TransitionConstantArray, {timed});
    layer.Start();
    layer.Update(0.3f);
    EXPECT_FALSE(layer.Memory().m_InTransition);
    layer.Update(0.3f); // 0.3 → 0.6 passes 0.5 by 0.1
    ASSERT_TRUE(layer.Memory().m_InTransition);
    // State 1 starts at the 0.1 by which the exit time was passed, so no time is lost to the step
    // size.
    EXPECT_NEAR(layer.Memory().m_NextStatePreviousTime, 0.1f, 1e-5f);
    // The same 0.1 counts towards the fade: 0.1 / 0.25 = 0.4. A transition started by a condition
    // alone begins at 0.
    EXPECT_NEAR(layer.Memory().m_TransitionTime, 0.4f, 1e-5f);
    // The start is recorded at the crossing point 0.5, not at the 0.6 the update reached.
    EXPECT_FLOAT_EQ(layer.Memory().m_TransitionStartTime, 0.5f);
    EXPECT_EQ(layer.output->nextMessages, kStateMessageEnter);
}

// The overshoot belongs to the transition that is taken: an exit time that
// passed on a transition whose condition then failed does not shift a later
// transition that fired on its condition alone.
TEST(StateMachineEvaluationTest, OnlyTheTakenTransitionsExitTimeCarriesItsOvershoot)
{
    TestLayer layer(3);
    // Listed first, so its exit time is tested before the transition that ends up being taken.
    TransitionConstant* timed = layer.Transition(1, {layer.Condition(1, kBoolA)}, 0.25f);
    timed->m_HasExitTime = true;
    timed->m_ExitTime = 0.5f;
    TransitionConstant* onCondition = layer.Transition(2, {layer.Condition(1, kBoolB)}, 0.25f);
    layer.Link(layer.State(0).m_TransitionConstantArray, {timed, onCondition});
    layer.Start();
    layer.Update(0.3f);
    layer.Bool(1) = true;
    layer.Update(0.3f); // 0.3 → 0.6 passes the first one's exit time, but not its condition
    ASSERT_TRUE(layer.Memory().m_InTransition);
    EXPECT_EQ(layer.Memory().m_NextStateIndex, 2u);
    // A leaked overshoot would show up here as 0.1, and as 0.1 / 0.25 = 0.4 in the transition
    // time.
    EXPECT_FLOAT_EQ(layer.Memory().m_NextStatePreviousTime, 0.0f);
    EXPECT_FLOAT_EQ(layer.Memory().m_TransitionTime, 0.0f);

    // Nor does it speed up a cross-fade that is already running.
    TestLayer running(3);
    TransitionConstant* failing = running.Transition(2, {running.Condition(1, kBoolA)}, 0.25f);
    failing->m_HasExitTime = true;
    failing->m_ExitTime = 0.5f;
    // Placed after the failing entry, so that entry is examined as a possible interruption while
    // this fade runs.
    TransitionConstant* fade = running.Transition(1, {running.Condition(1, kBoolB)}, 1.0f);
    fade->m_InterruptionSource = 1; // the current state's earlier entries may interrupt it
    running.Link(running.State(0).m_TransitionConstantArray, {failing, fade});
    running.Start();
    running.Bool(1) = true;
    running.Update(0.1f);
    ASSERT_TRUE(running.Memory().m_InTransition);
    running.Update(0.3f);
    running.Update(0.2f); // 0.4 → 0.6 passes the failing one's exit time
    ASSERT_TRUE(running.Memory().m_InTransition);
    // The starting update adds nothing, the next two add 0.3 and 0.2 of a duration of 1. With the
    // failing entry's 0.1 mixed in it would read 0.6.
    EXPECT_NEAR(running.Memory().m_TransitionTime, 0.5f, 1e-5f);
}

TEST(StateMachineEvaluationTest, CurrentStateOnlyBindsEvaluatesAndSetsTheAutoWeights)
{
    TestLayer layer(2);
    // Set before Start, which takes the starting state index from it.
    layer.constant.m_DefaultState = 1;
    layer.Start();
    // Called directly in place of Update: it binds the clip of the current state and sets the
    // weights without looking for transitions.
    EvaluateStateMachineCurrentState(layer.constant, layer.input, *layer.output, layer.Memory(), *layer.workspace);
    EXPECT_EQ(layer.mixer.currentState->clip.clip, layer.clips[1]);
    EXPECT_FLOAT_EQ(layer.mixer.currentState->weights[0], 1.0f);
    EXPECT_EQ(layer.Memory().m_MotionSetAutoWeightArray.Get()[0], 1.0f);
}

TEST(StateMachineEvaluationTest, SpeedZeroFreezesTheStateWithInfiniteDuration)
{
    TestLayer layer(1);
    layer.State(0).m_Speed = 0.0f;
    layer.Start();
    layer.Memory().m_CurrentStatePreviousTime = 0.3f;
    layer.Update(0.5f);
    // Dividing any time step by an infinite duration gives 0, so the 0.5 step below leaves the
    // normalised time at 0.3.
    EXPECT_TRUE(std::isinf(layer.Memory().m_CurrentStateDuration));
    EXPECT_FLOAT_EQ(layer.Memory().m_CurrentStatePreviousTime, 0.3f);
}

TEST(StateMachineEvaluationTest, ScriptedJumpsWaitForAKnownStateAndInterruptACrossFade)
{
    TestLayer layer(3);
    layer.Link(layer.State(0).m_TransitionConstantArray, {layer.Transition(1, {layer.Condition(1, kBoolA)}, 1.0f)});
    layer.Start();
    layer.Memory().m_ActiveGotoState = true;
    layer.input.gotoRequest.stateID = 9999;
    layer.Update(0.1f);
    // No state has the requested id, so the request stays pending and no transition begins.
    EXPECT_TRUE(layer.Memory().m_ActiveGotoState);
    EXPECT_FALSE(layer.Memory().m_InTransition);

    // Withdraws the pending request so that an ordinary transition can start and be there to
    // interrupt.
    layer.Memory().m_ActiveGotoState = false;
    layer.Bool(0) = true;
    layer.Update(0.1f);
    ASSERT_TRUE(layer.Memory().m_InTransition);
    layer.Memory().m_ActiveGotoState = true;
    // Id 302 resolves to state 2. No linked transition leads there, which is why the result is
    // flagged as dynamic.
    layer.input.gotoRequest = {302, 0.25f, 0.5f, 0.0f, 0.0f, false};
    layer.Update(0.1f);
    EXPECT_TRUE(layer.output->interrupted);
    EXPECT_EQ(layer.Memory().m_NextStateIndex, 2u);
    EXPECT_TRUE(layer.Memory().m_InDynamicTransition);
    EXPECT_EQ(layer.mixer.interruptions, 1);
    EXPECT_TRUE(layer.mixer.currentState->hold);
    EXPECT_EQ(layer.output->exitMessages, kStateMessageExit);
}

TEST(StateMachineEvaluationTest, NoStatesOnlyZeroesTheAutoWeights)
{
    TestLayer layer(0);
    layer.Start();
    // 0.7 and 5 are marker values: with no states the update must reset the weight and leave the
    // output alone.
    layer.Memory().m_MotionSetAutoWeightArray.Get()[0] = 0.7f;
    layer.output->currentMessages = 5;
    layer.Update(0.1f);
    EXPECT_EQ(layer.Memory().m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    EXPECT_EQ(layer.output->currentMessages, 5);
}

TEST(StateMachineEvaluationTest, DataIndicesOutOfRangeBindNothingAndNameNoState)
{
    TestLayer layer(2);
    layer.State(0).m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = 40; // past the clip table
    layer.State(1).m_BlendTreeConstantIndexArray[0] = 7;                       // past the tree list
    // Start reports this index, too large for two states, with one error and falls back to state
    // 0.
    layer.constant.m_DefaultState = 12;
    {
        ScopedLogCapture log;
        layer.Start();
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    EXPECT_EQ(layer.Memory().m_CurrentStateIndex, 0u);
    // A clip is put in beforehand so that null after the update proves it was cleared, not merely
    // never set.
    layer.mixer.currentState->clip.clip = layer.clips[1];
    layer.Update(0.1f);
    EXPECT_EQ(layer.mixer.currentState->clip.clip, nullptr);
    // This lookup fails on the stored tree index 7, the next one on entry 3, which the state's
    // index array does not have.
    EXPECT_EQ(StateGetBlendTree(layer.State(1), 0), nullptr);
    EXPECT_EQ(StateGetBlendTree(layer.State(1), 3), nullptr);
}

TEST(StateMachineEvaluationTest, AnimatorGoneDuringASelectorMessageStopsTheUpdate)
{
    TestLayer layer(2);
    SelectorStateConstant* exit = layer.New<SelectorStateConstant>();
    layer.Link(layer.constant.m_SelectorStateConstantArray, {exit});
    // The duration of 0 would let the transition complete within this update, so
    // transitionCompleted staying false shows that the update stopped at the message.
    layer.Link(layer.State(0).m_TransitionConstantArray,
               {layer.Transition(kSelectorStateBase, {layer.Condition(1, kBoolA)}, 0.0f)});
    layer.Start();
    layer.sink.killOnMessage = true;
    layer.Bool(0) = true;
    layer.Update(0.1f);
    EXPECT_TRUE(StateMachineAborted(layer.input));
    EXPECT_FALSE(layer.output->transitionCompleted);
    EXPECT_EQ(layer.Memory().m_CurrentStateIndex, 0u);
    // The exit bit is recorded even though the update was cut short.
    EXPECT_EQ(layer.Memory().m_TransitionType & kTransitionTypeExit, kTransitionTypeExit);
}

TEST(StateMachineRecordTest, FreshRecordsHoldTheirStartingValues)
{
    TestLayer layer(3);
    layer.constant.m_DefaultState = 2;
    // Two motion sets give two automatic weights and two blend tree memories, so index 1 is valid
    // in both checks below.
    layer.constant.m_MotionSetCount = 2;
    layer.Start();
    const StateMachineMemory& m = layer.Memory();
    EXPECT_EQ(m.m_CurrentStateIndex, 2u);
    // -1 stands for "none" in these two indices, since 0 is a valid one.
    EXPECT_EQ(m.m_TransitionIndex, -1);
    EXPECT_EQ(m.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(m.m_TransitionType, 1u);
    EXPECT_EQ(m.m_MotionSetAutoWeightArray.Get()[1], 0.0f);
    EXPECT_EQ(layer.workspace->blendTrees.count, 2u);
    EXPECT_EQ(layer.workspace->blendTrees.memories[1]->nodeCount, 1u);
    EXPECT_EQ(layer.output->nextMessages, kStateMessageNone);
    // The lookup returns a state's index, or -1 for an id that no state has.
    EXPECT_EQ(StateMachineFindState(layer.constant, 201), 1);
    EXPECT_EQ(StateMachineFindState(layer.constant, 999), -1);
    EXPECT_EQ(TransitionInterruptionOrder(4, 1), 2);
    EXPECT_EQ(TransitionInterruptionOrder(0, 1), -1);
}
} // namespace
