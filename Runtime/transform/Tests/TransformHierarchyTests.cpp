/*
 * Drives transforms through reparenting, sibling moves, removal, tree building and local edits,
 * and checks that the parent and child links, the slot arrays of the shared tree and the recorded
 * messages agree afterwards. The fixture creates objects, attaches them through the real
 * SetParent() and destroys the roots that are left at the end; emptying the message log after the
 * setup lets a test see just what its own calls sent. One test compares thousands of random edits
 * with a plain pointer model. Others plant components that edit the hierarchy from inside a
 * message, and so change what SetParent() is working on.
 */
#include "Runtime/transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Keeps the objects of a test in m_Objects. A test that destroys one itself has to take it out of
// that list first, or TearDown() would touch a deleted object.
class TransformHierarchyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        TransformMessageLog().clear();
    }
    void TearDown() override
    {
        // The roots are gathered before any is destroyed. Destroying a root takes its descendants
        // with it, so asking a later list entry for its parent in the same loop could reach a
        // deleted child.
        std::vector<GameObject*> roots;
        for (GameObject* gameObject : m_Objects)
        {
            if (gameObject->GetTransform()->GetParent() == nullptr)
                roots.push_back(gameObject);
        }
        for (GameObject* root : roots)
            DestroyTransformObject(root);
    }

    // A new object, attached under parent with its local values kept.
    Transform* Make(const char* name, Transform* parent = nullptr, bool listen = false)
    {
        // The listener goes in before the transform is attached, so the messages of that attach
        // are logged too. Tests that compare messages call TakeMessages() after their setup to
        // drop them.
        GameObject* gameObject = NewTransformObject(name);
        if (listen)
            AddTransformListener(*gameObject);
        m_Objects.push_back(gameObject);
        Transform* transform = gameObject->GetTransform();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent, kTransformLocalPositionStays));
        }
        return transform;
    }

    std::vector<std::string> TakeMessages()
    {
        // Swapping leaves the shared log empty, so a second call in a row returns nothing.
        std::vector<std::string> log;
        log.swap(TransformMessageLog());
        return log;
    }

    std::vector<GameObject*> m_Objects;
};

// Returns the slots in use in chain order. The root sits in slot 0 and a negative m_Next ends the
// walk, so in a consistent tree each parent is listed ahead of its descendants.
std::vector<int32_t> ChainOf(const TransformTree& tree)
{
    std::vector<int32_t> chain;
    for (int32_t s = 0; s >= 0; s = tree.m_Next[s])
        chain.push_back(s);
    return chain;
}

// ---------------------------------------------------------------------------
// Random edits against a pointer model

struct ModelNode
{
    // -1 marks a root, as it does for the newParent argument of ModelSetParent().
    int parent = -1;
    std::vector<int> children;
};

// Walks up from node and counts top as part of its own subtree, which is how the model also
// refuses to parent a node to itself.
bool ModelIsInSubtree(const std::vector<ModelNode>& model, int node, int top)
{
    for (int n = node; n != -1; n = model[n].parent)
    {
        if (n == top)
            return true;
    }
    return false;
}

// Gives the result expected of SetParent(): true when the parent is already right, false for a
// move below itself or a descendant. Neither of these two cases changes the model.
bool ModelSetParent(std::vector<ModelNode>& model, int node, int newParent)
{
    // Comes before the removal and the append below, because a node given its current parent keeps
    // its place among its siblings instead of moving to the end.
    if (model[node].parent == newParent)
        return true;
    if (newParent != -1 && ModelIsInSubtree(model, newParent, node))
        return false;
    if (model[node].parent != -1)
    {
        std::vector<int>& siblings = model[model[node].parent].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    }
    if (newParent != -1)
        model[newParent].children.push_back(node);
    model[node].parent = newParent;
    return true;
}

// Does nothing for a root, which has no sibling list in the model. Indices outside the list are
// clamped instead of refused.
void ModelSetSiblingIndex(std::vector<ModelNode>& model, int node, int index)
{
    if (model[node].parent == -1)
        return;
    std::vector<int>& siblings = model[model[node].parent].children;
    const int count = static_cast<int>(siblings.size());
    const int wanted = std::max(index, 0);
    if (wanted < count && siblings[wanted] == node)
        return;
    // The index counts positions after the node was taken out, so count - 1 is the highest one.
    // Moving a to 2 in {a, b, c} first leaves {b, c}, then inserts at 2 and gives {b, c, a}; index
    // 9 ends in the same place.
    const int b = std::min(wanted, count - 1);
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    siblings.insert(siblings.begin() + b, node);
}

