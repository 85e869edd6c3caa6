#include "Runtime/core/Threads/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Runtime/core/Threads/SystemInfo.h"

namespace
{
struct SleepCase
{
    const char* name;
    double seconds;
    int64_t expectedSeconds;
    int64_t expectedNanoseconds;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SleepCase& value, std::ostream* out)
{
    *out << value.name;
}

const SleepCase kSleepCases[] = {
    {"Zero", 0.0, 0, 0},
    {"UnderAMicrosecondIsAYield", 0.0000005, 0, 0},
    {"FractionTruncatedToMicroseconds", 1.25, 1, 250000000},
    {"SubMicrosecondRestDropped", 2.0000019, 2, 1000},
    // Toward minus infinity, not toward zero.
    {"NegativeRoundsDown", -1.25, -2, 750000000},
    // The float rounds up to 1.0: whole second, no negative rest.
    {"FloatRoundingUpLeavesNoNegativeRest", 0.9999999999, 1, 0},
    // Above 2^24 the float lands 0.5 s above the value; the second is borrowed
    // back instead of handing nanosleep a negative field.
    {"FloatAboveValueBorrowsASecond", 16777217.5, 16777217, 500000000},
};

class SleepIntervalTest : public testing::TestWithParam<SleepCase>
{
};

TEST_P(SleepIntervalTest, SplitsSecondsAsSleepSecondsDoes)
{
    const SleepInterval interval = SleepIntervalForSeconds(GetParam().seconds);
    EXPECT_EQ(interval.seconds, GetParam().expectedSeconds);
    EXPECT_EQ(interval.nanoseconds, GetParam().expectedNanoseconds);
}

INSTANTIATE_TEST_SUITE_P(Threads, SleepIntervalTest, testing::ValuesIn(kSleepCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ThreadIdentityTest, MainThreadIsTheRecordedOneOnly)
{
    EXPECT_TRUE(IsMainThread());
    EXPECT_NE(pthread_equal(CurrentThreadId(), MainThreadId()), 0);

    bool otherIsMain = true;
    bool otherMatchesMainId = true;
    std::thread other(
        [&]
        {
            otherIsMain = IsMainThread();
            otherMatchesMainId = pthread_equal(CurrentThreadId(), MainThreadId()) != 0;
        });
    other.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_FALSE(otherMatchesMainId);
}

struct TickCase
{
    const char* name;
    uint64_t ticks;
    uint32_t numerator;
    uint32_t denominator;
    uint64_t expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TickCase& value, std::ostream* out)
{
    *out << value.name;
}

const TickCase kTickCases[] = {
    {"ZeroTicks", 0, 1, 1, 0},
    {"Nanosecond", 123456789, 1, 1, 123456789},
    {"RatioAppliedBeforeDivision", 3, 125, 3, 125},
    {"ZeroDenominatorGivesZero", 1000, 1, 0, 0},
};

class TicksToNanosecondsTest : public testing::TestWithParam<TickCase>
{
};

TEST_P(TicksToNanosecondsTest, Converts)
{
    const TickCase& tick = GetParam();
    EXPECT_EQ(ConvertTicksToNanoseconds(tick.ticks, tick.numerator, tick.denominator), tick.expected);
}

INSTANTIATE_TEST_SUITE_P(Threads, TicksToNanosecondsTest, testing::ValuesIn(kTickCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SystemInfoTest, TickClockIsNanosecondsAndNeverStepsBack)
{
    EXPECT_EQ(TicksToNanoseconds(987654321), 987654321u);
    const uint64_t first = GetTicks();
    const uint64_t second = GetTicks();
    EXPECT_GT(first, 0u);
    EXPECT_GE(second, first);
}

TEST(SystemInfoTest, ProcessorCountIsPositiveAndStable)
{
    const int32_t count = ProcessorCount();
    EXPECT_GE(count, 1);
    EXPECT_EQ(ProcessorCount(), count);
}

// A process pinned to fewer processors than are online (a taskset, a
// container's cpuset) counts only those, so it starts no more workers than it
// can run.
TEST(SystemInfoTest, AChildPinnedToTwoProcessorsCountsTwo)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    if (CPU_COUNT(&mask) < 3)
        GTEST_SKIP() << "needs three processors to tell two from all";
    EXPECT_EQ(AvailableProcessorCount(), CPU_COUNT(&mask));
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    {
        if (CPU_ISSET(cpu, &mask))
        {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    // The child only makes system calls and reads into a set on its stack.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (sched_setaffinity(0, sizeof(two), &two) != 0)
            ::_exit(100);
        ::_exit(AvailableProcessorCount());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
} // namespace
