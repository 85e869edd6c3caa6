// The mesh builders of the image: whole, nine-slice, tiled and filled, and
// the drawing corners, border fitting and quad appenders they share.
// Positions are in the rectangle transform's local space, texture
// coordinates in the sprite's texture.
#include <algorithm>
#include <cmath>

#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace VeltoEngine::UI
{
namespace
{
// 65000 vertices a mesh, four a tile.
constexpr double kTileBudget = VertexHelper::kMaxVertices / 4.0;

// Used to bring sprite-pixel sides into canvas units: a border of 12 pixels at a ratio of 2
// becomes 6.
Vector4 ImageScaled(Vector4 v, float divisor)
{
    return Vector4(v.x / divisor, v.y / divisor, v.z / divisor, v.w / divisor);
}

// A tile count from a length and a tile size, in double precision so that
// no count or product overflows; an axis without room or without a positive
// tile size gets none.
double ImageTileCount(float length, float tile)
{
    // Written as a negated test so that a NaN tile size also ends here, as it would pass a plain
    // "tile <= 0" check.
    if (!(tile > 0.0f))
        return 0.0;
    // A partial tile counts as a whole one and ImageTile cuts it later: a length of 250 with tiles
    // of 100 gives 2.5, so 3.
    const double count = std::ceil(static_cast<double>(length / tile));
    // A negative length gives a count of zero or less, and a tiny tile can push the quotient to
    // infinity; both become no tiles.
    return std::isfinite(count) && count > 0.0 ? count : 0.0;
}

// Tile index of a row or column from start; the last one is cut at end and
// the far texture coordinate is cut in proportion (it keeps its value for
// uncut tiles).
struct ImageTileSpan
{
    float from;
    float to;
};
// With start 0, end 250 and tile 100, index 2 spans 200 to 300, is cut to 250, and uvFar lands
// halfway between uvMin and uvMax. uvFar is written just for a cut tile, so the caller must set it
// to the full value before the first tile.
ImageTileSpan ImageTile(float start, float end, float tile, int32_t index, float uvMin, float uvMax, float& uvFar)
{
    // Both edges come from the index rather than a running sum, so the end of one tile is the same
    // expression as the start of the next and rounding does not build up along the row.
    const float from = start + static_cast<float>(index) * tile;
    float to = start + static_cast<float>(index + 1) * tile;
    if (to > end)
    {
        // This has to run before the end is moved, because the proportion is taken against the
        // uncut tile length.
        uvFar = uvMin + (uvMax - uvMin) * (end - from) / (to - from);
        to = end;
    }
    return {from, to};
}

// Unclamped: a t outside 0 to 1 runs past the ends. The callers here pass fractions from 0 to 1.
float ImageLerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

// Returns left, bottom, right and top in x, y, z and w, with the sprite's padding left out. A 100
// by 50 sprite with padding 10 left and right, in a 200 by 100 rectangle at the origin, gives the
// fractions 0.1, 0, 0.9 and 1, hence the corners 20, 0, 180 and 100.
Vector4 Image::DrawingCorners(bool keepAspectRatio)
{
    Ref<Sprite> sprite = ShownSprite();
    const bool withSprite = !VeltoEngine::Object::AreEqual(sprite, nullptr);
    const Vector4 p = withSprite ? Sprites::DataUtility::GetPadding(sprite) : Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    const Rect spriteRect = withSprite ? sprite->get_rect() : Rect(0.0f, 0.0f, 0.0f, 0.0f);
    const float sizeX = spriteRect.m_Width;
    const float sizeY = spriteRect.m_Height;
    Rect r = PixelSnappedRect();
    // These rounded sizes are divisors below. The whole and filled builders turn away a missing
    // sprite, or one that rounds to zero on an axis, before they call here.
    const float w = static_cast<float>(Mathf::RoundToIntEven(sizeX));
    const float h = static_cast<float>(Mathf::RoundToIntEven(sizeY));
    const Vector4 n(p.x / w, p.y / h, (w - p.z) / w, (h - p.w) / h);
    if (keepAspectRatio && sizeX * sizeX + sizeY * sizeY > 0.0f)
    {
        const float spriteRatio = sizeX / sizeY;
        const float rectRatio = r.m_Width / r.m_Height;
        const Vector2 pivot = get_RectTransform()->get_pivot();
        // The sprite is wider in shape than the rectangle, so the width stays and the height
        // shrinks. A 200 by 100 sprite in a 100 by 100 rectangle gets a height of 50.
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.m_Height;
            r.m_Height = r.m_Width * (1.0f / spriteRatio);
            // The freed space is shared out by the pivot, so the picture shrinks towards it: with
            // 50 units freed, a pivot of 0 leaves the bottom edge in place, 0.5 lifts it by 25 and
            // 1 by the full 50.
            r.m_YMin += (oldHeight - r.m_Height) * pivot.y;
        }
        else
        {
            const float oldWidth = r.m_Width;
            r.m_Width = r.m_Height * spriteRatio;
            r.m_XMin += (oldWidth - r.m_Width) * pivot.x;
        }
    }
    return Vector4(r.m_XMin + r.m_Width * n.x, r.m_YMin + r.m_Height * n.y, r.m_XMin + r.m_Width * n.z,
                   r.m_YMin + r.m_Height * n.w);
}

// Takes and returns left, bottom, right and top, already in canvas units. Index axis and axis + 2
// are therefore the two opposite borders of one axis, and each axis is fitted by itself.
Vector4 Image::FitBorders(Vector4 border, Rect rect)
{
    const Rect own = get_RectTransform()->get_rect();
    float b[4] = {border.x, border.y, border.z, border.w};
    const float rectSize[2] = {rect.m_Width, rect.m_Height};
    const float ownSize[2] = {own.m_Width, own.m_Height};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // The snapped rectangle may be a little larger than the transform's;
        // the borders follow it.
        if (ownSize[axis] != 0.0f)
        {
            // The factor is the snapped size over the transform's own size, so a border grows or
            // shrinks just as much as snapping changed the rectangle.
            const float k = rectSize[axis] / ownSize[axis];
            b[axis] *= k;
            b[axis + 2] *= k;
        }
        // Borders that do not fit shrink in proportion until they meet.
        const float sum = b[axis] + b[axis + 2];
        // Borders of 30 and 30 in a width of 40 are scaled by two thirds to 20 and 20, leaving no
        // centre. The zero test matters for a rectangle of negative size, where a sum of 0 would
        // pass the second test and then be a divisor.
        if (sum != 0.0f && sum > rectSize[axis])
        {
            const float k = rectSize[axis] / sum;
            b[axis] *= k;
            b[axis + 2] *= k;
        }
    }
    return Vector4(b[0], b[1], b[2], b[3]);
}

