/*
 * Runs the same TransferValue routines through the back ends and demands that they agree: direct
 * write and read, swapped read, tolerant read by a type tree, tree building and reference
 * remapping. TransferRoundTripTest writes AllValues, builds its tree and reads it back in several
 * ways. Smaller tests pin exact bytes, versions, damaged input and skipped fields, and request
 * PPtr type names from several threads at once. The last part reads one stored form as a fixed run
 * and field by field, cut at each possible length, and requires equal values, positions and
 * reports.
 */
#include "Runtime/serialize/BasicValueTransfers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Every basic value, string, array, curve and gradient in one structure, so
// that one write shows the byte form agrees between all back ends.
struct AllValues
{
    float f = 0;
    double d = 0;
    int32_t i = 0;
    uint32_t u = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    char c = 0;
    bool b = false;
    Vector2f v2;
    Vector3f v3;
    Vector4f v4;
    Quaternionf q;
    ColorRGBAf color;
    ColorRGBA32 color32;
    Rectf rect;
    AABB box;
    Hash128 hash;
    BitField bits;
    Matrix4x4f matrix{};
    PPtr<Object> reference;
    core::string name;
    StringList names;
    dynamic_array<uint8_t> bytes;
    dynamic_array<Vector3f> points;
    dynamic_array<int32_t> ints;
    AnimationCurve curve;
    Gradient gradient;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(AllValues, "AllValues")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AllValues& v)
{
    // One routine serves writing, reading, tree building and remapping, so the order here is the
    // byte layout. Direct and swapped reads depend on that order; the tolerant read finds members
    // by the names given. The stream is packed: d begins at byte 4, where memory would usually
    // align it to 8.
    TransferField(transfer, "f", v.f);
    TransferField(transfer, "d", v.d);
    TransferField(transfer, "i", v.i);
    TransferField(transfer, "u", v.u);
    TransferField(transfer, "s64", v.s64);
    TransferField(transfer, "u64", v.u64);
    TransferField(transfer, "s16", v.s16);
    TransferField(transfer, "u16", v.u16);
    TransferField(transfer, "s8", v.s8);
    TransferField(transfer, "u8", v.u8);
    TransferField(transfer, "c", v.c);
    TransferField(transfer, "b", v.b);
    // The members up to b take 4 + 8 + 4 + 4 + 8 + 8 + 2 + 2 + 1 + 1 + 1 + 1 = 44 bytes, already a
    // multiple of four, so no padding is added here. The call keeps v2 on a four-byte boundary if
    // a small member is added before it.
    TransferAlign(transfer);
    TransferField(transfer, "v2", v.v2);
    TransferField(transfer, "v3", v.v3);
    TransferField(transfer, "v4", v.v4);
    TransferField(transfer, "q", v.q);
    TransferField(transfer, "color", v.color);
    TransferField(transfer, "color32", v.color32);
    TransferField(transfer, "rect", v.rect);
    TransferField(transfer, "box", v.box);
    TransferField(transfer, "hash", v.hash);
    TransferField(transfer, "bits", v.bits);
    TransferField(transfer, "matrix", v.matrix);
    TransferField(transfer, "reference", v.reference);
    TransferField(transfer, "name", v.name);
    TransferField(transfer, "names", v.names);
    TransferField(transfer, "bytes", v.bytes);
    // A byte array can end at any position, here after five elements, so the stream has to be
    // brought back to a multiple of four before points.
    TransferAlign(transfer);
    TransferField(transfer, "points", v.points);
    TransferField(transfer, "ints", v.ints);
    TransferField(transfer, "curve", v.curve);
    TransferField(transfer, "gradient", v.gradient);
}

