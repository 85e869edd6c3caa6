#include "Runtime/camera/RenderTargetUtilities.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
class RenderTargetUtilitiesTest : public CameraFixture
{
protected:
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
    EXPECT_EQ(clears[0].arguments[0], "5");
    EXPECT_EQ(clears[0].arguments[2], "0.5");
    EXPECT_EQ(clears[0].arguments[3], "7");

    GetGraphicsCaps().viewportClearSupported = false;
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
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_ImmediateEnd), 1u);
}
} // namespace
