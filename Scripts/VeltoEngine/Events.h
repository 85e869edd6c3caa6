#pragma once
// Serialized events: an event object a script keeps in a field, with stored
// listeners (scene data: an engine object, a method name, an argument mode
// and stored values) and runtime listeners (added by code). A raise runs the
// stored calls first, then the runtime calls in the order they were added; an
// exception from a listener leaves the raise. Main thread only; nothing is
// locked except the delegate field of a call, which changes by
// compare-and-exchange.
//
// Stored listeners become calls lazily, at the first raise after creation or
// loading: only then are types and methods looked up. A listener whose
// receiver is destroyed is skipped without a report.
//
// Event and call types are templates over the script types of their
// arguments: VeltoEvent<int32_t>, VeltoEvent<System::String>. Reference types
// of stored object arguments share one call form (StoredArgumentCall of
// System.Object), which checks the argument against the resolved type when the
// call is made.
#include <array>
#include <cstdint>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/ISerializationCallbackReceiver.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine::Events
{
// The method a call was made for: the function a delegate enters, or the
// method record a stored listener found.
struct ListenerMethod
{
    const void* key = nullptr;
    bool operator==(const ListenerMethod&) const = default;
};

// What a delegate bound to a method record holds as its target: the receiver
// and the method.
class ListenerMethodBinding : public System::Object
{
public:
    Ref<System::Object> m_Receiver;
    const ambrel::Method* m_Method = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<ListenerMethodBinding>& c)
    {
        c.Flags(ambrel::kTypeAttrSealed).Field("m_Receiver", &ListenerMethodBinding::m_Receiver, ambrel::kFieldPrivate);
    }
};

// The receiver a delegate calls (null for a static function) and its method.
Ref<System::Object> ListenerDelegateTarget(System::Delegate* action);
ListenerMethod ListenerDelegateMethod(System::Delegate* action);

template <size_t N>
struct ListenerGenericNames;
template <>
struct ListenerGenericNames<1>
{
    static constexpr const char* kAction = "ListenerAction`1";
    static constexpr const char* kCall = "ListenerCall`1";
    static constexpr const char* kEvent = "VeltoEvent`1";
};
template <>
struct ListenerGenericNames<2>
{
    static constexpr const char* kAction = "ListenerAction`2";
    static constexpr const char* kCall = "ListenerCall`2";
    static constexpr const char* kEvent = "VeltoEvent`2";
};
template <>
struct ListenerGenericNames<3>
{
    static constexpr const char* kAction = "ListenerAction`3";
    static constexpr const char* kCall = "ListenerCall`3";
    static constexpr const char* kEvent = "VeltoEvent`3";
};
template <>
struct ListenerGenericNames<4>
{
    static constexpr const char* kAction = "ListenerAction`4";
    static constexpr const char* kCall = "ListenerCall`4";
    static constexpr const char* kEvent = "VeltoEvent`4";
};

template <int Kind, typename... T>
struct ListenerGenericTraits
{
    using GenericArguments = ambrel::TypeList<T...>;
    static constexpr const char* kGenericImage = "VeltoEngine.dll";
    static constexpr const char* kGenericNamespace = "VeltoEngine.Events";
    static constexpr const char* kGenericName = Kind == 0   ? ListenerGenericNames<sizeof...(T)>::kAction
                                                : Kind == 1 ? ListenerGenericNames<sizeof...(T)>::kCall
                                                            : ListenerGenericNames<sizeof...(T)>::kEvent;
};
template <int Kind>
struct ListenerGenericTraits<Kind>
{
};

// Invokes a method record on the binding's receiver with the arguments.
template <typename... A>
void CallListenerMethodRecord(System::Object* binding, ambrel::ScriptValue<A>... args)
{
    auto* record = static_cast<ListenerMethodBinding*>(binding);
    std::array<void*, sizeof...(A) + 1> slots{};
    size_t next = 0;
    [[maybe_unused]] auto place = [&](auto& value) // unused when there are no arguments
    {
        using V = std::remove_reference_t<decltype(value)>;
        if constexpr (ambrel::IsRef<V>::value)
            slots[next++] = value.GetObject();
        else
            slots[next++] = &value;
    };
    (place(args), ...);
    record->m_Method->m_Invoker(record->m_Method, record->m_Receiver.GetObject(), slots.data());
}

