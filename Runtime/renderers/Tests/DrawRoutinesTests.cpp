/*
 * Checks the procedural, line and mesh drawing helpers against a device that records calls and
 * draws, so the tests can compare ranges, buffers, matrices and call order. Line nodes go through
 * a render node queue whose custom data points at vertex ranges in a shared dynamic chunk. The
 * mesh tests share a fixture that makes the recording device current before building its mesh. The
 * device is often reused within a test, so recorded draws are cleared, or counts taken as
 * differences, before the next check.
 */
#include "Runtime/renderers/DrawRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/LineRenderData.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Sets the two capabilities for one test and restores them.
class DrawCapsScope
{
public:
    // The whole structure is copied before anything changes, so scopes can nest: an inner one
    // restores the values of the outer. The Metal flag is forced off so that the indirect argument
    // alone decides whether indirect draws are available.
    DrawCapsScope(bool instancing, bool indirect)
        : m_Saved(GetGraphicsCaps())
    {
        GetGraphicsCaps().instancingSupported = instancing;
        GetGraphicsCaps().gles.hasDrawIndirect = indirect;
        GetGraphicsCaps().metalHasIndirectDraw = false;
    }
    ~DrawCapsScope() { GetGraphicsCaps() = m_Saved; }

private:
    GraphicsCaps m_Saved;
};

TEST(DrawRoutinesTest, ProceduralDrawsAreGuardedByTheCaps)
{
    RecordingGfxDevice device;
    DrawCapsScope caps(false, true);
    {
        ScopedLogCapture log;
        // Two instances need instancing, which is off here, so the call must log its error and
        // leave the device untouched.
        DrawProcedural(device, kPrimitiveTriangles, 3, 2);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "Can't do instanced Graphics.DrawProcedural");
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_DrawNullGeometry), 0u);
    }
    // A single instance is an ordinary draw and passes without instancing. The frame counters then
    // show one draw of 3 vertices, so the refused call added nothing.
    DrawProcedural(device, kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_DrawNullGeometry), 1u);
    EXPECT_EQ(device.GetFrameStats().GetCounters().drawCalls, 1);
    EXPECT_EQ(device.GetFrameStats().GetCounters().vertices, 3);

    struct IndirectCase
    {
        bool instancing, indirect;
        int32_t buffer;
        const char* error;
    };
    // Both capabilities are required, and then a buffer handle other than 0. Each of the first
    // three rows breaks one condition; the last meets them all and has no error text.
    const IndirectCase cases[] = {
        {false, true, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, false, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, true, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {true, true, 5, nullptr},
    };
    for (const IndirectCase& c : cases)
    {
        DrawCapsScope indirectCaps(c.instancing, c.indirect);
        ScopedLogCapture log;
        // The device is shared by all cases, so the draws of this one are counted as a difference.
        const size_t before = device.CountOf(RecordingGfxDevice::kSlot_DrawNullGeometryIndirect);
        DrawProceduralIndirect(device, kPrimitiveTriangles, c.buffer, 0);
        const size_t drawn = device.CountOf(RecordingGfxDevice::kSlot_DrawNullGeometryIndirect) - before;
        if (c.error == nullptr)
        {
            EXPECT_TRUE(log.Errors().empty());
            EXPECT_EQ(drawn, 1u);
        }
        else
        {
            ASSERT_EQ(log.Errors().size(), 1u);
            EXPECT_EQ(log.Errors()[0], c.error);
            EXPECT_EQ(drawn, 0u);
        }
    }
}

