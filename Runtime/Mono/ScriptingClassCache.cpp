#include "Runtime/Mono/ScriptingClassCache.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{

struct CacheEntry
{
    size_t offset;
    const char* nameSpace;
    const char* className;
    const char* methodName; // null for a class entry
    bool required;
};

#define VELTO_CLASS_ENTRY(field, ns, name, required)                                                                   \
    {                                                                                                                  \
        offsetof(ScriptingClassCache, field), ns, name, nullptr, required                                              \
    }
#define VELTO_METHOD_ENTRY(field, ns, name, method)                                                                    \
    {                                                                                                                  \
        offsetof(ScriptingClassCache, field), ns, name, method, true                                                   \
    }
#define VELTO_OPTIONAL_METHOD_ENTRY(field, ns, name, method)                                                           \
    {                                                                                                                  \
        offsetof(ScriptingClassCache, field), ns, name, method, false                                                  \
    }

const CacheEntry kEntries[] = {
    VELTO_CLASS_ENTRY(asyncOperation, "VeltoEngine", "AsyncOperation", true),
    VELTO_METHOD_ENTRY(attributeHelperCheckIsEditorScript, "VeltoEngine", "AttributeHelperEngine",
                       "CheckIsEditorScript"),
    VELTO_METHOD_ENTRY(attributeHelperGetDefaultExecutionOrderFor, "VeltoEngine", "AttributeHelperEngine",
                       "GetDefaultExecutionOrderFor"),
    VELTO_METHOD_ENTRY(attributeHelperGetParentTypeDisallowingMultipleInclusion, "VeltoEngine", "AttributeHelperEngine",
                       "GetParentTypeDisallowingMultipleInclusion"),
    VELTO_METHOD_ENTRY(attributeHelperGetRequiredComponents, "VeltoEngine", "AttributeHelperEngine",
                       "GetRequiredComponents"),
    VELTO_CLASS_ENTRY(component, "VeltoEngine", "Component", true),
    VELTO_CLASS_ENTRY(coroutine, "VeltoEngine", "Coroutine", true),
    VELTO_CLASS_ENTRY(monoBehaviour, "VeltoEngine", "MonoBehaviour", true),
    VELTO_CLASS_ENTRY(object, "VeltoEngine", "Object", true),
    VELTO_CLASS_ENTRY(scriptableObject, "VeltoEngine", "ScriptableObject", true),
    VELTO_CLASS_ENTRY(setupCoroutine, "VeltoEngine", "SetupCoroutine", true),
    VELTO_METHOD_ENTRY(setupCoroutineInvokeMember, "VeltoEngine", "SetupCoroutine", "InvokeMember"),
    VELTO_METHOD_ENTRY(setupCoroutineInvokeMoveNext, "VeltoEngine", "SetupCoroutine", "InvokeMoveNext"),
    VELTO_METHOD_ENTRY(stackTraceUtilityExtractStackTrace, "VeltoEngine", "StackTraceUtility", "ExtractStackTrace"),
    VELTO_METHOD_ENTRY(stackTraceUtilityPostprocessStacktrace, "VeltoEngine", "StackTraceUtility",
                       "PostprocessStacktrace"),
    VELTO_METHOD_ENTRY(stackTraceUtilityExtractStringFromExceptionInternal, "VeltoEngine", "StackTraceUtility",
                       "ExtractStringFromExceptionInternal"),
    VELTO_METHOD_ENTRY(stackTraceUtilitySetProjectFolder, "VeltoEngine", "StackTraceUtility", "SetProjectFolder"),
    VELTO_METHOD_ENTRY(unhandledExceptionHandlerRegisterUECatcher, "VeltoEngine", "UnhandledExceptionHandler",
                       "RegisterUECatcher"),
    VELTO_CLASS_ENTRY(veltoException, "VeltoEngine", "VeltoException", true),
    VELTO_CLASS_ENTRY(waitForEndOfFrame, "VeltoEngine", "WaitForEndOfFrame", true),
    VELTO_CLASS_ENTRY(waitForFixedUpdate, "VeltoEngine", "WaitForFixedUpdate", true),
    VELTO_CLASS_ENTRY(waitForSeconds, "VeltoEngine", "WaitForSeconds", true),
    VELTO_CLASS_ENTRY(www, "VeltoEngine", "WWW", false),
    VELTO_CLASS_ENTRY(vector2, "VeltoEngine", "Vector2", false),
    VELTO_CLASS_ENTRY(vector3, "VeltoEngine", "Vector3", false),
    VELTO_CLASS_ENTRY(vector4, "VeltoEngine", "Vector4", false),
    VELTO_CLASS_ENTRY(quaternion, "VeltoEngine", "Quaternion", false),
    VELTO_CLASS_ENTRY(color, "VeltoEngine", "Color", false),
    VELTO_CLASS_ENTRY(color32, "VeltoEngine", "Color32", false),
    VELTO_CLASS_ENTRY(rect, "VeltoEngine", "Rect", false),
    VELTO_CLASS_ENTRY(bounds, "VeltoEngine", "Bounds", false),
    VELTO_CLASS_ENTRY(matrix4x4, "VeltoEngine", "Matrix4x4", false),
    VELTO_CLASS_ENTRY(layerMask, "VeltoEngine", "LayerMask", false),
    VELTO_CLASS_ENTRY(propertyName, "VeltoEngine", "PropertyName", false),
    VELTO_CLASS_ENTRY(animationCurve, "VeltoEngine", "AnimationCurve", false),
    VELTO_CLASS_ENTRY(gradient, "VeltoEngine", "Gradient", false),
    VELTO_CLASS_ENTRY(rectOffset, "VeltoEngine", "RectOffset", false),
    VELTO_CLASS_ENTRY(exposedReference, "VeltoEngine", "ExposedReference`1", false),
    VELTO_CLASS_ENTRY(iSerializationCallbackReceiver, "VeltoEngine", "ISerializationCallbackReceiver", false),
    VELTO_OPTIONAL_METHOD_ENTRY(iSerializationCallbackReceiverOnBeforeSerialize, "VeltoEngine",
                                "ISerializationCallbackReceiver", "OnBeforeSerialize"),
    VELTO_OPTIONAL_METHOD_ENTRY(iSerializationCallbackReceiverOnAfterDeserialize, "VeltoEngine",
                                "ISerializationCallbackReceiver", "OnAfterDeserialize"),
    VELTO_CLASS_ENTRY(serializeField, "VeltoEngine", "SerializeField", false),
    VELTO_CLASS_ENTRY(serializePrivateVariables, "VeltoEngine", "SerializePrivateVariables", false),
};

