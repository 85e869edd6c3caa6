/*
 * Holds the scene's fog, ambient, halo and reflection settings and turns them into the values
 * shaders read. Apply is the centre: it runs when the active scene changes or the current settings
 * object loads, resets the per-light globals, derives the ambient probe and specular colour,
 * pushes fog and hands the default reflection to the ReflectionProbeManager. The ambient colours
 * take a separate path, SetupDeviceAmbient, which writes them to the device its caller passes.
 * m_AmbientProbeInUse is derived and not serialized, so it must be recomputed after a change to
 * the ambient fields. Registering the class also creates the probe manager and hooks the graphics
 * start and shutdown callbacks.
 */
#include "Runtime/lighting/RenderSettings.h"

#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/Skybox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbesTransfer.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/shaders/CustomRenderTextureUpdater.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ShaderKeywords.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(RenderSettings, "RenderSettings", "", RenderSettings::kClassID,
                                            kClassFlagsNone, &RenderSettings::InitializeClass, nullptr,
                                            &RenderSettings::CleanupClass)

namespace
{
// Asked at each use and not cached, so pushed colours follow the colour space active at the time
// of the push.
bool RenderSettingsProjectIsLinear()
{
    return QueryActiveColorSpace() == 1;
}

// Alpha passes through unchanged; only the colour channels are gamma-encoded.
ColorRGBAf RenderSettingsDecodeRGB(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearChannel(color.r), GammaToLinearChannel(color.g), GammaToLinearChannel(color.b),
                      color.a);
}

// Decoded only where the project renders in linear space.
ColorRGBAf RenderSettingsProjectColor(const ColorRGBAf& color)
{
    return RenderSettingsProjectIsLinear() ? RenderSettingsDecodeRGB(color) : color;
}

// Alpha is scaled along with the colour, so an opaque colour scaled by 0.5 comes out with alpha
// 0.5.
ColorRGBAf RenderSettingsScaled(const ColorRGBAf& color, float scale)
{
    return ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
}

// A name the builtin table does not know is skipped without a message, so a misspelt name shows up
// only as a value that never changes. The range test keeps the write inside the vectors array.
void RenderSettingsSetVector(BuiltinShaderState& state, const char* name, float x, float y, float z, float w)
{
    int32_t index = 0;
    if (FindBuiltinVector(name, index) && index >= 0 && index < kBuiltinVectorCount)
        state.vectors[index] = BuiltinVector4{x, y, z, w};
}

void RenderSettingsSetColor(BuiltinShaderState& state, const char* name, const ColorRGBAf& color)
{
    RenderSettingsSetVector(state, name, color.r, color.g, color.b, color.a);
}

// The global properties the light passes set per light, interned once; the
// settings reset them so that no pass sees the last light's values.
struct LightPassPropertyNames
{
    FastPropertyName lightTextureB0{"_LightTextureB0"};
    FastPropertyName lightTexture0{"_LightTexture0"};
    FastPropertyName shadowMapTexture{"_ShadowMapTexture"};
    FastPropertyName haloFalloff{"_HaloFalloff"};
    FastPropertyName lightPos{"_LightPos"};
    FastPropertyName lightDir{"_LightDir"};
    FastPropertyName lightColor{"_LightColor"};
    FastPropertyName lightAsQuad{"_LightAsQuad"};
    FastPropertyName lightmapHDR{"velto_Lightmap_HDR"};
    FastPropertyName dynamicLightmapHDR{"velto_DynamicLightmap_HDR"};
};

const LightPassPropertyNames& LightPassNames()
{
    // Built on the first call and not at program start, so the names are interned only when
    // something needs them.
    static const LightPassPropertyNames s_Names;
    return s_Names;
}

void RenderSettingsSetGlobalVector(ShaderPropertySheet& sheet, const FastPropertyName& name, float x, float y, float z,
                                   float w)
{
    const float value[4] = {x, y, z, w};
    sheet.SetVector(name, value, 0);
}

