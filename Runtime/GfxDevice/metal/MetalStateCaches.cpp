/*
 * Translates the engine's blend, compare, stencil and vertex channel values into Metal's numbers
 * and builds pipeline and depth-stencil states from them. The three getters share one path: look
 * the key up, return a hit, otherwise fill a descriptor, ask the device for the state and store
 * the result. The caches own the states; callers get a borrowed pointer, valid until ForgetProgram
 * or Clear drops the entry. A vertex declaration is a copy of a channel layout whose address goes
 * into the render pipeline key.
 */
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalEncoders.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Metal vertex formats by the framework's numbers.
enum : uint32_t
{
    // The runs for signed bytes, halves and floats are consecutive, because MetalVertexFormat
    // finds a format by adding the dimension to the first of its run.
    kVertexFormatInvalid = 0,
    kVertexFormatChar2Normalized = 10,
    kVertexFormatChar3Normalized = 11,
    kVertexFormatChar4Normalized = 12,
    kVertexFormatUChar4Normalized = 9,
    kVertexFormatHalf2 = 25,
    kVertexFormatHalf3 = 26,
    kVertexFormatHalf4 = 27,
    kVertexFormatFloat = 28,
    kVertexFormatFloat2 = 29,
    kVertexFormatFloat3 = 30,
    kVertexFormatFloat4 = 31,
};

// The default channel: stream 4, offset 0, float, dimension 4.
constexpr ChannelInfo kDefaultChannel = {4, 0, 0, 4};
// One past the four streams that have a stride in the key, so it indexes the fifth flag of
// streamUsed.
constexpr int32_t kDefaultStream = 4;
} // namespace

// The result travels as an opaque VertexDeclaration pointer. This cast and the one in
// FromDeclaration must stay a matching pair, and DestroyVertexDeclaration must free with the same
// memory label.
VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    VertexDeclarationMetal* declaration = VELTO_NEW(VertexDeclarationMetal, kMemGfxDevice);
    declaration->layout = layout;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VELTO_DELETE(reinterpret_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
}

// The engine's order differs from Metal's: factor 5 (source alpha) gives 4 and factor 10 (one
// minus source alpha) gives 5. A value of 11 or more gives zero, which drops its term from the
// blend.
uint32_t MetalBlendFactor(uint8_t factor)
{
    // zero, one, destination colour, source colour, one minus destination
    // colour, source alpha, one minus source colour, destination alpha, one
    // minus destination alpha, source alpha saturated, one minus source alpha.
    static const uint32_t kFactors[] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
    return factor < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[factor] : 0;
}

uint32_t MetalBlendOperation(uint8_t operation)
{
    // add, subtract, reverse subtract, min, max; everything above is add.
    static const uint32_t kOperations[] = {0, 1, 2, 3, 4};
    return operation < 5 ? kOperations[operation] : 0;
}

// Stencil compares keep their direction, unlike depth compares. 0 maps to always here, but
// GetDepthStencilState takes 0 as "no settings for this face" and does not ask.
uint32_t MetalStencilCompare(uint8_t compare)
{
    static const uint32_t kCompare[] = {kMetalCompareAlways,   kMetalCompareNever,        kMetalCompareLess,
                                        kMetalCompareEqual,    kMetalCompareLessEqual,    kMetalCompareGreater,
                                        kMetalCompareNotEqual, kMetalCompareGreaterEqual, kMetalCompareAlways};
    return compare < 9 ? kCompare[compare] : kMetalCompareAlways;
}

// Less and greater trade places: engine value 4, less or equal, becomes greater or equal, so the
// nearer fragment with its larger depth passes. Equal, not equal, never and always are the same in
// both directions.
uint32_t MetalDepthCompare(uint8_t compare)
{
    static const uint32_t kCompare[] = {kMetalCompareAlways,   kMetalCompareNever,        kMetalCompareGreater,
                                        kMetalCompareEqual,    kMetalCompareGreaterEqual, kMetalCompareLess,
                                        kMetalCompareNotEqual, kMetalCompareLessEqual,    kMetalCompareAlways};
    return compare < 9 ? kCompare[compare] : kMetalCompareAlways;
}

