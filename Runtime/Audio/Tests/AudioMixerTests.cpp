// Mixer assets, routing sources through their groups, and reverb zones, on
// the kit's offline output at 48 kHz: every level is read from the mixed
// samples.
#include "Runtime/Audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/ReverbZoneComponent.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_RegisterMixerGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_RegisterMixerAudio(&RegisterAudioClasses);

constexpr int kMixerRate = 48000;

// The same number gives the same ID and different numbers give different ones, so a group asset
// can be matched to its entry in the mixer data.
GUID MixerTestID(uint32_t n)
{
    GUID id;
    id.data[0] = 0x4d495800u + n;
    id.data[3] = n;
    return id;
}

// Builds clips, mixers, group assets and sources by hand and destroys them itself. A test calls
// Start first, then creates its objects, plays, runs updates and reads the level from the captured
// output.
class AudioMixerTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        AudioManagerFixture::SetUp();
    }
    void TearDown() override
    {
        // Game objects go first because their sources refer to the clips and groups in m_Assets.
        // Both lists are walked backwards, so a later object goes before the earlier one it may
        // point to, and the sound system closes last.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyTransformObject(*it);
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DestroyObject(*it);
        AudioManagerFixture::TearDown();
    }

    void Start()
    {
        StartAudio();
        // Dropping what was captured during the start makes the first captured frame the first one
        // the test itself mixes.
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    }

    // A loaded mono clip of the given 16-bit samples.
    AudioClip* Clip(const std::vector<int16_t>& samples, const char* stem)
    {
        const std::vector<uint8_t> wav = AudioTestWav16(samples, 1, kMixerRate);
        auto* clip = NewTestObject<AudioClip>();
        m_Assets.push_back(clip);
        clip->m_Resource.m_Source = WriteFile(stem, wav).c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kMixerRate;
        clip->m_Length = static_cast<float>(samples.size()) / kMixerRate;
        clip->m_LoadType = 0;
        // OnLoaded comes after the fields are filled in, since they describe the file it has to
        // open.
        clip->OnLoaded(0);
        return clip;
    }
    AudioClip* ConstantClip(int16_t value, const char* stem)
    {
        // One second of a single value. A 16-bit sample is heard as value / 32768, so 8192 plays
        // at 0.25.
        return Clip(std::vector<int16_t>(kMixerRate, value), stem);
    }

    AudioMixer* Mixer(const char* name, std::vector<AudioMixerGroupData> groups)
    {
        auto* mixer = NewTestObject<AudioMixer>();
        m_Assets.push_back(mixer);
        mixer->SetName(name);
        mixer->m_Groups = std::move(groups);
        mixer->m_EnableSuspend = false;
        mixer->OnLoaded(0);
        return mixer;
    }
    // The index is the position in the mixer's m_Groups, not the number passed to GroupData. It
    // must be in range, as it is used unchecked. Two calls with one index give two assets for the
    // same group.
    AudioMixerGroup* Group(AudioMixer* mixer, uint32_t index)
    {
        auto* group = NewTestObject<AudioMixerGroup>();
        m_Assets.push_back(group);
        group->m_AudioMixer = mixer;
        group->m_GroupID = mixer->m_Groups[index].m_GroupID;
        return group;
    }

    // An enabled 2D source that does not play on awake.
    AudioSource& Source(AudioClip* clip, AudioMixerGroup* output)
    {
        GameObject* gameObject = NewTransformObject("source");
        m_GameObjects.push_back(gameObject);
        auto* source = NewTestObject<AudioSource>();
        source->m_PlayOnAwake = false;
        source->m_audioClip = clip;
        // The output is held as an instance ID, with 0 for no group, so the source does not keep
        // the group asset alive.
        source->OutputAudioMixerGroup.instanceID = output != nullptr ? output->GetInstanceID() : 0;
        // Play on awake is switched off before the component is added, so that becoming active
        // does not start the clip ahead of the test's own Play.
        gameObject->AddComponentInternal(source);
        source->OnLoaded(0);
        return *source;
    }

    void Updates(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Update();
    }
    std::vector<float> Captured() const { return FMODKit::CapturedSamples(m_Manager->GetFMODSystem()); }
    // The left channel of the last mixed frame.
    float LastLeft() const
    {
        // Samples are interleaved left and right, which puts the last left one two from the end.
        // With nothing captured the answer is -1, which cannot be mistaken for silence at 0.
        const std::vector<float> out = Captured();
        return out.size() >= 2 ? out[out.size() - 2] : -1.0f;
    }

    // Owned by the fixture. A test that destroys one of these itself must also take it out of the
    // list, or TearDown destroys it again.
    std::vector<Object*> m_Assets;
    std::vector<GameObject*> m_GameObjects;
};

