/*
 * Draws reflections for the deferred-shaded pixels into a texture of their own, then composites
 * that texture into the light buffer. RenderDeferredReflections lays down the default cube first
 * and blends the sorted probes over it, each as a box volume or as a full-viewport quad, depending
 * on how it meets the near and far planes. CompositeDeferredReflections takes the returned
 * texture, so it has to run while that temporary is still held. The colour draws in both are
 * limited by stencil bit 128 in the camera target. For each draw the matrices come before
 * ApplyPass, the cube and the device states after it, and the camera matrices are put back at the
 * end.
 */
#include "Runtime/camera/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/RenderTargetUtilities.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"

#include "Runtime/core/EngineLog.h"

namespace
{
// Half the edge lengths, with the sign dropped, so a box size of -10 gives the same 5 as a size of
// 10 and the minimum corner never passes the maximum.
Vector3f ProbeHalfExtents(const DeferredReflectionProbe& probe)
{
    return Vector3f(std::fabs(probe.boxSize.x) * 0.5f, std::fabs(probe.boxSize.y) * 0.5f,
                    std::fabs(probe.boxSize.z) * 0.5f);
}
} // namespace

// Orders probes for drawing, where a later probe covers an earlier one: lower importance first,
// and for equal importance the larger box first. Boxes of 10 x 10 x 10 and 2 x 2 x 2 have squared
// half diagonals of 75 and 3, so the small one is drawn second and stays visible inside the large
// one. The blend distance does not count towards the size.
bool CompareReflectionProbes(const DeferredReflectionProbe* a, const DeferredReflectionProbe* b)
{
    // A null probe ranks as importance 1 with size 0, so the comparison stays a consistent order
    // with nulls in the list.
    const int32_t importanceA = a != nullptr ? a->importance : 1;
    const int32_t importanceB = b != nullptr ? b->importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA = a != nullptr ? SqrMagnitude(ProbeHalfExtents(*a)) : 0.0f;
    const float sizeB = b != nullptr ? SqrMagnitude(ProbeHalfExtents(*b)) : 0.0f;
    return sizeA > sizeB;
}

// Picks the instance ID of the cube that belongs to the probe's mode. It is not a device texture
// ID yet; CubeTextureID turns it into one.
int32_t ReflectionProbeTexture(const DeferredReflectionProbe& probe)
{
    switch (probe.mode)
    {
    case 0:
        return probe.bakedTexture;
    case 1:
        return probe.customTexture;
    case 2:
        return probe.realtimeTexture;
    default:
        // An unknown mode is logged and answered with 0, which CubeTextureID passes on as texture
        // 0.
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Unknown probe mode: %d", probe.mode);
        return 0;
    }
}

// Derives the shader's box and the drawn volume from one probe. The box corners leave the blend
// distance out, while the volume includes it so that the fade zone is rasterised too. A box of 10
// x 4 x 6 with blend distance 1 has half extents (5, 2, 3), a volume scale of (12, 6, 8) and a
// radius of sqrt(36 + 9 + 16), about 7.81.
DeferredReflectionProbeValues ComputeReflectionProbeValues(const DeferredReflectionProbe& probe)
{
    DeferredReflectionProbeValues values;
    const Vector3f e = ProbeHalfExtents(probe);
    const Vector3f s = e + Vector3f(probe.blendDistance, probe.blendDistance, probe.blendDistance);
    const Vector3f& c = probe.boxCenter;
    values.boxMin = Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 1.0f);
    values.boxMax = Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1.0f);
    // The w component is the box projection switch: 1 on, 0 off.
    values.probePosition =
        Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f);
    // Only w is used here; the lower limit of 0.001 keeps it above zero for probes without a blend
    // distance.
    values.blendPosition = Vector4f(0.0f, 0.0f, 0.0f, std::max(probe.blendDistance, 0.001f));
    values.volumeCenter = c;
    values.volumeScale = s * 2.0f;
    // The bounding sphere of the enlarged box, which ClassifyReflectionVolume tests instead of the
    // box itself.
    values.radius = Magnitude(s);
    return values;
}