namespace
{
// Picks values that expose common mistakes: negative numbers for lost signs, 0x0102030405060708
// for a wrong byte order, s64 beyond 32 bits for a cut width, and different neighbours so that
// exchanged members are noticed.
AllValues MakeAllValues()
{
    AllValues v;
    v.f = 1.5f;
    v.d = -2.25;
    v.i = -123456;
    v.u = 0xdeadbeef;
    v.s64 = -0x123456789ab;
    v.u64 = 0x0102030405060708ull;
    v.s16 = -1234;
    v.u16 = 0xbeef;
    v.s8 = -7;
    v.u8 = 0xf1;
    v.c = 'k';
    v.b = true;
    v.v2 = Vector2f(1, 2);
    v.v3 = Vector3f(3, 4, 5);
    v.v4 = Vector4f(6, 7, 8, 9);
    v.q = Quaternionf(0.1f, 0.2f, 0.3f, 0.9f);
    v.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    v.color32 = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
    v.rect = Rectf(-1, -2, 30, 40);
    v.box = AABB(Vector3f(1, 1, 1), Vector3f(2, 3, 4));
    v.hash.hash1 = 0x1122334455667788ull;
    v.hash.hash2 = 0x99aabbccddeeff00ull;
    v.bits = BitField(0x80000021u);
    for (int k = 0; k < 16; ++k)
        v.matrix.m_Data[k] = float(k) * 0.5f;
    v.reference.SetInstanceID(-42);
    v.name = "seven c";
    v.names.push_back(core::string("alpha"));
    v.names.push_back(core::string(""));
    v.names.push_back(core::string("a longer name past the inline size"));
    for (uint8_t k = 0; k < 5; ++k)
        v.bytes.PushBack(uint8_t(k * 3));
    v.points.PushBack(Vector3f(1, 2, 3));
    v.points.PushBack(Vector3f(-4, -5, -6));
    v.ints.PushBack(7);
    v.ints.PushBack(-8);
    v.ints.PushBack(0x7fffffff);
    v.curve.m_Curve.PushBack(Keyframe(0.0f, 1.0f));
    v.curve.m_Curve.PushBack(Keyframe(2.0f, 3.0f));
    v.curve.m_Curve[1].inSlope = 0.5f;
    v.curve.m_PreInfinity = kCurveWrapRepeat;
    v.curve.m_PostInfinity = kCurveWrapPingPong;
    v.curve.m_RotationOrder = 2;
    // The gradient entries set here are at different indices of the three arrays, so mixing up the
    // arrays or reading just the first key would show.
    v.gradient.key[3] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    v.gradient.ctime[1] = 1000;
    v.gradient.atime[2] = 2000;
    v.gradient.m_Mode = Gradient::kModeFixed;
    v.gradient.m_NumColorKeys = 3;
    v.gradient.m_NumAlphaKeys = 4;
    return v;
}

// a is what was read and e what is expected. Sizes are asserted before elements are indexed; a
// failed ASSERT returns from this helper only, and the calling test goes on.
void ExpectSameValues(const AllValues& a, const AllValues& e)
{
    EXPECT_EQ(a.f, e.f);
    EXPECT_EQ(a.d, e.d);
    EXPECT_EQ(a.i, e.i);
    EXPECT_EQ(a.u, e.u);
    EXPECT_EQ(a.s64, e.s64);
    EXPECT_EQ(a.u64, e.u64);
    EXPECT_EQ(a.s16, e.s16);
    EXPECT_EQ(a.u16, e.u16);
    EXPECT_EQ(a.s8, e.s8);
    EXPECT_EQ(a.u8, e.u8);
    EXPECT_EQ(a.c, e.c);
    EXPECT_EQ(a.b, e.b);
    EXPECT_EQ(a.v2, e.v2);
    EXPECT_EQ(a.v3, e.v3);
    EXPECT_EQ(a.v4, e.v4);
    // Compared bit for bit, since the transfer copies floats and must not round them.
    EXPECT_EQ(std::memcmp(&a.q, &e.q, sizeof(a.q)), 0);
    EXPECT_EQ(a.color, e.color);
    EXPECT_EQ(a.color32, e.color32);
    EXPECT_EQ(a.rect, e.rect);
    EXPECT_EQ(a.box.m_Center, e.box.m_Center);
    EXPECT_EQ(a.box.m_Extent, e.box.m_Extent);
    EXPECT_EQ(a.hash, e.hash);
    EXPECT_EQ(a.bits, e.bits);
    EXPECT_EQ(std::memcmp(a.matrix.m_Data, e.matrix.m_Data, sizeof(a.matrix.m_Data)), 0);
    EXPECT_EQ(a.reference, e.reference);
    EXPECT_STREQ(a.name.c_str(), e.name.c_str());
    ASSERT_EQ(a.names.size(), e.names.size());
    for (size_t k = 0; k < a.names.size(); ++k)
        EXPECT_STREQ(a.names[k].c_str(), e.names[k].c_str());
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin(), a.bytes.end()),
              std::vector<uint8_t>(e.bytes.begin(), e.bytes.end()));
    ASSERT_EQ(a.points.size(), e.points.size());
    for (size_t k = 0; k < a.points.size(); ++k)
        EXPECT_EQ(a.points[k], e.points[k]);
    EXPECT_EQ(std::vector<int32_t>(a.ints.begin(), a.ints.end()), std::vector<int32_t>(e.ints.begin(), e.ints.end()));
    ASSERT_EQ(a.curve.GetKeyCount(), e.curve.GetKeyCount());
    EXPECT_EQ(std::memcmp(a.curve.m_Curve.data(), e.curve.m_Curve.data(), sizeof(Keyframe) * a.curve.m_Curve.size()),
              0);
    EXPECT_EQ(a.curve.m_PreInfinity, e.curve.m_PreInfinity);
    EXPECT_EQ(a.curve.m_PostInfinity, e.curve.m_PostInfinity);
    EXPECT_EQ(a.curve.m_RotationOrder, e.curve.m_RotationOrder);
    // Runs over kMaxKeys and not the key counts, because unused keys are stored too and have to
    // survive: key[3], for one, lies past the count of 3.
    for (int k = 0; k < Gradient::kMaxKeys; ++k)
    {
        EXPECT_EQ(a.gradient.key[k], e.gradient.key[k]);
        EXPECT_EQ(a.gradient.ctime[k], e.gradient.ctime[k]);
        EXPECT_EQ(a.gradient.atime[k], e.gradient.atime[k]);
    }
    EXPECT_EQ(a.gradient.m_Mode, e.gradient.m_Mode);
    EXPECT_EQ(a.gradient.m_NumColorKeys, e.gradient.m_NumColorKeys);
    EXPECT_EQ(a.gradient.m_NumAlphaKeys, e.gradient.m_NumAlphaKeys);
}

