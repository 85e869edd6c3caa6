// Compute programs, dispatches, random-write targets, and texture copies and
// mip generation through blit encoders.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Callers hold programs as opaque pointers. The cast is unchecked, so the pointer has to come from
// CreateComputeProgram, and null stays null.
MetalComputeProgram* AsCompute(void* program)
{
    return static_cast<MetalComputeProgram*>(program);
}
} // namespace

// The blob is library code followed by a 12-byte tail with the threadgroup size as three 32-bit
// counts. The result is an opaque handle, or null on any failure, and it is released through
// DestroyComputeProgram.
void* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!GetGraphicsCaps().computeShadersSupported || code == nullptr || size < 12)
        return nullptr;
    // Only the part before the tail goes to the compiler: of 1012 bytes, the first 1000 are
    // library code and the counts start at byte 1000.
    metal::Ref<metal::Library> library =
        metal::Ref<metal::Library>::Adopt(CompileMetalLibrary(reinterpret_cast<const char*>(code), size - 12, true));
    if (!library)
    {
        ConsolePrintf("Metal: Failed to create compute library\n");
        return nullptr;
    }
    metal::Ref<metal::Function> function =
        metal::Ref<metal::Function>::Adopt(library->NewFunctionWithName("computeMain"));
    if (!function)
    {
        ConsolePrintf("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    metal::ComputePipelineState* state = m_Caches.GetComputePipelineState(function.Get());
    if (state == nullptr)
        return nullptr;
    uint32_t threads[3];
    // Copying the bytes avoids a misaligned read, since the code before the tail can have any
    // length.
    std::memcpy(threads, code + size - 12, 12);
    const uint64_t total = uint64_t{threads[0]} * threads[1] * threads[2];
    // The limit belongs to the pipeline state, not just the device, so it can be checked only
    // after the state is built. A group of 8 x 8 x 8 counts as 512 threads.
    if (total > state->MaxTotalThreadsPerThreadgroup())
    {
        ConsolePrintf("Metal: Compute shader has %llu threads in a threadgroup which is more than the supported max "
                      "of %u in this device\n",
                      static_cast<unsigned long long>(total), state->MaxTotalThreadsPerThreadgroup());
        return nullptr;
    }
    MetalComputeProgram* program = VELTO_NEW(MetalComputeProgram, kMemGfxDevice);
    program->state = metal::Ref<metal::ComputePipelineState>(state);
    program->threads = {threads[0], threads[1], threads[2]};
    return program;
}

void GfxDeviceMetal::DestroyComputeProgram(void*& program)
{
    MetalComputeProgram* record = AsCompute(program);
    if (record == nullptr)
        return;
    // Forgetting the program before it is freed keeps ApplyComputePipeline and the dispatch calls
    // from following a dangling pointer.
    if (m_CurrentCompute == record)
        m_CurrentCompute = nullptr;
    VELTO_DELETE(record, kMemGfxDevice);
    // The parameter is a reference, so the caller's own handle becomes null and a second call with
    // it does nothing.
    program = nullptr;
}

// This starts the sequence for one dispatch: set the program, bind its constants and resources,
// then dispatch. Each call opens a new compute encoder, so bindings made for an earlier program
// don't carry over.
void GfxDeviceMetal::SetComputeProgram(void* program)
{
    if (program == nullptr || !m_Encoders.commandBuffer)
        return;
    // A Metal command buffer takes one open encoder at a time, so the render pass and the previous
    // compute encoder have to end before the new one is made.
    EndCurrentRenderPass();
    EndComputeEncoder(m_Encoders);
    m_Encoders.computeEncoder =
        metal::Ref<metal::ComputeCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewComputeCommandEncoder());
    ForgetCachedState();
    m_CurrentCompute = AsCompute(program);
    // The new encoder has no pipeline yet. Clearing this makes ApplyComputePipeline set one, even
    // when the same program is set twice in a row.
    m_CurrentComputeState = nullptr;
}

// Sets the pipeline lazily, at the first resource update or dispatch after SetComputeProgram, and
// skips the call while the encoder already has it. False means there is no program or no encoder
// to work with.
bool GfxDeviceMetal::ApplyComputePipeline()
{
    if (m_CurrentCompute == nullptr || !m_Encoders.computeEncoder)
        return false;
    if (m_CurrentCompute->state.Get() != m_CurrentComputeState)
    {
        m_Encoders.computeEncoder->SetComputePipelineState(m_CurrentCompute->state.Get());
        m_CurrentComputeState = m_CurrentCompute->state.Get();
    }
    return true;
}

