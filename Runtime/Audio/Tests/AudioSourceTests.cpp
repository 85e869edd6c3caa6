/*
 * Plays sources and listeners on the kit's offline output and checks both the component state and
 * the mixed samples. Most tests start the sound system, create a clip and a source, call Play and
 * step the manager; each update mixes one block, so starts can be checked to the exact frame.
 * Further parts cover distance, doppler and spatializer plug-ins, listener motion, reading
 * current, damaged and older stored data, and the sound of a video. Registries for plug-ins,
 * physics and modules are global, so the tests that fill them empty them again at their end.
 */
#include "Runtime/Audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/test/TestMovie.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffect.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/video/MediaLoader.h"
#include "Runtime/Audio/video/VideoAudioFeed.h"
#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

// A rigid body as the audio module finds it: a component of class ID 54.
class AudioTestRigidbody : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(AudioTestRigidbody, Velto::Component)

    AudioTestRigidbody(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(AudioTestRigidbody, "Rigidbody", "", 54, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterAudioSourceGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_RegisterAudioSourceClasses(
    []
    {
        AudioBehaviour::RegisterClass();
        AudioSource::RegisterClass();
        AudioListener::RegisterClass();
        AudioTestRigidbody::RegisterClass();
    });

// The rate makes one second 44100 frames. An update mixes 1024 of them, so update counts in the
// tests are frame counts divided by the block, plus a little slack.
constexpr int kSourceTestRate = 44100;
constexpr unsigned kSourceTestBlock = 1024;

// Owns the game objects and clips that its helpers create. The sound system is not started by
// SetUp, so tests of plain setters and serialization run without one and the others call
// StartAudio44 first.
class AudioSourceTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        AudioManagerFixture::SetUp();
    }
    void TearDown() override
    {
        // Sources first: they release their groups into the running kit.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyTransformObject(*it);
        // Clips go after the sources that point to them.
        for (AudioClip* clip : m_Clips)
            DestroyObject(clip);
        // Only a test that called UseTimeManager replaced the slot. The earlier manager goes back
        // in before m_Time is destroyed with the fixture, so the table does not keep a dangling
        // pointer.
        if (m_Time != nullptr)
            SetManagerInTable(kTimeManagerSlot, m_PreviousTime);
        AudioManagerFixture::TearDown();
    }

    // The kit on the offline output at 44,100 Hz with 1024-frame blocks.
    void StartAudio44()
    {
        FMODKit::SetFakeDriverCount(0);
        // Rate and block size are read when OnLoaded starts the sound system, so they have to be
        // set before it.
        m_Manager->m_SampleRate = kSourceTestRate;
        m_Manager->m_DSPBufferSize = kSourceTestBlock;
        m_Manager->OnLoaded(0);
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    }

    // A mono clip whose every sample is 0.5, loaded.
    AudioClip* ConstantClip(int frames, const char* stem = "constant")
    {
        // 16384 / 32768 is 0.5, a value float holds exactly, so expected levels can be written as
        // simple products.
        const std::vector<int16_t> samples(static_cast<size_t>(frames), 16384);
        const std::vector<uint8_t> wav = AudioTestWav16(samples, 1, kSourceTestRate);
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip);
        clip->m_Resource.m_Source = WriteFile(stem, wav).c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kSourceTestRate;
        clip->m_Length = static_cast<float>(frames) / kSourceTestRate;
        clip->m_LoadType = 0;
        clip->OnLoaded(0);
        return clip;
    }

    GameObject& Object(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = NewTransformObject(name);
        gameObject->GetTransform()->SetPosition(position);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }

    // An enabled source that does not play on awake; after Reset its spatial
    // blend is 0 (2D).
    AudioSource& Source(AudioClip* clip, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject& gameObject = Object("source", position);
        auto* source = NewTestObject<AudioSource>();
        source->m_PlayOnAwake = false;
        // The clip may be null: several tests need only the component's fields or its video
        // voices.
        source->m_audioClip = clip;
        gameObject.AddComponentInternal(source);
        source->OnLoaded(0);
        return *source;
    }

    AudioListener& Listener(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject& gameObject = Object("listener", position);
        auto* listener = NewTestObject<AudioListener>();
        gameObject.AddComponentInternal(listener);
        listener->OnLoaded(0);
        return *listener;
    }

    void Updates(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Update();
    }

    static void SetSingleKey(AnimationCurve& curve, float value)
    {
        // All keys are removed first, because a single key makes the curve constant: it then gives
        // the same value at every distance.
        curve.RemoveKeys(0, curve.GetKeyCount());
        curve.InsertKey(Keyframe(0.0f, value));
    }

    std::vector<float> Captured() const { return FMODKit::CapturedSamples(m_Manager->GetFMODSystem()); }

    // The index of the first output frame (stereo) that is not silent, or -1.
    long FirstSoundingFrame() const
    {
        const std::vector<float> out = Captured();
        // Only the left sample of each pair is looked at, and the i + 1 bound leaves out an
        // incomplete pair. The index counts from the last time the captured samples were cleared.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            if (out[i] != 0.0f)
                return static_cast<long>(i / 2);
        // Tests that only need to know whether anything was heard compare with this -1.
        return -1;
    }

    // A time manager in its slot whose frame step is its first one after a
    // reset (0.02 s), so moves turn into velocities; answers 1 / step.
    float UseTimeManager()
    {
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreateObjectDefault);
        m_Time->Reset();
        m_Time->ResetTime(true);
        // The manager that was in the slot is only remembered here, not owned, so that TearDown
        // can put it back.
        m_PreviousTime = GetManagerFromTable(kTimeManagerSlot);
        SetManagerInTable(kTimeManagerSlot, m_Time.get());
        // With a step of 0.02 s this is 50, the factor from a move per frame to units per second.
        return m_Time->GetActiveClock().inverseDeltaTime;
    }

    // Destroyed in reverse order of creation at TearDown.
    std::vector<GameObject*> m_Objects;
    std::vector<AudioClip*> m_Clips;
    std::unique_ptr<TimeManager> m_Time;
    GameManager* m_PreviousTime = nullptr;
};

// ---- Scheduling -----------------------------------------------------------------

struct AudioSourceStartCase
{
    const char* name;
    // The sign picks the meaning: a negative value is a delay from now, zero of either sign starts
    // at once, and a positive value is an absolute time on the audio clock.
    double time;
    // Counted in output frames at 44100 Hz, so a delay of half a second is frame 22050.
    long firstFrame;
};

class AudioSourceStartTest : public AudioSourceTest, public testing::WithParamInterface<AudioSourceStartCase>
{
};

TEST_P(AudioSourceStartTest, FirstSoundingFrameIsTheClockAtTheNextUpdatePlusTheDelay)
{
    StartAudio44();
    AudioSource& source = Source(ConstantClip(4096));
    const uint64_t clockAtUpdate = m_Manager->GetDSPClock();
    source.Play(GetParam().time);
    EXPECT_TRUE(source.IsPlaying());
    // Enough updates to pass the expected start: 22050 / 1024 is 21, plus 2 gives 23 blocks or
    // 23552 frames.
    Updates(static_cast<int>(GetParam().firstFrame / kSourceTestBlock) + 2);
    EXPECT_EQ(FirstSoundingFrame(), GetParam().firstFrame);
    // The clock moves by exactly one for each stereo frame that is mixed.
    EXPECT_EQ(m_Manager->GetDSPClock() - clockAtUpdate, Captured().size() / 2);
}

// The clock is still at 0 when these play, so the absolute second falls on frame 44100. Minus zero
// must not be taken for a delay.
const AudioSourceStartCase kAudioSourceStartCases[] = {
    {"PlayNow", 0.0, 0},
    {"ScriptPlayWithoutDelayIsMinusZero", -0.0, 0},
    {"PlayDelayedHalfASecond", -0.5, 22050},
    {"AbsoluteOneSecond", 1.0, 44100},
};
INSTANTIATE_TEST_SUITE_P(Starts, AudioSourceStartTest, testing::ValuesIn(kAudioSourceStartCases),
                         [](const testing::TestParamInfo<AudioSourceStartCase>& param) { return param.param.name; });