// Corners go in as lower left, upper left, upper right, lower right, and the two triangles share
// the diagonal from the first to the third. The sweep code relies on the same corner order.
void Image::AppendQuad(Ref<VertexHelper> helper, Vector2 positionMin, Vector2 positionMax, Color32 colour,
                       Vector2 uvMin, Vector2 uvMax)
{
    // Read before any vertex is added, so the indices point at this quad however many came before
    // it.
    const int32_t n = helper->VertexCount();
    helper->AddVertex(Vector3(positionMin.x, positionMin.y, 0.0f), colour, Vector2(uvMin.x, uvMin.y));
    helper->AddVertex(Vector3(positionMin.x, positionMax.y, 0.0f), colour, Vector2(uvMin.x, uvMax.y));
    helper->AddVertex(Vector3(positionMax.x, positionMax.y, 0.0f), colour, Vector2(uvMax.x, uvMax.y));
    helper->AddVertex(Vector3(positionMax.x, positionMin.y, 0.0f), colour, Vector2(uvMax.x, uvMin.y));
    helper->AddTriangleIndices(n, n + 1, n + 2);
    helper->AddTriangleIndices(n + 2, n + 3, n);
}

// Takes four free corners instead of a minimum and a maximum, because a swept quad is no longer a
// rectangle. The arrays must hold the corners in the order of the other overload; the z of a
// texture coordinate is dropped.
void Image::AppendQuad(Ref<VertexHelper> helper, Ref<Array<Vector3>> positions, Color32 colour, Ref<Array<Vector3>> uvs)
{
    const int32_t n = helper->VertexCount();
    for (int32_t i = 0; i < 4; ++i)
        helper->AddVertex((*positions)[i], colour, Vector2((*uvs)[i].x, (*uvs)[i].y));
    helper->AddTriangleIndices(n, n + 1, n + 2);
    helper->AddTriangleIndices(n + 2, n + 3, n);
}

