/*
 * Checks how a muscle clip constant and its nested clip lie in blob memory, are written to bytes,
 * read back and repaired. The reading tests share one path: set up a constant inside an arena,
 * write it, in some cases edit the bytes or the type tree, read into a second constant and compare
 * fields. The byte edits rely on the stream offsets below, so a change to the transfer order has
 * to be matched there. Records come from the blob scope that is open at the time, so a test opens
 * its arena first.
 */
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/serialize/Tests/TransferTestSupport.h"

using namespace sorvik;

namespace
{
// An arena that the blob transfers of the test allocate from.
struct MuscleTestBlobArena
{
    // Declared before the scope because members are built in this order and destroyed in reverse:
    // the scope refers to the arena and has to end while it still exists.
    memory::ChainedAllocator arena{4096, kMemAnimation};
    ScopedBlobAllocator scope{arena};
};

// Copies the representation with memcpy, since reading a float through a uint32_t pointer breaks
// the aliasing rules. The key stream holds times and coefficients as raw words, so 2.0f goes in as
// 0x40000000 and not as the integer 2.
uint32_t MuscleTestFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The word comes back in the byte order of the host, and the offset need not be aligned because
// memcpy does the load. The caller keeps offset + 4 within the array.
uint32_t MuscleTestReadWord(const ByteArray& bytes, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

void MuscleTestWriteWord(ByteArray& bytes, size_t offset, uint32_t word)
{
    std::memcpy(bytes.data() + offset, &word, 4);
}

// Builds a new array from three runs: the bytes before at, the inserted ones, then what follows
// the removed stretch. Ten bytes with at 4, removed 2 and three inserted give 4 + 3 + 4 = 11. The
// source is left alone, so inserted may point into it, and it may be null when insertedCount is 0.
ByteArray MuscleTestSplice(const ByteArray& bytes, size_t at, size_t removed, const uint8_t* inserted,
                           size_t insertedCount)
{
    ByteArray result;
    for (size_t i = 0; i < at; ++i)
        result.PushBack(bytes[i]);
    for (size_t i = 0; i < insertedCount; ++i)
        result.PushBack(inserted[i]);
    for (size_t i = at + removed; i < bytes.size(); ++i)
        result.PushBack(bytes[i]);
    return result;
}

// Stream offsets inside a written constant with empty arrays.
constexpr size_t kMuscleGoalCountOffset = 68;
// Stored size of one goal: goal g starts at 68 + 4 + g · 64, so goal 2 starts at byte 200.
constexpr size_t kMuscleGoalBytes = 64;
constexpr size_t kMuscleLeftFingerCountOffset = 368;
// The elements follow their count directly: 608 + 4 + 55 · 4 = 832, which is where the next count
// stands.
constexpr size_t kMuscleDoFCountOffset = 608;
constexpr size_t kMuscleTDoFCountOffset = 832;
// The words begin four bytes after this count. The offset also holds for a filled constant,
// because the arrays that grow come later in the stream; the index count below moves as soon as
// the key stream has words.
constexpr size_t kMuscleStreamedWordCountOffset = 1104;
constexpr size_t kMuscleIndexCountOffset = 1164;
// Includes the clip and binding records, which writing creates when they are missing.
constexpr size_t kEmptyMuscleConstantBytes = 1832;

// One value of every kind the constant holds, arrays included.
void FillMuscleTestConstant(ClipMuscleConstant& constant, memory::Allocator& arena)
{
    // The filled slots are often the last of their array (19 of 20, 54 of 55, 7 of 8), so a reader
    // that stops early or drifts by one slot loses them.
    HumanPose& pose = constant.m_DeltaPose;
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        pose.m_GoalArray[g].m_WeightT = float(g + 1);
    pose.m_GoalArray[1].m_HintT = {0.25f, 0.5f, 0.75f, 0.0f};
    pose.m_LeftHandPose.m_DoFArray[19] = 4.0f;
    pose.m_RightHandPose.m_Grab = 0.125f;
    pose.m_DoFArray[54] = 2.0f;
    pose.m_TDoFArray[7].z = 3.0f;
    constant.m_StartX.t = {1.0f, 2.0f, 3.0f, 0.0f};
    constant.m_RightFootStartX.q = {0.0f, 0.6f, 0.0f, 0.8f};
    constant.m_AverageSpeed = {0.5f, 0.0f, -1.0f, 0.0f};
    constant.m_StopTime = 2.5f;
    constant.m_CycleOffset = 0.25f;
    // Slots left alone keep -1, which is checked later for slot 160. Both values are below the
    // clip's value count of three, so the repair accepts them.
    constant.m_IndexArray[48] = 2;
    constant.m_IndexArray[157] = 1;
    // Looping is off and starting at the origin is on by default; both are flipped here so that a
    // reader that skipped them would show.
    constant.m_LoopTime = true;
    constant.m_StartAtOrigin = false;
    constant.m_HeightFromFeet = true;

    // Comes from the open blob scope, so the caller needs one. A failed ASSERT returns only from
    // this function; the test that called it goes on.
    Clip* clip = NewBlobRecord<Clip>();
    ASSERT_NE(clip, nullptr);
    constant.m_Clip.Set(clip);
    // One frame at 0 with one key of curve 0: 0.5·u³ + 0·u² + 1·u + 2.
    const uint32_t words[] = {MuscleTestFloatBits(0.0f),
                              1,
                              0,
                              MuscleTestFloatBits(0.5f),
                              MuscleTestFloatBits(0.0f),
                              MuscleTestFloatBits(1.0f),
                              MuscleTestFloatBits(2.0f)};
    // A frame takes two words, time and key count, and each key five more: the curve index and
    // four coefficients. One key makes 2 + 5 = 7 words.
    clip->m_StreamedClip.data.Resize(7, arena);
    std::memcpy(clip->m_StreamedClip.data.data(), words, sizeof(words));
    // One streamed curve, one dense curve and one constant add up to three values, which is why
    // the binding, the deltas and the reference pose get three elements each.
    clip->m_StreamedClip.curveCount = 1;
    clip->m_DenseClip.m_FrameCount = 2;
    clip->m_DenseClip.m_CurveCount = 1;
    clip->m_DenseClip.m_SampleRate = 30.0f;
    // Frame count times curve count gives the number of samples: 2 · 1 = 2.
    clip->m_DenseClip.m_SampleArray.Resize(2, arena);
    clip->m_DenseClip.m_SampleArray[1] = 6.0f;
    clip->m_ConstantClip.data.Resize(1, arena);
    clip->m_ConstantClip.data[0] = 7.0f;
    auto* binding = NewBlobRecord<ValueArrayConstant>();
    ASSERT_NE(binding, nullptr);
    clip->m_Binding.Set(binding);
    binding->m_ValueArray.Resize(3, arena);
    for (uint32_t i = 0; i < 3; ++i)
        binding->m_ValueArray[i] = {0x100u + i, 1, i};
    constant.m_ValueArrayDelta.Resize(3, arena);
    constant.m_ValueArrayDelta[2] = {-1.0f, 1.0f};
    constant.m_ValueArrayReferencePose.Resize(3, arena);
    constant.m_ValueArrayReferencePose[0] = 0.5f;
}

// Looks up what FillMuscleTestConstant set, plus a few fields it left at their defaults, so that a
// value landing in the wrong field is noticed too. Sizes and pointers are asserted before anything
// is read through them. Floats are compared exactly because the transfer moves bits and does no
// arithmetic on them.
void ExpectFilledMuscleTestConstant(const ClipMuscleConstant& c)
{
    const HumanPose& pose = c.m_DeltaPose;
    EXPECT_EQ(pose.m_GoalArray[3].m_WeightT, 4.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_HintT.z, 0.75f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[19], 4.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_Grab, 0.125f);
    EXPECT_EQ(pose.m_DoFArray[54], 2.0f);
    EXPECT_EQ(pose.m_TDoFArray[7].z, 3.0f);
    EXPECT_EQ(pose.m_TDoFArray[7].w, 0.0f);
    EXPECT_EQ(c.m_StartX.t.y, 2.0f);
    EXPECT_EQ(c.m_RightFootStartX.q.w, 0.8f);
    EXPECT_EQ(c.m_AverageSpeed.z, -1.0f);
    EXPECT_EQ(c.m_StopTime, 2.5f);
    EXPECT_EQ(c.m_CycleOffset, 0.25f);
    EXPECT_EQ(c.m_IndexArray[48], 2);
    EXPECT_EQ(c.m_IndexArray[157], 1);
    EXPECT_EQ(c.m_IndexArray[160], -1);
    EXPECT_TRUE(c.m_LoopTime);
    EXPECT_FALSE(c.m_StartAtOrigin);
    EXPECT_TRUE(c.m_KeepOriginalPositionY);
    EXPECT_TRUE(c.m_HeightFromFeet);
    const Clip* clip = c.m_Clip.Get();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->m_StreamedClip.data.size(), 7u);
    EXPECT_EQ(clip->m_StreamedClip.data[1], 1u);
    EXPECT_EQ(clip->m_StreamedClip.data[6], MuscleTestFloatBits(2.0f));
    EXPECT_EQ(clip->m_StreamedClip.curveCount, 1u);
    EXPECT_EQ(clip->m_DenseClip.m_FrameCount, 2);
    EXPECT_EQ(clip->m_DenseClip.m_SampleRate, 30.0f);
    ASSERT_EQ(clip->m_DenseClip.m_SampleArray.size(), 2u);
    EXPECT_EQ(clip->m_DenseClip.m_SampleArray[1], 6.0f);
    ASSERT_EQ(clip->m_ConstantClip.data.size(), 1u);
    EXPECT_EQ(clip->m_ConstantClip.data[0], 7.0f);
    ASSERT_NE(clip->m_Binding.Get(), nullptr);
    ASSERT_EQ(clip->m_Binding->m_ValueArray.size(), 3u);
    EXPECT_EQ(clip->m_Binding->m_ValueArray[2].m_ID, 0x102u);
    EXPECT_EQ(clip->m_Binding->m_ValueArray[2].m_Index, 2u);
    EXPECT_EQ(ClipValueCount(*clip), 3u);
    ASSERT_EQ(c.m_ValueArrayDelta.size(), 3u);
    EXPECT_EQ(c.m_ValueArrayDelta[2].m_Start, -1.0f);
    ASSERT_EQ(c.m_ValueArrayReferencePose.size(), 3u);
    EXPECT_EQ(c.m_ValueArrayReferencePose[0], 0.5f);
}

TEST(SorvikBlobTest, ExactlySizedBlobStaysInOneBlockAndSurvivesACopy)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ScopedBlobAllocator scope(arena);
    // The header (16 bytes) and three 12-byte elements right after it.
    const size_t exact = sizeof(ValueArrayConstant) + 3 * sizeof(ValueConstant);
    // 16 + 3 · 12 = 52 bytes. Reserving before the first allocation puts the record and its array
    // into one block of that size, which the cursor at the block's end confirms.
    arena.Reserve(exact);
    auto* constant = NewBlobRecord<ValueArrayConstant>();
    ASSERT_NE(constant, nullptr);
    // The elements lie directly behind the record because they are the next allocation from the
    // same arena; anything allocated in between would break that layout.
    ASSERT_TRUE(constant->m_ValueArray.Resize(3, arena));
    for (uint32_t i = 0; i < 3; ++i)
        constant->m_ValueArray[i] = {0x10u + i, 7, i};
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetCursor(), arena.GetHead()->data + arena.GetHead()->capacity);

    alignas(16) uint8_t moved[64];
    std::memcpy(moved, constant, exact);
    // Spoiling the original shows that the copy does not depend on it. An array that kept an
    // absolute address would now lead to 0xEE bytes; the data has to be found relative to the
    // copy, 16 bytes into it.
    std::memset(static_cast<void*>(constant), 0xEE, exact);
    const auto* copy = reinterpret_cast<const ValueArrayConstant*>(moved);
    ASSERT_EQ(copy->m_ValueArray.size(), 3u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(copy->m_ValueArray.data()), moved + sizeof(ValueArrayConstant));
    EXPECT_EQ(copy->m_ValueArray[2].m_ID, 0x12u);
    EXPECT_EQ(copy->m_ValueArray[2].m_Type, 7u);
}

