#pragma once
// What the JSON reader's fuzz target reads and its seeds are written from:
// the shared fuzz record (strings, arrays, nested structures, curves,
// gradients) and the values whose JSON form is special: versioned masks and
// rectangles, byte colours, a matrix, 64-bit integers plain and hexadecimal,
// bytes as booleans, a reference, a field skipped under option 2, and arrays
// of arrays.
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Tools/fuzz/FuzzSupport.h"

struct FuzzJsonRecord
{
    FuzzRecord record;
    BitField mask;
    Rectf rect;
    ColorRGBA32 packed;
    ColorRGBAf tint;
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f matrix;
    AABB bounds;
    int64_t signedId = 0;
    uint64_t hexId = 0;
    uint8_t toggle = 0;
    int8_t small = 0;
    uint32_t skipped = 0;
    PPtr<Object> target;
    dynamic_array<dynamic_array<int32_t>> grid;
    dynamic_array<BitField> masks;
    dynamic_array<Gradient> gradients;
};

VELTO_STRUCT_SERIALIZE_TRAITS(FuzzJsonRecord, "FuzzJsonRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzJsonRecord& value)
{
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "m_Record", value.record);
    TransferField(transfer, "m_Mask", value.mask);
    TransferField(transfer, "m_Rect", value.rect);
    TransferField(transfer, "m_Packed", value.packed);
    TransferField(transfer, "m_Tint", value.tint);
    TransferField(transfer, "m_Rotation", value.rotation);
    TransferField(transfer, "m_Matrix", value.matrix);
    TransferField(transfer, "m_Bounds", value.bounds);
    TransferField(transfer, "m_SignedId", value.signedId);
    TransferField(transfer, "m_HexId", value.hexId, kMetaFlagHexInteger);
    TransferField(transfer, "m_Toggle", value.toggle, kMetaFlagTreatByteAsBool);
    TransferField(transfer, "m_Small", value.small);
    TransferField(transfer, "m_Skipped", value.skipped, kMetaFlagSkippedByOption);
    TransferField(transfer, "m_Target", value.target);
    TransferField(transfer, "m_Grid", value.grid);
    TransferField(transfer, "m_Masks", value.masks);
    TransferField(transfer, "m_Gradients", value.gradients);
}

// A record with a little of everything, for the seed corpus.
inline void FillFuzzJsonRecord(FuzzJsonRecord& value, int variant)
{
    FillFuzzRecord(value.record, variant);
    value.mask = BitField(0x21u + static_cast<uint32_t>(variant));
    value.rect = Rectf(0.0f, 0.5f, 100.0f, 0.1f * static_cast<float>(variant));
    value.packed = ColorRGBA32(1, 128, 255, static_cast<uint8_t>(variant));
    value.tint = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    for (int i = 0; i < 16; ++i)
        value.matrix.m_Data[i] = static_cast<float>(i * (variant + 1));
    value.bounds.m_Center = Vector3f(1.0f, 2.0f, 3.0f);
    value.bounds.m_Extent = Vector3f(0.5f, 0.5f, 0.5f);
    value.signedId = variant == 0 ? -1 : INT64_C(-9223372036854775807) - 1;
    value.hexId = UINT64_C(0x0123456789abcdef) + static_cast<uint64_t>(variant);
    value.toggle = static_cast<uint8_t>(variant % 2);
    value.small = static_cast<int8_t>(-100 + variant);
    value.skipped = 7;
    for (int row = 0; row < 1 + variant; ++row)
    {
        dynamic_array<int32_t> cells;
        for (int column = 0; column < 3; ++column)
            cells.PushBack(row * 3 + column);
        value.grid.PushBack(cells);
    }
    value.masks.PushBack(BitField(32));
    value.gradients.PushBack(value.record.colors);
}
