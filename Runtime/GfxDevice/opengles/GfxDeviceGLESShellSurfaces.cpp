// The shell's side of the OpenGL ES back end: the back buffer over the
// shell's framebuffers, the engine surfaces that wrap its GL objects, the copy
// to the system buffer at present time, and the owner services through which
// the shell-to-engine interface reaches all of it and the device's life.
#include <chrono>
#include <cstring>
#include <iterator>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"

// Both functions are declared here by hand, without a header, so a change to their parameters in
// only one place shows up at link time.
bool CreateGlesBlitResourcesGLES(GLESBlitResources& record, int32_t variant, bool linearColorSpace);
void DeleteGlesBlitObjectsGLES(uint32_t program, const uint32_t* buffers, int32_t bufferCount);

namespace
{
const char* const kShellSurfacesSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESShellSurfaces";

// Builds the one-colour setup used throughout this part of the device. A null colour gives
// colorCount 0, which makes a depth-only setup; a null depth simply leaves the depth slot empty.
RenderTargetSetup PairSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    return setup;
}

// A back-buffer record: a copy of the shell's surface that owns nothing (the
// original keeps the GL objects and their reference count).
RenderSurfaceBase* BackBufferCopy(GfxDevice& device, const RenderSurfaceBase* from, bool isColor)
{
    if (from == nullptr)
        return nullptr;
    RenderSurfaceBase* copy = device.AllocRenderSurface(isColor);
    // The whole derived record is copied, not just the base part, so both records must really be
    // RenderSurfaceGLES. The copy overwrites whatever AllocRenderSurface filled in, which is why
    // the fields below are set only afterwards.
    std::memcpy(static_cast<void*>(copy), static_cast<const void*>(from), sizeof(RenderSurfaceGLES));
    auto* gl = static_cast<RenderSurfaceGLES*>(copy);
    gl->referenceCount = nullptr;
    // Added to the copied flags rather than assigned, so flags such as kSurfaceNoTextureBacking
    // carry over from the shell's surface.
    copy->flags |= kSurfaceExternalGLES;
    // GrabIntoRenderTexture refuses a destination with this mark, and GrabNeedsResolve asks GL for
    // the sample count of such a source instead of trusting the record.
    copy->backBuffer = true;
    return copy;
}
} // namespace

// The device keeps snapshots of the two records, so a later change to the shell's surfaces reaches
// the back buffer only through another call. Depth may be null, but a missing colour surface or
// context leaves the old back buffer in place.
void GfxDeviceGLES::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (color == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
    {
        EngineLogFormat(kShellSurfacesSource, __LINE__, kLogModeError,
                        "GfxDeviceGLES::SetBackBufferSurfaces: no %s, back buffer unchanged",
                        color == nullptr ? "colour surface" : "current context");
        return;
    }
    // Must be worked out before m_BackBufferColor is replaced, since it compares pointers. The
    // null test keeps an empty colour slot from matching a back buffer that was never set.
    const bool wasActive =
        m_ActiveSetup.colorCount > 0 && m_ActiveSetup.color[0] == m_BackBufferColor && m_BackBufferColor != nullptr;
    // Zero means the caller has no framebuffer of its own. The lookup uses the shell's surfaces,
    // as the copies do not exist yet.
    if (framebuffer == 0)
        framebuffer = FramebufferForPair(color, depth);
    // Copied before the old back buffer is released, so the arguments are still intact when read,
    // even if they are the device's present back-buffer records.
    RenderSurfaceBase* colorCopy = BackBufferCopy(*this, color, true);
    RenderSurfaceBase* depthCopy = BackBufferCopy(*this, depth, false);
    ReleaseBackBuffer();
    m_BackBufferColor = colorCopy;
    m_BackBufferDepth = depthCopy;
    m_BackBufferFramebuffer = framebuffer;
    // Framebuffer names belong to one context and are not shared, so the handle pairs the name
    // with the native context it is valid in.
    m_BackBufferHandle = GLObjectHandle::Of(framebuffer, m_Contexts->Current()->NativeHandle());
    m_BackBufferFramebufferBorrowed = true;
    // The active setup follows the new records if it pointed at the old back buffer or had no
    // colour target. While a render texture is active it stays active, and the new back buffer is
    // only stored.
    if (wasActive || m_ActiveSetup.colorCount == 0)
        m_ActiveSetup = PairSetup(m_BackBufferColor, m_BackBufferDepth);
    m_FramebufferDirty = true;
}

