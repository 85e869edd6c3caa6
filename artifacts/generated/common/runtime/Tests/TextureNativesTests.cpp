// Texture and render-texture natives through the script side: textures made by
// script code, the readability rule of every pixel native, the PNG bytes of a
// texture, and temporaries from the pool with their depth codes and the active
// target. No graphics device: render textures are only described here.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Texture and Texture2D are registered by the shader natives' tests.
const TestClassRegistration s_TextureNativesClasses([] { RenderTexture::RegisterClass(); });

using VeltoEngine::Color;

size_t LiveTexture2DCount()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(Texture2D::GetClassInfoStatic(), textures, false);
    return textures.size();
}

::Texture2D& EngineTexture(const Ref<VeltoEngine::Texture2D>& texture)
{
    return *static_cast<::Texture2D*>(static_cast<Object*>(texture->m_CachedPtr));
}

class TextureNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        VeltoEngine::RenderTexture::set_active(nullptr);
        DestroyTempRenderTexturePool();
    }
};

TEST_F(TextureNativesTest, ScriptTextureKeepsItsPixelsAndEncodesThemAsPng)
{
    Ref<VeltoEngine::Texture2D> texture =
        New<VeltoEngine::Texture2D>(3, 2, static_cast<int32_t>(VeltoEngine::kTextureFormatARGB32), false);
    EXPECT_EQ(texture->get_width(), 3);
    EXPECT_EQ(texture->get_height(), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            texture->SetPixel(x, y, Color(x == 2 ? 1.0f : 0.0f, y == 1 ? 1.0f : 0.0f, 0.0f, 1.0f));
    const Color corner = texture->GetPixel(2, 1);
    EXPECT_EQ(corner.r, 1.0f);
    EXPECT_EQ(corner.g, 1.0f);

    Ref<Array<uint8_t>> png = texture->EncodeToPNG();
    ASSERT_TRUE(png.GetObject() != nullptr);
    PngDecoder decoder;
    ASSERT_TRUE(decoder.SetMemorySourceAndReadHeader(png->begin(), png->Length()));
    ASSERT_EQ(decoder.GetWidth(), 3u);
    ASSERT_EQ(decoder.GetHeight(), 2u);
    std::vector<uint8_t> rgba(3 * 2 * 4);
    ASSERT_TRUE(decoder.Decode(rgba.data(), 3 * 4, false, TextureFormat::RGBA32));
    // The file stores rows top first: the texture's row 1 comes first.
    const uint8_t expectedTopRight[4] = {255, 255, 0, 255};
    const uint8_t expectedBottomLeft[4] = {0, 0, 0, 255};
    EXPECT_TRUE(std::equal(expectedTopRight, expectedTopRight + 4, &rgba[2 * 4]));
    EXPECT_TRUE(std::equal(expectedBottomLeft, expectedBottomLeft + 4, &rgba[(3 + 0) * 4]));
}

// The two-size constructor makes the readable 4-byte colour texture with
// mip maps; the four-argument one takes what it is given.
TEST_F(TextureNativesTest, TheSizeOnlyConstructorMakesAMipMappedRGBA32Texture)
{
    Ref<VeltoEngine::Texture2D> plain = New<VeltoEngine::Texture2D>(8, 4);
    EXPECT_EQ(EngineTexture(plain).GetEffectiveFormat(), TextureFormat::RGBA32);
    EXPECT_TRUE(EngineTexture(plain).HasMipMap());
    EXPECT_TRUE(EngineTexture(plain).IsReadable());
    Ref<VeltoEngine::Texture2D> given =
        New<VeltoEngine::Texture2D>(8, 4, static_cast<int32_t>(VeltoEngine::kTextureFormatRGB24), false);
    EXPECT_EQ(EngineTexture(given).GetEffectiveFormat(), TextureFormat::RGB24);
    EXPECT_FALSE(EngineTexture(given).HasMipMap());
}

TEST_F(TextureNativesTest, InvalidSizeRaisesAndLeavesNoTextureBehind)
{
    const size_t before = LiveTexture2DCount();
    ScopedLogCapture log;
    for (int32_t width : {20000, -1})
    {
        EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { New<VeltoEngine::Texture2D>(width, 4); }),
                  "Failed to create texture because of invalid parameters.")
            << width;
        EXPECT_EQ(LiveTexture2DCount(), before) << width;
    }
    // The texture routine names what it refused; the negative size never
    // reaches it.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("out of range width / height"), std::string::npos);
}

