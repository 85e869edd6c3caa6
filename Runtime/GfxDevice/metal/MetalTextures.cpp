/*
 * Keeps the Metal texture behind each engine texture ID and translates the engine's texture
 * formats into Metal pixel formats. The ID side stores a MetalTextureEntry per ID in TextureIdMap;
 * the entry holds one reference on its texture, taken on registering and given back on replacing
 * or deleting. Sampler settings sit in the same entry, so an ID must be registered before they can
 * be set. The format side is functions without state, which return the invalid pixel format where
 * they have no match.
 */
#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/memory/MemoryManager.h"

// ID 0 stands for no texture and is not looked up. The cast is right only while what the map holds
// for the ID is a MetalTextureEntry.
MetalTextureEntry* GetMetalTextureEntry(int32_t textureID)
{
    return textureID != 0 ? static_cast<MetalTextureEntry*>(TextureIdMap::Query(textureID)) : nullptr;
}

// The pointer is borrowed. Null comes back for ID 0, for an unregistered ID and for an entry that
// holds no texture.
metal::Texture* GetMetalTexture(int32_t textureID)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(textureID);
    return entry != nullptr ? entry->texture : nullptr;
}

// The first call for an ID makes its entry; later calls swap the texture and keep the sampler
// settings. A null texture is allowed and leaves an entry that holds nothing. ID 0 or a missing
// map returns before the retain, so no reference is left over.
void RegisterMetalTexture(int32_t textureID, metal::Texture* texture)
{
    if (textureID == 0 || !TextureIdMap::Exists())
        return;
    // Retained before the old texture is released: if the same texture is registered again and the
    // entry holds its last reference, the other order would destroy it.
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

// Drops the entry and its texture reference but does not give the ID back; the shell surfaces do
// that afterwards with ReleaseTextureID. An unknown ID is ignored.
void DeleteMetalTexture(int32_t textureID)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(textureID);
    if (entry == nullptr)
        return;
    // Unregistered first, so the map does not point to a freed entry.
    TextureIdMap::Unregister(textureID);
    if (entry->texture != nullptr)
        entry->texture->Release();
    VELTO_DELETE(entry, kMemGfxDevice);
}

// The settings go into bytes 4 to 7 of the sampler key, clamped so that they cannot wrap: 300
// becomes 255 and -1 becomes 0. An unregistered ID drops them silently.
void SetMetalSamplerParams(int32_t textureID, int32_t filter, int32_t wrap, int32_t anisotropy, bool hasMipmaps)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(textureID);
    if (entry == nullptr)
        return;
    entry->samplerKey[4] = static_cast<uint8_t>(std::clamp(filter, 0, 255));
    entry->samplerKey[5] = static_cast<uint8_t>(std::clamp(wrap, 0, 255));
    entry->samplerKey[6] = static_cast<uint8_t>(std::clamp(anisotropy, 0, 255));
    // Bit 0 alone carries the mipmap flag; the other bits of the byte keep their value.
    entry->samplerKey[7] = static_cast<uint8_t>(hasMipmaps ? (entry->samplerKey[7] | 1) : (entry->samplerKey[7] & ~1));
}

// A texture without an ID gets a new one from the current device, and the caller has to keep the
// returned ID. Without a device the ID stays 0 and nothing is registered. A null texture with an
// ID empties the entry but keeps the ID.
int32_t RegisterExternalMetalTexture(int32_t textureID, metal::Texture* texture)
{
    if (texture != nullptr && textureID == 0)
        if (GfxDevice* device = CurrentGfxDevice())
            textureID = device->CreateTextureID();
    if (textureID != 0)
        RegisterMetalTexture(textureID, texture);
    return textureID;
}

// The sRGB flag counts only for formats 0, 7, 16, 20 and 25; the others give the same result
// either way.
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

// Each kind but 0 gets 32-bit float depth. Kind 2, which CreateMetalRenderSurface sets when it is
// given a second texture, also has a stencil format from MetalStencilPixelFormat.
uint32_t MetalDepthPixelFormat(int32_t depthKind)
{
    return depthKind != 0 ? metal::kPixelFormatDepth32Float : metal::kPixelFormatInvalid;
}

uint32_t MetalStencilPixelFormat(int32_t depthKind)
{
    return depthKind == 2 ? metal::kPixelFormatStencil8 : metal::kPixelFormatInvalid;
}

// For the formats named here the result is a number that MetalPixelFormatForTextureFormat turns
// back into the same format, apart from sRGB, which is lost. Everything else, BGRA8 included,
// reports 14.
int32_t TextureFormatForMetalPixelFormat(uint32_t pixelFormat)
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

