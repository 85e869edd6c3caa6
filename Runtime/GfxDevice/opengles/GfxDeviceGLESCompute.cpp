// GfxDeviceGLES's compute half: compute programs and their uniforms, compute
// buffers with append counters in a shared counter table, random-write
// targets, memory barriers and dispatches.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/core/EngineLog.h"

namespace
{
const char* const kGfxDeviceGLESComputeSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESCompute";
constexpr uint32_t kGfxDeviceGLESComputeError = 1;
constexpr uint32_t kGfxDeviceGLESComputeWarning = 512;
constexpr GLbitfield kGfxDeviceGLESBarrierBits[13] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};
constexpr int32_t kGfxDeviceGLESBarrierBufferUpdate = 8;
constexpr int32_t kGfxDeviceGLESBarrierAtomicCounter = 11;
constexpr int32_t kGfxDeviceGLESBarrierStorage = 12;
constexpr int32_t kGfxDeviceGLESBarrierCommand = 5;

// A compute program: the GL program name.
struct GfxDeviceGLESComputeProgram
{
    uint32_t program = 0;
};
} // namespace

void GfxDeviceGLES::IssueBarrierIfNeeded(int32_t kind, int64_t written)
{
    if (kind < 0 || kind >= 13 || m_LastBarrier[kind] >= written || m_Api.glMemoryBarrier == nullptr)
        return;
    m_Api.glMemoryBarrier(kGfxDeviceGLESBarrierBits[kind]);
    m_LastBarrier[kind] = m_BarrierCounter;
    ++m_BarrierCounter;
    m_PendingBarriers &= ~kGfxDeviceGLESBarrierBits[kind];
}

void GfxDeviceGLES::FlushBarriers()
{
    if (m_PendingBarriers != 0)
    {
        const uint32_t issue = m_PendingBarriers & m_AllowedBarriers;
        if (issue != 0 && m_Api.glMemoryBarrier != nullptr)
            m_Api.glMemoryBarrier(issue);
        for (int32_t kind = 0; kind < 13; ++kind)
            if ((issue & kGfxDeviceGLESBarrierBits[kind]) != 0)
            {
                m_LastBarrier[kind] = m_BarrierCounter;
                m_PendingBarriers &= ~kGfxDeviceGLESBarrierBits[kind];
            }
        ++m_BarrierCounter;
    }
    m_AllowedBarriers = 0x3C2F;
}

void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!GetGraphicsCaps().computeShadersSupported || code == nullptr || size == 0)
        return nullptr;
    const std::string source(reinterpret_cast<const char*>(code), size);
    uint32_t shader = m_Api.CompileShader(5, source.c_str());
    if (!m_Api.CheckShader(shader))
        return nullptr;
    uint32_t program = m_Api.CreateComputeProgram(shader);
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
                        "ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return nullptr;
    }
    return new GfxDeviceGLESComputeProgram{program};
}

void GfxDeviceGLES::DestroyComputeProgram(void*& program)
{
    auto* record = static_cast<GfxDeviceGLESComputeProgram*>(program);
    if (record != nullptr)
    {
        m_Api.DeleteProgram(record->program);
        delete record;
    }
    program = nullptr;
}

uint32_t GfxDeviceGLES::ComputeProgramName(const void* program) const
{
    return program != nullptr ? static_cast<const GfxDeviceGLESComputeProgram*>(program)->program : 0;
}

