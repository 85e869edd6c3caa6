// Legacy animation natives through declarations of the script side's shape.
#include <string>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Playables.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
const TestClassRegistration s_AnimationNativesRegisterClasses(&RegisterAnimationClasses);

using AnimationNativesScriptAnimation = VeltoEngine::Animation;
using AnimationNativesScriptState = VeltoEngine::AnimationState;

// A game object with an Animation listing one legacy clip "Walk" of 2 seconds.
class AnimationNativesTest : public testing::Test
{
protected:
    // Order matters here. The clip gets its name, legacy flag and curve before it is loaded, the
    // component lists the clip before it is loaded itself, and the script wrapper is fetched last,
    // once the component sits on its game object.
    void SetUp() override
    {
        EnsureIcallWorld();
        m_GameObject = NewScriptTestObject("walker");
        m_Clip = NewTestObject<AnimationClip>();
        m_Clip->SetName("Walk");
        m_Clip->SetLegacy(true);
        AnimationCurve curve;
        curve.InsertKey(Keyframe(0.0f, 0.0f));
        curve.InsertKey(Keyframe(2.0f, 1.0f));
        // The animated value is of no interest to these tests. The curve is there for its keys at
        // 0 and 2 seconds, which give the clip the length that the normalized time test divides
        // by.
        m_Clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
        m_Clip->OnLoaded(0);
        m_Animation = NewTestObject<Animation>();
        // With automatic play off, nothing plays until a test asks for it, so the playing checks
        // see the effect of their own calls.
        m_Animation->m_PlayAutomatically = false;
        m_Animation->m_Animations.push_back(m_Clip);
        m_GameObject->AddComponentInternal(m_Animation);
        m_Animation->OnLoaded(0);
        m_Self = static_cast<AnimationNativesScriptAnimation*>(ScriptWrapperOf(m_Animation));
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use m_Self without checking it again.
        ASSERT_NE(m_Self, nullptr);
    }
    void TearDown() override
    {
        // The test that destroys the game object itself sets the pointer to null, and this check
        // then prevents a second destruction. The clip is a separate object and is destroyed here
        // in either case.
        if (m_GameObject != nullptr)
            DestroyScriptTestObject(m_GameObject);
        DestroyObject(m_Clip);
    }

    GameObject* m_GameObject = nullptr;
    AnimationClip* m_Clip = nullptr;
    Animation* m_Animation = nullptr;
    AnimationNativesScriptAnimation* m_Self = nullptr;
};

// Several tests share this lookup. The call object is a function-local static, so it is built on
// first use, after SetUp has called EnsureIcallWorld, and is reused from then on.
InternalCall<AnimationNativesScriptState*(AnimationNativesScriptAnimation*, System::String*)>&
AnimationNativesGetState()
{
    static InternalCall<AnimationNativesScriptState*(AnimationNativesScriptAnimation*, System::String*)> s_Call(
        "VeltoEngine.Animation::GetState(System.String)");
    return s_Call;
}

TEST_F(AnimationNativesTest, StatesByIndexAreBoundedAndWrappedOnce)
{
    static InternalCall<AnimationNativesScriptState*(AnimationNativesScriptAnimation*, int32_t)> s_AtIndex(
        "VeltoEngine.Animation::GetStateAtIndex(System.Int32)");
    static InternalCall<int32_t(AnimationNativesScriptAnimation*)> s_Count("VeltoEngine.Animation::GetStateCount()");
    ASSERT_EQ(s_Count(m_Self), 1);
    // The pointer is kept to compare it with the lookup by name below. Both routes must hand out
    // the same wrapper, not two wrappers of one state.
    AnimationNativesScriptState* byIndex = s_AtIndex(m_Self, 0);
    ASSERT_NE(byIndex, nullptr);
    EXPECT_EQ(AnimationNativesGetState()(m_Self, System::String::New("Walk")), byIndex);
    // An unknown name answers null without raising, unlike an index out of range.
    EXPECT_EQ(AnimationNativesGetState()(m_Self, System::String::New("Run")), nullptr);
    // With one state the sole valid index is 0, so -1 and 1 are the nearest values outside the
    // range on either side.
    for (int32_t index : {-1, 1})
    {
        EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { s_AtIndex(m_Self, index); }),
                  "Animation State out of bounds!");
    }
}

