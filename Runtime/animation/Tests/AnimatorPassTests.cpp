// The Animator bound and run by the graph manager's stages: the walker
// "Walker" with a child "Arm" plays the Idle and Move controller.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationPlayableOutput.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

// A component that answers the root-motion messages as a script or a rigid
// body would: it counts them, and may destroy the Animator or take the
// builtin motion.
class AnimatorMoveProbe : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(AnimatorMoveProbe, Velto::Component)
    VELTO_DECLARE_TRANSFERS()
public:
    AnimatorMoveProbe(MemoryLabel label, ObjectCreationMode mode)
        : Component(label, mode)
    {
    }
    static void InitializeClass();

    // Read by the predicate registered beside the default handler: while it is false the probe
    // counts as no taker of "OnAnimatorMove", so its moves stay at 0 and the Animator falls back
    // to the builtin message.
    bool answerMove = false;
    // Copied into the sender's own RootMotionData as consumed = 1, which tells the Animator that
    // something else moves the object.
    bool consumeBuiltin = false;
    // Acted on at the end of the "OnAnimatorMove" handler, after the call was counted and logged,
    // so the call that destroys the Animator still shows as one move.
    bool destroyAnimator = false;
    int32_t moves = 0;
    int32_t builtins = 0;
    // A copy taken before the probe sets consumed, so it shows the message as it was sent, not as
    // it was answered.
    RootMotionData lastBuiltin;
    // When set, each "OnAnimatorMove" appends the probe's tag.
    int32_t tag = 0;
    // Shared by all probes, so calls on several objects land in one list in the order they happen.
    // It points at a vector owned by the running test, which must set it back to null before that
    // vector goes out of scope.
    static inline std::vector<int32_t>* moveLog = nullptr;
};

// InitializeClass is handed over here as a class callback; nothing else in these tests names it,
// and the probe's message handlers are registered inside it.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AnimatorMoveProbe, "AnimatorMoveProbe", "", 9483, kClassFlagsNone,
                                            &AnimatorMoveProbe::InitializeClass, nullptr, nullptr)

template <typename TransferFunction>
void AnimatorMoveProbe::TransferFields(TransferFunction& transfer)
{
    // Passes on to the base class alone: the flags and counters of the probe are test state and
    // are not serialized.
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(AnimatorMoveProbe)

void AnimatorMoveProbe::InitializeClass()
{
    // As a script component: it takes "OnAnimatorMove" only while it says so.
    GetMessageRegistry().RegisterDefaultHandler(
        GetClassInfoStatic(),
        [](Object* receiver, int32_t index, MessageData&)
        {
            auto* probe = static_cast<AnimatorMoveProbe*>(receiver);
            // A default handler is given the message's index rather than being tied to one
            // message, so anything but "OnAnimatorMove" has to be turned away before the counters
            // are touched.
            if (index != kOnAnimatorMove.GetIndex())
                return;
            ++probe->moves;
            if (moveLog != nullptr)
                moveLog->push_back(probe->tag);
            if (probe->destroyAnimator)
                if (GameObject* owner = probe->GetGameObject())
                    DestroyObjectWithRules(owner->FindComponentOfType(Animator::GetClassInfoStatic()), false);
        },
        [](Object* receiver, int32_t index, MessageData&, MessageData&)
        { return index == kOnAnimatorMove.GetIndex() && static_cast<AnimatorMoveProbe*>(receiver)->answerMove; });
    // Registered without a predicate, unlike the default handler above, so the probe takes the
    // builtin form whatever answerMove says. Whether that form is sent at all is the Animator's
    // decision.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnAnimatorMoveBuiltin,
        [](Object* receiver, int32_t, MessageData& data)
        {
            auto* probe = static_cast<AnimatorMoveProbe*>(receiver);
            // The message carries a pointer to the sender's struct, not a copy. That is how
            // setting consumed below gets back to the Animator.
            auto* motion = static_cast<RootMotionData*>(data.m_Pointer);
            ++probe->builtins;
            // Must stay ahead of the write to consumed; a copy taken afterwards would read 1 and
            // the check that the message goes out unhandled would fail.
            probe->lastBuiltin = *motion;
            if (probe->consumeBuiltin)
                motion->consumed = 1;
        },
        kOnAnimatorMoveBuiltin.GetParameterClass());
}

// A script playable that places the root itself: it says it supplies an
// absolute root and plays what its inputs play.
class AbsoluteRootPlayable final : public AnimationPlayable
{
public:
    AbsoluteRootPlayable()
        : AnimationPlayable(kPlayableOutputTypeAnimation)
    {
    }
    // The Animator takes its root from the playables only if all its outputs answer true here, so
    // one such playable beside a plain clip output is not enough.
    bool SuppliesAbsoluteRoot() const override { return true; }
};

namespace
{
// The renderer classes come with the material binding tests of this program.
const TestClassRegistration s_RegisterAnimatorPassClasses([] { AnimatorMoveProbe::RegisterClass(); });

// Gives each test a fresh scene, an Idle clip that holds the arm at x = 0, a Move clip that
// carries it from 0 to 1, and a controller over both. A test adds walkers, advances them with
// Frame and reads the result from the arm's local x, which shows which clip is playing and how far
// it has got.
class AnimatorPassTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        scene = std::make_unique<AnimationTestScene>();
        // The two numbers are the arm's x at the start and end of the clip. Idle is 0 to 0 and
        // Move is 0 to 1, so while Move plays alone the arm's x equals the state's normalized
        // time: at 0.4 of the clip the arm stands at 0.4.
        idle = NewArmClip(0.0f, 0.0f);
        move = NewArmClip(0.0f, 1.0f);
        controller = NewAnimatorTestController(idle, move);
    }

    void TearDown() override
    {
        // The scene goes first, because its Animators play the controller, and the controller goes
        // before the clips it lists. The base class is torn down last, as it was set up first.
        scene.reset();
        DestroyObject(controller);
        DestroyObject(idle);
        DestroyObject(move);
        DirectorTest::TearDown();
    }

    // Builds the object, its "Arm" child and the Animator in the order the binding needs: the
    // hierarchy, controller and culling mode are all in place before OnLoaded. The scene holds the
    // object, so the returned reference lasts until the scene is replaced or the test destroys the
    // Animator.
    Animator& AddWalker(const char* name = "Walker", int32_t cullingMode = 0)
    {
        GameObject& root = scene->Object(name);
        scene->Object("Arm", &root);
        auto* animator = NewTestObject<Animator>();
        animator->m_Controller = controller;
        animator->m_CullingMode = cullingMode;
        root.AddComponentInternal(animator);
        // Called by hand, since the component is added directly. It binds the Animator at once:
        // the tests find IsBound true straight after AddWalker, before any frame has run.
        animator->OnLoaded(0);
        return *animator;
    }

    // Child 0 is the arm because AddWalker parents it before a test can add another child. It
    // needs a living Animator, so a test that destroys one must not ask for its arm this way.
    static Transform& Arm(Animator& animator) { return *animator.GetGameObject()->GetTransform()->GetChild(0); }

    // One played frame of the given length through the manager's stages.
    void Frame(float deltaTime)
    {
        // The time source is set before the stages run, so all of them see the same frame length.
        // A length of 0 is allowed and is used to show that such a frame does not end the first
        // evaluation.
        Manager().SetFrameTimeSource(PlayableTimeSource{deltaTime, deltaTime});
        const PlayableFrameConditions playing;
        for (int32_t slot : {31, 57, 60, 62, 74})
            Manager().RunPhase(slot, playing);
    }

    // Holds the objects the tests create. Assigning a new scene drops all walkers at once, which
    // is how a test starts a second run from the same state or lets go of a controller before
    // destroying it.
    std::unique_ptr<AnimationTestScene> scene;
    // Raw pointers that TearDown destroys. A test that destroys one of these early must leave a
    // new object in the field before it ends, as the tests that rebuild the controller do.
    AnimationClip* idle = nullptr;
    AnimationClip* move = nullptr;
    AnimatorController* controller = nullptr;
};

