#pragma once
// kit::LocalNotification and the application's in-process scheduler. A
// scheduled notification fires on the main run loop when its fire date comes
// (on the run loop's clock, so a fake clock moves it), reaches the
// application's delegate, and is scheduled again when it repeats. Nothing
// leaves the process: there is no system notification centre here, so the
// badge is a number the application keeps and remote notifications never
// arrive through the kit. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit
{
class RunLoop;

// Seconds between 2001-01-01 00:00 UTC (the reference date of fire dates)
// and 1970-01-01 00:00 UTC.
constexpr double kReferenceDateSince1970 = 978307200.0;

// Calendar units of the repeat interval.
enum CalendarUnit : uint32_t
{
    kCalendarUnitNone = 0,
    kCalendarUnitEra = 2,
    kCalendarUnitYear = 4,
    kCalendarUnitMonth = 8,
    kCalendarUnitDay = 16,
    kCalendarUnitHour = 32,
    kCalendarUnitMinute = 64,
    kCalendarUnitSecond = 128,
    kCalendarUnitWeek = 256,
};

struct LocalNotification
{
    // Seconds since the reference date; none: fires at once when scheduled.
    std::optional<double> fireDate;
    std::optional<std::string> timeZone;
    uint32_t repeatInterval = kCalendarUnitNone;
    // The calendar identifier of the repeat; none: the current (Gregorian).
    std::optional<std::string> repeatCalendar;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> alertLaunchImage;
    std::optional<std::string> soundName;
    bool hasAction = true;
    int32_t applicationIconBadgeNumber = 0;
    // Whatever the caller attaches (its converted user info); the kit only
    // keeps it with the notification and its copies.
    std::shared_ptr<const void> userInfo;
    // Given by Schedule to the kept copy and every delivery of it (0 for one
    // never scheduled).
    uint64_t scheduledID = 0;
};

extern const char* const kLocalNotificationDefaultSoundName;

// The fire date after date for a repeat of unit: plain seconds for the units
// of fixed length; months and years on the Gregorian calendar in UTC (a day
// past the new month's end is that month's last day). None for an interval
// that does not repeat.
std::optional<double> NextRepeatDate(double date, uint32_t unit);

class LocalNotificationScheduler
{
public:
    explicit LocalNotificationScheduler(RunLoop& loop);
    ~LocalNotificationScheduler();
    LocalNotificationScheduler(const LocalNotificationScheduler&) = delete;
    LocalNotificationScheduler& operator=(const LocalNotificationScheduler&) = delete;

    // The date (seconds since the reference date) at the run loop clock's
    // zero: the wall clock's, measured when the scheduler is made, unless a
    // test sets its own.
    void SetReferenceDateAtClockZero(double seconds) { m_Origin = seconds; }
    double Now() const;

    // A copy is kept until it fires without repeating or is cancelled; each
    // firing hands the running application's delegate a copy. Answers the
    // copy's scheduledID.
    uint64_t Schedule(const LocalNotification& notification);
    // Cancels the scheduled copy of that ID (a delivered notification names
    // it); nothing for an ID no longer scheduled.
    void Cancel(uint64_t scheduledID);
    void CancelAll();
    size_t ScheduledCount() const { return m_Entries.size(); }

    int32_t GetBadgeNumber() const { return m_Badge; }
    void SetBadgeNumber(int32_t badge) { m_Badge = badge; }

private:
    struct Entry
    {
        std::shared_ptr<LocalNotification> notification;
        uint64_t timer = 0;
    };
    void Arm(Entry& entry);
    void Fire(uint64_t scheduledID);

    RunLoop& m_Loop;
    double m_Origin = 0.0;
    int32_t m_Badge = 0;
    uint64_t m_NextID = 1;
    std::vector<Entry> m_Entries;
};
} // namespace kit
