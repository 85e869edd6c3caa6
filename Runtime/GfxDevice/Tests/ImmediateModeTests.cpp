/*
 * Checks two ways of drawing short-lived geometry: begin/vertex/end immediate mode, and dynamic
 * chunks that are reserved, filled, released and then drawn. The tests drive a recording device
 * and read back the draws, buffer bytes and call counts it kept. A chunk has to go through
 * GetChunk, ReleaseChunk and DrawChunk in that order, and its handle holds only for a limited
 * time, since buffers are reused once the shared main-thread frame counter moves on. The helpers
 * turn a recorded draw back into vertex positions or 16-bit indices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
const RecordingGfxBuffer& ImmediateTestBuffer(GfxBuffer* buffer)
{
    return *static_cast<RecordingGfxBuffer*>(buffer);
}

// Skips to firstVertex of the draw's first range and reads the first 4 bytes of that vertex, so it
// relies on the x position leading ImmediateVertexData. baseVertex is not taken into account.
float ImmediateTestPositionX(const RecordedDraw& draw, uint32_t vertex)
{
    const RecordingGfxBuffer& buffer = ImmediateTestBuffer(draw.streams[0].buffer);
    const uint32_t first = draw.ranges[0].firstVertex;
    float x = 0;
    std::memcpy(&x, buffer.m_Data.data() + size_t(first + vertex) * sizeof(ImmediateVertexData), 4);
    return x;
}

// firstIndexByte counts bytes, not indices, so it is added to the byte pointer as it is, while the
// index count is doubled for the copy.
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
    // With -1 the draw ends up with channel mask 127; a plain mask, such as the 7 in the next
    // test, passes through unchanged.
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
    // Two vertices are repeated so that no triangle is lost at the seam: 232 remaining plus 2
    // gives 234, and index 233 is vertex 766 + 233 = 999. Starting at 766, an even position, also
    // keeps the strip's alternating winding.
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
    // 770 triangle-list vertices fill one chunk of 768 and leave 2, too few for a triangle, so
    // there is one draw. A line strip can draw those 2, but starts afresh at 768 with no repeated
    // vertex. Two vertices alone make no triangle and no draw.
    const Case cases[] = {
        {kPrimitiveTriangles, 770, 768, 1}, {kPrimitiveLineStrip, 770, 768, 2}, {kPrimitiveTriangles, 2, 0, 0}};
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
        // The buffer write of a chunk is ended even when the chunk yields no draw, so 770 triangle
        // vertices give 2 ended writes but 1 draw, and 2 vertices still give 1.
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), c.vertices > 768 ? 2u : 1u);
    }
}

TEST(ImmediateModeTest, EndWithoutVertexProgramLogsAndReleases)
{
    RecordingGfxDevice device;
    device.m_ActiveStages = 0;
    device.ImmediateBegin(kPrimitiveTriangles, -1);
    // Texture coordinate 4 must not spill into slot 3, which is checked at the end to be still 0.
    // The colour is current state that the vertices after it pick up.
    device.ImmediateTexCoord(4, 9, 9, 9);
    device.ImmediateColor(0.5f, 0.25f, 1, 1);
    for (int32_t i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    ScopedLogCapture log;
    device.ImmediateEnd();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "GL.End requires material.SetPass before!");
    EXPECT_TRUE(device.m_Draws.empty());
    // Even on the error path the open buffer write must be ended, with the bytes of all 3
    // vertices, or the buffer would stay open for writing.
    const auto ends = device.CallsOf(RecordingGfxDevice::kSlot_EndBufferWrite);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].arguments[1], std::to_string(3 * sizeof(ImmediateVertexData)));
    const auto& buffer =
        static_cast<RecordingGfxBuffer&>(*static_cast<RecordingGfxBuffer*>(device.GetBufferList().First()));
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
    // Each quad a, b, c, d becomes the triangles a b c and a c d, so 8 vertices without indices of
    // their own give 12 generated ones.
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].topology, static_cast<uint32_t>(kPrimitiveTriangles));
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[0]), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    DynamicVBOChunkHandle partial;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, partial));
    // Three vertices don't fill a quad, so nothing is drawn and the count stays at 1.
    vbo.ReleaseChunk(partial, 3, 0);
    vbo.DrawChunk(partial, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device.m_Draws.size(), 1u);

    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 4, kPrimitiveQuads, indexed));
    // With indices supplied, the same split runs over their values: 7 6 5 4 becomes 7 6 5 and 7 5
    // 4.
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
    // The range has stride 24 and vertex byte offset 48, and 48 / 24 = 2 is the base vertex.
    const DynamicVBODrawRange range{24, 48, 4, 0, 6};
    vbo.DrawChunk(chunk, 1, 1, nullptr, &range, 1);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].baseVertex, 2u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].indexCount, 6u);

    std::vector<DynamicVBODrawRange> many(63, DynamicVBODrawRange{24, 0, 8, 0, 3});
    vbo.DrawChunk(chunk, 1, 1, nullptr, many.data(), 63);
    EXPECT_EQ(device.m_Draws[1].ranges.size(), 63u);

    EXPECT_TRUE(vbo.IsChunkHandleValid(chunk));
    // Moving to a new frame and releasing the dynamic buffers ends the life of older handles, and
    // chunk ids start over at 0.
    const uint32_t frame = DynamicVBO::AdvanceMainThreadFrame();
    device.ReleaseDynamicBuffers(frame);
    EXPECT_FALSE(vbo.IsChunkHandleValid(chunk));
    // Asking for 0 vertices succeeds but gives a null vertex pointer, so a caller must not write
    // through it. Such a chunk can still be released and drawn, and records no draw.
    ASSERT_TRUE(vbo.GetChunk(24, 0, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.chunkID, 0);
    EXPECT_EQ(chunk.vertexPointer, nullptr);
    vbo.ReleaseChunk(chunk, 0, 0);
    const size_t draws = device.m_Draws.size();
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device.m_Draws.size(), draws);
}

// A chunk drawn for channels its layout lacks gets the device's default
// streams after its own, sized for the furthest vertex the ranges reach.
TEST(DynamicVBOTest, MissingRequiredChannelsGetDefaultStreams)
{
    const uint32_t saved = GetGraphicsCaps().autoFilledVertexChannels;
    // Bit 1 is the normal and bit 2 the colour. Bit 7 may be filled too, but no draw here asks for
    // it, so only two default streams are added.
    GetGraphicsCaps().autoFilledVertexChannels = (1u << 1) | (1u << 2) | (1u << 7);
    RecordingGfxDevice device;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 40, 6, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(chunk, 40, 6);
    const DynamicVBODrawRange range{12, 12 * 30, 10, 0, 6};
    const uint32_t positionColourNormal = 1u | (1u << 2) | (1u << 1);
    // The second argument is what the draw needs, the third what the chunk's layout has; the
    // channels needed but not present get default streams.
    vbo.DrawChunk(chunk, positionColourNormal, 1u, nullptr, &range, 1);
    vbo.DrawChunk(chunk, positionColourNormal, positionColourNormal, nullptr, &range, 1);
    // Put back before the fatal checks below, since a failed ASSERT leaves the function at once
    // and the caps are global.
    GetGraphicsCaps().autoFilledVertexChannels = saved;
    ASSERT_EQ(device.m_Draws.size(), 2u);
    const RecordedDraw& draw = device.m_Draws[0];
    ASSERT_EQ(draw.streams.size(), 3u);
    EXPECT_EQ(draw.streams[1].buffer, GetDefaultVertexBuffer(device, 1, 40, nullptr)) << "normal first";
    EXPECT_EQ(draw.streams[2].buffer, GetDefaultVertexBuffer(device, 0, 40, nullptr));
    EXPECT_GE(draw.streams[2].buffer->GetDesc().size, 40u * 8u) << "sized for base vertex 30 + 10 vertices";
    EXPECT_EQ(device.m_Draws[1].streams.size(), 1u) << "nothing missing";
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
    std::thread(
        [&vbo]
        {
            DynamicVBOChunkHandle theirs;
            ASSERT_TRUE(vbo.GetChunk(12, 4, 4, kPrimitiveQuads, theirs));
            const uint16_t quad[4] = {3, 2, 1, 0};
            std::memcpy(theirs.indexPointer, quad, sizeof(quad));
            vbo.ReleaseChunk(theirs, 4, 4);
            vbo.DrawChunk(theirs, 1, 1, nullptr, nullptr, 0);
        })
        .join();

    vbo.ReleaseChunk(mine, 8, 8);
    vbo.DrawChunk(mine, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.m_Draws.size(), 2u);
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[0]), (std::vector<uint16_t>{3, 2, 1, 3, 1, 0}));
    EXPECT_EQ(ImmediateTestIndices(device.m_Draws[1]), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

// Areas: chunks are cut one after another from one buffer per area,
// each starting at a multiple of its stride (so the draw's base vertex lands
// on it), an unwritten tail goes back when nothing was cut after it, a chunk
// larger than an area gets one of its own size, a chunk opened while another
// is still open takes a fresh area, and every frame starts again at the first.
TEST(DynamicVBOTest, AreasCutChunksOneAfterAnother)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(&device, false, 256, 64);
    ASSERT_TRUE(vbo.UsesAreas());
    struct Row
    {
        const char* what;
        uint32_t stride, reserve, written, indices;
        size_t area;         // list position of the vertex area
        uint32_t baseVertex; // of the whole-chunk draw
        uint32_t firstIndexByte;
    };
    // In bytes: the first chunk ends at 36, stride 16 raises that to 48 (base 3) and ends at 80,
    // stride 12 raises it to 84 (base 7). That chunk reserves up to 204 but writes only to 108, so
    // the next starts at 108 (base 9). Each chunk adds 3 indices, 6 bytes, and all 36 bytes fit in
    // one index area of 64.
    const Row rows[] = {
        {"first chunk", 12, 3, 3, 3, 0, 0, 0},
        {"wider stride, start raised to a multiple of it", 16, 2, 2, 3, 0, 3, 6},
        {"reserves ten, writes two", 12, 10, 2, 3, 0, 7, 12},
        {"follows the two written", 12, 1, 1, 3, 0, 9, 18},
        {"larger than an area", 4, 100, 100, 3, 1, 0, 24},
        {"after the large one: a fresh area", 12, 1, 1, 3, 2, 0, 30},
    };
    std::vector<DynamicVBOChunkHandle> handles;
    GfxBuffer* firstArea = nullptr;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(row.stride, row.reserve, row.indices, kPrimitiveTriangles, handle));
        // The fill byte is the row number counted from 1, so an overwrite of the first chunk by a
        // later one shows up as a byte other than 1.
        std::vector<uint8_t> bytes(size_t(row.stride) * row.written, static_cast<uint8_t>(handles.size() + 1));
        std::memcpy(handle.vertexPointer, bytes.data(), bytes.size());
        const uint16_t indices[3] = {0, 0, 0};
        std::memcpy(handle.indexPointer, indices, sizeof(indices));
        vbo.ReleaseChunk(handle, row.written, row.indices);
        vbo.DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
        ASSERT_FALSE(device.m_Draws.empty());
        const RecordedDraw& draw = device.m_Draws.back();
        EXPECT_EQ(draw.streams[0].buffer, vbo.VertexBufferAt(row.area));
        EXPECT_EQ(draw.ranges[0].baseVertex, row.baseVertex);
        EXPECT_EQ(draw.ranges[0].firstIndexByte, row.firstIndexByte);
        if (firstArea == nullptr)
            firstArea = draw.streams[0].buffer;
        handles.push_back(handle);
    }
    EXPECT_EQ(vbo.VertexBufferCount(), 3u);
    EXPECT_EQ(vbo.IndexBufferCount(), 1u);
    EXPECT_EQ(vbo.VertexBufferAt(1)->GetDesc().size, 400u);
    // Nothing cut later wrote over the first chunk's vertices.
    const std::vector<uint8_t>& first = ImmediateTestBuffer(firstArea).m_Data;
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 36), std::vector<uint8_t>(36, 1));

    // Two chunks open at once never share a buffer's write.
    DynamicVBOChunkHandle open;
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(12, 1, 0, kPrimitiveTriangles, open));
    ASSERT_TRUE(vbo.GetChunk(12, 1, 0, kPrimitiveTriangles, second));
    // Released in the reverse order of opening, which works because each of the two open chunks
    // writes to a buffer of its own.
    vbo.ReleaseChunk(second, 1, 0);
    vbo.ReleaseChunk(open, 1, 0);
    vbo.DrawChunk(open, 1, 1, nullptr, nullptr, 0);
    vbo.DrawChunk(second, 1, 1, nullptr, nullptr, 0);
    const size_t n = device.m_Draws.size();
    EXPECT_NE(device.m_Draws[n - 2].streams[0].buffer, device.m_Draws[n - 1].streams[0].buffer);

    // The next frame starts at the first area again and makes no buffer.
    const size_t buffers = vbo.VertexBufferCount();
    vbo.BeginFrame(DynamicVBO::AdvanceMainThreadFrame());
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, next));
    vbo.ReleaseChunk(next, 3, 3);
    vbo.DrawChunk(next, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device.m_Draws.back().streams[0].buffer, firstArea);
    EXPECT_EQ(device.m_Draws.back().ranges[0].baseVertex, 0u);
    EXPECT_EQ(vbo.VertexBufferCount(), buffers);
}

// Two frames on, chunk 0 takes the same record again: it must start empty, not
// with the buffers of the chunk it held before.
TEST(DynamicVBOTest, ARecordUsedAgainInALaterFrameStartsEmpty)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(&device, false);
    vbo.BeginFrame(DynamicVBO::AdvanceMainThreadFrame());
    DynamicVBOChunkHandle earlier;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, earlier));
    ASSERT_EQ(earlier.chunkID, 0);
    vbo.ReleaseChunk(earlier, 4, 6);
    // Two advances bring back a frame stamp with the same lowest bit, and so the same set of
    // records, which is why chunk 0 lands on the one it used before.
    vbo.BeginFrame(DynamicVBO::AdvanceMainThreadFrame());
    vbo.BeginFrame(DynamicVBO::AdvanceMainThreadFrame());

    // Forgets the writes ended by the earlier chunk, so the count below covers the later one
    // alone.
    device.ClearCalls();
    DynamicVBOChunkHandle later;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kPrimitiveTriangles, later));
    ASSERT_EQ(later.chunkID, 0);
    ASSERT_EQ(later.frameStamp & 1, earlier.frameStamp & 1);
    vbo.ReleaseChunk(later, 4, 0);
    // Only the vertex space written now is ended: no index buffer of before.
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 1u);
    vbo.DrawChunk(later, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.m_Draws.size(), 1u);
    EXPECT_EQ(device.m_Draws[0].indexBuffer, nullptr);
}
