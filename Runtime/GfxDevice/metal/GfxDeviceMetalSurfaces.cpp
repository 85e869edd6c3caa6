// Render-surface records and their Metal textures, and pixel read-back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GfxReadbackImage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/core/EngineLog.h"

namespace
{

// Empties a slot through HoldMetalObject, the helper that also fills such slots, so that replacing
// and clearing a held texture follow one path.
void Drop(metal::Texture*& slot)
{
    HoldMetalObject(slot, static_cast<metal::Texture*>(nullptr));
}

// Counts halvings of the longest edge down to 1, plus the base level: 256 by 64 gives 9, and an
// edge of 5 goes 5, 2, 1 and gives 3. Sizes of zero or less count as 1.
uint32_t FullMipCount(int32_t width, int32_t height, int32_t depth)
{
    uint32_t levels = 1;
    int32_t edge = std::max({width, height, depth, 1});
    while (edge > 1)
    {
        edge >>= 1;
        ++levels;
    }
    return levels;
}

// The single-sample 2D copy of a multisampled texture's descriptor.
metal::Texture* MakeResolveTexture(const metal::TextureDescriptor& desc, const metal::Texture* labelFrom)
{
    // Working on a copy leaves the caller's descriptor as it was, which matters because
    // MakeSurfaceTexture goes on to derive the stencil texture from it. Size, pixel format and
    // usage carry over.
    metal::Ref<metal::TextureDescriptor> copy = metal::Ref<metal::TextureDescriptor>::Adopt(desc.Copy());
    // Count and type change together, as a texture of one sample may not have the multisample
    // type.
    copy->sampleCount = 1;
    copy->textureType = metal::kTextureType2D;
    metal::Texture* texture = GetMetalGlobals().device->NewTexture(*copy);
    if (texture != nullptr && labelFrom != nullptr && !labelFrom->Label().empty())
        texture->SetLabel(labelFrom->Label() + " resolved");
    return texture;
}

// Bytes per pixel of the engine formats read-back hands out or writes.
int32_t EngineFormatBytes(int32_t format)
{
    // The result 0 marks an unknown format. Callers multiply by it or test it, so an unknown
    // format leads to empty buffers or a refused conversion, not to a wrong stride.
    switch (format)
    {
    case 1:
        return 1; // Alpha8
    case 3:
        return 3; // RGB24
    case 4:       // RGBA32
    case 5:       // ARGB32
    case 14:
        return 4; // BGRA32
    case 17:
        return 8; // RGBAHalf
    case 6:       // ARGBFloat
    case 20:
        return 16; // RGBAFloat
    default:
        return 0;
    }
}

// Moves the fields of a 16-bit float into their 32-bit places. For 0x3C00 the exponent 15 becomes
// 15 - 15 + 127 = 127 and the mantissa is 0, which gives 0x3F800000, or 1.0.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (h & 0x8000u) << 16;
    const int32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    // Exponents 0 and 31 are special and cannot simply be shifted to the new bias. For 31 the
    // mantissa is kept, so an infinity stays infinite and a NaN stays a NaN.
    if (exponent == 0)
        bits = sign; // zeros and subnormals (as zero)
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | static_cast<uint32_t>(exponent - 15 + 127) << 23 | (mantissa << 13);
    float f;
    // Copying the bytes reinterprets them without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Changes the exponent bias from 127 to 15, so 1.0 arrives as 127 - 127 + 15 = 15 and is
    // returned as 0x3C00.
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    // Magnitudes below 2^-14 would need a half subnormal and become a zero of the same sign,
    // matching how HalfToFloat reads subnormals.
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    // 65536 has a rebased exponent of 31 and becomes infinity. Infinities and NaNs in the input
    // also end up as infinity here, because the mantissa is not carried over.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    // The 13 low mantissa bits are cut off, not rounded, so 65535 becomes 65504, the largest
    // finite half.
    return static_cast<uint16_t>(sign | static_cast<uint32_t>(exponent) << 10 | ((bits & 0x7FFFFFu) >> 13));
}