// Null while there is no global apply context or it has no sheet. Callers then skip their writes,
// and a later Apply makes them.
ShaderPropertySheet* RenderSettingsGlobalSheet()
{
    PassApplyContext* context = GetGlobalPassApplyContext();
    return context != nullptr ? context->globalSheet : nullptr;
}
} // namespace

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : LevelGameManager(label)
{
    // Gives the fields their defaults before anything is loaded. The builtin spot cookie may not
    // exist this early; Apply fetches it again if the stored reference does not resolve.
    Reset();
}

RenderSettings::~RenderSettings() = default;

namespace
{
// The builtin textures are made once the device exists and the engine's
// graphics are up, before the first frame or splash draws with them. A
// second start in one process finds the set destroyed with every object at
// the first shutdown and makes it again.
void RenderSettingsCreateBuiltinTextures()
{
    BuiltinTextureSet::Create();
}

// The probes' pooled textures go with the device.
void RenderSettingsReleaseProbeTextures()
{
    // The manager may already be gone, hence the test. Passing true destroys the textures along
    // with the free pool entries.
    if (ReflectionProbeManager* probes = ReflectionProbeManager::Get())
        probes->ReleaseRenderData(true);
}

// Every active light's halo and flare take the current strengths and fade
// speed.
void UpdateLightHalosAndFlares()
{
    ForEachActiveLight(
        [](Light& light)
        {
            light.UpdateHalo();
            light.UpdateFlare();
        });
}
} // namespace

void RenderSettings::InitializeClass()
{
    // Each callback registered here needs its matching Unregister in CleanupClass with the same
    // function, or it would still be called after the class has been cleaned up.
    GetEngineCallbacks().ActiveSceneChanged.Register(&RenderSettings::OnActiveSceneChangedApplyRenderSettings);
    GetEngineCallbacks().EngineGraphicsInitialized.Register(&RenderSettingsCreateBuiltinTextures);
    // The custom render-texture updater lives with the engine's graphics.
    GetEngineCallbacks().EngineGraphicsInitialized.Register(&CreateCustomRenderTextureUpdater);
    GetEngineCallbacks().ShutdownCleanupBegin.Register(&DestroyCustomRenderTextureUpdater);
    GetEngineCallbacks().ShutdownCleanupBegin.Register(&ReleaseSkyboxBuffers);
    // Apply and the release callback both find the manager through Get and test for null, so
    // neither depends on it having been created.
    ReflectionProbeManager::Create();
    GetEngineCallbacks().ShutdownCleanupBegin.Register(&RenderSettingsReleaseProbeTextures);
}

void RenderSettings::CleanupClass()
{
    GetEngineCallbacks().ActiveSceneChanged.Unregister(&RenderSettings::OnActiveSceneChangedApplyRenderSettings);
    GetEngineCallbacks().EngineGraphicsInitialized.Unregister(&RenderSettingsCreateBuiltinTextures);
    GetEngineCallbacks().EngineGraphicsInitialized.Unregister(&CreateCustomRenderTextureUpdater);
    GetEngineCallbacks().ShutdownCleanupBegin.Unregister(&DestroyCustomRenderTextureUpdater);
    GetEngineCallbacks().ShutdownCleanupBegin.Unregister(&ReleaseSkyboxBuffers);
    GetEngineCallbacks().ShutdownCleanupBegin.Unregister(&RenderSettingsReleaseProbeTextures);
    // Destroyed last, once the callback that releases its textures can no longer run.
    ReflectionProbeManager::Destroy();
}

void RenderSettings::OnActiveSceneChangedApplyRenderSettings(int32_t /*previousScene*/, int32_t /*newScene*/)
{
    // The scene numbers are ignored: what counts is the settings object now in the manager table.
    // If there is none, the values pushed earlier stay in force.
    if (RenderSettings* settings = GetRenderSettings())
        settings->Apply();
}