void GfxDeviceMetal::DispatchComputeProgram(void* program, uint32_t x, uint32_t y, uint32_t z)
{
    MetalComputeProgram* record = AsCompute(program);
    // A dispatch needs the encoder its program was set on: the previous
    // dispatch closed it.
    if (record == nullptr || record != m_CurrentCompute || !ApplyComputePipeline())
        return;
    m_Encoders.computeEncoder->DispatchThreadgroups({x, y, z}, record->threads);
    // The encoder serves a single dispatch. Dropping the program with it makes a second dispatch
    // return early until SetComputeProgram is called again.
    EndComputeEncoder(m_Encoders);
    m_CurrentCompute = nullptr;
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(void* program, int32_t bufferID, uint32_t offset)
{
    MetalComputeProgram* record = AsCompute(program);
    if (record == nullptr || record != m_CurrentCompute || !ApplyComputePipeline())
        return;
    if (ComputeBufferMetal* buffer = FindComputeBuffer(bufferID))
    {
        // The buffer is stamped as used before its native buffer is handed to the encoder.
        buffer->Stamp();
        // Offsets from the caller count from the start of the data, which lies kCounterOffset
        // bytes into the allocation. The sum is 64-bit, so a large offset cannot wrap round.
        const uint64_t at = uint64_t{ComputeBufferMetal::kCounterOffset} + offset;
        if (GetGraphicsCaps().metalHasIndirectDraw)
            m_Encoders.computeEncoder->DispatchThreadgroupsIndirect(buffer->NativeBuffer(), buffer->NativeOffset() + at,
                                                                    record->threads);
        else if (at + 12 <= buffer->AllocatedSize())
        {
            uint32_t groups[3];
            std::memcpy(groups, buffer->Contents() + at, 12);
            m_Encoders.computeEncoder->DispatchThreadgroups({groups[0], groups[1], groups[2]}, record->threads);
        }
    }
    // Reached even when the buffer ID is unknown, so the program and its encoder are used up
    // whether or not anything was dispatched.
    EndComputeEncoder(m_Encoders);
    m_CurrentCompute = nullptr;
}

void GfxDeviceMetal::SetRandomWriteTargetTexture(int32_t index, int32_t textureID)
{
    // The cast turns a negative index into a large value, -1 into 4294967295, so one comparison
    // covers both ends of the range 0 to 7.
    if (static_cast<uint32_t>(index) > 7)
    {
        VELTO_LOG_WARNING("Random write target index out of bounds");
        return;
    }
    // This only grows until ClearRandomWriteTargets resets it: setting index 2 and then index 0
    // leaves it at 2.
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    m_RandomWriteTextures[index] = textureID;
    // A slot holds either a texture or a buffer, so setting one kind clears the other.
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceMetal::SetRandomWriteTargetBuffer(int32_t index, int32_t bufferID)
{
    if (static_cast<uint32_t>(index) > 7)
    {
        VELTO_LOG_WARNING("Random write target index out of bounds");
        return;
    }
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    m_RandomWriteBuffers[index] = bufferID;
    // The mirror of the texture case: the texture that held this slot is dropped.
    m_RandomWriteTextures[index] = 0;
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    std::fill(std::begin(m_RandomWriteTextures), std::end(m_RandomWriteTextures), 0);
    std::fill(std::begin(m_RandomWriteBuffers), std::end(m_RandomWriteBuffers), 0);
    // With -1 as the highest index, a loop from 0 up to it runs no times.
    m_HighestRandomWrite = -1;
}

// Copies a run of slices and mips between two textures. The size and both origins are given for
// the first mip copied, not for mip 0, and are halved for each further level.
void GfxDeviceMetal::CopyTextureCore(metal::Texture* source, metal::Texture* destination, uint32_t sourceSlice,
                                     uint32_t sourceMip, uint32_t destinationSlice, uint32_t destinationMip,
                                     uint32_t slices, uint32_t mips, metal::Origin sourceOrigin,
                                     metal::Origin destinationOrigin, metal::Size size)
{
    if (source == nullptr || destination == nullptr)
        return;
    // The render encoder must end before a blit encoder can open on the same command buffer, and
    // the flag is cleared so that the pass no longer counts as open.
    EndRenderEncoder(m_Encoders);
    m_RenderPassActive = false;
    // Declared at this level because destination may point into it until the last copy is encoded.
    metal::Ref<metal::Texture> view;
    if (source->PixelFormat() != destination->PixelFormat())
    {
        // A view reinterprets the bytes, so it needs pixels of the same size;
        // another size converts with the shader blitter when it can draw into
        // the destination.
        const metal::PixelFormatLayout from = metal::LayoutOfPixelFormat(source->PixelFormat());
        const metal::PixelFormatLayout to = metal::LayoutOfPixelFormat(destination->PixelFormat());
        // Formats match in size when a block has the same bytes and the same dimensions. RGBA8 and
        // R32Float do, with 4 bytes for each 1 x 1 block, while RGBA8 and RGBA16Float don't, at 4
        // against 8 bytes.
        const bool sameSize =
            from.bytes == to.bytes && from.blockWidth == to.blockWidth && from.blockHeight == to.blockHeight;
        if (IsMetalPixelFormatViewCompatible(destination->PixelFormat()) ||
            (!sameSize && IsMetalPixelFormatRenderable(destination->PixelFormat())))
        {
            // Converting copies draw whole levels with the shader blitter.
            if (!m_CopyBlitter.PrepareForTarget(destination))
                return;
            for (uint32_t i = 0; i < slices; ++i)
                for (uint32_t j = 0; j < mips; ++j)
                    m_CopyBlitter.Blit(*this, source, sourceSlice + i, sourceMip + j, destinationSlice + i,
                                       destinationMip + j);
            return;
        }
        // Otherwise the bytes are copied through a view of the destination in the source's format.
        if (sameSize)
            view = metal::Ref<metal::Texture>::Adopt(destination->NewTextureView(source->PixelFormat()));
        if (!view)
        {
            ConsolePrintf("Metal: Copy from pixel format %u to %u is not supported\n", source->PixelFormat(),
                          destination->PixelFormat());
            return;
        }
        // From here both textures report the same pixel format, which a blit copy between textures
        // requires.
        destination = view.Get();
    }
    if (!m_Encoders.commandBuffer)
        return;
    const uint32_t block = metal::LayoutOfPixelFormat(source->PixelFormat()).blockWidth;
    metal::Ref<metal::BlitCommandEncoder> blit =
        metal::Ref<metal::BlitCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewBlitCommandEncoder());
    if (!blit)
        return;
    for (uint32_t i = 0; i < slices; ++i)
        for (uint32_t j = 0; j < mips; ++j)
        {
            // Shifting alone would reach zero on long, narrow textures. For an uncompressed 256 x
            // 64 level, j = 7 gives 2 x 0, and the lower limit turns that into 2 x 1.
            const metal::Size levelSize{std::max(size.width >> j, block), std::max(size.height >> j, block),
                                        std::max(size.depth >> j, 1u)};
            blit->CopyFromTexture(source, sourceSlice + i, sourceMip + j,
                                  {sourceOrigin.x >> j, sourceOrigin.y >> j, sourceOrigin.z >> j}, levelSize,
                                  destination, destinationSlice + i, destinationMip + j,
                                  {destinationOrigin.x >> j, destinationOrigin.y >> j, destinationOrigin.z >> j});
        }
    blit->EndEncoding();
}

// Looks up both textures and works out how much they have in common. The destination may point
// into the view held by the pair, so the pair has to stay alive until the copy is encoded.
TexturePair GfxDeviceMetal::ResolveTexturePair(int32_t source, int32_t destination, bool forceView)
{
    TexturePair pair;
    pair.source = GetMetalTexture(source);
    pair.destination = GetMetalTexture(destination);
    if (pair.source == nullptr || pair.destination == nullptr)
        return pair;
    metal::Texture* from = pair.source;
    // A cube counts its six faces as slices and a 2D array its elements; other types count as one.
    const uint32_t slices = from->TextureType() == metal::kTextureTypeCube      ? 6
                            : from->TextureType() == metal::kTextureType2DArray ? from->ArrayLength()
                                                                                : 1;
    // The smaller count wins on both axes: an array of 10 slices with 9 mips copied into one of 4
    // slices with 5 mips gives 4 slices and 5 mips.
    pair.slices = std::min(slices, pair.destination->SliceCount());
    pair.mips = std::min(from->MipmapLevelCount(), pair.destination->MipmapLevelCount());
    // Replacing the destination by a view in the source's format makes the formats equal, so
    // CopyTextureCore skips its conversion branch. Without forceView a difference in format is
    // left for CopyTextureCore to settle.
    if (forceView && from->PixelFormat() != pair.destination->PixelFormat())
    {
        pair.view = metal::Ref<metal::Texture>::Adopt(pair.destination->NewTextureView(from->PixelFormat()));
        if (!pair.view)
        {
            // Pixels of another size: the blitter draws whole levels only, so
            // a region cannot convert.
            ConsolePrintf("Metal: Copy from pixel format %u to %u is not supported\n", from->PixelFormat(),
                          pair.destination->PixelFormat());
            return pair;
        }
        pair.destination = pair.view.Get();
    }
    // Set last, so that callers can tell a usable pair from one that stopped at a missing texture
    // or a refused view.
    pair.valid = true;
    return pair;
}

void GfxDeviceMetal::CopyTexture(int32_t source, int32_t destination)
{
    const TexturePair pair = ResolveTexturePair(source, destination, false);
    if (!pair.valid)
        return;
    // The size is that of the source's top level, matching the first mip of 0, and CopyTextureCore
    // derives the lower levels from it.
    CopyTextureCore(pair.source, pair.destination, 0, 0, 0, 0, pair.slices, pair.mips, {}, {},
                    {pair.source->Width(), pair.source->Height(), pair.source->Depth()});
}

void GfxDeviceMetal::CopyTextureSlice(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t destination,
                                      int32_t destinationElement, int32_t destinationMip)
{
    // Negative values are refused before the casts below, which would turn them into huge unsigned
    // indices.
    if (sourceElement < 0 || sourceMip < 0 || destinationElement < 0 || destinationMip < 0)
        return;
    const TexturePair pair = ResolveTexturePair(source, destination, false);
    if (!pair.valid)
        return;
    metal::Texture* from = pair.source;
    // One slice and one mip are copied, so the counts in the pair go unused. Width and height are
    // those of the chosen level: mip 2 of a 256 x 128 texture gives 64 x 32.
    CopyTextureCore(from, pair.destination, static_cast<uint32_t>(sourceElement), static_cast<uint32_t>(sourceMip),
                    static_cast<uint32_t>(destinationElement), static_cast<uint32_t>(destinationMip), 1, 1, {}, {},
                    {from->LevelWidth(static_cast<uint32_t>(sourceMip)),
                     from->LevelHeight(static_cast<uint32_t>(sourceMip)), from->Depth()});
}

void GfxDeviceMetal::GenerateMips(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* record = AsMetal(surface);
    if (record == nullptr || record->texture == nullptr || (surface->flags & 0x2) == 0 || !m_Encoders.commandBuffer)
        return;
    // Mipmaps are generated by a blit encoder, which cannot open while the render encoder is still
    // recording.
    EndRenderEncoder(m_Encoders);
    metal::Ref<metal::BlitCommandEncoder> blit =
        metal::Ref<metal::BlitCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewBlitCommandEncoder());
    if (blit)
    {
        blit->GenerateMipmaps(record->texture);
        blit->EndEncoding();
    }
    // The render encoder was ended above even if no blit encoder could be made, so the pass is
    // marked inactive in both cases.
    m_RenderPassActive = false;
}

