#pragma once
// Links between an asset and the objects that depend on it. Each link has two
// ends that know each other's position, so either side removes it in constant
// time; a list notifies the owners at the other ends through the object
// model's message dispatch. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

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
    explicit UserList(Object* owner = nullptr)
        : m_Owner(owner)
    {
    }
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // One-way use by a single node; a node linked elsewhere moves here.
    void AddUser(UserListNode& node);
    // Two lists that refer to each other.
    void AddMutual(UserList& other);
    void RemoveAt(int32_t index);
    // Unlinks every entry at both ends.
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    // Dispatches the message to the owner of every other end, last entry first;
    // receivers may remove links while the walk runs.
    void SendMessage(const ScriptMessageId& message);

    size_t GetCount() const { return m_Entries.size(); }
    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }
    // The owner at the other end of the entry.
    Object* GetOtherOwner(size_t index) const;

private:
    struct Entry
    {
        void* other;       // UserListNode* when backIndex is -1, else UserList*
        int32_t backIndex; // position of the matching entry in the other list
    };
    Object* m_Owner;
    std::vector<Entry> m_Entries;
};
