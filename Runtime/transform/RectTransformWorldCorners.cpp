// The rectangle transform's world corners and the cache that keeps them
// between hit tests. A pointer's hit test asks every graphic of a canvas for
// its corners each frame, while UI hierarchies seldom move: composing the
// local-to-world map walks the transform tree, whose slots are cold by then.
//
// Validity rests on the change dispatch: the corners register a system of
// their own for every change kind, and a transform that filled its corners is
// marked interested, so that every write to it or an ancestor (and a new
// parent) sets the system's changed bit on its slot. Filling clears that bit
// again; nobody gathers the system, so a tree keeps the bit in its combined
// mask and may stay in the dispatch's queue, which other systems' gathers pass
// over in one test per tree.
#include <cstdint>
#include <cstring>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformMath.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
// The corners' change system and the dispatch it was registered with; -1
// and null without one.
int32_t s_WorldCornersSystem = -1;
const TransformChangeDispatch* s_WorldCornersDispatch = nullptr;

// A rectangle's local-to-world map: a 3x3 linear part (column-major) and an
// offset, composed in one walk up its parents rather than one per corner.
struct RectToWorld
{
    float linear[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};

    Vector3f Point(float x, float y) const
    {
        return Vector3f(linear[0] * x + linear[3] * y + offset[0], linear[1] * x + linear[4] * y + offset[1],
                        linear[2] * x + linear[5] * y + offset[2]);
    }
};

// Whether the rotation has an x, y or z part: one test of the three bit
// patterns without their signs, so that -0 counts as no part and a NaN as one,
// as the float comparisons would have it.
bool Rotates(const Quaternionf& q)
{
    uint32_t x, y, z;
    std::memcpy(&x, &q.x, sizeof(x));
    std::memcpy(&y, &q.y, sizeof(y));
    std::memcpy(&z, &q.z, sizeof(z));
    return ((x | y | z) & 0x7FFFFFFFu) != 0;
}

// Composes one rotated level (rotation q, scale s, position p) over the
// map of the levels below it.
void ComposeRotatedLevel(RectToWorld& m, const Quaternionf& q, const Vector3f& s, const Vector3f& p)
{
    const Matrix3x3f levelLinear = TransformMath::ScaleColumns(TransformMath::RotationMatrix(q), s);
    RectToWorld composed;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            composed.linear[row + column * 3] = levelLinear.Get(row, 0) * m.linear[column * 3] +
                                                levelLinear.Get(row, 1) * m.linear[1 + column * 3] +
                                                levelLinear.Get(row, 2) * m.linear[2 + column * 3];
        composed.offset[row] = levelLinear.Get(row, 0) * m.offset[0] + levelLinear.Get(row, 1) * m.offset[1] +
                               levelLinear.Get(row, 2) * m.offset[2] + p[row];
    }
    m = composed;
}

// UI levels seldom rotate: a level whose rotation is the identity (no x, y
// or z part, whatever its w) composes as a scale of the rows and an offset,
// which is what the full product gives for it. While no level has rotated
// the map is a diagonal scale and an offset, kept in locals (a walk of a
// deep hierarchy then costs a few multiplies a level, with nothing stored
// and read back between levels).
RectToWorld RectToWorldOf(const TransformTree* tree, int32_t slot)
{
    RectToWorld m;
    if (tree == nullptr)
        return m;
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    // The slots of a hierarchy share one tree: walk its parent array.
    for (; slot >= 0; slot = tree->m_Parents[slot])
    {
        const TransformTRS& trs = tree->m_TRS[slot];
        const Quaternionf& q = trs.m_Rotation;
        if (Rotates(q))
            break;
        const Vector3f& scale = trs.m_Scale;
        const Vector3f& position = trs.m_Position;
        sx *= scale.x;
        sy *= scale.y;
        sz *= scale.z;
        ox = ox * scale.x + position.x;
        oy = oy * scale.y + position.y;
        oz = oz * scale.z + position.z;
    }
    m.linear[0] = sx;
    m.linear[4] = sy;
    m.linear[8] = sz;
    m.offset[0] = ox;
    m.offset[1] = oy;
    m.offset[2] = oz;
    // From the first rotated level up, the general product; an unrotated
    // level on the way scales the rows and the offset.
    for (; slot >= 0; slot = tree->m_Parents[slot])
    {
        const TransformTRS& trs = tree->m_TRS[slot];
        const Quaternionf& q = trs.m_Rotation;
        const Vector3f& scale = trs.m_Scale;
        const Vector3f& position = trs.m_Position;
        if (Rotates(q))
        {
            ComposeRotatedLevel(m, q, scale, position);
            continue;
        }
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                m.linear[row + column * 3] *= scale[row];
            m.offset[row] = m.offset[row] * scale[row] + position[row];
        }
    }
    return m;
}

