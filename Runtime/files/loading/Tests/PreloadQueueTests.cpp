/*
 * Drives the preload queue with a real loading thread and checks, mostly from recorded event text,
 * which step of an operation ran and in what order. An operation has its loading-thread step run
 * first and is then integrated and finished by a pump, a drain or a stop on the main thread. Tests
 * put a closed gate in front so that later operations are all queued before the thread can choose
 * among them. The test and the queue hold separate references, so each test releases its own at
 * the end.
 */
#include "Runtime/files/loading/PreloadQueue.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/Tests/LoadingTestSupport.h"
#include "Runtime/files/loading/UnloadUnusedAssetsOperation.h"

namespace
{
class PreloadQueueTest : public LoadingFileTest
{
protected:
    void SetUp() override
    {
        LoadingFileTest::SetUp();
        LstGateOperation::s_Destroyed = 0;
        m_Target = Object::Produce(LstTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Target->SetHideFlags(32); // survives the unused-asset pass
    }
    void TearDown() override
    {
        // The base goes first because it shuts the queue down, which can still run clean-up for
        // operations whose callback target is m_Target.
        LoadingFileTest::TearDown();
        DestroyObject(m_Target);
    }

    // Gate state and callbacks are set before the queue sees the operation, because the loading
    // thread may pick it up at once. With open false, RunOnLoadingThread spins until the test sets
    // m_Open.
    LstGateOperation* Add(const char* name, int32_t priority = 0, bool open = true)
    {
        LstGateOperation* operation = new LstGateOperation(name, priority);
        operation->m_Open = open;
        operation->WatchCompletion(*m_Target);
        PreloadQueue::Instance().Add(*operation);
        m_Operations.push_back(operation);
        return operation;
    }
    // Drops the test's own references; an operation the queue has already let go of is destroyed
    // here, which s_Destroyed counts.
    void ReleaseAll()
    {
        for (LstGateOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
    }

    Object* m_Target = nullptr;
    std::vector<LstGateOperation*> m_Operations;
};

// What the loading thread sees of itself while it performs an operation.
class PqThreadProbe : public PreloadManagerOperation
{
public:
    void RunOnLoadingThread() override
    {
        // The zeroed buffer leaves an empty name if the call fails, so the comparison in the test
        // fails cleanly.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        m_Name = name;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            // Read inside the step because pthread_self must be the loading thread; a failed
            // attribute query leaves the size 0.
            pthread_attr_getstacksize(&attributes, &m_StackSize);
            pthread_attr_destroy(&attributes);
        }
    }
    std::string m_Name;
    size_t m_StackSize = 0;
};
} // namespace

// The closed busy gate occupies the loading thread while priorities 0, 5 and 5 are queued in that
// order. Once it opens, the two fives run in order of arrival and the earlier added low one runs
// last.
TEST_F(PreloadQueueTest, HigherPriorityIsPerformedNextAndEqualOnesInOrderAdded)
{
    LstGateOperation* busy = Add("busy", 0, false);
    PumpLoadQueue();
    busy->WaitUntilStarted();
    Add("low", 0);
    Add("first five", 5);
    Add("second five", 5);
    busy->m_Open = true;
    PreloadQueue::Instance().Drain();

    const std::vector<std::string> events = LoadingRecorder::Take();
    std::vector<std::string> runs;
    for (const std::string& event : events)
    {
        // A position of 0 from rfind means the event starts with "run "; finish, complete and
        // cleanup events are dropped because only the performing order matters here.
        if (event.rfind("run ", 0) == 0)
            runs.push_back(event);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"run busy", "run first five", "run second five", "run low"}));
    ReleaseAll();
}

TEST(PreloadQueueBudgetTest, BudgetFollowsThePriorityLevel)
{
    // Levels 0, 2 and 4 have budgets of their own, 2, 10 and 50. Level 1 gives 4, and so do 3, 7
    // and -1, which shows that unlisted levels fall back to the same value instead of failing.
    const std::pair<int32_t, int32_t> kBudgets[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {7, 4}, {-1, 4}};
    for (const auto& level : kBudgets)
        EXPECT_EQ(PreloadQueue::BudgetForPriorityLevel(level.first), level.second) << level.first;
    EXPECT_EQ(PreloadQueue::Instance().GetThread().GetPriorityLevel(), 1);
    // Instance was used without the fixture, so this test has to shut the queue down itself.
    PreloadQueue::Shutdown();
}

