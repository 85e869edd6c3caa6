// The texture blitter on Mesa: exact copies, the alpha modes and the sRGB
// conversion, rectangle copies that leave viewport and scissor as they were,
// and the platform layer's blit resources built and deleted through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLTextureBlitter.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
constexpr int32_t kBlitEdge = 64;
constexpr int32_t kBlitTexture = 4101;

std::vector<uint32_t> g_BlitDeletedPrograms;
std::vector<uint32_t> g_BlitDeletedBuffers;
PFNGLDELETEPROGRAMPROC g_BlitRealDeleteProgram = nullptr;
PFNGLDELETEBUFFERSPROC g_BlitRealDeleteBuffers = nullptr;

void BlitTestDeleteProgram(GLuint program)
{
    g_BlitDeletedPrograms.push_back(program);
    g_BlitRealDeleteProgram(program);
}
void BlitTestDeleteBuffers(GLsizei count, const GLuint* names)
{
    g_BlitDeletedBuffers.insert(g_BlitDeletedBuffers.end(), names, names + count);
    g_BlitRealDeleteBuffers(count, names);
}

class GLTextureBlitterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InstallTextureImageServices();
        ASSERT_TRUE(context.Create(kBlitEdge, kBlitEdge));
        device = context.Device();
        device->SetViewport(GfxRect{0, 0, kBlitEdge, kBlitEdge});
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    }
    void TearDown() override
    {
        device = nullptr;
        context.Destroy();
        SetGfxImageServices(GfxImageServices());
        ResetGraphicsCaps();
    }
    // A texture of the given RGBA texels (bottom row first), point-sampled.
    void Upload(const std::vector<uint8_t>& texels, int32_t edge)
    {
        device->UploadTexture2D(kBlitTexture, 2, texels.data(), texels.size(), edge, edge, 4, 1, 0);
        device->SetTextureParams(kBlitTexture, 2, 0, 1, 1, false, 0, 0.0f, 2);
    }
    std::vector<uint8_t> ReadTarget()
    {
        std::vector<uint8_t> pixels = context.ReadPixels();
        EXPECT_FALSE(pixels.empty());
        return pixels;
    }
    GLTextureBlitter& Blitter(int32_t alphaMode, bool convertToSRGB)
    {
        return device->Contexts().Current()->TextureBlitter(*device, alphaMode, convertToSRGB);
    }

    GlesTestContext context;
    GfxDeviceGLES* device = nullptr;
};

std::vector<uint8_t> PatternTexels()
{
    std::vector<uint8_t> texels;
    for (int32_t y = 0; y < kBlitEdge; ++y)
        for (int32_t x = 0; x < kBlitEdge; ++x)
            texels.insert(texels.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                                         static_cast<uint8_t>((x * 7 + y * 13) & 255), 255});
    return texels;
}
} // namespace

