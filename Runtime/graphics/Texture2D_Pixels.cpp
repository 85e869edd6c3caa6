// CPU pixel access of Texture2D: single pixels, rectangles, read-back of the
// active render target, encoding to image files and decoding from them.
#include "Runtime/graphics/Texture2D.h"

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/graphics/ImageDecoder.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/JpegDecoder.h"
#include "Runtime/graphics/PngDecoder.h"

namespace
{
// Returned by the single-pixel reads when the access or image check fails, so a caller can't tell
// a failed read from a white pixel by the value alone.
const ColorRGBAf kTexture2DWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The format must hold exactly one %s, which takes the name. Text beyond 511 characters is cut
// off.
std::string Texture2DFormatText(const char* format, const char* name)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, name);
    return buffer;
}

// Sides halve with rounding down and never fall below 1. A side of 100 gives 50, 25, 12, 6, 3, 1,
// and level 7 would still give 1 instead of 0.
int32_t Texture2DLevelSide(int32_t side, int32_t level)
{
    const int32_t value = side >> level;
    return value > 0 ? value : 1;
}

bool Texture2DIsDXT(TextureFormat format)
{
    return format == TextureFormat::DXT1 || format == TextureFormat::DXT3 || format == TextureFormat::DXT5;
}
} // namespace

// Decides on the store alone: a texture whose store is present and not empty passes even if
// m_IsReadable is false. The flag only picks the message when there is no store. Success means
// that m_TexData may be dereferenced, but callers still test the level pointer for null.
bool Texture2D::CheckPixelAccess()
{
    if (m_TexData != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    std::string message;
    if (m_TexData != nullptr)
    {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(),
                      m_TexData->GetWidth(), m_TexData->GetHeight());
        message = buffer;
    }
    else if (m_IsReadable)
    {
        message = Texture2DFormatText("Texture '%s' has no data", GetName());
    }
    else
    {
        message = Texture2DFormatText("Texture '%s' is not readable, the texture memory can not be accessed from "
                                      "scripts. You can make the texture readable in the Texture Import Settings.",
                                      GetName());
    }
    // Pixel access is often called in a loop over many pixels, so the same message is not logged
    // for each of them.
    LogUnlessRepeated(core::string(message.c_str()), kLogModeError, GetInstanceID());
    return false;
}

// Changes level 0 of the CPU store and nothing else. The smaller levels and the device copy keep
// their old content until the mip maps are rebuilt and the texture is uploaded.
void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess())
        return;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TextureLogError(GetInstanceID(), "SetPixel called on an undefined image (valid values are 0 - %d",
                        m_TexData->GetImageCount() - 1);
        return;
    }
    ImageView view;
    if (GetWritableImage(view, image, 0))
    {
        SetImagePixel(view, x, y, m_TextureSettings.m_WrapMode == 1, color);
        return;
    }
    // Reached when no writable view could be had; the format decides whether the error blames
    // compression or something else.
    if (IsCompressedTextureFormat(GetEffectiveFormat()))
        TextureLogError(
            GetInstanceID(),
            "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
    else
        TextureLogError(GetInstanceID(), "Unable to retrieve image reference");
}

// The pointer leads straight into the shared store and is for reading only, which is why nothing
// is unshared here. It stays useful only as long as the texture keeps this store, so callers use
// it at once.
const uint8_t* Texture2D::PixelReadImage(int32_t image, const char* caller)
{
    if (!CheckPixelAccess())
        return nullptr;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TextureLogError(GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d", caller,
                        m_TexData->GetImageCount() - 1);
        return nullptr;
    }
    return m_TexData->GetLevelData(image, 0);
}

