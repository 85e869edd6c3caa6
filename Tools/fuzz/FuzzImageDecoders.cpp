// PNG and JPEG decoders: the input is one option byte and the image bytes.
// Option bit 0 picks the decoder (0 PNG, 1 JPEG), bits 1-3 the destination
// format, bit 4 the row order. The destination is sized from the header, as
// the texture loader does, so a header the decoder accepts must never lead to
// writes past it.
#include <cstdint>
#include <vector>

#include "Runtime/graphics/JpegDecoder.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
const TextureFormat kFuzzImageFormats[8] = {TextureFormat::RGBA32, TextureFormat::ARGB32, TextureFormat::BGRA32,
                                            TextureFormat::RGB24,  TextureFormat::BGR24,  TextureFormat::RGBA32,
                                            TextureFormat::Alpha8, TextureFormat::RGB565};

void FuzzDecodeImage(ImageDecoder& decoder, const uint8_t* data, size_t size, TextureFormat format, bool flip)
{
    if (!decoder.SetMemorySourceAndReadHeader(data, size))
        return;
    const int32_t rowBytes = static_cast<int32_t>(decoder.GetWidth()) * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * decoder.GetHeight());
    decoder.Decode(pixels.data(), rowBytes, flip, format);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    // Keeps the harness's own store small; the bound itself is what is tested.
    SetMaxDecodedImageSize(1024);
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    const TextureFormat format = kFuzzImageFormats[(options >> 1) & 7];
    const bool flip = (options & 16) != 0;
    if ((options & 1) == 0)
    {
        PngDecoder decoder;
        FuzzDecodeImage(decoder, data + 1, size - 1, format, flip);
    }
    else
    {
        JpegDecoder decoder;
        FuzzDecodeImage(decoder, data + 1, size - 1, format, flip);
    }
    return 0;
}
