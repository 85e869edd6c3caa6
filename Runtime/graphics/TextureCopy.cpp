#include "Runtime/graphics/TextureCopy.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"

namespace
{
void TextureCopyWarning(int32_t instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));

void TextureCopyWarning(int32_t instanceID, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    EngineLog(buffer, 0, "", 0, kLogModeWarning, instanceID);
}

int32_t TextureCopyLevelSide(int32_t size, int32_t mip)
{
    return std::max(1, size >> mip);
}

bool TextureCopyNullCheck(const Texture* source, const Texture* destination)
{
    if (source == nullptr)
    {
        TextureLogError(0, "Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        TextureLogError(0, "Graphics.CopyTexture called with null destination texture");
        return false;
    }
    return true;
}

// The whole CPU pixels of a texture for the whole-texture form.
bool TextureCopyWholeBytes(Texture& texture, uint8_t*& data, int64_t& size)
{
    data = nullptr;
    size = 0;
    if (auto* texture2D = ObjectCast<Texture2D>(&texture))
    {
        texture2D->UnshareImageData();
        SharedTextureData* store = texture2D->GetStore();
        if (store == nullptr || !store->HasBytes())
            return false;
        // Every image: a cube's six faces all follow the device copy, not
        // only the first.
        size = store->GetImageSize() * store->GetImageCount();
        if (size > static_cast<int64_t>(store->GetDataSize()))
            return false;
        data = store->GetData();
        return true;
    }
    if (auto* array = ObjectCast<Texture2DArray>(&texture))
    {
        data = array->GetData();
        size = static_cast<int64_t>(array->GetDataSize());
        return data != nullptr;
    }
    if (auto* volume = ObjectCast<Texture3D>(&texture))
    {
        data = volume->GetData();
        size = static_cast<int64_t>(volume->GetDataSize());
        return data != nullptr;
    }
    return false;
}

template <typename T>
bool TextureCopyBothOfClass(Texture& a, Texture& b)
{
    return ObjectCast<T>(&a) != nullptr && ObjectCast<T>(&b) != nullptr;
}

bool TextureCopyLevelAt(uint8_t* base, int64_t available, int32_t width, int32_t height, TextureFormat format,
                        int32_t mip, int64_t levelOffset, ReadableTextureLevel& level)
{
    const int32_t w = TextureCopyLevelSide(width, mip);
    const int32_t h = TextureCopyLevelSide(height, mip);
    const int64_t size = ComputeTextureSize(w, h, format);
    if (base == nullptr || levelOffset < 0 || size <= 0 || levelOffset + size > available)
        return false;
    level.data = base + levelOffset;
    level.size = size;
    level.width = w;
    level.height = h;
    level.format = format;
    return true;
}
} // namespace

bool GetReadableElementData(Texture& texture, int32_t element, int32_t mip, ReadableTextureLevel& level)
{
    level = ReadableTextureLevel();
    if (element < 0 || mip < 0 || mip >= 32)
        return false;
    if (auto* texture2D = ObjectCast<Texture2D>(&texture))
    {
        texture2D->UnshareImageData();
        SharedTextureData* store = texture2D->GetStore();
        if (store == nullptr || !store->HasBytes() || element >= store->GetImageCount() || mip >= store->GetMipCount())
            return false;
        const TextureFormat format = texture2D->GetEffectiveFormat();
        const int64_t imageOffset = store->GetImageSize() * element;
        const int64_t inImage = ComputeMipChainSize(store->GetWidth(), store->GetHeight(), format, mip);
        return TextureCopyLevelAt(store->GetData(), static_cast<int64_t>(store->GetDataSize()), store->GetWidth(),
                                  store->GetHeight(), format, mip, imageOffset + inImage, level);
    }
    if (auto* array = ObjectCast<Texture2DArray>(&texture))
    {
        const auto format = static_cast<TextureFormat>(array->GetTextureFormat());
        if (element >= array->GetDepth() || mip >= array->GetMipmapCount())
            return false;
        const int64_t offset = static_cast<int64_t>(array->GetSliceSize()) * element +
                               ComputeMipChainSize(array->GetDataWidth(), array->GetDataHeight(), format, mip);
        return TextureCopyLevelAt(array->GetData(), static_cast<int64_t>(array->GetDataSize()), array->GetDataWidth(),
                                  array->GetDataHeight(), format, mip, offset, level);
    }
    if (auto* volume = ObjectCast<Texture3D>(&texture))
    {
        // The element is a depth plane of the level: planes beyond the
        // level's depth hold no bytes.
        const auto format = static_cast<TextureFormat>(volume->GetTextureFormat());
        if (mip >= volume->GetMipmapCount() || element >= TextureCopyLevelSide(volume->GetDepth(), mip))
            return false;
        const int64_t plane = ComputeTextureSize(TextureCopyLevelSide(volume->GetDataWidth(), mip),
                                                 TextureCopyLevelSide(volume->GetDataHeight(), mip), format);
        const int64_t offset = ComputeVolumeMipChainSize(volume->GetDataWidth(), volume->GetDataHeight(),
                                                         volume->GetDepth(), format, mip) +
                               plane * element;
        return TextureCopyLevelAt(volume->GetData(), static_cast<int64_t>(volume->GetDataSize()),
                                  volume->GetDataWidth(), volume->GetDataHeight(), format, mip, offset, level);
    }
    return false;
}

