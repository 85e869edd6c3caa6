#pragma once
// LZMA decoding of raw LZMA1 data: 5 property bytes followed directly by the
// coded stream, with or without an end marker (a decode stops where the output
// is full). The decoder's tables and dictionary are taken under the "File"
// label with 16-byte alignment.
#include "Runtime/files/archive/Compression.h"

class LzmaDecompressor : public IDecompressor
{
public:
    static constexpr uint32_t kPropertiesSize = 5;
    // Upper bound of the dictionary a stream context allocates. The dictionary
    // size is read from the data; a damaged or hostile value must not reserve
    // gigabytes. A dictionary is never needed beyond the bytes a stream produces,
    // and archive blocks are smaller than this.
    static constexpr uint32_t kMaxStreamDictionarySize = 0x40000000u;

    int GetCompressionType() const override { return kCompressionLzma; }
    // sourceSize becomes the input consumed (properties included).
    bool Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize) override;
    bool CreateStreamContext(void*& context) override;
    void ReleaseStreamContext(void* context) override;
    // The first call on a fresh context needs the 5 property bytes and counts
    // them as consumed. After SetStreamOutputSize the dictionary is at most
    // that size, the decoder stops there, and a final call whose output reaches
    // it fails unless the stream ends cleanly (an end marker may follow).
    bool DecompressStream(void* context, const void* source, uint64_t& sourceSize, void* destination,
                          uint64_t& destinationSize, bool final) override;
    void SetStreamOutputSize(void* context, uint64_t size) override;
    void SetStreamDictionaryLimit(void* context, uint64_t bytes) override;
    bool StreamNeedsLargerDictionary(const void* context) const override;
    // Bytes the decoder of a started stream context holds (tables and
    // dictionary); 0 before the first DecompressStream.
    static uint64_t GetStreamMemoryUsage(const void* context);
    uint64_t GetMaxDecodedSize(uint64_t compressedSize) const override;
};