TEST_F(AudioSourceTest, PlayerPauseMovesAbsoluteAndPendingStartsButNotRelativeOnesOrTheSourcesOwnPause)
{
    StartAudio44();
    AudioClip* clip = ConstantClip(4096);
    // Three updates under a pause, 3072 frames. The same length is used for both pauses below.
    const unsigned pause = 3 * kSourceTestBlock;

    // A player pause before Play moves a later absolute start. (A pause that
    // starts at DSP clock 0 would not be recorded: 0 means "not paused".)
    Updates(1);
    m_Manager->SetPlayerPause(true);
    Updates(3);
    m_Manager->SetPlayerPause(false);
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    // Clearing the samples and reading the clock together makes base the clock of captured frame
    // 0, so base plus a frame index is a clock position.
    const uint64_t base = m_Manager->GetDSPClock();
    AudioSource& absolute = Source(clip);
    absolute.Play(1.0);
    Updates(static_cast<int>((44100 + pause - base) / kSourceTestBlock) + 2);
    // An absolute start does not count paused time: one second is frame 44100, and the 3072 paused
    // frames push it to 47172 on the clock that kept running.
    EXPECT_EQ(base + FirstSoundingFrame(), 44100u + pause);
    absolute.Stop(true);

    // ... but not a relative one.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    AudioSource& relative = Source(clip);
    relative.Play(-0.5);
    // 24 blocks are 24576 frames, enough to reach 22050. The delay counts from the call to Play,
    // so the pause that ended before it has no effect.
    Updates(24);
    EXPECT_EQ(FirstSoundingFrame(), 22050);
    relative.Stop(true);

    // A player pause while the start is pending moves it by the paused length.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    AudioSource& pending = Source(clip);
    pending.Play(-0.5);
    Updates(1);
    m_Manager->SetPlayerPause(true);
    Updates(3);
    m_Manager->SetPlayerPause(false);
    Updates(24);
    // The pause falls inside the waiting time, so the start moves from 22050 to 25122. The 28
    // updates in all mix 28672 frames, which covers it.
    EXPECT_EQ(FirstSoundingFrame(), static_cast<long>(22050 + pause));
    pending.Stop(true);

    // The source's own pause does not move it.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    AudioSource& own = Source(clip);
    own.Play(-0.5);
    Updates(1);
    own.Pause();
    EXPECT_FALSE(own.IsPlaying());
    Updates(3);
    // On a paused source this Play continues the scheduled voice and does not start a new one. Its
    // time of 0 does not replace the delay that is still running.
    own.Play(0.0);
    Updates(22);
    // The 26 updates mix 26624 frames. The start stays at 22050 although three of those blocks
    // passed while the source was paused, because only a player pause shifts it.
    EXPECT_EQ(FirstSoundingFrame(), 22050);
}

TEST_F(AudioSourceTest, PlayResumesAPausedVoiceAndRestartsAPlayingOne)
{
    StartAudio44();
    AudioSource& source = Source(ConstantClip(44100));
    source.Play(0.0);
    Updates(4);
    // A handle to the voice, not the voice itself: it answers null once the voice is gone, which
    // the end of the test relies on.
    const SoundChannel first = source.GetMainChannel();
    const float playedTime = source.GetTime();
    EXPECT_GT(playedTime, 0.0f);

    source.Pause();
    Updates(2);
    EXPECT_FALSE(source.IsPlaying());
    source.Play(0.0);
    EXPECT_EQ(source.GetMainChannel().Get(), first.Get());
    // The position did not move during the two paused updates, so the voice goes on exactly where
    // it stopped.
    EXPECT_EQ(source.GetTime(), playedTime);
    EXPECT_TRUE(source.IsPlaying());

    // The source is playing this time, so the same call stops the voice and begins a new one at
    // time 0.
    source.Play(0.0);
    EXPECT_EQ(first.Get(), nullptr); // the old voice was stopped and is gone
    ASSERT_NE(source.GetMainChannel().Get(), nullptr);
    EXPECT_EQ(source.GetTime(), 0.0f);
}

TEST_F(AudioSourceTest, DisabledSourceWarnsAndPlaysNothing)
{
    StartAudio44();
    AudioSource& source = Source(ConstantClip(1024));
    source.SetEnabled(false);
    ScopedLogCapture log;
    source.Play(0.0);
    EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
    // The refusal comes before a voice is made, so there is nothing to stop afterwards.
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, SourceWithoutClipPlaysNothingAndLogsNothing)
{
    StartAudio44();
    // Unlike a disabled source, a missing clip is accepted without a message.
    AudioSource& source = Source(nullptr);
    ScopedLogCapture log;
    source.Play(0.0);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, StopInsideTheVoiceWalkTouchesNoFreedVoiceOrEntry)
{
    StartAudio44();
    AudioClip* clip = ConstantClip(44100);
    AudioSource& source = Source(clip);
    source.Play(0.0);
    // Two one-shots, one voice listed twice: each voice deletes itself and
    // its entries inside the kit's stop while the walk goes on.
    SoundChannel shot = clip->CreateChannel(false, 0);
    // Two separate voices of the same clip, made directly and so not known to the source until the
    // entries below are linked in.
    SoundChannel other = clip->CreateChannel(false, 0);
    ASSERT_TRUE(shot.IsValid() && other.IsValid());
    // The first voice is named twice on purpose. Stopping it removes two entries, one of which may
    // be the next one the walk would visit, so the walk must not hold on to a neighbour across a
    // stop.
    for (const SoundChannel* channel : {&shot, &shot, &other})
    {
        // The test allocates the entries but does not delete them: they are gone with their voices
        // once Stop has run.
        auto* entry = NewObjectLabeled<AudioSourceOneShot>(kMemAudio, __FILE__, __LINE__);
        entry->channel = *channel;
        (*channel)->m_AudioSource = &source;
        entry->link.AppendTo(source.m_OneShots);
    }
    Updates(1);
    source.Stop(true);
    // An empty list shows that both entries of the doubled voice were unlinked, not just the one
    // the walk had reached.
    EXPECT_TRUE(source.m_OneShots.Empty());
    EXPECT_FALSE(shot.IsValid());
    EXPECT_FALSE(other.IsValid());
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, VoiceThatEndsOnItsOwnLeavesTheSourceIdle)
{
    StartAudio44();
    // 1500 frames end inside the second block, and four updates run past that. Looping is switched
    // off, or the voice would never end.
    AudioSource& source = Source(ConstantClip(1500));
    source.SetLoop(false);
    source.Play(0.0);
    Updates(4);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, SoundSystemRestartTakesTheSourcesGroupsAndTheyPlayAgainAfterIt)
{
    StartAudio44();
    AudioSource& source = Source(ConstantClip(44100));
    source.Play(0.0);
    Updates(1);
    ASSERT_NE(source.GetDryGroup(), nullptr);
    // The groups belong to the sound system that is closed here, so the source has to forget them
    // and not release them later into the new system.
    m_Manager->ReloadSoundSystem();
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_FALSE(source.IsPlaying());
    // The captured samples are those of the new system, which is why the pointer is asked for
    // again.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    source.Play(0.0);
    Updates(1);
    // The same component plays without being loaded or enabled again, so Play must create the
    // missing groups itself.
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(FirstSoundingFrame(), 0);
}

// ---- Setters ------------------------------------------------------------------------

TEST_F(AudioSourceTest, PitchRefusesNaNAndInfinityAndVolumeClamps)
{
    AudioSource& source = Source(nullptr);
    struct PitchCase
    {
        float value;
        float expected;
        const char* warning;
    };
    // The order matters: a refused value leaves the pitch as it was, so the first two rows still
    // see the default of 1 and the accepted 0.5 has to come last.
    const PitchCase cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 1.0f,
         "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {std::numeric_limits<float>::infinity(), 1.0f,
         "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {0.5f, 0.5f, nullptr},
    };
    for (const PitchCase& c : cases)
    {
        ScopedLogCapture log;
        source.SetPitch(c.value);
        EXPECT_EQ(source.GetPitch(), c.expected);
        if (c.warning != nullptr)
            EXPECT_TRUE(log.Contains(c.warning)) << c.warning;
        else
            EXPECT_TRUE(log.Entries().empty());
    }
    // Volume is held to the range 0 to 1 and out-of-range values are clamped, where an unusable
    // pitch is ignored with a warning.
    source.SetVolume(1.5f);
    EXPECT_EQ(source.GetVolume(), 1.0f);
    source.SetVolume(-1.0f);
    EXPECT_EQ(source.GetVolume(), 0.0f);
}

