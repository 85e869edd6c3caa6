/*
 * Turns a text and its settings into a mesh and keeps the result in a process-wide list, so that
 * an equal request later gets the same generator back. Get normalises the settings, searches the
 * list linearly and, on a miss, fills a new generator, runs Generate and appends it. Generate lays
 * the text out and stores mesh, rectangle and cursor positions; the cursor queries work from those
 * stored positions plus an anchor offset for the caller's rectangle. Get also stamps the frame by
 * which GarbageCollect picks what to destroy. The list owns the generators, so a returned pointer
 * must not be kept across a collection or a Flush.
 */
#include "Runtime/textrendering/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextFrameClock.h"
#include "Runtime/textrendering/TextLayout.h"

namespace TextRendering
{
namespace
{
// Position, colour and the first texture coordinate.
constexpr uint32_t kTextMeshChannelMask = 13;
// 65532 is 4 * 16383: a cut at this limit falls between two quads, and each vertex left can be
// reached by a 16-bit index.
constexpr uint32_t kTextMeshMaxVertices = 65532;
constexpr uint32_t kTextMeshHideFlags = 61;

// Made by the first Get and kept from then on. The functions that only clean up or count test for
// null instead of creating it.
std::vector<TextMeshGenerator*>* s_TextMeshGenerators = nullptr;
int64_t s_TextMeshGenerations = 0;

std::vector<TextMeshGenerator*>& TextMeshGeneratorCache()
{
    if (s_TextMeshGenerators == nullptr)
        s_TextMeshGenerators = new std::vector<TextMeshGenerator*>();
    return *s_TextMeshGenerators;
}

int32_t TextAnchorColumn(int32_t anchor)
{
    // Anchors 0 to 8 count a 3 by 3 grid row by row, so the remainder is the column: anchor 5
    // gives 5 % 3 = 2, the right one. Other values fall back to the left column.
    return anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
}
} // namespace

TextMeshGenerator::~TextMeshGenerator()
{
    // If the mesh was already destroyed from outside, m_Mesh dangles and must not be destroyed a
    // second time.
    if (HasLiveMesh())
        DestroyObject(m_Mesh);
}

bool TextMeshGenerator::HasLiveMesh() const
{
    // A stale pointer cannot be asked whether its object lives, so the ID is looked up and the
    // object found is compared with the pointer; m_Mesh itself is not dereferenced.
    return m_Mesh != nullptr && FindInstanceIDInMemory(m_MeshID) == m_Mesh;
}

Mesh* TextMeshGenerator::GetMesh() const
{
    return HasLiveMesh() ? m_Mesh : nullptr;
}

TextMeshGenerator* TextMeshGenerator::Get(const uint16_t* text, int32_t length, Font* font, int32_t anchor,
                                          int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 colour,
                                          int32_t fontSize, float wrapWidth, float tabSize, float lineSpacing,
                                          float snapUnit, int32_t fontStyle)
{
    // Replaced before the key is built, so a null font and the built-in font passed explicitly
    // share their cache entries.
    if (font == nullptr)
        font = GetBuiltinFont();
    length = std::max(length, 0);
    const bool dynamic = font != nullptr && font->IsDynamic();
    // A font that is not dynamic ignores size and style, so both are keyed as 0 and requests that
    // differ only there find the same layout.
    const int32_t size = dynamic ? std::min(fontSize, kMaxFontSize) : 0;
    const int32_t style = dynamic ? fontStyle : 0;
    // Resolved before the search, so that anchor 5 with alignment 3 is stored, and found again, as
    // alignment 2.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = TextAnchorColumn(anchor);
    const InstanceID fontID = font != nullptr ? font->GetInstanceID() : 0;

    for (TextMeshGenerator* generator : TextMeshGeneratorCache())
    {
        if (generator->m_Font != fontID)
            continue;
        if (anchor != 9 && (generator->m_Anchor != anchor || generator->m_Alignment != alignment))
            continue;
        // The floats are compared exactly: a width that differs by a rounding error gets an entry
        // of its own.
        if (generator->m_WrapWidth != wrapWidth || generator->m_TabSize != tabSize ||
            generator->m_LineSpacing != lineSpacing)
            continue;
        if (generator->m_FontSize != size || generator->m_SnapUnit != snapUnit || generator->m_FontStyle != style ||
            generator->m_RichText != richText || generator->m_PixelCorrect != pixelCorrect)
            continue;
        const ColorRGBA32& c = generator->m_Colour;
        if (c.r != colour.r || c.g != colour.g || c.b != colour.b || c.a != colour.a)
            continue;
        // The lengths must be compared first, because std::equal reads as many characters from
        // text as m_Text holds. The text comes last, so a differing setting spares the comparison
        // of characters.
        if (generator->m_Text.size() != size_t(length) ||
            !std::equal(generator->m_Text.begin(), generator->m_Text.end(), text))
            continue;
        // A layout whose mesh was destroyed under it is made again rather
        // than handed out with the dead mesh.
        if (!generator->HasLiveMesh())
            generator->Generate();
        generator->m_LastUsedFrame = GetTextFrameCount();
        return generator;
    }

    // Stands after the search, so a text served from the cache does not repeat the warning on each
    // call.
    if (!dynamic && (fontSize != 0 || fontStyle != 0))
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Font size and style overrides are only supported for dynamic fonts.");
    auto* generator = new TextMeshGenerator();
    generator->m_Font = fontID;
    // The wildcard is stored as anchor 0, which gives GetRawTextOffset a real row and column to
    // work with.
    generator->m_Anchor = anchor == 9 ? 0 : anchor;
    generator->m_Alignment = alignment;
    generator->m_PixelCorrect = pixelCorrect;
    generator->m_WrapWidth = wrapWidth;
    generator->m_TabSize = tabSize;
    generator->m_LineSpacing = lineSpacing;
    generator->m_RichText = richText;
    generator->m_FontSize = size;
    generator->m_SnapUnit = snapUnit;
    generator->m_FontStyle = style;
    generator->m_Colour = colour;
    generator->m_Text.assign(text, text + length);
    // Generate reads its input from the members alone, so it has to run after all the settings
    // above are stored.
    generator->Generate();
    generator->m_LastUsedFrame = GetTextFrameCount();
    TextMeshGeneratorCache().push_back(generator);
    return generator;
}

void TextMeshGenerator::Generate()
{
    ++s_TextMeshGenerations;
    const int32_t length = static_cast<int32_t>(m_Text.size());
    // Four vertices for each character and one quad more: 3 characters give 16 entries. The size
    // is read again after the layout, which works on this same vector.
    std::vector<UIVertex> vertices(size_t(length) * 4 + 4);
    if (!HasLiveMesh())
    {
        m_Mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // With m_Mesh null HasLiveMesh stays false, so the next Get that finds this entry tries to
        // generate it again.
        if (m_Mesh == nullptr)
            return;
        m_MeshID = m_Mesh->GetInstanceID();
        m_Mesh->Reset();
        m_Mesh->OnLoaded(4);
        m_Mesh->SetHideFlags(kTextMeshHideFlags);
    }
    else
    {
        m_Mesh->Clear(true);
    }
    // The font is kept by ID because it can be destroyed while the layout is cached. The mesh then
    // stays empty.
    Font* font = static_cast<Font*>(ResolveInstanceID(m_Font));
    if (font == nullptr)
    {
        m_Rect = Rectf();
        // There is one position before each character and one after the last, so 3 characters need
        // 4 entries, here all zero. Cursor queries thus still find a valid index.
        m_CursorPositions.assign(size_t(length) + 1, Vector2f(0.0f, 0.0f));
        return;
    }
    TextLayoutSettings settings;
    settings.baseSize = m_FontSize;
    settings.wrapWidth = m_WrapWidth;
    settings.richText = m_RichText;
    settings.style = m_FontStyle;
    settings.lineSpacing = m_LineSpacing;
    settings.snapUnit = m_SnapUnit;
    settings.alignment = m_Alignment;
    settings.tabSize = TextIntFromFloat(m_TabSize);
    settings.pixelSnapping = m_PixelCorrect;
    TextLayoutBuilder builder(m_Text.data(), length, *font, m_Colour, settings, vertices);
    builder.Prepare();
    builder.Layout();
    m_Rect = builder.GetExtents();

    // The layout's output is cut to whole quads within the limit; up to 16383 quads pass
    // unchanged.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(vertices.size()), kTextMeshMaxVertices);
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colours(count);
    std::vector<float> uvs(size_t(count) * 2);
    for (uint32_t v = 0; v < count; ++v)
    {
        positions[v] = vertices[v].position;
        colours[v] = vertices[v].colour;
        uvs[2 * v] = vertices[v].uv0.x;
        uvs[2 * v + 1] = vertices[v].uv0.y;
    }
    m_Mesh->SetVertexCountAndChannels(count, kTextMeshChannelMask);
    m_Mesh->SetVertices(positions.data(), count);
    m_Mesh->SetColors32(colours.data(), count);
    m_Mesh->SetUV(0, uvs.data(), 2, count);
    const int32_t materials = builder.GetMaterialCount();
    m_Mesh->SetSubMeshCount(static_cast<uint32_t>(materials), false);
    for (int32_t m = 0; m < materials; ++m)
    {
        const std::vector<uint16_t>& indices = builder.GetIndices(m);
        // A material without indices keeps an empty submesh, so submesh m still belongs to
        // material m.
        if (!indices.empty())
            m_Mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(m),
                               kPrimitiveTriangles, kMeshIndices16Bit | kMeshDontComputeSubMeshBounds);
    }
    // The box takes a centre and half sizes: x 10 with width 40 gives centre 30 and half size 20.
    // It comes from the layout rectangle, since the submeshes were set without computing bounds.
    m_Mesh->SetLocalAABB(AABB(Vector3f(m_Rect.x + m_Rect.width / 2.0f, m_Rect.y + m_Rect.height / 2.0f, 0.0f),
                              Vector3f(m_Rect.width / 2.0f, m_Rect.height / 2.0f, 0.0f)));
    m_Mesh->MarkChanged(kTextMeshChannelMask, true);
    m_CursorPositions = builder.GetCursorPositions();
}

