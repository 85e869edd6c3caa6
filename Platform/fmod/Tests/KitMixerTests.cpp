/*
 * Drives the kit's FMOD-style API from end to end through an output that mixes only inside
 * System::update, so the result can be compared sample by sample. The fixture sets up a 48 kHz
 * system with 256-frame blocks and four voices. A typical test builds a sound file in memory,
 * opens it, configures a voice while it is paused, unpauses it, runs a counted number of updates
 * and reads back the captured interleaved stereo frames. End callbacks land in a file-level
 * counter that the fixture clears before each test. The remaining tests cover stale handles, voice
 * limits, held-back opens and malformed WAV files.
 */
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
constexpr unsigned int kBlock = 256;
constexpr int kRate = 48000;

// A 16-bit PCM WAV file of the given interleaved samples.
std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, int channels, int rate)
{
    return WriteWavFile16(samples, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate));
}

// Mono samples 1000, 1001, ... so every frame is non-zero and distinct.
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> samples;
    // The value stays inside int16_t up to 31768 frames; the longest ramp used here, 5000 frames,
    // ends at 5999. Being non-zero lets a test find the end of a voice by looking for the first
    // silent frame.
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<int16_t>(1000 + i));
    return samples;
}

// A short mono Ogg Vorbis file of a sine.
std::vector<uint8_t> MakeOgg(int frames, int rate)
{
    return EncodeOggVorbisFile(1, rate, 0.4f, frames,
                               [](int, int frame) { return 0.5f * std::sin(static_cast<float>(frame) * 0.05f); });
}

// Read cursor over a borrowed buffer: the vector must outlive the decode, and `at` never passes
// its size because the read callback clamps each request.
struct OggSpan
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// The same file decoded by libvorbisfile alone (the reference).
std::vector<float> BareOggDecode(const std::vector<uint8_t>& file)
{
    OggSpan span{&file, 0};
    // Only read_func is set. Without a seek callback libvorbisfile treats the source as a
    // forward-only stream, which is enough for one pass from start to end.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* buffer, size_t size, size_t count, void* source) -> size_t
    {
        auto* s = static_cast<OggSpan*>(source);
        // Clamping to the bytes left makes the last read short and the one after it return 0,
        // which libvorbisfile takes as the end of the file.
        const size_t n = std::min(count * size, s->bytes->size() - s->at);
        std::memcpy(buffer, s->bytes->data() + s->at, n);
        s->at += n;
        // The callback follows fread and answers in items, not bytes; the guard avoids dividing by
        // a zero item size.
        return n / (size == 0 ? 1 : size);
    };
    OggVorbis_File vf;
    EXPECT_EQ(ov_open_callbacks(&span, &vf, nullptr, 0, callbacks), 0);
    std::vector<float> samples;
    int section = 0;
    for (;;)
    {
        float** pcm = nullptr;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        // Zero is the end of the stream and a negative value is an error; both end the loop,
        // keeping what was decoded so far.
        if (n <= 0)
            break;
        // The count is in frames per channel, so pcm[0] alone is the whole signal of a mono file.
        // The buffer belongs to libvorbisfile and is reused by later reads, hence the copy.
        samples.insert(samples.end(), pcm[0], pcm[0] + n);
    }
    ov_clear(&vf);
    return samples;
}

// A channel callback is a plain function pointer with no captured state, so the count has to live
// outside the fixture.
int s_EndCalls = 0;
FMOD_RESULT CountEnd(FMOD_CHANNEL* /*channel*/, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
        ++s_EndCalls;
    return FMOD_OK;
}

class KitOfflineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_EndCalls = 0;
        // Output type, block length and format are set before init, because FMOD fixes them there.
        // The non-realtime output means that no timer or device thread mixes behind the test's
        // back.
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
        ASSERT_EQ(m_System->setDSPBufferSize(kBlock, 4), FMOD_OK);
        ASSERT_EQ(m_System->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR),
                  FMOD_OK);
        // Four voices is the pool size that the full-pool test relies on.
        ASSERT_EQ(m_System->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    void TearDown() override
    {
        m_System->release();
        // Switches are global to the process, so they are put back here even when a test stopped
        // early on a failed assertion and skipped its own clean-up.
        FMODKit::ResetSwitches();
    }

    // Opens a complete file image held in memory. A failure is recorded without ending the calling
    // test, which then goes on with whatever createSound left in the pointer.
    FMOD::Sound* OpenMemory(const std::vector<uint8_t>& bytes, FMOD_MODE mode = FMOD_DEFAULT)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(
            m_System->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | mode, &info, &sound),
            FMOD_OK);
        return sound;
    }

    // Left channel of every captured frame.
    std::vector<float> Left()
    {
        const std::vector<float> all = FMODKit::CapturedSamples(m_System);
        std::vector<float> left;
        // The capture is interleaved stereo, so even indices are the left channel; index i of the
        // result is therefore frame i since the last clear.
        for (size_t i = 0; i < all.size(); i += 2)
            left.push_back(all[i]);
        return left;
    }

    // Steps the mixer by n blocks, which is n * 256 frames. A fatal assertion in here leaves only
    // this helper, not the test that called it.
    void Updates(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(m_System->update(), FMOD_OK);
    }

    FMOD::System* m_System = nullptr;
};