// The parent is an index into the same group list, and -1 marks the root.
AudioMixerGroupData GroupData(const char* name, uint32_t id, int32_t parent, bool mute = false, bool solo = false)
{
    AudioMixerGroupData group;
    group.m_Name = name;
    group.m_GroupID = MixerTestID(id);
    group.m_Parent = parent;
    group.m_Mute = mute;
    group.m_Solo = solo;
    return group;
}

// ---- Mute and solo ----------------------------------------------------------------

// Master > Music > Drums, and Master > Effects. Drums, Music and Effects each
// play a constant of their own (1/8, 1/4, 1/2), so the mixed level names
// exactly which of them are heard.
struct MuteSoloCase
{
    const char* name;
    // Both flag arrays follow the order of the group list: Master, Music, Drums, Effects.
    bool mute[4];
    bool solo[4];
    float heard;
};
// An empty pair of braces leaves all four flags false. Expected levels are sums of the audible
// constants: soloing Music keeps Music and Drums, 0.25 + 0.125 = 0.375, and soloing Drums and
// Effects leaves 0.125 + 0.5 = 0.625.
const MuteSoloCase kMuteSoloCases[] = {
    {"NothingMuted", {}, {}, 0.875f},
    {"MutedMiddleSilencesItsChild", {false, true, false, false}, {}, 0.5f},
    {"MutedLeafOnly", {false, false, true, false}, {}, 0.75f},
    {"MutedMasterSilencesAll", {true, false, false, false}, {}, 0.0f},
    {"SoloLeaf", {}, {false, false, true, false}, 0.125f},
    {"SoloMiddleKeepsItsChild", {}, {false, true, false, false}, 0.375f},
    {"SoloMasterKeepsAll", {}, {true, false, false, false}, 0.875f},
    {"SoloOutweighsMuteOfTheSameGroup", {false, false, false, true}, {false, false, false, true}, 0.5f},
    {"SoloIgnoresMuteOfAnAncestor", {false, true, false, false}, {false, false, true, false}, 0.125f},
    {"TwoSolos", {}, {false, false, true, true}, 0.625f},
};

class AudioMixerMuteSoloTest : public AudioMixerTest, public testing::WithParamInterface<MuteSoloCase>
{
};

TEST_P(AudioMixerMuteSoloTest, RendersOnlyTheGroupsTheRuleLeavesAudible)
{
    const MuteSoloCase& c = GetParam();
    Start();
    std::vector<AudioMixerGroupData> groups = {GroupData("Master", 1, -1), GroupData("Music", 2, 0),
                                               GroupData("Drums", 3, 1), GroupData("Effects", 4, 0)};
    // The flags are set before the mixer is built from this list, so the case tests the state the
    // graph starts with and not a later change.
    for (int g = 0; g < 4; ++g)
    {
        groups[static_cast<size_t>(g)].m_Mute = c.mute[g];
        groups[static_cast<size_t>(g)].m_Solo = c.solo[g];
    }
    AudioMixer* mixer = Mixer("Tree", groups);
    // The constants are distinct powers of two, so no two sets of audible groups share a sum and
    // the sums are exact in float.
    AudioSource& music = Source(ConstantClip(8192, "music"), Group(mixer, 1));
    AudioSource& drums = Source(ConstantClip(4096, "drums"), Group(mixer, 2));
    AudioSource& effects = Source(ConstantClip(16384, "effects"), Group(mixer, 3));
    music.Play(0.0);
    drums.Play(0.0);
    effects.Play(0.0);
    Updates(4);
    EXPECT_FLOAT_EQ(LastLeft(), c.heard);
}

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Audio, AudioMixerMuteSoloTest, testing::ValuesIn(kMuteSoloCases),
                         [](const testing::TestParamInfo<MuteSoloCase>& param) { return param.param.name; });

