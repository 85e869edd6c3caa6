// The mixer's run-time graph on the kit's offline output: group volumes
// through the faders, snapshots and exposed overrides, sends into receives,
// the bypass rule, dry paths, plug-in effects, muting and auto-suspend. Every
// level is read from mixed samples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioEffect.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using namespace AudioMixerRuntime;

// Parameters of the test mixer.
enum : uint32_t
{
    // These are positions in a snapshot's row of values. kParameters must stay last because it is
    // the row length; a new entry also needs a value in both rows of TestMixer::values.
    kMasterVolume,
    kVolumeA,
    kVolumeB,
    kSendLevel,
    kEffectLevel,
    kPluginGain,
    kParameters
};

// Master with children "A" and "B"; effects are added per test. Stays where
// it was made: the offsets are relative to its own fields.
struct TestMixer
{
    MixerConstant constant{};
    // Parent -1 marks the master, and A and B point to index 0. A parent has to come before its
    // children; InconsistentMixerDataIsRefused breaks that order on purpose.
    GroupConstant groups[3] = {
        {-1, kMasterVolume, -1, 0, 0, 0, 0}, {0, kVolumeA, -1, 0, 0, 0, 0}, {0, kVolumeB, -1, 0, 0, 0, 0}};
    GroupIdentifier identifiers[3] = {{{1, 0, 0, 0}}, {{2, 0, 0, 0}}, {{3, 0, 0, 0}}};
    // AddEffect fills the next slot in turn, so a test can add at most four effects.
    EffectConstant effects[4] = {};
    uint32_t pluginParameter[1] = {kPluginGain};
    SnapshotConstant snapshots[2] = {};
    // Volumes, send and wet levels are in decibels, where 0 leaves the signal unchanged, while the
    // plug-in gain is a plain factor and so starts at 1.
    float values[2][kParameters] = {{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}};
    // Names lie back to back, each ended by a zero byte, in the order of the groups.
    char groupNames[16] = "Master\0A\0B";
    // Plug-in types count from 1000 into this list: 1000 is "Test Gain", and 1001 is "Nope", which
    // the registry does not offer.
    char effectNames[32] = "Test Gain\0Nope";
    uint32_t exposed[1] = {kVolumeA};

    TestMixer(const TestMixer&) = delete;
    // Declaring the deleted copy constructor suppresses the implicit default one, so it has to be
    // asked for.
    TestMixer() = default;

    // The index of an effect is the order of the calls, starting at 0. Tests use that index for
    // sendTarget and for m_Memory->effects. A wetLevel of -1 means that no parameter drives the
    // wet level.
    void AddEffect(int32_t type, uint32_t group, int32_t wetLevel, int32_t sendTarget = -1)
    {
        EffectConstant& effect = effects[constant.effectCount++];
        effect.type = type;
        effect.groupIndex = group;
        effect.sendTarget = sendTarget;
        effect.wetLevelIndex = wetLevel;
        effect.dryPathIndex = -1;
        if (type >= 1000)
        {
            effect.parameterCount = 1;
            effect.parameterIndices.Set(pluginParameter);
        }
    }
    // Fills in counts and relative offsets and may be called again with the same result. It also
    // rewrites the snapshot sizes, so a test that wants a wrong size must change it after this
    // call.
    const MixerConstant& Link()
    {
        constant.groupCount = 3;
        constant.groups.Set(groups);
        constant.groupIdentifiers.Set(identifiers);
        constant.effects.Set(effects);
        constant.snapshotCount = 2;
        constant.snapshots.Set(snapshots);
        for (int s = 0; s < 2; ++s)
        {
            snapshots[s].valueCount = kParameters;
            snapshots[s].values.Set(values[s]);
        }
        constant.groupNames.Set(groupNames);
        constant.effectNames.Set(effectNames);
        constant.exposedCount = 1;
        constant.exposedIndices.Set(exposed);
        return constant;
    }
};

