/*
 * Drives script components through adding, frames, disabling, messages, cloning and destruction,
 * and checks which script callbacks run and in what order. The scripts write to a shared log, so
 * most checks compare that log with an expected list; errors are caught by a scoped log capture.
 * Awake and OnEnable run while a script is being added, Start and the update callbacks only when a
 * test runs a frame. Further tests cover calls with an argument, execution order, the animated
 * enabled flag and allocation-free frames. A table-driven suite then lets scripts destroy
 * themselves inside their own callbacks, where a pointer taken earlier may be dead, so objects are
 * looked up by instance ID.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/BehaviourExecutionOrder.h"
#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Transform.h"

namespace
{
using GameScripts::ScriptLog;
using Log = std::vector<std::string>;

// Gives each test an empty log and a host object without scripts. The frame after the host's
// destruction keeps pending work from reaching the next test.
class MonoBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        RunScriptTestFrame(0); // drain what earlier tests left
        ScriptLog().clear();
        m_Host = NewScriptTestObject("host");
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        RunScriptTestFrame(0);
    }

    // A test that destroys the host itself must set this to null, or TearDown would destroy the
    // freed object again.
    GameObject* m_Host = nullptr;
};

TEST_F(MonoBehaviourTest, LifeCycleRunsThroughThePlayerLoopFrames)
{
    AddScript<GameScripts::Recorder>(*m_Host);
    EXPECT_EQ(ScriptLog(), (Log{"Awake", "OnEnable"}));
    ScriptLog().clear();
    // The argument is the number of fixed steps in the frame: 2 gives two FixedUpdate lines, both
    // after Start and before Update.
    RunScriptTestFrame(2);
    EXPECT_EQ(ScriptLog(), (Log{"Start", "FixedUpdate", "FixedUpdate", "Update", "LateUpdate"}));
    ScriptLog().clear();
    RunScriptTestFrame(1);
    // Start is missing because it runs once, ahead of the component's first updates.
    EXPECT_EQ(ScriptLog(), (Log{"FixedUpdate", "Update", "LateUpdate"}));
    ScriptLog().clear();
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    EXPECT_EQ(ScriptLog(), (Log{"OnDisable", "OnDestroy"}));
}

TEST_F(MonoBehaviourTest, MessageMethodsDeclaredButNotRegisteredByNameAreCalled)
{
    AddScript<GameScripts::UnregisteredUpdater>(*m_Host);
    RunScriptTestFrame(1);
    RunScriptTestFrame(1);
    EXPECT_EQ(ScriptLog(), (Log{"Update", "LateUpdate", "Update", "LateUpdate"}));
}

TEST_F(MonoBehaviourTest, DisablingItselfInOnEnableMeansNoStartAndNoUpdate)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::SelfDisabler>(*m_Host);
    EXPECT_FALSE(behaviour->GetEnabled());
    RunScriptTestFrame(1);
    RunScriptTestFrame(1);
    // OnDisable follows straight after OnEnable, and two whole frames add neither Start nor
    // Update.
    EXPECT_EQ(ScriptLog(), (Log{"Awake", "OnEnable", "OnDisable"}));
    EXPECT_FALSE(behaviour->IsStartCalled());
}

TEST_F(MonoBehaviourTest, OnlyAnAnimationWriteOfItsFieldsTellsAnActiveScript)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::AnimatedFields>(*m_Host);
    ASSERT_NE(behaviour, nullptr);
    ScriptLog().clear();
    // Loading in this mode leaves the script untold; of the two modes tried, only 16 makes it log
    // "Applied".
    behaviour->OnLoaded(kLoadModeInstantiated);
    EXPECT_TRUE(ScriptLog().empty());
    behaviour->OnLoaded(16);
    EXPECT_EQ(ScriptLog(), (Log{"Applied"}));
    ScriptLog().clear();
    m_Host->SetActive(false);
    // The same mode as before now logs nothing, since the host is inactive.
    behaviour->OnLoaded(16);
    EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(MonoBehaviourTest, AnExceptionInAwakeDisablesTheComponent)
{
    // The capture has to exist before the script is added, because Awake throws inside that call.
    ScopedLogCapture capture;
    ::MonoBehaviour* behaviour = AddScript<GameScripts::AwakeThrower>(*m_Host);
    EXPECT_FALSE(behaviour->GetEnabled());
    RunScriptTestFrame(1);
    // Disabling it after Awake ran is an ordinary disable: OnDisable, then nothing.
    EXPECT_EQ(ScriptLog(), (Log{"Awake", "OnDisable"}));
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.Errors()[0].find("awake failed"), std::string::npos);
    EXPECT_EQ(capture.Entries()[0].instanceID, behaviour->GetInstanceID());
}

TEST_F(MonoBehaviourTest, UpdateExceptionsAreLoggedWithTheComponentAndTheFrameGoesOn)
{
    // The bound call (a void Update) and the general one (an Update whose
    // result is boxed) behave alike.
    ::MonoBehaviour* thrower = AddScript<GameScripts::UpdateThrower>(*m_Host);
    // The second script sits on another object and must still update in each frame after the first
    // one has thrown.
    GameObject* other = NewScriptTestObject("other");
    AddScript<GameScripts::BoxedUpdater>(*other);
    ASSERT_NE(thrower->GetScriptCache(), nullptr);
    EXPECT_TRUE(thrower->GetScriptCache()->GetMethod(kScriptSlotUpdate).bound);

    ScopedLogCapture capture;
    RunScriptTestFrame(1);
    RunScriptTestFrame(1);
    EXPECT_EQ(ScriptLog(),
              (Log{"UpdateThrower.Update", "BoxedUpdater.Update", "UpdateThrower.Update", "BoxedUpdater.Update"}));
    // One exception in each of two frames: the thrower is called again after failing, and its
    // error is logged each time.
    ASSERT_EQ(capture.Errors().size(), 2u);
    EXPECT_NE(capture.Errors()[0].find("update failed"), std::string::npos);
    EXPECT_EQ(capture.Entries()[0].instanceID, thrower->GetInstanceID());
    EXPECT_TRUE(thrower->GetEnabled()); // unlike Awake, a failing Update disables nothing
    DestroyScriptTestObject(other);
}

TEST_F(MonoBehaviourTest, RegisteredMessagesHonourTheEnabledOption)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::AnimatorMoveReceiver>(*m_Host);
    behaviour->SetEnabled(false);
    MessageData data;
    m_Host->DispatchMessage(kOnAnimatorMove, data);    // options 13: enabled receivers only
    m_Host->DispatchMessage(kOnParticleTrigger, data); // options 1: every receiver
    EXPECT_EQ(ScriptLog(), (Log{"OnParticleTrigger"}));
    behaviour->SetEnabled(true);
    m_Host->DispatchMessage(kOnAnimatorMove, data);
    EXPECT_EQ(ScriptLog(), (Log{"OnParticleTrigger", "OnAnimatorMove"}));
    // The component keeps a mask with one bit for each message index; the bit for a message its
    // script handles must be set.
    EXPECT_NE(behaviour->GetMessageBits() & (1 << kOnAnimatorMove.GetIndex()), 0);
    // The class's cache bound the message once, for every component of it.
    EXPECT_TRUE(behaviour->GetScriptCache()->GetMessageEntry(kOnAnimatorMove.GetIndex()).bound);
}

TEST_F(MonoBehaviourTest, AWarmFrameOfAThousandComponentsAllocatesNothing)
{
    // The fixture destroys only its own host, so these thousand are destroyed at the end of the
    // test.
    std::vector<GameObject*> hosts;
    for (int i = 0; i < 1000; ++i)
    {
        hosts.push_back(NewScriptTestObject("quiet"));
        AddScript<GameScripts::QuietUpdater>(*hosts.back());
    }
    RunScriptTestFrame(1); // Start and first registrations
    RunScriptTestFrame(1);
    const int64_t updatesBefore = GameScripts::QuietUpdater::s_Updates;
    const uint64_t allocationsBefore = AllocationCallsOnThisThread();
    // Only this third frame is measured. Both counters are read just before it, so the work of the
    // two warm-up frames does not count.
    RunScriptTestFrame(1);
    EXPECT_EQ(AllocationCallsOnThisThread(), allocationsBefore);
    // Proves that the measured frame really updated all components; a frame that skipped them
    // would allocate nothing either.
    EXPECT_EQ(GameScripts::QuietUpdater::s_Updates - updatesBefore, 1000);
    for (GameObject* host : hosts)
        DestroyScriptTestObject(host);
}

TEST_F(MonoBehaviourTest, InvokeWithArgumentConvertsNumbersAndRefusesWrongCounts)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::Receiver>(*m_Host);
    ScriptingClassPtr klass = behaviour->GetScriptClass();
    const int32_t three = 3;
    // The argument is a boxed Int32 while the method takes a double, so the call must convert 3 to
    // 3.0, logged as "3.000000".
    ScriptingObjectPtr boxedThree = scripting::BoxValue(FindCorlibClass("System", "Int32"), &three);

    ScriptingExceptionPtr exception = nullptr;
    bool called = false;
    behaviour->InvokeWithArgument(FindMethodWithFlags(klass, "TakeDouble", 0), boxedThree, &exception, &called);
    EXPECT_TRUE(called);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(ScriptLog(), (Log{"TakeDouble 3.000000"}));

    ScopedLogCapture capture;
    // One argument cannot fill two parameters, so the call is refused before the script runs: the
    // log keeps its single line from the call above.
    behaviour->InvokeWithArgument(FindMethodWithFlags(klass, "TakeTwo", 0), boxedThree, &exception, &called);
    EXPECT_FALSE(called);
    EXPECT_EQ(ScriptLog().size(), 1u);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Failed to call function TakeTwo of class Receiver\n"
                                            "Calling function TakeTwo with 1 parameter but the function requires 2.");
    // The line number tells the two refusals apart: 810 for one argument against two parameters,
    // 804 below for no argument against one parameter.
    EXPECT_EQ(capture.Entries()[0].line, 810);

    // Without clearing, entry 0 would still be the previous refusal.
    capture.Clear();
    behaviour->InvokeWithArgument(FindMethodWithFlags(klass, "TakeDouble", 0), nullptr, &exception, &called);
    EXPECT_FALSE(called);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].line, 804);
}

TEST_F(MonoBehaviourTest, AnUnmatchedArgumentIsLeftToTheScriptSide)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::Receiver>(*m_Host);
    bool called = false;
    ScriptingExceptionPtr exception = nullptr;
    behaviour->InvokeWithArgument(FindMethodWithFlags(behaviour->GetScriptClass(), "TakeDouble", 0),
                                  NewScriptString("text"), &exception, &called);
    // The flag reports that the call was handed on, not that the method's body ran, so a caller
    // has to look at the exception too.
    EXPECT_TRUE(called);
    // SetupCoroutine.InvokeMember found the method by name; the text cannot
    // become its double parameter, so the script side raised.
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(ScriptLog().empty());
}
} // namespace

namespace
{
TEST_F(MonoBehaviourTest, ExecutionOrderComesFromTheScriptCache)
{
    ::MonoBehaviour* early = AddScript<GameScripts::Recorder>(*m_Host);
    ::MonoBehaviour* late = AddScript<GameScripts::Receiver>(*m_Host);
    // The order is stored in the cache that all components of the class share. With 10 here, the
    // Recorder sorts first and the reversed comparison is false.
    late->GetScriptCache()->executionOrder = 10;
    EXPECT_TRUE(CompareExecutionOrder(*early, *late));
    EXPECT_FALSE(CompareExecutionOrder(*late, *early));
    EXPECT_EQ(GetExecutionOrder(*late), 10);
    // The cache outlasts this component, so the order is put back for later tests that add a
    // Receiver.
    late->GetScriptCache()->executionOrder = 0;
}
} // namespace

namespace
{
TEST_F(MonoBehaviourTest, TheEnabledBindingSwitchesOutsideTheDeadZone)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::Receiver>(*m_Host);
    struct Case
    {
        float value;
        bool enabled;
    };
    // A value enables the script when its distance from zero is more than 0.001, whatever its
    // sign: 0.001 itself disables, 0.0011 and -0.5 enable. Expected results alternate, so each
    // write after the first has to change the state.
    const Case cases[] = {{1.0f, true},     {0.001f, false}, {0.0011f, true},
                          {-0.001f, false}, {-0.5f, true},   {0.0f, false}};
    for (const Case& c : cases)
    {
        MonoBehaviourPropertyBinding::WriteEnabled(*behaviour, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        // Reading yields exactly 1 or 0 and not the number written: after -0.5 it gives 1.
        EXPECT_EQ(MonoBehaviourPropertyBinding::ReadEnabled(*behaviour), c.enabled ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(MonoBehaviourPropertyBinding::AcceptsAttribute(core::string("m_Enabled", kMemString), false));
    EXPECT_FALSE(MonoBehaviourPropertyBinding::AcceptsAttribute(core::string("m_Enabled", kMemString), true));
    EXPECT_FALSE(MonoBehaviourPropertyBinding::AcceptsAttribute(core::string("m_Name", kMemString), false));
}
// A life-cycle callback that destroys its own component or game object: the
// engine path that called it stops touching the freed objects, the addition
// reports null, and nothing of the script runs afterwards.
enum class SelfDestroyTrigger
{
    Add,     // the callback runs while the script is added
    Frame,   // the callback runs in the next frame
    Disable, // the callback runs when the script is switched off
    Clone,   // the callback runs in a clone of the host, which destroys the
             // clone's game object, or its parent when it has one
};
// Makes the clone of the host (whose script is already awake) for the Clone
// trigger; parent: null, or the transform to clone under.
using SelfDestroyClone = Object* (*)(GameObject& host, Transform* parent);
struct SelfDestroyCase
{
    const char* name;
    // Name of the callback in which the script destroys its target.
    const char* destroyIn;
    // True destroys the whole game object, false only the script component.
    bool gameObject;
    SelfDestroyTrigger trigger;
    // The complete log of the case. For clones it starts at the clone call, since the host's own
    // lines are cleared first.
    Log expected;
    // Read only for the Clone trigger, where it is called without a null check, so each Clone row
    // must set it.
    SelfDestroyClone clone = nullptr;
    bool underParent = false;
};
Object* CloneHostObject(GameObject& host, Transform*)
{
    return InstantiateObject(host, Vector3f(1, 2, 3), Quaternionf::Identity());
}
// Starts from a component instead of the game object, so the call has to notice that the clone's
// transform is gone.
Object* CloneHostTransform(GameObject& host, Transform*)
{
    return CloneObject(*host.GetTransform());
}
Object* CloneHostUnderParent(GameObject& host, Transform* parent)
{
    return CloneObjectWithParent(host, parent, true);
}
// Differs from the other parented route in passing a position and rotation, which takes it through
// a separate engine function.
Object* InstantiateHostUnderParent(GameObject& host, Transform* parent)
{
    return InstantiateObjectWithParent(host, parent, Vector3f(1, 2, 3), Quaternionf::Identity());
}
// OnDisable appears although OnEnable did not run: destruction during Awake still sends it. Both
// lists are copied into the table below during static initialisation, so they must stay above it.
const Log kCloneDestroyedInAwake = {"SelfDestroyer.Awake", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"};
const Log kCloneDestroyedInOnEnable = {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.OnDisable",
                                       "SelfDestroyer.OnDestroy"};
// The first eight rows pair each callback with destroying the component and then the game object.
// The last six do the same to a clone, made in three ways, from Awake and from OnEnable.
const SelfDestroyCase kSelfDestroyCases[] = {
    {"AwakeComponent",
     "Awake",
     false,
     SelfDestroyTrigger::Add,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"}},
    {"AwakeGameObject",
     "Awake",
     true,
     SelfDestroyTrigger::Add,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"}},
    {"OnEnableComponent",
     "OnEnable",
     false,
     SelfDestroyTrigger::Add,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"}},
    {"OnEnableGameObject",
     "OnEnable",
     true,
     SelfDestroyTrigger::Add,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"}},
    {"StartComponent",
     "Start",
     false,
     SelfDestroyTrigger::Frame,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.Start", "SelfDestroyer.OnDisable",
      "SelfDestroyer.OnDestroy"}},
    {"StartGameObject",
     "Start",
     true,
     SelfDestroyTrigger::Frame,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.Start", "SelfDestroyer.OnDisable",
      "SelfDestroyer.OnDestroy"}},
    {"OnDisableComponent",
     "OnDisable",
     false,
     SelfDestroyTrigger::Disable,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"}},
    {"OnDisableGameObject",
     "OnDisable",
     true,
     SelfDestroyTrigger::Disable,
     {"SelfDestroyer.Awake", "SelfDestroyer.OnEnable", "SelfDestroyer.OnDisable", "SelfDestroyer.OnDestroy"}},
    {"AwakeCloneOfGameObject", "Awake", true, SelfDestroyTrigger::Clone, kCloneDestroyedInAwake, &CloneHostObject},
    {"OnEnableCloneOfGameObject", "OnEnable", true, SelfDestroyTrigger::Clone, kCloneDestroyedInOnEnable,
     &CloneHostObject},
    {"AwakeCloneOfTransform", "Awake", true, SelfDestroyTrigger::Clone, kCloneDestroyedInAwake, &CloneHostTransform},
    {"OnEnableCloneOfTransform", "OnEnable", true, SelfDestroyTrigger::Clone, kCloneDestroyedInOnEnable,
     &CloneHostTransform},
    {"AwakeCloneUnderParent", "Awake", true, SelfDestroyTrigger::Clone, kCloneDestroyedInAwake, &CloneHostUnderParent,
     true},
    {"OnEnableCloneUnderParent", "OnEnable", true, SelfDestroyTrigger::Clone, kCloneDestroyedInOnEnable,
     &InstantiateHostUnderParent, true},
};

class SelfDestroyingCallbackTest : public MonoBehaviourTest, public testing::WithParamInterface<SelfDestroyCase>
{
protected:
    void TearDown() override
    {
        // These settings are static and outlive the test. They are reset before the base class
        // destroys the host, whose script may still get callbacks.
        GameScripts::SelfDestroyer::s_DestroyIn = "";
        GameScripts::SelfDestroyer::s_DestroyParent = false;
        MonoBehaviourTest::TearDown();
    }

    // The clone's callbacks destroy it (and its parent, when it has one)
    // before the clone call returns: the call answers null, notifies no freed
    // parent, and the host it was made from is untouched.
    void CheckDestroyedClone(const SelfDestroyCase& c)
    {
        // The trigger is armed only after the host's own script has gone through Awake and
        // OnEnable; armed earlier, the host would destroy itself and not its clone.
        GameScripts::SelfDestroyer::s_DestroyIn = "";
        ASSERT_NE(AddScript<GameScripts::SelfDestroyer>(*m_Host), nullptr);
        GameObject* parent = c.underParent ? NewScriptTestObject("parent") : nullptr;
        // The ID is taken now because the pointer is dead once the clone has destroyed its parent;
        // only the ID can be looked up afterwards.
        const InstanceID parentID = parent != nullptr ? parent->GetInstanceID() : 0;
        ScriptLog().clear();
        GameScripts::SelfDestroyer::s_DestroyIn = c.destroyIn;
        GameScripts::SelfDestroyer::s_DestroyGameObject = true;
        GameScripts::SelfDestroyer::s_DestroyParent = c.underParent;
        EXPECT_EQ(c.clone(*m_Host, parent != nullptr ? parent->GetTransform() : nullptr), nullptr);
        EXPECT_EQ(ScriptLog(), c.expected);
        if (c.underParent)
        {
            EXPECT_EQ(FindInstanceIDInMemory(parentID), nullptr);
        }
        // The transform and the script are both still on the host.
        EXPECT_EQ(m_Host->GetComponentCount(), 2u);
    }
};

TEST_P(SelfDestroyingCallbackTest, StopsAtTheDestroyedObject)
{
    const SelfDestroyCase& c = GetParam();
    if (c.trigger == SelfDestroyTrigger::Clone)
    {
        CheckDestroyedClone(c);
        return;
    }
    // Set before the script is added, since Awake and OnEnable already run inside that call.
    GameScripts::SelfDestroyer::s_DestroyIn = c.destroyIn;
    GameScripts::SelfDestroyer::s_DestroyGameObject = c.gameObject;
    const InstanceID hostID = m_Host->GetInstanceID();
    ::MonoBehaviour* behaviour = AddScript<GameScripts::SelfDestroyer>(*m_Host);
    // For Add the script is gone before the call returns, so null is expected. The other triggers
    // need a live component, and the test stops if there is none.
    if (c.trigger == SelfDestroyTrigger::Add)
        EXPECT_EQ(behaviour, nullptr);
    else
        ASSERT_NE(behaviour, nullptr);
    if (c.trigger == SelfDestroyTrigger::Disable)
        behaviour->SetEnabled(false);
    // The first frame fires the Start cases; the second shows that no further callback reaches the
    // destroyed script.
    for (int frame = 0; frame < 2; ++frame)
        RunScriptTestFrame(1);
    EXPECT_EQ(ScriptLog(), c.expected);
    // The host must be gone exactly when the case destroys the game object, and must survive when
    // only the component goes.
    EXPECT_EQ(FindInstanceIDInMemory(hostID) == nullptr, c.gameObject);
    if (c.gameObject)
        m_Host = nullptr;
    else
        EXPECT_EQ(m_Host->GetComponentCount(), 1u); // the transform alone
}
// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(MonoBehaviour, SelfDestroyingCallbackTest, testing::ValuesIn(kSelfDestroyCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MonoBehaviourTest, DestroyingAParentTakesItsChildrenFirst)
{
    GameObject* child = NewScriptTestObject("child");
    ASSERT_TRUE(child->GetTransform()->SetParent(m_Host->GetTransform(), kTransformWorldPositionStays));
    // Only the child carries a script, so the log lines below prove that destroying the parent
    // reached it.
    AddScript<GameScripts::Recorder>(*child);
    // Both IDs are read while the child is alive; its pointer must not be used after the host is
    // destroyed.
    const InstanceID childID = child->GetInstanceID();
    const InstanceID childTransformID = child->GetTransform()->GetInstanceID();
    ScriptLog().clear();
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    EXPECT_EQ(ScriptLog(), (Log{"OnDisable", "OnDestroy"}));
    EXPECT_EQ(FindInstanceIDInMemory(childID), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(childTransformID), nullptr);
}
} // namespace