TEST_F(PreloadQueueTest, LoadingThreadHasItsNameStackAndTemporaryAllocator)
{
    PqThreadProbe* probe = new PqThreadProbe();
    PreloadQueue::Instance().Add(*probe);
    PreloadQueue::Instance().Drain();
    EXPECT_EQ(probe->m_Name, "VeltoPreload");
    // 0x20000 is 131072 bytes, or 128 KiB; the temporary allocator checked next has twice that,
    // 256 KiB.
    EXPECT_EQ(probe->m_StackSize, 0x20000u);
    EXPECT_EQ(PreloadQueue::Instance().GetThread().GetTempAllocatorSize(), 0x40000u);
    EXPECT_TRUE(probe->IsDone());
    probe->Release();
}

TEST_F(PreloadQueueTest, AddingWithoutAPumpNeverStartsTheThread)
{
    LstGateOperation* operation = Add("never pumped");
    EXPECT_FALSE(PreloadQueue::Instance().GetThread().IsRunning());
    EXPECT_EQ(operation->GetStatus(), PreloadManagerOperation::kStatusQueued);
    // One reference is the test's from creation and the other was taken by the queue in Add.
    EXPECT_EQ(operation->GetRefCount(), 2);
    PreloadQueue::Shutdown();
    // The gate is open, yet no "run" event appears: the operation was dropped with its clean-up
    // callback only, neither performed nor completed.
    EXPECT_EQ(LoadingRecorder::Take(), (std::vector<std::string>{"cleanup never pumped"}));
    EXPECT_EQ(operation->GetRefCount(), 1) << "the queue's reference is dropped once";
    ReleaseAll();
    EXPECT_EQ(LstGateOperation::s_Destroyed.load(), 1);
}

// Only the second operation asks for immediate completion, but the one ahead of it must be
// finished in the same pump too, since nothing is left in the queue afterwards.
TEST_F(PreloadQueueTest, ImmediateCompletionMakesTheNextPumpFinishEverything)
{
    LstGateOperation* first = Add("first");
    LstGateOperation* urgent = Add("urgent");
    urgent->m_Immediate = true;
    PumpLoadQueue();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_FALSE(PreloadQueue::Instance().HasWork());
    const std::vector<std::string> events = LoadingRecorder::Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "complete first"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "complete urgent"), events.end());
    ReleaseAll();
}

TEST_F(PreloadQueueTest, StopCleansUpPendingOperationsWithoutCompletingThem)
{
    // The busy operation ends only once the stop has been asked for, so the two
    // behind it are still pending when the thread leaves.
    LstGateOperation* busy = Add("busy", 0, false);
    PumpLoadQueue();
    busy->WaitUntilStarted();
    Add("pending a");
    Add("pending b");
    // A second thread has to open the gate because Stop blocks this one until the loading thread
    // leaves. Opening it before the stop request could let the pending operations run.
    std::thread opener(
        [busy]
        {
            while (!PreloadQueue::Instance().GetThread().IsStopRequested())
                sched_yield();
            busy->m_Open = true;
        });
    PreloadQueue::Instance().Stop();
    opener.join();

    // The operation already being performed goes through all its steps, while the two pending ones
    // show only their clean-up, in the order they were added.
    EXPECT_EQ(LoadingRecorder::Take(),
              (std::vector<std::string>{"run busy", "finish busy", "complete busy", "cleanup busy", "cleanup pending a",
                                        "cleanup pending b"}));
    EXPECT_TRUE(busy->IsDone());
    for (LstGateOperation* operation : m_Operations)
        EXPECT_EQ(operation->GetRefCount(), 1) << operation->m_Name;
    EXPECT_FALSE(PreloadQueue::Instance().HasWork());
    ReleaseAll();
    EXPECT_EQ(LstGateOperation::s_Destroyed.load(), 3);
}

