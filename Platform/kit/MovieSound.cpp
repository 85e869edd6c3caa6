/*
 * Turns blocks of decoded sound into interleaved float samples at the output's rate and hands them
 * to the mixer. Create sets up the FMOD system and reads back the format it really has, which
 * sizes and paces everything after. Submit finds or makes the track's voice, converts the block
 * and appends it to that track's queue; ReadTrack, called by the mixer, empties the queue from the
 * front. The queue is what the two sides share, so it is guarded by the track's lock, while the
 * resampler's state stays with the submitting side.
 */
#include "Platform/kit/MovieSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "Platform/fmod/FMOD.h"

namespace kit::media
{
// One voice and its queue. The DSP holds this object's raw address as user data, so a Track must
// stay at that address and outlive its DSP.
struct MovieSound::Track
{
    uint32_t trackID = 0;
    FMOD::DSP* dsp = nullptr;
    FMOD::Channel* channel = nullptr;
    int32_t outChannels = 2;
    // Counted in samples, not frames: 48000 Hz, 4 seconds and 2 channels give 384000.
    size_t maxSamples = 0;
    // Interleaved output frames; the mixer takes from the front.
    mutable std::mutex lock;
    std::deque<float> queued;
    // Where the resampler stands between blocks: the source position of the
    // next output frame, relative to the next block's first frame, and that
    // block's predecessor's last frame (for the interpolation across).
    double position = 0.0;
    // One value per source channel, not per output channel; empty before the first block and after
    // a flush, which reads as silence.
    std::vector<float> previous;
};

namespace
{
// The mixer's pull: copies up to length frames off the queue and pads with zeros, so a queue that
// runs dry is heard as silence and the voice keeps running.
FMOD_RESULT F_CALLBACK ReadTrack(FMOD_DSP_STATE* state, float* /*in*/, float* out, unsigned int length,
                                 int /*inChannels*/, int outChannels)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != FMOD_OK)
        return FMOD_OK;
    auto* track = static_cast<MovieSound::Track*>(userData);
    const size_t wanted = size_t(length) * size_t(std::max(outChannels, 0));
    size_t copied = 0;
    // The queue is interleaved for outChannels, so a request with another channel count would
    // misplace samples; it gets silence and the queue is left as it was.
    if (track != nullptr && outChannels == track->outChannels)
    {
        std::lock_guard<std::mutex> guard(track->lock);
        copied = std::min(wanted, track->queued.size());
        std::copy(track->queued.begin(), track->queued.begin() + std::ptrdiff_t(copied), out);
        track->queued.erase(track->queued.begin(), track->queued.begin() + std::ptrdiff_t(copied));
    }
    std::fill(out + copied, out + wanted, 0.0f);
    return FMOD_OK;
}

// Names the failing call in the error. Chained with &&, the first failure ends the chain and its
// message is the one that remains.
bool Check(FMOD_RESULT result, const char* call, std::string* error)
{
    if (result == FMOD_OK)
        return true;
    if (error != nullptr)
        *error = std::string(call) + ": " + FMOD_ErrorString(result);
    return false;
}

FMOD::System* MakeSystem(FMOD_OUTPUTTYPE output, int32_t rate, std::string* error)
{
    FMOD::System* system = nullptr;
    if (!Check(FMOD::System_Create(&system), "System_Create", error))
        return nullptr;
    // Output, format and speaker mode have to be set before init, which opens the output with
    // them.
    const bool made =
        Check(system->setOutput(output), "setOutput", error) &&
        Check(system->setSoftwareFormat(rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 0, FMOD_DSP_RESAMPLER_LINEAR),
              "setSoftwareFormat", error) &&
        Check(system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "setSpeakerMode", error) &&
        Check(system->init(16, FMOD_INIT_NORMAL, nullptr), "init", error);
    if (!made)
    {
        system->release();
        return nullptr;
    }
    return system;
}
} // namespace

