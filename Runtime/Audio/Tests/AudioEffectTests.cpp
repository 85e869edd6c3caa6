// Effect definitions as kit units: the plug-in registry refresh, description
// copies, the state an instance sees and the bridges' forwarding rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioEffect.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

namespace
{
// Constructed during static initialisation, so the registration is handed over before the tests
// run.
const TestClassRegistration s_RegisterAudioManager([] { AudioManager::RegisterClass(); });

// The static plug-in registry these tests install: one plug-in whose offered
// definitions the test chooses.
std::vector<AudioEffectDefinition*> g_Offered;

// The count stays 1 even when nothing is offered, so a test withdraws effects by emptying
// g_Offered, not by removing the plug-in.
uint32_t TestPluginCount()
{
    return 1;
}

// Hands out a pointer into g_Offered itself, which holds only until that vector is next changed.
// An empty offer gives null and a count of 0.
int64_t TestPluginDefinitions(uint32_t index, AudioEffectDefinition*** out)
{
    *out = index == 0 && !g_Offered.empty() ? g_Offered.data() : nullptr;
    return index == 0 ? static_cast<int64_t>(g_Offered.size()) : 0;
}

// What the callbacks observed. The -1 defaults stand for "not seen yet", which keeps an untouched
// sideChainAtEntry distinct from a cleared buffer's 0.
struct Seen
{
    AudioEffectState* state = nullptr;
    float sideChainAtEntry = -1.0f;
    int processCalls = 0;
    int releases = 0;
    int32_t lastIndex = -1;
    float lastValue = 0.0f;
};
// Global because the effect callbacks are plain functions with no access to the fixture. SetUp
// resets it for each test.
Seen g_Seen;

int32_t RecordCreate(AudioEffectState* state)
{
    // Keeps the address of the latest instance's state, so tests read it only before they release
    // the unit.
    g_Seen.state = state;
    return 0;
}

int32_t RecordRelease(AudioEffectState*)
{
    ++g_Seen.releases;
    return 0;
}

int32_t FailCreate(AudioEffectState*)
{
    return 1;
}

int32_t HalveProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ++g_Seen.processCalls;
    // Sampled at entry because the host clears the buffer after processing. Effects that are not
    // side-chain targets may have no buffer here.
    if (state->sideChainBuffer != nullptr)
        g_Seen.sideChainAtEntry = state->sideChainBuffer[0];
    // Samples are interleaved, so a block of 256 frames with two channels runs through 512 values.
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(inChannels); ++i)
        out[i] = in[i] * 0.5f;
    return 0;
}

// Records the call before deciding, so a refused value is noted too. Index 1 is refused with a
// non-zero result and index 0 is accepted.
int32_t RefuseParameter(AudioEffectState*, int32_t index, float value)
{
    g_Seen.lastIndex = index;
    g_Seen.lastValue = value;
    return index == 1 ? 1 : 0;
}

// The order matters: "Locked" sits at index 1, the one RefuseParameter turns down.
AudioEffectParameterDefinition g_GainParameters[2] = {
    {"Gain", "dB", "Level of the effect", -80.0f, 20.0f, 0.0f, 1.0f, 1.0f, 0},
    {"Locked", "", "Refused", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0},
};

// Builds a complete definition whose parameters point at the shared table. Fields not set here
// stay zero, and a test that wants to alter the parameter records supplies its own array.
AudioEffectDefinition Definition(const char* name, uint32_t flags = 0)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.flags = flags;
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.create = &RecordCreate;
    definition.release = &RecordRelease;
    definition.process = &HalveProcess;
    definition.setFloatParameter = &RefuseParameter;
    definition.parameters = g_GainParameters;
    definition.parameterCount = 2;
    return definition;
}

