/*
 * Lists the loaded objects, marks what can be reached from the roots and deletes the rest. Run
 * fixes the order: FindLiveObjects fills m_Objects and marks the first roots, CreateObjectMapping
 * indexes the unmarked entries by instance ID, MarkObjects adds further roots and drains the
 * pending list, and DeleteObjects removes what stayed unmarked. Pending items and map values are
 * both indices into m_Objects, so that vector must not be reordered between listing and deletion.
 * Class markers are kept apart from the pass and stay registered across passes.
 */
#include "Runtime/files/loading/UnusedAssetCollector.h"

#include <algorithm>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"

namespace
{
// Marked but never followed: MonoScript, NetworkManager, ResourceManager,
// PreloadData, Texture, Texture2D, LowerResBlitTexture, Texture3D,
// Texture2DArray, CubemapArray, Cubemap, RenderTexture, AssetBundle, Mesh,
// TagManager. Classes of later modules take the rule once registered.
constexpr int32_t kUnusedAssetLeafClassIDs[] = {115, 77, 147, 150, 27, 28, 1480, 117, 187, 188, 89, 84, 142, 43, 78};
constexpr int32_t kUnusedAssetBundleClassID = 142;
constexpr int32_t kUnusedAssetBehaviourClassID = 114;
// MarkObjects looks at manager slots 0 to 24; a manager in a higher slot would not be marked from
// there.
constexpr int32_t kUnusedAssetGlobalManagerCount = 25;
constexpr size_t kUnusedAssetDeleteBatch = 256;

// A function-local static is built on first use, so a marker can be set even during static
// initialization of another module.
std::vector<std::pair<int32_t, UnusedAssetClassMarker>>& UnusedAssetClassMarkers()
{
    static std::vector<std::pair<int32_t, UnusedAssetClassMarker>> s_Markers;
    return s_Markers;
}

double UnusedAssetMs(uint64_t ticks)
{
    return static_cast<double>(TicksToNanoseconds(ticks)) / 1000000.0;
}

bool UnusedAssetDerives(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* base)
{
    // A class that is not registered resolves to null, and nothing derives from it, so its rule
    // simply does not apply.
    return classInfo != nullptr && base != nullptr && IsDerivedFrom(classInfo->m_TypeIndex, base);
}
} // namespace

void SetUnusedAssetClassMarker(int32_t classID, UnusedAssetClassMarker marker)
{
    auto& markers = UnusedAssetClassMarkers();
    auto found =
        std::find_if(markers.begin(), markers.end(), [&](const auto& entry) { return entry.first == classID; });
    // The old entry goes first, so a class ID has at most one marker and the lookup can stop at
    // its first match.
    if (found != markers.end())
        markers.erase(found);
    if (marker != nullptr)
        markers.emplace_back(classID, marker);
}

UnusedAssetClassMarker GetUnusedAssetClassMarker(int32_t classID)
{
    for (const auto& entry : UnusedAssetClassMarkers())
    {
        if (entry.first == classID)
            return entry.second;
    }
    return nullptr;
}

UnusedAssetCollectorState::UnusedAssetCollectorState(bool includeManagedReferences)
    : m_IncludeManagedReferences(includeManagedReferences)
{
}

InstanceID GenericSlowGarbageCollector::GenerateInstanceID(InstanceID instanceID, FieldMetaFlags /*metaFlags*/)
{
    m_Owner.MarkReachableInstanceID(instanceID);
    return instanceID;
}

// collectorFunctor keeps a reference to this very marker, so a copied or moved marker would still
// report to the old one.
UnusedAssetMarker::UnusedAssetMarker(UnusedAssetCollectorState& owner)
    : collector(&owner)
    , pending(kMemDynamicArray)
    , collectorFunctor(*this)
{
}

void UnusedAssetMarker::MarkReachableInstanceID(InstanceID instanceID)
{
    collector->MarkReachable(instanceID, *this);
}

void UnusedAssetCollectorState::ResolveClasses()
{
    m_LeafClasses.clear();
    // Unregistered IDs are skipped. The lookup is repeated in each run, so a class registered
    // since the last pass is picked up.
    for (int32_t classID : kUnusedAssetLeafClassIDs)
    {
        if (const RuntimeClassInfo* classInfo = FindClassByID(classID))
            m_LeafClasses.push_back(classInfo);
    }
    m_AssetBundleClass = FindClassByID(kUnusedAssetBundleClassID);
    m_BehaviourScriptClass = FindClassByID(kUnusedAssetBehaviourClassID);
    m_GameObjectClass = GameObject::GetClassInfoStatic();
    m_TransformClass = FindClassByID(4);
    m_ComponentClass = Velto::Component::GetClassInfoStatic();
}

