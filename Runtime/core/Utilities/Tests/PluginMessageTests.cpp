/*
 * Checks that PluginMessage and its values hold deep copies of everything they are given.
 * FillNested builds a nested argument, ExpectSameValue walks two values in step and demands equal
 * contents in different blocks, and Depth counts the levels. The tests overwrite or destroy a
 * source before they read its copy, so a pointer kept into the source would show.
 */
#include "Runtime/core/Utilities/PluginMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// A value nested `depth` levels below the argument: each level is an array of
// a text element, a real element and (above the bottom) the next level.
void FillNested(PluginMessageValue& value, int depth)
{
    value.m_Kind = kPluginMessageValueArray;
    // The integer and the text are set although the kind is an array, so a copy that carried over
    // only the array would fail the comparison.
    value.m_Integer = depth;
    const std::string text = "level " + std::to_string(depth);
    value.m_Text = PluginMessageText(text.c_str());
    // The element count marks the bottom: 3 while another level follows, 2 at depth 0. Depth and
    // the walk to the deepest level rely on this.
    ASSERT_TRUE(value.SetArrayCount(depth > 0 ? 3 : 2));
    PluginMessageValue* elements = value.GetArray();
    elements[0].m_Kind = kPluginMessageValueText;
    elements[0].m_Text = PluginMessageText(text.c_str(), 5); // "level"
    elements[1].m_Kind = kPluginMessageValueReal;
    elements[1].m_Real = 0.5f * float(depth);
    // Counts down to 0 inclusive, so a call with depth 11 builds 12 levels.
    if (depth > 0)
        FillNested(elements[2], depth - 1);
}

// Same contents at every depth, and no shared blocks.
void ExpectSameValue(const PluginMessageValue& a, const PluginMessageValue& b)
{
    EXPECT_EQ(a.m_Kind, b.m_Kind);
    EXPECT_EQ(a.m_Integer, b.m_Integer);
    EXPECT_EQ(a.m_Real, b.m_Real);
    EXPECT_EQ(a.m_Text.GetLength(), b.m_Text.GetLength());
    EXPECT_STREQ(a.m_Text.c_str(), b.m_Text.c_str());
    // A text without characters has a null pointer on both sides, so the blocks are compared only
    // when there is one.
    if (a.m_Text.GetCharacters() != nullptr)
    {
        EXPECT_NE(a.m_Text.GetCharacters(), b.m_Text.GetCharacters());
    }
    // Must end the function on a mismatch, because the loop below indexes b with the count of a.
    ASSERT_EQ(a.GetArrayCount(), b.GetArrayCount());
    if (a.GetArrayCount() > 0)
    {
        EXPECT_NE(a.GetArray(), b.GetArray());
    }
    for (int32_t i = 0; i < a.GetArrayCount(); ++i)
        ExpectSameValue(a.GetArray()[i], b.GetArray()[i]);
}

int Depth(const PluginMessageValue& value)
{
    // A level with two elements is the bottom and counts as 1; each level with three adds 1 to the
    // depth of its last element.
    return value.GetArrayCount() == 3 ? 1 + Depth(value.GetArray()[2]) : 1;
}
} // namespace

