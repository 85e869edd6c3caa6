/*
 * Holds the project's graphics settings, moves them through the serializer and hands them to
 * rendering code. The class callbacks bring up the camera registry and register
 * WarmUpPreloadedShaders on the graphics-initialised event, so the warm-up runs later than class
 * start-up. TransferFields is the one field list for storing and loading, and the TransferValue
 * overloads cover the nested structs it reaches. GetBuiltinShaderMaterial turns a single built-in
 * shader setting into a material kept in a slot that the caller owns.
 */
#include "Runtime/camera/GraphicsSettings.h"

#include <cstdio>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderVariantCollection.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(GraphicsSettings, "GraphicsSettings", "", 30, kClassFlagsNone,
                                            &GraphicsSettings::InitializeClass, nullptr,
                                            &GraphicsSettings::CleanupClass)

namespace
{
constexpr uint32_t kGraphicsSettingsMaterialHideFlags = 61;
} // namespace

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShaderVariantCollectionRef& value)
{
    TransferPPtrValue(transfer, value.m_InstanceID);
}

// Mode first, then the reference: 4 bytes plus 12 make the stored minimum of 16 that the header
// declares, so a field added here has to be counted there too.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, BuiltinShaderSettings& value)
{
    TransferField(transfer, "m_Mode", value.m_Mode);
    TransferField(transfer, "m_Shader", value.m_Shader);
}

// Three int32, three bytes, then padding to a multiple of 4: without the
// padding the next field would be read one byte early.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, TierGraphicsSettings& value)
{
    TransferField(transfer, "renderingPath", value.renderingPath);
    TransferField(transfer, "hdrMode", value.hdrMode);
    TransferField(transfer, "realtimeGICPUUsage", value.realtimeGICPUUsage);
    TransferField(transfer, "useCascadedShadowMaps", value.useCascadedShadowMaps);
    TransferField(transfer, "enableLPPV", value.enableLPPV);
    TransferField(transfer, "useHDR", value.useHDR);
    // Three 4-byte integers and three single bytes come to 15, so this adds one byte to reach 16.
    // The header's minimum of 15 counts the fields without it.
    TransferAlign(transfer);
}

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

GraphicsSettings::~GraphicsSettings() = default;

void GraphicsSettings::InitializeClass()
{
    CreateCameraRegistry();
    RegisterGraphicsSettingsStartup();
}

void GraphicsSettings::CleanupClass()
{
    // Unregistered first, so a graphics initialisation that comes later cannot call the warm-up
    // after the class has shut down.
    GetEngineCallbacks().EngineGraphicsInitialized.Unregister(&WarmUpPreloadedShaders);
    DestroyCameraRegistry();
}

void RegisterGraphicsSettingsStartup()
{
    // After the shaders' own start-up, which registered earlier: the
    // collections' shaders have their runtime forms by then.
    GetEngineCallbacks().EngineGraphicsInitialized.Register(&WarmUpPreloadedShaders);
}

namespace
{
PreloadedShaderWarmUp s_LastWarmUp;
} // namespace

void WarmUpPreloadedShaders()
{
    // Cleared before the manager is checked, so a run without settings reports zeros and not the
    // counts of an earlier run.
    s_LastWarmUp = PreloadedShaderWarmUp();
    GraphicsSettings* settings = GraphicsSettingsInstance();
    if (settings == nullptr)
        return;
    // Looked up by index: a warm-up that loads or destroys objects must not
    // leave this loop on a list that moved.
    for (size_t i = 0; i < settings->m_PreloadedShaders.size(); ++i)
    {
        // Resolved as a reference is: a collection not loaded yet is loaded.
        const InstanceID id = settings->m_PreloadedShaders[i].m_InstanceID;
        if (auto* collection = ObjectCast<ShaderVariantCollection>(ResolveInstanceID(id)))
        {
            ++s_LastWarmUp.collections;
            s_LastWarmUp.passesDrawn += collection->WarmUp();
        }
        // Fetched again because the load or the warm-up above may have replaced or destroyed the
        // manager; the loop condition then reads the size from the current object.
        settings = GraphicsSettingsInstance();
        if (settings == nullptr)
            return;
    }
}

PreloadedShaderWarmUp GetLastPreloadedShaderWarmUp()
{
    return s_LastWarmUp;
}

void GraphicsSettings::Reset()
{
    Super::Reset();
    // Going through pointers lets one loop set all eight modes while each m_Shader stays as it
    // was.
    for (BuiltinShaderSettings* setting :
         {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred, &m_DepthNormals,
          &m_MotionVectors, &m_LightHalo, &m_LensFlare})
        setting->m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t type) const
{
    switch (type)
    {
    case kBuiltinShaderDeferredReflections:
        return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferred:
        return m_LegacyDeferred;
    case kBuiltinShaderScreenSpaceShadows:
        return m_ScreenSpaceShadows;
    case kBuiltinShaderDepthNormals:
        return m_DepthNormals;
    case kBuiltinShaderMotionVectors:
        return m_MotionVectors;
    case kBuiltinShaderLightHalo:
        return m_LightHalo;
    case kBuiltinShaderLensFlare:
        return m_LensFlare;
    // Covers kBuiltinShaderDeferred as well as numbers outside the enum, so types 0 and 99 both
    // give m_Deferred. A new enum value needs its own case or it lands here unnoticed.
    default:
        return m_Deferred;
    }
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier) const
{
    // Clamped to the three blocks: -1 reads block 0 and 5 reads block 2, so no tier number can
    // index outside the array.
    return m_TierSettings[tier < 0 ? 0 : (tier > 2 ? 2 : tier)];
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier)
{
    return m_TierSettings[tier < 0 ? 0 : (tier > 2 ? 2 : tier)];
}