// The drawing corners divide by the sprite's size rounded to whole pixels;
// a sprite that rounds to nothing draws nothing.
static bool ImageSpriteRoundsToNothing(Ref<Sprite> sprite)
{
    if (VeltoEngine::Object::AreEqual(sprite, nullptr))
        return true;
    const Rect r = sprite->get_rect();
    // One axis is enough to refuse the sprite: a size of 0.4 by 64 rounds to a width of 0, which
    // would become a division by zero in DrawingCorners.
    return Mathf::RoundToIntEven(r.m_Width) == 0 || Mathf::RoundToIntEven(r.m_Height) == 0;
}

void Image::BuildWholeMesh(Ref<VertexHelper> helper, bool keepAspectRatio)
{
    // Cleared before the early return, so an image without a usable sprite ends with an empty mesh
    // instead of its last one. It also lets the triangles below use the fixed indices 0 to 3.
    helper->Clear();
    if (ImageSpriteRoundsToNothing(ShownSprite()))
        return;
    const Vector4 v = DrawingCorners(keepAspectRatio);
    const Vector4 uv = Sprites::DataUtility::GetOuterUV(ShownSprite());
    const Color32 c = Color32::FromColor(get_Color());
    helper->AddVertex(Vector3(v.x, v.y, 0.0f), c, Vector2(uv.x, uv.y));
    helper->AddVertex(Vector3(v.x, v.w, 0.0f), c, Vector2(uv.x, uv.w));
    helper->AddVertex(Vector3(v.z, v.w, 0.0f), c, Vector2(uv.z, uv.w));
    helper->AddVertex(Vector3(v.z, v.y, 0.0f), c, Vector2(uv.z, uv.y));
    helper->AddTriangleIndices(0, 1, 2);
    helper->AddTriangleIndices(2, 3, 0);
}

// Two outer and two inner lines on each axis cut the rectangle into nine cells. The corner cells
// keep the border size, the edge cells stretch along one axis and the centre along both.
void Image::BuildNineSliceMesh(Ref<VertexHelper> helper)
{
    if (!HasSpriteBorder())
    {
        // Without borders there is nothing to hold fixed, so the sprite is stretched whole. The
        // aspect flag is passed as false: nine-slice drawing does not keep proportions.
        BuildWholeMesh(helper, false);
        return;
    }
    Ref<Sprite> sprite = ShownSprite();
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    const Vector4 padding = Sprites::DataUtility::GetPadding(sprite);
    const Vector4 border = sprite->get_border();
    const Rect r = PixelSnappedRect();
    const float ratio = PixelsPerUnitRatio();
    // Borders are converted first and fitted second, since FitBorders compares them with a
    // rectangle in canvas units. Padding is converted but not fitted.
    const Vector4 b = FitBorders(ImageScaled(border, ratio), r);
    const Vector4 p = ImageScaled(padding, ratio);

    // The scratch arrays belong to the class, not to this image, so their contents hold good just
    // for this build; every slot used below is written first.
    StaticFields& statics = Statics<Image>();
    Array<Vector2>& grid = *statics.cornerScratch;
    Array<Vector2>& uvGrid = *statics.uvScratch;
    // Each entry holds an x line and a y line, not a point to draw. With a width of 100 starting
    // at 0, no padding, and borders of 10 left and 20 right, the x lines are 0, 10, 80 and 100.
    grid[0] = Vector2(p.x + r.m_XMin, p.y + r.m_YMin);
    grid[1] = Vector2(b.x + r.m_XMin, b.y + r.m_YMin);
    grid[2] = Vector2(r.m_Width - b.z + r.m_XMin, r.m_Height - b.w + r.m_YMin);
    grid[3] = Vector2(r.m_Width - p.z + r.m_XMin, r.m_Height - p.w + r.m_YMin);
    uvGrid[0] = Vector2(outer.x, outer.y);
    uvGrid[1] = Vector2(inner.x, inner.y);
    uvGrid[2] = Vector2(inner.z, inner.w);
    uvGrid[3] = Vector2(outer.z, outer.w);

    helper->Clear();
    const Color32 c = Color32::FromColor(get_Color());
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
        {
            // Index 1 on both axes is the middle cell; leaving it out gives a frame of eight
            // quads.
            if (!drawCentre && i == 1 && j == 1)
                continue;
            AppendQuad(helper, Vector2(grid[i].x, grid[j].y), Vector2(grid[i + 1].x, grid[j + 1].y), c,
                       Vector2(uvGrid[i].x, uvGrid[j].y), Vector2(uvGrid[i + 1].x, uvGrid[j + 1].y));
        }
}

