/*
 * Turns a light's edited settings into the values rendering reads, and ranks lights against each
 * other. Validate brings the settings into range, then ComputeDerived works out the final colour,
 * spot factors and area reach and ends by building the GPU data. That last step takes position and
 * direction from the matrix stored by UpdateMatrices, so a moved light needs its matrices updated
 * first. Cookie info is filled separately by UpdateCookieInfo. The free functions at the end read
 * records without changing them, to choose bake mode, contribution and main light.
 */
#include "Runtime/lighting/SharedLightData.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/transform/Transform.h"

namespace
{
LightIntensityFlagsReader s_IntensityFlagsReader = nullptr;

// value, raised to minimum; NaN becomes minimum.
float AtLeast(float value, float minimum)
{
    // The comparison is written so that NaN fails it and takes the minimum; std::max(value,
    // minimum) would return the NaN.
    return value >= minimum ? value : minimum;
}

// value within [minimum, maximum]; NaN becomes minimum.
float Within(float value, float minimum, float maximum)
{
    return value >= minimum ? std::min(value, maximum) : minimum;
}

void SetGroup(float out[4], float x, float y, float z, float w)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}
} // namespace

void SetLightIntensityFlagsReader(LightIntensityFlagsReader reader)
{
    s_IntensityFlagsReader = reader;
}

// Asked afresh on each ComputeDerived, so a changed switch reaches a record's final colour when
// that record is next derived, not before.
LightIntensityFlags QueryLightIntensityFlags()
{
    return s_IntensityFlagsReader != nullptr ? s_IntensityFlagsReader() : LightIntensityFlags();
}

// The matrices have no initialiser in the class, so they are set here. The default spot and area
// factors already fit the default angle, size and intensity.
SharedLightData::SharedLightData(MemoryLabel label)
    : m_Label(label)
{
    lightToWorld.MakeIdentity();
    worldToLight.MakeIdentity();
}

// The base is default-constructed on purpose, so the source's reference count is not carried over.
// The fields are listed by hand: a new field must be added here, or private copies of a record
// silently lose it.
SharedLightData::SharedLightData(const SharedLightData& other)
    : ThreadSharedObject()
    , ownerID(other.ownerID)
    , color(other.color)
    , cullingMask(other.cullingMask)
    , type(other.type)
    , intensity(other.intensity)
    , range(other.range)
    , areaSize(other.areaSize)
    , spotAngle(other.spotAngle)
    , cookieSize(other.cookieSize)
    , spotCotangent(other.spotCotangent)
    , spotSecant(other.spotSecant)
    , renderMode(other.renderMode)
    , bakingOutput(other.bakingOutput)
    , bakeType(other.bakeType)
    , hasCookie(other.hasCookie)
    , drawHalo(other.drawHalo)
    , cookie(other.cookie)
    , cookieInfo(other.cookieInfo)
    , colorTemperature(other.colorTemperature)
    , useColorTemperature(other.useColorTemperature)
    , shadows(other.shadows)
    , gpuData(other.gpuData)
    , finalColor(other.finalColor)
    , areaRange(other.areaRange)
    , commandBuffers(other.commandBuffers.GetEventCount())
    , lightToWorld(other.lightToWorld)
    , worldToLight(other.worldToLight)
    , bounceIntensity(other.bounceIntensity)
    , m_Label(other.m_Label)
{
    // The member was constructed with the source's event count above; this fills in the contents.
    commandBuffers.CopyFrom(other.commandBuffers);
}

SharedLightData::~SharedLightData() = default;

