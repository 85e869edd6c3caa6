#include "Runtime/objects/UserList.h"

#include "Runtime/core/Assert.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/MessageRegistry.h"

void UserListNode::Clear()
{
    if (m_List != nullptr)
        m_List->RemoveAt(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

void UserList::AddUser(UserListNode& node)
{
    node.Clear();
    node.m_List = this;
    node.m_Index = static_cast<int32_t>(m_Entries.size());
    m_Entries.PushBack({&node, -1});
}

void UserList::AddMutual(UserList& other)
{
    // Linking a list to itself would give two entries whose back indices
    // point at each other's neighbour: the invariant cannot hold.
    if (!VELTO_ASSERT(&other != this, "UserList::AddMutual(): a list cannot refer to itself"))
        return;
    const auto mine = static_cast<int32_t>(m_Entries.size());
    const auto theirs = static_cast<int32_t>(other.m_Entries.size());
    m_Entries.PushBack({&other, theirs});
    other.m_Entries.PushBack({this, mine});
}

void UserList::RemoveAt(int32_t index)
{
    const auto last = static_cast<int32_t>(m_Entries.size()) - 1;
    if (index < 0 || index > last)
        return;
    if (index != last)
    {
        const Entry moved = m_Entries[static_cast<size_t>(last)];
        m_Entries[static_cast<size_t>(index)] = moved;
        if (moved.backIndex < 0)
            static_cast<UserListNode*>(moved.other)->m_Index = index;
        else
            static_cast<UserList*>(moved.other)->m_Entries[static_cast<size_t>(moved.backIndex)].backIndex = index;
    }
    m_Entries.PopBack();
}

void UserList::Clear()
{
    // Walk the entries where they are: when two entries lead to one list, the
    // far end's removal for the first moves its last entry and repairs that
    // entry's back index here, in an entry the walk has yet to reach. The far
    // ends only ever rewrite back indices, so the count stays put meanwhile.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry entry = m_Entries[i];
        if (entry.backIndex < 0)
        {
            auto* node = static_cast<UserListNode*>(entry.other);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
        {
            static_cast<UserList*>(entry.other)->RemoveAt(entry.backIndex);
        }
    }
    // Frees the storage, keeping the label.
    m_Entries = dynamic_array<Entry>(m_Entries.GetLabel());
}

Object* UserList::GetOtherOwner(size_t index) const
{
    const Entry& entry = m_Entries[index];
    return entry.backIndex < 0 ? static_cast<UserListNode*>(entry.other)->GetOwner()
                               : static_cast<UserList*>(entry.other)->GetOwner();
}

UserList* UserList::GetOtherList(size_t index) const
{
    const Entry& entry = m_Entries[index];
    return entry.backIndex < 0 ? nullptr : static_cast<UserList*>(entry.other);
}

UserListNode* UserList::GetOtherNode(size_t index) const
{
    const Entry& entry = m_Entries[index];
    return entry.backIndex < 0 ? static_cast<UserListNode*>(entry.other) : nullptr;
}

void UserList::SendMessage(const ScriptMessageId& message)
{
    size_t position = m_Entries.size();
    while (position > 0)
    {
        // A receiver may have removed links: never go past the current count.
        if (position > m_Entries.size())
            position = m_Entries.size();
        if (position == 0)
            break;
        --position;
        Object* owner = GetOtherOwner(position);
        if (owner == nullptr)
            continue;
        MessageData data;
        owner->DispatchMessage(message, data);
    }
}