TEST_F(AudioSourceTest, NegativePitchIsRefusedOnlyForCompressedClipsNotDecompressedOnLoad)
{
    StartAudio44();
    AudioClip* clip = ConstantClip(64);
    AudioSource& source = Source(clip);
    // Both fields are changed after the clip was loaded, so only the check in SetPitch sees them;
    // the clip's data stays as it was.
    clip->m_CompressionFormat = 1;
    clip->m_LoadType = 1;
    ScopedLogCapture log;
    source.SetPitch(-1.0f);
    EXPECT_EQ(source.GetPitch(), 1.0f);
    EXPECT_EQ(log.Warnings().size(), 1u);
    // The same compressed clip now counts as decompressed on load, which leaves the format alone
    // no reason to refuse playing backwards.
    clip->m_LoadType = 0;
    source.SetPitch(-1.0f);
    EXPECT_EQ(source.GetPitch(), -1.0f);
}

TEST_F(AudioSourceTest, MaxDistanceBelowMinStoresMinThenConsistencyAddsEpsilon)
{
    AudioSource& source = Source(nullptr);
    source.SetMinDistance(5.0f);
    source.SetMaxDistance(2.0f);
    // The setter raises a maximum of 2 to the minimum of 5, so for now the two are equal.
    EXPECT_EQ(source.GetMaxDistance(), 5.0f);
    source.CheckConsistency();
    // After the check the maximum lies strictly above the minimum. Near 5 neighbouring floats are
    // about 4.8e-7 apart, so adding 1e-6 does give a different value.
    EXPECT_EQ(source.GetMaxDistance(), 5.0f + 1e-6f);
    source.SetMinDistance(-3.0f);
    EXPECT_EQ(source.GetMinDistance(), 0.0f);
}

TEST_F(AudioSourceTest, SettingTheSameClipKeepsPlayingAnotherClipStops)
{
    StartAudio44();
    AudioClip* clip = ConstantClip(44100, "first");
    AudioSource& source = Source(clip);
    source.Play(0.0);
    Updates(1);
    // Kept to tell a continued voice from a new one: setting the same clip must leave this very
    // voice in place, and another clip must end it.
    const SoundChannel voice = source.GetMainChannel();
    source.SetAudioClip(clip);
    EXPECT_EQ(source.GetMainChannel().Get(), voice.Get());
    EXPECT_TRUE(source.IsPlaying());
    source.SetAudioClip(ConstantClip(64, "second"));
    EXPECT_FALSE(voice.IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

// ---- Spatialisation -------------------------------------------------------------

TEST_F(AudioSourceTest, RolloffModes)
{
    AudioSource& source = Source(nullptr);
    struct RolloffCase
    {
        int mode;
        float minDistance, maxDistance, rolloffScale, distance, expected;
    };
    // Logarithmic rolloff is min / (min + scale * (distance - min)): with min 1, scale 2 and
    // distance 3 that is 1 / 5 = 0.2. It is 1 inside the minimum, and 0 when the minimum is 0.
    // Linear rolloff falls from 1 at min to 0 at max, so 6 between 1 and 11 gives 0.5. The custom
    // curve is read at distance / max, and a max of 0 gives 1.
    const RolloffCase cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 0.5f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 2.0f, 0.5f},
        {AudioSource::kRolloffLogarithmic, 0.0f, 500.0f, 1.0f, 0.0f, 0.0f},
        {AudioSource::kRolloffLogarithmic, 0.0f, 500.0f, 1.0f, 7.0f, 0.0f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 3.0f, 0.2f},
        {AudioSource::kRolloffLinear, 4.0f, 4.0f, 1.0f, 2.0f, 1.0f},
        {AudioSource::kRolloffLinear, 1.0f, 11.0f, 1.0f, 6.0f, 0.5f},
        {AudioSource::kRolloffLinear, 1.0f, 11.0f, 1.0f, 20.0f, 0.0f},
        {AudioSource::kRolloffCustom, 0.0f, 0.0f, 1.0f, 3.0f, 1.0f},
        {AudioSource::kRolloffCustom, 0.0f, 10.0f, 1.0f, 5.0f, 0.5f},
    };
    for (const RolloffCase& c : cases)
    {
        source.rolloffMode = c.mode;
        source.MinDistance = c.minDistance;
        source.MaxDistance = c.maxDistance;
        m_Manager->m_RolloffScale = c.rolloffScale;
        // The curve is emptied because the consistency check fills in its default keys only for a
        // curve that has none.
        source.rolloffCustomCurve.RemoveKeys(0, source.rolloffCustomCurve.GetKeyCount());
        source.CheckConsistency(); // (0, 1) and (1, 0)
        // The check may have raised the maximum above the minimum, so the raw value goes back in
        // to reach the cases where both are equal.
        source.MaxDistance = c.maxDistance;
        EXPECT_NEAR(source.EvaluateRolloff(c.distance), c.expected, 1e-6f)
            << "mode " << c.mode << " distance " << c.distance;
    }
}

TEST_F(AudioSourceTest, ReverbSendInMillibels)
{
    // Up to a mix of 1 the level is 2000 * log10(mix): 0.5 gives -602. Above 1 it rises by 10000
    // per unit, so 1.0625 gives 625, and it stops at 1000. Zero and negative mixes have no
    // logarithm and take the floor of -10000.
    const std::pair<float, int32_t> cases[] = {{0.5f, -602},   {1.0625f, 625},  {2.0f, 1000},
                                               {0.0f, -10000}, {-1.0f, -10000}, {1.0f, 0}};
    for (const auto& [mix, room] : cases)
        EXPECT_EQ(AudioSource::ReverbRoomForMix(mix), room) << mix;
}

TEST_F(AudioSourceTest, ThreeDStepSetsBlendSpreadPanAndReverbOnTheVoice)
{
    StartAudio44();
    Listener();
    AudioSource& source = Source(ConstantClip(44100), Vector3f(3.0f, 0.0f, 0.0f));
    // Single keys make the three curves independent of distance, so the expected values follow
    // from the keys alone.
    SetSingleKey(source.panLevelCustomCurve, 1.0f);
    SetSingleKey(source.spreadCustomCurve, 0.25f);
    SetSingleKey(source.reverbZoneMixCustomCurve, 0.5f);
    // Out of range on purpose: the voice must receive 1.
    source.Pan2D = 3.0f;
    source.Play(0.0);
    Updates(1);
    SoundChannelInstance* voice = source.GetMainChannel().Get();
    ASSERT_NE(voice, nullptr);
    // The spread curve is a fraction of a full circle, 0.25 * 360 = 90 degrees. The reverb level
    // is the -602 that a mix of 0.5 gives.
    EXPECT_EQ(voice->Buffer().spread, 90.0f);
    EXPECT_EQ(voice->Buffer().panLevel, 1.0f);
    EXPECT_EQ(voice->Buffer().pan, 1.0f);
    EXPECT_EQ(voice->Buffer().reverb.Room, -602);

    source.BypassReverbZones = true;
    // The setting reaches the voice through this step, without another manager update, and sends
    // the reverb to its floor.
    source.UpdateAllChannels3D();
    EXPECT_EQ(voice->Buffer().reverb.Room, -10000);
}

TEST_F(AudioSourceTest, DopplerPitchFollowsTheApproachSpeedAndTheBlend)
{
    const Vector3f listener(0.0f, 0.0f, 0.0f), still(0.0f, 0.0f, 0.0f);
    // The source is at x = 10 with the listener at the origin, so a velocity of -34 points
    // straight at it.
    const Vector3f position(10.0f, 0.0f, 0.0f), approach(-34.0f, 0.0f, 0.0f);
    // With sound at 340 units per second the factor is 1 + 34 / 340 = 1.1. The first argument is
    // the blend: at 0.5 only half of the shift remains, 1.05, and at 0 none.
    EXPECT_NEAR(AudioSource::DopplerPitch(1.0f, 1.0f, 1.0f, position, approach, listener, still), 1.1f, 1e-6f);
    EXPECT_EQ(AudioSource::DopplerPitch(0.0f, 1.0f, 1.0f, position, approach, listener, still), 1.0f);
    EXPECT_NEAR(AudioSource::DopplerPitch(0.5f, 1.0f, 1.0f, position, approach, listener, still), 1.05f, 1e-6f);
    // Receding far faster than sound: the factor stops just above zero.
    const Vector3f away(1000.0f, 0.0f, 0.0f);
    // Unlimited, the factor would be 1 - 1000 / 340, which is negative and would play the clip
    // backwards.
    EXPECT_NEAR(AudioSource::DopplerPitch(1.0f, 1.0f, 1.0f, position, away, listener, still), 1e-6f, 1e-7f);
    // On top of the listener the speed counts as 0.
    EXPECT_EQ(AudioSource::DopplerPitch(1.0f, 1.0f, 1.0f, listener, approach, listener, still), 1.0f);
}

