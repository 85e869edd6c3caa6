/*
 * Checks how render surfaces are bound, how clears are routed, how the textured unit quad is built
 * and how shader parameters are gathered, without looking at a pixel. The first three run against
 * the fixture's recording device, which keeps calls by slot with their arguments as text, so the
 * tests compare strings and call counts. Recorded calls add up over a test, and later counts
 * include earlier clears. The gathering test needs no device: it compares one shared byte buffer
 * with the streams that the stages produce alone.
 */
#include "Runtime/camera/RenderTargetUtilities.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeRenderState.h"
#include "Runtime/shaders/ShaderProgram.h"

namespace
{
class RenderTargetUtilitiesTest : public CameraFixture
{
protected:
    // The colour surface is 32 by 16, the size the viewports below are measured against. Its load
    // and store actions are 2 and 1, the depth surface's 1 and 2, so a mix-up between the surfaces
    // or between load and store shows up in the binding test.
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_Color.width = 32;
        m_Color.height = 16;
        m_Color.colorSurface = true;
        m_Color.loadAction = 2;
        m_Color.storeAction = 1;
        m_Depth.loadAction = 1;
        m_Depth.storeAction = 2;
    }
    void TearDown() override
    {
        // The capabilities are global and one test switches this one off, so it is switched on
        // again for the tests that follow.
        GetGraphicsCaps().viewportClearSupported = true;
        CameraFixture::TearDown();
    }
    size_t Calls(int32_t slot) const { return m_Device.CallsOf(slot).size(); }

    RenderSurfaceBase m_Color;
    RenderSurfaceBase m_Depth;
    PassApplyContext m_Context;
};

// The pending actions go with this binding only: the surfaces keep none.
TEST_F(RenderTargetUtilitiesTest, BindingHandsOverAndClearsThePendingActions)
{
    RenderSurfaceBase* colors[] = {&m_Color};
    // The last four arguments are all different, so a swapped pair cannot pass: 2 must arrive as
    // the mip, 3 as the cube face, 1 as the depth slice and 5 as the flags.
    BindRenderSurfaces(m_Device, 1, colors, &m_Depth, 2, 3, 1, 5);
    const RenderTargetSetup& bound = m_Device.m_ActiveTargets;
    EXPECT_EQ(bound.colorCount, 1);
    EXPECT_EQ(bound.color[0], &m_Color);
    EXPECT_EQ(bound.colorLoadAction[0], 2);
    EXPECT_EQ(bound.colorStoreAction[0], 1);
    EXPECT_EQ(bound.depthLoadAction, 1);
    EXPECT_EQ(bound.depthStoreAction, 2);
    EXPECT_EQ(bound.mipLevel, 2);
    EXPECT_EQ(bound.cubemapFace, 3);
    EXPECT_EQ(bound.depthSlice, 1);
    EXPECT_EQ(bound.flags, 5);
    EXPECT_EQ(m_Color.loadAction, 0);
    EXPECT_EQ(m_Color.storeAction, 0);
    EXPECT_EQ(m_Depth.loadAction, 0);
    EXPECT_EQ(m_Depth.storeAction, 0);
}

// A viewport over the whole target clears on the device with the arguments
// unchanged; part of a target on a device that cannot clear parts goes to the
// clear shader (absent here: nothing is cleared).
TEST_F(RenderTargetUtilitiesTest, ClearsWholeTargetsOnTheDeviceAndPartsThroughTheShader)
{
    RenderSurfaceBase* colors[] = {&m_Color};
    BindRenderSurfaces(m_Device, 1, colors, &m_Depth, 0, -1, 0, 0);
    m_Device.SetViewport(GfxRect{0, 0, 32, 16});
    ClearRenderTarget(kClearTargetColor | kClearTargetStencil, ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f}, 0.5f, 7,
                      m_Context);
    const std::vector<RecordedGfxCall> clears = m_Device.CallsOf(RecordingGfxDevice::kSlot_Clear);
    ASSERT_EQ(clears.size(), 1u);
    // Colour and stencil or-ed together read 5; the depth bit must not be added on the way.
    EXPECT_EQ(clears[0].arguments[0], "5");
    EXPECT_EQ(clears[0].arguments[2], "0.5");
    EXPECT_EQ(clears[0].arguments[3], "7");

    GetGraphicsCaps().viewportClearSupported = false;
    // 16 by 16 covers just the left half of the 32 by 16 target, so this counts as a partial
    // clear. The device's count has to stay at the 1 left by the clear above.
    m_Device.SetViewport(GfxRect{0, 0, 16, 16});
    ClearRenderTarget(kClearTargetColor, ColorRGBAf{}, 1.0f, 0, m_Context);
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_Clear), 1u);
    // The whole target still clears directly.
    m_Device.SetViewport(GfxRect{0, 0, 32, 16});
    ClearRenderTarget(kClearTargetColor, ColorRGBAf{}, 1.0f, 0, m_Context);
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_Clear), 2u);
}