void GfxDeviceMetal::CopyTextureRegion(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                       int32_t sourceY, int32_t width, int32_t height, int32_t destination,
                                       int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                                       int32_t destinationY)
{
    // An empty region is refused as well as a negative one. Past this check every cast to unsigned
    // keeps its value.
    if (sourceElement < 0 || sourceMip < 0 || destinationElement < 0 || destinationMip < 0 || sourceX < 0 ||
        sourceY < 0 || destinationX < 0 || destinationY < 0 || width <= 0 || height <= 0)
        return;
    // Another pixel format of the same size is copied through a view of the
    // destination in the source's format, so the blit encoder always serves.
    const TexturePair pair = ResolveTexturePair(source, destination, true);
    if (!pair.valid)
        return;
    CopyTextureCore(pair.source, pair.destination, static_cast<uint32_t>(sourceElement),
                    static_cast<uint32_t>(sourceMip), static_cast<uint32_t>(destinationElement),
                    static_cast<uint32_t>(destinationMip), 1, 1,
                    {static_cast<uint32_t>(sourceX), static_cast<uint32_t>(sourceY), 0},
                    {static_cast<uint32_t>(destinationX), static_cast<uint32_t>(destinationY), 0},
                    {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1});
}

// The source is the depth surface of the active setup; the first argument is ignored.
void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    RenderSurfaceMetal* depth = AsMetal(m_ActiveSetup.depth);
    RenderSurfaceMetal* target = AsMetal(destination);
    if (depth == nullptr || depth->texture == nullptr || target == nullptr || target->texture == nullptr ||
        !m_Encoders.commandBuffer)
        return;
    EndRenderEncoder(m_Encoders);
    // Only the area both textures share is copied, from the origin: 1920 x 1080 into 1024 x 1024
    // copies 1024 x 1024.
    const uint32_t w = std::min(depth->texture->Width(), target->texture->Width());
    const uint32_t h = std::min(depth->texture->Height(), target->texture->Height());
    metal::Ref<metal::BlitCommandEncoder> blit =
        metal::Ref<metal::BlitCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewBlitCommandEncoder());
    // A blit copy does not convert, so depth in a different pixel format is left uncopied.
    if (blit && depth->texture->PixelFormat() == target->texture->PixelFormat())
        blit->CopyFromTexture(depth->texture, 0, 0, {}, {w, h, 1}, target->texture, 0, 0, {});
    // Metal requires an encoder to be ended before it is released, so this runs even when nothing
    // was copied.
    if (blit)
        blit->EndEncoding();
    m_RenderPassActive = false;
}

