/*
 * Checks two things: reading a clip that lies inside a larger file, and handing decoded audio to a
 * ring buffer. The provider tests write a 1000-byte file whose bytes follow from their positions,
 * so a read shows which file offset it came from. The feed tests install a maker function that
 * hands out rings owned by the fixture, then look at the ring's counts and bytes directly. The
 * last test drives the ring writer alone, with counts close to the 32-bit wrap.
 */
#include "Runtime/Audio/video/VideoDataFileProvider.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "Runtime/Audio/video/VideoAudioFeed.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

namespace
{
class VideoProviderTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        std::string bytes(1000, '\0');
        // The pattern repeats after 251 bytes, not 256, so a read that is off by the clip's offset
        // of 100, or by a power of two, finds different bytes.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % 251);
        WriteTextFile(m_Temp.Join("clip.bin"), bytes);
        m_ClipPath = core::string(m_Temp.Join("clip.bin").c_str());
    }
    // Takes a position in the file, not in the clip: clip position 10 with offset 100 is
    // ByteAt(110).
    static uint8_t ByteAt(uint64_t filePosition) { return static_cast<uint8_t>(filePosition % 251); }

    core::string m_ClipPath;
};

TEST_F(VideoProviderTest, AClipInsideAFileReadsFromItsOffset)
{
    VideoDataFileProvider provider;
    // Size 0 takes the rest of the file: 1000 - 100 = 900 bytes.
    ASSERT_TRUE(provider.Init(m_ClipPath, 100, 0));
    EXPECT_EQ(provider.GetSize(), 900u);
    EXPECT_EQ(provider.GetPosition(), 0u);

    std::vector<uint8_t> buffer(100, 0xEE);
    // Only 900 - 850 = 50 bytes are left, the file's 950 to 999. The fill value still standing at
    // buffer[50] shows that nothing was written beyond the returned count.
    EXPECT_EQ(provider.ReadAt(850, 100, buffer.data()), 50u);
    EXPECT_EQ(buffer[0], ByteAt(950));
    EXPECT_EQ(buffer[49], ByteAt(999));
    EXPECT_EQ(buffer[50], 0xEE);
    // A positioned read moves the current position too: 850 + 50 = 900.
    EXPECT_EQ(provider.GetPosition(), 900u);

    EXPECT_TRUE(provider.Seek(10));
    EXPECT_EQ(provider.GetPosition(), 10u);
    EXPECT_EQ(provider.Read(4, buffer.data()), 4u);
    EXPECT_EQ(buffer[0], ByteAt(110));
    EXPECT_EQ(provider.GetPosition(), 14u);
}

TEST_F(VideoProviderTest, ReadsAtOrPastTheClipsEndReadNothing)
{
    VideoDataFileProvider provider;
    ASSERT_TRUE(provider.Init(m_ClipPath, 100, 200)); // bytes 100..299 of the file
    std::vector<uint8_t> buffer(64, 0xEE);
    // Clip position 200 is file position 300, where the file still has data. The clip's size has
    // to stop the read here, not the file's end.
    EXPECT_EQ(provider.ReadAt(200, 64, buffer.data()), 0u);
    EXPECT_EQ(provider.ReadAt(5000, 64, buffer.data()), 0u);
    EXPECT_EQ(provider.ReadAt(190, 64, buffer.data()), 10u);
    EXPECT_EQ(buffer[9], ByteAt(299));
    EXPECT_EQ(provider.Read(64, buffer.data()), 0u); // at the end now
    // Seeking past the end succeeds; it is the read after it that finds nothing left.
    ASSERT_TRUE(provider.Seek(500));
    EXPECT_EQ(provider.Read(64, buffer.data()), 0u);
    EXPECT_EQ(buffer[10], 0xEE);

    // An offset past the file's end leaves an empty clip.
    ASSERT_TRUE(provider.Init(m_ClipPath, 2000, 0));
    // 1000 - 2000 would wrap to a huge unsigned size, so Init takes 0 instead.
    EXPECT_EQ(provider.GetSize(), 0u);
    EXPECT_EQ(provider.ReadAt(0, 64, buffer.data()), 0u);
}