std::unique_ptr<MovieSound> MovieSound::Create(int32_t sampleRate, const std::string& movie, std::string* error)
{
    // The kit mixes from 8 to 192 kHz; a track outside is resampled.
    const int32_t rate = std::clamp(sampleRate, 8000, 192000);
    // Kept apart from the caller's error, which is written when the silent fallback fails too.
    std::string deviceError;
    FMOD::System* system = MakeSystem(FMOD_OUTPUTTYPE_AUTODETECT, rate, &deviceError);
    if (system == nullptr)
    {
        system = MakeSystem(FMOD_OUTPUTTYPE_NOSOUND, rate, error);
        if (system == nullptr)
            return nullptr;
        std::printf("[movieSound]Error: the sound of \"%s\" has no audio device (%s); it is not heard\n", movie.c_str(),
                    deviceError.c_str());
    }
    std::unique_ptr<MovieSound> sound(new MovieSound());
    sound->m_System = system;
    int outChannels = 0;
    int outRate = 0;
    // The system may settle on another format than requested; resampling and interleaving must
    // follow what it actually mixes.
    system->getSoftwareFormat(&outRate, nullptr, &outChannels, nullptr, nullptr, nullptr);
    sound->m_Rate = outRate > 0 ? outRate : rate;
    sound->m_Channels = std::max(outChannels, 1);
    sound->m_Movie = movie;
    return sound;
}

// Voices and DSPs go before the system that made them. The Track objects are freed after this
// body, so the callback's user data is still valid while the DSPs are being released.
MovieSound::~MovieSound()
{
    for (const std::unique_ptr<Track>& track : m_Tracks)
    {
        if (track->channel != nullptr)
            track->channel->stop();
        if (track->dsp != nullptr)
            track->dsp->release();
    }
    if (m_System != nullptr)
        m_System->release();
}

// A track that could not play stays in the list with a null dsp, so later blocks return null here
// without a new attempt or a repeated message.
MovieSound::Track* MovieSound::FindOrMakeTrack(uint32_t trackID)
{
    for (const std::unique_ptr<Track>& track : m_Tracks)
        if (track->trackID == trackID)
            return track->dsp != nullptr ? track.get() : nullptr;
    auto track = std::make_unique<Track>();
    track->trackID = trackID;
    track->outChannels = m_Channels;
    track->maxSamples = size_t(m_Rate) * kMaxQueuedSeconds * size_t(m_Channels);
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::snprintf(description.name, sizeof(description.name), "%s", "Movie Sound");
    description.channels = m_Channels;
    description.read = &ReadTrack;
    description.userdata = track.get();
    std::string error;
    if (Check(m_System->createDSP(&description, &track->dsp), "createDSP", &error))
    {
        track->dsp->setUserData(track.get());
        // Starting in the current pause state keeps a track first submitted during a pause from
        // sounding early.
        if (!Check(m_System->playDSP(FMOD_CHANNEL_FREE, track->dsp, m_Paused, &track->channel), "playDSP", &error))
        {
            track->dsp->release();
            track->dsp = nullptr;
            track->channel = nullptr;
        }
    }
    else
        track->dsp = nullptr;
    if (track->dsp == nullptr)
        std::printf("[movieSound]Error: track %u of \"%s\" cannot play: %s\n", trackID, m_Movie.c_str(), error.c_str());
    // Taken before the move; moving the unique_ptr changes the owner, not the Track's address.
    Track* made = track->dsp != nullptr ? track.get() : nullptr;
    m_Tracks.push_back(std::move(track));
    return made;
}

