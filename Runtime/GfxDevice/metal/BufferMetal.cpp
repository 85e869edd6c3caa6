/*
 * Keeps a buffer's bytes in an allocation from its own scratch buffer and hands out write pointers
 * into it. A lock moves a dynamic buffer to a new allocation while the frame stamped on the old
 * one is not complete. Ending a write sets a new stamp, which the next lock tests, so a caller
 * that locks must also end the write.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/core/EngineLog.h"

BufferMetal::BufferMetal(const GfxBufferDesc& desc, const void* data, bool compute)
    : GfxBuffer(desc)
{
    uint64_t size = desc.size;
    if (size == 0)
    {
        ConsolePrintf("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    m_Dynamic = desc.usage != 0;
    // A compute buffer gets four extra bytes, so 256 becomes 260; the cap at 0x80000000 keeps the
    // sum within 32 bits.
    const uint64_t n = std::min<uint64_t>(size + (compute ? ComputeBufferMetal::kCounterOffset : 0), 0x80000000u);
    m_Size = static_cast<uint32_t>(n);
    m_Scratch = std::make_unique<MetalScratchBuffer>(compute ? 4 : 1, m_Size, m_Dynamic ? 16 : 1, m_Dynamic ? 4 : 1);
    // A dynamic buffer with initial data skips this, because Write leads to LockForWrite, which
    // allocates when there are no contents. A static one must have its memory before Write.
    if (data == nullptr || !m_Dynamic)
        m_Scratch->Allocate(m_Size, &m_Allocation, 1);
    if (data != nullptr)
        Write(data, m_Size);
}

BufferMetal::BufferMetal(const MetalScratchAllocation& external)
    : GfxBuffer(GfxBufferDesc{external.size, 0, 0, 0})
    , m_Allocation(external)
    , m_Size(external.size)
{
    // Bound at the start of the scratch buffer: callers carry the offset in their ranges.
    m_Allocation.contents = external.contents != nullptr ? external.contents - external.offset : nullptr;
    m_Allocation.offset = 0;
}

BufferMetal::~BufferMetal()
{
    m_Allocation = MetalScratchAllocation();
    m_LockOffset = m_LockSize = -1;
    m_Scratch.reset();
}

uint8_t* BufferMetal::LockForWrite(uint32_t offset, uint32_t size)
{
    // An offset past the end is refused rather than wrapped into a huge size.
    if (offset > m_Size || (size == 0 && offset == m_Size))
        return nullptr;
    if (size == 0)
        size = m_Size - offset;
    // Added in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and pass the
    // test.
    if (static_cast<uint64_t>(offset) + size > m_Size)
        return nullptr;
    if (m_Dynamic && (m_Allocation.contents == nullptr || !MetalFrameIsComplete(m_Allocation.frameIndex)))
    {
        const MetalScratchAllocation old = m_Allocation;
        m_Scratch->BeginFrame();
        MetalScratchAllocation fresh;
        if (m_Scratch->Allocate(m_Size, &fresh, 1) == nullptr)
            return nullptr;
        // The lock may cover only part of the buffer, so the rest must carry over before the old
        // allocation is given up.
        if (old.contents != nullptr)
            std::memcpy(fresh.contents, old.contents, std::min(fresh.size, old.size));
        m_Allocation = fresh;
        m_Renewed = true;
        ApplyLabel();
    }
    if (m_Allocation.contents == nullptr)
        return nullptr;
    m_LockOffset = offset;
    m_LockSize = size;
    return m_Allocation.contents + offset;
}

void BufferMetal::Write(const void* data, uint32_t n)
{
    if (data == nullptr || !m_Scratch)
        return;
    if (n == 0)
        n = m_Size;
    if (uint8_t* to = LockForWrite(0, n))
        std::memcpy(to, data, n);
    EndWrite();
}

void BufferMetal::EndWrite()
{
    Stamp();
    m_LockOffset = m_LockSize = -1;
    m_Renewed = false;
}

void BufferMetal::Stamp()
{
    m_Allocation.frameIndex = MetalCurrentFrameIndex();
}

void BufferMetal::SetLabel(const char* label)
{
    m_Label = label != nullptr ? label : "";
    ApplyLabel();
}

void BufferMetal::ApplyLabel()
{
    if (m_Allocation.buffer != nullptr && !m_Label.empty())
        m_Allocation.buffer->SetLabel(m_Label);
}

ComputeBufferMetal::ComputeBufferMetal(uint32_t size, bool hasCounter, int32_t id)
    : BufferMetal(GfxBufferDesc{size, 0, 1, 0}, nullptr, true)
    , m_HasCounter(hasCounter)
{
    char label[32];
    std::snprintf(label, sizeof(label), "Compute_%d", id);
    m_Label = label;
    ApplyLabel();
    // The null data passed to the base made it allocate at once, so there is memory to clear here,
    // the four extra bytes included.
    if (m_Allocation.contents != nullptr)
        std::memset(m_Allocation.contents, 0, m_Allocation.size);
}
