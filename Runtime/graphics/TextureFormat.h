#pragma once
// Pixel formats of textures and CPU images, their storage sizes and the
// questions other code asks about them. The numbering is stored in serialized
// textures, so values may never change. Every function here is stateless and
// callable from any thread; a format value outside 0..63 is answered as "no"
// (or 0 bytes) rather than indexing past the tables.
#include <cstdint>

enum class TextureFormat : int32_t
{
    None = 0,
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    ARGBFloat = 6,
    RGB565 = 7,
    BGR24 = 8,
    R16 = 9,
    DXT1 = 10,
    DXT3 = 11,
    DXT5 = 12,
    RGBA4444 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
    YUY2 = 21,
    RGB9e5Float = 22,
    RGBFloat = 23,
    BC6H = 24,
    BC7 = 25,
    BC4 = 26,
    BC5 = 27,
    DXT1Crunched = 28,
    DXT5Crunched = 29,
    PVRTC_RGB_2bpp = 30,
    PVRTC_RGBA_2bpp = 31,
    PVRTC_RGB_4bpp = 32,
    PVRTC_RGBA_4bpp = 33,
    ETC1_RGB = 34,
    ATC_RGB = 35,
    ATC_RGBA = 36,
    EAC_R11 = 41,
    EAC_R11_Signed = 42,
    EAC_RG11 = 43,
    EAC_RG11_Signed = 44,
    ETC2_RGB8 = 45,
    ETC2_RGB8A1 = 46,
    ETC2_RGBA8 = 47,
    ASTC_4x4_RGB = 48,
    ASTC_5x5_RGB = 49,
    ASTC_6x6_RGB = 50,
    ASTC_8x8_RGB = 51,
    ASTC_10x10_RGB = 52,
    ASTC_12x12_RGB = 53,
    ASTC_4x4_RGBA = 54,
    ASTC_5x5_RGBA = 55,
    ASTC_6x6_RGBA = 56,
    ASTC_8x8_RGBA = 57,
    ASTC_10x10_RGBA = 58,
    ASTC_12x12_RGBA = 59,
    ETC1_RGB_Platform = 60,
    ETC_RGBA8_Platform = 61,
    RG16 = 62,
    R8 = 63,
    // An internal four-byte layout (bytes A, B, G, R) that image views and the
    // blitter accept; no texture has it.
    ABGR32 = 1000,
};

constexpr int32_t kTextureFormatCount = 64;

int32_t GetBytesPerPixel(TextureFormat format);

bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsHalfFormat(TextureFormat format);
bool IsFloatFormat(TextureFormat format);
bool IsHDRFormat(TextureFormat format);
bool HasAlphaChannel(TextureFormat format);
int32_t GetFormatBlockSize(TextureFormat format);
int32_t GetFormatMinimumSize(TextureFormat format);
// rendererKind is the device renderer numbering.
bool IsValidReadPixelsFormat(TextureFormat format, int32_t rendererKind);
bool IsDepthRenderTextureFormat(int32_t renderTextureFormat);
bool IsFloatOrDepthRenderTextureFormat(int32_t renderTextureFormat);
// Formats whose pixels image views and the blitter can address (includes ABGR32).
bool IsBlittableFormat(TextureFormat format);

int32_t ComputeRowBytes(int32_t width, TextureFormat format);
// Bytes of one image; 0 when width or height is not positive.
int64_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format);
int32_t ComputeMipCount(int32_t width, int32_t height, int32_t depth);
int64_t ComputeMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t count);
int64_t ComputeFullMipChainSize(int32_t width, int32_t height, TextureFormat format);
int64_t ComputeMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level);

// Bytes of one image as a graphics device takes it: whole blocks. Equal to
// ComputeTextureSize but for ETC and EAC, whose stores count pixels, so that a
// side above 4 that is not a multiple of 4 stores fewer bytes than its blocks.
int64_t ComputeDeviceImageSize(int32_t width, int32_t height, TextureFormat format);

// Copies a block-compressed image into a larger block-compressed image of the
// same format, block row by block row (PVRTC in its own 8 x 4 or 4 x 4 pixel
// blocks of 8 bytes, at least 2 x 2 blocks). Expects the destination at least
// as large as the source in blocks on both axes; zeroFill clears the
// destination blocks the source does not cover. Reads at most sourceBytes
// from source, writing zeros for blocks past them, and writes at most
// destinationBytes.
void CopyCompressedImagePadded(TextureFormat format, const uint8_t* source, int64_t sourceBytes, int32_t sourceWidth,
                               int32_t sourceHeight, uint8_t* destination, int64_t destinationBytes,
                               int32_t destinationWidth, int32_t destinationHeight, bool zeroFill);
