#include "Runtime/animation/sorvik/ValueArray.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace sorvik
{
namespace
{
struct ValueArrayKindCounts
{
    uint64_t positions = 0;
    uint64_t quaternions = 0;
    uint64_t scales = 0;
    uint64_t floats = 0;
    uint64_t ints = 0;
    uint64_t bools = 0;
};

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
        case ValueType::Trigger:
            ++counts.bools;
            break;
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
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return;
    auto* elements = static_cast<T*>(carver.Allocate(static_cast<size_t>(count) * sizeof(T), alignof(T)));
    for (uint64_t i = 0; i < count; ++i)
        new (elements + i) T(value);
    array.m_Data.Set(elements);
    array.m_Count = static_cast<uint32_t>(count);
}

template <typename T>
void CopyValueArrayElements(const BlobArray<T>& source, BlobArray<T>& destination)
{
    const uint32_t count = std::min(source.size(), destination.size());
    if (count > 0)
        std::memcpy(static_cast<void*>(destination.data()), source.data(), count * sizeof(T));
}
} // namespace

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (memory == nullptr)
        return nullptr;
    auto* constant = new (memory) ValueArrayConstant();
    if (!constant->m_ValueArray.Resize(count, allocator))
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        constant->m_ValueArray[i] = {0, type, i};
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (constant->m_ValueArray.data() != nullptr)
        allocator.Deallocate(constant->m_ValueArray.data());
    allocator.Deallocate(constant);
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    const ValueArrayKindCounts counts = CountValueKinds(constant);
    static_assert(sizeof(ValueArray) % 16 == 0, "the slots follow the header without a gap");
    const uint64_t size = sizeof(ValueArray) + 16 * (counts.positions + counts.quaternions + counts.scales) +
                          4 * (counts.floats + counts.ints) + counts.bools;
    if (size > SIZE_MAX / 2)
        return nullptr;
    void* block = allocator.Allocate(static_cast<size_t>(size), 64);
    if (block == nullptr)
        return nullptr;
    memory::InPlaceAllocator carver(block, static_cast<size_t>(size));
    auto* values = new (carver.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    CarveValueArrayElements(values->m_PositionValues, counts.positions, carver, float3{0.0f, 0.0f, 0.0f, 0.0f});
    CarveValueArrayElements(values->m_QuaternionValues, counts.quaternions, carver, float4{0.0f, 0.0f, 0.0f, 1.0f});
    CarveValueArrayElements(values->m_ScaleValues, counts.scales, carver, float3{1.0f, 1.0f, 1.0f, 0.0f});
    CarveValueArrayElements(values->m_FloatValues, counts.floats, carver, 0.0f);
    CarveValueArrayElements(values->m_IntValues, counts.ints, carver, int32_t(0));
    CarveValueArrayElements(values->m_BoolValues, counts.bools, carver, false);
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyValueArrayElements(source.m_PositionValues, destination.m_PositionValues);
    CopyValueArrayElements(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyValueArrayElements(source.m_ScaleValues, destination.m_ScaleValues);
    CopyValueArrayElements(source.m_FloatValues, destination.m_FloatValues);
    CopyValueArrayElements(source.m_IntValues, destination.m_IntValues);
    CopyValueArrayElements(source.m_BoolValues, destination.m_BoolValues);
}
} // namespace sorvik
