/*
 * Works out one clip rectangle per mask, in canvas space, and hands it to the graphics registered
 * with it. Changes in the hierarchy only set a flag; the next ApplyClipping then collects the
 * masks that apply again, intersects their rectangles, passes the result to the targets and lets
 * them cull themselves. Each mask in that list supplies its rectangle through get_canvasRect,
 * which uses the mapper. Two more flags record that targets joined or left, so that a pass does
 * its work even when the rectangle has not moved.
 */
#include "Scripts/UI/Controls/RectMask2D.h"

#include "Scripts/UI/Controls/ClippableGraphic.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"

namespace VeltoEngine::UI
{
namespace
{
// A destroyed object counts as null here, not only an empty reference.
bool RectMaskIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

void CanvasRectMapper::Ctor()
{
    worldCorners = Array<Vector3>::New(4);
    canvasCorners = Array<Vector3>::New(4);
}

Rect CanvasRectMapper::GetCanvasRect(Ref<RectTransform> t, Ref<Canvas> c)
{
    if (RectMaskIsNull(c))
        return Rect(0.0f, 0.0f, 0.0f, 0.0f);
    t->FillWorldCorners(worldCorners);
    Ref<Transform> space = c->get_transform();
    for (int32_t i = 0; i < 4; ++i)
        (*canvasCorners)[i] = space->InverseTransformPoint((*worldCorners)[i]);
    // Corners 0 and 2 are opposite each other, so they alone fix the rectangle: (-50, -20) and
    // (50, 20) give (-50, -20, 100, 40). This describes the shape fully only while the transform
    // is not rotated against the canvas.
    const Vector3 a = (*canvasCorners)[0];
    const Vector3 b = (*canvasCorners)[2];
    return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
}

void CanvasRectMapper::DescribeClass(ambrel::ClassBuilder<CanvasRectMapper>& c)
{
    c.Constructor<&CanvasRectMapper::Ctor>()
        .Field("m_WorldCorners", &CanvasRectMapper::worldCorners, ambrel::kFieldPrivate)
        .Field("m_CanvasCorners", &CanvasRectMapper::canvasCorners, ambrel::kFieldPrivate)
        .Method<&CanvasRectMapper::GetCanvasRect>("GetCanvasRect");
}

void RectMask2D::Ctor()
{
    mapper = New<CanvasRectMapper>();
    clipTargets = New<OrderedIndexSet<IClipTarget>>();
    clippers = New<MaskQuery::RectMaskList>();
    clipperSources = New<SourceList>();
    lastClipRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
}

Rect RectMask2D::get_canvasRect()
{
    Ref<System::Collections::Generic::List<Component>> canvases = ListRecycler<Component>::Acquire();
    get_gameObject()->GetComponentsInternal(TypeOf<Canvas>(), true, true, false, true, canvases);
    Ref<Canvas> outermost;
    // The search goes upwards from this object, so the last entry is the outermost canvas. Without
    // any entry the reference stays null and the mapper answers with the zero rectangle.
    if (canvases->Count() > 0)
        outermost = Cast<Canvas>((*canvases)[canvases->Count() - 1]);
    // The canvas is taken out first, because giving the list back clears it and the next user may
    // fill it again.
    ListRecycler<Component>::Recycle(canvases);
    return mapper->GetCanvasRect(get_rectTransform(), outermost);
}

Ref<RectTransform> RectMask2D::get_rectTransform()
{
    if (cachedRectTransform.GetObject() == nullptr)
        cachedRectTransform = GetComponent<RectTransform>();
    return cachedRectTransform;
}

void RectMask2D::AddClippable(Ref<IClipTarget> clippable)
{
    if (clippable.GetObject() == nullptr)
        return;
    shouldRecalculate = true;
    // Adding a target that is already present does not ask for a full cull, but the flag below
    // still makes the next pass hand out the rectangle.
    if (clipTargets->AddIfAbsent(clippable))
        targetsJoined = true;
    forceClip = true;
}

void RectMask2D::RemoveClippable(Ref<IClipTarget> clippable)
{
    if (clippable.GetObject() == nullptr)
        return;
    shouldRecalculate = true;
    // Done whether or not the target is in the set, and before it is taken out: later passes no
    // longer reach it, so it would keep its last rectangle.
    clippable->SetClipRect(Rect(0.0f, 0.0f, 0.0f, 0.0f), false);
    clipTargets->Remove(clippable);
    forceClip = true;
}

void RectMask2D::ApplyClipping()
{
    // Collecting the masks means walking the hierarchy, so the two lists are kept until something
    // marks them as out of date.
    if (shouldRecalculate)
    {
        MaskQuery::RectMasksForClipper(Ref<RectMask2D>(this), clippers);
        clipperSources->Clear();
        // Holds the same masks in the same order, under the interface type that FindClipRect
        // takes.
        for (int32_t i = 0; i < clippers->Count(); ++i)
            clipperSources->Add(Ref<ICanvasRectSource>((*clippers)[i]));
        shouldRecalculate = false;
    }
    bool valid = false;
    const Rect clipRect = ClipRectMath::FindClipRect(clipperSources, valid);
    const bool changed = !Rect::Equal(clipRect, lastClipRect);
    if (changed || forceClip)
    {
        // A target may leave the set from its own call: the count is read
        // again each step.
        for (int32_t i = 0; i < clipTargets->Count(); ++i)
            clipTargets->get_Item(i)->SetClipRect(clipRect, valid);
        lastClipRect = clipRect;
        lastValid = valid;
    }
    // Unmoved graphics keep their cull state while the rectangle stays, but
    // a graphic that has just joined has none yet: its renderer may never
    // have moved (made before its canvas, or the rectangle is the empty one
    // a mask starts with), and it would draw unculled.
    const bool cullAll = changed || targetsJoined;
    // Cleared before the loop, so a target that joins from within a Cull call sets it again for
    // the next pass.
    targetsJoined = false;
    for (int32_t i = 0; i < clipTargets->Count(); ++i)
    {
        Ref<IClipTarget> target = clipTargets->get_Item(i);
        Ref<ClippableGraphic> graphic = As<ClippableGraphic>(target);
        // Only a graphic with a live renderer that has not moved can be skipped; targets of other
        // kinds, and graphics without a renderer, are culled on each pass.
        if (!cullAll && graphic.GetObject() != nullptr && !RectMaskIsNull(graphic->get_CanvasRenderer()) &&
            !graphic->get_CanvasRenderer()->get_hasMoved())
            continue;
        target->Cull(lastClipRect, lastValid);
    }
}

bool RectMask2D::AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera)
{
    // A disabled mask clips nothing, so it must not block pointers either.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), screenPoint, eventCamera);
}

void RectMask2D::OnEnable()
{
    UIComponentBase::OnEnable();
    // The masks found before disabling were cleared in OnDisable, so the first pass has to collect
    // them again.
    shouldRecalculate = true;
    ClipperTable::AddClipper(Ref<IRectClipper>(this));
    MaskQuery::TellClipTargets(Ref<Component>(this));
}

void RectMask2D::OnDisable()
{
    UIComponentBase::OnDisable();
    // The lists are emptied before the notice goes out. A target that answers it with
    // RemoveClippable still has its clipping switched off, because that call does not depend on
    // the target being in the set.
    clipTargets->Clear();
    clippers->Clear();
    clipperSources->Clear();
    ClipperTable::RemoveClipper(Ref<IRectClipper>(this));
    MaskQuery::TellClipTargets(Ref<Component>(this));
}

void RectMask2D::OnTransformParentChanged()
{
    UIComponentBase::OnTransformParentChanged();
    // A new parent can put other masks above this one, so the cached list no longer holds.
    shouldRecalculate = true;
}

void RectMask2D::OnCanvasHierarchyChanged()
{
    UIComponentBase::OnCanvasHierarchyChanged();
    shouldRecalculate = true;
}

void RectMask2D::DescribeClass(ambrel::ClassBuilder<RectMask2D>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // None of these fields carries SerializeField: they hold state built at run time, not
    // settings.
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Rect Mask 2D">)
        .Implements<IRectClipper>()
        .Implements<ICanvasRectSource>()
        .Implements<IRaycastFilter>()
        .Constructor<&RectMask2D::Ctor>()
        .Field("m_Mapper", &RectMask2D::mapper, ambrel::kFieldPrivate)
        .Field("m_CachedRectTransform", &RectMask2D::cachedRectTransform, ambrel::kFieldPrivate)
        .Field("m_ClipTargets", &RectMask2D::clipTargets, ambrel::kFieldPrivate)
        .Field("m_ShouldRecalculate", &RectMask2D::shouldRecalculate, ambrel::kFieldPrivate)
        .Field("m_Clippers", &RectMask2D::clippers, ambrel::kFieldPrivate)
        .Field("m_ClipperSources", &RectMask2D::clipperSources, ambrel::kFieldPrivate)
        .Field("m_LastClipRect", &RectMask2D::lastClipRect, ambrel::kFieldPrivate)
        .Field("m_LastValid", &RectMask2D::lastValid, ambrel::kFieldPrivate)
        .Field("m_ForceClip", &RectMask2D::forceClip, ambrel::kFieldPrivate)
        .Field("m_TargetsJoined", &RectMask2D::targetsJoined, ambrel::kFieldPrivate)
        .Method<&RectMask2D::get_canvasRect>("get_canvasRect", kVirtual)
        .Method<&RectMask2D::get_rectTransform>("get_rectTransform")
        .Method<&RectMask2D::AddClippable>("AddClippable")
        .Method<&RectMask2D::RemoveClippable>("RemoveClippable")
        .Method<&RectMask2D::ApplyClipping>("ApplyClipping", kVirtual)
        .Method<&RectMask2D::AcceptsRaycastAt>("AcceptsRaycastAt", kVirtual);
}

void DescribeRectMaskClasses(ambrel::ImageBuilder& image)
{
    image.Add<CanvasRectMapper>("VeltoEngine.UI", "CanvasRectMapper");
    image.Add<RectMask2D>("VeltoEngine.UI", "RectMask2D");
}
} // namespace VeltoEngine::UI
