/*
 * Builds the Metal textures behind a display and carries each frame from acquiring a drawable to
 * presenting it. The target and depth textures have to exist before CreateEngineSurfacesMTL wraps
 * them for the engine. Each frame then runs StartFrameRenderingMTL, the engine's rendering,
 * PreparePresentMTL, PresentMTL and EndFrameRenderingMTL, in that order, as the drawable is held
 * only between the first and the last. Whether targetColorRT exists decides the path: with it the
 * engine draws off-screen and the result is blitted, without it the drawable itself receives the
 * image.
 */
#include "Classes/Velto/MetalSurfaces.h"

#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/RenderPluginDelegate.h"
#include "Classes/Velto/TextureCache.h"
#include "Runtime/platform/ShellRenderSurfaces.h"

namespace
{
// Set once by InitRenderingMetal and read whenever a texture is made. While it is false, the usage
// field of the descriptors is left at its default.
bool g_DescriptorHasUsage = false;

// The layer, the target and the multisample texture all take their format from here. They have to
// agree, because Metal resolves a multisample texture only into one of the same pixel format.
uint32_t ColorFormatOf(const VeltoDisplaySurfaceMTL& surface)
{
    return surface.srgb != 0 ? metal::kPixelFormatBGRA8Unorm_sRGB : metal::kPixelFormatBGRA8Unorm;
}

metal::Ref<metal::Texture> NewTexture(metal::Device* device, const metal::TextureDescriptor& desc)
{
    // Adopt takes over the reference that the device's NewTexture hands out. Without a device the
    // result is an empty reference, which callers test before using it.
    return device != nullptr ? metal::Ref<metal::Texture>::Adopt(device->NewTexture(desc))
                             : metal::Ref<metal::Texture>();
}

// Describes the size the engine renders at, with the requested sample count; SystemDescriptor
// describes the drawable's size, which is always single-sampled.
SurfaceDescriptor TargetDescriptor(const VeltoDisplaySurfaceMTL& surface)
{
    return {static_cast<int32_t>(surface.targetWidth), static_cast<int32_t>(surface.targetHeight), 1,
            surface.msaaSamples, 1};
}

SurfaceDescriptor SystemDescriptor(const VeltoDisplaySurfaceMTL& surface)
{
    return {static_cast<int32_t>(surface.systemWidth), static_cast<int32_t>(surface.systemHeight), 1, 1, 1};
}
} // namespace

void InitRenderingMetal()
{
    MarkMultisamplingSupported();
    metal::Ref<metal::Bundle> bundle =
        metal::Ref<metal::Bundle>::Adopt(metal::LoadFrameworkBundle("/System/Library/Frameworks/Metal.framework"));
    // Looks the property up by name at run time, so a system whose descriptor class lacks it, or a
    // bundle that does not load, simply leaves the flag false.
    const metal::Class* descriptor = bundle ? bundle->ClassNamed("MTLTextureDescriptor") : nullptr;
    g_DescriptorHasUsage = descriptor != nullptr && descriptor->DeclaresProperty("usage");
}

uint32_t SupportedMetalSampleCount(const metal::Device& device, int32_t samples)
{
    // Zero and negative requests count as 1. A count the device rejects becomes 4, so a request
    // for 8 on a device without 8x support yields 4, not the nearest lower value.
    const uint32_t count = samples > 0 ? static_cast<uint32_t>(samples) : 1;
    return device.SupportsTextureSampleCount(count) ? count : 4;
}

void CreateSystemBufferMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // A texture from an earlier drawable would have the old size or format, so it is let go before
    // the layer is reconfigured.
    surface->systemColorTexture.Reset();
    if (surface->layer)
    {
        surface->layer->SetDevice(surface->device.Get());
        surface->layer->pixelFormat = ColorFormatOf(*surface);
        // Metal otherwise restricts drawable textures to use as render attachments; turned off,
        // they can also be read or copied.
        surface->layer->framebufferOnly = false;
        surface->layer->drawableWidth = surface->systemWidth;
        surface->layer->drawableHeight = surface->systemHeight;
    }
    surface->colorFormat = ColorFormatOf(*surface);
}

void DestroySystemBufferMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface != nullptr)
        surface->systemColorTexture.Reset();
}

void CreateTargetBufferMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // Releases the previous textures and texture cache first, so the function can be called again
    // after a change of size, format or sample count.
    DestroyTargetBufferMTL(surface);
    metal::TextureDescriptor desc;
    desc.width = surface->targetWidth;
    desc.height = surface->targetHeight;
    desc.pixelFormat = ColorFormatOf(*surface);
    // An off-screen colour target is made only when it is needed. With target and system both 1920
    // x 1080 and no texture cache, targetColorRT stays empty and StartFrameRenderingMTL uses the
    // drawable instead; a 1280 x 720 target on that system gets its own texture and is scaled by
    // the blit.
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useTextureCache != 0)
    {
        if (surface->useTextureCache != 0)
            surface->textureCache = CreateTextureCache();
        // Tests the cache itself and not the request, so when no cache could be created the plain
        // texture below is made instead.
        if (surface->textureCache != nullptr)
        {
            surface->cacheTexture = CreateCacheTexture(surface->textureCache, surface->targetWidth,
                                                       surface->targetHeight, &surface->cachePixelBuffer);
            surface->targetColorRT = metal::Ref<metal::Texture>(
                surface->cacheTexture != nullptr
                    ? static_cast<metal::Texture*>(GetMetalTextureFromCVTextureCache(surface->cacheTexture))
                    : nullptr);
        }
        else
        {
            desc.textureType = metal::kTextureType2D;
            if (g_DescriptorHasUsage)
                desc.usage =
                    metal::kTextureUsageShaderRead | metal::kTextureUsageShaderWrite | metal::kTextureUsageRenderTarget;
            surface->targetColorRT = NewTexture(surface->device.Get(), desc);
        }
        if (surface->targetColorRT)
            surface->targetColorRT->SetLabel("targetColorRT");
    }
    // The descriptor is reused, so the multisample texture has the target's size and format, which
    // resolving requires. Only type, sample count and usage change.
    if (surface->msaaSamples > 1 && surface->device)
    {
        desc.textureType = metal::kTextureType2DMultisample;
        desc.sampleCount = SupportedMetalSampleCount(*surface->device, surface->msaaSamples);
        if (g_DescriptorHasUsage)
            desc.usage = metal::kTextureUsageRenderTarget;
        surface->targetAAColorRT = NewTexture(surface->device.Get(), desc);
        if (surface->targetAAColorRT)
            surface->targetAAColorRT->SetLabel("targetAAColorRT");
    }
}

void DestroyTargetBufferMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // Emptying targetColorRT before the cache is released means the record no longer refers to a
    // texture that came from it.
    surface->targetColorRT.Reset();
    surface->targetAAColorRT.Reset();
    ReleaseSurfaceTextureCache(surface);
}

void CreateDepthBufferMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    DestroyDepthBufferMTL(surface);
    metal::TextureDescriptor desc;
    desc.width = surface->targetWidth;
    desc.height = surface->targetHeight;
    desc.pixelFormat = metal::kPixelFormatDepth32Float;
    if (g_DescriptorHasUsage)
        desc.usage = metal::kTextureUsageRenderTarget;
    // Uses the same test and the same sample count function as the colour target, because Metal
    // requires all attachments of a pass to have equal sample counts.
    if (surface->msaaSamples > 1 && surface->device)
    {
        desc.textureType = metal::kTextureType2DMultisample;
        desc.sampleCount = SupportedMetalSampleCount(*surface->device, surface->msaaSamples);
    }
    // Made whatever disableDepthAndStencil says: the engine's passes expect them.
    surface->depthTexture = NewTexture(surface->device.Get(), desc);
    // Stencil is a separate texture that differs from depth in its pixel format alone; size,
    // samples and usage carry over from the descriptor.
    desc.pixelFormat = metal::kPixelFormatStencil8;
    surface->stencilTexture = NewTexture(surface->device.Get(), desc);
}

void DestroyDepthBufferMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    surface->depthTexture.Reset();
    surface->stencilTexture.Reset();
}

void CreateEngineSurfacesMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    const SurfaceDescriptor system = SystemDescriptor(*surface);
    const SurfaceDescriptor target = TargetDescriptor(*surface);
    // At the system size targetColorRT is empty, so the multisample texture is wrapped without a
    // resolve target until StartFrameRenderingMTL supplies the drawable. Each call passes in the
    // existing wrapper and stores the one returned.
    if (surface->targetAAColorRT)
        surface->renderColorBuffer = MetalColorSurface(surface->renderColorBuffer, surface->targetAAColorRT.Get(),
                                                       surface->targetColorRT.Get(), target);
    else if (surface->targetColorRT)
        surface->renderColorBuffer =
            MetalColorSurface(surface->renderColorBuffer, surface->targetColorRT.Get(), nullptr, target);
    else
        surface->renderColorBuffer = CreatePlaceholderSurface(surface->renderColorBuffer, true, system);
    surface->renderDepthBuffer = MetalDepthSurface(surface->renderDepthBuffer, surface->depthTexture.Get(),
                                                   surface->stencilTexture.Get(), target);
    // No drawable exists yet, so the system surfaces start as placeholders of the right size. The
    // colour one is replaced in each started frame.
    surface->systemColorBuffer = CreatePlaceholderSurface(surface->systemColorBuffer, true, system);
    surface->systemDepthBuffer = CreatePlaceholderSurface(surface->systemDepthBuffer, false, system);
}

void DestroyEngineSurfacesMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // Iterates over the addresses of the fields, so that each pointer in the record is cleared
    // along with its surface and the next creation starts from null.
    for (RenderSurfaceBase** field : {&surface->renderColorBuffer, &surface->systemColorBuffer,
                                      &surface->renderDepthBuffer, &surface->systemDepthBuffer})
    {
        DestroyRenderSurface(*field);
        *field = nullptr;
    }
}

bool StartFrameRenderingMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr || !surface->layer)
        return false;
    // The layer may have no drawable to give; the caller then gets false and has nothing to render
    // into or present for this frame.
    surface->drawable = metal::Ref<metal::Drawable>::Adopt(surface->layer->NextDrawable());
    if (!surface->drawable)
        return false;
    surface->systemColorTexture = metal::Ref<metal::Texture>(surface->drawable->GetTexture());
    if (!surface->systemColorTexture)
    {
        ReleaseDisplaySurfaces(surface->renderColorBuffer, surface->renderDepthBuffer);
        return false;
    }
    metal::Texture* drawableTexture = surface->systemColorTexture.Get();
    // The wrapper has to be renewed every frame, because each drawable brings its own texture.
    surface->systemColorBuffer =
        MetalColorSurface(surface->systemColorBuffer, drawableTexture, nullptr, SystemDescriptor(*surface));
    if (!surface->targetColorRT)
    {
        // Rendering at the system size: straight into the drawable, or into
        // the multisample texture resolving into it.
        const SurfaceDescriptor target = TargetDescriptor(*surface);
        surface->renderColorBuffer =
            surface->targetAAColorRT
                ? MetalColorSurface(surface->renderColorBuffer, surface->targetAAColorRT.Get(), drawableTexture, target)
                : MetalColorSurface(surface->renderColorBuffer, drawableTexture, nullptr, target);
    }
    return true;
}

void PreparePresentMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // Without an off-screen target the image is already in the drawable, directly or through the
    // resolve, and a blit would have no separate source.
    if (surface->targetColorRT)
        BlitToSystemBuffers(surface->renderColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    // Asked after the blit, so the delegate is told only when the commands that fill the drawable
    // have been issued.
    if (RenderPluginDelegate* delegate = ShellRenderDelegate();
        delegate != nullptr && delegate->RespondsTo("onFrameResolved"))
        delegate->OnFrameResolved();
}

void EndFrameRenderingMTL(VeltoDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // Layers hand out drawables from a small pool, so both references are dropped each frame;
    // holding them would keep NextDrawable from getting one.
    surface->systemColorTexture.Reset();
    surface->drawable.Reset();
}

void PresentMTL(VeltoDisplaySurfaceMTL* surface, metal::CommandBuffer* commandBuffer)
{
    // Does nothing when the frame acquired no drawable. It must run before EndFrameRenderingMTL,
    // which clears the drawable.
    if (surface != nullptr && surface->drawable && commandBuffer != nullptr)
        commandBuffer->PresentDrawable(surface->drawable.Get());
}
