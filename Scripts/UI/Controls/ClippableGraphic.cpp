/*
 * Lets a graphic be hidden by masks in two separate ways. For stencil masks, events that can
 * change the depth set stencilStale and mark the material dirty; the masks are counted only when
 * AdjustMaterial next runs, which answers the base material or a cached stencil-testing copy. For
 * rectangle masks, RefreshClipParent keeps the graphic registered with at most one RectMask2D,
 * while Cull and SetClipRect carry a given rectangle to the canvas renderer. Enabling, disabling,
 * reparenting and canvas changes refresh both sides, and disabling also gives the material copy
 * back to the cache.
 */
#include "Scripts/UI/Controls/ClippableGraphic.h"

#include "Scripts/UI/Controls/Mask.h"
#include "Scripts/UI/Controls/RectMask2D.h"
#include "Scripts/UI/Controls/StencilMaterialCache.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Uses the engine's equality instead of comparing pointers, so a reference to a destroyed object
// counts as null too.
bool ClippableIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

void ClippableGraphic::CullFlagEvent::DescribeClass(ambrel::ClassBuilder<CullFlagEvent>& c)
{
    c.Parent<Events::VeltoEvent<bool>>().Flags(ambrel::kTypeAttrSerializable).Constructor<&CullFlagEvent::Ctor>();
}

void ClippableGraphic::Ctor()
{
    stencilStale = true;
    stencilAware = true;
    cullChanged = New<CullFlagEvent>();
    cornerScratch = Array<Vector3>::New(4);
}

void ClippableGraphic::set_stencilAware(bool value)
{
    if (stencilAware == value)
        return;
    stencilAware = value;
    stencilStale = true;
    MarkMaterialDirty();
}

bool ClippableGraphic::CarriesMask()
{
    Ref<Mask> mask = GetComponent<Mask>();
    return !ClippableIsNull(mask) && mask->IsActiveAndEnabled();
}

Ref<Material> ClippableGraphic::AdjustMaterial(Ref<Material> baseMaterial)
{
    if (stencilStale)
    {
        // The count stops at the root of the sorting scope, so masks above that root do not add to
        // the depth. A graphic that is not stencil aware gets depth 0 and so keeps its base
        // material.
        Ref<Transform> root = MaskQuery::SortingScopeRoot(get_transform());
        stencilDepth = stencilAware ? MaskQuery::CountStencilMasks(get_transform(), root) : 0;
        stencilStale = false;
    }
    // A mask's own graphic draws with the mask's material.
    if (stencilDepth <= 0 || CarriesMask())
        return baseMaterial;
    // One bit for each mask above: depth 1 gives 1, depth 3 gives (1 << 3) - 1 = 7, binary 111, so
    // a pixel passes only where all three masks have written.
    const int32_t bits = (1 << stencilDepth) - 1;
    // Equal test against every bit above, keep, no stencil writes.
    Ref<Material> copy = StencilMaterialCache::Add(baseMaterial, bits, 0, 3, 15, bits, 0);
    // The new copy is taken before the old one is given back, so if the cache answers the same
    // entry for both, it stays held during the swap.
    StencilMaterialCache::Remove(stencilMaterial);
    stencilMaterial = copy;
    return stencilMaterial;
}

void ClippableGraphic::Cull(Rect clipRect, bool valid)
{
    // An invalid rectangle culls at once, without measuring the graphic's corners.
    const bool cull = !valid || !clipRect.OverlapsRectOrderingFirst(RectInRootCanvas(), true);
    UpdateCullState(cull);
}

void ClippableGraphic::UpdateCullState(bool cull)
{
    Ref<CanvasRenderer> renderer = get_CanvasRenderer();
    // The old flag has to be read before it is overwritten; it decides whether the event is raised
    // and the vertices are marked.
    const bool changed = renderer->get_cull() != cull;
    renderer->set_cull(cull);
    if (!changed)
        return;
    // The event can be null, because set_cullChanged stores whatever it is given.
    if (cullChanged.GetObject() != nullptr)
        cullChanged->Raise(cull);
    // Reached on both changes, hidden to shown and back, but not when Cull repeats the same
    // answer, so a steady state costs no vertex rebuild.
    MarkVerticesDirty();
}

void ClippableGraphic::SetClipRect(Rect clipRect, bool valid)
{
    if (valid)
        get_CanvasRenderer()->EnableRectClipping(clipRect);
    else
        get_CanvasRenderer()->DisableRectClipping();
}

// Takes the world corners into the root canvas's local space and spans a rectangle from corner 0
// to the opposite corner 2: (10, 20) and (110, 70) give x 10, y 20, width 100, height 50. Without
// a canvas the corners stay in world space.
Rect ClippableGraphic::RectInRootCanvas()
{
    if (cornerScratch.GetObject() == nullptr)
        cornerScratch = Array<Vector3>::New(4);
    get_RectTransform()->FillWorldCorners(cornerScratch);
    Ref<Canvas> canvas = get_Canvas();
    if (!ClippableIsNull(canvas))
    {
        Ref<Transform> root = canvas->get_rootCanvas()->get_transform();
        for (int32_t i = 0; i < 4; ++i)
            (*cornerScratch)[i] = root->InverseTransformPoint((*cornerScratch)[i]);
    }
    const Vector3 a = (*cornerScratch)[0];
    const Vector3 b = (*cornerScratch)[2];
    return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
}

