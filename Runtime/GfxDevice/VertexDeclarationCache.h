#pragma once
// One vertex declaration per channel layout, made once per device lifetime.
// Lookups of published layouts take no lock; misses serialise on a recursive
// lock, so two threads missing the same layout get one declaration. The owner
// publishes pending declarations (end of frame) and clears the cache (teardown)
// while no other thread is inside it.
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/Threads/RecursiveLock.h"

struct VertexDeclaration;

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);

    void PublishPending();
    // Destroys every declaration (pending ones included) exactly once.
    void Clear();

    size_t PublishedCount() const { return m_Published.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    // The nodes are the cache's, taken under the vertex-data label.
    using DeclarationMap =
        std::map<VertexChannelLayout, VertexDeclaration*, std::less<VertexChannelLayout>,
                 StlAllocator<std::pair<const VertexChannelLayout, VertexDeclaration*>, kMemVertexData>>;
    DeclarationMap m_Published;
    DeclarationMap m_Pending;
    RecursiveLock m_Lock;
};