// The fixture prepares three things from one source: the values, their bytes and the tree that
// describes them. The tree is needed by the tolerant reader and by SwapByTree.
class TransferRoundTripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        m_Source = MakeAllValues();
        m_Bytes = WriteValue(m_Source);
        BuildValueTree(m_Source, m_Tree);
    }

    AllValues m_Source;
    ByteArray m_Bytes;
    TypeTree m_Tree;
};
} // namespace

TEST_F(TransferRoundTripTest, DirectReadGivesTheValuesAndRewritesTheSameBytes)
{
    AllValues read;
    EXPECT_TRUE(ReadValue<DirectBinaryRead>(m_Bytes, read));
    ExpectSameValues(read, m_Source);
    // Writing what was read and getting the same bytes also covers padding, which the comparison
    // of values cannot see.
    EXPECT_EQ(ToVector(WriteValue(read)), ToVector(m_Bytes));
}

TEST_F(TransferRoundTripTest, TolerantReadOfTheBuiltTreeGivesTheValues)
{
    AllValues read;
    EXPECT_TRUE(ReadTolerant(m_Tree, m_Bytes, read));
    ExpectSameValues(read, m_Source);
}

TEST_F(TransferRoundTripTest, OtherByteOrderReadsTheSameThroughSwappedAndTolerantReaders)
{
    const ByteArray swapped = SwapByTree(m_Tree, m_Bytes);
    // If SwapByTree changed nothing, the two reads below would prove nothing about byte order.
    ASSERT_NE(ToVector(swapped), ToVector(m_Bytes));

    AllValues viaSwapped;
    EXPECT_TRUE(ReadValue<SwappedBinaryRead>(swapped, viaSwapped, kTransferSwapEndianess));
    ExpectSameValues(viaSwapped, m_Source);

    AllValues viaTolerant;
    EXPECT_TRUE(ReadTolerant(m_Tree, swapped, viaTolerant, kTransferSwapEndianess));
    ExpectSameValues(viaTolerant, m_Source);
}

TEST_F(TransferRoundTripTest, TreeSizesMatchTheBinaryForm)
{
    // Every fixed-size member's entry holds the bytes it takes in the stream;
    // padding is not counted (the gradient's two bytes after its counts are
    // announced by its 0x8000 flag instead).
    const TypeTreeIterator root = m_Tree.Root();
    struct SizeCase
    {
        const char* path;
        int32_t size;
    };
    // The sizes add up from parts: rect is four floats, box two vectors of 12, hash two 64-bit
    // halves, reference a 4-byte ID and 8 bytes of path ID. A string has no fixed size and gets
    // -1, and so does the root, which contains one. The gradient's 166 become 168 in the stream
    // with its padding.
    const SizeCase kCases[] = {{"d", 8},       {"s16", 2},        {"b", 1},     {"v3", 12},
                               {"color32", 4}, {"rect", 16},      {"box", 24},  {"hash", 16},
                               {"matrix", 64}, {"reference", 12}, {"name", -1}, {"gradient", 166}};
    for (const SizeCase& c : kCases)
    {
        const TypeTreeIterator entry = root.FindByPath(c.path);
        ASSERT_FALSE(entry.IsNull()) << c.path;
        EXPECT_EQ(entry.Entry().m_ByteSize, c.size) << c.path;
    }
    EXPECT_EQ(root.Entry().m_ByteSize, -1);
    EXPECT_NE(root.FindByPath("gradient").Entry().m_MetaFlag & kMetaFlagAnyChildAligns, 0u);
}

