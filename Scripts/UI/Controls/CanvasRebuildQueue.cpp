/*
 * Collects the UI elements that need a layout or graphic rebuild and rebuilds them together when
 * the canvases are about to render. The static methods reach one shared instance, whose
 * constructor subscribes RunRebuilds to the canvas event. A run drops destroyed elements, takes
 * the layout set through three phases with parents first, lets the clippers work, then takes the
 * graphic set through two phases. While a side runs, removals from it are refused with a logged
 * error, and so are additions to the graphic side; additions to the layout side are accepted.
 */
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"

#include <string>

#include "Scripts/UI/Controls/ClipperTable.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine::UI
{
namespace
{
// Used in error messages, so it copes with a missing element and with a ToString that returns
// null: both read "null".
std::string RebuildQueueElementText(Ref<ICanvasRebuildable> element)
{
    System::Object* object = element.GetObject();
    if (object == nullptr)
        return "null";
    Ref<System::String> text = object->ToString();
    return text ? text->ToUtf8() : std::string("null");
}

void RebuildQueueLogError(const std::string& text)
{
    Debug::LogAsError(Ref<System::Object>(System::String::New(text.c_str())));
}

void RebuildQueueLogRemovalRefused(Ref<ICanvasRebuildable> element)
{
    RebuildQueueLogError("Cannot remove " + RebuildQueueElementText(element) +
                         " from the rebuild list: removing an element while the rebuild loop runs is not supported.");
}

// A dead engine object is skipped; any other object is valid.
bool IsValidForRebuild(Ref<ICanvasRebuildable> element)
{
    if (element.GetObject() == nullptr)
        return false;
    // The cast gives null for an element that is not an engine object. For one that is, the
    // engine's own comparison is needed, because a destroyed object equals null there while the
    // reference to it is still set.
    Ref<VeltoEngine::Object> engineObject = As<VeltoEngine::Object>(element);
    if (engineObject.GetObject() != nullptr)
        return VeltoEngine::Object::AreNotEqual(engineObject, nullptr);
    return true;
}

// Clears a set and its run flag when the run leaves, also by a raise from a
// done callback or the clipping pass, so that a failed run never leaves the
// queue refusing registrations until the next frame's run.
struct RebuildQueueRunEnd
{
    // Plain pointers are enough: the guard lives inside a block of RunRebuilds, and the set and
    // flag belong to the queue, which outlives it.
    CanvasRebuildQueue::ElementSet* set;
    bool* running;
    ~RebuildQueueRunEnd()
    {
        set->Clear();
        *running = false;
    }
};
} // namespace

void CanvasRebuildQueue::StaticConstructor()
{
    // Made once and kept in a static, so that sorting in every run does not create a new delegate.
    s_Statics.sortByDepth = ElementSet::Comparison::Create<&CanvasRebuildQueue::CompareByDepth>();
}

void CanvasRebuildQueue::Ctor()
{
    // Both sets must exist before the subscription below, since RunRebuilds uses them without a
    // check.
    layoutSet = New<ElementSet>();
    graphicSet = New<ElementSet>();
    // Never removed: the queue lives until the program ends.
    Canvas::add_willRenderCanvases(
        Canvas::CanvasRenderCallback::Create<&CanvasRebuildQueue::RunRebuilds>(Ref<CanvasRebuildQueue>(this)));
}

Ref<CanvasRebuildQueue> CanvasRebuildQueue::get_Instance()
{
    StaticFields& statics = Statics<CanvasRebuildQueue>();
    // The first caller creates the queue, and with it the subscription to the canvas event. Until
    // something asks for the instance, no rebuild runs.
    if (statics.instance.GetObject() == nullptr)
        statics.instance = New<CanvasRebuildQueue>();
    return statics.instance;
}

void CanvasRebuildQueue::RegisterForLayoutRebuild(Ref<ICanvasRebuildable> element)
{
    get_Instance()->InternalRegisterForLayout(element);
}

bool CanvasRebuildQueue::TryRegisterForLayoutRebuild(Ref<ICanvasRebuildable> element)
{
    return get_Instance()->InternalRegisterForLayout(element);
}

bool CanvasRebuildQueue::RegisterForGraphicRebuild(Ref<ICanvasRebuildable> element)
{
    return get_Instance()->InternalRegisterForGraphic(element);
}

void CanvasRebuildQueue::Unregister(Ref<ICanvasRebuildable> element)
{
    get_Instance()->InternalUnregister(element);
}

bool CanvasRebuildQueue::IsRebuildingLayout()
{
    return get_Instance()->layoutRunning;
}

bool CanvasRebuildQueue::IsRebuildingGraphics()
{
    return get_Instance()->graphicRunning;
}

bool CanvasRebuildQueue::InternalRegisterForLayout(Ref<ICanvasRebuildable> element)
{
    // Accepted during the layout phases too: the walk reaches the newcomer.
    return layoutSet->AddIfAbsent(element);
}

bool CanvasRebuildQueue::InternalRegisterForGraphic(Ref<ICanvasRebuildable> element)
{
    // Refused only during the graphic walk itself. An element queued while layout or clipping runs
    // is accepted and still rebuilt in the same run, because the graphic side comes last.
    if (graphicRunning)
    {
        RebuildQueueLogError("Cannot queue " + RebuildQueueElementText(element) +
                             " for a graphic rebuild: adding an element while the graphic rebuild loop runs is not "
                             "supported.");
        return false;
    }
    return graphicSet->AddIfAbsent(element);
}

void CanvasRebuildQueue::InternalUnregister(Ref<ICanvasRebuildable> element)
{
    // The sides are independent: a refusal on one leaves the other to run.
    if (layoutRunning)
    {
        RebuildQueueLogRemovalRefused(element);
    }
    else
    {
        // The callback comes before the removal and without asking whether the element was queued,
        // so an element must accept it even when no rebuild was pending.
        element->OnLayoutRebuildDone();
        layoutSet->Remove(element);
    }
    if (graphicRunning)
    {
        RebuildQueueLogRemovalRefused(element);
    }
    else
    {
        element->OnGraphicRebuildDone();
        graphicSet->Remove(element);
    }
}

// Counts the parents above a transform: 0 for a root, 2 for a grandchild of a root.
int32_t CanvasRebuildQueue::CountAncestors(Ref<Transform> transform)
{
    // A missing or destroyed transform counts as 0, so its element sorts together with the roots
    // instead of failing the sort.
    if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(transform), nullptr))
        return 0;
    int32_t depth = 0;
    Ref<Transform> parent = transform->get_parent();
    while (parent.GetObject() != nullptr)
    {
        ++depth;
        parent = parent->get_parent();
    }
    return depth;
}

