#include "Tools/fuzz/FuzzSeedSupport.h"

#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataWriter.h"

namespace fuzzseeds
{
// Every kind of precomputed GI data file, as the GI data writer stores the
// fixture system and probe set, behind the kind byte.
void GIFileSeeds()
{
    const Hash128 hash{0x0123456789abcdefull, 0xfedcba9876543210ull};
    for (int32_t kind = 0; kind < kGIFileKindCount; ++kind)
        WriteSeed("gi_files", GIDataFileExtension(kind), Prefixed({uint8_t(kind)}, MakeGIFixtureBytes(kind, hash)));
}
} // namespace fuzzseeds
