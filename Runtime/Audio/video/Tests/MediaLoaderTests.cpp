/*
 * Exercises AVFoundationMediaLoader and VideoDataBufferPool without real time or a device: a fake
 * clock and a hand-turned run loop decide when anything asynchronous happens. Most clips are
 * descriptions registered with a media library under the URL the loader will ask for, so a test
 * can choose track facts and failures at will. An open usually returns true first, and its outcome
 * arrives during later turns as callbacks, which plain functions record in one shared
 * MediaLoaderEvents. Tests therefore follow the order of making a loader, opening, turning the
 * loop and then reading events, status and getters. The pool is a process-wide instance that the
 * fixture creates and destroys around each test.
 */
#include "Runtime/Audio/video/MediaLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/kit/Clock.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/test/TestMovie.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
// What the callbacks have reported so far. Its address is the void* target given to the loader, so
// it must outlive the loader. Tests clear it by assigning a fresh value in place, which keeps that
// address valid.
struct MediaLoaderEvents
{
    std::vector<std::string> errors;
    int ready = 0;
    int reachedEnd = 0;
    int seeks = 0;
};
void MediaLoaderErrorSink(void* target, const core::string& message)
{
    // The text is copied into a std::string, so it can still be compared after the callback has
    // returned.
    static_cast<MediaLoaderEvents*>(target)->errors.push_back(message.c_str());
}
void MediaLoaderReadySink(void* target)
{
    ++static_cast<MediaLoaderEvents*>(target)->ready;
}
void MediaLoaderEndSink(void* target)
{
    ++static_cast<MediaLoaderEvents*>(target)->reachedEnd;
}
void MediaLoaderSeekSink(void* target)
{
    ++static_cast<MediaLoaderEvents*>(target)->seeks;
}

// Describes a clip with one video and one stereo audio track. The video track has to stay first,
// because the case without a picture size clears the width of tracks[0].
kit::media::AssetDescription MediaLoaderClip(double width, double duration)
{
    kit::media::AssetDescription clip;
    kit::media::TrackDescription video;
    video.width = width;
    video.height = 1080;
    video.naturalTimeScale = 30000;
    video.durationSeconds = duration;
    video.nominalFrameRate = 30;
    clip.tracks.push_back(video);
    kit::media::TrackDescription audio;
    audio.trackID = 2;
    audio.video = false;
    audio.channels = 2;
    audio.sampleRate = 48000;
    audio.languageCode = "eng";
    clip.tracks.push_back(audio);
    clip.durationSeconds = duration;
    return clip;
}

// Owns the clock, loop, library and pool that a loader depends on, and holds one loader at a time.
class MediaLoaderTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The loop and the library are in place before a test can make a loader, and the loop
        // before the pool, whose timer runs on it.
        kit::RunLoop::SetMain(&m_Loop);
        kit::media::Library::Install(&m_Library);
        VideoDataBufferPool::Create();
    }
    void TearDown() override
    {
        // The loader goes first, while the pool, library and main loop it worked with still exist.
        // Uninstalling the library and loop afterwards keeps pointers to this fixture's members
        // from outliving it.
        m_Loader.reset();
        VideoDataBufferPool::Destroy();
        kit::media::Library::Install(nullptr);
        kit::RunLoop::SetMain(nullptr);
        VfsTest::TearDown();
    }
    // Runs a few passes of the loop so that queued work, and the work it queues in turn, gets
    // done. Tests that need time to pass advance m_Clock before calling this.
    void Turns(int count = 6)
    {
        for (int i = 0; i < count; ++i)
            m_Loop.RunOnce(false);
    }
    // A clip on disk known to the framework under its file URL.
    std::string AddFileClip(const char* name, const kit::media::AssetDescription& clip)
    {
        // The file holds 16 filler bytes and is no movie; the facts come from the registered
        // description. The bare path is returned although the key is the file URL, so opening with
        // it also covers the loader's step from path to URL.
        const std::string path = m_Temp.Join(name).c_str();
        WriteTextFile(m_Temp.Join(name), std::string(16, 'v'));
        m_Library.AddAsset("file://" + path, clip);
        return path;
    }
    AVFoundationMediaLoader& MakeLoader(bool splitAlpha = false)
    {
        // The new loader is built before the old one is destroyed by the assignment, and
        // references from earlier calls dangle afterwards. Callbacks are set before the caller can
        // open anything, so an early error is recorded too.
        m_Loader = std::make_unique<AVFoundationMediaLoader>(&m_Priv, splitAlpha);
        m_Loader->SetErrorCallback(&MediaLoaderErrorSink, &m_Events);
        m_Loader->SetReadyCallback(&MediaLoaderReadySink, &m_Events);
        m_Loader->SetReachedEndCallback(&MediaLoaderEndSink, &m_Events);
        return *m_Loader;
    }

    kit::FakeClock m_Clock;
    // Built from m_Clock, which therefore has to be declared before it.
    kit::RunLoop m_Loop{m_Clock};
    kit::media::Library m_Library;
    // Its address is what keeps a loader from counting as terminated; the audio feed inside stays
    // null in these tests.
    PlayerPriv m_Priv;
    MediaLoaderEvents m_Events;
    std::unique_ptr<AVFoundationMediaLoader> m_Loader;
};

