#include "Runtime/serialize/TolerantBinaryRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/BasicTypeConverters.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
const char kCorruptedStream[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]";

// Stored layouts and the layouts that read them. Structures of one stored type
// name differ only in the fields their routines list.
struct Stored
{
    bool flag = true;
    int32_t count = 0;
    float ratio = 0;
    core::string label;
    dynamic_array<int32_t> values;
    Vector3f where;
};

struct ReadBackwards
{
    Vector3f where;
    dynamic_array<int32_t> values;
    core::string label;
    float ratio = -1;
    int32_t count = -1;
    bool flag = false;
};

// "count" asked for as a float and "ratio" as an int: one converter exists.
struct ReadOtherTypes
{
    float count = -1;
    int32_t ratio = -1;
};

struct OldPhysics
{
    float m_BounceTreshold = 0;
};

struct NewPhysics
{
    float m_BounceThreshold = -1;
};

struct SmallInts
{
    dynamic_array<int16_t> values;
};

struct WideInts
{
    dynamic_array<int32_t> values;
};

// A bool padded to 4 inside a structure that is followed by an int: the
// structure's entry says 1 byte, the stream holds 4.
struct PaddedInner
{
    bool flag = false;
};

struct PaddedOuter
{
    PaddedInner inner;
    int32_t after = 0;
};

struct OnlyAfter
{
    int32_t after = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(Stored, "Layout")
VELTO_STRUCT_SERIALIZE_TRAITS(ReadBackwards, "Layout")
VELTO_STRUCT_SERIALIZE_TRAITS(ReadOtherTypes, "Layout")
VELTO_STRUCT_SERIALIZE_TRAITS(OldPhysics, "PhysicsManager")
VELTO_STRUCT_SERIALIZE_TRAITS(NewPhysics, "PhysicsManager")
VELTO_STRUCT_SERIALIZE_TRAITS(SmallInts, "Layout")
VELTO_STRUCT_SERIALIZE_TRAITS(WideInts, "Layout")
VELTO_STRUCT_SERIALIZE_TRAITS(PaddedInner, "Inner")
VELTO_STRUCT_SERIALIZE_TRAITS(PaddedOuter, "Layout")
VELTO_STRUCT_SERIALIZE_TRAITS(OnlyAfter, "Layout")

template <typename T>
void TransferValue(T& transfer, Stored& v)
{
    TransferField(transfer, "flag", v.flag);
    TransferAlign(transfer);
    TransferField(transfer, "count", v.count);
    TransferField(transfer, "ratio", v.ratio);
    TransferField(transfer, "label", v.label);
    TransferField(transfer, "values", v.values);
    TransferField(transfer, "where", v.where);
}
template <typename T>
void TransferValue(T& transfer, ReadBackwards& v)
{
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "values", v.values);
    TransferField(transfer, "label", v.label);
    TransferField(transfer, "ratio", v.ratio);
    TransferField(transfer, "count", v.count);
    TransferField(transfer, "flag", v.flag);
}
template <typename T>
void TransferValue(T& transfer, ReadOtherTypes& v)
{
    TransferField(transfer, "count", v.count);
    TransferField(transfer, "ratio", v.ratio);
}
template <typename T>
void TransferValue(T& transfer, OldPhysics& v)
{
    TransferField(transfer, "m_BounceTreshold", v.m_BounceTreshold);
}
template <typename T>
void TransferValue(T& transfer, NewPhysics& v)
{
    TransferField(transfer, "m_BounceThreshold", v.m_BounceThreshold);
}
template <typename T>
void TransferValue(T& transfer, SmallInts& v)
{
    TransferField(transfer, "values", v.values);
}
template <typename T>
void TransferValue(T& transfer, WideInts& v)
{
    TransferField(transfer, "values", v.values);
}
template <typename T>
void TransferValue(T& transfer, PaddedInner& v)
{
    TransferField(transfer, "flag", v.flag);
    TransferAlign(transfer);
}
template <typename T>
void TransferValue(T& transfer, PaddedOuter& v)
{
    TransferField(transfer, "inner", v.inner);
    TransferField(transfer, "after", v.after);
}
template <typename T>
void TransferValue(T& transfer, OnlyAfter& v)
{
    TransferField(transfer, "after", v.after);
}

namespace
{
// One reader serving objects of different stored trees in turn: what it
// remembers about one tree must never answer for another.
struct PairAB
{
    int32_t a = -1;
    int32_t b = -1;
};
// The same names in the same order at other offsets.
struct PairWide
{
    int64_t a = -1;
    int32_t b = -1;
};
// Names the fields from one buffer it overwrites between them.
struct PairFromBuffer
{
    int32_t a = -1;
    int32_t b = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(PairAB, "Pair")
VELTO_STRUCT_SERIALIZE_TRAITS(PairWide, "Pair")
VELTO_STRUCT_SERIALIZE_TRAITS(PairFromBuffer, "Pair")

template <typename T>
void TransferValue(T& transfer, PairAB& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}
template <typename T>
void TransferValue(T& transfer, PairWide& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}
template <typename T>
void TransferValue(T& transfer, PairFromBuffer& v)
{
    char name[2] = {'b', '\0'};
    TransferField(transfer, name, v.b);
    name[0] = 'a';
    TransferField(transfer, name, v.a);
}

namespace
{
class TolerantBinaryReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        BasicTypeConverters::RegisterAll();
        m_Stored.count = 12;
        m_Stored.ratio = 0.5f;
        m_Stored.label = "label";
        m_Stored.values.PushBack(3);
        m_Stored.values.PushBack(-4);
        m_Stored.where = Vector3f(7, 8, 9);
        m_Bytes = WriteValue(m_Stored);
        BuildValueTree(m_Stored, m_Tree);
    }
    void TearDown() override { ClearBasicTypeConverters(); }

    Stored m_Stored;
    ByteArray m_Bytes;
    TypeTree m_Tree;
};
} // namespace

TEST_F(TolerantBinaryReadTest, FindsFieldsStoredInAnotherOrder)
{
    ReadBackwards read;
    EXPECT_TRUE(ReadTolerant(m_Tree, m_Bytes, read));
    EXPECT_EQ(read.where, Vector3f(7, 8, 9));
    EXPECT_EQ(std::vector<int32_t>(read.values.begin(), read.values.end()), std::vector<int32_t>({3, -4}));
    EXPECT_STREQ(read.label.c_str(), "label");
    EXPECT_EQ(read.ratio, 0.5f);
    EXPECT_EQ(read.count, 12);
    EXPECT_TRUE(read.flag);
}

TEST_F(TolerantBinaryReadTest, ConvertsWhereAConverterExistsAndKeepsTheValueElsewhere)
{
    ReadOtherTypes read;
    EXPECT_TRUE(ReadTolerant(m_Tree, m_Bytes, read));
    EXPECT_EQ(read.count, 12.0f); // "int" read as "float"
    EXPECT_EQ(read.ratio, -1);    // no converter from "float" to "int"
}

TEST_F(TolerantBinaryReadTest, FindsAFieldUnderItsFormerNameForTheRegisteredClassOnly)
{
    RegisterEngineFieldRenames();
    OldPhysics old;
    old.m_BounceTreshold = 2.5f;
    TypeTree tree;
    BuildValueTree(old, tree);
    const ByteArray bytes = WriteValue(old);

    NewPhysics read;
    EXPECT_TRUE(ReadTolerant(tree, bytes, read));
    EXPECT_EQ(read.m_BounceThreshold, 2.5f);

    // Under another class key the rename does not apply.
    NewPhysics other;
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes,
                                 [&](TolerantBinaryRead& transfer)
                                 {
                                     ASSERT_EQ(transfer.BeginField("Base", "Camera", nullptr, kTolerantCompoundField),
                                               1);
                                     TransferValue(transfer, other);
                                     transfer.EndField();
                                 }));
    EXPECT_EQ(other.m_BounceThreshold, -1.0f);
}

TEST_F(TolerantBinaryReadTest, RootUnderAnotherNameIsReportedAndStillRead)
{
    m_Tree.SetFieldName(m_Tree.Root(), "Other");
    ScopedLogCapture log;
    ReadBackwards read;
    EXPECT_TRUE(ReadTolerant(m_Tree, m_Bytes, read));
    EXPECT_EQ(read.count, 12);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "name != m_OldBaseType.Name()");
}

TEST_F(TolerantBinaryReadTest, ArraysOfFixedSizeAndOfOtherElementTypes)
{
    SmallInts small;
    small.values.PushBack(-2);
    small.values.PushBack(300);
    TypeTree smallTree;
    BuildValueTree(small, smallTree);
    WideInts wide;
    EXPECT_TRUE(ReadTolerant(smallTree, WriteValue(small), wide)); // "SInt16" elements converted
    EXPECT_EQ(std::vector<int32_t>(wide.values.begin(), wide.values.end()), std::vector<int32_t>({-2, 300}));

    WideInts same;
    TypeTree wideTree;
    BuildValueTree(wide, wideTree);
    EXPECT_TRUE(ReadTolerant(wideTree, WriteValue(wide), same)); // read by address
    EXPECT_EQ(std::vector<int32_t>(same.values.begin(), same.values.end()), std::vector<int32_t>({-2, 300}));

    WideInts emptied;
    emptied.values.PushBack(1);
    WideInts none;
    EXPECT_TRUE(ReadTolerant(wideTree, WriteValue(none), emptied));
    EXPECT_TRUE(emptied.values.empty());
}

TEST_F(TolerantBinaryReadTest, VariableSizeElementsAreFoundByIndexInAnyOrder)
{
    StringList list;
    for (const char* text : {"zero", "one", "two is long"})
        list.push_back(core::string(text));
    TypeTree tree;
    BuildValueTree(list, tree);
    const ByteArray bytes = WriteValue(list);
    std::vector<std::string> seen;
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes,
                                 [&](TolerantBinaryRead& transfer)
                                 {
                                     ASSERT_EQ(transfer.BeginField("Base", "vector", nullptr, kTolerantCompoundField),
                                               1);
                                     int32_t count = 0;
                                     ASSERT_EQ(transfer.BeginArrayField("Array", "Array", count), 1);
                                     ASSERT_EQ(count, 3);
                                     for (int32_t index : {2, 0, 1})
                                     {
                                         transfer.GetCurrentArrayFrame()->m_ElementCounter = index;
                                         core::string text;
                                         ASSERT_EQ(transfer.BeginField("data", "string", nullptr, 0), 1);
                                         TransferString(transfer, text);
                                         transfer.EndField();
                                         seen.push_back(text.c_str());
                                     }
                                     transfer.EndArrayField();
                                     transfer.EndField();
                                 }));
    EXPECT_EQ(seen, std::vector<std::string>({"two is long", "zero", "one"}));
}

TEST_F(TolerantBinaryReadTest, SkipsPaddingAfterAlignedFieldsAndStructuresThatHoldThem)
{
    PaddedOuter stored;
    stored.inner.flag = true;
    stored.after = 0x01020304;
    TypeTree tree;
    BuildValueTree(stored, tree);
    const ByteArray bytes = WriteValue(stored);
    ASSERT_EQ(bytes.size(), 8u);
    const TypeTreeIterator inner = tree.Root().FirstChild();
    EXPECT_EQ(inner.Entry().m_ByteSize, 1);
    EXPECT_NE(inner.Entry().m_MetaFlag & kMetaFlagAnyChildAligns, 0u);

    OnlyAfter read;
    EXPECT_TRUE(ReadTolerant(tree, bytes, read));
    EXPECT_EQ(read.after, 0x01020304);
}

TEST_F(TolerantBinaryReadTest, VersionQueries)
{
    struct VersionCase
    {
        int16_t stored;
        bool atMostOne;
        bool isOne;
        bool current; // expected version 2
    };
    const VersionCase kCases[] = {{0, true, false, false}, {1, true, true, false}, {2, false, false, true}};
    for (const VersionCase& c : kCases)
    {
        m_Tree.GetEntry(0u).m_Version = c.stored;
        ReadTolerantWith(m_Tree.Root(), m_Bytes,
                         [&](TolerantBinaryRead& transfer)
                         {
                             transfer.BeginField("Base", "Layout", nullptr, kTolerantCompoundField);
                             EXPECT_EQ(transfer.IsCurrentVersion(), c.stored == 1) << c.stored;
                             transfer.SetExpectedVersion(2);
                             EXPECT_EQ(transfer.IsVersionAtMost(1), c.atMostOne) << c.stored;
                             EXPECT_EQ(transfer.IsVersion(1), c.isOne) << c.stored;
                             EXPECT_EQ(transfer.IsCurrentVersion(), c.current) << c.stored;
                             transfer.EndField();
                         });
    }
}

TEST_F(TolerantBinaryReadTest, LastFieldReadFlag)
{
    ReadTolerantWith(m_Tree.Root(), m_Bytes,
                     [&](TolerantBinaryRead& transfer)
                     {
                         transfer.BeginField("Base", "Layout", nullptr, kTolerantCompoundField);
                         EXPECT_EQ(transfer.BeginField("missing", "int", nullptr, 0), 0);
                         EXPECT_FALSE(transfer.DidReadLastField());
                         EXPECT_EQ(transfer.BeginField("count", "int", nullptr, 0), 2);
                         transfer.EndField();
                         EXPECT_TRUE(transfer.DidReadLastField());
                         transfer.EndField();
                     });
}

// Damaged stored counts: the array read or skipped past them fails cleanly.
TEST_F(TolerantBinaryReadTest, StoredCountBeyondTheObjectFailsTheRead)
{
    // "values" count sits after flag (4), count, ratio and the 5-character label
    // padded to 12 bytes.
    const size_t countOffset = 4 + 4 + 4 + 12;
    ASSERT_EQ(m_Bytes[countOffset], 2);
    m_Bytes[countOffset + 3] = 0x7f;

    {
        ScopedLogCapture log;
        ReadBackwards read; // skips "values" to reach "where" first
        read.values.PushBack(99);
        EXPECT_FALSE(ReadTolerant(m_Tree, m_Bytes, read));
        EXPECT_TRUE(read.values.empty());
        EXPECT_TRUE(log.Contains(kCorruptedStream));
    }
    {
        ScopedLogCapture log;
        m_Bytes[countOffset + 3] = 0xff; // negative
        Stored read;
        read.values.PushBack(99);
        EXPECT_FALSE(ReadTolerant(m_Tree, m_Bytes, read));
        EXPECT_TRUE(read.values.empty());
        EXPECT_STREQ(read.label.c_str(), "label");
        EXPECT_TRUE(log.Contains(kCorruptedStream));
    }
}

TEST_F(TolerantBinaryReadTest, CutShortDataReadsZerosAndFails)
{
    ByteArray cut;
    for (size_t k = 0; k + 6 < m_Bytes.size(); ++k)
        cut.PushBack(m_Bytes[k]);
    ScopedLogCapture log;
    Stored read;
    read.where = Vector3f(1, 1, 1);
    EXPECT_FALSE(ReadTolerant(m_Tree, cut, read));
    EXPECT_EQ(read.where.x, 7.0f);
    EXPECT_EQ(read.where.z, 0.0f);
    EXPECT_TRUE(log.Contains(kCorruptedStream));
}

TEST_F(TolerantBinaryReadTest, StringStoredWithoutItsArrayIsLeftAlone)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Layout", nullptr, 0);
    builder.BeginField("label", "string", nullptr, 0);
    builder.EndField();
    builder.EndField();
    core::string label("kept");
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), MakeBytes({1, 0, 0, 0}),
                                 [&](TolerantBinaryRead& transfer)
                                 {
                                     ASSERT_EQ(transfer.BeginField("Base", "Layout", nullptr, kTolerantCompoundField),
                                               1);
                                     ASSERT_GT(transfer.BeginField("label", "string", nullptr, 0), 0);
                                     EXPECT_EQ(TransferString(transfer, label), 0);
                                     transfer.EndField();
                                     transfer.EndField();
                                 }));
    EXPECT_STREQ(label.c_str(), "kept");
}

