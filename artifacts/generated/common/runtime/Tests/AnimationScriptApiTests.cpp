// The script side of legacy animation, the Animator and the animation
// playables, driven through the script classes over the engine's natives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/AnimatorWalkerFixture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using ScriptAnimation = VeltoEngine::Animation;
using ScriptHandle = VeltoEngine::Experimental::Director::PlayableHandle;
using ScriptControllerPlayable = VeltoEngine::Experimental::Director::AnimatorControllerPlayable;
using ScriptClipPlayable = VeltoEngine::Experimental::Director::AnimationClipPlayable;

const TestClassRegistration s_AnimationScriptApiClasses(&RegisterAnimationClasses);

System::String* ApiText(const char* text)
{
    return System::String::New(text);
}

// Copies the node and version as they are now. The copy is not updated when the engine destroys
// the playable, and the tests of stale handles depend on that.
ScriptHandle ScriptHandleOf(const PlayableHandle& handle)
{
    return ScriptHandle{handle.node, static_cast<int32_t>(handle.version)};
}

// A game object with an Animation of three legacy clips of 2 seconds: Walk,
// Run and Jump, in that order.
class LegacyAnimationScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_GameObject = NewScriptTestObject("walker");
        m_Animation = NewTestObject<Animation>();
        m_Animation->m_PlayAutomatically = false;
        // The order of this list becomes the order of the states, and the enumerator test compares
        // against it. Adding or moving a name changes the expected walk.
        for (const char* name : {"Walk", "Run", "Jump"})
        {
            AnimationClip* clip = NewTestObject<AnimationClip>();
            clip->SetName(name);
            clip->SetLegacy(true);
            AnimationCurve curve;
            curve.InsertKey(Keyframe(0.0f, 0.0f));
            // The last key sets the clip length to 2 seconds. Tests that set a time of 1.5 rely on
            // it lying inside the clip.
            curve.InsertKey(Keyframe(2.0f, 1.0f));
            clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
            clip->OnLoaded(0);
            m_Clips.push_back(clip);
            m_Animation->m_Animations.push_back(clip);
        }
        // Makes Walk the default clip, which is what get_clip and the play call without a name
        // work on.
        m_Animation->m_Animation = m_Clips[0];
        m_GameObject->AddComponentInternal(m_Animation);
        m_Animation->OnLoaded(0);
        m_Self = static_cast<ScriptAnimation*>(ScriptWrapperOf(m_Animation));
        ASSERT_NE(m_Self, nullptr);
    }
    // The game object goes first, taking the Animation with it, and the clips it listed follow.
    // The clips are separate objects, so the fixture keeps its own list of them.
    void TearDown() override
    {
        DestroyScriptTestObject(m_GameObject);
        for (AnimationClip* clip : m_Clips)
            DestroyObject(clip);
    }

    GameObject* m_GameObject = nullptr;
    std::vector<AnimationClip*> m_Clips;
    Animation* m_Animation = nullptr;
    ScriptAnimation* m_Self = nullptr;
};

// Mode 0 fades out only the clips of the faded-in clip's layer: Jump, on a
// layer of its own, keeps playing at full weight.
TEST_F(LegacyAnimationScriptTest, CrossFadeByNameFadesOverAThirdOfASecondInTheSameLayer)
{
    // The layer is changed before anything plays. Walk and Run stay together on their original
    // layer, while Jump can be reached only by a mode that ignores layers.
    m_Animation->GetState("Jump")->SetLayer(1);
    ASSERT_TRUE(m_Self->PlayByName(ApiText("Walk")));
    ASSERT_TRUE(m_Self->PlayByName(ApiText("Jump")));
    m_Self->CrossFadeByName(ApiText("Run"));
    AnimationState* run = m_Animation->GetState("Run");
    // No length was passed, so 0.3 is the default of the short form. The comparison allows for
    // float rounding.
    EXPECT_FLOAT_EQ(run->GetFadeLength(), 0.3f);
    EXPECT_EQ(run->GetFadeTarget(), 1.0f);
    EXPECT_TRUE(m_Animation->GetState("Walk")->IsFading());
    // A fade target of 0 means that Walk is on its way out, while Run heads for 1.
    EXPECT_EQ(m_Animation->GetState("Walk")->GetFadeTarget(), 0.0f);
    EXPECT_FALSE(m_Animation->GetState("Jump")->IsFading());
    EXPECT_TRUE(m_Self->IsPlaying(ApiText("Jump")));

    // The explicit stop-all mode reaches the engine too.
    m_Self->CrossFade(ApiText("Walk"), 0.5f, ScriptAnimation::kStopAll);
    EXPECT_FLOAT_EQ(m_Animation->GetState("Walk")->GetFadeLength(), 0.5f);
    // Jump is still on layer 1 and was left alone by the first cross-fade. That it fades now shows
    // that the mode argument arrived, because the same-layer mode would have spared it again.
    EXPECT_TRUE(m_Animation->GetState("Jump")->IsFading());
    EXPECT_EQ(m_Animation->GetState("Jump")->GetFadeTarget(), 0.0f);
}

