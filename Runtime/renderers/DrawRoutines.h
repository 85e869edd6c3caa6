#pragma once
// Drawing helpers shared by render paths: the guarded procedural draws that
// command buffers execute, and the draws of line and trail render nodes from
// their shared dynamic-buffer chunk. Main thread (or the device's thread).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class RenderNodeQueue;
struct VertexDeclaration;

// Draws vertexCount vertices without vertex buffers. More than one instance
// on a device without instancing logs "Can't do instanced
// Graphics.DrawProcedural" and draws nothing.
void DrawProcedural(GfxDevice& device, int32_t topology, int32_t vertexCount, int32_t instanceCount);
// Draws with arguments read from a device buffer (bufferID 0: none). Refused
// with a logged error without instancing or indirect draws, or without a
// buffer.
void DrawProceduralIndirect(GfxDevice& device, int32_t topology, int32_t bufferID, uint32_t offset);

// The line vertex layout (position, colour, first UV; channel mask 13).
constexpr uint32_t kLineVertexChannels = (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
VertexChannelLayout GetLineVertexLayout();

// One draw of the node's LineRenderData range (stride 24) from its chunk.
// Nodes without line data draw nothing.
void DrawLineRenderNode(GfxDevice& device, RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels);
// One draw of count nodes' ranges, all from the first node's chunk (the
// renderers of a camera pass share one chunk). The ranges live on the stack
// below 100 nodes.
void DrawLineRenderNodesBatched(GfxDevice& device, RenderNodeQueue& queue, const uint32_t* nodeIndices, int32_t count,
    uint32_t channels);