int32_t CanvasRebuildQueue::CompareByDepth(Ref<ICanvasRebuildable> a, Ref<ICanvasRebuildable> b)
{
    // A negative result puts a first: depths 1 and 3 give -2, so the element nearer the root is
    // rebuilt earlier. Neither count is negative, so the subtraction cannot overflow.
    return CountAncestors(a->GetTransform()) - CountAncestors(b->GetTransform());
}

// Runs before either run flag is set, so a done callback called from here can still register or
// unregister elements without being refused.
void CanvasRebuildQueue::RemoveInvalidItems()
{
    // Backwards, since a removal moves the last entry into the freed slot.
    for (int32_t i = layoutSet->Count() - 1; i >= 0; --i)
    {
        Ref<ICanvasRebuildable> element = layoutSet->get_Item(i);
        if (element.GetObject() == nullptr)
        {
            layoutSet->RemoveAt(i);
        }
        else if (element->IsDestroyed())
        {
            // Taken out first, so the element is no longer queued when its callback runs.
            layoutSet->RemoveAt(i);
            element->OnLayoutRebuildDone();
        }
    }
    for (int32_t i = graphicSet->Count() - 1; i >= 0; --i)
    {
        Ref<ICanvasRebuildable> element = graphicSet->get_Item(i);
        if (element.GetObject() == nullptr)
        {
            graphicSet->RemoveAt(i);
        }
        else if (element->IsDestroyed())
        {
            graphicSet->RemoveAt(i);
            element->OnGraphicRebuildDone();
        }
    }
}

// Takes every element of the set through one phase. The caller starts the next phase only after
// that, so an element can rely on the others having finished the earlier phase.
void CanvasRebuildQueue::RunPhase(Ref<ElementSet> set, RebuildPhase phase)
{
    // The count is read at every step: elements added during the walk are
    // reached by it.
    for (int32_t i = 0; i < set->Count(); ++i)
    {
        Ref<ICanvasRebuildable> element = set->get_Item(i);
        // Checked again although RemoveInvalidItems ran first, since the rebuild of one element
        // may destroy another that is still in the set.
        if (!IsValidForRebuild(element))
            continue;
        // An exception from one element is logged and the walk goes on, so a single faulty element
        // does not keep the rest from being rebuilt.
        try
        {
            element->Rebuild(phase);
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            Ref<System::Exception> exception(thrown.Exception());
            // The transform only gives the log entry its context. Asking for it may raise as well,
            // for instance on an element that has just failed, and the exception is then logged
            // without one.
            Ref<Transform> context =
                Try([&] { return element->GetTransform(); }, Catch<System::Exception>([] { return Ref<Transform>(); }));
            Debug::LogExceptionObjectWithContext(exception, Ref<VeltoEngine::Object>(context));
        }
    }
}

