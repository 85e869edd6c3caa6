/*
 * Keeps the listeners of a script event and calls them when the event is raised. Stored listeners
 * are serialized descriptions (receiver, method name, argument mode) that a VeltoEventBase turns
 * into calls by looking the method up on the receiver's class. Listeners added from code arrive as
 * finished calls. Both kinds meet in a ListenerCallList, which runs stored calls first and added
 * ones after them. Two flags delay the work until a raise: the event's dirty flag for resolving
 * stored listeners, and the list's stale flag for merging the two lists. Whoever changes a list
 * must set the matching flag.
 */
#include "Scripts/VeltoEngine/Events.h"

#include <atomic>
#include <string>

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::Events
{
namespace
{
// Process-wide count of the searches FindCompatibleMethod makes, read by MethodLookupCount. It
// orders no other memory, so relaxed access is enough.
std::atomic<uint64_t> s_ListenerMethodLookups{0};

// The texts TrimTypeName cuts at: what follows the type and assembly names in
// an assembly-qualified name.
constexpr const char16_t* kListenerTypeNameMarkers[] = {u", Version=", u", Culture=", u", PublicKeyToken="};
// ResolveArgumentType appends this to a type name that carries no assembly, so that such a name is
// looked for in the engine's own assembly.
constexpr const char* kListenerEngineAssembly = "VeltoEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// False for null, so a delegate without a target counts as not engine-bound.
bool ListenerIsEngineObject(System::Object* object)
{
    return object != nullptr && ambrel::IsInstanceOf(object, ambrel::ClassOf<VeltoEngine::Object>());
}

// The cast is unchecked: call this only after ListenerIsEngineObject has returned true. It tells
// whether the script object still has its native counterpart.
bool ListenerEngineObjectAlive(System::Object* object)
{
    return static_cast<VeltoEngine::Object*>(object)->HasNativeObject();
}

// Strips spaces only, not tabs or line breaks. "  Game " gives begin 2 and end 5, hence the four
// characters "Game".
std::string ListenerTrim(const std::string& text)
{
    size_t begin = text.find_first_not_of(' ');
    // Text that is empty or all spaces ends here, so the search from the back below cannot fail.
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// "Namespace.Name, Assembly[, ...]" (or without the assembly part): the class
// in that assembly's image, or null. Nested classes are written with "+".
ambrel::Class* ListenerFindType(const std::string& qualifiedName)
{
    // A name without a comma gives null, because no assembly is known to open. Callers that accept
    // such names have to append one first.
    const size_t comma = qualifiedName.find(',');
    std::string typeName = ListenerTrim(qualifiedName.substr(0, comma));
    if (comma == std::string::npos || typeName.empty())
        return nullptr;
    size_t assemblyEnd = qualifiedName.find(',', comma + 1);
    std::string assembly = ListenerTrim(qualifiedName.substr(
        comma + 1, assemblyEnd == std::string::npos ? std::string::npos : assemblyEnd - comma - 1));
    if (assembly.empty())
        return nullptr;
    // Assemblies are asked for by file name first ("Game.dll") and by the bare name only if that
    // fails.
    ambrel::Assembly* opened = RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), (assembly + ".dll").c_str());
    if (opened == nullptr)
        opened = RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), assembly.c_str());
    if (opened == nullptr)
        return nullptr;
    // The class lookup below gets nested names with "/", while the qualified name writes them with
    // "+".
    for (char& c : typeName)
        if (c == '+')
            c = '/';
    // Splits at the last dot before the first "/", so the nesting part stays with the class name.
    // "Game.UI.Panel+Entry" has become "Game.UI.Panel/Entry" and splits into "Game.UI" and
    // "Panel/Entry". Without a "/" the search starts from the end of the name, and without a dot
    // the namespace is empty.
    const size_t dot = typeName.rfind('.', typeName.find('/'));
    const std::string nameSpace = dot == std::string::npos ? std::string() : typeName.substr(0, dot);
    const std::string name = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
    return RuntimeApiClassFromName(RuntimeApiAssemblyGetImage(opened), nameSpace.c_str(), name.c_str());
}
// Every parameter of a is its counterpart of b or derived from it, and one
// differs. Both have the same parameter count.
bool ListenerIsMoreSpecific(const ambrel::Method* a, const ambrel::Method* b)
{
    bool differs = false;
    for (size_t i = 0; i < a->m_Parameters.size(); ++i)
    {
        ambrel::Class* mine = a->m_Parameters[i]->klass;
        ambrel::Class* theirs = b->m_Parameters[i]->klass;
        if (mine == theirs)
            continue;
        if (!ambrel::IsSubclassOf(mine, theirs, true))
            return false;
        differs = true;
    }
    return differs;
}

