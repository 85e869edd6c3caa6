// Blend shapes, skinning tasks and the portable skinning kernels.
#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/BlendShapes.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SkinningTask.h"
#include "Runtime/math/VertexKernels.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Weights and factors at or below this count as zero, which spares a pass over the frame's
// vertices.
constexpr float kMinimumBlendWeight = 0.0001f;

// The frames of a channel, or false when stored data names frames the mesh
// does not have (such a channel is skipped rather than read out of bounds).
bool ChannelFrames(const BlendShapeData& data, const MeshBlendShapeChannel& channel)
{
    // The sums are 64-bit so they cannot wrap: frame index 2147483647 with one frame gives
    // 2147483648 and fails the size tests. A negative index turns into a large value here, but the
    // sign test below rejects it.
    const uint64_t first = static_cast<uint32_t>(channel.frameIndex);
    return channel.frameIndex >= 0 && channel.frameCount >= 1 &&
           first + uint64_t(channel.frameCount) <= data.shapes.size() &&
           first + uint64_t(channel.frameCount) <= data.fullWeights.size();
}

// Calls apply(frame, factor) for the one or two frames a weight selects.
template <typename Apply>
void ForEachWeightedFrame(const BlendShapeData& data, const MeshBlendShapeChannel& channel, float weight, Apply&& apply)
{
    // Written as a negated "greater than" so that a NaN weight is rejected too.
    if (!(weight > kMinimumBlendWeight) || !ChannelFrames(data, channel))
        return;
    const int32_t first = channel.frameIndex;
    const int32_t n = channel.frameCount;
    const float* full = data.fullWeights.data() + first;
    // Below the first full weight, or with a single frame, that frame is scaled from zero: weight
    // 25 against full weight 100 gives 0.25. A single frame can give more than 1, which the code
    // applying the frame caps.
    if (weight < full[0] || n == 1)
    {
        apply(first, weight / full[0]);
        return;
    }
    int32_t j = 0;
    // Stopping at n - 2 keeps j + 1 a valid frame. With full weights 50, 80, 100 and weight 90, j
    // ends at 1, t is 0.5, and the last two frames get 0.5 each.
    while (j < n - 2 && full[j + 1] < weight)
        ++j;
    const float span = full[j + 1] - full[j];
    // Two equal full weights would divide by zero; t = 1 picks the later frame instead.
    const float t = span > 0.0f ? (weight - full[j]) / span : 1.0f;
    // A weight past the last frame gives t above 1: weight 120 on 80 and 100 yields factors -1 and
    // 2. The appliers drop the negative one and cap the other at 1, so the shape stops at its last
    // frame.
    apply(first + j, 1.0f - t);
    apply(first + j + 1, t);
}

void AddScaled(uint8_t* target, const Vector3f& delta, float factor)
{
    // The target is a byte position inside a vertex, so the floats go through a local copy rather
    // than a cast pointer, which would assume alignment and type.
    float value[3];
    std::memcpy(value, target, sizeof(value));
    value[0] += delta.x * factor;
    value[1] += delta.y * factor;
    value[2] += delta.z * factor;
    std::memcpy(target, value, sizeof(value));
}

// ---- Scalar kernels ----

Vector3f ReadVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void WriteVector3(uint8_t* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}

// Builds the matrix of one vertex from packed influence records. One bone is a bare 4-byte index;
// otherwise the record is all weights, then all indices, 16 bytes for two bones and 32 for four.
// Indices are used as stored, so they must be below the number of matrices.
template <int Bones>
void BlendMatrix(const Matrix4x4f* bones, const void* influences, int32_t vertex, Matrix4x4f& out)
{
    if constexpr (Bones == 1)
    {
        int32_t index;
        std::memcpy(&index, static_cast<const uint8_t*>(influences) + size_t(vertex) * 4u, sizeof(index));
        out = bones[index];
    }
    else
    {
        float weight[Bones];
        int32_t index[Bones];
        const uint8_t* record = static_cast<const uint8_t*>(influences) + size_t(vertex) * Bones * 8u;
        std::memcpy(weight, record, sizeof(weight));
        std::memcpy(index, record + sizeof(weight), sizeof(index));
        // The first bone assigns and the others add, so out needs no clearing. Weights are not
        // normalised: a sum of 0.9 gives a matrix scaled by 0.9.
        for (int32_t e = 0; e < 16; ++e)
            out.m_Data[e] = bones[index[0]].m_Data[e] * weight[0];
        for (int32_t k = 1; k < Bones; ++k)
            for (int32_t e = 0; e < 16; ++e)
                out.m_Data[e] += bones[index[k]].m_Data[e] * weight[k];
    }
}

