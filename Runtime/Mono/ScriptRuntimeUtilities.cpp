/*
 * Connects the engine's object model and loading code to the script runtime, and adds small
 * helpers for script arrays, lists and constructors. Two static service objects do the connecting:
 * one serves managed handles, the other the loading thread and the unused-asset pass. Each is
 * registered and unregistered by its own install function, and forwards most calls to the free
 * functions above it. The helpers keep no state between calls; the context slot is separate for
 * every thread.
 */
#include "Runtime/Mono/ScriptRuntimeUtilities.h"

#include <cstring>

#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/objects/ManagedHandle.h"

namespace
{
thread_local void* t_ThreadContext = nullptr;

uint32_t NewHandle(ManagedObjectPtr object, bool strong)
{
    System::Object* target = static_cast<System::Object*>(object);
    return strong ? RuntimeApiGcHandleNew(target, true) : RuntimeApiGcHandleNewWeak(target, false);
}

void FreeHandle(uint32_t handle)
{
    RuntimeApiGcHandleFree(handle);
}

ManagedObjectPtr HandleTarget(uint32_t handle)
{
    return RuntimeApiGcHandleGetTarget(handle);
}

// The root domain serves as the opaque handle that the attach step later casts back.
void* PrepareLoadingThreadAttach()
{
    return scripting::RootDomain();
}

void AttachLoadingThread(void* handle)
{
    // A null handle means there was no root domain to attach to. A thread already attached is left
    // as it is, so repeated calls do no harm.
    if (handle != nullptr && !IsThreadAttached())
        AttachThread(static_cast<ScriptingDomainPtr>(handle));
}

void DetachLoadingThread()
{
    DetachThread();
}

// Copies the pointer itself, not the object it points to; a null object therefore clears the
// field.
void WriteWrapperNativeObject(ManagedObjectPtr wrapper, Object* object)
{
    // The native object sits in the wrapper's first field, right after the
    // 16-byte object header.
    std::memcpy(static_cast<char*>(wrapper) + 16, &object, sizeof(object));
}
// The handle table of the object model's managed handles.
class ScriptHandleService final : public IScriptHandleService
{
public:
    // The leading colons matter here and in the next two methods: without them the name would find
    // the member itself, which would call itself without end.
    uint32_t NewHandle(ManagedObjectPtr object, bool strong) override { return ::NewHandle(object, strong); }
    void FreeHandle(uint32_t handle) override { ::FreeHandle(handle); }
    ManagedObjectPtr HandleTarget(uint32_t handle) override { return ::HandleTarget(handle); }
    void SetWrapperNativeObject(ManagedObjectPtr wrapper, Object* object) override
    {
        WriteWrapperNativeObject(wrapper, object);
    }
};
ScriptHandleService s_ScriptHandleService;

// The scripting runtime's side of the loading thread and the unused-asset pass.
class LoadingScriptService final : public ILoadingScriptService
{
public:
    void* PrepareThreadAttach() override { return PrepareLoadingThreadAttach(); }
    void AttachThread(void* handle) override { AttachLoadingThread(handle); }
    void DetachThread() override { DetachLoadingThread(); }
    void MarkBehaviourScriptReferences(Object& behaviour, ObjectReferenceMapping& mapping) override
    {
        // The behaviour's transfer visits its script reference and the engine
        // objects its serialized script fields hold.
        ReferenceMarker marker(mapping);
        // The transfer serves only as a walk over the references: each ID it meets goes to the
        // marker.
        IDRemapTransfer transfer(kTransferNoOptions, false);
        transfer.SetGenerateIDFunctor(&marker);
        behaviour.Transfer(transfer);
    }
    void ReleaseScriptInstance(Object& behaviour) override
    {
        // Objects that are not script components are ignored.
        if (MonoBehaviour* script = ObjectCast<MonoBehaviour>(&behaviour))
            script->ReleaseScriptInstance();
    }

private:
    class ReferenceMarker final : public GenerateIDFunctor
    {
    public:
        explicit ReferenceMarker(ObjectReferenceMapping& mapping)
            : m_Mapping(mapping)
        {
        }
        // Marks the ID as reachable and returns it unchanged, so the walk leaves the behaviour's
        // references as they were.
        InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
        {
            m_Mapping.MarkReachableInstanceID(instanceID);
            return instanceID;
        }

