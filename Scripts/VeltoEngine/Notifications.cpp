/*
 * Binds the script classes for iOS notifications to the engine's native calls. Accessors follow
 * one path: a function-local static InternalCall is built from the full script signature on the
 * first call, then invoked with the wrapper object, through which the native side reaches the
 * notification. Values cross in plain forms: strings and dictionaries as object pointers, enums
 * and booleans as int32_t, dates as a double of seconds. A local notification is constructed,
 * filled through its setters, then handed to NotificationServices for scheduling. The Describe
 * functions register the classes under the same names that the signature strings spell out.
 */
#include "Scripts/VeltoEngine/Notifications.h"

#include <cmath>

#include "Platform/ambrel/ManagedException.h"

namespace VeltoEngine::iOS
{
// m_Ptr starts as null and this body does not assign it; the native call receives the object
// itself. Finalize relies on that null start value to tell whether there is a native notification
// to release.
void LocalNotification::Ctor()
{
    static InternalCall<void(System::Object*)> s_Init("VeltoEngine.iOS.LocalNotification::InitWrapper()");
    s_Init(this);
}

void LocalNotification::Finalize()
{
    // A wrapper whose constructor failed has nothing to release.
    if (m_Ptr == nullptr)
        return;
    // The wrapper is passed, not m_Ptr, as in the other instance calls. The null test has to come
    // first, so that the native side is not asked to destroy a notification that was never made.
    static InternalCall<void(System::Object*)> s_Destroy("VeltoEngine.iOS.LocalNotification::Destroy()");
    s_Destroy(this);
}

// Turns the native seconds since 2001 into a tick count and adds the reference. For example,
// 86400.0 seconds is 864000000000 ticks, and the sum 631139904000000000 is 2001-01-02 00:00. A
// negative number of seconds gives a date before 2001.
System::DateTime LocalNotification::get_fireTime()
{
    static InternalCall<double(System::Object*)> s_Call("VeltoEngine.iOS.LocalNotification::GetFireDate()");
    const double seconds = s_Call(this);
    // The product stays a double until its range has been tested, because converting a double that
    // does not fit into int64_t is undefined in C++. The test is written as a negated "<=" since a
    // comparison with NaN is false, so NaN also ends in the exception; a plain ">" would let it
    // through.
    const double ticks = seconds * static_cast<double>(System::DateTime::kTicksPerSecond);
    // Outside the date range (or not a number) the date cannot be made.
    if (!(std::fabs(ticks) <= static_cast<double>(System::DateTime::kMaxTicks)))
        ambrel::RaiseArgumentOutOfRange("ticks");
    // The cast drops any fraction of a tick toward zero: 10000000.5 ticks becomes 10000000. The
    // kind is unspecified, so the result does not say that it is UTC, and callers have to know it.
    return System::DateTime::FromTicks(kReferenceTicks + static_cast<int64_t>(ticks),
                                       System::DateTimeKind::Unspecified);
}

// The inverse of get_fireTime, with a conversion to UTC first. A date read from get_fireTime has
// unspecified kind, so writing it back converts it as local time: at UTC+2, a 12:00 that was read
// is sent as 10:00 UTC.
void LocalNotification::set_fireTime(System::DateTime value)
{
    static InternalCall<void(System::Object*, double)> s_Call(
        "VeltoEngine.iOS.LocalNotification::SetFireDate(System.Double)");
    // Conversion has to precede the subtraction, because kReferenceTicks is a UTC instant.
    // 2000-12-31 23:59:59 UTC gives -10000000 ticks and is sent as -1.0.
    const System::DateTime universal = value.ToUniversalTime();
    // The subtraction is done in int64_t and only the difference becomes a double. Tick counts
    // near 6.3e17 are too large for a double to hold exactly (neighbouring values lie 128 ticks
    // apart), so converting both sides first would round the time. The difference itself is exact
    // up to 2^53 ticks, about 28.5 years from the reference.
    s_Call(this, static_cast<double>(universal.ticks - kReferenceTicks) /
                     static_cast<double>(System::DateTime::kTicksPerSecond));
}

// Defines one string getter. The class is a parameter because both notification classes have text
// to read. "#" turns the arguments into parts of the signature string and "##" joins the method
// name, so the name given must match both the method declared in the class and the native
// signature. Each expansion is a function of its own and so has its own s_Call.
#define VELTO_NOTIFICATION_TEXT(Class, name)                                                                           \
    Ref<System::String> Class::get_##name()                                                                            \
    {                                                                                                                  \
        static InternalCall<System::String*(System::Object*)> s_Call("VeltoEngine.iOS." #Class "::get_" #name "()");   \
        return s_Call(this);                                                                                           \
    }
// Defines one string setter. The class is fixed, since RemoteNotification declares no setters. The
// value goes on as a raw pointer, and a null string is not filtered out here.
#define VELTO_NOTIFICATION_SET_TEXT(name)                                                                              \
    void LocalNotification::set_##name(Ref<System::String> value)                                                      \
    {                                                                                                                  \
        static InternalCall<void(System::Object*, System::String*)> s_Call(                                            \
            "VeltoEngine.iOS.LocalNotification::set_" #name "(System.String)");                                        \
        s_Call(this, value.Get());                                                                                     \
    }
// As an example, the pair for RemoteNotification and soundName defines
// RemoteNotification::get_soundName() and binds it to
// "VeltoEngine.iOS.RemoteNotification::get_soundName()". A new text property needs a line here, a
// declaration in the class and an entry in DescribeClass.
VELTO_NOTIFICATION_TEXT(LocalNotification, timeZone)
VELTO_NOTIFICATION_SET_TEXT(timeZone)
VELTO_NOTIFICATION_TEXT(LocalNotification, alertBody)
VELTO_NOTIFICATION_SET_TEXT(alertBody)
VELTO_NOTIFICATION_TEXT(LocalNotification, alertAction)
VELTO_NOTIFICATION_SET_TEXT(alertAction)
VELTO_NOTIFICATION_TEXT(LocalNotification, alertLaunchImage)
VELTO_NOTIFICATION_SET_TEXT(alertLaunchImage)
VELTO_NOTIFICATION_TEXT(LocalNotification, soundName)
VELTO_NOTIFICATION_SET_TEXT(soundName)
VELTO_NOTIFICATION_TEXT(RemoteNotification, alertBody)
VELTO_NOTIFICATION_TEXT(RemoteNotification, soundName)
#undef VELTO_NOTIFICATION_TEXT
#undef VELTO_NOTIFICATION_SET_TEXT

CalendarUnit LocalNotification::get_repeatInterval()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.iOS.LocalNotification::get_repeatInterval()");
    // CalendarUnit has a fixed int32_t base and lists no enumerators, so whatever number the
    // native side returns is a valid value and passes through unchanged.
    return static_cast<CalendarUnit>(s_Call(this));
}

void LocalNotification::set_repeatInterval(CalendarUnit value)
{
    // The signature names the script enum type while the C++ call passes its int32_t value. The
    // string has to keep the script spelling, because it identifies the method and does not
    // describe the C++ argument.
    static InternalCall<void(System::Object*, int32_t)> s_Call(
        "VeltoEngine.iOS.LocalNotification::set_repeatInterval(VeltoEngine.iOS.CalendarUnit)");
    s_Call(this, static_cast<int32_t>(value));
}

CalendarIdentifier LocalNotification::get_repeatCalendar()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.iOS.LocalNotification::get_repeatCalendar()");
    return static_cast<CalendarIdentifier>(s_Call(this));
}

void LocalNotification::set_repeatCalendar(CalendarIdentifier value)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call(
        "VeltoEngine.iOS.LocalNotification::set_repeatCalendar(VeltoEngine.iOS.CalendarIdentifier)");
    s_Call(this, static_cast<int32_t>(value));
}

