/*
 * Checks how the graph manager queues graph operations, applies them at fixed points of the frame
 * and evaluates playing graphs by stage. A test builds graphs, changes them, and then either
 * applies the queue directly or calls RunPhase with player-loop slot numbers and the frame's
 * conditions; until then a change does not show in the manager's counts. The test playable and
 * output record what reached them. The fixture starts a manager before a case and destroys it
 * after, so the tests that destroy the manager themselves create a new one before they end.
 */
#include "Runtime/director/PlayableGraphManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"

namespace
{
const char kGraphNoOutputsWarning[] = "PlayableGraph being evaluated with no outputs. Playables will not be updated";
const int32_t kGraphManagerSlots[] = {31, 35, 38, 43, 57, 60, 62, 74, 76, 87};

using PlayableGraphRulesTest = DirectorTest;
using PlayableGraphQueueTest = DirectorTest;
using PlayableGraphStageTest = DirectorTest;

// Play and Stop change the graph's own state at once and queue the move between the manager's
// lists. A repeated call queues nothing more, which the frame id shows: two Play calls and one
// application add 1 to the starting value, not 2, and the two Stop calls bring it to plus 2.
TEST_F(PlayableGraphRulesTest, PlayAndStopQueueOnlyWhenTheyChangeSomething)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    EXPECT_EQ(graph->GetFrameId(), 0xdeadbeefull);
    graph->Play();
    graph->Play();
    EXPECT_TRUE(graph->IsPlaying()) << "set at once";
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 0) << "moved only at the next safe point";
    Manager().ApplyPendingOperations();
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 1);
    EXPECT_EQ(graph->GetFrameId(), 0xdeadbeefull + 1) << "one applied operation";
    // The second argument picks the job list: the test playable is job-safe by default, so a graph
    // made of it counts under true.
    EXPECT_EQ(Manager().GetEvaluationCount(2, true), 1u);

    graph->Stop();
    graph->Stop();
    Manager().ApplyPendingOperations();
    EXPECT_EQ(graph->GetFrameId(), 0xdeadbeefull + 2);
    EXPECT_EQ(Manager().GetStoppedGraphCount(), 1);
    EXPECT_EQ(Manager().GetEvaluationCount(2, true), 0u);
    EXPECT_EQ(root->prepareCount, 0) << "the start and stop passes prepare nothing";
}

// The graph has a playable but no output from which to reach it. The running count is 1 for play,
// 3 after two frames, 4 for stop and 5 for destroy; the last check, on all warnings, rules out any
// other warning in between.
TEST_F(PlayableGraphRulesTest, AGraphWithoutOutputsWarnsAtEveryPass)
{
    PlayableGraph* graph = PlayableGraph::Create();
    CreatePlayable<DirectorTestPlayable>(*graph);
    ScopedLogCapture log;
    graph->Play();
    Manager().ApplyPendingOperations();
    EXPECT_EQ(log.Count(kGraphNoOutputsWarning), 1u) << "play";
    RunFrame();
    RunFrame();
    EXPECT_EQ(log.Count(kGraphNoOutputsWarning), 3u) << "each evaluation";
    graph->Stop();
    Manager().ApplyPendingOperations();
    EXPECT_EQ(log.Count(kGraphNoOutputsWarning), 4u) << "stop";
    PlayableGraph::Destroy(graph->GetHandle());
    Manager().ApplyPendingOperations();
    EXPECT_EQ(log.Count(kGraphNoOutputsWarning), 5u) << "destroy";
    EXPECT_EQ(log.Warnings().size(), 5u);
}

TEST_F(PlayableGraphRulesTest, NothingIsQueuedForAGraphAfterItsDestroy)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    // The handle goes stale at once, but the graph object lives until the queue is applied, so the
    // two calls below still act on a live object. After ApplyPendingOperations the pointer
    // dangles, and only the manager is asked.
    PlayableGraph::Destroy(graph->GetHandle());
    // Code that kept the pointer asks again before the deletion ran.
    graph->Play();
    graph->SetTimeUpdateMode(kPlayableTimeUpdateManual);
    Manager().ApplyPendingOperations();
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 0);
    EXPECT_EQ(Manager().GetStoppedGraphCount(), 0);
    for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
        EXPECT_EQ(Manager().GetEvaluationCount(stage, true) + Manager().GetEvaluationCount(stage, false), 0u);
}

