// Notification natives on the script wrappers: properties, user info in both
// directions, received payloads, and scheduling through the kit's scheduler
// on a fake clock.
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "Platform/corlib/CommonClasses.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/LocalNotifications.h"
#include "Platform/kit/RunLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/platform/NotificationQueues.h"
#include "Scripts/VeltoEngine/Notifications.h"
#include "artifacts/generated/common/runtime/NotificationNatives.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using NoteObject = System::Object;
using System::Collections::ArrayList;
using System::Collections::Hashtable;
using VeltoEngine::iOS::LocalNotification;
using VeltoEngine::iOS::RemoteNotification;

// Each handle names one native by its full script-side signature and calls it with raw object
// pointers, so the tests below can pass nulls and out-of-range numbers straight in. The string has
// to match the registered signature exactly, parameter types included.
InternalCall<void(NoteObject*, System::String*)>
    s_NoteSetAlertBody("VeltoEngine.iOS.LocalNotification::set_alertBody(System.String)");
InternalCall<System::String*(NoteObject*)> s_NoteGetAlertBody("VeltoEngine.iOS.LocalNotification::get_alertBody()");
InternalCall<void(NoteObject*, int32_t)>
    s_NoteSetBadge("VeltoEngine.iOS.LocalNotification::set_applicationIconBadgeNumber(System.Int32)");
InternalCall<int32_t(NoteObject*)>
    s_NoteGetBadge("VeltoEngine.iOS.LocalNotification::get_applicationIconBadgeNumber()");
// The signature names an enum, but the call carries its plain int32_t value, which is how the
// tests can hand over 11 and -1.
InternalCall<void(NoteObject*, int32_t)>
    s_NoteSetCalendar("VeltoEngine.iOS.LocalNotification::set_repeatCalendar(VeltoEngine.iOS.CalendarIdentifier)");
InternalCall<int32_t(NoteObject*)> s_NoteGetCalendar("VeltoEngine.iOS.LocalNotification::get_repeatCalendar()");
// Seconds as a double, on the same scale as SetReferenceDateAtClockZero in the scheduling test.
InternalCall<void(NoteObject*, double)>
    s_NoteSetFireDate("VeltoEngine.iOS.LocalNotification::SetFireDate(System.Double)");
InternalCall<void(NoteObject*)> s_NoteDestroy("VeltoEngine.iOS.LocalNotification::Destroy()");
InternalCall<void(NoteObject*, NoteObject*)>
    s_NoteSetUserInfo("VeltoEngine.iOS.LocalNotification::set_userInfo(System.Collections.IDictionary)");
InternalCall<NoteObject*(NoteObject*)> s_NoteGetUserInfo("VeltoEngine.iOS.LocalNotification::get_userInfo()");
InternalCall<NoteObject*(NoteObject*)> s_RemoteGetUserInfo("VeltoEngine.iOS.RemoteNotification::get_userInfo()");
InternalCall<System::String*(NoteObject*)> s_RemoteGetAlertBody("VeltoEngine.iOS.RemoteNotification::get_alertBody()");
InternalCall<void(NoteObject*)> s_RemoteDestroy("VeltoEngine.iOS.RemoteNotification::Destroy()");
InternalCall<void(NoteObject*)>
    s_Schedule("VeltoEngine.iOS.NotificationServices::ScheduleLocalNotification(VeltoEngine.iOS.LocalNotification)");
InternalCall<void()> s_Clear("VeltoEngine.iOS.NotificationServices::ClearLocalNotifications()");

// Returned as a plain object reference because Hashtable and ArrayList take their keys and values
// in that form.
Ref<NoteObject> NoteText(const char* text)
{
    return Ref<NoteObject>(System::String::New(text));
}

// A null becomes the text "null", so a missing value shows up as a failed comparison instead of a
// crash. The cast is unchecked: the value has to be a String.
std::string NoteUtf8(NoteObject* value)
{
    return value == nullptr ? "null" : static_cast<System::String*>(value)->ToUtf8();
}

