/*
 * Routes UI events to callbacks stored as data on a component. The receiver methods in the header
 * hand their event to Execute with a fixed kind, and Execute walks the entry list, raising the
 * callback of each entry whose kind matches. The list is the one piece of shared state;
 * get_triggers creates it on first use, so the walk has a list even when none was assigned. The
 * rest describes the types, their fields and the stored names to the runtime's class builder.
 */
#include "Scripts/UI/Controls/EventTrigger.h"

#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
// Names the parent as the concrete event over UIEventData and marks the type serializable, as
// TriggerEntry is too; an entry holds its callback as a serialized field.
void TriggerCallback::DescribeClass(ambrel::ClassBuilder<TriggerCallback>& c)
{
    c.Parent<Events::VeltoEvent<UIEventData>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&TriggerCallback::Ctor>();
}

void TriggerEntry::DescribeClass(ambrel::ClassBuilder<TriggerEntry>& c)
{
    // The strings are the serialized names and are independent of the C++ members: kind can be
    // renamed freely, while changing "m_Kind" would part stored data from its field.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Kind", &TriggerEntry::kind, ambrel::kFieldPublic)
        .Field("m_Callback", &TriggerEntry::callback, ambrel::kFieldPublic)
        .Constructor<&TriggerEntry::Ctor>();
}

Ref<EventTrigger::EntryList> EventTrigger::get_triggers()
{
    // Creates the list once and keeps it, so entries a caller adds to the returned list are the
    // ones Execute later sees.
    if (entries.GetObject() == nullptr)
        entries = New<EntryList>();
    return entries;
}

void EventTrigger::Execute(TriggerKind kind, Ref<UIEventData> record)
{
    // The local reference pins one list for the whole walk: a callback that calls set_triggers
    // affects the next event, not this one.
    Ref<EntryList> list = get_triggers();
    const int32_t count = list->Count();
    // Entries that a callback appends lie beyond count and wait for the next event. With kinds
    // click, enter, click, a click event raises entries 0 and 2.
    for (int32_t i = 0; i < count; ++i)
    {
        // Indexed with the count read once: a callback that shortens the
        // list makes the next read fail, which the dispatcher reports.
        Ref<TriggerEntry> entry = list->get_Item(i);
        // An entry whose callback was set to null is passed over rather than ending the walk.
        if (entry->kind == kind && entry->callback.GetObject() != nullptr)
            entry->callback->Raise(record);
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Lists every receiver interface the class inherits; the two lists must be kept in step when a
// kind is added. The warning is silenced around it because it takes the address of the deprecated
// get_delegates.
void EventTrigger::DescribeClass(ambrel::ClassBuilder<EventTrigger>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Event Trigger">)
        .Implements<IPointerEnterReceiver>()
        .Implements<IPointerExitReceiver>()
        .Implements<IPointerDownReceiver>()
        .Implements<IPointerUpReceiver>()
        .Implements<IPointerClickReceiver>()
        .Implements<IDragPrepareReceiver>()
        .Implements<IDragStartReceiver>()
        .Implements<IDragReceiver>()
        .Implements<IDragEndReceiver>()
        .Implements<IDropReceiver>()
        .Implements<IScrollReceiver>()
        .Implements<ISelectedTickReceiver>()
        .Implements<ISelectReceiver>()
        .Implements<IDeselectReceiver>()
        .Implements<IMoveReceiver>()
        .Implements<ISubmitReceiver>()
        .Implements<ICancelReceiver>()
        .Field("m_Triggers", &EventTrigger::entries, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // The call names no field, so it belongs to the one described just before it, m_Triggers. Data
    // saved under "delegates" then still loads into that field.
    FormerlySerializedAs(c, "delegates");
    c.Method<&EventTrigger::get_triggers>("get_triggers")
        .Method<&EventTrigger::set_triggers>("set_triggers")
        .Method<&EventTrigger::get_delegates>("get_delegates");
}
#pragma GCC diagnostic pop

void DescribeEventTriggerClasses(ambrel::ImageBuilder& image)
{
    image.Add<TriggerKind>("VeltoEngine.UI", "TriggerKind",
                           [](ambrel::ClassBuilder<TriggerKind>& c)
                           {
                               // Each name is paired with its enumerator by hand; a new kind needs
                               // a line here as well as in the enum.
                               c.EnumValue("PointerEnter", TriggerKind::PointerEnter)
                                   .EnumValue("PointerExit", TriggerKind::PointerExit)
                                   .EnumValue("PointerDown", TriggerKind::PointerDown)
                                   .EnumValue("PointerUp", TriggerKind::PointerUp)
                                   .EnumValue("PointerClick", TriggerKind::PointerClick)
                                   .EnumValue("DragPrepare", TriggerKind::DragPrepare)
                                   .EnumValue("DragStart", TriggerKind::DragStart)
                                   .EnumValue("Drag", TriggerKind::Drag)
                                   .EnumValue("DragEnd", TriggerKind::DragEnd)
                                   .EnumValue("Drop", TriggerKind::Drop)
                                   .EnumValue("Scroll", TriggerKind::Scroll)
                                   .EnumValue("SelectedTick", TriggerKind::SelectedTick)
                                   .EnumValue("Select", TriggerKind::Select)
                                   .EnumValue("Deselect", TriggerKind::Deselect)
                                   .EnumValue("Move", TriggerKind::Move)
                                   .EnumValue("Submit", TriggerKind::Submit)
                                   .EnumValue("Cancel", TriggerKind::Cancel);
                           });
    image.Add<TriggerCallback>("VeltoEngine.UI", "TriggerCallback");
    image.Add<TriggerEntry>("VeltoEngine.UI", "TriggerEntry");
    image.Add<EventTrigger>("VeltoEngine.UI", "EventTrigger");
}
} // namespace VeltoEngine::UI