TEST_F(TransformHierarchyTest, RandomReparentingAndReorderingKeepEveryTreeInvariant)
{
    constexpr int kNodes = 16;
    constexpr int kSteps = 3000;
    std::vector<Transform*> transforms;
    for (int i = 0; i < kNodes; ++i)
        transforms.push_back(Make(("n" + std::to_string(i)).c_str()));
    std::vector<ModelNode> model(kNodes);

    // A fixed seed repeats the same edits on each run with the same standard library, so a failing
    // step can be reached again by its number.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> pickNode(0, kNodes - 1);
    std::uniform_int_distribution<int> pickPercent(0, 99);
    std::uniform_real_distribution<float> pickValue(-2.0f, 2.0f);
    for (int step = 0; step < kSteps; ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        const int node = pickNode(random);
        const int roll = pickPercent(random);
        // Of the rolls 0 to 99, 0 to 9 detach, 10 to 64 attach to a random node, 65 to 89 reorder
        // siblings and 90 to 99 move a transform.
        if (roll < 65)
        {
            // Roots now and then, so trees split as well as merge.
            const int newParent = roll < 10 ? -1 : pickNode(random);
            const int32_t flags = roll % 2 == 0 ? kTransformWorldPositionStays : kTransformLocalPositionStays;
            const bool expected = ModelSetParent(model, node, newParent);
            // The random parent may be the node itself or one of its descendants. The model then
            // returns false and SetParent() has to refuse as well.
            ASSERT_EQ(transforms[node]->SetParent(newParent == -1 ? nullptr : transforms[newParent], flags), expected);
        }
        else if (roll < 90)
        {
            // Gives -1 to 5: a draw of 0 becomes -1 and a draw of 6 becomes 5. Negative indices
            // and ones past the end of a short child list are thus both tried.
            const int index = pickPercent(random) % 7 - 1;
            ModelSetSiblingIndex(model, node, index);
            transforms[node]->SetSiblingIndex(index, true);
        }
        else
        {
            // The model knows nothing of positions. This edit is there to be mixed with the
            // others, and the checks below must hold after it too.
            transforms[node]->SetLocalPosition(Vector3f(pickValue(random), pickValue(random), pickValue(random)));
        }

        // All nodes are compared after each step, not just the edited one, since a wrong relink
        // can damage a part of the tree that the edit never named.
        for (int i = 0; i < kNodes; ++i)
        {
            const Transform* expectedParent = model[i].parent == -1 ? nullptr : transforms[model[i].parent];
            ASSERT_EQ(transforms[i]->GetParent(), expectedParent) << "node " << i;
            ASSERT_EQ(transforms[i]->GetChildrenCount(), model[i].children.size()) << "node " << i;
            for (size_t c = 0; c < model[i].children.size(); ++c)
                ASSERT_EQ(transforms[i]->GetChild(c), transforms[model[i].children[c]]) << "node " << i;
            if (model[i].parent == -1)
                ExpectTreeConsistent(*transforms[i]);
        }
        // A failure inside ExpectTreeConsistent() does not leave this function by itself. Stopping
        // here keeps one broken step from being reported again by the steps after it.
        if (HasFailure())
            return;
    }
}

// ---------------------------------------------------------------------------
// Reparenting

TEST_F(TransformHierarchyTest, SetParentToTheCurrentParentSucceedsWithoutMessages)
{
    Transform* parent = Make("parent", nullptr, true);
    Transform* child = Make("child", parent, true);
    TakeMessages();
    EXPECT_TRUE(child->SetParent(parent, kTransformWorldPositionStays));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TransformHierarchyTest, SetParentOntoItselfOrADescendantIsRefusedSilently)
{
    Transform* root = Make("root", nullptr, true);
    Transform* child = Make("child", root, true);
    Transform* grandchild = Make("grandchild", child, true);
    TakeMessages();
    // Taken before the calls, so that the comparison below also catches a refusal that had already
    // relinked something.
    const std::vector<int32_t> chain = ChainOf(*root->GetTransformTree());

    ScopedLogCapture log;
    EXPECT_FALSE(child->SetParent(child, kTransformWorldPositionStays));
    EXPECT_FALSE(child->SetParent(grandchild, kTransformWorldPositionStays));
    EXPECT_FALSE(root->SetParent(grandchild, kTransformLocalPositionStays));
    // Entries() and not just Errors(): a refused cycle logs nothing at all, unlike the refusal
    // during deactivation, which logs an error.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(ChainOf(*root->GetTransformTree()), chain);
    ExpectTreeConsistent(*root);
}

TEST_F(TransformHierarchyTest, SetParentIsRefusedForObjectsBeingDestroyed)
{
    Transform* parent = Make("parent");
    Transform* child = Make("child");
    parent->GetGameObject()->MarkBeingDestroyed();
    EXPECT_FALSE(child->SetParent(parent, kTransformWorldPositionStays));
    EXPECT_EQ(child->GetParent(), nullptr);
}

// Reparents its own transform when its game object is deactivated.
class TestReparentOnDeactivate : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestReparentOnDeactivate, Velto::Component)

    TestReparentOnDeactivate(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    // Runs inside the SetActive() of the parent, at a moment when SetParent() has to refuse.
    void Deactivate(int32_t) override { m_Result = GetGameObject()->GetTransform()->SetParent(m_Target, 1); }

    // Must be set before the deactivation, since a null target would ask for a detach instead.
    Transform* m_Target = nullptr;
    // Starts as true, so reading false proves both that Deactivate() ran and that SetParent()
    // refused.
    bool m_Result = true;
};
VELTO_IMPLEMENT_OBJECT_CLASS(TestReparentOnDeactivate, "TestReparentOnDeactivate", "", 9202, kClassFlagsNone)
const TestClassRegistration s_RegisterReparentOnDeactivate(&TestReparentOnDeactivate::RegisterClass);

TEST_F(TransformHierarchyTest, SetParentDuringDeactivationOfTheParentIsRefusedWithError)
{
    Transform* parent = Make("parent");
    Transform* child = Make("child", parent);
    Transform* other = Make("other");
    auto* reparenter = NewTestObject<TestReparentOnDeactivate>();
    child->GetGameObject()->AddComponentInternal(reparenter);
    reparenter->m_Target = other;

    ScopedLogCapture log;
    // Deactivating the parent reaches the child's components, so the reparenter calls SetParent()
    // while the parent is still in the middle of its change.
    parent->GetGameObject()->SetActive(false);
    EXPECT_FALSE(reparenter->m_Result);
    EXPECT_EQ(child->GetParent(), parent);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Cannot change GameObject hierarchy while activating or deactivating the parent.");
    ExpectTreeConsistent(*parent);
}