bool LocalNotification::get_hasAction()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.iOS.LocalNotification::get_hasAction()");
    // Booleans cross as int32_t. Any nonzero answer reads as true, and the setter sends exactly 1
    // or 0.
    return s_Call(this) != 0;
}

void LocalNotification::set_hasAction(bool value)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call(
        "VeltoEngine.iOS.LocalNotification::set_hasAction(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

int32_t LocalNotification::get_applicationIconBadgeNumber()
{
    static InternalCall<int32_t(System::Object*)> s_Call(
        "VeltoEngine.iOS.LocalNotification::get_applicationIconBadgeNumber()");
    return s_Call(this);
}

void LocalNotification::set_applicationIconBadgeNumber(int32_t value)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call(
        "VeltoEngine.iOS.LocalNotification::set_applicationIconBadgeNumber(System.Int32)");
    s_Call(this, value);
}

// A static property: no object is passed to the native call, and DescribeClass has to register it
// with kStatic to match.
Ref<System::String> LocalNotification::get_defaultSoundName()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.iOS.LocalNotification::get_defaultSoundName()");
    return s_Call();
}

Ref<System::Object> LocalNotification::get_userInfo()
{
    static InternalCall<System::Object*(System::Object*)> s_Call("VeltoEngine.iOS.LocalNotification::get_userInfo()");
    return s_Call(this);
}

