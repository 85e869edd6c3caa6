/*
 * Plays movies through the shell's two full-screen players and its video-to-texture player, at
 * first from a library of described clips and later from real movies encoded into a temporary
 * folder. Tests advance the host's fake clock and then run turns, in which queued work such as
 * loading, starting and ending gets done. A full-screen movie is followed through its Current()
 * pointer and the recorded pause state, which is 2 while the movie is up and 0 once the engine
 * runs again. The decoded tests also compare pixels and sound samples with the values the movie
 * was made from.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/TextureCache.h"
#include "Classes/Video/FullScreenVideo.h"
#include "Classes/Video/MovieScreen.h"
#include "Classes/Video/VideoPlayer.h"
#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Platform/kit/GLLayer.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/MovieSound.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/Touch.h"
#include "Platform/kit/test/TestMovie.h"

namespace
{
// Keeps counts and not flags, so a report that arrives twice is noticed.
struct VideoDelegateRecord : VideoPlayerDelegate
{
    int ready = 0;
    int finished = 0;
    std::vector<std::string> errors; // "(none)" for the player's own reports
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override { ++finished; }
    // A null error is stored as text, so the list's length still equals the number of reports.
    void OnPlayerError(const std::string* error) override { errors.push_back(error != nullptr ? *error : "(none)"); }
};

// Describes a clip with a single track at 30 frames a second, so its frames fall at 0, 1/30, 2/30
// and so on. The track and the clip are given the same duration.
kit::media::AssetDescription ShellVideoClip(double width, double height, double seconds)
{
    kit::media::AssetDescription clip;
    kit::media::TrackDescription video;
    video.width = width;
    video.height = height;
    video.durationSeconds = seconds;
    video.nominalFrameRate = 30;
    clip.tracks.push_back(video);
    clip.durationSeconds = seconds;
    return clip;
}

class ShellVideoTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Has to follow the base SetUp, which replaces the whole recorder, and come before Launch,
        // which reads the list.
        Recorder().apiList = {11};
        Launch();
    }
    void TearDown() override
    {
        // Movies left over from a test are ended first, while the library and the host they use
        // still exist.
        if (MPVideoPlayback* movie = MPVideoPlayback::Current())
            movie->Finish();
        if (AVKitVideoPlayback* movie = AVKitVideoPlayback::Current())
            movie->Finish();
        // Gives work that was already scheduled, such as a start, a chance to run before the
        // library is taken away.
        m_Host->RunTurns(2);
        // The library is installed by pointer and m_Library is a member of the test, so it must be
        // uninstalled before the test object is destroyed.
        kit::media::Library::Install(nullptr);
        ShellTest::TearDown();
    }
    // Called by each test that wants it and not by SetUp, because one test needs the media
    // framework to be absent. The two addresses lead to equal clips and differ only in their
    // scheme and host.
    void InstallLibrary()
    {
        m_Library.AddAsset("file:///clips/intro.mp4", ShellVideoClip(64, 32, 3.0));
        m_Library.AddAsset("http://example.org/intro.mp4", ShellVideoClip(64, 32, 3.0));
        kit::media::Library::Install(&m_Library);
    }
    // Loading takes several turns. Two are too few for a player to become ready, as a test below
    // shows, while the default of six is enough.
    void Turns(int count = 6) { m_Host->RunTurns(count); }

    kit::media::Library m_Library;
};

TEST(VideoPlayerAspect, AspectFillHoldsOnlyForTheScreensOwnAspect)
{
    struct Case
    {
        kit::Size video, screen;
        bool fills;
    };
    // 1280/720 and 1920/1080 are both 16:9, and 640/480 and 1024/768 are both 4:3, so those pairs
    // fill. A screen of size zero has no aspect and gives false.
    const Case cases[] = {{{1280, 720}, {1920, 1080}, true},
                          {{640, 480}, {1920, 1080}, false},
                          {{640, 480}, {1024, 768}, true},
                          {{1280, 720}, {0, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen), c.fills)
            << c.video.width << "x" << c.video.height << " on " << c.screen.width << "x" << c.screen.height;
}

TEST(MovieScreenFit, EachFitPlacesThePictureOnTheScreen)
{
    struct Case
    {
        MovieFit fit;
        double videoWidth, videoHeight;
        MovieRect expected;
    };
    // A 1334 x 750 screen.
    const Case cases[] = {{kMovieFitAspect, 64, 48, {(1334 - 1000) / 2.0, 0, 1000, 750}},
                          {kMovieFitAspect, 640, 100, {0, (750 - 1334 * 100 / 640.0) / 2, 1334, 1334 * 100 / 640.0}},
                          {kMovieFitFill, 64, 48, {0, (750 - 1000.5) / 2, 1334, 1000.5}},
                          {kMovieFitNone, 64, 48, {635, 351, 64, 48}},
                          {kMovieFitStretch, 64, 48, {0, 0, 1334, 750}},
                          {kMovieFitAspect, 0, 48, {0, 0, 1334, 750}}};
    // Aspect takes the smaller scale: for 64 x 48 that is 750/48 = 15.625, giving 1000 x 750 with
    // 167 free on each side. Fill takes the larger, 1334/64, giving a height of 1000.5 and y =
    // -125.25, so top and bottom are cut off. None centres the picture at its own size: (1334 -
    // 64) / 2 = 635. A video of width zero gets the whole screen.
    for (const Case& c : cases)
    {
        const MovieRect rect = FitMovieRect(c.fit, c.videoWidth, c.videoHeight, 1334, 750);
        EXPECT_NEAR(rect.x, c.expected.x, 1e-9) << c.fit << " " << c.videoWidth << "x" << c.videoHeight;
        EXPECT_NEAR(rect.y, c.expected.y, 1e-9) << c.fit << " " << c.videoWidth << "x" << c.videoHeight;
        EXPECT_NEAR(rect.width, c.expected.width, 1e-9) << c.fit;
        EXPECT_NEAR(rect.height, c.expected.height, 1e-9) << c.fit;
    }
    // The two players have separate scaling enums, and both are mapped to the same MovieFit, so
    // one function places the picture for either.
    EXPECT_EQ(MovieFitForScalingMode(kMovieScalingAspectFill), kMovieFitFill);
    EXPECT_EQ(MovieFitForScalingMode(kMovieScalingNone), kMovieFitNone);
    EXPECT_EQ(MovieFitForVideoGravity(kVideoGravityResizeAspect), kMovieFitAspect);
    EXPECT_EQ(MovieFitForVideoGravity(kVideoGravityResizeAspectFill), kMovieFitFill);
}

TEST_F(ShellVideoTest, AVideoTexturesRedStaysRed)
{
    // BGRA bytes of pure red (and one pure blue pixel): GL must sample and
    // read them back as red and blue, not swapped.
    void* cache = CreateTextureCache();
    ASSERT_NE(cache, nullptr);
    void* buffer = CreatePixelBuffer(2, 1);
    const uint8_t bgra[] = {0, 0, 255, 255, 255, 0, 0, 255};
    // Two pixels of four bytes fill the eight bytes exactly. With a single row, padding at a row's
    // end cannot matter.
    std::memcpy(PixelBufferBytes(buffer), bgra, sizeof(bgra));
    void* texture = CreateTextureFromImage(cache, buffer, 2, 1);
    ASSERT_NE(texture, nullptr);
    uint8_t rgba[8] = {};
    {
        // The texture is read back in the main display's context, so that one has to be current
        // for the calls below.
        ScopedGLESContext scope(MainDisplayGLESContext());
        GLuint framebuffer = 0;
        // GLES has no call that reads a texture's pixels directly, so it is attached to a
        // framebuffer and read from there.
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               GetGLTextureFromCVTextureCache(texture), 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Rows are packed without padding, so the two pixels fill rgba from the start.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
    }
    // The read asks for RGBA order, so the 255 that was the third byte going in must come out
    // first.
    EXPECT_EQ((std::array<uint8_t, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ((std::array<uint8_t, 4>{rgba[4], rgba[5], rgba[6], rgba[7]}), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // Released in the reverse order of creation: the texture, then the buffer behind it, then the
    // cache.
    ReleaseCacheTexture(texture);
    ReleasePixelBuffer(buffer);
    ReleaseTextureCache(cache);
}

TEST_F(ShellVideoTest, WithoutTheMediaFrameworkAMovieEndsAndTheEngineRunsAgain)
{
    // This test installs no library, which is what makes the framework count as absent.
    EXPECT_FALSE(AVKitVideoPlayback::IsSupported());
    VideoPlayer player;
    EXPECT_FALSE(player.LoadVideo("file:///clips/intro.mp4"));

    MPVideoPlayback::InitAndPlay("file:///clips/intro.mp4", ShellColor(), 0, kMovieScalingAspectFit, true);
    // The engine is paused inside InitAndPlay, before the movie has tried to start.
    EXPECT_EQ(Recorder().pauseState, 2);
    ASSERT_NE(MPVideoPlayback::Current(), nullptr);
    // The scheduled start runs in this turn, finds nothing to play with and ends the movie, which
    // resumes the engine. Without that the game would stay paused for good.
    m_Host->RunTurns(1);
    EXPECT_EQ(Recorder().pauseState, 0);
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);

    // The other player has to behave the same way.
    AVKitVideoPlayback::InitAndPlay("file:///clips/intro.mp4", ShellColor(), true, kVideoGravityResizeAspect, false);
    EXPECT_EQ(Recorder().pauseState, 2);
    m_Host->RunTurns(1);
    EXPECT_EQ(Recorder().pauseState, 0);
    EXPECT_EQ(AVKitVideoPlayback::Current(), nullptr);
}

TEST_F(ShellVideoTest, FinishingAMovieThatNeverStartedResumesTheEngine)
{
    InstallLibrary();
    MPVideoPlayback* movie =
        MPVideoPlayback::InitAndPlay("file:///clips/intro.mp4", ShellColor(), 0, kMovieScalingAspectFit, false);
    // The player object appears only with the scheduled start, which has not run yet.
    EXPECT_EQ(movie->MoviePlayer(), nullptr);
    // The movie is not touched after this call: it is no longer the current one, and the checks go
    // through Current() and the recorder.
    movie->Finish();
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    EXPECT_EQ(Recorder().pauseState, 0);
    Turns(); // the scheduled start of the finished movie does nothing
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
}

TEST_F(ShellVideoTest, ATouchCancelsTheMovieWhenItEndsNotWhenItBegins)
{
    InstallLibrary();
    // Remembered before the movie takes over the touches, so the end of the test can check that
    // they were handed back.
    kit::View* gameTarget = kit::TouchInput::Instance().Target();
    MPVideoPlayback::InitAndPlay("file:///clips/intro.mp4", ShellColor(), 0, kMovieScalingAspectFit, true);
    Turns();
    MPVideoPlayback* movie = MPVideoPlayback::Current();
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->MoviePlayer(), nullptr);
    // While the movie is up, touches go to its own view and so do not reach the game.
    EXPECT_EQ(kit::TouchInput::Instance().Target(), movie->GetCancelOnTouchView());
    EXPECT_EQ(Recorder().pauseState, 2);

    // A press and a move must leave the movie running. Only the release ends it, so the finger is
    // already up when touches go back to the game.
    kit::TouchInput::Instance().Press(1, {10, 10}, 1.0);
    kit::TouchInput::Instance().Move(1, {20, 10}, 1.1);
    EXPECT_EQ(MPVideoPlayback::Current(), movie);
    kit::TouchInput::Instance().Release(1, {20, 10}, 1.2);
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    EXPECT_EQ(Recorder().pauseState, 0);
    // The touches go back to where they went before.
    EXPECT_EQ(kit::TouchInput::Instance().Target(), gameTarget);
    // Work still queued by the ended movie runs here, before the fixture is taken down.
    Turns();
}

TEST_F(ShellVideoTest, TheMoviePlayerEndsWithItsClip)
{
    InstallLibrary();
    MPVideoPlayback::InitAndPlay("file:///clips/intro.mp4", ShellColor(), 0, kMovieScalingAspectFit, false);
    Turns();
    ASSERT_NE(MPVideoPlayback::Current(), nullptr);
    // 64 x 32 is the aspect of no screen here: the fit stays.
    EXPECT_EQ(MPVideoPlayback::Current()->ScalingMode(), kMovieScalingAspectFit);
    // Half a second past the clip's three seconds. The turns after it let the end be noticed and
    // reported.
    m_Host->Clock().Advance(3.5);
    Turns();
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    EXPECT_EQ(Recorder().pauseState, 0);
}

TEST_F(ShellVideoTest, APlayerIsReadyOnlyWithBothItsItemAndTheItemsStatus)
{
    InstallLibrary();
    VideoDelegateRecord delegate;
    VideoPlayer player;
    player.SetDelegate(&delegate);
    // With nothing loaded the duration is 0, and it stays 0 until the item's status is known.
    EXPECT_EQ(player.DurationSeconds(), 0.0f);
    ASSERT_TRUE(player.LoadVideo("file:///clips/intro.mp4"));
    // Stops half way through loading on purpose: having an item is not enough to be ready.
    m_Host->RunTurns(2); // the asset's values and the item: the status is not known yet
    EXPECT_FALSE(player.ReadyToPlay());
    EXPECT_EQ(player.DurationSeconds(), 0.0f);
    Turns();
    ASSERT_TRUE(player.ReadyToPlay());
    // One report, even though more turns have run than loading needed.
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_FLOAT_EQ(player.DurationSeconds(), 3.0f);
    EXPECT_EQ(player.VideoSize(), (kit::Size{64, 32}));

    // Seeks land on whole seconds.
    player.SeekTo(1.7f);
    // With a timescale of 1 the value counts whole seconds. 1.7 becomes 2, so the time is rounded;
    // cutting it off would give 1.
    EXPECT_EQ(player.GetPlayer()->LastSeekTarget().timescale, 1);
    EXPECT_EQ(player.GetPlayer()->LastSeekTarget().value, 2);

    // An item that fails never makes the player ready.
    kit::media::AssetDescription broken = ShellVideoClip(64, 32, 3.0);
    broken.itemError = "decoder lost";
    m_Library.AddAsset("file:///clips/broken.mp4", broken);
    VideoDelegateRecord brokenDelegate;
    VideoPlayer brokenPlayer;
    brokenPlayer.SetDelegate(&brokenDelegate);
    // Loading is accepted here as well, because the item fails later, during the turns, and the
    // failure reaches the delegate as an error.
    ASSERT_TRUE(brokenPlayer.LoadVideo("file:///clips/broken.mp4"));
    Turns();
    EXPECT_FALSE(brokenPlayer.ReadyToPlay());
    EXPECT_EQ(brokenDelegate.errors, (std::vector<std::string>{"decoder lost"}));
}

TEST_F(ShellVideoTest, OnlyFileURLsPlayToATexture)
{
    InstallLibrary();
    VideoDelegateRecord delegate;
    VideoPlayer player;
    player.SetDelegate(&delegate);
    ASSERT_TRUE(player.LoadVideo("http://example.org/intro.mp4"));
    Turns();
    // The remote clip loads and becomes ready like a local one. Only playing it to a texture is
    // refused.
    ASSERT_TRUE(player.ReadyToPlay());
    // Capturing starts after loading, so the text holds just what PlayToTexture prints.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(player.PlayToTexture());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[prepareReader]Error: non-file url. no video to texture."), std::string::npos) << printed;
    // The delegate hears of the refusal once, with a null error; the reason is found only in the
    // printed text.
    EXPECT_EQ(delegate.errors, (std::vector<std::string>{"(none)"}));
    EXPECT_EQ(player.CurFrameTexture(), 0u);
}

TEST_F(ShellVideoTest, FramesReachATextureOncePerPlayerTime)
{
    InstallLibrary();
    VideoDelegateRecord delegate;
    VideoPlayer player;
    player.SetDelegate(&delegate);
    ASSERT_TRUE(player.LoadVideo("file:///clips/intro.mp4"));
    Turns();
    ASSERT_TRUE(player.PlayToTexture());
    EXPECT_TRUE(player.IsPlaying());

    m_Host->Clock().Advance(0.05);
    const uintptr_t texture = player.CurFrameTexture();
    EXPECT_NE(texture, 0u);
    const uint32_t read = player.SamplesRead();
    EXPECT_EQ(read, 3u); // frames at 0, 1/30 and 2/30: the first one past the player's time
    // The clock has not moved, so a second call gives the same texture and reads no further
    // sample. Otherwise several calls in one frame would run ahead of the player.
    EXPECT_EQ(player.CurFrameTexture(), texture);
    EXPECT_EQ(player.SamplesRead(), read);

    // The player is now at 0.15 s and the frame held, from 2/30 s, is behind it, so reading goes
    // on.
    m_Host->Clock().Advance(0.1);
    player.CurFrameTexture();
    EXPECT_GT(player.SamplesRead(), read);
}

TEST_F(ShellVideoTest, ARouteChangeRestartsAStoppedPlayerOnceAndAPauseAfterItHolds)
{
    InstallLibrary();
    VideoDelegateRecord delegate;
    VideoPlayer player;
    player.SetDelegate(&delegate);
    ASSERT_TRUE(player.LoadVideo("file:///clips/intro.mp4"));
    Turns();
    ASSERT_TRUE(player.PlayToTexture());
    m_Host->Clock().Advance(0.05);
    player.CurFrameTexture();

    // The system stops the player when the route changes.
    kit::media::SimulateAudioRouteChange();
    // Pauses the inner media player and not the VideoPlayer, as a stop from outside would, so the
    // VideoPlayer has not been asked to pause.
    player.GetPlayer()->Pause();
    m_Host->Clock().Advance(0.05);
    // Asking for the frame is what notices the route change and starts playing again.
    player.CurFrameTexture();
    EXPECT_TRUE(player.IsPlaying());
    // The flag is used up by the restart. If it stayed set, the pause below would be undone by the
    // next frame.
    EXPECT_FALSE(VideoPlayer::RouteChangedForTests());

    // A pause asked for through the VideoPlayer must last, so several more frames are requested to
    // see whether one of them restarts it.
    player.Pause();
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Host->Clock().Advance(0.05);
        player.CurFrameTexture();
    }
    EXPECT_FALSE(player.IsPlaying());
}
// The shell's movies over the decoding library and movies encoded here.
class DecodedShellVideoTest : public ShellVideoTest
{
protected:
    void SetUp() override
    {
        ShellVideoTest::SetUp();
        // The process id and the test's name keep folders apart when tests run at the same time in
        // several processes.
        m_Folder =
            std::filesystem::temp_directory_path() / ("velto-shell-movie-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        // Comes after the base SetUp and replaces the described clips with the library that opens
        // real files.
        kit::media::Library::Install(&kit::media::Library::Decoding());
        // A movie's own sound plays on the audio kit's offline capture: what
        // each update mixes is kept, and no device is opened.
        FMODKit::SetOfflineOutput(true);
    }
    void TearDown() override
    {
        // The base goes first: it ends the movies and removes the library while sound is still
        // offline, and only then are the audio switches reset and the files deleted.
        ShellVideoTest::TearDown();
        FMODKit::ResetSwitches();
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(m_Folder, ignored);
    }
    // Writes the movie into the test's folder and returns its path. A failed write is recorded as
    // a test failure, but the path is still returned and the test goes on.
    std::string Movie(const std::string& name, const kit::test::TestMovieSpec& spec)
    {
        const std::string path = (m_Folder / name).string();
        std::string error;
        EXPECT_TRUE(kit::test::WriteTestMovie(path, spec, &error)) << error;
        return path;
    }

    std::filesystem::path m_Folder;
};

TEST_F(DecodedShellVideoTest, TheMoviesFramesReachTheTextureInOrderAndItsEndIsReported)
{
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    const std::string url = "file://" + Movie("intro.mov", spec);
    VideoDelegateRecord delegate;
    VideoPlayer player;
    player.SetDelegate(&delegate);
    ASSERT_TRUE(player.LoadVideo(url));
    Turns();
    ASSERT_TRUE(player.ReadyToPlay());
    // The default movie lasts one second at 64 x 48, with four frames of a quarter second each.
    // The steps below rely on this.
    EXPECT_NEAR(player.DurationSeconds(), 1.0f, 1e-3f);
    EXPECT_EQ(player.VideoSize(), (kit::Size{64, 48}));
    ASSERT_TRUE(player.PlayToTexture());

    // A quarter of a second a frame. The texture is the first frame after the
    // player's time, so each step shows the next frame's colour.
    for (size_t frame = 1; frame < spec.frameColours.size(); ++frame)
    {
        // The player's times are 0.01, 0.26 and 0.51, and the next frames start at 0.25, 0.5 and
        // 0.75. That is why the loop starts at frame 1: frame 0 is read but already behind the
        // first time asked for.
        m_Host->Clock().Advance(frame == 1 ? 0.01 : 0.25);
        ASSERT_NE(player.CurFrameTexture(), 0u) << "frame " << frame;
        const uint8_t* pixels = player.CurFramePixels();
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(player.VideoSize(), (kit::Size{64, 48}));
        const std::array<uint8_t, 3>& rgb = spec.frameColours[frame];
        // The pixels are in BGRA order, so index 2 is red and is compared with the first value of
        // the colour. A difference of up to 8 is accepted.
        EXPECT_NEAR(pixels[2], rgb[0], 8) << "frame " << frame;
        EXPECT_NEAR(pixels[1], rgb[1], 8) << "frame " << frame;
        EXPECT_NEAR(pixels[0], rgb[2], 8) << "frame " << frame;
    }
    // The first step reads frames 0 and 1, and the two steps after it read one frame each.
    EXPECT_EQ(player.SamplesRead(), 4u);
    // Past the last frame the reader has no more: no texture.
    m_Host->Clock().Advance(0.25);
    // At 0.76 s the last frame, which starts at 0.75, is already behind the player.
    EXPECT_EQ(player.CurFrameTexture(), 0u);
    // Running out of frames is not the end of the movie: at 0.76 of 1.0 seconds nothing may be
    // reported yet.
    EXPECT_EQ(delegate.finished, 0);
    // Takes the time to 1.06 s, past the end. The turns then deliver the report, which must come
    // once.
    m_Host->Clock().Advance(0.3);
    Turns();
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_TRUE(delegate.errors.empty());
}

TEST_F(DecodedShellVideoTest, AFullScreenMoviePlaysUntilATapEndsIt)
{
    const std::string url = "file://" + Movie("intro.mov", kit::test::DefaultTestMovie());
    // With the decoding library installed the framework counts as present, unlike in the test
    // without a library.
    EXPECT_TRUE(AVKitVideoPlayback::IsSupported());
    AVKitVideoPlayback::InitAndPlay(url, ShellColor(), false, kVideoGravityResizeAspect, true);
    Turns();
    AVKitVideoPlayback* movie = AVKitVideoPlayback::Current();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsPresented());
    ASSERT_NE(movie->GetVideoPlayer(), nullptr);
    EXPECT_TRUE(movie->GetVideoPlayer()->IsPlaying());
    // The engine stays paused for as long as the movie is presented.
    EXPECT_EQ(Recorder().pauseState, 2);
    m_Host->Clock().Advance(0.5);
    Turns();
    EXPECT_EQ(AVKitVideoPlayback::Current(), movie); // half way: still on

    // This player follows the same rule as the other: the press leaves the movie up and the
    // release ends it.
    kit::TouchInput::Instance().Press(1, {10, 10}, 1.0);
    EXPECT_EQ(AVKitVideoPlayback::Current(), movie);
    kit::TouchInput::Instance().Release(1, {10, 10}, 1.1);
    EXPECT_EQ(AVKitVideoPlayback::Current(), nullptr);
    EXPECT_EQ(Recorder().pauseState, 0);
    // Lets the first movie's remaining work run before the second one starts.
    Turns();

    // Without cancel-on-touch it plays to its end.
    MPVideoPlayback::InitAndPlay(url, ShellColor(), 0, kMovieScalingAspectFit, false);
    Turns();
    ASSERT_NE(MPVideoPlayback::Current(), nullptr);
    ASSERT_NE(MPVideoPlayback::Current()->MoviePlayer(), nullptr);
    // A tenth of a second past the one-second movie.
    m_Host->Clock().Advance(1.1);
    Turns();
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    EXPECT_EQ(Recorder().pauseState, 0);
}

// (r, g, b) of a captured pixel.
std::array<int, 3> Rgb(uint32_t pixel)
{
    // Red is in the highest byte and the lowest is dropped: 0xFF00FFFF gives 255, 0, 255. The
    // parts are ints, so a difference below zero cannot wrap.
    return {int(pixel >> 24), int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff)};
}

// Allows each channel to be off by 10, and prints the whole colour with the place it was taken
// from, since a single channel says little.
void ExpectColour(uint32_t pixel, const std::array<uint8_t, 3>& rgb, const std::string& what)
{
    const std::array<int, 3> got = Rgb(pixel);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[size_t(c)], rgb[size_t(c)], 10) << what << ": " << got[0] << "," << got[1] << "," << got[2];
}

TEST_F(DecodedShellVideoTest, TheWindowShowsTheMoviesFramesInOrderInItsBarsAndThenTheEnginesFramesAgain)
{
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    const std::string url = "file://" + Movie("intro.mov", spec);
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ASSERT_NE(main, nullptr);
    VeltoDisplaySurfaceGLES* surface = main->SurfaceGLES();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->layer, nullptr);
    // Turned on before the movie starts, because the checks read pixels back from what the layer
    // presents.
    surface->layer->SetCaptureEnabled(true);
    const int width = int(surface->systemWidth), height = int(surface->systemHeight);
    // State of the engine's context that its back end caches: the movie must
    // leave it as it was.
    {
        ScopedGLESContext scope(surface->context);
        // Unusual values, so the comparison at the end would notice if the movie had put its own
        // or the defaults in their place.
        glViewport(3, 4, 50, 60);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    }

    // Magenta, which the bar checks below expect as 255, 0, 255.
    const ShellColor bars{1.0f, 0.0f, 1.0f, 1.0f};
    MPVideoPlayback::InitAndPlay(url, bars, 0, kMovieScalingAspectFit, false);
    Turns();
    ASSERT_NE(MPVideoPlayback::Current(), nullptr);
    ASSERT_NE(MPVideoPlayback::Current()->MoviePlayer(), nullptr);
    // On a 1334 x 750 screen the 64 x 48 movie becomes 1000 x 750 at x = 167. The probes then land
    // at 169 inside the picture and at 165 and 1169 in the bars.
    const MovieRect rect = FitMovieRect(kMovieFitAspect, spec.width, spec.height, width, height);
    // The probes lie two pixels to either side of the picture's edge, so the bars must be wider
    // than that for the checks to mean anything.
    ASSERT_GT(rect.x, 4.0); // the screen is wider than the movie: bars left and right

    // A quarter of a second a frame: each is shown while its time lasts.
    for (size_t frame = 0; frame < spec.frameColours.size(); ++frame)
    {
        // The times are 0.1, 0.35, 0.6 and 0.85, each well inside its own quarter second and away
        // from the moment the frame changes.
        m_Host->Clock().Advance(frame == 0 ? 0.1 : 0.25);
        const int presents = surface->layer->PresentCount();
        Turns(2);
        // Without a new present the pixels below would still be those of the frame before.
        ASSERT_GT(surface->layer->PresentCount(), presents) << "frame " << frame;
        ASSERT_EQ(surface->layer->CaptureWidth(), width);
        ExpectColour(surface->layer->CapturedPixel(width / 2, height / 2), spec.frameColours[frame],
                     "centre of frame " + std::to_string(frame));
        ExpectColour(surface->layer->CapturedPixel(int(rect.x) + 2, 2), spec.frameColours[frame],
                     "top left corner of the picture, frame " + std::to_string(frame));
        ExpectColour(surface->layer->CapturedPixel(int(rect.x) - 2, height / 2), {255, 0, 255},
                     "left bar, frame " + std::to_string(frame));
        ExpectColour(surface->layer->CapturedPixel(int(rect.x + rect.width) + 2, height - 1), {255, 0, 255},
                     "right bar, frame " + std::to_string(frame));
        EXPECT_TRUE(MovieScreenShowsAFrame());
    }
    EXPECT_EQ(Recorder().pauseState, 2);
    // Taken while the engine is paused, so a higher count later means that its loop runs again.
    const int engineFrames = Recorder().frames;

    // Past its end the movie goes, and the engine draws again.
    m_Host->Clock().Advance(0.3);
    // The time is now 1.15 s. These turns both end the movie and let the engine make its next
    // passes.
    Turns();
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    EXPECT_EQ(Recorder().pauseState, 0);
    EXPECT_FALSE(MovieScreenShowsAFrame());
    EXPECT_GT(Recorder().frames, engineFrames);
    ScopedGLESContext scope(surface->context);
    GLint viewport[4] = {};
    GLfloat clear[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // An engine that caches GL state does not set it again, so a viewport left behind by the movie
    // would spoil the engine's next frames.
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{3, 4, 50, 60}));
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
}

TEST_F(DecodedShellVideoTest, APlayerViewControllersMovieFillsTheScreenWithItsGravity)
{
    kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    // Zero channels: this movie carries no sound.
    spec.channels = 0;
    const std::string url = "file://" + Movie("intro.mov", spec);
    VeltoDisplaySurfaceGLES* surface = DisplayManager::Instance().MainDisplay()->SurfaceGLES();
    ASSERT_NE(surface, nullptr);
    surface->layer->SetCaptureEnabled(true);
    const int width = int(surface->systemWidth), height = int(surface->systemHeight);
    // Filling scales the 64 x 48 movie to 1334 x 1000.5 on a 1334 x 750 screen: the full width is
    // covered and the overhang is cut above and below. The magenta must therefore not be seen.
    AVKitVideoPlayback::InitAndPlay(url, ShellColor{1.0f, 0.0f, 1.0f, 1.0f}, false, kVideoGravityResizeAspectFill,
                                    false);
    Turns();
    ASSERT_NE(AVKitVideoPlayback::Current(), nullptr);
    ASSERT_TRUE(AVKitVideoPlayback::Current()->IsPresented());
    // 0.3 s lies in the second quarter, so the frame with index 1 is on screen.
    m_Host->Clock().Advance(0.3);
    Turns(2);
    // Filled: no bar anywhere, the second frame at every edge.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1, height / 2}, {width - 2, height / 2}, {1, 1}})
        ExpectColour(surface->layer->CapturedPixel(x, y), spec.frameColours[1],
                     "pixel " + std::to_string(x) + "," + std::to_string(y));
}

TEST_F(DecodedShellVideoTest, AFullScreenMoviesToneIsHeardThroughTheAudioKitAndStopsWithIt)
{
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    const std::string url = "file://" + Movie("intro.mov", spec);
    MPVideoPlayback::InitAndPlay(url, ShellColor(), 0, kMovieScalingAspectFit, true);
    Turns();
    ASSERT_NE(MPVideoPlayback::Current(), nullptr);
    kit::media::Player* player = MPVideoPlayback::Current()->MoviePlayer();
    ASSERT_NE(player, nullptr);
    const std::vector<const kit::media::TrackDescription*> audio = player->CurrentItem()->GetAsset()->Tracks(false);
    // The default movie has one sound track, and its id is what the queue below is asked about.
    ASSERT_EQ(audio.size(), 1u);
    const uint32_t track = uint32_t(audio.front()->trackID);

    // The player decodes a little ahead of its time; the kit's mixer takes a
    // block whenever one is queued.
    kit::media::MovieSound* sound = nullptr;
    unsigned int block = 0;
    // Nine steps of 0.1 s stop at 0.9 s, before the movie ends and takes its player and sound with
    // it.
    for (int step = 0; step < 9; ++step)
    {
        m_Host->Clock().Advance(0.1);
        Turns(2);
        sound = player->GetMovieSound();
        ASSERT_NE(sound, nullptr) << "step " << step;
        ASSERT_EQ(sound->OutputRate(), spec.sampleRate);
        ASSERT_EQ(sound->OutputChannels(), 2);
        sound->System()->getDSPBufferSize(&block, nullptr);
        // The mixer runs only when a full block is queued. Running it earlier would mix silence
        // into the capture, and the comparison with the tone would fail from there on.
        while (sound->QueuedFrames(track) >= block)
            ASSERT_EQ(sound->System()->update(), FMOD_OK);
    }
    const std::vector<float> heard = FMODKit::CapturedSamples(sound->System());
    // Without a minimum an empty capture would pass the loop below. It asks for six blocks, with
    // two floats for each stereo frame.
    ASSERT_GE(heard.size(), size_t(6) * block * 2);
    // Samples alternate between left and right, so frame 3 on channel 1 is at index 7. Dividing by
    // 32768 brings the 16-bit tone into the range -1 to 1. The first captured frame must already
    // be the first of the tone, with no silence ahead of it.
    for (uint32_t frame = 0; frame < heard.size() / 2; ++frame)
        for (int32_t channel = 0; channel < 2; ++channel)
            ASSERT_FLOAT_EQ(heard[size_t(frame) * 2 + size_t(channel)],
                            kit::test::TestMovieToneSample(spec, frame, channel) / 32768.0f)
                << "frame " << frame << " channel " << channel;

    // A tap ends the movie and its sound with it.
    kit::TouchInput::Instance().Press(1, {10, 10}, 1.0);
    kit::TouchInput::Instance().Release(1, {10, 10}, 1.1);
    EXPECT_EQ(MPVideoPlayback::Current(), nullptr);
    Turns();
}

TEST_F(DecodedShellVideoTest, AMovieThatCannotBePlayedEndsWithItsErrorAndTheEngineRunsOn)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"missing.mov", "No such file or directory"},
                          {"notes.mov", "Invalid data found"},
                          {"truncated.mov", "Invalid data found"},
                          {"huge.mov", "claims a video frame of 16000 x 16000 pixels"}};
    // Written only to be cut in half below. The file missing.mov is deliberately not made at all.
    const std::string whole = Movie("whole.mov", kit::test::DefaultTestMovie());
    kit::test::TestMovieSpec jpeg = kit::test::DefaultTestMovie();
    jpeg.jpegFrames = true;
    std::vector<uint8_t> huge = kit::test::ReadTestFile(Movie("jpeg.mov", jpeg));
    // Changes only the size the file claims. 16000 x 16000 is 256 million pixels, about 1 GB at
    // four bytes each, so the claim must be turned down before a frame is allocated.
    ASSERT_TRUE(kit::test::ClaimTestMovieFrameSize(huge, 16000, 16000));
    kit::test::WriteTestFile((m_Folder / "huge.mov").string(), huge);
    std::vector<uint8_t> truncated = kit::test::ReadTestFile(whole);
    // The first half is kept, so the file starts like a movie but breaks off.
    truncated.resize(truncated.size() / 2);
    kit::test::WriteTestFile((m_Folder / "truncated.mov").string(), truncated);
    const std::string notes = "not a movie";
    kit::test::WriteTestFile((m_Folder / "notes.mov").string(), std::vector<uint8_t>(notes.begin(), notes.end()));

    for (const Case& c : cases)
    {
        const std::string path = (m_Folder / c.name).string();
        // Capturing covers the turns as well, since the movie is opened there and the error is
        // printed then.
        testing::internal::CaptureStdout();
        AVKitVideoPlayback::InitAndPlay("file://" + path, ShellColor(), true, kVideoGravityResizeAspect, true);
        // Even a movie that cannot be opened pauses the engine first, so its failure has to undo
        // the pause.
        EXPECT_EQ(Recorder().pauseState, 2);
        Turns();
        const std::string printed = testing::internal::GetCapturedStdout();
        // The failed movie must be gone before the next case starts its own.
        EXPECT_EQ(AVKitVideoPlayback::Current(), nullptr) << c.name;
        EXPECT_EQ(Recorder().pauseState, 0) << c.name;
        // The message has to name the movie by its full address, along with the reason checked on
        // the next line.
        EXPECT_NE(printed.find("[prepareAsset]Error: The movie \"file://" + path + "\""), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    }
}
} // namespace