TEST_F(VideoProviderTest, WithoutAFileNothingReads)
{
    VideoDataFileProvider provider;
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(provider.Read(8, buffer.data()), 0u);
    EXPECT_EQ(provider.ReadAt(0, 8, buffer.data()), 0u);
    EXPECT_FALSE(provider.Seek(0));
    EXPECT_EQ(provider.GetPosition(), 0u);

    ScopedLogCapture capture;
    EXPECT_FALSE(provider.Init(core::string(m_Temp.Join("missing.bin").c_str()), 0, 0));
    // Init resets the size before it opens the file, and the File that failed to open stays
    // attached. The calls below therefore stop at the IsOpen check, while those above stopped at
    // the null check.
    EXPECT_EQ(provider.GetSize(), 0u);
    EXPECT_EQ(provider.ReadAt(0, 8, buffer.data()), 0u);
    EXPECT_FALSE(provider.Seek(0));
}

// A ring output that the test owns and reads like the audio side would.
struct VideoTestOutput
{
    explicit VideoTestOutput(uint32_t capacity)
        : storage(capacity)
    {
        // The ring borrows the vector's memory, so the vector must keep its size for as long as
        // the output is in use. The capacity has to be a power of two because the writer masks its
        // index with capacity - 1.
        output.ring.buffer = storage.data();
        output.ring.capacity = capacity;
    }
    std::vector<uint8_t> storage;
    VideoAudioOutput output;
};

// What the maker returns next; null makes it refuse the source.
VideoTestOutput* g_VideoTestOutput = nullptr;
int g_VideoTestOutputsMade = 0;

// Counts its calls even when it refuses, so a test can tell "never asked" from "asked and
// refused".
VideoAudioOutput* MakeVideoTestOutput(Object*, uint16_t, uint32_t)
{
    ++g_VideoTestOutputsMade;
    if (g_VideoTestOutput == nullptr)
        return nullptr;
    // The test owns the output (it has no destroy); the feed's reference is
    // counted all the same.
    RetainVideoAudioOutput(&g_VideoTestOutput->output);
    return &g_VideoTestOutput->output;
}

class VideoAudioFeedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        source = NewTestObject<GameObject>();
        // The counter is a global and would otherwise carry over from the test before.
        g_VideoTestOutputsMade = 0;
        SetCreateVideoAudioOutputFunction(&MakeVideoTestOutput);
        VideoAudioFeed::Track track;
        track.audioSource = source->GetInstanceID();
        track.enabled = true;
        feed.GetTracks().PushBack(track);
        // Track 1 keeps its defaults: no source, no output, not enabled.
        feed.GetTracks().PushBack(VideoAudioFeed::Track());
    }
    void TearDown() override
    {
        SetCreateVideoAudioOutputFunction(nullptr);
        g_VideoTestOutput = nullptr;
        // A test that destroys the source itself sets the pointer to null, which keeps it from
        // being destroyed twice.
        if (source != nullptr)
            DestroyObject(source);
    }

    // The next output the feed is given; it outlives the feed, which holds a
    // reference to it.
    VideoTestOutput& UseOutput(uint32_t capacity)
    {
        outputs.push_back(std::make_unique<VideoTestOutput>(capacity));
        g_VideoTestOutput = outputs.back().get();
        return *outputs.back();
    }

    GameObject* source = nullptr;
    // Declared before the feed and so destroyed after it: the feed's destructor still lowers the
    // reference counts inside these outputs.
    std::vector<std::unique_ptr<VideoTestOutput>> outputs;
    VideoAudioFeed feed;
};

TEST_F(VideoAudioFeedTest, TracksResolveTheirSourcesAndTakeTheirOutputs)
{
    EXPECT_TRUE(feed.HasAudioTarget(0));
    EXPECT_FALSE(feed.HasAudioTarget(1)); // ID 0 never resolves
    EXPECT_FALSE(feed.HasAudioTarget(2));
    EXPECT_TRUE(feed.IsTrackEnabled(0));
    EXPECT_FALSE(feed.IsTrackEnabled(1));
    EXPECT_FALSE(feed.IsTrackEnabled(7));

    VideoTestOutput& ring = UseOutput(64);
    // Zero channels or a zero rate return before the source is looked up, so the maker has not
    // been called by the count check below.
    EXPECT_TRUE(feed.ConfigureTrack(0, 0, 48000)); // nothing happens
    EXPECT_TRUE(feed.ConfigureTrack(0, 2, 0));
    EXPECT_EQ(g_VideoTestOutputsMade, 0);
    EXPECT_TRUE(feed.ConfigureTrack(0, 2, 48000));
    EXPECT_EQ(feed.GetTracks()[0].output, &ring.output);
    EXPECT_EQ(feed.GetTracks()[0].channelCount, 2);
    EXPECT_TRUE(feed.ConfigureTrack(1, 2, 48000)); // no source: no output
    EXPECT_EQ(feed.GetTracks()[1].output, nullptr);
    EXPECT_FALSE(feed.ConfigureTrack(9, 2, 48000));

    DestroyObject(source);
    source = nullptr;
    EXPECT_FALSE(feed.HasAudioTarget(0));
}

