// Natives of VeltoEngine.iOS.LocalNotification, RemoteNotification and
// NotificationServices. A LocalNotification wrapper's field holds a kit local
// notification of its own (the kit's scheduler keeps copies of what is
// scheduled); a RemoteNotification wrapper's field holds a received record.
// A null script text clears a property, and a property without text reads
// back as null, never as "".
//
// User info crosses between property lists and script collections: a
// dictionary becomes a Hashtable, a list an ArrayList, data an ArrayList of
// bytes, a date a DateTime, numbers their script type by the encoding they
// were boxed with; the other way any IDictionary, IList, String, DateTime,
// Int32, Int64, Single, Double or Boolean. Script collections are walked by
// their methods' names (with the interfaces' explicit names where the plain
// ones are absent). Payloads come from outside the process, so a conversion
// stops past kNotificationMaxDepth levels, kNotificationMaxValues values or
// a text of kNotificationMaxTextBytes bytes; an unsupported value raises
// VeltoException "Invalid key/value type.".
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "Platform/corlib/CommonClasses.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/LocalNotifications.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/NotificationQueues.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"
#include "artifacts/generated/common/runtime/NotificationNatives.h"

namespace
{
// The outermost value has depth 0, so depth 32 is still accepted and depth 33 raises.
constexpr int32_t kNotificationMaxDepth = 32;
constexpr int64_t kNotificationMaxValues = 10000;
// 1 << 20 is 1048576 bytes. The limit applies to a single text, key or data block, not to their
// sum.
constexpr size_t kNotificationMaxTextBytes = 1 << 20;
// Ticks of 2001-01-01 00:00, the reference date of fire dates.
constexpr int64_t kNotificationReferenceTicks = 631139040000000000;

// The calendar table: the repeat calendar's index is its place here.
constexpr const char* kNotificationCalendars[] = {
    "gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
    "japanese",  "roc",      "persian", "indian", "iso8601",
};
// Bounds both the search by name and the check of an index from script code, so it has to change
// together with the table. Reordering the table would change what stored script values mean.
constexpr int32_t kNotificationCalendarCount = 11;

// Marked noreturn so that functions can end in this call without a return value, as both
// conversion directions do.
[[noreturn]] void RaiseInvalidNotificationValue()
{
    RaiseVeltoException("Invalid key/value type.");
}

[[noreturn]] void RaiseNotificationDataTooLarge()
{
    RaiseVeltoException("Notification user info is too large or too deeply nested.");
}

// ---- property list to script ----

ScriptingClassPtr NotificationCorlibClass(const char* name)
{
    return FindCorlibClass("System", name);
}

// The value is boxed from its address, so T must have exactly the layout of the named class:
// uint8_t for Boolean and Byte, int32_t for Int32. A mismatch would not be caught by the compiler.
template <typename T>
ScriptingObjectPtr NotificationBox(const char* className, T value)
{
    return scripting::BoxValue(NotificationCorlibClass(className), &value);
}

// Counts the values of one whole conversion. It is passed by reference through every level, so
// many small nested collections use up the same allowance as one large one.
struct NotificationBudget
{
    int64_t values = 0;
    void Take()
    {
        // The count is raised before the test: the 10000th value passes and the 10001st raises.
        if (++values > kNotificationMaxValues)
            RaiseNotificationDataTooLarge();
    }
};

// Declared ahead because dictionaries and values convert each other recursively.
ScriptingObjectPtr PropertyListToScript(const PropertyListValue& value, int32_t depth, NotificationBudget& budget);

ScriptingObjectPtr NotificationHashtable(const PropertyListValue& dictionary, int32_t depth, NotificationBudget& budget)
{
    Ref<System::Collections::Hashtable> table = New<System::Collections::Hashtable>();
    for (const PropertyListEntry& entry : dictionary.entries)
    {
        // Taken before the conversion, so an entry that is dropped below counts as well.
        budget.Take();
        // Tested before a script string is made, so an oversized key costs no allocation.
        if (entry.first.size() > kNotificationMaxTextBytes)
            RaiseNotificationDataTooLarge();
        ScriptingObjectPtr converted = PropertyListToScript(entry.second, depth + 1, budget);
        // Null means a number whose encoding has no script type here. The whole entry is left out,
        // so the key is absent instead of mapped to null.
        if (converted == nullptr)
            continue;
        // The length is passed explicitly, so the key is not cut at an embedded zero byte.
        ScriptingObjectPtr key = NewScriptStringLen(entry.first.data(), static_cast<uint32_t>(entry.first.size()));
        // A repeated key keeps its last value, as the platform's dictionaries do.
        table->set_Item(Ref<System::Object>(key), Ref<System::Object>(converted));
    }
    return table.Get();
}

// Turns one property list value into a script object. It returns null only for a number of an
// unsupported encoding, which callers skip; values over the limits and unknown kinds raise.
ScriptingObjectPtr PropertyListToScript(const PropertyListValue& value, int32_t depth, NotificationBudget& budget)
{
    // Applies to plain values too: a string inside 33 nested collections raises just as another
    // collection would.
    if (depth > kNotificationMaxDepth)
        RaiseNotificationDataTooLarge();
    switch (value.kind)
    {
    case PropertyListValue::kDict:
        return NotificationHashtable(value, depth, budget);
    case PropertyListValue::kArray:
    {
        Ref<System::Collections::ArrayList> list = New<System::Collections::ArrayList>();
        for (const PropertyListValue& item : value.items)
        {
            budget.Take();
            // A skipped item leaves no gap, so later items move up: a list of three whose second
            // has no script form becomes an ArrayList of two.
            if (ScriptingObjectPtr converted = PropertyListToScript(item, depth + 1, budget))
                list->Add(Ref<System::Object>(converted));
        }
        return list.Get();
    }
    case PropertyListValue::kString:
        if (value.text.size() > kNotificationMaxTextBytes)
            RaiseNotificationDataTooLarge();
        return NewScriptStringLen(value.text.data(), static_cast<uint32_t>(value.text.size()));
    // Data shares the text field with strings and is held to the byte limit alone; its bytes are
    // not taken from the budget in this direction.
    case PropertyListValue::kData:
    {
        if (value.text.size() > kNotificationMaxTextBytes)
            RaiseNotificationDataTooLarge();
        Ref<System::Collections::ArrayList> bytes = New<System::Collections::ArrayList>();
        // The cast to uint8_t matters because char may be signed: the byte 0xFF has to be boxed as
        // 255.
        for (char byte : value.text)
            bytes->Add(Ref<System::Object>(NotificationBox("Byte", static_cast<uint8_t>(byte))));
        return bytes.Get();
    }
    case PropertyListValue::kDate:
    {
        // Casting a NaN or an infinity to an integer is undefined, so those are refused first. The
        // bound keeps the sum within int64_t: 1.0e11 seconds are 1.0e18 ticks, and with the
        // reference ticks about 1.63e18, below the limit of about 9.22e18.
        if (!std::isfinite(value.real) || std::fabs(value.real) > 1.0e11)
            RaiseInvalidNotificationValue();
        // Seconds become ticks of 100 ns, counted from the reference date: 86400.0 gives
        // 864000000000 ticks more, which is 2001-01-02 00:00 UTC.
        const System::DateTime date{static_cast<int64_t>(value.real * 1.0e7) + kNotificationReferenceTicks,
                                    System::DateTimeKind::Utc};
        return scripting::BoxValue(NotificationCorlibClass("DateTime"), &date);
    }
    case PropertyListValue::kBool:
    case PropertyListValue::kInteger:
    case PropertyListValue::kReal:
    {
        // Numbers read from text carry no encoding: their natural one.
        char encoding = value.encoding;
        // An encoding that is present wins over the kind, so an integer 3 marked 'd' becomes the
        // Double 3.0. Without one, a bool becomes Boolean, a real Double and an integer Int64.
        if (encoding == 0)
            encoding = value.kind == PropertyListValue::kBool   ? 'c'
                       : value.kind == PropertyListValue::kReal ? 'd'
                                                                : 'q';
        // The number is prepared both as a real and as an integer, because the encoding chosen
        // above need not agree with the kind that says which field is filled.
        const double real = value.kind == PropertyListValue::kReal   ? value.real
                            : value.kind == PropertyListValue::kBool ? (value.boolean ? 1.0 : 0.0)
                                                                     : static_cast<double>(value.integer);
        // Reals are cut toward zero: 2.7 becomes 2 and -2.7 becomes -2. A NaN or an infinity
        // becomes 0 here, while the real form above keeps it.
        const int64_t integer = value.kind == PropertyListValue::kReal
                                    ? static_cast<int64_t>(std::trunc(std::isfinite(value.real) ? value.real : 0.0))
                                : value.kind == PropertyListValue::kBool ? (value.boolean ? 1 : 0)
                                                                         : value.integer;
        switch (encoding)
        {
        case 'c':
            // Tested on the integer form, so an integer 5 marked 'c' gives true, and a real 0.5
            // gives false because it was cut to 0.
            return NotificationBox("Boolean", static_cast<uint8_t>(integer != 0 ? 1 : 0));
        case 'd':
            return NotificationBox("Double", real);
        case 'f':
            return NotificationBox("Single", static_cast<float>(real));
        case 'i':
            return NotificationBox("Int32", static_cast<int32_t>(integer));
        case 'q':
            return NotificationBox("Int64", integer);
        default:
            // Other encodings (shorts among them) have no script form here.
            return nullptr;
        }
    }
    default:
        RaiseInvalidNotificationValue();
    }
}

// Gives script code a Hashtable in every case: null user info, or a value that is not a
// dictionary, yields an empty one, so a caller need not test for null. Each call starts with a
// fresh budget.
ScriptingObjectPtr UserInfoToScript(const PropertyListValue* userInfo)
{
    NotificationBudget budget;
    if (userInfo == nullptr || userInfo->kind != PropertyListValue::kDict)
        return New<System::Collections::Hashtable>().Get();
    return NotificationHashtable(*userInfo, 0, budget);
}

// ---- script to property list ----

bool NotificationIsA(ScriptingObjectPtr object, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindCorlibClass(nameSpace, name);
    ScriptingClassPtr own = scripting::ClassOf(object);
    return klass != nullptr && (own == klass || IsSubclassOf(own, klass));
}

// The method of that name, else of its explicit name; none raises.
void NotificationInitCall(ScriptCall& call, ScriptingObjectPtr object, const char* name, const char* explicitName)
{
    call.InitByName(object, name);
    // The explicit name is tried only when the plain one is absent; passing null for it means
    // there is no second try.
    if (call.GetMethod() == nullptr && explicitName != nullptr)
        call.InitByName(object, explicitName);
    if (call.GetMethod() == nullptr)
        RaiseInvalidNotificationValue();
}

// For methods without arguments. Calls that push an argument or need a bool or int result set up
// their own ScriptCall through NotificationInitCall.
ScriptingObjectPtr NotificationCall(ScriptingObjectPtr object, const char* name, const char* explicitName)
{
    ScriptCall call;
    NotificationInitCall(call, object, name, explicitName);
    return call.Run();
}

// The argument must already be known to be a string, since the cast does not check it. The limit
// is measured on the converted text in bytes, not on the script's character count.
std::string NotificationText(ScriptingObjectPtr string)
{
    const core::string text = ScriptStringToEngineString(static_cast<ScriptingStringPtr>(string));
    if (text.size() > kNotificationMaxTextBytes)
        RaiseNotificationDataTooLarge();
    return std::string(text.c_str(), text.size());
}

// No value means that the object was null, and callers then leave the entry or item out; an
// unsupported type raises instead.
std::optional<PropertyListValue> ScriptToPropertyList(ScriptingObjectPtr object, int32_t depth,
                                                      NotificationBudget& budget);

PropertyListValue NotificationDictionary(ScriptingObjectPtr dictionary, int32_t depth, NotificationBudget& budget)
{
    PropertyListValue out;
    out.kind = PropertyListValue::kDict;
    // Script code runs from here on: the enumerator may belong to any class that implements
    // IDictionary.
    ScriptingObjectPtr walk = NotificationCall(dictionary, "GetEnumerator", nullptr);
    if (walk == nullptr)
        RaiseInvalidNotificationValue();
    for (;;)
    {
        // A new call object is set up for each step, since a ScriptCall stands for a single call.
        ScriptCall step;
        NotificationInitCall(step, walk, "MoveNext", nullptr);
        if (!step.RunBool())
            break;
        // Counting each step also ends the walk of an enumerator that never finishes: it raises at
        // the 10001st value.
        budget.Take();
        ScriptingObjectPtr key = NotificationCall(walk, "get_Key", "System.Collections.IDictionaryEnumerator.get_Key");
        // Property list keys are text, so a null key or one of another type fails the whole
        // conversion, even where the value would have been dropped.
        if (key == nullptr || !NotificationIsA(key, "System", "String"))
            RaiseInvalidNotificationValue();
        ScriptingObjectPtr item =
            NotificationCall(walk, "get_Value", "System.Collections.IDictionaryEnumerator.get_Value");
        std::optional<PropertyListValue> converted = ScriptToPropertyList(item, depth + 1, budget);
        // A null value drops its entry. The key's text is converted only after this, so it is
        // neither copied nor measured for a dropped entry.
        if (!converted)
            continue;
        PropertyListEntry entry;
        entry.first = NotificationText(key);
        entry.second = std::move(*converted);
        out.entries.push_back(std::move(entry));
    }
    return out;
}

// Converts a list either to data or to an array. The choice is made once, from the first element,
// and the walk then holds all the others to it.
PropertyListValue NotificationList(ScriptingObjectPtr list, int32_t depth, NotificationBudget& budget)
{
    PropertyListValue out;
    ScriptCall count;
    // The second names are the explicit ones of the generic collection interfaces, used when the
    // object has no plain method of that name.
    NotificationInitCall(count, list, "get_Count", "System.Collections.Generic.ICollection`1.get_Count");
    const int32_t length = count.RunInt();
    bool bytes = false;
    if (length > 0)
    {
        ScriptCall first;
        NotificationInitCall(first, list, "get_Item", "System.Collections.Generic.IList`1.get_Item");
        first.PushInt32(0);
        ScriptingObjectPtr element = first.Run();
        // A byte first means data. An empty list, or one that starts with null, is an array.
        bytes = element != nullptr && NotificationIsA(element, "System", "Byte");
    }
    out.kind = bytes ? PropertyListValue::kData : PropertyListValue::kArray;
    ScriptingObjectPtr walk =
        NotificationCall(list, "GetEnumerator", "System.Collections.Generic.IEnumerable`1.GetEnumerator");
    if (walk == nullptr)
        RaiseInvalidNotificationValue();
    for (;;)
    {
        ScriptCall step;
        NotificationInitCall(step, walk, "MoveNext", nullptr);
        if (!step.RunBool())
            break;
        // Bytes are counted here too, so a byte list shares the allowance of 10000 values with the
        // rest of the user info.
        budget.Take();
        ScriptingObjectPtr element = NotificationCall(walk, "get_Current", nullptr);
        if (bytes)
        {
            // Once the list counts as data, every element must be a byte: { Byte, Int32 } raises
            // here. { Int32, Byte } is walked as an array and raises as well, because a single
            // Byte is not among the supported values.
            if (element == nullptr || !NotificationIsA(element, "System", "Byte"))
                RaiseInvalidNotificationValue();
            if (out.text.size() >= kNotificationMaxTextBytes)
                RaiseNotificationDataTooLarge();
            out.text.push_back(static_cast<char>(*static_cast<const uint8_t*>(UnboxAddress(element))));
            continue;
        }
        // Null elements are left out and the later ones move up, as in the other direction.
        if (std::optional<PropertyListValue> converted = ScriptToPropertyList(element, depth + 1, budget))
            out.items.push_back(std::move(*converted));
    }
    return out;
}

std::optional<PropertyListValue> ScriptToPropertyList(ScriptingObjectPtr object, int32_t depth,
                                                      NotificationBudget& budget)
{
    // Tested before the depth, so a null is skipped at whatever level it appears.
    if (object == nullptr)
        return std::nullopt;
    if (depth > kNotificationMaxDepth)
        RaiseNotificationDataTooLarge();
    // Collections are recognised by interface and tested before all else. A type that implements
    // both interfaces is treated as a dictionary, because that test comes first.
    if (NotificationIsA(object, "System.Collections", "IDictionary"))
        return NotificationDictionary(object, depth, budget);
    if (NotificationIsA(object, "System.Collections", "IList"))
        return NotificationList(object, depth, budget);
    PropertyListValue out;
    if (NotificationIsA(object, "System", "String"))
    {
        out.kind = PropertyListValue::kString;
        out.text = NotificationText(object);
        return out;
    }
    // Collections and strings have been returned by now; what is left is expected to be a boxed
    // value. The address is only read once the class is known, so an object of another type falls
    // through to the error unread.
    const void* data = UnboxAddress(object);
    if (NotificationIsA(object, "System", "DateTime"))
    {
        const auto* date = static_cast<const System::DateTime*>(data);
        // Brought to UTC first, because the property list date is an absolute time: a local
        // DateTime would otherwise be off by its zone offset.
        const int64_t ticks = date->ToUniversalTime().get_Ticks();
        out.kind = PropertyListValue::kDate;
        // The reverse of the kDate case: 864000000000 ticks past the reference give 86400.0
        // seconds.
        out.real = static_cast<double>(ticks - kNotificationReferenceTicks) / 1.0e7;
        return out;
    }
    // The boxed numbers, each with the encoding the platform boxes it with.
    struct NotificationNumberKind
    {
        const char* className;
        PropertyListValue::Kind kind;
        // Stored with the value so that its width survives a round trip: a Single is written with
        // 'f' and comes back as a Single, not as a Double.
        char encoding;
    };
    // Only these five value types are accepted as numbers; others, such as Int16 or Byte, match no
    // row and end in the error below.
    static constexpr NotificationNumberKind kNumbers[] = {
        {"Int32", PropertyListValue::kInteger, 'i'}, {"Int64", PropertyListValue::kInteger, 'q'},
        {"Single", PropertyListValue::kReal, 'f'},   {"Double", PropertyListValue::kReal, 'd'},
        {"Boolean", PropertyListValue::kBool, 'c'},
    };
    for (const NotificationNumberKind& number : kNumbers)
    {
        if (!NotificationIsA(object, "System", number.className))
            continue;
        out.kind = number.kind;
        out.encoding = number.encoding;
        // Each case reads exactly the width of its boxed type, so a new row in the table needs its
        // own case here; the default reads a single byte as a Boolean.
        switch (number.encoding)
        {
        case 'i':
            out.integer = *static_cast<const int32_t*>(data);
            break;
        case 'q':
            out.integer = *static_cast<const int64_t*>(data);
            break;
        case 'f':
            out.real = *static_cast<const float*>(data);
            break;
        case 'd':
            out.real = *static_cast<const double*>(data);
            break;
        default:
            out.boolean = *static_cast<const uint8_t*>(data) != 0;
            break;
        }
        return out;
    }
    RaiseInvalidNotificationValue();
}

// ---- LocalNotification ----

kit::LocalNotification* LocalNotificationOf(ScriptingObjectPtr self)
{
    return self != nullptr ? static_cast<kit::LocalNotification*>(NativeHandleOf(self)) : nullptr;
}

// The holder, or a null-reference error for a wrapper whose holder is gone.
kit::LocalNotification& LocalNotificationOrRaise(ScriptingObjectPtr self)
{
    kit::LocalNotification* notification = LocalNotificationOf(self);
    if (notification == nullptr)
        RaiseNullObjectException();
    return *notification;
}

// A missing text becomes null. An empty but present text is still passed on as a string, so this
// function does not merge the two.
ScriptingStringPtr NotificationOptionalText(const std::optional<std::string>& text)
{
    return text ? NewScriptStringLen(text->data(), static_cast<uint32_t>(text->size())) : nullptr;
}

// The reverse of NotificationOptionalText: null becomes no value, which is how a script clears a
// property. Text above the byte limit raises.
std::optional<std::string> NotificationArgumentText(ScriptingStringPtr text)
{
    if (text == nullptr)
        return std::nullopt;
    return NotificationText(text);
}

void LocalNotificationInitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullObjectException();
    // A second construction on one wrapper replaces its holder rather than
    // leak it.
    delete LocalNotificationOf(self);
    // The wrapper owns the holder from here until LocalNotificationDestroy. The field of a newly
    // made script object is zero, so the delete above has nothing to free on a first construction.
    SetNativeHandle(self, new kit::LocalNotification());
}

