// The tolerant reader: the input is a stored type tree in the flat form (its
// length in the first four bytes) followed by the data it describes. The data
// is read into the fuzz record through the stored layout, which may differ
// from the record's own in any way.
//
// The same data is then read as the objects of a file are: three times by one
// reader with a kept plan (the third follows the table the plan compiles),
// and three times with a kept plan answered from its steps alone. The two
// third reads must give the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// The record in its native stored form, to compare two reads whole.
dynamic_array<uint8_t> Written(FuzzRecord& record)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter writer(bytes);
    DirectBinaryWrite write;
    write.GetCursor().Init(writer);
    TransferField(write, "Base", record);
    write.GetCursor().Finish();
    return bytes;
}

// The record of the third object read with a kept plan.
dynamic_array<uint8_t> ReadWithKeptPlan(const TypeTree& stored, MemoryCacheReader& reader, size_t size, bool compiled)
{
    TolerantBinaryRead transfer;
    transfer.UseCompiledReads(compiled);
    TolerantReadPlan plan;
    dynamic_array<uint8_t> last(kMemTempAlloc);
    for (int object = 0; object < 3; ++object)
    {
        FuzzRecord record;
        transfer.Init(stored.Root(), 0, static_cast<int64_t>(size), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, 0, size);
        TransferField(transfer, "Base", record);
        transfer.GetCursor().FinishRange();
        if (object == 2)
            last = Written(record);
    }
    transfer.GetCursor().Finish();
    return last;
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
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TolerantBinaryRead transfer;
    transfer.Init(stored.Root(), 0, static_cast<int64_t>(payloadSize), kTransferNoOptions, kMemDefault)
        .Init(reader, 0, payloadSize);
    FuzzRecord record;
    TransferField(transfer, "Base", record);
    transfer.GetCursor().Finish();

    const dynamic_array<uint8_t> compiled = ReadWithKeptPlan(stored, reader, payloadSize, true);
    const dynamic_array<uint8_t> stepped = ReadWithKeptPlan(stored, reader, payloadSize, false);
    if (compiled.size() != stepped.size() ||
        (compiled.size() != 0 && std::memcmp(compiled.data(), stepped.data(), compiled.size()) != 0))
        std::abort(); // the compiled table read other values than the steps
    return 0;
}