// Changes fields only; nothing reaches the device or the shaders until Apply runs.
void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    // Has no effect while m_Fog is false, but is the mode that SetFogEnabled(true) would bring in.
    m_FogMode = kFogModeExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_SkyboxMaterial = PPtr<Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2D>();
    m_SpotCookie = PPtr<Texture2D>(GetBuiltinSpotCookieTexture());
    // Mode 0 takes the generated sky cube map as the default reflection; other values take
    // m_CustomReflection.
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    m_AmbientProbe.Clear();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    m_Sun = PPtr<Light>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    // Leaves the derived probe without light until ComputeAmbientProbe fills it.
    m_AmbientProbeInUse.Clear();
}

// Brings fields into the ranges that the later steps count on. Values are corrected silently, for
// example 9 reflection bounces become 5 and 0 become 1.
void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // Keeps the linear ramp from having no length: start 50 and end 50 become 50 and 50.01, a
    // range well above the 0.0001 under which PushFogState drops the ramp. At very large starts
    // the added 0.01 is lost to float rounding, and that test then applies.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Settings that are not the ones in the manager table must not overwrite the global state when
    // they load, so they only keep their fields.
    if (loadMode == 0 && GetRenderSettings() == this)
        Apply();
}

// Each step works from the stored fields, so calling this again does not accumulate anything. A
// missing sheet, device or manager skips only the part that needs it.
void RenderSettings::Apply()
{
    if (ShaderPropertySheet* sheet = RenderSettingsGlobalSheet())
    {
        // The light passes set these per light; between them they must not
        // keep the last light's values.
        const LightPassPropertyNames& names = LightPassNames();
        sheet->SetTexture(names.lightTextureB0, GetBuiltinAttenuationTexture());
        sheet->SetTexture(names.lightTexture0, GetBuiltinWhiteTexture());
        sheet->SetTexture(names.shadowMapTexture, GetBuiltinWhiteTexture());
        sheet->SetFloat(names.lightAsQuad, 0, 0.0f);
        // A neutral light: at the origin, pointing along +Z, with a black colour, so a shader that
        // multiplies by the colour gets nothing from it.
        RenderSettingsSetGlobalVector(*sheet, names.lightPos, 0.0f, 0.0f, 0.0f, 1.0f);
        RenderSettingsSetGlobalVector(*sheet, names.lightDir, 0.0f, 0.0f, 1.0f, 0.0f);
        RenderSettingsSetGlobalVector(*sheet, names.lightColor, 0.0f, 0.0f, 0.0f, 0.0f);
        RenderSettingsSetGlobalVector(*sheet, names.lightmapHDR, 0.0f, 0.0f, 0.0f, 0.0f);
        RenderSettingsSetGlobalVector(*sheet, names.dynamicLightmapHDR, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Covers a cookie that was never set as well as one that no longer resolves. The replacement
    // is stored in the field, so GetSpotCookie returns it too.
    if (m_SpotCookie.ResolveChecked() == nullptr)
        m_SpotCookie = PPtr<Texture2D>(GetBuiltinSpotCookieTexture());
    ComputeAmbientProbe();
    PushFogState();
    PushHaloFalloffTexture();
    UpdateLightHalosAndFlares();
    ComputeIndirectSpecularColor();
    // The default reflection: the sky's generated cube map, or the custom one.
    if (ReflectionProbeManager* probes = ReflectionProbeManager::Get())
    {
        // Only the reference is chosen here. The manager receives an instance ID and the unscaled
        // intensity, not the cube map itself.
        const PPtr<Cubemap>& reflection =
            m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection;
        probes->SetDefaultReflection(reflection.GetInstanceID(), m_ReflectionIntensity);
        // The culling data carries its own default blend, so it is rebuilt at once; otherwise
        // renderers would go on receiving the earlier default until the next rebuild.
        probes->UpdateCullingData();
    }
}

// Pushes the fog alone, which spares a full Apply when nothing else has changed.
void RenderSettings::SetFogEnabled(bool enabled)
{
    m_Fog = enabled;
    PushFogState();
}

void RenderSettings::PushFogState()
{
    // Disabled fog is pushed as mode none while m_FogMode keeps its value, so enabling it again
    // restores the chosen mode.
    const int32_t mode = m_Fog ? m_FogMode : kFogModeNone;
    // The vectors and the keywords are pushed independently: without a device the keywords are
    // still switched, and without a context the vectors are still written.
    if (GfxDevice* device = CurrentGfxDevice())
    {
        BuiltinShaderState& state = device->GetBuiltinState();
        if (mode == kFogModeNone)
        {
            // Far enough that a shader which fogs anyway leaves the scene clear.
            RenderSettingsSetVector(state, "velto_FogStart", 10000.0f, 10000.0f, 10000.0f, 10000.0f);
            RenderSettingsSetVector(state, "velto_FogEnd", 20000.0f, 20000.0f, 20000.0f, 20000.0f);
            RenderSettingsSetVector(state, "velto_FogDensity", 0.0f, 0.0f, 0.0f, 0.0f);
            RenderSettingsSetVector(state, "velto_FogParams", 0.0f, 0.0f, 0.0f, 0.0f);
        }
        else
        {
            const float start = m_LinearFogStart;
            const float end = m_LinearFogEnd;
            const float density = m_FogDensity;
            const bool linear = mode == kFogModeLinear;
            const float range = end - start;
            // A zero range would divide by zero; such fog has no linear ramp.
            const float inverseRange = std::fabs(range) <= 0.0001f ? 0.0f : 1.0f / range;
            RenderSettingsSetVector(state, "velto_FogStart", start, start, start, start);
            RenderSettingsSetVector(state, "velto_FogEnd", end, end, end, end);
            RenderSettingsSetVector(state, "velto_FogDensity", density, density, density, density);
            // The first two factors are 1/sqrt(ln 2) and 1/ln 2, which let a shader evaluate
            // exponential-squared and exponential fog with powers of two. The last two give the
            // linear ramp distance * z + w: start 100 and end 300 make z = -0.005 and w = 1.5, so
            // the result is 1 at 100, 0.5 at 200 and 0 at 300. They stay 0 in the exponential
            // modes.
            RenderSettingsSetVector(state, "velto_FogParams", density * 1.2011224f, density * 1.442695f,
                                    linear ? -inverseRange : 0.0f, linear ? end * inverseRange : 0.0f);
        }
        // Written with fog off as well, so the colour in the state stays current.
        RenderSettingsSetColor(state, "velto_FogColor", RenderSettingsProjectColor(m_FogColor));
    }
    if (PassApplyContext* context = GetGlobalPassApplyContext())
    {
        // A name the full registry refused has no bit of its own: touching
        // the ignored index would switch another keyword.
        static const char* const kFogKeywords[3] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};
        int32_t indices[3];
        // All three are cleared before one is set, so a change of mode cannot leave two fog
        // keywords on at once.
        for (int i = 0; i < 3; ++i)
        {
            indices[i] = ShaderKeywordRegistry::TryIntern(kFogKeywords[i], std::strlen(kFogKeywords[i]));
            if (indices[i] >= 0)
                context->keywords.Reset(indices[i]);
        }
        // The mode less one indexes the table, so the order of kFogKeywords must match the fog
        // mode values. Mode none, or a value outside the range, leaves all three off.
        if (mode >= kFogModeLinear && mode <= kFogModeExp2 && indices[mode - 1] >= 0)
            context->keywords.Set(indices[mode - 1]);
    }
}

void RenderSettings::PushHaloFalloffTexture()
{
    ShaderPropertySheet* sheet = RenderSettingsGlobalSheet();
    if (sheet == nullptr)
        return;
    Texture2D* halo = m_HaloTexture.ResolveChecked();
    // The builtin texture stands in for this push only. The field is not changed, unlike the spot
    // cookie in Apply, so a halo texture that resolves later is picked up by the next push.
    sheet->SetTexture(LightPassNames().haloFalloff, halo != nullptr ? halo : GetBuiltinHaloTexture());
}

// Chooses one of three sources: the stored probe scaled by the intensity when there is a skybox,
// the stored probe unchanged in custom mode, or a gradient built from the colours. The result goes
// into m_AmbientProbeInUse.
void RenderSettings::ComputeAmbientProbe()
{
    const bool hasSkybox = m_SkyboxMaterial.ResolveChecked() != nullptr;
    if (m_AmbientMode == kAmbientModeSkybox && hasSkybox)
    {
        m_AmbientProbeInUse.Clear();
        // The scale is applied to a cleared copy, so m_AmbientProbe keeps its values and repeated
        // calls do not compound the intensity. The intensity is stored gamma-encoded, hence the
        // decode; 1 stays 1.
        m_AmbientProbeInUse.AddWeighted(m_AmbientProbe, GammaToLinearChannel(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientModeCustom)
    {
        // Custom mode does not apply m_AmbientIntensity.
        m_AmbientProbeInUse = m_AmbientProbe;
        return;
    }
    // The gradient is always built from decoded colours: the probe is linear
    // light whatever the project renders in.
    const ColorRGBAf sky = RenderSettingsDecodeRGB(m_AmbientSkyColor);
    ColorRGBAf equator = RenderSettingsDecodeRGB(m_AmbientEquatorColor);
    ColorRGBAf ground = RenderSettingsDecodeRGB(m_AmbientGroundColor);
    // Skybox mode gets here only without a material and is then treated as flat. With all three
    // equal, the two differences below are zero and the light is the same from every direction.
    if (m_AmbientMode == kAmbientModeFlat || m_AmbientMode == kAmbientModeSkybox)
        equator = ground = sky;
    m_AmbientProbeInUse.Clear();
    m_AmbientProbeInUse.AddAmbient(equator);
    // The equator colour is the base in all directions, and only the differences are added along
    // +Y and -Y. With decoded values of 0.6 sky, 0.4 equator and 0.1 ground, that is +0.2 and
    // -0.3. The negative amount is intended, since it darkens that side, so it must not be
    // clamped.
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f),
                                            ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, 0.0f));
    m_AmbientProbeInUse.AddDirectionalLight(
        Vector3f(0.0f, -1.0f, 0.0f),
        ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, 0.0f));
}

