/*
 * Turns many small draws into fewer ones, filling the merged vertex and index memory on the
 * calling thread or in jobs. Neighbouring sub-meshes share a draw range; separate meshes are
 * copied into a DynamicVBO chunk with transformed vertices and rebased indices, then drawn under
 * an identity world matrix. The direct path runs begin, append, end and keeps its cursors in
 * m_DynamicBatch. The job path plans groups, schedules their jobs and then closes the chunk;
 * m_JobWriter holds the one open chunk and the buffers geometry jobs have locked. Channels a mesh
 * lacks can be fed from cached constant vertex buffers.
 */
#include "Runtime/GfxDevice/GfxDeviceBatching.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"

namespace
{
// Sub-mesh lists up to this length build their ranges on the stack; longer ones allocate.
constexpr int32_t kBatchingStackRanges = 62;

// Indices needed once quads are split into two triangles each. The division comes first so an
// incomplete quad counts for nothing: 10 indices give 10 / 4 * 6 = 12. This must agree with what
// CopyBatchIndices writes, because chunks are sized from it.
uint32_t BatchingIndexCountFor(int32_t topology, uint32_t count)
{
    return topology == kPrimitiveQuads ? count / 4 * 6 : count;
}

Matrix4x4f BatchingIdentity()
{
    Matrix4x4f m;
    m.MakeIdentity();
    return m;
}
} // namespace

// ---- Merged sub-meshes ----

void DrawSubmeshesMerged(GfxDevice& device, const Matrix4x4f& worldMatrix, const MeshDrawData& mesh,
                         const int32_t* subMeshIndices, int32_t count, uint32_t channels)
{
    if (mesh.subMeshCount <= 0 || count <= 0)
        return;
    // Set only after the early return above, so the reset to 0 at the end always pairs with it.
    device.SetInsideBatchedDraw(1);
    device.SetWorldMatrixAndType(worldMatrix, 0);
    // With a hull or domain shader active the choice of topology below is reversed: quads are kept
    // as they are and strips are replaced by triangles.
    const bool tessellating = device.IsShaderActive(kShaderStageHull) || device.IsShaderActive(kShaderStageDomain);
    DrawRange stackRanges[kBatchingStackRanges];
    std::vector<DrawRange> heapRanges;
    DrawRange* ranges = stackRanges;
    // Each sub-mesh opens at most one range, so count entries are enough for the worst case where
    // nothing joins.
    if (count > kBatchingStackRanges)
    {
        heapRanges.resize(count);
        ranges = heapRanges.data();
    }
    int32_t rangeCount = 0;
    const SubMesh* previous = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        // An index outside the mesh selects the nearest existing sub-mesh instead of reading past
        // the array.
        const int32_t index = std::clamp(subMeshIndices[i], 0, mesh.subMeshCount - 1);
        const SubMesh& sub = mesh.subMeshes[index];
        const bool mergeable = sub.topology == kPrimitiveTriangles || sub.topology == kPrimitiveQuads;
        // A sub-mesh joins only when its indices start exactly where the previous ones end, at 2
        // bytes per index: 300 indices from byte 1200 must be followed by a sub-mesh at byte 1800.
        // Strips never join, since running two together would create triangles across the seam.
        const bool joins = previous != nullptr && mergeable && previous->topology == sub.topology &&
                           static_cast<uint32_t>(sub.firstByte) == static_cast<uint32_t>(previous->firstByte) +
                                                                       static_cast<uint32_t>(previous->indexCount) * 2;
        if (joins)
        {
            DrawRange& r = ranges[rangeCount - 1];
            r.indexCount += static_cast<uint32_t>(sub.indexCount);
            // The joined range covers the union of both vertex spans, and the end must be taken
            // before firstVertex is lowered. Vertices 10 to 29 joined with 25 to 39 give
            // firstVertex 10 and vertexCount 30.
            const uint32_t end = std::max(r.firstVertex + r.vertexCount, sub.firstVertex + sub.vertexCount);
            r.firstVertex = std::min(r.firstVertex, sub.firstVertex);
            r.vertexCount = end - r.firstVertex;
        }
        else
        {
            DrawRange& r = ranges[rangeCount++];
            r = DrawRange();
            // A converted sub-mesh is drawn from its own triangle index list (triangleFirstByte,
            // triangleIndexCount), not from the indices of its original topology.
            const bool asTriangles = (!tessellating && sub.topology == kPrimitiveQuads) ||
                                     (tessellating && sub.topology == kPrimitiveTriangleStrip);
            r.topology = asTriangles ? static_cast<uint32_t>(kPrimitiveTriangles) : sub.topology;
            r.firstIndexByte = asTriangles ? sub.triangleFirstByte : static_cast<uint32_t>(sub.firstByte);
            r.indexCount = asTriangles ? sub.triangleIndexCount : static_cast<uint32_t>(sub.indexCount);
            r.firstVertex = sub.firstVertex;
            r.vertexCount = sub.vertexCount;
        }
        // Adjacency is tested against the sub-mesh just handled, so the order of subMeshIndices
        // decides what can merge.
        previous = &sub;
    }
    device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, ranges, rangeCount, mesh.declaration,
                       channels);
    device.SetInsideBatchedDraw(0);
}

