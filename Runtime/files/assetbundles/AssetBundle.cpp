#include "Runtime/files/assetbundles/AssetBundle.h"

#include <cstring>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(AssetBundle, "AssetBundle", "", AssetBundle::kClassID, kClassFlagsNone)

void RegisterAssetBundleClasses()
{
    AssetBundle::RegisterClass();
}

// ---- Stored forms ---------------------------------------------------------------

// The container's stored element and the container itself: a "map" holding an
// "Array" of "pair" {"first" string, "second" AssetInfo}.
struct AssetBundleStoredPair
{
    core::string first;
    AssetInfo second;
};
struct AssetBundleStoredMap
{
    std::vector<AssetBundleStoredPair> entries;
};
// The container of a version-1 bundle: paths straight to the assets.
struct AssetBundleLegacyPair
{
    core::string first;
    PPtr<Object> second;
};
struct AssetBundleLegacyMap
{
    std::vector<AssetBundleLegacyPair> entries;
};

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AssetInfo, "AssetInfo", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AssetBundleStoredPair, "pair", 24)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AssetBundleLegacyPair, "pair", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AssetBundleStoredMap, "map", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AssetBundleLegacyMap, "map", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AssetInfo& info)
{
    TransferField(transfer, "preloadIndex", info.preloadIndex);
    TransferField(transfer, "preloadSize", info.preloadSize);
    TransferField(transfer, "asset", info.asset);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AssetBundleStoredPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AssetBundleLegacyPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AssetBundleStoredMap& map)
{
    TransferArrayValue(transfer, map.entries);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AssetBundleLegacyMap& map)
{
    TransferArrayValue(transfer, map.entries);
}

// ---- The class ------------------------------------------------------------------

bool AssetBundlePathLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
    , m_PreloadTable(kMemDynamicArray)
{
    m_AssetIndex.set_empty_key(0);
    m_AssetIndex.set_deleted_key(-1);
    m_AssetClassIndex.set_empty_key(0);
    m_AssetClassIndex.set_deleted_key(-1);
    SetHideFlags(kDefaultHideFlags);
}

AssetBundle::~AssetBundle() = default;

void AssetBundle::SetDataFolder(const core::string& path, bool isCacheFolder)
{
    m_DataFolder = path;
    m_DataFolderIsCache = isCacheFolder;
}

bool AssetBundle::GetFirstArchiveNodeName(core::string& out) const
{
    if (m_Archive == nullptr || !m_Archive->IsDirectoryKnown() || m_Archive->GetNodes().size() == 0)
        return false;
    out = m_Archive->GetNodes()[0].path;
    return true;
}

void AssetBundle::RebuildLookups()
{
    m_NameWithoutExtensionIndex.clear();
    m_FileNameIndex.clear();
    // clear() shrinks a grown table back to the minimum size (clear_no_resize
    // would keep it) and keeps the marker keys the constructor set.
    m_AssetIndex.clear();
    m_AssetClassIndex.clear();

    dynamic_array<InstanceID> assets(kMemTempAlloc);
    assets.Reserve(m_Container.size());
    for (const auto& entry : m_Container)
    {
        const InstanceID assetID = entry.second.asset.GetInstanceID();
        assets.PushBack(assetID);
        const core::string fileName = GetLastPathComponent(entry.first);
        m_NameWithoutExtensionIndex.emplace(StripPathExtension(fileName), entry.second);
        m_FileNameIndex.emplace(fileName, entry.second);
        // 0 and -1 are the table's markers and name no asset.
        if (assetID != 0 && assetID != -1)
            m_AssetIndex.insert(std::make_pair(assetID, &entry.second));
    }

    dynamic_array<const RuntimeClassInfo*> classes(kMemTempAlloc);
    if (PersistentManager* manager = PersistentManagerInstance())
        manager->ClassesOfInstanceIDs(assets, classes);
    for (size_t i = 0; i < assets.size() && i < classes.size(); ++i)
    {
        if (assets[i] != 0 && assets[i] != -1)
            m_AssetClassIndex.insert(std::make_pair(assets[i], classes[i]));
    }
}

const AssetInfo* AssetBundle::FindAsset(InstanceID assetID) const
{
    auto found = m_AssetIndex.find(assetID);
    return found != m_AssetIndex.end() ? found->second : nullptr;
}

const RuntimeClassInfo* AssetBundle::FindAssetClass(InstanceID assetID) const
{
    auto found = m_AssetClassIndex.find(assetID);
    return found != m_AssetClassIndex.end() ? found->second : nullptr;
}

