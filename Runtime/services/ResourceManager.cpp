/*
 * Loads the path-to-object map and the dependency records, answers path lookups, and brings an
 * object's dependencies into memory. Loading goes through a plain list of pairs, from which the
 * ordered multimap is rebuilt, and then sorts the dependency records by instance ID.
 * FindDependencies relies on that order for its binary search, and PreloadPass relies on
 * FindDependencies to walk the dependency graph. The free functions at the start and end reach the
 * manager through its table slot and cope with there being none.
 */
#include "Runtime/services/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/services/ScriptFacingServices.h"

// ---- Stored forms ---------------------------------------------------------------

// The container's stored element and the container itself: a "map" holding an
// "Array" of "pair" {"first" string, "second" PPtr<Object>}.
struct ResourceManagerStoredPair
{
    // Not const, unlike the key inside a multimap, so a transfer can read into it and the rebuild
    // can move it out.
    core::string first;
    PPtr<Object> second;
};
struct ResourceManagerStoredMap
{
    // A vector rather than a map, since one path may occur several times and the stored order has
    // to survive.
    std::vector<ResourceManagerStoredPair> entries;
};

// A string is at least its length; a reference an int32 and an int64.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ResourceManagerStoredPair, "pair", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ResourceManagerStoredMap, "map", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ResourceManagerDependency, "ResourceManager_Dependency", 16)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ResourceManagerStoredPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ResourceManagerStoredMap& map)
{
    TransferArrayValue(transfer, map.entries);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ResourceManagerDependency& record)
{
    TransferField(transfer, "m_Object", record.m_Object);
    TransferField(transfer, "m_Dependencies", record.m_Dependencies);
}

// ---- The class ------------------------------------------------------------------

bool ResourceManagerPathLess::operator()(const core::string& a, const core::string& b) const
{
    // The shared length is compared first, and the sizes decide a tie. For "ab" and "abc" two
    // bytes match, then 2 < 3 puts "ab" first; equal strings give false both ways, as the multimap
    // requires.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

namespace
{
bool ResourceManagerRecordLess(const ResourceManagerDependency& a, const ResourceManagerDependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ResourceManager, "ResourceManager", "", ResourceManager::kClassID,
                                            kClassFlagsNone, &ResourceManager::InitializeClass, nullptr,
                                            &ResourceManager::CleanupClass)

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

ResourceManager::~ResourceManager() = default;

void ResourceManager::InitializeClass() {}

void ResourceManager::CleanupClass() {}

void ResourcePathRange(const core::string& path, dynamic_array<int32_t>& instanceIDs)
{
    const ResourceManager* manager = ResourceManagerInstance();
    if (manager == nullptr)
        return;
    const ResourceManager::Range range = manager->GetPathRange(path);
    // The IDs are appended; whatever the caller's array already held stays in front of them.
    for (auto entry = range.first; entry != range.second; ++entry)
        instanceIDs.PushBack(entry->second.GetInstanceID());
}

void PreloadResourceDependencies(int32_t instanceID)
{
    if (ResourceManager* manager = ResourceManagerInstance())
        manager->PreloadDependencies(instanceID);
}

template <typename TransferFunction>
void ResourceManager::TransferContainer(TransferFunction& transfer)
{
    ResourceManagerStoredMap stored;
    if constexpr (!kTransferReadsValues<TransferFunction>)
    {
        // Transfers that do not read values start from a copy of the live container. The ID remap
        // needs both halves of this function: it fills the copy here, changes its IDs, and
        // rebuilds the container from it below.
        stored.entries.reserve(m_Container.size());
        for (const auto& entry : m_Container)
            stored.entries.push_back({entry.first, entry.second});
    }
    TransferField(transfer, "m_Container", stored);
    // When this is false the function returns early and the container keeps its present entries.
    if (!TransferReadLastField(transfer))
        return;
    if constexpr (kTransferReadsValues<TransferFunction> || std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Inserting after every equal key keeps equal paths in stored order.
        m_Container.clear();
        // The end hint makes each insertion cheap when the data arrives sorted; a key out of order
        // still lands in its right place through an ordinary search. The strings can be moved
        // because the stored list is dropped on return.
        for (auto& entry : stored.entries)
            m_Container.emplace_hint(m_Container.end(), std::move(entry.first), entry.second);
    }
}

template <typename TransferFunction>
void ResourceManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 1);
    TransferContainer(transfer);
    TransferField(transfer, "m_DependentAssets", m_DependentAssets);
    // Lookups search the records by binary search; data need not be sorted.
    // The remap pass changes IDs in place and leaves the order alone.
    if constexpr (kTransferReadsValues<TransferFunction>)
        SortDependencies();
}

