#pragma once
// The Metal half of the display surfaces: the layer behind a display, the
// target, multisample, depth and stencil textures, each frame's drawable and
// its present on the engine's command buffer. Main thread only.
//
// The engine-side wrapping of these textures as render surfaces and the final
// blit go through the Metal device (ShellRenderSurfaces.h); this file makes
// and holds the textures and asks for the wrappers.
#include <cstdint>

#include "Classes/Velto/DisplaySurface.h"
#include "Platform/metal/Metal.h"

struct VeltoDisplaySurfaceMTL : VeltoDisplaySurfaceBase
{
    metal::Ref<metal::Layer> layer;
    metal::Ref<metal::Device> device;
    metal::Ref<metal::CommandQueue> commandQueue;
    metal::Ref<metal::Drawable> drawable;
    metal::Ref<metal::Texture> systemColorTexture;
    metal::Ref<metal::Texture> targetColorRT;
    metal::Ref<metal::Texture> targetAAColorRT;
    metal::Ref<metal::Texture> depthTexture;
    metal::Ref<metal::Texture> stencilTexture;
    uint32_t colorFormat = 0;
};

// Notes whether texture descriptors have a usage.
void InitRenderingMetal();
void CreateSystemBufferMTL(VeltoDisplaySurfaceMTL* surface);
void DestroySystemBufferMTL(VeltoDisplaySurfaceMTL* surface);
void CreateTargetBufferMTL(VeltoDisplaySurfaceMTL* surface);
void DestroyTargetBufferMTL(VeltoDisplaySurfaceMTL* surface);
void CreateDepthBufferMTL(VeltoDisplaySurfaceMTL* surface);
void DestroyDepthBufferMTL(VeltoDisplaySurfaceMTL* surface);
// Wraps the textures as the record's engine surfaces: the render colour over
// the multisample texture (resolving into the target), the target, or a
// placeholder the drawable fills each frame; depth with stencil; placeholder
// system surfaces.
void CreateEngineSurfacesMTL(VeltoDisplaySurfaceMTL* surface);
void DestroyEngineSurfacesMTL(VeltoDisplaySurfaceMTL* surface);
// Acquires the next drawable and wraps its texture as the system colour
// surface (and as the render colour when there is no target texture); false
// when the layer has none this frame.
bool StartFrameRenderingMTL(VeltoDisplaySurfaceMTL* surface);
// With an off-screen target, blits it into the drawable; then tells the
// render delegate the frame is resolved.
void PreparePresentMTL(VeltoDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(VeltoDisplaySurfaceMTL* surface);
// Schedules the drawable's present on the engine's current command buffer.
void PresentMTL(VeltoDisplaySurfaceMTL* surface, metal::CommandBuffer* commandBuffer);
// The sample count the device gives a multisampled texture asked for with samples.
uint32_t SupportedMetalSampleCount(const metal::Device& device, int32_t samples);
