/*
 * Chained hashing over parallel arrays: one index names an entry in _hashCodes, _next, _keys and
 * _values, and _buckets leads to the first entry of each chain. Lookups go through FindEntry and
 * writes through Insert, which reuses freed entries before taking new ones and calls Resize when
 * the arrays are full. Storage is created by a positive capacity or the first insertion, so the
 * other methods must cope with null arrays until then. Entries keep their index when the table
 * grows; only the chains are rebuilt.
 */
#pragma once
// Dictionary<K, V>: the class library's hash map, usable from C++ and
// registered as one "Dictionary`2" class per instantiation. All its storage is
// in managed arrays, so the collector sees every key and value.
//
// Keys compare with corlib::ValueEquals and hash with corlib::ValueHash; a
// dictionary of string keys made with an ignore-case StringComparer compares
// and hashes them with the ordinal letter-case folding instead. A null key
// raises ArgumentNullException; Add of a present key raises
// ArgumentException; reading a missing key raises KeyNotFoundException.
#include <cstdint>
#include <type_traits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/StringComparer.h"

namespace corlib
{
// The result becomes the length of all the arrays and the divisor that picks a bucket, so it must
// be above zero even for a minimum of 0, which Insert passes, and no smaller than the minimum.
int32_t NextDictionaryCapacity(int32_t minimum);
}

namespace System::Collections::Generic
{
template <typename K, typename V>
class Dictionary : public Object
{
public:
    using Key = ambrel::ScriptValue<K>;
    using Value = ambrel::ScriptValue<V>;
    using GenericArguments = ambrel::TypeList<K, V>;
    static constexpr const char* kGenericImage = "mscorlib.dll";
    static constexpr const char* kGenericNamespace = "System.Collections.Generic";
    static constexpr const char* kGenericName = "Dictionary`2";

    void Ctor() {}
    void Ctor(int32_t capacity)
    {
        // Zero is accepted and allocates nothing; the first Insert then creates the arrays.
        if (capacity < 0)
            ambrel::RaiseArgumentOutOfRange("capacity");
        if (capacity > 0)
            Initialize(capacity);
    }
    // String keys only; a null comparer is the ordinal one.
    void Ctor(Ref<System::StringComparer> comparer) requires std::is_same_v<K, System::String>
    {
        _ignoreCase = comparer.Get() != nullptr && comparer->_ignoreCase;
    }

    // Freed entries still count in _count: five entries used and two removed leave 3.
    int32_t get_Count() const { return _count - _freeCount; }
    int32_t Count() const { return get_Count(); }

    Value get_Item(Key key)
    {
        int32_t index = FindEntry(key);
        if (index < 0)
            Raise<KeyNotFoundException>("The key is not in the dictionary.");
        // An index found by FindEntry implies that the arrays exist.
        return _values->begin()[index];
    }
    void set_Item(Key key, Value value) { Insert(key, value, false); }
    void Add(Key key, Value value) { Insert(key, value, true); }

    bool TryGetValue(Key key, Value& value)
    {
        int32_t index = FindEntry(key);
        if (index < 0)
        {
            // A miss overwrites the caller's variable with the default value.
            value = Value();
            return false;
        }
        value = _values->begin()[index];
        return true;
    }

    bool ContainsKey(Key key) { return FindEntry(key) >= 0; }

