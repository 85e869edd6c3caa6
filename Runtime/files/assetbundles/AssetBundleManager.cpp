/*
 * Keeps the tables that tell which loaded AssetBundle has a given name or scene, and works out
 * which objects must be loaded together. Registering and unregistering change the tables under the
 * write lock, and lookups read them under the read lock. The preload closure starts from some
 * instance IDs, follows bundles and their dependencies by name, and is then sorted into load order
 * with scripts first. The objects of finished requests are gathered separately from the pending
 * set. A single shared instance is made at runtime start or on first use.
 */
#include "Runtime/files/assetbundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/XxHash32.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Utilities/LazyStatic.h"
#include "Runtime/files/assetbundles/ArchiveMountPath.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/persistent/PersistentManager.h"

namespace
{
constexpr int32_t kAssetBundleManagerMonoScriptClassID = 115;

// constinit means that no constructor has to run for this holder at start-up, so the registration
// below can use it whatever the order of static initialisers.
constinit LazyStatic<AssetBundleManager> s_AssetBundleManager(kMemManager, 16);

const bool s_AssetBundleManagerRegistered = []
{
    s_AssetBundleManager.Register("AssetBundleManager", "AssetBundle", LazyStaticBase::kCreateAtRuntimeInit, 1);
    return true;
}();

char AssetBundleManagerLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool AssetBundleManagerEqualsIgnoringCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (AssetBundleManagerLowerAscii(a[i]) != AssetBundleManagerLowerAscii(b[i]))
            return false;
    }
    return true;
}

bool AssetBundleManagerStartsWithIgnoringCase(const core::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && AssetBundleManagerEqualsIgnoringCase(text.data(), prefix, length);
}

bool AssetBundleManagerEndsWithIgnoringCase(const core::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length &&
           AssetBundleManagerEqualsIgnoringCase(text.data() + text.size() - length, suffix, length);
}

core::string AssetBundleManagerSceneName(const core::string& path)
{
    // For "Assets/Levels/Arena.velto" this gives "Arena".
    return StripPathExtension(GetLastPathComponent(path));
}

// The build settings' form of a scene path: "Assets/" in front, ".velto" behind.
core::string AssetBundleManagerNormaliseScenePath(const core::string& text)
{
    // "Levels/Arena" becomes "Assets/Levels/Arena.velto". The tests ignore case and add only what
    // is absent, so "assets/x.VELTO" comes back unchanged.
    core::string path = text;
    if (!AssetBundleManagerStartsWithIgnoringCase(path, "Assets/"))
        path = core::string("Assets/") + path;
    if (!AssetBundleManagerEndsWithIgnoringCase(path, ".velto"))
        path += ".velto";
    return path;
}
} // namespace

size_t AssetBundleManager::SceneKeyHash::operator()(const core::string& key) const
{
    return ComputeXxHash32(key.data(), key.size(), kSceneHashSeed);
}

size_t AssetBundleManager::PendingRequestHash::operator()(const PendingAssetRequest* request) const
{
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(request) * 0x106689D45497FDB5ull);
}

// The hash tables need one key for unused slots and one for erased slots, set before the first
// insert. These values are reserved and must never be stored as real keys.
AssetBundleManager::AssetBundleManager()
{
    m_PendingRequests.set_empty_key(nullptr);
    m_PendingRequests.set_deleted_key(reinterpret_cast<PendingAssetRequest*>(~uintptr_t(0)));
    m_ScenesByPath.set_empty_key(core::string());
    m_ScenesByPath.set_deleted_key(core::string(kErasedSceneKey));
    m_ScenesByName.set_empty_key(core::string());
    m_ScenesByName.set_deleted_key(core::string(kErasedSceneKey));
}

AssetBundleManager::~AssetBundleManager() = default;

// The container's keys are the scene paths of a streamed scene bundle. Other bundles add nothing,
// so both callers can loop over the result without asking which kind they have.
void AssetBundleManager::ScenePathsOfBundle(const AssetBundle& bundle, std::vector<core::string>& out)
{
    if (!bundle.m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : bundle.m_Container)
        out.push_back(entry.first);
}