TEST_F(TransferRoundTripTest, RemapVisitsReferencesOnlyAndWritesBackWhenAsked)
{
    struct Recorder : GenerateIDFunctor
    {
        std::vector<std::pair<InstanceID, FieldMetaFlags>> seen;
        InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) override
        {
            seen.push_back({instanceID, metaFlags});
            return instanceID - 100;
        }
    };
    Recorder recorder;
    // With false the functor is asked but its answer is not written back, so the reference stays
    // -42 below.
    IDRemapTransfer visit(kTransferNoOptions, false);
    visit.SetGenerateIDFunctor(&recorder);
    TransferField(visit, "Base", m_Source, kMetaFlagStrongReference);
    // AllValues holds one PPtr, so one call is expected, and it arrives with the flag that was
    // given to Base: children take over the flags of what contains them.
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].first, -42);
    EXPECT_EQ(recorder.seen[0].second, FieldMetaFlags(kMetaFlagStrongReference));
    EXPECT_EQ(m_Source.reference.GetInstanceID(), -42);
    // The flags in force during Base have to be taken back when it ends.
    EXPECT_EQ(visit.GetMetaFlags(), 0u);

    // With true the answer is stored in the reference: -42 - 100 = -142.
    IDRemapTransfer rewrite(kTransferNoOptions, true);
    rewrite.SetGenerateIDFunctor(&recorder);
    TransferField(rewrite, "Base", m_Source);
    EXPECT_EQ(m_Source.reference.GetInstanceID(), -142);
}

namespace
{
const char kCorruptedStream[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]";

class BasicValueTransferTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};
} // namespace

