/*
 * Checks how value arrays are created, cloned, copied, masked and blended. A constant lists a type
 * code per value and its index within that kind; arrays, masks and weights are sized from it, and
 * an array keeps its kinds (position, quaternion, scale, float, int, bool) in separate runs of one
 * memory block. Weighted blending goes in two stages, one accumulate call per input and then a
 * single finish call, which share an output, a weight record and a "written" mask. Layer blending
 * instead passes an "untouched" mask from layer to layer, which tells whether a value is still to
 * be read from the base or already from the output.
 */
#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/animation/sorvik/XformMath.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace sorvik;

namespace
{
// A constant of the given type codes, m_Index assigned per kind in order.
struct ValueArrayTestConstant
{
    // Entry i gets the id 0x100 + i and the next free index of its kind: {1, 1, 3} gives floats 0
    // and 1 and int 0.
    explicit ValueArrayTestConstant(const std::vector<uint32_t>& types)
    {
        constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Unset),
                                            static_cast<uint32_t>(types.size()), allocator);
        uint32_t next[16] = {};
        for (size_t i = 0; i < types.size(); ++i)
        {
            // Codes 4 and 9 are stored in the same bool array, so they must draw from one counter:
            // {4, 9, 4, 1, 9} gives bools 0, 1, 2, 3 and float 0. With separate counters a bool
            // and a trigger would share a slot.
            const uint32_t kind = types[i] == 9 ? 4 : types[i];
            constant->m_ValueArray[i] = {static_cast<uint32_t>(0x100 + i), types[i], next[kind % 16]++};
        }
    }
    ~ValueArrayTestConstant() { DestroyValueArrayConstant(constant, allocator); }
    // Kept beside the constant because the allocator that made it also has to free it.
    memory::SorvikAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
};

struct ValueArrayCase
{
    const char* name;
    std::vector<uint32_t> types;
    // Expected element counts; bools includes the triggers.
    uint32_t positions, quaternions, scales, floats, ints, bools;
};
// In the third row only code 3 has storage, so six entries yield a single int. The last row
// repeats code 6 at the end to show that a kind's entries need not be neighbours in the list.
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
    // The strong alignment keeps padding at the front of the buffer from using up bytes that the
    // exact size does not allow for.
    alignas(64) uint8_t buffer[512];
    // Vector-like values take 16 bytes, floats and ints 4, bools 1. The EveryKind row needs 16 * 4
    // + 4 * 2 + 1 = 73 bytes after the header, with nothing left for gaps between the arrays.
    memory::InPlaceAllocator inPlace(buffer, exact);
    ValueArray* values = CreateValueArray(*typed.constant, inPlace);
    ASSERT_NE(values, nullptr);
    // The cursor at the very end shows that the block used all the bytes it was given.
    EXPECT_EQ(inPlace.GetCursor(), buffer + exact);
    EXPECT_EQ(values->m_PositionValues.size(), c.positions);
    EXPECT_EQ(values->m_QuaternionValues.size(), c.quaternions);
    EXPECT_EQ(values->m_ScaleValues.size(), c.scales);
    EXPECT_EQ(values->m_FloatValues.size(), c.floats);
    EXPECT_EQ(values->m_IntValues.size(), c.ints);
    EXPECT_EQ(values->m_BoolValues.size(), c.bools);
    // A kind without entries has a null data pointer, and a kind with entries has a real one.
    EXPECT_EQ(values->m_PositionValues.data() == nullptr, c.positions == 0);
    EXPECT_EQ(values->m_BoolValues.data() == nullptr, c.bools == 0);
    // New arrays start at neutral values: identity rotation, scale 1, false. The unused fourth
    // lane of a scale is 0.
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