void LocalNotificationDestroy(ScriptingObjectPtr self)
{
    kit::LocalNotification* notification = LocalNotificationOf(self);
    if (notification == nullptr)
        return;
    // The field is cleared before the holder is freed, so no later call finds a stale pointer:
    // another Destroy returns quietly, and the property functions raise.
    SetNativeHandle(self, nullptr);
    delete notification;
}

double LocalNotificationGetFireDate(ScriptingObjectPtr self)
{
    // Without a fire date the result is 0.0, which reads the same as a date set to the reference
    // date itself.
    return LocalNotificationOrRaise(self).fireDate.value_or(0.0);
}

void LocalNotificationSetFireDate(ScriptingObjectPtr self, double date)
{
    LocalNotificationOrRaise(self).fireDate = date;
}

ScriptingStringPtr LocalNotificationGetTimeZone(ScriptingObjectPtr self)
{
    return NotificationOptionalText(LocalNotificationOrRaise(self).timeZone);
}

void LocalNotificationSetTimeZone(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The name is stored as given; this function does not check that such a time zone exists.
    LocalNotificationOrRaise(self).timeZone = NotificationArgumentText(name);
}

int32_t LocalNotificationGetRepeatInterval(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(LocalNotificationOrRaise(self).repeatInterval);
}