// An ordinary bundle goes into the sorted name table, where it replaces an older one of the same
// name. A streamed scene bundle is entered only by its scenes, so a dependency lookup by name does
// not find it. For scenes the first owner of a path stays, and the newcomer causes a warning.
void AssetBundleManager::RegisterBundle(AssetBundle& bundle)
{
    std::vector<core::string> scenePaths;
    ScenePathsOfBundle(bundle, scenePaths);
    WriteLockScope lock(m_Lock);
    if (!bundle.m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle.m_AssetBundleName.c_str();
        // lower_bound finds the place that keeps the table sorted: with "a" and "c" stored, "b"
        // goes in front of "c". FindBundleByNameUnlocked relies on this strcmp order.
        auto place = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
                                      [](const std::pair<SharedConstString, AssetBundle*>& entry, const char* key)
                                      { return std::strcmp(entry.first.c_str(), key) < 0; });
        if (place != m_BundlesByName.end() && std::strcmp(place->first.c_str(), name) == 0)
            place->second = &bundle;
        else
            m_BundlesByName.insert(place, std::make_pair(bundle.m_AssetBundleName, &bundle));
    }
    for (const core::string& path : scenePaths)
    {
        auto inserted = m_ScenesByPath.insert(std::make_pair(path, &bundle));
        if (inserted.second)
        {
            // An existing name keeps its bundle.
            m_ScenesByName.insert(std::make_pair(AssetBundleManagerSceneName(path), &bundle));
            continue;
        }
        VELTO_LOG_WARNING("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.",
                          path.c_str(), bundle.GetName(), inserted.first->second->GetName());
    }
}

// The bundle's name, container and scene flag must still be as they were at registration, since
// they are what finds its entries.
void AssetBundleManager::UnregisterBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    std::vector<core::string> scenePaths;
    ScenePathsOfBundle(*bundle, scenePaths);
    WriteLockScope lock(m_Lock);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle->m_AssetBundleName.c_str();
        auto found = std::find_if(m_BundlesByName.begin(), m_BundlesByName.end(),
                                  [name](const std::pair<SharedConstString, AssetBundle*>& entry)
                                  { return std::strcmp(entry.first.c_str(), name) == 0; });
        if (found != m_BundlesByName.end())
            m_BundlesByName.erase(found);
    }
    for (const core::string& path : scenePaths)
    {
        auto byPath = m_ScenesByPath.find(path);
        // Another bundle may own this path or name, because RegisterBundle leaves duplicates with
        // their first owner; only entries that point to this bundle are erased.
        if (byPath != m_ScenesByPath.end() && byPath->second == bundle)
            m_ScenesByPath.erase(byPath);
        auto byName = m_ScenesByName.find(AssetBundleManagerSceneName(path));
        if (byName != m_ScenesByName.end() && byName->second == bundle)
            m_ScenesByName.erase(byName);
    }
}

// The caller must hold m_Lock. The search may stop at a larger name, such as "c" when "b" is asked
// for, hence the final comparison.
AssetBundle* AssetBundleManager::FindBundleByNameUnlocked(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    auto place = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
                                  [](const std::pair<SharedConstString, AssetBundle*>& entry, const char* key)
                                  { return std::strcmp(entry.first.c_str(), key) < 0; });
    return place != m_BundlesByName.end() && std::strcmp(place->first.c_str(), name) == 0 ? place->second : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name)
{
    ReadLockScope lock(m_Lock);
    return FindBundleByNameUnlocked(name);
}

