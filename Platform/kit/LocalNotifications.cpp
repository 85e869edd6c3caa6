/*
 * Keeps copies of scheduled notifications and fires each one through a run loop timer. Schedule
 * gives the copy an ID and Arm sets its timer; when that runs, Fire looks the entry up by ID,
 * moves it to its next date or removes it, and then tells the application's delegate. Dates count
 * from the 2001 reference date and are derived from the loop's clock plus an origin fixed at
 * construction.
 */
#include "Platform/kit/LocalNotifications.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/RunLoop.h"

namespace kit
{
const char* const kLocalNotificationDefaultSoundName = "LocalNotificationDefaultSoundName";

namespace
{
// A monthly repeat catches up at most this many months (about 800 years).
constexpr int32_t kMaxRepeatSteps = 10000;

// Months and years move the date's calendar fields and keep its time of day.
double AddCalendarMonths(double date, int32_t months)
{
    using namespace std::chrono;
    const double since1970 = date + kReferenceDateSince1970;
    // Floor, not truncation, keeps the time of day between 0 and 86400 for dates before 1970 too:
    // -3600 s is day -1 at 82800 s, which is 23:00.
    const double wholeDays = std::floor(since1970 / 86400.0);
    const double timeOfDay = since1970 - wholeDays * 86400.0;
    const year_month_day day{sys_days{days{static_cast<int64_t>(wholeDays)}}};
    year_month_day moved = day + std::chrono::months{months};
    // Adding months leaves the day number alone, so 31 January plus one month is 31 February,
    // which is not ok and becomes the last day of February.
    if (!moved.ok())
        moved = moved.year() / moved.month() / last;
    const double movedDays = static_cast<double>(sys_days{moved}.time_since_epoch().count());
    return movedDays * 86400.0 + timeOfDay - kReferenceDateSince1970;
}
} // namespace

std::optional<double> NextRepeatDate(double date, uint32_t unit)
{
    switch (unit)
    {
    case kCalendarUnitSecond:
        return date + 1.0;
    case kCalendarUnitMinute:
        return date + 60.0;
    case kCalendarUnitHour:
        return date + 3600.0;
    case kCalendarUnitDay:
        return date + 86400.0;
    case kCalendarUnitWeek:
        return date + 7.0 * 86400.0;
    case kCalendarUnitMonth:
        return AddCalendarMonths(date, 1);
    case kCalendarUnitYear:
        return AddCalendarMonths(date, 12);
    default:
        // None, eras and combinations do not repeat.
        return std::nullopt;
    }
}

LocalNotificationScheduler::LocalNotificationScheduler(RunLoop& loop)
    : m_Loop(loop)
{
    const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                        kReferenceDateSince1970;
    // Now adds the clock to this origin: with a wall date of 5000 and a clock at 40 the origin is
    // 4960, and ten clock seconds later Now answers 5010.
    m_Origin = wall - m_Loop.GetClock().Now();
}

LocalNotificationScheduler::~LocalNotificationScheduler()
{
    CancelAll();
}

double LocalNotificationScheduler::Now() const
{
    return m_Origin + m_Loop.GetClock().Now();
}

uint64_t LocalNotificationScheduler::Schedule(const LocalNotification& notification)
{
    Entry entry;
    entry.notification = std::make_shared<LocalNotification>(notification);
    // The ID comes before Arm, which captures it, and Arm before push_back, so that the stored
    // entry holds the timer Cancel needs.
    entry.notification->scheduledID = m_NextID++;
    Arm(entry);
    m_Entries.push_back(entry);
    return entry.notification->scheduledID;
}

void LocalNotificationScheduler::Arm(Entry& entry)
{
    const double fireDate = entry.notification->fireDate.value_or(Now());
    const double delay = std::max(0.0, fireDate - Now());
    const uint64_t id = entry.notification->scheduledID;
    // The timer captures the ID and not the entry, since entries move in memory when the vector
    // grows or shrinks.
    entry.timer = m_Loop.PerformAfter(delay, [this, id] { Fire(id); });
}

void LocalNotificationScheduler::Fire(uint64_t scheduledID)
{
    const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [&](const Entry& entry) { return entry.notification->scheduledID == scheduledID; });
    if (found == m_Entries.end())
        return;
    // The delegate gets its own copy: it may cancel or schedule from the call,
    // which changes the entries.
    const LocalNotification delivered = *found->notification;
    // A repeat lands on its first date after now: a date long past fires
    // once, not once per missed interval.
    std::optional<double> next =
        delivered.fireDate ? NextRepeatDate(*delivered.fireDate, delivered.repeatInterval) : std::nullopt;
    for (int32_t step = 0; next && *next <= Now(); ++step)
        next = step < kMaxRepeatSteps ? NextRepeatDate(*next, delivered.repeatInterval) : std::nullopt;
    if (next)
    {
        found->notification->fireDate = next;
        Arm(*found);
    }
    else
        m_Entries.erase(found);
    // Delivery comes last, when the entry is already moved on or erased: the delegate may cancel
    // this very ID, and found may no longer be valid afterwards.
    if (Application* application = Application::Shared())
        application->Delegate()->DidReceiveLocalNotification(*application, delivered);
}

void LocalNotificationScheduler::Cancel(uint64_t scheduledID)
{
    const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [&](const Entry& entry) { return entry.notification->scheduledID == scheduledID; });
    if (found == m_Entries.end())
        return;
    m_Loop.Cancel(found->timer);
    m_Entries.erase(found);
}

void LocalNotificationScheduler::CancelAll()
{
    for (const Entry& entry : m_Entries)
        m_Loop.Cancel(entry.timer);
    m_Entries.clear();
}
} // namespace kit