void LocalNotificationSetRepeatInterval(ScriptingObjectPtr self, int32_t unit)
{
    // The cast keeps the bits, and the getter's cast restores them, so a script reads back the
    // value it set, including -1.
    LocalNotificationOrRaise(self).repeatInterval = static_cast<uint32_t>(unit);
}

// Turns the stored identifier back into its place in the table: "buddhist" gives 1. A name that is
// not in the table gives 0, the same as no calendar.
int32_t LocalNotificationGetRepeatCalendar(ScriptingObjectPtr self)
{
    const std::optional<std::string>& calendar = LocalNotificationOrRaise(self).repeatCalendar;
    if (!calendar)
        return 0; // the current calendar, Gregorian here
    for (int32_t i = 0; i < kNotificationCalendarCount; ++i)
        if (*calendar == kNotificationCalendars[i])
            return i;
    return 0;
}

void LocalNotificationSetRepeatCalendar(ScriptingObjectPtr self, int32_t index)
{
    kit::LocalNotification& notification = LocalNotificationOrRaise(self);
    // An index outside 0 to 10 is ignored and the calendar set before stays. The lookup above
    // still raises for a wrapper without a holder, whatever the index.
    if (index < 0 || index >= kNotificationCalendarCount)
        return;
    notification.repeatCalendar = std::string(kNotificationCalendars[index]);
}

