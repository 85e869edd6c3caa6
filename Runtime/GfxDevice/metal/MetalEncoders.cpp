/*
 * Opens, ends and commits the command buffer and encoders held in a MetalEncoderState, and gives
 * plug-ins a function table onto the same objects. Work runs from BeginCommandBuffer through the
 * encoders to CommitCommandBuffer, which ends an open compute encoder but not a render encoder, so
 * EndRenderEncoder has to come before it. Separately, LookUpMetalClasses fills a static table that
 * GetMetalClass reads, so it must succeed before descriptors can be made.
 */
#include "Runtime/GfxDevice/metal/MetalEncoders.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"

namespace
{
// Indexed by MetalClassId, so the order has to match the enum; a swapped pair would still be found
// in the bundle but yield the wrong class.
const char* const kMetalClassNames[kMetalClassCount] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
    "MTLCompileOptions",
};

const metal::Class* s_MetalClasses[kMetalClassCount] = {};

// The Metal device that owns the engine's command buffer, or null when the
// underlying device is another back end.
GfxDeviceMetal* UnderlyingMetalDevice()
{
    GfxDevice* device = UnderlyingGfxDevice();
    // static_cast does not test the type, so the renderer check is what makes this downcast valid.
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(device)
                                                                           : nullptr;
}

// The extra retain is balanced when the autorelease pool drains: a count of 1 becomes 2, then 1
// again. Until then the object stays alive even if the encoder state drops its own reference.
template <typename T>
T* Autoreleased(T* object)
{
    if (object == nullptr)
        return nullptr;
    object->Retain();
    object->Autorelease();
    return object;
}

// The cast is unchecked, so the surface has to be one of the Metal back end's own.
RenderSurfaceMetal* MetalSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// Entries are matched to the struct's members by position. The last three share one signature, so
// the compiler would not notice if they were swapped.
const MetalPluginInterface s_MetalPluginInterface = {
    [] { return Autoreleased(MetalShellServiceSlot().Get().FrameworkBundle()); },
    [] { return Autoreleased(GetMetalGlobals().device.Get()); },
    []() -> metal::CommandBuffer*
    {
        GfxDeviceMetal* device = UnderlyingMetalDevice();
        return device != nullptr ? Autoreleased(device->Encoders().commandBuffer.Get()) : nullptr;
    },
    []() -> metal::RenderCommandEncoder*
    {
        GfxDeviceMetal* device = UnderlyingMetalDevice();
        return device != nullptr ? Autoreleased(device->Encoders().renderEncoder.Get()) : nullptr;
    },
    []
    {
        if (GfxDeviceMetal* device = UnderlyingMetalDevice())
            device->EndCurrentRenderPass();
    },
    [](RenderSurfaceBase* surface) -> RenderSurfaceBase*
    {
        // Without a current device the surface comes back unchanged.
        GfxDevice* current = CurrentGfxDevice();
        return current != nullptr && surface != nullptr ? current->GetUnderlyingRenderSurface(surface) : surface;
    },
    [](RenderSurfaceBase* surface) -> metal::Texture*
    { return surface != nullptr ? Autoreleased(MetalSurface(surface)->texture) : nullptr; },
    [](RenderSurfaceBase* surface) -> metal::Texture*
    {
        // One field serves two uses: the resolve texture of a colour surface or the stencil
        // texture of a depth surface. The colorSurface flag tells which, and the getter for the
        // other kind returns null.
        return surface != nullptr && surface->colorSurface ? Autoreleased(MetalSurface(surface)->resolveOrStencil)
                                                           : nullptr;
    },
    [](RenderSurfaceBase* surface) -> metal::Texture*
    {
        return surface != nullptr && !surface->colorSurface ? Autoreleased(MetalSurface(surface)->resolveOrStencil)
                                                            : nullptr;
    },
};
} // namespace

void BeginCommandBuffer(MetalEncoderState& state)
{
    metal::CommandQueue* queue = GetMetalGlobals().commandQueue.Get();
    state.commandBuffer =
        queue != nullptr ? metal::Ref<metal::CommandBuffer>::Adopt(queue->NewCommandBuffer()) : nullptr;
    if (state.commandBuffer)
        state.commandBuffer->Enqueue();
}

void CommitCommandBuffer(MetalEncoderState& state, bool wait)
{
    // Metal does not allow a command buffer to be committed while an encoder on it is still open.
    EndComputeEncoder(state);
    if (!state.commandBuffer)
        return;
    state.commandBuffer->Commit();
    if (wait)
        state.commandBuffer->WaitUntilCompleted();
    state.commandBuffer.Reset();
}

void EndComputeEncoder(MetalEncoderState& state)
{
    if (!state.computeEncoder)
        return;
    state.computeEncoder->EndEncoding();
    state.computeEncoder.Reset();
}

// Does not end an encoder that is already open; EndRenderEncoder has to be called first. The
// descriptor is stored even when no encoder can be made.
void BeginRenderEncoder(MetalEncoderState& state, metal::RenderPassDescriptor* descriptor)
{
    state.passDescriptor = metal::Ref<metal::RenderPassDescriptor>(descriptor);
    state.renderEncoder =
        state.commandBuffer && descriptor != nullptr
            ? metal::Ref<metal::RenderCommandEncoder>::Adopt(state.commandBuffer->NewRenderCommandEncoder(descriptor))
            : nullptr;
}

void EndRenderEncoder(MetalEncoderState& state)
{
    // Dropped before the early return because a descriptor may be held without an encoder.
    state.passDescriptor.Reset();
    if (!state.renderEncoder)
        return;
    state.renderEncoder->EndEncoding();
    state.renderEncoder.Reset();
}

// Returns null when no compute encoder is open; it never opens one.
metal::ComputeCommandEncoder* GetCurrentComputeEncoder(MetalEncoderState& state)
{
    return Autoreleased(state.computeEncoder.Get());
}

void BindBuffer(int32_t stage, metal::RenderCommandEncoder* encoder, metal::Buffer* buffer, size_t offset,
                uint32_t index)
{
    if (stage == 1)
        encoder->SetVertexBuffer(buffer, offset, index);
    else
        encoder->SetFragmentBuffer(buffer, offset, index);
}

bool LookUpMetalClasses(metal::Bundle* bundle)
{
    bool all = bundle != nullptr;
    for (int32_t i = 0; i < kMetalClassCount; ++i)
    {
        s_MetalClasses[i] = bundle != nullptr ? bundle->ClassNamed(kMetalClassNames[i]) : nullptr;
        all = all && s_MetalClasses[i] != nullptr;
    }
    // One missing class clears the whole table, so GetMetalClass never serves a partial set after
    // a failed lookup.
    if (!all)
        for (const metal::Class*& c : s_MetalClasses)
            c = nullptr;
    return all;
}

const metal::Class* GetMetalClass(MetalClassId id)
{
    return id >= 0 && id < kMetalClassCount ? s_MetalClasses[id] : nullptr;
}

const MetalPluginInterface& GetMetalPluginInterface()
{
    return s_MetalPluginInterface;
}

void RegisterMetalPluginInterface(void (*registerInterfaceSplit)(uint64_t high, uint64_t low, void* table))
{
    if (registerInterfaceSplit == nullptr)
        return;
    metal::AutoreleasePool pool;
    // The table is static, so the registered pointer stays valid after this call. The cast only
    // fits the void* parameter: the object is const and must not be written through it.
    registerInterfaceSplit(kMetalPluginInterfaceHigh, kMetalPluginInterfaceLow,
                           const_cast<MetalPluginInterface*>(&s_MetalPluginInterface));
}
