// The meta pass on llvmpipe: quads placed by their real-time light-map UVs
// drawn with their materials' Meta passes, captured, dilated within their
// charts and halved; and a GI system's albedo rendered by the running GI
// module from the content shaders' own Meta pass.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenSolver.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GITextureViewer.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/GIServices.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/MetaPass.h"
#include "Runtime/GI/Tests/GIDeviceMatrices.h"
#include "Runtime/GI/Tests/GIGpuTestSupport.h"
#include "Runtime/GI/Tests/GIProbeTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
const TestClassRegistration s_MetaPassGpuClasses(
    []
    {
        RenderTexture::RegisterClass();
        LightProbes::RegisterClass();
        LightmapSettings::RegisterClass();
    });

Hash128 HashOf(uint64_t first)
{
    Hash128 hash;
    hash.hash1 = first;
    return hash;
}

class MetaPassGpuTest : public GIGpuSceneTest
{
protected:
    Shader* ShaderWithPasses(const char* name, const std::vector<std::pair<std::string, const char*>>& passes)
    {
        ShaderAssetDescription description;
        description.name = name;
        for (const auto& [glsl, lightMode] : passes)
        {
            SerializedPass& pass = AddTestPass(description, glsl.c_str());
            if (lightMode != nullptr)
                pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(lightMode);
        }
        return ReadTestShader(description, m_Assets);
    }
    Material* MaterialOf(Shader* shader, uint32_t lightmapFlags = 4)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        material->m_LightmapFlags = lightmapFlags;
        return material;
    }
    // Two UV quads of the content's "unlit-colour" shader, red and green,
    // mapped as the two renderers of one system (radiosity, input) over the
    // fixture's atlas: red covers render columns 0-2 (one short of its
    // chart's border at 4), green columns 4-7. Returns the red renderer's
    // material and the two renderers.
    struct TwoChartScene
    {
        Material* leftMaterial = nullptr;
        MeshRenderer* left = nullptr;
        MeshRenderer* right = nullptr;
    };
    TwoChartScene MapTwoChartScene(LightmapSettings& settings, const Hash128& radiosity, const Hash128& input)
    {
        ShaderAssetDescription unlit;
        EXPECT_TRUE(MakeContentShaderAsset("unlit-colour", unlit));
        Shader* shader = ReadTestShader(unlit, m_Assets);
        TwoChartScene scene;
        scene.leftMaterial = MaterialOf(shader);
        scene.leftMaterial->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
        Material* rightMaterial = MaterialOf(shader);
        rightMaterial->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));
        scene.left = &AddUVQuad(scene.leftMaterial);
        scene.right = &AddUVQuad(rightMaterial);

        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        EnlightenSystemInformation system;
        system.rendererIndex = 0;
        system.rendererSize = 2;
        system.inputSystemHash = input;
        system.radiositySystemHash = radiosity;
        mapping.m_Systems.PushBack(system);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kGIFixtureOutputSize;
        atlas.atlasHash = HashOf(0xA71A5);
        mapping.m_SystemAtlases.PushBack(atlas);
        EnlightenRendererInformation renderers[2];
        renderers[0].renderer = scene.left->GetInstanceID();
        renderers[0].dynamicLightmapSTInSystem = Vector4f(0.375f, 1, 0, 0);
        renderers[1].renderer = scene.right->GetInstanceID();
        renderers[1].dynamicLightmapSTInSystem = Vector4f(0.5f, 1, 0.5f, 0);
        for (EnlightenRendererInformation& record : renderers)
            mapping.m_Renderers.PushBack(record);
        mapping.RebuildRendererLookup();
        return scene;
    }
    static MetaPassRenderer Entry(int32_t instanceID, const Vector4f& st)
    {
        MetaPassRenderer entry;
        entry.rendererInstanceID = instanceID;
        entry.lightmapST = st;
        return entry;
    }
    static std::array<int, 4> At(const std::vector<uint8_t>& texels, int32_t width, int32_t x, int32_t y)
    {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
};
} // namespace