TEST_F(AnimatorPassTest, ArmStaysUntilTheTriggerThenFollowsTheMoveClip)
{
    Animator& animator = AddWalker();
    ASSERT_TRUE(animator.IsBound());
    AnimationPlayableOutput* own = animator.GetOwnOutput();
    ASSERT_NE(own, nullptr);
    // The name is hashed exactly as spelled here. The next line pins the result to a literal as
    // well, so a change to the spelling or to the hash function shows up even if both sides of
    // this comparison changed together.
    EXPECT_EQ(own->GetNameHash(), AnimatorTestHash("AnimatorOuput"));
    EXPECT_EQ(own->GetNameHash(), 0x2E09C37Cu);
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(own->GetSourcePlayable(), playable);
    // Compares pointers, not contents: with the controller as the only source, the Animator uses
    // the set the controller already holds instead of building its own. A second output ends this
    // sharing.
    EXPECT_EQ(animator.GetControllerBindings().set, controller->GetAnimationSet()) << "the own output shares the set";

    // A value neither clip produces, so finding 0 after the first frame proves that Idle wrote the
    // arm and that it was not simply left where it started.
    Arm(animator).SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0.1f);
        EXPECT_EQ(Arm(animator).GetLocalPosition().x, 0.0f) << "Idle holds the arm at 0, frame " << frame;
    }
    EXPECT_EQ(animator.SetTrigger(AnimatorTestHash("Go")), 1);
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.1f);
    ASSERT_FALSE(playable->IsInTransition(0));
    AnimatorStateInfo state;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Move"));
    // Keeps the next check from passing emptily: if Move had not advanced, both the time and the
    // arm would be 0 and would still agree.
    EXPECT_GT(state.m_NormalizedTime, 0.3f);
    // Holds only once the transition is over, because during it Idle's 0 is still blended in and
    // pulls the arm below the normalized time.
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, state.m_NormalizedTime, 1e-5f);
}

// The passes give the controller playable the Animator's speed back each
// frame, whatever a script set on the playable.
TEST_F(AnimatorPassTest, TheControllerPlayableTakesTheAnimatorsSpeedBackEachFrame)
{
    Animator& animator = AddWalker();
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    Frame(0.1f);
    EXPECT_EQ(playable->GetSpeed(), 1.0);
    // Covers a faster, a stopped and a reversed playable. The zero matters most: a playable left
    // at speed 0 would stay frozen if the passes did not restore the speed.
    for (const double speed : {3.0, 0.0, -1.0})
    {
        playable->SetSpeed(speed);
        Frame(0.1f);
        EXPECT_EQ(playable->GetSpeed(), 1.0) << "after speed " << speed;
    }
}

// Three walkers triggered at different frames: the poses of every frame are
// the same bits whether the evaluation jobs run inline or on four workers.
TEST_F(AnimatorPassTest, NoWorkersAndFourWorkersGiveBitwiseEqualPoses)
{
    // Builds its own walkers and drops the scene at the end, so both calls start from the same
    // state and the worker count is the one thing that differs. Each run records 3 walkers over 12
    // frames, 36 words in a fixed order.
    auto run = [&]()
    {
        std::vector<uint32_t> bits;
        std::vector<Animator*> walkers;
        for (const char* name : {"A", "B", "C"})
            walkers.push_back(&AddWalker(name));
        for (int frame = 0; frame < 12; ++frame)
        {
            // Walker 0 is triggered in frame 0, walker 1 in frame 1 and walker 2 in frame 2, so
            // the three are at different points of their transition in the same frame and a mix-up
            // between them changes the result.
            if (frame < 3)
                walkers[static_cast<size_t>(frame)]->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
            Frame(0.07f);
            for (Animator* walker : walkers)
            {
                const float x = Arm(*walker).GetLocalPosition().x;
                uint32_t word = 0;
                // The bits are compared rather than the floats because float equality takes 0.0
                // and -0.0 as the same and would hide that difference between the runs.
                std::memcpy(&word, &x, sizeof(word));
                bits.push_back(word);
            }
        }
        scene = std::make_unique<AnimationTestScene>();
        return bits;
    };
    // The job system is shared by the whole process, so its presence is noted here and it is
    // created again at the end for the tests that follow.
    const bool hadJobSystem = JobSystemExists();
    if (hadJobSystem)
        DestroyJobSystemQueue();
    // Runs with no job queue in existence, which is what makes the evaluation happen inline; the
    // queue is created only after this result is stored.
    const std::vector<uint32_t> inline_ = run();
    ASSERT_TRUE(CreateJobSystemQueue(4));
    const std::vector<uint32_t> workers = run();
    DestroyJobSystemQueue();
    if (hadJobSystem)
        CreateJobSystemQueue(DefaultJobWorkerCount(4));
    EXPECT_EQ(inline_, workers);
    // The last word is walker "C" in the last frame, well after its trigger in frame 2. If it were
    // 0, both runs could match merely because nothing had moved.
    EXPECT_NE(inline_.back(), 0u) << "the walkers moved";
}

// More walkers than the workers claim at once, and a count that no run size
// divides: every walker's arm is where its own state's time puts it, so no
// Animator at the edge of a run is left out or done twice.
TEST_F(AnimatorPassTest, EveryOneOfManyWalkersOnFourWorkersFollowsItsOwnState)
{
    const bool hadJobSystem = JobSystemExists();
    if (hadJobSystem)
        DestroyJobSystemQueue();
    ASSERT_TRUE(CreateJobSystemQueue(4));
    std::vector<Animator*> walkers;
    // 47 is prime, so any run size between 2 and 46 leaves a shorter last run: with runs of 8, for
    // example, five are full and the last holds 7.
    for (int32_t i = 0; i < 47; ++i)
        walkers.push_back(&AddWalker("W"));
    // Triggers the even indices, 24 of the 47. Neighbours therefore end in different states, and a
    // walker given its neighbour's result would be noticed.
    for (size_t i = 0; i < walkers.size(); i += 2)
        walkers[i]->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    for (int frame = 0; frame < 8; ++frame)
        Frame(0.08f);
    for (size_t i = 0; i < walkers.size(); ++i)
    {
        AnimatorControllerPlayable* playable = walkers[i]->GetControllerPlayable();
        ASSERT_NE(playable, nullptr);
        AnimatorStateInfo state;
        ASSERT_FALSE(playable->IsInTransition(0)) << "walker " << i;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
        // Must use the same parity as the trigger loop above, since it decides which state each
        // walker is expected to be in.
        const bool moving = i % 2 == 0;
        EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash(moving ? "Move" : "Idle")) << "walker " << i;
        if (moving)
        {
            EXPECT_GT(state.m_NormalizedTime, 0.1f) << "walker " << i;
            EXPECT_NEAR(Arm(*walkers[i]).GetLocalPosition().x, state.m_NormalizedTime, 1e-5f) << "walker " << i;
        }
        else
            EXPECT_EQ(Arm(*walkers[i]).GetLocalPosition().x, 0.0f) << "walker " << i;
    }
    // The walkers are released while the workers that evaluated them still exist; the queue is
    // destroyed only afterwards.
    scene = std::make_unique<AnimationTestScene>();
    DestroyJobSystemQueue();
    if (hadJobSystem)
        CreateJobSystemQueue(DefaultJobWorkerCount(4));
}

