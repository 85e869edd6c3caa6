#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
const RecordingGfxBuffer& ImmediateTestBuffer(GfxBuffer* buffer) { return *static_cast<RecordingGfxBuffer*>(buffer); }

float ImmediateTestPositionX(const RecordedDraw& draw, uint32_t vertex)
{
    const RecordingGfxBuffer& buffer = ImmediateTestBuffer(draw.streams[0].buffer);
    const uint32_t first = draw.ranges[0].firstVertex;
    float x = 0;
    std::memcpy(&x, buffer.m_Data.data() + size_t(first + vertex) * sizeof(ImmediateVertexData), 4);
    return x;
}

std::vector<uint16_t> ImmediateTestIndices(const RecordedDraw& draw)
{
    const RecordingGfxBuffer& buffer = ImmediateTestBuffer(draw.indexBuffer);
    std::vector<uint16_t> indices(draw.ranges[0].indexCount);
    std::memcpy(indices.data(), buffer.m_Data.data() + draw.ranges[0].firstIndexByte, indices.size() * 2);
    return indices;
}
} // namespace

TEST(ImmediateModeTest, LongStripContinuesInTheNextChunk)
{
    RecordingGfxDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, -1);
    device.ImmediateBegin(kPrimitiveLines, 3); // ignored while open
    for (int32_t i = 0; i < 1000; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device.ImmediateEnd();
    ASSERT_EQ(device.m_Draws.size(), 2u);
    const RecordedDraw& first = device.m_Draws[0];
    const RecordedDraw& second = device.m_Draws[1];
    EXPECT_EQ(first.ranges[0].topology, static_cast<uint32_t>(kPrimitiveTriangleStrip));
    EXPECT_EQ(first.ranges[0].vertexCount, 768u);
    EXPECT_EQ(first.channels, 127u);
    EXPECT_EQ(second.ranges[0].vertexCount, 1000u - 768u + 2u);
    // The second chunk starts with the 767th and 768th vertices.
    EXPECT_EQ(ImmediateTestPositionX(second, 0), 766.0f);
    EXPECT_EQ(ImmediateTestPositionX(second, 1), 767.0f);
    EXPECT_EQ(ImmediateTestPositionX(second, 2), 768.0f);
    EXPECT_EQ(ImmediateTestPositionX(second, 233), 999.0f);
}

TEST(ImmediateModeTest, ListsAndLineStripsAreNotContinued)
{
    struct Case
    {
        int32_t kind;
        int32_t vertices;
        uint32_t firstChunkVertices;
        size_t draws;
    };
    const Case cases[] = {{kPrimitiveTriangles, 770, 768, 1}, {kPrimitiveLineStrip, 770, 768, 2}, {kPrimitiveTriangles, 2, 0, 0}};
    for (const Case& c : cases)
    {
        RecordingGfxDevice device;
        device.ImmediateBegin(c.kind, 7);
        for (int32_t i = 0; i < c.vertices; ++i)
            device.ImmediateVertex(static_cast<float>(i), 0, 0);
        device.ImmediateEnd();
        ASSERT_EQ(device.m_Draws.size(), c.draws) << c.kind << " " << c.vertices;
        if (c.draws > 0)
        {
            EXPECT_EQ(device.m_Draws[0].ranges[0].vertexCount, c.firstChunkVertices);
            EXPECT_EQ(device.m_Draws[0].channels, 7u);
        }
        if (c.draws == 2)
        {
            EXPECT_EQ(ImmediateTestPositionX(device.m_Draws[1], 0), 768.0f);
        }
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), c.vertices > 768 ? 2u : 1u);
    }
}

