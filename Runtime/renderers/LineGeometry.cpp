/*
 * Widens an ordered point list into a triangle strip of vertex pairs. ChooseLineBuildMatrices
 * supplies the matrices into and out of the space where widening happens; BuildLineGeometry then
 * allocates one scratch block, has PrepareLinePoints fill it with positions, lengths, sides and
 * miters, and walks the points, passing colour, U and width to EmitLinePointPair. The emitter
 * advances its output pointer without a bounds check, so GetLineVertexCount must match exactly
 * what the emitting functions write. A change to the pairs written for a cap or corner has to be
 * made in both places.
 */
#include "Runtime/renderers/LineGeometry.h"

#include <algorithm>
#include <cmath>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/LineParameters.h"

namespace
{
const float kLinePi = 3.14159265358979323846f;

// Both the vertex count and the build go through this clamp, so they agree for negative or
// oversized settings too.
int32_t LineExtraVertices(int32_t count)
{
    return std::clamp(count, 0, kMaxLineExtraVertices);
}

Vector2f LineRotate(Vector2f v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
}

Vector2f LineNormalize2(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0.0f))
        return Vector2f(0.0f, 0.0f); // a zero-length side stays zero
    return Vector2f(x / length, y / length);
}

// Keeps each view coordinate at least 0.01 away from zero with its sign, so -0.003 becomes -0.01.
float LineSignedMin(float c)
{
    // A zero coordinate becomes +0.01.
    return c < 0.0f ? std::min(c, -0.01f) : std::max(c, 0.01f);
}
} // namespace

// The caller sets the array pointers, count, loop and alignment beforehand; count must be n, or n
// + 3 for a loop.
void PrepareLinePoints(LineBuildScratch& s, const Matrix4x4f& toBuildSpace, const Vector3f* points, int32_t n)
{
    const size_t m = s.count;
    LineWorkPoint* p = s.positions;
    const size_t base = s.loop ? 1 : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const Vector3f v = toBuildSpace.MultiplyPoint3(points[i]);
        p[base + size_t(i)] = {v.x, v.y, v.z, 1.0f};
    }
    if (s.loop)
    {
        // Three points A, B, C become C, A, B, C, A, B. The copies give every emitted point of the
        // loop, including the closing A, a real neighbour on both sides.
        p[0] = p[size_t(n)];
        p[size_t(n) + 1] = p[1];
        p[size_t(n) + 2] = p[2];
    }

    Vector3f remembered;
    bool haveRemembered = false;
    float total = 0.0f;
    for (size_t i = 0; i < m; ++i)
    {
        // Point 0 has no segment before it and borrows the direction of the first one. d runs from
        // point k back to its predecessor.
        const size_t k = std::max<size_t>(i, 1);
        const Vector3f d(p[k - 1].x - p[k].x, p[k - 1].y - p[k].y, p[k - 1].z - p[k].z);
        float length = Magnitude(d);
        // Segments that lead into wrapped copies count as zero, so total is the loop's perimeter
        // with its closing segment counted once.
        if ((!s.loop && i == 0) || (s.loop && (i < 2 || i >= m - 1)))
            length = 0.0f;
        s.segmentLength[i] = length;
        total += length;

        Vector3f direction(1.0f, 0.0f, 0.0f);
        // Segments shorter than 0.001 give no dependable direction. The next segment is tried,
        // then the last usable direction, and finally the x axis, so coincident points do not
        // collapse the strip's width by themselves.
        if (SqrMagnitude(d) >= 1e-6f)
        {
            direction = d;
            remembered = d;
            haveRemembered = true;
        }
        else
        {
            const Vector3f ahead =
                k == m - 1 ? d : Vector3f(p[k].x - p[k + 1].x, p[k].y - p[k + 1].y, p[k].z - p[k + 1].z);
            if (SqrMagnitude(ahead) >= 1e-6f)
            {
                direction = ahead;
                remembered = ahead;
                haveRemembered = true;
            }
            else if (haveRemembered)
            {
                direction = remembered;
            }
        }

        if (s.alignment == kAlignToTransform)
        {
            s.side[i] = LineNormalize2(direction.y, -direction.x);
        }
        else
        {
            // In view space the camera sits at the origin, so the position is also the line of
            // sight. The side is the x and y part of its cross product with the direction, which
            // makes the strip face the camera.
            const float sx = LineSignedMin(p[i].x), sy = LineSignedMin(p[i].y), sz = LineSignedMin(p[i].z);
            s.side[i] = LineNormalize2(sy * direction.z - sz * direction.y, sz * direction.x - sx * direction.z);
        }
    }
    // The lower bound keeps the division by totalLength valid when all points coincide.
    s.totalLength = std::max(total, 1e-6f);

    if (m != 2)
        for (size_t j = 0; j + 2 < m; ++j)
            s.miter[j] = ComputeMiter(Vector2f(-s.side[j + 1].x, -s.side[j + 1].y),
                                      Vector2f(-s.side[j + 2].x, -s.side[j + 2].y));
}

