/*
 * Keeps UI canvases nested and sorted, and turns the renderers below them into batches. A placed
 * canvas sits either in the roots of the shared CanvasDirectory, when it has no parent or
 * overrides sorting, or in its parent's m_Children; LeavePlace and EnterPlace move it between the
 * two. Setters, loading and hierarchy messages raise change flags, and UpdateBatches spends them:
 * it waits for the running build, rebuilds the element list from the transform tree, applies
 * queued renderer changes, schedules a new build and goes on to the children. Freeing or
 * rebuilding the element list has to wait for that build first.
 */
#include "Runtime/canvas/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/canvas/CanvasDrawing.h"
#include "Runtime/canvas/CanvasFrameHooks.h"
#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(UI::Canvas, "Canvas", "UI", UI::Canvas::kClassID, kClassFlagsNone,
                                            &UI::Canvas::InitializeClass, nullptr, &UI::Canvas::CleanupClass)

CanvasDirectory& GetCanvasDirectory()
{
    static CanvasDirectory s_Directory;
    return s_Directory;
}

bool CanvasDirectory::Contains(const UI::Canvas* canvas) const
{
    return std::find(roots.begin(), roots.end(), canvas) != roots.end();
}

// Adding a canvas twice changes nothing. An overlay canvas goes in front of the first root with a
// greater sorting order, so equals keep their order of arrival: 5 put into 0, 5, 9 lands between 5
// and 9. Other modes go to the end until SortRoots runs.
void CanvasDirectory::InsertRoot(UI::Canvas* canvas)
{
    if (std::find(roots.begin(), roots.end(), canvas) != roots.end())
        return;
    if (canvas->GetEffectiveRenderMode() == UI::kRenderModeOverlay)
    {
        const int32_t order = canvas->GetEffectiveSortingOrder();
        auto at = std::find_if(roots.begin(), roots.end(),
                               [order](UI::Canvas* root) { return root->GetEffectiveSortingOrder() > order; });
        roots.insert(at, canvas);
        return;
    }
    roots.push_back(canvas);
}

// Also drops the canvas's queued renderer changes, so a caller that takes the canvas out of the
// roots needs no DropPending of its own.
void CanvasDirectory::RemoveRoot(UI::Canvas* canvas)
{
    roots.erase(std::remove(roots.begin(), roots.end(), canvas), roots.end());
    DropPending(canvas);
}