// Takes the defaults from a temporary record, so they are defined once, by the class's
// initialisers. Owner, label, matrices and command buffers stay as they are. The GPU data returns
// to its plain defaults and does not reflect the kept matrices until ComputeDerived or
// BuildGpuLightData runs.
void SharedLightData::ResetToDefaults()
{
    const int32_t owner = ownerID;
    const MemoryLabel label = m_Label;
    const Matrix4x4f toWorld = lightToWorld;
    const Matrix4x4f toLight = worldToLight;
    SharedLightData defaults(label);
    // Copy the settings only: the reference count stays this record's.
    ownerID = owner;
    color = defaults.color;
    cullingMask = defaults.cullingMask;
    type = defaults.type;
    intensity = defaults.intensity;
    range = defaults.range;
    areaSize = defaults.areaSize;
    spotAngle = defaults.spotAngle;
    cookieSize = defaults.cookieSize;
    spotCotangent = defaults.spotCotangent;
    spotSecant = defaults.spotSecant;
    renderMode = defaults.renderMode;
    bakingOutput = defaults.bakingOutput;
    bakeType = defaults.bakeType;
    hasCookie = false;
    drawHalo = false;
    cookie = PPtr<Texture>();
    cookieInfo = LightTextureInfo();
    colorTemperature = defaults.colorTemperature;
    useColorTemperature = false;
    shadows = ShadowSettings();
    gpuData = GpuLightData();
    finalColor = defaults.finalColor;
    areaRange = defaults.areaRange;
    bounceIntensity = defaults.bounceIntensity;
    lightToWorld = toWorld;
    worldToLight = toLight;
}

// Looks the texture up by instance ID on each call, so no pointer is held; callers must handle
// null.
Texture* SharedLightData::ResolveCookie() const
{
    return ObjectCast<Texture>(ResolveInstanceID(cookie.GetInstanceID()));
}

void SharedLightData::Validate()
{
    if (Texture* texture = ResolveCookie())
    {
        // The class decides, not the dimension: a cube render texture is
        // neither a point light's cookie nor refused on a spot light.
        const bool cube = texture->GetClassInfo() == Cubemap::GetClassInfoStatic();
        // A point light needs a cubemap and the other types need anything but one, so a mismatch
        // either way drops the cookie.
        if ((type == kLightPoint) != cube)
        {
            cookie = PPtr<Texture>();
        }
        else if (type == kLightSpot && texture->GetDataWidth() != texture->GetDataHeight())
        {
            EngineLog("Spotlight cookies must be square (width and height must be equal)", 0, __FILE__, __LINE__,
                      kLogModeError, ownerID);
            cookie = PPtr<Texture>();
        }
    }
    // Clamped before the bake type is settled, because the clamp can produce an area light: a
    // stored type of 7 becomes 3 (area), which must then be baked.
    type = std::clamp(type, static_cast<int32_t>(kLightSpot), static_cast<int32_t>(kLightArea));
    if (bakeType != kLightBakeMixed && bakeType != kLightBakeBaked && bakeType != kLightBakeRealtime)
        bakeType = kLightBakeRealtime;
    if (type == kLightArea)
        bakeType = kLightBakeBaked;
    // Stored values are outside input: a NaN takes the lower bound, like a
    // negative value, so that nothing derived from it is NaN.
    range = AtLeast(range, 0.0f);
    intensity = AtLeast(intensity, 0.0f);
    areaSize.x = AtLeast(areaSize.x, 0.0f);
    areaSize.y = AtLeast(areaSize.y, 0.0f);
    spotAngle = Within(spotAngle, 1.0f, 179.0f);
    cookieSize = AtLeast(cookieSize, 0.0f);
    shadows.m_Bias = Within(shadows.m_Bias, 0.0f, 10.0f);
    shadows.m_NormalBias = Within(shadows.m_NormalBias, 0.0f, 3.0f);
    // The lowest near plane follows the range, so the range has to be clamped first. Range 5
    // allows 0.05; range 20 would give 0.2 but is capped at 0.1.
    const float nearMinimum = std::min(range * 0.01f, 0.1f);
    shadows.m_NearPlane = Within(shadows.m_NearPlane, nearMinimum, 10.0f);
    shadows.m_Strength = Within(shadows.m_Strength, 0.0f, 1.0f);
    bounceIntensity = AtLeast(bounceIntensity, 0.0f);
    // NaN falls back to the field's default here, as there is no lower bound to take.
    colorTemperature = std::isnan(colorTemperature) ? 6570.0f : colorTemperature;
    for (float* channel : {&color.r, &color.g, &color.b, &color.a})
        if (std::isnan(*channel))
            *channel = 0.0f;
}

