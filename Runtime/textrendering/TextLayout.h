#pragma once
// TextLayoutBuilder: one UTF-16 text, a font and layout settings in; one quad
// per character (plus a final quad for the virtual line end), up to eight
// uint16 triangle lists (one per material), per-character cursor, advance and
// size, per-line records and the extents out. Layout space is y-down with
// lines aligned around x = 0; callers flip y and place x = 0.
//
// A short-lived working object: construct, Prepare, Layout, read, discard.
// The vertex array is the caller's; its size on entry sets the character
// limit (at most 16382, so every index fits 16 bits). Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/textrendering/RichText.h"

namespace TextRendering
{
class Font;

struct UIVertex
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, -1.0f};
    ColorRGBA32 colour{255, 255, 255, 255};
    Vector2f uv0{0.0f, 0.0f};
    Vector2f uv1{0.0f, 0.0f};
    Vector2f uv2{0.0f, 0.0f};
    Vector2f uv3{0.0f, 0.0f};
    Vector4f tangent{1.0f, 0.0f, 0.0f, -1.0f};
};

struct UICharInfo
{
    Vector2f cursorPos{0.0f, 0.0f};
    float charWidth = 0.0f;
};

struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};

inline constexpr int32_t kTextMaxMaterials = 8;

// A float of stored data or a script (a tab size, a tab width) as an int: cut
// to int's range, NaN as 0. The plain conversion of a value outside the range
// is undefined.
inline int32_t TextIntFromFloat(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

inline constexpr int32_t kTextMaxCharacters = 16382;

struct TextLayoutSettings
{
    int32_t baseSize = 0;
    float wrapWidth = 0.0f;
    float heightLimit = 3.4028235e38f;
    bool richText = false;
    int32_t style = 0;
    float sizeTagScale = 1.0f;
    float lineSpacing = 1.0f;
    float snapUnit = 1.0f;
    float sizeRatio = 1.0f;
    int32_t alignment = 0;
    int32_t tabSize = 4;
    bool pixelSnapping = false;
    bool keepGoingPastLimit = false;
    bool alignToGlyphBounds = false;
};

class TextLayoutBuilder
{
public:
    TextLayoutBuilder(const uint16_t* text, int32_t length, Font& font, ColorRGBA32 colour,
                      const TextLayoutSettings& settings, std::vector<UIVertex>& vertices);

    bool Prepare();
    // error, when given, collects the font lookup flags.
    bool Layout(uint32_t* error = nullptr);
    Rectf GetExtents() const;

    int32_t GetVerticesWritten() const { return m_VertexWrite / 4 * 4; }
    const std::vector<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    int32_t GetCharacterLimit() const { return m_CharacterLimit; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<float>& GetCharacterWidths() const { return m_CharacterWidths; }
    const std::vector<float>& GetCharacterSizes() const { return m_CharacterSizes; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    const std::vector<TextFormatTag>& GetTags() const { return m_Tags; }

private:
    float Snap(float v) const;
    float Scaled(float metric, float size) const;
    bool ApplyTagsAt(int32_t& i);
    bool EmitQuad(int32_t i);
    bool Glyph(int32_t i, uint16_t ch);
    void Space(int32_t i);
    bool Tab(int32_t i);
    bool LineEnd(int32_t i);
    bool Wrap(int32_t i);
    void AlignLine(int32_t first, int32_t last, int32_t end);
    bool FinishLine(int32_t first, int32_t end);
    void WriteEmptyQuad(int32_t i, float x, float y);
    void AddTriangles(int32_t i);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);

    std::vector<uint16_t> m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    std::vector<UIVertex>& m_Vertices;

    std::vector<TextFormatTag> m_Tags;
    std::vector<uint16_t> m_Indices[kTextMaxMaterials];
    size_t m_NextTag = 0;
    int32_t m_PreviousChar = -1;
    int32_t m_WordStart = 0;
    int32_t m_LineStart = 0;
    int32_t m_LineEnd = 0;
    int32_t m_CharacterLimit = 0;
    int32_t m_MaterialCount = 1;
    float m_TopY = 3.4028235e38f;
    float m_BottomY = 0.0f;
    float m_PreviousDescent = 0.0f;
    bool m_LineFinished = false;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int32_t m_PendingSeparators = 0;
    float m_WidestLine = 0.0f;
    float m_X = 0.0f, m_Y = 0.0f, m_Z = 0.0f;
    float m_SpaceAdvance = 0.0f;
    int32_t m_TabWidth = 0;
    TextFormatStack m_Formats;
    bool m_Success = true;
    uint32_t* m_Error = nullptr;
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_CharacterWidths;
    std::vector<float> m_CharacterSizes;
    std::vector<UILineInfo> m_Lines;
    int32_t m_VertexWrite = 0;
};
} // namespace TextRendering
