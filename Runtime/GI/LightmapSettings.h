#pragma once
// LightmapSettings: the per-scene manager (level manager slot 27) that holds
// what renderers need to find their precomputed lighting: the light-map sets a
// renderer's m_LightmapIndex indexes, the directionality mode, the scene's
// light-probe reference, the GI settings and the scene mapping that
// m_LightmapIndexDynamic indexes through its atlases.
//
// Additive loads append a scene's light maps and GI systems to the active
// scene's manager and shift that scene's renderer indices into the merged
// lists; an unload cuts the block out again and shifts the remaining renderers
// back. Light-map indices 0xFFFE and 0xFFFF mean "no light map" and never move.
//
// Threads: every operation runs on the main thread. Render loops and jobs read
// the published SharedLightmapSettingsData through AcquireSharedData; the
// manager never changes a record another reference holds (UnshareSharedData
// before every change).
#include <cstdint>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/SharedLightmapSettingsData.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/objects/GameManager.h"

class LoadedObjectList;

struct LightmapData
{
    static constexpr int16_t kVersion = 2;
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;
};

enum GIEnvironmentLightingMode : uint32_t
{
    kGIEnvironmentRealtime = 0,
    kGIEnvironmentBaked = 1,
};

struct GISettings
{
    static constexpr int16_t kVersion = 2;
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = kGIEnvironmentRealtime;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    bool UsesRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps &&
               (m_EnvironmentLightingMode == kGIEnvironmentRealtime || !m_EnableBakedLightmaps);
    }
};

// The stored reference to the scene's light-probe data. Only the reference is
// kept here; the probe data's own class reads it.
struct LightProbesRef
{
    InstanceID m_InstanceID = 0;
};

class LightmapSettings : public LevelGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 157;
    static constexpr int16_t kVersion = 9;
    // The largest light-map count of all loaded scenes together: 0xFFFE and
    // 0xFFFF are not indices.
    static constexpr int32_t kMaxLightmapCount = 65533;

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void Reset() override;
    void CheckConsistency() override {}
    void OnLoaded(int32_t loadMode) override;

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    GISettings& GetGISettings() { return m_GISettings; }
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const dynamic_array<SceneIndexRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    InstanceID GetLightProbesInstanceID() const { return m_LightProbes.m_InstanceID; }
    // The referenced probes, loaded when needed; null for none or another class.
    LightProbes* GetLightProbes() const;
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    void SetLightProbesInstanceID(InstanceID id) { m_LightProbes.m_InstanceID = id; }
    int32_t GetLightmapsMode() const { return m_SharedData != nullptr ? m_SharedData->m_LightmapsMode : 1; }
    void SetLightmapsMode(int32_t mode);
    int32_t GetShadowMaskMode() const { return m_ShadowMaskMode; }

    // The published record; made when there is none.
    SharedLightmapSettingsData& GetSharedData();
    // The record with one more reference; the caller gives it back with
    // Unref(kMemDefault). Any thread may read it while it holds it.
    SharedLightmapSettingsData* AcquireSharedData();
    // Makes the record private to the manager (a copy when another reference
    // exists); called before every change.
    void UnshareSharedData();
    // Republishes the texture IDs of m_Lightmaps (missing textures as the
    // builtin black texture) and whether any shadow mask resolved.
    void UpdateSharedLightmapTextures();
    // Publishes count real-time triples, one per system atlas.
    void SetDynamicLightmapTextures(const LightmapTextureIDs* records, int32_t count);

    // Replaces the light-map sets (and republishes them), as a loaded scene's
    // data would; the ranges stay as they are.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    // Appends a loaded scene's light maps under its handle; refused (logged)
    // past kMaxLightmapCount.
    void AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // Cuts out the scene's block; the shift the indices behind it take.
    LightmapIndexShift RemoveSceneLightmaps(int32_t sceneHandle);
    // The ranges after a load that replaced the scene set.
    void ResetSceneRanges(int32_t sceneHandle);

    Vector4f GetLightmapDecodeValues() const;

    // The scene notifications (registered while the class is).
    static void OnSceneLoaded(int32_t sceneHandle, LoadedObjectList* loadedObjects, int32_t loadMode);
    static void OnSceneUnloaded(int32_t sceneHandle);
    static void OnActiveSceneChanged(int32_t previousScene, int32_t newScene);

private:
    static void InitializeClass();
    static void CleanupClass();
    // Merges an additively loaded scene's manager into this one.
    void MergeLoadedScene(int32_t sceneHandle, LightmapSettings& loaded, LoadedObjectList* loadedObjects);
    void TakeOverMergedState(const LightmapSettings& previous);
    // Validates the mapping after a read; a broken one is logged and emptied.
    void CheckLoadedSceneMapping();

    SharedLightmapSettingsData* m_SharedData = nullptr;
    LightProbesRef m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneIndexRange> m_LightmapSceneRanges;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_ShadowMaskMode = 2;
};

// The active scene's manager (slot 27), or null.
LightmapSettings* GetLightmapSettings();
// The active scene's GI settings; expects a loaded scene (else the defaults,
// after an assert).
GISettings& GetGISettings();
// The texture's ID, or the builtin black texture's when there is no texture.
int32_t GetTextureIDOrBlack(const Texture* texture);
// Decoding of the real-time light maps: x 5 (the GI output format is not the
// 22 one), y 1/2.2 when rendering in gamma space else 1, z = w = 0.
Vector4f GetDynamicLightmapDecodeValues();
