/*
 * Builds, copies and frees arrays of animation values that a list of typed entries describes.
 * CountValueKinds tallies those entries by type, and the tallies size both the value block and the
 * mask and weight records, so the three stay parallel when made from the same constant. An entry
 * names its type and its slot within that type's array, which lets the map copies move values
 * between differently laid out arrays. Masks hold one byte per value and steer the masked copies;
 * bool values take no part in masks or weights. Memory comes from the caller's allocator and must
 * go back to the same one through the matching destroy function. A name table, hashed on first
 * use, sits beside this.
 */
#include "Runtime/animation/sorvik/ValueArray.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/core/Hashing/Crc32.h"

namespace sorvik
{
namespace
{
// Tallies per storage array rather than per value type. They are 64 bits wide so that the byte
// sizes computed from them can't wrap, as the array sizes behind them have 32 bits.
struct ValueArrayKindCounts
{
    uint64_t positions = 0;
    uint64_t quaternions = 0;
    uint64_t scales = 0;
    uint64_t floats = 0;
    uint64_t ints = 0;
    uint64_t bools = 0;
};

// Goes by type alone and ignores m_Index, so it gives the right capacity when a constant numbers
// its slots densely from 0 within each kind. Entries typed Float, Bool, Trigger, Float yield
// floats = 2 and bools = 2.
ValueArrayKindCounts CountValueKinds(const ValueArrayConstant& constant)
{
    ValueArrayKindCounts counts;
    for (const ValueConstant& value : constant.m_ValueArray)
    {
        switch (static_cast<ValueType>(value.m_Type))
        {
        case ValueType::Position:
            ++counts.positions;
            break;
        case ValueType::Quaternion:
            ++counts.quaternions;
            break;
        case ValueType::Scale:
            ++counts.scales;
            break;
        case ValueType::Float:
            ++counts.floats;
            break;
        case ValueType::Int:
            ++counts.ints;
            break;
        case ValueType::Bool:
        // Triggers are stored among the bools, so both types draw slots from one shared numbering.
        case ValueType::Trigger:
            ++counts.bools;
            break;
        // An entry of another type, such as Unset, gets no storage.
        default:
            break;
        }
    }
    return counts;
}

// Points the array at count elements carved from the block (none for 0) and
// fills them with value.
template <typename T>
void CarveValueArrayElements(BlobArray<T>& array, uint64_t count, memory::InPlaceAllocator& carver, const T& value)
{
    // Set first so that a kind without elements reads as empty, with a null pointer.
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return;
    // The result is used unchecked: the carver must still have room for these elements, which the
    // caller ensures by sizing the block from the same counts.
    auto* elements = static_cast<T*>(carver.Allocate(static_cast<size_t>(count) * sizeof(T), alignof(T)));
    for (uint64_t i = 0; i < count; ++i)
        new (elements + i) T(value);
    array.m_Data.Set(elements);
    array.m_Count = static_cast<uint32_t>(count);
}

// Copies the shared prefix as raw bytes. With 5 source and 3 destination elements 3 are copied;
// the other way round the last 2 destination elements keep their values. T must be trivially
// copyable, and the two storages must not overlap.
template <typename T>
void CopyValueArrayElements(const BlobArray<T>& source, BlobArray<T>& destination)
{
    const uint32_t count = std::min(source.size(), destination.size());
    if (count > 0)
        std::memcpy(static_cast<void*>(destination.data()), source.data(), count * sizeof(T));
}
} // namespace

// Makes a list of count entries that share one type, with id 0. The constant and its entry array
// are two allocations, which DestroyValueArrayConstant returns separately. Returns null if either
// fails.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (memory == nullptr)
        return nullptr;
    auto* constant = new (memory) ValueArrayConstant();
    if (!constant->m_ValueArray.Resize(count, allocator))
    {
        // The constant already exists when its entry array can't be allocated, so it is given back
        // here or it would leak.
        allocator.Deallocate(constant);
        return nullptr;
    }
    // With a single type, the running number is also the slot within that type's array: three
    // Float entries get slots 0, 1 and 2.
    for (uint32_t i = 0; i < count; ++i)
        constant->m_ValueArray[i] = {0, type, i};
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first, because the pointer to them lives inside the constant.
    if (constant->m_ValueArray.data() != nullptr)
        allocator.Deallocate(constant->m_ValueArray.data());
    allocator.Deallocate(constant);
}