TEST_F(TransformHierarchyTest, DetachingMakesTheRootOfAnExactlySizedTreeInTheOldParentsScene)
{
    TestScene scene;
    Transform* parent = Make("parent");
    Transform* child = Make("child", parent);
    Make("grandchild", child);
    Make("sibling", parent);
    EXPECT_EQ(scene.RootNames(), (std::vector<std::string>{"parent"}));

    ASSERT_TRUE(child->SetParent(nullptr, kTransformWorldPositionStays));
    // As the new root, child takes slot 0. It and its grandchild need two slots, and the detached
    // tree gets exactly that many, with no room to spare.
    EXPECT_EQ(child->GetTransformIndex(), 0);
    EXPECT_EQ(child->GetTransformTree()->m_Capacity, 2u);
    EXPECT_NE(child->GetTransformTree(), parent->GetTransformTree());
    ExpectTreeConsistent(*child);
    ExpectTreeConsistent(*parent);
    EXPECT_EQ(scene.RootNames(), (std::vector<std::string>{"parent", "child"}));
    EXPECT_EQ(child->GetScene(), scene.Get());

    // Attaching again takes it off the root list.
    ASSERT_TRUE(child->SetParent(parent, kTransformWorldPositionStays));
    EXPECT_EQ(scene.RootNames(), (std::vector<std::string>{"parent"}));
    EXPECT_EQ(child->GetRootListScene(), nullptr);
}

TEST_F(TransformHierarchyTest, AttachedRootTakesFreeSlotsInOrderRightAfterTheNewParentsSubtree)
{
    Transform* top = Make("top");
    Transform* a = Make("a", top);
    Transform* a1 = Make("a1", a);
    Transform* b = Make("b", top);
    Transform* spare = Make("spare", top);
    // Freeing a slot in the middle puts it first on the free chain.
    ASSERT_TRUE(spare->SetParent(nullptr, kTransformLocalPositionStays));
    TransformTree* tree = top->GetTransformTree();
    const int32_t firstFree = tree->m_FirstFree;
    // Free slots are linked through m_Next like the used ones, starting at m_FirstFree. Two are
    // needed here because root brings a child.
    const int32_t secondFree = tree->m_Next[firstFree];
    ASSERT_GE(secondFree, 0);

    Transform* root = Make("root");
    Transform* rootChild = Make("rootChild", root);
    ASSERT_TRUE(root->SetParent(a, kTransformLocalPositionStays));
    EXPECT_EQ(root->GetTransformTree(), tree);
    EXPECT_EQ(root->GetTransformIndex(), firstFree);
    EXPECT_EQ(rootChild->GetTransformIndex(), secondFree);
    // The new subtree comes after a1, the end of a's subtree, and before b. The chain stays in
    // pre-order whatever numbers the reused slots have.
    const std::vector<int32_t> expected = {
        top->GetTransformIndex(), a->GetTransformIndex(), a1->GetTransformIndex(), firstFree, secondFree,
        b->GetTransformIndex()};
    EXPECT_EQ(ChainOf(*tree), expected);
    ExpectTreeConsistent(*top);
}

TEST_F(TransformHierarchyTest, MovingWithinOneTreeKeepsEverySlot)
{
    Transform* top = Make("top");
    Transform* a = Make("a", top);
    Transform* a1 = Make("a1", a);
    Transform* b = Make("b", top);
    Transform* b1 = Make("b1", b);
    TransformTree* tree = top->GetTransformTree();
    // Noted before the move. Within one tree only the links change, so a slot index read earlier
    // still names the same transform afterwards.
    const std::vector<int32_t> slots = {top->GetTransformIndex(), a->GetTransformIndex(), a1->GetTransformIndex(),
                                        b->GetTransformIndex(), b1->GetTransformIndex()};

    ASSERT_TRUE(b->SetParent(a1, kTransformWorldPositionStays));
    EXPECT_EQ(top->GetTransformTree(), tree);
    EXPECT_EQ((std::vector<int32_t>{top->GetTransformIndex(), a->GetTransformIndex(), a1->GetTransformIndex(),
                                    b->GetTransformIndex(), b1->GetTransformIndex()}),
              slots);
    EXPECT_EQ(tree->m_SubtreeSizes[a->GetTransformIndex()], 4u);
    ExpectTreeConsistent(*top);
}

TEST_F(TransformHierarchyTest, FullTreeOfCapacityFourReceivingOneTransformGrowsToTen)
{
    Transform* top = Make("top");
    Make("a", top);
    Make("b", top);
    Make("c", top);
    // top and its three children fill all four slots, so the free chain is empty and the next
    // attach has to grow the tree. Afterwards five of the ten slots are in use.
    ASSERT_EQ(top->GetTransformTree()->m_Capacity, 4u);
    ASSERT_EQ(top->GetTransformTree()->m_FirstFree, -1);

    Make("d", top);
    EXPECT_EQ(top->GetTransformTree()->m_Capacity, 10u);
    ExpectTreeConsistent(*top);
}

TEST_F(TransformHierarchyTest, KeepingTheWorldPoseOrTheLocalValues)
{
    Transform* oldParent = Make("oldParent");
    // Both parents scale uniformly. With a rotated child, a non-uniform parent scale would bring
    // in shear, which position, rotation and scale cannot reproduce under the new parent.
    oldParent->SetLocalTRS(Vector3f(3.0f, -1.0f, 2.0f), Quaternionf(0.2f, 0.5f, -0.1f, 0.84f),
                           Vector3f(2.0f, 2.0f, 2.0f));
    Transform* newParent = Make("newParent");
    newParent->SetLocalTRS(Vector3f(-4.0f, 0.5f, 1.0f), Quaternionf(-0.4f, 0.1f, 0.3f, 0.86f),
                           Vector3f(0.5f, 0.5f, 0.5f));
    Transform* child = Make("child", oldParent);
    child->SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.1f, -0.3f, 0.2f, 0.92f), Vector3f(1.0f, 3.0f, 0.5f));

    Vector3f position;
    Quaternionf rotation;
    child->GetPositionAndRotation(position, rotation);
    const Vector3f scale = child->GetLossyScale();
    // The world scale is (2, 6, 1), the parent's 2 times the local (1, 3, 0.5). Under a parent of
    // scale 0.5 the local scale has to become (4, 12, 2) to keep it.
    ASSERT_TRUE(child->SetParent(newParent, kTransformWorldPositionStays));
    Vector3f newPosition;
    Quaternionf newRotation;
    child->GetPositionAndRotation(newPosition, newRotation);
    const Vector3f newScale = child->GetLossyScale();
    for (int i = 0; i < 3; ++i)
    {
        // The position tolerance is relative only above 1, so a coordinate near zero does not
        // demand more precision than the floats involved can give.
        EXPECT_NEAR(newPosition[i], position[i], 1e-4f * std::max(1.0f, std::fabs(position[i])));
        EXPECT_NEAR(newScale[i], scale[i], 1e-4f * std::fabs(scale[i]));
    }
    // q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(Dot(newRotation, rotation)), 1.0f, 1e-5f);

    const Vector3f localPosition = child->GetLocalPosition();
    const Vector3f localScale = child->GetLocalScale();
    ASSERT_TRUE(child->SetParent(oldParent, kTransformLocalPositionStays));
    // Compared without a tolerance: this mode keeps the local values as they are, so no rounding
    // should enter.
    EXPECT_EQ(child->GetLocalPosition(), localPosition);
    EXPECT_EQ(child->GetLocalScale(), localScale);
}

