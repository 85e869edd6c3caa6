/*
 * Exercises GameObject activation, layers, tags, component lists, lookups and messages through
 * small components that write what happens to them into the shared call log. The fixture empties
 * that log before a test, remembers the root objects the test makes and destroys them with their
 * subtrees afterwards. A typical test builds a hierarchy, adds loggers, clears the log, performs
 * one operation and compares the entries in order. Refused operations are checked through captured
 * log messages and through state that must stay as it was.
 */
#include "Runtime/objects/GameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/HierarchyComponent.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

namespace
{
// Declared ahead because the class implementation below takes its address, while its body needs
// the complete component class.
void RegisterLoggingComponentHandlers();
} // namespace

// Logs what the game object does to it, as "<game object name>:<event>".
class TestLoggingComponent : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestLoggingComponent, Velto::Component)

    TestLoggingComponent(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }

    void OnLoaded(int32_t loadMode) override
    {
        Log("OnLoaded" + std::to_string(loadMode));
        // Whether the whole subtree was already walked when this one woke up.
        m_RootActiveWhenLoaded = m_WatchedObject != nullptr && m_WatchedObject->IsActiveInHierarchy();
    }
    void Deactivate(int32_t mode) override { Log("Deactivate" + std::to_string(mode)); }
    void WillDestroy() override { Log("WillDestroy"); }
    int32_t GetMessageBits() const override { return m_Bits; }
    // Records the value without storing it: GetMessageBits keeps answering with m_Bits as the test
    // set it, so a propagated union does not feed back into the next one.
    void SetMessageBits(int32_t bits) override { Log("SetMessageBits" + std::to_string(bits)); }

    void Log(const std::string& event) const
    {
        // Uses the game object's name, since a detached component's own GetName gives its class
        // name. Without a game object the entry starts with a dash, as in "-:WillDestroy".
        TestCallLog().push_back(std::string(GetGameObject() != nullptr ? GetGameObject()->GetName() : "-") + ":" +
                                event);
    }

    int32_t m_Bits = 0;
    GameObject* m_WatchedObject = nullptr;
    bool m_RootActiveWhenLoaded = false;
};

class TestDerivedLoggingComponent : public TestLoggingComponent
{
    VELTO_DECLARE_OBJECT_CLASS(TestDerivedLoggingComponent, TestLoggingComponent)

    TestDerivedLoggingComponent(MemoryLabel label, ObjectCreationMode mode)
        : TestLoggingComponent(label, mode)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestLoggingComponent, "TestLoggingComponent", "", 9101, kClassFlagsNone,
                                            &RegisterLoggingComponentHandlers, nullptr, nullptr)
VELTO_IMPLEMENT_OBJECT_CLASS(TestDerivedLoggingComponent, "TestDerivedLoggingComponent", "", 9102, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterLogging(&TestLoggingComponent::RegisterClass);
const TestClassRegistration s_RegisterDerivedLogging(&TestDerivedLoggingComponent::RegisterClass);

void LogRemoved(Object* receiver, int32_t, MessageData& data)
{
    // The message carries the removed component as an untyped pointer. The cast holds only while
    // that component is a logger too, which limits what a test may remove beside a logger.
    auto* removed = static_cast<TestLoggingComponent*>(data.m_Pointer);
    static_cast<TestLoggingComponent*>(receiver)->Log("OnDidRemoveComponent(" +
                                                      std::to_string(removed->GetInstanceID()) + ")");
}

void LogLayersChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<TestLoggingComponent*>(receiver)->Log("OnLayersChanged");
}

void RegisterLoggingComponentHandlers()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(TestLoggingComponent::GetClassInfoStatic(), kOnDidRemoveComponent, &LogRemoved,
                             Velto::Component::GetClassInfoStatic());
    registry.RegisterHandler(TestLoggingComponent::GetClassInfoStatic(), kOnLayersChanged, &LogLayersChanged, nullptr);
}

