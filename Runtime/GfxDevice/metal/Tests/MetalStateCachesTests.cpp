/*
 * Exercises how the device turns its current state into Metal pipelines, depth-stencil states and
 * constant blocks when a draw is prepared. The fixture binds two small programs, a render target
 * and a vertex declaration; Draw then calls PrepareDraw with chosen strides and issues no draw
 * itself. Results are read from the shell's recorded commands, from the cache counts and straight
 * from the scratch memory behind the constant ring. Tests that need other constants bind their own
 * parameter record over the fixture's before they write values.
 */
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Both entry points live in one source, so the vertex and the fragment program differ just in the
// entry name put in front of it.
const char kDrawSource[] = "vertex float4 vs_main(uint id [[vertex_id]]) { return float4(0); }\n"
                           "fragment half4 fs_main() { return half4(1); }\n";

// Builds the program data: a 4-byte offset, the entry name with its terminator, then the source
// with its own. For "vs_main" the name takes 8 bytes, so the source starts at 4 + 8 = 12.
std::vector<char> DrawShaderData(const char* entry)
{
    std::vector<char> data(4);
    data.insert(data.end(), entry, entry + std::strlen(entry) + 1);
    // Taken after the name and before the source is appended, so the size at this point is where
    // the source begins.
    const uint32_t offset = static_cast<uint32_t>(data.size());
    std::memcpy(data.data(), &offset, 4);
    data.insert(data.end(), kDrawSource, kDrawSource + sizeof(kDrawSource));
    return data;
}

// A device with the back buffer active, a vertex and a fragment program bound
// with one 96-byte vertex constant buffer at index 0, and a position + colour
// declaration.
class MetalDrawStateTest : public testing::Test
{
protected:
    // Declared first so that it outlives the device, which in turn is declared before the programs
    // and outlives them.
    MetalTestShell m_Shell;
    std::unique_ptr<GfxDevice> m_Owner{CreateGfxDeviceMetal(kGfxRendererMetal, 0)};
    GfxDeviceMetal& m_Device = static_cast<GfxDeviceMetal&>(*m_Owner);
    // The data is a temporary that dies at the end of this initializer, so the program must be
    // done with it when the call returns.
    std::unique_ptr<GpuProgram> m_Vertex{
        CreateGpuProgramMetal(kGpuProgramMetalVertex, DrawShaderData("vs_main").data(), nullptr)};
    std::unique_ptr<GpuProgram> m_Fragment{
        CreateGpuProgramMetal(kGpuProgramMetalFragment, DrawShaderData("fs_main").data(), nullptr)};
    GpuProgramParameters m_VertexParameters;
    GpuProgramParameterRecord m_VertexRecord;
    VertexDeclaration* m_Declaration = nullptr;

    void SetUp() override
    {
        // This name appears in the message that the failed pipeline test looks for.
        static_cast<GpuProgramMetal&>(*m_Vertex).SetName("vs_main");
        m_VertexParameters.AddConstantBuffer("Globals", 0, 96, 0);
        m_VertexParameters.FinishParameters();
        // The record refers to the fixture's parameters by pointer, so they have to stay alive
        // while the program is bound.
        m_VertexRecord.parameters = &m_VertexParameters;
        m_Device.BeginFrame();
        RenderTargetSetup setup;
        setup.colorCount = 1;
        setup.color[0] = &m_Device.BackBufferColor();
        setup.depth = &m_Device.BackBufferDepth();
        // The render target has to be in place before a draw is prepared, as its formats are part
        // of the pipeline key.
        m_Device.ApplyRenderTargets(setup);
        BindPrograms();
        VertexChannelLayout layout = {};
        layout.channels[0] = {0, 0, 0, 3}; // position: float3 at 0 of stream 0
        layout.channels[2] = {1, 0, 2, 4}; // colour: 4 bytes at 0 of stream 1
        m_Declaration = m_Device.GetVertexDeclaration(layout);
    }
    void TearDown() override
    {
        // The device destroys the programs, so ownership is released first; otherwise the
        // unique_ptr would delete them a second time.
        m_Device.DestroyGpuProgram(m_Vertex.release());
        m_Device.DestroyGpuProgram(m_Fragment.release());
    }
    void BindPrograms()
    {
        // Slot 1 is the vertex and slot 2 the fragment program; the ring uses the same 1 for the
        // vertex stage in BufferData(1, 0). The null fragment record means no parameters for that
        // stage.
        GpuProgram* programs[6] = {nullptr, m_Vertex.get(), m_Fragment.get()};
        const void* records[6] = {nullptr, &m_VertexRecord, nullptr};
        m_Device.SetShadersThreadable(programs, records);
    }
    // Streams carry no buffers because the pipeline depends on their strides alone. The mask 0x5
    // has bits 0 and 2 set, matching the two channels filled in SetUp. Returns false when no
    // pipeline can be had and the draw must be skipped.
    bool Draw(uint32_t stride0, uint32_t stride1)
    {
        const VertexStream streams[2] = {{nullptr, stride0}, {nullptr, stride1}};
        return m_Device.PrepareDraw(m_Declaration, streams, 2, 0x5);
    }
};