TEST(SorvikBlobTest, EmptyArraysAllocateNothingAndFloat3SlotsAreSixteenBytes)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ScopedBlobAllocator scope(arena);
    BlobArray<float> empty;
    // A request for zero elements succeeds without touching the arena, so null data means empty
    // here and not failed.
    EXPECT_TRUE(empty.Resize(0, arena));
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 0u);

    // A value array written with empty arrays: six counts and one pad-free end.
    ValueArray values;
    EXPECT_EQ(WriteValue(values).size(), 24u);
    EXPECT_EQ(arena.GetBlockCount(), 0u);

    // Positions store x, y, z; the slots are 16 bytes with the fourth lane 0.
    ValueArray stored;
    stored.m_PositionValues.Resize(2, arena);
    // The 9 in the fourth lane is a marker: it is not stored, so the reader has to return 0 in its
    // place.
    stored.m_PositionValues[1] = {1.0f, 2.0f, 3.0f, 9.0f};
    stored.m_BoolValues.Resize(1, arena);
    stored.m_BoolValues[0] = true;
    const ByteArray bytes = WriteValue(stored);
    // Positions take a count and 2 · 12 bytes, four empty arrays only their counts, and the bool
    // array a count, one byte and three bytes of padding: 52 in total.
    EXPECT_EQ(bytes.size(), 4 + 24 + 4 + 4 + 4 + 4 + 4 + 1 + 3u);
    ValueArray read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    ASSERT_EQ(read.m_PositionValues.size(), 2u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&read.m_PositionValues[1]) -
                  reinterpret_cast<const uint8_t*>(&read.m_PositionValues[0]),
              16);
    EXPECT_EQ(read.m_PositionValues[1].z, 3.0f);
    EXPECT_EQ(read.m_PositionValues[1].w, 0.0f);
    ASSERT_EQ(read.m_BoolValues.size(), 1u);
    EXPECT_TRUE(read.m_BoolValues[0]);

    TypeTree tree;
    BuildValueTree(stored, tree);
    const TypeTreeIterator position = tree.Root().FindByPath("m_PositionValues.Array.data");
    ASSERT_FALSE(position.IsNull());
    EXPECT_STREQ(position.TypeName(), "float3");
    EXPECT_NE(position.Entry().m_MetaFlag & kMetaFlagVectorValue, 0u);
}

