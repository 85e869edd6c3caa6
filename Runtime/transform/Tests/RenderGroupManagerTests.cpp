#include "Runtime/transform/RenderGroupManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

// A registered stand-in for the group class the player lacks, so that the
// lookup and the update can be seen working with groups. Its rebuild logs
// "<name>.Update" and takes its node off the dirty list.
class TestRenderGroup : public RenderGroup
{
    // Registered as a Behaviour subclass: RenderGroup itself has no record.
    VELTO_DECLARE_OBJECT_CLASS(TestRenderGroup, Behaviour)

    TestRenderGroup(MemoryLabel label, ObjectCreationMode mode)
        : RenderGroup(label, mode)
    {
    }

    void Update() override
    {
        GameObject* gameObject = GetGameObject();
        TestCallLog().push_back(std::string(gameObject != nullptr ? gameObject->GetName() : "-") + ".Update");
        m_Dirty = 0;
        m_DirtyNode.RemoveFromList();
    }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

VELTO_IMPLEMENT_OBJECT_CLASS(TestRenderGroup, "TestRenderGroup", "", 9301, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterGroup(&TestRenderGroup::RegisterClass);

class RenderGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        TestCallLog().clear();
        CreateRenderGroupManager();
        m_Manager = GetRenderGroupManager();
        ASSERT_NE(m_Manager, nullptr);
        // root > middle > leaf
        m_Root = NewTransformObject("root");
        m_Middle = NewTransformObject("middle");
        m_Leaf = NewTransformObject("leaf");
        ASSERT_TRUE(m_Middle->GetTransform()->SetParent(m_Root->GetTransform(), 0));
        ASSERT_TRUE(m_Leaf->GetTransform()->SetParent(m_Middle->GetTransform(), 0));
    }
    void TearDown() override
    {
        DestroyRenderGroupManager();
        DestroyTransformObject(m_Root);
    }

    // An enabled group on an active game object is registered.
    TestRenderGroup* AddGroup(GameObject& gameObject, uint32_t groupIndex)
    {
        auto* group = NewTestObject<TestRenderGroup>();
        gameObject.AddComponentInternal(group);
        group->SetEnabled(true);
        group->UpdateEnabledState(true);
        group->m_GroupIndex = groupIndex;
        group->m_DirtyNode.SetOwner(group);
        return group;
    }
    RenderGroup* Find(GameObject& gameObject)
    {
        return FindRenderGroupOfClass(*gameObject.GetTransform(), TestRenderGroup::GetClassInfoStatic());
    }

    RenderGroupManager* m_Manager = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Middle = nullptr;
    GameObject* m_Leaf = nullptr;
};

TEST(RenderGroupSortKeyTest, OrdersByTheLowHalfThenTheHighHalfAsSignedValues)
{
    struct Case
    {
        int16_t low;
        int16_t high;
        uint32_t key;
    };
    const Case cases[] = {
        {-32768, 32767, 0x0000FFFFu},
        {0, 0, 0x80008000u},
        {-1, 1, 0x7FFF8001u},
        {32767, -32768, 0xFFFF0000u},
    };
    for (const Case& c : cases)
    {
        const uint32_t word =
            static_cast<uint16_t>(c.low) | (static_cast<uint32_t>(static_cast<uint16_t>(c.high)) << 16);
        EXPECT_EQ(RenderGroup::SortKeyOf(word), c.key) << c.low << ", " << c.high;
    }
}

TEST_F(RenderGroupTest, WithoutTheGroupClassRenderersHaveNoGroupAndCamerasCopyNoRecords)
{
    // Even a usable group component is not found: its class has no record here.
    AddGroup(*m_Root, 0);
    uint32_t groupIndex = 7;
    m_Manager->OnRendererChanged(*m_Leaf->GetTransform(), groupIndex);
    EXPECT_EQ(groupIndex, kNoRenderGroup);
    EXPECT_EQ(FindRenderGroup(*m_Leaf->GetTransform()), nullptr);

    RenderGroupManagerUpdate();
    dynamic_array<RenderGroupRecord> snapshot;
    snapshot.Resize(3);
    m_Manager->CopyRecords(snapshot);
    EXPECT_EQ(snapshot.size(), 0u);
}

