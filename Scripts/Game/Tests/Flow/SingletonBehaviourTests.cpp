// Managers that live once per class: creation on demand, duplicates in a
// scene, and the slot's life across destruction.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/objects/BaseObject.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
// Keeps the derived-class contract: base Awake first, set-up only when kept;
// clean-up only when kept, base OnDestroy last.
class TestManager : public tovanix::SingletonBehaviour<TestManager>
{
public:
    int32_t m_Label = 0;

    // The base call settles who holds the slot, so it has to come before the check. "setup" is
    // recorded only when the slot holds this very component, which leaves a duplicate's Awake out
    // of Calls().
    void Awake()
    {
        SingletonBehaviour<TestManager>::Awake();
        if (Object::Exists(get_Instance()) && get_Instance().GetObject() == this)
            Calls().push_back("setup");
    }
    void OnDestroy()
    {
        // HasInstance() is asked first because get_Instance() creates a manager when the slot is
        // empty; without the short circuit, destroying a component could bring a new one to life.
        if (HasInstance() && get_Instance().GetObject() == this)
            Calls().push_back("cleanup");
        // Runs last because the check above needs the slot still to name this component.
        SingletonBehaviour<TestManager>::OnDestroy();
    }
    void StartHook() override
    {
        SingletonBehaviour<TestManager>::StartHook();
        Calls().push_back("start");
    }
};

// A second manager class: its slot is its own.
class OtherManager : public tovanix::SingletonBehaviour<OtherManager>
{
};

// A plain script a duplicate's game object also carries.
class Bystander : public VeltoEngine::MonoBehaviour
{
};

namespace
{
// The constant exists for its initialiser: the call hands the three classes over during static
// initialisation, ahead of the test bodies that create them.
const bool s_SingletonTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        // The parent is the base instantiated for this manager, so each manager class has a parent
        // type of its own.
        image.Add<TestManager>("GameTests", "TestManager",
                               [](ambrel::ClassBuilder<TestManager>& c)
                               { c.Parent<tovanix::SingletonBehaviour<TestManager>>(); });
        image.Add<OtherManager>("GameTests", "OtherManager",
                                [](ambrel::ClassBuilder<OtherManager>& c)
                                { c.Parent<tovanix::SingletonBehaviour<OtherManager>>(); });
        image.Add<Bystander>("GameTests", "Bystander",
                             [](ambrel::ClassBuilder<Bystander>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    });

// Works from an ID because a pointer to a destroyed object could not be followed. A default
// InstanceID counts as no object and is not looked up.
bool SingletonNativeAlive(InstanceID id)
{
    return id != InstanceID() && ResolveInstanceID(id) != nullptr;
}

class SingletonBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGameTestWorld();
        Calls().clear();
    }
    void TearDown() override
    {
        // Without this guard, get_Instance() would create a manager just to have it destroyed.
        if (TestManager::HasInstance())
        {
            Ref<TestManager> manager = TestManager::get_Instance();
            if (GameObject* native = NativeOf(manager->get_gameObject()))
                DestroyScriptTestObject(native);
        }
        // Lets destruction that a test left pending finish before the next test begins.
        RunScriptTestFrame();
    }
};

TEST_F(SingletonBehaviourTest, FirstAccessCreatesOneNamedObjectAndLaterAccessesReuseIt)
{
    EXPECT_FALSE(TestManager::HasInstance()); // never creates
    // Asked twice on purpose: had the first query created a manager, this one would return true.
    EXPECT_FALSE(TestManager::HasInstance());

    Ref<TestManager> first = TestManager::get_Instance();
    ASSERT_TRUE(first.GetObject() != nullptr);
    EXPECT_TRUE(TestManager::HasInstance());
    Ref<VeltoEngine::GameObject> holder = first->get_gameObject();
    EXPECT_EQ(holder->get_name()->ToUtf8(), "TestManager");
    EXPECT_EQ(holder->GetComponent<TestManager>().GetObject(), first.GetObject());
    EXPECT_EQ((std::vector<std::string>{"setup"}), Calls());

    // The native ID is kept as well as the managed reference, so the later comparison also shows
    // that the game object is the same one.
    const InstanceID holderID = NativeOf(holder)->GetInstanceID();
    Ref<TestManager> second = TestManager::get_Instance();
    EXPECT_EQ(second.GetObject(), first.GetObject());
    EXPECT_EQ((std::vector<std::string>{"setup"}), Calls()); // no second component woke up
    EXPECT_EQ(NativeOf(second->get_gameObject())->GetInstanceID(), holderID);

    // Another manager class keeps its own slot.
    EXPECT_FALSE(OtherManager::HasInstance());
    Ref<OtherManager> other = OtherManager::get_Instance();
    EXPECT_NE(other.GetObject(), nullptr);
    EXPECT_EQ(other->get_gameObject()->get_name()->ToUtf8(), "OtherManager");
    // TearDown looks only at TestManager's slot, so this test has to remove the other manager
    // itself.
    DestroyScriptTestObject(NativeOf(other->get_gameObject()));
}