// Groups the roots by render mode first. Overlay canvases then go by rising sorting order, and
// camera canvases by falling plane distance, so one at distance 100 comes before one at 10.
void CanvasDirectory::SortRoots()
{
    std::stable_sort(roots.begin(), roots.end(),
                     [](UI::Canvas* a, UI::Canvas* b)
                     {
                         const int32_t ma = a->GetEffectiveRenderMode(), mb = b->GetEffectiveRenderMode();
                         if (ma != mb)
                             return ma < mb;
                         if (ma == UI::kRenderModeOverlay)
                         {
                             const int32_t oa = a->GetEffectiveSortingOrder(), ob = b->GetEffectiveSortingOrder();
                             if (oa != ob)
                                 return oa < ob;
                         }
                         else if (ma == UI::kRenderModeCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
                             return a->GetPlaneDistance() > b->GetPlaneDistance();
                         // The instance ID settles what is still equal, so the result does not
                         // depend on the order in which canvases were added.
                         return a->GetInstanceID() < b->GetInstanceID();
                     });
}

// Returns null when the canvas has no entry and create is false. The pointer leads into an element
// of pending, so do not hold it across calls that add or erase entries.
std::vector<UI::CanvasRenderer*>* CanvasDirectory::PendingOf(UI::Canvas* canvas, bool create)
{
    for (Pending& p : pending)
        if (p.canvas == canvas)
            return &p.renderers;
    if (!create)
        return nullptr;
    pending.push_back({canvas, {}});
    return &pending.back().renderers;
}

// Clears m_Pending on the dropped renderers as well; otherwise they would still count as queued
// with no list holding them.
void CanvasDirectory::DropPending(UI::Canvas* canvas)
{
    for (auto it = pending.begin(); it != pending.end(); ++it)
    {
        if (it->canvas != canvas)
            continue;
        for (UI::CanvasRenderer* r : it->renderers)
            r->m_Pending = false;
        pending.erase(it);
        // Erasing ends the use of the iterator, and PendingOf adds an entry just when none exists
        // for the canvas, so there is no second one to look for.
        return;
    }
}

namespace
{
UI::Canvas* FindCanvasAtOrAbove(Transform* transform)
{
    // Accepting null lets callers pass the GetParent() of a top-level transform without a test of
    // their own.
    if (transform == nullptr || transform->GetGameObject() == nullptr)
        return nullptr;
    return static_cast<UI::Canvas*>(
        FindComponentInParents(*transform->GetGameObject(), UI::Canvas::GetClassInfoStatic()));
}

void SendThroughHierarchy(UI::Canvas& canvas, const ScriptMessageId& message)
{
    GameObject* gameObject = canvas.GetGameObject();
    if (gameObject == nullptr || gameObject->GetTransform() == nullptr)
        return;
    MessageData data;
    gameObject->GetTransform()->SendMessageToHierarchy(message, data);
}

// Nested canvases that override sorting are placed among the roots and not in m_Children, so
// reaching every placed canvas takes a call for each root.
void MarkAllCanvases(UI::Canvas* canvas)
{
    canvas->MarkChanged(kCanvasListChanged);
    for (UI::Canvas* child : canvas->GetChildren())
        MarkAllCanvases(child);
}

void OnCanvasTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    UI::Canvas* canvas = static_cast<UI::Canvas*>(receiver);
    if (!canvas->IsAddedToManager())
        return;
    // The message carries a bit mask, so one message can report several kinds of change and each
    // is tested by itself.
    const int32_t kinds = data.m_Int;
    if (kinds & kTransformChangedParent)
        canvas->UpdateParentCanvas();
    // Comes after UpdateParentCanvas, so the parent marked here is the new one when the canvas has
    // just been moved.
    if ((kinds & 0x200) && canvas->GetParentCanvas() != nullptr)
        canvas->GetParentCanvas()->MarkChanged(kCanvasListChanged);
    // The entries' matrices are taken relative to the root's pose of now.
    canvas->RefreshRootWorldToLocal();
    // Needed even after UpdateParentCanvas, which returns without marking anything when the parent
    // stays the same.
    canvas->MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
}

void OnCanvasHierarchyChangedMessage(Object* receiver, int32_t, MessageData&)
{
    // The re-nesting of one canvas can move renderers between any two.
    for (UI::Canvas* root : GetCanvasDirectory().roots)
        MarkAllCanvases(root);
    // Re-parenting comes after the loop because it can insert into and erase from the roots the
    // loop walks.
    UI::Canvas* canvas = static_cast<UI::Canvas*>(receiver);
    if (canvas->IsAddedToManager())
        canvas->UpdateParentCanvas();
}
} // namespace

namespace UI
{
Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_BatchUsers(this)
{
}

Canvas::~Canvas() = default;

void Canvas::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kOnTransformChanged, &OnCanvasTransformChanged,
                             GetMessageParameterClass(kMessageParameterInt));
    registry.RegisterHandler(GetClassInfoStatic(), kOnCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage,
                             nullptr);
    InstallCanvasFrameHooks();
}

void Canvas::CleanupClass()
{
    RemoveCanvasFrameHooks();
    CanvasDirectory& directory = GetCanvasDirectory();
    directory.roots.clear();
    directory.pending.clear();
}

// Follows m_Parent to the very top and ignores sorting overrides, unlike RefreshRootWorldToLocal,
// which stops at the first canvas that overrides.
Canvas* Canvas::GetRootCanvas()
{
    Canvas* c = this;
    while (c->m_Parent != nullptr)
        c = c->m_Parent;
    return c;
}

Camera* Canvas::GetRootCamera()
{
    return GetRootCanvas()->m_Camera;
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = camera;
}

// The root's mode holds for the whole tree. Camera mode with no camera set counts as overlay, so
// code that depends on the mode should ask here and not read m_RenderMode.
int32_t Canvas::GetEffectiveRenderMode()
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kRenderModeCamera && static_cast<Camera*>(root->m_Camera) == nullptr)
        return kRenderModeOverlay;
    return root->m_RenderMode;
}

float Canvas::GetScaleFactor()
{
    return GetRootCanvas()->m_ScaleFactor;
}

void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    // NaN has to go first: std::max would hand it back unchanged, and as NaN equals nothing the
    // test for an unchanged value would let it through.
    if (std::isnan(value))
        return;
    // Keeps the factor above zero, since the screen size is divided by it.
    value = std::max(value, 0.0001f);
    if (value == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = value;
    root->MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
    // The root's rectangle is the screen divided by the factor: it follows at
    // once, and everything laid out in it hears of the new size.
    DriveRectTransform(*root, false);
    SendThroughHierarchy(*root, kOnRectTransformDimensionsChange);
}

