/*
 * Forwards the script-facing properties of canvases and canvas groups to the engine through
 * InternalCall objects, and raises the event that precedes canvas rendering. Each accessor keeps
 * its call in a function-local static, built from a full signature string on first use and reused
 * afterwards. The one piece of state held on this side is the static listener field, which the add
 * and remove functions change and SendWillRenderCanvases reads. The raycast-table calls depend on
 * order: begin with a stamp, fill the rows, then query with the same stamp. The describe functions
 * publish the classes and their methods to the script image by name.
 */
#include "Scripts/VeltoEngine/Canvas.h"

#include <bit>

#include "Runtime/math/Vector2.h"

#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
void Canvas::add_willRenderCanvases(Ref<CanvasRenderCallback> handler)
{
    // The field is passed as it stands, null included, so the first handler takes the same path as
    // later ones.
    AddToDelegateField(Statics<Canvas>().willRenderCanvases, handler);
}

void Canvas::remove_willRenderCanvases(Ref<CanvasRenderCallback> handler)
{
    RemoveFromDelegateField(Statics<Canvas>().willRenderCanvases, handler);
}

void Canvas::SendWillRenderCanvases()
{
    // A listener may change the field while the list runs: the list invoked
    // is the one read here.
    Ref<CanvasRenderCallback> listeners = Statics<Canvas>().willRenderCanvases;
    // With no listeners the field is null and there is nothing to invoke, so the call ends here.
    if (listeners.GetObject() != nullptr)
        listeners->Invoke();
}

// Runs the same path as the engine's frame step, synchronously: the handlers have finished when
// this returns. Called from inside a handler, it starts a nested run of whatever list the field
// holds at that moment.
void Canvas::ForceWillRenderCanvases()
{
    SendWillRenderCanvases();
}

int32_t Canvas::get_renderMode()
{
    // The instance goes in as the first C++ argument although the signature string does not list
    // it. Strings with an INTERNAL_CALL_ name differ: they spell the instance out as their first
    // parameter.
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_renderMode()");
    return s_Call(this);
}

bool Canvas::get_isRootCanvas()
{
    // The C++ signature carries the boolean as a 32-bit integer, and the comparison with zero
    // turns any nonzero answer into true.
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_isRootCanvas()");
    return s_Call(this) != 0;
}

Ref<Camera> Canvas::get_worldCamera()
{
    static InternalCall<Camera*(Canvas*)> s_Call("VeltoEngine.Canvas::get_worldCamera()");
    // The raw pointer is wrapped without a null check, so callers have to test the result before
    // using it.
    return s_Call(this);
}

float Canvas::get_scaleFactor()
{
    static InternalCall<float(Canvas*)> s_Call("VeltoEngine.Canvas::get_scaleFactor()");
    return s_Call(this);
}

void Canvas::set_scaleFactor(float value)
{
    static InternalCall<void(Canvas*, float)> s_Call("VeltoEngine.Canvas::set_scaleFactor(System.Single)");
    // The value is passed on unclamped, because the engine component keeps the value rules. Code
    // that needs the value in force should read the property back instead of relying on what it
    // passed.
    s_Call(this, value);
}

float Canvas::get_referencePixelsPerUnit()
{
    static InternalCall<float(Canvas*)> s_Call("VeltoEngine.Canvas::get_referencePixelsPerUnit()");
    return s_Call(this);
}

void Canvas::set_referencePixelsPerUnit(float value)
{
    static InternalCall<void(Canvas*, float)> s_Call("VeltoEngine.Canvas::set_referencePixelsPerUnit(System.Single)");
    s_Call(this, value);
}

bool Canvas::get_pixelPerfect()
{
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_pixelPerfect()");
    return s_Call(this) != 0;
}

int32_t Canvas::get_renderOrder()
{
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_renderOrder()");
    return s_Call(this);
}

bool Canvas::get_overrideSorting()
{
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_overrideSorting()");
    return s_Call(this) != 0;
}

