#include "Tools/fuzz/FuzzSeedSupport.h"

#include "Tools/soundwriter/SoundFileWriter.h"

namespace fuzzseeds
{
namespace
{
// A WAV file of the given format tag and sample size with a short ramp.
Bytes AudioSeedWav(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t frames)
{
    Bytes samples(frames * channels * (bits / 8u));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    return WriteWavFile(tag, channels, 22050, bits, samples);
}

// A short Ogg Vorbis file of a saw tooth per channel.
Bytes AudioSeedOgg(int channels)
{
    return EncodeOggVorbisFile(channels, 22050, 0.2f, 1500,
                               [](int channel, int frame)
                               { return 0.3f * static_cast<float>((frame * (channel + 3)) % 50) / 50.0f; });
}
} // namespace

void AudioSeeds()
{
    WriteSeed("audio_decoders", "wav-pcm16-mono", AudioSeedWav(1, 1, 16, 64));
    WriteSeed("audio_decoders", "wav-pcm8-stereo", AudioSeedWav(1, 2, 8, 64));
    WriteSeed("audio_decoders", "wav-pcm24-stereo", AudioSeedWav(1, 2, 24, 32));
    WriteSeed("audio_decoders", "wav-float-mono", AudioSeedWav(3, 1, 32, 32));
    WriteSeed("audio_decoders", "ogg-mono", AudioSeedOgg(1));
    WriteSeed("audio_decoders", "ogg-stereo", AudioSeedOgg(2));
}
} // namespace fuzzseeds
