// Real-time GI end to end in the started player (fake clock): GI data made
// by the fixture writer (a plane system and a four-probe set), a directional
// light and a quad whose material reads the real-time light map, drawn by
// the player's camera on the GLES device (Mesa's surfaceless EGL) and read
// back. The GI module is the player's own, its update runs in the player
// loop's slot, and the kit runs on its worker and "EnlightenWorker" threads;
// the test waits for the kit's queue between frames, never for time.
//
// No albedo render is installed here, so the kit bounces with its default
// albedo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenSolver.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/GIServices.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/GIProbeTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/player/Tests/PlayerGpuTestSupport.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/Tests/GoldenImageSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
constexpr int32_t kGIFrameSize = 64;

// The real-time light map through the renderer's scale-offset: RGB9e5 read
// as it is, RGBM times its range; half of the irradiance is drawn, so a
// light of 1 does not saturate. Magenta without the light-map keyword.
const char* const kGILitGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesMultiTexCoord2;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "uniform highp vec4 velto_DynamicLightmapST;\n"
    "out highp vec2 uv;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "    uv = _glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform sampler2D velto_DynamicLightmap;\n"
    "uniform vec4 velto_DynamicLightmap_HDR;\n"
    "in highp vec2 uv;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "#ifdef DYNAMICLIGHTMAP_ON\n"
    "    vec4 c = texture(velto_DynamicLightmap, uv);\n"
    "    vec3 irradiance = velto_DynamicLightmap_HDR.x == 1.0 ? c.rgb : c.rgb * c.a * velto_DynamicLightmap_HDR.x;\n"
    "    fragColour = vec4(irradiance * 0.5, 1.0);\n"
    "#else\n"
    "    fragColour = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

double s_GIPlayerNow = 0.0;

Shader* GILitShader()
{
    ShaderAssetDescription description;
    description.name = "Test/GI Lit";
    SerializedSubShader& sub = description.shader.m_SubShaders.emplace_back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_State.m_Name = "GI";
    // A forward base pass: light-mapped objects are drawn by the forward path.
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern("ForwardBase");
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f; // always
    pass.m_State.zWrite.val = 0.0f;
    ShaderAssetPassSource source;
    source.glsl = kGILitGlsl;
    source.variants = {{}, {"DYNAMICLIGHTMAP_ON"}};
    description.passes.push_back(source);
    // The started player keeps the shader until it shuts down.
    std::vector<Object*> assets;
    return ReadTestShader(description, assets);
}

// A unit quad facing the camera, its real-time light-map coordinates over
// the whole atlas.
MeshRenderer* GILitQuad(Material* material)
{
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                 Vector3f(-0.5f, 0.5f, 0)};
    mesh->SetVertices(corners, 4);
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetUV(2, uv, 2, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
    GameObject* quad = NewPlayerTestGameObject("quad", Vector3f(0, 0, 0));
    auto* filter = NewPlayerTestObject<MeshFilter>();
    filter->m_Mesh = mesh;
    quad->AddComponentInternal(filter);
    auto* renderer = NewPlayerTestObject<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    RendererSettings& settings = renderer->GetRendererData().settings;
    settings.realtimeLightmapIndex = 0;
    settings.realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    quad->AddComponentInternal(renderer);
    filter->AssignToRenderer();
    return renderer;
}

// The irradiance of texel (x, y) of the atlas as the kit stored it.
std::array<float, 3> AtlasTexel(const Texture2D& texture, int32_t x, int32_t y)
{
    uint32_t packed = 0;
    std::memcpy(&packed, texture.GetStore()->GetLevelData(0, 0) + (y * texture.GetDataWidth() + x) * 4, 4);
    std::array<float, 3> rgb{};
    Enlighten::UnpackRGB9E5(packed, rgb[0], rgb[1], rgb[2]);
    return rgb;
}

