// The filtered resize behind BlitImage's resampling mode. Eight-bit images go
// through stb_image_resize with its Mitchell and B-spline filters. Float images
// use a separable resampler of our own, because shrinking HDR content with the
// Mitchell cubic's negative lobes would create negative values: the shrinking
// filter there is (m(x) + 2/27) * 27/35, a Mitchell cubic lifted to be
// non-negative and renormalised.
#include "Runtime/graphics/Image.h"

#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// These macros must come before the stb include, which falls back to malloc and free if they are
// missing. Both name the same memory label, so a block is released under the label it was taken
// from.
#define STBIR_MALLOC(size, context) ((void)(context), VELTO_MALLOC(kMemTempAlloc, size))
#define STBIR_FREE(pointer, context) ((void)(context), VELTO_FREE(kMemTempAlloc, pointer))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
struct ResamplerFormatInfo
{
    int channels = 0;
    // Position of alpha within a pixel in memory order, so ARGB has 0 and RGBA has 3.
    int alphaChannel = STBIR_ALPHA_CHANNEL_NONE;
    bool isFloat = false;
};

// Doubles as the list of formats that can be resampled: any other format returns false and leaves
// info as it was.
bool ResamplerInfo(TextureFormat format, ResamplerFormatInfo& info)
{
    switch (format)
    {
    case TextureFormat::Alpha8:
        info = {1, STBIR_ALPHA_CHANNEL_NONE, false};
        return true;
    case TextureFormat::RGB24:
    case TextureFormat::BGR24:
        info = {3, STBIR_ALPHA_CHANNEL_NONE, false};
        return true;
    case TextureFormat::RGBA32:
    case TextureFormat::BGRA32:
        info = {4, 3, false};
        return true;
    case TextureFormat::ARGB32:
        info = {4, 0, false};
        return true;
    case TextureFormat::RGBFloat:
        info = {3, STBIR_ALPHA_CHANNEL_NONE, true};
        return true;
    case TextureFormat::ARGBFloat:
        info = {4, 0, true};
        return true;
    case TextureFormat::RGBAFloat:
        info = {4, 3, true};
        return true;
    default:
        return false;
    }
}

// Mitchell cubic with B = C = 1/3. It gives 8/9 at 0, 1/18 at 1 and 0 at 2, and dips to about
// -0.036 near x = 10/7.
double ResamplerMitchell(double x)
{
    const double b = 1.0 / 3.0;
    const double c = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6.0;
    return 0.0;
}

// The lift of 2/27 (about 0.074) outweighs the deepest dip of about -0.036, so no weight is
// negative. Over the width of 4 the lift adds 8/27 to an area of 1, and 27/35 brings the resulting
// 35/27 back to 1.
double ResamplerNonNegativeMitchell(double x)
{
    // Without this cutoff the lift would give every distant pixel a weight of 2/35, since the
    // plain cubic is 0 there.
    if (std::fabs(x) >= 2.0)
        return 0.0;
    return (ResamplerMitchell(x) + 2.0 / 27.0) * 27.0 / 35.0;
}

// Cubic B-spline, 2/3 at 0 and 1/6 at 1, nowhere negative. It does not pass through the samples:
// at an unchanged size the weights are 1/6, 2/3, 1/6, so the image is slightly blurred.
double ResamplerBSpline(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (4 - 6 * x * x + 3 * x * x * x) / 6.0;
    if (x < 2.0)
        return (2 - x) * (2 - x) * (2 - x) / 6.0;
    return 0.0;
}

struct ResamplerTap
{
    // May be negative, and first plus the last index may pass the image's end; readers clamp each
    // position.
    int32_t first = 0;
    std::vector<float> weights;
};

// Per output pixel, the normalised weights of the source pixels it covers,
// with the edge pixels repeated beyond the image (clamp).
std::vector<ResamplerTap> ResamplerTaps(int32_t source, int32_t destination)
{
    const double scale = static_cast<double>(destination) / source;
    const bool shrinking = destination < source;
    // When shrinking, the kernel is stretched over the source so that every source pixel
    // contributes. Going from 4 to 2 pixels, scale is 0.5 and the support is 4 source pixels on
    // each side.
    const double support = shrinking ? 2.0 / scale : 2.0;
    std::vector<ResamplerTap> taps(static_cast<size_t>(destination));
    for (int32_t i = 0; i < destination; ++i)
    {
        // Maps pixel centres, not corners, which keeps the result from shifting. For 4 to 2,
        // output 0 has its center at 0.5 and covers source positions -4 to 5; the outermost ones
        // lie beyond the kernel and weigh 0.
        const double center = (i + 0.5) / scale - 0.5;
        const int32_t first = static_cast<int32_t>(std::floor(center - support));
        const int32_t last = static_cast<int32_t>(std::ceil(center + support));
        ResamplerTap& tap = taps[static_cast<size_t>(i)];
        tap.first = first;
        double total = 0;
        std::vector<double> raw;
        for (int32_t j = first; j <= last; ++j)
        {
            const double d = j - center;
            const double w = shrinking ? ResamplerNonNegativeMitchell(d * scale) : ResamplerBSpline(d);
            raw.push_back(w);
            total += w;
        }
        // The kernel sampled at whole pixels need not sum to 1, so dividing by the total keeps a
        // flat area at its exact level apart from rounding.
        for (double w : raw)
            tap.weights.push_back(static_cast<float>(total > 0 ? w / total : 0));
    }
    return taps;
}