// uploadFormat, which may be null, receives the engine format to upload as. It differs from the
// input where several formats share one: 3, 5 and 8 upload as 4, and 2 as 13. An unknown format
// returns the invalid pixel format and its own number.
uint32_t MetalPixelFormatForTextureFormat(int32_t format, bool srgb, int32_t* uploadFormat)
{
    int32_t upload = format;
    uint32_t pixel = metal::kPixelFormatInvalid;
    switch (format)
    {
    case 1:
        pixel = metal::kPixelFormatA8Unorm;
        break;
    case 2:
    case 13:
        upload = 13;
        pixel = metal::kPixelFormatABGR4Unorm;
        break;
    case 3:
    case 4:
    case 5:
    case 8:
        upload = 4;
        pixel = srgb ? metal::kPixelFormatRGBA8Unorm_sRGB : metal::kPixelFormatRGBA8Unorm;
        break;
    case 6:
    case 20:
        pixel = metal::kPixelFormatRGBA32Float;
        break;
    case 7:
        pixel = metal::kPixelFormatB5G6R5Unorm;
        break;
    case 9:
        pixel = metal::kPixelFormatR16Unorm;
        break;
    case 14:
        pixel = srgb ? metal::kPixelFormatBGRA8Unorm_sRGB : metal::kPixelFormatBGRA8Unorm;
        break;
    case 15:
        pixel = metal::kPixelFormatR16Float;
        break;
    case 16:
        pixel = metal::kPixelFormatRG16Float;
        break;
    case 17:
        pixel = metal::kPixelFormatRGBA16Float;
        break;
    case 18:
        pixel = metal::kPixelFormatR32Float;
        break;
    case 19:
        pixel = metal::kPixelFormatRG32Float;
        break;
    case 21:
        pixel = metal::kPixelFormatGBGR422;
        break;
    case 22:
        pixel = metal::kPixelFormatRGB9E5Float;
        break;
    case 30:
        pixel = srgb ? 161u : 160u;
        break; // PVRTC RGB 2 bpp
    case 31:
        pixel = srgb ? 165u : 164u;
        break; // PVRTC RGBA 2 bpp
    case 32:
        pixel = srgb ? 163u : 162u;
        break; // PVRTC RGB 4 bpp
    case 33:
        pixel = srgb ? 167u : 166u;
        break; // PVRTC RGBA 4 bpp
    case 41:
        // Formats 41 to 44 ignore the sRGB flag.
        pixel = 170;
        break; // EAC R11
    case 42:
        pixel = 172;
        break;
    case 43:
        pixel = 174;
        break;
    case 44:
        pixel = 176;
        break;
    case 45:
        pixel = srgb ? 181u : 180u;
        break; // ETC2 RGB8
    case 46:
        pixel = srgb ? 183u : 182u;
        break; // ETC2 RGB8A1
    case 47:
        pixel = srgb ? 179u : 178u;
        break; // EAC RGBA8
    case 62:
        pixel = srgb ? metal::kPixelFormatRG8Unorm_sRGB : metal::kPixelFormatRG8Unorm;
        break;
    case 63:
        pixel = srgb ? metal::kPixelFormatR8Unorm_sRGB : metal::kPixelFormatR8Unorm;
        break;
    default:
        if (format >= 48 && format <= 59)
        {
            // ASTC 4x4 .. 12x12; 48-53 and 54-59 are the same block sizes.
            static const uint32_t kLdr[] = {204, 206, 208, 212, 216, 218};
            static const uint32_t kSrgb[] = {186, 188, 190, 194, 198, 200};
            // Formats 50 and 56 both give block 2, so each becomes 208, or 190 for sRGB.
            const int32_t block = (format - 48) % 6;
            pixel = srgb ? kSrgb[block] : kLdr[block];
        }
        break;
    }
    if (uploadFormat != nullptr)
        *uploadFormat = upload;
    return pixel;
}

// Expects the upload format from MetalPixelFormatForTextureFormat, not the format before that
// mapping. For 4 bpp PVRTC the edge is 8, or 16 on a cube; the ETC2 and EAC formats give 4, the
// edge of their blocks.
int32_t MetalSmallestLevelEdge(int32_t uploadFormat, bool cube)
{
    if (uploadFormat == 30 || uploadFormat == 31)
        return 16;
    if (uploadFormat == 32 || uploadFormat == 33)
        return cube ? 16 : 8;
    if (uploadFormat == 60 || uploadFormat == 61)
        return 8;
    if ((uploadFormat >= 10 && uploadFormat <= 12) || (uploadFormat >= 24 && uploadFormat <= 27) ||
        (uploadFormat >= 34 && uploadFormat <= 36) || (uploadFormat >= 41 && uploadFormat <= 47))
        return 4;
    return 1;
}

// Only an exact match counts. The highest entry is 125, so the compressed formats, which start at
// 160 above, are refused.
bool IsMetalPixelFormatViewCompatible(uint32_t pixelFormat)
{
    static const uint32_t kFormats[] = {10, 11, 20, 25, 40, 41, 42,  53,  55,  60,  65,  70,
                                        71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125};
    for (uint32_t format : kFormats)
        if (format == pixelFormat)
            return true;
    return false;
}

bool IsMetalPixelFormatRenderable(uint32_t pixelFormat)
{
    // Below 240 every format without blocks is a colour format; 240 and up are
    // the packed video and the depth and stencil formats.
    const metal::PixelFormatLayout layout = metal::LayoutOfPixelFormat(pixelFormat);
    // Compressed formats fail on their block size, and a format whose layout has no bytes is
    // refused too.
    return layout.bytes != 0 && layout.blockWidth == 1 && layout.blockHeight == 1 && pixelFormat < 240;
}