void MovieSound::Submit(uint32_t trackID, const std::vector<std::vector<float>>& channels, int32_t sampleRate,
                        float volume)
{
    if (channels.empty() || channels.front().empty() || sampleRate <= 0)
        return;
    Track* track = FindOrMakeTrack(trackID);
    if (track == nullptr)
        return;
    // The volume belongs to the voice, so it also affects earlier blocks still in the queue.
    track->channel->setVolume(volume);
    const size_t sourceChannels = channels.size();
    size_t frames = channels.front().size();
    for (const std::vector<float>& channel : channels)
        frames = std::min(frames, channel.size());
    const int32_t out = m_Channels;
    // The source's value of output channel c at source frame i (the frame
    // before the block is the kept last frame of the previous one).
    auto sample = [&](long i, int32_t c) -> float
    {
        // Mono feeds each output channel; otherwise channels match by index, and an output without
        // a source is silent.
        const size_t source = sourceChannels == 1 ? 0 : size_t(c);
        if (source >= sourceChannels)
            return 0.0f;
        if (i < 0)
            return source < track->previous.size() ? track->previous[source] : 0.0f;
        return channels[source][size_t(i)];
    };
    std::vector<float> converted;
    if (sampleRate == m_Rate)
    {
        converted.resize(frames * size_t(out));
        for (size_t i = 0; i < frames; ++i)
            for (int32_t c = 0; c < out; ++c)
                converted[i * size_t(out) + size_t(c)] = sample(long(i), c);
    }
    else
    {
        // Output frames land every step source frames; a position in
        // [-1, 0) interpolates from the previous block's last frame.
        const double step = double(sampleRate) / double(m_Rate);
        // For example, 24000 Hz into 48000 Hz steps by 0.5: a 4-frame block yields positions 0 to
        // 2.5, stops at 3 and carries 3 - 4 = -1, so the next block starts exactly on the kept
        // frame.
        double position = track->position;
        // Each output frame needs the source frame after it: one that falls
        // on the block's last frame waits for the next block (interpolating
        // from the kept frame there, to the same value).
        for (;;)
        {
            // Floor, not a plain cast: -0.5 must give base -1, where a cast would give 0 and a
            // negative fraction.
            const long base = long(std::floor(position));
            if (base + 1 >= long(frames))
                break;
            const double fraction = position - double(base);
            for (int32_t c = 0; c < out; ++c)
            {
                const float a = sample(base, c);
                const float b = sample(base + 1, c);
                converted.push_back(float(a + (b - a) * fraction));
            }
            position += step;
        }
        // Rebased to the next block. The loop stops at frames - 1 or later, so this is never below
        // -1 and one kept frame is enough; a large step can leave it above 0.
        track->position = position - double(frames);
    }
    track->previous.assign(sourceChannels, 0.0f);
    for (size_t c = 0; c < sourceChannels; ++c)
        track->previous[c] = channels[c][frames - 1];
    // Taken after the conversion, so the mixer waits for the append at most.
    std::lock_guard<std::mutex> guard(track->lock);
    const size_t room = track->maxSamples > track->queued.size() ? track->maxSamples - track->queued.size() : 0;
    // Rounded down to whole frames: with 2 channels, room for 7 samples takes 6. A split frame
    // would shift all later samples to the wrong channel. What does not fit is lost from the
    // block's end.
    const size_t taken = std::min(room - room % size_t(out), converted.size());
    track->queued.insert(track->queued.end(), converted.begin(), converted.begin() + std::ptrdiff_t(taken));
}

// The resampler is reset along with the queue, or the first frames after a jump would blend with
// sound from before it. Voices keep running and play silence until the next block.
void MovieSound::Flush()
{
    for (const std::unique_ptr<Track>& track : m_Tracks)
    {
        std::lock_guard<std::mutex> guard(track->lock);
        track->queued.clear();
        track->position = 0.0;
        track->previous.clear();
    }
}

void MovieSound::SetPaused(bool paused)
{
    m_Paused = paused;
    for (const std::unique_ptr<Track>& track : m_Tracks)
        if (track->channel != nullptr)
            track->channel->setPaused(paused);
}

// Answers 0 for a track that was never submitted.
size_t MovieSound::QueuedFrames(uint32_t trackID) const
{
    for (const std::unique_ptr<Track>& track : m_Tracks)
        if (track->trackID == trackID)
        {
            std::lock_guard<std::mutex> guard(track->lock);
            return track->queued.size() / size_t(std::max(m_Channels, 1));
        }
    return 0;
}
} // namespace kit::media
