/*
 * Exercises a line component from its default state, through edits to positions and parameters, to
 * the vertices it writes for drawing. PrepareGeometry takes a group of renderers and a camera and
 * puts their vertices in a shared dynamic chunk. Once the pending chunk is finished, the tests
 * read the chunk handle and byte offset back from the geometry cache of the lines. The last test
 * serializes a line, renames a field in the type tree and loads the result into a second object.
 */
#include "Runtime/renderers/LineRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_LineRendererTestClasses([] { LineRenderer::RegisterClass(); });

// Supplies the camera and the recording device for the geometry test. The lines come from AddLine,
// which is inherited from the base fixture.
class LineRendererTest : public RenderersFixture
{
protected:
    // Builds a camera state that only shifts the world along z. With z = -5, a point at the world
    // origin lies at (0, 0, -5) in camera space.
    static LineCameraState Camera(float z)
    {
        LineCameraState camera;
        // All bits set, so no layer is masked out.
        camera.cullingMask = -1;
        camera.worldToCamera.MakeTranslation(Vector3f(0, 0, z));
        // The clip matrix repeats the view matrix, so there is no projection and the expected
        // vertex positions stay easy to work out.
        camera.worldToClip = camera.worldToCamera;
        return camera;
    }

    RecordingGfxDevice m_Device;
};

TEST_F(LineRendererTest, ResetGivesAUnitWorldSpaceLine)
{
    LineRenderer& line = AddLine("line");
    ASSERT_EQ(line.GetPositionCount(), 2u);
    EXPECT_EQ(line.GetPositions()[0], Vector3f(0, 0, 0));
    EXPECT_EQ(line.GetPositions()[1], Vector3f(0, 0, 1));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_FALSE(line.GetLoop());
    EXPECT_EQ(line.GetRendererType(), kRendererLine);
    EXPECT_EQ(line.GetRendererData().settings.flags & kRendererMotionVectorMask, 0u);
}

TEST_F(LineRendererTest, SetPositionOutOfRangeLogsAndKeepsThePositions)
{
    LineRenderer& line = AddLine("line");
    // With two positions the valid indices are 0 and 1, so these are the nearest values outside on
    // either side.
    for (int32_t index : {-1, 2})
    {
        // A new capture for each index, so the count of one error belongs to that call alone.
        ScopedLogCapture log;
        line.SetPosition(index, Vector3f(5, 5, 5));
        ASSERT_EQ(log.Errors().size(), 1u) << index;
        EXPECT_EQ(log.Errors()[0], "LineRenderer.SetPosition index out of bounds!");
        EXPECT_EQ(log.Entries()[0].instanceID, line.GetInstanceID());
    }
    EXPECT_EQ(line.GetPositions()[0], Vector3f(0, 0, 0));
    EXPECT_EQ(line.GetPositions()[1], Vector3f(0, 0, 1));
    line.SetPosition(1, Vector3f(2, 0, 0));
    EXPECT_EQ(line.GetPositions()[1], Vector3f(2, 0, 0));
    // More values than positions: the surplus is ignored.
    const Vector3f three[3] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)};
    line.SetPositions(three, 3);
    EXPECT_EQ(line.GetPositionCount(), 2u);
    EXPECT_EQ(line.GetPositions()[1], Vector3f(2, 2, 2));
}

TEST_F(LineRendererTest, ConsistencyCheckClampsTheParameters)
{
    LineRenderer& line = AddLine("line");
    // The values are written straight into the parameters and checked after CheckConsistency: a
    // width of -3 becomes 0, 500 corner vertices become the maximum of 90, and -2 cap vertices
    // become 0.
    line.GetParametersForWrite().widthMultiplier = -3.0f;
    line.GetParametersForWrite().numCornerVertices = 500;
    line.GetParametersForWrite().numCapVertices = -2;
    line.CheckConsistency();
    EXPECT_EQ(line.GetParameters().widthMultiplier, 0.0f);
    EXPECT_EQ(line.GetParameters().numCornerVertices, 90);
    EXPECT_EQ(line.GetParameters().numCapVertices, 0);
}

// Runs the fills and waits for them.
void FinishFills(RecordingGfxDevice& device)
{
    // The vertices are read through the chunk pointer afterwards, so the fills have to be complete
    // by then.
    device.FinishPendingDynamicChunk();
}

