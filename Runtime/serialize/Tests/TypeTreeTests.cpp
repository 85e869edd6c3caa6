/*
 * Checks how TypeTree stores, walks, compares and loads the description of a serialized type, kept
 * as a depth-first list of entries with levels plus a buffer of names. Sample trees are built by
 * hand through AddChild() and the name setters, then used directly, written to bytes by
 * FlatForm(), or matched against node streams made by NestedWriter. Those bytes go through Read(),
 * ReadFlatForm() or ReadNestedForm(), and the tests look at the result, the cursor, the entries
 * and the captured log. Many expectations use fixed entry positions and string offsets, so the
 * order in which fields and names are added matters throughout.
 */
#include "Runtime/serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Compared as a whole with the captured error, so the text must match what the reader logs
// character for character.
const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

// Appends a child with the given names and byte size and returns it.
TypeTreeIterator AddField(TypeTree& tree, const TypeTreeIterator& parent, const char* name, const char* type,
                          int32_t byteSize)
{
    // The entry is reached again through the iterator after both names are set, and the iterator
    // is returned so that callers can hang further children on it, as BuildSample() does with
    // m_Pos.
    TypeTreeIterator child = tree.AddChild(parent);
    tree.SetFieldName(child, name);
    tree.SetTypeName(child, type);
    tree.GetEntry(child).m_ByteSize = byteSize;
    return child;
}

// Base { m_Pos: Vector3f { x, y, z }, m_Flag: bool, m_Name: string { Array { size, data } } }
void BuildSample(TypeTree& tree)
{
    const TypeTreeIterator root = tree.Root();
    tree.SetFieldName(root, "Base");
    tree.SetTypeName(root, "MyComponent");
    // Fields are added depth first, a subtree before its next sibling, which fixes the positions
    // that other tests use as plain numbers: 0 root, 1 m_Pos, 2 to 4 x, y and z, 5 m_Flag, 6
    // m_Name, 7 Array, 8 size, 9 data. Adding or moving a field here shifts those numbers.
    const TypeTreeIterator pos = AddField(tree, root, "m_Pos", "Vector3f", 12);
    AddField(tree, pos, "x", "float", 4);
    AddField(tree, pos, "y", "float", 4);
    AddField(tree, pos, "z", "float", 4);
    AddField(tree, root, "m_Flag", "bool", 1);
    // Entry 5 is m_Flag, the one just added. It is the sample's only entry with the align flag, so
    // the AlignFlag comparison case can set the flag on entry 2 and get a real difference.
    tree.GetEntry(5).m_MetaFlag = kTypeTreeAlignBytesFlag;
    const TypeTreeIterator name = AddField(tree, root, "m_Name", "string", -1);
    const TypeTreeIterator array = AddField(tree, name, "Array", "Array", -1);
    tree.GetEntry(array).m_IsArray = 1;
    AddField(tree, array, "size", "int", 4);
    AddField(tree, array, "data", "char", 1);
    // Numbers the entries 0 to 9 by position, which gives the m_Index bytes distinct values, so a
    // round trip that dropped or mixed them up would show.
    for (uint32_t i = 0; i < tree.EntryCount(); ++i)
        tree.GetEntry(i).m_Index = static_cast<int32_t>(i);
}

// The flat stored form of a tree, optionally in the other byte order.
std::vector<uint8_t> FlatForm(const TypeTree& tree, bool swap)
{
    // The swap is done on the value before its bytes are taken, so the output is the reverse of
    // the host's order whatever that order is.
    auto put32 = [&](std::vector<uint8_t>& out, uint32_t value)
    {
        if (swap)
            value = __builtin_bswap32(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + 4);
    };
    std::vector<uint8_t> out;
    // The form opens with two 32-bit counts, entries then string bytes, which makes the 8-byte
    // header that EntryField() skips.
    put32(out, tree.EntryCount());
    put32(out, static_cast<uint32_t>(tree.Strings().size()));
    for (const TypeTreeEntry& entry : tree.Entries())
    {
        // Written field by field so that each value can be swapped by its own width: 2 bytes of
        // version, two single bytes that need no swap, then five 32-bit values. That is 24 bytes
        // an entry, so the sample's ten entries take 240 bytes after the header.
        uint16_t version = static_cast<uint16_t>(entry.m_Version);
        if (swap)
            version = __builtin_bswap16(version);
        out.insert(out.end(), reinterpret_cast<uint8_t*>(&version), reinterpret_cast<uint8_t*>(&version) + 2);
        out.push_back(entry.m_Level);
        out.push_back(entry.m_IsArray);
        put32(out, entry.m_TypeStrOffset);
        put32(out, entry.m_NameStrOffset);
        put32(out, static_cast<uint32_t>(entry.m_ByteSize));
        put32(out, static_cast<uint32_t>(entry.m_Index));
        put32(out, entry.m_MetaFlag);
    }
    // The names go last and unswapped, so the last byte of the form is the terminator of the last
    // stored name. The damage cases that drop or overwrite the final byte depend on this.
    out.insert(out.end(), tree.Strings().begin(), tree.Strings().end());
    return out;
}

