#pragma once
// A canvas's table of its graphics' world bounds for the pointer's hit test
// without a camera. The graphic raycaster tests every graphic of a canvas for
// every pointer every frame; reading each graphic's renderer, rectangle
// transform and tree slot costs several scattered objects a graphic, while a
// pointer is over a handful of them. The table keeps, in one flat array, the
// bounds of each graphic's world corners, so that a raycast walks the array
// and tests only the graphics whose bounds hold the point in full.
//
// The table is only a filter: a graphic it names goes through the whole test
// (cull, depth, rectangle, accepts-raycasts, hit test), and one it passes over
// is one whose current corners' bounds miss the point, which the whole test
// would reject too. So it must never keep bounds that are out of date:
// - rows follow the raycaster's candidate list index for index; the caller's
//   stamp (the list's count and version and the graphic table's count of
//   membership changes) must be the one the rows were built for;
// - each row watches its slot in the canvas's transform tree through the
//   rectangle transform's bounds watch system, whose bit every write to the
//   transform, an ancestor or the rectangle sets before any script message
//   goes out (and into the tree's summary of marks); a row whose slot is
//   marked (or names another transform, or lost the interest) is read again
//   from its transform, found by instance ID, before it is used. While the
//   summary holds no mark and the tree's count of slot changes stays put, a
//   walk tests the bounds alone;
// - the canvas's tree (its serial and capacity) must be the one the rows
//   were built in: a hierarchy rebuilt into a new tree needs new rows.
// A row whose graphic has no rectangle transform in the canvas's tree, or no
// graphic, is always named, so the whole test decides it as before.
//
// Main thread only. The answers never depend on anything but the rows and the
// transforms' current state, so a raycast from inside a script message sees
// what the whole test would.
#include <cstdint>
#include <vector>

#include "Runtime/math/Vector2.h"
#include "Runtime/objects/BaseObject.h"

class Transform;
class TransformTree;

namespace UI
{
class RectTransform;

class CanvasRaycastTable
{
public:
    // What the rows were built for, from the raycaster's candidate list.
    struct Stamp
    {
        int32_t count = 0;
        int32_t listVersion = 0;
        int32_t membershipChanges = 0;

        bool operator==(const Stamp& other) const = default;
    };

    // Answer of NextCandidate when the rows must be built again first.
    static constexpr int32_t kRebuild = -1;

    // Starts new rows for the stamp, in the tree the canvas's transform lives
    // in; Set fills them in index order.
    void Begin(const Transform& canvasTransform, const Stamp& stamp);
    // Row index from the graphic's rectangle transform; null (no graphic or
    // no rectangle transform) makes a row that is always named. Rows set out
    // of order leave the table unusable until the next Begin.
    void Set(int32_t index, RectTransform* rectTransform);

    // The first row from `from` on that the point may hit (its bounds hold
    // the point, or the row is always named), the stamp's count when none
    // does, kRebuild when the rows are not for this stamp and tree.
    int32_t NextCandidate(const Transform& canvasTransform, const Stamp& stamp, int32_t from, const Vector2f& point);

    // Drops the rows (kept memory included).
    void Clear();

private:
    static constexpr int32_t kAlwaysNamed = -1;

    // A row's slot in the canvas's tree (kAlwaysNamed for rows always named)
    // and the transform that was in it when the row was read (only
    // compared, never followed).
    struct Row
    {
        int32_t slot;
        const void* transform;
    };
    // The bounds of the world corners of eight rows, each side in two
    // vectors of four, so that a walk tests a block with a few vector
    // compares and no branch a row.
    static constexpr int32_t kBlockRows = 8;
    using Float4 = float __attribute__((vector_size(16)));
    using Int4 = int32_t __attribute__((vector_size(16)));
    struct Block
    {
        Float4 minX[2];
        Float4 maxX[2];
        Float4 minY[2];
        Float4 maxY[2];
    };

    bool Matches(const Transform& canvasTransform, const Stamp& stamp) const;
    // Reads the row again from its transform; false when that is gone.
    bool Refresh(int32_t index);
    void Fill(int32_t index, RectTransform* rectTransform);
    void SetBounds(int32_t index, float minX, float maxX, float minY, float maxY);
    // Reads again every row whose slot is marked, then drops the bit from
    // the tree's summary when no slot holds it; false when a row's
    // transform is gone.
    bool Settle();

    std::vector<Row> m_Rows;
    std::vector<Block> m_Blocks;
    // The rectangle transforms by instance ID, read only to refresh a row.
    std::vector<PPtr<RectTransform>> m_Sources;
    Stamp m_Stamp;
    TransformTree* m_Tree = nullptr;
    uint32_t m_TreeCapacity = 0;
    uint32_t m_TreeSerial = 0;
    // The tree's count of slot changes when the rows were last checked.
    uint32_t m_SlotChanges = 0;
    uint32_t m_WatchBit = 0;
    int32_t m_WatchSystem = -1;
    bool m_Complete = false;
};
} // namespace UI