// The property is a template argument, a pointer to a member, so each instance is a plain function
// that can be registered by address. The four text properties share this pair of functions that
// way.
template <std::optional<std::string> kit::LocalNotification::*Field>
ScriptingStringPtr LocalNotificationGetText(ScriptingObjectPtr self)
{
    return NotificationOptionalText(LocalNotificationOrRaise(self).*Field);
}

template <std::optional<std::string> kit::LocalNotification::*Field>
void LocalNotificationSetText(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    kit::LocalNotification& notification = LocalNotificationOrRaise(self);
    // Assigning the optional covers both cases: text replaces the old value and null removes it.
    notification.*Field = NotificationArgumentText(text);
}

int32_t LocalNotificationGetHasAction(ScriptingObjectPtr self)
{
    return ScriptBooleanResult(LocalNotificationOrRaise(self).hasAction);
}

void LocalNotificationSetHasAction(ScriptingObjectPtr self, int32_t value)
{
    LocalNotificationOrRaise(self).hasAction = ScriptBoolean(value);
}

int32_t LocalNotificationGetBadgeNumber(ScriptingObjectPtr self)
{
    return LocalNotificationOrRaise(self).applicationIconBadgeNumber;
}

void LocalNotificationSetBadgeNumber(ScriptingObjectPtr self, int32_t badge)
{
    // A negative number is stored as 0, so the getter does not return what the script passed in
    // that case.
    LocalNotificationOrRaise(self).applicationIconBadgeNumber = badge < 0 ? 0 : badge;
}