TEST_F(AnimationNativesTest, TimesCrossInSinglePrecisionAndNormalizeByLength)
{
    static InternalCall<void(AnimationNativesScriptState*, float)> s_SetNormalized(
        "VeltoEngine.AnimationState::set_normalizedTime(System.Single)");
    static InternalCall<float(AnimationNativesScriptState*)> s_GetNormalized(
        "VeltoEngine.AnimationState::get_normalizedTime()");
    static InternalCall<float(AnimationNativesScriptState*)> s_GetTime("VeltoEngine.AnimationState::get_time()");
    static InternalCall<System::String*(AnimationNativesScriptState*)> s_Name("VeltoEngine.AnimationState::get_name()");
    AnimationNativesScriptState* state = AnimationNativesGetState()(m_Self, System::String::New("Walk"));
    ASSERT_NE(state, nullptr);
    // Half of the 2 second clip is 1.0 second, which the engine state must report. Reading the
    // normalized time back divides by the length again: 1.0 / 2.0 = 0.5.
    s_SetNormalized(state, 0.5f);
    EXPECT_EQ(m_Animation->GetState("Walk")->GetTime(), 1.0);
    EXPECT_EQ(s_GetNormalized(state), 0.5f);
    // 0.1 has no exact binary form, and its double and float roundings differ. The exact
    // comparison with 0.1f therefore holds only if the time is narrowed to float before it reaches
    // the caller.
    m_Animation->GetState("Walk")->SetTime(0.1);
    EXPECT_EQ(s_GetTime(state), 0.1f);
    EXPECT_EQ(s_Name(state)->ToUtf8(), "Walk");
}

// The native answers 1 for a missing state as well as for an existing one, so its result can't
// tell the two apart. The test tells them apart by the logged error and by IsPlaying.
TEST_F(AnimationNativesTest, PlayingAnUnknownStateLogsTheNameTwiceAndAnswersTrue)
{
    static InternalCall<int32_t(AnimationNativesScriptAnimation*, System::String*, int32_t)> s_Play(
        "VeltoEngine.Animation::Play(System.String,VeltoEngine.PlayMode)");
    static InternalCall<int32_t(AnimationNativesScriptAnimation*, System::String*)> s_IsPlaying(
        "VeltoEngine.Animation::IsPlaying(System.String)");
    ScopedLogCapture log;
    EXPECT_EQ(s_Play(m_Self, System::String::New("Run"), 0), 1);
    // The count is asserted before the first entry is read, because indexing an empty list would
    // be undefined.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "The animation state Run could not be played because it couldn't be found!\nPlease "
                               "attach an animation clip with the name 'Run' or call this function only for existing "
                               "animations.");
    EXPECT_EQ(s_Play(m_Self, System::String::New("Walk"), 0), 1);
    EXPECT_EQ(s_IsPlaying(m_Self, System::String::New("Walk")), 1);
}

