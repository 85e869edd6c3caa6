#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Tools/fuzz/FuzzAnimationRecord.h"

namespace fuzzseeds
{
// Animation clip lists in both byte orders.
void AnimationSeeds()
{
    for (int variant = 0; variant < 2; ++variant)
    {
        FuzzAnimationRecord record;
        FillFuzzAnimationRecord(record, variant);
        TypeTree tree;
        BuildValueTree(record, tree);
        const ByteArray native = WriteValue(record);
        const std::string name = "clip" + std::to_string(variant);
        WriteSeed("animation_clips", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("animation_clips", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
    }
}
} // namespace fuzzseeds