// Damaged and cut copies of the data and damaged stored layouts, read by every
// reader: the sanitizer build shows any read outside the data, and no count may
// grow the values past what the bytes can hold.
TEST_F(TolerantBinaryReadTest, DamagedBytesStayInsideTheData)
{
    std::mt19937 random(1234);
    ScopedLogCapture log;
    for (int round = 0; round < 300; ++round)
    {
        ByteArray damaged;
        const size_t length = random() % (m_Bytes.size() + 1);
        for (size_t k = 0; k < length; ++k)
            damaged.PushBack(m_Bytes[k]);
        for (int flips = 0; flips < 3 && length > 0; ++flips)
            damaged[random() % length] = static_cast<uint8_t>(random());

        // The stored layout may be damaged as well: sizes, array marks, flags.
        TypeTree tree(m_Tree);
        TypeTreeEntry& entry = tree.GetEntry(static_cast<uint32_t>(random() % tree.EntryCount()));
        switch (random() % 4)
        {
        case 0:
            entry.m_ByteSize = static_cast<int32_t>(random());
            break;
        case 1:
            entry.m_ByteSize = -static_cast<int32_t>(random() % 3);
            break;
        case 2:
            entry.m_IsArray ^= 1;
            break;
        default:
            entry.m_MetaFlag ^= kMetaFlagAlignAfter | kMetaFlagAnyChildAligns;
            break;
        }

        Stored tolerant;
        Stored direct;
        Stored swapped;
        ReadTolerant(tree, damaged, tolerant);
        ReadTolerant(tree, damaged, swapped, kTransferSwapEndianess);
        ReadValue<DirectBinaryRead>(damaged, direct);
        ReadValue<SwappedBinaryRead>(damaged, swapped, kTransferSwapEndianess);
        for (const Stored* read : {&tolerant, &direct, &swapped})
        {
            EXPECT_LE(read->label.size(), damaged.size());
            EXPECT_LE(read->values.size() * 4, damaged.size());
        }
    }
}

TEST(TolerantBinaryReadReuseTest, OneReaderFollowsEachObjectsOwnStoredTree)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    PairAB ab;
    ab.a = 1;
    ab.b = 2;
    PairWide wide;
    wide.a = int64_t(5) << 32;
    wide.b = 3;
    const ByteArray abBytes = WriteValue(ab);
    const ByteArray wideBytes = WriteValue(wide);

    // The same tree object rebuilt in place, and reads of each layout several
    // times, so that whatever the reader keeps from one object is offered to the
    // next.
    TypeTree tree;
    TolerantBinaryRead transfer;
    const auto readWith = [&](const ByteArray& bytes, auto& value)
    {
        MemoryCacheReader reader(bytes);
        transfer.Init(tree.Root(), 0, static_cast<int64_t>(bytes.size()), kTransferNoOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        TransferField(transfer, "Base", value);
        transfer.GetCursor().Finish();
        return !transfer.HasFailed();
    };
    for (int round = 0; round < 2; ++round)
    {
        tree = TypeTree();
        BuildValueTree(ab, tree);
        for (int i = 0; i < 2; ++i)
        {
            PairAB read;
            ASSERT_TRUE(readWith(abBytes, read));
            EXPECT_EQ(read.a, 1);
            EXPECT_EQ(read.b, 2);
            PairFromBuffer fromBuffer;
            ASSERT_TRUE(readWith(abBytes, fromBuffer));
            EXPECT_EQ(fromBuffer.a, 1);
            EXPECT_EQ(fromBuffer.b, 2);
        }
        tree = TypeTree();
        BuildValueTree(wide, tree);
        for (int i = 0; i < 2; ++i)
        {
            PairAB read;
            ASSERT_TRUE(readWith(wideBytes, read));
            EXPECT_EQ(read.b, 3);
        }
    }
}

// Objects of one stored tree read in turn by one reader: the fields after an
// array lie at offsets that depend on each object's count, and the reading
// order changes between objects, so no answer kept from one object may place a
// field of the next.
TEST_F(TolerantBinaryReadTest, OneReaderKeepsEachObjectsOwnPositions)
{
    Stored longer = m_Stored;
    longer.label = "a much longer label";
    for (int32_t i = 0; i < 5; ++i)
        longer.values.PushBack(100 + i);
    longer.where = Vector3f(-1, -2, -3);
    const ByteArray longerBytes = WriteValue(longer);

    TolerantBinaryRead transfer;
    const auto readWith = [&](const ByteArray& bytes, auto& value)
    {
        MemoryCacheReader reader(bytes);
        transfer.Init(m_Tree.Root(), 0, static_cast<int64_t>(bytes.size()), kTransferNoOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        TransferField(transfer, "Base", value);
        transfer.GetCursor().Finish();
        return !transfer.HasFailed();
    };
    for (int round = 0; round < 3; ++round)
    {
        Stored first;
        ASSERT_TRUE(readWith(m_Bytes, first));
        EXPECT_EQ(first.where, Vector3f(7, 8, 9));
        EXPECT_EQ(first.values.size(), 2u);
        Stored second;
        ASSERT_TRUE(readWith(longerBytes, second));
        EXPECT_EQ(second.where, Vector3f(-1, -2, -3));
        EXPECT_EQ(second.values.size(), 7u);
        EXPECT_STREQ(second.label.c_str(), "a much longer label");
        ReadBackwards backwards;
        ASSERT_TRUE(readWith(round % 2 == 0 ? longerBytes : m_Bytes, backwards));
        EXPECT_EQ(backwards.where, round % 2 == 0 ? Vector3f(-1, -2, -3) : Vector3f(7, 8, 9));
        EXPECT_EQ(backwards.count, 12);
        EXPECT_TRUE(backwards.flag);
    }
}

// ---- Plans kept across the objects of a stored tree ---------------------------

namespace
{
// Stored layouts of one record, and the layout the running code reads.
struct RecABC
{
    int32_t a = -1;
    float b = -1;
    int32_t c = -1;
};
struct RecAXBC
{
    int32_t a = -1;
    int32_t extra = -1;
    float b = -1;
    int32_t c = -1;
};
struct RecAC
{
    int32_t a = -1;
    int32_t c = -1;
};
struct RecCBA
{
    int32_t c = -1;
    float b = -1;
    int32_t a = -1;
};
// "b" stored as an int (a converter to float exists), "a" as a float (none
// to int: the member keeps its value).
struct RecFloatAIntB
{
    float a = -1;
    int32_t b = -1;
};
// A string of each object's own length before the fields.
struct RecLabelABC
{
    core::string label;
    int32_t a = -1;
    float b = -1;
    int32_t c = -1;
};
// Names and arrays of basic values between fixed fields, and a name inside
// a structure. Mixed<0> is the read layout; the others store it changed.
struct Tagged
{
    core::string tag;
    int32_t count = -1;
};
enum MixedLayout
{
    kMixedAsRead,
    kMixedNameFirstStoredLater, // "label" stored after "a"
    kMixedExtraName,            // a name nobody reads before "weights"
    kMixedIntWeights,           // "weights" stored as ints
};
template <int TLayout>
struct Mixed
{
    core::string label;
    int32_t a = -1;
    core::string note;
    std::conditional_t<TLayout == kMixedIntWeights, dynamic_array<int32_t>, dynamic_array<float>> weights;
    Tagged inner;
    bool flag = false;
    int32_t c = -1;
};
// The record inside a structure, with a field added before it.
struct Wrapped
{
    Vector3f where;
    RecAXBC record;
};
struct WrappedRead
{
    RecABC record;
    Vector3f where;
};
// Stored forms under the vector's type name that are not its memory image:
// members in another order, one more member, a member of another type.
struct StoredZYX
{
    float x = 0, y = 0, z = 0;
};
struct StoredXYZW
{
    float x = 0, y = 0, z = 0, w = 0;
};
struct StoredXIntYZ
{
    float x = 0;
    int32_t y = 0;
    float z = 0;
};
template <typename TVector>
struct Holds
{
    TVector where;
    int32_t after = -1;
};
// A name stored twice, with another field between: each ask of "v" takes the
// next child of that name after the field found before it.
struct RepeatedName
{
    int32_t first = -1;
    int32_t middle = -1;
    int32_t second = -1;
};
// A record with a stored version; the reader expects another one.
struct Versioned
{
    int32_t a = -1;
    bool current = false;
    bool atMostTwo = false;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(RecABC, "Rec")
VELTO_STRUCT_SERIALIZE_TRAITS(RecAXBC, "Rec")
VELTO_STRUCT_SERIALIZE_TRAITS(RecAC, "Rec")
VELTO_STRUCT_SERIALIZE_TRAITS(RecCBA, "Rec")
VELTO_STRUCT_SERIALIZE_TRAITS(RecFloatAIntB, "Rec")
VELTO_STRUCT_SERIALIZE_TRAITS(RecLabelABC, "Rec")
VELTO_STRUCT_SERIALIZE_TRAITS(Wrapped, "Wrapped")
VELTO_STRUCT_SERIALIZE_TRAITS(WrappedRead, "Wrapped")
VELTO_STRUCT_SERIALIZE_TRAITS(StoredZYX, kTypeNameVector3f)
VELTO_STRUCT_SERIALIZE_TRAITS(StoredXYZW, kTypeNameVector3f)
VELTO_STRUCT_SERIALIZE_TRAITS(StoredXIntYZ, kTypeNameVector3f)
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<Vector3f>, "Holds")
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<StoredZYX>, "Holds")
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<StoredXYZW>, "Holds")
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<StoredXIntYZ>, "Holds")
VELTO_STRUCT_SERIALIZE_TRAITS(RepeatedName, "Repeated")
VELTO_STRUCT_SERIALIZE_TRAITS(Versioned, "Versioned")
VELTO_STRUCT_SERIALIZE_TRAITS(Tagged, "Tagged")
VELTO_STRUCT_SERIALIZE_TRAITS(Mixed<kMixedAsRead>, "Mixed")
VELTO_STRUCT_SERIALIZE_TRAITS(Mixed<kMixedNameFirstStoredLater>, "Mixed")
VELTO_STRUCT_SERIALIZE_TRAITS(Mixed<kMixedExtraName>, "Mixed")
VELTO_STRUCT_SERIALIZE_TRAITS(Mixed<kMixedIntWeights>, "Mixed")

template <typename T>
void TransferValue(T& transfer, Tagged& v)
{
    TransferField(transfer, "tag", v.tag);
    TransferField(transfer, "count", v.count);
}
template <typename T, int TLayout>
void TransferValue(T& transfer, Mixed<TLayout>& v)
{
    if (TLayout != kMixedNameFirstStoredLater)
        TransferField(transfer, "label", v.label);
    TransferField(transfer, "a", v.a);
    if (TLayout == kMixedNameFirstStoredLater)
        TransferField(transfer, "label", v.label);
    if (TLayout == kMixedExtraName)
        TransferField(transfer, "note", v.note);
    TransferField(transfer, "weights", v.weights);
    TransferField(transfer, "inner", v.inner);
    TransferField(transfer, "flag", v.flag);
    TransferAlign(transfer);
    TransferField(transfer, "c", v.c);
}

template <typename T>
void TransferValue(T& transfer, RecABC& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "c", v.c);
}
template <typename T>
void TransferValue(T& transfer, RecAXBC& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "extra", v.extra);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "c", v.c);
}
template <typename T>
void TransferValue(T& transfer, RecAC& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "c", v.c);
}
template <typename T>
void TransferValue(T& transfer, RecCBA& v)
{
    TransferField(transfer, "c", v.c);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "a", v.a);
}
template <typename T>
void TransferValue(T& transfer, RecFloatAIntB& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}
template <typename T>
void TransferValue(T& transfer, RecLabelABC& v)
{
    TransferField(transfer, "label", v.label);
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "c", v.c);
}
template <typename T>
void TransferValue(T& transfer, Wrapped& v)
{
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "record", v.record);
}
template <typename T>
void TransferValue(T& transfer, WrappedRead& v)
{
    TransferField(transfer, "record", v.record);
    TransferField(transfer, "where", v.where);
}
template <typename T>
void TransferValue(T& transfer, StoredZYX& v)
{
    TransferField(transfer, "z", v.z);
    TransferField(transfer, "y", v.y);
    TransferField(transfer, "x", v.x);
}
template <typename T>
void TransferValue(T& transfer, StoredXYZW& v)
{
    TransferField(transfer, "x", v.x);
    TransferField(transfer, "y", v.y);
    TransferField(transfer, "z", v.z);
    TransferField(transfer, "w", v.w);
}
template <typename T>
void TransferValue(T& transfer, StoredXIntYZ& v)
{
    TransferField(transfer, "x", v.x);
    TransferField(transfer, "y", v.y);
    TransferField(transfer, "z", v.z);
}
template <typename T, typename TVector>
void TransferValue(T& transfer, Holds<TVector>& v)
{
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "after", v.after);
}
template <typename T>
void TransferValue(T& transfer, RepeatedName& v)
{
    TransferField(transfer, "v", v.first);
    TransferField(transfer, "w", v.middle);
    TransferField(transfer, "v", v.second);
}
// Stored as version 2; read expecting version 3.
template <typename T>
void TransferValue(T& transfer, Versioned& v)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "a", v.a);
}
void TransferValue(TolerantBinaryRead& transfer, Versioned& v)
{
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "a", v.a);
    v.current = transfer.IsCurrentVersion();
    v.atMostTwo = transfer.IsVersionAtMost(2);
}

