#pragma once
// Decoders of outside image bytes (PNG, JPEG). A decoder reads through a read
// function (or from memory), reads the header, then decodes into a caller's
// RGBA-family image. Every failure sets the error flag and zeroes the size;
// once set, further calls do nothing. Decoding logs nothing: callers turn the
// flag into the fallback image. Images larger than GetMaxDecodedImageSize() on
// either edge are refused before any pixel store is sized from them, and so are
// images with more pixels than their compressed bytes (when known) could code.
// One decoder per thread; distinct decoders are independent.
#include "Runtime/graphics/TextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// Delivers up to count bytes into destination; returns the number delivered.
using ImageReadFunction = size_t (*)(void* userData, void* destination, size_t count);

struct ImageMemorySource
{
    const uint8_t* next = nullptr;
    size_t remaining = 0;
};
size_t ReadFromMemory(void* source, void* destination, size_t count);

// The largest width or height a decoder accepts (default 16384, the largest
// texture edge). Process-wide; set it before decoding starts.
void SetMaxDecodedImageSize(uint32_t size);
uint32_t GetMaxDecodedImageSize();

// The most pixels (width x height) an image decoded into a texture may have:
// a small file of one flat colour can declare a picture whose store would
// take gigabytes. Texture2D::LoadImage refuses larger images with an error.
// Process-wide; set it before decoding starts.
constexpr uint64_t kDefaultMaxDecodedImagePixels = uint64_t{64} << 20;
void SetMaxDecodedImagePixels(uint64_t pixels);
uint64_t GetMaxDecodedImagePixels();

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Reads from (bytes, size); a null pointer sets the error.
    bool SetMemorySourceAndReadHeader(const uint8_t* bytes, size_t size);
    // sourceBytes, when the caller knows it, is the length of the whole input:
    // headers declaring more pixels than that many bytes can code are refused.
    bool SetSourceAndReadHeader(void* userData, ImageReadFunction read,
                                size_t sourceBytes = std::numeric_limits<size_t>::max());
    virtual bool ReadHeader() = 0;
    // Writes height rows of width pixels, each rowBytes apart; flipVertically
    // puts the file's first row at the bottom (the texture row order).
    virtual bool Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    ImageDecoder() = default;
    void Fail();
    virtual void DestroyLibraryState() = 0;
    size_t Read(void* destination, size_t count) { return m_ReadFunction(m_ReadUserData, destination, count); }
    // False when the input is known to be shorter than minimumBits can fill.
    bool SourceCanHoldBits(uint64_t minimumBits) const
    {
        return m_SourceBytes == std::numeric_limits<size_t>::max() || minimumBits / 8 <= m_SourceBytes;
    }

    bool m_Error = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    void* m_ReadUserData = nullptr;
    ImageReadFunction m_ReadFunction = nullptr;
    size_t m_SourceBytes = std::numeric_limits<size_t>::max();
    ImageMemorySource m_Memory;
};

// The 8 x 8 RGB24 picture (a red question mark on white, rows bottom-up) that
// stands in for undecodable image bytes.
constexpr int32_t kFallbackImageSize = 8;
const uint8_t* GetFallbackImage();