void GfxDeviceMetal::BindComputeBufferToComputeStage(int32_t id, int32_t index, bool writable)
{
    ComputeBufferMetal* buffer = FindComputeBuffer(id);
    metal::ComputeCommandEncoder* encoder = m_Encoders.computeEncoder.Get();
    // Metal has 31 buffer slots in a stage, numbered 0 to 30.
    if (buffer == nullptr || encoder == nullptr || index < 0 || index >= 31)
        return;
    buffer->Stamp();
    // The binding starts at the allocation's own offset, where the counter is, and not at the data
    // behind it.
    encoder->SetBuffer(buffer->NativeBuffer(), buffer->NativeOffset(), static_cast<uint32_t>(index));
    if (writable)
    {
        buffer->gpuWritten = true;
        // Keeping the command buffer that writes the data records which GPU work a later reader
        // depends on.
        buffer->lastWriter = m_Encoders.commandBuffer;
    }
    // A kernel can change the counter even through a binding that isn't marked writable, so such a
    // buffer counts as written each time, with its own record of the writer.
    if (buffer->HasCounter())
    {
        buffer->gpuWritten = true;
        buffer->counterWriter = m_Encoders.commandBuffer;
    }
}

// An ID stands for a size only. No GPU memory is taken here; UpdateComputeConstantBuffers gets a
// ring block whenever the data is bound.
void GfxDeviceMetal::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, int32_t* outIDs)
{
    for (int32_t i = 0; outIDs != nullptr && i < count; ++i)
    {
        // Without a size list the buffers still get IDs, with size 0, and updates skip them.
        const uint32_t size = sizes != nullptr ? sizes[i] : 0;
        // The ring lays a block out with int32 offsets: larger buffers get no ID.
        if (size > static_cast<uint32_t>(ConstantRing::kAllocationGranule) * 64)
        {
            outIDs[i] = 0;
            continue;
        }
        // Counting up before use makes the ID that follows a value of 0 equal to 1, which keeps it
        // apart from the 0 that marks a refused buffer.
        outIDs[i] = ++m_LastComputeConstantID;
        m_ComputeConstantSizes[outIDs[i]] = size;
    }
}