float Canvas::GetReferencePixelsPerUnit()
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    if (std::isnan(value))
        return;
    value = std::max(value, 0.0001f);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    // Sprite sizes in the hierarchy follow the value: rebuild as for a scale change.
    root->m_ReferencePixelsPerUnit = value;
    root->MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
    SendThroughHierarchy(*root, kOnRectTransformDimensionsChange);
}

void Canvas::SetPlaneDistance(float value)
{
    if (value == m_PlaneDistance)
        return;
    m_PlaneDistance = value;
    // A nested canvas keeps the new distance but causes no sort of the roots.
    if (m_Parent == nullptr)
        GetCanvasDirectory().SortRoots();
}

// Climbs to the nearest canvas that overrides the setting, or to the root. A root's own value
// counts whatever its override switch says.
bool Canvas::GetEffectivePixelPerfect()
{
    Canvas* c = this;
    while (c->m_Parent != nullptr && !c->m_OverridePixelPerfect)
        c = c->m_Parent;
    return c->m_PixelPerfect;
}

int32_t Canvas::GetEffectiveSortingOrder()
{
    Canvas* c = this;
    while (c->m_Parent != nullptr && !c->m_OverrideSorting)
        c = c->m_Parent;
    return c->m_SortingOrder;
}

void Canvas::SetSortingOrder(int32_t value)
{
    // A nested canvas that does not override reads its order from an ancestor, so a value stored
    // here would have no effect and is refused.
    if (m_Parent != nullptr && !m_OverrideSorting)
        return;
    // The field has 16 bits, so orders range from -32768 to 32767.
    m_SortingOrder = static_cast<int16_t>(value);
    // SortRoots compares sorting orders for overlay canvases alone, so the other modes need no new
    // sort.
    if (GetEffectiveRenderMode() == kRenderModeOverlay)
        GetCanvasDirectory().SortRoots();
}

int32_t Canvas::GetEffectiveSortingLayerID()
{
    Canvas* c = this;
    while (c->m_Parent != nullptr && !c->m_OverrideSorting)
        c = c->m_Parent;
    return c->m_SortingLayerID;
}

void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetEffectiveRenderMode() == kRenderModeOverlay || (m_Parent != nullptr && !m_OverrideSorting))
        return;
    TagManager* tags = TagManagerInstance();
    // An ID the tag manager does not know, or any ID while there is no tag manager, falls back to
    // 0.
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(static_cast<uint32_t>(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    // The layer's sort value is cached next to its ID, because RebuildElementList compares these
    // values when it sorts children. The two must change together.
    m_SortingLayerValue =
        tags != nullptr ? static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(id))) : 0;
}

int16_t Canvas::GetEffectiveSortingLayerValue()
{
    Canvas* c = this;
    while (c->m_Parent != nullptr && !c->m_OverrideSorting)
        c = c->m_Parent;
    return c->m_SortingLayerValue;
}

int32_t Canvas::GetTargetDisplay()
{
    return GetRootCanvas()->m_TargetDisplay;
}

// The position in the sorted roots. A canvas that is not among them, such as a nested one without
// an override, gets the number of roots: 3 when there are three.
int32_t Canvas::GetRenderOrder() const
{
    const auto& roots = GetCanvasDirectory().roots;
    return static_cast<int32_t>(std::find(roots.begin(), roots.end(), this) - roots.begin());
}

void Canvas::SetOverrideSorting(bool value)
{
    if (m_Parent == nullptr || value == m_OverrideSorting)
        return;
    ApplyOverrideSorting(value);
}

// Unlike SetOverrideSorting, this does not test for an unchanged value; ApplyAnimatedFields calls
// it directly after putting the old switch back.
void Canvas::ApplyOverrideSorting(bool value)
{
    // Must run before the switch changes, since LeavePlace reads m_OverrideSorting to tell which
    // list the canvas is in.
    LeavePlace();
    m_OverrideSorting = value;
    // Kept in step so that ApplyAnimatedFields does not take this change for one made by an
    // animation.
    m_PreviousOverrideSorting = value;
    EnterPlace();
    SendThroughHierarchy(*this, kOnCanvasHierarchyChanged);
    RefreshRootWorldToLocal();
    MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
}