// Writes nested-form nodes for a given format version.
struct NestedWriter
{
    explicit NestedWriter(int32_t formatVersion, bool swapped = false)
        : version(formatVersion)
        , swap(swapped)
    {
    }

    // The version decides which integers Node() writes and has to be the same one given to
    // ReadNested(). Otherwise the reader would take later bytes for the wrong fields.
    int32_t version;
    bool swap;
    std::vector<uint8_t> bytes;

    // The + 1 copies the terminating zero too, since names in this form carry no length.
    void Name(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    void Int(int32_t value)
    {
        uint32_t raw = static_cast<uint32_t>(value);
        if (swap)
            raw = __builtin_bswap32(raw);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&raw);
        bytes.insert(bytes.end(), p, p + 4);
    }
    // Everything of a node up to and including its child count.
    void Node(const char* type, const char* name, int32_t byteSize, int32_t index, int32_t isArray, int32_t nodeVersion,
              uint32_t metaFlags, int32_t childCount)
    {
        // Children are not written here: the caller follows with exactly childCount nodes, each
        // with its own subtree, in depth-first order. After the two names, version 9 has six
        // integers (24 bytes), version 2 has seven (28 bytes) and version 3 has four (16 bytes).
        Name(type);
        Name(name);
        Int(byteSize);
        // Version 2 carries an additional integer that the tree does not keep. The odd value makes
        // a reader that fails to skip it show up as a wrong m_Index.
        if (version == 2)
            Int(0x7777);
        if (version != 3)
            Int(index);
        Int(isArray);
        Int(nodeVersion);
        if (version != 3)
            Int(static_cast<int32_t>(metaFlags));
        Int(childCount);
    }
};

bool ReadNested(TypeTree& tree, const std::vector<uint8_t>& bytes, int32_t version, bool swap = false,
                const uint8_t** endOut = nullptr)
{
    // ReadNestedForm() moves this cursor, so its value after the call tells how far the read got.
    // It is handed out whether or not the read succeeded.
    const uint8_t* cursor = bytes.data();
    const bool ok = tree.ReadNestedForm(cursor, bytes.data() + bytes.size(), version, swap);
    if (endOut != nullptr)
        *endOut = cursor;
    return ok;
}
} // namespace

TEST(TypeTreeTest, NamesAreCommonReferencesOrStoredOnce)
{
    // The start-up index finds common names by content.
    ASSERT_NE(CommonStringIndexInstance(), nullptr);
    TypeTree tree;
    const TypeTreeIterator root = tree.Root();
    const std::string intText = "int"; // equal text outside the table
    tree.SetTypeName(root, intText.c_str());
    // The high bit marks a reference into the common name table and the other bits give the
    // position there: 0xDE is 222 for "int". Without the high bit the value is an offset into the
    // tree's own buffer.
    EXPECT_EQ(tree.GetEntry(0).m_TypeStrOffset, 0x800000DEu);
    tree.SetTypeName(root, "Type*");
    EXPECT_EQ(tree.GetEntry(0).m_TypeStrOffset, 0x8000041Bu);
    tree.SetFieldName(root, "");
    EXPECT_EQ(tree.GetEntry(0).m_NameStrOffset, 0x80000421u);
    // Three names have been set so far, all common ones, so nothing may have been added to the
    // tree's own buffer.
    EXPECT_TRUE(tree.Strings().empty());

    tree.SetFieldName(root, "m_Speed");
    TypeTreeIterator child = tree.AddChild(root);
    tree.SetFieldName(child, "m_Other");
    tree.SetTypeName(child, "m_Speed");
    // "m_Speed" takes 8 bytes with its terminator, so "m_Other" lands at 8 and the buffer ends at
    // 16. The second use of "m_Speed", now as a type name on another entry, refers back to 0,
    // which shows that type and field names share one buffer.
    EXPECT_EQ(tree.GetEntry(0).m_NameStrOffset, 0u);
    EXPECT_EQ(tree.GetEntry(1).m_TypeStrOffset, 0u);
    EXPECT_EQ(tree.GetEntry(1).m_NameStrOffset, 8u);
    EXPECT_EQ(tree.Strings().size(), 16u);
    EXPECT_STREQ(child.TypeName(), "m_Speed");
    EXPECT_STREQ(child.FieldName(), "m_Other");
    // Compares pointers, not text: the name must come straight from the table. 1051 is the 0x41B
    // seen above for "Type*".
    EXPECT_EQ(root.TypeName(), CommonTypeStrings + 1051); // common names resolve by position
}

