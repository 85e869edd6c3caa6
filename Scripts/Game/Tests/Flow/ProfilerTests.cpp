// The frame profiler on a fake real-time clock: summed sections, an End
// without a Begin, the report's lines and the slowest-first order.
#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Scripts/Game/Flow/FrameProfiler.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
namespace
{
using tovanix::FrameProfiler;
using tovanix::ProfileEntry;
using tovanix::Text;

// Fake time in seconds, moved only by Advance, so each measured interval is a number the test
// chose.
double s_ProfilerTestNow = 0.0;
double ProfilerTestClock()
{
    return s_ProfilerTestNow;
}

class ProfilerTest : public testing::Test
{
protected:
    // The profiler keeps its sections in statics, so without the resets one test's sections would
    // show up in the next test's Points and report.
    void SetUp() override
    {
        EnsureGameTestWorld();
        s_ProfilerTestNow = 0.0;
        SetElapsedRealtimeClock(&ProfilerTestClock);
        FrameProfiler::Reset();
        FrameProfiler::ResetFrameCounter();
    }
    void TearDown() override
    {
        FrameProfiler::Reset();
        SetElapsedRealtimeClock(nullptr);
    }
    static void Advance(double seconds) { s_ProfilerTestNow += seconds; }
};

TEST_F(ProfilerTest, PairsSumTheirIntervalsAndAnEndNeverBegunLogsOneError)
{
    FrameProfiler::Begin(Text("path"));
    Advance(0.002);
    FrameProfiler::End(Text("path"));
    Advance(1.0); // between the pairs: not counted
    FrameProfiler::Begin(Text("path"));
    Advance(0.003);
    FrameProfiler::End(Text("path"));
    const tovanix::ProfilePoint* point = FrameProfiler::Find("path");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->totalCalls, 2);
    // A tick is 100 ns: 2 ms + 3 ms = 5 ms = 50000 ticks.
    EXPECT_EQ(point->totalTime.ticks, 50000); // 5 ms
    EXPECT_DOUBLE_EQ(point->TimePerCall(), 2.5);
    // Wall time spans the gap as well: 2 + 1000 + 3 = 1005 ms, against 5 ms inside the pairs.
    EXPECT_DOUBLE_EQ(point->WallTime(), 1005.0);

    ScopedLogCapture logs;
    FrameProfiler::End(Text("never"));
    EXPECT_EQ(logs.Errors(), (std::vector<std::string>{"FrameProfiler: End of \"never\" without a Begin"}));
    // The stray End leaves no point behind, so "path" stays the single entry.
    EXPECT_EQ(FrameProfiler::Find("never"), nullptr);
    EXPECT_EQ(FrameProfiler::Points().size(), 1u);
}

TEST_F(ProfilerTest, TheReportLeavesOutSectionsOnlyBegunAndAScopeEndsOnce)
{
    {
        tovanix::ProfileScope scope = FrameProfiler::Scope(Text("step"));
        Advance(0.004);
        scope.Dispose();
        Advance(0.004); // the scope's end does not count again
    }
    FrameProfiler::Begin(Text("open"));
    Advance(0.001);
    const std::string report = FrameProfiler::ReportText();
    // "open" has no End and so gets no row, but its time is in the total, which runs on the clock:
    // 4 + 4 + 1 = 9 ms.
    EXPECT_EQ(report, "FrameProfiler report\n"
                      "Scope: step | 4.000 | 1/0 | 4.000 | 0/0 | 4.000 | 1.000\n"
                      "Total 9.000 ms, frames 0");

    ScopedLogCapture logs;
    FrameProfiler::Report();
    // The clock has not moved since ReportText, so the logged text must match it to the digit.
    EXPECT_EQ(logs.Messages(), std::vector<std::string>{report});
}

TEST_F(ProfilerTest, CompareByTimePerCallSortsTheSlowestFirst)
{
    // Ticks per call come to 10/10 = 1 for "fast", 90/3 = 30 for "slow" and 40/4 = 10 for
    // "middle".
    const auto entry = [](const char* name, int64_t ticks, int32_t calls)
    {
        ProfileEntry made{name, {}};
        made.point.totalTime.ticks = ticks;
        made.point.totalCalls = calls;
        return made;
    };
    std::vector<ProfileEntry> entries = {entry("fast", 10, 10), entry("slow", 90, 3), entry("middle", 40, 4)};
    // CompareByTimePerCall is three-way, while std::sort needs a strict "comes before". Testing
    // for < 0 gives that, and an entry compared with itself answers 0, thus false.
    std::sort(entries.begin(), entries.end(),
              [](const ProfileEntry& a, const ProfileEntry& b)
              { return FrameProfiler::CompareByTimePerCall(a, b) < 0; });
    EXPECT_EQ(entries[0].name, "slow");
    EXPECT_EQ(entries[1].name, "middle");
    EXPECT_EQ(entries[2].name, "fast");
    EXPECT_EQ(FrameProfiler::CompareByTimePerCall(entries[2], entries[2]), 0);
}
} // namespace
} // namespace GameTests
