#pragma once
// The real-time GI runtime's state and the registration of GI systems and
// probe sets with the kit's update manager: the difference between what is
// registered and what is wanted is removed, then added (so a refresh that
// swaps one system for another never holds both), with the output textures,
// solution spaces and probe outputs the new ones write into, and the lookup
// maps kept in step. Systems are keyed by their radiosity hash; the kit
// names them by the GUID at the start of their system core.
//
// Not here yet: the per-frame update (albedo, lights, environment, uploads),
// the scene-mapping refresh and the publishing of light maps and probes; this
// object is not yet the module registry's GI interface.
//
// Main thread only; the kit's worker executes the queued commands later.
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/enlighten/EnlightenUpdateManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/math/SphericalHarmonicsL2.h"

class AtlasedSystem;
class EnlightenSceneMapping;
class HLRTManager;
class Texture2D;
struct AtlasTextureSet;

// Registered hashes with the kit GUID of each, sorted and unique by hash; the
// content hash is taken over the hashes alone, so it equals that of a
// SortedHashSet of the same hashes.
class SortedHashMap
{
public:
    void Insert(const Hash128& hash, const Enlighten::GeoId& guid) { m_Entries[hash] = guid; }
    void Erase(const Hash128& hash) { m_Entries.erase(hash); }
    const Enlighten::GeoId* Find(const Hash128& hash) const;
    size_t Size() const { return m_Entries.size(); }
    Hash128 GetContentHash() const;
    const std::map<Hash128, Enlighten::GeoId, HashOrder>& Entries() const { return m_Entries; }

private:
    std::map<Hash128, Enlighten::GeoId, HashOrder> m_Entries;
};

struct RegisteredEntry
{
    Hash128 hash;
    Enlighten::GeoId guid;
};

// Wanted hashes that are not registered, and registered entries that are not
// wanted, both ascending; nothing when the content hashes agree.
struct HashSetDifference
{
    std::vector<Hash128> toAdd;
    std::vector<RegisteredEntry> toRemove;
};
size_t ComputeSetDifference(const SortedHashMap& registered, const SortedHashSet& wanted, HashSetDifference& result);

struct ProbeSetEntry
{
    Enlighten::BaseProbeSet* probeSet = nullptr;
    int32_t lastOutputUpdate = 0;
};

// The folder of a scene's GI data: the scene's folder, then "GI", then the
// scene's file name without its extension ("Assets/Level1.x" gives
// "Assets/GI/Level1").
core::string MakeGIDataFolder(const core::string& scenePath);

// The output format GI textures use on this device: 22 (RGB9e5) where the
// device samples it, else 4 (RGBA32, RGBM encoded).
int32_t CurrentGIOutputFormat();
// The scene's light-map mode (combined directional without a scene).
int32_t CurrentGILightmapsMode();

class EnlightenRuntimeManager
{
public:
    static constexpr int32_t kProbeOutputBytes = 108;

    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // Builds the update manager when there is none and registers the data
    // store's loaded systems and probe sets. Options null for the kit's own
    // worker thread; tests pass immediate or recording modes.
    void CreateUpdateManager(const ProbeSetMap& probeSets, const Enlighten::UpdateManagerOptions* options = nullptr);
    // Unregisters everything (no unloading), flushes, stops and releases the
    // update manager.
    void DestroyUpdateManager();
    // Builds the update manager anew with the current worker count, output
    // format and light-map mode, sends the worker properties, and registers
    // the loaded systems and probe sets again; the environment is sent again
    // on the next update.
    void RecreateUpdateManager(const ProbeSetMap& probeSets, const Enlighten::UpdateManagerOptions* options = nullptr);
    // The worker count, output format or light-map mode differs from what
    // the update manager was built with.
    bool ConfigurationChanged() const;
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    int32_t GetLightmapsMode() const { return m_LightmapsMode; }
    const Hash128& GetLastEnvironmentHash() const { return m_LastEnvironmentHash; }