namespace
{
std::string Describe(const RecABC& v)
{
    char text[96];
    std::snprintf(text, sizeof(text), "a=%d b=%g c=%d", v.a, double(v.b), v.c);
    return text;
}

// Objects 0..3 of a changed stored tree, one after another in one stream, and
// what reading each as RecABC (or the read layout of the case) must give.
struct ChangedTreeCase
{
    const char* name;
    // Appends object k's bytes to the stream; builds the tree from object 0.
    void (*store)(int k, ByteArray& stream, TypeTree* tree);
    // Reads the object through the begun reader and describes what it read.
    std::string (*read)(TolerantBinaryRead& transfer);
    std::string (*expected)(int k);
    // Whether a kept plan reads the whole object from its compiled table once
    // the plan has seen objects of the tree (else it leaves the table on the
    // way, at a field the table cannot answer).
    bool staysCompiled;
};

template <typename T>
void AppendStored(T& value, ByteArray& stream, TypeTree* tree)
{
    const ByteArray bytes = WriteValue(value);
    for (uint8_t byte : bytes)
        stream.PushBack(byte);
    if (tree != nullptr)
        BuildValueTree(value, *tree);
}

std::string ReadRecord(TolerantBinaryRead& transfer)
{
    RecABC read;
    TransferField(transfer, "Base", read);
    return Describe(read);
}

std::string DescribeHeld(const Holds<Vector3f>& held)
{
    char text[96];
    std::snprintf(text, sizeof(text), "where=%g,%g,%g after=%d", double(held.where.x), double(held.where.y),
                  double(held.where.z), held.after);
    return text;
}

std::string ReadHeldVector(TolerantBinaryRead& transfer)
{
    Holds<Vector3f> read;
    read.where = Vector3f(-1, -1, -1);
    TransferField(transfer, "Base", read);
    return DescribeHeld(read);
}

template <typename TVector>
void StoreHeld(int k, ByteArray& stream, TypeTree* tree)
{
    Holds<TVector> stored;
    stored.where.x = float(k);
    stored.where.y = float(2 + k);
    stored.where.z = float(4 + k);
    stored.after = 30 + k;
    AppendStored(stored, stream, tree);
}

std::string ExpectedHeld(int k)
{
    Holds<Vector3f> held;
    held.where = Vector3f(float(k), float(2 + k), float(4 + k));
    held.after = 30 + k;
    return DescribeHeld(held);
}

template <int TLayout>
Mixed<TLayout> MakeMixed(int k)
{
    Mixed<TLayout> mixed;
    // Object 0 has an empty name and no weights.
    mixed.label = core::string(std::string(size_t(3 * k), char('p' + k)).c_str());
    mixed.a = 10 + k;
    mixed.note = core::string(std::string(size_t(k + 2), 'n').c_str());
    for (int i = 0; i < k; ++i)
        mixed.weights.PushBack(static_cast<std::remove_reference_t<decltype(mixed.weights[0])>>(i + k));
    mixed.inner.tag = core::string(std::string(size_t(k + 1), 't').c_str());
    mixed.inner.count = 40 + k;
    mixed.flag = k % 2 == 1;
    mixed.c = 30 + k;
    return mixed;
}

template <int TLayout>
std::string DescribeMixed(const Mixed<TLayout>& mixed)
{
    std::string text = std::string(mixed.label.c_str()) + " a=" + std::to_string(mixed.a) + " w=";
    for (size_t i = 0; i < mixed.weights.size(); ++i)
        text += std::to_string(double(mixed.weights[i])) + ",";
    text += std::string(" ") + mixed.inner.tag.c_str() + "/" + std::to_string(mixed.inner.count) +
            (mixed.flag ? " on" : " off") + " c=" + std::to_string(mixed.c);
    return text;
}

template <int TLayout>
void StoreMixed(int k, ByteArray& stream, TypeTree* tree)
{
    Mixed<TLayout> stored = MakeMixed<TLayout>(k);
    AppendStored(stored, stream, tree);
}

std::string ReadMixed(TolerantBinaryRead& transfer)
{
    Mixed<kMixedAsRead> read;
    read.label = "old";
    read.weights.PushBack(-1.0f);
    TransferField(transfer, "Base", read);
    return DescribeMixed(read);
}

std::string ExpectedMixed(int k)
{
    return DescribeMixed(MakeMixed<kMixedAsRead>(k));
}

const ChangedTreeCase kChangedTreeCases[] = {
    {"ExtraField",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         RecAXBC stored{10 + k, 99, 0.5f + float(k), 30 + k};
         AppendStored(stored, stream, tree);
     },
     &ReadRecord,
     [](int k) {
         return Describe(RecABC{10 + k, 0.5f + float(k), 30 + k});
     },
     true},
    {"MissingField",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         RecAC stored{10 + k, 30 + k};
         AppendStored(stored, stream, tree);
     },
     &ReadRecord,
     [](int k) {
         return Describe(RecABC{10 + k, -1, 30 + k});
     },
     true},
    {"Reordered",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         RecCBA stored{30 + k, 0.5f + float(k), 10 + k};
         AppendStored(stored, stream, tree);
     },
     &ReadRecord,
     [](int k) {
         return Describe(RecABC{10 + k, 0.5f + float(k), 30 + k});
     },
     true},
    {"ChangedTypes",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         RecFloatAIntB stored{1.5f + float(k), 7 + k};
         AppendStored(stored, stream, tree);
     },
     &ReadRecord,
     [](int k) {
         return Describe(RecABC{-1, float(7 + k), -1});
     },
     false},
    {"VariableSizeBefore",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         RecLabelABC stored;
         stored.label = core::string(std::string(size_t(1 + 3 * k), 'x').c_str());
         stored.a = 10 + k;
         stored.b = 0.5f + float(k);
         stored.c = 30 + k;
         AppendStored(stored, stream, tree);
     },
     &ReadRecord,
     [](int k) {
         return Describe(RecABC{10 + k, 0.5f + float(k), 30 + k});
     },
     false},
    {"NestedExtraFieldAndOrder",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         Wrapped stored;
         stored.where = Vector3f(float(k), 2, 3);
         stored.record = RecAXBC{10 + k, 99, 0.5f + float(k), 30 + k};
         AppendStored(stored, stream, tree);
     },
     [](TolerantBinaryRead& transfer)
     {
         WrappedRead read;
         TransferField(transfer, "Base", read);
         return Describe(read.record) + " x=" + std::to_string(int(read.where.x));
     },
     [](int k) {
         return Describe(RecABC{10 + k, 0.5f + float(k), 30 + k}) + " x=" + std::to_string(k);
     },
     true},
    // Past names and arrays: the table reads them while their stored form is
    // what is asked, in the stored order.
    {"NamesAndArrays", &StoreMixed<kMixedAsRead>, &ReadMixed, &ExpectedMixed, true},
    {"NameAskedBeforeTheFieldStoredBeforeIt", &StoreMixed<kMixedNameFirstStoredLater>, &ReadMixed, &ExpectedMixed,
     true},
    // Where a field lies after a name nobody reads, and an array whose
    // elements need a conversion, the steps take over.
    {"ExtraNameBeforeAnArray", &StoreMixed<kMixedExtraName>, &ReadMixed, &ExpectedMixed, false},
    {"ArrayElementsRetyped", &StoreMixed<kMixedIntWeights>, &ReadMixed, &ExpectedMixed, false},
    {"SameFieldsWithVectors", &StoreHeld<Vector3f>, &ReadHeldVector, &ExpectedHeld, true},
    {"VectorMembersReordered", &StoreHeld<StoredZYX>, &ReadHeldVector, &ExpectedHeld, true},
    {"VectorWithAnExtraMember", &StoreHeld<StoredXYZW>, &ReadHeldVector, &ExpectedHeld, true},
    {"VectorMemberRetyped", &StoreHeld<StoredXIntYZ>, &ReadHeldVector, &ExpectedHeld, false},
    {"StoredVersionAsked",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         Versioned stored;
         stored.a = 10 + k;
         AppendStored(stored, stream, tree);
     },
     [](TolerantBinaryRead& transfer)
     {
         Versioned read;
         TransferField(transfer, "Base", read);
         return std::to_string(read.a) + (read.current ? " current" : " old") + (read.atMostTwo ? " <=2" : " >2");
     },
     [](int k) { return std::to_string(10 + k) + " old <=2"; }, true},
    // A name that is not its parent's only one is never remembered: the
    // second "v" lies after "w", not where the first was found.
    {"RepeatedName",
     [](int k, ByteArray& stream, TypeTree* tree)
     {
         RepeatedName stored{10 + k, 20 + k, 30 + k};
         AppendStored(stored, stream, tree);
     },
     [](TolerantBinaryRead& transfer)
     {
         RepeatedName read;
         TransferField(transfer, "Base", read);
         return std::to_string(read.first) + " " + std::to_string(read.middle) + " " + std::to_string(read.second);
     },
     [](int k) { return std::to_string(10 + k) + " " + std::to_string(20 + k) + " " + std::to_string(30 + k); }, false},
};

// Hands out each locked block as a copy of its own at a new address, with
// bytes past its end that are none of the source's, and overwrites the copy
// when the block is unlocked: a value read from a block after its unlock, or
// past its end, reads wrong instead of reading the source's bytes by chance.
class CopyingReader : public CacheReaderBase
{
public:
    static constexpr uint8_t kNotTheSource = 0xEE;
    static constexpr size_t kPastTheEnd = 16;

    CopyingReader(const ByteArray& bytes, uint64_t blockSize)
        : m_Bytes(bytes)
        , m_BlockSize(blockSize)
    {
    }

    bool Read(void* destination, uint64_t position, uint64_t size) override
    {
        if (position > m_Bytes.size() || size > m_Bytes.size() - position)
            return false;
        std::memcpy(destination, m_Bytes.data() + position, size);
        return true;
    }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        const uint64_t offset = uint64_t(block) * m_BlockSize;
        if (block < 0 || offset >= m_Bytes.size())
        {
            *start = *end = nullptr;
            return;
        }
        Copy& copy = m_Locked[block];
        if (copy.locks++ == 0)
        {
            // Kept until the reader goes, so that a late read finds the
            // overwritten bytes rather than freed memory.
            m_Copies.emplace_back(m_BlockSize + kPastTheEnd, kNotTheSource);
            copy.bytes = m_Copies.back().data();
            copy.size = std::min<uint64_t>(m_BlockSize, m_Bytes.size() - offset);
            std::memcpy(copy.bytes, m_Bytes.data() + offset, copy.size);
        }
        *start = copy.bytes;
        *end = copy.bytes + copy.size;
    }
    void UnlockCacheBlock(int32_t block) override
    {
        auto found = m_Locked.find(block);
        if (found == m_Locked.end() || --found->second.locks != 0)
            return;
        std::memset(found->second.bytes, kNotTheSource, m_BlockSize + kPastTheEnd);
        m_Locked.erase(found);
    }
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    uint64_t GetFileLength() const override { return m_Bytes.size(); }

private:
    struct Copy
    {
        uint8_t* bytes = nullptr;
        uint64_t size = 0;
        int locks = 0;
    };
    const ByteArray& m_Bytes;
    uint64_t m_BlockSize;
    std::map<int32_t, Copy> m_Locked;
    std::list<std::vector<uint8_t>> m_Copies;
};

// What reading one object left: its values, whether the read failed and
// reported the damage, and the cursor's end.
struct ReadOutcome
{
    std::string values;
    bool failed = false;
    bool reported = false;
    uint64_t end = 0;
};

// Reads the object at [start, start + length) of source: with a kept plan
// through the cursor moved there, as a reader of many objects does, or
// without one (plan null) through a cursor of its own, as a fresh reader does.
// readsCompiled: whether the read began on the compiled table.
template <typename TRead>
ReadOutcome ReadOneObject(TolerantBinaryRead& transfer, TolerantReadPlan* plan, const TypeTree& tree,
                          CacheReaderBase& source, uint64_t start, uint64_t length, TRead read,
                          bool* readsCompiled = nullptr)
{
    ScopedLogCapture log;
    StreamReadCursor& cursor =
        transfer.Init(tree.Root(), int64_t(start), int64_t(length), kTransferNoOptions, kMemDefault, plan);
    if (plan != nullptr)
        cursor.MoveToRange(source, start, length);
    else
        cursor.Init(source, start, length);
    if (readsCompiled != nullptr)
        *readsCompiled = transfer.ReadsCompiled();
    ReadOutcome outcome;
    outcome.values = read(transfer);
    outcome.end = plan != nullptr ? cursor.FinishRange() : cursor.Finish();
    outcome.failed = transfer.HasFailed();
    outcome.reported = log.Contains(kCorruptedStream);
    return outcome;
}

// Four objects of a case's stored tree, one after another.
struct CaseStream
{
    static constexpr int kObjects = 4;
    ByteArray stream;
    TypeTree tree;
    uint64_t starts[kObjects + 1] = {};

    explicit CaseStream(const ChangedTreeCase& param)
    {
        for (int k = 0; k < kObjects; ++k)
        {
            param.store(k, stream, k == 0 ? &tree : nullptr);
            starts[k + 1] = stream.size();
        }
    }
};

class ChangedTreeTest : public testing::TestWithParam<ChangedTreeCase>
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        BasicTypeConverters::RegisterAll();
    }
    void TearDown() override { ClearBasicTypeConverters(); }
};
} // namespace

// Each object read by a fresh reader (nothing kept from other objects), by one
// reader with a plan kept by the tree's owner, by one reader with its own plan
// (both go on to the compiled table), and by a reader whose kept plan answers
// from its steps alone: all give the same values, defaults for what is
// missing, skipped extras and conversions, object after object, and leave the
// cursor at the same place.
//
// The same over blocks so small that objects and the fixed fields after their
// start cross block ends (each block a copy of its own).
TEST_P(ChangedTreeTest, KeptPlansReadAsFreshReaders)
{
    const ChangedTreeCase& param = GetParam();
    const CaseStream stored(param);
    constexpr int kObjects = CaseStream::kObjects;
    const TypeTree& tree = stored.tree;
    const uint64_t* starts = stored.starts;
    MemoryCacheReader wholeStream(stored.stream);
    CopyingReader blocksOf8(stored.stream, 8);
    CopyingReader blocksOf12(stored.stream, 12);
    CacheReaderBase* const sources[] = {&wholeStream, &blocksOf8, &blocksOf12};
    for (CacheReaderBase* const source : sources)
    {
        SCOPED_TRACE(source == &wholeStream ? "one block" : source == &blocksOf8 ? "blocks of 8" : "blocks of 12");
        CacheReaderBase& reader = *source;
        ScopedLogCapture log;
        TolerantBinaryRead owned;
        TolerantBinaryRead own;
        TolerantBinaryRead stepsOnly;
        stepsOnly.UseCompiledReads(false);
        TolerantReadPlan plan;
        TolerantReadPlan stepsPlan;
        for (int round = 0; round < 2; ++round)
        {
            for (int k = 0; k < kObjects; ++k)
            {
                const uint64_t start = starts[k];
                const uint64_t size = starts[k + 1] - start;
                TolerantBinaryRead fresh;
                fresh.Init(tree.Root(), int64_t(start), int64_t(size), kTransferNoOptions, kMemDefault)
                    .Init(reader, start, size);
                const std::string once = param.read(fresh);
                const uint64_t end = fresh.GetCursor().Finish();

                owned.Init(tree.Root(), int64_t(start), int64_t(size), kTransferNoOptions, kMemDefault, &plan)
                    .MoveToRange(reader, start, size);
                const std::string replayed = param.read(owned);
                EXPECT_EQ(owned.GetCursor().FinishRange(), end);
                if (round == 1)
                {
                    EXPECT_EQ(owned.ReadsCompiled(), param.staysCompiled) << "object " << k;
                }

                stepsOnly.Init(tree.Root(), int64_t(start), int64_t(size), kTransferNoOptions, kMemDefault, &stepsPlan)
                    .MoveToRange(reader, start, size);
                const std::string stepped = param.read(stepsOnly);
                EXPECT_EQ(stepsOnly.GetCursor().FinishRange(), end);
                EXPECT_FALSE(stepsOnly.ReadsCompiled());

                own.Init(tree.Root(), int64_t(start), int64_t(size), kTransferNoOptions, kMemDefault)
                    .Init(reader, start, size);
                const std::string ownPlan = param.read(own);
                EXPECT_EQ(own.GetCursor().Finish(), end);

                EXPECT_EQ(once, param.expected(k)) << "object " << k;
                EXPECT_EQ(replayed, once) << "object " << k << ", round " << round;
                EXPECT_EQ(ownPlan, once) << "object " << k << ", round " << round;
                EXPECT_EQ(stepped, once) << "object " << k << ", round " << round;
                EXPECT_FALSE(owned.HasFailed() || own.HasFailed() || fresh.HasFailed() || stepsOnly.HasFailed());
            }
        }
        EXPECT_NE(plan.GetStepCount(), 0u);
        if (param.staysCompiled)
        {
            EXPECT_NE(plan.GetCompiledFieldCount(), 0u);
        }
        EXPECT_EQ(stepsPlan.GetCompiledFieldCount(), 0u);
        owned.GetCursor().Finish();
        stepsOnly.GetCursor().Finish();
        EXPECT_FALSE(log.Contains(kCorruptedStream));
    }
}

