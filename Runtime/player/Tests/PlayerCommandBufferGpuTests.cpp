// A command buffer attached to a camera of the started player (fake clock)
// and replayed by the player's own camera rendering on the GLES device
// (Mesa's surfaceless EGL): a blit with a material over the camera's target
// shows the source texture in the frame read back.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/player/Tests/PlayerGpuTestSupport.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/renderers/CameraCommandBuffers.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/renderers/RenderingCommandBufferExecution.h"
#include "Runtime/shaders/Material.h"

namespace
{
constexpr int32_t kBlitFrameSize = 64;
// The camera event after everything else the camera draws.
constexpr int32_t kAfterEverything = 20;

double s_BlitPlayerNow = 0.0;

// The full-target quad of a blit with _MainTex at its texture coordinates.
const char* const kBlitTextureGlsl = "#ifdef VERTEX\n"
                                     "in vec4 _glesVertex;\n"
                                     "in vec4 _glesMultiTexCoord0;\n"
                                     "uniform highp mat4 velto_ObjectToWorld;\n"
                                     "uniform highp mat4 velto_MatrixVP;\n"
                                     "out highp vec2 uv;\n"
                                     "void main() {\n"
                                     "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, "
                                     "1.0));\n"
                                     "    uv = _glesMultiTexCoord0.xy;\n"
                                     "}\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "precision mediump float;\n"
                                     "uniform sampler2D _MainTex;\n"
                                     "in highp vec2 uv;\n"
                                     "out vec4 fragColour;\n"
                                     "void main() { fragColour = texture(_MainTex, uv); }\n"
                                     "#endif\n";

// Two point-sampled columns: left and right colours, the same on both rows.
Texture2D* TwoColumnTexture(const ColorRGBAf& left, const ColorRGBAf& right)
{
    auto* texture = NewPlayerTestObject<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(2, 2, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    texture->GetSettings().m_FilterMode = 0;
    for (int32_t y = 0; y < 2; ++y)
    {
        texture->SetPixel(0, 0, y, left);
        texture->SetPixel(0, 1, y, right);
    }
    texture->Apply(false, false);
    texture->ApplySettings();
    return texture;
}

TEST(PlayerCommandBufferGpuTest, ACamerasBlitCommandShowsItsSourceInTheFrame)
{
    GlesTestContext gles;
    ASSERT_TRUE(StartPlayerOnGles(gles, kBlitFrameSize, [] { return s_BlitPlayerNow; }));
    // What the player installs at start-up that these frames use: the
    // cameras' services, the replay and the cameras' event lists.
    RegisterCameraServices();
    RegisterCommandBufferExecution();
    RegisterCameraCommandBufferService();

    GameObject* cameraObject = NewPlayerTestGameObject("camera", Vector3f(0.0f, 0.0f, -10.0f));
    auto* camera = NewPlayerTestObject<Camera>();
    camera->SetOrthographic(true);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    cameraObject->AddComponentInternal(camera);

    std::vector<Object*> assets;
    ShaderAssetDescription description;
    description.name = "Test/Blit Texture";
    AddTestPass(description, kBlitTextureGlsl);
    Material* material = Material::CreateWithShader(ReadTestShader(description, assets), 0);
    // The material's own texture is green: the blit draws its source instead.
    material->SetTexture(FastPropertyName("_MainTex"),
                         TwoColumnTexture(ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1)));
    Texture2D* source = TwoColumnTexture(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));

    const auto frame = [&]
    {
        s_BlitPlayerNow += 0.02;
        PlayerLoop();
        GetCameraRegistry()->RenderCameras(0, nullptr);
        return gles.ReadPixels();
    };
    const std::array<int, 4> black{0, 0, 0, 255};
    const std::vector<uint8_t> before = frame();
    EXPECT_EQ(PlayerFrameTexel(before, kBlitFrameSize, 16, 32), black) << "nothing drawn before the buffer";

    // A blit from the texture to the camera's target (built-in type 2) with
    // the material's every pass.
    auto* buffer = new RenderingCommandBuffer("blit to camera");
    int32_t payload[8] = {source->GetInstanceID(), 0, -1, 0, 2, -1, material->GetInstanceID(), 0xFFFF};
    ASSERT_TRUE(buffer->AppendCommand(kBlit, payload, sizeof(payload)));
    ASSERT_TRUE(AddCameraCommandBuffer(*camera, kAfterEverything, buffer));
    buffer->UnrefAndDelete();

    const std::vector<uint8_t> blitted = frame();
    WriteCaptureIfAsked(blitted, "command_buffer_blit");
    for (int32_t y : {4, 32, 60})
    {
        EXPECT_EQ(PlayerFrameTexel(blitted, kBlitFrameSize, 8, y), (std::array<int, 4>{255, 0, 0, 255}))
            << "the source's left column, row " << y;
        EXPECT_EQ(PlayerFrameTexel(blitted, kBlitFrameSize, 56, y), (std::array<int, 4>{0, 0, 255, 255}))
            << "the source's right column, row " << y;
    }

    RemoveCameraCommandBuffers(*camera, kAfterEverything);
    EXPECT_EQ(PlayerFrameTexel(frame(), kBlitFrameSize, 16, 32), black) << "the buffer taken off, black again";
    UnregisterCameraCommandBufferService();
    SetCommandBufferExecutor(nullptr);
    UnregisterCameraServices();
}
} // namespace
