#pragma once
// LZ4 raw blocks (no frame header). LZ4 has no streaming mode here: the stream
// operations answer false and contexts are never made.
#include "Runtime/files/archive/Compression.h"

class Lz4Compressor : public ICompressor
{
public:
    // The largest input the LZ4 bound accepts.
    static constexpr uint32_t kMaxInputSize = 0x7E000000u;

    int GetCompressionType() const override { return kCompressionLz4; }
    uint32_t GetMaxCompressedSize(uint32_t size) const override;
    // False when the output would not fit in the room given; the level is unused.
    bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize,
                  uint32_t level) override;
    bool CreateStreamContext(void*& context, uint32_t level) override;
    void ReleaseStreamContext(void* context) override;
    bool CompressStream(void* context, const void* source, uint64_t& sourceSize, void* destination,
                        uint64_t& destinationSize, bool final) override;
};

class Lz4Decompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    // Decodes a block of exactly sourceSize bytes with the bounds-testing decoder;
    // sourceSize is left as it was.
    bool Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize) override;
    bool CreateStreamContext(void*& context) override;
    void ReleaseStreamContext(void* context) override;
    bool DecompressStream(void* context, const void* source, uint64_t& sourceSize, void* destination,
                          uint64_t& destinationSize, bool final) override;
    // A sequence extends a match by at most 255 bytes per input byte.
    uint64_t GetMaxDecodedSize(uint64_t compressedSize) const override;
};
