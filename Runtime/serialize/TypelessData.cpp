#include "Runtime/serialize/TypelessData.h"

#include <cstring>

namespace
{
const char* const kTypeNameTypelessData = CommonTypeStrings + 894;

// The stored count of a binary read, or 0 (the read then marked failed) when
// it is negative or more than the bytes that remain.
template <typename TRead>
int32_t CheckedCount(TRead& transfer, int32_t count)
{
    return transfer.CheckStoredCount(count, 1) ? count : 0;
}

template <typename TRead>
void ReadTypelessData(TRead& transfer, int32_t size, void* bytes)
{
    if (size > 0)
    {
        if (bytes != nullptr)
            transfer.ReadBytes(bytes, static_cast<size_t>(size));
        else
            transfer.GetCursor().Skip(static_cast<uint64_t>(size));
    }
    // Always aligned, also after an empty block: the writer pads in either case,
    // and the stored tree marks the block as followed by padding.
    transfer.AlignTo4();
}
} // namespace

void TransferTypeless(TypeTreeBuilder& transfer, int32_t& size, const char* name, FieldMetaFlags metaFlags)
{
    transfer.BeginArrayField(name, kTypeNameTypelessData, &size, metaFlags);
    transfer.BeginField(kTypeNameData, kTypeNameUInt8, nullptr, kMetaFlagNone);
    transfer.SetCurrentByteSize(1);
    transfer.EndField();
    transfer.EndArrayField();
    transfer.AlignAfterLastField();
}

void TransferTypeless(TolerantBinaryRead& transfer, int32_t& size, const char* name, FieldMetaFlags)
{
    int32_t count = 0;
    if (transfer.BeginArrayField(name, kTypeNameTypelessData, count) == 0)
    {
        size = 0;
        return;
    }
    transfer.EndArrayField();
    size = count > 0 ? count : 0;
}

void TransferTypeless(DirectBinaryRead& transfer, int32_t& size, const char*, FieldMetaFlags)
{
    size = CheckedCount(transfer, static_cast<int32_t>(transfer.ReadUInt32()));
}

void TransferTypeless(SwappedBinaryRead& transfer, int32_t& size, const char*, FieldMetaFlags)
{
    size = CheckedCount(transfer, static_cast<int32_t>(transfer.ReadUInt32()));
}

void TransferTypeless(DirectBinaryWrite& transfer, int32_t& size, const char*, FieldMetaFlags)
{
    transfer.WriteUInt32(static_cast<uint32_t>(size));
}

void TransferTypelessData(TypeTreeBuilder&, int32_t, void*) {}

void TransferTypelessData(TolerantBinaryRead& transfer, int32_t size, void* bytes)
{
    // The positioned read of the stored count left the cursor right after it.
    if (size > 0 && bytes != nullptr)
        transfer.GetCursor().ReadBlock(bytes, static_cast<uint64_t>(size));
}

void TransferTypelessData(DirectBinaryRead& transfer, int32_t size, void* bytes)
{
    ReadTypelessData(transfer, size, bytes);
}

void TransferTypelessData(SwappedBinaryRead& transfer, int32_t size, void* bytes)
{
    ReadTypelessData(transfer, size, bytes);
}

void TransferTypelessData(DirectBinaryWrite& transfer, int32_t size, const void* bytes)
{
    if (size > 0 && bytes != nullptr)
        transfer.WriteBytes(bytes, static_cast<size_t>(size));
    transfer.AlignTo4();
}
