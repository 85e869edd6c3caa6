/*
 * Turns a changed rectangle into layout work on its subtree. RequestLayoutRebuild and RebuildNow
 * both take a request from the shared pool and initialize it with a root; the first hands it to
 * the canvas queue, which comes back through Rebuild and OnLayoutRebuildDone, the second runs it
 * on the spot. Either way RunPasses walks the tree four times, with MeasureRect and ArrangeRect
 * applying one of the static delegates to the components they find. The component lists are pooled
 * as well, so whoever acquires one must recycle it before returning. The functions at the end
 * register the layout types with the image.
 */
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"

#include <string>

#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/VeltoEngine/Behaviour.h"

namespace VeltoEngine::UI
{
namespace
{
using LayoutComponentList = System::Collections::Generic::List<Component>;

// The rectangle's components of the type, behaviours that are not active and
// enabled dropped, into a pooled list the caller gives back.
Ref<LayoutComponentList> LayoutActiveComponents(Ref<RectTransform> rect, Ref<System::Type> type)
{
    Ref<LayoutComponentList> components = ListRecycler<Component>::Acquire();
    rect->GetComponentsIntoList(type, components);
    // Runs backwards because RemoveAt shifts later entries down. With three components and the
    // middle one dropped, the last moves from index 2 to 1, but it has been tested already; a
    // forward loop would skip it.
    for (int32_t i = components->Count() - 1; i >= 0; --i)
        if (!LayoutComponentTakesPart((*components)[i]))
            components->RemoveAt(i);
    return components;
}
} // namespace

void LayoutRebuildRequest::StaticConstructor()
{
    // The handler clears the root and its hash, so a request carries nothing from one use into the
    // next.
    s_Statics.pool = New<RecyclePool<LayoutRebuildRequest>>(Ref<RecyclePool<LayoutRebuildRequest>::Handler>(),
                                                            RecyclePool<LayoutRebuildRequest>::Handler::FromLambda(
                                                                [](Ref<LayoutRebuildRequest> request)
                                                                {
                                                                    request->rootRect = nullptr;
                                                                    request->rootHash = 0;
                                                                }));
    // Four delegates, one per pass, let the two tree walks be written once for both axes. The
    // casts rely on the walks: MeasureRect passes only components fetched as size sources,
    // ArrangeRect only those fetched as arrangers.
    s_Statics.measureHorizontal = ComponentAction::FromLambda(
        [](Ref<Component> component) { Cast<ILayoutSizeSource>(component)->MeasureHorizontal(); });
    s_Statics.arrangeHorizontal = ComponentAction::FromLambda(
        [](Ref<Component> component) { Cast<ILayoutArranger>(component)->ArrangeHorizontal(); });
    s_Statics.measureVertical = ComponentAction::FromLambda([](Ref<Component> component)
                                                            { Cast<ILayoutSizeSource>(component)->MeasureVertical(); });
    s_Statics.arrangeVertical = ComponentAction::FromLambda([](Ref<Component> component)
                                                            { Cast<ILayoutArranger>(component)->ArrangeVertical(); });
    // The engine asks for driven values again after loading and on
    // deactivation; they are driven by the layout, so a layout pass answers.
    s_Statics.reapplyHandler = RectTransform::ReapplyDrivenPropertiesHandler::FromLambda(
        [](Ref<RectTransform> driven) { RequestLayoutRebuild(driven); });
    RectTransform::add_reapplyDrivenProperties(s_Statics.reapplyHandler);
}

// The hash is copied here so that Equals and GetHashCode never have to reach the rectangle later;
// it stays the same while the request is queued, even if the rectangle is destroyed meanwhile. A
// null rectangle gives hash 0.
void LayoutRebuildRequest::Initialize(Ref<RectTransform> rect)
{
    rootRect = rect;
    rootHash = rect.GetObject() != nullptr ? rect->GetHashCode() : 0;
}

// A null rectangle counts as having none. RequestLayoutRebuild depends on this to stop at the top
// of the hierarchy, where the parent is missing or is not a RectTransform and As yields null.
bool LayoutRebuildRequest::HasActiveComponents(Ref<RectTransform> rect, Ref<System::Type> type)
{
    if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rect), nullptr))
        return false;
    Ref<LayoutComponentList> components = LayoutActiveComponents(rect, type);
    // Read before the list goes back, since the next user of the pool may refill it.
    const bool any = components->Count() > 0;
    ListRecycler<Component>::Recycle(components);
    return any;
}