uint8_t ToByte(float v)
{
    // Clamping first keeps the product within 0 to 255, so the cast cannot wrap. Halves round away
    // from zero: 0.5 gives 127.5 and then 128.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// One pixel of an engine read-back format as RGBA floats; false for others.
bool UnpackEngine(int32_t format, const uint8_t* p, float* rgba)
{
    // Fewer formats can be read than PackEngine can write: 1, 3, 5 and 6 are known only as
    // destinations, and reading from them is left to the fallback in ConvertRows.
    switch (format)
    {
    case 4:
        for (int c = 0; c < 4; ++c)
            rgba[c] = p[c] / 255.0f;
        return true;
    // The bytes lie in the order blue, green, red, alpha, so the first and third change places to
    // give RGBA.
    case 14:
        rgba[0] = p[2] / 255.0f;
        rgba[1] = p[1] / 255.0f;
        rgba[2] = p[0] / 255.0f;
        rgba[3] = p[3] / 255.0f;
        return true;
    case 17:
        for (int c = 0; c < 4; ++c)
        {
            uint16_t h;
            // The pixel is copied out by bytes, so the source needs no particular alignment.
            std::memcpy(&h, p + 2 * c, 2);
            rgba[c] = HalfToFloat(h);
        }
        return true;
    case 20:
        std::memcpy(rgba, p, 16);
        return true;
    default:
        return false;
    }
}

bool PackEngine(int32_t format, const float* rgba, uint8_t* p)
{
    // The input is always RGBA; each case reorders it and drops what the format cannot hold. Byte
    // formats clamp to 0 to 1 through ToByte, while the float formats keep values outside that
    // range.
    switch (format)
    {
    case 1:
        p[0] = ToByte(rgba[3]);
        return true;
    case 3:
        for (int c = 0; c < 3; ++c)
            p[c] = ToByte(rgba[c]);
        return true;
    case 4:
        for (int c = 0; c < 4; ++c)
            p[c] = ToByte(rgba[c]);
        return true;
    // Alpha comes first in this format, so the colour bytes start at offset 1.
    case 5:
        p[0] = ToByte(rgba[3]);
        for (int c = 0; c < 3; ++c)
            p[1 + c] = ToByte(rgba[c]);
        return true;
    case 14:
        p[0] = ToByte(rgba[2]);
        p[1] = ToByte(rgba[1]);
        p[2] = ToByte(rgba[0]);
        p[3] = ToByte(rgba[3]);
        return true;
    case 17:
        for (int c = 0; c < 4; ++c)
        {
            const uint16_t h = FloatToHalf(rgba[c]);
            std::memcpy(p + 2 * c, &h, 2);
        }
        return true;
    case 6:
    {
        const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
        std::memcpy(p, argb, 16);
        return true;
    }
    case 20:
        std::memcpy(p, rgba, 16);
        return true;
    default:
        return false;
    }
}

// The engine format a Metal pixel format is written in by the conversion
// below, or 0 when it cannot be written.
int32_t EngineFormatOfPixelFormat(uint32_t pixelFormat)
{
    // The sRGB variants share a number with their plain counterparts, so the difference is not
    // visible to the conversion that follows.
    switch (pixelFormat)
    {
    case metal::kPixelFormatA8Unorm:
        return 1;
    case metal::kPixelFormatRGBA8Unorm:
    case metal::kPixelFormatRGBA8Unorm_sRGB:
        return 4;
    case metal::kPixelFormatBGRA8Unorm:
    case metal::kPixelFormatBGRA8Unorm_sRGB:
        return 14;
    case metal::kPixelFormatRGBA16Float:
        return 17;
    case metal::kPixelFormatRGBA32Float:
        return 20;
    default:
        return 0;
    }
}

// Converts rows of pixels; false (nothing written) when a format is not known.
bool ConvertRows(int32_t toFormat, uint8_t* to, size_t toRowBytes, int32_t fromFormat, const uint8_t* from,
                 size_t fromRowBytes, int32_t width, int32_t height)
{
    const int32_t toBytes = EngineFormatBytes(toFormat), fromBytes = EngineFormatBytes(fromFormat);
    // Both sizes are needed to step from pixel to pixel, so a format without one is refused before
    // the other checks.
    if (toBytes == 0 || fromBytes == 0)
        return false;
    // The first pixel is converted on trial to learn whether both formats are in the tables; 16
    // bytes hold the largest pixel. The trial reads from the source, so there must be at least one
    // pixel there.
    float probe[4] = {0, 0, 0, 1};
    uint8_t scratch[16];
    if (!UnpackEngine(fromFormat, from, probe) || !PackEngine(toFormat, probe, scratch))
    {
        // Formats outside the table above: the textures module's blitter.
        const GfxImageServices& services = GetGfxImageServices();
        return services.convertImage != nullptr &&
               services.convertImage(toFormat, width, height, static_cast<int32_t>(toRowBytes), to, fromFormat,
                                     static_cast<int32_t>(fromRowBytes), from);
    }
    // The trial above has settled that both formats are known, so the results of the two calls are
    // not tested again. Row strides are separate from the width, which allows padded rows on
    // either side.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            float rgba[4];
            UnpackEngine(fromFormat, from + y * fromRowBytes + x * fromBytes, rgba);
            PackEngine(toFormat, rgba, to + y * toRowBytes + x * toBytes);
        }
    return true;
}
} // namespace

// Gives the format of the main texture, for colour and depth surfaces alike. PrepareDraw relies on
// 0 meaning that there is no such attachment.
uint32_t SurfaceColorPixelFormat(const RenderSurfaceMetal* surface)
{
    return surface != nullptr && !SurfaceHasNoStorage(surface) && surface->texture != nullptr
               ? surface->texture->PixelFormat()
               : 0;
}

