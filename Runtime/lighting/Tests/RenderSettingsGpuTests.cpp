// The render settings' fog and the light-map settings' light maps as the
// forward loop draws them on llvmpipe: a fogged quad and a light-mapped quad,
// each compared with the blend and the decoded light-map colour computed here.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GI/GIServices.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
const TestClassRegistration s_SettingsClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        RenderSettings::RegisterClass();
        LightmapSettings::RegisterClass();
    });

// The vertex colour blended towards velto_FogColor by the linear fog factor
// of the view depth: f = depth * velto_FogParams.z + velto_FogParams.w.
const char* const kFogGlsl = "#ifdef VERTEX\n"
                             "in vec4 _glesVertex;\n"
                             "in vec4 _glesColor;\n"
                             "uniform highp mat4 velto_ObjectToWorld;\n"
                             "uniform highp mat4 velto_MatrixV;\n"
                             "uniform highp mat4 velto_MatrixVP;\n"
                             "uniform highp vec4 velto_FogParams;\n"
                             "uniform mediump vec4 velto_FogColor;\n"
                             "out mediump vec4 colour;\n"
                             "void main() {\n"
                             "    vec4 world = velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0);\n"
                             "    gl_Position = velto_MatrixVP * world;\n"
                             "    float depth = -(velto_MatrixV * world).z;\n"
                             "    float f = clamp(depth * velto_FogParams.z + velto_FogParams.w, 0.0, 1.0);\n"
                             "    colour = vec4(mix(velto_FogColor.rgb, _glesColor.rgb, f), 1.0);\n"
                             "}\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "precision mediump float;\n"
                             "in mediump vec4 colour;\n"
                             "out vec4 fragColour;\n"
                             "void main() { fragColour = colour; }\n"
                             "#endif\n";

// The vertex stage of the light-map shaders: the second UV set through the
// renderer's light-map scale-offset as uv.
#define LIGHTMAP_UV_VERTEX_GLSL                                                                                        \
    "#ifdef VERTEX\n"                                                                                                  \
    "in vec4 _glesVertex;\n"                                                                                           \
    "in vec4 _glesMultiTexCoord1;\n"                                                                                   \
    "uniform highp mat4 velto_ObjectToWorld;\n"                                                                        \
    "uniform highp mat4 velto_MatrixVP;\n"                                                                             \
    "uniform highp vec4 velto_LightmapST;\n"                                                                           \
    "out highp vec2 uv;\n"                                                                                             \
    "void main() {\n"                                                                                                  \
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"                         \
    "    uv = _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw;\n"                                   \
    "}\n"                                                                                                              \
    "#endif\n"

// The baked light map through the renderer's scale-offset, decoded with
// velto_Lightmap_HDR (x times the colour; RGBM when w is 1).
const char* const kLightmapGlsl =
    LIGHTMAP_UV_VERTEX_GLSL "#ifdef FRAGMENT\n"
                            "precision highp float;\n"
                            "uniform sampler2D velto_Lightmap;\n"
                            "uniform vec4 velto_Lightmap_HDR;\n"
                            "in highp vec2 uv;\n"
                            "out vec4 fragColour;\n"
                            "void main() {\n"
                            "    vec4 c = texture(velto_Lightmap, uv);\n"
                            "    float m = velto_Lightmap_HDR.w == 1.0 ? velto_Lightmap_HDR.x * pow(c.a, "
                            "velto_Lightmap_HDR.y) : velto_Lightmap_HDR.x;\n"
                            "    fragColour = vec4(c.rgb * m, 1.0);\n"
                            "}\n"
                            "#endif\n";

// The scene's default reflection as the renderer receives it: the cube map
// in velto_SpecCube0 sampled straight back towards the camera, times its
// decode value.
const char* const kReflectionGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform samplerCube velto_SpecCube0;\n"
    "uniform vec4 velto_SpecCube0_HDR;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    vec4 c = texture(velto_SpecCube0, vec3(0.0, 0.0, -1.0));\n"
    "    fragColour = vec4(c.rgb * velto_SpecCube0_HDR.x, 1.0);\n"
    "}\n"
    "#endif\n";

// The draw's ambient SH (velto_SHAr .. velto_SHC) evaluated for the normal
// _Normal, as lit shaders evaluate it.
const char* const kAmbientSHGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform vec4 velto_SHAr;\n"
    "uniform vec4 velto_SHAg;\n"
    "uniform vec4 velto_SHAb;\n"
    "uniform vec4 velto_SHBr;\n"
    "uniform vec4 velto_SHBg;\n"
    "uniform vec4 velto_SHBb;\n"
    "uniform vec4 velto_SHC;\n"
    "uniform vec4 _Normal;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    vec4 n = vec4(_Normal.xyz, 1.0);\n"
    "    vec3 c = vec3(dot(velto_SHAr, n), dot(velto_SHAg, n), dot(velto_SHAb, n));\n"
    "    vec4 b = n.xyzz * n.yzzx;\n"
    "    c += vec3(dot(velto_SHBr, b), dot(velto_SHBg, b), dot(velto_SHBb, b));\n"
    "    c += velto_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "    fragColour = vec4(c, 1.0);\n"
    "}\n"
    "#endif\n";

