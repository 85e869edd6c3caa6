/*
 * Checks the type trees that a TypeTreeBuilder records: sizes, flags, stream indices and byte
 * offsets. The builder tests open fields with BeginField, add values with TransferField, close
 * them with EndField, and then inspect the finished entries by path, index or sibling order. One
 * test also writes the same fields to a stream and uses WalkStoredEntry to confirm that the tree
 * describes those bytes exactly. The last test needs no builder and compares the shared name
 * constants with their text.
 */
#include "Runtime/serialize/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
class TypeTreeBuilderTest : public testing::Test
{
protected:
    // Runs before each test body, so the main thread's allocators are ready before the body builds
    // entries, strings or arrays.
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }

    // Paths start below the root, so a nested entry is "inner.flag" with no "Base" in front. A
    // failed lookup prints the path.
    const TypeTreeEntry& EntryAt(const char* path) const
    {
        const TypeTreeIterator entry = m_Tree.Root().FindByPath(path);
        EXPECT_FALSE(entry.IsNull()) << path;
        return entry.Entry();
    }

    // The test framework constructs a new fixture for each test, so every builder here starts on a
    // tree no other test has filled.
    TypeTree m_Tree;
};

// Steps over one stored entry of the bytes as its tree describes it; false
// when the description runs past the end.
bool WalkStoredEntry(const TypeTreeIterator& entry, const ByteArray& bytes, uint64_t& position)
{
    const TypeTreeEntry& stored = entry.Entry();
    if (stored.m_IsArray != 0)
    {
        int32_t count = 0;
        // Checked before the copy, so a count cut off by the end of the bytes is reported instead
        // of read.
        if (position + 4 > bytes.size())
            return false;
        std::memcpy(&count, bytes.data() + position, 4);
        position += 4;
        // The first child of an array describes the count, already consumed above, so only its
        // sibling, the element, is walked. An empty array takes just the four count bytes.
        for (int32_t i = 0; i < count; ++i)
            if (!WalkStoredEntry(entry.FirstChild().NextSibling(), bytes, position))
                return false;
    }
    else if (entry.FirstChild().IsNull())
    {
        position += static_cast<uint64_t>(stored.m_ByteSize);
    }
    else
    {
        for (TypeTreeIterator child = entry.FirstChild(); !child.IsNull(); child = child.NextSibling())
            if (!WalkStoredEntry(child, bytes, position))
                return false;
    }
    // Alignment is measured from the start of the bytes, not from the start of the entry.
    if ((stored.m_MetaFlag & kMetaFlagAlignAfter) != 0)
        position = (position + 3) & ~uint64_t(3);
    // Leaves and padding move the position without reading, so an overrun by either is caught
    // here. Ending exactly at the size is a success.
    return position <= bytes.size();
}
} // namespace

TEST_F(TypeTreeBuilderTest, AlignAfterABoolMarksItAndEveryAncestor)
{
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, nullptr, 0);
    int32_t number = 0;
    bool flag = false;
    builder.BeginField("Base", "Outer", nullptr, 0);
    TransferField(builder, "number", number);
    builder.BeginField("inner", "Inner", nullptr, 0);
    TransferField(builder, "flag", flag);
    // Called while inner is still open, so the last field is flag and not inner itself. The flag
    // entry takes the align mark, and its ancestors only record that something inside them aligns.
    builder.AlignAfterLastField();
    builder.EndField();
    builder.EndField();
    EXPECT_FALSE(builder.HasCurrent());

    EXPECT_EQ(EntryAt("inner.flag").m_MetaFlag, uint32_t(kMetaFlagAlignAfter));
    EXPECT_EQ(EntryAt("inner.flag").m_ByteSize, 1);
    EXPECT_EQ(EntryAt("inner").m_MetaFlag, uint32_t(kMetaFlagAnyChildAligns));
    EXPECT_EQ(EntryAt("inner").m_ByteSize, 1);
    EXPECT_EQ(m_Tree.Root().Entry().m_MetaFlag, uint32_t(kMetaFlagAnyChildAligns));
    // Four bytes for number plus one for flag. The padding after flag is not counted in any size,
    // which is why inner stays at 1.
    EXPECT_EQ(m_Tree.Root().Entry().m_ByteSize, 5);
    EXPECT_EQ(EntryAt("number").m_MetaFlag, 0u);

    // With no current entry the builder changes nothing.
    builder.AlignAfterLastField();
    EXPECT_EQ(EntryAt("number").m_MetaFlag, 0u);
}

