#include "Runtime/serialize/ArrayTransfers.h"

void TransferString(TypeTreeBuilder& transfer, core::string&)
{
    int32_t count = 0;
    char element = 0;
    transfer.BeginArrayField(kTypeNameArray, kTypeNameArray, &count, 0);
    TransferField(transfer, kTypeNameData, element);
    transfer.EndArrayField();
}

namespace
{
template <typename TRead>
void ReadString(TRead& transfer, core::string& text)
{
    const int32_t length = static_cast<int32_t>(transfer.ReadUInt32());
    if (!transfer.CheckStoredCount(length, 1) || !ResizeArrayForRead(text, static_cast<size_t>(length), kMemString))
    {
        text.clear();
        return;
    }
    if (length > 0)
        transfer.ReadBytes(text.MutableData(), static_cast<size_t>(length));
}
} // namespace

void TransferString(DirectBinaryRead& transfer, core::string& text)
{
    ReadString(transfer, text);
}

void TransferString(SwappedBinaryRead& transfer, core::string& text)
{
    ReadString(transfer, text);
}

void TransferString(DirectBinaryWrite& transfer, core::string& text)
{
    transfer.WriteUInt32(static_cast<uint32_t>(text.size()));
    if (!text.empty())
        transfer.WriteBytes(text.data(), text.size());
}

int32_t TransferString(TolerantBinaryRead& transfer, core::string& text)
{
    return TransferArrayValue(transfer, text);
}
