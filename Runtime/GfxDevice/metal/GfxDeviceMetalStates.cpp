// Draw-time state: shared state objects, the deferred state a draw applies,
// program binding with the constant ring's layout, and pipeline selection.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheetSource.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// The public device-state types serve as handles here: a handle is the address of a shared
// description under another type. The setters below cast it back, so a handle must come from the
// matching Create method.
template <typename To, typename From>
const To* Opaque(const From* state)
{
    return reinterpret_cast<const To*>(state);
}

// The kind and count are checked before the downcast, because a static_cast of another program
// type would be undefined behaviour. Callers read null as having no Metal program for the stage.
GpuProgramMetal* MetalProgram(GpuProgram* program)
{
    return program != nullptr && (program->m_ProgramKind == 1 || program->m_ProgramKind == 2) &&
                   program->m_ProgramCount == 2
               ? static_cast<GpuProgramMetal*>(program)
               : nullptr;
}

// Metal buffer index of vertex stream 0: after the vertex stage's constant buffers.
int32_t FirstStreamIndex(const GpuProgramParameters* vertexParameters)
{
    if (vertexParameters == nullptr)
        return 0;
    // Starting at -1 makes a program without constant buffers put its streams at index 0. Gaps are
    // not reused: bindings 0 and 3 give 4, although 1 and 2 are free.
    int32_t highest = -1;
    for (const ConstantBufferParameter& cb : vertexParameters->ConstantBuffers())
        highest = std::max(highest, cb.binding);
    return highest + 1;
}
} // namespace

// Called whenever the encoder changes or may have lost its state, so that PrepareDraw sends
// everything again. It touches only the record of what was sent; the chosen blend, depth, stencil
// and raster states remain selected.
void GfxDeviceMetal::ForgetCachedState()
{
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_TexturesDirty = true;
    // No real pipeline equals null, so the next draw is certain to set its own.
    m_CurrentPipeline = nullptr;
    // The stencil reference is kept: the next draw sends it again with the
    // depth-stencil state, after a pass change or a mid-pass clear set its own.
}

// The handle stands for a description, not a Metal object. Blending belongs to the render pipeline
// in Metal, so it takes effect through the pipeline key in PrepareDraw.
const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const BlendStateDesc& desc)
{
    return Opaque<DeviceBlendState>(m_BlendStates.Get(desc));
}

const DeviceDepthState* GfxDeviceMetal::CreateDepthState(const DepthStateDesc& desc)
{
    return Opaque<DeviceDepthState>(m_DepthStates.Get(desc));
}

const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const StencilStateDesc& desc)
{
    return Opaque<DeviceStencilState>(m_StencilStates.Get(desc));
}

const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const RasterStateDesc& desc)
{
    return Opaque<DeviceRasterState>(m_RasterStates.Get(desc));
}

// No dirty flag is needed, as PrepareDraw puts the current blend state into the pipeline key for
// each draw and a change there selects another pipeline.
void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    m_CurrentBlend = reinterpret_cast<const BlendStateDesc*>(state);
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    const auto* raster = reinterpret_cast<const RasterStateDesc*>(state);
    // Handles are compared by address, not by content, which is enough to skip setting the same
    // shared state twice.
    if (raster == m_CurrentRaster)
        return;
    m_CurrentRaster = raster;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    const auto* depth = reinterpret_cast<const DepthStateDesc*>(state);
    if (depth == m_CurrentDepth)
        return;
    m_CurrentDepth = depth;
    m_DepthStencilDirty = true;
}

// The reference value goes to the encoder together with the depth-stencil state, so a change of
// either one marks both for sending.
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    const auto* stencil = reinterpret_cast<const StencilStateDesc*>(state);
    if (stencil == m_CurrentStencil && reference == m_StencilReference)
        return;
    m_CurrentStencil = stencil;
    m_StencilReference = reference;
    m_DepthStencilDirty = true;
}

