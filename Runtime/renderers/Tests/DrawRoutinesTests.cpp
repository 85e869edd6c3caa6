#include "Runtime/renderers/DrawRoutines.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/renderers/LineRenderData.h"

namespace
{
// Sets the two capabilities for one test and restores them.
class DrawCapsScope
{
public:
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
        DrawProcedural(device, kPrimitiveTriangles, 3, 2);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "Can't do instanced Graphics.DrawProcedural");
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_DrawNullGeometry), 0u);
    }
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
    ASSERT_TRUE(vbo.GetChunk(24, kNodes * 4, 0, kPrimitiveTriangleStrip, chunk));
    vbo.ReleaseChunk(chunk, kNodes * 4, 0);

    RenderNodeQueue queue(kMemRenderer);
    std::vector<LineRenderData> data(kNodes);
    std::vector<uint32_t> indices;
    for (int32_t i = 0; i < kNodes; ++i)
    {
        data[size_t(i)].chunk = chunk;
        data[size_t(i)].vertexOffset = i * 4 * 24;
        data[size_t(i)].vertexCount = 4;
        const uint32_t index = queue.AddNode();
        queue.GetNode(index).customData = &data[size_t(i)];
        indices.push_back(index);
    }
    DrawLineRenderNodesBatched(device, queue, indices.data(), kNodes, kLineVertexChannels);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    ASSERT_EQ(device.m_Draws[0].ranges.size(), size_t(kNodes));
    EXPECT_EQ(device.m_Draws[0].ranges[149].vertexCount, 4u);

    DrawLineRenderNode(device, queue, indices[3], kLineVertexChannels);
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(device.m_Draws[1].ranges.size(), 1u);
    DrawLineRenderNodesBatched(device, queue, indices.data(), 0, kLineVertexChannels);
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
    const auto drawnWithIdentity = [&](auto draw) {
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
    EXPECT_EQ(drawnWithIdentity([&] { DrawLineRenderNode(device, queue, indices[0], kLineVertexChannels); }), 0u);
    EXPECT_EQ(drawnWithIdentity([&] { DrawLineRenderNode(device, queue, indices[1], kLineVertexChannels); }), 1u);
    EXPECT_EQ(drawnWithIdentity([&] { DrawLineRenderNodesBatched(device, queue, indices, 3, kLineVertexChannels); }),
              1u);
}
} // namespace