// Expects validated settings: an angle within 1 to 179 degrees keeps both the sine and the cosine
// of the half angle away from zero in the divisions below.
void SharedLightData::ComputeDerived()
{
    const LightIntensityFlags flags = QueryLightIntensityFlags();
    if (flags.linearIntensity)
    {
        // Intensity scales the already decoded colour, so doubling it doubles the linear result.
        const ColorRGBAf tint = useColorTemperature ? ColorFromTemperature(colorTemperature) : ColorRGBAf(1, 1, 1, 1);
        finalColor.r = tint.r * GammaToLinearChannel(color.r) * intensity;
        finalColor.g = tint.g * GammaToLinearChannel(color.g) * intensity;
        finalColor.b = tint.b * GammaToLinearChannel(color.b) * intensity;
        finalColor.a = tint.a * color.a * intensity;
    }
    else
    {
        // Here intensity multiplies the gamma-space colour before decoding, so the linear result
        // does not grow in proportion to it. Colour temperature plays no part in this branch.
        finalColor.r = GammaToLinearChannel(intensity * color.r);
        finalColor.g = GammaToLinearChannel(intensity * color.g);
        finalColor.b = GammaToLinearChannel(intensity * color.b);
        finalColor.a = intensity * color.a;
    }
    // Half the cone angle in radians: 30 degrees gives 0.2618, hence cotangent 3.732 and secant
    // 1.0353.
    const float half = spotAngle / 360.0f * 3.14159265f;
    spotCotangent = std::cos(half) / std::sin(half);
    spotSecant = 1.0f / std::cos(half);
    // Below intensity 0.005 the reach has no real value; an area light then
    // reaches nothing rather than carrying a NaN into culling and shaders.
    // The reach comes before the GPU data, whose range is the area range of
    // an area light: built after, it would carry the previous reach.
    const float reach = intensity / 0.005f - 1.0f;
    // Intensity 1 with a 1 by 1 area gives a reach of 199, whose root 14.107 times 0.5 is 7.053.
    areaRange = reach > 0.0f ? std::sqrt(reach) * std::max(areaSize.x, areaSize.y) * 0.5f : 0.0f;
    BuildGpuLightData();
}

