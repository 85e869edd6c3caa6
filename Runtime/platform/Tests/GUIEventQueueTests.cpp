#include "Runtime/platform/GUIEventQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
GUIInputEvent GUIQueueTestEvent(int64_t type, int32_t display, const char* command)
{
    GUIInputEvent event(display);
    event.m_Type = type;
    event.SetCommandName(command);
    return event;
}

TEST(GUIEventQueueTest, FirstInFirstOutWithPositionalRemovalAndLastPerDisplay)
{
    GUIEventQueue& queue = GUIEventQueue::Instance();
    queue.Clear();
    GUIInputEvent out = GUIQueueTestEvent(7, 5, "untouched");
    EXPECT_FALSE(queue.Dequeue(out)); // empty: the out event stays as it was
    EXPECT_EQ(out.m_Type, 7);
    EXPECT_STREQ(out.GetCommandName(), "untouched");

    {
        // The queue keeps copies: the caller's events may go at once.
        const GUIInputEvent down = GUIQueueTestEvent(0, 0, "down");
        queue.QueueEvent(down);
        queue.QueueEvent(GUIQueueTestEvent(2, 1, "move"));
        queue.QueueEvent(GUIQueueTestEvent(1, 0, "up"));
        queue.QueueEvent(GUIQueueTestEvent(3, 1, "drag"));
    }
    ASSERT_EQ(queue.Count(), 4);
    EXPECT_STREQ(queue.FindLastForDisplay(0)->GetCommandName(), "up");
    EXPECT_STREQ(queue.FindLastForDisplay(1)->GetCommandName(), "drag");
    EXPECT_EQ(queue.FindLastForDisplay(2), nullptr);

    queue.RemoveAt(1); // the later events move up
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_STREQ(queue.EventAt(1).GetCommandName(), "up");

    std::string order;
    while (queue.Dequeue(out))
        order += std::string(out.GetCommandName()) + " ";
    EXPECT_EQ(order, "down up drag ");
    EXPECT_EQ(queue.Count(), 0);
}
} // namespace