// Chooses how a volume is drawn from the planes its bounding sphere reaches; centerDistance is
// measured along the view direction. With planes at 0.3 and 1000 and a radius of 7.81, a distance
// of 10 spans 2.19 to 17.81 and is marked, a distance of 5 starts at -2.81 and counts as inside,
// and a distance of 995 ends at 1002.81 and is drawn unmarked. A sphere reaching both planes
// becomes a quad.
DeferredVolumeShape ClassifyReflectionVolume(float centerDistance, float radius, float nearPlane, float farPlane)
{
    // The edges are pulled slightly inwards, so a sphere that only just touches a plane already
    // counts as crossing it and its faces are not relied on where they could be clipped.
    const float farEdge = farPlane * 0.999f;
    const float nearEdge = nearPlane * 1.001f;
    if (farEdge <= centerDistance + radius && nearEdge >= centerDistance - radius)
        return kDeferredVolumeQuad;
    if (farEdge > centerDistance + radius && nearEdge < centerDistance - radius)
        return kDeferredVolumeMarked;
    // Exactly one plane is reached at this point: the near one gives inside, the far one unmarked.
    return nearEdge >= centerDistance - radius ? kDeferredVolumeInside : kDeferredVolumeUnmarked;
}

// ---- The pass ----

namespace
{
// Kept between frames and owned here until ForgetDeferredReflectionsMaterial destroys it.
Material* s_ReflectionsMaterial = nullptr;

// What the quad helpers share. Both pointers are dereferenced without a test, so callers check the
// device and camera before building one.
struct ReflectionDraw
{
    GfxDevice* device = nullptr;
    Camera* camera = nullptr;
};

// The unit orthographic projection a near-plane quad over the viewport is
// drawn with; set before the pass applies, which hands the matrices over.
void LoadQuadMatrices(const ReflectionDraw& draw)
{
    GfxDevice& device = *draw.device;
    Matrix4x4f ortho;
    // The depth range starts at 0, so the quad, which DrawReflectionQuad places just past the near
    // distance, falls inside it. These matrices replace the camera's until DrawReflectionQuad
    // restores them, so the two calls belong together.
    ortho.MakeOrthographic(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, draw.camera->GetFarClipPlane());
    Matrix4x4f identity;
    identity.MakeIdentity();
    device.StoreProjection(ortho);
    device.StoreViewTransform(identity);
    device.SetWorldMatrixAndType(identity, 0);
    device.UpdateViewProjectionMatrices();
}

// The quad itself, the pass and the stencil and depth state already set.
void DrawReflectionQuad(const ReflectionDraw& draw)
{
    GfxDevice& device = *draw.device;
    // Culling is off so that the quad is drawn whichever way its winding turns out.
    RasterStateDesc noCull;
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    DrawNearPlaneQuad(device, Rectf(0, 0, 1, 1), -draw.camera->GetNearClipPlane() * 1.001f);
    // Undoes LoadQuadMatrices; the next box volume relies on the camera's view and projection
    // being current.
    RestoreCameraMatrices(*draw.camera);
}

// The cube's values as the reflection shader reads them, through the
// device's built-in table (a material value of those names would be hidden).
void SetCubeValues(GfxDevice& device, const Vector4f& hdr, const Vector4f& boxMin, const Vector4f& boxMax,
                   const Vector4f& position, const Vector4f& blend)
{
    DynamicPropertySheet sheet;
    sheet.Init(&device);
    const auto set = [&](const char* name, const Vector4f& v)
    {
        const float values[4] = {v.x, v.y, v.z, v.w};
        sheet.SetBuiltinVector(FastPropertyName(name), values);
    };
    set("velto_SpecCube0_HDR", hdr);
    set("velto_SpecCube0_BoxMin", boxMin);
    set("velto_SpecCube0_BoxMax", boxMax);
    set("velto_SpecCube0_ProbePosition", position);
    set("velto_SpecCube1_ProbePosition", blend);
}

// The ambient SH vectors from the ambient probe: the reflection passes read
// the scene's ambient, not the last G-buffer object's.
void SetAmbientSH(GfxDevice& device, IAmbientLightingService& lighting)
{
    float ambient[kProbeSHFloats];
    lighting.AmbientProbe(ambient);
    SphericalHarmonicsL2 coefficients;
    // The floats are taken over as the object's raw layout, so kProbeSHFloats has to match the
    // size of SphericalHarmonicsL2 and the service has to deliver the coefficients in its order.
    std::memcpy(&coefficients, ambient, sizeof(ambient));
    Vector4f constants[7];
    coefficients.GetShaderConstants(constants);
    // Names and constants are paired by index, so this order has to follow the one
    // GetShaderConstants writes.
    static const char* const kNames[7] = {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr",
                                          "velto_SHBg", "velto_SHBb", "velto_SHC"};
    DynamicPropertySheet sheet;
    sheet.Init(&device);
    sheet.ReserveProperties(7);
    for (int32_t i = 0; i < 7; ++i)
    {
        const float values[4] = {constants[i].x, constants[i].y, constants[i].z, constants[i].w};
        sheet.SetBuiltinVector(FastPropertyName(kNames[i]), values);
    }
    sheet.Apply();
}

// The cube itself, after the pass applied (a per-draw value).
void BindCube(GfxDevice& device, int32_t cubeTextureID)
{
    DynamicPropertySheet sheet;
    sheet.Init(&device);
    sheet.SetTextureByID(FastPropertyName("velto_SpecCube0"), cubeTextureID, 4, 0);
    sheet.Apply();
}

// Turns an object's instance ID into the device's texture ID; 0 for no ID, or for one that finds
// no texture in memory.
int32_t CubeTextureID(int32_t instanceID)
{
    const Texture* texture = instanceID != 0 ? ObjectCast<Texture>(FindInstanceIDInMemory(instanceID)) : nullptr;
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// The stencil test for pixels that deferred geometry covers. Unmarked, it compares bit 128 alone
// and changes nothing. Marked, it compares 144, which is 128 + 16, so a covered pixel also needs
// the volume mark in bit 16: 144 passes, 128 does not. The caller has to give a reference with the
// same bits set.
StencilStateDesc CoveredStencil(bool marked)
{
    StencilStateDesc desc;
    desc.enabled = true;
    desc.readMask = marked ? 144 : 128;
    desc.writeMask = marked ? 16 : 255;
    desc.frontCompare = desc.backCompare = kDeferredCompareEqual;
    // When marked, the zeroing applies on pass, stencil fail and depth fail alike, and the write
    // mask confines it to bit 16. A pixel at 144 drops back to 128, so the next probe does not
    // inherit this one's mark.
    const uint8_t op = marked ? kDeferredStencilZero : kDeferredStencilKeep;
    desc.frontPass = desc.frontFail = desc.frontDepthFail = op;
    desc.backPass = desc.backFail = desc.backDepthFail = op;
    return desc;
}
} // namespace

Material* GetDeferredReflectionsMaterial()
{
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    return settings != nullptr ? GetBuiltinShaderMaterial(settings->m_DeferredReflections, s_ReflectionsMaterial, 1)
                               : nullptr;
}

// The pointer is cleared after the destruction, so a second call does nothing and the next request
// does not get a destroyed material.
void ForgetDeferredReflectionsMaterial()
{
    if (s_ReflectionsMaterial != nullptr)
        DestroyObject(s_ReflectionsMaterial);
    s_ReflectionsMaterial = nullptr;
}

// Answers the reflection texture, or 0 when there is no device, global pass context, camera or
// usable target. The caller does not release the result itself: it belongs to the camera stack or
// to the owned list.
RenderTextureID RenderDeferredReflections(RenderLoopContext& context, Material& material,
                                          const RenderTextureID gbuffer[4], RenderTextureID cameraTarget, int32_t width,
                                          int32_t height, std::vector<RenderTextureID>& owned)
{
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (device == nullptr || global == nullptr || context.camera == nullptr)
        return 0;
    Camera& camera = *context.camera;
    const RenderTextureID texture = GetDeferredTemporary(
        14, width, height, 0, ChooseCameraColorFormat(camera.GetRendersHDR(), true, false), 1, owned);
    // The camera target is bound for its depth and stencil, which the draws below test. If binding
    // fails, the temporary is still tracked by the stack or by owned, so returning 0 does not lose
    // it.
    if (texture == 0 || !CameraRenderTextures().SetActiveTargets(&texture, 1, cameraTarget, 1u))
        return 0;
    if (Object* object = FindInstanceIDInMemory(texture))
        object->SetName("Deferred Reflections");
    CameraRenderTextures().SetFilterMode(texture, 0);
    // The stencil of the camera target has to survive this clear, because every reflection draw
    // below looks for bit 128 in it.
    ClearRenderTarget(1u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *global);
    device->SetInvertWinding(false);
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    events.Execute(camera, 21, context.commandBufferNodes);

    const float nearPlane = camera.GetNearClipPlane();
    const float farPlane = camera.GetFarClipPlane();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    // The camera looks down its negative z axis, so forward is the negated third column. It is
    // normalised to make the dot product below a distance in world units; a degenerate matrix
    // gives a zero vector and so distance 0 for every probe.
    Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float length = Magnitude(forward);
    forward = length > 1e-5f ? forward / length : Vector3f(0, 0, 0);

    // What the shader needs besides the cube: positions back from the depth
    // copy, as the light pass has them.
    SetDeferredPositionReconstruction(camera, material);
    // On the material too: a material value would hide a global one.
    material.SetTexture(FastPropertyName("_CameraGBufferTexture1"),
                        ObjectCast<Texture>(FindInstanceIDInMemory(gbuffer[1])));
    material.SetTexture(FastPropertyName("_CameraGBufferTexture2"),
                        ObjectCast<Texture>(FindInstanceIDInMemory(gbuffer[2])));

    // Shared by the quads: they lie at the near plane, so a depth comparison would say nothing
    // about the surface behind them, and the stencil alone selects the pixels. Depth writes stay
    // off to keep the scene's depth for the volumes.
    const DeviceDepthState* depthAlways = [&]
    {
        DepthStateDesc desc;
        desc.write = false;
        desc.compare = kDeferredCompareAlways;
        return device->CreateDepthState(desc);
    }();
    StencilStateDesc disabled;
    device->SetStencilState(device->CreateStencilState(disabled), 0);
    const float infinity = std::numeric_limits<float>::infinity();
    ReflectionDraw draw{device, &camera};

    // The default reflection overwrites every covered pixel; pixels without
    // deferred geometry stay cleared.
    IAmbientLightingService& lighting = AmbientLightingServiceSlot().Get();
    DeferredReflectionDefault defaultReflection;
    std::vector<DeferredReflectionProbe> probes;
    lighting.ReflectionSources(defaultReflection, probes);
    SetAmbientSH(*device, lighting);
    const int32_t defaultCube = CubeTextureID(defaultReflection.cube);
    material.SetFloat(FastPropertyName("_LightAsQuad"), 1.0f);
    // Without a default cube the target keeps its cleared value, and the probes blend over that.
    if (defaultCube != 0)
    {
        material.SetFloat(FastPropertyName("_SrcBlend"), 1.0f);
        material.SetFloat(FastPropertyName("_DstBlend"), 0.0f);
        LoadQuadMatrices(draw);
        // An infinite box sets no bounds, and a position with w 0 is what a probe without box
        // projection also gets.
        SetCubeValues(*device, defaultReflection.hdrDecode, Vector4f(-infinity, -infinity, -infinity, 1),
                      Vector4f(infinity, infinity, infinity, 1), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 1));
        material.ApplyPass(0, *global);
        BindCube(*device, defaultCube);
        device->SetDepthState(depthAlways);
        device->SetStencilState(device->CreateStencilState(CoveredStencil(false)), 128 | device->m_StencilBaseBits);
        DrawReflectionQuad(draw);
    }

