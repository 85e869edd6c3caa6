/*
 * Maps a format number to a new codec object and destroys such objects again. Both factories go
 * through NewCodec, and the label given at creation must come back at destruction.
 */
#include "Runtime/files/archive/Compression.h"

#include <new>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/archive/Lz4Compression.h"
#include "Runtime/files/archive/LzmaDecompressor.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Codec objects are taken with 16-byte alignment, whatever their own alignment.
template <typename T>
T* NewCodec(MemoryLabel label)
{
    void* memory = AllocateLabeled(sizeof(T), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    // Placement new must not run on a null address, so a failed allocation is passed on as null.
    return memory != nullptr ? new (memory) T() : nullptr;
}
} // namespace

ICompressor* CreateCompressor(int format, MemoryLabel label)
{
    if (format == kCompressionLz4)
        return NewCodec<Lz4Compressor>(label);
    // Format 3 ends up here too: it can be decoded but not encoded. Null therefore stands for no
    // compression as well as for failure, and only the format tells them apart.
    if (format != kCompressionNone)
        VELTO_LOG_ERROR("Compressing this format (%d) is not supported on this platform.", format);
    return nullptr;
}

IDecompressor* CreateDecompressor(int format, MemoryLabel label)
{
    switch (format)
    {
    // Both formats share one decoder, whose GetCompressionType answers 2 even when it was created
    // for 3.
    case kCompressionLz4:
    case kCompressionLz4HC:
        return NewCodec<Lz4Decompressor>(label);
    case kCompressionLzma:
        return NewCodec<LzmaDecompressor>(label);
    case kCompressionNone:
        return nullptr;
    default:
        VELTO_LOG_ERROR("Decompressing this format (%d) is not supported on this platform.", format);
        return nullptr;
    }
}

void DestroyCompressor(ICompressor* compressor, MemoryLabel label)
{
    DeleteLabeled(compressor, label);
}

void DestroyDecompressor(IDecompressor* decompressor, MemoryLabel label)
{
    DeleteLabeled(decompressor, label);
}
