/*
 * Keeps the active scene's light maps, light probes and GI scene mapping, and publishes the
 * texture IDs and light-map mode through a reference-counted record that readers can hold. Changes
 * to that record first go through UnshareSharedData, so a reader never sees its copy change. Scene
 * callbacks drive the rest: an added scene is merged by appending its data and offsetting its
 * renderers' indices, an unloaded scene is cut out and later indices move down, and a change of
 * active scene copies the merged state to the new manager. Index ranges kept per scene handle make
 * the later removal possible.
 */
#include "Runtime/GI/LightmapSettings.h"

#include <type_traits>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIServices.h"
#include "Runtime/GI/LightmapSettingsTransfer.h"
#include "Runtime/Mono/IEnlighten.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/math/Color.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/PostLoadQueue.h"
#include "Runtime/renderers/Renderer.h"

// The macro receives InitializeClass and CleanupClass, the pair that connects the static scene
// handlers below to the engine's callback lists and disconnects them again.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(LightmapSettings, "LightmapSettings", "", LightmapSettings::kClassID,
                                            kClassFlagsNone, &LightmapSettings::InitializeClass, nullptr,
                                            &LightmapSettings::CleanupClass)

namespace
{
// Scene-load modes that add a scene to the loaded ones; every other mode
// replaced the scene set.
bool LightmapLoadModeMerges(int32_t loadMode)
{
    return loadMode == 1 || loadMode == 5;
}

// The engine's callback lists hand the load's batch over under an opaque type.
PostLoadQueue* LightmapLoadedQueue(LoadedObjectList* loadedObjects)
{
    // The cast is valid only for a list that really is a PostLoadQueue, as the scene-loaded
    // callback supplies. A null pointer stays null, so callers test the result.
    return reinterpret_cast<PostLoadQueue*>(loadedObjects);
}

// An index moved by offset. A sum that would reach the no-light-map values
// becomes "no light map" instead of wrapping round to another scene's map.
uint16_t LightmapOffsetIndex(uint16_t index, uint32_t offset)
{
    if (index >= kFirstNoLightmapIndex)
        return index;
    // The sum is made in 32 bits so that an overflow can be seen: 65000 + 1000 gives 66000 and
    // becomes 0xFFFF, where 16-bit arithmetic would wrap to 464 and pick an unrelated map. An
    // ordinary case is index 2 with offset 3, which gives 5.
    const uint32_t moved = uint32_t(index) + offset;
    return moved >= kFirstNoLightmapIndex ? uint16_t(0xFFFF) : uint16_t(moved);
}

// Reads the manager stored with one particular scene, whereas GetLightmapSettings reads the global
// manager table. Null when there is no scene manager, no scene with that handle, or no object of
// this class in the slot.
LightmapSettings* LightmapSettingsOfScene(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = RuntimeSceneManagerInstance();
    VeltoScene* scene = scenes != nullptr ? scenes->FindSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return nullptr;
    // The scene numbers its level managers from zero, so the global slot is rebased by the first
    // level-manager slot.
    return ObjectCast<LightmapSettings>(scene->GetLevelManager(kLightmapSettingsSlot - kFirstLevelManagerSlot));
}

// Baked and real-time indices point into separate lists, the light maps and the system atlases, so
// each has its own shift.
void LightmapShiftRendererIndices(Renderer& renderer, const LightmapIndexShift& baked,
                                  const LightmapIndexShift& realtime)
{
    RendererSettings& settings = renderer.GetRendererData().settings;
    settings.lightmapIndex = baked.Apply(settings.lightmapIndex);
    settings.realtimeLightmapIndex = realtime.Apply(settings.realtimeLightmapIndex);
}
} // namespace

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : LevelGameManager(label)
{
    // The record is created with the object, and this object holds one reference to it until the
    // destructor or UnshareSharedData gives it up.
    m_SharedData = VELTO_NEW(SharedLightmapSettingsData, kMemDefault);
}

LightmapSettings::~LightmapSettings()
{
    // A record that readers still hold lives on until their last release.
    if (m_SharedData != nullptr)
        m_SharedData->Unref(kMemDefault);
    m_SharedData = nullptr;
}

