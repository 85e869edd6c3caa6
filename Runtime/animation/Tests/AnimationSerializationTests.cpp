/*
 * Checks the stored form of animation clips and Animation components. Objects are written to bytes
 * through their Transfer method, the bytes are examined or altered at known offsets, and copies
 * are read back with the direct, byte-swapping and tolerant readers. Older layouts are imitated by
 * small structs with their own TransferValue, which produces both the type tree and the matching
 * bytes. Writing is not free of side effects: a clip without a muscle clip receives a default one,
 * and several tests write once just for that.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationSerialization.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Takes a non-const reference because the same Transfer method serves reading and writing, and
// writing may add to the object.
template <typename T>
ByteArray WriteObject(T& object, TransferOptions options = kTransferNoOptions)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); }, options);
}

// Runs the same Transfer against a tree builder. The options must be those the bytes were written
// with, or the tree describes a different layout.
template <typename T>
void BuildObjectTree(T& object, TypeTree& tree, TransferOptions options = kTransferNoOptions)
{
    TypeTreeBuilder builder(tree, options, nullptr, 0);
    object.Transfer(builder);
}

// A clip with a curve of every kind, a class reference, an event and bounds.
AnimationClip& MakeFullClip(AnimationTestScene& scene)
{
    AnimationClip& clip = scene.Clip("Full");
    clip.SetWrapMode(kWrapPingPong);
    // The rate differs from the 60 of a new clip, so a reader that skips the field is noticed.
    clip.m_SampleRate = 30.0f;
    clip.m_Bounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    // The rotation has length 1, since 0.36 + 0.64 = 1, so normalising it changes nothing that is
    // compared later.
    clip.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), 1.5f), "Arm");
    clip.AddEulerCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(0.0f, 90.0f, 0.0f), 1.0f), "Arm/Hand");
    // From x 1 to x 3 over two seconds is a slope of 1, the value checked again after reading.
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(3.0f, 2.0f, 1.0f), 2.0f), "");
    clip.AddScaleCurve(MakeLinearVectorCurve(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f), 1.0f), "");
    clip.AddFloatCurve(MakeLinearFloatCurve(1.0f, 0.0f, 1.0f), "Flag", GameObject::GetClassInfoStatic(), "m_IsActive");
    // No class is given to this curve, and its single key points to no object. Both must come back
    // empty and not as some default.
    PPtrCurve swap;
    swap.path = core::string("Body");
    swap.attribute = core::string("m_Sprite");
    swap.curve.push_back({0.25f, PPtr<Object>()});
    clip.AddPPtrCurve(std::move(swap));
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = core::string("OnStep");
    event.stringParameter = core::string("left");
    event.floatParameter = 2.5f;
    event.intParameter = 7;
    clip.AddEvent(event);
    GenericBinding binding;
    binding.path = 0x04D72634u;
    binding.attribute = 12;
    binding.typeID = 4;
    binding.customType = 3;
    clip.m_ClipBindingConstant.genericBindings.PushBack(binding);
    return clip;
}

// Compares a few fields of both clips but most of b with the constants that MakeFullClip sets, so
// it works for that clip alone. Sizes are asserted before an element is used. A failed assertion
// leaves this function, not the calling test.
void ExpectSameClip(AnimationClip& a, AnimationClip& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetWrapMode(), b.GetWrapMode());
    EXPECT_EQ(a.m_SampleRate, b.m_SampleRate);
    EXPECT_EQ(a.m_Bounds.m_Extent.z, b.m_Bounds.m_Extent.z);
    ASSERT_EQ(b.GetRotationCurves().size(), 1u);
    EXPECT_EQ(a.GetRotationCurves()[0].curve.GetKey(1).value.y, b.GetRotationCurves()[0].curve.GetKey(1).value.y);
    EXPECT_STREQ(b.GetRotationCurves()[0].path.c_str(), "Arm");
    ASSERT_EQ(b.GetEulerCurves().size(), 1u);
    EXPECT_EQ(b.GetEulerCurves()[0].curve.GetKey(1).value.y, 90.0f);
    ASSERT_EQ(b.GetPositionCurves().size(), 1u);
    EXPECT_EQ(b.GetPositionCurves()[0].curve.GetKey(0).value.z, 3.0f);
    EXPECT_EQ(b.GetPositionCurves()[0].curve.GetKey(1).inSlope.x, 1.0f);
    ASSERT_EQ(b.GetFloatCurves().size(), 1u);
    EXPECT_EQ(b.GetFloatCurves()[0].classInfo, GameObject::GetClassInfoStatic());
    EXPECT_STREQ(b.GetFloatCurves()[0].attribute.c_str(), "m_IsActive");
    ASSERT_EQ(b.GetPPtrCurves().size(), 1u);
    EXPECT_EQ(b.GetPPtrCurves()[0].curve[0].time, 0.25f);
    EXPECT_EQ(b.GetPPtrCurves()[0].classInfo, nullptr);
    ASSERT_EQ(b.GetEvents().size(), 1u);
    EXPECT_STREQ(b.GetEvents()[0].functionName.c_str(), "OnStep");
    EXPECT_STREQ(b.GetEvents()[0].stringParameter.c_str(), "left");
    EXPECT_EQ(b.GetEvents()[0].intParameter, 7);
    ASSERT_EQ(b.m_ClipBindingConstant.genericBindings.size(), 1u);
    EXPECT_EQ(b.m_ClipBindingConstant.genericBindings[0].path, 0x04D72634u);
    EXPECT_EQ(b.m_ClipBindingConstant.genericBindings[0].customType, 3);
}

TEST(AnimationClipSerializationTest, NewClipLayoutStartsWithThreeBoolsAndOnePaddingByte)
{
    AnimationTestScene scene;
    auto* clip = NewTestObject<AnimationClip>();
    const ByteArray bytes = WriteObject(*clip);
    // Empty name (4), the bools, one zero byte, then the empty rotation list;
    // 1832 of the bytes are the default muscle clip written in place of none.
    ASSERT_EQ(bytes.size(), 1916u);
    EXPECT_EQ(bytes[4], 0); // m_Legacy
    EXPECT_EQ(bytes[5], 0); // m_Compressed
    EXPECT_EQ(bytes[6], 1); // m_UseHighQualityCurve
    EXPECT_EQ(bytes[7], 0); // padding
    // The copy is given values unlike those of a new clip, so the checks below pass only if the
    // read really overwrites them.
    auto* copy = NewTestObject<AnimationClip>();
    copy->m_SampleRate = 5.0f;
    copy->m_UseHighQualityCurve = false;
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
    EXPECT_EQ(copy->m_SampleRate, 60.0f);
    EXPECT_TRUE(copy->m_UseHighQualityCurve);
    EXPECT_FALSE(copy->IsLegacy());
    EXPECT_EQ(copy->m_MuscleClipSize, 0u);
    // Writing gave the clip a default muscle clip; with size 0 it has none.
    for (AnimationClip* c : {clip, copy})
    {
        // The pointer and HasMuscleClip answer different questions: the default muscle clip exists
        // and supplies the length of 1, but with a stored size of 0 it does not count as the
        // clip's own.
        ASSERT_NE(c->GetMuscleClip(), nullptr);
        EXPECT_FALSE(c->HasMuscleClip());
        EXPECT_EQ(c->GetLength(), 1.0f);
        EXPECT_FALSE(c->IsLooping());
    }
    copy->OnLoaded(0);
    EXPECT_EQ(copy->GetRange(), std::make_pair(0.0f, 1.0f));
    DestroyObject(clip);
    DestroyObject(copy);
}

TEST(AnimationClipSerializationTest, FullClipRoundTripsThroughDirectSwappedAndTolerantReaders)
{
    AnimationTestScene scene;
    AnimationClip& clip = MakeFullClip(scene);
    const ByteArray bytes = WriteObject(clip);
    // The tree describes the layout of exactly these bytes. The swap uses it to find where each
    // value starts and how wide it is, and the tolerant reader to match fields.
    TypeTree tree;
    BuildObjectTree(clip, tree);

    AnimationClip& direct = scene.Clip("");
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct.Transfer(t); }));
    ExpectSameClip(clip, direct);

    AnimationClip& swapped = scene.Clip("");
    const ByteArray other = SwapByTree(tree, bytes);
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(other, [&](SwappedBinaryRead& t) { swapped.Transfer(t); }));
    ExpectSameClip(clip, swapped);

    AnimationClip& tolerant = scene.Clip("");
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant.Transfer(t); }));
    ExpectSameClip(clip, tolerant);
}

TEST(AnimationClipSerializationTest, OnlyOneRotationListCarriesTheCurves)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Spin");
    clip.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), 1.0f), "");
    const ByteArray plain = WriteObject(clip);
    // Name "Spin" (4 + 4), bools (4), then the rotation list count.
    uint32_t count;
    // The count is copied out of the byte array, as its offset is just a position in a stream and
    // not a uint32_t object.
    std::memcpy(&count, plain.data() + 12, 4);
    EXPECT_EQ(count, 1u);

    clip.m_Compressed = true;
    ScopedLogCapture log;
    const ByteArray packed = WriteObject(clip);
    std::memcpy(&count, packed.data() + 12, 4);
    // The plain list is still written, but empty, so the packed list's count follows directly at
    // 12 + 4 = 16.
    EXPECT_EQ(count, 0u);
    std::memcpy(&count, packed.data() + 16, 4);
    EXPECT_EQ(count, 1u);
    AnimationClip& copy = scene.Clip("");
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(packed, [&](DirectBinaryRead& t) { copy.Transfer(t); }));
    ASSERT_EQ(copy.GetRotationCurves().size(), 1u);
    EXPECT_EQ(copy.GetRotationCurves()[0].curve.GetKeyCount(), 2);
    // Packing rounds the rotation, hence the tolerance; the key's time of 1 s comes back exactly.
    EXPECT_NEAR(copy.GetRotationCurves()[0].curve.GetKey(1).value.y, 0.6f, 0.002f);
    EXPECT_EQ(copy.GetRotationCurves()[0].curve.GetKey(1).time, 1.0f);
    // Both keys lie at or after 0, so the warning about negative times must not appear.
    EXPECT_TRUE(log.Messages().empty());
}

// Option bit 25 leaves a compressed clip's packed curves out of its stream and
// type tree; a clip read that way keeps the rotation curves it had.
TEST(AnimationClipSerializationTest, OptionBit25LeavesTheCompressedCurvesOut)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Spin");
    clip.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), 1.0f), "");
    clip.m_Compressed = true;
    const TransferOptions omit = static_cast<TransferOptions>(1u << 25);
    const ByteArray packed = WriteObject(clip);
    const ByteArray without = WriteObject(clip, omit);
    // The empty rotation list stays; the packed list and its one record go.
    EXPECT_LT(without.size() + 4, packed.size());
    TypeTree tree;
    BuildObjectTree(clip, tree, omit);
    TypeTree full;
    BuildObjectTree(clip, full);
    EXPECT_LT(tree.EntryCount(), full.EntryCount());

    AnimationClip& copy = scene.Clip("");
    // The copy already has a rotation curve under a path the stream does not contain. It must
    // survive even though the stream still holds the empty plain list.
    copy.m_Compressed = true;
    copy.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 2.0f), "kept");
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        without, [&](DirectBinaryRead& t) { copy.Transfer(t); }, omit));
    ASSERT_EQ(copy.GetRotationCurves().size(), 1u);
    EXPECT_EQ(copy.GetRotationCurves()[0].path, "kept");
    // The name shows that the stream was read at all, so the kept curve is not merely the result
    // of a read that did nothing.
    EXPECT_EQ(copy.GetName(), std::string("Spin"));
}

TEST(AnimationClipSerializationTest, NegativeCompressedTimesLogOncePerWrite)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Early");
    clip.m_Compressed = true;
    // Two curves with a negative key each show that the warning is given once per clip and write,
    // not once per curve.
    for (int i = 0; i < 2; ++i)
    {
        AnimationCurveQuat curve;
        curve.InsertKey(KeyframeTpl<Quaternionf>(-0.5f, Quaternionf()));
        curve.InsertKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf()));
        clip.AddRotationCurve(curve, "");
    }
    ScopedLogCapture log;
    const std::string message = "Animation Clip Early contains negative time keys. This may cause your animation to "
                                "look wrong, as negative time keys are not supported in compressed animation clips!";
    WriteObject(clip);
    EXPECT_EQ(log.Count(message), 1u);
    // Every write tests the clip again.
    WriteObject(clip);
    EXPECT_EQ(log.Count(message), 2u);
    ASSERT_EQ(log.Entries().size(), 2u);
    // The entry carries the clip's instance ID, so the message can be traced back to the object.
    EXPECT_EQ(log.Entries()[1].instanceID, clip.GetInstanceID());
}

TEST(AnimationClipSerializationTest, TruncatedClipReadsAsZerosWithoutOverrun)
{
    AnimationTestScene scene;
    AnimationClip& clip = MakeFullClip(scene);
    clip.m_Compressed = true;
    const ByteArray bytes = WriteObject(clip);
    // Steps of 7 are not a multiple of 4, so the cuts fall at each position within a word in turn:
    // 0, 7, 14 and 21 leave remainders 0, 3, 2 and 1.
    for (size_t length = 0; length < bytes.size(); length += 7)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(bytes[i]);
        auto* copy = NewTestObject<AnimationClip>();
        ScopedLogCapture log;
        // The result is ignored on purpose of the check: what counts is that the read, OnLoaded
        // and GetRange get through a clip filled in part.
        ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& t) { copy->Transfer(t); });
        copy->OnLoaded(0);
        copy->GetRange();
        DestroyObject(copy);
    }
}

// A stored layout of an older clip, for the tolerant reader's conversions.
struct OldClipData
{
    int16_t version = 5;
    // Decides whether the type field is stored at all, as its absence is a case of its own.
    bool writeAnimationType = false;
    int32_t animationType = 0;
    std::vector<FloatCurve> floatCurves;
};
} // namespace

// A specialization has to stand in the namespace of its template, so the unnamed namespace is
// closed around it. It also has to come before the first transfer of the struct. The type name is
// that of the real clip, which lets the tolerant reader take the data for one.
template <>
struct SerializeTraits<OldClipData>
{
    static const char* TypeName() { return "AnimationClip"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 1;
};

namespace
{
// Used for the tree and for the bytes, so both follow the same branches for the same data. The
// version is set before any field.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldClipData& data)
{
    TransferSetVersion(transfer, data.version);
    core::string name("Old");
    TransferField(transfer, "m_Name", name);
    TransferField(transfer, "m_FloatCurves", data.floatCurves);
    if (data.writeAnimationType)
        TransferField(transfer, "m_AnimationType", data.animationType);
}

// One stored combination of version and type, with the legacy state and the curve attribute it
// must be converted to. The name becomes the test's suffix.
struct OldClipCase
{
    const char* name;
    int16_t version;
    bool writeAnimationType;
    int32_t animationType;
    bool expectLegacy;
    const char* expectedAnimatorAttribute;
};

// At version 5 a missing type means legacy and type 2 means not legacy. Type 1 gives a legacy clip
// at version 4, but at version 6 the same value has no effect. The attribute is renamed at version
// 4 and at none of the later versions.
const OldClipCase kOldClipCases[] = {
    {"V5WithoutTypeIsLegacy", 5, false, 0, true, "MotionT.x"},
    {"V5TypeTwoIsNotLegacy", 5, true, 2, false, "MotionT.x"},
    {"V4RenamesMotionCurves", 4, true, 1, true, "RootT.x"},
    {"V6NeverLooksTheTypeUp", 6, true, 1, false, "MotionT.x"},
};

class OldClipReadTest : public testing::TestWithParam<OldClipCase>
{
};

TEST_P(OldClipReadTest, ConvertsOlderData)
{
    AnimationTestScene scene;
    OldClipData data;
    data.version = GetParam().version;
    data.writeAnimationType = GetParam().writeAnimationType;
    data.animationType = GetParam().animationType;
    FloatCurve animatorCurve;
    animatorCurve.attribute = core::string("MotionT.x");
    animatorCurve.classInfo = FindClassByIDShared(95);
    // The second curve has the same attribute on another class. It must keep its name at every
    // version, which shows that the rename depends on the class as well.
    FloatCurve otherCurve;
    otherCurve.attribute = core::string("MotionT.x");
    otherCurve.classInfo = Transform::GetClassInfoStatic();
    data.floatCurves = {animatorCurve, otherCurve};
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        TransferField(builder, "Base", data);
    }
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferValue(t, data); });
    AnimationClip& clip = scene.Clip("", false);
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { clip.Transfer(t); }));
    EXPECT_EQ(clip.IsLegacy(), GetParam().expectLegacy);
    ASSERT_EQ(clip.GetFloatCurves().size(), 2u);
    EXPECT_STREQ(clip.GetFloatCurves()[0].attribute.c_str(), GetParam().expectedAnimatorAttribute);
    EXPECT_STREQ(clip.GetFloatCurves()[1].attribute.c_str(), "MotionT.x");
    // Data without a muscle clip still gives the clip a default one.
    ASSERT_NE(clip.GetMuscleClip(), nullptr);
    EXPECT_EQ(clip.GetMuscleClip()->m_StopTime, 1.0f);
    EXPECT_FALSE(clip.HasMuscleClip());
}

// The last argument turns each case's name into the test name, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Animation, OldClipReadTest, testing::ValuesIn(kOldClipCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A version-1 generic binding stored its class instead of the class ID.
struct OldBindingData
{
    StoredClassID classID;
};
} // namespace

// Stores under the current type's name, so the reader treats the data as an early GenericBinding
// and runs its version conversion.
template <>
struct SerializeTraits<OldBindingData>
{
    static const char* TypeName() { return "GenericBinding"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 1;
};

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldBindingData& data)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "classID", data.classID);
}

TEST(AnimationClipSerializationTest, VersionOneBindingTakesTypeFromItsClass)
{
    AnimationTestScene scene;
    // The first ID belongs to a known class, the second to none, so both ways of finding the class
    // are covered.
    for (const int32_t stored : {4, 123456})
    {
        OldBindingData data;
        data.classID.id = stored;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            TransferField(builder, "Base", data);
        }
        const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferValue(t, data); });
        GenericBinding binding;
        EXPECT_TRUE(ReadTolerant(tree, bytes, binding));
        // A known class gives its ID; an unknown one keeps its placeholder's ID.
        EXPECT_EQ(binding.typeID, stored);
    }
}

// Stream offsets in a clip with an empty name and empty curve lists.
constexpr size_t kClipMuscleSizeOffset = 68;
// Follows the four-byte size at 68. Both offsets shift as soon as the clip has a name or a curve,
// so they fit the clips of WriteClipWithMuscleClip and not those of MakeFullClip.
constexpr size_t kClipMuscleOffset = 72;

// Copies the bytes because the array gives no promise of alignment. There is no bounds check:
// offset + 4 must not exceed the size.
uint32_t ClipWordAt(const ByteArray& bytes, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// Overwrites four bytes in place, so the following offsets stay valid. The caller must keep the
// offset inside the array.
void SetClipWordAt(ByteArray& bytes, size_t offset, uint32_t word)
{
    std::memcpy(bytes.data() + offset, &word, 4);
}

// A clip whose muscle clip has a one-frame key stream of one curve (7 words
// from offset kClipMuscleOffset + 1108), a range of [0.5, 2] and looping on.
ByteArray WriteClipWithMuscleClip(uint32_t storedSize)
{
    auto* clip = NewTestObject<AnimationClip>();
    // Written for its side effect: it gives the new clip the default muscle clip that the next
    // lines change. The bytes are thrown away.
    WriteObject(*clip);
    sorvik::ClipMuscleConstant& constant = *clip->GetMuscleClip();
    sorvik::memory::ChainedAllocator& arena = clip->GetMuscleClipAllocator();
    sorvik::StreamedClip& streamed = constant.m_Clip->m_StreamedClip;
    // The stream's words must come from the clip's own allocator, like the rest of the muscle
    // clip.
    streamed.data.Resize(7, arena);
    // Word 1 is the number of keys in the frame; the key itself starts at word 2 with its curve
    // index.
    streamed.data[1] = 1;
    streamed.curveCount = 1;
    constant.m_StartTime = 0.5f;
    // With the start at 0.5 this gives a length of 2 - 0.5 = 1.5 s.
    constant.m_StopTime = 2.0f;
    constant.m_LoopTime = true;
    constant.m_AverageSpeed = {3.0f, 0.0f, 4.0f, 0.0f};
    // The size is stored as given and not checked against the data, which lets the tests claim too
    // much, too little or nothing.
    clip->m_MuscleClipSize = storedSize;
    const ByteArray bytes = WriteObject(*clip);
    DestroyObject(clip);
    return bytes;
}

TEST(AnimationClipMuscleClipTest, StoredSizeReservesTheArenaAndMarksTheClip)
{
    AnimationTestScene scene;
    // A generous size first, to learn the bytes the blob takes.
    auto* probe = NewTestObject<AnimationClip>();
    const ByteArray generous = WriteClipWithMuscleClip(64 * 1024);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(generous, [&](DirectBinaryRead& t) { probe->Transfer(t); }));
    ASSERT_TRUE(probe->HasMuscleClip());
    EXPECT_EQ(probe->GetLength(), 1.5f);
    EXPECT_TRUE(probe->IsLooping());
    EXPECT_EQ(probe->GetAverageSpeed().z, 4.0f);
    const sorvik::memory::ChainedAllocator& used = probe->GetMuscleClipAllocator();
    ASSERT_EQ(used.GetBlockCount(), 1u);
    // Cursor minus block start is the number of bytes used, but just while everything fits in one
    // block. That is why the block count is asserted first.
    const size_t blobBytes = size_t(used.GetCursor() - used.GetHead()->data);

    struct Case
    {
        const char* name;
        uint32_t size;
        size_t blocks;
    };
    // Exact fills one block to its end, 16 bytes less forces a second block, and 0 reserves
    // nothing in advance but still ends up with one block.
    const Case cases[] = {
        {"Exact", uint32_t(blobBytes), 1},
        {"TooSmall", uint32_t(blobBytes - 16), 2},
        {"None", 0, 1},
    };
    for (const Case& c : cases)
    {
        ByteArray bytes = generous;
        // Only the size word changes; the muscle clip behind it is the same in each case, so the
        // length must be 1.5 throughout.
        SetClipWordAt(bytes, kClipMuscleSizeOffset, c.size);
        auto* copy = NewTestObject<AnimationClip>();
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); })) << c.name;
        const sorvik::memory::ChainedAllocator& arena = copy->GetMuscleClipAllocator();
        EXPECT_EQ(arena.GetBlockCount(), c.blocks) << c.name;
        if (c.size == blobBytes)
        {
            EXPECT_EQ(arena.GetCursor(), arena.GetHead()->data + arena.GetHead()->capacity);
        }
        EXPECT_EQ(copy->HasMuscleClip(), c.size != 0) << c.name;
        EXPECT_EQ(copy->GetLength(), 1.5f) << c.name;
        // The size is written back as held, never recomputed.
        EXPECT_EQ(ClipWordAt(WriteObject(*copy), kClipMuscleSizeOffset), c.size) << c.name;
        DestroyObject(copy);
    }
    DestroyObject(probe);
}

// Damaged muscle clips load without reading or allocating past the data and
// with one error: a key stream that names a missing curve or runs past its
// words loads empty, a count beyond the data reads nothing, and a stored size
// beyond what the data could fill reserves no more than that.
struct DamagedMuscleCase
{
    const char* name;
    size_t offset;
    uint32_t value;
    bool streamKept;
    bool readFails;
};
// The key stream's words start 1108 bytes into the muscle clip. Two words precede its keys, so the
// one key takes the other five; a count of 2 would need 12 words where there are 7. Curve index 1
// is out of range with one curve. The delta count sits at 1812 plus the 7 * 4 = 28 bytes the
// stream adds.
const DamagedMuscleCase kDamagedMuscleCases[] = {
    {"KeyCurveIndexPastTheCurves", kClipMuscleOffset + 1108 + 8, 1, false, false},
    {"KeyCountPastTheStream", kClipMuscleOffset + 1108 + 4, 2, false, false},
    {"DeltaCountPastTheData", kClipMuscleOffset + 1812 + 28, 0x7fffffffu, true, true},
    {"HugeStoredSize", kClipMuscleSizeOffset, 0xfffffff0u, true, false},
};

class DamagedMuscleClipTest : public testing::TestWithParam<DamagedMuscleCase>
{
};

TEST_P(DamagedMuscleClipTest, LoadsCleanly)
{
    const DamagedMuscleCase& c = GetParam();
    AnimationTestScene scene;
    ByteArray bytes = WriteClipWithMuscleClip(2048);
    SetClipWordAt(bytes, c.offset, c.value);
    auto* copy = NewTestObject<AnimationClip>();
    ScopedLogCapture log;
    // A bad key stream does not fail the read, as its bytes have the right length; the count
    // beyond the data does.
    EXPECT_EQ(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }), !c.readFails);
    const sorvik::ClipMuscleConstant* constant = copy->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    ASSERT_NE(constant->m_Clip.Get(), nullptr);
    EXPECT_EQ(constant->m_Clip->m_StreamedClip.data.size(), c.streamKept ? 7u : 0u);
    // Emptying the stream leaves its curve count at 1, so code using the clip must not take the
    // count as proof that there are keys.
    EXPECT_EQ(constant->m_Clip->m_StreamedClip.curveCount, 1u);
    EXPECT_EQ(constant->m_ValueArrayDelta.size(), 0u);
    const sorvik::memory::ChainedAllocator& arena = copy->GetMuscleClipAllocator();
    // Guards the reservation: even a claimed size of nearly 4 GiB must not produce a block above
    // 64 KiB.
    for (const auto* block = arena.GetHead(); block != nullptr; block = block->next)
        EXPECT_LE(block->capacity, 64u * 1024u);
    // A count past the data is the stream's own corrupted-data report (which
    // the cursor may give for both its range and its file end); the clip adds
    // none of its own.
    const std::vector<std::string> errors = log.Errors();
    if (c.readFails)
    {
        ASSERT_FALSE(errors.empty());
        for (const std::string& error : errors)
            EXPECT_NE(error.find("is corrupted"), std::string::npos) << error;
    }
    else
    {
        // A dropped key stream is reported exactly once, and the oversized reservation is cut down
        // without any message.
        ASSERT_EQ(errors.size(), c.streamKept ? 0u : 1u) << testing::PrintToString(errors);
        if (!c.streamKept)
        {
            EXPECT_NE(errors[0].find("muscle clip"), std::string::npos);
        }
    }
    DestroyObject(copy);
}

INSTANTIATE_TEST_SUITE_P(Animation, DamagedMuscleClipTest, testing::ValuesIn(kDamagedMuscleCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnimationClipMuscleClipTest, TruncatedMuscleClipReadsAsZerosWithoutOverrun)
{
    AnimationTestScene scene;
    const ByteArray bytes = WriteClipWithMuscleClip(2048);
    // Starts where the muscle clip begins, so the fields before it are complete in each cut. The
    // odd step of 13 again varies the position within a word.
    for (size_t length = kClipMuscleOffset; length < bytes.size(); length += 13)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(bytes[i]);
        auto* copy = NewTestObject<AnimationClip>();
        ScopedLogCapture log;
        EXPECT_FALSE(ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
        EXPECT_NE(copy->GetMuscleClip(), nullptr);
        // A cut clip may need one block beyond the reserved one, but the missing data must not
        // make the arena grow further.
        EXPECT_LE(copy->GetMuscleClipAllocator().GetBlockCount(), 2u);
        DestroyObject(copy);
    }
}

// Records the references a remap pass visits, with their meta flags.
class ClipRemapRecorder final : public GenerateIDFunctor
{
public:
    // Keeps just the member flag so that the expected pairs do not depend on other flags. Adding
    // 1000 makes a replaced reference easy to recognise: 32 becomes 1032.
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) override
    {
        visits.push_back({instanceID, metaFlags & kMetaFlagMember});
        return instanceID + 1000;
    }
    std::vector<std::pair<InstanceID, FieldMetaFlags>> visits;
};

TEST(AnimationClipMuscleClipTest, RemapVisitsEachObjectCurvesKeysThenItsScript)
{
    AnimationTestScene scene;
    auto* clip = NewTestObject<AnimationClip>();
    clip->AddFloatCurve(MakeLinearFloatCurve(0.0f, 1.0f, 1.0f), "", GameObject::GetClassInfoStatic(), "m_IsActive");
    clip->GetFloatCurves()[0].script.SetInstanceID(10);
    // The IDs follow from the start value: 20 gives keys 20, 21, 22 and script 29; 30 gives keys
    // 30, 31, 32 and script 39. The order of visits can thus be read from the numbers.
    for (InstanceID first : {20, 30})
    {
        PPtrCurve curve;
        for (InstanceID k = 0; k < 3; ++k)
            curve.curve.push_back({float(k), PPtr<Object>(first + k)});
        curve.script.SetInstanceID(first + 9);
        clip->AddPPtrCurve(std::move(curve));
    }
    GenericBinding binding;
    binding.script = 40;
    clip->m_ClipBindingConstant.genericBindings.PushBack(binding);
    clip->m_ClipBindingConstant.pptrCurveMapping.PushBack(PPtr<Object>(50));
    AnimationEvent event;
    event.objectReferenceParameter = PPtr<Object>(60);
    clip->AddEvent(event);
    // Holds no object references, so it must not add a visit to the list.
    clip->AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f), "Arm");
    // Gives the clip its default muscle clip, so the remap pass also crosses that data; the stop
    // time checked at the end shows it was left unchanged.
    WriteObject(*clip);

    ClipRemapRecorder functor;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&functor);
    clip->Transfer(remap);
    // Within a curve the keys come before the script, and the curves come before the bindings and
    // events. The binding's script and the curve mapping are visited without the member flag,
    // unlike the others.
    const std::vector<std::pair<InstanceID, FieldMetaFlags>> expected = {
        {10, 1}, {20, 1}, {21, 1}, {22, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 1}, {39, 1}, {40, 0}, {50, 0}, {60, 1},
    };
    EXPECT_EQ(functor.visits, expected);
    EXPECT_EQ(clip->GetPPtrCurves()[1].curve[2].value.GetInstanceID(), 1032);
    EXPECT_EQ(clip->GetEvents()[0].objectReferenceParameter.GetInstanceID(), 1060);
    EXPECT_EQ(clip->GetMuscleClip()->m_StopTime, 1.0f);
    DestroyObject(clip);
}

TEST(AnimationComponentSerializationTest, NewComponentRecordIs28BytesAfterTheBehaviour)
{
    AnimationTestScene scene;
    auto* animation = NewTestObject<Animation>();
    const ByteArray bytes = WriteObject(*animation, kTransferSkipOwnerReferences);
    // With the owner reference skipped, the Behaviour part takes 4 bytes, and the component's own
    // fields fill the other 28.
    ASSERT_EQ(bytes.size(), 4u + 28u);
    auto* copy = NewTestObject<Animation>();
    // Set away from the defaults so that the read has to restore them.
    copy->m_PlayAutomatically = false;
    copy->m_WrapMode = 3;
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }, kTransferSkipOwnerReferences));
    EXPECT_TRUE(copy->m_PlayAutomatically);
    EXPECT_EQ(copy->m_WrapMode, 0);
    EXPECT_EQ(copy->m_CullingType, 0);
    EXPECT_TRUE(copy->m_Animations.empty());
    DestroyObject(animation);
    DestroyObject(copy);
}

TEST(AnimationComponentSerializationTest, RetiredCullingTypesReadAsOneInEveryReader)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Idle");
    for (const int32_t culling : {2, 3})
    {
        auto* animation = NewTestObject<Animation>();
        animation->m_CullingType = culling;
        // The null in the middle and the repeated clip check that the list keeps its length and
        // order: entries are neither dropped nor merged.
        animation->m_Animations = {&clip, nullptr, &clip};
        const ByteArray bytes = WriteObject(*animation);
        TypeTree tree;
        BuildObjectTree(*animation, tree);
        auto* direct = NewTestObject<Animation>();
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
        auto* swapped = NewTestObject<Animation>();
        EXPECT_TRUE(
            ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }));
        auto* tolerant = NewTestObject<Animation>();
        EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
        // All three readers must turn the stored 2 or 3 into 1, so the conversion cannot rest on
        // the type tree that only the tolerant reader uses directly.
        for (Animation* copy : {direct, swapped, tolerant})
        {
            EXPECT_EQ(copy->m_CullingType, 1);
            ASSERT_EQ(copy->m_Animations.size(), 3u);
            EXPECT_EQ(copy->m_Animations[2].GetInstanceID(), clip.GetInstanceID());
            EXPECT_TRUE(copy->m_Animations[1].IsNull());
            DestroyObject(copy);
        }
        DestroyObject(animation);
    }
}

// The version-2 component stored a visibility switch in place of the culling type.
struct OldAnimationData
{
    bool onlyIfVisible = false;
};
} // namespace

// The same arrangement as for the old clip: the struct passes for an Animation, and its version
// sends the reader down the conversion path.
template <>
struct SerializeTraits<OldAnimationData>
{
    static const char* TypeName() { return "Animation"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 1;
};

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldAnimationData& data)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_AnimateOnlyIfVisible", data.onlyIfVisible);
    // The switch takes one byte, so the stream is padded back to a four-byte boundary after it, in
    // the tree and in the bytes alike.
    TransferAlign(transfer);
}

TEST(AnimationComponentSerializationTest, VersionTwoVisibilitySwitchBecomesCullingType)
{
    AnimationTestScene scene;
    for (const bool onlyIfVisible : {true, false})
    {
        OldAnimationData data;
        data.onlyIfVisible = onlyIfVisible;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            TransferField(builder, "Base", data);
        }
        const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferValue(t, data); });
        auto* animation = NewTestObject<Animation>();
        // The 5 is neither of the two expected results, so a conversion that leaves the field
        // alone fails for true and for false.
        animation->m_CullingType = 5;
        EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { animation->Transfer(t); }));
        EXPECT_EQ(animation->m_CullingType, onlyIfVisible ? 1 : 0);
        DestroyObject(animation);
    }
}
} // namespace
