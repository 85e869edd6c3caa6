#pragma once
// CPU decoding of block-compressed textures the device cannot sample, into
// 8-bit RGBA (bytes R, G, B, A). Decoders are given the byte count of the
// source and never read past it: blocks beyond it decode as zero bytes (ETC
// data is sized by pixels, so a 6 x 6 image holds 18 bytes, not four blocks).
// Stateless; any thread.
#include "Runtime/graphics/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Prints the console warning for the format's family.
void WarnSoftwareDecompression(TextureFormat format);

// Decodes a width x height image into destination, rows destRowPixels * 4
// bytes apart, clipped to destRowPixels x destRows. The output is always
// RGBA32: any other requestedFormat is refused (false, nothing written).
// False for formats without a decoder here (this build decodes PVRTC, ETC1,
// ETC2 RGB, punch-through and RGBA, and ASTC LDR; not BC6H).
bool SoftwareTextureDecompressor(TextureFormat format, TextureFormat requestedFormat, int32_t width, int32_t height,
                                 const uint8_t* source, size_t sourceBytes, int32_t destRowPixels, int32_t destRows,
                                 uint8_t* destination);

void DecodeETC2RGBImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                        int32_t destRows, uint8_t* destination);
void DecodeETC2PunchThroughImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height,
                                 int32_t destRowPixels, int32_t destRows, uint8_t* destination);
void DecodeETC2RGBAImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height,
                         int32_t destRowPixels, int32_t destRows, uint8_t* destination);
// PVRTC version 1, 2 or 4 bits per pixel: Morton-ordered 8-byte blocks over a
// grid of at least 2 x 2 blocks, each pixel from the four blocks around it
// (wrapping). Blocks past sourceBytes read as zeros.
void DecodePVRTCImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                      int32_t destRows, uint8_t* destination, bool twoBitsPerPixel);

// Building blocks of the PVRTC decoder, pure functions of their arguments.
// The word index of block (row r, column c) of an R x C grid is
// PVRTCTwiddleRowBits(R, C, r) + PVRTCTwiddleColumnBits(R, C, c): Morton order
// with the row in the even bits, the rest of the longer side above.
uint32_t PVRTCTwiddleRowBits(uint32_t blockRows, uint32_t blockColumns, uint32_t row);
uint32_t PVRTCTwiddleColumnBits(uint32_t blockRows, uint32_t blockColumns, uint32_t column);
// Colours A and B of one 8-byte block as {red, green, blue, alpha}: colour in
// 5-bit units, alpha in 4-bit units.
void PVRTCUnpackColors(const uint8_t* block, int32_t (&colors)[2][4]);
// Bilinear colour between four blocks: P top-left, dQ = top-right - P, R
// bottom-left, dS = bottom-right - R; (x, y) inside the cell (4 x 4 or 8 x 4).
// Each channel comes out widened to 0..255.
void PVRTCInterpolate4bpp(const int32_t (&p)[4], const int32_t (&dq)[4], const int32_t (&r)[4], const int32_t (&ds)[4],
                          int32_t x, int32_t y, int32_t (&out)[4]);
void PVRTCInterpolate2bpp(const int32_t (&p)[4], const int32_t (&dq)[4], const int32_t (&r)[4], const int32_t (&ds)[4],
                          int32_t x, int32_t y, int32_t (&out)[4]);

// ASTC LDR of square blocks 4, 5, 6, 8, 10 or 12 through the codec library;
// false when the library refuses.
bool DecodeASTCImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                     int32_t destRows, uint8_t* destination, int32_t blockWidth, int32_t blockHeight);
// Printed when the codec library meets an internal error.
void ASTCInternalErrorHook(const char* file, int32_t line);