// Checks the clock and the capture against the same update count: after 5 updates the clock reads
// 1280 and the capture holds 2560 floats, two per frame. With no update both are 0.
TEST_F(KitOfflineTest, EachUpdateMixesExactlyOneBlock)
{
    int done = 0;
    for (int n : {0, 1, 5})
    {
        Updates(n - done);
        done = n;
        // Starting from 1 shows that the call really wrote the zeros expected below.
        unsigned int hi = 1, lo = 1;
        ASSERT_EQ(m_System->getDSPClock(&hi, &lo), FMOD_OK);
        EXPECT_EQ(hi, 0u);
        EXPECT_EQ(lo, static_cast<unsigned int>(n) * kBlock);
        EXPECT_EQ(FMODKit::CapturedSamples(m_System).size(), static_cast<size_t>(n) * kBlock * 2u);
    }
}

TEST_F(KitOfflineTest, SixteenBitWavMixesExactlyAndStartDelayIsSampleExact)
{
    const std::vector<int16_t> ramp = Ramp(300);
    FMOD::Sound* sound = OpenMemory(MakeWav16(ramp, 1, kRate));
    Updates(3);
    // Dropping the three blocks mixed so far makes capture index 0 line up with the clock value
    // read next, 768.
    FMODKit::ClearCapturedSamples(m_System);
    unsigned int hi = 0, lo = 0;
    m_System->getDSPClock(&hi, &lo);
    constexpr unsigned int kDelay = 37;
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    // The start is an absolute clock time, 768 + 37 = 805, so the first ramp sample must land at
    // capture index 37. The voice is still paused, so it cannot start before the delay is in
    // place.
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, hi, lo + kDelay), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // Two blocks give 512 frames, enough for 37 silent frames, the 300 of the ramp and the silence
    // after them.
    Updates(2);
    const std::vector<float> left = Left();
    for (unsigned int i = 0; i < kDelay; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    // Exact equality is possible because a 16-bit integer divided by 32768 has an exact float
    // value: the first sample is 1000 / 32768 = 0.030517578125.
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(left[kDelay + i], ramp[i] / 32768.0f) << i;
    EXPECT_EQ(left[kDelay + ramp.size()], 0.0f);
}

// One row of the voice test: what is set on the channel, and the length, gain and source step that
// must come out of it.
struct KitVoiceCase
{
    const char* name;
    float frequencyFactor;
    float volume;
    size_t expectedFrames;
    float expectedGain;
    size_t stride; // source frames per output frame
};

// At double frequency 1000 source frames last 500 output frames and output frame 3 is source frame
// 6, value 1006. The step is a whole number, so linear resampling lands on source samples and the
// comparison can stay exact.
const KitVoiceCase kKitVoiceCases[] = {
    {"Plain", 1.0f, 1.0f, 1000, 1.0f, 1},
    {"DoubleFrequencyPlaysInHalfTheFrames", 2.0f, 1.0f, 500, 1.0f, 2},
    {"HalfVolumeHalvesEachSample", 1.0f, 0.5f, 1000, 0.5f, 1},
};

class KitVoiceTest : public KitOfflineTest, public testing::WithParamInterface<KitVoiceCase>
{
};

