/*
 * Keeps links whose two ends each store the other's position, so unlinking swaps the last entry
 * into the gap and repairs one index. An entry's backIndex tells what its far end is: -1 for a
 * node, 0 or more for a matching entry in another list. Both ends must change together, or a later
 * removal hits the wrong entry.
 */
#include "Runtime/animation/UserList.h"

#include <algorithm>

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
    // Unlinking comes before size() is read: a node already in this list shrinks the array, and
    // its new index must count from that.
    node.Clear();
    node.m_List = this;
    node.m_Index = static_cast<int32_t>(m_Entries.size());
    m_Entries.push_back({&node, -1});
}

void UserList::AddMutual(UserList& other)
{
    // Both positions are read before either push, as each entry stores the index its partner is
    // about to get.
    const auto mine = static_cast<int32_t>(m_Entries.size());
    const auto theirs = static_cast<int32_t>(other.m_Entries.size());
    m_Entries.push_back({&other, theirs});
    other.m_Entries.push_back({this, mine});
}

void UserList::RemoveAt(int32_t index)
{
    const auto last = static_cast<int32_t>(m_Entries.size()) - 1;
    if (index < 0 || index > last)
        return;
    // With 5 entries, removing 1 copies entry 4 into slot 1, then changes the index held at its
    // far end from 4 to 1.
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        if (moved.backIndex < 0)
            static_cast<UserListNode*>(moved.other)->m_Index = index;
        else
            static_cast<UserList*>(moved.other)->m_Entries[moved.backIndex].backIndex = index;
    }
    m_Entries.pop_back();
}

void UserList::Clear()
{
    // Take the entries first: removing the far ends never touches this array.
    std::vector<Entry> entries;
    entries.swap(m_Entries);
    for (const Entry& entry : entries)
    {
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
}

Object* UserList::GetOtherOwner(size_t index) const
{
    const Entry& entry = m_Entries[index];
    return entry.backIndex < 0 ? static_cast<UserListNode*>(entry.other)->GetOwner()
                               : static_cast<UserList*>(entry.other)->GetOwner();
}

void UserList::SendMessage(const ScriptMessageId& message)
{
    // Walking down, a receiver that unlinks its own entry has the slot refilled from the part
    // already visited.
    size_t position = m_Entries.size();
    while (position > 0)
    {
        // A receiver may have removed links: never go past the current count.
        position = std::min(position, m_Entries.size());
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