TEST_F(TextureNativesTest, EveryPixelNativeRefusesATextureScriptsMayNotRead)
{
    Ref<VeltoEngine::Texture2D> texture = New<VeltoEngine::Texture2D>(2, 2);
    texture->SetPixel(0, 0, Color(0.0f, 0.0f, 1.0f, 1.0f));
    EngineTexture(texture).SetName("Mask");
    EngineTexture(texture).SetIsReadable(false);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"SetPixel", [&] { texture->SetPixel(0, 0, Color(1.0f, 0.0f, 0.0f, 1.0f)); }},
        {"GetPixel", [&] { texture->GetPixel(0, 0); }},
        {"Apply", [&] { texture->Apply(); }},
        {"ReadPixels", [&] { texture->ReadPixels(VeltoEngine::Rect(0.0f, 0.0f, 2.0f, 2.0f), 0, 0); }},
        {"EncodeToPNG", [&] { texture->EncodeToPNG(); }},
        {"GetPixelBilinear", [&] { texture->GetPixelBilinear(0.5f, 0.5f); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>(call),
                  "Texture 'Mask' is not readable, the texture memory can not be accessed from scripts. You can make "
                  "the texture readable in the Texture Import Settings.")
            << name;
    EngineTexture(texture).SetIsReadable(true);
    EXPECT_EQ(texture->GetPixel(0, 0).b, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, 0).r, 0.0f);
}