// Tiles either as geometry, one quad per tile, or as a single quad that lets the texture repeat.
// Geometry is needed when borders must be drawn apart from the centre or when the texture cannot
// repeat the sprite by itself.
void Image::BuildTiledMesh(Ref<VertexHelper> helper)
{
    Ref<Sprite> sprite = ShownSprite();
    const bool withSprite = !VeltoEngine::Object::AreEqual(sprite, nullptr);
    const Vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4 outer = withSprite ? Sprites::DataUtility::GetOuterUV(sprite) : zero;
    const Vector4 inner = withSprite ? Sprites::DataUtility::GetInnerUV(sprite) : zero;
    const Vector4 border = withSprite ? sprite->get_border() : zero;
    const Vector2 spriteSize = withSprite ? sprite->get_rect().GetSize() : Vector2(100.0f, 100.0f);
    const Rect r = PixelSnappedRect();
    const float ratio = PixelsPerUnitRatio();
    // A tile is the sprite's centre without its borders: 64 pixels with borders of 8 on both
    // sides, at a ratio of 1, give tiles 48 wide.
    float tileW = (spriteSize.x - border.x - border.z) / ratio;
    float tileH = (spriteSize.y - border.y - border.w) / ratio;
    const Vector4 b = FitBorders(ImageScaled(border, ratio), r);
    const Vector2 uvMin(inner.x, inner.y);
    const Vector2 uvMax(inner.z, inner.w);
    // These limits are measured from the rectangle's lower left corner; its position is added when
    // the quads are appended.
    const float xMin = b.x;
    const float xMax = r.m_Width - b.z;
    const float yMin = b.y;
    const float yMax = r.m_Height - b.w;
    helper->Clear();
    Vector2 clipped = uvMax;
    // A sprite whose borders use up its whole width has no centre to repeat, so one tile spans the
    // room between them. If that room is zero or less too, the count below becomes 0.
    if (tileW <= 0.0f)
        tileW = xMax - xMin;
    if (tileH <= 0.0f)
        tileH = yMax - yMin;

    const bool hasBorder = HasSpriteBorder();
    const bool repeats = withSprite && !VeltoEngine::Object::AreEqual(sprite->get_texture(), nullptr) &&
                         sprite->get_texture()->get_wrapMode() == 0;
    // Running coordinates past the sprite's own area works just when the texture wraps and the
    // sprite is not packed. A missing sprite needs no tiles and falls through to the single quad.
    if (withSprite && (hasBorder || sprite->get_packed() || !repeats))
    {
        // Counts and their products in double precision: a 32-bit product
        // of two large counts would wrap and slip past the budget.
        double countW = 0.0;
        double countH = 0.0;
        if (drawCentre || hasBorder)
        {
            // With neither centre nor borders both counts stay 0 and nothing is drawn. With
            // borders they are needed even if the centre is off, because the edges repeat in step
            // with the centre tiles.
            countW = ImageTileCount(xMax - xMin, tileW);
            countH = ImageTileCount(yMax - yMin, tileH);
        }
        // Without borders, an axis without tiles leaves nothing to draw on
        // the other (whose count may be too large for an integer).
        if (!hasBorder && (countW == 0.0 || countH == 0.0))
        {
            countW = 0.0;
            countH = 0.0;
        }
        const Ref<VeltoEngine::Object> self(this);
        const auto tooMany = [&]()
        {
            Debug::LogAsErrorWithContext(UIText("Too many tiles on the image " +
                                                get_gameObject()->get_name()->ToUtf8() +
                                                "; the tiles are made larger to stay within the 65000 vertices of "
                                                "a mesh."),
                                         self);
        };
        if (drawCentre)
        {
            // Borders add one column on each side and one row above and below, so they count as
            // two more tiles per axis.
            const double extra = hasBorder ? 2.0 : 0.0;
            if (4.0 * (countW + extra) * (countH + extra) > VertexHelper::kMaxVertices)
            {
                // Logged as an error, yet the build goes on with larger tiles. For 200 by 200
                // tiles without borders the scale is the square root of 16250 / 40000, about
                // 0.637, which leaves 127 on each axis, or 16129 tiles.
                tooMany();
                // The same tile count ratio on each axis within the budget.
                const double scale = std::sqrt(kTileBudget / ((countW + extra) * (countH + extra)));
                const bool hadW = countW > 0.0;
                const bool hadH = countH > 0.0;
                countW = std::floor((countW + extra) * scale - extra);
                countH = std::floor((countH + extra) * scale - extra);
                countW = hadW ? std::max(countW, 1.0) : 0.0;
                countH = hadH ? std::max(countH, 1.0) : 0.0;
                countH = std::min(countH, std::floor(kTileBudget / (countW + extra) - extra));
                countH = hadH ? std::max(countH, 0.0) : 0.0;
                // The tile size follows the new count, so the tiles still fill the room: 1000
                // units over 127 tiles are about 7.87 each.
                if (countW > 0.0)
                    tileW = (xMax - xMin) / static_cast<float>(countW);
                if (countH > 0.0)
                    tileH = (yMax - yMin) / static_cast<float>(countH);
            }
        }
        else if (hasBorder && (countW + countH + 2.0) * 2.0 * 4.0 > VertexHelper::kMaxVertices)
        {
            tooMany();
            // Side tiles only: the two counts share what the four corners leave.
            const double sides = (kTileBudget - 4.0) / 2.0;
            // The corners take 4 of the 16250 quads and each count is drawn on two sides, so the
            // counts may add up to 8123. Counts of 9000 and 3000 become 6092 and 2030; rounding
            // both down keeps the sum within that.
            const double sum = countW + countH;
            countW = std::floor(sides * countW / sum);
            countH = std::floor(sides * countH / sum);
            if (countW > 0.0)
                tileW = (xMax - xMin) / static_cast<float>(countW);
            if (countH > 0.0)
                tileH = (yMax - yMin) / static_cast<float>(countH);
        }
        const int32_t nW = static_cast<int32_t>(countW);
        const int32_t nH = static_cast<int32_t>(countH);
        const Color32 c = Color32::FromColor(get_Color());
        const Vector2 origin(r.m_XMin, r.m_YMin);
        const auto quad = [&](float x1, float y1, float x2, float y2, Vector2 uv1, Vector2 uv2) {
            AppendQuad(helper, Vector2(x1 + origin.x, y1 + origin.y), Vector2(x2 + origin.x, y2 + origin.y), c, uv1,
                       uv2);
        };
        if (drawCentre)
        {
            for (int32_t j = 0; j < nH; ++j)
            {
                const ImageTileSpan row = ImageTile(yMin, yMax, tileH, j, uvMin.y, uvMax.y, clipped.y);
                // The last column of the row before may have cut this coordinate. Without the
                // reset, the full tiles of the next row would show just a part of the sprite. The
                // y value needs no reset, as the cut row is the last.
                clipped.x = uvMax.x;
                for (int32_t i = 0; i < nW; ++i)
                {
                    const ImageTileSpan column = ImageTile(xMin, xMax, tileW, i, uvMin.x, uvMax.x, clipped.x);
                    quad(column.from, row.from, column.to, row.to, uvMin, clipped);
                }
            }
        }
        if (!hasBorder)
            return;
        // The centre loops may have left a cut value behind, and the edges walk the same tiles
        // again from the first.
        clipped = uvMax;
        for (int32_t j = 0; j < nH; ++j)
        {
            const ImageTileSpan row = ImageTile(yMin, yMax, tileH, j, uvMin.y, uvMax.y, clipped.y);
            // The left and right edges: across the border the coordinates run once from outer to
            // inner, while along it they repeat and are cut with the row, so they line up with the
            // centre tiles.
            quad(0.0f, row.from, xMin, row.to, Vector2(outer.x, uvMin.y), Vector2(uvMin.x, clipped.y));
            quad(xMax, row.from, r.m_Width, row.to, Vector2(uvMax.x, uvMin.y), Vector2(outer.z, clipped.y));
        }
        clipped = uvMax;
        for (int32_t i = 0; i < nW; ++i)
        {
            const ImageTileSpan column = ImageTile(xMin, xMax, tileW, i, uvMin.x, uvMax.x, clipped.x);
            quad(column.from, 0.0f, column.to, yMin, Vector2(uvMin.x, outer.y), Vector2(clipped.x, uvMin.y));
            quad(column.from, yMax, column.to, r.m_Height, Vector2(uvMin.x, uvMax.y), Vector2(clipped.x, outer.w));
        }
        // Each corner is one quad, stretched to its fitted border and not repeated.
        quad(0.0f, 0.0f, xMin, yMin, Vector2(outer.x, outer.y), Vector2(uvMin.x, uvMin.y));
        quad(xMax, 0.0f, r.m_Width, yMin, Vector2(uvMax.x, outer.y), Vector2(outer.z, uvMin.y));
        quad(0.0f, yMax, xMin, r.m_Height, Vector2(outer.x, uvMax.y), Vector2(uvMin.x, outer.w));
        quad(xMax, yMax, r.m_Width, r.m_Height, Vector2(uvMax.x, uvMax.y), Vector2(outer.z, outer.w));
        return;
    }
    // The texture repeats by itself: one quad whose coordinates run past 1.
    if (!drawCentre || !(tileW > 0.0f) || !(tileH > 0.0f))
        return;
    // The number of tiles on each axis, fractions included: 250 units with tiles of 100 give 2.5,
    // so coordinates of 0 to 1 become 0 to 2.5 and the last tile is cut by the quad's own edge.
    const Vector2 scale((xMax - xMin) / tileW, (yMax - yMin) / tileH);
    AppendQuad(helper, Vector2(xMin + r.m_XMin, yMin + r.m_YMin), Vector2(xMax + r.m_XMin, yMax + r.m_YMin),
               Color32::FromColor(get_Color()), Vector2(uvMin.x * scale.x, uvMin.y * scale.y),
               Vector2(uvMax.x * scale.x, uvMax.y * scale.y));
}

