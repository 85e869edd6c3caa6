#pragma once
// VeltoEngine.UI.OrderedIndexSet<T>: distinct items with list-style access by
// index and constant-time membership, index lookup and removal. The rebuild
// queue, the clipper table and the canvas graphic table keep their members
// in it and walk it by index, re-reading the count, because their callbacks
// may add members during the walk. Removal moves the last item into the freed
// index (nothing shifts), so order holds only until a removal or a sort.
// Membership uses the element's own equality and hash: two layout requests
// for one root count as one member. Main thread only.
#include <cstdint>
#include <utility>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/UIImage.h"

namespace VeltoEngine::UI
{
[[noreturn]] void RaiseOrderedSetInsert();
[[noreturn]] void RaiseOrderedSetEnumeration();

template <typename T>
class OrderedIndexSet : public System::Object
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = kUIImageName;
    static constexpr const char* kGenericNamespace = "VeltoEngine.UI";
    static constexpr const char* kGenericName = "OrderedIndexSet`1";
    using Element = ambrel::ScriptValue<T>;
    // Negative when a sorts before b, as the class library's comparisons.
    using Comparison = System::Func<int32_t, Element, Element>;

    void Ctor()
    {
        items = New<System::Collections::Generic::List<T>>();
        indexOf = New<System::Collections::Generic::Dictionary<T, int32_t>>();
    }

    // The item must not be a member yet: the map refuses the duplicate key
    // before the list changes, so a refused Add leaves the set as it was.
    void Add(Element item)
    {
        indexOf->Add(item, items->Count());
        items->Add(item);
    }

    bool AddIfAbsent(Element item)
    {
        if (indexOf->ContainsKey(item))
            return false;
        Add(item);
        return true;
    }

    bool Remove(Element item)
    {
        int32_t index = -1;
        if (!indexOf->TryGetValue(item, index))
            return false;
        RemoveAt(index);
        return true;
    }

    void RemoveAt(int32_t index)
    {
        Element item = (*items)[index]; // raises the list's out-of-range error
        indexOf->Remove(item);
        const int32_t last = items->Count() - 1;
        if (index != last)
        {
            Element moved = (*items)[last];
            (*items)[index] = moved;
            indexOf->set_Item(moved, index);
        }
        items->RemoveAt(last);
    }

    bool Contains(Element item) { return indexOf->ContainsKey(item); }

    int32_t IndexOf(Element item)
    {
        int32_t index = -1;
        return indexOf->TryGetValue(item, index) ? index : -1;
    }

    int32_t get_Count() const { return items->Count(); }
    int32_t Count() const { return items->Count(); }
    bool get_IsReadOnly() const { return false; }

    Element get_Item(int32_t index) { return items->get_Item(index); }
    void set_Item(int32_t index, Element item)
    {
        Element old = (*items)[index];
        indexOf->Remove(old);
        (*items)[index] = item;
        indexOf->set_Item(item, index);
        // Written through the slot: the list's own count of changes must
        // still see it (the graphic raycaster's table follows it).
        ++items->_version;
    }

    void Clear()
    {
        items->Clear();
        indexOf->Clear();
    }

    void CopyTo(Ref<::Array<T>> array, int32_t start)
    {
        const int32_t count = items->Count();
        if (array.GetObject() == nullptr)
            ambrel::RaiseArgumentNull("array");
        if (start < 0 || start > array->Count() - count)
            ambrel::RaiseArgumentOutOfRange("arrayIndex");
        for (int32_t i = 0; i < count; ++i)
            (*array)[start + i] = (*items)[i];
    }

    // Positions are not kept across removals, so inserting at one means nothing.
    void Insert(int32_t, Element) { RaiseOrderedSetInsert(); }
    // Callers walk the set by index; an enumerator would break on the walks'
    // own additions.
    Ref<System::Object> GetEnumerator() { RaiseOrderedSetEnumeration(); }

    // An unstable in-place sort, then every member mapped to its new index.
    // The heap sort only ever swaps two slots, so a comparison that raises
    // leaves a permutation of the members, and the map is rebuilt either way.
    void Sort(Ref<Comparison> comparison)
    {
        struct Reindex
        {
            OrderedIndexSet* set;
            ~Reindex()
            {
                ++set->items->_version;
                set->RebuildIndexMap();
            }
        } reindex{this};
        Element* slots = items->begin();
        const int32_t count = items->Count();
        auto less = [&](int32_t a, int32_t b) { return comparison->Invoke(slots[a], slots[b]) < 0; };
        auto siftDown = [&](int32_t root, int32_t end)
        {
            for (;;)
            {
                int32_t child = 2 * root + 1;
                if (child >= end)
                    return;
                if (child + 1 < end && less(child, child + 1))
                    ++child;
                if (!less(root, child))
                    return;
                std::swap(slots[root], slots[child]);
                root = child;
            }
        };
        for (int32_t start = count / 2 - 1; start >= 0; --start)
            siftDown(start, count);
        for (int32_t end = count - 1; end > 0; --end)
        {
            std::swap(slots[0], slots[end]);
            siftDown(0, end);
        }
    }

    static void DescribeClass(ambrel::ClassBuilder<OrderedIndexSet>& c)
    {
        c.template Parent<System::Object>()
            .Field("items", &OrderedIndexSet::items, ambrel::kFieldPrivate)
            .Field("indexOf", &OrderedIndexSet::indexOf, ambrel::kFieldPrivate)
            .template Constructor<&OrderedIndexSet::Ctor>()
            .template Method<&OrderedIndexSet::Add>("Add")
            .template Method<&OrderedIndexSet::AddIfAbsent>("AddIfAbsent")
            .template Method<&OrderedIndexSet::Remove>("Remove")
            .template Method<&OrderedIndexSet::RemoveAt>("RemoveAt")
            .template Method<&OrderedIndexSet::Contains>("Contains")
            .template Method<&OrderedIndexSet::IndexOf>("IndexOf")
            .template Method<&OrderedIndexSet::get_Count>("get_Count")
            .template Method<&OrderedIndexSet::get_IsReadOnly>("get_IsReadOnly")
            .template Method<&OrderedIndexSet::get_Item>("get_Item")
            .template Method<&OrderedIndexSet::set_Item>("set_Item")
            .template Method<&OrderedIndexSet::Clear>("Clear")
            .template Method<&OrderedIndexSet::CopyTo>("CopyTo")
            .template Method<&OrderedIndexSet::Insert>("Insert")
            .template Method<&OrderedIndexSet::GetEnumerator>("GetEnumerator")
            .template Method<&OrderedIndexSet::Sort>("Sort");
    }

    Ref<System::Collections::Generic::List<T>> items;
    Ref<System::Collections::Generic::Dictionary<T, int32_t>> indexOf;

private:
    void RebuildIndexMap()
    {
        const int32_t count = items->Count();
        for (int32_t i = 0; i < count; ++i)
            indexOf->set_Item((*items)[i], i);
    }
};
} // namespace VeltoEngine::UI
