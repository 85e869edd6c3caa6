/*
 * Declares the component, its list entry and the callback type the entry owns. Each receiver
 * override does nothing but call Execute with its own kind, so the behaviour common to the kinds
 * lives in that one method. Pointer and move events are passed on as plain UIEventData, which is
 * the type the callbacks take.
 */
#pragma once
// VeltoEngine.UI.EventTrigger: binds serialized callbacks to UI events
// without a receiver component of one's own. It takes every event kind and
// runs the entries registered for that kind, in list order. The kinds'
// numbers are stored in scenes: enter 0 … cancel 16, in the order of the
// receiver interfaces (click is 4, a new entry's kind).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Events.h"

namespace VeltoEngine::UI
{
// The values are written out because saved entries hold the number, not the name. Inserting a kind
// in the middle would turn a stored 5 from DragPrepare into something else; a new kind belongs
// after 16.
enum class TriggerKind : int32_t
{
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    DragPrepare = 5,
    DragStart = 6,
    Drag = 7,
    DragEnd = 8,
    Drop = 9,
    Scroll = 10,
    SelectedTick = 11,
    Select = 12,
    Deselect = 13,
    Move = 14,
    Submit = 15,
    Cancel = 16,
};

// A named, non-generic class over the event template, so that it can be described and registered
// as a serializable type of its own.
class TriggerCallback : public Events::VeltoEvent<UIEventData>
{
public:
    VELTO_OWN_EVENT_TYPE;
    void Ctor() { Events::VeltoEvent<UIEventData>::Ctor(); }
    static void DescribeClass(ambrel::ClassBuilder<TriggerCallback>& c);
};

// Pairs one kind with one callback. Several entries may carry the same kind; Execute raises them
// all.
class TriggerEntry : public System::Object
{
public:
    // Gives each new entry a callback of its own, so listeners can be added at once without a null
    // check.
    void Ctor() { callback = New<TriggerCallback>(); }

    TriggerKind kind = TriggerKind::PointerClick;
    Ref<TriggerCallback> callback;

    static void DescribeClass(ambrel::ClassBuilder<TriggerEntry>& c);
};

// Inherits all seventeen receiver interfaces, so the component counts as a receiver of a kind even
// when no entry asks for it; Execute then finds no match and does nothing.
class EventTrigger : public UIComponentBase,
                     public IPointerEnterReceiver,
                     public IPointerExitReceiver,
                     public IPointerDownReceiver,
                     public IPointerUpReceiver,
                     public IPointerClickReceiver,
                     public IDragPrepareReceiver,
                     public IDragStartReceiver,
                     public IDragReceiver,
                     public IDragEndReceiver,
                     public IDropReceiver,
                     public IScrollReceiver,
                     public ISelectedTickReceiver,
                     public ISelectReceiver,
                     public IDeselectReceiver,
                     public IMoveReceiver,
                     public ISubmitReceiver,
                     public ICancelReceiver
{
public:
    using EntryList = System::Collections::Generic::List<TriggerEntry>;

    Ref<EntryList> get_triggers();
    // Takes the list by reference without copying it. Setting null is allowed: the next
    // get_triggers makes a fresh empty list.
    void set_triggers(Ref<EntryList> value) { entries = value; }
    // The older name for the same list, not a second one; changes made through either getter show
    // in both.
    [[deprecated("Please use triggers instead (VeltoUpgradable) -> triggers")]] Ref<EntryList> get_delegates()
    {
        return get_triggers();
    }
    // Runs the entries of the kind; a callback that throws stops the rest
    // and the exception goes to the dispatcher.
    void Execute(TriggerKind kind, Ref<UIEventData> record);

    // The record reaches the callback typed as UIEventData, so a listener that needs pointer
    // details has to cast it back to PointerEvent.
    void OnPointerEnter(Ref<PointerEvent> r) override { Execute(TriggerKind::PointerEnter, r); }
    void OnPointerExit(Ref<PointerEvent> r) override { Execute(TriggerKind::PointerExit, r); }
    void OnPointerDown(Ref<PointerEvent> r) override { Execute(TriggerKind::PointerDown, r); }
    void OnPointerUp(Ref<PointerEvent> r) override { Execute(TriggerKind::PointerUp, r); }
    void OnPointerClick(Ref<PointerEvent> r) override { Execute(TriggerKind::PointerClick, r); }
    void OnDragPrepare(Ref<PointerEvent> r) override { Execute(TriggerKind::DragPrepare, r); }
    void OnDragStart(Ref<PointerEvent> r) override { Execute(TriggerKind::DragStart, r); }
    void OnDrag(Ref<PointerEvent> r) override { Execute(TriggerKind::Drag, r); }
    void OnDragEnd(Ref<PointerEvent> r) override { Execute(TriggerKind::DragEnd, r); }
    void OnDrop(Ref<PointerEvent> r) override { Execute(TriggerKind::Drop, r); }
    void OnScroll(Ref<PointerEvent> r) override { Execute(TriggerKind::Scroll, r); }
    void OnSelectedTick(Ref<UIEventData> r) override { Execute(TriggerKind::SelectedTick, r); }
    void OnSelect(Ref<UIEventData> r) override { Execute(TriggerKind::Select, r); }
    void OnDeselect(Ref<UIEventData> r) override { Execute(TriggerKind::Deselect, r); }
    // The one override that takes an AxisMoveEvent; it too is passed on as its base type.
    void OnMove(Ref<AxisMoveEvent> r) override { Execute(TriggerKind::Move, r); }
    void OnSubmit(Ref<UIEventData> r) override { Execute(TriggerKind::Submit, r); }
    void OnCancel(Ref<UIEventData> r) override { Execute(TriggerKind::Cancel, r); }

    // May be null until get_triggers has run, so read it through that getter.
    Ref<EntryList> entries;

    static void DescribeClass(ambrel::ClassBuilder<EventTrigger>& c);
};

void DescribeEventTriggerClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
