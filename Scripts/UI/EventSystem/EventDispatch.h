#pragma once
// The receiver interfaces of the seventeen UI event kinds and
// VeltoEngine.UI.EventDispatch, the one way events reach them. A kind call
// is a plain function that hands the record, checked for its type, to one
// receiver; the dispatcher finds the receivers on an object (or the nearest
// ancestor with any), calls each in component order and logs what a
// receiver throws, so no exception leaves a send. Lists come from pools and
// are given back on every exit: no allocation per event once warm. Main
// thread only; a receiver may send events of its own while one is being
// delivered.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
class IUIEventReceiver
{
public:
    static constexpr bool kScriptInterface = true;
};

#define VELTO_UI_RECEIVER(Interface, Method, Record)                                                                   \
    class Interface : public IUIEventReceiver                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr bool kScriptInterface = true;                                                                 \
        using RecordType = Record;                                                                                     \
        virtual void Method(Ref<Record> record) = 0;                                                                   \
    };
VELTO_UI_RECEIVER(IPointerEnterReceiver, OnPointerEnter, PointerEvent)
VELTO_UI_RECEIVER(IPointerExitReceiver, OnPointerExit, PointerEvent)
VELTO_UI_RECEIVER(IPointerDownReceiver, OnPointerDown, PointerEvent)
VELTO_UI_RECEIVER(IPointerUpReceiver, OnPointerUp, PointerEvent)
VELTO_UI_RECEIVER(IPointerClickReceiver, OnPointerClick, PointerEvent)
VELTO_UI_RECEIVER(IDragPrepareReceiver, OnDragPrepare, PointerEvent)
VELTO_UI_RECEIVER(IDragStartReceiver, OnDragStart, PointerEvent)
VELTO_UI_RECEIVER(IDragReceiver, OnDrag, PointerEvent)
VELTO_UI_RECEIVER(IDragEndReceiver, OnDragEnd, PointerEvent)
VELTO_UI_RECEIVER(IDropReceiver, OnDrop, PointerEvent)
VELTO_UI_RECEIVER(IScrollReceiver, OnScroll, PointerEvent)
VELTO_UI_RECEIVER(ISelectedTickReceiver, OnSelectedTick, UIEventData)
VELTO_UI_RECEIVER(ISelectReceiver, OnSelect, UIEventData)
VELTO_UI_RECEIVER(IDeselectReceiver, OnDeselect, UIEventData)
VELTO_UI_RECEIVER(IMoveReceiver, OnMove, AxisMoveEvent)
VELTO_UI_RECEIVER(ISubmitReceiver, OnSubmit, UIEventData)
VELTO_UI_RECEIVER(ICancelReceiver, OnCancel, UIEventData)
#undef VELTO_UI_RECEIVER

// The call of one kind: hands the record to one receiver of the kind.
template <typename T>
using ReceiverCall = void (*)(T& receiver, Ref<UIEventData> record);
// A receiver call with its kind erased, to pass through the untyped dispatch.
// Function pointers convert only to other function pointer types and back
// (an object pointer such as const void* may not hold one).
using ErasedCall = void (*)();

class EventDispatch : public System::Object
{
public:
    using ComponentList = System::Collections::Generic::List<Component>;
    using TransformList = System::Collections::Generic::List<Transform>;

    struct StaticFields
    {
        Ref<RecyclePool<ComponentList>> receiverListPool;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    template <typename T>
    static bool Execute(Ref<GameObject> target, Ref<UIEventData> record, ReceiverCall<T> call)
    {
        return ExecuteOn(target, record, TypeOf<T>(), &Thunk<T>, reinterpret_cast<ErasedCall>(call));
    }
    // Execute on the root, then each ancestor, stopping at the first object
    // that had receivers; that object, or none.
    template <typename T>
    static Ref<GameObject> ExecuteUpHierarchy(Ref<GameObject> root, Ref<UIEventData> record, ReceiverCall<T> call)
    {
        return ExecuteUpOn(root, record, TypeOf<T>(), &Thunk<T>, reinterpret_cast<ErasedCall>(call));
    }
    // The root or its nearest ancestor with a receiver of the kind, or none.
    template <typename T>
    static Ref<GameObject> FindReceiver(Ref<GameObject> root)
    {
        return FindReceiverOf(root, TypeOf<T>());
    }
    template <typename T>
    static bool CanReceive(Ref<GameObject> target)
    {
        return CanReceiveOf(target, TypeOf<T>());
    }
    template <typename T>
    static void CollectReceivers(Ref<GameObject> target, Ref<ComponentList> results)
    {
        CollectReceiversOf(target, TypeOf<T>(), results);
    }
    // The record as R; an argument error naming both types otherwise.
    template <typename R>
    static Ref<R> CheckEventRecord(Ref<UIEventData> record)
    {
        Ref<R> converted = As<R>(record);
        if (converted.GetObject() == nullptr)
            RaiseWrongRecord(record, ambrel::ClassOf<R>());
        return converted;
    }
    // Appends the object's transform, then each parent up to the top.
    static void BuildAncestorChain(Ref<GameObject> target, Ref<TransformList> chain);

