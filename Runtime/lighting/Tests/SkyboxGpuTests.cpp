// The skybox on llvmpipe: a camera clearing with the skybox draws the render
// settings' skybox material (or its own Skybox component's) before the
// scene, as six faces for a six-pass shader and as the sphere otherwise.
#include <array>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/Skybox.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
const TestClassRegistration s_SkyboxClasses(
    []
    {
        RenderSettings::RegisterClass();
        Skybox::RegisterClass();
    });

// The read-back texels of the sky passes' colours (kSkyPassColours).
const std::array<int, 4> kFaceTexels[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                           {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}};

class SkyboxGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        RegisterLightingServices();
        m_Settings = NewTestObject<RenderSettings>();
        SetManagerInTable(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The sky's buffers go before this test's device, as the player's
        // shutdown gives them back.
        ReleaseSkyboxBuffers();
        SetManagerInTable(kRenderSettingsSlot, nullptr);
        UnregisterLightingServices();
        GpuSceneFixture::TearDown();
    }

    Material* SkyMaterial(int32_t passCount)
    {
        ShaderAssetDescription description;
        description.name = "Test/Sky";
        for (int32_t i = 0; i < passCount; ++i)
            AddTestPass(description, SolidColourGlsl(kSkyPassColours[i]).c_str()).m_State.m_Name =
                ("FACE" + std::to_string(i)).c_str();
        Material* material = Material::CreateWithShader(ReadTestShader(description, m_Assets), 0);
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }

    // A perspective camera at the origin looking along +z, clearing with the
    // skybox (the background would show through were the sky missing).
    Camera& SkyCamera()
    {
        Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.5f, 0.5f, 0.5f, 1});
        ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0, 0, 0));
        camera.SetOrthographic(false);
        camera.SetFov(60.0f);
        camera.SetClearFlags(Camera::kClearSkybox);
        return camera;
    }

    RenderSettings* m_Settings = nullptr;
};

TEST_F(SkyboxGpuTest, SixPassSkyShowsTheFaceTheCameraLooksAt)
{
    Camera& camera = SkyCamera();
    m_Settings->m_SkyboxMaterial = SkyMaterial(6);
    EXPECT_EQ(Texel(RenderFrame(), 32, 32), kFaceTexels[0]);

    // Turned to look along -x, up and down, the centre shows those faces.
    const struct
    {
        Vector3f direction;
        int32_t face;
    } turns[] = {{Vector3f(-1, 0, 0), 3}, {Vector3f(1, 0, 0), 2}, {Vector3f(0, 0, -1), 1}};
    for (const auto& turn : turns)
    {
        ObjectOf(camera).GetTransform()->SetRotation(QuaternionFromToRotation(Vector3f(0, 0, 1), turn.direction));
        EXPECT_EQ(Texel(RenderFrame(), 32, 32), kFaceTexels[turn.face]) << "face " << turn.face;
    }
}

// Five passes are not a cube: the sphere is drawn once per pass, so the last
// pass's colour covers the view.
TEST_F(SkyboxGpuTest, FivePassSkyDrawsTheSphereWithEveryPass)
{
    SkyCamera();
    m_Settings->m_SkyboxMaterial = SkyMaterial(5);
    const std::vector<uint8_t> frame = RenderFrame();
    for (const auto& texel : {Texel(frame, 32, 32), Texel(frame, 1, 1), Texel(frame, 62, 62)})
        EXPECT_EQ(texel, kFaceTexels[4]);
}

// Without a material the camera clears to its background colour.
TEST_F(SkyboxGpuTest, NoSkyboxMaterialClearsToTheBackground)
{
    SkyCamera();
    EXPECT_EQ(Texel(RenderFrame(), 32, 32), (std::array<int, 4>{128, 128, 128, 255}));
}

// Two cameras side by side, the left one with a Skybox component of its own
// (a red sky), the right one without: each clears to its own sky.
TEST_F(SkyboxGpuTest, ACamerasOwnSkyboxIsPreferredToTheRenderSettingsOne)
{
    Camera& left = SkyCamera();
    left.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    Camera& right = SkyCamera();
    right.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    auto* own = NewTestObject<Skybox>();
    own->m_CustomSkybox = SkyMaterial(1);
    ObjectOf(left).AddComponentInternal(own);
    own->OnLoaded(0);
    const std::array<int, 4> grey{128, 128, 128, 255};

    // No scene sky: the left camera still clears with its own, the right
    // one to its background.
    std::vector<uint8_t> frame = RenderFrame();
    EXPECT_EQ(Texel(frame, 16, 32), kFaceTexels[0]);
    EXPECT_EQ(Texel(frame, 48, 32), grey);

    // A scene sky (magenta: the last of five sphere passes) reaches only the
    // camera without one of its own.
    m_Settings->m_SkyboxMaterial = SkyMaterial(5);
    frame = RenderFrame();
    EXPECT_EQ(Texel(frame, 16, 32), kFaceTexels[0]);
    EXPECT_EQ(Texel(frame, 48, 32), kFaceTexels[4]);
    WriteCaptureIfAsked(frame, "camera_skybox");

    // A disabled component, or one without a material, gives way to the
    // scene's sky.
    own->SetEnabled(false);
    EXPECT_EQ(Texel(RenderFrame(), 16, 32), kFaceTexels[4]);
    own->SetEnabled(true);
    own->m_CustomSkybox = PPtr<Material>();
    EXPECT_EQ(Texel(RenderFrame(), 16, 32), kFaceTexels[4]);
}
} // namespace
