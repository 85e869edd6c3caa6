/*
 * Gives vertex and index buffers their CPU write path on top of pooled GL storage. BeginWrite
 * hands out either a mapping of that storage or a pointer into a CPU shadow copy, and EndWrite
 * finishes whichever was chosen from the offset and flags BeginWrite left behind, so the two calls
 * must come in pairs. EnsureStorage decides when the pooled buffer is swapped for another. The
 * vertex declaration cache at the end allocates small wrappers around a layout.
 */
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"

// The initialiser of m_PlainUploads reads m_Usage, so m_Usage has to stay declared before it in
// the class.
BufferGLES::BufferGLES(const GfxBufferDesc& desc, const void* initialData)
    : GfxBuffer(desc)
    , m_Usage(UsageOf(desc))
    , m_PlainUploads(desc.extra != 0 && (m_Usage == kGLBufferDynamicVertex || m_Usage == kGLBufferDynamicIndex ||
                                         m_Usage == kGLBufferStreamVertex || m_Usage == kGLBufferStreamIndex))
{
    EnsureStorage(static_cast<size_t>(desc.size));
    if (initialData != nullptr)
    {
        EnsureStorage(static_cast<size_t>(desc.size));
        m_Data->Upload(0, static_cast<size_t>(desc.size), initialData);
    }
}

BufferGLES::~BufferGLES()
{
    DropStorage();
}

void BufferGLES::DropStorage()
{
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
}

int32_t BufferGLES::UsageOf(const GfxBufferDesc& desc)
{
    if (desc.kind == kGfxBufferVertex)
        return desc.usage <= 3 ? static_cast<int32_t>(desc.usage) : kGLBufferDynamicVertex;
    if (desc.kind == kGfxBufferIndex)
        return desc.usage <= 2 ? static_cast<int32_t>(desc.usage) + kGLBufferStaticIndex : kGLBufferDynamicIndex;
    return kGLBufferStaticVertex;
}

void BufferGLES::EnsureStorage(size_t size)
{
    if (m_Data != nullptr)
    {
        // The old contents are not copied into the replacement, so whatever is still needed has to
        // be written again. Release passes an in-flight buffer to the pool, which holds it back
        // until its frame has completed.
        if (m_Data->Capacity() < size || m_Data->IsInFlight())
        {
            m_Data->Release();
            m_Data = nullptr;
        }
        else
        {
            // Other usages leave the GL allocation to the first Upload or Map; this one gets its
            // storage here.
            if (m_Usage == kGLBufferGpuVertex)
                m_Data->EnsureCapacity(size);
            return;
        }
    }
    m_Data = DataBufferPool::Get().Acquire(size, m_Usage, false);
    if (m_Usage == kGLBufferGpuVertex)
        m_Data->EnsureCapacity(size);
}

// Of the mappable requests, just dynamic and stream usages get a mapping and the rest get null.
// With canMap false, or with plain uploads, the pointer leads into the shadow copy.
void* BufferGLES::BeginWrite(size_t offset, size_t size, bool canMap)
{
    const size_t total = static_cast<size_t>(m_Desc.size);
    if (offset > total)
        return nullptr;
    // Zero asks for everything from the offset on: offset 40 in a 100-byte buffer gives 60 bytes.
    if (size == 0)
        size = total - offset;
    // The offset is already known to be within total, so this subtraction cannot wrap, whereas
    // offset + size could.
    if (size > total - offset)
        return nullptr;
    m_WriteOffset = offset;
    m_Mapped = false;
    if (canMap && !m_PlainUploads)
    {
        // Without explicit flushes the whole mapped range is written back
        // when it is unmapped.
        m_FlushExplicit = GetGraphicsCaps().gles.hasExplicitFlush;
        const uint32_t flush = m_FlushExplicit ? GL_MAP_FLUSH_EXPLICIT_BIT : 0;
        uint32_t access = 0;
        if (m_Usage == kGLBufferDynamicVertex || m_Usage == kGLBufferDynamicIndex)
        {
            EnsureStorage(offset + size);
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | flush | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else if (m_Usage == kGLBufferStreamVertex || m_Usage == kGLBufferStreamIndex)
        {
            // Later ranges stay in the storage taken at offset 0, which is why it is sized for the
            // whole buffer. The access bits leave out invalidation, as it would discard the ranges
            // already written.
            if (offset == 0)
                EnsureStorage(total);
            access = GL_MAP_WRITE_BIT | flush | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else
            return nullptr;
        void* mapped = m_Data->Map(offset, size, access);
        m_Mapped = mapped != nullptr;
        return mapped;
    }
    if (m_Shadow.size() < total)
        m_Shadow.resize(total);
    return m_Shadow.data() + offset;
}

void BufferGLES::EndWrite(size_t bytesWritten)
{
    if (m_Mapped)
    {
        // The flush offset counts from the start of the mapped range, not of the buffer, hence 0
        // even for a write begun further in.
        if (m_FlushExplicit)
            m_Data->FlushMappedAndUnmap(0, bytesWritten);
        else
            m_Data->Unmap();
        m_Mapped = false;
        return;
    }
    if (m_Shadow.empty())
        return;
    // Clamps to what the shadow holds past the offset: 80 bytes reported at offset 40 of a
    // 100-byte shadow become 60.
    bytesWritten = std::min(bytesWritten, m_Shadow.size() - std::min(m_WriteOffset, m_Shadow.size()));
    // A stream buffer is written range after range within a frame and takes
    // fresh storage only at its start, as a mapped write does: new storage
    // later would lose the ranges written before it.
    const bool stream = m_Usage == kGLBufferStreamVertex || m_Usage == kGLBufferStreamIndex;
    if (!stream || m_WriteOffset == 0 || m_Data == nullptr || m_Data->Capacity() < m_WriteOffset + bytesWritten)
        EnsureStorage(stream && m_WriteOffset == 0 ? static_cast<size_t>(m_Desc.size) : m_WriteOffset + bytesWritten);
    m_Data->Upload(m_WriteOffset, bytesWritten, m_Shadow.data() + m_WriteOffset);
    // Static data is rarely rewritten, so its CPU copy is freed; the swap to zero capacity needs
    // shrink_to_fit, as clear alone keeps the memory.
    if (m_Usage == kGLBufferStaticVertex || m_Usage == kGLBufferStaticIndex)
    {
        m_Shadow.clear();
        m_Shadow.shrink_to_fit();
    }
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    // The base cache sees just an opaque pointer, so DestroyVertexDeclaration must cast back to
    // this same type before deleting.
    return reinterpret_cast<VertexDeclaration*>(new VertexDeclarationGLES{layout});
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete reinterpret_cast<VertexDeclarationGLES*>(declaration);
}