void GfxDeviceMetal::DestroyComputeConstantBuffers(int32_t count, int32_t* ids)
{
    for (int32_t i = 0; ids != nullptr && i < count; ++i)
    {
        // Erasing an ID that isn't in the map does nothing, so entries already set to 0 can be
        // passed again.
        m_ComputeConstantSizes.erase(ids[i]);
        ids[i] = 0;
    }
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(int32_t count, int32_t* ids, uint32_t, const uint8_t* data)
{
    metal::ComputeCommandEncoder* encoder = m_Encoders.computeEncoder.Get();
    if (encoder == nullptr || ids == nullptr || data == nullptr || count <= 0)
        return;
    // The data holds every buffer's bytes back to back in the order given. A
    // new ring block is made each time, so each buffer is copied, changed or not.
    const int32_t entries = std::min(count, ConstantRing::kBindIndices);
    uint32_t sizes[ConstantRing::kBindIndices] = {};
    bool any = false;
    for (int32_t i = 0; i < entries; ++i)
    {
        auto found = m_ComputeConstantSizes.find(ids[i]);
        // An unknown ID gets size 0 and takes no bytes from the data. Sizes 64, unknown and 32
        // read from offsets 0, none and 64.
        sizes[i] = found != m_ComputeConstantSizes.end() ? found->second : 0;
        any = any || found != m_ComputeConstantSizes.end();
    }
    if (!any)
        return;
    // All sizes are announced before any block is written, because the ring has to lay them out
    // together before BufferData can return addresses.
    m_ConstantRing.BeginLayout();
    for (int32_t i = 0; i < entries; ++i)
        if (sizes[i] != 0)
            m_ConstantRing.AddBuffer(0, static_cast<int32_t>(sizes[i]), i);
    m_ConstantRing.EndLayout();
    size_t offset = 0;
    for (int32_t i = 0; i < entries; ++i)
    {
        if (sizes[i] == 0)
            continue;
        uint8_t* block = m_ConstantRing.BufferData(0, i);
        if (block == nullptr)
            return;
        std::memcpy(block, data + offset, sizes[i]);
        // The offset moves by the registered size without padding, so the caller has to pack the
        // data by the sizes given at creation.
        offset += sizes[i];
        m_ConstantRing.Bind(0, i,
                            [encoder](int32_t, metal::Buffer* buffer, uint32_t at, int32_t index)
                            { encoder->SetBuffer(buffer, at, static_cast<uint32_t>(index)); });
    }
}

void GfxDeviceMetal::UpdateComputeResources(int32_t textureCount, const int32_t* textures, int32_t bufferCount,
                                            const int32_t* buffers)
{
    // Needs a program set by SetComputeProgram and its encoder still open; otherwise nothing is
    // bound.
    if (!ApplyComputePipeline())
        return;
    // Resources bind at their place in the lists. Which buffers a kernel
    // writes is not passed here, so every buffer counts as written: a CPU read
    // afterwards waits for the dispatch rather than reading stale data.
    for (int32_t i = 0; textures != nullptr && i < textureCount && i < 31; ++i)
        if (textures[i] != 0)
        {
            const TextureBinding binding{textures[i], i, i};
            SetTextures(0, 1, &binding);
        }
    for (int32_t i = 0; buffers != nullptr && i < bufferCount && i < 31; ++i)
        BindComputeBufferToComputeStage(buffers[i], i, true);
}

// Copies the 4-byte counter of one buffer into the data of another on the GPU, so the CPU doesn't
// have to wait for the count.
void GfxDeviceMetal::CopyComputeBufferCount(int32_t source, int32_t destination, uint32_t destinationOffset)
{
    ComputeBufferMetal* from = FindComputeBuffer(source);
    ComputeBufferMetal* to = FindComputeBuffer(destination);
    if (from == nullptr || to == nullptr || !m_Encoders.commandBuffer ||
        uint64_t{ComputeBufferMetal::kCounterOffset} + destinationOffset + 4 > to->AllocatedSize())
        return;
    EndCurrentRenderPass();
    // Both kinds of encoder are closed first, as either could still be open and would block the
    // blit encoder.
    EndComputeEncoder(m_Encoders);
    metal::Ref<metal::BlitCommandEncoder> blit =
        metal::Ref<metal::BlitCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewBlitCommandEncoder());
    if (!blit)
        return;
    // The counter is read from the very start of the source, while the target skips its own
    // counter area: offset 0 writes the first 4 bytes of its data.
    blit->CopyFromBuffer(from->NativeBuffer(), from->NativeOffset(), to->NativeBuffer(),
                         to->NativeOffset() + ComputeBufferMetal::kCounterOffset + destinationOffset, 4);
    blit->EndEncoding();
    // Marks the target as changed by this command buffer, just as a writable binding does.
    to->gpuWritten = true;
    to->lastWriter = m_Encoders.commandBuffer;
}