TEST_F(AudioSourceTest, OfflineOutputHalvesAFullyThreeDSourceAtTwiceTheMinDistance)
{
    StartAudio44();
    Listener();
    // The clip's 0.5 times the rolloff: 1 at the minimum distance of 1, then 1 / 2 at distance 2.
    // Doubling the expected sample therefore gives the attenuation.
    const float expected[] = {0.5f, 0.25f};
    for (int i = 0; i < 2; ++i)
    {
        // Straight ahead of the listener, so both ears hear it alike.
        AudioSource& source = Source(ConstantClip(4096), Vector3f(0.0f, 0.0f, static_cast<float>(i + 1)));
        // A source starts out fully 2D, where distance would not change its level.
        SetSingleKey(source.panLevelCustomCurve, 1.0f);
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
        source.Play(0.0);
        Updates(1);
        const std::vector<float> out = Captured();
        ASSERT_GE(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0], expected[i]) << "distance " << i + 1;
        EXPECT_FLOAT_EQ(out[1], expected[i]);
        EXPECT_FLOAT_EQ(source.GetAttenuation(), expected[i] * 2.0f);
        // The output sums all voices, so the first source has to be silent before the second one
        // is measured.
        source.Stop(true);
    }
}

// A spatializer plug-in from the test's static registry: it halves its input
// and halves the attenuation the source computed.
int32_t SpatializerHalfAttenuation(AudioEffectState*, float, float in, float* out)
{
    *out = in * 0.5f;
    return 0;
}
// Hooks the attenuation callback into the data the host provides. The pointer is used unchecked,
// so spatializerData must be set before create runs.
int32_t SpatializerCreate(AudioEffectState* state)
{
    static_cast<AudioSpatializerData*>(state->spatializerData)->distanceAttenuation = &SpatializerHalfAttenuation;
    return 0;
}
// Works on interleaved samples, length frames times the channel count, and takes the output to
// have as many channels as the input.
int32_t SpatializerProcess(AudioEffectState*, float* in, float* out, uint32_t length, int32_t channels, int32_t)
{
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        out[i] = in[i] * 0.5f;
    return 0;
}
// Built once at static initialisation. Every field not set here is zero, and the name has to equal
// the manager's m_SpatializerPlugin for a source to find this plug-in.
AudioEffectDefinition g_TestSpatializer = []
{
    AudioEffectDefinition definition{};
    std::snprintf(definition.name, sizeof(definition.name), "Test Spatializer");
    definition.flags = kAudioEffectSpatializer;
    definition.create = &SpatializerCreate;
    definition.process = &SpatializerProcess;
    return definition;
}();
// The registry hands out the address of this array of pointers, so it lives as long as the program
// and not just during the call.
AudioEffectDefinition* g_TestSpatializers[1] = {&g_TestSpatializer};

TEST_F(AudioSourceTest, SpatializerTakesOverPanAndAttenuationAndIsHeardInTheDryGroup)
{
    // The first function answers the number of plug-in entries, and the second hands out the
    // definitions of one entry and returns how many it has.
    SetAudioPluginRegistry({[] { return 1u; },
                            [](uint32_t, AudioEffectDefinition*** out) -> int64_t
                            {
                                *out = g_TestSpatializers;
                                return 1;
                            }});
    m_Manager->m_SpatializerPlugin = "Test Spatializer";
    StartAudio44();
    Listener();
    AudioSource& source = Source(ConstantClip(4096), Vector3f(2.0f, 0.0f, 0.0f));
    SetSingleKey(source.panLevelCustomCurve, 1.0f);
    SetSingleKey(source.spreadCustomCurve, 0.25f);
    // Set before Play, so the voice starts with the spatializer in its path.
    source.SetSpatialize(true);
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    source.Play(0.0);
    Updates(2);
    SoundChannelInstance* voice = source.GetMainChannel().Get();
    ASSERT_NE(voice, nullptr);
    // The spatializer places the sound, so the voice gets no 3D pan and no reverb of its own;
    // otherwise position would be applied twice.
    EXPECT_EQ(voice->Buffer().panLevel, 0.0f);
    EXPECT_EQ(voice->Buffer().reverb.Room, -10000);
    // Rolloff 0.5 at twice the min distance, halved again by the plug-in.
    EXPECT_FLOAT_EQ(source.GetAttenuation(), 0.25f);
    // The 0.5 clip at volume 0.25 (attenuation folded into the volume), then
    // the spatializer's own halving.
    const std::vector<float> out = Captured();
    ASSERT_GE(out.size(), 2u);
    // The product is 0.0625. Attenuation and plug-in halving are separate factors, so this sample
    // shows that neither is lost or applied twice.
    EXPECT_FLOAT_EQ(out[out.size() - 2], 0.5f * 0.25f * 0.5f);

    // Spatialize off releases the unit; the plain rolloff is back.
    source.SetSpatialize(false);
    // The new value is there at once, without an update: 1 / 2 at twice the minimum distance, with
    // no plug-in callback to halve it.
    EXPECT_FLOAT_EQ(source.GetAttenuation(), 0.5f);
    source.Stop(true);

    // A named spatializer that no plug-in offers.
    m_Manager->m_SpatializerPlugin = "Missing";
    // Capturing begins just before the switch, so the message is known to come from SetSpatialize
    // and not from playing.
    ScopedLogCapture log;
    source.SetSpatialize(true);
    EXPECT_TRUE(log.Contains("Audio source failed to initialize audio spatializer. An audio spatializer is specified "
                             "in the audio project settings, but the associated plugin was not found or initialized "
                             "properly. Please make sure that the selected spatializer is compatible with the "
                             "target."));
    // The definitions are released while the registry that supplied them is still set, and the
    // registry is then emptied so later tests find no plug-in.
    ReleaseAudioEffectDefinitions();
    SetAudioPluginRegistry({});
}