// The static plug-in registry: "Test Gain" multiplies by its parameter 0.
int32_t MixerGainCreate(AudioEffectState* state)
{
    // The effect's whole state is one float, allocated here and deleted in MixerGainRelease. The
    // set and process callbacks rely on it being there.
    state->effectData = new float(1.0f);
    return 0;
}
int32_t MixerGainRelease(AudioEffectState* state)
{
    delete static_cast<float*>(state->effectData);
    return 0;
}
int32_t MixerGainSet(AudioEffectState* state, int32_t index, float value)
{
    // Any other index is ignored and still reported as success.
    if (index == 0)
        *static_cast<float*>(state->effectData) = value;
    return 0;
}
int32_t MixerGainProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels, int32_t)
{
    // Samples are interleaved, so frames times channels covers the block. The output is written
    // with the same channel count as the input.
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        out[i] = in[i] * *static_cast<float*>(state->effectData);
    return 0;
}
AudioEffectDefinition g_MixerGain = []
{
    // Value initialisation zeroes the callbacks that are not assigned below.
    AudioEffectDefinition definition{};
    std::snprintf(definition.name, sizeof(definition.name), "Test Gain");
    definition.create = &MixerGainCreate;
    definition.release = &MixerGainRelease;
    definition.process = &MixerGainProcess;
    definition.setFloatParameter = &MixerGainSet;
    return definition;
}();
AudioEffectDefinition* g_MixerPlugins[1] = {&g_MixerGain};
uint32_t MixerPluginCount()
{
    return 1;
}
// Hands out the table and returns how many definitions it holds. The plug-in index is ignored, as
// MixerPluginCount reports a single plug-in.
int64_t MixerPluginDefinitions(uint32_t, AudioEffectDefinition*** out)
{
    *out = g_MixerPlugins;
    return 1;
}

// Frames mixed by one system update; the auto-suspend test uses it to turn seconds into updates.
constexpr unsigned kBlock = 256;

class AudioMixerGraphTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        SetAudioPluginRegistry({&MixerPluginCount, &MixerPluginDefinitions});
        StartAudio();
        // Half of the 16-bit full scale, held for 16 blocks of 256 frames and then looped, so the
        // level does not depend on when it is read.
        m_Constant = Sound("constant", std::vector<int16_t>(4096, 16384));
        m_Ramp = Sound("ramp", AudioTestRamp(4096));
        // What one constant voice gives on its own, straight into the output.
        FMOD::Channel* alone = PlayIn(m_Manager->GetFXUseVolGroup(), m_Constant);
        // Measured rather than computed, so any gain the output path adds is already part of the
        // expected levels. The voice is stopped afterwards so that tests begin in silence.
        m_Unit = LastBlockLevel(1);
        alone->stop();
    }
    void TearDown() override
    {
        if (m_Memory != nullptr)
            Release(m_Memory, *m_Memory->constant, System());
        for (FMOD::Sound* sound : {m_Constant, m_Ramp})
            if (sound != nullptr)
                sound->release();
        // The definitions and the registry are not part of the fixture object, so they are cleared
        // here to keep them from reaching the next test.
        ReleaseAudioEffectDefinitions();
        SetAudioPluginRegistry({});
        AudioManagerFixture::TearDown();
    }

    FMOD::System* System() { return m_Manager->GetFMODSystem(); }

    FMOD::Sound* Sound(const char* stem, const std::vector<int16_t>& samples)
    {
        const std::string name = WriteFile(stem, AudioTestWav16(samples, 1, 48000));
        FMOD::Sound* sound = nullptr;
        // Looping keeps a voice playing until it is stopped, however many blocks a test mixes. The
        // caller owns the returned sound.
        EXPECT_EQ(System()->createSound(name.c_str(), FMOD_LOOP_NORMAL | FMOD_2D, nullptr, &sound), FMOD_OK);
        return sound;
    }

    FMOD::Channel* PlayIn(FMOD::ChannelGroup* group, FMOD::Sound* sound)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused, so the channel is in its target group before the first sample is mixed;
        // otherwise the start could be heard through another group.
        EXPECT_EQ(System()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        channel->setChannelGroup(group);
        channel->setPaused(false);
        return channel;
    }

    std::vector<float> Blocks(int count)
    {
        // Old samples are dropped first, so the result holds just the blocks mixed by this call,
        // as interleaved stereo.
        FMODKit::ClearCapturedSamples(System());
        for (int i = 0; i < count; ++i)
            System()->update();
        return FMODKit::CapturedSamples(System());
    }
    // The left sample of the last frame after count blocks.
    float LastBlockLevel(int count)
    {
        const std::vector<float> samples = Blocks(count);
        // With nothing captured it returns -1, which no expected level equals, so an empty capture
        // fails the test.
        return samples.size() >= 2 ? samples[samples.size() - 2] : -1.0f;
    }

    void Build(TestMixer& mixer, bool autoSuspend = false)
    {
        m_Memory = Create(mixer.Link(), System(), 0, autoSuspend);
        ASSERT_NE(m_Memory, nullptr);
        // The master feeds the same group in which m_Unit was measured, which makes levels from
        // the mixer comparable with it.
        RouteMaster(*m_Memory, m_Manager->GetFXUseVolGroup());
    }
    FMOD::ChannelGroup* Group(uint32_t index) { return m_Memory->groups[index]; }
    // Passes a suspend threshold of 0; the auto-suspend test calls Update itself to give a real
    // one.
    void Step(float seconds) { Update(*m_Memory->constant, *m_Memory, System(), seconds, 0.0f); }
    // Only selects the target and starts the transition. Nothing is heard until a later Step
    // advances the parameters and applies them.
    void SwitchSnapshot(int32_t snapshot, float seconds)
    {
        m_Memory->snapshot = snapshot;
        m_Memory->parameters.BeginTransition(seconds);
    }
    bool Bypassed(size_t effect)
    {
        bool bypass = false;
        m_Memory->effects[effect].dsp->getBypass(&bypass);
        return bypass;
    }

    FMOD::Sound* m_Constant = nullptr;
    FMOD::Sound* m_Ramp = nullptr;
    float m_Unit = 0.0f;
    Memory* m_Memory = nullptr;
};