TEST_F(PlayableGraphRulesTest, ManualGraphsAreNeverEvaluatedAndStagesChangeOnlyWhileStopped)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    graph->SetEvaluationStage(4);
    {
        ScopedLogCapture log;
        // Valid stages are 0 to 6; 9 is refused with one error and the stage stays 4.
        graph->SetEvaluationStage(9);
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    EXPECT_EQ(graph->GetEvaluationStage(), 4);
    graph->SetTimeUpdateMode(kPlayableTimeUpdateManual);
    graph->Play();
    EXPECT_TRUE(graph->IsPlaying());
    Manager().ApplyPendingOperations();
    // A manual graph reports that it plays but is not moved to the playing list, so no stage
    // evaluates it.
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 0);
    graph->SetEvaluationStage(1);
    EXPECT_EQ(graph->GetEvaluationStage(), 4) << "ignored while playing";
}

TEST_F(PlayableGraphRulesTest, GraphsStillAliveGoWithTheManager)
{
    DirectorTestPlayable* root = nullptr;
    DirectorTestOutput* output = nullptr;
    NewGraphWithSource(&root, &output)->Play();
    // The output dies with its graph, so the result is kept outside it. The reset on the next line
    // is needed because a static keeps its value when the test is repeated in one process.
    static bool s_Released = false;
    s_Released = false;
    output->onRelease = [] { s_Released = true; };
    DestroyPlayableGraphManager();
    EXPECT_TRUE(s_Released);
    CreatePlayableGraphManager();
}

// Each destroyed graph's output, as it is released, destroys the next graph of
// a chain: every application pass queues one more operation.
TEST_F(PlayableGraphQueueTest, OperationsQueuedInTheTenthPassWaitForTheNextApplication)
{
    std::vector<PlayableGraph*> chain;
    for (int32_t i = 0; i < 12; ++i)
    {
        PlayableGraph* graph = PlayableGraph::Create();
        chain.push_back(graph);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        auto* output = CreatePlayableOutput<DirectorTestOutput>(*chain[i]);
        const PlayableHandle next = chain[i + 1]->GetHandle();
        output->onRelease = [next] { PlayableGraph::Destroy(next); };
    }
    ScopedLogCapture log;
    PlayableGraph::Destroy(chain[0]->GetHandle());
    Manager().ApplyPendingOperations();
    // Passes 1-10 deleted graphs 0-9; the destroy of graph 10 waits.
    EXPECT_EQ(Manager().GetStoppedGraphCount(), 2);
    Manager().ApplyPendingOperations();
    EXPECT_EQ(Manager().GetStoppedGraphCount(), 0);
}

TEST_F(PlayableGraphQueueTest, OutputCallbacksRunOncePerStageWithEveryOutputThatAskedForThem)
{
    // Static because the callbacks capture nothing and so cannot reach a local variable.
    static std::vector<std::pair<char, size_t>> s_Calls;
    s_Calls.clear();
    const PlayableOutputCallback a = [](PlayableOutput* const*, size_t count) { s_Calls.emplace_back('a', count); };
    const PlayableOutputCallback b = [](PlayableOutput* const*, size_t count) { s_Calls.emplace_back('b', count); };
    DirectorTestOutput* outputs[2] = {};
    for (DirectorTestOutput*& output : outputs)
    {
        DirectorTestPlayable* root = nullptr;
        PlayableGraph* graph = NewGraphWithSource(&root, &output);
        output->callbacks = {{a, 3}, {b, 4}};
        graph->Play();
    }
    outputs[1]->callbacks.push_back({a, 9}); // a stage outside 0-6 is dropped
    Manager().ApplyPendingOperations();
    const PlayableFrameConditions playing;
    // Slots 60 and 62 run the callbacks of stages 3 and 4. Both graphs asked for a and b, so each
    // callback gets one call with two outputs, not two calls with one.
    Manager().RunPhase(60, playing);
    Manager().RunPhase(62, playing);
    EXPECT_EQ(s_Calls, (std::vector<std::pair<char, size_t>>{{'a', 2}, {'b', 2}}));
}

