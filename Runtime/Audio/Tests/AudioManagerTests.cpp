/*
 * Starts, restarts, pauses and reloads an AudioManager on a scripted FMOD kit and checks the
 * outcome through its getters, the captured log and the shared audio host state. The start tests
 * script the kit's driver count or pending init failures before OnLoaded, because that call starts
 * the output. The restart tests watch the configuration event through plain callbacks that report
 * back in file-level variables. The settings tests pass the manager's fields through byte buffers
 * in native order, in swapped order, out of range and in an older layout.
 */
#include "Runtime/Audio/AudioManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Every audio class of the test program, registered once.
const TestClassRegistration s_RegisterAudioClasses(
    []
    {
        AudioManager::RegisterClass();
        SampleClip::RegisterClass();
        AudioClip::RegisterClass();
    });

std::string GroupName(FMOD::ChannelGroup* group)
{
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

std::string ParentName(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    group->getParentGroup(&parent);
    // A group without a parent yields an empty string, so a wrong tree fails the name comparison
    // instead of dereferencing null.
    return parent != nullptr ? GroupName(parent) : "";
}

using AudioManagerStartTest = AudioManagerFixture;

TEST_F(AudioManagerStartTest, NoDriversStartsTheNullOutputWithTheGroupTreeAndMasterDSP)
{
    FMODKit::SetFakeDriverCount(0);
    m_Manager->OnLoaded(0);
    FMOD::System* system = m_Manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    // Starts at a value the test does not expect, so a getOutput that wrote nothing could not pass
    // as NOSOUND.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
    // Both IgnoreVol groups hang directly under the master, and each UseVol group hangs one level
    // lower, under the IgnoreVol group of its own branch.
    EXPECT_EQ(ParentName(m_Manager->GetFXIgnoreVolGroup()), GroupName(m_Manager->GetMasterGroup()));
    EXPECT_EQ(ParentName(m_Manager->GetFXUseVolGroup()), "FX_IgnoreVol");
    EXPECT_EQ(ParentName(m_Manager->GetNoFXIgnoreVolGroup()), GroupName(m_Manager->GetMasterGroup()));
    EXPECT_EQ(ParentName(m_Manager->GetNoFXUseVolGroup()), "NoFX_IgnoreVol");
    FMOD::DSP* head = nullptr;
    m_Manager->GetMasterGroup()->getDSPHead(&head);
    char name[32] = {};
    head->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    EXPECT_NE(m_Manager->GetSoundManager(), nullptr);
    // MasterDSP counts the clock that effect units read: one block per update offline.
    const uint64_t before = GetAudioHostState().dspClock;
    m_Manager->Update();
    unsigned int length = 0;
    system->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(GetAudioHostState().dspClock - before, length);
    // Of the two lowest flag bits only bit 0 is set here; bit 1 is the one that
    // PausedTimeIsAccountedOnTheDSPClock expects while the player is paused.
    EXPECT_EQ(GetAudioHostState().flags & 3u, 1u);
}

TEST_F(AudioManagerStartTest, OneFailedInitRetriesOnTheNullOutput)
{
    FMODKit::SetFakeDriverCount(2);
    // The single pending failure is used up by the attempt on the real device, so the second
    // attempt, on the null output, succeeds.
    FMODKit::FailNextInits(1);
    ScopedLogCapture log;
    m_Manager->OnLoaded(0);
    ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
    // An ASSERT, because the next check indexes the list and must not run on an empty one.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              "FMOD failed to initialize the output device, attempting to initialize the null output.");
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    m_Manager->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
    EXPECT_FALSE(m_Manager->IsAudioDisabled());
}

TEST_F(AudioManagerStartTest, TwoFailedInitsDisableAudioForTheRun)
{
    FMODKit::SetFakeDriverCount(2);
    // One failure for the device and one for the null output, which leaves nothing to fall back
    // to. The second logged error carries FMOD's own text for the init result.
    FMODKit::FailNextInits(2);
    ScopedLogCapture log;
    m_Manager->OnLoaded(0);
    EXPECT_EQ(m_Manager->GetFMODSystem(), nullptr);
    EXPECT_TRUE(m_Manager->IsAudioDisabled());
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[1], std::string("FMOD failed to initialize ... ") + FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT));
    // Disabled stays disabled: a later load makes no kit call.
    m_Manager->OnLoaded(0);
    EXPECT_EQ(m_Manager->GetFMODSystem(), nullptr);
}