void Canvas::RefreshRootWorldToLocal()
{
    // The reference is the nearest canvas that overrides sorting, or the root. Canvases that share
    // one therefore hold their matrices in the same space.
    Canvas* root = this;
    while (root->m_Parent != nullptr && !root->m_OverrideSorting)
        root = root->m_Parent;
    GameObject* gameObject = root->GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    m_ElementList.rootWorldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : CanvasIdentityMatrix();
}

// Relies on m_Parent and m_OverrideSorting still having the values they had at EnterPlace, so
// change either one only between the two calls.
void Canvas::LeavePlace()
{
    CanvasDirectory& directory = GetCanvasDirectory();
    if (m_Parent == nullptr || m_OverrideSorting)
    {
        directory.RemoveRoot(this);
        return;
    }
    auto& siblings = m_Parent->m_Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Parent->MarkChanged(kCanvasListChanged);
    // RemoveRoot does this for the roots; the branch for children has to do it itself.
    directory.DropPending(this);
}

void Canvas::EnterPlace()
{
    if (m_Parent == nullptr || m_OverrideSorting)
    {
        GetCanvasDirectory().InsertRoot(this);
        return;
    }
    auto& siblings = m_Parent->m_Children;
    // The search makes a repeated EnterPlace harmless, as InsertRoot's does for roots.
    if (std::find(siblings.begin(), siblings.end(), this) == siblings.end())
        siblings.push_back(this);
    m_Parent->MarkChanged(kCanvasListChanged);
}

void Canvas::MarkBoundsDirtyUpwards()
{
    for (Canvas* c = this; c != nullptr; c = c->m_Parent)
        c->m_BoundsDirty = true;
}

// Looks for the nearest usable canvas above this one and moves under it. The canvas becomes a root
// when none is found.
void Canvas::UpdateParentCanvas()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Canvas* found = nullptr;
    Transform* from = transform != nullptr ? transform->GetParent() : nullptr;
    while (from != nullptr)
    {
        Canvas* candidate = FindCanvasAtOrAbove(from);
        if (candidate == nullptr)
            break;
        GameObject* owner = candidate->GetGameObject();
        // m_Disabled rules out a canvas that RemoveFromManager has just taken out, even if its
        // object is still active. The search then goes on above the rejected canvas.
        if ((owner->IsActiveInHierarchy() || candidate->IsAddedToManager()) && !candidate->m_Disabled)
        {
            found = candidate;
            break;
        }
        from = owner->GetTransform()->GetParent();
    }
    if (found == m_Parent)
        return;
    // Runs while m_Parent still leads to the old ancestors, whose bounds lose this canvas; the
    // loop after it marks the new ones, whose bounds gain it.
    MarkBoundsDirtyUpwards();
    for (Canvas* c = found; c != nullptr; c = c->m_Parent)
        c->m_BoundsDirty = true;
    // The order is fixed: LeavePlace needs the old parent and EnterPlace the new one.
    LeavePlace();
    m_Parent = found;
    EnterPlace();
    RefreshRootWorldToLocal();
    MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
}

void Canvas::AddToManager()
{
    // Cleared before the message goes out, so that canvases below can pick this one as their
    // parent when they search again.
    m_Disabled = false;
    // RemoveFromManager leaves m_Parent null, so a returning canvas enters as a root.
    // UpdateParentCanvas, called by the handler of the message below, can then move it under a
    // parent.
    EnterPlace();
    SendThroughHierarchy(*this, kOnCanvasHierarchyChanged);
    RefreshRootWorldToLocal();
    MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
    if (m_Parent != nullptr)
        m_Parent->MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
}

void Canvas::RemoveFromManager()
{
    LeavePlace();
    // Set before the message, so that nested canvases searching for a parent pass over this one.
    m_Disabled = true;
    SendThroughHierarchy(*this, kOnCanvasHierarchyChanged);
    // Cleared after LeavePlace, which needs it to find the list of siblings.
    m_Parent = nullptr;
    ClearElementList();
}

// Without a graphics device the job's sync point is waited on directly, and a set that has no job
// group needs no wait.
void Canvas::WaitForBuild()
{
    if (GfxDevice* device = CurrentGfxDevice())
        WaitGeometry(*device, m_BatchSet);
    else if (m_BatchSet.buildSync.group != nullptr)
        WaitJobSyncPoint(m_BatchSet.buildSync);
}

