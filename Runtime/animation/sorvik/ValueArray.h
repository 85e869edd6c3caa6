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
// A value array with as many elements of each kind as source, holding its
// values: what CreateValueArray and ValueArrayCopy give for source's
// constant, without walking the constant. Null when the allocator is
// exhausted.
ValueArray* CloneValueArray(const ValueArray& source, memory::Allocator& allocator);
// One Deallocate of the block; null does nothing.
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// Copies each of the six arrays, as many elements as both have.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);

// Which values a value array has written: one byte (0 or 1) per position,
// quaternion, scale, float and int, at the value's index. Bools and triggers
// have no entry. The five arrays lie in one byte buffer.
struct ValueArrayMask
{
    BlobArray<uint8_t> m_PositionValues;
    BlobArray<uint8_t> m_QuaternionValues;
    BlobArray<uint8_t> m_ScaleValues;
    BlobArray<uint8_t> m_FloatValues;
    BlobArray<uint8_t> m_IntValues;
};

// The weights that reached each value while mixing: a sum for positions,
// quaternions, scales and floats, the largest single weight for ints. Ints come
// before floats here; the buffer holds positions, quaternions, scales, floats,
// ints.
struct ValueArrayWeight
{
    BlobArray<float> m_PositionValues;
    BlobArray<float> m_QuaternionValues;
    BlobArray<float> m_ScaleValues;
    BlobArray<float> m_IntValues;
    BlobArray<float> m_FloatValues;
};

// ---- Well-known value names ----------------------------------------------------
// 103 names ("T", "Q", "S", … "DynamicCurve") whose CRC-32 serves as value ID.
constexpr uint32_t kValueNameCount = 103;
struct ValueNameEntry
{
    uint32_t hash;
    const char* name;
};
// The table, built once on the first call (thread-safe).
const ValueNameEntry* ValueNameTable();
// The hash of entry index; 0 for an index past the table.
uint32_t GetValueNameHash(uint32_t index);
// The position of the first element whose ID is id; -1 for a null or empty
// constant or an absent ID.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// A new constant holding the first count elements of source (count is capped
// at the source's count). Null when the allocator is exhausted.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator);

// ---- Masks and weights -----------------------------------------------------------
// All entries 0; null when the allocator is exhausted. Destroy accepts null.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value);
void ClearValueArrayMask(ValueArrayMask& mask);
// Per array, the destination's count of entries (capped at the source's).
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
// A mask's entry counts by kind: positions, quaternions, scales, floats, ints.
struct ValueArrayMaskCounts
{
    uint32_t counts[5] = {};
};
ValueArrayMaskCounts CountValueArrayMask(const ValueArrayMask& mask);
// Every entry set (an empty mask too). Mask entries are 0 or 1, so an AND
// with such a mask changes nothing in a mask within its counts.
bool IsValueArrayMaskFull(const ValueArrayMask& mask);
// Each of the mask's arrays holds at most the counts' entries of its kind.
bool ValueArrayMaskWithin(const ValueArrayMask& mask, const ValueArrayMaskCounts& counts);
void InvertValueArrayMask(ValueArrayMask& mask);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator);

// ---- Value operations (no allocation) -------------------------------------------
// The arrays passed together must be made from compatible constants; indices
// past an array's count are skipped rather than trusted.

// Visits each destination element i: j = map[i]; copies source element j's value
// to destination element i's unless j is -1 (or outside the source) or the
// types differ.
void ValueArrayCopyByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                    const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                    const int32_t* map);
// The same visiting every source element i, map[i] naming the destination.
void ValueArrayCopyBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                               const ValueArrayConstant& destinationConstant, ValueArray& destination,
                               const int32_t* map);
// Destination element i = source element i where the mask is set, for the five
// masked kinds; bools untouched.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// The same where the mask is clear: what InvertValueArrayMask, then
// ValueArrayMaskedCopy, then InvertValueArrayMask again copy, without
// turning the mask round twice.
void ValueArrayUnmaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

// A mix: ClearValueArrayMask(written), create weights, one Accumulate per input
// of weight > 0, then Finish.
void ValueArrayBlendAccumulate(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& written,
                               const ValueArray& input, const ValueArrayMask& inputMask, float weight);
// Fills the weight missing to 1 from the defaults (when given), never divides;
// normalises every written quaternion.
void ValueArrayBlendFinish(ValueArray& output, const ValueArrayMask& written, const ValueArrayWeight& weights,
                           const ValueArray* defaults);
// One layer onto output: prev is base where untouched is set, else output;
// afterwards untouched is clear for every value the input carried.
void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask,
                          bool additive, ValueArray& output, ValueArrayMask& untouched, float weight);
// values = values relative to reference (quaternions conj(ref) ⊗ value).
void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// output += weight × (a − b) (quaternions output ⊗ weighted(conj(b) ⊗ a)).
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask,
                             float weight);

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
