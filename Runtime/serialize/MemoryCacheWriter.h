#pragma once
// Writes into a growable byte array in 256-byte blocks. Locking a block grows the
// array to cover it (capacity at least doubling); completing cuts the array to
// the bytes written. The array is not owned and must outlive the writer.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/serialize/CacheWriterBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& array);
    ~MemoryCacheWriter() override;

    // Sets the array size and shrinks its capacity to exactly that size (unless
    // the array does not own its memory).
    bool CompleteWriting(uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;

    int32_t LockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>* m_Array;
    int32_t m_LockCount;
};
