/*
 * Starts the script runtime, opens the script assemblies and resolves managed classes and methods
 * by name. InitializeScriptRuntime has to succeed first, because loading the manager opens
 * assemblies in the runtime's domain; InitializeAfterLoad then builds the caches, tables and hooks
 * on top of them. Lookups by assembly name meet in LookupClass, which searches the manager's
 * images, or opens the assembly through the domain while there is no manager. The hooks and
 * callback lists are file-level statics, so they outlast a manager and serve the next load too.
 */
#include "Runtime/Mono/MonoManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Mono/MonoBehaviourCoroutines.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptExceptionText.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(MonoManager, "MonoManager", "", 116, kClassFlagsNone)

// Stored: the scripts as references, then the assembly file names the
// manager opens when it is read from the global settings.
template <typename TransferFunction>
void MonoManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The data holds references while the manager keeps instance IDs, so the IDs are wrapped in a
    // temporary array that serves reading, writing and remapping alike.
    dynamic_array<PPtr<MonoScript>> scripts(kMemTempAlloc);
    for (int32_t id : m_Scripts)
        scripts.PushBack(PPtr<MonoScript>(id));
    TransferField(transfer, "m_Scripts", scripts);
    // Only these transfers can change the array, so only they rebuild m_Scripts; clearing it first
    // keeps old IDs from staying beside the new ones. Null references are dropped: {5, 0, 9}
    // inserts 5 and 9.
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead> ||
                  std::is_same_v<TransferFunction, SwappedBinaryRead> ||
                  std::is_same_v<TransferFunction, TolerantBinaryRead> ||
                  std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        m_Scripts.Clear();
        for (const PPtr<MonoScript>& script : scripts)
            if (script.GetInstanceID() != 0)
                InsertScript(script.GetInstanceID());
    }
    // The names hold no object references, so a remapping pass has nothing to do on them.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
        TransferField(transfer, "m_AssemblyNames", m_AssemblyNames);
}

VELTO_IMPLEMENT_TRANSFERS(MonoManager)

namespace
{
constexpr const char* kCorlibAssembly = "mscorlib.dll";

FixedCallbackList<> s_ClassCacheFillers;
FixedCallbackList<> s_ClassCacheClearers;
InternalCallRegistrar s_InternalCallRegistrar = nullptr;
// Preset to the managed table builder, so step 7 of InitializeAfterLoad works without any call to
// SetScriptSerializationSetup; setting null makes that step do nothing.
ScriptSerializationSetup s_ScriptSerializationSetup = &CreateManagedTransferTables;
ObjectDestructionRules s_DestructionRules;
std::string s_DataFolder;

// The segments of "Outer/Inner" walked through the nested classes.
ScriptingClassPtr ClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    // A class library or assembly that could not be had arrives here as a null image and ends as
    // "not found".
    if (image == nullptr || name == nullptr)
        return nullptr;
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return RuntimeApiClassFromName(image, nameSpace != nullptr ? nameSpace : "", name);
    std::string outerName(name, static_cast<size_t>(slash - name));
    // The namespace applies to the outermost class only; nested classes are matched by bare name.
    // "Outer/Inner/Leaf" finds Outer here, then Inner among its nested types, then Leaf among
    // those of Inner.
    ScriptingClassPtr current =
        RuntimeApiClassFromName(image, nameSpace != nullptr ? nameSpace : "", outerName.c_str());
    const char* segment = slash + 1;
    while (current != nullptr && segment != nullptr)
    {
        const char* next = std::strchr(segment, '/');
        std::string segmentName = next != nullptr ? std::string(segment, static_cast<size_t>(next - segment)) : segment;
        ScriptingClassPtr found = nullptr;
        // Each level needs its own iterator, since it holds the position within the nested types
        // of one class.
        void* iterator = nullptr;
        while (ScriptingClassPtr nested = RuntimeApiClassGetNestedTypes(current, &iterator))
        {
            if (segmentName == RuntimeApiClassGetName(nested))
            {
                found = nested;
                break;
            }
        }
        // A segment without a match leaves null here, which ends the walk and becomes the answer.
        current = found;
        segment = next != nullptr ? next + 1 : nullptr;
    }
    return current;
}

