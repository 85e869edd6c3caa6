#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/memory/MemoryManager.h"

MetalTextureEntry* GetMetalTextureEntry(int32_t textureID)
{
    return textureID != 0 ? static_cast<MetalTextureEntry*>(TextureIdMap::Query(textureID)) : nullptr;
}

metal::Texture* GetMetalTexture(int32_t textureID)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(textureID);
    return entry != nullptr ? entry->texture : nullptr;
}

void RegisterMetalTexture(int32_t textureID, metal::Texture* texture)
{
    if (textureID == 0 || !TextureIdMap::Exists())
        return;
    if (texture != nullptr)
        texture->Retain();
    if (MetalTextureEntry* entry = GetMetalTextureEntry(textureID))
    {
        if (entry->texture != nullptr)
            entry->texture->Release();
        entry->texture = texture;
        return;
    }
    MetalTextureEntry* entry = VELTO_NEW(MetalTextureEntry, kMemGfxDevice);
    entry->texture = texture;
    TextureIdMap::Register(textureID, entry);
}

void DeleteMetalTexture(int32_t textureID)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(textureID);
    if (entry == nullptr)
        return;
    TextureIdMap::Unregister(textureID);
    if (entry->texture != nullptr)
        entry->texture->Release();
    VELTO_DELETE(entry, kMemGfxDevice);
}

uint32_t MetalPixelFormatForRenderTextureFormat(int32_t format, bool srgb)
{
    switch (format)
    {
    case 0:
    case 20:
        return srgb ? metal::kPixelFormatBGRA8Unorm_sRGB : metal::kPixelFormatBGRA8Unorm;
    case 2:
        return metal::kPixelFormatRGBA16Float;
    case 4:
        return metal::kPixelFormatB5G6R5Unorm;
    case 5:
        return metal::kPixelFormatABGR4Unorm;
    case 6:
        return metal::kPixelFormatA1BGR5Unorm;
    case 7:
        return srgb ? metal::kPixelFormatRGBA8Unorm_sRGB : metal::kPixelFormatRGBA8Unorm;
    case 8:
        return metal::kPixelFormatRGB10A2Unorm;
    case 9:
    case 22:
        return metal::kPixelFormatRG11B10Float;
    case 10:
        return metal::kPixelFormatRGBA16Unorm;
    case 11:
        return metal::kPixelFormatRGBA32Float;
    case 12:
        return metal::kPixelFormatRG32Float;
    case 13:
        return metal::kPixelFormatRG16Float;
    case 14:
        return metal::kPixelFormatR32Float;
    case 15:
        return metal::kPixelFormatR16Float;
    case 16:
        return srgb ? metal::kPixelFormatR8Unorm_sRGB : metal::kPixelFormatR8Unorm;
    case 17:
        return metal::kPixelFormatRGBA32Uint;
    case 18:
        return metal::kPixelFormatRG32Uint;
    case 19:
        return metal::kPixelFormatR32Uint;
    case 23:
        return metal::kPixelFormatRG16Unorm;
    case 24:
        return metal::kPixelFormatRGBA16Uint;
    case 25:
        return srgb ? metal::kPixelFormatRG8Unorm_sRGB : metal::kPixelFormatRG8Unorm;
    default:
        return metal::kPixelFormatInvalid; // 1, 3, 21 and unknown values
    }
}

int32_t TextureFormatForMetalReadback(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
    case metal::kPixelFormatRGBA8Unorm:
    case metal::kPixelFormatRGBA8Unorm_sRGB:
        return 4;
    case metal::kPixelFormatRGBA16Float:
        return 17;
    case metal::kPixelFormatRGBA32Float:
        return 20;
    default:
        return 14;
    }
}
