#pragma once
// The stored reference to a physics material ("PPtr<PhysicMaterial>"), kept
// as an instance ID (colliders and the physics manager resolve it when they
// use it) and travelling in the stored PPtr form.
#include "Runtime/objects/serialize/ObjectTransfer.h"

struct PhysicMaterialReference
{
    InstanceID instanceID = 0;
};

template <>
struct SerializeTraits<PhysicMaterialReference>
{
    static const char* TypeName() { return "PPtr<PhysicMaterial>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PhysicMaterialReference& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}
