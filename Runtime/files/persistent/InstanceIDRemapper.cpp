#include "Runtime/files/persistent/InstanceIDRemapper.h"

#include <limits>

#include "Runtime/core/EngineLog.h"

InstanceID InstanceIDRemapper::FindOrAllocate(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    // Only path IDs inside the reserved range map arithmetically: a reference to
    // an object of the range file that was not counted when the range was sized
    // would otherwise land on IDs handed out later, or outside int32.
    if (m_RangeFile != -1 && identifier.serializedFileIndex == m_RangeFile && identifier.localIdentifierInFile >= 0 &&
        identifier.localIdentifierInFile <= (int64_t(m_RangeLast) - m_RangeFirst) / 2)
        return static_cast<InstanceID>(m_RangeFirst + 2 * identifier.localIdentifierInFile);

    auto found = m_IdentifierToID.find(identifier);
    if (found != m_IdentifierToID.end())
        return found->second;

    if (m_Highest > std::numeric_limits<InstanceID>::max() - 2)
    {
        VELTO_LOG_ERROR("InstanceIDRemapper::FindOrAllocate(): no instance ID left for file %d, path ID %lld",
                        identifier.serializedFileIndex, static_cast<long long>(identifier.localIdentifierInFile));
        return 0;
    }
    m_Highest += 2;
    m_IdentifierToID.emplace(identifier, m_Highest);
    m_IDToIdentifier.emplace(m_Highest, identifier);
    return m_Highest;
}

bool InstanceIDRemapper::Lookup(InstanceID instanceID, SerializedObjectIdentifier& out) const
{
    if (m_RangeFile != -1 && instanceID >= m_RangeFirst && instanceID <= m_RangeLast)
    {
        out.serializedFileIndex = m_RangeFile;
        out.localIdentifierInFile = (int64_t(instanceID) - m_RangeFirst) / 2;
        return true;
    }
    auto found = m_IDToIdentifier.find(instanceID);
    if (found != m_IDToIdentifier.end())
    {
        out = found->second;
        return true;
    }
    out = SerializedObjectIdentifier();
    return false;
}

void InstanceIDRemapper::Remove(InstanceID instanceID)
{
    auto found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
        return;
    m_IdentifierToID.erase(found->second);
    m_IDToIdentifier.erase(found);
}

void InstanceIDRemapper::RemoveFile(int32_t serializedFileIndex)
{
    SerializedObjectIdentifier first;
    first.serializedFileIndex = serializedFileIndex;
    first.localIdentifierInFile = std::numeric_limits<int64_t>::min();
    auto it = m_IdentifierToID.lower_bound(first);
    while (it != m_IdentifierToID.end() && it->first.serializedFileIndex == serializedFileIndex)
    {
        auto reverse = m_IDToIdentifier.find(it->second);
        if (reverse != m_IDToIdentifier.end() && reverse->second.serializedFileIndex != serializedFileIndex)
            VELTO_LOG_ERROR("i->first.serializedFileIndex != serializedFileIndex");
        else if (reverse != m_IDToIdentifier.end())
            m_IDToIdentifier.erase(reverse);
        it = m_IdentifierToID.erase(it);
    }
}

void InstanceIDRemapper::CollectIDsOfFile(int32_t serializedFileIndex, dynamic_array<InstanceID>& out) const
{
    SerializedObjectIdentifier first;
    first.serializedFileIndex = serializedFileIndex;
    first.localIdentifierInFile = std::numeric_limits<int64_t>::min();
    for (auto it = m_IdentifierToID.lower_bound(first);
         it != m_IdentifierToID.end() && it->first.serializedFileIndex == serializedFileIndex; ++it)
        out.PushBack(it->second);
}

bool InstanceIDRemapper::ReserveRange(int32_t serializedFileIndex, int64_t largestPathID)
{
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
    m_RangeFirst = static_cast<InstanceID>(first);
    m_RangeLast = static_cast<InstanceID>(first + 2 * largestPathID);
    m_RangeFile = serializedFileIndex;
    m_Highest = m_RangeLast;
    return true;
}

void InstanceIDRemapper::ClearRange()
{
    m_RangeFirst = 0;
    m_RangeLast = 0;
    m_RangeFile = -1;
}
