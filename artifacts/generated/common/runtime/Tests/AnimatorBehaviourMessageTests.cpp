// State-machine behaviours of a controller played by an Animator: the copies
// the controller playable makes, and the messages the Animator's update pass
// sends to script behaviours of the state Move (reached on trigger "Go").
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace BehaviourMessageScripts
{
using VeltoEngine::AnimatorStateInfo;
using Playable = VeltoEngine::Experimental::Director::AnimatorControllerPlayable;
using AnimatorRef = Ref<VeltoEngine::Animator>;

// One record for each handler call. The defaults are values a real call would not leave behind: a
// layer of -1 differs from the expected 0, and handle stays null for the forms that receive no
// playable.
struct Call
{
    std::string who;
    int32_t fullPath = 0;
    int32_t layer = -1;
    bool hasAnimator = false;
    void* handle = nullptr;
    // Only compared as an address, never dereferenced. Matching it against GetInstance() of an
    // original tells whether the message went to that original or to a copy.
    const void* self = nullptr;
};
// Global because the handlers run on instances the playable made, which a test holds no direct
// reference to. Entries are in call order, and SetUp empties the list so that no test sees calls
// of an earlier one.
std::vector<Call> g_Calls;

class EnterThree : public VeltoEngine::StateMachineBehaviour
{
public:
    void Enter(AnimatorRef animator, AnimatorStateInfo state, int32_t layer)
    {
        g_Calls.push_back({"three", state.m_FullPath, layer, animator != nullptr, nullptr, this});
    }
};
// The form with a fourth parameter. It keeps the node pointer from the playable's handle, so a
// test can check that the playable passed in is the very one that sent the message.
class EnterFour : public VeltoEngine::StateMachineBehaviour
{
public:
    void Enter(AnimatorRef animator, AnimatorStateInfo state, int32_t layer, Playable playable)
    {
        g_Calls.push_back({"four", state.m_FullPath, layer, animator != nullptr, playable.handle.m_Handle, this});
    }
};
// The handler does the same as EnterThree's; what sets this class apart is the attribute added at
// registration.
class SharedEnter : public VeltoEngine::StateMachineBehaviour
{
public:
    void Enter(AnimatorRef animator, AnimatorStateInfo state, int32_t layer)
    {
        g_Calls.push_back({"shared", state.m_FullPath, layer, animator != nullptr, nullptr, this});
    }
};
// Used for the state Idle in the last test. It logs under "enter" and "exit" rather than a class
// name, so one instance can show which of its two messages arrived. The Animator argument is not
// looked at, and hasAnimator is a constant here.
class ExitRecorder : public VeltoEngine::StateMachineBehaviour
{
public:
    void Enter(AnimatorRef, AnimatorStateInfo state, int32_t layer)
    {
        g_Calls.push_back({"enter", state.m_FullPath, layer, true, nullptr, this});
    }
    void Exit(AnimatorRef, AnimatorStateInfo state, int32_t layer)
    {
        g_Calls.push_back({"exit", state.m_FullPath, layer, true, nullptr, this});
    }
};

namespace
{
// Messages are bound by the string given to Method, so the C++ names Enter and Exit have no
// influence on which message a handler gets.
void DescribeBehaviourMessageScripts(ambrel::ImageBuilder& image)
{
    image.Add<ExitRecorder>("BehaviourMessageTests", "ExitRecorder",
                            [](ambrel::ClassBuilder<ExitRecorder>& c)
                            {
                                c.Parent<VeltoEngine::StateMachineBehaviour>()
                                    .Method<&ExitRecorder::Enter>("OnStateEnter")
                                    .Method<&ExitRecorder::Exit>("OnStateExit");
                            });
    image.Add<EnterThree>("BehaviourMessageTests", "EnterThree",
                          [](ambrel::ClassBuilder<EnterThree>& c) {
                              c.Parent<VeltoEngine::StateMachineBehaviour>().Method<&EnterThree::Enter>("OnStateEnter");
                          });
    image.Add<EnterFour>("BehaviourMessageTests", "EnterFour",
                         [](ambrel::ClassBuilder<EnterFour>& c)
                         { c.Parent<VeltoEngine::StateMachineBehaviour>().Method<&EnterFour::Enter>("OnStateEnter"); });
    image.Add<SharedEnter>("BehaviourMessageTests", "SharedEnter",
                           [](ambrel::ClassBuilder<SharedEnter>& c)
                           {
                               // This attribute is what makes the controller playable keep the
                               // original instance at index 2 instead of copying it.
                               c.Parent<VeltoEngine::StateMachineBehaviour>()
                                   .Attribute<VeltoEngine::SharedBetweenAnimatorsAttribute>()
                                   .Method<&SharedEnter::Enter>("OnStateEnter");
                           });
}

// Runs during static initialisation, so the classes are announced before a test body starts. SetUp
// asserts the result before it calls EnsureIcallWorld.
const bool s_BehaviourMessageScriptsAdded = VeltoEngine::AddVeltoEngineImageExtension(&DescribeBehaviourMessageScripts);

// Creates the script object, then goes from it to its native counterpart by way of the instance
// ID, because the controller stores native pointers. Callers check the result against null before
// using it.
template <typename T>
::MonoBehaviour* NewBehaviour()
{
    Ref<T> instance = VeltoEngine::ScriptableObject::CreateInstance<T>();
    return ObjectCast<::MonoBehaviour>(
        ResolveInstanceID(InstanceIDOfScriptObject(reinterpret_cast<ScriptingObjectPtr>(instance.Get()))));
}

// Builds a controller whose state Move has three behaviours and loads an Animator that plays it. A
// test can ask for the controller playable straight away.
class AnimatorBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_BehaviourMessageScriptsAdded);
        EnsureIcallWorld();
        CreatePlayableGraphManager();
        g_Calls.clear();
        m_Idle = NewArmClip(0.0f, 0.0f);
        m_Move = NewArmClip(0.0f, 1.0f);
        m_Controller = NewAnimatorTestController(m_Idle, m_Move);
        // The order is relied on later: copies are looked up by these positions, and the expected
        // call order is three, four, shared.
        m_Behaviours = {NewBehaviour<EnterThree>(), NewBehaviour<EnterFour>(), NewBehaviour<SharedEnter>()};
        for (::MonoBehaviour* behaviour : m_Behaviours)
        {
            ASSERT_NE(behaviour, nullptr);
            m_Controller->EditBehaviours().PushBack(PPtr<::MonoBehaviour>(behaviour));
        }
        StateMachineBehaviourVectorDescription& description = m_Controller->EditBehaviourDescription();
        // A range maps a state and layer to a slice of the index array, whose entries are
        // positions in the behaviour list. Here Base.Move on layer 0 has start 0 and count 3,
        // which selects indices 0, 1 and 2, and so all three behaviours.
        StateBehaviourRange move;
        move.first.m_StateID = AnimatorTestHash("Base.Move");
        move.first.m_LayerIndex = 0;
        move.second.m_StartIndex = 0;
        move.second.m_Count = 3;
        description.m_StateMachineBehaviourRanges.PushBack(move);
        for (uint32_t index : {0u, 1u, 2u})
            description.m_StateMachineBehaviourIndices.PushBack(index);
        // The behaviours, ranges and indices are complete before the Animator is loaded, because a
        // controller playable takes the behaviours as they are when it is made.
        m_GameObject = NewScriptTestObject("walker");
        m_Animator = NewTestObject<Animator>();
        m_Animator->m_Controller = m_Controller;
        m_GameObject->AddComponentInternal(m_Animator);
        m_Animator->OnLoaded(0);
    }
    // Goes from user to used: the walker with its Animator first, then the graph manager, then the
    // behaviours, the controller that lists them, and the clips.
    void TearDown() override
    {
        DestroyScriptTestObject(m_GameObject);
        DestroyPlayableGraphManager();
        for (::MonoBehaviour* behaviour : m_Behaviours)
            DestroyObject(behaviour);
        DestroyObject(m_Controller);
        DestroyObject(m_Idle);
        DestroyObject(m_Move);
    }

    // Plays one frame by hand. The time source has to be set first, since the phases that follow
    // read their time step from it; the slots are run in ascending order, as the list gives them.
    void Frame(float deltaTime)
    {
        GetPlayableGraphManager()->SetFrameTimeSource(PlayableTimeSource{deltaTime, deltaTime});
        const PlayableFrameConditions playing;
        for (int32_t slot : {31, 57, 60, 62, 74})
            GetPlayableGraphManager()->RunPhase(slot, playing);
    }

    AnimationClip* m_Idle = nullptr;
    AnimationClip* m_Move = nullptr;
    AnimatorController* m_Controller = nullptr;
    // The originals, not the playable's copies. TearDown destroys everything in this list, so a
    // test that creates another behaviour adds it here.
    std::vector<::MonoBehaviour*> m_Behaviours;
    GameObject* m_GameObject = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorBehaviourTest, CopiesAreHiddenAndASharedClassKeepsItsOneInstance)
{
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    EXPECT_TRUE(m_Animator->HasStateMachineBehaviours());
    EXPECT_FALSE(playable->CanEvaluateInJob()) << "behaviours are called on the main thread";
    const dynamic_array<PPtr<::MonoBehaviour>>& instances = playable->GetBehaviourInstances();
    ASSERT_EQ(instances.size(), 3u);
    // Stops before index 2, because that entry is the shared behaviour and must keep the
    // original's ID instead of getting a new one.
    for (size_t i = 0; i < 2; ++i)
    {
        ::MonoBehaviour* copy = ObjectCast<::MonoBehaviour>(ResolveInstanceID(instances[i].GetInstanceID()));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, m_Behaviours[i]) << "copied for this playable";
        EXPECT_EQ(copy->GetHideFlags(), kBehaviourCopyHideFlags);
    }
    EXPECT_EQ(instances[2].GetInstanceID(), m_Behaviours[2]->GetInstanceID()) << "shared between Animators";

    // Copying runs each copy's constructor as the scripting interface would:
    // quietly. A second Animator gets copies of its own.
    ScopedLogCapture log;
    GameObject* other = NewScriptTestObject("other");
    auto* second = NewTestObject<Animator>();
    second->m_Controller = m_Controller;
    other->AddComponentInternal(second);
    second->OnLoaded(0);
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_NE(second->GetControllerPlayable(), nullptr);
    const dynamic_array<PPtr<::MonoBehaviour>>& theirs = second->GetControllerPlayable()->GetBehaviourInstances();
    ASSERT_EQ(theirs.size(), 3u);
    // Index 0 is EnterThree, copied once per Animator, so the IDs differ. Index 2 is SharedEnter,
    // for which both playables hold the same ID.
    EXPECT_NE(theirs[0].GetInstanceID(), instances[0].GetInstanceID());
    EXPECT_EQ(theirs[2].GetInstanceID(), instances[2].GetInstanceID());
    // Left until the instance list of the second playable has been read for the last time.
    DestroyScriptTestObject(other);
}