// The state machines ask for the Animator that sends their behaviour
// messages many times a frame; the answer follows a new sender at once and
// is null as soon as the Animator is destroyed.
TEST_F(AnimatorPassTest, TheBehaviourSenderFollowsItsAnimatorAcrossChangesAndDestruction)
{
    Animator& walker = AddWalker("A");
    Animator& other = AddWalker("B");
    AnimatorControllerPlayable* playable = walker.GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    Frame(0.1f);
    EXPECT_EQ(playable->GetBehaviourAnimator(), &walker);
    // Asked twice on purpose: an answer kept from the first query has to be as good as a fresh
    // one.
    EXPECT_EQ(playable->GetBehaviourAnimator(), &walker);
    playable->SetBehaviourAnimator(&other);
    EXPECT_EQ(playable->GetBehaviourAnimator(), &other);
    // The playable still refers to this Animator when it is destroyed. The next query has to come
    // back null rather than hand out a pointer to a freed object, and no frame runs in between to
    // give it time to notice.
    DestroyObjectWithRules(&other, false);
    EXPECT_EQ(playable->GetBehaviourAnimator(), nullptr);
    playable->SetBehaviourAnimator(&walker);
    EXPECT_EQ(playable->GetBehaviourAnimator(), &walker);
    playable->SetBehaviourAnimator(nullptr);
    EXPECT_EQ(playable->GetBehaviourAnimator(), nullptr);
    playable->SetBehaviourAnimator(&walker);
    Frame(0.1f);
    EXPECT_EQ(playable->GetBehaviourAnimator(), &walker);
}

TEST_F(AnimatorPassTest, CullingFollowsTheWatchedRenderers)
{
    Animator& always = AddWalker("Always", 0);
    EXPECT_TRUE(always.IsVisible()) << "mode 0 is visible without renderers";
    EXPECT_TRUE(always.GetWatchedRenderers().empty());

    Animator& culled = AddWalker("Culled", 1);
    // Without a renderer to watch, mode 1 starts out invisible, the opposite of mode 0 above.
    EXPECT_FALSE(culled.IsVisible());
    GameObject& flag = scene->Object("Flag", culled.GetGameObject());
    auto* renderer = NewTestObject<AnimatedTestRenderer>();
    flag.AddComponentInternal(renderer);
    // The renderer was attached with AddComponentInternal, so the test has the Animator collect
    // its renderers explicitly. The last part of the test goes through AddComponent instead and
    // needs no such call.
    culled.InitializeVisibility();
    ASSERT_EQ(culled.GetWatchedRenderers().size(), 1u);
    renderer->BecameVisible();
    EXPECT_TRUE(culled.IsVisible());
    // Takes the renderer down with its object, so the renderer pointer must not be used after this
    // line. The Animator has to drop it from the watched list and work out its visibility again.
    DestroyTransformObject(&flag);
    EXPECT_TRUE(culled.GetWatchedRenderers().empty());
    EXPECT_FALSE(culled.IsVisible()) << "the last watched renderer went";

    // A renderer added on the Animator's object governs it at once.
    Animator& added = AddWalker("Added", 1);
    auto* own = static_cast<Renderer*>(
        AddComponent(*added.GetGameObject(), AnimatedTestRenderer::GetClassInfoStatic(), nullptr, nullptr));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(added.GetWatchedRenderers().size(), 1u);
    own->BecameVisible();
    EXPECT_TRUE(added.IsVisible());
    own->BecameInvisible();
    EXPECT_FALSE(added.IsVisible());
}

// The renderers the material-property curves write are collected on a
// rebind; deactivating the Animator drops what those curves left in their
// property blocks, and leaves other renderers' blocks alone.
TEST_F(AnimatorPassTest, DeactivationReleasesThePropertyBlocksOfAnimatedRenderers)
{
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    // The material binding resolves only property names that shaders know.
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    (void)FastPropertyName("_Color");
    // The two clips are about to get more curves, so the controller built on their old contents
    // goes first and a new one is made once they are complete.
    DestroyObject(controller);
    for (AnimationClip* clip : {idle, move})
    {
        sorvik::DenseClip& dense = clip->GetMuscleClip()->m_Clip->m_DenseClip;
        // Each clip gets two colour bindings below, which are two of these five curves. Ten
        // samples over five curves make two frames, and filling all ten with 0.5 leaves none of
        // the old layout's values behind.
        dense.m_CurveCount = 5;
        dense.m_SampleArray.Resize(10, clip->GetMuscleClipAllocator());
        for (uint32_t i = 0; i < 10; ++i)
            dense.m_SampleArray[i] = 0.5f;
        for (const char* attribute : {"material._Color.r", "material._Color.g"})
            clip->m_ClipBindingConstant.genericBindings.PushBack(
                registry.MakeGenericBinding("Arm", AnimatedTestRenderer::GetClassInfoStatic(), 0, attribute, false));
    }
    controller = NewAnimatorTestController(idle, move);
    Animator& animator = AddWalker();
    auto* animated = NewTestObject<AnimatedTestRenderer>();
    Arm(animator).GetGameObject()->AddComponentInternal(animated);
    GameObject& other = scene->Object("Other", animator.GetGameObject());
    auto* untouched = NewTestObject<AnimatedTestRenderer>();
    other.AddComponentInternal(untouched);
    // Needed because the walker was bound by AddWalker, before either renderer existed. Only a
    // rebind can resolve the colour curves to the renderer now on the arm.
    animator.Rebind();
    ASSERT_TRUE(animator.IsBound());
    ASSERT_EQ(animator.GetBoundObjects().size(), 1u) << "two curves on one renderer count once";
    EXPECT_EQ(animator.GetBoundObjects()[0], animated->GetInstanceID());

    Frame(0.1f);
    ASSERT_NE(animated->GetCustomProperties(), nullptr) << "the curves wrote the renderer's own values";
    (void)untouched->GetCustomPropertiesForWrite();
    // By now both renderers hold a property block, one written by the curves and one created by
    // the test. Without the second, the check could not tell a targeted release from one that
    // clears every renderer under the Animator.
    animator.Deactivate(0);
    EXPECT_EQ(animated->GetCustomProperties(), nullptr);
    EXPECT_NE(untouched->GetCustomProperties(), nullptr);
    EXPECT_TRUE(animator.GetBoundObjects().empty());
}

