/*
 * Exercises vertex streams, clears inside a pass, indirect draws, buffer renewal, compute-buffer
 * access and dynamic vertex chunks, judged mostly by the commands the shell's device recorded. The
 * fixture brings the device to the point where a draw can be encoded: frame begun, back-buffer
 * colour as the target, vertex and fragment programs set, a vertex declaration made. It then
 * clears the recorded commands, so that a test's counts start from nothing. Afterwards the two
 * programs go back to the device while it still exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"

namespace
{
// One source holds both entry points; the data of each program names the one it uses.
const char kMeshSource[] = "vertex float4 mesh_vs(uint id [[vertex_id]]) { return float4(0); }\n"
                           "fragment half4 mesh_fs() { return half4(1); }\n";

// Lays out program data as a 4-byte offset, the zero-terminated entry name and the zero-terminated
// source. For "mesh_vs" the name takes 8 bytes, so the stored offset is 4 + 8 = 12, the place
// where the source begins.
std::vector<char> MeshShaderData(const char* entry)
{
    std::vector<char> data(4);
    data.insert(data.end(), entry, entry + std::strlen(entry) + 1);
    // At this moment the data is exactly header plus name, so its size is the source's offset.
    // Taken after the next insert it would point at the end of the data.
    const uint32_t offset = static_cast<uint32_t>(data.size());
    std::memcpy(data.data(), &offset, 4);
    data.insert(data.end(), kMeshSource, kMeshSource + sizeof(kMeshSource));
    return data;
}

class GfxDeviceMetalDrawTest : public testing::Test
{
protected:
    MetalTestShell m_Shell;
    std::unique_ptr<GfxDevice> m_Owner{CreateGfxDeviceMetal(kGfxRendererMetal, 0)};
    GfxDeviceMetal& m_Device = static_cast<GfxDeviceMetal&>(*m_Owner);
    // The vector from MeshShaderData is a temporary, so the pointer passed here is valid only
    // until this initializer ends.
    std::unique_ptr<GpuProgram> m_Vertex{
        CreateGpuProgramMetal(kGpuProgramMetalVertex, MeshShaderData("mesh_vs").data(), nullptr)};
    std::unique_ptr<GpuProgram> m_Fragment{
        CreateGpuProgramMetal(kGpuProgramMetalFragment, MeshShaderData("mesh_fs").data(), nullptr)};
    VertexDeclaration* m_Declaration = nullptr;

    void SetUp() override
    {
        m_Device.BeginFrame();
        RenderTargetSetup setup;
        setup.colorCount = 1;
        setup.color[0] = &m_Device.BackBufferColor();
        m_Device.ApplyRenderTargets(setup);
        // The position in the array picks the program's slot: 0 stays null, 1 is the vertex
        // program, 2 the fragment program, and the remaining three are null by initialisation.
        GpuProgram* programs[6] = {nullptr, m_Vertex.get(), m_Fragment.get()};
        m_Device.SetShadersThreadable(programs, nullptr);
        VertexChannelLayout layout = {};
        layout.channels[0] = {0, 0, 0, 3};
        m_Declaration = m_Device.GetVertexDeclaration(layout);
        m_Shell.Device()->ClearEncodedCommands();
    }
    // release() gives up the unique_ptr's ownership, so a program handed to DestroyGpuProgram is
    // not deleted a second time. This runs before the fixture's members are destroyed, so m_Device
    // is still valid.
    void TearDown() override
    {
        m_Device.DestroyGpuProgram(m_Vertex.release());
        m_Device.DestroyGpuProgram(m_Fragment.release());
    }
};

TEST_F(GfxDeviceMetalDrawTest, StreamsAreBoundAgainOnlyWhenTheBaseVertexChanges)
{
    // 200 vertices of 12 bytes leave room for base vertex 100 and the 3 vertices drawn from it.
    std::vector<uint8_t> vertices(12 * 200, 0);
    GfxBuffer* buffer =
        m_Device.CreateBuffer(GfxBufferDesc{vertices.size(), kGfxBufferVertex, 0, 0}, vertices.data(), 0);
    m_Device.SetBufferName(buffer, "mesh");
    const VertexStream stream{buffer, 12};
    DrawRange ranges[3];
    for (DrawRange& range : ranges)
    {
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
    }
    // Ranges 0 and 1 share base vertex 0 and so one bind at offset 0. Range 2 begins at 100 x 12 =
    // 1200 bytes and needs a second bind, which makes two binds for three draws. The base goes
    // into the bind offset, which is why start is 0 in all three draws.
    ranges[2].baseVertex = 100;
    ranges[1].instanceCount = 0; // draws one
    // Read before and after the draw, so that the check is on the difference of 3 and not on what
    // was counted earlier.
    const int32_t drawCallsBefore = m_Device.GetFrameStats().GetCounters().drawCalls;
    m_Device.DrawBuffers(nullptr, &stream, 1, ranges, 3, m_Declaration, 1);
    const std::vector<std::string> binds = RecordedLines(*m_Shell.Device(), "setVertexBuffer mesh");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_NE(binds[0].find("offset=0 index=0"), std::string::npos) << binds[0];
    EXPECT_NE(binds[1].find("offset=1200 index=0"), std::string::npos) << binds[1];
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawPrimitives type=3 start=0 count=3 instances=1").size(), 3u);
    EXPECT_EQ(m_Device.GetFrameStats().GetCounters().drawCalls, drawCallsBefore + 3);
    m_Device.DeleteBuffer(buffer);
}

TEST_F(GfxDeviceMetalDrawTest, MidPassClearsReuseTheirPipelineAndTheNextDrawKeepsItsStencilReference)
{
    std::vector<uint8_t> vertices(12 * 3, 0);
    GfxBuffer* buffer =
        m_Device.CreateBuffer(GfxBufferDesc{vertices.size(), kGfxBufferVertex, 0, 0}, vertices.data(), 0);
    const VertexStream stream{buffer, 12};
    DrawRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    StencilStateDesc stencilDesc;
    stencilDesc.enabled = true;
    // The reference is set to 3 once, here. The clears further down pass 0 as their stencil value
    // and draw with their own state, so the next draw has to send the 3 again without being told.
    m_Device.SetStencilState(m_Device.CreateStencilState(stencilDesc), 3);
    m_Device.DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, 1);
    ASSERT_TRUE(m_Device.IsRenderPassActive());

    m_Device.Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    // A second clear of the same kind in the same pass needs no new pipeline.
    m_Shell.Device()->FailNextRenderPipeline("no second pipeline");
    // With the failure armed, a clear that asked for a new pipeline would not get one. The second
    // record of six vertices shows that the first clear's pipeline served again.
    m_Device.Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawPrimitives type=3 start=0 count=6").size(), 2u);

    // Removes the reference recorded for the first draw and whatever the clears sent, leaving the
    // next draw's commands alone to be counted.
    m_Shell.Device()->ClearEncodedCommands();
    m_Device.DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, 1);
    const std::vector<std::string> references = RecordedLines(*m_Shell.Device(), "setStencilReferenceValue");
    ASSERT_EQ(references.size(), 1u);
    EXPECT_NE(references[0].find("setStencilReferenceValue 3"), std::string::npos) << references[0];
    m_Device.DeleteBuffer(buffer);
}

TEST_F(GfxDeviceMetalDrawTest, WithoutIndirectDrawsTheArgumentsAreReadOnTheCpu)
{
    // The flag is switched off to take the CPU path and on again below for the indirect command,
    // so one buffer of arguments serves both ways.
    GetGraphicsCaps().metalHasIndirectDraw = false;
    m_Device.CreateComputeBuffer(9, 4, 4, 0);
    // Vertex count 6, instance count 2, first vertex 3 and base instance 0, which the direct draw
    // below shows as start=3 count=6 instances=2.
    const uint32_t arguments[4] = {6, 2, 3, 0};
    m_Device.SetComputeBufferData(9, arguments, sizeof(arguments), 0);
    m_Device.DrawNullGeometryIndirect(kPrimitiveTriangles, 9, 0);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawPrimitives type=3 start=3 count=6 instances=2").size(), 1u);
    GetGraphicsCaps().metalHasIndirectDraw = true;
    // The caller's offset is 0 but the recorded one is 4, because a compute buffer's data begins
    // after its first four bytes.
    m_Device.DrawNullGeometryIndirect(kPrimitiveTriangles, 9, 0);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawPrimitivesIndirect type=3 arguments=Compute_9 offset=4").size(),
              1u);
    m_Device.DrawNullGeometryIndirect(kPrimitiveTriangles, 10, 0); // unknown ID: nothing
    // The short search text matches the direct draw and the indirect one alike, so a count of 2
    // also shows that the unknown ID added no third.
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "draw").size(), 2u);
}

TEST_F(GfxDeviceMetalDrawTest, NoDeclarationDrawsNothingAndOpensNoPass)
{
    // An open pass would hide whether the draw had opened one, so it is ended first and its
    // records are dropped.
    m_Device.EndCurrentRenderPass();
    m_Shell.Device()->ClearEncodedCommands();
    const VertexStream stream{nullptr, 12};
    DrawRange range;
    range.vertexCount = 3;
    m_Device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 1);
    EXPECT_TRUE(m_Shell.Device()->EncodedCommands().empty());
}

TEST_F(GfxDeviceMetalDrawTest, DynamicBufferWrittenAfterADrawRenewsPerWriteCarryingContents)
{
    GfxBuffer* buffer = m_Device.CreateBuffer(GfxBufferDesc{16, kGfxBufferVertex, 1, 0}, nullptr, 0);
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    const uint8_t first[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_Device.UpdateBuffer(buffer, first, 0);
    // The address of the storage that the draw below reads. Comparing against it later shows
    // whether a write moved the buffer to other memory.
    const uint8_t* drawn = metalBuffer->Contents();
    const VertexStream stream{buffer, 16};
    DrawRange range;
    range.vertexCount = 1;
    m_Device.DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, 1);

    // These 4 bytes overlap what the encoded draw reads, so the write must land in other memory,
    // with the remaining 12 bytes carried over.
    auto* a = static_cast<uint8_t*>(m_Device.BeginBufferWrite(buffer, 0, 4));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xAA, 4);
    m_Device.EndBufferWrite(buffer, 4);
    const uint8_t* afterFirst = metalBuffer->Contents();
    // No draw lies between the two writes, and the storage still changes. The buffer now has 0xAA
    // in bytes 0-3, the first upload's 5 to 8 in bytes 4-7 and 0xBB in bytes 8-11.
    auto* b = static_cast<uint8_t*>(m_Device.BeginBufferWrite(buffer, 8, 4));
    std::memset(b, 0xBB, 4);
    m_Device.EndBufferWrite(buffer, 4);
    const uint8_t* afterSecond = metalBuffer->Contents();
    EXPECT_NE(afterFirst, drawn) << "the drawn bytes stay as the GPU reads them";
    EXPECT_NE(afterSecond, afterFirst);
    // Reads through the old pointer: byte 0 is still 1, although 0xAA was written at that offset
    // of the buffer.
    EXPECT_EQ(drawn[0], 1);
    EXPECT_EQ(afterSecond[0], 0xAA) << "the second allocation starts from the first write";
    EXPECT_EQ(afterSecond[5], 6);
    EXPECT_EQ(afterSecond[8], 0xBB);
    EXPECT_EQ(m_Device.BeginBufferWrite(buffer, 16, 0), nullptr) << "an offset at the end leaves nothing to write";
    EXPECT_EQ(m_Device.BeginBufferWrite(buffer, 40, 0), nullptr) << "an offset past the end is refused";
    m_Device.DeleteBuffer(buffer);
}

TEST_F(GfxDeviceMetalDrawTest, ComputeBuffersCountFromByteFourAndStartZeroed)
{
    // 10 elements of 4 bytes take 40 bytes, and the four bytes ahead of the data bring the
    // allocation to 44.
    m_Device.CreateComputeBuffer(3, 10, 4, 0);
    ComputeBufferMetal* buffer = m_Device.FindComputeBuffer(3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->AllocatedSize(), 44u);
    // 64 bytes are offered for 40 bytes of data. The 0xEE fill then shows both that the zeros were
    // written and that the read stopped at byte 40.
    std::vector<uint8_t> out(64, 0xEE);
    m_Device.GetComputeBufferData(3, out.data(), out.size(), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(out[40], 0xEE) << "at most 40 bytes";
    m_Device.SetComputeBufferCounter(3, 7); // no counter: nothing
    // Contents begins with the four bytes ahead of the data, so on a little-endian CPU a stored
    // counter of 7 would show in byte 0.
    EXPECT_EQ(buffer->Contents()[0], 0);
    m_Device.DestroyComputeBuffer(3);
    EXPECT_EQ(m_Device.GetNativeComputeBuffer(3), nullptr);
}
TEST_F(GfxDeviceMetalDrawTest, DynamicChunksDrawFromTheirScratchOffsetInVertices)
{
    // The vertex buffer object is given this buffer's address, so the scratch buffer is declared
    // first and outlives it.
    MetalScratchBuffer scratch(0, 0x10000, 4, 1);
    MetalDynamicVBO vbo(&m_Device, &scratch);
    DynamicVBOChunkHandle first, second, indexed;
    ASSERT_TRUE(vbo.GetChunk(36, 2, 0, kPrimitiveTriangles, first)); // 72 bytes at scratch offset 0
    vbo.ReleaseChunk(first, 2, 0);
    ASSERT_TRUE(vbo.GetChunk(36, 3, 0, kPrimitiveTriangles, second));
    ASSERT_NE(second.vertexPointer, nullptr);
    vbo.ReleaseChunk(second, 3, 0);
    // The second chunk lies behind the first one's 72 bytes. 72 / 36 = 2 whole vertices, which the
    // draw takes as its start.
    vbo.DrawChunk(second, 1, 1, m_Declaration, nullptr, 0);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawPrimitives type=3 start=2 count=3").size(), 1u);

    ASSERT_TRUE(vbo.GetChunk(36, 3, 3, kPrimitiveTriangles, indexed));
    vbo.ReleaseChunk(indexed, 3, 3);
    vbo.DrawChunk(indexed, 1, 1, m_Declaration, nullptr, 0);
    const std::vector<std::string> binds = RecordedLines(*m_Shell.Device(), "setVertexBuffer ScratchBuffer0_0");
    ASSERT_FALSE(binds.empty());
    // 72 + 108 bytes of vertices, then these 108: base vertex 5, bound at 5 x 36.
    EXPECT_NE(binds.back().find("offset=180 "), std::string::npos) << binds.back();
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawIndexedPrimitives type=3 count=3").size(), 1u);

    // A colour the chunk lacks and the device fills comes from the default
    // colour buffer, bound after the chunk's own.
    const uint32_t colour = 1u << kChannelColor;
    // No default colour buffer exists yet, so the one found after the draw must have been made for
    // it.
    ASSERT_EQ(m_Device.GetCachedDefaultVertexBuffer(0), nullptr);
    // The two channel masks differ only in the colour bit, and that difference is what the device
    // has to supply.
    vbo.DrawChunk(indexed, 1u | colour, 1u, m_Declaration, nullptr, 0);
    GfxBuffer* defaults = m_Device.GetCachedDefaultVertexBuffer(0);
    ASSERT_NE(defaults, nullptr) << "the default colour buffer was made for the draw";
    EXPECT_GE(defaults->GetDesc().size, 6u * 8u);
}
} // namespace
