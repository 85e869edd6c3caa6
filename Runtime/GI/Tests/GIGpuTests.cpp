// The GI environment rendered from a skybox on llvmpipe: a six-pass sky of
// one solid colour per pass fills each face of the environment cube with the
// pass of that direction.
#include <array>
#include <string>
#include <vector>

#include "Runtime/GI/GIInputs.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"

namespace
{
const TestClassRegistration s_GIGpuClasses(
    []
    {
        RenderSettings::RegisterClass();
        RenderTexture::RegisterClass();
    });

// The base fixture supplies the GLES device; this class adds the services, pools and render
// settings on top of it, afresh for each test.
class GIGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because m_Gles is used further down.
        GpuSceneFixture::SetUp();
        RegisterCameraServices();
        RegisterLightingServices();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
        // The read-back of the float target converts its pixels.
        InstallTextureImageServices();
        m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());
        m_Settings = NewTestObject<RenderSettings>();
        // BuildEnvironmentInput takes no settings argument, so the test's settings reach it
        // through this manager slot.
        SetManagerInTable(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The slot is emptied before its object is destroyed, so the table never holds a dead
        // pointer. The services and pools below are then undone in the reverse of SetUp's order.
        SetManagerInTable(kRenderSettingsSlot, nullptr);
        DestroyObject(m_Settings);
        SetGfxImageServices(GfxImageServices());
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        UnregisterLightingServices();
        UnregisterCameraServices();
        GpuSceneFixture::TearDown();
    }
    // Gives each sky side a pass of its own: pass i paints kSkyPassColours[i], so the colour of a
    // texel tells which pass drew it.
    Material* SixSidedSky()
    {
        ShaderAssetDescription description;
        description.name = "Test/GISky";
        for (int32_t i = 0; i < 6; ++i)
            AddTestPass(description, SolidColourGlsl(kSkyPassColours[i]).c_str()).m_State.m_Name =
                ("FACE" + std::to_string(i)).c_str();
        Material* material = Material::CreateWithShader(ReadTestShader(description, m_Assets), 0);
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }

    RenderSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(GIGpuTest, SixSidedSkyFillsEachFaceWithItsDirectionsPass)
{
    m_Settings->m_AmbientMode = kAmbientModeSkybox;
    m_Settings->m_SkyboxMaterial = SixSidedSky();
    m_Settings->m_AmbientIntensity = 1.0f;
    constexpr int32_t kRes = 4;
    // Six faces of 4 × 4 RGBA texels make 384 floats. Starting from -1 makes any texel the build
    // leaves unwritten fail the alpha check below.
    std::vector<float> cube(6 * kRes * kRes * 4, -1.0f);
    ASSERT_TRUE(BuildEnvironmentInput(kRes, cube.data()));

    // Cube faces +X, −X, +Y, −Y, +Z, −Z take passes 2, 3, 4, 5, 0, 1.
    const int32_t passOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (int32_t face = 0; face < 6; ++face)
    {
        // For example, face 2 (+Y) must show the colour of pass 4.
        const std::array<float, 3>& colour = kSkyPassColours[passOfFace[face]];
        for (int32_t t = 0; t < kRes * kRes; ++t)
        {
            // Faces lie one after another: texel 5 of face 2 starts at float (2 * 16 + 5) * 4 =
            // 148.
            const float* texel = cube.data() + (face * kRes * kRes + t) * 4;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_NEAR(texel[c], colour[c], 0.01f) << "face " << face << " texel " << t << " channel " << c;
            // Alpha must be exactly 1, while the colours above get a margin of 0.01.
            ASSERT_EQ(texel[3], 1.0f);
        }
    }
    // The render left the device as it found it.
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}
