/*
 * Loads, tracks and frees the precomputed GI data of systems and probe sets, keyed by hash. The
 * load calls fill map entries and list complete ones as newly loaded; CommitLoadedData then moves
 * those hashes to the loaded sets. The unload-unwanted calls compare only the loaded sets with
 * what is wanted, so data must be committed before they can drop it. Runtime material buffers are
 * built separately by EnsureDynamicMaterialBuffers, from a system whose core, material data and
 * input workspace are present, and are freed together with the rest of its data.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <cstring>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"

namespace
{
// Takes the pointer by reference and nulls it, so the owning field does not keep the address of a
// freed block. The tag matches the one used for the allocation.
template <typename T>
void FreeKitBlock(T*& block, const char* tag)
{
    GEO_FREE(block, tag);
    block = nullptr;
}

// A zero-filled kit block of the given size, or null.
void* NewKitBlock(uint64_t bytes, const char* tag)
{
    // The size arrives in 64 bits; one that does not fit size_t is refused here instead of being
    // cut short by the cast below.
    if (bytes == 0 || bytes > SIZE_MAX)
        return nullptr;
    void* block = GEO_ALIGNED_MALLOC(static_cast<size_t>(bytes), 16, tag);
    if (block != nullptr)
        std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

void UnloadUnwanted(const SortedHashSet& loaded, const SortedHashSet& wanted, EnlightenDataStore& store,
                    void (EnlightenDataStore::*unload)(const Hash128&))
{
    dynamic_array<Hash128> toAdd(kMemDefault);
    dynamic_array<Hash128> toRemove(kMemDefault);
    if (ComputeSetDifference(loaded, wanted, toAdd, toRemove) == 0)
        return;
    // The hashes to remove sit in an array of their own because each unload erases from the very
    // set that was compared.
    for (const Hash128& hash : toRemove)
        (store.*unload)(hash);
}
} // namespace

// Frees everything one system entry owns, both the data read from files and the buffers built at
// run time, and nulls each field as it goes. The map entry itself stays; erasing it is up to the
// caller.
void ReleaseRadiosityData(RadiosityData& data)
{
    Enlighten::ReleaseInputWorkspace(data.inputWorkspace);
    data.inputWorkspace = nullptr;
    Enlighten::ReleasePrecomputedVisibilityData(data.visibilityData);
    data.visibilityData = nullptr;
    Enlighten::ReleaseRadSystemCore(data.systemCore);
    data.systemCore = nullptr;
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(data.materialData);
    data.materialData = nullptr;
    if (data.rgbTexture != nullptr)
        data.rgbTexture->Release();
    data.rgbTexture = nullptr;
    ChartImage::Destroy(data.chartImage);
    data.chartImage = nullptr;
    FreeKitBlock(data.dynamicMaterialWorkspace, "DynamicMaterialWorkspace");
    FreeKitBlock(data.albedoBuffer, "AlbedoBuffer");
    FreeKitBlock(data.emissiveBuffer, "EmissiveBuffer");
    FreeKitBlock(data.albedoTextureData, "AlbedoTextureData");
    FreeKitBlock(data.emissiveTextureData, "EmissiveTextureData");
}

// Rebuilds all five buffers on every call, even when they exist, so pointers taken from these
// fields earlier become stale and previous contents are lost. Without its three inputs it returns
// false and leaves the old buffers alone. When one allocation fails, the blocks already made stay
// in the entry and are freed by the next call or by ReleaseRadiosityData.
bool EnsureDynamicMaterialBuffers(RadiosityData& data)
{
    if (data.systemCore == nullptr || data.materialData == nullptr || data.inputWorkspace == nullptr)
        return false;
    FreeKitBlock(data.dynamicMaterialWorkspace, "DynamicMaterialWorkspace");
    data.dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(
        data.materialData,
        NewKitBlock(Enlighten::CalcDynamicMaterialWorkspaceSize(data.materialData), "DynamicMaterialWorkspace"));
    FreeKitBlock(data.albedoBuffer, "AlbedoBuffer");
    data.albedoBuffer = Enlighten::CreateAlbedoBuffer(
        data.inputWorkspace, NewKitBlock(Enlighten::CalcAlbedoBufferSize(data.inputWorkspace), "AlbedoBuffer"));
    FreeKitBlock(data.emissiveBuffer, "EmissiveBuffer");
    data.emissiveBuffer = Enlighten::CreateEmissiveBuffer(
        data.inputWorkspace, NewKitBlock(Enlighten::CalcEmissiveBufferSize(data.inputWorkspace), "EmissiveBuffer"));

    int32_t width = 0;
    int32_t height = 0;
    Enlighten::GetTextureSize(data.systemCore, width, height);
    FreeKitBlock(data.albedoTextureData, "AlbedoTextureData");
    FreeKitBlock(data.emissiveTextureData, "EmissiveTextureData");
    // Four bytes per texel, multiplied in 64 bits: 64 x 32 gives 8192. An empty size gives 0, for
    // which NewKitBlock returns null, so the function reports false.
    const uint64_t bytes = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 4 : 0;
    data.albedoTextureData = static_cast<uint8_t*>(NewKitBlock(bytes, "AlbedoTextureData"));
    data.emissiveTextureData = static_cast<uint8_t*>(NewKitBlock(bytes, "EmissiveTextureData"));
    return data.dynamicMaterialWorkspace != nullptr && data.albedoBuffer != nullptr && data.emissiveBuffer != nullptr &&
           data.albedoTextureData != nullptr && data.emissiveTextureData != nullptr;
}

EnlightenDataStore::~EnlightenDataStore()
{
    UnloadAll();
}

bool EnlightenDataStore::LoadSystemData(const core::string& folder, const SortedHashSet& wanted)
{
    bool allLoaded = true;
    for (const Hash128& hash : wanted)
    {
        // A hash that already has an entry is not read again.
        if (m_RadiosityData.find(hash) != m_RadiosityData.end())
            continue;
        RadiosityData& data = m_RadiosityData[hash];
        // Every file is tried, so one log names all that are missing.
        bool ok = LoadInputWorkspaceFile(data.inputWorkspace, folder, hash, kGIPlatformDefault, false);
        // The load call stands to the left of && so that it runs even when an earlier file has
        // failed.
        ok = LoadVisibilityDataFile(data.visibilityData, folder, hash, false) && ok;
        ok = LoadSystemCoreData(folder, hash) && ok;
        // The core's failure may have removed the entry; look it up again.
        auto entry = m_RadiosityData.find(hash);
        if (entry != m_RadiosityData.end())
            ok = LoadClusterAlbedoWorkspaceFile(entry->second.materialData, folder, hash, false) && ok;
        else
            ok = false;
        if (!ok)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed loading Enlighten system data for hash: 0x%s",
                            Hash128ToString(hash).c_str());
            // Listed as loaded only when complete.
            m_NewlyLoadedSystems.Erase(hash);
            allLoaded = false;
        }
    }
    return allLoaded;
}

// Reads the core first and tries the two images only if that succeeded. If an image is missing,
// the whole entry goes, including the workspace and visibility data that LoadSystemData had put
// there, so references to the entry are dead after a false return. On success the hash is listed
// at once, and the caller takes it off the list again if another file failed.
bool EnlightenDataStore::LoadSystemCoreData(const core::string& folder, const Hash128& hash)
{
    RadiosityData& data = m_RadiosityData[hash];
    if (!LoadRadSystemCoreFile(data.systemCore, folder, hash, kGIPlatformDefault, false))
        return false;
    const bool rgb = LoadRgbxTextureFile(data.rgbTexture, folder, hash, false);
    // Both are read so that one failure does not hide the other's message.
    const bool chart = LoadChartImageFile(data.chartImage, folder, hash, false);
    if (!rgb || !chart)
    {
        UnloadSystemData(hash);
        return false;
    }
    m_NewlyLoadedSystems.Insert(hash);
    return true;
}

bool EnlightenDataStore::LoadProbeSetData(const core::string& folder, const SortedHashSet& wanted)
{
    bool allLoaded = true;
    for (const Hash128& hash : wanted)
    {
        if (m_ProbeSetData.find(hash) != m_ProbeSetData.end())
            continue;
        ProbeSetData& data = m_ProbeSetData[hash];
        if (!LoadRadProbeSetCoreFile(data.core, folder, hash, kGIPlatformDefault, false))
        {
            allLoaded = false;
            continue;
        }
        if (!LoadProbeSetPositionsFile(data.positions, folder, hash, false))
        {
            // A core without positions is not kept: the unload frees the core and removes the
            // entry, so a later call reads both files again.
            UnloadProbeSetData(hash);
            allLoaded = false;
            continue;
        }
        m_NewlyLoadedProbeSets.Insert(hash);
    }
    return allLoaded;
}

// Works for a hash in any state: present or not, committed or only newly loaded. The hash must not
// refer to the map's own key or an element of the two sets, since it is used again after each
// erase.
void EnlightenDataStore::UnloadSystemData(const Hash128& hash)
{
    auto entry = m_RadiosityData.find(hash);
    if (entry != m_RadiosityData.end())
    {
        ReleaseRadiosityData(entry->second);
        m_RadiosityData.erase(entry);
    }
    m_LoadedSystems.Erase(hash);
    m_NewlyLoadedSystems.Erase(hash);
}

void EnlightenDataStore::UnloadProbeSetData(const Hash128& hash)
{
    auto entry = m_ProbeSetData.find(hash);
    if (entry != m_ProbeSetData.end())
    {
        Enlighten::ReleaseRadProbeSetCore(entry->second.core);
        ProbeSetPositions::Destroy(entry->second.positions);
        m_ProbeSetData.erase(entry);
    }
    m_LoadedProbeSets.Erase(hash);
    m_NewlyLoadedProbeSets.Erase(hash);
}

void EnlightenDataStore::CommitLoadedData()
{
    // The merge has to come before the clear, or the new hashes would be lost. All four sets are
    // marked changed even if nothing was moved.
    m_LoadedSystems.InsertAll(m_NewlyLoadedSystems);
    m_NewlyLoadedSystems.Clear();
    m_LoadedProbeSets.InsertAll(m_NewlyLoadedProbeSets);
    m_NewlyLoadedProbeSets.Clear();
    m_LoadedSystems.MarkChanged();
    m_NewlyLoadedSystems.MarkChanged();
    m_LoadedProbeSets.MarkChanged();
    m_NewlyLoadedProbeSets.MarkChanged();
}

// Systems loaded but not yet committed are left alone, whether wanted or not, because only the
// loaded set is compared.
void EnlightenDataStore::UnloadUnwantedSystems(const SortedHashSet& wanted)
{
    UnloadUnwanted(m_LoadedSystems, wanted, *this, &EnlightenDataStore::UnloadSystemData);
}

void EnlightenDataStore::UnloadUnwantedProbeSets(const SortedHashSet& wanted)
{
    UnloadUnwanted(m_LoadedProbeSets, wanted, *this, &EnlightenDataStore::UnloadProbeSetData);
}

// Walks the maps and not the hash sets, so entries left by an incomplete load are freed too. It
// releases the data directly because UnloadSystemData and UnloadProbeSetData erase from the maps
// being iterated.
void EnlightenDataStore::UnloadAll()
{
    for (auto& [hash, data] : m_RadiosityData)
        ReleaseRadiosityData(data);
    m_RadiosityData.clear();
    for (auto& [hash, data] : m_ProbeSetData)
    {
        Enlighten::ReleaseRadProbeSetCore(data.core);
        ProbeSetPositions::Destroy(data.positions);
    }
    m_ProbeSetData.clear();
    m_LoadedSystems.Clear();
    m_NewlyLoadedSystems.Clear();
    m_LoadedProbeSets.Clear();
    m_NewlyLoadedProbeSets.Clear();
}

// Finds an entry as soon as it is in the map, committed or not, so some of its fields may be null.
// The pointer leads into the map and must not be used after that hash is unloaded.
RadiosityData* EnlightenDataStore::FindRadiosityData(const Hash128& hash)
{
    auto entry = m_RadiosityData.find(hash);
    return entry != m_RadiosityData.end() ? &entry->second : nullptr;
}

// The same rules hold here: the entry stays owned by the store, and the result is null for an
// unknown hash.
ProbeSetData* EnlightenDataStore::FindProbeSetData(const Hash128& hash)
{
    auto entry = m_ProbeSetData.find(hash);
    return entry != m_ProbeSetData.end() ? &entry->second : nullptr;
}