// ---- Limits ----

bool CanDynamicBatch(bool verticesOnCpu, bool batchable, uint32_t channelMask, uint32_t vertexCount)
{
    if (!verticesOnCpu || vertexCount > kDynamicBatchMaxVertices)
        return false;
    // Wider vertices cost more to copy, so the limit is on channels times vertices: 4 channels
    // with 100 vertices count as 400.
    if (static_cast<uint32_t>(std::popcount(channelMask)) * vertexCount > kDynamicBatchMaxChannelVertices)
        return false;
    return batchable;
}

// Fills the gaps between the lowest and highest set bit of bits 2 to 6, leaving the other bits as
// they are. Mask 0x29 has bits 3 and 5 of that group, so bit 4 is added and the result is 0x39.
uint32_t ExpandChannelMaskForBatching(uint32_t mask)
{
    const uint32_t texBits = mask & 0x7Cu;
    // With no bit set there is no lowest or highest one, and the shifts below would work from
    // meaningless positions.
    if (texBits == 0)
        return mask;
    const int32_t low = std::countr_zero(texBits);
    const int32_t high = 31 - std::countl_zero(texBits);
    uint32_t filled = 0;
    for (int32_t bit = low; bit <= high; ++bit)
        filled |= 1u << bit;
    return mask | filled;
}

// Shares the index budget of a group between the workers, but never goes below 4000 so that jobs
// don't become too small to be worth scheduling. A worker count of zero or less is treated as one,
// which also avoids dividing by zero.
uint32_t DynamicBatchJobIndexLimit(int32_t workerCount)
{
    const uint32_t workers = static_cast<uint32_t>(std::max(workerCount, 1));
    return std::max(kDynamicBatchMaxIndices / workers, 4000u);
}

// ---- Vertex and index copies ----

void TransformBatchVertices(const BatchMeshSource& mesh, const Matrix4x4f& transform, uint32_t firstVertex,
                            uint32_t vertexCount, uint8_t* destination, uint32_t destinationStride)
{
    if (mesh.vertices == nullptr || vertexCount == 0)
        return;
    // Only the bytes both layouts have room for are copied. If the destination stride is larger,
    // the rest of each destination vertex is left unwritten.
    const uint32_t copyBytes = std::min(mesh.stride, destinationStride);
    const uint8_t* source = mesh.vertices + size_t(firstVertex) * mesh.stride;
    for (uint32_t v = 0; v < vertexCount; ++v)
        std::memcpy(destination + size_t(v) * destinationStride, source + size_t(v) * mesh.stride, copyBytes);
    if (mesh.channels == nullptr)
        return;
    // Tells whether a channel can be transformed in place: it must be present, hold at least three
    // floats, and have its 12 bytes inside the copied part of the vertex. Other formats keep the
    // values copied from the mesh.
    auto isFloat3 = [&](int32_t channel)
    {
        const ChannelInfo& info = mesh.channels[channel];
        return (mesh.channelMask & (1u << channel)) != 0 && info.dimension >= 3 &&
               info.format == static_cast<uint8_t>(VertexFormat::kFloat) && info.offset + 12u <= copyBytes;
    };
    if (isFloat3(kChannelPosition))
        TransformPoints3x4(transform, destination + mesh.channels[kChannelPosition].offset, destinationStride,
                           destination + mesh.channels[kChannelPosition].offset, destinationStride, vertexCount);
    if (isFloat3(kChannelNormal))
        TransformDirections3x3(transform, destination + mesh.channels[kChannelNormal].offset, destinationStride,
                               destination + mesh.channels[kChannelNormal].offset, destinationStride, vertexCount);
    if (isFloat3(kChannelTangent))
        TransformDirections3x3(transform, destination + mesh.channels[kChannelTangent].offset, destinationStride,
                               destination + mesh.channels[kChannelTangent].offset, destinationStride, vertexCount);
}

