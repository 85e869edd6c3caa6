#pragma once
#include "Runtime/graphics/ImageDecoder.h"

struct jpeg_decompress_struct;
struct JpegDecoderError;

// Decodes baseline and progressive JPEG into RGB24, BGR24, RGBA32, ARGB32 or
// BGRA32. Input cut short reads as an end-of-image marker.
class JpegDecoder : public ImageDecoder
{
public:
    JpegDecoder() = default;
    ~JpegDecoder() override;
    bool ReadHeader() override;
    bool Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void DestroyLibraryState() override;
    friend struct JpegDecoderAccess;

    jpeg_decompress_struct* m_Decompress = nullptr;
    JpegDecoderError* m_ErrorRecord = nullptr;
    uint8_t* m_Buffer = nullptr;
};
