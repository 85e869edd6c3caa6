#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cstring>

#include "Platform/enlighten/EnlightenData.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/Enlighten/VeltoGPUTextureUpdater.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Color.h"

namespace
{
Hash128 RuntimeHashOfGuid(const Enlighten::GeoId& guid)
{
    Hash128 hash;
    std::memcpy(&hash, guid.bytes, sizeof(hash));
    return hash;
}

std::string GuidText(const Enlighten::GeoId& guid)
{
    return HexOf16Bytes(guid.bytes).c_str();
}

Texture2D* ResolveAtlasTexture(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<Texture2D>(ResolveInstanceID(instanceID)) : nullptr;
}

TextureFormat AtlasFormatOf(const Texture2D& texture)
{
    return static_cast<TextureFormat>(texture.GetTextureFormat());
}
} // namespace

const Enlighten::GeoId* SortedHashMap::Find(const Hash128& hash) const
{
    auto found = m_Entries.find(hash);
    return found != m_Entries.end() ? &found->second : nullptr;
}

Hash128 SortedHashMap::GetContentHash() const
{
    Hash128 running;
    for (const auto& [hash, guid] : m_Entries)
        SpookyHashV2(&hash, sizeof(Hash128), running);
    return running;
}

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
        if (w == wanted.end() || (r != registered.Entries().end() && HashLess(r->first, *w)))
        {
            result.toRemove.push_back({r->first, r->second});
            ++r;
        }
        else if (r == registered.Entries().end() || HashLess(*w, r->first))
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
    m_WorkerProperties.m_BounceScale = 0.9f;
    // The environment's fixed GUID: the words {0, 8}.
    m_EnvironmentGuid.bytes[8] = 8;
}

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
}

void EnlightenRuntimeManager::ClearAll()
{
    // Data the kit does not hold (never registered, or refused) goes first.
    std::vector<Hash128> unheld;
    for (const Hash128& hash : m_DataStore.GetLoadedSystems())
    {
        const Enlighten::GeoId* guid = m_RegisteredSystems.Find(hash);
        if (guid == nullptr || m_UpdateManager == nullptr || !m_UpdateManager->HasSystem(*guid))
            unheld.push_back(hash);
    }
    for (const Hash128& hash : unheld)
        m_DataStore.UnloadSystemData(hash);
    UnregisterAll(true);
    if (m_UpdateManager != nullptr)
    {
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
    m_LastEnvironmentHash = Hash128();
}

const EnlightenSceneMapping* EnlightenRuntimeManager::GetSceneMapping() const
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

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
    m_LastEnvironmentHash = Hash128();
    m_OutputFormat = CurrentGIOutputFormat();
    m_LightmapsMode = CurrentGILightmapsMode();
    m_WorkerThreadCount = ComputeWorkerCount(m_ProcessorCount);
    HLRTThreadGroup* group = HLRTThreadGroup::Create(m_WorkerThreadCount);
    m_UpdateManager =
        HLRTManager::Create(BuildUpdateManagerProperties(m_OutputFormat, m_LightmapsMode, group), options);
    if (m_UpdateManager == nullptr)
    {
        if (group != nullptr)
            group->Release();
        return;
    }
    m_UpdateManager->SetWorkerProperties(m_WorkerProperties);
    ApplySystems(m_DataStore.GetLoadedSystems(), true);
    ApplyProbeSets(m_DataStore.GetLoadedProbeSets(), true, probeSets);
}

bool EnlightenRuntimeManager::ConfigurationChanged() const
{
    return m_WorkerThreadCount != ComputeWorkerCount(m_ProcessorCount) || m_OutputFormat != CurrentGIOutputFormat() ||
           m_LightmapsMode != CurrentGILightmapsMode();
}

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
        CreateUpdateManager(probeSets, options);
        return;
    }
    ApplySystems(m_DataStore.GetLoadedSystems(), true);
    ApplyProbeSets(m_DataStore.GetLoadedProbeSets(), true, probeSets);
}

void EnlightenRuntimeManager::UnregisterAll(bool unload)
{
    const SortedHashSet none;
    ApplySystems(none, unload);
    ApplyProbeSets(none, unload, ProbeSetMap());
}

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

void EnlightenRuntimeManager::AddRemoveSystems(const HashSetDifference& difference)
{
    for (const RegisteredEntry& removed : difference.toRemove)
    {
        auto found = m_SystemsByGuid.find(removed.guid);
        if (found != m_SystemsByGuid.end())
        {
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
        const Enlighten::GeoId guid = data->systemCore->systemId;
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
        Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
        for (int32_t index = 0; index < 2; ++index)
        {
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
            for (Enlighten::IGpuTexture* output : outputs)
                if (output != nullptr)
                    output->Release();
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Error adding Enlighten system %s: Failed to allocate system solution space.",
                            GuidText(guid).c_str());
            continue;
        }
        system->GetSolutionSpaces().push_back(space);
        const Enlighten::GeoId environment = m_EnvironmentGuid;
        HLRTManager* manager = m_UpdateManager;
        m_UpdateManager->EnqueueCommand(
            [manager, guid, environment]
            { manager->WithSystem(guid, [&](Enlighten::BaseSystem& s) { s.SetEnvironmentGuid(environment); }); });
        m_RegisteredSystems.Insert(hash, guid);
        m_SystemsByGuid[guid] = system;
        m_SystemGuidToHash[guid] = hash;
        AddPendingAlbedoRender(guid);
    }
    if (!difference.toAdd.empty() || !difference.toRemove.empty())
        m_UpdateManager->EnqueueWorkerCommand(-1);
}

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
    const int32_t offset = FindProbeSetOffset(probeSets, hash);
    if (offset < 0)
        return false;
    const Enlighten::GeoId guid = data.core->probeSetId;
    const int64_t count = data.core->probeCount;
    // The set writes its probes' slice of the scene's probe array; one that
    // does not fit the array would write past it and is refused.
    if (int64_t(offset) + count > int64_t(m_ProbeOutput.size()))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Error adding Enlighten probe set: Failed to allocate probe set %s.", GuidText(guid).c_str());
        return false;
    }
    const float* positions =
        data.positions != nullptr ? reinterpret_cast<const float*>(data.positions->positions.data()) : nullptr;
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
    const Enlighten::GeoId environment = m_EnvironmentGuid;
    HLRTManager* manager = m_UpdateManager;
    m_UpdateManager->EnqueueCommand(
        [manager, guid, environment]
        { manager->WithProbeSet(guid, [&](Enlighten::BaseProbeSet& p) { p.SetEnvironmentGuid(environment); }); });
    ProbeSetEntry& entry = m_ProbeSetsByGuid[guid];
    entry.probeSet = probeSet;
    m_SystemGuidToHash[guid] = hash;
    return true;
}

