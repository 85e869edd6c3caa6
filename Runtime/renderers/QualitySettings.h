#pragma once
// QualitySettings: the quality levels, the global manager of manager-table
// slot 11 (class ID 47). It holds the list of levels and the current index,
// validates them, and applies the current level to texture filtering, the
// LOD system and the screen. The player preference "VeltoGraphicsQuality"
// overrides the stored level when the manager loads.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"

struct QualitySetting
{
    static constexpr int16_t kVersion = 2;

    core::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;
};

VELTO_STRUCT_SERIALIZE_TRAITS(QualitySetting, "QualitySetting")

// Stored version 2; version 1 stored a "syncToVBL" switch instead of the
// v-sync count.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, QualitySetting& value)
{
    TransferSetVersion(transfer, QualitySetting::kVersion);
    TransferField(transfer, "name", value.name);
    TransferField(transfer, "pixelLightCount", value.pixelLightCount);
    TransferField(transfer, "shadows", value.shadows);
    TransferField(transfer, "shadowResolution", value.shadowResolution);
    TransferField(transfer, "shadowProjection", value.shadowProjection);
    TransferField(transfer, "shadowCascades", value.shadowCascades);
    TransferField(transfer, "shadowDistance", value.shadowDistance);
    TransferField(transfer, "shadowNearPlaneOffset", value.shadowNearPlaneOffset);
    TransferField(transfer, "shadowCascade2Split", value.shadowCascade2Split);
    TransferField(transfer, "shadowCascade4Split", value.shadowCascade4Split);
    TransferField(transfer, "blendWeights", value.blendWeights);
    TransferField(transfer, "textureQuality", value.textureQuality);
    TransferField(transfer, "anisotropicTextures", value.anisotropicTextures);
    TransferField(transfer, "antiAliasing", value.antiAliasing);
    TransferField(transfer, "softParticles", value.softParticles);
    TransferField(transfer, "softVegetation", value.softVegetation, 1);
    TransferField(transfer, "realtimeReflectionProbes", value.realtimeReflectionProbes);
    TransferField(transfer, "billboardsFaceCameraPosition", value.billboardsFaceCameraPosition);
    TransferAlign(transfer);
    TransferField(transfer, "vSyncCount", value.vSyncCount);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Older data stored a v-sync switch.
            bool syncToVBL = false;
            TransferField(transfer, "syncToVBL", syncToVBL);
            value.vSyncCount = transfer.DidReadLastField() && syncToVBL ? 1 : 0;
        }
    }
    TransferField(transfer, "lodBias", value.lodBias);
    TransferField(transfer, "maximumLODLevel", value.maximumLODLevel);
    TransferField(transfer, "particleRaycastBudget", value.particleRaycastBudget);
    TransferField(transfer, "asyncUploadTimeSlice", value.asyncUploadTimeSlice);
    TransferField(transfer, "asyncUploadBufferSize", value.asyncUploadBufferSize);
    TransferAlign(transfer);
}

// The built-in level i (0 Fastest ... 5 Fantastic).
QualitySetting MakeBuiltinQualityLevel(int32_t index);

class ICameraQualityService;
// The cameras' view of the current level's anti-aliasing, which the renderers
// module registers (RegisterRenderersServices).
ICameraQualityService& QualitySettingsCameraQuality();

// The LOD system's global values that the quality level sets.
struct LODGlobalSettings
{
    float lodBias = 1.0f;
    int32_t maximumLODLevel = 0;
};
LODGlobalSettings& GetLODGlobalSettings();

class QualitySettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int16_t kVersion = 5;

    QualitySettings(MemoryLabel label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded(int32_t loadMode) override;

    const QualitySetting& GetCurrentLevel() const;
    float GetShadowDistance() const { return GetCurrentLevel().shadowDistance; }
    void SetShadowDistance(float distance);
    // Pushes the current level out; with applyExpensive, a level differing
    // from previousIndex in anti-aliasing or v-sync re-applies the resolution.
    void ApplySettings(int32_t previousIndex, bool applyExpensive);
    // Selects level index (clamped) and applies it with the expensive changes.
    void SetCurrentIndex(int32_t index, bool applyExpensive);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;

private:
    static void InitializeClass();
    static void CleanupClass();
};

// The manager of table slot 11, or null.
QualitySettings* GetQualitySettings();
