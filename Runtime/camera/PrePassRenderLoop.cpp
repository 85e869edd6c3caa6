// The light pre-pass path (rendering path 2): normals and specular power of
// every object with pre-pass passes into "Deferred NormalsSpec", the lights
// into a light buffer, then each object again reading the light buffer into
// the camera target. Objects without pre-pass passes go to the leftovers.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/DeferredLightShadows.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/DeferredRenderLoop.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/RenderTargetUtilities.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"

namespace
{
constexpr int32_t kFakeLightBufferSize = 16;

// Base pass: normals and specular power of every pre-pass object into
// "Deferred NormalsSpec", bound with the camera texture's depth, each draw
// writing its stencil code. Answers the normals texture, or 0 when it could
// not be bound (nothing was drawn then).
RenderTextureID RenderPrePassBase(DeferredDrawList& list, RenderTextureID cameraTarget,
                                  const RenderTextureInfo& targetInfo, std::vector<RenderTextureID>& owned)
{
    RenderLoopContext& context = *list.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *CurrentGfxDevice();
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    device.SetInvertWinding(false);
    const bool clears = camera.GetClearFlags() != Camera::kClearNothing;
    const RenderTextureID normals = GetDeferredTemporary(7, targetInfo.width, targetInfo.height, 0, 0, 1, owned);
    NameDeferredTarget(normals, "Deferred NormalsSpec");
    if (normals == 0 || !CameraRenderTextures().SetActiveTargets(&normals, 1, cameraTarget, clears ? 12u : 4u))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "RunLightPrePassPath: the normals target (%ix%i) could not be bound; drawing forward",
                        targetInfo.width, targetInfo.height);
        return 0;
    }
    if (PassApplyContext* global = GetGlobalPassApplyContext())
        ClearRenderTarget(clears ? 7u : 1u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *global);
    device.StoreViewTransform(context.worldToCamera);
    events.Execute(camera, 4, context.commandBufferNodes);
    list.lightMode = ShaderLab::kLightModePrepassBase;
    list.writeStencil = true;
    DrawDeferredObjects(list);
    events.Execute(camera, 5, context.commandBufferNodes);
    return normals;
}

void SetPrePassBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int32_t index = 0;
    if (FindBuiltinVector(name, index) && index >= 0 && index < kBuiltinVectorCount)
        device.GetBuiltinState().vectors[index] = BuiltinVector4{value.x, value.y, value.z, value.w};
}

// OpenGL ES 2 cannot sample the depth the base pass wrote into the camera
// texture, so the base pass's objects draw once more, one by one, into a
// depth texture of their own ("Deferred BasePassDepth"), which becomes the
// frame's depth source. Answers it, or 0 when it could not be made.
RenderTextureID RenderPrePassBaseDepth(const DeferredDrawList& list, const RenderTextureInfo& targetInfo,
                                       std::vector<RenderTextureID>& owned)
{
    RenderLoopContext& context = *list.context;
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (device == nullptr || global == nullptr)
        return 0;
    const RenderTextureID depth = GetDeferredTemporary(6, targetInfo.width, targetInfo.height, 2, 1, 1, owned);
    if (depth == 0)
        return 0;
    NameDeferredTarget(depth, "Deferred BasePassDepth");
    CameraRenderTextures().SetActive(depth);
    ClearRenderTarget(7u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *global);
    device->StoreViewTransform(context.worldToCamera);

    RenderNodeQueue& nodes = *context.nodes;
    DrawBatcher batcher(nullptr, nodes, false, false, global->graphicsJobs != 0);
    for (const int32_t i : *list.sorted)
    {
        const RenderObjectRecord& object = (*list.objects)[i];
        int32_t subShader = -1;
        const ShaderLab::RuntimeShader* runtime = DeferredObjectShader(*list.classes, object, i, subShader);
        if (runtime == nullptr)
            continue;
        const RenderNode& node = nodes.GetNode(object.nodeIndex);
        const SharedMaterialData* material = node.materials[object.materialIndex].shared;
        const bool odd = (node.transformType & 4) != 0;
        for (ShaderLab::RuntimePass* pass : runtime->m_SubShaders[subShader]->m_Passes)
        {
            if (pass->m_LightMode != ShaderLab::kLightModePrepassBase || PassDisabledByMaterial(material, pass))
                continue;
            SetOddNegativeScale(batcher.PerDrawProperties(), odd);
            batcher.DrawImmediate(*global, material, object.shader, pass, subShader, object.nodeIndex, object.subMesh);
        }
    }
    batcher.End();
    return depth;
}

