/*
 * Finds the components that take a given kind of UI event and delivers the event to them, on one
 * object or up its chain of parents. The header's templates turn the interface type into a runtime
 * type, a thunk and an erased call, so the code here is written once for all kinds.
 * CollectReceiversOf decides who receives; sending, testing and searching all go through it and
 * therefore agree. Working lists are borrowed for the length of a scope, so a receiver that sends
 * another event gets lists of its own. Managed exceptions are logged during a send, but pass
 * through to the caller from the query methods.
 */
#include "Scripts/UI/EventSystem/EventDispatch.h"

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine::UI
{
namespace
{
using DispatchComponentList = EventDispatch::ComponentList;
using DispatchTransformList = EventDispatch::TransformList;

// Uses the engine's equality instead of a bare reference test, so a destroyed object counts as
// null too, as it does for TweenDriver's owner. Lists and event records are not engine objects and
// are tested with GetObject.
bool DispatchIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// A pooled list that goes back to its pool on every exit.
template <typename E>
class DispatchRecycledList
{
public:
    DispatchRecycledList()
        : m_List(ListRecycler<E>::Acquire())
    {
    }
    ~DispatchRecycledList() { ListRecycler<E>::Recycle(m_List); }
    // A copy would recycle the same list a second time, and the pool could then lend it to two
    // users at once.
    DispatchRecycledList(const DispatchRecycledList&) = delete;
    DispatchRecycledList& operator=(const DispatchRecycledList&) = delete;
    Ref<System::Collections::Generic::List<E>> Get() const { return m_List; }

private:
    Ref<System::Collections::Generic::List<E>> m_List;
};

// The same scoped loan as above, but from EventDispatch's own pool, whose handler empties the
// lists.
class DispatchReceiverLease
{
public:
    DispatchReceiverLease()
        : m_List(Statics<EventDispatch>().receiverListPool->Acquire())
    {
    }
    ~DispatchReceiverLease() { Statics<EventDispatch>().receiverListPool->Recycle(m_List); }
    DispatchReceiverLease(const DispatchReceiverLease&) = delete;
    DispatchReceiverLease& operator=(const DispatchReceiverLease&) = delete;
    Ref<DispatchComponentList> Get() const { return m_List; }

private:
    Ref<DispatchComponentList> m_List;
};

// A behaviour takes events only while active and enabled; any other
// component of the kind always does.
bool ComponentAccepts(Ref<Component> component)
{
    // As gives null for a component that is not a Behaviour, which leads to the unconditional yes
    // below.
    Ref<Behaviour> behaviour = As<Behaviour>(component);
    if (behaviour.GetObject() != nullptr)
        return behaviour->get_isActiveAndEnabled();
    return true;
}

void DispatchLog(const ambrel::ManagedExceptionThrow& thrown)
{
    Debug::LogExceptionObject(Ref<System::Exception>(thrown.Exception()));
}
} // namespace

// The emptying handler matters because CollectReceiversOf only appends and ExecuteOn judges by the
// count: a leftover entry would be called again and make an object without receivers look as if it
// had some.
void EventDispatch::StaticConstructor()
{
    using Pool = RecyclePool<ComponentList>;
    s_Statics.receiverListPool =
        New<Pool>(Ref<Pool::Handler>(), Pool::Handler::FromLambda([](Ref<ComponentList> list) { list->Clear(); }));
}

// Appends to results without clearing it. A null list raises even if the target is null or
// inactive, while such a target simply adds nothing.
void EventDispatch::CollectReceiversOf(Ref<GameObject> target, Ref<System::Type> kind, Ref<ComponentList> results)
{
    if (results.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("results");
    if (DispatchIsNull(target) || !target->get_activeInHierarchy())
        return;
    // The unfiltered components go into a scratch list, so results receives only those that accept
    // events.
    DispatchRecycledList<Component> components;
    target->get_transform()->GetComponentsIntoList(kind, components.Get());
    for (Ref<Component> component : *components.Get())
        if (ComponentAccepts(component))
            results->Add(component);
}

// Collects in full but calls no receiver, so the answer follows the same rules as a send.
bool EventDispatch::CanReceiveOf(Ref<GameObject> target, Ref<System::Type> kind)
{
    DispatchReceiverLease receivers;
    CollectReceiversOf(target, kind, receivers.Get());
    return receivers.Get()->Count() != 0;
}

// With a label that has no receiver inside a button that has one, a search from the label returns
// the button. Inactive objects are passed over, since CanReceiveOf is false for them. The walk
// follows the live parents, as nothing is delivered on the way.
Ref<GameObject> EventDispatch::FindReceiverOf(Ref<GameObject> root, Ref<System::Type> kind)
{
    if (DispatchIsNull(root))
        return nullptr;
    for (Ref<Transform> t = root->get_transform(); !DispatchIsNull(t); t = t->get_parent())
    {
        Ref<GameObject> candidate = t->get_gameObject();
        if (CanReceiveOf(candidate, kind))
            return candidate;
    }
    return nullptr;
}

// Drops what the list held, even when the target is null. For an icon inside a button inside a
// panel the chain is icon, button, panel.
void EventDispatch::BuildAncestorChain(Ref<GameObject> target, Ref<TransformList> chain)
{
    chain->Clear();
    if (DispatchIsNull(target))
        return;
    for (Ref<Transform> t = target->get_transform(); !DispatchIsNull(t); t = t->get_parent())
        chain->Add(t);
}

// The result tells whether the object had receivers, not whether they succeeded: if the first of
// two throws, its exception is logged, the second is still called and the result is true.
bool EventDispatch::ExecuteOn(Ref<GameObject> target, Ref<UIEventData> record, Ref<System::Type> kind, ThunkFn thunk,
                              ErasedCall call)
{
    DispatchReceiverLease receivers;
    try
    {
        CollectReceiversOf(target, kind, receivers.Get());
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        DispatchLog(thrown);
        // Counts as having no receivers, so ExecuteUpOn carries on with the next ancestor.
        return false;
    }
    // Activity was checked during collection only, so a receiver that an earlier one disables
    // still gets this event.
    Ref<ComponentList> list = receivers.Get();
    // The count is read again each step: a receiver may change the object.
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        try
        {
            // The cast to the kind and the check of the record's type happen inside this call, so
            // a record of the wrong type is logged once per receiver.
            thunk((*list)[i], record, call);
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            DispatchLog(thrown);
        }
    }
    return list->Count() > 0;
}

Ref<GameObject> EventDispatch::ExecuteUpOn(Ref<GameObject> root, Ref<UIEventData> record, Ref<System::Type> kind,
                                           ThunkFn thunk, ErasedCall call)
{
    // Each send walks a chain of its own: a receiver that sends an event up
    // another hierarchy must not refill the list this walk is reading.
    DispatchRecycledList<Transform> chain;
    // The path is fixed before the first delivery; a change of parent during the walk does not
    // redirect it.
    BuildAncestorChain(root, chain.Get());
    Ref<TransformList> list = chain.Get();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<Transform> t = (*list)[i];
        // An ancestor destroyed since the chain was built is skipped, and the walk goes on above
        // it.
        if (DispatchIsNull(t))
            continue;
        Ref<GameObject> candidate = t->get_gameObject();
        if (ExecuteOn(candidate, record, kind, thunk, call))
            return (*list)[i]->get_gameObject();
    }
    return nullptr;
}