// Changing only the virtualise-effects setting restarts nothing, and every
// playing source applies it: with virtualisation off its effects run again.
TEST_F(AudioSourceTest, VirtualiseEffectsChangeAloneReachesPlayingSourcesWithoutARestart)
{
    SetAudioPluginRegistry({[] { return 1u; },
                            [](uint32_t, AudioEffectDefinition*** out) -> int64_t
                            {
                                *out = g_TestSpatializers;
                                return 1;
                            }});
    m_Manager->m_SpatializerPlugin = "Test Spatializer";
    StartAudio44();
    // There is no listener, and the source stays 2D, so distance plays no part: the level is 0.5
    // without the spatializer and 0.25 with it.
    AudioSource& source = Source(ConstantClip(44100));
    source.SetSpatialize(true);
    source.Play(0.0);
    Updates(2);
    ASSERT_NE(source.GetSpatializerDSP(), nullptr);
    // Switched off as a source does for a voice that went virtual: the
    // spatializer's halving is gone from the mix.
    ASSERT_EQ(source.GetSpatializerDSP()->setActive(false), FMOD_OK);
    // One block is mixed before reading, because the switch shows only in samples produced after
    // it.
    Updates(1);
    EXPECT_FLOAT_EQ(Captured()[Captured().size() - 2], 0.5f);

    // Held to be compared after the reload: a restart would have replaced this group.
    FMOD::ChannelGroup* groupBefore = m_Manager->GetFXUseVolGroup();
    m_Manager->m_VirtualizeEffects = false;
    // The unit was turned off by hand, so finding it active afterwards means that loading the
    // settings reached the source that is already playing.
    m_Manager->OnLoaded(0);
    EXPECT_EQ(m_Manager->GetFXUseVolGroup(), groupBefore);
    bool active = false;
    ASSERT_EQ(source.GetSpatializerDSP()->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
    Updates(1);
    EXPECT_FLOAT_EQ(Captured()[Captured().size() - 2], 0.25f);
    source.Stop(true);
    ReleaseAudioEffectDefinitions();
    SetAudioPluginRegistry({});
}

// With one real voice, the source played second runs virtual: its voice's
// switch turns its spatializer off, and the first source's end turns it on.
TEST_F(AudioSourceTest, SpatializerFollowsItsVoiceBetweenVirtualAndReal)
{
    SetAudioPluginRegistry({[] { return 1u; },
                            [](uint32_t, AudioEffectDefinition*** out) -> int64_t
                            {
                                *out = g_TestSpatializers;
                                return 1;
                            }});
    m_Manager->m_SpatializerPlugin = "Test Spatializer";
    // Set before the start, as the number of real voices is fixed when the sound system opens.
    m_Manager->m_RealVoiceCount = 1;
    StartAudio44();
    AudioSource& first = Source(ConstantClip(44100, "first"));
    AudioSource& second = Source(ConstantClip(44100, "second"));
    first.SetSpatialize(true);
    second.SetSpatialize(true);
    // The unit is used without a null check, so a source must be playing with spatialize on before
    // this is called. The asserts below make sure of it.
    auto active = [](AudioSource& source)
    {
        bool on = false;
        EXPECT_EQ(source.GetSpatializerDSP()->getActive(&on), FMOD_OK);
        return on;
    };
    // The order decides the outcome: the first source takes the single real voice while it is
    // alone, and the second finds it occupied.
    first.Play(0.0);
    Updates(1);
    second.Play(0.0);
    Updates(2);
    ASSERT_NE(first.GetSpatializerDSP(), nullptr);
    ASSERT_NE(second.GetSpatializerDSP(), nullptr);
    EXPECT_TRUE(active(first));
    EXPECT_FALSE(active(second));
    first.Stop(true);
    // The second voice becomes real during an update, not inside Stop, so some blocks have to run
    // before its unit is checked.
    Updates(2);
    EXPECT_TRUE(active(second));
    second.Stop(true);
    ReleaseAudioEffectDefinitions();
    SetAudioPluginRegistry({});
}

// ---- Listener -------------------------------------------------------------------

TEST_F(AudioSourceTest, ListenerEnabledLastIsInEffectAndListenerVolumeScalesEverySource)
{
    StartAudio44();
    AudioListener& first = Listener(Vector3f(1.0f, 0.0f, 0.0f));
    AudioListener& second = Listener(Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Manager->GetFirstListener(), &second);
    // Being created at a position is not a movement, so no velocity is reported yet.
    EXPECT_EQ(first.GetVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    second.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetFirstListener(), &first);
    second.SetEnabled(true);
    EXPECT_EQ(m_Manager->GetFirstListener(), &second);
    // Both send to the kit's one listener every update, the earlier one first.
    m_Manager->Update();
    FMOD_VECTOR heard{};
    m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &heard, nullptr, nullptr, nullptr);
    // The kit keeps only the last position it is sent. Reading 2 shows that the listener enabled
    // last is also sent last.
    EXPECT_EQ(heard.x, 2.0f);
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());

    m_Manager->SetListenerVolume(0.25f);
    AudioSource& source = Source(ConstantClip(4096));
    source.Play(0.0);
    Updates(1);
    const std::vector<float> out = Captured();
    ASSERT_GE(out.size(), 2u);
    // The clip's 0.5 times the listener volume of 0.25. The source's own volume is untouched.
    EXPECT_FLOAT_EQ(out[0], 0.125f);
}

// Listener 0 is the kit's only one. The null arguments skip the values that are not wanted.
FMOD_VECTOR KitListener(FMOD::System* system)
{
    FMOD_VECTOR position{};
    system->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    return position;
}

TEST_F(AudioSourceTest, ListenerUnderARigidBodyMovesOnlyInTheFixedStep)
{
    StartAudio44();
    GameObject& body = Object("body");
    auto* rigidbody = NewTestObject<AudioTestRigidbody>();
    body.AddComponentInternal(rigidbody);
    AudioListener& listener = Listener();
    GameObject* ear = listener.GetGameObject();
    // Keeping the world position on attaching means that the ear does not jump, and the move that
    // follows is the only one.
    ear->GetTransform()->SetParent(body.GetTransform(), kTransformWorldPositionStays);
    ear->GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    m_Manager->Update();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), AudioSource::kVelocityFixed);
    // The update picked the fixed mode from the body on the parent and left the move unsent, so
    // the kit still has the old position.
    EXPECT_EQ(KitListener(m_Manager->GetFMODSystem()).x, 0.0f);
    // Physics moves bodies in this step, so a listener below one is sampled in the same rhythm.
    m_Manager->FixedUpdate();
    EXPECT_EQ(KitListener(m_Manager->GetFMODSystem()).x, 4.0f);

    // Without a rigid body the listener follows every frame instead.
    AudioListener& free = Listener(Vector3f(0.0f, 2.0f, 0.0f));
    free.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    m_Manager->Update();
    EXPECT_EQ(free.GetVelocityUpdateMode(), AudioSource::kVelocityDynamic);
    // This listener was enabled last and so is sent after the one under the body; its position is
    // what remains in the kit.
    EXPECT_EQ(KitListener(m_Manager->GetFMODSystem()).y, 3.0f);
}

struct KitListenerState
{
    FMOD_VECTOR position, velocity, forward, up;
};

// Reads all four vectors in one call, so they describe the same moment. They are zeroed first.
KitListenerState KitListenerAll(FMOD::System* system)
{
    KitListenerState state{};
    system->get3DListenerAttributes(0, &state.position, &state.velocity, &state.forward, &state.up);
    return state;
}

TEST_F(AudioSourceTest, ListenerStartsAtRestWhereverItWasAndSendsADegenerateDirectionAsZero)
{
    // The time manager must be in its slot before the first update, because a velocity is the move
    // times the inverse of its frame step.
    const float inverseDelta = UseTimeManager();
    ASSERT_GT(inverseDelta, 0.0f);
    StartAudio44();
    AudioListener& listener = Listener(Vector3f(1.0f, 0.0f, 0.0f));
    Transform* transform = listener.GetGameObject()->GetTransform();

    // Moved while disabled: the first update after enabling reports no motion.
    listener.SetEnabled(false);
    // If the move from 1 to 5 were counted, the listener would report 4 * 50 = 200 units per
    // second and sources would be heard with a burst of doppler.
    transform->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    listener.SetEnabled(true);
    m_Manager->Update();
    KitListenerState kit = KitListenerAll(m_Manager->GetFMODSystem());
    EXPECT_EQ(kit.position.x, 5.0f);
    EXPECT_EQ(kit.velocity.x, 0.0f);
    transform->SetPosition(Vector3f(6.0f, 0.0f, 0.0f));
    m_Manager->Update();
    kit = KitListenerAll(m_Manager->GetFMODSystem());
    // One unit in a step of 0.02 s is 50 units per second.
    EXPECT_FLOAT_EQ(kit.velocity.x, inverseDelta);
    EXPECT_EQ(kit.forward.z, 1.0f);
    EXPECT_EQ(kit.up.y, 1.0f);

    // A rotation that gives no usable direction (damaged data left it NaN).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Written straight into the transform's storage, so no setter gets a chance to normalise or
    // refuse the value.
    transform->GetTransformTree()->m_TRS[transform->GetTransformIndex()].m_Rotation = Quaternionf(nan, nan, nan, nan);
    m_Manager->Update();
    kit = KitListenerAll(m_Manager->GetFMODSystem());
    // A zero vector is sent in place of the NaN one, so the bad rotation does not spread into the
    // kit's own mathematics.
    for (const FMOD_VECTOR& direction : {kit.forward, kit.up})
    {
        EXPECT_EQ(direction.x, 0.0f);
        EXPECT_EQ(direction.y, 0.0f);
        EXPECT_EQ(direction.z, 0.0f);
    }
}

// Physics as the audio module asks it: every rigid body moves at one velocity.
class AudioTestPhysics final : public IPhysics
{
public:
    // The test sets this, and GetRigidbodyVelocity answers it whichever body is asked about. The
    // other overrides do nothing or answer empty values.
    Vector3f velocity;

