#include "Runtime/camera/RenderLoop.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/IntermediateRenderer.h"

RenderLoop* RenderLoop::Create(Camera& camera)
{
    auto* loop = new RenderLoop();
    loop->camera = &camera;
    loop->opaqueImageEffects.SetLabel(kMemRenderer);
    loop->finalImageEffects.SetLabel(kMemRenderer);
    return loop;
}

void RenderLoop::Destroy(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    ReleaseContext(*loop);
    delete loop;
}

void RenderLoop::ReleaseContext(RenderLoop& loop)
{
    if (loop.context != nullptr)
        loop.context->UnrefAndDelete();
    loop.context = nullptr;
}

RenderLoopContext* RenderLoopContext::Create(Camera& camera, SharedRendererScene* scene, RenderLoop& owner)
{
    RenderLoop::ReleaseContext(owner);
    auto* context = new RenderLoopContext();
    context->camera = &camera;
    context->owner = &owner;
    if (scene != nullptr)
    {
        scene->AddRef();
        context->scene = scene;
        context->nodes = &scene->nodes;
        context->commandBufferNodes = &scene->commandBufferNodes;
    }
    CameraRegistry* registry = GetCameraRegistry();
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    context->stackTargetType = stack != nullptr ? stack->GetTargetType() : kCameraTargetBackBuffer;
    owner.context = context;
    return context;
}

RenderLoopContext::~RenderLoopContext()
{
    if (scene != nullptr)
        scene->UnrefAndDelete();
}

void RunRenderPath(RenderLoop& loop, int32_t /*renderingPath*/, CameraCullingOutput& output, bool suppressCallbacks)
{
    Camera& camera = *loop.camera;
    GfxDevice* device = CurrentGfxDevice();
    const bool wireframe = device != nullptr && device->GetWireframe();
    if (RenderLoopContext* context = loop.context)
    {
        context->suppressRenderCallbacks = suppressCallbacks;
        context->hasReplacementShader = output.replacementShader != nullptr;
        context->worldToCamera = camera.GetWorldToCameraMatrix();
        context->cameraPosition = camera.GetPosition();
        context->pixelRect = camera.GetPixelRect();
        const GraphicsSettings* settings = GraphicsSettingsInstance();
        context->sortMode = settings != nullptr ? settings->m_TransparencySortMode : 0;
        if (context->sortMode == 0)
            context->sortMode = camera.GetOrthographic() ? 2 : 1;
    }
    // The opaque phase: until the forward loop draws the nodes, the target is
    // cleared by the camera's clear flags.
    camera.Clear(false);
    camera.RenderSkybox();
    RenderLoopImageEffects(loop, true);
    if (device != nullptr)
    {
        device->StoreProjection(camera.GetProjectionMatrix());
        device->StoreViewTransform(camera.GetWorldToCameraMatrix());
        device->SetWireframe(wireframe);
    }
}

void RenderLoopImageEffects(RenderLoop& loop, bool opaque)
{
    Camera& camera = *loop.camera;
    const RenderTextureID target = opaque ? RenderOpaqueImageEffects(camera) : RenderFinalImageEffects(camera);
    camera.SetCurrentTarget(target);
    camera.SetupRender(camera.GetCameraMatrices(), Camera::kRenderFlagSetViewport);
}
