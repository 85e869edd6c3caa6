#pragma once
// kit::RunLoop: the one main-thread run loop. A turn handles ready input, then
// the work that was queued before the turn began (posts from any thread, due
// timed performs), then the due display links. Work queued during a turn runs
// on a later turn, so a perform with delay 0 made inside a delegate call runs
// after that call has returned. Post is the only member other threads may call
// (and Wake, from a signal handler); everything else is main-thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace kit
{
class Clock;
class DisplayLink;
class FakeClock;

class RunLoop
{
public:
    explicit RunLoop(Clock& clock);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main run loop (on the monotonic clock) unless a test host
    // installed its own.
    static RunLoop& Main();
    static void SetMain(RunLoop* loop);

    Clock& GetClock() const { return m_Clock; }

    // Thread-safe; runs on a later turn of this loop.
    void Post(std::function<void()> work);
    // Runs work on the first turn at or after now + delay (a later turn even for
    // a delay of 0). Answers an id for Cancel.
    uint64_t PerformAfter(double delaySeconds, std::function<void()> work);
    void Cancel(uint64_t id);
    size_t PendingPerformCount() const { return m_Timers.size(); }

    // The input source: handles whatever input is ready, never waits, answers
    // whether it handled something.
    void SetInputSource(std::function<bool()> poll) { m_Input = std::move(poll); }
    // Handles the input that is ready now without waiting (touches that arrived
    // during a frame reach the engine before the next tick).
    bool AcceptInput();

    // One turn. An exception escaping it reaches the uncaught-exception
    // handler, then goes on to the caller. With wait set and nothing due,
    // sleeps until the next timer or display link, a post, or a wake (never
    // on a fake clock: a stepped fake clock is moved on to that deadline
    // instead).
    void RunOnce(bool wait);
    // A headless run that must not depend on the wall clock: the loop, on this
    // fake clock (its own), moves it to the next deadline whenever a waiting
    // turn left nothing to do, so display links fire at exact periods as fast
    // as the work allows.
    void StepFakeClock(FakeClock* clock) { m_Stepped = clock; }
    // Turns until Stop.
    void Run();
    void Stop() { m_Stopped = true; }
    bool IsStopped() const { return m_Stopped; }

    // Async-signal-safe: ends a wait early.
    void Wake();
    // Checked at every turn; a signal handler sets the flag and wakes the loop,
    // the loop calls the handler on the main thread.
    void SetWakeHandler(std::function<void()> handler) { m_WakeHandler = std::move(handler); }

    void AddDisplayLink(DisplayLink* link);
    void RemoveDisplayLink(DisplayLink* link);

private:
    // One turn's work; RunOnce hands an exception escaping it to the
    // uncaught-exception handler (UncaughtException.h).
    void Turn(bool wait);

    struct Timer
    {
        double due;
        uint64_t turn; // the turn that made it; it runs on a later one
        uint64_t id;
        std::function<void()> work;
    };

    double NextDeadline() const;
    void WaitUntil(double deadline);

    Clock& m_Clock;
    FakeClock* m_Stepped = nullptr;
    std::mutex m_PostMutex;
    std::vector<std::function<void()>> m_Posted;
    std::map<uint64_t, Timer> m_Timers; // by id, which is also creation order
    uint64_t m_NextTimerId = 1;
    uint64_t m_Turn = 0;
    std::vector<DisplayLink*> m_Links;
    std::function<bool()> m_Input;
    std::function<void()> m_WakeHandler;
    int m_WakeFd = -1;
    bool m_Stopped = false;
};
} // namespace kit
