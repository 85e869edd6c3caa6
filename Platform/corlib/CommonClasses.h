#pragma once
// Class-library types the engine looks up among its common classes: the
// non-generic collections with their interfaces, AttributeUsageAttribute and
// DateTime. ArrayList and Hashtable keep what engine code that converts
// outside data into script collections needs: adding, counting, reading by
// index or key and walking them with their enumerators (the hash table's
// enumerator serves its key and value under the interface's explicit names,
// as compiled class libraries do). DateTime has the few members the clock
// needs.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"

namespace System
{
namespace Collections
{
class IEnumerable
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Ref<IEnumerator> GetEnumerator() = 0;
};

class IList
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t get_Count() = 0;
    virtual Ref<Object> get_Item(int32_t index) = 0;
    virtual int32_t Add(Ref<Object> value) = 0;
};

class IDictionaryEnumerator
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Ref<Object> get_Key() = 0;
    virtual Ref<Object> get_Value() = 0;
};

class IDictionary
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t get_Count() = 0;
    virtual Ref<Object> get_Item(Ref<Object> key) = 0;
    virtual void Add(Ref<Object> key, Ref<Object> value) = 0;
};

// A hash table entry as its enumerator's current value shows it.
struct DictionaryEntry
{
    Ref<Object> _key;
    Ref<Object> _value;

    Ref<Object> get_Key() const { return _key; }
    Ref<Object> get_Value() const { return _value; }
};

// Elements in the order added; null elements are kept. A bad index raises
// ArgumentOutOfRangeException.
class ArrayList : public Object, public IList, public IEnumerable
{
public:
    void Ctor() { _list = New<Generic::List<Object>>(); }

    int32_t get_Count() override { return _list->get_Count(); }
    Ref<Object> get_Item(int32_t index) override { return _list->get_Item(index); }
    void set_Item(int32_t index, Ref<Object> value) { _list->set_Item(index, value); }
    // The new element's index.
    int32_t Add(Ref<Object> value) override;
    Ref<IEnumerator> GetEnumerator() override;

    static void DescribeClass(ambrel::ClassBuilder<ArrayList>& c);

    Ref<Generic::List<Object>> _list;
};

// Walks an array list from before its first element; a list changed since
// the enumerator was made raises InvalidOperationException on the next step.
class ArrayListEnumerator : public Object, public IEnumerator
{
public:
    bool MoveNext() override;
    Ref<Object> get_Current() override;
    void Reset() override { _index = -1; }

    static void DescribeClass(ambrel::ClassBuilder<ArrayListEnumerator>& c);

    Ref<ArrayList> _owner;
    int32_t _index = -1;
    int32_t _version = 0;
};

// Keys compare as the generic dictionary's do (strings by content); a null
// key raises ArgumentNullException, Add of a present key ArgumentException,
// and reading a missing key answers null. Values may be null.
class Hashtable : public Object, public IDictionary, public IEnumerable
{
public:
    void Ctor() { _table = New<Generic::Dictionary<Object, Object>>(); }

    int32_t get_Count() override { return _table->get_Count(); }
    Ref<Object> get_Item(Ref<Object> key) override;
    void set_Item(Ref<Object> key, Ref<Object> value) { _table->set_Item(key, value); }
    void Add(Ref<Object> key, Ref<Object> value) override { _table->Add(key, value); }
    bool ContainsKey(Ref<Object> key) { return _table->ContainsKey(key); }
    Ref<IEnumerator> GetEnumerator() override;

    static void DescribeClass(ambrel::ClassBuilder<Hashtable>& c);

    Ref<Generic::Dictionary<Object, Object>> _table;
};

// Walks a hash table's entries in the order they were added; a table
// changed since the enumerator was made raises InvalidOperationException on
// the next step, and reading before the first or after the last step raises
// it too.
class HashtableEnumerator : public Object, public IDictionaryEnumerator, public IEnumerator
{
public:
    bool MoveNext() override;
    Ref<Object> get_Current() override;
    Ref<Object> get_Key() override;
    Ref<Object> get_Value() override;
    void Reset() override { _index = -1; }

    static void DescribeClass(ambrel::ClassBuilder<HashtableEnumerator>& c);

    Ref<Hashtable> _owner;
    int32_t _index = -1; // the dictionary entry slot, or -1 before the first
    int32_t _version = 0;
    bool _done = false;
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
// time. Only what script code reads is here: the clock in both kinds, the
// conversions between local and universal time, construction from ticks and
// adding seconds.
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
    // The same instant in universal time: a universal value stays as it is,
    // a local or unspecified one is taken as local time and loses the zone's
    // offset at that instant. The result stays within the representable range.
    DateTime ToUniversalTime() const;
    // Ticks outside 0 to kMaxTicks raise ArgumentOutOfRangeException, as a
    // result of AddSeconds outside that range does.
    static DateTime FromTicks(int64_t ticks, DateTimeKind kind);
    // The seconds rounded to whole ticks; the kind is kept.
    DateTime AddSeconds(double seconds) const;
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