TEST_F(MediaLoaderTest, ClipFactsBeforeAndAfterTheTracksAreKnown)
{
    const std::string path = AddFileClip("wide.mp4", MediaLoaderClip(1920, 4.0));
    AVFoundationMediaLoader& loader = MakeLoader(true);
    ASSERT_TRUE(loader.OpenWithURL(core::string(path.c_str())));
    // No turn has run yet, so the tracks are unknown and the getters give their placeholders: a
    // time scale of 1000000000 and a width of 0.
    EXPECT_EQ(loader.GetTimeScale(), 1000000000);
    EXPECT_EQ(loader.GetWidth(), 0u);
    loader.SetLoop(true);
    EXPECT_FALSE(loader.GetLoop()); // not ready: nothing changes

    Turns();
    ASSERT_TRUE(loader.IsReady());
    EXPECT_EQ(m_Events.ready, 1);
    EXPECT_TRUE(m_Events.errors.empty());
    EXPECT_EQ(loader.GetTimeScale(), 30000);
    // With split alpha the picture is half the track's width, 1920 / 2 = 960, while the height is
    // left whole.
    EXPECT_EQ(loader.GetWidth(), 960u); // colour and alpha side by side
    EXPECT_EQ(loader.GetHeight(), 1080u);
    EXPECT_EQ(loader.GetPixelFormat(), 1);
    EXPECT_DOUBLE_EQ(loader.GetDuration(), 4.0);
    EXPECT_EQ(loader.GetNumAudioTracks(), 1);
    EXPECT_STREQ(loader.GetAudioLanguageCode(0).c_str(), "eng");
    // The clip has one audio track, so index 1 is out of range and yields an empty code, and below
    // it 0 channels, instead of an error.
    EXPECT_STREQ(loader.GetAudioLanguageCode(1).c_str(), "");
    EXPECT_EQ(loader.GetNumAudioChannels(0), 2);
    EXPECT_EQ(loader.GetNumAudioChannels(1), 0);
    ASSERT_NE(loader.GetPlayerOutput(), nullptr);
    EXPECT_TRUE(loader.GetPlayerOutput()->glesCompatible);
    loader.SetLoop(true);
    EXPECT_TRUE(loader.GetLoop());
    EXPECT_EQ(loader.GetPlayerForTests()->GetActionAtItemEnd(), kit::media::kActionAtItemEndNone);
}

TEST_F(MediaLoaderTest, DirectAudioOfATrackBeyondTheCountIsSilentAndUnmuted)
{
    AVFoundationMediaLoader& loader = MakeLoader();
    // Nothing has been opened, so there are no audio tracks and even index 0 is out of range. The
    // volume read is then 0, not the 1.0 a real track starts with.
    EXPECT_FALSE(loader.GetDirectAudioMute(0));
    EXPECT_EQ(loader.GetDirectAudioVolume(0), 0.0f);
    // Setting a track that does not exist is dropped; it does not create an entry that the getters
    // would find later.
    loader.SetDirectAudioVolume(0.5f, 3);
    loader.SetDirectAudioMute(true, 3);
    EXPECT_FALSE(loader.GetDirectAudioMute(3));
    EXPECT_EQ(loader.GetDirectAudioVolume(3), 0.0f);
}