// Lights: each visible light adds into the "Light Buffer", made at the first
// light with the camera depth for the stencil codes; without lights (or the
// pre-pass material) the final pass reads the fake buffer, which leaves the
// objects lit by their ambient and light maps. Answers the buffer the final
// pass reads (0 only when not even the fake one could be made).
RenderTextureID RenderPrePassLights(const DeferredDrawList& list, const std::vector<DeferredLightEntry>& lights,
                                    const LayerStencilMap& layers, RenderTextureID normals,
                                    RenderTextureID cameraTarget, const RenderTextureInfo& targetInfo,
                                    std::vector<RenderTextureID>& owned)
{
    RenderLoopContext& context = *list.context;
    Camera& camera = *context.camera;
    ICameraRenderTextureService& textures = CameraRenderTextures();
    PassApplyContext* global = GetGlobalPassApplyContext();
    const int32_t w = targetInfo.width;
    const int32_t h = targetInfo.height;
    const bool hdr = camera.GetRendersHDR();
    RenderTextureID lightBuffer = 0;
    Material* material = GetPrePassMaterial();
    if (!lights.empty() && material == nullptr)
        LogServiceSkippedOnce("RunLightPrePassPath: no light pre-pass shader; lights are not drawn");
    if (!lights.empty() && material != nullptr)
    {
        const RenderTextureID buffer = GetDeferredTemporary(8, w, h, 0, hdr ? 2 : 0, 1, owned);
        if (buffer != 0 && textures.SetActiveTargets(&buffer, 1, cameraTarget, 4u))
        {
            textures.SetFilterMode(buffer, 0);
            if (Object* object = FindInstanceIDInMemory(buffer))
                object->SetName("Light Buffer");
            if (global != nullptr)
            {
                const float v = hdr ? 0.0f : 1.0f;
                ClearRenderTarget(1u, ColorRGBAf(v, v, v, v), 1.0f, 0, *global);
            }
            const RenderTextureID targets[4] = {0, 0, normals, buffer};
            std::vector<DeferredLightShadow> shadows;
            PrepareDeferredLightShadows(context, lights, list.classes->receiverBounds, shadows);
            RenderDeferredLights(context, lights, layers, *material, targets, cameraTarget, hdr, shadows,
                                 list.classes->forwardReceivers, true);
            ReleaseDeferredLightShadows(shadows);
            lightBuffer = buffer;
        }
    }
    else
    {
        ICameraEventsService& events = CameraEventsServiceSlot().Get();
        events.Execute(camera, 6, context.commandBufferNodes);
        events.Execute(camera, 7, context.commandBufferNodes);
    }
    const RenderTextureID fake =
        lightBuffer != 0 ? 0 : GetDeferredTemporary(8, kFakeLightBufferSize, kFakeLightBufferSize, 0, 0, 1, owned);
    if (fake != 0)
    {
        NameDeferredTarget(fake, "Fake Light Buffer");
        textures.SetActive(fake);
        if (global != nullptr)
        {
            const float v = hdr ? 0.0f : 1.0f;
            ClearRenderTarget(1u, ColorRGBAf(v, v, v, v), 1.0f, 0, *global);
        }
        lightBuffer = fake;
    }
    return lightBuffer;
}

// Final pass: every pre-pass object again, reading the light buffer, into
// the camera target.
void RenderPrePassFinal(DeferredDrawList& list, RenderTextureID cameraTarget, RenderTextureID lightBuffer)
{
    RenderLoopContext& context = *list.context;
    Camera& camera = *context.camera;
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetInvertWinding(false);
    CameraRenderTextures().SetActive(cameraTarget);
    camera.Clear(false);
    SetGlobalRenderTexture("_LightBuffer", lightBuffer);
    events.Execute(camera, 8, context.commandBufferNodes);
    list.lightMode = ShaderLab::kLightModePrepassFinal;
    list.writeStencil = false;
    list.lightmaps = ambientLighting.AcquireLightmaps();
    DrawDeferredObjects(list);
    ambientLighting.ReleaseLightmaps(list.lightmaps);
    events.Execute(camera, 9, context.commandBufferNodes);
}

} // namespace

