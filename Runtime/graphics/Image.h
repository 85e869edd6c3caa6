#pragma once
// CPU-side images. ImageView is a non-owning window on pixel memory; ImageBuffer
// owns its pixels. A record whose format is not blittable, or whose width or
// height is not positive, holds no data, and every operation on it does
// nothing. Rows are stored bottom-up: row 0 is the bottom of the picture.
// Records are not synchronised; distinct images may be used from any thread.
#include "Runtime/GfxDevice/GfxReadbackImage.h"
#include "Runtime/graphics/TextureFormat.h"

#include <cstdint>

// Bytes allocated past the pixels of every ImageBuffer and zeroed, because the
// bilinear row functions may read one pixel past the end of a row.
constexpr int32_t kImageTrailingBytes = 16;
inline int32_t GetImageTrailingBytes()
{
    return kImageTrailingBytes;
}

enum class BlitMode : int32_t
{
    Copy = 0,     // copy or convert the overlapping region, no scaling
    Point = 1,    // point scaling
    Bilinear = 2, // bilinear scaling
    Resample = 3, // filtered resampling through an intermediate format
};

// Bytes per pixel of a blittable format, including the internal ABGR32 code.
int32_t GetImageBytesPerPixel(TextureFormat format);

class ImageView
{
public:
    ImageView() = default;
    ImageView(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetData() const { return m_Data; }
    uint8_t* GetRowPtr(int32_t y) const { return m_Data + static_cast<int64_t>(y) * m_RowBytes; }

    // The clamped rectangle (x, y, width, height) of image, sharing its memory.
    static ImageView GetSubImage(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height);

protected:
    TextureFormat m_Format = TextureFormat::None;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

class ImageBuffer : public ImageView
{
public:
    ImageBuffer() = default;
    ImageBuffer(int32_t width, int32_t height, TextureFormat format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Changes size and format; pixel contents are undefined afterwards. The old
    // store is kept when it is large enough (exactly as large when exact).
    void Reformat(int32_t width, int32_t height, TextureFormat format, bool exact);
    // Becomes a copy of source (same size and format).
    void Assign(const ImageView& source, bool exact);
    // Replaces the pixels by source scaled to (width, height, format).
    void RescaleFrom(const ImageView& source, int32_t width, int32_t height, TextureFormat format, BlitMode mode);
    void Rescale(int32_t width, int32_t height, TextureFormat format, BlitMode mode);

private:
    void Release();
    void Allocate();
    int64_t m_AllocatedBytes = 0;
};

// The image's memory as a device's read-back target (GfxDevice::ReadbackImage);
// it shares the image's pixels and is valid while they are.
inline GfxReadbackImage ReadbackImageOf(const ImageView& image)
{
    return GfxReadbackImage{static_cast<int32_t>(image.GetFormat()), image.GetWidth(), image.GetHeight(),
                            image.GetRowBytes(), image.GetData()};
}

// Copies, converts and rescales source into destination.
void BlitImage(const ImageView& destination, const ImageView& source, BlitMode mode);

// A separable filtered resize between two images of the same format. Alpha8,
// RGB24, BGR24, RGBA32, BGRA32, ARGB32, RGBFloat, ARGBFloat and RGBAFloat only;
// other formats write nothing.
void ResampleImage(const ImageView& source, const ImageView& destination, bool sRGB);

// Fills the image outside the valid rectangle at its origin by repeating the
// edge pixels of that rectangle.
void ExtendImageEdges(const ImageView& image, int32_t validWidth, int32_t validHeight);