TEST_F(LegacyAnimationScriptTest, TheStateWalkVisitsEveryIndexOnceAndStartsAgainAfterReset)
{
    // The enumerator starts in front of the first state, so MoveNext has to run before get_Current
    // has anything to return.
    Ref<ScriptAnimation::StateEnumerator> walk = m_Self->GetStateEnumerator();
    // Before the first step there is no current state.
    EXPECT_FALSE(RaisedMessage<VeltoEngine::VeltoException>([&] { walk->get_Current(); }).empty());
    std::vector<std::string> names;
    while (walk->MoveNext())
        names.push_back(Cast<VeltoEngine::AnimationState>(walk->get_Current())->get_name()->ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"Walk", "Run", "Jump"}));
    // Stepping past the end is repeatable: the loop already received false once, and another call
    // must answer false again without raising or wrapping round to the first state.
    EXPECT_FALSE(walk->MoveNext());
    // Reset goes back to the position in front of the first state, not onto it, so a MoveNext is
    // needed again before Walk can be read.
    walk->Reset();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(Cast<VeltoEngine::AnimationState>(walk->get_Current())->get_name()->ToUtf8(), "Walk");

    // An enumerator can be built without an animation. The missing reference shows up as an
    // exception on the first step, not on construction.
    Ref<ScriptAnimation::StateEnumerator> orphan = New<ScriptAnimation::StateEnumerator>(Ref<ScriptAnimation>());
    RaisedMessage<System::NullReferenceException>([&] { orphan->MoveNext(); });
}

TEST_F(LegacyAnimationScriptTest, RewindAllResetsEveryStateAndTheDefaultClipAndModesCross)
{
    // 1.5 is neither the start nor the end of the 2 second clips, so a time of 0 afterwards can
    // only come from the rewind.
    for (const char* name : {"Walk", "Run", "Jump"})
        m_Animation->GetState(name)->SetTime(1.5);
    m_Self->RewindAll();
    for (const char* name : {"Walk", "Run", "Jump"})
        EXPECT_EQ(m_Animation->GetState(name)->GetTime(), 0.0) << name;
    EXPECT_EQ(m_Self->get_clip().Get(), ScriptWrapperOf(m_Clips[0]));

    ASSERT_TRUE(m_Self->PlayDefaultWithMode(ScriptAnimation::kStopSameLayer));
    EXPECT_TRUE(m_Self->IsPlaying(ApiText("Walk")));
    // Run moves to another layer so that the two modes differ: playing it with the same-layer mode
    // would leave Walk running, while stop-all has to end it.
    m_Animation->GetState("Run")->SetLayer(1);
    ASSERT_TRUE(m_Self->Play(ApiText("Run"), ScriptAnimation::kStopAll));
    EXPECT_FALSE(m_Self->IsPlaying(ApiText("Walk")));
    // Disables Run through the script wrapper and reads the result from the engine's state, which
    // shows that both refer to the same record.
    Ref<VeltoEngine::AnimationState> run = m_Self->StateByName(ApiText("Run"));
    run->set_enabled(false);
    EXPECT_FALSE(m_Animation->GetState("Run")->IsEnabled());
}

