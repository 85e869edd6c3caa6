#pragma once
// IntrusiveUserList: a circular doubly linked list through which an object that
// others use (a mesh, a canvas) reaches its users. Nodes are embedded in the
// users and never owned by the list; an unlinked node has null links. Main
// thread only. A user notified through the list must not unlink, move or free
// its own node or the next one during the walk.
#include <cstdint>

// The notification interface of a user: operation 0 and operation 1.
class IUserListListener
{
public:
    virtual void OnUserListEvent0() = 0;
    virtual void OnUserListEvent1() = 0;

protected:
    ~IUserListListener() = default;
};

struct IntrusiveUserListNode
{
    IntrusiveUserListNode* previous = nullptr;
    IntrusiveUserListNode* next = nullptr;
    // The user: an IUserListListener for NotifyUserList, or whatever the list's
    // owner agrees with its users (the mesh keeps the user Object here).
    void* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next != nullptr)
        {
            previous->next = next;
            next->previous = previous;
        }
        previous = next = nullptr;
    }
};

class IntrusiveUserList
{
public:
    IntrusiveUserList() { m_Head.previous = m_Head.next = &m_Head; }
    ~IntrusiveUserList() { UnlinkAll(); }
    IntrusiveUserList(const IntrusiveUserList&) = delete;
    IntrusiveUserList& operator=(const IntrusiveUserList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Links the node at the end (out of any list it was in).
    void PushBack(IntrusiveUserListNode& node)
    {
        node.Unlink();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }
    // Calls f(node) in list order, reading each node's next link after the call.
    template <typename F>
    void ForEach(F&& f)
    {
        for (IntrusiveUserListNode* node = m_Head.next; node != &m_Head;)
        {
            IntrusiveUserListNode* current = node;
            f(*current);
            node = current->next != nullptr ? current->next : &m_Head;
        }
    }
    void UnlinkAll()
    {
        IntrusiveUserListNode* node = m_Head.next;
        while (node != &m_Head)
        {
            IntrusiveUserListNode* next = node->next;
            node->previous = node->next = nullptr;
            node = next;
        }
        m_Head.previous = m_Head.next = &m_Head;
    }
    IntrusiveUserListNode& Head() { return m_Head; }

private:
    IntrusiveUserListNode m_Head;
};

// Event 0 / 1: operation 0 / 1 of every user (owners are IUserListListener);
// any other event does nothing.
void NotifyUserList(IntrusiveUserList& list, int32_t event);
void NotifyAndClearUserList(IntrusiveUserList& list, int32_t event);
