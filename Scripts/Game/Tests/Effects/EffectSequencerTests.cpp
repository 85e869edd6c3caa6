#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/objects/GameTimeSource.h"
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

// Records the particle and animator calls the steps make.
class SequencerCallsRecorder final : public tovanix::SequenceEngineCalls
{
public:
    void Emit(Ref<VeltoEngine::Component> particles, int32_t count) override
    {
        Calls().push_back("Emit " + Utf8(particles->get_name()) + " " + std::to_string(count));
    }
    void PlayParticles(Ref<VeltoEngine::Component> particles) override
    {
        Calls().push_back("Play " + Utf8(particles->get_name()));
    }
    void StopParticles(Ref<VeltoEngine::Component> particles) override
    {
        Calls().push_back("Stop " + Utf8(particles->get_name()));
    }
    void PlayAnimatorState(Ref<VeltoEngine::Animator>, Ref<System::String> state) override
    {
        Calls().push_back("State " + Utf8(state));
    }
};

class EffectSequencerTest : public EffectComponentsFixture
{
protected:
    void SetUp() override
    {
        EffectComponentsFixture::SetUp();
        tovanix::SetSequenceEngineCalls(&m_Recorder);
        m_Probe = MakeObject("Probe");
        Add<EffectProbe>(m_Probe);
    }
    void TearDown() override
    {
        tovanix::SetSequenceEngineCalls(nullptr);
        EffectComponentsFixture::TearDown();
    }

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
        Ref<SequenceStep> step = MessageStep(message, delay, std::move(args));
        step->target = ScriptObjectOf(m_Probe);
        return step;
    }
    // A sequencer whose Start runs in the first frame. The steps stay in
    // script arrays (a std::vector's storage is not seen by the collector).
    Ref<EffectSequencer> MakeSequencer(Ref<Array<SequenceStep>> steps)
    {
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
            ++ProbeFrame();
            const double frameTime = clock.GetFrameTime() + 1.0 / 60.0;
            int32_t steps = 0;
            while (clock.GetFixedTime() + 0.02 * (steps + 1) <= frameTime)
                ++steps;
            RunScriptTestFrame(steps);
        }
    }
    // The frame numbers of the records that start with prefix.
    static std::vector<int32_t> FramesOf(const std::string& prefix)
    {
        std::vector<int32_t> frames;
        for (const std::string& line : Calls())
            if (line.rfind(prefix + "@", 0) == 0)
                frames.push_back(std::stoi(line.substr(prefix.size() + 1)));
        return frames;
    }

    SequencerCallsRecorder m_Recorder;
    GameObject* m_Probe = nullptr;
    GameObject* m_Sequencer = nullptr;
};

// Within one frame of the ideal frame, however the 1/60 s steps round.
void ExpectNearFrame(int32_t frame, int32_t expected)
{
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
    ExpectNearFrame(plain[0], 31);
    const std::string at = "@" + std::to_string(plain[0]);
    EXPECT_EQ(Calls(), Lines({"Plain" + at, "Int 7" + at, "Array 1,2" + at}));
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
    for (int32_t i = 1; i <= kSteps; ++i)
    {
        (*steps)[i] = New<SequenceStep>();
        (*steps)[i]->kind = 99; // does nothing
    }
    (*steps)[kSteps + 1] = ProbeStep("OnInt", 0.0f, {kSteps});
    Ref<EffectSequencer> sequencer = MakeSequencer(steps);
    Frames(10);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(FramesOf("Plain"), FramesOf("Int " + std::to_string(kSteps)));
    EXPECT_EQ(sequencer->stepIndex, kSteps + 2);
}

TEST_F(EffectSequencerTest, RepeatsRunASecondApartAndAreUsedUpForTheNextRun)
{
    GameObject* target = MakeObject("Toggled");
    Ref<SequenceStep> toggle = New<SequenceStep>();
    toggle->kind = tovanix::kStepSetActive;
    toggle->target = ScriptObjectOf(target);
    toggle->mode = 2;
    toggle->repeat = 2;
    toggle->delay = 1.0f;
    Ref<EffectSequencer> sequencer = MakeSequencer({toggle});

    std::vector<int32_t> switches;
    bool active = true;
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
    ExpectNearFrame(switches[0], 61);
    EXPECT_NEAR(switches[1] - switches[0], 60, 1);
    EXPECT_NEAR(switches[2] - switches[1], 60, 1);
    EXPECT_FALSE(active);
    EXPECT_EQ(toggle->repeat, 0);
    EXPECT_FALSE(sequencer->get_enabled());

    // Idle: a restart schedules the first step again, which now runs once.
    sequencer->Restart();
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
    EXPECT_EQ(FramesOf("Plain").size(), 3u);
    EXPECT_EQ(forever->repeat, -4);
    EXPECT_EQ(sequencer->stepIndex, 0);
    EXPECT_TRUE(sequencer->get_enabled());
    EXPECT_TRUE(sequencer->IsInvokingAll());
    sequencer->CancelInvokeAll();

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
    EXPECT_EQ(perFrame.size(), 6u);
    for (const auto& [frame, count] : perFrame)
    {
        EXPECT_GE(count, 1) << "frame " << frame;
        EXPECT_LE(count, 3) << "frame " << frame;
    }
    EXPECT_EQ(spinning->repeat, -1 - static_cast<int32_t>(runs.size()));
    EXPECT_TRUE(spinner->get_enabled());
}

