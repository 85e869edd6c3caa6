#include "Runtime/objects/BaseObject.h"

#include <algorithm>
#include <atomic>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/objects/InstanceIDHashMap.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/ObjectDestructionDeferral.h"
#include "Runtime/objects/ObjectEventPool.h"
#include "Runtime/objects/PersistentManagerHooks.h"

namespace
{
// Run-time IDs: the first atomic step yields -12.
constexpr int64_t kFirstInstanceIDCounter = -10;
// The last negative even 32-bit ID; one more step would leave the 32-bit range
// and wrap into positive IDs, which belong to persistent objects.
constexpr int64_t kLastRunTimeInstanceID = INT32_MIN;
// Buckets of the ID map from the start, so that loading scenes does not rehash.
constexpr size_t kInstanceIDMapBuckets = 131072;

std::atomic<int64_t> s_InstanceIDCounter{kFirstInstanceIDCounter};
std::atomic<bool> s_InstanceIDsExhaustedReported{false};

RecursiveLock& ObjectRegistryLock()
{
    static RecursiveLock s_Lock;
    return s_Lock;
}

InstanceIDMap* s_InstanceIDMap = nullptr;

// The live objects again, by the type index each was registered with: a search
// for the objects of one class visits the entries of that class and its
// subclasses instead of every bucket of the ID map, which is sized for large
// scenes and mostly empty in a small one. Registration appends (the loader
// registers whole scenes at once, so it must cost next to nothing); an object
// that leaves the map leaves its entry behind, and a search keeps an entry only
// while the ID map holds that object under that ID (an object gone and
// registered again under its ID at the same address has two entries, which a
// search folds into one). The entries are built again from the map once the
// departed ones outnumber the others. Changed under the object registry lock,
// like the map.
struct TypedObject
{
    InstanceID instanceID;
    Object* object;
};
constexpr uint32_t kTypeSlots = Object::kUnassignedObjectTypeIndex + 1;
// A pass comes once the departed entries number more than twice the others and
// this many besides, so that it walks the map at most once for every few
// thousand objects that left, or for twice as many as stayed.
constexpr size_t kDepartedSlack = 4096;
struct ObjectsByType
{
    dynamic_array<TypedObject> types[kTypeSlots];
    size_t entries = 0;
    // Entries whose object left the map since the last pass (at most).
    size_t departed = 0;
};
ObjectsByType* s_ObjectsByType = nullptr;

// The ID map's entry for the typed entry when the map holds that very object.
const InstanceIDMap::value_type* CurrentEntry(const InstanceIDMap& map, const TypedObject& typed)
{
    const auto it = map.find(typed.instanceID);
    return it != map.end() && it->second == typed.object && typed.object != nullptr ? &*it : nullptr;
}

// Builds the entries again from the map: one for each object it holds, under
// the object's type index now. A walk of the map costs a few instructions a
// bucket, where checking each entry would cost a lookup in a map full of the
// departed objects' tombstones.
void DropDepartedEntries(const InstanceIDMap& map)
{
    for (dynamic_array<TypedObject>& objects : s_ObjectsByType->types)
        objects.Resize(0);
    size_t entries = 0;
    for (const auto& entry : map)
    {
        if (entry.second == nullptr)
            continue;
        s_ObjectsByType->types[entry.second->GetTypeIndex()].PushBack({entry.first, entry.second});
        ++entries;
    }
    s_ObjectsByType->entries = entries;
    s_ObjectsByType->departed = 0;
}

// Called whenever the ID map holds the object after a registration (a second
// registration of the same object adds a second entry).
__attribute__((always_inline)) inline void IndexByType(Object* object)
{
    if (s_ObjectsByType == nullptr)
        return;
    // Resize and a store rather than PushBack: this runs for every object of a
    // loaded scene, and PushBack's copy-aside for a value of the array's own
    // is not needed here.
    dynamic_array<TypedObject>& objects = s_ObjectsByType->types[object->GetTypeIndex()];
    const size_t size = objects.size();
    objects.Resize(size + 1);
    if (objects.size() == size + 1)
        objects[size] = {object->GetInstanceID(), object};
    ++s_ObjectsByType->entries;
}

// Called once an object's entry left the ID map (or became a second one).
void NoteDepartedFromType(const InstanceIDMap& map)
{
    if (s_ObjectsByType == nullptr)
        return;
    ObjectsByType& byType = *s_ObjectsByType;
    ++byType.departed;
    const size_t others = byType.entries - std::min(byType.departed, byType.entries);
    if (byType.departed > 2 * others + kDepartedSlack)
        DropDepartedEntries(map);
}

void DestroyObjectsByType()
{
    VELTO_DELETE(s_ObjectsByType, kMemBaseObject);
    s_ObjectsByType = nullptr;
}

// The ID map's insertion with the entry by type beside it. An ID inserted
// twice keeps its first object; true when the map holds this object. Inlined
// into the loader's registration loop, as the map's insertion was.
__attribute__((always_inline)) inline bool InsertRegistered(InstanceIDMap& map, Object* object)
{
    const auto inserted = map.insert(std::make_pair(object->GetInstanceID(), object));
    if (inserted.first->second != object)
        return false;
    IndexByType(object);
    // Registered again: its earlier entry is now one too many, counted like a
    // departed one so that repeated registrations cannot pile up.
    if (!inserted.second)
        NoteDepartedFromType(map);
    return true;
}

ClassRegistry* s_OwnedClassRegistry = nullptr;
uint32_t s_CallbackRestrictions = 0;
class NullDeferDestructionService final : public IDeferDestructionService
{
public:
    bool DeferDestruction(Object*) override { return false; }
};
NullDeferDestructionService s_NullDeferDestruction;
OwnerServiceSlot<IDeferDestructionService> s_DeferDestructionSlot("DeferDestruction", s_NullDeferDestruction);
// The player always plays; modules that behave differently outside play read it.
const uint8_t s_PlayStateActive = 1;

PersistentManagerHooks s_PersistentManager;
bool s_HasPersistentManager = false;

[[maybe_unused]] const int s_RuntimeInitRegistered =
    RuntimeInitRegistration(0, &InitializeObjectModel, &CleanupObjectModel, 0, nullptr);

bool InsertIntoMap(Object* object)
{
    if (s_InstanceIDMap == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Object registration of %s (instance ID %d) failed: the object model is not initialised",
                        object->GetClassName(), object->GetInstanceID());
        return false;
    }
    InsertRegistered(*s_InstanceIDMap, object);
    return true;
}

