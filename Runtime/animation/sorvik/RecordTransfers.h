#pragma once
// The stored records of the relocatable blobs (controller, avatar) transfer
// through one TransferRecord template per record; this names it for each back
// end the engine reads and writes them with. Expand it in the namespace of the
// records' TransferRecord overloads, after the back ends' headers.
#define VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(Record)                                                                   \
    void TransferValue(TypeTreeBuilder& transfer, Record& record)                                                      \
    {                                                                                                                  \
        TransferRecord(transfer, record);                                                                              \
    }                                                                                                                  \
    void TransferValue(DirectBinaryRead& transfer, Record& record)                                                     \
    {                                                                                                                  \
        TransferRecord(transfer, record);                                                                              \
    }                                                                                                                  \
    void TransferValue(SwappedBinaryRead& transfer, Record& record)                                                    \
    {                                                                                                                  \
        TransferRecord(transfer, record);                                                                              \
    }                                                                                                                  \
    void TransferValue(DirectBinaryWrite& transfer, Record& record)                                                    \
    {                                                                                                                  \
        TransferRecord(transfer, record);                                                                              \
    }                                                                                                                  \
    void TransferValue(TolerantBinaryRead& transfer, Record& record)                                                   \
    {                                                                                                                  \
        TransferRecord(transfer, record);                                                                              \
    }
