#pragma once
// The deferred light pass: each visible light is drawn into the light buffer
// as a screen-space quad or as a proxy volume, limited by the stencil code
// the geometry pass wrote (DeferredRenderLoop.h). This header holds what
// decides a light's draw: its shape, passes, stencil, raster and depth
// states, its light matrix and the per-pass shadow fade, and the proxy
// meshes, which are built-in meshes found by name.
//
// A light is a quad when it is directional or its bounding sphere crosses
// both the near and the far plane. A realtime spot or point light whose
// sphere crosses neither plane first marks its volume in stencil bit 4 (the
// marking is cleared as the light draws). A light whose sphere contains the
// camera (crosses the near plane only) draws the back faces of its volume
// with depth compare greater.
// Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/objects/BaseObject.h"

struct LayerStencilMap;
class Mesh;

// Compare functions and stencil operations as the devices number them.
inline constexpr uint8_t kDeferredCompareEqual = 3;
inline constexpr uint8_t kDeferredCompareLessEqual = 4;
inline constexpr uint8_t kDeferredCompareGreater = 5;
inline constexpr uint8_t kDeferredCompareAlways = 8;
inline constexpr uint8_t kDeferredStencilKeep = 0;
inline constexpr uint8_t kDeferredStencilZero = 1;

enum DeferredLightType : int32_t
{
    kDeferredLightSpot = 0,
    kDeferredLightDirectional = 1,
    kDeferredLightPoint = 2,
    kDeferredLightArea = 3,
};

// What the light pass reads of one visible light.
struct DeferredLightEntry
{
    DeferredLightEntry()
    {
        localToWorld.MakeIdentity();
        worldToLocal.MakeIdentity();
    }

    int32_t type = kDeferredLightPoint;
    // 0 realtime, 1 mixed, 2 baked.
    int32_t bakeType = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    // x, y, width, height in viewport units.
    Rectf screenRect = Rectf(0, 0, 1, 1);
    float range = 10.0f;
    float cookieSize = 10.0f;
    float spotCotangent = 1.0f;
    float shadowStrength = 1.0f;
    Vector3f position;
    Vector3f direction = Vector3f(0, 0, 1);
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    // The cull's main light (drawn last).
    bool mainLight = false;
    // Its baked shadows come through the shadow mask.
    bool usesShadowMask = false;
    // The cull's light, as the shadows service knows it (null: no shadows).
    const void* light = nullptr;
    // The light's cookie texture (0: none; spot lights then take the render
    // settings' default spot cookie).
    InstanceID cookie = 0;
};

// One pass of a light's draw.
struct DeferredLightPassPlan
{
    uint8_t reference = 128;
    uint8_t readMask = 128;
    uint8_t writeMask = 255;
    // Every stencil operation zero (clears the volume marking) instead of keep.
    bool clearsMarking = false;
};

struct DeferredLightPlan
{
    bool asQuad = false;
    // Draws its volume into stencil bit 4 before the passes.
    bool marksVolume = false;
    // The sphere contains the camera: cull front faces, depth compare greater.
    bool insideVolume = false;
    uint8_t excludedLayerBits = 0;
    int32_t passCount = 1;
    DeferredLightPassPlan passes[2];
};

// The light's shape, passes and stencil values (the stencil base bits of the
// device are added by the caller).
DeferredLightPlan PlanDeferredLight(const DeferredLightEntry& light, const LayerStencilMap& layers);
// The stencil state of one pass and of the volume marking.
StencilStateDesc DeferredLightPassStencil(const DeferredLightPassPlan& pass);
StencilStateDesc DeferredLightVolumeMarkStencil(uint8_t excludedLayerBits);
// Cull mode (0 off, 1 front, 2 back) and depth state of a light's passes.
RasterStateDesc DeferredLightRasterState(const DeferredLightPlan& plan);
DepthStateDesc DeferredLightDepthState(const DeferredLightPlan& plan);

// velto_WorldToLight: point lights their world-to-local matrix, directional
// ones that scaled by the cookie size into 0..1, spot lights their cone's
// projection into 0..1; area lights leave out unchanged.
void DeferredWorldToLight(const DeferredLightEntry& light, Matrix4x4f& out);
// "_LightPos": the position with 1 / range^2 in w.
Vector4f DeferredLightPosition(const DeferredLightEntry& light);
// "_SrcBlend" / "_DstBlend": add in HDR, multiply the destination in LDR,
// whose light buffer is multiplicatively encoded.
void DeferredLightBlend(bool hdr, float& source, float& destination);
// The per-pass shadow fade of pass (0 or 1) from the fade vector f: a baked
// light's second pass moves the fade from _LightShadowData to
// velto_LightmapFade.
void DeferredLightShadowFade(const DeferredLightEntry& light, int32_t pass, const Vector4f& fade,
                             Vector4f& lightmapFade, Vector4f& lightShadowData);

// The proxy mesh of a light drawn as a volume, by name: point lights the
// fine "icosphere.fbx" when their screen rectangle is taller than a quarter
// of the viewport, else the coarse "icosahedron.fbx"; spot lights
// "pyramid.fbx"; null for a quad.
const char* DeferredLightProxyMeshName(const DeferredLightEntry& light, const DeferredLightPlan& plan);
// The mesh's matrix: point lights a translation with scale range, spot
// lights their local-to-world scaled to the cone.
void DeferredLightProxyMatrix(const DeferredLightEntry& light, Matrix4x4f& out);
// The four corners of a screen rectangle as a near-plane quad's positions,
// in the order (x, y), (x, y + h), (x + w, y + h), (x + w, y).
void DeferredNearPlaneQuadCorners(const Rectf& rect, Vector3f out[4]);

// The built-in meshes by name, owned by the built-in resources (slot
// "BuiltinMeshes"). The null object answers 0 for every name and logs once.
class IBuiltinMeshService
{
public:
    // The mesh's instance ID, 0 when the built-in resources have none by
    // that name. Does not load it.
    virtual InstanceID FindBuiltinMesh(const char* name) = 0;

protected:
    ~IBuiltinMeshService() = default;
};
OwnerServiceSlot<IBuiltinMeshService>& BuiltinMeshServiceSlot();

// The proxy meshes' instance IDs, found once and then kept (0: missing).
struct LightProxyMeshes
{
    InstanceID icosahedron = 0;
    InstanceID icosphere = 0;
    InstanceID pyramid = 0;
    InstanceID cube = 0;
};
const LightProxyMeshes& GetLightProxyMeshes();
// The mesh behind a proxy name, loaded when it is not in memory; null when
// the built-in resources have none.
Mesh* ResolveLightProxyMesh(const char* name);
// Forgets the found IDs (the built-in resources were replaced).
void ResetLightProxyMeshes();
