#pragma once
// VideoAudioFeed: hands a playing video's decoded audio to audio sources, one
// track per audio stream, through the sample ring of each source's video audio
// output.
//
// The sample ring has one writer (the video decoding thread, SubmitSamples) and
// one reader (the audio thread). Both counts only grow, modulo 2^32; the byte
// index is count & (capacity - 1). Samples are 4 bytes, interleaved by channel.
// The writer places whole frames only, continuing past the ring's end at its
// start, so the reader sees one gapless stream of samples.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/BaseObject.h"

struct VideoSampleRing
{
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0; // bytes, a power of two
    std::atomic<uint32_t> readCount{0};
    std::atomic<uint32_t> writeCount{0};
};

// Made for an audio source, which closes it when it lets its video voice go.
// A feed may still hold it then: the output lives until its last reference
// goes, and a closed one takes no more samples. destroy (when set) frees it
// then; an output without one is its maker's to free.
struct VideoAudioOutput
{
    VideoSampleRing ring;
    std::atomic<bool> closed{false};
    std::atomic<uint32_t> references{1};
    void (*destroy)(VideoAudioOutput* output) = nullptr;
};
void RetainVideoAudioOutput(VideoAudioOutput* output);
void ReleaseVideoAudioOutput(VideoAudioOutput* output);

// The audio module's maker of a source's video audio output: (source,
// channels, sample rate) -> output with a reference for the caller, or null
// when the source refuses.
using CreateVideoAudioOutputFunction = VideoAudioOutput* (*)(Object* source, uint16_t channels, uint32_t sampleRate);
void SetCreateVideoAudioOutputFunction(CreateVideoAudioOutputFunction function);

// Writes whole frames of channelCount samples while they fit; answers the
// samples written.
uint32_t WriteVideoSampleFrames(VideoSampleRing& ring, const void* samples, uint32_t sampleCount,
                                uint16_t channelCount);

class VideoAudioFeed
{
public:
    struct Track
    {
        InstanceID audioSource = 0; // 0: none
        VideoAudioOutput* output = nullptr;
        uint16_t channelCount = 0;
        bool enabled = false;
    };

    VideoAudioFeed();
    // Lets go of the tracks' outputs.
    ~VideoAudioFeed();
    VideoAudioFeed(const VideoAudioFeed&) = delete;
    VideoAudioFeed& operator=(const VideoAudioFeed&) = delete;

    dynamic_array<Track>& GetTracks() { return m_Tracks; }

    // The track exists and its audio source resolves (loaded when needed).
    bool HasAudioTarget(uint32_t track);
    bool IsTrackEnabled(uint32_t track) const;
    // Zero channels or sample rate change nothing. Otherwise the track takes the
    // channel count and, when its source resolves, that source's new output
    // (in place of the one it had).
    // False only for a track that does not exist.
    bool ConfigureTrack(uint32_t track, uint16_t channels, uint32_t sampleRate);
    // False without a track, an output, or when the output is closed. Frames
    // that do not fit are dropped with a warning.
    bool SubmitSamples(uint32_t track, const void* samples, uint32_t frameCount);

private:
    dynamic_array<Track> m_Tracks;
};
