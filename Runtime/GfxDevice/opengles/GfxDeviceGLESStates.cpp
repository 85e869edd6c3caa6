// GfxDeviceGLES: blend, depth, stencil and raster records, applied by
// comparing each field with the record applied before, and the clear that
// forces the write masks it needs.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// Marks the two operations whose equations ES 2.0 takes only with GL_EXT_blend_minmax.
// CreateBlendState stores the answer as bit 1 of gl[6], and ApplyBlendTarget tests that bit before
// it sends the equation.
bool GfxDeviceGLESStatesMinMax(uint8_t operation)
{
    return operation == 3 || operation == 4;
}
// Both ends of the range count, so 21 and 35 are advanced and 20 and 36 are not. The answer
// becomes bit 2 of gl[6], which sends ApplyBlendTarget down its single-equation path.
bool GfxDeviceGLESStatesAdvanced(uint8_t operation)
{
    return operation >= 21 && operation <= 35;
}

uint16_t GfxDeviceGLESStatesEquation(uint8_t operation)
{
    const uint32_t equation = GLTranslation::BlendOperation(operation);
    // Logical operations have no GL ES equation; they blend as an add.
    return static_cast<uint16_t>(equation == kGLInvalidEnum ? GL_FUNC_ADD : equation);
}

// The comparison with the invalid marker is made on the full 32-bit value, before the narrowing,
// so the 16-bit result is either a translated enum or the caller's fallback.
uint16_t GfxDeviceGLESStatesGL(uint32_t value, uint32_t fallback)
{
    return static_cast<uint16_t>(value == kGLInvalidEnum ? fallback : value);
}

// A null surface and a placeholder both count as having no storage. SetDepthState relies on the
// null case, while SetBlendState tests for null itself first.
bool GfxDeviceGLESStatesHasStorage(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceNoTextureBacking) == 0;
}
} // namespace

// Records are interned: equal descriptions give the same pointer for as long as the map keeps the
// entry. SetBlendState depends on this, since it takes equal pointers to mean equal state. The map
// owns the record and callers hold a plain pointer to it.
const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& desc)
{
    std::unique_ptr<DeviceBlendState>& slot = m_BlendStates[desc];
    if (slot != nullptr)
        return slot.get();
    slot = std::make_unique<DeviceBlendState>();
    slot->desc = desc;
    // Bit 1 of the flags asks for separate settings per target. It forces blending on even when
    // every target is a plain copy, because only the enabled branch of SetBlendState walks the
    // targets and sends each its own write mask.
    bool enabled = (desc.flags & 1) != 0;
    for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
    {
        const BlendTargetDesc& target = desc.targets[i];
        uint16_t* gl = slot->gl[i];
        // Slots 0 to 3 hold the factors in the argument order of glBlendFuncSeparate, slots 4 and
        // 5 the colour and alpha equations, and slot 6 the kind bits. ApplyBlendTarget passes them
        // on by these positions.
        gl[0] = GfxDeviceGLESStatesGL(GLTranslation::BlendFactor(target.srcColor), GL_ONE);
        gl[1] = GfxDeviceGLESStatesGL(GLTranslation::BlendFactor(target.dstColor), GL_ZERO);
        gl[2] = GfxDeviceGLESStatesGL(GLTranslation::BlendFactor(target.srcAlpha), GL_ONE);
        gl[3] = GfxDeviceGLESStatesGL(GLTranslation::BlendFactor(target.dstAlpha), GL_ZERO);
        gl[4] = GfxDeviceGLESStatesEquation(target.colorOp);
        gl[5] = GfxDeviceGLESStatesEquation(target.alphaOp);
        uint16_t kind = 0;
        if (GfxDeviceGLESStatesMinMax(target.colorOp) || GfxDeviceGLESStatesMinMax(target.alphaOp))
            kind |= 1;
        if (GfxDeviceGLESStatesAdvanced(target.colorOp) || GfxDeviceGLESStatesAdvanced(target.alphaOp))
            kind |= 2;
        gl[6] = kind;
        // One, zero and add write the source unchanged, which is what GL does with blending off. A
        // single target that differs in any of the six values, such as a destination colour factor
        // other than zero, turns blending on for the whole record.
        if (gl[0] != GL_ONE || gl[1] != GL_ZERO || gl[2] != GL_ONE || gl[3] != GL_ZERO || gl[4] != GL_FUNC_ADD ||
            gl[5] != GL_FUNC_ADD)
            enabled = true;
    }
    slot->blendEnabled = enabled;
    return slot.get();
}

