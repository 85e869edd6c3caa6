// The GI debug views without a GPU: the overlay's size, the outline of a
// renderer's bounds, and the texture viewer's choice of renderer and
// texture over the running GI module (recording kit, immediate mode).
#include "Runtime/GI/GIDebugViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/GITextureViewer.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/graphics/Texture2D.h"

namespace
{
struct OverlayCase
{
    const char* name;
    int32_t textureWidth, textureHeight;
    float scale;
    int32_t width, height;
};
// A 1024 × 768 screen: fitted at scale 1 (A = 1014, B = 758, h = min(507,
// 758)), at half the fit at 0.5, the texture's own size at 0 and below.
const OverlayCase kOverlayCases[] = {
    {"FittedAtScaleOne", 256, 128, 1.0f, 1014, 507}, {"TallFittedByHeight", 64, 256, 1.0f, 189, 758},
    {"HalfScale", 256, 128, 0.5f, 506, 253},         {"OwnSizeAtZero", 256, 128, 0.0f, 256, 128},
    {"OwnSizeBelowZero", 256, 128, -1.0f, 256, 128},
};

class GIOverlaySizeTest : public testing::TestWithParam<OverlayCase>
{
};
} // namespace

TEST_P(GIOverlaySizeTest, FitsTheScreenKeepingTheTexturesAspect)
{
    const OverlayCase& c = GetParam();
    const GIOverlaySize size = ComputeGIOverlaySize(c.textureWidth, c.textureHeight, 1024, 768, c.scale);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
}
INSTANTIATE_TEST_SUITE_P(GI, GIOverlaySizeTest, testing::ValuesIn(kOverlayCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(GIDebugViewsTest, ABoxIsOutlinedByItsTwelveEdgesOnePercentOutside)
{
    EnsureObjectModelForTests();
    GITestDevice graphics;
    graphics.Install();
    graphics.device.ClearCalls();
    DrawWireBox(graphics.device, AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
    const std::vector<RecordedGfxCall> begins = graphics.device.CallsOf(RecordingGfxDevice::kSlot_ImmediateBegin);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].arguments[0], std::to_string(kPrimitiveLines));
    const std::vector<RecordedGfxCall> vertices = graphics.device.CallsOf(RecordingGfxDevice::kSlot_ImmediateVertex);
    ASSERT_EQ(vertices.size(), 24u);
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const RecordedGfxCall& call : vertices)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const float value = std::stof(call.arguments[size_t(axis)]);
            // Every corner lies on the grown box.
            EXPECT_NEAR(std::abs(value), 1.01f * float(axis + 1), 1e-5f);
            lo[axis] = std::min(lo[axis], value);
            hi[axis] = std::max(hi[axis], value);
        }
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(lo[axis], -1.01f * float(axis + 1), 1e-5f);
        EXPECT_NEAR(hi[axis], 1.01f * float(axis + 1), 1e-5f);
    }
    EXPECT_EQ(graphics.device.CountOf(RecordingGfxDevice::kSlot_ImmediateEnd), 1u);
    graphics.Remove();
}

namespace
{
// The two-system fixture with the GI module running over it.
class GITextureViewerTest : public GIRuntimeTest
{
protected:
    void SetUp() override
    {
        GIRuntimeTest::SetUp();
        // The fixture's renderer records: five renderers over the two
        // systems.
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        for (int32_t r = 0; r < 5; ++r)
        {
            EnlightenRendererInformation record;
            record.renderer = 1000 + r;
            record.systemId = r < 3 ? 0 : 1;
            mapping.m_Renderers.PushBack(record);
        }
        mapping.m_Systems[0].rendererIndex = 0;
        mapping.m_Systems[0].rendererSize = 3;
        mapping.m_Systems[1].rendererIndex = 3;
        mapping.m_Systems[1].rendererSize = 2;
        mapping.RebuildRendererLookup();
        InstallEnlightenModule();
        GetEnlightenRuntime()->SetUpdateManagerOptions(kRecording);
    }
    void TearDown() override
    {
        UninstallEnlightenModule();
        GIRuntimeTest::TearDown();
    }
    static Enlighten::GeoGuid GuidOf(const Hash128& hash)
    {
        Enlighten::GeoGuid guid;
        std::memcpy(guid.bytes, &hash, sizeof(guid.bytes));
        return guid;
    }
};
} // namespace