TEST_F(PreloadQueueTest, UnloadBehindAHeldSceneIsPerformedButNotIntegrated)
{
    LstGateOperation* held = Add("held scene");
    held->m_Integrable = true;
    // Scene activation held: the operation never leaves the front by itself.
    class HeldScene : public LstGateOperation
    {
    public:
        HeldScene()
            : LstGateOperation("activation")
        {
        }
        bool GetAllowSceneActivation() override { return m_Allow; }
        bool m_Allow = false;
    };
    HeldScene* scene = new HeldScene();
    PreloadQueue::Instance().Add(*scene);
    UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::Create(false);
    PumpLoadQueue();
    // Waiting for the unload to leave the queued status proves that the loading thread goes on
    // past the held scene, so the frames below test integration alone.
    LstWaitUntilPerformed(*unload);
    for (int frame = 0; frame < 3; ++frame)
        PumpLoadQueue();
    EXPECT_TRUE(held->IsDone());
    EXPECT_FALSE(scene->IsDone());
    // After three more pumps the unload is still only performed: the scene in front blocks its
    // main-thread part.
    EXPECT_EQ(unload->GetStatus(), PreloadManagerOperation::kStatusPerformed);

    ScopedLogCapture log;
    scene->m_Allow = true;
    // With activation allowed, a single pump finishes the scene and then the unload behind it.
    PumpLoadQueue();
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
    EXPECT_NE(log.ConsoleText().find("unused Assets to reduce memory usage"), std::string::npos);
    scene->Release();
    unload->Release();
    ReleaseAll();
}

namespace
{
// Counts the main thread's integration rounds on it while its loading-thread
// step is held.
class PqCountedGate : public LstGateOperation
{
public:
    using LstGateOperation::LstGateOperation;
    // The count rises before the result is returned, so another thread can use it as a signal that
    // the main thread has looked at this operation.
    bool IntegrateStep(int32_t budgetMs) override
    {
        m_Rounds.fetch_add(1);
        return LstGateOperation::IntegrateStep(budgetMs);
    }
    std::atomic<int> m_Rounds{0};
};

// Asks for one more pass once performed, as a scene does for its activation step.
class PqTwoPass : public LstGateOperation
{
public:
    using LstGateOperation::LstGateOperation;
    // Calls made before the loading-thread step is done return true without being counted. Once
    // performed, the first call returns false and the second true, so a finished operation shows
    // exactly two passes.
    bool IntegrateStep(int32_t) override
    {
        if (GetStatus() != kStatusPerformed)
            return true;
        ++m_PerformedPasses;
        return m_PerformedPasses > 1;
    }
    int m_PerformedPasses = 0;
};

// Holds the loading thread until the main thread has finished it.
class PqExclusive : public LstGateOperation
{
public:
    using LstGateOperation::LstGateOperation;
    bool LetsLoadingThreadContinue() override { return false; }
};
} // namespace

// Busy is already running when the rest arrive as low 0, scene 5, exclusive 0 and high 5. The
// thread therefore takes scene and high, then low and exclusive, and the main thread must finish
// them in that same order.
TEST_F(PreloadQueueTest, DrainFinishesEveryOperationInPerformedOrderWhileTheThreadIsHeld)
{
    PqCountedGate* busy = new PqCountedGate("busy");
    busy->m_Open = false;
    PqTwoPass* scene = new PqTwoPass("scene", 5);
    PqExclusive* exclusive = new PqExclusive("exclusive");
    for (LstGateOperation* operation : {static_cast<LstGateOperation*>(busy), static_cast<LstGateOperation*>(scene)})
    {
        operation->WatchCompletion(*m_Target);
        m_Operations.push_back(operation);
    }
    PreloadQueue::Instance().Add(*busy);
    PumpLoadQueue();
    busy->WaitUntilStarted();
    Add("low");
    PreloadQueue::Instance().Add(*scene);
    exclusive->WatchCompletion(*m_Target);
    m_Operations.push_back(exclusive);
    PreloadQueue::Instance().Add(*exclusive);
    Add("high", 5);

    // The held step is let go only once the drain has looked at it, so the
    // drain must wait for the loading thread rather than find it done.
    std::thread opener(
        [busy]
        {
            while (busy->m_Rounds.load() == 0)
                sched_yield();
            busy->m_Open = true;
        });
    PreloadQueue::Instance().Drain();
    opener.join();

    std::vector<std::string> runs, mainThread;
    // Events split by thread: "run" lines come from the loading thread and may interleave freely
    // with the others, so each list is compared on its own.
    for (const std::string& event : LoadingRecorder::Take())
        (event.rfind("run ", 0) == 0 ? runs : mainThread).push_back(event);
    EXPECT_EQ(runs, (std::vector<std::string>{"run busy", "run scene", "run high", "run low", "run exclusive"}));
    std::vector<std::string> expected;
    // Five operations with three steps each give 15 events, and one operation's steps must all
    // come before the next one's.
    for (const char* name : {"busy", "scene", "high", "low", "exclusive"})
        for (const char* step : {"finish ", "complete ", "cleanup "})
            expected.push_back(step + std::string(name));
    EXPECT_EQ(mainThread, expected);
    EXPECT_EQ(scene->m_PerformedPasses, 2);
    EXPECT_FALSE(PreloadQueue::Instance().HasWork());
    for (LstGateOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone()) << operation->m_Name;
        EXPECT_EQ(operation->GetRefCount(), 1) << operation->m_Name;
    }
    ReleaseAll();
}

