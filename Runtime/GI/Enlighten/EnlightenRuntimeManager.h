#pragma once
// The real-time GI runtime's state and the registration of GI systems and
// probe sets with the kit's update manager: the difference between what is
// registered and what is wanted is removed, then added (so a refresh that
// swaps one system for another never holds both), with the output textures,
// solution spaces and probe outputs the new ones write into, and the lookup
// maps kept in step. Systems are keyed by their radiosity hash; the kit
// names them by the GUID at the start of their system core.
//
// It is the module registry's GI interface while the module runs (installed
// by InstallEnlightenModule, which also puts Update in its player-loop slot).
// The update manager, and with it the kit's threads, exists only once a scene
// mapping asked for a GI system or probe set: a game without real-time GI
// pays one test a frame.
//
// Main thread only; the kit's worker executes the queued commands later.
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/enlighten/EnlightenUpdateManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"
#include "Runtime/Mono/IEnlighten.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/math/SphericalHarmonicsL2.h"

class AtlasedSystem;
class EnlightenSceneMapping;
class Light;
class SharedLightData;
class HLRTManager;
class Texture2D;
struct AtlasTextureSet;

// Registered hashes with the kit GUID of each, sorted and unique by hash; the
// content hash is taken over the hashes alone, so it equals that of a
// SortedHashSet of the same hashes.
class SortedHashMap
{
public:
    void Insert(const Hash128& hash, const Enlighten::GeoGuid& guid) { m_Entries[hash] = guid; }
    void Erase(const Hash128& hash) { m_Entries.erase(hash); }
    const Enlighten::GeoGuid* Find(const Hash128& hash) const;
    size_t Size() const { return m_Entries.size(); }
    Hash128 GetContentHash() const;
    const std::map<Hash128, Enlighten::GeoGuid, HashOrder>& Entries() const { return m_Entries; }

private:
    std::map<Hash128, Enlighten::GeoGuid, HashOrder> m_Entries;
};

struct RegisteredEntry
{
    Hash128 hash;
    Enlighten::GeoGuid guid;
};

// Wanted hashes that are not registered, and registered entries that are not
// wanted, both ascending; nothing when the content hashes agree.
struct HashSetDifference
{
    std::vector<Hash128> toAdd;
    std::vector<RegisteredEntry> toRemove;
};
size_t ComputeSetDifference(const SortedHashMap& registered, const SortedHashSet& wanted, HashSetDifference& result);

// The player-loop slot of the per-frame update: after the late-update
// phases, before the queued plug-in messages and rendering.
constexpr int kEnlightenUpdateSlot = 82;
// The largest emission value the kit's emissive buffers hold.
constexpr float kGIEmissiveFixedPointMaximum = 97.0f;

// A light as given to the kit: its key hashes everything about it that GI
// sees, so any such change is one removal and one addition.
struct GILightEntry
{
    Hash128 key;
    int32_t instanceID = 0;
};

// The inner angle of a spot light's cone, in radians, for its outer angle in
// degrees: 2·atan(0.71875·tan(angle / 2)).
float GetSpotInnerAngle(float spotAngleDegrees);
// The light's colour for the kit, bounce intensity applied: the final linear
// colour with linear intensities, else intensity × colour through the sRGB
// curve (above 1 it is c^2.2), alpha unconverted.
ColorRGBAf GetLightColor(const SharedLightData& light);
// The falloff table shared by point and spot lights.
void BuildGIFalloffTable(float table[Enlighten::kFalloffTableSize]);

// The albedo and emission render of one system's renderers into its albedo
// texture size (RGBA32, w × h); installed by the meta pass. Without one, a
// system's albedo cannot be rendered and it is not sent to the kit.
using GISystemAlbedoRenderer = bool (*)(const Enlighten::GeoGuid& systemGuid, bool emission, int32_t width,
                                        int32_t height, uint8_t* output);
void SetGISystemAlbedoRenderer(GISystemAlbedoRenderer renderer);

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

class EnlightenRuntimeManager final : public IEnlighten
{
public:
    static constexpr int32_t kProbeOutputBytes = 108;

    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();

    // The module's interface.
    bool SetRendererEmission(Renderer* renderer, const ColorRGBAf& colour) override;
    bool MarkRendererAlbedoDirty(int32_t rendererInstanceID) override;
    void LoadSceneGIData(const VeltoScene& scene) override;
    void UpdateFromSceneMapping(const core::string& folder) override { UpdateFromSceneMapping(folder, Options()); }
    void MarkAllSystemsAlbedoDirty() override;