// The light's shadow-mask channel: the renderer's baked shadow mask through
// its light-map scale-offset, picked by velto_OcclusionMaskSelector.
const char* const kShadowMaskGlsl =
    LIGHTMAP_UV_VERTEX_GLSL "#ifdef FRAGMENT\n"
                            "precision highp float;\n"
                            "uniform sampler2D velto_ShadowMask;\n"
                            "uniform vec4 velto_OcclusionMaskSelector;\n"
                            "in highp vec2 uv;\n"
                            "out vec4 fragColour;\n"
                            "void main() {\n"
                            "    float m = dot(texture(velto_ShadowMask, uv), velto_OcclusionMaskSelector);\n"
                            "    fragColour = vec4(m, m, m, 1.0);\n"
                            "}\n"
                            "#endif\n";
#undef LIGHTMAP_UV_VERTEX_GLSL

class RenderSettingsGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        RegisterLightingServices();
        RegisterGIServices();
        ReflectionProbeManager::Create();
        m_Settings = NewTestObject<RenderSettings>();
        SetManagerInTable(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        SetManagerInTable(kLightmapSettingsSlot, nullptr);
        SetManagerInTable(kRenderSettingsSlot, nullptr);
        if (m_Lightmaps != nullptr)
            DestroyObject(m_Lightmaps);
        UnregisterGIServices();
        UnregisterLightingServices();
        GpuSceneFixture::TearDown();
    }

    Material* MaterialOf(const char* glsl)
    {
        ShaderAssetDescription description;
        description.name = "Test/Settings";
        AddTestPass(description, glsl);
        Material* material = Material::CreateWithShader(ReadTestShader(description, m_Assets), 0);
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }

    // The unit quad at the origin with uv1 over it; lightmap index as given.
    MeshRenderer& AddQuad(Material* material, ColorRGBA32 colour, uint16_t lightmapIndex = 0xFFFF)
    {
        Mesh* mesh = ColouredQuad(colour);
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUV(1, uv, 2, 4);
        MeshRenderer& renderer = AddMeshRenderer(mesh, material);
        RendererSettings& settings = renderer.GetRendererData().settings;
        settings.lightmapIndex = lightmapIndex;
        settings.lightmapScaleOffset = Vector4f(1, 1, 0, 0);
        return renderer;
    }

    RenderSettings* m_Settings = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
};

int Channel(float value)
{
    return static_cast<int>(std::lround(std::min(1.0f, std::max(0.0f, value)) * 255.0f));
}

// Linear fog from 0 to 20 over a quad 10 units in front of the camera: half
// the quad's colour, half the fog's.
TEST_F(RenderSettingsGpuTest, LinearFogHalfwayBlendsQuadAndFogColour)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    const ColorRGBA32 quad{200, 40, 40, 255};
    AddQuad(MaterialOf(kFogGlsl), quad);
    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = kFogModeLinear;
    m_Settings->m_LinearFogStart = 0.0f;
    m_Settings->m_LinearFogEnd = 20.0f;
    m_Settings->m_FogColor = ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f);
    m_Settings->Apply();
    const std::array<int, 4> centre = Texel(RenderFrame(), 32, 32);
    const float fog[3] = {0.2f, 0.6f, 1.0f};
    const float colour[3] = {200 / 255.0f, 40 / 255.0f, 40 / 255.0f};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], Channel(0.5f * colour[c] + 0.5f * fog[c]), 1) << "channel " << c;
}