TEST(TypeTreeTest, NewTreeAndWalking)
{
    TypeTree fresh;
    // A new tree already has its root entry, so callers can name the root without adding it first.
    ASSERT_EQ(fresh.EntryCount(), 1u);
    const TypeTreeEntry& rootEntry = fresh.GetEntry(0);
    EXPECT_EQ(rootEntry.m_Version, 1);
    EXPECT_EQ(rootEntry.m_ByteSize, -1);
    EXPECT_EQ(rootEntry.m_Index, -1);
    EXPECT_TRUE(fresh.Root().FirstChild().IsNull());
    EXPECT_TRUE(fresh.Root().Parent().IsNull());
    EXPECT_TRUE(fresh.Root().NextSibling().IsNull());

    TypeTree tree;
    BuildSample(tree);
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator pos = root.FirstChild();
    EXPECT_STREQ(pos.FieldName(), "m_Pos");
    EXPECT_STREQ(pos.NextSibling().FieldName(), "m_Flag"); // skips x, y, z
    EXPECT_STREQ(pos.FirstChild().LastSibling().FieldName(), "z");
    EXPECT_TRUE(pos.FirstChild().LastSibling().NextSibling().IsNull()); // ends at a smaller level
    EXPECT_STREQ(pos.LastSibling().FieldName(), "m_Name");
    EXPECT_EQ(pos.FirstChild().NextSibling().Parent(), pos);
    EXPECT_EQ(pos.Parent(), root);

    EXPECT_STREQ(root.FindByPath("m_Name.Array.data").TypeName(), "char");
    EXPECT_STREQ(root.FindByPath("m_Pos.y").FieldName(), "y");
    EXPECT_TRUE(root.FindByPath("m_Name.Array.dat").IsNull()); // a prefix does not match
    EXPECT_TRUE(root.FindByPath("m_Name.Array.count").IsNull());
    EXPECT_TRUE(root.FindByPath("m_Nam").IsNull());
    EXPECT_TRUE(root.FindByPath("m_Pos.").IsNull()); // an empty segment matches only an empty name

    // No byte offset has been stored yet, and -1 is the answer for that.
    EXPECT_EQ(pos.ByteOffset(), -1);
    // Storing an offset for entry 5 grows the list just far enough to hold it, to 6 values, with
    // -1 filled in for entries 0 to 4. Entry 7 lies past the end of the list and still reads as
    // -1, so the list may be shorter than the entry count.
    tree.SetByteOffset(TypeTreeIterator(&tree, 5), 40);
    ASSERT_EQ(tree.ByteOffsets().size(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(tree.ByteOffsets()[i], -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 5).ByteOffset(), 40);
    EXPECT_EQ(TypeTreeIterator(&tree, 7).ByteOffset(), -1);

    TypeTree copy;
    copy = tree;
    EXPECT_EQ(copy.EntryCount(), tree.EntryCount());
    EXPECT_EQ(copy.ByteOffsets().size(), 6u);
    EXPECT_TRUE(TypeTreeEntriesEqual(copy.Root(), tree.Root()));
    // Reset() goes back to the state of a new tree, one root entry and no names or byte offsets,
    // not to an empty one. Only a flat form with a zero count gives a tree with no entries.
    copy.Reset();
    EXPECT_EQ(copy.EntryCount(), 1u);
    EXPECT_TRUE(copy.Strings().empty());
    EXPECT_TRUE(copy.ByteOffsets().empty());
}

// Each case misuses the tree or an iterator once: the call reports it, a read
// gives the empty answer and the tree stays as it was.
TEST(TypeTreeTest, MisusedIteratorsAndUnbalancedNameIndexCallsAreReported)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so a case can work only
        // on the tree it is given and on what it creates itself.
        void (*misuse)(TypeTree& tree);
        const char* message;
    };
    const Case cases[] = {
        {"child of another tree's entry",
         [](TypeTree& tree)
         {
             // The other tree's root has index 0, which is a valid index in this tree as well. An
             // index check alone would accept it, so the owner of the iterator has to be compared
             // too.
             TypeTree other;
             EXPECT_TRUE(tree.AddChild(other.Root()).IsNull());
         },
         "TypeTree::AddChild(): the parent is not an entry of this tree"},
        {"child of an entry past the end",
         [](TypeTree& tree) { EXPECT_TRUE(tree.AddChild(TypeTreeIterator(&tree, 40)).IsNull()); },
         "TypeTree::AddChild(): the parent is not an entry of this tree"},
        {"names of a path that is not there",
         [](TypeTree& tree) { EXPECT_STREQ(tree.Root().FindByPath("m_Missing").FieldName(), ""); },
         "TypeTreeIterator::Entry(): null iterator"},
        {"entry past the end",
         [](TypeTree& tree)
         {
             // The reference must still be readable although no entry 40 exists. It shows the
             // values of a blank entry, byte size -1 and level 0.
             const TypeTreeEntry& entry = TypeTreeIterator(&tree, 40).Entry();
             EXPECT_EQ(entry.m_ByteSize, -1);
             EXPECT_EQ(entry.m_Level, 0);
         },
         "TypeTreeIterator::Entry(): index 40 out of range (10 entries)"},
        {"name index closed without a fill",
         [](TypeTree& tree)
         {
             // The unmatched close must not upset the fill that follows: a normal open, rename and
             // close still works and adds no second message to the log.
             tree.EndNameIndex();
             tree.BeginNameIndex();
             tree.SetFieldName(TypeTreeIterator(&tree, 1), "m_Renamed");
             tree.EndNameIndex();
             EXPECT_STREQ(tree.Root().FirstChild().FieldName(), "m_Renamed");
         },
         "TypeTree::EndNameIndex(): no fill is open"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeTree tree;
        BuildSample(tree);
        // Opened after the sample is built, so that just the messages of the misuse are captured.
        // The comparison below takes the whole list, so a second report of the same mistake fails
        // the test too.
        ScopedLogCapture log;
        c.misuse(tree);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(tree.EntryCount(), 10u);
    }
}

