/*
 * Indexes class descriptions by ID and by name, numbers the class tree and fills the table that
 * maps a type index back to its class. Register copies each description into the class's own
 * record; InitializeTypeIndices then links the records into a forest through their base pointers
 * and walks it depth-first. Placeholders live in a separate index with its own lock, so making one
 * on a loading thread never touches the unlocked ID and name indices. The free lookup functions
 * forward to the one installed registry.
 */
#include "Runtime/objects/ClassRegistry.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>

#include <sparsehash/dense_hash_map>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Threads/ReaderWriterLock.h"
#include "Runtime/objects/ClassDependencyPairs.h"
#include "Runtime/objects/DenseHashSupport.h"

namespace
{
// 32-bit FNV-1a over the name's bytes.
struct ClassNameHash
{
    // Accepts null because null is the name index's empty key. Null and the empty name both hash
    // to the start value 0x811c9dc5, and ClassNameEqual tells them apart. The multiplication wraps
    // in 32 bits.
    size_t operator()(const char* name) const
    {
        uint32_t hash = 0x811c9dc5u;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); c != nullptr && *c != 0; ++c)
            hash = (hash ^ *c) * 16777619u;
        return hash;
    }
};

struct ClassNameEqual
{
    // Compares contents, so a name in a caller's own buffer finds the key stored from a class
    // record. Keys are also compared with the null empty key, hence the null tests before strcmp.
    bool operator()(const char* a, const char* b) const
    {
        return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
    }
};

using NameIndex =
    google::dense_hash_map<const char*, RuntimeClassInfo*, ClassNameHash, ClassNameEqual,
                           DenseHashAllocator<std::pair<const char* const, RuntimeClassInfo*>, kMemPermanent>>;
using IDIndex = google::dense_hash_map<int32_t, RuntimeClassInfo*, JenkinsIntHash, std::equal_to<int32_t>,
                                       DenseHashAllocator<std::pair<const int32_t, RuntimeClassInfo*>, kMemPermanent>>;

struct ClassCallbacks
{
    ClassCallback init;
    ClassCallback postInit;
    ClassCallback cleanup;
};
using CallbackMap = std::map<int32_t, ClassCallbacks, std::less<int32_t>,
                             StlAllocator<std::pair<const int32_t, ClassCallbacks>, kMemPermanent>>;

// Children form a linked list of indices that ends at -1. Indices stay valid when the growing
// array moves its nodes; pointers would not.
struct ForestNode
{
    RuntimeClassInfo* classInfo;
    int32_t firstChild;
    int32_t nextSibling;
};
using Forest = dynamic_array<ForestNode>;

