// The meta pass's post-processing (dilation within charts, the 2 × 2
// downsample) on small images, and the frame around its draws on the
// recording device: frames, device state, the missing target and device.
#include "Runtime/GI/MetaPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/Tests/GIDeviceMatrices.h"
#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

namespace
{
using Texel = std::array<uint8_t, 4>;

const TestClassRegistration s_MetaPassClasses([] { RenderTexture::RegisterClass(); });

std::vector<Texel> Dilate(int32_t width, int32_t height, std::vector<Texel> texels, const ChartImage* chart,
                          int32_t passes = 1, int32_t steps = 0)
{
    const ImageView image(width, height, width * 4, TextureFormat::RGBA32, texels.data());
    std::vector<Texel> out(size_t((width >> steps) * (height >> steps)), Texel{9, 9, 9, 9});
    DilateAndDownsample(image, steps, passes, out.front().data(), chart);
    return out;
}

struct ChartDeleter
{
    void operator()(ChartImage* image) const { ChartImage::Destroy(image); }
};
using ChartPtr = std::unique_ptr<ChartImage, ChartDeleter>;

ChartPtr Chart(int32_t width, int32_t height, std::initializer_list<uint32_t> indices)
{
    ChartPtr chart(ChartImage::Create(width, height));
    std::copy(indices.begin(), indices.end(), chart->pixels);
    return chart;
}

constexpr Texel kEmpty{0, 0, 0, 0};
constexpr Texel kRed{255, 0, 0, 255};
constexpr Texel kGreen{0, 255, 0, 255};
} // namespace

TEST(MetaPassDilationTest, UncoveredTexelsTakeTheCoverageWeightedAverageOfTheirCoveredNeighbours)
{
    // One covered neighbour of alpha 128 gives its colour and its alpha; a
    // texel two steps away is reached by a second pass only.
    const Texel half{200, 100, 50, 128};
    EXPECT_EQ(Dilate(3, 1, {half, kEmpty, kEmpty}, nullptr), (std::vector<Texel>{half, half, kEmpty}));
    EXPECT_EQ(Dilate(3, 1, {half, kEmpty, kEmpty}, nullptr, 2), (std::vector<Texel>{half, half, half}));
    // Two neighbours weigh by their coverage: red 255 and blue 85 of 340,
    // the alpha their mean.
    const Texel faintBlue{0, 0, 255, 85};
    EXPECT_EQ(Dilate(3, 1, {kRed, kEmpty, faintBlue}, nullptr)[1], (Texel{191, 0, 63, 170}));
    // Covered texels are never changed; a corner texel sees its 3 neighbours.
    EXPECT_EQ(Dilate(2, 2, {kEmpty, kEmpty, kEmpty, half}, nullptr), (std::vector<Texel>{half, half, half, half}));
}

TEST(MetaPassDilationTest, NoColourCrossesAChartBorder)
{
    // Charts 0 | 1 between columns 1 and 2: each gap takes only its own
    // chart's colour, where without charts both would mix.
    ChartPtr chart = Chart(4, 1, {0, 0, 1, 1});
    EXPECT_EQ(Dilate(4, 1, {kRed, kEmpty, kEmpty, kGreen}, chart.get()),
              (std::vector<Texel>{kRed, kRed, kGreen, kGreen}));
    const std::vector<Texel> mixed = Dilate(4, 1, {kRed, kEmpty, kGreen, kEmpty}, nullptr);
    EXPECT_EQ(mixed[1], (Texel{127, 127, 0, 255}));
    EXPECT_EQ(Dilate(4, 1, {kRed, kEmpty, kGreen, kEmpty}, chart.get())[1], kRed);
    // The system's chart image has its output size, half the render's: it
    // is read at the same position, two render texels a chart texel.
    ChartPtr half = Chart(2, 1, {0, 1});
    EXPECT_EQ(Dilate(4, 2, {kRed, kEmpty, kGreen, kEmpty, kRed, kEmpty, kGreen, kEmpty}, half.get()),
              (std::vector<Texel>{kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen}));
}

TEST(MetaPassDilationTest, DownsamplingAveragesEachTwoByTwoBlockTruncated)
{
    // 2 × 2 once: sums 47, 87, 127, 167 over 4.
    const std::vector<Texel> block = {{10, 20, 30, 40}, {11, 21, 31, 41}, {12, 22, 32, 42}, {14, 24, 34, 44}};
    EXPECT_EQ(Dilate(2, 2, block, nullptr, 0, 1), (std::vector<Texel>{{11, 21, 31, 41}}));
    // 4 × 2 once: the two blocks side by side in a packed row of 2.
    std::vector<Texel> wide(8, kEmpty);
    wide[0] = wide[1] = wide[4] = wide[5] = kRed;
    wide[3] = kGreen;
    EXPECT_EQ(Dilate(4, 2, wide, nullptr, 0, 1), (std::vector<Texel>{kRed, {0, 63, 0, 63}}));
    // 4 × 4 twice: one texel.
    std::vector<Texel> square(16, kGreen);
    EXPECT_EQ(Dilate(4, 4, square, nullptr, 1, 2), (std::vector<Texel>{kGreen}));
}

