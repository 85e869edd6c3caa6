#pragma once
// UI::RectTransform: the Transform of user-interface objects (class ID 224).
//
// Besides its place in the hierarchy it describes a rectangle relative to its
// parent's rectangle: two anchors (fractions of the parent rectangle), the
// pivot's offset from the anchors (anchored position), a size added to the
// anchors' span (size delta) and a pivot (a fraction of its own rectangle).
// From these it derives its rectangle and the x and y of its local position;
// when something moves the transform directly, it derives the anchored
// position back from the new local position.
//
// Rules:
// - The rectangle is computed lazily: setters and loads mark it, readers
//   recompute only while it is dirty.
// - A change of size or place propagates to the child rectangles and is
//   announced with "OnRectTransformDimensionsChange"; propagation stops at a
//   transform whose rectangle kept its size and place.
// - Setters ignore values within 10 ULPs of the stored ones.
// Main thread only.
#include <cstdint>
#include <cstring>

#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

extern ScriptMessageId kOnRectTransformRemoved;
extern ScriptMessageId kOnRectTransformDimensionsChange;

// True when both components are within maxUlps units in the last place; floats
// of different sign are equal only when they compare equal (+0 and -0).
bool CompareVector2ApproximatelyUlps(const Vector2f& a, const Vector2f& b, int32_t maxUlps);

namespace UI
{
class RectTransform;
}

// A rectangle's four corners in world space, in the order lower left, upper
// left, upper right, lower right, and the bounds of their x and y.
struct RectWorldCorners
{
    float minX;
    float maxX;
    float minY;
    float maxY;
    Vector3f corners[4];
};

// The script-side layout's reapply of the values it drives: an owner service.
// Owner: Runtime/canvas (registered with its frame hooks). The null object
// reapplies nothing (logged once).
class IReapplyDrivenPropertiesService
{
public:
    virtual void ReapplyDrivenProperties(UI::RectTransform& transform) = 0;

protected:
    ~IReapplyDrivenPropertiesService() = default;
};
OwnerServiceSlot<IReapplyDrivenPropertiesService>& ReapplyDrivenPropertiesServiceSlot();

// The sprite of a sprite renderer component, for a rectangle sized to it: an
// owner service (this module does not link the renderers). Owner:
// Runtime/renderers (the sprite renderer's class start-up). The null object
// resolves no sprite (logged once): the rectangle takes size 1 by 1.
class ISpriteRectService
{
public:
    // Size in world units and local bounds; false when the sprite does not
    // resolve.
    virtual bool GetSpriteRect(Velto::Component& spriteRenderer, Vector2f& sizeInUnits, AABB& bounds) = 0;

protected:
    ~ISpriteRectService() = default;
};
OwnerServiceSlot<ISpriteRectService>& SpriteRectServiceSlot();

namespace UI
{
class RectTransform : public Transform
{
    VELTO_DECLARE_OBJECT_CLASS(RectTransform, Transform)
    // The Transform fields, then "m_AnchorMin", "m_AnchorMax",
    // "m_AnchoredPosition" (formerly stored as "m_Position"), "m_SizeDelta"
    // and "m_Pivot". Reading marks the rectangle dirty.
    VELTO_DECLARE_TRANSFERS()

    RectTransform(MemoryLabel label, ObjectCreationMode mode);
    ~RectTransform() override;

    // Transform::OnLoaded, then the rectangle is recomputed: silently for the
    // modes of loads, clones and activation (1, 4, 8), announced otherwise.
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    // Mode 1 sends "OnRectTransformRemoved" to the hierarchy first.
    void Deactivate(int32_t mode) override;
    // Anchors, size delta and pivot back to their defaults (the anchored
    // position stays), then fitted to a sprite renderer when there is one.
    void ResetRectFields() override;
    bool IsRectTransform() const override { return true; }
    // After a merge or a replacement: x and y become the anchored position.
    void TakeMergedLocalPosition(const Vector3f& position) override;

    // The rectangle in the transform's own space (x = -width * pivot.x).
    Rectf GetRect();

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // Stores the value, nothing else.
    void SetAnchoredPositionNoNotify(const Vector2f& value) { m_AnchoredPosition = value; }

    // Recomputes the rectangle and the local position; with notify the moved
    // position is reported ("OnTransformChanged" flagged as the layout's own)
    // and a changed rectangle is announced. Children follow a changed one.
    void UpdateRect(bool notify);