Object* FindInMap(InstanceID instanceID)
{
    return s_InstanceIDMap != nullptr ? s_InstanceIDMap->Find(instanceID, nullptr) : nullptr;
}

void DestroyAndFree(Object* object)
{
    const MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeLabeled(object, label);
}
} // namespace

std::atomic<uint64_t> InstanceIDMapRemovals{0};

// ---- Hooks of the persistent manager ----

void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    s_HasPersistentManager = hooks != nullptr;
    s_PersistentManager = hooks != nullptr ? *hooks : PersistentManagerHooks();
}

bool HasPersistentManager()
{
    return s_HasPersistentManager;
}

// ---- Class records ----

Object* ProduceNoObject(MemoryLabel, int32_t)
{
    return nullptr;
}

ClassRecord MakeClassRecord(const RuntimeClassInfo* base, RuntimeClassInfo* classInfo, const char* name,
                            const char* classNamespace, int32_t classID, int32_t size, uint32_t flags)
{
    ClassRecord record;
    record.m_Base = base;
    record.m_ClassName = name;
    record.m_Namespace = classNamespace;
    record.m_ClassID = classID;
    record.m_Size = size;
    record.m_IsAbstract = (flags & kClassAbstract) != 0 ? 1 : 0;
    record.m_SecondFlag = (flags & kClassSecondFlag) != 0 ? 1 : 0;
    record.m_IsExcluded = (flags & kClassExcluded) != 0 ? 1 : 0;
    record.m_ClassInfo = classInfo;
    return record;
}