// An object of every case cut short at each of its bytes, after sound objects
// that compiled the plan: the compiled read and the read through the steps
// give the failure and the report a fresh reader gives, and the values and
// the end too, also where the cut lies inside a run of fixed fields and where
// blocks end inside the object.
//
// Not the values and the end where names and arrays come before fixed
// fields: there the kept plans place the fields after a name by the name's
// stored length and read on up to the cut, where a fresh reader stops at the
// name, and a read past the cut in a block after the object's first one is
// caught by the end check only, as for every reader. All fail and report.
TEST_P(ChangedTreeTest, ObjectsCutShortReadAsThroughTheSteps)
{
    const ChangedTreeCase& param = GetParam();
    const std::string name = param.name;
    const bool tableReadsNames =
        name == "NamesAndArrays" || name == "NameAskedBeforeTheFieldStoredBeforeIt" || name == "ExtraNameBeforeAnArray";
    const CaseStream stored(param);
    constexpr int kLast = CaseStream::kObjects - 1;
    const uint64_t lastSize = stored.starts[kLast + 1] - stored.starts[kLast];
    MemoryCacheReader wholeStream(stored.stream);
    CopyingReader blocksOf12(stored.stream, 12);
    CacheReaderBase* const sources[] = {&wholeStream, &blocksOf12};
    for (CacheReaderBase* const source : sources)
    {
        for (uint64_t cut = 0; cut < lastSize; ++cut)
        {
            SCOPED_TRACE(std::string(source == &wholeStream ? "one block" : "blocks of 12") + ", cut at " +
                         std::to_string(cut));
            TolerantBinaryRead compiled;
            TolerantBinaryRead stepsOnly;
            stepsOnly.UseCompiledReads(false);
            TolerantReadPlan compiledPlan;
            TolerantReadPlan stepsPlan;
            TolerantBinaryRead* transfers[2] = {&compiled, &stepsOnly};
            TolerantReadPlan* plans[2] = {&compiledPlan, &stepsPlan};
            // Two rounds over the objects; the second one ends with the cut.
            for (int n = 0; n <= 2 * kLast + 1; ++n)
            {
                const int k = n % (kLast + 1);
                const bool isCut = n == 2 * kLast + 1;
                const uint64_t start = stored.starts[k];
                const uint64_t length = isCut ? cut : stored.starts[k + 1] - start;
                // The kept plans' reads, and last a fresh reader's.
                ReadOutcome read[3];
                for (int r = 0; r < 3; ++r)
                {
                    TolerantBinaryRead fresh;
                    bool fromTable = false;
                    read[r] = ReadOneObject(r < 2 ? *transfers[r] : fresh, r < 2 ? plans[r] : nullptr, stored.tree,
                                            *source, start, length, param.read, &fromTable);
                    if (isCut && param.staysCompiled)
                    {
                        EXPECT_EQ(fromTable, r == 0);
                    }
                }
                for (int r = 0; r < 2; ++r)
                {
                    SCOPED_TRACE(r == 0 ? "compiled" : "steps");
                    EXPECT_EQ(read[r].failed, read[2].failed) << "object " << k;
                    EXPECT_EQ(read[r].reported, read[2].reported) << "object " << k;
                    if (isCut && tableReadsNames)
                        continue;
                    EXPECT_EQ(read[r].values, read[2].values) << "object " << k;
                    EXPECT_EQ(read[r].end, read[2].end) << "object " << k;
                }
                if (!isCut)
                {
                    EXPECT_EQ(read[0].values, param.expected(k));
                    EXPECT_FALSE(read[0].failed);
                }
            }
            compiled.GetCursor().Finish();
            stepsOnly.GetCursor().Finish();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Serialize, ChangedTreeTest, testing::ValuesIn(kChangedTreeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

namespace
{
// A record whose read changes the cursor between its first two fields, as a
// routine that reads another object in the middle of its own may.
struct Interrupted
{
    int32_t a = -1;
    float b = -1;
    int32_t c = -1;
    Vector3f where = Vector3f(-1, -1, -1);
};

// What the read does between the fields (null: nothing), with the source
// and a second cursor it may use. Set by the test for one object at a time.
void (*s_Interruption)(StreamReadCursor& cursor) = nullptr;
CacheReaderBase* s_InterruptedSource = nullptr;
StreamReadCursor* s_ParkedCursor = nullptr;

std::string DescribeInterrupted(const Interrupted& v)
{
    char text[128];
    std::snprintf(text, sizeof(text), "a=%d b=%g c=%d where=%g,%g,%g", v.a, double(v.b), v.c, double(v.where.x),
                  double(v.where.y), double(v.where.z));
    return text;
}
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(Interrupted, "Interrupted")

template <typename T>
void TransferValue(T& transfer, Interrupted& v)
{
    TransferField(transfer, "a", v.a);
    if constexpr (std::is_same_v<T, TolerantBinaryRead>)
    {
        if (s_Interruption != nullptr)
            s_Interruption(transfer.GetCursor());
    }
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "c", v.c);
    TransferField(transfer, "where", v.where);
}

// The cursor moved, relocked or traded in the middle of an object read from
// the compiled table: the fields after it read what a fresh reader reads
// after the same change (the bytes of the block now locked, the range now
// set), with the same failure, report and end, never through a span checked
// before the change. The last object lies across a block end, so that a
// move to its last bytes locks another block.
TEST(TolerantReadPlanTest, ACursorChangedInsideAnObjectReadsAsAFreshReader)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    struct InterruptionCase
    {
        const char* name;
        void (*change)(StreamReadCursor& cursor);
        bool fails;
    };
    const InterruptionCase kCases[] = {
        {"Nothing", nullptr, false},
        {"AnotherBlockLocked", [](StreamReadCursor& cursor) { cursor.SetPosition(cursor.GetRangeEnd() - 4); }, false},
        {"RangeCutShort",
         [](StreamReadCursor& cursor) { cursor.MoveToRange(*s_InterruptedSource, cursor.GetRangeStart(), 6); }, true},
        {"TradedForAShorterRange",
         [](StreamReadCursor& cursor)
         {
             s_ParkedCursor->Init(*s_InterruptedSource, cursor.GetRangeStart(), 4);
             cursor.Swap(*s_ParkedCursor);
         },
         true},
    };
    constexpr int kObjects = 4;
    ByteArray stream;
    TypeTree tree;
    for (int k = 0; k < kObjects; ++k)
    {
        Interrupted stored;
        stored.a = 10 + k;
        stored.b = 0.5f + float(k);
        stored.c = 30 + k;
        stored.where = Vector3f(float(k), 2, 3);
        AppendStored(stored, stream, k == 0 ? &tree : nullptr);
    }
    constexpr uint64_t kSize = 24;
    ASSERT_EQ(stream.size(), kObjects * kSize);
    // Objects 0 to 2 in the first block; the last one's "c" in the second.
    CopyingReader reader(stream, 80);
    s_InterruptedSource = &reader;
    for (const InterruptionCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        TolerantBinaryRead compiled;
        TolerantReadPlan plan;
        for (int n = 0; n < 2 * kObjects; ++n)
        {
            const int k = n % kObjects;
            const uint64_t start = k * kSize;
            const bool last = n + 1 == 2 * kObjects;
            ReadOutcome read[2];
            for (int r = 0; r < 2; ++r)
            {
                StreamReadCursor parked;
                s_ParkedCursor = &parked;
                s_Interruption = last ? test.change : nullptr;
                TolerantBinaryRead fresh;
                TolerantBinaryRead& transfer = r == 0 ? compiled : fresh;
                bool fromTable = false;
                read[r] = ReadOneObject(
                    transfer, r == 0 ? &plan : nullptr, tree, reader, start, kSize,
                    [](TolerantBinaryRead& begun)
                    {
                        Interrupted value;
                        TransferField(begun, "Base", value);
                        return DescribeInterrupted(value);
                    },
                    &fromTable);
                s_Interruption = nullptr;
                if (last && r == 0)
                {
                    EXPECT_TRUE(fromTable);
                }
                parked.Finish();
                if (r == 0 && parked.GetReader() != nullptr)
                    transfer.GetCursor().Finish(); // the traded cursor holds the parked one's block
            }
            EXPECT_EQ(read[0].values, read[1].values) << "object " << k;
            EXPECT_EQ(read[0].failed, read[1].failed) << "object " << k;
            EXPECT_EQ(read[0].reported, read[1].reported) << "object " << k;
            EXPECT_EQ(read[0].end, read[1].end) << "object " << k;
            EXPECT_EQ(read[0].failed, last && test.fails) << "object " << k;
        }
        compiled.GetCursor().Finish();
    }
    s_InterruptedSource = nullptr;
    s_ParkedCursor = nullptr;
}

namespace
{
// A field named from a buffer whose text changes between objects, at the
// same address.
char s_ReusedName[8] = "a";

struct NamedFromBuffer
{
    int32_t value = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(NamedFromBuffer, "Pair")

template <typename T>
void TransferValue(T& transfer, NamedFromBuffer& v)
{
    TransferField(transfer, s_ReusedName, v.value);
}

// A replayed plan takes a recorded name on its pointer alone only where the
// text cannot change: a buffer that names "a" for one object and "b" for the
// next is looked up again.
TEST(TolerantReadPlanTest, ANameWhoseTextChangesAtTheSameAddressIsLookedUpAgain)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    PairAB pair;
    pair.a = 1;
    pair.b = 2;
    const ByteArray bytes = WriteValue(pair);
    TypeTree tree;
    BuildValueTree(pair, tree);
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    for (const char* name : {"a", "a", "b", "a", "b", "b"})
    {
        std::strcpy(s_ReusedName, name);
        NamedFromBuffer read;
        transfer.Init(tree.Root(), 0, int64_t(bytes.size()), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, 0, bytes.size());
        TransferField(transfer, "Base", read);
        transfer.GetCursor().FinishRange();
        EXPECT_EQ(read.value, name[0] == 'a' ? 1 : 2) << name;
    }
    transfer.GetCursor().Finish();
}

TEST(TolerantReadPlanTest, OnlyTheProgramsConstantTextCountsAsConstant)
{
    static char s_Mutable[4] = "abc";
    char onStack[4] = "abc";
    const std::string onHeap(40, 'a');
    EXPECT_TRUE(IsProgramConstantText("abc"));
    EXPECT_TRUE(IsProgramConstantText(kTypeNameFloat));
    EXPECT_FALSE(IsProgramConstantText(s_Mutable));
    EXPECT_FALSE(IsProgramConstantText(onStack));
    EXPECT_FALSE(IsProgramConstantText(onHeap.c_str()));
    EXPECT_FALSE(IsProgramConstantText(nullptr));
}

// An object cut short inside a structure the compiled table copies as one
// block: the compiled read keeps the members that were there, as the read
// through the steps does, and both report the damage.
TEST(TolerantReadPlanTest, ACutShortObjectReadsTheSameFromTheCompiledTable)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 4;
    ByteArray stream;
    TypeTree tree;
    for (int k = 0; k < kObjects; ++k)
        StoreHeld<Vector3f>(k, stream, k == 0 ? &tree : nullptr);
    const uint64_t size = stream.size() / kObjects;
    MemoryCacheReader reader(stream);
    TolerantBinaryRead compiled;
    TolerantBinaryRead stepsOnly;
    stepsOnly.UseCompiledReads(false);
    TolerantReadPlan compiledPlan;
    TolerantReadPlan stepsPlan;
    for (int k = 0; k < kObjects; ++k)
    {
        const uint64_t start = k * size;
        // The last object ends after the vector's second member.
        const uint64_t length = k + 1 < kObjects ? size : 8;
        std::string read[2];
        bool failed[2] = {};
        TolerantBinaryRead* readers[2] = {&compiled, &stepsOnly};
        TolerantReadPlan* plans[2] = {&compiledPlan, &stepsPlan};
        for (int r = 0; r < 2; ++r)
        {
            ScopedLogCapture log;
            readers[r]
                ->Init(tree.Root(), int64_t(start), int64_t(length), kTransferNoOptions, kMemDefault, plans[r])
                .MoveToRange(reader, start, length);
            if (k + 1 == kObjects)
            {
                EXPECT_EQ(readers[r]->ReadsCompiled(), r == 0);
            }
            read[r] = ReadHeldVector(*readers[r]);
            readers[r]->GetCursor().FinishRange();
            failed[r] = readers[r]->HasFailed();
            EXPECT_EQ(log.Contains(kCorruptedStream), k + 1 == kObjects);
        }
        EXPECT_EQ(read[0], read[1]) << "object " << k;
        EXPECT_EQ(failed[0], k + 1 == kObjects);
        EXPECT_EQ(failed[1], k + 1 == kObjects);
        if (k + 1 == kObjects)
        {
            EXPECT_EQ(read[0].substr(0, 12), "where=3,5,0 "); // the missing bytes read as zeros
        }
        else
        {
            EXPECT_EQ(read[0], ExpectedHeld(k));
        }
    }
    compiled.GetCursor().Finish();
    stepsOnly.GetCursor().Finish();
}

namespace
{
// A damaged object after three sound ones of its tree: a count patched in
// place, or the object cut short (length 0: the whole object).
struct DamagedMixedCase
{
    const char* name;
    uint64_t patchAt; // UINT64_MAX: no patch
    uint32_t patch;
    uint64_t length;
};

// The fourth object: a name of 9 characters (count at 0, padded to 16), "a"
// at 16, the weights' count at 20.
const DamagedMixedCase kDamagedMixedCases[] = {
    {"HugeNameLength", 0, 0x7fffffffu, 0},        {"NegativeNameLength", 0, 0xffffffffu, 0},
    {"NegativeArrayCount", 20, 0xffffffffu, 0},   {"ArrayCountPastTheEnd", 20, 1000, 0},
    {"CutInsideTheName", UINT64_MAX, 0, 8},       {"CutInsideTheArrayCount", UINT64_MAX, 0, 22},
    {"CutAfterTheArrayCount", UINT64_MAX, 0, 28},
};
} // namespace

// Damaged lengths and counts read from the compiled table fail as through
// the steps, with the same values and the same report.
TEST(TolerantReadPlanTest, DamagedCountsReadTheSameFromTheCompiledTable)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    for (const DamagedMixedCase& damage : kDamagedMixedCases)
    {
        SCOPED_TRACE(damage.name);
        constexpr int kObjects = 4;
        ByteArray stream;
        TypeTree tree;
        uint64_t starts[kObjects + 1] = {};
        for (int k = 0; k < kObjects; ++k)
        {
            StoreMixed<kMixedAsRead>(k, stream, k == 0 ? &tree : nullptr);
            starts[k + 1] = stream.size();
        }
        if (damage.patchAt != UINT64_MAX)
            std::memcpy(&stream[size_t(starts[3] + damage.patchAt)], &damage.patch, 4);
        MemoryCacheReader reader(stream);
        TolerantBinaryRead compiled;
        TolerantBinaryRead stepsOnly;
        stepsOnly.UseCompiledReads(false);
        TolerantReadPlan compiledPlan;
        TolerantReadPlan stepsPlan;
        TolerantBinaryRead* readers[2] = {&compiled, &stepsOnly};
        TolerantReadPlan* plans[2] = {&compiledPlan, &stepsPlan};
        for (int k = 0; k < kObjects; ++k)
        {
            const uint64_t start = starts[k];
            const uint64_t length = k + 1 == kObjects && damage.length != 0 ? damage.length : starts[k + 1] - starts[k];
            std::string read[2];
            bool failed[2] = {};
            bool reported[2] = {};
            for (int r = 0; r < 2; ++r)
            {
                ScopedLogCapture log;
                readers[r]
                    ->Init(tree.Root(), int64_t(start), int64_t(length), kTransferNoOptions, kMemDefault, plans[r])
                    .MoveToRange(reader, start, length);
                if (k + 1 == kObjects)
                {
                    EXPECT_EQ(readers[r]->ReadsCompiled(), r == 0);
                }
                read[r] = ReadMixed(*readers[r]);
                readers[r]->GetCursor().FinishRange();
                failed[r] = readers[r]->HasFailed();
                reported[r] = log.Contains(kCorruptedStream);
            }
            EXPECT_EQ(read[0], read[1]) << "object " << k;
            EXPECT_EQ(failed[0], k + 1 == kObjects) << "object " << k;
            EXPECT_EQ(failed[1], failed[0]) << "object " << k;
            EXPECT_EQ(reported[0], reported[1]) << "object " << k;
        }
        compiled.GetCursor().Finish();
        stepsOnly.GetCursor().Finish();
    }
}

namespace
{
// A field aligned before the first name: where it lies depends on where the
// object starts.
struct FlagFirst
{
    bool flag = false;
    int32_t a = -1;
    core::string label;
    int32_t c = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(FlagFirst, "FlagFirst")

template <typename T>
void TransferValue(T& transfer, FlagFirst& v)
{
    TransferField(transfer, "flag", v.flag);
    TransferAlign(transfer);
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "label", v.label);
    TransferField(transfer, "c", v.c);
}

// The table places fields after an alignment for objects that start at a
// multiple of 4; an object that starts elsewhere is read through the steps,
// which align its stream positions, and reads as they do.
TEST(TolerantReadPlanTest, AnObjectOffTheAlignmentReadsAsTheSteps)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    FlagFirst stored;
    stored.flag = true;
    stored.a = 11;
    stored.label = "name";
    stored.c = 33;
    const ByteArray bytes = WriteValue(stored);
    TypeTree tree;
    BuildValueTree(stored, tree);
    ByteArray shifted;
    shifted.PushBack(0);
    shifted.PushBack(0);
    for (uint8_t byte : bytes)
        shifted.PushBack(byte);
    MemoryCacheReader aligned(bytes);
    MemoryCacheReader offset(shifted);
    TolerantBinaryRead compiled;
    TolerantBinaryRead stepsOnly;
    stepsOnly.UseCompiledReads(false);
    TolerantReadPlan compiledPlan;
    TolerantReadPlan stepsPlan;
    auto read = [&](TolerantBinaryRead& transfer, TolerantReadPlan& plan, MemoryCacheReader& reader, uint64_t start)
    {
        transfer.Init(tree.Root(), int64_t(start), int64_t(bytes.size()), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, start, bytes.size());
        const bool fromTable = transfer.ReadsCompiled();
        FlagFirst value;
        TransferField(transfer, "Base", value);
        transfer.GetCursor().Finish();
        return std::make_pair(fromTable, std::to_string(value.flag) + " " + std::to_string(value.a) + " " +
                                             value.label.c_str() + " " + std::to_string(value.c));
    };
    for (int object = 0; object < 3; ++object)
        EXPECT_EQ(read(compiled, compiledPlan, aligned, 0).second, "1 11 name 33");
    EXPECT_EQ(read(compiled, compiledPlan, aligned, 0), std::make_pair(true, std::string("1 11 name 33")));
    const auto fromSteps = read(stepsOnly, stepsPlan, offset, 2);
    EXPECT_EQ(read(compiled, compiledPlan, offset, 2), std::make_pair(false, fromSteps.second));
    EXPECT_EQ(read(compiled, compiledPlan, aligned, 0).second, "1 11 name 33");
}

namespace
{
// A structure stored as its memory image under the vector's stored name, with
// its members in the other order.
struct FlippedVector
{
    float z = -1, y = -1, x = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(FlippedVector, kTypeNameVector3f)
VELTO_TRANSFER_AS_MEMORY_IMAGE(FlippedVector, z, y, x);
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<FlippedVector>, "Holds")

template <typename T>
void TransferValue(T& transfer, FlippedVector& v)
{
    TransferField(transfer, "z", v.z);
    TransferField(transfer, "y", v.y);
    TransferField(transfer, "x", v.x);
}

// A plan compiled from objects read as one structure copies the stored block
// only for that structure: another one that asks the same field under the
// same stored name, with its members in another order, reads each member.
TEST(TolerantReadPlanTest, AStoredBlockIsCopiedOnlyForTheTypeWhoseMembersWereRead)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ByteArray stream;
    TypeTree tree;
    StoreHeld<Vector3f>(0, stream, &tree);
    MemoryCacheReader reader(stream);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    auto begin = [&]() -> TolerantBinaryRead&
    {
        transfer.Init(tree.Root(), 0, int64_t(stream.size()), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, 0, stream.size());
        return transfer;
    };
    for (int object = 0; object < 3; ++object)
    {
        EXPECT_EQ(ReadHeldVector(begin()), ExpectedHeld(0));
        transfer.GetCursor().FinishRange();
    }
    ASSERT_TRUE(begin().ReadsCompiled());
    Holds<FlippedVector> flipped;
    TransferField(transfer, "Base", flipped);
    transfer.GetCursor().FinishRange();
    EXPECT_EQ(flipped.where.x, 0.0f);
    EXPECT_EQ(flipped.where.y, 2.0f);
    EXPECT_EQ(flipped.where.z, 4.0f);
    EXPECT_EQ(flipped.after, 30);
    EXPECT_EQ(ReadHeldVector(begin()), ExpectedHeld(0));
    transfer.GetCursor().Finish();
}

namespace
{
// Under the vector's stored name: two members, written one by one.
struct StoredXY
{
    float x = 0, y = 0, z = 0;
};
// A structure declared as its memory image whose transfer asks for fewer
// members than it holds, so its stored block is shorter than the structure.
struct PartlyTransferred
{
    float x = -1, y = -1, z = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(StoredXY, kTypeNameVector3f)
VELTO_STRUCT_SERIALIZE_TRAITS(PartlyTransferred, kTypeNameVector3f)
VELTO_TRANSFER_AS_MEMORY_IMAGE(PartlyTransferred, x, y, z);
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<StoredXY>, "Holds")
VELTO_STRUCT_SERIALIZE_TRAITS(Holds<PartlyTransferred>, "Holds")

template <typename T>
void TransferValue(T& transfer, StoredXY& v)
{
    TransferField(transfer, "x", v.x);
    TransferField(transfer, "y", v.y);
}
template <typename T>
void TransferValue(T& transfer, PartlyTransferred& v)
{
    TransferField(transfer, "x", v.x);
    TransferField(transfer, "y", v.y);
}

// Members that fill a stored block are copied as one block only into a
// structure of the block's size: a larger one is read member by member, and
// the member it does not ask for keeps its value instead of taking the bytes
// stored after the block.
TEST(TolerantReadPlanTest, AStoredBlockIsNeverCopiedIntoALargerStructure)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ByteArray stream;
    TypeTree tree;
    StoreHeld<StoredXY>(0, stream, &tree);
    MemoryCacheReader reader(stream);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    for (int object = 0; object < 4; ++object)
    {
        transfer.Init(tree.Root(), 0, int64_t(stream.size()), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, 0, stream.size());
        const bool fromTable = transfer.ReadsCompiled();
        Holds<PartlyTransferred> read;
        TransferField(transfer, "Base", read);
        transfer.GetCursor().FinishRange();
        EXPECT_EQ(read.where.x, 0.0f) << object;
        EXPECT_EQ(read.where.y, 2.0f) << object;
        EXPECT_EQ(read.where.z, -1.0f) << object;
        EXPECT_EQ(read.after, 30) << object;
        if (object == 3)
        {
            EXPECT_TRUE(fromTable);
        }
    }
    transfer.GetCursor().Finish();
}

namespace
{
struct StoredPoint
{
    int32_t a = 0;
    int32_t b = 0;
};
// Reads "a" and "c"; "c" is not stored.
struct ReadPoint
{
    int32_t a = -1;
    int32_t c = -1;
};
template <typename TPoint>
struct HoldsPoints
{
    dynamic_array<TPoint> points;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StoredPoint, "Point", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ReadPoint, "Point", 8)
VELTO_STRUCT_SERIALIZE_TRAITS(HoldsPoints<StoredPoint>, "Points")
VELTO_STRUCT_SERIALIZE_TRAITS(HoldsPoints<ReadPoint>, "Points")

template <typename T>
void TransferValue(T& transfer, StoredPoint& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}
template <typename T>
void TransferValue(T& transfer, ReadPoint& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "c", v.c);
}
template <typename T, typename TPoint>
void TransferValue(T& transfer, HoldsPoints<TPoint>& v)
{
    TransferField(transfer, "points", v.points);
}

// Elements an array gains in a tolerant read start as the element type's
// default, so a member their stored form lacks has its default value, not
// whatever the array's storage held before (here: elements cleared from it).
TEST(TolerantArrayReadTest, MembersNotStoredInNewArrayElementsHaveTheirDefaults)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    HoldsPoints<StoredPoint> stored;
    stored.points.Resize(3);
    for (int i = 0; i < 3; ++i)
        stored.points[size_t(i)] = StoredPoint{10 + i, 20 + i};
    const ByteArray bytes = WriteValue(stored);
    TypeTree tree;
    BuildValueTree(stored, tree);

    HoldsPoints<ReadPoint> read;
    read.points.Resize(4);
    for (ReadPoint& point : read.points)
        point = ReadPoint{77, 77};
    read.points.Clear(); // the storage keeps the old elements' bytes
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead transfer;
    transfer.Init(tree.Root(), 0, int64_t(bytes.size()), kTransferNoOptions, kMemDefault).Init(reader, 0, bytes.size());
    TransferField(transfer, "Base", read);
    transfer.GetCursor().Finish();
    ASSERT_EQ(read.points.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.points[size_t(i)].a, 10 + i);
        EXPECT_EQ(read.points[size_t(i)].c, -1) << "element " << i;
    }
    EXPECT_FALSE(transfer.HasFailed());
}

