/*
 * Fills each variant of the clip, writes it in the machine's byte order, and derives the swapped
 * seed from those same bytes.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Tools/fuzz/FuzzMuscleClip.h"

namespace fuzzseeds
{
// Muscle clips, default and filled, in both byte orders.
void MuscleClipSeeds()
{
    for (int variant = 0; variant < 2; ++variant)
    {
        FuzzMuscleClip clip;
        FillFuzzMuscleClip(clip, variant);
        // SwapByTree needs the field layout to reverse the bytes, and the inner scope ends the
        // builder before the tree is used.
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            builder.BeginField("Base", "MuscleClip", nullptr, 0);
            TransferFuzzMuscleClip(builder, clip);
            builder.EndField();
        }
        const ByteArray native = WriteWith([&](DirectBinaryWrite& t) { TransferFuzzMuscleClip(t, clip); });
        const std::string name = "muscle" + std::to_string(variant);
        // The leading byte is the option byte the target reads first: 0 for direct, 1 for swapped.
        WriteSeed("muscle_clips", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("muscle_clips", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
    }
}
} // namespace fuzzseeds