TEST_F(AnimatorPassTest, AnInvisibleStoppedAnimatorUpdatesInItsFirstFrameOnly)
{
    Animator& animator = AddWalker("Stopped", 2);
    ASSERT_FALSE(animator.IsVisible());
    auto* probe = NewTestObject<AnimatorMoveProbe>();
    animator.GetGameObject()->AddComponentInternal(probe);
    probe->answerMove = true;
    // The zero-length frame runs an update but leaves the first evaluation pending. The next
    // frame, of 0.1, is therefore still treated as the first one, which is why moves reaches 2
    // before the skipping begins.
    Frame(0.0f);
    EXPECT_EQ(probe->moves, 1) << "the first evaluation updates an invisible Animator";
    EXPECT_TRUE(animator.GetAvatarDataSet().memory->m_FirstEval) << "a frame of dt 0 keeps the first evaluation";
    Frame(0.1f);
    EXPECT_EQ(probe->moves, 2);
    EXPECT_FALSE(animator.GetAvatarDataSet().memory->m_FirstEval);
    // 7 is a value that neither Idle nor Move can give, so any write during the following four
    // frames would replace it.
    Arm(animator).SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    EXPECT_EQ(probe->moves, 2) << "then the update pass skips it";
    EXPECT_EQ(Arm(animator).GetLocalPosition().x, 7.0f) << "and nothing is written while it is invisible";
}

TEST_F(AnimatorPassTest, ASecondOutputIsBlendedOverTheControllerInOneJob)
{
    Animator& animator = AddWalker();
    // Binds and plays the controller alone before the second output appears, so the change to two
    // outputs happens on a running Animator.
    Frame(0.1f);
    AnimationClip* far = NewArmClip(2.0f, 2.0f);
    PlayableGraph* graph = PlayableGraph::Create();
    AnimationClipPlayable* clip = AnimationClipPlayable::Create(*graph);
    clip->SetClip(far);
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetWeight(0.5f);
    output->SetTarget(&animator);
    output->SetSourcePlayable(clip);
    graph->Play();
    ASSERT_EQ(animator.GetBoundOutputs().size(), 2u);
    EXPECT_FALSE(animator.IsBound()) << "a second output releases the bindings";
    // Remembered so that the set made for both outputs can be told from the controller's own, and
    // so that the controller's can be shown to survive the rebind.
    const AnimationSetBindings* shared = controller->GetAnimationSet();
    Frame(0.1f);
    ASSERT_TRUE(animator.IsBound());
    const AnimationSetBindings* set = animator.GetControllerBindings().set;
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set, shared) << "rebound on a set of both outputs' clips";
    // Three clips: the controller's Idle and Move, and the one on the second output.
    EXPECT_EQ(set->animationSet->m_ClipCount, 3u);
    EXPECT_EQ(controller->GetAnimationSet(), shared) << "the controller's set was not freed";
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, 1.0f, 1e-6f) << "half way from Idle's 0 to 2";
    // A stopped or manually updated graph's output does not ask for the passes.
    graph->Stop();
    Frame(0.1f);
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, 0.0f, 1e-6f) << "Idle alone";
    graph->Play();
    Frame(0.1f);
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, 1.0f, 1e-6f) << "played again";
    graph->SetTimeUpdateMode(kPlayableTimeUpdateManual);
    Frame(0.1f);
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, 0.0f, 1e-6f) << "Idle alone while the graph is manual";

    // Removing the own output forgets its controller playable.
    animator.GetOwnOutput()->SetSourcePlayable(nullptr);
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    EXPECT_EQ(animator.GetBoundOutputs().size(), 1u);
    PlayableGraph::Destroy(graph->GetHandle());
    // The outputs are counted after the manager has applied its pending operations, and the clip
    // is destroyed last, once the playable that refers to it is gone.
    Manager().ApplyPendingOperations();
    EXPECT_TRUE(animator.GetBoundOutputs().empty());
    DestroyObject(far);
}

// The check for a changed tree is skipped while no connection changed since it
// last found nothing: a clip connected after frames that found nothing must
// still be bound on the next frame.
TEST_F(AnimatorPassTest, AClipConnectedIntoABoundScriptTreeIsBoundOnTheNextFrame)
{
    Animator& animator = AddWalker();
    AnimationClip* far = NewArmClip(2.0f, 2.0f);
    PlayableGraph* graph = PlayableGraph::Create();
    AnimationMixerPlayable* mixer = AnimationMixerPlayable::Create(*graph);
    AnimationClipPlayable* first = AnimationClipPlayable::Create(*graph);
    first->SetClip(far);
    // The mixer starts without inputs and the -1 adds one, so this playable becomes input 0 and
    // the one connected later becomes input 1.
    ASSERT_TRUE(ConnectPlayables(first, mixer, 0, -1));
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetTarget(&animator);
    output->SetSourcePlayable(mixer);
    graph->Play();
    // One frame would do for the binding. The further frames let the check for a changed tree find
    // nothing, which is the state in which it starts to be skipped.
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    ASSERT_TRUE(first->IsBound());
    ASSERT_NEAR(Arm(animator).GetLocalPosition().x, 2.0f, 1e-6f);

    // The second clip takes the mixer's whole weight: unbound, it would write
    // nothing and leave the arm where the controller's Idle puts it.
    AnimationClipPlayable* second = AnimationClipPlayable::Create(*graph);
    second->SetClip(far);
    ASSERT_TRUE(ConnectPlayables(second, mixer, 0, -1));
    // With input 0 still at full weight, the first clip would place the arm at 2 by itself and an
    // unbound second input would go unnoticed.
    mixer->SetInputWeight(0, 0.0f);
    Frame(0.1f);
    EXPECT_TRUE(second->IsBound()) << "the new input was seen";
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, 2.0f, 1e-6f);

    PlayableGraph::Destroy(graph->GetHandle());
    Manager().ApplyPendingOperations();
    DestroyObject(far);
}

TEST_F(AnimatorPassTest, AChangeOfAControllerOnAScriptOutputReleasesTheBindings)
{
    Animator& animator = AddWalker();
    AnimationClip* far = NewArmClip(2.0f, 2.0f);
    AnimatorController* other = NewAnimatorTestController(far, far);
    PlayableGraph* graph = PlayableGraph::Create();
    AnimatorControllerPlayable* playable = AnimatorControllerPlayable::Create(*graph);
    playable->SetController(other);
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetTarget(&animator);
    output->SetSourcePlayable(playable);
    // Play is not called on this graph; the walker's own output brings the passes, and the
    // Animator still binds the controller on the script's output.
    Frame(0.1f);
    ASSERT_TRUE(animator.IsBound());
    // Sent by hand in place of a real edit. It has to travel from the controller through a
    // playable the Animator did not create, and the release must be visible at once, without a
    // frame.
    other->SendMessageToUsers(kDidModifyAnimatorController);
    EXPECT_FALSE(animator.IsBound()) << "the script output's controller reaches the Animator";
    EXPECT_TRUE(playable->IsInitialized()) << "its constant is unchanged";
    Frame(0.1f);
    EXPECT_TRUE(animator.IsBound()) << "and the next frame binds again";

    // Destroying the controller frees its constant: the playable lets go of
    // the records built on it and the Animator plays on without them.
    DestroyObject(other);
    other = nullptr;
    EXPECT_FALSE(playable->IsInitialized());
    Frame(0.1f);
    EXPECT_TRUE(animator.IsBound());
    // Both controller playables stay listed: the walker's own and the script's, even though the
    // latter has no controller records left to play.
    EXPECT_EQ(animator.GetControllerPlayables().size(), 2u);

    PlayableGraph::Destroy(graph->GetHandle());
    Manager().ApplyPendingOperations();
    DestroyObject(far);
}