    void OverlapBoxWithCallback(const Vector3f&, const Vector3f&, const Quaternionf&, int32_t, int32_t,
                                OverlapBoxCallback, void*) override
    {
    }
    bool GetColliderShapeData(Collider*, ColliderShapeData&) override { return false; }
    void GetCollidersInChildren(GameObject&, bool, bool, std::vector<Velto::Component*>&) override {}
    void SetRigidbodyState(Rigidbody*, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody*, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Rigidbody*) override { return velocity; }
    Vector3f GetGravity() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    bool IsRigidbodyKinematic(Rigidbody*) override { return false; }
    void SetCapsuleHeight(Collider*, float) override {}
    void* ConvertCollision(const CollisionReport&) override { return nullptr; }
    int32_t GetColliderMaterial(Collider*) override { return 0; }
    int32_t GetMeshColliderMesh(Collider*) override { return 0; }
    void* CreatePhysicsMesh(Mesh*, bool) override { return nullptr; }
    bool CookMeshToBuffer(Mesh*, bool, std::vector<uint8_t>&) override { return false; }
    void ReleaseKitObject(void*) override {}
    void* CreateHeightField(const void*) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    void FreeMemory(void*) override {}
};

// The voice's doppler pitch from the source's own motion: a rigid body's
// velocity from physics, else the move since the last step.
TEST_F(AudioSourceTest, VoiceDopplerPitchComesFromTheRigidBodyOrFromTheMove)
{
    const float inverseDelta = UseTimeManager();
    StartAudio44();
    Listener();
    AudioTestPhysics physics;
    physics.velocity = Vector3f(-34.0f, 0.0f, 0.0f);
    // Registered before the first step, as the source asks the registry for the body's velocity.
    ModuleRegistry::SetPhysics(&physics);

    AudioSource& body = Source(ConstantClip(44100, "body"), Vector3f(10.0f, 0.0f, 0.0f));
    // The class ID 54 of this component is what makes the source count as having a rigid body. Its
    // pointer is only passed on to the fake physics, which never looks at it.
    body.GetGameObject()->AddComponentInternal(NewTestObject<AudioTestRigidbody>());
    SetSingleKey(body.panLevelCustomCurve, 1.0f);
    body.Play(0.0);
    m_Manager->Update();
    // For a source with a body the velocity is taken in the fixed step, so an update alone would
    // not be enough here.
    m_Manager->FixedUpdate();
    ASSERT_NE(body.GetMainChannel().Get(), nullptr);
    // 34 units per second towards the listener at 340 for sound gives 1 + 34 / 340 = 1.1.
    EXPECT_NEAR(body.GetMainChannel()->m_DopplerPitch, 1.1f, 1e-6f);
    // The physics object is local and must not stay registered. The second half also needs no
    // physics, as its source has no body.
    ModuleRegistry::SetPhysics(nullptr);

    // 0.68 units towards the listener in a 0.02 s step is 34 units per second.
    AudioSource& moved = Source(ConstantClip(44100, "moved"), Vector3f(10.68f, 0.0f, 0.0f));
    SetSingleKey(moved.panLevelCustomCurve, 1.0f);
    moved.Play(0.0);
    // The first update only records where the source is; the one after the move has a distance to
    // measure.
    m_Manager->Update();
    moved.GetGameObject()->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    m_Manager->Update();
    ASSERT_NE(moved.GetMainChannel().Get(), nullptr);
    // The rate is 0.68 * 50 = 34, so the result is again 1.1. The tolerance is wider because the
    // velocity comes from the difference of two float positions.
    EXPECT_NEAR(moved.GetMainChannel()->m_DopplerPitch, 1.0f + 0.68f * inverseDelta / 340.0f, 1e-4f);
}

// ---- Serialization -----------------------------------------------------------

void ExpectSameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    // The counts must agree before the loop, or GetKey could run past the end of the shorter
    // curve. The assert leaves only this helper, not the calling test.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.GetKey(i).time, b.GetKey(i).time);
        EXPECT_EQ(a.GetKey(i).value, b.GetKey(i).value);
        EXPECT_EQ(a.GetKey(i).inSlope, b.GetKey(i).inSlope);
        EXPECT_EQ(a.GetKey(i).outSlope, b.GetKey(i).outSlope);
    }
}

TEST_F(AudioSourceTest, CurrentVersionRoundTripsThroughEveryReader)
{
    auto* source = NewTestObject<AudioSource>();
    // The numbers all differ from one another, so two fields read in the wrong order show up and
    // do not cancel out.
    source->m_Volume = 0.75f;
    source->m_Pitch = -2.0f;
    source->Priority = 17;
    source->MinDistance = 2.0f;
    source->MaxDistance = 40.0f;
    source->Pan2D = -0.5f;
    source->rolloffMode = AudioSource::kRolloffLinear;
    source->Loop = source->SpatializePostEffects = source->BypassReverbZones = true;
    source->m_PlayOnAwake = false;
    Keyframe key(0.25f, 0.5f);
    // Only the incoming slope is set, so a reader that mixes up the two slopes is noticed.
    key.inSlope = 2.0f;
    source->rolloffCustomCurve.InsertKey(key);
    source->panLevelCustomCurve.InsertKey(Keyframe(0.5f, 0.125f));
    source->spreadCustomCurve.InsertKey(Keyframe(0.75f, 1.0f));
    source->reverbZoneMixCustomCurve.InsertKey(Keyframe(1.0f, 1.1f));

    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    // The tree describes the layout of the bytes. Both the byte swap and the tolerant reader need
    // it, while the direct reader relies on the order of the fields in Transfer.
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        source->Transfer(builder);
    }
    // Each reader is held to the same expectations. Comparisons are exact, since storing must not
    // round, and m_NeedsUpgrade must stay false because the data has the current version.
    auto expectSame = [&](const AudioSource& copy)
    {
        EXPECT_EQ(copy.m_Volume, 0.75f);
        EXPECT_EQ(copy.m_Pitch, -2.0f);
        EXPECT_EQ(copy.Priority, 17);
        EXPECT_EQ(copy.MinDistance, 2.0f);
        EXPECT_EQ(copy.MaxDistance, 40.0f);
        EXPECT_EQ(copy.Pan2D, -0.5f);
        EXPECT_EQ(copy.rolloffMode, AudioSource::kRolloffLinear);
        EXPECT_TRUE(copy.Loop && copy.SpatializePostEffects && copy.BypassReverbZones);
        EXPECT_FALSE(copy.Mute || copy.BypassEffects || copy.m_PlayOnAwake);
        ExpectSameCurve(copy.rolloffCustomCurve, source->rolloffCustomCurve);
        ExpectSameCurve(copy.panLevelCustomCurve, source->panLevelCustomCurve);
        ExpectSameCurve(copy.spreadCustomCurve, source->spreadCustomCurve);
        ExpectSameCurve(copy.reverbZoneMixCustomCurve, source->reverbZoneMixCustomCurve);
        EXPECT_FALSE(copy.m_NeedsUpgrade);
    };
    auto* direct = NewTestObject<AudioSource>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    expectSame(*direct);
    auto* swapped = NewTestObject<AudioSource>();
    // Swapping by the tree turns each value around at its own width, which gives the same data as
    // a machine of the other byte order would have stored.
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    expectSame(*swapped);
    auto* tolerant = NewTestObject<AudioSource>();
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    expectSame(*tolerant);
    // These have no game object and are not in the fixture's lists, so they are destroyed here.
    for (AudioSource* object : {source, direct, swapped, tolerant})
        DestroyObject(object);
}

// A key count far beyond the bytes that follow fails the read before the
// curve is sized for it; the consistency check then restores a usable curve.
TEST_F(AudioSourceTest, KeyCountBeyondTheDataFailsTheReadCleanly)
{
    auto* source = NewTestObject<AudioSource>();
    // The only key: the count is stored just before it.
    source->rolloffCustomCurve.RemoveKeys(0, source->rolloffCustomCurve.GetKeyCount());
    // The odd time of 1234.5 doubles as a marker that can be found again among the written bytes.
    source->rolloffCustomCurve.InsertKey(Keyframe(1234.5f, 0.5f));
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    const float marker = 1234.5f;
    size_t at = 0;
    // Goes byte by byte, as the marker's offset is not known. The bound keeps the four-byte
    // comparison inside the data.
    while (at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, &marker, 4) != 0)
        ++at;
    // Four bytes must lie before the marker to hold the count. The next check fails if the marker
    // was not found, because the search then stops with fewer than four bytes left.
    ASSERT_GE(at, 4u);
    ASSERT_LT(at + 4, bytes.size());
    const int32_t huge = 0x7FFFFFFF;
    // Overwrites the key count, which sits directly in front of the first key, whose first stored
    // value is its time.
    std::memcpy(bytes.data() + at - 4, &huge, 4);

    auto* copy = NewTestObject<AudioSource>();
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); }));
    // The curve is left empty, not partly filled, and that is the state in which the consistency
    // check puts in its two default keys.
    EXPECT_EQ(copy->rolloffCustomCurve.GetKeyCount(), 0);
    copy->CheckConsistency();
    EXPECT_EQ(copy->rolloffCustomCurve.GetKeyCount(), 2);
    DestroyObject(source);
    DestroyObject(copy);
}
} // namespace

