// Script values that wrap a native value, through every kind: a GUIStyle
// field and a GUIStyle array are stored, described, remapped and read as the
// native style.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

namespace
{
using StyleLog = std::vector<std::string>;

// Puts script objects that hold native GUI styles through the write, type tree, direct read,
// tolerant read, remap and JSON kinds. The small helpers make the objects and run one transfer
// each; the tests then compare the native styles behind the script wrappers. The reads also report
// to the shared FieldLog, which shows how many styles were told of their loading. That log
// outlives a single test, so the fixture empties it before each one, and a test that counts
// several passes clears it in between.
Ref<FieldScripts::Styles> NewStyles()
{
    return Ref<FieldScripts::Styles>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::Styles>()));
}

// The wrapper's Ctor creates the native style, which is why m_Ptr can be used right after New.
Ref<FieldScripts::TestGUIStyle> NewStyle(const char* name)
{
    Ref<FieldScripts::TestGUIStyle> style = New<FieldScripts::TestGUIStyle>();
    style->m_Ptr->m_Name = name;
    return style;
}

// The expected log is compared as a whole, so a missing, an extra or a different message fails the
// check.
StyleLog ReadNotifications(size_t count)
{
    return StyleLog(count, "GUIStyle.InternalOnAfterDeserialize");
}

class ManagedWrapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
    }

    // The key must name the kind of the transfer object behind the untyped pointer. The object's
    // own class decides which fields are visited.
    static void Transfer(void* transfer, uint16_t key, ScriptingObjectPtr object)
    {
        TransferScriptInstance(transfer, key, object, scripting::ClassOf(object), nullptr);
    }

    static dynamic_array<uint8_t> Write(ScriptingObjectPtr object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.GetCursor().Init(writer);
        Transfer(&write, kManagedKeyWrite, object);
        // The cursor has to be finished before the bytes are returned, as it and the writer end
        // with this function.
        write.GetCursor().Finish();
        return bytes;
    }

    // Builds the tree that a tolerant read of the bytes from Write needs. The root carries the
    // type name "Styles", so an object of another class is described by its test directly.
    static void Describe(ScriptingObjectPtr object, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "Styles", nullptr, kMetaFlagNone);
        Transfer(&builder, kManagedKeyTypeTree, object);
        builder.EndField();
    }
};

