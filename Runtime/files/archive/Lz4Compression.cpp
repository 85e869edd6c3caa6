#include "Runtime/files/archive/Lz4Compression.h"

#include <lz4.h>

namespace
{
// The library takes int sizes.
constexpr uint64_t kMaxLz4Size = 0x7FFFFFFEu;
} // namespace

uint32_t Lz4Compressor::GetMaxCompressedSize(uint32_t size) const
{
    if (size > kMaxInputSize)
        return 0;
    return size + size / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize,
                             uint32_t /*level*/)
{
    if (sourceSize > kMaxLz4Size || destinationSize > kMaxLz4Size)
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                             static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    destinationSize = static_cast<uint64_t>(written > 0 ? written : 0);
    return written > 0;
}

bool Lz4Compressor::CreateStreamContext(void*& /*context*/, uint32_t /*level*/)
{
    return false;
}

void Lz4Compressor::ReleaseStreamContext(void* /*context*/) {}

bool Lz4Compressor::CompressStream(void* /*context*/, const void* /*source*/, uint64_t& /*sourceSize*/,
                                   void* /*destination*/, uint64_t& /*destinationSize*/, bool /*final*/)
{
    return false;
}

bool Lz4Decompressor::Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize)
{
    if (sourceSize > kMaxLz4Size || destinationSize > kMaxLz4Size)
        return false;
    const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                             static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    // A malformed block gives a negative count, which must not reach the caller
    // as a huge unsigned size.
    destinationSize = static_cast<uint64_t>(produced > 0 ? produced : 0);
    return produced > 0;
}

bool Lz4Decompressor::CreateStreamContext(void*& /*context*/)
{
    return false;
}

void Lz4Decompressor::ReleaseStreamContext(void* /*context*/) {}

bool Lz4Decompressor::DecompressStream(void* /*context*/, const void* /*source*/, uint64_t& /*sourceSize*/,
                                       void* /*destination*/, uint64_t& /*destinationSize*/, bool /*final*/)
{
    return false;
}

uint64_t Lz4Decompressor::GetMaxDecodedSize(uint64_t compressedSize) const
{
    // Each input byte of a match length adds at most 255 output bytes; the
    // constant covers the smallest sequences and the final literals.
    constexpr uint64_t kMaxRatio = 256;
    constexpr uint64_t kSlack = 64;
    if (compressedSize > (UINT64_MAX - kSlack) / kMaxRatio)
        return UINT64_MAX;
    return compressedSize * kMaxRatio + kSlack;
}
