/*
 * Hands out one process-wide, reference-counted cache whose entries are client-side records, not
 * real vertex declarations. The base class does the lookups and calls back here to make a record
 * on a miss or destroy it on a clear. The live-record counter follows both, whichever client
 * caused them.
 */
#include "Runtime/GfxDevice/ThreadedVertexDeclarationCache.h"

#include <new>

#include "Runtime/GfxDevice/GfxClientRecords.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
ThreadedVertexDeclarationCache* g_SharedThreadedDeclarations = nullptr;
std::atomic<int32_t> g_ThreadedDeclarationRecords{0};
} // namespace

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache()
{
    // Cleared here and not in the base destructor: Clear calls the virtual
    // DestroyVertexDeclaration, whose override is gone once this destructor has finished.
    Clear();
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Acquire()
{
    if (g_SharedThreadedDeclarations != nullptr)
    {
        g_SharedThreadedDeclarations->m_References.fetch_add(1, std::memory_order_acq_rel);
        return g_SharedThreadedDeclarations;
    }
    // m_References starts at 1, so the creating client needs no increment.
    g_SharedThreadedDeclarations = VELTO_NEW(ThreadedVertexDeclarationCache, kMemGfxDevice);
    return g_SharedThreadedDeclarations;
}

void ThreadedVertexDeclarationCache::Release(ThreadedVertexDeclarationCache* cache)
{
    if (cache == nullptr)
        return;
    cache->PublishPending();
    // fetch_sub returns the count before the drop: with two clients, the first Release reads 2 and
    // leaves, the second reads 1 and destroys.
    if (cache->m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (g_SharedThreadedDeclarations == cache)
        g_SharedThreadedDeclarations = nullptr;
    VELTO_DELETE(cache, kMemGfxDevice);
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::GetShared()
{
    return g_SharedThreadedDeclarations;
}

int32_t ThreadedVertexDeclarationCache::GetLiveRecordCount()
{
    return g_ThreadedDeclarationRecords.load(std::memory_order_acquire);
}

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    auto* record = VELTO_NEW(ThreadedVertexDeclaration, kMemGfxThread);
    record->layout = layout;
    g_ThreadedDeclarationRecords.fetch_add(1, std::memory_order_acq_rel);
    return reinterpret_cast<VertexDeclaration*>(record);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    VELTO_DELETE(reinterpret_cast<ThreadedVertexDeclaration*>(declaration), kMemGfxThread);
    g_ThreadedDeclarationRecords.fetch_sub(1, std::memory_order_acq_rel);
}
