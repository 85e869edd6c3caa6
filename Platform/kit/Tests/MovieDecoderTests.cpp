/*
 * Writes small test movies to a temporary folder and checks the path from their bytes to pictures
 * and sound. The first half uses the decoder alone, opening movies from a path, a file URL, memory
 * and a loopback HTTP server, including movies it must refuse. The second half puts the media
 * library over it: an asset loads its values on a run loop, then a reader hands out frames, or a
 * player feeds sound to a tap or to the framework's mixer as the fake clock advances. Expected
 * pictures and samples come from the spec each movie was written from.
 */
#include "Platform/kit/MovieDecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/MovieSound.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/test/TestMovie.h"
#include "Platform/kit/web/Tests/LoopbackHttpServer.h"

namespace
{
using kit::media::MovieDecoder;

// Solid colours through 4:2:0 and back land within a few levels.
constexpr int kColourTolerance = 8;

class MovieFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // Process id, suite and test name together keep tests that run at the same time out of
        // each other's folders. Names of parameterized tests contain slashes, which become nested
        // folders here.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_Folder = std::filesystem::temp_directory_path() /
                   ("velto-movie-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string Path(const std::string& name) const { return (m_Folder / name).string(); }
    std::string WriteMovie(const std::string& name, const kit::test::TestMovieSpec& spec)
    {
        std::string error;
        const std::string path = Path(name);
        // A failed write is recorded but does not stop the test, since an ASSERT cannot be used in
        // a function that returns a value; the path is returned either way.
        EXPECT_TRUE(kit::test::WriteTestMovie(path, spec, &error)) << error;
        return path;
    }

    std::filesystem::path m_Folder;
};

// The picture stores blue first while the spec stores red first, hence the crossed indices. Alpha
// has not been through the colour conversion, so it must match exactly.
void ExpectColour(const uint8_t* bgra, const std::array<uint8_t, 3>& rgb, size_t frame)
{
    EXPECT_NEAR(bgra[2], rgb[0], kColourTolerance) << "red of frame " << frame;
    EXPECT_NEAR(bgra[1], rgb[1], kColourTolerance) << "green of frame " << frame;
    EXPECT_NEAR(bgra[0], rgb[2], kColourTolerance) << "blue of frame " << frame;
    EXPECT_EQ(bgra[3], 255) << "alpha of frame " << frame;
}

using MovieDecoderTest = MovieFolder;

TEST_F(MovieDecoderTest, DescribesTheMovieAndReadsItsFramesAndToneInOrder)
{
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    const std::string path = WriteMovie("tiny.mov", spec);
    std::string error;
    // Opened by file URL here and by plain path further down: both forms must work.
    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::Open("file://" + path, &error);
    ASSERT_NE(decoder, nullptr) << error;

    const std::vector<kit::media::TrackDescription>& tracks = decoder->Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks[0].video);
    EXPECT_EQ(tracks[0].width, 64.0);
    EXPECT_EQ(tracks[0].height, 48.0);
    EXPECT_NEAR(tracks[0].nominalFrameRate, 4.0, 1e-6);
    EXPECT_FALSE(tracks[1].video);
    EXPECT_EQ(tracks[1].channels, 2);
    EXPECT_EQ(tracks[1].sampleRate, 8000.0);
    EXPECT_NEAR(decoder->DurationSeconds(), 1.0, 1e-3);

    // Each picture is its frame's colour, at its frame's time, in order.
    for (size_t frame = 0; frame < spec.frameColours.size(); ++frame)
    {
        kit::media::DecodedPicture picture;
        ASSERT_TRUE(decoder->ReadPicture(picture, &error)) << "frame " << frame << ": " << error;
        ASSERT_EQ(picture.width, 64u);
        ASSERT_EQ(picture.height, 48u);
        ASSERT_EQ(picture.bgra.size(), 64u * 48u * 4u);
        // At four frames a second, frame 3 belongs at 0.75 seconds.
        EXPECT_NEAR(picture.seconds, frame * 0.25, 1e-6);
        // Samples the middle of the picture: row 24, column 32 of a 64 pixel row is pixel 1568, at
        // byte 6272.
        ExpectColour(&picture.bgra[(24 * 64 + 32) * 4], spec.frameColours[frame], frame);
    }
    kit::media::DecodedPicture past;
    // The end of the movie and a failure both return false; the empty error is what tells the end
    // apart.
    EXPECT_FALSE(decoder->ReadPicture(past, &error));
    EXPECT_EQ(error, "");

