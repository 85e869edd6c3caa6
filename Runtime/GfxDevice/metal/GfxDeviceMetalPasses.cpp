// Render passes: the active render-target setup, lazily opened passes with
// their load, store and resolve actions, viewport and scissor, and clears.
#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

namespace
{

// Only one bit of metalFlags is looked at, so other flags may be set beside it. BeginRenderPass
// asks this of colour and depth surfaces alike when it picks between the multisampled texture and
// its single-sample counterpart.
bool ResolveOnly(const RenderSurfaceMetal& surface)
{
    return (surface.metalFlags & kMetalSurfaceResolveOnly) != 0;
}

// Level, slice and depth plane of an attachment for the setup's mip, face and slice.
void PlaceAttachment(metal::RenderPassAttachment& attachment, const RenderSurfaceBase& surface,
                     const RenderTargetSetup& setup)
{
    // The mip is held inside the texture's own chain: with 5 levels a request for mip 7 becomes 4
    // and a negative one becomes 0. An attachment without a texture counts as one level, so the
    // clamp's upper bound cannot drop below zero.
    const int32_t levels = attachment.texture ? static_cast<int32_t>(attachment.texture->MipmapLevelCount()) : 1;
    attachment.level = static_cast<uint32_t>(attachment.texture ? std::clamp(setup.mipLevel, 0, levels - 1) : 0);
    attachment.slice = 0;
    attachment.depthPlane = 0;
    // Only one of slice and depthPlane is filled, by dimension: 3 picks a plane of a volume, 5 an
    // array layer and 4 a cube face. These are the same numbers MakeSurfaceTextureDescriptor uses
    // to choose the texture type. Other dimensions stay at slice 0, plane 0.
    switch (surface.dimension)
    {
    case 3:
        attachment.depthPlane = static_cast<uint32_t>(std::max(setup.depthSlice, 0));
        break;
    case 5:
        attachment.slice = static_cast<uint32_t>(std::max(setup.depthSlice, 0));
        break;
    case 4:
        attachment.slice = static_cast<uint32_t>(std::clamp(setup.cubemapFace, 0, 5));
        break;
    default:
        break;
    }
}

// A value other than 1 or 2 falls through to load, so an unexpected action keeps the target's
// contents rather than losing them.
uint32_t LoadActionFor(uint8_t engineAction)
{
    return engineAction == 2   ? metal::kLoadActionDontCare
           : engineAction == 1 ? metal::kLoadActionClear
                               : metal::kLoadActionLoad;
}

void SetEncoderViewport(metal::RenderCommandEncoder& encoder, const GfxRect& r)
{
    encoder.SetViewport({static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                         static_cast<double>(r.height), 0.0, 1.0});
}

// Metal takes an unsigned rectangle, so negative values are raised to 0 before the cast; without
// that an x of -1 would turn into 4294967295.
void SetEncoderScissor(metal::RenderCommandEncoder& encoder, const GfxRect& r)
{
    encoder.SetScissorRect({static_cast<uint32_t>(std::max(r.x, 0)), static_cast<uint32_t>(std::max(r.y, 0)),
                            static_cast<uint32_t>(std::max(r.width, 0)), static_cast<uint32_t>(std::max(r.height, 0))});
}
} // namespace

// Activating a setup ends the current pass, so a setup equal to the active one returns early.
// Targets, mip, face and slice decide equality; load and store actions take no part in it.
void GfxDeviceMetal::ApplyRenderTargets(const RenderTargetSetup& setup)
{
    bool same = setup.depth == m_ActiveSetup.depth && setup.colorCount == m_ActiveSetup.colorCount &&
                setup.mipLevel == m_ActiveSetup.mipLevel && setup.cubemapFace == m_ActiveSetup.cubemapFace &&
                setup.depthSlice == m_ActiveSetup.depthSlice;
    // Every slot up to the maximum is compared, not just the first colorCount, so a differing
    // pointer left beyond the count also makes the setups unequal.
    for (int32_t i = 0; same && i < kMaxColorRenderTargets; ++i)
        same = setup.color[i] == m_ActiveSetup.color[i];
    if (same)
        return;
    ++GetFrameStats().GetCounters().renderTargetChanges;
    ForgetCachedState();
    ActivateRenderTargetSetup(setup);
}