// Colour surfaces are ruled out because their resolveOrStencil is a resolve target and would
// otherwise be reported as stencil.
uint32_t SurfaceStencilPixelFormat(const RenderSurfaceMetal* surface)
{
    return surface != nullptr && !surface->colorSurface && !SurfaceHasNoStorage(surface) &&
                   surface->resolveOrStencil != nullptr
               ? surface->resolveOrStencil->PixelFormat()
               : 0;
}

// Depth records carry further fields, such as depthKind and the two resolved textures, so memory
// sized for a colour record is too small for one.
size_t GfxDeviceMetal::GetRenderSurfaceRecordSize(bool isColor)
{
    return isColor ? sizeof(RenderSurfaceMetal) : sizeof(RenderSurfaceMetalDepth);
}

// Describes the surface's main texture and also creates it when the surface has none. The
// descriptor is returned so that MakeSurfaceTexture can derive the resolve and stencil textures
// from the same values. It is empty when there is no device or descriptor.
metal::Ref<metal::TextureDescriptor> GfxDeviceMetal::MakeSurfaceTextureDescriptor(RenderSurfaceMetal& surface,
                                                                                  uint32_t pixelFormat)
{
    metal::Device* device = GetMetalGlobals().device.Get();
    metal::Ref<metal::TextureDescriptor> desc =
        NewMetalDescriptor<metal::TextureDescriptor>(kMetalClassTextureDescriptor);
    if (device == nullptr || !desc)
        return {};
    // A resolve-only surface gets a single-sample main texture whatever its sample count says.
    const int32_t samples = (surface.metalFlags & kMetalSurfaceResolveOnly) != 0 ? 1 : std::max(surface.samples, 1);
    desc->arrayLength = 1;
    desc->depth = 1;
    // Only the plain 2D case can become multisampled. The depth field means planes for dimension 3
    // and layers for dimension 5, and it is raised to at least 1 in both.
    switch (surface.dimension)
    {
    case 3:
        desc->textureType = metal::kTextureType3D;
        desc->depth = static_cast<uint32_t>(std::max(surface.depth, 1));
        break;
    case 4:
        desc->textureType = metal::kTextureTypeCube;
        break;
    case 5:
        desc->textureType = metal::kTextureType2DArray;
        desc->arrayLength = static_cast<uint32_t>(std::max(surface.depth, 1));
        break;
    default:
        desc->textureType = samples >= 2 ? metal::kTextureType2DMultisample : metal::kTextureType2D;
        break;
    }
    desc->width = static_cast<uint32_t>(std::max(surface.width, 1));
    desc->height = static_cast<uint32_t>(std::max(surface.height, 1));
    desc->pixelFormat = pixelFormat;
    // Flag 0x2 asks for a full mip chain. Only a volume's depth counts towards its length, since
    // array layers do not shrink: 64 by 64 by 16 has 7 levels, set by the edge of 64.
    desc->mipmapLevelCount = (surface.flags & 0x2) != 0 ? FullMipCount(surface.width, surface.height,
                                                                       surface.dimension == 3 ? surface.depth : 1)
                                                        : 1;
    // The count is capped at 4, so a surface asking for 8 samples gets a texture with 4.
    desc->sampleCount = static_cast<uint32_t>(std::min(samples, 4));
    if (GetGraphicsCaps().metalHasTextureUsage)
        desc->usage =
            metal::kTextureUsageShaderRead | metal::kTextureUsageShaderWrite | metal::kTextureUsageRenderTarget;
    // A texture that is already there is kept, which makes a repeated call describe the surface
    // without replacing its storage.
    if (surface.texture == nullptr)
    {
        surface.texture = device->NewTexture(*desc);
        // Registering ties the engine's texture ID to the new texture; a surface with ID 0 has
        // none to tie.
        if (surface.texture != nullptr && surface.textureID != 0)
            RegisterMetalTexture(surface.textureID, surface.texture);
    }
    return desc;
}

