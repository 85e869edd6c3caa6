/*
 * Compares, combines and removes delegates by treating each one as a list of entries. ListView
 * gives single and combined delegates the same shape, and FromEntries builds a combined one.
 * Existing delegates are not modified here: Combine and Remove return an operand, an entry or a
 * new object, so a list being invoked stays as it was.
 */
#include "Platform/corlib/Delegate.h"

#include "Platform/corlib/Exceptions.h"

namespace System
{
namespace
{
// The invocation list of a delegate without copying it: its combined list, or
// itself. Views are used across allocations, so they keep what they show
// reachable (no collected pointer is ever copied into malloc'd memory).
struct ListView
{
    // The cast requires every delegate passed in to be a MulticastDelegate.
    explicit ListView(Delegate* value)
        : single(value)
        , entries(static_cast<MulticastDelegate*>(value)->_invocationList.Get())
    {
    }
    int32_t Count() const { return entries != nullptr ? entries->Count() : 1; }
    Delegate* At(int32_t index) const { return entries != nullptr ? (*entries)[index].Get() : single; }

    Delegate* single;
    ::Array<Delegate>* entries;
};

// A delegate of the class over the entries (at least two).
Ref<Delegate> FromEntries(ambrel::Class* klass, Ref<::Array<Delegate>> entries)
{
    Ref<MulticastDelegate> result = static_cast<MulticastDelegate*>(ambrel::AllocateObject(klass));
    Delegate* last = (*entries)[entries->Count() - 1].Get();
    // GetHashCode reads only _target and _entry, so taking both from the last entry gives equal
    // lists equal hashes. _closure stays null, since invocation goes through the list.
    result->_invocationList = entries;
    result->_target = last->_target;
    result->_entry = last->_entry;
    return result;
}
} // namespace

bool Delegate::Equals(Ref<Object> other)
{
    Object* that = other.Get();
    if (that == nullptr || that->GetClass() != GetClass())
        return false;
    ListView mine(this);
    ListView theirs(static_cast<Delegate*>(that));
    if (mine.Count() != theirs.Count())
        return false;
    // Order counts: A, B does not equal B, A.
    for (int32_t i = 0; i < mine.Count(); ++i)
    {
        if (!mine.At(i)->SameEntry(theirs.At(i)))
            return false;
    }
    return true;
}

int32_t Delegate::GetHashCode()
{
    return static_cast<int32_t>((reinterpret_cast<uintptr_t>(_entry) >> 4) ^
                                (reinterpret_cast<uintptr_t>(_target.Get()) >> 4));
}

Ref<Delegate> Delegate::Combine(Ref<Delegate> a, Ref<Delegate> b)
{
    if (a.Get() == nullptr)
        return b;
    if (b.Get() == nullptr)
        return a;
    // Invocation casts each _entry to the signature of the delegate's own class, so entries of
    // another class would be called with the wrong arguments.
    if (a->GetClass() != b->GetClass())
        Raise<ArgumentException>("Only delegates of one class can be combined.");
    ListView first(a.Get());
    ListView second(b.Get());
    // Lists are flattened, so entries are never combined delegates themselves: (A, B) with C gives
    // A, B, C.
    Ref<::Array<Delegate>> entries = ::Array<Delegate>::New(first.Count() + second.Count());
    for (int32_t i = 0; i < first.Count(); ++i)
        (*entries)[i] = first.At(i);
    for (int32_t i = 0; i < second.Count(); ++i)
        (*entries)[first.Count() + i] = second.At(i);
    return FromEntries(a->GetClass(), entries);
}

Ref<Delegate> Delegate::Remove(Ref<Delegate> source, Ref<Delegate> value)
{
    if (source.Get() == nullptr || value.Get() == nullptr || source->GetClass() != value->GetClass())
        return source;
    ListView list(source.Get());
    ListView removed(value.Get());
    int32_t remaining = list.Count() - removed.Count();
    // Runs from the last possible position down, to find the last occurrence. If value has more
    // entries than source, remaining is negative, the loop is skipped and source comes back.
    for (int32_t start = remaining; start >= 0; --start)
    {
        bool match = true;
        for (int32_t i = 0; i < removed.Count() && match; ++i)
            match = list.At(start + i)->SameEntry(removed.At(i));
        if (!match)
            continue;
        if (remaining == 0)
            return nullptr;
        // A lone survivor is returned as it is, since FromEntries needs two. It sits at one end:
        // A, B, C minus A, B matches at start 0 and leaves the last entry, while a match at start
        // 1 leaves the first.
        if (remaining == 1)
            return list.At(start == 0 ? list.Count() - 1 : 0);
        Ref<::Array<Delegate>> entries = ::Array<Delegate>::New(remaining);
        int32_t next = 0;
        for (int32_t i = 0; i < list.Count(); ++i)
        {
            // Keeps what lies outside the matched run: A, B, C, D minus B, C has start 1 and keeps
            // indices 0 and 3.
            if (i < start || i >= start + removed.Count())
                (*entries)[next++] = list.At(i);
        }
        return FromEntries(source->GetClass(), entries);
    }
    return source;
}
} // namespace System