    bool Remove(Key key)
    {
        CheckKey(key);
        if (_buckets.Get() == nullptr)
            return false;
        // The same masking as in FindEntry and Insert, or the stored hash would not match.
        int32_t hash = KeyHash(key) & 0x7fffffff;
        int32_t bucket = hash % _buckets->Count();
        int32_t previous = -1;
        // The bucket holds index + 1, so subtracting 1 turns an empty bucket into -1 and ends the
        // loop at once. previous trails one entry behind for the unlinking.
        for (int32_t i = _buckets->begin()[bucket] - 1; i >= 0; previous = i, i = _next->begin()[i])
        {
            if (_hashCodes->begin()[i] != hash || !KeyEquals(_keys->begin()[i], key))
                continue;
            // Unlink before _next is reused below for the free list. A chain's head is replaced in
            // the bucket, which needs the + 1; a later entry is bypassed through its predecessor.
            if (previous < 0)
                _buckets->begin()[bucket] = _next->begin()[i] + 1;
            else
                _next->begin()[previous] = _next->begin()[i];
            // Marks the entry as free, which is what makes iteration skip it.
            _hashCodes->begin()[i] = -1;
            // Freed entries form a stack through _next: removing entry 2 and then 5 gives
            // _freeList 5, _next[5] 2 and _next[2] -1.
            _next->begin()[i] = _freeList;
            // Overwritten so that the arrays no longer keep the removed objects reachable.
            _keys->begin()[i] = Key();
            _values->begin()[i] = Value();
            _freeList = i;
            ++_freeCount;
            ++_version;
            return true;
        }
        return false;
    }

    void Clear()
    {
        // Also protects the loops below from null arrays, since _count is 0 until the first
        // insertion.
        if (_count == 0)
            return;
        for (int32_t i = 0; i < _buckets->Count(); ++i)
            _buckets->begin()[i] = 0;
        for (int32_t i = 0; i < _count; ++i)
        {
            _hashCodes->begin()[i] = -1;
            _next->begin()[i] = -1;
            _keys->begin()[i] = Key();
            _values->begin()[i] = Value();
        }
        // The arrays keep their size. With the free list empty as well, the next insertions fill
        // entries from index 0 again.
        _count = 0;
        _freeList = -1;
        _freeCount = 0;
        ++_version;
    }

    // C++ iteration over the live entries: for (auto entry : *dictionary)
    // entry.key, entry.value.
    struct Entry
    {
        // References into the arrays. Assigning value updates the dictionary, but a key changed to
        // one with another hash could no longer be found, as its stored hash and chain stay the
        // same. After a Resize they refer to the old arrays.
        Key& key;
        Value& value;
    };
    class Iterator
    {
    public:
        Iterator(Dictionary* dictionary, int32_t index)
            : m_Dictionary(dictionary)
            , m_Index(index)
        {
            // Moves to the first live entry, so begin() equals end() when every entry has been
            // removed.
            Skip();
        }
        Entry operator*() const
        {
            return Entry{m_Dictionary->_keys->begin()[m_Index], m_Dictionary->_values->begin()[m_Index]};
        }
        Iterator& operator++()
        {
            ++m_Index;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Index != other.m_Index; }

    private:
        void Skip()
        {
            // The bound is tested first: it keeps the index inside the used entries and avoids
            // reading _hashCodes while it is null.
            while (m_Index < m_Dictionary->_count && m_Dictionary->_hashCodes->begin()[m_Index] < 0)
                ++m_Index;
        }
        Dictionary* m_Dictionary;
        int32_t m_Index;
    };
    Iterator begin() { return Iterator(this, 0); }
    // A range-for loop takes this once, so entries appended during the loop lie beyond its end.
    // Removing entries leaves _count alone, and the end can still be reached.
    Iterator end() { return Iterator(this, _count); }