TEST(ClipMuscleConstantTest, DefaultConstantWritesFullCapacityCountsAndReadsBackItsDefaults)
{
    MuscleTestBlobArena blob;
    ClipMuscleConstant constant;
    const ByteArray bytes = WriteValue(constant);
    ASSERT_EQ(bytes.size(), kEmptyMuscleConstantBytes);
    // Arrays of fixed capacity carry a count in the stream too, which is what lets a reader cope
    // with a different number of stored elements.
    EXPECT_EQ(MuscleTestReadWord(bytes, kMuscleGoalCountOffset), 4u);
    EXPECT_EQ(MuscleTestReadWord(bytes, kMuscleLeftFingerCountOffset), 20u);
    EXPECT_EQ(MuscleTestReadWord(bytes, kMuscleDoFCountOffset), 55u);
    EXPECT_EQ(MuscleTestReadWord(bytes, kMuscleTDoFCountOffset), 8u);
    EXPECT_EQ(MuscleTestReadWord(bytes, kMuscleIndexCountOffset), 161u);
    // Writing made the records the constant lacked.
    EXPECT_NE(constant.m_Clip.Get(), nullptr);

    ClipMuscleConstant read;
    // Both fields are moved off their defaults first, so finding the defaults after the read
    // proves that the stream set them.
    read.m_StopTime = 9.0f;
    read.m_StartAtOrigin = false;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    EXPECT_EQ(read.m_StopTime, 1.0f);
    EXPECT_TRUE(read.m_StartAtOrigin);
    EXPECT_TRUE(read.m_KeepOriginalPositionY);
    EXPECT_FALSE(read.m_LoopTime);
    EXPECT_EQ(read.m_StartX.q.w, 1.0f);
    EXPECT_EQ(read.m_DeltaPose.m_GoalArray[3].m_X.s.y, 1.0f);
    for (int32_t index : read.m_IndexArray)
        ASSERT_EQ(index, -1);
    ASSERT_NE(read.m_Clip.Get(), nullptr);
    EXPECT_EQ(ClipValueCount(*read.m_Clip), 0u);
    EXPECT_EQ(read.m_Clip->m_StreamedClip.data.data(), nullptr);
    ASSERT_NE(read.m_Clip->m_Binding.Get(), nullptr);
    EXPECT_EQ(read.m_Clip->m_Binding->m_ValueArray.size(), 0u);
}