float Min4(float a, float b, float c, float d)
{
    const float ab = a < b ? a : b;
    const float cd = c < d ? c : d;
    return ab < cd ? ab : cd;
}

float Max4(float a, float b, float c, float d)
{
    const float ab = a > b ? a : b;
    const float cd = c > d ? c : d;
    return ab > cd ? ab : cd;
}

} // namespace

namespace UI
{
uint32_t RectTransform::s_WorldCornersBit = 0;
int32_t RectTransform::s_BoundsWatchSystem = -1;
uint32_t RectTransform::s_BoundsWatchBit = 0;

void RectTransform::RegisterWorldCornersSystem()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (s_WorldCornersSystem >= 0 && dispatch == s_WorldCornersDispatch)
        return;
    s_WorldCornersSystem = dispatch != nullptr ? dispatch->RegisterSystem(kTransformChangeKindsAll) : -1;
    s_WorldCornersDispatch = dispatch;
    s_WorldCornersBit = s_WorldCornersSystem >= 0 ? 1u << s_WorldCornersSystem : 0u;
    // The watchers' system needs the corners' one: watchers read the corners.
    s_BoundsWatchSystem =
        dispatch != nullptr && s_WorldCornersSystem >= 0 ? dispatch->RegisterSystem(kTransformChangeKindsAll) : -1;
    s_BoundsWatchBit = s_BoundsWatchSystem >= 0 ? 1u << s_BoundsWatchSystem : 0u;
}

void RectTransform::ReleaseWorldCornersSystem()
{
    // Systems never unregister; the dispatch goes with the Transform class.
    s_WorldCornersSystem = -1;
    s_WorldCornersDispatch = nullptr;
    s_WorldCornersBit = 0;
    s_BoundsWatchSystem = -1;
    s_BoundsWatchBit = 0;
}

void RectTransform::MarkRectChangedForWatchers()
{
    TransformTree* tree = GetTransformTree();
    const int32_t slot = GetTransformIndex();
    if (tree == nullptr || slot < 0 || s_BoundsWatchBit == 0)
        return;
    const uint32_t bits = tree->m_InterestMasks[slot] & s_BoundsWatchBit;
    tree->m_ChangedMasks[slot] |= bits;
    tree->m_CombinedChanged |= bits;
}

const RectWorldCorners& RectTransform::RefreshWorldCorners()
{
    if (m_RectDirty)
        UpdateRect(false);
    TransformTree* tree = GetTransformTree();
    const int32_t slot = GetTransformIndex();
    const Rectf rect = m_Rect;
    const RectToWorld toWorld = RectToWorldOf(tree, slot);
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    RectWorldCorners& c = m_WorldCorners;
    c.corners[0] = toWorld.Point(x0, y0);
    c.corners[1] = toWorld.Point(x0, y1);
    c.corners[2] = toWorld.Point(x1, y1);
    c.corners[3] = toWorld.Point(x1, y0);
    c.minX = Min4(c.corners[0].x, c.corners[1].x, c.corners[2].x, c.corners[3].x);
    c.maxX = Max4(c.corners[0].x, c.corners[1].x, c.corners[2].x, c.corners[3].x);
    c.minY = Min4(c.corners[0].y, c.corners[1].y, c.corners[2].y, c.corners[3].y);
    c.maxY = Max4(c.corners[0].y, c.corners[1].y, c.corners[2].y, c.corners[3].y);

    m_WorldCornersRect = rect;
    m_WorldCornersTree = tree;
    m_WorldCornersSlot = slot;
    m_WorldCornersValid = false;
    // A dispatch other than the one the system was registered with (never
    // made outside the Transform class's start-up) keeps nothing.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != s_WorldCornersDispatch)
        s_WorldCornersBit = 0;
    if (tree == nullptr || s_WorldCornersBit == 0)
        return m_WorldCorners;
    // Also refreshes the tree's copy of the kind masks.
    dispatch->SetSystemInterested(*tree, slot, s_WorldCornersSystem, true);
    tree->m_ChangedMasks[slot] &= ~s_WorldCornersBit;
    m_WorldCornersValid = true;
    return m_WorldCorners;
}
} // namespace UI