TEST_F(TextureNativesTest, WrapModeTexelSizeAndBilinearSamplesReadTheEngineTexture)
{
    Ref<VeltoEngine::Texture2D> texture =
        New<VeltoEngine::Texture2D>(64, 32, static_cast<int32_t>(VeltoEngine::kTextureFormatARGB32), false);
    EXPECT_EQ(texture->get_wrapMode(), 0);
    EngineTexture(texture).SetWrapMode(1);
    EXPECT_EQ(texture->get_wrapMode(), 1);
    const VeltoEngine::Vector2 texel = texture->get_texelSize();
    EXPECT_FLOAT_EQ(texel.x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(texel.y, 1.0f / 32.0f);

    // Black on the left half, white on the right: between the two middle
    // columns the sample is the engine's own bilinear answer.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            texture->SetPixel(x, y, x < 32 ? Color(0.0f, 0.0f, 0.0f, 1.0f) : Color(1.0f, 1.0f, 1.0f, 1.0f));
    const float u = 31.75f / 64.0f;
    const ColorRGBAf expected = EngineTexture(texture).GetPixelBilinear(0, u, 0.5f);
    const Color sampled = texture->GetPixelBilinear(u, 0.5f);
    EXPECT_EQ(sampled.r, expected.r);
    EXPECT_GT(sampled.r, 0.0f);
    EXPECT_LT(sampled.r, 1.0f);
}

// PNG bytes as script code or a download hands them over: the decoders see
// the array's own length, so a cut-short file or a header that claims a huge
// picture gives the fallback picture, never a read past the array or an
// allocation of the claimed size.
TEST_F(TextureNativesTest, LoadImageDecodesTheArrayItIsGiven)
{
    Ref<VeltoEngine::Texture2D> source = New<VeltoEngine::Texture2D>(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            source->SetPixel(x, y, Color(x / 3.0f, y / 3.0f, 0.0f, 1.0f));
    Ref<Array<uint8_t>> png = source->EncodeToPNG();
    ASSERT_TRUE(png.GetObject() != nullptr);
    const auto bytesOf = [](const Ref<Array<uint8_t>>& from, size_t count)
    {
        Ref<Array<uint8_t>> out = Array<uint8_t>::New(static_cast<int32_t>(count));
        std::memcpy(out->begin(), from->begin(), std::min<size_t>(count, from->Length()));
        return out;
    };

    struct Case
    {
        const char* name;
        int32_t startFormat;
        bool markNonReadable;
        bool truncated;
        int32_t width;
        TextureFormat format;
        bool readable;
    };
    const Case cases[] = {
        {"a whole PNG into an RGBA32 texture", 4, false, false, 4, TextureFormat::ARGB32, true},
        {"marked non-readable", 4, true, false, 4, TextureFormat::ARGB32, false},
        // This player has no block compressor: the decoded pixels are kept.
        {"a whole PNG into a DXT1 texture", 10, false, false, 4, TextureFormat::ARGB32, true},
        {"a PNG cut short", 4, false, true, 8, TextureFormat::RGB24, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<VeltoEngine::Texture2D> texture = New<VeltoEngine::Texture2D>(2, 2);
        if (c.startFormat == 10)
        {
            ASSERT_TRUE(EngineTexture(texture).InitTexture(4, 4, 10, 0, 1, 1));
        }
        Ref<Array<uint8_t>> bytes = bytesOf(png, c.truncated ? png->Length() / 2 : png->Length());
        EXPECT_TRUE(texture->LoadImage(bytes, c.markNonReadable));
        EXPECT_EQ(texture->get_width(), c.width);
        EXPECT_EQ(EngineTexture(texture).GetEffectiveFormat(), c.format);
        EXPECT_EQ(EngineTexture(texture).IsReadable(), c.readable);
        if (c.readable && !c.truncated)
        {
            const Color corner = texture->GetPixel(3, 3);
            EXPECT_EQ(corner.r, 1.0f);
            EXPECT_EQ(corner.g, 1.0f);
        }
    }

    // The one-argument form keeps the texture readable for scripts.
    Ref<VeltoEngine::Texture2D> loaded = New<VeltoEngine::Texture2D>(2, 2);
    EXPECT_TRUE(loaded->LoadImage(bytesOf(png, png->Length())));
    EXPECT_TRUE(EngineTexture(loaded).IsReadable());
    EXPECT_EQ(loaded->GetPixel(3, 0).r, 1.0f);

    // A PNG header announcing a 2^30 × 2^30 picture in a few bytes.
    Ref<Array<uint8_t>> huge = bytesOf(png, 33);
    for (int i : {16, 20})
    {
        (*huge)[i] = 0x40;
        (*huge)[i + 1] = (*huge)[i + 2] = (*huge)[i + 3] = 0;
    }
    Ref<VeltoEngine::Texture2D> texture = New<VeltoEngine::Texture2D>(2, 2);
    EXPECT_TRUE(texture->LoadImage(huge));
    EXPECT_EQ(texture->get_width(), 8) << "the fallback picture, not the announced size";

    // JPEG: cut inside its coded data the picture still decodes (the decoder
    // ends it as if its end marker had come); a frame header announcing
    // 65535 x 65535 gives the fallback picture without that allocation.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EngineTexture(source).EncodeTo(1, 90, jpeg));
    Ref<Array<uint8_t>> cutJpeg = Array<uint8_t>::New(static_cast<int32_t>(jpeg.size() - 8));
    std::memcpy(cutJpeg->begin(), jpeg.data(), jpeg.size() - 8);
    Ref<VeltoEngine::Texture2D> fromCut = New<VeltoEngine::Texture2D>(2, 2);
    EXPECT_TRUE(fromCut->LoadImage(cutJpeg));
    EXPECT_EQ(fromCut->get_width(), 4);
    EXPECT_EQ(fromCut->get_height(), 4);
    size_t frame = 0;
    while (frame + 8 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 8, jpeg.size()) << "the encoder wrote no baseline frame header";
    Ref<Array<uint8_t>> hugeJpeg = Array<uint8_t>::New(static_cast<int32_t>(jpeg.size()));
    std::memcpy(hugeJpeg->begin(), jpeg.data(), jpeg.size());
    for (size_t i = frame + 5; i < frame + 9; ++i)
        (*hugeJpeg)[static_cast<int32_t>(i)] = 0xFF;
    Ref<VeltoEngine::Texture2D> fromHuge = New<VeltoEngine::Texture2D>(2, 2);
    EXPECT_TRUE(fromHuge->LoadImage(hugeJpeg));
    EXPECT_EQ(fromHuge->get_width(), 8) << "the fallback picture, not the announced size";
}

TEST_F(TextureNativesTest, TemporariesComeFromThePoolWithTheirDepthCode)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    const struct
    {
        int32_t bits;
        int32_t code;
    } kDepths[] = {{0, 0}, {-8, 0}, {16, 1}, {24, 2}};
    for (const auto& depth : kDepths)
    {
        Ref<VeltoEngine::RenderTexture> texture = VeltoEngine::RenderTexture::GetTemporary(32, 16, depth.bits);
        ASSERT_TRUE(texture.GetObject() != nullptr) << depth.bits;
        auto* engine = static_cast<::RenderTexture*>(static_cast<Object*>(texture->m_CachedPtr));
        EXPECT_EQ(engine->GetSpec().depthFormat, depth.code) << depth.bits;
        EXPECT_EQ(texture->get_width(), 32);
        EXPECT_EQ(texture->get_height(), 16);
        // Read as a plain texture, it answers the size it was made with too.
        EXPECT_EQ(VeltoEngine::Texture::Internal_GetWidth(texture), 32);
        EXPECT_EQ(pool.GetLentCount(), 1u);
        VeltoEngine::RenderTexture::ReleaseTemporary(texture);
        EXPECT_EQ(pool.GetLentCount(), 0u);
    }
    VeltoEngine::RenderTexture::ReleaseTemporary(nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 3u); // 0 and -8 share one description

    // The three-argument form is the default format (7), default colour
    // space (0) and one sample: the pool hands the same texture back for it.
    Ref<VeltoEngine::RenderTexture> shortForm = VeltoEngine::RenderTexture::GetTemporary(32, 16, 16);
    VeltoEngine::RenderTexture::ReleaseTemporary(shortForm);
    Ref<VeltoEngine::RenderTexture> longForm = VeltoEngine::RenderTexture::GetTemporary(32, 16, 16, 7, 0, 1);
    EXPECT_EQ(longForm.Get(), shortForm.Get());
    EXPECT_EQ(static_cast<::RenderTexture*>(static_cast<Object*>(longForm->m_CachedPtr))->GetSpec().antiAliasing, 1);
    // A script temporary is rendered into with the flipped projection where
    // the device needs it, like every other temporary.
    EXPECT_NE(
        static_cast<::RenderTexture*>(static_cast<Object*>(longForm->m_CachedPtr))->GetSpec().flags & kFlipAllowed, 0u);
    VeltoEngine::RenderTexture::ReleaseTemporary(longForm);
    Ref<VeltoEngine::RenderTexture> fourSamples = VeltoEngine::RenderTexture::GetTemporary(32, 16, 16, 7, 0, 4);
    EXPECT_NE(fourSamples.Get(), shortForm.Get());
    VeltoEngine::RenderTexture::ReleaseTemporary(fourSamples);
}

TEST_F(TextureNativesTest, ActiveTargetIsTheTextureUntilSetBackToTheScreen)
{
    Ref<VeltoEngine::RenderTexture> texture = VeltoEngine::RenderTexture::GetTemporary(8, 8, 0);
    VeltoEngine::RenderTexture::set_active(texture);
    EXPECT_EQ(static_cast<Object*>(::RenderTexture::GetActive()), static_cast<Object*>(texture->m_CachedPtr));
    VeltoEngine::RenderTexture::set_active(nullptr);
    EXPECT_EQ(::RenderTexture::GetActive(), nullptr);
    VeltoEngine::RenderTexture::ReleaseTemporary(texture);
}
} // namespace