uint32_t MetalStencilOperation(uint8_t operation)
{
    // keep, zero, replace, increment clamp, decrement clamp, invert, increment wrap, decrement wrap, keep.
    static const uint32_t kOperations[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    // Out of range falls back to keep, so an unknown value leaves the stencil buffer as it is.
    return operation < 9 ? kOperations[operation] : 0;
}

// Three floats give 28 + 3 - 1 = 30 and four signed bytes give 10 + 4 - 2 = 12. Halves and signed
// bytes start at two components, so dimension 1 gives the invalid format there.
uint32_t MetalVertexFormat(uint8_t format, uint8_t dimension)
{
    switch (format)
    {
    case 0: // 32-bit float
        return dimension >= 1 && dimension <= 4 ? kVertexFormatFloat + dimension - 1 : kVertexFormatInvalid;
    case 1: // 16-bit float
        return dimension >= 2 && dimension <= 4 ? kVertexFormatHalf2 + dimension - 2 : kVertexFormatInvalid;
    case 2: // four normalised unsigned bytes
        return kVertexFormatUChar4Normalized;
    case 3: // signed normalised bytes (SNorm8)
        return dimension >= 2 && dimension <= 4 ? kVertexFormatChar2Normalized + dimension - 2 : kVertexFormatInvalid;
    default:
        return kVertexFormatInvalid;
    }
}

// The attribute map is not part of the key, so it must be the same on each call with the same
// vertex program. Programs, declaration and blend state are compared by address, not content, so
// they must not change while an entry names them. A missing program, device or descriptor returns
// null without storing it, and the key is tried again next time.
metal::RenderPipelineState* MetalStateCaches::GetRenderPipelineState(const RenderPipelineKey& key,
                                                                     const int32_t* attributeForChannel)
{
    auto found = m_RenderPipelines.find(key);
    if (found != m_RenderPipelines.end())
        return found->second.Get();
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr)
        return nullptr;
    metal::Device* device = GetMetalGlobals().device.Get();
    metal::Ref<metal::RenderPipelineDescriptor> desc =
        NewMetalDescriptor<metal::RenderPipelineDescriptor>(kMetalClassRenderPipelineDescriptor);
    metal::Ref<metal::VertexDescriptor> vertex =
        NewMetalDescriptor<metal::VertexDescriptor>(kMetalClassVertexDescriptor);
    if (device == nullptr || !desc || !vertex)
        return nullptr;

    desc->depthAttachmentPixelFormat = static_cast<uint32_t>(key.depthFormat);
    desc->stencilAttachmentPixelFormat = static_cast<uint32_t>(key.stencilFormat);
    desc->sampleCount = static_cast<uint32_t>(key.sampleCount);
    // The flag of value 2 asks for alpha to coverage, which is left off for single-sampled
    // targets.
    desc->alphaToCoverageEnabled = key.sampleCount > 1 && key.blend != nullptr && (key.blend->flags & 2) != 0;
    for (int32_t i = 0; i < key.colorCount && i < 8; ++i)
    {
        metal::RenderPipelineColorAttachment& attachment = desc->colorAttachments[i];
        attachment.pixelFormat = static_cast<uint32_t>(key.colorFormats[i]);
        if (key.blend == nullptr || attachment.pixelFormat == 0)
            continue;
        // The flag of value 1 gives each attachment its own blend entry; without it entry 0 serves
        // all of them.
        const BlendTargetDesc& entry = key.blend->targets[(key.blend->flags & 1) != 0 ? i : 0];
        // Source times one plus destination times zero under a full write mask is a plain
        // overwrite, so blending stays off and the remaining fields keep their defaults. With a
        // write mask of 7 the same factors do not count as opaque, because the mask has to be set
        // below.
        const bool opaque = entry.srcColor == 1 && entry.dstColor == 0 && entry.srcAlpha == 1 && entry.dstAlpha == 0 &&
                            entry.colorOp == 0 && entry.alphaOp == 0 && entry.writeMask == 15;
        attachment.blendingEnabled = !opaque;
        if (opaque)
            continue;
        attachment.rgbBlendOperation = MetalBlendOperation(entry.colorOp);
        attachment.alphaBlendOperation = MetalBlendOperation(entry.alphaOp);
        attachment.sourceRGBBlendFactor = MetalBlendFactor(entry.srcColor);
        attachment.destinationRGBBlendFactor = MetalBlendFactor(entry.dstColor);
        attachment.sourceAlphaBlendFactor = MetalBlendFactor(entry.srcAlpha);
        attachment.destinationAlphaBlendFactor = MetalBlendFactor(entry.dstAlpha);
        attachment.writeMask = entry.writeMask;
    }
    desc->vertexFunction = metal::Ref<metal::Function>(key.vertexProgram->Function());
    desc->fragmentFunction = metal::Ref<metal::Function>(key.fragmentProgram->Function());
    desc->label = key.fragmentProgram->Name();

    bool streamUsed[5] = {};
    // The loop ends after the highest bit set: a mask of 5 visits channels 0, 1 and 2 and skips 1.
    for (int32_t i = 0; i < kChannelCount && (1 << i) <= key.channelMask; ++i)
    {
        if ((key.channelMask & (1 << i)) == 0)
            continue;
        ChannelInfo channel = key.declaration != nullptr ? key.declaration->layout.channels[i] : ChannelInfo{};
        // A channel in the mask that the declaration leaves empty reads from the default stream,
        // so its attribute still has a source.
        if (channel.dimension == 0)
            channel = kDefaultChannel;
        const int32_t attribute = attributeForChannel != nullptr ? attributeForChannel[i] : i;
        // Metal has 31 vertex attributes and 31 buffer slots, hence the bounds here and below. A
        // skipped channel does not mark its stream as used.
        if (attribute < 0 || attribute >= 31 || channel.stream > kDefaultStream)
            continue;
        // With firstStreamIndex 3, stream 1 lands in slot 4 and the default stream in slot 7.
        const int32_t bufferIndex = key.firstStreamIndex + channel.stream;
        if (bufferIndex >= 31)
            continue;
        vertex->attributes[attribute] = {MetalVertexFormat(channel.format, channel.dimension), channel.offset,
                                         static_cast<uint32_t>(bufferIndex)};
        streamUsed[channel.stream] = true;
    }
    // Only streams that some attribute reads get a layout, stepping once per vertex.
    for (int32_t stream = 0; stream < 4; ++stream)
        if (streamUsed[stream] && key.streamStrides[stream] != 0 && key.firstStreamIndex + stream < 31)
            vertex->layouts[key.firstStreamIndex + stream] = {key.streamStrides[stream], 1, 1};
    if (streamUsed[kDefaultStream] && key.firstStreamIndex + kDefaultStream < 31)
        vertex->layouts[key.firstStreamIndex + kDefaultStream] = {16, 0, 0}; // constant step: four floats 1.0
    desc->vertexDescriptor = vertex;

    metal::Error error;
    metal::Ref<metal::RenderPipelineState> state =
        metal::Ref<metal::RenderPipelineState>::Adopt(device->NewRenderPipelineState(*desc, &error));
    if (!state)
    {
        const std::string text = "Metal: Error creating pipeline state (" + key.vertexProgram->Name() +
                                 "): " + error.description + "\n" + "";
        ConsolePrintf("%s", text.c_str());
    }
    // The map's reference keeps the state alive once the local one goes, so the raw pointer stays
    // good. After a failed creation only ForgetProgram or Clear lets the key be tried again.
    m_RenderPipelines.emplace(key, state);
    return state.Get();
}

