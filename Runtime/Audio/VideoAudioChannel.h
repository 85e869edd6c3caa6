#pragma once
// The sound of a video track played through an audio source: a sample ring
// that the video decoder fills and a kit DSP ("Video Audio") that the mixer
// drains into the source's voice.
//
// The ring is a single-producer, single-consumer queue of interleaved floats:
// the decoder writes, the mixer thread reads. Positions are byte counts that
// only grow (wrapping at 2^32) and are reduced modulo the capacity, a power
// of two, on use; each side publishes its position with a release store after
// touching the data and reads the other's with an acquire load. The ring's
// storage is a video audio output (VideoAudioFeed.h): a playing video's feed
// writes into it, and holds a reference that keeps it (closed, taking no
// samples) when the source lets the voice go first.
#include <atomic>
#include <cstdint>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/Audio/video/VideoAudioFeed.h"

class AudioSampleRing
{
public:
    AudioSampleRing();
    // Closes the output and drops this ring's reference to it.
    ~AudioSampleRing();
    AudioSampleRing(const AudioSampleRing&) = delete;
    AudioSampleRing& operator=(const AudioSampleRing&) = delete;

    // The largest power of two that is at most bytes (0 for 0).
    static uint32_t CapacityFor(uint64_t bytes);
    // Takes a block of the given capacity (rounded down to a power of two);
    // false when none could be had.
    bool Allocate(uint32_t capacityBytes);
    uint32_t GetCapacity() const { return m_Output->ring.capacity; }
    // What a video audio feed writes into.
    VideoAudioOutput* Output() const { return m_Output; }

    // Writer: appends up to count floats, whole frames of channels floats
    // only, as far as there is room; answers the floats written.
    uint32_t Write(const float* samples, uint32_t count, int channels);
    // Reader: copies up to count floats, whole frames only, in at most two
    // pieces (the second from the wrapped start); answers the floats copied.
    uint32_t Read(float* out, uint32_t count, int channels);
    uint32_t GetReadPosition() const { return m_Output->ring.readCount.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_Output->ring.writeCount.load(std::memory_order_acquire); }

private:
    VideoAudioOutput* m_Output;
};

struct VideoAudioChannel
{
    AudioListNode<VideoAudioChannel> link{this};
    FMOD::DSP* dsp = nullptr;
    SoundChannel channel;
    AudioSampleRing ring;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    bool stopped = false;

    // The DSP's read callback: the ring's floats, then silence for the rest
    // of the block.
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                    int outChannels);
};