// Interned like the blend records. A comparison without a GL equivalent is stored as GL_ALWAYS, so
// it rejects nothing.
const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& desc)
{
    std::unique_ptr<DeviceDepthState>& slot = m_DepthStates[desc];
    if (slot == nullptr)
    {
        slot = std::make_unique<DeviceDepthState>();
        slot->desc = desc;
        slot->glCompare = GfxDeviceGLESStatesGL(GLTranslation::Comparison(desc.compare), GL_ALWAYS);
    }
    return slot.get();
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& desc)
{
    std::unique_ptr<DeviceStencilState>& slot = m_StencilStates[desc];
    if (slot == nullptr)
    {
        slot = std::make_unique<DeviceStencilState>();
        slot->desc = desc;
        const uint8_t faces[2][4] = {{desc.frontCompare, desc.frontPass, desc.frontFail, desc.frontDepthFail},
                                     {desc.backCompare, desc.backPass, desc.backFail, desc.backDepthFail}};
        for (int32_t face = 0; face < 2; ++face)
        {
            // Four values per face: compare, pass, fail, depth fail. The front face fills 0 to 3
            // and the back face 4 to 7, so the back face's fail operation (face 1, op 2) lands in
            // slot 6.
            slot->gl[face * 4] = GfxDeviceGLESStatesGL(GLTranslation::Comparison(faces[face][0]), GL_ALWAYS);
            for (int32_t op = 1; op < 4; ++op)
                slot->gl[face * 4 + op] =
                    GfxDeviceGLESStatesGL(GLTranslation::StencilOperation(faces[face][op]), GL_KEEP);
        }
    }
    return slot.get();
}

// Nothing is translated ahead of time here; SetRasterState reads the description itself. The
// record exists so that equal descriptions compare equal by pointer.
const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const RasterStateDesc& desc)
{
    std::unique_ptr<DeviceRasterState>& slot = m_RasterStates[desc];
    if (slot == nullptr)
    {
        slot = std::make_unique<DeviceRasterState>();
        slot->desc = desc;
    }
    return slot.get();
}

// With known false the current records become null, and the next Set call of each kind then sends
// its fields without comparing. With known true the defaults are recorded as applied and no GL
// call is made, so the caller must be sure that GL really holds them.
void GfxDeviceGLES::ResetStateRecords(bool known)
{
    if (m_DefaultBlend == nullptr)
    {
        m_DefaultBlend = CreateBlendState(BlendStateDesc{});
        BlendStateDesc noColor;
        for (BlendTargetDesc& target : noColor.targets)
            target.writeMask = 0;
        m_NoColorWriteBlend = CreateBlendState(noColor);
        m_DefaultDepth = CreateDepthState(DepthStateDesc{false, 0});
        StencilStateDesc stencil;
        stencil.frontCompare = stencil.backCompare = 8;
        m_DefaultStencil = CreateStencilState(stencil);
        m_DefaultRaster = CreateRasterState(RasterStateDesc{2, 0, 0.0f});
    }
    // After a context was acquired GL holds exactly the default records.
    m_CurrentBlend = known ? m_DefaultBlend : nullptr;
    m_CurrentDepth = known ? m_DefaultDepth : nullptr;
    m_CurrentStencil = known ? m_DefaultStencil : nullptr;
    m_StencilRef = known ? 0 : -1;
    m_CurrentRaster = known ? m_DefaultRaster : nullptr;
    m_RequestedRaster = m_DefaultRaster;
}

// Records are shared between callers, so the mask is changed in a copy of the description and the
// matching record is looked up. If every target already has the mask, the same pointer comes back
// and no lookup is made.
const DeviceBlendState* GfxDeviceGLES::BlendWithWriteMask(const DeviceBlendState* state, uint8_t mask)
{
    BlendStateDesc desc = state->desc;
    bool changed = false;
    for (BlendTargetDesc& target : desc.targets)
    {
        changed |= target.writeMask != mask;
        target.writeMask = mask;
    }
    return changed ? CreateBlendState(desc) : state;
}

