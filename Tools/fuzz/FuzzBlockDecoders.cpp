// LZ4 and LZMA block decoders: the input is one option byte, the output size
// (four bytes, big-endian) and the compressed block. The block is decoded in
// one call, or (LZMA, option bit 2) as a stream in windows of an odd size,
// finishing at the end as the archive reader does.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/files/archive/Compression.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// An output size far beyond what the input could give is what a damaged
// archive claims; the harness bounds its own buffer so that the decoder, not
// the harness, is what is measured.
constexpr uint32_t kMaxOutput = 256u << 10;

void DecodeStreamed(IDecompressor& decoder, const uint8_t* source, size_t sourceSize, uint32_t outputSize,
                    uint32_t window)
{
    void* context = nullptr;
    if (!decoder.CreateStreamContext(context))
        return;
    decoder.SetStreamOutputSize(context, outputSize);
    std::vector<uint8_t> output(window);
    size_t consumed = 0;
    uint64_t produced = 0;
    // Input arrives in pieces too, as a reader pulls it from the file.
    const size_t inputPiece = 4099;
    while (produced < outputSize)
    {
        const size_t available = std::min(inputPiece, sourceSize - consumed);
        const uint64_t room = std::min<uint64_t>(window, outputSize - produced);
        const bool final = consumed + available == sourceSize && produced + room == outputSize;
        uint64_t inSize = available;
        uint64_t outSize = room;
        if (!decoder.DecompressStream(context, source + consumed, inSize, output.data(), outSize, final))
            break;
        if (inSize == 0 && outSize == 0)
            break;
        consumed += inSize;
        produced += outSize;
    }
    decoder.ReleaseStreamContext(context);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    const uint32_t outputSize = std::min(input.U32(), kMaxOutput);
    const int type = (options & 1) != 0 ? kCompressionLzma : kCompressionLz4;
    IDecompressor* decoder = CreateDecompressor(type, kMemTempAlloc);
    if (decoder == nullptr)
        return 0;
    if (type == kCompressionLzma && (options & 2) != 0)
    {
        const uint32_t window = 1 + (options >> 2) * 1031;
        DecodeStreamed(*decoder, input.Data(), input.Size(), outputSize, window);
    }
    else
    {
        std::vector<uint8_t> output(outputSize);
        uint64_t sourceSize = input.Size();
        uint64_t produced = outputSize;
        decoder->Decompress(input.Data(), sourceSize, output.data(), produced);
    }
    DestroyDecompressor(decoder, kMemTempAlloc);
    return 0;
}
