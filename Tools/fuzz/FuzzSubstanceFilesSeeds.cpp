#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>
#include <vector>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/substance/SubstanceCache.h"

namespace fuzzseeds
{
// Procedural materials: a package, its linked data and cache files, made by
// the kit's writer, its linker and the cache encoder.
void SubstanceSeeds()
{
    const Bytes package =
        ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}}, {2, kProcTexInputInteger2, {2, 2, 0, 0}}},
                        {{10, 0xFF102030u}, {11, 0x80405060u}});
    WriteSeed("substance_files", "package", Prefixed({1}, package));
    ProcTexLinkerContext* context = nullptr;
    ProcTexLinkerHandle* linker = nullptr;
    if (ptxLinkerContextCreate(&context, kProcTexFormatVersion, kProcTexTarget) == 0 &&
        ptxLinkerHandleCreate(context, &linker) == 0 &&
        substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) == 0 &&
        substanceLinkerHandleSelectOutputs(linker, kProcTexSelectOne, 10) == 0)
    {
        const void* linked = nullptr;
        size_t size = 0;
        if (substanceLinkerHandleLink(linker, &linked, &size) == 0)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(linked);
            WriteSeed("substance_files", "linked", Prefixed({2}, Bytes(bytes, bytes + size)));
        }
    }
    if (linker != nullptr)
        ptxLinkerHandleRelease(linker);
    if (context != nullptr)
        ptxLinkerContextRelease(context);
    // Cache files of an RGBA output (engine format 4) and a DXT5 one (12).
    const std::pair<uint8_t, uint8_t> kinds[] = {{0, 0}, {17, 2}};
    for (const auto& [kitFormat, formatIndex] : kinds)
    {
        std::vector<uint8_t> pixels(ptxMipChainSize(kitFormat, 8, 8, 0), 0x3C);
        SubstanceTextureResult result;
        result.pixels = pixels.data();
        result.width = 8;
        result.height = 8;
        result.format = kitFormat;
        result.mipCount = 0;
        Bytes file;
        if (EncodeSubstanceCacheFile(result, formatIndex == 0 ? 4 : 12, file))
            WriteSeed("substance_files", "cache-" + std::to_string(kitFormat), Prefixed({0, formatIndex}, file));
    }
}
} // namespace fuzzseeds
