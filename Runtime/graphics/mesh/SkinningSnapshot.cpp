/*
 * Runs the four-vertex blend and bone functions on a task and blend shapes the snapshot holds
 * itself. The constructor points the task at the snapshot's own shape copy, and the destructor
 * releases the task while that copy still exists.
 */
#include "Runtime/graphics/mesh/SkinningSnapshot.h"

#include "Runtime/graphics/mesh/BlendShapes.h"
#include "Runtime/graphics/mesh/SkinningTask.h"

SkinningSnapshot::SkinningSnapshot(SkinningTask* task, const BlendShapeData& shapes)
    : m_Task(task)
{
    // The sampled vertices always carry a normal (zero when the mesh has
    // none), so the shapes' normal deltas apply to it.
    m_Task->hasNormals = 1;
    if (m_Task->blendChannelCount > 0)
    {
        m_BlendShapes.vertices = shapes.vertices;
        m_BlendShapes.shapes = shapes.shapes;
        m_BlendShapes.channels = shapes.channels;
        m_BlendShapes.fullWeights = shapes.fullWeights;
        // Redirected to the member so the task does not depend on the caller's shapes.
        m_Task->blendShapes = &m_BlendShapes;
    }
    else
    {
        // Null makes DeformVertices skip blending.
        m_Task->blendShapes = nullptr;
    }
}

SkinningSnapshot::~SkinningSnapshot()
{
    ReleaseSkinningTask(m_Task);
}

uint32_t SkinningSnapshot::GetActiveBlendShapeCount() const
{
    return uint32_t(std::max(m_Task->blendChannelCount, 0));
}

float SkinningSnapshot::GetBlendShapeWeight(uint32_t index) const
{
    return index < GetActiveBlendShapeCount() ? m_Task->blendWeights[index] : 0.0f;
}

uint32_t SkinningSnapshot::GetBoneCount() const
{
    // Matrices without influences cannot move a vertex, so they count as no bones.
    return m_Task->boneInfluences != nullptr ? uint32_t(std::max(m_Task->boneCount, 0)) : 0u;
}

int32_t SkinningSnapshot::GetBonesPerVertex() const
{
    return m_Task->boneInfluences != nullptr ? m_Task->bonesPerVertex : 0;
}

void SkinningSnapshot::DeformVertices(const uint32_t vertexIndices[4], float positions[3][4], float normals[3][4]) const
{
    // Deltas are relative to the undeformed mesh, so they must be added before the bones move the
    // vertex.
    if (m_Task->blendShapes != nullptr)
        ApplyBlendShapesToVertices(*m_Task, vertexIndices, positions, normals);
    if (GetBoneCount() != 0)
        SkinChosenVertices(*m_Task, vertexIndices, positions, normals);
}
