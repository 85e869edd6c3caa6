// Stored fonts: the input is one option byte, then (for the tolerant reader) a
// stored type tree in the flat form with its length in four bytes, then the
// data of one font. Bit 0 of the option byte picks the other byte order, bit 1
// the tolerant reader. A font that read is loaded (its own font file opened
// through FreeType) and asked for glyphs as the layout asks.
#include <cstdint>
#include <vector>

#include "Runtime/platform/SystemFonts.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
SystemFontInfo FuzzNoSystemFonts(const char*, bool, bool)
{
    return SystemFontInfo();
}

void FuzzUseFont(TextRendering::Font& font)
{
    SetSystemFontLookupForTests(&FuzzNoSystemFonts);
    font.OnLoaded(1);
    const uint16_t text[] = {'A', 'g', ' ', 0x141, 9};
    font.RequestCharacters(text, 5, 0, 0, nullptr, 1.0f);
    Rectf vert, uv;
    bool flipped = false;
    uint32_t flags = 0;
    for (uint16_t ch : text)
    {
        font.GetCharacterRenderInfo(ch, 0, 1, vert, uv, flipped, &flags, 1.0f);
        font.GetCharacterAdvance(ch, 800, 0, &flags, 2.0f);
    }
    font.GetCharacterIndexAtOffset(text, 5, 0, 0, 12.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&RegisterTextRenderingClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    Object* object =
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    auto* font = static_cast<TextRendering::Font*>(object);
    font->Reset();
    stored.ReadInto(*font);
    FuzzUseFont(*font);
    DestroyObject(object);
    return 0;
}
