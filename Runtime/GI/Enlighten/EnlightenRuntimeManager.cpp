/*
 * Keeps the Enlighten kit's update manager in step with the scene. When a scene's GI data loads,
 * the systems and probe sets named by the scene mapping are compared with the registered ones, and
 * the differences are added or removed. On each frame Update sends the kit changed albedo,
 * emission, environment, lights and settings, lets it run, and uploads the textures it wrote into.
 * The kit's worker reads the loaded data and writes straight into atlas textures and the probe
 * array, so its commands are flushed before such memory is freed or resized. The module functions
 * at the end create the single runtime, hook it into the player loop and take it down again.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/GITextureViewer.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/Enlighten/VeltoGPUTextureUpdater.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/MetaPass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/math/Color.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/services/BuildSettings.h"

namespace
{
// A kit GUID and a runtime hash are the same 16 bytes, copied without reordering. A system's GUID
// is its input system hash, which is how the scene mapping finds it.
Hash128 RuntimeHashOfGuid(const Enlighten::GeoGuid& guid)
{
    Hash128 hash;
    std::memcpy(&hash, guid.bytes, sizeof(hash));
    return hash;
}

std::string GuidText(const Enlighten::GeoGuid& guid)
{
    return HexOf16Bytes(guid.bytes).c_str();
}

// Texture sets keep instance IDs, not pointers, so a texture that has been destroyed shows up here
// as null and can be built again.
Texture2D* ResolveAtlasTexture(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<Texture2D>(ResolveInstanceID(instanceID)) : nullptr;
}

TextureFormat AtlasFormatOf(const Texture2D& texture)
{
    return static_cast<TextureFormat>(texture.GetTextureFormat());
}

GISystemAlbedoRenderer s_AlbedoRenderer = nullptr;

bool RealtimeLightmapsEnabled()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps;
}

// Orders by key alone. The instance ID takes no part, so the set operations in UpdateLights treat
// entries with equal keys as the same light.
bool GILightEntryLess(const GILightEntry& a, const GILightEntry& b)
{
    return Hash128Less(a.key, b.key);
}

// Each key is hashed on top of the result so far, which makes the order count: the set must be
// sorted first. An empty set gives the default hash, the value m_LightSetHash is reset to, so "no
// lights" after a reset counts as unchanged.
Hash128 LightSetContentHash(const std::vector<GILightEntry>& set)
{
    Hash128 running;
    for (const GILightEntry& entry : set)
        SpookyHashV2(&entry.key, sizeof(Hash128), running);
    return running;
}

Enlighten::GeoGuid GuidOfHash(const Hash128& hash)
{
    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, &hash, sizeof(guid.bytes));
    return guid;
}

void CopyVector(const Vector3f& value, float out[3])
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}
} // namespace

void SetGISystemAlbedoRenderer(GISystemAlbedoRenderer renderer)
{
    s_AlbedoRenderer = renderer;
}

float GetSpotInnerAngle(float spotAngleDegrees)
{
    constexpr float kPi = 3.14159265358979f;
    return 2.0f * std::atan(0.71875f * std::tan(spotAngleDegrees * kPi / 360.0f));
}

// With linear intensities the light's final colour is only scaled by the bounce factor. Otherwise,
// or without graphics settings, intensity and bounce multiply the gamma colour first and the
// product is converted, so both act through the gamma curve. Alpha is scaled but not converted.
ColorRGBAf GetLightColor(const SharedLightData& light)
{
    const float bounce = light.bounceIntensity;
    const GraphicsSettings* graphics = GetGraphicsSettings();
    if (graphics != nullptr && graphics->m_LightsUseLinearIntensity)
        return ColorRGBAf(light.finalColor.r * bounce, light.finalColor.g * bounce, light.finalColor.b * bounce,
                          light.finalColor.a * bounce);
    const float scale = light.intensity * bounce;
    return ColorRGBAf(GammaToLinearChannel(scale * light.color.r), GammaToLinearChannel(scale * light.color.g),
                      GammaToLinearChannel(scale * light.color.b), scale * light.color.a);
}

// Entries 0 and 1 are 0, entries 2 to 14 sample the attenuation curve, and entries after those
// stay 1. The table must have room for at least 15 entries. The curve takes a squared distance:
// step 6 is 0.25, so entry 8 is the curve at 0.0625.
void BuildGIFalloffTable(float table[Enlighten::kFalloffTableSize])
{
    static constexpr float kSteps[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f,
                                         0.2857143f,  0.25f,       0.21821789f, 0.18898223f, 0.1611646f,
                                         0.13363062f, 0.10482848f, 0.07142857f};
    for (int32_t i = 0; i < Enlighten::kFalloffTableSize; ++i)
        table[i] = 1.0f;
    table[0] = 0.0f;
    table[1] = 0.0f;
    for (int32_t i = 0; i < 13; ++i)
        table[2 + i] = LightAttenuationCurve(kSteps[i] * kSteps[i]);
}

// Points into the map's own entry, so the result must not be used after that hash is erased.
const Enlighten::GeoGuid* SortedHashMap::Find(const Hash128& hash) const
{
    auto found = m_Entries.find(hash);
    return found != m_Entries.end() ? &found->second : nullptr;
}

// Hashes the keys and leaves the GUIDs out, because the result is compared with the content hash
// of a SortedHashSet, which holds hashes alone.
Hash128 SortedHashMap::GetContentHash() const
{
    Hash128 running;
    for (const auto& [hash, guid] : m_Entries)
        SpookyHashV2(&hash, sizeof(Hash128), running);
    return running;
}

// Walks both sorted sequences once, side by side. With A < B < C, registered {A, C} and wanted {B,
// C}, A goes to toRemove, B to toAdd, C is passed over, and the answer is 2. Equal content hashes
// end it at once with both lists empty. Both inputs must be in Hash128Less order, or entries
// present in both would be reported as changes.
size_t ComputeSetDifference(const SortedHashMap& registered, const SortedHashSet& wanted, HashSetDifference& result)
{
    result.toAdd.clear();
    result.toRemove.clear();
    if (registered.GetContentHash() == wanted.GetContentHash())
        return 0;
    auto r = registered.Entries().begin();
    const Hash128* w = wanted.begin();
    while (r != registered.Entries().end() || w != wanted.end())
    {
        if (w == wanted.end() || (r != registered.Entries().end() && Hash128Less(r->first, *w)))
        {
            // The GUID is copied along with the hash: the registered entry is erased during the
            // removal, and the later steps still need both.
            result.toRemove.push_back({r->first, r->second});
            ++r;
        }
        else if (r == registered.Entries().end() || Hash128Less(*w, r->first))
            result.toAdd.push_back(*w++);
        else
        {
            ++r;
            ++w;
        }
    }
    return result.toAdd.size() + result.toRemove.size();
}

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_ProcessorCount(ProcessorCount())
{
    // ApplyWorkerProperties leaves mode 2 behind, so starting with 1 guarantees that its first
    // check finds a difference and sends the record.
    m_WorkerProperties.m_Mode = 1;
    m_WorkerProperties.m_IndirectOutputScale = 1.0f;
    m_WorkerProperties.m_BounceScale = 0.9f;
    m_WorkerProperties.m_TemporalCoherenceThreshold = 1.0f;
    m_WorkerProperties.m_ConvergenceFraction = 0.0625f;
    m_WorkerProperties.m_ProbeScale = 1.0f;
    m_WorkerProperties.m_ProbeBias = 0.0f;
    m_WorkerProperties.m_Flags = 0x78;
    // The environment's fixed GUID: the words {0, 8}.
    m_EnvironmentGuid.bytes[8] = 8;
}

// The order matters. The light probes let go of m_ProbeOutput first, since that array dies with
// this object. ClearAll needs the manager to carry out the removals. The environment buffer and
// the falloff table were handed to the kit by pointer, so they are freed after the worker thread
// has stopped.
EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    if (LightProbes* probes = GetLightProbes())
        probes->SetRealtimeProbeData(nullptr, 0);
    ClearAll();
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommand();
        m_UpdateManager->StopWorkerThread();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    m_DataStore.UnloadAll();
    if (m_EnvironmentBuffer != nullptr)
        VELTO_FREE(kMemGI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    delete[] m_FalloffTable;
    m_FalloffTable = nullptr;
}

// Returns the runtime to an empty state but keeps the update manager. UnregisterAll unloads the
// data of registered systems, so data that never got that far has to be found and unloaded
// separately.
void EnlightenRuntimeManager::ClearAll()
{
    // Data the kit does not hold (never registered, or refused) goes first.
    std::vector<Hash128> unheld;
    // Collected into a list first, because unloading changes the set this loop walks.
    for (const Hash128& hash : m_DataStore.GetLoadedSystems())
    {
        const Enlighten::GeoGuid* guid = m_RegisteredSystems.Find(hash);
        if (guid == nullptr || m_UpdateManager == nullptr || !m_UpdateManager->HasSystem(*guid))
            unheld.push_back(hash);
    }
    for (const Hash128& hash : unheld)
        m_DataStore.UnloadSystemData(hash);
    UnregisterAll(true);
    if (m_UpdateManager != nullptr)
    {
        // Carries out the queued removals now, so that no system still writes into the atlas
        // textures released below.
        m_UpdateManager->Update();
        m_UpdateManager->FlushCommand();
    }
    m_PendingAlbedoRender.clear();
    m_PendingAlbedoUpload.clear();
    for (auto& [hash, set] : m_AtlasTextureSets)
    {
        // Every system is gone, so nothing references the sets any more.
        set->referenceCount = 0;
        ReleaseAtlasTextures(*set);
        FreeAtlasTextureSet(set);
    }
    m_AtlasTextureSets.clear();
    m_LightSet.clear();
    m_LightSetHash = Hash128();
    m_LastEnvironmentHash = Hash128();
}

// The result points into the lightmap settings, so it is fetched anew for each use and not stored.
// Null without settings.
const EnlightenSceneMapping* EnlightenRuntimeManager::GetSceneMapping() const
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// 22 selects the RGB9e5 path wherever m_OutputFormat is compared with it; 4 leads to the RGBA
// alternatives. The answer follows the graphics device, so it can change when a device is created.
int32_t CurrentGIOutputFormat()
{
    return GetGraphicsCaps().textureFormatSupported[static_cast<int32_t>(TextureFormat::RGB9e5Float)] ? 22 : 4;
}

int32_t CurrentGILightmapsMode()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapsMode() : kLightmapsModeCombinedDirectional;
}

void EnlightenRuntimeManager::CreateUpdateManager(const ProbeSetMap& probeSets,
                                                  const Enlighten::UpdateManagerOptions* options)
{
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager(probeSets, options);
}

// Replaces the manager with one built for the current output format, lightmaps mode and worker
// count. The old registrations are dropped without unloading, so the data still in the store can
// be registered again without reading files. If the new manager cannot be made, the pointer stays
// null and the methods that need it return early.
void EnlightenRuntimeManager::RecreateUpdateManager(const ProbeSetMap& probeSets,
                                                    const Enlighten::UpdateManagerOptions* options)
{
    UnregisterAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommand();
        m_UpdateManager->StopWorkerThread();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // The new manager holds no lights and no environment: both are sent
    // again on the next update.
    m_LastEnvironmentHash = Hash128();
    m_LightSet.clear();
    m_LightSetHash = Hash128();
    // These three values are kept so that ConfigurationChanged can tell when the manager no longer
    // fits.
    m_OutputFormat = CurrentGIOutputFormat();
    m_LightmapsMode = CurrentGILightmapsMode();
    m_WorkerThreadCount = ComputeWorkerCount(m_ProcessorCount);
    HLRTThreadGroup* group = HLRTThreadGroup::CreateThreadGroup(m_WorkerThreadCount);
    m_UpdateManager =
        HLRTManager::Create(BuildUpdateManagerProperties(m_OutputFormat, m_LightmapsMode, group), options);
    if (m_UpdateManager == nullptr)
    {
        // No manager was made to use the thread group, so its reference is given back here.
        if (group != nullptr)
            group->Release();
        return;
    }
    // The new manager takes the scene's scale settings now, not from the
    // next frame's unforced check (which finds the record already current).
    ApplyWorkerProperties(true);
    ApplySystems(m_DataStore.GetLoadedSystems(), true);
    ApplyProbeSets(m_DataStore.GetLoadedProbeSets(), true, probeSets);
}

// The format, the mode and the thread group reach the kit only when the manager is created, so a
// change in one of them calls for a new manager.
bool EnlightenRuntimeManager::ConfigurationChanged() const
{
    return m_WorkerThreadCount != ComputeWorkerCount(m_ProcessorCount) || m_OutputFormat != CurrentGIOutputFormat() ||
           m_LightmapsMode != CurrentGILightmapsMode();
}

// Takes the kit down but leaves the loaded data in the store, from where CreateUpdateManager
// registers it again.
void EnlightenRuntimeManager::DestroyUpdateManager()
{
    if (m_UpdateManager == nullptr)
        return;
    UnregisterAll(false);
    m_UpdateManager->FlushCommand();
    m_UpdateManager->StopWorkerThread();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
}

void EnlightenRuntimeManager::RegisterLoadedData(const ProbeSetMap& probeSets,
                                                 const Enlighten::UpdateManagerOptions* options)
{
    if (m_UpdateManager == nullptr)
    {
        // Creating the manager registers what is loaded, so there is nothing left to do
        // afterwards.
        CreateUpdateManager(probeSets, options);
        return;
    }
    ApplySystems(m_DataStore.GetLoadedSystems(), true);
    ApplyProbeSets(m_DataStore.GetLoadedProbeSets(), true, probeSets);
}

// Empty wanted sets turn each registered entry into a removal. The probe set map can be empty as
// well, since it is read only for additions.
void EnlightenRuntimeManager::UnregisterAll(bool unload)
{
    const SortedHashSet none;
    ApplySystems(none, unload);
    ApplyProbeSets(none, unload, ProbeSetMap());
}

// Makes the registered systems match the wanted ones. With unloadRemoved the data of the removed
// systems is freed too; without it the data stays for a later registration. Without a manager
// nothing happens, and nothing is unloaded either.
void EnlightenRuntimeManager::ApplySystems(const SortedHashSet& wanted, bool unloadRemoved)
{
    if (m_UpdateManager == nullptr)
        return;
    HashSetDifference difference;
    if (ComputeSetDifference(m_RegisteredSystems, wanted, difference) == 0)
        return;
    AddRemoveSystems(difference);
    if (!unloadRemoved)
        return;
    for (const RegisteredEntry& removed : difference.toRemove)
    {
        // The worker may still read the data until the removal ran.
        m_UpdateManager->FlushCommand();
        m_DataStore.UnloadSystemData(removed.hash);
    }
}

// Works like ApplySystems; probeSets tells where each added set's probes start in the scene's
// probe array.
void EnlightenRuntimeManager::ApplyProbeSets(const SortedHashSet& wanted, bool unloadRemoved,
                                             const ProbeSetMap& probeSets)
{
    if (m_UpdateManager == nullptr)
        return;
    HashSetDifference difference;
    if (ComputeSetDifference(m_RegisteredProbeSets, wanted, difference) == 0)
        return;
    AddRemoveProbeSets(difference, probeSets);
    if (!unloadRemoved)
        return;
    for (const RegisteredEntry& removed : difference.toRemove)
    {
        m_UpdateManager->FlushCommand();
        m_DataStore.UnloadProbeSetData(removed.hash);
    }
}

// Removes first, then adds. An addition that fails is logged and skipped without entering
// m_RegisteredSystems, so the next comparison lists it again and it gets another try.
void EnlightenRuntimeManager::AddRemoveSystems(const HashSetDifference& difference)
{
    for (const RegisteredEntry& removed : difference.toRemove)
    {
        // The GUID comes from the registered entry, so a removal works even when the system's data
        // is no longer in the store.
        auto found = m_SystemsByGuid.find(removed.guid);
        if (found != m_SystemsByGuid.end())
        {
            // The solution space is given back while the system can still be looked up; after the
            // erase below there would be no way to reach it.
            if (Enlighten::SolutionSpace* space = found->second->GetCurrentSolutionSpace())
            {
                Enlighten::SolutionSpace* spaces[] = {space};
                m_UpdateManager->ReleaseSolutionSpaces(spaces, 1);
            }
        }
        m_UpdateManager->EnqueueRemoveSystem({removed.guid, 0});
        m_SystemGuidToHash.erase(removed.guid);
        m_SystemsByGuid.erase(removed.guid);
        m_RegisteredSystems.Erase(removed.hash);
    }

    const bool rgb9e5 = m_OutputFormat == 22;
    for (const Hash128& hash : difference.toAdd)
    {
        RadiosityData* data = m_DataStore.FindRadiosityData(hash);
        if (data == nullptr || data->systemCore == nullptr)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error adding Enlighten system data: %s. RadiosityData is missing.",
                            Hash128ToString(hash).c_str());
            continue;
        }
        const Enlighten::GeoGuid guid = data->systemCore->systemId;
        // The cast relies on HLRTManager allocating AtlasedSystem objects; the atlas pointer added
        // by that type is set in AcquireAtlasTextures.
        auto* system =
            static_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(data->inputWorkspace, data->visibilityData, 1));
        if (system == nullptr)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error adding Enlighten system %s: Failed to allocate system.", GuidText(guid).c_str());
            continue;
        }
        if (!m_UpdateManager->EnqueueAddSystem(system))
        {
            m_UpdateManager->EnqueueRemoveSystem({guid, 0});
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error adding Enlighten system %s: Failed to add system to manager.",
                            GuidText(guid).c_str());
            continue;
        }
        // Output 0 is irradiance and output 1 directionality. Only output 0 can use RGB9e5; output
        // 1 stays RGBA8.
        Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
        for (int32_t index = 0; index < 2; ++index)
        {
            // The address of the system's corner inside the atlas texture's own pixels. The
            // updater also gets the row pitch of the whole atlas, so it can step from one row of
            // the system's rectangle to the next. Null when the system has no atlas.
            void* memory = AcquireAtlasTextures(guid, *system, index);
            const int32_t kitFormat =
                index == 0 && rgb9e5 ? Enlighten::kGpuTextureFormatRGB9E5 : Enlighten::kGpuTextureFormatRGBA8;
            VeltoGPUTextureUpdater* updater =
                VeltoGPUTextureUpdater::Create(kitFormat, GetRowPitch(guid, index), data->systemCore->outputWidth,
                                               data->systemCore->outputHeight, memory, QueryActiveColorSpace(), index);
            outputs[index] = VeltoGPUTexture::Create(updater);
        }
        Enlighten::SolutionSpace* space =
            m_UpdateManager->AllocateSystemSolutionSpace(data->systemCore, outputs, rgb9e5 ? 5 : 6);
        if (space == nullptr)
        {
            // The outputs were not taken over by a solution space, so they are released here.
            for (Enlighten::IGpuTexture* output : outputs)
                if (output != nullptr)
                    output->Release();
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error adding Enlighten system %s: Failed to allocate system solution space.",
                            GuidText(guid).c_str());
            continue;
        }
        system->SetSolutionSpaces(&space, 1);
        const Enlighten::GeoGuid environment = m_EnvironmentGuid;
        HLRTManager* manager = m_UpdateManager;
        // The command can run after this function has returned, so it captures copies and names
        // the system by GUID instead of holding a reference to a local.
        m_UpdateManager->EnqueueCommand(
            [manager, guid, environment]
            { manager->WithSystem(guid, [&](Enlighten::BaseSystem& s) { s.SetEnvironmentGuid(environment); }); });
        m_RegisteredSystems.Insert(hash, guid);
        m_SystemsByGuid[guid] = system;
        m_SystemGuidToHash[guid] = hash;
        // The new system needs its albedo and emission rendered; the next update that finds the
        // worker idle does so.
        AddPendingAlbedoRender(guid);
    }
    if (!difference.toAdd.empty() || !difference.toRemove.empty())
        m_UpdateManager->EnqueueWorkerCommand(-1);
}

// A set enters m_RegisteredProbeSets only when AddProbeSet accepts it, so a refused one is tried
// again at the next comparison. Probe sets share m_SystemGuidToHash with the systems, which is why
// both removal paths erase from it.
void EnlightenRuntimeManager::AddRemoveProbeSets(const HashSetDifference& difference, const ProbeSetMap& probeSets)
{
    for (const RegisteredEntry& removed : difference.toRemove)
    {
        m_UpdateManager->EnqueueRemoveProbeSet({removed.guid, 0});
        m_SystemGuidToHash.erase(removed.guid);
        m_ProbeSetsByGuid.erase(removed.guid);
        m_RegisteredProbeSets.Erase(removed.hash);
    }
    for (const Hash128& hash : difference.toAdd)
    {
        ProbeSetData* data = m_DataStore.FindProbeSetData(hash);
        if (data == nullptr || data->core == nullptr)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error adding Enlighten probeset %s: Data not available.", Hash128ToString(hash).c_str());
            continue;
        }
        if (AddProbeSet(hash, *data, probeSets))
            m_RegisteredProbeSets.Insert(hash, data->core->probeSetId);
    }
    if (!difference.toAdd.empty() || !difference.toRemove.empty())
        m_UpdateManager->EnqueueWorkerCommand(-1);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetMap& probeSets)
{
    // Negative when the scene's light probes do not contain this set; it is then left out without
    // an error in the log.
    const int32_t offset = FindProbeSetOffset(probeSets, hash);
    if (offset < 0)
        return false;
    const Enlighten::GeoGuid guid = data.core->probeSetId;
    // 64 bits wide, so the sum with the offset cannot overflow. In an array of 100, offset 90 with
    // 20 probes gives 110 and is refused, while offset 80 fits exactly.
    const int64_t count = data.core->probeCount;
    // The set writes its probes' slice of the scene's probe array; one that
    // does not fit the array would write past it and is refused.
    if (int64_t(offset) + count > int64_t(m_ProbeOutput.size()))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Error adding Enlighten probe set: Failed to allocate probe set %s.", GuidText(guid).c_str());
        return false;
    }
    // The kit reads one position for each of the core's probes: positions
    // that fall short of them are not handed over (the probes then take
    // only the environment).
    const float* positions = data.positions != nullptr && int64_t(data.positions->positions.size()) >= count
                                 ? reinterpret_cast<const float*>(data.positions->positions.data())
                                 : nullptr;
    // Points into the array that the light probes are given through SetRealtimeProbeData, so the
    // kit's results land there without a copy.
    float* output = reinterpret_cast<float*>(m_ProbeOutput.data() + offset);
    Enlighten::BaseProbeSet* probeSet =
        m_UpdateManager->AllocateProbeSet(data.core, 0, positions, 9, output, count * kProbeOutputBytes);
    if (probeSet == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Error adding Enlighten probe set: Failed to allocate probe set %s.", GuidText(guid).c_str());
        return false;
    }
    if (!m_UpdateManager->EnqueueAddProbeSet(probeSet))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Error adding Enlighten probe set: Failed to add probe set %s to update manager.",
                        GuidText(guid).c_str());
        return false;
    }
    const Enlighten::GeoGuid environment = m_EnvironmentGuid;
    HLRTManager* manager = m_UpdateManager;
    m_UpdateManager->EnqueueCommand(
        [manager, guid, environment]
        { manager->WithProbeSet(guid, [&](Enlighten::BaseProbeSet& p) { p.SetEnvironmentGuid(environment); }); });
    ProbeSetEntry& entry = m_ProbeSetsByGuid[guid];
    entry.probeSet = probeSet;
    m_SystemGuidToHash[guid] = hash;
    return true;
}

// Zeroes the whole array, old part included: after a change of layout a set's slice may start
// elsewhere, and earlier results would belong to other probes. A negative count is taken as 0.
void EnlightenRuntimeManager::ResizeProbeOutput(int32_t count)
{
    m_ProbeOutput.Resize(static_cast<size_t>(std::max(count, 0)));
    if (!m_ProbeOutput.empty())
        std::memset(static_cast<void*>(m_ProbeOutput.data()), 0, m_ProbeOutput.size() * sizeof(SphericalHarmonicsL2));
}

// Finds the system's rectangle through the scene mapping, takes a reference to the texture set of
// its atlas, builds textures that no longer resolve, and returns the address of the rectangle's
// first pixel. Systems in the same atlas share one set, looked up by atlas hash. It is called once
// for each of a system's two outputs. Null means that there is no place to write: the mapping
// lacks the system, or no writable texture could be had.
void* EnlightenRuntimeManager::AcquireAtlasTextures(const Enlighten::GeoGuid& guid, AtlasedSystem& system,
                                                    int32_t outputIndex)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const Hash128 inputHash = RuntimeHashOfGuid(guid);
    const EnlightenSystemInformation* info = mapping != nullptr ? mapping->FindSystem(inputHash) : nullptr;
    const EnlightenSystemAtlasInformation* atlas = info != nullptr ? mapping->GetSystemAtlas(info) : nullptr;
    if (atlas == nullptr)
    {
        system.atlas = nullptr;
        return nullptr;
    }
    const int32_t size = atlas->atlasSize;
    // A reference to the map's slot: a first use creates a null entry, which the lines below fill
    // in.
    AtlasTextureSet*& set = m_AtlasTextureSets[atlas->atlasHash];
    if (set == nullptr)
        set = CreateAtlasTextureSet();
    else
        AddAtlasTextureReference(*set);
    if (set == nullptr)
    {
        // Takes the empty slot out again, because UploadOutputs and ClearAll use the sets in the
        // map without a null check.
        m_AtlasTextureSets.erase(atlas->atlasHash);
        system.atlas = nullptr;
        return nullptr;
    }
    system.atlas = set;

    const int32_t k = outputIndex == 1 ? 1 : 0;
    // True for a new set and also when the texture has been destroyed since. The fresh texture is
    // marked for upload and as not valid, which keeps IsGIReady false until both marks have
    // changed.
    if (ResolveAtlasTexture(set->textureIDs[k]) == nullptr)
    {
        Texture2D* built = BuildSystemTexture(size, size, k == 0 ? kGIIrradianceTexture : kGIDirectionalityTexture);
        set->textureIDs[k] = built != nullptr ? built->GetInstanceID() : 0;
        set->uploadPending[k] = true;
        set->valid[k] = false;
    }
    if (outputIndex == 1)
    {
        // The third texture is filled here from the loaded data, not by the kit, so it counts as
        // valid as soon as the copy is done.
        Texture2D* rgb = ResolveAtlasTexture(set->textureIDs[2]);
        if (rgb == nullptr)
        {
            rgb = BuildSystemTexture(size, size, kGIDirectionalityTexture);
            set->textureIDs[2] = rgb != nullptr ? rgb->GetInstanceID() : 0;
        }
        RadiosityData* data = m_DataStore.FindRadiosityData(info->radiositySystemHash);
        ImageView target;
        if (rgb != nullptr && data != nullptr && data->rgbTexture != nullptr && rgb->GetWritableImage(target, 0, 0))
        {
            const TextureFormat format = AtlasFormatOf(*rgb);
            // The loaded pixels are described with the atlas texture's format, so the data must
            // already be stored in that format; the blit does not know of another one.
            const ImageView source(data->rgbTexture->GetWidth(), data->rgbTexture->GetHeight(),
                                   ComputeRowBytes(data->rgbTexture->GetWidth(), format), format,
                                   data->rgbTexture->GetPixels());
            const ImageView region = ImageView::GetSubImage(target, info->atlasOffsetX, info->atlasOffsetY,
                                                            source.GetWidth(), source.GetHeight());
            BlitImage(region, source, BlitMode::Copy);
            set->uploadPending[2] = true;
            set->valid[2] = true;
        }
    }

    Texture2D* texture = ResolveAtlasTexture(set->textureIDs[k]);
    ImageView image;
    if (texture == nullptr || !texture->GetWritableImage(image, 0, 0))
        return nullptr;
    const TextureFormat format = AtlasFormatOf(*texture);
    // Whole rows down, then pixels across. With 1024-byte rows and 4 bytes a pixel, offset (8, 2)
    // gives 2 * 1024 + 8 * 4 = 2080. The 64-bit arithmetic keeps large atlases from overflowing.
    return image.GetData() + int64_t(info->atlasOffsetY) * ComputeRowBytes(size, format) +
           int64_t(info->atlasOffsetX) * GetBytesPerPixel(format);
}

// The pitch of a full atlas row, not of the system's own width, since the system's rows lie that
// far apart. The format choice has to agree with the one made for the output in AddRemoveSystems.
// 0 goes with the null address of a system without an atlas.
int32_t EnlightenRuntimeManager::GetRowPitch(const Enlighten::GeoGuid& guid, int32_t outputIndex) const
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const EnlightenSystemAtlasInformation* atlas =
        mapping != nullptr ? mapping->FindSystemAtlas(RuntimeHashOfGuid(guid)) : nullptr;
    if (atlas == nullptr)
        return 0;
    const TextureFormat format =
        outputIndex == 0 && m_OutputFormat == 22 ? TextureFormat::RGB9e5Float : TextureFormat::RGBA32;
    return ComputeRowBytes(atlas->atlasSize, format);
}

// Goes from data hash to GUID, to system, to atlas set, to texture; a miss at one of these steps
// gives null. Systems that share an atlas get the same texture.
Texture2D* EnlightenRuntimeManager::GetOutputTexture(const Hash128& radiosityHash, int32_t textureIndex) const
{
    if (textureIndex < 0 || textureIndex >= kAtlasTextureCount)
        return nullptr;
    const Enlighten::GeoGuid* guid = m_RegisteredSystems.Find(radiosityHash);
    if (guid == nullptr)
        return nullptr;
    auto system = m_SystemsByGuid.find(*guid);
    if (system == m_SystemsByGuid.end() || system->second->atlas == nullptr)
        return nullptr;
    return ResolveAtlasTexture(system->second->atlas->textureIDs[textureIndex]);
}

// Frees sets at a fixed point, after the kit's update and the uploads, instead of at the moment
// their count reaches zero.
void EnlightenRuntimeManager::ReleaseUnusedAtlasTextureSets()
{
    for (auto entry = m_AtlasTextureSets.begin(); entry != m_AtlasTextureSets.end();)
    {
        if (entry->second->referenceCount.load() > 0)
        {
            ++entry;
            continue;
        }
        ReleaseAtlasTextures(*entry->second);
        FreeAtlasTextureSet(entry->second);
        entry = m_AtlasTextureSets.erase(entry);
    }
}

// "Levels/Town.scene" becomes "Levels/GI/Town": the data lies in a GI folder beside the scene,
// under the scene's name without its extension.
core::string MakeGIDataFolder(const core::string& scenePath)
{
    const core::string folder = AppendPathComponent(DeleteLastPathComponent(scenePath), "GI");
    return AppendPathComponent(folder, StripPathExtension(GetLastPathComponent(scenePath)));
}

// Keeps the queue sorted and free of duplicates, so a system marked several times before the next
// update is rendered once.
void EnlightenRuntimeManager::AddPendingAlbedoRender(const Enlighten::GeoGuid& guid)
{
    auto place = std::lower_bound(m_PendingAlbedoRender.begin(), m_PendingAlbedoRender.end(), guid);
    if (place == m_PendingAlbedoRender.end() || !(*place == guid))
        m_PendingAlbedoRender.insert(place, guid);
}

// False when the renderer belongs to no system, for which the mapping answers with the default
// hash. Otherwise the hash is the system's GUID byte for byte, and the render waits for the next
// Update.
bool EnlightenRuntimeManager::MarkRendererAlbedoDirty(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const Hash128 hash = mapping != nullptr ? mapping->GetInputSystemHashOfRenderer(rendererInstanceID) : Hash128();
    if (hash == Hash128())
        return false;
    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, &hash, sizeof(guid.bytes));
    AddPendingAlbedoRender(guid);
    return true;
}

void EnlightenRuntimeManager::MarkAllSystemsAlbedoDirty()
{
    for (const auto& [guid, system] : m_SystemsByGuid)
        AddPendingAlbedoRender(guid);
}

// Brings data, registrations and outputs in line with the current scene mapping. Files are loaded
// first, then the probe array gets its size, then the kit drops what is unwanted and takes what is
// new, and last the store frees what no longer belongs. An empty folder skips the loading and
// works with the data already in the store.
void EnlightenRuntimeManager::UpdateFromSceneMapping(const core::string& folder,
                                                     const Enlighten::UpdateManagerOptions* options)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommand();
    // These sets stay empty without a mapping, which turns what was registered before into
    // removals.
    SortedHashSet wantedSystems;
    SortedHashSet wantedProbeSets;
    if (const EnlightenSceneMapping* mapping = GetSceneMapping())
    {
        for (const EnlightenSystemInformation& system : mapping->m_Systems)
            wantedSystems.Insert(system.radiositySystemHash);
        for (const Hash128& probeSet : mapping->m_Probesets)
            wantedProbeSets.Insert(probeSet);
    }
    LightProbes* probes = GetLightProbes();

    if (!folder.empty())
    {
        m_DataStore.LoadSystemData(folder, wantedSystems);
        m_DataStore.LoadProbeSetData(folder, wantedProbeSets);
    }

    const int32_t probeCount = probes != nullptr ? probes->GetProbePositionCount() : 0;
    if (size_t(probeCount) != m_ProbeOutput.size() ||
        wantedProbeSets.GetContentHash() != m_DataStore.GetLoadedProbeSets().GetContentHash())
    {
        // The kit writes into the probe output on its worker.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommand();
        ResizeProbeOutput(probeCount);
    }
    // AddProbeSet takes each set's start in the probe array from this map.
    ProbeSetMap probeSets;
    if (probes != nullptr)
        BuildProbeSetMap(*probes, probeSets);

    // The kit and its threads start with the first scene that has real-time
    // GI; until then an empty mapping leaves nothing to register.
    if (m_UpdateManager == nullptr && wantedSystems.Size() == 0 && wantedProbeSets.Size() == 0)
    {
        // Needed on this way out too: the resize above may have moved the array, and the probes
        // must not keep the old address.
        if (probes != nullptr)
            probes->SetRealtimeProbeData(m_ProbeOutput.data(), int32_t(m_ProbeOutput.size()));
        PublishOutputTextures();
        return;
    }
    CreateUpdateManager(probeSets, options);
    // Drops the systems that the new mapping does not name before the store unloads their data
    // further down. Sets that already match cost one hash comparison.
    ApplySystems(wantedSystems, true);
    ApplyProbeSets(wantedProbeSets, true, probeSets);
    m_DataStore.CommitLoadedData();
    m_DataStore.UnloadUnwantedSystems(wantedSystems);
    m_DataStore.UnloadUnwantedProbeSets(wantedProbeSets);
    // The kit keeps only what loaded completely.
    RegisterLoadedData(probeSets, options);

    if (probes != nullptr)
        probes->SetRealtimeProbeData(m_ProbeOutput.data(), int32_t(m_ProbeOutput.size()));
    LightmapSettings* settings = GetLightmapSettings();
    if (settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps)
    {
        // A refreshed mapping may come with new data behind the same GUIDs, so albedo and emission
        // are rendered again for each registered system.
        MarkAllSystemsAlbedoDirty();
        // All ones is a marker that matches neither the default hash, which means "no real-time
        // environment", nor in practice a computed one. UpdateEnvironment therefore sends or
        // clears the environment on its next run.
        m_LastEnvironmentHash.hash1 = ~uint64_t(0);
        m_LastEnvironmentHash.hash2 = ~uint64_t(0);
    }
    PublishOutputTextures();
}

// Adds one triple for each atlas of the mapping, in the mapping's order, and puts black textures
// where outputs are missing. Leaving an atlas out would shift the ones after it, and renderers
// would sample the wrong lightmap.
void EnlightenRuntimeManager::PublishOutputTextures()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    std::vector<LightmapTextureIDs> triples;
    triples.reserve(mapping.m_SystemAtlases.size());
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        Texture2D* textures[3] = {nullptr, nullptr, nullptr};
        // The atlas's first system stands for the whole atlas, since its systems share one texture
        // set. An index out of range gives black textures without a warning.
        const bool inRange = atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.m_Systems.size();
        if (inRange)
        {
            const EnlightenSystemInformation& system = mapping.m_Systems[size_t(atlas.firstSystemId)];
            for (int32_t i = 0; i < 3; ++i)
                textures[i] = GetOutputTexture(system.radiositySystemHash, i);
            if (textures[0] == nullptr)
                EngineLogFormat(__FILE__, __LINE__, kLogModeWarning, "GI output for inputsystem: %s (%s) is missing.",
                                Hash128ToString(system.inputSystemHash).c_str(),
                                Hash128ToString(system.radiositySystemHash).c_str());
        }
        LightmapTextureIDs triple;
        triple.m_Lightmap = GetTextureIDOrBlack(textures[0]);
        triple.m_DirLightmap = GetTextureIDOrBlack(textures[1]);
        triple.m_ShadowMask = GetTextureIDOrBlack(textures[2]);
        triples.push_back(triple);
    }
    settings->SetDynamicLightmapTextures(triples.data(), int32_t(triples.size()));
}

void EnlightenRuntimeManager::AddPendingAlbedoUpload(const Enlighten::GeoGuid& guid)
{
    auto place = std::lower_bound(m_PendingAlbedoUpload.begin(), m_PendingAlbedoUpload.end(), guid);
    if (place == m_PendingAlbedoUpload.end() || !(*place == guid))
        m_PendingAlbedoUpload.insert(place, guid);
}

// The map is filled when a system is registered, so this finds the data of registered systems. The
// pointer goes into the data store and has to be fetched again after calls that may unload data.
RadiosityData* EnlightenRuntimeManager::FindSystemData(const Enlighten::GeoGuid& guid)
{
    auto found = m_SystemGuidToHash.find(guid);
    return m_DataStore.FindRadiosityData(found != m_SystemGuidToHash.end() ? found->second : Hash128());
}

// A scene with a valid build index uses the path from the build's scene list; others, such as
// those with index -1, use their own path.
void EnlightenRuntimeManager::LoadSceneGIData(const VeltoScene& scene)
{
    core::string path = scene.GetPath();
    const BuildSettings* build = BuildSettingsInstance();
    const int32_t index = scene.GetBuildIndex();
    if (index != -1 && build != nullptr && index >= 0 && size_t(index) < build->m_Scenes.size())
        path = build->m_Scenes[size_t(index)];
    UpdateFromSceneMapping(MakeGIDataFolder(path), Options());
}

// Takes one of two ways. With a material per input point, the colour is set on the renderer's own
// points and the system is queued for upload alone. Without that, the whole system is queued for a
// render. False when the mapping does not hold the renderer, its system's data is not loaded, or
// the colour could not be set.
bool EnlightenRuntimeManager::SetRendererEmission(Renderer* renderer, const ColorRGBAf& colour)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const EnlightenRendererInformation* info =
        mapping != nullptr ? mapping->FindRenderer(renderer != nullptr ? renderer->GetInstanceID() : 0) : nullptr;
    if (info == nullptr || info->systemId < 0 || size_t(info->systemId) >= mapping->m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping->m_Systems[size_t(info->systemId)];
    RadiosityData* data = m_DataStore.FindRadiosityData(system.radiositySystemHash);
    if (data == nullptr)
        return false;
    const Enlighten::GeoGuid guid = GuidOfHash(system.inputSystemHash);
    if (data->materialData != nullptr && data->materialData->pointMaterial == nullptr)
    {
        // Material data that names no material per input point cannot set
        // one renderer's colour on its own points: the system's
        // emission is rendered again from the renderers' current materials,
        // which hold the animated colour.
        AddPendingAlbedoRender(guid);
        return true;
    }
    if (!FastEmissiveUpdate(info->instanceHash, *data, colour))
        return false;
    // The buffers have changed only in the loaded data so far; the queue makes Update pass them to
    // the kit.
    AddPendingAlbedoUpload(guid);
    return true;
}

// Makes the renderer's material dynamic in the system's workspace, gives it the colour in linear
// space, and rebuilds the emissive buffer from the stored emission texture. This skips the scene
// render that RenderSystemAlbedo needs. The colour's alpha is not used.
bool EnlightenRuntimeManager::FastEmissiveUpdate(const Hash128& material, RadiosityData& data, const ColorRGBAf& colour)
{
    if ((data.dynamicMaterialWorkspace == nullptr || data.emissiveTextureData == nullptr ||
         data.emissiveBuffer == nullptr) &&
        !EnsureDynamicMaterialBuffers(data))
        return false;
    if (data.materialData == nullptr)
        return false;
    const float linear[3] = {GammaToLinearChannel(colour.r), GammaToLinearChannel(colour.g),
                             GammaToLinearChannel(colour.b)};
    const uint32_t lookupBytes = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data.materialData);
    // Scratch memory for the two calls below. With a size of 0, or when the allocation fails, it
    // is null and the update fails.
    void* lookup = lookupBytes > 0 ? GEO_ALIGNED_MALLOC(lookupBytes, 16, "MaterialGuidsLookup") : nullptr;
    Enlighten::GeoGuid any;
    std::memset(any.bytes, 0xFF, sizeof(any.bytes));
    const Enlighten::GeoGuid id = GuidOfHash(material);
    const bool set = lookup != nullptr &&
                     Enlighten::InitialiseMaterialEmissiveAsDynamic(data.dynamicMaterialWorkspace, data.materialData,
                                                                    id, any, any, lookup) &&
                     Enlighten::SetMaterialEmissiveColour(data.dynamicMaterialWorkspace, data.materialData, id, any,
                                                          any, lookup, linear);
    // Freed before the result is looked at, so the early return below does not leak it.
    if (lookup != nullptr)
        GEO_FREE(lookup, "MaterialGuidsLookup");
    int32_t width = 0;
    int32_t height = 0;
    if (!set || !Enlighten::GetTextureSize(data.systemCore, width, height))
        return false;
    Enlighten::InputTextureView emission{data.emissiveTextureData, width, height, width * 4};
    return Enlighten::InitialiseEmissiveBufferFromTexture(data.dynamicMaterialWorkspace, data.materialData, emission,
                                                          data.emissiveBuffer, kGIEmissiveFixedPointMaximum);
}

// The order carries the data: rendering fills the upload queue, the uploads and the other changes
// are queued as commands, and the manager's Update then handles them. Outputs are looked at after
// that, and listeners are told last.
void EnlightenRuntimeManager::Update()
{
    if (!RealtimeLightmapsEnabled() || m_UpdateManager == nullptr)
        return;
    if (ConfigurationChanged())
    {
        ProbeSetMap probeSets;
        if (LightProbes* probes = GetLightProbes())
            BuildProbeSetMap(*probes, probeSets);
        RecreateUpdateManager(probeSets, Options());
        // RecreateUpdateManager can fail and leave no manager.
        if (m_UpdateManager == nullptr)
            return;
    }
    // Nothing is lost by leaving here: the queues and the stored hashes stay as they are, and a
    // later frame picks up the changes.
    if (m_UpdateManager->IsWorkerBusy())
        return;
    RenderPendingAlbedo(true);
    UpdateEnvironment();
    UpdateLights();
    ApplyWorkerProperties(false);
    if (!m_PendingAlbedoUpload.empty())
    {
        // A system that fails is logged and leaves the queue with the others; it comes back when
        // its albedo or emission is marked again.
        for (const Enlighten::GeoGuid& guid : m_PendingAlbedoUpload)
            if (!IssueAlbedoUpdate(guid))
                EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to issue albedo update.");
        ++m_AlbedoUpdateCount;
        m_PendingAlbedoUpload.clear();
    }
    m_UpdateManager->Update();
    ++m_UpdateCount;

    bool probesChanged = false;
    const bool outputChanged = UploadOutputs(probesChanged);
    ReleaseUnusedAtlasTextureSets();
    if (outputChanged)
        NotifyGIOutputChanged();
    if (probesChanged)
        GetEngineCallbacks().LightProbesChanged.Invoke();
}

// Uploads the textures marked as pending and compares each probe set's output counter with the one
// seen last. The return value covers both kinds of change, while probesChanged reports the probes
// alone so that their callback runs only for them.
bool EnlightenRuntimeManager::UploadOutputs(bool& probesChanged)
{
    bool uploaded = false;
    for (auto& [hash, set] : m_AtlasTextureSets)
    {
        for (int32_t i = 0; i < kAtlasTextureCount; ++i)
        {
            if (!set->uploadPending[i])
                continue;
            set->uploadPending[i] = false;
            uploaded = true;
            // The kit writes into the texture's store where it stands, so it
            // is handed over as it is, never copied first.
            if (Texture2D* texture = ResolveAtlasTexture(set->textureIDs[i]))
                texture->UploadWithoutRebuild();
        }
    }
    probesChanged = false;
    for (auto& [guid, entry] : m_ProbeSetsByGuid)
    {
        const int32_t counter = m_UpdateManager->GetProbeSetOutputUpdateCounter(guid);
        // Tested for a difference, not for a greater value, so a counter that starts over is
        // noticed as well.
        if (counter != entry.lastOutputUpdate)
        {
            entry.lastOutputUpdate = counter;
            probesChanged = true;
        }
    }
    if (uploaded)
        ++m_OutputTextureUpdateCount;
    return uploaded || probesChanged;
}

void EnlightenRuntimeManager::RenderPendingAlbedo(bool renderEmission)
{
    // The render calls out into the scene, which may refresh the mapping and
    // queue systems again: the queue is taken first and those wait a frame.
    std::vector<Enlighten::GeoGuid> pending;
    pending.swap(m_PendingAlbedoRender);
    for (const Enlighten::GeoGuid& guid : pending)
        if (RenderSystemAlbedo(guid, renderEmission))
            AddPendingAlbedoUpload(guid);
}

// Renders the system's albedo and, if asked, its emission at the size of its input texture, stores
// both in the system's data and builds the kit's buffers from them. The system counts as ready for
// upload only if all of this succeeds.
bool EnlightenRuntimeManager::RenderSystemAlbedo(const Enlighten::GeoGuid& guid, bool renderEmission)
{
    RadiosityData* data = FindSystemData(guid);
    if (data == nullptr)
        return false;
    if ((data->albedoTextureData == nullptr || data->emissiveTextureData == nullptr || data->albedoBuffer == nullptr ||
         data->emissiveBuffer == nullptr) &&
        !EnsureDynamicMaterialBuffers(*data))
        return false;
    if (data->dynamicMaterialWorkspace == nullptr || data->materialData == nullptr || s_AlbedoRenderer == nullptr)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!Enlighten::GetTextureSize(data->systemCore, width, height) || width <= 0 || height <= 0)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Each render goes through the scene, which may unload the system: it is
    // rendered into scratch memory and its data looked up again after.
    std::vector<uint8_t> scratch(bytes);
    // The size must still be the same: scratch holds width * height texels, and data loaded anew
    // in the meantime could have textures of another size.
    auto findAgain = [&]() -> RadiosityData*
    {
        RadiosityData* found = FindSystemData(guid);
        int32_t w = 0;
        int32_t h = 0;
        if (found == nullptr || found->albedoTextureData == nullptr || found->emissiveTextureData == nullptr ||
            !Enlighten::GetTextureSize(found->systemCore, w, h) || w != width || h != height)
            return nullptr;
        return found;
    };
    // The second argument picks the pass: false renders albedo, true emission.
    if (!s_AlbedoRenderer(guid, false, width, height, scratch.data()))
        return false;
    data = findAgain();
    if (data == nullptr)
        return false;
    // Nothing between the lookup and this copy calls into the scene, so the pointer still holds.
    std::memcpy(data->albedoTextureData, scratch.data(), bytes);
    if (renderEmission)
    {
        if (!s_AlbedoRenderer(guid, true, width, height, scratch.data()))
            return false;
        // The emission pass went through the scene again, so the pointer from the first lookup
        // cannot be relied on here.
        data = findAgain();
        if (data == nullptr)
            return false;
        std::memcpy(data->emissiveTextureData, scratch.data(), bytes);
    }
    else
        std::memset(data->emissiveTextureData, 0, bytes);
    Enlighten::InputTextureView albedo{data->albedoTextureData, width, height, width * 4};
    Enlighten::InputTextureView emission{data->emissiveTextureData, width, height, width * 4};
    return Enlighten::InitialiseAlbedoBufferFromTexture(data->dynamicMaterialWorkspace, data->materialData, albedo,
                                                        data->albedoBuffer) &&
           Enlighten::InitialiseEmissiveBufferFromTexture(data->dynamicMaterialWorkspace, data->materialData, emission,
                                                          data->emissiveBuffer, kGIEmissiveFixedPointMaximum);
}

// Refreshes the two buffers from the workspace and queues a command that gives them to the system.
// False when a part of the data is missing or a refresh fails.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Enlighten::GeoGuid& guid)
{
    RadiosityData* data = FindSystemData(guid);
    if (data == nullptr || data->albedoBuffer == nullptr || data->emissiveBuffer == nullptr ||
        data->dynamicMaterialWorkspace == nullptr || data->materialData == nullptr)
        return false;
    // The buffers the kit copies take the workspace's materials now: what
    // the renders and the fast emissive path left there since the last issue.
    if (!Enlighten::UpdateAlbedoBuffer(data->dynamicMaterialWorkspace, data->materialData, data->albedoBuffer) ||
        !Enlighten::UpdateEmissiveBuffer(data->dynamicMaterialWorkspace, data->materialData, data->emissiveBuffer))
        return false;
    Enlighten::AlbedoBuffer* albedo = data->albedoBuffer;
    Enlighten::EmissiveBuffer* emissive = data->emissiveBuffer;
    HLRTManager* manager = m_UpdateManager;
    // The command captures the buffers' addresses, so the buffers have to outlive it. ApplySystems
    // flushes the commands before it unloads a system's data for that reason.
    manager->EnqueueCommand(
        [manager, guid, albedo, emissive]
        { manager->WithSystem(guid, [&](Enlighten::BaseSystem& s) { s.SetAlbedoData(albedo, emissive); }); });
    return true;
}

// Compares a hash of the environment's input with the last one sent and does nothing when they
// agree. The default hash stands for "no real-time environment", so switching the feature off
// changes the hash and leads to a clear.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    LightmapSettings* settings = GetLightmapSettings();
    const bool realtime = settings != nullptr && settings->GetGISettings().UsesRealtimeEnvironmentLighting();
    const Hash128 hash = realtime ? ComputeEnvironmentInputHash() : Hash128();
    if (hash == m_LastEnvironmentHash)
        return;
    if (!(hash == Hash128()))
    {
        const int32_t r = m_EnvironmentResolution;
        const int32_t bytes = 96 * r * r;
        // The buffer is kept between updates and allocated again only for another resolution. At
        // resolution 8 it takes 96 * 64 = 6144 bytes.
        if (m_EnvironmentBufferSize != bytes)
        {
            if (m_EnvironmentBuffer != nullptr)
                VELTO_FREE(kMemGI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = static_cast<float*>(VELTO_MALLOC_ALIGNED(kMemGI, size_t(bytes), 16));
            // Left at 0 after a failed allocation, so the next change of the environment tries to
            // allocate again.
            m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? bytes : 0;
        }
        // Without a buffer or an input the kit's environment is cleared, so it does not go on
        // lighting the scene with an old one.
        if (m_EnvironmentBuffer != nullptr && BuildEnvironmentInput(r, m_EnvironmentBuffer))
            m_UpdateManager->EnqueueUpdateEnvironment({m_EnvironmentGuid, r, m_EnvironmentBuffer});
        else
            m_UpdateManager->EnqueueClearEnvironment(m_EnvironmentGuid);
    }
    else
        m_UpdateManager->EnqueueClearEnvironment(m_EnvironmentGuid);
    m_UpdateManager->EnqueueWorkerCommand();
    // Stored after a failed build too, so the same input is not tried again each frame.
    m_LastEnvironmentHash = hash;
}

// Each light is identified by a hash of its contents, so the kit's lights are not edited in place:
// a light that changes gets a new key, which shows up as one removal and one addition. An
// unchanged scene ends at the comparison of the set hashes.
void EnlightenRuntimeManager::UpdateLights()
{
    std::vector<Light*> lights;
    GatherRealtimeGILights(lights, kRealtimeGILightMask);
    std::vector<GILightEntry> wanted;
    wanted.reserve(lights.size());
    for (Light* light : lights)
    {
        const SharedLightData& data = light->GetData();
        const int32_t mask = data.GetLightmappingMask();
        Hash128 key = ComputeLightGIHash(*light);
        // The lightmapping mask is hashed on top of the light's own hash, so changing the mask
        // alone also gives a new key.
        SpookyHashV2(&mask, sizeof(mask), key);
        wanted.push_back({key, light->GetInstanceID()});
    }
    std::sort(wanted.begin(), wanted.end(), GILightEntryLess);
    // The key becomes the light's GUID in the kit, so it may occur once. unique compares
    // neighbours and relies on the sort above.
    wanted.erase(std::unique(wanted.begin(), wanted.end(),
                             [](const GILightEntry& a, const GILightEntry& b) { return a.key == b.key; }),
                 wanted.end());
    const Hash128 wantedHash = LightSetContentHash(wanted);
    if (wantedHash == m_LightSetHash)
        return;

    // The lights given to the kit are kept sorted by key; both walks are
    // ordered, so one pass finds the removals and the additions.
    std::vector<GILightEntry> removed;
    std::vector<GILightEntry> added;
    std::set_difference(m_LightSet.begin(), m_LightSet.end(), wanted.begin(), wanted.end(), std::back_inserter(removed),
                        GILightEntryLess);
    std::set_difference(wanted.begin(), wanted.end(), m_LightSet.begin(), m_LightSet.end(), std::back_inserter(added),
                        GILightEntryLess);
    for (const GILightEntry& entry : removed)
        m_UpdateManager->EnqueueRemoveLight(GuidOfHash(entry.key));
    // Holds the lights that ConvertLight turns down as well, so they are not offered again each
    // frame; they come back once a change gives them another key.
    m_LightSet = wanted;
    m_LightSetHash = wantedHash;
    for (const GILightEntry& entry : added)
    {
        // Looked up again: nothing above may have destroyed it, but the
        // instance ID is what the set keeps.
        if (Light* light = FindLoadedLight(entry.instanceID))
            ConvertLight(entry, light->GetData());
    }
}

// Translates a light into the kit's record and queues it. Types other than spot, directional and
// point are refused, and so is a light with a bounce factor of 0, which would add no indirect
// light. Position, range and falloff are filled in for spot and point lights only.
bool EnlightenRuntimeManager::ConvertLight(const GILightEntry& entry, const SharedLightData& light)
{
    if (m_UpdateManager == nullptr)
        return false;
    if (light.type != kLightSpot && light.type != kLightDirectional && light.type != kLightPoint)
        return false;
    if (light.bounceIntensity == 0.0f)
        return false;
    // Built for the first light that needs converting and kept until the destructor, because the
    // records carry its address and not a copy.
    if (m_FalloffTable == nullptr)
    {
        m_FalloffTable = new float[Enlighten::kFalloffTableSize];
        BuildGIFalloffTable(m_FalloffTable);
    }
    constexpr float kPi = 3.14159265358979f;
    Enlighten::LightRecord record;
    record.guid = GuidOfHash(entry.key);
    const ColorRGBAf colour = GetLightColor(light);
    record.colour[0] = colour.r;
    record.colour[1] = colour.g;
    record.colour[2] = colour.b;
    record.colour[3] = colour.a;
    CopyVector(light.GetForward(), record.direction);
    if (light.type == kLightSpot)
    {
        record.kind = Enlighten::kLightKindSpot;
        CopyVector(light.GetPosition(), record.position);
        record.range = light.range;
        // The full cone in radians, like the inner angle: 90 degrees give about 1.571 here and
        // about 1.246 there.
        record.outerAngle = light.spotAngle * kPi / 180.0f;
        record.innerAngle = GetSpotInnerAngle(light.spotAngle);
        record.falloff = m_FalloffTable;
    }
    else if (light.type == kLightPoint)
    {
        record.kind = Enlighten::kLightKindPoint;
        CopyVector(light.GetPosition(), record.position);
        record.range = light.range;
        record.falloff = m_FalloffTable;
    }
    else
        record.kind = Enlighten::kLightKindDirectional;
    m_UpdateManager->EnqueueUpdateLight(record);
    return true;
}

// Sends the scene's scale settings to the worker when they differ from the last record sent. force
// skips the comparison: a new manager has not received the record, even if it matches the
// settings. Without lightmap settings the three scales are 1.
void EnlightenRuntimeManager::ApplyWorkerProperties(bool force)
{
    LightmapSettings* settings = GetLightmapSettings();
    const float bounce = settings != nullptr ? settings->GetGISettings().m_BounceScale : 1.0f;
    const float indirect = settings != nullptr ? settings->GetGISettings().m_IndirectOutputScale : 1.0f;
    const float coherence = settings != nullptr ? settings->GetGISettings().m_TemporalCoherenceThreshold : 1.0f;
    Enlighten::UpdateManagerWorkerProperties& p = m_WorkerProperties;
    // Exact float comparison works here because the record holds copies of the settings, not
    // computed values.
    if (!force && p.m_BounceScale == bounce && p.m_IndirectOutputScale == indirect &&
        p.m_TemporalCoherenceThreshold == coherence && (p.m_Flags & 0x80) == 0 && p.m_Mode == 2)
        return;
    p.m_ProbeBias = 0.2f;
    p.m_Flags = uint16_t(p.m_Flags & ~0x80);
    p.m_BounceScale = bounce;
    p.m_IndirectOutputScale = indirect;
    p.m_TemporalCoherenceThreshold = coherence;
    p.m_Mode = 2;
    m_UpdateManager->SetWorkerProperties(p);
    m_UpdateManager->EnqueueWorkerCommand(-1);
}

// True once each registered system has a solved output and its textures are both valid and
// uploaded. With no systems it is true at once. Probe sets and the third atlas texture are not
// waited for.
bool EnlightenRuntimeManager::IsGIReady() const
{
    for (const auto& [guid, system] : m_SystemsByGuid)
    {
        Enlighten::SolutionSpace* space = system->GetCurrentSolutionSpace();
        // The kit's convergence test: a solve of the current input lighting
        // reached the system's output.
        if (space == nullptr || !system->HasCommittedOutput())
            return false;
        const AtlasTextureSet* set = system->atlas;
        // A system without an atlas has no texture to wait for, so its solved output is enough.
        if (set == nullptr)
            continue;
        for (int32_t i = 0; i < 2; ++i)
        {
            // In mode 0 the directionality texture does not hold readiness back.
            if (i == 1 && m_LightmapsMode == 0)
                continue;
            if (set->textureIDs[i] != 0 && (set->uploadPending[i] || !set->valid[i]))
                return false;
        }
    }
    return true;
}

// The module.
namespace
{
EnlightenRuntimeManager* s_Runtime = nullptr;
Geo::AnsiAllocator* s_KitAllocator = nullptr;
// The last known output format, refreshed when a graphics device is created.
// GetGIOutputTextureFormat can answer from it without asking the device's capabilities.
int32_t s_OutputTextureFormat = 22;
bool s_FormatCallbackRegistered = false;

void UpdateGIOutputTextureFormat()
{
    s_OutputTextureFormat = CurrentGIOutputFormat();
}

void EnlightenModuleLoad(ModuleLifecycleCallbacks*)
{
    InstallEnlightenModule();
}

void EnlightenModuleUnload(ModuleLifecycleCallbacks*)
{
    UninstallEnlightenModule();
}

void EnlightenModuleNothing(ModuleLifecycleCallbacks*) {}

// Without a runtime there is nothing to wait for, so the answer is true and a caller that waits
// for GI can go on.
bool RunningRuntimeIsGIReady()
{
    return s_Runtime == nullptr || s_Runtime->IsGIReady();
}

class RunningRuntimeGIReady final : public IRealtimeGIReadyService
{
public:
    bool IsRealtimeGIReady() override { return RunningRuntimeIsGIReady(); }
};
// A static object, so the address registered with the service slot stays valid until the module
// unregisters it.
RunningRuntimeGIReady s_RunningRuntimeGIReady;
} // namespace

EnlightenRuntimeManager* GetEnlightenRuntime()
{
    return s_Runtime;
}

int32_t GetGIOutputTextureFormat()
{
    return s_OutputTextureFormat;
}

void EnlightenRuntimeUpdate()
{
    if (s_Runtime != nullptr)
        s_Runtime->Update();
}

// Creates the runtime and connects it to the engine; a second call does nothing. The kit's
// allocator is set first, so it is in place before the manager makes any use of the kit. The
// player loop and the ready service are hooked up last, when the runtime is complete.
void InstallEnlightenModule()
{
    if (s_Runtime != nullptr)
        return;
    void* allocatorMemory = VELTO_MALLOC_ALIGNED(kMemGI, sizeof(Geo::AnsiAllocator), 16);
    if (allocatorMemory == nullptr)
        return;
    s_KitAllocator = new (allocatorMemory) Geo::AnsiAllocator();
    Geo::SetAllocator(s_KitAllocator);
    void* memory = VELTO_MALLOC_ALIGNED(kMemGI, sizeof(EnlightenRuntimeManager), alignof(EnlightenRuntimeManager));
    if (memory == nullptr)
    {
        // Undoes the allocator setup, so a failed install leaves nothing behind and can be tried
        // again.
        Geo::SetAllocator(nullptr);
        s_KitAllocator->~AnsiAllocator();
        VELTO_FREE(kMemGI, s_KitAllocator);
        s_KitAllocator = nullptr;
        return;
    }
    s_Runtime = new (memory) EnlightenRuntimeManager();
    ModuleRegistry::SetEnlighten(s_Runtime);
    if (!s_FormatCallbackRegistered)
    {
        s_FormatCallbackRegistered = true;
        GetEngineCallbacks().GfxDeviceCreated.Register(&UpdateGIOutputTextureFormat);
    }
    SetPlayerLoopSlot(kEnlightenUpdateSlot, &EnlightenRuntimeUpdate);
    RealtimeGIReadyServiceSlot().Register(&s_RunningRuntimeGIReady);
    InstallMetaPass();
    InstallGITextureViewer();
}

// Takes the engine's hooks away before the runtime is destroyed, so the player loop and the ready
// service cannot reach an object that is going away. Does nothing when the module is not
// installed.
void UninstallEnlightenModule()
{
    if (s_Runtime == nullptr)
        return;
    UninstallGITextureViewer();
    UninstallMetaPass();
    ForgetGIDebugMaterials();
    SetPlayerLoopSlot(kEnlightenUpdateSlot, nullptr);
    RealtimeGIReadyServiceSlot().Unregister(&s_RunningRuntimeGIReady);
    // The registry is cleared only if it still names this runtime; another entry is left alone.
    if (ModuleRegistry::Enlighten() == s_Runtime)
        ModuleRegistry::SetEnlighten(nullptr);
    EnlightenRuntimeManager* runtime = s_Runtime;
    // Cleared before the destructor runs, so code called during the teardown finds no runtime
    // instead of a half-destroyed one.
    s_Runtime = nullptr;
    // The object was built with placement new in memory from the engine's allocator, so the
    // destructor and the free are separate steps.
    runtime->~EnlightenRuntimeManager();
    VELTO_FREE(kMemGI, runtime);
    // Comes after the runtime's destructor, which still releases the kit's manager and its data.
    Geo::SetAllocator(nullptr);
    if (s_KitAllocator != nullptr)
    {
        s_KitAllocator->~AnsiAllocator();
        VELTO_FREE(kMemGI, s_KitAllocator);
        s_KitAllocator = nullptr;
    }
    if (s_FormatCallbackRegistered)
    {
        s_FormatCallbackRegistered = false;
        GetEngineCallbacks().GfxDeviceCreated.Unregister(&UpdateGIOutputTextureFormat);
    }
}

// Puts the module's functions into the lifecycle lists: list 0 installs, list 2 uninstalls, and
// list 1 gets a function that does nothing. The flag keeps repeated calls from registering them
// twice.
void RegisterEnlightenModule()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&EnlightenModuleLoad);
    block->lists[1].Register(&EnlightenModuleNothing);
    block->lists[2].Register(&EnlightenModuleUnload);
}