TEST(ImmediateModeTest, EndWithoutVertexProgramLogsAndReleases)
{
    RecordingGfxDevice device;
    device.m_ActiveStages = 0;
    device.ImmediateBegin(kPrimitiveTriangles, -1);
    device.ImmediateTexCoord(4, 9, 9, 9);
    device.ImmediateColor(0.5f, 0.25f, 1, 1);
    for (int32_t i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    ScopedLogCapture log;
    device.ImmediateEnd();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "GL.End requires material.SetPass before!");
    EXPECT_TRUE(device.m_Draws.empty());
    const auto ends = device.CallsOf(RecordingGfxDevice::kSlot_EndBufferWrite);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].arguments[1], std::to_string(3 * sizeof(ImmediateVertexData)));
    const auto& buffer = static_cast<RecordingGfxBuffer&>(*static_cast<RecordingGfxBuffer*>(device.GetBufferList().First()));
    ImmediateVertexData vertex;
    std::memcpy(&vertex, buffer.m_Data.data(), sizeof(vertex));
    EXPECT_EQ(vertex.color[1], 0.25f);
    EXPECT_EQ(vertex.texCoords[3][0], 0.0f);
}

TEST(DynamicVBOTest, QuadChunkIsDrawnAsTriangles)
{
    RecordingGfxDevice device;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, chunk));
    vbo.ReleaseChunk(chunk, 8, 0);
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].topology, static_cast<uint32_t>(kPrimitiveTriangles));
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[0]), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    DynamicVBOChunkHandle partial;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, partial));
    vbo.ReleaseChunk(partial, 3, 0);
    vbo.DrawChunk(partial, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device.m_Draws.size(), 1u);

    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 4, kPrimitiveQuads, indexed));
    const uint16_t quad[4] = {7, 6, 5, 4};
    std::memcpy(indexed.indexPointer, quad, sizeof(quad));
    vbo.ReleaseChunk(indexed, 8, 4);
    vbo.DrawChunk(indexed, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[1]), (std::vector<uint16_t>{7, 6, 5, 7, 5, 4}));
}

TEST(DynamicVBOTest, RangeOffsetsBecomeBaseVertexAndHandlesExpire)
{
    RecordingGfxDevice device;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 8, 6, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(chunk, 8, 6);
    const DynamicVBODrawRange range{24, 48, 4, 0, 6};
    vbo.DrawChunk(chunk, 1, 1, nullptr, &range, 1);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].baseVertex, 2u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].indexCount, 6u);

    std::vector<DynamicVBODrawRange> many(63, DynamicVBODrawRange{24, 0, 8, 0, 3});
    vbo.DrawChunk(chunk, 1, 1, nullptr, many.data(), 63);
    EXPECT_EQ(device.m_Draws[1].ranges.size(), 63u);

    EXPECT_TRUE(vbo.IsChunkHandleValid(chunk));
    const uint32_t frame = DynamicVBO::AdvanceMainThreadFrame();
    device.ReleaseDynamicBuffers(frame);
    EXPECT_FALSE(vbo.IsChunkHandleValid(chunk));
    ASSERT_TRUE(vbo.GetChunk(24, 0, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.chunkID, 0);
    EXPECT_EQ(chunk.vertexPointer, nullptr);
    vbo.ReleaseChunk(chunk, 0, 0);
    const size_t draws = device.m_Draws.size();
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device.m_Draws.size(), draws);
}

TEST(DynamicVBOTest, QuadIndicesStayWithTheThreadThatWroteThem)
{
    RecordingGfxDevice device;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle mine;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 8, kPrimitiveQuads, mine));
    const uint16_t myQuads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memcpy(mine.indexPointer, myQuads, sizeof(myQuads));

    // Another thread opens, fills, releases and draws its own quad chunk
    // while this one is still open.
    std::thread([&vbo] {
        DynamicVBOChunkHandle theirs;
        ASSERT_TRUE(vbo.GetChunk(12, 4, 4, kPrimitiveQuads, theirs));
        const uint16_t quad[4] = {3, 2, 1, 0};
        std::memcpy(theirs.indexPointer, quad, sizeof(quad));
        vbo.ReleaseChunk(theirs, 4, 4);
        vbo.DrawChunk(theirs, 1, 1, nullptr, nullptr, 0);
    }).join();

    vbo.ReleaseChunk(mine, 8, 8);
    vbo.DrawChunk(mine, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[0]), (std::vector<uint16_t>{3, 2, 1, 3, 1, 0}));
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[1]), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}