void GfxDeviceGLES::SetComputeUniform(void* program, const ComputeUniformGLES& uniform, const void* data, size_t size)
{
    const uint32_t name = ComputeProgramName(program);
    if (name == 0 || data == nullptr)
        return;
    const int64_t expected = int64_t{uniform.rows} * uniform.columns * uniform.arraySize;
    const int64_t given = static_cast<int64_t>(size / 4);
    if (given > expected)
        EngineLogFormat(
            kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeWarning,
            "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data "
            "is being discarded.",
            static_cast<int>(given), static_cast<int>(expected));
    else if (given < expected)
    {
        EngineLogFormat(
            kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
            "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
            static_cast<int>(given), static_cast<int>(expected));
        return;
    }
    const GLint location = uniform.location;
    const GLsizei count = uniform.arraySize;
    const auto* floats = static_cast<const GLfloat*>(data);
    const auto* ints = static_cast<const GLint*>(data);
    const auto* uints = static_cast<const GLuint*>(data);
    if (uniform.kind == 0 && uniform.rows == 1)
    {
        switch (uniform.columns)
        {
        case 1:
            m_Api.glProgramUniform1fv(name, location, count, floats);
            break;
        case 2:
            m_Api.glProgramUniform2fv(name, location, count, floats);
            break;
        case 3:
            m_Api.glProgramUniform3fv(name, location, count, floats);
            break;
        case 4:
            m_Api.glProgramUniform4fv(name, location, count, floats);
            break;
        default:
            break;
        }
    }
    else if (uniform.kind == 0)
    {
        const int32_t shape = uniform.rows * 10 + uniform.columns;
        switch (shape)
        {
        case 22:
            m_Api.glProgramUniformMatrix2fv(name, location, count, GL_FALSE, floats);
            break;
        case 33:
            m_Api.glProgramUniformMatrix3fv(name, location, count, GL_FALSE, floats);
            break;
        case 44:
            m_Api.glProgramUniformMatrix4fv(name, location, count, GL_FALSE, floats);
            break;
        case 23:
            m_Api.glProgramUniformMatrix2x3fv(name, location, count, GL_FALSE, floats);
            break;
        case 24:
            m_Api.glProgramUniformMatrix2x4fv(name, location, count, GL_FALSE, floats);
            break;
        case 32:
            m_Api.glProgramUniformMatrix3x2fv(name, location, count, GL_FALSE, floats);
            break;
        case 34:
            m_Api.glProgramUniformMatrix3x4fv(name, location, count, GL_FALSE, floats);
            break;
        case 42:
            m_Api.glProgramUniformMatrix4x2fv(name, location, count, GL_FALSE, floats);
            break;
        case 43:
            m_Api.glProgramUniformMatrix4x3fv(name, location, count, GL_FALSE, floats);
            break;
        default:
            break;
        }
    }
    else if (uniform.kind == 1)
    {
        switch (uniform.columns)
        {
        case 1:
            m_Api.glProgramUniform1iv(name, location, count, ints);
            break;
        case 2:
            m_Api.glProgramUniform2iv(name, location, count, ints);
            break;
        case 3:
            m_Api.glProgramUniform3iv(name, location, count, ints);
            break;
        case 4:
            m_Api.glProgramUniform4iv(name, location, count, ints);
            break;
        default:
            break;
        }
    }
    else
    {
        switch (uniform.columns)
        {
        case 1:
            m_Api.glProgramUniform1uiv(name, location, count, uints);
            break;
        case 2:
            m_Api.glProgramUniform2uiv(name, location, count, uints);
            break;
        case 3:
            m_Api.glProgramUniform3uiv(name, location, count, uints);
            break;
        case 4:
            m_Api.glProgramUniform4uiv(name, location, count, uints);
            break;
        default:
            break;
        }
    }
}

GfxDeviceGLES::ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(int32_t id)
{
    if (id == 0)
        return nullptr;
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? &found->second : nullptr;
}

void GfxDeviceGLES::CreateComputeBuffer(int32_t id, size_t count, size_t stride, uint32_t flags)
{
    if (!GetGraphicsCaps().computeShadersSupported || id == 0 || m_ComputeBuffers.count(id) != 0)
        return;
    ComputeBufferGLES record;
    record.count = static_cast<uint32_t>(count);
    record.stride = static_cast<uint32_t>(stride);
    record.flags = flags;
    record.data = DataBufferPool::Get().Acquire(count * stride, kGLBufferCompute, false);
    record.data->EnsureCapacity(count * stride);
    if ((flags & 6) != 0)
        record.counter = DataBufferPool::Get().Acquire(4, kGLBufferCompute, true);
    m_ComputeBuffers.emplace(id, record);
}

void GfxDeviceGLES::DestroyComputeBuffer(int32_t id)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr)
        return;
    for (ComputeBufferGLES*& owner : m_CounterSlotOwner)
        if (owner == record)
            owner = nullptr;
    for (int32_t& target : m_RandomWriteBuffers)
        if (target == id)
            target = 0;
    record->data->Release();
    if (record->counter != nullptr)
        record->counter->Release();
    m_ComputeBuffers.erase(id);
}

void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& [id, record] : m_ComputeBuffers)
    {
        record.data->Release();
        if (record.counter != nullptr)
            record.counter->Release();
    }
    m_ComputeBuffers.clear();
    if (m_CounterTable != nullptr)
        m_CounterTable->Release();
    m_CounterTable = nullptr;
    std::fill(std::begin(m_CounterSlotOwner), std::end(m_CounterSlotOwner), nullptr);
}