class AudioEffectTest : public AudioManagerFixture
{
protected:
    // The recorded state is cleared before the registry goes in, so the first refresh of a test
    // cannot meet definitions left over from the one before.
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        g_Offered.clear();
        g_Seen = Seen();
        SetAudioPluginRegistry({&TestPluginCount, &TestPluginDefinitions});
    }
    // Registered definitions are released first and the registry is emptied next. g_Offered may
    // still hold addresses of the test's local definitions, so the registry must not offer them
    // during the base teardown.
    void TearDown() override
    {
        ReleaseAudioEffectDefinitions();
        SetAudioPluginRegistry({});
        AudioManagerFixture::TearDown();
    }
    // Each call refreshes the registry, so it changes what is registered as well as listing it.
    // The names belong to the handles and should be used before the next refresh.
    std::vector<const char*> Names()
    {
        uint32_t count = 0;
        AudioEffectHandle* handles = RefreshAudioEffectDefinitions(&count);
        std::vector<const char*> names;
        for (uint32_t i = 0; i < count; ++i)
            names.push_back(handles[i].GetName());
        return names;
    }
    FMOD::System* System() { return m_Manager->GetFMODSystem(); }
    // One update mixes one block, which is how three blocks come out as three process calls in the
    // side-chain test.
    void Mix(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            System()->update();
    }
};

