#pragma once
// The Metal device's textures, kept in the process-wide texture-ID map: each
// ID maps to an entry with the Metal texture (retained) and its sampling key,
// and the tables between engine formats and Metal pixel formats.
// Device thread; the map itself is locked.
#include <cstdint>

#include "Platform/metal/Metal.h"

struct MetalTextureEntry
{
    metal::Texture* texture = nullptr;
    // Bytes 4-7: filter, wrap, anisotropy, flags (bit 0 has mipmaps).
    uint8_t samplerKey[8] = {};
};

metal::Texture* GetMetalTexture(int32_t textureID);
MetalTextureEntry* GetMetalTextureEntry(int32_t textureID);
// Replaces the entry's texture (keeping its sampling key) or makes an entry.
void RegisterMetalTexture(int32_t textureID, metal::Texture* texture);
void DeleteMetalTexture(int32_t textureID);

// Render-texture format to pixel format (0 when none), sRGB form when asked.
uint32_t MetalPixelFormatForRenderTextureFormat(int32_t format, bool srgb);
// The engine texture format a CPU read-back of the pixel format has.
int32_t TextureFormatForMetalReadback(uint32_t pixelFormat);