TEST_F(TypeTreeBuilderTest, ContainerIsArrayWithSizeAndOneElement)
{
    // Left empty on purpose: the element's description must come from its type, as there is no
    // value to visit.
    dynamic_array<Vector3f> points;
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Holder", nullptr, 0);
    TransferField(builder, "points", points, kMetaFlagMember);
    builder.EndField();

    ASSERT_EQ(m_Tree.EntryCount(), 8u); // root, vector, Array, size, data, x, y, z
    const TypeTreeIterator vector = m_Tree.Root().FirstChild();
    EXPECT_STREQ(vector.TypeName(), "vector");
    // A size of -1 stands for a length that depends on the data, here on the element count.
    EXPECT_EQ(vector.Entry().m_ByteSize, -1);
    const TypeTreeIterator array = vector.FirstChild();
    EXPECT_STREQ(array.FieldName(), "Array");
    EXPECT_EQ(array.Entry().m_IsArray, 1);
    EXPECT_EQ(array.Entry().m_ByteSize, -1);
    const TypeTreeIterator size = array.FirstChild();
    EXPECT_STREQ(size.FieldName(), "size");
    EXPECT_STREQ(size.TypeName(), "int");
    EXPECT_EQ(size.Entry().m_ByteSize, 4);
    const TypeTreeIterator data = size.NextSibling();
    EXPECT_STREQ(data.FieldName(), "data");
    EXPECT_STREQ(data.TypeName(), "Vector3f");
    // Three floats of four bytes; the element has a fixed size although the array around it does
    // not.
    EXPECT_EQ(data.Entry().m_ByteSize, 12);
    EXPECT_TRUE(data.NextSibling().IsNull());
    // The field's flags reach everything inside it.
    EXPECT_EQ(data.FirstChild().Entry().m_MetaFlag, uint32_t(kMetaFlagMember | kMetaFlagVectorValue));
    // One child of variable length makes the parent variable too, so the -1 is passed up and not
    // added into a sum.
    EXPECT_EQ(m_Tree.Root().Entry().m_ByteSize, -1);
}

TEST_F(TypeTreeBuilderTest, FourByteFieldsSumIntoTheRoot)
{
    int32_t a = 0;
    float b = 0;
    uint32_t c = 0;
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Three", nullptr, 0);
    TransferField(builder, "a", a);
    TransferField(builder, "b", b);
    TransferField(builder, "c", c);
    builder.EndField();
    // Three fields of four bytes each, with no flag set on the root because none of the children
    // aligns.
    EXPECT_EQ(m_Tree.Root().Entry().m_ByteSize, 12);
    EXPECT_EQ(m_Tree.Root().Entry().m_MetaFlag, 0u);
    EXPECT_STREQ(m_Tree.Root().FieldName(), "Base");
}