TestLoggingComponent* AddLogger(GameObject& gameObject)
{
    auto* component = NewTestObject<TestLoggingComponent>();
    // The component now belongs to the game object and is destroyed with it unless removed first.
    // Adding also runs OnLoaded, so the log has a new entry after this call; tests that compare
    // the log clear it before the step they measure.
    gameObject.AddComponentInternal(component);
    return component;
}

// Game objects made by a test, destroyed at its end (roots only).
class GameObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        TestCallLog().clear();
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyTestGameObject(root);
    }
    GameObject* Root(const char* name, bool selfActive = true)
    {
        // Recorded for TearDown, which destroys the whole subtree of a recorded object. A child
        // must not be recorded as well, or it would be destroyed twice.
        m_Roots.push_back(NewTestGameObject(name, selfActive));
        return m_Roots.back();
    }
    GameObject* Child(GameObject& parent, const char* name, bool selfActive = true)
    {
        GameObject* child = NewTestGameObject(name, selfActive);
        // The child is created on its own and may already be active. Linking changes only the
        // links, so an active child put under an inactive parent needs the re-evaluation to turn
        // it off, and that has to come after the link.
        LinkTestHierarchy(parent, *child);
        child->ReevaluateActivation(); // as the hierarchy does after a change of parent
        return child;
    }
    // Walks a circular list from the node after the sentinel until it is back at the sentinel; a
    // sentinel that points to itself gives 0. The walk goes on after a match because it also
    // counts. found is written unconditionally and must not be null.
    static int ListLength(const GameObjectListNode& sentinel, const GameObject* member, bool* found)
    {
        int count = 0;
        *found = false;
        for (const GameObjectListNode* node = sentinel.GetNext(); node != &sentinel; node = node->GetNext())
        {
            ++count;
            *found = *found || node->GetOwner() == member;
        }
        return count;
    }
    static bool InList(const GameObjectListNode& sentinel, const GameObject* member)
    {
        bool found = false;
        ListLength(sentinel, member, &found);
        return found;
    }

    std::vector<GameObject*> m_Roots;
};

// With the parent off, the child keeps its own flag but is inactive in the hierarchy. Switching
// the parent on must mark both objects active before it wakes any component: the child's logger
// runs first and yet already sees the parent active, which would fail if components were woken
// during the walk.
TEST_F(GameObjectTest, ActivatingAParentWakesTheChildsComponentsFirstAndOnlyAfterTheWalk)
{
    GameObject* parent = Root("parent", false);
    GameObject* child = Child(*parent, "child");
    TestLoggingComponent* childLogger = AddLogger(*child);
    TestLoggingComponent* parentLogger = AddLogger(*parent);
    childLogger->m_WatchedObject = parent;
    parentLogger->m_WatchedObject = parent;
    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_TRUE(child->IsSelfActive());
    TestCallLog().clear();

    parent->SetActive(true);

    EXPECT_TRUE(parent->IsActiveInHierarchy());
    EXPECT_TRUE(child->IsActiveInHierarchy());
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"child:OnLoaded8", "parent:OnLoaded8"}));
    EXPECT_TRUE(childLogger->m_RootActiveWhenLoaded);
    ActiveGameObjectLists* lists = GameObject::GetActiveLists();
    ASSERT_NE(lists, nullptr);
    EXPECT_TRUE(InList(lists->untagged, parent));
    EXPECT_TRUE(InList(lists->untagged, child));
}

// The pass started at the parent reaches the child's component first and hands both the given
// mode, logged as 2. The child leaves the active list with its parent but keeps its own flag.
TEST_F(GameObjectTest, DeactivationNotifiesComponentsWithTheModeAndUnlinks)
{
    GameObject* parent = Root("parent");
    GameObject* child = Child(*parent, "child");
    AddLogger(*child);
    AddLogger(*parent);
    TestCallLog().clear();

    parent->Deactivate(kDeactivateForDestroy);

    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"child:Deactivate2", "parent:Deactivate2"}));
    EXPECT_FALSE(parent->GetActiveListNode().IsInList());
    EXPECT_FALSE(child->GetActiveListNode().IsInList());

    // An inactive object only loses its own flag; no component hears of it.
    TestCallLog().clear();
    child->Deactivate(kDeactivateNormal);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(TestCallLog().empty());
}