// The three handlers are static and look the current manager up when called, so they are
// registered once for the class and not once per instance. CleanupClass has to name the same three
// functions.
void LightmapSettings::InitializeClass()
{
    GetEngineCallbacks().SceneObjectsLoaded.Register(&LightmapSettings::OnSceneLoaded);
    GetEngineCallbacks().SceneUnloading.Register(&LightmapSettings::OnSceneUnloaded);
    GetEngineCallbacks().ActiveSceneChanged.Register(&LightmapSettings::OnActiveSceneChanged);
}

void LightmapSettings::CleanupClass()
{
    GetEngineCallbacks().SceneObjectsLoaded.Unregister(&LightmapSettings::OnSceneLoaded);
    GetEngineCallbacks().SceneUnloading.Unregister(&LightmapSettings::OnSceneUnloaded);
    GetEngineCallbacks().ActiveSceneChanged.Unregister(&LightmapSettings::OnActiveSceneChanged);
}

// Restores the serialised mode and GI settings only; the light maps, scene ranges, GI mapping and
// shared record are not touched here.
void LightmapSettings::Reset()
{
    Super::Reset();
    m_ShadowMaskMode = 2;
    m_GISettings = GISettings();
}

void LightmapSettings::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // The texture references have been read by now, but the shared record still lacks their IDs;
    // this step resolves them and fills it.
    UpdateSharedLightmapTextures();
}

// The mode is stored only in the shared record, which is why a plain setter has to unshare first.
void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareSharedData();
    m_SharedData->m_LightmapsMode = mode;
}

// Creates the record on demand, so callers in this class can dereference m_SharedData after this
// call or after UnshareSharedData.
SharedLightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = VELTO_NEW(SharedLightmapSettingsData, kMemDefault);
    return *m_SharedData;
}

// The caller receives a reference of its own and must release it with Unref. While it is held, the
// next change made here goes to a new copy and the caller's record keeps its values.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    SharedLightmapSettingsData& data = GetSharedData();
    data.AddRef();
    return &data;
}

// Copy-on-write step, needed before any write to m_SharedData. With a count of 1 this object is
// the sole holder and may write in place. With two readers the count is 3: a copy is made, the old
// record drops to 2 and stays with the readers. Pointers to the record taken before this call may
// then refer to the old one.
void LightmapSettings::UnshareSharedData()
{
    SharedLightmapSettingsData& data = GetSharedData();
    if (data.GetRefCount() == 1)
        return;
    // The copy comes before the Unref, because giving up the reference first could free the source
    // if the readers let go of it.
    SharedLightmapSettingsData* copy = VELTO_NEW(SharedLightmapSettingsData, kMemDefault, data);
    data.Unref(kMemDefault);
    m_SharedData = copy;
}

// Rebuilds the published texture IDs from m_Lightmaps, and must run after each change to that
// list. Entry i of the result belongs to light map i, the index renderers store, so a missing
// texture gets the black texture's ID instead of being skipped.
void LightmapSettings::UpdateSharedLightmapTextures()
{
    UnshareSharedData();
    dynamic_array<LightmapTextureIDs> ids(kMemTempAlloc);
    ids.Resize(m_Lightmaps.size());
    bool hasShadowMask = false;
    for (size_t i = 0; i < ids.size() && ids.size() == m_Lightmaps.size(); ++i)
    {
        const LightmapData& data = m_Lightmaps[i];
        const Texture2D* shadowMask = data.m_ShadowMask.ResolveChecked();
        ids[i].m_Lightmap = GetTextureIDOrBlack(data.m_Lightmap.ResolveChecked());
        ids[i].m_DirLightmap = GetTextureIDOrBlack(data.m_DirLightmap.ResolveChecked());
        ids[i].m_ShadowMask = GetTextureIDOrBlack(shadowMask);
        // Presence is taken from the resolved pointer, since after the black substitution the ID
        // no longer tells whether a shadow mask exists. One light map with a mask is enough to set
        // the flag.
        hasShadowMask = hasShadowMask || shadowMask != nullptr;
    }
    m_SharedData->SetLightmapTextures(ids.data(), int32_t(ids.size()));
    m_SharedData->m_HasShadowMask = hasShadowMask;
}