const RuntimeClassInfo* UnusedAssetCollectorState::ClassOfEntry(const Entry& entry) const
{
    const TypeIndexTable& table = GetTypeIndexTable();
    // Only the low 29 bits are the type index; the flag bits above them would push it out of the
    // table's range. When the table has no class for the index, the object itself is asked.
    const uint32_t typeIndex = entry.bits & kTypeIndexMask;
    if (typeIndex < table.m_Count && table.m_Classes[typeIndex] != nullptr)
        return table.m_Classes[typeIndex];
    return entry.object->GetClassInfo();
}

bool UnusedAssetCollectorState::IsLeafClass(const RuntimeClassInfo* classInfo) const
{
    // Compares the exact class: one derived from a leaf is still traversed unless it is listed
    // itself, which is why the texture classes have separate IDs.
    return std::find(m_LeafClasses.begin(), m_LeafClasses.end(), classInfo) != m_LeafClasses.end();
}

// Marks by index and leaves m_Mapping alone, so it also works for the roots found before the map
// exists. A leaf gets its bit but no pending item: it survives, and its references are not
// visited.
void UnusedAssetCollectorState::MarkEntry(size_t index, UnusedAssetMarker& marker)
{
    Entry& entry = m_Objects[index];
    if ((entry.bits & kMarkedBit) != 0)
        return;
    entry.bits |= kMarkedBit;
    if (!IsLeafClass(ClassOfEntry(entry)))
        marker.pending.PushBack(static_cast<uint32_t>(index));
}

void UnusedAssetCollectorState::MarkReachable(InstanceID instanceID, UnusedAssetMarker& marker)
{
    if (instanceID == 0)
        return;
    // A miss means that the object is no candidate or is already marked. This also ends cycles: if
    // A and B refer to each other, A is out of the map when B is traversed, so the reference back
    // does nothing.
    auto found = m_Mapping.find(instanceID);
    if (found == m_Mapping.end())
        return;
    const size_t index = static_cast<size_t>(found->second);
    // Marked entries leave the map, so each is marked and pushed once.
    m_Mapping.erase(found);
    MarkEntry(index, marker);
}

void UnusedAssetCollectorState::FindLiveObjects(UnusedAssetMarker& marker)
{
    InstanceIDMap* map = GetInstanceIDMap();
    m_Objects.clear();
    if (map == nullptr)
        return;
    // Taken before any entry is dropped, so Run can compare it with the map's size after marking.
    m_LoadedBefore = map->size();
    m_Objects.reserve(map->size());
    for (const auto& live : *map)
    {
        Object* object = live.second;
        if (object == nullptr)
            continue;
        // Packs the type and the flags into one word: bits 0 to 28 hold the type index, bit 29
        // marked, bit 30 persistent and bit 31 do not unload. An object of type 5 that is
        // persistent starts as 5 plus bit 30.
        uint32_t bits = object->GetTypeIndex() & kTypeIndexMask;
        if (object->IsPersistent())
            bits |= kPersistentBit;
        if ((object->GetHideFlags() & 32u) != 0)
            bits |= kDoNotUnloadBit;
        m_Objects.push_back({object, bits});
    }

    std::vector<size_t> roots;
    size_t i = 0;
    while (i < m_Objects.size())
    {
        const Entry& entry = m_Objects[i];
        const RuntimeClassInfo* classInfo = ClassOfEntry(entry);
        const bool doNotUnload = (entry.bits & kDoNotUnloadBit) != 0;
        bool remove = false;
        bool root = false;
        if (UnusedAssetDerives(classInfo, m_AssetBundleClass))
        {
            // Leaving the candidate list means the pass neither deletes the object nor follows it,
            // and a reference to it is ignored.
            remove = true;
        }
        else if ((entry.bits & kPersistentBit) != 0)
        {
            // A persistent object, components and game objects included, is a root only through
            // its hide flag; otherwise something has to reach it.
            root = doNotUnload;
        }
        else if (UnusedAssetDerives(classInfo, m_GameObjectClass) || UnusedAssetDerives(classInfo, m_TransformClass))
        {
            // Run-time game objects and transforms are left alone; the other components of the
            // scene serve as roots in their own right.
            remove = true;
        }
        else if (UnusedAssetDerives(classInfo, m_BehaviourScriptClass) &&
                 UnusedAssetDerives(classInfo, m_ComponentClass))
        {
            // A behaviour on a game object belongs to a scene; one without is an
            // asset like any other.
            const Velto::Component* behaviour = static_cast<const Velto::Component*>(entry.object);
            root = behaviour->GetGameObject() != nullptr || doNotUnload;
        }
        else
        {
            // A run-time object that is neither a component nor flagged, such as a material made
            // in code, is collected like an asset when nothing reaches it.
            root = UnusedAssetDerives(classInfo, m_ComponentClass) || doNotUnload;
        }
        if (remove)
        {
            // The last entry fills the gap and i stays, so the moved entry is examined next:
            // removing B from A B C D gives A D C with D at i. Stored root indices are all below
            // i, so no removal moves them.
            m_Objects[i] = m_Objects.back();
            m_Objects.pop_back();
            continue;
        }
        if (root)
            roots.push_back(i);
        ++i;
    }
    for (size_t index : roots)
        MarkEntry(index, marker);
    marker.rootsProcessed = static_cast<int32_t>(roots.size());
}

