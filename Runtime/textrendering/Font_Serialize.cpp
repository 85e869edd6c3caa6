// The stored form of Font (class version 5) and of its character and kerning
// records, in every transfer back end, with the upgrades of older data.
#include <cmath>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/FontFaces.h"

using TextRendering::CharacterInfo;
using TextRendering::KerningMap;
using TextRendering::KerningPair;

namespace
{
// A grid of old fonts: sides are stored as 16-bit signed values, and the
// cells are bounded so damaged data cannot size a huge glyph list.
constexpr int32_t kFontGridMaxSide = 32767;
constexpr int64_t kFontGridMaxCells = 65536;

// The two characters of a kerning pair as a nested pair of their own. In memory KerningPair is
// flat (first, second, value), so the KerningMap transfer converts between the two shapes.
struct FontKerningKey
{
    uint16_t first = 0;
    uint16_t second = 0;
};
struct FontStoredKerning
{
    FontKerningKey first;
    float second = 0.0f;
};
// The per-character advances of old grid fonts.
struct FontGridKerning
{
    // A character code as stored, not a cell number: FontAppendGridCells subtracts
    // m_AsciiStartOffset before it compares.
    int32_t first = 0;
    float second = 0.0f;
};
} // namespace

// The sizes are the sums of the stored fields: 4 for the index, 16 for each of the two rectangles,
// 4 for the advance and 1 for the flag make 41. The alignment after the flag is not counted. A
// changed field needs a changed sum here.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(CharacterInfo, "CharacterInfo", 41)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(FontKerningKey, "pair", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(FontStoredKerning, "pair", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(FontGridKerning, "pair", 8)