ColorRGBAf Texture2D::GetPixel(int32_t image, int32_t x, int32_t y)
{
    const uint8_t* data = PixelReadImage(image, "GetPixel");
    if (data == nullptr)
        return kTexture2DWhite;
    // Size and format are taken from the store the pointer belongs to, not from the texture's own
    // members, so that the address calculation matches the bytes.
    return GetImagePixel(data, m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
                         m_TextureSettings.m_WrapMode == 1, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v)
{
    const uint8_t* data = PixelReadImage(image, "GetPixelBilinear");
    if (data == nullptr)
        return kTexture2DWhite;
    return GetImagePixelBilinear(data, m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
                                 m_TextureSettings.m_WrapMode == 1, u, v);
}

// The access check has to come first, since the later tests dereference m_TexData.
bool Texture2D::CheckPixelBlock(int32_t level, int32_t image, const char* caller)
{
    if (!CheckPixelAccess())
        return false;
    // The level must lie within both the texture's mip count and the store's, so the smaller of
    // the two decides. With 9 levels in the texture and 1 in the store, only level 0 passes.
    if (level < 0 || level >= m_MipCount || level >= m_TexData->GetMipCount())
    {
        TextureLogError(GetInstanceID(), "Invalid mip level");
        return false;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TextureLogError(GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d", caller,
                        m_TexData->GetImageCount() - 1);
        return false;
    }
    return true;
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colorCount,
                          const ColorRGBAf* colors, int32_t level, int32_t image)
{
    // An empty block is accepted before any check, so it logs nothing even on a texture without a
    // store.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    if (!CheckPixelBlock(level, image, "SetPixels"))
        return;
    // Unsharing must come before the level pointer is fetched, because it may replace the store; a
    // pointer taken earlier could lead into pixels the render thread is still reading.
    UnshareImageData();
    uint8_t* data = m_TexData->GetLevelData(image, level);
    if (data == nullptr)
        return;
    // The block is placed against the sides of the chosen level. For a 256 x 64 store, level 3 is
    // 32 x 8 and level 7 is 2 x 1.
    SetImagePixels(data, Texture2DLevelSide(m_TexData->GetWidth(), level),
                   Texture2DLevelSide(m_TexData->GetHeight(), level), m_TexData->GetFormat(), x, y, blockWidth,
                   blockHeight, colorCount, colors);
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t level,
                          ColorRGBAf* colors, int32_t image)
{
    // An empty block counts as a successful read and leaves the colors array untouched.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelBlock(level, image, "GetPixels"))
        return false;
    // Reading leaves a shared store shared, so no copy of the pixels is made.
    const uint8_t* data = m_TexData->GetLevelData(image, level);
    if (data == nullptr)
        return false;
    return GetImagePixels(data, Texture2DLevelSide(m_TexData->GetWidth(), level),
                          Texture2DLevelSide(m_TexData->GetHeight(), level), m_TexData->GetFormat(), x, y, blockWidth,
                          blockHeight, colors);
}

// Follows the same path as GetPixels, but delivers 8-bit colours.
bool Texture2D::GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t level,
                            ColorRGBA32* colors, int32_t image)
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelBlock(level, image, "GetPixels"))
        return false;
    const uint8_t* data = m_TexData->GetLevelData(image, level);
    if (data == nullptr)
        return false;
    return GetImagePixels32(data, Texture2DLevelSide(m_TexData->GetWidth(), level),
                            Texture2DLevelSide(m_TexData->GetHeight(), level), m_TexData->GetFormat(), x, y, blockWidth,
                            blockHeight, colors);
}

// Replaces a whole level of image 0; there is no way to pass a part of it.
void Texture2D::SetPixels32(int32_t level, const ColorRGBA32* colors, int32_t count)
{
    ImageView view;
    if (!GetWritableImage(view, 0, level))
        return;
    // The count must match the level exactly, otherwise nothing is written and nothing is logged.
    // Level 1 of a 16 x 16 texture takes 8 * 8 = 64 colours.
    if (colors == nullptr || count != view.GetWidth() * view.GetHeight())
        return;
    // The caller's array is wrapped as a tightly packed RGBA32 image, 4 bytes per pixel with no
    // row padding. The const_cast is needed because the view takes a mutable pointer; as the
    // source of the blit the array is only read.
    const ImageView source(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, TextureFormat::RGBA32,
                           const_cast<ColorRGBA32*>(colors));
    BlitImage(view, source, BlitMode::Copy);
}