namespace
{
// The block of a value array with these counts, its elements at their
// starting values.
ValueArray* CreateValueArrayOfCounts(const ValueArrayKindCounts& counts, memory::Allocator& allocator)
{
    // Elements are carved straight after the header. A header size that is no multiple of 16 would
    // call for padding the size formula below doesn't count.
    static_assert(sizeof(ValueArray) % 16 == 0, "the slots follow the header without a gap");
    // Kinds are laid out by falling element size (16, 4, then 1 byte), so no padding arises
    // between them and the plain sum is exact. With 2 positions, 1 quaternion, 3 floats and 5
    // bools the elements take 48 + 12 + 5 = 65 bytes after the header. A new kind has to be added
    // both here and to the carving below, in size order.
    const uint64_t size = sizeof(ValueArray) + 16 * (counts.positions + counts.quaternions + counts.scales) +
                          4 * (counts.floats + counts.ints) + counts.bools;
    // Checked in 64 bits before the cast to size_t, which could cut the size short where size_t
    // has 32 bits.
    if (size > SIZE_MAX / 2)
        return nullptr;
    void* block = allocator.Allocate(static_cast<size_t>(size), 64);
    if (block == nullptr)
        return nullptr;
    memory::InPlaceAllocator carver(block, static_cast<size_t>(size));
    // The header is the first thing carved, so it sits at the start of the block and its address
    // can later be passed to Deallocate for the whole block.
    auto* values = new (carver.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    CarveValueArrayElements(values->m_PositionValues, counts.positions, carver, float3{0.0f, 0.0f, 0.0f, 0.0f});
    // The starting value is the identity rotation, w = 1, as the scales below start at 1; an
    // all-zero quaternion would be no rotation at all.
    CarveValueArrayElements(values->m_QuaternionValues, counts.quaternions, carver, float4{0.0f, 0.0f, 0.0f, 1.0f});
    CarveValueArrayElements(values->m_ScaleValues, counts.scales, carver, float3{1.0f, 1.0f, 1.0f, 0.0f});
    CarveValueArrayElements(values->m_FloatValues, counts.floats, carver, 0.0f);
    CarveValueArrayElements(values->m_IntValues, counts.ints, carver, int32_t(0));
    CarveValueArrayElements(values->m_BoolValues, counts.bools, carver, false);
    return values;
}
} // namespace

ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateValueArrayOfCounts(CountValueKinds(constant), allocator);
}

// Takes its sizes from the source arrays themselves, so no constant is needed. As the new arrays
// have the same lengths, the copy covers each element, bools included. Returns null if the block
// can't be allocated.
ValueArray* CloneValueArray(const ValueArray& source, memory::Allocator& allocator)
{
    ValueArrayKindCounts counts;
    counts.positions = source.m_PositionValues.size();
    counts.quaternions = source.m_QuaternionValues.size();
    counts.scales = source.m_ScaleValues.size();
    counts.floats = source.m_FloatValues.size();
    counts.ints = source.m_IntValues.size();
    counts.bools = source.m_BoolValues.size();
    ValueArray* values = CreateValueArrayOfCounts(counts, allocator);
    if (values != nullptr)
        ValueArrayCopy(source, *values);
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    // One call frees everything, since the elements live in the same block as the header.
    if (values != nullptr)
        allocator.Deallocate(values);
}

