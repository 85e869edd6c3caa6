// The light pre-pass path (rendering path 2): normals and specular power of
// every object with pre-pass passes into "Deferred NormalsSpec", the lights
// into a light buffer, then each object again reading the light buffer into
// the camera target. Objects without pre-pass passes go to the leftovers.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/DeferredLightShadows.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/DeferredRenderLoop.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/RenderTargetUtilities.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"

namespace
{
constexpr int32_t kFakeLightBufferSize = 16;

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
    PassApplyContext* global = GetGlobalPassApplyContext();
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();
    ICameraRenderTextureService& textures = CameraRenderTextures();
    ICameraEventsService& events = CameraEventsServiceSlot().Get();

    std::vector<int32_t> sorted;
    DeferredClassification classes;
    std::vector<DeferredLightRecord> lights;
    LightsServiceSlot().Get().CollectDeferredLights(context, lights);
    LayerStencilMap layers;
    BuildDeferredLayerStencilMap(lights, layers);
    PrepareDeferredObjects(context, opaque, true, lights, layers, sorted, classes, leftovers);

    // Base pass: normals and specular power, with the stencil codes.
    device->SetInvertWinding(false);
    const int32_t w = targetInfo.width;
    const int32_t h = targetInfo.height;
    const bool clears = camera->GetClearFlags() != Camera::kClearNothing;
    std::vector<RenderTextureID> owned;
    const RenderTextureID normals = GetDeferredTemporary(7, w, h, 0, 0, 1, owned);
    if (normals == 0 || !textures.SetActiveTargets(&normals, 1, cameraTarget, clears ? 12u : 4u))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "RunLightPrePassPath: the normals target (%ix%i) could not be bound; drawing forward", w, h);
        leftovers.Clear();
        for (const RenderObjectRecord& record : opaque)
            leftovers.PushBack(record);
        textures.SetActive(cameraTarget);
        camera->Clear(false);
        ReleaseDeferredTemporaries(owned);
        return;
    }
    if (global != nullptr)
        ClearRenderTarget(clears ? 7u : 1u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *global);
    device->StoreViewTransform(context.worldToCamera);
    events.Execute(*camera, 4, context.commandBufferNodes);
    DeferredDrawList list;
    list.context = &context;
    list.objects = &opaque;
    list.sorted = &sorted;
    list.classes = &classes;
    list.lightMode = ShaderLab::kLightModePrepassBase;
    list.writeStencil = true;
    DrawDeferredObjects(list);
    events.Execute(*camera, 5, context.commandBufferNodes);
    out.depthSource = normals;
    SetGlobalRenderTexture("_CameraNormalsTexture", normals);
    SetGlobalRenderTexture("_LastCameraNormalsTexture", normals);

    // Lights: each visible light adds into the "Light Buffer", made at the
    // first light with the camera depth for the stencil codes; without
    // lights (or the pre-pass material) the final pass reads the fake
    // buffer, which leaves the objects lit by their ambient and light maps.
    const bool hdr = camera->GetRendersHDR();
    RenderTextureID lightBuffer = 0;
    Material* material = GetPrePassMaterial();
    if (!lights.empty() && material == nullptr)
        LogServiceSkippedOnce("RunLightPrePassPath: no light pre-pass shader; lights are not drawn");
    if (!lights.empty() && material != nullptr)
    {
        if (const RenderTextureID depthCopy = CopyDeferredDepth(w, h, targetInfo.depthFormat, owned); depthCopy != 0)
        {
            out.depthSource = depthCopy;
            out.madeDepth = true;
            SetGlobalRenderTexture("_CameraDepthTexture", depthCopy);
            SetGlobalRenderTexture("_LastCameraDepthTexture", depthCopy);
        }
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
            PrepareDeferredLightShadows(context, lights, classes.receiverBounds, shadows);
            RenderDeferredLights(context, lights, layers, *material, targets, cameraTarget, hdr, shadows,
                                 classes.forwardReceivers, true);
            ReleaseDeferredLightShadows(shadows);
            lightBuffer = buffer;
        }
    }
    else
    {
        events.Execute(*camera, 6, context.commandBufferNodes);
        events.Execute(*camera, 7, context.commandBufferNodes);
    }
    const RenderTextureID fake =
        lightBuffer != 0 ? 0 : GetDeferredTemporary(8, kFakeLightBufferSize, kFakeLightBufferSize, 0, 0, 1, owned);
    if (fake != 0)
    {
        textures.SetActive(fake);
        if (global != nullptr)
        {
            const float v = hdr ? 0.0f : 1.0f;
            ClearRenderTarget(1u, ColorRGBAf(v, v, v, v), 1.0f, 0, *global);
        }
        lightBuffer = fake;
    }

    // Final pass: every pre-pass object again, reading the light buffer.
    textures.SetActive(cameraTarget);
    camera->Clear(false);
    SetGlobalRenderTexture("_LightBuffer", lightBuffer);
    events.Execute(*camera, 8, context.commandBufferNodes);
    list.lightMode = ShaderLab::kLightModePrepassFinal;
    list.writeStencil = false;
    list.lightmaps = ambientLighting.AcquireLightmaps();
    DrawDeferredObjects(list);
    ambientLighting.ReleaseLightmaps(list.lightmaps);
    events.Execute(*camera, 9, context.commandBufferNodes);
    device->StoreViewTransform(context.worldToCamera);
    device->SetInvertWinding(false);
    ReleaseDeferredTemporaries(owned);
}
