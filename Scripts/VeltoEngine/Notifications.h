#pragma once
// VeltoEngine.iOS.LocalNotification and RemoteNotification: script objects
// that each wrap one native notification (a local one the script schedules,
// a received remote one the engine hands out). The wrapper holds only the
// native pointer; its properties read and write the platform notification
// through internal calls, so the script side keeps no copy of the values. The
// finalizer releases the native notification. The fire time travels as
// seconds since the platform's reference date, 2001-01-01 00:00 UTC: it reads
// back as that UTC time (of unspecified kind), and a value written is taken
// as local time unless it is marked UTC.
// VeltoEngine.iOS.NotificationServices schedules, cancels and clears.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CommonClasses.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine::iOS
{
// The platform's values, passed on unchanged.
enum class CalendarUnit : int32_t
{
};
enum class CalendarIdentifier : int32_t
{
};

class LocalNotification : public System::Object
{
public:
    // 2001-01-01 00:00:00 UTC in ticks of 100 ns.
    static constexpr int64_t kReferenceTicks = 631139040000000000;

    void* m_Ptr = nullptr;

    void Ctor();
    void Finalize();

    System::DateTime get_fireTime();
    void set_fireTime(System::DateTime value);
    Ref<System::String> get_timeZone();
    void set_timeZone(Ref<System::String> value);
    CalendarUnit get_repeatInterval();
    void set_repeatInterval(CalendarUnit value);
    CalendarIdentifier get_repeatCalendar();
    void set_repeatCalendar(CalendarIdentifier value);
    Ref<System::String> get_alertBody();
    void set_alertBody(Ref<System::String> value);
    Ref<System::String> get_alertAction();
    void set_alertAction(Ref<System::String> value);
    bool get_hasAction();
    void set_hasAction(bool value);
    Ref<System::String> get_alertLaunchImage();
    void set_alertLaunchImage(Ref<System::String> value);
    int32_t get_applicationIconBadgeNumber();
    void set_applicationIconBadgeNumber(int32_t value);
    Ref<System::String> get_soundName();
    void set_soundName(Ref<System::String> value);
    static Ref<System::String> get_defaultSoundName();
    Ref<System::Object> get_userInfo();
    void set_userInfo(Ref<System::Object> value);

    static void DescribeClass(ambrel::ClassBuilder<LocalNotification>& c);
};

class RemoteNotification : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void Finalize();

    Ref<System::String> get_alertBody();
    bool get_hasAction();
    int32_t get_applicationIconBadgeNumber();
    Ref<System::String> get_soundName();
    Ref<System::Object> get_userInfo();

    static void DescribeClass(ambrel::ClassBuilder<RemoteNotification>& c);
};

class NotificationServices : public System::Object
{
public:
    // A null notification raises NullReferenceException "(null)".
    static void ScheduleLocalNotification(Ref<LocalNotification> notification);
    static void CancelAllLocalNotifications();
    // The badge to 0, and every received local notification forgotten.
    static void ClearLocalNotifications();

    static void DescribeClass(ambrel::ClassBuilder<NotificationServices>& c);
};

void DescribeNotificationClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::iOS
