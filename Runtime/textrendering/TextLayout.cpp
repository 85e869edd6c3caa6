/*
 * Lays a text out in one pass with a pen at (m_X, m_Y). Prepare parses the tags, requests the
 * glyphs and sizes the arrays; Layout then places characters while m_Y is still the baseline of
 * the line before. A line is aligned and moved down only when it ends, in LineEnd or Wrap, because
 * its largest character is not known sooner. Vertices and per-character arrays are indexed by text
 * position, so tag text takes up quads too. Prepare must run before Layout, and Layout before
 * GetExtents; the running state is not fully reset, so a builder serves one text.
 */
#include "Runtime/textrendering/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/textrendering/Font.h"

namespace TextRendering
{
// The text is copied, but the font and the vertex array are held by reference and must outlive the
// builder. A negative length gives an empty text.
TextLayoutBuilder::TextLayoutBuilder(const uint16_t* text, int32_t length, Font& font, ColorRGBA32 colour,
                                     const TextLayoutSettings& settings, std::vector<UIVertex>& vertices)
    : m_Text(text, text + std::max(length, 0))
    , m_Font(font)
    , m_Settings(settings)
    , m_Vertices(vertices)
{
    // Rounded to the nearest whole size: 13 at ratio 1.5 is 19.5 and becomes 20.
    m_Settings.baseSize = static_cast<int32_t>(std::floor(settings.baseSize * settings.sizeRatio + 0.5f));
    m_Formats.Init(settings.style, colour, m_Settings.baseSize);
}

float TextLayoutBuilder::Snap(float v) const
{
    // A unit of 0 or less has no pixel grid to snap to.
    if (!m_Settings.pixelSnapping || !(m_Settings.snapUnit > 0.0f))
        return v;
    // Halves round up: 1.3 at 2 units is floor(2.6 + 0.5) / 2 = 1.5.
    return std::floor(v * m_Settings.snapUnit + 0.5f) / m_Settings.snapUnit;
}

// An ascent of 12 in a size 16 font is 6 at size 8. If either size is 0 the metric stays as the
// font states it.
float TextLayoutBuilder::Scaled(float metric, float size) const
{
    if (size != 0.0f && m_Font.m_FontSize != 0)
        return metric * std::min(size, float(kMaxFontSize)) / static_cast<float>(m_Font.m_FontSize);
    return metric;
}

bool TextLayoutBuilder::Prepare()
{
    const int32_t length = static_cast<int32_t>(m_Text.size());
    if (m_Settings.richText)
        ParseRichTextTags(m_Text.data(), length, m_Tags);
    m_MaterialCount = 1;
    for (TextFormatTag& tag : m_Tags)
    {
        if (tag.flags & kTextFormatSize)
        {
            // A written size still needs the ratio, and its fraction is cut: 15 at ratio 1.5 is
            // 22. Size 0 stands for the base size, which had the ratio applied in the constructor.
            tag.size = tag.size != 0 ? static_cast<int32_t>(tag.size * m_Settings.sizeTagScale * m_Settings.sizeRatio)
                                     : static_cast<int32_t>(m_Settings.baseSize * m_Settings.sizeTagScale);
        }
        if ((tag.flags & (kTextFormatMaterial | kTextFormatQuad)) != 0)
        {
            if (tag.material >= kTextMaxMaterials || tag.material < 0)
            {
                // A quad's automatic close repeats its opening record: one
                // warning per tag written in the text.
                if ((tag.flags & kTextFormatClosing) == 0)
                    EngineLogFormat(__FILE__, __LINE__, kLogModeWarning, "Only %d materials are allowed per TextMesh.",
                                    kTextMaxMaterials);
                tag.material = 0;
            }
            // The count is the highest index used plus one, so skipped materials keep empty lists.
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }

    // The restriction is added to those already in force and the old set is put back after both
    // requests, so a caller's own restrictions survive.
    const uint32_t saved = SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
    const uint16_t space = ' ';
    // The space is requested by itself because the tab width below needs its advance even when the
    // text has none.
    m_Font.RequestCharacters(&space, 1, m_Settings.baseSize, m_Settings.style, nullptr, m_Settings.snapUnit);
    m_Font.RequestCharacters(m_Text.data(), length, m_Settings.baseSize, m_Settings.style, &m_Tags,
                             m_Settings.snapUnit);
    SetCallbackRestrictions(saved);

    m_SpaceAdvance =
        m_Font.GetCharacterAdvance(' ', m_Settings.baseSize, m_Settings.style, nullptr, m_Settings.snapUnit);
    // Tab stops need a width even if the space has no advance: with the default tab size of 4 they
    // are then 16 apart.
    if (m_SpaceAdvance == 0.0f)
        m_SpaceAdvance = 4.0f;
    m_TabWidth = TextIntFromFloat(static_cast<float>(m_Settings.tabSize) * m_SpaceAdvance);
    m_TopY = 3.4028235e38f;
    m_BottomY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_X = m_Y = m_Z = 0.0f;

    // The final quad needs room even in an array sized for nothing.
    if (m_Vertices.size() < 4)
        m_Vertices.resize(4);
    // One quad is held back for the line end: 44 vertices leave room for 10 characters.
    int32_t limit = std::min(static_cast<int32_t>((m_Vertices.size() - 4) / 4), length);
    // 16382 characters and the final quad use 65532 vertices, so the highest index is 65531; one
    // character more already counts as too long.
    if (int64_t(limit) * 4 + 4 >= 65536)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "String too long for TextMeshGenerator. Cutting off characters.");
        limit = kTextMaxCharacters;
    }
    m_CharacterLimit = limit;
    m_CursorPositions.assign(size_t(limit) + 1, Vector2f(0.0f, 0.0f));
    m_CharacterWidths.assign(size_t(limit) + 1, 0.0f);
    m_CharacterSizes.assign(size_t(limit) + 1, 0.0f);
    m_VertexWrite = 0;
    m_Success = true;
    return true;
}