// BoxValue gets only the class and an address, so T must have the layout of the System class
// named: int32_t for "Int32", uint8_t for "Byte".
template <typename T>
Ref<NoteObject> NoteBoxed(const char* className, T value)
{
    return Ref<NoteObject>(scripting::BoxValue(FindCorlibClass("System", className), &value));
}

// Nothing compares T with the class in the box. The caller has to ask for the type that was boxed,
// or the read takes the wrong number of bytes.
template <typename T>
T NoteUnboxed(NoteObject* value)
{
    return *static_cast<const T*>(UnboxAddress(value));
}

// Gives "null" for a null pointer, so a class check placed before a cast fails with a readable
// message when there is no object at all.
const char* NoteClassName(NoteObject* value)
{
    return value == nullptr ? "null" : ClassName(scripting::ClassOf(value));
}

// Every setter is followed by its getter on the same wrapper, so what is tested is the value the
// native record keeps and not what was passed in.
TEST(NotificationNativesTest, TextsClearToNullBadgesStayAtZeroAndOnlyKnownCalendarsAreTaken)
{
    EnsureIcallWorld();
    Ref<LocalNotification> note = New<LocalNotification>();
    // The constructor already attaches a native record; the setters below write into it.
    ASSERT_NE(note->m_Ptr, nullptr);
    s_NoteSetAlertBody(note.Get(), System::String::New("Come back"));
    EXPECT_EQ(NoteUtf8(s_NoteGetAlertBody(note.Get())), "Come back");
    // Null and the empty string are kept apart: null clears the text and reads back as null, while
    // "" reads back as an empty string.
    s_NoteSetAlertBody(note.Get(), nullptr);
    EXPECT_EQ(s_NoteGetAlertBody(note.Get()), nullptr);
    s_NoteSetAlertBody(note.Get(), System::String::New(""));
    EXPECT_EQ(NoteUtf8(s_NoteGetAlertBody(note.Get())), "");

    // A negative badge is stored as zero and raises nothing: -5 reads back as 0, then 3 as 3.
    s_NoteSetBadge(note.Get(), -5);
    EXPECT_EQ(s_NoteGetBadge(note.Get()), 0);
    s_NoteSetBadge(note.Get(), 3);
    EXPECT_EQ(s_NoteGetBadge(note.Get()), 3);

    EXPECT_EQ(s_NoteGetCalendar(note.Get()), 0);
    s_NoteSetCalendar(note.Get(), 3);
    EXPECT_EQ(s_NoteGetCalendar(note.Get()), 3);
    // Values outside the accepted range are ignored without an error, so after 11 and -1 the
    // getter still gives the 3 set before them.
    s_NoteSetCalendar(note.Get(), 11);
    s_NoteSetCalendar(note.Get(), -1);
    EXPECT_EQ(s_NoteGetCalendar(note.Get()), 3);

    // The second Destroy finds the field cleared and frees nothing.
    s_NoteDestroy(note.Get());
    EXPECT_EQ(note->m_Ptr, nullptr);
    s_NoteDestroy(note.Get());
}

