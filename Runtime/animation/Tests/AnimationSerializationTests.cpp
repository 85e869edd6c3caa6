#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationSerialization.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
template <typename T>
ByteArray WriteObject(T& object, TransferOptions options = kTransferNoOptions)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); }, options);
}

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
    clip.m_SampleRate = 30.0f;
    clip.m_Bounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    clip.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), 1.5f), "Arm");
    clip.AddEulerCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(0.0f, 90.0f, 0.0f), 1.0f), "Arm/Hand");
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(3.0f, 2.0f, 1.0f), 2.0f), "");
    clip.AddScaleCurve(MakeLinearVectorCurve(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f), 1.0f), "");
    clip.AddFloatCurve(MakeLinearFloatCurve(1.0f, 0.0f, 1.0f), "Flag", GameObject::GetClassInfoStatic(),
                       "m_IsActive");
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
    // Empty name (4), the bools, one zero byte, then the empty rotation list.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes[4], 0);  // m_Legacy
    EXPECT_EQ(bytes[5], 0);  // m_Compressed
    EXPECT_EQ(bytes[6], 1);  // m_UseHighQualityCurve
    EXPECT_EQ(bytes[7], 0);  // padding
    auto* copy = NewTestObject<AnimationClip>();
    copy->m_SampleRate = 5.0f;
    copy->m_UseHighQualityCurve = false;
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
    EXPECT_EQ(copy->m_SampleRate, 60.0f);
    EXPECT_TRUE(copy->m_UseHighQualityCurve);
    EXPECT_FALSE(copy->IsLegacy());
    EXPECT_EQ(copy->m_MuscleClipSize, 0u);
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
    std::memcpy(&count, plain.data() + 12, 4);
    EXPECT_EQ(count, 1u);

    clip.m_Compressed = true;
    ScopedLogCapture log;
    const ByteArray packed = WriteObject(clip);
    std::memcpy(&count, packed.data() + 12, 4);
    EXPECT_EQ(count, 0u);
    std::memcpy(&count, packed.data() + 16, 4);
    EXPECT_EQ(count, 1u);
    AnimationClip& copy = scene.Clip("");
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(packed, [&](DirectBinaryRead& t) { copy.Transfer(t); }));
    ASSERT_EQ(copy.GetRotationCurves().size(), 1u);
    EXPECT_EQ(copy.GetRotationCurves()[0].curve.GetKeyCount(), 2);
    EXPECT_NEAR(copy.GetRotationCurves()[0].curve.GetKey(1).value.y, 0.6f, 0.002f);
    EXPECT_EQ(copy.GetRotationCurves()[0].curve.GetKey(1).time, 1.0f);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(AnimationClipSerializationTest, NegativeCompressedTimesLogOncePerWrite)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Early");
    clip.m_Compressed = true;
    for (int i = 0; i < 2; ++i)
    {
        AnimationCurveQuat curve;
        curve.InsertKey(KeyframeTpl<Quaternionf>(-0.5f, Quaternionf()));
        curve.InsertKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf()));
        clip.AddRotationCurve(curve, "");
    }
    ScopedLogCapture log;
    WriteObject(clip);
    EXPECT_EQ(log.Count("Animation Clip Early contains negative time keys. This may cause your animation to look "
                        "wrong, as negative time keys are not supported in compressed animation clips!"),
              1u);
}

TEST(AnimationClipSerializationTest, TruncatedClipReadsAsZerosWithoutOverrun)
{
    AnimationTestScene scene;
    AnimationClip& clip = MakeFullClip(scene);
    clip.m_Compressed = true;
    const ByteArray bytes = WriteObject(clip);
    for (size_t length = 0; length < bytes.size(); length += 7)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(bytes[i]);
        auto* copy = NewTestObject<AnimationClip>();
        ScopedLogCapture log;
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
    bool writeAnimationType = false;
    int32_t animationType = 0;
    std::vector<FloatCurve> floatCurves;
};
} // namespace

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

struct OldClipCase
{
    const char* name;
    int16_t version;
    bool writeAnimationType;
    int32_t animationType;
    bool expectLegacy;
    const char* expectedAnimatorAttribute;
};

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
}

INSTANTIATE_TEST_SUITE_P(Animation, OldClipReadTest, testing::ValuesIn(kOldClipCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A version-1 generic binding stored its class instead of the class ID.
struct OldBindingData
{
    StoredClassID classID;
};
} // namespace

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

TEST(AnimationComponentSerializationTest, NewComponentRecordIs28BytesAfterTheBehaviour)
{
    AnimationTestScene scene;
    auto* animation = NewTestObject<Animation>();
    const ByteArray bytes = WriteObject(*animation, kTransferSkipOwnerReferences);
    ASSERT_EQ(bytes.size(), 4u + 28u);
    auto* copy = NewTestObject<Animation>();
    copy->m_PlayAutomatically = false;
    copy->m_WrapMode = 3;
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); },
                                           kTransferSkipOwnerReferences));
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
        animation->m_Animations = {&clip, nullptr, &clip};
        const ByteArray bytes = WriteObject(*animation);
        TypeTree tree;
        BuildObjectTree(*animation, tree);
        auto* direct = NewTestObject<Animation>();
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
        auto* swapped = NewTestObject<Animation>();
        EXPECT_TRUE(ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
                                                [&](SwappedBinaryRead& t) { swapped->Transfer(t); }));
        auto* tolerant = NewTestObject<Animation>();
        EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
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
        animation->m_CullingType = 5;
        EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { animation->Transfer(t); }));
        EXPECT_EQ(animation->m_CullingType, onlyIfVisible ? 1 : 0);
        DestroyObject(animation);
    }
}
} // namespace
