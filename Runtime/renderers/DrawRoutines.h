#pragma once
// Drawing helpers shared by render paths: the guarded procedural draws that
// command buffers execute, and the line vertex layout that line and trail
// render nodes are drawn with (LineRenderer::DrawRenderNode). Main thread (or
// the device's thread).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Matrix4x4f;
class Mesh;
class MeshVertexFormat;
class RenderNodeQueue;
struct MeshBuffers;
struct VertexDeclaration;

// One subset of a mesh from buffers the mesh prepared. The subset index is
// clamped to the mesh's subsets (0 without any); an empty range draws
// nothing. Strips and quads come from their triangle copy when the bound
// program's tessellation stages need it.
void DrawMeshSubsetWithBuffers(GfxDevice& device, const MeshBuffers& buffers, const Mesh& mesh, uint32_t channels,
                               int32_t subset);
// Prepares the mesh's buffers for the channels (with the override format's
// declaration when one is given) and draws the subset; nothing when the mesh
// has no buffers.
void DrawMeshSubset(GfxDevice& device, uint32_t channels, Mesh& mesh, int32_t subset,
                    MeshVertexFormat* formatOverride = nullptr);
// Draws one subset, or every subset in order for -1, with the matrix as the
// world matrix; the device's world matrix is saved once before and restored
// once after.
void DrawMeshWithMatrix(GfxDevice& device, uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subset);
// Devices that cannot draw from a mesh's own buffers mid-pass (renderer IDs
// 16 and 18) draw a copy of its vertices and 16-bit indices from a
// dynamic-buffer chunk; every other device draws subset 0 from the mesh's
// buffers. A mesh without indices draws nothing.
void DrawMeshThroughDynamicVBO(GfxDevice& device, uint32_t channels, Mesh& mesh, MeshVertexFormat& format);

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
