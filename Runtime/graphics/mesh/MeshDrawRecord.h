#pragma once
// MeshDrawRecord: what a mesh render node carries to its draw, holding counted
// references to the mesh's shared data and rendering data, so that a later
// change or upload of the mesh never alters a draw already queued. It never
// uploads. Release drops every reference (the node's clean-up calls it).
// A renderer's additional-streams mesh is held the same way: its streams are
// drawn after the mesh's own, read through its vertex format as the second
// format of the declaration.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Mesh;
class MeshVertexFormat;
class SharedMeshData;
class SharedMeshRenderingData;
struct MeshBuffers;

// What a dynamic batch takes of one submesh: the CPU copy of the mesh's
// vertices (one interleaved stream) and of the submesh's indices.
struct MeshBatchGeometry
{
    BatchMeshSource source;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;     // the submesh's vertex range
    uint32_t meshVertexCount = 0; // the whole mesh's, for the batching limits
    // The same for meshes whose vertices are laid out alike: one vertex
    // declaration draws all of them.
    const void* layout = nullptr;
    bool batchingFlag = false;
};

class MeshDrawRecord
{
public:
    explicit MeshDrawRecord(Mesh& mesh, Mesh* additional = nullptr);
    ~MeshDrawRecord();
    MeshDrawRecord(const MeshDrawRecord&) = delete;
    MeshDrawRecord& operator=(const MeshDrawRecord&) = delete;

    void Release();
    // A replacement buffer takes stream 0's place (a skinned copy of the
    // mesh's vertices); an extra buffer, when the set has room, follows the
    // mesh's streams with stream 0's stride and reaches the shader as the
    // Normal channel (last frame's skinned positions). Default streams for
    // required channels come last, as the declaration numbers them.
    bool PrepareVertexBuffers(uint32_t requestedChannels, MeshBuffers& buffers, bool append,
                              GfxBuffer* replacement = nullptr, GfxBuffer* extra = nullptr) const;
    // The submesh index is clamped to the last submesh; strips or quads are
    // drawn from their triangle copy by the bound program's tessellation stages.
    bool GetSubMeshDrawRange(uint32_t requestedChannels, uint32_t subMesh, MeshBuffers& buffers, DrawRange& range,
                             bool append, GfxBuffer* replacement = nullptr, GfxBuffer* extra = nullptr) const;
    MeshVertexFormat* GetVertexFormat() const;
    // The mesh's submesh table as it was when the record was made; null and 0
    // without one.
    const SubMesh* GetSubMeshes(int32_t& count) const;
    // Whether two records draw from the same mesh data and buffers.
    bool SharesDataWith(const MeshDrawRecord& other) const
    {
        return m_SharedData == other.m_SharedData && m_RenderingData == other.m_RenderingData &&
               m_AdditionalRenderingData == other.m_AdditionalRenderingData;
    }
    bool HasAdditionalStreams() const { return m_AdditionalRenderingData != nullptr; }
    // False (geometry empty) when the mesh keeps no CPU copy of its vertices,
    // spreads them over several streams or has no submeshes; the submesh
    // index is clamped to the last submesh.
    bool GetBatchGeometry(uint32_t subMesh, MeshBatchGeometry& geometry) const;

private:
    SharedMeshData* m_SharedData = nullptr;
    SharedMeshRenderingData* m_RenderingData = nullptr;
    SharedMeshData* m_AdditionalSharedData = nullptr;
    SharedMeshRenderingData* m_AdditionalRenderingData = nullptr;
};
