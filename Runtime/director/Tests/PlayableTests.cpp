/*
 * Checks playables inside a graph: the versioned handles that name them, their ports, the pool of
 * connection blocks, the traversal and the storage they are placed in. Tests wire playables with
 * ConnectPlayables(source, consumer, output port, input port), where -1 appends an input, and
 * mostly evaluate the graph directly. Destroying takes two steps that many tests rely on:
 * DestroyPlayable marks the playable and cuts it from the tree, and ProcessDestroyQueue deletes it
 * and raises its node's version. A pointer may be used between the two steps but not after the
 * second, where handles take over.
 */
#include "Runtime/director/Playable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"

namespace
{
// Turns a raised managed exception into its class name, so a test can compare it as text. The
// other result covers a check that returned without raising, whatever it returned.
std::string PlayableCheckRaises(const PlayableHandle& handle)
{
    try
    {
        CheckPlayableArgument(handle, false);
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        return RuntimeApiClassGetName(RuntimeApiObjectGetClass(thrown.Exception()));
    }
    return "(nothing raised)";
}

using PlayableHandleTest = DirectorTest;
using PlayableConnectionTest = DirectorTest;
using PlayableTraversalTest = DirectorTest;
using PlayableStorageTest = DirectorTest;

// Counts the Director requests of one size while it is installed.
class DirectorRequestsOfSize : public IAllocationObserver
{
public:
    // The observer installs itself in the last initializer, after count and m_Size have their
    // values, because members are initialized in the order of their declaration. Declaring
    // m_Previous above m_Size would install it before the size is set.
    explicit DirectorRequestsOfSize(size_t size)
        : m_Size(size)
        , m_Previous(SetAllocationObserver(this))
    {
    }
    // Puts back the observer found at construction, so nested instances have to end in reverse
    // order, as scopes do.
    ~DirectorRequestsOfSize() { SetAllocationObserver(m_Previous); }
    bool OnAllocationRequest(MemoryLabel label, size_t size) override
    {
        if (label == kMemDirector && size == m_Size)
            ++count;
        // The answer is true for every request, counted or not; the request is not passed on to
        // the previous observer.
        return true;
    }
    int32_t count = 0;

private:
    size_t m_Size;
    IAllocationObserver* m_Previous;
};

TEST_F(PlayableHandleTest, NullHandlesAndTheStartupPoolCarryTheirVersions)
{
    // A new node also starts at version 10, so the version alone does not mark an empty handle;
    // the null node pointer does.
    EXPECT_EQ(NullPlayableHandle().version, 10u);
    EXPECT_EQ(NullGraphHandle().version, 69u);
    PlayableGraph* graph = PlayableGraph::Create();
    // The graph and output pools start empty: their first nodes are new ones.
    EXPECT_EQ(graph->GetHandle().version, 10u);
    auto* output = CreatePlayableOutput<DirectorTestOutput>(*graph);
    EXPECT_EQ(output->GetHandle().version, 10u);
    EXPECT_EQ(output->GetSourceHandle().version, 10u);
    EXPECT_EQ(output->GetSourceHandle().node, nullptr);
    // 128 playable nodes of version 11 wait from start-up; the next is new.
    for (int32_t i = 0; i < 128; ++i)
        ASSERT_EQ(CreatePlayable<DirectorTestPlayable>(*graph)->GetHandle().version, 11u) << i;
    // The loop has used up the 128 waiting nodes. A playable created earlier in this test would
    // take one of them, and the loop would then fail at i = 127.
    EXPECT_EQ(CreatePlayable<DirectorTestPlayable>(*graph)->GetHandle().version, 10u);
    PlayableGraph::Destroy(graph->GetHandle());
}

TEST_F(PlayableHandleTest, ADestroyedPlayablesNodeComesBackOneVersionOn)
{
    // The stale handle below raises a managed exception, which needs a script runtime.
    ambrel_test::EnsureTestRuntime();
    PlayableGraph* graph = PlayableGraph::Create();
    Playable* playable = CreatePlayable<DirectorTestPlayable>(*graph);
    const PlayableHandle handle = playable->GetHandle();
    EXPECT_TRUE(CheckPlayableArgument(handle, false));

    DestroyPlayable(*graph, handle);
    EXPECT_TRUE(playable->IsDestroyed());
    EXPECT_EQ(graph->GetPlayableCount(), 1) << "deleted only by the destroy-queue pass";
    // Between the two steps the handle is still good, so a check on the destroyed playable does
    // not raise yet.
    EXPECT_TRUE(CheckPlayableArgument(handle, false));

    graph->ProcessDestroyQueue();
    EXPECT_EQ(graph->GetPlayableCount(), 0);
    EXPECT_FALSE(IsPlayableHandleValid(handle));
    // The node outlives its playable, so it can be read through the old handle. A playable made
    // with version 11 leaves its node at 12, and the old handle no longer matches.
    EXPECT_EQ(handle.node->version, handle.version + 1);
    EXPECT_EQ(PlayableCheckRaises(handle), "InvalidOperationException");
    // The pool hands the same node to the next playable, with its new version.
    const PlayableHandle next = CreatePlayable<DirectorTestPlayable>(*graph)->GetHandle();
    EXPECT_EQ(next.node, handle.node);
    EXPECT_EQ(next.version, handle.version + 1);
    EXPECT_EQ(ResolvePlayable(handle), nullptr);
    PlayableGraph::Destroy(graph->GetHandle());
}

// Graphs differ from playables here: the handle goes stale at Destroy itself, while the object
// waits for the queue to be applied. Copies of the handle go stale together, so the second Destroy
// finds no graph to act on.
TEST_F(PlayableHandleTest, DestroyInvalidatesTheGraphHandleBeforeTheGraphGoes)
{
    PlayableGraph* graph = PlayableGraph::Create();
    const PlayableHandle handle = graph->GetHandle();
    const PlayableHandle copy = handle;
    ASSERT_EQ(PlayableGraph::Resolve(copy), graph);
    PlayableGraph::Destroy(handle);
    EXPECT_EQ(PlayableGraph::Resolve(handle), nullptr);
    EXPECT_EQ(PlayableGraph::Resolve(copy), nullptr);
    EXPECT_EQ(Manager().GetStoppedGraphCount(), 1) << "still there until the operations are applied";
    PlayableGraph::Destroy(copy); // stale: nothing more is queued
    Manager().ApplyPendingOperations();
    EXPECT_EQ(Manager().GetStoppedGraphCount(), 0);
}

// Port rules of connecting and disconnecting, with the messages the failures
// log and what they leave behind.
TEST_F(PlayableConnectionTest, FailedConnectionsLogAndLeaveBothEndsAsTheyWere)
{
    PlayableGraph* graph = PlayableGraph::Create();
    auto* mixer = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* other = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* source = CreatePlayable<DirectorTestPlayable>(*graph);
    ScopedLogCapture log;

    ASSERT_TRUE(ConnectPlayables(source, mixer, 0, -1));
    EXPECT_EQ(mixer->GetInput(0), source);
    EXPECT_EQ(mixer->GetInputWeight(0), 1.0f);
    EXPECT_TRUE(log.Errors().empty());

    // The source's output port is taken.
    EXPECT_FALSE(ConnectPlayables(source, other, 0, -1));
    EXPECT_EQ(other->GetInputCount(), 0);
    EXPECT_TRUE(log.Contains("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                             "Disconnect it first"));
    // An output port that does not exist.
    log.Clear();
    EXPECT_FALSE(ConnectPlayables(other, mixer, 1, -1));
    EXPECT_TRUE(log.Contains("attempting to explicitely set an output connection to a non-existing port"));
    // A consumer input beyond its inputs: refused without a word, source freed.
    log.Clear();
    EXPECT_FALSE(ConnectPlayables(other, mixer, 0, 5));
    EXPECT_TRUE(log.Errors().empty());
    // If the source kept a consumer here, its output port would count as taken and the append
    // below would fail.
    EXPECT_EQ(other->GetOutputConsumer(), nullptr);
    EXPECT_TRUE(ConnectPlayables(other, mixer, 0, -1)) << "the freed port connects again";

    // The answer for an input that does not exist is -1. It cannot be mistaken for a weight that
    // was set, since SetInputWeight ignores negative values.
    EXPECT_EQ(mixer->GetInputWeight(7), -1.0f);
    mixer->SetInputWeight(1, -0.5f);
    EXPECT_EQ(mixer->GetInputWeight(1), 1.0f) << "negative weights are ignored";
    DisconnectInput(mixer, 4);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (4)"));
    EXPECT_EQ(mixer->GetInput(1), other);

    DisconnectInput(mixer, 0);
    EXPECT_EQ(mixer->GetInput(0), nullptr);
    // Removing the port would renumber the inputs after it; other has to stay at input 1.
    EXPECT_EQ(mixer->GetInputCount(), 2) << "the port stays, free";
    EXPECT_EQ(source->GetOutputConsumer(), nullptr);
    EXPECT_TRUE(ConnectPlayables(source, mixer, 0, 0)) << "a free port is filled in place";
    EXPECT_EQ(mixer->GetInput(0), source);
    PlayableGraph::Destroy(graph->GetHandle());
}

TEST_F(PlayableConnectionTest, CapacitiesGoThroughTheFiveClassesThenDoubleInPlace)
{
    PlayableGraph* graph = PlayableGraph::Create();
    auto* mixer = CreatePlayable<DirectorTestPlayable>(*graph);
    std::vector<size_t> capacities{mixer->GetInputCapacity()};
    std::vector<Playable*> inputs;
    for (int32_t i = 0; i < 200; ++i)
    {
        auto* input = CreatePlayable<DirectorTestPlayable>(*graph);
        ASSERT_TRUE(ConnectPlayables(input, mixer, 0, -1));
        inputs.push_back(input);
        // Records only the changes. Starting at 4, the input that no longer fits doubles the
        // capacity: the 5th gives 8, the 65th 128 and the 129th 256, which holds all 200.
        if (mixer->GetInputCapacity() != capacities.back())
            capacities.push_back(mixer->GetInputCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{4, 8, 16, 32, 64, 128, 256}));
    // Classes 0 to 4 stand for capacities 4 to 64. Beyond 64 the capacity goes on growing, but the
    // block still belongs to class 4.
    EXPECT_EQ(mixer->GetConnectionSizeClass(), 4);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(mixer->GetInput(i), inputs[static_cast<size_t>(i)]) << "ports keep their order when moved";
    // The smaller blocks went back to their classes' free lists.
    for (int32_t sizeClass = 1; sizeClass < 4; ++sizeClass)
        EXPECT_EQ(PlayableConnectionPool::GetInUseCount(sizeClass), 0) << sizeClass;
    EXPECT_EQ(PlayableConnectionPool::GetInUseCount(4), 1);
    PlayableGraph::Destroy(graph->GetHandle());
}

TEST_F(PlayableConnectionTest, ReplenishingRefillsOnlyTheClassesThatRanEmpty)
{
    PlayableGraph* graph = PlayableGraph::Create();
    const int32_t before = PlayableConnectionPool::GetTotalCount(0);
    auto* first = CreatePlayable<DirectorTestPlayable>(*graph);
    CreatePlayable<DirectorTestPlayable>(*graph);
    // Set by a request that found no free block. A class that is empty but was never asked does
    // not count, as class 1 shows after the refill.
    EXPECT_TRUE(PlayableConnectionPool::IsExhausted());
    const int32_t total = PlayableConnectionPool::GetTotalCount(0);
    EXPECT_GE(total, before + 2);
    PlayableConnectionPool::Replenish();
    EXPECT_FALSE(PlayableConnectionPool::IsExhausted());
    EXPECT_EQ(PlayableConnectionPool::GetTotalCount(0), 2 * total) << "as many new free blocks as blocks";
    EXPECT_EQ(PlayableConnectionPool::GetTotalCount(1), 0) << "a class never used stays empty";
    const int32_t inUse = PlayableConnectionPool::GetInUseCount(0);
    for (int32_t i = 0; i < total; ++i)
        CreatePlayable<DirectorTestPlayable>(*graph);
    // Taking this many blocks uses up what Replenish added and still does not count as exhausted,
    // because no request went without a free block.
    EXPECT_FALSE(PlayableConnectionPool::IsExhausted()) << "served from the refilled free list";
    EXPECT_EQ(PlayableConnectionPool::GetInUseCount(0), inUse + total);
    (void)first;
    PlayableGraph::Destroy(graph->GetHandle());
}

// Time, play state and the once-per-frame rule of the traversal.
TEST_F(PlayableTraversalTest, APausedAncestorFreezesTimeBelowItButItsInputsAreVisited)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    auto* paused = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* leaf = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* grandChild = CreatePlayable<DirectorTestPlayable>(*graph);
    ASSERT_TRUE(ConnectPlayables(paused, root, 0, -1));
    ASSERT_TRUE(ConnectPlayables(leaf, paused, 0, -1));
    ASSERT_TRUE(ConnectPlayables(grandChild, leaf, 0, -1));
    paused->SetPlayState(0);
    leaf->SetSpeed(2.0);

    graph->EvaluateGraph(kPlayableFrameEvaluate, 0.5);
    EXPECT_DOUBLE_EQ(root->GetTime(), 0.5);
    EXPECT_EQ(root->prepareCount, 1);
    for (DirectorTestPlayable* below : {paused, leaf, grandChild})
    {
        EXPECT_DOUBLE_EQ(below->GetTime(), 0.0);
        EXPECT_EQ(below->prepareCount, 0);
        EXPECT_EQ(below->GetLastFrameId(), static_cast<int64_t>(graph->GetFrameId())) << "visited all the same";
    }
    paused->SetPlayState(1);
    // The traversal advances a playable once per frame id. The playables below already carry the
    // current id, so without a new one the second evaluation would leave them where they are.
    graph->IncrementFrameId();
    graph->EvaluateGraph(kPlayableFrameEvaluate, 0.5);
    // The paused time is lost, not made up: 0.5 × 2 = 1.0 comes from the second evaluation alone,
    // where running on during the pause would give 2.0. The grandchild inherits speed 2 though its
    // own speed was not set.
    EXPECT_DOUBLE_EQ(leaf->GetTime(), 1.0) << "effective speed 2";
    EXPECT_FLOAT_EQ(grandChild->lastFrame.effectiveSpeed, 2.0f);
    PlayableGraph::Destroy(graph->GetHandle());
}

TEST_F(PlayableTraversalTest, SiblingsStartFromTheirParentsWeightsAndSharedNodesAdvanceOnce)
{
    DirectorTestPlayable* root = nullptr;
    DirectorTestOutput* firstOutput = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root, &firstOutput);
    auto* a = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* aChild = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* b = CreatePlayable<DirectorTestPlayable>(*graph);
    ASSERT_TRUE(ConnectPlayables(a, root, 0, -1));
    ASSERT_TRUE(ConnectPlayables(b, root, 0, -1));
    ASSERT_TRUE(ConnectPlayables(aChild, a, 0, -1));
    root->SetInputWeight(0, 0.5f);
    root->SetInputWeight(1, 0.25f);
    a->SetInputWeight(0, 0.1f);
    // A second output reaches b as well.
    auto* secondOutput = CreatePlayableOutput<DirectorTestOutput>(*graph);
    secondOutput->SetSourcePlayable(b);

    graph->EvaluateGraph(kPlayableFrameEvaluate, 0.25);
    // Weights multiply down the path from the root: 0.5 × 0.1 = 0.05.
    EXPECT_FLOAT_EQ(aChild->lastFrame.effectiveWeight, 0.05f);
    EXPECT_FLOAT_EQ(b->lastFrame.effectiveWeight, 0.25f) << "not 0.05 × 0.25 from the sibling's subtree";
    // This is the weight of the port alone, while effectiveWeight is the product along the path.
    // For b, directly below the root, the two agree.
    EXPECT_FLOAT_EQ(b->lastFrame.inputWeight, 0.25f);
    EXPECT_EQ(b->prepareCount, 1);
    EXPECT_DOUBLE_EQ(b->GetTime(), 0.25) << "advanced once though two outputs reach it";
    (void)firstOutput;
    PlayableGraph::Destroy(graph->GetHandle());
}

struct PlayableTimeCase
{
    const char* name;
    double duration;
    double setTime; // < 0: not set
    double expectedAfterFirst;
    double expectedAfterSecond;
};
// With duration 1.5 the second step would reach 2.0 and is held at 1.5. A time set to 5 is kept by
// the first evaluation, which does not add its delta, and the second goes on to 6.
const PlayableTimeCase kPlayableTimeCases[] = {
    {"DefaultDurationNeverStops", DBL_MAX, -1.0, 1.0, 2.0},
    {"StopsAtTheDuration", 1.5, -1.0, 1.0, 1.5},
    {"SetTimeHoldsForOneEvaluation", DBL_MAX, 5.0, 5.0, 6.0},
};
class PlayableTimeTest : public DirectorTest, public testing::WithParamInterface<PlayableTimeCase>
{
};
TEST_P(PlayableTimeTest, AdvancesByTheRules)
{
    const PlayableTimeCase& c = GetParam();
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    root->SetDuration(c.duration);
    if (c.setTime >= 0.0)
        root->SetTime(c.setTime);
    graph->EvaluateGraph(kPlayableFrameEvaluate, 1.0);
    EXPECT_DOUBLE_EQ(root->GetTime(), c.expectedAfterFirst);
    EXPECT_DOUBLE_EQ(root->lastFrame.rootTime, c.expectedAfterFirst);
    graph->IncrementFrameId();
    graph->EvaluateGraph(kPlayableFrameEvaluate, 1.0);
    EXPECT_DOUBLE_EQ(root->GetTime(), c.expectedAfterSecond);
    PlayableGraph::Destroy(graph->GetHandle());
}
INSTANTIATE_TEST_SUITE_P(Director, PlayableTimeTest, testing::ValuesIn(kPlayableTimeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PlayableTraversalTest, AnOutputWhoseSourceIsDestroyedLosesItAndIsSkipped)
{
    DirectorTestPlayable* root = nullptr;
    DirectorTestOutput* output = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root, &output);
    auto* child = CreatePlayable<DirectorTestPlayable>(*graph);
    ASSERT_TRUE(ConnectPlayables(child, root, 0, -1));
    DestroyPlayable(*graph, root->GetHandle());
    EXPECT_EQ(child->GetOutputConsumer(), nullptr) << "cut from the tree at once";
    graph->EvaluateGraph(kPlayableFrameEvaluate, 1.0);
    // The playable is only marked so far, so reading root is still allowed. After
    // ProcessDestroyQueue the pointer is dead, and the test asks the output and the child instead.
    EXPECT_EQ(root->prepareCount, 0) << "a destroyed source is skipped";
    // The output keeps the old handle until the destroy-queue pass clears it, so the evaluation
    // has to skip the marked source by itself.
    EXPECT_NE(output->GetSourceHandle().node, nullptr);
    graph->ProcessDestroyQueue();
    EXPECT_EQ(output->GetSourceHandle().node, nullptr);
    EXPECT_EQ(output->GetSourceHandle().version, kNullPlayableHandleVersion);
    graph->IncrementFrameId();
    graph->EvaluateGraph(kPlayableFrameEvaluate, 1.0);
    // The child outlives root, but no output leads to it any more.
    EXPECT_EQ(child->prepareCount, 0);
    PlayableGraph::Destroy(graph->GetHandle());
}

// Node and version both have to match: the stale handle has the right node with an old version,
// root's handle has another node, and the null handle has none.
TEST_F(PlayableTraversalTest, APlayableIsNamedOnlyByItsOwnLiveHandle)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    auto* gone = CreatePlayable<DirectorTestPlayable>(*graph);
    const PlayableHandle stale = gone->GetHandle();
    DestroyPlayable(*graph, stale);
    graph->ProcessDestroyQueue();
    auto* next = CreatePlayable<DirectorTestPlayable>(*graph);
    const PlayableHandle own = next->GetHandle();
    ASSERT_EQ(own.node, stale.node) << "the released node is taken again";
    EXPECT_TRUE(next->IsNamedBy(own));
    EXPECT_FALSE(next->IsNamedBy(stale)) << "an old handle of the same node";
    EXPECT_FALSE(next->IsNamedBy(root->GetHandle()));
    EXPECT_FALSE(next->IsNamedBy(NullPlayableHandle()));
    PlayableGraph::Destroy(graph->GetHandle());
    // The graph's destroy is only queued; slot 74 of this frame applies it.
    RunFrame();
}