ScriptingStringPtr LocalNotificationGetDefaultSoundName()
{
    return NewScriptString(kit::kLocalNotificationDefaultSoundName);
}

ScriptingObjectPtr LocalNotificationGetUserInfo(ScriptingObjectPtr self)
{
    // The field is held without its type and cast back here. The local shared pointer keeps the
    // dictionary alive while it is converted, even if the notification's user info is replaced
    // meanwhile.
    const auto userInfo = std::static_pointer_cast<const PropertyListValue>(LocalNotificationOrRaise(self).userInfo);
    return UserInfoToScript(userInfo.get());
}

// Converts the whole dictionary before anything is stored, so an error part way leaves the old
// user info in place.
void LocalNotificationSetUserInfo(ScriptingObjectPtr self, ScriptingObjectPtr dictionary)
{
    // Looked up before the conversion so that a dead wrapper raises before any of the dictionary's
    // script code runs.
    kit::LocalNotification& notification = LocalNotificationOrRaise(self);
    NotificationBudget budget;
    std::optional<PropertyListValue> converted = ScriptToPropertyList(dictionary, 0, budget);
    if (!converted)
    {
        // Reached only for a null argument. No script code has run in that case, so the reference
        // taken at the start is still good.
        notification.userInfo.reset();
        return;
    }
    // Only a dictionary is user info.
    if (converted->kind != PropertyListValue::kDict)
        RaiseInvalidNotificationValue();
    // Looked up again: the conversion ran script code, which may have
    // destroyed the wrapper's holder.
    LocalNotificationOrRaise(self).userInfo = std::make_shared<const PropertyListValue>(std::move(*converted));
}

