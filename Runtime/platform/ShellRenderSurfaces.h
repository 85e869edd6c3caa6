#pragma once
// The engine-side functions through which the shell wraps its framebuffers as
// engine render surfaces, tells the GLES back end which framebuffer serves a
// pair of surfaces, switches the back buffer after a recreation, copies an
// off-screen target into the system buffer and lets cameras go when a display
// disappears. The graphics back end does the work (IShellRenderSurfaceService,
// ShellGraphicsServices.h); without it the creating calls answer null and the
// rest do nothing. Main thread.
#include <cstdint>

#include "Runtime/platform/ShellHooks.h"

namespace metal
{
class Texture;
} // namespace metal

RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t texture,
                                           uint32_t renderbuffer, uint32_t glFormat,
                                           const SurfaceDescriptor& descriptor);
// Metal: a surface over the shell's texture, with the texture's pixel format
// and sample count; the colour form keeps the resolve texture (or null), the
// depth form the stencil texture, in the surface's second slot.
RenderSurfaceBase* CreateMetalRenderSurface(RenderSurfaceBase* existing, bool isColor, metal::Texture* texture,
                                            const SurfaceDescriptor& descriptor);
RenderSurfaceBase* MetalColorSurface(RenderSurfaceBase* existing, metal::Texture* texture, metal::Texture* resolve,
                                     const SurfaceDescriptor& descriptor);
RenderSurfaceBase* MetalDepthSurface(RenderSurfaceBase* existing, metal::Texture* depth, metal::Texture* stencil,
                                     const SurfaceDescriptor& descriptor);
// Null for a new surface under an API other than OpenGL ES or Metal.
RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor,
                                            const SurfaceDescriptor& descriptor);
void DestroyRenderSurface(RenderSurfaceBase* surface);
void RegisterSystemFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void ApplyRecreatedSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void SetBackBufferFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);
void ReleaseDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Binds through the back end's state cache (target 0 draw, 1 read); false when
// there is no back end, and the caller binds directly.
bool BindFramebufferGLES(int target, uint32_t framebuffer);
