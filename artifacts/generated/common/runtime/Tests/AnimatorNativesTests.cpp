// The Animator's natives through declarations of the script side's shape, on
// a walker whose Animator plays the Idle and Move controller.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "artifacts/generated/common/runtime/Tests/AnimatorWalkerFixture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using AnimatorNativesScript = VeltoEngine::Animator;

// The static is constructed on the first call, not at program start, and later calls reuse it. The
// text names the native together with its parameter list, so it has to agree with the template's
// signature.
InternalCall<int32_t(System::String*)>& AnimatorNativesStringToHash()
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.Animator::StringToHash(System.String)");
    return s_Call;
}

// The Animator comes first in the C++ signature but is absent from the name, which lists only the
// string parameter.
InternalCall<void(AnimatorNativesScript*, System::String*)>& AnimatorNativesSetTrigger()
{
    static InternalCall<void(AnimatorNativesScript*, System::String*)> s_Call(
        "VeltoEngine.Animator::SetTriggerString(System.String)");
    return s_Call;
}

class AnimatorNativesTest : public AnimatorWalkerTest
{
protected:
    // The base fixture goes first because it provides m_Animator, whose script wrapper is fetched
    // here.
    void SetUp() override
    {
        AnimatorWalkerTest::SetUp();
        m_Self = static_cast<AnimatorNativesScript*>(ScriptWrapperOf(m_Animator));
        ASSERT_NE(m_Self, nullptr);
    }

    // The script side of the same Animator as m_Animator. Tests act through one and check through
    // the other.
    AnimatorNativesScript* m_Self = nullptr;
};

TEST_F(AnimatorNativesTest, StringToHashIsTheCrcOfTheTextAndZeroForEmptyOrNull)
{
    EXPECT_EQ(AnimatorNativesStringToHash()(System::String::New("")), 0);
    EXPECT_EQ(AnimatorNativesStringToHash()(nullptr), 0);
    EXPECT_EQ(static_cast<uint32_t>(AnimatorNativesStringToHash()(System::String::New("AnimatorOuput"))), 0x2E09C37Cu);
    // Goes through the script class's own method instead of the call object above, and expects the
    // same hash as the test helper. Both sides are compared as unsigned, since a hash with its top
    // bit set would be negative as int32_t.
    EXPECT_EQ(static_cast<uint32_t>(VeltoEngine::Animator::StringToHash(System::String::New("Go"))),
              AnimatorTestHash("Go"));
}

