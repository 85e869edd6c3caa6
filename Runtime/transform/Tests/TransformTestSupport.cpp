/*
 * Builds and tears down small transform hierarchies for tests, logs the messages they send and
 * compares a tree's slot arrays with the pointer links. The static registration objects hook the
 * transform module and the listener class into the test object model. The listener's handlers
 * funnel into one process-wide log that tests read through TransformMessageLog. A TestScene makes
 * itself current through a single static pointer behind a table of plain functions, so one scene
 * at a time can be current.
 */
#include "Runtime/transform/Tests/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
// Declared ahead of its definition because the class macro below takes its address; both unnamed
// namespaces are the same one within this source file.
void RegisterListenerHandlers();
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestTransformListener, "TestTransformListener", "", 9201, kClassFlagsNone,
                                            &RegisterListenerHandlers, nullptr, nullptr)

namespace
{
const TestClassRegistration s_RegisterModule(&RegisterTransformModule);
const TestClassRegistration s_RegisterListener(&TestTransformListener::RegisterClass);

void Record(Object* receiver, const std::string& event)
{
    // The downcast holds because these handlers are registered for the listener class alone. A
    // listener without a game object logs under "-".
    GameObject* gameObject = static_cast<TestTransformListener*>(receiver)->GetGameObject();
    TransformMessageLog().push_back(std::string(gameObject != nullptr ? gameObject->GetName() : "-") + ":" + event);
}

void OnChanged(Object* receiver, int32_t, MessageData& data)
{
    char text[32];
    // Pads to at least two digits: 5 becomes "Changed 05", 0x100 becomes "Changed 100". Eight hex
    // digits still fit the buffer.
    std::snprintf(text, sizeof(text), "Changed %02X", static_cast<unsigned>(data.m_Int));
    Record(receiver, text);
}

void OnBeforeParentChanged(Object* receiver, int32_t, MessageData&)
{
    Record(receiver, "BeforeParentChanged");
}

void OnParentChanged(Object* receiver, int32_t, MessageData&)
{
    Record(receiver, "ParentChanged");
}

void OnChildrenChanged(Object* receiver, int32_t, MessageData&)
{
    Record(receiver, "ChildrenChanged");
}

void RegisterListenerHandlers()
{
    MessageRegistry& registry = GetMessageRegistry();
    const RuntimeClassInfo* listener = TestTransformListener::GetClassInfoStatic();
    // Only this message has a parameter that its handler reads (the change flags in m_Int), so
    // only it registers a parameter class.
    registry.RegisterHandler(listener, kOnTransformChanged, &OnChanged, GetMessageParameterClass(kMessageParameterInt));
    registry.RegisterHandler(listener, kOnBeforeTransformParentChanged, &OnBeforeParentChanged, nullptr);
    registry.RegisterHandler(listener, kOnTransformParentChanged, &OnParentChanged, nullptr);
    registry.RegisterHandler(listener, kOnTransformChildrenChanged, &OnChildrenChanged, nullptr);
}

TestScene* s_CurrentScene = nullptr;

VeltoScene* CurrentScene()
{
    return s_CurrentScene != nullptr ? s_CurrentScene->Get() : nullptr;
}

TransformRootListNode* RootListOf(VeltoScene* scene)
{
    // Undoes the cast of TestScene::Get, so it is valid only for pointers that came from there.
    return &reinterpret_cast<TestScene*>(scene)->m_Roots;
}

const TransformSceneServices kTestSceneServices = {&CurrentScene, &CurrentScene, &RootListOf};

void DestroyBelow(GameObject* gameObject)
{
    Transform* transform = gameObject->GetTransform();
    // The destroyed children stay listed until their parent goes too, as in
    // the engine's destruction order; walk a copy all the same.
    std::vector<Transform*> children(transform->GetChildren().begin(), transform->GetChildren().end());
    // Later siblings go first, each with its whole subtree, before the object itself.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        DestroyBelow((*it)->GetGameObject());
    gameObject->MarkBeingDestroyed();
    while (gameObject->GetComponentCount() != 0)
    {
        // Taking the last component each time destroys the Transform, added first by
        // NewTransformObject, after everything added later. Each one leaves the list before it is
        // destroyed, so the object never lists a dead component.
        const size_t last = gameObject->GetComponentCount() - 1;
        Velto::Component* component = gameObject->GetComponentAtIndex(last);
        gameObject->RemoveComponentAtIndex(last);
        DestroyObject(component);
    }
    DestroyObject(gameObject);
}
} // namespace

void EnsureTransformTestEnvironment()
{
    EnsureObjectModelForTests();
}

GameObject* NewTransformObject(const char* name)
{
    EnsureTransformTestEnvironment();
    GameObject* gameObject = NewTestObject<GameObject>();
    gameObject->SetName(name);
    // The Transform is the first component and so gets index 0. Activation comes last, when the
    // Transform is already in place.
    gameObject->AddComponentInternal(NewTestObject<Transform>());
    gameObject->SetActive(true);
    return gameObject;
}