// One dictionary carries each supported kind of value to the native record and back. The table
// read back is a new conversion from that record, so every kind has to survive both directions
// with its type.
TEST(NotificationNativesTest, UserInfoGoesToThePlatformAndComesBackAsAHashtable)
{
    EnsureIcallWorld();
    Ref<LocalNotification> note = New<LocalNotification>();
    Ref<Hashtable> info = New<Hashtable>();
    info->Add(NoteText("stage"), NoteBoxed("Int32", int32_t{12}));
    // 1 << 40 is 1099511627776, too large for 32 bits, so a conversion that narrowed Int64 on the
    // way would be noticed.
    info->Add(NoteText("score"), NoteBoxed("Int64", int64_t{1} << 40));
    info->Add(NoteText("name"), NoteText("Stage_12"));
    info->Add(NoteText("empty"), Ref<NoteObject>(New<ArrayList>()));
    // A list made up of boxed Bytes travels as binary data and returns as an ArrayList of boxed
    // Bytes, here 7 and 9 in that order.
    Ref<ArrayList> bytes = New<ArrayList>();
    bytes->Add(NoteBoxed("Byte", uint8_t{7}));
    bytes->Add(NoteBoxed("Byte", uint8_t{9}));
    info->Add(NoteText("bytes"), Ref<NoteObject>(bytes));
    // These ticks are 2001-01-01 UTC, where the platform's count of seconds starts. The date is
    // therefore exactly 0.0 seconds on the native side and the tick comparison below can ask for
    // equality.
    const System::DateTime reference{631139040000000000, System::DateTimeKind::Utc};
    info->Add(NoteText("when"), NoteBoxed("DateTime", reference));
    // The key is there but its value is null: seven entries go in and six come back.
    info->Add(NoteText("dropped"), Ref<NoteObject>());
    s_NoteSetUserInfo(note.Get(), info.Get());

    NoteObject* back = s_NoteGetUserInfo(note.Get());
    // Has to be an ASSERT, since the static_cast on the next line relies on the class being right.
    ASSERT_STREQ(NoteClassName(back), "Hashtable");
    auto* table = static_cast<Hashtable*>(back);
    EXPECT_EQ(table->get_Count(), 6); // the null value is not kept
    EXPECT_EQ(NoteUnboxed<int32_t>(table->get_Item(NoteText("stage")).Get()), 12);
    EXPECT_EQ(NoteUnboxed<int64_t>(table->get_Item(NoteText("score")).Get()), int64_t{1} << 40);
    EXPECT_EQ(NoteUtf8(table->get_Item(NoteText("name")).Get()), "Stage_12");
    // An empty byte list is an empty array, not data: it comes back empty.
    EXPECT_STREQ(NoteClassName(table->get_Item(NoteText("empty")).Get()), "ArrayList");
    auto* data = static_cast<ArrayList*>(table->get_Item(NoteText("bytes")).Get());
    ASSERT_EQ(data->get_Count(), 2);
    EXPECT_EQ(NoteUnboxed<uint8_t>(data->get_Item(1).Get()), 9);
    EXPECT_EQ(NoteUnboxed<System::DateTime>(table->get_Item(NoteText("when")).Get()).ticks, reference.ticks);
    s_NoteDestroy(note.Get());
}

// A failed set must change nothing. One good dictionary is stored first, then three bad ones are
// tried on the same notification.
TEST(NotificationNativesTest, UnsupportedUserInfoIsRefusedAndTheOldOneKept)
{
    EnsureIcallWorld();
    Ref<LocalNotification> note = New<LocalNotification>();
    Ref<Hashtable> good = New<Hashtable>();
    good->Add(NoteText("kept"), NoteText("yes"));
    s_NoteSetUserInfo(note.Get(), good.Get());

    Ref<Hashtable> numberKey = New<Hashtable>();
    // First bad case: the value is fine, but the key is a number where a string is needed.
    numberKey->Add(NoteBoxed("Int32", int32_t{1}), NoteText("one"));
    Ref<Hashtable> vectorValue = New<Hashtable>();
    // Second bad case: whatever the variable is called, the value is a boxed Int16. Int32 and
    // Int64 are accepted in the test above, Int16 is not.
    vectorValue->Add(NoteText("at"), NoteBoxed("Int16", int16_t{2}));
    Ref<ArrayList> mixedBytes = New<ArrayList>();
    mixedBytes->Add(NoteBoxed("Byte", uint8_t{1}));
    // Third bad case: the list holds a Byte and then a String, so it cannot be binary data, and
    // the whole dictionary is refused for it.
    mixedBytes->Add(NoteText("two"));
    Ref<Hashtable> mixed = New<Hashtable>();
    mixed->Add(NoteText("bytes"), Ref<NoteObject>(mixedBytes));
    // The raw pointers in this list stay valid because the three Refs above keep their tables
    // alive through the loop.
    for (Hashtable* bad : {numberKey.Get(), vectorValue.Get(), mixed.Get()})
        EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { s_NoteSetUserInfo(note.Get(), bad); }),
                  "Invalid key/value type.");
    // Still the first dictionary, after three refused attempts to replace it.
    auto* table = static_cast<Hashtable*>(s_NoteGetUserInfo(note.Get()));
    EXPECT_EQ(NoteUtf8(table->get_Item(NoteText("kept")).Get()), "yes");
    s_NoteDestroy(note.Get());
}

