/*
 * Implements a growable list over a managed array, where _size counts the slots in use and the
 * array's length is the capacity. Every list built empty shares one zero-length static array, so
 * it allocates nothing until the first element arrives. Add and Insert make room through Grow,
 * which picks a larger capacity and leaves the copying to Reallocate. Indexed access goes through
 * CheckIndex first, and searches compare with corlib::ValueEquals. DescribeClass registers the
 * script-visible members under their class library names.
 */
#pragma once
// List<T>: the class library's growable list, usable from C++ and registered as
// one "List`1" class per instantiation. Its fields keep the class library's
// layout: the static _emptyArray first, then _items (the first instance field,
// at offset 16), _size and _version.
//
// Elements are stored as ScriptValue<T> (Ref<U> for reference types). Index
// errors raise ArgumentOutOfRangeException. A change during iteration is not
// detected from C++ (range-for walks the items array directly).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace System::Collections::Generic
{
template <typename T>
class List : public Object
{
public:
    using Element = ambrel::ScriptValue<T>;
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = "mscorlib.dll";
    static constexpr const char* kGenericNamespace = "System.Collections.Generic";
    static constexpr const char* kGenericName = "List`1";

    struct StaticFields
    {
        Ref<::Array<T>> _emptyArray;
    };
    static inline StaticFields s_Statics; // read through Statics<List>()

    static void StaticConstructor() { s_Statics._emptyArray = ::Array<T>::New(0); }

    // Sharing the empty array is sound because it has no slots to write: capacity and _size are
    // both 0, so the first Add must grow into an array of the list's own.
    void Ctor() { _items = Statics<List>()._emptyArray; }
    void Ctor(int32_t capacity)
    {
        if (capacity < 0)
            ambrel::RaiseArgumentOutOfRange("capacity");
        _items = capacity == 0 ? Statics<List>()._emptyArray : Ref<::Array<T>>(::Array<T>::New(capacity));
    }

    int32_t get_Count() const { return _size; }
    int32_t Count() const { return _size; }
    int32_t get_Capacity() const { return _items.Get() != nullptr ? _items->Count() : 0; }
    void set_Capacity(int32_t capacity)
    {
        // Going below _size would cut off live elements, so it is refused; setting it to exactly
        // _size trims the spare slots.
        if (capacity < _size)
            ambrel::RaiseArgumentOutOfRange("value");
        Reallocate(capacity);
    }

    Element get_Item(int32_t index)
    {
        CheckIndex(index);
        return _items->begin()[index];
    }
    void set_Item(int32_t index, Element value)
    {
        CheckIndex(index);
        _items->begin()[index] = value;
        ++_version;
    }
    // Writing through the returned reference leaves _version unchanged, unlike set_Item. The
    // reference points into the current array, so it must not be kept across a call that may
    // reallocate, such as Add.
    Element& operator[](int32_t index)
    {
        CheckIndex(index);
        return _items->begin()[index];
    }

    void Add(Element value)
    {
        // Growth comes before the store because it replaces _items. The value is taken by copy, so
        // adding one of the list's own elements still works when the array is replaced.
        if (_size == get_Capacity())
            Grow(_size + 1);
        _items->begin()[_size++] = value;
        ++_version;
    }

    void Insert(int32_t index, Element value)
    {
        // An index equal to _size is allowed and appends, which is why CheckIndex, which refuses
        // it, is not used here.
        if (index < 0 || index > _size)
            ambrel::RaiseArgumentOutOfRange("index");
        if (_size == get_Capacity())
            Grow(_size + 1);
        Element* items = _items->begin();
        // Shifts from the end downwards so that each element is moved before its slot is
        // overwritten. Inserting x at 1 into a, b, c gives a, b, b, c after the loop, then a, x,
        // b, c.
        for (int32_t i = _size; i > index; --i)
            items[i] = items[i - 1];
        items[index] = value;
        ++_size;
        ++_version;
    }

    void RemoveAt(int32_t index)
    {
        CheckIndex(index);
        Element* items = _items->begin();
        // Closes the gap from the front and keeps the order. Removing index 1 from a, b, c leaves
        // a, c, c, and the stale last slot is then reset.
        for (int32_t i = index; i + 1 < _size; ++i)
            items[i] = items[i + 1];
        --_size;
        items[_size] = Element(); // drop the reference for the collector
        ++_version;
    }

    bool Remove(Element value)
    {
        // Removes the first match only; later duplicates stay in the list.
        int32_t index = IndexOf(value);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }

    int32_t IndexOf(Element value) const
    {
        const Element* items = _items.Get() != nullptr ? _items->begin() : nullptr;
        for (int32_t i = 0; i < _size; ++i)
        {
            if (corlib::ValueEquals(items[i], value))
                return i;
        }
        return -1;
    }

    bool Contains(Element value) const { return IndexOf(value) >= 0; }

    void Clear()
    {
        // The slots are reset so that the array no longer holds the old references, but the array
        // itself is kept, so the capacity stays as it was.
        Element* items = _items.Get() != nullptr ? _items->begin() : nullptr;
        for (int32_t i = 0; i < _size; ++i)
            items[i] = Element();
        _size = 0;
        ++_version;
    }

    // The copy is exactly _size long, without the spare capacity, and later changes to the list's
    // slots do not reach it.
    Ref<::Array<T>> ToArray() const
    {
        ::Array<T>* copy = ::Array<T>::New(_size);
        for (int32_t i = 0; i < _size; ++i)
            copy->begin()[i] = _items->begin()[i];
        return copy;
    }

    Element* begin() { return _items.Get() != nullptr ? _items->begin() : nullptr; }
    // Ends at _size rather than at the capacity, so a loop never visits spare slots. With no
    // array, both ends are null and the loop body does not run.
    Element* end() { return begin() + _size; }

    static void DescribeClass(ambrel::ClassBuilder<List>& c)
    {
        // The casts on the two constructors choose between the overloads of Ctor. Count,
        // operator[], begin and end are not registered and serve C++ callers only.
        c.StaticField("_emptyArray", &s_Statics._emptyArray,
                      ambrel::kFieldPrivate | ambrel::kFieldStatic | ambrel::kFieldInitOnly)
            .Field("_items", &List::_items, ambrel::kFieldPrivate)
            .Field("_size", &List::_size, ambrel::kFieldPrivate)
            .Field("_version", &List::_version, ambrel::kFieldPrivate)
            .template StaticConstructor<&List::StaticConstructor>()
            .template Constructor<static_cast<void (List::*)()>(&List::Ctor)>()
            .template Constructor<static_cast<void (List::*)(int32_t)>(&List::Ctor)>()
            .template Method<&List::get_Count>("get_Count")
            .template Method<&List::get_Capacity>("get_Capacity")
            .template Method<&List::set_Capacity>("set_Capacity")
            .template Method<&List::get_Item>("get_Item")
            .template Method<&List::set_Item>("set_Item")
            .template Method<&List::Add>("Add")
            .template Method<&List::Insert>("Insert")
            .template Method<&List::RemoveAt>("RemoveAt")
            .template Method<&List::Remove>("Remove")
            .template Method<&List::IndexOf>("IndexOf")
            .template Method<&List::Contains>("Contains")
            .template Method<&List::Clear>("Clear")
            .template Method<&List::ToArray>("ToArray");
    }

    Ref<::Array<T>> _items;
    int32_t _size = 0;
    // Raised by set_Item, Add, Insert, RemoveAt and Clear, but not by a change of capacity alone.
    int32_t _version = 0;

private:
    void CheckIndex(int32_t index) const
    {
        // The bound is _size, not the capacity: with 3 elements in an array of 4, index 3 is
        // refused.
        if (index < 0 || index >= _size)
            ambrel::RaiseArgumentOutOfRange("index");
    }

    void Grow(int32_t minimum)
    {
        // Doubling keeps repeated adds cheap: the capacity goes 0, 4, 8, 16.
        int32_t capacity = get_Capacity() == 0 ? 4 : get_Capacity() * 2;
        if (capacity < minimum)
            capacity = minimum;
        Reallocate(capacity);
    }

    // The capacity must be at least _size, since all _size elements are copied into the new array;
    // set_Capacity checks this and Grow asks for more. _items is switched only once the copy is
    // complete.
    void Reallocate(int32_t capacity)
    {
        if (capacity == get_Capacity())
            return;
        ::Array<T>* items = ::Array<T>::New(capacity);
        for (int32_t i = 0; i < _size; ++i)
            items->begin()[i] = _items->begin()[i];
        _items = items;
    }
};
} // namespace System::Collections::Generic
