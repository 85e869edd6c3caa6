#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/SystemInformation.h"

namespace
{
// The main thread writes the current device during creation and teardown;
// the underlying device and its owner are handed between threads.
std::atomic<GfxDevice*> g_GfxSetupCurrentDevice{nullptr};
std::atomic<GfxDevice*> g_GfxSetupUnderlyingDevice{nullptr};
std::atomic<ThreadId> g_GfxSetupOwnerThread{};
std::atomic<int32_t> g_GfxSetupThreadingMode{kGfxThreadingModeDirect};
int32_t g_GfxSetupThreadingOption = kGfxThreadingAutomatic;
dynamic_array<core::string> g_GfxSetupConsumedOptions;
GfxGraphicsJobsSettings g_GfxSetupGraphicsJobs;

// Renderers 1..22 that get a device client: bit (renderer - 1).
constexpr uint32_t kGfxSetupClientRendererMask = 3717123u;

struct GfxSetupCreatorEntry
{
    int32_t renderer;
    GfxDeviceCreator creator;
};
// The back ends fill their rows when their modules start.
GfxSetupCreatorEntry g_GfxSetupCreators[] = {
    {kGfxRendererOpenGLES20, nullptr},
    {kGfxRendererOpenGLES3x, nullptr},
    {kGfxRendererMetal, nullptr},
    {kGfxRendererOpenGLCore, nullptr},
};

void GfxSetupDestroyDevice(GfxDevice* device)
{
    delete device;
}
} // namespace

void ParseGfxThreadingOptions()
{
    g_GfxSetupConsumedOptions.Clear();
    static const struct
    {
        const char* name;
        int32_t option;
    } kOptions[] = {{"force-gfx-direct", kGfxThreadingDirect},
                    {"force-gfx-st", kGfxThreadingSingleThreaded},
                    {"force-gfx-mt", kGfxThreadingMultiThreaded}};
    for (const auto& entry : kOptions)
    {
        if (HasCommandLineOption(entry.name))
        {
            g_GfxSetupConsumedOptions.PushBack("-" + core::string(entry.name));
            g_GfxSetupThreadingOption = entry.option;
            return;
        }
    }
}

int32_t GetGfxThreadingOption()
{
    return g_GfxSetupThreadingOption;
}
void SetGfxThreadingOption(int32_t option)
{
    g_GfxSetupThreadingOption = option;
}
const dynamic_array<core::string>& GetConsumedGfxOptions()
{
    return g_GfxSetupConsumedOptions;
}

int32_t RendererForRenderingAPI(int32_t api)
{
    switch (api)
    {
    case 2:
        return kGfxRendererOpenGLES20;
    case 3:
        return kGfxRendererOpenGLES3x;
    case 4:
        return kGfxRendererMetal;
    default:
        return kGfxRendererNull;
    }
}

bool RendererUsesClient(int32_t renderer)
{
    if (renderer < 1 || renderer > 22)
        return false;
    return ((kGfxSetupClientRendererMask >> (renderer - 1)) & 1u) != 0;
}

uint32_t ComputeGfxCreateFlags(int32_t renderer, int32_t threadingOption, int32_t processorCount, bool interactive,
                               uint32_t callerFlags)
{
    const bool threaded = threadingOption == kGfxThreadingMultiThreaded ||
                          (threadingOption != kGfxThreadingSingleThreaded && processorCount > 1 && interactive);
    uint32_t flags = callerFlags;
    if (threaded)
        flags |= kGfxCreateThreaded;
    if (!RendererUsesClient(renderer) || threadingOption == kGfxThreadingDirect)
        flags |= kGfxCreateDirect;
    return flags;
}

GfxGraphicsJobsSettings& GetGfxGraphicsJobsSettings()
{
    return g_GfxSetupGraphicsJobs;
}

bool ApplyForceGfxJobsOption()
{
    if (!HasCommandLineOption("force-gfx-jobs"))
        return false;
    const core::string value = GetFirstCommandLineValue("force-gfx-jobs");
    if (std::strcmp(value.c_str(), "native") == 0)
        g_GfxSetupGraphicsJobs = {true, 0};
    else if (std::strcmp(value.c_str(), "legacy") == 0)
        g_GfxSetupGraphicsJobs = {true, 1};
    else if (std::strcmp(value.c_str(), "off") == 0)
        g_GfxSetupGraphicsJobs.enabled = false;
    else
        g_GfxSetupGraphicsJobs.enabled = true;
    return true;
}

bool RegisterGfxDeviceCreator(int32_t renderer, GfxDeviceCreator creator)
{
    for (GfxSetupCreatorEntry& entry : g_GfxSetupCreators)
    {
        if (entry.renderer == renderer)
        {
            entry.creator = creator;
            return true;
        }
    }
    return false;
}

GfxDevice* CreateRealGfxDevice(int32_t renderer, uint32_t flag)
{
    for (const GfxSetupCreatorEntry& entry : g_GfxSetupCreators)
    {
        if (entry.renderer == renderer)
            return entry.creator != nullptr ? entry.creator(renderer, flag) : nullptr;
    }
    return nullptr;
}

