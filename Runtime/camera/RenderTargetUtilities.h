#pragma once
// Render-target utilities: clearing the active render target (directly, or by
// drawing with the builtin clear shader where the device cannot clear what
// is asked), drawing a textured unit quad, and binding render surfaces on a
// device directly. Main thread (the device calls are recorded for the render
// thread when it is in use).
#include <cstdint>
#include <vector>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
struct PassApplyContext;
struct RenderSurfaceBase;
namespace ShaderLab
{
class SubProgram;
}

// clearFlags bits: 1 colour, 2 depth, 4 stencil.
enum RenderTargetClearFlags : uint32_t
{
    kClearTargetColor = 1,
    kClearTargetDepth = 2,
    kClearTargetStencil = 4,
};

// Clears with the device unless it cannot clear part of a target while the
// viewport covers only part of it, or it asks for shader clears
// (GraphicsCaps::clearsWithShader); then ClearWithShader.
void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                       const PassApplyContext& passContext);
// Draws the viewport's quad with pass (clearFlags & 7) of the clear shader's
// active subshader; without the shader, or with a subshader of other than
// eight passes, nothing happens. The passes decide what depth and stencil
// get.
void ClearWithShader(uint32_t clearFlags, const ColorRGBAf& color, float depth, const PassApplyContext& passContext);

// The unit square with texture coordinates from uvRect (flipped vertically
// when flipV), in the state the caller applied (channel mask).
void DrawTexturedUnitQuad(GfxDevice& device, uint32_t channelMask, bool flipV, const Rectf& uvRect);

// Binds the surfaces with their pending load and store actions, which are
// then cleared on the surfaces; it neither resolves nor touches the viewport.
void BindRenderSurfaces(GfxDevice& device, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                        int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, int32_t flags);

// Collects the parameter values of up to six shader stages into one buffer:
// for each stage with a program record, its value stream for the properties
// and the context's global sheet is appended to buffer, and the stage's GPU
// program and parameter block are output (both null for a stage without a
// record). Each stage that wrote something gets a pointer to its stream in the
// buffer, taken once all stages are written, so the buffer's growth never
// leaves a stale one; the others get null. The pointers live as long as the
// buffer is not changed.
void GatherProgramParameters(std::vector<uint8_t>& buffer, const GpuProgramParameters* parameterBlocks[6],
                             GpuProgram* programs[6], const uint8_t* buffers[6],
                             const ShaderLab::SubProgram* const stagePrograms[6], const ShaderPropertySheet* properties,
                             const PassApplyContext& context);
