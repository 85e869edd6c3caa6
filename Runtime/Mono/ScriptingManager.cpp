/*
 * Maps engine classes to script classes and back, holds the script caches by key, and keeps a
 * sorted list of script instance IDs. RebuildNativeTypeTables fills both directions of the class
 * mapping: an array indexed by engine type index, and a list of pairs sorted by script class
 * pointer for binary search. Until it has run, the two lookups answer null. A cache is filed once
 * per key, and leaves through ReleaseFromCacheTable or the destructor. The free functions at the
 * end test a method against search flags.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagerTable.h"

namespace
{

// Where an engine class's script class may live, in search order.
constexpr const char* kEngineNamespaces[] = {
    "VeltoEngine",           "VeltoEngine.Audio",     "VeltoEngine.Experimental.Director",
    "VeltoEngine.AI",        "VeltoEngine.Profiling", "VeltoEngine.VR",
    "VeltoEngine.Rendering", "VeltoEngine.Video"};

ScriptingClassPtr FindEngineScriptClass(const char* name, ScriptingClassPtr objectClass)
{
    for (const char* nameSpace : kEngineNamespaces)
    {
        // The first namespace that has the name decides. If the class found there does not derive
        // from objectClass, or objectClass is null, the answer is null and later namespaces are
        // not tried.
        if (ScriptingClassPtr klass = FindScriptClassSilent(kEngineAssembly, nameSpace, name))
            return objectClass != nullptr && IsSubclassOf(klass, objectClass) ? klass : nullptr;
    }
    return nullptr;
}
} // namespace

ScriptingManager::ScriptingManager(MemoryLabel label)
    : GlobalGameManager(label)
    , m_Scripts(kMemScriptManager)
    , m_ScriptClassOfEngineType(kMemScriptManager)
    , m_EngineTypeOfScriptClass(kMemScriptManager)
{
    SetManagerInTable(kMonoManagerSlot, this);
}

ScriptingManager::~ScriptingManager()
{
    // Clears the slot only while it still points here, so a manager that has since taken the slot
    // stays registered.
    if (GetManagerFromTable(kMonoManagerSlot) == this)
        SetManagerInTable(kMonoManagerSlot, nullptr);
    // The table holds a reference to every cache filed in it: give them back,
    // so that a cache goes with the last script holding it, even when the
    // scripts outlive this manager.
    ScriptCacheTable caches(std::move(m_ScriptCaches));
    // A moved-from container has no guaranteed contents. Clearing it ensures that a release
    // reaching back into this table finds no entry to release twice.
    m_ScriptCaches.clear();
    for (auto& entry : caches)
        ReleaseScriptCache(entry.second);
}

void ScriptingManager::RebuildNativeTypeTables()
{
    dynamic_array<const RuntimeClassInfo*> classes(kMemTempAlloc);
    FindAllDerivedClasses(Object::GetClassInfoStatic(), classes, 0);

    // With no registry the count is 0, and the index checks below then skip every read and write
    // of the empty array.
    const uint32_t typeCount = GetClassRegistry() != nullptr ? GetClassRegistry()->GetTypeIndexTable().m_Count : 0;
    m_ScriptClassOfEngineType.Clear();
    m_ScriptClassOfEngineType.ResizeFill(typeCount, nullptr);
    m_EngineTypeOfScriptClass.Clear();

    ScriptingClassPtr objectClass = FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "Object");
    // The registry answers bases before their descendants, so a base's entry is
    // final when its descendants ask for it.
    for (const RuntimeClassInfo* engineClass : classes)
    {
        ScriptingClassPtr own = FindEngineScriptClass(engineClass->GetName(), objectClass);
        ScriptingClassPtr chosen = own;
        // Inherits the nearest base's script class. If C derives from B and B from A, and only A
        // has a script class, B's entry already holds A's, so C stops at B.
        for (const RuntimeClassInfo* base = engineClass->GetBase(); chosen == nullptr && base != nullptr;
             base = base->GetBase())
        {
            if (base->GetTypeIndex() < typeCount)
                chosen = m_ScriptClassOfEngineType[base->GetTypeIndex()];
        }
        if (engineClass->GetTypeIndex() < typeCount)
            m_ScriptClassOfEngineType[engineClass->GetTypeIndex()] = chosen;
        // Only a class's own match goes into the reverse list. An inherited one would map the
        // base's script class to several engine classes.
        if (own != nullptr)
            m_EngineTypeOfScriptClass.PushBack(NativeTypePair{own, engineClass});
    }

    // The message parameter types that are not objects.
    const struct
    {
        ScriptingClassPtr scriptClass;
        const char* engineName;
    } pseudoPairs[] = {
        {FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "Collision"), "Collision"},
        {FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "Collision2D"), "Collision2D"},
        {m_CommonClasses.boolean, "bool"},
        {m_CommonClasses.int32, "int"},
        {m_CommonClasses.single, "float"},
    };
    // These bypass FindEngineScriptClass, whose subclass test would refuse them. A pair with
    // either side null is skipped, so no null key enters the list.
    for (const auto& pair : pseudoPairs)
    {
        const RuntimeClassInfo* engineClass = FindClassByName(pair.engineName, 0);
        if (pair.scriptClass != nullptr && engineClass != nullptr)
            m_EngineTypeOfScriptClass.PushBack(NativeTypePair{pair.scriptClass, engineClass});
    }

    // Stable order makes the first pair pushed win among equal script classes. Pairs (20,A),
    // (10,B), (20,C) sort to (10,B), (20,A), (20,C); unique drops C and the list is cut to 2.
    std::stable_sort(m_EngineTypeOfScriptClass.begin(), m_EngineTypeOfScriptClass.end(),
                     [](const NativeTypePair& a, const NativeTypePair& b) {
                         return reinterpret_cast<uintptr_t>(a.scriptClass) < reinterpret_cast<uintptr_t>(b.scriptClass);
                     });
    NativeTypePair* last =
        std::unique(m_EngineTypeOfScriptClass.begin(), m_EngineTypeOfScriptClass.end(),
                    [](const NativeTypePair& a, const NativeTypePair& b) { return a.scriptClass == b.scriptClass; });
    m_EngineTypeOfScriptClass.Resize(static_cast<size_t>(last - m_EngineTypeOfScriptClass.begin()));
}

const RuntimeClassInfo* ScriptingManager::NativeTypeOfScriptClass(ScriptingClassPtr scriptClass) const
{
    // The search relies on the pointer order set by the rebuild, so the two comparisons must stay
    // the same.
    const NativeTypePair* begin = m_EngineTypeOfScriptClass.begin();
    const NativeTypePair* end = m_EngineTypeOfScriptClass.end();
    const NativeTypePair* found =
        std::lower_bound(begin, end, scriptClass,
                         [](const NativeTypePair& pair, ScriptingClassPtr key)
                         { return reinterpret_cast<uintptr_t>(pair.scriptClass) < reinterpret_cast<uintptr_t>(key); });
    return found != end && found->scriptClass == scriptClass ? found->engineClass : nullptr;
}

ScriptingClassPtr ScriptingManager::ScriptClassOfEngineClass(const RuntimeClassInfo* engineClass) const
{
    if (engineClass == nullptr || engineClass->GetTypeIndex() >= m_ScriptClassOfEngineType.size())
        return nullptr;
    return m_ScriptClassOfEngineType[engineClass->GetTypeIndex()];
}

ScriptingObjectPtr ScriptingManager::NewScriptObjectOfClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? NewScriptObject(klass) : nullptr;
}

MonoScriptCache* ScriptingManager::FindScriptCache(int64_t key) const
{
    auto it = m_ScriptCaches.find(key);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

// The first non-null cache filed under a key stays. The caller must use the returned slot, which
// may hold a different cache from the one passed in. No reference is added here.
MonoScriptCache*& ScriptingManager::FileScriptCache(int64_t key, MonoScriptCache* cache)
{
    MonoScriptCache*& slot = m_ScriptCaches[key];
    if (slot == nullptr)
        slot = cache;
    return slot;
}

void ScriptingManager::ReleaseFromCacheTable(int64_t key, int32_t (*referenceCount)(MonoScriptCache*),
                                             void (*release)(MonoScriptCache*))
{
    auto it = m_ScriptCaches.find(key);
    if (it == m_ScriptCaches.end())
        return; // never filed: nothing of the table's to release
    MonoScriptCache* cache = it->second;
    // The table's own reference counts as one. At 2 a script still holds the cache and it stays
    // filed; at 1 only the table does, and it goes. Without a count function the entry is removed
    // regardless.
    if (cache != nullptr && referenceCount != nullptr && referenceCount(cache) > 1)
        return;
    // Erased before the release, so the table never holds a pointer to a cache already given back.
    m_ScriptCaches.erase(it);
    if (cache != nullptr && release != nullptr)
        release(cache);
}

// Keeps the IDs ascending and unique. Inserting 9 into 3, 7, 12 finds position 2 and gives 3, 7,
// 9, 12; inserting 7 changes nothing.
void ScriptingManager::InsertScript(int32_t instanceID)
{
    int32_t* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (position != m_Scripts.end() && *position == instanceID)
        return;
    m_Scripts.Insert(static_cast<size_t>(position - m_Scripts.begin()), 1, instanceID);
}

// Each flag set can only narrow the search: no flags accept every method, while instance-only and
// static-only together accept none.
bool MethodSearchAccepts(uint32_t flags, bool isInstance, int32_t parameterCount)
{
    if ((flags & kMethodSearchInstanceOnly) && !isInstance)
        return false;
    if ((flags & kMethodSearchStaticOnly) && isInstance)
        return false;
    if ((flags & kMethodSearchNoParameters) && parameterCount != 0)
        return false;
    return true;
}

// When this is false, MethodSearchAccepts passes every method, whatever other bits are set. A
// restricting flag added there must be added to this mask too.
bool MethodSearchFiltered(uint32_t flags)
{
    return (flags & (kMethodSearchInstanceOnly | kMethodSearchStaticOnly | kMethodSearchNoParameters)) != 0;
}
