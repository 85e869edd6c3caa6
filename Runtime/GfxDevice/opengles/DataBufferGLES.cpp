/*
 * Manages GL buffer objects and recycles them by frame. GLApi's calls bind a buffer through the
 * binding records and update it; DataBufferGLES adds lazy allocation and frame stamps;
 * DataBufferPool hands buffers out and takes them back. A released buffer whose last use may still
 * be pending waits in m_Pending until AdvanceFrame sees its frame completed, then moves to a free
 * list sorted by capacity, from which Acquire reuses it or Trim deletes it. SetApi must come
 * before any GL work, and AdvanceFrame has to run once a frame for the stamps to mean anything.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Made by the first Get and deleted by Shutdown; a Get after that starts a new pool, which needs
// SetApi again.
DataBufferPool* g_DataBufferPool = nullptr;

// The index is also the slot in m_BoundBuffer, so this order and the records must change together.
GLenum DataBufferGLESTargetOf(uint32_t index)
{
    switch (index)
    {
    case 0:
        return GL_ELEMENT_ARRAY_BUFFER;
    case 1:
        return GL_ARRAY_BUFFER;
    default:
        return GL_COPY_WRITE_BUFFER;
    }
}
} // namespace

// The default covers the dynamic usages and also values out of range, in line with TargetIndex,
// which treats an invalid usage as dynamic.
uint32_t GLBufferUsageHint(int32_t usage)
{
    switch (usage)
    {
    case kGLBufferStaticVertex:
    case kGLBufferStaticIndex:
    case kGLBufferStaticData:
        return GL_STATIC_DRAW;
    case kGLBufferStreamVertex:
    case kGLBufferStreamIndex:
        return GL_STREAM_DRAW;
    case kGLBufferGpuVertex:
        return GL_STATIC_COPY;
    default:
        return GL_DYNAMIC_DRAW;
    }
}

uint32_t GLBufferUsageTargetIndex(int32_t usage, bool copyBuffer, bool ownTarget)
{
    // The target for buffers with no need of their own: copy-write disturbs no draw binding, and
    // the array target stands in where copy-write is not supported.
    const uint32_t generic = copyBuffer ? 2 : 1;
    if (usage < 0 || usage >= kGLBufferUsageCount)
        return 0xDEADDEADu;
    if (usage <= kGLBufferStreamVertex)
        return ownTarget ? 1 : generic;
    // Index buffers without copy-buffer support stay on the element-array target and do not fall
    // back to the array target. A stream index buffer thus gives 2 with copy support, 0 without
    // it, and 0 whenever ownTarget is set.
    if (usage >= kGLBufferStaticIndex && usage <= kGLBufferStreamIndex)
        return ownTarget ? 0 : (copyBuffer ? 2 : 0);
    return generic;
}

// ---- GLApi's raw buffer calls. The update binding stays after the call: it
// is recorded like every other binding (the copy-write target, which no draw
// reads, where copy-buffer is supported, else the buffer's own target), so a
// draw binds what it needs through the records, and a chunk's map, flush and
// unmap of one buffer bind it once instead of binding it and 0 each time.
//
// A write meant for the copy-write target goes through the element-array or
// array target instead when the records show the buffer bound there already
// (the index and vertex buffers of the last draw, which the next dynamic
// chunk writes again): no binding at all, where the copy-write target would
// take one for each of the two buffers a chunk writes.

uint32_t GLApi::TargetForUpdate(uint32_t targetIndex, uint32_t name)
{
    // The shortcut trusts the records, so it is off when caching is; name 0 is excluded because an
    // empty slot also reads 0.
    if (targetIndex == 2 && m_CacheEnabled && name != 0)
    {
        if (m_BoundBuffer[0] == name)
            return GL_ELEMENT_ARRAY_BUFFER;
        if (m_BoundBuffer[1] == name)
            return GL_ARRAY_BUFFER;
    }
    BindBufferForUpdate(targetIndex, name);
    return DataBufferGLESTargetOf(targetIndex);
}

void GLApi::BindBufferForUpdate(uint32_t targetIndex, uint32_t name)
{
    if (targetIndex == 0)
        BindIndexBuffer(name);
    else if (targetIndex == 1)
        BindArrayBuffer(name);
    else
    {
        // Skips the GL call when the record already shows this buffer, which lets map, flush and
        // unmap share one bind.
        if (m_CacheEnabled && m_BoundBuffer[2] == name)
            return;
        m_BoundBuffer[2] = name;
        glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    }
}

uint32_t GLApi::CreateBuffer(uint32_t targetIndex, size_t size, const void* data, uint32_t usage)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    // The generated name becomes a real buffer object when BufferData first binds it.
    return BufferData(name, targetIndex, size, data, usage);
}

uint32_t GLApi::BufferData(uint32_t name, uint32_t targetIndex, size_t size, const void* data, uint32_t usage)
{
    const GLenum target = DataBufferGLESTargetOf(targetIndex);
    // Binds the requested target itself instead of going through TargetForUpdate, so the target
    // computed above is the one the buffer is on.
    BindBufferForUpdate(targetIndex, name);
    glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    return name;
}

void GLApi::BufferSubData(uint32_t name, uint32_t targetIndex, size_t offset, size_t size, const void* data)
{
    // Use the returned target, not the one the index stands for: the buffer may have been found on
    // a draw target.
    const GLenum target = TargetForUpdate(targetIndex, name);
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

void* GLApi::MapBuffer(uint32_t name, uint32_t targetIndex, size_t offset, size_t length, uint32_t access)
{
    const GLenum target = TargetForUpdate(targetIndex, name);
    void* mapped = glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
    return mapped;
}

void GLApi::UnmapBuffer(uint32_t name, uint32_t targetIndex)
{
    // A mapping belongs to the buffer object and not to the target, so it can be unmapped through
    // a different target from the one it was mapped on.
    const GLenum target = TargetForUpdate(targetIndex, name);
    glUnmapBuffer(target);
}

void GLApi::FlushMappedRange(uint32_t name, uint32_t targetIndex, size_t offset, size_t length)
{
    // The offset is relative to the start of the mapped range.
    const GLenum target = TargetForUpdate(targetIndex, name);
    glFlushMappedBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void GLApi::FlushMappedRangeAndUnmap(uint32_t name, uint32_t targetIndex, size_t offset, size_t length)
{
    const GLenum target = TargetForUpdate(targetIndex, name);
    // The flush has to come first, since it is only valid while the buffer is mapped.
    glFlushMappedBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
    glUnmapBuffer(target);
}

void GLApi::CopyBuffer(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset,
                       size_t size)
{
    // The destination goes through the records like other updates. The copy-read target has no
    // record, so the source is bound directly and the target set back to 0 afterwards.
    BindBufferForUpdate(2, destination);
    glBindBuffer(GL_COPY_READ_BUFFER, source);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(sourceOffset),
                        static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

void GLApi::ZeroBuffer(uint32_t name, uint32_t targetIndex, size_t size)
{
    // Invalidating the range tells the driver that the old bytes need not be preserved, as they
    // are about to be overwritten.
    void* mapped = MapBuffer(name, targetIndex, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped != nullptr && size > 3)
        std::memset(mapped, 0, size & ~size_t{3});
    UnmapBuffer(name, targetIndex);
}

void GLApi::DeleteBuffer(uint32_t& name)
{
    // A deleted name is set to kUnknownName below, so a second call with the same variable does
    // nothing.
    if (name == 0 || name == kUnknownName)
        return;
    // GL detaches a deleted buffer from its bindings; the records follow, so
    // a later buffer given the same name is bound again.
    for (uint32_t& bound : m_BoundBuffer)
        if (bound == name)
            bound = 0;
    for (uint32_t& slot : m_UniformBuffer)
        if (slot == name)
            slot = 0;
    // The whole attribute record is reset, so that a new buffer given this name does not match a
    // pointer set up for the old one.
    for (AttributeRecord& record : m_Attributes)
        if (record.buffer == name)
            record = AttributeRecord{};
    glDeleteBuffers(1, &name);
    name = kUnknownName;
}

// ---- DataBufferGLES

DataBufferGLES::DataBufferGLES(DataBufferPool& pool, size_t size, int32_t usage, bool zero)
    : m_Pool(pool)
    , m_Capacity(size)
    , m_Usage(usage)
{
    // An invalid usage is only reported; construction goes on with the dynamic hint.
    if (usage < 0 || usage >= kGLBufferUsageCount)
        ConsolePrintf("ERROR: Invalid DataBufferGLES usage: %d", static_cast<int>(usage));
    m_GLUsage = GLBufferUsageHint(usage);
    // Without zeroing no GL storage is made yet: m_Capacity holds the planned size, and the first
    // Upload, Map, CopyFrom or EnsureCapacity allocates.
    if (zero)
    {
        Allocate(size, nullptr);
        m_Pool.Api()->ZeroBuffer(m_Name, TargetIndex(), size);
    }
}

DataBufferGLES::~DataBufferGLES()
{
    // Needs the pool's API to be still set; without it the GL name is not deleted.
    if (m_Name != 0 && m_Pool.Api() != nullptr)
        m_Pool.Api()->DeleteBuffer(m_Name);
}

uint32_t DataBufferGLES::TargetIndex() const
{
    // Worked out from the capabilities on each call and not stored, so a recycled buffer follows
    // their present values.
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    const bool copyBuffer = caps.hasCopyBuffer;
    // Mali drivers want vertex and index buffers updated on their own targets.
    const uint32_t index = GLBufferUsageTargetIndex(m_Usage, copyBuffer, caps.maliWorkarounds);
    // An invalid usage is handled as a dynamic buffer.
    return index == 0xDEADDEADu ? (copyBuffer ? 2u : 1u) : index;
}

// An existing name is kept and given new storage, which discards its contents. The capacity
// becomes exactly the size asked for, not the larger of old and new.
void DataBufferGLES::Allocate(size_t size, const void* data)
{
    GLApi& api = *m_Pool.Api();
    if (m_Name != 0)
        api.BufferData(m_Name, TargetIndex(), size, data, m_GLUsage);
    else
        m_Name = api.CreateBuffer(TargetIndex(), size, data, m_GLUsage);
    m_Capacity = size;
    m_AllocatedFrame = m_Pool.CurrentFrame();
    m_Allocated = true;
}

void DataBufferGLES::EnsureCapacity(size_t size)
{
    // Growing loses the old bytes, as Allocate is given no data. A buffer never allocated takes
    // the requested size even when its planned capacity was larger.
    if (!m_Allocated || m_Capacity < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_Allocated)
    {
        // A first write covering the whole buffer is done by the allocation itself. With capacity
        // 64, a 64-byte write at 0 takes one GL call, while a 32-byte write first reserves 64
        // bytes and then fills 32.
        if (offset == 0 && size == m_Capacity)
        {
            Allocate(size, data);
            m_UpdatedFrame = m_Pool.CurrentFrame();
            return;
        }
        Allocate(m_Capacity, nullptr);
    }
    // Null data just makes sure the storage exists, though the update stamp below is still set.
    if (data != nullptr)
        m_Pool.Api()->BufferSubData(m_Name, TargetIndex(), offset, size, data);
    m_UpdatedFrame = m_Pool.CurrentFrame();
}

void* DataBufferGLES::Map(size_t offset, size_t length, uint32_t access)
{
    if (!m_Allocated)
        Allocate(m_Capacity, nullptr);
    void* mapped = m_Pool.Api()->MapBuffer(m_Name, TargetIndex(), offset, length, access);
    // Kept for the unmap methods, which do not see the access bits: ending a read-only mapping
    // must not count as an update.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return mapped;
}

void DataBufferGLES::FlushMapped(size_t offset, size_t length)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        m_Pool.Api()->FlushMappedRange(m_Name, TargetIndex(), offset, length);
}

void DataBufferGLES::Unmap()
{
    m_Pool.Api()->UnmapBuffer(m_Name, TargetIndex());
    if (!m_ReadOnlyMapping)
        m_UpdatedFrame = m_Pool.CurrentFrame();
}

void DataBufferGLES::FlushMappedAndUnmap(size_t offset, size_t length)
{
    // Unmap sets the update stamp itself, hence the early return.
    if (!GetGraphicsCaps().gles.hasMapBufferRange)
    {
        Unmap();
        return;
    }
    m_Pool.Api()->FlushMappedRangeAndUnmap(m_Name, TargetIndex(), offset, length);
    if (!m_ReadOnlyMapping)
        m_UpdatedFrame = m_Pool.CurrentFrame();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t offset, size_t size)
{
    // The copy writes into existing storage, so the destination is given its full capacity first.
    if (!m_Allocated)
        Allocate(m_Capacity, nullptr);
    m_Pool.Api()->CopyBuffer(source.m_Name, m_Name, sourceOffset, offset, size);
    m_UpdatedFrame = m_Pool.CurrentFrame();
}

void DataBufferGLES::MarkUpdated()
{
    m_UpdatedFrame = m_Pool.CurrentFrame();
}
// IsInFlight looks at this stamp alone. A buffer the GPU reads without being marked would be taken
// for idle and could be rewritten or recycled too early.
void DataBufferGLES::MarkUsed()
{
    m_UsedFrame = m_Pool.CurrentFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // Last used in frame 12 with frame 10 completed and 12 current, the buffer is in flight; once
    // frame 12 completes it no longer is. A stamp beyond the current frame does not count.
    return m_UsedFrame > m_Pool.CompletedFrame() && m_UsedFrame <= m_Pool.CurrentFrame();
}

// The caller must drop its pointer afterwards: the pool may delete the buffer or hand it to
// someone else.
void DataBufferGLES::Release()
{
    m_Pool.Release(this);
}

// ---- DataBufferPool

DataBufferPool& DataBufferPool::Get()
{
    if (g_DataBufferPool == nullptr)
        g_DataBufferPool = new DataBufferPool();
    return *g_DataBufferPool;
}

void DataBufferPool::Shutdown()
{
    delete g_DataBufferPool;
    g_DataBufferPool = nullptr;
}

DataBufferPool::~DataBufferPool()
{
    // Only buffers the pool holds are deleted. Those still handed out refer back to the pool, so
    // they must be released before Shutdown.
    ReleaseUnused();
}

void DataBufferPool::ReleaseUnused()
{
    // Pending buffers are deleted without waiting for their frames; GL keeps the storage of a
    // deleted buffer until the commands already using it have finished.
    for (DataBufferGLES* buffer : m_Pending)
        delete buffer;
    m_Pending.clear();
    for (auto& list : m_Free)
    {
        for (auto& [capacity, buffer] : list)
            delete buffer;
        list.clear();
    }
    if (m_Api != nullptr && m_Api->glDeleteSync != nullptr)
        for (const Fence& fence : m_Fences)
            m_Api->glDeleteSync(static_cast<GLsync>(fence.sync));
    m_Fences.clear();
}

void DataBufferPool::SetApi(GLApi* api)
{
    m_Api = api;
    // The capabilities must be filled in before this call. If any of the three sync functions is
    // absent, AdvanceFrame counts frames instead.
    m_UseFences = api != nullptr && GetGraphicsCaps().gles.hasFenceSync && api->glFenceSync != nullptr &&
                  api->glClientWaitSync != nullptr && api->glDeleteSync != nullptr;
}

DataBufferGLES* DataBufferPool::Acquire(size_t size, int32_t usage, bool zero)
{
    if (usage >= 0 && usage < kGLBufferUsageCount)
    {
        auto& list = m_Free[usage];
        // Finds the smallest free buffer that is large enough.
        auto found = list.lower_bound(size);
        // Limits the waste to under half the request: 100 bytes accept a capacity of 100 to 149
        // and refuse 150. The integer arithmetic means that requests of 0 or 1 byte find no match
        // and get a new buffer.
        if (found != list.end() && found->first < size * 3 / 2)
        {
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            if (zero)
                m_Api->ZeroBuffer(buffer->Name(), buffer->TargetIndex(), buffer->Capacity());
            // A reused buffer still holds its previous owner's bytes unless zeroing was asked for.
            return buffer;
        }
    }
    return new DataBufferGLES(*this, size, usage, zero);
}

void DataBufferPool::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // An in-flight buffer must not enter the free lists, because Acquire does not check for
    // pending use.
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else if (buffer->Usage() >= 0 && buffer->Usage() < kGLBufferUsageCount)
        m_Free[buffer->Usage()].emplace(buffer->Capacity(), buffer);
    else
        delete buffer;
}

void DataBufferPool::AdvanceFrame()
{
    // Fences tell which frames the GPU has really finished. Without them the completed count moves
    // on by one a call, in step with the current frame, so a frame is taken as done after a fixed
    // number of calls.
    if (m_UseFences)
    {
        size_t signalled = 0;
        for (; signalled < m_Fences.size(); ++signalled)
        {
            const Fence& fence = m_Fences[signalled];
            // The zero timeout makes this a poll that does not stall the CPU. Fences are stored
            // oldest first, so the first one not yet signalled ends the search.
            if (m_Api->glClientWaitSync(static_cast<GLsync>(fence.sync), 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = fence.frame;
            m_Api->glDeleteSync(static_cast<GLsync>(fence.sync));
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + static_cast<std::ptrdiff_t>(signalled));
        // Has to come before m_CurrentFrame is raised: the fence follows the commands of the frame
        // now ending and carries its number, so when it signals, that frame and those before it
        // are complete.
        m_Fences.push_back(Fence{m_Api->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        // The last entry fills the gap, as order does not matter here; i stays put so that the
        // moved entry is tested too.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        m_Free[buffer->Usage()].emplace(buffer->Capacity(), buffer);
    }
    // Trimming walks all the free lists, so it is done on every tenth frame only.
    if (m_CurrentFrame % 10 == 0)
        Trim();
}

void DataBufferPool::Trim()
{
    for (auto& list : m_Free)
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            const float age = static_cast<float>(m_CurrentFrame - buffer->UsedFrame());
            // Large buffers are given up sooner, with size counted as extra age. At 30000 bytes
            // the bias is about 5, so roughly 54 frames since the last use are enough; from about
            // 300000 bytes it is capped at 50, leaving 9. A tiny buffer lasts about 59.
            const float sizeBias = std::min(static_cast<float>(buffer->Capacity()) * 0.00016666666f, 50.0f);
            if (age + sizeBias >= 59.0f && !buffer->IsInFlight())
            {
                delete buffer;
                // The iterator erase returns the next entry, which is why the loop header does not
                // advance.
                it = list.erase(it);
            }
            else
                ++it;
        }
}

size_t DataBufferPool::FreeCount(int32_t usage) const
{
    // Pending buffers are not counted, and a usage out of range answers 0.
    return usage >= 0 && usage < kGLBufferUsageCount ? m_Free[usage].size() : 0;
}