TEST_F(ManagedWrapperTest, StylesAreWrittenDescribedAndReadAsTheNativeStyle)
{
    Ref<FieldScripts::Styles> source = NewStyles();
    source->number = 6;
    source->style = NewStyle("button");
    ::GUIStyle& style = *source->style->m_Ptr;
    style.m_States[1].m_Background.instanceID = 5;
    // These fractions are exact in binary, so the values read back can be compared for equality.
    style.m_States[1].m_TextColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    style.m_Overflow.m_Bottom = 3;
    style.m_Font.instanceID = 9;
    style.m_FontSize = 12;
    style.m_WordWrap = true;
    style.m_ContentOffset = Vector2f(1.5f, -2.0f);
    style.m_FixedHeight = 20.0f;
    style.m_StretchHeight = true;
    // Only element 1 gets a style; element 0 stays null to cover the empty case.
    source->styles = Array<FieldScripts::TestGUIStyle>::New(2);
    source->styles->begin()[1] = NewStyle("second");

    const dynamic_array<uint8_t> bytes = Write(source.Get());
    // A null element is written as a new default style and stays null.
    EXPECT_EQ(source->styles->begin()[0].Get(), nullptr);
    // Writing reads the styles but loads none, so no notification may appear.
    EXPECT_TRUE(FieldScripts::FieldLog().empty());

    TypeTree tree;
    Describe(source.Get(), tree);
    // The root's first child is "number", the first field of the class, and the next sibling is
    // therefore "style".
    TypeTreeIterator styleNode = tree.Root().FirstChild().NextSibling();
    ASSERT_FALSE(styleNode.IsNull());
    EXPECT_STREQ(styleNode.FieldName(), "style");
    EXPECT_STREQ(styleNode.TypeName(), "GUIStyle");
    int children = 0;
    for (TypeTreeIterator child = styleNode.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++children;
    // Counts only the direct members of the native style; what lies inside a member, such as the
    // color of a state, is not included.
    EXPECT_EQ(children, 26);
    EXPECT_STREQ(styleNode.FirstChild().TypeName(), "string");
    EXPECT_STREQ(styleNode.FirstChild().LastSibling().FieldName(), "m_StretchHeight");

    // The stream read and the tolerant read over the written bytes and tree
    // give the same styles, each told once.
    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant);
        // Without this the second pass would find six messages, three of them from the first.
        FieldScripts::FieldLog().clear();
        Ref<FieldScripts::Styles> copy = NewStyles();
        MemoryCacheReader reader(bytes);
        if (tolerant)
        {
            TolerantBinaryRead transfer;
            transfer.Init(tree.Root(), 0, int64_t(bytes.size()), kTransferNoOptions, kMemDefault)
                .Init(reader, 0, bytes.size());
            BasicTypeConverter converter = nullptr;
            // The tolerant reader needs the root opened before the script's fields can be looked
            // up in it; the direct read has no such step, as it follows the order of the bytes.
            ASSERT_NE(transfer.BeginField("Base", "Styles", &converter, kTolerantCompoundField), 0);
            Transfer(&transfer, kManagedKeyTolerantRead, copy.Get());
            transfer.EndField();
            EXPECT_FALSE(transfer.HasFailed());
        }
        else
        {
            DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
            transfer.GetCursor().Init(reader, 0, bytes.size());
            Transfer(&transfer, kManagedKeyDirectRead, copy.Get());
            EXPECT_FALSE(transfer.HasFailed());
        }
        EXPECT_EQ(copy->number, 6);
        ASSERT_NE(copy->style.Get(), nullptr);
        const ::GUIStyle& read = *copy->style->m_Ptr;
        EXPECT_STREQ(read.m_Name.c_str(), "button");
        EXPECT_EQ(read.m_States[1].m_Background.instanceID, 5);
        EXPECT_EQ(read.m_States[1].m_TextColor.b, 1.0f);
        EXPECT_EQ(read.m_States[1].m_TextColor.a, 0.75f);
        EXPECT_EQ(read.m_Overflow.m_Bottom, 3);
        EXPECT_EQ(read.m_Font.instanceID, 9);
        EXPECT_EQ(read.m_FontSize, 12);
        EXPECT_TRUE(read.m_WordWrap);
        // Never set by this test: the value is the native default, carried through the bytes. The
        // same holds for m_StretchWidth below.
        EXPECT_TRUE(read.m_RichText);
        EXPECT_EQ(read.m_ContentOffset.y, -2.0f);
        EXPECT_EQ(read.m_FixedHeight, 20.0f);
        EXPECT_TRUE(read.m_StretchWidth);
        EXPECT_TRUE(read.m_StretchHeight);
        ASSERT_NE(copy->styles.Get(), nullptr);
        ASSERT_EQ(copy->styles->Count(), 2);
        // The null element was stored as a default style, so it comes back as a real object with
        // an empty name. The difference between null and default is lost in the stored data.
        ASSERT_NE(copy->styles->begin()[0].Get(), nullptr);
        EXPECT_STREQ(copy->styles->begin()[0]->m_Ptr->m_Name.c_str(), "");
        EXPECT_STREQ(copy->styles->begin()[1]->m_Ptr->m_Name.c_str(), "second");
        // One message for the single style and one for each of the two array elements make three.
        EXPECT_EQ(FieldScripts::FieldLog(), ReadNotifications(3));
    }
}

// Guards the rule that a field missing from the stored data is not touched: no default style is
// made for it, and nothing is reported as loaded.
TEST_F(ManagedWrapperTest, TolerantReadLeavesStylesTheStoredDataLacks)
{
    // Stored by a class with "number" but no styles.
    Ref<FieldScripts::BoolInt> stored =
        Ref<FieldScripts::BoolInt>::FromObject(NewScriptObject(ambrel::ClassOf<FieldScripts::BoolInt>()));
    stored->number = 5;
    const dynamic_array<uint8_t> bytes = Write(stored.Get());
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "BoolInt", nullptr, kMetaFlagNone);
        Transfer(&builder, kManagedKeyTypeTree, stored.Get());
        builder.EndField();
    }

    Ref<FieldScripts::Styles> object = NewStyles();
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead transfer;
    transfer.Init(tree.Root(), 0, int64_t(bytes.size()), kTransferNoOptions, kMemDefault).Init(reader, 0, bytes.size());
    BasicTypeConverter converter = nullptr;
    // The stored root has the type name "BoolInt", yet it must still match, so that "number" can
    // be found inside it by name.
    ASSERT_NE(transfer.BeginField("Base", "Styles", &converter, kTolerantCompoundField), 0);
    Transfer(&transfer, kManagedKeyTolerantRead, object.Get());
    transfer.EndField();
    EXPECT_EQ(object->number, 5);
    EXPECT_EQ(object->style.Get(), nullptr);
    EXPECT_EQ(object->styles.Get(), nullptr);
    EXPECT_TRUE(FieldScripts::FieldLog().empty());
}

// Notes each ID in the order it arrives and answers one that is 1000 higher, so 101 becomes 1101.
// A changed answer makes it visible whether the transfer stored it.
class RecordingStyleIDs : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<InstanceID> seen;
};