// The payload is put together by hand as a property list, so the encoding of each number can be
// chosen freely. The second half checks the limit on nesting.
TEST(NotificationNativesTest, RemotePayloadNumbersConvertByTheirEncodingAndDeepPayloadsAreRefused)
{
    EnsureIcallWorld();
    PropertyListValue payload;
    payload.kind = PropertyListValue::kDict;
    auto add = [&](const char* key, PropertyListValue value)
    {
        PropertyListEntry entry;
        entry.first = key;
        entry.second = std::move(value);
        payload.entries.push_back(std::move(entry));
    };
    // Fills the integer, boolean and real fields together so that one helper serves all three
    // kinds. The encoding letter picks the script type: 'i' comes back as Int32, 'q' as Int64, 'f'
    // as a float, 'd' as a double, and 's' has no counterpart.
    auto number = [](PropertyListValue::Kind kind, char encoding, int64_t integer, double real)
    {
        PropertyListValue value;
        value.kind = kind;
        value.encoding = encoding;
        value.integer = integer;
        value.boolean = integer != 0;
        value.real = real;
        return value;
    };
    add("flag", number(PropertyListValue::kBool, 'c', 1, 0));
    add("short", number(PropertyListValue::kInteger, 's', 3, 0));
    add("int", number(PropertyListValue::kInteger, 'i', -4, 0));
    add("long", number(PropertyListValue::kInteger, 'q', 5, 0));
    add("float", number(PropertyListValue::kReal, 'f', 0, 0.5));
    add("double", number(PropertyListValue::kReal, 'd', 0, 0.25));
    PropertyListValue date;
    date.kind = PropertyListValue::kDate;
    // A date carries its seconds in the real field; 0.0 comes back as 631139040000000000 ticks.
    date.real = 0.0;
    add("date", date);

    Ref<RemoteNotification> remote = New<RemoteNotification>();
    AttachRemoteNotificationRecord(remote.Get(), MakeRemoteNotificationRecord(payload));
    // The payload has no alert entry, so the body is null and not an empty string.
    EXPECT_EQ(s_RemoteGetAlertBody(remote.Get()), nullptr);
    auto* table = static_cast<Hashtable*>(s_RemoteGetUserInfo(remote.Get()));
    ASSERT_NE(table, nullptr);
    // The short has no script form and is left out.
    EXPECT_EQ(table->get_Count(), 6);
    // Seven entries went in and six came out. Looking up a key that is not there gives null and
    // does not raise.
    EXPECT_EQ(table->get_Item(NoteText("short")).Get(), nullptr);
    EXPECT_STREQ(NoteClassName(table->get_Item(NoteText("flag")).Get()), "Boolean");
    EXPECT_EQ(NoteUnboxed<int32_t>(table->get_Item(NoteText("int")).Get()), -4);
    EXPECT_EQ(NoteUnboxed<int64_t>(table->get_Item(NoteText("long")).Get()), 5);
    EXPECT_EQ(NoteUnboxed<float>(table->get_Item(NoteText("float")).Get()), 0.5f);
    EXPECT_EQ(NoteUnboxed<double>(table->get_Item(NoteText("double")).Get()), 0.25);
    EXPECT_EQ(NoteUnboxed<System::DateTime>(table->get_Item(NoteText("date")).Get()).ticks, 631139040000000000);
    // Called twice on purpose: a second Destroy on the same wrapper has to be harmless here too.
    s_RemoteDestroy(remote.Get());
    s_RemoteDestroy(remote.Get());

    // Forty nested dictionaries: more than a payload may carry.
    PropertyListValue deep;
    // The innermost dictionary stays empty. Each pass moves what has been built so far under the
    // key "in" of a new one, so nothing is copied and the depth grows by one.
    deep.kind = PropertyListValue::kDict;
    for (int level = 0; level < 40; ++level)
    {
        PropertyListValue outer;
        outer.kind = PropertyListValue::kDict;
        PropertyListEntry entry;
        entry.first = "in";
        entry.second = std::move(deep);
        outer.entries.push_back(std::move(entry));
        deep = std::move(outer);
    }
    Ref<RemoteNotification> nested = New<RemoteNotification>();
    AttachRemoteNotificationRecord(nested.Get(), MakeRemoteNotificationRecord(deep));
    // Making and attaching the record succeeds with any depth used here; the refusal comes when
    // the user info is converted for the script.
    EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { s_RemoteGetUserInfo(nested.Get()); }),
              "Notification user info is too large or too deeply nested.");
    s_RemoteDestroy(nested.Get());
}

