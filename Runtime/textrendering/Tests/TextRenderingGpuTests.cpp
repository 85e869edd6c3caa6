// The dynamic atlas on the OpenGL ES device on Mesa: glyphs written through
// region uploads read back byte for byte as the CPU-image path writes them.
// ctest label "gpu".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Tests/TextureGpuTestFixture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"

using namespace TextRendering;

namespace
{
// Has to equal the atlas size, because the target, the read-back buffer and the comparison all
// assume one pixel for each texel. The test asserts the image width against it.
constexpr int32_t kTextGpuSize = 256;

class TextAtlasGpuTest : public TextureGpuFixture
{
protected:
    // Set in the constructor, which gtest runs before SetUp.
    TextAtlasGpuTest() { m_TargetSize = kTextGpuSize; }
    template <typename T>
    T* Make()
    {
        return NewTextureObject<T>();
    }
    // Both fonts of the test come from here with the same data, size and text, so their atlases
    // can differ just by the upload path. The data, names and texture are in place before
    // OnLoaded, and the glyphs are requested after it.
    Font* MakeAtlasFont(const std::vector<uint16_t>& text)
    {
        Font* font = Make<Font>();
        font->m_FontSize = 16;
        FontCore& core = font->GetCore();
        core.m_ConvertCase = kDynamicFontConvertCase;
        core.m_FontData = ReadTextFontFile("DejaVuSans.ttf");
        core.m_FontNames.emplace_back("DejaVu Sans");
        font->m_Texture = Make<Texture2D>();
        font->OnLoaded(1);
        EXPECT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 20, 0, nullptr, 1.0f));
        return font;
    }
    // Every texel's coverage, drawn one texel per pixel into the red channel.
    std::vector<uint8_t> ReadAtlas(const Texture2D& texture)
    {
        // Built on the first call and kept for later ones, so a second read-back only binds
        // another texture.
        if (program == nullptr)
        {
            // Three vertices without a vertex buffer: IDs 0, 1 and 2 give the corners (0,0), (0,2)
            // and (2,0), which become (-1,-1), (-1,3) and (3,-1), one triangle that covers the
            // whole target. texelFetch reads the exact texel without filtering, so coverage
            // arrives unblended.
            static const std::string kText = R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = vec4(texelFetch(_MainTex, ivec2(gl_FragCoord.xy), 0).a, 0.0, 0.0, 1.0); }
#endif
)";
            output.parameters = &parameters;
            program = std::make_unique<GlslGpuProgramGLES>(device->Api(), kText.data(), kText.size(), output);
            EXPECT_TRUE(program->IsSupported());
            const int32_t stream[] = {0xFFFF, 0, -1};
            device->SetGlslProgram(program.get(), &parameters, reinterpret_cast<const uint8_t*>(stream),
                                   sizeof(stream));
        }
        TextureBinding binding;
        binding.textureID = static_cast<int32_t>(texture.GetTextureID());
        binding.unit = parameters.Textures()[0].unit;
        device->SetTextures(kShaderStageFragment, 1, &binding);
        device->DrawNullGeometry(0, 3, 1);
        std::vector<uint8_t> rgba(size_t(kTextGpuSize) * kTextGpuSize * 4);
        EXPECT_TRUE(device->ReadPixels(0, 0, kTextGpuSize, kTextGpuSize, rgba.data()));
        std::vector<uint8_t> coverage(size_t(kTextGpuSize) * kTextGpuSize);
        // Four bytes for each pixel, with red first.
        for (size_t i = 0; i < coverage.size(); ++i)
            coverage[i] = rgba[4 * i];
        return coverage;
    }
};
} // namespace

TEST_F(TextAtlasGpuTest, RegionUploadsReadBackAsTheCPUImagePathWritesThem)
{
    ASSERT_FALSE(GetGraphicsCaps().updatesTexturesThroughCPUImage); // region uploads on OpenGL ES
    const std::vector<uint16_t> text = Utf16("The quick brown fox jumps over the lazy dog _-=@");
    Font* uploaded = MakeAtlasFont(text);
    const std::vector<uint8_t> drawn = ReadAtlas(*uploaded->GetTexture2D());

    GetGraphicsCaps().updatesTexturesThroughCPUImage = true;
    Font* written = MakeAtlasFont(text);
    // The flag is global, so it goes back right after the font is made and before the next ASSERT,
    // which could leave the test early.
    GetGraphicsCaps().updatesTexturesThroughCPUImage = false;
    ImageView image;
    ASSERT_TRUE(written->GetTexture2D()->GetWritableImage(image, 0, 0));
    ASSERT_EQ(image.GetWidth(), kTextGpuSize);
    std::vector<uint8_t> expected;
    // Copied row by row through GetRowPtr, so padding between rows would not get into the
    // comparison.
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        expected.insert(expected.end(), image.GetRowPtr(y), image.GetRowPtr(y) + image.GetWidth());
    ASSERT_EQ(drawn.size(), expected.size());
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        differing += drawn[i] != expected[i] ? 1 : 0;
        // Counts covered texels, because two blank atlases would also match byte for byte.
        lit += expected[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 1000u);
    // The CPU-image path's texture also reaches the device when applied.
    EXPECT_TRUE(ReadAtlas(*written->GetTexture2D()) == expected);
}
