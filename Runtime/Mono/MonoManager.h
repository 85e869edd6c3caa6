#pragma once
// MonoManager: the script runtime inside the engine, the global manager of
// manager-table slot 5 (class ID 116). It opens the script assemblies named in
// its data, keeps the common class-library classes, answers class and method
// lookups with uniform errors, maps engine classes to script classes (through
// its ScriptingManager base), and implements the engine-side halves of the
// object queries and of destruction and unloading that the scripting interface
// needs.
//
// Start and stop of the runtime itself (InitializeScriptRuntime,
// ShutdownScriptRuntime) come before the manager exists and after it is gone.
//
// Main thread only, except the lookups, which any attached thread may make.
#include <cstdint>

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/FixedCallbackList.h"

class GameObject;

// ---- Runtime start and stop ----

// Registers every internal call (the registrar hook), stores the command line,
// records the configuration and data folder and starts the runtime with the
// root domain "AMBREL Root Domain"; installs the handle table behind
// ManagedHandle. Answers true, or false (logged, nothing installed) when the
// runtime refuses to start.
bool InitializeScriptRuntime(int argc, const char* const* argv, const char* dataFolder);
// Removes the log hooks and the handle table, then stops the runtime.
void ShutdownScriptRuntime();
// The folder given to InitializeScriptRuntime ("" before).
const char* GetScriptRuntimeDataFolder();

// Hooks that later modules fill; each is empty (null) until then.
using InternalCallRegistrar = void (*)();
void SetInternalCallRegistrar(InternalCallRegistrar registrar);
// Step 7 of initialisation: prepare the serialization rules for script fields.
using ScriptSerializationSetup = void (*)();
void SetScriptSerializationSetup(ScriptSerializationSetup setup);
// The object-destruction rules: may the object be destroyed now, and destroy
// it at once. Without rules every destruction is allowed and immediate
// destruction is DestroyObject.
struct ObjectDestructionRules
{
    bool (*mayDestroy)(Object* object) = nullptr;
    void (*destroyImmediate)(Object* object) = nullptr;
};
void SetObjectDestructionRules(const ObjectDestructionRules* rules);
bool ObjectDestructionAllowed(Object* object);
// Destroys the object at once through the rules (DestroyObject without them).
void DestroyObjectByRules(Object* object);

// ---- Class caches ----

using ScriptClassCacheFunction = void (*)();
// Appends the fill function to the fill list and the clear function to the
// clear list (64 entries each; a full list logs and refuses).
void RegisterScriptClassCache(ScriptClassCacheFunction fill, ScriptClassCacheFunction clear);
// Runs every fill function in registration order.
void RunScriptClassCacheFillers();
// Runs every clear function (nothing in the player calls it; the lists empty
// when the process ends).
void RunScriptClassCacheClearers();

// ---- Lookups ----
// Each logs through EngineLog (error, no file, the line of its message) and
// answers null when nothing is found; the silent forms log nothing. An
// assembly name "mscorlib.dll" means the class library; any other the first
// opened image whose name, or whose name without folder and extension, equals
// it and that holds the class. A class name with "/" walks nested classes.
ScriptingClassPtr FindScriptClass(const char* assembly, const char* nameSpace, const char* name);
ScriptingClassPtr FindScriptClassSilent(const char* assembly, const char* nameSpace, const char* name);
// The first method of that name, any parameter count, base classes searched.
ScriptingMethodPtr FindScriptMethod(const char* assembly, const char* nameSpace, const char* className,
                                    const char* methodName);
ScriptingMethodPtr FindScriptMethodSilent(const char* assembly, const char* nameSpace, const char* className,
                                          const char* methodName);
ScriptingClassPtr FindCorlibClass(const char* nameSpace, const char* name);
ScriptingMethodPtr FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName);

// True for the class library's "Dictionary`2".
bool IsCorlibDictionary(ScriptingClassPtr klass);

// ---- Component search ----

// The engine's own script assembly, where the manager and the class caches
// look up the engine's script classes.
inline constexpr const char* kEngineAssembly = "VeltoEngine.dll";

struct ComponentSearch
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr type = nullptr;       // reflection type object
    ScriptingObjectPtr resultList = nullptr; // a List`1, or null
    bool recursive = false;
    bool singleResult = false;
    bool includeInactive = false;
    int32_t direction = 0; // 0 children, 1 parents
    bool useSearchTypeAsArrayType = false;
};

class MonoManager : public ScriptingManager
{
    VELTO_DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)
    VELTO_DECLARE_TRANSFERS()

    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    void OnLoaded(int32_t loadMode) override;
    // The steps run when the manager has been read from the global settings:
    // open the assemblies, register the unhandled-exception catcher, fill the
    // class caches, the common classes and the class tables, install the log
    // hooks, prepare the script-field rules and announce that scripts are
    // loaded (once per call).
    void InitializeAfterLoad();

    void SetAssemblyNames(const dynamic_array<core::string>& names);
    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    // Null outside the array or where the assembly is absent.
    ScriptingImagePtr GetAssemblyImage(int32_t index) const;
    // -1 when the image is not one of ours.
    int32_t GetAssemblyIndex(ScriptingImagePtr image) const;
    int32_t GetAssemblyCount() const { return static_cast<int32_t>(m_AssemblyImages.size()); }
    ScriptingImagePtr GetEngineImage() const { return m_CommonClasses.engineImage; }

    // The engine class of a script class: walking towards its bases while they
    // derive from VeltoEngine.Object, the engine class registered under the
    // class's name ("ScriptableObject" counts as "MonoBehaviour"), accepted only
    // when it is a MonoBehaviour class exactly when the script class derives
    // from MonoBehaviour or ScriptableObject.
    const RuntimeClassInfo* EngineClassOfScriptClass(ScriptingClassPtr klass) const;
    // The engine class "MonoBehaviour" when this build has it.
    const RuntimeClassInfo* GetMonoBehaviourEngineClass() const;

    // Every loaded object of the type, as a new array of the type's class.
    // Mode 0: all but hidden ones (hide-flag bit 2); 1: also skips assets and
    // inactive game objects and components; 2: everything. Null after logging
    // for a type without class or not derived from VeltoEngine.Object.
    ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr type, int32_t mode);

    // See ComponentSearch. A null type raises ArgumentException into the
    // script. Single result: the first wrapper or null. Several without list:
    // a new array. Several with a list: the list is refilled and null answered.
    ScriptingObjectPtr SearchComponents(const ComponentSearch& search);
    // The first component of the type on the game object alone, whatever its
    // active state: an engine type through the component list's class test,
    // anything else through a single-result search.
    ScriptingObjectPtr GetComponentFast(GameObject* gameObject, ScriptingObjectPtr type);

    // Logs and stops outside play; disables behaviours at once for delay 0 or
    // less; then queues the destruction when the rules allow it.
    void DestroyObjectDelayed(InstanceID instanceID, float delay);
    void DestroyObjectImmediate(Object* object);
    void UnloadAsset(Object* object);

private:
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
};

// The manager of table slot 5, or null.
MonoManager* MonoManagerInstance();