#undef VELTO_CLASS_ENTRY
#undef VELTO_METHOD_ENTRY
#undef VELTO_OPTIONAL_METHOD_ENTRY

ScriptingClassCache* s_Cache = nullptr;
bool s_RegisteredWithManager = false;

void ReleaseCache()
{
    if (s_Cache == nullptr)
        return;
    s_Cache->~ScriptingClassCache();
    FreeLabeled(s_Cache, kMemScriptManager);
    s_Cache = nullptr;
}

void BuildCache()
{
    ReleaseCache();
    void* memory =
        AllocateLabeled(sizeof(ScriptingClassCache), 16, kMemScriptManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    std::memset(memory, 0, sizeof(ScriptingClassCache));
    // Published before it is filled: a lookup made while filling finds it.
    s_Cache = new (memory) ScriptingClassCache();
    char* base = reinterpret_cast<char*>(s_Cache);
    for (const CacheEntry& entry : kEntries)
    {
        if (entry.methodName == nullptr)
        {
            ScriptingClassPtr klass = entry.required
                                          ? FindScriptClass(kEngineAssembly, entry.nameSpace, entry.className)
                                          : FindScriptClassSilent(kEngineAssembly, entry.nameSpace, entry.className);
            std::memcpy(base + entry.offset, &klass, sizeof(klass));
        }
        else
        {
            ScriptMethodHandle handle;
            handle.method =
                entry.required
                    ? FindScriptMethod(kEngineAssembly, entry.nameSpace, entry.className, entry.methodName)
                    : FindScriptMethodSilent(kEngineAssembly, entry.nameSpace, entry.className, entry.methodName);
            std::memcpy(base + entry.offset, &handle, sizeof(handle));
        }
        if (s_Cache == nullptr)
            return; // released by a lookup's side effect
    }
}
} // namespace

void RegisterScriptingClassCache()
{
    if (s_RegisteredWithManager)
        return;
    s_RegisteredWithManager = true;
    RegisterScriptClassCache(&BuildCache, &ReleaseCache);
}

ScriptingClassCache* ScriptingClassCacheInstance()
{
    if (s_Cache != nullptr)
        return s_Cache;
    RegisterScriptingClassCache();
    BuildCache();
    return s_Cache;
}

ScriptingClassCache* ScriptingClassCacheIfBuilt()
{
    return s_Cache;
}