template <typename... T>
class ListenerAction : public ScriptAction<ListenerAction<T...>, ambrel::ScriptValue<T>...>,
                       public ListenerGenericTraits<0, T...>
{
public:
    // A delegate calling the method record on the receiver.
    static Ref<ListenerAction> FromMethodRecord(const Ref<System::Object>& receiver, const ambrel::Method* method)
    {
        Ref<ListenerMethodBinding> binding = New<ListenerMethodBinding>();
        binding->m_Receiver = receiver;
        binding->m_Method = method;
        Ref<ListenerAction> action = New<ListenerAction>();
        action->_target = Ref<System::Object>(binding);
        action->_entry = reinterpret_cast<void*>(&CallListenerMethodRecord<T...>);
        return action;
    }
};

class ListenerCallBase : public System::Object
{
public:
    virtual void Invoke(Ref<Array<System::Object>> args) = 0;
    // The call was made for exactly this receiver object and an equal method.
    virtual bool Matches(const Ref<System::Object>& target, ListenerMethod method) = 0;

    // Static functions and non-engine receivers are always allowed; an engine
    // object only while it lives.
    static bool IsDelegateAllowed(System::Delegate* action);
    // Null passes; otherwise the element must be an instance of the class.
    static void CheckArgument(const Ref<System::Object>& element, ambrel::Class* expected);
    // Null target, then null method: ArgumentNullException.
    static void CheckTargetAndMethod(const Ref<System::Object>& target, const ambrel::Method* method);

    static void DescribeClass(ambrel::ClassBuilder<ListenerCallBase>& c);
};

// The element converted to a parameter of script type T: references pass as
// they are (null included); a value needs a boxed value of exactly T
// (InvalidCastException otherwise, NullReferenceException for null).
template <typename T>
ambrel::ScriptValue<T> ListenerArgumentAs(const Ref<System::Object>& element)
{
    if constexpr (ambrel::IsRef<ambrel::ScriptValue<T>>::value)
    {
        return ambrel::ScriptValue<T>::FromObject(element.GetObject());
    }
    else
    {
        System::Object* boxed = element.GetObject();
        if (boxed == nullptr)
            ambrel::RaiseNullReference();
        if (boxed->GetClass() != ambrel::ClassOf<T>())
            ambrel::RaiseInvalidCast(boxed->GetClass(), ambrel::ClassOf<T>());
        return *static_cast<const T*>(static_cast<ambrel::BoxedValue*>(boxed)->ValueAddress());
    }
}

template <typename... T>
class ListenerCall : public ListenerCallBase, public ListenerGenericTraits<1, T...>
{
public:
    using Action = ListenerAction<T...>;

    void Ctor(Ref<System::Object> target, const ambrel::Method* method)
    {
        CheckTargetAndMethod(target, method);
        m_Delegate = Action::FromMethodRecord(target, method);
    }
    void Ctor(Ref<Action> action) { AddDelegate(action); }

    void AddDelegate(Ref<Action> action) { AddToDelegateField(m_Delegate, action); }
    void RemoveDelegate(Ref<Action> action) { RemoveFromDelegateField(m_Delegate, action); }

    void Invoke(Ref<Array<System::Object>> args) override
    {
        if constexpr (sizeof...(T) == 0)
        {
            (void)args;
            if (IsDelegateAllowed(m_Delegate.Get()))
                m_Delegate->Invoke();
        }
        else
        {
            if (args.GetObject() == nullptr)
                ambrel::RaiseNullReference();
            if (args->Count() != static_cast<int32_t>(sizeof...(T)))
                Raise<System::ArgumentException>("The argument count does not match the listener's parameters.");
            int32_t index = 0;
            (CheckArgument((*args)[index++], ambrel::ClassOf<T>()), ...);
            if (!IsDelegateAllowed(m_Delegate.Get()))
                return;
            InvokeWith(args, std::index_sequence_for<T...>{});
        }
    }