// Older stored layouts, written the way those versions wrote them.
struct AudioSourceStoredV2
{
    // Only the two fields the version 2 test needs are stored. The reader has to cope with all
    // others being absent.
    float MaxDistance = 500.0f;
    AnimationCurve rolloffCustomCurve;
};
// Stored under the name AudioSource, so the reader takes the data for an ordinary source.
VELTO_STRUCT_SERIALIZE_TRAITS(AudioSourceStoredV2, "AudioSource")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, AudioSourceStoredV2& value)
{
    // The version number is what makes the reader convert the old curve; the field names are the
    // same as today.
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "MaxDistance", value.MaxDistance);
    TransferField(transfer, "rolloffCustomCurve", value.rolloffCustomCurve);
}

// The defaults describe a plain 1 / distance falloff between volumes 0 and 1, and the version 1
// test uses them unchanged.
struct AudioSourceStoredV1
{
    float m_Volume = 1.0f;
    float m_MinVolume = 0.0f;
    float m_MaxVolume = 1.0f;
    float m_RolloffFactor = 1.0f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(AudioSourceStoredV1, "AudioSource")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, AudioSourceStoredV1& value)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_Volume", value.m_Volume);
    TransferField(transfer, "m_MinVolume", value.m_MinVolume);
    TransferField(transfer, "m_MaxVolume", value.m_MaxVolume);
    TransferField(transfer, "m_RolloffFactor", value.m_RolloffFactor);
}

namespace
{
template <typename TStored>
void ReadStored(TStored& stored, AudioSource& source)
{
    const ByteArray bytes = WriteValue(stored);
    TypeTree tree;
    BuildValueTree(stored, tree);
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { source.Transfer(t); }));
}

TEST_F(AudioSourceTest, VersionTwoCurvesMoveToNormalisedDistanceAndAMissingPanIsKept)
{
    AudioSourceStoredV2 stored;
    Keyframe key(250.0f, 0.5f);
    // A slope is value per distance, so it must be scaled the opposite way from the key's time.
    key.inSlope = key.outSlope = 0.002f;
    stored.rolloffCustomCurve.InsertKey(key);
    auto* source = NewTestObject<AudioSource>();
    // The old data has no pan, so a value other than the default shows whether reading leaves the
    // field alone.
    source->Pan2D = 0.25f;
    ReadStored(stored, *source);
    ASSERT_EQ(source->rolloffCustomCurve.GetKeyCount(), 1);
    // Time 250 / 500 = 0.5, and the slope 0.002 * 500 = 1. Scaling the times without the slopes
    // would change the shape of the curve.
    EXPECT_EQ(source->rolloffCustomCurve.GetKey(0).time, 0.5f);
    EXPECT_NEAR(source->rolloffCustomCurve.GetKey(0).inSlope, 1.0f, 1e-6f);
    EXPECT_EQ(source->Pan2D, 0.25f);
    EXPECT_TRUE(source->m_NeedsUpgrade);
    DestroyObject(source);
}

TEST_F(AudioSourceTest, VersionOneVolumeRolloffBecomesACustomCurve)
{
    AudioSourceStoredV1 stored;
    auto* source = NewTestObject<AudioSource>();
    ReadStored(stored, *source);
    EXPECT_EQ(source->rolloffMode, AudioSource::kRolloffCustom);
    const AnimationCurve& curve = source->rolloffCustomCurve;
    // One key at 0, thirteen at doubling distances from 0.1 and one at the maximum distance.
    ASSERT_EQ(curve.GetKeyCount(), 15);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    for (int i = 1; i <= 13; ++i)
    {
        // Key 5 lies at 0.1 * 16 = 1.6 with the value 1 / 1.6 = 0.625. Keys nearer than distance 1
        // are held at volume 1.
        EXPECT_NEAR(curve.GetKey(i).time, 0.1 * std::pow(2.0, i - 1), 1e-3) << i;
        EXPECT_NEAR(curve.GetKey(i).value, std::min(1.0, 1.0 / curve.GetKey(i).time), 1e-5) << i;
    }
    EXPECT_NEAR(curve.GetKey(12).time, 204.8f, 1e-3f);
    EXPECT_NEAR(curve.GetKey(13).time, 409.6f, 1e-3f);
    // The next doubling, 819.2, would lie past the maximum of 500, so the last key is placed on
    // the maximum itself.
    EXPECT_EQ(curve.GetKey(14).time, 500.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).value, 1.0f / 500.0f);
    DestroyObject(source);
}
} // namespace

// ---- Video audio ---------------------------------------------------------------

namespace
{
TEST(AudioSampleRingTest, CapacityIsTheLargestPowerOfTwoWithin)
{
    EXPECT_EQ(AudioSampleRing::CapacityFor(0), 0u);
    EXPECT_EQ(AudioSampleRing::CapacityFor(1), 1u);
    EXPECT_EQ(AudioSampleRing::CapacityFor(64), 64u);
    // 705599 rounds down to 524288, which is 2 to the power of 19.
    EXPECT_EQ(AudioSampleRing::CapacityFor(2 * 44100 * 8 - 1), 524288u);
    // Sizes beyond 32 bits end at the largest power of two that the result can hold, and do not
    // wrap to 0.
    EXPECT_EQ(AudioSampleRing::CapacityFor(uint64_t(1) << 40), uint32_t(1) << 31);
}

// Whole frames only, bounded by the room and the data there, wrapping in two
// pieces.
TEST(AudioSampleRingTest, ReadsAndWritesWholeFramesAcrossTheWrap)
{
    EnsureObjectModelForTests();
    AudioSampleRing ring;
    // A request for 40 bytes rounds down to 32, which is 8 floats.
    ASSERT_TRUE(ring.Allocate(40)); // 32 bytes: four stereo frames
    ASSERT_EQ(ring.GetCapacity(), 32u);
    const float first[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(ring.Write(first, 7, 2), 6u); // the odd float is no whole frame
    float out[10] = {};
    // Counts are in floats and 5 is rounded down to 4. The samples 5 and 6 stay in the ring.
    EXPECT_EQ(ring.Read(out, 5, 2), 4u);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 3, 4}));
    const float second[] = {8, 9, 10, 11, 12, 13, 14, 15};
    // Two floats are still held, so 6 of the 8 places are free. The write puts 8 and 9 in the last
    // two places and 10 to 13 at the start.
    EXPECT_EQ(ring.Write(second, 8, 2), 6u); // room for three frames
    EXPECT_EQ(ring.Read(out, 10, 2), 8u);    // two pieces: before and after the wrap
    // 7 is missing because the first write refused it. All 8 places were in use at once, so a full
    // ring is not taken for an empty one.
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{5, 6, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(ring.Read(out, 10, 2), 0u);
    EXPECT_EQ(ring.GetReadPosition(), ring.GetWritePosition());
}

TEST_F(AudioSourceTest, VideoChannelRefusesFormatsNoTrackHas)
{
    StartAudio44();
    AudioSource& source = Source(nullptr);
    // No channels, more than eight, a rate of zero or below, and one of ten million are each
    // refused with null, before a ring is sized from them.
    for (auto format : {std::pair<int, int>{0, 44100}, {9, 44100}, {2, 0}, {2, -1}, {2, 10000000}})
        EXPECT_EQ(source.CreateVideoAudioChannel(format.first, format.second), nullptr)
            << format.first << " channels at " << format.second;
}

