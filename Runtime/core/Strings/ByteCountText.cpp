/*
 * Each unit takes over at half its size, and the text goes straight into the caller's buffer.
 */
#include "Runtime/core/Strings/ByteCountText.h"

#include <cstdio>

int FormatBytesToBuffer(char* buffer, size_t size, int64_t bytes)
{
    if (bytes < 0)
        return std::snprintf(buffer, size, "Unknown");
    // MB and GB are computed from whole KB and whole MB counts.
    if (bytes <= 511)
        return std::snprintf(buffer, size, "%lld B", static_cast<long long>(bytes));
    if (bytes <= 524287)
        return std::snprintf(buffer, size, "%01.1f KB", static_cast<double>(bytes) / 1024.0);
    if (bytes <= 536870911)
        return std::snprintf(buffer, size, "%01.1f MB", static_cast<double>(bytes / 1024) / 1024.0);
    // 536870912 bytes are 512 whole MB, and 512 / 1024 prints as "0.50 GB".
    return std::snprintf(buffer, size, "%01.2f GB", static_cast<double>(bytes / 1048576) / 1024.0);
}
