#include "Runtime/animation/Animator.h"

#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
ByteArray WriteAnimator(Animator& animator, TransferOptions options)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { animator.Transfer(transfer); }, options);
}

// Copies through memcpy, so the offset need not be aligned for T. Nothing checks the range: offset
// + sizeof(T) must stay within the bytes, which is why the caller asserts the size first.
template <typename T>
T ReadAt(const ByteArray& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(AnimatorSerializationTest, RecordIsFortyBytesAfterTheBehaviourWithZeroPadding)
{
    AnimationTestScene scene;
    auto* animator = NewTestObject<Animator>();
    animator->m_CullingMode = 2;
    animator->m_UpdateMode = 1;
    animator->m_ApplyRootMotion = true;
    animator->m_LinearVelocityBlending = true;
    animator->m_HasTransformHierarchy = false;
    animator->m_AllowConstantClipSamplingOptimization = true;
    const ByteArray bytes = WriteAnimator(*animator, kTransferSkipOwnerReferences | kTransferLocalReferences);
    // The 40 bytes are two 12-byte references (a 4-byte file ID and an 8-byte path ID each), two
    // int32 modes, and two pairs of switches, each pair padded to 4 bytes. The 4 bytes before them
    // precede the Animator's own fields.
    ASSERT_EQ(bytes.size(), 4u + 40u);
    const size_t base = 4;
    // A null avatar with file-local references: file ID 0, path ID 0.
    EXPECT_EQ(ReadAt<int32_t>(bytes, base + 0), 0);
    EXPECT_EQ(ReadAt<int64_t>(bytes, base + 4), 0);
    // The modes start at 24, after both references. They hold different values, 2 and 1, so
    // exchanging the two fields would fail here.
    EXPECT_EQ(ReadAt<int32_t>(bytes, base + 24), 2);
    EXPECT_EQ(ReadAt<int32_t>(bytes, base + 28), 1);
    EXPECT_EQ(bytes[base + 32], 1);
    EXPECT_EQ(bytes[base + 33], 1);
    // Padding after the first pair of switches; it has to be zero, not leftover memory.
    EXPECT_EQ(bytes[base + 34], 0);
    EXPECT_EQ(bytes[base + 35], 0);
    // The second pair stores false then true, so this 0 is a value, while the zeros at 38 and 39
    // are padding.
    EXPECT_EQ(bytes[base + 36], 0);
    EXPECT_EQ(bytes[base + 37], 1);
    EXPECT_EQ(bytes[base + 38], 0);
    EXPECT_EQ(bytes[base + 39], 0);
    DestroyObject(animator);
}

TEST(AnimatorSerializationTest, RoundTripsThroughDirectSwappedAndTolerantReaders)
{
    AnimationTestScene scene;
    auto* animator = NewTestObject<Animator>();
    auto* controller = NewTestObject<AnimatorController>();
    // Only the instance ID is compared later, so no avatar object is made for it.
    animator->m_Avatar.instanceID = 4242;
    animator->m_Controller = controller;
    animator->m_CullingMode = 1;
    animator->m_UpdateMode = 2;
    animator->m_ApplyRootMotion = true;
    // This switch and the next are true after construction, so storing false shows that a reader
    // really set them.
    animator->m_HasTransformHierarchy = false;
    animator->m_AllowConstantClipSamplingOptimization = false;
    const ByteArray bytes = WriteAnimator(*animator, kTransferNoOptions);
    // The tree is built with the same options as the bytes, because it has to describe them
    // exactly: it guides the byte swapping and tells the tolerant reader which fields are stored.
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        animator->Transfer(builder);
    }
    EXPECT_STREQ(tree.Root().FieldName(), "Base");
    EXPECT_STREQ(tree.Root().TypeName(), "Animator");
    EXPECT_EQ(tree.Root().Entry().m_Version, 3);
    auto* direct = NewTestObject<Animator>();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    auto* swapped = NewTestObject<Animator>();
    EXPECT_TRUE(
        ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }));
    auto* tolerant = NewTestObject<Animator>();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    for (Animator* copy : {direct, swapped, tolerant})
    {
        EXPECT_EQ(copy->m_Avatar.instanceID, 4242);
        EXPECT_EQ(copy->GetController(), controller);
        EXPECT_EQ(copy->m_CullingMode, 1);
        EXPECT_EQ(copy->m_UpdateMode, 2);
        EXPECT_TRUE(copy->m_ApplyRootMotion);
        EXPECT_FALSE(copy->m_LinearVelocityBlending);
        EXPECT_FALSE(copy->m_HasTransformHierarchy);
        EXPECT_FALSE(copy->m_AllowConstantClipSamplingOptimization);
        DestroyObject(copy);
    }
    DestroyObject(animator);
    // Goes last, since the copies above are compared against this controller.
    DestroyObject(controller);
}