void CanvasRebuildQueue::RunRebuilds()
{
    RemoveInvalidItems();
    {
        // Set before the sort, so the set cannot lose elements from here until the guard below
        // clears both the set and the flag at the end of the block.
        layoutRunning = true;
        RebuildQueueRunEnd layoutEnd{layoutSet.Get(), &layoutRunning};
        // Sorted once per run. An element added later is not sorted in, and gets only the phases
        // still to come: one added during Layout goes through Layout and AfterLayout but not
        // BeforeLayout.
        layoutSet->Sort(Statics<CanvasRebuildQueue>().sortByDepth);
        RunPhase(layoutSet, RebuildPhase::BeforeLayout);
        RunPhase(layoutSet, RebuildPhase::Layout);
        RunPhase(layoutSet, RebuildPhase::AfterLayout);
        for (int32_t i = 0; i < layoutSet->Count(); ++i)
            layoutSet->get_Item(i)->OnLayoutRebuildDone();
    }
    // Clipping comes after layout, when positions and sizes are settled, and before the graphics
    // are rebuilt. The layout flag is already down, so a layout registration made from here on
    // waits for the next run, while a graphic one still joins this run.
    ClipperTable::get_Instance()->ClipAll();
    {
        graphicRunning = true;
        RebuildQueueRunEnd graphicEnd{graphicSet.Get(), &graphicRunning};
        // The graphic set is not sorted: its elements are rebuilt in the order in which the set
        // holds them.
        RunPhase(graphicSet, RebuildPhase::BeforeRender);
        // The done callbacks that follow run with the graphic flag still set, so a graphic
        // registration or removal made from one of them is refused and logged.
        RunPhase(graphicSet, RebuildPhase::LateBeforeRender);
        for (int32_t i = 0; i < graphicSet->Count(); ++i)
            graphicSet->get_Item(i)->OnGraphicRebuildDone();
    }
}

void CanvasRebuildQueue::DescribeClass(ambrel::ClassBuilder<CanvasRebuildQueue>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("layoutRunning", &CanvasRebuildQueue::layoutRunning, ambrel::kFieldPrivate)
        .Field("graphicRunning", &CanvasRebuildQueue::graphicRunning, ambrel::kFieldPrivate)
        .Field("layoutSet", &CanvasRebuildQueue::layoutSet, ambrel::kFieldPrivate)
        .Field("graphicSet", &CanvasRebuildQueue::graphicSet, ambrel::kFieldPrivate)
        .StaticField("s_Instance", &s_Statics.instance, ambrel::kFieldPrivate)
        .StaticField("s_SortByDepth", &s_Statics.sortByDepth, ambrel::kFieldPrivate)
        .StaticConstructor<&CanvasRebuildQueue::StaticConstructor>()
        .Constructor<&CanvasRebuildQueue::Ctor>()
        .Method<&CanvasRebuildQueue::get_Instance>("get_Instance", kStatic)
        .Method<&CanvasRebuildQueue::RegisterForLayoutRebuild>("RegisterForLayoutRebuild", kStatic)
        .Method<&CanvasRebuildQueue::TryRegisterForLayoutRebuild>("TryRegisterForLayoutRebuild", kStatic)
        .Method<&CanvasRebuildQueue::RegisterForGraphicRebuild>("RegisterForGraphicRebuild", kStatic)
        .Method<&CanvasRebuildQueue::Unregister>("Unregister", kStatic)
        .Method<&CanvasRebuildQueue::IsRebuildingLayout>("IsRebuildingLayout", kStatic)
        .Method<&CanvasRebuildQueue::IsRebuildingGraphics>("IsRebuildingGraphics", kStatic)
        .Method<&CanvasRebuildQueue::RunRebuilds>("RunRebuilds", ambrel::kMethodPrivate)
        .Method<&CanvasRebuildQueue::CompareByDepth>("CompareByDepth", ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

void DescribeRebuildQueueClasses(ambrel::ImageBuilder& image)
{
    // The enum and the interface have no DescribeClass of their own, so they are described here in
    // place, while the queue brings its own.
    image.Add<RebuildPhase>("VeltoEngine.UI", "RebuildPhase",
                            [](ambrel::ClassBuilder<RebuildPhase>& c)
                            {
                                c.EnumValue("BeforeLayout", RebuildPhase::BeforeLayout)
                                    .EnumValue("Layout", RebuildPhase::Layout)
                                    .EnumValue("AfterLayout", RebuildPhase::AfterLayout)
                                    .EnumValue("BeforeRender", RebuildPhase::BeforeRender)
                                    .EnumValue("LateBeforeRender", RebuildPhase::LateBeforeRender);
                            });
    image.Add<ICanvasRebuildable>("VeltoEngine.UI", "ICanvasRebuildable",
                                  [](ambrel::ClassBuilder<ICanvasRebuildable>& c)
                                  {
                                      c.Method<&ICanvasRebuildable::Rebuild>("Rebuild")
                                          .Method<&ICanvasRebuildable::GetTransform>("GetTransform")
                                          .Method<&ICanvasRebuildable::OnLayoutRebuildDone>("OnLayoutRebuildDone")
                                          .Method<&ICanvasRebuildable::OnGraphicRebuildDone>("OnGraphicRebuildDone")
                                          .Method<&ICanvasRebuildable::IsDestroyed>("IsDestroyed");
                                  });
    image.Add<CanvasRebuildQueue>("VeltoEngine.UI", "CanvasRebuildQueue");
}
} // namespace VeltoEngine::UI
