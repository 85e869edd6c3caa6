#pragma once
// GraphicsSettings: the project's graphics settings, the global manager of
// manager-table slot 6 (class ID 30): the shader of each built-in rendering
// feature, shaders and variant collections to keep and warm up, the default
// sprite material, the custom render-pipeline reference, the transparency sort
// rule, three per-tier blocks and two light-intensity flags. Its class
// start-up brings the camera registry up and its clean-up takes it down.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/math/Vector3.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/TransferField.h"

class Material;
class Shader;
class MonoBehaviour;

// A reference to an object of a class this module does not know yet, stored
// as "PPtr<ShaderVariantCollection>".
struct ShaderVariantCollectionRef
{
    InstanceID m_InstanceID = 0;
};

struct BuiltinShaderSettings
{
    // 0 switches the feature off; any other value uses m_Shader.
    int32_t m_Mode = 1;
    PPtr<Shader> m_Shader;
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
};

enum BuiltinShaderType : int32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

class GraphicsSettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    static constexpr int16_t kVersion = 12;

    // Every built-in mode to 1 (shaders kept), no preloaded collections, zero
    // tiers and sort mode, axis (0, 0, 1), both light flags false.
    void Reset() override;

    // The setting of a built-in shader type; unknown types answer m_Deferred.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t type) const;
    // The instance ID of the default sprite material, 0 when ignore is set.
    InstanceID GetSpritesDefaultMaterial(bool ignore) const
    {
        return ignore ? 0 : m_SpritesDefaultMaterial.GetInstanceID();
    }
    InstanceID GetCustomRenderPipeline() const { return m_CustomRenderPipeline.GetInstanceID(); }
    // The block of the active tier t (0..2) of the graphics capabilities.
    const TierGraphicsSettings& GetActiveTierSettings() const;
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const;
    TierGraphicsSettings& GetTierSettings(int32_t tier);

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
    std::vector<ShaderVariantCollectionRef> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PPtr<MonoBehaviour> m_CustomRenderPipeline;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    TierGraphicsSettings m_TierSettings[3];
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;

private:
    static void InitializeClass();
    static void CleanupClass();
    template <typename TransferFunction>
    void TransferLightFlag(TransferFunction& transfer, const char* name, bool& flag);
};

// The manager of table slot 6, or null.
GraphicsSettings* GraphicsSettingsInstance();
inline GraphicsSettings* GetGraphicsSettings()
{
    return GraphicsSettingsInstance();
}

// Resolves the setting's shader into the caller's material slot. A resolved
// shader whose active subshader has fewer than minimumPasses passes logs
// "This custom render path shader needs to have at least %i passes." and
// leaves the slot alone; otherwise the slot gets a material of the shader
// (hide flags 61) on first use, or switches to the shader when it differs.
// Answers the slot's material (null when the shader does not resolve).
Material* GetBuiltinShaderMaterial(const BuiltinShaderSettings& setting, Material*& slot, int32_t minimumPasses);

// The graphics start-up work of the settings, on the engine's graphics
// initialisation: today the warm-up of the preloaded collections. Called by
// the class start-up.
void RegisterGraphicsSettingsStartup();
// Warms up each preloaded collection in list order; entries that resolve to
// no collection are skipped. Nothing without the settings manager.
void WarmUpPreloadedShaders();
// What the last WarmUpPreloadedShaders did: the collections it resolved and
// the passes their warm-ups drew.
struct PreloadedShaderWarmUp
{
    int32_t collections = 0;
    int32_t passesDrawn = 0;
};
PreloadedShaderWarmUp GetLastPreloadedShaderWarmUp();

// The pass count of the shader's active subshader, 0 without a runtime form.
int32_t GetActiveSubShaderPassCount(const Shader* shader);

// ---- Stored forms --------------------------------------------------------

template <>
struct SerializeTraits<ShaderVariantCollectionRef>
{
    static const char* TypeName() { return "PPtr<ShaderVariantCollection>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BuiltinShaderSettings, "BuiltinShaderSettings", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TierGraphicsSettings, "TierGraphicsSettings", 15)