// Older stored forms: version 1 had a physics switch for the update mode, and
// neither of the two later switches.
struct OldAnimatorData
{
    // The cases below fill these fields by position, so reordering them would silently change what
    // each case means.
    int16_t version = 1;
    bool hasAnimatePhysics = true;
    bool animatePhysics = false;
    bool hasUpdateMode = false;
    int32_t updateMode = 0;
};
} // namespace

// The unnamed namespace is closed around this specialisation because it has to be declared in a
// namespace that encloses the primary template.
template <>
struct SerializeTraits<OldAnimatorData>
{
    // Matches the type name of the real class, so the tree built from this data has the root type
    // of an Animator record.
    static const char* TypeName() { return "Animator"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 1;
};

namespace
{
// Runs once to build the tree and once to write the bytes. Both passes take the same flags, so a
// field left out of one is left out of the other. The two later switches are not written for any
// version.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldAnimatorData& data)
{
    TransferSetVersion(transfer, data.version);
    int32_t culling = 1;
    TransferField(transfer, "m_CullingMode", culling);
    if (data.hasUpdateMode)
        TransferField(transfer, "m_UpdateMode", data.updateMode);
    if (data.hasAnimatePhysics)
        TransferField(transfer, "m_AnimatePhysics", data.animatePhysics);
    bool applyRootMotion = true;
    TransferField(transfer, "m_ApplyRootMotion", applyRootMotion);
    TransferAlign(transfer);
}

struct OldAnimatorCase
{
    const char* name;
    OldAnimatorData data;
    int32_t expectedUpdateMode;
};

// Values are version, physics switch stored, its value, update mode stored, its value, then the
// expected mode. Below version 3 the physics switch alone decides: on gives 1, off or absent gives
// 0, even where a 2 is stored. At version 3 the stored 2 wins although the switch is on.
const OldAnimatorCase kOldAnimatorCases[] = {
    {"PhysicsSwitchOn", {1, true, true, false, 0}, 1},
    {"PhysicsSwitchOff", {1, true, false, true, 2}, 0},
    {"NoSwitchIgnoresStoredUpdateMode", {1, false, false, true, 2}, 0},
    {"VersionTwoSwitchOn", {2, true, true, true, 2}, 1},
    {"VersionThreeKeepsStoredUpdateMode", {3, true, true, true, 2}, 2},
};

class OldAnimatorReadTest : public testing::TestWithParam<OldAnimatorCase>
{
};

TEST_P(OldAnimatorReadTest, ConvertsTheUpdateModeAndKeepsMissingSwitches)
{
    AnimationTestScene scene;
    // A copy, because GetParam() is const and the transfer functions take the data by mutable
    // reference.
    OldAnimatorData data = GetParam().data;
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        TransferField(builder, "Base", data);
    }
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferValue(t, data); });
    auto* animator = NewTestObject<Animator>();
    // No case expects 7, so a read that left the update mode alone would fail. That matters for
    // the cases expecting 0, which a fresh Animator might otherwise pass by default.
    animator->m_UpdateMode = 7;
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { animator->Transfer(t); }));
    EXPECT_EQ(animator->m_UpdateMode, GetParam().expectedUpdateMode);
    EXPECT_EQ(animator->m_CullingMode, 1);
    EXPECT_TRUE(animator->m_ApplyRootMotion);
    EXPECT_TRUE(animator->m_HasTransformHierarchy) << "absent: the constructor's value stays";
    EXPECT_TRUE(animator->m_AllowConstantClipSamplingOptimization) << "absent: the constructor's value stays";
    DestroyObject(animator);
}

// The case name becomes the test's suffix, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Animation, OldAnimatorReadTest, testing::ValuesIn(kOldAnimatorCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AnimatorTest, ResetRestoresTheSettingsAResetNames)
{
    AnimationTestScene scene;
    auto* animator = NewTestObject<Animator>();
    // Every setting is moved away from the value expected after the reset, so a field that Reset
    // skips shows up. Linear velocity blending is set for the opposite reason: it has to survive.
    animator->m_ApplyRootMotion = true;
    animator->m_CullingMode = 2;
    animator->m_UpdateMode = 1;
    animator->m_HasTransformHierarchy = false;
    animator->m_LinearVelocityBlending = true;
    animator->Reset();
    EXPECT_FALSE(animator->m_ApplyRootMotion);
    EXPECT_EQ(animator->m_CullingMode, 0);
    EXPECT_EQ(animator->m_UpdateMode, 0);
    EXPECT_TRUE(animator->m_HasTransformHierarchy);
    EXPECT_TRUE(animator->m_LinearVelocityBlending) << "not among the settings a reset restores";
    DestroyObject(animator);
}
} // namespace
