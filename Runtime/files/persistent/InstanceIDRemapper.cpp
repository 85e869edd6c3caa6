/*
 * Keeps both directions of the mapping in step: an identifier finds its ID through its file's
 * table, and the ID leads back through m_IDToIdentifier. The allocating methods try the reserved
 * range first and otherwise go through FindOrAllocateInFile, which writes both maps; Remove and
 * RemoveFile take the entries out of both again. Single allocations and ranges share the counter
 * m_Highest, and neither lowers it, so an ID given up by a removal is not handed out again.
 */
#include "Runtime/files/persistent/InstanceIDRemapper.h"

#include <algorithm>
#include <limits>

#include "Runtime/core/EngineLog.h"

// With a range from 8 to 28 the last test gives (28 - 8) / 2 = 10: path IDs 0 to 10 map by
// arithmetic, while 11 needs a map entry.
bool InstanceIDRemapper::InRange(const SerializedObjectIdentifier& identifier) const
{
    // Only path IDs inside the reserved range map arithmetically: a reference to
    // an object of the range file that was not counted when the range was sized
    // would otherwise land on IDs handed out later, or outside int32.
    return m_RangeFile != -1 && identifier.serializedFileIndex == m_RangeFile &&
           identifier.localIdentifierInFile >= 0 &&
           identifier.localIdentifierInFile <= (int64_t(m_RangeLast) - m_RangeFirst) / 2;
}

InstanceID InstanceIDRemapper::FindOrAllocateInFile(PathIDMap& pathIDs, const SerializedObjectIdentifier& identifier)
{
    auto found = pathIDs.find(identifier.localIdentifierInFile);
    if (found != pathIDs.end())
        return found->second;

    // The test comes before the addition because the sum itself could overflow. From 2147483644
    // one more step to 2147483646 still fits; from there the next is refused.
    if (m_Highest > std::numeric_limits<InstanceID>::max() - 2)
    {
        VELTO_LOG_ERROR("InstanceIDRemapper::FindOrAllocate(): no instance ID left for file %d, path ID %lld",
                        identifier.serializedFileIndex, static_cast<long long>(identifier.localIdentifierInFile));
        return 0;
    }
    // The counter moves before it is stored, so the first ID is 2 and 0 stays free to mean no
    // object.
    m_Highest += 2;
    pathIDs.emplace(identifier.localIdentifierInFile, m_Highest);
    m_IDToIdentifier[m_Highest] = identifier;
    return m_Highest;
}

InstanceID InstanceIDRemapper::FindOrAllocate(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (InRange(identifier))
        return static_cast<InstanceID>(m_RangeFirst + 2 * identifier.localIdentifierInFile);
    // The lookup creates the file's table when it is missing. A refused allocation can leave that
    // table empty, so it is dropped again below: a listed file has at least one identifier.
    PathIDMap& pathIDs = m_FileToPathIDs[identifier.serializedFileIndex];
    const InstanceID instanceID = FindOrAllocateInFile(pathIDs, identifier);
    if (pathIDs.empty())
        m_FileToPathIDs.erase(identifier.serializedFileIndex);
    return instanceID;
}

void InstanceIDRemapper::FindOrAllocateAll(int32_t serializedFileIndex, const int64_t* pathIDs, size_t count,
                                           InstanceID* out)
{
    if (serializedFileIndex == -1)
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = 0;
        return;
    }
    // Counts path IDs that may need a map entry. A duplicate counts twice, which merely reserves
    // too much: its second occurrence finds the entry made by the first.
    size_t outsideRange = 0;
    for (size_t i = 0; i < count; ++i)
        outsideRange += InRange({serializedFileIndex, pathIDs[i]}) ? 0 : 1;
    // An empty batch also ends here, before a table is created for the file.
    if (outsideRange == 0)
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<InstanceID>(m_RangeFirst + 2 * pathIDs[i]);
        return;
    }
    PathIDMap& fileIDs = m_FileToPathIDs[serializedFileIndex];
    // Room for every identifier that may be new, at most one growth each.
    fileIDs.reserve(fileIDs.size() + outsideRange);
    m_IDToIdentifier.resize(m_IDToIdentifier.size() + outsideRange);
    for (size_t i = 0; i < count; ++i)
    {
        const SerializedObjectIdentifier identifier{serializedFileIndex, pathIDs[i]};
        out[i] = InRange(identifier) ? static_cast<InstanceID>(m_RangeFirst + 2 * pathIDs[i])
                                     : FindOrAllocateInFile(fileIDs, identifier);
    }
    if (fileIDs.empty())
        m_FileToPathIDs.erase(serializedFileIndex);
}

