/*
 * Wraps the generic list and dictionary as the non-generic collections, does the clock and zone
 * arithmetic of DateTime, and registers both for scripts. An enumerator keeps a reference to its
 * collection and the version seen when it was made, and each MoveNext compares versions before
 * moving. DateTime conversions clamp their result to the representable range, while FromTicks and
 * AddSeconds raise outside it. DescribeCommonClasses registers the types; the collection classes
 * and their enumerators list their members in their own DescribeClass.
 */
#include "Platform/corlib/CommonClasses.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"

namespace System
{
namespace Collections
{
namespace
{
[[noreturn]] void RaiseCollectionChanged()
{
    Raise<InvalidOperationException>("Collection was modified; enumeration operation may not execute.");
}

// Raised by the element getters of both enumerators; they test for a position before the first
// element and past the last together, so one message covers both.
[[noreturn]] void RaiseEnumerationNotStarted()
{
    Raise<InvalidOperationException>("Enumeration has either not started or has already finished.");
}
} // namespace

int32_t ArrayList::Add(Ref<Object> value)
{
    _list->Add(value);
    // The list appends, so the new element has the last index: the first Add on an empty list
    // returns 0.
    return _list->get_Count() - 1;
}

Ref<IEnumerator> ArrayList::GetEnumerator()
{
    Ref<ArrayListEnumerator> enumerator = New<ArrayListEnumerator>();
    enumerator->_owner = this;
    // Snapshot that MoveNext compares with the list's current version. The index keeps its default
    // of -1, so the first step lands on element 0.
    enumerator->_version = _list->_version;
    return enumerator;
}

// Methods that implement IList or IEnumerable are registered public and virtual; set_Item belongs
// to neither and takes the builder's default flags.
void ArrayList::DescribeClass(ambrel::ClassBuilder<ArrayList>& c)
{
    c.Implements<IList>()
        .Implements<IEnumerable>()
        .Field("_list", &ArrayList::_list, ambrel::kFieldPrivate)
        .Constructor<&ArrayList::Ctor>()
        .Method<&ArrayList::get_Count>("get_Count", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ArrayList::get_Item>("get_Item", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ArrayList::set_Item>("set_Item")
        .Method<&ArrayList::Add>("Add", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ArrayList::GetEnumerator>("GetEnumerator", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

bool ArrayListEnumerator::MoveNext()
{
    // Tested before the end of the list is, so a finished enumerator also raises once the list has
    // changed.
    if (_owner->_list->_version != _version)
        RaiseCollectionChanged();
    // With two elements the index goes -1, 0, 1 and then 2, the count. Parking it there makes
    // get_Current raise, and further calls return false from here again.
    if (_index + 1 >= _owner->get_Count())
    {
        _index = _owner->get_Count();
        return false;
    }
    ++_index;
    return true;
}

Ref<Object> ArrayListEnumerator::get_Current()
{
    if (_index < 0 || _index >= _owner->get_Count())
        RaiseEnumerationNotStarted();
    return _owner->get_Item(_index);
}

void ArrayListEnumerator::DescribeClass(ambrel::ClassBuilder<ArrayListEnumerator>& c)
{
    c.Implements<IEnumerator>()
        .Field("_owner", &ArrayListEnumerator::_owner, ambrel::kFieldPrivate)
        .Field("_index", &ArrayListEnumerator::_index, ambrel::kFieldPrivate)
        .Field("_version", &ArrayListEnumerator::_version, ambrel::kFieldPrivate)
        .Method<&ArrayListEnumerator::MoveNext>("MoveNext", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ArrayListEnumerator::get_Current>("get_Current", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ArrayListEnumerator::Reset>("Reset", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

Ref<Object> Hashtable::get_Item(Ref<Object> key)
{
    Ref<Object> value;
    // The lookup's result is dropped, so a missing key and a key stored with null read alike;
    // ContainsKey tells them apart.
    _table->TryGetValue(key, value);
    return value;
}

Ref<IEnumerator> Hashtable::GetEnumerator()
{
    Ref<HashtableEnumerator> enumerator = New<HashtableEnumerator>();
    enumerator->_owner = this;
    enumerator->_version = _table->_version;
    return enumerator;
}

void Hashtable::DescribeClass(ambrel::ClassBuilder<Hashtable>& c)
{
    c.Implements<IDictionary>()
        .Implements<IEnumerable>()
        .Field("_table", &Hashtable::_table, ambrel::kFieldPrivate)
        .Constructor<&Hashtable::Ctor>()
        .Method<&Hashtable::get_Count>("get_Count", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Hashtable::get_Item>("get_Item", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Hashtable::set_Item>("set_Item")
        .Method<&Hashtable::Add>("Add", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Hashtable::ContainsKey>("ContainsKey")
        .Method<&Hashtable::GetEnumerator>("GetEnumerator", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

bool HashtableEnumerator::MoveNext()
{
    Generic::Dictionary<Object, Object>& table = *_owner->_table;
    if (table._version != _version)
        RaiseCollectionChanged();
    if (_done)
        return false;
    // The count bounds slots, not entries: a slot with a negative hash code is passed over. With
    // hash codes 5, -1, 9 the walk stops at slots 0 and 2, and the third call ends it.
    while (++_index < table._count)
    {
        if (table._hashCodes->begin()[_index] >= 0)
            return true;
    }
    // The getters test this flag instead of comparing the index with the slot count.
    _done = true;
    return false;
}

Ref<Object> HashtableEnumerator::get_Key()
{
    if (_index < 0 || _done)
        RaiseEnumerationNotStarted();
    return _owner->_table->_keys->begin()[_index];
}

Ref<Object> HashtableEnumerator::get_Value()
{
    if (_index < 0 || _done)
        RaiseEnumerationNotStarted();
    return _owner->_table->_values->begin()[_index];
}

Ref<Object> HashtableEnumerator::get_Current()
{
    // Both getters check the position first, so without a current entry this raises before
    // anything is boxed.
    const DictionaryEntry entry{get_Key(), get_Value()};
    return Ref<Object>(ambrel::BoxValue(ambrel::ClassOf<DictionaryEntry>(), &entry));
}

void HashtableEnumerator::DescribeClass(ambrel::ClassBuilder<HashtableEnumerator>& c)
{
    // Key and value only under the interface's explicit names: callers that
    // look them up by name must take the interface's way, as with compiled
    // class libraries.
    c.Implements<IDictionaryEnumerator>()
        .Implements<IEnumerator>()
        .Field("_owner", &HashtableEnumerator::_owner, ambrel::kFieldPrivate)
        .Field("_index", &HashtableEnumerator::_index, ambrel::kFieldPrivate)
        .Field("_version", &HashtableEnumerator::_version, ambrel::kFieldPrivate)
        .Field("_done", &HashtableEnumerator::_done, ambrel::kFieldPrivate)
        .Method<&HashtableEnumerator::MoveNext>("MoveNext", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&HashtableEnumerator::get_Current>("get_Current", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&HashtableEnumerator::Reset>("Reset", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&HashtableEnumerator::get_Key>("System.Collections.IDictionaryEnumerator.get_Key",
                                               ambrel::kMethodPrivate | ambrel::kMethodVirtual)
        .Method<&HashtableEnumerator::get_Value>("System.Collections.IDictionaryEnumerator.get_Value",
                                                 ambrel::kMethodPrivate | ambrel::kMethodVirtual);
}
} // namespace Collections

DateTime DateTime::get_UtcNow()
{
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    // A tick is 100 nanoseconds: one second after 1970 is 1000000000 ns, or 10000000 ticks,
    // counted on from the epoch's own ticks.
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
    // Division truncates towards zero, so times before 1970 need the correction below: -15000000
    // ticks give -1 with remainder -5000000, which becomes -2, while an exact -10000000 stays -1.
    int64_t seconds = sinceEpoch / kTicksPerSecond;
    if (sinceEpoch % kTicksPerSecond < 0)
        --seconds;
    const std::time_t instant = static_cast<std::time_t>(seconds);
    std::tm local{};
    int64_t offsetTicks = 0;
    // If the instant cannot be converted, the offset stays 0 and the ticks pass through unchanged,
    // still marked Local. tm_gmtoff counts seconds east of UTC, so a zone one hour ahead adds
    // 36000000000 ticks.
    if (localtime_r(&instant, &local) != nullptr)
        offsetTicks = static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
    // Only a value within one zone offset of either end can leave the range here; it is pinned to
    // that end instead of raising.
    int64_t result = ticks + offsetTicks;
    if (result < 0)
        result = 0;
    else if (result > kMaxTicks)
        result = kMaxTicks;
    return DateTime{result, DateTimeKind::Local};
}
DateTime DateTime::ToUniversalTime() const
{
    if (kind == DateTimeKind::Utc)
        return *this;
    // The zone's offset at the instant the local ticks name, found as
    // ToLocalTime finds it (the offset of the universal instant with the same
    // ticks; the two differ only around a change of offset).
    const DateTime asUniversal{ticks, DateTimeKind::Utc};
    // The Utc kind is needed because ToLocalTime returns a Local value as it is, which would make
    // the offset 0. In a zone two hours ahead, 12:00 maps to 14:00, so the offset is two hours and
    // the result 10:00.
    const int64_t offsetTicks = asUniversal.ToLocalTime().ticks - ticks;
    int64_t result = ticks - offsetTicks;
    if (result < 0)
        result = 0;
    else if (result > kMaxTicks)
        result = kMaxTicks;
    return DateTime{result, DateTimeKind::Utc};
}

DateTime DateTime::FromTicks(int64_t value, DateTimeKind valueKind)
{
    if (value < 0 || value > kMaxTicks)
        ambrel::RaiseArgumentOutOfRange("ticks");
    return DateTime{value, valueKind};
}

DateTime DateTime::AddSeconds(double seconds) const
{
    // 1.5 seconds give 15000000 ticks. NaN fails every ordered comparison, so the negated test
    // below raises for it as well as for infinities.
    const double added = std::round(seconds * static_cast<double>(kTicksPerSecond));
    // Beyond the whole range the sum cannot be representable; this also keeps
    // the conversion to an integer defined.
    if (!(std::fabs(added) <= static_cast<double>(kMaxTicks)))
        ambrel::RaiseArgumentOutOfRange("value");
    // For ticks in range both terms stay below about 3.2e18 in size, so the sum fits in 64 bits
    // and FromTicks can check the final range.
    return FromTicks(ticks + static_cast<int64_t>(added), kind);
}
} // namespace System

namespace corlib
{
// Interfaces are added before the classes that implement them, and DateTimeKind before DateTime,
// which has a field of that type.
void DescribeCommonClasses(ambrel::ImageBuilder& image)
{
    using namespace System;
    image.Add<Collections::IEnumerable>("System.Collections", "IEnumerable");
    image.Add<Collections::IList>("System.Collections", "IList");
    image.Add<Collections::IDictionaryEnumerator>("System.Collections", "IDictionaryEnumerator");
    image.Add<Collections::IDictionary>("System.Collections", "IDictionary");
    image.Add<Collections::DictionaryEntry>(
        "System.Collections", "DictionaryEntry",
        [](ambrel::ClassBuilder<Collections::DictionaryEntry>& c)
        {
            c.Field("_key", &Collections::DictionaryEntry::_key, ambrel::kFieldPrivate)
                .Field("_value", &Collections::DictionaryEntry::_value, ambrel::kFieldPrivate)
                .Method<&Collections::DictionaryEntry::get_Key>("get_Key")
                .Method<&Collections::DictionaryEntry::get_Value>("get_Value");
        });
    image.Add<Collections::ArrayList>("System.Collections", "ArrayList");
    image.Add<Collections::ArrayListEnumerator>("System.Collections", "ArrayListEnumerator");
    image.Add<Collections::Hashtable>("System.Collections", "Hashtable");
    image.Add<Collections::HashtableEnumerator>("System.Collections", "HashtableEnumerator");
    // Names Attribute as its parent, which DescribeCorlibImage has registered by the time it calls
    // this function.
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
                                .Method<&DateTime::ToLocalTime>("ToLocalTime")
                                .Method<&DateTime::ToUniversalTime>("ToUniversalTime")
                                .Method<&DateTime::AddSeconds>("AddSeconds");
                        });
}
} // namespace corlib