    bool Matches(const Ref<System::Object>& target, ListenerMethod method) override
    {
        System::Delegate* action = m_Delegate.operator->();
        return ListenerDelegateTarget(action).GetObject() == target.GetObject() &&
               ListenerDelegateMethod(action) == method;
    }

    Ref<Action> m_Delegate;

    static void DescribeClass(ambrel::ClassBuilder<ListenerCall>& c)
    {
        c.template Parent<ListenerCallBase>()
            .Field("Delegate", &ListenerCall::m_Delegate, ambrel::kFieldPrivate)
            .template Method<&ListenerCall::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual);
    }

private:
    template <size_t... I>
    void InvokeWith(const Ref<Array<System::Object>>& args, std::index_sequence<I...>)
    {
        m_Delegate->Invoke(ListenerArgumentAs<T>((*args)[static_cast<int32_t>(I)])...);
    }
};

// A call with one stored argument, passed whatever the raise carries. Exists
// for bool, int, float and references (one form for all reference types).
template <typename T>
class StoredArgumentCall : public ListenerCall<T>
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = "VeltoEngine.dll";
    static constexpr const char* kGenericNamespace = "VeltoEngine.Events";
    static constexpr const char* kGenericName = "StoredArgumentCall`1";

    void Ctor(Ref<System::Object> target, const ambrel::Method* method, Ref<System::Object> boxedValue)
    {
        m_Arg1 = Array<System::Object>::New(1);
        ListenerCall<T>::Ctor(target, method);
        (*m_Arg1)[0] = boxedValue;
    }

    void Invoke(Ref<Array<System::Object>>) override { ListenerCall<T>::Invoke(m_Arg1); }

    Ref<Array<System::Object>> m_Arg1;

    static void DescribeClass(ambrel::ClassBuilder<StoredArgumentCall>& c)
    {
        c.template Parent<ListenerCall<T>>()
            .Field("m_Arg1", &StoredArgumentCall::m_Arg1, ambrel::kFieldPrivate)
            .template Method<&StoredArgumentCall::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual);
    }
};

class ListenerCallList : public System::Object
{
public:
    using CallList = System::Collections::Generic::List<ListenerCallBase>;

    void Ctor();
    void AddStoredCall(Ref<ListenerCallBase> call);
    void AddRuntimeCall(Ref<ListenerCallBase> call);
    // Every runtime call made for the target and method; stored calls stay.
    void RemoveRuntimeCalls(const Ref<System::Object>& target, ListenerMethod method);
    void ClearStoredCalls();
    // The count is read again at each step: calls added by a nested raise
    // that rebuilt the order run too.
    void Raise(Ref<Array<System::Object>> args);

    Ref<CallList> m_StoredCalls;
    Ref<CallList> m_AddedCalls;
    Ref<CallList> m_RaiseOrder;
    bool m_RaiseOrderStale = false;

    static void DescribeClass(ambrel::ClassBuilder<ListenerCallList>& c);
};

enum class StoredListenerMode : int32_t
{
    UseEventArguments = 0,
    NoArguments = 1,
    StoredObject = 2,
    StoredInt = 3,
    StoredFloat = 4,
    StoredString = 5,
    StoredBool = 6,
};

enum class StoredListenerState : int32_t
{
    Disabled = 0,
    EditorAndPlayer = 1,
    PlayerOnly = 2,
};

class ListenerArgumentRecord : public System::Object, public ISerializationCallbackReceiver
{
public:
    Ref<VeltoEngine::Object> get_storedObject() { return m_StoredObject; }
    Ref<System::String> get_storedObjectTypeName() { return m_StoredObjectTypeName; }
    int32_t get_storedInt() { return m_StoredInt; }
    float get_storedFloat() { return m_StoredFloat; }
    Ref<System::String> get_storedString() { return m_StoredString; }
    bool get_storedBool() { return m_StoredBool; }