// Gives the shift from layout space into rect. Only the height of the text is subtracted, not its
// width: in a rectangle at (10, 20) of size 100 by 50, a text 10 high with anchor 5 gets x = 10 +
// 100 = 110 and y = (20 + 70 - 10) / 2 = 40.
Vector2f TextMeshGenerator::GetRawTextOffset(const Rectf& rect) const
{
    const float h = m_Rect.height;
    Vector2f offset(0.0f, 0.0f);
    if (m_Anchor < 0 || m_Anchor > 8)
        return offset;
    switch (m_Anchor % 3)
    {
    case 0:
        offset.x = rect.x;
        break;
    case 1:
        offset.x = rect.x + rect.width / 2.0f;
        break;
    default:
        offset.x = rect.x + rect.width;
        break;
    }
    switch (m_Anchor / 3)
    {
    case 0:
        offset.y = rect.y;
        break;
    case 1:
        offset.y = (rect.y + (rect.y + rect.height) - h) / 2.0f;
        break;
    default:
        offset.y = rect.y + rect.height - h;
        break;
    }
    if (m_PixelCorrect)
    {
        // Adding a half and rounding down sends halves upwards for negative values too: -2.5
        // becomes -2.
        offset.x = std::floor(offset.x + 0.5f);
        offset.y = std::floor(offset.y + 0.5f);
    }
    return offset;
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    if (m_CursorPositions.empty())
        return GetRawTextOffset(rect);
    if (index < 0)
        index = 0;
    // An index equal to the length is valid and means the position after the last character.
    index = std::min(index, static_cast<int32_t>(m_Text.size()));
    // First true at index 16383, where 16383 * 4 + 4 = 65536; from there kTextMaxCharacters limits
    // the index as well. The 64-bit product cannot overflow.
    if (int64_t(index) * 4 + 4 >= 65536)
        index = std::min(index, kTextMaxCharacters);
    // A layout cut at a height limit holds fewer positions than characters.
    index = std::min(index, static_cast<int32_t>(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetRawTextOffset(rect);
    const Vector2f& c = m_CursorPositions[size_t(index)];
    return Vector2f(c.x + offset.x, c.y + offset.y);
}

// Binary search over the cursor positions. It relies on their reading order: y grows from line to
// line and x grows within a line.
int32_t TextMeshGenerator::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    const int32_t n = static_cast<int32_t>(m_CursorPositions.size());
    if (n == 0)
        return 0;
    const Vector2f offset = GetRawTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    float lh = 0.0f;
    const Font* font = static_cast<const Font*>(ResolveInstanceID(m_Font));
    if (font != nullptr)
    {
        lh = font->m_LineSpacing;
        // The font's spacing belongs to its own size and is scaled to the requested one: spacing
        // 20 at size 16 becomes 20 * 32 / 16 = 40 at size 32.
        if (m_FontSize != 0 && font->m_FontSize != 0)
            lh = font->m_LineSpacing * std::min(m_FontSize, kMaxFontSize) / static_cast<float>(font->m_FontSize);
    }
    if (m_PixelCorrect)
        lh = std::floor(lh + 0.5f);
    int32_t lo = 0, hi = n - 1, answer = n - 1;
    // lo <= hi holds on each pass, because the range is narrowed only after the test that
    // something is left of it.
    while (true)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f& c = m_CursorPositions[size_t(mid)];
        int decision; // 1 below, -1 above, 0 on it
        // A line owns its upper edge but not its lower one: with c.y 20 and a height of 10, y 29
        // is on the line and y 30 is below it.
        if (p.y - lh >= c.y)
            decision = 1;
        else if (p.y < c.y)
            decision = -1;
        else
        {
            const Vector2f& next = m_CursorPositions[size_t(std::min(mid + 1, n - 1))];
            const Vector2f& prev = m_CursorPositions[size_t(std::max(mid - 1, 0))];
            // The border between two positions is halfway: with c.x 10 and the next at 18, points
            // up to 14 belong to this one. A neighbour on another line is replaced by a far value,
            // so a line's ends also catch points well outside the text.
            const float right = (c.x + (next.y == c.y ? next.x : 10000.0f)) / 2.0f;
            const float left = (c.x + (prev.y == c.y ? prev.x : -10000.0f)) / 2.0f;
            if (p.x > right)
                decision = 1;
            else if (p.x < left)
                decision = -1;
            else
                return std::max(mid, 0);
        }
        if (decision > 0)
        {
            // Final only when the range is used up; hi then equals mid, the last position the
            // point lies beyond.
            answer = hi;
            if (mid >= hi)
                break;
            lo = mid + 1;
        }
        else
        {
            // The point lies before mid. For mid 0 this gives -1, which the return below raises to
            // 0.
            answer = mid - 1;
            if (lo >= mid)
                break;
            hi = mid - 1;
        }
    }
    return std::max(answer, 0);
}