void LayoutRebuildRequest::RequestLayoutRebuild(Ref<RectTransform> rect)
{
    if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rect), nullptr))
        return;
    Ref<System::Type> containerType = TypeOf<ILayoutContainer>();
    Ref<RectTransform> root = rect;
    // The climb goes on only while the direct parent has an active container. For a text inside a
    // row inside a panel, both with layout groups, under a canvas without one, root moves from
    // text to row to panel and stops. A plain rectangle in between ends the climb even if a group
    // sits above it.
    for (;;)
    {
        Ref<RectTransform> parent = As<RectTransform>(root->get_parent());
        if (!HasActiveComponents(parent, containerType))
            break;
        root = parent;
    }
    // If the climb moved, the root is known to hold an active container. If it did not, the
    // rectangle itself needs an active arranger of either kind; without one ArrangeRect would
    // return at once, so no request is queued.
    if (root.GetObject() == rect.GetObject() && !HasActiveComponents(rect, TypeOf<ILayoutArranger>()))
        return;
    Ref<RecyclePool<LayoutRebuildRequest>> pool = Statics<LayoutRebuildRequest>().pool;
    Ref<LayoutRebuildRequest> request = pool->Acquire();
    request->Initialize(root);
    // A refused request has no other owner and goes straight back. An accepted one belongs to the
    // queue until OnLayoutRebuildDone recycles it.
    if (!CanvasRebuildQueue::TryRegisterForLayoutRebuild(request))
        pool->Recycle(request);
}

// Does not climb: the given rectangle is the root as it stands, so groups above it are not
// arranged again. A request already queued for the same root stays queued.
void LayoutRebuildRequest::RebuildNow(Ref<RectTransform> rect)
{
    Ref<RecyclePool<LayoutRebuildRequest>> pool = Statics<LayoutRebuildRequest>().pool;
    Ref<LayoutRebuildRequest> request = pool->Acquire();
    request->Initialize(rect);
    // Back to the pool also when a layout component raises.
    struct Release
    {
        // Plain pointers are enough here: locals are destroyed in reverse order, so this
        // destructor runs while the pool and request references declared above still exist.
        RecyclePool<LayoutRebuildRequest>* pool;
        LayoutRebuildRequest* request;
        ~Release() { pool->Recycle(request); }
    } release{pool.Get(), request.Get()};
    request->RunPasses();
}

// The order matters because heights may depend on final widths. A wrapped text that takes 3 lines
// at width 200 may need 6 at width 100, so its height can be measured only after the horizontal
// arrange pass has set the width.
void LayoutRebuildRequest::RunPasses()
{
    const StaticFields& statics = Statics<LayoutRebuildRequest>();
    MeasureRect(rootRect, statics.measureHorizontal);
    ArrangeRect(rootRect, statics.arrangeHorizontal);
    MeasureRect(rootRect, statics.measureVertical);
    ArrangeRect(rootRect, statics.arrangeVertical);
}

// Walks depth first and calls the delegate on the way back up. The sources list stays checked out
// during the recursion, so a chain of five nested rectangles holds five of them at its deepest
// point.
void LayoutRebuildRequest::MeasureRect(Ref<RectTransform> rect, Ref<ComponentAction> measure)
{
    if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rect), nullptr))
        return;
    Ref<LayoutComponentList> sources = LayoutActiveComponents(rect, TypeOf<ILayoutSizeSource>());
    if (sources->Count() == 0)
    {
        // A rectangle that neither sizes itself nor groups its children ends
        // the walk: nothing below it is measured by this request.
        Ref<LayoutComponentList> containers = ListRecycler<Component>::Acquire();
        // This lookup is not filtered by activity. A rectangle whose only layout group is disabled
        // is not measured itself, but its children still are.
        rect->GetComponentsIntoList(TypeOf<ILayoutContainer>(), containers);
        const bool hasContainer = containers->Count() > 0;
        ListRecycler<Component>::Recycle(containers);
        if (!hasContainer)
        {
            ListRecycler<Component>::Recycle(sources);
            return;
        }
    }
    // The children's values first: a group's own size depends on them.
    const int32_t children = rect->get_childCount();
    // A child that is not a RectTransform becomes null through As, and the nested call returns at
    // once.
    for (int32_t i = 0; i < children; ++i)
        MeasureRect(As<RectTransform>(rect->GetChild(i)), measure);
    for (int32_t i = 0; i < sources->Count(); ++i)
        measure->Invoke((*sources)[i]);
    ListRecycler<Component>::Recycle(sources);
}