bool InstanceIDRemapper::Lookup(InstanceID instanceID, SerializedObjectIdentifier& out) const
{
    // The inverse of the allocation formula: in a range starting at 8, ID 14 gives path ID (14 -
    // 8) / 2 = 3.
    if (m_RangeFile != -1 && instanceID >= m_RangeFirst && instanceID <= m_RangeLast)
    {
        out.serializedFileIndex = m_RangeFile;
        out.localIdentifierInFile = (int64_t(instanceID) - m_RangeFirst) / 2;
        return true;
    }
    // The hash map's own marker keys are never IDs of stored objects.
    if (instanceID != InstanceIDHashMap<SerializedObjectIdentifier>::kEmptyKey &&
        instanceID != InstanceIDHashMap<SerializedObjectIdentifier>::kErasedKey)
    {
        auto found = m_IDToIdentifier.find(instanceID);
        if (found != m_IDToIdentifier.end())
        {
            out = found->second;
            return true;
        }
    }
    // A failed lookup overwrites the caller's identifier with file index -1, so no stale value
    // survives.
    out = SerializedObjectIdentifier();
    return false;
}

void InstanceIDRemapper::Remove(InstanceID instanceID)
{
    if (instanceID == InstanceIDHashMap<SerializedObjectIdentifier>::kEmptyKey ||
        instanceID == InstanceIDHashMap<SerializedObjectIdentifier>::kErasedKey)
        return;
    auto found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
        return;
    // Copied, because erasing the entry ends the life of the identifier that is still needed to
    // find the file's table.
    const SerializedObjectIdentifier identifier = found->second;
    m_IDToIdentifier.erase(found);
    auto file = m_FileToPathIDs.find(identifier.serializedFileIndex);
    if (file == m_FileToPathIDs.end())
        return;
    file->second.erase(identifier.localIdentifierInFile);
    if (file->second.empty())
        m_FileToPathIDs.erase(file);
}

void InstanceIDRemapper::RemoveFile(int32_t serializedFileIndex)
{
    auto file = m_FileToPathIDs.find(serializedFileIndex);
    if (file == m_FileToPathIDs.end())
        return;
    for (const auto& entry : file->second)
    {
        // The reverse entry is erased only if it names this file; one that names another file is
        // reported and kept.
        auto reverse = m_IDToIdentifier.find(entry.second);
        if (reverse != m_IDToIdentifier.end() && reverse->second.serializedFileIndex != serializedFileIndex)
            VELTO_LOG_ERROR("i->first.serializedFileIndex != serializedFileIndex");
        else if (reverse != m_IDToIdentifier.end())
            m_IDToIdentifier.erase(reverse);
    }
    m_FileToPathIDs.erase(file);
}

void InstanceIDRemapper::CollectIDsOfFile(int32_t serializedFileIndex, dynamic_array<InstanceID>& out) const
{
    auto file = m_FileToPathIDs.find(serializedFileIndex);
    if (file == m_FileToPathIDs.end())
        return;
    const size_t first = out.size();
    out.Reserve(first + file->second.size());
    for (const auto& entry : file->second)
        out.PushBack(entry.second);
    // The hash table yields no useful order. Only the appended part is sorted, so what the caller
    // already had in the array stays in place.
    std::sort(out.begin() + first, out.end());
}

bool InstanceIDRemapper::ReserveRange(int32_t serializedFileIndex, int64_t largestPathID)
{
    // Computed in 64 bits, since m_Highest + 2 may lie beyond int32; room is then negative and the
    // request is refused.
    const int64_t first = int64_t(m_Highest) + 2;
    // 2 x largestPathID is checked against the room left before it is formed,
    // so a huge path ID cannot overflow the arithmetic either.
    const int64_t room = int64_t(std::numeric_limits<InstanceID>::max()) - first;
    if (largestPathID < 0 || room < 0 || largestPathID > room / 2)
    {
        VELTO_LOG_ERROR("InstanceIDRemapper::ReserveRange(): no instance ID range for file %d up to path ID %lld "
                        "(highest ID %d)",
                        serializedFileIndex, static_cast<long long>(largestPathID), m_Highest);
        return false;
    }
    // With m_Highest at 6 and a largest path ID of 10, the range runs from 8 to 28 and the next
    // single allocation gets 30.
    m_RangeFirst = static_cast<InstanceID>(first);
    m_RangeLast = static_cast<InstanceID>(first + 2 * largestPathID);
    m_RangeFile = serializedFileIndex;
    m_Highest = m_RangeLast;
    return true;
}

// m_Highest stays where the range left it, so its IDs are not reused. Lookup no longer resolves
// them once the range is gone.
void InstanceIDRemapper::ClearRange()
{
    m_RangeFirst = 0;
    m_RangeLast = 0;
    m_RangeFile = -1;
}