// Both registers and unregisters: when the graphic is inactive or not stencil aware, newParent
// stays null and the old mask is left.
void ClippableGraphic::RefreshClipParent()
{
    Ref<RectMask2D> newParent;
    if (stencilAware && IsActiveAndEnabled())
        newParent = MaskQuery::RectMaskForTarget(Ref<IClipTarget>(this));
    // newParent is dereferenced only when it equals the live clipParent, so it cannot be null
    // there.
    if (!ClippableIsNull(clipParent) &&
        (VeltoEngine::Object::AreNotEqual(newParent, clipParent) || !newParent->IsActiveAndEnabled()))
    {
        clipParent->RemoveClippable(Ref<IClipTarget>(this));
        // The old mask no longer decides about this graphic, so a cull flag it had set must be
        // cleared or the graphic would stay hidden.
        UpdateCullState(false);
    }
    // Runs even when the mask has not changed, so the same target may be handed to it again.
    if (!ClippableIsNull(newParent) && newParent->IsActiveAndEnabled())
        newParent->AddClippable(Ref<IClipTarget>(this));
    clipParent = newParent;
}

void ClippableGraphic::RefreshStencil()
{
    stencilStale = true;
    MarkMaterialDirty();
}

void ClippableGraphic::OnEnable()
{
    Graphic::OnEnable();
    stencilStale = true;
    RefreshClipParent();
    MarkMaterialDirty();
    // Graphics below count a mask on this object in their own depth, so they are told to count
    // again.
    if (!ClippableIsNull(GetComponent<Mask>()))
        MaskQuery::TellStencilTargets(Ref<Component>(this));
}

void ClippableGraphic::OnDisable()
{
    Graphic::OnDisable();
    stencilStale = true;
    MarkMaterialDirty();
    // Leaves the rectangle mask, provided IsActiveAndEnabled already answers false at this point.
    RefreshClipParent();
    StencilMaterialCache::Remove(stencilMaterial);
    // Cleared so that a later AdjustMaterial or OnDisable does not give the same copy back twice.
    stencilMaterial = nullptr;
    if (!ClippableIsNull(GetComponent<Mask>()))
        MaskQuery::TellStencilTargets(Ref<Component>(this));
}

void ClippableGraphic::OnTransformParentChanged()
{
    Graphic::OnTransformParentChanged();
    // An inactive graphic can skip this, since OnEnable does the same three steps.
    if (!IsActiveAndEnabled())
        return;
    stencilStale = true;
    RefreshClipParent();
    MarkMaterialDirty();
}

void ClippableGraphic::OnCanvasHierarchyChanged()
{
    Graphic::OnCanvasHierarchyChanged();
    if (!IsActiveAndEnabled())
        return;
    // A changed canvas can move the sorting scope root at which the mask count stops, and with it
    // the depth.
    stencilStale = true;
    RefreshClipParent();
    MarkMaterialDirty();
}

void ClippableGraphic::DescribeClass(ambrel::ClassBuilder<ClippableGraphic>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<Graphic>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Implements<IClipTarget>()
        .Implements<IStencilTarget>()
        .Implements<IMaterialAdjuster>()
        .Constructor<&ClippableGraphic::Ctor>()
        .Field("m_StencilStale", &ClippableGraphic::stencilStale, ambrel::kFieldFamily)
        .Field("m_StencilMaterial", &ClippableGraphic::stencilMaterial, ambrel::kFieldFamily)
        .Field("m_ClipParent", &ClippableGraphic::clipParent, ambrel::kFieldPrivate)
        .Field("m_StencilAware", &ClippableGraphic::stencilAware, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CullChanged", &ClippableGraphic::cullChanged, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_StencilDepth", &ClippableGraphic::stencilDepth, ambrel::kFieldFamily)
        .Field("m_CornerScratch", &ClippableGraphic::cornerScratch, ambrel::kFieldPrivate)
        .Method<&ClippableGraphic::get_cullChanged>("get_cullChanged")
        .Method<&ClippableGraphic::set_cullChanged>("set_cullChanged")
        .Method<&ClippableGraphic::get_stencilAware>("get_stencilAware")
        .Method<&ClippableGraphic::set_stencilAware>("set_stencilAware")
        .Method<&ClippableGraphic::AdjustMaterial>("AdjustMaterial", kVirtual)
        .Method<&ClippableGraphic::OwnerObject>("OwnerObject", kVirtual)
        .Method<&ClippableGraphic::RefreshClipParent>("RefreshClipParent", kVirtual)
        .Method<&ClippableGraphic::ClipRectTransform>("ClipRectTransform", kVirtual)
        .Method<&ClippableGraphic::Cull>("Cull", kVirtual)
        .Method<&ClippableGraphic::SetClipRect>("SetClipRect", kVirtual)
        .Method<&ClippableGraphic::RefreshStencil>("RefreshStencil", kVirtual)
        .Method<&ClippableGraphic::RectInRootCanvas>("RectInRootCanvas");
}

void DescribeClippableGraphicClasses(ambrel::ImageBuilder& image)
{
    image.Add<ClippableGraphic::CullFlagEvent>("VeltoEngine.UI", "ClippableGraphic/CullFlagEvent");
    image.Add<ClippableGraphic>("VeltoEngine.UI", "ClippableGraphic");
}
} // namespace VeltoEngine::UI