TEST(DrawRoutinesTest, BatchedLineNodesDrawOnceWithARangeEach)
{
    RecordingGfxDevice device;
    const int32_t kNodes = 150;
    DynamicVBOChunkHandle chunk;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    // Reserves one chunk for all nodes: 150 times 4 vertices of 24 bytes, and no indices. Since
    // the nodes share it, they can be drawn together.
    ASSERT_TRUE(vbo.GetChunk(24, kNodes * 4, 0, kPrimitiveTriangleStrip, chunk));
    vbo.ReleaseChunk(chunk, kNodes * 4, 0);

    RenderNodeQueue queue(kMemRenderer);
    // Sized in advance because the nodes keep pointers to the elements; growing the vector later
    // would leave those pointers dangling.
    std::vector<LineRenderData> data(kNodes);
    std::vector<uint32_t> indices;
    for (int32_t i = 0; i < kNodes; ++i)
    {
        data[size_t(i)].chunk = chunk;
        // A byte offset into the chunk: each node takes 4 * 24 = 96 bytes, so node 149 starts at
        // byte 14304.
        data[size_t(i)].vertexOffset = i * 4 * 24;
        data[size_t(i)].vertexCount = 4;
        const uint32_t index = queue.AddNode();
        queue.GetNode(index).customData = &data[size_t(i)];
        indices.push_back(index);
    }
    LineRenderer::DrawRenderNodesBatched(device, queue, indices.data(), kNodes, kLineVertexChannels);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    // The nodes are merged into one draw but keep separate ranges, so that one strip does not run
    // into the next.
    ASSERT_EQ(device.m_Draws[0].ranges.size(), size_t(kNodes));
    EXPECT_EQ(device.m_Draws[0].ranges[149].vertexCount, 4u);

    LineRenderer::DrawRenderNode(device, queue, indices[3], kLineVertexChannels);
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(device.m_Draws[1].ranges.size(), 1u);
    // A count of zero must not issue an empty draw, so the total stays at two.
    LineRenderer::DrawRenderNodesBatched(device, queue, indices.data(), 0, kLineVertexChannels);
    EXPECT_EQ(device.m_Draws.size(), 2u);
}

// Line vertices are world positions: whatever matrix the node had set, the
// draws use the identity; a node's own properties reach the device before
// the draw, once per node that has them.
TEST(DrawRoutinesTest, LineDrawsUseTheIdentityAndEachNodesProperties)
{
    RecordingGfxDevice device;
    DynamicVBOChunkHandle chunk;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    ASSERT_TRUE(vbo.GetChunk(24, 12, 0, kPrimitiveTriangleStrip, chunk));
    vbo.ReleaseChunk(chunk, 12, 0);
    RenderNodeQueue queue(kMemRenderer);
    LineRenderData data[3];
    uint32_t indices[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        data[i].chunk = chunk;
        data[i].vertexOffset = int32_t(i * 4 * 24);
        data[i].vertexCount = 4;
        indices[i] = queue.AddNode();
        queue.GetNode(indices[i]).customData = &data[i];
    }
    // The queue releases the sheet with the node.
    queue.GetNode(indices[1]).settings.propertyBlock = new ShaderPropertySheet();

    Matrix4x4f moved, identity;
    moved.MakeTranslation(Vector3f(0, 0.5f, 0));
    identity.MakeIdentity();
    // Sets a matrix other than the identity before each draw, so a draw that leaves the matrix
    // alone is caught. The calls are cleared after that, which leaves only those made by the draw
    // itself. Returns how many times properties were sent.
    const auto drawnWithIdentity = [&](auto draw)
    {
        device.SetWorldMatrixAndType(moved, 0);
        device.ClearCalls();
        draw();
        EXPECT_EQ(device.m_Draws.size(), 1u);
        EXPECT_TRUE(CompareApproximately4x4(device.GetWorldMatrix(), identity, 0.0f));
        const std::vector<RecordedGfxCall> calls = device.Calls();
        size_t properties = 0;
        for (const RecordedGfxCall& call : calls)
            properties += call.slot == RecordingGfxDevice::kSlot_SetShaderPropertiesCopied ? 1 : 0;
        return properties;
    };
    EXPECT_EQ(drawnWithIdentity([&] { LineRenderer::DrawRenderNode(device, queue, indices[0], kLineVertexChannels); }),
              0u);
    EXPECT_EQ(drawnWithIdentity([&] { LineRenderer::DrawRenderNode(device, queue, indices[1], kLineVertexChannels); }),
              1u);
    // Of the three batched nodes only the middle one has a property block, so it is sent once, and
    // the nodes still share a single draw.
    EXPECT_EQ(drawnWithIdentity(
                  [&] { LineRenderer::DrawRenderNodesBatched(device, queue, indices, 3, kLineVertexChannels); }),
              1u);
}