TEST_F(PlayableGraphQueueTest, SourceChangesReachTheOutputAfterTheEvaluation)
{
    DirectorTestPlayable* root = nullptr;
    DirectorTestOutput* output = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root, &output);
    graph->Play();
    Manager().ApplyPendingOperations();
    EXPECT_EQ(output->sourceChangedCount, 0);
    RunFrame();
    EXPECT_EQ(output->sourceChangedCount, 1) << "a new source";
    RunFrame();
    EXPECT_EQ(output->sourceChangedCount, 1);
    // PrepareFrame connects a new input inside the evaluation.
    root->onPrepare = [graph](PlayableTraversalNode& node)
    {
        if (node.playable->GetInputCount() == 0)
            ConnectPlayables(CreatePlayable<DirectorTestPlayable>(*graph), node.playable, 0, -1);
    };
    RunFrame();
    // A change further up the tree counts as a source change for the output too, though its source
    // is still root: 1 from the first frame plus 1 for the new input.
    EXPECT_EQ(output->sourceChangedCount, 2);
    EXPECT_EQ(static_cast<DirectorTestPlayable*>(root->GetInput(0))->prepareCount, 1)
        << "an input connected by PrepareFrame is evaluated in the same pass";
}

// An output callback destroys its graph and raises an engine event whose
// handler applies pending operations: the stage keeps its lists, and the graph
// goes at the next safe point.
TEST_F(PlayableGraphQueueTest, OperationsAskedForDuringAStageWaitForTheNextSafePoint)
{
    static PlayableHandle s_Graph;
    static int32_t s_Calls = 0;
    s_Calls = 0;
    DirectorTestPlayable* root = nullptr;
    DirectorTestOutput* output = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root, &output);
    s_Graph = graph->GetHandle();
    const PlayableOutputCallback destroying = [](PlayableOutput* const*, size_t)
    {
        ++s_Calls;
        PlayableGraph::Destroy(s_Graph);
        GetEngineCallbacks().NotFired33.Invoke();
    };
    // Adds 10 when it gets its one output still in its graph and 100 otherwise, so the sum tells
    // the cases apart: 1 + 10 = 11 is right, 101 would mean the output was lost, and 1 that the
    // second callback never ran.
    const PlayableOutputCallback after = [](PlayableOutput* const* outputs, size_t count)
    { s_Calls += count == 1 && outputs[0]->GetGraph() != nullptr ? 10 : 100; };
    output->callbacks = {{destroying, 3}, {after, 3}};
    graph->Play();
    Manager().ApplyPendingOperations();
    Manager().RunPhase(60, PlayableFrameConditions{});
    EXPECT_EQ(s_Calls, 11) << "both callbacks ran, the second with its output";
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 1);
    Manager().RunPhase(74, PlayableFrameConditions{});
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 0);
}

