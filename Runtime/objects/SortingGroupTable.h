#pragma once
// The process-wide table of sorting groups: one entry per group, in the order
// of the groups' indices (the index a renderer carries in its sorting-group
// key). Each camera render copies it once, so the render loops sort a group's
// renderers by the group's bounds and value while the table may change.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/math/AABB.h"

struct SortingGroupEntry
{
    AABB bounds;
    uint32_t sortingValue = 0;
};

class SortingGroupTable
{
public:
    static SortingGroupTable& Get()
    {
        static SortingGroupTable s_Table;
        return s_Table;
    }

    std::vector<SortingGroupEntry>& Entries() { return m_Entries; }
    // Resizes the destination to the entry count and copies every entry.
    void CopyTo(std::vector<SortingGroupEntry>& destination) const { destination = m_Entries; }

private:
    std::vector<SortingGroupEntry> m_Entries;
};