// A mesh of three subsets on the recording device: subset i is one triangle
// of indices 3i..3i+2, except that the last may be a strip of four.
class DrawMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        // The device must be current before the mesh is built and drawn, as its buffers belong to
        // that device.
        SetCurrentGfxDevice(&m_Device);
        m_Mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions;
        // The vertices zigzag between y = 0 and y = 1, so that neither the triangles nor the strip
        // collapse into a line.
        for (int i = 0; i < 10; ++i)
            positions.emplace_back(float(i), float(i % 2), 0.0f);
        m_Mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        m_Mesh->SetSubMeshCount(3, false);
        for (uint16_t i = 0; i < 2; ++i)
        {
            // Subset 0 uses indices 0, 1, 2 and subset 1 uses 3, 4, 5, so their data starts at
            // bytes 0 and 6 of the index buffer.
            const uint16_t triangle[3] = {uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)};
            EXPECT_TRUE(m_Mesh->SetIndices(triangle, 3, i, kPrimitiveTriangles, kMeshIndices16Bit));
        }
        const uint16_t strip[4] = {6, 7, 8, 9};
        EXPECT_TRUE(m_Mesh->SetIndices(strip, 4, 2, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    }
    void TearDown() override
    {
        // The mesh goes first, while the device that holds its buffers is still current.
        DestroyObject(m_Mesh);
        SetCurrentGfxDevice(nullptr);
    }

    // The mesh's own vertex format, made with its device buffers.
    MeshVertexFormat& Format()
    {
        MeshBuffers buffers;
        // Preparing the buffers is what fills in m_VertexFormat, so it has to come before the
        // pointer is followed.
        EXPECT_TRUE(m_Mesh->PrepareVertexBuffers(buffers, 1u << kChannelPosition, nullptr, false));
        return *m_Mesh->GetRenderingData().m_VertexFormat;
    }

    RecordingGfxDevice m_Device;
    Mesh* m_Mesh = nullptr;
};

TEST_F(DrawMeshTest, SubsetsAreClampedAndEveryOneDrawsBetweenOneSaveAndRestore)
{
    Matrix4x4f before, matrix;
    before.MakeTranslation(Vector3f(0, 0, 5));
    matrix.MakeTranslation(Vector3f(1, 2, 3));
    // The old matrix differs from both the identity and the new one, so the final comparison shows
    // a true restore. Clearing the calls keeps this set-up out of the recorded order.
    m_Device.SetWorldMatrixAndType(before, 0);
    m_Device.ClearCalls();

    // Subset -1 asks for all subsets. Other numbers out of range are clamped instead, as the -5
    // case below shows.
    DrawMeshWithMatrix(m_Device, 1u << kChannelPosition, *m_Mesh, matrix, -1);
    ASSERT_EQ(m_Device.m_Draws.size(), 3u);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].firstIndexByte, 0u);
    EXPECT_EQ(m_Device.m_Draws[1].ranges[0].firstIndexByte, 6u);
    EXPECT_EQ(m_Device.m_Draws[2].ranges[0].topology, uint32_t(kPrimitiveTriangleStrip));
    EXPECT_EQ(m_Device.m_Draws[2].ranges[0].indexCount, 4u);
    // One read of the old matrix, the new one set before the draws and the old
    // one put back after them.
    std::vector<RecordedGfxCall> calls = m_Device.Calls();
    std::vector<int32_t> order;
    // Keeps just the matrix and draw calls, so other state changes between them do not affect the
    // comparison.
    for (const RecordedGfxCall& call : calls)
        if (call.slot == RecordingGfxDevice::kSlot_GetWorldMatrix ||
            call.slot == RecordingGfxDevice::kSlot_SetWorldMatrixAndType ||
            call.slot == RecordingGfxDevice::kSlot_DrawBuffers)
            order.push_back(call.slot);
    const std::vector<int32_t> expected = {
        RecordingGfxDevice::kSlot_GetWorldMatrix, RecordingGfxDevice::kSlot_SetWorldMatrixAndType,
        RecordingGfxDevice::kSlot_DrawBuffers,    RecordingGfxDevice::kSlot_DrawBuffers,
        RecordingGfxDevice::kSlot_DrawBuffers,    RecordingGfxDevice::kSlot_SetWorldMatrixAndType};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(CompareApproximately4x4(m_Device.GetWorldMatrix(), before, 0.0f));

    // Beyond the last subset draws the last; below the first draws the first.
    struct SubsetCase
    {
        int32_t subset;
        uint32_t firstIndexByte;
    };
    // Subset 9 becomes 2, whose indices start after 3 + 3 others of two bytes each, at byte 12.
    // Subset -5 becomes 0.
    for (const SubsetCase& c : {SubsetCase{9, 12}, SubsetCase{1, 6}, SubsetCase{-5, 0}})
    {
        m_Device.m_Draws.clear();
        DrawMeshWithMatrix(m_Device, 1u << kChannelPosition, *m_Mesh, matrix, c.subset);
        ASSERT_EQ(m_Device.m_Draws.size(), 1u) << c.subset;
        EXPECT_EQ(m_Device.m_Draws[0].ranges[0].firstIndexByte, c.firstIndexByte) << c.subset;
    }

    // With tessellation stages bound, the strip is drawn from its triangle copy.
    m_Device.m_Draws.clear();
    m_Device.m_ActiveStages |= 1u << kShaderStageHull;
    DrawMeshSubset(m_Device, 1u << kChannelPosition, *m_Mesh, 2);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].topology, uint32_t(kPrimitiveTriangles));
    // A strip of four vertices holds two triangles, which makes 6 indices when written out as a
    // list.
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].indexCount, 6u);
}