TEST(MetaPassDilationTest, ImagesOnEitherSideOfTheStackScratchLimitDilateAlike)
{
    // 124 texels fit the scratch buffers kept on the stack, 125 take them
    // from temporary memory: a covered first texel fills its neighbours and
    // nothing further in either.
    for (const auto& [width, height] : {std::pair{4, 31}, std::pair{5, 25}})
    {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<Texel> texels(size_t(width * height), kEmpty);
        texels[0] = kGreen;
        const std::vector<Texel> out = Dilate(width, height, texels, nullptr);
        EXPECT_EQ(out[1], kGreen);
        EXPECT_EQ(out[size_t(width)], kGreen);
        EXPECT_EQ(out[size_t(width) + 1], kGreen);
        EXPECT_EQ(out[2], kEmpty);
        EXPECT_EQ(out.back(), kEmpty);
    }
}

class MetaPassFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Graphics.Install();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        m_Graphics.Remove();
    }
    size_t Count(int32_t slot) const { return m_Graphics.device.CountOf(slot); }

    GITestDevice m_Graphics;
};

TEST_F(MetaPassFrameTest, ACaptureOpensAFrameOnlyWhenNoneIsOpenAndPutsTheDeviceStateBack)
{
    RecordingGfxDevice& device = m_Graphics.device;
    SampleDeviceMatrices matrices;
    matrices.Store(device);
    device.SetSRGBWrite(true);
    ImageBuffer image(4, 4, TextureFormat::ARGB32);

    for (const bool insideFrame : {false, true})
    {
        SCOPED_TRACE(insideFrame ? "inside a frame" : "outside a frame");
        if (insideFrame)
            device.BeginFrame();
        device.ClearCalls();
        // The recording device reads nothing back, so the capture answers
        // 0, but everything around the read-back happened.
        EXPECT_EQ(CaptureMetaPass(true, nullptr, kMetaPassAlbedo, image, false), 0);
        EXPECT_EQ(Count(RecordingGfxDevice::kSlot_BeginFrame), insideFrame ? 0u : 1u);
        EXPECT_EQ(Count(RecordingGfxDevice::kSlot_EndFrame), insideFrame ? 0u : 1u);
        EXPECT_EQ(device.IsInsideFrame(), insideFrame);
        EXPECT_EQ(Count(RecordingGfxDevice::kSlot_ReadbackImage), 1u);
        // The linear capture wrote without sRGB and the state came back.
        const std::vector<RecordedGfxCall> sRGB = device.CallsOf(RecordingGfxDevice::kSlot_SetSRGBWrite);
        ASSERT_EQ(sRGB.size(), 2u);
        EXPECT_EQ(sRGB[0].arguments, std::vector<std::string>{"false"});
        EXPECT_TRUE(device.m_SRGBWrite);
        matrices.ExpectOn(device);
    }
    device.EndFrame();
}

TEST_F(MetaPassFrameTest, WithoutATemporaryTextureOrAGraphicsDeviceNothingIsRendered)
{
    ImageBuffer image(4, 4, TextureFormat::ARGB32);
    MetaPassRendererList none;
    std::vector<uint8_t> output(16, 7);
    // No temporary render texture: the capture answers 0 and opens no
    // frame; a render writes nothing.
    DestroyTempRenderTexturePool();
    m_Graphics.device.ClearCalls();
    EXPECT_EQ(CaptureMetaPass(false, nullptr, kMetaPassAlbedo, image, true), 0);
    m_Graphics.device.SetRenderer(kGfxRendererOpenGLES3x);
    EXPECT_FALSE(RenderGIEmission(2, 2, none, output.data(), 0, 0, kMetaPassRealtimeEmission, false, nullptr));
    EXPECT_EQ(Count(RecordingGfxDevice::kSlot_BeginFrame), 0u);
    EXPECT_EQ(output, std::vector<uint8_t>(16, 7));
    CreateTempRenderTexturePool();

    // Albedo needs a real device: none, or the null device, is an error.
    for (const bool nullDevice : {true, false})
    {
        SCOPED_TRACE(nullDevice ? "the null device" : "no device");
        m_Graphics.device.SetRenderer(kGfxRendererNull);
        SetCurrentGfxDevice(nullDevice ? &m_Graphics.device : nullptr);
        ScopedLogCapture log;
        EXPECT_FALSE(RenderGIAlbedo(2, 2, none, output.data(), 0, 0, kMetaPassAlbedo, true, nullptr));
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"Error: Global Illumination requires a graphics device to render albedo."});
        EXPECT_EQ(output, std::vector<uint8_t>(16, 7));
    }
    SetCurrentGfxDevice(&m_Graphics.device);
}
