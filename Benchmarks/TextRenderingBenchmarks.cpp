// Text paths against their floors: the atlas against bare FreeType, the
// layout against copying its output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/FontFaces.h"
#include "Runtime/textrendering/TextLayout.h"
#include "Runtime/textrendering/TextRenderingModule.h"

namespace
{
constexpr int32_t kTextBenchGlyphs = 500;
constexpr int32_t kTextBenchSize = 16;
constexpr int32_t kTextBenchLayoutLength = 2000;
const char* const kTextBenchFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const TestClassRegistration s_TextBenchTextures(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });
const TestClassRegistration s_TextBenchMeshes(&RegisterMeshClasses);
const TestClassRegistration s_TextBenchGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_TextBenchText(&RegisterTextRenderingClasses);

RecordingGfxDevice* s_TextBenchDevice = nullptr;
TextRendering::Font* s_TextBenchFont = nullptr;
std::vector<uint16_t> s_TextBenchCharacters;

// The first 500 characters from '!' up that DejaVu Sans has glyphs for.
void TextBenchPrepare()
{
    EnsureObjectModelForTests();
    GetGraphicsCaps().maxTextureSize = 4096;
    s_TextBenchDevice = new RecordingGfxDevice();
    s_TextBenchDevice->m_LogCalls = false;
    SetCurrentGfxDevice(s_TextBenchDevice);
    std::ifstream stream(kTextBenchFontPath, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A stream that failed to open gives an empty vector.
    std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_FontSize = kTextBenchSize;
    TextRendering::FontCore& core = font->GetCore();
    core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    core.m_FontData = bytes;
    // The same name is the key of both face cache lookups, here and in the FreeType floor, so the
    // three must change together.
    core.m_FontNames.emplace_back("DejaVu Sans");
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    font->m_Texture = texture;
    // Font data, name, size and texture are all set before the font is loaded.
    font->OnLoaded(1);
    FT_Face face = core.m_FaceCache->Peek({"DejaVu Sans", 0});
    // The scan ends at 0xFFFE, so the cast to 16 bits loses nothing. It may also end early with
    // fewer than 500 characters.
    for (uint32_t c = 0x21; face != nullptr && s_TextBenchCharacters.size() < size_t(kTextBenchGlyphs) && c < 0xffff;
         ++c)
    {
        // FreeType answers 0 for a character the face has no glyph for.
        if (FT_Get_Char_Index(face, c) != 0)
            s_TextBenchCharacters.push_back(static_cast<uint16_t>(c));
    }
    s_TextBenchFont = font;
}

void TextBenchRasterizeAndPack(benchmark::State& state)
{
    TextRendering::Font& font = *s_TextBenchFont;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Room for every glyph: the benchmark measures packing, not growth.
        font.GetCore().m_TextureWidth = font.GetCore().m_TextureHeight = 1024;
        // Follows the size change and runs before each request, untimed. Without it, later
        // iterations would ask for characters that are already in the atlas and would time lookups
        // instead of rasterizing.
        font.RebuildDynamicTexture();
        state.ResumeTiming();
        font.RequestCharacters(s_TextBenchCharacters.data(), static_cast<int32_t>(s_TextBenchCharacters.size()),
                               kTextBenchSize, 0, nullptr, 1.0f);
    }
    // Shows in the report how many characters were really found, since the list can hold fewer
    // than 500.
    state.counters["glyphs"] = static_cast<double>(s_TextBenchCharacters.size());
}
BENCHMARK(TextBenchRasterizeAndPack)->Unit(benchmark::kMicrosecond);

void TextBenchBareFreeType(benchmark::State& state)
{
    // The floor: loading and rendering the same glyphs on the same face.
    FT_Face face = s_TextBenchFont->GetCore().m_FaceCache->Peek({"DejaVu Sans", 0});
    // The face is shared with the font, so a transform set earlier could still be on it. Two null
    // pointers restore the identity matrix and a zero offset.
    FT_Set_Transform(face, nullptr, nullptr);
    // FreeType takes sizes in 1/64 point: 16 x 64 = 1024 is 16 points, and at 72 dpi a point is
    // one pixel. The width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, kTextBenchSize * 64, 72, 72);
    for (auto _ : state)
    {
        for (uint16_t c : s_TextBenchCharacters)
        {
            // The face has a single glyph slot, so each load replaces the previous glyph. Nothing
            // is packed or kept, which is the work the atlas adds.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
}
BENCHMARK(TextBenchBareFreeType)->Unit(benchmark::kMicrosecond);

// Repeats the 45-character sentence by taking the index modulo its length. The 2000 characters are
// 44 whole sentences (1980) and the first 20 characters of another.
std::vector<uint16_t> TextBenchLayoutText()
{
    std::vector<uint16_t> text;
    const char* words = "The quick brown fox jumps over the lazy dog. ";
    while (text.size() < size_t(kTextBenchLayoutLength))
        text.push_back(static_cast<uint8_t>(words[text.size() % std::strlen(words)]));
    return text;
}

void TextBenchLayout(benchmark::State& state)
{
    const std::vector<uint16_t> text = TextBenchLayoutText();
    TextRendering::TextLayoutSettings settings;
    settings.wrapWidth = 600.0f;
    // Rich text is on although the text holds no tags, so the measured layout is the one with tag
    // handling enabled.
    settings.richText = true;
    // Four vertices per character and four spare, 8004 in all. The memcpy floor repeats this
    // formula and must follow any change to it.
    std::vector<TextRendering::UIVertex> vertices(text.size() * 4 + 4);
    // Glyphs are in the atlas before timing: the benchmark measures layout.
    s_TextBenchFont->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 0, 0, nullptr, 1.0f);
    for (auto _ : state)
    {
        // The builder is made anew in each iteration, so its construction counts as layout time,
        // while the vertex storage is reused.
        TextRendering::TextLayoutBuilder builder(text.data(), static_cast<int32_t>(text.size()), *s_TextBenchFont,
                                                 ColorRGBA32(255, 255, 255, 255), settings, vertices);
        builder.Prepare();
        benchmark::DoNotOptimize(builder.Layout());
    }
}
BENCHMARK(TextBenchLayout)->Unit(benchmark::kMicrosecond);

void TextBenchMemcpyVertices(benchmark::State& state)
{
    // The floor: copying the vertices the layout writes.
    const size_t bytes = (size_t(kTextBenchLayoutLength) * 4 + 4) * sizeof(TextRendering::UIVertex);
    // Filling both buffers here touches their memory before timing starts.
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        // Handing out the pointer and then clobbering memory makes the compiler treat the copied
        // bytes as read, so it cannot drop the memcpy.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TextBenchMemcpyVertices)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &TextBenchPrepare);
}
