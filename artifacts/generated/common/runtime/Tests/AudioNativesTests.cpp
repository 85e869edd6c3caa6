// Audio natives through the scripting interface's own members, on the kit's
// offline output at 44,100 Hz: every start is read from the mixed samples.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Built at namespace scope, so it exists before a test starts. SetUp produces AudioManager and
// AudioClip through their class info.
const TestClassRegistration s_AudioNativesRegisterClasses(&RegisterAudioClasses);

constexpr int kAudioNativesRate = 44100;
// Frames in one mixer block. The start tests count their updates in blocks of this size.
constexpr unsigned kAudioNativesBlock = 1024;
const char* const kAudioNativesDeprecated =
    "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";

// Shared fixture: a manager on the offline output, a game object with one AudioSource and a loaded
// constant clip. Tests act through the script wrapper m_Self and check either the native m_Source
// and m_Manager or the captured mix. Since the clip never holds a zero sample, the first non-zero
// output marks the exact start.
class AudioNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
        // The switches are reset first, so that nothing set by an earlier test survives, and then
        // offline output is chosen before the manager loads.
        FMODKit::ResetSwitches();
        FMODKit::SetOfflineOutput(true);
        FMODKit::SetFakeDriverCount(0);
        m_Manager = static_cast<AudioManager*>(
            Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        // Rate and block size are written after Reset, so that it cannot replace them, and before
        // OnLoaded, after which the FMOD system must exist.
        m_Manager->m_SampleRate = kAudioNativesRate;
        m_Manager->m_DSPBufferSize = kAudioNativesBlock;
        SetManagerInTable(kAudioManagerSlot, m_Manager);
        m_Manager->OnLoaded(0);
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);

        m_Clip = ConstantClip("first");
        m_GameObject = NewScriptTestObject("speaker");
        m_Source = NewTestObject<AudioSource>();
        // With play-on-awake off, nothing sounds until a test starts the source itself.
        m_Source->m_PlayOnAwake = false;
        m_Source->m_audioClip = m_Clip;
        m_GameObject->AddComponentInternal(m_Source);
        m_Source->OnLoaded(0);
        m_Self = static_cast<VeltoEngine::AudioSource*>(ScriptWrapperOf(m_Source));
        ASSERT_NE(m_Self, nullptr);
        // This comes last, so that frame 0 of the capture is the first frame mixed after SetUp.
        // The expected start frames are counted from there.
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    }
    // Goes from user to used: the object with the source, then the clips it may play, then the
    // manager, and the WAV files at the end. googletest also runs this after a failed assertion in
    // SetUp, when m_GameObject may still be null.
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyScriptTestObject(m_GameObject);
        for (AudioClip* clip : m_Clips)
            DestroyObject(clip);
        // The table entry is cleared before the manager is destroyed, so it never points to a dead
        // object.
        SetManagerInTable(kAudioManagerSlot, nullptr);
        DestroyObject(m_Manager);
        FMODKit::ResetSwitches();
        for (const std::string& name : m_Files)
            std::remove(name.c_str());
    }

    // A loaded mono clip of 8192 frames, every sample 0.5.
    AudioClip* ConstantClip(const char* stem)
    {
        // 16384 is half of the 16-bit full scale of 32768, which gives the 0.5.
        const std::vector<int16_t> samples(8192, 16384);
        const std::vector<uint8_t> wav = AudioTestWav16(samples, 1, kAudioNativesRate);
        // The running test's name keeps files of different tests apart, and the stem separates
        // several clips inside one test.
        std::string name = std::string("audionatives_") + stem + "_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        for (char& c : name) // parameterised test names hold a slash
            if (c == '/')
                c = '_';
        FILE* out = std::fopen(name.c_str(), "wb");
        std::fwrite(wav.data(), 1, wav.size(), out);
        std::fclose(out);
        // Recorded so that TearDown can remove the file; the clip is recorded the same way below
        // and destroyed there.
        m_Files.push_back(name);
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip);
        clip->m_Resource.m_Source = name.c_str();
        // The resource spans the whole file, header included: offset 0 and the full WAV size.
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kAudioNativesRate;
        // 8192 / 44100 is about 0.186 seconds, the length that the clip getter is later compared
        // with.
        clip->m_Length = 8192.0f / kAudioNativesRate;
        clip->m_LoadType = 0;
        clip->OnLoaded(0);
        return clip;
    }

    // Advances the manager without any wall-clock wait, so timing in these tests depends only on
    // the count given.
    void Updates(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Update();
    }

    // The first output frame that is not silent, or -1.
    long FirstSoundingFrame() const
    {
        const std::vector<float> out = FMODKit::CapturedSamples(m_Manager->GetFMODSystem());
        // The capture is interleaved stereo, so the step is two floats and i / 2 turns a float
        // index into a frame: index 88200 is frame 44100. Only the left channel is examined.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            if (out[i] != 0.0f)
                return static_cast<long>(i / 2);
        return -1;
    }

    // A wrapper whose engine object is gone.
    VeltoEngine::AudioSource* DeadSelf()
    {
        DestroyScriptTestObject(m_GameObject);
        // Cleared so that TearDown does not destroy the object a second time. m_Source went with
        // the object and must not be used after this call, while m_Self remains as the wrapper
        // under test.
        m_GameObject = nullptr;
        return m_Self;
    }

    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    GameObject* m_GameObject = nullptr;
    AudioSource* m_Source = nullptr;
    VeltoEngine::AudioSource* m_Self = nullptr;
    // Every clip made by ConstantClip, including m_Clip, so TearDown needs no separate step for
    // the first one.
    std::vector<AudioClip*> m_Clips;
    std::vector<std::string> m_Files;
};