TEST_F(AudioMixerGraphTest, GroupVolumeInDecibelsIsHeardThroughTheFader)
{
    ASSERT_GT(m_Unit, 0.1f);
    TestMixer mixer;
    // Set before Build, so the level applies from creation without a Step. The gain is 10^(-6/20)
    // = 0.5012.
    mixer.values[0][kVolumeA] = -6.0f;
    Build(mixer);
    PlayIn(Group(1), m_Constant);
    // Two blocks are mixed and the end of the second is read, which leaves the fader, whose gain
    // ramps over a block, time to arrive.
    EXPECT_NEAR(LastBlockLevel(2), m_Unit * 0.5012f, 1e-3f);

    // Exposed overrides replace the snapshot value; negative infinity is "not set".
    const std::pair<float, float> levels[] = {{-80.0f, 0.0f}, {0.0f, 1.0f}, {-20.0f, 0.1f}, {-200.0f, 0.0f}};
    for (const auto& [decibels, gain] : levels)
    {
        // Override 0 belongs to the first exposed index, which is kVolumeA. It takes effect at the
        // next Step.
        m_Memory->exposedOverrides[0] = decibels;
        Step(0.02f);
        EXPECT_NEAR(LastBlockLevel(2), m_Unit * gain, 1e-3f) << decibels;
    }
    m_Memory->exposedOverrides[0] = -std::numeric_limits<float>::infinity();
    Step(0.02f);
    EXPECT_NEAR(LastBlockLevel(2), m_Unit * 0.5012f, 1e-3f);
}

TEST_F(AudioMixerGraphTest, SnapshotTransitionsBlendOverTimeAndDurationZeroJumpsAtTheFirstUpdate)
{
    TestMixer mixer;
    mixer.values[0][kVolumeA] = -80.0f;
    mixer.values[1][kVolumeA] = -6.0f;
    Build(mixer);
    PlayIn(Group(1), m_Constant);
    // Compared exactly: -80 dB must give true silence and not a gain of 0.0001.
    EXPECT_EQ(LastBlockLevel(2), 0.0f);

    SwitchSnapshot(1, 0.0f);
    // Even a jump needs one update to be applied, though no time has to pass in it.
    Step(0.0f);
    EXPECT_NEAR(LastBlockLevel(2), m_Unit * 0.5012f, 1e-3f);

    // Back to -80 dB over 2 s, linearly in decibels: -43 dB halfway.
    SwitchSnapshot(0, 2.0f);
    Step(1.0f);
    EXPECT_NEAR(m_Memory->parameters.result[kVolumeA], -43.0f, 1e-4f);
    // The gain at -43 dB is about 0.0071, so the tolerance is tighter here than for the louder
    // levels.
    EXPECT_NEAR(LastBlockLevel(2), m_Unit * std::pow(10.0f, -43.0f / 20.0f), 1e-4f);
}