TEST_F(AudioEffectTest, RefreshAddsOnceDropsWhatIsNoLongerOfferedAndNothingWhileDisabled)
{
    StartAudio();
    AudioEffectDefinition echo = Definition("Test Echo"), gain = Definition("Test Gain");
    AudioEffectDefinition gainAgain = Definition("Test Gain");
    // Two of the three definitions share a name, so only two effects are registered.
    g_Offered = {&echo, &gain, &gainAgain};
    EXPECT_EQ(Names().size(), 2u);
    g_Offered = {&gain};
    const std::vector<const char*> left = Names();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0], "Test Gain");
    EXPECT_EQ(FindAudioEffectDefinition("Test Echo"), nullptr);
    g_Offered.clear();
    EXPECT_TRUE(Names().empty());

    m_Manager->m_DisableAudio = true;
    g_Offered = {&gain};
    // Starts at 7 so that the 0 checked below must have been written by the refresh.
    uint32_t count = 7;
    EXPECT_EQ(RefreshAudioEffectDefinitions(&count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(AudioEffectTest, DescriptionKeepsItsOwnCopyOfThePluginRecords)
{
    StartAudio();
    AudioEffectParameterDefinition parameters[2] = {g_GainParameters[0], g_GainParameters[1]};
    AudioEffectDefinition gain = Definition("Test Gain");
    gain.parameters = parameters;
    g_Offered = {&gain};
    ASSERT_EQ(Names().size(), 1u);
    // The plug-in reuses its memory; the registered description is unaffected.
    std::memset(parameters, 0, sizeof(parameters));
    // Both the parameter array and the name are overwritten after registration. Finding the effect
    // under its old name, with its first minimum still -80, shows that neither is read from the
    // plug-in's memory again.
    std::snprintf(gain.name, sizeof(gain.name), "Renamed");
    const AudioEffectHandle* handle = FindAudioEffectDefinition("Test Gain");
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(handle->GetDefinition()->parameters[0].name, "Gain");
    EXPECT_FLOAT_EQ(handle->GetDefinition()->parameters[0].min, -80.0f);
}

TEST_F(AudioEffectTest, InstanceStateCarriesHostValuesOwnerAndSpatializerRecord)
{
    StartAudio();
    AudioEffectDefinition spatializer = Definition("Test Spatializer", kAudioEffectSpatializer);
    AudioEffectDefinition plain = Definition("Test Plain");
    g_Offered = {&plain, &spatializer};
    AudioEffectHandle found[2];
    // The plain effect is offered first, so a count of 1 with the spatializer in slot 0 shows that
    // selection goes by flag and not by position.
    ASSERT_EQ(CollectSpatializerDefinitions(found, 2), 1u);
    EXPECT_STREQ(found[0].GetName(), "Test Spatializer");

    // Only the address matters; the state has to carry the same pointer back.
    int owner = 0;
    void* data = nullptr;
    FMOD::DSP* dsp = found[0].CreateDSP(System(), &owner, nullptr, &data);
    ASSERT_NE(dsp, nullptr);
    AudioEffectState* state = g_Seen.state;
    ASSERT_NE(state, nullptr);
    // Pins the size of the record shared with plug-ins, so a change to its fields shows up here.
    EXPECT_EQ(state->structSize, 80u);
    EXPECT_EQ(state->sampleRate, 48000u);
    EXPECT_EQ(state->dspBufferLength, 256u);
    EXPECT_EQ(state->hostApiVersion, 0x10300u);
    EXPECT_EQ(state->owner, &owner);
    EXPECT_EQ(state->flags & kAudioEffectStateSideChainTarget, 0u);
    ASSERT_EQ(data, state->spatializerData);
    const float* matrices = static_cast<const float*>(data);
    // The record starts with two 4x4 identity matrices. Within each group of 16, the indices 0, 5,
    // 10 and 15 hold 1, so the second matrix has its ones at 16, 21, 26 and 31.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(matrices[i], i % 16 % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(matrices[32], 0.0f);

    // Parameters forward; a refusal becomes "unsupported".
    EXPECT_EQ(dsp->setParameter(0, -6.0f), FMOD_OK);
    EXPECT_EQ(g_Seen.lastValue, -6.0f);
    // The callback's result of 1 is not passed on as it is but turned into an FMOD error code.
    EXPECT_EQ(dsp->setParameter(1, 1.0f), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(dsp->release(), FMOD_OK);
    EXPECT_EQ(g_Seen.releases, 1);
}

TEST_F(AudioEffectTest, NullCallbacksAreSkippedAndAFailedCreateGivesNoUnit)
{
    StartAudio();
    // Zero initialisation leaves each callback null. Creating, setting a parameter and releasing
    // must all still succeed.
    AudioEffectDefinition bare{};
    std::snprintf(bare.name, sizeof(bare.name), "Bare");
    AudioEffectHandle handle(bare);
    FMOD::DSP* dsp = handle.CreateDSP(System(), nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(dsp->setParameter(0, 1.0f), FMOD_OK);
    EXPECT_EQ(dsp->release(), FMOD_OK);

    AudioEffectDefinition failing = Definition("Failing", kAudioEffectSpatializer);
    failing.create = &FailCreate;
    void* data = nullptr;
    EXPECT_EQ(AudioEffectHandle(failing).CreateDSP(System(), nullptr, nullptr, &data), nullptr);
    // The spatializer flag would normally yield a data pointer, so null here shows that a failed
    // create hands nothing out.
    EXPECT_EQ(data, nullptr);
}

TEST_F(AudioEffectTest, UnitTypeHandleNeverTouchesADescription)
{
    StartAudio();
    const AudioEffectHandle handle = AudioEffectHandle::ForType(FMOD_DSP_TYPE_LOWPASS);
    EXPECT_EQ(handle.GetDefinition(), nullptr);
    FMOD::DSP* dsp = handle.CreateDSP(System(), nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    dsp->getType(&type);
    EXPECT_EQ(type, FMOD_DSP_TYPE_LOWPASS);
    // Seeded with a non-null address, so the null checked afterwards has to come from the unit.
    void* userData = &type;
    dsp->getUserData(&userData);
    EXPECT_EQ(userData, nullptr);
    dsp->release();
}

TEST_F(AudioEffectTest, SideChainTargetSeesAClearedBufferAfterAClockGap)
{
    StartAudio();
    // Room for one stereo block: 256 frames times two channels.
    std::vector<float> sideChain(256 * 2, 0.0f);
    const AudioEffectDefinition target = Definition("Target", kAudioEffectSideChainTarget);
    FMOD::DSP* dsp = AudioEffectHandle(target).CreateDSP(System(), nullptr, sideChain.data());
    ASSERT_NE(dsp, nullptr);
    EXPECT_NE(g_Seen.state->flags & kAudioEffectStateSideChainTarget, 0u);
    // The unit has to sit in the mixed graph, or update would not call its process function.
    m_Manager->GetMasterGroup()->addDSP(dsp, nullptr);

    // Each block a sender would have filled the buffer.
    const auto block = [&]
    {
        std::fill(sideChain.begin(), sideChain.end(), 1.0f);
        Mix(1);
    };
    block();
    block();
    EXPECT_EQ(g_Seen.sideChainAtEntry, 1.0f);
    EXPECT_EQ(sideChain[0], 0.0f); // cleared after use for the next block
    // Moves the clock on by more than one block, so the ones written next count as stale: the
    // effect must see 0 at entry although the lambda has just filled the buffer.
    GetAudioHostState().dspClock += 1000;
    block();
    EXPECT_EQ(g_Seen.sideChainAtEntry, 0.0f);
    // The gap block was still processed; only its side-chain input was cleared.
    EXPECT_EQ(g_Seen.processCalls, 3);
    EXPECT_EQ(sideChain[0], 0.0f);
    // The unit was given a raw pointer to sideChain, so it is released before that vector goes out
    // of scope.
    dsp->release();
}
} // namespace