int32_t FindNode(const Forest& forest, const RuntimeClassInfo* classInfo)
{
    for (size_t i = 0; i < forest.size(); ++i)
    {
        if (forest[i].classInfo == classInfo)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Adds the class (after its base) unless it has a node; children of one base
// stay in ascending strcmp order of their names.
int32_t AddNode(Forest& forest, RuntimeClassInfo* classInfo)
{
    const int32_t existing = FindNode(forest, classInfo);
    if (existing >= 0)
        return existing;
    int32_t baseNode = -1;
    // The base goes in first, so it always has a lower position than its descendants; the
    // numbering loop relies on meeting a root before anything below it. A base that was never
    // registered also gets a node this way.
    if (classInfo->m_Base != nullptr)
        baseNode = AddNode(forest, const_cast<RuntimeClassInfo*>(classInfo->m_Base));

    const int32_t node = static_cast<int32_t>(forest.size());
    forest.PushBack(ForestNode{classInfo, -1, -1});
    if (baseNode < 0)
        return node;

    // Taken only after PushBack, which may move the nodes. The link is the field to rewrite,
    // either the base's firstChild or a sibling's nextSibling, so inserting at the head needs no
    // special case. Adding Collider to the list Camera, Light stops at Light: Collider then points
    // to Light, and Camera to Collider.
    int32_t* link = &forest[baseNode].firstChild;
    while (*link >= 0 && std::strcmp(forest[*link].classInfo->m_ClassName, classInfo->m_ClassName) < 0)
        link = &forest[*link].nextSibling;
    forest[node].nextSibling = *link;
    *link = node;
    return node;
}

uint32_t TreeSize(const Forest& forest, int32_t node)
{
    uint32_t size = 1;
    for (int32_t child = forest[node].firstChild; child >= 0; child = forest[child].nextSibling)
        size += TreeSize(forest, child);
    return size;
}

// Marks the whole tree, so that the numbering loop does not later take a descendant of a rejected
// root for a root of its own.
void SkipTree(const Forest& forest, int32_t node, dynamic_array<uint8_t>& skipped)
{
    skipped[node] = 1;
    for (int32_t child = forest[node].firstChild; child >= 0; child = forest[child].nextSibling)
        SkipTree(forest, child, skipped);
}

// A class takes its index before its children, and its count, itself included, is summed
// afterwards. For A with children B and C, and D under B, the indices are A 0, B 1, D 2, C 3 and
// the counts 4, 2, 1, 1, so B covers [1, 3).
void NumberTree(Forest& forest, int32_t node, uint32_t& counter)
{
    RuntimeClassInfo* classInfo = forest[node].classInfo;
    classInfo->m_TypeIndex = counter++;
    uint32_t descendants = 1;
    for (int32_t child = forest[node].firstChild; child >= 0; child = forest[child].nextSibling)
    {
        NumberTree(forest, child, counter);
        descendants += forest[child].classInfo->m_DescendantCount;
    }
    classInfo->m_DescendantCount = descendants;
}

TypeIndexTable s_TypeIndexTable;
ClassRegistry* s_ClassRegistry = nullptr;
// Counts what may change a lookup by name or ID (see GetClassRegistryChanges).
std::atomic<uint32_t> s_ClassRegistryChanges{0};

// The release pairs with the acquire in GetClassRegistryChanges: a thread that reads the new count
// also sees the writes made before it was raised.
void NoteClassRegistryChange()
{
    s_ClassRegistryChanges.fetch_add(1, std::memory_order_release);
}

// The placeholder index reserves its empty key for itself, so the placeholder of
// that class ID cannot live in it: it is this one fixed record.
constexpr int32_t kPlaceholderEmptyKey = -1;
RuntimeClassInfo s_EmptyKeyPlaceholder;
} // namespace

struct ClassRegistry::Tables
{
    CallbackMap callbacks;
    NameIndex names;
    IDIndex ids;
    ReaderWriterLock placeholderLock;
    IDIndex placeholders;

    Tables()
    {
        // A dense_hash_map needs its empty key before the first insertion, and that key can then
        // never be stored as an entry.
        names.set_empty_key(nullptr);
        ids.set_empty_key(-1);
        placeholders.set_empty_key(kPlaceholderEmptyKey);
    }
};

ClassRegistry::ClassRegistry(TypeIndexTable* table)
    : m_HighestClassID(0)
    , m_TypeIndexTable(table)
    , m_Tables(VELTO_NEW(Tables, kMemPermanent))
{
    NoteClassRegistryChange();
}

ClassRegistry::~ClassRegistry()
{
    // Placeholder pointers handed out earlier become invalid here. The class records and the type
    // index table are not owned and stay; the zero count set below makes ClassOfTypeIndex answer
    // null for every index, so the table must outlive the registry.
    for (auto& entry : m_Tables->placeholders)
        VELTO_DELETE(entry.second, kMemBaseObject);
    VELTO_DELETE(m_Tables, kMemPermanent);
    m_TypeIndexTable->m_Count = 0;
    NoteClassRegistryChange();
}

void ClassRegistry::Register(const ClassRecord& record)
{
    if (!VELTO_ASSERT(record.m_ClassInfo != nullptr,
                      "ClassRegistry::Register(): class %d (%s) has no class information", record.m_ClassID,
                      record.m_ClassName != nullptr ? record.m_ClassName : "unnamed"))
        return;
    auto existing = m_Tables->ids.find(record.m_ClassID);
    if (existing != m_Tables->ids.end())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeOutOfMemory,
                        "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                        record.m_ClassID, record.m_ClassName, existing->second->m_ClassName);
    }

    NoteClassRegistryChange();
    // The class's own record keeps its address, so base pointers to it taken before registration
    // stay good. The assignment copies only the RuntimeClassInfo part; callbacks are stored
    // separately below.
    RuntimeClassInfo* info = record.m_ClassInfo;
    *info = static_cast<const RuntimeClassInfo&>(record);
    m_Tables->ids[record.m_ClassID] = info;
    // Compared as unsigned, so a negative ID ranks above every non-negative one: -2 counts as
    // 0xfffffffe.
    if (static_cast<uint32_t>(record.m_ClassID) > static_cast<uint32_t>(m_HighestClassID))
        m_HighestClassID = record.m_ClassID;
    if (record.m_InitCallback != nullptr || record.m_PostInitCallback != nullptr || record.m_CleanupCallback != nullptr)
    {
        m_Tables->callbacks[record.m_ClassID] =
            ClassCallbacks{record.m_InitCallback, record.m_PostInitCallback, record.m_CleanupCallback};
    }
    // The key is the name pointer itself, so the string must stay alive as long as the registry. A
    // later class with the same name takes over the entry.
    if (record.m_IsExcluded == 0)
        m_Tables->names[info->m_ClassName] = info;
}