// Writes the indices of one mesh with offset added and returns how many were written. The
// destination is not bounds-checked, so the caller must have reserved space: 6 per complete quad,
// or up to 3 extra for a joined strip. Values are cut to 16 bits, so index plus offset must fit in
// that range.
uint32_t CopyBatchIndices(const uint16_t* indices, uint32_t indexCount, int32_t topology, int32_t offset,
                          bool joinStrip, uint16_t previousLast, uint16_t* destination)
{
    uint32_t written = 0;
    auto put = [&](uint32_t value) { destination[written++] = static_cast<uint16_t>(value); };
    if (topology == kPrimitiveQuads)
    {
        // Each quad becomes the triangles 0-1-2 and 0-2-3. With offset 10 the quad 0, 1, 2, 3 is
        // written as 10, 11, 12, 10, 12, 13. One to three leftover indices are dropped.
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint32_t i0 = indices[q] + offset, i1 = indices[q + 1] + offset;
            const uint32_t i2 = indices[q + 2] + offset, i3 = indices[q + 3] + offset;
            put(i0);
            put(i1);
            put(i2);
            put(i0);
            put(i2);
            put(i3);
        }
        return written;
    }
    // Repeating the last index of the old strip and the first of the new one bridges them with
    // triangles that have two equal corners and therefore draw nothing. The count test protects
    // the read of indices[0].
    if (topology == kPrimitiveTriangleStrip && joinStrip && indexCount > 0)
    {
        put(previousLast);
        put(indices[0] + offset);
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        put(indices[i] + offset);
    // An odd strip repeats its last index, so a joined strip always adds an even number of
    // indices: 5 indices are written as 2 + 5 + 1 = 8.
    if (topology == kPrimitiveTriangleStrip && joinStrip && (indexCount & 1) != 0)
        put(indices[indexCount - 1] + offset);
    return written;
}

// ---- Dynamic batch slots ----

bool GfxDevice::BeginDynamicBatch(uint32_t channelMask, uint32_t stride, size_t vertexSize, void* userData,
                                  size_t vertexCount, size_t indexCount, int32_t topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    batch.startTime = ElapsedRealtime();
    batch.channelMask = channelMask;
    batch.stride = stride;
    batch.vertexSize = vertexSize;
    batch.userData = userData;
    batch.vertexCapacity = vertexCount;
    // Capacity is counted in indices as they will be stored, so quads are converted first: 12 quad
    // indices need room for 18.
    batch.indexCapacity = topology == kPrimitiveQuads ? indexCount / 4 * 6 : indexCount;
    batch.verticesWritten = 0;
    batch.indicesWritten = 0;
    batch.objectsBatched = 0;
    batch.topology = topology;
    batch.chunk = DynamicVBOChunkHandle();
    const int32_t chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // When no chunk is available the batch stays inactive, and the append and end calls return
    // without doing anything.
    batch.active =
        DynamicVBOInstance(*this).GetChunk(stride, static_cast<uint32_t>(vertexCount),
                                           static_cast<uint32_t>(batch.indexCapacity), chunkTopology, batch.chunk);
    batch.vertexCursor = static_cast<uint8_t*>(batch.chunk.vertexPointer);
    batch.indexCursor = static_cast<uint16_t*>(batch.chunk.indexPointer);
    return batch.active;
}