namespace
{
// Fans a half circle around the end point in c + 2 pairs of rim and centre. With c = 1 the rim
// points lie at 0, 90 and 180 degrees with v of 0, 0.5 and 1. Start and end caps turn in opposite
// directions, and the sign of z swaps them.
void EmitRoundCap(const LineBuildScratch& s, LineEmitter& e, size_t i, bool isEnd, float hw)
{
    const LineWorkPoint& p = s.positions[i];
    const int32_t c = s.numCapVertices;
    const bool forward = isEnd == (p.z > 0.0f);
    const float step = (forward ? kLinePi : -kLinePi) / float(c + 1);
    for (int32_t k = 0; k <= c + 1; ++k)
    {
        const Vector2f r = LineRotate(s.side[i], float(k) * step);
        const float rx = p.x + hw * r.x, ry = p.y + hw * r.y;
        const float vr = float(k) / float(c + 1);
        if (forward)
        {
            e.Emit(rx, ry, p.z, vr);
            e.Emit(p.x, p.y, p.z, 0.5f);
        }
        else
        {
            e.Emit(p.x, p.y, p.z, 0.5f);
            e.Emit(rx, ry, p.z, vr);
        }
    }
}

// Holds the inner edge at the miter point and swings the outer edge around it at full width, in c
// + 1 pairs. It needs a joint on both sides of i and c above 0, which EmitLinePointPair ensures.
void EmitRoundCorner(const LineBuildScratch& s, LineEmitter& e, size_t i, float width)
{
    const LineWorkPoint& p = s.positions[i];
    const int32_t c = s.numCornerVertices;
    float a = std::atan2(s.side[i + 1].y, s.side[i + 1].x) - std::atan2(s.side[i].y, s.side[i].x);
    // Brings the turn into the range of half a circle either way. Sides at 170 and -170 degrees
    // differ by -340, which becomes 20; with c = 4 the corner then turns in steps of 5 degrees.
    if (a < -kLinePi)
        a += 2.0f * kLinePi;
    if (a > kLinePi)
        a -= 2.0f * kLinePi;
    float sign = a >= 0.0f ? -1.0f : 1.0f;
    if (p.z > 0.0f)
        sign = -sign;
    const float hw = width * 0.5f;
    const Vector2f& miter = s.miter[i - 1];
    const float ix = p.x + sign * miter.x * hw, iy = p.y + sign * miter.y * hw;
    const float w = sign * width;
    const float step = a / float(c);
    for (int32_t k = 0; k <= c; ++k)
    {
        const Vector2f r = LineRotate(s.side[i], float(k) * step);
        const float rx = ix + w * r.x, ry = iy + w * r.y;
        if (sign > 0.0f)
        {
            e.Emit(ix, iy, p.z, 1.0f);
            e.Emit(rx, ry, p.z, 0.0f);
        }
        else
        {
            e.Emit(rx, ry, p.z, 1.0f);
            e.Emit(ix, iy, p.z, 0.0f);
        }
    }
}
} // namespace

