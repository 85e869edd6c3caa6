#pragma once
// Encoders of images into PNG and JPEG bytes. The image is read bottom-up and
// written top row first, as the file formats expect. Each returns true when
// the output is non-empty afterwards; a library error ends the encode with
// false and adds nothing. Any thread; one encode per call.
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using ImageWriteFunction = void (*)(void* sink, const void* bytes, size_t count);

// Grows the array by half its capacity when it must grow at all.
void AppendToByteArray(void* array, const void* bytes, size_t count);

// pixels are RGB24 or RGBA32 rows, rowBytes apart, bottom-up.
bool WritePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* sink,
              ImageWriteFunction write);
// pixels are RGB24 rows, rowBytes apart, bottom-up.
bool WriteJPG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality, void* sink,
              ImageWriteFunction write);

// RGBA32 when the format has alpha, else RGB24; other formats are converted.
bool EncodeImageToPNG(const ImageView& image, std::vector<uint8_t>& output);
bool EncodeImageToJPG(const ImageView& image, std::vector<uint8_t>& output, int32_t quality);
// The flags of EncodeImageToEXR: float channels (else half) and one
// compression (ZIP before RLE before PIZ when several are set).
enum EXRFlags : int32_t
{
    kOutputAsFloat = 1,
    kCompressZIP = 2,
    kCompressRLE = 4,
    kCompressPIZ = 8,
};
bool EncodeImageToEXR(const ImageView& image, std::vector<uint8_t>& output, int32_t flags);
bool EncodeImageToPNGFile(const ImageView& image, const core::string& path);