// Bars shorten the quad, while sweeps cut one, two or four parts of it around a fixed point.
// Positions and texture coordinates get the same cut in each case, so the sprite is uncovered and
// not squeezed.
void Image::BuildFilledMesh(Ref<VertexHelper> helper, bool keepAspectRatio)
{
    helper->Clear();
    if (fillFraction < 0.001f || ImageSpriteRoundsToNothing(ShownSprite()))
        return;
    Vector4 v = DrawingCorners(keepAspectRatio);
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(ShownSprite());
    float tx0 = outer.x;
    float ty0 = outer.y;
    float tx1 = outer.z;
    float ty1 = outer.w;
    const Color32 c = Color32::FromColor(get_Color());
    const float f = fillFraction;
    if (fillShape == FillShape::HorizontalBar)
    {
        if (fillStart == 1)
        {
            // Filling from the far edge moves the near one: from 0 to 200 at a fraction of 0.25
            // the left edge goes to 150, and coordinates of 0 to 1 start at 0.75.
            v.x = v.z - (v.z - v.x) * f;
            tx0 = tx1 - (tx1 - tx0) * f;
        }
        else
        {
            v.z = v.x + (v.z - v.x) * f;
            tx1 = tx0 + (tx1 - tx0) * f;
        }
    }
    else if (fillShape == FillShape::VerticalBar)
    {
        if (fillStart == 1)
        {
            v.y = v.w - (v.w - v.y) * f;
            ty0 = ty1 - (ty1 - ty0) * f;
        }
        else
        {
            v.w = v.y + (v.w - v.y) * f;
            ty1 = ty0 + (ty1 - ty0) * f;
        }
    }
    // Class-wide scratch again. SweepCut changes these arrays in place, so each part must be set
    // afresh before it is cut.
    StaticFields& statics = Statics<Image>();
    Ref<Array<Vector3>> positions = statics.quadPositions;
    Ref<Array<Vector3>> uvs = statics.quadUvs;
    const auto setQuad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
    {
        (*positions)[0] = Vector3(x0, y0, 0.0f);
        (*positions)[1] = Vector3(x0, y1, 0.0f);
        (*positions)[2] = Vector3(x1, y1, 0.0f);
        (*positions)[3] = Vector3(x1, y0, 0.0f);
        (*uvs)[0] = Vector3(u0, v0, 0.0f);
        (*uvs)[1] = Vector3(u0, v1, 0.0f);
        (*uvs)[2] = Vector3(u1, v1, 0.0f);
        (*uvs)[3] = Vector3(u1, v0, 0.0f);
    };
    setQuad(v.x, v.y, v.z, v.w, tx0, ty0, tx1, ty1);
    // A full sweep is the whole quad, and a bar has already been shortened above, so neither needs
    // a cut.
    if (f >= 1.0f || fillShape == FillShape::HorizontalBar || fillShape == FillShape::VerticalBar)
    {
        AppendQuad(helper, positions, c, uvs);
        return;
    }
    // A part of the quad between fractions of its width and height.
    const auto setPart = [&](float fx0, float fx1, float fy0, float fy1)
    {
        setQuad(ImageLerp(v.x, v.z, fx0), ImageLerp(v.y, v.w, fy0), ImageLerp(v.x, v.z, fx1), ImageLerp(v.y, v.w, fy1),
                ImageLerp(tx0, tx1, fx0), ImageLerp(ty0, ty1, fy0), ImageLerp(tx0, tx1, fx1), ImageLerp(ty0, ty1, fy1));
    };
    if (fillShape == FillShape::Sweep90)
    {
        // The whole quad is swept around one of its own corners; the fill start is the index of
        // that corner in the quad's order, 0 being the lower left.
        if (SweepCut(positions, uvs, f, sweepClockwise, fillStart))
            AppendQuad(helper, positions, c, uvs);
    }
    else if (fillShape == FillShape::Sweep180)
    {
        // The pivot is the middle of one edge: 0 bottom, 1 left, 2 top, 3 right. The quad is split
        // there into two halves, each swept by 90 degrees around the corner it has at that middle.
        for (int32_t side = 0; side < 2; ++side)
        {
            const int32_t even = fillStart > 1 ? 1 : 0;
            if (fillStart == 0 || fillStart == 2)
            {
                if (side == even)
                    setPart(0.0f, 0.5f, 0.0f, 1.0f);
                else
                    setPart(0.5f, 1.0f, 0.0f, 1.0f);
            }
            else if (side == even)
                setPart(0.0f, 1.0f, 0.5f, 1.0f);
            else
                setPart(0.0f, 1.0f, 0.0f, 0.5f);
            // Each half takes one half of the fraction. At 0.75 clockwise, side 0 gets 1.5,
            // clamped to 1, and side 1 gets 0.5; counterclockwise the two swap.
            const float amount = Mathf::ClampUnit(sweepClockwise ? f * 2.0f - static_cast<float>(side)
                                                                 : f * 2.0f - static_cast<float>(1 - side));
            if (SweepCut(positions, uvs, amount, sweepClockwise, (side + fillStart + 3) % 4))
                AppendQuad(helper, positions, c, uvs);
        }
    }
    else if (fillShape == FillShape::Sweep360)
    {
        // Quarters run lower left, upper left, upper right, lower right, which is clockwise.
        for (int32_t q = 0; q < 4; ++q)
        {
            const float fx0 = q < 2 ? 0.0f : 0.5f;
            const float fy0 = q == 0 || q == 3 ? 0.0f : 0.5f;
            setPart(fx0, fx0 + 0.5f, fy0, fy0 + 0.5f);
            // The fill start shifts which quarter comes first. At a fraction of 0.6, clockwise
            // from 0, the quarters get 1, 1, 0.4 and 0.
            const int32_t k = (q + fillStart) % 4;
            const float amount = Mathf::ClampUnit(sweepClockwise ? f * 4.0f - static_cast<float>(k)
                                                                 : f * 4.0f - static_cast<float>(3 - k));
            // The corner opposite to the quarter's own index is the one at the centre of the
            // image, so all four sweeps turn around the same point.
            if (SweepCut(positions, uvs, amount, sweepClockwise, (q + 2) % 4))
                AppendQuad(helper, positions, c, uvs);
        }
    }
}