// Copies each source vertex whole, then writes the deformed channels over it,
// so bytes the kernel does not deform (a tangent the position-only form skips)
// hold the source's values rather than what the buffer held before, and no
// store leaves the destination vertex.
template <int Bones, bool Normals, bool Tangents>
void SkinScalar(const SkinningTask& task)
{
    const uint8_t* source = task.source;
    uint8_t* destination = task.destination;
    const size_t inStride = static_cast<size_t>(task.sourceStride);
    const size_t outStride = static_cast<size_t>(task.destinationStride);
    // The smaller stride bounds the copy: 40 bytes in and 24 out copies 24, so the next
    // destination vertex is not touched.
    const size_t copyBytes = std::min(inStride, outStride);
    Matrix4x4f m;
    for (int32_t v = 0; v < task.vertexCount; ++v)
    {
        const uint8_t* in = source + inStride * size_t(v);
        uint8_t* out = destination + outStride * size_t(v);
        BlendMatrix<Bones>(task.boneMatrices, task.boneInfluences, v, m);
        // All channels are read and transformed before the first write, so the result is still
        // right when out and in are the same vertex.
        const Vector3f position = m.MultiplyPoint3(ReadVector3(in));
        Vector3f normal;
        Vector3f tangent;
        if constexpr (Normals)
            normal = m.MultiplyVector3(ReadVector3(in + task.normalOffset));
        if constexpr (Tangents)
            tangent = m.MultiplyVector3(ReadVector3(in + task.tangentOffset));
        if (out != in)
            std::memmove(out, in, copyBytes);
        WriteVector3(out, position);
        if constexpr (Normals)
            WriteVector3(out + task.normalOffset, normal);
        if constexpr (Tangents)
            WriteVector3(out + task.tangentOffset, tangent);
    }
}

// Turns the task's bone count into a template argument, giving the kernel loops fixed bounds. A
// count other than 1, 2 or 4 writes nothing.
template <bool Normals, bool Tangents>
void SkinScalarBones(const SkinningTask& task)
{
    switch (task.bonesPerVertex)
    {
    case 1:
        SkinScalar<1, Normals, Tangents>(task);
        break;
    case 2:
        SkinScalar<2, Normals, Tangents>(task);
        break;
    case 4:
        SkinScalar<4, Normals, Tangents>(task);
        break;
    default:
        break;
    }
}

// Rounds the header up to a multiple of 64, so the matrices behind it keep the block's 64-byte
// alignment; a 200-byte header would take 256.
size_t SkinningTaskHeaderBytes()
{
    return (sizeof(SkinningTask) + 63u) & ~size_t(63u);
}
} // namespace

// ---- Blend shapes ----