TEST_F(TypeTreeBuilderTest, ClosingAFieldFoldsItIntoItsParentAtAnyDepth)
{
    // A chain of nested fields, each holding one int and the next; deeper than
    // the builder keeps its open fields for, so both ways to the parent run.
    constexpr int kDepth = 100;
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Chain", nullptr, 0);
    // Opens 99 links below Base, so 100 fields are open at once when the innermost value is added.
    for (int level = 1; level < kDepth; ++level)
    {
        int32_t value = 0;
        TransferField(builder, "v", value);
        builder.BeginField("next", "Link", nullptr, 0);
    }
    int32_t last = 0;
    TransferField(builder, "v", last);
    // One EndField for each open field, Base included; a missing call would leave a current entry
    // and fail the check below.
    for (int level = 0; level < kDepth; ++level)
        builder.EndField();
    EXPECT_FALSE(builder.HasCurrent());
    // Every level contributes two entries, the link itself and its int.
    ASSERT_EQ(m_Tree.EntryCount(), uint32_t(2 * kDepth));
    for (int level = 0; level < kDepth; ++level)
    {
        SCOPED_TRACE(level);
        // Entries lie in the order they were begun, so the link of level n is at index 2n and its
        // int directly after it.
        const TypeTreeEntry& link = m_Tree.GetEntry(uint32_t(2 * level));
        EXPECT_EQ(link.m_Level, level);
        // A link holds its own int and those of all deeper levels: 400 bytes at level 0, 4 at
        // level 99.
        EXPECT_EQ(link.m_ByteSize, 4 * (kDepth - level));
    }
}

TEST_F(TypeTreeBuilderTest, ChildrenInheritFlagsButNotTheDescendantAlignFlag)
{
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Root", nullptr, 0x40 | kMetaFlagAnyChildAligns);
    builder.BeginField("child", "int", nullptr, 0x2);
    builder.EndField();
    builder.EndField();
    // The parent's 0x40 joins the child's own 0x2. The descendant-align flag describes what lies
    // inside the parent, so it must not show up in a child that has nothing aligned.
    EXPECT_EQ(EntryAt("child").m_MetaFlag, 0x42u);
}

TEST_F(TypeTreeBuilderTest, AlignAfterGivenToACompoundFieldMarksItsEndOnly)
{
    // Five characters leave the stream off a four-byte boundary, so the padding after the string
    // becomes visible.
    core::string name("abcde");
    int32_t after = 0;
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Holder", nullptr, 0);
    TransferField(builder, "name", name, kMetaFlagAlignAfter);
    TransferField(builder, "after", after);
    builder.EndField();

    EXPECT_NE(EntryAt("name").m_MetaFlag & kMetaFlagAlignAfter, 0u);
    EXPECT_EQ(EntryAt("name.Array.size").m_MetaFlag & kMetaFlagAlignAfter, 0u);
    // If the element inherited the flag, a reader would pad after every character, and the five
    // would take 20 bytes instead of 5.
    EXPECT_EQ(EntryAt("name.Array.data").m_MetaFlag & kMetaFlagAlignAfter, 0u);
    // Walked by the tree, the written bytes end where they end.
    const ByteArray written = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            // No enclosing field is opened here, yet the walk can start at the root, since a
            // compound entry adds no bytes of its own.
            TransferField(transfer, "name", name, kMetaFlagAlignAfter);
            TransferField(transfer, "after", after);
        });
    EXPECT_EQ(written.size(), 16u); // count, five characters, three padding bytes, the integer
    uint64_t position = 0;
    ASSERT_TRUE(WalkStoredEntry(m_Tree.Root(), written, position));
    // The walk goes 0, 4 after the count, 9 after the characters, 12 after padding and 16 after
    // the integer.
    EXPECT_EQ(position, written.size());
}

TEST_F(TypeTreeBuilderTest, StreamIndicesSkipMarkedEntriesOnlyUnderTheOption)
{
    for (const TransferOptions options :
         {TransferOptions(kTransferNoOptions), TransferOptions(kTransferNoStreamIndexForMarked)})
    {
        // A local tree for each option, so that entries 0 to 3 are always the ones built in this
        // pass.
        TypeTree tree;
        TypeTreeBuilder builder(tree, options, nullptr, 0);
        builder.BeginField("Base", "Root", nullptr, 0);
        builder.BeginField("marked", "Inner", nullptr, kMetaFlagNoStreamIndex);
        builder.BeginField("inherits", "int", nullptr, 0);
        builder.EndField();
        builder.EndField();
        builder.BeginField("plain", "int", nullptr, 0);
        builder.EndField();
        builder.EndField();
        const bool skip = options != kTransferNoOptions;
        EXPECT_EQ(tree.GetEntry(0u).m_Index, 0);
        EXPECT_EQ(tree.GetEntry(1u).m_Index, skip ? -1 : 1);
        // This entry was given no flag itself; it inherits the mark from its parent and is skipped
        // with it.
        EXPECT_EQ(tree.GetEntry(2u).m_Index, skip ? -1 : 2);
        // Skipped entries use up no index, so plain follows the root's 0 directly with 1. Without
        // the option it gets 3, its place in the tree.
        EXPECT_EQ(tree.GetEntry(3u).m_Index, skip ? 1 : 3);
    }
}