void GfxDeviceMetal::MakeSurfaceTexture(RenderSurfaceMetal& surface, uint32_t pixelFormat)
{
    metal::Device* device = GetMetalGlobals().device.Get();
    metal::Ref<metal::TextureDescriptor> desc = MakeSurfaceTextureDescriptor(surface, pixelFormat);
    if (!desc)
        return;
    // The same slot holds a resolve target for colour and the stencil texture for depth, so the
    // two kinds part here, before it is filled.
    if (surface.colorSurface)
    {
        Drop(surface.resolveOrStencil);
        // A single-sample surface leaves the slot empty, and BeginRenderPass then finds nothing to
        // resolve.
        if (surface.samples > 1 && surface.texture != nullptr)
            surface.resolveOrStencil = MakeResolveTexture(*desc, surface.texture);
        return;
    }

    RenderSurfaceMetalDepth& depth = static_cast<RenderSurfaceMetalDepth&>(surface);
    // All three slots are emptied first, so a surface that no longer needs a stencil or a resolved
    // copy does not keep the old one.
    Drop(depth.resolveOrStencil);
    Drop(depth.resolvedDepth);
    Drop(depth.resolvedStencil);
    const bool canResolve = GetGraphicsCaps().metalHasDepthResolve;
    if (surface.samples > 1 && canResolve && surface.texture != nullptr)
        depth.resolvedDepth = MakeResolveTexture(*desc, surface.texture);
    // Only depth kind 2 has stencil. It gets a texture of its own with the size and sample count
    // of the depth texture, and where depth can be resolved, a single-sample copy as well.
    if (depth.depthKind == 2)
    {
        metal::Ref<metal::TextureDescriptor> stencil = metal::Ref<metal::TextureDescriptor>::Adopt(desc->Copy());
        stencil->pixelFormat = MetalStencilPixelFormat(depth.depthKind);
        depth.resolveOrStencil = device->NewTexture(*stencil);
        if (surface.samples > 1 && canResolve && depth.resolveOrStencil != nullptr)
            depth.resolvedStencil = MakeResolveTexture(*stencil, depth.resolveOrStencil);
    }
}

// A null surface or one without storage counts as success, as there is nothing to create for it.
bool GfxDeviceMetal::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format)
{
    if (surface == nullptr || SurfaceHasNoStorage(surface))
        return true;
    const uint32_t pixelFormat = MetalPixelFormatForRenderTextureFormat(format, (surface->flags & 0x4) != 0);
    MakeSurfaceTexture(*AsMetal(surface), pixelFormat);
    return true;
}

bool GfxDeviceMetal::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat)
{
    if (surface == nullptr)
        return true;
    RenderSurfaceMetalDepth& depth = *AsMetalDepth(surface);
    // The kind is recorded before the early return, so records without storage carry it too, and
    // before MakeSurfaceTexture, which reads it to decide on a stencil texture.
    depth.depthKind = depthFormat;
    if (depthFormat == 0 || SurfaceHasNoStorage(surface))
        return true;
    MakeSurfaceTexture(depth, MetalDepthPixelFormat(depthFormat));
    // This has to follow MakeSurfaceTexture, because the copies take their size and usage from the
    // texture made there and that call empties the slots they go into.
    if (!GetGraphicsCaps().metalHasDepthResolve)
        CreateResolvedDepthTextures(depth, depthFormat);
    return true;
}

// Makes the single-sample depth and stencil that a resolve-only surface renders into.
// BeginRenderPass also calls it when such a surface reaches a pass without a copy, which covers a
// flag that was set after creation.
void GfxDeviceMetal::CreateResolvedDepthTextures(RenderSurfaceMetalDepth& depth, int32_t depthKind)
{
    depth.depthKind = depthKind;
    // Other surfaces leave unchanged except for their recorded kind.
    if ((depth.metalFlags & kMetalSurfaceResolveOnly) == 0 || depth.texture == nullptr)
        return;
    // Without multisample depth resolve, a resolve-only surface renders into
    // single-sample copies.
    metal::Ref<metal::TextureDescriptor> desc =
        NewMetalDescriptor<metal::TextureDescriptor>(kMetalClassTextureDescriptor);
    // Size and usage are read from the live texture and not from the record, so the copy matches
    // what was really allocated.
    desc->width = depth.texture->Width();
    desc->height = depth.texture->Height();
    desc->pixelFormat = MetalDepthPixelFormat(depthKind);
    desc->usage = depth.texture->Usage();
    Drop(depth.resolvedDepth);
    depth.resolvedDepth = GetMetalGlobals().device->NewTexture(*desc);
    if (depth.resolvedDepth != nullptr)
        depth.resolvedDepth->SetLabel(depth.texture->Label());
    if (depthKind == 2)
    {
        // The descriptor is reused for stencil with just the format changed, which keeps both
        // copies the same size.
        desc->pixelFormat = MetalStencilPixelFormat(depthKind);
        Drop(depth.resolvedStencil);
        depth.resolvedStencil = GetMetalGlobals().device->NewTexture(*desc);
        if (depth.resolvedStencil != nullptr && depth.resolveOrStencil != nullptr)
            depth.resolvedStencil->SetLabel(depth.resolveOrStencil->Label());
    }
}