// The record has no factory and no base, so the class becomes a root when the classes are
// numbered.
void ClassRegistry::RegisterPseudoClass(int32_t classID, RuntimeClassInfo* info, const char* name,
                                        const char* classNamespace)
{
    ClassRecord record;
    record.m_ClassName = name;
    record.m_Namespace = classNamespace;
    record.m_ClassID = classID;
    record.m_Size = 0;
    record.m_ClassInfo = info;
    Register(record);
}

void ClassRegistry::InitializeTypeIndices()
{
    Forest forest(kMemTempAlloc);
    forest.Reserve(m_Tables->ids.size() + 1);

    // The hash index has no useful iteration order, so class ID 0 goes in first: when it has no
    // base, it gets node 0 and its tree takes the lowest indices.
    auto objectEntry = m_Tables->ids.find(0);
    if (objectEntry != m_Tables->ids.end() && objectEntry->second->m_IsExcluded == 0)
        AddNode(forest, objectEntry->second);
    for (auto& entry : m_Tables->ids)
    {
        if (entry.second->m_IsExcluded == 0)
            AddNode(forest, entry.second);
    }

    // Every class starts unnumbered, so numbering twice cannot mistake an index
    // of the earlier pass for a fresh one.
    for (auto& entry : m_Tables->ids)
    {
        entry.second->m_TypeIndex = kUnassignedTypeIndex;
        entry.second->m_DescendantCount = 0;
    }
    // This also resets bases that were reached only through a base pointer and are not in the ID
    // index.
    for (ForestNode& node : forest)
    {
        node.classInfo->m_TypeIndex = kUnassignedTypeIndex;
        node.classInfo->m_DescendantCount = 0;
    }

    uint32_t counter = 0;
    dynamic_array<uint8_t> skipped(kMemTempAlloc);
    skipped.ResizeFill(forest.size(), 0);
    for (size_t i = 0; i < forest.size(); ++i)
    {
        RuntimeClassInfo* classInfo = forest[i].classInfo;
        // An excluded root is passed over, and its children, met later, become roots themselves. A
        // class that already has an index was numbered as part of an earlier root's tree.
        if (classInfo->m_IsExcluded != 0 || classInfo->m_TypeIndex != kUnassignedTypeIndex || skipped[i] != 0)
            continue;
        const uint32_t size = TreeSize(forest, static_cast<int32_t>(i));
        // With 1000 indices used, a tree of 30 is refused (1030 > 1024), yet a later tree of 24
        // still fits exactly.
        if (counter + size > kMaxTypeIndices)
        {
            // Objects cache their type index in 11 bits and the table has 1024
            // slots: a tree that does not fit stays unnumbered and fails every
            // type test, rather than aliasing the indices of other classes.
            EngineLogFormat(
                __FILE__, __LINE__, kLogModeError,
                "ClassRegistry::InitializeTypeIndices(): class %s and its descendants (%u classes) do not fit in "
                "the %u type indices; they stay unnumbered",
                classInfo->m_ClassName, size, kMaxTypeIndices);
            SkipTree(forest, static_cast<int32_t>(i), skipped);
            continue;
        }
        NumberTree(forest, static_cast<int32_t>(i), counter);
    }

    *m_TypeIndexTable = TypeIndexTable();
    m_TypeIndexTable->m_Count = counter;
    for (const ForestNode& node : forest)
    {
        if (node.classInfo->m_TypeIndex < counter)
            m_TypeIndexTable->m_Classes[node.classInfo->m_TypeIndex] = node.classInfo;
    }

    // The dependency pairs are shared, so a test's registry leaves them alone. The engine's
    // registry must be installed with SetClassRegistry before it numbers its classes, or the pairs
    // are not bound.
    if (this == s_ClassRegistry)
        BindClassDependencyPairs(*this);
}

const RuntimeClassInfo* ClassRegistry::FindByClassID(int32_t classID) const
{
    auto it = m_Tables->ids.find(classID);
    return it != m_Tables->ids.end() ? it->second : nullptr;
}

const RuntimeClassInfo* ClassRegistry::FindByName(const char* name, int32_t options) const
{
    if (name == nullptr)
        return nullptr;
    if ((options & 1) == 0)
    {
        auto it = m_Tables->names.find(name);
        return it != m_Tables->names.end() ? it->second : nullptr;
    }
    // Scans the whole index; when several names differ only in case, hash order decides which
    // class is returned.
    for (const auto& entry : m_Tables->names)
    {
        if (CompareStringsIgnoreCase(entry.first, name) == 0)
            return entry.second;
    }
    return nullptr;
}

