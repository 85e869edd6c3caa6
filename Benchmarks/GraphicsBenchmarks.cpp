// BlitImage on a 1024 x 1024 RGBA32 image: conversion to BGRA32 and bilinear
// halving, both against memcpy of the same bytes; the resampling mode against
// bare stbir_resize_uint8_generic with the same filter. PNG and JPEG decoding
// of a 1024 x 1024 picture through the engine's decoders against the bare
// libraries; software ASTC 6 x 6 against the codec library's image decode.
// Items are source pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <astcenc.h>
#include <jpeglib.h>
#include <png.h>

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

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/JpegDecoder.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"

namespace
{
// Side of the square source in pixels. It is even, so the halving benchmarks land exactly on 512,
// but it is not a multiple of 6, so the last ASTC block in each row and column is only partly
// covered.
constexpr int32_t kGraphicsBenchSize = 1024;

// Inputs shared by the benchmarks: the raw pixels and the same picture as PNG and JPEG. They are
// encoded once here, so no timed loop pays for encoding.
struct GraphicsBenchImages
{
    ImageBuffer source{kGraphicsBenchSize, kGraphicsBenchSize, TextureFormat::RGBA32};
    std::vector<uint8_t> png;
    std::vector<uint8_t> jpeg;

    GraphicsBenchImages()
    {
        for (int32_t y = 0; y < kGraphicsBenchSize; ++y)
            for (int32_t x = 0; x < kGraphicsBenchSize; ++x)
            {
                // The row comes from GetRowPtr, but the memcpy, stb and ASTC code below read from
                // GetData as one run of 4096-byte rows, so they depend on rows without padding.
                uint8_t* pixel = source.GetRowPtr(y) + x * 4;
                pixel[0] = static_cast<uint8_t>(x);
                pixel[1] = static_cast<uint8_t>(y);
                // The cast keeps the low 8 bits, so this channel wraps: x = 100, y = 50 gives 5000
                // >> 4 = 312, stored as 56. The largest product, 1023 * 1023, still fits an
                // int32_t.
                pixel[2] = static_cast<uint8_t>((x * y) >> 4);
                pixel[3] = 255;
            }
        // Both encoders read the finished pixels, so they must come after the fill loop.
        EncodeImageToPNG(source, png);
        EncodeImageToJPG(source, jpeg, 90);
    }
};

// Null until GraphicsBenchPrepare runs. Every benchmark body dereferences it without a check, and
// the object then lives until the process ends.
GraphicsBenchImages* g_GraphicsBench = nullptr;

void GraphicsBenchPrepare()
{
    g_GraphicsBench = new GraphicsBenchImages();
}

// Counts source pixels even where the target is smaller, so a halving run reports 1,048,576 items
// per iteration, not 262,144, and its rate compares directly with BM_Memcpy. The product starts
// from the 64-bit iteration count; in 32 bits it would overflow after 2047 iterations.
void SetPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kGraphicsBenchSize * kGraphicsBenchSize);
}