TEST_F(MetalDrawStateTest, PipelinesAreMadeOncePerKeyAndStrideIsPartOfIt)
{
    ASSERT_TRUE(Draw(12, 4));
    ASSERT_TRUE(Draw(12, 4));
    EXPECT_EQ(m_Device.Caches().RenderPipelineCount(), 1u);
    ASSERT_TRUE(Draw(12, 8));
    EXPECT_EQ(m_Device.Caches().RenderPipelineCount(), 2u);
    // Three draws but two set commands: the second draw has the same key as the first.
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setRenderPipelineState").size(), 2u)
        << "an unchanged pipeline is not set again";
}

TEST_F(MetalDrawStateTest, TheMainThreadShaderCallIsRefusedAndKeepsTheBoundPrograms)
{
    // All slots are null, so a call that took effect would unbind the vertex program and fail the
    // checks below.
    GpuProgram* programs[6] = {};
    ShaderPropertySheet sheet;
    ScopedLogCapture log;
    m_Device.SetShadersMainThread(programs, nullptr, nullptr, &sheet);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"),
              std::string::npos);
    EXPECT_TRUE(m_Device.IsShaderActive(kShaderStageVertex));
    EXPECT_TRUE(Draw(12, 4));
}

TEST_F(MetalDrawStateTest, UnchangedDrawsBindRingBlocksOneBlockApart)
{
    // Written once before the first draw; the second draw must find the same bytes in its own
    // block.
    std::memset(m_Device.Ring().BufferData(1, 0), 0x42, 96);
    ASSERT_TRUE(Draw(12, 4));
    ASSERT_TRUE(Draw(12, 4));
    const std::vector<std::string> binds = RecordedLines(*m_Shell.Device(), "setVertexBuffer ScratchBuffer");
    ASSERT_EQ(binds.size(), 2u);
    // The 7 skips the length of "offset=", and stoul stops at the first character that is not a
    // digit.
    const size_t first = std::stoul(binds[0].substr(binds[0].find("offset=") + 7));
    const size_t second = std::stoul(binds[1].substr(binds[1].find("offset=") + 7));
    EXPECT_EQ(second, first + 128) << "96 bytes round up to a 128-byte block";
    const uint8_t* contents = m_Device.Scratch().Current()->contents;
    EXPECT_EQ(std::memcmp(contents + first, contents + second, 96), 0);
    EXPECT_EQ(contents[second + 95], 0x42);
}

