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
