/*
 * Hands out memory by advancing an offset through the newest page; nothing is freed singly, so
 * Reset or destruction ends every pointer given out.
 */
#include "Runtime/culling/RenderNode.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr size_t kRenderNodeBufferPage = 0x8000;
} // namespace

RenderNodeBuffer::~RenderNodeBuffer()
{
    for (uint8_t* page : m_Pages)
        std::free(page);
}

void RenderNodeBuffer::Reset()
{
    for (size_t i = 1; i < m_Pages.size(); ++i)
        std::free(m_Pages[i]);
    if (m_Pages.size() > 1)
        m_Pages.resize(1);
    // The first page may exceed the usual size when its first request did, so its own size is
    // restored.
    m_PageSize = m_FirstPageSize;
    m_Used = 0;
}

void* RenderNodeBuffer::Allocate(size_t size)
{
    size = (size + 7) & ~static_cast<size_t>(7);
    if (m_Pages.empty() || m_Used + size > m_PageSize)
    {
        m_PageSize = std::max(kRenderNodeBufferPage, size);
        m_Pages.push_back(static_cast<uint8_t*>(std::malloc(m_PageSize)));
        if (m_Pages.size() == 1)
            m_FirstPageSize = m_PageSize;
        m_Used = 0;
    }
    void* memory = m_Pages.back() + m_Used;
    m_Used += size;
    return memory;
}