// Removes the texture ID first and then lets go of the held textures, leaving the slots null. The
// record itself is not freed here.
void GfxDeviceMetal::DestroySurfaceObject(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal& record = *AsMetal(surface);
    if (record.textureID != 0)
    {
        GfxDevice* underlying = UnderlyingGfxDevice();
        // When this device sits on top of another, that one is told to delete the ID as well; the
        // comparison with this stops the call from coming back here.
        if (underlying != nullptr && underlying != this)
            underlying->DeleteTexture(record.textureID);
        DeleteMetalTexture(record.textureID);
    }
    Drop(record.texture);
    Drop(record.resolveOrStencil);
    // Colour records are smaller and lack these two fields, so touching them there would go past
    // the end of the record.
    if (!surface->colorSurface)
    {
        Drop(AsMetalDepth(surface)->resolvedDepth);
        Drop(AsMetalDepth(surface)->resolvedStencil);
    }
}

// Makes one record refer to the same textures as another; no pixels are copied. If both already
// describe the same surface, by ID and size, the destination keeps its own Metal flags and depth
// kind.
void GfxDeviceMetal::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    auto* to = AsMetal(destination);
    const auto* from = static_cast<const RenderSurfaceMetal*>(source);
    // The comparison and the values to keep are taken now, because the assignment below overwrites
    // the destination's ID and size.
    const bool sameSurface = to->textureID == from->textureID && to->width == from->width && to->height == from->height;
    const int32_t keptFlags = to->metalFlags;
    const bool bothDepth = !destination->colorSurface && !source->colorSurface;
    const int32_t keptKind = bothDepth ? AsMetalDepth(destination)->depthKind : 0;

    // Casting both sides to the base type copies the shared fields only. The texture pointers go
    // through HoldMetalObject instead, since each record keeps its own hold on them.
    static_cast<RenderSurfaceBase&>(*to) = static_cast<const RenderSurfaceBase&>(*from);
    HoldMetalObject(to->texture, from->texture);
    to->metalFlags = from->metalFlags;
    HoldMetalObject(to->resolveOrStencil, from->resolveOrStencil);
    // The depth fields exist only in depth records, so they are copied only when both sides are
    // depth.
    if (bothDepth)
    {
        auto* toDepth = AsMetalDepth(destination);
        const auto* fromDepth = static_cast<const RenderSurfaceMetalDepth*>(source);
        toDepth->depthKind = fromDepth->depthKind;
        HoldMetalObject(toDepth->resolvedDepth, fromDepth->resolvedDepth);
        HoldMetalObject(toDepth->resolvedStencil, fromDepth->resolvedStencil);
        if (sameSurface)
            toDepth->depthKind = keptKind;
    }
    if (sameSurface)
        to->metalFlags = keptFlags;
}

// Hands over the resolved image without copying: the destination holds the source's resolve
// texture as its main texture, and the destination's ID is pointed at it too.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    metal::Texture* resolved = AsMetal(source)->resolveOrStencil;
    HoldMetalObject(AsMetal(destination)->texture, resolved);
    RegisterMetalTexture(destination->textureID, resolved);
}

// Reading back cuts a pass in two. The second half must load what the first half drew, so a clear
// or discard still noted in the surface records or in the active setup is turned into a load,
// action 0.
void GfxDeviceMetal::SetLoadActionsToLoad()
{
    if (m_ActiveSetup.color[0] != nullptr)
        m_ActiveSetup.color[0]->loadAction = 0;
    if (m_ActiveSetup.depth != nullptr)
        m_ActiveSetup.depth->loadAction = 0;
    m_ActiveSetup.colorLoadAction[0] = 0;
    m_ActiveSetup.depthLoadAction = 0;
}