// Real-time light-map textures have no counterpart among this class's own lists; they live in the
// shared record alone, so they are written straight into it.
void LightmapSettings::SetDynamicLightmapTextures(const LightmapTextureIDs* records, int32_t count)
{
    UnshareSharedData();
    m_SharedData->SetDynamicLightmapTextures(records, count);
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    UpdateSharedLightmapTextures();
}

// Adds a scene's light maps behind the present ones and records their range under the scene
// handle, which RemoveSceneLightmaps later searches for. An empty list adds no range.
void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return;
    const size_t count = lightmaps.size();
    const size_t present = m_Lightmaps.size();
    // The limit is checked before anything changes, so a list that does not fit is refused whole.
    // Reaching the limit exactly is allowed.
    if (count + present > size_t(kMaxLightmapCount))
    {
        VELTO_LOG_ERROR("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(count),
                        int(kMaxLightmapCount));
        return;
    }
    m_Lightmaps.Resize(present + count);
    for (size_t i = 0; i < count; ++i)
        m_Lightmaps[present + i] = lightmaps[i];
    // The range starts at the old size: with 3 maps present and 2 added it is first 3, count 2,
    // covering indices 3 and 4.
    m_LightmapSceneRanges.PushBack(SceneIndexRange{sceneHandle, int32_t(present), int32_t(count)});
    UpdateSharedLightmapTextures();
}

// Cuts one scene's maps out, closes the gap and returns the shift that renderers of later scenes
// need. With ranges A 0–2, B 3–4 and C 5–8, removing B moves C's first index from 5 to 3 and
// returns {5, -2}: old indices from 5 on go down by 2. An unknown scene, or the last range,
// returns an empty shift because no later index moves.
LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    size_t rangeIndex = 0;
    while (rangeIndex < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[rangeIndex].sceneHandle != sceneHandle)
        ++rangeIndex;
    if (rangeIndex == m_LightmapSceneRanges.size())
        return LightmapIndexShift();

    // Copied by value, because the entry is erased below while its first and count are still
    // needed.
    const SceneIndexRange range = m_LightmapSceneRanges[rangeIndex];
    const bool wasLast = rangeIndex + 1 == m_LightmapSceneRanges.size();
    m_Lightmaps.Erase(size_t(range.first), size_t(range.count));
    m_LightmapSceneRanges.Erase(rangeIndex);
    for (size_t i = rangeIndex; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    UpdateSharedLightmapTextures();
    if (wasLast)
        return LightmapIndexShift();
    return LightmapIndexShift{uint32_t(range.first + range.count), -range.count};
}

// Used after a load that replaced the scene set: everything now in the list belongs to this one
// scene, so a single range from 0 covers it.
void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    if (m_Lightmaps.empty())
        return;
    m_LightmapSceneRanges.Clear();
    m_LightmapSceneRanges.PushBack(SceneIndexRange{sceneHandle, 0, int32_t(m_Lightmaps.size())});
}

// The first light map stands for all of them. Its stored colour space counts only when the active
// colour space is linear (1); otherwise 0 is passed. Without a first texture, the values for
// format 0 are returned.
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* lightmap = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.ResolveChecked();
    if (lightmap == nullptr)
        return GetHDRDecodeValues(0, 0);
    const int32_t linear = QueryActiveColorSpace() == 1 ? lightmap->GetStoredColorSpace() : 0;
    return GetHDRDecodeValues(lightmap->GetLightmapFormat(), linear);
}

