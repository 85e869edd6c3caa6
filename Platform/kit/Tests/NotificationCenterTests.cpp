/*
 * One center takes three posts, and the counters show which observers a name, a sender and a
 * removal made in mid-post let through.
 */
#include <gtest/gtest.h>

#include "Platform/kit/NotificationCenter.h"

TEST(NotificationCenterTests, DeliversByNameAndSenderAndSurvivesRemovalDuringAPost)
{
    kit::NotificationCenter center;
    int a = 0, b = 0, c = 0;
    const int senderX = 0, senderY = 0;
    center.AddObserver(&a, "n",
                       [&](const kit::Notification&)
                       {
                           ++a;
                           center.RemoveObserver(&b); // b was due next in this post
                       });
    center.AddObserver(&b, "n", [&](const kit::Notification&) { ++b; });
    // Tied to a sender, c hears "n" from &senderX alone, so the first post, from &senderY, leaves
    // it at 0.
    center.AddObserver(
        &c, "n", [&](const kit::Notification&) { ++c; }, &senderX);
    center.Post("n", &senderY);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    center.Post("n", &senderX);
    EXPECT_EQ(c, 1);
    center.Post("other");
    // Both "n" posts counted, "other" did not.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(center.ObservedNames(&c), std::vector<std::string>{"n"});
    center.RemoveObserver(&c, "n");
    EXPECT_TRUE(center.ObservedNames(&c).empty());
}