// One row of the start table. The start functions are lambdas without captures, which convert to
// plain function pointers, so the table can be a constant array.
struct AudioNativesStartCase
{
    const char* name;
    void (*start)(VeltoEngine::AudioSource* source);
    long firstFrame; // -1: still silent after the frames mixed
    bool deprecated;
};

class AudioNativesStartTest : public AudioNativesTest, public testing::WithParamInterface<AudioNativesStartCase>
{
};

// The first sounding frame is the DSP clock at the next update plus the
// delay; only Play's non-zero sample delay logs the deprecation.
TEST_P(AudioNativesStartTest, StartsOnTheExactSampleAndOnlyAPlayDelayIsDeprecated)
{
    const AudioNativesStartCase& param = GetParam();
    // Capturing begins before the start call, because the deprecation warning is logged during
    // that call.
    ScopedLogCapture log;
    param.start(m_Self);
    // A source counts as playing from the moment of the call, even while its delay is running and
    // even when the delay never ends.
    EXPECT_TRUE(m_Self->get_isPlaying());
    // At one block per update this mixes 46 * 1024 = 47104 frames, enough to pass the latest
    // finite start at 44100. 43 blocks would end at 44032, just before it.
    Updates(46);
    EXPECT_EQ(FirstSoundingFrame(), param.firstFrame);
    // The count is asserted before Entries()[0] is read, so a missing warning ends the test
    // instead of indexing an empty list.
    ASSERT_EQ(log.Entries().size(), param.deprecated ? 1u : 0u);
    if (param.deprecated)
    {
        EXPECT_EQ(log.Entries()[0].message, kAudioNativesDeprecated);
        EXPECT_EQ(log.Entries()[0].mode, uint32_t(kLogModeWarning));
        EXPECT_EQ(log.Entries()[0].instanceID, m_Source->GetInstanceID());
    }
}

// Play counts its delay in samples and PlayDelayed in seconds: 0.5 * 44100 = 22050. A negative
// delay starts at frame 0, like no delay at all.
const AudioNativesStartCase kAudioNativesStartCases[] = {
    {"PlayWithoutArguments", [](VeltoEngine::AudioSource* s) { s->PlayNow(); }, 0, false},
    {"PlayZeroSamples", [](VeltoEngine::AudioSource* s) { s->Play(0); }, 0, false},
    {"PlayOneSample", [](VeltoEngine::AudioSource* s) { s->Play(1); }, 1, true},
    {"PlayOneSecondOfSamples", [](VeltoEngine::AudioSource* s) { s->Play(44100); }, 44100, true},
    {"PlayDelayedHalfASecond", [](VeltoEngine::AudioSource* s) { s->PlayDelayed(0.5f); }, 22050, false},
    {"PlayDelayedNegative", [](VeltoEngine::AudioSource* s) { s->PlayDelayed(-2.0f); }, 0, false},
    // Script values the scheduler cannot turn into a sample: NaN starts at
    // once, an endless delay never starts.
    {"PlayDelayedNaN", [](VeltoEngine::AudioSource* s) { s->PlayDelayed(std::numeric_limits<float>::quiet_NaN()); }, 0,
     false},
    {"PlayDelayedInfinite", [](VeltoEngine::AudioSource* s) { s->PlayDelayed(std::numeric_limits<float>::infinity()); },
     -1, false},
    {"PlayLargestDelay", [](VeltoEngine::AudioSource* s) { s->Play(UINT64_MAX); }, -1, true},
};
// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores. It also ends up in the clip's file name.
INSTANTIATE_TEST_SUITE_P(Starts, AudioNativesStartTest, testing::ValuesIn(kAudioNativesStartCases),
                         [](const testing::TestParamInfo<AudioNativesStartCase>& caseInfo)
                         { return caseInfo.param.name; });

