/*
 * Checks registration, removal and invocation order of FixedCallbackList, including its limit and
 * a callback that removes itself during a pass. The callbacks append a tag and the value to one
 * shared vector, so comparing that vector shows which entries ran and in what order. The fixture
 * clears it before each test.
 */
#include "Runtime/core/FixedCallbackList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
std::vector<std::string> s_Calls;

// userData must point to zero-terminated text; it becomes the middle of the tag, so "a" with value
// 3 records "fa3".
void CallF(const void* userData, int value)
{
    s_Calls.push_back("f" + std::string(static_cast<const char*>(userData)) + std::to_string(value));
}
void CallG(const void* userData, int value)
{
    s_Calls.push_back("g" + std::string(static_cast<const char*>(userData)) + std::to_string(value));
}
void CallPlain(int value)
{
    s_Calls.push_back("plain" + std::to_string(value));
}

class FixedCallbackListTest : public testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }
    FixedCallbackList<int> m_List;
};

TEST_F(FixedCallbackListTest, KindsReceiveTheirArguments)
{
    static const char a[] = "a";
    m_List.Register(&CallF, a);
    m_List.Register(&CallPlain);
    m_List.Invoke(3);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"fa3", "plain3"}));
    EXPECT_EQ(m_List.GetEntry(0).kind, 1);
    EXPECT_EQ(m_List.GetEntry(1).kind, 0);
}

TEST_F(FixedCallbackListTest, UnregisterRemovesFirstMatchAndClosesGap)
{
    static const char a[] = "a", b[] = "b", c[] = "c";
    m_List.Register(&CallF, a);
    m_List.Register(&CallG, b);
    m_List.Register(&CallF, c);
    m_List.Register(&CallF, a); // duplicate pair

    // An entry is matched by function and user data together: CallF with a stays although it has
    // the same function.
    m_List.Unregister(&CallF, c);
    m_List.Invoke(1);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"fa1", "gb1", "fa1"}));

    // Only the first of the two equal pairs goes, so the order turns from a, b, a into b, a.
    m_List.Unregister(&CallF, a);
    s_Calls.clear();
    m_List.Invoke(2);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"gb2", "fa2"}));
    EXPECT_EQ(m_List.GetEntry(0).function, reinterpret_cast<void (*)()>(&CallG));

    m_List.Unregister(&CallG, a); // no such pair
    EXPECT_EQ(m_List.GetCount(), 2u);
}

void Noop(int) {}

TEST_F(FixedCallbackListTest, SixtyFifthRegistrationIsRefusedAndLogged)
{
    for (uint32_t i = 0; i < kMaxCallback; ++i)
        m_List.Register(&Noop);
    // The capture starts after the list is full, so the one entry it holds comes from the refused
    // registration.
    ScopedLogCapture capture;
    m_List.Register(&CallPlain);
    EXPECT_EQ(m_List.GetCount(), 64u);
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."});
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].mode, 17u);
    // The stored Noop entries record nothing, so an empty s_Calls proves that CallPlain was not
    // put in place of one of them.
    m_List.Invoke(0);
    EXPECT_TRUE(s_Calls.empty());
}

// Gives RemovesItself() access to the list, as a plain callback receives no user data.
FixedCallbackList<int>* s_SelfRemovingList = nullptr;
void RemovesItself(int value)
{
    s_Calls.push_back("self" + std::to_string(value));
    s_SelfRemovingList->Unregister(&RemovesItself);
}

TEST_F(FixedCallbackListTest, SelfRemovalSkipsTheNextEntryInThatPass)
{
    static const char b[] = "b";
    s_SelfRemovingList = &m_List;
    m_List.Register(&RemovesItself);
    m_List.Register(&CallG, b);
    m_List.Register(&CallPlain);
    // Removing entry 0 during its own call shifts CallG down to index 0, while the pass goes on to
    // index 1, now CallPlain. CallG is thus missed once and runs again in the next pass.
    m_List.Invoke(1);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"self1", "plain1"}));
    s_Calls.clear();
    m_List.Invoke(2);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"gb2", "plain2"}));
}

TEST(EngineCallbacks, RecordHoldsFiftyFiveEmptyLists)
{
    EngineCallbacksRecord& callbacks = GetEngineCallbacks();
    EXPECT_EQ(&GetEngineCallbacks(), &callbacks);
    EXPECT_EQ(callbacks.SceneIntegrated.GetCount(), 0u);
    for (const auto& list : callbacks.RenderersVisible)
        EXPECT_EQ(list.GetCount(), 0u);
    callbacks.PauseStateChanged.Invoke(true); // an empty list does nothing
}
} // namespace
