/*
 * Answers character lookups for a font from one vector of CharacterInfo kept sorted by
 * CharacterInfoOrder. Loading converts old grid data, fills that cache from the stored rectangles
 * and, for a dynamic font, goes on to load the faces and rebuild the texture. StoreCharacter adds
 * glyphs later without breaking the order. Render info, advance and touch queries share
 * FindCharacter, which turns a code unit into an index and normalises size and style before a
 * binary search. Kerning pairs live in a second sorted vector, searched the same way.
 */
#include "Runtime/textrendering/Font.h"

#include <algorithm>
#include <limits>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/FontFaces.h"
#include "Runtime/textrendering/TextFrameClock.h"

namespace TextRendering
{
// The search relies on the order Sort establishes, so code that fills pairs directly must call
// Sort before the first lookup. The result points into the vector and does not survive a Set that
// adds a pair.
const KerningPair* KerningMap::Find(uint16_t first, uint16_t second) const
{
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(first, second),
                               [](const KerningPair& p, const std::pair<uint16_t, uint16_t>& key)
                               { return p.first != key.first ? p.first < key.first : p.second < key.second; });
    // The search stops at the first pair not below the key: with (65, 86) and (65, 89) stored,
    // looking for (65, 87) lands on (65, 89), hence the equality test.
    if (it != pairs.end() && it->first == first && it->second == second)
        return &*it;
    return nullptr;
}

void KerningMap::Set(uint16_t first, uint16_t second, float value)
{
    if (const KerningPair* found = Find(first, second))
    {
        const_cast<KerningPair*>(found)->value = value;
        return;
    }
    // Each new pair sorts the whole table again. For many pairs, fill the vector and call Sort
    // once, but note that Sort keeps the first of equal keys while Set overwrites the value.
    pairs.push_back({first, second, value});
    Sort();
}

void KerningMap::Sort()
{
    // A stored map may arrive unsorted or with repeats: the first of equal
    // keys wins, as it would in a map filled in stored order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const KerningPair& a, const KerningPair& b)
                     { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const KerningPair& a, const KerningPair& b)
                            { return a.first == b.first && a.second == b.second; }),
                pairs.end());
}

FontCore::FontCore(Font& owner, MemoryLabel)
    : m_Owner(owner)
    , m_FaceCache(std::make_unique<FontFaceCache>())
{
    // The packer starts with the origin as its one candidate corner.
    m_Corners.push_back({0, 0});
}

FontCore::~FontCore()
{
    // Faces first: they may point into m_FontData.
    m_FaceCache.reset();
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Font, "Font", "TextRendering", 128, kClassFlagsNone, &FontInitializeClass,
                                            nullptr, &FontCleanupClass)