struct AudioNativesPitchCase
{
    const char* name;
    float pitch;
    const char* warning; // null: the pitch is set
};

class AudioNativesPitchTest : public AudioNativesTest, public testing::WithParamInterface<AudioNativesPitchCase>
{
};

// A refused value must leave the pitch at the 1.0 it had after SetUp, while an accepted one is
// stored unchanged. Exact comparison is fine for 0.5, which a float holds exactly.
TEST_P(AudioNativesPitchTest, RefusesNaNAndInfinitiesWithTheirWarning)
{
    const AudioNativesPitchCase& param = GetParam();
    ScopedLogCapture log;
    m_Self->set_pitch(param.pitch);
    if (param.warning == nullptr)
    {
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(m_Source->GetPitch(), param.pitch);
        // The accepted case ends here, since the checks below need a log entry and a non-null
        // warning text.
        return;
    }
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, param.warning);
    EXPECT_EQ(log.Entries()[0].mode, uint32_t(kLogModeWarning));
    EXPECT_EQ(log.Entries()[0].instanceID, m_Source->GetInstanceID());
    EXPECT_EQ(m_Source->GetPitch(), 1.0f);
}

const AudioNativesPitchCase kAudioNativesPitchCases[] = {
    {"NaN", std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"},
    {"PositiveInfinity", std::numeric_limits<float>::infinity(),
     "Attempt to set pitch to infinite value from script ignored!"},
    {"NegativeInfinity", -std::numeric_limits<float>::infinity(),
     "Attempt to set pitch to infinite value from script ignored!"},
    {"Half", 0.5f, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Pitches, AudioNativesPitchTest, testing::ValuesIn(kAudioNativesPitchCases),
                         [](const testing::TestParamInfo<AudioNativesPitchCase>& caseInfo)
                         { return caseInfo.param.name; });

// The warnings come before the self check: a dead wrapper still logs them
// (with ID 0) and raises nothing, while a value that passes raises.
TEST_F(AudioNativesTest, DeadSourceLogsRefusalsWithIDZeroAndRaisesOnEverythingElse)
{
    VeltoEngine::AudioSource* dead = DeadSelf();
    ScopedLogCapture log;
    dead->set_pitch(std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(log.Entries().size(), 1u);
    // No engine object is left to name in the entry, so the ID is 0 where a living source gives
    // its instance ID.
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { dead->set_pitch(0.5f); }), "");
    // The non-zero delay makes this call do both things: it logs the deprecation, counted on the
    // next line, and then raises for the dead self.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { dead->Play(10); }), "");
    EXPECT_EQ(log.Count(kAudioNativesDeprecated), 1u);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { dead->get_isPlaying(); }), "");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { dead->Pause(); }), "");
}

// Volume is held to the range 0 to 1. A maximum distance below the minimum is raised to it, so 2
// with a minimum of 3 reads back as 3, while 40 is kept. Some values are set natively and read
// through the script, others the reverse, so both directions are covered.
TEST_F(AudioNativesTest, VolumeClampsMaxDistanceKeepsAboveMinAndFieldsReadBack)
{
    m_Self->set_volume(1.5f);
    EXPECT_EQ(m_Self->get_volume(), 1.0f);
    m_Self->set_volume(-1.0f);
    EXPECT_EQ(m_Self->get_volume(), 0.0f);
    m_Source->MinDistance = 3.0f;
    m_Self->set_maxDistance(2.0f);
    EXPECT_EQ(m_Self->get_maxDistance(), 3.0f);
    m_Self->set_maxDistance(40.0f);
    EXPECT_EQ(m_Self->get_maxDistance(), 40.0f);
    EXPECT_FALSE(m_Self->get_playOnAwake());
    m_Source->m_PlayOnAwake = true;
    EXPECT_TRUE(m_Self->get_playOnAwake());
    m_Self->set_loop(true);
    EXPECT_TRUE(m_Source->Loop);
}