void GfxDeviceGLES::StoreBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    SetBackBufferSurfaces(color, depth, 0);
}

// Ties a framebuffer made by the shell to a surface pair, in the current context only. One of the
// two surfaces may be null, but not both, and framebuffer 0 is ignored.
void GfxDeviceGLES::RegisterExternalFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                                uint32_t framebuffer)
{
    ContextGLES* context = m_Contexts != nullptr ? m_Contexts->Current() : nullptr;
    if (context == nullptr || framebuffer == 0 || (color == nullptr && depth == nullptr))
        return;
    // The key holds the surface pointers themselves, not their sizes or GL names.
    FramebufferKeyGLES key;
    key.colorCount = color != nullptr ? 1 : 0;
    key.color[0] = color;
    key.depth = depth;
    context->RegisterExternalFramebuffer(key, framebuffer);
    m_FramebufferDirty = true;
}

uint32_t GfxDeviceGLES::FramebufferForPair(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    return FramebufferFor(PairSetup(color, depth));
}

void GfxDeviceGLES::BindFramebufferForShell(int target, uint32_t framebuffer)
{
    // With no current ContextGLES the native handle is taken from the platform, so the shell can
    // bind even then.
    void* context = m_Contexts != nullptr && m_Contexts->Current() != nullptr ? m_Contexts->Current()->NativeHandle()
                                                                              : CurrentNativeGLContextHandle();
    // Target 1 is the read binding and every other value means draw. Binding through m_Api rather
    // than by a raw glBindFramebuffer avoids the ForgetFramebufferBindings call that raw binds
    // need.
    m_Api.BindFramebuffer(target == 1 ? 1 : 0, GLObjectHandle::Of(framebuffer, context));
    // What the engine draws into must be bound again before its next draw.
    m_FramebufferDirty = true;
}

void GfxDeviceGLES::BlitToSurfaces(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (source == nullptr || color == nullptr)
        return;
    RenderTargetSetup readSetup = PairSetup(source, nullptr);
    const uint32_t read = FramebufferFor(readSetup);
    const uint32_t draw = FramebufferForPair(color, depth);
    // Both rectangles span their whole surface, so differing sizes stretch the picture: a 1280x720
    // source fills a 1920x1080 target. GL ES 3 accepts no such scaling from a multisampled source.
    m_Api.BlitFramebuffer(read, 3, draw, 0, GfxRect{0, 0, source->width, source->height},
                          GfxRect{0, 0, color->width, color->height}, 0);
    // The destination is left as the render target; the targets in use before the call are not
    // restored.
    ApplyRenderTargets(PairSetup(color, depth));
}

