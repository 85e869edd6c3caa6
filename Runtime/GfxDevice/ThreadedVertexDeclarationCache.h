#pragma once
// The vertex declarations of device clients: one process-wide cache of
// ThreadedVertexDeclaration records (GfxClientRecords.h), shared by every
// client and counted by them. A record carries its layout; the real device's
// declaration is looked up on the thread that owns the real device the first
// time a draw needs it. Records live until the last client goes; they never
// own the real declarations (those stay in the back end's own cache).
//
// Threading: lookups as VertexDeclarationCache; Acquire and Release run on
// the thread that creates and destroys devices.
#include <atomic>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

    // Takes one reference on the shared cache, creating it for the first client.
    static ThreadedVertexDeclarationCache* Acquire();
    // Publishes pending records and drops one reference; the last one destroys it.
    static void Release(ThreadedVertexDeclarationCache* cache);
    static ThreadedVertexDeclarationCache* GetShared();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }
    static int32_t GetLiveRecordCount();

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    std::atomic<int32_t> m_References{1};
};
