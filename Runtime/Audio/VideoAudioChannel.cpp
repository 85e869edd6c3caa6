/*
 * Carries a video's sound from its decoder to the mixer through a ring of floats that needs no
 * lock. Samples enter by Write or straight through the shared output, and ReadCallback drains them
 * with Read for each block the mixer asks for. The ring's memory belongs to a reference-counted
 * output, so it can outlive the AudioSampleRing that made it. Allocate has to succeed before a
 * writer is given the output.
 */
#include "Runtime/Audio/VideoAudioChannel.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/SoundManager.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Frees the sample block before the struct that points to it, each under the label it was
// allocated with. The block is null if Allocate never succeeded.
void DestroyRingOutput(VideoAudioOutput* output)
{
    if (output->ring.buffer != nullptr)
        FreeLabeled(output->ring.buffer, kMemAudio);
    DeleteLabeled(output, kMemVideo);
}
} // namespace

AudioSampleRing::AudioSampleRing()
    : m_Output(VELTO_NEW(VideoAudioOutput, kMemVideo))
{
    m_Output->destroy = &DestroyRingOutput;
}

AudioSampleRing::~AudioSampleRing()
{
    // Closing comes first: another holder may keep the output alive, and this ring must not touch
    // it once its reference is gone.
    m_Output->closed.store(true, std::memory_order_release);
    ReleaseVideoAudioOutput(m_Output);
}

uint32_t AudioSampleRing::CapacityFor(uint64_t bytes)
{
    if (bytes == 0)
        return 0;
    uint64_t capacity = 1;
    // For 1000 bytes this stops at 512, since 1024 would be too many. The second test stops at
    // 2^31, the largest power of two a uint32_t can hold.
    while (capacity * 2 <= bytes && capacity < (uint64_t(1) << 31))
        capacity *= 2;
    return static_cast<uint32_t>(capacity);
}

bool AudioSampleRing::Allocate(uint32_t capacityBytes)
{
    const uint32_t capacity = CapacityFor(capacityBytes);
    // Made once, before the output is handed to a writer.
    if (capacity < sizeof(float) || m_Output->ring.buffer != nullptr)
        return false;
    auto* data = static_cast<uint8_t*>(AllocateLabeled(capacity, 16, kMemAudio, 0, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    m_Output->ring.buffer = data;
    m_Output->ring.capacity = capacity;
    // Relaxed stores are enough as no other thread has the output yet.
    m_Output->ring.readCount.store(0, std::memory_order_relaxed);
    m_Output->ring.writeCount.store(0, std::memory_order_relaxed);
    return true;
}

uint32_t AudioSampleRing::Write(const float* samples, uint32_t count, int channels)
{
    // The upper bound protects the cast below: 65536 channels would become 0 in a uint16_t.
    if (samples == nullptr || channels <= 0 || channels > 0xFFFF)
        return 0;
    return WriteVideoSampleFrames(m_Output->ring, samples, count, static_cast<uint16_t>(channels));
}

uint32_t AudioSampleRing::Read(float* out, uint32_t count, int channels)
{
    VideoSampleRing& ring = m_Output->ring;
    if (ring.buffer == nullptr || out == nullptr || channels <= 0)
        return 0;
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * sizeof(float);
    auto* target = reinterpret_cast<uint8_t*>(out);
    uint64_t wanted = uint64_t(count) * sizeof(float);
    // A partial frame is never asked for: 5 floats of stereo are 20 bytes, cut to 16.
    wanted -= wanted % frameBytes;
    uint32_t copied = 0;
    for (int piece = 0; piece < 2 && copied < wanted; ++piece)
    {
        // Only this side moves readCount, so relaxed is enough. The acquire on writeCount makes
        // the floats written before it visible to the copy.
        const uint32_t read = ring.readCount.load(std::memory_order_relaxed);
        const uint32_t write = ring.writeCount.load(std::memory_order_acquire);
        const uint32_t at = read & (ring.capacity - 1);
        // The unsigned difference stays right when the counters wrap: read 0xFFFFFFF8 and write 8
        // give 16 bytes. In stereo with a capacity of 16, read 8 and write 24, the first piece is
        // 8 bytes up to the end and the second 8 from the start.
        uint32_t bytes = static_cast<uint32_t>(
            std::min<uint64_t>({uint64_t(ring.capacity - at), uint64_t(write - read), wanted - copied}));
        bytes -= bytes % frameBytes;
        if (bytes == 0)
            break;
        std::memcpy(target + copied, ring.buffer + at, bytes);
        copied += bytes;
        // Published after the copy, or the writer could overwrite floats still being read.
        ring.readCount.fetch_add(bytes, std::memory_order_release);
    }
    return copied / sizeof(float);
}

FMOD_RESULT VideoAudioChannel::ReadCallback(FMOD_DSP_STATE* state, float* /*in*/, float* out, unsigned int length,
                                            int inChannels, int /*outChannels*/)
{
    void* userData = nullptr;
    const FMOD_RESULT result = state != nullptr && state->instance != nullptr ? state->instance->getUserData(&userData)
                                                                              : FMOD_ERR_INVALID_PARAM;
    if (result != FMOD_OK)
        AudioReportFMODError("Runtime/Audio/VideoAudioChannel", __LINE__, "dsp_state->instance->getUserData", result);
    // The kit gives length in frames, while the ring counts floats.
    const uint32_t count = length * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0);
    auto* entry = static_cast<VideoAudioChannel*>(userData);
    const uint32_t copied = entry != nullptr ? entry->ring.Read(out, count, inChannels) : 0;
    // With 256 stereo frames wanted and 300 floats in the ring, the last 212 become silence. A
    // failed user data lookup leaves entry null and silences the whole block.
    std::fill(out + copied, out + count, 0.0f);
    return FMOD_OK;
}