TEST_F(AudioManagerStartTest, DisabledAudioMakesNoKitCall)
{
    m_Manager->m_DisableAudio = true;
    FMODKit::FailNextInits(1); // would be consumed by any init
    m_Manager->OnLoaded(0);
    EXPECT_EQ(m_Manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(m_Manager->GetNumOutputDrivers(), 0);
    EXPECT_TRUE(m_Manager->IsAudioDisabled());
    // Enabling audio again lets the failure queued above surface. Exactly one error means that one
    // init failed here and its retry succeeded, so the disabled load had not consumed the failure.
    FMODKit::SetFakeDriverCount(0);
    m_Manager->m_DisableAudio = false;
    ScopedLogCapture log;
    m_Manager->OnLoaded(0);
    EXPECT_EQ(log.Errors().size(), 1u) << "the pending forced failure was still there";
}

TEST_F(AudioManagerStartTest, RefusedSpeakerModeFallsBackToStereoWithAWarning)
{
    FMODKit::SetFakeDriverCount(0);
    m_Manager->OnLoaded(0);
    ScopedLogCapture log;
    // Closing keeps the system object, which is why it can be fetched and initialised by hand
    // below.
    m_Manager->CloseSoundSystem();
    FMOD::System* system = m_Manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    // The kit refuses every speaker mode once initialised, so the output start
    // on an initialised system takes the fallback branch.
    system->init(4, FMOD_INIT_NORMAL, nullptr);
    // The call reports failure as a whole; the warning shows that it passed through the stereo
    // fallback on the way.
    EXPECT_FALSE(m_Manager->InitializeOutputDriver());
    ASSERT_FALSE(log.Warnings().empty());
    EXPECT_EQ(log.Warnings()[0],
              "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
}

// The registered callbacks take no argument, so the counter and the manager they act on live at
// file scope. Tests must set them before registering.
int s_AudioConfigurationEvents = 0;
AudioManager* s_AudioNestingManager = nullptr;
void CountAudioConfigurationChange()
{
    ++s_AudioConfigurationEvents;
}
void RestartFromAudioConfigurationChange()
{
    // Counts before reloading: the reload raises the event again from inside this callback, so the
    // counter shows how deep the nesting got.
    ++s_AudioConfigurationEvents;
    s_AudioNestingManager->ReloadSoundSystem();
}

TEST_F(AudioManagerStartTest, UnchangedSettingsDoNotRestartAndANewSampleRateDoes)
{
    FMODKit::SetFakeDriverCount(0);
    m_Manager->OnLoaded(0);
    s_AudioConfigurationEvents = 0;
    GetEngineCallbacks().AudioConfigurationChanged.Register(&CountAudioConfigurationChange);
    FMOD::ChannelGroup* groupBefore = m_Manager->GetFXUseVolGroup();
    // A second load with equal settings must leave the running system alone: no event is raised
    // and the group pointer stays the same.
    m_Manager->OnLoaded(0);
    EXPECT_EQ(s_AudioConfigurationEvents, 0);
    EXPECT_EQ(m_Manager->GetFXUseVolGroup(), groupBefore);
    m_Manager->m_SampleRate = 44100;
    m_Manager->OnLoaded(0);
    EXPECT_EQ(s_AudioConfigurationEvents, 1);
    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 44100);
    // The callback list outlives the test, so a callback left registered would go on counting
    // events raised by later tests.
    GetEngineCallbacks().AudioConfigurationChanged.Unregister(&CountAudioConfigurationChange);
}

TEST_F(AudioManagerStartTest, ThirdNestedConfigurationEventIsRefused)
{
    FMODKit::SetFakeDriverCount(0);
    m_Manager->OnLoaded(0);
    s_AudioConfigurationEvents = 0;
    s_AudioNestingManager = m_Manager;
    GetEngineCallbacks().AudioConfigurationChanged.Register(&RestartFromAudioConfigurationChange);
    ScopedLogCapture log;
    // The reload raises event 1, whose callback reloads and raises event 2, whose callback reloads
    // once more. That third event is refused with an error, so the count stops at 2.
    m_Manager->ReloadSoundSystem();
    GetEngineCallbacks().AudioConfigurationChanged.Unregister(&RestartFromAudioConfigurationChange);
    EXPECT_EQ(s_AudioConfigurationEvents, 2);
    ASSERT_EQ(log.Errors().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the message is free to vary.
    EXPECT_EQ(log.Errors()[0].rfind("It appears that OnAudioConfigurationChanged is being called recursively", 0), 0u);
    EXPECT_NE(m_Manager->GetFMODSystem(), nullptr);
}

TEST_F(AudioManagerStartTest, PausedTimeIsAccountedOnTheDSPClock)
{
    FMODKit::SetFakeDriverCount(0);
    m_Manager->OnLoaded(0);
    m_Manager->Update();
    m_Manager->SetPlayerPause(true);
    // Two updates run while paused and each advances the clock by one DSP buffer. With a buffer of
    // 256 frames the paused time is 512; the update before the pause does not count.
    m_Manager->Update();
    m_Manager->Update();
    EXPECT_EQ(GetAudioHostState().flags & 2u, 2u);
    m_Manager->SetPlayerPause(false);
    unsigned int length = 0;
    m_Manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(m_Manager->GetPausedDSPTime(), 2u * length);
}

// ---- Settings ----

using AudioSettingsTest = AudioManagerFixture;

TEST_F(AudioSettingsTest, EmptySpatializerWritesFortyBytesAndReadsBackSwapped)
{
    m_Manager->m_Volume = 0.5f;
    m_Manager->m_SampleRate = 22050;
    m_Manager->m_DisableAudio = true;
    m_Manager->m_VirtualizeEffects = false;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { m_Manager->Transfer(transfer); });
    // Nine 4-byte words fill bytes 0 to 35, the two bools sit at 36 and 37, and two more bytes
    // bring the size to a multiple of four.
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[36], 1u);
    EXPECT_EQ(bytes[37], 0u);

    // The copy is made by the test and not held by the fixture, so the test destroys it itself at
    // the end.
    AudioManager* copy = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    copy->Reset();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    EXPECT_EQ(copy->m_Volume, 0.5f);
    EXPECT_EQ(copy->m_SampleRate, 22050);
    EXPECT_TRUE(copy->m_DisableAudio);
    EXPECT_FALSE(copy->m_VirtualizeEffects);

    // The same values written in the other byte order come back unchanged.
    // Eight 4-byte fields and the string length swap; the two bools do not.
    ByteArray swapped = bytes;
    // Stops at byte 36, just before the bools. For example, the sample rate 22050 is 0x5622, so
    // the bytes 22 56 00 00 become 00 00 56 22.
    for (size_t i = 0; i < 36; i += 4)
        std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
    // Drops what the first read left behind, so the checks below depend on the swapped read alone.
    copy->Reset();
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        swapped, [&](SwappedBinaryRead& transfer) { copy->Transfer(transfer); }, kTransferSwapEndianess));
    EXPECT_EQ(copy->m_Volume, 0.5f);
    EXPECT_EQ(copy->m_SampleRate, 22050);
    // The test never assigns this field: 512 is what the manager already held when it was written.
    EXPECT_EQ(copy->m_VirtualVoiceCount, 512);
    EXPECT_TRUE(copy->m_DisableAudio);
    DestroyObject(copy);
}

