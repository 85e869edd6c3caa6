/*
 * Moves object state through byte arrays and gathers the objects reachable from a given one. A
 * copy checks that the types agree, writes the source into a temporary array, reads that into the
 * destination and then runs the destination's load steps. The reference walk recurses between
 * IDCollectorFunctor and the remap transfer, with the caller's set serving both as the result and
 * as the record of visited objects.
 */
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
const char kTypesDoNotMatch[] = "Source and Destination Types do not match";
} // namespace

bool WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& bytes, TransferOptions options)
{
    bytes.Clear();
    bytes.ShrinkToFit();
    MemoryCacheWriter writer(bytes);
    DirectBinaryWrite transfer(options);
    transfer.GetCursor().Init(writer);
    object.Transfer(transfer);
    // Taken before Finish ends the writing; afterwards the array must hold exactly this many
    // bytes.
    const uint64_t end = transfer.GetCursor().GetPosition();
    const bool finished = transfer.GetCursor().Finish();
    if (!finished || end != bytes.size())
    {
        EngineLog("Error while writing serialized data.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return false;
    }
    return true;
}

bool ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& bytes, TransferOptions options)
{
    MemoryCacheReader reader(bytes);
    DirectBinaryRead transfer(options, object.GetMemoryLabel());
    transfer.GetCursor().Init(reader, 0, bytes.size());
    object.Transfer(transfer);
    const uint64_t end = transfer.GetCursor().Finish();
    // Stopping short of the end is accepted. The fields have already been transferred by now, so a
    // failed read can leave the object partly changed.
    if (static_cast<uint32_t>(end) > bytes.size() || end > bytes.size() || transfer.HasFailed())
    {
        EngineLog("Error while reading serialized data.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return false;
    }
    return true;
}

bool CopyObjectFields(Object& source, Object& destination)
{
    if (source.GetClassInfo() != destination.GetClassInfo())
    {
        EngineLog(kTypesDoNotMatch, 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return false;
    }
    // With a variable layout, two objects of one class can still differ in their fields. The trees
    // are built with the same option as the copy, so skipped owner references do not count as a
    // difference.
    if (source.HasVariableLayout())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        BuildObjectTypeTree(source, sourceTree, kTransferSkipOwnerReferences);
        BuildObjectTypeTree(destination, destinationTree, kTransferSkipOwnerReferences);
        if (!TypeTreeEntriesEqual(sourceTree.Root(), destinationTree.Root()))
        {
            EngineLog(kTypesDoNotMatch, 0, __FILE__, __LINE__, kLogModeErrorNoObject);
            return false;
        }
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bool ok = WriteObjectToMemory(source, bytes, kTransferSkipOwnerReferences);
    // The call stands left of && so that it runs whatever the write returned; the result is true
    // only if both succeeded.
    ok = ReadObjectFromMemory(destination, bytes, kTransferSkipOwnerReferences) && ok;
    destination.CheckConsistency();
    destination.OnLoaded(0);
    return ok;
}

InstanceID IDCollectorFunctor::GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags)
{
    // Other references are passed back unchanged and neither collected nor followed.
    if ((metaFlags & kMetaFlagStrongReference) == 0)
        return instanceID;
    Object* object = ResolveInstanceID(instanceID);
    // Inserting before the walk ends cycles: with A and B referring to each other, the second
    // visit to A finds it in the set and stops. IDs that resolve to no object are not added.
    if (object != nullptr && m_InstanceIDs.insert(instanceID).second)
    {
        IDRemapTransfer transfer(kTransferNoOptions, false);
        transfer.SetGenerateIDFunctor(this);
        object->Transfer(transfer);
    }
    return instanceID;
}

void CollectReferencedInstanceIDs(Object& object, std::set<InstanceID>& instanceIDs)
{
    // Passing the strong flag makes the starting object go through the same path, so it is
    // collected too.
    IDCollectorFunctor functor(instanceIDs);
    functor.GenerateInstanceID(object.GetInstanceID(), kMetaFlagStrongReference);
}
