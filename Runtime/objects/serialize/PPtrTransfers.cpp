/*
 * Moves an object reference between memory and stored data as a pair of numbers, a file ID and a
 * path ID. Writers build the whole pair from the instance ID and then emit it; readers collect
 * both numbers before converting back, because the conversion needs the complete pair. The option
 * kTransferLocalReferences chooses between that conversion and the bare instance ID, so data has
 * to be read under the same setting it was written with. The type-tree overload moves no values
 * and only describes the layout.
 */
#include "Runtime/objects/serialize/PPtrTransfers.h"

#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

void TransferPPtrValue(TypeTreeBuilder& transfer, InstanceID& instanceID)
{
    // The file ID takes the address of the instance ID, so its offset inside the object can be
    // recorded.
    transfer.BeginField("m_FileID", kTypeNameInt, &instanceID, kMetaFlagMember);
    transfer.SetCurrentByteSize(4);
    transfer.EndField();
    // No member holds the path ID, hence the null address. The sizes 4 and 8 add up to the 12
    // bytes of kMinStoredSize.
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
    // Both numbers are consumed before this choice. Skipping the unused path ID would leave the
    // stream 8 bytes short for the next field.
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

void TransferPPtrValue(JsonWriteTransfer& transfer, InstanceID& instanceID)
{
    LocalObjectRef localRef;
    if (transfer.HasOption(kTransferLocalReferences))
        InstanceIDToLocalRef(instanceID, localRef);
    else
        localRef.m_FileID = instanceID;
    transfer.Transfer(localRef.m_FileID, "m_FileID", kMetaFlagMember);
    transfer.Transfer(localRef.m_PathID, "m_PathID", kMetaFlagMember);
}

void TransferPPtrValue(JsonReadTransfer& transfer, InstanceID& instanceID)
{
    if (transfer.HasOption(kTransferLocalReferences))
    {
        LocalObjectRef localRef;
        transfer.Transfer(localRef.m_FileID, "m_FileID", kMetaFlagMember);
        transfer.Transfer(localRef.m_PathID, "m_PathID", kMetaFlagMember);
        LocalRefToInstanceID(localRef, instanceID);
    }
    else
    {
        // The path ID has no use here and lands in a local that is dropped.
        int64_t pathID = 0;
        transfer.Transfer(instanceID, "m_FileID", kMetaFlagMember);
        transfer.Transfer(pathID, "m_PathID", kMetaFlagMember);
    }
}
