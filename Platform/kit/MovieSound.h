#pragma once
// kit::media::MovieSound: the media framework's own sound output. A playing
// player hands it the decoded sound of every enabled track that no processing
// tap takes, and it plays that sound on a system of the audio kit
// (Platform/fmod) of its own, made at the first track's sample rate: one voice
// per track, each fed from a queue that the player fills a little ahead of its
// time and the kit's mixer drains. A track of another rate is resampled
// (linearly) on the way in; mono reaches every speaker, more channels than
// the output has are dropped past the output's count.
//
// The output is the device unless the kit's offline switch is set (tests:
// then each System::update mixes one block, and the capture holds what was
// heard); without a device it falls back to no sound, saying so once.
// Submit, Flush and SetPaused run on the player's thread (the main one); the
// queues are drained on the mixing thread, under a lock of their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FMOD
{
class System;
}

namespace kit::media
{
class MovieSound
{
public:
    // Null when the audio kit cannot make a system at all (the error says why).
    static std::unique_ptr<MovieSound> Create(int32_t sampleRate, const std::string& movie, std::string* error);
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    // Queues one block of a track: one vector per channel, equal lengths, at
    // the block's rate, played at the volume given (the mix's, 1 without one).
    void Submit(uint32_t trackID, const std::vector<std::vector<float>>& channels, int32_t sampleRate, float volume);
    // Drops what is queued (a seek).
    void Flush();
    void SetPaused(bool paused);

    FMOD::System* System() const { return m_System; }
    int32_t OutputRate() const { return m_Rate; }
    int32_t OutputChannels() const { return m_Channels; }
    // Output frames queued for a track and not yet mixed (tests).
    size_t QueuedFrames(uint32_t trackID) const;

    // Output frames a track's queue holds at most (4 s); more is dropped.
    static constexpr uint32_t kMaxQueuedSeconds = 4;

    struct Track;

private:
    MovieSound() = default;
    Track* FindOrMakeTrack(uint32_t trackID);

    FMOD::System* m_System = nullptr;
    int32_t m_Rate = 0;
    int32_t m_Channels = 0;
    bool m_Paused = false;
    std::string m_Movie;
    std::vector<std::unique_ptr<Track>> m_Tracks;
};
} // namespace kit::media