// Runs on the manager that stays current and pulls the added scene's data into it. Renderer
// indices in the loaded scene count from 0 in its own lists, so they are offset by what the
// current lists already hold before those lists grow.
void LightmapSettings::MergeLoadedScene(int32_t sceneHandle, LightmapSettings& loaded, LoadedObjectList* loadedObjects)
{
    // The loaded scene's probes replace the current ones when it has any, with
    // or without light maps to merge.
    if (loaded.HasLightProbes())
        m_LightProbes = loaded.m_LightProbes;
    if (loaded.m_Lightmaps.empty() && loaded.m_EnlightenSceneMapping.m_Systems.empty())
        return;
    // A difference in mode is only reported; the current mode stays in force for the merged maps
    // too.
    if (loaded.GetLightmapsMode() != GetLightmapsMode())
        VELTO_LOG_WARNING("The loaded level has a different lightmaps mode than the current one. Current: %s. "
                          "Loaded: %s. Will use: %s.",
                          LightmapsModeName(GetLightmapsMode()), LightmapsModeName(loaded.GetLightmapsMode()),
                          LightmapsModeName(GetLightmapsMode()));

    // Both sizes must be taken before the appends below, which enlarge the lists. With 3 maps
    // present, the loaded scene's index 0 becomes 3.
    const uint32_t lightmapOffset = uint32_t(m_Lightmaps.size());
    const uint32_t atlasOffset = uint32_t(m_EnlightenSceneMapping.m_SystemAtlases.size());
    PostLoadQueue* queue = LightmapLoadedQueue(loadedObjects);
    if ((lightmapOffset != 0 || atlasOffset != 0) && queue != nullptr)
    {
        const RuntimeClassInfo* rendererClass = Renderer::GetClassInfoStatic();
        for (int q = 0; q < PostLoadQueue::kQueueCount; ++q)
        {
            // Only objects from this load's queues are visited, so renderers of scenes loaded
            // earlier keep their indices.
            for (const PostLoadQueue::Entry& entry : queue->GetQueue(q))
            {
                if (entry.classInfo == nullptr || !IsDerivedFrom(entry.classInfo->m_TypeIndex, rendererClass))
                    continue;
                Renderer* renderer = ObjectCast<Renderer>(FindInstanceIDInMemory(entry.instanceID));
                if (renderer == nullptr)
                    continue;
                RendererSettings& settings = renderer->GetRendererData().settings;
                settings.lightmapIndex = LightmapOffsetIndex(settings.lightmapIndex, lightmapOffset);
                settings.realtimeLightmapIndex = LightmapOffsetIndex(settings.realtimeLightmapIndex, atlasOffset);
            }
        }
    }

    AppendLightmaps(sceneHandle, loaded.m_Lightmaps);
    EnlightenSceneMapping& loadedMapping = loaded.m_EnlightenSceneMapping;
    if (!loadedMapping.m_Systems.empty())
    {
        // A scene stored without ranges gets one covering its whole mapping under this handle, so
        // that AppendScene has a range to carry over.
        if (loadedMapping.m_SceneRanges.empty())
            loadedMapping.ResetSceneRanges(sceneHandle);
        m_EnlightenSceneMapping.AppendScene(sceneHandle, loadedMapping);
    }
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    // An instance ID of 0 means no probes are assigned and is answered without a lookup.
    if (m_LightProbes.m_InstanceID == 0)
        return nullptr;
    return ObjectCast<LightProbes>(ResolveInstanceID(m_LightProbes.m_InstanceID));
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbePositionCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedronCount() > 0;
}

// Copies the state that merging built up, so the new active scene's manager continues with the
// same indices that loaded renderers already use. The light-map mode, shadow-mask mode and GI
// settings remain its own.
void LightmapSettings::TakeOverMergedState(const LightmapSettings& previous)
{
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps = previous.m_Lightmaps;
    m_LightmapSceneRanges = previous.m_LightmapSceneRanges;
    m_EnlightenSceneMapping = previous.m_EnlightenSceneMapping;
    UpdateSharedLightmapTextures();
    // Rebuilding from m_Lightmaps does not bring the real-time textures along, so they are copied
    // from the previous manager's record separately.
    const SharedLightmapSettingsData* previousData = previous.m_SharedData;
    if (previousData != nullptr)
        SetDynamicLightmapTextures(previousData->GetDynamicLightmapTextures(),
                                   previousData->GetDynamicLightmapTextureCount());
}

