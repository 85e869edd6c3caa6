#pragma once
// InstanceIDRemapper: the two-way mapping between the instance IDs of objects
// stored in serialized files and their global identity (file index, path ID).
//
// File objects get positive even IDs: 2, 4, ... from one counter, or, while a
// range is reserved for a file read as a whole, first + 2 x path ID without any
// map entry. IDs never leave the int32 range: an allocation or a range that
// would pass it is refused (0 / false) with a logged error.
// Both directions are hash maps (a scene of 100,000 objects is mapped while
// it loads); the identifier side is one table per file, so that a file's
// identifiers are forgotten without a walk over every other file's.
// Not thread-safe: the persistent manager guards it with its manager lock.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/InstanceIDHashMap.h"

struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
    friend bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
    }
};

class InstanceIDRemapper
{
public:
    // The ID of the identifier, allocating one for an unseen identifier. File
    // index -1 gives 0; so does an allocation past the int32 range (logged).
    InstanceID FindOrAllocate(const SerializedObjectIdentifier& identifier);
    // FindOrAllocate for count path IDs of one file, the tables grown once for
    // the whole batch rather than as they fill.
    void FindOrAllocateAll(int32_t serializedFileIndex, const int64_t* pathIDs, size_t count, InstanceID* out);
    // The identifier of an ID, from the reserved range first, then the map.
    bool Lookup(InstanceID instanceID, SerializedObjectIdentifier& out) const;
    // Forgets one ID (both maps); IDs of the reserved range have no entry.
    void Remove(InstanceID instanceID);
    // Forgets every identifier of the file.
    void RemoveFile(int32_t serializedFileIndex);
    // Appends the mapped IDs of the file (not those of a reserved range), in
    // ascending order.
    void CollectIDsOfFile(int32_t serializedFileIndex, dynamic_array<InstanceID>& out) const;

    // Reserves first = highest + 2 ... first + 2 x largestPathID for the file.
    // False (nothing reserved, logged) when the largest path ID is negative or the
    // range would leave int32; the caller then allocates object by object.
    bool ReserveRange(int32_t serializedFileIndex, int64_t largestPathID);
    void ClearRange();
    bool HasRange() const { return m_RangeFile != -1; }
    InstanceID GetRangeFirst() const { return m_RangeFirst; }
    InstanceID GetRangeLast() const { return m_RangeLast; }
    InstanceID GetHighest() const { return m_Highest; }

    // Test hook: moves the counter so that the end of the ID range can be reached.
    void SetHighestForTests(InstanceID highest) { m_Highest = highest; }

private:
    using PathIDMap = std::unordered_map<int64_t, InstanceID>;

    bool InRange(const SerializedObjectIdentifier& identifier) const;
    InstanceID FindOrAllocateInFile(PathIDMap& pathIDs, const SerializedObjectIdentifier& identifier);

    // File index -> (path ID -> ID). Files whose last identifier goes are removed.
    std::unordered_map<int32_t, PathIDMap> m_FileToPathIDs;
    InstanceIDHashMap<SerializedObjectIdentifier> m_IDToIdentifier;
    InstanceID m_Highest = 0;
    InstanceID m_RangeFirst = 0;
    InstanceID m_RangeLast = 0;
    int32_t m_RangeFile = -1;
};
