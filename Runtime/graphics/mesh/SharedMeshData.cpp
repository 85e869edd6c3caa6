/*
 * Builds a geometry block that is empty under a given label, or a copy of another block that
 * starts with a reference count of its own.
 */
#include "Runtime/graphics/mesh/SharedMeshData.h"

SharedMeshData::SharedMeshData(MemoryLabel label)
    : m_Label(label)
    , m_VertexData(label)
    , m_SubMeshes(label)
{
}

SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : ThreadSharedObject()
    , m_Label(other.m_Label)
    , m_VertexData(other.m_Label)
    , m_IndexBuffer(other.m_IndexBuffer)
    , m_SubMeshes(other.m_SubMeshes)
    , m_BindPoses(other.m_BindPoses)
    , m_BoneInfluences(other.m_BoneInfluences)
    , m_TwoBoneCache(other.m_TwoBoneCache)
    , m_OneBoneCache(other.m_OneBoneCache)
{
    // The initialiser only gave the vertex data its label; layout and bytes arrive here.
    m_VertexData.CopyConstruct(other.m_VertexData, other.m_VertexData.GetLabel());
}

SharedMeshData::~SharedMeshData() = default;