bool ValidateCopyTextureArgs(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                             int32_t destinationElement, int32_t destinationMip)
{
    if (!TextureCopyNullCheck(source, destination))
        return false;
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip,
                        source->GetMipmapCount());
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
    {
        TextureLogError(destination->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                        destinationMip, destination->GetMipmapCount());
        return false;
    }
    if (sourceElement < 0 || sourceElement >= source->GetElementCount())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid source element index (got %i, have %i "
                        "elements/layers)",
                        sourceElement, source->GetElementCount());
        return false;
    }
    if (destinationElement < 0 || destinationElement >= destination->GetElementCount())
    {
        TextureLogError(destination->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                        "elements/layers)",
                        destinationElement, destination->GetElementCount());
        return false;
    }
    if (sourceMip == destinationMip && sourceElement == destinationElement &&
        source->GetTextureID() == destination->GetTextureID())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                        "srcMip %i, dstElement %i, dstMip %i).",
                        sourceElement, sourceMip, destinationElement, destinationMip);
        return false;
    }
    return true;
}

bool CopyTexture(Texture* source, Texture* destination)
{
    if (!TextureCopyNullCheck(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                        source->GetDimension(), destination->GetDimension());
        return false;
    }
    if (source->GetGPUWidth() != destination->GetGPUWidth() || source->GetGPUHeight() != destination->GetGPUHeight() ||
        source->GetElementCount() != destination->GetElementCount())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                        source->GetGPUWidth(), source->GetGPUHeight(), source->GetElementCount(),
                        destination->GetGPUWidth(), destination->GetGPUHeight(), destination->GetElementCount());
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                        source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    if (TextureCopyBothOfClass<Texture2D>(*source, *destination) ||
        TextureCopyBothOfClass<Texture2DArray>(*source, *destination) ||
        TextureCopyBothOfClass<Texture3D>(*source, *destination))
    {
        uint8_t* sourceBytes = nullptr;
        uint8_t* destinationBytes = nullptr;
        int64_t sourceSize = 0;
        int64_t destinationSize = 0;
        if (TextureCopyWholeBytes(*source, sourceBytes, sourceSize) &&
            TextureCopyWholeBytes(*destination, destinationBytes, destinationSize))
        {
            if (sourceSize != destinationSize)
            {
                TextureLogError(source->GetInstanceID(),
                                "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                                "incompatible? (srcsize=%i dstsize=%i)",
                                static_cast<int32_t>(sourceSize), static_cast<int32_t>(destinationSize));
                return false;
            }
            std::memmove(destinationBytes, sourceBytes, static_cast<size_t>(sourceSize));
        }
    }
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