    private:
        ObjectReferenceMapping& m_Mapping;
    };
};
LoadingScriptService s_LoadingScriptService;
} // namespace

void InstallManagedHandleRuntime(bool install)
{
    if (install)
        ScriptHandleServiceSlot().Register(&s_ScriptHandleService);
    else
        ScriptHandleServiceSlot().Unregister(&s_ScriptHandleService);
}

// A null array counts as length 0, so every index into it is invalid. With length 3, index 2
// passes and 3 is logged. The index is unsigned: a negative value converted to it becomes huge and
// is rejected too.
bool ScriptArrayIndexIsInvalid(ScriptingArrayPtr array, uintptr_t index)
{
    // Checked in every build: one length read, against a write past the array.
    const uintptr_t length = array != nullptr ? RuntimeApiArrayLength(array) : 0;
    if (index < length)
        return false;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Script array index %zu is outside the array (length %zu)",
                    static_cast<size_t>(index), static_cast<size_t>(length));
    return true;
}

// The element size given is that of one reference, so this suits arrays of references, not arrays
// of other value sizes.
ScriptingObjectPtr* ScriptArrayElementSlot(ScriptingArrayPtr array, uintptr_t index)
{
    return static_cast<ScriptingObjectPtr*>(ArrayElementAddress(array, index, sizeof(ScriptingObjectPtr)));
}

ScriptingObjectPtr GetScriptArrayElement(ScriptingArrayPtr array, uintptr_t index)
{
    if (ScriptArrayIndexIsInvalid(array, index))
        return nullptr;
    return *ScriptArrayElementSlot(array, index);
}

bool IsGenericList(ScriptingClassPtr klass)
{
    // The name alone is not enough, since another assembly may define a class called the same; the
    // image comparison excludes that one.
    return klass != nullptr && std::strcmp(ClassName(klass), "List`1") == 0 && ClassImage(klass) == CorlibImage();
}

// Picks the field by position, not by name, so it depends on the order in which the class
// library's list declares its fields. A class with fewer than two fields gives null.
ScriptingFieldPtr GenericListItemsField(ScriptingClassPtr klass)
{
    if (!IsGenericList(klass))
        return nullptr;
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ClassFields(klass, fields);
    return fields.size() > 1 ? fields[1] : nullptr;
}

core::string UnsupportedEnumFieldMessage(ScriptingFieldPtr field)
{
    ScriptingTypePtr type = FieldType(field);
    ScriptingClassPtr declaring = FieldDeclaringClass(field);
    char text[1024];
    // Names too long for the buffer are cut: at most 1023 characters are kept, and the text still
    // ends in a terminator.
    snprintf(text, sizeof(text), "Unsupported enum type '%s' used for field '%s' in class '%s'",
             type != nullptr ? RuntimeApiTypeGetName(type) : "", FieldName(field),
             declaring != nullptr ? ClassName(declaring) : "");
    core::string result(kMemString);
    result.Assign(text, std::strlen(text));
    return result;
}

void RunDefaultConstructorLogged(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    System::Object* exception = nullptr;
    // The exception comes back through the second argument instead of unwinding through the
    // caller.
    RuntimeApiObjectInitCatch(object, &exception);
    if (exception != nullptr)
        LogScriptException(static_cast<ScriptingExceptionPtr>(exception), 0, nullptr);
}

void InstallLoadingThreadAttach(bool install)
{
    if (install)
        LoadingScriptServiceSlot().Register(&s_LoadingScriptService);
    else
        LoadingScriptServiceSlot().Unregister(&s_LoadingScriptService);
}

ThreadAttachScope::ThreadAttachScope(ScriptingDomainPtr domain)
{
    // Threads that need no attaching skip the call, so the scope can be opened again on the same
    // thread.
    if (!IsMainThread() && !IsThreadAttached())
        AttachThread(domain);
}

void* GetThreadContextSlot()
{
    return t_ThreadContext;
}

// Changes the calling thread's value only; other threads keep theirs. The slot just holds the
// pointer and does not free an earlier one.
void SetThreadContextSlot(void* value)
{
    t_ThreadContext = value;
}
