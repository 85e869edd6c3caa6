#pragma once
// Value arrays: the typed, flat store of animated and controller values
// (positions, rotations, scales, floats, ints, bools), and the constant that
// says for each value which typed array holds it, at which index and under
// which identifier. Both are blob records (Blob.h).
//
// Type codes with storage: 1 float, 3 int, 4 bool, 6 position, 7 quaternion,
// 8 scale, 9 trigger (a bool, sharing the bool array). 10 is the type of a
// fresh ValueConstant; 0, 2, 5 and every other code have no storage.
#include <cstdint>

#include "Runtime/animation/sorvik/Blob.h"
#include "Runtime/animation/sorvik/Xform.h"

namespace sorvik
{
enum class ValueType : uint32_t
{
    Float = 1,
    Int = 3,
    Bool = 4,
    Position = 6,
    Quaternion = 7,
    Scale = 8,
    Trigger = 9,
    Unset = 10,
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = static_cast<uint32_t>(ValueType::Unset);
    uint32_t m_Index = 0;
};
static_assert(sizeof(ValueConstant) == 12 && alignof(ValueConstant) == 4, "12-byte inline element");

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;
};

// Position and scale slots are float4-sized; only x, y and z are stored.
struct ValueArray
{
    BlobArray<float3> m_PositionValues;
    BlobArray<float4> m_QuaternionValues;
    BlobArray<float3> m_ScaleValues;
    BlobArray<float> m_FloatValues;
    BlobArray<int32_t> m_IntValues;
    BlobArray<bool> m_BoolValues;
};

// A constant of count values of one type: element i is {0, type, i}. Count 0
// gives an empty array. Null when the allocator is exhausted.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
// Frees the elements, then the header; null does nothing.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

// A value array for the constant, in one block of exactly the size it needs
// (header, then position, quaternion and scale slots 16-byte aligned, floats,
// ints and bools), so copying the block copies the array. Elements start as
// position (0, 0, 0, 0), quaternion (0, 0, 0, 1), scale (1, 1, 1, 0) and 0.
// Types without storage get no element. Null when the allocator is exhausted.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
// One Deallocate of the block; null does nothing.
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// Copies each of the six arrays, as many elements as both have.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ValueConstant& value)
{
    TransferField(transfer, "m_ID", value.m_ID);
    TransferField(transfer, "m_Type", value.m_Type);
    TransferField(transfer, "m_Index", value.m_Index);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ValueArrayConstant& constant)
{
    TransferField(transfer, "m_ValueArray", constant.m_ValueArray);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ValueArray& values)
{
    TransferField(transfer, "m_PositionValues", values.m_PositionValues);
    TransferField(transfer, "m_QuaternionValues", values.m_QuaternionValues);
    TransferField(transfer, "m_ScaleValues", values.m_ScaleValues);
    TransferField(transfer, "m_FloatValues", values.m_FloatValues);
    TransferField(transfer, "m_IntValues", values.m_IntValues);
    TransferField(transfer, "m_BoolValues", values.m_BoolValues);
    TransferAlign(transfer);
}
} // namespace sorvik

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ValueConstant, "ValueConstant", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ValueArrayConstant, "ValueArrayConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ValueArray, "ValueArray", 24)