    static void DescribeClass(ambrel::ClassBuilder<Dictionary>& c)
    {
        // Ctor is overloaded, so each Constructor needs a cast to select one.
        c.Field("_buckets", &Dictionary::_buckets, ambrel::kFieldPrivate)
            .Field("_hashCodes", &Dictionary::_hashCodes, ambrel::kFieldPrivate)
            .Field("_next", &Dictionary::_next, ambrel::kFieldPrivate)
            .Field("_keys", &Dictionary::_keys, ambrel::kFieldPrivate)
            .Field("_values", &Dictionary::_values, ambrel::kFieldPrivate)
            .Field("_count", &Dictionary::_count, ambrel::kFieldPrivate)
            .Field("_freeList", &Dictionary::_freeList, ambrel::kFieldPrivate)
            .Field("_freeCount", &Dictionary::_freeCount, ambrel::kFieldPrivate)
            .Field("_version", &Dictionary::_version, ambrel::kFieldPrivate)
            .Field("_ignoreCase", &Dictionary::_ignoreCase, ambrel::kFieldPrivate)
            .template Constructor<static_cast<void (Dictionary::*)()>(&Dictionary::Ctor)>()
            .template Constructor<static_cast<void (Dictionary::*)(int32_t)>(&Dictionary::Ctor)>()
            .template Method<&Dictionary::get_Count>("get_Count")
            .template Method<&Dictionary::get_Item>("get_Item")
            .template Method<&Dictionary::set_Item>("set_Item")
            .template Method<&Dictionary::Add>("Add")
            .template Method<&Dictionary::TryGetValue>("TryGetValue")
            .template Method<&Dictionary::ContainsKey>("ContainsKey")
            .template Method<&Dictionary::Remove>("Remove")
            .template Method<&Dictionary::Clear>("Clear");
        // The comparer constructor exists only for string keys; naming it for another K would not
        // compile.
        if constexpr (std::is_same_v<K, System::String>)
            c.template Constructor<static_cast<void (Dictionary::*)(Ref<System::StringComparer>)>(&Dictionary::Ctor)>();
    }

    Ref<::Array<int32_t>> _buckets;   // entry index + 1 of each chain's head, 0 when empty
    Ref<::Array<int32_t>> _hashCodes; // -1 for a free entry
    // The next entry's plain index, without the + 1 used in _buckets; -1 ends a chain. For a freed
    // entry it links the free list instead.
    Ref<::Array<int32_t>> _next;
    Ref<::Array<K>> _keys;
    Ref<::Array<V>> _values;
    // Entries used so far, live or freed; indices from here up have not been used since the start
    // or the last Clear.
    int32_t _count = 0;
    // The most recently freed entry, or -1; valid to take only while _freeCount is above 0.
    int32_t _freeList = -1;
    int32_t _freeCount = 0;
    // Goes up with each insertion, overwrite and removal, and with a Clear that had entries to
    // reset.
    int32_t _version = 0;
    // Must stay fixed while entries exist, because their stored hashes were computed under it.
    bool _ignoreCase = false;

private:
    // Must agree with KeyEquals: keys that compare equal need equal hashes, or a lookup would
    // search the wrong chain. Both therefore switch on the same flag.
    int32_t KeyHash(const Key& key) const
    {
        if constexpr (std::is_same_v<K, System::String>)
        {
            if (_ignoreCase)
                return corlib::OrdinalIgnoreCaseHash(key.Get());
        }
        return corlib::ValueHash(key);
    }
    bool KeyEquals(const Key& a, const Key& b) const
    {
        if constexpr (std::is_same_v<K, System::String>)
        {
            if (_ignoreCase)
                return corlib::OrdinalIgnoreCaseEquals(a.Get(), b.Get());
        }
        return corlib::ValueEquals(a, b);
    }

    static void CheckKey(const Key& key)
    {
        // Keys that are not references have no null and pass unchecked.
        if constexpr (ambrel::IsRef<Key>::value)
        {
            if (key.Get() == nullptr)
                ambrel::RaiseArgumentNull("key");
        }
    }

    int32_t FindEntry(const Key& key)
    {
        CheckKey(key);
        if (_buckets.Get() == nullptr)
            return -1;
        // Clearing the sign bit keeps the remainder from being negative and keeps live hashes
        // apart from the -1 of free entries: a hash of -1 is stored as 2147483647.
        int32_t hash = KeyHash(key) & 0x7fffffff;
        for (int32_t i = _buckets->begin()[hash % _buckets->Count()] - 1; i >= 0; i = _next->begin()[i])
        {
            // Comparing the stored hashes first spares a full key comparison for most other keys
            // in the chain.
            if (_hashCodes->begin()[i] == hash && KeyEquals(_keys->begin()[i], key))
                return i;
        }
        return -1;
    }

