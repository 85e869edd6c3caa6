#pragma once
// Writes into a list of 256-byte blocks grown on demand (16-byte aligned, under
// the writer's label). Completing keeps size / 256 + 1 blocks and frees the rest.
// The blocks are freed with the writer.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/serialize/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;

    bool CompleteWriting(uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;
    // The size given to CompleteWriting.
    virtual uint64_t GetWrittenSize() const { return m_WrittenSize; }

    uint8_t* const* Blocks() const { return m_Blocks.data(); }
    uint32_t BlockCount() const { return static_cast<uint32_t>(m_Blocks.size()); }

private:
    // Frees the blocks at count and beyond, allocates the missing ones.
    void SetBlockCount(uint32_t count);

    MemoryLabel m_Label;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_WrittenSize;
    int32_t m_LockCount;
};