// Resets the Metal flags of multisampled surfaces that are about to be unbound. The comparison is
// slot by slot, so a surface that moves from colour slot 0 to slot 1 counts as leaving and is
// reset too.
void GfxDeviceMetal::ClearMsaaRenderFlags(const RenderTargetSetup& next)
{
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
        if (RenderSurfaceBase* color = m_ActiveSetup.color[i];
            color != nullptr && color->samples >= 2 && color != next.color[i])
            SetSurfaceMetalFlags(color, 0);
    if (RenderSurfaceBase* depth = m_ActiveSetup.depth; depth != nullptr && depth->samples >= 2 && depth != next.depth)
        SetSurfaceMetalFlags(depth, 0);
}

void GfxDeviceMetal::ActivateRenderTargetSetup(const RenderTargetSetup& setup)
{
    // This has to come before the pass is ended and the setup replaced, because it reads the
    // outgoing targets from m_ActiveSetup and both of those steps overwrite them.
    if (GetGraphicsCaps().metalResetsMsaaFlagsOnUnbind)
        ClearMsaaRenderFlags(setup);
    GfxDevice* underlying = UnderlyingGfxDevice();
    // When another Metal device lies beneath this one, the pass to end is the one open on that
    // device. Ending it must precede the assignment below: EndCurrentRenderPass walks the old
    // setup to build mipmaps and then puts the back buffer in its place.
    if (underlying != nullptr && underlying->GetRenderer() == kGfxRendererMetal)
        static_cast<GfxDeviceMetal*>(underlying)->EndCurrentRenderPass();
    else
        EndCurrentRenderPass();
    m_ActiveSetup = setup;
    // No pass is opened here. Clear or EnsureRenderPass opens it later, which lets a clear that
    // follows directly become a load action instead of a draw.
    m_RenderPassActive = false;
    const RenderSurfaceBase* color0 = setup.color[0];
    // The limit of 30 keeps the shifts below within the width of an int. A 1024 by 512 target at
    // mip 2 gives a full rectangle of 256 by 128.
    const int32_t mip = std::clamp(setup.mipLevel, 0, 30);
    const GfxRect full = color0 != nullptr ? GfxRect{0, 0, color0->width >> mip, color0->height >> mip} : GfxRect{};
    m_PendingViewport = full;
    m_PendingScissor = full;
}

// An index outside the slots gives null, the same answer as an empty slot, so callers need one
// test for both.
RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveSetup.color[index] : nullptr;
}

// This only marks the record with the engine's don't-care action, the value 2 that LoadActionFor
// translates; no Metal call is made and no pass is opened or ended.
void GfxDeviceMetal::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        surface->loadAction = 2;
}

void GfxDeviceMetal::SetSurfaceStorePolicy(RenderSurfaceBase* surface, int32_t value)
{
    if (surface != nullptr)
        SetSurfaceMetalFlags(surface, value);
}

