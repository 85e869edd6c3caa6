/*
 * Builds the paths of the tests' PNG images, loads golden images and saves rendered frames. The
 * two directories come from macros that the build has to define. Loading flips the stored rows and
 * saving passes them through, so in memory both sides are tightly packed RGBA with the bottom row
 * first.
 */
#include "Runtime/renderers/Tests/GoldenImageSupport.h"

#include <cstdio>

#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/PngDecoder.h"

std::string RenderersGoldenPath(const char* name)
{
    return std::string(VELTO_RENDERERS_GOLDEN_DIR) + "/" + name;
}

std::string RenderersOutputPath(const char* name)
{
    return std::string(VELTO_RENDERERS_OUTPUT_DIR) + "/" + name;
}

// The outputs stay untouched when the file can't be opened or its header isn't accepted. After
// that the size and buffer are set before decoding, so a false from the last step leaves them
// changed.
bool ReadGoldenPng(const std::string& path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(file);
    PngDecoder decoder;
    if (!decoder.SetMemorySourceAndReadHeader(bytes.data(), bytes.size()))
        return false;
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    pixels.resize(static_cast<size_t>(width) * height * 4);
    // Stored top row first; the read-back is bottom row first.
    return decoder.Decode(pixels.data(), static_cast<int32_t>(width * 4), true, TextureFormat::RGBA32);
}

void WriteFramePng(const std::string& path, const std::vector<uint8_t>& pixels, int32_t size)
{
    // The read-back's rows go in as they are, bottom row first: the encoder
    // stores images bottom-up.
    ImageView bottomUp(size, size, size * 4, TextureFormat::RGBA32, const_cast<uint8_t*>(pixels.data()));
    std::vector<uint8_t> png;
    if (!EncodeImageToPNG(bottomUp, png))
        return;
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    }
}