// The walk for lost sources is skipped while nothing was destroyed since the
// last one: a source in another graph, and a source that was destroyed
// before the output took it, must still be dropped at the next call.
TEST_F(PlayableTraversalTest, AnOutputLosesASourceOfAnotherGraphAndOneDestroyedBeforeItWasSet)
{
    DirectorTestPlayable* kept = nullptr;
    DirectorTestOutput* output = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&kept, &output);
    PlayableGraph* other = PlayableGraph::Create();
    auto* foreign = CreatePlayable<DirectorTestPlayable>(*other);
    auto* early = CreatePlayable<DirectorTestPlayable>(*other);

    graph->ProcessDestroyQueue();
    EXPECT_EQ(output->GetSourcePlayable(), kept) << "a live source stays";
    ASSERT_TRUE(output->SetSourcePlayable(foreign));
    graph->ProcessDestroyQueue();
    EXPECT_EQ(output->GetSourcePlayable(), foreign);
    DestroyPlayable(*other, foreign->GetHandle());
    // At this point foreign still waits in the other graph's queue, so the pass must act on its
    // destroyed mark, not on a node whose version has moved on.
    graph->ProcessDestroyQueue();
    EXPECT_EQ(output->GetSourceHandle().node, nullptr) << "a source destroyed in another graph";

    DestroyPlayable(*other, early->GetHandle());
    // Uses up the news of early's destruction before the output takes it. Nothing is destroyed
    // between here and the next call, so setting the source must itself cause the outputs to be
    // walked again.
    graph->ProcessDestroyQueue();
    ASSERT_TRUE(output->SetSourcePlayable(early));
    EXPECT_NE(output->GetSourceHandle().node, nullptr);
    graph->ProcessDestroyQueue();
    EXPECT_EQ(output->GetSourceHandle().node, nullptr) << "a source destroyed before the output took it";

    // Comes last because early has to remain an object in memory while it is set as a source.
    other->ProcessDestroyQueue();
    PlayableGraph::Destroy(other->GetHandle());
    PlayableGraph::Destroy(graph->GetHandle());
    RunFrame();
}

