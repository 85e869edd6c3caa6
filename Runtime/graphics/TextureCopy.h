#pragma once
// Texture copies on the device in four forms: the whole texture, every mip of
// one element, one mip of one element, or a rectangle of one mip of one
// element. An element is a face, slice or layer (GetElementCount). Every
// argument is validated first, in a fixed order; each failed check logs its
// own error and the call returns false with nothing copied. When both sides
// keep CPU pixels, the same bytes are copied there too, so the readable copy
// stays in step with the device. True means the copy was handed to the
// device. Main thread; the device calls are recorded for the render thread
// when it is in use, the CPU copies happen at once.
#include <cstdint>

#include "Runtime/graphics/TextureFormat.h"

class Texture;

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                 int32_t destinationElement, int32_t destinationMip);
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                 int32_t sourceWidth, int32_t sourceHeight, Texture* destination, int32_t destinationElement,
                 int32_t destinationMip, int32_t destinationX, int32_t destinationY);

// The checks the three partial forms make first: nulls, mip levels, element
// indices, then the same element and mip of one texture.
bool ValidateCopyTextureArgs(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                             int32_t destinationElement, int32_t destinationMip);

// The CPU bytes of one mip level of one element, when the texture keeps any:
// 2D textures and cube maps (their store made exclusive first), 2D arrays,
// and volumes (the element is a depth plane of the level). Other classes,
// and levels or elements the bytes do not hold, give none.
struct ReadableTextureLevel
{
    uint8_t* data = nullptr;
    int64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = TextureFormat::None;
};
bool GetReadableElementData(Texture& texture, int32_t element, int32_t mip, ReadableTextureLevel& level);
