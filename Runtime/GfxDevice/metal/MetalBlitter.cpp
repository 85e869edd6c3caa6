/*
 * Draws a source texture over a whole target with one indexed quad. PrepareForTarget comes first:
 * it builds the functions, buffers and vertex layout once, makes a new pipeline when the pixel
 * format changes, and remembers the target. Blit then ends the open render encoder and records a
 * pass of its own on the device's command buffer, so later drawing needs a new encoder.
 */
#include "Runtime/GfxDevice/metal/MetalBlitter.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalEncoders.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// One float4 attribute carries the whole vertex: clip position in xy, texture coordinate in zw.
const char kBlitSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct BlitIn { float4 pos [[attribute(0)]]; };\n"
    "struct BlitOut { float4 pos [[position]]; float2 uv; };\n"
    "vertex BlitOut vprog(BlitIn in [[stage_in]]) { BlitOut o; o.pos = float4(in.pos.xy, 0, 1); o.uv = in.pos.zw;"
    " return o; }\n"
    "constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);\n"
    "fragment half4 fshader(BlitOut in [[stage_in]], texture2d<half> tex [[texture(0)]])"
    " { return tex.sample(blitSampler, in.uv); }\n";

// Each vertex is x, y, u, v, in the order top left, bottom left, bottom right, top right. Clip
// space y points up while texture v points down, so y = 1 goes with v = 0.
const float kQuad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Two triangles that share the diagonal from vertex 0 to vertex 2.
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
} // namespace

bool MetalBlitter::PrepareForTarget(metal::Texture* target)
{
    metal::Device* device = GetMetalGlobals().device.Get();
    if (device == nullptr || target == nullptr)
        return false;
    // m_Vertex stands for the whole set of shared objects. A failed compile leaves it null, so the
    // next call tries again.
    if (!m_Vertex)
    {
        // The size leaves out the string's terminating zero.
        metal::Ref<metal::Library> library =
            metal::Ref<metal::Library>::Adopt(CompileMetalLibrary(kBlitSource, sizeof(kBlitSource) - 1, true));
        if (!library)
            return false;
        m_Vertex = metal::Ref<metal::Function>::Adopt(library->NewFunctionWithName("vprog"));
        m_Fragment = metal::Ref<metal::Function>::Adopt(library->NewFunctionWithName("fshader"));
        m_Quad = metal::Ref<metal::Buffer>::Adopt(device->NewBuffer(kQuad, sizeof(kQuad), 0));
        m_Indices = metal::Ref<metal::Buffer>::Adopt(device->NewBuffer(kQuadIndices, sizeof(kQuadIndices), 0));
        m_VertexDescriptor = NewMetalDescriptor<metal::VertexDescriptor>(kMetalClassVertexDescriptor);
        if (m_VertexDescriptor)
        {
            m_VertexDescriptor->attributes[0] = {31, 0, 0}; // float4 at 0 of buffer 0
            m_VertexDescriptor->layouts[0] = {16, 1, 1};
        }
    }
    // The null test also makes a failed pipeline be tried again on the next call, even for the
    // same format.
    if (!m_Pipeline || m_PipelineFormat != target->PixelFormat())
    {
        metal::Ref<metal::RenderPipelineDescriptor> desc =
            NewMetalDescriptor<metal::RenderPipelineDescriptor>(kMetalClassRenderPipelineDescriptor);
        // Dropped before the new one is made, so a failure leaves no pipeline and not one of the
        // wrong format.
        m_Pipeline.Reset();
        if (desc)
        {
            desc->colorAttachments[0].pixelFormat = target->PixelFormat();
            desc->vertexFunction = m_Vertex;
            desc->fragmentFunction = m_Fragment;
            desc->vertexDescriptor = m_VertexDescriptor;
            desc->label = "Final Blit";
            metal::Error error;
            m_Pipeline = metal::Ref<metal::RenderPipelineState>::Adopt(device->NewRenderPipelineState(*desc, &error));
            if (!m_Pipeline)
                ConsolePrintf("Metal: Error creating pipeline state: %s\n%s\n", error.description.c_str(), "");
            else
                m_Pipeline->SetLabel("Final Blit");
        }
        m_PipelineFormat = target->PixelFormat();
    }
    m_Target = metal::Ref<metal::Texture>(target);
    // Reports on the shader only. When just the pipeline failed this is still true, and Blit then
    // returns without drawing.
    return static_cast<bool>(m_Vertex);
}

void MetalBlitter::Blit(GfxDeviceMetal& device, metal::Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                        uint32_t destinationSlice, uint32_t destinationLevel)
{
    if (!m_Pipeline || !m_Target || source == nullptr)
        return;
    if ((sourceSlice != 0 || sourceLevel != 0 || source->TextureType() != metal::kTextureType2D) &&
        !GetGraphicsCaps().metalHasTextureViewSlices)
    {
        ConsolePrintf("Metal: device doesn't support creating texture view with specific slice and level, "
                      "skipping blit\n");
        return;
    }
    MetalEncoderState& encoders = device.Encoders();
    // Metal allows one open encoder per command buffer at a time, so the current one has to end
    // before the blit's own is made.
    EndRenderEncoder(encoders);
    if (!encoders.commandBuffer)
        return;
    metal::Ref<metal::RenderPassDescriptor> pass =
        NewMetalDescriptor<metal::RenderPassDescriptor>(kMetalClassRenderPassDescriptor);
    if (!pass)
        return;
    pass->colorAttachments[0].texture = m_Target;
    pass->colorAttachments[0].slice = destinationSlice;
    pass->colorAttachments[0].level = destinationLevel;
    // The quad covers the whole target, so its old contents need not be loaded; the store action
    // keeps the result after the pass.
    pass->colorAttachments[0].loadAction = metal::kLoadActionDontCare;
    pass->colorAttachments[0].storeAction = metal::kStoreActionStore;
    metal::Ref<metal::RenderCommandEncoder> encoder =
        metal::Ref<metal::RenderCommandEncoder>::Adopt(encoders.commandBuffer->NewRenderCommandEncoder(pass.Get()));
    if (!encoder)
        return;
    encoder->SetRenderPipelineState(m_Pipeline.Get());
    // With culling off, the winding of the quad's triangles does not matter.
    encoder->SetCullMode(0);
    BindBuffer(1, encoder.Get(), m_Quad.Get(), 0, 0);
    encoder->SetFragmentTexture(source, 0);
    encoder->DrawIndexedPrimitives(3, 6, 0, m_Indices.Get(), 0);
    encoder->EndEncoding();
}

// Assigning a fresh object drops the held references and sets the remembered format to 0, so the
// next PrepareForTarget builds everything again.
void MetalBlitter::Reset()
{
    *this = MetalBlitter();
}
