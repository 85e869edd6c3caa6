#pragma once
// A VeltoPropertySheet as a field of a record ("m_SavedProperties").
#include "Runtime/serialize/TransferField.h"
#include "Runtime/shaders/VeltoPropertySheet.h"

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(VeltoPropertySheet, "VeltoPropertySheet", 12)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, VeltoPropertySheet& sheet)
{
    sheet.Transfer(transfer);
}
