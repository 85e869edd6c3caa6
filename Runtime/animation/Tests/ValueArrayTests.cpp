#include "Runtime/animation/sorvik/ValueArray.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace sorvik;

namespace
{
// A constant of the given type codes, m_Index assigned per kind in order.
struct ValueArrayTestConstant
{
    explicit ValueArrayTestConstant(const std::vector<uint32_t>& types)
    {
        constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Unset),
                                            static_cast<uint32_t>(types.size()), allocator);
        uint32_t next[16] = {};
        for (size_t i = 0; i < types.size(); ++i)
        {
            const uint32_t kind = types[i] == 9 ? 4 : types[i];
            constant->m_ValueArray[i] = {static_cast<uint32_t>(0x100 + i), types[i], next[kind % 16]++};
        }
    }
    ~ValueArrayTestConstant() { DestroyValueArrayConstant(constant, allocator); }
    memory::SorvikAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
};

struct ValueArrayCase
{
    const char* name;
    std::vector<uint32_t> types;
    uint32_t positions, quaternions, scales, floats, ints, bools;
};
const ValueArrayCase kValueArrayCases[] = {
    {"Empty", {}, 0, 0, 0, 0, 0, 0},
    {"BoolsAndTriggersShareOneArray", {4, 9, 4, 1, 9}, 0, 0, 0, 1, 0, 4},
    {"CodesWithoutStorage", {2, 5, 10, 0, 11, 3}, 0, 0, 0, 0, 1, 0},
    {"EveryKind", {6, 7, 8, 1, 3, 4, 6}, 2, 1, 1, 1, 1, 1},
};

class ValueArrayCreateTest : public testing::TestWithParam<ValueArrayCase>
{
};

TEST_P(ValueArrayCreateTest, GivesEachKindItsCountInOneExactBlock)
{
    const ValueArrayCase& c = GetParam();
    ValueArrayTestConstant typed(c.types);
    ASSERT_NE(typed.constant, nullptr);
    // The exact size the block needs: the in-place carving of the header and
    // the arrays must fit a buffer of that size and nothing more.
    const size_t exact =
        sizeof(ValueArray) + 16 * (c.positions + c.quaternions + c.scales) + 4 * (c.floats + c.ints) + c.bools;
    alignas(64) uint8_t buffer[512];
    memory::InPlaceAllocator inPlace(buffer, exact);
    ValueArray* values = CreateValueArray(*typed.constant, inPlace);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(inPlace.GetCursor(), buffer + exact);
    EXPECT_EQ(values->m_PositionValues.size(), c.positions);
    EXPECT_EQ(values->m_QuaternionValues.size(), c.quaternions);
    EXPECT_EQ(values->m_ScaleValues.size(), c.scales);
    EXPECT_EQ(values->m_FloatValues.size(), c.floats);
    EXPECT_EQ(values->m_IntValues.size(), c.ints);
    EXPECT_EQ(values->m_BoolValues.size(), c.bools);
    EXPECT_EQ(values->m_PositionValues.data() == nullptr, c.positions == 0);
    EXPECT_EQ(values->m_BoolValues.data() == nullptr, c.bools == 0);
    for (const float4& q : values->m_QuaternionValues)
        EXPECT_EQ(q.w, 1.0f);
    for (const float3& s : values->m_ScaleValues)
    {
        EXPECT_EQ(s.y, 1.0f);
        EXPECT_EQ(s.w, 0.0f);
    }
    for (bool b : values->m_BoolValues)
        EXPECT_FALSE(b);
    DestroyValueArray(values, inPlace);
}

INSTANTIATE_TEST_SUITE_P(Animation, ValueArrayCreateTest, testing::ValuesIn(kValueArrayCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ValueArrayTest, BlockCopyAndElementCopyKeepTheValues)
{
    ValueArrayTestConstant wide({6, 1, 1, 9});
    ValueArrayTestConstant narrow({6, 1});
    memory::SorvikAllocator allocator(kMemAnimation);
    ValueArray* source = CreateValueArray(*wide.constant, allocator);
    ValueArray* destination = CreateValueArray(*narrow.constant, allocator);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    source->m_PositionValues[0] = {1.0f, 2.0f, 3.0f, 0.0f};
    source->m_FloatValues[0] = 4.0f;
    source->m_FloatValues[1] = 5.0f;
    source->m_BoolValues[0] = true;

    ValueArrayCopy(*source, *destination);
    EXPECT_EQ(destination->m_PositionValues[0].z, 3.0f);
    EXPECT_EQ(destination->m_FloatValues.size(), 1u);
    EXPECT_EQ(destination->m_FloatValues[0], 4.0f);
    EXPECT_EQ(destination->m_BoolValues.size(), 0u);

    // The block holds the whole array: a copy of it reads the same values.
    const size_t bytes = sizeof(ValueArray) + 16 + 4 * 2 + 1;
    alignas(64) uint8_t moved[256];
    std::memcpy(moved, source, bytes);
    DestroyValueArray(source, allocator);
    const auto* copy = reinterpret_cast<const ValueArray*>(moved);
    EXPECT_EQ(copy->m_FloatValues[1], 5.0f);
    EXPECT_TRUE(copy->m_BoolValues[0]);
    EXPECT_EQ(copy->m_PositionValues[0].y, 2.0f);
    DestroyValueArray(destination, allocator);
}
} // namespace