TEST_F(TransformHierarchyTest, SetParentSendsItsMessagesInOrder)
{
    Transform* oldParent = Make("old", nullptr, true);
    Transform* newParent = Make("new", nullptr, true);
    Transform* child = Make("child", oldParent, true);
    Make("grandchild", child, true);
    TakeMessages();

    ASSERT_TRUE(child->SetParent(newParent, kTransformLocalPositionStays));
    // The whole subtree hears of the coming change first, then gets its change flags, then the
    // parent change; the old and the new parent follow at the end. The grandchild's 9B is the
    // child's 8B with 0x10 added, the bit for a change that came from a parent.
    const std::vector<std::string> expected = {
        "child:BeforeParentChanged", "grandchild:BeforeParentChanged", "child:Changed 8B",    "grandchild:Changed 9B",
        "child:ParentChanged",       "grandchild:ParentChanged",       "old:ChildrenChanged", "new:ChildrenChanged",
    };
    EXPECT_EQ(TakeMessages(), expected);
}

// ---------------------------------------------------------------------------
// Receivers of "OnBeforeTransformParentChanged" that edit the hierarchy

// Runs its actions once each: m_Action the first time its game object hears
// that its transform (or an ancestor) is about to get a new parent,
// m_AfterAction the first time it hears that it got one.
class TestHierarchyEditor : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestHierarchyEditor, Velto::Component)

    TestHierarchyEditor(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }

    std::function<void()> m_Action;
    std::function<void()> m_AfterAction;
};

void RunOnce(std::function<void()>& slot)
{
    // The action leaves the slot before it runs. An action that calls SetParent() on the same
    // transform causes the same message again, and the nested call must find the slot empty or it
    // would start the action once more.
    std::function<void()> action;
    action.swap(slot);
    if (action)
        action();
}

void RegisterEditorHandler()
{
    // The handlers run the stored actions from inside the message, while the SetParent() that sent
    // it is still under way.
    MessageRegistry& registry = GetMessageRegistry();
    const RuntimeClassInfo* editor = TestHierarchyEditor::GetClassInfoStatic();
    registry.RegisterHandler(
        editor, kOnBeforeTransformParentChanged,
        [](Object* receiver, int32_t, MessageData&) { RunOnce(static_cast<TestHierarchyEditor*>(receiver)->m_Action); },
        nullptr);
    registry.RegisterHandler(
        editor, kOnTransformParentChanged,
        [](Object* receiver, int32_t, MessageData&)
        { RunOnce(static_cast<TestHierarchyEditor*>(receiver)->m_AfterAction); },
        nullptr);
}
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestHierarchyEditor, "TestHierarchyEditor", "", 9204, kClassFlagsNone,
                                            &RegisterEditorHandler, nullptr, nullptr)
const TestClassRegistration s_RegisterHierarchyEditor(&TestHierarchyEditor::RegisterClass);

// What the receiver does to the hierarchy while SetParent() waits for its first message to return.
enum class EditorAction
{
    AddChildToMoving,
    AddManyChildrenToMoving,
    RemoveChildOfMoving,
    MoveMovingElsewhere,
    FillNewParentsTree,
};

struct EditingReceiverCase
{
    const char* name;
    // Also decides where the moving transform starts: as a root when attaching, below oldParent
    // when detaching.
    bool attach; // else detach
    EditorAction action;
};

class TransformEditingReceiverTest : public TransformHierarchyTest,
                                     public testing::WithParamInterface<EditingReceiverCase>
{
};