struct AudioClampCase
{
    const char* name;
    // A pointer to member lets one test body cover fields that differ only in their range.
    int32_t AudioManager::*field;
    int32_t stored;
    int32_t loaded;
};

// Each stored value lies outside one end of its field's range and loaded is that end, so speaker
// mode 0 becomes 1 and 9 becomes 7.
const AudioClampCase kAudioClampCases[] = {
    {"SampleRateAbove", &AudioManager::m_SampleRate, 200000, 96000},
    {"VirtualVoicesZero", &AudioManager::m_VirtualVoiceCount, 0, 1},
    {"RealVoicesAbove", &AudioManager::m_RealVoiceCount, 1000, 255},
    {"SpeakerModeZero", &AudioManager::m_DefaultSpeakerMode, 0, 1},
    {"SpeakerModeNine", &AudioManager::m_DefaultSpeakerMode, 9, 7},
    {"BufferSizeAbove", &AudioManager::m_DSPBufferSize, 9000, 8192},
};

class AudioSettingsClampTest : public AudioManagerFixture, public testing::WithParamInterface<AudioClampCase>
{
};

TEST_P(AudioSettingsClampTest, LoadingClampsIntoRange)
{
    m_Manager->*GetParam().field = GetParam().stored;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { m_Manager->Transfer(transfer); });
    // Reset clears the out-of-range value from the manager, so the result comes from the bytes as
    // handled by the read and CheckConsistency together.
    m_Manager->Reset();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { m_Manager->Transfer(transfer); }));
    m_Manager->CheckConsistency();
    EXPECT_EQ(m_Manager->*GetParam().field, GetParam().loaded);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Audio, AudioSettingsClampTest, testing::ValuesIn(kAudioClampCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AudioSettingsTest, TolerantReadWithoutVirtualizeEffectsKeepsTheOldValue)
{
    // An older layout: three of the fields, without m_VirtualizeEffects.
    TypeTree stored;
    // The tree describes the bytes written below, so its fields, their order and the closing
    // alignment must match that writer exactly.
    TypeTreeBuilder builder(stored, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "AudioManager", nullptr, 0);
    float volume = 0.25f;
    int32_t realVoices = 16;
    bool disable = false;
    TransferField(builder, "m_Volume", volume);
    TransferField(builder, "m_RealVoiceCount", realVoices);
    TransferField(builder, "m_DisableAudio", disable);
    TransferAlign(builder);
    builder.EndField();
    const ByteArray bytes = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            TransferField(transfer, "m_Volume", volume);
            TransferField(transfer, "m_RealVoiceCount", realVoices);
            TransferField(transfer, "m_DisableAudio", disable);
            TransferAlign(transfer);
        });
    // The stored tree has no field of this name, so the read finds nothing to assign and the value
    // set here must survive.
    m_Manager->m_VirtualizeEffects = false;
    ASSERT_TRUE(
        ReadTolerantWith(stored.Root(), bytes, [&](TolerantBinaryRead& transfer) { m_Manager->Transfer(transfer); }));
    EXPECT_EQ(m_Manager->m_Volume, 0.25f);
    EXPECT_EQ(m_Manager->m_RealVoiceCount, 16);
    EXPECT_FALSE(m_Manager->m_VirtualizeEffects);
}
} // namespace