void GfxDeviceGLES::ApplyBlendTarget(int32_t target, const DeviceBlendState& state, const DeviceBlendState* previous,
                                     bool indexed, bool justEnabled)
{
    const uint16_t* gl = state.gl[target];
    const uint16_t* before = previous != nullptr ? previous->gl[target] : nullptr;
    // The plain calls set all draw buffers and the indexed calls set one, so values sent in one
    // mode say nothing reliable about the other. Going from flags 3 to 2 changes bit 1 and resends
    // everything; going from 2 to 0 does not. A null previous also counts as changed, and the
    // tests below check this first so that they never read through a null pointer.
    const bool flagChanged = previous == nullptr || ((previous->desc.flags ^ state.desc.flags) & 1) != 0;
    const uint8_t mask = state.desc.targets[target].writeMask;
    if (flagChanged || previous->desc.targets[target].writeMask != mask)
    {
        // The mask runs from red in the highest bit to alpha in the lowest: 8 red, 4 green, 2
        // blue, 1 alpha. A mask of 9 writes red and alpha only.
        const GLboolean r = (mask & 8) != 0, g = (mask & 4) != 0, b = (mask & 2) != 0, a = (mask & 1) != 0;
        if (indexed)
            m_Api.glColorMaski(static_cast<GLuint>(target), r, g, b, a);
        else
            m_Api.glColorMask(r, g, b, a);
    }
    // Factors are not sent while blending is off, so the previous record may hold factors that GL
    // never received. That is why justEnabled resends them even when they match. The comparison
    // covers the four factors only; the equations are tested separately below.
    if (justEnabled || flagChanged || std::memcmp(gl, before, 4 * sizeof(uint16_t)) != 0)
    {
        if (indexed)
            m_Api.glBlendFuncSeparatei(static_cast<GLuint>(target), gl[0], gl[1], gl[2], gl[3]);
        else
            m_Api.glBlendFuncSeparate(gl[0], gl[1], gl[2], gl[3]);
    }
    if (!justEnabled && !flagChanged && gl[4] == before[4] && gl[5] == before[5])
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool advanced = caps.advancedBlendSupported;
    // Min and max equations are core from ES 3.0 on, so the extension is asked for only at the ES
    // 2.0 level.
    const bool minMax = m_Level != kGLApiLevelES20 || m_Api.HasExtension("GL_EXT_blend_minmax");
    if ((gl[6] & 2) != 0)
    {
        if (!advanced)
            return;
        // GL takes the advanced equations only through the calls with a single equation for colour
        // and alpha, so the colour equation in gl[4] stands for both.
        if (indexed)
            m_Api.glBlendEquationi(static_cast<GLuint>(target), gl[4]);
        else
            m_Api.glBlendEquation(gl[4]);
        return;
    }
    if ((gl[6] & 1) != 0 && !minMax)
        return;
    if (indexed)
        m_Api.glBlendEquationSeparatei(static_cast<GLuint>(target), gl[4], gl[5]);
    else
        m_Api.glBlendEquationSeparate(gl[4], gl[5]);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const RenderSurfaceBase* color0 = m_ActiveSetup.colorCount > 0 ? m_ActiveSetup.color[0] : nullptr;
    // A colour placeholder has nothing to write to, so the masks are cleared while the rest of the
    // state is kept. The choice depends on the targets active at the time of this call.
    if (color0 != nullptr && !GfxDeviceGLESStatesHasStorage(color0))
        state = BlendWithWriteMask(state, 0);
    else if (state->desc.targets[0].writeMask == 0)
        state = m_NoColorWriteBlend;
    if (state == m_CurrentBlend)
        return;
    // The old record is kept in a local before the member is overwritten, since every comparison
    // below is made against it.
    const DeviceBlendState* previous = m_CurrentBlend;
    m_CurrentBlend = state;
    const bool wasEnabled = previous != nullptr && previous->blendEnabled;
    if (state->blendEnabled)
    {
        const bool justEnabled = !wasEnabled;
        if (previous == nullptr || justEnabled)
            m_Api.EnableCap(GLApi::kCapBlend);
        // All three indexed entry points are needed. If one is missing, the settings of target 0
        // go out through the plain calls and hold for all draw buffers.
        const bool indexed = (state->desc.flags & 1) != 0 && m_Api.glColorMaski != nullptr &&
                             m_Api.glBlendFuncSeparatei != nullptr && m_Api.glBlendEquationSeparatei != nullptr;
        // At least one target is sent, so a setup without colour targets still leaves GL with the
        // mask and factors of target 0.
        const int32_t targets = indexed ? std::max(GetActiveRenderTargetCount(), 1) : 1;
        for (int32_t i = 0; i < targets; ++i)
            ApplyBlendTarget(i, *state, previous, indexed, justEnabled);
    }
    else
    {
        if (previous == nullptr || wasEnabled)
            m_Api.DisableCap(GLApi::kCapBlend);
        const uint8_t mask = state->desc.targets[0].writeMask;
        // With blending off only the mask matters. If the previous record had bit 1 set, its
        // targets may have had different masks, so the plain call is repeated to bring them all to
        // the same value.
        if (previous == nullptr || previous->desc.targets[0].writeMask != mask || (previous->desc.flags & 1) != 0)
            m_Api.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    }
    if ((state->desc.flags & 2) != 0)
        m_Api.EnableCap(GLApi::kCapAlphaToCoverage);
    else
        m_Api.DisableCap(GLApi::kCapAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    // Without depth storage the default record replaces the request, which turns depth writes off.
    // This happens before the pointer comparison, so a run of different requests on such a target
    // costs no GL calls.
    if (!GfxDeviceGLESStatesHasStorage(m_ActiveSetup.depth))
        state = m_DefaultDepth;
    if (state == m_CurrentDepth)
        return;
    const DeviceDepthState* previous = m_CurrentDepth;
    m_CurrentDepth = state;
    if (previous == nullptr || previous->desc.compare != state->desc.compare)
        m_Api.glDepthFunc(state->glCompare);
    if (previous == nullptr || previous->desc.write != state->desc.write)
        m_Api.glDepthMask(state->desc.write ? GL_TRUE : GL_FALSE);
}

// The reference value is not part of the record, so both must match for the call to be skipped:
// the same record with reference 1 and then 2 is applied twice.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    if (state == nullptr || (state == m_CurrentStencil && reference == m_StencilRef))
        return;
    m_CurrentStencil = state;
    m_StencilRef = reference;
    m_Api.ApplyStencilState(state, reference);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    // The request is remembered before any adjustment so that SetForcedCullMode can replay it.
    // With a requested bias of 1 and a user bias of 2 the applied bias is 3; a replay starts from
    // 1 again and gives 3, not 5.
    m_RequestedRaster = state;
    // The integer bias takes only the whole part of the user's value, so 1.5 adds 1, while the
    // slope bias is added in full. The combined record is interned, so repeated requests still end
    // at the pointer comparison below.
    if (m_UserDepthBias != 0.0f || m_UserSlopeDepthBias != 0.0f)
        state = CreateRasterState(RasterStateDesc{state->desc.cullMode,
                                                  state->desc.depthBias + static_cast<int32_t>(m_UserDepthBias),
                                                  state->desc.slopeDepthBias + m_UserSlopeDepthBias});
    // Here -1 means that no cull mode is forced. The biases come from the record already adjusted
    // above, so the two overrides combine.
    if (m_ForcedCullMode != -1)
        state = CreateRasterState(RasterStateDesc{m_ForcedCullMode, state->desc.depthBias, state->desc.slopeDepthBias});
    if (state == m_CurrentRaster)
        return;
    const DeviceRasterState* previous = m_CurrentRaster;
    m_CurrentRaster = state;
    const RasterStateDesc& desc = state->desc;
    if (previous == nullptr || previous->desc.cullMode != desc.cullMode)
        m_Api.SetCullMode(desc.cullMode);
    if (previous == nullptr || previous->desc.depthBias != desc.depthBias ||
        previous->desc.slopeDepthBias != desc.slopeDepthBias)
    {
        // glPolygonOffset takes the slope factor first and the constant units second. The
        // capability is on only while at least one of them is nonzero.
        m_Api.glPolygonOffset(desc.slopeDepthBias, static_cast<float>(desc.depthBias));
        if (desc.depthBias != 0 || desc.slopeDepthBias != 0.0f)
            m_Api.EnableCap(GLApi::kCapPolygonOffsetFill);
        else
            m_Api.DisableCap(GLApi::kCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetForcedCullMode(int32_t mode)
{
    if (mode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = mode;
    // Replays the last request under the new mode. Passing m_CurrentRaster instead would add the
    // user bias a second time and keep the old forced mode.
    SetRasterState(m_RequestedRaster != nullptr ? m_RequestedRaster : m_DefaultRaster);
}

void GfxDeviceGLES::ApplyWinding()
{
    // Each of the three flags flips the result. With all of them false the comparison holds and
    // the winding is GL_CW; with one true it is GL_CCW; with two true it is GL_CW again.
    if (m_Api.glFrontFace != nullptr)
        m_Api.glFrontFace((m_InvertWinding != m_UserBackfaceMode) == m_TransformWinding ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertWinding(bool invert)
{
    if (invert == m_InvertWinding)
        return;
    m_InvertWinding = invert;
    ApplyWinding();
}

// Shares ApplyWinding with SetInvertWinding, so the two may change in any order and GL ends with
// the winding for their combination.
void GfxDeviceGLES::SetTransformWinding(bool odd)
{
    if (odd == m_TransformWinding)
        return;
    m_TransformWinding = odd;
    ApplyWinding();
}

void GfxDeviceGLES::BlendBarrier()
{
    // Only the non-coherent forms of the advanced equations need the barrier.
    if (m_Api.glBlendBarrier != nullptr && GetGraphicsCaps().advancedBlendSupported &&
        !m_Api.HasExtension("GL_KHR_blend_equation_advanced_coherent") &&
        !m_Api.HasExtension("GL_NV_blend_equation_advanced_coherent"))
        m_Api.glBlendBarrier();
}
