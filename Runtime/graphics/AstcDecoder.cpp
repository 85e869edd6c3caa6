// ASTC LDR decoding through the ASTC codec library. One decompress-only
// context per block size, made on first use; a context decodes one image at
// a time, so each has its own lock.
#include <astcenc.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"

namespace
{
// The lock covers creation of the context as well as its use. A failed creation leaves context
// null and tried true, so later calls for that block size fail at once instead of trying again.
struct AstcDecoderContext
{
    std::mutex lock;
    astcenc_context* context = nullptr;
    bool tried = false;
};

// Block edges 4, 5, 6, 8, 10, 12.
AstcDecoderContext g_AstcDecoderContexts[6];

// Maps a block edge to its index in g_AstcDecoderContexts. Returns -1 for other edges, which
// DecodeASTCImage must test before it indexes the array.
int32_t AstcDecoderSlot(int32_t blockEdge)
{
    switch (blockEdge)
    {
    case 4:
        return 0;
    case 5:
        return 1;
    case 6:
        return 2;
    case 8:
        return 3;
    case 10:
        return 4;
    case 12:
        return 5;
    default:
        return -1;
    }
}
} // namespace

void ASTCInternalErrorHook(const char* file, int32_t line)
{
    ConsolePrintf("ASTCenc: Internal error: File=%s Line=%d\n", file, line);
}

bool DecodeASTCImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                     int32_t destRows, uint8_t* destination, int32_t blockWidth, int32_t blockHeight)
{
    const int32_t slot = blockWidth == blockHeight ? AstcDecoderSlot(blockWidth) : -1;
    // An image with a zero side counts as decoded, even with an unsupported block size. Other bad
    // sizes and non-square blocks fail.
    if (slot < 0 || width <= 0 || height <= 0)
        return height == 0 || width == 0;
    AstcDecoderContext& entry = g_AstcDecoderContexts[slot];
    std::lock_guard<std::mutex> guard(entry.lock);
    if (entry.context == nullptr && !entry.tried)
    {
        entry.tried = true;
        astcenc_config config;
        if (astcenc_config_init(ASTCENC_PRF_LDR, static_cast<unsigned>(blockWidth), static_cast<unsigned>(blockHeight),
                                1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS ||
            astcenc_context_alloc(&config, 1, &entry.context) != ASTCENC_SUCCESS)
        {
            ASTCInternalErrorHook(__FILE__, __LINE__);
            entry.context = nullptr;
        }
    }
    if (entry.context == nullptr)
        return false;
    // Partial blocks at the right and bottom edges count as whole ones, at 16 bytes a block. A 10
    // x 10 image with 4 x 4 blocks has 3 x 3 blocks and needs 144 bytes.
    const size_t blocksX = static_cast<size_t>((width + blockWidth - 1) / blockWidth);
    const size_t blocksY = static_cast<size_t>((height + blockHeight - 1) / blockHeight);
    const size_t needed = blocksX * blocksY * 16;
    // Blocks past the bytes given decode from zeros.
    std::vector<uint8_t> padded;
    const uint8_t* blocks = source;
    if (sourceBytes < needed || source == nullptr)
    {
        padded.assign(needed, 0);
        if (source != nullptr && sourceBytes != 0)
            std::memcpy(padded.data(), source, sourceBytes < needed ? sourceBytes : needed);
        blocks = padded.data();
    }
    // Decoded at full image size first, because the destination may have a different row length or
    // fewer rows.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    void* slices[1] = {pixels.data()};
    astcenc_image image;
    image.dim_x = static_cast<unsigned>(width);
    image.dim_y = static_cast<unsigned>(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error result = astcenc_decompress_image(entry.context, blocks, needed, &image, &identity, 0);
    // The library needs a reset before the same context can decode another image, so it runs
    // before the result is tested.
    astcenc_decompress_reset(entry.context);
    if (result != ASTCENC_SUCCESS)
        return false;
    // Copies the overlap of image and destination. With width 10 and destRowPixels 12, each row
    // takes 40 bytes and its last 8 destination bytes stay as they were.
    const int32_t rows = destRows < height ? destRows : height;
    const int32_t columns = destRowPixels < width ? destRowPixels : width;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(destination + static_cast<size_t>(y) * destRowPixels * 4,
                    pixels.data() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(columns) * 4);
    return true;
}
