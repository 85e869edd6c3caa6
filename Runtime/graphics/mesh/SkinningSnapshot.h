#pragma once
// SkinningSnapshot: a skinned renderer's pose at one moment, for code that
// deforms a few chosen vertices on the CPU on its own schedule (a particle
// system emitting from a skinned mesh). It holds a skinning task (bone
// matrices relative to the matrix it was taken with, bind poses applied, the
// influences for the renderer's bones per vertex, the active blend weights, a
// reference to the mesh data the influences live in) and its own copy of the
// blend shapes, so it stays valid while a pass holds it even when the
// renderer or its mesh is destroyed meanwhile. Reference-counted: the taker
// holds the first reference, Release drops one.
#include <cstdint>

#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/graphics/mesh/Mesh.h"

struct SkinningTask;

class SkinningSnapshot : public ThreadSharedObject
{
public:
    // Takes over task (its first reference; the task keeps the mesh data the
    // influences point into) and copies shapes when the task has active blend
    // weights.
    SkinningSnapshot(SkinningTask* task, const BlendShapeData& shapes);
    ~SkinningSnapshot() override;

    // Drops one reference; the last one frees the snapshot.
    void Release() { Unref(kMemVertexData); }

    // Active blend shapes: the renderer's weights with trailing ones not
    // above 0.0001 dropped.
    uint32_t GetActiveBlendShapeCount() const;
    float GetBlendShapeWeight(uint32_t index) const;
    // 0 when the pose has no bones; then vertices are only blended.
    uint32_t GetBoneCount() const;
    // 1, 2 or 4; 0 when the mesh has no bone weights.
    int32_t GetBonesPerVertex() const;

    // Blend shapes, then bones, applied to four vertices as read from the
    // mesh; positions and normals come as four x, four y and four z values.
    // An index past the mesh's vertex count leaves its lane as it is.
    void DeformVertices(const uint32_t vertexIndices[4], float positions[3][4], float normals[3][4]) const;

private:
    SkinningTask* m_Task;
    BlendShapeData m_BlendShapes;
};
