#include "Runtime/Mono/ScriptWrapper.h"

#include <cstring>

#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/files/persistent/PersistentManager.h"

namespace
{
constexpr size_t kNativeObjectOffset = 16;

void** NativeObjectField(ScriptingObjectPtr wrapper)
{
    return reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativeObjectOffset);
}

// The live wrapper the object holds, or null.
ScriptingObjectPtr LiveWrapperOf(const Object& object)
{
    const ManagedHandle& handle = object.GetScriptWrapperHandle();
    if (handle.m_Mode == kManagedHandleStrongCached && handle.m_Object != nullptr)
        return static_cast<ScriptingObjectPtr>(handle.m_Object);
    if (handle.HasHandle())
        return static_cast<ScriptingObjectPtr>(ManagedHandleTarget(static_cast<uint32_t>(handle.m_Handle)));
    return nullptr;
}

ScriptingObjectPtr BindWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    ObjectRegistryLockScope lock;
    if (ScriptingObjectPtr existing = LiveWrapperOf(*object))
        return existing;
    // A dead wrapper may still hold the handle: drop it before taking a new one.
    object->SetScriptWrapper(nullptr);
    *NativeObjectField(wrapper) = object;
    object->SetScriptWrapper(wrapper);
    return wrapper;
}
} // namespace

Object* NativeObjectOrNull(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? static_cast<Object*>(*NativeObjectField(wrapper)) : nullptr;
}