void EnlightenRuntimeManager::ResizeProbeOutput(int32_t count)
{
    m_ProbeOutput.Resize(static_cast<size_t>(std::max(count, 0)));
    if (!m_ProbeOutput.empty())
        std::memset(static_cast<void*>(m_ProbeOutput.data()), 0, m_ProbeOutput.size() * sizeof(SphericalHarmonicsL2));
}

void* EnlightenRuntimeManager::AcquireAtlasTextures(const Enlighten::GeoId& guid, AtlasedSystem& system,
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
    AtlasTextureSet*& set = m_AtlasTextureSets[atlas->atlasHash];
    if (set == nullptr)
        set = CreateAtlasTextureSet();
    else
        AddAtlasTextureReference(*set);
    if (set == nullptr)
    {
        m_AtlasTextureSets.erase(atlas->atlasHash);
        system.atlas = nullptr;
        return nullptr;
    }
    system.atlas = set;

    const int32_t k = outputIndex == 1 ? 1 : 0;
    if (ResolveAtlasTexture(set->textureIDs[k]) == nullptr)
    {
        Texture2D* built = BuildSystemTexture(size, size, k == 0 ? kGIIrradianceTexture : kGIDirectionalityTexture);
        set->textureIDs[k] = built != nullptr ? built->GetInstanceID() : 0;
        set->uploadPending[k] = true;
        set->valid[k] = false;
    }
    if (outputIndex == 1)
    {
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
    return image.GetData() + int64_t(info->atlasOffsetY) * ComputeRowBytes(size, format) +
           int64_t(info->atlasOffsetX) * GetBytesPerPixel(format);
}

int32_t EnlightenRuntimeManager::GetRowPitch(const Enlighten::GeoId& guid, int32_t outputIndex) const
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

Texture2D* EnlightenRuntimeManager::GetOutputTexture(const Hash128& radiosityHash, int32_t textureIndex) const
{
    if (textureIndex < 0 || textureIndex >= kAtlasTextureCount)
        return nullptr;
    const Enlighten::GeoId* guid = m_RegisteredSystems.Find(radiosityHash);
    if (guid == nullptr)
        return nullptr;
    auto system = m_SystemsByGuid.find(*guid);
    if (system == m_SystemsByGuid.end() || system->second->atlas == nullptr)
        return nullptr;
    return ResolveAtlasTexture(system->second->atlas->textureIDs[textureIndex]);
}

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

core::string MakeGIDataFolder(const core::string& scenePath)
{
    const core::string folder = AppendPathComponent(DeleteLastPathComponent(scenePath), "GI");
    return AppendPathComponent(folder, StripPathExtension(GetLastPathComponent(scenePath)));
}

void EnlightenRuntimeManager::AddPendingAlbedoRender(const Enlighten::GeoId& guid)
{
    auto place = std::lower_bound(m_PendingAlbedoRender.begin(), m_PendingAlbedoRender.end(), guid);
    if (place == m_PendingAlbedoRender.end() || !(*place == guid))
        m_PendingAlbedoRender.insert(place, guid);
}

bool EnlightenRuntimeManager::MarkRendererAlbedoDirty(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const Hash128 hash = mapping != nullptr ? mapping->GetInputSystemHashOfRenderer(rendererInstanceID) : Hash128();
    if (hash == Hash128())
        return false;
    Enlighten::GeoId guid;
    std::memcpy(guid.bytes, &hash, sizeof(guid.bytes));
    AddPendingAlbedoRender(guid);
    return true;
}

void EnlightenRuntimeManager::MarkAllSystemsAlbedoDirty()
{
    for (const auto& [guid, system] : m_SystemsByGuid)
        AddPendingAlbedoRender(guid);
}

void EnlightenRuntimeManager::UpdateFromSceneMapping(const core::string& folder,
                                                     const Enlighten::UpdateManagerOptions* options)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommand();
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
    ProbeSetMap probeSets;
    if (probes != nullptr)
        BuildProbeSetMap(*probes, probeSets);

    CreateUpdateManager(probeSets, options);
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
        MarkAllSystemsAlbedoDirty();
        m_LastEnvironmentHash.hash1 = ~uint64_t(0);
        m_LastEnvironmentHash.hash2 = ~uint64_t(0);
    }
    PublishOutputTextures();
}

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