TEST_F(BasicValueTransferTest, PPtrWithoutLocalReferencesIsTheIDAndEightZeroBytes)
{
    // -0x1234 is 0xffffedcc, stored low byte first as cc ed ff ff; the path ID after it is eight
    // zeros.
    PPtr<Object> reference(-0x1234);
    const ByteArray bytes = WriteValue(reference);
    EXPECT_EQ(ToVector(bytes), ToVector(MakeBytes({0xcc, 0xed, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0})));

    PPtr<Object> read;
    EXPECT_TRUE(ReadValue<DirectBinaryRead>(MakeBytes({0x10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), read));
    EXPECT_EQ(read.GetInstanceID(), 0x10); // the path ID is dropped
}

TEST_F(BasicValueTransferTest, PackedColourKeepsItsByteOrderInEveryReader)
{
    const ByteArray bytes = MakeBytes({0x11, 0x22, 0x33, 0x44});
    const ColorRGBA32 expected(0x11, 0x22, 0x33, 0x44);
    ColorRGBA32 scratch;
    TypeTree tree;
    BuildValueTree(scratch, tree);
    EXPECT_EQ(tree.Root().Entry().m_Version, 2);

    ColorRGBA32 direct;
    // The colour is stored as four single bytes. Read as one 32-bit value, the swapped reader
    // would turn 11 22 33 44 into 44 33 22 11.
    ColorRGBA32 swapped;
    ColorRGBA32 tolerant;
    ColorRGBA32 tolerantSwapped;
    EXPECT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
    EXPECT_TRUE(ReadValue<SwappedBinaryRead>(bytes, swapped, kTransferSwapEndianess));
    EXPECT_TRUE(ReadTolerant(tree, bytes, tolerant));
    EXPECT_TRUE(ReadTolerant(tree, bytes, tolerantSwapped, kTransferSwapEndianess));
    EXPECT_EQ(direct, expected);
    EXPECT_EQ(swapped, expected);
    EXPECT_EQ(tolerant, expected);
    EXPECT_EQ(tolerantSwapped, expected);
    EXPECT_EQ(ToVector(WriteValue(direct)), ToVector(bytes));
}

TEST_F(BasicValueTransferTest, SwappedReadReversesWholeValues)
{
    const ByteArray bytes = MakeBytes({1, 2, 3, 4, 5, 6, 7, 8, 0xa, 0xb});
    uint64_t wide = 0;
    uint16_t narrow = 0;
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(bytes,
                                            [&](SwappedBinaryRead& transfer)
                                            {
                                                wide = transfer.ReadUInt64();
                                                narrow = transfer.ReadUInt16();
                                            }));
    // Looks at the value in memory: swapping two 32-bit halves on their own would give 4, 3, 2, 1,
    // 8, 7, 6, 5 instead.
    uint8_t wideBytes[8];
    std::memcpy(wideBytes, &wide, 8);
    EXPECT_EQ(std::vector<uint8_t>(wideBytes, wideBytes + 8), std::vector<uint8_t>({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(narrow, 0x0a0b);
}

TEST_F(BasicValueTransferTest, BitFieldOfVersionOneWithBitFiveGainsTheUpperHalf)
{
    struct BitFieldCase
    {
        int16_t version;
        uint32_t stored;
        uint32_t expected;
    };
    // Version 1 and bit 0x20 together set the upper half: 0x20 | 0xffff0000 = 0xffff0020. The
    // other cases each miss one condition: 0x10 lacks the bit, versions 2 and 0 are not 1.
    const BitFieldCase kCases[] = {{1, 0x20, 0xffff0020u}, {1, 0x10, 0x10}, {2, 0x20, 0x20}, {0, 0x21, 0x21}};
    for (const BitFieldCase& c : kCases)
    {
        BitField stored(c.stored);
        TypeTree tree;
        BuildValueTree(stored, tree);
        // The tree is given another version while the bytes stay as written, which stands for data
        // stored by that version of the type.
        tree.GetEntry(0u).m_Version = c.version;
        BitField read;
        EXPECT_TRUE(ReadTolerant(tree, WriteValue(stored), read));
        EXPECT_EQ(read.m_Bits, c.expected) << "version " << c.version << " bits " << c.stored;
    }
}

TEST_F(BasicValueTransferTest, TreesCarryVersionsAndTheVectorFlag)
{
    Rectf rect;
    Vector2f vector;
    BitField bits;
    TypeTree rectTree;
    TypeTree vectorTree;
    TypeTree bitsTree;
    BuildValueTree(rect, rectTree);
    BuildValueTree(vector, vectorTree);
    BuildValueTree(bits, bitsTree);

    EXPECT_EQ(rectTree.Root().Entry().m_Version, 2);
    EXPECT_EQ(rectTree.Root().Entry().m_MetaFlag & kMetaFlagVectorValue, 0u);
    EXPECT_STREQ(rectTree.Root().FirstChild().NextSibling().NextSibling().FieldName(), "width");
    EXPECT_EQ(vectorTree.Root().Entry().m_Version, 1);
    EXPECT_EQ(vectorTree.Root().Entry().m_MetaFlag, FieldMetaFlags(kMetaFlagVectorValue));
    // The components inherit the flag of the entry they sit in.
    EXPECT_EQ(vectorTree.Root().FirstChild().Entry().m_MetaFlag, FieldMetaFlags(kMetaFlagVectorValue));
    EXPECT_EQ(bitsTree.Root().FirstChild().Entry().m_MetaFlag, 0x400001u);
}

TEST_F(BasicValueTransferTest, TolerantReadKeepsMembersThatAreNotStored)
{
    // Stored as a Vector2f: the Vector3f reader finds x and y, z stays.
    Vector2f stored(5, 6);
    TypeTree tree;
    BuildValueTree(stored, tree);
    // z starts at 3, a value the data does not hold, so it shows that a member without a stored
    // entry keeps its value and the read still succeeds.
    Vector3f read(1, 2, 3);
    EXPECT_TRUE(ReadTolerant(tree, WriteValue(stored), read));
    EXPECT_EQ(read, Vector3f(5, 6, 3));
}

TEST_F(BasicValueTransferTest, TolerantPPtrTakesTheFileIDAndKeepsTheIDWhenAbsent)
{
    PPtr<Object> stored(77);
    TypeTree tree;
    BuildValueTree(stored, tree);
    PPtr<Object> read(5);
    EXPECT_TRUE(ReadTolerant(tree, WriteValue(stored), read));
    EXPECT_EQ(read.GetInstanceID(), 77);

    // A stored structure without "m_FileID" leaves the reference.
    Vector2f other(1, 2);
    TypeTree otherTree;
    BuildValueTree(other, otherTree);
    PPtr<Object> untouched(5);
    EXPECT_TRUE(ReadTolerant(otherTree, WriteValue(other), untouched));
    EXPECT_EQ(untouched.GetInstanceID(), 5);
}

TEST_F(BasicValueTransferTest, ReadPastTheEndGivesZerosAndReportsTheDamagedStream)
{
    ScopedLogCapture log;
    Vector3f read(1, 2, 3);
    // Eight bytes hold 1.0 and 2.0; z lies past the end and becomes 0. It does not keep its 3: a
    // missing member in a tolerant read keeps the old value, a cut stream gives zeros.
    EXPECT_FALSE(ReadValue<DirectBinaryRead>(MakeBytes({0, 0, 0x80, 0x3f, 0, 0, 0, 0x40}), read));
    EXPECT_EQ(read, Vector3f(1, 2, 0));
    ASSERT_FALSE(log.Entries().empty());
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ(entry.message, kCorruptedStream);
        EXPECT_EQ(entry.mode, uint32_t(kLogModeOutOfMemory));
    }
}

namespace
{
// Classes whose PPtr type names have never been asked for: each test thread
// asks for all of them at once, so the first requests of every name race.
template <int N>
struct UnaskedTarget
{
    static ClassRecord& GetClassRecord()
    {
        // A function-local static is initialised once even when several threads arrive together,
        // so the record itself is no part of the race. Its class name is the same for all N; the
        // type differs, and that gives PPtrTypeName a separate first request for each.
        static ClassRecord s_Record = []
        {
            ClassRecord record;
            record.m_ClassName = "AClassNameLongEnoughThatWritingItTakesAWhile";
            return record;
        }();
        return s_Record;
    }
};

// Within braces the calls run from left to right, so threads ask for the names in the same order
// and can meet on each first request.
template <int... N>
std::vector<const char*> AskAll(std::integer_sequence<int, N...>)
{
    return {PPtrTypeName<UnaskedTarget<N>>()...};
}
} // namespace

TEST(PPtrTypeNameTest, ThreadsAskingAtOnceAllSeeTheWholeName)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // Sized before the threads start: a thread writes to its own element only, so no lock is
    // needed and the outer vector does not move.
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                // Busy wait until all 8 have arrived; starting a thread takes long enough that the
                // first could otherwise finish before the last begins.
                while (ready.load() < kThreads)
                {
                }
                // The text is copied into a std::string at once, so a name handed out half written
                // would stay visible in seen.
                for (const char* name : AskAll(std::make_integer_sequence<int, 64>()))
                    seen[t].emplace_back(name);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), 64u);
        for (const std::string& name : seen[t])
            EXPECT_EQ(name, "PPtr<AClassNameLongEnoughThatWritingItTakesAWhile>") << "thread " << t;
    }
}