TEST_F(GITextureViewerTest, SelectingMovesThroughTheMappingsRenderersAndWraps)
{
    GITextureViewer* viewer = GetGITextureViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->kind, 3);
    EXPECT_EQ(viewer->cycleInterval, 2.0f);
    EXPECT_EQ(viewer->renderer, 0);
    viewer->currentIndex = 4;
    SelectNextRenderer(*viewer, 1);
    EXPECT_EQ(viewer->currentIndex, 0);
    EXPECT_EQ(viewer->renderer, 1000);
    EXPECT_EQ(std::memcmp(viewer->systemGuid.bytes, &kInput[0], 16), 0);
    SelectNextRenderer(*viewer, -1);
    EXPECT_EQ(viewer->currentIndex, 4);
    EXPECT_EQ(viewer->renderer, 1004);
    EXPECT_EQ(std::memcmp(viewer->systemGuid.bytes, &kInput[1], 16), 0);
    SelectNextRenderer(*viewer, 7);
    EXPECT_EQ(viewer->currentIndex, 1);
}

TEST_F(GITextureViewerTest, TheTextureIsTheKindsAndIsRebuiltOnlyWhenItsDataChanged)
{
    GITextureViewer& viewer = *GetGITextureViewer();
    EnlightenRuntimeManager& runtime = *GetEnlightenRuntime();
    viewer.systemGuid = GuidOf(kInput[0]);
    // Without GI data there is nothing to show.
    viewer.kind = 0;
    UpdateViewerTexture(viewer);
    EXPECT_EQ(viewer.texture, nullptr);

    runtime.UpdateFromSceneMapping(kFolder);
    runtime.Update();
    // Kind 0 shows the irradiance output: the system's 4 × 4 block of the
    // atlas.
    viewer.contentHash = Hash128();
    UpdateViewerTexture(viewer);
    ASSERT_NE(viewer.texture, nullptr);
    EXPECT_EQ(std::string(viewer.texture->GetName()), "Velto GI (4x4) Irradiance RGB9e5");
    Texture2D* first = viewer.texture;
    UpdateViewerTexture(viewer);
    EXPECT_EQ(viewer.texture, first);
    // A frame whose solve uploads output moves the counter: a new texture.
    runtime.Update();
    UpdateViewerTexture(viewer);
    EXPECT_NE(viewer.texture, nullptr);
    EXPECT_FALSE(viewer.contentHash == Hash128());

    // Albedo: the system's albedo texture bytes as they are.
    RadiosityData* data = runtime.GetDataStore().FindRadiosityData(kRadiosity[0]);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(EnsureDynamicMaterialBuffers(*data));
    for (int32_t i = 0; i < kGIFixtureOutputSize * kGIFixtureOutputSize * 4; ++i)
        data->albedoTextureData[i] = uint8_t(i);
    viewer.kind = 1;
    UpdateViewerTexture(viewer);
    ASSERT_NE(viewer.texture, nullptr);
    EXPECT_EQ(std::string(viewer.texture->GetName()), "Velto GI (4x4) Albedo");
    EXPECT_EQ(viewer.texture->GetPixel(0, 1, 0).r, 4.0f / 255.0f);

    // Kinds with nothing to show give no texture.
    int32_t width = 0;
    int32_t height = 0;
    for (int32_t kind : {5, 6})
        EXPECT_FALSE(GetViewerTextureSize(runtime, viewer.systemGuid, kind, width, height));
}