TEST(AnimationEventScriptTest, AFreshEventHasEmptyTextsAndBothStringPairsShareOneField)
{
    EnsureIcallWorld();
    Ref<VeltoEngine::AnimationEvent> event = New<VeltoEngine::AnimationEvent>();
    // The texts must be present but empty. The null checks are fatal because the length checks
    // below dereference the same strings.
    ASSERT_NE(event->get_functionName().Get(), nullptr);
    ASSERT_NE(event->get_stringParameter().Get(), nullptr);
    EXPECT_EQ(event->get_functionName()->get_Length(), 0);
    EXPECT_EQ(event->get_stringParameter()->get_Length(), 0);
    EXPECT_EQ(event->get_objectReferenceParameter().Get(), nullptr);
    EXPECT_EQ(event->get_messageOptions(), 0);

    // The older pair is deprecated but reads and writes the same field.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    event->set_data(ApiText("old"));
    // Each name of the pair is written once and read through the other one: data to
    // stringParameter here, and the reverse below. Two separate fields would fail at least one
    // direction.
    EXPECT_EQ(event->get_stringParameter()->ToUtf8(), "old");
    event->set_stringParameter(ApiText("new"));
    EXPECT_EQ(event->get_data()->ToUtf8(), "new");
#pragma GCC diagnostic pop
}