    void ApplySystems(const SortedHashSet& wanted, bool unloadRemoved);
    void ApplyProbeSets(const SortedHashSet& wanted, bool unloadRemoved, const ProbeSetMap& probeSets);
    void RegisterLoadedData(const ProbeSetMap& probeSets, const Enlighten::UpdateManagerOptions* options = nullptr);
    void UnregisterAll(bool unload);

    // The address of the system's first output texel in its atlas texture
    // (index 0 irradiance, 1 directionality); null when the system or its
    // atlas is not in the scene mapping or the texture cannot be built.
    void* AcquireAtlasTextures(const Enlighten::GeoId& guid, AtlasedSystem& system, int32_t outputIndex);
    int32_t GetRowPitch(const Enlighten::GeoId& guid, int32_t outputIndex) const;
    Texture2D* GetOutputTexture(const Hash128& radiosityHash, int32_t textureIndex) const;

    // The main refresh: loads what the scene mapping wants from the folder
    // (an empty folder loads nothing new), registers it with the kit, commits
    // and unloads what is no longer wanted, hands the probe output to the
    // scene's light probes and publishes the atlas textures.
    void UpdateFromSceneMapping(const core::string& folder, const Enlighten::UpdateManagerOptions* options = nullptr);
    // One texture triple per atlas of the mapping into the light-map
    // settings; a missing irradiance texture warns and reads as black.
    void PublishOutputTextures();
    // The renderer's system is rendered again; false when it has none.
    bool MarkRendererAlbedoDirty(int32_t rendererInstanceID);
    void MarkAllSystemsAlbedoDirty();
    // Unregisters and unloads everything, lets the kit apply the removals,
    // and frees every atlas texture set with its textures.
    void ClearAll();
    bool IsOutputFormat22() const { return m_OutputFormat == 22; }

    // Grows the probe output to count probes, zeroed.
    void ResizeProbeOutput(int32_t count);

    EnlightenDataStore& GetDataStore() { return m_DataStore; }
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    const SortedHashMap& GetRegisteredSystems() const { return m_RegisteredSystems; }
    const SortedHashMap& GetRegisteredProbeSets() const { return m_RegisteredProbeSets; }
    const std::map<Hash128, AtlasTextureSet*, HashOrder>& GetAtlasTextureSets() const { return m_AtlasTextureSets; }
    const std::vector<Enlighten::GeoId>& GetPendingAlbedoRender() const { return m_PendingAlbedoRender; }
    const std::vector<Enlighten::GeoId>& GetPendingAlbedoUpload() const { return m_PendingAlbedoUpload; }
    dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() { return m_ProbeOutput; }
    // Frees the atlas sets nobody references any more, their textures first.
    void ReleaseUnusedAtlasTextureSets();
    int32_t GetOutputFormat() const { return m_OutputFormat; }

private:
    void AddPendingAlbedoRender(const Enlighten::GeoId& guid);
    void AddRemoveSystems(const HashSetDifference& difference);
    void AddRemoveProbeSets(const HashSetDifference& difference, const ProbeSetMap& probeSets);
    bool AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetMap& probeSets);
    const EnlightenSceneMapping* GetSceneMapping() const;

    std::vector<Enlighten::GeoId> m_PendingAlbedoRender;
    std::vector<Enlighten::GeoId> m_PendingAlbedoUpload;
    EnlightenDataStore m_DataStore;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    std::map<Enlighten::GeoId, Hash128> m_SystemGuidToHash;
    std::map<Enlighten::GeoId, AtlasedSystem*> m_SystemsByGuid;
    std::map<Hash128, AtlasTextureSet*, HashOrder> m_AtlasTextureSets;
    std::map<Enlighten::GeoId, ProbeSetEntry> m_ProbeSetsByGuid;
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput{kMemDynamicArray};
    SortedHashMap m_RegisteredSystems;
    SortedHashMap m_RegisteredProbeSets;
    Enlighten::GeoId m_EnvironmentGuid;
    Hash128 m_LastEnvironmentHash;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    int32_t m_ProcessorCount = 1;
    int32_t m_OutputFormat = 22;
    int32_t m_LightmapsMode = 0;
};