// A 2 x 2 light map of four colours on a quad filling the view: each quarter
// shows its texel, decoded with the settings' decode values (double LDR: x2).
TEST_F(RenderSettingsGpuTest, LightmappedQuadShowsEachLightmapTexelDecoded)
{
    OrthographicCamera(0.5f, ColorRGBAf{0, 0, 0, 1});
    auto* lightmap = NewTestObject<Texture2D>();
    m_Assets.insert(m_Assets.begin(), lightmap);
    ASSERT_TRUE(lightmap->InitTexture(2, 2, 4, 0, 1, 1));
    const ColorRGBA32 texels[4] = {{100, 20, 20, 255}, {20, 100, 20, 255}, {20, 20, 100, 255}, {90, 90, 30, 255}};
    lightmap->SetPixels32(0, texels, 4);
    lightmap->SetFilterMode(0);
    lightmap->SetLightmapFormat(1);
    lightmap->Apply(false, false);

    m_Lightmaps = NewTestObject<LightmapSettings>();
    m_Lightmaps->Reset();
    dynamic_array<LightmapData> maps;
    maps.Resize(1);
    maps[0].m_Lightmap = PPtr<Texture2D>(lightmap);
    m_Lightmaps->SetLightmaps(maps);
    SetManagerInTable(kLightmapSettingsSlot, m_Lightmaps);
    const Vector4f decode = m_Lightmaps->GetLightmapDecodeValues();
    ASSERT_EQ(decode.x, 2.0f);

    AddQuad(MaterialOf(kLightmapGlsl), ColorRGBA32{255, 255, 255, 255}, 0);
    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t quarters[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int i = 0; i < 4; ++i)
    {
        const std::array<int, 4> texel = Texel(frame, quarters[i][0], quarters[i][1]);
        const uint8_t expected[3] = {texels[i].r, texels[i].g, texels[i].b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(texel[c], Channel(decode.x * expected[c] / 255.0f), 1) << "quarter " << i << " channel " << c;
    }
}
// A custom default reflection reaches every renderer that uses no probes of
// its own: the quad shows the cube's -z face (device face 5).
TEST_F(RenderSettingsGpuTest, DefaultReflectionCubeReachesTheRenderer)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    auto* cube = NewTestObject<Cubemap>();
    m_Assets.insert(m_Assets.begin(), cube);
    ASSERT_TRUE(cube->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, -1));
    cube->GetSettings().m_FilterMode = 0;
    const uint8_t faces[6][4] = {{200, 0, 0, 255},   {0, 200, 0, 255},   {0, 0, 200, 255},
                                 {200, 200, 0, 255}, {0, 200, 200, 255}, {90, 30, 160, 255}};
    for (int32_t face = 0; face < 6; ++face)
    {
        uint8_t* texels = cube->GetStore()->GetLevelData(face, 0);
        for (int32_t i = 0; i < 16; ++i)
            for (int32_t c = 0; c < 4; ++c)
                texels[4 * i + c] = faces[face][c];
    }
    cube->Apply(false, false);
    // Uploaded last, a black cube is what the texture units hold unless the
    // reflection is bound for the draw.
    auto* decoy = NewTestObject<Cubemap>();
    m_Assets.insert(m_Assets.begin(), decoy);
    ASSERT_TRUE(decoy->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, -1));
    for (int32_t face = 0; face < 6; ++face)
        std::memset(decoy->GetStore()->GetLevelData(face, 0), 0, 64);
    decoy->Apply(false, false);
    AddQuad(MaterialOf(kReflectionGlsl), ColorRGBA32{255, 255, 255, 255});
    m_Settings->m_DefaultReflectionMode = 1;
    m_Settings->m_CustomReflection = PPtr<Cubemap>(cube);
    m_Settings->Apply();
    ASSERT_EQ(ReflectionProbeManager::Get()->GetDefaultReflection(), cube->GetInstanceID());
    const std::array<int, 4> centre = Texel(RenderFrame(), 32, 32);
    EXPECT_EQ(centre, (std::array<int, 4>{90, 30, 160, 255}));
}