void TextLayoutBuilder::AddTriangles(int32_t i)
{
    const int32_t material = std::clamp(m_Formats.Top().material, 0, kTextMaxMaterials - 1);
    std::vector<uint16_t>& list = m_Indices[material];
    const uint16_t base = static_cast<uint16_t>(4 * i);
    const uint16_t triangles[6] = {uint16_t(base + 1), uint16_t(base + 2), base,
                                   uint16_t(base + 2), uint16_t(base + 3), base};
    list.insert(list.end(), triangles, triangles + 6);
}

// An empty quad has no triangles but keeps vertex 4 * i tied to character i. Without it the
// caller's old vertices would stay in that place.
void TextLayoutBuilder::WriteEmptyQuad(int32_t i, float x, float y)
{
    for (int32_t k = 0; k < 4; ++k)
    {
        UIVertex& vertex = m_Vertices[size_t(4 * i + k)];
        vertex.position = Vector3f(x, y, m_Z);
        vertex.colour = m_Formats.Top().colour;
        vertex.uv0 = Vector2f(0.0f, 0.0f);
    }
    m_VertexWrite = std::max(m_VertexWrite, 4 * (i + 1));
}

// Both ends are included; a range such as first to first - 1 moves nothing. Cursors move with the
// vertices so that the two stay in step.
void TextLayoutBuilder::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    last = std::min(last, m_CharacterLimit);
    for (int32_t c = std::max(first, 0); c <= last; ++c)
    {
        for (int32_t k = 0; k < 4; ++k)
        {
            Vector3f& position = m_Vertices[size_t(4 * c + k)].position;
            position.x += dx;
            position.y += dy;
        }
        m_CursorPositions[size_t(c)].x += dx;
        m_CursorPositions[size_t(c)].y += dy;
    }
}

// Applies the tags that start at or before i and moves i past their text, so Layout goes on with
// the next visible character or the line end. The loop also takes tags that follow one another
// directly, and relies on m_Tags being ordered by start.
bool TextLayoutBuilder::ApplyTagsAt(int32_t& i)
{
    // Tags at or past the character limit lie in text that is cut off.
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= i && i < m_CharacterLimit)
    {
        const TextFormatTag& tag = m_Tags[m_NextTag];
        m_Formats.Apply(tag);
        const int32_t from = i;
        // Only an opening quad record draws. With start 3 and length 10, character 3 carries the
        // quad, 4 to 12 get empty ones and i ends at 13.
        if ((tag.flags & (kTextFormatClosing | kTextFormatQuad)) == kTextFormatQuad)
        {
            if (!EmitQuad(i))
                return false;
            ++i;
        }
        while (i < from + tag.length && i < m_CharacterLimit)
        {
            WriteEmptyQuad(i, m_X, m_Y);
            m_CursorPositions[size_t(i)] = Vector2f(m_X, m_Y);
            m_CharacterWidths[size_t(i)] = 0.0f;
            m_CharacterSizes[size_t(i)] = 0.0f;
            ++i;
        }
        ++m_NextTag;
    }
    // Set after the tags, and for line ends too, so that an empty line takes its height from the
    // format in force.
    m_CharacterSizes[size_t(i)] = static_cast<float>(m_Formats.Top().size);
    return true;
}