// Reads a region as tightly packed rows, top row first. It ends the encoder and commits the
// command buffer, so the caller has to begin a new buffer, drop m_RenderPassActive and forget the
// cached state afterwards. False means the pixels could not be read.
bool GfxDeviceMetal::ReadSurfaceRegion(RenderSurfaceMetal* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                       std::vector<uint8_t>& pixels, uint32_t& pixelFormat)
{
    SetLoadActionsToLoad();
    // A multisampled colour surface is read through its resolved image. For depth the same field
    // is stencil, hence the test for colour.
    metal::Texture* texture =
        surface == nullptr ? nullptr
                           : (surface->resolveOrStencil != nullptr && surface->colorSurface ? surface->resolveOrStencil
                                                                                            : surface->texture);
    // The encoder is closed before its command buffer is committed, and both happen before
    // GetBytes, so the drawing recorded so far is submitted before the CPU reads.
    EndRenderEncoder(m_Encoders);
    CommitCommandBuffer(m_Encoders, true);
    pixelFormat = texture != nullptr ? texture->PixelFormat() : 0;
    const int32_t format = TextureFormatForMetalPixelFormat(pixelFormat);
    const int32_t pixelBytes = EngineFormatBytes(format);
    // The buffer is sized and zeroed before anything can fail, so it matches the region even on
    // false. With an unknown format the pixel size is 0 and the buffer is empty.
    pixels.assign(static_cast<size_t>(width) * height * pixelBytes, 0);
    // A texture whose pixels are not of the size the read-back format has
    // cannot be read as that format: it reads as zeros.
    if (texture == nullptr || metal::LayoutOfPixelFormat(pixelFormat).bytes != static_cast<uint32_t>(pixelBytes) ||
        metal::LayoutOfPixelFormat(pixelFormat).blockWidth != 1)
        return false;
    const int32_t textureHeight = static_cast<int32_t>(texture->Height());
    // The caller counts rows from the bottom, Metal from the top. In a texture 600 high, y 100
    // with height 200 becomes 600 - 100 - 200 = 300. A flipped projection already counts from the
    // top.
    if (!m_FlipProjection)
        y = textureHeight - y - height;
    // Only the part of the region inside the texture is read; the rest stays zero.
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + width, static_cast<int32_t>(texture->Width()));
    const int32_t bottom = std::min(y + height, textureHeight);
    // A region wholly outside the texture is a success that yields zeros.
    if (right <= left || bottom <= top)
        return true;
    // For a cube surface the slice is the active face, and a face outside 0 to 5 falls back to the
    // first.
    const uint32_t slice = surface->dimension == 4 && m_ActiveCubemapFace >= 0 && m_ActiveCubemapFace < 6
                               ? static_cast<uint32_t>(m_ActiveCubemapFace)
                               : 0;
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    // Skips the part of the buffer that lies outside the texture: with x at -10, left is 0 and the
    // data starts 10 pixels into the row. The row stride stays that of the full region.
    uint8_t* first =
        pixels.data() + static_cast<size_t>(top - y) * rowBytes + static_cast<size_t>(left - x) * pixelBytes;
    texture->GetBytes(first, rowBytes,
                      {{static_cast<uint32_t>(left), static_cast<uint32_t>(top), 0},
                       {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top), 1}},
                      0, slice);
    return true;
}

// Reads the back buffer into RGBA32 rows, bottom row first. The destination must hold width times
// height times 4 bytes. If the read or a conversion fails, the pixels concerned become zero and
// the result is still true.
bool GfxDeviceMetal::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return true;
    MetalShellServiceSlot().Get().SetMainDisplayRenderTarget();
    std::vector<uint8_t> pixels;
    uint32_t pixelFormat = 0;
    const bool read = ReadSurfaceRegion(&m_BackBufferColorRecord, x, y, width, height, pixels, pixelFormat);
    // Four bytes per pixel follow from format 4, which is requested from ConvertRows below.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* out = static_cast<uint8_t*>(destination);
    if (!read)
        std::memset(out, 0, rowBytes * height);
    else
    {
        // Top row first from the texture; the caller wants the bottom row first.
        const int32_t format = TextureFormatForMetalPixelFormat(pixelFormat);
        const size_t sourceRow = static_cast<size_t>(width) * EngineFormatBytes(format);
        // Converting one row at a time allows the order to be reversed on the way: with 200 rows,
        // output row 0 comes from source row 199.
        for (int32_t row = 0; row < height; ++row)
            if (!ConvertRows(4, out + row * rowBytes, rowBytes, format, pixels.data() + (height - 1 - row) * sourceRow,
                             sourceRow, width, 1))
                std::memset(out + row * rowBytes, 0, rowBytes);
    }
    // ReadSurfaceRegion has committed the previous buffer, so recording needs a new one.
    BeginCommandBuffer(m_Encoders);
    // The read ended the pass: the next draw opens a new one, loading what was drawn.
    m_RenderPassActive = false;
    ForgetCachedState();
    return true;
}

