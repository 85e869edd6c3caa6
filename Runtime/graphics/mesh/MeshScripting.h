#pragma once
// What the scripting interface's mesh calls do on the engine side, so that the
// natives stay argument conversion: channel arrays in and out, indices and
// triangles, the readable checks and their messages. Main thread.
//
// Channel element type (for channel 2): 0 selects float colours (16 bytes),
// any other value 4-byte colours. Other channels take float vectors whose
// dimension (2, 3 or 4) is passed separately.
#include <cstdint>
#include <vector>

class Mesh;

namespace MeshScripting
{
// A mesh made for a script: BaseObject label, a new instance ID, reset, then
// handed to bind (the caller joins its script object there, so the wrapper is
// in place when the mesh's on-loaded step runs), then loaded (mode 4).
Mesh* CreateMesh(void (*bind)(Mesh& mesh, void* userData) = nullptr, void* userData = nullptr);

// The channel's name in messages ("vertices" ... "tangents"); "" outside 0...7.
const char* ChannelName(int32_t channel);
// Bytes per element SetArrayForChannel reads for the channel; 0 where it sets
// nothing (an unknown channel, a texture-coordinate dimension outside 2...4).
uint32_t ChannelElementSize(int32_t channel, int32_t type, int32_t dimension);

void PrintErrorCantAccessMesh(const Mesh* mesh, int32_t channel);
void PrintErrorCantAccessMeshForIndices(const Mesh* mesh);
void PrintErrorBadSubmeshIndexTriangles(const Mesh* mesh);
void PrintErrorBadSubmeshIndexIndices(const Mesh* mesh);

// data may be null (the channel is removed); count is passed on unchanged.
void SetArrayForChannel(Mesh& mesh, int32_t channel, int32_t type, int32_t dimension, const void* data, uint32_t count);
// One element per vertex, converted from the channel; false when the
// dimension has no script vector type (no array).
bool ExtractVertexChannel(const Mesh& mesh, int32_t channel, int32_t type, int32_t dimension,
                          std::vector<uint8_t>& output, uint32_t& elementSize);
bool HasChannel(const Mesh& mesh, int32_t channel);
void GetIndices(const Mesh& mesh, int32_t subMesh, std::vector<int32_t>& output);
// Submesh -1 replaces every submesh by one. False when the mesh refused them.
bool SetTriangles(Mesh& mesh, int32_t subMesh, const int32_t* indices, uint32_t count, bool calculateBounds);
void RecalculateBounds(Mesh& mesh);
void RecalculateNormals(Mesh& mesh);
void SetSubMeshCount(Mesh& mesh, int32_t count);
} // namespace MeshScripting
