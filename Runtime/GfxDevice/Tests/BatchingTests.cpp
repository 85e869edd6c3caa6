/*
 * Runs the batching code against a recording device, then reads the recorded draws, buffer bytes
 * and call log back. The helpers build small inputs with telling values, such as a vertex whose x
 * equals its number, so a value found in an output buffer can be traced to its source. Expected
 * numbers follow from index sizes, strides and batching limits, so a change to one of those must
 * be carried into them. A test that draws makes its own device, which keeps recordings apart.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// The triangle-list form gets the same marker values for each sub-mesh, so a range starting at
// byte 1000 shows that this form was drawn.
SubMesh BatchingTestSubMesh(int32_t firstByte, int32_t indexCount, uint32_t topology, uint32_t firstVertex,
                            uint32_t vertexCount)
{
    SubMesh s;
    s.firstByte = firstByte;
    s.indexCount = indexCount;
    s.topology = topology;
    s.firstVertex = firstVertex;
    s.vertexCount = vertexCount;
    s.triangleFirstByte = 1000;
    s.triangleIndexCount = 9;
    return s;
}

// Covers the draw's first range only, which must exist. firstIndexByte counts bytes while
// indexCount counts 16-bit indices, hence the factor of 2.
std::vector<uint16_t> BatchingTestIndices(const RecordedDraw& draw)
{
    const auto& buffer = *static_cast<RecordingGfxBuffer*>(draw.indexBuffer);
    std::vector<uint16_t> indices(draw.ranges[0].indexCount);
    std::memcpy(indices.data(), buffer.m_Data.data() + draw.ranges[0].firstIndexByte, indices.size() * 2);
    return indices;
}

// Float positions only, stride 12.
struct BatchingTestMesh
{
    std::vector<float> positions;
    ChannelInfo channels[kChannelCount] = {};
    // The source points into this object, so the mesh must outlive it and positions must not grow
    // meanwhile.
    BatchMeshSource Source() const
    {
        BatchMeshSource source;
        source.vertices = reinterpret_cast<const uint8_t*>(positions.data());
        source.stride = 12;
        source.channelMask = 1;
        source.channels = channels;
        return source;
    }
    explicit BatchingTestMesh(uint32_t vertices)
    {
        channels[kChannelPosition] = {0, 0, 0, 3};
        for (uint32_t v = 0; v < vertices; ++v)
            positions.insert(positions.end(), {static_cast<float>(v), 0.0f, 0.0f});
    }
};
} // namespace

TEST(BatchingTest, AdjacentTriangleSubMeshesMerge)
{
    RecordingGfxDevice device;
    // At 2 bytes an index, the first three ranges touch: bytes 0 to 11, 12 to 23 and 24 to 31.
    // Only its topology keeps the strip from joining the triangles before it.
    const SubMesh subMeshes[] = {
        BatchingTestSubMesh(0, 6, kPrimitiveTriangles, 4, 4), BatchingTestSubMesh(12, 6, kPrimitiveTriangles, 0, 4),
        BatchingTestSubMesh(24, 4, kPrimitiveTriangleStrip, 8, 4), BatchingTestSubMesh(32, 8, kPrimitiveQuads, 12, 8)};
    MeshDrawData mesh;
    mesh.subMeshes = subMeshes;
    mesh.subMeshCount = 4;
    Matrix4x4f world;
    world.MakeIdentity();
    const int32_t two[] = {0, 1};
    DrawSubmeshesMerged(device, world, mesh, two, 2, 1);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    ASSERT_EQ(device.m_Draws[0].ranges.size(), 1u);
    // 6 + 6 indices. The vertex range is the union of 4 to 7 and 0 to 3, so it starts at 0
    // although the first sub-mesh starts at 4.
    EXPECT_EQ(device.m_Draws[0].ranges[0].indexCount, 12u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].firstVertex, 0u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].vertexCount, 8u);

    const int32_t withStripAndQuad[] = {0, 1, 2, 3};
    DrawSubmeshesMerged(device, world, mesh, withStripAndQuad, 4, 1);
    const auto& ranges = device.m_Draws[1].ranges;
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[1].topology, static_cast<uint32_t>(kPrimitiveTriangleStrip));
    // A quad sub-mesh draws its triangle-list form.
    EXPECT_EQ(ranges[2].topology, static_cast<uint32_t>(kPrimitiveTriangles));
    EXPECT_EQ(ranges[2].firstIndexByte, 1000u);
    const auto inside = device.CallsOf(RecordingGfxDevice::kSlot_SetInsideBatchedDraw);
    ASSERT_EQ(inside.size(), 4u);
    EXPECT_EQ(inside[1].arguments[0], "0");
}

TEST(BatchingTest, LimitsMasksAndJobSizes)
{
    struct Case
    {
        uint32_t mask;
        uint32_t vertices;
        bool expected;
    };
    // 3 channels * 300 vertices = 900 passes and 4 * 300 = 1200 does not. The vertex count is also
    // limited by itself: 301 fails with one channel, and 2 * 450 fails although its product is 900
    // too.
    for (const Case c : {Case{0x7, 300, true}, Case{0xF, 300, false}, Case{0x1, 301, false}, Case{0x3, 450, false}})
        EXPECT_EQ(CanDynamicBatch(true, true, c.mask, c.vertices), c.expected) << c.mask << " " << c.vertices;
    EXPECT_FALSE(CanDynamicBatch(false, true, 1, 3));
    EXPECT_FALSE(CanDynamicBatch(true, false, 1, 3));
    // Bits 2 and 5 become bits 2 to 5. 0x83 holds bits 0, 1 and 7 and stays unchanged, so not
    // every gap is filled.
    EXPECT_EQ(ExpandChannelMaskForBatching((1u << 2) | (1u << 5)), 0x3Cu);
    EXPECT_EQ(ExpandChannelMaskForBatching(0x83u), 0x83u);
    // 32000 / 4 gives 8000, but 16 gives 4000 rather than 2000, so the limit stops shrinking in
    // proportion. Zero is accepted and gives the full 32000.
    EXPECT_EQ(DynamicBatchJobIndexLimit(4), 8000u);
    EXPECT_EQ(DynamicBatchJobIndexLimit(16), 4000u);
    EXPECT_EQ(DynamicBatchJobIndexLimit(0), 32000u);
}

TEST(BatchingTest, StripAppendedAfterAStripIsJoined)
{
    RecordingGfxDevice device;
    BatchingTestMesh four(4), five(5);
    Matrix4x4f shift;
    shift.MakeTranslation(Vector3f(10, 0, 0));
    ASSERT_TRUE(device.BeginDynamicBatch(1, 12, 12, nullptr, 16, 16, kPrimitiveTriangleStrip));
    const uint16_t first[] = {0, 1, 2, 3};
    const uint16_t second[] = {0, 1, 2, 3, 4};
    device.AppendToDynamicBatch(four.Source(), shift, 0, 4, first, 4, 0, 0);
    device.AppendToDynamicBatch(five.Source(), shift, 0, 5, second, 5, 0, 0);
    device.EndDynamicBatch(0);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    // The second strip's indices are raised by the 4 vertices before it. Repeating 3 and 4 joins
    // the strips with triangles of no area and starts the second at position 6, an even one, which
    // keeps its winding. Repeating the closing 8 brings the count from 11 to an even 12.
    EXPECT_EQ(BatchingTestIndices(device.m_Draws[0]), (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 8}));
    const auto& vertices = *static_cast<RecordingGfxBuffer*>(device.m_Draws[0].streams[0].buffer);
    float x = 0;
    std::memcpy(&x, vertices.m_Data.data() + 5 * 12, 4);
    EXPECT_EQ(x, 11.0f); // vertex 1 of the second mesh, moved by 10
    const auto& counters = device.GetFrameStats().GetCounters();
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.batchedObjects, 2);
    EXPECT_EQ(counters.batchedVertices, 9);
    // A strip of 12 indices makes 12 - 2 = 10 triangles, the ones of no area included.
    EXPECT_EQ(counters.batchedPrimitives, 10);
}

TEST(BatchingTest, HundredMeshesMakeGroupsOf88And12)
{
    RecordingGfxDevice device;
    BatchingTestMesh triangle(3);
    const uint16_t indices[] = {0, 1, 2};
    std::vector<DynamicBatchInstance> instances(100);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        instances[i].mesh = triangle.Source();
        instances[i].transform.MakeTranslation(Vector3f(static_cast<float>(i) * 100.0f, 0, 0));
        instances[i].vertexCount = 3;
        instances[i].indices = indices;
        instances[i].indexCount = 3;
    }
    const auto plan = PlanDynamicBatches(instances.data(), 100, kPrimitiveTriangles, 4);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].instanceCount, 88u);
    EXPECT_EQ(plan[1].instanceCount, 12u);
    ASSERT_EQ(plan[0].jobs.size(), 2u);
    EXPECT_EQ(plan[0].jobs[0].instanceCount, 64u);

    DrawDynamicBatches(device, instances.data(), 100, 1, 12, kPrimitiveTriangles, nullptr);
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].indexCount, 88u * 3u);
    EXPECT_EQ(device.m_Draws[1].ranges[0].vertexCount, 12u * 3u);
    const auto indicesDrawn = BatchingTestIndices(device.m_Draws[1]);
    // The first index of the group's second instance is 3, not 88 * 3 + 3 = 267: indices count
    // from the start of their own group, and baseVertex is added when the vertex is looked up.
    EXPECT_EQ(indicesDrawn[3], 3);
    const auto& vertices = *static_cast<RecordingGfxBuffer*>(device.m_Draws[1].streams[0].buffer);
    float x = 0;
    std::memcpy(&x, vertices.m_Data.data() + size_t(device.m_Draws[1].ranges[0].baseVertex + 3) * 12, 4);
    EXPECT_EQ(x, 8900.0f); // instance 89, vertex 0
}

TEST(BatchingTest, DefaultVertexBufferGrowsToAPowerOfTwo)
{
    RecordingGfxDevice device;
    uint32_t size = 0;
    GfxBuffer* buffer = GetDefaultVertexBuffer(device, 2, 100, &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 28u);
    // 100 vertices are rounded up to 128 of 28 bytes each, so the later request for 128 gets the
    // same buffer.
    EXPECT_EQ(buffer->GetDesc().size, 128u * 28u);
    EXPECT_EQ(GetDefaultVertexBuffer(device, 2, 128, nullptr), buffer);
    const auto& host = *static_cast<RecordingGfxBuffer*>(buffer);
    float tangentW = 0;
    std::memcpy(&tangentW, host.m_Data.data() + 28 * 5 + 24, 4);
    EXPECT_EQ(tangentW, -1.0f);
    device.EndGeometryJob(12345); // not pending: nothing
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 0u);
}

TEST(BatchingTest, GeometryJobsFillLockedRangesUntilEnded)
{
    RecordingGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 64;
    desc.kind = kGfxBufferVertex;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    // The test leaves vertexData unset: scheduling fills it in through the job's pointer before
    // the callback writes there, so output must live until the job has ended.
    GeometryJobOutput output;
    GeometryJob job;
    job.index = 3;
    job.output = &output;
    job.vertexBuffer = buffer;
    job.vertexOffset = 16;
    job.vertexSize = 8;
    device.ScheduleGeometryJobs(
        [](void* data, uint32_t)
        {
            auto* j = static_cast<GeometryJob*>(data);
            std::memset(j->output->vertexData, 0xAB, j->output->vertexSize);
        },
        &job, 1);
    EXPECT_TRUE(device.IsGeometryJobPending(3));
    device.EndAllGeometryJobs();
    EXPECT_FALSE(device.IsGeometryJobPending(3));
    const auto& host = *static_cast<RecordingGfxBuffer*>(buffer);
    // The job's range is bytes 16 to 23, so byte 24 is the first that must stay untouched.
    EXPECT_EQ(host.m_Data[16], 0xAB);
    EXPECT_EQ(host.m_Data[24], 0);
    EXPECT_EQ(host.m_LastBytesWritten, 8u);
}