TEST_F(AudioMixerGraphTest, SendFeedsItsReceiveAndIsBypassedAtGainZeroWhileADuckVolumeIsNot)
{
    TestMixer mixer;
    // The receive comes first and so has index 0, the target given to the send. B has no voice of
    // its own: all it outputs is what the send delivers.
    mixer.AddEffect(kEffectReceive, 2, -1);
    mixer.AddEffect(kEffectSend, 1, kSendLevel, 0);
    mixer.AddEffect(kEffectDuckVolume, 2, kEffectLevel);
    mixer.AddEffect(FMOD_DSP_TYPE_LOWPASS, 2, kEffectLevel);
    // Snapshot 1 takes the send and both wet levels to -80 dB, which is gain 0, so one switch
    // exercises the bypass rule for three kinds of effect.
    mixer.values[1][kSendLevel] = -80.0f;
    mixer.values[1][kEffectLevel] = -80.0f;
    Build(mixer);
    // Sets the duck volume so that it leaves the level alone: nothing on its side-chain.
    PlayIn(Group(1), m_Constant);
    Blocks(2);
    EXPECT_NEAR(LastBlockLevel(1), 2.0f * m_Unit, 1e-3f); // A direct plus B's receive
    EXPECT_FALSE(Bypassed(1));

    SwitchSnapshot(1, 0.0f);
    Step(0.02f);
    EXPECT_TRUE(Bypassed(1));  // send at gain 0
    EXPECT_FALSE(Bypassed(2)); // duck volume at gain 0
    EXPECT_TRUE(Bypassed(3));  // a unit type at gain 0
    Blocks(1);
    // The send has stopped, so A's direct signal is all that remains.
    EXPECT_NEAR(LastBlockLevel(1), m_Unit, 1e-3f);
}

TEST_F(AudioMixerGraphTest, WetLevelSplitsBetweenTheEffectAndADryPathThatRunsItsInputOnce)
{
    // Reference: the ramp straight into the output.
    FMOD::Channel* alone = PlayIn(m_Manager->GetFXUseVolGroup(), m_Ramp);
    const std::vector<float> reference = Blocks(2);
    alone->stop();

    TestMixer mixer;
    mixer.AddEffect(FMOD_DSP_TYPE_LOWPASS, 1, kEffectLevel);
    mixer.values[0][kEffectLevel] = -6.0f;
    Build(mixer);
    float wet = 0.0f, dry = 0.0f;
    // An ASSERT, since the connection is dereferenced just below.
    ASSERT_NE(m_Memory->effects[0].dryConnection, nullptr);
    m_Memory->effects[0].wetConnection->getMix(&wet);
    m_Memory->effects[0].dryConnection->getMix(&dry);
    // The mix weights are 0.5012 wet and 0.4988 dry, and together they keep the level at 1.
    EXPECT_NEAR(wet, 0.5012f, 1e-3f);
    EXPECT_NEAR(dry, 1.0f - wet, 1e-6f);

    // The unit type passes its input on, so wet plus dry is the ramp itself,
    // advancing one frame per frame although two units read the group.
    PlayIn(Group(1), m_Ramp);
    // Were the group's input pulled once per reading unit, the ramp would run ahead of the
    // reference and the samples would differ.
    const std::vector<float> mixed = Blocks(2);
    ASSERT_EQ(mixed.size(), reference.size());
    // The odd stride alternates between left and right samples while keeping the number of checks
    // low.
    for (size_t i = 0; i < mixed.size(); i += 97)
        ASSERT_NEAR(mixed[i], reference[i], 1e-5f) << i;
}

TEST_F(AudioMixerGraphTest, PluginEffectsAreFoundByNameAndTakeTheirParameters)
{
    TestMixer mixer;
    mixer.AddEffect(1000, 1, -1); // "Test Gain"
    mixer.values[0][kPluginGain] = 0.25f;
    {
        // This second mixer has its own memory, which TearDown does not know, so the block
        // releases it before it ends.
        TestMixer missing;
        missing.AddEffect(1001, 1, -1); // "Nope"
        ScopedLogCapture log;
        Memory* memory = Create(missing.Link(), System(), 0, false);
        ASSERT_NE(memory, nullptr);
        // An unknown plug-in does not stop the mixer from being created; its effect just has no
        // DSP, and two messages are logged.
        EXPECT_EQ(memory->effects[0].dsp, nullptr);
        EXPECT_TRUE(log.Contains("Audio effect Nope could not be found. Check that the project contains the correct "
                                 "native audio plugin libraries and that the importer settings are set up correctly."));
        EXPECT_TRUE(log.Contains("AudioMixer: Instantiation of DSP effect of type 1001 failed. The target platform "
                                 "does not seem to support it.\n"));
        Release(memory, missing.constant, System());
    }
    Build(mixer);
    PlayIn(Group(1), m_Constant);
    EXPECT_NEAR(LastBlockLevel(2), 0.25f * m_Unit, 1e-4f);
}