// Works in the opposite direction to MeasureRect: the rectangle first, then its children, because
// a child is placed within the size its parent has just received. A rectangle without an active
// arranger ends the walk, so groups deeper down are not reached from this root.
void LayoutRebuildRequest::ArrangeRect(Ref<RectTransform> rect, Ref<ComponentAction> arrange)
{
    if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rect), nullptr))
        return;
    Ref<LayoutComponentList> arrangers = LayoutActiveComponents(rect, TypeOf<ILayoutArranger>());
    if (arrangers->Count() == 0)
    {
        ListRecycler<Component>::Recycle(arrangers);
        return;
    }
    // A component that sizes its own rectangle goes before one that places
    // the children inside it.
    for (int32_t i = 0; i < arrangers->Count(); ++i)
        if (Is<ISelfArranger>((*arrangers)[i]))
            arrange->Invoke((*arrangers)[i]);
    // The test is the exact negation of the one in the first loop, so each arranger is invoked
    // once per pass, including one that is both a container and a self-arranger.
    for (int32_t i = 0; i < arrangers->Count(); ++i)
        if (!Is<ISelfArranger>((*arrangers)[i]))
            arrange->Invoke((*arrangers)[i]);
    // Given back before the recursion, unlike in MeasureRect, because nothing after this point
    // needs it.
    ListRecycler<Component>::Recycle(arrangers);
    const int32_t children = rect->get_childCount();
    for (int32_t i = 0; i < children; ++i)
        ArrangeRect(As<RectTransform>(rect->GetChild(i)), arrange);
}

// The work is done entirely in the Layout phase; calls for other phases do nothing.
void LayoutRebuildRequest::Rebuild(RebuildPhase phase)
{
    if (phase == RebuildPhase::Layout)
        RunPasses();
}

Ref<Transform> LayoutRebuildRequest::GetTransform()
{
    return rootRect;
}

// Ends the queued life of the request. The pool may hand the same object out for another root from
// here on, so the queue must not use it afterwards.
void LayoutRebuildRequest::OnLayoutRebuildDone()
{
    Statics<LayoutRebuildRequest>().pool->Recycle(Ref<LayoutRebuildRequest>(this));
}

// Uses the engine's equality, not a pointer test. It is also true for a request whose root was
// never set or has been cleared.
bool LayoutRebuildRequest::IsDestroyed()
{
    return VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rootRect), nullptr);
}

// Equality goes by the hash taken in Initialize, so a request must be initialized before it is
// offered to the queue. Two separate requests for a rectangle with hash 42 compare equal.
bool LayoutRebuildRequest::Equals(Ref<System::Object> other)
{
    return other.GetObject() != nullptr && other->GetHashCode() == rootHash;
}

Ref<System::String> LayoutRebuildRequest::ToString()
{
    std::string text = "Layout request for root ";
    if (rootRect.GetObject() != nullptr)
    {
        Ref<System::String> root = rootRect->ToString();
        text += root ? root->ToUtf8() : std::string("null");
    }
    else
    {
        text += "null";
    }
    return System::String::New(text.c_str());
}

