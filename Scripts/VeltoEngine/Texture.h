#pragma once
// The script side of textures: the size every texture answers and the pixel
// read of a readable 2D texture. Each member is an internal call; the natives
// check readability and answer for a texture whose engine object is gone.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
class Texture : public Object
{
public:
    int32_t get_width() { return Internal_GetWidth(this); }
    int32_t get_height() { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(Ref<Texture> texture);
    static int32_t Internal_GetHeight(Ref<Texture> texture);
    // 0 point, 1 bilinear, 2 trilinear.
    void set_filterMode(int32_t mode);

    static void DescribeClass(ambrel::ClassBuilder<Texture>& c);
};

class Texture2D : public Texture
{
public:
    // The pixel of image 0; the texture must be readable.
    Color GetPixel(int32_t x, int32_t y);

    static void DescribeClass(ambrel::ClassBuilder<Texture2D>& c);
};

void DescribeTextureClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