// All three own flags start off, so setting the parent's alone would leave the grandchild
// inactive. Its logger must wake exactly once although three flags change.
TEST_F(GameObjectTest, SetActiveRecursivelySetsEveryOwnFlagAndRunsOnePass)
{
    GameObject* parent = Root("parent", false);
    GameObject* child = Child(*parent, "child", false);
    GameObject* grandchild = Child(*child, "grandchild", false);
    AddLogger(*grandchild);
    TestCallLog().clear();

    parent->SetActiveRecursively(true);

    EXPECT_TRUE(grandchild->IsActiveInHierarchy());
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"grandchild:OnLoaded8"}));
}

TEST_F(GameObjectTest, PersistentObjectIsNeverActiveInTheHierarchy)
{
    GameObject* asset = Root("asset", false);
    // Set before the activation: SetActive still records the own flag, but a persistent object
    // does not count as active in the hierarchy. The mark is taken back before TearDown destroys
    // the object.
    asset->SetIsPersistent(true);
    asset->SetActive(true);
    EXPECT_TRUE(asset->IsSelfActive());
    EXPECT_FALSE(asset->IsActiveInHierarchy());
    asset->SetIsPersistent(false);
}

TEST_F(GameObjectTest, ObjectBeingDestroyedRefusesActivation)
{
    GameObject* object = Root("doomed", false);
    AddLogger(*object);
    AddLogger(*object);
    TestCallLog().clear();

    // Marking reaches both components, hence two entries. From here on a request to activate logs
    // an error and leaves the own flag off.
    object->MarkBeingDestroyed();
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"doomed:WillDestroy", "doomed:WillDestroy"}));

    ScopedLogCapture log;
    object->SetActive(true);
    EXPECT_FALSE(object->IsSelfActive());
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"GameObjects can not be made active when they are being destroyed."});
}