// Kinds are copied independently, each up to the shorter length, and by slot number. Values with
// the same meaning must therefore share a slot in both arrays; for different layouts use the map
// copies.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyValueArrayElements(source.m_PositionValues, destination.m_PositionValues);
    CopyValueArrayElements(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyValueArrayElements(source.m_ScaleValues, destination.m_ScaleValues);
    CopyValueArrayElements(source.m_FloatValues, destination.m_FloatValues);
    CopyValueArrayElements(source.m_IntValues, destination.m_IntValues);
    CopyValueArrayElements(source.m_BoolValues, destination.m_BoolValues);
}
namespace
{
// A name's position is the index that GetValueNameHash takes, so inserting or reordering names
// shifts the ones after it. The bound is kValueNameCount: with fewer strings than that, the
// remaining pointers would be null and the strlen in the table's constructor would fail on them.
const char* const kValueNames[kValueNameCount] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};

// Pairs each name with the CRC-32 of its characters, leaving out the terminating zero. The entries
// point at the string literals, so the texts need no freeing.
struct ValueNameTableStorage
{
    ValueNameTableStorage()
    {
        for (uint32_t k = 0; k < kValueNameCount; ++k)
            entries[k] = {Crc32End(Crc32Update(Crc32Begin(), kValueNames[k], std::strlen(kValueNames[k]))),
                          kValueNames[k]};
    }
    ValueNameEntry entries[kValueNameCount] = {};
};

// Carves the five arrays of a mask or weight record out of one buffer, in the
// buffer order given (the record's field order may differ).
template <typename T, size_t N>
bool CarveKindArrays(BlobArray<T>* (&arrays)[N], const uint64_t (&counts)[N], memory::Allocator& allocator)
{
    uint64_t total = 0;
    for (uint64_t count : counts)
        total += count;
    for (BlobArray<T>* array : arrays)
    {
        array->m_Count = 0;
        array->m_Data.Set(nullptr);
    }
    // Nothing to store counts as success, without an allocation.
    if (total == 0)
        return true;
    if (total * sizeof(T) > SIZE_MAX / 2)
        return false;
    T* buffer = static_cast<T*>(allocator.Allocate(static_cast<size_t>(total * sizeof(T)), alignof(T)));
    if (buffer == nullptr)
        return false;
    std::memset(static_cast<void*>(buffer), 0, static_cast<size_t>(total * sizeof(T)));
    for (size_t k = 0; k < N; ++k)
    {
        // An empty array must keep its null pointer: KindArraysBuffer takes the first non-null one
        // as the start of the buffer.
        if (counts[k] == 0)
            continue;
        arrays[k]->m_Data.Set(buffer);
        arrays[k]->m_Count = static_cast<uint32_t>(counts[k]);
        buffer += counts[k];
    }
    return true;
}

// The buffer's start: the first non-empty array in buffer order.
template <typename T, size_t N>
T* KindArraysBuffer(BlobArray<T>* const (&arrays)[N])
{
    for (BlobArray<T>* array : arrays)
        if (array->data() != nullptr)
            return array->data();
    return nullptr;
}

template <typename T>
bool MapIndexFits(const BlobArray<T>& array, uint32_t index)
{
    return index < array.size();
}

// Copies one value between two arrays by the elements' types and indices.
void CopyMappedValue(const ValueConstant& from, const ValueArray& source, const ValueConstant& to,
                     ValueArray& destination)
{
    if (from.m_Type != to.m_Type)
        return;
    const uint32_t i = from.m_Index;
    const uint32_t j = to.m_Index;
    switch (static_cast<ValueType>(from.m_Type))
    {
    case ValueType::Float:
        if (MapIndexFits(source.m_FloatValues, i) && MapIndexFits(destination.m_FloatValues, j))
            destination.m_FloatValues[j] = source.m_FloatValues[i];
        break;
    case ValueType::Int:
        if (MapIndexFits(source.m_IntValues, i) && MapIndexFits(destination.m_IntValues, j))
            destination.m_IntValues[j] = source.m_IntValues[i];
        break;
    case ValueType::Bool:
    case ValueType::Trigger:
        if (MapIndexFits(source.m_BoolValues, i) && MapIndexFits(destination.m_BoolValues, j))
            destination.m_BoolValues[j] = source.m_BoolValues[i];
        break;
    case ValueType::Position:
        if (MapIndexFits(source.m_PositionValues, i) && MapIndexFits(destination.m_PositionValues, j))
            destination.m_PositionValues[j] = source.m_PositionValues[i];
        break;
    case ValueType::Quaternion:
        if (MapIndexFits(source.m_QuaternionValues, i) && MapIndexFits(destination.m_QuaternionValues, j))
            destination.m_QuaternionValues[j] = source.m_QuaternionValues[i];
        break;
    case ValueType::Scale:
        if (MapIndexFits(source.m_ScaleValues, i) && MapIndexFits(destination.m_ScaleValues, j))
            destination.m_ScaleValues[j] = source.m_ScaleValues[i];
        break;
    default:
        break;
    }
}

