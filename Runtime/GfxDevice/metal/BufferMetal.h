#pragma once
// BufferMetal: a mesh's vertex or index data (and, as ComputeBufferMetal,
// compute data) in an allocation of a scratch buffer of its own. A dynamic
// buffer written while the GPU may still read its allocation moves to a new
// one, carrying the old contents along, so the CPU never waits and the GPU
// never sees a half-written buffer. Device thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class BufferMetal : public GfxBuffer
{
public:
    BufferMetal(const GfxBufferDesc& desc, const void* data, bool compute);
    // A wrapper that points at memory another owner keeps (dynamic geometry):
    // bound from the buffer's start, never written through.
    explicit BufferMetal(const MetalScratchAllocation& external);
    ~BufferMetal() override;

    // A pointer to write size bytes at offset (size 0: to the end); null when
    // the range does not lie inside the buffer.
    uint8_t* LockForWrite(uint32_t offset, uint32_t size);
    // Copies n bytes (0: the whole buffer) in and stamps the buffer.
    void Write(const void* data, uint32_t n);
    void EndWrite();
    void Stamp();
    void SetLabel(const char* label);

    metal::Buffer* NativeBuffer() const { return m_Allocation.buffer; }
    uint32_t NativeOffset() const { return m_Allocation.offset; }
    uint8_t* Contents() const { return m_Allocation.contents; }
    uint32_t AllocatedSize() const { return m_Allocation.size; }
    bool IsDynamic() const { return m_Dynamic; }
    bool WasRenewed() const { return m_Renewed; }

protected:
    void ApplyLabel();

    MetalScratchAllocation m_Allocation;
    std::unique_ptr<MetalScratchBuffer> m_Scratch;
    uint32_t m_Size = 0; // the scratch buffer's minimum chunk size: all the buffer holds
    int64_t m_LockOffset = -1, m_LockSize = -1;
    bool m_Renewed = false;
    bool m_Dynamic = false;
    std::string m_Label;
};

class ComputeBufferMetal : public BufferMetal
{
public:
    ComputeBufferMetal(uint32_t size, bool hasCounter, int32_t id);
    ~ComputeBufferMetal() override = default;

    static constexpr uint32_t kCounterOffset = 4;
    bool HasCounter() const { return m_HasCounter; }
    metal::Ref<metal::CommandBuffer> lastWriter;
    metal::Ref<metal::CommandBuffer> counterWriter;
    bool gpuWritten = false;

private:
    bool m_HasCounter;
};