// Only the static entry points and the overrides are registered as methods; the tree walks and
// RunPasses stay internal to the C++ class.
void LayoutRebuildRequest::DescribeClass(ambrel::ClassBuilder<LayoutRebuildRequest>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .Implements<ICanvasRebuildable>()
        .Field("rootRect", &LayoutRebuildRequest::rootRect, ambrel::kFieldPrivate)
        .Field("rootHash", &LayoutRebuildRequest::rootHash, ambrel::kFieldPrivate)
        .StaticField("s_Pool", &s_Statics.pool, ambrel::kFieldPrivate)
        .StaticField("s_MeasureHorizontal", &s_Statics.measureHorizontal, ambrel::kFieldPrivate)
        .StaticField("s_ArrangeHorizontal", &s_Statics.arrangeHorizontal, ambrel::kFieldPrivate)
        .StaticField("s_MeasureVertical", &s_Statics.measureVertical, ambrel::kFieldPrivate)
        .StaticField("s_ArrangeVertical", &s_Statics.arrangeVertical, ambrel::kFieldPrivate)
        .StaticField("s_ReapplyHandler", &s_Statics.reapplyHandler, ambrel::kFieldPrivate)
        .StaticConstructor<&LayoutRebuildRequest::StaticConstructor>()
        .Method<&LayoutRebuildRequest::RequestLayoutRebuild>("RequestLayoutRebuild", kStatic)
        .Method<&LayoutRebuildRequest::RebuildNow>("RebuildNow", kStatic)
        .Method<&LayoutRebuildRequest::Rebuild>("Rebuild", kVirtual)
        .Method<&LayoutRebuildRequest::GetTransform>("GetTransform", kVirtual)
        .Method<&LayoutRebuildRequest::OnLayoutRebuildDone>("OnLayoutRebuildDone", kVirtual)
        .Method<&LayoutRebuildRequest::OnGraphicRebuildDone>("OnGraphicRebuildDone", kVirtual)
        .Method<&LayoutRebuildRequest::IsDestroyed>("IsDestroyed", kVirtual)
        .Method<&LayoutRebuildRequest::Equals>("Equals", kVirtual)
        .Method<&LayoutRebuildRequest::GetHashCode>("GetHashCode", kVirtual)
        .Method<&LayoutRebuildRequest::ToString>("ToString", kVirtual);
}

// The two arranger kinds are added without a build function because they declare no methods of
// their own and serve as markers for the type lookups and the Is tests above.
void DescribeLayoutInterfaces(ambrel::ImageBuilder& image)
{
    image.Add<ILayoutSizeSource>("VeltoEngine.UI", "ILayoutSizeSource",
                                 [](ambrel::ClassBuilder<ILayoutSizeSource>& c)
                                 {
                                     c.Method<&ILayoutSizeSource::MeasureHorizontal>("MeasureHorizontal")
                                         .Method<&ILayoutSizeSource::MeasureVertical>("MeasureVertical")
                                         .Method<&ILayoutSizeSource::WidthMinimum>("WidthMinimum")
                                         .Method<&ILayoutSizeSource::WidthPreferred>("WidthPreferred")
                                         .Method<&ILayoutSizeSource::WidthFlexible>("WidthFlexible")
                                         .Method<&ILayoutSizeSource::HeightMinimum>("HeightMinimum")
                                         .Method<&ILayoutSizeSource::HeightPreferred>("HeightPreferred")
                                         .Method<&ILayoutSizeSource::HeightFlexible>("HeightFlexible")
                                         .Method<&ILayoutSizeSource::SizePriority>("SizePriority");
                                 });
    image.Add<ILayoutArranger>("VeltoEngine.UI", "ILayoutArranger",
                               [](ambrel::ClassBuilder<ILayoutArranger>& c)
                               {
                                   c.Method<&ILayoutArranger::ArrangeHorizontal>("ArrangeHorizontal")
                                       .Method<&ILayoutArranger::ArrangeVertical>("ArrangeVertical");
                               });
    // A class implementing one of the two arranger kinds lists the arranger
    // interface too.
    image.Add<ILayoutContainer>("VeltoEngine.UI", "ILayoutContainer");
    image.Add<ISelfArranger>("VeltoEngine.UI", "ISelfArranger");
    image.Add<ILayoutOptOut>("VeltoEngine.UI", "ILayoutOptOut",
                             [](ambrel::ClassBuilder<ILayoutOptOut>& c)
                             { c.Method<&ILayoutOptOut::ExcludedFromLayout>("ExcludedFromLayout"); });
}

// Also registers LayoutQuery, which describes its members in its own file but is added to the
// image here.
void DescribeLayoutRequestClasses(ambrel::ImageBuilder& image)
{
    DescribeLayoutInterfaces(image);
    image.Add<LayoutQuery>("VeltoEngine.UI", "LayoutQuery");
    image.Add<LayoutRebuildRequest>("VeltoEngine.UI", "LayoutRebuildRequest");
}
} // namespace VeltoEngine::UI
