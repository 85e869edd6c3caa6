#pragma once
// RenderSettings: the per-scene manager (level manager slot 26) with the
// scene's fog, ambient light, skybox material, halo and flare settings,
// default reflection, sun and subtractive shadow colour. Apply pushes that
// state into the global shader state (fog and ambient device vectors, the
// light-pass globals of the global property sheet and the FOG_* keywords)
// and derives the two values the render loops read every frame: the ambient
// probe in use and the indirect specular colour.
//
// Colours are stored in gamma space; they are decoded where a linear project
// needs linear values. The stored form is version 8; older forms are upgraded
// after a tolerant read (UpgradeLegacyFields).
//
// Threads: main thread only. The render loops copy the ambient probe into
// their per-frame data through the "AmbientLighting" service.
#include <cstdint>

#include "Runtime/math/Color.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/objects/GameManager.h"

class Cubemap;
class GfxDevice;
class Light;
class Material;
class Texture2D;
struct PassApplyContext;

enum RenderSettingsAmbientMode : int32_t
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4,
};

enum RenderSettingsFogMode : int32_t
{
    kFogModeNone = 0,
    kFogModeLinear = 1,
    kFogModeExp = 2,
    kFogModeExp2 = 3,
};

class RenderSettings : public LevelGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 104;
    static constexpr int16_t kVersion = 8;

    RenderSettings(MemoryLabel label, ObjectCreationMode mode);
    ~RenderSettings() override;

    void Reset() override;
    void CheckConsistency() override;
    // Awake mode 0 applies the settings while this is the scene's manager.
    void OnLoaded(int32_t loadMode) override;

    // Pushes everything into the global shader state (current device and
    // global pass context, when they exist).
    void Apply();
    void SetFogEnabled(bool enabled);
    bool GetFogEnabled() const { return m_Fog; }
    void PushFogState();
    // The device vectors the lit passes read before they draw.
    void SetupDeviceAmbient(GfxDevice& device) const;

    // The probe in use: from the stored probe (skybox with material, custom)
    // or from the three colours.
    void ComputeAmbientProbe();
    void ComputeIndirectSpecularColor();
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }

    // m_Sun when it resolves, else the brightest active directional light.
    Light* GetSun() const;
    Texture2D* GetSpotCookie() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    ColorRGBAf GetLegacyAmbient() const;
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    float GetFogDensity() const { return m_FogDensity; }

    // The stored fields; Apply and CheckConsistency keep them in range.
    bool m_Fog = false;
    ColorRGBAf m_FogColor;
    int32_t m_FogMode = kFogModeExp2;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientModeSkybox;
    ColorRGBAf m_SubtractiveShadowColor;
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1.0f;
    PPtr<Cubemap> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;

private:
    static void InitializeClass();
    static void CleanupClass();
    static void OnActiveSceneChangedApplyRenderSettings(int32_t previousScene, int32_t newScene);
    void PushHaloFalloffTexture();
    // Reads of older stored versions; version is the stored one.
    template <typename TTransfer>
    void UpgradeLegacyFields(TTransfer& transfer);

    SphericalHarmonicsL2 m_AmbientProbeInUse;
};

// The active scene's render settings; null when no scene has one.
RenderSettings* GetRenderSettings();

// 1 - e^(-(density x distance)^2): how much a lens flare fades with distance.
float ExpSquaredFogAmount(float density, float distance);