TEST(PluginMessageTest, EmptyAndNullNames)
{
    PluginMessageValue argument;
    argument.m_Kind = kPluginMessageValueText;
    argument.m_Integer = -1;
    argument.m_Real = -1.0f;
    argument.m_Text = PluginMessageText("");

    // An empty name and a null name both have length 0 but are stored differently: "" gets a block
    // holding just the terminator, null gets no block.
    const PluginMessage record("", nullptr, argument);
    EXPECT_EQ(record.GetObjectName().GetLength(), 0u);
    ASSERT_NE(record.GetObjectName().GetCharacters(), nullptr); // a one-byte block
    EXPECT_EQ(record.GetObjectName().GetCharacters()[0], '\0');
    EXPECT_EQ(record.GetMethodName().GetLength(), 0u);
    EXPECT_EQ(record.GetMethodName().GetCharacters(), nullptr);
    EXPECT_EQ(record.GetArgument().m_Text.GetCharacters(), nullptr); // an empty text copies to none

    // Copying evens out that difference: neither name has a block now, while c_str() still answers
    // "" for both.
    const PluginMessage copy(record);
    EXPECT_EQ(copy.GetObjectName().GetLength(), 0u);
    EXPECT_EQ(copy.GetObjectName().GetCharacters(), nullptr);
    EXPECT_EQ(copy.GetMethodName().GetCharacters(), nullptr);
    EXPECT_STREQ(copy.GetObjectName().c_str(), "");
    EXPECT_STREQ(copy.GetMethodName().c_str(), "");
    EXPECT_EQ(copy.GetArgument().m_Kind, kPluginMessageValueText);
    EXPECT_EQ(copy.GetArgument().m_Integer, -1);
    EXPECT_EQ(copy.GetArgument().m_Real, -1.0f);
}

TEST(PluginMessageTest, CopyOutlivesItsSourceAtEveryDepth)
{
    // Argument and source live on the heap so that the test can destroy them before the copy is
    // read.
    auto argument = std::make_unique<PluginMessageValue>();
    FillNested(*argument, 11);
    std::string objectName = "/Canvas/Button";
    std::string methodName = "OnPluginReply";
    auto source = std::make_unique<PluginMessage>(objectName.c_str(), methodName.c_str(), *argument);
    auto firstCopy = std::make_unique<PluginMessage>(*source);

    // Nothing may point back into the sender's strings or value.
    objectName.assign(objectName.size(), '#');
    // Assigning the same number of characters needs no new storage, so a pointer kept to the old
    // text would now read '#' signs.
    methodName.assign(methodName.size(), '#');
    argument.reset();
    source.reset();

    EXPECT_EQ(firstCopy->GetObjectName().GetLength(), 14u);
    EXPECT_STREQ(firstCopy->GetObjectName().c_str(), "/Canvas/Button");
    EXPECT_STREQ(firstCopy->GetMethodName().c_str(), "OnPluginReply");
    EXPECT_EQ(Depth(firstCopy->GetArgument()), 12);

    // A copy of a copy must own its data as well, so the first copy is destroyed before this one
    // is read again.
    const PluginMessage secondCopy(*firstCopy);
    ExpectSameValue(firstCopy->GetArgument(), secondCopy.GetArgument());
    EXPECT_NE(firstCopy->GetObjectName().GetCharacters(), secondCopy.GetObjectName().GetCharacters());
    firstCopy.reset();
    EXPECT_STREQ(secondCopy.GetMethodName().c_str(), "OnPluginReply");
    EXPECT_EQ(Depth(secondCopy.GetArgument()), 12);

    // The deepest level is still whole.
    const PluginMessageValue* level = &secondCopy.GetArgument();
    while (level->GetArrayCount() == 3)
        level = &level->GetArray()[2];
    EXPECT_STREQ(level->m_Text.c_str(), "level 0");
    EXPECT_STREQ(level->GetArray()[0].m_Text.c_str(), "level");
}

TEST(PluginMessageTest, ValueAssignmentReplacesDeeply)
{
    PluginMessageValue nested;
    FillNested(nested, 3);
    PluginMessageValue target;
    // Gives the target an array of another size first, so the assignment has to replace five
    // elements with three rather than fill an empty value.
    ASSERT_TRUE(target.SetArrayCount(5));
    target = nested;
    ExpectSameValue(nested, target);
    // Going through a reference avoids the warning some compilers give for a plain
    // self-assignment. An assignment that freed its own array first would have nothing left to
    // copy.
    const PluginMessageValue& sameValue = target;
    target = sameValue; // self-assignment keeps everything
    ExpectSameValue(nested, target);

    // With a length of -1 the text runs to its terminator.
    PluginMessageText text("abc", -1);
    const PluginMessageText& sameText = text;
    text = sameText;
    EXPECT_STREQ(text.c_str(), "abc");
    EXPECT_EQ(PluginMessageText(nullptr).GetCharacters(), nullptr);
}