// The moving transform has a child; attaching goes into a tree that is full,
// so that the call has to grow it; detaching starts from another hierarchy.
TEST_P(TransformEditingReceiverTest, SetParentWorksOnTheHierarchyAsTheReceiverLeftIt)
{
    // SetParent() sends its first message before it moves anything. Trees, slots and subtree sizes
    // read before that message may be out of date when it returns, and each case changes a
    // different part of them.
    const EditingReceiverCase& param = GetParam();
    Transform* oldParent = Make("oldParent");
    Transform* moving = Make("moving", param.attach ? nullptr : oldParent);
    Transform* child = Make("child", moving);
    Transform* target = Make("target");
    Make("targetChild", target);
    Transform* elsewhere = Make("elsewhere");
    Make("elsewhereChild", elsewhere);
    Transform* newParent = param.attach ? target : nullptr;

    std::vector<Transform*> added;
    auto* editor = NewTestObject<TestHierarchyEditor>();
    moving->GetGameObject()->AddComponentInternal(editor);
    // Captures the locals by reference. That holds because the action runs, and is dropped, during
    // the SetParent() below, before this function returns.
    editor->m_Action = [&]
    {
        switch (param.action)
        {
        case EditorAction::AddChildToMoving:
            added.push_back(Make("added", moving));
            break;
        case EditorAction::AddManyChildrenToMoving:
            // Enough to grow the moving transform's own tree.
            for (int i = 0; i < 6; ++i)
                added.push_back(Make("added", moving));
            break;
        case EditorAction::RemoveChildOfMoving:
            EXPECT_TRUE(child->SetParent(nullptr, kTransformWorldPositionStays));
            break;
        case EditorAction::MoveMovingElsewhere:
            // This nested call sends the message to the same editor again, whose slot RunOnce()
            // has already emptied. The outer call then finds moving below elsewhere and has to
            // take it on from there.
            EXPECT_TRUE(moving->SetParent(elsewhere, kTransformWorldPositionStays));
            break;
        case EditorAction::FillNewParentsTree:
            // The fillers go under oldParent, whose tree still contains moving when it is about to
            // detach. That tree goes from three transforms to eight, so a pointer to it taken
            // before the message may no longer be the right one.
            for (int i = 0; i < 5; ++i)
                Make("filler", oldParent);
            break;
        }
    };

    const Vector3f position(1.0f, 2.0f, 3.0f);
    moving->SetPosition(position);
    ASSERT_TRUE(moving->SetParent(newParent, kTransformWorldPositionStays));
    EXPECT_EQ(moving->GetParent(), newParent);
    const Vector3f after = moving->GetPosition();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(after[i], position[i], 1e-4f);

    const bool removed = param.action == EditorAction::RemoveChildOfMoving;
    // The child from the setup counts as one unless it was removed: 2 after adding one child, 7
    // after adding six, 0 after the removal.
    EXPECT_EQ(moving->GetChildrenCount(), (removed ? 0u : 1u) + added.size());
    EXPECT_EQ(child->GetParent(), removed ? nullptr : moving);
    for (Transform* t : added)
        EXPECT_EQ(t->GetParent(), moving);
    // The receiver can leave several trees behind, so each root is checked and not just the one
    // that moving ended in.
    for (GameObject* gameObject : m_Objects)
    {
        Transform* t = gameObject->GetTransform();
        if (t->GetParent() == nullptr)
            ExpectTreeConsistent(*t);
    }
}

// FillNewParentsTree is used only with detaching, where moving sits in the tree that is being
// filled.
const EditingReceiverCase kEditingReceiverCases[] = {
    {"AttachAfterAddingAChild", true, EditorAction::AddChildToMoving},
    {"AttachAfterGrowingTheMovingTree", true, EditorAction::AddManyChildrenToMoving},
    {"AttachAfterRemovingAChild", true, EditorAction::RemoveChildOfMoving},
    {"AttachAfterMovingElsewhere", true, EditorAction::MoveMovingElsewhere},
    {"DetachAfterAddingAChild", false, EditorAction::AddChildToMoving},
    {"DetachAfterGrowingTheOldTree", false, EditorAction::AddManyChildrenToMoving},
    {"DetachAfterRemovingAChild", false, EditorAction::RemoveChildOfMoving},
    {"DetachAfterMovingElsewhere", false, EditorAction::MoveMovingElsewhere},
    {"DetachAfterGrowingTheOldParentsTree", false, EditorAction::FillNewParentsTree},
};
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transform, TransformEditingReceiverTest, testing::ValuesIn(kEditingReceiverCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TransformHierarchyTest, SetParentIsRefusedWhenTheReceiverPutTheNewParentBelow)
{
    Transform* moving = Make("moving");
    Transform* newParent = Make("newParent");
    auto* editor = NewTestObject<TestHierarchyEditor>();
    moving->GetGameObject()->AddComponentInternal(editor);
    // This move is legal when it runs, as neither transform is below the other yet. It turns the
    // outer move into a cycle, which a check made only before the messages would let through.
    editor->m_Action = [&] { EXPECT_TRUE(newParent->SetParent(moving, kTransformLocalPositionStays)); };

    ScopedLogCapture log;
    EXPECT_FALSE(moving->SetParent(newParent, kTransformLocalPositionStays));
    EXPECT_EQ(moving->GetParent(), nullptr);
    EXPECT_EQ(newParent->GetParent(), moving);
    EXPECT_TRUE(log.Entries().empty());
    ExpectTreeConsistent(*moving);
}

TEST_F(TransformHierarchyTest, SetParentSucceedsWhenTheReceiverAlreadyMadeTheMove)
{
    Transform* moving = Make("moving", nullptr, true);
    Transform* newParent = Make("newParent");
    auto* editor = NewTestObject<TestHierarchyEditor>();
    moving->GetGameObject()->AddComponentInternal(editor);
    editor->m_Action = [&] { EXPECT_TRUE(moving->SetParent(newParent, kTransformLocalPositionStays)); };
    TakeMessages();

    // The outer call has already sent its first message when the inner one starts, hence two
    // BeforeParentChanged below. newParent has no listener, so no ChildrenChanged is logged.
    EXPECT_TRUE(moving->SetParent(newParent, kTransformLocalPositionStays));
    EXPECT_EQ(moving->GetParent(), newParent);
    // The inner call's messages only: the outer one has nothing left to do.
    const std::vector<std::string> expected = {"moving:BeforeParentChanged", "moving:BeforeParentChanged",
                                               "moving:Changed 8B", "moving:ParentChanged"};
    EXPECT_EQ(TakeMessages(), expected);
    ExpectTreeConsistent(*newParent);
}

TEST_F(TransformHierarchyTest, DetachedTransformMovedBackByAReceiverStaysOffTheRootList)
{
    TestScene scene;
    Transform* oldParent = Make("oldParent");
    Transform* moving = Make("moving", oldParent);
    auto* editor = NewTestObject<TestHierarchyEditor>();
    moving->GetGameObject()->AddComponentInternal(editor);
    // Runs on the ParentChanged message, when moving is already detached, and puts it back under
    // oldParent. After that the outer call must not add it to the roots of the scene.
    editor->m_AfterAction = [&] { EXPECT_TRUE(moving->SetParent(oldParent, kTransformLocalPositionStays)); };

    // Succeeds although the transform ends up where it began: the detach itself was carried out
    // before the receiver undid it.
    ASSERT_TRUE(moving->SetParent(nullptr, kTransformLocalPositionStays));
    EXPECT_EQ(moving->GetParent(), oldParent);
    EXPECT_EQ(scene.RootNames(), (std::vector<std::string>{"oldParent"}));
    EXPECT_FALSE(moving->GetRootListNode().IsInList());
    ExpectTreeConsistent(*oldParent);
}