// Which stages run in a frame, by the frame's conditions: one graph per stage,
// every slot of the manager called in the player loop's order.
struct PlayableStageCase
{
    const char* name;
    PlayableFrameConditions conditions;
    std::vector<int32_t> expectedStages;
};
class PlayableStageFrameTest : public DirectorTest, public testing::WithParamInterface<PlayableStageCase>
{
};
TEST_P(PlayableStageFrameTest, RunsTheStagesTheFrameAllows)
{
    const PlayableStageCase& c = GetParam();
    DirectorTestPlayable* roots[kPlayableEvaluationStageCount] = {};
    for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
    {
        PlayableGraph* graph = NewGraphWithSource(&roots[stage]);
        graph->SetEvaluationStage(stage);
        // Even stages get a job-safe graph and odd ones a main-thread graph, so the table covers
        // both evaluation lists.
        roots[stage]->jobSafe = stage % 2 == 0;
        graph->Play();
    }
    Manager().ApplyPendingOperations();
    for (int32_t slot : kGraphManagerSlots)
        Manager().RunPhase(slot, c.conditions);
    std::vector<int32_t> ran;
    for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
        if (roots[stage]->prepareCount > 0)
            ran.push_back(stage);
    EXPECT_EQ(ran, c.expectedStages);
}
// The three conditions are, in order, that the world plays, that the frame renders and that the
// device is ready. Stages 0 to 5 depend on the first alone; stage 6 needs the other two and runs
// even when the world is stopped.
const PlayableStageCase kPlayableStageCases[] = {
    {"PlayingRenderingFrame", {true, true, true}, {0, 1, 2, 3, 4, 5, 6}},
    {"PlayingFrameThatRendersNothing", {true, false, true}, {0, 1, 2, 3, 4, 5}},
    {"PlayingFrameWithoutAReadyDevice", {true, true, false}, {0, 1, 2, 3, 4, 5}},
    {"StoppedWorldRenderingFrame", {false, true, true}, {6}},
    {"StoppedWorldFrameThatRendersNothing", {false, false, true}, {}},
};
INSTANTIATE_TEST_SUITE_P(Director, PlayableStageFrameTest, testing::ValuesIn(kPlayableStageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Separates two kinds of safe point: slot 74 applies the queue whether or not the frame plays,
// slot 76 only in a frame that does not. The Stop queued in between therefore survives the first
// call of slot 76 and is applied by the second.
TEST_F(PlayableGraphStageTest, OperationsWaitWhileStoppedUntilTheirSlot)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    graph->Play();
    const PlayableFrameConditions stopped{false, false, false};
    Manager().RunPhase(74, stopped);
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 1) << "slot 74 applies them always";
    graph->Stop();
    const PlayableFrameConditions playing;
    Manager().RunPhase(76, playing);
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 1) << "slot 76 only while not playing";
    Manager().RunPhase(76, stopped);
    EXPECT_EQ(Manager().GetPlayingGraphCount(), 0);
}