TEST_F(MediaLoaderTest, TracksThatFailFiveTimesEndTheOpenWithAnError)
{
    kit::media::AssetDescription clip = MediaLoaderClip(640, 1.0);
    // The first five loads of the "tracks" key fail. That is exactly the number of attempts the
    // loader makes, so the open ends in status 2.
    clip.failingLoads["tracks"] = 5;
    const std::string path = AddFileClip("broken.mp4", clip);
    AVFoundationMediaLoader& loader = MakeLoader();
    ASSERT_TRUE(loader.OpenWithURL(core::string(path.c_str())));
    Turns(20);
    EXPECT_EQ(loader.GetStatus(), 2);
    // One error for the whole open, not one for each failed attempt.
    ASSERT_EQ(m_Events.errors.size(), 1u);
    EXPECT_EQ(m_Events.errors[0], "Player failed to load \"file://" + path + "\"");
    EXPECT_FALSE(loader.IsReady());

    // Four failures are retried and the fifth load succeeds.
    clip.failingLoads["tracks"] = 4;
    const std::string second = AddFileClip("flaky.mp4", clip);
    m_Events = MediaLoaderEvents();
    AVFoundationMediaLoader& retried = MakeLoader();
    ASSERT_TRUE(retried.OpenWithURL(core::string(second.c_str())));
    Turns(20);
    EXPECT_EQ(retried.GetStatus(), 0);
    EXPECT_TRUE(retried.IsReady());
    EXPECT_TRUE(m_Events.errors.empty());
}

TEST_F(MediaLoaderTest, FailedOpensKeepStatusTwo)
{
    AVFoundationMediaLoader& loader = MakeLoader();
    EXPECT_FALSE(loader.OpenWithURL(core::string("")));
    EXPECT_EQ(loader.GetStatus(), 2);
    EXPECT_FALSE(loader.OpenWithURL(core::string("file:///no/such/clip.mp4")));
    EXPECT_EQ(loader.GetStatus(), 2);
    // From here on the first loader is destroyed and its reference must not be used, which is why
    // the status is read through m_Loader.
    EXPECT_FALSE(MakeLoader().OpenWithFile(core::string(m_Temp.Join("missing.bin").c_str()), 0, 0));
    EXPECT_EQ(m_Loader->GetStatus(), 2);
    // Without the framework nothing opens.
    kit::media::Library::Install(nullptr);
    // The file exists and m_Library knows it, but that library is no longer installed, so the
    // missing framework alone makes this open fail.
    const std::string path = AddFileClip("any.mp4", MediaLoaderClip(640, 1.0));
    EXPECT_FALSE(MakeLoader().OpenWithURL(core::string(path.c_str())));
}

TEST_F(MediaLoaderTest, AClipInsideAFileStreamsThroughTheVideoScheme)
{
    // 100 bytes of something else, then a 300 KiB clip.
    const size_t clipSize = 300 * 1024;
    std::string bytes(100 + clipSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 253);
    WriteTextFile(m_Temp.Join("bundle.data"), bytes);
    const std::string path = m_Temp.Join("bundle.data").c_str();
    // The key is the scheme plus the path of the enclosing file; the offset and size of the region
    // are given to OpenWithFile instead.
    m_Library.AddAsset("veltovideo://" + path, MediaLoaderClip(640, 2.0));

    AVFoundationMediaLoader& loader = MakeLoader();
    ASSERT_TRUE(loader.OpenWithFile(core::string(path.c_str()), 100, clipSize));
    Turns();
    EXPECT_TRUE(m_Events.errors.empty());
    ASSERT_TRUE(loader.IsReady());
    // The 100 leading bytes are not counted, so the framework saw the region and not the file. Its
    // 307200 bytes take two full buffers of 131072 and one holding 45056, hence the three idle
    // buffers below.
    EXPECT_EQ(loader.GetPlayerItemForTests()->GetAsset()->BytesReceived(), int64_t(clipSize));
    // The clip's three chunks went back to the pool once the framework let go of them.
    EXPECT_EQ(VideoDataBufferPool::Instance()->IdleCount(), 3u);
}

