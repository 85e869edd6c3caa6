#pragma once
// How one light's record becomes the built-in light constants, the light
// texture and the light keywords that lit shaders read: the main light of a
// forward base pass, an additional per-pixel light, the four per-vertex
// lights and the eight lights of the vertex-lit path. Values go to the draw's
// DynamicPropertySheet (which also writes the device's built-in table) and
// keywords to the pass's keyword set. Called on the draw job's thread; the
// records are read-only snapshots.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"

class DynamicPropertySheet;
class GfxDevice;
class SharedLightData;
struct CameraLight;
struct KeywordBitSet;
struct LightTextureInfo;
struct ObjectLightList;

// Keyword bits of the landed keyword table.
enum LightKeywordBits : int32_t
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordVertexLights = 20,
};

// The same inverse-square law the attenuation texture samples, without its
// fade, for four lights at once: 1 / (25 / range² · d² + 1) per lane.
void LightAttenuation4(const float rangeSquared[4], const float distanceSquared[4], float out[4]);
// The render-mode bias of a light's importance: 0, 1000 or -1000.
float GetSignedLimit(int32_t renderMode);

void SetLightKeywords(const SharedLightData& light, KeywordBitSet& keywords);
// The cookie-projection matrix; false when the light writes none
// (directional without cookie, area).
bool ComputeLightMatrix(const SharedLightData& light, Matrix4x4f& out);
// Colour, light texture, position, matrix and keywords of one per-pixel light.
// defaultSpotTexture and attenuationTexture are texture IDs (0: none).
void SetMainLightConstants(const SharedLightData& light, const LightTextureInfo& cookie, int32_t defaultSpotTexture,
                           int32_t attenuationTexture, float intensityMultiplier, DynamicPropertySheet& sheet,
                           KeywordBitSet& keywords);
// Main light and four vertex lights of a forward base pass.
void SetForwardBaseLights(const ObjectLightList& list, int32_t defaultSpotTexture, int32_t attenuationTexture,
                          DynamicPropertySheet& sheet, KeywordBitSet& keywords);
// Up to eight lights of the vertex-lit path, in view space of worldToView.
void SetVertexLitLights(const ObjectLightList& list, const Matrix4x4f& worldToView, DynamicPropertySheet& sheet,
                        KeywordBitSet& keywords);
// One vertex-lit light in world space: position (w 0 for a direction
// towards the light), spot direction, the colour already scaled by intensity
// and occlusion, range and spot angle in degrees (0: not a spot light).
struct VertexLitLightRecord
{
    float position[4] = {0, 0, 1, 0};
    float spotDirection[3] = {0, 0, 1};
    float color[4] = {0, 0, 0, 0};
    float range = 0.0f;
    float spotAngle = 0.0f;
};
// The eight-light constants and the light keyword from count records (at
// most eight are used; the remaining slots are cleared).
void SetVertexLitLightConstants(int32_t count, const VertexLitLightRecord* records, const Matrix4x4f& worldToView,
                                DynamicPropertySheet& sheet, KeywordBitSet& keywords);

// The scissor of a light's additive draw: the light's normalised screen
// rectangle (eye 1 takes the second eye's, anything else the first) scaled
// to the viewport, offset by the viewport's origin unless flags bit 0 says
// the draw goes to a texture of the viewport's size, and widened to whole
// pixels. LightScissorRect computes it; SetLightScissor turns the device's
// scissor test on with it.
inline constexpr uint32_t kLightScissorNoViewportOrigin = 1u << 0;
GfxRect LightScissorRect(const float rects[2][4], int32_t eye, const Rectf& viewport, uint32_t flags);
void SetLightScissor(const float rects[2][4], int32_t eye, const Rectf& viewport, uint32_t flags, GfxDevice& device);
// Scissor test on with the rectangle, or off.
void ApplyScissor(bool enable, const GfxRect& rect, GfxDevice& device);