// Bits 1, 2 and 4 of flags clear colour, depth and stencil. A set bit overrides the setup's load
// action for that attachment, and an unset one leaves the setup's action in charge.
void GfxDeviceMetal::BeginRenderPass(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    metal::Ref<metal::RenderPassDescriptor> pass =
        NewMetalDescriptor<metal::RenderPassDescriptor>(kMetalClassRenderPassDescriptor);
    // Leaving here keeps m_RenderPassActive false, so the next EnsureRenderPass tries again.
    if (!pass)
        return;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = AsMetal(m_ActiveSetup.color[i]);
        // A slot without a texture is skipped but keeps its index, so the colours after it stay in
        // the attachment numbers the fragment outputs expect.
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        metal::RenderPassColorAttachment& attachment = pass->colorAttachments[i];
        attachment.texture = metal::Ref<metal::Texture>(surface->texture);
        metal::Texture* resolve = nullptr;
        if (surface->samples >= 2 && surface->resolveOrStencil != nullptr)
        {
            resolve = surface->resolveOrStencil;
            // Without store-and-resolve support, a resolve-only surface is drawn straight into its
            // single-sample texture and nothing is left to resolve. PrepareDraw lowers the
            // pipeline's sample count to 1 under the same condition; the two must agree, since
            // Metal requires pipeline and attachment sample counts to match.
            if (ResolveOnly(*surface) && !caps.metalHasStoreAndResolve)
            {
                attachment.texture = metal::Ref<metal::Texture>(resolve);
                resolve = nullptr;
            }
        }
        // This runs after the texture is chosen, because the mip clamp reads the level count of
        // that texture.
        PlaceAttachment(attachment, *surface, m_ActiveSetup);
        attachment.clearColor = {color.r, color.g, color.b, color.a};
        attachment.loadAction =
            (flags & 1) != 0 ? metal::kLoadActionClear : LoadActionFor(m_ActiveSetup.colorLoadAction[i]);
        // Store action 1 wins even over a waiting resolve, so the pass then leaves no defined
        // result. Otherwise a resolve either keeps the samples as well or, where that is not
        // supported, keeps only the resolved image.
        if (m_ActiveSetup.colorStoreAction[i] == 1)
            attachment.storeAction = metal::kStoreActionDontCare;
        else if (resolve != nullptr)
            attachment.storeAction = caps.metalHasStoreAndResolve ? metal::kStoreActionStoreAndMultisampleResolve
                                                                  : metal::kStoreActionMultisampleResolve;
        else
            attachment.storeAction = metal::kStoreActionStore;
        attachment.resolveTexture = metal::Ref<metal::Texture>(resolve);
        attachment.resolveLevel = attachment.level;
        attachment.resolveSlice = attachment.slice;
    }

    if (RenderSurfaceMetalDepth* surface = AsMetalDepth(m_ActiveSetup.depth))
    {
        const bool resolveOnly = ResolveOnly(*surface);
        if (surface->samples >= 2)
        {
            // A resolve-only pass renders colour into the single-sample resolve
            // texture; its depth must match that sample count.
            if (resolveOnly && !caps.metalHasStoreAndResolve && surface->resolvedDepth == nullptr)
                CreateResolvedDepthTextures(*surface, surface->depthKind != 0 ? surface->depthKind : 2);
            // Multisampled depth never outlives its pass.
            m_ActiveSetup.depthStoreAction = 1;
        }
        // The same condition that sends colour to its single-sample texture sends depth and
        // stencil to theirs, so that all attachments of the pass share one sample count.
        const bool intoResolved = resolveOnly && !caps.metalHasStoreAndResolve;
        const uint32_t storeAction =
            m_ActiveSetup.depthStoreAction == 1 ? metal::kStoreActionDontCare : metal::kStoreActionStore;
        if (surface->texture != nullptr)
        {
            metal::RenderPassDepthAttachment& attachment = pass->depthAttachment;
            attachment.texture = metal::Ref<metal::Texture>(
                intoResolved && surface->resolvedDepth != nullptr ? surface->resolvedDepth : surface->texture);
            PlaceAttachment(attachment, *surface, m_ActiveSetup);
            // An engine clear depth of 1 is therefore written as 0, and 0 as 1.
            attachment.clearDepth = 1.0 - static_cast<double>(depth); // the depth range is reversed
            attachment.loadAction = (flags & 2) != 0 || m_ActiveSetup.depthLoadAction == 1 ? metal::kLoadActionClear
                                    : m_ActiveSetup.depthLoadAction == 2                   ? metal::kLoadActionDontCare
                                                                                           : metal::kLoadActionLoad;
            attachment.storeAction = storeAction;
            // This replaces the don't-care action that multisampled depth was given above: the
            // samples are still dropped, but a single-sample copy survives in resolvedDepth.
            if (surface->resolvedDepth != nullptr && !resolveOnly && caps.metalHasDepthResolve &&
                !caps.metalHasStoreAndResolve)
            {
                attachment.storeAction = metal::kStoreActionMultisampleResolve;
                attachment.resolveTexture = metal::Ref<metal::Texture>(surface->resolvedDepth);
            }
        }
        // On a depth surface this field holds the stencil texture; on a colour surface the same
        // field holds the resolve target.
        if (surface->resolveOrStencil != nullptr)
        {
            metal::RenderPassStencilAttachment& attachment = pass->stencilAttachment;
            attachment.texture = metal::Ref<metal::Texture>(intoResolved && surface->resolvedStencil != nullptr
                                                                ? surface->resolvedStencil
                                                                : surface->resolveOrStencil);
            PlaceAttachment(attachment, *surface, m_ActiveSetup);
            attachment.clearStencil = stencil;
            attachment.loadAction = (flags & 4) != 0 || m_ActiveSetup.depthLoadAction == 1 ? metal::kLoadActionClear
                                    : m_ActiveSetup.depthLoadAction == 2                   ? metal::kLoadActionDontCare
                                                                                           : metal::kLoadActionLoad;
            attachment.storeAction = storeAction;
            if (surface->resolvedStencil != nullptr && resolveOnly && caps.metalHasDepthResolve &&
                !caps.metalHasStoreAndResolve)
                attachment.loadAction = metal::kLoadActionClear;
        }
    }

    // The encoder is made from the command buffer, so the buffer has to be started first.
    StartFrameCommandBuffer();
    BeginRenderEncoder(m_Encoders, pass.Get());
    // A new encoder starts with Metal's defaults, so whatever was sent to the previous one must be
    // sent again by the next draw.
    ForgetCachedState();
    m_RenderPassActive = true;
    if (m_Encoders.renderEncoder)
    {
        // Rectangles set while no pass was open waited in the pending fields and are applied now.
        // With the scissor disabled nothing is sent, as a new encoder's scissor already covers the
        // whole target.
        SetEncoderViewport(*m_Encoders.renderEncoder, m_PendingViewport);
        if (m_ScissorEnabled)
            SetEncoderScissor(*m_Encoders.renderEncoder, m_PendingScissor);
    }
}

