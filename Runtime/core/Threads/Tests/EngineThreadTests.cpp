/*
 * Starts real threads through a wrapper and checks their name, identity, stop request, joining and
 * priority. Entry functions write what they see into a probe on the test's stack, and the test
 * reads it after a Join or a semaphore wait has ordered it behind those writes. The probe
 * therefore has to outlive the thread. Join(true) ends loops that poll for a stop request, while
 * Join(false) waits for an entry that returns by itself. Failure paths are checked through the
 * captured errors and a native handle of 0.
 */
#include "Runtime/core/Threads/EngineThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
class EngineThreadTest : public testing::Test
{
protected:
    // Runs once before the first test of a suite, including the parameterised name suite that
    // inherits this fixture, so the allocators are in place before a test starts a thread.
    static void SetUpTestSuite() { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

struct NameCase
{
    const char* testName;
    const char* threadName;
    // Linux stores 15 characters plus the terminator, so the 21 characters of
    // VeltoBackgroundLoader read back as VeltoBackground.
    const char* expectedNativeName;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const NameCase& value, std::ostream* out)
{
    *out << value.testName;
}

const NameCase kNameCases[] = {
    {"ShortNameKept", "Loader", "Loader"},
    {"FifteenCharactersKept", "ExactlyFifteen!", "ExactlyFifteen!"},
    {"LongNameCutToFifteen", "VeltoBackgroundLoader", "VeltoBackground"},
};

struct NameProbe
{
    char nativeName[64];
    bool onMainThread;
};

void* ReadOwnName(void* userData)
{
    NameProbe* probe = static_cast<NameProbe*>(userData);
    // Read from inside the entry, so the test also requires the name to be in place before the
    // entry gets this far.
    pthread_getname_np(pthread_self(), probe->nativeName, sizeof(probe->nativeName));
    probe->onMainThread = IsMainThread();
    return probe;
}

class EngineThreadNameTest : public EngineThreadTest, public testing::WithParamInterface<NameCase>
{
};

TEST_P(EngineThreadNameTest, StartsNamedAndJoins)
{
    EngineThread thread;
    thread.SetName(GetParam().threadName);
    // Both fields start with values the checks reject, so an entry that never ran cannot pass.
    NameProbe probe = {"", true};
    thread.Start(ReadOwnName, &probe, 0, -1);
    // Has to come before Join, which resets the handle to 0.
    EXPECT_NE(thread.GetNativeThread().handle, 0u);
    thread.Join(false);

    EXPECT_STREQ(probe.nativeName, GetParam().expectedNativeName);
    EXPECT_FALSE(probe.onMainThread);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetNativeThread().handle, 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineThreadNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

struct StopProbe
{
    EngineThread* thread;
    EngineSemaphore started;
    bool stopRequestedAtStart = true;
    int loops = 0;
};

void* RunUntilStopped(void* userData)
{
    StopProbe* probe = static_cast<StopProbe*>(userData);
    // Sampled before the signal, so the test can read it as soon as its wait on started returns.
    probe->stopRequestedAtStart = probe->thread->IsStopRequested();
    probe->started.Signal();
    while (!probe->thread->IsStopRequested())
    {
        ++probe->loops;
        SpinWaitPause();
    }
    return nullptr;
}

TEST_F(EngineThreadTest, JoinWithStopRequestEndsACooperativeLoopAndTheWrapperRestarts)
{
    EngineThread thread;
    thread.SetName("Stoppable");
    thread.SetTempAllocatorSize(32 * 1024);
    StopProbe probe;
    probe.thread = &thread;

    for (int run = 0; run < 2; ++run)
    {
        probe.stopRequestedAtStart = true;
        thread.Start(RunUntilStopped, &probe, 256 * 1024, -1);
        probe.started.Wait();
        // Stable at this point: the loop leaves only on a stop request, and the first one comes
        // from the Join below.
        EXPECT_TRUE(thread.IsRunning());
        // Start clears the request the previous Join left behind.
        EXPECT_FALSE(probe.stopRequestedAtStart) << "run " << run;
        thread.Join(true);
        EXPECT_TRUE(thread.IsStopRequested());
        EXPECT_FALSE(thread.IsRunning());
    }
}

// Orders the self-join: mayJoin holds the entry back until Start has returned, joined reports that
// Join came back, and exited reports the end of the thread.
struct SelfJoinProbe
{
    EngineThread* thread;
    EngineSemaphore mayJoin;
    EngineSemaphore joined;
    EngineSemaphore exited;
};

// Signals once the thread has fully ended: thread-local destructors run after
// the native entry (and so the whole engine wrapper) has returned.
struct ExitSignal
{
    EngineSemaphore* semaphore = nullptr;
    ~ExitSignal()
    {
        if (semaphore != nullptr)
            semaphore->Signal();
    }
};

void* JoinSelf(void* userData)
{
    SelfJoinProbe* probe = static_cast<SelfJoinProbe*>(userData);
    // Constructed when the thread reaches this declaration and destroyed at its exit; the
    // semaphore is set afterwards because the object starts with a null one.
    thread_local ExitSignal s_ExitSignal;
    s_ExitSignal.semaphore = &probe->exited;
    probe->mayJoin.Wait();
    probe->thread->Join(false);
    probe->joined.Signal();
    return nullptr;
}

TEST_F(EngineThreadTest, SelfJoinLogsBothErrorsAndReturns)
{
    ScopedLogCapture log;
    EngineThread thread;
    thread.SetName("SelfJoiner");
    SelfJoinProbe probe;
    probe.thread = &thread;
    thread.Start(JoinSelf, &probe, 0, -1);
    probe.mayJoin.Signal();
    probe.joined.Wait();

    // The comparison covers text, count and order. Where EDEADLK is 35, as on x86 Linux, the
    // second entry reads "Error joining threads: 35".
    const std::vector<std::string> expected = {
        "***Thread 'SelfJoiner' tried to join itself!***",
        "Error joining threads: " + std::to_string(EDEADLK),
    };
    EXPECT_EQ(log.Errors(), expected);
    // The wrapper gives up the handle even though the native join failed, so it reports not
    // running while the thread may still be finishing.
    EXPECT_EQ(thread.GetNativeThread().handle, 0u);
    EXPECT_FALSE(thread.IsRunning());

    // No native join waited for this thread, and it still uses the probe on this stack, so the
    // test must not return before this signal.
    probe.exited.Wait();
    // The handle is gone, so a later join by the owner has nothing to do.
    thread.Join(true);
    EXPECT_EQ(log.Errors().size(), expected.size());
}

void* Unreachable(void*)
{
    ADD_FAILURE() << "the entry of a thread that failed to start ran";
    return nullptr;
}

TEST_F(EngineThreadTest, RefusedThreadIsReportedAndNeverJoined)
{
    ScopedLogCapture log;
    EngineThread thread;
    thread.SetName("Oversized");
    // Far beyond the address space, so the platform cannot map the stack.
    thread.Start(Unreachable, nullptr, size_t(1) << 50, -1);

    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetNativeThread().handle, 0u);
    // Asserted, not just expected, because the next line indexes the first error.
    ASSERT_EQ(log.Errors().size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test and the error
    // number that follows is left open.
    EXPECT_EQ(log.Errors()[0].rfind("Failed to create thread 'Oversized': error ", 0), 0u) << log.Errors()[0];

    thread.Join(true);
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(EngineThreadTest, JoinOfANeverStartedThreadDoesNothing)
{
    ScopedLogCapture log;
    EngineThread thread;
    thread.Join(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(log.Entries().empty());
}

struct PriorityCase
{
    const char* name;
    int32_t level;
    int32_t minimum;
    int32_t maximum;
    int32_t defaultPriority;
    int32_t expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PriorityCase& value, std::ostream* out)
{
    *out << value.name;
}

// Level 1 fits minimum + (default - minimum) / 2 with integer division: 15 + 16 / 2 = 23, and 15 +
// 5 / 2 = 17. With default 10 the gap is -5, which halves to -2 and gives 13, where rounding down
// would give 12. Level 3 lies between two known levels but still falls back to the minimum.
const PriorityCase kPriorityCases[] = {
    {"LowestIsPolicyMinimum", 0, 15, 47, 31, 15},
    {"BelowDefaultIsHalfwayToDefault", 1, 15, 47, 31, 23},
    {"BelowDefaultHalvesTowardZero", 1, 15, 47, 20, 17},
    {"BelowDefaultWithNegativeGapHalvesTowardZero", 1, 15, 47, 10, 13},
    {"DefaultKeepsThePlatformDefault", 2, 15, 47, 31, 31},
    {"HighestIsPolicyMaximum", 4, 15, 47, 31, 47},
    {"UnknownLevelBehavesAsLowest", 3, 15, 47, 31, 15},
    {"NegativeLevelBehavesAsLowest", -1, 15, 47, 31, 15},
};

class ThreadPriorityTest : public testing::TestWithParam<PriorityCase>
{
};

TEST_P(ThreadPriorityTest, LevelMapsIntoThePolicyRange)
{
    const PriorityCase& priority = GetParam();
    EXPECT_EQ(ThreadPriorityForLevel(priority.level, priority.minimum, priority.maximum, priority.defaultPriority),
              priority.expected);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadPriorityTest, testing::ValuesIn(kPriorityCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(EngineThreadTest, LevelChangeOnARunningThreadKeepsItRunning)
{
    EngineThread thread;
    thread.SetName("Prioritised");
    // Set before Start, so the level has to be remembered and applied once the thread exists.
    thread.SetPriorityLevel(kThreadPriorityHighest);
    StopProbe probe;
    probe.thread = &thread;
    thread.Start(RunUntilStopped, &probe, 0, -1);
    probe.started.Wait();

    int policy = 0;
    sched_param parameters;
    ASSERT_EQ(pthread_getschedparam(thread.GetNativeThread().handle, &policy, &parameters), 0);
    // The limit is taken from the policy read back from the thread, since ranges differ by policy.
    // Under Linux's SCHED_OTHER the range is 0 to 0.
    EXPECT_EQ(parameters.sched_priority, sched_get_priority_max(policy));

    thread.SetPriorityLevel(kThreadPriorityDefault);
    ASSERT_EQ(pthread_getschedparam(thread.GetNativeThread().handle, &policy, &parameters), 0);
    EXPECT_EQ(parameters.sched_priority, thread.GetNativeThread().defaultPriority);
    EXPECT_EQ(thread.GetPriorityLevel(), kThreadPriorityDefault);
    // The loop has no other exit, so a join without the stop request would never return.
    thread.Join(true);
}
} // namespace