void TextMeshGenerator::GarbageCollect()
{
    if (s_TextMeshGenerators == nullptr)
        return;
    std::vector<TextMeshGenerator*>& cache = *s_TextMeshGenerators;
    const int32_t frame = GetTextFrameCount();
    // Runs from the back, so erasing an entry does not move those still to be visited.
    for (size_t i = cache.size(); i-- > 0;)
    {
        // With a lifetime of 5, a layout last used in frame 10 survives frame 15 and goes in frame
        // 16, where 10 < 11.
        if (cache[i]->m_LastUsedFrame < frame - kTextMeshGeneratorLifetime)
        {
            delete cache[i];
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void TextMeshGenerator::Flush()
{
    if (s_TextMeshGenerators == nullptr)
        return;
    std::vector<TextMeshGenerator*>& cache = *s_TextMeshGenerators;
    while (!cache.empty())
    {
        TextMeshGenerator* generator = cache.back();
        // Taken off the list before it is deleted, so the list holds no dead generator while the
        // destructor destroys the mesh.
        cache.pop_back();
        delete generator;
    }
}

size_t TextMeshGenerator::GetCacheSize()
{
    return s_TextMeshGenerators != nullptr ? s_TextMeshGenerators->size() : 0;
}

int64_t TextMeshGenerator::GetGenerationCount()
{
    return s_TextMeshGenerations;
}
} // namespace TextRendering