// The ring's samples reach the output; the rest of a block is silence.
TEST_F(AudioSourceTest, VideoChannelPlaysItsRingAndFillsTheRestWithSilence)
{
    StartAudio44();
    AudioSource& source = Source(nullptr);
    VideoAudioChannel* video = source.CreateVideoAudioChannel(2, kSourceTestRate);
    ASSERT_NE(video, nullptr);
    // At 8 bytes per stereo frame the ring holds 65536 frames, about 1.5 seconds.
    EXPECT_EQ(video->ring.GetCapacity(), 524288u);
    ASSERT_NE(video->dsp, nullptr);
    ASSERT_TRUE(video->channel.IsValid());

    const std::vector<float> frames(6, 0.25f);
    ASSERT_EQ(video->ring.Write(frames.data(), 6, 2), 6u);
    // The callback is called directly with a state made by hand; the unit in it is all it has to
    // find the ring by.
    FMOD_DSP_STATE state{video->dsp, nullptr, 0};
    // Filled with -1, so the zeros expected in the last frame must have been written by the
    // callback. Three frames are in the ring and four are asked for.
    std::vector<float> out(8, -1.0f);
    EXPECT_EQ(VideoAudioChannel::ReadCallback(&state, nullptr, out.data(), 4, 2, 2), FMOD_OK);
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.0f, 0.0f}));

    const std::vector<float> block(2 * kSourceTestBlock, 0.5f);
    ASSERT_EQ(video->ring.Write(block.data(), static_cast<uint32_t>(block.size()), 2), block.size());
    Updates(2);
    EXPECT_NE(FirstSoundingFrame(), -1);
    // Equal positions mean that the mixer drained the whole block. What it asks for after that is
    // silence, not old samples.
    EXPECT_EQ(video->ring.GetReadPosition(), video->ring.GetWritePosition());
}

// Disabled, the source mutes its video voice and releases its groups;
// enabled again, the voice is heard again through new groups.
TEST_F(AudioSourceTest, VideoChannelIsHeardAgainAfterTheSourceIsEnabledAgain)
{
    StartAudio44();
    AudioSource& source = Source(nullptr);
    VideoAudioChannel* video = source.CreateVideoAudioChannel(2, kSourceTestRate);
    ASSERT_NE(video, nullptr);
    source.SetEnabled(false);
    // The voice outlives the disabling, as its ring and unit are still used by whoever feeds the
    // video; it is only muted.
    ASSERT_TRUE(video->channel.IsValid());
    EXPECT_TRUE(video->channel->Buffer().mute);
    EXPECT_EQ(source.GetDryGroup(), nullptr);

    source.SetEnabled(true);
    // The old groups were released, so the voice has to be moved into the new ones. Without that
    // it would be unmuted but still not heard.
    ASSERT_NE(source.GetDryGroup(), nullptr);
    EXPECT_FALSE(video->channel->Buffer().mute);
    const std::vector<float> block(2 * kSourceTestBlock, 0.5f);
    ASSERT_EQ(video->ring.Write(block.data(), static_cast<uint32_t>(block.size()), 2), block.size());
    // Cleared after the source is enabled, so any sound found comes from the new groups.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    Updates(2);
    EXPECT_NE(FirstSoundingFrame(), -1);
}

// The closing sound system takes the video voices and units with it; the
// source keeps nothing of the old system (ASan: no later use of its units).
TEST_F(AudioSourceTest, SoundSystemRestartReleasesVideoChannels)
{
    StartAudio44();
    AudioSource& source = Source(nullptr);
    ASSERT_NE(source.CreateVideoAudioChannel(2, kSourceTestRate), nullptr);
    m_Manager->ReloadSoundSystem();
    ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
    // The entries pointed to voices and units of the closed system, so none may remain for a later
    // release.
    EXPECT_TRUE(source.m_VideoAudioChannels.Empty());
    // Another format on the new system shows that the source can make video voices again, and the
    // update mixes it once.
    EXPECT_NE(source.CreateVideoAudioChannel(1, 22050), nullptr);
    Updates(1);
}

// A decoded movie's sound, through the media loader's tap and the video audio
// feed, lands in the ring of the video voice the module makes on the track's
// source, sample for sample, and is heard; the loader reports the end.
TEST_F(AudioSourceTest, AMoviesSoundReachesItsSourceThroughTheVideoAudioFeed)
{
    StartAudio44();
    AudioSource& source = Source(nullptr);
    // The module's start installs the maker of the sources' video outputs.
    RegisterAudioModule();
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Invoke(block);

    kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    // The empty file serves only to get a path in the fixture's keeping; the movie is written over
    // it.
    const std::string path = WriteFile("movie.mov", {}).c_str();
    std::string error;
    ASSERT_TRUE(kit::test::WriteTestMovie(path, spec, &error)) << error;

    // Time passes only when the test advances this clock, so playback does not depend on how fast
    // the machine is.
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    kit::media::Library::Install(&kit::media::Library::Decoding());
    {
        // The feed and the loader live in this inner block so that they are gone before the
        // library and the main loop below are taken away.
        VideoAudioFeed feed;
        VideoAudioFeed::Track track;
        // The track names its source by instance ID, so the ID must belong to a live source when
        // the movie opens.
        track.audioSource = source.GetInstanceID();
        track.enabled = true;
        feed.GetTracks().PushBack(track);
        PlayerPriv priv{&feed};
        AVFoundationMediaLoader loader(&priv, false);
        int ended = 0;
        // Counts the calls, so an end reported twice would fail the check for exactly 1.
        loader.SetReachedEndCallback([](void* target) { ++*static_cast<int*>(target); }, &ended);
        ASSERT_TRUE(loader.OpenWithURL(core::string(path.c_str())));
        // Opening finishes through work queued on the loop. Eight turns limit how long it may
        // take, and the clock stands still meanwhile.
        for (int turn = 0; turn < 8; ++turn)
            loop.RunOnce(false);
        ASSERT_TRUE(loader.IsReady());
        ASSERT_FALSE(source.m_VideoAudioChannels.Empty());
        VideoAudioChannel* voice = source.m_VideoAudioChannels.next->owner;
        // The voice takes the format of the movie's track, two channels at 8000 Hz, not that of
        // the 44100 Hz output.
        EXPECT_EQ(voice->channels, 2);
        EXPECT_EQ(voice->sampleRate, 8000);

        loader.Play();
        // At most 40 steps of 0.05 s, two seconds of movie time, so a missing end fails the test
        // and does not hang it. The manager is not updated here, so nothing is taken out of the
        // ring while the movie plays.
        for (int step = 0; step < 40 && ended == 0; ++step)
        {
            clock.Advance(0.05);
            loop.RunOnce(false);
        }
        EXPECT_EQ(ended, 1);
        // Room for one frame more than the movie has: the read must come back exactly that frame
        // short, which shows that the ring holds nothing extra.
        std::vector<float> sound(2 * kit::test::TestMovieSoundFrames(spec) + 2, 0.0f);
        ASSERT_EQ(voice->ring.Read(sound.data(), static_cast<uint32_t>(sound.size()), 2), sound.size() - 2);
        // The expected tone is on the 16-bit scale, so it is divided by 32768 to compare with the
        // float samples in the ring.
        for (uint32_t f = 0; f < kit::test::TestMovieSoundFrames(spec); ++f)
            for (int c = 0; c < 2; ++c)
                ASSERT_FLOAT_EQ(sound[2 * f + uint32_t(c)], kit::test::TestMovieToneSample(spec, f, c) / 32768.0f)
                    << "frame " << f << " channel " << c;

        // What the feed writes next is heard.
        ASSERT_TRUE(feed.SubmitSamples(0, std::vector<float>(2 * kSourceTestBlock, 0.5f).data(), kSourceTestBlock));
        // Cleared after the samples went into the ring and before they are mixed, so what is heard
        // can only come from this block.
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
        Updates(2);
        EXPECT_NE(FirstSoundingFrame(), -1);

        // The source lets its voice go first: the feed's output is closed, not gone.
        source.ReleaseVideoAudioChannels();
        // The feed must notice that its voice is gone and answer false; writing on would use a
        // ring that was released with the voice.
        EXPECT_FALSE(feed.SubmitSamples(0, std::vector<float>(4, 0.5f).data(), 2));
        loader.StopOutput();
    }
    kit::media::Library::Install(nullptr);
    // The loop is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    kit::RunLoop::SetMain(nullptr);
    // Runs the shutdown callbacks to undo the module start at the top, so later tests do not find
    // this module in the registry.
    block->lists[2].Invoke(block);
}
} // namespace
