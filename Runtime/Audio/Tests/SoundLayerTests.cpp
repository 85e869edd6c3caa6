/*
 * Drives sound handles, their voices and the sound manager against the kit's offline output, using
 * small WAV files written for each test. A test opens a file through GetHandle, asks the handle
 * for a channel, then checks the kit's own channel, the manager's sound lists or the captured log.
 * A kit switch can hold opens back, which lets a test act on a sound that is still loading.
 * Switches that affect an open or the start of the kit therefore have to be set before that step.
 */
#include "Runtime/Audio/SoundManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Starts the kit before each test and keeps the sound manager at hand. The pointer is borrowed
// from the audio manager: once CloseSoundSystem has run, GetSoundManager answers null and m_Sounds
// must not be used.
class SoundLayerTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        StartAudio();
        m_Sounds = m_Manager->GetSoundManager();
        ASSERT_NE(m_Sounds, nullptr);
    }

    StreamedResource Resource(const std::string& name)
    {
        StreamedResource resource;
        resource.m_Source = name.c_str();
        return resource;
    }

    // The file's 48000 Hz matches the output rate, so at pitch 1 one frame of the file is one
    // frame of the mix. The default mode lacks FMOD_NONBLOCKING, so the sound is loaded on return;
    // tests of the loading state add that flag. A second call in one test writes to the same file
    // name again.
    SoundHandle OpenRamp(int frames, FMOD_MODE mode = FMOD_SOFTWARE | FMOD_CREATESAMPLE)
    {
        const std::string name = WriteFile("ramp", AudioTestWav16(AudioTestRamp(frames), 1, 48000));
        return m_Sounds->GetHandle(Resource(name), -1, mode, 0, nullptr);
    }

    void Frame()
    {
        m_Manager->Update();
        m_Sounds->Update();
    }

    SoundManager* m_Sounds = nullptr;
};

TEST_F(SoundLayerTest, HandleCopiedTwiceIsDisposedAfterTheSecondRelease)
{
    SoundHandle first = OpenRamp(100);
    // A raw pointer lets the test look at the instance after both handles have let go. It may be
    // read only until the update below.
    SoundHandle::Instance* instance = first.GetInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetLoadState(), SoundHandle::kLoadStateLoaded);
    // The copy shares the instance and counts as a second reference, so the first Release must not
    // dispose it.
    SoundHandle second = first;
    first.Release();
    EXPECT_FALSE(instance->m_Disposed);
    second.Release();
    EXPECT_TRUE(instance->m_Disposed);
    // The next update deletes it.
    m_Sounds->Update();
    EXPECT_TRUE(m_Sounds->m_DisposedSounds.Empty());
}

TEST_F(SoundLayerTest, HeldBackSoundHandsOutAPendingVoiceWhoseBufferedValuesReachTheKit)
{
    // Set before the open, or the load could finish before the pending voice is checked.
    FMODKit::SetHoldBackOpens(true);
    SoundHandle handle = OpenRamp(2000, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoadStateLoadingContainer);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Each variable starts at a value the checks reject, so a call that writes nothing fails the
    // test.
    bool isVirtual = false, playing = true;
    unsigned int position = 7;
    channel->isVirtual(&isVirtual);
    channel->isPlaying(&playing);
    channel->GetPositionMS(&position);
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(playing);
    EXPECT_EQ(position, 0u);
    channel->m_Pitch = 1.5f;
    channel->m_DopplerPitch = 0.5f;
    channel->m_SourceVolume = 0.25f;
    EXPECT_EQ(channel->setPriority(7), FMOD_OK);
    EXPECT_EQ(channel->setChannelGroup(m_Manager->GetFXUseVolGroup()), FMOD_OK);
    // Clock 1000000 is over 3900 blocks of 256 frames from clock 0, so the updates run during the
    // load do not move the voice off frame 10.
    EXPECT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1000000), FMOD_OK);
    EXPECT_EQ(channel->SetPositionPCM(10), FMOD_OK);

    FMODKit::SetHoldBackOpens(false);
    while (handle->GetLoadState() != SoundHandle::kLoadStateLoaded)
        Frame();
    // The same channel object now has a kit channel behind it; the caller does not fetch a new one
    // after the load.
    ASSERT_FALSE(channel->IsPending());
    FMOD::Channel* kit = channel->GetFMODChannel();
    float frequency = 0.0f, volume = 0.0f;
    int priority = 0;
    bool paused = true;
    FMOD::ChannelGroup* group = nullptr;
    unsigned int hi = 1, lo = 0, pcm = 0;
    kit->getFrequency(&frequency);
    kit->getVolume(&volume);
    kit->getPriority(&priority);
    kit->getPaused(&paused);
    kit->getChannelGroup(&group);
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    kit->getPosition(&pcm, FMOD_TIMEUNIT_PCM);
    // Both pitch factors scale the file's rate: 1.5 * 0.5 * 48000 = 36000 Hz.
    EXPECT_FLOAT_EQ(frequency, 1.5f * 0.5f * 48000.0f);
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(priority, 7);
    EXPECT_FALSE(paused);
    EXPECT_EQ(group, m_Manager->GetFXUseVolGroup());
    // The kit splits the 64-bit clock into two 32-bit halves; 1000000 fits in the low one.
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 1000000u);
    EXPECT_EQ(pcm, 10u);
}