TEST_F(TransformHierarchyTest, OldParentDestroyedByAReceiverGetsNoFurtherMessage)
{
    Transform* oldParent = Make("old", nullptr, true);
    Transform* newParent = Make("new", nullptr, true);
    Transform* moving = Make("moving", oldParent);
    auto* editor = NewTestObject<TestHierarchyEditor>();
    moving->GetGameObject()->AddComponentInternal(editor);
    editor->m_AfterAction = [&]
    {
        GameObject* doomed = oldParent->GetGameObject();
        // Leaves m_Objects first, so that TearDown() does not visit the deleted object. moving is
        // already out of oldParent at this point and survives.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), doomed));
        DestroyTransformObject(doomed);
    };
    TakeMessages();

    ASSERT_TRUE(moving->SetParent(newParent, kTransformLocalPositionStays));
    EXPECT_EQ(moving->GetParent(), newParent);
    // The old parent listens too, so a ChildrenChanged sent to it would show up here. moving has
    // no listener, which leaves this single message.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"new:ChildrenChanged"});
    ExpectTreeConsistent(*newParent);
}

TEST_F(TransformHierarchyTest, SetParentThatCannotMakeItsTreeIsRefusedAndChangesNothing)
{
    Transform* full = Make("full");
    Make("a", full);
    Make("b", full);
    Make("c", full);
    ASSERT_EQ(full->GetTransformTree()->m_FirstFree, -1);
    Transform* moving = Make("moving");
    Transform* movingChild = Make("movingChild", moving);
    TransformTree* fullTree = full->GetTransformTree();

    {
        // Attaching needs a bigger tree, detaching a tree of its own.
        ScopedAllocationFailure failure(kMemDefault);
        EXPECT_FALSE(moving->SetParent(full, kTransformWorldPositionStays));
        EXPECT_FALSE(movingChild->SetParent(nullptr, kTransformWorldPositionStays));
        // One failed allocation for each call, and each turned into a plain refusal.
        EXPECT_EQ(failure.Failures(), 2u);
    }
    EXPECT_EQ(moving->GetParent(), nullptr);
    EXPECT_EQ(movingChild->GetParent(), moving);
    EXPECT_EQ(full->GetChildrenCount(), 3u);
    // The same pointer as before: the tree in use must stay in place when its larger replacement
    // cannot be made.
    EXPECT_EQ(full->GetTransformTree(), fullTree);
    ExpectTreeConsistent(*full);
    ExpectTreeConsistent(*moving);
}

TEST_F(TransformHierarchyTest, TheObjectModelWalksTransformsAsItsHierarchy)
{
    Transform* parent = Make("parent");
    Transform* child = Make("child");
    GameObject& parentObject = *parent->GetGameObject();
    GameObject& childObject = *child->GetGameObject();
    EXPECT_EQ(childObject.GetHierarchyComponent(), child);

    // The parent is inactive before the attach, so the child's state below changes through
    // SetParent() and the parent alone, with no call to the child's own SetActive().
    parentObject.SetActive(false);
    ASSERT_TRUE(child->SetParent(parent, kTransformLocalPositionStays));
    EXPECT_FALSE(childObject.IsActiveInHierarchy());
    parentObject.SetActive(true);
    EXPECT_TRUE(childObject.IsActiveInHierarchy());
    // The search starts at the object itself, so it returns the child's own transform and not the
    // parent's.
    EXPECT_EQ(FindComponentInParents(childObject, Transform::GetClassInfoStatic()), child);
}

// ---------------------------------------------------------------------------
// Sibling order and removal

struct SiblingCase
{
    const char* name;
    // Given to b, which starts at index 1 of a, b, c.
    int32_t index;
    std::vector<std::string> order;
    // False where b keeps its place; then not even the change flags are sent.
    bool messages;
};

class TransformSiblingTest : public TransformHierarchyTest, public testing::WithParamInterface<SiblingCase>
{
};

TEST_P(TransformSiblingTest, MovesTheSubtreeInTheChildListAndTheChain)
{
    Transform* top = Make("top", nullptr, true);
    Make("a", top);
    Transform* b = Make("b", top, true);
    // Gives b a subtree of two, so the chain has to move a run of slots and not just one.
    Make("b1", b);
    Make("c", top);
    TakeMessages();

    b->SetSiblingIndex(GetParam().index, true);
    std::vector<std::string> order;
    for (Transform* child : top->GetChildren())
        order.push_back(child->GetGameObject()->GetName());
    EXPECT_EQ(order, GetParam().order);
    ExpectTreeConsistent(*top);
    const std::vector<std::string> moved = {"b:Changed 200", "top:ChildrenChanged"};
    EXPECT_EQ(TakeMessages(), GetParam().messages ? moved : std::vector<std::string>());
}

