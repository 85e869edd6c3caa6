/*
 * Holds each uniform block as bytes on the CPU and passes it to a pooled GL buffer when Commit
 * runs. Parameter writes only change the shadow and its dirty flag, so many writes between two
 * commits cost one upload. m_Keys and m_Entries grow together and are cleared together, so an
 * index found in one is valid in the other until Clear.
 */
#include "Runtime/GfxDevice/opengles/GLConstantBuffers.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"

namespace
{
uint32_t GLConstantBuffersKey(int32_t name, int32_t size)
{
    // Name 5 with size 64 gives 5 | (64 << 16) = 0x00400005.
    return static_cast<uint32_t>(name) | (static_cast<uint32_t>(size) << 16);
}
} // namespace

int32_t GLConstantBuffers::Find(int32_t name, int32_t size) const
{
    const uint32_t key = GLConstantBuffersKey(name, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t GLConstantBuffers::FindOrCreate(int32_t name, int32_t size, const void* data)
{
    if (size < 0)
        return -1;
    const int32_t found = Find(name, size);
    if (found >= 0)
    {
        if (data != nullptr)
        {
            std::memcpy(m_Entries[found].shadow.data(), data, static_cast<size_t>(size));
            m_Entries[found].dirty = true;
        }
        return found;
    }
    Entry entry;
    entry.shadow.assign(static_cast<size_t>(size), 0);
    if (data != nullptr)
        std::memcpy(entry.shadow.data(), data, static_cast<size_t>(size));
    // A new entry starts dirty even when it holds zeros, because its pooled buffer has not
    // received these bytes yet.
    entry.dirty = true;
    entry.buffer = DataBufferPool::Get().Acquire(static_cast<size_t>(size), kGLBufferConstant, false);
    m_Keys.push_back(GLConstantBuffersKey(name, size));
    m_Entries.push_back(std::move(entry));
    return static_cast<int32_t>(m_Entries.size()) - 1;
}

int32_t GLConstantBuffers::SetBindSlot(int32_t name, int32_t slot, int32_t size)
{
    const int32_t index = Find(name, size);
    if (index >= 0 && slot >= 0)
        m_Entries[index].slot = static_cast<int16_t>(slot);
    return index;
}

// Entries keep their buffer and shadow. Without a slot, Commit still uploads a dirty one but does
// not bind it, and MarkUsed skips it.
void GLConstantBuffers::ResetBindSlots()
{
    for (Entry& entry : m_Entries)
        entry.slot = -1;
}

void GLConstantBuffers::Write(int32_t index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || index >= static_cast<int32_t>(m_Entries.size()) || data == nullptr)
        return;
    // The test below subtracts offset only once it is known not to exceed the size, so the
    // unsigned difference cannot wrap.
    Entry& entry = m_Entries[index];
    // A member past the end of the block cannot be written.
    if (offset > entry.shadow.size() || size > entry.shadow.size() - offset)
        return;
    uint8_t* target = entry.shadow.data() + offset;
    if (std::memcmp(target, data, size) == 0)
        return;
    std::memcpy(target, data, size);
    entry.dirty = true;
}

void GLConstantBuffers::Commit()
{
    for (Entry& entry : m_Entries)
    {
        if (entry.dirty)
        {
            // The pool hands out buffers up to half again larger than asked:
            // the upload is the block's size, which is all the shadow holds.
            const size_t size = entry.shadow.size();
            if (entry.buffer->IsInFlight())
            {
                // Nothing needs copying from the old buffer, since the upload covers the whole
                // block.
                entry.buffer->Release();
                entry.buffer = DataBufferPool::Get().Acquire(size, kGLBufferConstant, false);
            }
            entry.buffer->Upload(0, size, entry.shadow.data());
            entry.dirty = false;
        }
        // Clean buffers are bound too, as the slot may have changed without a write.
        if (entry.slot >= 0)
            m_Api.BindUniformBuffer(entry.slot, entry.buffer->Name());
    }
}

void GLConstantBuffers::MarkUsed()
{
    for (Entry& entry : m_Entries)
        if (entry.slot >= 0)
            entry.buffer->MarkUsed();
}

void GLConstantBuffers::Clear()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr)
            entry.buffer->Release();
    m_Entries.clear();
    m_Keys.clear();
}