// Winding is not sent from here. PrepareDraw combines this flag with the user backface mode, the
// transform winding and the projection flip, and sends the result with the raster state.
void GfxDeviceMetal::SetInvertWinding(bool invert)
{
    if (invert == m_InvertWinding)
        return;
    m_InvertWinding = invert;
    m_RasterDirty = true;
}

// A mode of -1 means no override, and the raster state's own cull mode is used then.
void GfxDeviceMetal::SetForcedCullMode(int32_t mode)
{
    if (mode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = mode;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool enabled)
{
    if (enabled == m_Wireframe)
        return;
    m_Wireframe = enabled;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetTransformWinding(bool odd)
{
    if (odd == m_TransformWinding)
        return;
    m_TransformWinding = odd;
    m_RasterDirty = true;
}

// The flip affects the front-face winding and is also part of the depth-stencil key, so both
// groups have to be sent again.
void GfxDeviceMetal::SetFlipProjection(bool flip)
{
    if (flip == m_FlipProjection)
        return;
    GfxDevice::SetFlipProjection(flip);
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

// These are added to the raster state's own bias at draw time, so they persist when another raster
// state is selected.
void GfxDeviceMetal::SetUserDepthBias(float bias, float slopeBias)
{
    m_UserDepthBias = bias;
    m_UserSlopeDepthBias = slopeBias;
    m_RasterDirty = true;
}

bool GfxDeviceMetal::IsShaderActive(int32_t stage)
{
    return stage >= 0 && stage < 6 && m_StagePrograms[stage] != nullptr;
}

// Takes ownership and deletes the program. Everything that refers to it by address has to let go
// first: the caches, the current pipeline and the stage slots.
void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (GpuProgramMetal* metalProgram = MetalProgram(program))
        m_Caches.ForgetProgram(metalProgram);
    m_CurrentPipeline = nullptr;
    // One program may sit in several stages, so the search goes through all of them. The
    // parameters are cleared with it, as the draw code expects both or neither.
    for (int32_t stage = 0; stage < 6; ++stage)
        if (m_StagePrograms[stage] == program)
        {
            m_StagePrograms[stage] = nullptr;
            m_StageParameters[stage] = nullptr;
        }
    delete program;
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (GpuProgramMetal* metalProgram = MetalProgram(program))
        metalProgram->SetName(name);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// Works in two rounds over stages 1 to 5. The first records programs and parameters and declares
// each constant buffer to the ring; the second writes values into the blocks. They cannot be
// merged, since block positions depend on the whole layout.
void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers)
{
    EnsureRenderPass();
    m_ConstantRing.BeginLayout();
    const GpuProgramParameterRecord* records[6] = {};
    for (int32_t stage = 1; stage < 6; ++stage)
    {
        m_StagePrograms[stage] = programs != nullptr ? programs[stage] : nullptr;
        records[stage] = parameterBuffers != nullptr
                             ? static_cast<const GpuProgramParameterRecord*>(parameterBuffers[stage])
                             : nullptr;
        m_StageParameters[stage] = records[stage] != nullptr ? records[stage]->parameters : nullptr;
        // A stage lacking its program or its parameters adds nothing to the layout, and the draw
        // code skips it by the same test.
        if (m_StagePrograms[stage] == nullptr || m_StageParameters[stage] == nullptr)
            continue;
        for (const ConstantBufferParameter& cb : m_StageParameters[stage]->ConstantBuffers())
            m_ConstantRing.AddBuffer(stage, cb.size, cb.binding);
    }
    // Values may be written only after the layout is closed, so ApplyMetalParameters must stay
    // below this line.
    m_ConstantRing.EndLayout();
    for (int32_t stage = 1; stage < 6; ++stage)
    {
        GpuProgramMetal* program = MetalProgram(m_StagePrograms[stage]);
        const GpuProgramParameterRecord* record = records[stage];
        // A record too small to hold even one 32-bit value is passed over, so its stage keeps no
        // values from this call.
        if (program != nullptr && m_StageParameters[stage] != nullptr && record != nullptr &&
            record->values != nullptr && record->size >= 4)
            ApplyMetalParameters(*program, *m_StageParameters[stage], record->values, m_ConstantRing, *this);
    }
    // The programs are part of the pipeline key, so the pipeline is looked at afresh by the next
    // draw.
    m_CurrentPipeline = nullptr;
}

// Patches the object-to-world matrix and its inverse into the constant blocks of the bound stages.
// It writes into the ring's current block, so it must run after SetShadersThreadable has laid the
// ring out and before the draw binds it.
void GfxDeviceMetal::WriteObjectMatrices()
{
    GetWorldViewMatrix(); // brings the world-view product up to date
    Matrix4x4f inverse;
    // The inverse is worked out at most once per draw and only when some stage has a usable slot
    // for it.
    bool inverseMade = false;
    for (int32_t stage = 1; stage < 6; ++stage)
    {
        const GpuProgramParameters* parameters = m_StageParameters[stage];
        if (m_StagePrograms[stage] == nullptr || parameters == nullptr)
            continue;
        for (int32_t matrix : {kObjectMatrixObjectToWorld, kObjectMatrixWorldToObject})
        {
            const ObjectMatrixSlot& slot = parameters->ObjectMatrix(matrix);
            // The key is a position in the parameter's constant buffer list, whereas the ring is
            // addressed by that buffer's binding. The two numbers can differ, hence the lookup.
            const int32_t key = slot.constantBufferKey;
            if (slot.location < 0 || key < 0 || key >= static_cast<int32_t>(parameters->ConstantBuffers().size()))
                continue;
            const ConstantBufferParameter& cb = parameters->ConstantBuffers()[static_cast<size_t>(key)];
            uint8_t* block = m_ConstantRing.BufferData(stage, cb.binding);
            // A matrix takes 64 bytes, 16 floats of 4 bytes. In a 128-byte buffer a location of 64
            // just fits, while 68 would run past the end and is skipped.
            if (block == nullptr || slot.location + 64 > cb.size)
                continue;
            if (matrix == kObjectMatrixWorldToObject && !inverseMade)
            {
                inverseMade = true;
                // A world matrix that cannot be inverted, for example one with a zero scale, gives
                // the shader an identity instead of undefined values.
                if (!InverseOfAffine(m_World, inverse))
                    inverse.MakeIdentity();
            }
            std::memcpy(block + slot.location, (matrix == kObjectMatrixObjectToWorld ? m_World : inverse).m_Data, 64);
        }
    }
}

void GfxDeviceMetal::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                                          GpuProgramValueSource*, const ShaderPropertySheet*)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // An empty sheet returns before EnsureRenderPass, so it does not open a pass for nothing.
    if (sheet.PropertyCount() == 0)
        return;
    EnsureRenderPass();
    ShaderPropertySheetSource source(sheet);
    std::vector<uint8_t> stream;
    // This goes to the programs and ring blocks that SetShadersThreadable set up, so it changes
    // values only and leaves the layout and the bindings alone.
    for (int32_t stage = 1; stage < 6; ++stage)
    {
        GpuProgramMetal* program = MetalProgram(m_StagePrograms[stage]);
        if (program == nullptr || m_StageParameters[stage] == nullptr)
            continue;
        // Only the sheet's own values: the rest of the block stays as it is.
        stream.clear();
        WriteParameterValueStream(*m_StageParameters[stage], source, true, stream);
        ApplyMetalParameters(*program, *m_StageParameters[stage], stream.data(), m_ConstantRing, *this);
    }
}

