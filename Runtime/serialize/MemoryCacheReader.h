#pragma once
// Reads a byte array in blocks that are pointers into the array; no copy is
// made. The array is not owned and must outlive the reader and stay unchanged
// while a block is locked.
//
// A block costs nothing but its pointers, so the default block (1 GiB) covers
// any array one is likely to hold in memory: the cursors that read objects one
// after the other then never cross a block boundary. A smaller block size (a
// multiple of 4) makes readers cross boundaries on purpose: the fuzz replays
// use one so that damaged data meets the cursor's crossing paths.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/serialize/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr uint64_t kBlockSize = uint64_t(1) << 30;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& array);
    // Expects a block size that is a nonzero multiple of 4.
    MemoryCacheReader(const dynamic_array<uint8_t>& array, uint64_t blockSize);
    ~MemoryCacheReader() override;

    bool Read(void* destination, uint64_t position, uint64_t size) override;
    // A block at or beyond the end of the array is empty (start == end == null).
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override;
    uint64_t GetFileLength() const override { return m_Array->size(); }
    uint8_t* GetAddressOfMemory() override;

    int32_t LockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>* m_Array;
    uint64_t m_BlockSize;
    int32_t m_LockCount;
};
