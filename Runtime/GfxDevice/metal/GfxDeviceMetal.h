#pragma once
// GfxDeviceMetal: the Metal back end. It runs on the thread that owns the
// device (the render thread behind the device client), records each frame into
// one command buffer and keeps at most four frames in flight: the fifth
// present waits on the frame semaphore until the GPU completed the oldest.
// Render passes open lazily on the active render-target setup, clears before
// any drawing become load actions, and read-back commits and waits.
//
// Operations this back end does not carry yet answer empty values.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "Platform/metal/Metal.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceEmptyAnswer.h"
#include "Runtime/GfxDevice/metal/MetalBlitter.h"
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/MetalEncoders.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

class BufferMetal;
class ComputeBufferMetal;
class SpinSemaphore;
class IShellRenderSurfaceService;
struct GraphicsCaps;

// The two textures of a copy, looked up by texture ID. Valid when both exist;
// slices and mips are the whole levels both textures hold.
struct TexturePair
{
    metal::Texture* source = nullptr;
    // The destination, or a view of it in the source's pixel format.
    metal::Texture* destination = nullptr;
    metal::Ref<metal::Texture> view; // keeps that view alive
    uint32_t slices = 0;
    uint32_t mips = 0;
    bool valid = false;
};

// A render surface of this back end: the base record, then the Metal textures
// (each retained while stored here).
struct RenderSurfaceMetal : RenderSurfaceBase
{
    metal::Texture* texture = nullptr;
    // Bit 2: the multisampled contents need not outlive a pass, so the
    // surface's own textures are single-sample.
    int32_t metalFlags = 0;
    // Colour: the single-sample resolve target; depth: the Stencil8 texture.
    metal::Texture* resolveOrStencil = nullptr;
};
struct RenderSurfaceMetalDepth : RenderSurfaceMetal
{
    int32_t depthKind = 0; // 0 none, 2 with stencil
    metal::Texture* resolvedDepth = nullptr;
    metal::Texture* resolvedStencil = nullptr;
};
inline constexpr int32_t kMetalSurfaceResolveOnly = 4;

// Stores a retained object in a raw slot, releasing what it replaces.
template <typename T>
void HoldMetalObject(T*& slot, T* object)
{
    if (object != nullptr)
        object->Retain();
    if (slot != nullptr)
        slot->Release();
    slot = object;
}

// Every surface record of this device is a Metal record (depth records the larger one).
inline RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
inline RenderSurfaceMetalDepth* AsMetalDepth(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetalDepth*>(surface);
}
// A record for a texture made elsewhere (flag 0x40) has no storage of its own.
inline bool SurfaceHasNoStorage(const RenderSurfaceBase* surface)
{
    return (surface->flags & kSurfaceNoTextureBacking) != 0;
}
inline void SetSurfaceMetalFlags(RenderSurfaceBase* surface, int32_t value)
{
    AsMetal(surface)->metalFlags = value;
}
// The pixel format of the surface's texture, and of a depth record's stencil
// texture: 0 for null, a record without storage or (stencil) a colour record.
uint32_t SurfaceColorPixelFormat(const RenderSurfaceMetal* surface);
uint32_t SurfaceStencilPixelFormat(const RenderSurfaceMetal* surface);

// Empty answers for every operation without a base body.
class GfxDeviceMetalDefaults : public GfxThreadableDevice
{
public:
#define VELTO_METAL_DEFAULT_BASE(Ret, Name, Params, Args)
#define VELTO_METAL_DEFAULT_BREC(Ret, Name, Params, Args)
#define VELTO_METAL_DEFAULT_PURE(Ret, Name, Params, Args)                                                              \
    Ret Name Params override                                                                                           \
    {                                                                                                                  \
        static_cast<void>(std::forward_as_tuple Args);                                                                 \
        return GfxDeviceEmptyAnswer<Ret>();                                                                            \
    }
#define VELTO_METAL_DEFAULT_PREC(Ret, Name, Params, Args) VELTO_METAL_DEFAULT_PURE(Ret, Name, Params, Args)
#define VELTO_METAL_DEFAULT_SLOT(Index, Kind, Ret, Name, Params, Args)                                                 \
    VELTO_METAL_DEFAULT_##Kind(Ret, Name, Params, Args)
    VELTO_GFX_DEVICE_SLOTS(VELTO_METAL_DEFAULT_SLOT)
    VELTO_GFX_THREADABLE_SLOTS(VELTO_METAL_DEFAULT_SLOT)
#undef VELTO_METAL_DEFAULT_SLOT
#undef VELTO_METAL_DEFAULT_PREC
#undef VELTO_METAL_DEFAULT_PURE
#undef VELTO_METAL_DEFAULT_BREC
#undef VELTO_METAL_DEFAULT_BASE
};

