#pragma once
// Fields that hold a plain pointer to another object (a component's game
// object, a transform's father and children) are stored as the PPtr of their
// target: the writer takes the target's instance ID (0 for null), a reader
// resolves the read ID back to an object, and the remap pass hands the ID to
// its functor and, when it writes back, points the field at the new target.
//
// A read ID that names an object of another class, or nothing, gives null:
// the stored data is outside input and the field's type is a promise the
// rest of the engine relies on. The tolerant reader leaves the pointer as it
// was when the field is not stored.
#include <type_traits>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/TransferField.h"

// Whether the field just transferred was there to read: the tolerant reader
// leaves absent fields alone, the other back ends always transfer them.
template <typename TTransfer>
bool TransferReadLastField(TTransfer& transfer)
{
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        return transfer.DidReadLastField();
    else
        return (void)transfer, true;
}

// The object a read reference names: file-local references read on the
// loading thread may name objects that are still being loaded.
template <typename T, typename TTransfer>
T* ResolveReadReference(TTransfer& transfer, InstanceID instanceID)
{
    bool duringLoad = false;
    if constexpr (kTransferReadsValues<TTransfer>)
        duringLoad = transfer.HasOption(kTransferLocalReferences) && transfer.HasOption(kTransferLoadingThread);
    return ObjectCast<T>(ResolveInstanceIDDuringLoad(instanceID, duringLoad));
}

// Where a stored reference may lead. A transform's father and children always
// live in the transform's own file; a reference out of it is damage, and the
// pointer would outlive the other file's objects when that file is unloaded.
enum class StoredReferenceScope
{
    kAnyFile,
    kOwnFile,
};

// Whether a reference read from a file leaves the file it was read from when
// the field's scope forbids that: it is then read as null.
template <typename TTransfer>
bool LeavesItsFile(TTransfer& transfer, InstanceID instanceID, StoredReferenceScope scope)
{
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        return scope == StoredReferenceScope::kOwnFile && transfer.HasOption(kTransferLocalReferences) &&
               IsOfOtherFileThanRead(instanceID);
    }
    else
    {
        return (void)transfer, (void)instanceID, (void)scope, false;
    }
}

// True when the read dropped a reference that left its file (the pointer is
// then null).
template <typename TTransfer, typename T>
bool TransferObjectPointer(TTransfer& transfer, const char* name, T*& pointer, FieldMetaFlags metaFlags,
                           StoredReferenceScope scope = StoredReferenceScope::kAnyFile)
{
    PPtr<T> reference(pointer);
    TransferField(transfer, name, reference, metaFlags);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (!transfer.DidReadLastField())
            return false;
    }
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        if (LeavesItsFile(transfer, reference.GetInstanceID(), scope))
        {
            pointer = nullptr;
            return true;
        }
        pointer = ResolveReadReference<T>(transfer, reference.GetInstanceID());
    }
    else if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        if (transfer.IsWriteBack())
            pointer = ResolveReadReference<T>(transfer, reference.GetInstanceID());
    }
    return false;
}

// A list of pointers as a "vector" of PPtr<T>. A read sizes the list to the
// stored count; entries that resolve to nothing, or leave the file against the
// scope, are null (the owner's consistency check deals with them).
template <typename TTransfer, typename T, size_t A>
void TransferObjectPointerArray(TTransfer& transfer, const char* name, dynamic_array<T*, A>& pointers,
                                FieldMetaFlags metaFlags, StoredReferenceScope scope = StoredReferenceScope::kAnyFile)
{
    dynamic_array<PPtr<T>> references(kMemTempAlloc);
    references.Reserve(pointers.size());
    for (T* pointer : pointers)
        references.PushBack(PPtr<T>(pointer));
    TransferField(transfer, name, references, metaFlags);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (!transfer.DidReadLastField())
            return;
    }
    bool store = kTransferReadsValues<TTransfer>;
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        store = transfer.IsWriteBack();
    if (!store)
        return;
    if constexpr (kTransferReadsValues<TTransfer>)
        ResizeArrayForRead(pointers, references.size(), transfer.GetMemoryLabel());
    const size_t count = pointers.size() < references.size() ? pointers.size() : references.size();
    for (size_t i = 0; i < count; ++i)
    {
        const InstanceID instanceID = references[i].GetInstanceID();
        pointers[i] =
            LeavesItsFile(transfer, instanceID, scope) ? nullptr : ResolveReadReference<T>(transfer, instanceID);
    }
}