metal::ComputePipelineState* MetalStateCaches::GetComputePipelineState(metal::Function* function)
{
    auto found = m_ComputePipelines.find(function);
    if (found != m_ComputePipelines.end())
        return found->second.Get();
    metal::Device* device = GetMetalGlobals().device.Get();
    if (device == nullptr || function == nullptr)
        return nullptr;
    metal::Error error;
    metal::Ref<metal::ComputePipelineState> state =
        metal::Ref<metal::ComputePipelineState>::Adopt(device->NewComputePipelineState(function, &error));
    if (!state)
    {
        const std::string text = "Metal: Error creating compute pipeline state: " + error.description + "\n";
        ConsolePrintf("%s", text.c_str());
    }
    // Without this reference a new function could reuse a freed one's address and find the old
    // state. Clear gives it back.
    function->Retain(); // the cache keeps its key alive
    m_ComputePipelines.emplace(function, state);
    return state.Get();
}

// swapsStencilFaces is not part of the key, so it must be the same on every call to one cache: the
// first value is baked into the entry. Depth and stencil descriptions are keyed by address, like
// the blend state of a pipeline.
metal::DepthStencilState* MetalStateCaches::GetDepthStencilState(const DepthStencilKey& key, bool swapsStencilFaces)
{
    auto found = m_DepthStencil.find(key);
    if (found != m_DepthStencil.end())
        return found->second.Get();
    metal::Device* device = GetMetalGlobals().device.Get();
    metal::Ref<metal::DepthStencilDescriptor> desc =
        NewMetalDescriptor<metal::DepthStencilDescriptor>(kMetalClassDepthStencilDescriptor);
    if (device == nullptr || !desc)
        return nullptr;
    metal::StencilDescriptor front, back;
    bool hasFront = false, hasBack = false;
    if (key.stencil != nullptr && key.hasStencil != 0)
    {
        const StencilStateDesc& s = *key.stencil;
        // A compare of 0 leaves the face at its default descriptor. One face with settings is
        // enough to enable the stencil test.
        if (s.frontCompare != 0)
        {
            front = {MetalStencilCompare(s.frontCompare),
                     MetalStencilOperation(s.frontFail),
                     MetalStencilOperation(s.frontDepthFail),
                     MetalStencilOperation(s.frontPass),
                     s.readMask,
                     s.writeMask};
            hasFront = true;
        }
        if (s.backCompare != 0)
        {
            back = {MetalStencilCompare(s.backCompare),
                    MetalStencilOperation(s.backFail),
                    MetalStencilOperation(s.backDepthFail),
                    MetalStencilOperation(s.backPass),
                    s.readMask,
                    s.writeMask};
            hasBack = true;
        }
    }
    desc->depthCompareFunction = key.depth != nullptr ? MetalDepthCompare(key.depth->compare) : kMetalCompareAlways;
    desc->depthWriteEnabled = key.hasDepth != 0 && key.depth != nullptr && key.depth->write;
    desc->stencilEnabled = hasFront || hasBack;
    // A flipped projection reverses the winding on screen, so the front settings must go to the
    // back face and the other way round.
    const bool swap = swapsStencilFaces && key.flipProjection != 0;
    desc->frontFaceStencil = swap ? back : front;
    desc->backFaceStencil = swap ? front : back;
    char label[32];
    // Numbered by the count before the insert, so the first state is DepthState_#0.
    std::snprintf(label, sizeof(label), "DepthState_#%i", static_cast<int>(m_DepthStencil.size()));
    desc->label = label;
    metal::Ref<metal::DepthStencilState> state =
        metal::Ref<metal::DepthStencilState>::Adopt(device->NewDepthStencilState(*desc));
    m_DepthStencil.emplace(key, state);
    return state.Get();
}

// Must run before the program goes away: keys hold bare addresses, and a later program at the same
// address could find the old pipeline. The whole map is walked because the program may sit in
// either slot.
void MetalStateCaches::ForgetProgram(const GpuProgramMetal* program)
{
    for (auto it = m_RenderPipelines.begin(); it != m_RenderPipelines.end();)
    {
        // erase returns the following entry, so the iterator is advanced only when nothing was
        // erased.
        if (it->first.vertexProgram == program || it->first.fragmentProgram == program)
            it = m_RenderPipelines.erase(it);
        else
            ++it;
    }
}

// Releases the functions retained as compute keys before the map forgets them. The caches stay
// usable, and a second call finds nothing to release.
void MetalStateCaches::Clear()
{
    m_RenderPipelines.clear();
    for (auto& entry : m_ComputePipelines)
        entry.first->Release();
    m_ComputePipelines.clear();
    m_DepthStencil.clear();
}
