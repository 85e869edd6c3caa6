#pragma once
// SharedMeshData: the geometry of one mesh-like asset (vertex data, the 16-bit
// index buffer, submeshes, bind poses, bone influences and the derived skin
// caches), shared by reference count between the owner, render nodes, jobs
// and the render thread. A block with more than one reference is never
// written: writers copy it first (Mesh::UnshareMeshData).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/graphics/mesh/VertexData.h"
#include "Runtime/math/Matrix4x4.h"

struct BoneInfluence
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};
};
static_assert(sizeof(BoneInfluence) == 32);

struct BoneInfluence2
{
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};

class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemoryLabel label);
    // Copies everything, each array keeping its label; the vertex data gets the
    // same layout and a byte copy of its block.
    SharedMeshData(const SharedMeshData& other);
    ~SharedMeshData() override;

    MemoryLabel GetLabel() const { return m_Label; }
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(m_IndexBuffer.size() / 2); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }
    uint16_t* GetIndices() { return reinterpret_cast<uint16_t*>(m_IndexBuffer.data()); }

    MemoryLabel m_Label;
    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer{kMemVertexData};
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPoses{kMemVertexData};
    dynamic_array<BoneInfluence> m_BoneInfluences{kMemVertexData};
    dynamic_array<BoneInfluence2> m_TwoBoneCache{kMemVertexData};
    dynamic_array<int32_t> m_OneBoneCache{kMemVertexData};
};

// The first fault of the index data as a stored mesh may hold it: an odd byte
// count, a submesh range outside the index buffer (or the fault
// subMeshProblem finds in a submesh, null for none), an index past the
// vertices. Null when the indices are sound.
template <typename TSubMeshCheck>
const char* FindStoredIndexProblem(const SharedMeshData& data, TSubMeshCheck subMeshProblem)
{
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    if (indexBytes % 2 != 0)
        return "the index buffer has an odd byte count";
    for (const SubMesh& subMesh : data.m_SubMeshes)
    {
        const uint64_t first = static_cast<uint32_t>(subMesh.firstByte);
        const uint64_t end = first + 2u * uint64_t(static_cast<uint32_t>(subMesh.indexCount));
        if (first % 2 != 0 || end > indexBytes)
            return "a submesh range lies outside the index buffer";
        if (const char* problem = subMeshProblem(subMesh))
            return problem;
    }
    const uint32_t vertexCount = data.GetVertexCount();
    const uint16_t* indices = data.GetIndices();
    for (uint32_t i = 0; i < data.GetIndexCount(); ++i)
    {
        if (indices[i] >= vertexCount)
            return "an index refers past the vertices";
    }
    return nullptr;
}
