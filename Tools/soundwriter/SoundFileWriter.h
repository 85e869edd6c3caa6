#pragma once
// Writers of the sound files the audio kit reads. Tests, benchmarks and fuzz
// seeds make their fixtures with these rather than shipping binary files.
#include <cstdint>
#include <vector>

// A RIFF/WAVE file with a 16-byte "fmt " chunk of the given format tag and
// sample size, and a "data" chunk holding sampleBytes as they are.
std::vector<uint8_t> WriteWavFile(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bitsPerSample,
                                  const std::vector<uint8_t>& sampleBytes);

// A 16-bit PCM WAV file of interleaved samples.
std::vector<uint8_t> WriteWavFile16(const std::vector<int16_t>& interleaved, uint16_t channels, uint32_t rate);

// An Ogg Vorbis file (variable bit rate at the given quality, -0.1 to 1) of
// `frames` frames; sample(channel, frame) gives each value in [-1, 1].
std::vector<uint8_t> EncodeOggVorbisFile(int channels, int rate, float quality, int frames,
                                         float (*sample)(int channel, int frame));
