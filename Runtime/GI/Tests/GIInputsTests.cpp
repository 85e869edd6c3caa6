/*
 * Checks what the GI module takes from the scene, on a recording device with no GPU: the
 * environment cube and its hash, the textures made for a system, and the hashes and choice of
 * lights. Each test edits the render settings in the manager slot, or lights made by AddLight, and
 * then calls the free functions, which find that state themselves. Cube contents are compared face
 * by face, and environment hashes are recomputed block by block with Chain. The fixture owns
 * whatever a test creates and destroys it before the device is removed.
 */
#include "Runtime/GI/GIInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_GIInputClasses(
    []
    {
        Light::RegisterClass();
        RenderSettings::RegisterClass();
    });

constexpr int32_t kCubeRes = 2;
// Floats in one face: 2 * 2 texels of 4 channels make 16, so a whole cube has 96.
constexpr int32_t kFaceFloats = kCubeRes * kCubeRes * 4;

// The active scene's render settings over a recording device, and lights
// on game objects of their own.
class GIInputsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        // The device is installed before any object is created and removed after the last is
        // destroyed, so objects live entirely within its lifetime.
        m_Graphics.Install();
        m_Settings = NewTestObject<RenderSettings>();
        SetManagerInTable(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        SetManagerInTable(kRenderSettingsSlot, nullptr);
        DestroyObject(m_Settings);
        // Lights are not in m_Owned: they are components of the objects in m_Objects and are left
        // to the loop after this one.
        for (Object* object : m_Owned)
            DestroyObject(object);
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        m_Graphics.Remove();
    }
    // Makes an enabled light on a game object of its own. The type is set before OnLoaded runs, so
    // the light is already of its final kind when it loads; the position is written afterwards.
    Light& AddLight(int32_t type, float x = 0.0f)
    {
        GameObject* gameObject = NewTransformObject("light");
        m_Objects.push_back(gameObject);
        auto* light = NewTestObject<Light>();
        light->EditData().type = type;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        SetLightPosition(*light, x);
        return *light;
    }
    // Writes the position straight into the light's own data and leaves the game object's
    // transform where it was. The matrix is reset to identity first, so any rotation is lost;
    // element 12 is the x translation.
    static void SetLightPosition(Light& light, float x)
    {
        light.MakeDataUnique();
        light.EditData().lightToWorld.MakeIdentity();
        light.EditData().lightToWorld[12] = x;
    }
    std::vector<float> Cube()
    {
        // No test expects a negative channel, so a float the build does not write keeps its -1 and
        // fails the comparison.
        std::vector<float> cube(6 * kFaceFloats, -1.0f);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(BuildEnvironmentInput(kCubeRes, cube.data()));
        return cube;
    }
    // Compares every texel of one face with the same colour. The list holds at most four channels,
    // since a fifth would read into the next texel. Channel 2 of texel 1 on face 3 is float 3 * 16
    // + 4 + 2 = 54.
    static void ExpectFace(const std::vector<float>& cube, int32_t face, std::initializer_list<float> texel)
    {
        for (int32_t t = 0; t < kCubeRes * kCubeRes; ++t)
        {
            int32_t c = 0;
            for (float expected : texel)
            {
                EXPECT_NEAR(cube[face * kFaceFloats + t * 4 + c], expected, 1e-5f)
                    << "face " << face << " channel " << c;
                ++c;
            }
        }
    }

    GITestDevice m_Graphics;
    RenderSettings* m_Settings = nullptr;
    // Objects without a game object, such as textures; TearDown destroys them, so a test must not.
    std::vector<Object*> m_Owned;
    std::vector<GameObject*> m_Objects;
};

// Hashes the blocks into one running value, so their order counts as well as their bytes. Sizes
// are in bytes, and the pointers must stay valid during the call.
Hash128 Chain(std::initializer_list<std::pair<const void*, size_t>> blocks)
{
    Hash128 running;
    for (const auto& [data, size] : blocks)
        SpookyHashV2(data, size, running);
    return running;
}
} // namespace