VELTO_IMPLEMENT_TRANSFERS(ResourceManager)

void ResourceManager::SortDependencies()
{
    // Records with the same ID keep their stored order, and the binary search lands on the first
    // of them. The first stored record therefore counts, and later ones with its ID are not found.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ResourceManagerRecordLess);
}

ResourceManager::Range ResourceManager::GetPathRange(const core::string& path) const
{
    // Works on a copy because the path is const. "UI/Icon" becomes "ui/icon"; separators and bytes
    // outside A-Z stay as they are. Stored keys are not folded, so one holding capitals would
    // never match.
    core::string key(path);
    for (size_t i = 0; i < key.size(); ++i)
    {
        char& c = key[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return m_Container.equal_range(key);
}

const ResourceManagerDependency* ResourceManager::FindDependencies(InstanceID instanceID) const
{
    // Yields the first record whose ID is not below the wanted one, which may belong to another
    // object. With records 10, 20 and 30, asking for 25 lands on 30, and the equality test turns
    // that into null. The order must be the one SortDependencies makes.
    const auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                                        [](const ResourceManagerDependency& record, InstanceID wanted)
                                        { return record.m_Object.GetInstanceID() < wanted; });
    return found != m_DependentAssets.end() && found->m_Object.GetInstanceID() == instanceID ? &*found : nullptr;
}

void ResourceManager::PreloadDependencies(InstanceID instanceID)
{
    // Each pass has its own visited set, so the second walks the whole graph again, with the
    // scripts already asked for. The root itself is not resolved unless some record reached from
    // it lists it as a dependency.
    PreloadPass(instanceID, true);
    PreloadPass(instanceID, false);
}

namespace
{
// The class of a dependency without loading it: the live object's, else the
// one the persistent manager recorded for the ID.
const RuntimeClassInfo* ResourceDependencyClass(InstanceID instanceID)
{
    if (const Object* object = FindInstanceIDInMemory(instanceID))
        return object->GetClassInfo();
    PersistentManager* persistent = PersistentManagerInstance();
    return persistent != nullptr ? persistent->ClassOfInstanceID(instanceID) : nullptr;
}
} // namespace

void ResourceManager::PreloadPass(InstanceID root, bool scriptsOnly)
{
    // Depth-first as a recursive visit would go: each dependency is resolved,
    // then its own record is walked before the next dependency. Frames hold
    // record positions, not pointers, so nothing dangles while objects load.
    struct Frame
    {
        size_t record;
        size_t next;
    };
    std::set<InstanceID> visited;
    std::vector<Frame> stack;
    auto enter = [&](InstanceID id)
    {
        // An object without a record gets no frame, as there is nothing below it to walk. Marking
        // on entry ends cycles: with 1 -> 2 -> 1, object 1 is resolved as a dependency of 2 but
        // its record is not walked again.
        if (visited.count(id) != 0)
            return;
        const ResourceManagerDependency* record = FindDependencies(id);
        if (record == nullptr)
            return;
        visited.insert(id);
        stack.push_back({static_cast<size_t>(record - m_DependentAssets.data()), 0});
    };
    // If 1 depends on 2 and 3, and 2 depends on 4, the order of resolving is 2, 4, 3.
    enter(root);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        // Both bounds are read afresh on each turn, because resolving an object runs other code
        // between turns.
        if (frame.record >= m_DependentAssets.size() ||
            frame.next >= m_DependentAssets[frame.record].m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The position advances before enter() is called, since its push_back may move the stack
        // and leave the frame reference dangling. The reference must not be used after that call.
        const InstanceID dependency = m_DependentAssets[frame.record].m_Dependencies[frame.next++].GetInstanceID();
        // In the script pass other objects are passed over but still entered below, so a script
        // that hangs under a non-script is found without loading its parent.
        if (!scriptsOnly || ResourceDependencyClass(dependency) == MonoScript::GetClassInfoStatic())
            ResolveInstanceID(dependency);
        enter(dependency);
    }
}

ResourceManager* ResourceManagerInstance()
{
    // The cast is unchecked, so this slot must hold nothing but a ResourceManager; a null entry
    // passes through as null.
    return static_cast<ResourceManager*>(GetManagerFromTable(kResourceManagerSlot));
}
