#pragma once
// UI::Canvas, the root of a piece of 2D user interface, with its element list
// (one entry per attached renderer slot and nested-canvas placeholder, in
// hierarchy order) and its batch set; and the global CanvasDirectory of root
// canvases and pending renderer changes. Canvases nest: a canvas below
// another enabled canvas shares its root's render mode, camera and scale and
// draws inside its parent's order unless it overrides sorting.
// Main thread only. Everything that changes the element list or frees the
// batch set waits for the canvas's build sync point first, because gather
// jobs read the entries.
#include <cstdint>
#include <vector>

#include "Runtime/canvas/CanvasBatches.h"
#include "Runtime/canvas/CanvasElementEntry.h"
#include "Runtime/canvas/CanvasRaycastTable.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/UserList.h"

class Camera;
class GfxDevice;
class Transform;

namespace UI
{
class Canvas;
class CanvasRenderer;
} // namespace UI

// Change flags of an element list.
enum CanvasChangeFlags : uint16_t
{
    kCanvasGeometryChanged = 2,
    kCanvasListChanged = 4,
};

struct CanvasElementList;

struct CanvasElementSlot
{
    CanvasElementList* owner = nullptr;
    int32_t entryIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;
    UI::CanvasRenderer* renderer = nullptr;
    bool isPop = false;
};

struct CanvasElementList
{
    Matrix4x4f rootWorldToLocal = CanvasIdentityMatrix();
    std::vector<CanvasElementSlot*> slots;
    std::vector<CanvasElementEntry> entries;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t changeFlags = 0;
};

namespace UI
{
enum CanvasRenderMode : int32_t
{
    kRenderModeOverlay = 0,
    kRenderModeCamera = 1,
    kRenderModeWorld = 2,
};

class Canvas : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Canvas, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 223;

    Canvas(MemoryLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;

    // The root's render mode; camera mode reports overlay while the root's
    // camera does not resolve to a live camera.
    int32_t GetEffectiveRenderMode();
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    void SetStoredRenderMode(int32_t mode) { m_RenderMode = mode; }
    Camera* GetRootCamera();
    void SetCamera(Camera* camera);
    Canvas* GetRootCanvas();
    Canvas* GetParentCanvas() const { return m_Parent; }
    bool IsRootCanvas() const { return m_Parent == nullptr; }
    const std::vector<Canvas*>& GetChildren() const { return m_Children; }

    float GetScaleFactor();
    // On the root: values below 0.0001 become 0.0001; NaN or the stored value
    // do nothing.
    void SetScaleFactor(float value);
    float GetReferencePixelsPerUnit();
    void SetReferencePixelsPerUnit(float value);
    // m_PixelPerfect of the first canvas up from this one that is a root or
    // overrides pixel perfect.
    bool GetEffectivePixelPerfect();
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float value);
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    // The stored switch alone, as an animation writes it: the canvas moves
    // at the next load hook with the animated-fields bit.
    void SetStoredOverrideSorting(bool value) { m_OverrideSorting = value; }
    void SetOverrideSorting(bool value);
    int32_t GetEffectiveSortingOrder();
    void SetSortingOrder(int32_t value);
    int32_t GetEffectiveSortingLayerID();
    // Ignored on overlay canvases and on nested canvases that do not
    // override sorting; an ID that names no sorting layer becomes 0.
    void SetSortingLayerID(int32_t id);
    int16_t GetEffectiveSortingLayerValue();
    int32_t GetTargetDisplay();
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannelsFlag() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannelsFlag(int32_t flags) { m_AdditionalShaderChannelsFlag = flags; }
    // Position among the directory's roots; the roots count when absent.
    int32_t GetRenderOrder() const;

    // Re-finds the nearest active or enabled canvas above and moves this one
    // between the roots and that canvas's children accordingly.
    void UpdateParentCanvas();
    // Rebuilds the element list when flagged, applies pending renderer
    // changes and schedules a geometry build when they asked for one; then
    // the same for the children.
    void UpdateBatches(GfxDevice& device);
    const CanvasBounds& GetCombinedBounds();
    // Releases the batch set; the next update rebuilds everything.
    void ReleaseBatches();
    // The product of the group alphas acting on this canvas (its parents'
    // included, unless a group that ignores parent groups stops the walk).
    float InheritedCanvasAlpha();

