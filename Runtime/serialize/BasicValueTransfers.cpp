/*
 * Carries a ColorRGBA32 through the back ends as one 32-bit number whose memory image is the
 * colour's four bytes. The direct forms pass that number straight through, while the swapped and
 * tolerant reads reverse it where needed to undo the reader's byte swap.
 */
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
uint32_t PackColor(const ColorRGBA32& color)
{
    uint32_t packed;
    std::memcpy(&packed, &color, sizeof(packed));
    return packed;
}

void UnpackColor(uint32_t packed, ColorRGBA32& color)
{
    std::memcpy(static_cast<void*>(&color), &packed, sizeof(packed));
}
} // namespace

void TransferValue(TypeTreeBuilder& transfer, ColorRGBA32& value)
{
    transfer.SetFieldVersion(2);
    transfer.BeginField("rgba", kTypeNameUnsignedInt, &value, kMetaFlagMember);
    transfer.SetCurrentByteSize(4);
    transfer.EndField();
}

void TransferValue(DirectBinaryRead& transfer, ColorRGBA32& value)
{
    UnpackColor(transfer.ReadUInt32(), value);
}

// The value comes back swapped; reversing it once more restores the stored
// byte order, which is r, g, b, a in either byte order.
void TransferValue(SwappedBinaryRead& transfer, ColorRGBA32& value)
{
    // On a little-endian machine, stored bytes 01 02 03 04 come back as 0x01020304; the reversal
    // gives 0x04030201, which lies in memory as 01 02 03 04 again.
    UnpackColor(__builtin_bswap32(transfer.ReadUInt32()), value);
}

void TransferValue(DirectBinaryWrite& transfer, ColorRGBA32& value)
{
    transfer.WriteUInt32(PackColor(value));
}

void TransferValue(TolerantBinaryRead& transfer, ColorRGBA32& value)
{
    transfer.SetExpectedVersion(2);
    BasicTypeConverter converter = nullptr;
    const int32_t result = transfer.BeginField("rgba", kTypeNameUnsignedInt, &converter, kTolerantLeafField);
    if (result == 0)
        return;
    uint32_t packed = PackColor(value);
    bool read = false;
    if (result > 0)
    {
        packed = transfer.ReadUInt32At(transfer.GetCurrentPosition());
        read = true;
    }
    else if (converter != nullptr)
    {
        converter(&packed, transfer);
        read = true;
    }
    // Also reached without a read, when result is negative and converter stayed null: the field is
    // still closed, and value keeps its colour.
    transfer.EndField();
    if (read)
        UnpackColor(transfer.NeedsSwap() ? __builtin_bswap32(packed) : packed, value);
}
