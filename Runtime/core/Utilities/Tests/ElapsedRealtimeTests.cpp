/*
 * Drives ElapsedRealtime with a fake clock that reads one global number, so the tests choose the
 * time exactly. FakeClockScope sets that number before it installs the clock, and its destructor
 * passes null to go back to the boot clock.
 */
#include "Runtime/core/Utilities/ElapsedRealtime.h"

#include <gtest/gtest.h>

namespace
{
double g_FakeSeconds = 0.0;
double FakeClock()
{
    return g_FakeSeconds;
}

struct FakeClockScope
{
    FakeClockScope(double start)
    {
        g_FakeSeconds = start;
        SetElapsedRealtimeClock(&FakeClock);
    }
    ~FakeClockScope() { SetElapsedRealtimeClock(nullptr); }
};
} // namespace

TEST(ElapsedRealtimeTests, FirstCallIsZeroAndLaterCallsCountFromIt)
{
    FakeClockScope scope(5000.25);
    EXPECT_EQ(ElapsedRealtime(), 0.0);
    g_FakeSeconds += 1.5;
    EXPECT_DOUBLE_EQ(ElapsedRealtime(), 1.5);
    g_FakeSeconds += 0.25;
    EXPECT_DOUBLE_EQ(ElapsedRealtime(), 1.75);
}

TEST(ElapsedRealtimeTests, ChangingTheClockRestartsTheOriginAndTheBootClockNeverGoesBack)
{
    {
        FakeClockScope scope(10.0);
        ElapsedRealtime();
        g_FakeSeconds = 12.0;
        EXPECT_DOUBLE_EQ(ElapsedRealtime(), 2.0);
    }
    // Leaving the scope changed the clock, so this first call sets a new origin and gives 0
    // instead of going on from 2.
    EXPECT_EQ(ElapsedRealtime(), 0.0);
    double previous = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        const double now = ElapsedRealtime();
        EXPECT_GE(now, previous);
        previous = now;
    }
}