// The order matters: a pass must be open, the matrices must be in the block, the block is then
// bound, and only then does the ring move on.
void GfxDeviceMetal::BeforeDrawCall()
{
    EnsureRenderPass();
    // The per-object matrices go into the block this draw binds; the other
    // built-in values arrive with the programs' value streams.
    WriteObjectMatrices();
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    for (int32_t stage = 1; stage < 6; ++stage)
    {
        if (m_StagePrograms[stage] == nullptr || m_StageParameters[stage] == nullptr || encoder == nullptr)
            continue;
        for (const ConstantBufferParameter& cb : m_StageParameters[stage]->ConstantBuffers())
            if (cb.binding >= 0)
                m_ConstantRing.Bind(stage, cb.binding,
                                    [encoder](int32_t s, metal::Buffer* buffer, uint32_t offset, int32_t index)
                                    { BindBuffer(s, encoder, buffer, offset, static_cast<uint32_t>(index)); });
    }
    // Advancing comes after the binds; moved before them, the draw would bind a block other than
    // the one WriteObjectMatrices has just filled.
    m_ConstantRing.AdvanceBlock();
    // Random-write targets are bound in the fragment stage for every draw.
    for (int32_t index = 0; index <= m_HighestRandomWrite && index < 8; ++index)
    {
        // A texture takes precedence when a slot has both a texture and a buffer, and a slot with
        // neither is left alone.
        if (m_RandomWriteTextures[index] != 0)
        {
            const TextureBinding binding{m_RandomWriteTextures[index], index, -1};
            SetTextures(2, 1, &binding);
        }
        else if (m_RandomWriteBuffers[index] != 0)
            BindComputeBufferToStage(m_RandomWriteBuffers[index], index, 2, true);
    }
}

