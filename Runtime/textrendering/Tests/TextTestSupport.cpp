/*
 * Gives the text tests a closed world: a recording device that keeps atlas pixels, a system font
 * lookup with fixed answers, and helpers that build fonts. SetUp installs the device, the
 * capabilities, the frame count and the lookup as globals, and TearDown removes them once the
 * fixture's objects are gone. Fonts reach the tests in two forms, a static one with hand-written
 * metrics and a dynamic one that rasterises a font file into a texture. Glyph uploads from the
 * dynamic one pass through the device into its stored images, where AtlasPixels reads them back.
 */
#include "Runtime/textrendering/Tests/TextTestSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/SystemFonts.h"
#include "Runtime/textrendering/TextFrameClock.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"

using namespace TextRendering;

namespace
{
const TestClassRegistration s_TextRegisterTextures(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });
const TestClassRegistration s_TextRegisterMeshes(&RegisterMeshClasses);
const TestClassRegistration s_TextRegisterGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_TextRegisterText(&RegisterTextRenderingClasses);

// Each question is counted before it is answered, unknown families included, so tests can check
// how often a name was looked up. A null family counts under the empty name. An unknown one gets a
// default SystemFontInfo, and the serif family gives the same file with or without bold.
SystemFontInfo TextTestFontLookup(const char* family, bool bold, bool)
{
    SystemFontQuestions()[family != nullptr ? family : ""] += 1;
    SystemFontInfo info;
    const std::string name = family != nullptr ? family : "";
    if (name == "DejaVu Sans")
    {
        info.familyName = "DejaVu Sans";
        info.filePath = TextFontPath(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf").c_str();
        info.bold = bold;
    }
    else if (name == "DejaVu Serif")
    {
        info.familyName = "DejaVu Serif";
        info.filePath = TextFontPath("DejaVuSerif.ttf").c_str();
    }
    return info;
}
} // namespace

std::map<std::string, int>& SystemFontQuestions()
{
    static std::map<std::string, int> s_Questions;
    return s_Questions;
}

void TextPixelDevice::UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t mipLevel,
                                             int32_t x, int32_t y, int32_t width, int32_t height, int32_t format)
{
    RecordingGfxDevice::UploadTextureSubData2D(textureID, data, size, mipLevel, x, y, width, height, format);
    ++m_RegionUploads;
    Image& image = m_Images[textureID];
    // Tells a new texture size from a glyph region. An upload at the origin with other dimensions
    // and at least as many texels replaces the image: 512x256 over 256x256 does. A 20x20 glyph at
    // the origin does not, as 400 is less than 65536. The product is taken in 64 bits so that it
    // cannot overflow.
    if (x == 0 && y == 0 && (width != image.width || height != image.height) &&
        int64_t(width) * height >= int64_t(image.width) * image.height)
    {
        image.width = width;
        image.height = height;
        image.pixels.assign(size_t(width) * height, 0);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t row = 0; row < height; ++row)
    {
        // Checked before each copy; a failed ASSERT returns from the function, so the memcpy never
        // writes outside the row or the image. The source rows are packed, one byte for each
        // texel.
        ASSERT_LE(x + width, image.width);
        ASSERT_LE(y + row, image.height - 1);
        std::memcpy(&image.pixels[size_t(y + row) * image.width + x], bytes + size_t(row) * width, size_t(width));
    }
}

std::string TextFontPath(const char* file)
{
    return std::string(VELTO_TEST_FONT_DIR) + "/" + file;
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<char> ReadTextFontFile(const char* file)
{
    std::ifstream stream(TextFontPath(file), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<uint16_t> Utf16(const char* text)
{
    std::vector<uint16_t> units;
    // One unit for each byte, without decoding UTF-8. The cast stops sign extension: byte 0xE9
    // becomes 0x00E9 and not 0xFFE9.
    for (const char* c = text; *c != '\0'; ++c)
        units.push_back(static_cast<uint8_t>(*c));
    return units;
}

void TextTest::SetUp()
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    EnsureObjectModelForTests();
    RunRuntimeInitCallbacks();
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    for (bool& supported : caps.textureFormatSupported)
        supported = true;
    SetCurrentGfxDevice(&m_Device);
    SetTextFrameCountForTests(100);
    SetSystemFontLookupForTests(&TextTestFontLookup);
    SystemFontQuestions().clear();
}

// Cached generators are flushed while their fonts still exist. Objects then go in reverse order of
// the list, and the device stays current until the last one is destroyed.
void TextTest::TearDown()
{
    TextMeshGenerator::Flush();
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyObject(*it);
    m_Objects.clear();
    SetSystemFontLookupForTests(nullptr);
    SetTextFrameCountForTests(-1);
    SetCurrentGfxDevice(nullptr);
    ResetGraphicsCaps();
}

Font* TextTest::MakeStaticFont()
{
    Font* font = Make<Font>();
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    FontCore& core = font->GetCore();
    core.m_Ascent = 12.0f;
    core.m_Descent = -4.0f;
    // Round widths keep expected values easy to work out: "AB" is 20, and "AV" is 10 + 10 - 2 = 18
    // with the kerning pair below.
    const std::pair<char, float> advances[] = {{'A', 10}, {'B', 10}, {'V', 10}, {'a', 15}, {'b', 15}, {' ', 5}};
    for (const auto& [ch, advance] : advances)
    {
        CharacterInfo info;
        info.index = ch;
        // The top is at the ascent of 12 and the height is negative, so the glyph reaches down to
        // 12 - 16 = -4, the descent.
        info.vert = Rectf(0.0f, 12.0f, advance, -16.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.advance = advance;
        core.m_CharacterRects.push_back(info);
    }
    core.m_KerningValues.Set('A', 'V', -2.0f);
    // The rectangles were added straight to the core, so the lookup cache has to be rebuilt before
    // the font is used.
    font->RebuildCharacterCache();
    return font;
}

Font* TextTest::MakeDynamicFont(const char* file, std::vector<const char*> names)
{
    Font* font = Make<Font>();
    font->SetName("TestFont");
    font->m_FontSize = 16;
    FontCore& core = font->GetCore();
    core.m_ConvertCase = kDynamicFontConvertCase;
    // Without a file the font has no data of its own and just the names to go by.
    if (file != nullptr)
        core.m_FontData = ReadTextFontFile(file);
    for (const char* name : names)
        core.m_FontNames.emplace_back(name);
    Texture2D* texture = Make<Texture2D>();
    font->m_Texture = texture;
    // Comes last, once the data, the names and the texture are set.
    font->OnLoaded(0);
    return font;
}

std::vector<uint8_t> TextTest::AtlasPixels(Font& font)
{
    Texture2D* texture = font.GetTexture2D();
    if (texture == nullptr)
        return {};
    // Follows the path the glyphs were written by: the texture's own image, or the copy kept by
    // the test device. A missing texture or image gives an empty result.
    if (GetGraphicsCaps().updatesTexturesThroughCPUImage)
    {
        ImageView image;
        if (!texture->GetWritableImage(image, 0, 0))
            return {};
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            pixels.insert(pixels.end(), image.GetRowPtr(y), image.GetRowPtr(y) + image.GetWidth());
        return pixels;
    }
    return m_Device.m_Images[texture->GetTextureID()].pixels;
}
