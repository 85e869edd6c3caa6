#include "Runtime/GfxDevice/GfxDeviceServices.h"

namespace
{
class NullGfxDeviceTextures final : public IGfxDeviceTextureService
{
public:
    void ReloadTextures(bool, bool) override
    {
        LogServiceSkippedOnce("GfxDevice: no texture service, texture reload skipped");
    }
    void SetBackBufferActive() override {}
    void ReleaseAllRenderTextures() override
    {
        LogServiceSkippedOnce("GfxDevice: no texture service, render-texture release skipped");
    }
    void ProcessAsyncUploads(GfxDevice&, int32_t, int32_t, int32_t) override
    {
        LogServiceSkippedOnce("GfxDevice: no texture service, asynchronous uploads skipped");
    }
    void WaitForAsyncUpload(GfxDevice&, int32_t, void*, int32_t, int32_t) override
    {
        LogServiceSkippedOnce("GfxDevice: no texture service, asynchronous uploads skipped");
    }
};

class NullPluginEvents final : public IGfxDevicePluginEventsService
{
public:
    void RunRenderEvents(int32_t) override
    {
        LogServiceSkippedOnce("GfxDevice: no plug-in service, plug-in render events skipped");
    }
    bool HasRenderEvents() override { return false; }
    void InvokeDeviceEvent(void*, int32_t, int32_t) override
    {
        LogServiceSkippedOnce("GfxDevice: no plug-in service, plug-in device events skipped");
    }
};

class NullGraphicsJobsSettings final : public IGraphicsJobsSettingsService
{
public:
    bool Read(bool&, int32_t&) override
    {
        LogServiceSkippedOnce("GfxDevice: no player-settings service, graphics-jobs settings skipped");
        return false;
    }
    void Write(bool, int32_t) override {}
};

class NullGfxDeviceShell final : public IGfxDeviceShellService
{
public:
    void NotifyGfxInited() override
    {
        LogServiceSkippedOnce("GfxDevice: no shell service, device-created notice skipped");
    }
};

class NullGraphicsJobThreads final : public IGraphicsJobThreadsService
{
public:
    bool Enabled() override
    {
        LogServiceSkippedOnce("GfxDevice: no shader-state service, graphics job threads skipped");
        return false;
    }
};

class NullRenderTextureRegistry final : public IRenderTextureRegistryService
{
public:
    void Create() override { LogServiceSkippedOnce("GfxDevice: no render-texture registry service, registry skipped"); }
    void Destroy() override {}
};

class NullStereoDevice final : public IStereoDeviceService
{
public:
    void* StereoDevice() override { return nullptr; }
    void Forward(void*, void*, int32_t) override {}
};

NullGfxDeviceTextures s_NullTextures;
NullPluginEvents s_NullPluginEvents;
NullGraphicsJobsSettings s_NullJobsSettings;
NullGfxDeviceShell s_NullShell;
NullGraphicsJobThreads s_NullJobThreads;
NullRenderTextureRegistry s_NullRegistry;
NullStereoDevice s_NullStereo;

OwnerServiceSlot<IGfxDeviceTextureService> s_TexturesSlot("GfxDeviceTextures", s_NullTextures);
OwnerServiceSlot<IGfxDevicePluginEventsService> s_PluginEventsSlot("PluginDeviceEvents", s_NullPluginEvents);
OwnerServiceSlot<IGraphicsJobsSettingsService> s_JobsSettingsSlot("GraphicsJobsSettings", s_NullJobsSettings);
OwnerServiceSlot<IGfxDeviceShellService> s_ShellSlot("GfxDeviceShell", s_NullShell);
OwnerServiceSlot<IGraphicsJobThreadsService> s_JobThreadsSlot("GraphicsJobThreads", s_NullJobThreads);
OwnerServiceSlot<IRenderTextureRegistryService> s_RegistrySlot("RenderTextureRegistry", s_NullRegistry);
OwnerServiceSlot<IStereoDeviceService> s_StereoSlot("StereoDevice", s_NullStereo);
} // namespace

OwnerServiceSlot<IGfxDeviceTextureService>& GfxDeviceTextureServiceSlot()
{
    return s_TexturesSlot;
}
OwnerServiceSlot<IGfxDevicePluginEventsService>& GfxDevicePluginEventsServiceSlot()
{
    return s_PluginEventsSlot;
}
OwnerServiceSlot<IGraphicsJobsSettingsService>& GraphicsJobsSettingsServiceSlot()
{
    return s_JobsSettingsSlot;
}
OwnerServiceSlot<IGfxDeviceShellService>& GfxDeviceShellServiceSlot()
{
    return s_ShellSlot;
}
OwnerServiceSlot<IGraphicsJobThreadsService>& GraphicsJobThreadsServiceSlot()
{
    return s_JobThreadsSlot;
}
OwnerServiceSlot<IRenderTextureRegistryService>& RenderTextureRegistryServiceSlot()
{
    return s_RegistrySlot;
}
OwnerServiceSlot<IStereoDeviceService>& StereoDeviceServiceSlot()
{
    return s_StereoSlot;
}