void RunLightPrePassPath(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque,
                         dynamic_array<RenderObjectRecord>& leftovers, DeferredPathOutput& out)
{
    out = DeferredPathOutput();
    Camera* camera = context.camera;
    GfxDevice* device = CurrentGfxDevice();
    const RenderTextureID cameraTarget = camera != nullptr ? camera->GetCurrentTarget() : 0;
    RenderTextureInfo targetInfo;
    // The base pass shares the camera texture's depth: without one, nothing
    // could be drawn deferred and everything goes forward.
    if (device == nullptr || context.nodes == nullptr || camera == nullptr || cameraTarget == 0 ||
        !GetRenderTextureInfo(cameraTarget, targetInfo))
    {
        for (const RenderObjectRecord& record : opaque)
            leftovers.PushBack(record);
        if (camera != nullptr)
            camera->Clear(false);
        return;
    }

    SetDeferredAmbient(*device);
    // The base and final passes fade baked shadows out over the shadow
    // distance: the cull's fade at full strength.
    Vector4f fade(0.0f, 0.0f, 0.0f, 0.0f);
    if (context.cullingOutput != nullptr)
    {
        IShadowsService& shadows = ShadowsServiceSlot().Get();
        Vector4f centerAndType(0.0f, 0.0f, 0.0f, 0.0f);
        float shadowDistance = 0.0f;
        float fadeDistance = 0.0f;
        shadows.ShadowFade(*context.cullingOutput, centerAndType, shadowDistance, fadeDistance);
        fade = shadows.ShadowData(*camera, 1.0f, shadowDistance, fadeDistance);
        SetPrePassBuiltinVector(*device, "velto_ShadowFadeCenterAndType", centerAndType);
        SetPrePassBuiltinVector(*device, "velto_LightmapFade", fade);
    }
    std::vector<int32_t> sorted;
    DeferredClassification classes;
    std::vector<DeferredLightEntry> lights;
    LightsServiceSlot().Get().CollectDeferredLights(context, lights);
    LayerStencilMap layers;
    BuildDeferredLayerStencilMap(lights, layers);
    PrepareDeferredObjects(context, opaque, true, lights, layers, sorted, classes, leftovers);

    std::vector<RenderTextureID> owned;
    DeferredDrawList list;
    list.context = &context;
    list.objects = &opaque;
    list.sorted = &sorted;
    list.classes = &classes;
    const RenderTextureID normals = RenderPrePassBase(list, cameraTarget, targetInfo, owned);
    if (normals == 0)
    {
        leftovers.Clear();
        for (const RenderObjectRecord& record : opaque)
            leftovers.PushBack(record);
        CameraRenderTextures().SetActive(cameraTarget);
        camera->Clear(false);
        ReleaseDeferredTemporaries(owned);
        return;
    }
    out.depthSource = normals;
    // The forward-drawn objects join the frame's depth: the base-pass depth
    // texture where the device needs one, else the camera texture's depth
    // (bound under the normals), which the light pass copies.
    RenderTextureID depthColour = normals;
    RenderTextureID depthOf = cameraTarget;
    if (device->GetRenderer() == kGfxRendererOpenGLES20)
    {
        if (const RenderTextureID baseDepth = RenderPrePassBaseDepth(list, targetInfo, owned); baseDepth != 0)
        {
            out.depthSource = baseDepth;
            out.madeDepth = true;
            SetGlobalRenderTexture("_CameraDepthTexture", baseDepth);
            SetGlobalRenderTexture("_LastCameraDepthTexture", baseDepth);
            depthColour = baseDepth;
            depthOf = baseDepth;
        }
    }
    const bool depthWanted = (camera->GetDepthTextureMode() & 1) != 0;
    if (GetGraphicsCaps().depthTexturesSupported &&
        (depthWanted || (context.cullingOutput != nullptr &&
                         ShadowsServiceSlot().Get().MainLightCastsShadows(*context.cullingOutput))))
        RenderForwardOpaqueDepth(context, leftovers, depthColour, depthOf, depthWanted);
    // Elsewhere the light shaders and the frame read a copy of the camera
    // texture's depth where the device can make one (OpenGL-family devices).
    if (!out.madeDepth)
        if (const RenderTextureID depthCopy =
                CopyDeferredDepth(targetInfo.width, targetInfo.height, targetInfo.depthFormat, owned);
            depthCopy != 0)
        {
            out.depthSource = depthCopy;
            out.madeDepth = true;
            SetGlobalRenderTexture("_CameraDepthTexture", depthCopy);
            SetGlobalRenderTexture("_LastCameraDepthTexture", depthCopy);
        }
    SetGlobalRenderTexture("_CameraNormalsTexture", normals);
    SetGlobalRenderTexture("_LastCameraNormalsTexture", normals);

    const RenderTextureID lightBuffer =
        RenderPrePassLights(list, lights, layers, normals, cameraTarget, targetInfo, owned);
    // The light pass leaves its last light's fade behind; the final pass
    // reads the shadow-distance fade with z and w at 1.
    SetPrePassBuiltinVector(*device, "velto_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    RenderPrePassFinal(list, cameraTarget, lightBuffer);
    // The camera's own depth-normals pass is skipped on the deferred paths:
    // the texture comes from the base pass's normals.
    if ((camera->GetDepthTextureMode() & 2) != 0)
    {
        const RenderTextureID normalsAsGBuffer[4] = {0, 0, normals, 0};
        out.depthNormals = CombineDepthNormals(context, normalsAsGBuffer, targetInfo.width, targetInfo.height, owned);
        CameraRenderTextures().SetActive(cameraTarget);
    }
    device->StoreViewTransform(context.worldToCamera);
    device->SetInvertWinding(false);
    ReleaseDeferredTemporaries(owned);
}
