/*
 * Runs queued work, timers and display links one turn at a time and sleeps between turns on an
 * eventfd. Post fills a mutex-guarded list and Wake makes the descriptor readable, which ends the
 * poll in WaitUntil. Turn takes the posted list and the due timer ids as snapshots before running
 * them, so callbacks may queue, cancel or add freely. RunOnce wraps a turn to report an escaping
 * exception, and Run repeats RunOnce until stopped.
 */
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/UncaughtException.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Platform/kit/Clock.h"
#include "Platform/kit/DisplayLink.h"

namespace kit
{
namespace
{
RunLoop* g_MainOverride = nullptr;

// Longest sleep while an input source is installed: the SDL event queue has no
// descriptor to wait on, so it is polled at least this often.
constexpr double kInputPollInterval = 0.004;
} // namespace

RunLoop::RunLoop(Clock& clock)
    : m_Clock(clock)
{
    // Non-blocking, so a write from a signal handler cannot stall when the counter is full.
    m_WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop()
{
    // Walks a copy, so a link may take itself out of m_Links while it is being invalidated.
    for (DisplayLink* link : std::vector<DisplayLink*>(m_Links))
        link->Invalidate();
    if (m_WakeFd >= 0)
        close(m_WakeFd);
    if (g_MainOverride == this)
        g_MainOverride = nullptr;
}

RunLoop& RunLoop::Main()
{
    if (g_MainOverride != nullptr)
        return *g_MainOverride;
    static RunLoop loop(SystemClock());
    return loop;
}

void RunLoop::SetMain(RunLoop* loop)
{
    g_MainOverride = loop;
}

void RunLoop::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        m_Posted.push_back(std::move(work));
    }
    // Wakes only after the work is in the list, so the turn that follows finds it.
    Wake();
}

uint64_t RunLoop::PerformAfter(double delaySeconds, std::function<void()> work)
{
    const uint64_t id = m_NextTimerId++;
    // A negative, infinite or NaN delay counts as 0, which keeps every due time usable in
    // NextDeadline.
    const double delay = std::isfinite(delaySeconds) && delaySeconds > 0.0 ? delaySeconds : 0.0;
    // The timer carries the current turn number. One made during turn 5 fails the "turn < turn"
    // test there and can first run in turn 6, even with a delay of 0.
    m_Timers.emplace(id, Timer{m_Clock.Now() + delay, m_Turn, id, std::move(work)});
    return id;
}

void RunLoop::Cancel(uint64_t id)
{
    // An id that has run or is unknown erases nothing. Turn looks each due id up again, so a timer
    // can still cancel a later one of the same turn.
    m_Timers.erase(id);
}

bool RunLoop::AcceptInput()
{
    return m_Input ? m_Input() : false;
}

void RunLoop::Wake()
{
    if (m_WakeFd < 0)
        return;
    const uint64_t one = 1;
    // Async-signal-safe; a full counter already wakes the loop.
    [[maybe_unused]] ssize_t written = write(m_WakeFd, &one, sizeof one);
}

void RunLoop::AddDisplayLink(DisplayLink* link)
{
    if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end())
        m_Links.push_back(link);
}

void RunLoop::RemoveDisplayLink(DisplayLink* link)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), link), m_Links.end());
}

double RunLoop::NextDeadline() const
{
    // Stays infinite when no timer is set and every link is paused; WaitUntil then sleeps without
    // a timeout.
    double deadline = std::numeric_limits<double>::infinity();
    for (const auto& entry : m_Timers)
        deadline = std::min(deadline, entry.second.due);
    for (const DisplayLink* link : m_Links)
        if (!link->IsPaused())
            deadline = std::min(deadline, link->NextFireTime());
    return deadline;
}

void RunLoop::WaitUntil(double deadline)
{
    if (m_WakeFd < 0)
        return;
    double seconds = deadline - m_Clock.Now();
    if (m_Input)
        seconds = std::min(seconds, kInputPollInterval);
    if (seconds <= 0.0)
        return;
    int timeoutMs = -1;
    // Rounds up so that poll does not end just before the deadline and cause an idle turn: 0.0042
    // s becomes 5 ms. The cap of an hour keeps the value within an int; waking early only costs
    // another turn.
    if (std::isfinite(seconds))
        timeoutMs = static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000.0));
    pollfd fd{m_WakeFd, POLLIN, 0};
    const int ready = poll(&fd, 1, timeoutMs);
    if (ready > 0)
    {
        uint64_t counter = 0;
        // One read sets the counter back to zero, however many wakes it holds. Left unread, it
        // would make every later poll return at once.
        [[maybe_unused]] ssize_t got = read(m_WakeFd, &counter, sizeof counter);
    }
}

void RunLoop::RunOnce(bool wait)
{
    try
    {
        Turn(wait);
    }
    catch (...)
    {
        // The handler hears of it first; the exception then goes on, and
        // nothing above the run loop catches it.
        if (UncaughtExceptionHandler handler = GetUncaughtExceptionHandler())
            handler(DescribeCurrentException());
        throw;
    }
}

void RunLoop::Turn(bool wait)
{
    const uint64_t turn = ++m_Turn;
    if (m_WakeHandler)
        m_WakeHandler();
    AcceptInput();

    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        // Swapped out under the lock and run without it, so the work may itself call Post; what it
        // posts lands in the emptied m_Posted for the next turn.
        posted.swap(m_Posted);
    }
    for (auto& work : posted)
        work();

    // Due timers made on earlier turns, in creation order. Each is taken out
    // before it runs, since it may cancel others or make new ones.
    const double now = m_Clock.Now();
    // Only ids are collected, since running a timer may erase or insert map entries.
    std::vector<uint64_t> due;
    for (const auto& entry : m_Timers)
        if (entry.second.turn < turn && entry.second.due <= now)
            due.push_back(entry.first);
    for (uint64_t id : due)
    {
        auto it = m_Timers.find(id);
        if (it == m_Timers.end())
            continue;
        std::function<void()> work = std::move(it->second.work);
        m_Timers.erase(it);
        work();
    }

    // Links may invalidate themselves or others while firing.
    for (DisplayLink* link : std::vector<DisplayLink*>(m_Links))
        if (std::find(m_Links.begin(), m_Links.end(), link) != m_Links.end())
            link->FireIfDue(m_Clock.Now());

    // A fake clock does not move while the thread sleeps, so without stepping there is no deadline
    // worth waiting for.
    if (!wait || m_Stopped || (m_Clock.IsFake() && m_Stepped == nullptr))
        return;
    {
        // Work posted during this turn must not wait for a sleep to end. A post that arrives after
        // this check is not missed either: its Wake leaves the descriptor readable and poll
        // returns immediately.
        std::lock_guard<std::mutex> lock(m_PostMutex);
        if (!m_Posted.empty())
            return;
    }
    for (const auto& entry : m_Timers)
        if (entry.second.due <= m_Clock.Now())
            return; // due on the next turn
    if (m_Stepped != nullptr)
    {
        const double deadline = NextDeadline();
        // With the clock at 1.0 and the next deadline at 1.5 this advances by 0.5. An infinite
        // deadline leaves the clock where it is.
        if (std::isfinite(deadline))
            m_Stepped->Advance(deadline - m_Stepped->Now());
        return;
    }
    WaitUntil(NextDeadline());
}

void RunLoop::Run()
{
    // Cleared on entry so the loop can run again after a Stop; a Stop made before Run therefore
    // has no effect on it.
    m_Stopped = false;
    while (!m_Stopped)
        RunOnce(true);
}
} // namespace kit