TEST_F(AudioMixerGraphTest, MutedGroupsHandOutTheMuteGroupAndMarkTheirPluginStates)
{
    TestMixer mixer;
    mixer.AddEffect(1000, 1, -1);
    Build(mixer);
    EXPECT_EQ(FindGroup(mixer.constant, {{3, 0, 0, 0}}), 2);
    // An identifier that no group carries yields null rather than the master.
    EXPECT_EQ(GetGroupChannelGroup(mixer.constant, *m_Memory, {{9, 9, 9, 9}}), nullptr);
    EXPECT_EQ(GetGroupChannelGroup(mixer.constant, *m_Memory, {{2, 0, 0, 0}}), Group(1));
    // Muting swaps the group handed out for this identifier: callers now get the shared mute group
    // until the group is unmuted.
    SetGroupMuted(mixer.constant, *m_Memory, 1, true);
    EXPECT_EQ(GetGroupChannelGroup(mixer.constant, *m_Memory, {{2, 0, 0, 0}}), m_Memory->muteGroup);
    void* state = nullptr;
    // The DSP's user data is the plug-in's AudioEffectState, so the flag is checked where the
    // plug-in itself would read it.
    m_Memory->effects[0].dsp->getUserData(&state);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(static_cast<AudioEffectState*>(state)->flags & kAudioEffectStateMuted, 0u);
    SetGroupMuted(mixer.constant, *m_Memory, 1, false);
    EXPECT_EQ(static_cast<AudioEffectState*>(state)->flags & kAudioEffectStateMuted, 0u);
}

TEST_F(AudioMixerGraphTest, IdleMixerSuspendsAfterOneSecondBelowTheThresholdAndWakesForAChannel)
{
    TestMixer mixer;
    Build(mixer, true);
    FMOD::DSP* head = nullptr;
    Group(0)->getDSPHead(&head);
    const auto active = [&]
    {
        bool value = false;
        head->getActive(&value);
        return value;
    };
    EXPECT_FALSE(active()); // nothing plays at creation

    // The first update wakes the head, the next (still playing) re-arms one
    // second of grace.
    FMOD::Channel* channel = PlayIn(Group(2), m_Constant);
    Update(mixer.constant, *m_Memory, System(), 0.02f, 1e-3f);
    EXPECT_TRUE(active());
    // Lets the signal reach the master meter, so the next update finds a level above the threshold
    // and sets the countdown to 48000 frames.
    Blocks(4);
    Update(mixer.constant, *m_Memory, System(), 0.02f, 1e-3f);
    EXPECT_EQ(m_Memory->meters[0].countdown, 48000);
    channel->stop();

    // One second of frames must pass through the master meter first.
    const int blocksPerSecond = 48000 / kBlock; // 187, with 128 frames left
    // 187 blocks are 47872 frames, 128 short of the countdown, so the mixer must still be active.
    // One more block makes 48128 and suspends it.
    Blocks(blocksPerSecond);
    Update(mixer.constant, *m_Memory, System(), 0.02f, 1e-3f);
    EXPECT_TRUE(active());
    Blocks(1);
    Update(mixer.constant, *m_Memory, System(), 0.02f, 1e-3f);
    EXPECT_FALSE(active());
    // -1 is the countdown's resting value when none is running.
    EXPECT_EQ(m_Memory->meters[0].countdown, -1);
}

