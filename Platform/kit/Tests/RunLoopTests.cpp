/*
 * Drives the run loop turn by turn, mostly on a fake clock, so display link periods and delayed
 * work fall due without real waiting. The application tests run whole life cycles, through a test
 * host or ApplicationMain, and compare the order of delegate calls kept in a log. Termination
 * signals are tested three ways: raised inside the process, as a table of timed steps, and sent to
 * a forked child that never leaves its turn. The last test swaps the process-wide exception
 * handler and puts the previous one back.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/Application.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/UncaughtException.h"
#include "Platform/kit/test/Host.h"

namespace
{
// Members are built in this order and destroyed in reverse: the loop is given the clock declared
// before it, and the link, added to the loop by the constructor, goes before both.
struct LinkFixture
{
    kit::FakeClock clock{50.0};
    kit::RunLoop loop{clock};
    std::vector<int> fires; // the period index of each firing
    int period = 0;
    kit::DisplayLink link{[this] { fires.push_back(period); }};

    LinkFixture() { link.AddToRunLoop(loop); }
    // Takes one turn per period, and raises the index before the turn so that a firing records the
    // period just reached. Advancing the whole count at once would give a single late firing
    // instead.
    void Periods(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ++period;
            clock.Advance(kit::DisplayLink::kRefreshPeriod);
            loop.RunOnce(false);
        }
    }
};
} // namespace

TEST(DisplayLinkTests, FiresOnEveryNthPeriodForEachInterval)
{
    struct Case
    {
        int interval;
        std::vector<int> expected;
    };
    // Over six periods an interval of 2 fires at 2, 4 and 6, and one of 3 at 3 and 6: the first
    // firing comes a full interval after the start, not at once.
    const Case cases[] = {{1, {1, 2, 3, 4, 5, 6}}, {2, {2, 4, 6}}, {3, {3, 6}}};
    for (const Case& c : cases)
    {
        LinkFixture f;
        f.link.SetFrameInterval(c.interval);
        f.Periods(6);
        EXPECT_EQ(f.fires, c.expected) << "interval " << c.interval;
    }
}

TEST(DisplayLinkTests, PausedFiresNothingAndResumesAtTheNextBoundary)
{
    LinkFixture f;
    f.link.SetFrameInterval(2);
    f.link.SetPaused(true);
    // Ten periods at interval 2 would hold five firings; none is saved up for the resume.
    f.Periods(10);
    EXPECT_TRUE(f.fires.empty());
    f.link.SetPaused(false); // at period 10, a boundary: the next is 12
    f.Periods(3);
    EXPECT_EQ(f.fires, std::vector<int>{12});
}

TEST(DisplayLinkTests, OverdueTicksFireOnceThenFollowTheGrid)
{
    LinkFixture f;
    f.clock.Advance(7.5 * kit::DisplayLink::kRefreshPeriod); // the loop was busy for 7.5 periods
    // The first turn fires once for all seven missed periods, and the second finds nothing more
    // due.
    f.loop.RunOnce(false);
    f.loop.RunOnce(false);
    EXPECT_EQ(f.link.FireCount(), 1);
    f.clock.Advance(0.4 * kit::DisplayLink::kRefreshPeriod); // not yet period 8
    f.loop.RunOnce(false);
    EXPECT_EQ(f.link.FireCount(), 1);
    // The clock goes from 7.9 to 8.1 periods, past boundary 8. A link that counted a full period
    // from its late firing at 7.5 would still be waiting for 8.5.
    f.clock.Advance(0.2 * kit::DisplayLink::kRefreshPeriod);
    f.loop.RunOnce(false);
    EXPECT_EQ(f.link.FireCount(), 2);
}

TEST(DisplayLinkTests, InvalidatingInsideItsOwnTickStopsIt)
{
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    int fired = 0;
    // The callback has to name the link it is handed to, so it goes through a pointer, which must
    // be set before the first turn.
    kit::DisplayLink* self = nullptr;
    kit::DisplayLink link(
        [&]
        {
            ++fired;
            self->Invalidate();
        });
    self = &link;
    link.AddToRunLoop(loop);
    // Four periods pass, and the firing in the first one ends the link, so the other three add
    // nothing.
    for (int i = 0; i < 4; ++i)
    {
        clock.Advance(kit::DisplayLink::kRefreshPeriod);
        loop.RunOnce(false);
    }
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(link.IsValid());
}

TEST(RunLoopTests, PerformAfterZeroRunsOnALaterTurnInOrder)
{
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    std::vector<std::string> order;
    // The performs are asked for from inside a turn, which is what tells "a later turn" from
    // "later in this turn".
    loop.Post(
        [&]
        {
            loop.PerformAfter(0.0, [&] { order.push_back("first"); });
            loop.PerformAfter(0.0, [&] { order.push_back("second"); });
            order.push_back("post");
        });
    loop.RunOnce(false);
    EXPECT_EQ(order, std::vector<std::string>{"post"});
    // The clock has not moved: a zero delay needs another turn, not more time.
    loop.RunOnce(false);
    EXPECT_EQ(order, (std::vector<std::string>{"post", "first", "second"}));
}

TEST(RunLoopTests, TimedPerformWaitsForTheClockAndCanBeCancelled)
{
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    int ran = 0;
    loop.PerformAfter(0.5, [&] { ++ran; });
    // Adds 100 rather than 1, so a cancelled perform that ran anyway could not be mistaken for the
    // other one. It would have been due by the check at 0.49.
    const uint64_t cancelled = loop.PerformAfter(0.1, [&] { ran += 100; });
    loop.Cancel(cancelled);
    loop.RunOnce(false);
    clock.Advance(0.49);
    loop.RunOnce(false);
    EXPECT_EQ(ran, 0);
    // Brings the clock to 0.51, just past the 0.5 delay, so the test does not hang on an exact
    // comparison of doubles.
    clock.Advance(0.02);
    loop.RunOnce(false);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(loop.PendingPerformCount(), 0u);
}

TEST(RunLoopTests, PostsFromOtherThreadsRunOnTheLoopThread)
{
    kit::MonotonicClock clock;
    kit::RunLoop loop(clock);
    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::thread poster(
        [&]
        {
            for (int i = 0; i < 10; ++i)
                loop.Post([&] { ranOn.push_back(std::this_thread::get_id()); });
            loop.Post([&] { loop.Stop(); });
        });
    // Joining first means that all eleven posts are queued before the loop runs. The stop was
    // posted last, so the ten before it have run by the time Run returns. The list needs no lock,
    // as the posted functions run on the loop's thread.
    poster.join();
    loop.Run(); // the posts wake it; no timing involved
    ASSERT_EQ(ranOn.size(), 10u);
    for (auto id : ranOn)
        EXPECT_EQ(id, loopThread);
}

TEST(RunLoopTests, AcceptInputHandlesReadyInputWithoutRunningQueuedWork)
{
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    int inputs = 0, posts = 0;
    // Counts the call and reports input as handled in one expression; AcceptInput hands that
    // answer back.
    loop.SetInputSource([&] { return ++inputs > 0; });
    loop.Post([&] { ++posts; });
    EXPECT_TRUE(loop.AcceptInput());
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(posts, 0);
}

namespace
{
// The log belongs to the test and must outlive the delegate, which writes to it up to termination.
struct RecordingDelegate : kit::ApplicationDelegate
{
    std::vector<std::string>* log;
    explicit RecordingDelegate(std::vector<std::string>* target)
        : log(target)
    {
    }
    bool DidFinishLaunching(kit::Application&, const kit::LaunchOptions&) override
    {
        log->push_back("launch");
        return true;
    }
    void DidBecomeActive(kit::Application&) override
    {
        log->push_back("active");
        // Captures a copy of the log pointer, not the delegate, so the queued work does not depend
        // on the delegate still being there.
        kit::RunLoop::Main().PerformAfter(0.0, [l = log] { l->push_back("performed"); });
        // Written after the perform is asked for: had it run inside that call, "performed" would
        // come before this entry.
        log->push_back("active returns");
    }
    void WillResignActive(kit::Application&) override { log->push_back("resign"); }
    void DidEnterBackground(kit::Application&) override { log->push_back("background"); }
    void WillEnterForeground(kit::Application&) override { log->push_back("foreground"); }
    void WillTerminate(kit::Application&) override { log->push_back("terminate"); }
};
} // namespace

TEST(ApplicationTests, LifeCycleOnTheHostRunsPerformsAfterTheDelegateReturns)
{
    std::vector<std::string> log;
    kit::test::Host host(std::make_unique<RecordingDelegate>(&log));
    host.Launch();
    host.Activate(); // already active: ignored
    host.EnterBackground();
    host.EnterForeground();
    host.RunTurns(1);
    host.Terminate();
    // Terminating twice is allowed, and the delegate hears of it once: the log ends in a single
    // "terminate".
    host.Terminate();
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active", "active returns", "performed", "resign", "background",
                                             "foreground", "active", "active returns", "performed", "terminate"}));
    EXPECT_TRUE(host.Exited());
    EXPECT_EQ(host.ExitStatus(), 0);
}

namespace
{
struct SignalDelegate : kit::ApplicationDelegate
{
    int signalNumber;
    std::vector<std::string>* log;
    SignalDelegate(int number, std::vector<std::string>* target)
        : signalNumber(number)
        , log(target)
    {
    }
    void DidBecomeActive(kit::Application&) override
    {
        log->push_back("active");
        raise(signalNumber); // handled on a later turn, not here
        log->push_back("active returns");
    }
    void WillTerminate(kit::Application&) override { log->push_back("terminate"); }
};
} // namespace

TEST(ApplicationTests, TerminationSignalsEndTheRunLoopWithStatusZero)
{
    // Both rounds run ApplicationMain in this same process, so the second also shows that it can
    // start again after a signal ended the first.
    for (int number : {SIGTERM, SIGINT})
    {
        std::vector<std::string> log;
        kit::MainOptions options;
        options.headless = true;
        options.bundlePath = "/nonexistent-kit-bundle";
        char name[] = "kit";
        char* argv[] = {name, nullptr};
        const int status = kit::ApplicationMain(
            1, argv, [&] { return std::make_unique<SignalDelegate>(number, &log); }, options);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(log, (std::vector<std::string>{"active", "active returns", "terminate"}));
    }
}

// The first signal waits for a turn; a second before the turn, or one that
// finds the loop unturned for the stuck time, ends the process at once. The
// times are a fake clock's.
TEST(ApplicationTests, ASecondSignalOrOneThatFindsTheLoopStuckEndsTheProcessAtOnce)
{
    // The case times are worked out from this limit, so they follow it when it changes.
    constexpr double stuck = kit::TerminationRequests::kStuckSeconds;
    struct Step
    {
        char what; // 's' a signal, 't' a turn
        double at;
        bool answer; // Signal: ends now; Turned: a request was taken
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case the turn at 1.1 takes the request made at 1.0, and the turn at 1.2 finds
    // none left. In the third, that taken request no longer counts when the signal at 1.2 comes,
    // so it waits as a first one. A signal exactly the stuck time after the last turn already ends
    // the process.
    const Case cases[] = {
        {"one signal, then a turn", {{'s', 1.0, false}, {'t', 1.1, true}, {'t', 1.2, false}}},
        {"a second signal before the turn", {{'s', 1.0, false}, {'s', 1.5, true}}},
        {"signals each taken by a turn", {{'s', 1.0, false}, {'t', 1.1, true}, {'s', 1.2, false}, {'t', 1.3, true}}},
        {"a signal after the loop stalled", {{'t', 2.0, false}, {'s', 2.0 + stuck, true}}},
        {"a signal just short of the stall", {{'t', 2.0, false}, {'s', 2.0 + stuck - 0.5, false}}},
        {"the stall counted from the start", {{'s', stuck + 1.0, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kit::TerminationRequests requests;
        // Time zero stands in for a last turn until there is one, which the final case relies on.
        requests.Reset(0.0);
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(step.at);
            EXPECT_EQ(step.what == 's' ? requests.Signal(step.at) : requests.Turned(step.at), step.answer);
        }
    }
}

namespace
{
// Says it is active through a pipe, then never returns: a script caught in a
// loop inside a turn.
struct StuckDelegate : kit::ApplicationDelegate
{
    int ready;
    explicit StuckDelegate(int fd)
        : ready(fd)
    {
    }
    void DidBecomeActive(kit::Application&) override
    {
        const char byte = 1;
        // Without the byte the parent must not go on. _exit leaves at once, without running the
        // exit handlers the child took over from the test process.
        if (write(ready, &byte, 1) != 1)
            _exit(2);
        // The atomic writes keep the loop real: C++ lets a compiler assume that a loop without
        // side effects ends.
        std::atomic<unsigned> spin{0};
        for (;;)
            spin.fetch_add(1, std::memory_order_relaxed);
    }
};
} // namespace

// A real process stuck in a turn: repeated SIGTERMs end it by the signal
// (the first alone would wait for a turn that never comes).
TEST(ApplicationTests, RepeatedTerminationSignalsEndAProcessStuckInATurn)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(fds[0]);
        kit::MainOptions options;
        options.headless = true;
        options.bundlePath = "/nonexistent-kit-bundle";
        char name[] = "kit";
        char* argv[] = {name, nullptr};
        kit::ApplicationMain(
            1, argv, [&] { return std::make_unique<StuckDelegate>(fds[1]); }, options);
        // Reached only if ApplicationMain returns. The child must not go on into the remaining
        // tests, and an ordinary exit with 3 fails the check for an end by signal below.
        _exit(3);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of blocking for good.
    close(fds[1]);
    char byte = 0;
    // Waits until the child is inside its turn. A SIGTERM sent before ApplicationMain has taken
    // over the signal would kill the child by default and prove nothing.
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    close(fds[0]);
    // Signals of one kind sent close together may merge into one, so they
    // are sent until the child has gone (bounded, so a regression fails
    // rather than hangs).
    int status = 0;
    pid_t ended = 0;
    // At a millisecond or more per attempt, the bound is at least 20 seconds. waitpid with WNOHANG
    // returns 0 while the child is still running, which keeps the loop going.
    for (int attempt = 0; attempt < 20000 && ended == 0; ++attempt)
    {
        kill(child, SIGTERM);
        usleep(1000);
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0)
    {
        // SIGKILL cannot be caught, so the blocking wait after it ends and leaves no zombie
        // behind.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the stuck process outlived every SIGTERM";
    }
    ASSERT_EQ(ended, child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

namespace
{
// The handler is a plain function with no place for a test's own state, so it records into this
// list, which is cleared before each case.
std::vector<kit::UncaughtExceptionInfo> s_Uncaught;
void RecordUncaught(const kit::UncaughtExceptionInfo& exception)
{
    s_Uncaught.push_back(exception);
}
} // namespace

// An exception escaping a turn reaches the handler once, with its name, reason
// and stack, and still reaches the caller of the turn; a later turn runs as
// usual.
TEST(RunLoopTests, AnExceptionEscapingATurnReachesTheHandlerThenGoesOn)
{
    kit::FakeClock clock{0.0};
    kit::RunLoop loop{clock};
    s_Uncaught.clear();
    // The handler is shared by the whole process, so the one in place is kept here and put back on
    // the last line.
    const kit::UncaughtExceptionHandler previous = kit::GetUncaughtExceptionHandler();
    kit::SetUncaughtExceptionHandler(&RecordUncaught);
    struct Case
    {
        std::function<void()> raise;
        const char* name;
        const char* reason;
    };
    // A kit::Exception brings its own name. A standard exception is reported under its type's
    // name, with what() as the reason.
    const Case cases[] = {
        {[] { throw kit::Exception("NSInvalidArgumentException", "bad index"); }, "NSInvalidArgumentException",
         "bad index"},
        {[] { throw std::out_of_range("past the end"); }, "std::out_of_range", "past the end"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Uncaught.clear();
        loop.Post(c.raise);
        EXPECT_ANY_THROW(loop.RunOnce(false));
        ASSERT_EQ(s_Uncaught.size(), 1u);
        EXPECT_EQ(s_Uncaught[0].name, c.name);
        EXPECT_EQ(s_Uncaught[0].reason, c.reason);
        EXPECT_FALSE(s_Uncaught[0].callStackSymbols.empty());
    }
    bool ran = false;
    loop.Post([&] { ran = true; });
    loop.RunOnce(false);
    EXPECT_TRUE(ran);
    // Still the one entry from the last case: a turn that ends normally reports nothing.
    EXPECT_EQ(s_Uncaught.size(), 1u);
    kit::SetUncaughtExceptionHandler(previous);
}