    // The probes, smaller and more important ones last, blended by alpha.
    std::vector<const DeferredReflectionProbe*> order;
    // The list points into probes, which must not grow or be reordered while it is in use.
    for (const DeferredReflectionProbe& probe : probes)
        order.push_back(&probe);
    // Being stable, the sort leaves probes of equal importance and size in the order the service
    // gave, so the same input always resolves an overlap the same way.
    std::stable_sort(order.begin(), order.end(), CompareReflectionProbes);
    // From here a probe with weight a keeps 1 - a of what lies beneath it, which is why the
    // default reflection and the less important probes have to be in the target already.
    material.SetFloat(FastPropertyName("_SrcBlend"), 5.0f);
    material.SetFloat(FastPropertyName("_DstBlend"), 10.0f);
    Mesh* cube = ResolveLightProxyMesh("Cube.fbx");
    for (const DeferredReflectionProbe* probe : order)
    {
        const DeferredReflectionProbeValues values = ComputeReflectionProbeValues(*probe);
        const int32_t cubeTexture = CubeTextureID(ReflectionProbeTexture(*probe));
        // Signed distance of the volume's centre along the view direction, negative behind the
        // camera.
        const float distance = Dot(values.volumeCenter - cameraPosition, forward);
        DeferredVolumeShape shape = ClassifyReflectionVolume(distance, values.radius, nearPlane, farPlane);
        // Without the built-in cube the box becomes a quad; the shader's
        // weight still keeps the probe inside its box.
        if (cube == nullptr)
            shape = kDeferredVolumeQuad;
        // Set for every probe, since the shape can change from one to the next and the material
        // keeps the last value.
        material.SetFloat(FastPropertyName("_LightAsQuad"), shape == kDeferredVolumeQuad ? 1.0f : 0.0f);
        // Scale on the diagonal and translation in the last column, with no rotation: probe
        // volumes are aligned to the world axes.
        Matrix4x4f box;
        box.MakeIdentity();
        box.Get(0, 0) = values.volumeScale.x;
        box.Get(1, 1) = values.volumeScale.y;
        box.Get(2, 2) = values.volumeScale.z;
        box.Get(0, 3) = values.volumeCenter.x;
        box.Get(1, 3) = values.volumeCenter.y;
        box.Get(2, 3) = values.volumeCenter.z;
        // Depends on the camera's view and projection being current, which the restore at the end
        // of each draw guarantees.
        const auto boxMatrices = [&]
        {
            device->SetWorldMatrixAndType(box, 0);
            device->UpdateViewProjectionMatrices();
        };
        const bool marked = shape == kDeferredVolumeMarked;
        // The first of two draws for a volume lying wholly between the planes. It prepares bit 16,
        // without which the reflection draw below admits no pixel. Both sides of the box take
        // part, so culling is off, and depth is not written because the second draw compares
        // against the same scene depth.
        if (marked)
        {
            boxMatrices();
            material.ApplyPass(2, *global);
            device->SetStencilState(device->CreateStencilState(DeferredLightVolumeMarkStencil(0)),
                                    (128u | 64u) | device->m_StencilBaseBits);
            RasterStateDesc noCull;
            noCull.cullMode = 0;
            device->SetRasterState(device->CreateRasterState(noCull));
            DepthStateDesc markDepth;
            markDepth.write = false;
            markDepth.compare = kDeferredCompareLessEqual;
            device->SetDepthState(device->CreateDepthState(markDepth));
            DrawDeferredProxyMesh(*device, *cube);
        }
        if (shape == kDeferredVolumeQuad)
            LoadQuadMatrices(draw);
        else
            boxMatrices();
        SetCubeValues(*device, probe->hdrDecode, values.boxMin, values.boxMax, values.probePosition,
                      values.blendPosition);
        // Applied after the marking draw, which had pass 2 active.
        material.ApplyPass(0, *global);
        BindCube(*device, cubeTexture);
        // The reference follows the read mask chosen in CoveredStencil: 144 for a marked volume,
        // 128 for the others.
        device->SetStencilState(device->CreateStencilState(CoveredStencil(marked)),
                                (marked ? 144u : 128u) | device->m_StencilBaseBits);
        if (shape == kDeferredVolumeQuad)
        {
            device->SetDepthState(depthAlways);
            DrawReflectionQuad(draw);
            // DrawReflectionQuad has already restored the camera matrices, so the restore at the
            // end of the loop can be skipped.
            continue;
        }
        const bool inside = shape == kDeferredVolumeInside;
        RasterStateDesc raster;
        // Cull mode and depth comparison change together. With the near plane cutting the volume,
        // its nearer faces may be clipped away, so the opposite faces are drawn and pass where
        // they lie behind the surface. Otherwise the drawn faces pass where they lie in front of
        // it.
        raster.cullMode = inside ? 1 : 2;
        device->SetRasterState(device->CreateRasterState(raster));
        DepthStateDesc depth;
        depth.write = false;
        depth.compare = inside ? kDeferredCompareGreater : kDeferredCompareLessEqual;
        device->SetDepthState(device->CreateDepthState(depth));
        DrawDeferredProxyMesh(*device, *cube);
        RestoreCameraMatrices(camera);
    }
    // The test is switched off before event 22, so command buffers run there do not start with the
    // probes' stencil state.
    device->SetStencilState(device->CreateStencilState(disabled), 0);
    events.Execute(camera, 22, context.commandBufferNodes);
    RestoreCameraMatrices(camera);
    return texture;
}