// Cuts a quad to the part swept by amount of a quarter turn around one corner, changing both
// arrays in place. False means nothing is to be drawn, and the arrays are then untouched.
bool Image::SweepCut(Ref<Array<Vector3>> positions, Ref<Array<Vector3>> uvs, float amount, bool invert, int32_t corner)
{
    if (amount < 0.001f)
        return false;
    // Clockwise from corner 0 or 2 starts at a vertical edge, from 1 or 3 at a horizontal one.
    // After this flip, invert means that the filled part lies against the vertical edge, whatever
    // the corner.
    if ((corner & 1) == 1)
        invert = !invert;
    if (!invert && amount > 0.999f)
        return true;
    float a = Mathf::ClampUnit(amount);
    // The angle is measured from the horizontal edge. A part lying against the vertical edge must
    // therefore use the rest: an amount of 0.25 puts the cutting line at 0.75 of the quarter turn.
    if (invert)
        a = 1.0f - a;
    const float angle = a * 1.5707964f;
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    // The same sine and cosine cut both arrays, so every moved corner keeps the texture point that
    // belongs to its new place.
    CutQuadCorner(positions, cosine, sine, invert, corner);
    CutQuadCorner(uvs, cosine, sine, invert, corner);
    return true;
}

// Moves the corners onto the line that leaves the pivot corner at the given angle. Dividing by the
// larger of cosine and sine finds where the line meets the far sides: at 22.5 degrees the ratio is
// about 0.414, so it leaves 41 percent up the far vertical side.
void Image::CutQuadCorner(Ref<Array<Vector3>> points, float cosine, float sine, bool invert, int32_t corner)
{
    Array<Vector3>& p = *points;
    const int32_t i0 = corner;
    const int32_t i1 = (corner + 1) % 4;
    const int32_t i2 = (corner + 2) % 4;
    const int32_t i3 = (corner + 3) % 4;
    float c = cosine;
    float s = sine;
    // At an odd corner the next corner lies beside it horizontally, at an even one vertically, so
    // the two branches do the same work with the neighbours' roles exchanged.
    if ((corner & 1) == 1)
    {
        if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                // The part is narrower than half the quarter here. Two corners end on the same
                // point, so the quad becomes a triangle and its second triangle has no area.
                p[i1].x = Mathf::LerpClamped(p[i0].x, p[i2].x, c);
                p[i2].x = p[i1].x;
            }
        }
        else if (c > s)
        {
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                p[i2].y = Mathf::LerpClamped(p[i0].y, p[i2].y, s);
                p[i3].y = p[i2].y;
            }
        }
        else
        {
            // At exactly half a quarter turn the line passes through the opposite corner, so
            // neither ratio needs a division.
            c = 1.0f;
            s = 1.0f;
        }
        if (!invert)
            p[i3].x = Mathf::LerpClamped(p[i0].x, p[i2].x, c);
        else
            p[i1].y = Mathf::LerpClamped(p[i0].y, p[i2].y, s);
        return;
    }
    if (c > s)
    {
        s /= c;
        c = 1.0f;
        if (!invert)
        {
            p[i1].y = Mathf::LerpClamped(p[i0].y, p[i2].y, s);
            p[i2].y = p[i1].y;
        }
    }
    else if (s > c)
    {
        c /= s;
        s = 1.0f;
        if (invert)
        {
            p[i2].x = Mathf::LerpClamped(p[i0].x, p[i2].x, c);
            p[i3].x = p[i2].x;
        }
    }
    else
    {
        c = 1.0f;
        s = 1.0f;
    }
    if (invert)
        p[i3].y = Mathf::LerpClamped(p[i0].y, p[i2].y, s);
    else
        p[i1].x = Mathf::LerpClamped(p[i0].x, p[i2].x, c);
}
} // namespace VeltoEngine::UI
