/*
 * Binds script textures to the engine's native ones, covering creation, pixel access, image
 * encoding and decoding, and the pool of temporary render targets. Short overloads fill in
 * defaults and forward to the full ones, which make the internal call. Pixel edits and screen
 * reads change a texture's CPU copy, and Apply then uploads it. To read back a rendered image,
 * set_active selects the target, drawing fills it, ReadPixels copies from it and Apply uploads the
 * copy. The active target is state shared by everything that draws, so it stays in force until
 * set_active is called again.
 */
#include "Scripts/VeltoEngine/Texture.h"

#include <bit>

#include "Runtime/math/Color.h"

namespace VeltoEngine
{
namespace
{
// Passed by the three-argument GetTemporary when the caller names no format or colour space; both
// must keep the engine's numbering.
constexpr int32_t kRenderTextureFormatDefault = 7;
constexpr int32_t kRenderTextureReadWriteDefault = 0;

// Shared by both constructors. The script object already exists and is handed over as the first
// argument for the native to set up, so nothing is returned.
void Texture2DCreate(Texture2D* texture, int32_t width, int32_t height, int32_t format, bool mipmap)
{
    static InternalCall<void(Texture2D*, int32_t, int32_t, int32_t, int32_t, int32_t, void*)> s_Call(
        "VeltoEngine.Texture2D::Internal_Create(VeltoEngine.Texture2D,System.Int32,System.Int32,"
        "VeltoEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)");
    // The last two arguments are fixed at false and a null pointer; callers can choose only size,
    // format and mip maps.
    s_Call(texture, width, height, format, mipmap ? 1 : 0, 0, nullptr);
}
} // namespace

// Static with the texture as an argument, so the virtual get_width can forward to it while
// RenderTexture's override goes to a different internal call.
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
    // The mode crosses as a plain integer and is not range-checked here.
    static InternalCall<void(Texture*, int32_t)> s_Call("VeltoEngine.Texture::set_filterMode(VeltoEngine.FilterMode)");
    s_Call(this, mode);
}

int32_t Texture::get_wrapMode()
{
    static InternalCall<int32_t(Texture*)> s_Call("VeltoEngine.Texture::get_wrapMode()");
    return s_Call(this);
}

Vector2 Texture::get_texelSize()
{
    static InternalCall<void(Texture*, Vector2*)> s_Call(
        "VeltoEngine.Texture::INTERNAL_get_texelSize(VeltoEngine.Vector2&)");
    // Zeroed first, so the result is (0, 0) if the native returns without writing it. A 256 x 128
    // texture gives (0.00390625, 0.0078125).
    Vector2 size{};
    s_Call(this, &size);
    return size;
}

void Texture::DescribeClass(ambrel::ClassBuilder<Texture>& c)
{
    c.Parent<Object>()
        .Method<&Texture::get_width>("get_width")
        .Method<&Texture::get_height>("get_height")
        .Method<&Texture::set_filterMode>("set_filterMode")
        .Method<&Texture::get_wrapMode>("get_wrapMode")
        .Method<&Texture::get_texelSize>("get_texelSize");
}

void Texture2D::Ctor(int32_t width, int32_t height)
{
    // Ctor(64, 32) therefore creates a 64 x 32 texture in format 4 with mip maps on.
    Texture2DCreate(this, width, height, kTextureFormatRGBA32, true);
}

void Texture2D::Ctor(int32_t width, int32_t height, int32_t format, bool mipmap)
{
    Texture2DCreate(this, width, height, format, mipmap);
}

Color Texture2D::GetPixel(int32_t x, int32_t y)
{
    // The colour crosses as the engine's own type, filled in place.
    static InternalCall<void(Texture2D*, int32_t, int32_t, ColorRGBAf*)> s_Call(
        "VeltoEngine.Texture2D::INTERNAL_CALL_GetPixel(VeltoEngine.Texture2D,System.Int32,System.Int32,"
        "VeltoEngine.Color&)");
    ColorRGBAf pixel;
    s_Call(this, x, y, &pixel);
    // Reinterprets the four channels without converting them, which requires both colour types to
    // have the same size and channel order.
    return std::bit_cast<Color>(pixel);
}

// Changes the CPU copy only, so a run of SetPixel calls can be followed by a single Apply. Pixels
// set after that Apply wait for the next one.
void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    static InternalCall<void(Texture2D*, int32_t, int32_t, ColorRGBAf*)> s_Call(
        "VeltoEngine.Texture2D::INTERNAL_CALL_SetPixel(VeltoEngine.Texture2D,System.Int32,System.Int32,"
        "VeltoEngine.Color&)");
    ColorRGBAf pixel = std::bit_cast<ColorRGBAf>(color);
    s_Call(this, x, y, &pixel);
}