// CheckEventRecord comes here for a null record as well as for one of another type, hence the
// "null" name in the message.
void EventDispatch::RaiseWrongRecord(Ref<UIEventData> record, const ambrel::Class* expected)
{
    const std::string actual = record.GetObject() != nullptr ? record->GetClass()->m_Name : std::string("null");
    const std::string message = "The event's record is a " + actual + ", not the " +
                                (expected != nullptr ? expected->m_Name : "?") + " its receivers take";
    Raise<System::ArgumentException>(message.c_str());
}

// Abstract and sealed together are how .NET metadata marks a static class. Of the methods, only
// BuildAncestorChain is registered.
void EventDispatch::DescribeClass(ambrel::ClassBuilder<EventDispatch>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .StaticField("s_ReceiverListPool", &s_Statics.receiverListPool, ambrel::kFieldPrivate)
        .StaticConstructor<&EventDispatch::StaticConstructor>()
        .Method<&EventDispatch::BuildAncestorChain>("BuildAncestorChain", ambrel::kMethodStatic);
}

void DescribeDispatchClasses(ambrel::ImageBuilder& image)
{
    image.Add<IUIEventReceiver>("VeltoEngine.UI", "IUIEventReceiver");
// Takes the registered names from the C++ identifiers themselves, so the two cannot drift apart:
// the IDragReceiver line registers that name with a method called "OnDrag".
#define VELTO_UI_ADD_RECEIVER(Interface, Handler)                                                                      \
    image.Add<Interface>("VeltoEngine.UI", #Interface,                                                                 \
                         [](ambrel::ClassBuilder<Interface>& c) { c.Method<&Interface::Handler>(#Handler); });
    // One line for each VELTO_UI_RECEIVER in the header; a new kind needs an entry in both lists.
    VELTO_UI_ADD_RECEIVER(IPointerEnterReceiver, OnPointerEnter)
    VELTO_UI_ADD_RECEIVER(IPointerExitReceiver, OnPointerExit)
    VELTO_UI_ADD_RECEIVER(IPointerDownReceiver, OnPointerDown)
    VELTO_UI_ADD_RECEIVER(IPointerUpReceiver, OnPointerUp)
    VELTO_UI_ADD_RECEIVER(IPointerClickReceiver, OnPointerClick)
    VELTO_UI_ADD_RECEIVER(IDragPrepareReceiver, OnDragPrepare)
    VELTO_UI_ADD_RECEIVER(IDragStartReceiver, OnDragStart)
    VELTO_UI_ADD_RECEIVER(IDragReceiver, OnDrag)
    VELTO_UI_ADD_RECEIVER(IDragEndReceiver, OnDragEnd)
    VELTO_UI_ADD_RECEIVER(IDropReceiver, OnDrop)
    VELTO_UI_ADD_RECEIVER(IScrollReceiver, OnScroll)
    VELTO_UI_ADD_RECEIVER(ISelectedTickReceiver, OnSelectedTick)
    VELTO_UI_ADD_RECEIVER(ISelectReceiver, OnSelect)
    VELTO_UI_ADD_RECEIVER(IDeselectReceiver, OnDeselect)
    VELTO_UI_ADD_RECEIVER(IMoveReceiver, OnMove)
    VELTO_UI_ADD_RECEIVER(ISubmitReceiver, OnSubmit)
    VELTO_UI_ADD_RECEIVER(ICancelReceiver, OnCancel)
#undef VELTO_UI_ADD_RECEIVER
    image.Add<EventDispatch>("VeltoEngine.UI", "EventDispatch");
}
} // namespace VeltoEngine::UI