TEST_F(AnimatorNativesTest, TriggersReachEveryControllerPlayableAndFailuresStaySilent)
{
    // No bound output: 64, and no text.
    Load(false);
    EXPECT_FALSE(m_Self->get_hasBoundPlayables());
    EXPECT_EQ(m_Animator->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go"))), 64);
    {
        ScopedLogCapture log;
        // The script form returns nothing, so the failure reported as 64 by the native call above
        // is not visible here; the empty log shows that it is not reported as text either.
        AnimatorNativesSetTrigger()(m_Self, System::String::New("Go"));
        EXPECT_TRUE(log.Entries().empty());
    }

    m_Animator->SetController(m_Controller);
    m_Animator->Rebind();
    ASSERT_TRUE(m_Self->get_hasBoundPlayables());
    AnimatorControllerPlayable* own = m_Animator->GetControllerPlayable();
    ASSERT_NE(own, nullptr);
    // A float parameter is not a trigger: 2, the value unchanged.
    EXPECT_EQ(m_Animator->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Speed"))), 2);
    // Starts at 0 so that the 2.5 checked below must have been written by GetFloat.
    float speed = 0.0f;
    EXPECT_EQ(own->GetFloat(AnimatorTestHash("Speed"), speed), 1);
    EXPECT_EQ(speed, 2.5f);

    // A second controller playable whose controller lacks the trigger: 1 | 4,
    // and the one that has it is set.
    AnimationClip* other = NewArmClip(1.0f, 1.0f);
    // The trigger of this controller is named "Jump", so a request for "Go" finds nothing in it.
    AnimatorTestControllerOptions jump;
    jump.trigger = "Jump";
    AnimatorController* plain = NewAnimatorTestController(other, other, jump);
    PlayableGraph* graph = PlayableGraph::Create();
    AnimatorControllerPlayable* second = AnimatorControllerPlayable::Create(*graph);
    second->SetController(plain);
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    // The second playable lives in a graph of its own and belongs to the Animator only through
    // this output's target. That is enough for GetControllerPlayables to list two.
    output->SetTarget(m_Animator);
    output->SetSourcePlayable(second);
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 2u);
    {
        ScopedLogCapture log;
        // The results of the playables are combined as bits: the Animator's own one gives 1, the
        // second gives 4, and 1 | 4 is 5. A failure in one does not keep the trigger from the
        // other.
        EXPECT_EQ(m_Animator->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go"))), 5);
        AnimatorNativesSetTrigger()(m_Self, System::String::New("Go"));
        EXPECT_TRUE(log.Entries().empty());
    }
    bool go = false;
    EXPECT_EQ(own->GetBool(AnimatorTestHash("Go"), go), 1);
    EXPECT_TRUE(go);
    // Starts true, so the false expected below has to come from the controller and not from the
    // initial value.
    bool jumped = true;
    EXPECT_EQ(second->GetBool(AnimatorTestHash("Jump"), jumped), 1);
    EXPECT_FALSE(jumped);
    PlayableGraph::Destroy(graph->GetHandle());
    // Pending graph operations are applied before plain is destroyed, because the second playable
    // was given that controller.
    GetPlayableGraphManager()->ApplyPendingOperations();
    DestroyObject(plain);
    DestroyObject(other);
}

TEST_F(AnimatorNativesTest, PlayWithoutAControllerDoesNothingEvenWithScriptOutputs)
{
    Load(false);
    PlayableGraph* graph = PlayableGraph::Create();
    AnimatorControllerPlayable* playable = AnimatorControllerPlayable::Create(*graph);
    playable->SetController(m_Controller);
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetTarget(m_Animator);
    output->SetSourcePlayable(playable);
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 1u);
    // One controller playable is bound through the script output, yet the Animator has no
    // controller of its own, so the request is dropped before it reaches that playable.
    m_Self->Play(static_cast<int32_t>(AnimatorTestHash("Move")), 0, 0.5f);
    AnimatorStateInfo state;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Idle")) << "no play request was made";

    // With the controller the request reaches every controller playable.
    m_Animator->SetController(m_Controller);
    m_Animator->Rebind();
    m_Self->Play(static_cast<int32_t>(AnimatorTestHash("Move")), 0, 0.5f);
    AnimatorControllerPlayable* own = m_Animator->GetControllerPlayable();
    ASSERT_NE(own, nullptr);
    PlayableFrameData frame;
    // With no time passing, a change of state can only come from the play request, not from
    // playback or a transition.
    frame.deltaTime = 0.0;
    PlayableTraversalNode node;
    node.frameData = &frame;
    // The play request takes effect when a playable prepares its frame, so each one is prepared
    // directly, without running the manager's phases. The node is reused and only its playable
    // changes.
    for (AnimatorControllerPlayable* each : {own, playable})
    {
        node.playable = each;
        each->PrepareFrame(node);
        ASSERT_TRUE(each->GetAnimatorStateInfo(0, 0, state));
        EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Move"));
    }
    PlayableGraph::Destroy(graph->GetHandle());
    GetPlayableGraphManager()->ApplyPendingOperations();
}
// An event on the Move clip reaches a game script's handler: the script
// event says the Animator fired it and carries Move's state and the clip with
// its weight.
TEST_F(AnimatorNativesTest, AnEventOnTheMoveClipReachesAScriptWithTheAnimatorsStateAndClip)
{
    // Both the event and the script that handles it are added before Load(true).
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = core::string("TakeSender");
    m_Move->AddEvent(step);
    AddScript<GameScripts::EventArguments>(*m_GameObject);
    Load(true);
    // Drops anything logged while loading, so the single line expected at the end comes from the
    // frames played below.
    GameScripts::ScriptLog().clear();
    const auto frame = []
    {
        GetPlayableGraphManager()->SetFrameTimeSource(PlayableTimeSource{0.1f, 0.1f});
        const PlayableFrameConditions playing;
        for (int32_t slot : {31, 57, 60, 62, 74})
            GetPlayableGraphManager()->RunPhase(slot, playing);
    };
    // Three frames in Idle, then ten of 0.1 s after the trigger. That is long enough to pass the
    // event at 0.5 in Move, and the log must still hold exactly one line.
    for (int i = 0; i < 3; ++i)
        frame();
    AnimatorNativesSetTrigger()(m_Self, System::String::New("Go"));
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_EQ(GameScripts::ScriptLog().size(), 1u);
    const std::string& line = GameScripts::ScriptLog()[0];
    // The numbers are the full path hash, the layer and the name hash, printed as signed values
    // because that is how the script sees them. The text stops at 0.5 and only the start of the
    // line is compared, so further digits may follow.
    const std::string head = "TakeSender 2 animator no sender state " +
                             std::to_string(static_cast<int32_t>(AnimatorTestHash("Base.Move"))) + " 0 " +
                             std::to_string(static_cast<int32_t>(AnimatorTestHash("Move"))) + " 0.5";
    EXPECT_EQ(line.compare(0, head.size(), head), 0) << line;
    const std::string tail = " clip " + std::to_string(m_Move->GetInstanceID()) + " 1.000000";
    // Needed before the subtraction below: the sizes are unsigned, so a line shorter than the tail
    // would wrap to a huge position and compare would throw.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
}
} // namespace
