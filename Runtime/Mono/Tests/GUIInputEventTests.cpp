/*
 * Checks that a new input event holds fixed defaults plus the display index it was given, and that
 * copying or assigning an event duplicates its command name.
 */
#include "Runtime/Mono/GUIInputEvent.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(GUIInputEventTest, FreshEventIsIgnoredTypeForItsDisplay)
{
    GUIInputEvent event(3);
    EXPECT_EQ(event.m_Type, 11);
    EXPECT_EQ(event.m_DisplayIndex, 3);
    EXPECT_EQ(event.m_Button, 0);
    EXPECT_EQ(event.m_MousePosition.x, 0.0f);
    EXPECT_EQ(event.GetCommandName(), nullptr);
}

TEST(GUIInputEventTest, CopiesOwnTheirCommandName)
{
    GUIInputEvent source(1);
    source.m_Type = 4;
    source.m_KeyCode = 13;
    source.SetCommandName("Copy");

    GUIInputEvent copy(source);
    EXPECT_EQ(copy.m_Type, 4);
    EXPECT_EQ(copy.m_KeyCode, 13);
    ASSERT_NE(copy.GetCommandName(), nullptr);
    // The addresses must differ: with a shared buffer, changing the name in one event could change
    // or invalidate it in the other.
    EXPECT_NE(copy.GetCommandName(), source.GetCommandName());
    EXPECT_STREQ(copy.GetCommandName(), "Copy");

    GUIInputEvent target(2);
    target.SetCommandName("Paste");
    target = source;
    EXPECT_STREQ(target.GetCommandName(), "Copy");
    EXPECT_EQ(target.m_DisplayIndex, 1);
    // Assigning through a reference makes source and target one object; releasing the old name
    // before copying it would lose "Copy" here.
    const GUIInputEvent& same = target;
    target = same;
    EXPECT_STREQ(target.GetCommandName(), "Copy");

    source.SetCommandName(nullptr);
    target = source;
    EXPECT_EQ(target.GetCommandName(), nullptr);
}
