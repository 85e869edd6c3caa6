/*
 * Sizes and places screen-space canvases, then either draws their batches straight to the device
 * or hands them to cameras as intermediate renderers. DriveRectTransform runs down the canvas
 * tree, fixing a root's rect, scale and pose before the matrices its elements depend on are
 * refreshed. Both output paths then wait for a canvas's geometry, walk its groups in order and
 * recurse into a child wherever a nested group stands, so parent and child batches interleave.
 * They share the canvas's batch set, whose groups and buffers may be read only after that wait,
 * and the global property sheet, where the depth-test mode is stored before a drawing or hand-over
 * pass begins.
 */
#include "Runtime/canvas/CanvasDrawing.h"

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasScratchList.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
constexpr float kZTestAlways = 8.0f;
constexpr float kZTestLessEqual = 4.0f;

const FastPropertyName& GUIZTestModeName()
{
    // A function-local static is built once, on the first call, so the name is not created during
    // static initialisation and later calls reuse it.
    static const FastPropertyName kName("velto_GUIZTestMode");
    return kName;
}

// Writes to the global sheet, so the mode stays in force for whatever reads it until the next
// call. Without a pass context or global sheet the mode is silently not stored, and
// CanvasGUIZTestMode then reports 0.
void SetGUIZTestMode(float mode)
{
    if (PassApplyContext* context = GetGlobalPassApplyContext(); context != nullptr && context->globalSheet != nullptr)
        context->globalSheet->SetFloat(GUIZTestModeName(), 0, mode);
}