    // Once a frame: albedo, environment and lights where they changed, the
    // worker properties, albedo updates, one kit update, the uploads of
    // finished atlases and the release of unused atlas sets.
    void Update();
    // Every system's input lighting converged and its atlas textures hold
    // uploaded output (the directionality texture only in directional mode).
    bool IsGIReady() const;
    // Options for the update manager the next refresh creates (tests).
    void SetUpdateManagerOptions(const Enlighten::UpdateManagerOptions& options)
    {
        m_Options = options;
        m_HasOptions = true;
    }
    uint32_t GetAlbedoUpdateCount() const { return m_AlbedoUpdateCount; }
    uint32_t GetOutputTextureUpdateCount() const { return m_OutputTextureUpdateCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const std::vector<GILightEntry>& GetLightSet() const { return m_LightSet; }
    const float* GetFalloffTable() const { return m_FalloffTable; }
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
    void* AcquireAtlasTextures(const Enlighten::GeoGuid& guid, AtlasedSystem& system, int32_t outputIndex);
    int32_t GetRowPitch(const Enlighten::GeoGuid& guid, int32_t outputIndex) const;
    Texture2D* GetOutputTexture(const Hash128& radiosityHash, int32_t textureIndex) const;

    // The main refresh: loads what the scene mapping wants from the folder
    // (an empty folder loads nothing new), registers it with the kit, commits
    // and unloads what is no longer wanted, hands the probe output to the
    // scene's light probes and publishes the atlas textures.
    void UpdateFromSceneMapping(const core::string& folder, const Enlighten::UpdateManagerOptions* options);
    // One texture triple per atlas of the mapping into the light-map
    // settings; a missing irradiance texture warns and reads as black.
    void PublishOutputTextures();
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
    const std::vector<Enlighten::GeoGuid>& GetPendingAlbedoRender() const { return m_PendingAlbedoRender; }
    const std::vector<Enlighten::GeoGuid>& GetPendingAlbedoUpload() const { return m_PendingAlbedoUpload; }
    dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() { return m_ProbeOutput; }
    // Frees the atlas sets nobody references any more, their textures first.
    void ReleaseUnusedAtlasTextureSets();
    int32_t GetOutputFormat() const { return m_OutputFormat; }

private:
    const Enlighten::UpdateManagerOptions* Options() const { return m_HasOptions ? &m_Options : nullptr; }
    void AddPendingAlbedoRender(const Enlighten::GeoGuid& guid);
    void AddPendingAlbedoUpload(const Enlighten::GeoGuid& guid);
    RadiosityData* FindSystemData(const Enlighten::GeoGuid& guid);
    void RenderPendingAlbedo(bool renderEmission);
    bool RenderSystemAlbedo(const Enlighten::GeoGuid& guid, bool renderEmission);
    bool IssueAlbedoUpdate(const Enlighten::GeoGuid& guid);
    // The points of one material (the renderer's instance hash) take the
    // colour (gamma) as their emission, without rendering the system again.
    bool FastEmissiveUpdate(const Hash128& material, RadiosityData& data, const ColorRGBAf& colour);
    void UpdateEnvironment();
    void UpdateLights();
    bool ConvertLight(const GILightEntry& entry, const SharedLightData& light);
    void ApplyWorkerProperties(bool force);
    // Uploads the atlas textures the kit filled and notes probe output
    // changes; true when either happened.
    bool UploadOutputs(bool& probesChanged);
    void AddRemoveSystems(const HashSetDifference& difference);
    void AddRemoveProbeSets(const HashSetDifference& difference, const ProbeSetMap& probeSets);
    bool AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetMap& probeSets);
    const EnlightenSceneMapping* GetSceneMapping() const;

    std::vector<Enlighten::GeoGuid> m_PendingAlbedoRender;
    std::vector<Enlighten::GeoGuid> m_PendingAlbedoUpload;
    EnlightenDataStore m_DataStore;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    std::map<Enlighten::GeoGuid, Hash128> m_SystemGuidToHash;
    std::map<Enlighten::GeoGuid, AtlasedSystem*> m_SystemsByGuid;
    std::map<Hash128, AtlasTextureSet*, HashOrder> m_AtlasTextureSets;
    std::map<Enlighten::GeoGuid, ProbeSetEntry> m_ProbeSetsByGuid;
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput{kMemDynamicArray};
    SortedHashMap m_RegisteredSystems;
    SortedHashMap m_RegisteredProbeSets;
    Enlighten::GeoGuid m_EnvironmentGuid;
    Hash128 m_LastEnvironmentHash;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    int32_t m_ProcessorCount = 1;
    int32_t m_OutputFormat = 22;
    int32_t m_LightmapsMode = 0;
    uint32_t m_AlbedoUpdateCount = 0;
    uint32_t m_OutputTextureUpdateCount = 0;
    uint64_t m_UpdateCount = 0;
    std::vector<GILightEntry> m_LightSet;
    Hash128 m_LightSetHash;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    float* m_FalloffTable = nullptr;
    Enlighten::UpdateManagerOptions m_Options;
    bool m_HasOptions = false;
};

// The running module's manager; null before start-up and after shutdown.
EnlightenRuntimeManager* GetEnlightenRuntime();
// Module start: the kit allocator, the manager as the registry's GI
// interface, the output-format callback and the per-frame update in its
// player-loop slot. Shutdown undoes all of it. Both are idempotent.
void InstallEnlightenModule();
void UninstallEnlightenModule();
// Puts start and shutdown on the module lifecycle lists (once).
void RegisterEnlightenModule();
// The player-loop function: the running manager's Update.
void EnlightenRuntimeUpdate();
// The output format textures get: 22 where the device samples RGB9e5.
int32_t GetGIOutputTextureFormat();
