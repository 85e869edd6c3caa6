#pragma once
// The stored form of PPtr<T>, in every back end:
//
// | Type    | Stored name | Ver | Fields                                    |
// | PPtr<T> | "PPtr<T>"   | 1   | "m_FileID" int, "m_PathID" SInt64, meta 1 |
//
// A PPtr is stored as a LocalObjectRef converted through the persistent
// manager under kTransferLocalReferences; otherwise as the instance ID and a
// zero path ID. The conversion needs the object model, which is why these
// forms live here and not with the other basic values of the transfer core.
#include <cstdio>
#include <type_traits>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/TransferField.h"

class JsonReadTransfer;
class JsonWriteTransfer;

// "PPtr<ClassName>" of the target class, built once per class. The main and
// loading threads transfer at once, so the text is a function-local static whose
// construction the language serialises: no caller sees it half written.
template <typename T>
const char* PPtrTypeName()
{
    struct Name
    {
        char text[96];
        Name() { std::snprintf(text, sizeof(text), "PPtr<%s>", T::GetClassRecord().m_ClassName); }
    };
    static const Name s_Name;
    return s_Name.text;
}

template <typename T>
struct SerializeTraits<PPtr<T>>
{
    static const char* TypeName() { return PPtrTypeName<T>(); }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12; // m_FileID, m_PathID
};

// The instance-ID forms behind every PPtr<T>.
void TransferPPtrValue(TypeTreeBuilder& transfer, InstanceID& instanceID);
void TransferPPtrValue(DirectBinaryRead& transfer, InstanceID& instanceID);
void TransferPPtrValue(SwappedBinaryRead& transfer, InstanceID& instanceID);
void TransferPPtrValue(DirectBinaryWrite& transfer, InstanceID& instanceID);
void TransferPPtrValue(TolerantBinaryRead& transfer, InstanceID& instanceID);
// "m_FileID" and "m_PathID": the file-local reference under option bit 0,
// else the instance ID and 0.
void TransferPPtrValue(JsonWriteTransfer& transfer, InstanceID& instanceID);
void TransferPPtrValue(JsonReadTransfer& transfer, InstanceID& instanceID);
inline void TransferPPtrValue(IDRemapTransfer& transfer, InstanceID& instanceID)
{
    transfer.RemapInstanceID(instanceID);
}

// A PPtr is standard-layout with the instance ID as its only member, so the ID
// is reached in place (the type tree then records the field's own offset).
template <typename TTransfer, typename T>
void TransferValue(TTransfer& transfer, PPtr<T>& value)
{
    static_assert(sizeof(PPtr<T>) == sizeof(InstanceID) && std::is_standard_layout_v<PPtr<T>>, "ID only");
    TransferPPtrValue(transfer, *reinterpret_cast<InstanceID*>(&value));
}
