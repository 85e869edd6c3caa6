// Remote payloads as the notification queues turn them into records, and the
// clearing of received local notifications against the kit's scheduler.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/LocalNotifications.h"
#include "Platform/kit/RunLoop.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/NotificationQueues.h"

namespace
{
// Wraps the keys of one case in a plist dictionary and parses it. The check is not fatal: a body
// that fails to parse is reported with its text, and the test goes on with whatever the payload
// then holds.
PropertyListValue NotificationPayload(const std::string& dictionaryBody)
{
    PropertyListValue payload;
    EXPECT_TRUE(ParsePropertyList("<plist><dict>" + dictionaryBody + "</dict></plist>", payload)) << dictionaryBody;
    return payload;
}

TEST(NotificationQueuesTest, RemotePayloadsGiveTheirRecords)
{
    struct Case
    {
        const char* payload;
        std::optional<std::string> alertBody;
        int32_t hasAction;
        int32_t badge;
        std::optional<std::string> sound;
        size_t userInfoEntries; // 0: no user info at all
    };
    const Case cases[] = {
        // A plain alert text keeps has-action at 1.
        {"<key>aps</key><dict><key>alert</key><string>Wave 3</string><key>sound</key><string>horn</string></dict>"
         "<key>stage</key><integer>12</integer>",
         std::string("Wave 3"), 1, 0, std::string("horn"), 1},
        // The alert as a dictionary: its body and show-view.
        {"<key>aps</key><dict><key>alert</key><dict><key>body</key><string>Come back</string>"
         "<key>show-view</key><false/></dict><key>badge</key><integer>7</integer></dict>",
         std::string("Come back"), 0, 7, std::nullopt, 0},
        // Only "aps": no user info, not an empty one.
        {"<key>aps</key><dict><key>badge</key><integer>-2</integer></dict>", std::nullopt, 1, -2, std::nullopt, 0},
        // No "aps": the defaults, every key in the user info.
        {"<key>a</key><string>1</string><key>b</key><array/>", std::nullopt, 1, 0, std::nullopt, 2},
        // An "aps" that is no dictionary is skipped.
        {"<key>aps</key><string>hi</string>", std::nullopt, 1, 0, std::nullopt, 0},
    };
    for (const Case& c : cases)
    {
        // In the first case "aps" supplies the alert text and the sound and is left out of the
        // user info, so "stage" is its one entry. The badge, which that payload lacks, reads 0.
        const RemoteNotificationRecord record = MakeRemoteNotificationRecord(NotificationPayload(c.payload));
        EXPECT_EQ(record.alertBody, c.alertBody) << c.payload;
        EXPECT_EQ(record.hasAction, c.hasAction) << c.payload;
        EXPECT_EQ(record.badgeNumber, c.badge) << c.payload;
        EXPECT_EQ(record.soundName, c.sound) << c.payload;
        EXPECT_EQ(record.userInfo ? record.userInfo->entries.size() : 0u, c.userInfoEntries) << c.payload;
        // The size check above counts 0 for both an absent and an empty user info; this one tells
        // them apart.
        EXPECT_EQ(record.userInfo.has_value(), c.userInfoEntries != 0) << c.payload;
    }
    // A payload that is no dictionary gives the defaults.
    PropertyListValue text;
    text.kind = PropertyListValue::kString;
    const RemoteNotificationRecord record = MakeRemoteNotificationRecord(text);
    EXPECT_FALSE(record.alertBody.has_value());
    EXPECT_EQ(record.hasAction, 1);
}

TEST(NotificationQueuesTest, ClearingReceivedNotificationsZeroesTheBadgeAndStopsTheirRepeats)
{
    NotificationQueues::Reset();
    // Clock and loop are declared outside the inner block so that they outlive the application,
    // which is destroyed while the loop is still the main one. The main loop is cleared before the
    // loop leaves scope, or its pointer would dangle.
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    // Carries a fired notification from the scheduler, through the application's delegate, into
    // the static queue that the test inspects.
    struct Forward : kit::ApplicationDelegate
    {
        void DidReceiveLocalNotification(kit::Application&, const kit::LocalNotification& notification) override
        {
            NotificationQueues::QueueLocalNotification(notification);
        }
    };
    {
        kit::Application application(std::make_unique<Forward>());
        kit::LocalNotificationScheduler& scheduler = application.LocalNotifications();
        scheduler.SetReferenceDateAtClockZero(1000.0);
        scheduler.SetBadgeNumber(4);
        kit::LocalNotification daily;
        // Due 60 seconds from now, exactly the step the fake clock takes below, so a single pass
        // of the loop delivers it.
        daily.fireDate = scheduler.Now() + 60.0;
        daily.repeatInterval = kit::kCalendarUnitDay;
        scheduler.Schedule(daily);
        clock.Advance(60.0);
        loop.RunOnce(false);
        ASSERT_EQ(NotificationQueues::LocalNotifications().size(), 1u);
        // A daily notification stays scheduled after firing, which leaves the clearing below a
        // repeat to cancel.
        EXPECT_EQ(scheduler.ScheduledCount(), 1u);

        // One call has three effects, checked in turn: the queue empties, the badge drops from 4
        // to 0 and the pending repeat leaves the scheduler.
        NotificationQueues::ClearLocalNotifications();
        EXPECT_TRUE(NotificationQueues::LocalNotifications().empty());
        EXPECT_EQ(scheduler.GetBadgeNumber(), 0);
        EXPECT_EQ(scheduler.ScheduledCount(), 0u);
        // 86400 seconds are one day, the time at which the repeat would fire again. The queue
        // staying empty shows that the repeat was cancelled, not just its received record removed.
        clock.Advance(86400.0);
        loop.RunOnce(false);
        EXPECT_TRUE(NotificationQueues::LocalNotifications().empty());
    }
    kit::RunLoop::SetMain(nullptr);
    NotificationQueues::Reset();
}
} // namespace
