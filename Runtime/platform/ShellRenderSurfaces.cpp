/*
 * Forwards the shell's calls about render surfaces to the registered back end, and holds the slots
 * of four services: graphics device, render surfaces, screenshots and screen cameras. Each slot
 * starts out with a null object defined here, so callers need no test for a missing service and
 * get null, false or no effect instead. The surface functions go through Surfaces(), which asks
 * the slot at each call; the other three services are reached through their slot accessors. Apart
 * from a null check on destroying and an API check on placeholders, arguments are passed on as
 * they came.
 */
#include "Runtime/platform/ShellRenderSurfaces.h"

#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// Stands in while no graphics back end is registered. Device and blit-program creation answer
// false so the caller can tell nothing was made; tear-down, finishing and deletion stay silent,
// since this object never made anything to undo.
class NullShellGraphicsDeviceService final : public IShellGraphicsDeviceService
{
public:
    bool CreateDevice(bool) override
    {
        LogServiceSkippedOnce("InitEngineGraphics: no graphics device service, device creation skipped");
        return false;
    }
    void TearDownDevice() override {}
    void FinishRendering() override {}
    void RestartFrameTiming() override
    {
        LogServiceSkippedOnce("LoadFirstLevel: no graphics device service, frame timing restart skipped");
    }
    // Nothing is written through either pointer, so the caller's counters keep the values they had
    // before the call.
    void FrameCounters(uint64_t*, int32_t, int32_t*, int32_t) override
    {
        LogServiceSkippedOnce("PresentGlesFrame: no graphics device service, frame counters skipped");
    }
    // The resources structure is left untouched; false is the one sign that its fields were not
    // filled in.
    bool CreateGlesBlitResources(GLESBlitResources&, int32_t, bool) override
    {
        LogServiceSkippedOnce("GetGlesBlitResources: no graphics device service, blit program skipped");
        return false;
    }
    void DeleteGlesBlitObjects(uint32_t, const uint32_t*, int32_t) override {}
};

// The creating calls answer null even when an existing surface is handed in, so the result must
// not be taken for the surface passed as the first argument.
class NullShellRenderSurfaceService final : public IShellRenderSurfaceService
{
public:
    RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase*, bool, uint32_t, uint32_t, uint32_t,
                                               const SurfaceDescriptor&) override
    {
        Skipped();
        return nullptr;
    }
    RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase*, bool, const SurfaceDescriptor&) override
    {
        Skipped();
        return nullptr;
    }
    void DestroyRenderSurface(RenderSurfaceBase*) override {}
    RenderSurfaceBase* CreateMetalRenderSurface(RenderSurfaceBase*, bool, metal::Texture*, metal::Texture*,
                                                const SurfaceDescriptor&) override
    {
        Skipped();
        return nullptr;
    }
    void RegisterSystemFramebufferGLES(RenderSurfaceBase*, RenderSurfaceBase*, uint32_t) override { Skipped(); }
    void ApplyRecreatedSurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override { Skipped(); }
    void SetBackBufferFromSurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override { Skipped(); }
    void BlitToSystemBuffers(RenderSurfaceBase*, RenderSurfaceBase*, RenderSurfaceBase*) override { Skipped(); }
    void ReleaseDisplaySurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    // False makes the caller bind the framebuffer itself, so unlike the skipped calls above this
    // one loses no work and logs nothing.
    bool BindFramebufferGLES(int, uint32_t) override { return false; }

private:
    // Shared by the surface calls, with one text for all of them: the log shows that surfaces were
    // skipped, not which call was the first.
    static void Skipped()
    {
        LogServiceSkippedOnce("ShellRenderSurfaces: no render-surface service, engine surfaces skipped");
    }
};

class NullShellScreenshotService final : public IShellScreenshotService
{
public:
    bool IsScreenshotRequested() override { return false; }
    void CaptureScreenshot() override
    {
        LogServiceSkippedOnce("CaptureScreenshot: no screenshot service, capture skipped");
    }
};

class NullScreenCameraService final : public IScreenCameraService
{
public:
    void ResetScreenCameraAspects() override
    {
        LogServiceSkippedOnce("ScreenCameras: no screen-camera service, camera aspects skipped");
    }
};