// A clone is what a new array for the source's constant holds after a copy
// of the source: each kind's count, the values, an exact block.
TEST_P(ValueArrayCreateTest, ACloneHoldsTheSourcesCountsAndValuesInOneExactBlock)
{
    const ValueArrayCase& c = GetParam();
    ValueArrayTestConstant typed(c.types);
    ASSERT_NE(typed.constant, nullptr);
    memory::SorvikAllocator allocator(kMemAnimation);
    ValueArray* source = CreateValueArray(*typed.constant, allocator);
    ASSERT_NE(source, nullptr);
    // Rising numbers give the numeric elements different values, so one copied to the wrong place
    // or from the wrong kind shows up.
    float next = 1.0f;
    // Braces evaluate their elements from left to right, so several next++ in one list are well
    // ordered. The fourth lane is set explicitly because the comparison below covers it.
    for (float3& p : source->m_PositionValues)
        p = {next++, next++, next++, 0.0f};
    for (float4& q : source->m_QuaternionValues)
        q = {next++, next++, next++, next++};
    for (float3& s : source->m_ScaleValues)
        s = {next++, next++, next++, 0.0f};
    for (float& f : source->m_FloatValues)
        f = next++;
    for (int32_t& i : source->m_IntValues)
        i = static_cast<int32_t>(next++);
    // False is what a new array holds, so only true can prove that the bools were copied.
    for (bool& b : source->m_BoolValues)
        b = true;

    const size_t exact =
        sizeof(ValueArray) + 16 * (c.positions + c.quaternions + c.scales) + 4 * (c.floats + c.ints) + c.bools;
    alignas(64) uint8_t buffer[512];
    memory::InPlaceAllocator inPlace(buffer, exact);
    // No constant is passed: the counts have to come from the source's own arrays.
    ValueArray* clone = CloneValueArray(*source, inPlace);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(inPlace.GetCursor(), buffer + exact);
    ASSERT_EQ(clone->m_PositionValues.size(), c.positions);
    ASSERT_EQ(clone->m_QuaternionValues.size(), c.quaternions);
    ASSERT_EQ(clone->m_ScaleValues.size(), c.scales);
    ASSERT_EQ(clone->m_FloatValues.size(), c.floats);
    ASSERT_EQ(clone->m_IntValues.size(), c.ints);
    ASSERT_EQ(clone->m_BoolValues.size(), c.bools);
    // The comparison is bytewise over the whole 16-byte element, unused lane included.
    for (uint32_t i = 0; i < c.positions; ++i)
        EXPECT_EQ(std::memcmp(&clone->m_PositionValues[i], &source->m_PositionValues[i], sizeof(float3)), 0);
    for (uint32_t i = 0; i < c.quaternions; ++i)
        EXPECT_EQ(std::memcmp(&clone->m_QuaternionValues[i], &source->m_QuaternionValues[i], sizeof(float4)), 0);
    for (uint32_t i = 0; i < c.scales; ++i)
        EXPECT_EQ(std::memcmp(&clone->m_ScaleValues[i], &source->m_ScaleValues[i], sizeof(float3)), 0);
    for (uint32_t i = 0; i < c.floats; ++i)
        EXPECT_EQ(clone->m_FloatValues[i], source->m_FloatValues[i]);
    for (uint32_t i = 0; i < c.ints; ++i)
        EXPECT_EQ(clone->m_IntValues[i], source->m_IntValues[i]);
    for (uint32_t i = 0; i < c.bools; ++i)
        EXPECT_TRUE(clone->m_BoolValues[i]);
    // Each array goes back to the allocator that made it.
    DestroyValueArray(clone, inPlace);
    DestroyValueArray(source, allocator);
}

