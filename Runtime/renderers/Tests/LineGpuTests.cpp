// Lines and trails on the forward path: registry frames drawn on Mesa's
// llvmpipe through the per-camera geometry preparation, the line node fill
// and the line draw with its world matrix, and read back.
#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/renderers/CameraCommandBuffers.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/renderers/RenderingCommandBufferExecution.h"
#include "Runtime/renderers/Tests/GoldenImageSupport.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_LineGpuClasses(
    []
    {
        LineRenderer::RegisterClass();
        TrailRenderer::RegisterClass();
    });

const std::array<int, 4> kLineGpuRed{255, 0, 0, 255};
const std::array<int, 4> kLineGpuBackground{0, 0, 0, 255};

class LineGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        // The fixture clears every type's node fills at tear-down; the class
        // hooks come back once each.
        LineRenderer::UnregisterClassHooks();
        LineRenderer::RegisterClassHooks();
        TrailRenderer::UnregisterClassHooks();
        TrailRenderer::RegisterClassHooks();
        m_Camera = &OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    }

    // Red, width 0.2 all along, the unlit material.
    static void MakeRedAndNarrow(Renderer& renderer, LineParameters& parameters, Material& material)
    {
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);
        parameters.widthMultiplier = 0.2f;
        const GradientColorKey red[2] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{1, 0, 0, 1}, 1.0f}};
        parameters.colorGradient.SetColorKeys(red, 2);
    }

    template <typename T>
    T& AddRenderer(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        auto* renderer = NewTestObject<T>();
        MakeRedAndNarrow(*renderer, renderer->GetParametersForWrite(), *UnlitMaterial());
        gameObject->AddComponentInternal(renderer);
        return *renderer;
    }

    Camera* m_Camera = nullptr;
};

TEST_F(LineGpuTest, RedLineColoursTheCentreAndNotThePixelAboveItsWidth)
{
    auto& line = AddRenderer<LineRenderer>("line", Vector3f(0, 0, 0));
    const Vector3f points[2] = {Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0)};
    line.SetPositionList(points, 2);

    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t centre = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(frame, centre, centre), kLineGpuRed);
    // Half the width is 0.1: 0.3 above the line is background, as are the
    // pixels past the line's ends.
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.3f, 1.0f)), kLineGpuBackground);
    EXPECT_EQ(Texel(frame, centre, PixelAt(-0.3f, 1.0f)), kLineGpuBackground);
    EXPECT_EQ(Texel(frame, PixelAt(-0.6f, 1.0f), centre), kLineGpuBackground);
    EXPECT_EQ(Texel(frame, PixelAt(0.6f, 1.0f), centre), kLineGpuBackground);
    EXPECT_EQ(Texel(frame, PixelAt(0.45f, 1.0f), PixelAt(0.08f, 1.0f)), kLineGpuRed);

    // Unchanged geometry is not rebuilt, and draws the same.
    EXPECT_EQ(RenderFrame(), frame);
}

TEST_F(LineGpuTest, LocalPointsFollowTheTransform)
{
    auto& line = AddRenderer<LineRenderer>("line", Vector3f(0, 0.5f, 0));
    line.SetUseWorldSpace(false);
    const Vector3f points[2] = {Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0)};
    line.SetPositionList(points, 2);

    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t centre = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.5f, 1.0f)), kLineGpuRed);
    EXPECT_EQ(Texel(frame, centre, centre), kLineGpuBackground);
}

TEST_F(LineGpuTest, TrailMovedAcrossThreeFramesColoursItsPath)
{
    auto& trail = AddRenderer<TrailRenderer>("trail", Vector3f(-0.6f, 0, 0));
    const int32_t centre = PixelAt(0.0f, 1.0f);
    RenderFrame();
    trail.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 0));
    RenderFrame();
    trail.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.6f, 0, 0));
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_EQ(trail.GetPointCount(), 3);

    for (float x : {-0.5f, -0.3f, 0.0f, 0.3f, 0.5f})
        EXPECT_EQ(Texel(frame, PixelAt(x, 1.0f), centre), kLineGpuRed) << x;
    // Off the path: above it, and before where it began.
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.3f, 1.0f)), kLineGpuBackground);
    EXPECT_EQ(Texel(frame, PixelAt(-0.8f, 1.0f), centre), kLineGpuBackground);
}

// A camera's command buffer draws a line that no camera culls (its layer is
// in neither camera's mask): the draw builds the line's geometry for the
// camera rendering it, so the line shows in that camera's image, drawn over
// the first camera's.
TEST_F(LineGpuTest, ALineDrawnByASecondCamerasCommandBufferHasItsGeometry)
{
    RegisterCommandBufferExecution();
    RegisterCameraCommandBufferService();
    constexpr uint32_t kHiddenLayer = 8;
    constexpr uint32_t kAllButHidden = ~(1u << kHiddenLayer);
    // After the forward opaque pass: an event whose buffers may draw.
    constexpr int32_t kAfterForwardOpaque = 11;
    auto& line = AddRenderer<LineRenderer>("line", Vector3f(0, 0, 0));
    line.GetGameObject()->SetLayer(kHiddenLayer);
    const Vector3f points[2] = {Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0)};
    line.SetPositionList(points, 2);
    // The first camera (the fixture's) draws a green quad at the top.
    Material* material = UnlitMaterial();
    MeshRenderer& quad = AddMeshRenderer(ColouredQuad(ColorRGBA32(0, 255, 0, 255)), material);
    quad.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0.6f, 0));
    quad.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(0.4f, 0.4f, 1.0f));
    m_Camera->SetCullingMask(kAllButHidden);
    // The second renders after it over its image, keeping its colour.
    Camera& second = OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    second.SetDepth(1.0f);
    second.SetClearFlags(Camera::kClearDepthOnly);
    second.SetCullingMask(kAllButHidden);
    auto* buffer = new RenderingCommandBuffer("draw the line");
    buffer->DrawRenderer(line.GetInstanceID(), UnlitMaterial()->GetInstanceID(), 0, -1);
    ASSERT_TRUE(AddCameraCommandBuffer(second, kAfterForwardOpaque, buffer));
    buffer->UnrefAndDelete();

    const std::vector<uint8_t> frame = RenderFrame();
    WriteFramePng(RenderersOutputPath("line_second_camera_command_buffer.png"), frame, kFrameSize);
    const int32_t centre = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(frame, centre, centre), kLineGpuRed) << "the line the buffer drew";
    EXPECT_EQ(Texel(frame, PixelAt(0.4f, 1.0f), centre), kLineGpuRed);
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.6f, 1.0f)), (std::array<int, 4>{0, 255, 0, 255}))
        << "the first camera's quad, kept by the second";
    EXPECT_EQ(Texel(frame, centre, PixelAt(-0.4f, 1.0f)), kLineGpuBackground);

    RemoveCameraCommandBuffers(second, kAfterForwardOpaque);
    EXPECT_EQ(Texel(RenderFrame(), centre, centre), kLineGpuBackground) << "culled by neither camera";
    UnregisterCameraCommandBufferService();
    SetCommandBufferExecutor(nullptr);
}
} // namespace