namespace
{
// Basic values and a memory image whose bytes all differ, read in the other
// byte order.
struct OtherOrder
{
    int32_t count = 0;
    float weight = 0;
    Vector3f where;
    uint16_t small = 0;
    bool on = false;
};
// The same read with a field that is not stored, asked among the others.
struct OtherOrderRead : OtherOrder
{
    int32_t missing = -7;
};
// The same fields stored with the first two traded.
struct OtherOrderTraded : OtherOrder
{
};

// A structure nested depth levels deep, one number at each level.
template <int Depth>
struct Nest
{
    Nest<Depth - 1> inner;
    int32_t value = 0;
};
template <>
struct Nest<0>
{
    int32_t value = 0;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(OtherOrder, "OtherOrder")
VELTO_STRUCT_SERIALIZE_TRAITS(OtherOrderRead, "OtherOrder")
VELTO_STRUCT_SERIALIZE_TRAITS(OtherOrderTraded, "OtherOrder")
template <int Depth>
struct SerializeTraits<Nest<Depth>>
{
    static const char* TypeName() { return "Nest"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 4;
};

template <typename T>
void TransferValue(T& transfer, OtherOrder& v)
{
    TransferField(transfer, "count", v.count);
    TransferField(transfer, "weight", v.weight);
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "small", v.small);
    TransferField(transfer, "on", v.on);
    TransferAlign(transfer);
}
template <typename T>
void TransferValue(T& transfer, OtherOrderTraded& v)
{
    TransferField(transfer, "weight", v.weight);
    TransferField(transfer, "count", v.count);
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "small", v.small);
    TransferField(transfer, "on", v.on);
    TransferAlign(transfer);
}
template <typename T>
void TransferValue(T& transfer, OtherOrderRead& v)
{
    TransferField(transfer, "count", v.count);
    TransferField(transfer, "weight", v.weight);
    TransferField(transfer, "missing", v.missing);
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "small", v.small);
    TransferField(transfer, "on", v.on);
    TransferAlign(transfer);
}
template <typename T, int Depth>
void TransferValue(T& transfer, Nest<Depth>& v)
{
    if constexpr (Depth > 0)
        TransferField(transfer, "inner", v.inner);
    TransferField(transfer, "value", v.value);
}

namespace
{
template <typename T>
std::string Bits(T value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    char text[24];
    std::snprintf(text, sizeof(text), "%llx ", static_cast<unsigned long long>(bits));
    return text;
}

std::string DescribeBits(const OtherOrderRead& v)
{
    return Bits(v.count) + Bits(v.weight) + Bits(v.missing) + Bits(v.where.x) + Bits(v.where.y) + Bits(v.where.z) +
           Bits(v.small) + (v.on ? "on" : "off");
}

// Objects 0..count-1 of OtherOrder one after another, and where each starts
// (one more: the end).
template <typename TStored = OtherOrder>
std::vector<uint64_t> StoreOtherOrder(int count, ByteArray& stream, TypeTree& tree)
{
    std::vector<uint64_t> starts;
    for (int k = 0; k < count; ++k)
    {
        starts.push_back(stream.size());
        TStored stored;
        stored.count = 0x01020304 + k;
        stored.weight = 1.5f + float(k);
        stored.where = Vector3f(2.0f + float(k), -3.0f, 0.25f);
        stored.small = uint16_t(0x0506 + k);
        stored.on = true;
        AppendStored(stored, stream, k == 0 ? &tree : nullptr);
    }
    starts.push_back(stream.size());
    return starts;
}

// Begins object k of starts (one more: the end) with the kept plan, on the
// cursor moved to it.
void BeginKept(TolerantBinaryRead& transfer, TolerantReadPlan& plan, const TypeTree& tree, CacheReaderBase& reader,
               const std::vector<uint64_t>& starts, int k, TransferOptions options = kTransferNoOptions)
{
    const uint64_t start = starts[size_t(k)];
    const uint64_t size = starts[size_t(k) + 1] - start;
    transfer.Init(tree.Root(), int64_t(start), int64_t(size), options, kMemDefault, &plan)
        .MoveToRange(reader, start, size);
}

int32_t NestSum(const Nest<0>& nest)
{
    return nest.value;
}
template <int Depth>
int32_t NestSum(const Nest<Depth>& nest)
{
    return nest.value + NestSum(nest.inner);
}
template <int Depth>
void FillNest(Nest<Depth>& nest, int32_t first)
{
    nest.value = first;
    if constexpr (Depth > 0)
        FillNest(nest.inner, first + 1);
}
} // namespace

// Objects stored in the other byte order, read with a kept plan once it has
// compiled its table: every basic value and every member of the vector is
// swapped as a fresh reader swaps it (the table's fast answers, which read
// native values and copy blocks, stand aside), a field that is not stored
// keeps its value, and the read stays on the table.
TEST(TolerantReadPlanTest, ValuesInTheOtherByteOrderAreSwappedFromTheCompiledTable)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 4;
    ByteArray stream;
    TypeTree tree;
    const std::vector<uint64_t> starts = StoreOtherOrder(kObjects, stream, tree);
    MemoryCacheReader reader(stream);
    TolerantBinaryRead kept;
    TolerantReadPlan plan;
    for (int round = 0; round < 2; ++round)
    {
        for (int k = 0; k < kObjects; ++k)
        {
            const uint64_t start = starts[size_t(k)];
            const uint64_t size = starts[size_t(k) + 1] - start;
            OtherOrderRead expected;
            expected.count = ByteSwapValue(int32_t(0x01020304 + k));
            expected.weight = ByteSwapValue(1.5f + float(k));
            expected.where = Vector3f(ByteSwapValue(2.0f + float(k)), ByteSwapValue(-3.0f), ByteSwapValue(0.25f));
            expected.small = ByteSwapValue(uint16_t(0x0506 + k));
            expected.on = true;

            TolerantBinaryRead fresh;
            fresh.Init(tree.Root(), int64_t(start), int64_t(size), kTransferSwapEndianess, kMemDefault)
                .Init(reader, start, size);
            OtherOrderRead once;
            TransferField(fresh, "Base", once);
            fresh.GetCursor().Finish();

            BeginKept(kept, plan, tree, reader, starts, k, kTransferSwapEndianess);
            const bool fromTable = kept.ReadsCompiled();
            OtherOrderRead replayed;
            TransferField(kept, "Base", replayed);
            kept.GetCursor().FinishRange();

            EXPECT_EQ(DescribeBits(once), DescribeBits(expected)) << "object " << k;
            EXPECT_EQ(DescribeBits(replayed), DescribeBits(expected)) << "object " << k << ", round " << round;
            if (round == 1)
            {
                EXPECT_TRUE(fromTable && kept.ReadsCompiled()) << "object " << k;
            }
            EXPECT_FALSE(kept.HasFailed() || fresh.HasFailed());
        }
    }
    EXPECT_NE(plan.GetCompiledFieldCount(), 0u);
    kept.GetCursor().Finish();
}

// A plan whose table a reader found usable serves that reader's next objects
// without the checks; not after the reader was told to read through the
// steps, and not a reader with fewer frames than the table needs (here one
// that has not grown its frames for a structure 70 levels deep). Both read
// the objects as a fresh reader does.
TEST(TolerantReadPlanTest, AReadyPlanServesOnlyTheReaderThatFoundItUsable)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kDepth = 70;
    constexpr int kObjects = 4;
    ByteArray stream;
    TypeTree tree;
    for (int k = 0; k < kObjects; ++k)
    {
        Nest<kDepth> stored;
        FillNest(stored, 100 * k);
        AppendStored(stored, stream, k == 0 ? &tree : nullptr);
    }
    const uint64_t size = stream.size() / kObjects;
    const auto expectedSum = [](int k) { return (kDepth + 1) * 100 * k + kDepth * (kDepth + 1) / 2; };
    MemoryCacheReader reader(stream);
    TolerantReadPlan plan;
    TolerantBinaryRead deep;
    TolerantBinaryRead shallow;
    for (int k = 0; k < kObjects; ++k)
    {
        deep.Init(tree.Root(), int64_t(k * size), int64_t(size), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, k * size, size);
        EXPECT_EQ(deep.ReadsCompiled(), k >= 2) << "object " << k;
        Nest<kDepth> read;
        TransferField(deep, "Base", read);
        deep.GetCursor().FinishRange();
        EXPECT_EQ(NestSum(read), expectedSum(k)) << "object " << k;
    }
    ASSERT_NE(plan.GetCompiledFieldCount(), 0u);

    // Another reader of the plan, its frames not grown: the table is not
    // taken (it would begin fields past the frames).
    shallow.Init(tree.Root(), 0, int64_t(size), kTransferNoOptions, kMemDefault, &plan).MoveToRange(reader, 0, size);
    ASSERT_FALSE(shallow.ReadsCompiled());
    Nest<kDepth> read;
    TransferField(shallow, "Base", read);
    shallow.GetCursor().FinishRange();
    EXPECT_EQ(NestSum(read), expectedSum(0));

    // The first reader takes the table again, until it is told not to.
    for (const bool useCompiled : {true, false})
    {
        deep.UseCompiledReads(useCompiled);
        for (int k = 0; k < 2; ++k)
        {
            deep.Init(tree.Root(), int64_t(k * size), int64_t(size), kTransferNoOptions, kMemDefault, &plan)
                .MoveToRange(reader, k * size, size);
            EXPECT_EQ(deep.ReadsCompiled(), useCompiled) << "object " << k;
            Nest<kDepth> again;
            TransferField(deep, "Base", again);
            deep.GetCursor().FinishRange();
            EXPECT_EQ(NestSum(again), expectedSum(k)) << "object " << k;
        }
    }
    EXPECT_FALSE(deep.HasFailed() || shallow.HasFailed());
    deep.GetCursor().Finish();
    shallow.GetCursor().Finish();
}

