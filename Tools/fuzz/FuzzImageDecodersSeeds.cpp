#include "Tools/fuzz/FuzzSeedSupport.h"

#include <vector>

#include "Runtime/graphics/ImageEncoders.h"

namespace fuzzseeds
{
// PNG and JPEG of a small picture from the engine's own encoders, each behind
// the option byte that picks its decoder.
void ImageSeeds()
{
    std::vector<uint8_t> rgba(12 * 10 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 13 + (i >> 5));
    const ImageView picture(12, 10, 12 * 4, TextureFormat::RGBA32, rgba.data());
    Bytes png;
    if (EncodeImageToPNG(picture, png))
    {
        WriteSeed("image_decoders", "png-rgba", Prefixed({0x00}, png));
        WriteSeed("image_decoders", "png-bgra-flipped", Prefixed({0x14}, png));
    }
    Bytes rgbPng;
    if (EncodeImageToPNG(ImageView(12, 10, 12 * 3, TextureFormat::RGB24, rgba.data()), rgbPng))
        WriteSeed("image_decoders", "png-rgb-as-argb", Prefixed({0x02}, rgbPng));
    Bytes jpeg;
    if (EncodeImageToJPG(picture, jpeg, 80))
    {
        WriteSeed("image_decoders", "jpeg-rgb", Prefixed({0x07}, jpeg));
        WriteSeed("image_decoders", "jpeg-rgba-flipped", Prefixed({0x11}, jpeg));
    }
}
} // namespace fuzzseeds
