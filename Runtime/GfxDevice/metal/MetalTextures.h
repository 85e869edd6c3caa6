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
// Stores filter, wrap and anisotropy (clamped to a byte) and the has-mipmaps
// bit in the entry's sampling key; nothing for an ID without an entry.
void SetMetalSamplerParams(int32_t textureID, int32_t filter, int32_t wrap, int32_t anisotropy, bool hasMipmaps);
// For a texture made outside the device (the shell's): a new texture ID from
// the current device when 0 is given, then registered. Answers the ID.
int32_t RegisterExternalMetalTexture(int32_t textureID, metal::Texture* texture);

// Texture format to pixel format (0 when none) and the engine format its
// pixels are uploaded in (the format itself unless converted on the CPU).
uint32_t MetalPixelFormatForTextureFormat(int32_t format, bool srgb, int32_t* uploadFormat);
// Edge below which a level of the upload format is not uploaded (compressed blocks).
int32_t MetalSmallestLevelEdge(int32_t uploadFormat, bool cube);

// Render-texture format to pixel format (0 when none), sRGB form when asked.
uint32_t MetalPixelFormatForRenderTextureFormat(int32_t format, bool srgb);
// A depth surface of any depth kind but 0 is Depth32Float; kind 2 also has a
// Stencil8 texture. Invalid (0) otherwise.
uint32_t MetalDepthPixelFormat(int32_t depthKind);
uint32_t MetalStencilPixelFormat(int32_t depthKind);
// Pixel formats whose textures may be viewed in another format of the set.
bool IsMetalPixelFormatViewCompatible(uint32_t pixelFormat);
// An uncompressed colour format: the shader blitter can draw into it.
bool IsMetalPixelFormatRenderable(uint32_t pixelFormat);
// The engine texture format a CPU read-back of the pixel format has.
int32_t TextureFormatForMetalPixelFormat(uint32_t pixelFormat);
