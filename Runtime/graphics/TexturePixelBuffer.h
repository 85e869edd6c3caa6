#pragma once
// TexturePixelBuffer: the one plain CPU block of pixels that 2D arrays, cube
// arrays and volumes own (32-byte aligned, under the texture memory label),
// and the pieces of their stored forms they share. Main thread only, as the
// textures that own it. The block is never shared: the device copies what
// an upload hands it before the call returns or records it.
#include <cstdint>

#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/serialize/TypelessData.h"

class TexturePixelBuffer
{
public:
    TexturePixelBuffer() = default;
    ~TexturePixelBuffer() { Free(); }
    TexturePixelBuffer(const TexturePixelBuffer&) = delete;
    TexturePixelBuffer& operator=(const TexturePixelBuffer&) = delete;

    // A new block of size bytes (plus extra, not counted in the size) filled
    // with fill; false when it cannot be had, the buffer unchanged.
    bool Allocate(uint64_t size, uint64_t extra, uint8_t fill);
    void Free();
    void Swap(TexturePixelBuffer& other);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetSize() const { return m_Size; }
    bool HasData() const { return m_Data != nullptr; }

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
};

// The volume mip chain: every level with all its depth planes.
int64_t ComputeVolumeMipChainSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount);

// Reads the "image data" block into a fresh buffer of dataSize bytes (plus
// extra, cleared): the stored bytes the size covers. No stored bytes (pixels
// in a side file, or none) leave the buffer empty. Fewer stored bytes than
// the size give no buffer and false: a header alone never sizes an
// allocation.
template <typename TTransfer>
bool ReadTexturePixelBlock(TTransfer& transfer, TexturePixelBuffer& buffer, uint64_t dataSize, uint64_t extra)
{
    int32_t byteCount = 0;
    TransferTypeless(transfer, byteCount, "image data", 1);
    buffer.Free();
    if (byteCount <= 0 || dataSize == 0)
    {
        TransferTypelessData(transfer, byteCount > 0 ? byteCount : 0, nullptr);
        return true;
    }
    if (static_cast<uint64_t>(byteCount) < dataSize || !buffer.Allocate(dataSize, extra, 0))
    {
        TransferTypelessData(transfer, byteCount, nullptr);
        return false;
    }
    if (static_cast<uint64_t>(byteCount) == dataSize)
    {
        TransferTypelessData(transfer, byteCount, buffer.GetData());
        return true;
    }
    // More bytes stored than the header describes: the surplus is skipped.
    TexturePixelBuffer stored;
    if (!stored.Allocate(static_cast<uint64_t>(byteCount), 0, 0))
    {
        TransferTypelessData(transfer, byteCount, nullptr);
        buffer.Free();
        return false;
    }
    TransferTypelessData(transfer, byteCount, stored.GetData());
    for (uint64_t i = 0; i < dataSize; ++i)
        buffer.GetData()[i] = stored.GetData()[i];
    return true;
}

// Writes the buffer as the "image data" block (empty without a buffer).
template <typename TTransfer>
void WriteTexturePixelBlock(TTransfer& transfer, const TexturePixelBuffer& buffer)
{
    int32_t byteCount = buffer.HasData() && buffer.GetSize() <= INT32_MAX ? static_cast<int32_t>(buffer.GetSize()) : 0;
    TransferTypeless(transfer, byteCount, "image data", 1);
    // The write back ends take the bytes as they are; the tree builder and the
    // remapping pass only describe or skip them.
    TransferTypelessData(transfer, byteCount, const_cast<uint8_t*>(buffer.GetData()));
}