void GfxDevice::AppendToDynamicBatch(const BatchMeshSource& mesh, const Matrix4x4f& transform, uint32_t firstVertex,
                                     uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t,
                                     int32_t)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    // Reserves the largest possible strip overhead, two joining indices and one for an odd count,
    // so the check below may refuse a mesh that would just have fitted.
    const uint32_t added = BatchingIndexCountFor(batch.topology, indexCount) +
                           (batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten > 0 ? 3 : 0);
    // The chunk was sized by the caller; a mesh that does not fit is refused
    // rather than written past the chunk's end.
    if (batch.verticesWritten + vertexCount > batch.vertexCapacity ||
        batch.indicesWritten + added > batch.indexCapacity)
        return;
    if (batch.indexCursor != nullptr && indices != nullptr)
    {
        const bool join = batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten > 0;
        // The joining index is read back from the chunk itself, which avoids keeping it in the
        // batch state; it exists only once something has been written.
        const uint16_t previousLast = batch.indicesWritten > 0 ? batch.indexCursor[-1] : 0;
        // Rebases mesh indices onto the vertices already in the chunk. With 24 vertices written
        // and firstVertex 100 the offset is -76, so mesh index 103 becomes 27. It must be computed
        // before verticesWritten grows.
        const int32_t offset = static_cast<int32_t>(batch.verticesWritten) - static_cast<int32_t>(firstVertex);
        const uint32_t written =
            CopyBatchIndices(indices, indexCount, batch.topology, offset, join, previousLast, batch.indexCursor);
        batch.indexCursor += written;
        batch.indicesWritten += written;
    }
    TransformBatchVertices(mesh, transform, firstVertex, vertexCount, batch.vertexCursor, batch.stride);
    // The cursor moves by the full vertex count even if the mesh had no CPU vertices to copy, so
    // that later meshes still get offsets matching their place in the chunk.
    batch.vertexCursor += size_t(vertexCount) * batch.stride;
    batch.verticesWritten += vertexCount;
    ++batch.objectsBatched;
}

void GfxDevice::EndDynamicBatch(uint32_t transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicVBO& vbo = DynamicVBOInstance(*this);
    // The chunk is closed with the counts really written, which can be lower than the capacity
    // asked for at the start.
    vbo.ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    // The vertices were transformed while being appended, so any other world matrix would apply
    // the object transform a second time.
    SetWorldMatrixAndType(BatchingIdentity(), transformType);
    DynamicVBODrawRange range{batch.stride, 0, batch.verticesWritten, 0, batch.indicesWritten};
    vbo.DrawChunk(batch.chunk, batch.channelMask, batch.channelMask, static_cast<VertexDeclaration*>(batch.userData),
                  &range, 1);
    // Dropping the handle and clearing active at the end makes a second end call, or a late
    // append, do nothing.
    batch.chunk = DynamicVBOChunkHandle();
    GfxDeviceStats::Counters& counters = m_Stats.GetCounters();
    ++counters.batches;
    counters.batchedObjects += static_cast<int32_t>(batch.objectsBatched);
    counters.batchingTicks += static_cast<uint64_t>((ElapsedRealtime() - batch.startTime) * 1e9);
    const int32_t n = static_cast<int32_t>(batch.indicesWritten);
    counters.batchedPrimitives +=
        batch.topology == kPrimitiveQuads ? n / 4 * 2 : PrimitiveCountForTopology(batch.topology, n);
    counters.batchedVertices += static_cast<int32_t>(batch.verticesWritten);
    batch.active = false;
}

// ---- Geometry jobs ----

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunction function, GeometryJob* jobs, int32_t count)
{
    // Entries are addressed by job index, so reserving up front avoids regrowing the vector while
    // indices stay below 128.
    m_JobWriter.entries.reserve(128);
    for (int32_t i = 0; i < count; ++i)
        ScheduleGeometryJobLocking(function, &jobs[i], jobs[i]);
}