// Leaves the marked roots out, so a later reference to one finds nothing and does not push it
// again. Must follow FindLiveObjects, whose removals change the indices stored here.
void UnusedAssetCollectorState::CreateObjectMapping()
{
    m_Mapping = InstanceIDHashMap<int32_t>(m_Objects.size() * 2);
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        if ((m_Objects[i].bits & kMarkedBit) == 0)
            m_Mapping.insert(std::make_pair(m_Objects[i].object->GetInstanceID(), static_cast<int32_t>(i)));
    }
}

// Marks what one object refers to, using the first case that fits: game object, behaviour with
// script references, class marker, then the generic transfer. An object handled by an earlier case
// does not reach the generic visit.
void UnusedAssetCollectorState::Traverse(const Entry& entry, UnusedAssetMarker& marker)
{
    Object* object = entry.object;
    const RuntimeClassInfo* classInfo = ClassOfEntry(entry);
    const bool persistent = (entry.bits & kPersistentBit) != 0;
    if (classInfo == m_GameObjectClass)
    {
        if (!persistent)
            return;
        const GameObject* gameObject = static_cast<const GameObject*>(object);
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            // Keeps the components of a reached persistent game object together with it.
            if (const Velto::Component* component = gameObject->GetComponentAtIndex(i))
                MarkReachable(component->GetInstanceID(), marker);
        }
        return;
    }
    if (m_IncludeManagedReferences && UnusedAssetDerives(classInfo, m_BehaviourScriptClass) &&
        UnusedAssetDerives(classInfo, m_ComponentClass))
    {
        const Velto::Component* behaviour = static_cast<const Velto::Component*>(object);
        // Reaching one component keeps its game object, whose own traversal then marks the sibling
        // components.
        if (persistent)
            MarkReachable(behaviour->GetGameObjectInstanceID(), marker);
        LoadingScriptServiceSlot().Get().MarkBehaviourScriptReferences(*object, marker);
        return;
    }
    if (UnusedAssetClassMarker classMarker =
            classInfo != nullptr ? GetUnusedAssetClassMarker(classInfo->m_ClassID) : nullptr)
    {
        if (persistent && UnusedAssetDerives(classInfo, m_ComponentClass))
            MarkReachable(static_cast<const Velto::Component*>(object)->GetGameObjectInstanceID(), marker);
        classMarker(*object, marker);
        return;
    }
    // The transfer hands each reference it visits to collectorFunctor, which calls MarkReachable
    // and returns the same ID.
    IDRemapTransfer transfer(kTransferNoOptions, false);
    transfer.SetGenerateIDFunctor(&marker.collectorFunctor);
    object->Transfer(transfer);
}

