#include "Runtime/core/Strings/StringUtilities.h"

#include <cstdio>

core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string("Unknown");
    char buffer[256];
    // MB and GB are computed from whole KB and whole MB counts.
    if (bytes <= 511)
        std::snprintf(buffer, sizeof(buffer), "%lld B", static_cast<long long>(bytes));
    else if (bytes <= 524287)
        std::snprintf(buffer, sizeof(buffer), "%01.1f KB", static_cast<double>(bytes) / 1024.0);
    else if (bytes <= 536870911)
        std::snprintf(buffer, sizeof(buffer), "%01.1f MB", static_cast<double>(bytes / 1024) / 1024.0);
    else
        std::snprintf(buffer, sizeof(buffer), "%01.2f GB", static_cast<double>(bytes / 1048576) / 1024.0);
    return core::string(buffer);
}
