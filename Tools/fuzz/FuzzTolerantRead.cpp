// The tolerant reader: the input is a stored type tree in the flat form (its
// length in the first four bytes) followed by the data it describes. The data
// is read into the fuzz record through the stored layout, which may differ
// from the record's own in any way.
//
// The same data is then read as the objects of a file are: three times by one
// reader with a kept plan (the third follows the table the plan compiles),
// and three times with a kept plan answered from its steps alone.
#include <cstdint>

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void ReadWithKeptPlan(const TypeTree& stored, MemoryCacheReader& reader, size_t size, bool compiled)
{
    TolerantBinaryRead transfer;
    transfer.UseCompiledReads(compiled);
    TolerantReadPlan plan;
    for (int object = 0; object < 3; ++object)
    {
        FuzzRecord record;
        transfer.Init(stored.Root(), 0, static_cast<int64_t>(size), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, 0, size);
        TransferField(transfer, "Base", record);
        transfer.GetCursor().FinishRange();
    }
    transfer.GetCursor().Finish();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint32_t treeLength = input.U32();
    if (treeLength > input.Size())
        return 0;
    TypeTree stored;
    const uint8_t* cursor = input.Data();
    if (!stored.Read(cursor, input.Data() + treeLength, 17, false) || stored.Root().IsNull())
        return 0;
    const uint8_t* payload = input.Data() + treeLength;
    const size_t payloadSize = input.Size() - treeLength;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(payload), payloadSize);
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead transfer;
    transfer.Init(stored.Root(), 0, static_cast<int64_t>(payloadSize), kTransferNoOptions, kMemDefault)
        .Init(reader, 0, payloadSize);
    FuzzRecord record;
    TransferField(transfer, "Base", record);
    transfer.GetCursor().Finish();

    ReadWithKeptPlan(stored, reader, payloadSize, true);
    ReadWithKeptPlan(stored, reader, payloadSize, false);
    return 0;
}