TEST(ClipMuscleConstantTest, EachStoredElementAddsItsStoredSize)
{
    struct Case
    {
        const char* name;
        std::function<void(ClipMuscleConstant&, Clip&, memory::Allocator&)> add;
        size_t bytes;
    };
    const Case cases[] = {
        {"KeyStreamWord", [](auto&, Clip& c, auto& a) { c.m_StreamedClip.data.Resize(1, a); }, 4},
        {"DenseSample", [](auto&, Clip& c, auto& a) { c.m_DenseClip.m_SampleArray.Resize(1, a); }, 4},
        {"Constant", [](auto&, Clip& c, auto& a) { c.m_ConstantClip.data.Resize(1, a); }, 4},
        {"ReferencePose", [](auto& m, Clip&, auto& a) { m.m_ValueArrayReferencePose.Resize(1, a); }, 4},
        {"ValueDelta", [](auto& m, Clip&, auto& a) { m.m_ValueArrayDelta.Resize(1, a); }, 8},
        {"ValueConstant",
         [](auto&, Clip& c, auto& a)
         {
             // The empty constant's size already covers a binding record, so making one here adds
             // nothing and only the 12 bytes of the element count.
             c.m_Binding.Set(NewBlobRecord<ValueArrayConstant>());
             c.m_Binding->m_ValueArray.Resize(1, a);
         },
         12},
    };
    for (const Case& c : cases)
    {
        // A new arena and constant per case keep one case's element out of the next size. The
        // arena is declared first and so outlives the constant that points into it.
        MuscleTestBlobArena blob;
        ClipMuscleConstant constant;
        constant.m_Clip.Set(NewBlobRecord<Clip>());
        c.add(constant, *constant.m_Clip, blob.arena);
        EXPECT_EQ(WriteValue(constant).size(), kEmptyMuscleConstantBytes + c.bytes) << c.name;
    }
}