TEST_F(MediaLoaderTest, ARequestIsServedInChunksAndStopsAfterEightMegabytes)
{
    const size_t clipSize = 9 * 1024 * 1024 + 5;
    WriteTextFile(m_Temp.Join("big.data"), std::string(clipSize, 'x'));
    const std::string path = m_Temp.Join("big.data").c_str();
    m_Library.AddAsset("veltovideo://" + path, MediaLoaderClip(640, 2.0));
    AVFoundationMediaLoader& loader = MakeLoader();
    // Offset 0 with size 0 opens the whole file, as the content length of 9437189 below confirms.
    ASSERT_TRUE(loader.OpenWithFile(core::string(path.c_str()), 0, 0));

    // The test plays the framework's part here and hands requests straight to the delegate,
    // without turning the loop.
    kit::media::ResourceLoadingRequest information;
    information.contentInformationRequested = true;
    ASSERT_TRUE(loader.ShouldWaitForLoadingOfRequestedResource(information));
    EXPECT_EQ(information.contentType, "public.mpeg-4");
    EXPECT_EQ(information.contentLength, int64_t(clipSize));
    EXPECT_TRUE(information.byteRangeAccessSupported);

    kit::media::ResourceLoadingRequest request;
    request.dataRequested = true;
    request.requestedOffset = 0;
    request.requestedLength = int64_t(clipSize);
    ASSERT_TRUE(loader.ShouldWaitForLoadingOfRequestedResource(request));
    EXPECT_TRUE(request.IsFinished());
    // 64 chunks of 131072 bytes make 8388608. The request counts as finished there although
    // 1048581 of the bytes it asked for were not delivered; they would take a further request.
    EXPECT_EQ(request.currentOffset, 8388608);
    ASSERT_EQ(request.Responses().size(), 64u);
    for (const std::shared_ptr<kit::media::Data>& chunk : request.Responses())
        EXPECT_EQ(chunk->Length(), 131072u);

    // A range the file cannot give is left open.
    kit::media::ResourceLoadingRequest beyond;
    beyond.dataRequested = true;
    beyond.requestedOffset = int64_t(clipSize);
    // The last byte is at 9437188, so an offset equal to the size leaves nothing to read. The
    // delegate answers false and does not finish the request.
    beyond.currentOffset = int64_t(clipSize);
    beyond.requestedLength = 10;
    EXPECT_FALSE(loader.ShouldWaitForLoadingOfRequestedResource(beyond));
    EXPECT_FALSE(beyond.IsFinished());

    // Asks for the same thing as the information request that succeeded above. What changes the
    // answer is the Close before it.
    kit::media::ResourceLoadingRequest otherScheme;
    otherScheme.contentInformationRequested = true;
    loader.Close();
    EXPECT_FALSE(loader.ShouldWaitForLoadingOfRequestedResource(otherScheme));
}

TEST_F(MediaLoaderTest, IdleBuffersAgeOutSoonerTheMoreThereAre)
{
    VideoDataBufferPool& pool = *VideoDataBufferPool::Instance();
    std::vector<void*> buffers;
    // All twelve are taken before any is returned; otherwise Take would hand out the same idle
    // buffer again and the pool would never hold twelve.
    for (int i = 0; i < 12; ++i)
        buffers.push_back(pool.Take());
    for (void* buffer : buffers)
        pool.Return(buffer);
    EXPECT_TRUE(pool.TimerRunning());
    // With twelve idle, a single step is enough to free them all, and the timer stops once the
    // pool is empty.
    pool.Tick();
    EXPECT_EQ(pool.IdleCount(), 0u);
    EXPECT_FALSE(pool.TimerRunning());

    pool.Return(pool.Take());
    // A lone buffer shows the other end of the rule: it survives nine steps and goes at the tenth.
    for (int tick = 1; tick <= 9; ++tick)
    {
        pool.Tick();
        EXPECT_EQ(pool.IdleCount(), 1u) << "tick " << tick;
    }
    pool.Tick();
    EXPECT_EQ(pool.IdleCount(), 0u);

    // The timer runs on the run loop: each second one tick.
    pool.Return(pool.Take());
    // Ten seconds, with a turn after each, correspond to the ten direct Tick calls above.
    for (int second = 0; second < 10; ++second)
    {
        m_Clock.Advance(1.0);
        m_Loop.RunOnce(false);
    }
    EXPECT_EQ(pool.IdleCount(), 0u);
    EXPECT_FALSE(pool.TimerRunning());
}

