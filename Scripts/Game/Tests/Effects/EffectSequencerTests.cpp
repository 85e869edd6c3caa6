/*
 * Tests a sequencer that walks through an array of steps, each with a delay, an optional repeat
 * count and one action. Most tests build steps aimed at a probe script, run engine frames, and
 * then read the order and frame of each message from Calls(). The engine-step tests instead call
 * RunStep directly on real particle systems and an animator and compare a one-line description of
 * their state. A step index one past the last step, together with a disabled sequencer, marks a
 * finished run.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Scripts/Game/Effects/EffectSequencer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/EffectComponentsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::EffectSequencer;
using tovanix::SequenceStep;
using tovanix::Text;
using tovanix::Utf8;
using Lines = std::vector<std::string>;

// Makes the native particle system class available to the engine-step fixture below.
const TestClassRegistration s_SequencerParticleSystemClass(&RegisterParticleSystemClass);

class EffectSequencerTest : public EffectComponentsFixture
{
protected:
    void SetUp() override
    {
        EffectComponentsFixture::SetUp();
        m_Probe = MakeObject("Probe");
        Add<EffectProbe>(m_Probe);
    }
    // Makes a message step without a target; the caller must supply one. Without args, messageArgs
    // is left unset. The tests pair no argument with OnPlain, one with OnInt and two with OnArray.
    static Ref<SequenceStep> MessageStep(const char* message, float delay, std::vector<int32_t> args = {})
    {
        Ref<SequenceStep> step = New<SequenceStep>();
        step->kind = tovanix::kStepSendMessage;
        step->message = Text(message);
        step->delay = delay;
        if (!args.empty())
        {
            step->messageArgs = Array<int32_t>::New(static_cast<int32_t>(args.size()));
            for (size_t i = 0; i < args.size(); ++i)
                (*step->messageArgs)[static_cast<int32_t>(i)] = args[i];
        }
        return step;
    }
    Ref<SequenceStep> ProbeStep(const char* message, float delay, std::vector<int32_t> args = {})
    {
        // The arguments are moved on, as they are not needed here again. The target is the probe
        // made in SetUp.
        Ref<SequenceStep> step = MessageStep(message, delay, std::move(args));
        step->target = ScriptObjectOf(m_Probe);
        return step;
    }
    // A sequencer whose Start runs in the first frame. The steps stay in
    // script arrays (a std::vector's storage is not seen by the collector).
    Ref<EffectSequencer> MakeSequencer(Ref<Array<SequenceStep>> steps)
    {
        // Each call replaces m_Sequencer, while the objects of earlier sequencers stay in the
        // scene and keep running. A test that makes a second one must cancel the first if its
        // records would mix in.
        m_Sequencer = MakeObject("Sequencer");
        Ref<EffectSequencer> sequencer = Add<EffectSequencer>(m_Sequencer);
        sequencer->steps = steps;
        return sequencer;
    }
    Ref<EffectSequencer> MakeSequencer(std::initializer_list<Ref<SequenceStep>> steps)
    {
        Ref<Array<SequenceStep>> array(Array<SequenceStep>::New(static_cast<int32_t>(steps.size())));
        int32_t index = 0;
        for (const Ref<SequenceStep>& step : steps)
            (*array)[index++] = step;
        return MakeSequencer(array);
    }
    // Engine frames of 1/60 s with the fixed steps that keep the fixed clock
    // up with the frame clock, as the player loop runs them (delayed calls
    // count from the earlier of the two); the probe tags what it records with
    // the frame.
    static void Frames(int32_t count)
    {
        const GameTimeSource& clock = GetGameTimeSource();
        for (int32_t i = 0; i < count; ++i)
        {
            // Raised before the frame runs, so anything recorded in the first frame is tagged 1.
            ++ProbeFrame();
            const double frameTime = clock.GetFrameTime() + 1.0 / 60.0;
            int32_t steps = 0;
            // With both clocks at 0, the first frame ends at 0.0167 and needs no fixed step; the
            // second ends at 0.0333 and needs one, to 0.02. Once the fixed clock has caught up, a
            // frame never needs more than one, because 1/60 is less than 0.02.
            while (clock.GetFixedTime() + 0.02 * (steps + 1) <= frameTime)
                ++steps;
            RunScriptTestFrame(steps);
        }
    }
    // The frame numbers of the records that start with prefix.
    static std::vector<int32_t> FramesOf(const std::string& prefix)
    {
        std::vector<int32_t> frames;
        // The "@" ends the prefix, so "Int 2" finds "Int 2@41" but not "Int 21@41".
        for (const std::string& line : Calls())
            if (line.rfind(prefix + "@", 0) == 0)
                frames.push_back(std::stoi(line.substr(prefix.size() + 1)));
        return frames;
    }

    GameObject* m_Probe = nullptr;
    GameObject* m_Sequencer = nullptr;
};

// Within one frame of the ideal frame, however the 1/60 s steps round.
void ExpectNearFrame(int32_t frame, int32_t expected)
{
    // Sums of 1/60 are not exact, so a delay may end a frame early or late.
    EXPECT_GE(frame, expected - 1);
    EXPECT_LE(frame, expected + 1);
}

TEST_F(EffectSequencerTest, ZeroDelayStepsRunInTheSameFrameWithTheirArguments)
{
    Ref<EffectSequencer> sequencer =
        MakeSequencer({ProbeStep("OnPlain", 0.5f), ProbeStep("OnInt", 0.0f, {7}), ProbeStep("OnArray", 0.0f, {1, 2})});
    Frames(40);
    const std::vector<int32_t> plain = FramesOf("Plain");
    ASSERT_EQ(plain.size(), 1u);
    // Start runs in frame 1 and 0.5 s is 30 frames, which gives frame 31. The 40 frames leave room
    // for rounding.
    ExpectNearFrame(plain[0], 31);
    const std::string at = "@" + std::to_string(plain[0]);
    // The exact list proves the order as well as the shared frame: both zero-delay steps follow
    // the first at once, without waiting for another frame.
    EXPECT_EQ(Calls(), Lines({"Plain" + at, "Int 7" + at, "Array 1,2" + at}));
    // Three steps have run, so the index is one past the last and the sequencer has switched
    // itself off.
    EXPECT_EQ(sequencer->stepIndex, 3);
    EXPECT_FALSE(sequencer->get_enabled());
}

TEST_F(EffectSequencerTest, ALongZeroDelayChainRunsInOrderInOneFrame)
{
    // Deep enough that a nested call per step would overflow an unoptimised
    // build's stack.
    constexpr int32_t kSteps = 100000;
    Ref<Array<SequenceStep>> steps(Array<SequenceStep>::New(kSteps + 2));
    (*steps)[0] = ProbeStep("OnPlain", 0.1f);
    // These fillers have no delay and record nothing, so only the first and last steps leave a
    // trace.
    for (int32_t i = 1; i <= kSteps; ++i)
    {
        (*steps)[i] = New<SequenceStep>();
        (*steps)[i]->kind = 99; // does nothing
    }
    (*steps)[kSteps + 1] = ProbeStep("OnInt", 0.0f, {kSteps});
    Ref<EffectSequencer> sequencer = MakeSequencer(steps);
    // The first step is due after about 6 frames, near frame 7, so 10 frames are enough if the
    // whole chain runs in one of them.
    Frames(10);
    ASSERT_EQ(Calls().size(), 2u);
    // Equal frame numbers show that the last step ran in the same frame as the first. The argument
    // in the prefix identifies it as the end of the chain.
    EXPECT_EQ(FramesOf("Plain"), FramesOf("Int " + std::to_string(kSteps)));
    EXPECT_EQ(sequencer->stepIndex, kSteps + 2);
}

TEST_F(EffectSequencerTest, RepeatsRunASecondApartAndAreUsedUpForTheNextRun)
{
    GameObject* target = MakeObject("Toggled");
    Ref<SequenceStep> toggle = New<SequenceStep>();
    toggle->kind = tovanix::kStepSetActive;
    toggle->target = ScriptObjectOf(target);
    // Mode 2 flips the active state, so each run of the step shows up as a change.
    toggle->mode = 2;
    // Two repeats come on top of the first run, which makes three runs in all.
    toggle->repeat = 2;
    toggle->delay = 1.0f;
    Ref<EffectSequencer> sequencer = MakeSequencer({toggle});

    std::vector<int32_t> switches;
    bool active = true;
    // Frames run one at a time so that each flip can be noted with its own frame number.
    for (int32_t i = 0; i < 250; ++i)
    {
        Frames(1);
        if (target->IsSelfActive() != active)
        {
            active = !active;
            switches.push_back(ProbeFrame());
        }
    }
    ASSERT_EQ(switches.size(), 3u);
    // Start in frame 1 plus 60 frames of delay. The repeats follow near 121 and 181, and the 250
    // frames would also show a fourth run, near 241, if there were one.
    ExpectNearFrame(switches[0], 61);
    EXPECT_NEAR(switches[1] - switches[0], 60, 1);
    EXPECT_NEAR(switches[2] - switches[1], 60, 1);
    // Three flips of an active object leave it inactive.
    EXPECT_FALSE(active);
    // The count is used up on the step object itself and not on a copy, which is why the restart
    // below gets a single run.
    EXPECT_EQ(toggle->repeat, 0);
    EXPECT_FALSE(sequencer->get_enabled());

    // Idle: a restart schedules the first step again, which now runs once.
    sequencer->Restart();
    // The one run comes after about 60 frames and makes the object active. The rest of the 200
    // would reveal a repeat, which would flip it back.
    Frames(200);
    EXPECT_TRUE(target->IsSelfActive());
    EXPECT_FALSE(sequencer->get_enabled());
    EXPECT_EQ(sequencer->stepIndex, 1);
}

TEST_F(EffectSequencerTest, NegativeRepeatKeepsFallingAndWithoutDelayRunsOncePerPass)
{
    Ref<SequenceStep> forever = ProbeStep("OnPlain", 1.0f);
    forever->repeat = -1;
    Ref<EffectSequencer> sequencer = MakeSequencer({forever, ProbeStep("OnInt", 0.0f, {1})});
    Frames(200);
    // 200 frames are about 3.3 s: runs fall near frames 61, 121 and 181, and the fourth would be
    // near 241.
    EXPECT_EQ(FramesOf("Plain").size(), 3u);
    // Each run lowers the count by one, from -1 to -4. It never reaches 0, so the step never gives
    // way to the next one.
    EXPECT_EQ(forever->repeat, -4);
    EXPECT_EQ(sequencer->stepIndex, 0);
    EXPECT_TRUE(sequencer->get_enabled());
    EXPECT_TRUE(sequencer->IsInvokingAny());
    // The first sequencer still has a call waiting, and its "Plain" records would mix with those
    // of the second.
    sequencer->CancelAllInvokes();

    // No delay: it would rerun at once for ever; it waits for the next pass.
    Calls().clear();
    Ref<SequenceStep> spinning = ProbeStep("OnPlain", 0.0f);
    spinning->repeat = -1;
    Ref<EffectSequencer> spinner = MakeSequencer({spinning});
    Frames(6);
    // At most once in each delayed-call pass of a frame (the frame's
    // passes and a fixed step's: three at most here), and again every frame.
    const std::vector<int32_t> runs = FramesOf("Plain");
    std::map<int32_t, int32_t> perFrame;
    for (const int32_t frame : runs)
        ++perFrame[frame];
    // One entry for each of the six frames: no frame passes without a run.
    EXPECT_EQ(perFrame.size(), 6u);
    for (const auto& [frame, count] : perFrame)
    {
        EXPECT_GE(count, 1) << "frame " << frame;
        EXPECT_LE(count, 3) << "frame " << frame;
    }
    // The number of runs in a frame can vary, so the count is checked against the runs recorded
    // and not against a fixed number.
    EXPECT_EQ(spinning->repeat, -1 - static_cast<int32_t>(runs.size()));
    EXPECT_TRUE(spinner->get_enabled());
}

TEST_F(EffectSequencerTest, RestartFromAStepLoopsAndFromOutsideLeavesItStoppedButEnabled)
{
    // The second step sends Restart to the sequencer's own object.
    Ref<EffectSequencer> looping = MakeSequencer({ProbeStep("OnPlain", 0.5f), MessageStep("Restart", 0.0f)});
    (*looping->steps)[1]->target = ScriptObjectOf(m_Sequencer);
    // The target above is filled in after MakeSequencer because m_Sequencer does not exist before
    // it. Laps come near frames 31, 61 and 91, and a fourth near 121 stays outside the 100.
    Frames(100);
    const std::vector<int32_t> laps = FramesOf("Plain");
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_NEAR(laps[1] - laps[0], 30, 1);
    EXPECT_NEAR(laps[2] - laps[1], 30, 1);
    // The loop would go on recording "Plain" during the second half.
    looping->CancelAllInvokes();

    Calls().clear();
    Ref<EffectSequencer> waiting = MakeSequencer({ProbeStep("OnPlain", 0.5f), ProbeStep("OnInt", 1.0f, {2})});
    Frames(40);
    // The first step has run near frame 31, and the second is now waiting for its delay of one
    // second.
    ASSERT_EQ(FramesOf("Plain").size(), 1u);
    waiting->Restart(); // from another object, while the second step waits
    // Long enough for the waiting second step to come due and for a new lap to begin. The checks
    // below find neither.
    Frames(200);
    // The sequencer now has no call waiting, and asking again does not set it going either.
    waiting->Restart();
    Frames(100);
    EXPECT_EQ(FramesOf("Plain").size(), 1u);
    EXPECT_TRUE(FramesOf("Int 2").empty());
    EXPECT_TRUE(waiting->get_enabled());
    EXPECT_FALSE(waiting->IsInvokingAny());
    // The request is still marked: it was noted but never carried out. So the sequencer is
    // enabled, with nothing scheduled.
    EXPECT_TRUE(waiting->restartRequested);
}

// ---- particle and animator steps on the engine's components ----

// What a particle or animator step is given to act on.
enum class StepTarget
{
    System,          // the root system (a child system below it)
    NoSystem,        // no particle system at all
    DestroyedSystem, // a system destroyed before the step
    Animator,        // the walker's animator (Idle and Move)
    NoAnimator,      // a target without an animator
    NoTarget,        // no target game object
};

// One row of the engine-step table: the step to build, the state to prepare and the line that
// Observe() must give afterwards.
struct EngineStepCase
{
    const char* name;
    int32_t kind;
    StepTarget target;
    // Copied into the step whatever its kind; only the emit rows set it above 0.
    int32_t emitCount;
    // Both systems play and hold three particles before the step.
    bool primed;
    // The systems (count and state) and the animator's state afterwards.
    const char* expected;
    // When true, RunStep must raise a NullReferenceException and the sequence must not move past
    // the step.
    bool raises;
};

// GoogleTest finds this by argument type and prints the row's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const EngineStepCase& c, std::ostream* out)
{
    *out << c.name;
}

// The state right after SetUp, expected from the rows whose step is skipped or raises.
constexpr const char* kUntouched = "root 0 stopped, child 0 stopped, Idle";

// "Draining" means still playing but no longer emitting. Emit fires the root alone, while play and
// stop reach the child too. A missing target makes the animator step a silent skip, but a target
// that lacks an animator raises.
const EngineStepCase kEngineStepCases[] = {
    {"EmitFiresTheSystemAloneWithoutEmission", tovanix::kStepEmit, StepTarget::System, 12, false,
     "root 12 draining, child 0 stopped, Idle", false},
    {"PlayReachesTheChildSystem", tovanix::kStepPlayParticles, StepTarget::System, 0, false,
     "root 0 emitting, child 0 emitting, Idle", false},
    {"StopEndsEmissionAndKeepsLiveParticles", tovanix::kStepStopParticles, StepTarget::System, 0, true,
     "root 3 draining, child 3 draining, Idle", false},
    {"AnimatorStatePlaysTheNamedState", tovanix::kStepPlayAnimatorState, StepTarget::Animator, 0, false,
     "root 0 stopped, child 0 stopped, Move", false},
    {"AnimatorStateWithoutATargetIsSkipped", tovanix::kStepPlayAnimatorState, StepTarget::NoTarget, 0, false,
     kUntouched, false},
    {"EmitWithoutASystemRaises", tovanix::kStepEmit, StepTarget::NoSystem, 5, false, kUntouched, true},
    {"PlayOfADestroyedSystemRaises", tovanix::kStepPlayParticles, StepTarget::DestroyedSystem, 0, false, kUntouched,
     true},
    {"StopWithoutASystemRaises", tovanix::kStepStopParticles, StepTarget::NoSystem, 0, false, kUntouched, true},
    {"AnimatorStateOnATargetWithoutAnimatorRaises", tovanix::kStepPlayAnimatorState, StepTarget::NoAnimator, 0, false,
     kUntouched, true},
};

// The base is an ordinary fixture, so the parameter comes in through WithParamInterface.
class EffectSequencerEngineStepTest : public EffectSequencerTest, public testing::WithParamInterface<EngineStepCase>
{
protected:
    void SetUp() override
    {
        EffectSequencerTest::SetUp();
        // A queue is created only if none exists, and the flag is true only if that worked.
        // TearDown then destroys just the queue that this fixture made and leaves a shared one
        // alone.
        m_OwnQueue = !JobSystemExists() && CreateJobSystemQueue(1);
        CreatePlayableGraphManager();
        GameObject* root = MakeObject("Burst");
        GameObject* child = MakeObject("Burst Sparks");
        // The child must sit below the root for play and stop to reach it through the hierarchy.
        child->GetTransform()->SetParent(root->GetTransform(), 0);
        m_Root = AddSystem(*root);
        m_Child = AddSystem(*child);
        m_Idle = NewArmClip(0.0f, 0.0f);
        m_Move = NewArmClip(0.0f, 1.0f);
        m_Controller = NewAnimatorTestController(m_Idle, m_Move);
        m_Walker = MakeObject("Walker");
        MakeObject("Arm")->GetTransform()->SetParent(m_Walker->GetTransform(), 0);
        m_Animator = NewTestObject<Animator>();
        m_Walker->AddComponentInternal(m_Animator);
        m_Animator->SetController(m_Controller);
        // Comes last, when the controller is set and the Arm child is in place to be bound.
        m_Animator->Rebind();
    }
    // Particles are cleared and the systems leave the active list before the base teardown. The
    // controller goes after that, ahead of the two clips it was built from, and the graph manager
    // and queue follow once nothing here uses them.
    void TearDown() override
    {
        for (::ParticleSystem* system : {m_Root, m_Child})
            if (system != nullptr)
            {
                system->Stop(kParticleStopEmittingAndClear);
                system->RemoveFromActiveList();
            }
        EffectSequencerTest::TearDown();
        DestroyObject(m_Controller);
        DestroyObject(m_Idle);
        DestroyObject(m_Move);
        DestroyPlayableGraphManager();
        if (m_OwnQueue)
            DestroyJobSystemQueue();
    }

    static ::ParticleSystem* AddSystem(GameObject& gameObject)
    {
        auto* system = NewTestObject<::ParticleSystem>();
        // Set before the system is attached, so that it does not start by itself and the untouched
        // state reads "stopped".
        system->GetMainSettings().playOnAwake = false;
        gameObject.AddComponentInternal(system);
        return system;
    }
    static std::string Describe(const char* name, const ::ParticleSystem& system)
    {
        // Playing is tested first, so stopEmitting matters only for a system that still runs.
        // After an emit of 12 with no emission this gives "root 12 draining".
        const char* state = !system.IsPlaying() ? "stopped" : system.GetState().stopEmitting ? "draining" : "emitting";
        return std::string(name) + " " + std::to_string(system.GetParticleCount()) + " " + state;
    }
    // The animator's current state once its controller has taken the
    // requests of this frame.
    std::string AnimatorState()
    {
        AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
        // Reported as text, so a missing playable shows up in the comparison instead of crashing
        // the test.
        if (playable == nullptr)
            return "unbound";
        PlayableFrameData frame;
        // A zero time step lets the controller take up a requested state without moving the
        // animation on.
        frame.deltaTime = 0.0;
        PlayableTraversalNode node;
        node.frameData = &frame;
        node.playable = playable;
        playable->PrepareFrame(node);
        AnimatorStateInfo state;
        if (!playable->GetAnimatorStateInfo(0, 0, state))
            return "none";
        // The state carries its name as a hash, so the two known names are hashed for the
        // comparison.
        const uint32_t name = static_cast<uint32_t>(state.m_Name);
        return name == AnimatorTestHash("Idle") ? "Idle" : name == AnimatorTestHash("Move") ? "Move" : "other";
    }
    std::string Observe()
    {
        return Describe("root", *m_Root) + ", " + Describe("child", *m_Child) + ", " + AnimatorState();
    }

    Ref<SequenceStep> EngineStep(const EngineStepCase& c)
    {
        Ref<SequenceStep> step = New<SequenceStep>();
        step->kind = c.kind;
        step->emitCount = c.emitCount;
        // Every kind gets the state name. It matters only to the animator step, where Move differs
        // from the Idle state that the animator starts in.
        step->animatorState = Text("Move");
        switch (c.target)
        {
        case StepTarget::System:
            step->particles = SystemScript(m_Root);
            break;
        case StepTarget::DestroyedSystem:
        {
            GameObject* doomed = MakeObject("Doomed");
            // The script object is fetched before the native system is destroyed, so the step
            // holds a reference that is set but whose engine object is gone. NoSystem instead
            // leaves the field unset.
            step->particles = SystemScript(AddSystem(*doomed));
            DestroyScriptTestObject(doomed);
            break;
        }
        case StepTarget::Animator:
            step->target = ScriptObjectOf(m_Walker);
            break;
        case StepTarget::NoAnimator:
            // The probe object carries a script but no animator.
            step->target = ScriptObjectOf(m_Probe);
            break;
        case StepTarget::NoSystem:
        case StepTarget::NoTarget:
            break;
        }
        return step;
    }
    static Ref<VeltoEngine::ParticleSystem> SystemScript(::ParticleSystem* system)
    {
        return Ref<VeltoEngine::ParticleSystem>(static_cast<VeltoEngine::ParticleSystem*>(ScriptWrapperOf(system)));
    }

    bool m_OwnQueue = false;
    ::ParticleSystem* m_Root = nullptr;
    ::ParticleSystem* m_Child = nullptr;
    AnimationClip* m_Idle = nullptr;
    AnimationClip* m_Move = nullptr;
    AnimatorController* m_Controller = nullptr;
    GameObject* m_Walker = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_P(EffectSequencerEngineStepTest, ActsOnTheRealComponentOrRaisesAndStops)
{
    const EngineStepCase& c = GetParam();
    if (c.primed)
        for (::ParticleSystem* system : {m_Root, m_Child})
        {
            // Each system plays first and then gets three particles, so the stop row begins with
            // live particles and can show that they survive.
            system->Play();
            system->Emit(3);
        }
    // The step, then a probe step that shows whether the sequence moved on.
    Ref<EffectSequencer> sequencer = MakeSequencer({EngineStep(c), ProbeStep("OnPlain", 0.0f)});
    // Keeps Start from running the sequence, so the direct RunStep call is the only thing that
    // drives it.
    sequencer->playOnStart = false;
    if (c.raises)
    {
        EXPECT_EQ(RaisedClassName([&] { sequencer->RunStep(); }), "NullReferenceException");
        // The index still points at the step that raised, nothing is scheduled, and the probe step
        // behind it has not run.
        EXPECT_EQ(sequencer->stepIndex, 0);
        EXPECT_FALSE(sequencer->IsInvokingAny());
        EXPECT_TRUE(Calls().empty());
    }
    else
    {
        sequencer->RunStep();
        // One RunStep call runs both steps, as the probe step has no delay. The tag is "@0"
        // because no frame has been run since SetUp reset the number.
        EXPECT_EQ(sequencer->stepIndex, 2);
        EXPECT_EQ(Calls(), Lines({"Plain@0"}));
    }
    EXPECT_EQ(Observe(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectSequencerEngineStepTest, testing::ValuesIn(kEngineStepCases),
                         [](const testing::TestParamInfo<EngineStepCase>& each)
                         { return std::string(each.param.name); });

TEST_F(EffectSequencerTest, FreshStepDefaultsAndCopiesOwnTheirArguments)
{
    Ref<SequenceStep> fresh = New<SequenceStep>();
    // The constructor is called explicitly, and the defaults below are what it must leave in the
    // step.
    fresh->Ctor();
    EXPECT_EQ(fresh->kind, tovanix::kStepEmit);
    EXPECT_EQ(fresh->volumeMin, 0.5f);
    EXPECT_EQ(fresh->volumeMax, 1.0f);
    EXPECT_EQ(fresh->pitchMin, 1.0f);
    EXPECT_EQ(fresh->pitchMax, 1.0f);
    EXPECT_EQ(fresh->delay, 0.0f);
    EXPECT_EQ(fresh->repeat, 0);
    EXPECT_EQ(fresh->mode, 0);

    Ref<SequenceStep> original = ProbeStep("OnArray", 0.25f, {1, 2});
    original->volumeMax = 0.75f;
    Ref<SequenceStep> copy = New<SequenceStep>();
    // Makes a new argument array but shares the target. Writing 9 into the copy therefore leaves
    // the original's first argument at 1, while both steps point at the same probe.
    copy->CtorCopy(original);
    (*copy->messageArgs)[0] = 9;
    EXPECT_EQ((*original->messageArgs)[0], 1);
    EXPECT_EQ(copy->messageArgs->Count(), 2);
    EXPECT_EQ(copy->delay, 0.25f);
    EXPECT_EQ(copy->volumeMax, 0.75f);
    EXPECT_EQ(copy->target.GetObject(), original->target.GetObject());

    Ref<SequenceStep> bare = New<SequenceStep>();
    Ref<SequenceStep> bareCopy = New<SequenceStep>();
    bareCopy->CtorCopy(bare);
    // Missing arguments stay missing: the copy gets null and not an empty array.
    EXPECT_EQ(bareCopy->messageArgs.GetObject(), nullptr);
    // A null source raises instead of leaving the step as it was without a word.
    EXPECT_EQ(RaisedClassName([&] { bareCopy->CtorCopy(nullptr); }), "NullReferenceException");
}
} // namespace
} // namespace GameTests
