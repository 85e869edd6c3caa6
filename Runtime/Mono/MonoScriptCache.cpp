/*
 * Builds and shares the record that says which callbacks and messages a script class implements.
 * GetOrBuildScriptCache returns the cache the manager has filed for the class or has Build make
 * one; RetainScriptCache then counts the holder and files the cache, and ReleaseScriptCache undoes
 * this. Build sorts the class by kind, collects its methods by name and fills one method array,
 * built-in callbacks first and registry messages after them. The built-in table, the RPC hook and
 * the execution order function are shared state read during Build, so changing them affects caches
 * built afterwards.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ScriptClassSerializationCache.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/MessageRegistry.h"

namespace
{
constexpr uint32_t kScriptCacheReportMode = 0x804;

// A built-in callback and its signature rule. With a checker, the checker alone decides; without
// one, Build demands a method without parameters and applies the coroutine rules.
struct BuiltinScriptMethod
{
    const char* name;
    ScriptMethodChecker checker;
};

ScriptMethodEntry CheckOnRenderImage(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                     int32_t scriptInstanceID);
ScriptMethodEntry CheckOnSerializeNetworkView(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                              int32_t scriptInstanceID);
ScriptMethodEntry CheckOnNetworkInstantiate(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                            int32_t scriptInstanceID);
ScriptMethodEntry CheckOnAudioFilterRead(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                         int32_t scriptInstanceID);

// The position in the table is the slot number, so the order must agree with the slot constants.
// Start and Main are listed twice because one slot of each pair accepts a plain method only and
// the other a coroutine too. Slots beyond the listed ones have a null name, and Build skips them
// until they are registered.
BuiltinScriptMethod s_BuiltinScriptMethodTable[kBuiltinScriptSlotCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"__internalAwake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &CheckOnRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &CheckOnSerializeNetworkView},
    {"OnNetworkInstantiate", &CheckOnNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &CheckOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

// Asked by Build when a script brings no execution order of its own; a null function switches the
// question off.
DefaultExecutionOrderFunction s_DefaultExecutionOrderFunction = &GetDefaultExecutionOrderOfScriptClass;
ScriptRPCHookFunction s_ScriptRPCHook = nullptr;

int32_t ScriptCacheManagerID()
{
    MonoManager* manager = MonoManagerInstance();
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

// File and line are those of this helper for every report, so the text and the script's id have to
// tell the reports apart.
void ReportScriptCacheError(const std::string& text, int32_t scriptInstanceID)
{
    EngineLog(text.c_str(), 0, __FILE__, __LINE__, kScriptCacheReportMode, scriptInstanceID, ScriptCacheManagerID());
}

core::string ScriptCacheText(const char* text)
{
    core::string result(kMemString);
    result.Append(text);
    return result;
}

ScriptingClassPtr ScriptCacheParameterClass(ScriptingMethodPtr method, int32_t index)
{
    return ClassFromType(MethodParameterType(method, index));
}

// Takes the class the manager already holds, chosen through the member pointer, and falls back to
// a lookup by name when there is no manager or the member is still null.
ScriptingClassPtr ScriptCacheCommonClass(ScriptingClassPtr CommonScriptClasses::*member, const char* nameSpace,
                                         const char* name)
{
    MonoManager* manager = MonoManagerInstance();
    if (manager != nullptr && manager->GetCommonClasses().*member != nullptr)
        return manager->GetCommonClasses().*member;
    return FindCorlibClass(nameSpace, name);
}

ScriptingClassPtr ScriptCacheEngineClass(const char* name)
{
    return FindScriptClassSilent(kEngineAssembly, "VeltoEngine", name);
}

// The expected classes stand in parameter order. On a mismatch CheckScriptMethodSignature has
// already reported the error and the entry comes back empty, which makes the callback count as not
// implemented.
ScriptMethodEntry ScriptCacheCheckExactly(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                          int32_t scriptInstanceID, std::initializer_list<ScriptingClassPtr> expected)
{
    ScriptMethodEntry entry;
    if (CheckScriptMethodSignature(method, klass, expected.begin(), static_cast<int32_t>(expected.size()),
                                   scriptInstanceID))
    {
        entry.method = method;
        entry.flag = flag;
    }
    return entry;
}

ScriptMethodEntry CheckOnRenderImage(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                     int32_t scriptInstanceID)
{
    ScriptingClassPtr texture = ScriptCacheEngineClass("RenderTexture");
    return ScriptCacheCheckExactly(method, flag, klass, scriptInstanceID, {texture, texture});
}

ScriptMethodEntry CheckOnSerializeNetworkView(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                              int32_t scriptInstanceID)
{
    ScriptingClassPtr stream = ScriptCacheEngineClass("BitStream");
    // The second parameter is optional. Any count other than 1 is checked against the
    // two-parameter form, so a method with three parameters is told that it needs exactly 2.
    if (MethodParameterCount(method) == 1)
        return ScriptCacheCheckExactly(method, flag, klass, scriptInstanceID, {stream});
    return ScriptCacheCheckExactly(method, flag, klass, scriptInstanceID,
                                   {stream, ScriptCacheEngineClass("NetworkMessageInfo")});
}

ScriptMethodEntry CheckOnNetworkInstantiate(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                            int32_t scriptInstanceID)
{
    return ScriptCacheCheckExactly(method, flag, klass, scriptInstanceID,
                                   {ScriptCacheEngineClass("NetworkMessageInfo")});
}

ScriptMethodEntry CheckOnAudioFilterRead(ScriptingMethodPtr method, uint8_t flag, ScriptingClassPtr klass,
                                         int32_t scriptInstanceID)
{
    ScriptingClassPtr single = ScriptCacheCommonClass(&CommonScriptClasses::single, "System", "Single");
    ScriptingClassPtr int32 = ScriptCacheCommonClass(&CommonScriptClasses::int32, "System", "Int32");
    // The method must take an array of Single and an Int32, that is (float[], int).
    return ScriptCacheCheckExactly(method, flag, klass, scriptInstanceID, {scripting::ArrayClassOf(single, 1), int32});
}

bool ScriptCacheIsValueParameterClass(const RuntimeClassInfo* parameterClass)
{
    for (int32_t type = 0; type < kMessageParameterTypeCount; ++type)
        if (GetMessageParameterClass(static_cast<MessageParameterType>(type)) == parameterClass)
            return true;
    return false;
}

// The plain-value message parameter type a script class stands for, or null.
const RuntimeClassInfo* ScriptCacheValueParameterOf(ScriptingClassPtr parameter)
{
    // Null is turned away first, because a failed class lookup below also yields null and would
    // otherwise compare equal.
    if (parameter == nullptr)
        return nullptr;
    if (parameter == ScriptCacheCommonClass(&CommonScriptClasses::int32, "System", "Int32"))
        return GetMessageParameterClass(kMessageParameterInt);
    if (parameter == ScriptCacheCommonClass(&CommonScriptClasses::boolean, "System", "Boolean"))
        return GetMessageParameterClass(kMessageParameterBool);
    if (parameter == ScriptCacheCommonClass(&CommonScriptClasses::single, "System", "Single"))
        return GetMessageParameterClass(kMessageParameterFloat);
    struct Named
    {
        const char* name;
        MessageParameterType type;
    };
    static const Named kNamed[] = {{"Collision", kMessageParameterCollision},
                                   {"Collision2D", kMessageParameterCollision2D},
                                   {"Vector3", kMessageParameterVector3f}};
    for (const Named& named : kNamed)
        if (parameter == ScriptCacheEngineClass(named.name))
            return GetMessageParameterClass(named.type);
    return nullptr;
}

// Tries the ways a method's parameter can suit a message: the script type the message names,
// System.Object, the same plain value type, or an engine class from which the sent class derives.
// If B derives from A, a message sending B fits a method taking A, but not the other way round.
bool ScriptCacheMessageParameterFits(ScriptingClassPtr parameter, const ScriptMessageId& message)
{
    if (const char* scriptName = message.GetScriptParameterTypeName())
    {
        ScriptingClassPtr named = ScriptCacheEngineClass(scriptName);
        if (named != nullptr && parameter == named)
            return true;
    }
    if (parameter != nullptr &&
        parameter == ScriptCacheCommonClass(&CommonScriptClasses::systemObject, "System", "Object"))
        return true;
    const RuntimeClassInfo* expected = message.GetParameterClass();
    if (expected == nullptr)
        return false;
    // Plain values are not converted, so their type has to match exactly; the derivation test is
    // for engine classes.
    if (ScriptCacheIsValueParameterClass(expected))
    {
        if (expected == ScriptCacheValueParameterOf(parameter))
            return true;
    }
    else if (MonoManager* manager = MonoManagerInstance())
    {
        const RuntimeClassInfo* engineClass = manager->EngineClassOfScriptClass(parameter);
        if (engineClass != nullptr && expected->GetTypeIndex() != kUnassignedTypeIndex &&
            IsDerivedFrom(expected->GetTypeIndex(), engineClass))
            return true;
    }
    // Reached when no test above accepted the parameter. A message that sends a MonoObject takes
    // any parameter class; for other messages this is the refusal.
    return expected == GetMessageParameterClass(kMessageParameterMonoObject);
}
} // namespace

MonoScriptCache::MonoScriptCache()
    : methods(kMemDynamicArray)
{
}

MonoScriptCache::~MonoScriptCache()
{
    // The cache owns its serialization cache. The acquire load makes contents written before a
    // release store of the pointer visible to the thread that deletes them.
    DeleteScriptClassSerializationCache(serializationCache.load(std::memory_order_acquire));
}

ScriptingMethodPtr MonoScriptCache::GetMessageMethod(int32_t messageIndex) const
{
    const size_t index = static_cast<size_t>(kBuiltinScriptSlotCount) + static_cast<size_t>(messageIndex);
    // The sign must be tested by itself: for -1 the unsigned sum wraps round to the last built-in
    // slot, which would pass the size test. Classes that are no usable scripts have an empty
    // array, so every index gives null for them.
    return messageIndex >= 0 && index < methods.size() ? methods[index].method : nullptr;
}

// Returns a shared empty entry for an index without a slot, so callers can read the result without
// a null test.
const ScriptMethodEntry& MonoScriptCache::GetMessageEntry(int32_t messageIndex) const
{
    static const ScriptMethodEntry s_Empty;
    const size_t index = static_cast<size_t>(kBuiltinScriptSlotCount) + static_cast<size_t>(messageIndex);
    return messageIndex >= 0 && index < methods.size() ? methods[index] : s_Empty;
}

// The complement maps different classes to different keys. A null class gets the key with all bits
// set (-1 with 64-bit pointers), so scripts without a class share one cache.
int64_t ScriptCacheKeyOfClass(ScriptingClassPtr klass)
{
    return static_cast<int64_t>(~reinterpret_cast<uintptr_t>(klass));
}

// The result is never null on the paths here; a class that cannot be a script gets a cache with
// just its type code, key and order, and an empty method array. Those early returns also skip the
// RPC hook, the default order and the created callbacks. The script id serves the error reports.
MonoScriptCache* MonoScriptCache::Build(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder)
{
    MonoScriptCache* cache = VELTO_NEW(MonoScriptCache, kMemScriptManager);
    cache->klass = klass;
    cache->key = ScriptCacheKeyOfClass(klass);
    cache->executionOrder = executionOrder;
    if (klass == nullptr)
    {
        cache->scriptType = kScriptTypeNoClass;
        return cache;
    }
    // Tested before the generic check, so a class that is both abstract and generic is reported as
    // abstract.
    if (ClassIsAbstract(klass))
    {
        cache->scriptType = kScriptTypeAbstract;
        return cache;
    }
    if (ClassIsGenericDefinition(klass) || ClassIsGenericInstance(klass))
    {
        cache->scriptType = kScriptTypeGeneric;
        return cache;
    }
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    // Without the class cache no base class can be recognised and the class counts as unrelated.
    // Code past this chain can therefore use classes without a null test.
    if (classes != nullptr && classes->monoBehaviour != nullptr && IsSubclassOf(klass, classes->monoBehaviour))
        cache->scriptType = kScriptTypeMonoBehaviour;
    else if (classes != nullptr && classes->scriptableObject != nullptr &&
             IsSubclassOf(klass, classes->scriptableObject))
        cache->scriptType = kScriptTypeScriptableObject;
    else
    {
        cache->scriptType = kScriptTypeUnrelated;
        return cache;
    }

    // The array is sized for the messages registered at this moment. A message registered later
    // has no slot in this cache, and GetMessageMethod answers null for it.
    const int32_t messageCount = GetMessageRegistry().GetMessageCount();
    cache->methods.ResizeFill(static_cast<size_t>(kBuiltinScriptSlotCount + messageCount), ScriptMethodEntry());

    // Candidates: the class's own methods, then each base's, up to and
    // including VeltoEngine.Object.
    dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
    ScriptingClassPtr objectClass = classes->object;
    for (ScriptingClassPtr current = klass; current != nullptr; current = ClassParent(current))
    {
        // The walk depends on ClassMethods appending to the array: the derived class's methods
        // must stay in front of those of its bases for the first-of-each-name rule below.
        ClassMethods(current, candidates);
        if (current == objectClass)
            break;
    }
    // The map from name to method: a name declared in a derived class wins
    // over its bases, and the first of same-named methods of one class, so of
    // each name the candidate listed first is kept. An open-addressed table
    // hashed on the name's bytes, filled in candidate order with the first of
    // each name, answers the ninety-odd names asked of every class with about
    // one comparison each instead of a bisection's seven.
    struct NamedMethod
    {
        uint32_t hash;
        const char* name;
        ScriptingMethodPtr method;
    };
    size_t tableSize = 16;
    // The size stays a power of two, so that the mask can replace a division, and at least twice
    // the number of candidates, so that an empty slot always ends a probe. 100 candidates need 200
    // and get 256 slots with mask 255.
    while (tableSize < 2 * candidates.size())
        tableSize *= 2;
    const size_t mask = tableSize - 1;
    dynamic_array<NamedMethod> byName(kMemTempAlloc);
    byName.ResizeFill(tableSize, NamedMethod{0, nullptr, nullptr}, true);
    // The slot holding the name, or the empty slot where it would go (its
    // method null), given the name's hash either way.
    auto slotOf = [&byName, mask](const char* name) -> NamedMethod&
    {
        const uint32_t hash = HashFNV1a32(name, std::strlen(name));
        size_t at = hash & mask;
        // A null name marks an empty slot and ends the probe. The strings are compared only when
        // the hashes agree, and the mask wraps the step from the last slot back to slot 0.
        while (byName[at].name != nullptr && (byName[at].hash != hash || std::strcmp(byName[at].name, name) != 0))
            at = (at + 1) & mask;
        // Also written when a lookup finds nothing. The slot still counts as empty through its
        // null name, and an insertion there sets the hash again.
        byName[at].hash = hash;
        return byName[at];
    };
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        ScriptingMethodPtr method = candidates[i];
        // Static methods are left out before they can claim a name, so a static method in a
        // derived class does not hide an instance method of the same name in a base.
        if (!MethodIsInstance(method))
            continue;
        const char* name = MethodName(method);
        NamedMethod& slot = slotOf(name);
        if (slot.name == nullptr)
        {
            // The pointer is stored, not the characters, so the method names must stay in memory
            // until Build is done with the table.
            slot.name = name;
            slot.method = method;
        }
    }
    auto findByName = [&slotOf](const char* name) -> ScriptingMethodPtr { return slotOf(name).method; };

    const char* className = ClassName(klass);
    for (int32_t slot = 0; slot < kBuiltinScriptSlotCount; ++slot)
    {
        const BuiltinScriptMethod& builtin = s_BuiltinScriptMethodTable[slot];
        if (builtin.name == nullptr)
            continue;
        ScriptingMethodPtr method = findByName(builtin.name);
        if (method == nullptr)
            continue;
        ScriptMethodEntry& entry = cache->methods[static_cast<size_t>(slot)];
        if (builtin.checker != nullptr)
        {
            // The checker's answer is final, empty or not; the parameter and coroutine rules below
            // are for callbacks without a checker.
            entry = builtin.checker(method, 0, klass, scriptInstanceID);
            continue;
        }
        // The slot stays empty after the report, so the class is treated as if it lacked the
        // callback.
        if (MethodParameterCount(method) > 0)
        {
            std::string text("Script error (");
            text += std::string() + className + "): " + builtin.name + "() can not take parameters.";
            ReportScriptCacheError(text, scriptInstanceID);
            continue;
        }
        if (IsCoroutineMethod(method))
        {
            // Skipped without an error because the twin slot takes the coroutine. An IEnumerator
            // Start fills kScriptSlotStartOrCoroutine alone, while a plain Start fills both slots.
            if (slot == kScriptSlotStart || slot == kScriptSlotMain)
                continue;
            if (slot != kScriptSlotStartOrCoroutine && slot != kScriptSlotMainOrCoroutine)
            {
                std::string text("Script error (");
                text += std::string() + className + "): " + builtin.name + "() can not be a coroutine.";
                ReportScriptCacheError(text, scriptInstanceID);
                continue;
            }
        }
        entry.method = method;
    }

    for (int32_t index = 0; index < messageCount; ++index)
    {
        const ScriptMessageId* message = GetMessageIdentifier(index);
        // Messages not meant for scripts keep an empty slot, so the slot numbers still follow the
        // registry's indices.
        if (message == nullptr || !message->HasOption(kMessageSendToScripts))
            continue;
        ScriptingMethodPtr method = findByName(message->GetName());
        if (method == nullptr)
            continue;
        // This logs a deprecation notice and nothing more; the method goes through the checks
        // below and is filed like any other.
        if (std::strcmp(message->GetName(), "OnLevelWasLoaded") == 0)
            EngineLogFormat(__FILE__, __LINE__, 0x200, "%s was found on %s\n%s", message->GetName(), className,
                            "This message has been deprecated and will be removed in a later version of Velto.\n"
                            "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene "
                            "loading has completed");
        const int32_t parameterCount = MethodParameterCount(method);
        std::string head("Script error: ");
        head += std::string() + message->GetName() + "\n";
        if (parameterCount >= 2)
        {
            head += std::string() + "The message must have 0 or 1 parameters.\nThe message will be ignored.";
            ReportScriptCacheError(head, scriptInstanceID);
            continue;
        }
        // A method without parameters is accepted for every message, including one that sends a
        // value. Only a declared parameter has to fit.
        if (parameterCount == 1)
        {
            // Tested before the type check, since the error text further down reads the name of
            // the message's parameter class.
            if (message->GetParameterClass() == nullptr)
            {
                head += std::string() + "The message may not have any parameters.\nThe message will be ignored.";
                ReportScriptCacheError(head, scriptInstanceID);
                continue;
            }
            if (!ScriptCacheMessageParameterFits(ScriptCacheParameterClass(method, 0), *message))
            {
                head += std::string() +
                        "This message parameter has to be of type: " + message->GetParameterClass()->GetName() +
                        "\nThe message will be ignored.";
                ReportScriptCacheError(head, scriptInstanceID);
                continue;
            }
        }
        // Message 0 lands directly behind the last built-in slot, the same arithmetic that
        // GetMessageMethod uses.
        cache->methods[static_cast<size_t>(kBuiltinScriptSlotCount + index)].method = method;
    }

    // Every callback and message is bound once here, for every component of
    // the class; a method that does not bind keeps the general call.
    for (ScriptMethodEntry& entry : cache->methods)
        entry.bound = entry.method != nullptr ? BindScriptMethod(entry.method) : ScriptingBoundCall{};

    if (s_ScriptRPCHook != nullptr && classes->rpc != nullptr)
    {
        // Goes through all candidates instead of the name table, so an attributed method hidden by
        // an override is reported as well and the hook can receive the same name more than once.
        for (ScriptingMethodPtr method : candidates)
            if (MethodIsInstance(method) && MethodHasAttribute(method, classes->rpc))
                s_ScriptRPCHook(MethodName(method));
    }

    // Zero stands for no order set. A nonzero order from the script therefore wins over the
    // class's default.
    if (cache->executionOrder == 0 && s_DefaultExecutionOrderFunction != nullptr)
        cache->executionOrder = s_DefaultExecutionOrderFunction(klass);
    // Comes last so that the callbacks see a completely filled cache. It is not filed with the
    // manager yet; RetainScriptCache does that.
    GetScriptCacheCreatedCallbacks().Invoke(cache);
    return cache;
}

// Adds no reference for the caller, who has to follow with RetainScriptCache when there is a
// manager.
MonoScriptCache* GetOrBuildScriptCache(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder)
{
    MonoManager* manager = MonoManagerInstance();
    if (manager != nullptr)
    {
        if (MonoScriptCache* filed = manager->FindScriptCache(ScriptCacheKeyOfClass(klass)))
        {
            // The filed cache is shared, so a nonzero order changes it for all its holders. Zero
            // leaves the order that is already there, which may be the class's default.
            if (executionOrder != 0)
                filed->executionOrder = executionOrder;
            return filed;
        }
    }
    return MonoScriptCache::Build(klass, scriptInstanceID, executionOrder);
}

// Counts one more holder and files the cache under its key. The filing call is repeated for every
// holder, not just for the first.
void RetainScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    cache->referenceCount.fetch_add(1, std::memory_order_seq_cst);
    if (MonoManager* manager = MonoManagerInstance())
        manager->FileScriptCache(cache->key, cache);
}

namespace
{
int32_t ScriptCacheReferenceCount(MonoScriptCache* cache)
{
    return cache->referenceCount.load(std::memory_order_seq_cst);
}

// The manager drops its own reference through this function instead of ReleaseScriptCache, which
// would turn to the manager's table again.
void ScriptCacheDropReference(MonoScriptCache* cache)
{
    if (cache->referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        VELTO_DELETE(cache, kMemScriptManager);
}
} // namespace

// Drops the caller's reference and frees the cache if it was the last. Otherwise the manager is
// given the means to read the count and drop the table's own reference. With one script and the
// table the count goes from 2 to 1, and the table's reference is the one left.
void ReleaseScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    if (cache->referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        VELTO_DELETE(cache, kMemScriptManager);
        return;
    }
    MonoManager* manager = MonoManagerInstance();
    // The identity test matters because another cache may be filed under the same key; its
    // reference must not be dropped on behalf of this one. Reading the key here relies on a
    // reference that is still held.
    if (manager != nullptr && manager->FindScriptCache(cache->key) == cache)
        manager->ReleaseFromCacheTable(cache->key, &ScriptCacheReferenceCount, &ScriptCacheDropReference);
}

ScriptingClassPtr ScriptCacheClass(const MonoScriptCache* cache)
{
    return cache != nullptr ? cache->klass : nullptr;
}

int32_t ScriptCacheScriptType(const MonoScriptCache* cache)
{
    // A missing cache reads as not initialized, so callers can pass a script's cache pointer
    // without testing it.
    return cache != nullptr ? cache->scriptType : kScriptTypeNotInitialized;
}

// Codes without a message, which include the usable script types, give an empty string. The
// missing-script text names no class and is returned directly.
core::string ScriptTypeErrorMessage(int32_t code, const char* className)
{
    const char* format = nullptr;
    switch (code)
    {
    case kScriptTypeNotInitialized:
        format = "The class named '%s' is not yet initialized!";
        break;
    case kScriptTypeUnrelated:
        format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!";
        break;
    case kScriptTypeMissingClass:
        format = "The class named '%s' does not exist!";
        break;
    case kScriptTypeAbstract:
        format = "The class named '%s' is abstract. The script class can't be abstract!";
        break;
    case kScriptTypeInterface:
        format = "The class named '%s' is an interface. The script can't be an interface!";
        break;
    case kScriptTypeGeneric:
        format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!";
        break;
    case kScriptTypeNoClass:
        return ScriptCacheText("The referenced script on this Behaviour is missing!");
    default:
        return core::string(kMemString);
    }
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    // The text is put together around the placeholder, so a class name of any length fits. For
    // "Foo" it is the part up to the first quote, then Foo, then the rest from two characters past
    // the mark. Every format that gets here contains %s, so mark is not null.
    const char* mark = std::strstr(format, "%s");
    core::string text(kMemString);
    text.Assign(format, static_cast<size_t>(mark - format));
    text += name;
    text += mark + 2;
    return text;
}

bool IsValidScriptType(int32_t code)
{
    return code == 0 || code == 1 || code == 2;
}

// Replaces a slot's name and rule for caches built from now on; existing caches keep their
// methods. The name pointer is stored as it is and must stay valid, and a null name makes Build
// pass over the slot.
void RegisterBuiltinScriptMethod(int32_t slot, ScriptMethodChecker checker, const char* name)
{
    if (slot < 0 || slot >= kBuiltinScriptSlotCount)
    {
        ErrorPrintf("RegisterBuiltinScriptMethod: slot %d is outside 0-28\n", slot);
        return;
    }
    s_BuiltinScriptMethodTable[slot].name = name;
    s_BuiltinScriptMethodTable[slot].checker = checker;
}

const char* BuiltinScriptMethodName(int32_t slot)
{
    return slot >= 0 && slot < kBuiltinScriptSlotCount ? s_BuiltinScriptMethodTable[slot].name : nullptr;
}

// Accepts a method whose parameters can receive the expected classes: each may be the expected
// class, one of its bases, or System.Object. The first mismatch is reported with the whole
// expected list and ends the check, so a method causes at most one report per call.
bool CheckScriptMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                const ScriptingClassPtr* expectedClasses, int32_t count, int32_t scriptInstanceID)
{
    const char* className = ClassName(klass);
    const char* methodName = MethodName(method);
    // The count has to agree before the loop, which asks the method for the type of each of the
    // count parameters.
    if (MethodParameterCount(method) != count)
    {
        std::string text("Script error (");
        text += std::string() + className + "): " + methodName + ".\n";
        // The fixed text has 44 characters and an int at most 11, so with the terminator 56 bytes
        // are enough.
        char line[64];
        std::snprintf(line, sizeof(line), "The function must have exactly %i parameters.\n", count);
        text += std::string() + line + "The function will be ignored.";
        ReportScriptCacheError(text, scriptInstanceID);
        return false;
    }
    ScriptingClassPtr systemObject = ScriptCacheCommonClass(&CommonScriptClasses::systemObject, "System", "Object");
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ScriptCacheParameterClass(method, i);
        ScriptingClassPtr expected = expectedClasses[i];
        // The null test on the parameter keeps an unresolved type from matching a System.Object
        // that was not found either. If an expected class is unknown, only System.Object is
        // accepted in its place.
        if (parameter != nullptr &&
            (parameter == systemObject || (expected != nullptr && IsSubclassOf(expected, parameter))))
            continue;
        std::string text("Script error(");
        text += std::string() + className + "): " + methodName + ".\n";
        text += std::string() + "The function parameters have to be of type: ";
        for (int32_t j = 0; j < count; ++j)
        {
            if (j > 0)
                text += std::string() + " and ";
            text += expectedClasses[j] != nullptr ? ClassName(expectedClasses[j]) : "Unknown";
        }
        text += std::string() + ".\nThe function will be ignored.";
        ReportScriptCacheError(text, scriptInstanceID);
        return false;
    }
    return true;
}

// The return type must be IEnumerator itself; a class that implements it, or its generic form,
// does not make the method a coroutine. If IEnumerator cannot be found, no method counts as one.
bool IsCoroutineMethod(ScriptingMethodPtr method)
{
    ScriptingClassPtr enumerator =
        ScriptCacheCommonClass(&CommonScriptClasses::iEnumerator, "System.Collections", "IEnumerator");
    return method != nullptr && enumerator != nullptr && ClassFromType(MethodReturnType(method)) == enumerator;
}

FixedCallbackList<MonoScriptCache*>& GetScriptCacheCreatedCallbacks()
{
    // Created on the first call, so other static initialisers can register callbacks without
    // depending on the order in which files are initialised.
    static FixedCallbackList<MonoScriptCache*> s_Callbacks;
    return s_Callbacks;
}

// Takes effect for classes whose cache is built later; methods of caches that already exist are
// not reported afterwards. Null turns the scan for the attribute off.
void SetScriptRPCHook(ScriptRPCHookFunction function)
{
    s_ScriptRPCHook = function;
}

// Orders already stored in caches stay as they are. With null, a script without its own order
// keeps 0.
void SetDefaultExecutionOrderFunction(DefaultExecutionOrderFunction function)
{
    s_DefaultExecutionOrderFunction = function;
}
