// Clearing inside an open render pass: a full-target quad on the far plane,
// drawn with the built-in clear shader, so depth always clears to far and
// stencil to 0 whatever values the caller passed.
#include <array>
#include <cstring>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// The Globals struct fixes the layout of the 128 bytes that ClearWithShader fills: the object
// matrix takes bytes 0 to 63 and the projection bytes 64 to 127. Both function names are looked up
// by string when a pipeline is built, so a rename has to be made there too. The six vertices share
// one colour, so the fragment stage returns the same value across the quad.
const char kClearShaderSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Globals { float4x4 velto_ObjectToWorld; float4x4 velto_MatrixVP; };\n"
    "struct ClearIn { float4 position [[attribute(0)]]; half4 color [[attribute(1)]]; };\n"
    "struct ClearOut { float4 position [[position]]; half4 color; };\n"
    "vertex ClearOut mtlClearVertexShader(ClearIn in [[stage_in]], constant Globals& g [[buffer(0)]])\n"
    "{ ClearOut o; o.position = g.velto_MatrixVP * (g.velto_ObjectToWorld * in.position); o.color = in.color;"
    " return o; }\n"
    "fragment half4 mtlClearFragmentShader(ClearOut in [[stage_in]]) { return in.color; }\n";

// Eight floats make 32 bytes, so the six vertices of one clear take 192 bytes of scratch memory.
struct ClearVertex
{
    float position[4];
    float color[4];
};

// Column-major unit orthographic projection: x and y 0..1, near -1, far 100,
// into the reversed clip depth of this device (near 1, far 0).
void UnitOrthoReversed(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    const float nearPlane = -1.0f, farPlane = 100.0f;
    // Scale 2 and offset -1 map the unit square onto clip space: x = 0 gives -1 and x = 1 gives 1,
    // and y does the same.
    m[0] = 2.0f;
    m[5] = 2.0f;
    // With near -1 and far 100 the divisor is 101. A vertex at z = -100 gets -100/101 + 100/101 =
    // 0, the far depth, and one at z = 1 gets 1/101 + 100/101 = 1, the near depth.
    m[10] = 1.0f / (farPlane - nearPlane);
    m[12] = -1.0f;
    m[13] = -1.0f;
    m[14] = farPlane / (farPlane - nearPlane);
    m[15] = 1.0f;
}
} // namespace

bool GfxDeviceMetal::InitClearResources(metal::Device& device)
{
    // The library is compiled once, on the first clear that needs it. After a failure the member
    // stays empty, so the next clear compiles, and logs, again.
    if (m_ClearLibrary)
        return true;
    metal::Error error;
    m_ClearLibrary =
        metal::Ref<metal::Library>::Adopt(device.NewLibraryWithSource(kClearShaderSource, nullptr, &error));
    if (!m_ClearLibrary)
    {
        ConsolePrintf("Metal: Error creating clear shader: %s\n", error.description.c_str());
        return false;
    }
    return true;
}

void GfxDeviceMetal::DestroyClearResources()
{
    // All of this is built on demand, so a clear after this call compiles the library again and
    // refills both caches.
    m_ClearLibrary.Reset();
    for (auto& state : m_ClearDepthStencil)
        state.Reset();
    m_ClearPipelines.clear();
}