Ref<System::String> ListenerAssemblyQualifiedName(ambrel::Class* klass)
{
    std::string image = klass->m_Image != nullptr ? klass->m_Image->m_Name : std::string();
    if (image.size() > 4 && image.compare(image.size() - 4, 4, ".dll") == 0)
        image.resize(image.size() - 4);
    const std::string text =
        ambrel::ClassFullName(klass) + ", " + image + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    return System::String::New(text.c_str());
}
} // namespace

// A delegate may point at a ListenerMethodBinding that stands between it and the real receiver.
// This looks through the binding, so that comparisons and liveness checks see the receiver itself.
// The class must be exactly ListenerMethodBinding; any other target is returned as it is.
Ref<System::Object> ListenerDelegateTarget(System::Delegate* action)
{
    System::Object* target = action->_target.GetObject();
    if (target != nullptr && target->GetClass() == ambrel::ClassOf<ListenerMethodBinding>())
        return static_cast<ListenerMethodBinding*>(target)->m_Receiver;
    return action->_target;
}

// Counterpart of ListenerDelegateTarget, with the same test for a binding: a bound delegate is
// identified by the binding's method, any other by its entry. Keep the two tests alike, or a
// target and method taken from one delegate would no longer belong together.
ListenerMethod ListenerDelegateMethod(System::Delegate* action)
{
    System::Object* target = action->_target.GetObject();
    if (target != nullptr && target->GetClass() == ambrel::ClassOf<ListenerMethodBinding>())
        return ListenerMethod{static_cast<ListenerMethodBinding*>(target)->m_Method};
    return ListenerMethod{action->_entry};
}

// ---- ListenerCallBase ----

bool ListenerCallBase::IsDelegateAllowed(System::Delegate* action)
{
    if (action == nullptr)
        ambrel::RaiseNullReference();
    System::Object* target = ListenerDelegateTarget(action).GetObject();
    if (!ListenerIsEngineObject(target))
        return true;
    return ListenerEngineObjectAlive(target);
}

// Null passes without a type check; a non-null argument of another class raises an
// ArgumentException that names both types.
void ListenerCallBase::CheckArgument(const Ref<System::Object>& element, ambrel::Class* expected)
{
    System::Object* object = element.GetObject();
    if (object == nullptr || ambrel::IsInstanceOf(object, expected))
        return;
    const std::string message =
        "Passed argument 'args[0]' is of the wrong type. Type:" + ambrel::ClassFullName(object->GetClass()) +
        " Expected:" + ambrel::ClassFullName(expected);
    Raise<System::ArgumentException>(message.c_str());
}

// The target is tested first, so when both are null the error names "target".
void ListenerCallBase::CheckTargetAndMethod(const Ref<System::Object>& target, const ambrel::Method* method)
{
    if (target.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("target");
    if (method == nullptr)
        ambrel::RaiseArgumentNull("theFunction");
}

void ListenerCallBase::DescribeClass(ambrel::ClassBuilder<ListenerCallBase>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract)
        .Method<&ListenerCallBase::Invoke>("Invoke",
                                           ambrel::kMethodPublic | ambrel::kMethodVirtual | ambrel::kMethodAbstract);
}

// ---- ListenerCallList ----

void ListenerCallList::Ctor()
{
    m_StoredCalls = New<CallList>();
    m_AddedCalls = New<CallList>();
    m_RaiseOrder = New<CallList>();
    m_RaiseOrderStale = true;
}

void ListenerCallList::AddStoredCall(Ref<ListenerCallBase> call)
{
    m_StoredCalls->Add(call);
    m_RaiseOrderStale = true;
}

void ListenerCallList::AddRuntimeCall(Ref<ListenerCallBase> call)
{
    m_AddedCalls->Add(call);
    m_RaiseOrderStale = true;
}