TEST_F(SingletonBehaviourTest, CreateInstanceMakesTheManagerWhateverTypeItIsGiven)
{
    // The type passed in names a different script class, yet the checks expect a TestManager on an
    // object of that name, and no Bystander beside it.
    TestManager::CreateInstance(TypeOf<Bystander>());
    ASSERT_TRUE(TestManager::HasInstance());
    Ref<TestManager> made = TestManager::get_Instance();
    EXPECT_EQ(made->get_gameObject()->get_name()->ToUtf8(), "TestManager");
    EXPECT_EQ(made->get_gameObject()->GetComponent<Bystander>().GetObject(), nullptr);
}

TEST_F(SingletonBehaviourTest, TheFirstToWakeWinsAndTheDuplicatesWholeObjectGoes)
{
    // The order of the AddScript calls decides the outcome: Awake runs as a script is added, so
    // this object's manager reaches the empty slot first.
    GameObject* keptObject = NewScriptTestObject("Kept");
    ::MonoBehaviour* keptBehaviour = AddScript<TestManager>(*keptObject);
    GameObject* duplicateObject = NewScriptTestObject("Duplicate");
    // Added before the manager so that it sits at component index 1, where its ID is read below.
    AddScript<Bystander>(*duplicateObject);
    ::MonoBehaviour* duplicateBehaviour = AddScript<TestManager>(*duplicateObject);
    // Both IDs are taken before the frame runs, since afterwards the duplicate's pointers may no
    // longer be used.
    const InstanceID duplicateID = duplicateObject->GetInstanceID();
    const InstanceID bystanderID = duplicateObject->GetComponentAtIndex(1)->GetInstanceID();

    Ref<TestManager> kept = ScriptOf<TestManager>(keptBehaviour);
    EXPECT_EQ(TestManager::get_Instance().GetObject(), kept.GetObject());
    EXPECT_NE(ScriptOf<TestManager>(duplicateBehaviour).GetObject(), kept.GetObject());

    RunScriptTestFrame(); // the delayed destruction runs
    EXPECT_FALSE(SingletonNativeAlive(duplicateID));
    EXPECT_FALSE(SingletonNativeAlive(bystanderID));
    // The duplicate's OnDestroy left the slot alone; only the kept one set up.
    EXPECT_EQ(TestManager::get_Instance().GetObject(), kept.GetObject());
    // One "setup" and one "start" come from the kept manager. The duplicate adds no second "setup"
    // or "start", and no "cleanup" although it was destroyed.
    EXPECT_EQ((std::vector<std::string>{"setup", "start"}), Calls());
}

TEST_F(SingletonBehaviourTest, AfterTheKeptOneDiesTheNextAccessCreatesAnew)
{
    Ref<TestManager> first = TestManager::get_Instance();
    const InstanceID firstObject = NativeOf(first->get_gameObject())->GetInstanceID();
    DestroyScriptTestObject(NativeOf(first->get_gameObject()));
    // No frame runs between the destruction and this check, so the slot must read as empty as soon
    // as the destroy call returns. The recorded "cleanup" shows that OnDestroy still found itself
    // in the slot.
    EXPECT_FALSE(TestManager::HasInstance());
    EXPECT_EQ((std::vector<std::string>{"setup", "cleanup"}), Calls());

    Ref<TestManager> second = TestManager::get_Instance();
    ASSERT_NE(second.GetObject(), nullptr);
    // Both sides must be new: the managed component here, and the native game object by its ID
    // below.
    EXPECT_NE(second.GetObject(), first.GetObject());
    EXPECT_NE(NativeOf(second->get_gameObject())->GetInstanceID(), firstObject);
    EXPECT_EQ(second->get_gameObject()->get_name()->ToUtf8(), "TestManager");
}
} // namespace
} // namespace GameTests
