#pragma once
// The precomputed GI data of every system and probe set the scene needs,
// keyed by hash. EnlightenDataStore loads a hash's files (through the GI data
// file loaders), tracks what was loaded since the last commit, unloads what
// is no longer wanted, and owns every object it loaded. A hash moves: absent
// → loaded and listed as newly loaded → committed into the loaded set →
// absent again. Only committed hashes are registered with the kit.
//
// A system whose "iws", "vis", "caw" or "rsc" data failed keeps its partial
// entry (so it is not read again while the entry exists) but is never listed
// as loaded; a failed "rgb" or "ecm" removes the whole entry.
//
// Everything is allocated through the kit allocator. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/GI/Enlighten/SortedHashSet.h"
#include "Runtime/core/Containers/EngineString.h"

struct ChartImage;
struct ProbeSetPositions;
namespace Geo
{
class GeoRGBXTexture;
}
namespace Enlighten
{
struct InputWorkspace;
struct PrecomputedVisibilityData;
struct RadSystemCore;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadProbeSetCore;
struct DynamicMaterialWorkspace;
struct AlbedoBuffer;
struct EmissiveBuffer;
} // namespace Enlighten

struct RadiosityData
{
    // From the data files.
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::PrecomputedVisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbTexture = nullptr;
    ChartImage* chartImage = nullptr;
    // Made on demand by EnsureDynamicMaterialBuffers.
    uint8_t* albedoTextureData = nullptr;   // width × height RGBA32
    uint8_t* emissiveTextureData = nullptr; // the same size
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
};

struct HashOrder
{
    bool operator()(const Hash128& a, const Hash128& b) const { return Hash128Less(a, b); }
};

// Frees every object of the entry and nulls its pointers.
void ReleaseRadiosityData(RadiosityData& data);
// Makes the material workspace, the two buffers and the two texture blocks
// (the core's albedo texture size, zero-filled). Needs the system core, the
// material data and the input workspace; false when one is missing or an
// allocation failed.
bool EnsureDynamicMaterialBuffers(RadiosityData& data);

class EnlightenDataStore
{
public:
    EnlightenDataStore() = default;
    ~EnlightenDataStore();
    EnlightenDataStore(const EnlightenDataStore&) = delete;
    EnlightenDataStore& operator=(const EnlightenDataStore&) = delete;

    // Reads every wanted hash that has no entry yet (ascending); true only
    // when all of them loaded completely. Logs "Failed loading Enlighten
    // system data for hash: 0x%s" for each one that did not.
    bool LoadSystemData(const core::string& folder, const SortedHashSet& wanted);
    bool LoadSystemCoreData(const core::string& folder, const Hash128& hash);
    bool LoadProbeSetData(const core::string& folder, const SortedHashSet& wanted);
    void UnloadSystemData(const Hash128& hash);
    void UnloadProbeSetData(const Hash128& hash);
    void CommitLoadedData();
    void UnloadUnwantedSystems(const SortedHashSet& wanted);
    void UnloadUnwantedProbeSets(const SortedHashSet& wanted);
    // Frees everything.
    void UnloadAll();

    const SortedHashSet& GetLoadedSystems() const { return m_LoadedSystems; }
    const SortedHashSet& GetNewlyLoadedSystems() const { return m_NewlyLoadedSystems; }
    const SortedHashSet& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    const SortedHashSet& GetNewlyLoadedProbeSets() const { return m_NewlyLoadedProbeSets; }
    RadiosityData* FindRadiosityData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);
    size_t GetRadiosityDataCount() const { return m_RadiosityData.size(); }

private:
    SortedHashSet m_LoadedSystems;
    SortedHashSet m_NewlyLoadedSystems;
    std::map<Hash128, RadiosityData, HashOrder> m_RadiosityData;
    SortedHashSet m_LoadedProbeSets;
    SortedHashSet m_NewlyLoadedProbeSets;
    std::map<Hash128, ProbeSetData, HashOrder> m_ProbeSetData;
};