// Removes added calls only; stored calls stay. Matching is finished for the whole list before
// anything is dropped, and the survivors go into a new list in their old order. With A, B, C added
// and B matching, the new list is A, C.
void ListenerCallList::RemoveRuntimeCalls(const Ref<System::Object>& target, ListenerMethod method)
{
    Ref<CallList> matching = New<CallList>();
    for (int32_t i = 0; i < m_AddedCalls->Count(); ++i)
    {
        Ref<ListenerCallBase> call = (*m_AddedCalls)[i];
        if (call->Matches(target, method))
            matching->Add(call);
    }
    Ref<CallList> kept = New<CallList>();
    for (int32_t i = 0; i < m_AddedCalls->Count(); ++i)
    {
        Ref<ListenerCallBase> call = (*m_AddedCalls)[i];
        bool removed = false;
        // Compares by identity, not by Matches, so this pass drops exactly the call objects
        // collected above, including one that was added more than once.
        for (int32_t j = 0; j < matching->Count() && !removed; ++j)
            removed = (*matching)[j].GetObject() == call.GetObject();
        if (!removed)
            kept->Add(call);
    }
    m_AddedCalls = kept;
    m_RaiseOrderStale = true;
}

// Drops the calls made from stored listeners and leaves those added from code. The list does not
// refill itself: the event must register its stored listeners again.
void ListenerCallList::ClearStoredCalls()
{
    m_StoredCalls = New<CallList>();
    m_RaiseOrderStale = true;
}

// With stored calls A, B and an added call C the order is A, B, C, whenever C was added. The
// merged list is reused until a change marks it stale, so repeated raises allocate no new one.
void ListenerCallList::Raise(Ref<Array<System::Object>> args)
{
    if (m_RaiseOrderStale)
    {
        Ref<CallList> order = New<CallList>();
        for (int32_t i = 0; i < m_StoredCalls->Count(); ++i)
            order->Add((*m_StoredCalls)[i]);
        for (int32_t i = 0; i < m_AddedCalls->Count(); ++i)
            order->Add((*m_AddedCalls)[i]);
        // A new list replaces the old order instead of being filled in place. Adding or removing
        // calls only sets the stale flag, so the order is not touched until a Raise starts.
        m_RaiseOrder = order;
        m_RaiseOrderStale = false;
    }
    // Nothing is caught here: an exception that leaves one call ends the loop, and the calls after
    // it do not run in this raise.
    for (int32_t i = 0; i < m_RaiseOrder->Count(); ++i)
    {
        Ref<ListenerCallBase> call = (*m_RaiseOrder)[i];
        call->Invoke(args);
    }
}

void ListenerCallList::DescribeClass(ambrel::ClassBuilder<ListenerCallList>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_StoredCalls", &ListenerCallList::m_StoredCalls, ambrel::kFieldPrivate)
        .Field("m_AddedCalls", &ListenerCallList::m_AddedCalls, ambrel::kFieldPrivate)
        .Field("m_RaiseOrder", &ListenerCallList::m_RaiseOrder, ambrel::kFieldPrivate)
        .Field("m_RaiseOrderStale", &ListenerCallList::m_RaiseOrderStale, ambrel::kFieldPrivate)
        .Constructor<&ListenerCallList::Ctor>()
        .Method<&ListenerCallList::AddStoredCall>("AddStoredCall")
        .Method<&ListenerCallList::AddRuntimeCall>("AddRuntimeCall")
        .Method<&ListenerCallList::ClearStoredCalls>("ClearStoredCalls")
        .Method<&ListenerCallList::Raise>("Raise");
}

// ---- ListenerArgumentRecord ----

void ListenerArgumentRecord::TrimTypeName()
{
    Ref<System::String> name = m_StoredObjectTypeName;
    if (name.GetObject() == nullptr || name->Length() == 0)
        return;
    const std::u16string text(name->Chars(), static_cast<size_t>(name->Length()));
    size_t cut = std::u16string::npos;
    for (const char16_t* marker : kListenerTypeNameMarkers)
    {
        const size_t at = text.find(marker);
        if (at != std::u16string::npos && (cut == std::u16string::npos || at < cut))
            cut = at;
    }
    if (cut != std::u16string::npos)
        m_StoredObjectTypeName = System::String::NewUtf16(text.data(), static_cast<int32_t>(cut));
}