TEST_F(LineRendererTest, PreparationRebuildsOnlyOnChange)
{
    LineRenderer& first = AddLine("first");
    LineRenderer& second = AddLine("second");
    first.GetParametersForWrite().numCapVertices = 2; // 4 + 16 vertices
    // A line along x, across the view direction, which makes the widening fall along y. The first
    // line keeps its default run along z.
    const Vector3f across[2] = {Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0)};
    second.SetPositions(across, 2);
    Renderer* lines[2] = {&first, &second};
    const LineCameraState camera = Camera(-5.0f);
    LineRenderer::PrepareGeometry(lines, 2, camera, m_Device);
    FinishFills(m_Device);
    // A copy of the handle, kept so that the later preparations can be compared with the first
    // one.
    const DynamicVBOChunkHandle chunk = first.GetGeometryCache().chunk;
    ASSERT_NE(chunk.chunkID, -1);
    // Both share the chunk; the second starts after the first's vertices.
    EXPECT_EQ(second.GetGeometryCache().chunk.chunkID, chunk.chunkID);
    EXPECT_EQ(first.GetGeometryCache().vertexOffset, 0);
    // Offsets are in bytes: 20 vertices of the first line at 24 bytes each give 480. The same
    // start is element 20 when the chunk is indexed as LineVertex.
    EXPECT_EQ(second.GetGeometryCache().vertexOffset, int32_t(24 * 20));
    const LineVertex* vertices = static_cast<const LineVertex*>(chunk.vertexPointer);
    ASSERT_NE(vertices, nullptr);
    // The second line's first vertex lies at its first point, widened
    // across the view (along y) by half its width of 1.
    const LineVertex& secondStart = vertices[20];
    EXPECT_NEAR(secondStart.position.x, -0.5f, 1e-4f);
    EXPECT_NEAR(secondStart.position.y, -0.5f, 1e-4f);
    EXPECT_NEAR(secondStart.position.z, 0.0f, 1e-4f);

    // Same camera, same counts, live chunk: nothing is rebuilt.
    LineRenderer::PrepareGeometry(lines, 2, camera, m_Device);
    EXPECT_EQ(first.GetGeometryCache().chunk.chunkID, chunk.chunkID);
    // A moved camera rebuilds into a new chunk.
    LineRenderer::PrepareGeometry(lines, 2, Camera(-6.0f), m_Device);
    FinishFills(m_Device);
    EXPECT_NE(first.GetGeometryCache().chunk.chunkID, chunk.chunkID);
}

TEST_F(LineRendererTest, RenderDataCountsTheCurrentPositions)
{
    // PrepareGeometry is not called here, so the count has to come from the positions themselves.
    // Three points with two vertices each give 6.
    LineRenderer& line = AddLine("line");
    line.SetLoop(true);
    LineRenderData data;
    line.GetRenderData(data);
    EXPECT_EQ(data.vertexCount, 6); // a loop of 2 emits 3 points
}
// Data that still names the switch "m_WorldSpace" loads into
// m_UseWorldSpace; the positions and parameters come with it.
TEST_F(LineRendererTest, OlderWorldSpaceNameLoadsIntoUseWorldSpace)
{
    LineRenderer& source = AddLine("source");
    // The switch, width and points all differ from the defaults, so a field that was skipped on
    // loading would show up.
    source.SetUseWorldSpace(false);
    source.GetParametersForWrite().widthMultiplier = 3.0f;
    const Vector3f points[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    source.SetPositions(points, 2);
    TypeTree tree;
    // Tree, write and read share the same transfer flag, because the tree must describe exactly
    // the fields that the bytes contain.
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, &source, sizeof(LineRenderer));
    source.Transfer(builder);
    const TypeTreeIterator field = tree.Root().FindByPath("m_UseWorldSpace");
    ASSERT_FALSE(field.IsNull());
    // Only the description is renamed. The bytes are written by the current Transfer, and the
    // tolerant read finds the value through the tree.
    tree.SetFieldName(field, "m_WorldSpace");
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); }, kTransferSkipOwnerReferences);

    auto* read = NewTestObject<LineRenderer>();
    // Reset turns world space on, so the false expected later can only come from the loaded data.
    read->Reset();
    ASSERT_TRUE(read->GetUseWorldSpace());
    EXPECT_TRUE(ReadTolerantWith(
        tree.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences));
    EXPECT_FALSE(read->GetUseWorldSpace());
    ASSERT_EQ(read->GetPositionCount(), 2u);
    EXPECT_EQ(read->GetPositions()[1], Vector3f(4, 5, 6));
    EXPECT_EQ(read->GetParameters().widthMultiplier, 3.0f);
    DestroyObject(read);
}
} // namespace