TEST(GLTextureBlitterSourceTest, LevelsPickTheirVersionLineAndDefineBlock)
{
    GLTextureBlitterSources sources;
    BuildGLTextureBlitterSources(kGLApiLevelES20, kBlitAlphaOpaque, false, sources);
    EXPECT_EQ(std::string(sources.vertex).rfind("\n#define ATTRIBUTE_IN attribute\n", 0), 0u);
    EXPECT_NE(std::string(sources.fragment).find("FRAG_COLOR = vec4(c.rgb, 1.0);"), std::string::npos);
    BuildGLTextureBlitterSources(kGLApiLevelCore45, kBlitAlphaKeep, true, sources);
    EXPECT_EQ(std::string(sources.vertex).rfind("#version 150\n#define ATTRIBUTE_IN in\n", 0), 0u);
    EXPECT_NE(std::string(sources.fragment).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"), std::string::npos);
}

TEST_F(GLTextureBlitterTest, BlitCopiesATextureTexelForTexel)
{
    const std::vector<uint8_t> texels = PatternTexels();
    Upload(texels, kBlitEdge);
    GLTextureBlitter& blitter = Blitter(kBlitAlphaOpaque, false);
    ASSERT_NE(blitter.program, 0u);
    blitter.Blit(*device, kBlitTexture);
    EXPECT_EQ(ReadTarget(), texels);
    // The same variant is built once per context.
    EXPECT_EQ(Blitter(kBlitAlphaOpaque, false).program, blitter.program);
    EXPECT_NE(Blitter(kBlitAlphaKeep, false).program, blitter.program);
}

TEST_F(GLTextureBlitterTest, AlphaModesAndTheSRGBConversion)
{
    // A linear mid-grey with a quarter alpha.
    Upload(std::vector<uint8_t>{128, 128, 128, 64}, 1);
    const double linear = 128.0 / 255.0;
    const int srgb = static_cast<int>(std::lround((std::pow(linear, 0.41666) * 1.055 - 0.055) * 255.0));
    ASSERT_EQ(srgb, 188);
    struct Case
    {
        int32_t alphaMode;
        bool convert;
        int expected[4];
    };
    const Case cases[] = {
        {kBlitAlphaOpaque, false, {128, 128, 128, 255}},
        {kBlitAlphaKeep, false, {128, 128, 128, 64}},
        {kBlitAlphaOpaque, true, {srgb, srgb, srgb, 255}},
        {kBlitAlphaKeep, true, {srgb, srgb, srgb, 64}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(testing::Message() << "alpha mode " << each.alphaMode << ", sRGB " << each.convert);
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
        Blitter(each.alphaMode, each.convert).Blit(*device, kBlitTexture);
        uint8_t pixel[4] = {};
        ASSERT_TRUE(device->ReadPixels(20, 40, 1, 1, pixel));
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(pixel[c], each.expected[c], c < 3 && each.convert ? 1 : 0) << "channel " << c;
    }
}

TEST_F(GLTextureBlitterTest, BlitRectCopiesIntoTheRectangleAndRestoresViewportAndScissor)
{
    const std::vector<uint8_t> texels = PatternTexels();
    Upload(texels, kBlitEdge);
    const GfxRect scissor{1, 2, 3, 4};
    device->SetScissorRect(scissor);
    // The lower-left quarter of the texture into the upper-right quarter.
    Blitter(kBlitAlphaKeep, false)
        .BlitRect(*device, kBlitEdge, kBlitEdge, kBlitTexture, GfxRect{0, 0, 32, 32}, GfxRect{32, 32, 32, 32});
    EXPECT_TRUE(device->IsScissorEnabled());
    const GfxRect restored = device->GetScissorRect();
    EXPECT_EQ(std::memcmp(&restored, &scissor, sizeof(GfxRect)), 0);
    const GfxRect viewport = device->GetViewport();
    EXPECT_EQ(viewport.width, kBlitEdge);
    EXPECT_EQ(viewport.x, 0);
    device->DisableScissor();
    const std::vector<uint8_t> pixels = ReadTarget();
    for (int32_t y = 0; y < kBlitEdge; ++y)
        for (int32_t x = 0; x < kBlitEdge; ++x)
        {
            const bool inside = x >= 32 && y >= 32;
            const uint8_t* got = &pixels[(static_cast<size_t>(y) * kBlitEdge + x) * 4];
            const uint8_t cleared[4] = {0, 0, 0, 0};
            const uint8_t* want = inside ? &texels[(static_cast<size_t>(y - 32) * kBlitEdge + (x - 32)) * 4] : cleared;
            ASSERT_EQ(std::memcmp(got, want, 4), 0) << "at " << x << ", " << y;
        }
}

TEST_F(GLTextureBlitterTest, PlatformBlitResourcesAreBuiltOnceAndReleasedThroughTheGLTable)
{
    // The platform layer reaches the device through its owner service.
    RegisterGfxDeviceGLESServices();
    struct Unregister
    {
        ~Unregister() { UnregisterGfxDeviceGLESServices(); }
    } unregister;
    GLESBlitResources& record = GetGlesBlitResources();
    ASSERT_NE(record.program, 0u);
    EXPECT_NE(record.vertexBuffer, 0u);
    EXPECT_NE(record.indexBuffer, 0u);
    EXPECT_GE(record.textureLocation, 0);
    EXPECT_GE(record.uvOffsetAndScaleLocation, 0);
    const GLESBlitResources built = record;
    EXPECT_EQ(GetGlesBlitResources().program, built.program);

    // The record's blitter copies as any other.
    Upload(PatternTexels(), kBlitEdge);
    static_cast<GLTextureBlitter*>(built.blitter)->Blit(*device, kBlitTexture);
    EXPECT_EQ(ReadTarget(), PatternTexels());

    GLApi& api = device->Api();
    g_BlitDeletedPrograms.clear();
    g_BlitDeletedBuffers.clear();
    g_BlitRealDeleteProgram = api.glDeleteProgram;
    g_BlitRealDeleteBuffers = api.glDeleteBuffers;
    api.glDeleteProgram = &BlitTestDeleteProgram;
    api.glDeleteBuffers = &BlitTestDeleteBuffers;
    ReleaseGlesBlitResources();
    ReleaseGlesBlitResources();
    api.glDeleteProgram = g_BlitRealDeleteProgram;
    api.glDeleteBuffers = g_BlitRealDeleteBuffers;
    EXPECT_EQ(g_BlitDeletedPrograms, (std::vector<uint32_t>{built.program}));
    EXPECT_EQ(g_BlitDeletedBuffers, (std::vector<uint32_t>{built.vertexBuffer, built.indexBuffer}));
    EXPECT_EQ(GlesBlitResourcesRecord().program, 0u);
    EXPECT_EQ(GlesBlitResourcesRecord().blitter, nullptr);
    // Asked again, the resources are built anew.
    EXPECT_NE(GetGlesBlitResources().program, 0u);
}
