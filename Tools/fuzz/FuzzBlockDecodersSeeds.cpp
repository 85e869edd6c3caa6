/*
 * Writes starting inputs for the block decoder target by compressing sample data of three sizes.
 * Each seed is the option byte and output size from OutputSizePrefix, followed by the packed
 * block. LZ4 blocks come from the engine's own compressor, LZMA blocks from liblzma through
 * EncodeLzma, and each LZMA block is used twice, for whole and for streamed decoding.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <lzma.h>
#include <string>

#include "Runtime/files/archive/Compression.h"

namespace fuzzseeds
{
namespace
{
Bytes OutputSizePrefix(uint8_t options, uint32_t size)
{
    // Big-endian, as the target reads it: 70000 is 0x00011170 and gives the bytes 00 01 11 70.
    return Bytes{options, static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
}

// Raw LZMA1: 5 property bytes, then the coded stream with an end marker.
Bytes EncodeLzma(const Bytes& input)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // Set after the preset, which fills in the whole options struct. At 65536 bytes the dictionary
    // is smaller than the 70000 byte sample.
    options.dict_size = 1u << 16;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
        return Bytes();
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return Bytes();
    Bytes output(input.size() + input.size() / 2 + 256);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    lzma_ret result = LZMA_OK;
    // All input is supplied up front, so LZMA_FINISH is passed from the first call. The loop ends
    // on any result but LZMA_OK, normally LZMA_STREAM_END.
    while (result == LZMA_OK)
        result = lzma_code(&stream, LZMA_FINISH);
    output.resize(stream.total_out);
    lzma_end(&stream);
    Bytes bytes(properties, properties + 5);
    bytes.insert(bytes.end(), output.begin(), output.end());
    return bytes;
}
} // namespace

void CodecSeeds()
{
    ICompressor* lz4 = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    int index = 0;
    for (size_t size : {size_t(1), size_t(300), size_t(70000)})
    {
        const Bytes input = SampleStream(size, static_cast<int>(size));
        Bytes packed(lz4->GetMaxCompressedSize(static_cast<uint32_t>(size)));
        // Goes in as the buffer's capacity and comes back as the packed length, to which the
        // buffer is then cut.
        uint64_t packedSize = packed.size();
        if (lz4->Compress(input.data(), input.size(), packed.data(), packedSize, 1))
        {
            packed.resize(packedSize);
            Bytes seed = OutputSizePrefix(0, static_cast<uint32_t>(size));
            seed.insert(seed.end(), packed.begin(), packed.end());
            WriteSeed("block_decoders", "lz4-" + std::to_string(index), seed);
        }
        const Bytes lzma = EncodeLzma(input);
        // Option 1 decodes LZMA in one call. The other value adds the streaming bit and puts the
        // index above it: 3, 11 and 19, from which the target computes windows of 1, 2063 and 4125
        // bytes.
        for (uint8_t options : {uint8_t(1), static_cast<uint8_t>(3 | (index << 3))})
        {
            Bytes seed = OutputSizePrefix(options, static_cast<uint32_t>(size));
            seed.insert(seed.end(), lzma.begin(), lzma.end());
            WriteSeed("block_decoders", "lzma-" + std::to_string(index) + (options == 1 ? "-whole" : "-stream"), seed);
        }
        ++index;
    }
    DestroyCompressor(lz4, kMemTempAlloc);
}
} // namespace fuzzseeds
