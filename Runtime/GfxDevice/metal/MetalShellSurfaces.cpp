// The shell's engine surfaces on the Metal device: the display's textures and
// each frame's drawable wrapped as render-surface records, the back buffer
// switched to them, and the final blit of an off-screen target into the
// drawable. Main thread, which is the device's thread when it runs direct.
#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
const char kMetalShellSurfacesSource[] = "Runtime/GfxDevice/metal/MetalShellSurfaces.cpp";

// The record the Metal device itself reads: the surface, or its counterpart
// behind the client.
RenderSurfaceMetal* DeviceRecord(RenderSurfaceBase* surface)
{
    GfxDevice* current = CurrentGfxDevice();
    RenderSurfaceBase* underlying =
        current != nullptr && surface != nullptr ? current->GetUnderlyingRenderSurface(surface) : surface;
    return AsMetal(underlying != nullptr ? underlying : surface);
}

void DropTextures(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* record = DeviceRecord(surface);
    HoldMetalObject(record->texture, static_cast<metal::Texture*>(nullptr));
    HoldMetalObject(record->resolveOrStencil, static_cast<metal::Texture*>(nullptr));
}

MetalExternalSurfaceDesc ExternalDesc(const SurfaceDescriptor& descriptor, int32_t samples)
{
    MetalExternalSurfaceDesc desc;
    desc.width = descriptor.width;
    desc.height = descriptor.height;
    desc.depth = 1;
    desc.samples = samples;
    return desc;
}

// Behind a render thread the shell's records are the client's, each with the
// Metal device's record as its counterpart. The main thread takes the device
// over for a call (the render thread waits meanwhile) and writes both; the
// render thread, which calls while it runs a frame, writes only the device's
// record, since the client's belongs to the main thread.
thread_local bool t_MainThreadOwnsDevice = false;

class DeviceOwnership
{
public:
    DeviceOwnership()
    {
        GfxDevice* current = CurrentGfxDevice();
        if (current == nullptr || current == LiveGfxDeviceMetal() || IsUnderlyingGfxDeviceThread())
            return;
        m_Client = current;
        m_WasOwner = t_MainThreadOwnsDevice;
        m_Client->AcquireThreadOwnership();
        t_MainThreadOwnsDevice = true;
    }
    ~DeviceOwnership()
    {
        if (m_Client == nullptr)
            return;
        t_MainThreadOwnsDevice = m_WasOwner;
        m_Client->ReleaseThreadOwnership();
    }
    DeviceOwnership(const DeviceOwnership&) = delete;
    DeviceOwnership& operator=(const DeviceOwnership&) = delete;

private:
    GfxDevice* m_Client = nullptr;
    bool m_WasOwner = false;
};

// True on the render thread behind a threaded client: the client's records
// are not ours to write. A client without a render thread runs the device on
// the caller's thread, which owns both records.
bool OnRenderThreadBehindClient()
{
    auto* client = dynamic_cast<GfxDeviceClient*>(CurrentGfxDevice());
    return client != nullptr && client->IsThreaded() && !t_MainThreadOwnsDevice;
}

