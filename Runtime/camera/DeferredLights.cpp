/*
 * Turns one light's description into the values its deferred draw needs: shape, stencil, raster
 * and depth states, matrices, blend factors and proxy mesh. PlanDeferredLight comes first, and the
 * raster, depth and mesh-name functions read its plan while DeferredLightPassStencil takes one of
 * its passes, so the shape is decided in one place. The proxy mesh lookup keeps state: it stores
 * instance IDs in s_ProxyMeshes and asks the built-in mesh service again for a name whose ID is
 * still 0.
 */
#include "Runtime/camera/DeferredLights.h"

#include <string_view>

#include "Runtime/camera/DeferredRenderLoop.h"
#include "Runtime/graphics/mesh/Mesh.h"

namespace
{
// Compare functions, stencil operations and cull modes as the devices take
// them.
constexpr uint8_t kCompareLessEqual = 4;
constexpr uint8_t kCompareGreater = 5;
constexpr uint8_t kCompareNotEqual = 6;
constexpr uint8_t kCompareEqual = 3;
constexpr uint8_t kCompareAlways = 8;
constexpr uint8_t kStencilKeep = 0;
constexpr uint8_t kStencilZero = 1;
constexpr uint8_t kStencilInvert = 5;
constexpr int32_t kCullFront = 1;
constexpr int32_t kCullBack = 2;

// ProxySlot compares these pointers by address, so they serve as keys as well as names.
constexpr const char* kIcosahedronName = "icosahedron.fbx";
constexpr const char* kIcosphereName = "icosphere.fbx";
constexpr const char* kPyramidName = "pyramid.fbx";
constexpr const char* kCubeName = "Cube.fbx";

bool IsLocalDeferredLight(const DeferredLightEntry& light)
{
    return light.type == kDeferredLightSpot || light.type == kDeferredLightPoint;
}

// Answering 0 leaves the proxy slots empty, so the lookup is repeated and succeeds once a service
// that knows the name is in place.
class NullBuiltinMeshes final : public IBuiltinMeshService
{
public:
    InstanceID FindBuiltinMesh(const char*) override
    {
        LogServiceSkippedOnce("Camera: no built-in mesh service, light and probe volumes missing");
        return 0;
    }
};
NullBuiltinMeshes s_NullBuiltinMeshes;
OwnerServiceSlot<IBuiltinMeshService> s_BuiltinMeshSlot("BuiltinMeshes", s_NullBuiltinMeshes);

LightProxyMeshes s_ProxyMeshes;

// Compares addresses, not text: pass one of the constants above. Any other pointer falls through
// to the icosahedron slot, even if its text names another mesh.
InstanceID& ProxySlot(const char* name)
{
    if (name == kIcosphereName)
        return s_ProxyMeshes.icosphere;
    if (name == kPyramidName)
        return s_ProxyMeshes.pyramid;
    if (name == kCubeName)
        return s_ProxyMeshes.cube;
    return s_ProxyMeshes.icosahedron;
}

void FindProxy(InstanceID& slot, const char* name)
{
    // A name the resources lack is asked again next time: they may be
    // loaded later than the first light draws.
    if (slot == 0)
        slot = BuiltinMeshServiceSlot().Get().FindBuiltinMesh(name);
}
} // namespace

OwnerServiceSlot<IBuiltinMeshService>& BuiltinMeshServiceSlot()
{
    return s_BuiltinMeshSlot;
}

// The three shape flags exclude each other. For a local light, crossing neither plane can mark the
// volume, crossing only the near plane means inside, and crossing both means a quad. Crossing only
// the far plane sets none of them and draws the front faces without marking.
DeferredLightPlan PlanDeferredLight(const DeferredLightEntry& light, const LayerStencilMap& layers)
{
    DeferredLightPlan plan;
    plan.asQuad = light.type == kDeferredLightDirectional || (light.crossesNearPlane && light.crossesFarPlane);
    // The marking serves a single pass, because the pass that tests it also zeroes it; a light
    // drawn in two passes could not use it twice.
    plan.marksVolume =
        IsLocalDeferredLight(light) && light.bakeType == 0 && !light.crossesNearPlane && !light.crossesFarPlane;
    plan.insideVolume = IsLocalDeferredLight(light) && light.crossesNearPlane && !light.crossesFarPlane;
    plan.excludedLayerBits = ExcludedLayerStencilBits(layers, light.cullingMask);
    // A mixed light lights only pixels without baked lighting (bit 6); a
    // baked one draws those and then the rest.
    const uint8_t readMask = static_cast<uint8_t>((light.bakeType == 1 ? 192 : 128) | plan.excludedLayerBits);
    const uint8_t extra[2] = {static_cast<uint8_t>(light.bakeType == 0 ? 0 : 64), 0};
    plan.passCount = light.bakeType == 2 ? 2 : 1;
    for (int32_t i = 0; i < plan.passCount; ++i)
    {
        DeferredLightPassPlan& pass = plan.passes[i];
        pass.reference = static_cast<uint8_t>(128 + extra[i]);
        pass.readMask = readMask;
        pass.writeMask = 255;
        if (plan.marksVolume)
        {
            // The pass now also requires the marked bit. A realtime light's reference goes from
            // 128 to 144 with bit 4 added. The write mask shrinks to that bit, so zeroing it
            // leaves the geometry pass's other bits alone.
            pass.reference |= kDeferredStencilVolumeScratch;
            pass.readMask |= kDeferredStencilVolumeScratch;
            pass.writeMask = kDeferredStencilVolumeScratch;
            pass.clearsMarking = true;
        }
    }
    return plan;
}