// Sounds whose open never ends within the kit's wait limit are given up on,
// with the limit in the message: the flush leaves them for a later update
// (which releases them once the open ends), the shutdown leaves them
// unreleased.
TEST_F(SoundLayerTest, FlushAndShutdownGiveUpOnOpensThatOutlastTheWaitLimit)
{
    // These 50 ms are the "0.05 s" in both messages below.
    FMODKit::SetOpenWaitLimitMilliseconds(50);
    FMODKit::SetHoldBackOpens(true);
    SoundHandle flushed = OpenRamp(200, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    ASSERT_TRUE(flushed.IsValid());
    // The open is still held, so the sound can only wait on the disposed list.
    flushed->Dispose();
    {
        ScopedLogCapture log;
        m_Sounds->FlushDisposedSounds();
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"SoundManager::FlushDisposedSounds: sounds still opening "
                                                          "after 0.05 s; left for a later update"}));
    }
    EXPECT_FALSE(m_Sounds->m_DisposedSounds.Empty());
    // Lets the opens held so far finish but leaves the switch on, so the second sound below is
    // held in its turn.
    FMODKit::ReleaseHeldOpens();
    while (!m_Sounds->m_DisposedSounds.Empty())
        Frame();

    SoundHandle held = OpenRamp(200, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    ASSERT_FALSE(m_Sounds->m_LoadingSounds.Empty());
    {
        ScopedLogCapture log;
        m_Manager->CloseSoundSystem();
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"SoundManager: sounds still opening after 0.05 s at "
                                                          "shutdown; they are left to the sound kit"}));
    }
    EXPECT_EQ(m_Manager->GetSoundManager(), nullptr);
    EXPECT_FALSE(held.IsValid()) << "the record of the sound still opening went with the manager";
    FMODKit::SetHoldBackOpens(false);
}