namespace
{
// Adapter between the shell's device interface and the engine. It stores no device pointer but
// looks the device up when needed, so one object can serve before a device exists and after it is
// torn down.
class GraphicsDeviceServiceGLES final : public IShellGraphicsDeviceService
{
public:
    bool CreateDevice(bool forceDirect) override
    {
        ParseGfxThreadingOptions();
        // Applied after parsing, so the caller's demand for the direct device has the last word
        // over the parsed options.
        if (forceDirect)
            SetGfxThreadingOption(kGfxThreadingDirect);
        return CreateGfxDevice(0) != nullptr;
    }
    void TearDownDevice() override { TearDownGfxDevice(); }
    void FinishRendering() override
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->FinishCommands();
    }
    bool HasExtension(const char* name) override
    {
        GfxDeviceGLES* device = LiveGfxDeviceGLES();
        return device != nullptr && device->Api().HasExtension(name);
    }
    core::string RendererName() override
    {
        return LiveGfxDeviceGLES() != nullptr ? core::string(GetGraphicsCaps().gpuName.c_str()) : core::string();
    }
    // The start of the frame statistics: the first frame after a load does
    // not count the load.
    void RestartFrameTiming() override { m_FrameTimingStart = std::chrono::steady_clock::now(); }
    // Copies as many counters as both sides have room for. With wideCount 6 only wide[0] to
    // wide[3] are written and the rest stay as they were; without a device nothing is written, so
    // the caller should initialise both arrays.
    void FrameCounters(uint64_t* wide, int32_t wideCount, int32_t* narrow, int32_t narrowCount) override
    {
        GfxDevice* device = CurrentGfxDevice();
        if (device == nullptr)
            return;
        const GfxDeviceStats::Counters& c = device->GetFrameStats().GetCounters();
        // The position in these two arrays is the contract with the caller: new counters belong at
        // the end, since inserting one would shift the meaning of every later index.
        const uint64_t wideValues[] = {c.presentValue, c.batchingTicks, c.dynamicVertexBytes, c.dynamicIndexBytes};
        const int32_t narrowValues[] = {
            c.drawCalls,       c.drawRanges,   c.primitives,           c.primitivesSecondary,
            c.vertices,        c.batches,      c.batchedObjects,       c.batchedPrimitives,
            c.batchedVertices, c.setPassCalls, c.dynamicVertexUploads, c.dynamicIndexUploads};
        for (int32_t i = 0; i < wideCount && i < static_cast<int32_t>(std::size(wideValues)); ++i)
            wide[i] = wideValues[i];
        for (int32_t i = 0; i < narrowCount && i < static_cast<int32_t>(std::size(narrowValues)); ++i)
            narrow[i] = narrowValues[i];
    }
    bool CreateGlesBlitResources(GLESBlitResources& record, int32_t variant, bool linearColorSpace) override
    {
        return CreateGlesBlitResourcesGLES(record, variant, linearColorSpace);
    }
    void DeleteGlesBlitObjects(uint32_t program, const uint32_t* buffers, int32_t bufferCount) override
    {
        DeleteGlesBlitObjectsGLES(program, buffers, bufferCount);
    }

private:
    std::chrono::steady_clock::time_point m_FrameTimingStart{};
};