TEST(ClipMuscleConstantTest, FilledConstantReadsTheSameInEveryReader)
{
    MuscleTestBlobArena blob;
    ClipMuscleConstant constant;
    FillMuscleTestConstant(constant, blob.arena);
    const ByteArray bytes = WriteValue(constant);
    TypeTree tree;
    BuildValueTree(constant, tree);

    ClipMuscleConstant direct;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
    ExpectFilledMuscleTestConstant(direct);

    ClipMuscleConstant swapped;
    // The check below uses the second key stream word, the key count 1, at 1104 + 4 + 4 = 1112.
    // The first word is 0.0f, which looks the same in both byte orders and would prove nothing.
    const ByteArray other = SwapByTree(tree, bytes);
    // Every word of the key stream is swapped on its own.
    EXPECT_EQ(MuscleTestReadWord(other, kMuscleStreamedWordCountOffset + 4 + 4), __builtin_bswap32(1u));
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(other, swapped, kTransferSwapEndianess));
    ExpectFilledMuscleTestConstant(swapped);

    // The tolerant reader is guided by the tree; given a tree of the same type, it has to agree
    // with the direct reader.
    ClipMuscleConstant tolerant;
    ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
    ExpectFilledMuscleTestConstant(tolerant);
    ClipMuscleConstant tolerantSwapped;
    ASSERT_TRUE(ReadTolerant(tree, other, tolerantSwapped, kTransferSwapEndianess));
    ExpectFilledMuscleTestConstant(tolerantSwapped);
}

