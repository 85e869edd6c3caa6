// Local date and time: a universal instant shifted by the zone's offset at
// that instant, kept within the representable range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Platform/corlib/CommonClasses.h"

namespace
{
using System::DateTime;
using System::DateTimeKind;

constexpr int64_t kHour = 3600 * DateTime::kTicksPerSecond;

// Runs the test under a fixed time zone and restores the machine's after.
class DateTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_HadZone = zone != nullptr;
        if (m_HadZone)
            m_Zone = zone;
    }
    void TearDown() override
    {
        if (m_HadZone)
            setenv("TZ", m_Zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    bool m_HadZone = false;
    std::string m_Zone;
};

// 2021-01-15 12:00 and 2021-07-15 12:00, universal time.
constexpr int64_t kWinterNoon = DateTime::kUnixEpochTicks + 1610712000 * DateTime::kTicksPerSecond;
constexpr int64_t kSummerNoon = DateTime::kUnixEpochTicks + 1626350400 * DateTime::kTicksPerSecond;

TEST_F(DateTimeTest, LocalTimeTakesTheZonesOffsetAtThatInstant)
{
    struct Case
    {
        const char* zone;
        int64_t utc;
        DateTimeKind kind;
        int64_t expected;
    };
    const Case cases[] = {
        {"XYZ-3", kWinterNoon, DateTimeKind::Utc, kWinterNoon + 3 * kHour},
        {"XYZ+5", kWinterNoon, DateTimeKind::Utc, kWinterNoon - 5 * kHour},
        // Daylight-saving time applies in summer only.
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWinterNoon, DateTimeKind::Utc, kWinterNoon + kHour},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kSummerNoon, DateTimeKind::Utc, kSummerNoon + 2 * kHour},
        // An unspecified value counts as universal time; a local one stays.
        {"XYZ-3", kWinterNoon, DateTimeKind::Unspecified, kWinterNoon + 3 * kHour},
        {"XYZ-3", kWinterNoon, DateTimeKind::Local, kWinterNoon},
        // The ends of the range hold.
        {"XYZ+5", 0, DateTimeKind::Utc, 0},
        {"XYZ-3", DateTime::kMaxTicks, DateTimeKind::Utc, DateTime::kMaxTicks},
    };
    for (const Case& c : cases)
    {
        UseZone(c.zone);
        const DateTime local = DateTime{c.utc, c.kind}.ToLocalTime();
        EXPECT_EQ(local.get_Ticks(), c.expected) << c.zone << " " << c.utc;
        EXPECT_EQ(local.get_Kind(), DateTimeKind::Local);
    }
}

TEST_F(DateTimeTest, NowIsTheUniversalClockShiftedToLocalTime)
{
    UseZone("XYZ-3");
    const DateTime before = DateTime::get_UtcNow();
    const DateTime now = DateTime::get_Now();
    const DateTime after = DateTime::get_UtcNow();
    EXPECT_EQ(before.get_Kind(), DateTimeKind::Utc);
    EXPECT_EQ(now.get_Kind(), DateTimeKind::Local);
    EXPECT_GE(now.get_Ticks(), before.get_Ticks() + 3 * kHour);
    EXPECT_LE(now.get_Ticks(), after.get_Ticks() + 3 * kHour);
    // After 2020: the clock counts from year 1, not from 1970.
    EXPECT_GT(before.get_Ticks(), DateTime::kUnixEpochTicks + 1577836800 * DateTime::kTicksPerSecond);
}
} // namespace