// Setting the clip a source has is no change; another one stops it.
TEST_F(AudioNativesTest, SameClipKeepsPlayingAnotherStopsAndNullClears)
{
    Ref<VeltoEngine::AudioClip> first = m_Self->get_clip();
    ASSERT_TRUE(first);
    // The script-side clip must stand for the very clip given to the native source, not for
    // another object with equal data.
    EXPECT_EQ(first->NativePointer(), static_cast<void*>(m_Clip));
    EXPECT_NEAR(first->get_length(), 8192.0f / kAudioNativesRate, 1e-6f);
    m_Self->PlayNow();
    Updates(1);
    // Set in the middle of playback: the source must still be playing, and after one more update
    // its time must be above zero.
    m_Self->set_clip(first);
    EXPECT_TRUE(m_Self->get_isPlaying());
    Updates(1);
    EXPECT_GT(m_Self->get_time(), 0.0f);

    AudioClip* second = ConstantClip("second");
    // Setting a different clip stops the source at once, with no update in between, and does not
    // start the new one.
    m_Self->set_clip(static_cast<VeltoEngine::AudioClip*>(ScriptWrapperOf(second)));
    EXPECT_FALSE(m_Self->get_isPlaying());
    EXPECT_EQ(m_Source->GetAudioClip(), second);
    m_Self->set_clip(nullptr);
    EXPECT_FALSE(m_Self->get_clip());
}

// get_isPlaying is false for both a paused and a stopped source, so the main channel tells them
// apart: it stays valid through Pause and becomes invalid after Stop.
TEST_F(AudioNativesTest, PauseHoldsTheVoiceStopEndsItAndListenerVolumeIsNotClamped)
{
    m_Self->PlayNow();
    Updates(1);
    m_Self->Pause();
    EXPECT_FALSE(m_Self->get_isPlaying());
    EXPECT_TRUE(m_Source->GetMainChannel().IsValid());
    // PlayNow on a paused source makes it play again.
    m_Self->PlayNow();
    EXPECT_TRUE(m_Self->get_isPlaying());
    m_Self->Stop();
    EXPECT_FALSE(m_Self->get_isPlaying());
    EXPECT_FALSE(m_Source->GetMainChannel().IsValid());

    VeltoEngine::AudioListener::set_volume(0.25f);
    EXPECT_EQ(m_Manager->GetListenerVolume(), 0.25f);
    // 2.0 is kept as given, unlike a source's volume, which stops at 1.
    VeltoEngine::AudioListener::set_volume(2.0f);
    EXPECT_EQ(m_Manager->GetListenerVolume(), 2.0f);
}

// Kept at namespace scope because the delegate lambdas below capture nothing and report through
// these two.
int32_t s_AudioNativesHookCalls = 0;
int32_t s_AudioNativesLastValue = 0;