TEST_F(MetaPassGpuTest, ACaptureGivesTheMetaPassColourAtEveryTexelAndLeavesTheDeviceAsItWas)
{
    Material* material = MaterialOf(ShaderWithPasses("Test/Meta", {{UVPlacedColourGlsl({0.2f, 0.6f, 1.0f}), "Meta"}}));
    MeshRenderer& quad = AddUVQuad(material);
    GfxDevice& device = *m_Gles.Device();
    SampleDeviceMatrices matrices;
    matrices.Store(device);
    device.SetSRGBWrite(false);
    const bool sRGBBefore = device.GetSRGBWrite();

    ImageBuffer image(8, 8, TextureFormat::ARGB32);
    // The test context opens a frame; the first capture runs outside one.
    const bool openedByContext = device.IsInsideFrame();
    if (openedByContext)
        device.EndFrame();
    EXPECT_EQ(CaptureMetaPass(true, &quad, kMetaPassAlbedo, image, false), 1);
    ExpectNoGLError();
    // ARGB bytes: alpha first.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* texel = image.GetRowPtr(y) + x * 4;
            ASSERT_EQ((std::array<int, 4>{texel[0], texel[1], texel[2], texel[3]}),
                      (std::array<int, 4>{255, 51, 153, 255}))
                << "texel " << x << ", " << y;
        }
    // Dilating a fully covered ARGB capture changes nothing: its bytes are
    // turned round for the coverage test and back.
    ImageBuffer dilated(8, 8, TextureFormat::ARGB32);
    EXPECT_EQ(CaptureMetaPass(true, &quad, kMetaPassAlbedo, dilated, true), 1);
    EXPECT_EQ(std::memcmp(dilated.GetData(), image.GetData(), 8 * 8 * 4), 0);
    // The capture began and ended its own frame and put everything back.
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(device.GetSRGBWrite(), sRGBBefore);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    matrices.ExpectOn(device);
    // Inside a frame the frame stays open.
    device.BeginFrame();
    EXPECT_EQ(CaptureMetaPass(true, &quad, kMetaPassAlbedo, image, false), 1);
    EXPECT_TRUE(device.IsInsideFrame());
    // A capture inside a render into a texture leaves that texture the
    // target, so the rest of the render still lands in it.
    RenderTextureSpec spec;
    spec.width = 16;
    spec.height = 16;
    RenderTexture* target = GetTempRenderTexturePool()->GetTemporary(spec);
    ASSERT_NE(target, nullptr);
    RenderTexture::SetActive(target);
    ASSERT_EQ(RenderTexture::GetActive(), target);
    EXPECT_EQ(CaptureMetaPass(true, &quad, kMetaPassAlbedo, image, false), 1);
    EXPECT_EQ(RenderTexture::GetActive(), target);
    RenderTexture::SetActive(nullptr);
    GetTempRenderTexturePool()->ReleaseTemporary(target);
    if (!openedByContext)
        device.EndFrame();
    ExpectNoGLError();
}