void Canvas::ClearElementList()
{
    // The build was given a pointer to the entries, so neither they nor their mesh data may be
    // freed while it runs.
    WaitForBuild();
    for (CanvasElementSlot* slot : m_ElementList.slots)
        if (slot != nullptr && slot->owner == &m_ElementList)
            DetachSlot(*slot);
    for (CanvasElementEntry& entry : m_ElementList.entries)
        if (entry.meshData != nullptr)
        {
            // Each entry with mesh data holds one reference to it, given back here.
            entry.meshData->UnrefAndDelete();
            entry.meshData = nullptr;
        }
    // Swapping with an empty vector frees the memory too, where the clear() in RebuildElementList
    // keeps it for refilling.
    std::vector<CanvasElementSlot*>().swap(m_ElementList.slots);
    std::vector<CanvasElementEntry>().swap(m_ElementList.entries);
    m_ElementList.vertexTotal = 0;
    m_ElementList.indexTotal = 0;
}

void Canvas::ReleaseBatches()
{
    if (GfxDevice* device = CurrentGfxDevice())
        ReleaseBatchSet(*device, m_BatchSet);
    // With the batches gone, the flags make the next UpdateBatches collect and build everything
    // again.
    MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
}

void Canvas::CleanupBeforeDestroy()
{
    // Comes first because it also waits for the build, which everything after it relies on.
    ClearElementList();
    ForgetCanvasInAllRenderers(this);
    GetCanvasDirectory().DropPending(this);
    // Batch renderers of this frame may still sit in a camera's list: they
    // let go of the buffers and sheets now and draw nothing.
    CanvasBatchIntermediateRenderer::DetachAllFromCanvas(m_BatchUsers);
    if (GfxDevice* device = CurrentGfxDevice())
        ReleaseBatchSet(*device, m_BatchSet);
    GetCanvasDirectory().RemoveRoot(this);
    Super::CleanupBeforeDestroy();
}

void Canvas::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
    if ((loadMode & 5) != 0 && IsAddedToManager())
    {
        DriveRectTransform(*this, true);
        SendThroughHierarchy(*this, kOnRectTransformDimensionsChange);
    }
    // The copies now equal the loaded fields, so ApplyAnimatedFields will react to later changes
    // only. When these bits are not set, the copies keep the old values and the differences show.
    if ((loadMode & 3) != 0)
    {
        m_PreviousPlaneDistance = m_PlaneDistance;
        m_PreviousPixelPerfect = m_PixelPerfect;
        m_PreviousOverrideSorting = m_OverrideSorting;
        m_PreviousBucketSize = m_SortingBucketNormalizedSize;
    }
    if ((loadMode & 16) != 0)
        ApplyAnimatedFields();
    // The sort value is not among the transferred fields, so it is worked out again from the
    // stored layer ID.
    if (loadMode & 0xD)
    {
        TagManager* tags = TagManagerInstance();
        m_SortingLayerValue =
            tags != nullptr
                ? static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(m_SortingLayerID)))
                : 0;
    }
}