TEST_F(AnimatorPassTest, TheRootComesFromThePlayablesOnlyWhenEveryOutputSuppliesIt)
{
    GameObject& root = scene->Object("Placed");
    scene->Object("Arm", &root);
    auto* animator = NewTestObject<Animator>();
    root.AddComponentInternal(animator);
    // No controller is assigned, so the outputs made below are the only ones that count. A
    // controller's tree places no root and would turn the answer to false from the start, as the
    // walker at the end shows.
    animator->OnLoaded(0);
    AnimationClip* far = NewArmClip(2.0f, 2.0f);
    PlayableGraph* graph = PlayableGraph::Create();
    auto* placing = CreatePlayable<AbsoluteRootPlayable>(*graph);
    AnimationClipPlayable* clip = AnimationClipPlayable::Create(*graph);
    clip->SetClip(far);
    // Gives the root-placing playable something to pass through, so the test can show that
    // supplying the root does not stop the arm from being animated.
    ASSERT_TRUE(ConnectPlayables(clip, placing, 0, -1));
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetTarget(animator);
    output->SetSourcePlayable(placing);
    graph->Play();
    Frame(0.1f);
    ASSERT_TRUE(animator->IsBound());
    EXPECT_TRUE(animator->GetEvaluationInfo().rootFromPlayables);
    EXPECT_NEAR(Arm(*animator).GetLocalPosition().x, 2.0f, 1e-6f) << "the playable's input still plays";

    // A second output that places nothing: the root is no longer the
    // playables' to give.
    AnimationClipPlayable* plain = AnimationClipPlayable::Create(*graph);
    plain->SetClip(far);
    auto* second = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    second->SetTarget(animator);
    second->SetSourcePlayable(plain);
    Frame(0.1f);
    ASSERT_TRUE(animator->IsBound());
    EXPECT_FALSE(animator->GetEvaluationInfo().rootFromPlayables);

    // The controller's tree places no root either.
    Animator& walker = AddWalker();
    Frame(0.1f);
    ASSERT_TRUE(walker.IsBound());
    EXPECT_FALSE(walker.GetEvaluationInfo().rootFromPlayables);

    PlayableGraph::Destroy(graph->GetHandle());
    Manager().ApplyPendingOperations();
    DestroyObject(far);
}

TEST_F(AnimatorPassTest, DestroyingTheAnimatorInOnAnimatorMoveEndsItsStepsCleanly)
{
    Animator& animator = AddWalker();
    auto* probe = NewTestObject<AnimatorMoveProbe>();
    animator.GetGameObject()->AddComponentInternal(probe);
    probe->answerMove = true;
    probe->destroyAnimator = true;
    // Taken while the Animator is alive. After the first frame the reference is dangling, and the
    // ID is the only way left to ask whether the object is gone.
    const InstanceID id = animator.GetInstanceID();
    Animator& other = AddWalker("Other");
    other.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    // Four frames but one move: the message destroys the Animator and no later frame finds it. The
    // probe can still be read because only the Animator component is destroyed, not the object
    // that carries both.
    EXPECT_EQ(probe->moves, 1);
    EXPECT_EQ(FindInstanceIDInMemory(id), nullptr);
    EXPECT_GT(Arm(other).GetLocalPosition().x, 0.0f) << "the other Animator kept running";
}

// Outputs of another graph that target Animators already listed: each
// Animator still runs once a frame, where its first output stands.
TEST_F(AnimatorPassTest, AnAnimatorWithSeveralOutputsRunsOnceInTheOrderOfItsFirstOutput)
{
    std::vector<int32_t> log;
    Animator* walkers[3] = {&AddWalker("A"), &AddWalker("B"), &AddWalker("C")};
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* probe = NewTestObject<AnimatorMoveProbe>();
        walkers[i]->GetGameObject()->AddComponentInternal(probe);
        probe->answerMove = true;
        probe->tag = i;
    }
    PlayableGraph* graph = PlayableGraph::Create();
    // The targets come as C, A, C, against the order in which the walkers were added. C then has
    // three outputs and A two, so running once per output, or in the order of the latest output,
    // would give a different log.
    for (Animator* target : {walkers[2], walkers[0], walkers[2]})
    {
        auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
        output->SetTarget(target);
    }
    graph->Play();
    // Run before the log is attached, so the list holds just the two frames after it, with the new
    // outputs already taken in.
    Frame(0.1f);
    AnimatorMoveProbe::moveLog = &log;
    Frame(0.1f);
    Frame(0.1f);
    AnimatorMoveProbe::moveLog = nullptr;
    EXPECT_EQ(log, (std::vector<int32_t>{0, 1, 2, 0, 1, 2}));
    PlayableGraph::Destroy(graph->GetHandle());
    Manager().ApplyPendingOperations();
}

// One pass that updates and evaluates: an Animator a script destroys in the
// update part's "OnAnimatorMove" is left out of the evaluate part, and the
// others are still evaluated and written.
TEST_F(AnimatorPassTest, AnAnimatorDestroyedInTheUpdatePartIsLeftOutOfTheEvaluatePart)
{
    Animator& doomed = AddWalker();
    Animator& other = AddWalker("Other");
    other.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    // Runs before the probe is attached, so the doomed Animator survives these frames and the
    // other one gets far enough into Move to have a position above 0.
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    const float placed = Arm(other).GetLocalPosition().x;
    ASSERT_GT(placed, 0.0f);
    auto* probe = NewTestObject<AnimatorMoveProbe>();
    doomed.GetGameObject()->AddComponentInternal(probe);
    probe->answerMove = true;
    probe->destroyAnimator = true;
    const InstanceID id = doomed.GetInstanceID();
    // Move keeps the arm between 0 and 1, so -5 can only be replaced by a value written in the
    // single pass below.
    Arm(other).SetLocalPosition(Vector3f(-5.0f, 0.0f, 0.0f));
    // The doomed Animator stands first, so it is already destroyed when the pass goes on to the
    // other one. Its entry in the list dangles after the call and must not be read.
    Animator* list[] = {&doomed, &other};
    Animator::ProcessAnimators(list, 2, true, true, false);
    EXPECT_EQ(probe->moves, 1);
    EXPECT_EQ(FindInstanceIDInMemory(id), nullptr);
    EXPECT_GT(Arm(other).GetLocalPosition().x, 0.0f) << "the other Animator was evaluated and written";
}