TEST(ClipMuscleConstantTest, TypeTreeIsBuiltFromDefaultsNotFromTheData)
{
    MuscleTestBlobArena blob;
    ClipMuscleConstant plain;
    ClipMuscleConstant filled;
    FillMuscleTestConstant(filled, blob.arena);
    // Taken after the fill, so that an allocation made while the trees are built shows as a new
    // block or a moved cursor.
    const size_t blocks = blob.arena.GetBlockCount();
    const uint8_t* cursor = blob.arena.GetCursor();
    TypeTree a;
    TypeTree b;
    BuildValueTree(plain, a);
    BuildValueTree(filled, b);
    ASSERT_EQ(a.EntryCount(), b.EntryCount());
    for (uint32_t i = 0; i < a.EntryCount(); ++i)
    {
        const TypeTreeIterator x(&a, i);
        const TypeTreeIterator y(&b, i);
        ASSERT_STREQ(x.FieldName(), y.FieldName());
        ASSERT_STREQ(x.TypeName(), y.TypeName());
        ASSERT_EQ(x.Entry().m_ByteSize, y.Entry().m_ByteSize);
        ASSERT_EQ(x.Entry().m_MetaFlag, y.Entry().m_MetaFlag);
    }
    EXPECT_EQ(a.Root().Entry().m_Version, 3);
    // Unlike WriteValue, building a tree leaves the constant without a clip, although the tree
    // still describes what lies behind the pointer.
    EXPECT_EQ(plain.m_Clip.Get(), nullptr);
    EXPECT_EQ(blob.arena.GetBlockCount(), blocks);
    EXPECT_EQ(blob.arena.GetCursor(), cursor);
    EXPECT_NE(a.Root().FindByPath("m_HeightFromFeet").Entry().m_MetaFlag & kMetaFlagAlignAfter, 0u);
    const TypeTreeIterator index = a.Root().FindByPath("m_IndexArray");
    EXPECT_STREQ(index.TypeName(), "staticvector");
    EXPECT_STREQ(a.Root().FindByPath("m_Clip").TypeName(), "OffsetPtr");
    EXPECT_STREQ(a.Root().FindByPath("m_Clip.data.m_Binding.data").TypeName(), "ValueArrayConstant");
    EXPECT_NE(a.Root().FindByPath("m_AverageSpeed").Entry().m_MetaFlag & kMetaFlagVectorValue, 0u);
    EXPECT_NE(a.Root().FindByPath("m_StartX.q").Entry().m_MetaFlag & kMetaFlagVectorValue, 0u);
}

// A stored goal count below the capacity fills only the leading goals; one
// above it keeps four and skips the rest, and the fields after it still read.
struct GoalCountCase
{
    const char* name;
    uint32_t storedCount;
    bool tolerant;
    // Weights of the four goals after the read; 9 marks a goal that the stream did not supply.
    float expected[4];
};
const GoalCountCase kGoalCountCases[] = {
    {"TwoDirect", 2, false, {1.0f, 2.0f, 9.0f, 9.0f}},
    {"TwoTolerant", 2, true, {1.0f, 2.0f, 9.0f, 9.0f}},
    {"FiveDirect", 5, false, {1.0f, 2.0f, 3.0f, 4.0f}},
    {"FiveTolerant", 5, true, {1.0f, 2.0f, 3.0f, 4.0f}},
};

class StoredGoalCountTest : public testing::TestWithParam<GoalCountCase>
{
};

