/*
 * Answers masking's questions about the hierarchy by walking up or down from a component. The
 * downward walks collect components, skip those on the starting object and call the masking
 * interface on the rest. The upward walks collect masks and canvases nearest first, and a canvas
 * that overrides sorting cuts off the masks above it. Temporary lists are borrowed from a pool for
 * the length of a call, so nothing here keeps state between calls.
 */
#include "Scripts/UI/Controls/MaskQuery.h"

#include "Scripts/UI/Controls/Mask.h"
#include "Scripts/UI/Controls/RectMask2D.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace VeltoEngine::UI
{
namespace
{
using MaskComponentList = System::Collections::Generic::List<Component>;

bool MaskIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// A pooled component list, returned on every exit.
class MaskListLease
{
public:
    MaskListLease()
        : m_List(ListRecycler<Component>::Acquire())
    {
    }
    ~MaskListLease() { ListRecycler<Component>::Recycle(m_List); }
    // A copied lease would recycle the same list twice, and two later borrowers could then share
    // it.
    MaskListLease(const MaskListLease&) = delete;
    MaskListLease& operator=(const MaskListLease&) = delete;
    // Valid only while the lease lives; afterwards the list may belong to another borrower.
    Ref<MaskComponentList> Get() const { return m_List; }

private:
    Ref<MaskComponentList> m_List;
};

void MaskBelow(Ref<Component> c, Ref<System::Type> type, Ref<MaskComponentList> list)
{
    c->get_gameObject()->GetComponentsInternal(type, true, true, false, false, list);
}

// Differs from MaskBelow only in the fifth argument, which turns the search upwards. The starting
// object is included and the results come nearest first; the callers below depend on both.
void MaskAbove(Ref<Transform> t, Ref<System::Type> type, Ref<MaskComponentList> list)
{
    t->get_gameObject()->GetComponentsInternal(type, true, true, false, true, list);
}

// Some canvas of the list overrides sorting without holding the mask.
bool MaskOutsideASortingCanvas(Ref<MaskComponentList> canvases, Ref<Transform> mask)
{
    // The direction does not change the answer, since one such canvas is enough. With mask M above
    // an overriding canvas C, C does not contain M and the result is true; with C above M, or on
    // M's own object, it is false.
    for (int32_t i = canvases->Count() - 1; i >= 0; --i)
    {
        Ref<Canvas> canvas = Cast<Canvas>((*canvases)[i]);
        if (canvas->get_overrideSorting() && !MaskQuery::IsWithin(canvas->get_transform(), mask))
            return true;
    }
    return false;
}
} // namespace

void MaskQuery::TellStencilTargets(Ref<Component> c)
{
    MaskListLease components;
    // The list is filled before the first callback, so what a callback does to the hierarchy does
    // not disturb the loop.
    MaskBelow(c, TypeOf<Component>(), components.Get());
    Ref<GameObject> own = c->get_gameObject();
    for (int32_t i = 0; i < components.Get()->Count(); ++i)
    {
        Ref<Component> component = (*components.Get())[i];
        // A callback may have destroyed a component further down the list, so each is tested just
        // before use.
        if (MaskIsNull(component) || VeltoEngine::Object::AreEqual(component->get_gameObject(), own))
            continue;
        Ref<IStencilTarget> target = As<IStencilTarget>(component);
        // The cast gives none for components without the interface, which is the normal case here
        // because the search asks for every Component.
        if (target.GetObject() != nullptr)
            target->RefreshStencil();
    }
}

void MaskQuery::TellClipTargets(Ref<Component> c)
{
    MaskListLease components;
    MaskBelow(c, TypeOf<Component>(), components.Get());
    Ref<GameObject> own = c->get_gameObject();
    for (int32_t i = 0; i < components.Get()->Count(); ++i)
    {
        Ref<Component> component = (*components.Get())[i];
        if (MaskIsNull(component) || VeltoEngine::Object::AreEqual(component->get_gameObject(), own))
            continue;
        Ref<IClipTarget> target = As<IClipTarget>(component);
        if (target.GetObject() != nullptr)
            target->RefreshClipParent();
    }
}

Ref<Transform> MaskQuery::SortingScopeRoot(Ref<Transform> t)
{
    MaskListLease canvases;
    MaskAbove(t, TypeOf<Canvas>(), canvases.Get());
    // Ends as the first overriding canvas, or as the outermost one if the loop runs out. For
    // canvases A, B, C from the inside out, B overriding gives B, and no override gives C.
    Ref<Canvas> last;
    for (int32_t i = 0; i < canvases.Get()->Count(); ++i)
    {
        last = Cast<Canvas>((*canvases.Get())[i]);
        if (last->get_overrideSorting())
            break;
    }
    return last.GetObject() != nullptr ? last->get_transform() : Ref<Transform>();
}

int32_t MaskQuery::CountStencilMasks(Ref<Transform> t, Ref<Transform> stop)
{
    // The walk starts at the parent, so without this test it would already be past stop and would
    // count masks up to the root.
    if (VeltoEngine::Object::AreEqual(t, stop))
        return 0;
    int32_t count = 0;
    MaskListLease masks;
    for (Ref<Transform> a = t->get_parent(); !MaskIsNull(a); a = a->get_parent())
    {
        // One list serves all levels and is read from 0 each time, so the call has to replace the
        // previous level's contents.
        a->GetComponentsIntoList(TypeOf<Mask>(), masks.Get());
        for (int32_t i = 0; i < masks.Get()->Count(); ++i)
        {
            Ref<Mask> mask = Cast<Mask>((*masks.Get())[i]);
            // IsMasking comes before the graphic is used because it implies that there is one. The
            // graphic must be enabled as well: it is what writes the stencil bit when it draws.
            if (!MaskIsNull(mask) && mask->IsMasking() && mask->get_MaskGraphic()->IsActiveAndEnabled())
            {
                ++count;
                // A second mask on the same object adds no level.
                break;
            }
        }
        // Tested after counting, so a mask on stop itself is included. With masks on the parent
        // and on stop and none between, the result is 2.
        if (VeltoEngine::Object::AreEqual(a, stop))
            break;
    }
    return count;
}

bool MaskQuery::IsWithin(Ref<Transform> ancestor, Ref<Transform> t)
{
    if (MaskIsNull(ancestor) || MaskIsNull(t))
        return false;
    // Starts at t itself, so a transform is within itself.
    for (Ref<Transform> current = t; !MaskIsNull(current); current = current->get_parent())
        if (VeltoEngine::Object::AreEqual(current, ancestor))
            return true;
    return false;
}

Ref<RectMask2D> MaskQuery::RectMaskForTarget(Ref<IClipTarget> target)
{
    Ref<RectTransform> rect = target->ClipRectTransform();
    Ref<GameObject> own = target->OwnerObject();
    MaskListLease masks;
    MaskAbove(rect, TypeOf<RectMask2D>(), masks.Get());
    for (int32_t i = 0; i < masks.Get()->Count(); ++i)
    {
        Ref<RectMask2D> mask = Cast<RectMask2D>((*masks.Get())[i]);
        // A mask does not clip the graphic on its own object, and a disabled one is passed over in
        // favour of the next one up.
        if (VeltoEngine::Object::AreEqual(mask->get_gameObject(), own) || !mask->IsActiveAndEnabled())
            continue;
        MaskListLease canvases;
        MaskAbove(rect, TypeOf<Canvas>(), canvases.Get());
        // The nearest usable mask settles the answer. If an overriding canvas lies between it and
        // the target, masks further up are outside that canvas too, so looking on would find
        // nothing.
        return MaskOutsideASortingCanvas(canvases.Get(), mask->get_transform()) ? Ref<RectMask2D>() : mask;
    }
    return nullptr;
}

void MaskQuery::RectMasksForClipper(Ref<RectMask2D> clipper, Ref<RectMaskList> results)
{
    // Cleared before the early return, so the caller never sees results of an earlier call.
    results->Clear();
    MaskListLease masks;
    MaskAbove(clipper->get_transform(), TypeOf<RectMask2D>(), masks.Get());
    if (masks.Get()->Count() == 0)
        return;
    MaskListLease canvases;
    MaskAbove(clipper->get_transform(), TypeOf<Canvas>(), canvases.Get());
    // Backwards turns nearest first into outermost first: clipper, parent mask, grandparent mask
    // come out as grandparent, parent, clipper.
    for (int32_t i = masks.Get()->Count() - 1; i >= 0; --i)
    {
        Ref<RectMask2D> mask = Cast<RectMask2D>((*masks.Get())[i]);
        if (!mask->IsActiveAndEnabled())
            continue;
        // Skips just this mask, since masks nearer to the clipper may lie inside the canvas and
        // still apply.
        if (MaskOutsideASortingCanvas(canvases.Get(), mask->get_transform()))
            continue;
        results->Add(mask);
    }
}

void MaskQuery::DescribeClass(ambrel::ClassBuilder<MaskQuery>& c)
{
    // Abstract and sealed together mark a static class in script metadata.
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .Method<&MaskQuery::TellStencilTargets>("TellStencilTargets", ambrel::kMethodStatic)
        .Method<&MaskQuery::TellClipTargets>("TellClipTargets", ambrel::kMethodStatic)
        .Method<&MaskQuery::SortingScopeRoot>("SortingScopeRoot", ambrel::kMethodStatic)
        .Method<&MaskQuery::CountStencilMasks>("CountStencilMasks", ambrel::kMethodStatic)
        .Method<&MaskQuery::IsWithin>("IsWithin", ambrel::kMethodStatic)
        .Method<&MaskQuery::RectMaskForTarget>("RectMaskForTarget", ambrel::kMethodStatic)
        .Method<&MaskQuery::RectMasksForClipper>("RectMasksForClipper", ambrel::kMethodStatic);
}

void ObjectDestroyer::DestroyObject(Ref<VeltoEngine::Object> object)
{
    if (MaskIsNull(object))
        return;
    VeltoEngine::Object::Destroy(object, 0.0f);
}

void ObjectDestroyer::DescribeClass(ambrel::ClassBuilder<ObjectDestroyer>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .Method<&ObjectDestroyer::DestroyObject>("DestroyObject", ambrel::kMethodStatic);
}

void DescribeMaskQueryClasses(ambrel::ImageBuilder& image)
{
    // The interfaces have no DescribeClass of their own, so their method tables are given here.
    image.Add<IClipTarget>("VeltoEngine.UI", "IClipTarget",
                           [](ambrel::ClassBuilder<IClipTarget>& c)
                           {
                               c.Method<&IClipTarget::OwnerObject>("OwnerObject")
                                   .Method<&IClipTarget::RefreshClipParent>("RefreshClipParent")
                                   .Method<&IClipTarget::ClipRectTransform>("ClipRectTransform")
                                   .Method<&IClipTarget::Cull>("Cull")
                                   .Method<&IClipTarget::SetClipRect>("SetClipRect");
                           });
    image.Add<IStencilTarget>("VeltoEngine.UI", "IStencilTarget",
                              [](ambrel::ClassBuilder<IStencilTarget>& c)
                              { c.Method<&IStencilTarget::RefreshStencil>("RefreshStencil"); });
    image.Add<MaskQuery>("VeltoEngine.UI", "MaskQuery");
    image.Add<ObjectDestroyer>("VeltoEngine.UI", "ObjectDestroyer");
}
} // namespace VeltoEngine::UI