// Appends an entry at the given level whatever the entry before it.
void AppendAtLevel(TypeTree& tree, int level)
{
    // AddField() gives the entry the proper level for a child of the root, and the level is then
    // overwritten. This is how a layout that AddChild() would not produce gets into the tree.
    TypeTreeIterator added = AddField(tree, tree.Root(), "m_Hidden", "int", 4);
    tree.GetEntry(added).m_Level = static_cast<uint8_t>(level);
}

struct CompareCase
{
    // Also becomes part of the generated test name, where GoogleTest accepts letters and digits
    // but no spaces, and it must be unique in the table.
    const char* name;
    void (*change)(TypeTree& tree);
    bool equal;
};

// The cases edit the sample by position: 2 is x, 3 is y, 4 is z and 9 is data. Index, array byte
// and the other meta flag bits do not count as layout, while version, byte size, names, the align
// flag and the nesting do. A new field in TypeTreeEntry that affects the layout needs a case here.
const CompareCase kCompareCases[] = {
    {"Identical", [](TypeTree&) {}, true},
    {"Index", [](TypeTree& t) { t.GetEntry(2).m_Index = 99; }, true},
    {"OtherMetaFlag", [](TypeTree& t) { t.GetEntry(2).m_MetaFlag |= 0x1 | 0x8000 | 0x200000; }, true},
    {"IsArrayByte", [](TypeTree& t) { t.GetEntry(3).m_IsArray = 1; }, true},
    {"AlignFlag", [](TypeTree& t) { t.GetEntry(2).m_MetaFlag |= kTypeTreeAlignBytesFlag; }, false},
    {"Version", [](TypeTree& t) { t.GetEntry(4).m_Version = 2; }, false},
    {"ByteSize", [](TypeTree& t) { t.GetEntry(4).m_ByteSize = 8; }, false},
    {"FieldName", [](TypeTree& t) { t.SetFieldName(TypeTreeIterator(&t, 3), "w"); }, false},
    {"TypeName", [](TypeTree& t) { t.SetTypeName(TypeTreeIterator(&t, 3), "double"); }, false},
    {"ExtraChild", [](TypeTree& t) { AddField(t, TypeTreeIterator(&t, 9), "m_Tail", "int", 4); }, false},
    {"ChildMovedToTheParent", [](TypeTree& t) { t.GetEntry(4).m_Level = 1; }, false}, // z a field of the root
    // Entries no walk from the root reaches: past the root's own entries, or
    // two levels below the entry before them, as only a damaged file holds.
    {"EntryAfterTheRootsOwn", [](TypeTree& t) { AppendAtLevel(t, 0); }, true},
    {"EntryTwoLevelsDeeper", [](TypeTree& t) { AppendAtLevel(t, t.GetEntry(9).m_Level + 2); }, true},
};