std::string WithoutFolderAndExtension(const char* name)
{
    // The folder goes first, so that a dot in a folder name is not taken for the start of the
    // extension: "a.b/Game.dll" becomes "Game.dll", then "Game".
    std::string stripped(name);
    const size_t slash = stripped.find_last_of('/');
    if (slash != std::string::npos)
        stripped.erase(0, slash + 1);
    const size_t dot = stripped.find_last_of('.');
    if (dot != std::string::npos)
        stripped.erase(dot);
    return stripped;
}

// An image answers to its name and to its assembly's file name
// ("VeltoEngine.dll"), each also without folder and extension.
bool ImageNameMatches(ScriptingImagePtr image, const char* requested)
{
    for (const char* name : {RuntimeApiImageGetAssemblyName(image), RuntimeApiImageGetName(image)})
    {
        if (name == nullptr || *name == '\0')
            continue;
        // Only the image's name is stripped, never the requested one. An image name
        // "Managed/Game.dll" matches a request for "Managed/Game.dll" or "Game", but not one for
        // "Game.dll".
        if (std::strcmp(name, requested) == 0 || WithoutFolderAndExtension(name) == requested)
            return true;
    }
    return false;
}

ScriptingClassPtr LookupClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (assembly == nullptr || name == nullptr)
        return nullptr;
    // The class library is taken from the runtime and not from the manager's images, so this
    // branch also works before a manager exists.
    if (std::strcmp(assembly, kCorlibAssembly) == 0)
        return ClassInImage(RuntimeApiGetCorlib(), nameSpace, name);
    if (MonoManager* manager = MonoManagerInstance())
    {
        for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
        {
            ScriptingImagePtr image = manager->GetAssemblyImage(i);
            if (image == nullptr || !ImageNameMatches(image, assembly))
                continue;
            if (ScriptingClassPtr klass = ClassInImage(image, nameSpace, name))
                return klass;
        }
        // Once a manager exists, nothing is opened on demand: a class in an assembly the manager
        // did not open is not found.
        return nullptr;
    }
    // Before the manager exists (runtime start-up, tools): the domain's image.
    ambrel::Assembly* opened = RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), assembly);
    return opened != nullptr ? ClassInImage(RuntimeApiAssemblyGetImage(opened), nameSpace, name) : nullptr;
}