// Gathers what the pipeline depends on into a key, fetches the pipeline and then sends only the
// state that changed. False means the draw must be dropped, either for want of a pipeline or of an
// encoder.
bool GfxDeviceMetal::PrepareDraw(const VertexDeclaration* declaration, const VertexStream* streams, int32_t streamCount,
                                 uint32_t channelMask)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderPipelineKey key;
    // Stage 1 is the vertex stage and stage 2 the fragment stage. An empty slot gives a null
    // program in the key.
    key.vertexProgram = MetalProgram(m_StagePrograms[1]);
    key.fragmentProgram = MetalProgram(m_StagePrograms[2]);
    key.declaration = VertexDeclarationCacheMetal::FromDeclaration(declaration);
    key.blend = m_CurrentBlend;
    key.channelMask = static_cast<int32_t>(channelMask);
    for (int32_t i = 0; i < streamCount && i < 4; ++i)
        key.streamStrides[i] = static_cast<uint8_t>(std::min<uint32_t>(streams[i].stride, 255));
    key.colorCount = std::min(m_ActiveSetup.colorCount, 8);
    for (int32_t i = 0; i < key.colorCount; ++i)
        key.colorFormats[i] = SurfaceColorPixelFormat(AsMetal(m_ActiveSetup.color[i]));
    const RenderSurfaceMetal* depth = AsMetal(m_ActiveSetup.depth);
    // The helper reads the format of a surface's main texture, which for a depth surface is the
    // depth format; its name does not limit it to colour targets.
    key.depthFormat = SurfaceColorPixelFormat(depth);
    key.stencilFormat = SurfaceStencilPixelFormat(depth);
    const RenderSurfaceMetal* color0 = AsMetal(m_ActiveSetup.color[0]);
    key.sampleCount = color0 != nullptr ? std::max(color0->samples, 1) : 1;
    // Mirrors BeginRenderPass, which draws such a surface straight into its single-sample texture.
    if (color0 != nullptr && (color0->metalFlags & kMetalSurfaceResolveOnly) != 0 && !caps.metalHasStoreAndResolve)
        key.sampleCount = 1;
    // Without a depth attachment the write flag stays 0 whatever the depth state says, so keys
    // that differ only in that do not multiply.
    key.depthWrite = key.depthFormat != 0 && m_CurrentDepth != nullptr && m_CurrentDepth->write ? 1 : 0;
    key.hasStencil = key.stencilFormat != 0 ? 1 : 0;
    // Looks for a channel that the shader reads but the mesh does not supply. With mask 0b1001, a
    // declaration whose channel 3 has dimension 0 sets the flag, and so does having no declaration
    // at all.
    for (int32_t i = 0; i < kChannelCount; ++i)
        if ((channelMask & (1u << i)) != 0 &&
            (key.declaration == nullptr || key.declaration->layout.channels[i].dimension == 0))
            key.needsDefaultColor = 1;
    key.firstStreamIndex = FirstStreamIndex(m_StageParameters[1]);
    m_FirstStreamIndex = key.firstStreamIndex;

    // The lookup comes before BeforeDrawCall, so a draw without a pipeline neither opens a pass
    // nor uses up a ring block.
    metal::RenderPipelineState* pipeline = m_Caches.GetRenderPipelineState(key, nullptr);
    if (pipeline == nullptr)
        return false;
    // This may open a pass, which forgets the cached state and replaces the encoder. The encoder
    // is therefore fetched, and the dirty flags and current pipeline are tested, only after it.
    BeforeDrawCall();
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    if (encoder == nullptr)
        return false;
    if (pipeline != m_CurrentPipeline)
    {
        encoder->SetRenderPipelineState(pipeline);
        m_CurrentPipeline = pipeline;
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        DepthStencilKey dsKey;
        dsKey.depth = m_CurrentDepth;
        dsKey.stencil = m_CurrentStencil;
        dsKey.flipProjection = m_FlipProjection ? 1 : 0;
        dsKey.hasDepth = key.depthFormat != 0 ? 1 : 0;
        dsKey.hasStencil = key.hasStencil;
        metal::DepthStencilState* state = m_Caches.GetDepthStencilState(dsKey, caps.metalSwapsStencilFaces);
        // The state object is set only when there is a depth texture, but the stencil reference
        // goes out regardless, with a negative one sent as 0.
        if (depth != nullptr && depth->texture != nullptr && state != nullptr)
            encoder->SetDepthStencilState(state);
        encoder->SetStencilReferenceValue(static_cast<uint32_t>(std::max(m_StencilReference, 0)));
    }
    // With no raster state selected the flag stays raised, so the settings go out with the first
    // draw after one is chosen.
    if (m_RasterDirty && m_CurrentRaster != nullptr)
    {
        m_RasterDirty = false;
        const int32_t cull = m_ForcedCullMode != -1 ? m_ForcedCullMode : m_CurrentRaster->cullMode;
        const bool inverted = m_InvertWinding != m_UserBackfaceMode;
        // With culling on and no inversion, odd transform or flip, the inner comparison is true
        // and differs from the false flip, so the result is clockwise, 0. Turning on any one of
        // them alone switches it to counter-clockwise, 1. Without culling the winding is left at
        // 0.
        const bool counterClockwise = cull != 0 && ((m_TransformWinding == inverted) == m_FlipProjection);
        encoder->SetCullMode(static_cast<uint32_t>(std::clamp(cull, 0, 2)));
        encoder->SetFrontFacingWinding(counterClockwise ? 1 : 0);
        // The signs are reversed because depth is: a state bias of 1 plus a user bias of 2 is sent
        // as -3. The last argument, 0, leaves the bias unclamped.
        encoder->SetDepthBias(-(static_cast<float>(m_CurrentRaster->depthBias) + m_UserDepthBias),
                              -(m_CurrentRaster->slopeDepthBias + m_UserSlopeDepthBias), 0.0f);
        encoder->SetTriangleFillMode(m_Wireframe ? 1 : 0);
    }
    // The default colour sits just past the four stream slots. Metal has 31 buffer slots per
    // stage, 0 to 30, so a first stream index of 26 still fits at 30 and 27 does not.
    if (key.needsDefaultColor && m_DefaultColorBuffer && key.firstStreamIndex + 4 < 31)
        BindBuffer(1, encoder, m_DefaultColorBuffer.Get(), 0, static_cast<uint32_t>(key.firstStreamIndex + 4));
    return true;
}