// Objects that stop asking the questions the table was compiled from: the
// object after the change is read through the steps, not the old table, and
// the one after that from a table compiled for the new questions, all the
// way through.
TEST(TolerantReadPlanTest, AChangedQuestionIsReadThroughTheStepsAndThenANewTable)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 6;
    ByteArray stream;
    TypeTree tree;
    const std::vector<uint64_t> starts = StoreOtherOrder(kObjects, stream, tree);
    MemoryCacheReader reader(stream);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    // Objects 0-2 read without "missing", 3-5 with it.
    const bool beganOnTable[kObjects] = {false, false, true, true, false, true};
    const bool endedOnTable[kObjects] = {false, false, true, false, false, true};
    for (int k = 0; k < kObjects; ++k)
    {
        BeginKept(transfer, plan, tree, reader, starts, k);
        EXPECT_EQ(transfer.ReadsCompiled(), beganOnTable[k]) << "object " << k;
        OtherOrderRead read;
        if (k < 3)
            TransferField(transfer, "Base", static_cast<OtherOrder&>(read));
        else
            TransferField(transfer, "Base", read);
        EXPECT_EQ(transfer.ReadsCompiled(), endedOnTable[k]) << "object " << k;
        transfer.GetCursor().FinishRange();
        EXPECT_EQ(read.count, 0x01020304 + k);
        EXPECT_EQ(read.missing, -7);
        EXPECT_EQ(read.small, 0x0506 + k);
        EXPECT_EQ(read.where.x, 2.0f + float(k));
        EXPECT_FALSE(transfer.HasFailed());
    }
    transfer.GetCursor().Finish();
}

// One reader and one plan over objects of one stored tree and then of
// another that stores the same fields in another order: the plan forgets
// the first tree's table, and the second tree's objects read their own
// places, through the steps and then from a table of their own.
TEST(TolerantReadPlanTest, APlanHandedAnotherTreeReadsItsPlaces)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 4;
    ByteArray first;
    ByteArray second;
    TypeTree firstTree;
    TypeTree secondTree;
    const std::vector<uint64_t> firstStarts = StoreOtherOrder(kObjects, first, firstTree);
    const std::vector<uint64_t> secondStarts = StoreOtherOrder<OtherOrderTraded>(kObjects, second, secondTree);
    MemoryCacheReader firstReader(first);
    MemoryCacheReader secondReader(second);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    for (int pass = 0; pass < 2; ++pass)
    {
        const TypeTree& tree = pass == 0 ? firstTree : secondTree;
        MemoryCacheReader& reader = pass == 0 ? firstReader : secondReader;
        const std::vector<uint64_t>& starts = pass == 0 ? firstStarts : secondStarts;
        for (int k = 0; k < kObjects; ++k)
        {
            BeginKept(transfer, plan, tree, reader, starts, k);
            EXPECT_EQ(transfer.ReadsCompiled(), k >= 2) << "tree " << pass << ", object " << k;
            OtherOrder read;
            TransferField(transfer, "Base", read);
            transfer.GetCursor().FinishRange();
            EXPECT_EQ(read.count, 0x01020304 + k) << "tree " << pass << ", object " << k;
            EXPECT_EQ(read.weight, 1.5f + float(k)) << "tree " << pass << ", object " << k;
            EXPECT_FALSE(transfer.HasFailed());
        }
    }
    transfer.GetCursor().Finish();
}

namespace
{
// Two numbers and a list; the reader below does not know the list.
struct SiblingsStored
{
    int32_t a = 0;
    int32_t b = 0;
    dynamic_array<int32_t> extra;
};
// Asks a field that is not stored before the stored ones.
struct SiblingsRead
{
    int32_t missing = -1;
    int32_t a = -1;
    int32_t b = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(SiblingsStored, "Siblings")
VELTO_STRUCT_SERIALIZE_TRAITS(SiblingsRead, "Siblings")

template <typename T>
void TransferValue(T& transfer, SiblingsStored& v)
{
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "extra", v.extra);
}
template <typename T>
void TransferValue(T& transfer, SiblingsRead& v)
{
    TransferField(transfer, "missing", v.missing);
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}

namespace
{
struct DamagedSiblingCase
{
    const char* name;
    // The stored list's entry gets an impossible size (-2, as a damaged file
    // had it); otherwise every object's stored count exceeds its bytes.
    bool damageLayout;
};
const DamagedSiblingCase kDamagedSiblingCases[] = {
    {"ImpossibleSize", true},
    {"CountPastTheEnd", false},
};
class TolerantReadPlanSiblingTest : public testing::TestWithParam<DamagedSiblingCase>
{
};
} // namespace

// The lookup of a field that is not stored skips every stored sibling, and a
// damaged one fails the read there. Once the plan has compiled its table, the
// same objects read from it fail just as they do through the steps, with the
// same values, and the table is still used.
TEST_P(TolerantReadPlanSiblingTest, AFieldNotStoredFailsTheTableReadWhereTheStepsFailIt)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 4;
    ByteArray stream;
    TypeTree tree;
    std::vector<uint64_t> starts{0};
    for (int k = 0; k < kObjects; ++k)
    {
        SiblingsStored stored;
        stored.a = 10 + k;
        stored.b = 20 + k;
        stored.extra.PushBack(k);
        AppendStored(stored, stream, k == 0 ? &tree : nullptr);
        if (!GetParam().damageLayout)
        {
            const int32_t count = 0x7fffffff; // after "a" and "b"
            std::memcpy(stream.data() + starts.back() + 8, &count, sizeof(count));
        }
        starts.push_back(stream.size());
    }
    if (GetParam().damageLayout)
    {
        for (uint32_t i = 0; i < tree.EntryCount(); ++i)
        {
            if (std::strcmp(TypeTreeIterator(&tree, i).FieldName(), "extra") == 0)
                tree.GetEntry(i).m_ByteSize = -2;
        }
    }
    MemoryCacheReader reader(stream);
    TolerantBinaryRead kept;
    TolerantBinaryRead stepsOnly;
    stepsOnly.UseCompiledReads(false);
    TolerantReadPlan plan;
    TolerantReadPlan stepsPlan;
    for (int round = 0; round < 2; ++round)
    {
        for (int k = 0; k < kObjects; ++k)
        {
            BeginKept(kept, plan, tree, reader, starts, k);
            const bool fromTable = kept.ReadsCompiled();
            SiblingsRead replayed;
            TransferField(kept, "Base", replayed);
            kept.GetCursor().FinishRange();

            BeginKept(stepsOnly, stepsPlan, tree, reader, starts, k);
            SiblingsRead stepped;
            TransferField(stepsOnly, "Base", stepped);
            stepsOnly.GetCursor().FinishRange();

            EXPECT_TRUE(stepsOnly.HasFailed()) << "object " << k;
            EXPECT_EQ(kept.HasFailed(), stepsOnly.HasFailed()) << "object " << k << ", round " << round;
            EXPECT_EQ(replayed.missing, -1);
            EXPECT_EQ(replayed.a, stepped.a) << "object " << k << ", round " << round;
            EXPECT_EQ(replayed.b, stepped.b) << "object " << k << ", round " << round;
            if (round == 1)
            {
                EXPECT_TRUE(fromTable) << "object " << k;
            }
        }
    }
    EXPECT_NE(plan.GetCompiledFieldCount(), 0u);
    kept.GetCursor().Finish();
    stepsOnly.GetCursor().Finish();
}
INSTANTIATE_TEST_SUITE_P(Serialize, TolerantReadPlanSiblingTest, testing::ValuesIn(kDamagedSiblingCases),
                         [](const testing::TestParamInfo<DamagedSiblingCase>& param)
                         { return std::string(param.param.name); });

namespace
{
// Reads each of the objects twice (so that the table is made from the steps of
// the very object it then reads) with the compiled table and through the steps
// alone, readObject describing what each read; fails naming what and the
// object where the two differ in values or failure. Counts the reads begun on
// the table into fromTable when given. blockSize 0: the reader's own blocks.
template <typename TReadObject>
void CompareTableAndStepReads(const TypeTree& tree, const ByteArray& stream, const uint64_t* starts, int objects,
                              uint64_t blockSize, const std::string& what, int* fromTable, TReadObject readObject)
{
    std::optional<MemoryCacheReader> reader;
    if (blockSize == 0)
        reader.emplace(stream);
    else
        reader.emplace(stream, blockSize);
    TolerantBinaryRead compiled;
    TolerantBinaryRead stepsOnly;
    stepsOnly.UseCompiledReads(false);
    TolerantReadPlan compiledPlan;
    TolerantReadPlan stepsPlan;
    TolerantBinaryRead* readers[2] = {&compiled, &stepsOnly};
    TolerantReadPlan* plans[2] = {&compiledPlan, &stepsPlan};
    for (int pass = 0; pass < 2 * objects; ++pass)
    {
        const int k = pass / 2;
        const uint64_t start = starts[k];
        const uint64_t length = starts[k + 1] - start;
        std::string read[2];
        bool failed[2] = {};
        for (int r = 0; r < 2; ++r)
        {
            ScopedLogCapture log;
            readers[r]
                ->Init(tree.Root(), int64_t(start), int64_t(length), kTransferNoOptions, kMemDefault, plans[r])
                .MoveToRange(*reader, start, length);
            if (r == 0 && fromTable != nullptr && compiled.ReadsCompiled())
                ++*fromTable;
            read[r] = readObject(*readers[r]);
            readers[r]->GetCursor().FinishRange();
            failed[r] = readers[r]->HasFailed();
        }
        if (read[0] != read[1] || failed[0] != failed[1])
        {
            ADD_FAILURE() << what << ", object " << k << ": table \"" << read[0] << "\" failed " << failed[0]
                          << ", steps \"" << read[1] << "\" failed " << failed[1];
            break;
        }
    }
    compiled.GetCursor().Finish();
    stepsOnly.GetCursor().Finish();
}

enum class EntryRename
{
    kNone,
    kSibling,
    kUnasked,
};

// Renames the tree's entry named to a sibling's name or to one no field asks
// (its type name); returns the words that say so.
std::string RenameTreeEntry(TypeTree& tree, uint32_t named, uint32_t entries, EntryRename rename)
{
    TypeTreeEntry& renamed = tree.GetEntry(named);
    if (rename == EntryRename::kSibling)
    {
        renamed.m_NameStrOffset = tree.GetEntry(named % (entries - 1) + 1).m_NameStrOffset;
        return "entry " + std::to_string(named) + " renamed, ";
    }
    if (rename == EntryRename::kUnasked)
    {
        renamed.m_NameStrOffset = renamed.m_TypeStrOffset;
        return "entry " + std::to_string(named) + " renamed unasked, ";
    }
    return "";
}
} // namespace

// Trees with one entry renamed (to a sibling's name or to one no field asks)
// and one entry of a damaged size or alignment flag, and sound trees over
// objects with a damaged byte: the compiled table reads each object as the
// steps read it, with the same values and the same failure.
TEST(TolerantReadPlanTest, DamagedTreesReadTheSameFromTheCompiledTableAsThroughTheSteps)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 4;
    ByteArray sound;
    TypeTree soundTree;
    uint64_t starts[kObjects + 1] = {};
    for (int k = 0; k < kObjects; ++k)
    {
        StoreMixed<kMixedAsRead>(k, sound, k == 0 ? &soundTree : nullptr);
        starts[k + 1] = sound.size();
    }
    const uint32_t entries = soundTree.EntryCount();

    auto compare = [&](const TypeTree& tree, const ByteArray& stream, const std::string& what)
    { CompareTableAndStepReads(tree, stream, starts, kObjects, 0, what, nullptr, ReadMixed); };

    // kNoSize: the size is kept; kFlipAlign: the alignment flag is flipped.
    constexpr int32_t kNoSize = INT32_MIN;
    constexpr int32_t kFlipAlign = INT32_MIN + 1;
    const int32_t sizes[] = {kNoSize, kFlipAlign, -2, 0, 1, 5, 1 << 20};
    for (uint32_t named = 1; named < entries; ++named)
    {
        for (EntryRename rename : {EntryRename::kNone, EntryRename::kSibling, EntryRename::kUnasked})
        {
            for (uint32_t sized = 1; sized < entries; ++sized)
            {
                for (int32_t size : sizes)
                {
                    if ((rename == EntryRename::kNone) != (named == 1) ||
                        (size == kNoSize && rename == EntryRename::kNone))
                        continue;
                    ByteArray stream;
                    TypeTree tree;
                    for (int k = 0; k < kObjects; ++k)
                        StoreMixed<kMixedAsRead>(k, stream, k == 0 ? &tree : nullptr);
                    std::string what = RenameTreeEntry(tree, named, entries, rename);
                    TypeTreeEntry& damaged = tree.GetEntry(sized);
                    if (size == kFlipAlign)
                        damaged.m_MetaFlag ^= kMetaFlagAlignAfter;
                    else if (size != kNoSize)
                        damaged.m_ByteSize = size;
                    what += "entry " + std::to_string(sized) + " of size " + std::to_string(size);
                    compare(tree, stream, what);
                }
            }
        }
    }
    // Damaged bytes in the third object (counts, lengths, values).
    for (uint64_t at = starts[2]; at < starts[3]; ++at)
    {
        for (uint8_t value : {uint8_t(0xff), uint8_t(0x7f), uint8_t(0)})
        {
            ByteArray stream = sound;
            stream[size_t(at)] = value;
            compare(soundTree, stream, "byte " + std::to_string(at - starts[2]) + " set to " + std::to_string(value));
        }
    }
}

namespace
{
// A record like the stored objects the player reads most: a name, fixed
// values, a flag, a structure of fixed size made of structures (a colour
// ramp), an array of values, flags and a value aligned after them.
struct Shade
{
    float r = 0, g = 0, b = 0, a = 0;
};
struct Ramp
{
    Shade first;
    Shade last;
    uint16_t mode = 0;
    uint8_t keys = 0;
};
// The same two structures as fixed runs: read as one run from the table
// where the stored layout is their own. Counts the times the ramp was read
// through its questions instead.
struct RunShade
{
    float r = 0, g = 0, b = 0, a = 0;
};
struct RunRamp
{
    RunShade first;
    RunShade last;
    uint16_t mode = 0;
    uint8_t keys = 0;
    static inline int s_QuestionReads = 0;
};
template <typename TRamp>
struct RampedOf
{
    core::string name;
    int32_t level = -1;
    bool enabled = false;
    TRamp ramp;
    dynamic_array<int32_t> values;
    bool visible = false;
    uint16_t flags = 0;
    double weight = -1;
};
using Ramped = RampedOf<Ramp>;
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(Shade, "Shade")
VELTO_STRUCT_SERIALIZE_TRAITS(Ramp, "Ramp")
VELTO_STRUCT_SERIALIZE_TRAITS(RunShade, "Shade")
VELTO_TRANSFER_AS_FIXED_RUN(RunShade);
VELTO_STRUCT_SERIALIZE_TRAITS(RunRamp, "Ramp")
VELTO_TRANSFER_AS_FIXED_RUN(RunRamp);
VELTO_STRUCT_SERIALIZE_TRAITS(Ramped, "Ramped")
VELTO_STRUCT_SERIALIZE_TRAITS(RampedOf<RunRamp>, "Ramped")

template <typename T>
void TransferValue(T& transfer, Shade& v)
{
    TransferField(transfer, "r", v.r);
    TransferField(transfer, "g", v.g);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "a", v.a);
}
template <typename T>
void TransferValue(T& transfer, Ramp& v)
{
    TransferField(transfer, "first", v.first);
    TransferField(transfer, "last", v.last);
    TransferField(transfer, "mode", v.mode);
    TransferField(transfer, "keys", v.keys);
}
template <typename T>
void TransferValue(T& transfer, RunShade& v)
{
    TransferField(transfer, "r", v.r);
    TransferField(transfer, "g", v.g);
    TransferField(transfer, "b", v.b);
    TransferField(transfer, "a", v.a);
}
template <typename T>
void TransferValue(T& transfer, RunRamp& v)
{
    if constexpr (std::is_same_v<T, TolerantBinaryRead>)
        ++RunRamp::s_QuestionReads;
    TransferField(transfer, "first", v.first);
    TransferField(transfer, "last", v.last);
    TransferField(transfer, "mode", v.mode);
    TransferField(transfer, "keys", v.keys);
}
template <typename T, typename TRamp>
void TransferValue(T& transfer, RampedOf<TRamp>& v)
{
    TransferField(transfer, "name", v.name);
    TransferField(transfer, "level", v.level);
    TransferField(transfer, "enabled", v.enabled);
    TransferAlign(transfer);
    TransferField(transfer, "ramp", v.ramp);
    TransferField(transfer, "values", v.values);
    TransferField(transfer, "visible", v.visible);
    TransferField(transfer, "flags", v.flags);
    TransferAlign(transfer);
    TransferField(transfer, "weight", v.weight);
}

