// Direct and swapped binary reads: the input is one option byte and the data
// of one fuzz record, read in the machine's byte order or the other one.
#include <cstdint>

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
template <typename TRead>
void ReadRecord(const uint8_t* data, size_t size, TransferOptions options)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    FuzzRecord record;
    TransferField(transfer, "Base", record);
    transfer.GetCursor().Finish();
    // A record that read is used as callers use one.
    if (!transfer.HasFailed())
    {
        record.curve.Sample(0.5f);
        const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
        ColorRGBA32 colors[4];
        record.colors.Evaluate4(times, colors);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    if ((options & 1) == 0)
        ReadRecord<DirectBinaryRead>(input.Data(), input.Size(), kTransferNoOptions);
    else
        ReadRecord<SwappedBinaryRead>(input.Data(), input.Size(), kTransferSwapEndianess);
    return 0;
}
