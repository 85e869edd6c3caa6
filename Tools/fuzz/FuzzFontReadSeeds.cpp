#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/textrendering/Font.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// Fonts: a static font with characters and kerning, a dynamic font with a
// small font file of its own and names, for every reader; and font files as
// a dynamic font's data under each rendering mode.
void FontSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    std::vector<char> dejaVu;
    if (FILE* file = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
    {
        char buffer[65536];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            dejaVu.insert(dejaVu.end(), buffer, buffer + read);
        std::fclose(file);
    }
    for (int dynamic = 0; dynamic < 2; ++dynamic)
    {
        auto* font = static_cast<TextRendering::Font*>(
            Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->SetName("seed");
        font->m_FontSize = 16;
        TextRendering::FontCore& core = font->GetCore();
        core.m_Ascent = 12.0f;
        core.m_Descent = -4.0f;
        core.m_KerningValues.Set('A', 'V', -1.0f);
        if (dynamic != 0)
        {
            core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
            // A small slice keeps the seed short; the face seeds carry whole files.
            core.m_FontData.assign(dejaVu.begin(),
                                   dejaVu.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(dejaVu.size(), 4096)));
            core.m_FontNames.emplace_back("DejaVu Sans");
        }
        else
        {
            for (int c = 0; c < 3; ++c)
            {
                TextRendering::CharacterInfo info;
                info.index = 'A' + c;
                info.uv = Rectf(0.25f * c, 0.0f, 0.25f, 0.5f);
                info.vert = Rectf(0.0f, 12.0f, 10.0f, -16.0f);
                info.advance = 10.0f;
                core.m_CharacterRects.push_back(info);
            }
        }
        const std::string name = dynamic != 0 ? "font-dynamic" : "font-static";
        ObjectReadSeed(*font, 0, name, "font_read");
        DestroyObject(font);
    }
    if (dejaVu.empty())
    {
        ++s_Failures;
        return;
    }
    for (uint8_t mode = 0; mode < 3; ++mode)
    {
        Bytes face;
        face.push_back(static_cast<uint8_t>(mode | (1 << 2) | (5 << 4)));
        face.insert(face.end(), dejaVu.begin(), dejaVu.end());
        WriteSeed("font_faces", "dejavu-mode" + std::to_string(mode), face);
    }
}
} // namespace fuzzseeds
