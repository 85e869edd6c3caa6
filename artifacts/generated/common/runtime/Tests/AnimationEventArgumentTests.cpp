// Animation events reaching game scripts: the argument each handler's one
// parameter takes from the event, and the error for parameters no event fills.
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Coroutine.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace AnimationEventCoroutineScripts
{
// A handler written as a coroutine: three steps, each logged as "march:<n>".
class Marcher : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::Collections::IEnumerator> March()
    {
        for (int step = 1; step <= 3; ++step)
        {
            GameScripts::ScriptLog().push_back("march:" + std::to_string(step));
            co_yield nullptr;
        }
    }

    static void DescribeClass(ambrel::ClassBuilder<Marcher>& c)
    {
        c.Parent<VeltoEngine::MonoBehaviour>().Method<&Marcher::March>("March", ambrel::kMethodPrivate);
    }
};

void DescribeMarcherImage(ambrel::ImageBuilder& image)
{
    image.Add<Marcher>("", "EventMarcher");
}
} // namespace AnimationEventCoroutineScripts

namespace
{
struct AnimationEventArgumentCase
{
    const char* function;
    std::vector<std::string> calls;
    bool fails;
};

TEST(AnimationEventArgumentTest, OneParameterTakesItsValueOrTheCallFails)
{
    EnsureIcallWorld();
    // The class cache logs the classes this test image lacks when it fills.
    AnimationScriptingClassesInstance();
    GameObject* gameObject = NewScriptTestObject("dancer");
    ::MonoBehaviour* first = AddScript<GameScripts::EventArguments>(*gameObject);
    AddScript<GameScripts::EventArguments>(*gameObject);
    auto* animation = NewTestObject<Animation>();
    animation->m_PlayAutomatically = false;
    gameObject->AddComponentInternal(animation);

    AnimationEvent event;
    event.intParameter = 7;
    event.floatParameter = 0.25f;
    event.stringParameter = "left";
    const AnimationEventArgumentCase cases[] = {
        // Both behaviours are called, in component order.
        {"TakeInt", {"TakeInt 7", "TakeInt 7"}, false},
        {"TakeSpace", {"TakeSpace 7", "TakeSpace 7"}, false},
        {"TakeFloat", {"TakeFloat 0.250000", "TakeFloat 0.250000"}, false},
        {"TakeBool", {}, true},
        {"TakeEvent", {"TakeEvent TakeEvent left 7 0 no sender", "TakeEvent TakeEvent left 7 0 no sender"}, false},
        {"Missing", {}, false},
    };
    for (const AnimationEventArgumentCase& c : cases)
    {
        event.functionName = c.function;
        GameScripts::ScriptLog().clear();
        ScopedLogCapture log;
        EXPECT_TRUE(AnimationEvent::FireEvent(event, *animation, nullptr));
        EXPECT_EQ(GameScripts::ScriptLog(), c.calls) << c.function;
        if (c.fails)
        {
            const std::string expected = std::string("Failed to call AnimationEvent ") + c.function +
                                         " of class EventArguments.\nThe function must have either 0 or 1 "
                                         "parameters and the parameter can only be: string, float, int, enum, "
                                         "Object and AnimationEvent.";
            EXPECT_EQ(log.Errors(), std::vector<std::string>({expected, expected}));
            ASSERT_FALSE(log.Entries().empty());
            EXPECT_EQ(log.Entries()[0].instanceID, first->GetInstanceID());
        }
        else
        {
            EXPECT_TRUE(log.Errors().empty()) << c.function;
        }
    }

    // Sent by a legacy state: the script event says so and carries its wrapper.
    {
        AnimationState state;
        state.Init("Walk", nullptr, 0, false, 0.0);
        event.functionName = "TakeEvent";
        GameScripts::ScriptLog().clear();
        EXPECT_TRUE(AnimationEvent::FireEvent(event, *animation, &state));
        EXPECT_EQ(GameScripts::ScriptLog(), std::vector<std::string>(2, "TakeEvent TakeEvent left 7 1 sender"));
    }
    DestroyScriptTestObject(gameObject);
}

// The script event tells an Animator's firing (clip info present) from a
// legacy state's, carrying copies of the Animator's state and clip info; each
// accessor of the other sender's data logs an error and answers what is stored.
TEST(AnimationEventArgumentTest, SenderInfoFollowsWhoFiredTheEvent)
{
    EnsureIcallWorld();
    AnimationScriptingClassesInstance();
    GameObject* gameObject = NewScriptTestObject("runner");
    AddScript<GameScripts::EventArguments>(*gameObject);
    auto* animation = NewTestObject<Animation>();
    animation->m_PlayAutomatically = false;
    gameObject->AddComponentInternal(animation);
    AnimationEvent event;
    event.functionName = "TakeSender";

    AnimatorStateInfo stateInfo;
    stateInfo.m_Name = 11;
    stateInfo.m_Path = 22;
    stateInfo.m_FullPath = 33;
    stateInfo.m_NormalizedTime = 0.5f;
    stateInfo.m_Length = 2.0f;
    stateInfo.m_Speed = 1.5f;
    stateInfo.m_SpeedMultiplier = 0.25f;
    stateInfo.m_Tag = 44;
    stateInfo.m_Loop = 1;
    const AnimatorClipInfo clipInfo{555, 0.75f};
    AnimationState state;
    state.Init("Walk", nullptr, 0, false, 0.0);

    const std::string zeros = " state 0 0 0 0.000000 0.000000 0.000000 0.000000 0 once clip 0 0.000000";
    struct Case
    {
        const char* name;
        AnimationState* sender;
        const AnimatorStateInfo* stateInfo;
        const AnimatorClipInfo* clipInfo;
        std::string logged;
        size_t errors;
    };
    const Case cases[] = {
        {"animator", nullptr, &stateInfo, &clipInfo,
         "TakeSender 2 animator no sender state 33 22 11 0.500000 2.000000 1.500000 0.250000 44 looping clip 555 "
         "0.750000",
         1},
        {"legacy state", &state, nullptr, nullptr, "TakeSender 1 legacy sender" + zeros, 2},
        // State info alone is no Animator firing: the clip info decides.
        {"state info only", nullptr, &stateInfo, nullptr,
         "TakeSender 0 no sender state 33 22 11 0.500000 2.000000 "
         "1.500000 0.250000 44 looping clip 0 0.000000",
         3},
        {"nobody", nullptr, nullptr, nullptr, "TakeSender 0 no sender" + zeros, 3},
    };
    for (const Case& c : cases)
    {
        GameScripts::ScriptLog().clear();
        ScopedLogCapture log;
        EXPECT_TRUE(AnimationEvent::FireEvent(event, *animation, c.sender, c.stateInfo, c.clipInfo));
        EXPECT_EQ(GameScripts::ScriptLog(), std::vector<std::string>{c.logged}) << c.name;
        EXPECT_EQ(log.Errors().size(), c.errors) << c.name;
    }
    DestroyScriptTestObject(gameObject);
}
// A handler that returns an enumerator goes on as a coroutine of its
// behaviour: its first step runs with the event, the next ones frame by frame.
TEST(AnimationEventArgumentTest, CoroutineHandlerRunsOnAsACoroutine)
{
    EnsureIcallWorld();
    static const bool s_Registered =
        RuntimeRegisterImage("Assembly - EventMarcher.dll", &AnimationEventCoroutineScripts::DescribeMarcherImage);
    (void)s_Registered;
    ASSERT_NE(RuntimeApiDomainAssemblyOpen(scripting::RootDomain(), "Assembly - EventMarcher.dll"), nullptr);
    RunScriptTestFrame(0);
    GameObject* gameObject = NewScriptTestObject("marcher");
    AddScript<AnimationEventCoroutineScripts::Marcher>(*gameObject);
    auto* animation = NewTestObject<Animation>();
    animation->m_PlayAutomatically = false;
    gameObject->AddComponentInternal(animation);
    AnimationEvent event;
    event.functionName = "March";
    GameScripts::ScriptLog().clear();
    EXPECT_TRUE(AnimationEvent::FireEvent(event, *animation, nullptr));
    EXPECT_EQ(GameScripts::ScriptLog(), std::vector<std::string>{"march:1"});
    RunScriptTestFrame(1);
    RunScriptTestFrame(1);
    EXPECT_EQ(GameScripts::ScriptLog(), (std::vector<std::string>{"march:1", "march:2", "march:3"}));
    DestroyScriptTestObject(gameObject);
    RunScriptTestFrame(0);
}

// The engine fills the script event by field name: an object of a class
// without those fields is refused with a logged error.
TEST(AnimationEventArgumentTest, ScriptObjectOfAnotherClassIsRefused)
{
    EnsureIcallWorld();
    GameObject* gameObject = NewScriptTestObject("stranger");
    ::MonoBehaviour* behaviour = AddScript<GameScripts::EventArguments>(*gameObject);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    AnimationEvent event;
    event.functionName = "TakeEvent";
    ScopedLogCapture log;
    EXPECT_FALSE(AnimationEvent::ToScriptObject(event, AnimationEventSender{}, instance));
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"AnimationEvent::ToScriptObject(): the script class EventArguments "
                                       "has no field m_Time of the engine's layout; the event is not "
                                       "passed"});
    EXPECT_FALSE(AnimationEvent::ToScriptObject(event, AnimationEventSender{}, nullptr));
    EXPECT_EQ(log.Errors().size(), 1u) << "a null object is refused without a message";
    DestroyScriptTestObject(gameObject);
}
} // namespace