TEST_F(DrawMeshTest, MeshesWithoutSubsetsOrIndicesDrawNothing)
{
    // The format is fetched while the mesh still has its subsets; the dynamic draws below need one
    // even though they must draw nothing.
    MeshVertexFormat& format = Format();
    m_Mesh->SetSubMeshCount(0, false);
    ASSERT_EQ(m_Mesh->GetSharedData().GetIndexCount(), 0u);
    DrawMeshSubset(m_Device, 1u << kChannelPosition, *m_Mesh, 0);
    DrawMeshThroughDynamicVBO(m_Device, 1u << kChannelPosition, *m_Mesh, format);
    // Repeats the draw on a renderer that copies the mesh into a chunk, so the empty case is
    // checked on that path as well.
    m_Device.SetRenderer(kGfxRendererMetal);
    DrawMeshThroughDynamicVBO(m_Device, 1u << kChannelPosition, *m_Mesh, format);
    EXPECT_TRUE(m_Device.m_Draws.empty());
}

// Other devices draw subset 0 from the mesh's buffers; the two that need it
// draw a chunk holding copies of the vertices and the 16-bit indices.
TEST_F(DrawMeshTest, DynamicBufferDrawsCopyTheMeshOnlyWhereTheDeviceNeedsIt)
{
    const uint32_t channels = 1u << kChannelPosition;
    m_Device.SetRenderer(kGfxRendererOpenGLES3x);
    MeshVertexFormat& format = Format();
    DrawMeshThroughDynamicVBO(m_Device, channels, *m_Mesh, format);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].indexBuffer, m_Mesh->GetRenderingData().m_IndexBuffer);
    // Drawing from the mesh's own buffers covers subset 0 alone, a single triangle, whereas the
    // copying path below takes the indices of the whole mesh.
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].indexCount, 3u);

    for (int32_t renderer : {int32_t(kGfxRendererMetal), 18})
    {
        m_Device.m_Draws.clear();
        m_Device.SetRenderer(renderer);
        DrawMeshThroughDynamicVBO(m_Device, channels, *m_Mesh, format);
        ASSERT_EQ(m_Device.m_Draws.size(), 1u) << renderer;
        const RecordedDraw& draw = m_Device.m_Draws[0];
        // A different index buffer shows that the indices were copied and not drawn from the mesh.
        EXPECT_NE(draw.indexBuffer, m_Mesh->GetRenderingData().m_IndexBuffer);
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].indexCount, 10u) << renderer; // all three subsets' indices
        EXPECT_EQ(draw.ranges[0].vertexCount, 10u) << renderer;
        ASSERT_EQ(draw.streams.size(), 1u);
        // The mesh has positions only, three floats of 4 bytes each.
        EXPECT_EQ(draw.streams[0].stride, 12u);
        // The chunk's buffer holds the mesh's vertex bytes as one run.
        const auto* buffer = static_cast<const RecordingGfxBuffer*>(draw.streams[0].buffer);
        const uint8_t* vertexBytes = m_Mesh->GetVertexData().GetData();
        // Searches the whole buffer for the 10 * 12 = 120 vertex bytes, because the chunk need not
        // start at the beginning of it.
        EXPECT_NE(std::search(buffer->m_Data.begin(), buffer->m_Data.end(), vertexBytes, vertexBytes + 10 * 12),
                  buffer->m_Data.end());
    }
}
} // namespace