// Filters each axis separately, which costs the sum of the two tap counts per pixel instead of
// their product. Channels are weighted alike, alpha included, with no premultiplication.
void ResampleFloatImage(const ImageView& source, const ImageView& destination, int channels)
{
    const int32_t sw = source.GetWidth();
    const int32_t sh = source.GetHeight();
    const int32_t dw = destination.GetWidth();
    const int32_t dh = destination.GetHeight();
    const std::vector<ResamplerTap> across = ResamplerTaps(sw, dw);
    const std::vector<ResamplerTap> down = ResamplerTaps(sh, dh);
    // Horizontal pass into a temporary of dw x sh, then vertical.
    std::vector<float> wide(static_cast<size_t>(dw) * sh * channels, 0.0f);
    // All source rows are read into the temporary before the first destination row is written.
    for (int32_t y = 0; y < sh; ++y)
    {
        const uint8_t* row = source.GetRowPtr(y);
        for (int32_t x = 0; x < dw; ++x)
        {
            const ResamplerTap& tap = across[static_cast<size_t>(x)];
            float* out = &wide[(static_cast<size_t>(y) * dw + x) * channels];
            for (size_t k = 0; k < tap.weights.size(); ++k)
            {
                // Clamping here repeats the edge pixel: tap positions -4 to -1 all read column 0.
                const int32_t sx = std::clamp(tap.first + static_cast<int32_t>(k), 0, sw - 1);
                for (int c = 0; c < channels; ++c)
                {
                    float value;
                    // Rows are byte pointers with a stride of the view's choosing, so the float is
                    // copied out rather than read through a cast pointer that might be misaligned.
                    std::memcpy(&value, row + (static_cast<size_t>(sx) * channels + c) * 4, sizeof(value));
                    out[c] += tap.weights[k] * value;
                }
            }
        }
    }
    std::vector<float> out(static_cast<size_t>(channels));
    for (int32_t y = 0; y < dh; ++y)
    {
        const ResamplerTap& tap = down[static_cast<size_t>(y)];
        uint8_t* row = destination.GetRowPtr(y);
        for (int32_t x = 0; x < dw; ++x)
        {
            // The sums restart for each pixel; otherwise the previous pixel's colour would carry
            // over.
            std::fill(out.begin(), out.end(), 0.0f);
            for (size_t k = 0; k < tap.weights.size(); ++k)
            {
                const int32_t sy = std::clamp(tap.first + static_cast<int32_t>(k), 0, sh - 1);
                const float* in = &wide[(static_cast<size_t>(sy) * dw + x) * channels];
                for (int c = 0; c < channels; ++c)
                    out[c] += tap.weights[k] * in[c];
            }
            std::memcpy(row + static_cast<size_t>(x) * channels * 4, out.data(), sizeof(float) * channels);
        }
    }
}
} // namespace

void ResampleImage(const ImageView& source, const ImageView& destination, bool sRGB)
{
    // No format conversion happens here: views of different formats, or without data, return with
    // the destination untouched.
    if (source.GetData() == nullptr || destination.GetData() == nullptr ||
        source.GetFormat() != destination.GetFormat())
        return;
    ResamplerFormatInfo info;
    if (!ResamplerInfo(source.GetFormat(), info))
        return;
    // The sRGB argument has no effect on this path; the float values are filtered as stored.
    if (info.isFloat && IsHDRFormat(source.GetFormat()))
    {
        ResampleFloatImage(source, destination, info.channels);
        return;
    }
    // Chosen per axis, so an image made narrower but taller uses Mitchell across and the B-spline
    // down. An equal size counts as not shrinking.
    auto filterFor = [](int32_t from, int32_t to)
    { return to < from ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE; };
    // The premultiplied flag stops stb from weighting colour by alpha, so the colour channels are
    // filtered as they stand. With sRGB, colour is filtered in linear light while the channel
    // named as alpha stays linear throughout.
    stbir_resize(source.GetData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), destination.GetData(),
                 destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(),
                 info.isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8, info.channels, info.alphaChannel,
                 STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                 filterFor(source.GetWidth(), destination.GetWidth()),
                 filterFor(source.GetHeight(), destination.GetHeight()),
                 sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}