void RegisterClassRecord(ClassRecord& record)
{
    record.m_RuntimeWords[0] = nullptr;
    record.m_RuntimeWords[1] = nullptr;
    ClassRegistry* registry = GetClassRegistry();
    if (registry == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Registration of class %s (ClassID %d) failed: the class registry does not exist",
                        record.m_ClassName, record.m_ClassID);
        return;
    }
    registry->Register(record);
}

RuntimeClassInfo Object::s_ClassInfo;

ClassRecord& Object::GetClassRecord()
{
    static ClassRecord s_Record = MakeClassRecord(nullptr, &Object::s_ClassInfo, "Object", "", 0,
                                                  static_cast<int32_t>(sizeof(Object)), kClassAbstract);
    return s_Record;
}

void Object::RegisterClass()
{
    // Object is abstract and has no factory at all.
    RegisterClassRecord(GetClassRecord());
}

VELTO_IMPLEMENT_OBJECT_CLASS(EditorExtension, "EditorExtension", "", 18, kClassAbstract)

// ---- Object ----

Object::Object(MemoryLabel label)
    : m_InstanceID(0)
    , m_Bits((static_cast<uint32_t>(label) & kMemoryLabelMask) | (kUnassignedObjectTypeIndex << kTypeIndexShift))
    , m_ObjectEventList(nullptr)
{
}

Object::~Object()
{
    // Objects are destroyed after Unregister, which empties the list; one deleted
    // without it must not leave nodes pointing at freed memory in the pool.
    ReleaseEventList();
}

void Object::SetHideFlags(uint32_t flags)
{
    m_Bits = (m_Bits & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    m_Bits = persistent ? (m_Bits | kPersistentBit) : (m_Bits & ~kPersistentBit);
}

void Object::SetCachedTypeIndex(uint32_t typeIndex)
{
    // A class without a type index must fail every type test: its objects get the
    // reserved value rather than the low bits of the unassigned marker (which
    // would read as Object's index 0).
    const uint32_t cached = typeIndex < kUnassignedObjectTypeIndex ? typeIndex : kUnassignedObjectTypeIndex;
    m_Bits = (m_Bits & ((1u << kTypeIndexShift) - 1)) | (cached << kTypeIndexShift);
}

void Object::SetScriptWrapper(ManagedObjectPtr wrapper)
{
    if (wrapper != nullptr)
    {
        ManagedHandle::AcquireStrong(m_ScriptWrapper, wrapper);
        return;
    }
    if (!m_ScriptWrapper.HasHandle())
        return;
    ManagedObjectPtr current = m_ScriptWrapper.GetTarget();
    if (current != nullptr)
        SetWrapperNativeObject(current, nullptr);
    ManagedHandle::Release(m_ScriptWrapper);
}

// ---- Creation and registration ----

InstanceID AllocateInstanceID()
{
    const int64_t next = s_InstanceIDCounter.fetch_sub(2) - 2;
    if (next >= kLastRunTimeInstanceID)
        return static_cast<InstanceID>(next);
    if (!s_InstanceIDsExhaustedReported.exchange(true))
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "AllocateInstanceID(): the run-time instance IDs are used up; no further objects can be created");
    }
    return 0;
}

void SetInstanceIDCounterForTests(int64_t value)
{
    s_InstanceIDCounter.store(value);
    s_InstanceIDsExhaustedReported.store(false);
}

int64_t GetInstanceIDCounterForTests()
{
    return s_InstanceIDCounter.load();
}

bool Object::RegisterWithNewInstanceIDUnlocked(Object* object)
{
    const InstanceID instanceID = AllocateInstanceID();
    if (instanceID == 0)
        return false;
    object->m_InstanceID = instanceID;
    object->SetCachedTypeIndex(object->GetClassInfo()->m_TypeIndex);
    if (InsertIntoMap(object))
        return true;
    object->m_InstanceID = 0;
    return false;
}