TEST_F(SoundLayerTest, VoiceStoppedBeforeTheLoadNeverStartsAndTheSoundGoes)
{
    FMODKit::SetHoldBackOpens(true);
    SoundHandle handle = OpenRamp(200, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    SoundChannel channel = handle.CreateChannel(false);
    channel->Stop();
    handle.Release(); // still loading: not disposed yet
    EXPECT_FALSE(m_Sounds->m_LoadingSounds.Empty());
    FMODKit::SetHoldBackOpens(false);
    // Both lists are watched because the sound leaves the loading list before it is deleted from
    // the disposed one.
    while (!m_Sounds->m_LoadingSounds.Empty() || !m_Sounds->m_DisposedSounds.Empty())
        Frame();
    // Loaded with only a stopped voice waiting: disposed and deleted, never played.
    EXPECT_TRUE(m_Sounds->m_LoadedSounds.Empty());
    EXPECT_FALSE(channel.IsValid());
    // Starts at -1 so that a count of 0 must have come from the kit.
    int playing = -1;
    m_Manager->GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}

TEST_F(SoundLayerTest, MinMaxDistanceIsClampedForTheKitButBufferedAsGiven)
{
    SoundHandle handle = OpenRamp(100);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_FALSE(channel->IsPending());
    // The kit gets a minimum of 0 for the -1 given, while the maximum of 5 passes unchanged.
    EXPECT_EQ(channel->set3DMinMaxDistance(-1.0f, 5.0f), FMOD_OK);
    float minDistance = 9.0f, maxDistance = 9.0f;
    channel->GetFMODChannel()->get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_EQ(minDistance, 0.0f);
    EXPECT_EQ(maxDistance, 5.0f);
    EXPECT_EQ(channel->Buffer().minDistance, -1.0f);
}

TEST_F(SoundLayerTest, PlayingADisposedInstanceLogsAndGivesNoVoice)
{
    SoundHandle handle = OpenRamp(100);
    SoundHandle::Instance* instance = handle.GetInstance();
    m_Sounds->DisposeSound(instance);
    // Capture starts after the disposal, so the single error counted comes from the attempt to
    // play.
    ScopedLogCapture log;
    SoundChannel channel = instance->CreateChannel(handle, false);
    EXPECT_FALSE(channel.IsValid());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Error: Trying to play disposed sound!\n");
}

// Many clips stream from one resource file: the line for bytes that are no
// sound names the clip as well as the file.
TEST_F(SoundLayerTest, ResourceThatIsNoSoundIsReportedWithItsClip)
{
    // Sixty-four equal bytes have no RIFF header, so the open fails in spite of the .wav name.
    const std::string name = WriteFile("notasound", std::vector<uint8_t>(64, 0x5A));
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(clip, nullptr);
    clip->SetName("Click");
    {
        ScopedLogCapture log;
        SoundHandle handle = m_Sounds->GetHandle(Resource(name), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, clip);
        EXPECT_EQ(handle.GetInstance(), nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        // rfind from position 0 answers 0 only when the line starts with this text. What follows
        // the last bracket is left uncompared.
        EXPECT_EQ(log.Errors()[0].rfind(
                      "Error: Cannot create FMOD::Sound instance for the clip 'Click' (resource " + name + "), (", 0),
                  0u)
            << log.Errors()[0];
    }
    // The clip was made here and the fixture does not know it, so the test destroys it, after the
    // handle's scope has ended.
    DestroyObject(clip);
}

TEST_F(SoundLayerTest, StopEndsTheVoiceInsideTheKitCallAndEveryChannelReadsNull)
{
    SoundHandle handle = OpenRamp(1000);
    SoundChannel channel = handle.CreateChannel(false);
    SoundChannel copy = channel;
    ASSERT_FALSE(channel->IsPending());
    channel->Stop(); // the END callback deletes the voice inside the kit's stop
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    // A voice still playing when its sound goes is stopped there the same way.
    SoundChannel playing = handle.CreateChannel(false);
    // Disposing the instance directly ends its voices even though the handle still refers to it.
    handle.GetInstance()->Dispose();
    EXPECT_FALSE(playing.IsValid());
    m_Sounds->Update();
}

TEST_F(SoundLayerTest, VoicesEndedByTheKitDeleteThemselves)
{
    SoundHandle handle = OpenRamp(100);
    SoundChannel channel = handle.CreateChannel(false);
    // The 100 frames fit into one block of 256, so a single mix plays the sound to its end.
    Frame();
    EXPECT_FALSE(channel.IsValid());
}

using SoundLayerVoiceLimitTest = AudioManagerFixture;

// Uses the plain fixture because the voice count must be set before StartAudio loads the manager;
// SoundLayerTest would have started the kit already.
TEST_F(SoundLayerVoiceLimitTest, WithOneVirtualVoiceTheSecondPlayWarns)
{
    m_Manager->m_VirtualVoiceCount = 1;
    StartAudio();
    const std::string name = WriteFile("ramp", AudioTestWav16(AudioTestRamp(500), 1, 48000));
    StreamedResource resource;
    resource.m_Source = name.c_str();
    SoundHandle handle =
        m_Manager->GetSoundManager()->GetHandle(resource, -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, nullptr);
    // Created paused, so it cannot play out and keeps hold of the only voice while the second is
    // asked for.
    SoundChannel first = handle.CreateChannel(true);
    EXPECT_TRUE(first.IsValid());
    ScopedLogCapture log;
    SoundChannel second = handle.CreateChannel(true);
    EXPECT_FALSE(second.IsValid());
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "Ran out of virtual channels. Sound will not be played.");
}

using SoundLayerDeathTest = SoundLayerTest;

// The threadsafe style runs the test binary afresh for the child instead of carrying on from a
// fork of a process that may have other threads. The second thread is made inside the statement,
// so it exists only in the child that is expected to die.
TEST_F(SoundLayerDeathTest, UpdateOffTheMainThreadReportsAndStops)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            std::thread other([this] { m_Sounds->Update(); });
            other.join();
        },
        "Function void SoundManager::Update\\(\\) may only be called from main thread!");
}
} // namespace