// The parameter is a plain System::Object, although the signature names
// System.Collections.IDictionary. This body makes no type check, so the caller has to supply a
// dictionary.
void LocalNotification::set_userInfo(Ref<System::Object> value)
{
    static InternalCall<void(System::Object*, System::Object*)> s_Call(
        "VeltoEngine.iOS.LocalNotification::set_userInfo(System.Collections.IDictionary)");
    s_Call(this, value.Get());
}

// Lists what the runtime knows of the class: its names, flags and entry points. m_Ptr is public in
// C++ but is described as private, so scripts see it as an internal field. The constructor and
// finalizer have their own registration calls instead of method names.
void LocalNotification::DescribeClass(ambrel::ClassBuilder<LocalNotification>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &LocalNotification::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&LocalNotification::Ctor>()
        .Finalizer<&LocalNotification::Finalize>()
        .Method<&LocalNotification::get_fireTime>("get_fireTime")
        .Method<&LocalNotification::set_fireTime>("set_fireTime")
        .Method<&LocalNotification::get_timeZone>("get_timeZone")
        .Method<&LocalNotification::set_timeZone>("set_timeZone")
        .Method<&LocalNotification::get_repeatInterval>("get_repeatInterval")
        .Method<&LocalNotification::set_repeatInterval>("set_repeatInterval")
        .Method<&LocalNotification::get_repeatCalendar>("get_repeatCalendar")
        .Method<&LocalNotification::set_repeatCalendar>("set_repeatCalendar")
        .Method<&LocalNotification::get_alertBody>("get_alertBody")
        .Method<&LocalNotification::set_alertBody>("set_alertBody")
        .Method<&LocalNotification::get_alertAction>("get_alertAction")
        .Method<&LocalNotification::set_alertAction>("set_alertAction")
        .Method<&LocalNotification::get_hasAction>("get_hasAction")
        .Method<&LocalNotification::set_hasAction>("set_hasAction")
        .Method<&LocalNotification::get_alertLaunchImage>("get_alertLaunchImage")
        .Method<&LocalNotification::set_alertLaunchImage>("set_alertLaunchImage")
        .Method<&LocalNotification::get_applicationIconBadgeNumber>("get_applicationIconBadgeNumber")
        .Method<&LocalNotification::set_applicationIconBadgeNumber>("set_applicationIconBadgeNumber")
        .Method<&LocalNotification::get_soundName>("get_soundName")
        .Method<&LocalNotification::set_soundName>("set_soundName")
        .Method<&LocalNotification::get_defaultSoundName>("get_defaultSoundName", kStatic)
        .Method<&LocalNotification::get_userInfo>("get_userInfo")
        .Method<&LocalNotification::set_userInfo>("set_userInfo");
}