Font::Font(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
    , m_Core(NewObjectLabeled<FontCore>(label, __FILE__, __LINE__, *this, label))
{
}

Font::~Font()
{
    DeleteLabeled(m_Core, GetMemoryLabel());
}

void Font::Reset()
{
    Super::Reset();
    m_Core->m_Tracking = 1.0f;
    m_Core->m_AsciiStartOffset = 0;
    m_Core->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

InstanceID Font::GetTexture() const
{
    if (Texture* texture = m_Texture.ResolveChecked())
        return texture->GetInstanceID();
    // Without a texture of its own, the font uses the one its default material holds under
    // _MainTex, provided that ID still resolves.
    if (Material* material = m_DefaultMaterial.ResolveChecked())
    {
        static const FastPropertyName s_FontMainTex("_MainTex");
        const auto& textures = material->m_SavedProperties.m_TexEnvs;
        auto it = textures.find(s_FontMainTex);
        if (it != textures.end() && ResolveInstanceID(it->second.m_Texture) != nullptr)
            return it->second.m_Texture;
    }
    return 0;
}

Texture2D* Font::GetTexture2D() const
{
    return ObjectCast<Texture2D>(ResolveInstanceID(GetTexture()));
}

namespace
{
// The start offset is stored data: the difference is taken in 64 bits, and an
// index no int32 holds names no character.
bool FontCodeToIndex(int64_t code, int32_t startOffset, int32_t& index)
{
    // Code 65 with start offset 32 gives index 33. With offset -2147483648 it gives 2147483713,
    // above the int32 maximum, and the character is refused.
    const int64_t wide = code - int64_t(startOffset);
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    index = static_cast<int32_t>(wide);
    return true;
}
} // namespace

bool Font::CharacterToIndex(uint16_t ch, int32_t& index) const
{
    const int32_t convert = m_Core->m_ConvertCase;
    int64_t c = int64_t(ch);
    if (convert == 1 || convert == 2)
    {
        // Case conversion works on the low byte alone, sign-extended: 0x0141 becomes 65, and
        // 0x00E9 becomes -23 before the start offset is subtracted.
        c = static_cast<int8_t>(ch & 0xff);
        const uint8_t low = static_cast<uint8_t>(c);
        // Mode 2 lowers A to Z (65 becomes 97), mode 1 raises a to z; other bytes keep their
        // value.
        if (convert == 2 && low >= 'A' && low <= 'Z')
            c += 32;
        else if (convert == 1 && low >= 'a' && low <= 'z')
            c -= 32;
    }
    return FontCodeToIndex(c, m_Core->m_AsciiStartOffset, index);
}

// Looks up and never rasterises, so null means only that the character is not cached now. The
// result points into the cache vector: a StoreCharacter or a rebuild can invalidate it.
const CharacterInfo* Font::FindCharacter(uint16_t ch, int32_t size, int32_t style, uint32_t* flags, float scale) const
{
    CharacterInfo key;
    if (!CharacterToIndex(ch, key.index))
        return nullptr;
    // Zero is replaced before the static-font comparison below, so asking for the default size
    // does not count as an ignored size.
    if (size == 0)
        size = m_FontSize;
    size = std::min(size, kMaxFontSize);
    if (!IsDynamic())
    {
        uint32_t raised = 0;
        // A static font holds its characters at m_FontSize only: another size
        // is looked up there, and still reported as ignored.
        if (size != m_FontSize)
        {
            raised |= kFontLookupSizeIgnored;
            size = m_FontSize;
        }
        if (style != 0)
        {
            raised |= kFontLookupStyleIgnored;
            style = 0;
        }
        // Bits are added to what is there, so one variable can collect them over a whole string;
        // the caller clears it first.
        if (flags != nullptr)
            *flags |= raised;
    }
    key.size = size;
    key.style = style;
    key.scale = scale;
    const auto& cache = m_Core->m_CharacterCache;
    CharacterInfoOrder order;
    auto it = std::lower_bound(cache.begin(), cache.end(), key, order);
    // The entry found is not below the key; if the key is not below it either, the two are equal.
    // Scale is compared exactly, so 1.0 and 1.25 are separate entries.
    if (it == cache.end() || order(key, *it))
        return nullptr;
    return &*it;
}

void Font::GetCharacterRenderInfo(uint16_t ch, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped,
                                  uint32_t* flags, float scale) const
{
    if (const CharacterInfo* info = FindCharacter(ch, size, style, flags, scale))
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        return;
    }
    vert = Rectf();
    uv = Rectf();
    flipped = false;
}

float Font::GetCharacterAdvance(uint16_t ch, int32_t size, int32_t style, uint32_t* flags, float scale) const
{
    const CharacterInfo* info = FindCharacter(ch, size, style, flags, scale);
    return info != nullptr ? info->advance * m_Core->m_Tracking : 0.0f;
}

bool Font::TouchCharacter(uint16_t ch, int32_t size, int32_t style, uint32_t* flags, float scale)
{
    const CharacterInfo* info = FindCharacter(ch, size, style, flags, scale);
    if (info == nullptr)
        return false;
    // Writing through the const pointer cannot disturb the sorting, because lastUsedFrame is no
    // part of CharacterInfoOrder.
    const_cast<CharacterInfo*>(info)->lastUsedFrame = GetTextFrameCount();
    return true;
}

bool Font::HasCharacter(uint16_t ch, int32_t size, int32_t style)
{
    // A dynamic font answers without consulting its cache. A static one must hold the character,
    // and a hit also updates its last used frame.
    if (IsDynamic())
        return ch > 31;
    return TouchCharacter(ch, size, style, nullptr, 1.0f);
}

int32_t Font::GetCharacterIndexAtOffset(const uint16_t* text, int32_t length, int32_t size, int32_t style, float offset)
{
    RequestCharacters(text, length, 0, 0, nullptr, 1.0f);
    if (length <= 0)
        return 0;
    float sum = 0.0f;
    // With three advances of 10 and offset 15, the sums are 10 and 20, so the result is 1. A zero
    // advance, which a missing character also gives, ends the walk with -1; an offset at or past
    // the total width returns length.
    for (int32_t i = 0; i < length; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > offset)
            return i;
    }
    return length;
}

