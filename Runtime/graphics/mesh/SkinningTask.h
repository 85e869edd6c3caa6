#pragma once
// SkinningTask: the deformation of one skinned renderer's vertices for one
// pass, made on the main thread and run by a job (or at once). One block from
// the job temporary allocator holds the record, its bone matrices and its blend
// weights; the job reads only the task, the matrices and the mesh data the task
// keeps referenced, and writes only the destination.
//
// Deformation order: blend shapes in mesh space first, then 1, 2 or 4 bones,
// M = sum of w_k * bone[b_k]; position' = M (x, y, z, 1), normal' and
// tangent'.xyz = the 3x3 part of M times them (not renormalised), tangent.w
// copied. Weights are used as stored.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

class Matrix4x4f;
class SharedMeshData;
struct BlendShapeData;

struct SkinningTask
{
    // Filled with a mapped pointer before the job runs (null: nothing mapped).
    void* destinationSlot = nullptr;
    void* secondDestinationSlot = nullptr;
    int32_t destinationSize = 0;
    int32_t secondSize = 0;
    int32_t bonesPerVertex = 0;
    const void* boneInfluences = nullptr;
    // 0: no bones (blend shapes only, or a plain copy).
    int32_t boneCount = 0;
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    int32_t sourceStride = 0;
    int32_t destinationStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    uint8_t hasNormals = 0;
    uint8_t hasTangents = 0;
    int32_t vertexCount = 0;
    Matrix4x4f* boneMatrices = nullptr;
    float* blendWeights = nullptr;
    int32_t blendChannelCount = 0;
    const BlendShapeData* blendShapes = nullptr;
    JobSyncPoint boneMatrixSyncPoint;
    uint8_t releaseAfterRun = 1;
    SharedMeshData* keptMeshData = nullptr;
    std::atomic<int32_t> referenceCount{1};
};

// Zero-filled record with room for the matrices and weights; reference count
// 1, released after its run.
SkinningTask* NewSkinningTask(int32_t boneCount, int32_t blendChannelCount);
// The caller that drops the last reference waits for the bone-matrix job,
// releases the kept mesh data and frees the block.
void ReleaseSkinningTask(SkinningTask* task);
// Waits for the bone matrices, then deforms source into destination.
void RunSkinningTask(SkinningTask& task);
// The job entry: takes the destination from the slot, runs, releases when asked.
void SkinningTaskJob(void* task);

// The portable kernels: any stride and channel offsets; the last vertex goes
// through a stack copy so no 16-byte store passes the end of the destination.
// Bones per vertex other than 1, 2 or 4 skin nothing.
void SkinVerticesScalar(const SkinningTask& task);
// Skins four chosen vertices in place (positions as points, normals by the
// 3x3 part, not renormalised); positions and normals come as four x, four y
// and four z values. An index past the task's vertex count is left as it is.
void SkinChosenVertices(const SkinningTask& task, const uint32_t vertexIndices[4], float positions[3][4],
                        float normals[3][4]);
// The vector kernels for the packed float layouts (position at 0, normal at
// 12, tangent at 24; strides 12, 24 or 40). False when the task has tangents
// without normals or another layout: the caller then uses the scalar kernels.
bool TrySkinVerticesNeon(const SkinningTask& task);