template <>
struct SerializeTraits<KerningMap>
{
    static const char* TypeName() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 4;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, CharacterInfo& value)
{
    TransferSetVersion(transfer, 2);
    // The stored type is unsigned while the member is signed, so the value passes through a local
    // and is copied back for the back ends that read.
    uint32_t index = static_cast<uint32_t>(value.index);
    TransferField(transfer, "index", index);
    value.index = static_cast<int32_t>(index);
    TransferField(transfer, "uv", value.uv);
    TransferField(transfer, "vert", value.vert);
    TransferField(transfer, "advance", value.advance);
    TransferField(transfer, "flipped", value.flipped);
    TransferAlign(transfer);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Before version 2 the advance was the quad's width.
        if (!transfer.IsCurrentVersion())
            value.advance = value.vert.width;
    }
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FontKerningKey& value)
{
    TransferField(transfer, "first", value.first);
    TransferField(transfer, "second", value.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FontStoredKerning& value)
{
    TransferField(transfer, "first", value.first);
    TransferField(transfer, "second", value.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FontGridKerning& value)
{
    TransferField(transfer, "first", value.first);
    TransferField(transfer, "second", value.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, KerningMap& map)
{
    // A staging list in the stored shape. It is filled from the map only for the back ends that
    // need the contents, and the readers fill it from the data.
    std::vector<FontStoredKerning> stored;
    if constexpr (std::is_same_v<TTransfer, DirectBinaryWrite> || std::is_same_v<TTransfer, TypeTreeBuilder>)
    {
        stored.reserve(map.pairs.size());
        for (const KerningPair& pair : map.pairs)
            stored.push_back({{pair.first, pair.second}, pair.value});
    }
    TransferArrayValue(transfer, stored);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        // A read replaces the old pairs rather than adding to them. The order found in the data is
        // not relied on: the map is sorted again once all pairs are in.
        map.pairs.clear();
        map.pairs.reserve(stored.size());
        for (const FontStoredKerning& pair : stored)
            map.pairs.push_back({pair.first.first, pair.first.second, pair.second});
        map.Sort();
    }
}

namespace TextRendering
{
namespace
{
// The characters of an old grid font: one unit cell per grid position, the
// advance from the last matching kerning entry. False (nothing added) when
// the grid is damaged.
bool FontAppendGridCells(FontCore& core, int32_t countX, int32_t countY, const std::vector<FontGridKerning>& kerning)
{
    // An empty grid is valid and adds nothing, but a negative side is damage even beside a zero: 0
    // x 5 answers true, -1 x 0 and -1 x 5 answer false.
    if (countX <= 0 || countY <= 0)
        return countX == 0 || countY == 0 ? (countX >= 0 && countY >= 0) : false;
    // The side limit keeps column and row within int16_t below, and the cell limit bounds the
    // loop. 256 x 256 is exactly 65536 and passes; 300 x 300 is 90000 and is refused.
    if (countX > kFontGridMaxSide || countY > kFontGridMaxSide || int64_t(countX) * countY > kFontGridMaxCells)
        return false;
    const int32_t cells = countX * countY;
    const float cw = 1.0f / static_cast<float>(countX);
    const float ch = 1.0f / static_cast<float>(countY);
    for (int32_t i = 0; i < cells; ++i)
    {
        const int16_t col = static_cast<int16_t>(i % countX);
        const int16_t row = static_cast<int16_t>(i / countX);
        CharacterInfo info;
        info.index = i;
        // Cells are numbered from the top row down while v grows upward, hence the subtraction
        // from 1. In a 4 x 2 grid, cell 5 is column 1, row 1, with cw 0.25 and ch 0.5, which gives
        // the rectangle (0.25, 0, 0.25, 0.5).
        info.uv = Rectf(col * cw, (1.0f - row * ch) - ch, cw, ch);
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = 1.0f;
        for (const FontGridKerning& entry : kerning)
        {
            // With a start offset of 32, an entry for code 65 sets the advance of cell 33. The
            // 64-bit subtraction cannot overflow on damaged values, and without a break a later
            // duplicate replaces an earlier one.
            if (int64_t(entry.first) - int64_t(core.m_AsciiStartOffset) == i)
                info.advance = entry.second;
        }
        core.m_CharacterRects.push_back(info);
    }
    return true;
}
} // namespace

// One body serves the readers, the writers and the type tree, so the order of the calls is the
// stored layout. Some steps also depend on values transferred earlier: the character list needs
// m_ConvertCase, and the old descent needs both the ascent and the corrected line spacing.
template <typename TransferFunction>
void Font::TransferFields(TransferFunction& transfer)
{
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    constexpr bool kTolerant = std::is_same_v<TransferFunction, TolerantBinaryRead>;
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 5);
    FontCore& core = *m_Core;

    TransferField(transfer, "m_LineSpacing", m_LineSpacing);
    TransferField(transfer, "m_DefaultMaterial", m_DefaultMaterial);
    if constexpr (kTolerant)
    {
        // Version 1 data holds a line spacing that is smaller by one. It is corrected here, before
        // the descent is derived from it further down.
        if (transfer.IsVersionAtMost(1))
            m_LineSpacing += 1.0f;
    }
    // The size is an integer in memory but a float in the data, so it travels through a local. A
    // stored 12.9 becomes 12; NaN, infinity and magnitudes from 2147483520 up become 0, because
    // converting a float outside the range of int32 is undefined.
    float fontSize = static_cast<float>(m_FontSize);
    TransferField(transfer, "m_FontSize", fontSize, 1);
    if constexpr (kReads)
    {
        // Truncated toward zero; values no int32 holds (damage) read as 0.
        if (TransferReadLastField(transfer))
            m_FontSize =
                std::isfinite(fontSize) && std::fabs(fontSize) < 2147483520.0f ? static_cast<int32_t>(fontSize) : 0;
    }
    TransferField(transfer, "m_Texture", m_Texture, 1);
    TransferAlign(transfer);
    TransferField(transfer, "m_AsciiStartOffset", core.m_AsciiStartOffset);
    TransferField(transfer, "m_Tracking", core.m_Tracking);
    TransferField(transfer, "m_CharacterSpacing", core.m_CharacterSpacing);
    TransferField(transfer, "m_CharacterPadding", core.m_CharacterPadding);
    TransferField(transfer, "m_ConvertCase", core.m_ConvertCase);

    // Dynamic fonts store no characters: their glyphs are remade on demand.
    const bool dynamic = core.m_ConvertCase == kDynamicFontConvertCase;
    if constexpr (kReads)
    {
        // The list is read into a local even for a dynamic font, so the stored field is still
        // consumed and its contents are then dropped. If the read does not report the field, the
        // present characters stay.
        std::vector<CharacterInfo> stored;
        TransferField(transfer, "m_CharacterRects", stored);
        if (TransferReadLastField(transfer))
        {
            if (dynamic)
                core.m_CharacterRects.clear();
            else
                core.m_CharacterRects.swap(stored);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite> ||
                       std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // A dynamic font is written with an empty list while its live glyphs stay untouched. Both
        // operands are lvalues of the same type, so the choice copies no characters.
        std::vector<CharacterInfo> none;
        TransferField(transfer, "m_CharacterRects", dynamic ? none : core.m_CharacterRects);
    }
    else
    {
        TransferField(transfer, "m_CharacterRects", core.m_CharacterRects);
    }
    TransferField(transfer, "m_KerningValues", core.m_KerningValues, 1);
    TransferField(transfer, "m_PixelScale", core.m_PixelScale, 1);
    TransferAlign(transfer);
    if constexpr (kReads)
    {
        // Faces opened from memory point into the font data: a read that may
        // replace the bytes closes them first (they reopen on the next load).
        core.m_FaceCache->Clear();
    }
    TransferField(transfer, "m_FontData", core.m_FontData, 1);
    TransferAlign(transfer);
    TransferField(transfer, "m_Ascent", core.m_Ascent, 1);
    bool oldDescent = false;
    if constexpr (kTolerant)
        oldDescent = transfer.IsVersionAtMost(4);
    // Data up to version 4 gets its descent from the other two metrics: an ascent of 12 and a line
    // spacing of 15 give -3, negative for below the baseline. The other back ends leave the flag
    // false and transfer the field.
    if (oldDescent)
        core.m_Descent = core.m_Ascent - m_LineSpacing;
    else
        TransferField(transfer, "m_Descent", core.m_Descent, 1);
    TransferField(transfer, "m_DefaultStyle", core.m_DefaultStyle, 1);
    TransferField(transfer, "m_FontNames", core.m_FontNames, 1);
    TransferField(transfer, "m_FallbackFonts", core.m_FallbackFonts, 1);
    TransferAlign(transfer);
    TransferField(transfer, "m_FontRenderingMode", core.m_FontRenderingMode);

    if constexpr (kTolerant)
    {
        // Only data up to version 3 is asked for the grid fields, and the counts and kerning only
        // when m_GridFont is set. This has to follow the reads above, because the cells are
        // appended to the loaded character list and the pixel scale replaces the loaded one.
        if (transfer.IsVersionAtMost(3))
        {
            bool gridFont = false;
            TransferField(transfer, "m_GridFont", gridFont);
            if (gridFont)
            {
                int32_t countX = 0, countY = 0;
                TransferField(transfer, "m_FontCountX", countX);
                TransferField(transfer, "m_FontCountY", countY);
                std::vector<FontGridKerning> kerning;
                TransferField(transfer, "m_PerCharacterKerning", kerning);
                if (FontAppendGridCells(core, countX, countY, kerning))
                {
                    // Minus the column count: a grid of 16 columns gets -16.
                    core.m_PixelScale = -static_cast<float>(countX);
                }
                else
                {
                    // A refused grid is not fatal: the characters and pixel scale read above
                    // remain and the load goes on.
                    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                                    "Font '%s': stored character grid %d x %d refused", GetName(), countX, countY);
                }
            }
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(Font)
} // namespace TextRendering
