#pragma once
// MeshDrawRecord: what a mesh render node carries to its draw, holding counted
// references to the mesh's shared data and rendering data, so that a later
// change or upload of the mesh never alters a draw already queued. It never
// uploads. Release drops every reference (the node's clean-up calls it).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Mesh;
class MeshVertexFormat;
class SharedMeshData;
class SharedMeshRenderingData;
struct MeshBuffers;

class MeshDrawRecord
{
public:
    explicit MeshDrawRecord(Mesh& mesh);
    ~MeshDrawRecord();
    MeshDrawRecord(const MeshDrawRecord&) = delete;
    MeshDrawRecord& operator=(const MeshDrawRecord&) = delete;

    void Release();
    bool PrepareVertexBuffers(uint32_t requestedChannels, MeshBuffers& buffers, bool append) const;
    // The submesh index is clamped to the last submesh; strips or quads are
    // drawn from their triangle copy by the bound program's tessellation stages.
    bool GetSubMeshDrawRange(uint32_t requestedChannels, uint32_t subMesh, MeshBuffers& buffers, DrawRange& range,
                             bool append) const;
    MeshVertexFormat* GetVertexFormat() const;

private:
    SharedMeshData* m_SharedData = nullptr;
    SharedMeshRenderingData* m_RenderingData = nullptr;
};