bool Object::RegisterWithNewInstanceID(Object* object)
{
    RecursiveLockScope lock(ObjectRegistryLock());
    return RegisterWithNewInstanceIDUnlocked(object);
}

bool Object::RegisterLoadedInstanceID(Object* object)
{
    object->SetCachedTypeIndex(object->GetClassInfo()->m_TypeIndex);
    if (s_InstanceIDMap == nullptr)
        return InsertIntoMap(object); // logs the missing map
    // An ID inserted twice keeps its first object.
    return InsertRegistered(*s_InstanceIDMap, object);
}

void Object::InsertIntoInstanceIDMapLocked(Object* object)
{
    RecursiveLockScope lock(ObjectRegistryLock());
    InsertIntoMap(object);
}

Object* Object::Produce(const RuntimeClassInfo* classInfo, InstanceID instanceID, MemoryLabel label,
                        int32_t creationMode)
{
    if (classInfo == nullptr || classInfo->m_Factory == nullptr)
        return nullptr;
    Object* object = classInfo->m_Factory(label, creationMode);
    if (object == nullptr)
        return nullptr;

    if (instanceID == 0)
    {
        const bool registered = creationMode == kCreateObjectDefaultNoLock ? RegisterWithNewInstanceIDUnlocked(object)
                                                                           : RegisterWithNewInstanceID(object);
        if (!registered)
        {
            // No ID could be given (already reported): an object nobody can name
            // must not be handed out.
            DestroyAndFree(object);
            return nullptr;
        }
        return object;
    }

    object->m_InstanceID = instanceID;
    object->SetCachedTypeIndex(classInfo->m_TypeIndex);
    if (creationMode == kCreateObjectDefault)
        InsertIntoInstanceIDMapLocked(object);
    else if (creationMode == kCreateObjectDefaultNoLock)
        InsertIntoMap(object);
    return object;
}

// ---- Destruction ----

void Object::Unregister(Object* object)
{
    if (object->m_ObjectEventList != nullptr)
    {
        object->InvokeEvent(kObjectEventDestroy);
        object->ReleaseEventList();
    }
    if (s_InstanceIDMap != nullptr && object->m_InstanceID != 0)
    {
        auto it = s_InstanceIDMap->find(object->m_InstanceID);
        // Only the object's own entry: an ID inserted twice keeps its first object.
        if (it != s_InstanceIDMap->end() && it->second == object)
        {
            s_InstanceIDMap->erase(it);
            NoteDepartedFromType(*s_InstanceIDMap);
            InstanceIDMapRemovals.fetch_add(1, std::memory_order_relaxed);
        }
    }
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (object->m_ScriptWrapper.HasHandle())
        object->SetScriptWrapper(nullptr);
}

void DeleteObjectUnlocked(Object* object)
{
    if (object == nullptr)
        return;
    Object::Unregister(object);
    if (s_DeferDestructionSlot.Get().DeferDestruction(object))
        return;
    DestroyAndFree(object);
}

OwnerServiceSlot<IDeferDestructionService>& DeferDestructionServiceSlot()
{
    return s_DeferDestructionSlot;
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    RecursiveLockScope lock(ObjectRegistryLock());
    DeleteObjectUnlocked(object);
}

void DestroyObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent() && s_HasPersistentManager && s_PersistentManager.detachObject != nullptr)
        s_PersistentManager.detachObject(object->GetInstanceID(), 1);
    DeleteObject(object);
}

void DetachFromPersistentFile(Object* object)
{
    if (object != nullptr && object->IsPersistent() && s_HasPersistentManager &&
        s_PersistentManager.detachObject != nullptr)
        s_PersistentManager.detachObject(object->GetInstanceID(), 1);
}

