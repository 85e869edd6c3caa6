#pragma once
// AssetBundle: the table of contents of an asset-bundle archive. It names the
// asset paths the bundle holds, the object each path names and, for each asset,
// the range of its preload table that must be loaded together with it. At run
// time it also owns a reference to the archive that backs the bundle and the
// folder that holds the archive's data.
//
// Lookups: every transfer that changes the container (the reads and the remap)
// ends by rebuilding the name indexes, the asset index (pointing into the
// container) and the asset class index. They are rebuilt only while the bundle
// is read, before it is registered; afterwards the registry reads them under
// its read lock from the loading and main threads.
//
// Ownership: the bundle owns its tables, strings and folder path and one
// reference to the archive reader, which the unload releases (the destructor
// does not).
#include <cstdint>
#include <map>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/objects/DenseHashSupport.h"
#include "Runtime/objects/NamedObject.h"

class ArchiveStorageReader;

// One container entry's value: the asset and its range in the preload table.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;
};

// Container keys order byte by byte as unsigned characters, a prefix first;
// case counts.
struct AssetBundlePathLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

class AssetBundle : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 142;
    static constexpr int16_t kVersion = 3;
    static constexpr uint32_t kDefaultHideFlags = 61;

    using Container = std::multimap<core::string, AssetInfo, AssetBundlePathLess>;
    using NameIndex = std::multimap<core::string, AssetInfo, AssetBundlePathLess>;
    template <typename T>
    using IDIndex = google::dense_hash_map<int32_t, T, JenkinsIntHash, std::equal_to<int32_t>,
                                           DenseHashAllocator<std::pair<const int32_t, T>, kMemSTL>>;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;

    // Rebuilds the four lookup tables from the container.
    void RebuildLookups();

    // Appends the preload range of the asset to out: false (nothing appended)
    // when the asset is not in this bundle, or when its stored range does not
    // lie inside the preload table (logged, naming the bundle: the data comes
    // from outside). Callers hold the registry's read lock.
    bool AppendPreloadRange(InstanceID assetID, dynamic_array<InstanceID>& out) const;

    // The container entry of the asset (the first in key order); null when absent.
    const AssetInfo* FindAsset(InstanceID assetID) const;
    // The stored class of the asset without loading it; null when unknown.
    const RuntimeClassInfo* FindAssetClass(InstanceID assetID) const;
    const NameIndex& GetNameWithoutExtensionIndex() const { return m_NameWithoutExtensionIndex; }
    const NameIndex& GetFileNameIndex() const { return m_FileNameIndex; }

    // Run-time members: the archive (the bundle takes over one reference), the
    // folder holding its data and whether that is a cache folder.
    void SetArchive(ArchiveStorageReader* reader) { m_Archive = reader; }
    ArchiveStorageReader* GetArchive() const { return m_Archive; }
    void SetDataFolder(const core::string& path, bool isCacheFolder);
    const core::string& GetDataFolder() const { return m_DataFolder; }
    bool IsDataFolderCached() const { return m_DataFolderIsCache; }
    // The name of the archive's first node; false when there is no archive or
    // its directory is unknown or empty.
    bool GetFirstArchiveNodeName(core::string& out) const;

    dynamic_array<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility = 1;
    SharedConstString m_AssetBundleName;
    std::vector<SharedConstString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

private:
    template <typename TransferFunction>
    void TransferContainer(TransferFunction& transfer);
    void ReadLegacyFields(TolerantBinaryRead& transfer);

    ArchiveStorageReader* m_Archive = nullptr;
    core::string m_DataFolder;
    bool m_DataFolderIsCache = false;
    NameIndex m_NameWithoutExtensionIndex;
    NameIndex m_FileNameIndex;
    IDIndex<const AssetInfo*> m_AssetIndex;
    IDIndex<const RuntimeClassInfo*> m_AssetClassIndex;
};

// Registers the bundle class with the engine's class registry; the player's
// start-up calls it with the other engine classes, before any bundle loads.
void RegisterAssetBundleClasses();
