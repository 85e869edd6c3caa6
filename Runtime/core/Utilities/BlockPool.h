#pragma once
// A pool of fixed-size blocks for small records that are allocated and freed
// often. Blocks come from chunks taken under the pool's label; chunks are kept
// until the pool is destroyed, and a freed block goes onto a free list (its
// first bytes hold the link to the next free block). One thread at a time: the
// pool takes no lock.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"

class BlockPool
{
public:
    // The block size is at least 8. The chunk size is rounded up to a multiple
    // of 4096 large enough for one block at least. The name is not stored.
    BlockPool(MemoryLabel label, const char* name, uint32_t blockSize, uint32_t chunkSize, int32_t chunkAlignment);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block, or null (with an error logged) when the size exceeds the block
    // size or no chunk could be allocated.
    void* Allocate(uint32_t size);
    void* AllocateBlock() { return Allocate(m_BlockSize); }
    // Null is ignored.
    void Free(void* block);

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    void AddChunk();

    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_BlocksPerChunk;
    dynamic_array<void*> m_Chunks;
    void* m_FreeList;
    int32_t m_ChunkAlignment;
    MemoryLabel m_Label;
};

// Hands the pool to the engine-wide registry, which destroys it and frees it
// under the PoolAlloc label at shutdown; the pool must therefore have been made
// under that label (VELTO_NEW(BlockPool, kMemPoolAlloc, ...)). False, with an
// error, when the registry does not exist (before runtime initialisation or
// after shutdown); the caller then still owns the pool.
bool RegisterBlockPool(BlockPool* pool);

// The registry's runtime initialisation callbacks (order 0).
void CreateBlockPoolRegistry(void* userData);
void DestroyBlockPoolRegistry(void* userData);