// Re-entry from a component's deactivation into the pass that is running.
class TestReentrantComponent : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestReentrantComponent, Velto::Component)

    TestReentrantComponent(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    void Deactivate(int32_t) override
    {
        // Runs inside the pass that is switching the object off, so SetActive is entered again
        // before the outer call has returned. A detached component does nothing.
        if (GetGameObject() != nullptr)
            GetGameObject()->SetActive(true);
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(TestReentrantComponent, "TestReentrantComponent", "", 9103, kClassFlagsNone)
const TestClassRegistration s_RegisterReentrant(&TestReentrantComponent::RegisterClass);

// The outer SetActive(false) reaches the component's Deactivate, which asks for SetActive(true).
// That inner request logs one error and changes neither flag; the outer pass then finishes with
// the object off and the state idle.
TEST_F(GameObjectTest, ActivationDuringARunningPassIsRefusedAndChangesNothing)
{
    GameObject* object = Root("busy");
    object->AddComponentInternal(NewTestObject<TestReentrantComponent>());

    ScopedLogCapture log;
    object->SetActive(false);

    EXPECT_EQ(log.Errors(), std::vector<std::string>{"GameObject is already being activated or deactivated."});
    EXPECT_FALSE(object->IsSelfActive());
    EXPECT_FALSE(object->IsActiveInHierarchy());
    EXPECT_EQ(object->GetActivationState(), kActivationIdle);
}

struct LayerCase
{
    const char* name;
    uint32_t layer;
    bool accepted;
};
const LayerCase kLayerCases[] = {
    {"Zero", 0, true},
    {"Last", 31, true},
    {"OnePastLast", 32, false},
    {"Huge", 0xffffffffu, false},
};

class GameObjectLayerTest : public GameObjectTest, public testing::WithParamInterface<LayerCase>
{
};

TEST_P(GameObjectLayerTest, AcceptsOnlyLayersBelow32)
{
    GameObject* object = Root("layered");
    AddLogger(*object);
    // Layer 5 is none of the case values, so an accepted case is a real change that sends the
    // message, and a refused one is recognised by the 5 still in place.
    object->SetLayer(5);
    TestCallLog().clear();

    ScopedLogCapture log;
    object->SetLayer(GetParam().layer);

    if (GetParam().accepted)
    {
        EXPECT_EQ(object->GetLayer(), GetParam().layer);
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_EQ(TestCallLog(), std::vector<std::string>{"layered:OnLayersChanged"});
    }
    else
    {
        EXPECT_EQ(object->GetLayer(), 5u);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"A game object can only be in one layer. The layer needs to "
                                                         "be in the range [0...31]"});
        EXPECT_TRUE(TestCallLog().empty());
    }
}
INSTANTIATE_TEST_SUITE_P(GameObject, GameObjectLayerTest, testing::ValuesIn(kLayerCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An active object sits in one of the two lists: tag 7 moves it to the tagged one, tag 0 brings it
// back. An inactive object takes a tag without being linked. A tag change is announced with the
// same message as a layer change; the single entry comes from the only object with a logger.
TEST_F(GameObjectTest, TagMovesActiveObjectsBetweenListsAndLinksNothingWhenInactive)
{
    ActiveGameObjectLists* lists = GameObject::GetActiveLists();
    ASSERT_NE(lists, nullptr);
    GameObject* active = Root("active");
    GameObject* inactive = Root("inactive", false);
    AddLogger(*active);
    TestCallLog().clear();

    active->SetTag(7);
    inactive->SetTag(7);

    EXPECT_TRUE(InList(lists->tagged, active));
    EXPECT_FALSE(InList(lists->untagged, active));
    EXPECT_FALSE(inactive->GetActiveListNode().IsInList());
    EXPECT_EQ(TestCallLog(), std::vector<std::string>{"active:OnLayersChanged"});

    active->SetTag(0);
    EXPECT_TRUE(InList(lists->untagged, active));
    EXPECT_FALSE(InList(lists->tagged, active));
}

TEST_F(GameObjectTest, RemovingAComponentTellsOnlyTheRemainingOnes)
{
    GameObject* object = Root("host");
    TestLoggingComponent* first = AddLogger(*object);
    TestLoggingComponent* second = AddLogger(*object);
    TestLoggingComponent* third = AddLogger(*object);
    TestCallLog().clear();

    object->RemoveComponentAtIndex(static_cast<size_t>(object->GetComponentIndex(second)));

    const std::string message = "OnDidRemoveComponent(" + std::to_string(second->GetInstanceID()) + ")";
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"host:" + message, "host:" + message}));
    EXPECT_EQ(second->GetGameObject(), nullptr);
    EXPECT_EQ(object->GetComponentIndex(second), -1);
    EXPECT_EQ(object->GetComponentIndex(first), 1);
    EXPECT_EQ(object->GetComponentIndex(third), 2);
    // A detached component answers with its class name and ignores renaming.
    EXPECT_STREQ(second->GetName(), "TestLoggingComponent");
    second->SetName("ignored");
    EXPECT_STREQ(object->GetName(), "host");
    // Once removed it is outside the host's subtree, so TearDown would not reach it.
    DestroyObject(second);
}

TEST_F(GameObjectTest, RemovingAComponentPastTheEndReportsAndChangesNothing)
{
    GameObject* object = Root("host");
    TestLoggingComponent* logger = AddLogger(*object);
    const size_t count = object->GetComponentCount();
    TestCallLog().clear();
    ScopedLogCapture log;

    // The count is the first invalid index: with the transform and one logger, index 2 of 2
    // components.
    object->RemoveComponentAtIndex(count);

    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"GameObject::RemoveComponentAtIndex(): index " + std::to_string(count) +
                                       " out of range (" + std::to_string(count) + " components)"});
    EXPECT_TRUE(TestCallLog().empty()); // no removal message went out
    EXPECT_EQ(object->GetComponentCount(), count);
    EXPECT_EQ(logger->GetGameObject(), object);
}

