#pragma once
// SharedLightData: every setting of a light and everything derived from it,
// in one reference-counted record, so that culling jobs and the render loops
// read an unchanging snapshot while the main thread edits the light.
//
// Rules: only the main thread changes a record, and only one whose reference
// count is 1 (Light::MakeDataUnique makes a private copy first). Readers take
// a reference (AddRef) for as long as they read and give it back with Unref.
// Angles are in degrees, colours are gamma-space as edited; the final colour
// and the GPU data are derived by ComputeDerived.
#include <cstdint>

#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"

class Texture;
class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

// Bake type values; any other stored value reads as realtime.
enum LightBakeType : int32_t
{
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
    kLightBakeRealtime = 4,
};

// Lightmapping-mask bits; the upper 16 bits stay as stored.
enum LightmappingMaskBits : int32_t
{
    kLightmappingRealtime = 1 << 0,
    kLightmappingBaked = 1 << 1,
    kLightmappingMixed = 1 << 2,
    kLightmappingShadowMaskMixing = 1 << 3,
};

struct ShadowSettings
{
    int32_t m_Type = 0; // 0 no shadows
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmappingMask = 0;
};

// What a shader binding of the cookie needs, so consumers never touch the
// texture object: texture ID 0 means no cookie. dimension and stereoUsage are
// what the texture reports for binding; mipBias and colorSpace its sampler
// state (the colour space the device samples it in); decode the HDR decode
// values of its usage mode.
struct LightTextureInfo
{
    uint32_t textureID = 0;
    int32_t dimension = 0;
    int32_t stereoUsage = 0;
    float mipBias = 0.0f;
    int32_t colorSpace = 0;
    int32_t width = 0;
    int32_t height = 0;
    float decode[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

// Fills the info from the texture; without one only the ID becomes 0.
// storedID takes the texture's stored ID and its GPU size (what a job may
// read of a light while its texture changes on the main thread), else the
// ID it reports for sampling and its data size.
void FillLightTextureInfo(LightTextureInfo& info, const Texture* texture, bool storedID);

// The four float groups a shader reads of one light.
struct GpuLightData
{
    float position[4] = {0, 0, 0, 1};
    float spotDirection[4] = {1, 0, 0, 0};
    float color[4] = {1, 1, 1, 1};
    float range = 10.0f;
    float attenuation = 0.25f;
    float spotAngle = -1.0f;
    float type = 1.0f;
};

class SharedLightData : public ThreadSharedObject
{
public:
    explicit SharedLightData(MemoryLabel label);
    // Copies every field, command buffers and matrices included; the copy
    // starts with reference count 1 and the source's label.
    SharedLightData(const SharedLightData& other);
    ~SharedLightData() override;

    MemoryLabel GetLabel() const { return m_Label; }

    // Clamps every setting into its range; a cookie of the wrong kind for
    // the type is dropped (a non-square spot cookie with an error).
    void Validate();
    void ResetToDefaults();
    // Final colour, spot cotangent and secant, GPU data and area range.
    void ComputeDerived();
    void BuildGpuLightData();
    void UpdateMatrices(const Transform& transform);
    // Fills the cookie info from the cookie texture, or clears it.
    void UpdateCookieInfo();
    Texture* ResolveCookie() const;

    // 0x20002 for an area light, else the stored mask, or 0x10001 when 0.
    int32_t GetLightmappingMask() const;

    Vector3f GetPosition() const { return lightToWorld.GetPosition(); }
    Vector3f GetForward() const { return lightToWorld.GetAxisZ(); }
    // The range that reaches shaders and culling: the area range for area lights.
    float GetEffectiveRange() const { return type == kLightArea ? areaRange : range; }
    bool HasShadows() const { return shadows.m_Type != 0; }

    int32_t ownerID = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t type = kLightPoint;
    float intensity = 1.0f;
    float range = 10.0f;
    Vector2f areaSize{1.0f, 1.0f};
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    float spotCotangent = 3.7320508f;
    float spotSecant = 1.0352762f;
    int32_t renderMode = kLightRenderAuto;
    LightBakingOutput bakingOutput;
    int32_t bakeType = kLightBakeRealtime;
    bool hasCookie = false;
    bool drawHalo = false;
    PPtr<Texture> cookie;
    LightTextureInfo cookieInfo;
    float colorTemperature = 6570.0f;
    bool useColorTemperature = false;
    ShadowSettings shadows;
    GpuLightData gpuData;
    ColorRGBAf finalColor{1.0f, 1.0f, 1.0f, 1.0f};
    float areaRange = 7.0533f;
    // The light's six events.
    CommandBufferEventLists commandBuffers{CommandBufferEventLists::kLightEventCount};
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLight;
    float bounceIntensity = 1.0f;

private:
    MemoryLabel m_Label;
};

// 0 realtime, 1 mixed, 2 baked.
int32_t GetLightBakeMode(const SharedLightData& light);
// Whether the light can light anything at run time for a camera of the mask.
bool IsLightContributing(const SharedLightData& light, uint32_t cullingMask);
// The light's score for being the main light: intensity times the edited
// colour's luminance, 16 times that with shadows.
float LightImportanceScore(const SharedLightData& light);
// Index of the most important light (never one of render mode 2), -1 for
// none; among equal scores the first wins.
int32_t FindMainLightIndex(const SharedLightData* const* lights, int32_t count);

// The graphics settings' two switches that the final colour depends on. The
// graphics settings (cameras module) install the reader; without one both
// are off.
struct LightIntensityFlags
{
    bool linearIntensity = false;
    bool useColorTemperature = false;
};
using LightIntensityFlagsReader = LightIntensityFlags (*)();
void SetLightIntensityFlagsReader(LightIntensityFlagsReader reader);
LightIntensityFlags QueryLightIntensityFlags();
