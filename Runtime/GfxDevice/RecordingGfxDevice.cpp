/*
 * Carries out device operations in host memory and plain fields while logging each one's slot,
 * name and arguments. RecordCall runs first in the device operations here, so a log entry shows
 * what was asked for, not what came back. Buffers go from CreateBuffer, through an optional
 * BeginBufferWrite and EndBufferWrite pair, to DeleteBuffer, and m_Buffers tracks them so that the
 * destructor can free leftovers. One mutex guards both the call log and the copied draws; the
 * remaining state is touched without it.
 */
#include "Runtime/GfxDevice/RecordingGfxDevice.h"

#include <algorithm>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Declarations are plain records carrying their layout.
struct RecordingDeclaration
{
    VertexChannelLayout layout;
};
} // namespace

std::string RecordingArgumentText(int64_t value)
{
    return std::to_string(value);
}
std::string RecordingArgumentText(uint64_t value)
{
    return std::to_string(value);
}

// Six significant digits with trailing zeros dropped: 0.1f widened to double prints as 0.1, and
// 1234567.0 prints as 1.23457e+06, so close large values can read the same.
std::string RecordingArgumentText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

std::string RecordingArgumentText(const void* pointer)
{
    if (pointer == nullptr)
        return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return buffer;
}

std::string RecordingArgumentText(const char* text)
{
    return text != nullptr ? std::string("\"") + text + "\"" : "null";
}

std::string RecordingArgumentText(const DrawRange& r)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "{%u, %u, %u, %u, %u, %u, %u, %u}", r.topology, r.firstIndexByte,
                  r.indexCount, r.baseVertex, r.firstVertex, r.vertexCount, r.instanceCount, r.baseInstance);
    return buffer;
}

std::string RecordingArgumentText(const GfxBufferDesc& d)
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "{%" PRIu64 ", %u, %u, %" PRIu64 "}", d.size, d.kind, d.usage, d.extra);
    return buffer;
}

std::string RecordingArgumentText(const GfxRect& r)
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "{%d, %d, %d, %d}", r.x, r.y, r.width, r.height);
    return buffer;
}

RecordingGfxDevice::RecordingGfxDevice()
{
    m_Renderer = kGfxRendererNull;
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // Shared resources and declarations go while this class's overrides are still in reach: once a
    // base destructor runs, virtual calls no longer arrive at the derived versions.
    ReleaseSharedDeviceResources();
    m_Declarations.Clear();
    // Buffers the tests left behind.
    while (!m_Buffers.IsEmpty())
    {
        auto* buffer = static_cast<RecordingGfxBuffer*>(m_Buffers.First());
        // Unregistering first is what moves First() on to the next buffer and ends the loop.
        // Deleting directly, not through DeleteBuffer, leaves the log and m_MappedBufferDeletes
        // untouched.
        m_Buffers.Unregister(buffer);
        delete buffer;
    }
    FreeRenderSurface(m_BackBufferColor);
    FreeRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

std::vector<RecordedGfxCall> RecordingGfxDevice::Calls() const
{
    std::lock_guard<std::mutex> lock(m_CallMutex);
    return m_Calls;
}

std::vector<RecordedGfxCall> RecordingGfxDevice::CallsOf(int32_t slot) const
{
    std::lock_guard<std::mutex> lock(m_CallMutex);
    std::vector<RecordedGfxCall> result;
    for (const RecordedGfxCall& call : m_Calls)
    {
        if (call.slot == slot)
            result.push_back(call);
    }
    return result;
}

std::vector<RecordedGfxCall> RecordingGfxDevice::CallsOf(std::initializer_list<int32_t> slots) const
{
    std::lock_guard<std::mutex> lock(m_CallMutex);
    std::vector<RecordedGfxCall> result;
    for (const RecordedGfxCall& call : m_Calls)
    {
        if (std::find(slots.begin(), slots.end(), call.slot) != slots.end())
            result.push_back(call);
    }
    return result;
}

// Takes no lock of its own: CallsOf locks m_CallMutex, and a std::mutex must not be locked twice
// by one thread.
size_t RecordingGfxDevice::CountOf(int32_t slot) const
{
    return CallsOf(slot).size();
}

// Empties the calls and the draws together. Buffers, active targets, statistics and the
// mapped-buffer counters keep their values.
void RecordingGfxDevice::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_CallMutex);
    m_Calls.clear();
    m_Draws.clear();
}