void RenderSettings::ComputeIndirectSpecularColor()
{
    if (m_SkyboxMaterial.ResolveChecked() == nullptr)
    {
        // Without a sky there is no specular light to approximate: black, with alpha 1 instead of
        // the reflection intensity.
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float rgb[3];
    for (int channel = 0; channel < 3; ++channel)
    {
        // Reads the stored probe and not the one in use, so m_AmbientIntensity does not affect
        // reflections. Only the first coefficient of each channel is taken, which gives a single
        // colour without direction.
        rgb[channel] = m_AmbientProbe.Get(channel, 0) * m_ReflectionIntensity;
        // Encoded after the scaling, since the probe holds linear light and the multiplication
        // belongs there.
        if (!RenderSettingsProjectIsLinear())
            rgb[channel] = LinearToGammaChannel(rgb[channel]);
    }
    m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], m_ReflectionIntensity);
}

// Apply does not call this, so changed ambient colours reach the shaders when the caller next runs
// it. The specular colour is the exception in that it must already have been computed by Apply.
void RenderSettings::SetupDeviceAmbient(GfxDevice& device) const
{
    BuiltinShaderState& state = device.GetBuiltinState();
    RenderSettingsSetColor(state, "glstate_lightmodel_ambient", GetLegacyAmbient());
    RenderSettingsSetColor(state, "velto_AmbientSky", RenderSettingsProjectColor(m_AmbientSkyColor));
    RenderSettingsSetColor(state, "velto_AmbientEquator", RenderSettingsProjectColor(m_AmbientEquatorColor));
    RenderSettingsSetColor(state, "velto_AmbientGround", RenderSettingsProjectColor(m_AmbientGroundColor));
    // Passed without conversion because ComputeIndirectSpecularColor has already brought it into
    // the project's colour space; converting it here would decode it twice.
    RenderSettingsSetColor(state, "velto_IndirectSpecColor", m_IndirectSpecularColor);
    RenderSettingsSetColor(state, "velto_ShadowColor", RenderSettingsProjectColor(m_SubtractiveShadowColor));
}