    // Cuts the version, culture and key parts off the stored type name.
    void TrimTypeName();
    void OnBeforeSerialize() override { TrimTypeName(); }
    void OnAfterDeserialize() override { TrimTypeName(); }

    Ref<VeltoEngine::Object> m_StoredObject;
    Ref<System::String> m_StoredObjectTypeName;
    int32_t m_StoredInt = 0;
    float m_StoredFloat = 0.0f;
    Ref<System::String> m_StoredString;
    bool m_StoredBool = false;

    static void DescribeClass(ambrel::ClassBuilder<ListenerArgumentRecord>& c);
};

class VeltoEventBase;

class StoredListener : public System::Object
{
public:
    void Ctor();

    Ref<VeltoEngine::Object> get_receiver() { return m_Receiver; }
    Ref<System::String> get_methodName() { return m_Method; }
    StoredListenerMode get_mode() { return m_ArgumentMode; }
    Ref<ListenerArgumentRecord> get_arguments() { return m_ArgumentRecord; }

    // A live receiver and a method name.
    bool IsValid();
    // Null when disabled, when no method fits or for an unknown mode.
    Ref<ListenerCallBase> CreateRuntimeCall(Ref<VeltoEventBase> event);
    static Ref<ListenerCallBase> CreateObjectArgumentCall(Ref<VeltoEngine::Object> receiver,
                                                          const ambrel::Method* method,
                                                          Ref<ListenerArgumentRecord> arguments);

    Ref<VeltoEngine::Object> m_Receiver;
    Ref<System::String> m_Method;
    StoredListenerMode m_ArgumentMode = StoredListenerMode::UseEventArguments;
    Ref<ListenerArgumentRecord> m_ArgumentRecord;
    StoredListenerState m_State = StoredListenerState::Disabled;

    static void DescribeClass(ambrel::ClassBuilder<StoredListener>& c);
};

class StoredListenerGroup : public System::Object
{
public:
    void Ctor();
    void RegisterCalls(Ref<ListenerCallList> calls, Ref<VeltoEventBase> event);

    Ref<System::Collections::Generic::List<StoredListener>> m_Entries;

    static void DescribeClass(ambrel::ClassBuilder<StoredListenerGroup>& c);
};

class VeltoEventBase : public System::Object, public ISerializationCallbackReceiver
{
public:
    void Ctor();

    // A method of the target's class (or a base) whose parameters are the
    // event's own argument types; null when there is none.
    virtual const ambrel::Method* FindMethodBySignature(Ref<System::String> name, Ref<System::Object> target) = 0;
    virtual Ref<ListenerCallBase> CreateCallForMethod(Ref<System::Object> target, const ambrel::Method* method) = 0;

    void AddCall(Ref<ListenerCallBase> call);
    void RemoveRuntimeListener(const Ref<System::Object>& target, ListenerMethod method);
    void RaiseWithArguments(Ref<Array<System::Object>> args);
    void RebuildStoredCallsIfDirty();
    void MarkStoredListenersDirty();
    void OnBeforeSerialize() override {}
    void OnAfterDeserialize() override;

    const ambrel::Method* FindStoredListenerMethod(Ref<StoredListener> listener);
    const ambrel::Method* FindMethodForMode(Ref<System::String> name, Ref<System::Object> receiver,
                                            StoredListenerMode mode, ambrel::Class* argumentType);
    // The method named so, of the target's class or a base below
    // System.Object, that is not static, takes the wanted types (each
    // assignable to its parameter; the most specific of several overloads of
    // one class) and is primitive exactly where they are.
    // Raises NullReferenceException for a null target.
    static const ambrel::Method* FindCompatibleMethod(Ref<System::Object> target, Ref<System::String> name,
                                                      const std::vector<ambrel::Class*>& wanted);
    // The class a stored type name resolves to; VeltoEngine.Object when it is
    // empty or names no class.
    static ambrel::Class* ResolveArgumentType(const Ref<System::String>& typeName);
    // How many method lookups stored listeners have made in this process.
    static uint64_t MethodLookupCount();