class MetalShellSurfaces final : public IShellRenderSurfaceService
{
public:
    RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase*, bool, uint32_t, uint32_t, uint32_t,
                                               const SurfaceDescriptor&) override
    {
        return nullptr; // no GL objects under Metal
    }

    RenderSurfaceBase* CreateMetalRenderSurface(RenderSurfaceBase* existing, bool isColor, metal::Texture* texture,
                                                metal::Texture* second, const SurfaceDescriptor& descriptor) override
    {
        DeviceOwnership ownership;
        GfxDevice* current = CurrentGfxDevice();
        if (Device("CreateMetalRenderSurface") == nullptr || current == nullptr)
            return nullptr;
        const int32_t samples =
            texture != nullptr ? static_cast<int32_t>(texture->SampleCount()) : std::max(descriptor.samples, 1);
        const MetalExternalSurfaceDesc desc = ExternalDesc(descriptor, samples);
        const bool renderThread = OnRenderThreadBehindClient();
        if (existing == nullptr && renderThread)
        {
            EngineLogFormat(kMetalShellSurfacesSource, __LINE__, kLogModeError,
                            "CreateMetalRenderSurface: a new surface is made on the main thread, not while the render "
                            "thread runs a frame");
            return nullptr;
        }
        RenderSurfaceBase* surface = existing != nullptr ? existing : CreateExternalRenderSurface(isColor, desc);
        if (surface == nullptr)
            return nullptr;
        RenderSurfaceMetal* record = DeviceRecord(surface);
        const int32_t textureID = record->textureID != 0 ? record->textureID : current->CreateTextureID();
        RegisterMetalTexture(textureID, texture);
        if (renderThread)
        {
            record->textureID = textureID;
            record->flags = 0;
            record->dimension = 2;
            record->width = desc.width;
            record->height = desc.height;
            record->depth = desc.depth;
            record->samples = std::clamp(desc.samples, 1, 4);
            record->backBuffer = false;
        }
        else
            SetupExternalRenderSurface(surface, isColor, 2, textureID, 0, desc);
        HoldMetalObject(record->texture, texture);
        HoldMetalObject(record->resolveOrStencil, second);
        record->metalFlags = 0;
        if (!isColor)
            AsMetalDepth(record)->depthKind = second != nullptr ? 2 : 1;
        return surface;
    }

    RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor,
                                                const SurfaceDescriptor& descriptor) override
    {
        DeviceOwnership ownership;
        GfxDevice* current = CurrentGfxDevice();
        if (Device("CreatePlaceholderSurface") == nullptr || current == nullptr)
            return nullptr;
        const MetalExternalSurfaceDesc desc = ExternalDesc(descriptor, 1);
        if (existing == nullptr)
            return CreateExternalRenderSurface(isColor, desc);
        ReleaseTexture(*current, existing);
        DropTextures(existing);
        return SetupExternalRenderSurface(existing, isColor, 2, 0, kSurfaceNoTextureBacking, desc);
    }

    void DestroyRenderSurface(RenderSurfaceBase* surface) override
    {
        DeviceOwnership ownership;
        GfxDevice* current = CurrentGfxDevice();
        if (surface == nullptr || current == nullptr || LiveGfxDeviceMetal() == nullptr)
            return;
        const int32_t textureID = DeviceRecord(surface)->textureID;
        // The device drops the textures and the ID's entry with the object.
        current->DestroyRenderSurface(surface);
        if (textureID != 0)
            current->ReleaseTextureID(textureID);
    }

    void RegisterSystemFramebufferGLES(RenderSurfaceBase*, RenderSurfaceBase*, uint32_t) override {}

    void ApplyRecreatedSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        DeviceOwnership ownership;
        GfxDeviceMetal* device = Device("ApplyRecreatedSurfaces");
        if (device == nullptr || color == nullptr)
            return;
        device->UseShellBackBuffer(DeviceRecord(color), depth != nullptr ? DeviceRecord(depth) : nullptr);
        SetCurrentScreenSize(color->width, color->height);
        RenderTargetSetup setup;
        setup.colorCount = 1;
        setup.color[0] = &device->BackBufferColor();
        setup.depth = &device->BackBufferDepth();
        device->ApplyRenderTargets(setup);
    }

    void SetBackBufferFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        DeviceOwnership ownership;
        if (GfxDeviceMetal* device = Device("SetBackBufferFromSurfaces"))
            device->UseShellBackBuffer(color != nullptr ? DeviceRecord(color) : nullptr,
                                       depth != nullptr ? DeviceRecord(depth) : nullptr);
    }

    void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase*) override
    {
        DeviceOwnership ownership;
        GfxDeviceMetal* device = Device("BlitToSystemBuffers");
        if (device != nullptr && source != nullptr && color != nullptr)
            device->BlitToSystemSurface(DeviceRecord(source), DeviceRecord(color));
    }

    void ReleaseDisplaySurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override
    {
        // Cameras here render into render textures or the back buffer, never
        // into a display's own surfaces, so none has to fall back; the open
        // pass must not go on drawing into a drawable the shell let go.
        if (GfxDeviceMetal* device = LiveGfxDeviceMetal())
            device->EndCurrentRenderPass();
    }

    bool BindFramebufferGLES(int, uint32_t) override { return false; }

private:
    static GfxDeviceMetal* Device(const char* caller)
    {
        GfxDeviceMetal* device = LiveGfxDeviceMetal();
        if (device == nullptr)
            EngineLogFormat(kMetalShellSurfacesSource, __LINE__, kLogModeError,
                            "%s: no Metal device, the shell's surfaces are not wrapped", caller);
        return device;
    }
    // The ID the device's record holds: behind a render thread it may have
    // been given there, unknown to the client's record.
    static void ReleaseTexture(GfxDevice& current, RenderSurfaceBase* surface)
    {
        const int32_t textureID = DeviceRecord(surface)->textureID;
        if (textureID == 0)
            return;
        DeleteMetalTexture(textureID);
        current.ReleaseTextureID(textureID);
    }
};

MetalShellSurfaces s_MetalShellSurfaces;
} // namespace

IShellRenderSurfaceService& MetalShellSurfaceService()
{
    return s_MetalShellSurfaces;
}

void GfxDeviceMetal::UseShellBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    EndCurrentRenderPass();
    if (color != nullptr)
        CopyRenderSurface(&m_BackBufferColorRecord, color);
    if (depth != nullptr)
        CopyRenderSurface(&m_BackBufferDepthRecord, depth);
    m_BackBufferColorRecord.backBuffer = true;
    m_BackBufferDepthRecord.backBuffer = true;
    // A new surface generation: the next frame takes a new drawable.
    m_BackBufferRefreshFrame = -1;
}

void GfxDeviceMetal::BlitToSystemSurface(RenderSurfaceBase* source, RenderSurfaceBase* color)
{
    RenderSurfaceMetal* from = AsMetal(source);
    metal::Texture* texture = from->resolveOrStencil != nullptr ? from->resolveOrStencil : from->texture;
    metal::Texture* target = AsMetal(color)->texture;
    if (texture == nullptr || target == nullptr)
        return;
    EndCurrentRenderPass();
    if (m_FinalBlitter.PrepareForTarget(target))
        m_FinalBlitter.Blit(*this, texture, 0, 0, 0, 0);
    ForgetCachedState();
}
