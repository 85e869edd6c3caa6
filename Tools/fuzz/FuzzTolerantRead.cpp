// The tolerant reader: the input is a stored type tree in the flat form (its
// length in the first four bytes) followed by the data it describes. The data
// is read into the fuzz record through the stored layout, which may differ
// from the record's own in any way.
//
// The same data is then read as the objects of a file are: three times by one
// reader with a kept plan (the third follows the table the plan compiles),
// and three times with a kept plan answered from its steps alone. The two
// third reads must give the same record. The same is asked of two records
// that the table may read as fixed runs: the record's fixed fields as one
// fixed-run record (the seed "fixed-fields-reordered" stores its layout),
// and the record's first fields with its position and its points (an array)
// fixed runs after the name.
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
// The fuzz record's fixed fields in the order of the seed that stores only
// them, as one fixed-run record.
struct FuzzRunRecord
{
    Vector3f position;
    int32_t level = 0;
    bool enabled = false;
    uint16_t flags = 0;
    double weight = 0.0;
};
// A position read as a fixed run (not as its memory image).
struct FuzzRunPoint
{
    float x = 0, y = 0, z = 0;
};
// The fuzz record's fields up to its points, the position and the points
// fixed runs.
struct FuzzRunHolder
{
    core::string name;
    int32_t level = 0;
    bool enabled = false;
    FuzzRunPoint position;
    dynamic_array<FuzzRunPoint> points;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(FuzzRunRecord, "FuzzRecord")
VELTO_TRANSFER_AS_FIXED_RUN(FuzzRunRecord);
VELTO_STRUCT_SERIALIZE_TRAITS(FuzzRunPoint, kTypeNameVector3f)
VELTO_TRANSFER_AS_FIXED_RUN(FuzzRunPoint);
VELTO_STRUCT_SERIALIZE_TRAITS(FuzzRunHolder, "FuzzRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzRunRecord& record)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Position", record.position);
    TransferField(transfer, "m_Level", record.level);
    TransferField(transfer, "m_Enabled", record.enabled);
    TransferAlign(transfer);
    TransferField(transfer, "m_Flags", record.flags);
    TransferAlign(transfer);
    TransferField(transfer, "m_Weight", record.weight);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzRunPoint& point)
{
    TransferField(transfer, "x", point.x);
    TransferField(transfer, "y", point.y);
    TransferField(transfer, "z", point.z);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzRunHolder& record)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Name", record.name);
    TransferField(transfer, "m_Level", record.level);
    TransferField(transfer, "m_Enabled", record.enabled);
    TransferAlign(transfer);
    TransferField(transfer, "m_Position", record.position);
    TransferField(transfer, "m_Points", record.points);
}

namespace
{
// The record in its native stored form, to compare two reads whole.
template <typename TRecord>
dynamic_array<uint8_t> Written(TRecord& record)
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
template <typename TRecord>
dynamic_array<uint8_t> ReadWithKeptPlan(const TypeTree& stored, MemoryCacheReader& reader, size_t size, bool compiled)
{
    TolerantBinaryRead transfer;
    transfer.UseCompiledReads(compiled);
    TolerantReadPlan plan;
    dynamic_array<uint8_t> last(kMemTempAlloc);
    for (int object = 0; object < 3; ++object)
    {
        TRecord record;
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

// Aborts when the compiled table read other values than the steps.
template <typename TRecord>
void CompareTableAndSteps(const TypeTree& stored, MemoryCacheReader& reader, size_t size)
{
    const dynamic_array<uint8_t> compiled = ReadWithKeptPlan<TRecord>(stored, reader, size, true);
    const dynamic_array<uint8_t> stepped = ReadWithKeptPlan<TRecord>(stored, reader, size, false);
    if (compiled.size() != stepped.size() ||
        (compiled.size() != 0 && std::memcmp(compiled.data(), stepped.data(), compiled.size()) != 0))
        std::abort();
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

    CompareTableAndSteps<FuzzRecord>(stored, reader, payloadSize);
    CompareTableAndSteps<FuzzRunRecord>(stored, reader, payloadSize);
    CompareTableAndSteps<FuzzRunHolder>(stored, reader, payloadSize);
    return 0;
}