// Follows the same rule as LocalNotification::Finalize but calls the Destroy() of its own class.
// The two must not be swapped, since each signature belongs to its own wrapper type.
void RemoteNotification::Finalize()
{
    if (m_Ptr == nullptr)
        return;
    static InternalCall<void(System::Object*)> s_Destroy("VeltoEngine.iOS.RemoteNotification::Destroy()");
    s_Destroy(this);
}

bool RemoteNotification::get_hasAction()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.iOS.RemoteNotification::get_hasAction()");
    return s_Call(this) != 0;
}

int32_t RemoteNotification::get_applicationIconBadgeNumber()
{
    static InternalCall<int32_t(System::Object*)> s_Call(
        "VeltoEngine.iOS.RemoteNotification::get_applicationIconBadgeNumber()");
    return s_Call(this);
}

Ref<System::Object> RemoteNotification::get_userInfo()
{
    static InternalCall<System::Object*(System::Object*)> s_Call("VeltoEngine.iOS.RemoteNotification::get_userInfo()");
    return s_Call(this);
}

// No constructor and no setters are registered, which fits an object that the engine hands out and
// scripts only read. The finalizer is still needed, because the wrapper releases its native
// notification.
void RemoteNotification::DescribeClass(ambrel::ClassBuilder<RemoteNotification>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &RemoteNotification::m_Ptr, ambrel::kFieldPrivate)
        .Finalizer<&RemoteNotification::Finalize>()
        .Method<&RemoteNotification::get_alertBody>("get_alertBody")
        .Method<&RemoteNotification::get_hasAction>("get_hasAction")
        .Method<&RemoteNotification::get_applicationIconBadgeNumber>("get_applicationIconBadgeNumber")
        .Method<&RemoteNotification::get_soundName>("get_soundName")
        .Method<&RemoteNotification::get_userInfo>("get_userInfo");
}

// The reference is passed on without a test in this body, so a null notification is refused during
// the native call and not by an ArgumentException made here.
void NotificationServices::ScheduleLocalNotification(Ref<LocalNotification> notification)
{
    static InternalCall<void(System::Object*)> s_Call(
        "VeltoEngine.iOS.NotificationServices::ScheduleLocalNotification(VeltoEngine.iOS.LocalNotification)");
    s_Call(notification.Get());
}

void NotificationServices::CancelAllLocalNotifications()
{
    static InternalCall<void()> s_Call("VeltoEngine.iOS.NotificationServices::CancelAllLocalNotifications()");
    s_Call();
}

void NotificationServices::ClearLocalNotifications()
{
    static InternalCall<void()> s_Call("VeltoEngine.iOS.NotificationServices::ClearLocalNotifications()");
    s_Call();
}

// All three methods are registered with kStatic: their C++ functions take no object, and the class
// has no fields to describe.
void NotificationServices::DescribeClass(ambrel::ClassBuilder<NotificationServices>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&NotificationServices::ScheduleLocalNotification>("ScheduleLocalNotification", kStatic)
        .Method<&NotificationServices::CancelAllLocalNotifications>("CancelAllLocalNotifications", kStatic)
        .Method<&NotificationServices::ClearLocalNotifications>("ClearLocalNotifications", kStatic);
}

// Adds the classes and enums of this namespace to the image. The namespace and class names given
// here are the ones used in the internal call signatures, so a rename has to be made in both
// places.
void DescribeNotificationClasses(ambrel::ImageBuilder& image)
{
    image.Add<LocalNotification>("VeltoEngine.iOS", "LocalNotification");
    image.Add<RemoteNotification>("VeltoEngine.iOS", "RemoteNotification");
    image.Add<NotificationServices>("VeltoEngine.iOS", "NotificationServices");
    // The two enums are registered as types because the repeatInterval and repeatCalendar
    // properties use them in their signatures.
    image.Add<CalendarUnit>("VeltoEngine.iOS", "CalendarUnit");
    image.Add<CalendarIdentifier>("VeltoEngine.iOS", "CalendarIdentifier");
}
} // namespace VeltoEngine::iOS