void Font::StoreCharacter(uint16_t ch, const Rectf& uv, const Rectf& vert, float advance, int32_t size, int32_t style,
                          float scale, bool flipped)
{
    CharacterInfo info;
    if (!FontCodeToIndex(int64_t(ch), m_Core->m_AsciiStartOffset, info.index))
        return;
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.size = size != 0 ? size : m_FontSize;
    info.style = style;
    info.scale = scale;
    info.flipped = flipped;
    info.lastUsedFrame = GetTextFrameCount();
    // The glyph goes into this list too, because RebuildCharacterCache refills the cache from it
    // alone.
    m_Core->m_CharacterRects.push_back(info);
    auto& cache = m_Core->m_CharacterCache;
    auto it = std::lower_bound(cache.begin(), cache.end(), info, CharacterInfoOrder());
    if (it == cache.end() || CharacterInfoOrder()(info, *it))
        cache.insert(it, info);
}

void Font::RebuildCharacterCache()
{
    auto& cache = m_Core->m_CharacterCache;
    cache.clear();
    auto& rects = m_Core->m_CharacterRects;
    for (size_t i = 0; i < rects.size(); ++i)
    {
        // An index of -1 stands for the position in the list, so it must be filled in before
        // sorting: the sixth entry gets 5.
        if (rects[i].index == -1)
            rects[i].index = static_cast<int32_t>(i);
        if (rects[i].size == 0)
            rects[i].size = m_FontSize;
    }
    cache = rects;
    // Stable, then the first of equal keys kept: inserting an existing key
    // leaves the first entry.
    std::stable_sort(cache.begin(), cache.end(), CharacterInfoOrder());
    CharacterInfoOrder order;
    cache.erase(std::unique(cache.begin(), cache.end(),
                            [&](const CharacterInfo& a, const CharacterInfo& b)
                            { return !order(a, b) && !order(b, a); }),
                cache.end());
}

void Font::ConvertLegacyGridData()
{
    FontCore& core = *m_Core;
    Texture* texture = ObjectCast<Texture>(ResolveInstanceID(GetTexture()));
    const int32_t dataWidth = texture != nullptr ? texture->GetDataWidth() : 0;
    // Scale -16 on a texture 256 wide becomes 0.0625, so each cell is 1 / 0.0625 = 16 units wide
    // and an advance of 0.5 becomes 8. Both branches leave a positive scale for a negative input,
    // so a second load does not convert again.
    if (texture != nullptr && dataWidth > 0)
        core.m_PixelScale = -core.m_PixelScale / static_cast<float>(dataWidth);
    else
        core.m_PixelScale = 1.0f;
    for (CharacterInfo& info : core.m_CharacterRects)
    {
        info.vert = Rectf(0.0f, 0.0f, 1.0f / core.m_PixelScale, -1.0f / core.m_PixelScale);
        info.advance = info.advance / core.m_PixelScale;
    }
    m_LineSpacing = m_LineSpacing / core.m_PixelScale;
}

void Font::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // A negative scale marks grid data. Conversion must precede the cache rebuild, which copies
    // the rectangles.
    if (m_Core->m_PixelScale < 0.0f)
        ConvertLegacyGridData();
    RebuildCharacterCache();
    if (IsDynamic())
    {
        if (m_Core->m_FontNames.empty())
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Font does not contain font names!");
            m_Core->m_FontNames.emplace_back("Arial");
        }
        LoadFontData();
        RebuildDynamicTexture();
        // Mode 0 runs both the callback and the text-mesh notification, mode 1 only the callback,
        // mode 2 only the notification. A static font has no callback and notifies on even modes.
        if (loadMode == 0 || (loadMode & 1) != 0)
            InvokeTextureRebuiltCallback();
        if ((loadMode & 1) == 0)
            NotifyTextMeshesOfFontRebuild();
    }
    else if ((loadMode & 1) == 0)
    {
        NotifyTextMeshesOfFontRebuild();
    }
}

Font* GetBuiltinFont()
{
    BuiltinResourceTable* table = BuiltinResourceTableInstance();
    if (table == nullptr)
        return nullptr;
    return table->GetResource<Font>("Arial.ttf");
}
} // namespace TextRendering