// 1 in each byte of the word that has any bit set, else 0: the shifts fold a
// byte's eight bits into its lowest one, and what the shifts bring down from
// the byte above lands only in bits the last step masks off.
uint64_t AnyBitPerByte(uint64_t word)
{
    word |= word >> 4;
    word |= word >> 2;
    word |= word >> 1;
    return word & 0x0101010101010101ull;
}

// Copies the elements whose mask entry is set (or, with Unset, clear).
template <bool Unset, typename T>
void MaskedCopyKind(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<uint8_t>& mask)
{
    const uint32_t count = std::min({source.size(), destination.size(), mask.size()});
    // The arrays' bases once: through a byte store the compiler would have to
    // read each offset again.
    const T* from = source.data();
    T* to = destination.data();
    const uint8_t* use = mask.data();
    for (uint32_t i = 0; i < count; ++i)
        if ((use[i] == 0) == Unset)
            to[i] = from[i];
}

// Bool values are left out, so the destination keeps its own in both variants.
template <bool Unset>
void MaskedCopyKinds(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopyKind<Unset>(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    MaskedCopyKind<Unset>(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    MaskedCopyKind<Unset>(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
    MaskedCopyKind<Unset>(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    MaskedCopyKind<Unset>(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
}
} // namespace

const ValueNameEntry* ValueNameTable()
{
    // Built on the first call and shared from then on; the language makes initialization of a
    // local static thread-safe.
    static const ValueNameTableStorage s_Table;
    return s_Table.entries;
}

// An index outside the table gives 0 instead of reading past its end.
uint32_t GetValueNameHash(uint32_t index)
{
    return index < kValueNameCount ? ValueNameTable()[index].hash : 0;
}

// Linear search that returns the first match, so with duplicate ids later entries are never found.
// The result is a position in the constant's entry list, not the entry's m_Index slot; -1 means no
// match or a null constant.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArray.size(); ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

// Copies the first count entries; asking for 10 out of 4 gives 4. Ids, types and slot numbers are
// carried over unchanged, so a shortened copy still refers to the slots of the original layout.
// Returns null if allocation fails.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator)
{
    count = std::min(count, source.m_ValueArray.size());
    // The Unset type is a placeholder that the memcpy below overwrites for all entries.
    ValueArrayConstant* copy = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Unset), count, allocator);
    if (copy != nullptr && count > 0)
        std::memcpy(static_cast<void*>(copy->m_ValueArray.data()), source.m_ValueArray.data(),
                    count * sizeof(ValueConstant));
    return copy;
}

namespace
{
using MaskField = BlobArray<uint8_t> ValueArrayMask::*;
// The order does three jobs: it matches the counts in CreateKindRecordOf, it sets the layout of
// the shared buffer, and it numbers the entries of ValueArrayMaskCounts. Reordering it alone would
// give the arrays each other's lengths.
const MaskField kMaskFields[5] = {&ValueArrayMask::m_PositionValues, &ValueArrayMask::m_QuaternionValues,
                                  &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_FloatValues,
                                  &ValueArrayMask::m_IntValues};
using WeightField = BlobArray<float> ValueArrayWeight::*;
// Buffer order: floats before ints.
const WeightField kWeightFields[5] = {&ValueArrayWeight::m_PositionValues, &ValueArrayWeight::m_QuaternionValues,
                                      &ValueArrayWeight::m_ScaleValues, &ValueArrayWeight::m_FloatValues,
                                      &ValueArrayWeight::m_IntValues};

// Must get the same field list as the creation did, since the first non-null array in that order
// is taken as the start of the buffer. With counts {0, 0, 2, 0, 4} that is the third array;
// passing any other array's pointer to Deallocate would not name the allocation.
template <typename TRecord, typename T, size_t N>
void DestroyKindRecord(TRecord* record, BlobArray<T> TRecord::*const (&fields)[N], memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    BlobArray<T>* arrays[N];
    for (size_t k = 0; k < N; ++k)
        arrays[k] = &(record->*fields[k]);
    // Looked up and freed before the record, which holds the pointers. A record whose arrays are
    // all empty has no buffer.
    if (T* buffer = KindArraysBuffer(arrays))
        allocator.Deallocate(buffer);
    allocator.Deallocate(record);
}

// Shared by masks and weights, which differ in element type and field list. The entries come out
// zeroed, so a new mask selects nothing. The result is two allocations, record and buffer, or null
// if either fails.
template <typename TRecord, typename T, size_t N>
TRecord* CreateKindRecordOf(const ValueArrayConstant& constant, BlobArray<T> TRecord::*const (&fields)[N],
                            memory::Allocator& allocator)
{
    const ValueArrayKindCounts kinds = CountValueKinds(constant);
    // The bool count is dropped here, which is why masks and weights have no entries for bools.
    const uint64_t counts[N] = {kinds.positions, kinds.quaternions, kinds.scales, kinds.floats, kinds.ints};
    void* memory = allocator.Allocate(sizeof(TRecord), 8);
    if (memory == nullptr)
        return nullptr;
    auto* record = new (memory) TRecord();
    BlobArray<T>* arrays[N];
    for (size_t k = 0; k < N; ++k)
        arrays[k] = &(record->*fields[k]);
    if (!CarveKindArrays(arrays, counts, allocator))
    {
        // A failed carve leaves no buffer behind, so the record is the one thing to give back.
        allocator.Deallocate(record);
        return nullptr;
    }
    return record;
}
} // namespace

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateKindRecordOf(constant, kMaskFields, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    DestroyKindRecord(mask, kMaskFields, allocator);
}

// The value is stored as given. Use 0 or 1 if the mask may later be inverted, because
// InvertValueArrayMask flips just the lowest bit.
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value)
{
    for (MaskField field : kMaskFields)
        for (uint8_t& entry : mask.*field)
            entry = value;
}

void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, 0);
}

