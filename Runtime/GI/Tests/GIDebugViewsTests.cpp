// The GI debug views without a GPU: the overlay's size, the outline of a
// renderer's bounds, and the texture viewer's choice of renderer and
// texture over the running GI module (recording kit, immediate mode).
#include "Runtime/GI/GIDebugViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/GITextureViewer.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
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
    static Enlighten::GeoId GuidOf(const Hash128& hash)
    {
        Enlighten::GeoId guid;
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

    // Lit input points: 10 points make 3 × 4 texels (the last two unused).
    int32_t width = 0;
    int32_t height = 0;
    const uint32_t points = data->inputWorkspace->pointCount;
    data->inputWorkspace->pointCount = 10;
    EXPECT_TRUE(GetViewerTextureSize(runtime, viewer.systemGuid, kGIInputWorkspaceTexture, width, height));
    data->inputWorkspace->pointCount = points;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    // Kinds with nothing to show give no texture.
    for (int32_t kind : {5, 6})
        EXPECT_FALSE(GetViewerTextureSize(runtime, viewer.systemGuid, kind, width, height));
}