void EmitLinePointPair(const LineBuildScratch& s, LineEmitter& e, size_t i, float width)
{
    const size_t m = s.count;
    const LineWorkPoint& p = s.positions[i];
    const float hw = width * 0.5f;
    if (i == 0 || i >= m - 1)
    {
        // The start cap goes before the end pair and the finishing cap after it, so the strip runs
        // through in order. Loops do not come here, because their emitted points are all interior.
        if (s.numCapVertices > 0 && i == 0)
            EmitRoundCap(s, e, i, false, hw);
        const Vector2f& side = s.side[std::min(m - 1, i + 1)];
        e.Emit(p.x - side.x * hw, p.y - side.y * hw, p.z, 1.0f);
        e.Emit(p.x + side.x * hw, p.y + side.y * hw, p.z, 0.0f);
        if (s.numCapVertices > 0 && i == m - 1)
            EmitRoundCap(s, e, i, true, hw);
        return;
    }
    if (s.numCornerVertices > 0)
    {
        EmitRoundCorner(s, e, i, width);
        return;
    }
    Vector2f o = s.miter[i - 1];
    // Where a neighbouring segment is shorter than half the width, the offset is averaged with
    // that neighbour's miter, so the two joints differ less. The index tests keep miter[i] and
    // miter[i - 2] inside the m - 2 entries.
    if (s.segmentLength[i + 1] < hw && i < m - 2)
        o = Vector2f((o.x + s.miter[i].x) * 0.5f, (o.y + s.miter[i].y) * 0.5f);
    else if (i > 1 && s.segmentLength[i] < hw)
        o = Vector2f((s.miter[i - 2].x + o.x) * 0.5f, (s.miter[i - 2].y + o.y) * 0.5f);
    e.Emit(p.x + o.x * hw, p.y + o.y * hw, p.z, 1.0f);
    e.Emit(p.x - o.x * hw, p.y - o.y * hw, p.z, 0.0f);
}

size_t GetLineVertexCount(int32_t pointCount, int32_t cornerVertices, int32_t capVertices, bool loop)
{
    if (pointCount < 2)
        return 0;
    const size_t n = size_t(pointCount);
    const size_t c = size_t(LineExtraVertices(cornerVertices));
    const size_t q = size_t(LineExtraVertices(capVertices));
    if (loop)
        return 2 * (n + 1) * (c + 1);
    // Each interior point writes c + 1 pairs, each end one pair, and each cap q + 2 pairs. Five
    // points with c = 3 and q = 2 give 10 + 18 + 16 = 44 vertices.
    size_t count = 2 * n + 2 * c * (n - 2);
    if (q >= 1)
        count += 4 * q + 8;
    return count;
}

size_t GetLineVertexCount(int32_t pointCount, const LineParameters& parameters, bool loop)
{
    return GetLineVertexCount(pointCount, parameters.numCornerVertices, parameters.numCapVertices, loop);
}

Vector2f ComputeMiter(Vector2f na, Vector2f nb)
{
    // The slopes below divide 0 by 0 for a zero side; such a joint has no
    // width direction, so its miter is zero rather than NaN.
    if ((na.x == 0.0f && na.y == 0.0f) || (nb.x == 0.0f && nb.y == 0.0f))
        return Vector2f(0.0f, 0.0f);
    // Intersects the two offset edges, written as lines y = c + h * x through na and nb. The clamp
    // turns the infinite slope of a vertical edge into a finite one. For na = (0, 1) and nb = (1,
    // 0) the result is very nearly (1, 1).
    const float ha = std::clamp(na.x / -na.y, -100000.0f, 100000.0f);
    const float hb = std::clamp(-nb.x / nb.y, -100000.0f, 100000.0f);
    Vector2f result = na;
    if (std::fabs(ha - hb) >= 1e-5f)
    {
        const float ca = na.y - ha * na.x;
        const float cb = nb.y - hb * nb.x;
        const float x = (cb - ca) / (ha - hb);
        const float y = ca + ha * x;
        const float dx = na.x - nb.x, dy = na.y - nb.y;
        const float sx = na.x + nb.x, sy = na.y + nb.y;
        // Near-parallel edges make the intersection unstable, so it fades back to na when the
        // sides are almost equal or almost opposite. Sides 0.1 apart give a blend of 0.5.
        const float blend = std::min(std::clamp(50.0f * (dx * dx + dy * dy), 0.0f, 1.0f),
                                     std::clamp(50.0f * (sx * sx + sy * sy), 0.0f, 1.0f));
        result = Vector2f(na.x + (x - na.x) * blend, na.y + (y - na.y) * blend);
    }
    const float lengthSq = result.x * result.x + result.y * result.y;
    if (lengthSq > 16.0f)
    {
        const float scale = 4.0f / std::sqrt(lengthSq);
        result = Vector2f(result.x * scale, result.y * scale);
    }
    return result;
}

