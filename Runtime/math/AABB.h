#pragma once
// Axis-aligned boxes and the pure functions that move, compare and measure them.
// Two forms: AABB (centre and non-negative half sizes), used wherever boxes are
// stored, and MinMaxAABB (corners), used where a box grows point by point.
// Nothing here allocates, logs or keeps state; every function may be called
// from any thread.
#include <cstdint>
#include <cstring>
#include <limits>

#include "Runtime/math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent)
        : m_Center(center)
        , m_Extent(extent)
    {
    }

    constexpr Vector3f GetMin() const { return m_Center - m_Extent; }
    constexpr Vector3f GetMax() const { return m_Center + m_Extent; }

    static constexpr AABB Zero() { return AABB(); }

    // False when any of the six floats is an infinity or a NaN (an all-ones
    // exponent); such a box must not reach culling.
    static bool IsFinite(const AABB& box)
    {
        const float values[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z,
                                 box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
        for (float value : values)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            if ((bits & 0x7F800000u) == 0x7F800000u)
                return false;
        }
        return true;
    }
};

static_assert(sizeof(AABB) == 24, "AABB is six packed floats: centre, then extent");

struct MinMaxAABB
{
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Empty by default: min +infinity, max -infinity, so that the first point
    // encapsulated becomes the whole box.
    Vector3f m_Min = Vector3f(kInfinity, kInfinity, kInfinity);
    Vector3f m_Max = Vector3f(-kInfinity, -kInfinity, -kInfinity);

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max)
        : m_Min(min)
        , m_Max(max)
    {
    }
    explicit constexpr MinMaxAABB(const AABB& box)
        : m_Min(box.GetMin())
        , m_Max(box.GetMax())
    {
    }

    void Encapsulate(const Vector3f& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Min[i] = p[i] < m_Min[i] ? p[i] : m_Min[i];
            m_Max[i] = p[i] > m_Max[i] ? p[i] : m_Max[i];
        }
    }
    // True when some axis has min above max (the default box is empty).
    constexpr bool IsEmpty() const { return m_Min.x > m_Max.x || m_Min.y > m_Max.y || m_Min.z > m_Max.z; }
};

// Squared distance from the point to the box; 0 inside or on the boundary.
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);

// Corners in the order (-,-,-), (+,-,-), (-,+,-), (+,+,-), (-,-,+), (+,-,+),
// (-,+,+), (+,+,+) of (x, y, z): x changes fastest.
void GetAABBCorners(const AABB& box, Vector3f (&outCorners)[8]);

// Box transforms treat the matrix as affine: points get no perspective divide.
// The fast form bounds the transformed box through the absolute 3x3 part; the
// slow form transforms the eight corners and gives the same box.
void TransformAxisAlignedBox(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAxisAlignedBoxSlow(const AABB& box, const Matrix4x4f& m, AABB& out);
// An empty box stays empty (its infinite corners would otherwise turn into NaN).
void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
// The box rotated about the origin and then moved by position; the inverse form
// brings a world box back into the frame of that position and rotation. The
// rotation is expected to be of unit length.
void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void InverseTransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                            AABB& out);

// a wholly inside b, shared boundaries included.
bool IsAABBInside(const AABB& a, const AABB& b);
// Boxes that only touch do not intersect; the inclusive form counts them.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Touching boxes overlap.
bool MinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b);
// The shared part of two overlapping boxes; false (out untouched) otherwise.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// The geometric cores of the renderer bounds queries, which fetch the boxes and
// matrices from a game object's renderer and transform. A box whose extent is
// all zero counts as no bounds: out becomes the zero box and the result is false.
bool AcceptRendererBounds(const AABB& bounds, AABB& out);
// The renderer's local box through its own matrix, then into the local space of
// a transform through that transform's world-to-local matrix.
bool RendererBoundsInTransformSpace(const AABB& rendererLocalBounds, const Matrix4x4f& rendererMatrix,
                                    const Matrix4x4f& worldToLocal, AABB& out);
