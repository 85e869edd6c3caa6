#pragma once
// The command buffer and encoders the Metal device records a frame into, the
// framework's descriptor classes found by name, and the interface table native
// rendering plug-ins use to encode into the engine's command buffer.
//
// One encoder state per device, owned by the device's thread: at most one
// render encoder and one compute encoder are open, on the current command
// buffer. Command buffers are enqueued as soon as they begin, so they run in
// the order they were begun.
#include <cstdint>

#include "Platform/metal/Metal.h"

struct RenderSurfaceBase;

struct MetalEncoderState
{
    metal::Ref<metal::CommandBuffer> commandBuffer;
    metal::Ref<metal::RenderCommandEncoder> renderEncoder;
    metal::Ref<metal::ComputeCommandEncoder> computeEncoder;
    metal::Ref<metal::RenderPassDescriptor> passDescriptor;
};

// A new command buffer from the device's command queue (none without a queue).
void BeginCommandBuffer(MetalEncoderState& state);
// Ends an open compute encoder, commits, optionally waits, and drops the buffer.
void CommitCommandBuffer(MetalEncoderState& state, bool wait);
void EndComputeEncoder(MetalEncoderState& state);
void BeginRenderEncoder(MetalEncoderState& state, metal::RenderPassDescriptor* descriptor);
void EndRenderEncoder(MetalEncoderState& state);
metal::ComputeCommandEncoder* GetCurrentComputeEncoder(MetalEncoderState& state);
// The one way buffers reach a render encoder: stage 1 binds a vertex-stage
// buffer, every other stage a fragment-stage buffer (one full bind per call).
void BindBuffer(int32_t stage, metal::RenderCommandEncoder* encoder, metal::Buffer* buffer, size_t offset,
                uint32_t index);

enum MetalClassId : int32_t
{
    kMetalClassDepthStencilDescriptor,
    kMetalClassStencilDescriptor,
    kMetalClassRenderPipelineDescriptor,
    kMetalClassComputePipelineDescriptor,
    kMetalClassRenderPipelineColorAttachmentDescriptor,
    kMetalClassRenderPassDescriptor,
    kMetalClassRenderPassAttachmentDescriptor,
    kMetalClassRenderPassColorAttachmentDescriptor,
    kMetalClassRenderPassDepthAttachmentDescriptor,
    kMetalClassRenderPassStencilAttachmentDescriptor,
    kMetalClassSamplerDescriptor,
    kMetalClassVertexDescriptor,
    kMetalClassVertexAttributeDescriptor,
    kMetalClassVertexBufferLayoutDescriptor,
    kMetalClassTextureDescriptor,
    kMetalClassCompileOptions,
    kMetalClassCount
};

// Looks the sixteen descriptor classes up in the bundle; false (and every
// class null) without a bundle or when one is missing.
bool LookUpMetalClasses(metal::Bundle* bundle);
const metal::Class* GetMetalClass(MetalClassId id);
// A new descriptor of the class (owned by the caller), or null before the lookup.
template <typename T>
metal::Ref<T> NewMetalDescriptor(MetalClassId id)
{
    const metal::Class* c = GetMetalClass(id);
    return c != nullptr ? metal::Ref<T>::Adopt(static_cast<T*>(c->New())) : metal::Ref<T>();
}

// The plug-in interface: nine accessors in this order. Objects come back
// autoreleased, without passing ownership; callers must be on the device's thread.
struct MetalPluginInterface
{
    metal::Bundle* (*GetMetalBundle)();
    metal::Device* (*GetMetalDevice)();
    metal::CommandBuffer* (*GetCurrentCommandBuffer)();
    metal::RenderCommandEncoder* (*GetCurrentRenderEncoder)();
    void (*EndCurrentRenderPass)();
    RenderSurfaceBase* (*GetRenderSurfaceForBuffer)(RenderSurfaceBase* surface);
    metal::Texture* (*GetSurfaceTexture)(RenderSurfaceBase* surface);
    metal::Texture* (*GetSurfaceResolveTexture)(RenderSurfaceBase* surface);
    metal::Texture* (*GetSurfaceStencilTexture)(RenderSurfaceBase* surface);
};
static_assert(sizeof(MetalPluginInterface) == 9 * sizeof(void*));

inline constexpr uint64_t kMetalPluginInterfaceHigh = 0x992C8EAEA95811E5ull;
inline constexpr uint64_t kMetalPluginInterfaceLow = 0x9A62C4B5B9876117ull;

const MetalPluginInterface& GetMetalPluginInterface();
// Registers the table under its identifier through the plug-in registry's
// split registration (the engine services module owns the registry).
void RegisterMetalPluginInterface(void (*registerInterfaceSplit)(uint64_t high, uint64_t low, void* table));