namespace
{
// Two of four fields are marked to be skipped under option bit 1.
struct MarkedFields
{
    // Stored in full the record takes 4 + 4 + 12 + 4 = 24 bytes, without the marked fields 8.
    int32_t a = 1;
    int32_t skipped = 2;
    PPtr<Object> skippedReference{-40};
    int32_t c = 3;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(MarkedFields, "MarkedFields")

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& transfer, MarkedFields& value)
{
    TransferField(transfer, "a", value.a);
    TransferField(transfer, "skipped", value.skipped, kMetaFlagSkippedByOption);
    TransferField(transfer, "skippedReference", value.skippedReference, kMetaFlagSkippedByOption);
    TransferField(transfer, "c", value.c);
}

struct CountingFunctor : GenerateIDFunctor
{
    int calls = 0;
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        ++calls;
        return instanceID;
    }
};
} // namespace

TEST(TransferOptionTest, OptionBitOneSkipsMarkedFieldsInEveryBackEnd)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    MarkedFields source;
    const ByteArray all = WriteValue(source);
    const ByteArray unmarked = WriteValue(source, kTransferSkipMarkedFields);
    EXPECT_EQ(all.size(), 24u);
    ASSERT_EQ(unmarked.size(), 8u) << "only a and c are written";

    TypeTree tree;
    {
        // Built with the same option as unmarked, so that the tree describes those eight bytes:
        // the root, a and c, three entries. SwapByTree needs a tree that fits its data.
        TypeTreeBuilder builder(tree, kTransferSkipMarkedFields, nullptr, 0);
        TransferField(builder, "Base", source);
    }
    ASSERT_EQ(tree.EntryCount(), 3u);
    EXPECT_STREQ(tree.Root().FirstChild().FieldName(), "a");
    EXPECT_STREQ(tree.Root().FirstChild().NextSibling().FieldName(), "c");
    EXPECT_EQ(tree.Root().Entry().m_ByteSize, 8);

    // The destinations start with a and c at 0 and the marked members at 7 and -70, values that
    // differ from the source's 2 and -40. A marked field that was read after all would therefore
    // show.
    auto expectSkipped = [](const MarkedFields& read, const char* backEnd)
    {
        EXPECT_EQ(read.a, 1) << backEnd;
        EXPECT_EQ(read.skipped, 7) << backEnd << ": a skipped field keeps its value";
        EXPECT_EQ(read.skippedReference.GetInstanceID(), -70) << backEnd;
        EXPECT_EQ(read.c, 3) << backEnd;
    };
    MarkedFields direct{0, 7, PPtr<Object>(-70), 0};
    EXPECT_TRUE(ReadValue<DirectBinaryRead>(unmarked, direct, kTransferSkipMarkedFields));
    expectSkipped(direct, "direct");

    const ByteArray swappedBytes = SwapByTree(tree, unmarked);
    MarkedFields swapped{0, 7, PPtr<Object>(-70), 0};
    EXPECT_TRUE(
        ReadValue<SwappedBinaryRead>(swappedBytes, swapped, kTransferSkipMarkedFields | kTransferSwapEndianess));
    expectSkipped(swapped, "swapped");

    // The tolerant reader over data that stores every field: marked ones are
    // still left alone under the option, and read without it.
    TypeTree fullTree;
    BuildValueTree(source, fullTree);
    MarkedFields tolerant{0, 7, PPtr<Object>(-70), 0};
    EXPECT_TRUE(ReadTolerant(fullTree, all, tolerant, kTransferSkipMarkedFields));
    expectSkipped(tolerant, "tolerant");
    // Same bytes and tree into the same object, now without the option, so skipped changes from 7
    // to 2.
    EXPECT_TRUE(ReadTolerant(fullTree, all, tolerant));
    EXPECT_EQ(tolerant.skipped, 2);

    // The one reference in MarkedFields is marked, so the functor is asked 0 times under the
    // option and once without it.
    CountingFunctor counter;
    IDRemapTransfer skipping(kTransferSkipMarkedFields, false);
    skipping.SetGenerateIDFunctor(&counter);
    TransferField(skipping, "Base", source);
    EXPECT_EQ(counter.calls, 0);
    IDRemapTransfer visiting(kTransferNoOptions, false);
    visiting.SetGenerateIDFunctor(&counter);
    TransferField(visiting, "Base", source);
    EXPECT_EQ(counter.calls, 1);
}