INSTANTIATE_TEST_SUITE_P(Animation, ValueArrayCreateTest, testing::ValuesIn(kValueArrayCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ValueArrayTest, BlockCopyAndElementCopyKeepTheValues)
{
    // One position, two floats and one bool against one position and one float, so the two arrays
    // overlap only in part.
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

    // Each kind is copied up to the smaller of the two counts. Float 5 and the bool have no place
    // in the destination and are dropped, and the destination keeps its own sizes.
    ValueArrayCopy(*source, *destination);
    EXPECT_EQ(destination->m_PositionValues[0].z, 3.0f);
    EXPECT_EQ(destination->m_FloatValues.size(), 1u);
    EXPECT_EQ(destination->m_FloatValues[0], 4.0f);
    EXPECT_EQ(destination->m_BoolValues.size(), 0u);

    // The block holds the whole array: a copy of it reads the same values.
    const size_t bytes = sizeof(ValueArray) + 16 + 4 * 2 + 1;
    // Holds a bytewise copy of the block, the header plus 16 + 8 + 1 = 25 bytes, aligned strongly
    // enough for the header and the 16-byte values.
    alignas(64) uint8_t moved[256];
    std::memcpy(moved, source, bytes);
    // Freed before the copy is read: the header must find its arrays relative to its own address,
    // since absolute pointers would still lead into the old block.
    DestroyValueArray(source, allocator);
    const auto* copy = reinterpret_cast<const ValueArray*>(moved);
    EXPECT_EQ(copy->m_FloatValues[1], 5.0f);
    EXPECT_TRUE(copy->m_BoolValues[0]);
    EXPECT_EQ(copy->m_PositionValues[0].y, 2.0f);
    DestroyValueArray(destination, allocator);
}

// A rotation of angle radians about Z.
float4 ValueTestRotationZ(float angle)
{
    // A quaternion holds the sine and cosine of half the angle, so 1 radian gives z = sin(0.5) and
    // w = cos(0.5).
    return {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
}

TEST(ValueNameTest, HashesAreTheChecksumsOfTheNamesAndLookupsFindTheFirstMatch)
{
    EXPECT_EQ(GetValueNameHash(0), 0xBE047A60u);
    EXPECT_EQ(GetValueNameHash(43), 0x7D7FBE84u);
    EXPECT_STREQ(ValueNameTable()[102].name, "DynamicCurve");
    // kValueNameCount is one past the last name, and an index out of range hashes to 0.
    EXPECT_EQ(GetValueNameHash(kValueNameCount), 0u);

    ValueArrayTestConstant empty({});
    ValueArrayTestConstant typed({1, 1, 3});
    // Entries 1 and 2 share an id so that the lookup has to choose; it returns the lower index.
    typed.constant->m_ValueArray[1].m_ID = 0x77;
    typed.constant->m_ValueArray[2].m_ID = 0x77;
    // A null constant and an empty one both count as "not found", so callers need no check of
    // their own.
    EXPECT_EQ(FindValueIndex(nullptr, 0x77), -1);
    EXPECT_EQ(FindValueIndex(empty.constant, 0x77), -1);
    EXPECT_EQ(FindValueIndex(typed.constant, 0x78), -1);
    EXPECT_EQ(FindValueIndex(typed.constant, 0x77), 1);

    memory::SorvikAllocator allocator(kMemAnimation);
    // Copies only the first two of three entries, ids included, into a constant of its own that
    // must be freed separately.
    ValueArrayConstant* prefix = CopyValueArrayConstant(*typed.constant, 2, allocator);
    ASSERT_NE(prefix, nullptr);
    ASSERT_EQ(prefix->m_ValueArray.size(), 2u);
    EXPECT_EQ(prefix->m_ValueArray[1].m_ID, 0x77u);
    DestroyValueArrayConstant(prefix, allocator);
}

// One value of each masked kind and a bool: position, quaternion, scale,
// float, int, bool. Arrays and masks made for it free themselves.
struct ValueOpFixture
{
    // The codes in the order of the comment above, one each, so index 0 is valid in every kind.
    ValueOpFixture()
        : typed({6, 7, 8, 1, 3, 4})
    {
    }
    // The body runs before the members are destroyed, so the allocator is still alive while the
    // blocks are freed.
    ~ValueOpFixture()
    {
        for (ValueArray* values : arrays)
            DestroyValueArray(values, allocator);
        for (ValueArrayMask* mask : masks)
            DestroyValueArrayMask(mask, allocator);
        for (ValueArrayWeight* weight : weights)
            DestroyValueArrayWeight(weight, allocator);
    }
    ValueArray& Values()
    {
        arrays.push_back(CreateValueArray(*typed.constant, allocator));
        // The reference points to the allocated block, not to the vector's slot, so it stays valid
        // when later calls make the vector grow.
        return *arrays.back();
    }
    ValueArrayMask& Mask(uint8_t value)
    {
        masks.push_back(CreateValueArrayMask(*typed.constant, allocator));
        // Sets every entry of all five kinds to the same value: 1 selects everything, 0 nothing.
        SetValueArrayMask(*masks.back(), value);
        return *masks.back();
    }
    ValueArrayWeight& Weights()
    {
        // The accumulated weights begin at 0, which the blend tests rely on.
        weights.push_back(CreateValueArrayWeight(*typed.constant, allocator));
        return *weights.back();
    }
    ValueArrayTestConstant typed;
    memory::SorvikAllocator allocator{kMemAnimation};
    std::vector<ValueArray*> arrays;
    std::vector<ValueArrayMask*> masks;
    std::vector<ValueArrayWeight*> weights;
};

TEST(ValueArrayMaskTest, MasksAndWeightsCoverTheFiveKindsAndCombine)
{
    ValueOpFixture f;
    ValueArrayMask& a = f.Mask(1);
    ValueArrayMask& b = f.Mask(0);
    EXPECT_EQ(a.m_PositionValues.size(), 1u);
    EXPECT_EQ(a.m_IntValues.size(), 1u);
    b.m_FloatValues[0] = 1;
    // The result goes into the first mask. Only the float is set in both, so it alone survives,
    // and the inversion that follows then clears it and sets the others.
    AndValueArrayMask(a, b);
    EXPECT_EQ(a.m_FloatValues[0], 1);
    EXPECT_EQ(a.m_PositionValues[0], 0);
    InvertValueArrayMask(a);
    EXPECT_EQ(a.m_FloatValues[0], 0);
    EXPECT_EQ(a.m_QuaternionValues[0], 1);
    // The destination comes first here, the reverse of ValueArrayCopy, which takes the source
    // first.
    CopyValueArrayMask(b, a);
    EXPECT_EQ(b.m_QuaternionValues[0], 1);
    ValueArrayWeight& w = f.Weights();
    EXPECT_EQ(w.m_IntValues.size(), 1u);
    EXPECT_EQ(w.m_FloatValues[0], 0.0f);
}

// Masks longer than a machine word, with a tail that is not one: every entry
// turns round on its own, and an entry the other mask lacks is cleared.
TEST(ValueArrayMaskTest, LongMasksInvertAndCombineEntryByEntry)
{
    // Neither 19 nor 11 is a multiple of 8, so both lengths leave a remainder after whole 8-byte
    // words, and the two remainders lie in different places.
    const ValueArrayTestConstant longer(std::vector<uint32_t>(19, 6));
    const ValueArrayTestConstant shorter(std::vector<uint32_t>(11, 6));
    memory::SorvikAllocator allocator{kMemAnimation};
    ValueArrayMask* a = CreateValueArrayMask(*longer.constant, allocator);
    ValueArrayMask* b = CreateValueArrayMask(*shorter.constant, allocator);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->m_PositionValues.size(), 19u);
    ASSERT_EQ(b->m_PositionValues.size(), 11u);
    for (uint32_t i = 0; i < 19; ++i)
        a->m_PositionValues[i] = i % 3 == 0 ? 1 : 0;
    InvertValueArrayMask(*a);
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(a->m_PositionValues[i], i % 3 == 0 ? 0 : 1) << "entry " << i;
    // Any entry other than 0 counts as set, and the result holds 1s.
    for (uint32_t i = 0; i < 11; ++i)
        b->m_PositionValues[i] = i % 2 == 0 ? static_cast<uint8_t>(1u << (i % 8)) : 0;
    // Entry 4 of the other mask is 1 << 4 = 0x10, which has no bit in common with 0x80. A plain
    // bitwise AND would give 0, but both entries count as set and the result must be 1.
    a->m_PositionValues[4] = 0x80;
    AndValueArrayMask(*a, *b);
    // Entries 2, 4, 8 and 10 remain: set after the inversion (not divisible by 3), set in b (even)
    // and below 11. Entries 11 to 18 have no partner in the shorter mask and are cleared.
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(a->m_PositionValues[i], i < 11 && i % 3 != 0 && i % 2 == 0 ? 1 : 0) << "entry " << i;
    DestroyValueArrayMask(a, allocator);
    DestroyValueArrayMask(b, allocator);
}

// A mask counts as full only with every entry of every kind set, and another
// mask fits within its counts only when no kind holds more entries.
TEST(ValueArrayMaskTest, FullMasksAndCountsCoverEveryKind)
{
    ValueOpFixture f;
    ValueArrayMask& full = f.Mask(1);
    EXPECT_TRUE(IsValueArrayMaskFull(full));
    EXPECT_FALSE(IsValueArrayMaskFull(f.Mask(0)));
    using Field = BlobArray<uint8_t> ValueArrayMask::*;
    // Pointers to members let one loop visit the five kinds; their order has to match the order of
    // counts.counts, which the loop compares by the same k.
    const Field fields[] = {&ValueArrayMask::m_PositionValues, &ValueArrayMask::m_QuaternionValues,
                            &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_FloatValues,
                            &ValueArrayMask::m_IntValues};
    const ValueArrayMaskCounts counts = CountValueArrayMask(full);
    for (size_t k = 0; k < 5; ++k)
    {
        // A new full mask for each kind, so exactly one entry is clear when it is checked.
        ValueArrayMask& one = f.Mask(1);
        (one.*fields[k])[0] = 0;
        EXPECT_FALSE(IsValueArrayMaskFull(one)) << "kind " << k;
        EXPECT_EQ(counts.counts[k], (full.*fields[k]).size()) << "kind " << k;
        ValueArrayMaskCounts fewer = counts;
        // The full mask has one entry of this kind and the limit is now 0, so a single kind over
        // its count must be enough to fail.
        fewer.counts[k] = 0;
        EXPECT_FALSE(ValueArrayMaskWithin(full, fewer)) << "kind " << k;
    }
    EXPECT_TRUE(ValueArrayMaskWithin(full, counts));
    const ValueArrayTestConstant none(std::vector<uint32_t>{});
    ValueArrayMask* empty = CreateValueArrayMask(*none.constant, f.allocator);
    ASSERT_NE(empty, nullptr);
    // With no entries none can be clear, so an empty mask counts as full. It also fits within any
    // counts, while the reverse check below fails.
    EXPECT_TRUE(IsValueArrayMaskFull(*empty));
    EXPECT_TRUE(ValueArrayMaskWithin(*empty, counts));
    EXPECT_FALSE(ValueArrayMaskWithin(full, CountValueArrayMask(*empty)));
    DestroyValueArrayMask(empty, f.allocator);
}

TEST(ValueArrayCopyTest, MappedCopiesSkipUnmappedAndMismatchedTypes)
{
    ValueArrayTestConstant source({1, 1, 3});
    ValueArrayTestConstant destination({1, 1, 1});
    memory::SorvikAllocator allocator(kMemAnimation);
    ValueArray* from = CreateValueArray(*source.constant, allocator);
    ValueArray* to = CreateValueArray(*destination.constant, allocator);
    from->m_FloatValues[0] = 1.0f;
    from->m_FloatValues[1] = 2.0f;
    from->m_IntValues[0] = 7;
    // -1 marks the floats that no copy may reach; a new array's own 0 would be harder to tell from
    // a copied value.
    to->m_FloatValues[0] = to->m_FloatValues[1] = to->m_FloatValues[2] = -1.0f;

    // Destination 0 ← source 1; destination 1 unmapped; destination 2 ← an int.
    const int32_t byDestination[3] = {1, -1, 2};
    // This map is indexed by destination and holds source indices, with -1 for unmapped. Both
    // sides are positions in the constants' value lists, not indices within a kind.
    ValueArrayCopyByDestinationMap(*source.constant, *from, *destination.constant, *to, byDestination);
    EXPECT_EQ(to->m_FloatValues[0], 2.0f);
    EXPECT_EQ(to->m_FloatValues[1], -1.0f);
    EXPECT_EQ(to->m_FloatValues[2], -1.0f);

    // Source 0 → destination 2; source 1 unmapped; source 2 (int) → a float.
    const int32_t bySource[3] = {2, -1, 0};
    // This map runs the other way, indexed by source and holding destinations. The arrays are not
    // reset in between, so the results of the first copy are still in place.
    ValueArrayCopyBySourceMap(*source.constant, *from, *destination.constant, *to, bySource);
    EXPECT_EQ(to->m_FloatValues[2], 1.0f);
    // Still the 2 from the first copy: the int 7 was mapped here, but its type does not match.
    EXPECT_EQ(to->m_FloatValues[0], 2.0f);
    DestroyValueArray(from, allocator);
    DestroyValueArray(to, allocator);
}

TEST(ValueArrayCopyTest, MaskedCopyLeavesUnmaskedValuesAndBools)
{
    ValueOpFixture f;
    ValueArray& source = f.Values();
    ValueArray& destination = f.Values();
    source.m_FloatValues[0] = 3.0f;
    source.m_IntValues[0] = 4;
    source.m_BoolValues[0] = true;
    ValueArrayMask& mask = f.Mask(1);
    mask.m_IntValues[0] = 0;
    // Masks have no bool entries, so this copy leaves bools alone whatever the mask says. The int,
    // cleared in the mask, keeps the 0 it was created with.
    ValueArrayMaskedCopy(source, destination, mask);
    EXPECT_EQ(destination.m_FloatValues[0], 3.0f);
    EXPECT_EQ(destination.m_IntValues[0], 0);
    EXPECT_FALSE(destination.m_BoolValues[0]);
}

// The layer mixer hands the values the layers below wrote (their entries
// clear in a "not yet written" mask) to the next layer as its defaults.
TEST(ValueArrayCopyTest, UnmaskedCopyTakesOnlyTheClearEntriesAndLeavesBools)
{
    ValueOpFixture f;
    ValueArray& source = f.Values();
    ValueArray& destination = f.Values();
    source.m_PositionValues[0] = {1.0f, 2.0f, 3.0f, 0.0f};
    // Differs from the identity a new array holds, so a wrongly copied rotation would show in w.
    // The scale, int and bool differ from their starting values for the same reason.
    source.m_QuaternionValues[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    source.m_ScaleValues[0] = {2.0f, 2.0f, 2.0f, 0.0f};
    source.m_FloatValues[0] = 3.0f;
    source.m_IntValues[0] = 4;
    source.m_BoolValues[0] = true;
    ValueArrayMask& mask = f.Mask(1);
    // Only these two kinds are clear, so only they may be copied; the meaning of the mask is the
    // reverse of the masked copy's.
    mask.m_PositionValues[0] = 0;
    mask.m_FloatValues[0] = 0;
    ValueArrayUnmaskedCopy(source, destination, mask);
    EXPECT_EQ(destination.m_PositionValues[0].z, 3.0f);
    EXPECT_EQ(destination.m_FloatValues[0], 3.0f);
    EXPECT_EQ(destination.m_QuaternionValues[0].w, 1.0f) << "set: not copied";
    EXPECT_EQ(destination.m_ScaleValues[0].x, 1.0f);
    EXPECT_EQ(destination.m_IntValues[0], 0);
    EXPECT_FALSE(destination.m_BoolValues[0]);
    EXPECT_EQ(mask.m_PositionValues[0], 0) << "the mask is left as it was";
    EXPECT_EQ(mask.m_QuaternionValues[0], 1);
}

TEST(ValueArrayBlendTest, AccumulateAlignsQuaternionsAndKeepsTheHeaviestInt)
{
    ValueOpFixture f;
    ValueArray& output = f.Values();
    ValueArrayWeight& weights = f.Weights();
    ValueArrayMask& written = f.Mask(0);
    const ValueArrayMask& all = f.Mask(1);
    const float4 q = QuatNormalize({0.2f, 0.3f, 0.1f, 0.9f});
    // The second and third inputs tie at 0.7. The int changes only for a strictly heavier input,
    // so 20 replaces 10 and 30 does not replace 20.
    const float weightsIn[3] = {0.3f, 0.7f, 0.7f};
    const int32_t ints[3] = {10, 20, 30};
    for (int k = 0; k < 3; ++k)
    {
        ValueArray& input = f.Values();
        // The second input is the same rotation with its sign reversed, which accumulation has to
        // turn round before adding.
        input.m_QuaternionValues[0] = k == 1 ? -q : q;
        input.m_IntValues[0] = ints[k];
        ValueArrayBlendAccumulate(output, weights, written, input, all, weightsIn[k]);
    }
    // -q is q's rotation: flipped onto it, nothing cancels.
    ValueArrayBlendFinish(output, written, weights, nullptr);
    const float4 r = output.m_QuaternionValues[0];
    // The sign of the result does not matter, since q and -q are one rotation, so the absolute
    // value is compared.
    EXPECT_NEAR(std::fabs(Dot4(r, q)), 1.0f, 1e-5f);
    EXPECT_EQ(output.m_IntValues[0], 20);
    // The weights are summed as they come, 0.3 + 0.7 + 0.7, without being limited to 1.
    EXPECT_FLOAT_EQ(weights.m_FloatValues[0], 1.7f);
}

struct BlendFinishCase
{
    const char* name;
    float weight;
    bool defaults;
    float expectedFloat;
};
// Input 4 and default 2: at weight 0.25 the input gives 1 and the missing 0.75 adds 1.5, making
// 2.5. At full weight nothing is missing. Without defaults the float stays at the weighted sum 1
// and is not scaled back up to 4.
const BlendFinishCase kBlendFinishCases[] = {
    {"QuarterWeightFillsThreeQuartersOfTheDefault", 0.25f, true, 0.25f * 4.0f + 0.75f * 2.0f},
    {"FullWeightAddsNothing", 1.0f, true, 4.0f},
    {"WithoutDefaultsNothingIsAdded", 0.25f, false, 1.0f},
};
class ValueArrayBlendFinishTest : public testing::TestWithParam<BlendFinishCase>
{
};
TEST_P(ValueArrayBlendFinishTest, FillsTheMissingWeightFromTheDefaultsAndNormalises)
{
    const BlendFinishCase& c = GetParam();
    ValueOpFixture f;
    ValueArray& output = f.Values();
    ValueArray& input = f.Values();
    ValueArray& defaults = f.Values();
    ValueArrayWeight& weights = f.Weights();
    ValueArrayMask& written = f.Mask(0);
    input.m_FloatValues[0] = 4.0f;
    input.m_PositionValues[0] = {4.0f, 0.0f, 0.0f, 0.0f};
    input.m_QuaternionValues[0] = ValueTestRotationZ(1.0f);
    defaults.m_FloatValues[0] = 2.0f;
    defaults.m_PositionValues[0] = {2.0f, 0.0f, 0.0f, 0.0f};
    // The written mask starts at 0 so that this input counts as the first; finish must come after
    // the last accumulate call, because it uses the summed weight.
    ValueArrayBlendAccumulate(output, weights, written, input, f.Mask(1), c.weight);
    ValueArrayBlendFinish(output, written, weights, c.defaults ? &defaults : nullptr);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], c.expectedFloat);
    EXPECT_FLOAT_EQ(output.m_PositionValues[0].x, c.expectedFloat);
    // Rotations are brought back to unit length in all three rows, even where a weight of 0.25
    // left the sum short and no defaults fill it.
    EXPECT_NEAR(Dot4(output.m_QuaternionValues[0], output.m_QuaternionValues[0]), 1.0f, 1e-5f);
}
INSTANTIATE_TEST_SUITE_P(Animation, ValueArrayBlendFinishTest, testing::ValuesIn(kBlendFinishCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ValueArrayBlendTest, ZeroQuaternionNormalisesToIdentity)
{
    ValueOpFixture f;
    ValueArray& output = f.Values();
    ValueArray& input = f.Values();
    ValueArrayWeight& weights = f.Weights();
    ValueArrayMask& written = f.Mask(0);
    // A zero quaternion has no length to divide by, so finish must put in the identity instead of
    // producing invalid numbers.
    input.m_QuaternionValues[0] = float4{};
    ValueArrayBlendAccumulate(output, weights, written, input, f.Mask(1), 1.0f);
    ValueArrayBlendFinish(output, written, weights, nullptr);
    const float4 q = output.m_QuaternionValues[0];
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}

TEST(ValueArrayLayerTest, OverrideAtFullWeightCopiesAndHalfWeightKeepsTheInt)
{
    ValueOpFixture f;
    ValueArray& base = f.Values();
    ValueArray& input = f.Values();
    ValueArray& output = f.Values();
    ValueArrayMask& untouched = f.Mask(1);
    input.m_QuaternionValues[0] = {0.0f, 0.0f, 2.0f, 0.0f}; // deliberately not unit
    input.m_IntValues[0] = 9;
    base.m_IntValues[0] = 3;
    // At full weight the override is a plain copy: the length of 2 survives, so no interpolation
    // or normalisation took place, and the int is taken over.
    ValueArrayLayerBlend(base, input, f.Mask(1), false, output, untouched, 1.0f);
    EXPECT_EQ(output.m_QuaternionValues[0].z, 2.0f);
    EXPECT_EQ(output.m_IntValues[0], 9);

    // The first call used up the other mask. With a new one the base's 3 is read again, not the 9
    // that the first call left in the output.
    ValueArrayMask& fresh = f.Mask(1);
    ValueArrayLayerBlend(base, input, f.Mask(1), false, output, fresh, 0.5f);
    // Ints are not interpolated: at weight 0.5 the base's value stays.
    EXPECT_EQ(output.m_IntValues[0], 3);
}

TEST(ValueArrayLayerTest, UntouchedValuesReadTheBaseOnceThenTheOutput)
{
    ValueOpFixture f;
    ValueArray& base = f.Values();
    ValueArray& input = f.Values();
    ValueArray& output = f.Values();
    ValueArrayMask& untouched = f.Mask(1);
    base.m_FloatValues[0] = 10.0f;
    output.m_FloatValues[0] = -100.0f; // stale, must not be read
    input.m_FloatValues[0] = 20.0f;
    // Untouched, so the base is the starting point: 10 + 0.5 * (20 - 10) = 15. The entry is then
    // cleared, which sends the next layer to the output.
    ValueArrayLayerBlend(base, input, f.Mask(1), false, output, untouched, 0.5f);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 15.0f);
    EXPECT_EQ(untouched.m_FloatValues[0], 0);
    // The second layer builds on the first layer's result.
    ValueArrayLayerBlend(base, input, f.Mask(1), true, output, untouched, 0.5f);
    // The additive layer adds 0.5 * 20 to the 15 in the output. Had it started from the base
    // again, the result would be 20.
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 25.0f);
}