TEST_F(EffectSequencerTest, RestartFromAStepLoopsAndFromOutsideLeavesItStoppedButEnabled)
{
    // The second step sends Restart to the sequencer's own object.
    Ref<EffectSequencer> looping = MakeSequencer({ProbeStep("OnPlain", 0.5f), MessageStep("Restart", 0.0f)});
    (*looping->steps)[1]->target = ScriptObjectOf(m_Sequencer);
    Frames(100);
    const std::vector<int32_t> laps = FramesOf("Plain");
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_NEAR(laps[1] - laps[0], 30, 1);
    EXPECT_NEAR(laps[2] - laps[1], 30, 1);
    looping->CancelInvokeAll();

    Calls().clear();
    Ref<EffectSequencer> waiting = MakeSequencer({ProbeStep("OnPlain", 0.5f), ProbeStep("OnInt", 1.0f, {2})});
    Frames(40);
    ASSERT_EQ(FramesOf("Plain").size(), 1u);
    waiting->Restart(); // from another object, while the second step waits
    Frames(200);
    waiting->Restart();
    Frames(100);
    EXPECT_EQ(FramesOf("Plain").size(), 1u);
    EXPECT_TRUE(FramesOf("Int 2").empty());
    EXPECT_TRUE(waiting->get_enabled());
    EXPECT_FALSE(waiting->IsInvokingAll());
    EXPECT_TRUE(waiting->restartRequested);
}

TEST_F(EffectSequencerTest, ParticleStepsGoThroughTheEngineCallsAndAMissingSystemStopsTheSequence)
{
    Ref<VeltoEngine::Component> system = ScriptObjectOf(m_Probe)->get_transform();
    auto particleStep = [&](int32_t kind, int32_t count)
    {
        Ref<SequenceStep> step = New<SequenceStep>();
        step->kind = kind;
        step->particles = system;
        step->emitCount = count;
        return step;
    };
    Ref<EffectSequencer> sequencer =
        MakeSequencer({particleStep(tovanix::kStepPlayParticles, 0), particleStep(tovanix::kStepEmit, 12),
                       particleStep(tovanix::kStepStopParticles, 0)});
    sequencer->playOnStart = false;
    sequencer->RunStep();
    EXPECT_EQ(Calls(), Lines({"Play Probe", "Emit Probe 12", "Stop Probe"}));

    Calls().clear();
    Ref<SequenceStep> broken = particleStep(tovanix::kStepEmit, 1);
    broken->particles = nullptr;
    Ref<EffectSequencer> stopped = MakeSequencer({broken, ProbeStep("OnPlain", 0.0f)});
    stopped->playOnStart = false;
    EXPECT_EQ(RaisedClassName([&] { stopped->RunStep(); }), "NullReferenceException");
    EXPECT_EQ(stopped->stepIndex, 0);
    EXPECT_FALSE(stopped->IsInvokingAll());
    EXPECT_TRUE(Calls().empty());

    // Without installed calls the step says the engine call is missing.
    tovanix::SetSequenceEngineCalls(nullptr);
    (*stopped->steps)[0]->particles = system;
    EXPECT_EQ(RaisedClassName([&] { stopped->RunStep(); }), "NotSupportedException");
}

TEST_F(EffectSequencerTest, FreshStepDefaultsAndCopiesOwnTheirArguments)
{
    Ref<SequenceStep> fresh = New<SequenceStep>();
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
    EXPECT_EQ(bareCopy->messageArgs.GetObject(), nullptr);
    EXPECT_EQ(RaisedClassName([&] { bareCopy->CtorCopy(nullptr); }), "NullReferenceException");
}
} // namespace
} // namespace GameTests