// Text without a slash is looked up as a scene name, other text as a path. For "Levels/Arena" the
// scene path is "Assets/Levels/Arena.velto" and the archive path ends in "BuildPlayer-Arena".
// False means that no bundle was found or that it gave no archive node; outScenePath may have been
// written even then.
bool AssetBundleManager::ResolveScenePath(const core::string& sceneNameOrPath, core::string& outScenePath,
                                          core::string& outArchivePath)
{
    core::string firstNode;
    bool hasNode = false;
    {
        ReadLockScope lock(m_Lock);
        AssetBundle* bundle = nullptr;
        if (std::strchr(sceneNameOrPath.c_str(), '/') == nullptr)
        {
            auto found = m_ScenesByName.find(sceneNameOrPath);
            if (found != m_ScenesByName.end())
            {
                bundle = found->second;
                // The name table holds no paths, so the bundle's container is searched for the
                // scene of that name.
                for (const auto& entry : bundle->m_Container)
                {
                    const core::string name = AssetBundleManagerSceneName(entry.first);
                    if (name.size() == sceneNameOrPath.size() &&
                        AssetBundleManagerEqualsIgnoringCase(name.data(), sceneNameOrPath.data(), name.size()))
                    {
                        outScenePath = entry.first;
                        break;
                    }
                }
            }
        }
        else
        {
            const bool complete = AssetBundleManagerStartsWithIgnoringCase(sceneNameOrPath, "Assets/") &&
                                  AssetBundleManagerEndsWithIgnoringCase(sceneNameOrPath, ".velto");
            auto found =
                m_ScenesByPath.find(complete ? sceneNameOrPath : AssetBundleManagerNormaliseScenePath(sceneNameOrPath));
            if (found != m_ScenesByPath.end())
            {
                outScenePath = found->first;
                bundle = found->second;
            }
        }
        // The node name is fetched while the lock still keeps the bundle registered; the string
        // work below needs no lock.
        if (bundle != nullptr)
            hasNode = bundle->GetFirstArchiveNodeName(firstNode);
    }
    if (!hasNode)
        return false;
    outArchivePath = AppendPathComponent(ArchiveMountPath(firstNode),
                                         core::string("BuildPlayer-") + AssetBundleManagerSceneName(sceneNameOrPath));
    return true;
}

// Asks the entry's own bundle first, then those named as dependencies, in their stored order. The
// first that knows the object appends its preload IDs to out; null means that none did. The single
// exit gives back the lock if it was taken here.
AssetBundle* AssetBundleManager::FindBundleOfAsset(const ClosureEntry& entry, dynamic_array<InstanceID>& out,
                                                   bool lockHeld)
{
    if (!lockHeld)
        m_Lock.ReadLock();
    AssetBundle* answer = nullptr;
    if (entry.bundle != nullptr && entry.bundle->AppendPreloadRange(entry.instanceID, out))
    {
        answer = entry.bundle;
    }
    else if (entry.dependencies != nullptr)
    {
        for (const SharedConstString& name : *entry.dependencies)
        {
            AssetBundle* dependency = FindBundleByNameUnlocked(name.c_str());
            if (dependency != nullptr && dependency->AppendPreloadRange(entry.instanceID, out))
            {
                answer = dependency;
                break;
            }
        }
    }
    if (!lockHeld)
        m_Lock.ReadUnlock();
    return answer;
}

// Walks depth first from the given IDs and replaces them with everything reached. Say 10 is not in
// memory and preloads 10, 20 and 30, of which 30 is in memory: 10 is skipped as visited, 20 is
// pushed for its own search, and 30 joins the result without being expanded. Pass lockHeld as true
// only when m_Lock is already held; otherwise FindBundleOfAsset takes it for each entry.
void AssetBundleManager::CollectPreloadClosure(AssetBundle* bundle, const std::vector<SharedConstString>& dependencies,
                                               dynamic_array<InstanceID>& instanceIDs, bool onlyScripts, bool lockHeld)
{
    std::set<InstanceID> visited;
    std::vector<ClosureEntry> stack;
    dynamic_array<InstanceID> found(kMemTempAlloc);

    auto seed =
        [&](const dynamic_array<InstanceID>& ids, AssetBundle* owner, const std::vector<SharedConstString>* names)
    {
        for (InstanceID id : ids)
        {
            // Each ID is handled once, which ends the walk even when bundles depend on each other
            // in a circle.
            if (!visited.insert(id).second)
                continue;
            bool live;
            {
                ObjectRegistryLockScope registry;
                live = FindInstanceIDInMemory(id) != nullptr;
            }
            if (!live)
                stack.push_back({id, owner, names});
        }
    };

    seed(instanceIDs, bundle, &dependencies);
    while (!stack.empty())
    {
        // Copied, because seed pushes onto the same stack and may move its elements.
        const ClosureEntry entry = stack.back();
        stack.pop_back();
        // The new IDs are resolved against the bundle that supplied them and its dependencies, not
        // those of the starting bundle.
        if (AssetBundle* owner = FindBundleOfAsset(entry, found, lockHeld))
            seed(found, owner, &owner->m_Dependencies);
        found.Resize(0);
    }

    instanceIDs.Resize(0);
    for (InstanceID id : visited)
        instanceIDs.PushBack(id);
    PutInLoadOrder(instanceIDs, onlyScripts);
}

