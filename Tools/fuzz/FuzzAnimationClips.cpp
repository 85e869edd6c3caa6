// The stored lists of animation clips: curve records, packed rotation curves,
// bindings and events, read in the machine's byte order or the other one, then
// unpacked and sampled.
#include <cstdint>

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/fuzz/FuzzAnimationRecord.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
template <typename TRead>
void ReadAnimationRecord(const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    FuzzAnimationRecord record;
    TransferField(transfer, "Base", record);
    transfer.GetCursor().Finish();
    ExerciseFuzzAnimationRecord(record);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    if ((options & 1) == 0)
        ReadAnimationRecord<DirectBinaryRead>(input.Data(), input.Size(), kTransferNoOptions);
    else
        ReadAnimationRecord<SwappedBinaryRead>(input.Data(), input.Size(), kTransferSwapEndianess);
    return 0;
}