TEST_F(RenderTargetUtilitiesTest, TheUnitQuadTakesItsTextureCoordinatesFromTheRectangle)
{
    // The rectangle starts at (0.25, 0.5) and is 0.5 wide and 0.25 high, so u runs from 0.25 to
    // 0.75 and v from 0.5 to 0.75. The corners come in the order bottom-left, top-left, top-right,
    // and the flip gives them v = 0.75, 0.5, 0.5.
    DrawTexturedUnitQuad(m_Device, 1, true, Rectf(0.25f, 0.5f, 0.5f, 0.25f));
    const std::vector<RecordedGfxCall> uvs = m_Device.CallsOf(RecordingGfxDevice::kSlot_ImmediateTexCoordAll);
    const std::vector<RecordedGfxCall> vertices = m_Device.CallsOf(RecordingGfxDevice::kSlot_ImmediateVertex);
    ASSERT_EQ(uvs.size(), 4u);
    ASSERT_EQ(vertices.size(), 4u);
    // Flipped: the bottom-left corner samples the rectangle's top.
    EXPECT_EQ(uvs[0].arguments, (std::vector<std::string>{"0.25", "0.75", "0"}));
    EXPECT_EQ(uvs[1].arguments, (std::vector<std::string>{"0.25", "0.5", "0"}));
    EXPECT_EQ(uvs[2].arguments, (std::vector<std::string>{"0.75", "0.5", "0"}));
    EXPECT_EQ(vertices[2].arguments, (std::vector<std::string>{"1", "1", "0.1"}));
    // A single end call: the four corners belong to one batch.
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_ImmediateEnd), 1u);
}
} // namespace

namespace
{
// Two stages with value parameters, one without a record: their streams end
// up one after the other in a buffer that grows on the way, and the pointers
// name the final storage.
TEST_F(RenderTargetUtilitiesTest, GatheredParametersPointIntoTheGrownBuffer)
{
    InitPropertyNameTable();
    ShaderLab::SubProgram vertex("GatherVertex", 4, reinterpret_cast<const uint8_t*>("v"), 1, nullptr, KeywordBitSet());
    ShaderLab::SubProgram fragment("GatherFragment", 4, reinterpret_cast<const uint8_t*>("f"), 1, nullptr,
                                   KeywordBitSet());
    vertex.GetParameters().AddValueParameter("_GatherTestVector", 0, 0, 0, 4, -1, nullptr);
    vertex.GetParameters().FinishParameters();
    fragment.GetParameters().AddValueParameter("_GatherTestFloat", 0, 0, 0, 1, -1, nullptr);
    fragment.GetParameters().FinishParameters();
    ShaderPropertySheet properties;
    const float vector[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    properties.SetVector(FastPropertyName("_GatherTestVector"), vector, 0);
    properties.SetFloat(FastPropertyName("_GatherTestFloat"), 0, 7.25f);

    // Three marker bytes stand for data already in the buffer, which must survive at the front.
    // Shrinking is meant to leave no spare room, so appending the streams moves the storage; a
    // pointer taken before the last append would then dangle.
    std::vector<uint8_t> buffer(3, 0xAB);
    buffer.shrink_to_fit();
    const ShaderLab::SubProgram* stages[6] = {&vertex, nullptr, &fragment, nullptr, nullptr, nullptr};
    // Left uninitialised on purpose of the checks below: the nulls expected for stages 1, 3, 4 and
    // 5 can be relied on only if the call writes those entries itself.
    const GpuProgramParameters* blocks[6];
    GpuProgram* programs[6];
    const uint8_t* pointers[6];
    GatherProgramParameters(buffer, blocks, programs, pointers, stages, &properties, m_Context);

    std::vector<uint8_t> vertexAlone;
    std::vector<uint8_t> fragmentAlone;
    // Each stage's stream is built alone from the same property sheet as a reference. With sizes V
    // and F the shared buffer must be 3 + V + F bytes long, the vertex stream starting at 3 and
    // the fragment stream at 3 + V.
    ShaderLab::AppendSubProgramValueStream(vertex, &properties, nullptr, vertexAlone);
    ShaderLab::AppendSubProgramValueStream(fragment, &properties, nullptr, fragmentAlone);
    ASSERT_EQ(buffer.size(), 3 + vertexAlone.size() + fragmentAlone.size());
    EXPECT_EQ(pointers[0], buffer.data() + 3);
    EXPECT_EQ(pointers[2], buffer.data() + 3 + vertexAlone.size());
    EXPECT_TRUE(std::equal(vertexAlone.begin(), vertexAlone.end(), pointers[0]));
    EXPECT_TRUE(std::equal(fragmentAlone.begin(), fragmentAlone.end(), pointers[2]));
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(blocks[0], &vertex.GetParameters());
    EXPECT_EQ(blocks[2], &fragment.GetParameters());
    for (int stage : {1, 3, 4, 5})
    {
        EXPECT_EQ(pointers[stage], nullptr) << stage;
        EXPECT_EQ(blocks[stage], nullptr) << stage;
        EXPECT_EQ(programs[stage], nullptr) << stage;
    }
    // The material's values are what the streams carry.
    float written[4];
    // The 16 bytes of the vector are searched for instead of read at a fixed place, so the test
    // does not depend on what else the stream holds. They are copied out with memcpy because a
    // position in a byte buffer need not be aligned for float.
    const auto at = std::search(buffer.begin(), buffer.end(), reinterpret_cast<const uint8_t*>(vector),
                                reinterpret_cast<const uint8_t*>(vector) + 16);
    ASSERT_NE(at, buffer.end());
    std::memcpy(written, &*at, 16);
    EXPECT_EQ(written[2], 3.5f);
    const float floatValue = 7.25f;
    // Starts behind the vertex stream, so a match can come only from the fragment stage's bytes.
    EXPECT_NE(std::search(buffer.begin() + 3 + std::ptrdiff_t(vertexAlone.size()), buffer.end(),
                          reinterpret_cast<const uint8_t*>(&floatValue),
                          reinterpret_cast<const uint8_t*>(&floatValue) + 4),
              buffer.end());
}
} // namespace
