#pragma once
// A tiny movie made at test time with the same libraries the media layer
// decodes with: frames of known solid colours (MPEG-4 video, every frame a key
// frame) and a tone of known samples (16-bit PCM), in a QuickTime container.
// No movie is kept in the source tree; each test writes its own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit::test
{
struct TestMovieSpec
{
    // Red, green, blue of each frame, in order.
    std::vector<std::array<uint8_t, 3>> frameColours;
    uint32_t width = 64;
    uint32_t height = 48;
    int32_t framesPerSecond = 4;
    // 0 channels: no sound track. The tone lasts as long as the frames.
    int32_t channels = 2;
    int32_t sampleRate = 8000;
    double toneHz = 500.0;
    // The movie's index before its frames (as a web movie is laid out, read
    // in order); by default it follows them, as an encoder first writes it.
    bool headersFirst = false;
    // Motion JPEG in place of MPEG-4: its pictures carry their own 16-bit
    // frame size, which ClaimTestMovieFrameSize can make claim anything.
    bool jpegFrames = false;
};

// Four frames: red, green, blue, white; stereo tone.
TestMovieSpec DefaultTestMovie();

// Writes the movie at the path; false with the error when encoding fails.
bool WriteTestMovie(const std::string& path, const TestMovieSpec& spec, std::string* error);
// The 16-bit sample the tone holds at frame index i of channel c (the second
// channel is the first at half the level, so that the two differ).
int16_t TestMovieToneSample(const TestMovieSpec& spec, uint32_t frame, int32_t channel);
uint32_t TestMovieSoundFrames(const TestMovieSpec& spec);

// Rewrites the frame size that the container's video sample description and
// (Motion JPEG) every picture's frame header claim, in place; false when the
// movie holds neither.
bool ClaimTestMovieFrameSize(std::vector<uint8_t>& movie, uint16_t width, uint16_t height);

std::vector<uint8_t> ReadTestFile(const std::string& path);
bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes);
} // namespace kit::test
