#pragma once
// Pixel access on raw texture images: one image (one element at one mip
// level) given as a pointer, its width, height and format, rows bottom-up and
// tightly packed. Colours are converted per format; refusals log an error and
// return false (rectangles) or white (single pixels), leaving the image
// unchanged. No shared state: any thread, distinct images.
#include "Runtime/graphics/Image.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector4.h"

#include <cstdint>

// Fills mip levels 1 .. ComputeMipCount(width, height, depth) - 1 in place
// after level 0, by bilinear halving (volumes: slices averaged in pairs).
void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format);

void PackColor(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);
ColorRGBAf UnpackColor(const uint8_t* pixel, TextureFormat format);
ColorRGBA32 UnpackColor32(const uint8_t* pixel, TextureFormat format);

// Out-of-range coordinates are clamped (clamp true) or wrapped.
void SetImagePixel(const ImageView& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& color);
ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                         int32_t x, int32_t y);
// Expects (x, y) inside the view.
ColorRGBAf GetViewPixel(const ImageView& image, int32_t x, int32_t y);
// u and v in texture space; pixel centres are not offset by half a pixel.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                                 float u, float v);

// out receives w * h colours, row by row from row y upwards.
bool GetImagePixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                    int32_t w, int32_t h, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                      int32_t w, int32_t h, ColorRGBA32* out);
// Consumes w * h of the count colours, row by row from row y upwards.
bool SetImagePixels(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w,
                    int32_t h, int32_t count, const ColorRGBAf* colors);

// The vector shaders use to decode HDR-encoded texture values of an encoding
// kind; linear is the texture's colour space when rendering linear, else 0.
Vector4f GetHDRDecodeValues(int32_t kind, int32_t linear);
Vector4f GetHDRDecodeValuesForIntensity(int32_t kind, int32_t linear, int32_t activeColorSpace, float intensity);

// Rebuilds the blue channel of a two-channel normal map (X in alpha, Y in
// green) stored as RGBA32.
void DecodeDXT5nmImage(const ImageView& image);
