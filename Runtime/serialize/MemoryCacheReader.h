#pragma once
// Reads a byte array in 256-byte blocks; blocks are pointers into the array, no
// copy is made. The array is not owned and must outlive the reader and stay
// unchanged while a block is locked.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/serialize/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& array);
    ~MemoryCacheReader() override;

    bool Read(void* destination, uint64_t position, uint64_t size) override;
    // A block at or beyond the end of the array is empty (start == end == null).
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;
    uint64_t GetFileLength() const override { return m_Array->size(); }
    uint8_t* GetAddressOfMemory() override;

    int32_t LockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>* m_Array;
    int32_t m_LockCount;
};