// The engine's hooks reach the script's delegates and do nothing without them.
TEST_F(AudioNativesTest, ClipHooksAndConfigurationEventReachOnlyTheirSubscribers)
{
    Ref<VeltoEngine::AudioClip> clip = m_Self->get_clip();
    ASSERT_TRUE(clip);
    Ref<Array<float>> data = Array<float>::New(4);
    // The first three calls run with no delegate and no handler set. They have no result to
    // compare; the test only needs them to return normally.
    clip->InvokePCMReaderCallback_Internal(data);
    clip->InvokePCMSetPositionCallback_Internal(7);
    VeltoEngine::AudioSettings::InvokeOnAudioConfigurationChanged(true);

    s_AudioNativesHookCalls = 0;
    clip->m_PCMReaderCallback = VeltoEngine::AudioClip::PCMReaderDelegate::FromLambda(
        [](Ref<Array<float>> samples)
        {
            ++s_AudioNativesHookCalls;
            (*samples)[0] = 0.25f;
        });
    clip->m_PCMSetPositionCallback = VeltoEngine::AudioClip::PCMSetPositionDelegate::FromLambda(
        [](int32_t position) { s_AudioNativesLastValue = position; });
    clip->InvokePCMReaderCallback_Internal(data);
    clip->InvokePCMSetPositionCallback_Internal(7);
    EXPECT_EQ(s_AudioNativesHookCalls, 1);
    // The delegate wrote into the array it was handed, and the caller sees the change, so the
    // samples are shared and not copied.
    EXPECT_EQ((*data)[0], 0.25f);
    EXPECT_EQ(s_AudioNativesLastValue, 7);

    Ref<VeltoEngine::AudioSettings::AudioConfigurationChangeHandler> handler =
        VeltoEngine::AudioSettings::AudioConfigurationChangeHandler::FromLambda(
            [](bool changed) { s_AudioNativesLastValue = changed ? 100 : 200; });
    VeltoEngine::AudioSettings::add_OnAudioConfigurationChanged(handler);
    VeltoEngine::AudioSettings::InvokeOnAudioConfigurationChanged(false);
    EXPECT_EQ(s_AudioNativesLastValue, 200);
    // The event is static and outlives the test, so the handler has to be taken off again. A
    // handler still attached would turn the 200 into 100 on the next call.
    VeltoEngine::AudioSettings::remove_OnAudioConfigurationChanged(handler);
    VeltoEngine::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ(s_AudioNativesLastValue, 200);
}
// Flags in order of arrival, 1 for true and 0 for false, so one comparison checks the count, the
// order and the values.
std::vector<int32_t> s_AudioNativesConfigurationSeen;
AudioManager* s_AudioNativesRestarting = nullptr;

// The manager's configuration event reaches the script's handlers with the
// device flag: false after a restart for new settings, true after a device
// switch; a handler that restarts again is run at two depths only.
TEST_F(AudioNativesTest, ConfigurationEventReachesTheScriptHandlerWithTheDeviceFlag)
{
    s_AudioNativesConfigurationSeen.clear();
    Ref<VeltoEngine::AudioSettings::AudioConfigurationChangeHandler> handler =
        VeltoEngine::AudioSettings::AudioConfigurationChangeHandler::FromLambda(
            [](bool changed) { s_AudioNativesConfigurationSeen.push_back(changed ? 1 : 0); });
    // Added after SetUp has loaded the manager, so that first load is not in the list.
    VeltoEngine::AudioSettings::add_OnAudioConfigurationChanged(handler);
    m_Manager->m_SampleRate = 48000;
    // Loading again with 48000 in place of 44100 is the restart for new settings, and it must
    // report exactly one false.
    m_Manager->OnLoaded(0);
    EXPECT_EQ(s_AudioNativesConfigurationSeen, std::vector<int32_t>({0}));

    FMODKit::RaiseDeviceListChanged(m_Manager->GetFMODSystem());
    // The device change is raised on the FMOD system, and the handler's call is expected once the
    // manager has updated.
    m_Manager->Update();
    EXPECT_EQ(s_AudioNativesConfigurationSeen, std::vector<int32_t>({0, 1}));
    VeltoEngine::AudioSettings::remove_OnAudioConfigurationChanged(handler);

    s_AudioNativesConfigurationSeen.clear();
    s_AudioNativesRestarting = m_Manager;
    Ref<VeltoEngine::AudioSettings::AudioConfigurationChangeHandler> restarter =
        VeltoEngine::AudioSettings::AudioConfigurationChangeHandler::FromLambda(
            [](bool changed)
            {
                s_AudioNativesConfigurationSeen.push_back(changed ? 1 : 0);
                // Recursion on purpose: the reload in the test runs this handler, its reload runs
                // it a second time, and the reload made there no longer does. That leaves two
                // zeros in the list and one error in the log.
                s_AudioNativesRestarting->ReloadSoundSystem();
            });
    VeltoEngine::AudioSettings::add_OnAudioConfigurationChanged(restarter);
    ScopedLogCapture log;
    m_Manager->ReloadSoundSystem();
    VeltoEngine::AudioSettings::remove_OnAudioConfigurationChanged(restarter);
    EXPECT_EQ(s_AudioNativesConfigurationSeen, std::vector<int32_t>({0, 0}));
    ASSERT_EQ(log.Errors().size(), 1u);
    // rfind with position 0 can only match at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(log.Errors()[0].rfind("It appears that OnAudioConfigurationChanged is being called recursively", 0), 0u);
    EXPECT_NE(m_Manager->GetFMODSystem(), nullptr);
}
} // namespace
