/*
 * Drives AudioClip from choosing an open mode, through loading and playback, to serialization,
 * against an FMOD system whose mixed output the tests can read back. The fixture builds clips over
 * small generated WAV files, and each test sets members directly before calling the clip. Loading
 * has two halves: PostReadHook may open the sound early through a process-wide hook and park it in
 * m_PendingSound, and OnLoaded then moves it into m_Sound or opens it on the spot. Tests that open
 * or play a sound call StartAudio first, and those that install a hook remove it right after
 * PostReadHook.
 */
#include "Runtime/Audio/AudioClip.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
class AudioClipTest : public AudioManagerFixture
{
protected:
    // Clips are destroyed first, while the base fixture is still set up. A test that destroys a
    // clip itself must take it out of m_Clips beforehand, or it would be destroyed twice.
    void TearDown() override
    {
        for (AudioClip* clip : m_Clips)
            DestroyObject(clip);
        AudioManagerFixture::TearDown();
    }

    AudioClip* MakeClip()
    {
        // The cast holds because the class info passed to Produce is AudioClip's own.
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip);
        return clip;
    }

    // A clip over a span of a file with some bytes before it.
    AudioClip* MakeRampClip(int frames, int loadType)
    {
        // The 37 filler bytes put the WAV header at a non-zero offset, so a load that ignored
        // m_Offset would start reading in the filler and not find a header.
        std::vector<uint8_t> file(37, 0xAB);
        const std::vector<uint8_t> wav = AudioTestWav16(AudioTestRamp(frames), 1, 48000);
        file.insert(file.end(), wav.begin(), wav.end());
        AudioClip* clip = MakeClip();
        clip->m_Resource.m_Source = WriteFile("clip", file).c_str();
        clip->m_Resource.m_Offset = 37;
        // The size counts the WAV alone, without the filler, so offset plus size ends exactly at
        // the end of the file.
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = 48000;
        // The length in seconds has to agree with the frame count and rate written to the WAV: 600
        // frames at 48000 give 0.0125.
        clip->m_Length = frames / 48000.0f;
        clip->m_LoadType = loadType;
        return clip;
    }

    // Clips in order of creation, owned by the fixture until TearDown.
    std::vector<AudioClip*> m_Clips;
};

// One row of inputs for the mode calculation. The name becomes the suffix of the generated test,
// so it must be unique and use characters gtest accepts.
struct AudioClipModeCase
{
    const char* name;
    int channels;
    float length;
    int loadType;
    int compression;
    FMOD_MODE expected;
};

// Load types 0, 1 and 2 ask for a sample, a compressed sample and a stream, and the later rows are
// the exceptions. A 0.3 second clip of type 2 drops from stream to compressed sample, while six
// channels of type 1 rise to a stream with format 3 but not with format 0.
const AudioClipModeCase kAudioClipModeCases[] = {
    {"PcmSample", 2, 3.0f, 0, 0, 0x52 | FMOD_CREATESAMPLE},
    {"HardwareFormats4", 2, 3.0f, 0, 4, 0x32 | FMOD_CREATESAMPLE},
    {"HardwareFormats5", 1, 3.0f, 1, 5, 0x32 | FMOD_CREATECOMPRESSEDSAMPLE},
    {"HardwareFormats8", 1, 3.0f, 2, 8, 0x32 | FMOD_CREATESTREAM},
    {"ShortStereoStreamIsCompressedSample", 2, 0.3f, 2, 0, 0x52 | FMOD_CREATECOMPRESSEDSAMPLE},
    {"SixChannelsCompressedStream", 6, 3.0f, 1, 3, 0x52 | FMOD_CREATESTREAM},
    {"SixChannelsFormatZeroStays", 6, 3.0f, 1, 0, 0x52 | FMOD_CREATECOMPRESSEDSAMPLE},
};

// WithParamInterface adds only the parameter, because AudioClipTest already derives from
// testing::Test and TestWithParam would bring in a second copy of that base.
class AudioClipModeTest : public AudioClipTest, public testing::WithParamInterface<AudioClipModeCase>
{
};

