#include "Platform/corlib/CommonClasses.h"

#include <chrono>
#include <ctime>

namespace System
{
DateTime DateTime::get_UtcNow()
{
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    return DateTime{kUnixEpochTicks + sinceEpoch.count() / 100, DateTimeKind::Utc};
}

DateTime DateTime::get_Now()
{
    return get_UtcNow().ToLocalTime();
}

DateTime DateTime::ToLocalTime() const
{
    if (kind == DateTimeKind::Local)
        return *this;
    // Whole seconds since 1970, rounded down, name the instant whose zone
    // offset applies.
    int64_t sinceEpoch = ticks - kUnixEpochTicks;
    int64_t seconds = sinceEpoch / kTicksPerSecond;
    if (sinceEpoch % kTicksPerSecond < 0)
        --seconds;
    const std::time_t instant = static_cast<std::time_t>(seconds);
    std::tm local{};
    int64_t offsetTicks = 0;
    if (localtime_r(&instant, &local) != nullptr)
        offsetTicks = static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
    int64_t result = ticks + offsetTicks;
    if (result < 0)
        result = 0;
    else if (result > kMaxTicks)
        result = kMaxTicks;
    return DateTime{result, DateTimeKind::Local};
}
} // namespace System

namespace corlib
{
void DescribeCommonClasses(ambrel::ImageBuilder& image)
{
    using namespace System;
    image.Add<Collections::IList>("System.Collections", "IList");
    image.Add<Collections::IDictionary>("System.Collections", "IDictionary");
    image.Add<Collections::ArrayList>("System.Collections", "ArrayList");
    image.Add<Collections::Hashtable>("System.Collections", "Hashtable");
    image.Add<AttributeUsageAttribute>("System", "AttributeUsageAttribute",
                                       [](ambrel::ClassBuilder<AttributeUsageAttribute>& c) { c.Parent<Attribute>(); });
    image.Add<DateTimeKind>("System", "DateTimeKind",
                            [](ambrel::ClassBuilder<DateTimeKind>& c)
                            {
                                c.EnumValue("Unspecified", DateTimeKind::Unspecified)
                                    .EnumValue("Utc", DateTimeKind::Utc)
                                    .EnumValue("Local", DateTimeKind::Local);
                            });
    image.Add<DateTime>("System", "DateTime",
                        [](ambrel::ClassBuilder<DateTime>& c)
                        {
                            c.Field("_ticks", &DateTime::ticks, ambrel::kFieldPrivate)
                                .Field("_kind", &DateTime::kind, ambrel::kFieldPrivate)
                                .Method<&DateTime::get_UtcNow>("get_UtcNow")
                                .Method<&DateTime::get_Now>("get_Now")
                                .Method<&DateTime::get_Ticks>("get_Ticks")
                                .Method<&DateTime::get_Kind>("get_Kind")
                                .Method<&DateTime::ToLocalTime>("ToLocalTime");
                        });
}
} // namespace corlib