TEST_F(GITextureViewerTest, AChunkedTerrainIsShownWholeFromItsFirstChunksSystem)
{
    // The two systems are the 2 x 1 chunks of one terrain (renderer 1000).
    EnlightenTerrainChunksInformation terrain;
    terrain.firstSystemId = 0;
    terrain.numChunksInX = 2;
    terrain.numChunksInY = 1;
    m_Settings->GetEnlightenSceneMapping().m_TerrainChunks.PushBack(terrain);
    EnlightenRuntimeManager& runtime = *GetEnlightenRuntime();
    runtime.UpdateFromSceneMapping(kFolder);
    runtime.Update();
    for (int32_t s = 0; s < 2; ++s)
    {
        RadiosityData* data = runtime.GetDataStore().FindRadiosityData(kRadiosity[s]);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(EnsureDynamicMaterialBuffers(*data));
        std::memset(data->albedoTextureData, 40 + 80 * s, kGIFixtureOutputSize * kGIFixtureOutputSize * 4);
    }

    // Albedo: each chunk's texels in the cell its offset in the terrain names.
    Texture2D* albedo = BuildViewerTexture(runtime, GuidOf(kInput[0]), kGIAlbedoTexture);
    ASSERT_NE(albedo, nullptr);
    EXPECT_EQ(albedo->GetDataWidth(), 2 * kGIFixtureOutputSize);
    EXPECT_EQ(albedo->GetDataHeight(), kGIFixtureOutputSize);
    EXPECT_FLOAT_EQ(albedo->GetPixel(0, 1, 2).r, 40.0f / 255.0f);
    EXPECT_FLOAT_EQ(albedo->GetPixel(0, kGIFixtureOutputSize + 1, 2).r, 120.0f / 255.0f);
    DestroyObject(albedo);

    // Output: one block over both chunks, which share their border column.
    Texture2D* irradiance = BuildViewerTexture(runtime, GuidOf(kInput[0]), kGIIrradianceTexture);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance->GetDataWidth(), 2 * (kGIFixtureOutputSize - 1) + 1);
    EXPECT_EQ(irradiance->GetDataHeight(), kGIFixtureOutputSize);
    DestroyObject(irradiance);
}