TEST_P(StoredGoalCountTest, KeepsAtMostTheCapacity)
{
    const GoalCountCase& c = GetParam();
    MuscleTestBlobArena blob;
    ClipMuscleConstant constant;
    FillMuscleTestConstant(constant, blob.arena);
    const ByteArray written = WriteValue(constant);
    TypeTree tree;
    BuildValueTree(constant, tree);
    const size_t goals = kMuscleGoalCountOffset + 4;
    // For two goals, 128 bytes are cut from 72 + 2 · 64 = 200 on. For five, a copy of the first
    // goal goes in at 72 + 4 · 64 = 328. The later fields shift along, so they read correctly only
    // if the reader consumes exactly the stored number of goals.
    ByteArray bytes = c.storedCount < 4
                          ? MuscleTestSplice(written, goals + c.storedCount * kMuscleGoalBytes,
                                             (4 - c.storedCount) * kMuscleGoalBytes, nullptr, 0)
                          : MuscleTestSplice(written, goals + 4 * kMuscleGoalBytes, 0, written.data() + goals,
                                             (c.storedCount - 4) * kMuscleGoalBytes);
    // The count lies before the spliced part, so its offset has not moved.
    MuscleTestWriteWord(bytes, kMuscleGoalCountOffset, c.storedCount);

    ClipMuscleConstant read;
    for (auto& goal : read.m_DeltaPose.m_GoalArray)
        goal.m_WeightT = 9.0f;
    // The tree was built for four goals yet fits both streams, because the number of elements is
    // taken from the data.
    ASSERT_TRUE(c.tolerant ? ReadTolerant(tree, bytes, read) : ReadValue<DirectBinaryRead>(bytes, read));
    for (size_t g = 0; g < 4; ++g)
        EXPECT_EQ(read.m_DeltaPose.m_GoalArray[g].m_WeightT, c.expected[g]) << g;
    EXPECT_EQ(read.m_DeltaPose.m_LeftHandPose.m_DoFArray[19], 4.0f);
    EXPECT_EQ(read.m_StopTime, 2.5f);
    EXPECT_TRUE(read.m_HeightFromFeet);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Animation, StoredGoalCountTest, testing::ValuesIn(kGoalCountCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Older stored constants: version 1 had one looping switch, versions 1 and 2
// lacked the three slots at 48.
struct OldConstantCase
{
    const char* name;
    int16_t version;
    bool loopTime;
    // Data older than version 3 moves up by three from slot 48 on: 48 goes to 51 and 157 to 160,
    // the last slot of the array.
    int32_t slot51;
    int32_t slot160;
};
const OldConstantCase kOldConstantCases[] = {
    {"Version1", 1, true, 5, 9},
    {"Version2", 2, false, 5, 9},
    {"Version3", 3, false, -1, -1},
};

class OldConstantReadTest : public testing::TestWithParam<OldConstantCase>
{
};

TEST_P(OldConstantReadTest, ConvertsOlderData)
{
    MuscleTestBlobArena blob;
    ClipMuscleConstant constant;
    // m_LoopTime stays false in the written data, so a true value after the read can only come
    // from the version 1 conversion.
    constant.m_LoopBlend = true;
    constant.m_IndexArray[48] = 5;
    constant.m_IndexArray[50] = 4;
    constant.m_IndexArray[157] = 9;
    const ByteArray bytes = WriteValue(constant);
    TypeTree tree;
    BuildValueTree(constant, tree);
    // The bytes keep the current layout. Only the version in the root entry changes, and that
    // number alone makes the tolerant reader convert.
    tree.GetEntry(0u).m_Version = GetParam().version;

    ClipMuscleConstant read;
    ASSERT_TRUE(ReadTolerant(tree, bytes, read));
    EXPECT_EQ(read.m_LoopTime, GetParam().loopTime);
    EXPECT_TRUE(read.m_LoopBlend);
    // Slots 48 and 50 still hold what was stored there, even where the value of 48 has also gone
    // to 51.
    EXPECT_EQ(read.m_IndexArray[48], 5);
    EXPECT_EQ(read.m_IndexArray[50], 4);
    EXPECT_EQ(read.m_IndexArray[51], GetParam().slot51);
    EXPECT_EQ(read.m_IndexArray[160], GetParam().slot160);
}

INSTANTIATE_TEST_SUITE_P(Animation, OldConstantReadTest, testing::ValuesIn(kOldConstantCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ClipMuscleConstantTest, DamagedKeyStreamIsEmptiedAndSoundOneKept)
{
    struct Case
    {
        const char* name;
        // Index into the seven words of the filled stream: 0 is the frame time, 1 the key count, 2
        // the curve index of the key.
        size_t word;
        uint32_t value;
        bool sound;
    };
    // The sound case rewrites the time with the value it already has. Curve 1 is out of range when
    // there is one curve. Two keys would need 2 + 2 · 5 = 12 words where 7 exist, and the huge
    // count times five no longer fits 32 bits.
    const Case cases[] = {
        {"Sound", 0, MuscleTestFloatBits(0.0f), true},
        {"CurveIndexPastTheCurves", 2, 1, false},
        {"KeysPastTheStream", 1, 2, false},
        {"HugeKeyCount", 1, 0xffffffffu, false},
    };
    for (const Case& c : cases)
    {
        MuscleTestBlobArena blob;
        ClipMuscleConstant constant;
        FillMuscleTestConstant(constant, blob.arena);
        constant.m_Clip->m_StreamedClip.data[c.word] = c.value;
        // The repair returns true when it had nothing to change. The curve count stays even when
        // the words go, since the dense and constant values are numbered after the streamed curves
        // and would otherwise move.
        EXPECT_EQ(RepairClipMuscleConstant(constant), c.sound) << c.name;
        EXPECT_EQ(constant.m_Clip->m_StreamedClip.data.size(), c.sound ? 7u : 0u) << c.name;
        EXPECT_EQ(constant.m_Clip->m_StreamedClip.curveCount, 1u) << c.name;
    }
}
} // namespace