TEST_F(MetaPassGpuTest, MaterialsWithoutAMetaPassUseTheDefaultMaterialsAndEmissionDrawsOnlyEmissiveMaterials)
{
    // The default material is the "Standard" shader's: here one whose Meta
    // pass writes blue.
    Shader* standard = ShaderWithPasses(
        "Standard", {{SolidColourGlsl({0, 0, 0}), nullptr}, {UVPlacedColourGlsl({0.0f, 0.0f, 1.0f}), "Meta"}});
    m_Mapper->AddShader(standard, "Standard");
    Material::ForgetBuiltinMaterials();
    Shader* red = ShaderWithPasses(
        "Test/RedMeta", {{SolidColourGlsl({0, 0, 0}), nullptr}, {UVPlacedColourGlsl({1.0f, 0.0f, 0.0f}), "Meta"}});
    Shader* plain = ShaderWithPasses("Test/Plain", {{SolidColourGlsl({0, 1, 0}), nullptr}});
    MeshRenderer& own = AddUVQuad(MaterialOf(red, 1));
    MeshRenderer& fallback = AddUVQuad(MaterialOf(plain));
    MeshRenderer& emissiveBlack = AddUVQuad(MaterialOf(red, 5));
    // One quad a texel of a 5 × 1 strip; the fourth entry names a game
    // object (not a mesh renderer), the fifth nothing loaded.
    MetaPassRendererList list;
    list.PushBack(Entry(own.GetInstanceID(), Vector4f(0.2f, 1, 0.0f, 0)));
    list.PushBack(Entry(fallback.GetInstanceID(), Vector4f(0.2f, 1, 0.2f, 0)));
    list.PushBack(Entry(emissiveBlack.GetInstanceID(), Vector4f(0.2f, 1, 0.4f, 0)));
    list.PushBack(Entry(own.GetGameObject()->GetInstanceID(), Vector4f(0.2f, 1, 0.6f, 0)));
    list.PushBack(Entry(987654, Vector4f(0.2f, 1, 0.8f, 0)));

    ScopedLogCapture log;
    std::vector<uint8_t> albedo(5 * 4, 7);
    ASSERT_TRUE(RenderGIAlbedo(5, 1, list, albedo.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    ExpectNoGLError();
    EXPECT_EQ(At(albedo, 5, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(albedo, 5, 1, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(At(albedo, 5, 2, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(albedo, 5, 3, 0)[3], 0);
    EXPECT_EQ(At(albedo, 5, 4, 0)[3], 0);

    // Real-time emission draws the material whose flags mark it emissive
    // (1), not the one whose emission is black (5) nor the default one (4).
    std::vector<uint8_t> emission(5 * 4, 7);
    ASSERT_TRUE(RenderGIEmission(5, 1, list, emission.data(), 0, 0, kMetaPassRealtimeEmission, false, nullptr));
    EXPECT_EQ(At(emission, 5, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(emission, 5, 1, 0)[3], 0);
    EXPECT_EQ(At(emission, 5, 2, 0)[3], 0);
    // Skipped entries are skipped without a word.
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_EQ(log.ConsoleText().find("GI:"), std::string::npos);
    Material::ForgetBuiltinMaterials();
}

// The running GI module renders a system of two renderers, the left one red
// and the right one green (the content "unlit-colour" shader and its Meta
// pass), over the fixture's two charts: the left and right halves of a 4 × 4
// albedo. Each quad leaves a gap at its chart's border in the 8 × 8 render;
// dilation fills it from the same chart only, so both halves come out in
// their own colour, fully covered.
TEST_F(MetaPassGpuTest, ASystemsAlbedoReadsEachRenderersColourInItsChart)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    MemoryFileSystem files{"gi:"};
    ASSERT_TRUE(FileSystemInstance()->Mount(&files));
    auto* settings = NewTestObject<LightmapSettings>();
    SetManagerInTable(kLightmapSettingsSlot, settings);
    const Hash128 radiosity = HashOf(0x11);
    const Hash128 input = HashOf(0x1111);
    const core::string folder = "gi:/scene";
    ASSERT_TRUE(WriteGIFixtureSystem(folder, radiosity, input));

    const TwoChartScene scene = MapTwoChartScene(*settings, radiosity, input);
    MeshRenderer& left = *scene.left;

    InstallEnlightenModule();
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    ASSERT_NE(runtime, nullptr);
    const Enlighten::UpdateManagerOptions immediate{true, false};
    runtime->SetUpdateManagerOptions(immediate);
    runtime->UpdateFromSceneMapping(folder);
    ScopedLogCapture log;
    runtime->Update();
    ExpectNoGLError();
    EXPECT_EQ(runtime->GetAlbedoUpdateCount(), 1u);
    RadiosityData* data = runtime->GetDataStore().FindRadiosityData(radiosity);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->albedoTextureData, nullptr);
    for (int32_t y = 0; y < kGIFixtureOutputSize; ++y)
        for (int32_t x = 0; x < kGIFixtureOutputSize; ++x)
        {
            const uint8_t* texel = data->albedoTextureData + (y * kGIFixtureOutputSize + x) * 4;
            SCOPED_TRACE("texel " + std::to_string(x) + ", " + std::to_string(y));
            // Red or green as bright as the Meta pass writes (0.97 at most),
            // nothing of the other, every texel covered.
            EXPECT_GE(texel[x < 2 ? 0 : 1], 240);
            EXPECT_EQ(texel[x < 2 ? 1 : 0], 0);
            EXPECT_EQ(texel[2], 0);
            EXPECT_EQ(texel[3], 255);
        }
    EXPECT_TRUE(log.Errors().empty());

    // The GI texture viewer shows that albedo over a camera's image with the
    // shipped debug shaders: pointed at the left renderer with kind 1, a
    // frame of the camera registry draws the 4 × 4 albedo fitted to the
    // 64 × 64 screen at (5, 5), left half red, right half green.
    AddBuiltinShader("Unlit/Color");
    AddBuiltinShader("Hidden/GIDebug/TextureUV");
    GITextureViewer* viewer = GetGITextureViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->renderer = left.GetInstanceID();
    viewer->kind = kGIAlbedoTexture;
    std::memcpy(viewer->systemGuid.bytes, &input, sizeof(viewer->systemGuid.bytes));
    RegisterCameraServices();
    OrthographicCamera(5.0f, ColorRGBAf(0, 0, 0, 1));
    const std::vector<uint8_t> frame = RenderFrame();
    ASSERT_NE(viewer->texture, nullptr);
    EXPECT_GE(Texel(frame, 12, 20)[0], 240);
    EXPECT_EQ(Texel(frame, 12, 20)[1], 0);
    EXPECT_GE(Texel(frame, 50, 20)[1], 240);
    EXPECT_EQ(Texel(frame, 50, 20)[0], 0);
    // Outside the overlay the camera's own image.
    EXPECT_EQ(Texel(frame, 62, 62), (std::array<int, 4>{0, 0, 0, 255}));

    // Lit input points: the system's four up-facing points under an orange
    // sun straight down, 2 × 3 texels (the last row past the points).
    Enlighten::LightRecord sun;
    sun.kind = Enlighten::kLightKindDirectional;
    const float down[3] = {0.0f, -1.0f, 0.0f};
    std::memcpy(sun.direction, down, sizeof(down));
    const float orange[3] = {1.0f, 0.5f, 0.0f};
    std::memcpy(sun.colour, orange, sizeof(orange));
    runtime->GetUpdateManager()->EnqueueUpdateLight(sun);
    runtime->Update();
    viewer->kind = kGIInputWorkspaceTexture;
    const std::vector<uint8_t> lit = RenderFrame();
    ExpectNoGLError();
    ASSERT_NE(viewer->texture, nullptr);
    EXPECT_EQ(viewer->texture->GetDataWidth(), 2);
    EXPECT_EQ(viewer->texture->GetDataHeight(), 3);
    // The points' two rows orange, the row past them black, in the frame.
    for (int32_t y : {10, 24, 38})
    {
        const std::array<int, 4> texel = Texel(lit, 24, y);
        EXPECT_GE(texel[0], 250) << "row " << y;
        EXPECT_NEAR(texel[1], 128, 2) << "row " << y;
        EXPECT_EQ(texel[2], 0) << "row " << y;
    }
    for (int32_t y : {46, 56})
        for (int32_t channel = 0; channel < 3; ++channel)
            EXPECT_EQ(Texel(lit, 24, y)[size_t(channel)], 0) << "row " << y;
    UnregisterCameraServices();
    ForgetGIDebugMaterials();

    UninstallEnlightenModule();
    SetManagerInTable(kLightmapSettingsSlot, nullptr);
    DestroyObject(settings);
    FileSystemInstance()->Unmount(&files);
}

// A renderer's material colour changed and its albedo marked dirty: the next
// update renders the system's albedo again from the material, fills the
// kit's albedo buffer from it and hands that to the system, and the solved
// lighting follows: the probes above the sunlit plane take the new colour
// from below.
TEST_F(MetaPassGpuTest, AMaterialColourChangeReachesTheSystemsAlbedoAndItsSolvedLighting)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    MemoryFileSystem files{"gi:"};
    ASSERT_TRUE(FileSystemInstance()->Mount(&files));
    auto* settings = NewTestObject<LightmapSettings>();
    SetManagerInTable(kLightmapSettingsSlot, settings);
    const Hash128 radiosity = HashOf(0x11);
    const Hash128 input = HashOf(0x1111);
    const Hash128 probeSet = HashOf(0x44);
    const core::string folder = "gi:/scene";
    ASSERT_TRUE(WriteGIFixtureSystem(folder, radiosity, input));
    ASSERT_TRUE(WriteGIFixtureProbeSet(folder, probeSet));

    settings->GetEnlightenSceneMapping().m_Probesets.PushBack(probeSet);
    const TwoChartScene scene = MapTwoChartScene(*settings, radiosity, input);
    Material* leftMaterial = scene.leftMaterial;
    MeshRenderer& left = *scene.left;
    auto* probes = NewTestObject<LightProbes>();
    ASSERT_TRUE(FillGITestLightProbes(*probes, 4, {ProbeSetIndex{probeSet, 0, 4}}));
    settings->SetLightProbesInstanceID(probes->GetInstanceID());

    RegisterGIServices();
    InstallEnlightenModule();
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    ASSERT_NE(runtime, nullptr);
    const Enlighten::UpdateManagerOptions immediate{true, false};
    runtime->SetUpdateManagerOptions(immediate);
    runtime->UpdateFromSceneMapping(folder);
    ASSERT_EQ(runtime->GetRegisteredProbeSets().Size(), 1u);
    // A white sun straight down onto the up-facing plane.
    Enlighten::LightRecord sun;
    sun.kind = Enlighten::kLightKindDirectional;
    const float down[3] = {0.0f, -1.0f, 0.0f};
    std::memcpy(sun.direction, down, sizeof(down));
    const float white[3] = {1.0f, 1.0f, 1.0f};
    std::memcpy(sun.colour, white, sizeof(white));
    runtime->GetUpdateManager()->EnqueueUpdateLight(sun);

    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, &input, sizeof(guid.bytes));
    // The system's albedo of an input point (0 and 2 the left chart's, 1
    // and 3 the right's) as the kit holds it for its solves.
    auto albedo = [&](uint32_t point)
    {
        std::array<float, 3> rgb{-1.0f, -1.0f, -1.0f};
        runtime->GetUpdateManager()->WithSystem(guid,
                                                [&](Enlighten::BaseSystem& kitSystem)
                                                {
                                                    if (kitSystem.GetAlbedo().size() >= size_t(point + 1) * 4)
                                                        std::copy_n(kitSystem.GetAlbedo().data() + point * 4, 3,
                                                                    rgb.begin());
                                                });
        return rgb;
    };
    // What a probe receives from below (the lit plane's bounce), a channel.
    const float below[3] = {0.0f, -1.0f, 0.0f};
    auto fromBelow = [&](int32_t channel)
    { return Enlighten::EvaluateProbe(&runtime->GetProbeOutput()[0].Get(channel, 0), below); };
    // A solve is queued by one update and reaches the probes in the next.
    auto settle = [&]
    {
        runtime->Update();
        runtime->Update();
        ExpectNoGLError();
    };
    ScopedLogCapture log;
    settle();
    EXPECT_GE(albedo(0)[0], 0.9f);
    EXPECT_EQ(albedo(0)[2], 0.0f);
    EXPECT_GE(albedo(1)[1], 0.9f);
    // Red and green bounce from below over what every channel gets alike.
    const float redBefore = fromBelow(0);
    const float blueBefore = fromBelow(2);
    EXPECT_GT(redBefore, blueBefore + 0.003f) << "the red chart's bounce";

    leftMaterial->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 0, 1, 1));
    const uint32_t updates = runtime->GetAlbedoUpdateCount();
    ASSERT_TRUE(runtime->MarkRendererAlbedoDirty(left.GetInstanceID()));
    settle();
    EXPECT_EQ(runtime->GetAlbedoUpdateCount(), updates + 1);
    EXPECT_EQ(albedo(0)[0], 0.0f);
    EXPECT_GE(albedo(0)[2], 0.9f);
    EXPECT_EQ(albedo(2), albedo(0));
    EXPECT_GE(albedo(1)[1], 0.9f) << "the right chart keeps its green";
    EXPECT_NEAR(fromBelow(0), blueBefore, 1e-4f) << "no red bounce left";
    EXPECT_NEAR(fromBelow(2), redBefore, 1e-4f) << "the blue chart bounces what the red one did";
    EXPECT_TRUE(log.Errors().empty());

    UninstallEnlightenModule();
    UnregisterGIServices();
    settings->SetLightProbesInstanceID(0);
    DestroyObject(probes);
    SetManagerInTable(kLightmapSettingsSlot, nullptr);
    DestroyObject(settings);
    FileSystemInstance()->Unmount(&files);
}