// The field names are part of the saved data: renaming one needs its old name added as a former
// name, or existing data no longer finds it.
void ListenerArgumentRecord::DescribeClass(ambrel::ClassBuilder<ListenerArgumentRecord>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Implements<ISerializationCallbackReceiver>()
        .Field("m_StoredObject", &ListenerArgumentRecord::m_StoredObject, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // The call names no field, so it must directly follow the description of the field it belongs
    // to. Moving it past another Field would give the old name to the wrong one.
    FormerlySerializedAs(c, "objectArgument");
    c.Field("m_StoredObjectTypeName", &ListenerArgumentRecord::m_StoredObjectTypeName, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "objectArgumentAssemblyTypeName");
    c.Field("m_StoredInt", &ListenerArgumentRecord::m_StoredInt, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "intArgument");
    c.Field("m_StoredFloat", &ListenerArgumentRecord::m_StoredFloat, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "floatArgument");
    c.Field("m_StoredString", &ListenerArgumentRecord::m_StoredString, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "stringArgument");
    c.Field("m_StoredBool", &ListenerArgumentRecord::m_StoredBool, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&ListenerArgumentRecord::get_storedObject>("get_storedObject")
        .Method<&ListenerArgumentRecord::get_storedObjectTypeName>("get_storedObjectTypeName")
        .Method<&ListenerArgumentRecord::get_storedInt>("get_storedInt")
        .Method<&ListenerArgumentRecord::get_storedFloat>("get_storedFloat")
        .Method<&ListenerArgumentRecord::get_storedString>("get_storedString")
        .Method<&ListenerArgumentRecord::get_storedBool>("get_storedBool")
        .Method<&ListenerArgumentRecord::TrimTypeName>("TrimTypeName", ambrel::kMethodPrivate)
        .Method<&ListenerArgumentRecord::OnBeforeSerialize>("OnBeforeSerialize",
                                                            ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ListenerArgumentRecord::OnAfterDeserialize>("OnAfterDeserialize",
                                                             ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// ---- StoredListener ----

void StoredListener::Ctor()
{
    m_ArgumentMode = StoredListenerMode::UseEventArguments;
    m_ArgumentRecord = New<ListenerArgumentRecord>();
    m_State = StoredListenerState::PlayerOnly;
}

// RegisterCalls skips entries that fail this test. That keeps half-filled entries away from
// FindCompatibleMethod, which raises an error for a null receiver.
bool StoredListener::IsValid()
{
    return m_Receiver && m_Method.GetObject() != nullptr && m_Method->Length() != 0;
}

// Works in two steps that both depend on the mode: the event finds a method whose parameters suit
// it, then a call is built that passes matching arguments. A new mode therefore needs a case here
// and in FindMethodForMode. The result is null for a disabled listener, a null event or a method
// that was not found, and the caller has to skip it.
Ref<ListenerCallBase> StoredListener::CreateRuntimeCall(Ref<VeltoEventBase> event)
{
    if (m_State == StoredListenerState::Disabled || event.GetObject() == nullptr)
        return nullptr;
    const ambrel::Method* method = event->FindStoredListenerMethod(Ref<StoredListener>(this));
    if (method == nullptr)
        return nullptr;
    Ref<System::Object> receiver = Ref<System::Object>::FromObject(m_Receiver.GetObject());
    switch (m_ArgumentMode)
    {
    case StoredListenerMode::UseEventArguments:
        // Only the event knows its own argument types, so it builds the call that forwards the
        // raised arguments.
        return event->CreateCallForMethod(receiver, method);
    case StoredListenerMode::NoArguments:
        return New<ListenerCall<>>(receiver, method);
    case StoredListenerMode::StoredObject:
        return CreateObjectArgumentCall(m_Receiver, method, m_ArgumentRecord);
    case StoredListenerMode::StoredInt:
    {
        // The value is read and boxed once, when the call is made. If m_StoredInt is 5 now and
        // becomes 7 later, the call still passes 5 until the stored listeners are marked dirty and
        // rebuilt. The float and bool cases work the same way.
        const int32_t value = m_ArgumentRecord->m_StoredInt;
        return New<StoredArgumentCall<int32_t>>(
            receiver, method, Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value)));
    }
    case StoredListenerMode::StoredFloat:
    {
        const float value = m_ArgumentRecord->m_StoredFloat;
        return New<StoredArgumentCall<float>>(
            receiver, method, Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<float>(), &value)));
    }
    case StoredListenerMode::StoredString:
        // A string is already an object and needs no boxing. The method lookup has already
        // required a parameter that accepts a string.
        return New<StoredArgumentCall<System::Object>>(receiver, method,
                                                       Ref<System::Object>(m_ArgumentRecord->m_StoredString));
    case StoredListenerMode::StoredBool:
    {
        const bool value = m_ArgumentRecord->m_StoredBool;
        return New<StoredArgumentCall<bool>>(
            receiver, method, Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<bool>(), &value)));
    }
    }
    return nullptr;
}