TEST_F(MediaLoaderTest, NoCallbackArrivesAfterTheOutputStops)
{
    const std::string path = AddFileClip("short.mp4", MediaLoaderClip(640, 0.5));
    AVFoundationMediaLoader& loader = MakeLoader();
    ASSERT_TRUE(loader.OpenWithURL(core::string(path.c_str())));
    Turns();
    ASSERT_TRUE(loader.IsReady());
    loader.Play();
    EXPECT_TRUE(loader.IsPlaying());
    loader.SeekTo(0.25, &MediaLoaderSeekSink, &m_Events);
    Turns();
    EXPECT_EQ(m_Events.seeks, 1);
    // The clip lasts 0.5 s and playback was moved to 0.25, so one second carries it past the end.
    m_Clock.Advance(1.0);
    Turns();
    EXPECT_EQ(m_Events.reachedEnd, 1);

    // Sets up both callbacks again: playback restarts from 0, where one second would reach the
    // end, and a seek is still waiting for its turn. StopOutput comes before any turn, so neither
    // count may rise.
    loader.Stop();
    loader.Play();
    loader.SeekTo(0.0, &MediaLoaderSeekSink, &m_Events);
    loader.StopOutput();
    EXPECT_TRUE(loader.IsTerminated());
    m_Clock.Advance(1.0);
    Turns();
    EXPECT_EQ(m_Events.seeks, 1);
    EXPECT_EQ(m_Events.reachedEnd, 1);
}
TEST_F(MediaLoaderTest, AMovieTheDecoderRefusesFailsToLoadWithItsReasonInTheLog)
{
    kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    spec.jpegFrames = true;
    const std::string path = m_Temp.Join("huge.mov").c_str();
    std::string error;
    ASSERT_TRUE(kit::test::WriteTestMovie(path, spec, &error)) << error;
    std::vector<uint8_t> movie = kit::test::ReadTestFile(path);
    // Rewrites the size stated in the finished movie to 16000 x 16000, so the file is well formed
    // until the decoder looks at that claim.
    ASSERT_TRUE(kit::test::ClaimTestMovieFrameSize(movie, 16000, 16000));
    ASSERT_TRUE(kit::test::WriteTestFile(path, movie));
    // Replaces the fixture's library with the decoding one, which reads the file itself; no
    // description is registered for this clip.
    kit::media::Library::Install(&kit::media::Library::Decoding());

    ScopedLogCapture log;
    AVFoundationMediaLoader& loader = MakeLoader();
    ASSERT_TRUE(loader.OpenWithURL(core::string(path.c_str())));
    Turns(30); // the tracks are loaded five times before the load fails
    EXPECT_FALSE(loader.IsReady());
    EXPECT_EQ(loader.GetStatus(), 2);
    EXPECT_EQ(m_Events.errors, (std::vector<std::string>{"Player failed to load \"file://" + path + "\""}));
    // The reason is logged once even though the tracks are loaded five times. The callback gets
    // just the general text with the URL.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("claims a video frame of 16000 x 16000 pixels"), std::string::npos)
        << log.Errors()[0];
    EXPECT_NE(log.Errors()[0].find(path), std::string::npos) << log.Errors()[0];
}
} // namespace

// Each step that makes a framework object can come back empty; the loader
// names the clip to the error callback, logs the framework's reason and never
// becomes ready.
TEST_F(MediaLoaderTest, AnItemPlayerOrOutputThatCannotBeMadeIsReported)
{
    // One way for a step to fail: refuse alters the clip's description, and logged is a fragment
    // to look for in the log. The lambdas capture nothing, so they fit a plain function pointer.
    struct Case
    {
        const char* name;
        void (*refuse)(kit::media::AssetDescription&);
        const char* callbackText; // "%s" is the clip's URL
        const char* logged;
    };
    const Case cases[] = {
        {"no-item.mp4", [](kit::media::AssetDescription& clip) { clip.itemCreationError = "item refused"; },
         "Player failed to create playback item for [%s]", "item refused"},
        {"no-player.mp4", [](kit::media::AssetDescription& clip) { clip.playerCreationError = "player refused"; },
         "Player failed to initialize with [%s]", "player refused"},
        {"no-output.mp4", [](kit::media::AssetDescription& clip) { clip.outputCreationError = "output refused"; },
         "Player failed to create video output.", "output refused"},
        // A video track the demuxer gives no picture size has nothing to convert into.
        {"no-size.mp4", [](kit::media::AssetDescription& clip) { clip.tracks[0].width = 0; },
         "Player failed to create video output.", "has no picture size"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kit::media::AssetDescription clip = MediaLoaderClip(640, 1.0);
        c.refuse(clip);
        const std::string path = AddFileClip(c.name, clip);
        const std::string url = "file://" + path;
        std::string expected = c.callbackText;
        // The output messages contain no "%s", so the replacement is made only where the marker is
        // found.
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, url);
        m_Events = MediaLoaderEvents();
        // A capture per case keeps the count of one error to that case. It is already open when
        // MakeLoader destroys the previous case's loader, so an error logged during that would be
        // counted as well.
        ScopedLogCapture log;
        AVFoundationMediaLoader& loader = MakeLoader();
        ASSERT_TRUE(loader.OpenWithURL(core::string(path.c_str())));
        // Play is requested before any turn has run. The failed loader must still report that it
        // is not playing.
        loader.Play();
        Turns(20);
        EXPECT_FALSE(loader.IsReady());
        EXPECT_FALSE(loader.IsPlaying());
        EXPECT_EQ(m_Events.ready, 0);
        EXPECT_EQ(m_Events.errors, (std::vector<std::string>{expected}));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find(c.logged), std::string::npos) << log.Errors()[0];
        EXPECT_NE(log.Errors()[0].find(url), std::string::npos) << log.Errors()[0];
    }
}