namespace
{
// One stored form read two ways: RunRecord as a fixed run (the rectangle a
// fixed run of its own inside it), FieldRecord field by field.
struct RunRecord
{
    // From a position divisible by four a record takes 1 + 1 + 2 of padding + 4 + 4 + 12 + 16 = 40
    // bytes, or 36 with marked skipped.
    bool flag = false;
    uint8_t small = 0;
    int32_t count = 0;
    int32_t marked = 0;
    Vector3f position;
    Rectf area;
};
// The same members; the fixed-run mark belongs to RunRecord alone.
struct FieldRecord : RunRecord
{
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(RunRecord, "RunRecord")
VELTO_TRANSFER_AS_FIXED_RUN(RunRecord);
VELTO_STRUCT_SERIALIZE_TRAITS(FieldRecord, "RunRecord")

namespace
{
// Shared by both types so that their first fields cannot drift apart. The align works on the
// position in the stream, not in the record: a record that starts at 3 has flag at 3, small at 4
// and then three bytes of padding up to 8.
template <typename TTransfer, typename TRecord>
void TransferRecordHead(TTransfer& transfer, TRecord& value)
{
    TransferField(transfer, "flag", value.flag);
    TransferField(transfer, "small", value.small);
    TransferAlign(transfer);
    TransferField(transfer, "count", value.count);
    TransferField(transfer, "marked", value.marked, kMetaFlagSkippedByOption);
    TransferField(transfer, "position", value.position);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, RunRecord& value)
{
    TransferRecordHead(transfer, value);
    TransferField(transfer, "area", value.area);
}

// A FieldRecord argument picks this overload, an exact match, over the one for its base class. The
// rectangle's four floats are spelled out in their stored order, so the bytes equal those of area
// above.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, FieldRecord& value)
{
    TransferRecordHead(transfer, value);
    TransferField(transfer, "x", value.area.x);
    TransferField(transfer, "y", value.area.y);
    TransferField(transfer, "width", value.area.width);
    TransferField(transfer, "height", value.area.height);
}

template <typename TRecord>
bool SameRecord(const RunRecord& a, const TRecord& b)
{
    return a.flag == b.flag && a.small == b.small && a.count == b.count && a.marked == b.marked &&
           a.position == b.position && a.area.x == b.area.x && a.area.y == b.area.y && a.area.width == b.area.width &&
           a.area.height == b.area.height;
}

struct RecordsRead
{
    bool failed = true;
    uint64_t position = 0;
    size_t logEntries = 0;
};

// lead single bytes (no padding after them, so that the records' padding
// depends on where they start), then two records of the given kind, read from
// bytes through a reader of the given block size over [0, rangeLength).
template <typename TRecord>
RecordsRead ReadRecords(const ByteArray& bytes, uint64_t blockSize, uint64_t rangeLength, int lead,
                        TransferOptions options, bool asArray, TRecord (&records)[2])
{
    // Catches the messages of this one read, so that the two kinds of read can be compared by
    // their number.
    ScopedLogCapture log;
    MemoryCacheReader reader(bytes, blockSize);
    DirectBinaryRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, rangeLength);
    for (int i = 0; i < lead; ++i)
    {
        uint8_t byte = 0;
        TransferField(transfer, "lead", byte);
    }
    if (asArray)
    {
        dynamic_array<TRecord> list(kMemDefault);
        TransferField(transfer, "records", list);
        for (size_t i = 0; i < 2; ++i)
        {
            // A refused count leaves the list short, so missing records are filled with defaults;
            // the caller can then compare two records in any case.
            records[i] = i < list.size() ? list[i] : TRecord();
            // A skipped field of an element read into fresh storage holds
            // whatever the storage held.
            if ((options & kTransferSkipMarkedFields) != 0)
                records[i].marked = 0;
        }
    }
    else
    {
        for (TRecord& record : records)
        {
            record = TRecord();
            // A mark that a skipped field keeps; without it a skipped field and one read as 0
            // would look alike.
            record.marked = -5;
            TransferField(transfer, "record", record);
        }
    }
    RecordsRead result;
    // The position is taken before Finish ends the read, since it has to show where the last field
    // left the cursor.
    result.position = transfer.GetCursor().GetPosition();
    transfer.GetCursor().Finish();
    result.failed = transfer.HasFailed();
    result.logEntries = log.Entries().size();
    return result;
}
} // namespace

// The fixed run checks its bound once and reads its fields unchecked: where
// that bound does not lie in the block (the data or the range cut short, a
// block boundary in the record), the record must read exactly as field by
// field, with the same values, the same zeros, the same failure at the same
// position and the same single report; alone and as array elements.
TEST(FixedRunTransferTest, ReadsAsFieldByFieldWhereverTheDataIsCut)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    RunRecord written[2];
    written[0].flag = true;
    written[0].small = 0xa5;
    written[0].count = -123456;
    written[0].marked = 77;
    written[0].position = Vector3f(1.5f, -2.5f, 3.5f);
    written[0].area = Rectf(10, 20, 30, 40);
    written[1] = written[0];
    written[1].count = 9;
    written[1].area.height = 0.25f;
    for (TransferOptions options : {TransferOptions(kTransferNoOptions), TransferOptions(kTransferSkipMarkedFields)})
    {
        // Eight shapes from one counter: shape % 4 is the number of lead bytes and 4 upwards means
        // an array, so shape 6 is two lead bytes and then an array.
        for (int shape = 0; shape < 8; ++shape)
        {
            const int lead = shape % 4;
            const bool asArray = shape >= 4;
            ByteArray bytes = WriteWith(
                [&](DirectBinaryWrite& transfer)
                {
                    for (int i = 0; i < lead; ++i)
                    {
                        uint8_t byte = uint8_t(0xe0 + i);
                        TransferField(transfer, "lead", byte);
                    }
                    if (asArray)
                    {
                        dynamic_array<RunRecord> list(kMemDefault);
                        list.PushBack(written[0]);
                        list.PushBack(written[1]);
                        TransferField(transfer, "records", list);
                    }
                    else
                    {
                        for (RunRecord& record : written)
                            TransferField(transfer, "record", record);
                    }
                },
                options);
            // A stored flag byte other than 1 still reads as true.
            bytes[size_t(lead) + (asArray ? 4 : 0)] = 7;
            // Blocks of 8 and 12 bytes are smaller than a record, so a record has to cross block
            // boundaries; the default size is tried as well.
            for (uint64_t blockSize : {MemoryCacheReader::kBlockSize, uint64_t(8), uint64_t(12)})
            {
                for (size_t length = 0; length <= bytes.size(); ++length)
                {
                    // The two ways to run out: with false the data itself ends at length, with
                    // true the data is whole but the cursor's range ends there.
                    for (bool cutRange : {false, true})
                    {
                        const ByteArray data = cutRange ? bytes : CutBytes(bytes, length);
                        RunRecord runs[2];
                        FieldRecord fields[2];
                        const RecordsRead run = ReadRecords(data, blockSize, length, lead, options, asArray, runs);
                        const RecordsRead field = ReadRecords(data, blockSize, length, lead, options, asArray, fields);
                        const std::string where = "options " + std::to_string(options) + " lead " +
                                                  std::to_string(lead) + (asArray ? " array" : "") + " block " +
                                                  std::to_string(blockSize) + " length " + std::to_string(length) +
                                                  (cutRange ? " range" : "");
                        // Since the records reach to the last byte, a cut of even one byte has to
                        // fail, and the full length must not.
                        ASSERT_EQ(run.failed, length < bytes.size()) << where;
                        ASSERT_EQ(run.failed, field.failed) << where;
                        ASSERT_EQ(run.position, field.position) << where;
                        ASSERT_EQ(run.logEntries, field.logEntries) << where;
                        ASSERT_TRUE(SameRecord(runs[0], fields[0]) && SameRecord(runs[1], fields[1])) << where;
                        // Both readers could agree and be wrong together, so the uncut read is
                        // also compared with what was written.
                        if (length == bytes.size())
                        {
                            for (int i = 0; i < 2; ++i)
                            {
                                RunRecord expected = written[i];
                                // With the option, marked is not stored: ReadRecords sets it to 0
                                // for array elements and leaves its own -5 in single records.
                                if (options != kTransferNoOptions)
                                    expected.marked = asArray ? 0 : -5;
                                ASSERT_TRUE(SameRecord(expected, runs[i])) << where << " record " << i;
                            }
                        }
                    }
                }
            }
        }
    }
}
