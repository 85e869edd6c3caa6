// Font files as a dynamic font's own data: the input is one option byte (bits
// 0-1 the rendering mode, bits 2-3 the style, bits 4-7 the size / 4), then the
// bytes of a font file. The face is opened from memory, its metrics read, and
// a few glyphs rasterised as the atlas does.
#include <cstdint>

#include "Runtime/platform/SystemFonts.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
SystemFontInfo FuzzFaceNoSystemFonts(const char*, bool, bool)
{
    return SystemFontInfo();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&RegisterTextRenderingClasses);
    SetSystemFontLookupForTests(&FuzzFaceNoSystemFonts);
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    Object* object =
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    auto* font = static_cast<TextRendering::Font*>(object);
    font->Reset();
    font->m_FontSize = 16;
    TextRendering::FontCore& core = font->GetCore();
    core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    core.m_FontRenderingMode = options & 3;
    core.m_FontNames.emplace_back("Fuzz");
    core.m_FontData.assign(reinterpret_cast<const char*>(input.Data()),
                           reinterpret_cast<const char*>(input.Data()) + input.Size());
    font->LoadFontData();
    const int32_t style = (options >> 2) & 3;
    const int32_t pixels = ((options >> 4) & 15) * 4;
    for (uint16_t ch : {uint16_t('A'), uint16_t('_'), uint16_t(' '), uint16_t(0x4e2d), uint16_t(0xfffd)})
    {
        int32_t width = 0, height = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        const uint8_t* bitmap = font->RenderGlyphBitmap(width, height, pitch, vert, advance, ch, pixels, 1.0f, style);
        // Every pixel the atlas would copy must be readable.
        uint32_t sum = 0;
        for (int32_t y = 0; bitmap != nullptr && y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                sum += bitmap[size_t(y) * size_t(pitch) + size_t(x)];
        (void)sum;
    }
    DestroyObject(object);
    return 0;
}
