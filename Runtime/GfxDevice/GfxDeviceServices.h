#pragma once
// The services of later modules that the graphics device calls, one per owner:
//  - IGfxDeviceTextureService ("GfxDeviceTextures"), the textures module:
//    reloading textures, the back buffer as target, releasing render
//    textures, and the asynchronous upload queue;
//  - IGfxDevicePluginEventsService ("PluginDeviceEvents"), the engine
//    services module's native plug-in list;
//  - IGraphicsJobsSettingsService ("GraphicsJobsSettings"), the engine
//    services module's player settings;
//  - IGfxDeviceShellService ("GfxDeviceShell"), the application shell;
//  - IGraphicsJobThreadsService ("GraphicsJobThreads"), the shaders module's
//    global state;
//  - IRenderTextureRegistryService ("RenderTextureRegistry") and
//    IStereoDeviceService ("StereoDevice"), modules of their own.
// Each null object answers the empty result (no upload, no plug-in, one job
// thread, no stereo device) and logs once what it skipped. Main thread only.
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"

class GfxDevice;

class IGfxDeviceTextureService
{
public:
    virtual void ReloadTextures(bool unload, bool upload) = 0;
    virtual void SetBackBufferActive() = 0;
    virtual void ReleaseAllRenderTextures() = 0;
    // One slice of the upload queue's work (time slice in ms, buffer size in
    // MB, a texture ID to finish first or 0).
    virtual void ProcessAsyncUploads(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB,
                                     int32_t waitTextureID) = 0;
    // Waits until the request for the texture is done.
    virtual void WaitForAsyncUpload(GfxDevice& device, int32_t textureID, void* request, int32_t tag,
                                    int32_t bufferSizeMB) = 0;

protected:
    ~IGfxDeviceTextureService() = default;
};

class IGfxDevicePluginEventsService
{
public:
    // Calls every native plug-in's render-event callback with the event id.
    virtual void RunRenderEvents(int32_t eventID) = 0;
    virtual bool HasRenderEvents() = 0;
    // Native plug-ins' device events: 0 initialise, 1 shutdown.
    virtual void InvokeDeviceEvent(void* nativeDevice, int32_t renderer, int32_t event) = 0;

protected:
    ~IGfxDevicePluginEventsService() = default;
};

class IGraphicsJobsSettingsService
{
public:
    // The player settings' graphics-jobs switch and mode (0 native, 1
    // legacy); false when no settings are loaded.
    virtual bool Read(bool& enabled, int32_t& mode) = 0;
    // Written back when "force-gfx-jobs" overrides them.
    virtual void Write(bool enabled, int32_t mode) = 0;

protected:
    ~IGraphicsJobsSettingsService() = default;
};

class IGfxDeviceShellService
{
public:
    // Tells the application shell the device exists.
    virtual void NotifyGfxInited() = 0;

protected:
    ~IGfxDeviceShellService() = default;
};

class IGraphicsJobThreadsService
{
public:
    // The global shader state's job-count flag.
    virtual bool Enabled() = 0;

protected:
    ~IGraphicsJobThreadsService() = default;
};

class IRenderTextureRegistryService
{
public:
    virtual void Create() = 0;
    virtual void Destroy() = 0;

protected:
    ~IRenderTextureRegistryService() = default;
};

class IStereoDeviceService
{
public:
    // Null without a stereo device.
    virtual void* StereoDevice() = 0;
    virtual void Forward(void* stereo, void* object, int32_t value) = 0;

protected:
    ~IStereoDeviceService() = default;
};

OwnerServiceSlot<IGfxDeviceTextureService>& GfxDeviceTextureServiceSlot();
OwnerServiceSlot<IGfxDevicePluginEventsService>& GfxDevicePluginEventsServiceSlot();
OwnerServiceSlot<IGraphicsJobsSettingsService>& GraphicsJobsSettingsServiceSlot();
OwnerServiceSlot<IGfxDeviceShellService>& GfxDeviceShellServiceSlot();
OwnerServiceSlot<IGraphicsJobThreadsService>& GraphicsJobThreadsServiceSlot();
OwnerServiceSlot<IRenderTextureRegistryService>& RenderTextureRegistryServiceSlot();
OwnerServiceSlot<IStereoDeviceService>& StereoDeviceServiceSlot();