// Index 9 is cut to 2, the last index of three children, and so gives the same order as Last.
const SiblingCase kSiblingCases[] = {
    {"First", 0, {"b", "a", "c"}, true},
    {"Last", 2, {"a", "c", "b"}, true},
    {"PastTheEnd", 9, {"a", "c", "b"}, true},
    {"SameIndex", 1, {"a", "b", "c"}, false},
    // A negative index counts as 0 instead of reading before the list.
    {"Negative", -3, {"b", "a", "c"}, true},
};
INSTANTIATE_TEST_SUITE_P(Transform, TransformSiblingTest, testing::ValuesIn(kSiblingCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TransformHierarchyTest, RemovalFreesTheSubtreeSlotsAndTellsTheParent)
{
    Transform* top = Make("top", nullptr, true);
    Transform* a = Make("a", top);
    Make("a1", a);
    Transform* b = Make("b", top);
    TransformTree* tree = top->GetTransformTree();
    TakeMessages();

    a->GetGameObject()->MarkBeingDestroyed();
    a->RemoveFromParent();
    EXPECT_EQ(top->GetChildrenCount(), 1u);
    // The slots of a and a1 have both left the chain, so only top and b remain, and a's slot now
    // heads the free chain.
    EXPECT_EQ(ChainOf(*tree), (std::vector<int32_t>{0, b->GetTransformIndex()}));
    EXPECT_EQ(tree->m_SubtreeSizes[0], 2u);
    EXPECT_EQ(tree->m_FirstFree, a->GetTransformIndex());
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"top:ChildrenChanged"}));
    // The engine destroys the removed objects next.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), a->GetGameObject()));
    // a1 is found by name because its pointer was not kept. Destroying a takes a1 along, so both
    // have to leave m_Objects, and the name must be read while a1 still exists.
    m_Objects.erase(std::find_if(m_Objects.begin(), m_Objects.end(),
                                 [](GameObject* g) { return std::string(g->GetName()) == "a1"; }));
    DestroyTransformObject(a->GetGameObject());
    ExpectTreeConsistent(*top);
}

// ---------------------------------------------------------------------------
// Hierarchy events

std::vector<std::string>& HierarchyEventLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

template <int kKind>
void RecordHierarchyEvent(const TransformTreeRef* items, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Looks the transform up through its slot at the time of the call, so the slot must still
        // hold it even for a destroy event.
        const Transform* transform = items[i].m_Tree->m_Transforms[items[i].m_Index];
        HierarchyEventLog().push_back(std::to_string(kKind) + ":" + transform->GetGameObject()->GetName());
    }
}

TEST_F(TransformHierarchyTest, EditsReportTheirHierarchyEventKinds)
{
    TransformHierarchyChangeDispatch& dispatch = *GetTransformHierarchyChangeDispatch();
    // Static, so that repeating the test in one process uses the same records again. The dispatch
    // is shared, has room for 31 systems, and these four are not given back.
    static const int32_t s_Systems[] = {
        dispatch.RegisterSystem(1, &RecordHierarchyEvent<1>),
        dispatch.RegisterSystem(2, &RecordHierarchyEvent<2>),
        dispatch.RegisterSystem(4, &RecordHierarchyEvent<4>),
        dispatch.RegisterSystem(8, &RecordHierarchyEvent<8>),
    };
    Transform* top = Make("top");
    Transform* a = Make("a", top);
    Transform* b = Make("b", top);
    Transform* other = Make("other");
    // Interest belongs to a slot of a tree. It is set once here, so other's interest has to travel
    // with it into top's tree for the destroy event at the end to be heard.
    for (Transform* t : {top, a, b, other})
    {
        for (int32_t system : s_Systems)
            dispatch.SetSystemInterested(*t->GetTransformTree(), t->GetTransformIndex(), system, true);
    }
    HierarchyEventLog().clear();

    ASSERT_TRUE(b->SetParent(a, kTransformLocalPositionStays)); // same tree
    // b hears of its parent change, then the children change climbs from the old parent, top, and
    // again from the new one, a to top. That is why top appears twice.
    EXPECT_EQ(HierarchyEventLog(), (std::vector<std::string>{"4:b", "2:top", "2:a", "2:top"}));
    HierarchyEventLog().clear();

    ASSERT_TRUE(other->SetParent(b, kTransformLocalPositionStays)); // another tree
    // other was a root, so there is no old parent to tell. It changed trees and gets kind 1 as
    // well as kind 4, then the children change climbs through b, a and top.
    EXPECT_EQ(HierarchyEventLog(), (std::vector<std::string>{"1:other", "4:other", "2:b", "2:a", "2:top"}));
    HierarchyEventLog().clear();

    other->GetGameObject()->MarkBeingDestroyed();
    other->RemoveFromParent();
    EXPECT_EQ(HierarchyEventLog(), (std::vector<std::string>{"8:other", "2:b", "2:a", "2:top"}));
    // other was made last, so this takes out exactly its entry.
    m_Objects.pop_back();
    DestroyTransformObject(other->GetGameObject());
}

// ---------------------------------------------------------------------------
// Building and releasing trees