void GfxDeviceMetal::ClearWithShader(uint32_t flags, const ColorRGBAf& color)
{
    metal::Device* device = GetMetalGlobals().device.Get();
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    if (device == nullptr || encoder == nullptr)
        return;

    if (!InitClearResources(*device))
        return;

    // The pipeline follows the pass's attachments and the colour write mask.
    const metal::RenderPassDescriptor& pass = encoder->PassDescriptor();
    // Slots 0 to 7 hold the colour formats, 8 the depth format, 9 the stencil format, 10 the
    // sample count and 11 the colour write mask. A missing attachment counts as format 0.
    std::array<uint32_t, 12> key{};
    for (int i = 0; i < 8; ++i)
        key[i] = pass.colorAttachments[i].texture ? pass.colorAttachments[i].texture->PixelFormat() : 0;
    key[8] = pass.depthAttachment.texture ? pass.depthAttachment.texture->PixelFormat() : 0;
    key[9] = pass.stencilAttachment.texture ? pass.stencilAttachment.texture->PixelFormat() : 0;
    key[10] = pass.colorAttachments[0].texture ? pass.colorAttachments[0].texture->SampleCount() : 1;
    // The quad is drawn even when only depth or stencil is cleared, so mask 0 keeps it off the
    // colour targets. Flags 7 and 6 in the same pass therefore need two pipelines.
    key[11] = (flags & 1) != 0 ? 15 : 0;
    // The lookup inserts an empty entry for a new key, and the reference lets the assignment below
    // fill the cache directly.
    metal::Ref<metal::RenderPipelineState>& pipeline = m_ClearPipelines[key];
    if (!pipeline)
    {
        metal::Ref<metal::RenderPipelineDescriptor> desc =
            NewMetalDescriptor<metal::RenderPipelineDescriptor>(kMetalClassRenderPipelineDescriptor);
        if (!desc)
            return;
        desc->vertexFunction =
            metal::Ref<metal::Function>::Adopt(m_ClearLibrary->NewFunctionWithName("mtlClearVertexShader"));
        desc->fragmentFunction =
            metal::Ref<metal::Function>::Adopt(m_ClearLibrary->NewFunctionWithName("mtlClearFragmentShader"));
        for (int i = 0; i < 8; ++i)
        {
            // Metal requires the pipeline's attachment formats to match those of the pass it draws
            // in, so they come from the key.
            desc->colorAttachments[i].pixelFormat = key[i];
            desc->colorAttachments[i].writeMask = key[11];
        }
        desc->depthAttachmentPixelFormat = key[8];
        desc->stencilAttachmentPixelFormat = key[9];
        desc->sampleCount = key[10];
        desc->label = "Hidden/InternalClearMetal";
        metal::Error error;
        pipeline = metal::Ref<metal::RenderPipelineState>::Adopt(device->NewRenderPipelineState(*desc, &error));
        if (!pipeline)
        {
            // This ends the life of the entry that pipeline refers to, so the reference must not
            // be used past this point.
            m_ClearPipelines.erase(key);
            ConsolePrintf("Metal: Error creating pipeline state (%s): %s\n%s", "Hidden/InternalClearMetal",
                          error.description.c_str(), "");
            return;
        }
    }

    // The colour bit takes part in the index but not in the state: flags 2 and 3 build equal
    // states under different labels.
    metal::Ref<metal::DepthStencilState>& depthState = m_ClearDepthStencil[flags & 7];
    if (!depthState)
    {
        metal::Ref<metal::DepthStencilDescriptor> depthDesc =
            NewMetalDescriptor<metal::DepthStencilDescriptor>(kMetalClassDepthStencilDescriptor);
        if (!depthDesc)
            return;
        // The quad lies at the far depth, so a test against the stored depth would lose it behind
        // nearer pixels.
        depthDesc->depthCompareFunction = 7; // always
        depthDesc->depthWriteEnabled = (flags & 2) != 0;
        depthDesc->stencilEnabled = (flags & 4) != 0;
        for (metal::StencilDescriptor* face : {&depthDesc->frontFaceStencil, &depthDesc->backFaceStencil})
        {
            face->stencilCompareFunction = 7;
            face->readMask = face->writeMask = 0xFF;
            // Zero is written whatever the reference value is. With flags 5 the stencil is zeroed
            // while depth writes stay off.
            face->depthStencilPassOperation = (flags & 4) != 0 ? 1 : 0; // zero, else keep
        }
        char label[32];
        std::snprintf(label, sizeof(label), "ClearDepthState_%u", flags & 7);
        depthDesc->label = label;
        depthState = metal::Ref<metal::DepthStencilState>::Adopt(device->NewDepthStencilState(*depthDesc));
    }

    // Two triangles of the unit quad on the far plane (z = -100).
    static const float kCorners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    MetalScratchAllocation vertices, constants;
    auto* v = static_cast<ClearVertex*>(m_Scratch->Allocate(sizeof(ClearVertex) * 6, &vertices, 16));
    auto* globals = static_cast<float*>(m_Scratch->Allocate(128, &constants, 16));
    // Nothing has been set on the encoder yet, so giving up here leaves its state as it was.
    if (v == nullptr || globals == nullptr)
        return;
    for (int i = 0; i < 6; ++i)
        v[i] = ClearVertex{{kCorners[i][0], kCorners[i][1], -100.0f, 1.0f}, {color.r, color.g, color.b, color.a}};
    std::memset(globals, 0, 64);
    // The object matrix is the identity, as the corners are already in the space the projection
    // expects. The projection follows 16 floats, or 64 bytes, later.
    globals[0] = globals[5] = globals[10] = globals[15] = 1.0f;
    UnitOrthoReversed(globals + 16);

    encoder->SetRenderPipelineState(pipeline.Get());
    encoder->SetDepthStencilState(depthState.Get());
    encoder->SetStencilReferenceValue(0);
    encoder->SetCullMode(0);
    encoder->SetTriangleFillMode(0);
    BindBuffer(1, encoder, constants.buffer, constants.offset, 0);
    BindBuffer(1, encoder, vertices.buffer, vertices.offset, 1);
    encoder->DrawPrimitives(3, 0, 6); // triangles
    // The calls above went straight to the encoder, so state remembered from earlier draws no
    // longer describes it.
    ForgetCachedState();
}