StencilStateDesc DeferredLightPassStencil(const DeferredLightPassPlan& pass)
{
    StencilStateDesc desc;
    desc.enabled = true;
    desc.readMask = pass.readMask;
    desc.writeMask = pass.writeMask;
    desc.frontCompare = desc.backCompare = kCompareEqual;
    // The operation applies to pass, fail and depth fail alike, so the marking is cleared on every
    // pixel the volume covers, lit or not, and does not leak into the next light.
    const uint8_t op = pass.clearsMarking ? kStencilZero : kStencilKeep;
    desc.frontPass = desc.frontFail = desc.frontDepthFail = op;
    desc.backPass = desc.backFail = desc.backDepthFail = op;
    return desc;
}

StencilStateDesc DeferredLightVolumeMarkStencil(uint8_t excludedLayerBits)
{
    StencilStateDesc desc;
    desc.enabled = true;
    desc.readMask = 255;
    desc.writeMask = kDeferredStencilVolumeScratch;
    desc.frontCompare = desc.backCompare = excludedLayerBits != 0 ? kCompareNotEqual : kCompareAlways;
    desc.frontPass = desc.backPass = kStencilKeep;
    desc.frontFail = desc.backFail = kStencilKeep;
    // Inverting on depth fail counts faces behind the surface. With both faces drawn, a surface
    // inside the volume flips the bit once through the back face, while one in front of the whole
    // volume flips it twice and ends unmarked.
    desc.frontDepthFail = desc.backDepthFail = kStencilInvert;
    return desc;
}

RasterStateDesc DeferredLightRasterState(const DeferredLightPlan& plan)
{
    RasterStateDesc desc;
    // From inside, the near plane cuts the front faces away, so the back faces carry the draw. The
    // depth compare in DeferredLightDepthState has to switch on the same flag.
    desc.cullMode = plan.insideVolume ? kCullFront : kCullBack;
    return desc;
}

DepthStateDesc DeferredLightDepthState(const DeferredLightPlan& plan)
{
    DepthStateDesc desc;
    desc.write = false;
    desc.compare = plan.insideVolume ? kCompareGreater : kCompareLessEqual;
    return desc;
}

// The products below pass out as both operand and result, so they depend on MatrixProduct4x4
// allowing that.
void DeferredWorldToLight(const DeferredLightEntry& light, Matrix4x4f& out)
{
    Matrix4x4f toUnit;
    toUnit.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.type)
    {
    case kDeferredLightPoint:
        out = light.worldToLocal;
        return;
    case kDeferredLightDirectional:
    {
        Matrix4x4f scale;
        // Cookie size 10 maps local x from -5..5 to 0..1: 5 * 0.1 + 0.5 = 1. Size 0 collapses x
        // and y to 0.5.
        const float inverse = light.cookieSize != 0.0f ? 1.0f / light.cookieSize : 0.0f;
        scale.MakeScale(Vector3f(inverse, inverse, 0.0f));
        MatrixProduct4x4(toUnit, scale, out);
        MatrixProduct4x4(out, light.worldToLocal, out);
        return;
    }
    case kDeferredLightSpot:
    {
        // Perspective with near 0 and far = range, focal scale the cone's
        // cotangent.
        Matrix4x4f perspective;
        for (float& v : perspective.m_Data)
            v = 0.0f;
        const float nearPlane = 0.0f;
        const float farPlane = light.range;
        perspective.Get(0, 0) = perspective.Get(1, 1) = light.spotCotangent;
        perspective.Get(2, 2) = (nearPlane + farPlane) / (nearPlane - farPlane);
        perspective.Get(3, 2) = -1.0f;
        perspective.Get(2, 3) = 2.0f * nearPlane * farPlane / (nearPlane - farPlane);
        Matrix4x4f flip;
        // The negative half scale cancels the negative w of the projection. With cotangent 1, a
        // local point at x = 4, z = 4 gets x = -2 - 2 = -4 and w = -4, so it lands on 1, the
        // cone's edge; the axis lands on 0.5.
        flip.MakeScale(Vector3f(-0.5f, -0.5f, 1.0f));
        MatrixProduct4x4(toUnit, perspective, out);
        MatrixProduct4x4(out, flip, out);
        MatrixProduct4x4(out, light.worldToLocal, out);
        return;
    }
    default:
        return;
    }
}