// The delta a graph gets, by its time update mode and stage.
struct PlayableDeltaCase
{
    const char* name;
    int32_t mode;
    int32_t stage;
    double expectedDelta;
};
class PlayableDeltaTest : public DirectorTest, public testing::WithParamInterface<PlayableDeltaCase>
{
};
TEST_P(PlayableDeltaTest, FollowsTheTimeUpdateMode)
{
    const PlayableDeltaCase& c = GetParam();
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    graph->SetEvaluationStage(c.stage);
    graph->SetTimeUpdateMode(c.mode);
    graph->Play();
    Manager().ApplyPendingOperations();
    // Each source holds a scaled and an unscaled delta. The four values differ, so the result
    // shows which source and field were used, and all are exact in binary, so the floats widen to
    // double without rounding.
    Manager().SetFrameTimeSource({0.25f, 0.5f});
    Manager().SetFixedTimeSource({0.125f, 0.75f});
    for (int32_t slot : kGraphManagerSlots)
        Manager().RunPhase(slot, PlayableFrameConditions{});
    EXPECT_DOUBLE_EQ(graph->GetLastDeltaTime(), c.expectedDelta);
    EXPECT_DOUBLE_EQ(root->GetTime(), c.expectedDelta);
}
// Stages 0 and 1 take the fixed source, 2 and 5 the frame source. Unscaled mode in stage 1, for
// example, gives 0.75, the second fixed value.
const PlayableDeltaCase kPlayableDeltaCases[] = {
    {"DefaultModeFrameStage", kPlayableTimeUpdateScaled, 2, 0.25},
    {"GameTimeFixedStage", kPlayableTimeUpdateGameTime, 0, 0.125},
    {"UnscaledFrameStage", kPlayableTimeUpdateUnscaled, 5, 0.5},
    {"UnscaledFixedStage", kPlayableTimeUpdateUnscaled, 1, 0.75},
};
INSTANTIATE_TEST_SUITE_P(Director, PlayableDeltaTest, testing::ValuesIn(kPlayableDeltaCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A job-safe graph and a main-thread graph of the same tree, evaluated for a
// few frames; the record of every playable's time and weights must not depend
// on where the graph ran.
std::vector<double> PlayableStageRunRecord(PlayableGraphManager& manager)
{
    std::vector<DirectorTestPlayable*> playables;
    // Job-safe first: the caller compares the first half of the record with the second, which
    // needs both trees built in the same order.
    for (bool jobSafe : {true, false})
    {
        DirectorTestPlayable* root = nullptr;
        PlayableGraph* graph = PlayableGraph::Create();
        root = CreatePlayable<DirectorTestPlayable>(*graph);
        CreatePlayableOutput<DirectorTestOutput>(*graph)->SetSourcePlayable(root);
        root->jobSafe = jobSafe;
        playables.push_back(root);
        for (int32_t i = 0; i < 6; ++i)
        {
            auto* child = CreatePlayable<DirectorTestPlayable>(*graph);
            // The six children run at speeds 0.5 to 1.75 under weights 1/3 to 1/8, so mixing up
            // two of them would change the record.
            child->SetSpeed(0.5 + 0.25 * i);
            ConnectPlayables(child, root, 0, -1);
            root->SetInputWeight(i, 1.0f / static_cast<float>(i + 3));
            playables.push_back(child);
        }
        graph->Play();
    }
    manager.ApplyPendingOperations();
    // One graph in each list. Graphs left by an earlier run would raise these counts, so the
    // caller gives each run a new manager.
    EXPECT_EQ(manager.GetEvaluationCount(2, true), 1u);
    EXPECT_EQ(manager.GetEvaluationCount(2, false), 1u);
    for (int32_t frame = 0; frame < 8; ++frame)
    {
        // The delta changes with the frame, and 0.0137 has no exact binary form, so adding in
        // another order could show in the last bits of the times.
        manager.SetFrameTimeSource({0.0137f * static_cast<float>(frame + 1), 0.02f});
        manager.RunPhase(31, PlayableFrameConditions{});
        manager.RunPhase(57, PlayableFrameConditions{});
    }
    std::vector<double> record;
    for (DirectorTestPlayable* playable : playables)
    {
        record.push_back(playable->GetTime());
        record.push_back(playable->lastFrame.effectiveWeight);
        record.push_back(playable->lastFrame.effectiveSpeed);
    }
    return record;
}

TEST_F(PlayableGraphStageTest, JobAndMainThreadGraphsGiveBitwiseEqualResultsWithAndWithoutWorkers)
{
    const std::vector<double> inline0 = PlayableStageRunRecord(Manager());
    DestroyPlayableGraphManager();
    CreatePlayableGraphManager();
    ASSERT_TRUE(CreateJobSystemQueue(4));
    const std::vector<double> workers4 = PlayableStageRunRecord(Manager());
    // The manager and its graphs go before the queue, so no graph is left to be evaluated when the
    // workers end.
    DestroyPlayableGraphManager();
    DestroyJobSystemQueue();
    CreatePlayableGraphManager();
    ASSERT_EQ(inline0.size(), workers4.size());
    // Bytes are compared, not values, so a difference in the last bit or in the sign of a zero
    // fails too. The size check above keeps the comparison inside both records.
    EXPECT_EQ(std::memcmp(inline0.data(), workers4.data(), inline0.size() * sizeof(double)), 0);
    const size_t half = inline0.size() / 2;
    EXPECT_EQ(std::memcmp(inline0.data(), inline0.data() + half, half * sizeof(double)), 0)
        << "the job-safe graph matches the main-thread one";
}
} // namespace