void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY)
{
    // The short form recalculates mip maps; callers reading back every frame can pass false to the
    // full form to skip that work.
    ReadPixels(source, destX, destY, true);
}

// Reads from whichever target set_active chose last, so that must be set before the call. The
// pixels land in the CPU copy and need an Apply before they show when the texture is drawn.
void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipmaps)
{
    static InternalCall<void(Texture2D*, Rect*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels(VeltoEngine.Texture2D,VeltoEngine.Rect&,System.Int32,"
        "System.Int32,System.Boolean)");
    // The native takes the rectangle by address, so a local is passed.
    Rect rect = source;
    s_Call(this, &rect, destX, destY, recalculateMipmaps ? 1 : 0);
}

void Texture2D::Apply()
{
    // Mip maps are updated and the texture stays readable, so further SetPixel and Apply rounds
    // remain possible.
    Apply(true, false);
}

// Passing true for makeNoLongerReadable ends pixel access: GetPixel, SetPixel and GetPixelBilinear
// need a readable texture, so it belongs on the last upload.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    static InternalCall<void(Texture2D*, int32_t, int32_t)> s_Call(
        "VeltoEngine.Texture2D::Apply(System.Boolean,System.Boolean)");
    s_Call(this, updateMipmaps ? 1 : 0, makeNoLongerReadable ? 1 : 0);
}

// Takes normalised coordinates where GetPixel takes whole pixels: u = 0.5 is halfway across at any
// width.
Color Texture2D::GetPixelBilinear(float u, float v)
{
    static InternalCall<void(Texture2D*, float, float, ColorRGBAf*)> s_Call(
        "VeltoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(VeltoEngine.Texture2D,System.Single,System.Single,"
        "VeltoEngine.Color&)");
    ColorRGBAf pixel;
    s_Call(this, u, v, &pixel);
    return std::bit_cast<Color>(pixel);
}

bool Texture2D::LoadImage(Ref<Array<uint8_t>> data)
{
    // Keeps the texture readable after loading, so its pixels can still be inspected or changed.
    return LoadImage(data, false);
}

bool Texture2D::LoadImage(Ref<Array<uint8_t>> data, bool markNonReadable)
{
    static InternalCall<int32_t(Texture2D*, Array<uint8_t>*, int32_t)> s_Call(
        "VeltoEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)");
    // The array pointer is passed unchecked, null included; the integer answer becomes a bool by
    // comparing with zero.
    return s_Call(this, data.Get(), markNonReadable ? 1 : 0) != 0;
}

Ref<Array<uint8_t>> Texture2D::EncodeToPNG()
{
    static InternalCall<Array<uint8_t>*(Texture2D*)> s_Call("VeltoEngine.Texture2D::EncodeToPNG()");
    // A null result from the native becomes a null reference, so callers must test it before using
    // the bytes.
    return Ref<Array<uint8_t>>(s_Call(this));
}

Ref<Texture2D> Texture2D::get_whiteTexture()
{
    static InternalCall<Texture2D*()> s_Call("VeltoEngine.Texture2D::get_whiteTexture()");
    // One texture is shared by all callers, so changing its pixels would show wherever it is used.
    return s_Call();
}

void Texture2D::DescribeClass(ambrel::ClassBuilder<Texture2D>& c)
{
    using CtorSize = void (Texture2D::*)(int32_t, int32_t);
    using CtorFull = void (Texture2D::*)(int32_t, int32_t, int32_t, bool);
    using ReadThree = void (Texture2D::*)(Rect, int32_t, int32_t);
    using ReadFour = void (Texture2D::*)(Rect, int32_t, int32_t, bool);
    using ApplyNone = void (Texture2D::*)();
    using ApplyTwo = void (Texture2D::*)(bool, bool);
    using LoadOne = bool (Texture2D::*)(Ref<Array<uint8_t>>);
    using LoadTwo = bool (Texture2D::*)(Ref<Array<uint8_t>>, bool);
    // Each static_cast picks one overload, since the bare name of an overloaded method is
    // ambiguous as a template argument. Overloads share a script name and differ only by
    // parameters, so a new one needs its own alias and entry.
    c.Parent<Texture>()
        .Constructor<static_cast<CtorSize>(&Texture2D::Ctor)>()
        .Constructor<static_cast<CtorFull>(&Texture2D::Ctor)>()
        .Method<&Texture2D::GetPixel>("GetPixel")
        .Method<&Texture2D::SetPixel>("SetPixel")
        .Method<&Texture2D::GetPixelBilinear>("GetPixelBilinear")
        .Method<static_cast<LoadOne>(&Texture2D::LoadImage)>("LoadImage")
        .Method<static_cast<LoadTwo>(&Texture2D::LoadImage)>("LoadImage")
        .Method<static_cast<ReadThree>(&Texture2D::ReadPixels)>("ReadPixels")
        .Method<static_cast<ReadFour>(&Texture2D::ReadPixels)>("ReadPixels")
        .Method<static_cast<ApplyNone>(&Texture2D::Apply)>("Apply")
        .Method<static_cast<ApplyTwo>(&Texture2D::Apply)>("Apply")
        .Method<&Texture2D::EncodeToPNG>("EncodeToPNG")
        .Method<&Texture2D::get_whiteTexture>("get_whiteTexture", ambrel::kMethodStatic);
}