// The render settings' ambient probe reaches the draws of objects without
// light maps or probes: a flat ambient colour (decoded to linear light) is
// the same for every normal, and a sky, horizon and ground gradient gives, for up, sideways and down,
// the probe's second-order value at that normal, computed here from the
// probe's coefficients (r, g, b blocks of 9: constant, y, z, x, xy, yz,
// 3z^2 - 1, xz, x^2 - y^2).
TEST_F(RenderSettingsGpuTest, TheAmbientProbeLightsEachNormalOfADraw)
{
    OrthographicCamera(1.5f, ColorRGBAf{0, 0, 0, 1});
    const float normals[3][3] = {{0, 1, 0}, {0, 0, -1}, {0, -1, 0}};
    ShaderAssetDescription description;
    description.name = "Test/Ambient";
    // Base passes receive the ambient.
    AddTestPass(description, kAmbientSHGlsl).m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] =
        ShaderTagRegistry::Intern("ForwardBase");
    Shader* shader = ReadTestShader(description, m_Assets);
    for (int i = 0; i < 3; ++i)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        const float normal[4] = {normals[i][0], normals[i][1], normals[i][2], 0};
        material->SetVector(FastPropertyName("_Normal"), normal);
        MeshRenderer& quad = AddQuad(material, ColorRGBA32{255, 255, 255, 255});
        quad.GetGameObject()->GetTransform()->SetPosition(Vector3f(static_cast<float>(i - 1), 0, 0));
    }
    const int32_t columns[3] = {PixelAt(-1.0f, 1.5f), PixelAt(0.0f, 1.5f), PixelAt(1.0f, 1.5f)};

    m_Settings->m_AmbientMode = kAmbientModeFlat;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    m_Settings->Apply();
    std::vector<uint8_t> frame = RenderFrame();
    // The probe holds linear light: the colour decoded from gamma.
    const int flat[3] = {Channel(GammaToLinearChannel(0.2f)), Channel(GammaToLinearChannel(0.4f)),
                         Channel(GammaToLinearChannel(0.6f))};
    for (int i = 0; i < 3; ++i)
    {
        const std::array<int, 4> texel = Texel(frame, columns[i], 32);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(texel[static_cast<size_t>(c)], flat[c], 1) << "flat, normal " << i << " channel " << c;
    }

    m_Settings->m_AmbientMode = kAmbientModeTrilight;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.1f, 0.05f, 0.0f, 1.0f);
    m_Settings->Apply();
    const SphericalHarmonicsL2& probe = m_Settings->GetAmbientProbeInUse();
    frame = RenderFrame();
    std::array<int, 4> texels[3];
    for (int i = 0; i < 3; ++i)
    {
        const float x = normals[i][0], y = normals[i][1], z = normals[i][2];
        const float basis[9] = {1, y, z, x, x * y, y * z, 3 * z * z - 1, x * z, x * x - y * y};
        const std::array<int, 4> texel = texels[i] = Texel(frame, columns[i], 32);
        for (int c = 0; c < 3; ++c)
        {
            float value = 0.0f;
            for (int k = 0; k < 9; ++k)
                value += probe.Get(c, k) * basis[k];
            EXPECT_NEAR(texel[static_cast<size_t>(c)], Channel(value), 1)
                << "gradient, normal " << i << " channel " << c;
        }
    }
    EXPECT_GT(texels[0][0], texels[2][0] + 60) << "the sky side is the brighter";
}

// A shadow-mask light over a light-mapped quad: the base pass draws with the
// light's occlusion channel (2) selected from the quad's baked shadow mask,
// so each quarter shows its texel's blue, not its red or green.
TEST_F(RenderSettingsGpuTest, AShadowMaskLightSelectsItsChannelOfTheRenderersShadowMask)
{
    OrthographicCamera(0.5f, ColorRGBAf{0, 0, 0, 1});
    const auto texture2x2 = [&](const ColorRGBA32(&texels)[4])
    {
        auto* texture = NewTestObject<Texture2D>();
        m_Assets.insert(m_Assets.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(2, 2, 4, 0, 1, 1));
        texture->SetPixels32(0, texels, 4);
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        return texture;
    };
    const ColorRGBA32 grey[4] = {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}};
    const ColorRGBA32 masks[4] = {
        {255, 200, 40, 255}, {255, 200, 120, 255}, {255, 200, 200, 255}, {255, 200, 250, 255}};
    m_Lightmaps = NewTestObject<LightmapSettings>();
    m_Lightmaps->Reset();
    dynamic_array<LightmapData> maps;
    maps.Resize(1);
    maps[0].m_Lightmap = PPtr<Texture2D>(texture2x2(grey));
    maps[0].m_ShadowMask = PPtr<Texture2D>(texture2x2(masks));
    m_Lightmaps->SetLightmaps(maps);
    SetManagerInTable(kLightmapSettingsSlot, m_Lightmaps);

    GameObject* sun = NewTransformObject("sun");
    m_Objects.push_back(sun);
    auto* light = NewTestObject<Light>();
    light->EditData().type = kLightDirectional;
    // Real-time light (it lights the light-mapped quad) whose shadows come
    // from channel 2 of the shadow mask.
    light->EditData().bakingOutput.lightmappingMask = kLightmappingRealtime | kLightmappingShadowMaskMixing;
    light->EditData().bakingOutput.occlusionMaskChannel = 2;
    sun->AddComponentInternal(light);
    light->OnLoaded(0);

    ShaderAssetDescription description;
    description.name = "Test/ShadowMask";
    AddTestPass(description, kShadowMaskGlsl).m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] =
        ShaderTagRegistry::Intern("ForwardBase");
    Material* material = Material::CreateWithShader(ReadTestShader(description, m_Assets), 0);
    m_Assets.insert(m_Assets.begin(), material);
    AddQuad(material, ColorRGBA32{255, 255, 255, 255}, 0);
    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t quarters[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Texel(frame, quarters[i][0], quarters[i][1])[0], masks[i].b, 1) << "quarter " << i;
}
} // namespace
