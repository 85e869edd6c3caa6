// OpenEXR output through tinyexr: scanline images with one float plane per
// channel, written top line first.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tinyexr.h>

#include "Runtime/graphics/ImageEncoders.h"

// Converts the image to 32-bit float if needed, splits it into one plane per channel and lets
// tinyexr write the file to memory. The result is appended, so bytes already in output stay in
// front of it; on failure output is left as it was.
bool EncodeImageToEXR(const ImageView& image, std::vector<uint8_t>& output, int32_t flags)
{
    if (image.GetData() == nullptr || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    const bool alpha = HasAlphaChannel(image.GetFormat());
    const TextureFormat floatFormat = alpha ? TextureFormat::RGBAFloat : TextureFormat::RGBFloat;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    // Declared outside the branch because source may view its pixels until the planes are filled.
    ImageBuffer converted;
    ImageView source = image;
    if (image.GetFormat() != floatFormat)
    {
        converted.Reformat(width, height, floatFormat, true);
        BlitImage(converted, image, BlitMode::Copy);
        source = converted;
    }
    const int32_t channels = alpha ? 4 : 3;
    // tinyexr wants the channels in name order: A, B, G, R.
    const char* const kNames[4] = {"A", "B", "G", "R"};
    const int32_t firstName = alpha ? 0 : 1;
    std::vector<std::vector<float>> planes(
        static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(width) * static_cast<size_t>(height)));
    for (int32_t c = 0; c < channels; ++c)
    {
        // The component of each name in the R, G, B(, A) pixel.
        const int32_t component = 3 - (c + firstName);
        std::vector<float>& plane = planes[static_cast<size_t>(c)];
        for (int32_t line = 0; line < height; ++line)
        {
            const float* row = reinterpret_cast<const float*>(source.GetRowPtr(height - 1 - line));
            for (int32_t x = 0; x < width; ++x)
                plane[static_cast<size_t>(line) * width + x] = row[x * channels + component];
        }
    }
    // These point into the planes, which must not be resized or released before the save.
    std::vector<unsigned char*> pointers;
    for (std::vector<float>& plane : planes)
        pointers.push_back(reinterpret_cast<unsigned char*>(plane.data()));
    std::vector<EXRChannelInfo> infos(static_cast<size_t>(channels));
    std::vector<int> inputTypes(static_cast<size_t>(channels), TINYEXR_PIXELTYPE_FLOAT);
    // The planes handed in are float in either case; this picks only the type in the file, which
    // is half unless kOutputAsFloat is set.
    std::vector<int> storedTypes(static_cast<size_t>(channels),
                                 (flags & kOutputAsFloat) != 0 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF);
    for (int32_t c = 0; c < channels; ++c)
    {
        std::memset(&infos[static_cast<size_t>(c)], 0, sizeof(EXRChannelInfo));
        // Copying at most size - 1 characters into the zeroed struct keeps the name terminated.
        std::strncpy(infos[static_cast<size_t>(c)].name, kNames[c + firstName], sizeof(infos[0].name) - 1);
    }
    EXRHeader header;
    InitEXRHeader(&header);
    // The header only borrows the vectors' memory. FreeEXRHeader must not be called on it, as that
    // would free storage the vectors own.
    header.num_channels = channels;
    header.channels = infos.data();
    header.pixel_types = inputTypes.data();
    header.requested_pixel_types = storedTypes.data();
    // If several compression flags are set, ZIP wins over RLE, and RLE over PIZ.
    header.compression_type = (flags & kCompressZIP) != 0   ? TINYEXR_COMPRESSIONTYPE_ZIP
                              : (flags & kCompressRLE) != 0 ? TINYEXR_COMPRESSIONTYPE_RLE
                              : (flags & kCompressPIZ) != 0 ? TINYEXR_COMPRESSIONTYPE_PIZ
                                                            : TINYEXR_COMPRESSIONTYPE_NONE;
    EXRImage exrImage;
    InitEXRImage(&exrImage);
    exrImage.num_channels = channels;
    exrImage.images = pointers.data();
    exrImage.width = width;
    exrImage.height = height;
    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exrImage, &header, &memory, &error);
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    if (size == 0 || memory == nullptr)
    {
        std::free(memory);
        return false;
    }
    output.insert(output.end(), memory, memory + size);
    // tinyexr allocates the result with malloc, so it is released with free once copied.
    std::free(memory);
    return !output.empty();
}
