/*
 * Checks how group alphas multiply from an element up through its ancestors, and when a change of
 * alpha is announced to the objects below. A small component registered for these tests counts the
 * group-changed messages through a handler bound to its class. Both tests work on a three-level
 * chain of objects, adding groups and the counter where they need them.
 */
#include <gtest/gtest.h>

#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Counts the group-changed messages its game object receives.
class GroupChangeCounter : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(GroupChangeCounter, Velto::Component)

public:
    GroupChangeCounter(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    static void InitializeClass();
    int m_Count = 0;
};
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(GroupChangeCounter, "GroupChangeCounter", "", 9611, kClassFlagsNone,
                                            &GroupChangeCounter::InitializeClass, nullptr, nullptr)

namespace
{
const TestClassRegistration s_Group(&UI::CanvasGroup::RegisterClass);
const TestClassRegistration s_Counter(&GroupChangeCounter::RegisterClass);

// The cast relies on the handler being registered for GroupChangeCounter alone.
void CountChange(Object* receiver, int32_t, MessageData&)
{
    ++static_cast<GroupChangeCounter*>(receiver)->m_Count;
}

// Passed to the class macro as its initialisation callback; without this binding the counter would
// stay at 0.
void GroupChangeCounter::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnCanvasGroupChanged, &CountChange, nullptr);
}

UI::CanvasGroup* AddGroup(GameObject& gameObject, float alpha)
{
    auto* group = NewTestObject<UI::CanvasGroup>();
    gameObject.AddComponentInternal(group);
    group->SetEnabled(true);
    group->SetAlpha(alpha);
    return group;
}

// The members are created before the constructor body links them, and destroying top takes middle
// and leaf with it.
struct Chain
{
    GameObject* top = NewTransformObject("top");
    GameObject* middle = NewTransformObject("middle");
    GameObject* leaf = NewTransformObject("leaf");
    Chain()
    {
        middle->GetTransform()->SetParent(top->GetTransform(), 0);
        leaf->GetTransform()->SetParent(middle->GetTransform(), 0);
    }
    ~Chain() { DestroyTransformObject(top); }
};
} // namespace

TEST(CanvasGroupTest, AlphaProductUpTheHierarchy)
{
    Chain chain;
    // The leaf has no group and so adds no factor: 0.5 * 0.5 = 0.25. With top as stopAt, just
    // middle's 0.5 remains.
    AddGroup(*chain.top, 0.5f);
    UI::CanvasGroup* lower = AddGroup(*chain.middle, 0.5f);
    Transform* leaf = chain.leaf->GetTransform();
    EXPECT_FLOAT_EQ(ElementGroupAlpha(leaf, nullptr), 0.25f);
    // The walk stops before stopAt.
    EXPECT_FLOAT_EQ(ElementGroupAlpha(leaf, chain.top->GetTransform()), 0.5f);

    // The group that ignores its parents still counts itself, then ends the walk: middle gives 0.5
    // and top is not reached.
    lower->SetIgnoreParentGroups(true);
    bool stopped = false;
    EXPECT_FLOAT_EQ(ElementGroupAlpha(leaf, nullptr, &stopped), 0.5f);
    EXPECT_TRUE(stopped);
    lower->SetIgnoreParentGroups(false);

    // A disabled group counts in no product; one on an inactive game object
    // still does while it stays enabled.
    lower->SetEnabled(false);
    EXPECT_FLOAT_EQ(ElementGroupAlpha(leaf, nullptr), 0.5f);
    lower->SetEnabled(true);
    chain.middle->SetActive(false);
    EXPECT_FLOAT_EQ(ElementGroupAlpha(leaf, nullptr), 0.25f);
}

TEST(CanvasGroupTest, SetAlphaClampsAndNotifiesTheHierarchy)
{
    Chain chain;
    UI::CanvasGroup* group = AddGroup(*chain.middle, 1.0f);
    // Attached after the group is set up, so nothing announced by AddGroup is counted.
    auto* counter = NewTestObject<GroupChangeCounter>();
    chain.leaf->AddComponentInternal(counter);

    group->SetAlpha(1.5f); // differs from the stored 1: clamped back to 1, still announced
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    EXPECT_EQ(counter->m_Count, 1);
    group->SetAlpha(1.0f); // the stored value: nothing
    EXPECT_EQ(counter->m_Count, 1);
    // Clamped to 0, with one message for the one call.
    group->SetAlpha(-2.0f);
    EXPECT_EQ(group->GetAlpha(), 0.0f);
    EXPECT_EQ(counter->m_Count, 2);

    group->SetEnabled(false);
    // Disabling may send a message of its own, so the baseline is taken after it.
    const int afterDisable = counter->m_Count;
    group->SetAlpha(0.5f); // stored, not announced while disabled
    EXPECT_EQ(group->GetAlpha(), 0.5f);
    EXPECT_EQ(counter->m_Count, afterDisable);
}
