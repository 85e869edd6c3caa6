#pragma once
// MonoScriptCache: what the engine knows about one script class, built once
// per class and shared by every MonoScript and script component of it. For
// each engine callback ("Update", "Start", ...) and each registered message
// it holds the script method that answers it, after checking the method's
// shape; misdeclared methods are reported once, when the cache is built, and
// left out.
//
// Life: the scripting manager's table holds one reference on every live cache,
// each user one more. The release that leaves only the table's reference
// removes the cache from the table and frees it, so the next user builds it
// afresh; a manager that goes gives its table's references back, and the last
// user then frees the cache. A cache's methods are fixed when it is built.
//
// Main thread only; the reference count alone is atomic.
#include <atomic>
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/FixedCallbackList.h"

// One method of a cache: the method (null when absent), a flag byte the
// builder leaves 0 and the method bound for repeated calls, when it binds
// (BindScriptMethod); every component of the class shares the binding.
struct ScriptMethodEntry
{
    ScriptingMethodPtr method = nullptr;
    uint8_t flag = 0;
    RuntimeBoundCall bound;

    explicit operator bool() const { return method != nullptr; }
};

// The built-in callback slots; registered message i follows at 29 + i.
enum BuiltinScriptMethodSlot : int32_t
{
    kScriptSlotUpdate = 0,
    kScriptSlotLateUpdate = 1,
    kScriptSlotFixedUpdate = 2,
    kScriptSlotAwake = 3,
    kScriptSlotInternalAwake = 4,
    kScriptSlotStart = 5,
    kScriptSlotMain = 6,
    kScriptSlotOnRenderObject = 7,
    kScriptSlotOnEnable = 8,
    kScriptSlotOnDisable = 9,
    kScriptSlotOnDisableInternal = 10,
    kScriptSlotStartOrCoroutine = 11,
    kScriptSlotMainOrCoroutine = 12,
    kScriptSlotOnRenderImage = 13,
    kScriptSlotOnDrawGizmos = 14,
    kScriptSlotOnGUI = 15,
    kScriptSlotOnValidate = 16,
    kScriptSlotOnSerializeNetworkView = 17,
    kScriptSlotOnNetworkInstantiate = 18,
    kScriptSlotOnDestroy = 19,
    kScriptSlotOnAudioFilterRead = 20,
    kScriptSlotOnDidApplyAnimationProperties = 21,
    kBuiltinScriptSlotCount = 29,
};

// Script type codes.
enum ScriptTypeCode : int32_t
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeNotInitialized = -1,
    kScriptTypeUnrelated = -2,
    kScriptTypeMissingClass = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeNoClass = -7,
};

struct ScriptClassSerializationCache;

class MonoScriptCache
{
public:
    std::atomic<int32_t> referenceCount{1};
    ScriptingClassPtr klass = nullptr;
    dynamic_array<ScriptMethodEntry> methods;
    int32_t scriptType = kScriptTypeNotInitialized;
    int64_t key = 0;
    // Written only by listeners of the cache-created event (the animation module).
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;
    int32_t executionOrder = 0;

    // The compiled field lists of the class, built by the first transfer that
    // needs them and published once (see ScriptClassSerializationCache).
    std::atomic<ScriptClassSerializationCache*> serializationCache{nullptr};

    MonoScriptCache();
    ~MonoScriptCache();
    MonoScriptCache(const MonoScriptCache&) = delete;
    MonoScriptCache& operator=(const MonoScriptCache&) = delete;

    // Builds a new cache (reference count 1) for the class; the script's
    // instance ID (0 for none) is the object of every report.
    static MonoScriptCache* Build(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder);

    const ScriptMethodEntry& GetMethod(int32_t index) const { return methods[static_cast<size_t>(index)]; }
    ScriptingMethodPtr GetMessageMethod(int32_t messageIndex) const;
    // The entry of registered message i; an empty entry past the end.
    const ScriptMethodEntry& GetMessageEntry(int32_t messageIndex) const;
};

// The key a class's cache is filed under: the complement of its address.
int64_t ScriptCacheKeyOfClass(ScriptingClassPtr klass);

// The filed cache of the class: a nonzero execution order overwrites its
// order, and no reference is added. Otherwise a new cache (reference count 1,
// not filed: RetainScriptCache files it).
MonoScriptCache* GetOrBuildScriptCache(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder);
// Adds one reference and makes sure the table holds the cache.
void RetainScriptCache(MonoScriptCache* cache);
// Removes one reference; see the life rule above.
void ReleaseScriptCache(MonoScriptCache* cache);
ScriptingClassPtr ScriptCacheClass(const MonoScriptCache* cache);
int32_t ScriptCacheScriptType(const MonoScriptCache* cache);

// The text for a script type code ("Unknown" for an empty class name).
core::string ScriptTypeErrorMessage(int32_t code, const char* className);
bool IsValidScriptType(int32_t code);

// A checker answers the entry to store for a method found under its slot's
// name (an empty entry leaves the slot empty).
using ScriptMethodChecker = ScriptMethodEntry (*)(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                                  int32_t scriptInstanceID);
// Overwrites a built-in slot's name and checker (start-up only; 0-28).
void RegisterBuiltinScriptMethod(int32_t slot, ScriptMethodChecker checker, const char* name);
const char* BuiltinScriptMethodName(int32_t slot);

// True when the method's parameters fit the expected classes (any parameter
// may be System.Object); otherwise reports and answers false.
bool CheckScriptMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                const ScriptingClassPtr* expectedClasses, int32_t count, int32_t scriptInstanceID);
// The method returns System.Collections.IEnumerator.
bool IsCoroutineMethod(ScriptingMethodPtr method);

// Raised after a cache of script type 0 or 1 is complete.
FixedCallbackList<MonoScriptCache*>& GetScriptCacheCreatedCallbacks();
// Told, while a cache is built, the name of every instance method of the class
// and its bases (up to VeltoEngine.Object) that carries the engine's RPC
// attribute. Optional; nothing installs it in the player.
using ScriptRPCHookFunction = void (*)(const char* methodName);
void SetScriptRPCHook(ScriptRPCHookFunction function);
// Supplies a class's default execution order for caches built with order 0:
// by default the order the class's attribute asks for
// (GetDefaultExecutionOrderOfScriptClass); with none the order stays 0.
using DefaultExecutionOrderFunction = int32_t (*)(ScriptingClassPtr klass);
void SetDefaultExecutionOrderFunction(DefaultExecutionOrderFunction function);