// ---- Pitch ----------------------------------------------------------------------

struct GroupPitchCase
{
    const char* name;
    float masterPitch;
    float groupPitch;
    float rate; // source frames per output frame
};
// Pitches multiply down the tree: a master at 2 and a group at 1.5 give 3 source frames per output
// frame.
const GroupPitchCase kGroupPitchCases[] = {
    {"GroupAtTwice", 1.0f, 2.0f, 2.0f},
    {"AncestorPitchMultiplies", 2.0f, 1.5f, 3.0f},
    {"Unchanged", 1.0f, 1.0f, 1.0f},
};

class AudioMixerPitchTest : public AudioMixerTest, public testing::WithParamInterface<GroupPitchCase>
{
};

// A ramp clip (each frame one step above the last) read through the group:
// consecutive output frames are `rate` steps apart.
TEST_P(AudioMixerPitchTest, SourceUnderTheGroupPlaysAtTheGroupsRate)
{
    const GroupPitchCase& c = GetParam();
    Start();
    std::vector<AudioMixerGroupData> groups = {GroupData("Master", 1, -1), GroupData("Music", 2, 0)};
    groups[0].m_Pitch = c.masterPitch;
    groups[1].m_Pitch = c.groupPitch;
    AudioMixer* mixer = Mixer("Pitch", groups);
    // At the highest rate of 3 the 8192 frames last about 2730 output frames, which bounds how
    // much output can be compared before the ramp runs out.
    AudioSource& source = Source(Clip(AudioTestRamp(8192), "ramp"), Group(mixer, 1));
    source.Play(0.0);
    Updates(3);
    const std::vector<float> out = Captured();
    // At least 600 stereo frames are needed, which also keeps last - 100 below from wrapping under
    // zero.
    ASSERT_GE(out.size(), 2u * 600u);
    const size_t last = out.size() / 2 - 1;
    // Only the final 100 steps are compared. The highest index read is last + 0, as frame stops
    // one short of it. Multiplying by 32768 turns the difference back into 16-bit steps, one for
    // each source frame advanced.
    for (size_t frame = last - 100; frame < last; ++frame)
        ASSERT_NEAR((out[2 * (frame + 1)] - out[2 * frame]) * 32768.0f, c.rate, 1e-3f) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioMixerPitchTest, testing::ValuesIn(kGroupPitchCases),
                         [](const testing::TestParamInfo<GroupPitchCase>& param) { return param.param.name; });

// ---- Output routing -------------------------------------------------------------

TEST_F(AudioMixerTest, OutputGroupThatDoesNotResolveLogsAndRoutesToTheDevice)
{
    Start();
    AudioMixer* mixer = Mixer("Game Mixer", {GroupData("Master", 1, -1), GroupData("Effects", 2, 0)});
    AudioMixerGroup* gone = Group(mixer, 1);
    // The ID is taken while the group still exists. Destroying the group next leaves an output
    // that is set but resolves to nothing, which is a different case from an output of 0.
    mixer->m_OutputGroup.instanceID = gone->GetInstanceID();
    DestroyObject(gone);
    // TearDown would otherwise destroy the group a second time.
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), gone));
    // A fresh asset for the same group index, so the source's own route is valid and only the
    // mixer's output is broken.
    AudioSource& source = Source(ConstantClip(8192, "effects"), Group(mixer, 1));

    // Capturing starts after the setup, so the single error expected covers the play and all three
    // updates: the message is not repeated each frame.
    ScopedLogCapture log;
    source.Play(0.0);
    Updates(3);
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(
        log.Contains("Invalid AudioMixerGroup output for mixer: Game Mixer, routing directly to device output."));
    EXPECT_FLOAT_EQ(LastLeft(), 0.25f);
    // The first runtime group is the master. Its parent shows where the fallback attached it: the
    // manager's own effects group, not the one that was asked for.
    FMOD::ChannelGroup* master = mixer->GetRuntime()->groups[0];
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(master->getParentGroup(&parent), FMOD_OK);
    EXPECT_EQ(parent, m_Manager->GetFXUseVolGroup());
}