TEST_F(GameObjectTest, LookupsByClassUseTheTypeTest)
{
    GameObject* object = Root("host");
    auto* derived = NewTestObject<TestDerivedLoggingComponent>();
    // Added before the plain logger on purpose: the lookup by type takes the first component that
    // is or derives from the class and returns this one, while the exact lookup passes over it.
    // Asking for Component itself yields the hierarchy component, which comes first.
    object->AddComponentInternal(derived);
    TestLoggingComponent* exact = AddLogger(*object);

    EXPECT_EQ(object->FindComponentOfType(TestLoggingComponent::GetClassInfoStatic()), derived);
    EXPECT_EQ(object->FindComponentOfExactType(TestLoggingComponent::GetClassInfoStatic()), exact);
    EXPECT_EQ(object->FindComponentOfType(Velto::Component::GetClassInfoStatic()),
              static_cast<Velto::Component*>(object->GetHierarchyComponent()));
    EXPECT_EQ(object->FindComponentOfType(GameObject::GetClassInfoStatic()), nullptr);
    EXPECT_EQ(object->GetComponentIndex(nullptr), -1);
    EXPECT_STREQ(derived->GetName(), "host");

    // Has no components, not even a hierarchy one, so the parent search has nothing to climb and
    // must still answer null. It is not in m_Roots and is destroyed by the test.
    GameObject* empty = NewTestObject<GameObject>();
    EXPECT_EQ(empty->FindComponentOfType(Velto::Component::GetClassInfoStatic()), nullptr);
    EXPECT_EQ(empty->GetHierarchyComponent(), nullptr);
    EXPECT_EQ(FindComponentInParents(*empty, Velto::Component::GetClassInfoStatic()), nullptr);
    DestroyObject(empty);
}

// The search climbs two levels. Asking for the derived class gives null at the top, because a
// plain logger does not satisfy a request for its subclass.
TEST_F(GameObjectTest, FindComponentInParentsReachesTheGrandparent)
{
    GameObject* grandparent = Root("grandparent");
    GameObject* parent = Child(*grandparent, "parent");
    GameObject* child = Child(*parent, "child");
    TestLoggingComponent* wanted = AddLogger(*grandparent);

    EXPECT_EQ(FindComponentInParents(*child, TestLoggingComponent::GetClassInfoStatic()), wanted);
    EXPECT_EQ(FindComponentInParents(*child, TestDerivedLoggingComponent::GetClassInfoStatic()), nullptr);
}

TEST_F(GameObjectTest, MessagesReachOnlyComponentsWhoseClassHandlesThem)
{
    GameObject* object = Root("host");
    EXPECT_FALSE(object->HasMessageReceiver(kOnLayersChanged));
    TestLoggingComponent* logger = AddLogger(*object);
    EXPECT_TRUE(object->HasMessageReceiver(kOnLayersChanged));
    EXPECT_FALSE(object->HasMessageReceiver(kOnDidAddComponent));
    TestCallLog().clear();

    MessageData data;
    logger->DispatchMessage(kOnLayersChanged, data); // goes to the whole game object
    object->DispatchMessage(kOnDidAddComponent, data);

    EXPECT_EQ(TestCallLog(), std::vector<std::string>{"host:OnLayersChanged"});
}

// Bits 1 and 4 combine to 5. The first measured update finds a changed union and passes 5 to both
// components; the second computes 5 again and stays silent. On an object marked as being destroyed
// the result is 0 and no component is told.
TEST_F(GameObjectTest, MessageBitsAreTheOrOfTheComponentsAndPropagateOnlyOnChange)
{
    GameObject* object = Root("bits");
    TestLoggingComponent* a = AddLogger(*object);
    a->m_Bits = 1;
    object->UpdateMessageBits();
    TestLoggingComponent* b = AddLogger(*object);
    b->m_Bits = 4;
    TestCallLog().clear();

    object->UpdateMessageBits();
    EXPECT_EQ(object->GetMessageBits(), 5);
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"bits:SetMessageBits5", "bits:SetMessageBits5"}));

    TestCallLog().clear();
    object->UpdateMessageBits();
    EXPECT_TRUE(TestCallLog().empty());

    object->MarkBeingDestroyed();
    TestCallLog().clear();
    object->UpdateMessageBits();
    EXPECT_EQ(object->GetMessageBits(), 0);
    EXPECT_TRUE(TestCallLog().empty());
}