    // The sound is the tone, sample for sample, on both channels (read by a
    // decoder of its own, as the player reads it).
    decoder = MovieDecoder::Open(path, &error);
    ASSERT_NE(decoder, nullptr) << error;
    std::vector<std::vector<float>> sound(2);
    kit::media::DecodedSound block;
    while (decoder->ReadSound(block, &error))
    {
        ASSERT_EQ(block.channels.size(), 2u);
        EXPECT_EQ(block.trackID, 2u);
        // A block's time must match the sound gathered so far, which rules out gaps and overlaps:
        // after 1024 frames at 8000 Hz the next block starts at 0.128 seconds.
        EXPECT_NEAR(block.seconds, double(sound[0].size()) / 8000.0, 1e-6);
        for (size_t c = 0; c < 2; ++c)
            sound[c].insert(sound[c].end(), block.channels[c].begin(), block.channels[c].end());
    }
    EXPECT_EQ(error, "");
    ASSERT_EQ(sound[0].size(), kit::test::TestMovieSoundFrames(spec));
    // The tone is given in 16-bit steps, so dividing by 32768 brings it to the decoder's float
    // range.
    for (uint32_t f = 0; f < sound[0].size(); ++f)
        for (int c = 0; c < 2; ++c)
            ASSERT_FLOAT_EQ(sound[size_t(c)][f], kit::test::TestMovieToneSample(spec, f, c) / 32768.0f)
                << "frame " << f << " channel " << c;

    // A seek back starts the pictures again.
    ASSERT_TRUE(decoder->Seek(0.5));
    kit::media::DecodedPicture again;
    // Frames last 0.25 seconds, so the picture at 0.5 is the one with index 2.
    ASSERT_TRUE(decoder->ReadPicture(again, &error)) << error;
    EXPECT_NEAR(again.seconds, 0.5, 1e-6);
    ExpectColour(&again.bgra[0], spec.frameColours[2], 2);
}

// One movie that must not open. The name also selects what Prepare writes and ends the test's
// name, so it must be unique and made of characters that GoogleTest accepts there.
struct BadMovieCase
{
    const char* name;
    const char* expected; // part of the error besides the movie's name
};

class BadMovieTest : public MovieFolder, public testing::WithParamInterface<BadMovieCase>
{
protected:
    // Writes the case's movie; answers its path.
    std::string Prepare(const std::string& which)
    {
        const std::string path = Path(which + ".mov");
        // Nothing is written, so the path leads nowhere.
        if (which == "Missing")
            return path;
        if (which == "NotAMovie")
        {
            const std::string text = "These are the notes of a level, not a movie.\n";
            kit::test::WriteTestFile(path, std::vector<uint8_t>(text.begin(), text.end()));
            return path;
        }
        kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
        // Motion JPEG pictures carry a 16-bit frame size the decoder believes.
        spec.jpegFrames = which == "HugeFrames";
        // The good movie goes to a file of its own; the damaged copy is what lands at the case's
        // path.
        std::vector<uint8_t> movie = kit::test::ReadTestFile(WriteMovie("whole.mov", spec));
        // Half of a movie written without headersFirst cannot be opened at all, whereas the
        // headers-first movie in a later test opens even when cut.
        if (which == "Truncated")
            movie.resize(movie.size() / 2);
        else if (which == "HugeFrames")
        {
            // Changes the size the movie claims, not its pictures, so the refusal has to come from
            // the claim alone.
            EXPECT_TRUE(kit::test::ClaimTestMovieFrameSize(movie, 16000, 16000));
        }
        kit::test::WriteTestFile(path, movie);
        return path;
    }
};

