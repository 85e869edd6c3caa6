#pragma once
// The stored forms of the light-probe records, in every transfer back end:
//
// | Type                 | Fields                                                          |
// | SphericalHarmonicsL2 | "sh[ 0]" .. "sh[ 9]", "sh[10]" .. "sh[26]" float, index order   |
// | Tetrahedron          | "i0" .. "i3", "j0" .. "j3" int, "f0" .. "f11" float               |
// | ProbeSetIndex        | "m_Hash" Hash128, "m_Offset" int, "m_Size" int                  |
//
// A tolerant read fills only the fields it finds; the others keep their value.
#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TransferField.h"

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SphericalHarmonicsL2, "SphericalHarmonicsL2", 108)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ProbeTetrahedron, "Tetrahedron", 80)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ProbeSetIndex, "ProbeSetIndex", 24)

// "sh[ 0]" .. "sh[26]": a blank before single digits.
const char* const* SphericalHarmonicsFieldNames();

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SphericalHarmonicsL2& value)
{
    const char* const* names = SphericalHarmonicsFieldNames();
    for (int i = 0; i < 3 * SphericalHarmonicsL2::kCoefficientCount; ++i)
        TransferField(transfer, names[i], value.m_Coefficients[i]);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ProbeTetrahedron& value)
{
    static const char* const kIndexNames[4] = {"i0", "i1", "i2", "i3"};
    static const char* const kNeighbourNames[4] = {"j0", "j1", "j2", "j3"};
    static const char* const kCoefficientNames[12] = {"f0", "f1", "f2", "f3", "f4",  "f5",
                                                      "f6", "f7", "f8", "f9", "f10", "f11"};
    for (int i = 0; i < 4; ++i)
        TransferField(transfer, kIndexNames[i], value.indices[i]);
    for (int i = 0; i < 4; ++i)
        TransferField(transfer, kNeighbourNames[i], value.neighbours[i]);
    for (int i = 0; i < 12; ++i)
        TransferField(transfer, kCoefficientNames[i], value.coefficients[i]);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ProbeSetIndex& value)
{
    TransferField(transfer, "m_Hash", value.m_Hash);
    TransferField(transfer, "m_Offset", value.m_Offset);
    TransferField(transfer, "m_Size", value.m_Size);
}