// Follows a notification from the script call into the scheduler, through a run loop pass to the
// application's delegate, and from there into the queue that scripts read.
TEST(NotificationNativesTest, AScheduledNotificationIsDeliveredOnTheFakeClockAndClearingEmptiesTheQueue)
{
    EnsureIcallWorld();
    // The queues are static and outlive a test, so they are emptied here and again at the end.
    NotificationQueues::Reset();
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    // The main loop is set before the application is made and taken back after it is gone. It must
    // be taken back, because loop is a local and the pointer would dangle.
    kit::RunLoop::SetMain(&loop);
    struct NoteForward : kit::ApplicationDelegate
    {
        void DidReceiveLocalNotification(kit::Application&, const kit::LocalNotification& notification) override
        {
            NotificationQueues::QueueLocalNotification(notification);
        }
    };
    {
        kit::Application application(std::make_unique<NoteForward>());
        // Clock zero now stands for second 5000, so a fire date of 5060.0 falls due when the clock
        // reads 60.
        application.LocalNotifications().SetReferenceDateAtClockZero(5000.0);
        application.LocalNotifications().SetBadgeNumber(2);
        Ref<LocalNotification> note = New<LocalNotification>();
        s_NoteSetAlertBody(note.Get(), System::String::New("Wave 3 is waiting"));
        s_NoteSetFireDate(note.Get(), 5060.0);
        s_Schedule(note.Get());
        // The wrapper's own holder can go: the scheduler keeps a copy.
        s_NoteDestroy(note.Get());
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([] { s_Schedule(nullptr); }), "(null)");

        // The clock reads 59, which is second 5059: one second early, so a pass must deliver
        // nothing. The next advance reaches 5060 exactly, and that is already due.
        clock.Advance(59.0);
        loop.RunOnce(false);
        EXPECT_TRUE(NotificationQueues::LocalNotifications().empty());
        clock.Advance(1.0);
        loop.RunOnce(false);
        ASSERT_EQ(NotificationQueues::LocalNotifications().size(), 1u);
        EXPECT_EQ(NotificationQueues::LocalNotifications()[0]->alertBody, std::string("Wave 3 is waiting"));

        // Clearing empties the queue of received notifications and also takes the badge from 2 to
        // 0.
        s_Clear();
        EXPECT_TRUE(NotificationQueues::LocalNotifications().empty());
        EXPECT_EQ(application.LocalNotifications().GetBadgeNumber(), 0);
    }
    kit::RunLoop::SetMain(nullptr);
    NotificationQueues::Reset();
}