void BuildLineGeometry(LineVertex* out, const LineParameters& parameters, const Matrix4x4f& toBuildSpace,
                       const Matrix4x4f& toWorld, const Vector3f* points, int32_t pointCount, bool loop)
{
    if (pointCount < 2 || out == nullptr || points == nullptr)
        return;
    const size_t n = size_t(pointCount);
    // m is at least 2, so miterCount cannot wrap below zero. The four arrays hold floats and can
    // follow one another in a single block without padding.
    const size_t m = loop ? n + 3 : n;
    const size_t miterCount = m - 2;
    const size_t bytes =
        m * sizeof(LineWorkPoint) + m * sizeof(float) + m * sizeof(Vector2f) + miterCount * sizeof(Vector2f);
    uint8_t* block = static_cast<uint8_t*>(VELTO_MALLOC(kMemTempAlloc, bytes));
    if (block == nullptr)
        return;
    LineBuildScratch s;
    s.positions = reinterpret_cast<LineWorkPoint*>(block);
    s.side = reinterpret_cast<Vector2f*>(block + m * sizeof(LineWorkPoint));
    s.miter = s.side + m;
    s.segmentLength = reinterpret_cast<float*>(s.miter + miterCount);
    s.numCornerVertices = LineExtraVertices(parameters.numCornerVertices);
    s.numCapVertices = loop ? 0 : LineExtraVertices(parameters.numCapVertices);
    s.count = m;
    s.alignment = parameters.alignment;
    s.loop = loop;
    s.totalLength = 1e-6f;
    PrepareLinePoints(s, toBuildSpace, points, pointCount);

    const int32_t mode = parameters.textureMode;
    const bool byIndex = mode == kUVStretchByIndex || mode == kUVTileByIndex;
    // These factors undo the normalisation of t: tiling by length makes u the distance travelled,
    // and tiling by index makes it the working point's index.
    const float scale = mode == kUVTileByLength ? s.totalLength : mode == kUVTileByIndex ? float(m - 1) : 1.0f;
    // Jobs sample the shared curve at once: each build keeps its own cache.
    AnimationCurve::Segment cache;
    LineEmitter emitter{out, &toWorld, ColorRGBA32(), 0.0f};
    // A loop emits working points 1 to n + 1, leaving out the wrapped copies at both ends but
    // repeating the first point to close the strip.
    const size_t first = loop ? 1 : 0;
    const size_t last = loop ? n + 1 : n - 1;
    float travelled = 0.0f;
    for (size_t i = first; i <= last; ++i)
    {
        float t;
        if (byIndex)
        {
            t = float(i) / float(m - 1);
        }
        else
        {
            travelled += s.segmentLength[i];
            t = travelled / s.totalLength;
        }
        emitter.u = scale * t;
        // Rounding can carry t slightly past 1, so colour and width use the clamped value while u
        // keeps t as computed.
        const float tc = std::clamp(t, 0.0f, 1.0f);
        emitter.color = parameters.colorGradient.EvaluateColor32(tc);
        const float width = parameters.widthCurve.Sample(tc, &cache) * parameters.widthMultiplier;
        EmitLinePointPair(s, emitter, i, width);
    }
    VELTO_FREE(kMemTempAlloc, block);
}

void ChooseLineBuildMatrices(int32_t alignment, const Matrix4x4f& worldToCamera, const Matrix4x4f& localToWorld,
                             bool pointsAreLocal, Matrix4x4f& toBuildSpace, Matrix4x4f& toWorld)
{
    if (alignment == kAlignToView)
    {
        toBuildSpace = worldToCamera;
        InverseOfAffine(worldToCamera, toWorld);
    }
    else
    {
        toWorld = localToWorld;
        // The transform's Z axis takes the place of its translation before the inverse is taken,
        // so both matrices share that origin and cancel each other out.
        toWorld[12] = localToWorld[8];
        toWorld[13] = localToWorld[9];
        toWorld[14] = localToWorld[10];
        InverseOfAffine(toWorld, toBuildSpace);
    }
    // Must follow the inversions: local points enter through localToWorld, while toWorld still has
    // to undo just the world-to-build part.
    if (pointsAreLocal)
        MultiplyAffine4x4(toBuildSpace, localToWorld, toBuildSpace);
}