InstanceID InstanceIDOfScriptObject(ScriptingObjectPtr wrapper)
{
    Object* object = NativeObjectOrNull(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

ScriptingObjectPtr CreateScriptWrapper(ScriptingClassPtr klass, Object* object)
{
    if (klass == nullptr || object == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = NewScriptObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    return BindWrapper(wrapper, object);
}

ScriptingObjectPtr BindScriptWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    if (wrapper == nullptr || object == nullptr)
        return nullptr;
    return BindWrapper(wrapper, object);
}

ScriptingObjectPtr CreateScriptWrapperWithConstructor(ScriptingClassPtr klass, Object* object,
                                                      ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (klass == nullptr || object == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = NewScriptObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    // Bound before its constructor runs, so the constructor already sees its
    // engine object (a script asset's constructor makes one when it has none).
    ScriptingObjectPtr bound = BindWrapper(wrapper, object);
    if (bound != wrapper)
        return bound;
    System::Object* thrown = nullptr;
    RuntimeApiObjectInitCatch(wrapper, &thrown);
    if (exception != nullptr)
        *exception = static_cast<ScriptingExceptionPtr>(thrown);
    return wrapper;
}

ScriptingObjectPtr ScriptWrapperOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr existing = LiveWrapperOf(*object))
        return existing;
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
        return nullptr;
    const RuntimeClassInfo* classInfo = object->GetClassInfo();
    if (classInfo == manager->GetMonoBehaviourEngineClass())
        return nullptr;
    for (const RuntimeClassInfo* current = classInfo; current != nullptr && current != Object::GetClassInfoStatic();
         current = current->GetBase())
    {
        if (ScriptingClassPtr klass = manager->ScriptClassOfEngineClass(current))
            return CreateScriptWrapper(klass, object);
    }
    return nullptr;
}

ScriptingObjectPtr ScriptWrapperOfInstanceID(InstanceID instanceID)
{
    return instanceID != 0 ? ScriptWrapperOf(ResolveInstanceID(instanceID)) : nullptr;
}

namespace
{
// A reference a nested on-demand read left for later: the slot at offset in
// holder (a script object or array, held by the handle until it is written)
// gets the wrapper of the ID when it is of the field's class.
struct DeferredScriptReference
{
    ManagedHandle holder;
    size_t offset = 0;
    InstanceID instanceID = 0;
    ScriptingClassPtr fieldClass = nullptr;
};

// The references deferred by the on-demand read under way on this thread;
// null while none is.
thread_local dynamic_array<DeferredScriptReference>* t_DeferredByOnDemandRead = nullptr;

ScriptingObjectPtr OfFieldClass(ScriptingObjectPtr wrapper, ScriptingClassPtr fieldClass)
{
    if (wrapper != nullptr && fieldClass != nullptr && !IsSubclassOf(scripting::ClassOf(wrapper), fieldClass))
        return nullptr;
    return wrapper;
}

// Loading thread: the wrapper of the object registered under the ID, or of
// the one being loaded under it. A script component that has no instance yet
// sets readOnDemand and answers null.
ScriptingObjectPtr LoadingThreadScriptObject(InstanceID instanceID, bool& readOnDemand)
{
    readOnDemand = false;
    {
        ObjectRegistryLockScope lock;
        if (Object* object = FindInstanceIDInMemory(instanceID))
            return ScriptWrapperOf(object);
    }
    PersistentManager* manager = PersistentManagerInstance();
    Object* loading = manager != nullptr ? manager->FindObjectDuringLoad(instanceID) : nullptr;
    if (loading == nullptr)
        return nullptr;
    if (ScriptingObjectPtr wrapper = ScriptWrapperOf(loading))
        return wrapper;
    MonoManager* scripts = MonoManagerInstance();
    readOnDemand = scripts != nullptr && loading->GetClassInfo() == scripts->GetMonoBehaviourEngineClass();
    return nullptr;
}

ScriptingObjectPtr ReadScriptComponentOnDemand(InstanceID instanceID)
{
    PersistentManager* manager = PersistentManagerInstance();
    Object* read = manager != nullptr ? manager->ReadObjectByInstanceID(instanceID) : nullptr;
    return read != nullptr ? ScriptWrapperOf(read) : nullptr;
}

// A script component whose script the file's object table does not name gets
// its instance when it is read. One that comes later in the file than the
// object referring to it is only produced yet: it is read now, as the loader
// would, so the reference is not lost. The component read so may name the
// next one, and so on; were those reads nested, they would go as deep as the
// data likes, past the loading thread's stack. So only one on-demand read
// runs at a time: a reference it meets to a component still without instance
// is deferred, and once the read is done the deferred ones are read one after
// the other (each adding its own) and written into their slots. A component
// already being read has its instance and never reaches here.
ScriptingObjectPtr ReadOnDemandAndBindDeferred(InstanceID instanceID)
{
    struct OnDemandScope
    {
        dynamic_array<DeferredScriptReference> deferred{kMemTempAlloc};
        OnDemandScope() { t_DeferredByOnDemandRead = &deferred; }
        ~OnDemandScope()
        {
            t_DeferredByOnDemandRead = nullptr;
            for (DeferredScriptReference& entry : deferred)
                ManagedHandle::Release(entry.holder);
        }
        OnDemandScope(const OnDemandScope&) = delete;
        OnDemandScope& operator=(const OnDemandScope&) = delete;
    } scope;
    ScriptingObjectPtr wrapper = ReadScriptComponentOnDemand(instanceID);
    for (size_t i = 0; i < scope.deferred.size(); ++i)
    {
        const InstanceID target = scope.deferred[i].instanceID;
        bool readOnDemand = false;
        ScriptingObjectPtr bound = LoadingThreadScriptObject(target, readOnDemand);
        if (readOnDemand)
            bound = ReadScriptComponentOnDemand(target);
        // The read may have grown the list: look the entry up again.
        DeferredScriptReference& entry = scope.deferred[i];
        if (auto* holder = static_cast<char*>(entry.holder.GetTarget()))
        {
            bound = OfFieldClass(bound, entry.fieldClass);
            std::memcpy(holder + entry.offset, &bound, sizeof(bound));
        }
        ManagedHandle::Release(entry.holder);
    }
    return wrapper;
}
} // namespace

ScriptingObjectPtr ScriptObjectForInstanceID(InstanceID instanceID, bool loadingThread)
{
    if (instanceID == 0)
        return nullptr;
    if (!loadingThread)
        return ScriptWrapperOf(ResolveInstanceID(instanceID));
    bool readOnDemand = false;
    ScriptingObjectPtr wrapper = LoadingThreadScriptObject(instanceID, readOnDemand);
    // Nested in an on-demand read there is no slot to bind later: null.
    if (!readOnDemand || t_DeferredByOnDemandRead != nullptr)
        return wrapper;
    return ReadOnDemandAndBindDeferred(instanceID);
}

void StoreScriptReference(ScriptingObjectPtr holder, void* slot, InstanceID instanceID, ScriptingClassPtr fieldClass,
                          bool loadingThread)
{
    ScriptingObjectPtr wrapper = nullptr;
    if (instanceID != 0 && !loadingThread)
        wrapper = ScriptWrapperOf(ResolveInstanceID(instanceID));
    else if (instanceID != 0)
    {
        bool readOnDemand = false;
        wrapper = LoadingThreadScriptObject(instanceID, readOnDemand);
        if (readOnDemand && t_DeferredByOnDemandRead == nullptr)
            wrapper = ReadOnDemandAndBindDeferred(instanceID);
        else if (readOnDemand)
        {
            DeferredScriptReference entry;
            ManagedHandle::AcquireStrong(entry.holder, holder);
            entry.offset = static_cast<size_t>(static_cast<char*>(slot) - reinterpret_cast<char*>(holder));
            entry.instanceID = instanceID;
            entry.fieldClass = fieldClass;
            t_DeferredByOnDemandRead->PushBack(entry);
        }
    }
    wrapper = OfFieldClass(wrapper, fieldClass);
    std::memcpy(slot, &wrapper, sizeof(wrapper));
}

ScriptingObjectPtr ScriptWrapperOfHandle(ManagedHandle& handle, ScriptingClassPtr klass)
{
    if (ScriptingObjectPtr live = static_cast<ScriptingObjectPtr>(handle.GetTarget()))
        return live;
    ManagedHandle::Release(handle);
    ScriptingObjectPtr object = NewScriptObject(klass);
    if (object == nullptr)
        return nullptr;
    ManagedHandle::Acquire(handle, object, kManagedHandleWeak);
    void* address = &handle;
    std::memcpy(NativeObjectField(object), &address, sizeof(address));
    return object;
}