// Two cases: an added scene is merged into the current manager, while a replacing load only has
// its ranges renamed to the new handle. Either way the GI data is loaded afterwards, when the
// mapping is already up to date.
void LightmapSettings::OnSceneLoaded(int32_t sceneHandle, LoadedObjectList* loadedObjects, int32_t loadMode)
{
    if (LightmapLoadModeMerges(loadMode))
    {
        LightmapSettings* current = GetLightmapSettings();
        PostLoadQueue* queue = LightmapLoadedQueue(loadedObjects);
        LightmapSettings* loaded = nullptr;
        for (int q = 0; q < PostLoadQueue::kQueueCount && loaded == nullptr && queue != nullptr; ++q)
        {
            for (const PostLoadQueue::Entry& entry : queue->GetQueue(q))
            {
                // The cast gives null for objects of other classes, so the search goes through the
                // queues until the first LightmapSettings and both loops stop there.
                loaded = ObjectCast<LightmapSettings>(ResolveInstanceID(entry.instanceID));
                if (loaded != nullptr)
                    break;
            }
        }
        // When the loaded manager is itself the current one, there is nothing to merge; going on
        // would append its light maps to themselves.
        if (current != nullptr && loaded != nullptr && loaded != current)
            current->MergeLoadedScene(sceneHandle, *loaded, loadedObjects);
    }
    else if (LightmapSettings* current = GetLightmapSettings())
    {
        current->ResetSceneRanges(sceneHandle);
    }

    if (IEnlighten* gi = ModuleRegistry::Enlighten())
    {
        RuntimeSceneManager* scenes = RuntimeSceneManagerInstance();
        if (VeltoScene* scene = scenes != nullptr ? scenes->FindSceneByHandle(sceneHandle) : nullptr)
            gi->LoadSceneGIData(*scene);
    }
}

// Removes the scene's GI systems and light maps, then corrects the renderers that remain. The two
// removals give independent shifts, and both are collected first so that renderers are walked
// once, or not at all when neither list moved anything.
void LightmapSettings::OnSceneUnloaded(int32_t sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    LightmapIndexShift atlasShift;
    const int32_t rangeIndex = settings->m_EnlightenSceneMapping.FindSceneRange(sceneHandle);
    if (rangeIndex >= 0)
    {
        atlasShift = settings->m_EnlightenSceneMapping.RemoveScene(rangeIndex);
        if (IEnlighten* gi = ModuleRegistry::Enlighten())
        {
            // The GI runtime is told right after the mapping shrinks, before the light maps are
            // touched.
            gi->UpdateFromSceneMapping(core::string());
            // The GI runtime may have changed the scene set: look the manager up again.
            settings = GetLightmapSettings();
            if (settings == nullptr)
                return;
        }
    }
    const LightmapIndexShift lightmapShift = settings->RemoveSceneLightmaps(sceneHandle);
    if (lightmapShift.IsEmpty() && atlasShift.IsEmpty())
        return;

    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(Renderer::GetClassInfoStatic(), renderers, false);
    for (Object* object : renderers)
    {
        // Persistent objects are skipped; the shift concerns renderers living in scenes.
        if (object->IsPersistent())
            continue;
        if (Renderer* renderer = ObjectCast<Renderer>(object))
            LightmapShiftRendererIndices(*renderer, lightmapShift, atlasShift);
    }
}

// Handle 0 on either side means there is no pair of scenes to copy between. The same holds when a
// scene has no settings manager or both handles lead to the same one.
void LightmapSettings::OnActiveSceneChanged(int32_t previousScene, int32_t newScene)
{
    if (previousScene == 0 || newScene == 0)
        return;
    LightmapSettings* previous = LightmapSettingsOfScene(previousScene);
    LightmapSettings* next = LightmapSettingsOfScene(newScene);
    if (previous == nullptr || next == nullptr || previous == next)
        return;
    next->TakeOverMergedState(*previous);
}

// Loaded mapping data is checked before use because its entries refer to one another by index. If
// it fails, the whole mapping is dropped, not just the bad entry; light maps and probes are kept.
void LightmapSettings::CheckLoadedSceneMapping()
{
    core::string error;
    if (m_EnlightenSceneMapping.Validate(error))
        return;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "LightmapSettings: the stored GI scene mapping is damaged (%s); "
                    "it is loaded empty",
                    error.c_str());
    m_EnlightenSceneMapping.Clear();
}

