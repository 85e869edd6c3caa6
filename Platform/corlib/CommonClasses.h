#pragma once
// Class-library types the engine looks up among its common classes: the
// non-generic collections, their interfaces, AttributeUsageAttribute and
// DateTime. Script code of this system does not use the collections' members,
// so they carry the names and the class relations only; DateTime has the few
// members the clock needs.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/CorlibTypes.h"

namespace System
{
namespace Collections
{
class IList
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t get_Count() = 0;
};

class IDictionary
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t get_Count() = 0;
};

class ArrayList : public Object
{
};

class Hashtable : public Object
{
};
} // namespace Collections

class AttributeUsageAttribute : public Attribute
{
};

enum class DateTimeKind : int32_t
{
    Unspecified = 0,
    Utc = 1,
    Local = 2,
};

// A date and time: ticks of 100 nanoseconds since 0001-01-01 00:00 of the
// Gregorian calendar, and whether they count universal, local or unspecified
// time. Only what script code reads is here: the clock in both kinds and the
// conversion to local time.
struct DateTime
{
    int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kUnixEpochTicks = 621355968000000000; // 1970-01-01 00:00
    static constexpr int64_t kMaxTicks = 3155378975999999999;      // 9999-12-31 23:59:59.9999999

    static DateTime get_UtcNow();
    // The current local date and time of this machine's time zone.
    static DateTime get_Now();
    int64_t get_Ticks() const { return ticks; }
    DateTimeKind get_Kind() const { return kind; }
    // The same instant in local time, with the zone's offset at that instant:
    // a local value stays as it is, an unspecified one is taken as universal
    // time. The result stays within the representable range.
    DateTime ToLocalTime() const;
};

// A length of time in ticks of 100 nanoseconds (C++ only: no script class
// reads it yet).
struct TimeSpan
{
    int64_t ticks = 0;
};
} // namespace System

namespace corlib
{
// Registers the classes above, after System.Attribute and IEnumerator.
void DescribeCommonClasses(ambrel::ImageBuilder& image);
} // namespace corlib