// Runs without StartAudio, so the calculation has to work from the clip's members with no running
// sound system.
TEST_P(AudioClipModeTest, CalculatesTheKitMode)
{
    const AudioClipModeCase& c = GetParam();
    AudioClip* clip = MakeClip();
    clip->m_Channels = c.channels;
    clip->m_Length = c.length;
    clip->m_LoadType = c.loadType;
    clip->m_CompressionFormat = c.compression;
    EXPECT_EQ(clip->CalculateFMODMode(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioClipModeTest, testing::ValuesIn(kAudioClipModeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Background loading would ask for a non-blocking open, but the tracker flag wins: the clip opens
// blocking with accurate time and one error is logged.
TEST_F(AudioClipTest, BackgroundTrackerOpensBlockingAccurateAndLogs)
{
    AudioClip* clip = MakeClip();
    clip->m_IsTrackerFormat = true;
    clip->m_LoadInBackground = true;
    ScopedLogCapture log;
    const FMOD_MODE mode = clip->CalculateFMODMode();
    EXPECT_EQ(mode & FMOD_NONBLOCKING, 0u);
    EXPECT_NE(mode & FMOD_ACCURATETIME, 0u);
    ASSERT_EQ(log.Errors().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(log.Errors()[0].rfind("At present background loading of tracked music files is not supported", 0), 0u);
}

TEST_F(AudioClipTest, PlayedHeadlessTheClipComesOutOfTheOfflineOutputSampleBySample)
{
    StartAudio();
    AudioClip* clip = MakeRampClip(600, 0);
    clip->OnLoaded(0);
    ASSERT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
    // Output captured before this point is discarded, so index 0 of the capture lines up with the
    // first sample of the ramp.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    // Without this the ramp could start again, and the check for silence after the last frame
    // would fail.
    channel->SetLoop(false);
    for (int i = 0; i < 4; ++i)
        m_Manager->Update();
    const std::vector<float> out = FMODKit::CapturedSamples(m_Manager->GetFMODSystem());
    const std::vector<int16_t> ramp = AudioTestRamp(600);
    // The capture is interleaved stereo, so 600 ramp frames plus one frame of silence need at
    // least 1202 floats.
    ASSERT_GE(out.size(), 2 * ramp.size() + 2);
    for (size_t i = 0; i < ramp.size(); ++i)
    {
        // Exact comparison works because a 16-bit value divided by 32768 has an exact float form.
        // The mono sample must reach both sides at full level.
        ASSERT_EQ(out[2 * i], ramp[i] / 32768.0f) << i;
        ASSERT_EQ(out[2 * i + 1], ramp[i] / 32768.0f) << i;
    }
    EXPECT_EQ(out[2 * ramp.size()], 0.0f);
}

TEST_F(AudioClipTest, StartTimeSplitsIntoHighAndLowWords)
{
    StartAudio();
    AudioClip* clip = MakeRampClip(100, 0);
    // A start time of 2^32 + 5 is the smallest kind of value that shows the split: the high word
    // is 1 and the low word 5. Truncating to 32 bits would lose the 1.
    SoundChannel later = clip->CreateChannel(true, (uint64_t{1} << 32) + 5);
    ASSERT_TRUE(later.IsValid());
    unsigned int hi = 0, lo = 0;
    later->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(hi, 1u);
    EXPECT_EQ(lo, 5u);
    SoundChannel now = clip->CreateChannel(true, 0);
    now->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 0u);
}

TEST_F(AudioClipTest, TwoOverlappingStreamingPlaysOpenASecondInstance)
{
    StartAudio();
    AudioClip* clip = MakeRampClip(48000, 2); // one second: stays a stream
    // Guards the premise of the test, since a short clip is turned into a compressed sample even
    // with load type 2.
    ASSERT_NE(clip->CalculateFMODMode() & FMOD_CREATESTREAM, 0u);
    SoundChannel first = clip->CreateChannel(true, 0);
    SoundHandle::Instance* firstInstance = clip->m_Sound.GetInstance();
    ASSERT_TRUE(first.IsValid());
    SoundChannel second = clip->CreateChannel(true, 0);
    ASSERT_TRUE(second.IsValid());
    // The clip moves on to the newly opened instance, while the first channel keeps the one it was
    // created with. Sharing one stream would tie both plays to a single read position.
    EXPECT_NE(clip->m_Sound.GetInstance(), firstInstance);
    EXPECT_EQ(first->m_SoundHandle.GetInstance(), firstInstance);
    EXPECT_EQ(second->m_SoundHandle.GetInstance(), clip->m_Sound.GetInstance());
}

TEST_F(AudioClipTest, EmptyResourceNeverOpensAndFormatSevenSkipsThePrimingSamples)
{
    StartAudio();
    AudioClip* empty = MakeClip();
    EXPECT_FALSE(empty->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(empty->GetLoadState(), SoundHandle::kLoadStateNone);

    AudioClip* clip = MakeRampClip(4800, 0);
    clip->m_CompressionFormat = 7;
    // The length is cut below the 4,800 frames in the file, so that the loop end, 2400 + 2112 =
    // 4512, still falls inside it.
    clip->m_Length = 0.05f; // 2,400 frames at 48 kHz
    clip->OnLoaded(0);
    ASSERT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
    unsigned int start = 0, end = 0;
    clip->m_Sound->m_Sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(start, 2112u);
    EXPECT_EQ(end, 2400u + 2112u);
}

// The loading thread's hook: records the job and runs it on another thread,
// as the loading thread would.
std::vector<AudioClip*> s_AudioClipHookCalls;
// Joining before returning means the job has finished when PostReadHook returns, so the test can
// look at m_PendingSound without further synchronisation.
void AudioClipRecordingHook(AudioClipLoadingThreadJob job, AudioClip* clip)
{
    s_AudioClipHookCalls.push_back(clip);
    std::thread loader([job, clip] { job(clip); });
    loader.join();
}

TEST_F(AudioClipTest, PreloadedClipOpensThroughTheLoadingThreadHookAndIntegratesOnLoad)
{
    StartAudio();
    AudioClip* clip = MakeRampClip(300, 0);
    s_AudioClipHookCalls.clear();
    SetAudioClipLoadingThreadHook(&AudioClipRecordingHook);
    clip->PostReadHook();
    // The hook is global, so it is removed before the second clip below, which has to take the
    // path without one.
    SetAudioClipLoadingThreadHook(nullptr);
    ASSERT_EQ(s_AudioClipHookCalls.size(), 1u);
    EXPECT_NE(clip->m_PendingSound, nullptr);
    // The opened sound stays parked until OnLoaded; up to then the clip itself has no valid
    // handle.
    EXPECT_FALSE(clip->m_Sound.IsValid());
    clip->OnLoaded(0);
    EXPECT_EQ(clip->m_PendingSound, nullptr);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);

    // Without a hook the clip opens on the caller when it is loaded.
    AudioClip* direct = MakeRampClip(300, 0);
    direct->PostReadHook();
    EXPECT_EQ(direct->m_PendingSound, nullptr);
    direct->OnLoaded(0);
    EXPECT_EQ(direct->GetLoadState(), SoundHandle::kLoadStateLoaded);
}

// The player's hook hands the open to the job system. With no workers the job
// waits in the queue, so only the clip's own wait can run it: loading the clip
// integrates the sound the job opened, a clip whose open failed reports it
// once and is not opened again, and a clip destroyed with its open still
// queued runs it and frees the sound (the sanitizer build sees a leak or a
// use after free otherwise).
TEST_F(AudioClipTest, ThePlayersHookOpensOnTheJobSystemAndTheClipWaitsForIt)
{
    StartAudio();
    // Remembers whether the queue is this test's own. An existing queue may have workers that
    // finish the open early, so the check for a pending job and the final teardown apply only to a
    // queue created here.
    const bool ownQueue = !JobSystemExists();
    ASSERT_TRUE(CreateJobSystemQueue(0));
    AudioClip* clip = MakeRampClip(300, 0);
    AudioClip* dropped = MakeRampClip(300, 0);
    SetAudioClipLoadingThreadHook(&OpenAudioClipOnJobWorker);
    clip->PostReadHook();
    dropped->PostReadHook();
    SetAudioClipLoadingThreadHook(nullptr);
    if (ownQueue)
    {
        EXPECT_FALSE(IsJobSyncPointDone(clip->m_PendingOpen));
    }
    clip->OnLoaded(0);
    EXPECT_TRUE(IsJobSyncPointDone(clip->m_PendingOpen));
    EXPECT_EQ(clip->m_PendingSound, nullptr);
    ASSERT_TRUE(clip->m_Sound.IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
    unsigned int frames = 0;
    ASSERT_EQ(clip->m_Sound->m_Sound->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Reading back 300 frames shows that the job used the clip's offset and size and found the
    // right WAV.
    EXPECT_EQ(frames, 300u);

    AudioClip* broken = MakeRampClip(300, 0);
    // Replaces the valid WAV with 400 identical bytes, which hold no WAV header, so the open fails
    // on content and not on a missing file.
    broken->m_Resource.m_Source = WriteFile("broken", std::vector<uint8_t>(400, 0x5A)).c_str();
    broken->m_Resource.m_Offset = 0;
    broken->m_Resource.m_Size = 400;
    SetAudioClipLoadingThreadHook(&OpenAudioClipOnJobWorker);
    broken->PostReadHook();
    SetAudioClipLoadingThreadHook(nullptr);
    {
        // Capture starts after PostReadHook, so the single error has to appear while OnLoaded
        // runs.
        ScopedLogCapture log;
        broken->OnLoaded(0);
        EXPECT_FALSE(broken->m_Sound.IsValid());
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("Cannot create FMOD::Sound instance"), std::string::npos);
    }

    // The list holds clip, dropped, broken. Swapping the last two puts dropped at the back, where
    // pop_back removes it before it is destroyed, and broken stays for TearDown.
    std::swap(m_Clips[m_Clips.size() - 2], m_Clips.back());
    m_Clips.pop_back();
    DestroyObject(dropped);
    if (ownQueue)
        DestroyJobSystemQueue();
}

TEST_F(AudioClipTest, NamesOutsideTheDataFolderAreRefused)
{
    StartAudio();
    // An absolute path, a climb from the start, a climb hidden behind a folder and a home path. In
    // the third, the first ".." cancels "sounds" and the second leaves the data folder.
    for (const char* name : {"/etc/passwd", "../secret.wav", "sounds/../../x.wav", "~/x.wav"})
    {
        AudioClip* clip = MakeClip();
        clip->m_Resource.m_Source = name;
        // A non-zero size keeps these clips apart from the empty resource, which also fails to
        // open but for another reason.
        clip->m_Resource.m_Size = 100;
        ScopedLogCapture log;
        clip->OnLoaded(0);
        EXPECT_FALSE(clip->m_Sound.IsValid()) << name;
        ASSERT_FALSE(log.Errors().empty()) << name;
        EXPECT_NE(log.Errors()[0].find("outside the data folder"), std::string::npos) << name;
    }
}

TEST_F(AudioClipTest, SerializedClipReadsBackInTheOtherByteOrder)
{
    AudioClip* clip = MakeRampClip(100, 1);
    clip->m_BitsPerSample = 16;
    clip->m_IsTrackerFormat = true;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = false;
    clip->m_CompressionFormat = 7;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { clip->Transfer(transfer); });
    TypeTree tree;
    {
        // The tree comes from the same Transfer that wrote the bytes, so it describes their layout
        // field by field for the swap. The scope ends the builder before the tree is used.
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        clip->Transfer(builder);
    }
    const ByteArray swapped = SwapByTree(tree, bytes);
    AudioClip* copy = MakeClip();
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        swapped, [&](SwappedBinaryRead& transfer) { copy->Transfer(transfer); }, kTransferSwapEndianess));
    // A missed swap would be plain here, as a four-byte 1 read in the wrong order gives 16777216.
    EXPECT_EQ(copy->m_LoadType, 1);
    EXPECT_EQ(copy->m_Frequency, 48000);
    EXPECT_EQ(copy->m_BitsPerSample, 16);
    EXPECT_TRUE(copy->m_IsTrackerFormat);
    EXPECT_EQ(copy->m_SubsoundIndex, 3);
    EXPECT_FALSE(copy->m_PreloadAudioData);
    EXPECT_EQ(copy->m_Resource, clip->m_Resource);
    EXPECT_EQ(copy->m_CompressionFormat, 7);
}
} // namespace