// One template serves reading, writing and ID remapping, with the differences settled at compile
// time. The mode sits in the shared record, so it passes through a local variable and is stored
// back only by transfers that read.
template <typename TransferFunction>
void LightmapSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    // Readers may still hold the record from before the load, so it is made private before new
    // values arrive. This also guarantees that m_SharedData exists for the store at the end.
    if constexpr (kReads)
        UnshareSharedData();
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        if (transfer.IsWriteBack())
            UnshareSharedData();
    }
    TransferField(transfer, "m_EnlightenSceneMapping", m_EnlightenSceneMapping);
    TransferField(transfer, "m_LightProbes", m_LightProbes);
    TransferField(transfer, "m_Lightmaps", m_Lightmaps);
    int32_t mode = GetLightmapsMode();
    TransferField(transfer, "m_LightmapsMode", mode);
    TransferAlign(transfer);
    TransferField(transfer, "m_GISettings", m_GISettings);
    TransferField(transfer, "m_ShadowMaskMode", m_ShadowMaskMode);
    // Adjusts older data after all fields are read. The steps overlap: version 1 data gets the
    // combined directional mode and baked-only GI, while version 5 data keeps its mode unless it
    // lies above combined directional.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(3))
            mode = kLightmapsModeCombinedDirectional;
        if (transfer.IsVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        if (transfer.IsVersionAtMost(8) && mode > kLightmapsModeCombinedDirectional)
            mode = kLightmapsModeCombinedDirectional;
    }
    if constexpr (kReads)
    {
        m_SharedData->m_LightmapsMode = mode;
        CheckLoadedSceneMapping();
    }
}

VELTO_IMPLEMENT_TRANSFERS(LightmapSettings)

LightmapSettings* GetLightmapSettings()
{
    return ObjectCast<LightmapSettings>(GetManagerFromTable(kLightmapSettingsSlot));
}

// Returns a reference in every case. Without a manager it refers to a static fallback that is
// reset on each such call, so values a caller wrote into it earlier do not persist.
GISettings& GetGISettings()
{
    static GISettings s_NoSceneGISettings;
    LightmapSettings* settings = GetLightmapSettings();
    if (!VELTO_ASSERT(settings != nullptr, "GetGISettings(): no scene with light-map settings is loaded"))
    {
        // Callers may only ask while a scene is loaded; the defaults keep them safe.
        s_NoSceneGISettings = GISettings();
        return s_NoSceneGISettings;
    }
    return settings->GetGISettings();
}

namespace
{
// Lets the lights module ask for light-map data through an interface. Each call looks the manager
// up afresh, so the answers follow the active scene, and a missing manager gives null or default
// decode values.
class LightmapLightProbesService final : public ILightmapLightProbesService
{
public:
    LightProbes* GetLightProbes() override
    {
        const LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? settings->GetLightProbes() : nullptr;
    }
    SharedLightmapSettingsData* AcquireSharedLightmapData() override
    {
        LightmapSettings* settings = GetLightmapSettings();
        // The reference taken by AcquireSharedData passes to the caller, who has to release it.
        return settings != nullptr ? settings->AcquireSharedData() : nullptr;
    }
    void GetLightmapDecodeValues(Vector4f& baked, Vector4f& realtime) override
    {
        const LightmapSettings* settings = GetLightmapSettings();
        baked = settings != nullptr ? settings->GetLightmapDecodeValues() : GetHDRDecodeValues(0, 0);
        realtime = GetDynamicLightmapDecodeValues();
    }
};
// A static object, so the registered pointer does not depend on any scene's lifetime;
// UnregisterGIServices passes the same address.
LightmapLightProbesService s_LightmapLightProbes;
} // namespace

void RegisterGIServices()
{
    LightmapLightProbesServiceSlot().Register(&s_LightmapLightProbes);
}

void UnregisterGIServices()
{
    LightmapLightProbesServiceSlot().Unregister(&s_LightmapLightProbes);
}

int32_t GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackTextureID();
}

Vector4f GetDynamicLightmapDecodeValues()
{
    // The running GI runtime's output: RGB9e5 (format 22) is read as it is,
    // RGBM with its range of 5.
    const EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    // Without a running GI runtime the RGBM range of 5 is used.
    const float scale = runtime != nullptr && runtime->IsOutputFormat22() ? 1.0f : 5.0f;
    // The second component is the decode exponent: about 1/2.2 in gamma space (0), and 1 in linear
    // space, where the value needs no conversion.
    return Vector4f(scale, QueryActiveColorSpace() == 0 ? 0.45454547f : 1.0f, 0.0f, 0.0f);
}