// The null objects are defined before the slots because each slot is constructed with a reference
// to its own, and objects in one source file are initialised in order of definition.
NullShellGraphicsDeviceService g_NullDevice;
NullShellRenderSurfaceService g_NullSurfaces;
NullShellScreenshotService g_NullScreenshots;
NullScreenCameraService g_NullCameras;
OwnerServiceSlot<IShellGraphicsDeviceService> g_DeviceSlot("GraphicsDevice", g_NullDevice);
OwnerServiceSlot<IShellRenderSurfaceService> g_SurfaceSlot("ShellRenderSurfaces", g_NullSurfaces);
OwnerServiceSlot<IShellScreenshotService> g_ScreenshotSlot("Screenshots", g_NullScreenshots);
OwnerServiceSlot<IScreenCameraService> g_CameraSlot("ScreenCameras", g_NullCameras);

// The service is looked up for each call and not kept, so a back end registered or cleared between
// two calls is noticed by the second.
IShellRenderSurfaceService& Surfaces()
{
    return g_SurfaceSlot.Get();
}
} // namespace

OwnerServiceSlot<IShellGraphicsDeviceService>& ShellGraphicsDeviceServiceSlot()
{
    return g_DeviceSlot;
}
OwnerServiceSlot<IShellRenderSurfaceService>& ShellRenderSurfaceServiceSlot()
{
    return g_SurfaceSlot;
}
OwnerServiceSlot<IShellScreenshotService>& ShellScreenshotServiceSlot()
{
    return g_ScreenshotSlot;
}
OwnerServiceSlot<IScreenCameraService>& ScreenCameraServiceSlot()
{
    return g_CameraSlot;
}

RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t texture,
                                           uint32_t renderbuffer, uint32_t glFormat,
                                           const SurfaceDescriptor& descriptor)
{
    return Surfaces().CreateGLESRenderSurface(existing, isColor, texture, renderbuffer, glFormat, descriptor);
}

// The second texture slot is passed as null: a colour surface made here has no resolve texture and
// a depth surface no stencil texture. Use the two functions below to fill that slot.
RenderSurfaceBase* CreateMetalRenderSurface(RenderSurfaceBase* existing, bool isColor, metal::Texture* texture,
                                            const SurfaceDescriptor& descriptor)
{
    return Surfaces().CreateMetalRenderSurface(existing, isColor, texture, nullptr, descriptor);
}

// Colour and depth share one service call. The flag tells the service how to read the second
// texture: with true it is the resolve target, with false, as in MetalDepthSurface, the stencil.
RenderSurfaceBase* MetalColorSurface(RenderSurfaceBase* existing, metal::Texture* texture, metal::Texture* resolve,
                                     const SurfaceDescriptor& descriptor)
{
    return Surfaces().CreateMetalRenderSurface(existing, true, texture, resolve, descriptor);
}

RenderSurfaceBase* MetalDepthSurface(RenderSurfaceBase* existing, metal::Texture* depth, metal::Texture* stencil,
                                     const SurfaceDescriptor& descriptor)
{
    return Surfaces().CreateMetalRenderSurface(existing, false, depth, stencil, descriptor);
}

RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor,
                                            const SurfaceDescriptor& descriptor)
{
    const int32_t api = VeltoSelectedRenderingAPI();
    // The API is checked only for a new surface. With no existing surface and an API of 0, say,
    // the answer is null without asking the service; an existing surface is passed on under any
    // API.
    if (existing == nullptr && api != 2 && api != 3 && api != 4)
        return nullptr;
    return Surfaces().CreatePlaceholderSurface(existing, isColor, descriptor);
}

void DestroyRenderSurface(RenderSurfaceBase* surface)
{
    // The service is never asked to destroy null, so callers may pass a surface that was never
    // created.
    if (surface != nullptr)
        Surfaces().DestroyRenderSurface(surface);
}

void RegisterSystemFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    Surfaces().RegisterSystemFramebufferGLES(color, depth, framebuffer);
}

void ApplyRecreatedSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Surfaces().ApplyRecreatedSurfaces(color, depth);
}

void SetBackBufferFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Surfaces().SetBackBufferFromSurfaces(color, depth);
}

void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Surfaces().BlitToSystemBuffers(source, color, depth);
}

void ReleaseDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Surfaces().ReleaseDisplaySurfaces(color, depth);
}

bool BindFramebufferGLES(int target, uint32_t framebuffer)
{
    return Surfaces().BindFramebufferGLES(target, framebuffer);
}