// Destination entries beyond the source's length keep their values, unlike in AndValueArrayMask,
// which clears them.
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    for (MaskField field : kMaskFields)
    {
        const uint32_t count = std::min((destination.*field).size(), (source.*field).size());
        for (uint32_t i = 0; i < count; ++i)
            (destination.*field)[i] = (source.*field)[i];
    }
}

// Entries the source lacks count as clear, and results are normalized to 0 or 1. With 20
// destination and 13 source entries, one eight-byte step handles 0 to 7, the single steps handle 8
// to 12, and 13 to 19 become 0.
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    for (MaskField field : kMaskFields)
    {
        BlobArray<uint8_t>& to = destination.*field;
        const BlobArray<uint8_t>& from = source.*field;
        uint8_t* bits = to.data();
        const uint8_t* other = from.data();
        const uint32_t count = to.size();
        const uint32_t shared = std::min(count, from.size());
        uint32_t i = 0;
        for (; i + 8 <= shared; i += 8)
        {
            uint64_t mine = 0;
            uint64_t theirs = 0;
            // Going through memcpy avoids a misaligned 64-bit access, as byte arrays may start at
            // any address.
            std::memcpy(&mine, bits + i, sizeof(mine));
            std::memcpy(&theirs, other + i, sizeof(theirs));
            // Both sides are reduced to 0 or 1 before the AND. Entries 2 and 1 are both set, yet 2
            // & 1 is 0 and would wrongly clear the result.
            const uint64_t both = AnyBitPerByte(mine) & AnyBitPerByte(theirs);
            std::memcpy(bits + i, &both, sizeof(both));
        }
        for (; i < shared; ++i)
            bits[i] = (bits[i] != 0 && other[i] != 0) ? 1 : 0;
        for (i = shared; i < count; ++i)
            bits[i] = 0;
    }
}

