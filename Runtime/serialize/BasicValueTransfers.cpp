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
    transfer.EndField();
    if (read)
        UnpackColor(transfer.NeedsSwap() ? __builtin_bswap32(packed) : packed, value);
}

void TransferPPtrValue(TypeTreeBuilder& transfer, InstanceID& instanceID)
{
    transfer.BeginField("m_FileID", kTypeNameInt, &instanceID, kMetaFlagMember);
    transfer.SetCurrentByteSize(4);
    transfer.EndField();
    transfer.BeginField("m_PathID", kTypeNameSInt64, nullptr, kMetaFlagMember);
    transfer.SetCurrentByteSize(8);
    transfer.EndField();
}

namespace
{
template <typename TRead>
void ReadPPtr(TRead& transfer, InstanceID& instanceID)
{
    LocalObjectRef localRef;
    localRef.m_FileID = static_cast<int32_t>(transfer.ReadUInt32());
    localRef.m_PathID = static_cast<int64_t>(transfer.ReadUInt64());
    if (transfer.HasOption(kTransferLocalReferences))
        LocalRefToInstanceID(localRef, instanceID);
    else
        instanceID = localRef.m_FileID;
}
} // namespace

void TransferPPtrValue(DirectBinaryRead& transfer, InstanceID& instanceID)
{
    ReadPPtr(transfer, instanceID);
}

void TransferPPtrValue(SwappedBinaryRead& transfer, InstanceID& instanceID)
{
    ReadPPtr(transfer, instanceID);
}

void TransferPPtrValue(DirectBinaryWrite& transfer, InstanceID& instanceID)
{
    LocalObjectRef localRef;
    if (transfer.HasOption(kTransferLocalReferences))
        InstanceIDToLocalRef(instanceID, localRef);
    else
        localRef.m_FileID = instanceID;
    transfer.WriteUInt32(static_cast<uint32_t>(localRef.m_FileID));
    transfer.WriteUInt64(static_cast<uint64_t>(localRef.m_PathID));
}

void TransferPPtrValue(TolerantBinaryRead& transfer, InstanceID& instanceID)
{
    const bool local = transfer.HasOption(kTransferLocalReferences);
    LocalObjectRef localRef;
    // Without file-local references the file ID is the instance ID itself, so
    // an absent "m_FileID" leaves the reference as it was.
    if (!local)
        localRef.m_FileID = instanceID;
    TransferField(transfer, "m_FileID", localRef.m_FileID);
    TransferField(transfer, "m_PathID", localRef.m_PathID);
    if (local)
        LocalRefToInstanceID(localRef, instanceID);
    else
        instanceID = localRef.m_FileID;
}
