#pragma once
// The script side of textures: the size every texture answers, 2D textures
// made by script code with the pixel access of readable ones and their PNG
// form, and temporary render textures with the active render target. Each
// member is an internal call; the natives check readability, raise
// VeltoException for what cannot be done and NullReferenceException for a
// texture whose engine object is gone.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
// The engine's texture format codes scripts pass.
enum TextureFormat : int32_t
{
    kTextureFormatRGB24 = 3,
    kTextureFormatRGBA32 = 4,
    kTextureFormatARGB32 = 5,
};

class Texture : public Object
{
public:
    virtual int32_t get_width() { return Internal_GetWidth(this); }
    virtual int32_t get_height() { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(Ref<Texture> texture);
    static int32_t Internal_GetHeight(Ref<Texture> texture);
    // 0 point, 1 bilinear, 2 trilinear.
    void set_filterMode(int32_t mode);
    // 0 repeat, 1 clamp.
    int32_t get_wrapMode();
    // (1 / width, 1 / height).
    Vector2 get_texelSize();

    static void DescribeClass(ambrel::ClassBuilder<Texture>& c);
};

class Texture2D : public Texture
{
public:
    // A readable texture of 4-byte colour (format 4) with mip maps.
    void Ctor(int32_t width, int32_t height);
    void Ctor(int32_t width, int32_t height, int32_t format, bool mipmap);

    // The pixels of image 0; the texture must be readable.
    Color GetPixel(int32_t x, int32_t y);
    void SetPixel(int32_t x, int32_t y, Color color);
    // The colour at texture coordinates (u, v) of image 0, filtered between
    // the four nearest pixels; the texture must be readable.
    Color GetPixelBilinear(float u, float v);
    // Decodes PNG or JPEG bytes into the texture (undecodable bytes give the
    // 8 x 8 question-mark picture and true); false when it cannot be filled.
    bool LoadImage(Ref<Array<uint8_t>> data);
    bool LoadImage(Ref<Array<uint8_t>> data, bool markNonReadable);
    // Copies the rectangle of the active render target into the texture's
    // CPU copy at (destX, destY); mip maps are recalculated.
    void ReadPixels(Rect source, int32_t destX, int32_t destY);
    void ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipmaps);
    // Uploads the CPU copy: Apply() updates mip maps and keeps it readable.
    void Apply();
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // The PNG file bytes, or null when encoding fails.
    Ref<Array<uint8_t>> EncodeToPNG();
    // The engine's shared white texture.
    static Ref<Texture2D> get_whiteTexture();

    static void DescribeClass(ambrel::ClassBuilder<Texture2D>& c);
};

class RenderTexture : public Texture
{
public:
    // A texture lent by the engine's temporary pool: the default colour
    // format and colour space, one sample. Depth bits 0 give no depth
    // buffer, 1 to 16 a 16-bit one, more a depth and stencil buffer.
    static Ref<RenderTexture> GetTemporary(int32_t width, int32_t height, int32_t depthBuffer);
    static Ref<RenderTexture> GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                           int32_t readWrite, int32_t antiAliasing);
    // Returns the texture to the pool; null is ignored.
    static void ReleaseTemporary(Ref<RenderTexture> texture);
    // The render target of following draws and pixel reads; null is the screen.
    static void set_active(Ref<RenderTexture> texture);

    int32_t get_width() override { return Internal_GetWidth(this); }
    int32_t get_height() override { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(Ref<RenderTexture> texture);
    static int32_t Internal_GetHeight(Ref<RenderTexture> texture);

    static void DescribeClass(ambrel::ClassBuilder<RenderTexture>& c);
};

void DescribeTextureClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
