#pragma once
// The CPU image a device reads a rectangle of its active target into: what
// GfxDevice::ReadbackImage's image argument points to. Back ends come before
// the textures module and cannot include its image classes, so the caller
// (which owns an ImageView or ImageBuffer) describes the image's memory here;
// ReadbackImageOf in Runtime/graphics/Image.h makes one from an image.
// A plain description: it owns nothing, and the memory must outlive the call.
#include <cstdint>

struct GfxReadbackImage
{
    // An engine texture format code (TextureFormat).
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    // Row 0 is the bottom of the picture; null for an image that holds no data.
    uint8_t* data = nullptr;

    uint8_t* GetRowPtr(int32_t y) const { return data + static_cast<int64_t>(y) * rowBytes; }
};