void GfxDevice::ScheduleGeometryJobLocking(GeometryJobFunction function, GeometryJob* job, const GeometryJob& lock)
{
    const uint32_t index = lock.index & 0xFFFFFFu;
    // An index still pending keeps its buffers locked and its job running:
    // end it before its entry is taken over, or its locks would never end.
    if (m_PendingJobIndices.count(index) != 0)
        EndGeometryJob(index);
    // The vector is as long as the highest index used, so job indices should be kept small and
    // dense.
    if (m_JobWriter.entries.size() < size_t(index) + 1)
        m_JobWriter.entries.resize(size_t(index) + 1);
    GeometryJobWriter::Entry& entry = m_JobWriter.entries[index];
    if (lock.vertexBuffer != nullptr)
    {
        void* data = BeginBufferWrite(lock.vertexBuffer, lock.vertexOffset, lock.vertexSize);
        // The buffer is remembered only when the lock succeeded, because EndGeometryJob ends a
        // write for each buffer stored here.
        if (data != nullptr)
        {
            entry.vertexBuffer = lock.vertexBuffer;
            entry.vertexBytes = lock.vertexSize;
        }
        // A failed lock is reported as a null pointer with size 0. The job is still submitted, so
        // its function has to cope with that.
        if (lock.output != nullptr)
        {
            lock.output->vertexData = data;
            lock.output->vertexSize = data != nullptr ? lock.vertexSize : 0;
        }
    }
    if (lock.indexBuffer != nullptr)
    {
        void* data = BeginBufferWrite(lock.indexBuffer, lock.indexOffset, lock.indexSize);
        if (data != nullptr)
        {
            entry.indexBuffer = lock.indexBuffer;
            entry.indexBytes = lock.indexSize;
        }
        if (lock.output != nullptr)
        {
            lock.output->indexData = data;
            lock.output->indexSize = data != nullptr ? lock.indexSize : 0;
        }
    }
    m_PendingJobIndices.insert(index);
    // Submitted last, since the job may start at once and reads the output pointers filled in
    // above.
    SubmitParallelJob(entry.sync, function, job, 1, nullptr, 0);
}

void GfxDevice::ScheduleDynamicGeometryJobs(GeometryJobFunction function, GeometryJobCombineFunction combine,
                                            GeometryJobHeader* jobs, int32_t count, int32_t topology,
                                            DynamicVBOChunkHandle* outChunk)
{
    // The writer can track only one open dynamic chunk, so the previous one has to be finished
    // before its fields are overwritten.
    FinishPendingDynamicChunk();
    // The chunk is requested in units of the least common multiple of all strides, for example 48
    // for strides 12 and 16. Jobs with stride 0 have no vertex data and are left out.
    uint32_t commonStride = 1;
    for (int32_t i = 0; i < count; ++i)
    {
        if (jobs[i].stride != 0)
            commonStride = std::lcm(commonStride, jobs[i].stride);
    }
    size_t vertexBytes = 0;
    uint32_t indexCount = 0;
    std::vector<size_t> vertexOffsets(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t stride = std::max(jobs[i].stride, 1u);
        // Rounds the start of each job up to a multiple of its own stride, so that firstVertex is
        // a whole number. After 5 vertices of stride 12 (60 bytes), a job of stride 16 starts at
        // byte 64 and gets firstVertex 4.
        vertexBytes = (vertexBytes + stride - 1) / stride * stride;
        vertexOffsets[i] = vertexBytes;
        vertexBytes += size_t(jobs[i].vertexCount) * jobs[i].stride;
        indexCount += jobs[i].indexCount;
    }
    DynamicVBOChunkHandle chunk;
    // Rounded up so the chunk covers the last partial unit: 112 bytes at a common stride of 48
    // need 3 units.
    const uint32_t chunkVertices = static_cast<uint32_t>((vertexBytes + commonStride - 1) / commonStride);
    bool haveMemory = false;
    if (vertexBytes != 0 || indexCount != 0)
        haveMemory = DynamicVBOInstance(*this).GetChunk(commonStride, chunkVertices, indexCount, topology, chunk);
    uint32_t indexCursor = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Without memory the jobs still run, with null data pointers, so the job function must
        // check them before writing.
        GeometryJobHeader& job = jobs[i];
        const bool hasVertices = haveMemory && job.vertexCount != 0 && chunk.vertexPointer != nullptr;
        job.vertexData = hasVertices ? static_cast<uint8_t*>(chunk.vertexPointer) + vertexOffsets[i] : nullptr;
        job.firstVertex = job.stride != 0 ? static_cast<uint32_t>(vertexOffsets[i] / job.stride) : 0;
        const bool hasIndices = haveMemory && job.indexCount != 0 && chunk.indexPointer != nullptr;
        job.indexData = hasIndices ? static_cast<uint16_t*>(chunk.indexPointer) + indexCursor : nullptr;
        indexCursor += job.indexCount;
    }
    if (outChunk != nullptr)
        *outChunk = chunk;
    if (haveMemory)
    {
        m_JobWriter.pendingChunk = chunk;
        m_JobWriter.pendingVertexCount = chunkVertices;
        m_JobWriter.pendingIndexCount = indexCount;
        // Stored after the pending fields with release order, so a thread that sees the flag with
        // acquire order also sees the chunk and its counts.
        m_JobWriter.chunkPending.store(true, std::memory_order_release);
    }
    SubmitParallelJob(m_JobWriter.pendingSync, function, jobs, static_cast<uint32_t>(std::max(count, 0)), combine, 0);
}