// The attribute lets the compiler check the arguments against the format: parameter 2 is the
// format, and the values start at 3.
void LogLookupFailure(int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLookupFailure(int32_t line, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer: a longer message is cut to 1023 characters and its terminator.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    EngineLog(text, 0, "", line, kLogModeError);
}

// Lookups accept null names and report them as failures, but a null passed for %s is undefined
// behaviour, so the messages pass their names through here.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// ---- Runtime start and stop ----

bool InitializeScriptRuntime(int argc, const char* const* argv, const char* dataFolder)
{
    // Internal calls and the command line are handed over before RuntimeApiInit. When that fails,
    // they and the data folder stay set, while the handle table and the thread attachment have not
    // been installed.
    InitializeMonoBehaviourCoroutines();
    if (s_InternalCallRegistrar != nullptr)
        s_InternalCallRegistrar();
    RuntimeApiSetCommandLine(argc, argv);
    s_DataFolder = dataFolder != nullptr ? dataFolder : "";
    // The runtime logs why it refused to start.
    if (RuntimeApiInit("AMBREL Root Domain") == nullptr)
        return false;
    InstallManagedHandleRuntime(true);
    InstallLoadingThreadAttach(true);
    return true;
}

void ShutdownScriptRuntime()
{
    // The script-field tables name classes of the runtime that goes now.
    DestroyManagedTransferTables();
    // The hooks come off in the reverse order of their installation, with the runtime still up;
    // stopping it has to stay last. A manager destroyed earlier has already removed the log hooks,
    // so this can be the second removal.
    InstallScriptLogHooks(false);
    InstallLoadingThreadAttach(false);
    InstallManagedHandleRuntime(false);
    RuntimeApiShutdown();
}

const char* GetScriptRuntimeDataFolder()
{
    // The pointer reaches into s_DataFolder and holds until InitializeScriptRuntime assigns the
    // string again. It is never null, as a null folder is stored as "".
    return s_DataFolder.c_str();
}

void SetInternalCallRegistrar(InternalCallRegistrar registrar)
{
    s_InternalCallRegistrar = registrar;
}

void SetScriptSerializationSetup(ScriptSerializationSetup setup)
{
    s_ScriptSerializationSetup = setup;
}

void SetObjectDestructionRules(const ObjectDestructionRules* rules)
{
    // The rules are copied, so the caller's struct need not outlive the call. Null restores the
    // defaults, and each of the two functions may also be left null on its own.
    s_DestructionRules = rules != nullptr ? *rules : ObjectDestructionRules();
}

bool ObjectDestructionAllowed(Object* object)
{
    return s_DestructionRules.mayDestroy == nullptr || s_DestructionRules.mayDestroy(object);
}

void DestroyObjectByRules(Object* object)
{
    // mayDestroy is not consulted here; a caller that depends on it asks ObjectDestructionAllowed
    // first.
    if (s_DestructionRules.destroyImmediate != nullptr)
        s_DestructionRules.destroyImmediate(object);
    else
        DestroyObject(object);
}

// ---- Class caches ----

void RegisterScriptClassCache(ScriptClassCacheFunction fill, ScriptClassCacheFunction clear)
{
    // Registering runs nothing. A cache added after InitializeAfterLoad stays unfilled until the
    // fillers run again.
    s_ClassCacheFillers.Register(fill);
    s_ClassCacheClearers.Register(clear);
}

void RunScriptClassCacheFillers()
{
    s_ClassCacheFillers.Invoke();
}

void RunScriptClassCacheClearers()
{
    s_ClassCacheClearers.Invoke();
}

// ---- Lookups ----

ScriptingClassPtr FindScriptClassSilent(const char* assembly, const char* nameSpace, const char* name)
{
    return LookupClass(assembly, nameSpace, name);
}

ScriptingClassPtr FindScriptClass(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = LookupClass(assembly, nameSpace, name);
    if (klass == nullptr)
        LogLookupFailure(123, "Unable to find type [%s]%s.%s", OrEmpty(assembly), OrEmpty(nameSpace), OrEmpty(name));
    return klass;
}

ScriptingMethodPtr FindScriptMethodSilent(const char* assembly, const char* nameSpace, const char* className,
                                          const char* methodName)
{
    ScriptingClassPtr klass = LookupClass(assembly, nameSpace, className);
    return klass != nullptr ? FindMethodWithFlags(klass, methodName, 0) : nullptr;
}

ScriptingMethodPtr FindScriptMethod(const char* assembly, const char* nameSpace, const char* className,
                                    const char* methodName)
{
    // The silent lookup is used so that a missing class gives one message, about the method, and
    // not a second one about the class.
    ScriptingMethodPtr method = FindScriptMethodSilent(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        LogLookupFailure(140, "Unable to find method %s in [%s]%s.%s", OrEmpty(methodName), OrEmpty(assembly),
                         OrEmpty(nameSpace), OrEmpty(className));
    return method;
}

ScriptingClassPtr FindCorlibClass(const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = ClassInImage(RuntimeApiGetCorlib(), nameSpace, name);
    if (klass == nullptr)
        LogLookupFailure(148, "Unable to find corlib type %s.%s", OrEmpty(nameSpace), OrEmpty(name));
    return klass;
}

ScriptingMethodPtr FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = ClassInImage(RuntimeApiGetCorlib(), nameSpace, className);
    ScriptingMethodPtr method = klass != nullptr ? FindMethodWithFlags(klass, methodName, 0) : nullptr;
    if (method == nullptr)
        LogLookupFailure(157, "Unable to find method %s in corlib %s.%s", OrEmpty(methodName), OrEmpty(nameSpace),
                         OrEmpty(className));
    return method;
}

bool IsCorlibDictionary(ScriptingClassPtr klass)
{
    // The suffix `2 marks a generic type with two type parameters. The image test keeps out a
    // script's own type of that name; the namespace is not compared.
    return klass != nullptr && std::strcmp(ClassName(klass), "Dictionary`2") == 0 &&
           ClassImage(klass) == RuntimeApiGetCorlib();
}

// ---- MonoManager ----

MonoManager* MonoManagerInstance()
{
    // The cast is unchecked and relies on this slot holding nothing but a MonoManager; an empty
    // slot stays null.
    return static_cast<MonoManager*>(GetManagerFromTable(kMonoManagerSlot));
}

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : ScriptingManager(label)
    , m_AssemblyNames(kMemScriptManager)
    , m_AssemblyImages(kMemScriptManager)
{
}

MonoManager::~MonoManager()
{
    // Undoes step 6 of InitializeAfterLoad, so the hooks do not outlive the manager that installed
    // them.
    InstallScriptLogHooks(false);
}

void MonoManager::OnLoaded(int32_t loadMode)
{
    ScriptingManager::OnLoaded(loadMode);
    // Works from m_AssemblyNames, so the transfer must have filled the names before this call.
    InitializeAfterLoad();
}

void MonoManager::SetAssemblyNames(const dynamic_array<core::string>& names)
{
    // Stores the names only. The open images, and the count and indices based on them, stay as
    // they are until InitializeAfterLoad runs.
    m_AssemblyNames = names;
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_AssemblyImages.size() ? m_AssemblyImages[index] : nullptr;
}

int32_t MonoManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    // Absent assemblies leave null entries in the array, so without this test a null image would
    // be given the index of the first of them.
    if (image == nullptr)
        return -1;
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == image)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void MonoManager::InitializeAfterLoad()
{
    // 1. The assemblies; an absent or unnamed one keeps a null image.
    m_AssemblyImages.Clear();
    // One slot per name keeps image indices equal to name indices even where nothing opens: for
    // "A.dll", "", "B.dll" the images sit at 0 and 2, and slot 1 stays null.
    m_AssemblyImages.ResizeFill(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i].empty())
            continue;
        ambrel::Assembly* assembly = RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), m_AssemblyNames[i].c_str());
        m_AssemblyImages[i] = assembly != nullptr ? RuntimeApiAssemblyGetImage(assembly) : nullptr;
    }

    // 2. The script side's catcher of unhandled exceptions.
    {
        ScriptCall call;
        call.InitStaticByNames(kEngineAssembly, "VeltoEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
        // A script side without this method is tolerated: the step is skipped and loading goes on.
        if (call.GetMethod() != nullptr)
            call.Run();
    }

    // 3. The class caches; the engine's core cache is always among them.
    RegisterScriptingClassCache();
    // Must follow step 1, because fillers that look classes up by name search the images opened
    // there.
    RunScriptClassCacheFillers();

    // 4. The engine image and the common classes.
    ScriptingClassPtr engineObject = FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "Object");
    CommonScriptClasses& c = m_CommonClasses;
    // Emptied first, so that a repeated run leaves no class of the previous one in a field. A
    // class library type that is missing below is logged and stays null without stopping the load.
    c = CommonScriptClasses();
    c.engineImage = engineObject != nullptr ? ClassImage(engineObject) : nullptr;
    c.iEnumerator = FindCorlibClass("System.Collections", "IEnumerator");
    c.hashtable = FindCorlibClass("System.Collections", "Hashtable");
    c.arrayList = FindCorlibClass("System.Collections", "ArrayList");
    c.iList = FindCorlibClass("System.Collections", "IList");
    c.iDictionary = FindCorlibClass("System.Collections", "IDictionary");
    c.systemObject = FindCorlibClass("System", "Object");
    c.valueType = FindCorlibClass("System", "ValueType");
    c.attribute = FindCorlibClass("System", "Attribute");
    c.string = FindCorlibClass("System", "String");
    c.int32 = FindCorlibClass("System", "Int32");
    c.single = FindCorlibClass("System", "Single");
    c.doubleClass = FindCorlibClass("System", "Double");
    c.sbyte = FindCorlibClass("System", "SByte");
    c.byte = FindCorlibClass("System", "Byte");
    c.charClass = FindCorlibClass("System", "Char");
    c.intPtr = FindCorlibClass("System", "IntPtr");
    c.uint16 = FindCorlibClass("System", "UInt16");
    c.uint32 = FindCorlibClass("System", "UInt32");
    c.uint64 = FindCorlibClass("System", "UInt64");
    c.int16 = FindCorlibClass("System", "Int16");
    c.int64 = FindCorlibClass("System", "Int64");
    c.boolean = FindCorlibClass("System", "Boolean");
    c.multicastDelegate = FindCorlibClass("System", "MulticastDelegate");
    c.attributeUsageAttribute = FindCorlibClass("System", "AttributeUsageAttribute");
    c.dateTime = FindCorlibClass("System", "DateTime");
    c.enumClass = FindCorlibClass("System", "Enum");
    c.iEnumeratorMoveNext = FindCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    c.iEnumeratorGetCurrent = FindCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    c.iDisposableDispose = FindCorlibMethod("System", "IDisposable", "Dispose");
    // The one-dimensional float array class is derived from Single, so it is null whenever that
    // lookup failed.
    c.floatArray = c.single != nullptr ? scripting::ArrayClassOf(c.single, 1) : nullptr;

    // 5. The class tables.
    RebuildNativeTypeTables();
    // 6. Script stack traces in the log.
    InstallScriptLogHooks(true);
    // 7. The rules of script-field serialization.
    if (s_ScriptSerializationSetup != nullptr)
        s_ScriptSerializationSetup();
    // 8. Scripts are loaded.
    GetEngineCallbacks().ScriptsLoaded.Invoke();
}