// Copies part of the first colour target into an image at the given position. The image pointer
// must refer to a GfxReadbackImage. Pixels that cannot be read or converted are written as zero.
bool GfxDeviceMetal::ReadbackImage(void* image, int32_t x, int32_t y, int32_t width, int32_t height,
                                   int32_t destinationX, int32_t destinationY)
{
    const auto* view = static_cast<const GfxReadbackImage*>(image);
    if (view == nullptr || view->data == nullptr || width <= 0 || height <= 0)
        return true;
    const int32_t destinationBytes = EngineFormatBytes(view->format);
    // Only the part of the rectangle that lands inside the image is written.
    const int32_t left = std::max(destinationX, 0), bottom = std::max(destinationY, 0);
    // The sum is made in 64 bits so that a large offset plus width cannot overflow. With a
    // destination x of 90, a width of 20 and an image 100 wide, right is 100 and 10 columns
    // remain.
    const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t{destinationX} + width, view->width));
    const int32_t top = static_cast<int32_t>(std::min<int64_t>(int64_t{destinationY} + height, view->height));
    if (destinationBytes != 0 && right > left && top > bottom)
    {
        const int32_t clippedWidth = right - left, clippedHeight = top - bottom;
        std::vector<uint8_t> pixels;
        uint32_t pixelFormat = 0;
        // The source moves by as much as the destination was clipped: a destination x of -5 starts
        // reading 5 pixels further right, so the remaining pixels keep their places.
        const bool read =
            ReadSurfaceRegion(AsMetal(m_ActiveSetup.color[0]), x + (left - destinationX), y + (bottom - destinationY),
                              clippedWidth, clippedHeight, pixels, pixelFormat);
        const int32_t format = TextureFormatForMetalPixelFormat(pixelFormat);
        const size_t sourceRow = static_cast<size_t>(clippedWidth) * EngineFormatBytes(format);
        // The region arrives top row first while the image is filled from its lowest row upwards,
        // so the source rows are taken from the end.
        for (int32_t row = 0; row < clippedHeight; ++row)
        {
            uint8_t* to = view->GetRowPtr(bottom + row) + static_cast<size_t>(left) * destinationBytes;
            if (!read ||
                !ConvertRows(view->format, to, view->rowBytes, format,
                             pixels.data() + (clippedHeight - 1 - row) * sourceRow, sourceRow, clippedWidth, 1))
                std::memset(to, 0, static_cast<size_t>(clippedWidth) * destinationBytes);
        }
    }
    else
    {
        // Nothing lands in the image, yet the pass is ended and the buffer committed all the same,
        // so the steps below find the device in one state whichever branch ran.
        SetLoadActionsToLoad();
        EndRenderEncoder(m_Encoders);
        CommitCommandBuffer(m_Encoders, true);
    }
    BeginCommandBuffer(m_Encoders);
    m_RenderPassActive = false;
    ForgetCachedState();
    return true;
}

// Copies a region of the first colour target to the origin of another surface's texture. Equal
// pixel formats are copied on the GPU; different ones go through the CPU, which commits the
// command buffer and costs far more.
void GfxDeviceMetal::GrabIntoRenderTexture(int32_t, RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                           int32_t height)
{
    // Opening the pass first makes a clear that is still waiting in the setup's load actions take
    // effect before the copy.
    EnsureRenderPass();
    if (!m_Encoders.renderEncoder || surface == nullptr || width <= 0 || height <= 0)
        return;
    RenderSurfaceMetal* color0 = AsMetal(m_ActiveSetup.color[0]);
    // The resolved image is preferred, as it is the single-sample form of a multisampled target.
    metal::Texture* source = color0 == nullptr                     ? nullptr
                             : color0->resolveOrStencil != nullptr ? color0->resolveOrStencil
                                                                   : color0->texture;
    metal::Texture* destination = AsMetal(surface)->texture;
    SetLoadActionsToLoad();
    if (source == nullptr || destination == nullptr)
        return;
    GetFrameStats().GetCounters().grabs += 1;
    if (source->PixelFormat() == destination->PixelFormat())
    {
        // The blit encoder cannot be opened while the render encoder is. The command buffer itself
        // stays in use, so this path begins no new one.
        EndRenderEncoder(m_Encoders);
        const int32_t sourceY = static_cast<int32_t>(source->Height()) - y - height;
        // The copy stays inside both textures.
        const int32_t left = std::max(x, 0), top = std::max(sourceY, 0);
        // The right edge is limited first and left is subtracted after, so clipping on either side
        // shortens the copy. For x -10, width 100 and a source 50 wide, left is 0 and 50 columns
        // remain.
        const int32_t copyWidth = std::min({x + width, static_cast<int32_t>(source->Width())}) - left;
        const int32_t copyHeight = std::min(sourceY + height, static_cast<int32_t>(source->Height())) - top;
        const int32_t w = std::min(copyWidth, static_cast<int32_t>(destination->Width()));
        const int32_t h = std::min(copyHeight, static_cast<int32_t>(destination->Height()));
        // A region that misses the source leaves a size of zero or less, which would turn into a
        // huge unsigned extent below.
        if (w > 0 && h > 0 && m_Encoders.commandBuffer)
        {
            metal::Ref<metal::BlitCommandEncoder> blit =
                metal::Ref<metal::BlitCommandEncoder>::Adopt(m_Encoders.commandBuffer->NewBlitCommandEncoder());
            blit->CopyFromTexture(source, 0, 0, {static_cast<uint32_t>(left), static_cast<uint32_t>(top), 0},
                                  {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1}, destination, 0, 0,
                                  {0, 0, 0});
            blit->EndEncoding();
        }
    }
    else
    {
        // Another format: read back, convert to the destination's format and write.
        std::vector<uint8_t> pixels;
        uint32_t pixelFormat = 0;
        ReadSurfaceRegion(color0, x, y, width, height, pixels, pixelFormat);
        const int32_t toFormat = EngineFormatOfPixelFormat(destination->PixelFormat());
        const int32_t fromFormat = TextureFormatForMetalPixelFormat(pixelFormat);
        // The destination limits what is converted, but the whole region was read, so the source
        // stride passed below still uses the full width.
        const int32_t w = std::min(width, static_cast<int32_t>(destination->Width()));
        const int32_t h = std::min(height, static_cast<int32_t>(destination->Height()));
        const size_t toRow = static_cast<size_t>(w) * EngineFormatBytes(toFormat);
        std::vector<uint8_t> converted(toRow * h);
        // A destination format that EngineFormatOfPixelFormat does not know is tested first, so
        // that no write with a zero stride is tried; the texture then keeps its contents and a
        // message is printed.
        if (toFormat != 0 && ConvertRows(toFormat, converted.data(), toRow, fromFormat, pixels.data(),
                                         static_cast<size_t>(width) * EngineFormatBytes(fromFormat), w, h))
            destination->ReplaceRegion({{0, 0, 0}, {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1}}, 0, 0,
                                       converted.data(), toRow);
        else
            ConsolePrintf("Metal: Cannot grab into a texture of pixel format %u\n", destination->PixelFormat());
        // Only this path needs a new command buffer, because ReadSurfaceRegion committed the old
        // one.
        BeginCommandBuffer(m_Encoders);
    }
    // Both paths have ended the encoder, so the next draw must open a pass and send its state
    // again.
    m_RenderPassActive = false;
    ForgetCachedState();
}