// Waits for the jobs filling the open chunk and then releases it; does nothing when no chunk is
// open.
void GfxDevice::FinishPendingDynamicChunk()
{
    if (!m_JobWriter.chunkPending.load(std::memory_order_acquire))
        return;
    auto release = [this]
    {
        // The exchange lets one caller alone take the chunk, so it is not released twice when
        // several callers passed the check above.
        if (!m_JobWriter.chunkPending.exchange(false, std::memory_order_acq_rel))
            return;
        // The jobs write straight into the chunk, so they must be done before it is released.
        WaitJobSyncPoint(m_JobWriter.pendingSync);
        // Reads the pointer directly because DynamicVBOInstance would create a DynamicVBO if there
        // were none, just to release nothing.
        DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
        if (vbo != nullptr)
            vbo->ReleaseChunk(m_JobWriter.pendingChunk, m_JobWriter.pendingVertexCount, m_JobWriter.pendingIndexCount);
    };
    if (GetJobRecordingContext() != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_JobWriter.mutex);
        release();
    }
    else
    {
        release();
    }
}

// Waits for one job and unlocks its buffers. An index that isn't pending is ignored, so calling
// this twice for the same job is harmless.
void GfxDevice::EndGeometryJob(uint32_t index)
{
    auto it = m_PendingJobIndices.find(index);
    if (it == m_PendingJobIndices.end())
        return;
    m_PendingJobIndices.erase(it);
    if (index >= m_JobWriter.entries.size())
        return;
    GeometryJobWriter::Entry& entry = m_JobWriter.entries[index];
    // The wait has to come before the writes are ended, because the job fills the locked ranges
    // until it finishes.
    WaitJobSyncPoint(entry.sync);
    if (entry.vertexBuffer != nullptr)
        EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
    if (entry.indexBuffer != nullptr)
        EndBufferWrite(entry.indexBuffer, entry.indexBytes);
    // Emptied so that the next job with this index doesn't inherit buffers it never locked.
    entry = GeometryJobWriter::Entry();
}

void GfxDevice::EndAllGeometryJobs()
{
    // EndGeometryJob erases the index from the set, so the loop takes the first element anew each
    // time instead of holding an iterator.
    while (!m_PendingJobIndices.empty())
        EndGeometryJob(*m_PendingJobIndices.begin());
    FinishPendingDynamicChunk();
}

void GfxDevice::WaitForGeometryJobs()
{
    // Waits in reverse order of insertion. Only the fences in this list are covered; buffers
    // locked for scheduled jobs stay locked until EndGeometryJob.
    for (auto it = m_JobFences.rbegin(); it != m_JobFences.rend(); ++it)
        WaitJobSyncPoint(*it);
    m_JobFences.clear();
    if (GetGfxGraphicsJobsSettings().enabled)
        PublishVertexDeclarations();
}

// ---- Dynamic batches through jobs ----

std::vector<DynamicBatchGroupPlan> PlanDynamicBatches(const DynamicBatchInstance* instances, uint32_t count,
                                                      int32_t topology, int32_t workerCount)
{
    // Splits the instances, in order, into groups that each become one chunk and one draw, and
    // each group into jobs that fill it in parallel. Instances are never reordered or split, so
    // every job covers a consecutive run.
    std::vector<DynamicBatchGroupPlan> groups;
    const uint32_t jobLimit = DynamicBatchJobIndexLimit(workerCount);
    uint32_t i = 0;
    while (i < count)
    {
        DynamicBatchGroupPlan group;
        group.firstInstance = i;
        uint32_t groupIndices = 0;
        DynamicBatchJobPlan job;
        job.firstInstance = i;
        while (i < count && group.instanceCount < kDynamicBatchGroupMeshes)
        {
            const bool firstInJob = job.instanceCount == 0;
            uint32_t indices = BatchingIndexCountFor(topology, instances[i].indexCount);
            // Mirrors what CopyBatchIndices writes for a joined strip; the two must change
            // together, because the job writes into a space of exactly this size. The first strip
            // of a job is copied without a join and costs only its own indices.
            if (topology == kPrimitiveTriangleStrip && !firstInJob)
                indices += 2 + (instances[i].indexCount & 1);
            // The first instance is accepted whatever its size, otherwise an oversized one would
            // leave the group empty and the outer loop would never advance.
            if (group.instanceCount > 0 && groupIndices + indices >= kDynamicBatchMaxIndices)
                break;
            job.instanceCount += 1;
            job.vertexCount += instances[i].vertexCount;
            job.indexCount += indices;
            groupIndices += indices;
            ++group.instanceCount;
            ++i;
            // Checked after adding, so a job can pass the index limit by its last instance.
            if (job.instanceCount == kDynamicBatchJobMeshes || job.indexCount >= jobLimit)
            {
                group.jobs.push_back(job);
                job = DynamicBatchJobPlan();
                job.firstInstance = i;
            }
        }
        // Keeps the last, partly filled job, which reached neither limit before the group ended.
        if (job.instanceCount > 0)
            group.jobs.push_back(job);
        groups.push_back(std::move(group));
    }
    return groups;
}

