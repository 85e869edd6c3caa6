#pragma once
// ListElement: a link embedded in the object it lists, for circular
// doubly linked lists with a sentinel head (a node without owner). Linking and
// unlinking never allocate, and a node removes itself in O(1) without knowing
// which list holds it.
//
// Rules:
// - A head is made with MakeEmptyList: its links point at itself while empty.
// - A node not in any list has both links null; it is in at most one list.
// - A node unlinks itself when destroyed, so no list keeps a dangling link. A
//   head must be emptied (DetachAll) before it dies or is freed, else the
//   nodes keep pointing at it.
// Not thread-safe: each list belongs to one thread (or its owner's lock).
#include "Runtime/core/Assert.h"

template <typename Owner>
class ListElement
{
public:
    ListElement() = default;
    explicit ListElement(Owner* owner)
        : m_Owner(owner)
    {
    }
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;
    ~ListElement() { RemoveFromList(); }

    Owner* GetOwner() const { return m_Owner; }
    void SetOwner(Owner* owner) { m_Owner = owner; }
    ListElement* GetNext() const { return m_Next; }
    ListElement* GetPrevious() const { return m_Previous; }
    bool IsInList() const { return m_Previous != nullptr; }

    // Unlinks from whatever list holds the node; nothing when unlinked.
    void RemoveFromList()
    {
        if (m_Previous == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }
    // Links this unlinked node right before position (at the tail when position
    // is the head) or right after it (at the front).
    void InsertBefore(ListElement& position)
    {
        if (!VELTO_ASSERT(!IsInList(), "ListElement::InsertBefore(): the node is already in a list"))
            return;
        m_Next = &position;
        m_Previous = position.m_Previous;
        position.m_Previous->m_Next = this;
        position.m_Previous = this;
    }
    void InsertAfter(ListElement& position)
    {
        if (!VELTO_ASSERT(!IsInList(), "ListElement::InsertAfter(): the node is already in a list"))
            return;
        m_Previous = &position;
        m_Next = position.m_Next;
        position.m_Next->m_Previous = this;
        position.m_Next = this;
    }

    // --- Head operations ---
    void MakeEmptyList()
    {
        m_Previous = this;
        m_Next = this;
    }
    bool IsEmptyList() const { return m_Next == this; }
    // Moves every node of source's list, in order, to the end of this list;
    // source stays an empty list.
    void SpliceAllToBack(ListElement& source)
    {
        if (source.IsEmptyList())
            return;
        ListElement* first = source.m_Next;
        ListElement* last = source.m_Previous;
        first->m_Previous = m_Previous;
        m_Previous->m_Next = first;
        last->m_Next = this;
        m_Previous = last;
        source.MakeEmptyList();
    }
    // Unlinks every node of this list and the head itself.
    void DetachAll()
    {
        ListElement* node = m_Next;
        while (node != nullptr && node != this)
        {
            ListElement* next = node->m_Next;
            node->m_Previous = nullptr;
            node->m_Next = nullptr;
            node = next;
        }
        m_Previous = nullptr;
        m_Next = nullptr;
    }

private:
    ListElement* m_Previous = nullptr;
    ListElement* m_Next = nullptr;
    Owner* m_Owner = nullptr;
};