TEST_F(PlayableTraversalTest, DestroyingASubtreeTakesEveryPlayableBelowIt)
{
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    auto* mixer = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* left = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* right = CreatePlayable<DirectorTestPlayable>(*graph);
    auto* kept = CreatePlayable<DirectorTestPlayable>(*graph);
    ASSERT_TRUE(ConnectPlayables(mixer, root, 0, -1));
    ASSERT_TRUE(ConnectPlayables(kept, root, 0, -1));
    ASSERT_TRUE(ConnectPlayables(left, mixer, 0, -1));
    ASSERT_TRUE(ConnectPlayables(right, mixer, 0, -1));
    // Taken while the playables live; after the destroy-queue pass their pointers can no longer be
    // asked.
    const PlayableHandle handles[] = {mixer->GetHandle(), left->GetHandle(), right->GetHandle()};
    DestroySubtree(*graph, mixer->GetHandle());
    // Only the top of the subtree has a consumer outside it. Its port on root becomes free, and
    // kept stays at input 1.
    EXPECT_EQ(root->GetInput(0), nullptr);
    EXPECT_EQ(root->GetInput(1), kept);
    graph->ProcessDestroyQueue();
    for (const PlayableHandle& handle : handles)
        EXPECT_FALSE(IsPlayableHandleValid(handle));
    EXPECT_EQ(graph->GetPlayableCount(), 2);
    PlayableGraph::Destroy(graph->GetHandle());
}
TEST_F(PlayableStorageTest, PlayablesMadeTogetherLieSideBySideAndAFreedPlaceGoesToTheNextOfItsSize)
{
    constexpr size_t size = PlayableStorageSize<DirectorTestPlayable>();
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    // Room for the three playables made below. Without the reservation they could fall into
    // different chunks, and the address checks would fail.
    graph->ReservePlayableStorage(3 * size);
    DirectorTestPlayable* made[3] = {};
    for (DirectorTestPlayable*& playable : made)
    {
        playable = CreatePlayable<DirectorTestPlayable>(*graph);
        ASSERT_NE(playable, nullptr);
        ASSERT_TRUE(ConnectPlayables(playable, root, 0, -1));
    }
    const auto address = [](const void* playable) { return reinterpret_cast<uintptr_t>(playable); };
    EXPECT_EQ(address(made[1]), address(made[0]) + size);
    EXPECT_EQ(address(made[2]), address(made[1]) + size);

    const PlayableHandle stale = made[1]->GetHandle();
    DestroyPlayable(*graph, stale);
    graph->ProcessDestroyQueue();
    auto* next = CreatePlayable<DirectorTestPlayable>(*graph);
    ASSERT_EQ(static_cast<void*>(next), static_cast<void*>(made[1])) << "the freed place is taken again";
    EXPECT_FALSE(IsPlayableHandleValid(stale)) << "an old handle does not reach the new playable";
    EXPECT_EQ(ResolvePlayable(next->GetHandle()), next);
    EXPECT_EQ(next->GetInputCount(), 0);
    EXPECT_EQ(next->GetOutputConsumer(), nullptr);
    // Destroying made[1] left input 1 of root free, so the new playable goes there and the
    // evaluation reaches it.
    ASSERT_TRUE(ConnectPlayables(next, root, 0, 1));
    graph->EvaluateGraph(kPlayableFrameEvaluate, 1.0);
    EXPECT_EQ(next->prepareCount, 1);
    EXPECT_EQ(made[0]->prepareCount, 1);
    EXPECT_EQ(made[2]->prepareCount, 1);
    EXPECT_EQ(graph->GetPlayableCount(), 4);
    PlayableGraph::Destroy(graph->GetHandle());
    RunFrame();
}