// Scripts get rank -1 and so come first; within a rank, objects go by file index and then by
// identifier. A script in file 2 with identifier 5 gives (-1, 2, 5) and precedes an object with
// (0, 1, 9). Equal keys keep their incoming order, as the sort is stable.
void AssetBundleManager::PutInLoadOrder(dynamic_array<InstanceID>& instanceIDs, bool onlyScripts)
{
    dynamic_array<const RuntimeClassInfo*> classes(kMemTempAlloc);
    dynamic_array<SerializedObjectIdentifier> identifiers(kMemTempAlloc);
    if (PersistentManager* manager = PersistentManagerInstance())
        manager->ClassesAndIdentifiersOfInstanceIDs(instanceIDs, classes, identifiers);
    const RuntimeClassInfo* monoScript = FindClassByID(kAssetBundleManagerMonoScriptClassID);

    struct Keyed
    {
        int32_t rank;
        int32_t fileIndex;
        int64_t pathID;
        InstanceID instanceID;
    };
    std::vector<Keyed> kept;
    kept.reserve(instanceIDs.size());
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // Both arrays may be shorter than the ID list, and are empty without a persistent manager.
        // An object without a class counts as no script, so onlyScripts drops it.
        const RuntimeClassInfo* classInfo = i < classes.size() ? classes[i] : nullptr;
        const bool isScript = classInfo != nullptr && monoScript != nullptr && classInfo == monoScript;
        if (onlyScripts && !isScript)
            continue;
        const SerializedObjectIdentifier where = i < identifiers.size() ? identifiers[i] : SerializedObjectIdentifier();
        kept.push_back({isScript ? -1 : 0, where.serializedFileIndex, where.localIdentifierInFile, instanceIDs[i]});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Keyed& a, const Keyed& b)
                     { return std::tie(a.rank, a.fileIndex, a.pathID) < std::tie(b.rank, b.fileIndex, b.pathID); });
    instanceIDs.Resize(0);
    for (const Keyed& entry : kept)
        instanceIDs.PushBack(entry.instanceID);
}

void AssetBundleManager::CollectPendingRequestObjects(dynamic_array<InstanceID>& out)
{
    if (m_PendingRequests.empty())
        return;
    // The set removes IDs shared between requests: {5, 7} and {7, 9} append 5, 7 and 9. What out
    // already holds is kept and not compared.
    std::set<InstanceID> ids;
    {
        ReadLockScope lock(m_Lock);
        for (const PendingAssetRequest* request : m_PendingRequests)
        {
            if (!request->done)
                continue;
            ids.insert(request->assetIDs.begin(), request->assetIDs.end());
            ids.insert(request->dependencyIDs.begin(), request->dependencyIDs.end());
        }
    }
    for (InstanceID id : ids)
        out.PushBack(id);
}

AssetBundleManager& AssetBundleManagerInstance()
{
    (void)s_AssetBundleManagerRegistered;
    // Covers a call that comes before the registered creation at runtime start.
    if (s_AssetBundleManager.Get() == nullptr)
        LazyStatic<AssetBundleManager>::Create(&s_AssetBundleManager);
    return *s_AssetBundleManager.Get();
}

void DestroyAssetBundleManager()
{
    LazyStatic<AssetBundleManager>::Destroy(&s_AssetBundleManager);
}