// Draws the reflection texture into lightTarget with pass 1 of the material, hence the demand for
// at least two passes. A texture of 0, the failure result of RenderDeferredReflections, makes this
// a no-op.
void CompositeDeferredReflections(RenderLoopContext& context, Material& material, RenderTextureID reflections,
                                  RenderTextureID lightTarget, RenderTextureID cameraTarget, bool hdr)
{
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (device == nullptr || global == nullptr || context.camera == nullptr || material.GetPassCount() < 2 ||
        reflections == 0)
        return;
    SetDeferredLightBufferBlend(material, hdr);
    material.SetFloat(FastPropertyName("_LightBufferHDR"), hdr ? 1.0f : 0.0f);
    material.SetTexture(FastPropertyName("_CameraReflectionsTexture"),
                        ObjectCast<Texture>(FindInstanceIDInMemory(reflections)));
    SetGlobalRenderTexture("_CameraReflectionsTexture", reflections);
    if (global->globalSheet != nullptr)
        global->globalSheet->SetFloat(FastPropertyName("_LightAsQuad"), 0, 1.0f);
    // The camera target comes along for its stencil, which limits the quad below to covered
    // pixels.
    if (!CameraRenderTextures().SetActiveTargets(&lightTarget, 1, cameraTarget, 1u))
        return;
    ReflectionDraw draw{device, context.camera};
    LoadQuadMatrices(draw);
    material.ApplyPass(1, *global);
    // As for the other quads, depth neither rejects pixels nor is written, so the camera target's
    // depth stays as it was.
    DepthStateDesc depth;
    depth.write = false;
    depth.compare = kDeferredCompareAlways;
    device->SetDepthState(device->CreateDepthState(depth));
    // Only where deferred objects drew: the pass writes the light buffer's
    // alpha too, which marks the pixels the final pass decodes.
    device->SetStencilState(device->CreateStencilState(CoveredStencil(false)), 128 | device->m_StencilBaseBits);
    DrawReflectionQuad(draw);
    StencilStateDesc disabled;
    // Later draws into this target must not stay limited to the deferred pixels.
    device->SetStencilState(device->CreateStencilState(disabled), 0);
}