TEST_F(ManagedWrapperTest, AStyleHandsItsNineReferencesToTheRemapFontLast)
{
    Ref<FieldScripts::Styles> object = NewStyles();
    object->number = 4;
    object->style = NewStyle("remapped");
    // Every reference gets its own number, 101 to 108 for the state backgrounds and 109 for the
    // font, so the recorded list proves the order as well as the count.
    for (int i = 0; i < ::GUIStyle::kStateCount; ++i)
        object->style->m_Ptr->m_States[i].m_Background.instanceID = 101 + i;
    object->style->m_Ptr->m_Font.instanceID = 109;

    // The pass without write-back must run first. After the other one the style holds 1101 and up,
    // and the expected list would no longer fit.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        // A new functor for each pass starts with an empty list.
        RecordingStyleIDs functor;
        IDRemapTransfer transfer(kTransferNoOptions, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        Transfer(&transfer, kManagedKeyRemap, object.Get());
        // The first pass did not write back, so both see the stored IDs.
        EXPECT_EQ(functor.seen, (std::vector<InstanceID>{101, 102, 103, 104, 105, 106, 107, 108, 109}));
    }
    // Written back into the native style.
    EXPECT_EQ(object->style->m_Ptr->m_States[0].m_Background.instanceID, 1101);
    // 109 + 1000: the answer reached the native style, not just a copy of it.
    EXPECT_EQ(object->style->m_Ptr->m_Font.instanceID, 1109);
}

TEST_F(ManagedWrapperTest, JsonStylesAreToldOncePerStyleAndTakeTheDefaultsTheTextLacks)
{
    Ref<FieldScripts::Styles> object = NewStyles();
    {
        JsonWriteTransfer write(kTransferNoOptions);
        Transfer(&write, kManagedKeyJsonWrite, object.Get());
        core::string text;
        write.OutputToString(text, 0);
        const std::string written(text.c_str(), text.size());
        // The two literals join into one search text, which also fixes the order of the members
        // and the compact form without spaces.
        EXPECT_NE(written.find(R"("style":{"m_Name":"","m_Normal":{"m_Background":{"instanceID":0},)"
                               R"("m_TextColor":{"r":0.0,"g":0.0,"b":0.0,"a":1.0}},)"),
                  std::string::npos)
            << written;
        EXPECT_NE(written.find(R"("m_Font":{"instanceID":0},"m_FontSize":0,)"), std::string::npos) << written;
        EXPECT_NE(written.find(R"("m_WordWrap":false,"m_RichText":true,)"), std::string::npos) << written;
        // The array field is null here and is written as an empty array.
        EXPECT_NE(written.find(R"("styles":[])"), std::string::npos) << written;
        // The empty field was written as a new default style, not kept.
        EXPECT_EQ(object->style.Get(), nullptr);
    }

    // The old name and the word wrap differ from the defaults, so the read below has something to
    // replace.
    object->style = NewStyle("old");
    object->style->m_Ptr->m_WordWrap = true;
    ::GUIStyle* const native = object->style->m_Ptr;
    // The text gives "style" only three members and leaves two of the three array elements empty,
    // so defaults must fill in the rest.
    JsonReadTransfer read(R"({"style":{"m_Name":"new","m_FontSize":5,"m_Font":{"instanceID":77}},)"
                          R"("styles":[{},{"m_Name":"b"},{}]})",
                          kTransferNoOptions, kMemDefault, false);
    Transfer(&read, kManagedKeyJsonRead, object.Get());
    // An existing wrapper keeps its native style object; the read changes the contents behind the
    // same pointer.
    EXPECT_EQ(object->style->m_Ptr, native);
    EXPECT_STREQ(native->m_Name.c_str(), "new");
    EXPECT_EQ(native->m_FontSize, 5);
    EXPECT_EQ(native->m_Font.instanceID, 77);
    EXPECT_FALSE(native->m_WordWrap) << "copied whole: members the text lacks take the default";
    ASSERT_NE(object->styles.Get(), nullptr);
    ASSERT_EQ(object->styles->Count(), 3);
    EXPECT_STREQ(object->styles->begin()[1]->m_Ptr->m_Name.c_str(), "b");
    // One style and three array elements make four. The log was not cleared after the JSON write,
    // so this also shows that writing reported nothing.
    EXPECT_EQ(FieldScripts::FieldLog(), ReadNotifications(4));

    // Absent members leave the styles alone and tell nobody.
    FieldScripts::FieldLog().clear();
    // An empty text differs from an empty "style" object: here the member itself is absent, so the
    // style keeps its name instead of taking the defaults.
    JsonReadTransfer empty("{}", kTransferNoOptions, kMemDefault, false);
    Transfer(&empty, kManagedKeyJsonRead, object.Get());
    EXPECT_STREQ(native->m_Name.c_str(), "new");
    EXPECT_TRUE(FieldScripts::FieldLog().empty());
}
} // namespace
