#pragma once
// Pixel work the textures module owns, for graphics back ends that come
// before it and cannot link it. Formats are engine texture formats. The
// textures module fills the record at start-up, on the main thread, before a
// device exists; a null member means the work is unavailable.
#include <cstddef>
#include <cstdint>

struct GfxImageServices
{
    // Converts width x height pixels; false when either format cannot be blitted.
    bool (*convertImage)(int32_t destinationFormat, int32_t width, int32_t height, int32_t destinationRowBytes,
                         void* destination, int32_t sourceFormat, int32_t sourceRowBytes, const void* source) = nullptr;
    // Decodes a compressed width x height image of sourceBytes into RGBA32 rows
    // of destinationRowPixels, clipped to destinationRows; false without a decoder.
    bool (*decompressImage)(int32_t format, int32_t width, int32_t height, const void* source, size_t sourceBytes,
                            int32_t destinationRowPixels, int32_t destinationRows, void* destination) = nullptr;
    // Prints the console warning for a format decompressed on the CPU.
    void (*warnSoftwareDecompression)(int32_t format) = nullptr;
    // Bytes of one width x height image of the format as the engine stores it
    // (ETC and EAC count pixels, so a level may hold fewer bytes than blocks).
    int64_t (*imageSize)(int32_t width, int32_t height, int32_t format) = nullptr;
    // Bytes of the same image in whole blocks, as a graphics API takes it.
    int64_t (*deviceImageSize)(int32_t width, int32_t height, int32_t format) = nullptr;
};
void SetGfxImageServices(const GfxImageServices& services);
const GfxImageServices& GetGfxImageServices();