void Canvas::ApplyAnimatedFields()
{
    // An animation wrote the fields directly: take in what it changed.
    if (m_PlaneDistance != m_PreviousPlaneDistance)
    {
        m_PreviousPlaneDistance = m_PlaneDistance;
        if (m_Parent == nullptr)
        {
            GetCanvasDirectory().SortRoots();
            MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
        }
    }
    if (m_PixelPerfect != m_PreviousPixelPerfect)
    {
        m_PreviousPixelPerfect = m_PixelPerfect;
        // Pixel-perfect layout affects the elements below, so they are told through the same
        // message as for a change of size.
        SendThroughHierarchy(*this, kOnRectTransformDimensionsChange);
    }
    if (m_OverrideSorting != m_PreviousOverrideSorting)
    {
        if (m_Parent != nullptr)
        {
            // The stored switch is the new one: the canvas still sits where
            // the old one put it.
            const bool value = m_OverrideSorting;
            m_OverrideSorting = m_PreviousOverrideSorting;
            ApplyOverrideSorting(value);
        }
        else
        {
            // A parentless canvas is a root whatever the switch says, so there is no place to
            // change and just the copy is updated.
            m_PreviousOverrideSorting = m_OverrideSorting;
        }
    }
    // An animation can write any number, so the value is brought into range before the comparison;
    // going from 1.0 to 1.5 therefore counts as no change.
    m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    if (m_SortingBucketNormalizedSize != m_PreviousBucketSize)
    {
        m_PreviousBucketSize = m_SortingBucketNormalizedSize;
        MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, is replaced as
    // well.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    if (m_Parent != nullptr)
    {
        const auto& roots = GetCanvasDirectory().roots;
        const bool isRoot = std::find(roots.begin(), roots.end(), this) != roots.end();
        // A nested canvas belongs among the roots exactly when it overrides sorting. Stored data
        // can change the switch without moving the canvas, which shows here as a mismatch.
        if (isRoot != m_OverrideSorting)
        {
            // Move by the stored switch: leave by the opposite of it.
            m_OverrideSorting = !m_OverrideSorting;
            LeavePlace();
            m_OverrideSorting = !m_OverrideSorting;
            EnterPlace();
        }
    }
    if (GetEffectiveRenderMode() == kRenderModeOverlay)
        GetCanvasDirectory().SortRoots();
    // A canvas lays out in a rectangle: a plain Transform gives way to a
    // RectTransform in its place in the hierarchy.
    if (GameObject* gameObject = GetGameObject();
        gameObject != nullptr &&
        (gameObject->GetTransform() == nullptr || !gameObject->GetTransform()->IsRectTransform()))
    {
        if (gameObject->FindComponentOfType(RectTransform::GetClassInfoStatic()) == nullptr)
            AddComponentWithoutChecks(*gameObject, RectTransform::GetClassInfoStatic());
        gameObject->ReduceTransforms();
        // The canvas may have a different transform object now, so the matrix is read again.
        RefreshRootWorldToLocal();
    }
    MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
}

// Multiplies the group alpha of each stretch between two canvases, up to the root. With 0.5 here
// and 0.8 inherited by the parent the result is 0.4; if the walk reports stopped, the parent's
// share is left out and 0.5 stands.
float Canvas::InheritedCanvasAlpha()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    if (m_Parent == nullptr)
        return ElementGroupAlpha(transform, nullptr);
    Transform* stop = m_Parent->GetGameObject()->GetTransform();
    bool stopped = false;
    const float own = ElementGroupAlpha(transform, stop, &stopped);
    return stopped ? own : own * m_Parent->InheritedCanvasAlpha();
}

// Joins this canvas's batch bounds with those of m_Children and caches the result. A clean canvas
// does not look at its children, so whatever dirties a child has to dirty its ancestors too, as
// MarkBoundsDirtyUpwards does.
const CanvasBounds& Canvas::GetCombinedBounds()
{
    if (m_BoundsDirty)
    {
        CanvasBounds b = m_BatchSet.bounds;
        for (Canvas* child : m_Children)
            b.Encapsulate(child->GetCombinedBounds());
        m_CombinedBounds = b;
        m_BoundsDirty = false;
    }
    return m_CombinedBounds;
}

// ---- Element list ----

void Canvas::RebuildElementList()
{
    if (!(m_ElementList.changeFlags & kCanvasListChanged))
        return;
    WaitForBuild();
    for (CanvasElementSlot* slot : m_ElementList.slots)
    {
        if (slot == nullptr || slot->owner != &m_ElementList)
            continue;
        slot->owner = nullptr;
        slot->entryIndex = -1;
        slot->slotIndex = -1;
    }
    for (CanvasElementEntry& entry : m_ElementList.entries)
        if (entry.meshData != nullptr)
            entry.meshData->UnrefAndDelete();
    m_ElementList.slots.clear();
    m_ElementList.entries.clear();
    m_ElementList.vertexTotal = 0;
    m_ElementList.indexTotal = 0;
    // -1 means not met yet; CollectElements uses it to give a nested canvas one placeholder,
    // however many renderers lie below it.
    for (Canvas* child : m_Children)
        child->m_OrderIndex = -1;
    int32_t counter = 0;
    if (GameObject* gameObject = GetGameObject(); gameObject != nullptr && gameObject->GetTransform() != nullptr)
        CollectElements(*gameObject->GetTransform(), counter);
    // Outside overlay mode the layer value decides first. Children without an override share their
    // ancestor's sorting order, so among them the order of the walk decides, with canvases that
    // were not met at the end.
    std::stable_sort(m_Children.begin(), m_Children.end(),
                     [](Canvas* a, Canvas* b)
                     {
                         if (a->GetEffectiveRenderMode() != kRenderModeOverlay &&
                             a->m_SortingLayerValue != b->m_SortingLayerValue)
                             return a->m_SortingLayerValue < b->m_SortingLayerValue;
                         const int32_t oa = a->GetEffectiveSortingOrder(), ob = b->GetEffectiveSortingOrder();
                         if (oa != ob)
                             return oa < ob;
                         return a->m_OrderIndex != -1 && (b->m_OrderIndex == -1 || a->m_OrderIndex < b->m_OrderIndex);
                     });
    // Depths run on through all canvases of a sorting group, so a longer or shorter list here
    // shifts those that follow. Numbering therefore starts again from the top of the group.
    Canvas* top = this;
    while (top->m_Parent != nullptr && !top->m_OverrideSorting)
        top = top->m_Parent;
    int32_t depth = 0;
    top->AssignAbsoluteDepths(depth);
    // A new list always asks for new geometry, which UpdateBatches builds later in the same call.
    m_ElementList.changeFlags =
        static_cast<uint16_t>((m_ElementList.changeFlags & ~kCanvasListChanged) | kCanvasGeometryChanged);
}