bool CopyTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!ValidateCopyTextureArgs(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                        source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
    {
        if (!CopyTexture(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    }
    return true;
}

bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                 int32_t destinationElement, int32_t destinationMip)
{
    if (!ValidateCopyTextureArgs(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int32_t sourceWidth = TextureCopyLevelSide(source->GetGPUWidth(), sourceMip);
    const int32_t sourceHeight = TextureCopyLevelSide(source->GetGPUHeight(), sourceMip);
    const int32_t destinationWidth = TextureCopyLevelSide(destination->GetGPUWidth(), destinationMip);
    const int32_t destinationHeight = TextureCopyLevelSide(destination->GetGPUHeight(), destinationMip);
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth,
                        sourceHeight, destinationWidth, destinationHeight);
        return false;
    }
    ReadableTextureLevel from;
    ReadableTextureLevel to;
    if (GetReadableElementData(*source, sourceElement, sourceMip, from) &&
        GetReadableElementData(*destination, destinationElement, destinationMip, to))
    {
        if (from.size != to.size)
        {
            TextureLogError(source->GetInstanceID(),
                            "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                            "incompatible? (srcsize=%i dstsize=%i)",
                            static_cast<int32_t>(from.size), static_cast<int32_t>(to.size));
            return false;
        }
        std::memmove(to.data, from.data, static_cast<size_t>(from.size));
    }
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyTextureSlice(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(),
                                 destinationElement, destinationMip);
    return true;
}

bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                 int32_t sourceWidth, int32_t sourceHeight, Texture* destination, int32_t destinationElement,
                 int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    if (!ValidateCopyTextureArgs(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    if (sourceX < 0 || sourceY < 0 || sourceWidth < 0 || sourceHeight < 0 || destinationX < 0 || destinationY < 0)
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, "
                        "srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                        sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY);
        return false;
    }
    // In 64 bits: a coordinate near the int32 limit plus a size must not wrap
    // into a fitting region.
    const int32_t sourceLevelWidth = TextureCopyLevelSide(source->GetGPUWidth(), sourceMip);
    const int32_t sourceLevelHeight = TextureCopyLevelSide(source->GetGPUHeight(), sourceMip);
    if (int64_t(sourceX) + sourceWidth > sourceLevelWidth || int64_t(sourceY) + sourceHeight > sourceLevelHeight)
    {
        TextureLogError(source->GetInstanceID(),
                        "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                        "srcWidth %i, srcHeight %i, srcMip %i)",
                        sourceX, sourceY, sourceWidth, sourceHeight, sourceMip);
        return false;
    }
    const int32_t destinationLevelWidth = TextureCopyLevelSide(destination->GetGPUWidth(), destinationMip);
    const int32_t destinationLevelHeight = TextureCopyLevelSide(destination->GetGPUHeight(), destinationMip);
    if (int64_t(destinationX) + sourceWidth > destinationLevelWidth ||
        int64_t(destinationY) + sourceHeight > destinationLevelHeight)
    {
        TextureLogError(destination->GetInstanceID(),
                        "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY "
                        "%i, srcWidth %i, srcHeight %i, dstMip %i)",
                        destinationX, destinationY, sourceWidth, sourceHeight, destinationMip);
        return false;
    }
    ReadableTextureLevel from;
    ReadableTextureLevel to;
    if (GetReadableElementData(*source, sourceElement, sourceMip, from) &&
        GetReadableElementData(*destination, destinationElement, destinationMip, to))
    {
        if (IsCompressedTextureFormat(from.format))
            TextureCopyWarning(source->GetInstanceID(),
                               "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                               "formats (source texture format %i)",
                               static_cast<int32_t>(from.format));
        else if (IsCompressedTextureFormat(to.format))
            TextureCopyWarning(destination->GetInstanceID(),
                               "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                               "formats (destination texture format %i)",
                               static_cast<int32_t>(to.format));
        else if (IsBlittableFormat(from.format) && IsBlittableFormat(to.format))
        {
            const ImageView fromLevel(from.width, from.height, ComputeRowBytes(from.width, from.format), from.format,
                                      from.data);
            const ImageView toLevel(to.width, to.height, ComputeRowBytes(to.width, to.format), to.format, to.data);
            // The readable levels may be smaller than the device's (a padded
            // upload): the cut rectangles clip to them.
            BlitImage(ImageView::GetSubImage(toLevel, destinationX, destinationY, sourceWidth, sourceHeight),
                      ImageView::GetSubImage(fromLevel, sourceX, sourceY, sourceWidth, sourceHeight), BlitMode::Copy);
        }
    }
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip, sourceX, sourceY, sourceWidth,
                                  sourceHeight, destination->GetTextureID(), destinationElement, destinationMip,
                                  destinationX, destinationY);
    return true;
}
