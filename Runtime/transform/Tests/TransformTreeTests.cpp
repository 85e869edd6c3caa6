// Tree primitives the cloning code drives directly, and a Transform of another
// class taking over a slot (GameObject::ReplaceTransform).
#include "Runtime/transform/TransformTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"

// A Transform of another class, as the rectangle transform is.
class TestTransformSubclass : public Transform
{
    VELTO_DECLARE_OBJECT_CLASS(TestTransformSubclass, Transform)

    TestTransformSubclass(MemoryLabel label, ObjectCreationMode mode)
        : Transform(label, mode)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(TestTransformSubclass, "TestTransformSubclass", "", 9203, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterSubclass(&TestTransformSubclass::RegisterClass);

// Each transform starts as a root with its own tree and then moves under parent, so siblings end
// up in the order of the calls.
Transform* MakeTransform(const char* name, Transform* parent)
{
    Transform* transform = NewTransformObject(name)->GetTransform();
    if (parent != nullptr)
    {
        // SetParent can refuse, so its result is checked here rather than surfacing later as a
        // wrong hierarchy.
        EXPECT_TRUE(transform->SetParent(parent, kTransformLocalPositionStays));
    }
    return transform;
}

// Clones the hierarchy of top into a new tree the way object cloning does:
// bulk copy with reset masks, new transforms per slot, parent slots from the
// source fathers, then the links rebuilt.
TEST(TransformTreeTest, ClonedSlotsGetTheSourceLinksThroughTheSlotMap)
{
    EnsureTransformTestEnvironment();
    Transform* top = MakeTransform("top", nullptr);
    Transform* a = MakeTransform("a", top);
    MakeTransform("a1", a);
    MakeTransform("b", top);
    a->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    const TransformTree& source = *top->GetTransformTree();
    // Slot 0 is the top, so its subtree size covers the whole hierarchy: 4 here, for top, a, a1
    // and b.
    const uint32_t count = source.m_SubtreeSizes[0];

    TransformTree* clone = TransformTree::Create(count);
    const uint32_t mask = GetTransformChangeDispatch()->TransformSystemMask();
    // After the copy the clone's slots still point at the source transforms; the next loop relies
    // on that to learn where each slot came from.
    TransformTree::CopySubtree(source, 0, *clone, mask, false);
    std::vector<Transform*> sourceBySlot(count);
    // The reverse map is indexed by source slot, which can be anything below the source's
    // capacity, hence that size rather than count. Slots that were not copied stay -1.
    std::vector<int32_t> slotBySource(source.m_Capacity, -1);
    for (int32_t s = 0; s >= 0; s = clone->m_Next[s])
    {
        sourceBySlot[s] = clone->m_Transforms[s];
        // Has to happen before the slot's pointer is overwritten with the new transform.
        slotBySource[sourceBySlot[s]->GetTransformIndex()] = s;
        clone->m_Transforms[s] = NewTestObject<Transform>();
    }
    for (int32_t s = 0; s >= 0; s = clone->m_Next[s])
    {
        // The source links are intact, so they supply the parents. For a1 the father is a, and the
        // map turns a's source slot into a's clone slot.
        const Transform* father = sourceBySlot[s]->GetParent();
        clone->m_Parents[s] = father != nullptr ? slotBySource[father->GetTransformIndex()] : -1;
    }
    TransformTree::RebindClonedTransforms(*clone, sourceBySlot.data(), slotBySource.data(), 0);

    Transform* cloneTop = clone->m_Transforms[0];
    ExpectTreeConsistent(*cloneTop);
    ASSERT_EQ(cloneTop->GetChildrenCount(), 2u);
    Transform* cloneA = cloneTop->GetChild(0);
    EXPECT_EQ(cloneA->GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(cloneA->GetChildrenCount(), 1u);
    // The mask handed to CopySubtree is expected in both the changed and the interest masks, while
    // no hierarchy interest is carried over.
    EXPECT_EQ(clone->m_ChangedMasks[cloneA->GetTransformIndex()], mask);
    EXPECT_EQ(clone->m_InterestMasks[cloneA->GetTransformIndex()], mask);
    EXPECT_EQ(clone->m_HierarchyInterestMasks[cloneA->GetTransformIndex()], 0u);

    // Bare transforms: undo the links before destroying (the root frees the tree).
    for (int32_t s = static_cast<int32_t>(count) - 1; s >= 0; --s)
    {
        // The clones have no game objects, so DestroyTransformObject cannot take them down. Slot 0
        // is the top and has no parent link to undo.
        Transform* t = clone->m_Transforms[s];
        if (s != 0)
            t->RemoveFromParentLink();
    }
    // The pointers are copied out because the first one destroyed is slot 0, which frees the tree
    // and its m_Transforms array with it.
    std::vector<Transform*> clones(clone->m_Transforms, clone->m_Transforms + count);
    for (Transform* t : clones)
        DestroyObject(t);
    DestroyTransformObject(top->GetGameObject());
}

TEST(TransformTreeTest, ReplacedTransformHandsOverItsPlaceEverywhere)
{
    EnsureTransformTestEnvironment();
    // Declared before any transform is made, so that top joins this scene's root list, which the
    // second half of the test reads.
    TestScene scene;
    Transform* top = MakeTransform("top", nullptr);
    Transform* first = MakeTransform("first", top);
    Transform* middle = MakeTransform("middle", top);
    // With a sibling on either side, a parent and a child, middle has a link in every direction
    // for the replacement to take over.
    Transform* child = MakeTransform("child", middle);
    MakeTransform("last", top);
    middle->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    GameObject* gameObject = middle->GetGameObject();
    // Slot and ID are read now because middle no longer exists after ReplaceTransform.
    const int32_t slot = middle->GetTransformIndex();
    const InstanceID oldID = middle->GetInstanceID();

    auto* replacement = NewTestObject<TestTransformSubclass>();
    gameObject->ReplaceTransform(replacement);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), replacement);
    EXPECT_EQ(gameObject->GetTransform(), replacement);
    EXPECT_EQ(ResolveInstanceID(oldID), nullptr);
    EXPECT_EQ(top->GetChild(0), first);
    // Index 1 shows that the replacement kept the place between first and last instead of being
    // appended.
    EXPECT_EQ(top->GetChild(1), replacement);
    EXPECT_EQ(replacement->GetParent(), top);
    EXPECT_EQ(child->GetParent(), replacement);
    EXPECT_EQ(replacement->GetTransformIndex(), slot);
    EXPECT_EQ(replacement->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    // The live value sits in the tree slot and the serialized one in the new object itself, so
    // each needs its own check.
    EXPECT_EQ(replacement->GetSerializedLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    ExpectTreeConsistent(*top);

    // A root hands over its place in the scene's root list.
    auto* rootReplacement = NewTestObject<TestTransformSubclass>();
    // From here on top is gone as well, and the hierarchy is reached through rootReplacement. The
    // listed name is still "top" because the game object stays.
    top->GetGameObject()->ReplaceTransform(rootReplacement);
    EXPECT_EQ(scene.RootNames(), (std::vector<std::string>{"top"}));
    EXPECT_EQ(rootReplacement->GetRootListScene(), scene.Get());
    ExpectTreeConsistent(*rootReplacement);
    DestroyTransformObject(rootReplacement->GetGameObject());
}
} // namespace
