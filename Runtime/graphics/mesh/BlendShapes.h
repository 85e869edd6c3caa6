#pragma once
// Blend shapes applied to a vertex stream, and the per-bone bounds of a skin.
//
// A channel weight w selects between the channel's frames by their full
// weights W(k): below the first (or with one frame) the first frame applies
// with w / W(0); otherwise the two frames around w are interpolated; past the
// last the last frame applies fully. Weights at or below 0.0001 cost nothing.
// Deltas are added to positions always, to normals when both the output and
// the shape carry them, to tangent xyz when the output carries normals and
// tangents and the shape has both. Nothing is renormalised.
// Any thread: these only read the shape data and write the output.
#include <cstdint>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"

struct BlendShapeData;
struct BoneInfluence;
struct MeshBlendShape;
struct SkinningTask;

// Copies vertexCount * sourceStride bytes of the task's source to output and
// adds the first blendChannelCount channels at the task's weights.
void ApplyBlendShapes(const SkinningTask& task, uint8_t* output);
void ApplyBlendShapeFrame(const MeshBlendShape& shape, const BlendShapeData& data, const SkinningTask& task,
                          uint8_t* output, float factor);
// Adds every channel's weighted deltas to four chosen vertices; positions and
// normals come as four x, four y and four z values.
void ApplyBlendShapesToVertices(const SkinningTask& task, const uint32_t vertexIndices[4], float positions[3][4],
                                float normals[3][4]);

// Widens boxes[bone] by every vertex the bone weighs (weight > 0), in the
// bone's bind space; with blend shapes each vertex counts as the box of its
// position and every delta applied to it. Bone indices at or past boneCount
// are skipped.
void ComputeBoneBounds(const Matrix4x4f* bindPoses, uint32_t boneCount, const Vector3f* positions,
                       const BoneInfluence* weights, uint32_t vertexCount, const BlendShapeData& shapes,
                       MinMaxAABB* boxes);
