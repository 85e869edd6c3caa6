#pragma once
// TextRendering::Font: the font asset. A static font brings its characters
// already drawn on its texture; a dynamic font (m_ConvertCase -2) brings the
// bytes of a font file and rasterises characters on request into its own
// alpha-8 atlas (FontAtlas.cpp), finding faces through FreeType
// (FontFaces.cpp). Both answer lookups from one sorted character cache.
//
// Rules: main thread only. Sizes: 0 means m_FontSize, above 500 counts as
// 500. Style bits: 1 bold, 2 italic. Characters are UTF-16 code units.
// Everything the font owns lives under the object's memory label.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Rect.h"
#include "Runtime/objects/NamedObject.h"

class Material;
class Texture;
class Texture2D;

namespace TextRendering
{
class FontFaceCache;
struct TextFormatTag;
class Font;

inline constexpr int32_t kDynamicFontConvertCase = -2;
inline constexpr int32_t kMaxFontSize = 500;

// Flag bits reported by the glyph lookup of a static font.
enum FontLookupFlags : uint32_t
{
    kFontLookupSizeIgnored = 1u << 0,
    kFontLookupStyleIgnored = 1u << 1,
};

struct CharacterInfo
{
    int32_t index = -1;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;
};

// Cache order: index (unsigned), size ascending, style descending (unsigned),
// scale ascending.
struct CharacterInfoOrder
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        if (a.index != b.index)
            return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
        if (a.size != b.size)
            return a.size < b.size;
        if (a.style != b.style)
            return static_cast<uint32_t>(a.style) > static_cast<uint32_t>(b.style);
        return a.scale < b.scale;
    }
};

struct KerningPair
{
    uint16_t first = 0;
    uint16_t second = 0;
    float value = 0.0f;
};

// The kerning table, sorted by (first, second), one value per pair.
struct KerningMap
{
    std::vector<KerningPair> pairs;

    const KerningPair* Find(uint16_t first, uint16_t second) const;
    void Set(uint16_t first, uint16_t second, float value);
    bool empty() const { return pairs.empty(); }
    void Sort();
};

struct AtlasRect
{
    int32_t x, y, width, height;
};
struct AtlasCorner
{
    int32_t x, y;
    bool operator<(const AtlasCorner& other) const
    {
        const int64_t a = int64_t(x) + y, b = int64_t(other.x) + other.y;
        return a != b ? a < b : x < other.x;
    }
    bool operator==(const AtlasCorner& other) const { return x == other.x && y == other.y; }
};

// The font's data record.
class FontCore
{
public:
    explicit FontCore(Font& owner, MemoryLabel label);
    ~FontCore();

    KerningMap m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_CharacterCache;
    Font& m_Owner;
    std::vector<char> m_FontData;
    std::vector<core::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;

    // Packing state of the dynamic texture, in block coordinates.
    std::vector<AtlasRect> m_PlacedRects;
    std::vector<AtlasCorner> m_Corners; // sorted by AtlasCorner::operator<
    size_t m_CurrentCorner = 0;
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    int32_t m_BlockSize = 1;
    int32_t m_BlockIndex = 0;

    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    std::unique_ptr<FontFaceCache> m_FaceCache;
};

class Font : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Font, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;

    void OnLoaded(int32_t loadMode) override;
    void Reset() override;

    // m_Texture when it resolves, else 0 (instance IDs).
    InstanceID GetTexture() const;
    Texture2D* GetTexture2D() const;
    InstanceID GetMaterial() const { return m_DefaultMaterial.GetInstanceID(); }
    bool IsDynamic() const { return m_Core->m_ConvertCase == kDynamicFontConvertCase; }
    FontCore& GetCore() { return *m_Core; }
    const FontCore& GetCore() const { return *m_Core; }

    // False when the character's index lies outside int32 (a damaged start
    // offset): such a character is never cached nor found.
    bool CharacterToIndex(uint16_t ch, int32_t& index) const;
    // Zero rectangles and false when the character is not cached. flags may
    // be null.
    void GetCharacterRenderInfo(uint16_t ch, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped,
                                uint32_t* flags, float scale) const;
    float GetCharacterAdvance(uint16_t ch, int32_t size, int32_t style, uint32_t* flags, float scale) const;
    bool TouchCharacter(uint16_t ch, int32_t size, int32_t style, uint32_t* flags, float scale);
    bool HasCharacter(uint16_t ch, int32_t size, int32_t style);
    int32_t GetCharacterIndexAtOffset(const uint16_t* text, int32_t length, int32_t size, int32_t style, float offset);
    // A character whose index lies outside int32 is not stored.
    void StoreCharacter(uint16_t ch, const Rectf& uv, const Rectf& vert, float advance, int32_t size, int32_t style,
                        float scale, bool flipped);
    void RebuildCharacterCache();

    // ---- Faces (FontFaces.cpp) ----
    void LoadFontData();
    // Valid until the next rendering call; null for a glyph without pixels
    // (the outputs are still set, so a space keeps its advance).
    const uint8_t* RenderGlyphBitmap(int32_t& width, int32_t& height, int32_t& pitch, Rectf& vert, float& advance,
                                     uint16_t ch, int32_t size, float scale, int32_t style);

    // ---- Atlas (FontAtlas.cpp) ----
    bool RequestCharacters(const uint16_t* chars, int32_t count, int32_t size, int32_t style,
                           const std::vector<TextFormatTag>* tags, float scale);
    bool RasterizeAndPackGlyph(uint16_t ch, int32_t size, int32_t style, float scale);
    bool RebuildDynamicTexture();
    void GrowDynamicTexture(int32_t glyphPixels);
    void ResetAtlasPacker();
    bool AtlasRectFits(const AtlasRect& rect) const;
    void InvokeTextureRebuiltCallback();

    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;

private:
    const CharacterInfo* FindCharacter(uint16_t ch, int32_t size, int32_t style, uint32_t* flags, float scale) const;
    void ConvertLegacyGridData();
    void WriteAtlasPixels(Texture2D& texture, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
                          int32_t height);

    FontCore* m_Core;
};

// The built-in font resource "Arial.ttf", or null (logged by the table).
Font* GetBuiltinFont();
// The operating-system fallback families, in search order (built once).
const std::vector<core::string>& GetOSFallbackFontNames();
// Drops every cached text-mesh layout and has every text mesh rebuild.
void NotifyTextMeshesOfFontRebuild();
// Rebuilds the texture of every font, then notifies the text meshes.
void RebuildAllDynamicFontTextures();
} // namespace TextRendering