// Wraps the shell's GL objects in engine surfaces. Where a method takes an existing record, it is
// rebuilt in place.
class RenderSurfaceServiceGLES final : public IShellRenderSurfaceService
{
public:
    RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t texture,
                                               uint32_t renderbuffer, uint32_t glFormat,
                                               const SurfaceDescriptor& descriptor) override
    {
        GfxDeviceGLES* device = Device("CreateGLESRenderSurface");
        if (device == nullptr)
            return nullptr;
        // A surface made again over new GL objects (a resize): framebuffers
        // the cache made for the old ones go first.
        if (existing != nullptr)
            device->DestroySurfaceObject(existing);
        auto* gl = existing != nullptr ? static_cast<RenderSurfaceGLES*>(existing) : nullptr;
        // Set before WrapExternalSurface is called, so the record handed to it already carries the
        // new format.
        if (gl != nullptr)
            gl->internalFormat = glFormat;
        // A rebuilt surface keeps its texture ID. A new surface without a texture, such as one
        // over a renderbuffer, stays at ID 0.
        int32_t textureID = existing != nullptr ? existing->textureID : 0;
        if (texture != 0)
            textureID = device->WrapExternalSurface(existing, texture);
        NativeSurfaceSizeGLES size;
        size.width = descriptor.width;
        size.height = descriptor.height;
        // Descriptors may give 0 for no multisampling; the record then holds 1, while 4 stays 4.
        size.samples = descriptor.samples < 1 ? 1 : descriptor.samples;
        size.external = true;
        RenderSurfaceBase* surface =
            device->CreateSurfaceFromNative(existing, isColor, kGLTexDim2D, textureID, renderbuffer, glFormat, 0, size);
        // Written last because a new surface has no record until now. GrabIntoRenderTexture uses
        // this name to detect a copy onto itself and to decide whether the source can be sampled.
        if (texture != 0)
            static_cast<RenderSurfaceGLES*>(surface)->textureName = texture;
        return surface;
    }
    // Makes a surface with a size but no GL object behind it. The kSurfaceNoTextureBacking flag
    // makes GrabIntoRenderTexture return early when such a surface is the source.
    RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor,
                                                const SurfaceDescriptor& descriptor) override
    {
        GfxDeviceGLES* device = Device("CreatePlaceholderSurface");
        if (device == nullptr)
            return nullptr;
        if (existing != nullptr)
        {
            device->DestroySurfaceObject(existing);
            // Unlike CreateGLESRenderSurface, this gives the texture ID back, because the record
            // is rebuilt below with ID 0.
            if (existing->textureID != 0)
                device->ReleaseTextureID(existing->textureID);
        }
        NativeSurfaceSizeGLES size;
        size.width = descriptor.width;
        size.height = descriptor.height;
        size.external = true;
        return device->CreateSurfaceFromNative(existing, isColor, kGLTexDim2D, 0, 0, 0, kSurfaceNoTextureBacking, size);
    }
    void DestroyRenderSurface(RenderSurfaceBase* surface) override
    {
        GfxDeviceGLES* device = LiveGfxDeviceGLES();
        if (device == nullptr || surface == nullptr)
            return;
        device->DestroySurfaceObject(surface);
        if (surface->textureID != 0)
            device->ReleaseTextureID(surface->textureID);
        // The record goes last, since its textureID is still read after the GL objects are
        // destroyed.
        device->FreeRenderSurface(surface);
    }
    void RegisterSystemFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                       uint32_t framebuffer) override
    {
        if (GfxDeviceGLES* device = Device("RegisterSystemFramebufferGLES"))
            device->RegisterExternalFramebuffer(color, depth, framebuffer);
    }
    void ApplyRecreatedSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        GfxDeviceGLES* device = Device("ApplyRecreatedSurfaces");
        if (device == nullptr || color == nullptr)
            return;
        // The shell calls on the thread that renders: the device is the
        // direct one here (a render thread would own the real device, and
        // its client would carry the call).
        device->SetBackBufferSurfaces(color, depth, 0);
        // The screen takes its size from the colour surface, so after a resize to 800x600 the
        // engine reports those values.
        SetCurrentScreenSize(color->width, color->height);
        // Uses the device's own copies, not the arguments. SetBackBufferSurfaces recognises an
        // active back buffer by pointer, so applying the shell's records would make the next
        // resize miss it.
        RenderTargetSetup setup = PairSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface());
        device->ApplyRenderTargets(setup);
    }
    void SetBackBufferFromSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        // Only replaces the back buffer; unlike ApplyRecreatedSurfaces it neither updates the
        // screen size nor applies targets at once.
        if (GfxDeviceGLES* device = Device("SetBackBufferFromSurfaces"))
            device->SetBackBufferSurfaces(color, depth, 0);
    }
    void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        if (GfxDeviceGLES* device = Device("BlitToSystemBuffers"))
            device->BlitToSurfaces(source, color, depth);
    }
    void ReleaseDisplaySurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override
    {
        // Cameras here render into render textures or the back buffer, never
        // into a display's own surfaces, so none has to fall back; the GPU
        // must be done with the surfaces before the shell deletes them.
        if (GfxDeviceGLES* device = LiveGfxDeviceGLES())
            device->FinishCommands();
    }
    bool BindFramebufferGLES(int target, uint32_t framebuffer) override
    {
        GfxDeviceGLES* device = LiveGfxDeviceGLES();
        // False tells the shell that nothing was bound.
        if (device == nullptr)
            return false;
        device->BindFramebufferForShell(target, framebuffer);
        return true;
    }

private:
    // For calls that should report a missing device: it logs the caller's name and returns null,
    // which each caller must test. Methods using LiveGfxDeviceGLES directly stay silent instead.
    static GfxDeviceGLES* Device(const char* caller)
    {
        GfxDeviceGLES* device = LiveGfxDeviceGLES();
        if (device == nullptr)
            EngineLogFormat(kShellSurfacesSource, __LINE__, kLogModeError,
                            "%s: no OpenGL ES device, the shell's surfaces are not wrapped", caller);
        return device;
    }
};

// The slots are given the addresses of these objects, so they have static storage and outlive any
// device.
GraphicsDeviceServiceGLES g_DeviceService;
RenderSurfaceServiceGLES g_SurfaceService;
} // namespace

void RegisterGfxDeviceGLESServices()
{
    RegisterGfxDeviceGLES();
    ShellGraphicsDeviceServiceSlot().Register(&g_DeviceService);
    ShellRenderSurfaceServiceSlot().Register(&g_SurfaceService);
}

// Takes back the same two pointers that were registered; the RegisterGfxDeviceGLES call is not
// undone here.
void UnregisterGfxDeviceGLESServices()
{
    ShellGraphicsDeviceServiceSlot().Unregister(&g_DeviceService);
    ShellRenderSurfaceServiceSlot().Unregister(&g_SurfaceService);
}