void DeleteObjectByInstanceID(InstanceID instanceID)
{
    if (s_HasPersistentManager && s_PersistentManager.detachObject != nullptr)
        s_PersistentManager.detachObject(instanceID, 0);
    RecursiveLockScope lock(ObjectRegistryLock());
    DeleteObjectUnlocked(FindInMap(instanceID));
}

void DeleteObjectAfterUnregister(Object* object)
{
    if (object != nullptr)
        DestroyAndFree(object);
}

// ---- Lock and lookup ----

void LockObjectRegistry()
{
    ObjectRegistryLock().Acquire();
}

void UnlockObjectRegistry()
{
    ObjectRegistryLock().Release();
}

Object* LoadObjectFromPersistentStorage(InstanceID instanceID)
{
    if (instanceID <= 0 || !s_HasPersistentManager || s_PersistentManager.loadObjectByInstanceID == nullptr)
        return nullptr;
    return s_PersistentManager.loadObjectByInstanceID(instanceID);
}

bool Object::RegisterLoadedInstanceIDs(const LoadedObjectRun* runs, size_t runCount)
{
    size_t total = 0;
    for (size_t r = 0; r < runCount; ++r)
        total += runs[r].count;
    if (s_InstanceIDMap == nullptr || total == 0)
    {
        bool all = true;
        for (size_t r = 0; r < runCount; ++r)
        {
            for (size_t i = 0; i < runs[r].count; ++i)
            {
                const LoadedObjectRecord& record = runs[r].records[i];
                all = RegisterLoadedInstanceID(record.object) && record.object->GetInstanceID() == record.instanceID &&
                      all;
            }
        }
        return all;
    }
    InstanceIDMap& map = *s_InstanceIDMap;
    // One growth for the batch (none when room was made ahead): no rehash
    // while it goes in.
    map.resize(map.size() + total);

    // Each object costs two misses: its own memory (the type index, the ID)
    // and the bucket its ID hashes to, anywhere in a table larger than the
    // caches. Both are asked for ahead, the bucket by the recorded ID (the
    // object itself need not be read for it), so that the misses overlap; the
    // records are taken in their order, which is mostly memory order.
    constexpr size_t kObjectAhead = 32;
    constexpr size_t kBucketAhead = 16;
    bool all = true;
    for (size_t r = 0; r < runCount; ++r)
    {
        const LoadedObjectRecord* records = runs[r].records;
        const size_t count = runs[r].count;
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kObjectAhead < count)
                __builtin_prefetch(records[i + kObjectAhead].object, 1);
            if (i + kBucketAhead < count)
                map.PrefetchFirstProbe(records[i + kBucketAhead].instanceID);
            Object* object = records[i].object;
            const RuntimeClassInfo* classInfo =
                records[i].classInfo != nullptr ? records[i].classInfo : object->GetClassInfo();
            object->SetCachedTypeIndex(classInfo->m_TypeIndex);
            const InstanceID instanceID = object->GetInstanceID();
            // An ID inserted twice keeps its first object.
            all = InsertRegistered(map, object) && instanceID == records[i].instanceID && all;
        }
    }
    return all;
}

void Object::ReserveInstanceIDs(size_t count)
{
    RecursiveLockScope lock(ObjectRegistryLock());
    if (s_InstanceIDMap != nullptr && count > 0)
        s_InstanceIDMap->resize(s_InstanceIDMap->size() + count);
}

Object* ResolveInstanceID(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindInMap(instanceID);
    if (object != nullptr)
        return object;
    return LoadObjectFromPersistentStorage(instanceID);
}

Object* ResolveInstanceIDDuringLoad(InstanceID instanceID, bool duringLoad)
{
    if (!duringLoad)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (s_HasPersistentManager && s_PersistentManager.findObjectDuringLoad != nullptr)
        return s_PersistentManager.findObjectDuringLoad(instanceID);
    // Without a persistent manager nothing is being loaded: only live objects.
    RecursiveLockScope lock(ObjectRegistryLock());
    return FindInMap(instanceID);
}

