#pragma once
// kit::Clock: the time source of the run loop and the display link, in seconds
// on an arbitrary origin that never goes backwards. The monotonic clock is the
// process's CLOCK_MONOTONIC; the fake clock moves only when a test moves it, so
// frame timing in tests never depends on the wall clock.
namespace kit
{
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    // True when waiting for time to pass is pointless (nothing moves the clock
    // while the run loop sleeps).
    virtual bool IsFake() const { return false; }
};

class MonotonicClock final : public Clock
{
public:
    double Now() const override;
};

class FakeClock final : public Clock
{
public:
    explicit FakeClock(double start = 0.0)
        : m_Now(start)
    {
    }
    double Now() const override { return m_Now; }
    bool IsFake() const override { return true; }
    // Negative steps are ignored: the clock never goes back.
    void Advance(double seconds)
    {
        if (seconds > 0.0)
            m_Now += seconds;
    }

private:
    double m_Now;
};

// The process-wide monotonic clock.
Clock& SystemClock();
} // namespace kit
