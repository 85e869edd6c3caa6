#include "Runtime/core/Utilities/BlockPool.h"

#include <cstring>
#include <vector>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

namespace
{
constexpr uint32_t kChunkGranularity = 4096;
constexpr uint32_t kMinimumBlockSize = 8;

// Block sizes need not be multiples of the pointer size, so the link word of a
// free block is read and written bytewise.
void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

uint32_t RoundChunkSize(uint32_t chunkSize, uint32_t blockSize)
{
    // A chunk smaller than one block would be allocated and hold no block, on
    // every request; sizes near 4 GB would wrap to 0 when rounded.
    const uint64_t wanted = chunkSize > blockSize ? chunkSize : blockSize;
    const uint64_t rounded = (wanted + kChunkGranularity - 1) / kChunkGranularity * kChunkGranularity;
    const uint64_t largest = UINT32_MAX / kChunkGranularity * kChunkGranularity;
    return static_cast<uint32_t>(rounded < largest ? rounded : largest);
}

using BlockPoolList = std::vector<BlockPool*, StlAllocator<BlockPool*, kMemPoolAlloc>>;
BlockPoolList* s_BlockPoolRegistry = nullptr;

[[maybe_unused]] const int s_BlockPoolRegistryRegistered =
    RuntimeInitRegistration(0, &CreateBlockPoolRegistry, &DestroyBlockPoolRegistry, 0, nullptr);
} // namespace

BlockPool::BlockPool(MemoryLabel label, const char* /*name*/, uint32_t blockSize, uint32_t chunkSize,
                     int32_t chunkAlignment)
    : m_BlockSize(blockSize > kMinimumBlockSize ? blockSize : kMinimumBlockSize)
    , m_ChunkSize(RoundChunkSize(chunkSize, m_BlockSize))
    , m_BlocksPerChunk(m_ChunkSize / m_BlockSize)
    , m_Chunks(label)
    , m_FreeList(nullptr)
    , m_ChunkAlignment(chunkAlignment)
    , m_Label(label)
{
}

BlockPool::~BlockPool()
{
    for (void* chunk : m_Chunks)
        FreeLabeled(chunk, m_Label);
}

void* BlockPool::Allocate(uint32_t size)
{
    if (size > m_BlockSize)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(size),
                        static_cast<int>(m_BlockSize));
        return nullptr;
    }
    if (m_FreeList == nullptr)
    {
        AddChunk();
        if (m_FreeList == nullptr)
            return nullptr;
    }
    void* block = m_FreeList;
    m_FreeList = ReadLink(block);
    return block;
}

void BlockPool::Free(void* block)
{
    if (block == nullptr)
        return;
    WriteLink(block, m_FreeList);
    m_FreeList = block;
}

void BlockPool::AddChunk()
{
    const size_t alignment = m_ChunkAlignment > 0 ? static_cast<size_t>(m_ChunkAlignment) : 16;
    char* chunk = static_cast<char*>(
        AllocateLabeled(m_ChunkSize, alignment, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (chunk == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "out of memory!");
        return;
    }
    const size_t chunkCount = m_Chunks.size();
    m_Chunks.PushBack(chunk);
    if (m_Chunks.size() == chunkCount)
    {
        // The chunk array could not grow (already reported): a chunk the pool
        // cannot list would never be freed.
        FreeLabeled(chunk, m_Label);
        return;
    }
    // Blocks link in address order; the last one links to the old head.
    for (uint32_t i = 0; i < m_BlocksPerChunk; ++i)
    {
        char* block = chunk + size_t(i) * m_BlockSize;
        WriteLink(block, i + 1 < m_BlocksPerChunk ? block + m_BlockSize : m_FreeList);
    }
    m_FreeList = chunk;
}

bool RegisterBlockPool(BlockPool* pool)
{
    if (s_BlockPoolRegistry == nullptr)
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "RegisterBlockPool(): the block pool registry does not exist (runtime initialisation has not run)");
        return false;
    }
    s_BlockPoolRegistry->push_back(pool);
    return true;
}

void CreateBlockPoolRegistry(void* /*userData*/)
{
    if (s_BlockPoolRegistry == nullptr)
        s_BlockPoolRegistry = VELTO_NEW(BlockPoolList, kMemPoolAlloc);
}

void DestroyBlockPoolRegistry(void* /*userData*/)
{
    if (s_BlockPoolRegistry == nullptr)
        return;
    for (BlockPool* pool : *s_BlockPoolRegistry)
        VELTO_DELETE(pool, kMemPoolAlloc);
    VELTO_DELETE(s_BlockPoolRegistry, kMemPoolAlloc);
    s_BlockPoolRegistry = nullptr;
}