Object* ResolveInstanceIDThreadSafe(InstanceID instanceID, int32_t options)
{
    if ((options & 1) == 0)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    {
        RecursiveLockScope lock(ObjectRegistryLock());
        Object* object = FindInMap(instanceID);
        if (object != nullptr)
            return object;
    }
    if (s_HasPersistentManager && s_PersistentManager.findReadObject != nullptr)
        return s_PersistentManager.findReadObject(instanceID);
    return nullptr;
}

Object* FindInstanceIDInMemory(InstanceID instanceID)
{
    return instanceID != 0 ? FindInMap(instanceID) : nullptr;
}

bool IsInstanceIDAvailable(InstanceID instanceID)
{
    if (FindInMap(instanceID) != nullptr)
        return true;
    if (s_HasPersistentManager && s_PersistentManager.isLoadable != nullptr)
        return s_PersistentManager.isLoadable(instanceID);
    return false;
}

void ClearLoadedInstanceIDs(InstanceID* instanceIDs, size_t count)
{
    // The loader may call this off the main thread, while objects are inserted.
    RecursiveLockScope lock(ObjectRegistryLock());
    if (s_InstanceIDMap == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        if (s_InstanceIDMap->find(instanceIDs[i]) != s_InstanceIDMap->end())
            instanceIDs[i] = 0;
    }
}

void LocalRefToInstanceID(const LocalObjectRef& localRef, InstanceID& out)
{
    if (s_HasPersistentManager && s_PersistentManager.localRefToInstanceID != nullptr)
    {
        s_PersistentManager.localRefToInstanceID(localRef, out);
        return;
    }
    out = 0;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "LocalRefToInstanceID(): no persistent manager to resolve file %d, path ID %lld", localRef.m_FileID,
                    static_cast<long long>(localRef.m_PathID));
}

void InstanceIDToLocalRef(InstanceID instanceID, LocalObjectRef& out)
{
    if (s_HasPersistentManager && s_PersistentManager.instanceIDToLocalRef != nullptr)
    {
        s_PersistentManager.instanceIDToLocalRef(instanceID, out);
        return;
    }
    out = LocalObjectRef();
    if (instanceID != 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "InstanceIDToLocalRef(): no persistent manager to convert instance ID %d", instanceID);
    }
}

bool IsOfOtherFileThanRead(InstanceID instanceID)
{
    if (instanceID == 0 || !s_HasPersistentManager || s_PersistentManager.isOfOtherFileThanRead == nullptr)
        return false;
    return s_PersistentManager.isOfOtherFileThanRead(instanceID);
}

static InstanceID InstanceIDOf(int32_t instanceID)
{
    return instanceID;
}

static InstanceID InstanceIDOf(Object* object)
{
    return object->GetInstanceID();
}