class TypeTreeCompareTest : public testing::TestWithParam<CompareCase>
{
};

TEST_P(TypeTreeCompareTest, ComparesTheStoredLayout)
{
    TypeTree a;
    TypeTree b;
    BuildSample(a);
    BuildSample(b);
    GetParam().change(b);
    // Asked in both directions because the change is made to b alone. With an additional child,
    // for example, one call meets it on the right side and the other on the left.
    EXPECT_EQ(TypeTreeEntriesEqual(a.Root(), b.Root()), GetParam().equal);
    EXPECT_EQ(TypeTreeEntriesEqual(b.Root(), a.Root()), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(TypeTree, TypeTreeCompareTest, testing::ValuesIn(kCompareCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TypeTreeTest, CommonAndOwnCopiesOfANameCompareEqual)
{
    TypeTree a;
    TypeTree b;
    BuildSample(a);
    BuildSample(b);
    // "float" stored in b's own buffer, as an older writer might have done.
    TypeTree::StringBuffer& strings = b.Strings();
    // Taken before the characters are pushed, so it is the start of the new name. It has no high
    // bit, so entry 2 now refers to the tree's own copy while the same entry in a uses the common
    // table, and the comparison has to go by text.
    const uint32_t offset = static_cast<uint32_t>(strings.size());
    for (const char c : std::string("float"))
        strings.PushBack(c);
    strings.PushBack('\0');
    b.GetEntry(2).m_TypeStrOffset = offset;
    EXPECT_TRUE(TypeTreeEntriesEqual(a.Root(), b.Root()));
}

TEST(TypeTreeTest, FlatFormRoundTripsInBothByteOrders)
{
    TypeTree source;
    BuildSample(source);
    for (bool swap : {false, true})
    {
        std::vector<uint8_t> bytes = FlatForm(source, swap);
        bytes.push_back(0xEE); // data after the tree stays unread
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        // Format version 17 makes Read() choose the flat form.
        ASSERT_TRUE(tree.Read(cursor, bytes.data() + bytes.size(), 17, swap));
        EXPECT_EQ(cursor, bytes.data() + bytes.size() - 1);
        ASSERT_EQ(tree.EntryCount(), source.EntryCount());
        EXPECT_EQ(
            std::memcmp(tree.Entries().data(), source.Entries().data(), sizeof(TypeTreeEntry) * tree.EntryCount()), 0);
        // The names are checked as well because equal offsets prove nothing about the string bytes
        // they point to.
        EXPECT_STREQ(tree.Root().TypeName(), "MyComponent");
        EXPECT_STREQ(tree.Root().FindByPath("m_Name.Array.size").TypeName(), "int");
    }
}

TEST(TypeTreeTest, FlatFormWithNoEntriesReadsEightBytes)
{
    // Both counts are zero, so the header is the entire form. The read succeeds and replaces the
    // root of the new tree with nothing, after which Root() is null and walking on from it must
    // also give null.
    const uint8_t bytes[8] = {};
    TypeTree tree;
    const uint8_t* cursor = bytes;
    ASSERT_TRUE(tree.ReadFlatForm(cursor, bytes + 8, false));
    EXPECT_EQ(cursor, bytes + 8);
    EXPECT_EQ(tree.EntryCount(), 0u);
    EXPECT_TRUE(tree.Root().IsNull());
    EXPECT_TRUE(tree.Root().FirstChild().IsNull());
}

// Damaged flat forms, each against the sample tree's bytes.
struct FlatDamageCase
{
    const char* name;
    void (*damage)(std::vector<uint8_t>& bytes);
    bool logs; // header-invalid message (bad names); a short form fails quietly
};

// Byte position of a field of entry i in the flat form.
size_t EntryField(size_t entry, size_t offset)
{
    // Skips the two counts, then whole entries. This relies on sizeof(TypeTreeEntry) matching the
    // 24 bytes FlatForm() writes: field 4 (type name) of entry 3 is then at 8 + 72 + 4 = 84, and
    // field 8 is the field name.
    return 8 + entry * sizeof(TypeTreeEntry) + offset;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // Writes in host order, so it suits forms made with swap off. The caller must keep at + 4
    // within the vector.
    std::memcpy(bytes.data() + at, &value, 4);
}

// The huge sizes aim at arithmetic that wraps: the sample's 240 entry bytes plus 0xFFFFFFF0 would
// come to 224 in 32 bits and seem to fit. The name cases keep the sizes right and break one
// reference: 4000 has no high bit and lies beyond the sample's own names, and 1058 is one past the
// last valid table position. An unterminated buffer would let its last name run on past the end.
const FlatDamageCase kFlatDamageCases[] = {
    {"OneByteShort", [](std::vector<uint8_t>& b) { b.pop_back(); }, false},
    {"CountsCut", [](std::vector<uint8_t>& b) { b.resize(7); }, false},
    {"HugeEntryCount", [](std::vector<uint8_t>& b) { Put32(b, 0, 0xFFFFFFFFu); }, false},
    {"HugeStringSize", [](std::vector<uint8_t>& b) { Put32(b, 4, 0xFFFFFFF0u); }, false},
    {"OwnNamePastBuffer", [](std::vector<uint8_t>& b) { Put32(b, EntryField(0, 8), 4000); }, true},
    {"CommonNamePastBlock", [](std::vector<uint8_t>& b) { Put32(b, EntryField(3, 4), 0x80000000u | 1058); }, true},
    {"BufferWithoutFinalNul", [](std::vector<uint8_t>& b) { b.back() = 'x'; }, true},
};

class TypeTreeFlatDamageTest : public testing::TestWithParam<FlatDamageCase>
{
};

TEST_P(TypeTreeFlatDamageTest, FailsCleanly)
{
    TypeTree source;
    BuildSample(source);
    std::vector<uint8_t> bytes = FlatForm(source, false);
    GetParam().damage(bytes);
    ScopedLogCapture log;
    TypeTree tree;
    const uint8_t* cursor = bytes.data();
    EXPECT_FALSE(tree.ReadFlatForm(cursor, bytes.data() + bytes.size(), false));
    // The log tells the two kinds of failure apart: sizes that do not fit the data fail in
    // silence, while name data that fits but is invalid gives exactly one message.
    if (GetParam().logs)
    {
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], kHeaderInvalid);
    }
    else
    {
        EXPECT_TRUE(log.Entries().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(TypeTree, TypeTreeFlatDamageTest, testing::ValuesIn(kFlatDamageCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TypeTreeTest, NestedFormFieldsPerFormatVersion)
{
    struct VersionCase
    {
        int32_t version;
        int32_t expectedIndex;
        uint32_t expectedFlags;
    };
    // Version 3 stores neither index nor flags, so the entry keeps the defaults -1 and 0. Version
    // 2 must give the same values as 9 and 11, although it has one more integer ahead of the
    // index.
    const VersionCase cases[] = {{2, 7, 0x4000}, {3, -1, 0}, {9, 7, 0x4000}, {11, 7, 0x4000}};
    for (const VersionCase& c : cases)
    {
        for (bool swap : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << c.version << " swap " << swap);
            NestedWriter writer(c.version, swap);
            writer.Node("MyClass", "Base", -1, 0, 0, 3, 0x8000, 2);
            writer.Node("SInt32", "m_Count", 4, 7, 0, 1, 0x4000, 0);
            // A second child proves that the first was read to its exact end. One integer too many
            // or too few would garble this node's names.
            writer.Node("UInt32", "m_Mask", 4, 7, 0, 1, 0x4000, 0);
            writer.bytes.push_back(0xEE);
            TypeTree tree;
            const uint8_t* end = nullptr;
            ASSERT_TRUE(ReadNested(tree, writer.bytes, c.version, swap, &end));
            // The cursor stops on the added 0xEE byte, so the nested form finds its end from the
            // child counts and not from the end of the data.
            EXPECT_EQ(end, writer.bytes.data() + writer.bytes.size() - 1);
            ASSERT_EQ(tree.EntryCount(), 3u);
            EXPECT_EQ(tree.GetEntry(0).m_Version, 3);
            const TypeTreeIterator count = tree.Root().FirstChild();
            EXPECT_EQ(count.Entry().m_Level, 1);
            EXPECT_EQ(count.Entry().m_ByteSize, 4);
            EXPECT_EQ(count.Entry().m_Index, c.expectedIndex);
            EXPECT_EQ(count.Entry().m_MetaFlag, c.expectedFlags);
            // The sized spellings are stored under their common names.
            EXPECT_EQ(count.Entry().m_TypeStrOffset, 0x800000DEu);
            EXPECT_STREQ(count.NextSibling().TypeName(), "unsigned int");
            EXPECT_TRUE(IsCommonTypeString(count.NextSibling().TypeName()));
        }
    }
}

TEST(TypeTreeTest, FillsStoreEachOwnNameOnceAtItsFirstOffset)
{
    // The same names through a nested read (its fill keeps a name index) and
    // through plain stores (each searches the buffer): the same references.
    NestedWriter writer(9);
    writer.Node("MyComponent", "Base", -1, 0, 0, 1, 0, 3);
    writer.Node("Foo", "m_A", 4, 1, 0, 1, 0, 0);
    writer.Node("Foo", "m_B", 4, 2, 0, 1, 0, 0);
    writer.Node("m_A", "Foo", 4, 3, 0, 1, 0, 0);
    TypeTree read;
    ASSERT_TRUE(ReadNested(read, writer.bytes, 9));

    TypeTree stored;
    const TypeTreeIterator root = stored.Root();
    // Type before field name, here and in the loop, is the order in which a nested node lists
    // them. Offsets are given out on first use, so the other order would put "m_A" ahead of "Foo"
    // and the references would differ.
    stored.SetTypeName(root, "MyComponent");
    stored.SetFieldName(root, "Base");
    for (const auto& [type, name] : {std::pair{"Foo", "m_A"}, {"Foo", "m_B"}, {"m_A", "Foo"}})
    {
        const TypeTreeIterator child = stored.AddChild(root);
        stored.SetTypeName(child, type);
        stored.SetFieldName(child, name);
    }
    ASSERT_EQ(read.EntryCount(), 4u);
    // The explicit length 24 is needed because the text contains zeros. "MyComponent" takes bytes
    // 0 to 11, "Foo" starts at 12, "m_A" at 16 and "m_B" at 20. "Base" is missing because it is a
    // common name, and the last node, with "m_A" as type and "Foo" as name, adds nothing.
    EXPECT_EQ(std::string(read.Strings().begin(), read.Strings().end()),
              std::string("MyComponent\0Foo\0m_A\0m_B\0", 24));
    EXPECT_EQ(read.Strings().size(), stored.Strings().size());
    for (uint32_t i = 0; i < read.EntryCount(); ++i)
    {
        EXPECT_EQ(read.GetEntry(i).m_TypeStrOffset, stored.GetEntry(i).m_TypeStrOffset) << "entry " << i;
        EXPECT_EQ(read.GetEntry(i).m_NameStrOffset, stored.GetEntry(i).m_NameStrOffset) << "entry " << i;
    }

    // A fill opened on a tree that already holds names finds them, and one
    // opened after the buffer was replaced indexes the new buffer.
    stored.BeginNameIndex();
    const TypeTreeIterator extra = stored.AddChild(stored.Root());
    stored.SetFieldName(extra, "m_B");
    EXPECT_EQ(stored.GetEntry(extra).m_NameStrOffset, 20u);
    // The whole tree is replaced while the fill is still open, so names must from here on be
    // looked up in the copied buffer. That buffer is 24 bytes long: "m_New" is appended at 24, and
    // "m_B" is found at 20.
    stored = read;
    const TypeTreeIterator again = stored.AddChild(stored.Root());
    stored.SetTypeName(again, "m_New");
    EXPECT_EQ(stored.GetEntry(again).m_TypeStrOffset, 24u);
    stored.SetFieldName(again, "m_B");
    EXPECT_EQ(stored.GetEntry(again).m_NameStrOffset, 20u);
    stored.EndNameIndex();
}

TEST(TypeTreeTest, NestedFormChildCountLimit)
{
    for (int32_t children : {5000, 5001})
    {
        NestedWriter writer(9);
        writer.Node("Wide", "Base", -1, 0, 0, 1, 0, children);
        // For 5001 no children are written at all, since the count itself has to be refused. The
        // logged message proves that this happened, because running out of data fails without one.
        for (int32_t i = 0; i < children && children <= 5000; ++i)
            writer.Node("int", "v", 4, i + 1, 0, 1, 0, 0);
        ScopedLogCapture log;
        TypeTree tree;
        const bool ok = ReadNested(tree, writer.bytes, 9);
        EXPECT_EQ(ok, children == 5000);
        if (ok)
        {
            // The 5000 children plus the root.
            EXPECT_EQ(tree.EntryCount(), 5001u);
            EXPECT_TRUE(log.Entries().empty());
        }
        else
        {
            ASSERT_EQ(log.Errors().size(), 1u);
            EXPECT_EQ(log.Errors()[0], kHeaderInvalid);
        }
    }
}

TEST(TypeTreeTest, NestedFormDepthLimit)
{
    for (int32_t levels : {50, 51})
    {
        NestedWriter writer(9);
        // Builds a single chain in which each node but the last has one child. With 51 levels all
        // the nodes are really present, so the failure comes from the depth and not from missing
        // data.
        for (int32_t depth = 0; depth < levels; ++depth)
            writer.Node("Node", "n", -1, depth, 0, 1, 0, depth + 1 < levels ? 1 : 0);
        ScopedLogCapture log;
        TypeTree tree;
        const bool ok = ReadNested(tree, writer.bytes, 9);
        EXPECT_EQ(ok, levels == 50);
        if (ok)
        {
            EXPECT_EQ(tree.EntryCount(), 50u);
            // Levels count from 0 at the root, so the deepest entry allowed is at level 49.
            EXPECT_EQ(tree.GetEntry(49).m_Level, 49);
        }
        else
        {
            ASSERT_EQ(log.Errors().size(), 1u); // one message, though every level fails
            EXPECT_EQ(log.Errors()[0], kHeaderInvalid);
        }
    }
}

TEST(TypeTreeTest, NestedFormNegativeChildCountIsOverTheLimit)
{
    NestedWriter writer(9);
    writer.Node("Node", "Base", -1, 0, 0, 1, 0, -1);
    ScopedLogCapture log;
    TypeTree tree;
    EXPECT_FALSE(ReadNested(tree, writer.bytes, 9));
    // The message shows that -1 is refused as a count. Taken as "no children" it would have
    // succeeded, and taken as a huge number to read it would have ended in a silent failure.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{kHeaderInvalid});
}

TEST(TypeTreeTest, NestedFormCutAnywhereFailsWithoutReadingPastTheData)
{
    NestedWriter writer(9);
    writer.Node("MyClass", "Base", -1, 0, 0, 1, 0, 2);
    writer.Node("int", "m_A", 4, 1, 0, 1, 0, 0);
    writer.Node("Own", "m_B", 4, 2, 0, 1, 0, 0);
    // The three nodes take 37, 32 and 32 bytes, so the lengths run from 0 to 100 of 101. The cuts
    // fall inside names, inside integers and between nodes, and a complete root with missing
    // children must fail as well.
    for (size_t length = 0; length < writer.bytes.size(); ++length)
    {
        // An exact-size heap copy lets the sanitizer see any read past the end.
        std::vector<uint8_t> cut(writer.bytes.begin(), writer.bytes.begin() + static_cast<ptrdiff_t>(length));
        ScopedLogCapture log;
        TypeTree tree;
        EXPECT_FALSE(ReadNested(tree, cut, 9)) << "length " << length;
        EXPECT_TRUE(log.Entries().empty());
    }
    // The uncut data has to load, otherwise the failures above could come from a badly written
    // form.
    TypeTree whole;
    EXPECT_TRUE(ReadNested(whole, writer.bytes, 9));
}

TEST(TypeTreeTest, ReadChoosesTheFormByFormatVersion)
{
    TypeTree source;
    BuildSample(source);
    const std::vector<uint8_t> flat = FlatForm(source, false);
    NestedWriter nested(11);
    nested.Node("MyClass", "Base", -1, 0, 0, 1, 0, 0);
    // The choice is not a simple threshold: 10 is flat, 11 is nested again, and 12 is flat.
    // Replacing it with a single "from version 10 on" test would break version 11.
    for (int32_t version : {10, 12, 17})
    {
        TypeTree tree;
        const uint8_t* cursor = flat.data();
        EXPECT_TRUE(tree.Read(cursor, flat.data() + flat.size(), version, false)) << version;
        EXPECT_EQ(tree.EntryCount(), source.EntryCount());
    }
    for (int32_t version : {5, 9, 11})
    {
        TypeTree tree;
        const uint8_t* cursor = nested.bytes.data();
        EXPECT_TRUE(tree.Read(cursor, nested.bytes.data() + nested.bytes.size(), version, false)) << version;
        EXPECT_STREQ(tree.Root().TypeName(), "MyClass");
    }
}
