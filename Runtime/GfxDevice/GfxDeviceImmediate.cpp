// Immediate-mode drawing: vertices go straight into a chunk of the device's
// DynamicVBO and are drawn when the primitive ends. A primitive of any length
// is split every 768 vertices; a triangle strip continues in the next chunk
// with its last two vertices.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/core/EngineLog.h"

namespace
{
void ImmediateOpenChunk(ImmediateModeState& state)
{
    state.chunk = DynamicVBOChunkHandle();
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*state.device);
    if (vbo.GetChunk(sizeof(ImmediateVertexData), kImmediateChunkVertices, 0, state.kind, state.chunk))
        state.writePointer = static_cast<uint8_t*>(state.chunk.vertexPointer);
    else
        state.writePointer = nullptr;
}

void ImmediateEmit(ImmediateModeState& state, const ImmediateVertexData& vertex)
{
    std::memcpy(state.writePointer, &vertex, sizeof(vertex));
    state.writePointer += sizeof(vertex);
    ++state.vertexCount;
}
} // namespace

void GfxDevice::ImmediateBeginEx(int32_t kind, int32_t channelMask, bool drawWithoutPass)
{
    ImmediateModeState& state = *m_Immediate;
    if (state.writePointer != nullptr)
        return;
    state.channelMask = channelMask == -1 ? 127 : channelMask;
    state.kind = kind;
    state.drawWithoutPass = drawWithoutPass;
    state.vertexCount = 0;
    ImmediateOpenChunk(state);
    state.ResetCurrentVertex();
}

void GfxDevice::ImmediateBegin(int32_t kind, int32_t channelMask)
{
    ImmediateBeginEx(kind, channelMask, false);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState& state = *m_Immediate;
    if (state.writePointer == nullptr)
        return;
    state.current.position[0] = x;
    state.current.position[1] = y;
    state.current.position[2] = z;
    ImmediateEmit(state, state.current);
    const int32_t n = state.vertexCount;
    if (n < kImmediateChunkVertices - 1)
        return;
    if (n == kImmediateChunkVertices - 1 && state.kind == kPrimitiveTriangleStrip)
        state.saved = state.current;
    if (n != kImmediateChunkVertices)
        return;
    ImmediateEnd();
    ImmediateOpenChunk(state);
    if (state.writePointer != nullptr && state.kind == kPrimitiveTriangleStrip)
    {
        ImmediateEmit(state, state.saved);
        ImmediateEmit(state, state.current);
        state.vertexCount = 2;
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* n = m_Immediate->current.normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* c = m_Immediate->current.color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (float* t : m_Immediate->current.texCoords)
    {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (static_cast<uint32_t>(unit) >= 4)
        return;
    float* t = m_Immediate->current.texCoords[unit];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    ImmediateModeState& state = *m_Immediate;
    if (state.writePointer == nullptr)
        return;
    const int32_t n = state.vertexCount;
    const int32_t primitives = PrimitiveCountForTopology(state.kind, n);
    bool error = false;
    if (!state.drawWithoutPass && !IsShaderActive(kShaderStageVertex))
    {
        VELTO_LOG_ERROR("GL.End requires material.SetPass before!");
        error = true;
    }
    VertexChannelLayout layout = state.layout;
    VertexDeclaration* declaration = GetVertexDeclaration(layout);
    DynamicVBO& vbo = DynamicVBOInstance(*this);
    vbo.ReleaseChunk(state.chunk, static_cast<uint32_t>(n), 0);
    if (primitives > 0 && !error)
        vbo.DrawChunk(state.chunk, static_cast<uint32_t>(state.channelMask), 127u, declaration, nullptr, 0);
    state.chunk = DynamicVBOChunkHandle();
    state.writePointer = nullptr;
    state.vertexCount = 0;
}

int32_t PrimitiveCountForTopology(int32_t topology, int32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return n / 3;
    case kPrimitiveTriangleStrip:
        return n > 2 ? n - 2 : 0;
    case kPrimitiveQuads:
        return n / 4;
    case kPrimitiveLines:
        return n / 2;
    case kPrimitiveLineStrip:
        return n > 1 ? n - 1 : 0;
    case kPrimitivePoints:
        return n;
    default:
        return 0;
    }
}

GfxRect FlipRectInTarget(const GfxRect& rect, int32_t targetHeight)
{
    const int32_t d = targetHeight - rect.y;
    const int32_t b = d - rect.height;
    GfxRect out = rect;
    out.y = std::max(0, std::min(b, d));
    out.height = std::max(0, std::max(b, d) - out.y);
    return out;
}
