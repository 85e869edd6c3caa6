/*
 * Puts pixels and state onto the active device: clears, textured quads, surface bindings and
 * shader parameter streams. ClearRenderTarget chooses between the device's own clear and
 * ClearWithShader, which draws a quad with a pass picked by the clear flags. BindRenderSurfaces
 * turns surfaces and their pending actions into one RenderTargetSetup, and GatherProgramParameters
 * packs the stages' values into one shared buffer. The quad drawers rely on a pass having been
 * applied first, since its channel mask decides what the immediate vertices carry.
 */
#include "Runtime/camera/RenderTargetUtilities.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeRenderState.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// One pass for each combination of the three clear bits, 0 to 7, so colour with depth (1 + 2)
// picks pass 3.
constexpr int32_t kClearShaderPassCount = 8;
} // namespace

void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                       const PassApplyContext& passContext)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const GfxRect viewport = device->GetViewport();
    const int32_t mip = device->GetActiveMipLevel();
    // The target size is that of mip 0, so it is shifted to the bound mip: 256 at mip 3 gives 32.
    // A long, thin target can shift to 0 on its short side, hence the floor of 1; without it a
    // full viewport would not count as the whole target.
    const int32_t width = std::max(device->GetActiveTargetWidth() >> mip, 1);
    const int32_t height = std::max(device->GetActiveTargetHeight() >> mip, 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    if ((!caps.viewportClearSupported && !wholeTarget) || caps.clearsWithShader)
    {
        ClearWithShader(clearFlags, color, depth, passContext);
        return;
    }
    device->Clear(clearFlags, color, depth, stencil);
}

void ClearWithShader(uint32_t clearFlags, const ColorRGBAf& color, float, const PassApplyContext& passContext)
{
    GfxDevice* device = CurrentGfxDevice();
    Shader* shader = Shader::GetClearShader();
    if (device == nullptr || shader == nullptr || shader->GetRuntime() == nullptr)
        return;
    ShaderLab::RuntimeShader& runtime = *shader->GetRuntime();
    const int32_t active = runtime.GetActiveSubShaderIndex();
    if (active < 0 || active >= static_cast<int32_t>(runtime.m_SubShaders.size()))
        return;
    ShaderLab::RuntimeSubShader* subShader = runtime.m_SubShaders[static_cast<size_t>(active)];
    // The exact count is what makes the index clearFlags & 7 below valid for every flag value.
    if (subShader == nullptr || static_cast<int32_t>(subShader->m_Passes.size()) != kClearShaderPassCount)
        return;

    // The scope must be made before the projection is loaded, so that the caller's matrices come
    // back when the function returns.
    DeviceMatrixScope matrices(*device);
    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);
    ShaderLab::RuntimePass* pass = subShader->m_Passes[clearFlags & 7];
    const uint32_t channels =
        ShaderLab::RuntimePass::Apply(pass, 0, runtime.m_DefaultProperties, passContext, shader, nullptr, nullptr);
    // In wireframe only the quad's edges would be drawn and its inside left uncleared, so the mode
    // is off for this draw and then put back.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->ImmediateBegin(kPrimitiveQuads, static_cast<int32_t>(channels));
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, -100.0f);
    device->ImmediateVertex(0.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 0.0f, -100.0f);
    device->ImmediateEnd();
    device->SetWireframe(wireframe);
}

void DrawTexturedUnitQuad(GfxDevice& device, uint32_t channelMask, bool flipV, const Rectf& uvRect)
{
    // Flipping only swaps the two v ends. With y 0.25 and height 0.5, the bottom edge gets 0.25
    // and the top 0.75; flipped, the bottom gets 0.75 and the top 0.25.
    const float vA = flipV ? uvRect.y + uvRect.height : uvRect.y;
    const float vB = flipV ? uvRect.y : uvRect.y + uvRect.height;
    const float uL = uvRect.x;
    const float uR = uvRect.x + uvRect.width;
    device.ImmediateBegin(kPrimitiveQuads, static_cast<int32_t>(channelMask));
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // A vertex takes the coordinate set last, so each coordinate call has to come before its
    // vertex.
    device.ImmediateTexCoordAll(uL, vA, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(uL, vB, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uR, vB, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uR, vA, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void BindRenderSurfaces(GfxDevice& device, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                        int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, int32_t flags)
{
    RenderTargetSetup setup;
    setup.colorCount = std::clamp(count, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors != nullptr ? colors[i] : nullptr;
        // A null surface still takes its slot, so the surfaces after it keep their indices.
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // The pending actions apply to this binding only.
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = 0;
        depth->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.ApplyRenderTargets(setup);
}

void GatherProgramParameters(std::vector<uint8_t>& buffer, const GpuProgramParameters* parameterBlocks[6],
                             GpuProgram* programs[6], const uint8_t* buffers[6],
                             const ShaderLab::SubProgram* const stagePrograms[6], const ShaderPropertySheet* properties,
                             const PassApplyContext& context)
{
    size_t offsets[6] = {};
    size_t lengths[6] = {};
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        parameterBlocks[stage] = nullptr;
        programs[stage] = nullptr;
        buffers[stage] = nullptr;
        const ShaderLab::SubProgram* program = stagePrograms[stage];
        if (program == nullptr)
            continue;
        // Offsets are kept instead of pointers because a later append may move the storage. Bytes
        // already in the buffer stay: with 16 present, a first stage writing 32 and a second
        // writing 48 start at offsets 16 and 48.
        offsets[stage] = buffer.size();
        ShaderLab::AppendSubProgramValueStream(*program, properties, context.globalSheet, buffer);
        lengths[stage] = buffer.size() - offsets[stage];
        programs[stage] = program->GetGpuProgram();
        parameterBlocks[stage] = &program->GetParameters();
    }
    // Only now, with every stream written, is the buffer's storage final.
    for (int32_t stage = 0; stage < 6; ++stage)
        if (lengths[stage] != 0)
            buffers[stage] = buffer.data() + offsets[stage];
}
