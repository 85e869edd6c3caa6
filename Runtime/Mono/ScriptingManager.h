#pragma once
// ScriptingManager: the global manager that joins the engine's class registry
// to the script runtime. It keeps the loaded script assets, the script class of
// every engine class (indexed by type index), the reverse table from script
// classes to engine classes (a sorted array of pairs) and the table of
// per-class message caches. MonoManager is its only concrete subclass and the
// object in manager-table slot 5.
//
// Main thread only; nothing here locks.
#include <cstdint>
#include <map>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/objects/GameManager.h"

class MonoScriptCache;

// Frequently used classes and methods of the class library, filled by
// MonoManager when it initialises.
struct CommonScriptClasses
{
    ScriptingImagePtr engineImage = nullptr;
    ScriptingClassPtr iEnumerator = nullptr;
    ScriptingClassPtr hashtable = nullptr;
    ScriptingClassPtr arrayList = nullptr;
    ScriptingClassPtr iList = nullptr;
    ScriptingClassPtr iDictionary = nullptr;
    ScriptingClassPtr systemObject = nullptr;
    ScriptingClassPtr valueType = nullptr;
    ScriptingClassPtr attribute = nullptr;
    ScriptingClassPtr string = nullptr;
    ScriptingClassPtr int32 = nullptr;
    ScriptingClassPtr single = nullptr;
    ScriptingClassPtr doubleClass = nullptr;
    ScriptingClassPtr sbyte = nullptr;
    ScriptingClassPtr byte = nullptr;
    ScriptingClassPtr charClass = nullptr;
    ScriptingClassPtr intPtr = nullptr;
    ScriptingClassPtr uint16 = nullptr;
    ScriptingClassPtr uint32 = nullptr;
    ScriptingClassPtr uint64 = nullptr;
    ScriptingClassPtr int16 = nullptr;
    ScriptingClassPtr int64 = nullptr;
    ScriptingClassPtr boolean = nullptr;
    ScriptingClassPtr multicastDelegate = nullptr;
    ScriptingClassPtr attributeUsageAttribute = nullptr;
    ScriptingClassPtr dateTime = nullptr;
    ScriptingClassPtr enumClass = nullptr;
    ScriptingMethodPtr iEnumeratorMoveNext = nullptr;
    ScriptingMethodPtr iEnumeratorGetCurrent = nullptr;
    ScriptingMethodPtr iDisposableDispose = nullptr;
    ScriptingClassPtr floatArray = nullptr;
};

class ScriptingManager : public GlobalGameManager
{
public:
    struct NativeTypePair
    {
        ScriptingClassPtr scriptClass;
        const RuntimeClassInfo* engineClass;
    };

    // Files itself in manager-table slot 5.
    explicit ScriptingManager(MemoryLabel label);
    ~ScriptingManager() override;

    // Fills the script class of every engine class (its own or its nearest
    // base's, found by name in "VeltoEngine.dll") and the reverse table.
    void RebuildNativeTypeTables();
    // The engine class of a script class, or null (binary search by address).
    const RuntimeClassInfo* NativeTypeOfScriptClass(ScriptingClassPtr scriptClass) const;
    // The script class of an engine class (its own or its nearest base's).
    ScriptingClassPtr ScriptClassOfEngineClass(const RuntimeClassInfo* engineClass) const;
    // A new object of the class without running a constructor; null for null.
    static ScriptingObjectPtr NewScriptObjectOfClass(ScriptingClassPtr klass);

    // The message-cache table, keyed by the complement of a class's address.
    MonoScriptCache* FindScriptCache(int64_t key) const;
    // Files the cache under the key unless the slot holds one already; answers
    // the slot. The table keeps one reference on each filed cache.
    MonoScriptCache*& FileScriptCache(int64_t key, MonoScriptCache* cache);
    // Erases the entry unless its cache is referenced elsewhere too; the
    // release function frees it.
    void ReleaseFromCacheTable(int64_t key, int32_t (*referenceCount)(MonoScriptCache*),
                               void (*release)(MonoScriptCache*));

    // m_Scripts: sorted instance IDs of MonoScript objects, without duplicates.
    void InsertScript(int32_t instanceID);
    const dynamic_array<int32_t>& GetScripts() const { return m_Scripts; }

    CommonScriptClasses& GetCommonClasses() { return m_CommonClasses; }
    const CommonScriptClasses& GetCommonClasses() const { return m_CommonClasses; }
    const dynamic_array<NativeTypePair>& GetReverseTable() const { return m_EngineTypeOfScriptClass; }

protected:
    dynamic_array<int32_t> m_Scripts;
    CommonScriptClasses m_CommonClasses;
    dynamic_array<ScriptingClassPtr> m_ScriptClassOfEngineType;
    dynamic_array<NativeTypePair> m_EngineTypeOfScriptClass;
    using ScriptCacheTable = std::map<int64_t, MonoScriptCache*, std::less<int64_t>,
                                      StlAllocator<std::pair<const int64_t, MonoScriptCache*>, kMemScriptManager>>;
    ScriptCacheTable m_ScriptCaches;
};

// Method search filter: bit 0 instance methods only, bit 1 static methods
// only, bit 2 methods without parameters only.
enum MethodSearchFlags : uint32_t
{
    kMethodSearchInstanceOnly = 1,
    kMethodSearchStaticOnly = 2,
    kMethodSearchNoParameters = 4,
};
bool MethodSearchAccepts(uint32_t flags, bool isInstance, int32_t parameterCount);
bool MethodSearchFiltered(uint32_t flags);