// ---- RemoteNotification ----

RemoteNotificationRecord& RemoteNotificationOrRaise(ScriptingObjectPtr self)
{
    auto* record = self != nullptr ? static_cast<RemoteNotificationRecord*>(NativeHandleOf(self)) : nullptr;
    if (record == nullptr)
        RaiseNullObjectException();
    return *record;
}

ScriptingStringPtr RemoteNotificationGetAlertBody(ScriptingObjectPtr self)
{
    return NotificationOptionalText(RemoteNotificationOrRaise(self).alertBody);
}

int32_t RemoteNotificationGetHasAction(ScriptingObjectPtr self)
{
    // The record holds a number, and any value other than 0 counts as true.
    return ScriptBooleanResult(RemoteNotificationOrRaise(self).hasAction != 0);
}

int32_t RemoteNotificationGetBadgeNumber(ScriptingObjectPtr self)
{
    return RemoteNotificationOrRaise(self).badgeNumber;
}

ScriptingStringPtr RemoteNotificationGetSoundName(ScriptingObjectPtr self)
{
    return NotificationOptionalText(RemoteNotificationOrRaise(self).soundName);
}

ScriptingObjectPtr RemoteNotificationGetUserInfo(ScriptingObjectPtr self)
{
    const std::optional<PropertyListValue>& userInfo = RemoteNotificationOrRaise(self).userInfo;
    // A record without user info passes null, for which the script gets an empty Hashtable.
    return UserInfoToScript(userInfo ? &*userInfo : nullptr);
}

