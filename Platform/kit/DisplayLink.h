#pragma once
// kit::DisplayLink: calls its target on the run loop at the display's refresh,
// 1/60 s periods counted from when the link was added to the loop. With frame
// interval N it fires on every N-th period. A loop that comes round late fires
// the link once however many periods are overdue, then waits for the next N-th
// period boundary after the present time. A paused link fires nothing; when it
// resumes it waits for the next boundary rather than firing for the time it was
// paused. Main thread only.
#include <functional>

namespace kit
{
class RunLoop;

class DisplayLink
{
public:
    static constexpr double kRefreshPeriod = 1.0 / 60.0;

    explicit DisplayLink(std::function<void()> target);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void AddToRunLoop(RunLoop& loop);
    // Removes the link from its loop; it never fires again.
    void Invalidate();

    // Values below 1 count as 1.
    void SetFrameInterval(int interval);
    int FrameInterval() const { return m_Interval; }
    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused; }
    bool IsValid() const { return m_Loop != nullptr; }
    long FireCount() const { return m_FireCount; }

    // For the run loop: the time of the next firing, and firing when due.
    double NextFireTime() const { return m_NextFire; }
    void FireIfDue(double now);

private:
    double NextBoundaryAfter(double now) const;

    std::function<void()> m_Target;
    RunLoop* m_Loop = nullptr;
    double m_Origin = 0.0;
    double m_NextFire = 0.0;
    int m_Interval = 1;
    bool m_Paused = false;
    long m_FireCount = 0;
};
} // namespace kit