GfxDevice* CreateGfxDevice(uint32_t flags)
{
    IGraphicsJobsSettingsService& jobsSettings = GraphicsJobsSettingsServiceSlot().Get();
    bool jobsEnabled = false;
    int32_t jobsMode = 0;
    if (jobsSettings.Read(jobsEnabled, jobsMode))
        g_GfxSetupGraphicsJobs = {jobsEnabled, jobsMode};
    if (ApplyForceGfxJobsOption())
        jobsSettings.Write(g_GfxSetupGraphicsJobs.enabled, g_GfxSetupGraphicsJobs.mode);
    const bool secondary = (flags & kGfxCreateSecondary) != 0;
    if (!secondary)
        GetEngineCallbacks().GfxDeviceCreating.Invoke();
    const int32_t renderer = RendererForRenderingAPI(VeltoSelectedRenderingAPI());
    const uint32_t createFlags =
        ComputeGfxCreateFlags(renderer, g_GfxSetupThreadingOption, ProcessorCount(), IsInteractiveSession(), flags);
    GfxDevice* device = CreateClientDevice(renderer, createFlags);
    if (device == nullptr)
        return nullptr;
    if (!secondary)
        g_GfxSetupCurrentDevice.store(device, std::memory_order_release);
    // Completing the caps (the deferred-path flags) runs the caps-finalised
    // callbacks.
    GetGraphicsCaps().UpdateDeferredSupport(GetPhysicalMemoryMB());
    if (!secondary)
    {
        TextureIdMap::Create();
        RenderTextureRegistryServiceSlot().Get().Create();
        GfxDeviceTextureServiceSlot().Get().SetBackBufferActive();
        // Plug-ins get the real back end's native device (a client in front
        // of it has none of its own).
        GfxDevice* real = UnderlyingGfxDevice();
        void* nativeDevice = real != nullptr ? real->GetNativeDeviceObject() : nullptr;
        GfxDevicePluginEventsServiceSlot().Get().InvokeDeviceEvent(nativeDevice, device->GetRenderer(), 0);
    }
    GfxDeviceShellServiceSlot().Get().NotifyGfxInited();
    return device;
}

void FrameJobSyncHook()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // A device that may skip the sync has no geometry jobs to wait for, but
    // its dynamic buffers still change frames here: without the advance the
    // chunks written this frame are never retired and every frame makes new
    // buffers.
    if (!device->CanSkipFrameJobSync())
        device->WaitForGeometryJobs();
    device->ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
}

GfxDeviceCallbackLists& GetGfxDeviceCallbackLists()
{
    static GfxDeviceCallbackLists s_Lists;
    return s_Lists;
}

void InvokeGfxDeviceResourcesReleasedCallbacks()
{
    GetGfxDeviceCallbackLists().cameraAndCanvas.Invoke();
}

void InvokeGfxDeviceResourcesRecreatedCallbacks()
{
    GfxDeviceCallbackLists& lists = GetGfxDeviceCallbackLists();
    lists.spriteAndText.Invoke();
    lists.textureAndText.Invoke();
}

GfxDevice* CurrentGfxDevice()
{
    return g_GfxSetupCurrentDevice.load(std::memory_order_acquire);
}
GfxDevice& GetGfxDevice()
{
    return *CurrentGfxDevice();
}
bool IsGfxDeviceCreated()
{
    return CurrentGfxDevice() != nullptr;
}

GfxDevice* UnderlyingGfxDevice()
{
    GfxDevice* underlying = g_GfxSetupUnderlyingDevice.load(std::memory_order_acquire);
    return underlying != nullptr ? underlying : CurrentGfxDevice();
}

GfxDevice& GetUnderlyingGfxDevice()
{
    return *UnderlyingGfxDevice();
}

bool IsUnderlyingGfxDeviceThread()
{
    if (g_GfxSetupUnderlyingDevice.load(std::memory_order_acquire) == nullptr)
        return true;
    return pthread_equal(g_GfxSetupOwnerThread.load(std::memory_order_acquire), CurrentThreadId()) != 0;
}

void SetUnderlyingGfxDevice(GfxDevice* device)
{
    g_GfxSetupOwnerThread.store(CurrentThreadId(), std::memory_order_release);
    g_GfxSetupUnderlyingDevice.store(device, std::memory_order_release);
}

void ClaimUnderlyingGfxDevice()
{
    g_GfxSetupOwnerThread.store(CurrentThreadId(), std::memory_order_release);
}
int32_t GfxThreadingMode()
{
    return g_GfxSetupThreadingMode.load(std::memory_order_acquire);
}
void SetGfxThreadingMode(int32_t mode)
{
    g_GfxSetupThreadingMode.store(mode, std::memory_order_release);
}
void SetCurrentGfxDevice(GfxDevice* device)
{
    g_GfxSetupCurrentDevice.store(device, std::memory_order_release);
}

void TearDownGfxDevice()
{
    GfxDevice* device = g_GfxSetupCurrentDevice.load(std::memory_order_acquire);
    if (device == nullptr)
        return;
    GfxDevicePluginEventsServiceSlot().Get().InvokeDeviceEvent(nullptr, device->GetRenderer(), 1);
    // Holders of this device's buffers release them while it still exists.
    InvokeGfxDeviceResourcesReleasedCallbacks();
    GfxSetupDestroyDevice(device);
    g_GfxSetupCurrentDevice.store(nullptr, std::memory_order_release);
    GetGraphicsCaps().ClearStrings();
    TextureIdMap::Destroy();
    RenderTextureRegistryServiceSlot().Get().Destroy();
}

void TearDownUnderlyingGfxDevice()
{
    GfxDevice* device = g_GfxSetupUnderlyingDevice.exchange(nullptr, std::memory_order_acq_rel);
    GfxSetupDestroyDevice(device);
}