TEST_F(MetalDrawStateTest, AFailedPipelineIsPrintedOnceAndItsDrawsSkipped)
{
    ScopedLogCapture log;
    // Fails one creation, yet both draws below must be refused, so the failure has to be
    // remembered under its key and not tried again.
    m_Shell.Device()->FailNextRenderPipeline("bad attribute");
    const int32_t position = m_Device.Ring().Position();
    EXPECT_FALSE(Draw(12, 4));
    EXPECT_FALSE(Draw(12, 4));
    EXPECT_EQ(m_Device.Ring().Position(), position) << "a skipped draw leaves the ring alone";
    const std::string console = log.ConsoleText();
    const std::string message = "Metal: Error creating pipeline state (vs_main): bad attribute\n";
    ASSERT_NE(console.find(message), std::string::npos) << console;
    // Searching on from one past the first match finds a second copy if there is one.
    EXPECT_EQ(console.find(message, console.find(message) + 1), std::string::npos) << "printed once";
    EXPECT_TRUE(Draw(12, 8)) << "another key still draws";
}

TEST_F(MetalDrawStateTest, AlphaToCoverageFollowsTheBlendFlagOnlyWhenMultisampled)
{
    // Blend states are shared per description: the key holds the pointer.
    BlendStateDesc coverage, plain;
    coverage.flags = 2;
    RenderPipelineKey key;
    key.vertexProgram = static_cast<const GpuProgramMetal*>(m_Vertex.get());
    key.fragmentProgram = static_cast<const GpuProgramMetal*>(m_Fragment.get());
    key.colorCount = 1;
    key.colorFormats[0] = metal::kPixelFormatBGRA8Unorm;
    struct Case
    {
        int32_t samples;
        const BlendStateDesc* blend;
        bool expected;
    };
    // Each case changes one condition: the flag with 4 samples turns coverage on, the same flag
    // with 1 sample does not, and 4 samples without the flag do not either.
    for (const Case c : {Case{4, &coverage, true}, Case{1, &coverage, false}, Case{4, &plain, false}})
    {
        key.sampleCount = c.samples;
        key.blend = c.blend;
        const metal::RenderPipelineState* state = m_Device.Caches().GetRenderPipelineState(key, nullptr);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->alphaToCoverageEnabled, c.expected) << c.samples << " samples, flags " << c.blend->flags;
        EXPECT_EQ(state->sampleCount, static_cast<uint32_t>(c.samples));
    }
}

TEST_F(MetalDrawStateTest, DepthStencilStatesReverseDepthAndAreLabelledInOrder)
{
    const DeviceDepthState* lessEqual = m_Device.CreateDepthState({true, 4});
    EXPECT_EQ(m_Device.CreateDepthState({true, 4}), lessEqual) << "one shared state per description";
    StencilStateDesc stencilDesc;
    stencilDesc.enabled = true;
    stencilDesc.frontCompare = 2; // less
    stencilDesc.backCompare = 2;
    const DeviceStencilState* stencil = m_Device.CreateStencilState(stencilDesc);
    DepthStencilKey key;
    // The shared state pointers stand in for the descriptions, so keys match by address. That
    // works because equal descriptions give the same pointer, as checked above.
    key.depth = reinterpret_cast<const DepthStateDesc*>(lessEqual);
    key.stencil = reinterpret_cast<const StencilStateDesc*>(stencil);
    key.hasDepth = 1;
    key.hasStencil = 1;
    metal::DepthStencilState* first = m_Device.Caches().GetDepthStencilState(key, false);
    ASSERT_NE(first, nullptr);
    // Depth runs reversed, so less-equal becomes greater-equal, while the stencil comparison keeps
    // its direction.
    EXPECT_EQ(first->desc.depthCompareFunction, kMetalCompareGreaterEqual);
    EXPECT_EQ(first->desc.frontFaceStencil.stencilCompareFunction, kMetalCompareLess);
    EXPECT_TRUE(first->desc.depthWriteEnabled);
    EXPECT_EQ(first->Label(), "DepthState_#0");
    // The flip is part of the key, so this makes a second state with the next label number; asking
    // again returns that one.
    key.flipProjection = 1;
    metal::DepthStencilState* second = m_Device.Caches().GetDepthStencilState(key, false);
    EXPECT_EQ(second->Label(), "DepthState_#1");
    EXPECT_EQ(m_Device.Caches().GetDepthStencilState(key, false), second);
}