Light* RenderSettings::GetSun() const
{
    // An assigned sun that resolves wins, even over a brighter light. Otherwise the search runs
    // anew on each call and its result is not stored in m_Sun.
    if (Light* sun = m_Sun.ResolveChecked())
        return sun;
    return FindBrightestDirectionalLight(false);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie.ResolveChecked();
}

ColorRGBAf RenderSettings::GetLegacyAmbient() const
{
    // Halved after the conversion. In a linear project, halving the encoded colour first would
    // give a darker result.
    return RenderSettingsScaled(RenderSettingsProjectColor(m_AmbientSkyColor), 0.5f);
}

// Brings data of older versions up to date in ascending steps, each building on what the earlier
// ones left. Version 1 data passes through all of them, version 6 data only through the last two.
// A new step belongs at the end.
template <typename TTransfer>
void RenderSettings::UpgradeLegacyFields(TTransfer& transfer)
{
    if (transfer.IsVersionAtMost(1))
    {
        ColorRGBAf ambient = m_AmbientSkyColor;
        TransferField(transfer, "m_AmbientLight", ambient);
        // The single ambient colour and flat mode are taken over only if the field was really in
        // the data; otherwise the values read before stay.
        if (transfer.DidReadLastField())
        {
            m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
            m_AmbientMode = kAmbientModeFlat;
        }
    }
    // ComputeAmbientProbe takes the flat colour from the sky field, while data up to version 4 has
    // it in the equator field. After the version 1 step the two are equal and this changes
    // nothing.
    if (transfer.IsVersionAtMost(4) && m_AmbientMode == kAmbientModeFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionAtMost(5))
    {
        // In a linear project this encoding cancels the decode in ComputeAmbientProbe: a skybox
        // intensity read from such data ends up scaling the probe by the number that was stored.
        if (m_AmbientMode != kAmbientModeTrilight && RenderSettingsProjectIsLinear())
            m_AmbientIntensity = LinearToGammaChannel(m_AmbientIntensity);
        // Unlike the ambient intensity, converted in both colour spaces and for all ambient modes.
        m_ReflectionIntensity = LinearToGammaChannel(m_ReflectionIntensity);
    }
    if (transfer.IsVersionAtMost(6))
    {
        // The gradient in ComputeAmbientProbe does not multiply by the intensity, so older data
        // gets it worked into the colours: 0.2 at intensity 1.5 becomes 0.3. This must follow the
        // version 5 step, which may still change the intensity.
        m_AmbientSkyColor = RenderSettingsScaled(m_AmbientSkyColor, m_AmbientIntensity);
        m_AmbientEquatorColor = RenderSettingsScaled(m_AmbientEquatorColor, m_AmbientIntensity);
        m_AmbientGroundColor = RenderSettingsScaled(m_AmbientGroundColor, m_AmbientIntensity);
    }
    if (transfer.IsVersionAtMost(7))
    {
        // Read under its former name into a local that starts with the current colour, so data
        // without the field keeps what it has.
        ColorRGBAf shadow = m_SubtractiveShadowColor;
        TransferField(transfer, "m_MixedShadowColor", shadow);
        if (transfer.DidReadLastField())
            m_SubtractiveShadowColor = shadow;
    }
}

