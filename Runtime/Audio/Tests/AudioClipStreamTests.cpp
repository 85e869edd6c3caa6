#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/WWWAudioClipStream.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/iPhoneWWW.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
float StreamTestSine(int /*channel*/, int frame)
{
    return 0.5f * std::sin(static_cast<float>(frame) * 0.05f);
}

std::vector<uint8_t> StreamTestWav()
{
    return AudioTestWav16(AudioTestRamp(600), 1, 48000);
}

std::vector<uint8_t> StreamTestOgg()
{
    return EncodeOggVorbisFile(1, 48000, 0.4f, 700, &StreamTestSine);
}

// A stream the test fills by hand: what has arrived, the size announced and
// whether the transfer is over. Counts its destruction.
class HandFedStream final : public IAudioClipStream
{
public:
    explicit HandFedStream(int* destroyed)
        : m_Destroyed(destroyed)
    {
    }
    ~HandFedStream() override { ++*m_Destroyed; }
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    uint64_t GetExpectedSize() override { return expected; }
    const uint8_t* GetData() override { return bytes.data(); }
    uint64_t GetReceivedSize() override { return bytes.size(); }
    bool IsDone() override { return done; }

    std::vector<uint8_t> bytes;
    uint64_t expected = 0;
    bool done = false;
    int locks = 0;

private:
    int* m_Destroyed;
};

class AudioClipStreamTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        AllocationManagerInstance().EnsureMainThreadAllocators();
        ASSERT_TRUE(server.IsRunning());
        InstallPlatformWebRequests();
        StartAudio();
    }
    void TearDown() override
    {
        for (AudioClip* clip : m_Clips)
            DestroyObject(clip);
        for (WWW* www : m_Requests)
        {
            www->WaitUntilDone();
            www->Release();
        }
        SetCreateWWWFunction(nullptr);
        AudioManagerFixture::TearDown();
        EXPECT_EQ(iPhoneWWW::GetLiveCount(), 0);
    }

    WWW* Get(const std::string& path)
    {
        WWW* www = CreateWWW(server.Url(path).c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
        m_Requests.push_back(www);
        return www;
    }

    static size_t ReceivedSize(WWW* www)
    {
        www->LockPartialData();
        const size_t size = www->GetSize();
        www->UnlockPartialData();
        return size;
    }

    static void WaitForBytes(WWW* www, size_t count)
    {
        while (ReceivedSize(www) < count && !www->IsRequestDone())
            std::this_thread::yield();
    }

    AudioClip* Keep(AudioClip* clip)
    {
        if (clip != nullptr)
            m_Clips.push_back(clip);
        return clip;
    }

    AudioClip* FromStream(WWW* www, const std::string& url, uint32_t flags)
    {
        return Keep(m_Module.CreateClipFromStream(
            NewObjectLabeled<WWWAudioClipStream>(kMemAudio, __FILE__, __LINE__, www), url.c_str(), flags));
    }

    // What the clip's channel puts out over enough blocks to play it whole.
    std::vector<float> Render(AudioClip* clip)
    {
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
        SoundChannel channel = clip->CreateChannel(false, 0);
        EXPECT_TRUE(channel.IsValid());
        if (!channel.IsValid())
            return {};
        channel->SetLoop(false);
        for (int i = 0; i < 5; ++i)
            m_Manager->Update();
        return FMODKit::CapturedSamples(m_Manager->GetFMODSystem());
    }

    // The same bytes played from a file: what the streamed clip must match.
    std::vector<float> RenderFromFile(const std::vector<uint8_t>& bytes)
    {
        auto* clip = Keep(static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        clip->m_Resource.m_Source = WriteFile("reference", bytes).c_str();
        clip->m_Resource.m_Size = bytes.size();
        clip->m_Channels = 1;
        clip->m_Frequency = 48000;
        clip->m_Length = 1.0f;
        clip->OnLoaded(0);
        return Render(clip);
    }

    LoopbackHttpServer server;
    AudioModule m_Module;
    std::vector<AudioClip*> m_Clips;
    std::vector<WWW*> m_Requests;
};

struct StreamedClipCase
{
    const char* name;
    const char* path;
    bool ogg;
    uint32_t flags;
};

const StreamedClipCase kStreamedClipCases[] = {
    {"WavWhileDownloading", "/clip.wav", false, kAudioClipStreamWhileDownloading},
    {"OggWhileDownloading", "/clip.ogg", true, kAudioClipStreamWhileDownloading},
    {"WavOnceDownloaded", "/clip.wav", false, 0},
    {"OggCompressedOnceDownloaded", "/music.OGG", true, kAudioClipStreamCompressed},
};

class AudioClipStreamPlayTest : public AudioClipStreamTest, public testing::WithParamInterface<StreamedClipCase>
{
};

// The file arrives in two halves: after the first the clip has no sound (the
// kit's reads are refused, nothing past the arrived bytes is taken, nothing is
// logged); after the second it plays the very samples the file gives when
// played from disk.
TEST_P(AudioClipStreamPlayTest, PlaysOnceTheSecondHalfHasArrived)
{
    const StreamedClipCase& c = GetParam();
    const std::vector<uint8_t> file = c.ogg ? StreamTestOgg() : StreamTestWav();
    const std::vector<float> expected = RenderFromFile(file);
    ASSERT_GT(expected.size(), 1000u);
    size_t audible = 0;
    for (float sample : expected)
        audible += sample != 0.0f ? 1 : 0;
    ASSERT_GT(audible, 500u);

    LoopbackResponse response;
    response.body.assign(file.begin(), file.end());
    const size_t half = file.size() / 2;
    response.pieces = {half, file.size() - half};
    server.Serve(c.path, response);
    const std::string url = server.Url(c.path);
    WWW* www = Get(c.path);
    server.ReleasePieces(1);
    WaitForBytes(www, half);

    ScopedLogCapture log;
    AudioClip* clip = FromStream(www, url, c.flags);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsFedFromStream());
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateNone);
    EXPECT_EQ(clip->GetLengthSeconds(), 0.0f);

    server.ReleasePieces(1);
    www->WaitUntilDone();
    ASSERT_EQ(ReceivedSize(www), file.size());
    const std::vector<float> played = Render(clip);
    EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
    ASSERT_EQ(played.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(played[i], expected[i]) << i;
    EXPECT_EQ(clip->GetFrequency(), 48000u);
    EXPECT_GT(clip->GetLengthSeconds(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioClipStreamPlayTest, testing::ValuesIn(kStreamedClipCases),
                         [](const testing::TestParamInfo<StreamedClipCase>& param) { return param.param.name; });

struct StreamTypeCase
{
    const char* name;
    const char* path;
    uint32_t flags;
    const char* error; // null: the clip is made; "%s" stands for the URL
};

const StreamTypeCase kStreamTypeCases[] = {
    {"NoExtension", "/sounds/clip", 0,
     "Unable to determine the audio type from the URL (%s) . Please specify the type."},
    {"UnknownExtension", "/clip.txt", kAudioClipStreamWhileDownloading,
     "Unable to determine the audio type from the URL (%s) . Please specify the type."},
    {"NoExtensionTypeGiven", "/sounds/clip", uint32_t{FMOD_SOUND_TYPE_WAV} << kAudioClipStreamTypeShift, nullptr},
    {"TrackerWhileDownloading", "/song.xm", kAudioClipStreamWhileDownloading,
     "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
     "play."},
};

class AudioClipStreamTypeTest : public AudioClipStreamTest, public testing::WithParamInterface<StreamTypeCase>
{
};

// The type comes from the URL's extension unless the caller gives it; without
// one the clip is not made, the error names the URL and the stream (with its
// hold on the request) goes with the clip.
TEST_P(AudioClipStreamTypeTest, ATypeFromTheUrlOrTheCallerOrAnError)
{
    const StreamTypeCase& c = GetParam();
    LoopbackResponse response;
    const std::vector<uint8_t> file = StreamTestWav();
    response.body.assign(file.begin(), file.end());
    server.Serve(c.path, response);
    const std::string url = server.Url(c.path);
    WWW* www = Get(c.path);
    www->WaitUntilDone();
    ScopedLogCapture log;
    AudioClip* clip = FromStream(www, url, c.flags);
    if (c.error == nullptr)
    {
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_TRUE(clip->CreateChannel(false, 0).IsValid());
        EXPECT_EQ(www->GetRefCount(), 2);
        return;
    }
    EXPECT_EQ(clip, nullptr);
    std::string expected = c.error;
    const size_t at = expected.find("%s");
    if (at != std::string::npos)
        expected.replace(at, 2, url);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], expected);
    EXPECT_EQ(www->GetRefCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioClipStreamTypeTest, testing::ValuesIn(kStreamTypeCases),
                         [](const testing::TestParamInfo<StreamTypeCase>& param) { return param.param.name; });

struct CutStreamCase
{
    const char* name;
    bool serverGoesAway; // else the server falls silent and the request is cancelled
};

const CutStreamCase kCutStreamCases[] = {
    {"ServerGoesAwayBeforeTheClipIsMade", true},
    {"CancelledWhileTheClipWaits", false},
};

class AudioClipStreamCutTest : public AudioClipStreamTest, public testing::WithParamInterface<CutStreamCase>
{
};

// A transfer that ends halfway: once it is over the clip has no sound, says so
// once with the URL and the byte counts, keeps the kit's error as the
// manager's last one, and later plays neither retry nor log again; destroying
// it is clean.
TEST_P(AudioClipStreamCutTest, AStreamCutShortEndsTheClipWithOneClearError)
{
    const std::vector<uint8_t> file = StreamTestOgg();
    const size_t half = file.size() / 2;
    LoopbackResponse response;
    response.body.assign(file.begin(), file.end());
    if (GetParam().serverGoesAway)
        response.dropAfter = half;
    else
        response.stallAfter = half;
    server.Serve("/cut.ogg", response);
    const std::string url = server.Url("/cut.ogg");
    WWW* www = Get("/cut.ogg");
    WaitForBytes(www, half);

    ScopedLogCapture log;
    AudioClip* clip = nullptr;
    if (GetParam().serverGoesAway)
    {
        www->WaitUntilDone();
        clip = FromStream(www, url, kAudioClipStreamWhileDownloading);
        ASSERT_NE(clip, nullptr);
    }
    else
    {
        clip = FromStream(www, url, kAudioClipStreamWhileDownloading);
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
        EXPECT_TRUE(log.Errors().empty());
        www->Cancel();
        www->WaitUntilDone();
        EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    }
    ASSERT_EQ(ReceivedSize(www), half);
    ASSERT_TRUE(www->IsDone());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "AudioClip: the download of " + url + " ended after " + std::to_string(half) + " of " +
                                   std::to_string(file.size()) + " bytes; the clip has no sound.");
    EXPECT_EQ(log.Entries().back().instanceID, clip->GetInstanceID());
    EXPECT_NE(clip->GetInstanceID(), 0);
    EXPECT_EQ(m_Manager->GetLastErrorCode(), FMOD_ERR_FILE_EOF);
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_FALSE(clip->ReopenSound());
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateNone);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioClipStreamCutTest, testing::ValuesIn(kCutStreamCases),
                         [](const testing::TestParamInfo<CutStreamCase>& param) { return param.param.name; });