const RuntimeClassInfo* MonoManager::GetMonoBehaviourEngineClass() const
{
    // Every component search asks, and the lookup hashes the name: the
    // answer is kept per thread until the class registry changes.
    struct Kept
    {
        bool known = false;
        uint32_t changes = 0;
        const RuntimeClassInfo* info = nullptr;
    };
    thread_local Kept t_Kept;
    // The counter is read before the lookup: if the registry changes in between, the older count
    // is stored and the next call looks again.
    const uint32_t changes = GetClassRegistryChanges();
    // The flag tells "never asked" from a null answer, so a build without the class keeps its null
    // as well. Each thread has its own copy, which spares a lock.
    if (!t_Kept.known || t_Kept.changes != changes)
    {
        t_Kept.info = FindClassByName("MonoBehaviour", 0);
        t_Kept.changes = changes;
        t_Kept.known = true;
    }
    return t_Kept.info;
}

// Takes the first acceptable engine class on the way to the bases. For a game class Player derived
// from MonoBehaviour, no engine class is called "Player", so the walk moves to MonoBehaviour,
// which is found and is of the right kind. Answers null until the class cache exists and its
// Object class is known.
const RuntimeClassInfo* MonoManager::EngineClassOfScriptClass(ScriptingClassPtr klass) const
{
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    if (klass == nullptr || cache == nullptr || cache->object == nullptr)
        return nullptr;
    // Settled once from the starting class, not for each base, because the result has to fit the
    // kind of object that class has.
    const bool scriptComponent = (cache->monoBehaviour != nullptr && IsSubclassOf(klass, cache->monoBehaviour)) ||
                                 (cache->scriptableObject != nullptr && IsSubclassOf(klass, cache->scriptableObject));
    const RuntimeClassInfo* monoBehaviour = GetMonoBehaviourEngineClass();
    for (ScriptingClassPtr current = klass; current != nullptr && IsSubclassOf(current, cache->object);
         current = ClassParent(current))
    {
        const char* name = ClassName(current);
        // The namespace is compared as well, so a game class that happens to be called
        // ScriptableObject keeps its own name in the lookup.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ClassNamespace(current), "VeltoEngine") == 0)
            name = "MonoBehaviour";
        // The registry is asked by bare name, without the namespace. The test below compares the
        // first 11 characters, the length of "VeltoEngine", so nested namespaces such as
        // "VeltoEngine.UI" count as the engine's too.
        const RuntimeClassInfo* engineClass = FindClassByName(name, 0);
        // The engine's own script classes each stand for the engine class of
        // their name: one the player did not register has no object, and its
        // base class's objects are of another kind (a search for it would
        // answer with any behaviour). Only game classes take a base's.
        if (engineClass == nullptr && !scriptComponent && std::strncmp(ClassNamespace(current), "VeltoEngine", 11) == 0)
            return nullptr;
        if (engineClass == nullptr)
            continue;
        // A class whose type index is still unassigned counts as no MonoBehaviour, and the index
        // is not passed on to IsDerivedFrom.
        const bool isMonoBehaviour = monoBehaviour != nullptr && engineClass->GetTypeIndex() != kUnassignedTypeIndex &&
                                     IsDerivedFrom(engineClass->GetTypeIndex(), monoBehaviour);
        // Guards against equal names: a game script called Camera that derives from MonoBehaviour
        // may hit an engine class Camera, which is of the other kind, so the walk goes on to the
        // script's base.
        if (isMonoBehaviour == scriptComponent)
            return engineClass;
    }
    return nullptr;
}
