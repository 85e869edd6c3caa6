#include "Runtime/platform/ShellRenderSurfaces.h"

#include "Runtime/platform/ShellInterface.h"

namespace
{
const ShellServiceHooks& Device() { return GetShellServiceHooks(); }
} // namespace

RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t texture,
    uint32_t renderbuffer, uint32_t glFormat, const SurfaceDescriptor& descriptor)
{
    if (Device().createGLESRenderSurface == nullptr)
        return nullptr;
    return Device().createGLESRenderSurface(existing, isColor, texture, renderbuffer, glFormat, descriptor);
}

RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor, const SurfaceDescriptor& descriptor)
{
    const int32_t api = VeltoSelectedRenderingAPI();
    if (existing == nullptr && api != 2 && api != 3 && api != 4)
        return nullptr;
    if (Device().createPlaceholderSurface == nullptr)
        return nullptr;
    return Device().createPlaceholderSurface(existing, isColor, descriptor);
}

void DestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr && Device().destroyRenderSurface != nullptr)
        Device().destroyRenderSurface(surface);
}

void RegisterSystemFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (Device().registerSystemFramebufferGLES != nullptr)
        Device().registerSystemFramebufferGLES(color, depth, framebuffer);
}

void ApplyRecreatedSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Device().applyRecreatedSurfaces != nullptr)
        Device().applyRecreatedSurfaces(color, depth);
}

void SetBackBufferFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Device().setBackBufferFromSurfaces != nullptr)
        Device().setBackBufferFromSurfaces(color, depth);
}

void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Device().blitToSystemBuffers != nullptr)
        Device().blitToSystemBuffers(source, color, depth);
}

void ReleaseDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Device().releaseDisplaySurfaces != nullptr)
        Device().releaseDisplaySurfaces(color, depth);
}

bool BindFramebufferGLES(int target, uint32_t framebuffer)
{
    if (Device().bindFramebufferGLES == nullptr)
        return false;
    Device().bindFramebufferGLES(target, framebuffer);
    return true;
}