TEST_F(TypeTreeBuilderTest, ByteOffsetsInsideTheObjectAndTheScriptInstance)
{
    struct Native
    {
        int32_t first;
        int32_t second;
    } native{};
    int32_t script[4] = {};
    int32_t elsewhere = 0;
    // Addresses inside this range are recorded as offsets from the start of native.
    TypeTreeBuilder builder(m_Tree, kTransferNoOptions, &native, sizeof(native));
    builder.SetScriptInstanceRange(script, sizeof(script));
    builder.BeginField("Base", "Root", &native, 0);
    TransferField(builder, "second", native.second);
    TransferField(builder, "script", script[2]);
    TransferField(builder, "elsewhere", elsewhere);
    builder.BeginField("none", "int", nullptr, 0);
    builder.EndField();
    builder.EndField();
    EXPECT_EQ(m_Tree.Root().ByteOffset(), 0);
    EXPECT_EQ(m_Tree.Root().FindByPath("second").ByteOffset(), 4);
    // Element 2 lies 8 bytes into the script range. The top bit is set to tell such offsets from
    // those inside the object, and the cast lets the value be compared as unsigned.
    EXPECT_EQ(uint32_t(m_Tree.Root().FindByPath("script").ByteOffset()), 0x80000008u);
    // An address in neither range gets -1, the same as a field begun with no address at all.
    EXPECT_EQ(m_Tree.Root().FindByPath("elsewhere").ByteOffset(), -1);
    EXPECT_EQ(m_Tree.Root().FindByPath("none").ByteOffset(), -1);
}

TEST(TransferTypeNamesTest, ConstantsNameTheirCommonStrings)
{
    struct NameCase
    {
        const char* constant;
        const char* text;
    };
    const NameCase kCases[] = {{kTypeNameAABB, "AABB"},
                               {kTypeNameAnimationCurve, "AnimationCurve"},
                               {kTypeNameArray, "Array"},
                               {kTypeNameBase, "Base"},
                               {kTypeNameBitField, "BitField"},
                               {kTypeNameBool, "bool"},
                               {kTypeNameChar, "char"},
                               {kTypeNameColorRGBA, "ColorRGBA"},
                               {kTypeNameData, "data"},
                               {kTypeNameDouble, "double"},
                               {kTypeNameFloat, "float"},
                               {kTypeNameInt, "int"},
                               {kFieldNameCurve, "m_Curve"},
                               {kTypeNameMatrix4x4f, "Matrix4x4f"},
                               {kTypeNameQuaternionf, "Quaternionf"},
                               {kTypeNameRectf, "Rectf"},
                               {kTypeNameSize, "size"},
                               {kTypeNameSInt16, "SInt16"},
                               {kTypeNameSInt64, "SInt64"},
                               {kTypeNameSInt8, "SInt8"},
                               {kTypeNameString, "string"},
                               {kTypeNameUInt16, "UInt16"},
                               {kTypeNameUInt64, "UInt64"},
                               {kTypeNameUInt8, "UInt8"},
                               {kTypeNameUnsignedInt, "unsigned int"},
                               {kTypeNameVector, "vector"},
                               {kTypeNameVector2f, "Vector2f"},
                               {kTypeNameVector3f, "Vector3f"},
                               {kTypeNameVector4f, "Vector4f"},
                               {kTypeNameGradient, "Gradient"}};
    // The comparison is by content, so it holds wherever the strings are stored.
    for (const NameCase& c : kCases)
        EXPECT_STREQ(c.constant, c.text);
}