TEST_F(VideoAudioFeedTest, SubmittingStopsAtClosedOrMissingOutputs)
{
    const std::vector<float> samples(8, 0.5f);
    // The track exists but has no output until ConfigureTrack gives it one; track 5 does not exist
    // at all. Both answer false.
    EXPECT_FALSE(feed.SubmitSamples(0, samples.data(), 1)); // not configured
    EXPECT_FALSE(feed.SubmitSamples(5, samples.data(), 1));
    VideoTestOutput& ring = UseOutput(64);
    ASSERT_TRUE(feed.ConfigureTrack(0, 2, 48000));
    // Zero frames count as success and leave the ring alone.
    EXPECT_TRUE(feed.SubmitSamples(0, samples.data(), 0));
    EXPECT_EQ(ring.output.ring.writeCount.load(), 0u);
    ring.output.closed = true;
    EXPECT_FALSE(feed.SubmitSamples(0, samples.data(), 1));
    EXPECT_EQ(ring.output.ring.writeCount.load(), 0u);
}

TEST_F(VideoAudioFeedTest, AFullRingTakesWholeFramesAndReportsTheRest)
{
    VideoTestOutput& ring = UseOutput(64);
    ASSERT_TRUE(feed.ConfigureTrack(0, 2, 48000));
    // 8 of 64 bytes are free, which is one stereo frame of two 4-byte samples. Of the four frames
    // offered, one lands at byte 56 (floats 14 and 15) and three are dropped.
    ring.output.ring.writeCount = 56; // 56 unread bytes
    const std::vector<float> samples{1, 2, 3, 4, 5, 6, 7, 8};

    ScopedLogCapture capture;
    // Dropped frames are still a success for the caller; the warning is the only sign of them.
    EXPECT_TRUE(feed.SubmitSamples(0, samples.data(), 4));
    EXPECT_EQ(ring.output.ring.writeCount.load(), 64u);
    EXPECT_EQ(reinterpret_cast<const float*>(ring.storage.data())[14], 1.0f);
    EXPECT_EQ(reinterpret_cast<const float*>(ring.storage.data())[15], 2.0f);
    EXPECT_EQ(capture.Warnings(),
              std::vector<std::string>{"VideoPlayback audio buffer overflow.  3 sample frames discarded."});
}

TEST(VideoSampleRing, FramesContinuePastTheEndAsOneStream)
{
    // Counts near the 32-bit wrap, write index 56 of 64: two stereo frames fit
    // in the 16 free bytes, the second one across the end.
    std::vector<uint8_t> storage(64, 0);
    VideoSampleRing ring;
    ring.buffer = storage.data();
    ring.capacity = 64;
    // 48 unread bytes leave 64 - 48 = 16 free, and 0xFFFFFFF8 & 63 = 56 is the write index.
    ring.readCount = 0xFFFFFFF8u - 48;
    ring.writeCount = 0xFFFFFFF8u;
    const std::vector<float> samples{1, 2, 3, 4, 5, 6};
    // Three frames are 24 bytes, of which 16 fit: two frames, or 4 samples. The write count then
    // wraps from 0xFFFFFFF8 to 8.
    EXPECT_EQ(WriteVideoSampleFrames(ring, samples.data(), 6, 2), 4u);
    EXPECT_EQ(ring.writeCount.load(), 8u);
    const float* floats = reinterpret_cast<const float*>(storage.data());
    EXPECT_EQ(floats[14], 1.0f);
    EXPECT_EQ(floats[15], 2.0f);
    EXPECT_EQ(floats[0], 3.0f);
    EXPECT_EQ(floats[1], 4.0f);
    EXPECT_EQ(floats[2], 0.0f);
    // A full ring takes nothing; half a frame of room takes nothing either.
    EXPECT_EQ(WriteVideoSampleFrames(ring, samples.data(), 6, 2), 0u);
    // Frees 4 bytes, half of an 8-byte stereo frame.
    ring.readCount += 4;
    EXPECT_EQ(WriteVideoSampleFrames(ring, samples.data(), 6, 2), 0u);
}
} // namespace