void GfxDeviceGLES::SetComputeBufferData(int32_t id, const void* data, size_t size, size_t offset)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || data == nullptr)
        return;
    const size_t capacity = static_cast<size_t>(record->count) * record->stride;
    // Writes stay inside the buffer.
    if (offset > capacity || size > capacity - offset)
        return;
    if (record->data->IsInFlight())
    {
        // Keep the bytes outside the written range: copy them into the fresh buffer.
        DataBufferGLES* fresh = DataBufferPool::Get().Acquire(capacity, kGLBufferCompute, false);
        fresh->EnsureCapacity(capacity);
        if (offset != 0 || size != capacity)
            fresh->CopyFrom(*record->data, 0, 0, capacity);
        record->data->Release();
        record->data = fresh;
    }
    else
        IssueBarrierIfNeeded(kGfxDeviceGLESBarrierBufferUpdate, record->written);
    record->data->Upload(offset, size, data);
    record->written = m_BarrierCounter;
}

void GfxDeviceGLES::GetComputeBufferData(int32_t id, void* destination, size_t size, size_t offset)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || destination == nullptr)
        return;
    const size_t capacity = static_cast<size_t>(record->count) * record->stride;
    if (offset > capacity || size > capacity - offset || size == 0)
        return;
    IssueBarrierIfNeeded(kGfxDeviceGLESBarrierBufferUpdate, record->written);
    const void* mapped = record->data->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(destination, mapped, size);
    record->data->Unmap();
}

void GfxDeviceGLES::SetComputeBufferCounter(int32_t id, uint32_t value)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->counter == nullptr)
        return;
    record->counter->Upload(0, 4, &value);
    if (record->slot >= 0 && m_CounterTable != nullptr)
        m_CounterTable->Upload(static_cast<size_t>(record->slot) * 4, 4, &value);
}

void* GfxDeviceGLES::GetNativeComputeBuffer(int32_t id)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->data->Name())) : nullptr;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, int32_t bufferID)
{
    if (index < 0 || index > 7)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeWarning,
                        "Random write target index out of bounds");
        return;
    }
    m_RandomWriteBuffers[index] = bufferID;
    m_RandomWriteHighIndex = std::max(m_RandomWriteHighIndex, index);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t index = 0; index <= m_RandomWriteHighIndex && index < 8; ++index)
        m_RandomWriteBuffers[index] = 0;
    m_RandomWriteHighIndex = -1;
}

void GfxDeviceGLES::BindStorageBuffer(int32_t id, int32_t binding, int32_t counterBinding, int32_t counterOffset,
                                      bool preUse, bool written)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr)
        return;
    if (binding != 2147483647 && binding >= 0)
        m_Api.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(binding), record->data->Name());
    if (preUse)
    {
        record->data->MarkUsed();
        if (record->written > m_LastBarrier[kGfxDeviceGLESBarrierStorage])
        {
            m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierStorage];
            if ((record->flags & 1) != 0)
                m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierCommand];
        }
    }
    if (written)
        record->written = m_BarrierCounter + 1;
    if (counterBinding < 0 || record->counter == nullptr)
        return;
    // The table has kCounterSlots slots of 4 bytes; an offset past it would
    // index outside the table.
    const int32_t slot = counterOffset / 4;
    if (counterOffset < 0 || slot >= kCounterSlots)
    {
        EngineLogFormat(kGfxDeviceGLESComputeSource, __LINE__, kGfxDeviceGLESComputeError,
                        "ComputeBuffer: counter offset %d is outside the counter table (%d slots)",
                        static_cast<int>(counterOffset), static_cast<int>(kCounterSlots));
        return;
    }
    if (m_CounterTable == nullptr)
        m_CounterTable = DataBufferPool::Get().Acquire(kCounterSlots * 4, kGLBufferCompute, true);
    ComputeBufferGLES* owner = m_CounterSlotOwner[slot];
    if (owner != nullptr && owner != record)
    {
        IssueBarrierIfNeeded(kGfxDeviceGLESBarrierAtomicCounter, owner->counterWritten + 1);
        owner->counter->CopyFrom(*m_CounterTable, static_cast<size_t>(slot) * 4, 0, 4);
        owner->slot = -1;
        m_CounterSlotOwner[slot] = nullptr;
    }
    if (m_CounterSlotOwner[slot] != record)
    {
        IssueBarrierIfNeeded(kGfxDeviceGLESBarrierAtomicCounter, record->counterWritten + 1);
        if (record->slot >= 0)
            m_CounterTable->CopyFrom(*m_CounterTable, static_cast<size_t>(record->slot) * 4,
                                     static_cast<size_t>(slot) * 4, 4);
        else
            m_CounterTable->CopyFrom(*record->counter, 0, static_cast<size_t>(slot) * 4, 4);
        if (record->slot >= 0)
            m_CounterSlotOwner[record->slot] = nullptr;
    }
    else if (record->counterWritten > m_LastBarrier[kGfxDeviceGLESBarrierAtomicCounter])
        m_PendingBarriers |= kGfxDeviceGLESBarrierBits[kGfxDeviceGLESBarrierAtomicCounter];
    record->counterWritten = m_BarrierCounter;
    record->slot = slot;
    record->counterOffset = counterOffset;
    record->counterBinding = counterBinding;
    m_CounterSlotOwner[slot] = record;
    m_Api.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(counterBinding), m_CounterTable->Name());
}

