// Deep copies of game-object hierarchies and of lone objects.
#include "Runtime/transform/ObjectInstantiation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// A component with one reference and one value.
class TestLinkComponent : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestLinkComponent, Velto::Component)

    TestLinkComponent(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    ~TestLinkComponent() override = default;
    VELTO_DECLARE_TRANSFERS()

    PPtr<Object> m_Target;
    int32_t m_Value = 0;
};

template <typename TransferFunction>
void TestLinkComponent::TransferFields(TransferFunction& transfer)
{
    // The base class's fields go first, so a stored component starts with them. The clone tests
    // depend on m_Target passing through here as a reference, since that is where it can be
    // remapped.
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Target", m_Target);
    TransferField(transfer, "m_Value", m_Value);
}
VELTO_IMPLEMENT_TRANSFERS(TestLinkComponent)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(TestLinkComponent, "TestLinkComponent", "", 9411, kClassFlagsNone)

namespace
{
// Constructed during static initialisation, so the class is registered before a test creates a
// link.
const TestClassRegistration s_RegisterLink(&TestLinkComponent::RegisterClass);

TestLinkComponent* AddLink(GameObject& gameObject, int32_t value)
{
    TestLinkComponent* link = NewTestObject<TestLinkComponent>();
    link->m_Value = value;
    gameObject.AddComponentInternal(link);
    return link;
}

// Objects made so far: each takes the next run-time ID, two below the last.
size_t CountObjects()
{
    // The counter runs downwards in steps of two, so its negated half is the number made: a
    // counter of -24 gives 12.
    return static_cast<size_t>(-GetInstanceIDCounterForTests() / 2);
}

TEST(ObjectInstantiationTest, HierarchyIsCopiedWithReferencesRemapped)
{
    EnsureTransformTestEnvironment();
    GameObject* root = NewTransformObject("Root");
    GameObject* left = NewTransformObject("Left");
    GameObject* right = NewTransformObject("Right");
    left->GetTransform()->SetParent(root->GetTransform(), 0);
    right->GetTransform()->SetParent(root->GetTransform(), 0);
    GameObject* asset = NewTransformObject("Asset");
    std::vector<TestLinkComponent*> links;
    for (GameObject* gameObject : {root, left, right})
    {
        // Two links per object, in the order root, left, right: links[0] and [1] are root's, [2]
        // and [3] left's, [4] and [5] right's. On its object the transform is component 0 and the
        // links are 1 and 2.
        links.push_back(AddLink(*gameObject, 1));
        links.push_back(AddLink(*gameObject, 2));
    }
    links[2]->m_Target = links[4]; // left names right's first link
    links[3]->m_Target = asset;    // outside the hierarchy
    const size_t before = CountObjects();

    Object* result = CloneObject(*root);
    GameObject* clone = ObjectCast<GameObject>(result);
    ASSERT_NE(nullptr, clone);
    // Each of the three objects brings itself, a transform and two links: 3 * 4 = 12. The asset is
    // referenced but must not be copied, which would raise the count.
    EXPECT_EQ(before + 12, CountObjects()) << "3 game objects and 9 components";
    EXPECT_STREQ("Root(Clone)", clone->GetName());
    Transform* cloneRoot = clone->GetTransform();
    ASSERT_EQ(2u, cloneRoot->GetChildrenCount());
    GameObject* cloneLeft = cloneRoot->GetChild(0)->GetGameObject();
    GameObject* cloneRight = cloneRoot->GetChild(1)->GetGameObject();
    EXPECT_STREQ("Left", cloneLeft->GetName());
    ASSERT_EQ(3u, cloneLeft->GetComponentCount());
    auto* leftFirst = static_cast<TestLinkComponent*>(cloneLeft->GetComponentAtIndex(1));
    auto* leftSecond = static_cast<TestLinkComponent*>(cloneLeft->GetComponentAtIndex(2));
    // A reference inside the hierarchy must lead to the copied right object, not to the source's
    // link. The next check is the opposite case: the asset lies outside, so the copy still names
    // the same object.
    EXPECT_EQ(cloneRight->GetComponentAtIndex(1), leftFirst->m_Target.Resolve());
    EXPECT_EQ(asset, leftSecond->m_Target.Resolve());
    EXPECT_EQ(cloneLeft, leftFirst->GetGameObject());
    EXPECT_EQ(2, leftSecond->m_Value);
    ExpectTreeConsistent(*cloneRoot);

    // The suffix is appended to whatever name the source has, so a clone of a clone carries it
    // twice.
    Object* again = CloneObject(*clone);
    EXPECT_STREQ("Root(Clone)(Clone)", again->GetName());

    DestroyTransformObject(ObjectCast<GameObject>(again));
    DestroyTransformObject(clone);
    DestroyTransformObject(root);
    DestroyTransformObject(asset);
}

TEST(ObjectInstantiationTest, UnderAParentKeepingTheWorldPose)
{
    EnsureTransformTestEnvironment();
    GameObject* source = NewTransformObject("Source");
    source->GetTransform()->SetPosition(Vector3f(1, 2, 3));
    GameObject* parent = NewTransformObject("Parent");
    parent->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    // The clone has to undo this parent to keep its pose: x becomes (1 - 10) / 2 = -4.5, and a
    // local scale of 0.5 under the parent's 2 gives the world scale of 1 checked below.
    parent->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    AddTransformListener(*parent);
    // Drops what the setup logged, so that the count below covers the cloning alone.
    TransformMessageLog().clear();

    Object* result = CloneObjectWithParent(*source->GetTransform(), parent->GetTransform(), true);
    Transform* clone = ObjectCast<Transform>(result);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(parent->GetTransform(), clone->GetParent());
    const Vector3f position = clone->GetPosition();
    EXPECT_NEAR(1.0f, position.x, 1e-4f);
    EXPECT_NEAR(3.0f, position.z, 1e-4f);
    EXPECT_NEAR(1.0f, clone->GetLossyScale().x, 1e-4f);
    int childrenChanged = 0;
    for (const std::string& entry : TransformMessageLog())
        childrenChanged += entry == "Parent:ChildrenChanged" ? 1 : 0;
    // One announcement for the whole operation, although the clone is both parented and moved to
    // keep its pose.
    EXPECT_EQ(1, childrenChanged);
    ExpectTreeConsistent(*parent->GetTransform());

    // The clone hangs under parent by now, so it gets no destroy call of its own.
    DestroyTransformObject(parent);
    DestroyTransformObject(source);
}

// A hierarchy from damaged data whose child transform has no game object (its
// reference read as null) is not cloned: the clone is null with an error
// naming the source, and no object is made.
TEST(ObjectInstantiationTest, AHierarchyWithATransformWithoutGameObjectIsNotCloned)
{
    EnsureTransformTestEnvironment();
    GameObject* root = NewTransformObject("Damaged");
    // Created directly rather than through NewTransformObject, which leaves it without a game
    // object.
    Transform* orphan = NewTestObject<Transform>();
    orphan->SetParent(root->GetTransform(), 0);
    ASSERT_EQ(nullptr, orphan->GetGameObject());
    const size_t before = CountObjects();

    ScopedLogCapture log;
    EXPECT_EQ(nullptr, CloneObject(*root));
    // The same damage is met through the other entry point, starting from a transform instead of a
    // game object. Each call logs one error, hence the two expected below.
    EXPECT_EQ(nullptr, InstantiateObject(*root->GetTransform(), Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)));
    // An unchanged count shows that the hierarchy is checked before the first copy is made, so
    // there is no half-built clone to undo.
    EXPECT_EQ(before, CountObjects());
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_NE(log.Errors()[0].find("'Damaged' is not cloned"), std::string::npos);

    // The orphan is detached and destroyed by itself first, so the root is torn down as an
    // ordinary hierarchy.
    orphan->SetParent(nullptr, 0);
    DestroyObject(orphan);
    DestroyTransformObject(root);
}
} // namespace