void ApplyBlendShapeFrame(const MeshBlendShape& shape, const BlendShapeData& data, const SkinningTask& task,
                          uint8_t* output, float factor)
{
    if (!(factor > kMinimumBlendWeight))
        return;
    factor = std::min(factor, 1.0f);
    // Computed in 64 bits so a stored range cannot wrap past the check; a shape reaching beyond
    // the vertex array is skipped whole.
    const uint64_t end = uint64_t(shape.firstVertex) + shape.vertexCount;
    if (end > data.vertices.size())
        return;
    const bool normals = task.hasNormals != 0 && shape.hasNormals;
    // Tangent deltas apply only together with normal deltas; if the task or the shape lacks
    // normals, tangents keep their source values.
    const bool tangents = task.hasNormals != 0 && task.hasTangents != 0 && shape.hasNormals && shape.hasTangents;
    const size_t stride = static_cast<size_t>(task.sourceStride);
    for (uint64_t i = shape.firstVertex; i < end; ++i)
    {
        const BlendShapeVertex& delta = data.vertices[i];
        // Delta indices are stored data, and one past the vertex count would land outside output.
        if (delta.index >= static_cast<uint32_t>(task.vertexCount))
            continue;
        // Output has the source's stride and offsets, not the destination's, because it stands in
        // for the source when bones follow.
        uint8_t* vertex = output + stride * delta.index;
        AddScaled(vertex, delta.vertex, factor);
        if (normals)
            AddScaled(vertex + task.normalOffset, delta.normal, factor);
        if (tangents)
            AddScaled(vertex + task.tangentOffset, delta.tangent, factor);
    }
}

void ApplyBlendShapes(const SkinningTask& task, uint8_t* output)
{
    // Deltas are added onto this undeformed copy, so channels accumulate. Output needs vertexCount
    // * sourceStride bytes and must not overlap the source.
    std::memcpy(output, task.source, size_t(task.vertexCount) * size_t(task.sourceStride));
    const BlendShapeData* data = task.blendShapes;
    if (data == nullptr)
        return;
    // Only channels with both a weight in the task and an entry in the mesh are visited: 3 weights
    // against 5 channels visits 3. A negative count is taken as 0.
    const size_t channels =
        std::min<size_t>(static_cast<size_t>(std::max(task.blendChannelCount, 0)), data->channels.size());
    for (size_t c = 0; c < channels; ++c)
    {
        ForEachWeightedFrame(*data, data->channels[c], task.blendWeights[c],
                             [&](int32_t frame, float factor)
                             { ApplyBlendShapeFrame(data->shapes[size_t(frame)], *data, task, output, factor); });
    }
}

// Does the work of ApplyBlendShapes for four vertices, adding to the caller's values instead of
// copying the mesh. Deltas are found by binary search, so each shape must hold them in rising
// index order without repeats: only the first match is used. Tangents are not handled.
void ApplyBlendShapesToVertices(const SkinningTask& task, const uint32_t vertexIndices[4], float positions[3][4],
                                float normals[3][4])
{
    const BlendShapeData* data = task.blendShapes;
    if (data == nullptr)
        return;
    const size_t channels =
        std::min<size_t>(static_cast<size_t>(std::max(task.blendChannelCount, 0)), data->channels.size());
    for (size_t c = 0; c < channels; ++c)
    {
        ForEachWeightedFrame(*data, data->channels[c], task.blendWeights[c],
                             [&](int32_t frame, float factor)
                             {
                                 // Threshold and cap match ApplyBlendShapeFrame, so a chosen
                                 // vertex moves as it does in the full mesh.
                                 if (!(factor > kMinimumBlendWeight))
                                     return;
                                 factor = std::min(factor, 1.0f);
                                 const MeshBlendShape& shape = data->shapes[size_t(frame)];
                                 if (uint64_t(shape.firstVertex) + shape.vertexCount > data->vertices.size())
                                     return;
                                 const BlendShapeVertex* begin = data->vertices.data() + shape.firstVertex;
                                 const BlendShapeVertex* end = begin + shape.vertexCount;
                                 for (int32_t k = 0; k < 4; ++k)
                                 {
                                     const BlendShapeVertex* found = std::lower_bound(
                                         begin, end, vertexIndices[k],
                                         [](const BlendShapeVertex& v, uint32_t index) { return v.index < index; });
                                     // The search stops at the first delta not below the index.
                                     // With deltas for 3, 7 and 9, vertex 8 lands on 9 and is
                                     // skipped, as this shape does not move it.
                                     if (found == end || found->index != vertexIndices[k])
                                         continue;
                                     for (int32_t axis = 0; axis < 3; ++axis)
                                     {
                                         positions[axis][k] += found->vertex[axis] * factor;
                                         if (task.hasNormals != 0 && shape.hasNormals)
                                             normals[axis][k] += found->normal[axis] * factor;
                                     }
                                 }
                             });
    }
}