// No clear bits are passed, so the setup's own load actions apply. The colour, depth 1 and stencil
// 0 given here matter only where the setup itself asks for a clear.
void GfxDeviceMetal::EnsureRenderPass()
{
    if (!m_RenderPassActive)
        BeginRenderPass(0, ColorRGBAf{0, 0, 0, 0}, 1.0f, 0);
}

void GfxDeviceMetal::EndCurrentRenderPass()
{
    if (!m_RenderPassActive)
        return;
    // Metal allows one open encoder per command buffer, so the render encoder must end before the
    // mipmap blits below begin.
    EndRenderEncoder(m_Encoders);
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = AsMetal(m_ActiveSetup.color[i]);
        if (surface == nullptr || surface->texture == nullptr || (surface->flags & 0x2) == 0 ||
            (surface->flags & 0x80) == 0 || !m_Encoders.commandBuffer)
            continue;
        metal::Ref<metal::BlitCommandEncoder> blit =
            metal::Ref<metal::BlitCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewBlitCommandEncoder());
        if (!blit)
            continue;
        // Mipmaps are built from the resolved image when there is one, since a multisampled
        // texture has no mip chain.
        blit->GenerateMipmaps(surface->resolveOrStencil != nullptr ? surface->resolveOrStencil : surface->texture);
        blit->EndEncoding();
    }
    // The setup falls back to the back buffer, so a pass opened lazily after this draws there.
    // ActivateRenderTargetSetup overwrites these fields right after calling here.
    m_ActiveSetup.color[0] = &m_BackBufferColorRecord;
    m_ActiveSetup.depth = &m_BackBufferDepthRecord;
    m_ActiveSetup.mipLevel = 0;
    m_PendingViewport = {0, 0, m_BackBufferColorRecord.width, m_BackBufferColorRecord.height};
    m_PendingScissor = m_PendingViewport;
    m_RenderPassActive = false;
}

// m_Viewport keeps the rectangle as the caller gave it, while m_PendingViewport holds the one
// Metal receives, flipped within the target when that is a back buffer. An open encoder gets it at
// once; otherwise it waits for BeginRenderPass.
void GfxDeviceMetal::SetViewport(const GfxRect& rect)
{
    m_Viewport = rect;
    GfxRect r = rect;
    if (const RenderSurfaceBase* color0 = m_ActiveSetup.color[0]; color0 != nullptr && color0->backBuffer)
        r = FlipRectInTarget(r, color0->height);
    m_PendingViewport = r;
    if (m_RenderPassActive && m_Encoders.renderEncoder)
        SetEncoderViewport(*m_Encoders.renderEncoder, r);
}

void GfxDeviceMetal::SetScissorRect(const GfxRect& rect)
{
    m_Scissor = rect;
    // BeginRenderPass sends the pending scissor only while this is set, so it must be raised even
    // when no encoder is open yet.
    m_ScissorEnabled = true;
    GfxRect r = rect;
    if (const RenderSurfaceBase* color0 = m_ActiveSetup.color[0]; color0 != nullptr && color0->backBuffer)
        r = FlipRectInTarget(r, color0->height);
    m_PendingScissor = r;
    if (m_RenderPassActive && m_Encoders.renderEncoder)
        SetEncoderScissor(*m_Encoders.renderEncoder, r);
}

// Metal has no switch to turn the scissor test off, so an open encoder is given a rectangle the
// size of the target instead. Later passes rely on the cleared flag and send none.
void GfxDeviceMetal::DisableScissor()
{
    const RenderSurfaceBase* color0 = m_ActiveSetup.color[0];
    m_PendingScissor = color0 != nullptr ? GfxRect{0, 0, color0->width, color0->height} : GfxRect{};
    if (m_RenderPassActive && m_Encoders.renderEncoder)
        SetEncoderScissor(*m_Encoders.renderEncoder, m_PendingScissor);
    m_ScissorEnabled = false;
}

// Load actions act only when a pass begins. Once one is open, the clear has to be drawn; before
// that, opening the pass with these flags does the clearing without a draw.
void GfxDeviceMetal::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_RenderPassActive)
        ClearWithShader(flags, color);
    else
        BeginRenderPass(flags, color, depth, stencil);
}