// The script classes over the natives: the fire time between a date and the
// platform's seconds, and the services' schedule, clear and cancel.
TEST(NotificationNativesTest, TheScriptFireTimeIsTheUtcInstantAndClearingThenCancellingLeavesNothing)
{
    EnsureIcallWorld();
    NotificationQueues::Reset();
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    {
        // The base delegate is enough: the clock never moves, so nothing is delivered, and only
        // the scheduled count and the badge are looked at.
        kit::Application application(std::make_unique<kit::ApplicationDelegate>());
        application.LocalNotifications().SetBadgeNumber(3);
        Ref<LocalNotification> note = New<LocalNotification>();
        // No fire date yet: the platform's reference date, 2001-01-01.
        EXPECT_EQ(note->get_fireTime().ticks, 631139040000000000);
        EXPECT_EQ(note->get_fireTime().kind, System::DateTimeKind::Unspecified);

        // Now + 60 s in local time reads back as the same instant in UTC, in
        // a zone one hour east of UTC (a rule, so no zone database is needed).
        const char* previousZone = std::getenv("TZ");
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // changes the variable. Afterwards that pointer is only compared with null.
        const std::string savedZone = previousZone != nullptr ? previousZone : "";
        // POSIX offsets count westwards, so "-1" means one hour east of UTC. tzset makes the C
        // library take up the new value.
        setenv("TZ", "XXX-1", 1);
        tzset();
        const System::DateTime local = System::DateTime::get_Now().AddSeconds(60.0);
        note->set_fireTime(local);
        const int64_t utc = local.ToUniversalTime().ticks;
        // Proves that the zone took effect. With local time equal to UTC, the next check would
        // pass even if the setter skipped the conversion.
        EXPECT_EQ(local.ticks - utc, 3600LL * System::DateTime::kTicksPerSecond);
        // Tick counts of this size are 128 apart as doubles, so this compares to about 13
        // microseconds, which leaves room for the trip through seconds.
        EXPECT_NEAR(static_cast<double>(note->get_fireTime().ticks), static_cast<double>(utc), 1.0);
        // An unset TZ is not the same as an empty one, so the variable is removed if it was not
        // there before. Later tests in the process then see the zone they started with.
        if (previousZone != nullptr)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        // A value marked UTC is taken as it is.
        note->set_fireTime(System::DateTime::FromTicks(utc, System::DateTimeKind::Utc));
        EXPECT_NEAR(static_cast<double>(note->get_fireTime().ticks), static_cast<double>(utc), 1.0);

        note->set_alertBody(Ref<System::String>(System::String::New("Your towers miss you")));
        EXPECT_EQ(note->get_alertBody()->ToUtf8(), "Your towers miss you");
        VeltoEngine::iOS::NotificationServices::ScheduleLocalNotification(note);
        EXPECT_EQ(application.LocalNotifications().ScheduledCount(), 1u);
        VeltoEngine::iOS::NotificationServices::ClearLocalNotifications();
        // Clearing deals with received notifications and the badge, cancelling with those still
        // scheduled; both are needed to bring everything to zero.
        VeltoEngine::iOS::NotificationServices::CancelAllLocalNotifications();
        EXPECT_EQ(application.LocalNotifications().ScheduledCount(), 0u);
        EXPECT_EQ(application.LocalNotifications().GetBadgeNumber(), 0);
        note->Finalize();
        note->Finalize(); // the record is released once
    }
    kit::RunLoop::SetMain(nullptr);
    NotificationQueues::Reset();

    // A date outside the range cannot be made, nor moved past it.
    EXPECT_FALSE(RaisedMessage<System::ArgumentOutOfRangeException>(
                     [] { System::DateTime::FromTicks(-1, System::DateTimeKind::Utc); })
                     .empty());
    EXPECT_FALSE(
        RaisedMessage<System::ArgumentOutOfRangeException>(
            [] { System::DateTime::FromTicks(System::DateTime::kMaxTicks, System::DateTimeKind::Utc).AddSeconds(1.0); })
            .empty());
}
} // namespace