TEST_F(TransformHierarchyTest, BuildingFromBareLinksCopiesTheSerializedValuesInPreOrder)
{
    // Makes a transform without a game object. It never enters m_Objects, so the test has to
    // destroy it itself.
    auto produce = [](float x)
    {
        Transform* transform = NewTestObject<Transform>();
        transform->SetSerializedTRS(Vector3f(x, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                                    Vector3f(2.0f, 2.0f, 2.0f));
        return transform;
    };
    Transform* top = produce(1.0f);
    Transform* a = produce(2.0f);
    Transform* a1 = produce(3.0f);
    Transform* b = produce(4.0f);
    top->AppendChildLink(a);
    a->AppendChildLink(a1);
    top->AppendChildLink(b);

    // Called on a leaf, yet it builds one tree for everything below the root. Pre-order gives top
    // slot 0, a slot 1, a1 slot 2 and b slot 3.
    a1->EnsureTransformTree();
    ExpectTreeConsistent(*top);
    TransformTree* tree = top->GetTransformTree();
    EXPECT_EQ(tree->m_Capacity, 4u);
    EXPECT_EQ(b->GetTransformIndex(), 3);
    EXPECT_EQ(a1->GetLocalPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(tree->m_TransformTypes[2], static_cast<uint32_t>(kTransformTypeUniformScale));
    const uint32_t own = GetTransformChangeDispatch()->TransformSystemMask();
    // A newly built slot starts with the transform dispatch's own systems both interested and
    // marked as changed.
    EXPECT_EQ(tree->m_InterestMasks[3], own);
    EXPECT_EQ(tree->m_ChangedMasks[3], own);

    // The edit is made while the tree exists. The release, called here on a transform in the
    // middle, has to carry the value back to the serialized fields and detach all four transforms
    // from the tree.
    a1->SetLocalPosition(Vector3f(9.0f, 8.0f, 7.0f));
    a->ReleaseTransformTree();
    for (Transform* t : {top, a, a1, b})
        EXPECT_EQ(t->GetTransformTree(), nullptr);
    EXPECT_EQ(a1->GetSerializedLocalPosition(), Vector3f(9.0f, 8.0f, 7.0f));

    // Each transform is unlinked before its parent, and all links are gone before the first object
    // is destroyed.
    for (Transform* t : {b, a1, a})
        t->RemoveFromParentLink();
    for (Transform* t : {top, a, a1, b})
        DestroyObject(t);
}

TEST_F(TransformHierarchyTest, BareLinksAndTreeResizesRefuseABrokenContractAndKeepTheHierarchy)
{
    Transform* top = NewTestObject<Transform>();
    Transform* child = NewTestObject<Transform>();
    Transform* other = NewTestObject<Transform>();
    top->AppendChildLink(child);
    {
        ScopedLogCapture log;
        top->AppendChildLink(nullptr);
        other->AppendChildLink(child);
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Transform::AppendChildLink(): null child",
                                                          "Transform::AppendChildLink(): the child has a parent"}));
    }
    EXPECT_EQ(top->GetChildrenCount(), 1u);
    EXPECT_EQ(other->GetChildrenCount(), 0u);
    EXPECT_EQ(child->GetParent(), top);

    child->EnsureTransformTree();
    TransformTree* tree = top->GetTransformTree();
    ASSERT_NE(tree, nullptr);
    const uint32_t capacity = tree->m_Capacity;
    {
        ScopedLogCapture log;
        // The tree holds top and child, so a capacity of 1 could not take both. The refusal must
        // leave the same tree with the same capacity.
        EXPECT_FALSE(top->ResizeTransformTree(1));
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"Transform::ResizeTransformTree(): capacity 1 below the transform count 2"});
    }
    EXPECT_EQ(top->GetTransformTree(), tree);
    EXPECT_EQ(tree->m_Capacity, capacity);
    ExpectTreeConsistent(*top);

    // The tree is released first, then the link is undone, then the objects are destroyed.
    top->ReleaseTransformTree();
    child->RemoveFromParentLink();
    for (Transform* t : {top, child, other})
        DestroyObject(t);
}

// ---------------------------------------------------------------------------
// Change messages

TEST_F(TransformHierarchyTest, ChangeFlagsReachDescendantsWithTheParentBitAdded)
{
    Transform* top = Make("top", nullptr, true);
    Transform* child = Make("child", top, true);
    Transform* grandchild = Make("grandchild", child, true);
    TakeMessages();

    top->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // 0x10 is the bit added for descendants, so 0B at the top becomes 1B. It is a flag and not a
    // count of levels, so the grandchild gets 1B as well.
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{"top:Changed 0B", "child:Changed 1B", "grandchild:Changed 1B"}));

    // Without notification the flags wait in the pending bytes.
    child->SetLocalScaleNoNotify(Vector3f(3.0f, 3.0f, 3.0f));
    grandchild->SetLocalRotationNoNotify(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    TransformTree* tree = top->GetTransformTree();
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(tree->m_PendingMessages[child->GetTransformIndex()], 0x08);

    // A descendant with changes of its own gets no "parent only" bit.
    top->FlushPendingTransformChanged(kTransformChangedByAnimation | kTransformChangedByDriver);
    // top had nothing pending and gets no message. The child's 08 goes out as 48 with what the
    // flush adds, and the grandchild's 4B lacks the 0x10 because it has a rotation change of its
    // own.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"child:Changed 48", "grandchild:Changed 4B"}));
    EXPECT_EQ(tree->m_PendingMessages[child->GetTransformIndex()], 0);
    EXPECT_EQ(tree->m_PendingMessages[grandchild->GetTransformIndex()], 0);
}

// Leaves under a flushed root, as an animated hierarchy has them: the one
// that listens gets its own flags, the quiet ones only lose their bytes, and
// a leaf with nothing pending hears nothing.
TEST_F(TransformHierarchyTest, AFlushSendsToListeningLeavesAndClearsTheQuietOnes)
{
    Transform* top = Make("top", nullptr, true);
    Transform* quiet = Make("quiet", top);
    Transform* listening = Make("listening", top, true);
    Transform* untouched = Make("untouched", top, true);
    Transform* last = Make("last", top);
    TakeMessages();
    // The quiet leaves stand at both ends of the child list with the listeners between them, so
    // the flush has to carry on past a leaf to which it sends nothing.
    quiet->SetLocalPositionNoNotify(Vector3f(1.0f, 0.0f, 0.0f));
    listening->SetLocalRotationNoNotify(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    last->SetLocalScaleNoNotify(Vector3f(2.0f, 2.0f, 2.0f));
    TransformTree* tree = top->GetTransformTree();

    top->FlushPendingTransformChanged(kTransformChangedByAnimation);
    // 42 joins the leaf's own rotation change with the flag handed to the flush.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"listening:Changed 42"}));
    for (Transform* t : {top, quiet, listening, untouched, last})
        EXPECT_EQ(tree->m_PendingMessages[t->GetTransformIndex()], 0) << t->GetName();
}

TEST_F(TransformHierarchyTest, PendingBytesAreClearedWhereNobodyListens)
{
    Transform* top = Make("top");
    Transform* child = Make("child", top);
    TransformTree* tree = top->GetTransformTree();
    child->SetLocalPositionNoNotify(Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(tree->m_PendingMessages[child->GetTransformIndex()], 0x01);

    // An ordinary edit of the parent also settles the bytes below it. If they stayed, the old 0x01
    // would be reported along with some later change of the child.
    top->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(tree->m_PendingMessages[0], 0);
    EXPECT_EQ(tree->m_PendingMessages[child->GetTransformIndex()], 0);
}
} // namespace