    void Initialize(int32_t capacity)
    {
        int32_t size = corlib::NextDictionaryCapacity(capacity);
        // Relies on new arrays being zeroed: a 0 in _buckets means an empty chain.
        _buckets = ::Array<int32_t>::New(size);
        _hashCodes = ::Array<int32_t>::New(size);
        _next = ::Array<int32_t>::New(size);
        _keys = ::Array<K>::New(size);
        _values = ::Array<V>::New(size);
        _freeList = -1;
    }

    void Resize()
    {
        // Insert calls this only when no entry is free and _count has reached the array length.
        int32_t size = corlib::NextDictionaryCapacity(_count * 2);
        // Everything is allocated and filled before the fields change, so an exception from an
        // allocation leaves the dictionary as it was.
        Ref<::Array<int32_t>> buckets = ::Array<int32_t>::New(size);
        Ref<::Array<int32_t>> hashCodes = ::Array<int32_t>::New(size);
        Ref<::Array<int32_t>> next = ::Array<int32_t>::New(size);
        Ref<::Array<K>> keys = ::Array<K>::New(size);
        Ref<::Array<V>> values = ::Array<V>::New(size);
        for (int32_t i = 0; i < _count; ++i)
        {
            hashCodes->begin()[i] = _hashCodes->begin()[i];
            keys->begin()[i] = _keys->begin()[i];
            values->begin()[i] = _values->begin()[i];
            if (hashCodes->begin()[i] >= 0)
            {
                // The divisor has changed, so each entry may belong to another bucket: hash 10 is
                // in bucket 3 of 7 but bucket 10 of 17. The stored hash is reused and no key is
                // hashed again.
                int32_t bucket = hashCodes->begin()[i] % size;
                next->begin()[i] = buckets->begin()[bucket] - 1;
                buckets->begin()[bucket] = i + 1;
            }
        }
        _buckets = buckets;
        _hashCodes = hashCodes;
        _next = next;
        _keys = keys;
        _values = values;
    }

    void Insert(const Key& key, const Value& value, bool add)
    {
        // Comes before any allocation, so a null key leaves the dictionary untouched.
        CheckKey(key);
        if (_buckets.Get() == nullptr)
            Initialize(0);
        int32_t index = FindEntry(key);
        if (index >= 0)
        {
            // Add and set_Item differ only here: Add raises and leaves the old value, set_Item
            // replaces it. The stored key is kept in both cases.
            if (add)
                Raise<ArgumentException>("The dictionary already holds this key.");
            _values->begin()[index] = value;
            ++_version;
            return;
        }
        int32_t hash = KeyHash(key) & 0x7fffffff;
        // Freed entries go first, so a removal followed by an insertion neither raises _count nor
        // grows the arrays. A new key may therefore appear early in iteration order.
        if (_freeCount > 0)
        {
            index = _freeList;
            _freeList = _next->begin()[index];
            --_freeCount;
        }
        else
        {
            if (_count == _hashCodes->Count())
                Resize();
            index = _count++;
        }
        // Computed after a possible Resize, which changes the number of buckets.
        int32_t bucket = hash % _buckets->Count();
        _hashCodes->begin()[index] = hash;
        // The new entry becomes the head of its chain. If the bucket holds 4 and index is 5,
        // _next[5] becomes 3 and the bucket 6; an empty bucket gives -1, the end of the chain.
        _next->begin()[index] = _buckets->begin()[bucket] - 1;
        _keys->begin()[index] = key;
        _values->begin()[index] = value;
        _buckets->begin()[bucket] = index + 1;
        ++_version;
    }
};
} // namespace System::Collections::Generic
