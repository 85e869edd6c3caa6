/*
 * Takes a Metal device through its life: fills the capability table, builds the device with its
 * scratch memory and back-buffer records, and turns the frames over. A present closes the render
 * pass, lets the shell finish on the open command buffer, commits that buffer and at once begins
 * the next frame on the shell's surfaces. A semaphore limits the frames in flight; the completion
 * handler returns the slot and publishes the completed frame index. The shell's Metal device must
 * be stored in the Metal globals before the capabilities are read.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <cstring>

#include "Platform/kit/Device.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/SpinSemaphore.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ShellGraphicsServices.h"

namespace
{
constexpr int32_t kMaxFramesInFlight = 4;

// Rounds up: 1000 gives 1024, 1024 stays, 0 gives 1. The value must not exceed 2^63, the highest
// power the result can hold.
uint64_t NextPowerOfTwo64(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// The record CurrentGfxDevice knows a shell surface by on the device thread.
RenderSurfaceBase* Underlying(RenderSurfaceBase* surface)
{
    GfxDevice* current = CurrentGfxDevice();
    return current != nullptr && surface != nullptr ? current->GetUnderlyingRenderSurface(surface) : surface;
}
} // namespace

void DetectMetalCaps(GraphicsCaps& caps)
{
    metal::Device& device = *GetMetalGlobals().device;
    ConsolePrintf("Initializing Metal device caps: %s\n", device.Name().c_str());
    const bool a = device.SupportsFeatureSet(metal::kFeatureSet_iOS_GPUFamily2_v1);
    const bool b = device.SupportsFeatureSet(metal::kFeatureSet_iOS_GPUFamily3_v1);
    const bool c = device.SupportsFeatureSet(metal::kFeatureSet_iOS_GPUFamily3_v2);

    caps.gpuName = device.Name();
    caps.gpuVendor = "Apple";
    caps.driverVersionText = "Metal";
    caps.apiVersionText = "Metal";
    caps.apiFullVersionText = "Metal";
    caps.shaderLevel = 50;
    caps.isRecentDevice = true;
    caps.autoFilledVertexChannels = 134;
    // Physical memory in MiB, rounded up to a power of two, then a quarter of it: 1000 MiB becomes
    // 1024 and reports 256.
    caps.videoMemoryMB = static_cast<float>(NextPowerOfTwo64(device.PhysicalMemory() >> 20) / 4);
    caps.reversedDepth = true;
    caps.usesGLClipConventions = false;
    caps.maxAnisotropy = 16;
    caps.maxTextureUnits = 16;
    caps.maxTextureImageUnits = 16;
    caps.maxTextureSize = 4096;
    caps.maxCubemapSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxTextureArraySlices = 2048;
    caps.maxRenderTargets = 4;
    caps.maxRandomWriteTargets = 8;
    caps.anisotropicFilteringSupported = true;
    caps.mipLevelClampSupported = true;
    caps.msaaRenderTexturesSupported = true;
    caps.logicalBlendSupported = true;
    caps.separateBlendPerTargetSupported = true;
    caps.separateAlphaBlendSupported = true;
    caps.blendMinMaxSupported = true;
    caps.timerQueriesSupported = false;

    // Formats named by no branch (0, 23, 28, 29, 34 to 40, 60 and 61) keep whatever the table held
    // before the call.
    for (int32_t f = 0; f < 64; ++f)
    {
        if ((f >= 1 && f <= 8) || (f >= 13 && f <= 22) || (f >= 30 && f <= 33) || (f >= 41 && f <= 47) || f == 62 ||
            f == 63)
            caps.textureFormatSupported[f] = true;
        else if ((f >= 9 && f <= 12) || (f >= 24 && f <= 27))
            caps.textureFormatSupported[f] = false;
        else if (f >= 48 && f <= 59)
            caps.textureFormatSupported[f] = a;
    }
    for (int32_t f = 0; f < 26; ++f)
        if (f != 7 && f != 9 && f != 20 && f != 21)
            caps.renderTextureFormatSupported[f] = true;

    // The bit number is the sample count itself: support for 2 and 4 samples gives 4 + 16 = 20,
    // and 8 samples would add 256.
    int32_t sampleMask = 0;
    for (uint32_t n : {2u, 4u, 8u})
        if (device.SupportsTextureSampleCount(n))
            sampleMask |= 1 << n;
    for (int32_t i = 0; i < 26; ++i)
    {
        caps.colorSampleCounts[i] = sampleMask;
        caps.srgbColorSampleCounts[i] = sampleMask;
    }
    for (int32_t& mask : caps.depthSampleCounts)
        mask = sampleMask;

    caps.texture3DSupported = true;
    caps.texture2DArraySupported = true;
    caps.cubemapArraySupported = false;
    caps.npotTextureSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.srgbSupported = true;
    caps.computeShadersSupported = true;
    caps.instancingSupported = true;
    caps.mipmappedRenderTexturesSupported = false;
    caps.cubemapRenderTexturesSupported = true;
    caps.volumeRenderTexturesSupported = true;
    caps.depthTexturesSupported = true;
    caps.depthStencilTexturesSupported = true;
    caps.halfFloatVertexSupported = true;
    caps.copyTextureSupport = 31;
    caps.isES2Context = false;

    caps.metalHasStoreAndResolve = c;
    // True only when neither family 3 feature set is supported: c settles it as false, otherwise b
    // decides.
    caps.metalResetsMsaaFlagsOnUnbind = c ? false : !b;
    caps.metalHasDepthResolve = b;
    caps.metalHasIndirectDraw = b;
    const std::string& version = kit::CurrentDevice().systemVersion;
    caps.metalSwapsStencilFaces = kit::CompareVersions(version, "8.1") < 0;
    const metal::Class* textureDescriptor = GetMetalClass(kMetalClassTextureDescriptor);
    // Asks the run-time class for the property instead of comparing versions; a class that was not
    // found counts as no support.
    caps.metalHasTextureUsage = textureDescriptor != nullptr && textureDescriptor->DeclaresProperty("usage");
    caps.metalHasTextureViewSlices = kit::CompareVersions(version, "9.0") >= 0;
}

GfxDevice* CreateGfxDeviceMetal(int32_t, uint32_t)
{
    IMetalShellService& shell = MetalShellServiceSlot().Get();
    // The class look-up comes before DetectMetalCaps, which needs the texture descriptor class.
    LookUpMetalClasses(shell.FrameworkBundle());
    shell.InitMainDisplayRendering();
    GetMetalGlobals().device = metal::Ref<metal::Device>(shell.ShellMetalDevice());
    if (!GetMetalGlobals().device)
        return nullptr;
    DetectMetalCaps(GetGraphicsCaps());
    // Plain new: the device set-up destroys devices with delete.
    return new GfxDeviceMetal(kMemGfxDevice);
}

void RegisterMetalGfxDevice()
{
    RegisterGfxDeviceCreator(kGfxRendererMetal, &CreateGfxDeviceMetal);
    SetMetalProgramCreator(&CreateGpuProgramMetal);
}

namespace
{
GfxDeviceMetal* s_LiveDevice = nullptr;
} // namespace

GfxDeviceMetal* LiveGfxDeviceMetal()
{
    return s_LiveDevice;
}

GfxDeviceMetal::GfxDeviceMetal(int32_t memoryLabel)
    : m_FrameSemaphore(std::make_shared<SpinSemaphore>(kMaxFramesInFlight))
{
    // The shell wraps its textures through this device while it lives.
    s_LiveDevice = this;
    m_NativeDeviceObject = GetMetalGlobals().device.Get();
    m_PreviousSurfaceService = ShellRenderSurfaceServiceSlot().Register(&MetalShellSurfaceService());

    m_MemoryLabel = memoryLabel;
    m_Renderer = kGfxRendererMetal;
    m_Threadable = true;
    m_MaxBufferedFrames = kMaxFramesInFlight;
    m_UserDepthBias = 0.0f;
    m_UserSlopeDepthBias = 0.0f;
    m_BackEndValue = 2;
    m_InvertWinding = false;

    // Provides the four slots: SubmitFrame takes one per present and the completion handler gives
    // it back.
    m_FrameSemaphore->Release(m_MaxBufferedFrames);

    m_BackBufferColorRecord.samples = 1;
    m_BackBufferColorRecord.dimension = 2;
    m_BackBufferColorRecord.backBuffer = true;
    m_BackBufferColorRecord.colorSurface = true;
    m_BackBufferDepthRecord.samples = 1;
    m_BackBufferDepthRecord.dimension = 2;
    m_BackBufferDepthRecord.backBuffer = true;
    m_BackBufferColor = &m_BackBufferColorRecord;
    m_BackBufferDepth = &m_BackBufferDepthRecord;

    // The scratch buffer is given the address of m_DeferredChunks, so it must not outlive that
    // queue.
    m_Scratch = std::make_unique<MetalScratchBuffer>(0, 0x400000u, 16, 4, &m_DeferredChunks);
    m_ConstantRing.SetScratchBuffer(m_Scratch.get());
    m_ConstantRing.Reset();

    ClearRandomWriteTargets();
    ForgetCachedState();
    ResetFrameStats();

    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (metal::Device* device = GetMetalGlobals().device.Get())
        m_DefaultColorBuffer = metal::Ref<metal::Buffer>::Adopt(device->NewBuffer(ones, sizeof(ones), 0));
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // The service replaced at construction returns only while this device's own is still
    // registered, so one registered later stays in place. The live pointer below is guarded in the
    // same way against a newer device.
    if (&ShellRenderSurfaceServiceSlot().Get() == &MetalShellSurfaceService())
        ShellRenderSurfaceServiceSlot().Register(m_PreviousSurfaceService);
    if (s_LiveDevice == this)
        s_LiveDevice = nullptr;
    EndCurrentRenderPass();
    ReleaseSharedDeviceResources();
    m_VertexDeclarations.Clear();
    m_Caches.Clear();
    m_Samplers.clear();
    m_ComputeBuffers.clear();
    // The ring goes before the scratch buffer it draws on. That buffer is reset by hand because
    // members are destroyed in reverse order of declaration, and m_DeferredChunks, declared after
    // m_Scratch, would otherwise go first.
    m_ConstantRing.Release();
    m_Scratch.reset();
    ProcessDeferredChunkReleases(m_DeferredChunks, true);
    DestroyClearResources();
    m_DefaultColorBuffer.Reset();
    // The open command buffer is committed, so that frames still in flight
    // complete in order behind it; nothing waits for them here.
    CommitCommandBuffer(m_Encoders, false);
    m_Encoders = MetalEncoderState();
    // These slots are raw pointers that hold a retain, so nothing releases them by itself. The
    // depth record's two further textures follow in the next loop.
    for (RenderSurfaceMetal* record : {static_cast<RenderSurfaceMetal*>(&m_BackBufferColorRecord),
                                       static_cast<RenderSurfaceMetal*>(&m_BackBufferDepthRecord)})
    {
        if (record->texture != nullptr)
            record->texture->Release();
        if (record->resolveOrStencil != nullptr)
            record->resolveOrStencil->Release();
        record->texture = record->resolveOrStencil = nullptr;
    }
    // The reference wrappers make texture refer to the member itself, so setting it to null clears
    // the record and not a copy.
    for (metal::Texture*& texture :
         {std::ref(m_BackBufferDepthRecord.resolvedDepth), std::ref(m_BackBufferDepthRecord.resolvedStencil)})
    {
        if (texture != nullptr)
            texture->Release();
        texture = nullptr;
    }
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
}

int32_t GfxDeviceMetal::FramesAdmitted() const
{
    return m_FrameSemaphore->GetCount();
}

void GfxDeviceMetal::StartFrameCommandBuffer()
{
    GetMetalGlobals().commandQueue = metal::Ref<metal::CommandQueue>(MetalShellServiceSlot().Get().MetalCommandQueue());
    // After a present, BeginNextFrame has already opened the buffer and BeginFrame keeps recording
    // into it; a new one is begun only when none is open.
    if (!m_Encoders.commandBuffer)
        BeginCommandBuffer(m_Encoders);
}

void GfxDeviceMetal::BeginFrame()
{
    const int32_t frame = MetalCurrentFrameIndex();
    // Fetches the surfaces at most once per frame index, so a second BeginFrame in the same frame
    // goes on with the same drawable.
    if (m_BackBufferRefreshFrame != frame)
    {
        IMetalShellService& shell = MetalShellServiceSlot().Get();
        shell.StartFrameRendering();
        if (RenderSurfaceBase* color = Underlying(shell.MainSurfaceColor()))
            CopyRenderSurface(&m_BackBufferColorRecord, color);
        if (RenderSurfaceBase* depth = Underlying(shell.MainSurfaceDepth()))
            CopyRenderSurface(&m_BackBufferDepthRecord, depth);
        m_BackBufferColorRecord.backBuffer = true;
        m_BackBufferDepthRecord.backBuffer = true;
        m_BackBufferRefreshFrame = frame;
    }
    StartFrameCommandBuffer();
    m_InsideFrame = true;
}

void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDeviceMetal::PresentFrame()
{
    // Metal does not allow a command buffer to be committed while an encoder on it is still open.
    EndCurrentRenderPass();
    IMetalShellService& shell = MetalShellServiceSlot().Get();
    VeltoFrameStats stats = {};
    const GfxDeviceStats::Counters& counters = GetFrameStats().GetCounters();
    stats.timing[7] = counters.presentValue;
    stats.timing[8] = counters.batchingTicks;
    stats.a[1] = counters.drawCalls;
    stats.b = counters.dynamicVertexBytes;
    stats.c[0] = counters.drawRanges;
    stats.c[1] = counters.primitives;
    stats.c[2] = counters.vertices;
    stats.d = counters.dynamicIndexBytes;
    stats.e[0] = counters.batches;
    stats.e[1] = counters.batchedObjects;
    stats.e[2] = counters.batchedPrimitives;
    stats.e[3] = counters.batchedVertices;
    stats.e[4] = counters.setPassCalls;
    stats.e[5] = counters.dynamicVertexUploads;
    stats.e[6] = counters.dynamicIndexUploads;
    stats.e[7] = counters.grabs;
    shell.PresentCallback(&stats);
    // Metal encoders do not inherit state from one another, so a value cached in this frame must
    // not keep the next one from setting it again.
    ForgetCachedState();
    // The shell gets the command buffer while it is still uncommitted, because presenting a
    // drawable has to be scheduled on it before the commit in SubmitFrame.
    shell.EndFrameRendering(m_Encoders.commandBuffer.Get());
    SubmitFrame();
    BeginNextFrame(shell.MainSurfaceColor(), shell.MainSurfaceDepth());
}

void GfxDeviceMetal::SubmitFrame()
{
    // The next frame's constants start on another chunk: the scratch buffer
    // switches at the first allocation of a frame.
    m_ConstantRing.Release();
    // The free slots go 4, 3, 2, 1, 0 when no frame completes; the fifth present then waits here
    // until a handler returns one.
    m_FrameSemaphore->Acquire();
    // Without a command buffer no completion handler would ever run, so the else branch returns
    // the slot at once.
    if (m_Encoders.commandBuffer)
    {
        // Read now and captured by value, because BeginNextFrame raises the shared index and the
        // handler may run after that.
        const int32_t frame = MetalCurrentFrameIndex();
        std::shared_ptr<SpinSemaphore> semaphore = m_FrameSemaphore;
        m_Encoders.commandBuffer->AddCompletedHandler(
            [frame, semaphore](metal::CommandBuffer*)
            {
                // Release order: whoever sees the frame complete also sees what
                // the GPU wrote for it.
                GetMetalGlobals().completedFrameIndex.store(frame, std::memory_order_release);
                // Comes after the store, so a present that wakes on this slot already finds the
                // frame marked complete.
                semaphore->Release(1);
            });
    }
    else
        m_FrameSemaphore->Release(1);
    CommitCommandBuffer(m_Encoders, false);
}

void GfxDeviceMetal::BeginNextFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Raised after the submit, so buffers written from now on are stamped with the new frame.
    GetMetalGlobals().currentFrameIndex.fetch_add(1, std::memory_order_acq_rel);
    StartFrameCommandBuffer();
    GfxDevice* underlying = UnderlyingGfxDevice() != nullptr ? UnderlyingGfxDevice() : this;
    underlying->StoreBackBufferSurfaces(Underlying(color), Underlying(depth));
    m_BackBufferColorRecord.loadAction = 1;
    m_BackBufferDepthRecord.loadAction = 1;
    // With depth resolve available, both records start the frame with no flags, so a resolve-only
    // bit (4) left from before is dropped.
    if (GetGraphicsCaps().metalHasDepthResolve)
    {
        m_BackBufferColorRecord.metalFlags = 0;
        m_BackBufferDepthRecord.metalFlags = 0;
    }
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = &m_BackBufferColorRecord;
    setup.depth = &m_BackBufferDepthRecord;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
    setup.colorLoadAction[0] = m_BackBufferColorRecord.loadAction;
    setup.colorStoreAction[0] = m_BackBufferColorRecord.storeAction;
    setup.depthLoadAction = m_BackBufferDepthRecord.loadAction;
    setup.depthStoreAction = m_BackBufferDepthRecord.storeAction;
    // The actions now live in setup and count for one use: a loadAction of 1 is copied there and
    // the record returns to 0, so a later setup built from these records does not repeat it.
    m_BackBufferColorRecord.loadAction = m_BackBufferColorRecord.storeAction = 0;
    m_BackBufferDepthRecord.loadAction = m_BackBufferDepthRecord.storeAction = 0;
    ApplyRenderTargets(setup);
    m_ConstantRing.Reset();
    m_Scratch->BeginFrame();
    ProcessDeferredChunkReleases(m_DeferredChunks, false);
}

void GfxDeviceMetal::StoreBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::StoreBackBufferSurfaces(color, depth);
    // An open pass still targets the old surfaces; closing it makes the next drawing open one on
    // the setup then active.
    EndCurrentRenderPass();
}

void GfxDeviceMetal::OnSurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // No SubmitFrame comes first: the frame index advances, but an open command buffer is kept, so
    // work already recorded in it completes under the later index.
    BeginNextFrame(color, depth);
}

void* GfxDeviceMetal::GetNativeCurrentDrawable()
{
    metal::Device* device = MetalShellServiceSlot().Get().ShellMetalDevice();
    if (device == nullptr)
        return nullptr;
    // The object handed out is the shell's Metal device. Retain and Autorelease balance, so the
    // caller may use it until the autorelease pool drains and must not release it.
    device->Retain();
    device->Autorelease();
    return device;
}

void* GfxDeviceMetal::GetNativeTexturePointer(int32_t textureID)
{
    metal::Texture* texture = GetMetalTexture(textureID);
    if (texture == nullptr)
        return nullptr;
    // Balanced as above: a caller that keeps the texture beyond the autorelease pool must retain
    // it itself.
    texture->Retain();
    texture->Autorelease();
    return texture;
}

void GfxDeviceMetal::RegisterNativeTexture(int32_t textureID, void* nativeTexture, int32_t)
{
    RegisterMetalTexture(textureID, static_cast<metal::Texture*>(nativeTexture));
}

bool GfxDeviceMetal::UnregisterNativeTexture(int32_t textureID)
{
    // Looked up before the deletion, which removes the entry the answer depends on; an unknown ID
    // still goes through the delete and returns false.
    const bool known = GetMetalTextureEntry(textureID) != nullptr;
    DeleteMetalTexture(textureID);
    return known;
}

void GfxDeviceMetal::DeleteTexture(int32_t textureID)
{
    DeleteMetalTexture(textureID);
}
