/*
 * Runs the application's local notification scheduler on a fake clock and checks which
 * notifications reach the application delegate, and after how many seconds. The fixture builds an
 * application around a recording delegate, and a turn of the run loop after a clock step is what
 * lets a due notification arrive. Tests schedule through the application's scheduler, move time
 * on, then read the recorder. The last test needs none of this: it calls the function that works
 * out a repeat's next date directly, with a table of dates and units.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/LocalNotifications.h"
#include "Platform/kit/RunLoop.h"

namespace
{
struct NotificationRecorder : kit::ApplicationDelegate
{
    std::vector<kit::LocalNotification> received;
    std::function<void(const kit::LocalNotification&)> onReceive;
    void DidReceiveLocalNotification(kit::Application&, const kit::LocalNotification& notification) override
    {
        // Recorded before the hook runs, so a hook that cancels the notification still leaves its
        // delivery counted.
        received.push_back(notification);
        if (onReceive)
            onReceive(notification);
    }
};

class LocalNotificationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The loop becomes the main one before the application exists, so the application finds it
        // there from its construction on.
        kit::RunLoop::SetMain(&loop);
        auto delegate = std::make_unique<NotificationRecorder>();
        // The application takes ownership of the delegate below; this borrowed pointer is good
        // until TearDown destroys the application.
        recorder = delegate.get();
        application = std::make_unique<kit::Application>(std::move(delegate));
        // 2020-01-01 00:00 UTC at the clock's zero.
        application->LocalNotifications().SetReferenceDateAtClockZero(599616000.0);
    }
    void TearDown() override
    {
        // The application goes first, while its loop is still installed as the main one.
        application.reset();
        kit::RunLoop::SetMain(nullptr);
    }
    // Moves the fake clock in whole seconds, a turn of the loop after each.
    void Seconds(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.Advance(1.0);
            loop.RunOnce(false);
        }
    }
    kit::LocalNotificationScheduler& Scheduler() { return application->LocalNotifications(); }

    // Declared before the loop, which is built from it, and so destroyed after it.
    kit::FakeClock clock{0.0};
    kit::RunLoop loop{clock};
    std::unique_ptr<kit::Application> application;
    NotificationRecorder* recorder = nullptr;
};

TEST_F(LocalNotificationTest, ANotificationSixtySecondsAheadFiresOnceAfterSixtySecondsWithItsUserInfo)
{
    kit::LocalNotification notification;
    notification.fireDate = Scheduler().Now() + 60.0;
    notification.alertBody = std::string("Your towers are ready");
    notification.userInfo = std::make_shared<std::string>("wave 3");
    const uint64_t id = Scheduler().Schedule(notification);
    EXPECT_EQ(Scheduler().ScheduledCount(), 1u);
    // Stops one second short of the due time, so the next single second separates an early
    // delivery from a punctual one.
    Seconds(59);
    EXPECT_TRUE(recorder->received.empty());
    Seconds(1);
    ASSERT_EQ(recorder->received.size(), 1u);
    EXPECT_EQ(recorder->received[0].alertBody, std::string("Your towers are ready"));
    // The user info is handed over without its type; the cast must name the type given to
    // make_shared above.
    EXPECT_EQ(*static_cast<const std::string*>(recorder->received[0].userInfo.get()), "wave 3");
    EXPECT_EQ(recorder->received[0].scheduledID, id);
    EXPECT_EQ(Scheduler().ScheduledCount(), 0u);
    // Two more minutes would show a second delivery if the fired notification had stayed
    // scheduled.
    Seconds(120);
    EXPECT_EQ(recorder->received.size(), 1u);
}

TEST_F(LocalNotificationTest, ARepeatLongPastFiresOnceThenOnItsNextDateUntilCancelledFromTheDelivery)
{
    kit::LocalNotification notification;
    // An hour ago, every minute: one delivery now, not sixty.
    notification.fireDate = Scheduler().Now() - 3600.0;
    notification.repeatInterval = kit::kCalendarUnitMinute;
    Scheduler().Schedule(notification);
    // The clock has not moved: a date already past is delivered on the next turn.
    loop.RunOnce(false);
    ASSERT_EQ(recorder->received.size(), 1u);
    // The missed dates are skipped, not queued. Sixty intervals of 60 seconds from an hour ago end
    // at the present moment, so the next date is 60 seconds on: nothing at 59, the second delivery
    // at 60.
    Seconds(59);
    EXPECT_EQ(recorder->received.size(), 1u);
    Seconds(1);
    EXPECT_EQ(recorder->received.size(), 2u);
    // The delegate cancels the repeat it is told about.
    recorder->onReceive = [this](const kit::LocalNotification& delivered)
    { Scheduler().Cancel(delivered.scheduledID); };
    Seconds(60);
    // The third delivery still arrives, as the hook cancels from inside it; the repeat must not be
    // scheduled again once the delegate returns.
    EXPECT_EQ(recorder->received.size(), 3u);
    EXPECT_EQ(Scheduler().ScheduledCount(), 0u);
    Seconds(120);
    EXPECT_EQ(recorder->received.size(), 3u);
}

TEST_F(LocalNotificationTest, CancelAllDropsEveryScheduledNotificationBeforeItFires)
{
    kit::LocalNotification notification;
    notification.fireDate = Scheduler().Now() + 5.0;
    Scheduler().Schedule(notification);
    // The same value is scheduled twice, so an entry that CancelAll left behind would show as a
    // delivery.
    Scheduler().Schedule(notification);
    Scheduler().CancelAll();
    Seconds(10);
    EXPECT_TRUE(recorder->received.empty());
    // Cancelling must also take back the work waiting on the loop, not just keep the delegate from
    // hearing of it.
    EXPECT_EQ(loop.PendingPerformCount(), 0u);
}

TEST(LocalNotificationRepeatTest, CalendarUnitsMoveTheDateByTheirLength)
{
    // Seconds since the reference date of 2001-01-31 12:00 UTC and of
    // 2004-02-29 08:00 UTC.
    const double january31 = 30.0 * 86400.0 + 12.0 * 3600.0;
    // Three common years (2001 to 2003), then January and the 28 days of February before the 29th.
    const double leapDay = (3.0 * 365.0 + 31.0 + 28.0) * 86400.0 + 8.0 * 3600.0;
    struct Case
    {
        double date;
        uint32_t unit;
        std::optional<double> expected;
    };
    // January 31 plus 28 days is February 28, 2001; February 29, 2004 plus 365 days is February
    // 28, 2005. A unit that gives no repeat yields no date at all, rather than the date unchanged.
    const Case cases[] = {
        {100.0, kit::kCalendarUnitSecond, 101.0},
        {100.0, kit::kCalendarUnitHour, 3700.0},
        {100.0, kit::kCalendarUnitWeek, 100.0 + 604800.0},
        // Past the shorter month's end: its last day, the same time of day.
        {january31, kit::kCalendarUnitMonth, january31 + 28.0 * 86400.0},
        {leapDay, kit::kCalendarUnitYear, leapDay + 365.0 * 86400.0},
        {100.0, kit::kCalendarUnitEra, std::nullopt},
        {100.0, kit::kCalendarUnitNone, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::NextRepeatDate(c.date, c.unit), c.expected) << c.unit;
}
} // namespace