Transform* CanvasTransform(UI::Canvas& canvas)
{
    GameObject* gameObject = canvas.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// The canvas whose space the batch vertices are in: the first one up from
// here that is a root or sorts as one (the element list's rootWorldToLocal
// comes from the same canvas).
UI::Canvas& SortingRoot(UI::Canvas& canvas)
{
    UI::Canvas* c = &canvas;
    // Starts at the canvas itself, so one that overrides sorting is its own result. With root A,
    // child B overriding sorting and C below B, both B and C give B; without the override all
    // three give A.
    while (c->GetParentCanvas() != nullptr && !c->GetOverrideSorting())
        c = c->GetParentCanvas();
    return *c;
}

Matrix4x4f SortingRootLocalToWorld(UI::Canvas& canvas)
{
    Transform* transform = CanvasTransform(SortingRoot(canvas));
    // The identity leaves the vertices where the build put them when the canvas has no game object
    // or transform.
    if (transform == nullptr)
        return CanvasIdentityMatrix();
    return transform->GetLocalToWorldMatrix();
}

bool DiffersFrom(const Vector3f& a, const Vector3f& b)
{
    // Exact comparison on purpose of change reporting: the smallest difference counts as a move,
    // while writing back an identical value reports nothing.
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool DiffersFrom(const Quaternionf& a, const Quaternionf& b)
{
    // Compares components, not orientations: q and -q turn a vector the same way but count as
    // different here.
    return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
}

// Calls visit(group) for each ordinary group and walk(child) for the next
// child at each nested-canvas group; every child when there are no groups.
template <typename Visit, typename Walk>
void WalkGroups(UI::Canvas& canvas, Visit visit, Walk walk)
{
    // Drawing and emission run no scripts, but copy the children: a walk must
    // never see a list that changes under it.
    const CanvasScratchList<UI::Canvas*> children(canvas.GetChildren().begin(), canvas.GetChildren().end());
    const CanvasBatchSet& set = canvas.GetBatchSet();
    // A canvas can have no groups of its own, for instance when its inherited alpha is 0, while
    // its children still have batch sets to be walked.
    if (set.groups.empty())
    {
        for (UI::Canvas* child : children)
            walk(*child);
        return;
    }
    // A nested group holds no pointer to its canvas, so groups and children are paired by order:
    // groups batch, nested, batch with one child run visit, walk, visit. The child list must
    // therefore be in the order the groups were built from.
    size_t nextChild = 0;
    for (const CanvasBatchGroup& group : set.groups)
    {
        if (group.isNestedCanvas)
        {
            // A nested group beyond the end of the child list is passed over instead of reading
            // out of range.
            if (nextChild < children.size())
                walk(*children[nextChild++]);
            continue;
        }
        visit(group);
    }
}

// The casts expect non-negative values, since a negative one would wrap to a huge unsigned number.
// The index start is in bytes: with 16-bit indices, a sheet starting at index 300 has
// firstIndexByte 600.
DrawRange SheetRange(const CanvasBatchSheet& sheet)
{
    DrawRange range;
    range.topology = static_cast<uint32_t>(sheet.topology);
    range.firstIndexByte = static_cast<uint32_t>(sheet.firstIndexByte);
    range.indexCount = static_cast<uint32_t>(sheet.indexCount);
    range.baseVertex = static_cast<uint32_t>(sheet.baseVertex);
    range.firstVertex = static_cast<uint32_t>(sheet.firstVertex);
    range.vertexCount = static_cast<uint32_t>(sheet.vertexCount);
    return range;
}

// The caller must have waited for the geometry and checked that both buffers exist, as they are
// dereferenced here without a test. The material is looked up by instance ID on each draw, so a
// group whose ID no longer yields a material is skipped.
void DrawBatchGroup(GfxDevice& device, UI::Canvas& canvas, const CanvasBatchGroup& group)
{
    auto* material = ObjectCast<Material>(ResolveInstanceID(group.material));
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (material == nullptr || context == nullptr)
        return;
    const CanvasBatchSet& set = canvas.GetBatchSet();
    VertexStream stream;
    stream.buffer = set.vertexBuffer->m_Buffer;
    stream.stride = static_cast<uint32_t>(set.vertexStride);
    const int32_t passCount = material->GetPassCount();
    // Passes are the outer loop, so the pass state is applied once for all sheets of the group.
    // With two passes and sheets A and B the draws are A0, B0, A1, B1.
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        const uint32_t channels = material->ApplyPass(pass, *context);
        // This return value marks a pass that is not to be drawn; any other value is the channel
        // set handed on to DrawBuffers.
        if (channels == 0xFFFFFFFFu)
            continue;
        for (int32_t s = group.firstSheet; s < group.firstSheet + group.sheetCount; ++s)
        {
            const CanvasBatchSheet& sheet = set.sheets[static_cast<size_t>(s)];
            // Per-sheet properties go in after ApplyPass and just before the draw they belong to,
            // because sheets of one group share the material but not these values.
            if (sheet.propertySheet != nullptr)
                device.SetShaderPropertiesCopied(*sheet.propertySheet);
            const DrawRange range = SheetRange(sheet);
            device.DrawBuffers(set.indexBuffer->m_Buffer, &stream, 1, &range, 1, set.vertexDeclaration, channels);
        }
    }
}

void EmitBatchGroup(UI::Canvas& canvas, const CanvasBatchGroup& group, const Matrix4x4f& matrix, int32_t layer,
                    Camera& camera, int16_t counter)
{
    // These are the canvas's combined bounds, not the group's, so every group of a canvas gets the
    // same box. With empty bounds no renderer is made, although the caller has already used up a
    // counter value.
    const CanvasBounds& bounds = canvas.GetCombinedBounds();
    if (bounds.IsEmpty())
        return;
    const CanvasBatchSet& set = canvas.GetBatchSet();
    const Vector3f centre((bounds.min[0] + bounds.max[0]) * 0.5f, (bounds.min[1] + bounds.max[1]) * 0.5f,
                          (bounds.min[2] + bounds.max[2]) * 0.5f);
    // AABB takes half sizes: x from 20 to 100 gives centre 60 and extent 40.
    const Vector3f extent((bounds.max[0] - bounds.min[0]) * 0.5f, (bounds.max[1] - bounds.min[1]) * 0.5f,
                          (bounds.max[2] - bounds.min[2]) * 0.5f);
    // The sorting value is the same for all groups of this canvas, so the counter is what tells
    // their order apart. Passing the canvas's batch users ties the renderer to the list through
    // which EmitCanvasForCamera later releases it.
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(
        &canvas.GetBatchUsers(), set.vertexBuffer, set.vertexDeclaration, static_cast<uint32_t>(set.vertexStride),
        set.indexBuffer, matrix, group.material, AABB(centre, extent), layer, 0, CanvasSortingValue(canvas), counter,
        &camera);
    for (int32_t s = group.firstSheet; s < group.firstSheet + group.sheetCount; ++s)
    {
        const CanvasBatchSheet& sheet = set.sheets[static_cast<size_t>(s)];
        renderer->AddDrawRange(SheetRange(sheet), sheet.propertySheet);
    }
}

bool DrawnByCamera(UI::Canvas& root, Camera& camera)
{
    // A world root passes for any camera, a camera root only for the very camera it is bound to,
    // and an overlay root for none.
    const int32_t mode = root.GetEffectiveRenderMode();
    return mode == UI::kRenderModeWorld || (mode == UI::kRenderModeCamera && root.GetRootCamera() == &camera);
}
} // namespace