// ---- Tasks ----

SkinningTask* NewSkinningTask(int32_t boneCount, int32_t blendChannelCount)
{
    boneCount = std::max(boneCount, 0);
    blendChannelCount = std::max(blendChannelCount, 0);
    const size_t header = SkinningTaskHeaderBytes();
    // Header, matrices and weights share one block, so a single free releases them. Negative
    // counts were raised to 0 above, as they would become huge sizes here.
    const size_t bytes = header + sizeof(Matrix4x4f) * size_t(boneCount) + sizeof(float) * size_t(blendChannelCount);
    auto* block = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 64));
    // Zeroes the matrices and weights too, which the constructor below does not reach.
    std::memset(block, 0, bytes);
    auto* task = new (block) SkinningTask();
    task->boneCount = boneCount;
    task->blendChannelCount = blendChannelCount;
    task->boneMatrices = boneCount != 0 ? reinterpret_cast<Matrix4x4f*>(block + header) : nullptr;
    task->blendWeights = blendChannelCount != 0
                             ? reinterpret_cast<float*>(block + header + sizeof(Matrix4x4f) * size_t(boneCount))
                             : nullptr;
    return task;
}

// Drops one reference and tears the task down with the last; null is accepted.
void ReleaseSkinningTask(SkinningTask* task)
{
    // fetch_sub returns the count before the decrement, so 1 means this caller held the last
    // reference. Acquire-release ordering makes the other holders' writes visible before teardown.
    if (task == nullptr || task->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The bone matrices lie inside this block, so pending work on them must end before it is
    // freed.
    if (task->boneMatrixSyncPoint.group != nullptr)
        WaitJobSyncPoint(task->boneMatrixSyncPoint);
    if (task->keptMeshData != nullptr)
        task->keptMeshData->UnrefAndDelete();
    // The task was built by placement new, so its destructor is called by hand before the raw
    // block is returned.
    task->~SkinningTask();
    VELTO_FREE(kMemTempJobAlloc, task);
}

// Deforms the task's vertices on the calling thread: blend shapes into a scratch buffer, then
// bones from there into the destination. The source pointer is redirected meanwhile, so one task
// must not run on two threads at once.
void RunSkinningTask(SkinningTask& task)
{
    if (task.boneMatrixSyncPoint.group != nullptr)
        WaitJobSyncPoint(task.boneMatrixSyncPoint);
    if (task.destination == nullptr || task.source == nullptr || task.vertexCount <= 0)
        return;
    const size_t bytes = size_t(task.vertexCount) * size_t(task.sourceStride);
    // With nothing to deform the vertices are copied as they are, sized by the source stride, so
    // the destination needs that much room.
    if (task.boneCount == 0 && task.blendChannelCount == 0)
    {
        std::memcpy(task.destination, task.source, bytes);
        return;
    }
    uint8_t* scratch = nullptr;
    const uint8_t* originalSource = task.source;
    if (task.blendChannelCount > 0)
    {
        // Blending writes to scratch because the source must stay unchanged for later runs and
        // other readers.
        scratch = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        ApplyBlendShapes(task, scratch);
        if (task.boneCount == 0)
        {
            std::memcpy(task.destination, scratch, bytes);
            VELTO_FREE(kMemTempAlloc, scratch);
            return;
        }
        task.source = scratch;
    }
    if (!TrySkinVerticesNeon(task))
        SkinVerticesScalar(task);
    // Scratch is freed next, so the task must not keep pointing at it.
    task.source = originalSource;
    if (scratch != nullptr)
        VELTO_FREE(kMemTempAlloc, scratch);
}

void SkinningTaskJob(void* data)
{
    auto* task = static_cast<SkinningTask*>(data);
    // A slot that is set replaces the destination, and it is read only when the job runs.
    if (task->destinationSlot != nullptr)
        task->destination = static_cast<uint8_t*>(task->destinationSlot);
    RunSkinningTask(*task);
    // Must be the last step: the release may free the task.
    if (task->releaseAfterRun != 0)
        ReleaseSkinningTask(task);
}

// ---- Kernels ----

void SkinVerticesScalar(const SkinningTask& task)
{
    if (task.vertexCount <= 0 || task.boneMatrices == nullptr || task.boneInfluences == nullptr)
        return;
    // Tangents without normals take the position-only kernel, which carries the tangent bytes over
    // from the source.
    if (task.hasNormals == 0)
        SkinScalarBones<false, false>(task);
    else if (task.hasTangents == 0)
        SkinScalarBones<true, false>(task);
    else
        SkinScalarBones<true, true>(task);
}

// Applies the bones to the values already in the arrays, not to task.source, so earlier blend
// deltas carry through. Arrays are indexed by axis, then vertex: vertex k is positions[0][k],
// positions[1][k], positions[2][k].
void SkinChosenVertices(const SkinningTask& task, const uint32_t vertexIndices[4], float positions[3][4],
                        float normals[3][4])
{
    if (task.boneMatrices == nullptr || task.boneInfluences == nullptr)
        return;
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t vertex = int32_t(vertexIndices[k]);
        // Compared unsigned, so an index too large for int32_t is caught before the cast value is
        // used; a vertex count of 0 or less skips all four.
        if (vertexIndices[k] >= uint32_t(std::max(task.vertexCount, 0)))
            continue;
        Matrix4x4f m;
        switch (task.bonesPerVertex)
        {
        case 1:
            BlendMatrix<1>(task.boneMatrices, task.boneInfluences, vertex, m);
            break;
        case 2:
            BlendMatrix<2>(task.boneMatrices, task.boneInfluences, vertex, m);
            break;
        case 4:
            BlendMatrix<4>(task.boneMatrices, task.boneInfluences, vertex, m);
            break;
        default:
            return;
        }
        const Vector3f p = m.MultiplyPoint3(Vector3f(positions[0][k], positions[1][k], positions[2][k]));
        const Vector3f n = m.MultiplyVector3(Vector3f(normals[0][k], normals[1][k], normals[2][k]));
        // Written back only after both products are done, since they read the same arrays.
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            positions[axis][k] = p[axis];
            normals[axis][k] = n[axis];
        }
    }
}