Ref<ListenerCallBase> StoredListener::CreateObjectArgumentCall(Ref<VeltoEngine::Object> receiver,
                                                               const ambrel::Method* method,
                                                               Ref<ListenerArgumentRecord> arguments)
{
    // Resolves the same type name that FindStoredListenerMethod used to choose the method, so the
    // check on the value agrees with the parameter type.
    ambrel::Class* type = VeltoEventBase::ResolveArgumentType(arguments->m_StoredObjectTypeName);
    Ref<VeltoEngine::Object> value = arguments->m_StoredObject;
    // An object that does not fit the recorded type is replaced with null. The listener is still
    // called, with a null argument.
    if (value && !ambrel::IsInstanceOf(value.GetObject(), type))
        value = nullptr;
    return New<StoredArgumentCall<System::Object>>(Ref<System::Object>::FromObject(receiver.GetObject()), method,
                                                   Ref<System::Object>::FromObject(value.GetObject()));
}

void StoredListener::DescribeClass(ambrel::ClassBuilder<StoredListener>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Receiver", &StoredListener::m_Receiver, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "instance");
    c.Field("m_Method", &StoredListener::m_Method, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "methodName");
    c.Field("m_ArgumentMode", &StoredListener::m_ArgumentMode, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "mode");
    c.Field("m_ArgumentRecord", &StoredListener::m_ArgumentRecord, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "arguments");
    c.Field("m_State", &StoredListener::m_State, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    // This field has had two earlier names, and data saved under either is accepted; both calls
    // must stay behind m_State.
    FormerlySerializedAs(c, "m_Enabled");
    FormerlySerializedAs(c, "enabled");
    c.Constructor<&StoredListener::Ctor>()
        .Method<&StoredListener::get_receiver>("get_receiver")
        .Method<&StoredListener::get_methodName>("get_methodName")
        .Method<&StoredListener::get_mode>("get_mode")
        .Method<&StoredListener::get_arguments>("get_arguments")
        .Method<&StoredListener::IsValid>("IsValid")
        .Method<&StoredListener::CreateRuntimeCall>("CreateRuntimeCall");
}

// ---- StoredListenerGroup ----

void StoredListenerGroup::Ctor()
{
    m_Entries = New<System::Collections::Generic::List<StoredListener>>();
}

// Appends in entry order, which becomes the order the stored listeners are called in. It does not
// clear the list first, so running it twice without ClearStoredCalls in between would call every
// valid listener twice.
void StoredListenerGroup::RegisterCalls(Ref<ListenerCallList> calls, Ref<VeltoEventBase> event)
{
    for (int32_t i = 0; i < m_Entries->Count(); ++i)
    {
        Ref<StoredListener> listener = (*m_Entries)[i];
        if (!listener->IsValid())
            continue;
        Ref<ListenerCallBase> call = listener->CreateRuntimeCall(event);
        if (call.GetObject() != nullptr)
            calls->AddStoredCall(call);
    }
}

void StoredListenerGroup::DescribeClass(ambrel::ClassBuilder<StoredListenerGroup>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Entries", &StoredListenerGroup::m_Entries, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    Serialization::FormerlySerializedAs(c, "m_Listeners");
    c.Constructor<&StoredListenerGroup::Ctor>().Method<&StoredListenerGroup::RegisterCalls>("RegisterCalls");
}

// ---- VeltoEventBase ----

void VeltoEventBase::Ctor()
{
    m_StoredCallsDirty = true;
    m_CallList = New<ListenerCallList>();
    m_StoredListeners = New<StoredListenerGroup>();
    m_EventTypeName = ListenerAssemblyQualifiedName(GetClass());
}

void VeltoEventBase::AddCall(Ref<ListenerCallBase> call)
{
    m_CallList->AddRuntimeCall(call);
}

void VeltoEventBase::RemoveRuntimeListener(const Ref<System::Object>& target, ListenerMethod method)
{
    m_CallList->RemoveRuntimeCalls(target, method);
}

// The rebuild has to come first: it adds the stored calls and thereby marks the order stale, which
// Raise then picks up.
void VeltoEventBase::RaiseWithArguments(Ref<Array<System::Object>> args)
{
    RebuildStoredCallsIfDirty();
    m_CallList->Raise(args);
}

// The flag limits method lookups to the first raise after a change. Without the early return each
// raise would append the stored calls again.
void VeltoEventBase::RebuildStoredCallsIfDirty()
{
    if (!m_StoredCallsDirty)
        return;
    m_StoredListeners->RegisterCalls(m_CallList, Ref<VeltoEventBase>(this));
    m_StoredCallsDirty = false;
}

// The two steps belong together. Setting the flag alone would register the stored calls a second
// time beside the old ones; clearing alone would leave the stored listeners silent.
void VeltoEventBase::MarkStoredListenersDirty()
{
    m_CallList->ClearStoredCalls();
    m_StoredCallsDirty = true;
}

// Calls made before loading may describe the previous listeners, so they are thrown away. The type
// name is computed anew and overrides whatever was loaded.
void VeltoEventBase::OnAfterDeserialize()
{
    MarkStoredListenersDirty();
    m_EventTypeName = ListenerAssemblyQualifiedName(GetClass());
}

const ambrel::Method* VeltoEventBase::FindStoredListenerMethod(Ref<StoredListener> listener)
{
    // The type is resolved for every mode, but FindMethodForMode uses it only for StoredObject.
    ambrel::Class* type = ResolveArgumentType(listener->m_ArgumentRecord->m_StoredObjectTypeName);
    return FindMethodForMode(listener->m_Method, Ref<System::Object>::FromObject(listener->m_Receiver.GetObject()),
                             listener->m_ArgumentMode, type);
}

// Turns the mode into a parameter list to search for: none for NoArguments, exactly one for the
// stored values. UseEventArguments is left to the event's own signature, and an unknown mode gives
// null.
const ambrel::Method* VeltoEventBase::FindMethodForMode(Ref<System::String> name, Ref<System::Object> receiver,
                                                        StoredListenerMode mode, ambrel::Class* argumentType)
{
    switch (mode)
    {
    case StoredListenerMode::UseEventArguments:
        return FindMethodBySignature(name, receiver);
    case StoredListenerMode::NoArguments:
        return FindCompatibleMethod(receiver, name, {});
    case StoredListenerMode::StoredObject:
        return FindCompatibleMethod(receiver, name,
                                    {argumentType != nullptr ? argumentType : ambrel::ClassOf<VeltoEngine::Object>()});
    case StoredListenerMode::StoredInt:
        return FindCompatibleMethod(receiver, name, {ambrel::ClassOf<int32_t>()});
    case StoredListenerMode::StoredFloat:
        return FindCompatibleMethod(receiver, name, {ambrel::ClassOf<float>()});
    case StoredListenerMode::StoredString:
        return FindCompatibleMethod(receiver, name, {ambrel::ClassOf<System::String>()});
    case StoredListenerMode::StoredBool:
        return FindCompatibleMethod(receiver, name, {ambrel::ClassOf<bool>()});
    }
    return nullptr;
}

// Searches from the receiver's own class up through its parents and stops before System::Object,
// whose methods are therefore not found. The first class with an acceptable method wins, so a
// derived class hides its bases. A null target raises an error; a method that is not found gives
// null.
const ambrel::Method* VeltoEventBase::FindCompatibleMethod(Ref<System::Object> target, Ref<System::String> name,
                                                           const std::vector<ambrel::Class*>& wanted)
{
    if (target.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    s_ListenerMethodLookups.fetch_add(1, std::memory_order_relaxed);
    const std::string methodName = name.GetObject() != nullptr ? name->ToUtf8() : std::string();
    ambrel::Class* root = ambrel::ClassOf<System::Object>();
    for (ambrel::Class* type = target->GetClass(); type != nullptr && type != root; type = type->m_Parent)
    {
        // The lookup a reflective search by name and parameter types makes:
        // instance methods only, each wanted type assignable to its parameter,
        // and of several overloads that fit the most specific one (OnValue(int)
        // over OnValue(object) wherever either is declared), the earlier one
        // when neither is more specific.
        const ambrel::Method* found = nullptr;
        for (const ambrel::Method* method : type->m_Methods)
        {
            // The cheap tests come first. Equal parameter counts are also what allows the loops
            // below, and ListenerIsMoreSpecific, to index both lists together.
            if (method->IsStatic() || method->m_Name != methodName || method->m_Parameters.size() != wanted.size() ||
                method->m_Invoker == nullptr)
                continue;
            bool fits = true;
            for (size_t i = 0; i < wanted.size() && fits; ++i)
            {
                const ambrel::Type* parameter = method->m_Parameters[i];
                // Parameters passed by reference never fit, whatever their class.
                fits = parameter != nullptr && !parameter->byRef && parameter->klass != nullptr &&
                       ambrel::IsSubclassOf(wanted[i], parameter->klass, true);
            }
            if (fits && (found == nullptr || ListenerIsMoreSpecific(method, found)))
                found = method;
        }
        if (found == nullptr)
            continue;
        // A primitive must meet a primitive parameter. Say int is wanted, the derived class has
        // only OnValue(object) and its base has OnValue(int): the derived method fits by
        // assignment but fails here, and the search goes on to the base and returns OnValue(int).
        // Wanting a string, OnValue(object) is accepted, as neither type is primitive.
        bool samePrimitive = true;
        for (size_t i = 0; i < wanted.size() && samePrimitive; ++i)
            samePrimitive = found->m_Parameters[i]->klass->m_IsPrimitive == wanted[i]->m_IsPrimitive;
        if (samePrimitive)
            return found;
    }
    return nullptr;
}

// Never returns null: an empty, unknown or unloadable name falls back to VeltoEngine::Object, the
// widest type an object argument can have.
ambrel::Class* VeltoEventBase::ResolveArgumentType(const Ref<System::String>& typeName)
{
    ambrel::Class* fallback = ambrel::ClassOf<VeltoEngine::Object>();
    if (typeName.GetObject() == nullptr || typeName->Length() == 0)
        return fallback;
    const std::string name = typeName->ToUtf8();
    ambrel::Class* found = nullptr;
    // Only a name without an assembly is tried in the engine first. "VeltoEngine.Object" is
    // completed to "VeltoEngine.Object, VeltoEngine, ..." and found there. If that fails, the
    // second attempt has no assembly to open and the fallback applies.
    if (name.find(',') == std::string::npos)
        found = ListenerFindType(name + ", " + kListenerEngineAssembly);
    if (found == nullptr)
        found = ListenerFindType(name);
    return found != nullptr ? found : fallback;
}

// A running total for all events together, so measure a single action by the difference between
// two readings.
uint64_t VeltoEventBase::MethodLookupCount()
{
    return s_ListenerMethodLookups.load(std::memory_order_relaxed);
}

Ref<System::String> VeltoEventBase::ToString()
{
    const std::string text = ambrel::ClassFullName(GetClass()) + " " + ambrel::ClassFullName(GetClass());
    return System::String::New(text.c_str());
}

// The call list and the dirty flag are kept out of saved data because they are derived from
// m_StoredListeners and rebuilt after loading.
void VeltoEventBase::DescribeClass(ambrel::ClassBuilder<VeltoEventBase>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable)
        .Implements<ISerializationCallbackReceiver>()
        .Field("m_CallList", &VeltoEventBase::m_CallList, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_StoredListeners", &VeltoEventBase::m_StoredListeners, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    Serialization::FormerlySerializedAs(c, "m_PersistentListeners");
    c.Field("m_EventTypeName", &VeltoEventBase::m_EventTypeName, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_StoredCallsDirty", &VeltoEventBase::m_StoredCallsDirty,
               ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Method<&VeltoEventBase::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&VeltoEventBase::OnBeforeSerialize>("OnBeforeSerialize", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&VeltoEventBase::OnAfterDeserialize>("OnAfterDeserialize",
                                                     ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&VeltoEventBase::AddCall>("AddCall")
        .Method<&VeltoEventBase::RaiseWithArguments>("RaiseWithArguments")
        .Method<&VeltoEventBase::RebuildStoredCallsIfDirty>("RebuildStoredCallsIfDirty")
        .Method<&VeltoEventBase::MarkStoredListenersDirty>("MarkStoredListenersDirty");
}

// Generic events get their classes from definitions, so the former field names declared on
// VeltoEventBase are registered for each definition's name as well. Does nothing if the image is
// null or lacks the base class.
void RegisterGenericEventFormerNames(const ambrel::Image* image)
{
    if (image == nullptr)
        return;
    const ambrel::Class* base = nullptr;
    // The base is looked up in a pass of its own, so the result does not depend on where it stands
    // in the image's class list.
    for (const ambrel::Class* klass : image->m_Classes)
        if (klass->m_Namespace == kEventsNamespace && klass->m_Name == "VeltoEventBase")
            base = klass;
    if (base == nullptr)
        return;
    for (const ambrel::Class* klass : image->m_Classes)
        if (klass->m_IsGenericDefinition && klass->m_Namespace == kEventsNamespace &&
            klass->m_Name.starts_with("VeltoEvent`"))
            Serialization::RegisterFormerFieldNamesUnder(base, klass->m_Name.c_str());
}

void DescribeEventClasses(ambrel::ImageBuilder& image)
{
    constexpr const char* kNamespace = kEventsNamespace;
    image.Add<ListenerAction<>>(kNamespace, "ListenerAction");
    for (const char* name : {"ListenerAction`1", "ListenerAction`2", "ListenerAction`3", "ListenerAction`4"})
        image.AddGenericDefinition(kNamespace, name, name[15] - '0', false);
    image.Add<ListenerMethodBinding>(kNamespace, "ListenerMethodBinding");
    image.Add<ListenerCallBase>(kNamespace, "ListenerCallBase");
    image.Add<ListenerCall<>>(kNamespace, "ListenerCall");
    for (const char* name : {"ListenerCall`1", "ListenerCall`2", "ListenerCall`3", "ListenerCall`4"})
        image.AddGenericDefinition(kNamespace, name, name[13] - '0', false);
    image.AddGenericDefinition(kNamespace, "StoredArgumentCall`1", 1, false);
    image.Add<ListenerCallList>(kNamespace, "ListenerCallList");
    image.Add<StoredListenerMode>(kNamespace, "StoredListenerMode",
                                  [](ambrel::ClassBuilder<StoredListenerMode>& c)
                                  {
                                      c.EnumValue("UseEventArguments", StoredListenerMode::UseEventArguments)
                                          .EnumValue("NoArguments", StoredListenerMode::NoArguments)
                                          .EnumValue("StoredObject", StoredListenerMode::StoredObject)
                                          .EnumValue("StoredInt", StoredListenerMode::StoredInt)
                                          .EnumValue("StoredFloat", StoredListenerMode::StoredFloat)
                                          .EnumValue("StoredString", StoredListenerMode::StoredString)
                                          .EnumValue("StoredBool", StoredListenerMode::StoredBool);
                                  });
    image.Add<StoredListenerState>(kNamespace, "StoredListenerState",
                                   [](ambrel::ClassBuilder<StoredListenerState>& c)
                                   {
                                       c.EnumValue("Disabled", StoredListenerState::Disabled)
                                           .EnumValue("EditorAndPlayer", StoredListenerState::EditorAndPlayer)
                                           .EnumValue("PlayerOnly", StoredListenerState::PlayerOnly);
                                   });
    image.Add<ListenerArgumentRecord>(kNamespace, "ListenerArgumentRecord");
    image.Add<StoredListener>(kNamespace, "StoredListener");
    image.Add<StoredListenerGroup>(kNamespace, "StoredListenerGroup");
    image.Add<VeltoEventBase>(kNamespace, "VeltoEventBase");
    image.Add<VeltoEvent<>>(kNamespace, "VeltoEvent");
    for (const char* name : {"VeltoEvent`1", "VeltoEvent`2", "VeltoEvent`3", "VeltoEvent`4"})
        image.AddGenericDefinition(kNamespace, name, name[11] - '0', false);
}
} // namespace VeltoEngine::Events