template <typename TOut, typename TAppend>
static void CollectObjectsOfType(const RuntimeClassInfo* classInfo, dynamic_array<TOut>& out, bool sorted,
                                 TAppend append)
{
    if (classInfo == nullptr || s_InstanceIDMap == nullptr)
        return;
    const InstanceIDMap& map = *s_InstanceIDMap;
    const size_t first = out.size();
    // The class's type indices and its subclasses' form one range.
    const uint32_t begin = std::min(classInfo->m_TypeIndex, kTypeSlots);
    const uint32_t end = begin + std::min(classInfo->m_DescendantCount, kTypeSlots - begin);
    size_t candidates = 0;
    if (s_ObjectsByType != nullptr)
    {
        for (uint32_t type = begin; type < end; ++type)
            candidates += s_ObjectsByType->types[type].size();
    }
    // Each object found by type costs a lookup in the ID map (its place there
    // gives the order of a walk), against a few nanoseconds a bucket for the
    // walk: walk the map when the search takes a large share of it.
    constexpr size_t kBucketsPerLookup = 16;
    if (s_ObjectsByType == nullptr || candidates * kBucketsPerLookup >= map.bucket_count())
    {
        for (const auto& entry : map)
        {
            if (entry.second != nullptr && IsDerivedFrom(entry.second->GetTypeIndex(), classInfo))
                out.PushBack(append(entry));
        }
    }
    else if (candidates > 0)
    {
        // The entries as the ID map holds them, in the map's order, so that an
        // unsorted result lists the objects exactly as a walk of the map would.
        using Entry = InstanceIDMap::value_type;
        dynamic_array<const Entry*> entries(kMemTempAlloc);
        entries.Reserve(candidates);
        for (uint32_t type = begin; type < end; ++type)
        {
            for (const TypedObject& typed : s_ObjectsByType->types[type])
            {
                const Entry* entry = CurrentEntry(map, typed);
                if (entry != nullptr && IsDerivedFrom(entry->second->GetTypeIndex(), classInfo))
                    entries.PushBack(entry);
            }
        }
        // One entry for an object registered twice.
        std::sort(entries.begin(), entries.end());
        const auto last = std::unique(entries.begin(), entries.end());
        for (auto it = entries.begin(); it != last; ++it)
            out.PushBack(append(**it));
    }
    if (sorted)
    {
        std::sort(out.begin() + first, out.end(),
                  [](const TOut& a, const TOut& b) { return InstanceIDOf(a) < InstanceIDOf(b); });
    }
}

void FindInstanceIDsOfType(const RuntimeClassInfo* classInfo, dynamic_array<int32_t>& out, bool sorted)
{
    CollectObjectsOfType(classInfo, out, sorted, [](const auto& entry) { return entry.first; });
}

void FindObjectsOfType(const RuntimeClassInfo* classInfo, dynamic_array<Object*>& out, bool sorted)
{
    CollectObjectsOfType(classInfo, out, sorted, [](const auto& entry) { return entry.second; });
}

InstanceIDMap* GetInstanceIDMap()
{
    return s_InstanceIDMap;
}

// ---- Messages, restrictions, play state ----

void Object::DispatchMessage(const ScriptMessageId& message, MessageData& data)
{
    const MessageRegistry& registry = GetMessageRegistry();
    if (registry.CanHandle(GetTypeIndex(), message))
        registry.Dispatch(GetTypeIndex(), this, message.GetIndex(), data);
}

uint32_t GetCallbackRestrictions()
{
    return s_CallbackRestrictions;
}

uint32_t SetCallbackRestrictions(uint32_t restrictions)
{
    const uint32_t previous = s_CallbackRestrictions;
    s_CallbackRestrictions = restrictions;
    return previous;
}

bool PlayStateActive()
{
    return s_PlayStateActive != 0;
}

// ---- Runtime initialisation ----

void InitializeObjectModel(void*)
{
    CreateObjectEventPool(nullptr);
    if (GetClassRegistry() != nullptr)
        return;
    s_OwnedClassRegistry = VELTO_NEW(ClassRegistry, kMemBaseObject, &GetTypeIndexTable());
    SetClassRegistry(s_OwnedClassRegistry);
    s_InstanceIDMap = VELTO_NEW(InstanceIDMap, kMemBaseObject, kInstanceIDMapBuckets);
    s_ObjectsByType = VELTO_NEW(ObjectsByType, kMemBaseObject);
    Object::RegisterClass();
}

void CleanupObjectModel(void*)
{
    VELTO_DELETE(s_InstanceIDMap, kMemBaseObject);
    s_InstanceIDMap = nullptr;
    DestroyObjectsByType();
    InstanceIDMapRemovals.fetch_add(1, std::memory_order_relaxed);
    if (s_OwnedClassRegistry != nullptr && GetClassRegistry() == s_OwnedClassRegistry)
        SetClassRegistry(nullptr);
    VELTO_DELETE(s_OwnedClassRegistry, kMemBaseObject);
    s_OwnedClassRegistry = nullptr;
}