void BM_Memcpy(benchmark::State& state)
{
    // Allocated outside the loop, as in the other benchmarks here, so only the work on its 4 MiB
    // is timed.
    std::vector<uint8_t> target(static_cast<size_t>(kGraphicsBenchSize) * kGraphicsBenchSize * 4);
    for (auto _ : state)
    {
        std::memcpy(target.data(), g_GraphicsBench->source.GetData(), target.size());
        // Nothing reads the target afterwards; this stops the compiler from removing the copy as
        // dead.
        benchmark::DoNotOptimize(target.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_Memcpy);

void BM_BlitConvertToBGRA32(benchmark::State& state)
{
    ImageBuffer target(kGraphicsBenchSize, kGraphicsBenchSize, TextureFormat::BGRA32);
    for (auto _ : state)
    {
        BlitImage(target, g_GraphicsBench->source, BlitMode::Copy);
        benchmark::DoNotOptimize(target.GetData());
    }
    SetPixels(state);
}
BENCHMARK(BM_BlitConvertToBGRA32);

void BM_BlitBilinearHalving(benchmark::State& state)
{
    ImageBuffer target(kGraphicsBenchSize / 2, kGraphicsBenchSize / 2, TextureFormat::RGBA32);
    for (auto _ : state)
    {
        BlitImage(target, g_GraphicsBench->source, BlitMode::Bilinear);
        benchmark::DoNotOptimize(target.GetData());
    }
    SetPixels(state);
}
BENCHMARK(BM_BlitBilinearHalving);

void BM_BlitResampleToRGB24(benchmark::State& state)
{
    // The target has three bytes per pixel while BM_BareStbResize writes four, so the gap between
    // the two includes dropping alpha as well as the engine's own overhead.
    ImageBuffer target(kGraphicsBenchSize / 2, kGraphicsBenchSize / 2, TextureFormat::RGB24);
    for (auto _ : state)
    {
        BlitImage(target, g_GraphicsBench->source, BlitMode::Resample);
        benchmark::DoNotOptimize(target.GetData());
    }
    SetPixels(state);
}
BENCHMARK(BM_BlitResampleToRGB24);

void BM_BareStbResize(benchmark::State& state)
{
    std::vector<uint8_t> target(static_cast<size_t>(kGraphicsBenchSize / 2) * (kGraphicsBenchSize / 2) * 4);
    for (auto _ : state)
    {
        // Strides are in bytes: 4096 for the source, 2048 for the target. The 4 and 3 are the
        // channel count and the index of the alpha channel. The premultiplied flag and linear
        // colour space spare stb the alpha weighting and sRGB conversion, leaving mostly filter
        // cost.
        stbir_resize_uint8_generic(
            g_GraphicsBench->source.GetData(), kGraphicsBenchSize, kGraphicsBenchSize, kGraphicsBenchSize * 4,
            target.data(), kGraphicsBenchSize / 2, kGraphicsBenchSize / 2, kGraphicsBenchSize / 2 * 4, 4, 3,
            STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(target.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_BareStbResize);

void BM_PngDecoder(benchmark::State& state)
{
    std::vector<uint8_t> target(static_cast<size_t>(kGraphicsBenchSize) * kGraphicsBenchSize * 4);
    for (auto _ : state)
    {
        // A new decoder for each iteration puts setup and header parsing inside the timing, as
        // BM_BareLibpng does with its png_image.
        PngDecoder decoder;
        decoder.SetMemorySourceAndReadHeader(g_GraphicsBench->png.data(), g_GraphicsBench->png.size());
        decoder.Decode(target.data(), kGraphicsBenchSize * 4, true, TextureFormat::RGBA32);
        benchmark::DoNotOptimize(target.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_PngDecoder);

void BM_BareLibpng(benchmark::State& state)
{
    std::vector<uint8_t> target(static_cast<size_t>(kGraphicsBenchSize) * kGraphicsBenchSize * 4);
    for (auto _ : state)
    {
        png_image image;
        // libpng's simplified API needs the struct zeroed and its version set before the read
        // begins.
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, g_GraphicsBench->png.data(), g_GraphicsBench->png.size());
        // Set after the header read, which fills in the file's own format; this overrides it to
        // request four bytes per pixel.
        image.format = PNG_FORMAT_RGBA;
        // A negative stride stores the picture bottom row first, with the pointer still at the
        // start of the buffer: the top row goes to offset 1023 * 4096 = 4,190,208. This call also
        // frees what the begin call allocated.
        png_image_finish_read(&image, nullptr, target.data(), -kGraphicsBenchSize * 4, nullptr);
        benchmark::DoNotOptimize(target.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_BareLibpng);

void BM_JpegDecoder(benchmark::State& state)
{
    // Three bytes per pixel, since JPEG carries no alpha.
    std::vector<uint8_t> target(static_cast<size_t>(kGraphicsBenchSize) * kGraphicsBenchSize * 3);
    for (auto _ : state)
    {
        JpegDecoder decoder;
        decoder.SetMemorySourceAndReadHeader(g_GraphicsBench->jpeg.data(), g_GraphicsBench->jpeg.size());
        decoder.Decode(target.data(), kGraphicsBenchSize * 3, true, TextureFormat::RGB24);
        benchmark::DoNotOptimize(target.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_JpegDecoder);

void BM_BareLibjpeg(benchmark::State& state)
{
    std::vector<uint8_t> target(static_cast<size_t>(kGraphicsBenchSize) * kGraphicsBenchSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error handler must be in place before jpeg_create_decompress, which can already
        // report errors through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, g_GraphicsBench->jpeg.data(), static_cast<unsigned long>(g_GraphicsBench->jpeg.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the
        // next row: scanline 10 is written at 10 * 3072 = 30,720. All rows must be read before
        // jpeg_finish_decompress.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = target.data() + static_cast<size_t>(info.output_scanline) * kGraphicsBenchSize * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(target.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_BareLibjpeg);

// ASTC 6 x 6 blocks of the picture, decoded through the engine's software
// decoder against the codec library's own image decode.
struct GraphicsBenchAstc
{
    // Compressed once in the constructor and read by both ASTC benchmarks, so they decode
    // identical data.
    std::vector<uint8_t> blocks;
    astcenc_context* context = nullptr;

    GraphicsBenchAstc()
    {
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context_alloc(&config, 1, &context);
        void* slices[1] = {g_GraphicsBench->source.GetData()};
        astcenc_image image{kGraphicsBenchSize, kGraphicsBenchSize, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // Rounds up to whole blocks: 1029 / 6 = 171 per side. At 16 bytes a block, that makes 171
        // * 171 * 16 = 467,856 bytes.
        const size_t side = (kGraphicsBenchSize + 5) / 6;
        blocks.resize(side * side * 16);
        astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0);
        // Ends the compression pass; the same context is used later by BM_BareAstcDecompressImage.
        astcenc_compress_reset(context);
    }
};

// Built on the first call rather than at program start, because the constructor reads
// g_GraphicsBench. Both callers ask for it before their loops, so compression is not timed.
GraphicsBenchAstc& GraphicsAstc()
{
    static GraphicsBenchAstc s_Astc;
    return s_Astc;
}

void BM_SoftwareAstcDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = GraphicsAstc().blocks;
    std::vector<uint8_t> out(size_t(kGraphicsBenchSize) * kGraphicsBenchSize * 4);
    for (auto _ : state)
    {
        SoftwareTextureDecompressor(TextureFormat::ASTC_6x6_RGBA, TextureFormat::RGBA32, kGraphicsBenchSize,
                                    kGraphicsBenchSize, blocks.data(), blocks.size(), kGraphicsBenchSize,
                                    kGraphicsBenchSize, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_SoftwareAstcDecode);

void BM_BareAstcDecompressImage(benchmark::State& state)
{
    GraphicsBenchAstc& astc = GraphicsAstc();
    std::vector<uint8_t> out(size_t(kGraphicsBenchSize) * kGraphicsBenchSize * 4);
    void* slices[1] = {out.data()};
    // Describes the output here: the codec writes decoded pixels through slices into out.
    astcenc_image image{kGraphicsBenchSize, kGraphicsBenchSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(astc.context, astc.blocks.data(), astc.blocks.size(), &image, &identity, 0);
        // The context must be reset between images before it can decode the next one, so this is
        // part of each iteration.
        astcenc_decompress_reset(astc.context);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_BareAstcDecompressImage);
} // namespace

// The prepare function is handed over rather than called here; it has to run before the first
// benchmark body.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &GraphicsBenchPrepare);
}