namespace
{
// Held scene activation, as a script's allowSceneActivation false leaves it.
class PqHeldScene : public LstGateOperation
{
public:
    using LstGateOperation::LstGateOperation;
    bool GetAllowSceneActivation() override { return m_Allow; }
    bool m_Allow = false;
};

// Turns the static switch on for one block and off on leaving it, so that it cannot carry over
// into later tests. The destructor sets false, not the earlier value, so these scopes must not be
// nested.
class PqFinishingPumpScope
{
public:
    PqFinishingPumpScope() { PreloadQueue::SetFinishesLoadsEachPump(true); }
    ~PqFinishingPumpScope() { PreloadQueue::SetFinishesLoadsEachPump(false); }
};
} // namespace

// With the switch one pump finishes whatever the loading thread was given,
// however slowly it goes (the busy step is let go only after the pump has
// looked at it), and stops at a scene a script holds back; what was queued
// behind it waits for a later pump, as in a budgeted one.
TEST_F(PreloadQueueTest, AFinishingPumpCompletesSlowLoadsInOneFrameAndStopsAtAHeldScene)
{
    PqCountedGate* busy = new PqCountedGate("busy");
    busy->m_Open = false;
    busy->WatchCompletion(*m_Target);
    m_Operations.push_back(busy);
    PreloadQueue::Instance().Add(*busy);
    PqTwoPass* scene = new PqTwoPass("scene");
    scene->WatchCompletion(*m_Target);
    m_Operations.push_back(scene);
    PreloadQueue::Instance().Add(*scene);

    // Without the switch the pump leaves the busy load for later frames.
    PumpLoadQueue();
    busy->WaitUntilStarted();
    // The busy step is certain to have started and its gate is closed, so this pump has to return
    // with it unfinished.
    PumpLoadQueue();
    EXPECT_FALSE(busy->IsDone());

    PqHeldScene* held = new PqHeldScene("held");
    held->WatchCompletion(*m_Target);
    m_Operations.push_back(held);
    PreloadQueue::Instance().Add(*held);
    Add("after held");
    // Earlier pumps may already have raised the count, so the opener waits for a change from this
    // snapshot instead of for a value above zero.
    const int roundsBefore = busy->m_Rounds.load();
    std::thread opener(
        [busy, roundsBefore]
        {
            while (busy->m_Rounds.load() == roundsBefore)
                sched_yield();
            busy->m_Open = true;
        });
    {
        // The inner block limits the switch to this one pump; the opener lets busy go while the
        // pump is waiting for it.
        PqFinishingPumpScope finishing;
        PumpLoadQueue();
    }
    opener.join();
    EXPECT_TRUE(busy->IsDone());
    EXPECT_TRUE(scene->IsDone());
    EXPECT_EQ(scene->m_PerformedPasses, 2);
    EXPECT_FALSE(held->IsDone());
    // The last entry is "after held", which must stay unfinished although nothing holds it back
    // itself.
    EXPECT_FALSE(m_Operations.back()->IsDone());
    // The loading thread runs ahead: only the main thread's steps have an order.
    std::vector<std::string> mainThread;
    for (const std::string& event : LoadingRecorder::Take())
        if (event.rfind("run ", 0) != 0)
            mainThread.push_back(event);
    // Neither "held" nor "after held" appears, so the pump ended at the held scene without
    // finishing anything behind it.
    EXPECT_EQ(mainThread, (std::vector<std::string>{"finish busy", "complete busy", "cleanup busy", "finish scene",
                                                    "complete scene", "cleanup scene"}));

    // Let go, the next finishing pump takes the held scene and what waited behind it.
    held->m_Allow = true;
    {
        PqFinishingPumpScope finishing;
        PumpLoadQueue();
    }
    EXPECT_TRUE(held->IsDone());
    // One pump is enough for both, which shows that the earlier stop left the queue able to
    // continue.
    EXPECT_TRUE(m_Operations.back()->IsDone());
    EXPECT_FALSE(PreloadQueue::Instance().HasWork());
    ReleaseAll();
}