void Canvas::set_overrideSorting(bool value)
{
    // The string names the managed type, System.Boolean, while the C++ signature uses int32_t for
    // it. When a parameter changes, both descriptions have to change together, since the compiler
    // cannot compare the string with the type.
    static InternalCall<void(Canvas*, int32_t)> s_Call("VeltoEngine.Canvas::set_overrideSorting(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

int32_t Canvas::get_sortingOrder()
{
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_sortingOrder()");
    return s_Call(this);
}

void Canvas::set_sortingOrder(int32_t value)
{
    static InternalCall<void(Canvas*, int32_t)> s_Call("VeltoEngine.Canvas::set_sortingOrder(System.Int32)");
    s_Call(this, value);
}

int32_t Canvas::get_targetDisplay()
{
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_targetDisplay()");
    return s_Call(this);
}

int32_t Canvas::get_sortingLayerID()
{
    static InternalCall<int32_t(Canvas*)> s_Call("VeltoEngine.Canvas::get_sortingLayerID()");
    return s_Call(this);
}

void Canvas::set_sortingLayerID(int32_t value)
{
    static InternalCall<void(Canvas*, int32_t)> s_Call("VeltoEngine.Canvas::set_sortingLayerID(System.Int32)");
    s_Call(this, value);
}

Ref<Canvas> Canvas::get_rootCanvas()
{
    static InternalCall<Canvas*(Canvas*)> s_Call("VeltoEngine.Canvas::get_rootCanvas()");
    return s_Call(this);
}

// The three numbers form the stamp of the table. NextRaycastCandidate must later be given the same
// three, or its answer can be a request to rebuild instead of a row.
void Canvas::BeginRaycastTable(int32_t count, int32_t listVersion, int32_t membershipChanges)
{
    static InternalCall<void(Canvas*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.Canvas::BeginRaycastTable(System.Int32,System.Int32,System.Int32)");
    s_Call(this, count, listVersion, membershipChanges);
}

void Canvas::SetRaycastTableRow(int32_t index, Ref<RectTransform> rect)
{
    static InternalCall<void(Canvas*, int32_t, RectTransform*)> s_Call(
        "VeltoEngine.Canvas::SetRaycastTableRow(System.Int32,VeltoEngine.RectTransform)");
    // The row is tied to the candidate list by index alone, so the caller must fill rows in the
    // order of the list that the stamp describes.
    s_Call(this, index, rect.Get());
}

// With a count of 5 and `from` at 2, an answer of 3 names row 3, and the search resumes by calling
// again with 4. An answer of 5 means no row from 2 on holds the point, and -1 means the rows must
// be refilled first. Callers therefore have to rule out both -1 and the count before using the
// answer as an index.
int32_t Canvas::NextRaycastCandidate(int32_t from, int32_t count, int32_t listVersion, int32_t membershipChanges,
                                     Vector2 point)
{
    static InternalCall<int32_t(Canvas*, int32_t, int32_t, int32_t, int32_t, Vector2f*)> s_Call(
        "VeltoEngine.Canvas::INTERNAL_CALL_NextRaycastCandidate(VeltoEngine.Canvas,System.Int32,System.Int32,"
        "System.Int32,System.Int32,VeltoEngine.Vector2&)");
    // The call takes the point by address in the engine's vector type. The bit cast copies the two
    // floats unchanged and fails to compile if the two types ever differ in size; the local lives
    // until the call returns.
    Vector2f at = std::bit_cast<Vector2f>(point);
    return s_Call(this, from, count, listVersion, membershipChanges, &at);
}

Ref<Material> Canvas::GetDefaultCanvasMaterial()
{
    // A static call has no instance, so the C++ signature takes no arguments at all.
    static InternalCall<Material*()> s_Call("VeltoEngine.Canvas::GetDefaultCanvasMaterial()");
    return s_Call();
}

Ref<Material> Canvas::GetETC1SupportedCanvasMaterial()
{
    static InternalCall<Material*()> s_Call("VeltoEngine.Canvas::GetETC1SupportedCanvasMaterial()");
    return s_Call();
}

// Publishes the members under the names scripts and the engine look them up by, so a renamed C++
// method must keep its string here. SendWillRenderCanvases is public in C++ but described as
// private, which leaves ForceWillRenderCanvases as the public way to raise the event. The three
// raycast-table methods are not part of this description.
void Canvas::DescribeClass(ambrel::ClassBuilder<Canvas>& c)
{
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .StaticField("willRenderCanvases", &s_Statics.willRenderCanvases, ambrel::kFieldPrivate)
        .Method<&Canvas::add_willRenderCanvases>("add_willRenderCanvases", ambrel::kMethodStatic)
        .Method<&Canvas::remove_willRenderCanvases>("remove_willRenderCanvases", ambrel::kMethodStatic)
        .Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases", kPrivateStatic)
        .Method<&Canvas::ForceWillRenderCanvases>("ForceWillRenderCanvases", ambrel::kMethodStatic)
        .Method<&Canvas::get_renderMode>("get_renderMode")
        .Method<&Canvas::get_isRootCanvas>("get_isRootCanvas")
        .Method<&Canvas::get_worldCamera>("get_worldCamera")
        .Method<&Canvas::get_scaleFactor>("get_scaleFactor")
        .Method<&Canvas::set_scaleFactor>("set_scaleFactor")
        .Method<&Canvas::get_referencePixelsPerUnit>("get_referencePixelsPerUnit")
        .Method<&Canvas::set_referencePixelsPerUnit>("set_referencePixelsPerUnit")
        .Method<&Canvas::get_pixelPerfect>("get_pixelPerfect")
        .Method<&Canvas::get_renderOrder>("get_renderOrder")
        .Method<&Canvas::get_overrideSorting>("get_overrideSorting")
        .Method<&Canvas::set_overrideSorting>("set_overrideSorting")
        .Method<&Canvas::get_sortingOrder>("get_sortingOrder")
        .Method<&Canvas::set_sortingOrder>("set_sortingOrder")
        .Method<&Canvas::get_targetDisplay>("get_targetDisplay")
        .Method<&Canvas::get_sortingLayerID>("get_sortingLayerID")
        .Method<&Canvas::set_sortingLayerID>("set_sortingLayerID")
        .Method<&Canvas::get_rootCanvas>("get_rootCanvas")
        .Method<&Canvas::GetDefaultCanvasMaterial>("GetDefaultCanvasMaterial", ambrel::kMethodStatic)
        .Method<&Canvas::GetETC1SupportedCanvasMaterial>("GetETC1SupportedCanvasMaterial", ambrel::kMethodStatic);
}

float CanvasGroup::get_alpha()
{
    static InternalCall<float(CanvasGroup*)> s_Call("VeltoEngine.CanvasGroup::get_alpha()");
    return s_Call(this);
}

void CanvasGroup::set_alpha(float value)
{
    static InternalCall<void(CanvasGroup*, float)> s_Call("VeltoEngine.CanvasGroup::set_alpha(System.Single)");
    s_Call(this, value);
}

bool CanvasGroup::get_interactable()
{
    static InternalCall<int32_t(CanvasGroup*)> s_Call("VeltoEngine.CanvasGroup::get_interactable()");
    return s_Call(this) != 0;
}

bool CanvasGroup::get_blocksRaycasts()
{
    static InternalCall<int32_t(CanvasGroup*)> s_Call("VeltoEngine.CanvasGroup::get_blocksRaycasts()");
    return s_Call(this) != 0;
}

bool CanvasGroup::get_ignoreParentGroups()
{
    static InternalCall<int32_t(CanvasGroup*)> s_Call("VeltoEngine.CanvasGroup::get_ignoreParentGroups()");
    return s_Call(this) != 0;
}

// Both parameters are unnamed because the answer does not depend on them: the same group gives the
// same answer for any point and camera. Alpha, interactability and the ignore-parent switch play
// no part either.
bool CanvasGroup::AcceptsRaycastAt(Vector2, Ref<Camera>)
{
    return get_blocksRaycasts();
}

// The interface is declared here as well as in the C++ base list, because the script-side
// description is built separately from C++ inheritance.
void CanvasGroup::DescribeClass(ambrel::ClassBuilder<CanvasGroup>& c)
{
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .Implements<IRaycastFilter>()
        .Method<&CanvasGroup::get_alpha>("get_alpha")
        .Method<&CanvasGroup::set_alpha>("set_alpha")
        .Method<&CanvasGroup::get_interactable>("get_interactable")
        .Method<&CanvasGroup::get_blocksRaycasts>("get_blocksRaycasts")
        .Method<&CanvasGroup::get_ignoreParentGroups>("get_ignoreParentGroups")
        .Method<&CanvasGroup::AcceptsRaycastAt>("AcceptsRaycastAt");
}

void DescribeCanvasClasses(ambrel::ImageBuilder& image)
{
    // The interface has no DescribeClass of its own, so its single method is described by this
    // lambda. It is added ahead of CanvasGroup, which names it as an implemented interface.
    image.Add<IRaycastFilter>("VeltoEngine", "IRaycastFilter",
                              [](ambrel::ClassBuilder<IRaycastFilter>& c)
                              { c.Method<&IRaycastFilter::AcceptsRaycastAt>("AcceptsRaycastAt"); });
    image.Add<Canvas>("VeltoEngine", "Canvas");
    // The slash marks a nested type: the callback is published as a member of Canvas, not as a
    // class directly in the namespace.
    image.Add<Canvas::CanvasRenderCallback>("VeltoEngine", "Canvas/CanvasRenderCallback");
    image.Add<CanvasGroup>("VeltoEngine", "CanvasGroup");
    image.Add<CanvasRenderer>("VeltoEngine", "CanvasRenderer");
    image.Add<RectTransformUtility>("VeltoEngine", "RectTransformUtility");
}
} // namespace VeltoEngine