    CanvasElementList& GetElementList() { return m_ElementList; }
    CanvasBatchSet& GetBatchSet() { return m_BatchSet; }
    // The canvas batch renderers made from this canvas link themselves here.
    UserList& GetBatchUsers() { return m_BatchUsers; }
    // The bounds of its graphics' rectangles for the graphic raycaster.
    CanvasRaycastTable& GetRaycastTable() { return m_RaycastTable; }
    int32_t GetOrderIndex() const { return m_OrderIndex; }
    void SetOrderIndex(int32_t value) { m_OrderIndex = value; }
    void MarkChanged(uint16_t flags) { m_ElementList.changeFlags |= flags; }
    // Waits for the build and the device's geometry write of this canvas.
    void WaitForBuild();

    // The element list operations (exposed for the renderer component).
    void RebuildElementList();
    void ApplyPendingRendererChanges();
    // Takes rootWorldToLocal from the sorting root's transform as it is now.
    void RefreshRootWorldToLocal();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void InitializeClass();
    static void CleanupClass();
    void LeavePlace();
    void EnterPlace();
    void ClearElementList();
    void CollectElements(Transform& transform, int32_t& counter);
    void AssignAbsoluteDepths(int32_t& counter);
    void MarkBoundsDirtyUpwards();
    // Moves the canvas between its parent's children and the roots.
    void ApplyOverrideSorting(bool value);
    void ApplyAnimatedFields();

    int32_t m_RenderMode = kRenderModeWorld;
    PPtr<Camera> m_Camera;
    CanvasElementList m_ElementList;
    CanvasBatchSet m_BatchSet;
    Canvas* m_Parent = nullptr;
    int32_t m_OrderIndex = 0;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;
    bool m_OverrideSorting = false;
    CanvasBounds m_CombinedBounds;
    bool m_BoundsDirty = true;
    float m_SortingBucketNormalizedSize = 0.0f;
    bool m_Disabled = false;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    // The values last taken in, so that a load hook after animation can tell
    // which of them the animation changed.
    float m_PreviousPlaneDistance = 100.0f;
    bool m_PreviousPixelPerfect = false;
    bool m_PreviousOverrideSorting = false;
    float m_PreviousBucketSize = 0.0f;
    int16_t m_SortingLayerValue = 0;
    std::vector<Canvas*> m_Children;
    UserList m_BatchUsers;
    CanvasRaycastTable m_RaycastTable;
};
} // namespace UI

class CanvasDirectory
{
public:
    std::vector<UI::Canvas*> roots;
    struct Pending
    {
        UI::Canvas* canvas;
        std::vector<UI::CanvasRenderer*> renderers;
    };
    std::vector<Pending> pending;

    bool Contains(const UI::Canvas* canvas) const;
    void InsertRoot(UI::Canvas* canvas);
    void RemoveRoot(UI::Canvas* canvas);
    void SortRoots();
    std::vector<UI::CanvasRenderer*>* PendingOf(UI::Canvas* canvas, bool create);
    void DropPending(UI::Canvas* canvas);
};
CanvasDirectory& GetCanvasDirectory();

// The element list's renderer operations.
void AttachRendererToCanvas(UI::CanvasRenderer& renderer, UI::Canvas& canvas, bool popSlot);
void MarkRendererChanged(UI::Canvas* canvas, UI::CanvasRenderer& renderer);
void ForgetRendererChanges(UI::Canvas* canvas, UI::CanvasRenderer& renderer);
void DetachSlot(CanvasElementSlot& slot);
void ApplyRendererChanges(UI::CanvasRenderer& renderer);
void UpdateRendererCounts(UI::CanvasRenderer& renderer);
// Renderers keep a plain pointer to the canvas they registered with, which
// may be a disabled canvas that never announced its removal: a canvas that
// goes away clears every such pointer itself.
void ForgetCanvasInAllRenderers(UI::Canvas* canvas);

// The canvas classes of the player: CanvasRenderer, Canvas, CanvasGroup.
void RegisterCanvasClasses();
