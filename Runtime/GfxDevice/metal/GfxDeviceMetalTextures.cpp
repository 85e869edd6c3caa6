// Textures: upload with format conversion and level trimming, region updates,
// sampling settings, the sampler cache and texture binding.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Bytes per pixel of the uncompressed engine formats a conversion may start from.
int32_t EnginePixelBytes(int32_t format)
{
    // Zero means the format has no fixed whole-byte pixel size here; EngineImageBytes relies on
    // that to fall through to the pixel format's own size.
    switch (format)
    {
    case 1:
        return 1;
    case 2:
    case 7:
    case 13:
        return 2;
    case 3:
        return 3;
    case 4:
    case 5:
    case 8:
    case 14:
        return 4;
    default:
        return 0;
    }
}

// Bytes of one w x h image of an engine format: the textures module's sizes
// when it is present, else those of the matching pixel format.
size_t EngineImageBytes(int32_t format, uint32_t pixelFormat, int32_t w, int32_t h)
{
    const GfxImageServices& services = GetGfxImageServices();
    // A negative size from the module is clamped to zero before the cast, since it would otherwise
    // wrap to a huge size_t.
    if (services.imageSize != nullptr)
        return static_cast<size_t>(std::max<int64_t>(services.imageSize(w, h, format), 0));
    // The width is widened to size_t first, so the product is not computed in 32 bits. A 10 x 4
    // image of format 3 gives 10 * 4 * 3 = 120 bytes.
    if (const int32_t bytes = EnginePixelBytes(format))
        return static_cast<size_t>(w) * h * bytes;
    return metal::BytesPerImage(pixelFormat, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

// Converts w x h pixels into RGBA32 (format 4) or through the textures
// module's blitter; false when neither can.
bool ConvertPixels(int32_t to, int32_t from, int32_t w, int32_t h, const uint8_t* source, uint8_t* destination)
{
    if (to == 4 && (from == 3 || from == 5))
    {
        // Pixels are taken as one tightly packed run with no row padding. The count is formed in
        // 64 bits so that large images do not overflow it.
        for (int64_t i = 0, n = int64_t{w} * h; i < n; ++i)
        {
            const uint8_t* p = source + i * (from == 3 ? 3 : 4);
            uint8_t* q = destination + i * 4;
            if (from == 3)
            {
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                // Format 3 carries no alpha, so the pixel is made fully opaque.
                q[3] = 255;
            }
            else
            {
                // Format 5 stores alpha first, so the bytes rotate by one: 10, 20, 30, 40 becomes
                // 20, 30, 40, 10.
                q[0] = p[1];
                q[1] = p[2];
                q[2] = p[3];
                q[3] = p[0];
            }
        }
        return true;
    }
    const GfxImageServices& services = GetGfxImageServices();
    // Both strides are width times pixel size, so source and destination must be packed without
    // row padding.
    return services.convertImage != nullptr && services.convertImage(to, w, h, w * EnginePixelBytes(to), destination,
                                                                     from, w * EnginePixelBytes(from), source);
}

// Chooses the converter in UploadMetalTexture: formats in these ranges go to decompressImage, the
// rest to ConvertPixels. Format 13 falls between two ranges because it is a plain two-byte format.
bool IsCompressedFamily(int32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
}

// Replaces a region of level 0 of the texture of the ID (only level 0 is
// ever updated), converting the bytes into the upload format of the engine
// format first when the two differ. Nothing for an unknown ID, a bad region
// or data shorter than the region.
void UpdateMetalTextureRegion(int32_t textureID, const void* data, size_t size, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t format)
{
    metal::Texture* texture = GetMetalTexture(textureID);
    if (texture == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    // Starts out equal to the source format; the lookup below may replace it, and a difference
    // between the two is what triggers conversion.
    int32_t uploadFormat = format;
    const uint32_t pixelFormat = MetalPixelFormatForTextureFormat(format, false, &uploadFormat);
    const size_t sourceBytes = EngineImageBytes(format, pixelFormat, width, height);
    // The check uses the source format's size, before conversion. Surplus bytes are accepted and
    // ignored.
    if (sourceBytes > size)
        return;
    const auto* source = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> converted;
    if (uploadFormat != format)
    {
        // Room for four bytes per pixel, so an upload format reached through conversion here must
        // not need more than that.
        converted.resize(static_cast<size_t>(width) * height * 4);
        if (!ConvertPixels(uploadFormat, format, width, height, source, converted.data()))
            return;
        source = converted.data();
    }
    // The stride comes from the format the texture was created with. Asking for an image one pixel
    // high gives the size of one row, or of one block row for block formats.
    const size_t rowBytes = metal::BytesPerImage(texture->PixelFormat(), static_cast<uint32_t>(width), 1);
    texture->ReplaceRegion({{static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0},
                            {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1}},
                           0, 0, source, rowBytes);
}

} // namespace

// Shared path behind the typed upload methods. It settles the upload format, trims the mip chain,
// creates the texture if the ID has none, then walks the data face by face, level by level and
// depth slice by depth slice. Kind selects the shape: 3 is a volume, 4 a cube, 5 a 2D array, 6 a
// cube array, and other values a plain 2D texture. sliceBytes is the distance between the starts
// of two faces or array slices in the data.
void GfxDeviceMetal::UploadMetalTexture(int32_t textureID, int32_t kind, int32_t format, const void* data, size_t size,
                                        size_t sliceBytes, int32_t width, int32_t height, int32_t depthOrSlices,
                                        int32_t mipCount, int32_t colorSpace)
{
    metal::Device* device = GetMetalGlobals().device.Get();
    if (device == nullptr || width <= 0 || height <= 0 || format < 0 || format >= 64)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool srgb = colorSpace == 1;
    int32_t uploadFormat = format;
    uint32_t pixelFormat = 0;
    if (IsUnsupportedCompressedFormat(format))
    {
        const GfxImageServices& services = GetGfxImageServices();
        if (services.warnSoftwareDecompression != nullptr)
            services.warnSoftwareDecompression(format);
        // The GPU cannot sample this format, so its levels are unpacked on the CPU to four bytes
        // per pixel. From here on, trimming and strides follow format 4, not the compressed
        // source.
        uploadFormat = 4;
        pixelFormat = srgb ? metal::kPixelFormatRGBA8Unorm_sRGB : metal::kPixelFormatRGBA8Unorm;
    }
    else
        pixelFormat = MetalPixelFormatForTextureFormat(format, srgb, &uploadFormat);
    if (pixelFormat == metal::kPixelFormatInvalid)
    {
        ConsolePrintf("Metal: Texture format %d has no Metal pixel format\n", format);
        return;
    }
    const bool cube = kind == 4 || kind == 6;
    int32_t levels = std::max(mipCount, 1);
    // Drops one level for each halving of the smallest permitted edge down to 1. With an edge of 4
    // and 9 levels of a 256 x 256 texture, two are dropped and the last kept level is 256 >> 6 = 4
    // pixels wide.
    for (int32_t edge = MetalSmallestLevelEdge(uploadFormat, cube); edge > 1 && levels > 1; edge >>= 1)
        --levels;
    // Array slices are deliberately kept out of depth: depth halves with each level, while the
    // slice count stays the same.
    const int32_t depth = kind == 3 ? std::max(depthOrSlices, 1) : 1;

    metal::Texture* texture = GetMetalTexture(textureID);
    // A texture already registered for the ID is refilled in place. Its size, format and level
    // count stay as first created, so a repeated upload has to match them.
    if (texture == nullptr)
    {
        metal::Ref<metal::TextureDescriptor> desc =
            NewMetalDescriptor<metal::TextureDescriptor>(kMetalClassTextureDescriptor);
        if (!desc)
            return;
        desc->width = static_cast<uint32_t>(width);
        desc->height = static_cast<uint32_t>(height);
        desc->depth = static_cast<uint32_t>(depth);
        desc->pixelFormat = pixelFormat;
        desc->arrayLength = kind == 5 || kind == 6 ? static_cast<uint32_t>(std::max(depthOrSlices, 1)) : 1;
        desc->mipmapLevelCount = static_cast<uint32_t>(levels);
        if (caps.metalHasTextureUsage)
            desc->usage = metal::kTextureUsageShaderRead | metal::kTextureUsageRenderTarget | 0x10;
        desc->textureType = kind == 3   ? metal::kTextureType3D
                            : kind == 4 ? metal::kTextureTypeCube
                            : kind == 5 ? metal::kTextureType2DArray
                            : kind == 6 ? metal::kTextureType2DArray // no cube-map arrays: six slices per element
                                        : metal::kTextureType2D;
        // Must agree with the face count below: 3 elements give 18 slices here and 18 passes of
        // the upload loop.
        if (kind == 6)
            desc->arrayLength *= 6;
        metal::Ref<metal::Texture> made = metal::Ref<metal::Texture>::Adopt(device->NewTexture(*desc));
        if (!made)
        {
            DeleteMetalTexture(textureID);
            return;
        }
        // The local reference ends with this block while the raw pointer is used further on, so it
        // is the registration that has to keep the texture alive.
        RegisterMetalTexture(textureID, made.Get());
        texture = made.Get();
    }

    const int32_t faces = kind == 5   ? std::max(depthOrSlices, 1)
                          : kind == 6 ? 6 * std::max(depthOrSlices, 1)
                          : kind == 4 ? 6
                                      : 1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool convert = uploadFormat != format;
    std::vector<uint8_t> converted;
    // Null data skips the loop, which leaves the texture created but unfilled.
    for (int32_t face = 0; face < faces && bytes != nullptr; ++face)
    {
        // Each face restarts from its own offset, so the bytes of trimmed levels at the end of the
        // previous face are skipped. Kinds with a single face can pass a zero sliceBytes.
        size_t at = static_cast<size_t>(face) * sliceBytes;
        for (int32_t level = 0; level < levels; ++level)
        {
            // Each side stops at 1 on its own, so an 8 x 2 texture goes 8 x 2, 4 x 1, 2 x 1, 1 x
            // 1.
            const int32_t w = std::max(1, width >> level), h = std::max(1, height >> level);
            const int32_t d = std::max(1, depth >> level);
            // The two sizes differ when converting: a 16 x 16 level of format 3 reads 768 bytes
            // but uploads 1024 as format 4. The read position must advance by the source size.
            const size_t sourceBytes = EngineImageBytes(format, pixelFormat, w, h);
            const size_t uploadBytes =
                metal::BytesPerImage(pixelFormat, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
            for (int32_t slice = 0; slice < d; ++slice, at += sourceBytes)
            {
                // Data shorter than the texture it describes uploads what it holds.
                if (at + sourceBytes > size)
                    return;
                const uint8_t* source = bytes + at;
                if (convert)
                {
                    // The buffer is reused from one level to the next; its contents need to last
                    // just until ReplaceRegion below.
                    converted.resize(uploadBytes);
                    // A missing decompressor counts as failure, just like one that returns false.
                    const bool done = IsCompressedFamily(format)
                                          ? GetGfxImageServices().decompressImage != nullptr &&
                                                GetGfxImageServices().decompressImage(format, w, h, source, sourceBytes,
                                                                                      w, h, converted.data())
                                          : ConvertPixels(uploadFormat, format, w, h, source, converted.data());
                    if (!done)
                    {
                        ConsolePrintf("Metal: Cannot convert texture format %d to %d\n", format, uploadFormat);
                        // Ends the whole upload; levels already written stay in the texture.
                        return;
                    }
                    source = converted.data();
                }
                // Tests the upload format, so PVRTC data that was decompressed to format 4 gets
                // ordinary strides.
                const bool pvrtc = uploadFormat >= 30 && uploadFormat <= 33;
                // One block row of the level (PVRTC data is passed without strides).
                const size_t rowBytes = pvrtc ? 0 : metal::BytesPerImage(pixelFormat, static_cast<uint32_t>(w), 1);
                // A volume's slice goes into the z origin of the region, while a cube face or
                // array slice is chosen by the separate slice argument.
                texture->ReplaceRegion(
                    {{0, 0, static_cast<uint32_t>(slice)}, {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1}},
                    static_cast<uint32_t>(level), static_cast<uint32_t>(face), source, rowBytes,
                    pvrtc ? 0 : uploadBytes);
            }
        }
    }
}

void GfxDeviceMetal::UploadTexture2D(int32_t textureID, int32_t, const void* data, size_t size, int32_t width,
                                     int32_t height, int32_t format, int32_t mipCount, uint32_t flags)
{
    // Bit 0 of the flags selects the sRGB pixel format; the other upload methods that read flags
    // use it the same way.
    UploadMetalTexture(textureID, 2, format, data, size, 0, width, height, 1, mipCount, (flags & 1) != 0 ? 1 : 0);
}

void GfxDeviceMetal::UploadTextureCube(int32_t textureID, const void* data, size_t size, int32_t faceDataSize,
                                       int32_t edge, int32_t format, int32_t mipCount, uint32_t flags)
{
    // A negative face size is treated as zero rather than wrapping to a huge offset.
    UploadMetalTexture(textureID, 4, format, data, size, static_cast<size_t>(std::max(faceDataSize, 0)), edge, edge, 1,
                       mipCount, (flags & 1) != 0 ? 1 : 0);
}

void GfxDeviceMetal::UploadTexture3D(int32_t textureID, const void* data, size_t size, int32_t width, int32_t height,
                                     int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    // Volumes are always uploaded as linear; their flags are ignored.
    UploadMetalTexture(textureID, 3, format, data, size, 0, width, height, depth, mipCount, 0);
}

void GfxDeviceMetal::UploadTexture2DArray(int32_t textureID, const void* data, size_t size, int32_t width,
                                          int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                          uint32_t flags)
{
    // The stride is derived by assuming every slice, with its mip chain, takes an equal share:
    // 65536 bytes over 4 slices gives 16384 each. A depth of zero or less avoids the division.
    const size_t slice = depth > 0 ? size / static_cast<size_t>(depth) : 0;
    UploadMetalTexture(textureID, 5, format, data, size, slice, width, height, depth, mipCount,
                       (flags & 1) != 0 ? 1 : 0);
}

void GfxDeviceMetal::UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t, int32_t x,
                                            int32_t y, int32_t width, int32_t height, int32_t format)
{
    UpdateMetalTextureRegion(textureID, data, size, x, y, width, height, format);
}

void GfxDeviceMetal::SetTextureParams(int32_t textureID, int32_t, int32_t filter, int32_t wrap, int32_t anisotropy,
                                      bool hasMipmaps, int32_t, float, int32_t)
{
    SetMetalSamplerParams(textureID, filter, wrap, anisotropy, hasMipmaps);
}

// Returns a sampler owned by the cache, creating it on first use, or null on failure. The key must
// have 8 readable bytes. All eight identify the entry, though just bytes 4 to 6 shape the sampler.
metal::SamplerState* GfxDeviceMetal::GetMetalSamplerState(const uint8_t* key)
{
    uint64_t packed = 0;
    // Copying the bytes avoids the alignment and aliasing trouble of reading the key through a
    // uint64_t pointer.
    std::memcpy(&packed, key, 8);
    // The lookup inserts an empty entry for a new key. If creation fails the entry stays empty, so
    // the next request tries again.
    metal::Ref<metal::SamplerState>& state = m_Samplers[packed];
    if (state)
        return state.Get();
    metal::Ref<metal::SamplerDescriptor> desc =
        NewMetalDescriptor<metal::SamplerDescriptor>(kMetalClassSamplerDescriptor);
    metal::Device* device = GetMetalGlobals().device.Get();
    if (!desc || device == nullptr)
        return nullptr;
    const int32_t filter = key[4], wrap = key[5], anisotropy = key[6];
    desc->minFilter = desc->magFilter = filter == 0 ? 0 : 1;
    // Filter 0 is nearest, 1 is linear within a level with nearest between levels, and 2 is linear
    // in both.
    desc->mipFilter = filter == 2 ? 2 : 1;
    // Zero keeps the descriptor's default; larger values are capped at 16, the highest Metal
    // accepts.
    if (anisotropy != 0)
        desc->maxAnisotropy = static_cast<uint32_t>(std::min(anisotropy, 16));
    desc->sAddressMode = desc->tAddressMode = desc->rAddressMode = wrap == 1 ? 0 : 2; // clamp to edge, else repeat
    char label[48];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i", filter, wrap);
    desc->label = label;
    state = metal::Ref<metal::SamplerState>::Adopt(device->NewSamplerState(*desc));
    return state.Get();
}

// Stage 0 binds to the compute encoder, 1 to the vertex stage and other values to the fragment
// stage. The result matters to SetTextures, which records a binding only when this returns true.
bool GfxDeviceMetal::BindMetalTexture(int32_t stage, int32_t textureIndex, int32_t samplerIndex, int32_t textureID)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(textureID);
    if (entry == nullptr || textureIndex < 0 || textureIndex >= 31)
        return false;
    metal::SamplerState* sampler = GetMetalSamplerState(entry->samplerKey);
    if (stage == 0)
    {
        metal::ComputeCommandEncoder* encoder = m_Encoders.computeEncoder.Get();
        if (encoder == nullptr)
            return false;
        encoder->SetTexture(entry->texture, static_cast<uint32_t>(textureIndex));
        encoder->SetSamplerState(sampler, static_cast<uint32_t>(textureIndex));
        return true;
    }
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    if (encoder == nullptr)
        return false;
    if (stage == 1)
    {
        encoder->SetVertexTexture(entry->texture, static_cast<uint32_t>(textureIndex));
        // With a negative sampler index the texture is still bound, and the sampler slots keep
        // what they held.
        if (samplerIndex >= 0)
            encoder->SetVertexSamplerState(sampler, static_cast<uint32_t>(samplerIndex));
    }
    else
    {
        encoder->SetFragmentTexture(entry->texture, static_cast<uint32_t>(textureIndex));
        if (samplerIndex >= 0)
            encoder->SetFragmentSamplerState(sampler, static_cast<uint32_t>(samplerIndex));
    }
    return true;
}

void GfxDeviceMetal::SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings)
{
    if (bindings == nullptr || stage < 0 || stage >= 6)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        // A bad unit skips just that binding; the remaining ones are still processed.
        if (binding.unit < 0 || binding.unit >= 32)
            continue;
        int32_t& cached = m_TextureBindings[stage][binding.unit];
        // The bind call runs only if the dirty flag is set or the ID changed. The cache is updated
        // after success, so a bind that failed, for instance because no encoder was open, is tried
        // again on the next call instead of being taken as done.
        if ((m_TexturesDirty || cached != binding.textureID) &&
            BindMetalTexture(stage, binding.unit, binding.sampler, binding.textureID))
            cached = binding.textureID;
    }
}
