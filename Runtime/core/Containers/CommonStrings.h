#pragma once
// The common type-string table: one read-only block of NUL-separated type and
// field names that type trees refer to by byte offset, and the index that finds
// the table's copy of a name. The order and offsets of the names are part of the
// stored file format and never change. The block ends with an empty name (its
// last byte), so any pointer into the block names a common string.
//
// The index is created at start-up by a runtime initialisation callback that
// runs before every other module's, and destroyed by its clean-up callback
// after theirs, both on the main thread; in between it is read-only and may be
// used from any thread. Create and Destroy are public for tests that set the
// engine up piece by piece.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/MemoryLabels.h"

inline constexpr size_t kCommonTypeStringsSize = 1058;
inline constexpr uint32_t kCommonTypeStringsCount = 101; // names before the final empty one
inline constexpr uint32_t kCommonEmptyStringOffset = 1057;

extern const char CommonTypeStrings[kCommonTypeStringsSize];

// True when the pointer lies inside the block, from its first to its last byte.
bool IsCommonTypeString(const void* pointer);
// The empty name at the very end of the block.
inline const char* CommonEmptyString()
{
    return CommonTypeStrings + kCommonEmptyStringOffset;
}

// 32-bit FNV-1a over the bytes, taken unsigned.
uint32_t HashFNV1a32(const char* text, size_t length);

class CommonStringIndex
{
public:
    static constexpr uint32_t kBucketCount = 20;

    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    // Builds the process index from every name of the block (the final empty one
    // included); does nothing when it already exists.
    static void Create();
    static void Destroy();

    // The common copy of the text: the text itself when it is null or already
    // inside the block, null when the name is not common.
    const char* Find(const char* text) const;
    // The same for a text outside the block whose length and HashFNV1a32 the
    // caller has already computed.
    const char* FindHashed(const char* text, size_t length, uint32_t hash) const;

    explicit CommonStringIndex(MemoryLabel label);

private:
    dynamic_array<Entry, 8> m_Buckets[kBucketCount];
};

// The order of the index's runtime initialisation entry: before every module's.
inline constexpr int32_t kCommonStringIndexInitOrder = -1000;

// Null before Create and after Destroy.
CommonStringIndex* CommonStringIndexInstance();