TEST(MetalVertexFormatTest, SignedBytesAreSNorm8)
{
    EXPECT_EQ(MetalVertexFormat(3, 4), 12u); // char4Normalized
    // The result 0 is Metal's invalid vertex format: a component count with no matching format is
    // reported this way.
    EXPECT_EQ(MetalVertexFormat(3, 1), 0u);
    EXPECT_EQ(MetalVertexFormat(0, 3), 30u); // float3
    EXPECT_EQ(MetalVertexFormat(1, 1), 0u);
}
} // namespace

namespace
{
TEST_F(MetalDrawStateTest, TheWorldMatrixAndItsInverseAreWrittenIntoTheDrawsBlock)
{
    GpuProgramParameters parameters;
    // Room for two 4x4 float matrices of 64 bytes each, the world matrix at 0 and its inverse at
    // 64.
    const int32_t cb = parameters.AddConstantBuffer("PerDraw", 0, 128, 0);
    parameters.AddMatrixParameter("velto_ObjectToWorld", 0, 0, 0, 4, 4, cb, 0, nullptr);
    parameters.AddMatrixParameter("velto_WorldToObject", 64, 0, 0, 4, 4, cb, 0, nullptr);
    parameters.FinishParameters();
    GpuProgramParameterRecord record;
    record.parameters = &parameters;
    GpuProgram* programs[6] = {nullptr, m_Vertex.get(), m_Fragment.get()};
    const void* records[6] = {nullptr, &record, nullptr};
    m_Device.SetShadersThreadable(programs, records);
    Matrix4x4f world;
    world.MakeTranslation(Vector3f(3.0f, 0.0f, 0.0f));
    m_Device.SetWorldMatrixAndType(world, 0);
    ASSERT_TRUE(Draw(12, 4));
    const std::vector<std::string> binds = RecordedLines(*m_Shell.Device(), "setVertexBuffer ScratchBuffer");
    ASSERT_FALSE(binds.empty());
    // The last bind is the one made by this draw, so its offset leads to the block holding the
    // matrices.
    const size_t offset = std::stoul(binds.back().substr(binds.back().find("offset=") + 7));
    const float* block = reinterpret_cast<const float*>(m_Device.Scratch().Current()->contents + offset);
    // Matrices are stored by column, so the x translation is float 12. The inverse starts 64
    // bytes, or 16 floats, later, which puts its x translation at float 28.
    EXPECT_EQ(block[12], 3.0f);
    EXPECT_EQ(block[16 + 12], -3.0f) << "the inverse translates back";
    EXPECT_EQ(block[15], 1.0f);
}
} // namespace

namespace
{
TEST_F(MetalDrawStateTest, SheetValuesSetAfterBindingGoIntoTheCurrentBlock)
{
    GpuProgramParameters parameters;
    const int32_t cb = parameters.AddConstantBuffer("Material", 0, 32, 0);
    parameters.AddValueParameter("_Gloss", 4, 0, 0, 1, cb, nullptr);
    parameters.FinishParameters();
    GpuProgramParameterRecord record;
    record.parameters = &parameters;
    GpuProgram* programs[6] = {nullptr, m_Vertex.get(), m_Fragment.get()};
    const void* records[6] = {nullptr, &record, nullptr};
    m_Device.SetShadersThreadable(programs, records);
    // Zeroed first, so 0.75 can only have come from the sheet.
    std::memset(m_Device.Ring().BufferData(1, 0), 0, 32);
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_Gloss"), 0, 0.75f);
    // The value must reach the ring right away, as no draw follows before it is read back at byte
    // 4, the offset given to "_Gloss".
    m_Device.SetShaderPropertiesCopied(sheet);
    float gloss = 0.0f;
    std::memcpy(&gloss, m_Device.Ring().BufferData(1, 0) + 4, 4);
    EXPECT_EQ(gloss, 0.75f);
    ShaderPropertySheet empty;
    m_Device.SetShaderPropertiesCopied(empty); // no values: nothing changes
    std::memcpy(&gloss, m_Device.Ring().BufferData(1, 0) + 4, 4);
    EXPECT_EQ(gloss, 0.75f);
}
} // namespace