TEST_F(RenderGroupTest, LookupTakesTheNearestUsableGroupAndLooksAboveUnusableOnes)
{
    EXPECT_EQ(Find(*m_Leaf), nullptr);

    TestRenderGroup* top = AddGroup(*m_Root, 0);
    TestRenderGroup* middle = AddGroup(*m_Middle, 1);
    EXPECT_EQ(Find(*m_Leaf), middle);
    EXPECT_EQ(Find(*m_Root), top);

    middle->SetEnabled(false); // disabled: not registered either
    EXPECT_EQ(Find(*m_Leaf), top);
    middle->SetEnabled(true);
    middle->m_GroupIndex = kNoRenderGroup; // not indexed
    EXPECT_EQ(Find(*m_Leaf), top);
    top->m_GroupIndex = kNoRenderGroup; // nothing usable up to the root
    EXPECT_EQ(Find(*m_Leaf), nullptr);

    TestRenderGroup* detached = NewTestObject<TestRenderGroup>();
    EXPECT_EQ(FindRenderGroupOfClass(*detached, TestRenderGroup::GetClassInfoStatic()), nullptr);
    DestroyObject(detached);
}

TEST_F(RenderGroupTest, UpdateRebuildsDirtyGroupsInOrderThenWritesTheRootGroupRecords)
{
    m_Root->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    m_Middle->GetTransform()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    TestRenderGroup* root = AddGroup(*m_Root, 0);
    TestRenderGroup* child = AddGroup(*m_Middle, 1);
    child->m_ParentGroupIndex = 0;
    child->m_DirtyNode.SetOwner(root);
    TestRenderGroup* other = AddGroup(*m_Leaf, 2);
    root->m_SortWord = 0x7fff8000u; // low -32768, high 32767
    other->m_SortWord = 0x00010002u;
    m_Manager->GetGroups().PushBack(root);
    m_Manager->GetGroups().PushBack(child);
    m_Manager->GetGroups().PushBack(other);

    RenderGroupListNode& list = m_Manager->GetDirtyList();
    other->m_DirtyNode.InsertBefore(list);
    child->m_DirtyNode.InsertBefore(list);
    m_Manager->Update();
    // Each node's owner (the root of its chain) rebuilds, in list order.
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"leaf.Update", "root.Update"}));
    EXPECT_TRUE(m_Manager->IsDirtyListEmpty());
    EXPECT_FALSE(child->m_DirtyNode.IsInList());

    dynamic_array<RenderGroupRecord> snapshot;
    m_Manager->CopyRecords(snapshot);
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[0].position.x, 1.0f);
    EXPECT_EQ(snapshot[0].position.z, 3.0f);
    EXPECT_EQ(snapshot[0].factors.y, 1.0f);
    EXPECT_EQ(snapshot[0].sortKey, 0x0000FFFFu);
    EXPECT_EQ(snapshot[2].position.x, 11.0f); // world position, through the middle
    EXPECT_EQ(snapshot[2].sortKey, 0x80028001u);
    // A group below another keeps its record as it was (new here: zero).
    EXPECT_EQ(snapshot[1].sortKey, 0u);
    EXPECT_EQ(snapshot[1].factors.x, 0.0f);

    // Destroying the manager leaves no group linked to its list.
    other->m_DirtyNode.InsertBefore(list);
    DestroyRenderGroupManager();
    EXPECT_FALSE(other->m_DirtyNode.IsInList());
    EXPECT_EQ(GetRenderGroupManager(), nullptr);
    RenderGroupManagerUpdate(); // nothing without a manager
}
} // namespace