// A compiled compute kernel ("computeMain") with its thread-group size.
struct MetalComputeProgram
{
    metal::Ref<metal::ComputePipelineState> state;
    metal::Size threads;
};

class GfxDeviceMetal : public GfxDeviceMetalDefaults
{
public:
    explicit GfxDeviceMetal(int32_t memoryLabel);
    ~GfxDeviceMetal() override;

    void ForgetCachedState() override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetSRGBWrite(bool enabled) override { m_SRGBWrite = enabled; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertWinding(bool invert) override;
    void SetForcedCullMode(int32_t mode) override;
    void SetWireframe(bool enabled) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetTransformWinding(bool odd) override;
    void SetFlipProjection(bool flip) override;
    void SetUserDepthBias(float bias, float slopeBias) override;
    bool IsShaderActive(int32_t stage) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers) override;
    // A programming error on a threadable device: reported, nothing else.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              GpuProgramValueSource* source, const ShaderPropertySheet* sheet) override;
    void BeforeDrawCall() override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetViewport(const GfxRect& rect) override;
    GfxRect GetViewport() override { return m_Viewport; }
    void SetScissorRect(const GfxRect& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    GfxRect GetScissorRect() override { return m_Scissor; }

    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_ActiveSetup.depth; }
    int32_t GetActiveRenderTargetCount() override { return m_ActiveSetup.colorCount; }
    void StoreBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceRecordSize(bool isColor) override;
    bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroySurfaceObject(RenderSurfaceBase* surface) override;
    void CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void SetSurfaceStorePolicy(RenderSurfaceBase* surface, int32_t value) override;
    void UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(int32_t textureID, const void* data, size_t size, int32_t faceDataSize, int32_t edge,
                           int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTexture3D(int32_t textureID, const void* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTexture2DArray(int32_t textureID, const void* data, size_t size, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override;
    void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisotropy,
                          bool hasMipmaps, int32_t settings, float mipBias, int32_t shadowSamplingMode) override;
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t mode) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void* GetNativeBuffer(GfxBuffer* buffer) override;
    void* GetNativeBufferSecondary(GfxBuffer* buffer) override;
    void CreateComputeBuffer(int32_t id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(int32_t id) override;
    void SetComputeBufferData(int32_t id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(int32_t id, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounter(int32_t id, uint32_t value) override;
    void* GetNativeComputeBuffer(int32_t id) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount, const DrawRange* ranges,
                     int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount, int32_t topology,
                             int32_t argumentsBufferID, uint32_t argumentsOffset, VertexDeclaration* declaration,
                             uint32_t channels) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, int32_t bufferID, uint32_t offset) override;
    void DrawProceduralIndexed(GfxBuffer* indexBuffer, int32_t topology, uint32_t indexCount,
                               uint32_t instanceCount) override;
    void DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, int32_t bufferID,
                                       uint32_t offset) override;
    void* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void SetComputeProgram(void* program) override;
    void DispatchComputeProgram(void* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(void* program, int32_t bufferID, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int32_t index, int32_t textureID) override;
    void SetRandomWriteTargetBuffer(int32_t index, int32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override { return m_HighestRandomWrite != -1; }
    void CopyTexture(int32_t source, int32_t destination) override;
    void CopyTextureSlice(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t destination,
                          int32_t destinationElement, int32_t destinationMip) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    // Constant buffers of kernels live in the constant ring: a created buffer
    // is only its size, and an update copies every buffer's bytes into a new
    // block bound at the buffer's place in the list.
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, int32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, int32_t* ids) override;
    void UpdateComputeConstantBuffers(int32_t count, int32_t* ids, uint32_t dirtyMask, const uint8_t* data) override;
    void UpdateComputeResources(int32_t textureCount, const int32_t* textures, int32_t bufferCount,
                                const int32_t* buffers) override;
    void CopyComputeBufferCount(int32_t source, int32_t destination, uint32_t destinationOffset) override;
    void CopyTextureRegion(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                           int32_t width, int32_t height, int32_t destination, int32_t destinationElement,
                           int32_t destinationMip, int32_t destinationX, int32_t destinationY) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    DynamicVBO* CreateDynamicVBO() override;
    void RegisterNativeTexture(int32_t textureID, void* nativeTexture, int32_t dimension) override;
    bool UnregisterNativeTexture(int32_t textureID) override;
    void DeleteTexture(int32_t textureID) override;

    bool IsReadyToRender() override { return true; }
    bool IsValidState() override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void FinishCommands() override {}
    void RecreateResources() override {}
    void SetRenderThreadOwned(bool) override {}
    bool Init(int32_t) override { return true; }
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) override;
    bool ReadbackImage(void* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX,
                       int32_t destinationY) override;
    void GrabIntoRenderTexture(int32_t textureID, RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                               int32_t height) override;
    void* GetNativeCurrentDrawable() override;
    void* GetNativeTexturePointer(int32_t textureID) override;
    int32_t ReservedHookF() override { return 0; }
    int32_t ReservedHookE(int32_t) override { return 0; }
    void ApplyRenderTargets(const RenderTargetSetup& setup) override;

    // The device's own operations.
    // Chooses the render pipeline for a draw and applies the deferred state;
    // false (nothing bound, the ring untouched) when no pipeline can be made.
    bool PrepareDraw(const VertexDeclaration* declaration, const VertexStream* streams, int32_t streamCount,
                     uint32_t channelMask);
    MetalStateCaches& Caches() { return m_Caches; }
    void ActivateRenderTargetSetup(const RenderTargetSetup& setup);
    // Multisampled surfaces of the active setup that the next setup does not
    // keep in their place lose their resolve-only flag.
    void ClearMsaaRenderFlags(const RenderTargetSetup& next);
    void BeginRenderPass(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil);
    void EnsureRenderPass();
    void EndCurrentRenderPass();
    // After the shell recreated the layer's surfaces: starts the next frame on them.
    void OnSurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The shell's surfaces become the back buffer (copied into the back-buffer
    // records); the next frame asks the shell for a fresh drawable even when
    // no present came in between.
    void UseShellBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The final blit: the source's resolved (or own) texture drawn over the
    // whole texture of the system colour surface.
    void BlitToSystemSurface(RenderSurfaceBase* source, RenderSurfaceBase* color);
    const MetalBlitter& FinalBlitter() const { return m_FinalBlitter; }
    // The current command buffer (the shell presents its drawable on it).
    metal::CommandBuffer* GetCurrentCommandBuffer() { return m_Encoders.commandBuffer.Get(); }

    MetalEncoderState& Encoders() { return m_Encoders; }
    MetalScratchBuffer& Scratch() { return *m_Scratch; }
    ConstantRing& Ring() { return m_ConstantRing; }
    const RenderTargetSetup& ActiveSetup() const { return m_ActiveSetup; }
    bool IsRenderPassActive() const { return m_RenderPassActive; }
    RenderSurfaceMetal& BackBufferColor() { return m_BackBufferColorRecord; }
    RenderSurfaceMetalDepth& BackBufferDepth() { return m_BackBufferDepthRecord; }
    // Creates (once) and fills a texture: kind 2 2D, 3 volume, 4 cube, 5 2D
    // array, 6 cube array; reads at most size bytes of data.
    void UploadMetalTexture(int32_t textureID, int32_t kind, int32_t format, const void* data, size_t size,
                            size_t sliceBytes, int32_t width, int32_t height, int32_t depthOrSlices, int32_t mipCount,
                            int32_t colorSpace);
    // The sampler state of an 8-byte sampling key, made once per key.
    metal::SamplerState* GetMetalSamplerState(const uint8_t* key);
    bool BindMetalTexture(int32_t stage, int32_t textureIndex, int32_t samplerIndex, int32_t textureID);
    ComputeBufferMetal* FindComputeBuffer(int32_t id);
    // Binds a compute buffer to the vertex (stage 1) or fragment stage of the
    // open render pass; writable marks it written by the current command buffer.
    void BindComputeBufferToStage(int32_t id, int32_t index, int32_t stage, bool writable);
    void BindComputeBufferToComputeStage(int32_t id, int32_t index, bool writable);
    // Frames the frame semaphore still admits before a present blocks.
    int32_t FramesAdmitted() const;

private:
    void StartFrameCommandBuffer();
    void SubmitFrame();
    void BeginNextFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Reads a region of a surface to the CPU (top row first), committing and
    // waiting for the GPU; false when the surface has no texture.
    bool ReadSurfaceRegion(RenderSurfaceMetal* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                           std::vector<uint8_t>& pixels, uint32_t& pixelFormat);
    void SetLoadActionsToLoad();
    // The surface's texture descriptor; the texture is made from it when the
    // surface has none. Empty without a device.
    metal::Ref<metal::TextureDescriptor> MakeSurfaceTextureDescriptor(RenderSurfaceMetal& surface,
                                                                      uint32_t pixelFormat);
    // The texture, then the resolve or stencil textures the surface needs.
    void MakeSurfaceTexture(RenderSurfaceMetal& surface, uint32_t pixelFormat);
    // A resolve-only depth surface on a device without multisample depth
    // resolve renders into single-sample depth (and stencil) copies.
    void CreateResolvedDepthTextures(RenderSurfaceMetalDepth& depth, int32_t depthKind);
    // The clear shader's library, compiled on the first clear inside a pass
    // (false when it does not compile); released with the device.
    bool InitClearResources(metal::Device& device);
    void DestroyClearResources();
    void ClearWithShader(uint32_t flags, const ColorRGBAf& color);
    void CountUpload(const GfxBuffer& buffer, uint64_t bytes);
    void WriteObjectMatrices();
    bool ApplyComputePipeline();
    // With forceView, a destination of another pixel format is replaced by a
    // view of it in the source's format, so the copy uses the blit encoder;
    // when no such view exists the pair is not valid.
    TexturePair ResolveTexturePair(int32_t source, int32_t destination, bool forceView);
    void CopyTextureCore(metal::Texture* source, metal::Texture* destination, uint32_t sourceSlice, uint32_t sourceMip,
                         uint32_t destinationSlice, uint32_t destinationMip, uint32_t slices, uint32_t mips,
                         metal::Origin sourceOrigin, metal::Origin destinationOrigin, metal::Size size);
    void CountDraw(int32_t topology, uint32_t count, uint32_t vertices, uint32_t instances, bool batch);
    void BindStreams(const VertexStream* streams, int32_t streamCount, uint32_t baseVertex, int32_t firstStreamIndex);
    void DrawIndirectFrom(BufferMetal& compute, uint32_t offset, int32_t topology, BufferMetal* indices);
    // Commits (and waits for) GPU work that wrote the buffer, then forgets the writer.
    void WaitForGpuWriter(ComputeBufferMetal& buffer, metal::Ref<metal::CommandBuffer>& writer);

    template <typename Desc>
    struct StateMap
    {
        struct Less
        {
            bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
        };
        std::map<Desc, std::unique_ptr<Desc>, Less> states;
        const Desc* Get(const Desc& desc)
        {
            auto& stored = states[desc];
            if (!stored)
                stored = std::make_unique<Desc>(desc);
            return stored.get();
        }
    };

    MetalEncoderState m_Encoders;
    StateMap<BlendStateDesc> m_BlendStates;
    StateMap<DepthStateDesc> m_DepthStates;
    StateMap<StencilStateDesc> m_StencilStates;
    StateMap<RasterStateDesc> m_RasterStates;
    const BlendStateDesc* m_CurrentBlend = nullptr;
    const DepthStateDesc* m_CurrentDepth = nullptr;
    const StencilStateDesc* m_CurrentStencil = nullptr;
    const RasterStateDesc* m_CurrentRaster = nullptr;
    int32_t m_StencilReference = -1;
    bool m_RasterDirty = true, m_DepthStencilDirty = true, m_TexturesDirty = true;
    metal::RenderPipelineState* m_CurrentPipeline = nullptr; // owned by the cache
    GpuProgram* m_StagePrograms[6] = {};
    const GpuProgramParameters* m_StageParameters[6] = {};
    MetalStateCaches m_Caches;
    std::map<uint64_t, metal::Ref<metal::SamplerState>> m_Samplers;
    int32_t m_TextureBindings[6][32] = {};
    int32_t m_FirstStreamIndex = 0; // of the last prepared draw
    std::map<int32_t, std::unique_ptr<ComputeBufferMetal>> m_ComputeBuffers;
    std::map<int32_t, uint32_t> m_ComputeConstantSizes;
    int32_t m_LastComputeConstantID = 0;
    MetalComputeProgram* m_CurrentCompute = nullptr;
    metal::ComputePipelineState* m_CurrentComputeState = nullptr;
    int32_t m_RandomWriteTextures[8] = {};
    int32_t m_RandomWriteBuffers[8] = {};
    int32_t m_HighestRandomWrite = -1;
    MetalBlitter m_CopyBlitter;
    MetalBlitter m_FinalBlitter;
    // The render-surface service the Metal device replaced while it lives.
    IShellRenderSurfaceService* m_PreviousSurfaceService = nullptr;
    VertexDeclarationCacheMetal m_VertexDeclarations;
    RenderTargetSetup m_ActiveSetup;
    bool m_RenderPassActive = false;
    GfxRect m_PendingViewport, m_PendingScissor;
    GfxRect m_Viewport, m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_TransformWinding = false, m_Wireframe = false, m_SRGBWrite = false;
    int32_t m_BackBufferRefreshFrame = -1;
    RenderSurfaceMetal m_BackBufferColorRecord;
    RenderSurfaceMetalDepth m_BackBufferDepthRecord;
    metal::Ref<metal::Buffer> m_DefaultColorBuffer;
    std::unique_ptr<MetalScratchBuffer> m_Scratch;
    MetalDeferredChunkQueue m_DeferredChunks;
    ConstantRing m_ConstantRing;
    // Shared with the completion handlers, which may run after the device is gone.
    std::shared_ptr<SpinSemaphore> m_FrameSemaphore;
    // The clear shader's library and depth-stencil states, made on first use.
    metal::Ref<metal::Library> m_ClearLibrary;
    metal::Ref<metal::DepthStencilState> m_ClearDepthStencil[8];
    // Clear pipelines by the pass's attachment formats, sample count and colour
    // write mask, so repeated clears reuse theirs.
    std::map<std::array<uint32_t, 12>, metal::Ref<metal::RenderPipelineState>> m_ClearPipelines;
};

// What the shell tells about a texture of its own that it wraps as a surface.
struct MetalExternalSurfaceDesc
{
    int32_t width = 0, height = 0, depth = 1, samples = 1;
    int32_t backBuffer = 0; // non-zero for the screen
};
// A surface record (of CurrentGfxDevice, and its render-thread counterpart
// filled alike) without storage: the shell attaches its textures itself.
RenderSurfaceBase* CreateExternalRenderSurface(bool isColor, const MetalExternalSurfaceDesc& desc);
// Fills (or, given null, makes) a record for a shell texture: with flags 0x40
// a storage-less record as above, else texture ID, flags, dimension, size and
// samples (0 becomes 1, above 4 becomes 4).
RenderSurfaceBase* SetupExternalRenderSurface(RenderSurfaceBase* surface, bool isColor, int32_t dimension,
                                              int32_t textureID, uint32_t flags, const MetalExternalSurfaceDesc& desc);

// The factory entry: null (caps untouched) when the shell has no Metal device.
GfxDevice* CreateGfxDeviceMetal(int32_t renderer, uint32_t flags);
void DetectMetalCaps(GraphicsCaps& caps);
// The Metal device alive in this process (the real one behind a client), or null.
GfxDeviceMetal* LiveGfxDeviceMetal();
// The shell's render-surface calls served by the Metal device.
IShellRenderSurfaceService& MetalShellSurfaceService();

// Registers CreateGfxDeviceMetal for renderer 16.
void RegisterMetalGfxDevice();
