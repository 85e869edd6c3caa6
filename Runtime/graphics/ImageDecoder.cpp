/*
 * Holds what the image decoders share: two process-wide size limits, a reader over a memory block,
 * the error state and the built-in fallback picture. Opening a source stores the read function and
 * passes control to the derived class's ReadHeader, which can pull bytes back through it. The
 * limits are only kept here, not applied.
 */
#include "Runtime/graphics/ImageDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
std::atomic<uint32_t> gImageDecoderMaxSize{16384};
std::atomic<uint64_t> gImageDecoderMaxPixels{kDefaultMaxDecodedImagePixels};

struct ImageFallbackPicture
{
    uint8_t pixels[kFallbackImageSize * kFallbackImageSize * 3];

    ImageFallbackPicture()
    {
        std::memset(pixels, 255, sizeof(pixels));
        // Red columns per row, bottom row first.
        static const char* const kRows[kFallbackImageSize] = {"34", "34", "", "34", "45", "1256", "1256", "2345"};
        // Each digit is a column. In row 5, '1' gives pixel 5 * 8 + 1 = 41 at byte 123, whose
        // green and blue drop to 0 while red stays 255.
        for (int row = 0; row < kFallbackImageSize; ++row)
            for (const char* column = kRows[row]; *column != '\0'; ++column)
            {
                uint8_t* pixel = pixels + (row * kFallbackImageSize + (*column - '0')) * 3;
                pixel[1] = 0;
                pixel[2] = 0;
            }
    }
};
} // namespace

size_t ReadFromMemory(void* source, void* destination, size_t count)
{
    ImageMemorySource& memory = *static_cast<ImageMemorySource*>(source);
    // With 4 bytes left, a request for 10 delivers 4 and the next one 0.
    const size_t copied = std::min(count, memory.remaining);
    if (copied != 0)
        std::memcpy(destination, memory.next, copied);
    memory.next += copied;
    memory.remaining -= copied;
    return copied;
}

void SetMaxDecodedImageSize(uint32_t size)
{
    gImageDecoderMaxSize.store(size);
}

uint32_t GetMaxDecodedImageSize()
{
    return gImageDecoderMaxSize.load();
}

void SetMaxDecodedImagePixels(uint64_t pixels)
{
    gImageDecoderMaxPixels.store(pixels);
}

uint64_t GetMaxDecodedImagePixels()
{
    return gImageDecoderMaxPixels.load();
}

bool ImageDecoder::SetMemorySourceAndReadHeader(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr)
    {
        Fail();
        return false;
    }
    // The bytes are not copied, so the caller keeps them alive until decoding ends.
    m_Memory.next = bytes;
    m_Memory.remaining = size;
    return SetSourceAndReadHeader(&m_Memory, ReadFromMemory, size);
}

bool ImageDecoder::SetSourceAndReadHeader(void* userData, ImageReadFunction read, size_t sourceBytes)
{
    if (m_Error)
        return false;
    m_SourceBytes = sourceBytes;
    m_ReadUserData = userData;
    m_ReadFunction = read;
    return ReadHeader();
}

void ImageDecoder::Fail()
{
    m_Error = true;
    m_Width = 0;
    m_Height = 0;
    DestroyLibraryState();
}

const uint8_t* GetFallbackImage()
{
    static const ImageFallbackPicture picture;
    return picture.pixels;
}