TEST_F(AnimatorPassTest, BuiltinRootMotionGoesToTheBodyThatTakesIt)
{
    Animator& animator = AddWalker();
    animator.m_ApplyRootMotion = true;
    // The flag is written straight to the field after AddWalker has bound the Animator, so the
    // rebind is what lets the binding see it.
    animator.Rebind();
    auto* probe = NewTestObject<AnimatorMoveProbe>();
    animator.GetGameObject()->AddComponentInternal(probe);
    probe->consumeBuiltin = true;
    Transform& root = *animator.GetGameObject()->GetTransform();
    // Away from the origin, so an Animator that placed the root itself would show; the exact
    // comparison below expects the 3 untouched.
    root.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    Frame(0.1f);
    EXPECT_EQ(probe->builtins, 1) << "no script takes OnAnimatorMove: the builtin form goes out";
    EXPECT_EQ(probe->moves, 0);
    EXPECT_EQ(probe->lastBuiltin.consumed, 0) << "sent unhandled";
    EXPECT_EQ(root.GetPosition().x, 3.0f) << "the body moved the object, not the Animator";

    // A script's OnAnimatorMove takes the motion over: no builtin form.
    probe->answerMove = true;
    // consumeBuiltin is still set, so the probe could take either form. The counts of one each
    // show that the script's message wins and the two are not both sent in a frame.
    Frame(0.1f);
    EXPECT_EQ(probe->moves, 1);
    EXPECT_EQ(probe->builtins, 1);
}
// What the Animator's events hand their handlers.
struct AnimatorEventDelivery
{
    std::string function;
    AnimatorStateInfo state;
    AnimatorClipInfo clip;
    bool fromLegacyState = false;
};
// A global because the delivery hook is a plain function pointer with nowhere to carry a test's
// own list. Each test that records clears it before installing the hook.
std::vector<AnimatorEventDelivery> g_AnimatorEventDeliveries;

// Takes the place of the call into a script. A null state or clip pointer leaves the default value
// in the record, and a set legacy state is noted so that a test can tell which system sent the
// event.
bool RecordAnimatorEvent(MonoBehaviour&, const AnimationEvent& event, const AnimationEventSender& from)
{
    AnimatorEventDelivery delivery;
    delivery.function = event.functionName.c_str();
    if (from.stateInfo != nullptr)
        delivery.state = *from.stateInfo;
    if (from.clipInfo != nullptr)
        delivery.clip = *from.clipInfo;
    delivery.fromLegacyState = from.state != nullptr;
    g_AnimatorEventDeliveries.push_back(delivery);
    return true;
}

TEST_F(AnimatorPassTest, AnEventOnTheMoveClipReachesItsHandlerWithMovesStateAndClip)
{
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = core::string("Step");
    // The event is on the clip before the walker binds; the test after this one covers an event
    // added later.
    move->AddEvent(step);
    Animator& animator = AddWalker();
    // The behaviour gives the event a receiver on the Animator's object; what it would do with the
    // event is replaced by the recorder.
    auto* behaviour = NewTestObject<MonoBehaviour>();
    animator.GetGameObject()->AddComponentInternal(behaviour);
    g_AnimatorEventDeliveries.clear();
    // The hook applies to the whole process. The previous one is kept and put back before the
    // first ASSERT after the frames, so a failed check cannot leave the recorder installed.
    const AnimationEvent::DeliveryFunction previous = AnimationEvent::SetDeliveryFunction(&RecordAnimatorEvent);
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    EXPECT_TRUE(g_AnimatorEventDeliveries.empty()) << "Idle has no event";
    animator.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    // Long enough for Move to pass 0.5 once, but not to come round to it again, so exactly one
    // delivery is expected.
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.1f);
    AnimationEvent::SetDeliveryFunction(previous);
    ASSERT_EQ(g_AnimatorEventDeliveries.size(), 1u) << "once, as Move passes its half";
    const AnimatorEventDelivery& delivery = g_AnimatorEventDeliveries[0];
    EXPECT_EQ(delivery.function, "Step");
    EXPECT_FALSE(delivery.fromLegacyState);
    // The full path includes the layer, "Base.Move", while the name is the state's alone, so the
    // two fields hold different hashes.
    EXPECT_EQ(static_cast<uint32_t>(delivery.state.m_FullPath), AnimatorTestHash("Base.Move"));
    EXPECT_EQ(static_cast<uint32_t>(delivery.state.m_Name), AnimatorTestHash("Move"));
    EXPECT_EQ(delivery.clip.m_ClipInstanceID, move->GetInstanceID());
    EXPECT_FLOAT_EQ(delivery.clip.m_Weight, 1.0f) << "the transition was over";
}
// The controller's clips are asked for events each frame, not once: an event
// a script adds to a clip while the walker plays still fires, and a clip of
// the controller destroyed meanwhile is not read.
TEST_F(AnimatorPassTest, AnEventAddedWhileTheWalkerPlaysFiresAndADestroyedClipIsNotRead)
{
    AnimationClip* spare = NewArmClip(0.0f, 2.0f);
    // Added to the list after the controller was built, so no state plays it. It is there only to
    // be one more clip that the search for events goes through.
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>(spare));
    Animator& animator = AddWalker();
    auto* behaviour = NewTestObject<MonoBehaviour>();
    animator.GetGameObject()->AddComponentInternal(behaviour);
    g_AnimatorEventDeliveries.clear();
    const AnimationEvent::DeliveryFunction previous = AnimationEvent::SetDeliveryFunction(&RecordAnimatorEvent);
    Frame(0.1f);
    // Destroyed after a frame in which the list still held a living clip, and left in the list, so
    // the following frames meet an entry whose clip is gone.
    DestroyObject(spare);
    for (int frame = 0; frame < 2; ++frame)
        Frame(0.1f);
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = core::string("Step");
    // Move had no event when the walker was bound or during the first three frames, so an answer
    // kept from then would miss this one.
    move->AddEvent(step);
    animator.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go")));
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.1f);
    AnimationEvent::SetDeliveryFunction(previous);
    ASSERT_EQ(g_AnimatorEventDeliveries.size(), 1u) << "once, as Move passes its half";
    EXPECT_EQ(g_AnimatorEventDeliveries[0].function, "Step");
    EXPECT_EQ(g_AnimatorEventDeliveries[0].clip.m_ClipInstanceID, move->GetInstanceID());
}