// A mixer whose master feeds another mixer's group follows that group: the
// group muted there silences it.
TEST_F(AudioMixerTest, OutputGroupOfAnotherMixerCarriesItsMasterIntoThatGroup)
{
    Start();
    AudioMixer* outer =
        Mixer("Outer", {GroupData("Master", 10, -1), GroupData("Open", 11, 0), GroupData("Closed", 12, 0, true)});
    struct Route
    {
        // Index into the outer mixer's groups: 1 is Open and 2 is Closed, which is muted.
        uint32_t outerGroup;
        float heard;
    };
    for (const Route& route : {Route{1, 0.25f}, Route{2, 0.0f}})
    {
        AudioMixer* inner = Mixer("Inner", {GroupData("Master", 1, -1), GroupData("Music", 2, 0)});
        // The inner master is attached below the chosen outer group, so the signal passes through
        // Music, the inner master, the outer group and then the outer master.
        inner->m_OutputGroup.instanceID = Group(outer, route.outerGroup)->GetInstanceID();
        AudioSource& source = Source(ConstantClip(8192, "inner"), Group(inner, 1));
        ScopedLogCapture log;
        source.Play(0.0);
        Updates(3);
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_FLOAT_EQ(LastLeft(), route.heard) << "outer group " << route.outerGroup;
        // The second pass expects silence on the same output, so the first source must be stopped
        // and its graph released before another inner mixer is built.
        source.Stop(true);
        inner->ReleaseRuntime();
    }
}

// ---- Bad mixer data -------------------------------------------------------------

TEST_F(AudioMixerTest, MixerWhoseGroupsDoNotFitLogsOnceAndItsSourcesPlayToTheDevice)
{
    Start();
    // The second group names itself as its parent.
    AudioMixer* mixer = Mixer("Broken", {GroupData("Master", 1, -1), GroupData("Loop", 2, 1)});
    // The index into the group list is valid even though the parent loop keeps the graph from
    // being built, so the source really does ask for the broken mixer.
    AudioSource& source = Source(ConstantClip(8192, "broken"), Group(mixer, 1));
    ScopedLogCapture log;
    source.Play(0.0);
    Updates(5);
    EXPECT_EQ(mixer->GetRuntime(), nullptr);
    // One error comes from the failed build and one from the source that wanted to use it. Neither
    // repeats over the five updates, so a broken asset does not flood the log.
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_NE(log.Errors()[0].find("mixer 'Broken'"), std::string::npos) << log.Errors()[0];
    EXPECT_EQ(log.Errors()[1], "Mixer is not initialized");
    EXPECT_FLOAT_EQ(LastLeft(), 0.25f);
}

// ---- Restart --------------------------------------------------------------------

TEST_F(AudioMixerTest, RestartBuildsTheGraphAgainAndTheSourceIsRoutedThroughIt)
{
    Start();
    std::vector<AudioMixerGroupData> groups = {GroupData("Master", 1, -1), GroupData("Music", 2, 0)};
    groups[1].m_Volume = -6.0f;
    AudioMixer* mixer = Mixer("Restarted", groups);
    AudioSource& source = Source(ConstantClip(16384, "restart"), Group(mixer, 1));
    source.Play(0.0);
    Updates(3);
    const float before = LastLeft();
    EXPECT_NEAR(before, 0.5f * AudioMixerRuntime::DecibelToGain(-6.0f), 1e-3f);
    // A changed sample rate makes OnLoaded restart the sound system, which takes the mixer's graph
    // with it. The next play has to build it again.
    m_Manager->m_SampleRate = 44100;
    m_Manager->OnLoaded(0);
    EXPECT_EQ(mixer->GetRuntime(), nullptr);
    source.Play(0.0);
    Updates(3);
    EXPECT_NE(mixer->GetRuntime(), nullptr);
    // The clip is still at 48 kHz while the output now runs at 44.1 kHz. A constant signal
    // survives resampling unchanged, so the levels, about 0.25, can be compared.
    EXPECT_NEAR(LastLeft(), before, 1e-3f);
}