// The cache deals in opaque VertexDeclaration pointers; the object behind them is a
// RecordingDeclaration, and DestroyVertexDeclaration must cast back to that same type for delete
// to be correct.
VertexDeclaration* RecordingGfxDevice::Declarations::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return reinterpret_cast<VertexDeclaration*>(new RecordingDeclaration{layout});
}

void RecordingGfxDevice::Declarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete reinterpret_cast<RecordingDeclaration*>(declaration);
}

namespace
{
// Keeps a copy of each new description and returns the earlier copy when the same bytes come
// again, so equal descriptions give equal pointers. The byte ahead of each record holds its size,
// which therefore must stay below 256. Padding bytes take part in the comparison. Growing the
// vector moves only the owning pointers, not the arrays, so addresses handed out earlier stay
// valid.
template <typename Desc>
const Desc* RecordingKeepState(std::vector<std::unique_ptr<uint8_t[]>>& states, const Desc& desc)
{
    for (const auto& state : states)
    {
        // The size first: a shorter record of another kind must not be read past.
        if (state[0] == sizeof(Desc) && std::memcmp(state.get() + 1, &desc, sizeof(Desc)) == 0)
            return reinterpret_cast<const Desc*>(state.get() + 1);
    }
    auto copy = std::make_unique<uint8_t[]>(sizeof(Desc) + 1);
    copy[0] = static_cast<uint8_t>(sizeof(Desc));
    std::memcpy(copy.get() + 1, &desc, sizeof(Desc));
    states.push_back(std::move(copy));
    return reinterpret_cast<const Desc*>(states.back().get() + 1);
}
} // namespace

// The description has no text overload, so the log holds its address rather than its fields. The
// returned state belongs to m_States and must not be deleted by the caller. The depth, stencil and
// raster versions work the same way.
const DeviceBlendState* RecordingGfxDevice::CreateBlendState(const BlendStateDesc& desc)
{
    RecordCall(kSlot_CreateBlendState, "CreateBlendState", std::forward_as_tuple(desc));
    return reinterpret_cast<const DeviceBlendState*>(RecordingKeepState(m_States, desc));
}

const DeviceDepthState* RecordingGfxDevice::CreateDepthState(const DepthStateDesc& desc)
{
    RecordCall(kSlot_CreateDepthState, "CreateDepthState", std::forward_as_tuple(desc));
    return reinterpret_cast<const DeviceDepthState*>(RecordingKeepState(m_States, desc));
}

const DeviceStencilState* RecordingGfxDevice::CreateStencilState(const StencilStateDesc& desc)
{
    RecordCall(kSlot_CreateStencilState, "CreateStencilState", std::forward_as_tuple(desc));
    return reinterpret_cast<const DeviceStencilState*>(RecordingKeepState(m_States, desc));
}

const DeviceRasterState* RecordingGfxDevice::CreateRasterState(const RasterStateDesc& desc)
{
    RecordCall(kSlot_CreateRasterState, "CreateRasterState", std::forward_as_tuple(desc));
    return reinterpret_cast<const DeviceRasterState*>(RecordingKeepState(m_States, desc));
}

void RecordingGfxDevice::SetSRGBWrite(bool enabled)
{
    RecordCall(kSlot_SetSRGBWrite, "SetSRGBWrite", std::forward_as_tuple(enabled));
    m_SRGBWrite = enabled;
}

bool RecordingGfxDevice::GetSRGBWrite()
{
    RecordCall(kSlot_GetSRGBWrite, "GetSRGBWrite", std::forward_as_tuple());
    return m_SRGBWrite;
}

void RecordingGfxDevice::SetInvertWinding(bool invert)
{
    RecordCall(kSlot_SetInvertWinding, "SetInvertWinding", std::forward_as_tuple(invert));
    m_InvertWinding = invert;
}