bool AssetBundle::AppendPreloadRange(InstanceID assetID, dynamic_array<InstanceID>& out) const
{
    if (assetID == 0 || assetID == -1)
        return false;
    const AssetInfo* info = FindAsset(assetID);
    if (info == nullptr)
        return false;
    const int64_t first = info->preloadIndex;
    const int64_t size = info->preloadSize;
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    if (size == 0)
        return true;
    if (first < 0 || size < 0 || first + size > tableSize)
    {
        VELTO_LOG_ERROR("AssetBundle '%s': preload range %lld..%lld of asset %d lies outside its preload table "
                        "(%lld entries)",
                        GetName(), static_cast<long long>(first), static_cast<long long>(first + size - 1), assetID,
                        static_cast<long long>(tableSize));
        return false;
    }
    for (int64_t i = first; i < first + size; ++i)
        out.PushBack(m_PreloadTable[static_cast<size_t>(i)].GetInstanceID());
    return true;
}

// ---- Transfers ------------------------------------------------------------------

template <typename TransferFunction>
void AssetBundle::TransferContainer(TransferFunction& transfer)
{
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    AssetBundleStoredMap stored;
    if constexpr (!kReads)
    {
        stored.entries.reserve(m_Container.size());
        for (const auto& entry : m_Container)
            stored.entries.push_back({entry.first, entry.second});
    }
    TransferField(transfer, "m_Container", stored);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        if (!transfer.DidReadLastField())
            return;
    }
    if constexpr (kReads || std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Inserting after every equal key keeps equal paths in stored order.
        m_Container.clear();
        for (auto& entry : stored.entries)
            m_Container.emplace_hint(m_Container.end(), std::move(entry.first), entry.second);
    }
}

template <typename TransferFunction>
void AssetBundle::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    TransferField(transfer, "m_PreloadTable", m_PreloadTable);
    TransferContainer(transfer);
    TransferField(transfer, "m_MainAsset", m_MainAsset);
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_RuntimeCompatibility", m_RuntimeCompatibility);
        TransferField(transfer, "m_AssetBundleName", m_AssetBundleName);
        TransferField(transfer, "m_Dependencies", m_Dependencies);
        TransferField(transfer, "m_IsStreamedSceneAssetBundle", m_IsStreamedSceneAssetBundle);
        TransferAlign(transfer);
    }
}

void AssetBundle::Transfer(DirectBinaryWrite& transfer)
{
    TransferFields(transfer);
}

void AssetBundle::Transfer(DirectBinaryRead& transfer)
{
    // A stored bundle without the stamp predates it.
    m_RuntimeCompatibility = 0;
    TransferFields(transfer);
    RebuildLookups();
}

void AssetBundle::Transfer(SwappedBinaryRead& transfer)
{
    m_RuntimeCompatibility = 0;
    TransferFields(transfer);
    RebuildLookups();
}

void AssetBundle::Transfer(IDRemapTransfer& transfer)
{
    TransferFields(transfer);
    RebuildLookups();
}

void AssetBundle::Transfer(TypeTreeBuilder& transfer)
{
    TransferObjectRoot(transfer, *this);
}

void AssetBundle::ReadLegacyFields(TolerantBinaryRead& transfer)
{
    if (transfer.IsVersion(1))
    {
        // The first layout mapped paths straight to assets and had no preload
        // table, name, dependencies or scene flag.
        AssetBundleLegacyMap container;
        TransferField(transfer, "m_Container", container);
        if (transfer.DidReadLastField())
        {
            m_Container.clear();
            for (auto& entry : container.entries)
            {
                AssetInfo info;
                info.asset = entry.second;
                m_Container.emplace_hint(m_Container.end(), std::move(entry.first), info);
            }
        }
        PPtr<Object> mainAsset;
        TransferField(transfer, "m_MainAsset", mainAsset);
        if (transfer.DidReadLastField())
        {
            m_MainAsset = AssetInfo();
            m_MainAsset.asset = mainAsset;
        }
        return;
    }
    TransferField(transfer, "m_PreloadTable", m_PreloadTable);
    TransferContainer(transfer);
    TransferField(transfer, "m_MainAsset", m_MainAsset);
    // The second layout stored a stamp that no longer means compatibility.
    if (!transfer.IsVersion(2))
        TransferField(transfer, "m_RuntimeCompatibility", m_RuntimeCompatibility);
    TransferField(transfer, "m_AssetBundleName", m_AssetBundleName);
    TransferField(transfer, "m_Dependencies", m_Dependencies);
    TransferField(transfer, "m_IsStreamedSceneAssetBundle", m_IsStreamedSceneAssetBundle);
}

void AssetBundle::Transfer(TolerantBinaryRead& transfer)
{
    m_RuntimeCompatibility = 0;
    BasicTypeConverter converter = nullptr;
    if (transfer.BeginField(kTypeNameBase, GetClassName(), &converter, kTolerantCompoundField) != 0)
    {
        Super::TransferFields(transfer);
        transfer.SetExpectedVersion(kVersion);
        m_RuntimeCompatibility = 0;
        ReadLegacyFields(transfer);
        transfer.EndField();
    }
    RebuildLookups();
}