TEST(ValueArrayLayerTest, SubtractThenAddDifferenceRestoresTheValues)
{
    ValueOpFixture f;
    ValueArray& reference = f.Values();
    ValueArray& values = f.Values();
    ValueArray& output = f.Values();
    const ValueArrayMask& all = f.Mask(1);
    reference.m_QuaternionValues[0] = ValueTestRotationZ(0.4f);
    reference.m_FloatValues[0] = 1.0f;
    values.m_QuaternionValues[0] = ValueTestRotationZ(1.0f);
    values.m_FloatValues[0] = 3.0f;
    // Subtraction overwrites its second argument, so the starting values are saved first for the
    // way back.
    ValueArray& original = f.Values();
    ValueArrayCopy(values, original);
    // Takes the reference out of the values in place: 3 - 1 = 2 for the float, and 1.0 - 0.4 = 0.6
    // radians for the rotation, whose z is then sin(0.3).
    ValueArraySubtract(reference, values, all);
    EXPECT_FLOAT_EQ(values.m_FloatValues[0], 2.0f);
    EXPECT_NEAR(values.m_QuaternionValues[0].z, std::sin(0.3f), 1e-5f);
    // output = reference; adding (original − reference) gives original.
    ValueArrayCopy(reference, output);
    // Adds the difference of the first two arrays to the output: 1 + (3 - 1) * 1 = 3 at full
    // weight.
    ValueArrayAddDifference(original, reference, output, all, 1.0f);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 3.0f);
    EXPECT_NEAR(std::fabs(Dot4(output.m_QuaternionValues[0], original.m_QuaternionValues[0])), 1.0f, 1e-5f);
}
} // namespace