TEST_F(AudioMixerGraphTest, InconsistentMixerDataIsRefused)
{
    struct Fault
    {
        const char* what;
        void (*apply)(TestMixer&);
    };
    // Every entry breaks one thing in an otherwise valid mixer, such as effect group 3 where the
    // groups run from 0 to 2, or a snapshot of 2 values where 6 are needed.
    const Fault faults[] = {
        {"parent after child", [](TestMixer& m) { m.groups[1].parentIndex = 2; }},
        {"volume index", [](TestMixer& m) { m.groups[2].volumeIndex = kParameters; }},
        {"effect group", [](TestMixer& m) { m.AddEffect(kEffectReceive, 3, -1); }},
        {"send target", [](TestMixer& m) { m.AddEffect(kEffectSend, 1, -1, 4); }},
        {"exposed index", [](TestMixer& m) { m.exposed[0] = 99; }},
        {"snapshot size", [](TestMixer& m) { m.snapshots[1].valueCount = 2; }},
    };
    for (const Fault& fault : faults)
    {
        TestMixer mixer;
        // Linked before the fault is applied, because Link would restore the snapshot size. Create
        // is then given the constant directly.
        mixer.Link();
        fault.apply(mixer);
        ScopedLogCapture log;
        EXPECT_EQ(Create(mixer.constant, System(), 0, false), nullptr) << fault.what;
        const std::vector<std::string> errors = log.Errors();
        // Creation stops at the first inconsistency, so each fault logs a single message.
        ASSERT_EQ(errors.size(), 1u) << fault.what;
        EXPECT_EQ(errors[0].rfind("AudioMixer: the mixer data is inconsistent", 0), 0u) << errors[0];
    }
}
TEST(AudioMixerEffectProcessTest, DuckVolumeFollowsItsSideChainThroughTheKnee)
{
    constexpr uint32_t kFrames = 48000;
    const std::vector<float> in(kFrames, 0.2f), loud(kFrames, 0.5f), quiet(kFrames, 0.0f);
    std::vector<float> out(kFrames, 0.0f);
    // A silent side-chain leaves the input alone (make-up gain 0 dB).
    DuckVolumeData data;
    // The data object carries the detector state and gain from call to call. Starting with silence
    // checks the idle case before anything has raised the level.
    ProcessDuckVolume(data, in.data(), quiet.data(), out.data(), kFrames, 1, 48000);
    EXPECT_FLOAT_EQ(out.back(), 0.2f);
    // A side-chain power of 0.25 at threshold -10 dB sits inside the 10 dB
    // knee: A = 10 log10(2.5) + 10, gain 10^(A^2 (1/2 - 1) 0.5 0.025 / 10).
    ProcessDuckVolume(data, in.data(), loud.data(), out.data(), kFrames, 1, 48000);
    // The threshold is a power of 0.1, so the ratio is 2.5 and A is 13.98. The gain comes to about
    // 0.755 and the output to about 0.151.
    const float above = 10.0f * std::log10(2.5f) + 10.0f;
    const float gain = std::pow(10.0f, above * above * -0.25f * 0.025f / 10.0f);
    EXPECT_NEAR(out.back(), 0.2f * gain, 1e-4f);
    EXPECT_NEAR(data.gain, gain, 1e-4f);
    // Without a side-chain buffer the input detects its own level.
    ProcessDuckVolume(data, loud.data(), nullptr, out.data(), kFrames, 1, 48000);
    // The input of 0.5 has the same power of 0.25 as the side-chain before, so the same gain
    // applies.
    EXPECT_NEAR(out.back(), 0.5f * gain, 1e-4f);
}

TEST(AudioMixerEffectProcessTest, FaderRampsOverTheBlockAndTheMeterHoldsItsPeaks)
{
    FaderMeterRecord record;
    record.Configure(48000);
    // Two seconds at 48000 frames per second.
    EXPECT_EQ(record.holdTime, 96000);
    record.flags = kFaderActive | kFaderMetering;
    record.targetGain = 0.5f;
    const std::vector<float> in(2 * 100, 0.8f); // 100 stereo frames
    std::vector<float> out(in.size(), 0.0f);
    record.Process(in.data(), out.data(), 100, 2);
    // The gain goes from 1 to 0.5 in 100 steps of 0.005, and a step is taken before its frame is
    // scaled: frame 0 gets 0.995, and frame 99, whose left sample is out[198], gets 0.5.
    EXPECT_FLOAT_EQ(out[0], 0.8f * (1.0f - 0.005f));
    EXPECT_NEAR(out[198], 0.8f * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(record.currentGain, 0.5f);
    // The first frame is the loudest: the held peak keeps it, the peak
    // follows the falling frames by its release.
    const float first = 0.8f * (1.0f - 0.005f);
    EXPECT_FLOAT_EQ(record.maxHeldPeak, first);
    // The peak is set by frame 0 and released once for each of the 99 frames that follow.
    EXPECT_NEAR(record.maxPeak, first * std::pow(record.peakRelease, 99.0f), 1e-6f);
    // Silence afterwards: the peak decays, the held peak waits out its hold time.
    const std::vector<float> silence(2 * 100, 0.0f);
    record.targetGain = 1.0f;
    record.Process(silence.data(), out.data(), 100, 2);
    // Another 100 silent frames bring the releases to 199. The hold time of 96000 frames has
    // hardly begun, so the held peak is unchanged.
    EXPECT_NEAR(record.maxPeak, first * std::pow(record.peakRelease, 199.0f), 1e-6f);
    EXPECT_FLOAT_EQ(record.maxHeldPeak, first);
    EXPECT_EQ(out[0], 0.0f);
}
} // namespace
