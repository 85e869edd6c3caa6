/*
 * Hands out aligned slices of shared Metal buffers and recycles each buffer by frame completion.
 * Allocate advances the current chunk's used mark and calls SwitchChunks when that chunk belongs
 * to another frame or lacks room. SwitchChunks puts the old chunk at the back of the queue and
 * looks for a reusable one at the front. BeginFrame turns the number of switches into the target
 * pool size, which steers both reuse and trimming. A current chunk whose frame is unfinished at
 * ReleaseAll can move to a deferred queue, which ProcessDeferredChunkReleases empties.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Buffers of more than 2 GiB cannot be described by the 32-bit lengths.
constexpr uint32_t kLargestChunk = 0x80000000u;

// The value must not exceed 0x80000000: beyond that the shift drops the only set bit, result
// becomes 0 and the loop never ends. Allocate's size limit guarantees this.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

void FreeMetalScratchChunk(MetalScratchChunk* chunk)
{
    if (chunk == nullptr)
        return;
    if (chunk->buffer != nullptr)
        chunk->buffer->Release();
    VELTO_DELETE(chunk, kMemGfxDevice);
}

MetalScratchBuffer::MetalScratchBuffer(int32_t id, uint32_t minChunkSize, int32_t maxChunks, int32_t minRetained,
                                       MetalDeferredChunkQueue* deferred)
    : m_Id(id)
    , m_MinChunkSize(minChunkSize)
    , m_MaxChunks(maxChunks)
    , m_MinRetained(minRetained)
    , m_WindowStart(ElapsedRealtime())
    , m_MinReusable(maxChunks)
    , m_Deferred(deferred)
{
    ReleaseAll();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    ReleaseAll();
}

void MetalScratchBuffer::GiveNewBuffer(MetalScratchChunk& chunk, uint32_t size)
{
    // Small requests get the minimum size as it stands, and larger ones are rounded up: with a
    // minimum of 65536, a request for 70000 gets 131072.
    const uint32_t length = size <= m_MinChunkSize ? m_MinChunkSize : NextPowerOfTwo(size);
    ++m_Serial;
    if (chunk.buffer != nullptr)
        chunk.buffer->Release();
    metal::Device* device = GetMetalGlobals().device.Get();
    chunk.buffer = device != nullptr ? device->NewBuffer(length, 0) : nullptr;
    // If no buffer could be made, length 0 and null contents make Allocate return null, and the
    // chunk itself stays in the pool.
    chunk.length = chunk.buffer != nullptr ? length : 0;
    chunk.contents = chunk.buffer != nullptr ? static_cast<uint8_t*>(chunk.buffer->Contents()) : nullptr;
    if (chunk.buffer != nullptr)
    {
        char label[48];
        std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", m_Id, m_Serial);
        chunk.buffer->SetLabel(label);
    }
}

void MetalScratchBuffer::SwitchChunks(uint32_t sizeNeeded)
{
    if (m_Current != nullptr)
        m_Queue.push_back(m_Current);
    m_Current = nullptr;
    // Includes the chunk queued just above.
    const int32_t queued = static_cast<int32_t>(m_Queue.size());

    MetalScratchChunk* taken = nullptr;
    // An idle front chunk is reused only once the queue has reached the target, or while no target
    // exists yet. With a target of 6 and 4 chunks queued, a new chunk is made instead, provided
    // m_MaxChunks allows it.
    if ((m_TargetChunks == 0 || queued >= m_TargetChunks) && !m_Queue.empty() &&
        MetalFrameIsComplete(m_Queue.front()->frameStamp))
    {
        taken = m_Queue.front();
        m_Queue.pop_front();
        taken->used = 0;
        if (taken->length >= sizeNeeded)
            m_Current = taken;
    }
    if (m_Current == nullptr)
    {
        if (taken == nullptr && queued < m_MaxChunks)
        {
            MetalScratchChunk* chunk = VELTO_NEW(MetalScratchChunk, kMemGfxDevice);
            chunk->ownerId = m_Id;
            GiveNewBuffer(*chunk, sizeNeeded);
            m_Current = chunk;
        }
        else
        {
            // A reusable chunk that is too small, or the pool is full: the
            // oldest chunk gets a fresh buffer. Command buffers keep the
            // buffer they reference alive, so nothing in flight is touched.
            if (taken == nullptr)
            {
                // Reached only when queued is at least m_MaxChunks, so a front chunk exists as
                // long as m_MaxChunks is 1 or more.
                taken = m_Queue.front();
                m_Queue.pop_front();
            }
            GiveNewBuffer(*taken, sizeNeeded);
            m_Current = taken;
        }
    }
    m_Current->used = 0;
    // The stamp ties the chunk to this frame; it becomes reusable when MetalFrameIsComplete holds
    // for it.
    m_Current->frameStamp = MetalCurrentFrameIndex();
    ++m_SwitchesThisFrame;
}

void* MetalScratchBuffer::Allocate(uint32_t size, MetalScratchAllocation* record, uint32_t alignment)
{
    RecursiveLockScope lock(m_Lock);
    if (size > kLargestChunk)
        return nullptr;
    auto alignedPosition = [alignment](uint32_t used) -> uint64_t
    {
        if (alignment == 0)
            return used;
        // The 64-bit arithmetic keeps a position near the end of a large chunk from wrapping.
        // Division also handles alignments that are not powers of two: 100 used bytes at alignment
        // 12 give 108.
        return (static_cast<uint64_t>(used) + alignment - 1) / alignment * alignment;
    };
    const int32_t frame = MetalCurrentFrameIndex();
    uint64_t position = m_Current != nullptr ? alignedPosition(m_Current->used) : 0;
    if (m_Current == nullptr || m_Current->frameStamp != frame || position + size > m_Current->length)
    {
        SwitchChunks(size);
        position = alignedPosition(m_Current->used);
    }
    // A fresh or reused chunk starts at position 0 and is at least size bytes long, so after a
    // switch this fails only when the buffer could not be made.
    if (m_Current->contents == nullptr || position + size > m_Current->length)
        return nullptr;
    if (record != nullptr)
    {
        record->buffer = m_Current->buffer;
        record->contents = m_Current->contents;
        record->offset = static_cast<uint32_t>(position);
        record->size = size;
        record->frameIndex = frame;
    }
    m_Current->used = static_cast<uint32_t>(position + size);
    return m_Current->contents + position;
}

void MetalScratchBuffer::BeginFrame()
{
    const int32_t frame = MetalCurrentFrameIndex();
    // Further calls within the same frame change nothing.
    if (m_LastUpdateFrame == frame)
        return;
    m_LastUpdateFrame = frame;
    const double now = ElapsedRealtime();
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_WindowFrames = 0;
        m_WindowSwitches = 0;
    }
    // Frames without a switch are left out, so idle frames do not lower the average.
    if (m_SwitchesThisFrame != 0)
    {
        ++m_WindowFrames;
        m_WindowSwitches += m_SwitchesThisFrame;
        m_SwitchesThisFrame = 0;
        // Integer division: 7 switches over 3 frames average 2, giving a target of 6. Each counted
        // frame had at least one switch, so the average is at least 1, and a target of 0 means no
        // statistics yet.
        m_AverageSwitches = m_WindowSwitches / m_WindowFrames;
        m_TargetChunks = 3 * m_AverageSwitches;
    }

    if (++m_TrimCounter < 60)
        return;
    RecursiveLockScope lock(m_Lock);
    int32_t reusable = 0;
    for (const MetalScratchChunk* chunk : m_Queue)
        reusable += MetalFrameIsComplete(chunk->frameStamp) ? 1 : 0;
    m_MinReusable = std::min(m_MinReusable, reusable);
    if (m_MinReusable > 1)
    {
        // With 8 reusable chunks, (8 - 1) / 3 frees 2; with 2 the quotient is 0 and is raised to
        // 1.
        int32_t toFree = std::max(1, (m_MinReusable - 1) / 3);
        const int32_t floor = m_TargetChunks != 0 ? m_TargetChunks : m_MinRetained;
        for (auto it = m_Queue.begin(); it != m_Queue.end() && toFree > 0;)
        {
            // Trimming stops once the queue is down to the larger of the target and m_MinRetained.
            if (static_cast<int32_t>(m_Queue.size()) <= floor || static_cast<int32_t>(m_Queue.size()) <= m_MinRetained)
                break;
            if (!MetalFrameIsComplete((*it)->frameStamp))
            {
                ++it;
                continue;
            }
            FreeMetalScratchChunk(*it);
            it = m_Queue.erase(it);
            --toFree;
        }
    }
    m_MinReusable = m_MaxChunks;
    m_TrimCounter = 0;
}

void MetalScratchBuffer::ReleaseAll()
{
    RecursiveLockScope lock(m_Lock);
    for (MetalScratchChunk* chunk : m_Queue)
        FreeMetalScratchChunk(chunk);
    m_Queue.clear();
    if (m_Current != nullptr)
    {
        // Only the current chunk can be deferred; the queued ones were freed above whatever their
        // stamps.
        if (MetalFrameIsComplete(m_Current->frameStamp) || m_Deferred == nullptr)
            FreeMetalScratchChunk(m_Current);
        else
            m_Deferred->push_back(m_Current);
        m_Current = nullptr;
    }
    m_MinReusable = m_MaxChunks;
    m_TrimCounter = 0;
}

void ProcessDeferredChunkReleases(MetalDeferredChunkQueue& queue, bool all)
{
    if (!all && MetalCurrentFrameIndex() % 10 != 0)
        return;
    for (auto it = queue.begin(); it != queue.end();)
    {
        // With all set the stamp is not consulted. Otherwise an unfinished chunk stays queued for
        // a later pass.
        if (all || MetalFrameIsComplete((*it)->frameStamp))
        {
            FreeMetalScratchChunk(*it);
            it = queue.erase(it);
        }
        else
            ++it;
    }
}
