#pragma once
#include "Runtime/graphics/ImageDecoder.h"

struct png_struct_def;
struct png_info_def;

// Decodes PNG into RGBA32, ARGB32 or BGRA32. Palettes, grey and transparency
// chunks are expanded to RGBA; 16-bit channels are cut to 8.
class PngDecoder : public ImageDecoder
{
public:
    PngDecoder() = default;
    ~PngDecoder() override;
    bool ReadHeader() override;
    bool Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void DestroyLibraryState() override;
    static void ReadCallback(png_struct_def* png, unsigned char* destination, size_t count);

    png_struct_def* m_Png = nullptr;
    png_info_def* m_Info = nullptr;
    bool m_StrictCRC = false;
};