float CanvasGUIZTestMode()
{
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (context == nullptr || context->globalSheet == nullptr)
        return 0.0f;
    const int32_t index = context->globalSheet->FindProperty(GUIZTestModeName(), kShaderPropFloat);
    return index >= 0 ? context->globalSheet->GetFloat(index) : 0.0f;
}

Vector2f TargetDisplaySize(int32_t display)
{
    // Display 0 goes straight to the screen size, and so does a listed entry that has no display
    // object behind it.
    if (display > 0 && display < DisplayListCount())
        if (const DisplayListEntry* entry = GetDisplayEntry(display); entry != nullptr && entry->display != nullptr)
            return Vector2f(static_cast<float>(entry->renderingWidth), static_cast<float>(entry->renderingHeight));
    if (const ScreenManager* screen = ScreenManagerInstance())
        return Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
    return Vector2f(0.0f, 0.0f);
}

uint64_t CanvasSortingValue(UI::Canvas& canvas)
{
    // Adding 32768 maps the signed 16-bit range onto 0 to 65535 without changing its order, so the
    // packed values compare correctly as unsigned numbers. Layer -1 with order 5 gives 0x7FFF and
    // 0x8005, hence 0xFFFFF0007FFF8005. The layer sits in the higher bits and so outranks the
    // order.
    const auto layer = static_cast<uint16_t>(static_cast<int32_t>(canvas.GetEffectiveSortingLayerValue()) + 32768);
    const auto order = static_cast<uint16_t>(canvas.GetEffectiveSortingOrder() + 32768);
    return 0xFFFFF00000000000ull | (static_cast<uint64_t>(layer) << 16) | static_cast<uint64_t>(order);
}

// The setters used here do not notify, so the caller has to pass the collected kinds to
// MarkChanged.
void PlaceInFrontOfCamera(UI::Canvas& canvas, int32_t& changeKinds)
{
    if (canvas.GetParentCanvas() != nullptr || canvas.GetEffectiveRenderMode() != UI::kRenderModeCamera)
        return;
    Camera* camera = canvas.GetRootCamera();
    Transform* transform = CanvasTransform(canvas);
    GameObject* cameraObject = camera != nullptr ? camera->GetGameObject() : nullptr;
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransform() : nullptr;
    if (transform == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*transform))
        return;
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    cameraTransform->GetPositionAndRotation(cameraPosition, cameraRotation);
    // The offset runs along the camera's own forward axis: an unrotated camera at (0, 1, -10) with
    // plane distance 100 puts the canvas at (0, 1, 90).
    const Vector3f target =
        cameraPosition + RotateVectorByQuat(cameraRotation, Vector3f(0.0f, 0.0f, canvas.GetPlaneDistance()));
    if (DiffersFrom(transform->GetPosition(), target))
    {
        transform->SetPositionNoNotify(target);
        changeKinds |= kTransformChangedPosition;
    }
    if (DiffersFrom(transform->GetRotation(), cameraRotation))
    {
        transform->SetRotationNoNotify(cameraRotation);
        changeKinds |= kTransformChangedRotation;
    }
}