// Needs the finished map, since all marking here goes through MarkReachable. The sources before
// the loop only mark and queue; the loop then follows the references, including those of the roots
// queued by FindLiveObjects.
void UnusedAssetCollectorState::MarkObjects(UnusedAssetMarker& marker)
{
    for (int32_t slot = 0; slot < kUnusedAssetGlobalManagerCount; ++slot)
    {
        if (GameManager* manager = GetManagerFromTable(slot))
            MarkReachable(static_cast<Object*>(manager)->GetInstanceID(), marker);
    }
    dynamic_array<InstanceID> requested(kMemTempAlloc);
    AssetBundleManagerInstance().CollectPendingRequestObjects(requested);
    for (InstanceID id : requested)
        MarkReachable(id, marker);
    if (m_IncludeManagedReferences)
        EngineObjectServiceSlot().Get().MarkScriptReferences(marker);
    // Called before the loop starts, so objects reported by the callbacks are traversed too.
    GetEngineCallbacks().UnusedAssetsMarked.Invoke(&marker);
    const uint64_t start = GetTicks();
    while (!marker.pending.empty())
    {
        const uint32_t index = marker.pending.back();
        // Popped before Traverse, which pushes onto the same list. Using a list instead of
        // recursion keeps a long chain of references from deepening the call stack.
        marker.pending.PopBack();
        Traverse(m_Objects[index], marker);
    }
    // Milliseconds divided by 1000 give seconds: 2,500,000 ns are 2.5 ms and add 0.0025.
    marker.markSeconds += static_cast<float>(UnusedAssetMs(GetTicks() - start) / 1000.0);
}

void UnusedAssetCollectorState::DeleteObjects()
{
    dynamic_array<InstanceID> unmarked(kMemTempAlloc);
    for (const Entry& entry : m_Objects)
    {
        if ((entry.bits & kMarkedBit) == 0)
            unmarked.PushBack(entry.object->GetInstanceID());
    }
    // From here on only IDs are used, since the entries' pointers go stale as objects are
    // destroyed.
    m_Objects.clear();
    if (m_BehaviourScriptClass != nullptr)
    {
        // Script instances are released for all doomed behaviours before the first deletion, while
        // the objects can still be looked up.
        for (InstanceID id : unmarked)
        {
            Object* object = FindInstanceIDInMemory(id);
            if (object != nullptr && IsDerivedFrom(object->GetTypeIndex(), m_BehaviourScriptClass))
                LoadingScriptServiceSlot().Get().ReleaseScriptInstance(*object);
        }
    }
    IEngineObjectService& services = EngineObjectServiceSlot().Get();
    for (size_t first = 0; first < unmarked.size(); first += kUnusedAssetDeleteBatch)
    {
        // The last batch takes the remainder: 300 IDs are handed over as 256 and then 44.
        const size_t count = std::min(kUnusedAssetDeleteBatch, unmarked.size() - first);
        if (services.DeleteObjectsByInstanceID(unmarked.data() + first, static_cast<int32_t>(count)))
            continue;
        // Without the deletion thread the objects go here, each looked up again:
        // a destruction may take others with it.
        for (size_t i = first; i < first + count; ++i)
        {
            if (Object* object = FindInstanceIDInMemory(unmarked[i]))
                DestroyObject(object);
        }
    }
}

void UnusedAssetCollectorState::Run()
{
    ResolveClasses();
    UnusedAssetMarker marker(*this);
    const uint64_t start = GetTicks();
    FindLiveObjects(marker);
    const uint64_t found = GetTicks();
    CreateObjectMapping();
    const uint64_t mapped = GetTicks();
    // A candidate is pushed at most once, so the number of entries bounds the list.
    marker.pending.Reserve(m_Objects.size());
    MarkObjects(marker);
    const uint64_t marked = GetTicks();
    InstanceIDMap* map = GetInstanceIDMap();
    // Has to come before DeleteObjects, which changes the count itself. The error does not stop
    // the pass.
    if (map != nullptr && map->size() != m_LoadedBefore)
        VELTO_LOG_ERROR("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                        "crashes.");
    DeleteObjects();
    const uint64_t deleted = GetTicks();
    // Its values index m_Objects, which DeleteObjects has emptied.
    m_Mapping.clear();

    const size_t after = map != nullptr ? map->size() : 0;
    m_LoadedAfter = static_cast<int32_t>(after);
    // Subtracted as signed 64-bit values, so growth gives a negative count instead of wrapping:
    // 100 before and 103 after is -3.
    m_Unloaded = static_cast<int32_t>(static_cast<int64_t>(m_LoadedBefore) - static_cast<int64_t>(after));
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", m_Unloaded,
                  m_LoadedAfter);
    ConsolePrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
                  "%f ms)\n\n",
                  UnusedAssetMs(deleted - start), UnusedAssetMs(found - start), UnusedAssetMs(mapped - found),
                  UnusedAssetMs(marked - mapped), UnusedAssetMs(deleted - marked));
}

void UnloadUnusedAssets(bool includeManagedReferences)
{
    UnusedAssetCollectorState collector(includeManagedReferences);
    collector.Run();
}