TEST_F(GIInputsTest, TrilightFacesTakeSkyEquatorAndGround)
{
    m_Settings->m_AmbientMode = kAmbientModeTrilight;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(1, 0, 0, 1);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0, 1, 0, 1);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 1, 1);
    const std::vector<float> cube = Cube();
    // Face 2 is +Y and takes the sky, face 3 is -Y and takes the ground; the four sides share the
    // equator. Channels of 0 and 1 are unchanged by gamma decoding, so only the choice of colour
    // is tested here.
    ExpectFace(cube, 2, {1, 0, 0, 1});
    ExpectFace(cube, 3, {0, 0, 1, 1});
    for (int32_t face : {0, 1, 4, 5})
        ExpectFace(cube, face, {0, 1, 0, 1});
}

TEST_F(GIInputsTest, FlatColoursAreDecodedButAlphaIsKept)
{
    // Up to 1 the sRGB curve applies: ((0.5 + 0.055) / 1.055)^2.4 is 0.21404. Above 1 a plain
    // power of 2.2 is expected, which turns 2 into about 4.595.
    const struct
    {
        int32_t mode;
        ColorRGBAf sky;
        float linear;
    } cases[] = {
        {kAmbientModeFlat, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f), 0.21404f},
        {kAmbientModeFlat, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.25f), 1.0f},
        {kAmbientModeCustom, ColorRGBAf(2.0f, 2.0f, 2.0f, 0.25f), std::pow(2.0f, 2.2f)},
        // Skybox mode without a skybox material is flat mode.
        {kAmbientModeSkybox, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f), 0.21404f},
    };
    for (const auto& row : cases)
    {
        m_Settings->m_AmbientMode = row.mode;
        m_Settings->m_AmbientSkyColor = row.sky;
        const std::vector<float> cube = Cube();
        for (int32_t face = 0; face < 6; ++face)
            ExpectFace(cube, face, {row.linear, row.linear, row.linear, 0.25f});
    }
    // A null destination is refused with false.
    EXPECT_FALSE(BuildEnvironmentInput(kCubeRes, nullptr));
}

TEST_F(GIInputsTest, EnvironmentHashFollowsTheModesInputs)
{
    const uint32_t constant = 0x0C02D526u;
    // A black sky hashes the mode and the constant alone.
    m_Settings->m_AmbientMode = kAmbientModeFlat;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    // Chain needs an address to read from, so the mode is copied into a 32-bit variable of the 4
    // bytes being hashed.
    const int32_t flat = kAmbientModeFlat;
    EXPECT_EQ(ComputeEnvironmentInputHash(), Chain({{&flat, 4}, {&constant, 4}}));

    // Skybox mode without a material hashes the sky colour like flat mode.
    m_Settings->m_AmbientMode = kAmbientModeSkybox;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.0f, 1.0f, 0.5f);
    // The colour is hashed in linear form with its alpha undecoded: only red needs converting, as
    // 0 and 1 decode to themselves.
    const float linear[4] = {GammaToLinearChannel(0.5f), 0.0f, 1.0f, 0.5f};
    const int32_t skybox = kAmbientModeSkybox;
    // The mode hashed is still skybox, so the result differs from flat mode's even though both use
    // the same colour.
    EXPECT_EQ(ComputeEnvironmentInputHash(), Chain({{linear, 16}, {&skybox, 4}, {&constant, 4}}));

    // Trilight hashes its three colours: changing the ground changes it.
    m_Settings->m_AmbientMode = kAmbientModeTrilight;
    const Hash128 before = ComputeEnvironmentInputHash();
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.2f, 0.2f, 0.2f, 1);
    EXPECT_NE(ComputeEnvironmentInputHash(), before);
}