const TierGraphicsSettings& GraphicsSettings::GetActiveTierSettings() const
{
    return GetTierSettings(GetGraphicsCaps().activeTier);
}

// A flag that differs from the current value is stored and the lights
// recompute what they derive from it.
template <typename TransferFunction>
void GraphicsSettings::TransferLightFlag(TransferFunction& transfer, const char* name, bool& flag)
{
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        // Read into a copy so that the old value is still there to compare. A load that brings the
        // same value, or leaves the copy alone, does not disturb the lights.
        bool value = flag;
        TransferField(transfer, name, value);
        if (value != flag)
        {
            flag = value;
            LightsServiceSlot().Get().LightIntensityFlagsChanged();
        }
    }
    else
    {
        TransferField(transfer, name, flag);
    }
}

template <typename TransferFunction>
void GraphicsSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    // The same list serves reading and writing, so the names and their order are the stored
    // layout. A change to them goes with a new kVersion and, where old data needs it, a branch
    // like the one at the end.
    TransferField(transfer, "m_Deferred", m_Deferred);
    TransferField(transfer, "m_DeferredReflections", m_DeferredReflections);
    TransferField(transfer, "m_ScreenSpaceShadows", m_ScreenSpaceShadows);
    TransferField(transfer, "m_LegacyDeferred", m_LegacyDeferred);
    TransferField(transfer, "m_DepthNormals", m_DepthNormals);
    TransferField(transfer, "m_MotionVectors", m_MotionVectors);
    TransferField(transfer, "m_LightHalo", m_LightHalo);
    TransferField(transfer, "m_LensFlare", m_LensFlare);
    TransferField(transfer, "m_AlwaysIncludedShaders", m_AlwaysIncludedShaders);
    TransferField(transfer, "m_PreloadedShaders", m_PreloadedShaders);
    TransferField(transfer, "m_SpritesDefaultMaterial", m_SpritesDefaultMaterial);
    TransferField(transfer, "m_CustomRenderPipeline", m_CustomRenderPipeline);
    TransferField(transfer, "m_TransparencySortMode", m_TransparencySortMode);
    TransferField(transfer, "m_TransparencySortAxis", m_TransparencySortAxis);
    TransferField(transfer, "m_TierSettings_Tier1", m_TierSettings[0]);
    TransferField(transfer, "m_TierSettings_Tier2", m_TierSettings[1]);
    TransferField(transfer, "m_TierSettings_Tier3", m_TierSettings[2]);
    TransferLightFlag(transfer, "m_LightsUseLinearIntensity", m_LightsUseLinearIntensity);
    TransferLightFlag(transfer, "m_LightsUseColorTemperature", m_LightsUseColorTemperature);
    TransferAlign(transfer);
    // Older stored layouts carried flags of another meaning under these names.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Has to follow the two flag transfers, which would otherwise put the old values back.
        // Data of version 10 or lower ends with both flags false; versions 11 and 12 keep what was
        // read.
        if (transfer.IsVersionAtMost(10))
        {
            m_LightsUseLinearIntensity = false;
            m_LightsUseColorTemperature = false;
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(GraphicsSettings)

GraphicsSettings* GraphicsSettingsInstance()
{
    return static_cast<GraphicsSettings*>(GetManagerFromTable(kGraphicsSettingsSlot));
}

int32_t GetActiveSubShaderPassCount(const Shader* shader)
{
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return 0;
    // A negative index, or one past the last subshader, counts as no passes, so
    // GetBuiltinShaderMaterial then refuses the shader for any minimum of 1 or more.
    const int32_t active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || static_cast<size_t>(active) >= runtime->m_SubShaders.size())
        return 0;
    return runtime->m_SubShaders[static_cast<size_t>(active)]->m_PassCount;
}

// Does not look at setting.m_Mode, so a caller that honours mode 0 has to test it first. When the
// shader does not resolve, the answer is whatever the slot already holds: null before first use,
// later the material made by an earlier call.
Material* GetBuiltinShaderMaterial(const BuiltinShaderSettings& setting, Material*& slot, int32_t minimumPasses)
{
    Shader* shader = setting.m_Shader.ResolveChecked();
    if (shader == nullptr)
        return slot;
    if (GetActiveSubShaderPassCount(shader) < minimumPasses)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
                      static_cast<int>(minimumPasses));
        EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return nullptr;
    }
    // An existing material is switched to the new shader and not replaced, so pointers to it held
    // elsewhere stay valid.
    if (slot == nullptr)
        slot = Material::CreateWithShader(shader, kGraphicsSettingsMaterialHideFlags);
    else if (slot->GetShader() != shader)
        slot->SetShader(shader);
    return slot;
}