TEST_F(AnimatorBehaviourTest, EnteringMoveCallsEachFormOnceWithItsArguments)
{
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    EXPECT_TRUE(g_Calls.empty()) << "Idle has no behaviours";
    m_Animator->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    // Six frames are more than the entry itself needs, so a message repeated on every frame in
    // Move would push the count past three.
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.1f);
    // An assertion rather than an expectation, since the lines below index entries 0 to 2.
    ASSERT_EQ(g_Calls.size(), 3u) << "one OnStateEnter per behaviour";
    std::vector<std::string> who;
    for (const Call& call : g_Calls)
    {
        who.push_back(call.who);
        // The path is the hash of the name with its layer, "Base.Move", not of "Move" alone.
        // Scripts see it as signed, hence the cast before comparing it with the unsigned hash.
        EXPECT_EQ(static_cast<uint32_t>(call.fullPath), AnimatorTestHash("Base.Move"));
        EXPECT_EQ(call.layer, 0);
        EXPECT_TRUE(call.hasAnimator);
    }
    EXPECT_EQ(who, (std::vector<std::string>{"three", "four", "shared"}));
    EXPECT_EQ(g_Calls[1].handle, static_cast<void*>(playable->GetHandle().node)) << "the playable comes last";
    EXPECT_EQ(g_Calls[2].self, m_Behaviours[2]->GetInstance()) << "the shared instance itself";
    EXPECT_NE(g_Calls[0].self, m_Behaviours[0]->GetInstance()) << "the copy, not the controller's";
}