TEST_F(PlayableStorageTest, PastItsStorageAGraphGivesEachPlayableABlockOfItsOwn)
{
    constexpr size_t size = PlayableStorageSize<DirectorTestPlayable>();
    // The most playables that could fit in the chunks, rounded down. Creating 8 more means that at
    // least 8 need blocks of their own, whatever the chunks lose to headers.
    const auto inStorage = static_cast<int32_t>(PlayableGraphStorage::kMaxStorageBytes / size);
    DirectorTestPlayable* root = nullptr;
    PlayableGraph* graph = NewGraphWithSource(&root);
    std::vector<DirectorTestPlayable*> made;
    int32_t ownBlocks = 0;
    {
        // Installed only while the playables are created: root was made before and is not counted,
        // and requests of another size are passed over.
        DirectorRequestsOfSize requests(sizeof(DirectorTestPlayable));
        for (int32_t i = 0; i < inStorage + 8; ++i)
        {
            made.push_back(CreatePlayable<DirectorTestPlayable>(*graph));
            ASSERT_NE(made.back(), nullptr);
            ASSERT_TRUE(ConnectPlayables(made.back(), root, 0, -1));
        }
        ownBlocks = requests.count;
    }
    // With 3 chunks, for example, 8 to 14 blocks are accepted.
    EXPECT_GE(ownBlocks, 8);
    // Each chunk's header and unused end may cost a place.
    EXPECT_LE(ownBlocks, 8 + 2 * static_cast<int32_t>(graph->GetStorage().GetChunkCount()))
        << "the chunks hold the rest";
    EXPECT_LE(graph->GetStorage().GetChunkBytes(), PlayableGraphStorage::kMaxStorageBytes);

    // Playables of either kind are walked, destroyed and freed alike.
    graph->EvaluateGraph(kPlayableFrameEvaluate, 1.0);
    for (DirectorTestPlayable* playable : made)
        ASSERT_EQ(playable->prepareCount, 1);
    // The first was made while the chunks had room and the last after they ran out, so both ways
    // of freeing are used.
    const PlayableHandle first = made.front()->GetHandle();
    const PlayableHandle last = made.back()->GetHandle();
    DestroyPlayable(*graph, first);
    DestroyPlayable(*graph, last);
    graph->ProcessDestroyQueue();
    EXPECT_FALSE(IsPlayableHandleValid(first));
    EXPECT_FALSE(IsPlayableHandleValid(last));
    // One root plus inStorage + 8 made, less the 2 destroyed.
    EXPECT_EQ(graph->GetPlayableCount(), inStorage + 7);
    PlayableGraph::Destroy(graph->GetHandle());
    RunFrame();
}
} // namespace