namespace
{
// What one job needs besides its header; the job reaches it through the header's userData.
struct DynamicBatchJobData
{
    const DynamicBatchInstance* instances;
    DynamicBatchJobPlan plan;
    int32_t topology;
};

struct DynamicBatchJobSet
{
    std::vector<GeometryJobHeader> jobs;
    std::vector<DynamicBatchJobData> data;
};

// Fills one job's share of the chunk. Jobs touch only their own vertex and index ranges, so they
// can run at the same time without locking.
void FillDynamicBatchJob(void* jobsPointer, uint32_t index)
{
    auto* jobs = static_cast<GeometryJobHeader*>(jobsPointer);
    GeometryJobHeader& job = jobs[index];
    const auto* data = static_cast<const DynamicBatchJobData*>(job.userData);
    auto* vertices = static_cast<uint8_t*>(job.vertexData);
    uint16_t* indices = job.indexData;
    uint32_t vertexCursor = 0;
    uint32_t indexCursor = 0;
    for (uint32_t m = 0; m < data->plan.instanceCount; ++m)
    {
        const DynamicBatchInstance& instance = data->instances[data->plan.firstInstance + m];
        if (indices != nullptr && instance.indices != nullptr)
        {
            // Indices count from the start of the chunk, not of the job, so firstVertex is
            // included. For firstVertex 40, 8 vertices already written and a mesh starting at 100,
            // the offset is -52.
            const int32_t offset =
                static_cast<int32_t>(job.firstVertex + vertexCursor) - static_cast<int32_t>(instance.firstVertex);
            const bool join = data->topology == kPrimitiveTriangleStrip && indexCursor > 0;
            indexCursor += CopyBatchIndices(instance.indices, instance.indexCount, data->topology, offset, join,
                                            indexCursor > 0 ? indices[indexCursor - 1] : 0, indices + indexCursor);
        }
        if (vertices != nullptr)
            TransformBatchVertices(instance.mesh, instance.transform, instance.firstVertex, instance.vertexCount,
                                   vertices + size_t(vertexCursor) * job.stride, job.stride);
        vertexCursor += instance.vertexCount;
    }
}
} // namespace

void DrawDynamicBatches(GfxDevice& device, const DynamicBatchInstance* instances, uint32_t count, uint32_t channelMask,
                        uint32_t stride, int32_t topology, VertexDeclaration* declaration)
{
    device.SetInsideBatchedDraw(2);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    const std::vector<DynamicBatchGroupPlan> groups =
        PlanDynamicBatches(instances, count, topology, GetJobWorkerCount());
    const int32_t chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    for (const DynamicBatchGroupPlan& group : groups)
    {
        // The job records live until the chunk is released below, after the
        // jobs have finished.
        DynamicBatchJobSet set;
        // Both vectors get their final size before addresses are taken: the headers point into
        // data, and a later resize would leave those pointers dangling.
        set.jobs.resize(group.jobs.size());
        set.data.resize(group.jobs.size());
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        for (size_t j = 0; j < group.jobs.size(); ++j)
        {
            set.data[j] = {instances, group.jobs[j], topology};
            set.jobs[j].stride = stride;
            set.jobs[j].vertexCount = group.jobs[j].vertexCount;
            set.jobs[j].indexCount = group.jobs[j].indexCount;
            set.jobs[j].userData = &set.data[j];
            vertexTotal += group.jobs[j].vertexCount;
            indexTotal += group.jobs[j].indexCount;
        }
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&FillDynamicBatchJob, nullptr, set.jobs.data(),
                                           static_cast<int32_t>(set.jobs.size()), chunkTopology, &chunk);
        device.SetWorldMatrixAndType(BatchingIdentity(), 0);
        // All jobs use the same stride, so their vertices lie back to back without padding and a
        // single range covers the whole group.
        DynamicVBODrawRange range{stride, 0, vertexTotal, 0, indexTotal};
        vbo.DrawChunk(chunk, channelMask, channelMask, declaration, &range, 1);
        device.FinishPendingDynamicChunk();
    }
    device.SetInsideBatchedDraw(0);
}

