/*
 * Looks a layout up in the published map without a lock, then in the pending map under one, and
 * creates the declaration when both miss.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto published = m_Published.find(layout);
    if (published != m_Published.end())
        return published->second;
    RecursiveLockScope lock(m_Lock);
    // Searched under the lock, so a thread that waited finds what the other one made.
    auto pending = m_Pending.find(layout);
    if (pending != m_Pending.end())
        return pending->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Pending.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::PublishPending()
{
    for (const auto& entry : m_Pending)
        m_Published.insert(entry);
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    // Moves pending entries across first, so one loop reaches them all.
    PublishPending();
    for (const auto& entry : m_Published)
        DestroyVertexDeclaration(entry.second);
    m_Published.clear();
}