Ref<RenderTexture> RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer)
{
    // GetTemporary(256, 128, 24) becomes GetTemporary(256, 128, 24, 7, 0, 1): default format,
    // default colour space, one sample.
    return GetTemporary(width, height, depthBuffer, kRenderTextureFormatDefault, kRenderTextureReadWriteDefault, 1);
}

// The texture is on loan: pair each call with ReleaseTemporary, and do not use the reference
// afterwards, as the pool may lend the same texture again.
Ref<RenderTexture> RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                               int32_t readWrite, int32_t antiAliasing)
{
    static InternalCall<System::Object*(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.RenderTexture::GetTemporary(System.Int32,System.Int32,System.Int32,"
        "VeltoEngine.RenderTextureFormat,VeltoEngine.RenderTextureReadWrite,System.Int32)");
    return Ref<RenderTexture>::FromObject(s_Call(width, height, depthBuffer, format, readWrite, antiAliasing));
}

void RenderTexture::ReleaseTemporary(Ref<RenderTexture> texture)
{
    static InternalCall<void(RenderTexture*)> s_Call(
        "VeltoEngine.RenderTexture::ReleaseTemporary(VeltoEngine.RenderTexture)");
    // Null needs no test here, since the native ignores it.
    s_Call(texture.Get());
}

void RenderTexture::set_active(Ref<RenderTexture> texture)
{
    static InternalCall<void(RenderTexture*)> s_Call(
        "VeltoEngine.RenderTexture::set_active(VeltoEngine.RenderTexture)");
    // A null reference passes a null pointer, which selects the screen. Code that switches targets
    // for a while has to set the one it wants afterwards, because nothing here restores the
    // previous one.
    s_Call(texture.Get());
}

// Hides the base class's static of the same name, so the get_width override resolves to this one
// and asks the render texture's own native.
int32_t RenderTexture::Internal_GetWidth(Ref<RenderTexture> texture)
{
    static InternalCall<int32_t(RenderTexture*)> s_Call(
        "VeltoEngine.RenderTexture::Internal_GetWidth(VeltoEngine.RenderTexture)");
    return s_Call(texture.Get());
}

int32_t RenderTexture::Internal_GetHeight(Ref<RenderTexture> texture)
{
    static InternalCall<int32_t(RenderTexture*)> s_Call(
        "VeltoEngine.RenderTexture::Internal_GetHeight(VeltoEngine.RenderTexture)");
    return s_Call(texture.Get());
}

void RenderTexture::DescribeClass(ambrel::ClassBuilder<RenderTexture>& c)
{
    // These methods are static, so the aliases below are plain function pointers, unlike the
    // member pointers Texture2D uses.
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    using GetThree = Ref<RenderTexture> (*)(int32_t, int32_t, int32_t);
    using GetSix = Ref<RenderTexture> (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    // The size getters are registered again because this class overrides them; filter mode, wrap
    // mode and texel size come from the parent's entries.
    c.Parent<Texture>()
        .Method<static_cast<GetThree>(&RenderTexture::GetTemporary)>("GetTemporary", kStatic)
        .Method<static_cast<GetSix>(&RenderTexture::GetTemporary)>("GetTemporary", kStatic)
        .Method<&RenderTexture::ReleaseTemporary>("ReleaseTemporary", kStatic)
        .Method<&RenderTexture::set_active>("set_active", kStatic)
        .Method<&RenderTexture::get_width>("get_width")
        .Method<&RenderTexture::get_height>("get_height");
}

void DescribeTextureClasses(ambrel::ImageBuilder& image)
{
    // The base class goes first, since the other two name it as their parent.
    image.Add<Texture>("VeltoEngine", "Texture");
    image.Add<Texture2D>("VeltoEngine", "Texture2D");
    image.Add<RenderTexture>("VeltoEngine", "RenderTexture");
}
} // namespace VeltoEngine