TEST_F(AnimatorPassTest, BonesMapOnlyOntoAnOptimisedAnimatorsSkeleton)
{
    Animator& animator = AddWalker();
    IAnimation* animation = ModuleRegistry::Animation();
    ASSERT_NE(animation, nullptr);
    ScopedLogCapture log;
    // A marker value: it must still be 7 at the end, which shows that the refused calls wrote
    // nothing to the output array.
    int16_t nodes[1] = {7};
    const int32_t bones[1] = {static_cast<int32_t>(AnimatorTestHash("Arm"))};
    // Even a request for zero bones is refused, so the false comes from the missing skeleton and
    // not from a bone that could not be found.
    EXPECT_FALSE(animation->MapBonesToSkeleton(animator, bones, 0, nodes)) << "a transform hierarchy maps nothing";
    EXPECT_FALSE(animation->MapBonesToSkeleton(animator, bones, 1, nodes));
    // Without a hierarchy and without an avatar nothing binds: no skeleton.
    animator.m_HasTransformHierarchy = false;
    animator.Rebind();
    EXPECT_FALSE(animator.IsBound());
    EXPECT_FALSE(animation->MapBonesToSkeleton(animator, bones, 0, nodes));
    // Refusing is an ordinary answer here and must not log anything, in any of the three calls.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(nodes[0], 7);
    EXPECT_TRUE(IsJobSyncPointDone(animation->GetEvaluationFence(animator)));
}
TEST_F(AnimatorPassTest, LoadedScriptsRebindEveryAnimator)
{
    Animator& first = AddWalker("First");
    Animator& second = AddWalker("Second");
    // AddWalker has already bound both Animators, so the bindings are released first; otherwise
    // the checks after the event would pass without it doing anything.
    first.ClearBindings();
    second.ClearBindings();
    ASSERT_FALSE(first.IsBound());
    ASSERT_FALSE(second.IsBound());
    GetEngineCallbacks().ScriptsLoaded.Invoke();
    EXPECT_TRUE(first.IsBound());
    EXPECT_TRUE(second.IsBound());
    // The flag marks a rebind started by the event and must be cleared again when that rebind
    // ends.
    EXPECT_EQ(first.GetStateFlags() & Animator::kRebindingFromEvent, 0u);
}
TEST_F(AnimatorPassTest, BuiltinRootMotionWithoutABodyMovesTheObjectToTheAvatarRoot)
{
    AnimationClip* stride = NewStrideClip();
    AnimatorController* walking = NewAnimatorTestController(stride, stride);
    // The object from the first case stays in the scene and keeps walking during the second. Each
    // object has its own probe, so the counts do not mix.
    for (const bool withBody : {false, true})
    {
        GameObject& root = scene->Object(withBody ? "Carried" : "Free");
        scene->Object("Arm", &root);
        auto* animator = NewTestObject<Animator>();
        animator->m_Controller = walking;
        animator->m_ApplyRootMotion = true;
        root.AddComponentInternal(animator);
        auto* probe = NewTestObject<AnimatorMoveProbe>();
        root.AddComponentInternal(probe);
        probe->consumeBuiltin = withBody;
        // Comes after both components are added and all flags are set, so no extra rebind is
        // needed, unlike in the earlier test that switches root motion on afterwards.
        animator->OnLoaded(0);
        ASSERT_TRUE(animator->IsBound());
        for (int frame = 0; frame < 5; ++frame)
            Frame(0.1f);
        EXPECT_EQ(probe->builtins, 5);
        EXPECT_GT(probe->lastBuiltin.deltaPosition.x, 0.0f) << "the frame's step goes to the receiver";
        const float x = root.GetTransform()->GetPosition().x;
        if (withBody)
            EXPECT_EQ(x, 0.0f) << "the body took the motion";
        else
        {
            // Rules out a match at the origin: if nothing had moved, the object and the avatar
            // root would both be at 0 and the next check would still hold.
            EXPECT_GT(x, 0.3f);
            EXPECT_NEAR(x, animator->GetAvatarDataSet().memory->m_AvatarX.t.x, 1e-6f) << "moved to the avatar root";
        }
    }
    // Both objects play the local controller, so they go before it and its clip. TearDown would
    // reset the scene too late, after these two had been destroyed.
    scene.reset();
    DestroyObject(walking);
    DestroyObject(stride);
}

// Without applying root motion itself, an Animator whose clips carry motion
// still works it out for the script that takes "OnAnimatorMove".
TEST_F(AnimatorPassTest, MotionCurvesGiveTheScriptTheMotionWhileTheAnimatorAppliesNone)
{
    AnimationClip* stride = NewStrideClip();
    AnimatorController* walking = NewAnimatorTestController(stride, stride);
    GameObject& root = scene->Object("Scripted");
    scene->Object("Arm", &root);
    auto* animator = NewTestObject<Animator>();
    animator->m_Controller = walking;
    root.AddComponentInternal(animator);
    auto* probe = NewTestObject<AnimatorMoveProbe>();
    // m_ApplyRootMotion is left at its default, so the motion is worked out because the clip
    // carries it and the probe takes the message.
    probe->answerMove = true;
    root.AddComponentInternal(probe);
    animator->OnLoaded(0);
    ASSERT_TRUE(animator->IsBound());
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    EXPECT_EQ(probe->moves, 3);
    EXPECT_GT(animator->GetVelocity().x, 0.0f);
    EXPECT_GT(animator->GetDeltaPosition().x, 0.0f);
    EXPECT_EQ(root.GetTransform()->GetPosition().x, 0.0f) << "the script moves the object, not the Animator";
    scene.reset();
    DestroyObject(walking);
    DestroyObject(stride);
}

// A clip the controller lists is destroyed while the walker plays it, or
// before the state that plays it is entered: its motion is missing from then
// on, nothing reads the freed clip, and the rest of the controller plays on.
TEST_F(AnimatorPassTest, AClipDestroyedWhileTheWalkerPlaysIsMissingAndTheOtherStatePlaysOn)
{
    for (const bool destroyIdle : {true, false})
    {
        SCOPED_TRACE(destroyIdle ? "Idle's clip destroyed" : "Move's clip destroyed");
        Animator& animator = AddWalker(destroyIdle ? "IdleGone" : "MoveGone");
        for (int frame = 0; frame < 2; ++frame)
            Frame(0.1f);
        // A reference to the fixture's own pointer, so setting it to null below also clears idle
        // or move and no later line destroys the clip a second time.
        AnimationClip*& gone = destroyIdle ? idle : move;
        const InstanceID goneID = gone->GetInstanceID();
        DestroyObject(gone);
        gone = nullptr;
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
        ASSERT_NE(playable, nullptr);
        std::vector<AnimatorClipInfo> clips;
        ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
        // When Idle's clip is the one destroyed this list may be empty and the loop checks
        // nothing; what matters is that the freed clip's ID is not reported.
        for (const AnimatorClipInfo& clip : clips)
            EXPECT_NE(clip.m_ClipInstanceID, goneID);

        ASSERT_EQ(animator.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go"))), 1);
        for (int frame = 0; frame < 6; ++frame)
            Frame(0.1f);
        AnimatorStateInfo state;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
        EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Move"));
        clips.clear();
        ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
        if (destroyIdle)
        {
            ASSERT_EQ(clips.size(), 1u);
            EXPECT_EQ(clips[0].m_ClipInstanceID, move->GetInstanceID());
            EXPECT_NEAR(Arm(animator).GetLocalPosition().x, state.m_NormalizedTime, 1e-5f) << "Move plays on";
        }
        else
            EXPECT_TRUE(clips.empty()) << "Move has no clip left";
        // With no clip contributing, the test does not fix where the arm stands, but the blend
        // must still give a finite number.
        EXPECT_TRUE(std::isfinite(Arm(animator).GetLocalPosition().x));
        // The next case starts from fresh clips.
        DestroyObject(idle);
        DestroyObject(move);
        idle = NewArmClip(0.0f, 0.0f);
        move = NewArmClip(0.0f, 1.0f);
        DestroyObject(controller);
        // The next case needs a controller over two living clips. The walker of this case keeps
        // the old one, now destroyed, and is not looked at again.
        controller = NewAnimatorTestController(idle, move);
    }
}

// The same for a controller a script plays on a second output: its playable
// outlives the Animator's rebinding, so its playing states must let go of a
// destroyed clip themselves, also when the clip goes while the Animator's
// bindings are released.
TEST_F(AnimatorPassTest, AClipDestroyedUnderAScriptOutputsControllerIsMissingAndTheOtherStatePlaysOn)
{
    struct Case
    {
        const char* name;
        bool destroyIdle;
        bool unbound;
    };
    // The first two cases destroy the clip of the playing state and of the state not yet entered.
    // The third repeats the first with the bindings released, so the playable cannot rely on the
    // Animator to tell it.
    for (const Case& test : {Case{"Idle's clip", true, false}, Case{"Move's clip", false, false},
                             Case{"Idle's clip, the Animator unbound", true, true}})
    {
        SCOPED_TRACE(test.name);
        const bool destroyIdle = test.destroyIdle;
        Animator& animator = AddWalker(test.name);
        // Constant values set the sources apart: the walker's own Idle gives 0, the script's Idle
        // gives 2 and the script's Move gives 3.
        AnimationClip* scriptIdle = NewArmClip(2.0f, 2.0f);
        AnimationClip* scriptMove = NewArmClip(3.0f, 3.0f);
        AnimatorController* other = NewAnimatorTestController(scriptIdle, scriptMove);
        PlayableGraph* graph = PlayableGraph::Create();
        AnimatorControllerPlayable* playable = AnimatorControllerPlayable::Create(*graph);
        playable->SetController(other);
        auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
        output->SetTarget(&animator);
        output->SetSourcePlayable(playable);
        graph->Play();
        for (int frame = 0; frame < 2; ++frame)
            Frame(0.1f);
        ASSERT_TRUE(animator.IsBound());
        ASSERT_NEAR(Arm(animator).GetLocalPosition().x, 2.0f, 1e-5f) << "the script's output plays over Idle";

        if (test.unbound)
            animator.ClearBindings();
        AnimationClip*& gone = destroyIdle ? scriptIdle : scriptMove;
        const InstanceID goneID = gone->GetInstanceID();
        DestroyObject(gone);
        gone = nullptr;
        std::vector<AnimatorClipInfo> clips;
        // No frame has run since the clip was destroyed, so the playing states must already have
        // let go of it by themselves.
        ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips)) << "asked at once, before any frame";
        for (const AnimatorClipInfo& clip : clips)
            EXPECT_NE(clip.m_ClipInstanceID, goneID);
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        ASSERT_TRUE(animator.IsBound());
        clips.clear();
        ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
        for (const AnimatorClipInfo& clip : clips)
            EXPECT_NE(clip.m_ClipInstanceID, goneID);

        // Set on the playable and not on the Animator, because it is the script's controller that
        // has to leave Idle.
        ASSERT_EQ(playable->SetTrigger(AnimatorTestHash("Go")), 1);
        for (int frame = 0; frame < 6; ++frame)
            Frame(0.1f);
        AnimatorStateInfo state;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
        EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Move"));
        clips.clear();
        ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
        if (destroyIdle)
        {
            ASSERT_EQ(clips.size(), 1u);
            EXPECT_EQ(clips[0].m_ClipInstanceID, scriptMove->GetInstanceID());
            EXPECT_NEAR(Arm(animator).GetLocalPosition().x, 3.0f, 1e-5f) << "Move plays on";
        }
        else
            EXPECT_TRUE(clips.empty()) << "Move has no clip left";
        EXPECT_TRUE(std::isfinite(Arm(animator).GetLocalPosition().x));

        // The graph goes first, then the controller its playable used, then the clips that
        // controller listed. The fixture knows none of these, so each case has to clean up after
        // itself.
        PlayableGraph::Destroy(graph->GetHandle());
        Manager().ApplyPendingOperations();
        DestroyObject(other);
        DestroyObject(scriptIdle);
        DestroyObject(scriptMove);
    }
}

