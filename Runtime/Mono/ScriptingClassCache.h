#pragma once
// The core class cache of the engine assembly "VeltoEngine.dll": the classes
// and methods that engine code calls back into or instantiates, found once by
// name and read directly as fields.
//
// Build rule: the record is allocated under the ScriptManager label (16-byte
// aligned), zeroed and published at once, so lookups made while it fills find
// it; then every entry is looked up in record order. A required entry that is
// missing is logged by the runtime manager's lookup ("Unable to find type ..."
// or "Unable to find method ...") and stays null; an optional one stays null
// silently. The first access also registers the build and release functions
// with the runtime manager's class-cache lists; the release frees the record so
// that the next access builds it again.
//
// Main thread; no lock.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"

// A method entry: the method found by name (any parameter count), and a word
// that is always 0.
struct ScriptMethodHandle
{
    ScriptingMethodPtr method = nullptr;
    uintptr_t extra = 0;

    explicit operator bool() const { return method != nullptr; }
};

// The entries engine code reads today, in the record's order; the
// internal-call natives add theirs in their places.
class ScriptingClassCache
{
public:
    ScriptingClassPtr asyncOperation = nullptr;
    ScriptMethodHandle attributeHelperCheckIsEditorScript;
    ScriptMethodHandle attributeHelperGetDefaultExecutionOrderFor;
    ScriptMethodHandle attributeHelperGetParentTypeDisallowingMultipleInclusion;
    ScriptMethodHandle attributeHelperGetRequiredComponents;
    ScriptingClassPtr component = nullptr;
    ScriptingClassPtr coroutine = nullptr;
    ScriptingClassPtr monoBehaviour = nullptr;
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingClassPtr setupCoroutine = nullptr;
    ScriptMethodHandle setupCoroutineInvokeMember;
    ScriptMethodHandle setupCoroutineInvokeMoveNext;
    ScriptMethodHandle stackTraceUtilityExtractStackTrace;
    ScriptMethodHandle stackTraceUtilityPostprocessStacktrace;
    ScriptMethodHandle stackTraceUtilityExtractStringFromExceptionInternal;
    ScriptMethodHandle stackTraceUtilitySetProjectFolder;
    ScriptMethodHandle unhandledExceptionHandlerRegisterUECatcher;
    ScriptingClassPtr veltoException = nullptr;
    ScriptingClassPtr waitForEndOfFrame = nullptr;
    ScriptingClassPtr waitForFixedUpdate = nullptr;
    ScriptingClassPtr waitForSeconds = nullptr;
    ScriptingClassPtr www = nullptr; // optional
    // What script-field serialization reads (all optional: an engine image
    // without them serializes the fields it can).
    ScriptingClassPtr vector2 = nullptr;
    ScriptingClassPtr vector3 = nullptr;
    ScriptingClassPtr vector4 = nullptr;
    ScriptingClassPtr quaternion = nullptr;
    ScriptingClassPtr color = nullptr;
    ScriptingClassPtr color32 = nullptr;
    ScriptingClassPtr rect = nullptr;
    ScriptingClassPtr bounds = nullptr;
    ScriptingClassPtr matrix4x4 = nullptr;
    ScriptingClassPtr layerMask = nullptr;
    ScriptingClassPtr propertyName = nullptr;
    ScriptingClassPtr animationCurve = nullptr;
    ScriptingClassPtr gradient = nullptr;
    ScriptingClassPtr rectOffset = nullptr;
    ScriptingClassPtr exposedReference = nullptr; // the generic definition
    ScriptingClassPtr iSerializationCallbackReceiver = nullptr;
    ScriptMethodHandle iSerializationCallbackReceiverOnBeforeSerialize;
    ScriptMethodHandle iSerializationCallbackReceiverOnAfterDeserialize;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
};

// The cache, built on first use.
ScriptingClassCache* ScriptingClassCacheInstance();
// Puts the build and release functions on the runtime manager's lists (once),
// without building; the manager's initialisation then builds it with the rest.
void RegisterScriptingClassCache();
// The cache when it exists, without building it.
ScriptingClassCache* ScriptingClassCacheIfBuilt();
