#pragma once
// Links between an asset and the objects that use it (a clip and the
// controllers built on it, a controller and its playables). Each link has two
// ends that know each other's position, so either side removes it in constant
// time, and a list notifies the owners at the other ends through the object
// model's message dispatch.
//
// Invariant: for the entry at position i of list L, the other end points back
// to (L, i): a node holds list L and index i; a list M holds, at the entry's
// back index, an entry {L, i}.
//
// Both ends begin with their owner, so either can be asked for it. Main thread
// only; no locks. Neither end may be copied: the far end holds its address.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"

class Object;
class ScriptMessageId;
class UserList;

class UserListNode
{
public:
    explicit UserListNode(Object* owner = nullptr)
        : m_Owner(owner)
    {
    }
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Unlinks the node when it is linked.
    void Clear();
    bool IsLinked() const { return m_List != nullptr; }
    UserList* GetList() const { return m_List; }
    // Position of the node's entry in its list; -1 when unlinked.
    int32_t GetIndex() const { return m_Index; }
    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }

private:
    friend class UserList;
    Object* m_Owner;
    UserList* m_List = nullptr;
    int32_t m_Index = -1;
};

class UserList
{
public:
    // The entry array is allocated under the label of the owner's choice.
    explicit UserList(Object* owner = nullptr, MemoryLabel label = kMemDynamicArray)
        : m_Owner(owner)
        , m_Entries(label)
    {
    }
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // One-way use by a single node; a node linked elsewhere moves here.
    void AddUser(UserListNode& node);
    // Two lists that refer to each other: each gets an entry for the other.
    // Expects a list other than this one.
    void AddMutual(UserList& other);
    // Removes the entry at the position; the last entry moves into its place
    // and its far end learns the new position. Out-of-range positions are
    // ignored.
    void RemoveAt(int32_t index);
    // Unlinks every entry at both ends and frees the entry array.
    void Clear();
    void Reserve(size_t count) { m_Entries.Reserve(count); }
    // Dispatches the message, with empty message data, to the owner of every
    // other end whose class handles it, last entry first. Receivers may remove
    // links while the walk runs: it never goes past the current count.
    void SendMessage(const ScriptMessageId& message);

    size_t GetCount() const { return m_Entries.size(); }
    size_t GetCapacity() const { return m_Entries.capacity(); }
    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }
    // The owner at the other end of the entry.
    Object* GetOtherOwner(size_t index) const;
    // The far end of the entry when it is a list, else null.
    UserList* GetOtherList(size_t index) const;
    // The far end of the entry when it is a node, else null.
    UserListNode* GetOtherNode(size_t index) const;
    // The entry's back index: -1 for a node end, else the position of the
    // matching entry in the other list.
    int32_t GetBackIndex(size_t index) const { return m_Entries[index].backIndex; }

private:
    struct Entry
    {
        void* other;       // UserListNode* when backIndex is -1, else UserList*
        int32_t backIndex; // position of the matching entry in the other list
    };
    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
};