bool TextLayoutBuilder::EmitQuad(int32_t i)
{
    const TextFormat& format = m_Formats.Top();
    float h = Snap(static_cast<float>(format.size));
    if (h == 0.0f)
        h = Snap(m_Font.m_FontSize != 0 ? static_cast<float>(m_Font.m_FontSize) : m_Font.GetCore().m_Ascent);
    // A quad of height 0 in texture space has no aspect: it gets no width
    // rather than an infinite one.
    const float w = format.quadHeight != 0.0f ? Snap(h * format.quadWidth / format.quadHeight) : 0.0f;
    const float x = m_X, y = m_Y;
    UIVertex* v = &m_Vertices[size_t(4 * i)];
    // The quad stands on the baseline y and reaches up to y - h, since layout y grows downward;
    // its upper vertices take the larger v.
    v[0].position = Vector3f(x, y - h, m_Z);
    v[0].uv0 = Vector2f(format.quadX, format.quadY + format.quadHeight);
    v[1].position = Vector3f(x + w, y - h, m_Z);
    v[1].uv0 = Vector2f(format.quadX + format.quadWidth, format.quadY + format.quadHeight);
    v[2].position = Vector3f(x + w, y, m_Z);
    v[2].uv0 = Vector2f(format.quadX + format.quadWidth, format.quadY);
    v[3].position = Vector3f(x, y, m_Z);
    v[3].uv0 = Vector2f(format.quadX, format.quadY);
    for (int32_t k = 0; k < 4; ++k)
        v[k].colour = format.colour;
    m_VertexWrite = std::max(m_VertexWrite, 4 * (i + 1));
    AddTriangles(i);
    m_CursorPositions[size_t(i)] = Vector2f(x, y);
    m_CharacterWidths[size_t(i)] = w;
    m_CharacterSizes[size_t(i)] = h;
    if (m_PendingSeparators >= 1)
    {
        m_PendingSeparators = 0;
        m_WordStart = i;
        m_WordStartX = x;
    }
    if (m_Settings.wrapWidth > 0.0f && x + w > m_Settings.wrapWidth && !Wrap(i))
        return false;
    m_WordWidth += w;
    m_X += w;
    m_LineWidth += w;
    // Keeps the next glyph from kerning against the letter before the quad.
    m_PreviousChar = 0;
    return true;
}

