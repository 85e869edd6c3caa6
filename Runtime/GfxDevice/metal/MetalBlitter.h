#pragma once
// MetalBlitter: a textured full-target quad drawn with a built-in shader, for
// copies that convert between pixel formats and for the final blit into the
// drawable. The pipeline follows the target's pixel format. Device thread only.
#include "Platform/metal/Metal.h"

class GfxDeviceMetal;

class MetalBlitter
{
public:
    // Makes the shader and quad on first use and the pipeline for the target's
    // format; false when the shader could not be made.
    bool PrepareForTarget(metal::Texture* target);
    // Draws the source level and slice into the target's.
    void Blit(GfxDeviceMetal& device, metal::Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
              uint32_t destinationSlice, uint32_t destinationLevel);
    void Reset();
    // The pipeline of the current target's format, or null.
    const metal::RenderPipelineState* Pipeline() const { return m_Pipeline.Get(); }

private:
    metal::Ref<metal::Function> m_Vertex, m_Fragment;
    metal::Ref<metal::Buffer> m_Quad, m_Indices;
    metal::Ref<metal::VertexDescriptor> m_VertexDescriptor;
    metal::Ref<metal::RenderPipelineState> m_Pipeline;
    metal::Ref<metal::Texture> m_Target;
    uint32_t m_PipelineFormat = 0;
};