    // The ready-made kind calls, in the kinds' table order.
    static ReceiverCall<IPointerEnterReceiver> PointerEnterCall()
    {
        return &Call<IPointerEnterReceiver, &IPointerEnterReceiver::OnPointerEnter>;
    }
    static ReceiverCall<IPointerExitReceiver> PointerExitCall()
    {
        return &Call<IPointerExitReceiver, &IPointerExitReceiver::OnPointerExit>;
    }
    static ReceiverCall<IPointerDownReceiver> PointerDownCall()
    {
        return &Call<IPointerDownReceiver, &IPointerDownReceiver::OnPointerDown>;
    }
    static ReceiverCall<IPointerUpReceiver> PointerUpCall()
    {
        return &Call<IPointerUpReceiver, &IPointerUpReceiver::OnPointerUp>;
    }
    static ReceiverCall<IPointerClickReceiver> PointerClickCall()
    {
        return &Call<IPointerClickReceiver, &IPointerClickReceiver::OnPointerClick>;
    }
    static ReceiverCall<IDragPrepareReceiver> DragPrepareCall()
    {
        return &Call<IDragPrepareReceiver, &IDragPrepareReceiver::OnDragPrepare>;
    }
    static ReceiverCall<IDragStartReceiver> DragStartCall()
    {
        return &Call<IDragStartReceiver, &IDragStartReceiver::OnDragStart>;
    }
    static ReceiverCall<IDragReceiver> DragCall() { return &Call<IDragReceiver, &IDragReceiver::OnDrag>; }
    static ReceiverCall<IDragEndReceiver> DragEndCall()
    {
        return &Call<IDragEndReceiver, &IDragEndReceiver::OnDragEnd>;
    }
    static ReceiverCall<IDropReceiver> DropCall() { return &Call<IDropReceiver, &IDropReceiver::OnDrop>; }
    static ReceiverCall<IScrollReceiver> ScrollCall() { return &Call<IScrollReceiver, &IScrollReceiver::OnScroll>; }
    static ReceiverCall<ISelectedTickReceiver> SelectedTickCall()
    {
        return &Call<ISelectedTickReceiver, &ISelectedTickReceiver::OnSelectedTick>;
    }
    static ReceiverCall<ISelectReceiver> SelectCall() { return &Call<ISelectReceiver, &ISelectReceiver::OnSelect>; }
    static ReceiverCall<IDeselectReceiver> DeselectCall()
    {
        return &Call<IDeselectReceiver, &IDeselectReceiver::OnDeselect>;
    }
    static ReceiverCall<IMoveReceiver> MoveCall() { return &Call<IMoveReceiver, &IMoveReceiver::OnMove>; }
    static ReceiverCall<ISubmitReceiver> SubmitCall() { return &Call<ISubmitReceiver, &ISubmitReceiver::OnSubmit>; }
    static ReceiverCall<ICancelReceiver> CancelCall() { return &Call<ICancelReceiver, &ICancelReceiver::OnCancel>; }

    static void DescribeClass(ambrel::ClassBuilder<EventDispatch>& c);

private:
    using ThunkFn = void (*)(Ref<Component> component, Ref<UIEventData> record, ErasedCall call);

    template <typename T, void (T::*Method)(Ref<typename T::RecordType>)>
    static void Call(T& receiver, Ref<UIEventData> record)
    {
        (receiver.*Method)(CheckEventRecord<typename T::RecordType>(record));
    }
    // Converts the component to the kind and runs the call; a component that
    // is not one raises an invalid cast.
    template <typename T>
    static void Thunk(Ref<Component> component, Ref<UIEventData> record, ErasedCall call)
    {
        Ref<T> receiver = Cast<T>(component);
        reinterpret_cast<ReceiverCall<T>>(call)(*receiver.operator->(), record);
    }

    static bool ExecuteOn(Ref<GameObject> target, Ref<UIEventData> record, Ref<System::Type> kind, ThunkFn thunk,
                          ErasedCall call);
    static Ref<GameObject> ExecuteUpOn(Ref<GameObject> root, Ref<UIEventData> record, Ref<System::Type> kind,
                                       ThunkFn thunk, ErasedCall call);
    static Ref<GameObject> FindReceiverOf(Ref<GameObject> root, Ref<System::Type> kind);
    static bool CanReceiveOf(Ref<GameObject> target, Ref<System::Type> kind);
    static void CollectReceiversOf(Ref<GameObject> target, Ref<System::Type> kind, Ref<ComponentList> results);
    [[noreturn]] static void RaiseWrongRecord(Ref<UIEventData> record, const ambrel::Class* expected);
};

void DescribeDispatchClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