Vector4f DeferredLightPosition(const DeferredLightEntry& light)
{
    const float range = light.range;
    // Range 10 gives 0.01; range 0 gives 0 rather than infinity.
    const float inverseSquare = range != 0.0f ? 1.0f / (range * range) : 0.0f;
    return Vector4f(light.position.x, light.position.y, light.position.z, inverseSquare);
}

void DeferredLightBlend(bool hdr, float& source, float& destination)
{
    source = hdr ? 1.0f : 2.0f;
    destination = hdr ? 1.0f : 0.0f;
}

void DeferredLightShadowFade(const DeferredLightEntry& light, int32_t pass, const Vector4f& fade,
                             Vector4f& lightmapFade, Vector4f& lightShadowData)
{
    // Only z and w move between the two vectors; y goes to both in every pass.
    const bool second = light.bakeType == 2 && pass == 1;
    lightmapFade = Vector4f(fade.x, fade.y, second ? fade.z : 0.0f, second ? fade.w : 0.0f);
    lightShadowData = Vector4f(1.0f - light.shadowStrength, fade.y, second ? 0.0f : fade.z, second ? 0.0f : fade.w);
}

const char* DeferredLightProxyMeshName(const DeferredLightEntry& light, const DeferredLightPlan& plan)
{
    if (plan.asQuad)
        return nullptr;
    if (light.type == kDeferredLightPoint)
        return light.screenRect.height > 0.25f ? kIcosphereName : kIcosahedronName;
    if (light.type == kDeferredLightSpot)
        return kPyramidName;
    return nullptr;
}

void DeferredLightProxyMatrix(const DeferredLightEntry& light, Matrix4x4f& out)
{
    if (light.type == kDeferredLightSpot)
    {
        // The cone's half width at its far end: range 10 with cotangent 2 gives 5. A zero
        // cotangent gives a flat, zero-width volume instead of a division by zero.
        const float side = light.spotCotangent != 0.0f ? light.range / light.spotCotangent : 0.0f;
        Matrix4x4f scale;
        scale.MakeScale(Vector3f(side, side, light.range));
        MatrixProduct4x4(light.localToWorld, scale, out);
        return;
    }
    // The light's rotation is left out, as a sphere looks the same from every side.
    out.MakeTranslation(light.position);
    out.ScaleBy(Vector3f(light.range, light.range, light.range));
}

void DeferredNearPlaneQuadCorners(const Rectf& rect, Vector3f out[4])
{
    out[0] = Vector3f(rect.x, rect.y, 0.0f);
    out[1] = Vector3f(rect.x, rect.y + rect.height, 0.0f);
    out[2] = Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f);
    out[3] = Vector3f(rect.x + rect.width, rect.y, 0.0f);
}

// Only looks up IDs and loads nothing. The reference is to the shared table, so
// ResetLightProxyMeshes also clears what a caller still holds.
const LightProxyMeshes& GetLightProxyMeshes()
{
    FindProxy(s_ProxyMeshes.icosahedron, kIcosahedronName);
    FindProxy(s_ProxyMeshes.icosphere, kIcosphereName);
    FindProxy(s_ProxyMeshes.pyramid, kPyramidName);
    FindProxy(s_ProxyMeshes.cube, kCubeName);
    return s_ProxyMeshes;
}

Mesh* ResolveLightProxyMesh(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const char* known : {kIcosahedronName, kIcosphereName, kPyramidName, kCubeName})
    {
        // Compares text, then passes the constant itself on, which meets ProxySlot's need for a
        // known address. Unknown names end in null.
        if (std::string_view(known) != name)
            continue;
        InstanceID& slot = ProxySlot(known);
        FindProxy(slot, known);
        // The ID is resolved on every draw: the mesh may have been unloaded.
        return slot != 0 ? ObjectCast<Mesh>(ResolveInstanceID(slot)) : nullptr;
    }
    return nullptr;
}

void ResetLightProxyMeshes()
{
    s_ProxyMeshes = LightProxyMeshes();
}