TEST_F(GITextureViewerTest, LitInputPointsShowEachPointsDirectLightInOrderAndZeroPastTheLast)
{
    // The first system with ten input points in a row along x, facing
    // several ways, under a sun straight down: each point's lit colour is
    // the sun's times the cosine to its normal, with no sky in it.
    struct PointCase
    {
        float normal[3];
        float cosine;
    };
    const float tilt = std::sqrt(3.0f) / 2.0f;
    const PointCase points[10] = {
        {{0, 1, 0}, 1.0f}, {{tilt, 0.5f, 0}, 0.5f},  {{1, 0, 0}, 0.0f},  {{0, -1, 0}, 0.0f}, {{0, 0.5f, tilt}, 0.5f},
        {{0, 1, 0}, 1.0f}, {{-tilt, 0.5f, 0}, 0.5f}, {{0, 0, -1}, 0.0f}, {{0, 1, 0}, 1.0f},  {{0, -1, 0}, 0.0f},
    };
    Enlighten::GeoGuid guid = GuidOf(kInput[0]);
    Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(guid, 10);
    ASSERT_NE(workspace, nullptr);
    for (uint32_t p = 0; p < 10; ++p)
    {
        workspace->positions[p * 3] = float(p);
        std::memcpy(workspace->normals + p * 3, points[p].normal, sizeof(float) * 3);
    }
    Geo::MemoryStream stream;
    ASSERT_TRUE(Enlighten::WriteInputWorkspace(stream, *workspace));
    Enlighten::ReleaseInputWorkspace(workspace);
    ASSERT_TRUE(WriteGIDataFile(kFolder, kRadiosity[0], kGIFileInputWorkspace, stream.GetWritten()));

    EnlightenRuntimeManager& runtime = *GetEnlightenRuntime();
    GITextureViewer& viewer = *GetGITextureViewer();
    viewer.systemGuid = guid;
    viewer.kind = kGIInputWorkspaceTexture;
    runtime.UpdateFromSceneMapping(kFolder);
    auto texels = [&]
    {
        std::vector<ColorRGBA32> out(12);
        EXPECT_EQ(viewer.texture->GetDataWidth(), 3);
        EXPECT_EQ(viewer.texture->GetDataHeight(), 4);
        EXPECT_TRUE(viewer.texture->GetPixels32(0, 0, 3, 4, 0, out.data(), 0));
        return out;
    };
    const auto zero = [](const ColorRGBA32& c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; };

    // Before any solve the points are unlit but still there (alpha 1).
    UpdateViewerTexture(viewer);
    ASSERT_NE(viewer.texture, nullptr);
    EXPECT_EQ(std::string(viewer.texture->GetName()), "Velto GI (3x4) Input Workspace");
    std::vector<ColorRGBA32> unlit = texels();
    for (int32_t t = 0; t < 10; ++t)
        EXPECT_EQ(unlit[size_t(t)].a, 255) << "point " << t;
    EXPECT_TRUE(zero(unlit[10]) && zero(unlit[11]));

    // The runtime's first update sets the kit's environment from the scene.
    runtime.Update();
    Enlighten::LightRecord sun;
    sun.guid.bytes[0] = 0x5A;
    sun.kind = Enlighten::kLightKindDirectional;
    const float down[3] = {0.0f, -1.0f, 0.0f};
    std::memcpy(sun.direction, down, sizeof(down));
    const float colour[3] = {1.0f, 0.5f, 0.25f};
    std::memcpy(sun.colour, colour, sizeof(colour));
    runtime.GetUpdateManager()->EnqueueUpdateLight(sun);
    // A grey sky lights the output, not the input points.
    std::vector<float> sky(6 * 4, 0.25f);
    Enlighten::UpdateEnvironmentInfo environment;
    environment.resolution = 1;
    environment.values = sky.data();
    runtime.GetUpdateManager()->EnqueueUpdateEnvironment(environment);
    runtime.Update();
    runtime.Update();
    int32_t skyResolution = 0;
    EXPECT_EQ(runtime.GetUpdateManager()->GetEnvironment(skyResolution).size(), sky.size());
    UpdateViewerTexture(viewer);
    ASSERT_NE(viewer.texture, nullptr);
    const std::vector<ColorRGBA32> lit = texels();
    for (int32_t t = 0; t < 10; ++t)
    {
        const float c = points[t].cosine;
        const ColorRGBA32 expected =
            ColorRGBA32::FromColorRGBA(ColorRGBAf(colour[0] * c, colour[1] * c, colour[2] * c, 1.0f));
        EXPECT_EQ(lit[size_t(t)].r, expected.r) << "point " << t;
        EXPECT_EQ(lit[size_t(t)].g, expected.g) << "point " << t;
        EXPECT_EQ(lit[size_t(t)].b, expected.b) << "point " << t;
        EXPECT_EQ(lit[size_t(t)].a, 255) << "point " << t;
    }
    EXPECT_TRUE(zero(lit[10]) && zero(lit[11])) << "the two texels past the last point";

    // The records keep the workspace's positions in order.
    std::vector<GIInputLightingPoint> records;
    ASSERT_TRUE(CopyInputLighting(runtime, guid, records));
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[7].position[0], 7.0f);
    EXPECT_EQ(records[0].colour[1], 0.5f);
    // A system the kit does not hold has no input lighting to copy.
    EXPECT_FALSE(CopyInputLighting(runtime, GuidOf(HashOf(0x9999)), records));
    EXPECT_TRUE(records.empty());
}