void DriveRectTransform(UI::Canvas& canvas, bool placeInFrontOfCamera)
{
    // The stored mode decides whether the rect is driven at all; the effective mode read further
    // down decides how. A canvas stored as camera mode whose effective mode differs is laid out
    // against the display like an overlay.
    const int32_t ownMode = canvas.GetStoredRenderMode();
    Transform* transform = CanvasTransform(canvas);
    if (canvas.GetParentCanvas() == nullptr &&
        (ownMode == UI::kRenderModeOverlay || ownMode == UI::kRenderModeCamera) && transform != nullptr &&
        transform->IsRectTransform())
    {
        auto& rect = static_cast<UI::RectTransform&>(*transform);
        int32_t kinds = 0;
        if (ownMode == UI::kRenderModeOverlay)
        {
            Vector3f local = rect.GetLocalPosition();
            // The tolerance keeps rounding noise in z from being reported as a move on every call.
            if (std::fabs(local.z) > 0.000001f)
            {
                local.z = 0.0f;
                rect.SetLocalPositionNoNotify(local);
                kinds |= kTransformChangedPosition;
            }
        }
        // With both anchors on the same point the size delta is the full size of the rect, which
        // is what the sizing below relies on.
        rect.SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect.SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect.SetPivot(Vector2f(0.5f, 0.5f));
        const float scaleFactor = canvas.GetScaleFactor();
        const bool cameraMode = canvas.GetEffectiveRenderMode() == UI::kRenderModeCamera;
        float w = 0.0f, h = 0.0f, s = scaleFactor;
        if (cameraMode)
        {
            Camera& camera = *canvas.GetRootCamera();
            const Rectf pixels = camera.GetPixelRect();
            w = pixels.width;
            h = pixels.height;
            s = 1.0f;
            // A view of zero height keeps the scale at 1 instead of dividing by zero.
            if (h != 0.0f)
            {
                // World height of the camera's view: twice the orthographic size, or for
                // perspective 2 * distance * tan(fov / 2), where dividing by 360 both halves the
                // angle and converts degrees to radians. A field of view of 90 at distance 100
                // gives 200.
                const double viewHeight =
                    camera.GetOrthographic()
                        ? 2.0 * static_cast<double>(camera.GetOrthographicSize())
                        : 2.0 * static_cast<double>(canvas.GetPlaneDistance()) *
                              std::tan(static_cast<double>(camera.GetFov()) * 3.14159265358979323846 / 360.0);
                s = static_cast<float>(viewHeight / static_cast<double>(h));
            }
            // Size and scale cancel out so that the rect fills the view: orthographic size 5, 1000
            // pixels high and factor 2 give s = 10 / 1000 * 2 = 0.02 and a rect height of 500, and
            // 500 * 0.02 is the view height 10.
            s *= scaleFactor;
        }
        else
        {
            const Vector2f size = TargetDisplaySize(canvas.GetTargetDisplay());
            w = size.x;
            h = size.y;
        }
        // Canvas units, not pixels: a width of 1920 at scale factor 2 becomes 960.
        const Vector2f sizeDelta(w / scaleFactor, h / scaleFactor);
        if (sizeDelta.x != rect.GetSizeDelta().x || sizeDelta.y != rect.GetSizeDelta().y)
            rect.SetSizeDelta(sizeDelta);
        const Vector3f scale(s, s, s);
        if (cameraMode)
        {
            if (DiffersFrom(rect.GetLocalScale(), scale))
            {
                rect.SetLocalScaleNoNotify(scale);
                kinds |= kTransformChangedScale;
            }
            if (placeInFrontOfCamera)
                PlaceInFrontOfCamera(canvas, kinds);
        }
        else
        {
            // The pivot is the centre, so half the display size makes the rect span 0 to w and 0
            // to h, the same range that SetCanvasMatrices projects. For 1920 x 1080 the position
            // is (960, 540, 0).
            rect.SetAnchoredPosition(Vector2f(w / 2.0f, h / 2.0f));
            const Vector3f position(w / 2.0f, h / 2.0f, 0.0f);
            const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
            // Scale and rotation must be compared before the silent setters below overwrite them,
            // or a change would go unreported.
            if (DiffersFrom(rect.GetLocalScale(), scale))
                kinds |= kTransformChangedScale;
            if (DiffersFrom(rect.GetRotation(), identity))
                kinds |= kTransformChangedRotation;
            if (DiffersFrom(rect.GetPosition(), position))
                kinds |= kTransformChangedPosition;
            // A root canvas may still sit below a plain transform: its world
            // scale is s when the local scale undoes the parent's.
            Vector3f local = scale;
            if (Transform* parent = rect.GetParent())
            {
                const Vector3f lossy = parent->GetLossyScale();
                // A parent scaled by 2 with s = 1 gives a local scale of 0.5. An axis on which the
                // parent's scale is 0 cannot be undone and keeps s, which avoids the division by
                // zero.
                local = Vector3f(lossy.x != 0.0f ? s / lossy.x : s, lossy.y != 0.0f ? s / lossy.y : s,
                                 lossy.z != 0.0f ? s / lossy.z : s);
            }
            rect.SetPositionAndRotationNoNotify(position, identity);
            rect.SetLocalScaleNoNotify(local);
        }
        // The silent setters leave reporting to this single call, which carries all collected
        // kinds at once and is skipped when none was collected.
        if (kinds != 0)
            rect.MarkChanged(kinds);
    }
    // Elements are placed in their root canvas's space: once the root has
    // moved, the inverse of its matrix taken before is stale, and the
    // elements would be drawn, and clipped, where the root used to be.
    canvas.RefreshRootWorldToLocal();
    // MarkChanged's messages may re-nest canvases: walk a copy.
    const CanvasScratchList<UI::Canvas*> children(canvas.GetChildren().begin(), canvas.GetChildren().end());
    // A child that has a parent canvas skips the whole layout block, so the recursion only
    // refreshes its root matrix. It runs after this canvas has been placed, because the child's
    // matrix depends on that placement.
    for (UI::Canvas* child : children)
        DriveRectTransform(*child, true);
}