TEST_F(GIInputsTest, SystemTexturesTakeTheirKindsFormat)
{
    Texture2D* albedo = BuildSystemTexture(64, 32, kGIAlbedoTexture);
    ASSERT_NE(albedo, nullptr);
    m_Owned.push_back(albedo);
    EXPECT_STREQ(albedo->GetName(), "Velto GI (64x32) Albedo");
    EXPECT_EQ(albedo->GetTextureFormat(), static_cast<int32_t>(TextureFormat::RGBA32));
    EXPECT_EQ(albedo->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(albedo->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(albedo->GetHideFlags(), 61u);
    EXPECT_EQ(albedo->GetDataWidth(), 64);
    const SharedTextureData* store = albedo->GetStore();
    ASSERT_NE(store, nullptr);
    const uint8_t* bytes = store->GetLevelData(0, 0);
    // Every byte of the new texture is zero, so nothing undefined shows before the first upload.
    EXPECT_EQ(std::count(bytes, bytes + store->GetImageSize(), 0), store->GetImageSize());

    // Irradiance is RGB9e5 where the device samples it, else RGBM.
    Texture2D* irradiance = BuildSystemTexture(8, 8, kGIIrradianceTexture);
    m_Owned.push_back(irradiance);
    EXPECT_EQ(irradiance->GetTextureFormat(), static_cast<int32_t>(TextureFormat::RGB9e5Float));
    EXPECT_EQ(irradiance->GetSettings().m_FilterMode, 1);
    // The format is chosen at each build, so support is withdrawn only after the RGB9e5 texture
    // above has been made.
    GetGraphicsCaps().textureFormatSupported[static_cast<int32_t>(TextureFormat::RGB9e5Float)] = false;
    Texture2D* rgbm = BuildSystemTexture(8, 8, kGIIrradianceTexture);
    m_Owned.push_back(rgbm);
    EXPECT_STREQ(rgbm->GetName(), "Velto GI (8x8) Irradiance RGBM");
    EXPECT_EQ(rgbm->GetLightmapFormat(), 2);

    ScopedLogCapture log;
    // Kind 8 has no case of its own: the caller still gets a usable RGBA32 texture, named without
    // a kind, and one error is logged.
    Texture2D* unknown = BuildSystemTexture(4, 4, 8);
    ASSERT_NE(unknown, nullptr);
    m_Owned.push_back(unknown);
    EXPECT_EQ(unknown->GetTextureFormat(), static_cast<int32_t>(TextureFormat::RGBA32));
    EXPECT_STREQ(unknown->GetName(), "Velto GI (4x4)");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Explicitly handle all the GI texture types in BuildSystemTexture.");
}

TEST_F(GIInputsTest, LightHashesIgnoreSubMillimetreMovesAndDirectionalPositions)
{
    Light& point = AddLight(kLightPoint, 1.0f);
    const Hash128 atOne = ComputeLightGIHash(point);
    // A move of 0.4 mm keeps the hash; the 2 mm move further down changes it.
    SetLightPosition(point, 1.0004f);
    EXPECT_EQ(ComputeLightGIHash(point), atOne);
    SetLightPosition(point, 1.002f);
    EXPECT_NE(ComputeLightGIHash(point), atOne);

    Light& sun = AddLight(kLightDirectional, 0.0f);
    const Hash128 sunHash = ComputeLightGIHash(sun);
    SetLightPosition(sun, 250.0f);
    EXPECT_EQ(ComputeLightGIHash(sun), sunHash);
    // Shows that a directional light's hash still follows its other inputs, although its position
    // is left out.
    sun.EditData().bounceIntensity = 0.0f;
    EXPECT_NE(ComputeLightGIHash(sun), sunHash);
}

TEST_F(GIInputsTest, RealtimeGILightsAreTheContributingSceneLights)
{
    Light& lit = AddLight(kLightPoint);
    // Each light from here on fails for one reason of its own: zero intensity, a disabled
    // component, an inactive game object, or the area type.
    Light& dark = AddLight(kLightPoint);
    dark.EditData().intensity = 0.0f;
    Light& disabled = AddLight(kLightSpot);
    disabled.SetEnabled(false);
    Light& hidden = AddLight(kLightSpot);
    hidden.GetGameObject()->SetActive(false);
    Light& area = AddLight(kLightArea);
    (void)area;

    std::vector<Light*> lights;
    EXPECT_EQ(GatherRealtimeGILights(lights, kRealtimeGILightMask), 1);
    EXPECT_EQ(lights, std::vector<Light*>({&lit}));
    // An empty mask matches no light, not even the contributing one.
    EXPECT_EQ(GatherRealtimeGILights(lights, 0), 0);

    EXPECT_EQ(FindLoadedLight(lit.GetInstanceID()), &lit);
    // The typed lookups give null for a loaded object of another class, while FindLoadedObject
    // finds it by the same id.
    EXPECT_EQ(FindLoadedLight(m_Settings->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLoadedObject(m_Settings->GetInstanceID()), m_Settings);
    EXPECT_EQ(FindLoadedMeshRenderer(lit.GetInstanceID()), nullptr);
    EXPECT_EQ(FindLoadedObject(0x7FFFFFF0), nullptr);
}