TEST_P(KitVoiceTest, OutputMatchesTheSourceFrameByFrame)
{
    const KitVoiceCase& c = GetParam();
    const std::vector<int16_t> ramp = Ramp(1000);
    FMOD::Sound* sound = OpenMemory(MakeWav16(ramp, 1, kRate));
    FMOD::Channel* channel = nullptr;
    // Started paused so that callback, frequency and volume apply from the very first mixed frame.
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setCallback(&CountEnd), FMOD_OK);
    ASSERT_EQ(channel->setFrequency(kRate * c.frequencyFactor), FMOD_OK);
    ASSERT_EQ(channel->setVolume(c.volume), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // Six blocks are 1536 frames, longer than the longest case of 1000, so the end of the voice
    // falls inside the run.
    Updates(6);
    const std::vector<float> left = Left();
    size_t played = 0;
    // The ramp has no zero sample, so the first zero marks the end of the voice and its index is
    // the number of frames played.
    while (played < left.size() && left[played] != 0.0f)
        ++played;
    EXPECT_EQ(played, c.expectedFrames);
    for (size_t i = 0; i < played; ++i)
        ASSERT_EQ(left[i], c.expectedGain * (ramp[i * c.stride] / 32768.0f)) << i;
    // The sound ran out without a stop call: END must have come exactly once, and the handle must
    // have gone invalid with it.
    EXPECT_EQ(s_EndCalls, 1);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

// The row's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kit, KitVoiceTest, testing::ValuesIn(kKitVoiceCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A 3D voice is panned by where its source lies in the listener's frame,
// widened by its spread, and blended with its 2D pan by its pan level.
TEST_F(KitOfflineTest, ThreeDVoicesPanByTheSourcesDirectionFromTheListener)
{
    // Inputs and expected ear gains of one voice. pan2D runs from -1 (left) to 1 (right), spread
    // is in degrees, and `left` and `right` are gains before the clip's own level is applied.
    struct PanCase
    {
        const char* name;
        FMOD_VECTOR source;
        FMOD_VECTOR listenerForward;
        float panLevel;
        float pan2D;
        float spread;
        float left;
        float right;
    };
    // The expected gains keep the nearer ear at 1 and lower the other by the sideways lean. A
    // source at (1, 0, 1) leans 0.7071 to the right, leaving 0.2929 on the left. A spread of 180
    // turns a lean of 1 into 0.5. At pan level 0.5, the 3D pair (0, 1) and the 2D pair (1, 0)
    // average to (0.5, 0.5).
    const PanCase cases[] = {
        {"to the listener's right", {2, 0, 0}, {0, 0, 1}, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {"to the listener's left", {-2, 0, 0}, {0, 0, 1}, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"right of a listener turned round", {2, 0, 0}, {0, 0, -1}, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"ahead and half right", {1, 0, 1}, {0, 0, 1}, 1.0f, 0.0f, 0.0f, 1.0f - 0.70710678f, 1.0f},
        {"fully 3D ignores the 2D pan", {0, 0, 2}, {0, 0, 1}, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
        {"a spread of 360 reaches both ears alike", {2, 0, 0}, {0, 0, 1}, 1.0f, 0.0f, 360.0f, 1.0f, 1.0f},
        {"a spread of 180 halves the lean", {2, 0, 0}, {0, 0, 1}, 1.0f, 0.0f, 180.0f, 0.5f, 1.0f},
        {"half 3D blends the two pans", {2, 0, 0}, {0, 0, 1}, 0.5f, -1.0f, 0.0f, 0.5f, 0.5f},
        {"2D only follows the 2D pan", {2, 0, 0}, {0, 0, 1}, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    };
    // A constant 16384 / 32768 = 0.5 makes each output sample the gain times 0.5, and 2000 frames
    // outlast the single block mixed per case.
    const std::vector<int16_t> level(2000, 16384);
    FMOD::Sound* sound = OpenMemory(MakeWav16(level, 1, kRate), FMOD_3D);
    const FMOD_VECTOR origin{0, 0, 0};
    const FMOD_VECTOR up{0, 1, 0};
    for (const PanCase& c : cases)
    {
        ASSERT_EQ(m_System->set3DListenerAttributes(0, &origin, nullptr, &c.listenerForward, &up), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->set3DAttributes(&c.source, nullptr), FMOD_OK);
        ASSERT_EQ(channel->set3DPanLevel(c.panLevel), FMOD_OK);
        ASSERT_EQ(channel->set3DSpread(c.spread), FMOD_OK);
        ASSERT_EQ(channel->setPan(c.pan2D), FMOD_OK);
        // Cleared for each case, so frame 0 of the capture is the first frame of this voice.
        FMODKit::ClearCapturedSamples(m_System);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        Updates(1);
        const std::vector<float> frames = FMODKit::CapturedSamples(m_System);
        ASSERT_GE(frames.size(), 2u * kBlock) << c.name;
        // Every frame of the block carries the clip's 0.5 at the voice's gains.
        for (size_t i = 0; i < kBlock; i += 97)
        {
            EXPECT_NEAR(frames[2 * i], 0.5f * c.left, 1e-5f) << c.name << " frame " << i;
            EXPECT_NEAR(frames[2 * i + 1], 0.5f * c.right, 1e-5f) << c.name << " frame " << i;
        }
        // Frees the voice for the next row; there are more rows than the pool has voices, and a
        // leftover voice would also add to the next block.
        ASSERT_EQ(channel->stop(), FMOD_OK);
    }
}

// A unit whose every output sample is 0.5, and the blocks it was run for.
int s_UnitReads = 0;
// Fills length * outChannels interleaved floats and ignores its input. The call count lets a test
// tell a unit that was not run from one whose output was silenced.
FMOD_RESULT HalfUnit(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outChannels)
{
    ++s_UnitReads;
    for (unsigned int i = 0; i < length * static_cast<unsigned int>(outChannels); ++i)
        out[i] = 0.5f;
    return FMOD_OK;
}

// A voice playing a unit is gated like a sound's voice: nothing before its
// start sample or while paused (the unit is not even run), its volume scales
// it and mute silences it.
TEST_F(KitOfflineTest, UnitVoiceStartsOnItsSampleAndFollowsPauseVolumeAndMute)
{
    FMOD_DSP_DESCRIPTION description{};
    description.read = &HalfUnit;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &unit), FMOD_OK);
    // The fixture resets only the END counter, so this one is cleared by the test itself.
    s_UnitReads = 0;
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playDSP(FMOD_CHANNEL_FREE, unit, true, &channel), FMOD_OK);
    Updates(2);
    EXPECT_EQ(s_UnitReads, 0);
    EXPECT_EQ(Left(), std::vector<float>(2 * kBlock, 0.0f));

    // The clock stands at 512 after two updates, so the start at 808 lies 40 frames into the
    // second of the two blocks mixed below.
    constexpr unsigned int kStart = 3 * kBlock + 40;
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, kStart), FMOD_OK);
    ASSERT_EQ(channel->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    FMODKit::ClearCapturedSamples(m_System);
    Updates(2);
    const std::vector<float> left = Left();
    ASSERT_EQ(left.size(), 2 * kBlock);
    // Capture index i is clock 512 + i, so sound begins at index 296. From there the unit's 0.5
    // times the volume 0.5 gives 0.25.
    for (unsigned int i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], i + 2 * kBlock < kStart ? 0.0f : 0.25f) << i;
    // The first block ends at clock 768, before the start, so only the second one runs the unit.
    EXPECT_EQ(s_UnitReads, 1);

    ASSERT_EQ(channel->setMute(true), FMOD_OK);
    FMODKit::ClearCapturedSamples(m_System);
    Updates(1);
    EXPECT_EQ(Left(), std::vector<float>(kBlock, 0.0f));
    ASSERT_EQ(channel->stop(), FMOD_OK);
    unit->release();
}