// Also called by AttachRemoteNotificationRecord to empty a wrapper before it is filled again. A
// wrapper that is null or already empty is left alone, and the field is cleared before the record
// is freed.
void RemoteNotificationDestroy(ScriptingObjectPtr self)
{
    auto* record = self != nullptr ? static_cast<RemoteNotificationRecord*>(NativeHandleOf(self)) : nullptr;
    if (record == nullptr)
        return;
    SetNativeHandle(self, nullptr);
    delete record;
}

// ---- NotificationServices ----

void NotificationServicesScheduleLocalNotification(ScriptingObjectPtr notification)
{
    // Keeps two errors apart: a null argument raises here, and a wrapper that has lost its holder
    // raises in the next line.
    RequireNonNull(notification);
    const kit::LocalNotification& holder = LocalNotificationOrRaise(notification);
    // Without a shared application there is no scheduler, and the call does nothing; cancelling
    // behaves the same way.
    if (kit::Application* application = kit::Application::Shared())
        application->LocalNotifications().Schedule(holder);
}

void NotificationServicesCancelAllLocalNotifications()
{
    if (kit::Application* application = kit::Application::Shared())
        application->LocalNotifications().CancelAll();
}

void NotificationServicesClearLocalNotifications()
{
    // Works on the NotificationQueues, while the cancel call above goes to the kit's scheduler.
    NotificationQueues::ClearLocalNotifications();
}
} // namespace

// Gives the wrapper a copy of the record, which it owns until Destroy, so the caller keeps its
// own. The wrapper must not be null, since the handle is written straight into it.
void AttachRemoteNotificationRecord(ScriptingObjectPtr wrapper, const RemoteNotificationRecord& record)
{
    // Frees what the wrapper held before. The record passed in must therefore not be the wrapper's
    // own, as it is copied only after this.
    RemoteNotificationDestroy(wrapper);
    SetNativeHandle(wrapper, new RemoteNotificationRecord(record));
}

