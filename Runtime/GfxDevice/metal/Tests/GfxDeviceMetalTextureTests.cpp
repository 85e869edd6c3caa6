/*
 * Uploads textures to a directly created Metal device under numeric IDs, then looks each one up by
 * its ID to check format, mip levels, bytes and sampling settings. The lookups are free functions
 * that take only the ID, so each test deletes the IDs it used before it ends. The sampler test
 * also opens a render pass and reads the recorded commands, since a binding shows up only there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"

namespace
{
class GfxDeviceMetalTextureTest : public testing::Test
{
protected:
    // Must stay ahead of m_Owner: members are built in this order and destroyed in reverse, so the
    // shell outlives the device.
    MetalTestShell m_Shell;
    std::unique_ptr<GfxDevice> m_Owner{CreateGfxDeviceMetal(kGfxRendererMetal, 0)};
    GfxDeviceMetal& m_Device = static_cast<GfxDeviceMetal&>(*m_Owner);
};

TEST_F(GfxDeviceMetalTextureTest, Rgb24IsStoredAsRgba8AndReadsBackAsRgba32)
{
    const uint8_t rgb[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    m_Device.UploadTexture2D(7, 2, rgb, sizeof(rgb), 2, 2, 3, 1, 0);
    metal::Texture* texture = GetMetalTexture(7);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->PixelFormat(), metal::kPixelFormatRGBA8Unorm);
    EXPECT_EQ(TextureFormatForMetalPixelFormat(texture->PixelFormat()), 4);
    uint8_t rgba[16] = {};
    // A row stride of 8 is two pixels of four bytes, so both rows fill the 16 bytes exactly. Byte
    // 15 is the last pixel's added alpha.
    texture->GetBytes(rgba, 8, {{0, 0, 0}, {2, 2, 1}}, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_EQ(rgba[15], 255);
    m_Device.DeleteTexture(7);
    m_Device.DeleteTexture(7); // twice is harmless
    EXPECT_EQ(GetMetalTexture(7), nullptr);
}

struct LevelCase
{
    const char* name;
    int32_t format, edge, mipCount, kind;
    uint32_t uploaded;
};
// The 128 chain runs 128, 64, 32, 16, 8, 4, 2, 1; keeping four levels ends it at 16. With edge 16
// and two levels, the 8-pixel level goes and one remains.
const LevelCase kLevelCases[] = {
    {"Pvrtc2bpp128With8Levels", 30, 128, 8, 2, 4},
    {"Pvrtc4bppTwoLevels", 32, 16, 2, 2, 1},
    {"UncompressedKeepsAll", 4, 128, 8, 2, 8},
    {"Pvrtc4bppCubeStopsAt16", 32, 128, 8, 4, 4},
};
class MetalTextureLevelsTest : public GfxDeviceMetalTextureTest, public testing::WithParamInterface<LevelCase>
{
};
TEST_P(MetalTextureLevelsTest, TooSmallCompressedLevelsAreDropped)
{
    const LevelCase& c = GetParam();
    // Big enough for the cube case: six faces of 1 << 17 bytes take 786432 of these 1048576 bytes.
    std::vector<uint8_t> data(1 << 20, 0x5C);
    if (c.kind == 4)
        m_Device.UploadTextureCube(3, data.data(), data.size(), 1 << 17, c.edge, c.format, c.mipCount, 0);
    else
        m_Device.UploadTexture2D(3, 2, data.data(), data.size(), c.edge, c.edge, c.format, c.mipCount, 0);
    metal::Texture* texture = GetMetalTexture(3);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->MipmapLevelCount(), c.uploaded);
    const std::vector<uint8_t>& last = texture->Image(c.uploaded - 1, texture->SliceCount() - 1);
    EXPECT_EQ(last.front(), 0x5C) << "every kept level of every face is filled";
    m_Device.DeleteTexture(3);
}
INSTANTIATE_TEST_SUITE_P(Metal, MetalTextureLevelsTest, testing::ValuesIn(kLevelCases),
                         [](const testing::TestParamInfo<LevelCase>& param) { return std::string(param.param.name); });

TEST_F(GfxDeviceMetalTextureTest, ShortDataUploadsOnlyWhatItHolds)
{
    std::vector<uint8_t> data(4 * 4 * 4 + 8, 0x11); // level 0 of 4 x 4 RGBA32 and part of level 1
    // Level 1 needs 2 * 2 * 4 = 16 bytes but only 8 are left after the 64 of level 0, so the level
    // is skipped whole, not filled in part.
    m_Device.UploadTexture2D(5, 2, data.data(), data.size(), 4, 4, 4, 3, 0);
    metal::Texture* texture = GetMetalTexture(5);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Image(0, 0).back(), 0x11);
    EXPECT_EQ(texture->Image(1, 0).front(), 0) << "level 1 is not read past the data";
    m_Device.DeleteTexture(5);
}

TEST_F(GfxDeviceMetalTextureTest, SamplersAreSharedPerKeyLabelledAndClampAnisotropy)
{
    const uint8_t rgba[4] = {1, 2, 3, 4};
    m_Device.UploadTexture2D(11, 2, rgba, 4, 1, 1, 4, 1, 0);
    m_Device.UploadTexture2D(12, 2, rgba, 4, 1, 1, 4, 1, 0);
    m_Device.SetTextureParams(11, 2, 1, 1, 32, false, 0, 0.0f, 2);
    m_Device.SetTextureParams(12, 2, 1, 1, 32, false, 0, 0.0f, 2);
    // Equal settings give equal keys, and equal keys one shared state. The key keeps the requested
    // anisotropy of 32; only the sampler made from it is limited to 16.
    metal::SamplerState* a = m_Device.GetMetalSamplerState(GetMetalTextureEntry(11)->samplerKey);
    metal::SamplerState* b = m_Device.GetMetalSamplerState(GetMetalTextureEntry(12)->samplerKey);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Label(), "Sampler_flt1_wrap1");
    EXPECT_EQ(a->desc.maxAnisotropy, 16u);

    // Registering another texture for the ID keeps its sampling settings.
    m_Device.RegisterNativeTexture(11, m_Shell.Depth().texture, 2);
    EXPECT_EQ(GetMetalTexture(11), m_Shell.Depth().texture);
    EXPECT_EQ(GetMetalTextureEntry(11)->samplerKey[6], 32);

    m_Device.BeginFrame();
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = &m_Device.BackBufferColor();
    m_Device.ApplyRenderTargets(setup);
    // Sampler commands are recorded on an open render pass, so the targets and the pass come
    // before SetTextures.
    m_Device.EnsureRenderPass();
    const TextureBinding binding{12, 0, 0};
    m_Device.SetTextures(2, 1, &binding);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setFragmentSamplerState Sampler_flt1_wrap1 index=0").size(), 1u);
    m_Device.DeleteTexture(11);
    m_Device.DeleteTexture(12);
}
} // namespace