void RecordingGfxDevice::SetForcedCullMode(int32_t mode)
{
    RecordCall(kSlot_SetForcedCullMode, "SetForcedCullMode", std::forward_as_tuple(mode));
    m_ForcedCullMode = mode;
}

// Answers from the m_ActiveStages mask: stage 3 tests bit value 8. The range check comes before
// the shift because shifting a 32-bit value by a negative count, or by 32 and more, is undefined.
bool RecordingGfxDevice::IsShaderActive(int32_t stage)
{
    RecordCall(kSlot_IsShaderActive, "IsShaderActive", std::forward_as_tuple(stage));
    return stage >= 0 && stage < 32 && (m_ActiveStages & (1u << stage)) != 0;
}

// The new buffer starts zero-filled, so null initialData leaves zeros to read. With data given,
// desc.size bytes are read from it. The buffer stays registered until DeleteBuffer or the device's
// destructor.
GfxBuffer* RecordingGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t mode)
{
    RecordCall(kSlot_CreateBuffer, "CreateBuffer", std::forward_as_tuple(desc, initialData, mode));
    auto* buffer = new RecordingGfxBuffer(desc);
    if (initialData != nullptr && desc.size != 0)
        std::memcpy(buffer->m_Data.data(), initialData, desc.size);
    m_Buffers.Register(buffer);
    return buffer;
}

// Replaces the whole content: data must supply as many bytes as the buffer holds, since there is
// no size argument. The flags are only logged.
void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    RecordCall(kSlot_UpdateBuffer, "UpdateBuffer", std::forward_as_tuple(buffer, data, flags));
    auto* host = static_cast<RecordingGfxBuffer*>(buffer);
    if (host != nullptr && data != nullptr && !host->m_Data.empty())
        std::memcpy(host->m_Data.data(), data, host->m_Data.size());
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    RecordCall(kSlot_BeginBufferWrite, "BeginBufferWrite", std::forward_as_tuple(buffer, offset, size));
    auto* host = static_cast<RecordingGfxBuffer*>(buffer);
    // Comparing size with what remains after offset avoids the overflow that offset + size could
    // have. In a 64-byte buffer at offset 48, 16 bytes are granted and 17 give null, with the
    // mapped flag left as it was.
    if (host == nullptr || offset > host->m_Data.size() || size > host->m_Data.size() - offset)
        return nullptr;
    host->m_WriteOffset = offset;
    host->m_Mapped = true;
    return host->m_Data.data() + offset;
}

void RecordingGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    RecordCall(kSlot_EndBufferWrite, "EndBufferWrite", std::forward_as_tuple(buffer, bytesWritten));
    if (auto* host = static_cast<RecordingGfxBuffer*>(buffer))
    {
        host->m_LastBytesWritten = bytesWritten;
        host->m_Mapped = false;
    }
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    RecordCall(kSlot_DeleteBuffer, "DeleteBuffer", std::forward_as_tuple(buffer));
    if (buffer == nullptr)
        return;
    // The flag has to be read before the buffer is freed. The delete goes ahead either way; the
    // counter is how a test learns of it.
    if (static_cast<RecordingGfxBuffer*>(buffer)->m_Mapped)
        ++m_MappedBufferDeletes;
    m_Buffers.Unregister(buffer);
    delete static_cast<RecordingGfxBuffer*>(buffer);
}

VertexDeclaration* RecordingGfxDevice::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    RecordCall(kSlot_GetVertexDeclaration, "GetVertexDeclaration", std::forward_as_tuple(layout));
    return m_Declarations.GetVertexDeclaration(layout);
}

void RecordingGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                     const DrawRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                     uint32_t channels)
{
    RecordCall(kSlot_DrawBuffers, "DrawBuffers",
               std::forward_as_tuple(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels));
    GfxDeviceStats::Counters& counters = m_Stats.GetCounters();
    // Statistics and the mapped check run even with m_LogCalls off; only the copy of the draw
    // below is skipped then.
    ++counters.drawCalls;
    counters.drawRanges += rangeCount;
    for (int32_t i = 0; streams != nullptr && i < streamCount; ++i)
    {
        // Counted per stream, so one draw with two mapped streams adds two.
        const auto* host = static_cast<const RecordingGfxBuffer*>(streams[i].buffer);
        if (host != nullptr && host->m_Mapped)
            ++m_MappedBufferDraws;
    }
    if (!m_LogCalls)
        return;
    // The stream and range arrays are copied because they belong to the caller. Buffers and the
    // declaration are kept as pointers, so a recorded draw doesn't extend their life.
    RecordedDraw draw;
    draw.indexBuffer = indexBuffer;
    if (streams != nullptr && streamCount > 0)
        draw.streams.assign(streams, streams + streamCount);
    if (ranges != nullptr && rangeCount > 0)
        draw.ranges.assign(ranges, ranges + rangeCount);
    draw.declaration = declaration;
    draw.channels = channels;
    {
        std::lock_guard<std::mutex> lock(m_CallMutex);
        m_Draws.push_back(std::move(draw));
    }
}

size_t RecordingGfxDevice::GetRenderSurfaceRecordSize(bool isColor)
{
    RecordCall(kSlot_GetRenderSurfaceRecordSize, "GetRenderSurfaceRecordSize", std::forward_as_tuple(isColor));
    return isColor ? m_ColorRecordSize : m_DepthRecordSize;
}

RenderSurfaceBase* RecordingGfxDevice::GetActiveRenderColorSurface(int32_t index)
{
    RecordCall(kSlot_GetActiveRenderColorSurface, "GetActiveRenderColorSurface", std::forward_as_tuple(index));
    // colorCount is stored as ApplyRenderTargets received it, without clamping, so the array bound
    // needs its own check.
    if (index < 0 || index >= m_ActiveTargets.colorCount || index >= kMaxColorRenderTargets)
        return nullptr;
    return m_ActiveTargets.color[index];
}

RenderSurfaceBase* RecordingGfxDevice::GetActiveRenderDepthSurface()
{
    RecordCall(kSlot_GetActiveRenderDepthSurface, "GetActiveRenderDepthSurface", std::forward_as_tuple());
    return m_ActiveTargets.depth;
}

int32_t RecordingGfxDevice::GetActiveRenderTargetCount()
{
    RecordCall(kSlot_GetActiveRenderTargetCount, "GetActiveRenderTargetCount", std::forward_as_tuple());
    return m_ActiveTargets.colorCount;
}

bool RecordingGfxDevice::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format)
{
    RecordCall(kSlot_CreateColorSurfaceObject, "CreateColorSurfaceObject", std::forward_as_tuple(surface, format));
    return m_SurfaceObjectsSucceed;
}

bool RecordingGfxDevice::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat)
{
    RecordCall(kSlot_CreateDepthSurfaceObject, "CreateDepthSurfaceObject", std::forward_as_tuple(surface, depthFormat));
    return m_SurfaceObjectsSucceed;
}

bool RecordingGfxDevice::IsReadyToRender()
{
    RecordCall(kSlot_IsReadyToRender, "IsReadyToRender", std::forward_as_tuple());
    return true;
}

void RecordingGfxDevice::BeginFrame()
{
    RecordCall(kSlot_BeginFrame, "BeginFrame", std::forward_as_tuple());
    m_InsideFrame = true;
}

void RecordingGfxDevice::EndFrame()
{
    RecordCall(kSlot_EndFrame, "EndFrame", std::forward_as_tuple());
    m_InsideFrame = false;
}

bool RecordingGfxDevice::IsValidState()
{
    RecordCall(kSlot_IsValidState, "IsValidState", std::forward_as_tuple());
    return true;
}

DynamicVBO* RecordingGfxDevice::CreateDynamicVBO()
{
    RecordCall(kSlot_CreateDynamicVBO, "CreateDynamicVBO", std::forward_as_tuple());
    return new GenericDynamicVBO(this, m_DrawsQuads);
}

// Stores the setup without checking it; the colour and depth checks are in SetRenderTargets. The
// surfaces are held by pointer and must outlive their time as active targets.
void RecordingGfxDevice::ApplyRenderTargets(const RenderTargetSetup& setup)
{
    RecordCall(kSlot_ApplyRenderTargets, "ApplyRenderTargets", std::forward_as_tuple(setup));
    m_ActiveTargets = setup;
}
