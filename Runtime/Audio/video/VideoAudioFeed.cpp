/*
 * Copies decoded samples into the ring that the audio side reads, and counts the references that
 * keep each ring's output alive. ConfigureTrack asks the installed maker function for an output
 * and has to run before SubmitSamples can deliver anything to that track. SubmitSamples then
 * writes through WriteVideoSampleFrames and reports what did not fit. The maker function is one
 * atomic pointer shared by all feeds.
 */
#include "Runtime/Audio/video/VideoAudioFeed.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"

namespace
{
constexpr uint32_t kVideoSampleBytes = 4;
std::atomic<CreateVideoAudioOutputFunction> s_CreateVideoAudioOutput{nullptr};
} // namespace

void RetainVideoAudioOutput(VideoAudioOutput* output)
{
    if (output != nullptr)
        output->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseVideoAudioOutput(VideoAudioOutput* output)
{
    // fetch_sub returns the count from before, so 1 means this was the last reference. The
    // acquire-release order makes the other holders' writes visible before destroy runs.
    if (output != nullptr && output->references.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        output->destroy != nullptr)
        output->destroy(output);
}

void SetCreateVideoAudioOutputFunction(CreateVideoAudioOutputFunction function)
{
    s_CreateVideoAudioOutput.store(function);
}

uint32_t WriteVideoSampleFrames(VideoSampleRing& ring, const void* samples, uint32_t sampleCount, uint16_t channelCount)
{
    if (ring.buffer == nullptr || ring.capacity == 0 || channelCount == 0)
        return 0;
    const uint32_t frameBytes = channelCount * kVideoSampleBytes;
    const uint32_t writeCount = ring.writeCount.load(std::memory_order_relaxed);
    // Acquire keeps the copies below from moving ahead of this load, so bytes are overwritten only
    // after the reader has given them up.
    const uint32_t readCount = ring.readCount.load(std::memory_order_acquire);
    // The unsigned difference stays right when the counts wrap: a write count of 8 and a read
    // count of 0xFFFFFFC8 give 64 bytes in use.
    const uint32_t used = writeCount - readCount;
    const uint32_t room = used < ring.capacity ? ring.capacity - used : 0;
    const uint64_t wanted = static_cast<uint64_t>(sampleCount) * kVideoSampleBytes;
    // Rounds down to whole frames: with 8-byte frames, 20 free bytes take 16.
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(wanted, room) / frameBytes * frameBytes);
    if (bytes == 0)
        return 0;

    // Up to the ring's end, then the rest from its start.
    const uint32_t index = writeCount & (ring.capacity - 1);
    // At index 56 of 64, 16 bytes split into 8 at the end and 8 at the start.
    const uint32_t first = std::min(bytes, ring.capacity - index);
    std::memcpy(ring.buffer + index, samples, first);
    if (first < bytes)
        std::memcpy(ring.buffer, static_cast<const uint8_t*>(samples) + first, bytes - first);
    // Published after both copies, so the reader cannot count bytes that are not written yet.
    ring.writeCount.fetch_add(bytes, std::memory_order_seq_cst);
    return bytes / kVideoSampleBytes;
}

VideoAudioFeed::VideoAudioFeed()
    : m_Tracks(kMemVideo)
{
}

VideoAudioFeed::~VideoAudioFeed()
{
    for (Track& track : m_Tracks)
    {
        ReleaseVideoAudioOutput(track.output);
        track.output = nullptr;
    }
}

bool VideoAudioFeed::HasAudioTarget(uint32_t track)
{
    return track < m_Tracks.size() && m_Tracks[track].audioSource != 0 &&
           ResolveInstanceID(m_Tracks[track].audioSource) != nullptr;
}

bool VideoAudioFeed::IsTrackEnabled(uint32_t track) const
{
    return track < m_Tracks.size() && m_Tracks[track].enabled;
}

bool VideoAudioFeed::ConfigureTrack(uint32_t track, uint16_t channels, uint32_t sampleRate)
{
    if (track >= m_Tracks.size())
        return false;
    if (channels == 0 || sampleRate == 0)
        return true;
    Track& entry = m_Tracks[track];
    entry.channelCount = channels;
    Object* source = entry.audioSource != 0 ? ResolveInstanceID(entry.audioSource) : nullptr;
    if (source != nullptr)
    {
        CreateVideoAudioOutputFunction create = s_CreateVideoAudioOutput.load();
        // A null answer replaces the old output as well: the track then has none and SubmitSamples
        // returns false.
        VideoAudioOutput* output = create != nullptr ? create(source, channels, sampleRate) : nullptr;
        ReleaseVideoAudioOutput(entry.output);
        entry.output = output;
    }
    return true;
}

bool VideoAudioFeed::SubmitSamples(uint32_t track, const void* samples, uint32_t frameCount)
{
    if (track >= m_Tracks.size())
        return false;
    const Track& entry = m_Tracks[track];
    if (entry.output == nullptr || entry.output->closed.load(std::memory_order_acquire))
        return false;
    const uint64_t sampleCount = static_cast<uint64_t>(frameCount) * entry.channelCount;
    if (sampleCount == 0)
        return true;
    const uint32_t wantedSamples = static_cast<uint32_t>(std::min<uint64_t>(sampleCount, UINT32_MAX));
    const uint32_t written = WriteVideoSampleFrames(entry.output->ring, samples, wantedSamples, entry.channelCount);
    if (written < sampleCount)
    {
        // The writer places whole frames, so the division leaves no remainder.
        const uint32_t discarded = frameCount - written / entry.channelCount;
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "VideoPlayback audio buffer overflow.  %u sample frames discarded.", discarded);
    }
    return true;
}
