#pragma once
// Codec interfaces of the archive code, shader data and the procedural-material
// cache. Each compressor or decompressor is a small stateless object made by a
// factory from a CompressionType number; streaming state lives in a context the
// caller holds. This player decodes LZMA and LZ4 but encodes only LZ4.
//
// Ownership: the factories allocate under the label the caller names; the
// caller destroys the object with DestroyCompressor/DestroyDecompressor under
// the same label. Objects carry no state, so one may serve several threads; a
// stream context belongs to one thread at a time.
// Failures are plain false answers; callers attach their own messages.
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

// Stored in 6 bits wherever an archive records it.
enum CompressionType : int
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3, // high-compression LZ4 output; same decoder as kCompressionLz4
};

class ICompressor
{
public:
    virtual ~ICompressor() = default;

    virtual int GetCompressionType() const = 0;
    // Worst-case output size for size input bytes; 0 when the codec cannot take
    // that much in one block.
    virtual uint32_t GetMaxCompressedSize(uint32_t size) const = 0;
    // One block in one call. destinationSize is the room on entry and the bytes
    // written on success.
    virtual bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize,
                          uint32_t level) = 0;
    virtual bool CreateStreamContext(void*& context, uint32_t level) = 0;
    virtual void ReleaseStreamContext(void* context) = 0;
    // sourceSize becomes the bytes consumed and destinationSize the bytes produced.
    virtual bool CompressStream(void* context, const void* source, uint64_t& sourceSize, void* destination,
                                uint64_t& destinationSize, bool final) = 0;
};

class IDecompressor
{
public:
    virtual ~IDecompressor() = default;

    virtual int GetCompressionType() const = 0;
    // One complete compressed unit. destinationSize is the room on entry and the
    // bytes produced on success.
    virtual bool Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize) = 0;
    // Allocates a context when context is null, else resets the existing one.
    virtual bool CreateStreamContext(void*& context) = 0;
    // Frees the context; null is allowed.
    virtual void ReleaseStreamContext(void* context) = 0;
    // Decodes as much as fits: sourceSize becomes the bytes consumed and
    // destinationSize the bytes produced. final: the input given is the rest of
    // the stream and the room given is the rest of its output; a decoder that
    // can tell checks that the stream ends exactly there.
    virtual bool DecompressStream(void* context, const void* source, uint64_t& sourceSize, void* destination,
                                  uint64_t& destinationSize, bool final) = 0;

    // The most bytes that compressedSize bytes of this codec can decode to. A
    // block that claims more is damaged, whatever its bytes; readers check the
    // claim before they reserve memory for it.
    virtual uint64_t GetMaxDecodedSize(uint64_t compressedSize) const = 0;
    // Tells a fresh or reset stream context the stream's whole output size, so
    // that the decoder sizes its memory by it instead of by what the stream's
    // own header asks for, and knows where the stream ends. Call before the
    // first DecompressStream; nothing for codecs without streams.
    virtual void SetStreamOutputSize(void* /*context*/, uint64_t /*size*/) {}
    // Caps the memory a fresh stream context's decoder takes for its window of
    // past output (its dictionary), whatever the stream asks for. A stream that
    // refers further back then fails, and StreamNeedsLargerDictionary tells
    // that apart from damaged data: the caller may decode again from the start
    // with a larger limit. So memory follows the output actually produced, not
    // a size that the stream's header claims.
    virtual void SetStreamDictionaryLimit(void* /*context*/, uint64_t /*bytes*/) {}
    virtual bool StreamNeedsLargerDictionary(const void* /*context*/) const { return false; }
};

// Format 2 gives an LZ4 compressor; 0 gives null silently; any other format is
// logged as unsupported and gives null.
ICompressor* CreateCompressor(int format, MemoryLabel label);
// Formats 2 and 3 give an LZ4 decoder, 1 an LZMA decoder, 0 null silently; any
// other format is logged as unsupported and gives null.
IDecompressor* CreateDecompressor(int format, MemoryLabel label);

// Destroy an object made by the factories; null is allowed.
void DestroyCompressor(ICompressor* compressor, MemoryLabel label);
void DestroyDecompressor(IDecompressor* decompressor, MemoryLabel label);