TEST_P(BadMovieTest, RefusesWithAnErrorNamingTheMovie)
{
    const std::string path = Prepare(GetParam().name);
    std::string error;
    EXPECT_EQ(MovieDecoder::Open(path, &error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;

    // The same bytes in memory, for the movies that have any.
    std::vector<uint8_t> bytes = kit::test::ReadTestFile(path);
    if (bytes.empty())
        return;
    // Without this, text left by the first open could satisfy the checks on the second.
    error.clear();
    // Bytes in memory have no path, so the caller supplies the name that the error must quote.
    EXPECT_EQ(
        MovieDecoder::OpenMemory(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), "served.mov", &error),
        nullptr);
    EXPECT_NE(error.find("\"served.mov\""), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// The last case expects the very size that Prepare wrote into the movie, which shows that the
// claim was read.
const BadMovieCase kBadMovies[] = {
    {"Missing", "No such file or directory"},
    {"NotAMovie", "Invalid data found"},
    {"Truncated", "Invalid data found"},
    {"HugeFrames", "claims a video frame of 16000 x 16000 pixels"},
};
INSTANTIATE_TEST_SUITE_P(Kit, BadMovieTest, testing::ValuesIn(kBadMovies),
                         [](const auto& movie) { return std::string(movie.param.name); });

TEST_F(MovieDecoderTest, AMovieCutShortAfterItsHeadersEndsAtItsLastWholeFrame)
{
    kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    spec.headersFirst = true;
    std::vector<uint8_t> movie = kit::test::ReadTestFile(WriteMovie("whole.mov", spec));
    // Keeps the headers and about half the frames' data.
    movie.resize(movie.size() * 3 / 4);
    std::string error;
    std::unique_ptr<MovieDecoder> decoder =
        MovieDecoder::OpenMemory(std::make_shared<const std::vector<uint8_t>>(std::move(movie)), "cut.mov", &error);
    ASSERT_NE(decoder, nullptr) << error;
    size_t pictures = 0;
    kit::media::DecodedPicture picture;
    // Pictures before the cut must still carry their own colours; the count picks the expected
    // colour first and is raised after.
    while (decoder->ReadPicture(picture, &error))
        ExpectColour(&picture.bgra[0], spec.frameColours[pictures], pictures), ++pictures;
    EXPECT_LT(pictures, spec.frameColours.size());
}

TEST_F(MovieDecoderTest, OpensAMovieServedOverLoopbackHttp)
{
    kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    spec.headersFirst = true; // a web movie is read in order
    const std::vector<uint8_t> movie = kit::test::ReadTestFile(WriteMovie("web.mov", spec));
    LoopbackHttpServer server;
    // Without a listening server the checks below would fail for reasons that have nothing to do
    // with the decoder.
    ASSERT_TRUE(server.IsRunning());
    LoopbackResponse response;
    response.headers.push_back({"Content-Type", "video/quicktime"});
    response.body.assign(movie.begin(), movie.end());
    server.Serve("/intro.mov", response);

    std::string error;
    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::Open(server.Url("/intro.mov"), &error);
    ASSERT_NE(decoder, nullptr) << error;
    ASSERT_FALSE(decoder->Tracks().empty());
    EXPECT_EQ(decoder->Tracks()[0].width, 64.0);
    kit::media::DecodedPicture picture;
    ASSERT_TRUE(decoder->ReadPicture(picture, &error)) << error;
    ExpectColour(&picture.bgra[0], spec.frameColours[0], 0);

    error.clear();
    // A path the server was never given must fail like a missing file, with the address in the
    // error.
    EXPECT_EQ(MovieDecoder::Open(server.Url("/missing.mov"), &error), nullptr);
    EXPECT_NE(error.find("/missing.mov"), std::string::npos) << error;

    // Over https the server's certificate must check out: one that signs
    // itself does not.
    if (server.EnableTls().empty())
        GTEST_SKIP() << "the loopback server has no TLS here";
    // The server's TLS writes to a client that hung up (as the decoder does
    // on refusing the certificate) would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);
    error.clear();
    // The address is asked for again, as the server has switched to TLS since the first open. The
    // movie is still served there, so the certificate is what stands in the way.
    EXPECT_EQ(MovieDecoder::Open(server.Url("/intro.mov"), &error), nullptr);
    EXPECT_NE(error.find(server.Url("/intro.mov")), std::string::npos) << error;
}

// The library's assets, readers and player over a decoded movie, on a run loop
// of a fake clock.
class DecodedMediaTest : public MovieFolder
{
protected:
    void SetUp() override
    {
        // The folder comes first, then the loop, then the library; TearDown undoes them in the
        // reverse order.
        MovieFolder::SetUp();
        kit::RunLoop::SetMain(&m_Loop);
        kit::media::Library::Install(&m_Library);
    }
    void TearDown() override
    {
        kit::media::Library::Install(nullptr);
        kit::RunLoop::SetMain(nullptr);
        MovieFolder::TearDown();
    }
    // Runs work that is already due, without moving the clock. Several turns are needed because a
    // piece of work may queue the next one.
    void Turns(int count = 4)
    {
        for (int i = 0; i < count; ++i)
            m_Loop.RunOnce(false);
    }
    std::shared_ptr<kit::media::Asset> LoadedAsset(const std::string& url)
    {
        std::shared_ptr<kit::media::Asset> asset = m_Library.CreateURLAsset(url);
        bool done = false;
        // The callback reports that loading is over, not that it succeeded: it is expected for a
        // movie that does not open too. It writes to a local variable, so it has to run within the
        // turns below.
        asset->LoadValuesAsynchronously({"tracks", "playable", "duration"}, [&] { done = true; });
        Turns();
        EXPECT_TRUE(done);
        return asset;
    }

    kit::FakeClock m_Clock;
    kit::RunLoop m_Loop{m_Clock};
    // The flag makes this library decode real movies; one built without it knows no asset for such
    // a file, as the test of the absent movie shows.
    kit::media::Library m_Library{true};
};

TEST_F(DecodedMediaTest, AReaderHandsOutTheDecodedFramesAndThePlayerFeedsItsTapsAndEnds)
{
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    const std::string url = "file://" + WriteMovie("tiny.mov", spec);
    std::shared_ptr<kit::media::Asset> asset = LoadedAsset(url);
    ASSERT_EQ(asset->StatusOfValue("tracks"), kit::media::kValueLoaded);
    EXPECT_TRUE(asset->IsPlayable());
    ASSERT_EQ(asset->Tracks(true).size(), 1u);
    ASSERT_EQ(asset->Tracks(false).size(), 1u);
    EXPECT_NEAR(asset->Duration().Seconds(), 1.0, 1e-3);

    std::string error;
    std::shared_ptr<kit::media::AssetReader> reader = kit::media::AssetReader::Create(asset, &error);
    ASSERT_NE(reader, nullptr) << error;
    reader->AddOutput(asset->Tracks(true).front(), kit::media::kPixelFormatBGRA);
    ASSERT_TRUE(reader->StartReading());
    for (size_t frame = 0; frame < spec.frameColours.size(); ++frame)
    {
        std::shared_ptr<kit::media::SampleBuffer> sample = reader->CopyNextSampleBuffer();
        ASSERT_NE(sample, nullptr) << "frame " << frame;
        EXPECT_NEAR(sample->presentationTime.Seconds(), frame * 0.25, 1e-6);
        ExpectColour(&sample->bgra[0], spec.frameColours[frame], frame);
    }
    // A null buffer alone does not say why reading stopped; the completed status does.
    EXPECT_EQ(reader->CopyNextSampleBuffer(), nullptr);
    EXPECT_EQ(reader->Status(), kit::media::kReaderCompleted);

    // The player hands the sound to the track's tap as it plays, and ends
    // with the movie.
    auto item = std::make_shared<kit::media::PlayerItem>(asset);
    // Collects what the tap receives. Declared before the tap and the player, so both vectors
    // outlive the callback that fills them.
    std::vector<float> left, right;
    kit::media::AudioProcessingTap tap(
        [&](uint32_t frames, std::vector<std::vector<float>>& source)
        {
            ASSERT_EQ(source.size(), 2u);
            // Copies the stated number of frames, not the whole vector, whose length need not be
            // the same.
            left.insert(left.end(), source[0].begin(), source[0].begin() + frames);
            right.insert(right.end(), source[1].begin(), source[1].begin() + frames);
        },
        2);
    // The mix ties the tap to the sound track by its ID and holds the tap's address. The player is
    // declared later and so is destroyed before the tap.
    item->SetAudioMix({kit::media::AudioMixInput{asset->Tracks(false).front()->trackID, 1.0f, &tap}});
    kit::media::Player player(item);
    int ended = 0;
    // Listens for this item's end alone. The observer key is the fixture, and the counter is a
    // local, so the observer is removed before the test returns.
    kit::NotificationCenter::Default().AddObserver(
        this, kit::media::kItemDidPlayToEndTimeNotification, [&](const kit::Notification&) { ++ended; }, item.get());
    Turns();
    ASSERT_EQ(item->Status(), kit::media::kItemReadyToPlay);
    player.Play();
    Turns();
    // Only a little ahead of the player's time is decoded.
    EXPECT_GT(left.size(), 0u);
    // The clock has not moved since Play, and 4000 frames are half a second at 8000 Hz: the player
    // must not decode the one-second movie in one go.
    EXPECT_LT(left.size(), 4000u);
    // Thirty steps of 0.05 seconds allow 1.5 seconds for a one-second movie, so a missing end
    // notification fails the test instead of hanging it.
    for (int step = 0; step < 30 && ended == 0; ++step)
    {
        m_Clock.Advance(0.05);
        Turns();
    }
    kit::NotificationCenter::Default().RemoveObserver(this);
    EXPECT_EQ(ended, 1);
    // The exact count shows that no frame was dropped or handed over twice on the way to the end.
    ASSERT_EQ(left.size(), kit::test::TestMovieSoundFrames(spec));
    for (uint32_t f = 0; f < left.size(); ++f)
    {
        ASSERT_FLOAT_EQ(left[f], kit::test::TestMovieToneSample(spec, f, 0) / 32768.0f) << f;
        ASSERT_FLOAT_EQ(right[f], kit::test::TestMovieToneSample(spec, f, 1) / 32768.0f) << f;
    }
}

TEST_F(DecodedMediaTest, TheFrameworkPlaysTheSoundNoTapTakesAtItsMixVolumeWithItsPlayer)
{
    // Mixes into memory in place of a sound device, which is what lets the test read back the
    // samples; the switch is reset at the end.
    FMODKit::SetOfflineOutput(true);
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    const std::string path = WriteMovie("tone.mov", spec);
    std::shared_ptr<kit::media::Asset> asset = LoadedAsset("file://" + path);
    ASSERT_EQ(asset->Tracks(false).size(), 1u);
    const int32_t track = asset->Tracks(false).front()->trackID;
    // Does nothing with the sound: its presence in the mix is enough to take the track away from
    // the framework.
    kit::media::AudioProcessingTap tap([](uint32_t, std::vector<std::vector<float>>&) {}, 2);
    struct Case
    {
        const char* name;
        std::vector<kit::media::AudioMixInput> mix;
        bool enabled;
        float heardAt; // 0: the framework plays nothing
    };
    const Case cases[] = {{"no mix", {}, true, 1.0f},
                          {"a mix volume", {{track, 0.5f, nullptr}}, true, 0.5f},
                          {"a tap takes it", {{track, 1.0f, &tap}}, true, 0.0f},
                          {"the track is off", {}, false, 0.0f}};
    for (const Case& c : cases)
    {
        // A new item and player for each case, so no queued sound carries over; the loaded asset
        // is shared.
        auto item = std::make_shared<kit::media::PlayerItem>(asset);
        item->SetAudioMix(c.mix);
        // The track is switched on or off before the player exists, so the player meets the final
        // state from the start.
        for (kit::media::PlayerItem::ItemTrack& entry : item->Tracks())
            if (!entry.track->video)
                entry.enabled = c.enabled;
        kit::media::Player player(item);
        Turns();
        player.Play();
        unsigned int block = 0;
        for (int step = 0; step < 5; ++step)
        {
            m_Clock.Advance(0.1);
            Turns();
            // Stays null in the cases where the framework has nothing to play, so the mixer is
            // driven just for the others.
            if (kit::media::MovieSound* sound = player.GetMovieSound())
            {
                sound->System()->getDSPBufferSize(&block, nullptr);
                // Mixes while a whole block is queued. An update with less would pad the capture
                // with silence, and the comparison sample by sample below would fail.
                while (sound->QueuedFrames(uint32_t(track)) >= block)
                    sound->System()->update();
            }
        }
        kit::media::MovieSound* sound = player.GetMovieSound();
        if (c.heardAt == 0.0f)
        {
            EXPECT_EQ(sound, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(sound, nullptr) << c.name;
        const std::vector<float> heard = FMODKit::CapturedSamples(sound->System());
        // Three blocks of two channels at the least, so the comparison cannot pass on a nearly
        // empty capture.
        ASSERT_GE(heard.size(), size_t(3) * block * 2) << c.name;
        // The capture is interleaved: frame f of a channel sits at f * 2 + channel. It must begin
        // with the tone's first frame, and at a mix volume of 0.5 each sample is half the tone's.
        for (uint32_t f = 0; f < heard.size() / 2; ++f)
            for (int32_t channel = 0; channel < 2; ++channel)
                ASSERT_FLOAT_EQ(heard[size_t(f) * 2 + size_t(channel)],
                                c.heardAt * kit::test::TestMovieToneSample(spec, f, channel) / 32768.0f)
                    << c.name << ", frame " << f << ", channel " << channel;

        // Paused, the voice is silent though sound is queued; a seek drops
        // what was queued.
        player.Pause();
        // With sound still waiting, silence can come from the pause alone and not from an empty
        // queue.
        ASSERT_GT(sound->QueuedFrames(uint32_t(track)), 0u) << c.name;
        // Drops what was captured while playing, so that the next update's output can be judged by
        // itself.
        FMODKit::ClearCapturedSamples(sound->System());
        sound->System()->update();
        const std::vector<float> paused = FMODKit::CapturedSamples(sound->System());
        // An update that mixed nothing would let the loop below pass without checking a sample.
        ASSERT_FALSE(paused.empty());
        for (float sample : paused)
            ASSERT_EQ(sample, 0.0f) << c.name;
        player.Seek(kit::media::MediaTime::Zero());
        EXPECT_EQ(sound->QueuedFrames(uint32_t(track)), 0u) << c.name;
    }
    FMODKit::ResetSwitches();
}

TEST_F(DecodedMediaTest, SoundBelowTheKitsLowestRateIsResampledSmoothlyAcrossBlocks)
{
    FMODKit::SetOfflineOutput(true);
    kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    // Below the lowest rate the kit mixes at, so the sound must be converted to 8000 Hz on its
    // way.
    spec.sampleRate = 6000; // the kit mixes from 8 kHz
    spec.channels = 1;
    const std::string path = WriteMovie("low.mov", spec);
    std::shared_ptr<kit::media::Asset> asset = LoadedAsset("file://" + path);
    ASSERT_EQ(asset->Tracks(false).size(), 1u);
    const uint32_t track = uint32_t(asset->Tracks(false).front()->trackID);
    auto item = std::make_shared<kit::media::PlayerItem>(asset);
    kit::media::Player player(item);
    Turns();
    player.Play();
    unsigned int block = 0;
    // Steps of a tenth of a second make the sound arrive in pieces, so the conversion has to carry
    // its position from one to the next.
    for (int step = 0; step < 8; ++step)
    {
        m_Clock.Advance(0.1);
        Turns();
        kit::media::MovieSound* sound = player.GetMovieSound();
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(sound->OutputRate(), 8000);
        sound->System()->getDSPBufferSize(&block, nullptr);
        // As in the test above, an update needs a full block waiting, or silence would enter the
        // capture.
        while (sound->QueuedFrames(track) >= block)
            sound->System()->update();
    }
    const std::vector<float> heard = FMODKit::CapturedSamples(player.GetMovieSound()->System());
    ASSERT_GE(heard.size(), size_t(4) * block * 2);
    // Output frame k lies at source frame k * 6000 / 8000, between two of the
    // tone's samples, on both speakers (the track is mono).
    for (uint32_t k = 0; k < heard.size() / 2; ++k)
    {
        // Output frame 5 lies at 3.75: source frame 3 plus three quarters of the way to frame 4.
        // The position runs on from the movie's start, so a conversion that began afresh at a
        // block would drift from these values.
        const double at = k * 0.75;
        const uint32_t i = uint32_t(at);
        const double fraction = at - i;
        const double a = kit::test::TestMovieToneSample(spec, i, 0) / 32768.0;
        const double b = kit::test::TestMovieToneSample(spec, i + 1, 0) / 32768.0;
        const double expected = a + (b - a) * fraction;
        // Compared with a small tolerance, as interpolated values are rounded differently here and
        // in the kit.
        ASSERT_NEAR(heard[size_t(k) * 2], expected, 1e-5) << "frame " << k;
        ASSERT_NEAR(heard[size_t(k) * 2 + 1], expected, 1e-5) << "frame " << k;
    }
    FMODKit::ResetSwitches();
}

TEST_F(DecodedMediaTest, AMovieThatDoesNotOpenFailsItsValuesWithTheDecodersError)
{
    const std::string path = Path("absent.mov");
    std::shared_ptr<kit::media::Asset> asset = LoadedAsset("file://" + path);
    std::string error;
    // Loading finishes in the failed state and keeps the decoder's own error, with the path and
    // the reason in it.
    EXPECT_EQ(asset->StatusOfValue("tracks", &error), kit::media::kValueFailed);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(asset->IsPlayable());
    // An asset whose values failed gives no reader.
    EXPECT_EQ(kit::media::AssetReader::Create(asset, &error), nullptr);

    // A library that does not decode knows no such asset.
    kit::media::Library described;
    // The answer is no asset at all, not one that fails when its values load.
    EXPECT_EQ(described.CreateURLAsset("file://" + path), nullptr);
}

// The resource loader's delegate serving a movie's bytes in two ranges.
struct ServingDelegate : kit::media::ResourceLoaderDelegate
{
    std::vector<uint8_t> bytes;
    int64_t claimedLength = -1; // the length told; -1: the true one
    bool ShouldWaitForLoadingOfRequestedResource(kit::media::ResourceLoadingRequest& request) override
    {
        // A request may ask for the description, for data or for both, so the two parts are
        // handled separately.
        if (request.contentInformationRequested)
        {
            request.contentType = "com.apple.quicktime-movie";
            request.contentLength = claimedLength >= 0 ? claimedLength : int64_t(bytes.size());
            request.byteRangeAccessSupported = true;
        }
        if (request.dataRequested)
        {
            const int64_t length = std::min<int64_t>(request.requestedLength, int64_t(bytes.size()) / 2 + 1);
            // Clamped to the movie's end, so a request that runs past it gets what is left.
            const int64_t end = std::min<int64_t>(request.requestedOffset + length, int64_t(bytes.size()));
            // Declines a request that starts at or beyond the end, so an empty piece is never
            // sent.
            if (end <= request.requestedOffset)
                return false;
            request.RespondWithData(std::make_shared<kit::media::Data>(bytes.data() + request.requestedOffset,
                                                                       size_t(end - request.requestedOffset), nullptr));
        }
        // Finishes even when less was sent than asked for; getting the rest is left to the loader.
        request.FinishLoading();
        return true;
    }
};

TEST_F(DecodedMediaTest, ACustomSchemeMovieIsDecodedFromTheBytesItsLoaderServes)
{
    const kit::test::TestMovieSpec spec = kit::test::DefaultTestMovie();
    ServingDelegate delegate;
    delegate.bytes = kit::test::ReadTestFile(WriteMovie("packed.mov", spec));
    std::shared_ptr<kit::media::Asset> asset = m_Library.CreateURLAsset("veltovideo:///data/packed.mov");
    // Set before loading starts, since the bytes behind this scheme come from the delegate.
    asset->SetResourceLoaderDelegate(&delegate);
    asset->LoadValuesAsynchronously({"tracks", "playable"}, nullptr);
    Turns();
    ASSERT_EQ(asset->StatusOfValue("tracks"), kit::media::kValueLoaded);
    // Equal to the full size just when the ranges join up without a gap or an overlap.
    EXPECT_EQ(asset->BytesReceived(), int64_t(delegate.bytes.size()));
    std::string error;
    std::shared_ptr<kit::media::AssetReader> reader = kit::media::AssetReader::Create(asset, &error);
    ASSERT_NE(reader, nullptr) << error;
    reader->AddOutput(asset->Tracks(true).front(), kit::media::kPixelFormatBGRA);
    ASSERT_TRUE(reader->StartReading());
    std::shared_ptr<kit::media::SampleBuffer> sample = reader->CopyNextSampleBuffer();
    ASSERT_NE(sample, nullptr);
    ExpectColour(&sample->bgra[0], spec.frameColours[0], 0);

    // A length past what can be held is refused before anything is kept.
    ServingDelegate liar;
    liar.bytes = delegate.bytes;
    // One byte over the decoder's limit for movies held in memory. The bytes themselves are the
    // good movie's, so the claimed length is the sole reason to refuse.
    liar.claimedLength = int64_t(MovieDecoder::kMaxMemoryBytes) + 1;
    std::shared_ptr<kit::media::Asset> claimed = m_Library.CreateURLAsset("veltovideo:///data/huge.mov");
    claimed->SetResourceLoaderDelegate(&liar);
    claimed->LoadValuesAsynchronously({"tracks"}, nullptr);
    Turns();
    EXPECT_EQ(claimed->StatusOfValue("tracks", &error), kit::media::kValueFailed);
    // The error names the movie by its custom address, as there is no file path to give.
    EXPECT_NE(error.find("veltovideo:///data/huge.mov"), std::string::npos) << error;
    EXPECT_EQ(claimed->BytesReceived(), 0);
}
} // namespace