// The instance object is not in the parameter lists, and enums are named by their script type but
// arrive as int32_t. The getter and setter of a text property have to name the same member; the
// compiler would accept a mismatched pair.
void RegisterNotificationNatives()
{
    using kit::LocalNotification;
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::InitWrapper", "", &LocalNotificationInitWrapper);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::Destroy", "", &LocalNotificationDestroy);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::GetFireDate", "", &LocalNotificationGetFireDate);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::SetFireDate", "System.Double",
                         &LocalNotificationSetFireDate);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_timeZone", "", &LocalNotificationGetTimeZone);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_timeZone", "System.String",
                         &LocalNotificationSetTimeZone);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_repeatInterval", "",
                         &LocalNotificationGetRepeatInterval);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_repeatInterval", "VeltoEngine.iOS.CalendarUnit",
                         &LocalNotificationSetRepeatInterval);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_repeatCalendar", "",
                         &LocalNotificationGetRepeatCalendar);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_repeatCalendar", "VeltoEngine.iOS.CalendarIdentifier",
                         &LocalNotificationSetRepeatCalendar);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_alertBody", "",
                         &LocalNotificationGetText<&LocalNotification::alertBody>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_alertBody", "System.String",
                         &LocalNotificationSetText<&LocalNotification::alertBody>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_alertAction", "",
                         &LocalNotificationGetText<&LocalNotification::alertAction>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_alertAction", "System.String",
                         &LocalNotificationSetText<&LocalNotification::alertAction>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_alertLaunchImage", "",
                         &LocalNotificationGetText<&LocalNotification::alertLaunchImage>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_alertLaunchImage", "System.String",
                         &LocalNotificationSetText<&LocalNotification::alertLaunchImage>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_soundName", "",
                         &LocalNotificationGetText<&LocalNotification::soundName>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_soundName", "System.String",
                         &LocalNotificationSetText<&LocalNotification::soundName>);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_hasAction", "", &LocalNotificationGetHasAction);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_hasAction", "System.Boolean",
                         &LocalNotificationSetHasAction);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_applicationIconBadgeNumber", "",
                         &LocalNotificationGetBadgeNumber);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_applicationIconBadgeNumber", "System.Int32",
                         &LocalNotificationSetBadgeNumber);
    // The function takes no argument at all, so this is a static property, unlike its neighbours.
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_defaultSoundName", "",
                         &LocalNotificationGetDefaultSoundName);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::get_userInfo", "", &LocalNotificationGetUserInfo);
    RegisterEngineNative("VeltoEngine.iOS.LocalNotification::set_userInfo", "System.Collections.IDictionary",
                         &LocalNotificationSetUserInfo);
    RegisterEngineNative("VeltoEngine.iOS.RemoteNotification::get_alertBody", "", &RemoteNotificationGetAlertBody);
    RegisterEngineNative("VeltoEngine.iOS.RemoteNotification::get_hasAction", "", &RemoteNotificationGetHasAction);
    RegisterEngineNative("VeltoEngine.iOS.RemoteNotification::get_applicationIconBadgeNumber", "",
                         &RemoteNotificationGetBadgeNumber);
    RegisterEngineNative("VeltoEngine.iOS.RemoteNotification::get_soundName", "", &RemoteNotificationGetSoundName);
    RegisterEngineNative("VeltoEngine.iOS.RemoteNotification::get_userInfo", "", &RemoteNotificationGetUserInfo);
    RegisterEngineNative("VeltoEngine.iOS.RemoteNotification::Destroy", "", &RemoteNotificationDestroy);
    // The notification is the method's only argument here and not its instance, so it is listed.
    RegisterEngineNative("VeltoEngine.iOS.NotificationServices::ScheduleLocalNotification",
                         "VeltoEngine.iOS.LocalNotification", &NotificationServicesScheduleLocalNotification);
    RegisterEngineNative("VeltoEngine.iOS.NotificationServices::CancelAllLocalNotifications", "",
                         &NotificationServicesCancelAllLocalNotifications);
    RegisterEngineNative("VeltoEngine.iOS.NotificationServices::ClearLocalNotifications", "",
                         &NotificationServicesClearLocalNotifications);
}