namespace
{
// Gives the record a size and a sample count of 1 but no texture ID, and marks it as having no
// texture behind it. The flags are replaced, not combined, so earlier ones are lost.
void FillStoragelessRecord(RenderSurfaceBase& record, bool isColor, const MetalExternalSurfaceDesc& desc)
{
    record.textureID = 0;
    record.depth = 0;
    record.loadAction = record.storeAction = 0;
    record.colorSurface = isColor;
    record.width = desc.width;
    record.height = desc.height;
    record.backBuffer = desc.backBuffer != 0;
    record.samples = 1;
    record.flags = kSurfaceNoTextureBacking;
    record.dimension = 2;
}

// The record and its render-thread counterpart, each filled by fill.
template <typename Fill>
void FillBoth(RenderSurfaceBase* record, Fill fill)
{
    fill(*record);
    // The current device may keep a second record for the same surface. Both get the same values
    // so that the two sides agree, and the comparison avoids filling one record twice when the
    // device returns the record itself.
    GfxDevice* current = CurrentGfxDevice();
    RenderSurfaceBase* counterpart = current != nullptr ? current->GetUnderlyingRenderSurface(record) : nullptr;
    if (counterpart != nullptr && counterpart != record)
        fill(*counterpart);
}
} // namespace

RenderSurfaceBase* CreateExternalRenderSurface(bool isColor, const MetalExternalSurfaceDesc& desc)
{
    GfxDevice* current = CurrentGfxDevice();
    if (current == nullptr)
        return nullptr;
    RenderSurfaceBase* record = current->AllocRenderSurface(isColor);
    // Ownership is held while the records are filled, because the counterpart belongs to the
    // render thread and must not be in use there meanwhile.
    current->AcquireThreadOwnership();
    FillBoth(record, [&](RenderSurfaceBase& r) { FillStoragelessRecord(r, isColor, desc); });
    current->ReleaseThreadOwnership();
    return record;
}

// Describes a surface whose texture is made elsewhere, reusing the given record or allocating one
// when it is null. The caller must use the returned pointer, which is null only when no record
// could be obtained.
RenderSurfaceBase* SetupExternalRenderSurface(RenderSurfaceBase* surface, bool isColor, int32_t dimension,
                                              int32_t textureID, uint32_t flags, const MetalExternalSurfaceDesc& desc)
{
    // Without texture backing, the texture ID and dimension passed in are ignored and the record
    // takes the plain form that FillStoragelessRecord gives.
    if ((flags & kSurfaceNoTextureBacking) != 0)
    {
        if (surface == nullptr)
            return CreateExternalRenderSurface(isColor, desc);
        FillBoth(surface, [&](RenderSurfaceBase& r) { FillStoragelessRecord(r, isColor, desc); });
        return surface;
    }
    // A new record starts out without storage, and its ID, flags and sizes are then replaced
    // below.
    if (surface == nullptr)
        surface = CreateExternalRenderSurface(isColor, desc);
    if (surface == nullptr)
        return nullptr;
    FillBoth(surface,
             [&](RenderSurfaceBase& r)
             {
                 r.textureID = textureID;
                 r.flags = flags;
                 r.dimension = dimension;
                 r.width = desc.width;
                 r.height = desc.height;
                 r.depth = desc.depth;
                 // The count is kept between 1 and 4, the upper bound that
                 // MakeSurfaceTextureDescriptor also applies, so 0 becomes 1 and 8 becomes 4.
                 r.samples = std::clamp(desc.samples, 1, 4);
                 r.backBuffer = desc.backBuffer != 0;
             });
    return surface;
}
