#include "Runtime/canvas/CanvasRaycastTable.h"

#include <limits>

#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformTree.h"

namespace UI
{
void CanvasRaycastTable::Begin(const Transform& canvasTransform, const Stamp& stamp)
{
    m_Stamp = stamp;
    m_Tree = canvasTransform.GetTransformTree();
    m_TreeCapacity = m_Tree != nullptr ? m_Tree->m_Capacity : 0;
    m_TreeSerial = m_Tree != nullptr ? m_Tree->m_Serial : 0;
    m_SlotChanges = m_Tree != nullptr ? m_Tree->m_SlotChanges : 0;
    m_WatchSystem = RectTransform::GetBoundsWatchSystem();
    m_WatchBit = RectTransform::GetBoundsWatchBit();
    m_Rows.clear();
    m_Sources.clear();
    m_Blocks.clear();
    const size_t count = stamp.count > 0 ? static_cast<size_t>(stamp.count) : 0;
    m_Rows.reserve(count);
    m_Sources.reserve(count);
    // The rows past the count in the last block never hold a point (NaN
    // bounds).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Block empty;
    for (int32_t half = 0; half < 2; ++half)
        empty.minX[half] = empty.maxX[half] = empty.minY[half] = empty.maxY[half] = Float4{nan, nan, nan, nan};
    m_Blocks.assign((count + kBlockRows - 1) / kBlockRows, empty);
    m_Complete = count == 0;
}

void CanvasRaycastTable::Set(int32_t index, RectTransform* rectTransform)
{
    if (index < 0 || static_cast<size_t>(index) != m_Rows.size() || index >= m_Stamp.count)
    {
        // Out of order: nothing is named from these rows.
        m_Stamp.count = -1;
        m_Complete = false;
        return;
    }
    m_Rows.push_back(Row{kAlwaysNamed, nullptr});
    m_Sources.push_back(PPtr<RectTransform>(rectTransform));
    Fill(index, rectTransform);
    m_Complete = static_cast<int32_t>(m_Rows.size()) == m_Stamp.count;
}

void CanvasRaycastTable::SetBounds(int32_t index, float minX, float maxX, float minY, float maxY)
{
    Block& block = m_Blocks[static_cast<size_t>(index) / kBlockRows];
    const int32_t j = index % kBlockRows;
    block.minX[j / 4][j % 4] = minX;
    block.maxX[j / 4][j % 4] = maxX;
    block.minY[j / 4][j % 4] = minY;
    block.maxY[j / 4][j % 4] = maxY;
}

void CanvasRaycastTable::Fill(int32_t index, RectTransform* rectTransform)
{
    Row& row = m_Rows[index];
    row.slot = kAlwaysNamed;
    row.transform = rectTransform != nullptr ? static_cast<const Transform*>(rectTransform) : nullptr;
    // Always named: bounds that hold every point but a NaN one (which the
    // walk treats apart).
    const float infinity = std::numeric_limits<float>::infinity();
    SetBounds(index, -infinity, infinity, -infinity, infinity);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (rectTransform == nullptr || dispatch == nullptr || m_WatchBit == 0)
        return;
    TransformTree* tree = rectTransform->GetTransformTree();
    const int32_t slot = rectTransform->GetTransformIndex();
    if (tree == nullptr || tree != m_Tree || slot < 0 || static_cast<uint32_t>(slot) >= m_TreeCapacity)
        return;
    // The corners first (which may refresh them), then the watch: nothing
    // runs between the two that could move the rectangle.
    const RectWorldCorners& corners = rectTransform->GetWorldCorners();
    dispatch->SetSystemInterested(*tree, slot, m_WatchSystem, true);
    tree->m_ChangedMasks[slot] &= ~m_WatchBit;
    SetBounds(index, corners.minX, corners.maxX, corners.minY, corners.maxY);
    row.slot = slot;
}

bool CanvasRaycastTable::Matches(const Transform& canvasTransform, const Stamp& stamp) const
{
    if (!m_Complete || !(stamp == m_Stamp) || m_WatchBit != RectTransform::GetBoundsWatchBit())
        return false;
    const TransformTree* tree = canvasTransform.GetTransformTree();
    if (tree != m_Tree)
        return false;
    // The tree's copy of the kind masks must name the watch, or writes would
    // not mark it.
    return tree == nullptr || (tree->m_Serial == m_TreeSerial && tree->m_Capacity == m_TreeCapacity &&
                               (tree->m_KindMasks[0] & m_WatchBit) != 0);
}

bool CanvasRaycastTable::Refresh(int32_t index)
{
    // Found again by instance ID, without loading anything: a row whose
    // transform is gone cannot be read.
    Object* object = ResolveInstanceIDThreadSafe(m_Sources[index].GetInstanceID(), 1);
    RectTransform* rectTransform = ObjectCast<RectTransform>(object);
    if (rectTransform == nullptr)
        return false;
    Fill(index, rectTransform);
    return true;
}

bool CanvasRaycastTable::Settle()
{
    TransformTree* tree = m_Tree;
    const uint32_t bit = m_WatchBit;
    // Taken first: the refreshes below change no slot, and a change after
    // them is one the next walk must see.
    m_SlotChanges = tree->m_SlotChanges;
    const int32_t count = static_cast<int32_t>(m_Rows.size());
    for (int32_t i = 0; i < count; ++i)
    {
        const Row& row = m_Rows[i];
        if (row.slot == kAlwaysNamed)
            continue;
        // Marked, no longer watched or another transform in the slot.
        if ((((tree->m_ChangedMasks[row.slot] | ~tree->m_InterestMasks[row.slot]) & bit) != 0) ||
            tree->m_Transforms[row.slot] != row.transform)
        {
            if (!Refresh(i))
                return false;
        }
    }
    // The tree's summary keeps the bit while any slot holds it (the rows of
    // another canvas in this hierarchy); with none left, the walks need not
    // look at the slots' marks until the next change sets it again.
    const uint32_t capacity = tree->m_Capacity;
    for (uint32_t slot = 0; slot < capacity; ++slot)
    {
        if ((tree->m_ChangedMasks[slot] & bit) != 0)
            return true;
    }
    tree->m_CombinedChanged &= ~bit;
    return true;
}

int32_t CanvasRaycastTable::NextCandidate(const Transform& canvasTransform, const Stamp& stamp, int32_t from,
                                          const Vector2f& point)
{
    if (!Matches(canvasTransform, stamp))
        return kRebuild;
    const int32_t count = m_Stamp.count;
    if (from < 0)
        from = 0;
    TransformTree* tree = m_Tree;
    // Every write to a watched slot sets the bit in the tree's summary too,
    // and every change of a slot's transform counts in the tree: while the
    // bit is clear and the count stays put, every row is current.
    if (tree != nullptr && ((tree->m_CombinedChanged & m_WatchBit) != 0 || tree->m_SlotChanges != m_SlotChanges) &&
        !Settle())
        return kRebuild;
    const float px = point.x, py = point.y;
    if (px != px || py != py)
    {
        // A NaN point holds no bounds: only the rows always named.
        for (int32_t i = from; i < count; ++i)
        {
            if (m_Rows[i].slot == kAlwaysNamed)
                return i;
        }
        return count;
    }
    // Eight rows at a time, four to a vector compare, without a branch a
    // row; the comparisons are those of the whole test's bounds reject, false
    // for NaN bounds. A block where some row holds is looked at row by row.
    const Float4 x = {px, px, px, px};
    const Float4 y = {py, py, py, py};
    const size_t blockCount = m_Blocks.size();
    size_t b = static_cast<size_t>(from) / kBlockRows;
    int32_t first = from % kBlockRows;
    for (; b < blockCount; ++b, first = 0)
    {
        const Block& block = m_Blocks[b];
        const Int4 low = (x >= block.minX[0]) & (x <= block.maxX[0]) & (y >= block.minY[0]) & (y <= block.maxY[0]);
        const Int4 high = (x >= block.minX[1]) & (x <= block.maxX[1]) & (y >= block.minY[1]) & (y <= block.maxY[1]);
        const Int4 any = low | high;
        if ((any[0] | any[1] | any[2] | any[3]) == 0)
            continue;
        for (int32_t j = first; j < kBlockRows; ++j)
        {
            const Int4& half = j < 4 ? low : high;
            if (half[j % 4] != 0)
            {
                const int32_t index = static_cast<int32_t>(b * kBlockRows) + j;
                return index < count ? index : count;
            }
        }
    }
    return count;
}

void CanvasRaycastTable::Clear()
{
    std::vector<Row>().swap(m_Rows);
    std::vector<Block>().swap(m_Blocks);
    std::vector<PPtr<RectTransform>>().swap(m_Sources);
    m_Stamp = Stamp();
    m_Tree = nullptr;
    m_TreeCapacity = 0;
    m_Complete = false;
}
} // namespace UI
