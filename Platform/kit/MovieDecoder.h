#pragma once
// kit::media::MovieDecoder: the media layer's decoder, on FFmpeg's libraries.
// It opens a movie from a local path, an http(s) URL or bytes in memory,
// describes its streams as tracks, and reads the first video stream's frames
// as BGRA pictures and every audio stream's sound as float samples, one
// vector per channel.
//
// Everything a movie's headers claim is checked before it sizes anything: a
// frame past kMaxFrameDimension on a side (or kMaxFramePixels in all), an
// audio stream past kMaxAudioChannels or kMaxAudioSampleRate, and more than
// kMaxStreams streams make the open fail with an error naming the movie (and
// a decoded block of sound past kMaxSoundBlockFrames is dropped); the video
// decoder is told the same pixel limit, so a frame whose own bitstream
// claims more is refused before its picture is allocated, and every decoded
// frame is checked again before it is converted.
//
// One decoder is used by one thread at a time; decoders are independent (the
// frame reader and the player's sound each open their own).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::media
{
struct TrackDescription;

struct DecodedPicture
{
    double seconds = 0.0;  // presentation time
    int64_t timestamp = 0; // in the stream's time base
    int32_t timeScale = 1; // the stream's time base: 1 / timeScale seconds
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra; // width x height x 4 bytes, rows top to bottom
};

struct DecodedSound
{
    uint32_t trackID = 0;
    double seconds = 0.0; // time of the first frame
    int32_t sampleRate = 0;
    std::vector<std::vector<float>> channels; // one vector per channel, equal lengths
};

class MovieDecoder
{
public:
    static constexpr uint32_t kMaxFrameDimension = 8192;
    static constexpr uint64_t kMaxFramePixels = uint64_t(8192) * 4320;
    static constexpr int32_t kMaxAudioChannels = 8;
    static constexpr int32_t kMaxAudioSampleRate = 192000;
    static constexpr uint32_t kMaxStreams = 64;
    // A decoded block of sound longer than this (about 5 s at 192 kHz) is
    // dropped as silence rather than converted.
    static constexpr uint32_t kMaxSoundBlockFrames = uint32_t(1) << 20;
    // Bytes handed in memory (a movie served through a custom URL scheme).
    static constexpr uint64_t kMaxMemoryBytes = uint64_t(1) << 30;

    // A local path or a file:, http: or https: URL. Null with the error (which
    // names the movie) when it does not open as a movie.
    static std::unique_ptr<MovieDecoder> Open(const std::string& pathOrURL, std::string* error);
    // The bytes are shared, not copied; name is what errors call the movie.
    static std::unique_ptr<MovieDecoder> OpenMemory(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                    const std::string& name, std::string* error);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // The first video stream (if any) first, then the audio streams; track
    // IDs are the stream's position from 1.
    const std::vector<TrackDescription>& Tracks() const;
    double DurationSeconds() const { return m_Duration; }
    bool HasVideo() const;
    const std::string& Name() const { return m_Name; }

    // The next picture of the first video stream. False at its end, and on a
    // decoding failure, which sets the error (empty at a clean end).
    bool ReadPicture(DecodedPicture& out, std::string* error);
    // The next block of sound of any audio stream, in the file's order.
    bool ReadSound(DecodedSound& out, std::string* error);
    // Goes to the key frame at or before the time; the decoders start afresh.
    bool Seek(double seconds);

private:
    struct State;
    explicit MovieDecoder(std::unique_ptr<State> state);
    static std::unique_ptr<MovieDecoder> Finish(std::unique_ptr<State> state, std::string* error);
    bool Decode(bool wantVideo, DecodedPicture* picture, DecodedSound* sound, std::string* error);
    bool TakePicture(DecodedPicture& out, std::string* error);
    bool TakeSound(size_t stream, DecodedSound& out);

    std::unique_ptr<State> m_State;
    std::string m_Name;
    double m_Duration = 0.0;
};
} // namespace kit::media