// Walks the tree depth first, parents before children, and that order becomes the order of the
// entries.
void Canvas::CollectElements(Transform& transform, int32_t& counter)
{
    GameObject* gameObject = transform.GetGameObject();
    CanvasRenderer* renderer = nullptr;
    bool attached = false;
    if (gameObject != nullptr)
        renderer = static_cast<CanvasRenderer*>(gameObject->FindComponentOfType(CanvasRenderer::GetClassInfoStatic()));
    if (renderer != nullptr && gameObject->IsActiveInHierarchy())
    {
        Canvas* nearest = FindCanvasAtOrAbove(&transform);
        if (nearest == this)
        {
            AttachRendererToCanvas(*renderer, *this, false);
            attached = true;
        }
        else if (nearest != nullptr)
        {
            // The renderers below belong to a nested canvas: find the one that
            // sits directly in this canvas and give it a placeholder once.
            Canvas* d = nearest;
            // With this canvas above A and A above B, a renderer in B climbs from B to A and stops
            // there, as the next canvas up is this one.
            for (;;)
            {
                Transform* above = d->GetGameObject()->GetTransform()->GetParent();
                Canvas* next = FindCanvasAtOrAbove(above);
                if (next == nullptr || next == this)
                    break;
                d = next;
            }
            if (d->m_OrderIndex == -1)
            {
                CanvasElementEntry entry;
                entry.isNestedCanvas = true;
                // Taken before push_back, so the size is the index this entry will get.
                entry.entryIndex = static_cast<int32_t>(m_ElementList.entries.size());
                Transform* dt = d->GetGameObject()->GetTransform();
                MatrixProduct4x4(m_ElementList.rootWorldToLocal, dt->GetLocalToWorldMatrix(), entry.matrix);
                if (dt->IsRectTransform())
                {
                    const Rectf r = static_cast<RectTransform*>(dt)->GetRect();
                    // Turns position and size into two corners: x -50, y -20, width 100, height 40
                    // becomes (-50, -20) to (50, 20), flat at z 0.
                    entry.localBounds = CanvasBounds::FromMinMax(r.x, r.y, 0, r.x + r.width, r.y + r.height, 0);
                }
                UpdateEntryCanvasBounds(entry);
                m_ElementList.entries.push_back(entry);
                d->m_OrderIndex = counter++;
            }
            // The subtree is not walked further, since its renderers go into the nested canvas's
            // own list.
            return;
        }
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectElements(*transform.GetChild(i), counter);
    // A second attachment after the children lets the pop instruction close over them: a renderer
    // A with child B gives A, B, then A's pop.
    if (attached && renderer->m_HasPopInstruction && gameObject->IsActiveInHierarchy())
        AttachRendererToCanvas(*renderer, *this, true);
}

// Numbers the slots in drawing order and weaves in the nested canvases. A placeholder takes up an
// entry but no slot, so a jump in entryIndex marks where one sits. With slots at entries 0 and 2
// and a one-slot child between them, the depths are 0, then 1 for the child, then 2. It needs
// m_Children sorted beforehand.
void Canvas::AssignAbsoluteDepths(int32_t& counter)
{
    size_t nextChild = 0;
    int32_t j = -1;
    for (CanvasElementSlot* slot : m_ElementList.slots)
    {
        ++j;
        if (slot == nullptr)
            continue;
        while (j < slot->entryIndex && nextChild < m_Children.size())
        {
            m_Children[nextChild++]->AssignAbsoluteDepths(counter);
            ++j;
        }
        slot->absoluteDepth = counter++;
    }
    // Children whose placeholders come after the last slot, or that have none, are numbered at the
    // end.
    while (nextChild < m_Children.size())
        m_Children[nextChild++]->AssignAbsoluteDepths(counter);
}

void Canvas::ApplyPendingRendererChanges()
{
    std::vector<CanvasRenderer*>* pending = GetCanvasDirectory().PendingOf(this, false);
    if (pending == nullptr)
        return;
    // Applying a change may add renderers (re-entrancy): take the list first.
    std::vector<CanvasRenderer*> work;
    work.swap(*pending);
    for (CanvasRenderer* renderer : work)
    {
        // Cleared before the change is applied, so the renderer no longer counts as queued if
        // applying it queues it again.
        renderer->m_Pending = false;
        ApplyRendererChanges(*renderer);
    }
}

// The order matters: the wait frees the entries for changes, the rebuild makes the slots, and the
// queued changes then go into the new list.
void Canvas::UpdateBatches(GfxDevice& device)
{
    WaitGeometry(device, m_BatchSet);
    const float alpha = InheritedCanvasAlpha();
    RebuildElementList();
    ApplyPendingRendererChanges();
    // Alpha reaches the batches through a build alone, so a change of group alpha shows once this
    // flag is raised.
    if (m_ElementList.changeFlags & kCanvasGeometryChanged)
    {
        CanvasBuildOptions options;
        const int32_t mode = GetEffectiveRenderMode();
        options.screenSpace = mode != kRenderModeWorld;
        // The root's bucket size holds for nested canvases too, and 0 stands for the default of
        // 0.1.
        const float bucket = GetRootCanvas()->m_SortingBucketNormalizedSize;
        options.bucketNormalizedSize = bucket == 0.0f ? 0.1f : bucket;
        options.bucketHint = 120;
        Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
        if (transform != nullptr && transform->IsRectTransform())
        {
            const Vector2f size = static_cast<RectTransform*>(transform)->GetSizeDelta();
            // The longer side times the bucket size: 800 by 600 at 0.1 gives 80. Results below 2
            // become 1, so the hint is never zero or negative.
            const int32_t hint = static_cast<int32_t>(std::max(size.x, size.y) * options.bucketNormalizedSize);
            options.bucketHint = hint < 2 ? 1 : hint;
        }
        options.shaderChannelFlags = m_AdditionalShaderChannelsFlag;
        // A fully transparent canvas still schedules a build, but with no entries, which replaces
        // what it drew before.
        const int32_t entryCount = alpha > 0.0f ? static_cast<int32_t>(m_ElementList.entries.size()) : 0;
        ScheduleBatchBuild(device, m_BatchSet, m_ElementList.entries.data(), entryCount,
                           static_cast<uint32_t>(std::max(m_ElementList.vertexTotal, 0)),
                           static_cast<uint32_t>(std::max(m_ElementList.indexTotal, 0)), options, alpha);
        m_ElementList.changeFlags = static_cast<uint16_t>(m_ElementList.changeFlags & ~kCanvasGeometryChanged);
        MarkBoundsDirtyUpwards();
    }
    // Nested canvases that override sorting are not in m_Children, so this recursion does not
    // reach them; they are among the directory's roots.
    for (Canvas* child : m_Children)
        child->UpdateBatches(device);
}

template <typename TransferFunction>
void Canvas::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The version goes with the set of fields below. The m_Previous copies and m_SortingLayerValue
    // are left out because OnLoaded derives them.
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "m_RenderMode", m_RenderMode);
    TransferField(transfer, "m_Camera", m_Camera);
    TransferField(transfer, "m_PlaneDistance", m_PlaneDistance);
    TransferField(transfer, "m_PixelPerfect", m_PixelPerfect);
    TransferField(transfer, "m_ReceivesEvents", m_ReceivesEvents);
    TransferField(transfer, "m_OverrideSorting", m_OverrideSorting);
    TransferField(transfer, "m_OverridePixelPerfect", m_OverridePixelPerfect);
    TransferField(transfer, "m_SortingBucketNormalizedSize", m_SortingBucketNormalizedSize);
    TransferField(transfer, "m_AdditionalShaderChannelsFlag", m_AdditionalShaderChannelsFlag);
    TransferAlign(transfer);
    TransferField(transfer, "m_SortingLayerID", m_SortingLayerID);
    TransferField(transfer, "m_SortingOrder", m_SortingOrder);
    TransferField(transfer, "m_TargetDisplay", m_TargetDisplay);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Older data had no extra channels field; those canvases drew with
        // uv1, normal and tangent.
        if (transfer.IsVersionAtMost(2))
            m_AdditionalShaderChannelsFlag = 25;
    }
}
} // namespace UI

VELTO_IMPLEMENT_TRANSFERS(UI::Canvas)