// False asks the caller to use the scalar kernels because the layout does not fit. True means no
// fallback is wanted, even when there was nothing to do.
bool TrySkinVerticesNeon(const SkinningTask& task)
{
    // No packed layout has tangents without normals.
    if (task.hasTangents != 0 && task.hasNormals == 0)
        return false;
    SkinLayout layout = SkinLayout::kPosition;
    // Packed strides: 12 for the position, 24 with a normal at 12, 40 with a tangent at 24, which
    // leaves the tangent 16 bytes.
    int32_t stride = 12;
    if (task.hasNormals != 0 && task.hasTangents != 0)
    {
        layout = SkinLayout::kPositionNormalTangent;
        stride = 40;
    }
    else if (task.hasNormals != 0)
    {
        layout = SkinLayout::kPositionNormal;
        stride = 24;
    }
    // The vector kernels read and write the packed layout only; anything else
    // goes through the scalar kernels.
    if (task.sourceStride != stride || task.destinationStride != stride ||
        (task.hasNormals != 0 && task.normalOffset != 12) || (task.hasTangents != 0 && task.tangentOffset != 24))
        return false;
    if (task.vertexCount <= 0 || task.boneMatrices == nullptr || task.boneInfluences == nullptr)
        return true;
    if (task.bonesPerVertex != 1 && task.bonesPerVertex != 2 && task.bonesPerVertex != 4)
        return true;
    // The source is passed as a start and an end: 100 vertices of stride 40 end 4000 bytes in.
    SkinVerticesNeon(task.bonesPerVertex, layout, task.boneMatrices, task.source,
                     task.source + size_t(stride) * size_t(task.vertexCount), task.boneInfluences, task.destination);
    return true;
}