// The file callbacks over a stream fed by hand: nothing arrived or no size
// known yet is not ready; reads take only arrived bytes and are not ready past
// them while the transfer runs, at its end they stop short; seeks stay within
// what has arrived; a null handle or name is refused; the lock is always
// given back.
TEST_F(AudioClipStreamTest, TheFileCallbacksNeverReadPastTheArrivedBytes)
{
    int destroyed = 0;
    auto* stream = NewObjectLabeled<HandFedStream>(kMemAudio, __FILE__, __LINE__, &destroyed);
    AudioClipStreamRecord record;
    record.stream = stream;
    const char* name = reinterpret_cast<const char*>(&record);
    unsigned int size = 0;
    void* handle = nullptr;
    EXPECT_EQ(AudioClip::StreamFileOpen(nullptr, 0, &size, &handle, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::StreamFileOpen(name, 0, &size, &handle, nullptr), FMOD_ERR_NOTREADY);
    stream->bytes = {1, 2, 3, 4};
    EXPECT_EQ(AudioClip::StreamFileOpen(name, 0, &size, &handle, nullptr), FMOD_ERR_NOTREADY);
    stream->expected = 10;
    ASSERT_EQ(AudioClip::StreamFileOpen(name, 0, &size, &handle, nullptr), FMOD_OK);
    EXPECT_EQ(size, 10u);

    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof(buffer));
    unsigned int read = 99;
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 3, &read, nullptr), FMOD_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer + 3, 8, &read, nullptr), FMOD_ERR_NOTREADY);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{1, 2, 3, 4, 0xEE}));
    EXPECT_EQ(AudioClip::StreamFileSeek(handle, 5, nullptr), FMOD_ERR_FILE_COULDNOTSEEK);
    stream->bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(AudioClip::StreamFileSeek(handle, 11, nullptr), FMOD_ERR_FILE_COULDNOTSEEK);
    ASSERT_EQ(AudioClip::StreamFileSeek(handle, 8, nullptr), FMOD_OK);
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 8, &read, nullptr), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(buffer[1], 10);
    ASSERT_EQ(AudioClip::StreamFileSeek(handle, 4, nullptr), FMOD_OK);
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 6, &read, nullptr), FMOD_OK);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(AudioClip::StreamFileClose(handle, nullptr), FMOD_OK);

    EXPECT_EQ(AudioClip::StreamFileRead(nullptr, buffer, 1, &read, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::StreamFileSeek(nullptr, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::StreamFileClose(nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(stream->locks, 0);

    // A size past what one clip may take is refused before anything is read.
    stream->expected = kAudioClipStreamMaxBytes + 1;
    EXPECT_EQ(AudioClip::StreamFileOpen(name, 0, &size, &handle, nullptr), FMOD_ERR_FILE_BAD);
    DeleteLabeled(stream, kMemAudio);
    EXPECT_EQ(destroyed, 1);
}

// A download announcing more than a clip may take: the clip is made, opens
// nothing, and says why once; each stream goes with the clip.
TEST_F(AudioClipStreamTest, AHugeAnnouncedSizeIsRefusedWithAnError)
{
    int destroyed = 0;
    auto* stream = NewObjectLabeled<HandFedStream>(kMemAudio, __FILE__, __LINE__, &destroyed);
    stream->bytes = StreamTestWav();
    stream->expected = uint64_t(1) << 40;
    stream->done = true;
    ScopedLogCapture log;
    AudioClip* clip = m_Module.CreateClipFromStream(stream, "http://127.0.0.1/big.wav", 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "AudioClip: the download of http://127.0.0.1/big.wav announces 1099511627776 bytes, "
                               "more than the 134217728 one clip may take; the clip has no sound.");

    // Fed anew, the clip lets the first stream go and plays the second.
    auto* second = NewObjectLabeled<HandFedStream>(kMemAudio, __FILE__, __LINE__, &destroyed);
    second->bytes = StreamTestWav();
    second->expected = second->bytes.size();
    second->done = true;
    ASSERT_TRUE(clip->InitStream(second, "http://127.0.0.1/small.wav", false, false, 0));
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(log.Errors().size(), 1u);
    DestroyObject(clip);
    EXPECT_EQ(destroyed, 2);
}

// The web request's own way in, through the module in the registry (none
// there: refused with an error).
TEST_F(AudioClipStreamTest, AWebRequestMakesItsClipThroughTheRegisteredModule)
{
    const std::vector<uint8_t> file = StreamTestWav();
    LoopbackResponse response;
    response.body.assign(file.begin(), file.end());
    server.Serve("/whole.wav", response);
    WWW* www = Get("/whole.wav");
    www->WaitUntilDone();
    ScopedLogCapture log;
    IAudio* before = ModuleRegistry::Audio();
    ModuleRegistry::SetAudio(nullptr);
    EXPECT_EQ(WWWAudioClipStream::CreateClip(www, 0), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    ModuleRegistry::SetAudio(&m_Module);
    AudioClip* clip = Keep(WWWAudioClipStream::CreateClip(www, 0));
    ModuleRegistry::SetAudio(before);
    ASSERT_NE(clip, nullptr);
    const std::vector<float> played = Render(clip);
    const std::vector<int16_t> ramp = AudioTestRamp(600);
    ASSERT_GE(played.size(), 2 * ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(played[2 * i], ramp[i] / 32768.0f) << i;
    EXPECT_EQ(log.Errors().size(), 1u);
}
} // namespace