void GfxDeviceGLES::DispatchComputeProgram(void* program, uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t name = ComputeProgramName(program);
    if (name == 0 || m_Api.glDispatchCompute == nullptr)
        return;
    m_Api.UseProgram(name, false);
    for (int32_t index = 0; index <= m_RandomWriteHighIndex && index < 8; ++index)
        if (m_RandomWriteBuffers[index] != 0)
            BindStorageBuffer(m_RandomWriteBuffers[index], index, -1, 0, true, true);
    m_AllowedBarriers = 0x382C;
    FlushBarriers();
    m_Api.glDispatchCompute(x, y, z);
}

// ---- Indirect draws: the counts come from a compute buffer the GPU may have
// written, so the draw waits for those writes (the command barrier).

namespace
{
// GL's mode for a topology, 0 for one GL cannot draw (quads reach the device
// as triangles).
GLenum IndirectDrawMode(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return GL_TRIANGLES;
    case kPrimitiveTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case kPrimitiveLines:
        return GL_LINES;
    case kPrimitiveLineStrip:
        return GL_LINE_STRIP;
    case kPrimitivePoints:
        return GL_POINTS;
    default:
        return 0;
    }
}

constexpr size_t kArrayDrawArgumentBytes = 4 * sizeof(uint32_t);
constexpr size_t kIndexedDrawArgumentBytes = 5 * sizeof(uint32_t);
} // namespace

bool GfxDeviceGLES::BindDrawArguments(int32_t id, uint32_t offset, size_t argumentBytes)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->data == nullptr || !GetGraphicsCaps().gles.hasDrawIndirect)
        return false;
    const size_t size = size_t{record->count} * record->stride;
    if (offset % 4 != 0 || offset > size || size - offset < argumentBytes)
        return false;
    m_AllowedBarriers = 0x3C6F;
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, record->data->Name());
    return true;
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                        int32_t topology, int32_t argumentsBufferID, uint32_t argumentsOffset,
                                        VertexDeclaration* declaration, uint32_t channels)
{
    const GLenum mode = IndirectDrawMode(topology);
    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    const bool indexed = indices != nullptr && indices->Data() != nullptr;
    if (declaration == nullptr || mode == 0 || m_Api.glDrawArraysIndirect == nullptr ||
        m_Api.glDrawElementsIndirect == nullptr ||
        !BindDrawArguments(argumentsBufferID, argumentsOffset,
                           indexed ? kIndexedDrawArgumentBytes : kArrayDrawArgumentBytes))
        return;
    // The vertex count is on the GPU: the attributes cover the streams' buffers.
    SetVertexAttributes(channels, declaration, streams, 0, streamCount, 0);
    BeforeDrawCall();
    const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset));
    if (indexed)
    {
        m_Api.BindIndexBuffer(indices->Data()->Name());
        m_Api.glDrawElementsIndirect(mode, GL_UNSIGNED_SHORT, at);
        indices->Data()->MarkUsed();
    }
    else
        m_Api.glDrawArraysIndirect(mode, at);
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    GfxDeviceStats::Counters& counters = GetFrameStats().GetCounters();
    ++counters.drawCalls;
    ++counters.batches;
    m_ConstantBuffers->MarkUsed();
}

void GfxDeviceGLES::DrawNullGeometryIndirect(int32_t topology, int32_t bufferID, uint32_t offset)
{
    const GLenum mode = IndirectDrawMode(topology);
    if (mode == 0 || m_Api.glDrawArraysIndirect == nullptr ||
        !BindDrawArguments(bufferID, offset, kArrayDrawArgumentBytes))
        return;
    BeforeDrawCall();
    m_Api.glDrawArraysIndirect(mode, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    m_ConstantBuffers->MarkUsed();
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, int32_t bufferID,
                                                  uint32_t offset)
{
    const GLenum mode = IndirectDrawMode(topology);
    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    if (indices == nullptr || indices->Data() == nullptr || mode == 0 || m_Api.glDrawElementsIndirect == nullptr ||
        !BindDrawArguments(bufferID, offset, kIndexedDrawArgumentBytes))
        return;
    BeforeDrawCall();
    m_Api.BindIndexBuffer(indices->Data()->Name());
    m_Api.glDrawElementsIndirect(mode, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    indices->Data()->MarkUsed();
    m_ConstantBuffers->MarkUsed();
}