void SetCanvasMatrices(UI::Canvas& canvas)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const Vector2f size = TargetDisplaySize(canvas.GetTargetDisplay());
    Matrix4x4f ortho;
    ortho.MakeOrthographic(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
    // Batch vertices are in the sorting root's space, so its matrix is folded into the projection
    // while view and world stay identity. Using this canvas's own matrix would misplace a nested
    // canvas that does not override sorting.
    const Matrix4x4f rootToWorld = SortingRootLocalToWorld(canvas);
    Matrix4x4f projection;
    MatrixProduct4x4(ortho, rootToWorld, projection);
    device->StoreProjection(projection);
    device->StoreViewTransform(CanvasIdentityMatrix());
    // Combines the projection and view just stored, so it has to follow both stores.
    device->UpdateViewProjectionMatrices();
    device->SetWorldMatrixAndType(CanvasIdentityMatrix(), 0);
}

void DrawCanvasDirect(UI::Canvas& canvas)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Has to come before WalkGroups, which reads the groups that the build jobs write.
    WaitGeometry(*device, canvas.GetBatchSet());
    WalkGroups(
        canvas,
        [&](const CanvasBatchGroup& group)
        {
            // Set again for each group, since a child drawn between two groups sets matrices of
            // its own, possibly for another sorting root.
            SetCanvasMatrices(canvas);
            const CanvasBatchSet& set = canvas.GetBatchSet();
            if (set.vertexBuffer != nullptr && set.indexBuffer != nullptr)
                DrawBatchGroup(*device, canvas, group);
        },
        [](UI::Canvas& child) { DrawCanvasDirect(child); });
}

void DrawOverlayCanvases(int32_t display)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    CanvasScratchList<UI::Canvas*> roots;
    // The effective mode is tested, and the directory's order is kept. With the depth test always
    // passing, a later root covers an earlier one.
    for (UI::Canvas* root : GetCanvasDirectory().roots)
        if (root->GetTargetDisplay() == display && root->GetEffectiveRenderMode() == UI::kRenderModeOverlay)
            roots.push_back(root);
    // A display without overlay canvases keeps its state for what draws
    // after them (the immediate-mode GUI).
    if (roots.empty())
        return;
    // Masks of earlier draws must not leak into the canvases.
    device->Clear(4, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    const Vector2f size = TargetDisplaySize(display);
    const Rectf pixels = RoundRectToPixels(Rectf(0.0f, 0.0f, size.x, size.y));
    // Besides skipping an empty viewport, this keeps the divisions by width and height below from
    // meeting zero.
    if (pixels.width <= 0.0f || pixels.height <= 0.0f)
        return;
    device->SetViewport(GfxRect{static_cast<int32_t>(pixels.x), static_cast<int32_t>(pixels.y),
                                static_cast<int32_t>(pixels.width), static_cast<int32_t>(pixels.height)});
    int32_t screenIndex = 0;
    // Shaders expect width, height, 1 + 1/width and 1 + 1/height: 1920 x 1080 stores about 1.00052
    // and 1.00093 in the last two. The index is range-checked because it addresses the built-in
    // vector array directly.
    if (FindBuiltinVector("_ScreenParams", screenIndex) && screenIndex >= 0 && screenIndex < kBuiltinVectorCount)
        device->GetBuiltinState().vectors[screenIndex] =
            BuiltinVector4{pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height};
    // Must precede the draws, as a camera hand-over may have left the less-or-equal mode in the
    // shared sheet.
    SetGUIZTestMode(kZTestAlways);
    for (UI::Canvas* root : roots)
        DrawCanvasDirect(*root);
}

