#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstring>

namespace fuzzseeds
{
// Entry "__info" files as the disk cache writes them, and a root one.
void CacheInfoSeeds()
{
    const char* const kInfos[][2] = {
        {"entry", "-1\n1700000000\n1\n__data\n"},
        {"entry-two-files", "-1\n5000000000\n2\n__data\n__extra\n"},
        {"root", "1712345678\n1\n1700000000\n"},
    };
    for (const auto& info : kInfos)
        WriteSeed("cache_info", info[0], Bytes(info[1], info[1] + std::strlen(info[1])));
}
} // namespace fuzzseeds