    Ref<System::String> ToString() override;

    Ref<ListenerCallList> m_CallList;
    Ref<StoredListenerGroup> m_StoredListeners;
    Ref<System::String> m_EventTypeName;
    bool m_StoredCallsDirty = false;

    static void DescribeClass(ambrel::ClassBuilder<VeltoEventBase>& c);
};

// Opens the body of a script's own event type (a C++ subclass of
// VeltoEvent<T...>): it hides the generic-instance traits the subclass would
// inherit, so the runtime types it as a class of its own and fields of the
// type are saved and loaded like any serializable class.
#define VELTO_OWN_EVENT_TYPE struct kGenericName

inline constexpr const char kEventsNamespace[] = "VeltoEngine.Events";

// Once the engine image has loaded: the former serialized names of the base's
// fields under the names of the generic event definitions, which every
// instance (VeltoEvent<int32_t> …) is read under (see FormerlySerializedAs.h).
// Script subclasses get theirs with the rest of their image.
void RegisterGenericEventFormerNames(const ambrel::Image* image);

template <typename... T>
class VeltoEvent : public VeltoEventBase, public ListenerGenericTraits<2, T...>
{
public:
    using Action = ListenerAction<T...>;
    using Call = ListenerCall<T...>;

    void Ctor()
    {
        m_RaiseArguments = Array<System::Object>::New(static_cast<int32_t>(sizeof...(T)));
        VeltoEventBase::Ctor();
    }

    void AddRuntimeListener(Ref<Action> action) { AddCall(CreateCallForAction(action)); }
    void RemoveRuntimeListener(Ref<Action> action)
    {
        System::Delegate* raw = action.operator->();
        VeltoEventBase::RemoveRuntimeListener(ListenerDelegateTarget(raw), ListenerDelegateMethod(raw));
    }
    static Ref<ListenerCallBase> CreateCallForAction(Ref<Action> action) { return New<Call>(action); }

    const ambrel::Method* FindMethodBySignature(Ref<System::String> name, Ref<System::Object> target) override
    {
        return FindCompatibleMethod(target, name, {ambrel::ClassOf<T>()...});
    }
    Ref<ListenerCallBase> CreateCallForMethod(Ref<System::Object> target, const ambrel::Method* method) override
    {
        return New<Call>(target, method);
    }

    // Value arguments are boxed into the event's one argument array, which
    // every raise reuses: a listener that raises again overwrites what later
    // listeners of the outer raise receive.
    void Raise(ambrel::ScriptValue<T>... args)
    {
        int32_t index = 0;
        (StoreArgument<T>(index++, args), ...);
        RaiseWithArguments(m_RaiseArguments);
    }

    Ref<Array<System::Object>> m_RaiseArguments;

    static void DescribeClass(ambrel::ClassBuilder<VeltoEvent>& c)
    {
        c.template Parent<VeltoEventBase>();
        c.Flags(ambrel::kTypeAttrSerializable)
            .Field("m_RaiseArguments", &VeltoEvent::m_RaiseArguments,
                   ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
            // Events made by the loader (and script subclasses, which inherit
            // it) get their call list and argument array from it.
            .template Constructor<&VeltoEvent::Ctor>()
            .template Method<&VeltoEvent::AddRuntimeListener>("AddRuntimeListener")
            .template Method<static_cast<void (VeltoEvent::*)(Ref<Action>)>(&VeltoEvent::RemoveRuntimeListener)>(
                "RemoveRuntimeListener");
    }

private:
    template <typename U>
    void StoreArgument(int32_t index, const ambrel::ScriptValue<U>& value)
    {
        if constexpr (ambrel::IsRef<ambrel::ScriptValue<U>>::value)
            (*m_RaiseArguments)[index] = Ref<System::Object>::FromObject(value.GetObject());
        else
            (*m_RaiseArguments)[index] =
                Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<U>(), &value));
    }
};

void DescribeEventClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Events
