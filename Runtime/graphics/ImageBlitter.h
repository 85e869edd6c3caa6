#pragma once
// Moves pixels between images of any blittable formats: copies, converts row
// by row through the ARGB32 hub, and scales with point or bilinear sampling.
// Half and float images take a parallel path. The only state is the table of
// pixel layouts, built before main and never changed, so calls on distinct
// images may run on any threads at once.
#include "Runtime/graphics/Image.h"
#include "Runtime/math/Color.h"

#include <cstdint>

struct PixelChannel
{
    int32_t bits = 0;  // float and half formats: 1
    int32_t shift = 0; // float and half formats: element index
    uint32_t mask = 0;
};

struct PixelLayout
{
    bool integer = false;
    bool float32 = false;
    bool half = false;
    int32_t bytesPerPixel = 0;
    PixelChannel alpha;
    PixelChannel red;
    PixelChannel green;
    PixelChannel blue;
};

// Formats without a record of their own get the RGBA32 record.
const PixelLayout& GetPixelLayout(TextureFormat format);
bool HasOwnPixelLayout(TextureFormat format);

class ImageBlitter
{
public:
    // Converts rows between two integer formats: one function straight from
    // source to destination, or two stages through a scratch row in the
    // intermediate layout (expand to ARGB32, then reduce). Owns its scratch
    // row; one thread at a time.
    struct RowConverter
    {
        using Function = void (*)(const RowConverter& converter, const uint8_t* in, uint8_t* out, int32_t count);

        RowConverter() = default;
        RowConverter(TextureFormat from, TextureFormat to);
        ~RowConverter();
        RowConverter(const RowConverter&) = delete;
        RowConverter& operator=(const RowConverter&) = delete;

        void ConvertRow(const uint8_t* source, uint8_t* destination, int32_t count);

        bool twoStage = false;
        Function first = nullptr;
        Function second = nullptr;
        uint8_t* scratch = nullptr;
        uint32_t scratchCapacity = 0; // pixels
        int32_t scratchPixelBytes = 0;
        TextureFormat sourceFormat = TextureFormat::None;
        TextureFormat destinationFormat = TextureFormat::None;
    };

    // Makes the converter's scratch row hold at least pixelCount pixels plus
    // one zeroed spare pixel past them (filters may read one pixel ahead). A
    // row already large enough is kept; a new one does not keep the old
    // contents and leaves pixels 0 to pixelCount - 1 uninitialised.
    static void EnsureScratchRow(RowConverter& converter, uint32_t pixelCount);

    // Modes Copy, Point and Bilinear; any other mode does nothing.
    static void Blit(const ImageView& source, const ImageView& destination, BlitMode mode);
};

// Copies source into destination with the source's origin at (x, y), clipped.
void BlitImageAt(const ImageView& destination, int32_t x, int32_t y, const ImageView& source);

// Channel bits: 1 the colour channels, 2 alpha.
constexpr uint32_t kClearColorChannels = 1;
constexpr uint32_t kClearAlphaChannel = 2;
void ClearImage(const ImageView& image, const ColorRGBA32& color, uint32_t channels);

void FlipImageVertically(const ImageView& image);