void Texture2D::ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY, uint32_t flags)
{
    // The destination corner must lie inside the texture. This also ensures that the clipping
    // further down leaves at least one column and one row between that corner and the far edges.
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        TextureLogError(GetInstanceID(), "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        TextureLogError(GetInstanceID(), "Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    // This only logs; the read goes on afterwards.
    if (device != nullptr && !device->IsInsideFrame() && device->IsActiveTargetBackBuffer())
        TextureLogError(
            GetInstanceID(),
            "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    // A texture without a store has an image count of 0, so every index is refused here.
    const int32_t imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    if (image < 0 || image >= imageCount)
    {
        TextureLogError(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                        imageCount - 1);
        return;
    }
    const int32_t renderer = device != nullptr ? device->GetRenderer() : 0;
    if (!IsValidReadPixelsFormat(GetEffectiveFormat(), renderer))
    {
        TextureLogError(
            GetInstanceID(),
            "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageView view;
    if (!GetWritableImage(view, image, 0))
    {
        TextureLogError(GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    if (x < 0)
        width += x;
    if (y < 0)
        height += y;
    // The rectangle is cut at the far edges of the texture. In a texture 256 wide, a read of 100
    // columns to destX 200 shrinks to 56.
    if (destX + width > GetDataWidth())
        width = GetDataWidth() - destX;
    if (destY + height > GetDataHeight())
        height = GetDataHeight() - destY;
    // A rectangle clipped away entirely reads nothing.
    if (width <= 0 || height <= 0)
        return;
    if (device != nullptr)
    {
        GfxReadbackImage target = ReadbackImageOf(view);
        device->ReadbackImage(&target, x > 0 ? x : 0, y > 0 ? y : 0, width, height, destX, destY);
    }
    // Only the rectangle just read is flipped; pixels around it stay as they are.
    if ((flags & 0xFF) != 0)
        FlipImageVertically(ImageView::GetSubImage(view, destX, destY, width, height));
    // This comes last because the smaller levels are derived from level 0, which must hold its
    // final rows by then. A texture that has no mip chain and wasn't created with one skips it.
    // There is no upload here, so the device copy stays old until the caller applies the change.
    if ((flags & 0xFF00) != 0 && ((m_InitFlags & kTextureInitMipmaps) != 0 || HasMipMap()))
        RebuildMipMap();
}

// Encodes level 0 of image 0. Each failure logs an error and returns false.
bool Texture2D::EncodeTo(int32_t kind, int32_t parameter, std::vector<uint8_t>& bytes)
{
    if (IsCompressedTextureFormat(GetEffectiveFormat()))
    {
        TextureLogError(
            GetInstanceID(),
            "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.");
        return false;
    }
    ImageView view;
    if (!GetWritableImage(view, 0, 0))
    {
        TextureLogError(GetInstanceID(), "Unable to retrieve image reference");
        return false;
    }
    bool encoded = false;
    const char* kindName = "PNG";
    if (kind == 0)
    {
        encoded = EncodeImageToPNG(view, bytes);
    }
    else if (kind == 1)
    {
        kindName = "JPG";
        encoded = EncodeImageToJPG(view, bytes, parameter);
    }
    else
    {
        kindName = "EXR";
        // Any kind other than 0 and 1 ends up in this branch, where the format must be HDR.
        if (!IsHDRFormat(view.GetFormat()))
        {
            TextureLogError(
                GetInstanceID(),
                "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.");
            return false;
        }
        encoded = EncodeImageToEXR(view, bytes, parameter);
    }
    if (!encoded)
    {
        TextureLogError(GetInstanceID(), "Failed to encode to %s", kindName);
        return false;
    }
    return true;
}

namespace
{
// Sizes the texture's store for a decoded image (re-initialised when the
// size or format differs) and gives the view to decode into.
bool PrepareTextureForDecode(Texture2D& texture, TextureFormat format, int32_t width, int32_t height, ImageView& image)
{
    // Read before InitTexture runs, so that a texture with mip maps asks for a chain again at its
    // new size.
    const bool mips = (texture.GetInitFlags() & kTextureInitMipmaps) != 0 || texture.HasMipMap();
    const SharedTextureData* store = texture.GetStore();
    // The store is kept only if it has bytes and width, height and format all match. A 64 x 64
    // ARGB32 texture takes a 64 x 64 PNG in place, while a 128 x 64 one causes a new InitTexture.
    // That call asks for no fill, since the decoder is about to write level 0.
    const bool reuse = store != nullptr && store->HasBytes() && texture.GetDataWidth() == width &&
                       texture.GetDataHeight() == height && store->GetFormat() == format;
    if (!reuse && !texture.InitTexture(width, height, static_cast<int32_t>(format),
                                       (mips ? kTextureInitMipmaps : 0u) | kTextureInitNoFill, 1, -1))
        return false;
    return texture.GetWritableImage(image, 0, 0);
}

// Decodes into the texture's store; false on any decoder error.
bool LoadIntoTexture(Texture2D& texture, ImageDecoder& decoder, const uint8_t* bytes, size_t size, TextureFormat target)
{
    if (!decoder.SetMemorySourceAndReadHeader(bytes, size))
        return false;
    // The header alone sizes the store: past the budget, refuse before
    // allocating it (the caller then shows the fallback image).
    const uint64_t pixels = uint64_t{decoder.GetWidth()} * decoder.GetHeight();
    // The product is widened to 64 bits first: 65536 x 65536 pixels are 4294967296, which would
    // wrap to 0 in 32 bits and slip under the budget.
    if (pixels > GetMaxDecodedImagePixels())
    {
        TextureLogError(texture.GetInstanceID(),
                        "Texture2D::LoadImage(): the image is %u x %u pixels, more than the %llu pixels an image may "
                        "decode to",
                        decoder.GetWidth(), decoder.GetHeight(),
                        static_cast<unsigned long long>(GetMaxDecodedImagePixels()));
        return false;
    }
    ImageView view;
    if (!PrepareTextureForDecode(texture, target, static_cast<int32_t>(decoder.GetWidth()),
                                 static_cast<int32_t>(decoder.GetHeight()), view))
        return false;
    // Decoding goes directly into level 0, using the view's own row size. Both the result and the
    // error state must be good; if either is not, the store may already have been resized or
    // partly written, and the caller replaces it with the fallback picture.
    return decoder.Decode(view.GetData(), view.GetRowBytes(), true, target) && !decoder.HasError();
}

bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, TextureFormat target)
{
    JpegDecoder decoder;
    return LoadIntoTexture(texture, decoder, bytes, size, target);
}

bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, TextureFormat target)
{
    PngDecoder decoder;
    return LoadIntoTexture(texture, decoder, bytes, size, target);
}
} // namespace

bool Texture2D::LoadImageIntoTexture(const uint8_t* bytes, size_t size, int32_t compress, bool markNonReadable)
{
    // No block compressor: a request to keep a compressed format decodes as
    // any other load does.
    (void)compress;
    // The decoder may reuse the present store, so it has to be unshared before any pixel is
    // written.
    UnshareImageData();
    bool decoded = false;
    if (bytes != nullptr && size > 0)
    {
        // The first byte picks the decoder: JPEG data starts with 0xFF and a PNG signature with
        // 0x89. The rest is judged by the decoder itself. JPEG has no alpha and decodes to RGB24,
        // PNG to ARGB32. Any other first byte, like null or empty input, leads to the fallback
        // picture.
        if (bytes[0] == 0xFF)
            decoded = LoadJPEGIntoTexture(*this, bytes, size, TextureFormat::RGB24);
        else if (bytes[0] == 0x89)
            decoded = LoadPNGIntoTexture(*this, bytes, size, TextureFormat::ARGB32);
    }
    if (!decoded)
    {
        // Flags of 0 ask for no mip chain, so a texture that had one before doesn't request it for
        // the fallback.
        if (!InitTexture(kFallbackImageSize, kFallbackImageSize, static_cast<int32_t>(TextureFormat::RGB24), 0, 1, -1))
            return false;
        UnshareImageData();
        // RGB24 uses 3 bytes per pixel, so the 8 x 8 picture is 192 bytes. The format passed to
        // InitTexture above and this size must change together.
        std::memcpy(m_TexData->GetData(), GetFallbackImage(), kFallbackImageSize * kFallbackImageSize * 3);
    }
    if (Texture2DIsDXT(GetEffectiveFormat()))
        return false;
    if (markNonReadable)
    {
        // Only the flags change here. The store itself stays, because LoadImage still needs its
        // pixels for the mip rebuild and the upload.
        m_IsReadable = false;
        m_NotReloadable = true;
    }
    return true;
}

bool Texture2D::LoadImage(const uint8_t* bytes, size_t size, int32_t compress, bool markNonReadable)
{
    if (!LoadImageIntoTexture(bytes, size, compress, markNonReadable))
        return false;
    // The rebuild has to precede the upload, or the device would get smaller levels that don't
    // belong to the new picture.
    RebuildMipMap();
    UploadTexture();
    return true;
}