TEST(GIPlayerGpuTest, ALightsColourReachesALitQuadThroughTheRealtimeLightMap)
{
    GlesTestContext gles;
    std::string bundle;
    ASSERT_TRUE(StartPlayerOnGles(
        gles, kGIFrameSize, [] { return s_GIPlayerNow; }, &bundle));
    // The services the player's shell registers at start-up: the cameras',
    // the lights' and the GI module's light-probe and light-map lookups.
    RegisterCameraServices();
    RegisterLightingServices();
    RegisterGIServices();
    auto frame = [&]
    {
        s_GIPlayerNow += 0.02;
        PlayerLoop();
        // The kit solves on its worker: wait for its queue, not for time.
        if (HLRTManager* kit = GetEnlightenRuntime()->GetUpdateManager())
            kit->FlushCommand();
    };

    // The player started the GI module with its slot.
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(GetPlayerLoopSlot(kEnlightenUpdateSlot), &EnlightenRuntimeUpdate);

    // The scene's managers: a flat dark grey sky, one plane system in a
    // 4 × 4 atlas and its four probes after two probes of another set.
    auto* render = NewPlayerTestObject<RenderSettings>();
    render->m_AmbientMode = kAmbientModeFlat;
    render->m_AmbientSkyColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
    SetManagerInTable(kRenderSettingsSlot, render);
    auto* lightmaps = NewPlayerTestObject<LightmapSettings>();
    SetManagerInTable(kLightmapSettingsSlot, lightmaps);
    const Hash128 radiosity = Hash128{0x5151, 0x11};
    const Hash128 input = Hash128{0x5151, 0x22};
    const Hash128 probeSet = Hash128{0x5151, 0x33};
    const std::string folder = bundle + "/Data/GI/Level";
    ASSERT_TRUE(WriteGIFixtureSystem(folder.c_str(), radiosity, input));
    ASSERT_TRUE(WriteGIFixtureProbeSet(folder.c_str(), probeSet));
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.atlasIndex = 0;
    system.inputSystemHash = input;
    system.radiositySystemHash = radiosity;
    mapping.m_Systems.PushBack(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kGIFixtureOutputSize;
    atlas.atlasHash = Hash128{0x5151, 0x44};
    mapping.m_SystemAtlases.PushBack(atlas);
    mapping.m_Probesets.PushBack(probeSet);
    auto* probes = NewPlayerTestObject<LightProbes>();
    ASSERT_TRUE(
        FillGITestLightProbes(*probes, 6, {ProbeSetIndex{Hash128{0x5151, 0x55}, 0, 2}, ProbeSetIndex{probeSet, 2, 4}}));
    lightmaps->SetLightProbesInstanceID(probes->GetInstanceID());

    // What a scene load does once the settings are in: the module reads the
    // GI folder and registers what the mapping wants.
    runtime->UpdateFromSceneMapping(folder.c_str());
    ASSERT_NE(runtime->GetUpdateManager(), nullptr);
    EXPECT_EQ(runtime->GetRegisteredSystems().Size(), 1u);
    ASSERT_EQ(runtime->GetRegisteredProbeSets().Size(), 1u);
    ASSERT_EQ(runtime->GetProbeOutput().size(), 6u);
    Texture2D* irradiance = runtime->GetOutputTexture(radiosity, 0);
    ASSERT_NE(irradiance, nullptr);
    ASSERT_TRUE(runtime->IsOutputFormat22()) << "llvmpipe samples RGB9e5";
    const SharedLightmapSettingsData& published = lightmaps->GetSharedData();
    ASSERT_EQ(published.GetDynamicLightmapTextureCount(), 1);
    EXPECT_EQ(published.GetDynamicLightmapTextures()[0].m_Lightmap, irradiance->GetTextureID())
        << "the atlas is published under its own texture";
    for (int32_t y = 0; y < kGIFixtureOutputSize; ++y)
        for (int32_t x = 0; x < kGIFixtureOutputSize; ++x)
            ASSERT_EQ(AtlasTexel(*irradiance, x, y), (std::array<float, 3>{0, 0, 0})) << "starts black";
    EXPECT_EQ(probes->GetRealtimeProbeData(), runtime->GetProbeOutput().data());
    EXPECT_FALSE(runtime->IsGIReady());

    // A red sun straight down onto the plane, and the camera on the quad.
    GameObject* sunObject = NewPlayerTestGameObject("sun", Vector3f(0, 5, 0));
    sunObject->GetTransform()->SetRotation(
        QuaternionFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f)));
    auto* sun = NewPlayerTestObject<Light>();
    sun->EditData().type = kLightDirectional;
    sun->EditData().color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    sun->EditData().intensity = 1.0f;
    sun->EditData().bounceIntensity = 1.0f;
    sunObject->AddComponentInternal(sun);
    sun->OnLoaded(0);
    GameObject* cameraObject = NewPlayerTestGameObject("camera", Vector3f(0.0f, 0.0f, -10.0f));
    auto* camera = NewPlayerTestObject<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    camera->SetRenderingPath(1); // forward
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    cameraObject->AddComponentInternal(camera);
    Material* material = Material::CreateWithShader(GILitShader(), 0);
    GILitQuad(material);

    // Lit within a few frames: the first sends the light and queues the
    // solve, the next copies and uploads it.
    int32_t frames = 0;
    while (frames < 10 && AtlasTexel(*irradiance, 1, 1)[0] == 0.0f)
    {
        frame();
        ++frames;
    }
    EXPECT_LE(frames, 3);
    const std::array<float, 3> red = AtlasTexel(*irradiance, 1, 1);
    EXPECT_NEAR(red[0], 1.0f + 0.1f * 0.1f, 0.05f) << "the sun and the sky";
    EXPECT_LT(red[2], 0.05f);
    EXPECT_TRUE(runtime->IsGIReady());
    // The probes of the set's slice took the light; the other set's did not.
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const dynamic_array<SphericalHarmonicsL2>& output = runtime->GetProbeOutput();
    for (int32_t p = 2; p < 6; ++p)
        EXPECT_GT(Enlighten::EvaluateProbe(output[size_t(p)].m_Coefficients, up), 0.9f) << "probe " << p;
    for (int32_t p = 0; p < 2; ++p)
        for (float value : output[size_t(p)].m_Coefficients)
            ASSERT_EQ(value, 0.0f) << "probe " << p;

    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> lit = gles.ReadPixels();
    EXPECT_EQ(gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    WriteFramePng(RenderersOutputPath("gi_red_sun.png"), lit, kGIFrameSize);
    const std::array<int, 4> redPixel = PlayerFrameTexel(lit, kGIFrameSize, 32, 32);
    EXPECT_GE(redPixel[0], 110) << "half the sun's red";
    EXPECT_LE(redPixel[2], 10);
    // The quad fills the middle half of the view; the background stays.
    EXPECT_EQ(PlayerFrameTexel(lit, kGIFrameSize, 4, 4), (std::array<int, 4>{0, 0, 0, 255}));

    // The sun turns blue: the light map and the quad follow.
    sun->EditData().color = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
    for (int32_t i = 0; i < 3; ++i)
        frame();
    const std::array<float, 3> blue = AtlasTexel(*irradiance, 1, 1);
    EXPECT_LT(blue[0], 0.05f);
    EXPECT_NEAR(blue[2], 1.0f + 0.1f * 0.1f, 0.05f);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> relit = gles.ReadPixels();
    EXPECT_EQ(gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    WriteFramePng(RenderersOutputPath("gi_blue_sun.png"), relit, kGIFrameSize);
    const std::array<int, 4> bluePixel = PlayerFrameTexel(relit, kGIFrameSize, 32, 32);
    EXPECT_LE(bluePixel[0], 10);
    EXPECT_GE(bluePixel[2], 110) << "half the sun's blue";

    // Scene unload: the module lets go of everything before the managers go.
    mapping.Clear();
    runtime->UpdateFromSceneMapping(core::string());
    lightmaps->SetLightProbesInstanceID(0);
    SetManagerInTable(kLightmapSettingsSlot, nullptr);
    SetManagerInTable(kRenderSettingsSlot, nullptr);
    UnregisterGIServices();
    UnregisterLightingServices();
    UnregisterCameraServices();
}
} // namespace
