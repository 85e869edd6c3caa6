#pragma once
// Builds a long text without regrowing one string: appends fill fixed-size
// blocks, and ToString joins them once at the end. Blocks and the block list
// live under the builder's label (TempAlloc by default: build, read and destroy
// the builder on one thread, like any temporary).
//
// A failed block allocation (already reported by the allocator) drops the rest
// of that append. Not synchronised.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class ChunkedStringBuilder
{
public:
    static constexpr uint64_t kDefaultBlockCapacity = 512;

    explicit ChunkedStringBuilder(uint64_t blockCapacity = kDefaultBlockCapacity, MemoryLabel label = kMemTempAlloc);
    ~ChunkedStringBuilder();
    ChunkedStringBuilder(const ChunkedStringBuilder&) = delete;
    ChunkedStringBuilder& operator=(const ChunkedStringBuilder&) = delete;

    // The text must not be null. An empty input does nothing.
    void Append(const char* text);
    void Append(const char* text, size_t length);

    // The whole text, under the builder's label.
    core::string ToString() const;

    size_t GetBlockCount() const { return m_Blocks.size(); }
    uint64_t GetBlockUsed(size_t index) const { return m_Blocks[index].used; }

private:
    struct Block
    {
        char* data;
        uint64_t used;
        uint64_t capacity;
    };

    uint64_t GetLength() const;

    uint64_t m_ClosedSize; // length of every block before the last
    uint64_t m_BlockCapacity;
    dynamic_array<Block> m_Blocks;
};