// ---- Default vertex streams ----

GfxBuffer* GetDefaultVertexBuffer(GfxDevice& device, int32_t kind, uint32_t vertexCount, uint32_t* elementSize)
{
    // An unknown kind returns null and leaves elementSize unwritten; for a known kind it is set
    // whether or not the buffer was cached.
    if (kind < 0 || kind > 2)
        return nullptr;
    const uint32_t size = kind == 2 ? 28 : 8;
    if (elementSize != nullptr)
        *elementSize = size;
    vertexCount = std::max(vertexCount, 1u);
    GfxBuffer* cached = device.GetCachedDefaultVertexBuffer(kind);
    if (cached != nullptr && cached->GetDesc().size >= uint64_t(vertexCount) * size)
        return cached;
    // The smaller buffer is deleted here, so a pointer from an earlier call must not be kept
    // across a request for more vertices.
    if (cached != nullptr)
        device.DeleteBuffer(cached);
    // Rounding up to a power of two lets slowly growing requests reuse the buffer: 100 vertices of
    // 8 bytes allocate 128 elements, or 1024 bytes.
    const uint32_t elements = std::bit_ceil(vertexCount);
    std::vector<uint8_t> pattern(size_t(elements) * size);
    uint8_t element[28] = {};
    if (kind == 0)
    {
        const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        std::memcpy(element, white, 8);
    }
    else if (kind == 1)
    {
        const int32_t values[2] = {0xFF0000, 255};
        std::memcpy(element, values, 8);
    }
    else
    {
        const float values[7] = {0, 0, -1, 1, 0, 0, -1};
        std::memcpy(element, values, 28);
    }
    // The element is repeated for every vertex, so the stream can be read with an ordinary
    // per-vertex stride.
    for (uint32_t e = 0; e < elements; ++e)
        std::memcpy(pattern.data() + size_t(e) * size, element, size);
    GfxBufferDesc desc;
    desc.size = uint64_t(elements) * size;
    desc.kind = kGfxBufferVertex;
    desc.usage = 0;
    desc.extra = 1;
    GfxBuffer* buffer = device.CreateBuffer(desc, pattern.data(), 0);
    device.SetCachedDefaultVertexBuffer(kind, buffer);
    return buffer;
}

void AddDefaultVertexStreams(GfxDevice& device, VertexStream* streams, int32_t& streamCount, int32_t streamCapacity,
                             uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels)
{
    // Only channels that are requested, not supplied by the mesh and marked in the graphics caps
    // get a default stream.
    const uint32_t missing = requestedChannels & ~availableChannels & GetGraphicsCaps().autoFilledVertexChannels;
    bool added[2] = {false, false};
    // Stops once the channel's bit is above the highest missing one: for a mask of 12 the loop
    // ends after channel 3, because 16 is greater than 12.
    for (int32_t channel = 0; channel < kChannelCount && (1u << channel) <= missing; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int32_t kind = channel == kChannelNormal || channel == kChannelTangent ? 1 : 0;
        // Channels of the same kind share one stream, so at most two are added. When the array is
        // full the remaining channels are skipped without an error.
        if (added[kind] || streamCount >= streamCapacity)
            continue;
        uint32_t stride = 0;
        GfxBuffer* buffer = GetDefaultVertexBuffer(device, kind, vertexCount, &stride);
        if (buffer == nullptr)
            continue;
        added[kind] = true;
        streams[streamCount++] = VertexStream{buffer, stride};
    }
}
