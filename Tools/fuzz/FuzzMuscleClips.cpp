// Stored muscle clips (size field and constant blob) read in the machine's byte
// order or the other one into the clip's arena, then checked and walked the
// way a sampler walks them.
#include <cstdint>

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/fuzz/FuzzMuscleClip.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
template <typename TRead>
void ReadMuscleClip(const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    FuzzMuscleClip clip;
    TransferFuzzMuscleClip(transfer, clip);
    transfer.GetCursor().Finish();
    if (clip.root != nullptr)
        sorvik::RepairClipMuscleConstant(*clip.root);
    volatile float sink = ExerciseFuzzMuscleClip(clip);
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    if ((options & 1) == 0)
        ReadMuscleClip<DirectBinaryRead>(input.Data(), input.Size(), kTransferNoOptions);
    else
        ReadMuscleClip<SwappedBinaryRead>(input.Data(), input.Size(), kTransferSwapEndianess);
    return 0;
}