namespace
{
// nameLength: the first object's name's; each later one's is one longer.
template <typename TRamp = Ramp>
RampedOf<TRamp> MakeRamped(int k, size_t nameLength)
{
    RampedOf<TRamp> value;
    value.name = std::string(nameLength + size_t(k), 'n').c_str();
    value.level = 10 + k;
    value.enabled = (k & 1) == 0;
    for (int i = 0; i <= k; ++i)
        value.values.PushBack(100 * k + i);
    value.ramp.first = {0.5f, float(k), 1.5f, 2.0f};
    value.ramp.last = {3.0f, 4.0f, float(-k), 5.0f};
    value.ramp.mode = uint16_t(7 + k);
    value.ramp.keys = uint8_t(2 + k);
    value.visible = (k & 1) != 0;
    value.flags = uint16_t(0x100 + k);
    value.weight = 0.25 * k;
    return value;
}

template <typename TRamp>
std::string DescribeRamped(const RampedOf<TRamp>& v)
{
    std::string text = std::string(v.name.c_str()) + " " + std::to_string(v.level) + (v.enabled ? " on" : " off");
    for (size_t i = 0; i < v.values.size(); ++i)
        text += " " + std::to_string(v.values[i]);
    for (const auto* shade : {&v.ramp.first, &v.ramp.last})
    {
        char colour[96];
        std::snprintf(colour, sizeof(colour), " (%g %g %g %g)", double(shade->r), double(shade->g), double(shade->b),
                      double(shade->a));
        text += colour;
    }
    text += " mode=" + std::to_string(v.ramp.mode) + " keys=" + std::to_string(v.ramp.keys) +
            (v.visible ? " visible" : " hidden") + " flags=" + std::to_string(v.flags) +
            " weight=" + std::to_string(v.weight);
    return text;
}
} // namespace

// Trees damaged as a damaged file damages them, each kind of entry in turn:
// one entry renamed (to a sibling's name or to a name no field asks) together
// with one entry of a damaged byte size (one that disagrees with the bytes
// its members or its value take) or damaged flags (array, alignment), and
// sound trees over objects whose array count is damaged. Each object is read
// twice, so that the table is made from the steps of the very object it then
// reads: the table reads it as the steps do, with the same values and the
// same failure, and a sound tree is read from the table. Read with names
// short and blocks smaller than an object, and with names long enough and
// blocks large enough that the table and the steps hold different blocks
// when a read fails (a failed cursor then reads zeros in the block it holds
// as it does everywhere else). TRamp: the ramp as a structure of fields, or
// as a fixed run (read as one run from the table of the sound tree).
namespace
{
template <typename TRamp>
void CheckTablesReadAsTheSteps(size_t nameLength, uint64_t blockSize)
{
    constexpr int kObjects = 4;
    ByteArray sound;
    TypeTree soundTree;
    uint64_t starts[kObjects + 1] = {};
    for (int k = 0; k < kObjects; ++k)
    {
        RampedOf<TRamp> stored = MakeRamped<TRamp>(k, nameLength);
        AppendStored(stored, sound, k == 0 ? &soundTree : nullptr);
        starts[k + 1] = sound.size();
    }
    const uint32_t entries = soundTree.EntryCount();

    // Whether each object read the same both ways; counts reads begun on the
    // table.
    auto compare = [&](const TypeTree& tree, const ByteArray& stream, const std::string& what, int* fromTable)
    {
        CompareTableAndStepReads(tree, stream, starts, kObjects, blockSize, what, fromTable,
                                 [](TolerantBinaryRead& read)
                                 {
                                     RampedOf<TRamp> value;
                                     TransferField(read, "Base", value);
                                     return DescribeRamped(value);
                                 });
    };

    int soundFromTable = 0;
    const int questionReads = RunRamp::s_QuestionReads;
    compare(soundTree, sound, "sound tree", &soundFromTable);
    EXPECT_GE(soundFromTable, kObjects) << "the sound tree is read from the table";
    if constexpr (std::is_same_v<TRamp, RunRamp>)
    {
        // Eight reads through the steps, four through the table: those whose
        // ramp lies in the locked block read it as its run.
        EXPECT_LT(RunRamp::s_QuestionReads - questionReads, 4 * kObjects)
            << "the ramp is read as its run from the table (16: every read through its questions)";
    }

    enum class Damage
    {
        kSize,
        kFlipArray,
        kFlipAlign,
        kFlipChildAligns,
    };
    for (uint32_t named = 1; named < entries; ++named)
    {
        for (EntryRename rename : {EntryRename::kNone, EntryRename::kSibling, EntryRename::kUnasked})
        {
            if ((rename == EntryRename::kNone) != (named == 1))
                continue;
            for (uint32_t damagedEntry = 1; damagedEntry < entries; ++damagedEntry)
            {
                const int32_t size = soundTree.GetEntry(damagedEntry).m_ByteSize;
                // (A size past the data puts the counts after it outside the
                // object: reading them fails the cursor.)
                std::vector<std::pair<Damage, int32_t>> damages = {
                    {Damage::kSize, -1},     {Damage::kSize, 0},      {Damage::kSize, 1 << 20},
                    {Damage::kFlipArray, 0}, {Damage::kFlipAlign, 0}, {Damage::kFlipChildAligns, 0}};
                if (size > 0)
                {
                    for (int32_t delta : {-1, 1, 4})
                        damages.push_back({Damage::kSize, size + delta});
                }
                else
                {
                    damages.push_back({Damage::kSize, 1});
                    damages.push_back({Damage::kSize, 4});
                }
                for (const auto& [damage, value] : damages)
                {
                    TypeTree tree;
                    {
                        RampedOf<TRamp> first = MakeRamped<TRamp>(0, nameLength);
                        BuildValueTree(first, tree);
                    }
                    std::string what = RenameTreeEntry(tree, named, entries, rename);
                    TypeTreeEntry& damaged = tree.GetEntry(damagedEntry);
                    what += "entry " + std::to_string(damagedEntry) + " ";
                    switch (damage)
                    {
                    case Damage::kSize:
                        damaged.m_ByteSize = value;
                        what += "of size " + std::to_string(value);
                        break;
                    case Damage::kFlipArray:
                        damaged.m_IsArray = damaged.m_IsArray != 0 ? 0 : 1;
                        what += "with its array flag flipped";
                        break;
                    case Damage::kFlipAlign:
                        damaged.m_MetaFlag ^= kMetaFlagAlignAfter;
                        what += "with its alignment flipped";
                        break;
                    case Damage::kFlipChildAligns:
                        damaged.m_MetaFlag ^= kMetaFlagAnyChildAligns;
                        what += "with its children's alignment flipped";
                        break;
                    }
                    compare(tree, sound, what, nullptr);
                }
            }
        }
    }

    // The array's count in each object: the name's length (4 bytes), its
    // characters padded to 4, "level", "enabled" padded to 4, the ramp.
    for (int32_t count : {0, 1, 3, -1, 0x3fffffff, 0x7fffffff})
    {
        ByteArray stream = sound;
        for (int k = 0; k < kObjects; ++k)
        {
            const uint64_t at = starts[k] + 4 + ((uint64_t(nameLength) + uint64_t(k) + 3) & ~uint64_t(3)) + 4 + 4 + 35;
            int32_t stored = 0;
            std::memcpy(&stored, stream.data() + at, sizeof(stored));
            ASSERT_EQ(stored, k + 1) << "the fixture's count lies at " << at;
            if (k >= 2)
                std::memcpy(stream.data() + at, &count, sizeof(count));
        }
        compare(soundTree, stream, "count " + std::to_string(count), nullptr);
    }
}
} // namespace

TEST(TolerantReadPlanTest, TablesOfDamagedSizesNamesAndFlagsReadAsTheSteps)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Blocks smaller than an object, as a file's reader hands them out.
    {
        SCOPED_TRACE("short names, 64-byte blocks");
        CheckTablesReadAsTheSteps<Ramp>(1, 64);
    }
    {
        SCOPED_TRACE("250-character names, 256-byte blocks");
        CheckTablesReadAsTheSteps<Ramp>(250, 256);
    }
}

// The same damaged trees, and damaged counts, with the ramp a fixed-run
// record: the table reads it as its run only where the stored layout is its
// own, and every object reads as through the steps.
TEST(TolerantReadPlanTest, TablesOfDamagedTreesReadFixedRunRecordsAsTheSteps)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    {
        SCOPED_TRACE("short names, 64-byte blocks");
        CheckTablesReadAsTheSteps<RunRamp>(1, 64);
    }
    {
        SCOPED_TRACE("250-character names, 256-byte blocks");
        CheckTablesReadAsTheSteps<RunRamp>(250, 256);
    }
    {
        SCOPED_TRACE("short names, one block");
        CheckTablesReadAsTheSteps<RunRamp>(1, 0);
    }
}

namespace
{
// A fixed-run record: a flag and a byte padded to 4, a value skipped under
// option bit 1, a value, a vector (its memory image) and a rectangle (a fixed
// run of its own). Counts its reads through its questions.
struct Runner
{
    bool flag = false;
    uint8_t small = 0;
    int32_t marked = -1;
    float weight = -1;
    Vector3f where = Vector3f(-1, -1, -1);
    Rectf area = Rectf(-1, -1, -1, -1);
    static inline int s_QuestionReads = 0;
};
// Runner's fields and one more stored after them.
struct WideRunner : Runner
{
    int32_t extra = 0;
};
// A runner after a string, and a value after it.
struct NamedRunner
{
    core::string name;
    Runner record;
    int32_t after = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(Runner, "Runner")
VELTO_TRANSFER_AS_FIXED_RUN(Runner);
VELTO_STRUCT_SERIALIZE_TRAITS(WideRunner, "Runner")
VELTO_STRUCT_SERIALIZE_TRAITS(NamedRunner, "NamedRunner")

template <typename T>
void TransferValue(T& transfer, Runner& v)
{
    if constexpr (std::is_same_v<T, TolerantBinaryRead>)
        ++Runner::s_QuestionReads;
    TransferField(transfer, "flag", v.flag);
    TransferField(transfer, "small", v.small);
    TransferAlign(transfer);
    TransferField(transfer, "marked", v.marked, kMetaFlagSkippedByOption);
    TransferField(transfer, "weight", v.weight);
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "area", v.area);
}
template <typename T>
void TransferValue(T& transfer, WideRunner& v)
{
    TransferField(transfer, "flag", v.flag);
    TransferField(transfer, "small", v.small);
    TransferAlign(transfer);
    TransferField(transfer, "marked", v.marked, kMetaFlagSkippedByOption);
    TransferField(transfer, "weight", v.weight);
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "area", v.area);
    TransferField(transfer, "extra", v.extra);
}
template <typename T>
void TransferValue(T& transfer, NamedRunner& v)
{
    TransferField(transfer, "name", v.name);
    TransferField(transfer, "record", v.record);
    TransferField(transfer, "after", v.after);
}

namespace
{
template <typename TRunner>
TRunner MakeRunner(int k)
{
    TRunner value;
    value.flag = (k & 1) != 0;
    value.small = uint8_t(3 + k);
    value.marked = 10 + k;
    value.weight = 0.5f * float(k);
    value.where = Vector3f(float(k), 2, 3);
    value.area = Rectf(4, float(-k), 6, 7);
    return value;
}

std::string DescribeRunner(const Runner& v)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%d %d %d %g (%g %g %g) (%g %g %g %g)", int(v.flag), int(v.small), v.marked,
                  double(v.weight), double(v.where.x), double(v.where.y), double(v.where.z), double(v.area.x),
                  double(v.area.y), double(v.area.width), double(v.area.height));
    return text;
}

struct RunnerReads
{
    std::vector<std::string> compiled;
    std::vector<std::string> steps;
    // The compiled reader's reads of the record through its questions.
    int questionReads = 0;
};

// Objects 0..n-1 read in turn, then object n-1 again under lastOptions, by a
// reader with a kept plan and by one through the steps alone; readObject
// describes each read, and questionReads counts the record's reads through
// its questions.
template <typename TReadObject>
RunnerReads ReadRunners(const TypeTree& tree, const ByteArray& stream, const std::vector<uint64_t>& starts,
                        TransferOptions options, TransferOptions lastOptions, const int& questionReads,
                        TReadObject readObject)
{
    RunnerReads reads;
    MemoryCacheReader reader(stream);
    TolerantBinaryRead compiled;
    TolerantBinaryRead stepsOnly;
    stepsOnly.UseCompiledReads(false);
    TolerantReadPlan compiledPlan;
    TolerantReadPlan stepsPlan;
    const int objects = int(starts.size()) - 1;
    for (int pass = 0; pass <= objects; ++pass)
    {
        const int k = pass < objects ? pass : objects - 1;
        const TransferOptions passOptions = pass < objects ? options : lastOptions;
        const uint64_t start = starts[size_t(k)];
        const uint64_t length = starts[size_t(k) + 1] - start;
        for (TolerantBinaryRead* transfer : {&compiled, &stepsOnly})
        {
            ScopedLogCapture log;
            const int before = questionReads;
            transfer
                ->Init(tree.Root(), int64_t(start), int64_t(length), passOptions, kMemDefault,
                       transfer == &compiled ? &compiledPlan : &stepsPlan)
                .MoveToRange(reader, start, length);
            const std::string read = readObject(*transfer) + (transfer->HasFailed() ? " failed" : "");
            transfer->GetCursor().FinishRange();
            if (transfer == &compiled)
            {
                reads.compiled.push_back(read);
                reads.questionReads += questionReads - before;
            }
            else
            {
                reads.steps.push_back(read);
            }
        }
    }
    compiled.GetCursor().Finish();
    stepsOnly.GetCursor().Finish();
    return reads;
}

std::string ReadRunner(TolerantBinaryRead& transfer)
{
    Runner value;
    TransferField(transfer, "Base", value);
    return DescribeRunner(value);
}

constexpr int kRunnerObjects = 5;

// kRunnerObjects runners one after another, built from TRunner, with the
// stored tree of the first; what each read as a Runner must give.
template <typename TRunner>
std::vector<std::string> StoreRunners(ByteArray& stream, TypeTree& tree, std::vector<uint64_t>& starts)
{
    std::vector<std::string> written;
    starts = {0};
    for (int k = 0; k < kRunnerObjects; ++k)
    {
        TRunner value = MakeRunner<TRunner>(k);
        AppendStored(value, stream, k == 0 ? &tree : nullptr);
        starts.push_back(stream.size());
        written.push_back(DescribeRunner(value));
    }
    written.push_back(written.back());
    return written;
}
} // namespace

// A fixed-run record whose stored layout is its own is read from the table
// as its run (through its questions only while the plan learns them), as the
// root and as a field after a string, with the values written. Under other
// options than the ones the table compared it under, or in the other byte
// order, it is read through its questions, as the steps read it.
TEST(TolerantReadPlanTest, AFixedRunRecordStoredInItsOwnLayoutIsReadAsItsRun)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ByteArray stream;
    TypeTree tree;
    std::vector<uint64_t> starts;
    const std::vector<std::string> written = StoreRunners<Runner>(stream, tree, starts);

    RunnerReads reads =
        ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferNoOptions, Runner::s_QuestionReads, ReadRunner);
    EXPECT_EQ(reads.compiled, written);
    EXPECT_EQ(reads.steps, written);
    // Two objects teach the plan; the four after them take the run.
    EXPECT_EQ(reads.questionReads, 2);
    {
        TolerantReadPlan plan;
        TolerantBinaryRead transfer;
        MemoryCacheReader reader(stream);
        for (int k = 0; k < 3; ++k)
        {
            transfer.Init(tree.Root(), 0, int64_t(starts[1]), kTransferNoOptions, kMemDefault, &plan)
                .MoveToRange(reader, 0, starts[1]);
            ReadRunner(transfer);
            transfer.GetCursor().FinishRange();
        }
        transfer.GetCursor().Finish();
        EXPECT_EQ(plan.GetCompiledRunCount(), 2u) << "the root, and the rectangle in it";
    }

    // Option bit 1 leaves "marked" out of the questions: the run, compared
    // with it, is not taken, and the value keeps what it held.
    reads = ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferSkipMarkedFields, Runner::s_QuestionReads,
                        ReadRunner);
    EXPECT_EQ(reads.compiled, reads.steps);
    EXPECT_EQ(reads.compiled.back(), "0 7 -1 2 (4 2 3) (4 -4 6 7)");
    EXPECT_EQ(reads.questionReads, 3);

    // The other byte order: read through the frames, the values written.
    ByteArray swapped;
    for (int k = 0; k < kRunnerObjects; ++k)
    {
        ByteArray object;
        for (uint64_t at = starts[size_t(k)]; at < starts[size_t(k) + 1]; ++at)
            object.PushBack(stream[size_t(at)]);
        for (uint8_t byte : SwapByTree(tree, object))
            swapped.PushBack(byte);
    }
    reads = ReadRunners(tree, swapped, starts, kTransferSwapEndianess, kTransferSwapEndianess, Runner::s_QuestionReads,
                        ReadRunner);
    EXPECT_EQ(reads.compiled, written);
    EXPECT_EQ(reads.steps, written);
    EXPECT_EQ(reads.questionReads, kRunnerObjects + 1);

    // After a string: in the run that the string's end starts.
    ByteArray named;
    TypeTree namedTree;
    std::vector<uint64_t> namedStarts = {0};
    std::vector<std::string> namedWritten;
    for (int k = 0; k < kRunnerObjects; ++k)
    {
        NamedRunner value;
        value.name = std::string(size_t(k) + 1, 'n').c_str();
        value.record = MakeRunner<Runner>(k);
        value.after = 100 + k;
        AppendStored(value, named, k == 0 ? &namedTree : nullptr);
        namedStarts.push_back(named.size());
        namedWritten.push_back(DescribeRunner(value.record) + " " + std::to_string(value.after));
    }
    namedWritten.push_back(namedWritten.back());
    reads = ReadRunners(namedTree, named, namedStarts, kTransferNoOptions, kTransferNoOptions, Runner::s_QuestionReads,
                        [](TolerantBinaryRead& transfer)
                        {
                            NamedRunner value;
                            TransferField(transfer, "Base", value);
                            return DescribeRunner(value.record) + " " + std::to_string(value.after);
                        });
    EXPECT_EQ(reads.compiled, namedWritten);
    EXPECT_EQ(reads.steps, namedWritten);
    EXPECT_EQ(reads.questionReads, 2);
}

