// Animation events reaching game scripts: the argument each handler's one
// parameter takes from the event, and the error for parameters no event fills.
#include <string>
#include <vector>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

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
} // namespace
