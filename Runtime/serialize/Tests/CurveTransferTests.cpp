/*
 * Checks the binary form of gradients and animation curves: exact byte offsets, repairs made while
 * reading, and upgrades from older stored layouts. OldGradient and OldCurve play the stored side
 * of an upgrade: a test builds a type tree from one, writes its bytes and hands both to
 * ReadTolerant, which fills the current type. Where writer and reader share one layout, the bytes
 * go through DirectBinaryRead with no tree. The upgrade tests first give the target values that
 * differ from the stored ones, so a kept field can be told from an overwritten one.
 */
#include "Runtime/serialize/CurveTransfers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// The gradient of stored version 1: packed colour keys.
struct OldGradient
{
    ColorRGBA32 keys[8];
    uint16_t ctime[8] = {};
    uint16_t atime[8] = {};
    int32_t mode = 0;
    uint8_t colorKeys = 2;
    uint8_t alphaKeys = 2;
};

// A stored curve from before the rotation order existed.
struct OldCurve
{
    dynamic_array<Keyframe> keys;
    int32_t pre = kCurveWrapClamp;
    int32_t post = kCurveWrapClamp;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(OldGradient, kTypeNameGradient)
VELTO_STRUCT_SERIALIZE_TRAITS(OldCurve, kTypeNameAnimationCurve)

template <typename T>
void TransferValue(T& transfer, OldGradient& v)
{
    // Declares the tree as version 1, so the reader can tell these packed keys from the float keys
    // of version 2, which use the same field names.
    TransferSetVersion(transfer, 1);
    static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    for (int i = 0; i < 8; ++i)
        TransferField(transfer, kKeys[i], v.keys[i], kMetaFlagMember);
    for (int i = 0; i < 8; ++i)
        TransferField(transfer, i == 0 ? "ctime0" : "ctimeX", v.ctime[i]);
    // The count bytes bring the value to 50 bytes: 8 x 4 for the colours, 8 x 2 for the times and
    // 2 here. The alignment that follows pads it out.
    TransferField(transfer, "m_NumColorKeys", v.colorKeys);
    TransferField(transfer, "m_NumAlphaKeys", v.alphaKeys);
    TransferAlign(transfer);
}

template <typename T>
void TransferValue(T& transfer, OldCurve& v)
{
    TransferField(transfer, "m_Curve", v.keys);
    TransferField(transfer, "m_PreInfinity", v.pre);
    TransferField(transfer, "m_PostInfinity", v.post);
}

namespace
{
class CurveTransferTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

template <typename T>
T At(const ByteArray& bytes, size_t offset)
{
    // Copying avoids a cast to T*, which could be misaligned at an arbitrary offset. Nothing
    // checks the range, so the caller has to establish the size first.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
} // namespace

TEST_F(CurveTransferTest, GradientIsOneHundredSixtyEightBytesAtTheStoredOffsets)
{
    Gradient gradient;
    gradient.key[0] = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    gradient.key[7] = ColorRGBAf(1, 2, 3, 4);
    gradient.ctime[0] = 0x1111;
    gradient.ctime[7] = 0x7777;
    gradient.atime[0] = 0xaaaa;
    gradient.m_Mode = Gradient::kModeFixed;
    gradient.m_NumColorKeys = 5;
    gradient.m_NumAlphaKeys = 6;
    const ByteArray bytes = WriteValue(gradient);
    // The size is 8 keys x 16 = 128, two sets of 8 times x 2 = 32, 4 for the mode, 2 counts and 2
    // padding bytes. It is asserted because the reads below index straight into the buffer.
    ASSERT_EQ(bytes.size(), 168u);
    EXPECT_EQ(At<float>(bytes, 4), 0.25f);
    EXPECT_EQ(At<float>(bytes, 7 * 16 + 12), 4.0f);
    EXPECT_EQ(At<uint16_t>(bytes, 128), 0x1111);
    EXPECT_EQ(At<uint16_t>(bytes, 128 + 14), 0x7777);
    EXPECT_EQ(At<uint16_t>(bytes, 144), 0xaaaa);
    EXPECT_EQ(At<int32_t>(bytes, 160), int32_t(Gradient::kModeFixed));
    EXPECT_EQ(bytes[164], 5);
    EXPECT_EQ(bytes[165], 6);
    EXPECT_EQ(bytes[166], 0);
    EXPECT_EQ(bytes[167], 0);

    TypeTree tree;
    BuildValueTree(gradient, tree);
    EXPECT_EQ(tree.Root().Entry().m_Version, 2);
    // The trailing padding is recorded as a flag on the last field written before it.
    EXPECT_NE(tree.Root().FindByPath("m_NumAlphaKeys").Entry().m_MetaFlag & kMetaFlagAlignAfter, 0u);
}

TEST_F(CurveTransferTest, ReadRepairsTooFewKeysAndTheRepairIsWrittenBack)
{
    Gradient stored;
    stored.key[0] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    stored.key[1] = ColorRGBAf(0.9f, 0.9f, 0.9f, 0.8f);
    stored.ctime[0] = 500;
    stored.ctime[1] = 600;
    stored.atime[2] = 700;
    // One colour key is below the minimum of two and triggers the repair, while three alpha keys
    // are valid. The two counts are handled apart, so key 1 keeps alpha 0.8 even as its colour is
    // replaced, and atime[2] stays 700.
    stored.m_NumColorKeys = 1;
    stored.m_NumAlphaKeys = 3;
    const ByteArray bytes = WriteValue(stored);

    Gradient read;
    EXPECT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    EXPECT_EQ(read.m_NumColorKeys, 2);
    EXPECT_EQ(read.key[1], ColorRGBAf(0.1f, 0.2f, 0.3f, 0.8f)); // key 0's colour, its own alpha
    EXPECT_EQ(read.ctime[0], 0);
    EXPECT_EQ(read.ctime[1], 65535);
    EXPECT_EQ(read.m_NumAlphaKeys, 3);
    EXPECT_EQ(read.atime[2], 700);

    const ByteArray rewritten = WriteValue(read);
    EXPECT_EQ(rewritten[164], 2);

    // A cut-short gradient reads zero counts, raised to two.
    ByteArray cut;
    // 100 bytes end inside key 6, which spans 96 to 111, so the counts at 164 and 165 are missing.
    // The read reports failure, yet the key-count check still raises both counts.
    for (size_t k = 0; k < 100; ++k)
        cut.PushBack(bytes[k]);
    Gradient fromCut;
    EXPECT_FALSE(ReadValue<DirectBinaryRead>(cut, fromCut));
    EXPECT_EQ(fromCut.m_NumColorKeys, 2);
    EXPECT_EQ(fromCut.m_NumAlphaKeys, 2);
}

TEST_F(CurveTransferTest, VersionOneGradientTurnsPackedKeysIntoFloats)
{
    OldGradient old;
    old.keys[0] = ColorRGBA32(0xff, 0x80, 0x00, 0x40);
    old.ctime[0] = 1234;
    old.colorKeys = 2;
    old.alphaKeys = 2;
    TypeTree tree;
    BuildValueTree(old, tree);
    Gradient read;
    read.key[5] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(ReadTolerant(tree, WriteValue(old), read));
    EXPECT_EQ(read.key[0], ColorRGBAf(1.0f, 128.0f / 255.0f, 0.0f, 64.0f / 255.0f));
    EXPECT_EQ(read.key[5], ColorRGBAf(0, 0, 0, 0)); // stored as zero bytes
    EXPECT_EQ(read.ctime[0], 1234);
    EXPECT_EQ(read.m_Mode, Gradient::kModeBlend); // "m_Mode" not stored: kept
}

TEST_F(CurveTransferTest, KeylessCurveIsSixteenBytes)
{
    AnimationCurve curve;
    curve.m_PreInfinity = kCurveWrapRepeat;
    const ByteArray bytes = WriteValue(curve);
    // Four little-endian 32-bit values: key count 0, repeat 1, the default post mode 2 and the
    // default rotation order 4.
    EXPECT_EQ(ToVector(bytes), ToVector(MakeBytes({0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0})));
}

TEST_F(CurveTransferTest, CurveReadResetsItsCacheAndKeepsFieldsThatAreNotStored)
{
    OldCurve old;
    old.keys.PushBack(Keyframe(0.0f, 0.0f));
    old.keys.PushBack(Keyframe(1.0f, 10.0f));
    old.pre = kCurveWrapPingPong;
    TypeTree tree;
    BuildValueTree(old, tree);

    // A flat curve sampled once holds a cached segment around 0.5.
    auto makeFlat = []
    {
        AnimationCurve flat;
        flat.m_Curve.PushBack(Keyframe(0.0f, 0.0f));
        flat.m_Curve.PushBack(Keyframe(1.0f, 0.0f));
        // Sampling here is what fills the cache. If a later read left it in place, 0.5 would still
        // give 0 although the new curve climbs from 0 to 10.
        EXPECT_EQ(flat.Sample(0.5f), 0.0f);
        return flat;
    };
    AnimationCurve read = makeFlat();
    // Set away from the default of 4, so keeping it differs from resetting it.
    read.m_RotationOrder = 1;
    EXPECT_TRUE(ReadTolerant(tree, WriteValue(old), read));
    ASSERT_EQ(read.GetKeyCount(), 2);
    EXPECT_EQ(read.GetKey(1).value, 10.0f);
    EXPECT_EQ(read.m_PreInfinity, int32_t(kCurveWrapPingPong));
    EXPECT_EQ(read.m_RotationOrder, 1);
    EXPECT_GT(read.Sample(0.5f), 0.0f);

    // The same through the direct read of a full curve.
    AnimationCurve direct = makeFlat();
    EXPECT_TRUE(ReadValue<DirectBinaryRead>(WriteValue(read), direct));
    EXPECT_EQ(direct.Sample(0.5f), read.Sample(0.5f));
}

TEST_F(CurveTransferTest, CurveTreeDescribesTheKeyArray)
{
    AnimationCurve curve;
    TypeTree tree;
    BuildValueTree(curve, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.Entry().m_Version, 2);
    const TypeTreeIterator key = root.FindByPath("m_Curve.Array.data");
    ASSERT_FALSE(key.IsNull());
    EXPECT_STREQ(key.TypeName(), "Keyframe");
    EXPECT_EQ(key.Entry().m_Version, 2);
    EXPECT_EQ(key.Entry().m_ByteSize, 16);
    EXPECT_STREQ(root.FindByPath("m_Curve").TypeName(), "vector");
    EXPECT_EQ(root.FindByPath("m_RotationOrder").Entry().m_MetaFlag, FieldMetaFlags(kMetaFlagMember));
}