TEST(AnimationEventScriptTest, SenderQueriesOfTheOtherKindLogAndStillAnswerTheStoredValues)
{
    EnsureIcallWorld();
    Ref<VeltoEngine::AnimationEvent> event = New<VeltoEngine::AnimationEvent>();
    // The source and the clip ID are set by hand, because no event is actually sent. 7 is an
    // arbitrary value that can be recognized when it is read back.
    event->m_Source = VeltoEngine::AnimationEvent::kSourceAnimator;
    event->m_SenderClipInfo.m_ClipInstanceID = 7;
    {
        ScopedLogCapture log;
        // An event from an Animator has no legacy state, so this query logs one error and answers
        // null.
        EXPECT_EQ(event->get_sendingState().Get(), nullptr);
        EXPECT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(event->get_senderClipInfo().m_ClipInstanceID, 7);
        // The count is still 1, so the clip query, which fits an Animator event, added no error of
        // its own.
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    event->m_Source = VeltoEngine::AnimationEvent::kSourceLegacyAnimation;
    // A new capture starts with no errors, so the counts below belong to the legacy source alone.
    // With that source the roles swap: the state query is silent, and the state info query logs
    // one error.
    ScopedLogCapture log;
    event->get_sendingState();
    EXPECT_TRUE(log.Errors().empty());
    event->get_senderStateInfo();
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST(AnimationPairRecordTest, HashesTheObjectTimes33PlusTheTimeWrappingAt32Bits)
{
    EnsureIcallWorld();
    // A string whose hash is known: the record's hash follows it.
    Ref<System::String> name = ApiText("Walk");
    // The arithmetic is done on unsigned values because they wrap at 32 bits by definition, while
    // signed overflow is undefined. For example, 0x10000000 * 33 is 0x210000000, of which
    // 0x10000000 remains.
    const uint32_t objectHash = static_cast<uint32_t>(name->GetHashCode());
    for (float time : {0.0f, 1.5f, -2.25f})
    {
        VeltoEngine::AnimationPairRecord record{time, Ref<System::Object>(name)};
        const uint32_t expected = objectHash * 33u + static_cast<uint32_t>(System::Single::GetHashCode(time));
        EXPECT_EQ(record.GetHashCode(), static_cast<int32_t>(expected)) << time;
    }
    // A default record holds no object, so there is nothing to take the first hash from, and the
    // call raises.
    VeltoEngine::AnimationPairRecord empty;
    RaisedMessage<System::NullReferenceException>([&] { empty.GetHashCode(); });
}

// The script structs store hashes in signed fields, so the unsigned hash is converted. The bit
// pattern stays the same, and a hash of 0x80000000 or more becomes a negative number.
int32_t ApiHash(const char* text)
{
    return static_cast<int32_t>(AnimatorTestHash(text));
}

TEST(AnimatorValueScriptTest, StateAndTransitionInfosMatchNamesByTheirHashes)
{
    EnsureIcallWorld();
    VeltoEngine::AnimatorStateInfo state;
    // The state keeps separate hashes for its short name, path, full path and tag. A name query
    // may match any of the first three, while the tag has a query of its own.
    state.m_Name = ApiHash("Idle");
    state.m_Path = ApiHash("Ground.Idle");
    state.m_FullPath = ApiHash("Base.Ground.Idle");
    state.m_Tag = ApiHash("Calm");
    struct Case
    {
        const char* name;
        bool matchesName;
        bool matchesTag;
    };
    // "Calm" matches as a tag but not as a name, which shows that the two queries do not mix.
    // "idle" differs from "Idle" in case alone and must not match.
    const Case cases[] = {
        {"Idle", true, false}, {"Ground.Idle", true, false}, {"Base.Ground.Idle", true, false},
        {"Calm", false, true}, {"Run", false, false},        {"idle", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(state.MatchesName(ApiText(c.name)), c.matchesName) << c.name;
        EXPECT_EQ(state.MatchesTag(ApiText(c.name)), c.matchesTag) << c.name;
    }

    VeltoEngine::AnimatorTransitionInfo transition;
    transition.m_Name = ApiHash("Idle -> Move");
    transition.m_FullPath = ApiHash("Base.Idle -> Base.Move");
    // The user name is kept apart from the other two: "Start" must fail in MatchesName and succeed
    // in MatchesUserName, and the generated name the other way round.
    transition.m_UserName = ApiHash("Start");
    EXPECT_TRUE(transition.MatchesName(ApiText("Idle -> Move")));
    EXPECT_TRUE(transition.MatchesName(ApiText("Base.Idle -> Base.Move")));
    EXPECT_FALSE(transition.MatchesName(ApiText("Start")));
    EXPECT_TRUE(transition.MatchesUserName(ApiText("Start")));
    EXPECT_FALSE(transition.MatchesUserName(ApiText("Idle -> Move")));
}

TEST(AnimatorValueScriptTest, ATransitionInfoFromNativeCodeHoldsItsAnyStateBoolAsZeroOrOne)
{
    // Each pair is the native value and the expected result. Any nonzero value has to become 1,
    // including 0x100, whose low byte is zero: a conversion that looked at one byte would turn it
    // into 0.
    const int32_t cases[][2] = {{0, 0}, {1, 1}, {255, 1}, {-1, 1}, {0x100, 1}};
    for (const auto& c : cases)
    {
        VeltoEngine::AnimatorTransitionInfo native;
        native.m_AnyState = c[0];
        // Each integer field gets a different number, so a conversion that swapped two of them
        // would fail the checks below.
        native.m_FullPath = 11;
        native.m_UserName = 12;
        native.m_Name = 13;
        native.m_NormalizedTime = 0.5f;
        native.m_TransitionType = 4;
        const VeltoEngine::AnimatorTransitionInfo info = VeltoEngine::AnimatorTransitionInfo::FromNative(native);
        EXPECT_EQ(info.m_AnyState, c[1]) << c[0];
        EXPECT_EQ(info.get_fromAnyState(), c[1] != 0);
        EXPECT_EQ(info.m_FullPath, 11);
        EXPECT_EQ(info.m_UserName, 12);
        EXPECT_EQ(info.m_Name, 13);
        EXPECT_EQ(info.m_NormalizedTime, 0.5f);
        EXPECT_EQ(info.m_TransitionType, 4);
    }
}

// A script class deriving from the parameter class.
class DerivedControllerParameter : public VeltoEngine::AnimatorControllerParameter
{
public:
    // The class adds no fields, so an instance can differ from one of its parent in nothing but
    // its class. The equality test needs exactly that.
    static void DescribeClass(ambrel::ClassBuilder<DerivedControllerParameter>& c)
    {
        c.Parent<VeltoEngine::AnimatorControllerParameter>();
    }
};

void DescribeAnimationScriptApiTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<DerivedControllerParameter>("AnimationScriptApiTests", "DerivedControllerParameter");
}

// The initializer runs during static initialization, so the class is announced before any test
// starts the script runtime. The test that needs the class asserts the result first.
const bool s_AnimationScriptApiTestClassesAdded =
    VeltoEngine::AddVeltoEngineImageExtension(&DescribeAnimationScriptApiTestClasses);

// T chooses the exact script class, so the same values can be given to the parent and to the
// derived class. A null name is allowed and leaves the name field null, and the defaults not
// listed here keep their initial values.
template <typename T>
Ref<T> NewParameter(const char* name, int32_t type, float defaultFloat)
{
    Ref<T> parameter = New<T>();
    parameter->m_Name = name != nullptr ? ApiText(name) : nullptr;
    parameter->m_Type = type;
    parameter->m_DefaultFloat = defaultFloat;
    return parameter;
}

TEST(AnimatorValueScriptTest, ParametersAreEqualByValueOnlyWhenOfExactlyTheSameClass)
{
    ASSERT_TRUE(s_AnimationScriptApiTestClassesAdded);
    EnsureIcallWorld();
    using Parameter = VeltoEngine::AnimatorControllerParameter;
    Ref<Parameter> speed = NewParameter<Parameter>("Speed", 1, 2.5f);
    EXPECT_TRUE(speed->Equals(NewParameter<Parameter>("Speed", 1, 2.5f)));
    // The hash is that of the name itself, which is why a parameter without a name raises at the
    // end of this test.
    EXPECT_EQ(speed->GetHashCode(), ApiText("Speed")->GetHashCode());
    // Equality is asked in both directions. A check that merely accepted instances of its own
    // class would take the derived object here and refuse the reverse, which would make equality
    // one-sided.
    EXPECT_FALSE(speed->Equals(NewParameter<DerivedControllerParameter>("Speed", 1, 2.5f)));
    EXPECT_FALSE(NewParameter<DerivedControllerParameter>("Speed", 1, 2.5f)->Equals(speed));
    // The next three each change one value, namely the case of the name, the type and the default,
    // so every one of them has to take part in the comparison.
    EXPECT_FALSE(speed->Equals(NewParameter<Parameter>("speed", 1, 2.5f)));
    EXPECT_FALSE(speed->Equals(NewParameter<Parameter>("Speed", 3, 2.5f)));
    EXPECT_FALSE(speed->Equals(NewParameter<Parameter>("Speed", 1, 2.0f)));
    EXPECT_FALSE(speed->Equals(nullptr));
    EXPECT_FALSE(speed->Equals(Ref<System::Object>(ApiText("Speed"))));
    RaisedMessage<System::NullReferenceException>([] { NewParameter<Parameter>(nullptr, 1, 0.0f)->GetHashCode(); });
}

// The walker's Animator with its controller loaded: Idle and Move in layer
// "Base", the trigger "Go" from Idle to Move.
class AnimatorScriptTest : public AnimatorWalkerTest
{
protected:
    // The base fixture builds the walker first. The controller is then loaded, and only after that
    // is its playable fetched. The script playable and the Animator wrapper set up here lead to
    // the same controller, so a change made through one can be read through the other.
    void SetUp() override
    {
        AnimatorWalkerTest::SetUp();
        Load(true);
        m_Playable = m_Animator->GetControllerPlayable();
        ASSERT_NE(m_Playable, nullptr);
        m_Script.handle = ScriptHandleOf(m_Playable->GetHandle());
        m_Self = static_cast<VeltoEngine::Animator*>(ScriptWrapperOf(m_Animator));
        ASSERT_NE(m_Self, nullptr);
    }
    // Hides the base class function of the same name, which is why the call is qualified: without
    // the qualifier the lookup would find this one-argument version and not compile.
    void Step(double seconds) { AnimatorWalkerTest::Step(*m_Playable, seconds); }
    float IdleTime() { return m_Script.GetCurrentAnimatorStateInfo(0).get_normalizedTime(); }

    AnimatorControllerPlayable* m_Playable = nullptr;
    ScriptControllerPlayable m_Script;
    VeltoEngine::Animator* m_Self = nullptr;
};

// Play by name looks the state up in every layer (-1) and, with the time
// -infinity, leaves a state that is already playing where it is.
TEST_F(AnimatorScriptTest, PlayByNameFindsTheLayerAndKeepsARunningStatesTime)
{
    Step(0.0);
    // Moves Idle away from its start. At time 0 the test could not tell a state that was kept from
    // one that was restarted.
    Step(0.25);
    const float running = IdleTime();
    ASSERT_GT(running, 0.0f);
    m_Self->PlayByName(ApiText("Idle"));
    // A step of zero seconds lets the request take effect without adding any time, so the times
    // can be compared exactly.
    Step(0.0);
    EXPECT_EQ(IdleTime(), running);
    // A start time restarts it.
    m_Self->PlayByNameInLayer(ApiText("Idle"), 0, 0.0f);
    Step(0.0);
    EXPECT_EQ(IdleTime(), 0.0f);

    m_Self->PlayByName(ApiText("Move"));
    Step(0.0);
    EXPECT_TRUE(m_Script.GetCurrentAnimatorStateInfo(0).MatchesName(ApiText("Base.Move")));
    // Negative infinity has the sign bit set, all eight exponent bits set and a zero fraction,
    // which gives the bits 0xff800000.
    EXPECT_EQ(std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity()), 0xff800000u);
}

TEST_F(AnimatorScriptTest, TriggersByNameReachTheController)
{
    Step(0.0);
    m_Self->SetTriggerByName(ApiText("Go"));
    // The trigger is read as a bool, and no step runs between setting and reading it, because the
    // transition from Idle to Move waits for this trigger.
    EXPECT_TRUE(m_Script.GetBool(ApiText("Go")));
    m_Self->ResetTriggerByName(ApiText("Go"));
    EXPECT_FALSE(m_Script.GetBool(ApiText("Go")));
    // A trigger the controller does not have changes nothing.
    m_Self->SetTriggerByName(ApiText("Jump"));
    // "Go" was reset above, so it would show here if a request with an unknown name had reached
    // the wrong parameter.
    EXPECT_FALSE(m_Script.GetBool(ApiText("Go")));
}

TEST_F(AnimatorScriptTest, ControllerPlayableDefaultsAndArgumentChecks)
{
    Step(0.0);
    Step(0.25);
    const float running = IdleTime();
    // The plain cross-fade with the default time -infinity keeps a running
    // state; the fixed-time one starts it at 0 s.
    m_Script.CrossFade(ApiText("Idle"), 0.0f);
    Step(0.0);
    EXPECT_EQ(IdleTime(), running);
    m_Script.CrossFadeInFixedTime(ApiText("Idle"), 0.0f);
    Step(0.0);
    EXPECT_EQ(IdleTime(), 0.0f);
    m_Script.Play(ApiText("Move"));
    Step(0.0);
    EXPECT_TRUE(m_Script.GetCurrentAnimatorStateInfo(0).MatchesName(ApiText("Move")));
    // The static forms on the handle keep the same defaults.
    ScriptControllerPlayable::PlayOn(m_Script.handle, ApiHash("Idle"));
    Step(0.0);
    EXPECT_TRUE(m_Script.GetCurrentAnimatorStateInfo(0).MatchesName(ApiText("Idle")));
    // PlayOn has brought Idle back, so time has to pass again before the next two calls can show
    // the difference between keeping the state and restarting it.
    Step(0.25);
    const float again = IdleTime();
    ScriptControllerPlayable::CrossFadeOn(m_Script.handle, ApiHash("Idle"), 0.0f);
    Step(0.0);
    EXPECT_EQ(IdleTime(), again);
    ScriptControllerPlayable::CrossFadeInFixedTimeOn(m_Script.handle, ApiHash("Idle"), 0.0f);
    Step(0.0);
    EXPECT_EQ(IdleTime(), 0.0f);

    // A null list raises before the native call; so does a parameter index
    // outside the list.
    RaisedMessage<System::ArgumentNullException>([&] { m_Script.GetCurrentAnimatorClipInfoList(0, nullptr); });
    RaisedMessage<System::ArgumentNullException>([&] { m_Script.GetNextAnimatorClipInfoList(0, nullptr); });
    const int32_t count = m_Script.get_parameterCount();
    // The count is asserted because the indexes below are derived from it: 0 and count - 1 = 1 are
    // the ends of the list, and -1 and 2 lie just outside.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(m_Script.GetParameterAt(0)->get_name()->ToUtf8(), "Speed");
    EXPECT_EQ(m_Script.GetParameterAt(count - 1)->get_name()->ToUtf8(), "Go");
    for (int32_t index : {-1, count})
        RaisedMessage<System::IndexOutOfRangeException>([&] { m_Script.GetParameterAt(index); });

    auto clips = New<System::Collections::Generic::List<VeltoEngine::AnimatorClipInfo>>();
    m_Script.GetCurrentAnimatorClipInfoList(0, clips);
    // The size of the filled list is compared with the engine's own count, so the test does not
    // depend on how many clips the current state plays.
    EXPECT_EQ(clips->get_Count(), m_Script.GetCurrentAnimatorClipInfoCount(0));
    EXPECT_EQ(m_Script.GetFloat(ApiText("Speed")), 2.5f);
    // Writes by hash what was read by name just before. The ID is the hash of the parameter name,
    // so both forms have to reach the same "Speed".
    m_Script.SetFloatByID(ApiHash("Speed"), 4.0f);
    EXPECT_EQ(m_Script.GetFloatByID(ApiHash("Speed")), 4.0f);
}

TEST(PlayableHandleScriptTest, HandlesAreEqualOnlyWithTheSameNodeAndVersion)
{
    EnsureIcallWorld();
    // The address of a local variable serves as the node. These comparisons need a distinct
    // pointer value, not a real playable behind it.
    int node = 0;
    const ScriptHandle a{&node, 3};
    const ScriptHandle same{&node, 3};
    const ScriptHandle older{&node, 2};
    const ScriptHandle other{nullptr, 3};
    EXPECT_TRUE(ScriptHandle::op_Equality(a, same));
    EXPECT_FALSE(ScriptHandle::op_Equality(a, older));
    EXPECT_TRUE(ScriptHandle::op_Inequality(a, older));
    EXPECT_FALSE(ScriptHandle::op_Equality(a, other));
    EXPECT_EQ(a.GetHashCode(), same.GetHashCode());
    // Unequal handles are allowed to share a hash in general. This check asks for more: the
    // version has to take part in the hash as well as the node.
    EXPECT_NE(a.GetHashCode(), older.GetHashCode());
    EXPECT_TRUE(a.Equals(VeltoEngine::BoxValueOf(same)));
    EXPECT_FALSE(a.Equals(VeltoEngine::BoxValueOf(older)));
    EXPECT_FALSE(a.Equals(nullptr));
    // The boxed number equals the version of the handle, but a value of another type must not
    // compare equal.
    EXPECT_FALSE(a.Equals(VeltoEngine::BoxValueOf(int32_t{3})));
}

TEST(PlayableHandleScriptTest, AClipPlayableGoesStaleWithItsNode)
{
    EnsureIcallWorld();
    CreatePlayableGraphManager();
    PlayableGraph* graph = PlayableGraph::Create();
    ::AnimationClipPlayable* clip = ::AnimationClipPlayable::Create(*graph);
    // The handle is copied up front because it is needed to destroy the playable, and the clip
    // pointer must not be used after that.
    const PlayableHandle native = clip->GetHandle();
    ScriptClipPlayable script;
    script.handle = ScriptHandleOf(native);
    EXPECT_TRUE(script.handle.IsValid());
    script.set_speed(2.5f);
    EXPECT_EQ(script.get_speed(), 2.5f);
    script.set_removeStartOffset(true);
    EXPECT_TRUE(clip->GetRemoveStartOffset());

    DestroyPlayable(*graph, native);
    graph->ProcessDestroyQueue();
    EXPECT_FALSE(script.handle.IsValid());
    // Reading and writing both raise once the node is gone. A dropped write would hide from the
    // script that its playable no longer exists.
    RaisedMessage<System::InvalidOperationException>([&] { script.get_speed(); });
    RaisedMessage<System::InvalidOperationException>([&] { script.set_speed(1.0f); });
    // There is no fixture to clean up here. The checks in this test are all non-fatal, so a failed
    // one does not skip this call.
    DestroyPlayableGraphManager();
}
} // namespace