// No update runs between play and stop, so the END count of 1 can only come from inside stop
// itself.
TEST_F(KitOfflineTest, StopFiresEndSynchronouslyAndTheHandleGoesStale)
{
    FMOD::Sound* sound = OpenMemory(MakeWav16(Ramp(100), 1, kRate));
    FMOD::Channel* first = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &first), FMOD_OK);
    ASSERT_EQ(first->setCallback(&CountEnd), FMOD_OK);
    ASSERT_EQ(first->stop(), FMOD_OK);
    EXPECT_EQ(s_EndCalls, 1);
    EXPECT_EQ(first->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    // The slot is reused by the next play; the old handle still answers 36.
    FMOD::Channel* second = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &second), FMOD_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(second->setVolume(0.5f), FMOD_OK);
}

TEST_F(KitOfflineTest, FullPoolAnswersChannelAlloc)
{
    FMOD::Sound* sound = OpenMemory(MakeWav16(Ramp(100), 1, kRate));
    FMOD::Channel* channel = nullptr;
    // Paused voices hold their slots too, so four plays use up the four voices given to init.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_ERR_CHANNEL_ALLOC);
    // The pointer still held the fourth voice's handle, so null here shows that a failed play
    // clears it.
    EXPECT_EQ(channel, nullptr);
}

TEST_F(KitOfflineTest, OggDecodesWithinAMillionthOfBareLibvorbisfile)
{
    const std::vector<uint8_t> ogg = MakeOgg(2000, kRate);
    const std::vector<float> reference = BareOggDecode(ogg);
    // Keeps the comparison from passing on an empty or very short reference decode.
    ASSERT_GT(reference.size(), 1000u);
    FMOD::Sound* sound = OpenMemory(ogg);
    unsigned int length = 0;
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, reference.size());
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // The division drops a partial block, so extra blocks are added to reach the tail: 2000 frames
    // give 7 + 2 = 9 blocks, or 2304 frames.
    Updates(static_cast<int>(reference.size() / kBlock) + 2);
    const std::vector<float> left = Left();
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(left[i], reference[i], 1e-6) << i;
}

