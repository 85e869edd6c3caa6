#pragma once
// The graphics services the shell-to-engine interface calls: the device's life
// and its frame counters, the engine render surfaces over the shell's GL
// objects, the screenshot hand-over at present time and the screen cameras'
// aspects. Each is owned by the module that has the work:
//
//  - IShellGraphicsDeviceService and IShellRenderSurfaceService: the OpenGL ES
//    back end (Runtime/GfxDevice/opengles, RegisterGfxDeviceGLESServices). The
//    render-surface calls reach the live device; between devices the owner
//    answers as the null object does.
//  - IShellScreenshotService: the screenshot manager (Runtime/services,
//    RegisterScreenshotServices).
//  - IScreenCameraService: the camera registry (Runtime/camera,
//    RegisterCameraShellServices).
//
// Every call is made on the main thread (or the thread that owns the device,
// for the surface calls). Null objects: a creation or query answers null,
// false or nothing is written; an action is skipped; each logs once what it
// skipped ("InitEngineGraphics: no graphics device service, device creation
// skipped").
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/OwnerService.h"

struct RenderSurfaceBase; // the graphics device's surface record
namespace metal
{
class Texture;
} // namespace metal
struct GLESBlitResources; // GlesContextBridge.h
struct SurfaceDescriptor; // ShellHooks.h

class IShellGraphicsDeviceService
{
public:
    virtual ~IShellGraphicsDeviceService() = default;
    // Creates the device of the selected rendering API (it calls
    // NotifyGfxInited before it returns); false when none could be made.
    // forceDirect makes it draw on the calling thread whatever the threading
    // options ask.
    virtual bool CreateDevice(bool forceDirect) = 0;
    virtual void TearDownDevice() = 0;
    // Waits until the device has finished every command given so far.
    virtual void FinishRendering() = 0;
    // Whether the live OpenGL ES device's driver reports the extension (false
    // without one, and for every name under "-no-extensions").
    virtual bool HasExtension(const char* /*name*/) { return false; }
    // The graphics renderer's name from the device's capabilities (empty
    // without a device).
    virtual core::string RendererName() { return core::string(); }
    // The first frame after a scene load does not count the load's time.
    virtual void RestartFrameTiming() = 0;
    // The current device's counters of this frame: its 64-bit counters and its
    // 32-bit counters, each in the device's order, up to the given counts
    // (nothing is written without a device).
    virtual void FrameCounters(uint64_t* wide, int32_t wideCount, int32_t* narrow, int32_t narrowCount) = 0;
    // Builds the blit resources of a variant into the record (sRGB conversion
    // when the colour space is linear and the caps call for it); true when a
    // program exists.
    virtual bool CreateGlesBlitResources(GLESBlitResources& record, int32_t variant, bool linearColorSpace) = 0;
    // Deletes the blit program and buffers CreateGlesBlitResources made.
    virtual void DeleteGlesBlitObjects(uint32_t program, const uint32_t* buffers, int32_t bufferCount) = 0;
};

// The engine-side wrapping of the shell's framebuffers (see
// ShellRenderSurfaces.h for what each call means).
class IShellRenderSurfaceService
{
public:
    virtual ~IShellRenderSurfaceService() = default;
    virtual RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t texture,
                                                       uint32_t renderbuffer, uint32_t glFormat,
                                                       const SurfaceDescriptor& descriptor) = 0;
    virtual RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor,
                                                        const SurfaceDescriptor& descriptor) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceBase* surface) = 0;
    // A surface over a Metal texture and the texture of its second slot (the
    // resolve target of a colour surface, the stencil of a depth surface).
    // Back ends without Metal textures have none to wrap.
    virtual RenderSurfaceBase* CreateMetalRenderSurface(RenderSurfaceBase*, bool, metal::Texture*, metal::Texture*,
                                                        const SurfaceDescriptor&)
    {
        return nullptr;
    }
    virtual void RegisterSystemFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                               uint32_t framebuffer) = 0;
    virtual void ApplyRecreatedSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) = 0;
    virtual void SetBackBufferFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) = 0;
    virtual void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth) = 0;
    virtual void ReleaseDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) = 0;
    // False when there is no back end to bind through: the caller binds itself.
    virtual bool BindFramebufferGLES(int target, uint32_t framebuffer) = 0;
};

class IShellScreenshotService
{
public:
    virtual ~IShellScreenshotService() = default;
    virtual bool IsScreenshotRequested() = 0;
    // Reads the framebuffer bound for reading into the pending request.
    virtual void CaptureScreenshot() = 0;
};

class IScreenCameraService
{
public:
    virtual ~IScreenCameraService() = default;
    // Every on-screen camera whose aspect follows the screen recomputes it.
    virtual void ResetScreenCameraAspects() = 0;
};

OwnerServiceSlot<IShellGraphicsDeviceService>& ShellGraphicsDeviceServiceSlot();
OwnerServiceSlot<IShellRenderSurfaceService>& ShellRenderSurfaceServiceSlot();
OwnerServiceSlot<IShellScreenshotService>& ShellScreenshotServiceSlot();
OwnerServiceSlot<IScreenCameraService>& ScreenCameraServiceSlot();