void SharedLightData::BuildGpuLightData()
{
    const Vector3f position = GetPosition();
    const Vector3f forward = GetForward();
    switch (type)
    {
    case kLightSpot:
        SetGroup(gpuData.position, position.x, position.y, position.z, 1.0f);
        SetGroup(gpuData.spotDirection, forward.x, forward.y, forward.z, 0.0f);
        // Range 10 gives 25 / 100 = 0.25; the test avoids dividing by a zero range.
        gpuData.attenuation = range > 0.0f ? 25.0f / (range * range) : 0.0f;
        gpuData.spotAngle = spotAngle;
        break;
    case kLightDirectional:
        // A directional light has no position, so the slot carries its direction, with w 0 where
        // spot and point lights have 1.
        SetGroup(gpuData.position, forward.x, forward.y, forward.z, 0.0f);
        SetGroup(gpuData.spotDirection, 1.0f, 0.0f, 0.0f, 0.0f);
        gpuData.attenuation = 0.0f;
        gpuData.spotAngle = -1.0f;
        break;
    case kLightPoint:
        SetGroup(gpuData.position, position.x, position.y, position.z, 1.0f);
        SetGroup(gpuData.spotDirection, 1.0f, 0.0f, 0.0f, 0.0f);
        gpuData.attenuation = range > 0.0f ? 25.0f / (range * range) : 0.0f;
        gpuData.spotAngle = -1.0f;
        break;
    case kLightArea:
        break;
    default:
        EngineLog("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, ownerID);
        break;
    }
    // The final colour is linear, so a gamma project needs it encoded again. Alpha passes through
    // unchanged.
    const bool gamma = QueryActiveColorSpace() == 0;
    gpuData.color[0] = gamma ? LinearToGammaChannel(finalColor.r) : finalColor.r;
    gpuData.color[1] = gamma ? LinearToGammaChannel(finalColor.g) : finalColor.g;
    gpuData.color[2] = gamma ? LinearToGammaChannel(finalColor.b) : finalColor.b;
    gpuData.color[3] = finalColor.a;
    gpuData.range = GetEffectiveRange();
    gpuData.type = static_cast<float>(type);
}

// Stores the matrices and nothing else; the GPU position and direction stay old until
// BuildGpuLightData runs.
void SharedLightData::UpdateMatrices(const Transform& transform)
{
    lightToWorld = transform.GetLocalToWorldMatrix();
    worldToLight = transform.GetWorldToLocalMatrix();
}

void FillLightTextureInfo(LightTextureInfo& info, const Texture* texture, bool storedID)
{
    if (texture == nullptr)
    {
        // The remaining fields keep their earlier values, so readers must test the ID before using
        // them.
        info.textureID = 0;
        return;
    }
    info.textureID = static_cast<uint32_t>(storedID ? texture->GetStoredTextureID() : texture->GetTextureID());
    info.dimension = texture->GetDimension();
    info.stereoUsage = texture->GetStereoUsage();
    info.mipBias = texture->GetSettings().m_MipBias;
    const int32_t colorSpace = texture->GetActiveTextureColorSpace();
    info.colorSpace = colorSpace;
    info.width = storedID ? texture->GetGPUWidth() : texture->GetDataWidth();
    info.height = storedID ? texture->GetGPUHeight() : texture->GetDataHeight();
    const Vector4f decode = GetHDRDecodeValues(texture->GetLightmapFormat(), colorSpace);
    info.decode[0] = decode.x;
    info.decode[1] = decode.y;
    info.decode[2] = decode.z;
    info.decode[3] = decode.w;
}

// Uses the stored ID and GPU size, since jobs may read the result. hasCookie is a separate field
// and is not changed here.
void SharedLightData::UpdateCookieInfo()
{
    FillLightTextureInfo(cookieInfo, ResolveCookie(), true);
}

int32_t SharedLightData::GetLightmappingMask() const
{
    if (type == kLightArea)
        return 0x20002;
    return bakingOutput.lightmappingMask != 0 ? bakingOutput.lightmappingMask : 0x10001;
}

int32_t GetLightBakeMode(const SharedLightData& light)
{
    if (light.type == kLightArea)
        return 2;
    const int32_t mask = light.GetLightmappingMask();
    // The bits are tested in order and the first match wins: mask 6 has both the baked and mixed
    // bits and reads as baked. The fallback mask 0x10001 has the realtime bit, so a light with no
    // stored mask is realtime.
    if ((mask & kLightmappingRealtime) != 0)
        return 0;
    if ((mask & kLightmappingBaked) != 0)
        return 2;
    if ((mask & kLightmappingMixed) != 0)
        return 1;
    // A mask with none of the three bits, such as 8, counts as realtime.
    return 0;
}

bool IsLightContributing(const SharedLightData& light, uint32_t cullingMask)
{
    // Area lights always stop here, because their bake mode is 2.
    if (GetLightBakeMode(light) == 2 || (light.cullingMask & cullingMask) == 0 || light.intensity < 0.001f)
        return false;
    if (light.type == kLightPoint)
        return light.range >= 1e-8f;
    if (light.type == kLightSpot)
        return light.range >= 0.001f && light.spotAngle >= 0.001f;
    return true;
}

float LightImportanceScore(const SharedLightData& light)
{
    // The weights add up to 1, so a white light scores its intensity. With shadows, intensity 0.1
    // scores 1.6 and beats an unshadowed white light of intensity 1.
    const float score = light.intensity * (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b);
    return light.HasShadows() ? score * 16.0f : score;
}

int32_t FindMainLightIndex(const SharedLightData* const* lights, int32_t count)
{
    int32_t best = -1;
    // Starts below zero so that a black or zero-intensity light, scoring 0, can still be chosen
    // when nothing better exists.
    float bestScore = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        if (lights[i]->renderMode == kLightRenderNotImportant)
            continue;
        const float score = LightImportanceScore(*lights[i]);
        // The strict comparison keeps the earlier light on a tie, so the order of the array
        // matters.
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}