TEST_F(GameObjectTest, AddingPassesHideFlagsAndWakesByActiveState)
{
    GameObject* active = Root("active");
    GameObject* inactive = Root("inactive", false);
    // Set before the logger is added, so 3 can reach it only through the adding. The later change
    // to 5 goes to the components already attached, the hierarchy component included.
    active->SetHideFlags(3);
    TestCallLog().clear();

    TestLoggingComponent* onActive = AddLogger(*active);
    AddLogger(*inactive);

    EXPECT_EQ(onActive->GetHideFlags(), 3u);
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"active:OnLoaded8", "inactive:OnLoaded0"}));
    active->SetHideFlags(5);
    EXPECT_EQ(onActive->GetHideFlags(), 5u);
    EXPECT_EQ(active->GetHierarchyComponent()->GetHideFlags(), 5u);
}

TEST_F(GameObjectTest, SetEnabledOnAComponentWithoutEnabledStateWarns)
{
    GameObject* object = Root("host");
    ScopedLogCapture log;
    object->GetHierarchyComponent()->SetEnabled(false);
    EXPECT_TRUE(object->GetHierarchyComponent()->GetEnabled());
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"Component of class 'TestTransformStandIn' does not support SetEnabled "
                                       "calls. Do not call SetEnabled on this class."});
}

TEST_F(GameObjectTest, CopyActiveStateFromCopiesFlagsAndName)
{
    GameObject* source = Root("source", false);
    source->SetLayer(9);
    source->SetTag(3);
    // Starts out active, so copying the source's inactive flag has to end its active state in the
    // hierarchy as well.
    GameObject* copy = Root("copy");

    copy->CopyActiveStateFrom(*source);

    EXPECT_STREQ(copy->GetName(), "source");
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 3);
    EXPECT_FALSE(copy->IsSelfActive());
    EXPECT_FALSE(copy->IsActiveInHierarchy());
}

TEST_F(GameObjectTest, DestroyingAnActiveObjectLeavesNoLinkInTheActiveList)
{
    ActiveGameObjectLists* lists = GameObject::GetActiveLists();
    ASSERT_NE(lists, nullptr);
    GameObject* object = NewTestObject<GameObject>();
    object->SetActive(true);
    ASSERT_TRUE(object->GetActiveListNode().IsInList());

    // The object's node has to leave the list before the object is gone, or the walk below would
    // still meet it. Afterwards only the object's address is compared.
    DestroyObject(object);

    for (const GameObjectListNode* node = lists->untagged.GetNext(); node != &lists->untagged; node = node->GetNext())
        EXPECT_NE(node->GetOwner(), object);
}

TEST_F(GameObjectTest, ReachabilityMarksComponentsAndOwner)
{
    GameObject* object = Root("host");
    TestLoggingComponent* logger = AddLogger(*object);
    std::vector<InstanceID> marked;
    auto mark = [](InstanceID id, void* collector) { static_cast<std::vector<InstanceID>*>(collector)->push_back(id); };

    // Reports the components in list order, transform then logger, but not the object itself. The
    // owner's ID comes third, through the component's own call.
    object->MarkComponentsReachable(mark, &marked);
    logger->MarkGameObjectReachable(mark, &marked);

    EXPECT_EQ(marked, (std::vector<InstanceID>{object->GetHierarchyComponent()->GetInstanceID(),
                                               logger->GetInstanceID(), object->GetInstanceID()}));
}
} // namespace
