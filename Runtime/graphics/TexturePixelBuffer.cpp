/*
 * Allocates, frees and swaps the one labelled memory block a pixel buffer owns, and sums the bytes
 * of a volume's mip levels.
 */
#include "Runtime/graphics/TexturePixelBuffer.h"

#include <cstring>
#include <utility>

#include "Runtime/memory/MemoryManager.h"

bool TexturePixelBuffer::Allocate(uint64_t size, uint64_t extra, uint8_t fill)
{
    if (size > SIZE_MAX - extra)
        return false;
    const size_t total = static_cast<size_t>(size + extra);
    void* data = AllocateLabeled(total, 32, kMemTexture, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (data == nullptr)
        return false;
    std::memset(data, fill, total);
    // The old block goes only once the new one is filled, so a failed allocation leaves the buffer
    // with its old pixels.
    Free();
    m_Data = static_cast<uint8_t*>(data);
    m_Size = size;
    return true;
}

void TexturePixelBuffer::Free()
{
    if (m_Data != nullptr)
        FreeLabeled(m_Data, kMemTexture);
    m_Data = nullptr;
    m_Size = 0;
}

void TexturePixelBuffer::Swap(TexturePixelBuffer& other)
{
    std::swap(m_Data, other.m_Data);
    std::swap(m_Size, other.m_Size);
}

int64_t ComputeVolumeMipChainSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount)
{
    const int64_t pixel = GetBytesPerPixel(format);
    int64_t total = 0;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        // Each axis halves per level but stops at 1: 8x4x2 with three levels counts 64 + 8 + 2 =
        // 74 pixels.
        const int64_t w = width >> level > 1 ? width >> level : 1;
        const int64_t h = height >> level > 1 ? height >> level : 1;
        const int64_t d = depth >> level > 1 ? depth >> level : 1;
        total += pixel * w * h * d;
    }
    return total;
}