    // The rectangle's corners in world space. They are kept from one call to
    // the next while the rectangle keeps its bits and neither this transform
    // nor an ancestor has been written (moved, rotated, scaled, re-parented,
    // reloaded): the change dispatch marks such writes on this transform's
    // slot for the corners' own system. Without a tree, the local corners.
    // The check is inline: a pointer's hit test asks every graphic of a
    // canvas.
    const RectWorldCorners& GetWorldCorners()
    {
        if (!m_RectDirty && m_WorldCornersValid && WorldCornersAreCurrent())
            return m_WorldCorners;
        return RefreshWorldCorners();
    }

    // The change system that marks, on a watched slot, every change that can
    // move the rectangle's world corners: the transform writes the dispatch
    // marks (to this transform or an ancestor, a new parent) and new
    // rectangle values, which the dispatch never sees. A table of world
    // bounds kept outside the transform (a canvas's pointer table) watches a
    // slot by setting the system's interest in it and clears the slot's
    // changed bit once it has read the corners; nobody gathers the system.
    // -1 and 0 without one.
    static int32_t GetBoundsWatchSystem() { return s_BoundsWatchSystem; }
    static uint32_t GetBoundsWatchBit() { return s_BoundsWatchBit; }

    // The world position and the rectangle's size.
    void GetWorldRectPositionAndSize(Vector3f& position, Vector2f& size);
    // Adjusts the size delta and the anchored position so that the rectangle
    // has this size and the pivot this world position.
    void SetWorldRectPositionAndSize(const Vector3f& position, const Vector2f& size, bool notify);

    // The reaction to "OnTransformChanged": a new parent recomputes; a direct
    // move (not by the layout, not a sibling reorder) moves the anchored
    // position by the same x and y.
    void OnTransformChanged(int32_t flags);

    // Tells the script-side layout to reapply the values it drives, through
    // IReapplyDrivenPropertiesService; nothing without it.
    void SendReapplyDrivenProperties();

    // Driven-property bookkeeping of the canvas code: kept nowhere.
    void SetDrivenByObject(Object* object) { (void)object; }
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(int32_t mask) { (void)mask; }

private:
    static void InitializeClass();
    static void CleanupClass();
    static void RegisterWorldCornersSystem();
    static void ReleaseWorldCornersSystem();

    void ResetRectValues();
    // The rectangle in the parent's space: (corner x, corner y, width, height).
    Rectf GetParentRelativeRect();
    // Bit 1: the local position moved; bit 2: the rectangle changed.
    int32_t RecalculateRect();
    void FitToSpriteRenderer();

    // The kept corners were computed for this rectangle in this slot, and
    // nothing has been written to the slot or above it since.
    bool WorldCornersAreCurrent() const
    {
        const TransformTree* tree = GetTransformTree();
        const int32_t slot = GetTransformIndex();
        const uint32_t bit = s_WorldCornersBit;
        uint32_t rect[4], kept[4];
        std::memcpy(rect, &m_Rect, sizeof(rect));
        std::memcpy(kept, &m_WorldCornersRect, sizeof(kept));
        // Bit for bit, so that a NaN rectangle equals itself and the signs of
        // zeros count, as they do in the corners.
        const bool sameRect =
            ((rect[0] ^ kept[0]) | (rect[1] ^ kept[1]) | (rect[2] ^ kept[2]) | (rect[3] ^ kept[3])) == 0;
        // The tree's copy of the kind masks must name the system too, or its
        // writes would not be marked.
        return sameRect && tree == m_WorldCornersTree && slot == m_WorldCornersSlot && bit != 0 &&
               (tree->m_KindMasks[0] & bit) != 0 && (tree->m_InterestMasks[slot] & bit) != 0 &&
               (tree->m_ChangedMasks[slot] & bit) == 0;
    }
    const RectWorldCorners& RefreshWorldCorners();
    // Marks the bounds watchers' changed bit on this transform's slot when
    // they watch it (the rectangle changed or must be recomputed).
    void MarkRectChangedForWatchers();

    // The bit of the corners' change system in the engine's dispatch; 0
    // without one (or with a full one), when nothing is kept.
    static uint32_t s_WorldCornersBit;
    static int32_t s_BoundsWatchSystem;
    static uint32_t s_BoundsWatchBit;

    // The rectangle, then the corners GetWorldCorners answers and what they
    // were computed from (the rectangle, and the tree slot whose changes
    // invalidate them), side by side: a hit test that misses reads only these
    // and the transform's tree and slot.
    bool m_RectDirty;
    bool m_WorldCornersValid = false;
    int32_t m_WorldCornersSlot = -1;
    const TransformTree* m_WorldCornersTree = nullptr;
    Rectf m_Rect;
    Rectf m_WorldCornersRect;
    RectWorldCorners m_WorldCorners;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
};
} // namespace UI