// ---- Reverb zones ---------------------------------------------------------------

TEST_F(AudioMixerTest, ReverbZoneHoldsAReverbWhileEnabledAndAgainAfterARestart)
{
    Start();
    FMOD::System* system = m_Manager->GetFMODSystem();
    GameObject* gameObject = NewTransformObject("zone");
    m_GameObjects.push_back(gameObject);
    gameObject->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    auto* zone = NewTestObject<ReverbZoneComponent>();
    zone->m_MinDistance = 4.0f;
    zone->m_MaxDistance = 9.0f;
    zone->m_ReverbPreset = 9;
    // Adding the component to the game object is enough to create the reverb, so its distances and
    // preset have to be set before this line.
    gameObject->AddComponentInternal(zone);
    EXPECT_EQ(FMODKit::LiveReverbCount(system), 1);
    ASSERT_NE(zone->GetReverb(), nullptr);
    FMOD_VECTOR position{};
    float minDistance = 0.0f, maxDistance = 0.0f;
    ASSERT_EQ(zone->GetReverb()->get3DAttributes(&position, &minDistance, &maxDistance), FMOD_OK);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(minDistance, 4.0f);
    EXPECT_EQ(maxDistance, 9.0f);
    FMOD_REVERB_PROPERTIES properties{};
    ASSERT_EQ(zone->GetReverb()->getProperties(&properties), FMOD_OK);
    EXPECT_EQ(properties.Environment, 9);
    bool active = false;
    ASSERT_EQ(zone->GetReverb()->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);

    // It follows the zone each frame.
    gameObject->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Updates(1);
    ASSERT_EQ(zone->GetReverb()->get3DAttributes(&position, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(position.x, 5.0f);

    // Disabling releases the reverb at once, without waiting for an update, and enabling makes a
    // new one. The live count shows that none is left behind.
    zone->SetEnabled(false);
    EXPECT_EQ(zone->GetReverb(), nullptr);
    EXPECT_EQ(FMODKit::LiveReverbCount(system), 0);
    zone->SetEnabled(true);
    EXPECT_EQ(FMODKit::LiveReverbCount(system), 1);

    m_Manager->m_SampleRate = 44100;
    m_Manager->OnLoaded(0);
    // The system is fetched again because the pointer taken at the top belongs to the sound system
    // that the restart closed.
    EXPECT_EQ(FMODKit::LiveReverbCount(m_Manager->GetFMODSystem()), 1);
    EXPECT_NE(zone->GetReverb(), nullptr);
}

// A preset past the table takes the zone's own values.
TEST_F(AudioMixerTest, ReverbZoneBeyondThePresetTableUsesItsOwnValues)
{
    // The zone has no game object and no sound system is started: BuildProperties works from the
    // component's fields alone. It is therefore owned through m_Assets.
    auto* zone = NewTestObject<ReverbZoneComponent>();
    m_Assets.push_back(zone);
    zone->m_ReverbPreset = 1;
    const FMOD_REVERB_PROPERTIES preset = zone->BuildProperties();
    // The count is the first index past the table, so this is the smallest preset that falls back
    // to the zone's own fields.
    zone->m_ReverbPreset = ReverbZoneComponent::kPresetCount;
    zone->m_Room = -321;
    zone->m_DecayTime = 7.5f;
    const FMOD_REVERB_PROPERTIES own = zone->BuildProperties();
    EXPECT_EQ(own.Room, -321);
    EXPECT_EQ(own.DecayTime, 7.5f);
    EXPECT_NE(preset.Room, own.Room);
}
} // namespace
