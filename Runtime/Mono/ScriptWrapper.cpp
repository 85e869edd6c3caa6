#include "Runtime/Mono/ScriptWrapper.h"

#include <cstring>

#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/MonoManager.h"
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

ScriptingObjectPtr ScriptObjectForInstanceID(InstanceID instanceID, bool loadingThread)
{
    if (instanceID == 0)
        return nullptr;
    if (!loadingThread)
        return ScriptWrapperOf(ResolveInstanceID(instanceID));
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
    // A script component whose script the file's object table does not name
    // gets its instance when it is read. One that comes later in the file
    // than the object referring to it is only produced yet: read it now, as
    // the loader would, so the reference is not lost. A component already
    // being read has its instance and never reaches here.
    MonoManager* scripts = MonoManagerInstance();
    if (scripts == nullptr || loading->GetClassInfo() != scripts->GetMonoBehaviourEngineClass())
        return nullptr;
    // Only one such read at a time: the component read on demand may name the
    // next one, and so on, and each read nesting in the last would go as deep
    // as the data likes, past the loading thread's stack. The component named
    // from inside the read stays for the loader's own pass, which reads it in
    // its turn; this reference to it is left null.
    static thread_local bool s_ReadingOnDemand = false;
    if (s_ReadingOnDemand)
        return nullptr;
    struct OnDemandScope
    {
        OnDemandScope() { s_ReadingOnDemand = true; }
        ~OnDemandScope() { s_ReadingOnDemand = false; }
        OnDemandScope(const OnDemandScope&) = delete;
        OnDemandScope& operator=(const OnDemandScope&) = delete;
    } onDemand;
    Object* read = manager->ReadObjectByInstanceID(instanceID);
    return read != nullptr ? ScriptWrapperOf(read) : nullptr;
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
