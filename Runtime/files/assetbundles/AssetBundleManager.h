#pragma once
// AssetBundleManager: the one registry of loaded asset bundles. It answers which
// bundle carries a bundle name (to search a bundle's dependencies), which bundle
// carries a scene and where that scene's files are mounted, and which objects
// must be loaded, in which order, before a set of objects can be read (the
// preload closure).
//
// Threads: registration and unregistration run on the main thread under the
// write lock; the scene lookup and the closure run on the loading or main
// thread under the read lock. A registered bundle's lookup tables do not
// change, so readers use them freely under the read lock.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <sparsehash/dense_hash_map>
#include <sparsehash/dense_hash_set>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/core/Threads/ReaderWriterLock.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/DenseHashSupport.h"

class AssetBundle;

// An asset request that still holds what it loaded: the unused-asset pass keeps
// those objects alive until the request is done with them.
struct PendingAssetRequest
{
    bool done = false;
    dynamic_array<InstanceID> assetIDs;
    dynamic_array<InstanceID> dependencyIDs;
};

class AssetBundleManager
{
public:
    // The scene tables hash with this seed.
    static constexpr uint32_t kSceneHashSeed = 0x8F37154Bu;
    // The scene tables' erased key: a text no path can equal.
    static constexpr const char* kErasedSceneKey = "/\\?%*:|\"<>";

    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Adds a freshly loaded bundle: by its name unless it holds scenes, and each
    // of a scene bundle's scene paths (a path another bundle registered first
    // keeps that bundle; logged as a warning).
    void RegisterBundle(AssetBundle& bundle);
    // Removes what the bundle registered; null does nothing.
    void UnregisterBundle(AssetBundle* bundle);
    // The non-scene bundle registered under that name; null when none.
    AssetBundle* FindBundleByName(const char* name);
    // The bundle carrying the scene named (no "/") or at the path, its scene path
    // and the archive path its files are mounted under. False for an unknown
    // scene or a bundle whose archive has no nodes; the out strings are then
    // left as they were, except a found scene path.
    bool ResolveScenePath(const core::string& sceneNameOrPath, core::string& outScenePath,
                          core::string& outArchivePath);
    // Replaces the IDs by everything to load for them, in load order: scripts
    // first, then by file index and path ID. Objects that are not live are
    // expanded by the preload range of the bundle that lists them (the given
    // bundle, else the first of the dependency names that does) and their
    // ranges' objects in turn by that bundle and its direct dependencies.
    void CollectPreloadClosure(AssetBundle* bundle, const std::vector<SharedConstString>& dependencies,
                               dynamic_array<InstanceID>& instanceIDs, bool onlyScripts, bool lockHeld);
    // Appends, ascending and without repeats, the IDs held by every done
    // pending asset request.
    void CollectPendingRequestObjects(dynamic_array<InstanceID>& out);

    ReaderWriterLock& GetLock() { return m_Lock; }
    size_t GetBundleCount() const { return m_BundlesByName.size(); }

    // The scene paths of a scene bundle: its container keys in order.
    static void ScenePathsOfBundle(const AssetBundle& bundle, std::vector<core::string>& out);

private:
    struct SceneKeyHash
    {
        size_t operator()(const core::string& key) const;
    };
    using SceneTable = google::dense_hash_map<core::string, AssetBundle*, SceneKeyHash, std::equal_to<core::string>,
                                              DenseHashAllocator<std::pair<const core::string, AssetBundle*>, kMemSTL>>;
    struct PendingRequestHash
    {
        size_t operator()(const PendingAssetRequest* request) const;
    };
    using PendingRequestSet =
        google::dense_hash_set<PendingAssetRequest*, PendingRequestHash, std::equal_to<PendingAssetRequest*>,
                               DenseHashAllocator<PendingAssetRequest*, kMemSTL>>;

    struct ClosureEntry
    {
        InstanceID instanceID;
        AssetBundle* bundle;
        const std::vector<SharedConstString>* dependencies;
    };
    // The bundle whose preload range covers the asset, with the range appended
    // to out; null when neither the bundle nor a dependency lists it.
    AssetBundle* FindBundleOfAsset(const ClosureEntry& entry, dynamic_array<InstanceID>& out, bool lockHeld);
    AssetBundle* FindBundleByNameUnlocked(const char* name) const;
    void PutInLoadOrder(dynamic_array<InstanceID>& instanceIDs, bool onlyScripts);

    std::vector<std::pair<SharedConstString, AssetBundle*>> m_BundlesByName;
    PendingRequestSet m_PendingRequests;
    SceneTable m_ScenesByPath;
    SceneTable m_ScenesByName;
    ReaderWriterLock m_Lock;
};

// The registry, made on first use (or by the runtime initialisation table) and
// destroyed by its clean-up.
AssetBundleManager& AssetBundleManagerInstance();
// Destroys the registry now (tests and shutdown); the next use makes a new one.
void DestroyAssetBundleManager();