// The order of the calls and the alignment points define the serialized layout, so moving a field
// changes the format for data read without field matching.
template <typename TransferFunction>
void RenderSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // Comes before the fields, since UpgradeLegacyFields later asks for the version of the data.
    TransferSetVersion(transfer, kVersion);
    // Remapping concerns object references only, so the plain values are skipped. A new reference
    // field has to be added both here and in the full list below, or its ID would not be remapped.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // The remap visits the references in their own order.
        TransferField(transfer, "m_SkyboxMaterial", m_SkyboxMaterial);
        TransferField(transfer, "m_HaloTexture", m_HaloTexture);
        TransferField(transfer, "m_SpotCookie", m_SpotCookie);
        TransferField(transfer, "m_CustomReflection", m_CustomReflection);
        TransferField(transfer, "m_GeneratedSkyboxReflection", m_GeneratedSkyboxReflection);
        TransferField(transfer, "m_Sun", m_Sun);
        return;
    }
    TransferField(transfer, "m_Fog", m_Fog);
    // The bool before it does not fill an aligned unit; without the padding, the following fields
    // would be read from the wrong offset.
    TransferAlign(transfer);
    TransferField(transfer, "m_FogColor", m_FogColor);
    TransferField(transfer, "m_FogMode", m_FogMode);
    TransferField(transfer, "m_FogDensity", m_FogDensity);
    TransferField(transfer, "m_LinearFogStart", m_LinearFogStart);
    TransferField(transfer, "m_LinearFogEnd", m_LinearFogEnd);
    TransferField(transfer, "m_AmbientSkyColor", m_AmbientSkyColor);
    TransferField(transfer, "m_AmbientEquatorColor", m_AmbientEquatorColor);
    TransferField(transfer, "m_AmbientGroundColor", m_AmbientGroundColor);
    TransferField(transfer, "m_AmbientIntensity", m_AmbientIntensity);
    TransferField(transfer, "m_AmbientMode", m_AmbientMode);
    TransferAlign(transfer);
    TransferField(transfer, "m_SubtractiveShadowColor", m_SubtractiveShadowColor);
    TransferField(transfer, "m_SkyboxMaterial", m_SkyboxMaterial);
    TransferField(transfer, "m_HaloStrength", m_HaloStrength);
    TransferField(transfer, "m_FlareStrength", m_FlareStrength);
    TransferField(transfer, "m_FlareFadeSpeed", m_FlareFadeSpeed);
    TransferField(transfer, "m_HaloTexture", m_HaloTexture);
    TransferField(transfer, "m_SpotCookie", m_SpotCookie);
    TransferField(transfer, "m_DefaultReflectionMode", m_DefaultReflectionMode);
    TransferField(transfer, "m_DefaultReflectionResolution", m_DefaultReflectionResolution);
    TransferField(transfer, "m_ReflectionBounces", m_ReflectionBounces);
    TransferField(transfer, "m_ReflectionIntensity", m_ReflectionIntensity);
    TransferField(transfer, "m_CustomReflection", m_CustomReflection);
    TransferField(transfer, "m_AmbientProbe", m_AmbientProbe);
    TransferField(transfer, "m_GeneratedSkyboxReflection", m_GeneratedSkyboxReflection);
    TransferField(transfer, "m_Sun", m_Sun);
    // Stored although it is derived; Apply computes it again from the probe and the reflection
    // intensity.
    TransferField(transfer, "m_IndirectSpecularColor", m_IndirectSpecularColor);
    // Only this reader runs the upgrade. It comes last because the steps rewrite fields that must
    // already have been read.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        UpgradeLegacyFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(RenderSettings)

RenderSettings* GetRenderSettings()
{
    // The object in the manager table is the one whose values count, however many settings objects
    // exist. Callers test for null, as the slot can be empty.
    return ObjectCast<RenderSettings>(GetManagerFromTable(kRenderSettingsSlot));
}

float ExpSquaredFogAmount(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}