bool TextLayoutBuilder::Glyph(int32_t i, uint16_t ch)
{
    const TextFormat& format = m_Formats.Top();
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(ch, format.size, format.style, vert, uv, flipped, m_Error, m_Settings.snapUnit);
    const float a = Snap(m_Font.GetCharacterAdvance(ch, format.size, format.style, m_Error, m_Settings.snapUnit));
    m_CharacterWidths[size_t(i)] = a;
    // A glyph without an image takes its advance as width, so alignment to glyph bounds still sees
    // its extent.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    float X0 = Snap(vert.x), X1 = Snap(vert.x + vert.width);
    float Y0 = Snap(-vert.y), Y1 = Snap(-(vert.y + vert.height));

    const FontCore& core = m_Font.GetCore();
    if (!core.m_KerningValues.empty() && m_PreviousChar != -1)
    {
        if (const KerningPair* pair = core.m_KerningValues.Find(static_cast<uint16_t>(m_PreviousChar), ch))
        {
            // The pair value belongs to the font's own size: -2 in a size 16 font is -4 at size
            // 32. The pen moves before x is read below, so this glyph itself is shifted.
            float k = pair->value;
            if (m_Settings.baseSize != 0 && format.size != 0 && m_Font.m_FontSize != 0)
                k *= static_cast<float>(format.size) / static_cast<float>(m_Font.m_FontSize);
            k = Snap(k);
            m_X += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }
    if (core.m_CharacterPadding == 0)
    {
        if (Texture* texture = ObjectCast<Texture>(ResolveInstanceID(m_Font.GetTexture())))
        {
            // Without padding in the atlas, the quad grows by half a pixel on each side (0.25 at 2
            // units) and its atlas rectangle by half a texel.
            const float t = 0.5f / m_Settings.snapUnit;
            X0 -= t;
            X1 += t;
            Y0 -= t;
            Y1 += t;
            const float texWidth = static_cast<float>(std::max(texture->GetDataWidth(), 1));
            const float texHeight = static_cast<float>(std::max(texture->GetDataHeight(), 1));
            // The sign follows the extent, so a mirrored rectangle also grows outward. In a
            // texture 256 wide, x moves by 1/512 and the width grows by 1/256.
            const float du = (uv.width < 0.0f ? -1.0f : 1.0f) / texWidth;
            const float dv = (uv.height < 0.0f ? -1.0f : 1.0f) / texHeight;
            uv.x -= du / 2.0f;
            uv.width += du;
            uv.y -= dv / 2.0f;
            uv.height += dv;
        }
    }
    const float x = m_X, y = m_Y;
    UIVertex* v = &m_Vertices[size_t(4 * i)];
    v[0].position = Vector3f(x + X0, y + Y0, m_Z);
    v[1].position = Vector3f(x + X1, y + Y0, m_Z);
    v[2].position = Vector3f(x + X1, y + Y1, m_Z);
    v[3].position = Vector3f(x + X0, y + Y1, m_Z);
    if (!flipped)
    {
        v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[3].uv0 = Vector2f(uv.x, uv.y);
    }
    else
    {
        // The glyph lies turned in the atlas: along the quad's upper edge, from v[0] to v[1], u
        // stays fixed and v runs.
        v[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[3].uv0 = Vector2f(uv.x, uv.y);
    }
    for (int32_t k = 0; k < 4; ++k)
        v[k].colour = format.colour;
    m_VertexWrite = std::max(m_VertexWrite, 4 * (i + 1));
    AddTriangles(i);
    // The first visible character after separators begins a word; Wrap takes its pen position off
    // when the word moves down.
    if (m_PendingSeparators >= 1)
    {
        m_PendingSeparators = 0;
        m_WordStart = i;
        m_WordStartX = x;
    }
    // The quad is written before this test because Wrap moves characters up to and including i.
    // The advance is added afterwards, to the pen of the new line. A word that ends exactly at
    // wrapWidth stays.
    if (m_Settings.wrapWidth > 0.0f && x + a > m_Settings.wrapWidth && !Wrap(i))
        return false;
    m_WordWidth += a;
    m_X += a;
    m_LineWidth += a;
    m_PreviousChar = ch;
    return true;
}

// A space never wraps by itself: it may hang over the width, and the next visible character is the
// one that moves down.
void TextLayoutBuilder::Space(int32_t i)
{
    const TextFormat& format = m_Formats.Top();
    const float a = Snap(m_Font.GetCharacterAdvance(' ', format.size, format.style, m_Error, m_Settings.snapUnit));
    m_CharacterWidths[size_t(i)] = a;
    UIVertex* v = &m_Vertices[size_t(4 * i)];
    v[0].position = v[3].position = Vector3f(m_X, m_Y, m_Z);
    v[1].position = v[2].position = Vector3f(m_X + a, m_Y, m_Z);
    for (int32_t k = 0; k < 4; ++k)
    {
        v[k].colour = format.colour;
        v[k].uv0 = Vector2f(0.0f, 0.0f);
    }
    m_VertexWrite = std::max(m_VertexWrite, 4 * (i + 1));
    // Only the first space of a run marks the line's end, so a wrapped line is aligned without the
    // spaces after it.
    if (m_PendingSeparators == 0)
        m_LineEnd = i - 1;
    ++m_PendingSeparators;
    m_LineWidth += a;
    m_WordWidth = 0.0f;
    m_X += a;
}

bool TextLayoutBuilder::Tab(int32_t i)
{
    if (m_PendingSeparators == 0)
        m_LineEnd = i;
    ++m_PendingSeparators;
    // A tab width of 0 has no stops: the cursor goes to 0 (no division).
    const float n = m_TabWidth != 0 ? std::floor(m_X / static_cast<float>(m_TabWidth)) + 1.0f : 0.0f;
    // The next stop lies strictly to the right: with a tab width of 20, x = 20 and x = 25 both go
    // to 40.
    const float stop = n * static_cast<float>(m_TabWidth);
    const float newX = Snap(stop);
    m_CharacterWidths[size_t(i)] = newX - m_X;
    m_X = newX;
    m_LineWidth = newX;
    WriteEmptyQuad(i, m_X, m_Y);
    m_WordWidth = 0.0f;
    if (m_Settings.wrapWidth > 0.0f && stop > m_Settings.wrapWidth)
        return Wrap(i);
    return true;
}

// The line end belongs to the line it closes, so its size counts in FinishLine and the next line
// starts at i + 1.
bool TextLayoutBuilder::LineEnd(int32_t i)
{
    WriteEmptyQuad(i, m_X, m_Y);
    m_CharacterWidths[size_t(i)] = 0.0f;
    // Measured without the line end but moved with it. An empty line has nothing to measure and
    // stays at x = 0.
    AlignLine(m_LineStart, i - 1, i);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    if (!FinishLine(m_LineStart, i + 1))
        return false;
    m_X = 0.0f;
    m_LineWidth = 0.0f;
    m_PendingSeparators = 0;
    m_LineEnd = m_WordStart = m_LineStart = i + 1;
    return true;
}

// Ends the line before the current word and carries that word down. With letters 10 wide, spaces 5
// and wrapWidth 40, the last B of "AB AB" would end at 45: the second word, begun at x = 25, moves
// to x = 0 and the pen goes from 35 to 10.
bool TextLayoutBuilder::Wrap(int32_t i)
{
    if (m_WordStart == m_LineStart)
    {
        // One word fills the line: it is broken before this character.
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_X;
        m_LineEnd = i - 1;
        // A break inside a word shows in Layout's result, but the layout goes on.
        m_Success = false;
    }
    AlignLine(m_LineStart, m_LineEnd, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    const float yBefore = m_Y;
    if (!FinishLine(m_LineStart, m_WordStart))
        return false;
    // FinishLine has moved only the characters that stay; the carried word needs the same step
    // down.
    MoveCharacters(m_WordStart, i, -m_WordStartX, m_Y - yBefore);
    m_X -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordStart;
    m_WordStartX = 0.0f;
    m_LineEnd = m_WordStart;
    return true;
}

// Characters first to last are measured, first to end are moved, so separators after last go along
// without counting. A line from 0 to 30 moves by 0, -15 or -30 for alignments 0, 1 and 2.
void TextLayoutBuilder::AlignLine(int32_t first, int32_t last, int32_t end)
{
    if (last < first)
        return;
    const float left =
        m_Settings.alignToGlyphBounds ? m_Vertices[size_t(4 * first)].position.x : m_CursorPositions[size_t(first)].x;
    const float right = m_Settings.alignToGlyphBounds
                            ? m_Vertices[size_t(4 * last + 1)].position.x
                            : m_CursorPositions[size_t(last)].x + m_CharacterWidths[size_t(last)];
    float dx = 0.0f;
    switch (m_Settings.alignment)
    {
    case 0:
        dx = -Snap(left);
        break;
    case 1:
        dx = -Snap((left + right) / 2.0f);
        break;
    case 2:
        dx = -Snap(right);
        break;
    default:
        return;
    }
    MoveCharacters(first, end, dx, 0.0f);
}

// Characters first to end - 1 still sit on the previous baseline. The largest size among them
// fixes the line's metrics and with them the step down; false means that the line was cut off at
// the height limit.
bool TextLayoutBuilder::FinishLine(int32_t first, int32_t end)
{
    float largest = 0.0f;
    for (int32_t c = first; c < end && c <= m_CharacterLimit; ++c)
        largest = std::max(largest, m_CharacterSizes[size_t(c)]);
    const float s = std::trunc(largest);
    const FontCore& core = m_Font.GetCore();
    const float ascent = Snap(Scaled(core.m_Ascent, s));
    const float descent = Snap(Scaled(core.m_Descent, s));
    const float lineHeight = Snap(Scaled(m_Font.m_LineSpacing, s));
    const float leading = lineHeight - (ascent - descent);
    // With ascent 12, descent -4 and line spacing 20 the leading is 4: the first baseline is at
    // 12, the second 4 + 12 + 4 = 20 lower, at 32.
    const float advance =
        m_LineFinished ? Snap(m_Settings.lineSpacing * (leading + ascent - m_PreviousDescent)) : Snap(ascent);
    MoveCharacters(first, end - 1, 0.0f, advance);
    m_Y += advance;
    // The line's lower edge is tested: baseline 32 with descent -4 needs a limit of at least 36.
    if (m_Y - descent > m_Settings.heightLimit)
    {
        m_Success = false;
        if (!m_Settings.keepGoingPastLimit)
        {
            // With first = 5, quad 5 stays: 24 vertices remain, triangles that use index 20 or
            // above go, and the per-character arrays keep 5 entries.
            m_VertexWrite = std::min(m_VertexWrite, 4 * (first + 1));
            // The cut characters' triangles go with them, also those of the
            // quad kept as the last one (it now stands for the line end),
            // so that no index reaches past the vertices written.
            const int32_t kept = 4 * first;
            for (std::vector<uint16_t>& list : m_Indices)
            {
                size_t write = 0;
                for (size_t t = 0; t + 3 <= list.size(); t += 3)
                {
                    if (list[t] < kept && list[t + 1] < kept && list[t + 2] < kept)
                    {
                        list[write++] = list[t];
                        list[write++] = list[t + 1];
                        list[write++] = list[t + 2];
                    }
                }
                list.resize(write);
            }
            m_CursorPositions.resize(size_t(first));
            m_CharacterWidths.resize(size_t(first));
            m_CharacterSizes.resize(size_t(first));
            return false;
        }
    }
    if (m_Settings.alignToGlyphBounds)
    {
        for (int32_t c = first; c < end && c <= m_CharacterLimit; ++c)
        {
            for (int32_t k = 0; k < 4; ++k)
            {
                const float y = m_Vertices[size_t(4 * c + k)].position.y;
                m_TopY = std::min(m_TopY, y);
                m_BottomY = std::max(m_BottomY, y);
            }
        }
    }
    else
    {
        m_TopY = std::min(m_TopY, m_Y - ascent);
        m_BottomY = std::max(m_BottomY, m_Y - descent);
    }
    m_PreviousDescent = descent;
    m_LineFinished = true;
    UILineInfo line;
    line.startCharIdx = first;
    line.height = static_cast<int32_t>(Scaled(m_Font.m_LineSpacing, s));
    line.topY = m_Y - ascent;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

// False does not always mean cut output: a broken word, or a height overrun with
// keepGoingPastLimit, also gives false after the whole text is laid out.
bool TextLayoutBuilder::Layout(uint32_t* error)
{
    m_Error = error;
    // The index one past the text is laid out as a line feed, so the last line is finished like
    // the others.
    for (int32_t i = 0; i <= m_CharacterLimit; ++i)
    {
        if (!ApplyTagsAt(i))
            return false;
        const uint16_t ch = i < m_CharacterLimit ? m_Text[size_t(i)] : uint16_t(10);
        const float ascent = Snap(Scaled(m_Font.GetCore().m_Ascent, static_cast<float>(m_Formats.Top().size)));
        // Not yet the final place: on a first line with ascent 12 this is y = -12, and
        // FinishLine's step of 12 brings it to 0.
        m_CursorPositions[size_t(i)] = Vector2f(m_X, m_Y - ascent);
        switch (ch)
        {
        case 9:
            if (!Tab(i))
                return false;
            break;
        case 32:
            Space(i);
            break;
        case 10:
            if (!LineEnd(i))
                return m_Success;
            break;
        default:
            if (!Glyph(i, ch))
                return false;
            break;
        }
    }
    return m_Success;
}

// Valid once a line is finished, as m_TopY starts at the largest float. A widest line of 30 spans
// 0 to 30, -15 to 15 or -30 to 0 for alignments 0, 1 and 2.
Rectf TextLayoutBuilder::GetExtents() const
{
    const float top = Snap(m_TopY);
    const float bottom = Snap(m_BottomY);
    Rectf rect(0.0f, top, Snap(m_WidestLine), bottom - top);
    switch (m_Settings.alignment)
    {
    case 0:
        break;
    case 1:
        rect.x = -Snap(m_WidestLine / 2.0f);
        break;
    case 2:
        rect.width = std::fabs(Snap(m_WidestLine));
        rect.x = -rect.width;
        break;
    default:
        rect.x = 0.0f;
        rect.width = 0.0f;
        break;
    }
    return rect;
}
} // namespace TextRendering