// Records the array lengths, not how many entries are set, in the order of kMaskFields;
// ValueArrayMaskWithin relies on the same order.
ValueArrayMaskCounts CountValueArrayMask(const ValueArrayMask& mask)
{
    ValueArrayMaskCounts result;
    for (size_t k = 0; k < 5; ++k)
        result.counts[k] = (mask.*kMaskFields[k]).size();
    return result;
}

// An array without entries has nothing clear in it, so a wholly empty mask counts as full.
bool IsValueArrayMaskFull(const ValueArrayMask& mask)
{
    for (MaskField field : kMaskFields)
        for (uint8_t entry : mask.*field)
            if (entry == 0)
                return false;
    return true;
}

// Compares lengths kind by kind; equal lengths pass. The mask's contents play no part.
bool ValueArrayMaskWithin(const ValueArrayMask& mask, const ValueArrayMaskCounts& counts)
{
    for (size_t k = 0; k < 5; ++k)
        if ((mask.*kMaskFields[k]).size() > counts.counts[k])
            return false;
    return true;
}

// Expects entries of 0 or 1, which it swaps. A 2 would become 3 and still count as set.
void InvertValueArrayMask(ValueArrayMask& mask)
{
    // Eight entries a step: the layer blends turn whole masks round twice.
    constexpr uint64_t kLowBits = 0x0101010101010101ull;
    for (MaskField field : kMaskFields)
    {
        uint8_t* bits = (mask.*field).data();
        const uint32_t count = (mask.*field).size();
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            uint64_t word = 0;
            std::memcpy(&word, bits + i, sizeof(word));
            // XOR carries nothing from one byte to the next, so the eight entries flip
            // independently and byte order doesn't matter.
            word ^= kLowBits;
            std::memcpy(bits + i, &word, sizeof(word));
        }
        for (; i < count; ++i)
            bits[i] ^= 1;
    }
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateKindRecordOf(constant, kWeightFields, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator)
{
    DestroyKindRecord(weights, kWeightFields, allocator);
}

// The map needs one element per destination entry, holding a position in the source constant; a
// negative or too large one leaves that value alone. With map {2, -1, 0}, entry 0 takes source
// entry 2, entry 1 is kept and entry 2 takes source entry 0. Positions refer to entries, whose
// m_Index then leads to the actual slots. One source entry may feed several destinations.
void ValueArrayCopyByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                    const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                    const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_ValueArray.size(); ++i)
    {
        const int32_t j = map[i];
        if (j < 0 || static_cast<uint32_t>(j) >= sourceConstant.m_ValueArray.size())
            continue;
        CopyMappedValue(sourceConstant.m_ValueArray[j], source, destinationConstant.m_ValueArray[i], destination);
    }
}

// Here the map is indexed by source entry and holds destination positions, so its length must
// match the source constant. If two source entries map to the same destination, the later one
// wins.
void ValueArrayCopyBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                               const ValueArrayConstant& destinationConstant, ValueArray& destination,
                               const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_ValueArray.size(); ++i)
    {
        const int32_t j = map[i];
        if (j < 0 || static_cast<uint32_t>(j) >= destinationConstant.m_ValueArray.size())
            continue;
        CopyMappedValue(sourceConstant.m_ValueArray[i], source, destinationConstant.m_ValueArray[j], destination);
    }
}

void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopyKinds<false>(source, destination, mask);
}

// The complement of ValueArrayMaskedCopy: running both with one mask and two sources fills each
// entry the mask covers from one source or the other.
void ValueArrayUnmaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopyKinds<true>(source, destination, mask);
}
} // namespace sorvik
