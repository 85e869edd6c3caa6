/*
 * Hands out short-lived vertex and index memory and draws from it. A caller opens a chunk with
 * GetChunk, writes through the handle's pointers, gives the counts really written to ReleaseChunk,
 * then draws with DrawChunk. The base class keeps the rules on handles, quads and ranges;
 * GenericDynamicVBO supplies the records and the device buffers, either one buffer per chunk or
 * large areas that chunks are cut from. Frame numbers and chunk counters are process-wide, one
 * pair for objects made on the main thread and one for the rest. BeginFrame clears old records and
 * starts the buffers over.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace
{
// A handle's stamp holds the frame number in its low 31 bits and the side that made it in the top
// bit: frame 6 gives 0x00000006 on the main side and 0x80000006 on the render side.
constexpr uint32_t kDynamicVBORenderThreadBit = 0x80000000u;
constexpr uint32_t kDynamicVBOFrameMask = 0x7FFFFFFFu;
constexpr int32_t kDynamicVBOStackRanges = 62;

// Shared by all DynamicVBO objects, so chunk IDs are unique within a frame and side, but one
// object may see gaps in them. RecordTable::FindOrCreate fills such gaps.
std::atomic<uint32_t> g_DynamicVBOMainFrame{0};
std::atomic<int32_t> g_DynamicVBOMainChunkCounter{0};
std::atomic<uint32_t> g_DynamicVBORenderFrame{0};
std::atomic<int32_t> g_DynamicVBORenderChunkCounter{0};

// Quad indices wait here between GetChunk and ReleaseChunk. One array per
// thread: chunks may be opened on several threads in the same frame.
std::vector<uint16_t>& DynamicVBOQuadScratch()
{
    // Because the array belongs to the thread, a quad chunk must be released on the thread that
    // opened it, and before that thread opens another quad chunk.
    thread_local std::vector<uint16_t> scratch;
    return scratch;
}
} // namespace

// The side is fixed by the constructing thread, not by the thread that later opens chunks.
DynamicVBO::DynamicVBO(GfxDevice* device, bool deviceDrawsQuads)
    : m_Device(device)
    , m_DeviceDrawsQuads(deviceDrawsQuads)
    , m_RenderThreadCounter(!IsMainThread())
{
}

DynamicVBO::~DynamicVBO() = default;

// Returns the number of the frame that ends, not the new one: with the counter at 5 it returns 5
// and leaves 6 current.
uint32_t DynamicVBO::AdvanceMainThreadFrame()
{
    // The counter is reset before the frame number is published, so a thread that acquires the new
    // number also sees IDs starting again from 0.
    g_DynamicVBOMainChunkCounter.store(0, std::memory_order_relaxed);
    return g_DynamicVBOMainFrame.fetch_add(1, std::memory_order_acq_rel) & kDynamicVBOFrameMask;
}

uint32_t DynamicVBO::CurrentMainThreadFrame()
{
    return g_DynamicVBOMainFrame.load(std::memory_order_acquire) & kDynamicVBOFrameMask;
}

// A handle lasts for one frame of its object's side; once the frame number moves on, GetChunk
// gives it a new ID.
bool DynamicVBO::IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkID == -1)
        return false;
    uint32_t current = m_RenderThreadCounter ? g_DynamicVBORenderFrame.load(std::memory_order_acquire)
                                             : g_DynamicVBOMainFrame.load(std::memory_order_acquire);
    // Both sides are masked, so the render bit in the stamp does not spoil the match, nor does a
    // counter that has grown past 31 bits.
    return (handle.frameStamp & kDynamicVBOFrameMask) == (current & kDynamicVBOFrameMask);
}

DynamicVBOChunkHandle DynamicVBO::NewChunkHandle()
{
    // Needs no lock: the atomic add gives each caller its own ID, even when several threads open
    // chunks at once.
    DynamicVBOChunkHandle handle;
    if (m_RenderThreadCounter)
    {
        handle.chunkID = g_DynamicVBORenderChunkCounter.fetch_add(1, std::memory_order_acq_rel);
        handle.frameStamp = (g_DynamicVBORenderFrame.load(std::memory_order_acquire) & kDynamicVBOFrameMask) |
                            kDynamicVBORenderThreadBit;
    }
    else
    {
        handle.chunkID = g_DynamicVBOMainChunkCounter.fetch_add(1, std::memory_order_acq_rel);
        handle.frameStamp = g_DynamicVBOMainFrame.load(std::memory_order_acquire) & kDynamicVBOFrameMask;
    }
    return handle;
}

void DynamicVBO::SetRenderThreadFrame(uint32_t frame)
{
    g_DynamicVBORenderChunkCounter.store(0, std::memory_order_relaxed);
    // Stores frame + 1, in step with AdvanceMainThreadFrame: when that returned 5 and 5 is passed
    // here, both sides stand at 6.
    g_DynamicVBORenderFrame.store(frame + 1, std::memory_order_release);
}

void DynamicVBO::BeginFrame(uint32_t frame)
{
    SetRenderThreadFrame(frame);
}

DynamicVBOChunk* DynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle&, bool)
{
    // The base class keeps no records, so on its own GetChunk fails and ReleaseChunk and DrawChunk
    // return without effect. A derived class must override this.
    return nullptr;
}

void DynamicVBO::ClosePendingDeviceChunk()
{
    if (m_Device != nullptr)
        m_Device->FinishPendingDynamicChunk();
}

// Opens a chunk with room for the given counts, which are upper limits that ReleaseChunk later
// replaces. On failure it returns false with both pointers null. A pointer is also null on success
// when its count is 0, so callers must go by the result and not by the pointers.
bool DynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t mode,
                          DynamicVBOChunkHandle& handle)
{
    ClosePendingDeviceChunk();
    // A handle still valid this frame keeps its ID and so reuses its record; a stale or unset one
    // gets a new ID.
    if (!IsChunkHandleValid(handle))
        handle = NewChunkHandle();
    handle.vertexPointer = nullptr;
    handle.indexPointer = nullptr;
    DynamicVBOChunk* chunk = GetChunkRecord(handle, true);
    bool ok = chunk != nullptr;
    if (ok)
    {
        chunk->stride = stride;
        chunk->vertexCount = vertexCount;
        chunk->indexCount = indexCount;
        chunk->mode = mode;
        chunk->hasIndices = indexCount != 0;
    }
    size_t indexBytes = size_t(2) * indexCount;
    // The device cannot draw quads, so the caller writes quad indices to ordinary memory and
    // ReleaseChunk turns them into triangles. Device index space is not taken yet, because its
    // size depends on how many quads are really written.
    if (ok && mode == kPrimitiveQuads && !m_DeviceDrawsQuads)
    {
        std::vector<uint16_t>& scratch = DynamicVBOQuadScratch();
        scratch.resize(indexCount);
        handle.indexPointer = indexCount != 0 ? scratch.data() : nullptr;
        // Zero skips the index allocation below, which would otherwise replace the scratch
        // pointer.
        indexBytes = 0;
    }
    size_t vertexBytes = size_t(stride) * vertexCount;
    if (ok && vertexBytes != 0)
    {
        // Vertex space is taken before index space; the area branch of ReleaseChunkInternal ends
        // the writes in the reverse order and counts on this.
        handle.vertexPointer = AllocateVertexSpace(vertexBytes, handle);
        ok = handle.vertexPointer != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle.indexPointer = AllocateIndexSpace(indexBytes, handle);
        ok = handle.indexPointer != nullptr;
    }
    if (!ok)
    {
        // The vertex write may already have begun when the index space fails. Releasing with zero
        // counts ends it and, with areas, gives its bytes back.
        if (chunk != nullptr)
            ReleaseChunkInternal(handle, 0, 0);
        handle.vertexPointer = nullptr;
        handle.indexPointer = nullptr;
    }
    m_LastChunkSucceeded = ok;
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr)
        return;
    // From here on the record holds what was written, and DrawChunk takes its default range from
    // these counts.
    chunk->vertexCount = verticesWritten;
    chunk->indexCount = indicesWritten;
    if (chunk->mode == kPrimitiveQuads && !m_DeviceDrawsQuads)
    {
        ConvertQuadsToTriangles(handle, *chunk);
        // Swapping with an empty vector frees the memory; clear() would keep the capacity on every
        // thread that ever wrote quads.
        std::vector<uint16_t>().swap(DynamicVBOQuadScratch());
    }
    ReleaseChunkInternal(handle, chunk->vertexCount, chunk->indexCount);
}

// Replaces the chunk's quads with a triangle list in newly taken index space. It must run before
// ReleaseChunkInternal, which ends the index write begun here.
void DynamicVBO::ConvertQuadsToTriangles(DynamicVBOChunkHandle& handle, DynamicVBOChunk& chunk)
{
    const std::vector<uint16_t>& quadIndices = DynamicVBOQuadScratch();
    const bool hadIndices = chunk.hasIndices;
    uint32_t n = hadIndices ? chunk.indexCount : chunk.vertexCount;
    // Indices written past what GetChunk reserved were never stored.
    if (hadIndices && n > quadIndices.size())
        n = static_cast<uint32_t>(quadIndices.size());
    // An incomplete last quad is dropped: 10 vertices make 2 quads, hence 12 indices.
    const uint32_t quads = n / 4;
    chunk.mode = kPrimitiveTriangles;
    chunk.hasIndices = true;
    // Stays 0 until the triangles are written. If there are no quads or no index space, the chunk
    // is indexed with no indices, and DrawChunk skips it.
    chunk.indexCount = 0;
    if (quads == 0)
        return;
    auto* out = static_cast<uint16_t*>(AllocateIndexSpace(size_t(quads) * 6 * 2, handle));
    if (out == nullptr)
        return;
    handle.indexPointer = out;
    for (uint32_t k = 0; k < quads; ++k)
    {
        uint16_t quad[4];
        // Without caller indices the corners are consecutive vertices: quad 1 is 4, 5, 6, 7 and
        // becomes the triangles 4, 5, 6 and 4, 6, 7.
        for (uint32_t c = 0; c < 4; ++c)
            quad[c] = hadIndices ? quadIndices[k * 4 + c] : static_cast<uint16_t>(4 * k + c);
        uint16_t* q = out + size_t(k) * 6;
        q[0] = quad[0];
        q[1] = quad[1];
        q[2] = quad[2];
        // Both triangles share the diagonal from corner 0 to corner 2 and keep the quad's winding.
        q[3] = quad[0];
        q[4] = quad[2];
        q[5] = quad[3];
    }
    chunk.indexCount = quads * 6;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                           VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int32_t rangeCount)
{
    ClosePendingDeviceChunk();
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr || (chunk->hasIndices && chunk->indexCount == 0) || chunk->vertexCount == 0)
        return;
    DynamicVBODrawRange whole;
    // No ranges means the whole chunk, as counted at release.
    if (ranges == nullptr || rangeCount <= 0)
    {
        whole = {chunk->stride, 0, chunk->vertexCount, 0, chunk->indexCount};
        ranges = &whole;
        rangeCount = 1;
    }
    // Room for the common counts without constructing all 62 ranges on every
    // draw: each range used is constructed below.
    static_assert(std::is_trivially_destructible_v<DrawRange>);
    union StackRanges
    {
        // The empty constructor leaves the array raw. Nothing destroys its elements either, hence
        // the assertion above that they need no destructor.
        StackRanges() {}
        DrawRange ranges[kDynamicVBOStackRanges];
    } stackRanges;
    std::vector<DrawRange> heapRanges;
    DrawRange* drawRanges = stackRanges.ranges;
    // 62 ranges still fit on the stack; 63 go to the heap vector, which must live until
    // DrawChunkInternal returns.
    if (rangeCount > kDynamicVBOStackRanges)
    {
        heapRanges.resize(rangeCount);
        drawRanges = heapRanges.data();
    }
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawRange& r = *::new (static_cast<void*>(&drawRanges[i])) DrawRange();
        r.topology = static_cast<uint32_t>(chunk->mode);
        r.vertexCount = ranges[i].vertexCount;
        if (chunk->hasIndices)
        {
            r.firstIndexByte = ranges[i].firstIndexByte;
            r.indexCount = ranges[i].indexCount;
            // An indexed draw adds its start vertex to each index, while a plain draw begins at
            // it, so the same input goes to a different field.
            r.baseVertex = ranges[i].firstVertex;
        }
        else
        {
            r.firstVertex = ranges[i].firstVertex;
        }
    }
    // Only the first range's stride is passed on, so all ranges of one call must share it.
    DrawChunkInternal(handle, requestedChannels, availableChannels, declaration, drawRanges, rangeCount,
                      ranges[0].stride);
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice* device, bool deviceDrawsQuads)
    : DynamicVBO(device, deviceDrawsQuads)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice* device, bool deviceDrawsQuads, size_t vertexAreaBytes,
                                     size_t indexAreaBytes)
    : GenericDynamicVBO(device, deviceDrawsQuads)
{
    // The two sizes are taken only as a pair; if either is 0, both members keep their defaults.
    if (vertexAreaBytes != 0 && indexAreaBytes != 0)
    {
        m_VertexAreaBytes = vertexAreaBytes;
        m_IndexAreaBytes = indexAreaBytes;
    }
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    // The lists own their buffers, so the device must outlive this object.
    for (GfxBuffer* buffer : m_VertexBuffers)
        m_Device->DeleteBuffer(buffer);
    for (GfxBuffer* buffer : m_IndexBuffers)
        m_Device->DeleteBuffer(buffer);
}

GenericDynamicVBO::RecordTable::~RecordTable()
{
    for (std::atomic<DynamicVBOChunk*>& block : m_Blocks)
        delete[] block.load(std::memory_order_relaxed);
}

// Finds the record for an ID or makes it, along with all missing ones below it. Records sit in
// fixed blocks that are never moved, so pointers handed out earlier stay good while the table
// grows.
DynamicVBOChunk* GenericDynamicVBO::RecordTable::FindOrCreate(size_t id, std::mutex& lock)
{
    // The usual case, an existing record, is answered before the lock is taken.
    if (DynamicVBOChunk* found = Find(id))
        return found;
    // Past the table's capacity there is no record, and GetChunk reports failure.
    if (id >= kMaxBlocks * kBlockRecords)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    const size_t count = m_Count.load(std::memory_order_relaxed);
    if (id < count) // another thread made it meanwhile
        return &m_Blocks[id / kBlockRecords].load(std::memory_order_relaxed)[id % kBlockRecords];
    // Every record from the old count up to this ID starts in its initial
    // state, as a record of this frame must (the blocks hold earlier frames').
    for (size_t i = count; i <= id; ++i)
    {
        std::atomic<DynamicVBOChunk*>& slot = m_Blocks[i / kBlockRecords];
        DynamicVBOChunk* block = slot.load(std::memory_order_relaxed);
        if (block == nullptr)
        {
            block = new DynamicVBOChunk[kBlockRecords];
            slot.store(block, std::memory_order_release);
        }
        block[i % kBlockRecords] = DynamicVBOChunk{};
    }
    // Published last, with release, so a reader that acquires the new count sees initialised
    // records.
    m_Count.store(id + 1, std::memory_order_release);
    return &m_Blocks[id / kBlockRecords].load(std::memory_order_relaxed)[id % kBlockRecords];
}

DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkID < 0)
        return nullptr;
    // Render-side chunks use table 2; main-side chunks use table 0 or 1 by the parity of their
    // frame, so stamps 7 and 8 go to tables 1 and 0 and two neighbouring frames never mix.
    RecordTable& records =
        (handle.frameStamp & kDynamicVBORenderThreadBit) != 0 ? m_Records[2] : m_Records[handle.frameStamp & 1];
    const size_t id = static_cast<size_t>(handle.chunkID);
    return create ? records.FindOrCreate(id, m_RecordMutex) : records.Find(id);
}

// Serves the mode with one buffer per chunk. A position past the end appends, so callers must move
// forward one position at a time.
GfxBuffer* GenericDynamicVBO::EnsureBuffer(size_t position, size_t size, uint32_t kind, std::vector<GfxBuffer*>& list)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.kind = kind;
    desc.usage = 1;
    desc.extra = 1;
    if (position < list.size())
    {
        // Only an exact size match is reused. A null entry left by a failed creation is tried
        // again here.
        if (list[position] != nullptr && list[position]->GetDesc().size == size)
            return list[position];
        if (list[position] != nullptr)
            m_Device->DeleteBuffer(list[position]);
        list[position] = m_Device->CreateBuffer(desc, nullptr, 0);
        return list[position];
    }
    list.push_back(m_Device->CreateBuffer(desc, nullptr, 0));
    return list.back();
}

// Cuts space from the current area, or moves on to the next one, and begins the device write on
// it. The buffer and offset go straight into the chunk's record through the reference parameters.
void* GenericDynamicVBO::AllocateFromArea(size_t bytes, size_t alignment, uint32_t kind, std::vector<GfxBuffer*>& list,
                                          AreaCursor& cursor, size_t areaBytes, GfxBuffer*& buffer,
                                          uint32_t& byteOffset)
{
    // Cleared first so that a failed call leaves no buffer in the record; ReleaseChunkInternal
    // then does not end a write that never began.
    buffer = nullptr;
    // Chunk offsets are 32-bit in the records, and a vertex index must reach them.
    if (bytes == 0 || bytes > 0x7FFFFFFFu || alignment == 0)
        return nullptr;
    size_t offset = 0;
    bool fresh = true;
    // An area is continued only when its last write has ended; a chunk opened while another is
    // still open goes to the next area.
    if (cursor.position >= 0 && static_cast<size_t>(cursor.position) < list.size() &&
        list[cursor.position] != nullptr && cursor.open == 0)
    {
        const size_t size = static_cast<size_t>(list[cursor.position]->GetDesc().size);
        // Strides are mostly powers of two, and this runs twice a chunk: no
        // division for them.
        offset = (alignment & (alignment - 1)) == 0 ? (cursor.offset + alignment - 1) & ~(alignment - 1)
                                                    : (cursor.offset + alignment - 1) / alignment * alignment;
        // The offset is compared first, because rounding up can pass the end and size - offset
        // would then wrap around.
        fresh = offset > size || bytes > size - offset;
    }
    if (fresh)
    {
        // A fresh area: the one at the next position, kept when big enough.
        offset = 0;
        cursor.open = 0;
        const size_t position = static_cast<size_t>(cursor.position + 1);
        // A chunk larger than the area size gets a buffer of its own size.
        const size_t wanted = std::max(areaBytes, bytes);
        if (position < list.size() && list[position] != nullptr &&
            static_cast<size_t>(list[position]->GetDesc().size) >= bytes)
            buffer = list[position];
        else
        {
            GfxBufferDesc desc;
            desc.size = wanted;
            desc.kind = kind;
            desc.usage = 2;
            desc.extra = 1;
            GfxBuffer* made = m_Device->CreateBuffer(desc, nullptr, 0);
            if (made == nullptr)
                return nullptr;
            if (position < list.size())
            {
                if (list[position] != nullptr)
                    m_Device->DeleteBuffer(list[position]);
                list[position] = made;
            }
            else
                list.push_back(made);
            buffer = made;
        }
        // Moved only once a buffer is in place, so a failed creation leaves the cursor on the old
        // area.
        cursor.position = static_cast<int32_t>(position);
    }
    else
        buffer = list[cursor.position];
    void* pointer = m_Device->BeginBufferWrite(buffer, offset, bytes);
    if (pointer == nullptr)
    {
        buffer = nullptr;
        return nullptr;
    }
    cursor.offset = offset + bytes;
    ++cursor.open;
    // Remembers the newest cut so that CloseArea can tell whether its unused tail may be given
    // back.
    cursor.lastBuffer = buffer;
    cursor.lastOffset = offset;
    cursor.lastBytes = bytes;
    byteOffset = static_cast<uint32_t>(offset);
    return pointer;
}

// Marks the write as ended and returns unused bytes to the area. A chunk from an earlier area
// matches neither test and leaves the cursor alone.
void GenericDynamicVBO::CloseArea(AreaCursor& cursor, const GfxBuffer* buffer, uint32_t byteOffset, size_t written)
{
    if (cursor.open > 0 && cursor.lastBuffer == buffer)
        --cursor.open;
    // Only the newest cut can shrink, as nothing lies behind it. With 4096 bytes taken at offset
    // 256 and 1000 written, the cursor goes back from 4352 to 1256.
    if (cursor.lastBuffer == buffer && cursor.lastOffset == byteOffset &&
        cursor.offset == byteOffset + cursor.lastBytes && written < cursor.lastBytes)
    {
        cursor.offset = byteOffset + written;
        cursor.lastBytes = written;
    }
}

void* GenericDynamicVBO::AllocateVertexSpace(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, true);
    if (UsesAreas())
    {
        // Vertices start at a multiple of the stride, so the draw's base
        // vertex (byte offset / stride) lands exactly on the first one.
        return AllocateFromArea(bytes, std::max<uint32_t>(chunk->stride, 1), kGfxBufferVertex, m_VertexBuffers,
                                m_VertexArea, m_VertexAreaBytes, chunk->vertexBuffer, chunk->vertexByteOffset);
    }
    // Without areas, each chunk takes the next buffer in the list, sized exactly for it, and
    // starts at its beginning.
    ++m_VertexCursor;
    m_VertexByteOffset = 0;
    GfxBuffer* buffer = EnsureBuffer(static_cast<size_t>(m_VertexCursor), bytes, kGfxBufferVertex, m_VertexBuffers);
    chunk->vertexBuffer = buffer;
    return buffer != nullptr ? m_Device->BeginBufferWrite(buffer, 0, bytes) : nullptr;
}

void* GenericDynamicVBO::AllocateIndexSpace(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, true);
    // Alignment 2 is the size of one 16-bit index.
    if (UsesAreas())
        return AllocateFromArea(bytes, 2, kGfxBufferIndex, m_IndexBuffers, m_IndexArea, m_IndexAreaBytes,
                                chunk->indexBuffer, chunk->indexByteOffset);
    ++m_IndexCursor;
    m_IndexByteOffset = 0;
    GfxBuffer* buffer = EnsureBuffer(static_cast<size_t>(m_IndexCursor), bytes, kGfxBufferIndex, m_IndexBuffers);
    chunk->indexBuffer = buffer;
    return buffer != nullptr ? m_Device->BeginBufferWrite(buffer, 0, bytes) : nullptr;
}

// Ends the device writes with the byte counts really written. GetChunk also calls it with zero
// counts to undo a half-opened chunk.
void GenericDynamicVBO::ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t verticesWritten,
                                             uint32_t indicesWritten)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr)
        return;
    if (UsesAreas())
    {
        // The offsets were fixed when the space was cut from the areas. The
        // index write, begun last, ends first: the buffer bound for it is
        // still bound, and the vertex buffer bound to end its write stays
        // bound for the next chunk's vertex space (a device binds the buffer
        // it updates and keeps that binding).
        const size_t vertexBytes = size_t(chunk->stride) * verticesWritten;
        const size_t indexBytes = size_t(2) * indicesWritten;
        if (chunk->indexBuffer != nullptr)
        {
            m_Device->EndBufferWrite(chunk->indexBuffer, indexBytes);
            CloseArea(m_IndexArea, chunk->indexBuffer, chunk->indexByteOffset, indexBytes);
        }
        if (chunk->vertexBuffer != nullptr)
        {
            m_Device->EndBufferWrite(chunk->vertexBuffer, vertexBytes);
            CloseArea(m_VertexArea, chunk->vertexBuffer, chunk->vertexByteOffset, vertexBytes);
        }
        return;
    }
    // Allocation set the running offset to 0, so a chunk released before another is allocated
    // records offset 0. The offset is stored before it advances.
    chunk->vertexByteOffset = m_VertexByteOffset;
    m_VertexByteOffset += chunk->stride * verticesWritten;
    chunk->indexByteOffset = m_IndexByteOffset;
    m_IndexByteOffset += 2 * indicesWritten;
    if (chunk->vertexBuffer != nullptr)
        m_Device->EndBufferWrite(chunk->vertexBuffer, size_t(chunk->stride) * verticesWritten);
    if (chunk->indexBuffer != nullptr)
        m_Device->EndBufferWrite(chunk->indexBuffer, size_t(2) * indicesWritten);
}

void GenericDynamicVBO::DrawChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                          uint32_t availableChannels, VertexDeclaration* declaration, DrawRange* ranges,
                                          int32_t rangeCount, uint32_t stride)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    // The stride is a divisor below.
    if (chunk == nullptr || stride == 0)
        return;
    // The chunk's stream, then default streams for what the declaration
    // feeds from them (at most two).
    constexpr int32_t kStreamCapacity = 3;
    VertexStream streams[kStreamCapacity] = {{chunk->vertexBuffer, stride}};
    int32_t streamCount = 1;
    uint32_t vertexCount = 0;
    GfxBuffer* indexBuffer = chunk->hasIndices ? chunk->indexBuffer : nullptr;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        // Changed in place: these are DrawChunk's own copies, so the caller's ranges stay relative
        // to the chunk and can be used again.
        DrawRange& r = ranges[i];
        if (indexBuffer != nullptr)
        {
            // From an offset within the chunk to one within the buffer: byte 12 of a chunk whose
            // indices start at 600 becomes 612.
            r.firstIndexByte += chunk->indexByteOffset;
            r.baseVertex = (stride - 1 + chunk->vertexByteOffset + r.baseVertex) / stride;
        }
        else
        {
            r.firstVertex = (stride - 1 + chunk->vertexByteOffset + r.firstVertex) / stride;
        }
        // The furthest vertex end over all ranges, counted from the start of the buffer and not of
        // the chunk, as the default streams are read at the same vertex numbers.
        vertexCount = std::max(vertexCount, r.baseVertex + r.firstVertex + r.vertexCount);
    }
    AddDefaultVertexStreams(*m_Device, streams, streamCount, kStreamCapacity, vertexCount, requestedChannels,
                            availableChannels);
    m_Device->DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, requestedChannels);
}

// Called with 5, this makes 6 the render frame and clears table 1, which stamps 5 and 7 share;
// main-side chunks stamped 6 are in table 0 and survive. No record of frame 5 may be needed any
// more.
void GenericDynamicVBO::BeginFrame(uint32_t frame)
{
    SetRenderThreadFrame(frame);
    {
        // The same lock as in FindOrCreate, so a table is not cleared while another thread adds to
        // it.
        std::lock_guard<std::mutex> lock(m_RecordMutex);
        m_Records[frame & 1].Clear();
        // Render-side IDs have just restarted at 0, so their table has to start empty as well.
        m_Records[2].Clear();
    }
    // Every frame cuts its chunks from the first area on again.
    m_VertexArea = AreaCursor{};
    m_IndexArea = AreaCursor{};
    if (m_VertexCursor != -1)
        m_VertexCursor = 0;
    if (m_IndexCursor != -1)
        m_IndexCursor = 0;
    m_VertexByteOffset = 0;
    m_IndexByteOffset = 0;
}