// Searches only the placeholder index: even a registered ID gets a placeholder here, so a caller
// that wants the registered class asks FindByClassID first.
const RuntimeClassInfo* ClassRegistry::FindByClassIDShared(int32_t classID)
{
    // A damaged or foreign file may name any class ID, the empty key included.
    if (classID == kPlaceholderEmptyKey)
        return &s_EmptyKeyPlaceholder;

    Tables& tables = *m_Tables;
    RuntimeClassInfo* result = nullptr;
    {
        ReadLockScope read(tables.placeholderLock);
        auto found = tables.placeholders.find(classID);
        if (found != tables.placeholders.end())
            result = found->second;
    }
    if (result != nullptr)
        return result;

    // Made and filled outside the lock, so readers are not held up and no thread sees the record
    // before its ID is set. The index stores pointers, so its growth does not move a record and
    // the result stays usable after the lock is released.
    RuntimeClassInfo* placeholder = VELTO_NEW(RuntimeClassInfo, kMemBaseObject);
    if (placeholder == nullptr)
        return nullptr; // already reported by the allocator
    placeholder->m_ClassID = classID;

    bool inserted = false;
    {
        WriteLockScope write(tables.placeholderLock);
        auto entry = tables.placeholders.insert(std::make_pair(classID, placeholder));
        result = entry.first->second;
        inserted = entry.second;
    }

    // Another writer made the same placeholder meanwhile: its record is the one.
    if (!inserted)
        VELTO_DELETE(placeholder, kMemBaseObject);
    return result;
}

void ClassRegistry::FindAllDerived(const RuntimeClassInfo* base, dynamic_array<const RuntimeClassInfo*>& out,
                                   bool onlyConcrete) const
{
    // Also turns away an unnumbered base, whose index 0x80000000 lies above any count. Results are
    // appended; earlier contents of the output array stay.
    if (base == nullptr || base->m_TypeIndex >= m_TypeIndexTable->m_Count)
        return;
    out.Reserve(out.size() + base->m_DescendantCount);
    // A base with type index 1 and count 2 reads slots 1 and 2.
    const uint32_t end = base->m_TypeIndex + base->m_DescendantCount;
    for (uint32_t t = base->m_TypeIndex; t < end && t < m_TypeIndexTable->m_Count; ++t)
    {
        const RuntimeClassInfo* classInfo = m_TypeIndexTable->m_Classes[t];
        if (classInfo == nullptr || (onlyConcrete && classInfo->m_IsAbstract != 0))
            continue;
        out.PushBack(classInfo);
    }
}

void ClassRegistry::CallInitCallbacks()
{
    for (const auto& entry : m_Tables->callbacks)
    {
        if (entry.second.init != nullptr)
            entry.second.init();
    }
}

void ClassRegistry::CallPostInitCallbacks()
{
    for (const auto& entry : m_Tables->callbacks)
    {
        if (entry.second.postInit != nullptr)
            entry.second.postInit();
    }
}

// Runs in the same ascending order as the init callbacks, not in reverse: a class's clean-up must
// not depend on anything that the clean-up of a lower ID has already released.
void ClassRegistry::CallCleanupCallbacks()
{
    for (const auto& entry : m_Tables->callbacks)
    {
        if (entry.second.cleanup != nullptr)
            entry.second.cleanup();
    }
}

ClassRegistry* GetClassRegistry()
{
    return s_ClassRegistry;
}

TypeIndexTable& GetTypeIndexTable()
{
    return s_TypeIndexTable;
}

// Only stores the pointer: the registry it replaces is not destroyed. The change is counted after
// the store, so a thread that sees the new count also sees the new pointer.
void SetClassRegistry(ClassRegistry* registry)
{
    s_ClassRegistry = registry;
    NoteClassRegistryChange();
}

uint32_t GetClassRegistryChanges()
{
    return s_ClassRegistryChanges.load(std::memory_order_acquire);
}

const RuntimeClassInfo* FindClassByID(int32_t classID)
{
    return s_ClassRegistry != nullptr ? s_ClassRegistry->FindByClassID(classID) : nullptr;
}

const RuntimeClassInfo* FindClassByName(const char* name, int32_t mode)
{
    return s_ClassRegistry != nullptr ? s_ClassRegistry->FindByName(name, mode == 1 ? 1 : 0) : nullptr;
}

const RuntimeClassInfo* FindClassByIDShared(int32_t classID)
{
    return s_ClassRegistry != nullptr ? s_ClassRegistry->FindByClassIDShared(classID) : nullptr;
}

void FindAllDerivedClasses(const RuntimeClassInfo* base, dynamic_array<const RuntimeClassInfo*>& out, int32_t mode)
{
    if (s_ClassRegistry != nullptr)
        s_ClassRegistry->FindAllDerived(base, out, mode == 1);
}