namespace
{
// A record that pads before its first field, which a stored tree does not
// mark, after a byte that it does not pad after either.
struct PadFirst
{
    int32_t a = -1;
    int32_t b = -1;
    static inline int s_QuestionReads = 0;
};
struct AfterByte
{
    uint8_t lead = 0;
    PadFirst record;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(PadFirst, "PadFirst")
VELTO_TRANSFER_AS_FIXED_RUN(PadFirst);
VELTO_STRUCT_SERIALIZE_TRAITS(AfterByte, "AfterByte")

template <typename T>
void TransferValue(T& transfer, PadFirst& v)
{
    if constexpr (std::is_same_v<T, TolerantBinaryRead>)
        ++PadFirst::s_QuestionReads;
    TransferAlign(transfer);
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}
template <typename T>
void TransferValue(T& transfer, AfterByte& v)
{
    TransferField(transfer, "lead", v.lead);
    TransferField(transfer, "record", v.record);
}

// Stored layouts that differ from the record's own in one thing: the table
// reads the record through its questions, as the steps read it, never as its
// run (which would read its values where the record puts them instead).
TEST(TolerantReadPlanTest, ANearMatchOfAFixedRunRecordIsReadThroughItsQuestions)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    struct NearMatch
    {
        const char* what;
        const char* entry; // the entry changed; null: none
        int32_t size;      // its byte size; 0: kept
        bool flipAlign;    // its padding after it flipped
    };
    const NearMatch kNearMatches[] = {
        {"a byte stored in two bytes", "small", 2, false},   {"a value stored in eight bytes", "weight", 8, false},
        {"padding after the flag", "flag", 0, true},         {"no padding after the byte", "small", 0, true},
        {"padding after the last value", "height", 0, true}, {"padding after the rectangle", "area", 0, true},
    };
    for (const NearMatch& nearMatch : kNearMatches)
    {
        SCOPED_TRACE(nearMatch.what);
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts;
        StoreRunners<Runner>(stream, tree, starts);
        bool changed = false;
        for (uint32_t i = 0; i < tree.EntryCount(); ++i)
        {
            const TypeTreeIterator entry(&tree, i);
            if (std::strcmp(entry.FieldName(), nearMatch.entry) != 0)
                continue;
            if (nearMatch.size != 0)
                tree.GetEntry(i).m_ByteSize = nearMatch.size;
            if (nearMatch.flipAlign)
                tree.GetEntry(i).m_MetaFlag ^= kMetaFlagAlignAfter;
            changed = true;
        }
        ASSERT_TRUE(changed);
        const RunnerReads reads = ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferNoOptions,
                                              Runner::s_QuestionReads, ReadRunner);
        EXPECT_EQ(reads.compiled, reads.steps);
        EXPECT_EQ(reads.questionReads, kRunnerObjects + 1);
    }
    {
        SCOPED_TRACE("a field stored after the record's");
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts;
        const std::vector<std::string> written = StoreRunners<WideRunner>(stream, tree, starts);
        const RunnerReads reads = ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferNoOptions,
                                              Runner::s_QuestionReads, ReadRunner);
        EXPECT_EQ(reads.compiled, written);
        EXPECT_EQ(reads.steps, written);
        EXPECT_EQ(reads.questionReads, kRunnerObjects + 1);
    }
    {
        // Stored one byte past a multiple of 4, where the record's leading
        // padding puts its values three bytes later than the tree does.
        SCOPED_TRACE("a record whose padding depends on where it starts");
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts = {0};
        for (int k = 0; k < kRunnerObjects; ++k)
        {
            AfterByte value;
            value.lead = uint8_t(k);
            value.record.a = 10 + k;
            value.record.b = 20 + k;
            AppendStored(value, stream, k == 0 ? &tree : nullptr);
            starts.push_back(stream.size());
        }
        const RunnerReads reads =
            ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferNoOptions, PadFirst::s_QuestionReads,
                        [](TolerantBinaryRead& transfer)
                        {
                            AfterByte value;
                            TransferField(transfer, "Base", value);
                            return std::to_string(value.lead) + " " + std::to_string(value.record.a) + " " +
                                   std::to_string(value.record.b);
                        });
        EXPECT_EQ(reads.compiled, reads.steps);
        EXPECT_EQ(reads.questionReads, kRunnerObjects + 1);
    }
}

namespace
{
// Asks the ramp before the level, which is stored before it.
struct RampedOutOfOrder
{
    core::string name;
    Ramp ramp;
    int32_t level = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(RampedOutOfOrder, "Ramped")

template <typename T>
void TransferValue(T& transfer, RampedOutOfOrder& v)
{
    TransferField(transfer, "name", v.name);
    TransferField(transfer, "ramp", v.ramp);
    TransferField(transfer, "level", v.level);
}

// A field asked after one stored behind it is looked up past every field
// stored after the one found last: where one of those has a damaged count,
// the lookup fails the read, and the table fails it there too instead of
// reading the field from its place.
TEST(TolerantReadPlanTest, AFieldAskedAfterOneStoredBehindItFailsWhereTheStepsFailIt)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    constexpr int kObjects = 4;
    ByteArray sound;
    TypeTree tree;
    uint64_t starts[kObjects + 1] = {};
    for (int k = 0; k < kObjects; ++k)
    {
        Ramped stored = MakeRamped(k, 1);
        AppendStored(stored, sound, k == 0 ? &tree : nullptr);
        starts[k + 1] = sound.size();
    }
    auto read = [](TolerantBinaryRead& transfer)
    {
        RampedOutOfOrder value;
        TransferField(transfer, "Base", value);
        return std::string(value.name.c_str()) + " mode=" + std::to_string(value.ramp.mode) +
               " level=" + std::to_string(value.level);
    };
    for (int32_t count : {1, -1, 0x7fffffff})
    {
        ByteArray stream = sound;
        for (int k = 2; k < kObjects; ++k)
        {
            // The values' count: after the name (4 bytes and its characters
            // padded to 4), "level", "enabled" padded to 4 and the ramp.
            const uint64_t at = starts[k] + 4 + ((uint64_t(k) + 1 + 3) & ~uint64_t(3)) + 4 + 4 + 35;
            int32_t stored = 0;
            std::memcpy(&stored, stream.data() + at, sizeof(stored));
            ASSERT_EQ(stored, k + 1) << "the fixture's count lies at " << at;
            std::memcpy(stream.data() + at, &count, sizeof(count));
        }
        int fromTable = 0;
        CompareTableAndStepReads(tree, stream, starts, kObjects, 0, "count " + std::to_string(count), &fromTable, read);
        EXPECT_GE(fromTable, kObjects) << "the objects begin on the table";
    }
}

namespace
{
// A fixed-run record without padding, whose arrays' elements are of a fixed
// stored size; the same fields stored with one more after them; and the
// fields of it and of PadFirst without the fixed-run mark, read through
// their questions: the reads the runs must give.
struct RunCell
{
    int32_t id = -1;
    float weight = -1;
    Vector3f where = Vector3f(-1, -1, -1);
    Rectf area = Rectf(-1, -1, -1, -1);
    static inline int s_QuestionReads = 0;
};
struct WideRunCell : RunCell
{
    int32_t extra = 0;
};
struct PlainRunCell : RunCell
{
};
struct PlainPadFirst : PadFirst
{
};
template <typename TElement>
struct ListOf
{
    uint8_t lead = 0;
    dynamic_array<TElement> list;
    int32_t after = -1;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(RunCell, "Cell")
VELTO_TRANSFER_AS_FIXED_RUN(RunCell);
VELTO_STRUCT_SERIALIZE_TRAITS(WideRunCell, "Cell")
VELTO_STRUCT_SERIALIZE_TRAITS(PlainRunCell, "Cell")
VELTO_STRUCT_SERIALIZE_TRAITS(PlainPadFirst, "PadFirst")
VELTO_STRUCT_SERIALIZE_TRAITS(ListOf<RunCell>, "List")
VELTO_STRUCT_SERIALIZE_TRAITS(ListOf<PlainRunCell>, "List")
VELTO_STRUCT_SERIALIZE_TRAITS(ListOf<WideRunCell>, "List")
VELTO_STRUCT_SERIALIZE_TRAITS(ListOf<PadFirst>, "List")
VELTO_STRUCT_SERIALIZE_TRAITS(ListOf<PlainPadFirst>, "List")

template <typename T, typename TCell>
void TransferCell(T& transfer, TCell& v)
{
    TransferField(transfer, "id", v.id);
    TransferField(transfer, "weight", v.weight);
    TransferField(transfer, "where", v.where);
    TransferField(transfer, "area", v.area);
}
template <typename T>
void TransferValue(T& transfer, RunCell& v)
{
    if constexpr (std::is_same_v<T, TolerantBinaryRead>)
        ++RunCell::s_QuestionReads;
    TransferCell(transfer, v);
}
template <typename T>
void TransferValue(T& transfer, PlainRunCell& v)
{
    TransferCell(transfer, v);
}
template <typename T>
void TransferValue(T& transfer, WideRunCell& v)
{
    TransferCell(transfer, v);
    TransferField(transfer, "extra", v.extra);
}
template <typename T>
void TransferValue(T& transfer, PlainPadFirst& v)
{
    TransferAlign(transfer);
    TransferField(transfer, "a", v.a);
    TransferField(transfer, "b", v.b);
}
// A lead byte, not padded after: the list lies off the alignment.
template <typename T, typename TElement>
void TransferValue(T& transfer, ListOf<TElement>& v)
{
    TransferField(transfer, "lead", v.lead);
    TransferField(transfer, "list", v.list);
    TransferField(transfer, "after", v.after);
}

namespace
{
std::string DescribeElement(const RunCell& v)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%d %g (%g %g %g) (%g %g %g %g)", v.id, double(v.weight), double(v.where.x),
                  double(v.where.y), double(v.where.z), double(v.area.x), double(v.area.y), double(v.area.width),
                  double(v.area.height));
    return text;
}
std::string DescribeElement(const PadFirst& v)
{
    return std::to_string(v.a) + "," + std::to_string(v.b);
}

template <typename TElement>
std::string ReadList(TolerantBinaryRead& transfer)
{
    ListOf<TElement> value;
    TransferField(transfer, "Base", value);
    std::string text = std::to_string(value.lead) + ":";
    for (size_t i = 0; i < value.list.size(); ++i)
        text += " [" + DescribeElement(value.list[i]) + "]";
    return text + " " + std::to_string(value.after);
}

// Objects whose lists hold 1 to 3 elements of TStored.
template <typename TStored>
void StoreLists(ByteArray& stream, TypeTree& tree, std::vector<uint64_t>& starts)
{
    starts = {0};
    for (int k = 0; k < kRunnerObjects; ++k)
    {
        ListOf<TStored> value;
        value.lead = uint8_t(k);
        for (int i = 0; i <= k % 3; ++i)
        {
            TStored element;
            if constexpr (std::is_base_of_v<PadFirst, TStored>)
            {
                element.a = 10 * k + i;
                element.b = -i;
            }
            else
            {
                element.id = 10 * k + i;
                element.weight = 0.5f * float(i);
                element.where = Vector3f(float(k), 2, 3);
                element.area = Rectf(4, float(-i), 6, 7);
            }
            value.list.PushBack(element);
        }
        value.after = 100 + k;
        AppendStored(value, stream, k == 0 ? &tree : nullptr);
        starts.push_back(stream.size());
    }
}
} // namespace

// The elements of an array of fixed-run records whose stored layout is their
// own are read as their runs, with the values written; a stored layout that
// differs in one thing, or a record whose padding depends on where it
// starts stored off the alignment, is read through the questions, as the
// same fields without the mark read it.
TEST(TolerantReadPlanTest, ArrayElementsAreReadAsRunsOnlyWhereTheStoredLayoutIsTheirOwn)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // The runs' reads against the plain ones (both with a kept plan and
    // through the steps alone), and the runs' reads through questions.
    auto readBoth = [](const TypeTree& tree, const ByteArray& stream, const std::vector<uint64_t>& starts, auto readRun,
                       auto readPlain, int& questionReads)
    {
        const int before = questionReads;
        const RunnerReads runs =
            ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferNoOptions, questionReads, readRun);
        const int reads = questionReads - before;
        const RunnerReads plain =
            ReadRunners(tree, stream, starts, kTransferNoOptions, kTransferNoOptions, questionReads, readPlain);
        EXPECT_EQ(runs.compiled, plain.compiled);
        EXPECT_EQ(runs.steps, plain.steps);
        return std::make_pair(runs.compiled, reads);
    };
    {
        SCOPED_TRACE("the record's own layout");
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts;
        StoreLists<RunCell>(stream, tree, starts);
        const auto [read, questionReads] =
            readBoth(tree, stream, starts, ReadList<RunCell>, ReadList<PlainRunCell>, RunCell::s_QuestionReads);
        EXPECT_EQ(read[1], "1: [10 0 (1 2 3) (4 0 6 7)] [11 0.5 (1 2 3) (4 -1 6 7)] 101");
        EXPECT_EQ(questionReads, 0);
    }
    const struct
    {
        const char* what;
        const char* entry;
        int32_t size;
        bool flipAlign;
    } kNearMatches[] = {
        {"a value stored in eight bytes", "id", 8, false},
        {"padding after the first value", "id", 0, true},
        {"padding after the last value", "height", 0, true},
    };
    for (const auto& nearMatch : kNearMatches)
    {
        SCOPED_TRACE(nearMatch.what);
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts;
        StoreLists<RunCell>(stream, tree, starts);
        for (uint32_t i = 0; i < tree.EntryCount(); ++i)
        {
            if (std::strcmp(TypeTreeIterator(&tree, i).FieldName(), nearMatch.entry) != 0)
                continue;
            if (nearMatch.size != 0)
                tree.GetEntry(i).m_ByteSize = nearMatch.size;
            if (nearMatch.flipAlign)
                tree.GetEntry(i).m_MetaFlag ^= kMetaFlagAlignAfter;
        }
        const int questionReads =
            readBoth(tree, stream, starts, ReadList<RunCell>, ReadList<PlainRunCell>, RunCell::s_QuestionReads).second;
        EXPECT_GT(questionReads, 0);
    }
    {
        SCOPED_TRACE("a field stored after the record's");
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts;
        StoreLists<WideRunCell>(stream, tree, starts);
        const int questionReads =
            readBoth(tree, stream, starts, ReadList<RunCell>, ReadList<PlainRunCell>, RunCell::s_QuestionReads).second;
        EXPECT_GT(questionReads, 0);
    }
    {
        SCOPED_TRACE("a record whose padding depends on where it starts");
        ByteArray stream;
        TypeTree tree;
        std::vector<uint64_t> starts;
        StoreLists<PadFirst>(stream, tree, starts);
        const int questionReads =
            readBoth(tree, stream, starts, ReadList<PadFirst>, ReadList<PlainPadFirst>, PadFirst::s_QuestionReads)
                .second;
        EXPECT_GT(questionReads, 0);
    }
}