// An override swaps a clip into the controller's list, linked as the
// controller's own clips are, while the walker plays Idle; the swapped-in
// clip is then destroyed.
TEST_F(AnimatorPassTest, ADestroyedOverrideClipIsMissingAndTheOtherStatePlaysOn)
{
    Animator& animator = AddWalker();
    Frame(0.1f);
    AnimationClip* swap = NewArmClip(4.0f, 4.0f);
    // Entry 0 is Idle's clip, the one playing. Three steps follow in order: the list is changed,
    // the clip's users are linked again so that its destruction will be reported, and the
    // playables are told to take the new clip.
    controller->EditAnimationClips()[0] = PPtr<AnimationClip>(swap);
    controller->UpdateClipUsers();
    controller->SendMessageToUsers(sorvik::kDidModifyOverrideClip);
    Frame(0.1f);
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    std::vector<AnimatorClipInfo> clips;
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, clips));
    ASSERT_EQ(clips.size(), 1u);
    // Read while the clip is alive, for the check that the override really took hold; without that
    // check, the destruction below might concern a clip that nobody plays.
    const InstanceID goneID = swap->GetInstanceID();
    ASSERT_EQ(clips[0].m_ClipInstanceID, goneID) << "Idle's clip playable took the override";

    DestroyObject(swap);
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    // Asked for again rather than reusing the earlier pointer, since destroying the clip makes the
    // Animator bind anew.
    playable = animator.GetControllerPlayable();
    ASSERT_NE(playable, nullptr) << "the walker plays on";
    ASSERT_EQ(animator.SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go"))), 1);
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.1f);
    AnimatorStateInfo state;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Move"));
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, state.m_NormalizedTime, 1e-5f) << "Move plays on";
    // Puts the fixture's Idle back in the list in place of the destroyed clip, so the controller
    // again lists the two clips it was built on.
    controller->EditAnimationClips()[0] = PPtr<AnimationClip>(idle);
}
// A clip a script plays straight on a second output is destroyed: the
// Animator binds again without it and the controller plays on.
TEST_F(AnimatorPassTest, AClipDestroyedUnderAScriptOutputsClipPlayableIsMissing)
{
    Animator& animator = AddWalker();
    AnimationClip* far = NewArmClip(2.0f, 2.0f);
    PlayableGraph* graph = PlayableGraph::Create();
    AnimationClipPlayable* clip = AnimationClipPlayable::Create(*graph);
    clip->SetClip(far);
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetWeight(0.5f);
    output->SetTarget(&animator);
    output->SetSourcePlayable(clip);
    graph->Play();
    Frame(0.1f);
    ASSERT_NEAR(Arm(animator).GetLocalPosition().x, 1.0f, 1e-6f) << "half way from Idle's 0 to 2";

    DestroyObject(far);
    for (int frame = 0; frame < 2; ++frame)
        Frame(0.1f);
    ASSERT_TRUE(animator.IsBound());
    // The playable outlives its clip and stays connected to the output; it simply has no clip any
    // more.
    EXPECT_EQ(clip->GetAnimationClip(), nullptr);
    const AnimationSetBindings* set = animator.GetControllerBindings().set;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->animationSet->m_ClipCount, 2u) << "the controller's two clips only";
    // The output still has weight 0.5, but with nothing to play it must not take part in the
    // blend. The arm therefore stands at exactly 0, not at 1.
    EXPECT_EQ(Arm(animator).GetLocalPosition().x, 0.0f) << "Idle alone";
    ASSERT_EQ(animator.SetTrigger(AnimatorTestHash("Go")), 1);
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.1f);
    AnimatorStateInfo state;
    ASSERT_TRUE(animator.GetControllerPlayable()->GetAnimatorStateInfo(0, 0, state));
    // The empty output must not scale the controller down either: at half weight the arm would lag
    // behind the state's normalized time.
    EXPECT_NEAR(Arm(animator).GetLocalPosition().x, state.m_NormalizedTime, 1e-5f) << "the controller alone moves it";

    PlayableGraph::Destroy(graph->GetHandle());
    Manager().ApplyPendingOperations();
}
} // namespace