void DestroyTransformObject(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    // An object already marked has left its parent (RemoveFromParent runs once).
    if (!gameObject->IsBeingDestroyed())
    {
        // The mark comes first because RemoveFromParent is meant for an object that is already
        // being destroyed.
        gameObject->MarkBeingDestroyed();
        gameObject->GetTransform()->RemoveFromParent();
    }
    DestroyBelow(gameObject);
}

void AddTransformListener(GameObject& gameObject)
{
    gameObject.AddComponentInternal(NewTestObject<TestTransformListener>());
}

std::vector<std::string>& TransformMessageLog()
{
    // The log lives as long as the process, so entries from earlier tests remain until a test
    // clears them.
    static std::vector<std::string> s_Log;
    return s_Log;
}

TestScene::TestScene()
{
    // The head has to be an empty ring before the services are installed, since RootListOf hands
    // it out from then on.
    m_Roots.MakeEmptyList();
    s_CurrentScene = this;
    SetTransformSceneServices(&kTestSceneServices);
}

TestScene::~TestScene()
{
    // Transforms that outlive the scene must not keep links into it.
    while (!m_Roots.IsEmptyList())
        RemoveRootTransform(*m_Roots.GetNext()->GetOwner());
    // Uninstalled only after the loop, so that RemoveRootTransform still runs with this scene's
    // services in place.
    SetTransformSceneServices(nullptr);
    s_CurrentScene = nullptr;
}

std::vector<std::string> TestScene::RootNames() const
{
    std::vector<std::string> names;
    // The list is circular and ends back at the head, which has no owner to name. An empty list
    // yields no names.
    for (const TransformRootListNode* node = m_Roots.GetNext(); node != &m_Roots; node = node->GetNext())
        names.push_back(node->GetOwner()->GetGameObject()->GetName());
    return names;
}

namespace
{
void CollectPreOrder(Transform& transform, std::vector<Transform*>& out)
{
    out.push_back(&transform);
    for (Transform* child : transform.GetChildren())
        CollectPreOrder(*child, out);
}
} // namespace

void ExpectTreeConsistent(Transform& root)
{
    // The ASSERT checks guard what later lines dereference or index; a failure leaves this
    // function only, and the calling test carries on.
    ASSERT_EQ(root.GetParent(), nullptr);
    TransformTree* tree = root.GetTransformTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(root.GetTransformIndex(), 0);

    std::vector<Transform*> order;
    CollectPreOrder(root, order);
    ASSERT_LE(order.size(), tree->m_Capacity);

    // The chain from slot 0 is the pre-order of the children lists.
    int32_t slot = 0;
    int32_t previous = -1;
    std::set<int32_t> used;
    for (Transform* transform : order)
    {
        // Slot indexes the arrays next, so a chain that has already ended with -1 must stop the
        // check here.
        ASSERT_GE(slot, 0) << "chain ends early at " << transform->GetGameObject()->GetName();
        EXPECT_EQ(tree->m_Transforms[slot], transform);
        EXPECT_EQ(transform->GetTransformTree(), tree);
        EXPECT_EQ(transform->GetTransformIndex(), slot);
        EXPECT_EQ(tree->m_Previous[slot], previous);
        const int32_t expectedParent =
            transform->GetParent() != nullptr ? transform->GetParent()->GetTransformIndex() : -1;
        EXPECT_EQ(tree->m_Parents[slot], expectedParent);
        // For top with children a and b, and a1 below a, the sizes along the chain are 4, 2, 1, 1.
        EXPECT_EQ(tree->m_SubtreeSizes[slot], static_cast<uint32_t>(transform->CountHierarchy()));
        used.insert(slot);
        previous = slot;
        slot = tree->m_Next[slot];
    }
    EXPECT_EQ(slot, -1) << "chain runs past the hierarchy";
    EXPECT_EQ(tree->m_SubtreeSizes[0], order.size());

    // The free chain holds every other slot exactly once.
    size_t freeCount = 0;
    previous = -1;
    // The bound on freeCount ends the walk even when the chain loops: with capacity 4 it stops at
    // 5, and the total below then fails.
    for (int32_t s = tree->m_FirstFree; s >= 0 && freeCount <= tree->m_Capacity; s = tree->m_Next[s])
    {
        EXPECT_EQ(used.count(s), 0u) << "slot " << s << " is both used and free";
        EXPECT_EQ(tree->m_Previous[s], previous);
        previous = s;
        ++freeCount;
    }
    // Catches slots that are in neither chain: 4 used slots of 8 need exactly 4 free ones.
    EXPECT_EQ(freeCount + order.size(), tree->m_Capacity);
}
