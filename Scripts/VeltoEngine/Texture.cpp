#include "Scripts/VeltoEngine/Texture.h"

#include <bit>

#include "Runtime/math/Color.h"

namespace VeltoEngine
{
int32_t Texture::Internal_GetWidth(Ref<Texture> texture)
{
    static InternalCall<int32_t(Texture*)> s_Call("VeltoEngine.Texture::Internal_GetWidth(VeltoEngine.Texture)");
    return s_Call(texture.Get());
}

int32_t Texture::Internal_GetHeight(Ref<Texture> texture)
{
    static InternalCall<int32_t(Texture*)> s_Call("VeltoEngine.Texture::Internal_GetHeight(VeltoEngine.Texture)");
    return s_Call(texture.Get());
}

void Texture::set_filterMode(int32_t mode)
{
    static InternalCall<void(Texture*, int32_t)> s_Call("VeltoEngine.Texture::set_filterMode(VeltoEngine.FilterMode)");
    s_Call(this, mode);
}

void Texture::DescribeClass(ambrel::ClassBuilder<Texture>& c)
{
    c.Parent<Object>()
        .Method<&Texture::get_width>("get_width")
        .Method<&Texture::get_height>("get_height")
        .Method<&Texture::set_filterMode>("set_filterMode");
}

Color Texture2D::GetPixel(int32_t x, int32_t y)
{
    // The colour crosses as the engine's own type, filled in place.
    static InternalCall<void(Texture2D*, int32_t, int32_t, ColorRGBAf*)> s_Call(
        "VeltoEngine.Texture2D::INTERNAL_CALL_GetPixel(VeltoEngine.Texture2D,System.Int32,System.Int32,"
        "VeltoEngine.Color&)");
    ColorRGBAf pixel;
    s_Call(this, x, y, &pixel);
    return std::bit_cast<Color>(pixel);
}

void Texture2D::DescribeClass(ambrel::ClassBuilder<Texture2D>& c)
{
    c.Parent<Texture>().Method<&Texture2D::GetPixel>("GetPixel");
}

void DescribeTextureClasses(ambrel::ImageBuilder& image)
{
    image.Add<Texture>("VeltoEngine", "Texture");
    image.Add<Texture2D>("VeltoEngine", "Texture2D");
}
} // namespace VeltoEngine