void EmitCanvasForCamera(UI::Canvas& canvas, Camera& camera, int16_t& counter, bool force)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The wait comes first, so it happens even when the camera is then turned away.
    WaitGeometry(*device, canvas.GetBatchSet());
    if (!force && !camera.IsAddedToManager())
        return;
    // The capture hands canvases to the camera lists and each camera takes
    // its own again before it culls (after a batch update that may have
    // rewritten the buffers): only the latest hand-over draws, or the canvas
    // would be drawn twice, once from stale ranges.
    CanvasBatchIntermediateRenderer::ReleaseCanvasBatchesFor(canvas.GetBatchUsers(), camera.GetInstanceID());
    GameObject* gameObject = canvas.GetGameObject();
    // The layer is that of this canvas's own game object; a nested canvas is emitted with its own
    // layer, not its parent's.
    const int32_t layer = gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
    const Matrix4x4f matrix = SortingRootLocalToWorld(canvas);
    WalkGroups(
        canvas,
        [&](const CanvasBatchGroup& group)
        {
            const CanvasBatchSet& set = canvas.GetBatchSet();
            if (set.vertexBuffer == nullptr || set.indexBuffer == nullptr)
                return;
            // The counter is shared by reference with the child walk, so numbers follow drawing
            // order across canvases: a batch, a nested canvas with one batch and another batch get
            // 1, 2 and 3. A group without buffers takes no number.
            ++counter;
            EmitBatchGroup(canvas, group, matrix, layer, camera, counter);
        },
        [&](UI::Canvas& child) { EmitCanvasForCamera(child, camera, counter, force); });
}

void EmitCanvasesForCamera(Camera& camera)
{
    SetGUIZTestMode(kZTestLessEqual);
    // Numbering restarts for each camera but runs on across all roots that the camera draws.
    int16_t counter = 0;
    const std::vector<UI::Canvas*>& directory = GetCanvasDirectory().roots;
    const CanvasScratchList<UI::Canvas*> roots(directory.begin(), directory.end());
    // Force is set, so the camera receives its canvases even if it is not added to its manager.
    for (UI::Canvas* root : roots)
        if (DrawnByCamera(*root, camera))
            EmitCanvasForCamera(*root, camera, counter, true);
}

void EmitCanvasesForCameraList(int32_t listFlags)
{
    SetGUIZTestMode(kZTestLessEqual);
    CameraRegistry* registry = GetCameraRegistry();
    if (registry == nullptr)
        return;
    // One counter serves the whole call: it is not reset between roots or cameras, unlike in
    // EmitCanvasesForCamera.
    int16_t counter = 0;
    const std::vector<UI::Canvas*>& directory = GetCanvasDirectory().roots;
    const CanvasScratchList<UI::Canvas*> roots(directory.begin(), directory.end());
    for (UI::Canvas* root : roots)
    {
        const int32_t mode = root->GetEffectiveRenderMode();
        if (mode != UI::kRenderModeCamera && mode != UI::kRenderModeWorld)
            continue;
        // Off-screen cameras are served before on-screen ones for each root; listFlags 3 covers
        // both lists.
        for (int32_t flag : {2, 1})
        {
            if ((listFlags & flag) == 0)
                continue;
            const std::list<int32_t>& ids =
                flag == 2 ? registry->GetOffscreenCameras() : registry->GetOnscreenCameras();
            // IDs are copied and resolved one at a time right before use, so an ID that no longer
            // resolves to a camera is skipped. Force is false here, so a camera not added to its
            // manager gets nothing.
            const CanvasScratchList<int32_t> copy(ids.begin(), ids.end());
            for (int32_t id : copy)
                if (auto* camera = ObjectCast<Camera>(ResolveInstanceID(id)); camera != nullptr)
                    if (DrawnByCamera(*root, *camera))
                        EmitCanvasForCamera(*root, *camera, counter, false);
        }
    }
}