TEST_F(AnimatorBehaviourTest, AnUnknownMessageWarnsOncePerEnabledBehaviourAndSkipsDisabledOnes)
{
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    const dynamic_array<PPtr<::MonoBehaviour>>& instances = playable->GetBehaviourInstances();
    // Disables the playable's copy of EnterFour. Messages go to the instances, so switching off
    // m_Behaviours[1] would disable a different object.
    ObjectCast<::MonoBehaviour>(ResolveInstanceID(instances[1].GetInstanceID()))->SetEnabled(false);
    ::AnimatorStateInfo state;
    state.m_FullPath = static_cast<int32_t>(AnimatorTestHash("Base.Move"));
    {
        ScopedLogCapture log;
        // Three instances less the disabled one leave two warnings, and the result is false
        // because no handler was called.
        EXPECT_FALSE(playable->SendBehaviourMessage(&state, AnimatorTestHash("Base.Move"), 0, 3));
        const std::vector<std::string> warnings = log.Warnings();
        ASSERT_EQ(warnings.size(), 2u);
        for (const std::string& warning : warnings)
            EXPECT_EQ(warning, "Unknow Message ID: 3");
    }
    EXPECT_TRUE(g_Calls.empty());
    {
        ScopedLogCapture log;
        // The same two enabled behaviours now have a handler for the message, so the result turns
        // true.
        EXPECT_TRUE(
            playable->SendBehaviourMessage(&state, AnimatorTestHash("Base.Move"), 0, sorvik::kStateEnterMessage));
        EXPECT_TRUE(log.Entries().empty()) << "the disabled behaviour is skipped silently";
    }
    ASSERT_EQ(g_Calls.size(), 2u);
    // The gap left by the disabled behaviour does not disturb the order: index 0 is followed by
    // index 2.
    EXPECT_EQ(g_Calls[0].who, "three");
    EXPECT_EQ(g_Calls[1].who, "shared");
    EXPECT_FALSE(playable->SendBehaviourMessage(&state, AnimatorTestHash("Base.Idle"), 0, sorvik::kStateEnterMessage))
        << "no behaviours on Idle";
}
// When the cross-fade to Move completes, "OnStateExit" goes to the state that
// was left, with that state's information, not to the one now playing.
TEST_F(AnimatorBehaviourTest, ACompletedTransitionSendsTheExitToTheStateLeft)
{
    ::MonoBehaviour* recorder = NewBehaviour<ExitRecorder>();
    ASSERT_NE(recorder, nullptr);
    // Hands the recorder to TearDown for destruction.
    m_Behaviours.push_back(recorder);
    m_Controller->EditBehaviours().PushBack(PPtr<::MonoBehaviour>(recorder));
    StateMachineBehaviourVectorDescription& description = m_Controller->EditBehaviourDescription();
    StateBehaviourRange idle;
    idle.first.m_StateID = AnimatorTestHash("Base.Idle");
    idle.first.m_LayerIndex = 0;
    // Must be read before the new index is appended. The array already holds 0, 1 and 2, so the
    // slice starts at 3; the recorder is the fourth behaviour, so the index pushed below is 4 - 1
    // = 3. Reading the size afterwards would give 4, one past the entry.
    idle.second.m_StartIndex = static_cast<uint32_t>(description.m_StateMachineBehaviourIndices.size());
    idle.second.m_Count = 1;
    description.m_StateMachineBehaviourRanges.PushBack(idle);
    description.m_StateMachineBehaviourIndices.PushBack(
        static_cast<uint32_t>(m_Controller->GetBehaviours().size() - 1));
    // A new controller playable takes the behaviours as they are now.
    m_Animator->SetController(m_Controller);
    m_Animator->Rebind();
    ASSERT_NE(m_Animator->GetControllerPlayable(), nullptr);

    Frame(0.1f);
    m_Animator->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    // Filtering by "exit" drops the enter calls that the recorder and Move's behaviours log in the
    // same frames.
    std::vector<Call> exits;
    for (int frame = 0; frame < 8; ++frame)
    {
        Frame(0.1f);
        for (const Call& call : g_Calls)
            if (call.who == "exit")
                exits.push_back(call);
        // Without this, an exit logged in the fifth frame would be collected again in the sixth,
        // seventh and eighth, and counted four times.
        g_Calls.clear();
    }
    // Checked before the count, so that a cross-fade still running is not mistaken for a missing
    // exit message.
    ASSERT_FALSE(m_Animator->GetControllerPlayable()->IsInTransition(0)) << "the cross-fade has ended";
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(exits[0].fullPath), AnimatorTestHash("Base.Idle"));
    EXPECT_EQ(exits[0].layer, 0);
}
} // namespace
} // namespace BehaviourMessageScripts
