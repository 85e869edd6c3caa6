#pragma once
// What the content-source target reads its fields into, shared with its
// seeds: the JSON record's stored layout and its default data.
#include <cstdint>

#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Tools/fuzz/FuzzJsonRecord.h"

inline void FuzzContentLayout(TypeTree& tree, dynamic_array<uint8_t>& defaults)
{
    FuzzJsonRecord record;
    FillFuzzJsonRecord(record, 0);
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "FuzzJsonRecord", nullptr, 0);
        TransferValue(builder, record);
        builder.EndField();
    }
    MemoryCacheWriter cache(defaults);
    DirectBinaryWrite transfer;
    transfer.Init(kTransferNoOptions, -2).Init(cache);
    TransferValue(transfer, record);
    transfer.GetCursor().Finish();
}