TEST_F(KitOfflineTest, LowerPriorityVoiceGoesVirtualBeyondTheRealCount)
{
    // A system of its own, because the fixture's is already initialised and the number of software
    // channels has to be set before init.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->setSoftwareChannels(1);
    ASSERT_EQ(system->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    const std::vector<uint8_t> wav = MakeWav16(Ramp(5000), 1, kRate);
    FMOD_CREATESOUNDEXINFO info{};
    info.length = static_cast<unsigned int>(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
    FMOD::Channel* low = nullptr;
    FMOD::Channel* high = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &low);
    // In FMOD a smaller number is more important, so 200 gives way to 10 even though the 200 voice
    // started first.
    low->setPriority(200);
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &high);
    high->setPriority(10);
    // Which voice is real is read only after an update has run with both priorities set.
    system->update();
    // Each flag starts as the opposite of the expected answer, so a call that wrote nothing would
    // fail the test.
    bool lowVirtual = false, highVirtual = true;
    low->isVirtual(&lowVirtual);
    high->isVirtual(&highVirtual);
    EXPECT_TRUE(lowVirtual);
    EXPECT_FALSE(highVirtual);
    system->release();
}

TEST_F(KitOfflineTest, HeldBackNonBlockingOpenStaysLoadingUntilReleased)
{
    // Holding opens back pins the sound in its loading state, so the refusals below do not depend
    // on how fast a load finishes.
    FMODKit::SetHoldBackOpens(true);
    FMOD::Sound* sound = OpenMemory(MakeWav16(Ramp(100), 1, kRate), FMOD_NONBLOCKING);
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    sound->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_ERR_NOTREADY);
    EXPECT_EQ(sound->release(), FMOD_ERR_NOTREADY);
    FMODKit::SetHoldBackOpens(false);
    // Once let go, the open finishes in its own time, so the state is polled until it leaves
    // LOADING, whether for READY or an error.
    do
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
    while (state == FMOD_OPENSTATE_LOADING);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    EXPECT_EQ(sound->release(), FMOD_OK);
}

struct KitBadFileCase
{
    const char* name;
    size_t keep;    // bytes kept of a valid file (0: all)
    size_t patchAt; // byte patched (0: none)
    uint8_t patchValue;
};

// Offsets follow a 44-byte header: 12 bytes RIFF, 24 of "fmt " and 8 of data header. Keeping 30
// leaves 10 of the 16 format bytes; keeping 36 leaves a whole format and no data chunk. Bytes 20,
// 22 and 34 are the low bytes of format tag, channel count and bits per sample.
const KitBadFileCase kKitBadFileCases[] = {
    {"HeaderOnly", 12, 0, 0},   {"FormatChunkCut", 30, 0, 0},    {"NoDataChunk", 44 - 8, 0, 0},
    {"ZeroChannels", 0, 22, 0}, {"TwelveBitSamples", 0, 34, 12}, {"CompressedFormatTag", 0, 20, 2},
};

class KitBadWavTest : public KitOfflineTest, public testing::WithParamInterface<KitBadFileCase>
{
};

TEST_P(KitBadWavTest, OpenFailsWithFormatError)
{
    std::vector<uint8_t> file = MakeWav16(Ramp(10), 1, kRate);
    if (GetParam().keep != 0)
        file.resize(GetParam().keep);
    if (GetParam().patchAt != 0)
        file[GetParam().patchAt] = GetParam().patchValue;
    FMOD_CREATESOUNDEXINFO info{};
    info.length = static_cast<unsigned int>(file.size());
    // A non-null start value that is never dereferenced, there to show that a failed open sets the
    // pointer to null.
    FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(&info);
    EXPECT_EQ(m_System->createSound(reinterpret_cast<const char*>(file.data()), FMOD_OPENMEMORY, &info, &sound),
              FMOD_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitBadWavTest, testing::ValuesIn(kKitBadFileCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(KitGlobalTest, DebugLevelIsUnsupportedAndErrorTextsEndAt95)
{
    FMOD_DEBUGLEVEL level = 0;
    EXPECT_EQ(FMOD::Debug_GetLevel(&level), FMOD_ERR_UNSUPPORTED);
    // 96 lies one past the last code that has a text, so it must get the fallback string.
    EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(96)), "Unknown error.");
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE), "An invalid object handle was used.");
}
} // namespace