// The component owns its states: once it is gone, a kept wrapper raises
// instead of reaching a deleted record.
TEST_F(AnimationNativesTest, StateWrapperOutlivingItsComponentRaises)
{
    static InternalCall<float(AnimationNativesScriptState*)> s_GetSpeed("VeltoEngine.AnimationState::get_speed()");
    AnimationNativesScriptState* state = AnimationNativesGetState()(m_Self, System::String::New("Walk"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(s_GetSpeed(state), 1.0f);
    // Destroying the game object takes its Animation and the states along, while the local pointer
    // still refers to the script wrapper. The member is cleared next so that TearDown skips the
    // destruction.
    DestroyScriptTestObject(m_GameObject);
    m_GameObject = nullptr;
    // A wrapper whose state is gone and a null wrapper must raise the same exception with the same
    // text, so script code sees no difference between them.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_GetSpeed(state); }), "GetRef");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_GetSpeed(nullptr); }), "GetRef");
}
} // namespace

namespace
{
// The playable natives on handles of a graph built in code.
class PlayableNativesTest : public testing::Test
{
protected:
    // The manager has to exist before the graph is created, and the graph before its playables.
    // The playables are left unconnected, since the tests address each one through its handle
    // alone.
    void SetUp() override
    {
        EnsureIcallWorld();
        CreatePlayableGraphManager();
        m_Graph = PlayableGraph::Create();
        m_Clip = AnimationClipPlayable::Create(*m_Graph);
        m_Mixer = AnimationMixerPlayable::Create(*m_Graph);
    }
    void TearDown() override { DestroyPlayableGraphManager(); }

    PlayableGraph* m_Graph = nullptr;
    AnimationClipPlayable* m_Clip = nullptr;
    AnimationMixerPlayable* m_Mixer = nullptr;
};

// The full name of a playable native whose further arguments are given.
#define PLAYABLE_NATIVE_NAME(member, arguments)                                                                        \
    "VeltoEngine.Experimental.Director." member "(VeltoEngine.Experimental.Director.PlayableHandle&" arguments ")"

// Scripts pass their own handle value, with the engine handle's two fields.
using PlayableNativesScriptHandle = VeltoEngine::Experimental::Director::PlayableHandle;

// The result is a copy of the node pointer and the version at the time of the call. It does not
// follow later changes in the engine, which is what lets a test hold on to a handle that has gone
// stale.
PlayableNativesScriptHandle PlayableNativesScriptHandleOf(const PlayableHandle& handle)
{
    return PlayableNativesScriptHandle{handle.node, static_cast<int32_t>(handle.version)};
}

TEST_F(PlayableNativesTest, ClipSettingsReadAndWriteThroughLiveHandlesAndStaleOnesRaise)
{
    static InternalCall<int32_t(PlayableNativesScriptHandle*)> s_IsValid(
        PLAYABLE_NATIVE_NAME("PlayableHandle::INTERNAL_CALL_IsValidInternal", ""));
    static InternalCall<float(PlayableNativesScriptHandle*)> s_GetSpeed(
        PLAYABLE_NATIVE_NAME("AnimationClipPlayable::INTERNAL_CALL_GetSpeed", ""));
    // The name macro joins string literals, so a further argument has to bring its own leading
    // comma, as ",System.Single" does. An empty string leaves the handle reference as the sole
    // parameter.
    static InternalCall<void(PlayableNativesScriptHandle*, float)> s_SetSpeed(
        PLAYABLE_NATIVE_NAME("AnimationClipPlayable::INTERNAL_CALL_SetSpeed", ",System.Single"));
    static InternalCall<int32_t(PlayableNativesScriptHandle*)> s_GetFootIK(
        PLAYABLE_NATIVE_NAME("AnimationClipPlayable::INTERNAL_CALL_GetApplyFootIK", ""));
    static InternalCall<void(PlayableNativesScriptHandle*, int32_t)> s_SetFootIK(
        PLAYABLE_NATIVE_NAME("AnimationClipPlayable::INTERNAL_CALL_SetApplyFootIK", ",System.Boolean"));
    static InternalCall<void(PlayableNativesScriptHandle*, int32_t)> s_SetRemoveStart(
        PLAYABLE_NATIVE_NAME("AnimationClipPlayable::INTERNAL_CALL_SetRemoveStartOffset", ",System.Boolean"));
    static InternalCall<VeltoEngine::Object*(PlayableNativesScriptHandle*)> s_GetClip(
        PLAYABLE_NATIVE_NAME("AnimationClipPlayable::INTERNAL_CALL_GetAnimationClip", ""));
    static InternalCall<void(PlayableNativesScriptHandle*, Quaternionf*)> s_GetRotation(
        PLAYABLE_NATIVE_NAME("AnimationOffsetPlayable::INTERNAL_CALL_GetRotation", ",VeltoEngine.Quaternion&"));

    // Both script handles are copied while the playables are alive, and the clip's copy is used
    // again after its playable has been destroyed.
    PlayableNativesScriptHandle clip = PlayableNativesScriptHandleOf(m_Clip->GetHandle());
    PlayableNativesScriptHandle mixer = PlayableNativesScriptHandleOf(m_Mixer->GetHandle());
    EXPECT_EQ(s_IsValid(&clip), 1);
    EXPECT_EQ(s_GetSpeed(&clip), 1.0f);
    s_SetSpeed(&clip, 2.5f);
    EXPECT_EQ(m_Clip->GetSpeed(), 2.5);
    // Foot IK is on for a fresh clip playable, so the test writes 0 to see a change. The
    // remove-start flag is written as 1.
    EXPECT_EQ(s_GetFootIK(&clip), 1);
    s_SetFootIK(&clip, 0);
    EXPECT_FALSE(m_Clip->GetApplyFootIK());
    s_SetRemoveStart(&clip, 1);
    EXPECT_TRUE(m_Clip->GetRemoveStartOffset());
    // The playable was created without an animation clip, so the getter answers null and does not
    // raise.
    EXPECT_EQ(s_GetClip(&clip), nullptr);

    // Another kind of playable answers the neutral values and keeps nothing.
    EXPECT_EQ(s_GetSpeed(&mixer), -1.0f);
    // A write through a handle of the wrong kind is dropped silently: the mixer keeps its speed of
    // 1.0 and does not take 3.0.
    s_SetSpeed(&mixer, 3.0f);
    EXPECT_EQ(m_Mixer->GetSpeed(), 1.0);
    // No component starts at zero, so an x of 0 afterwards proves that the native wrote the
    // identity rotation and did not just leave the argument alone.
    Quaternionf rotation(1.0f, 2.0f, 3.0f, 4.0f);
    s_GetRotation(&mixer, &rotation);
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(rotation.x, 0.0f);

    DestroyPlayable(*m_Graph, m_Clip->GetHandle());
    // The handle is checked after both the destroy call and the queue run, so the test makes no
    // claim about the state between the two.
    m_Graph->ProcessDestroyQueue();
    EXPECT_EQ(s_IsValid(&clip), 0);
    // A stale handle is treated more strictly than one of the wrong kind: the mixer's handle got
    // -1 from this getter, while the destroyed clip's handle raises. The validity query itself
    // answers 0 and does not raise.
    RaisedMessage<System::InvalidOperationException>([&] { s_GetSpeed(&clip); });
    // The null handle was never tied to a playable, and the validity query must answer 0 for it as
    // well.
    PlayableNativesScriptHandle null = PlayableNativesScriptHandleOf(NullPlayableHandle());
    EXPECT_EQ(s_IsValid(&null), 0);
}
} // namespace
