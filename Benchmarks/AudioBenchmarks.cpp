// Audio kit: the mixer's cost per block against the bare arithmetic it must
// do, and its Ogg opener against libvorbisfile alone.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
// Both clips and the FMOD system use this one rate, so a voice at its default pitch advances one
// clip frame per output frame. The frame-by-frame check in the mix benchmark relies on that.
constexpr int kAudioBenchRate = 48000;
constexpr unsigned int kAudioBenchBlock = 1024;
constexpr int kAudioBenchVoices = 32;

// Passed to the Ogg encoder as its sample source. The two channels run at different frequencies,
// so neither is a copy of the other, and the peak of 0.4 stays well inside full scale.
float AudioBenchOggSample(int channel, int frame)
{
    return 0.4f * std::sin(static_cast<float>(frame) * (channel == 0 ? 0.03f : 0.05f));
}

// Builds a mono 16-bit clip whose peak of 8000 is about 0.244 of full scale. With 32 voices at
// volume 0.03 the sum peaks near 0.96 * 0.244 = 0.234, so the mix never reaches the clipping
// range.
std::vector<uint8_t> AudioBenchWav(int frames)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.01)));
    return WriteWavFile16(samples, 1, kAudioBenchRate);
}

std::vector<uint8_t> AudioBenchOgg(int frames)
{
    return EncodeOggVorbisFile(2, kAudioBenchRate, 0.4f, frames, &AudioBenchOggSample);
}

// The buffer size, format and channel count must be set before init, which fixes them. The
// non-realtime no-sound output mixes inside update() instead of on a device clock, which lets a
// caller time one block per call. The caller releases the returned system.
FMOD::System* AudioBenchSystem()
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->setDSPBufferSize(kAudioBenchBlock, 2);
    system->setSoftwareFormat(kAudioBenchRate, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setSoftwareChannels(kAudioBenchVoices);
    system->init(kAudioBenchVoices, FMOD_INIT_NORMAL, nullptr);
    return system;
}

// 32 looping voices at the output rate, one block per iteration.
void BM_AudioKitMix32Voices(benchmark::State& state)
{
    FMOD::System* system = AudioBenchSystem();
    // One second of audio is 48000 frames, or about 47 blocks, so longer runs wrap around the
    // clip. Looping keeps all 32 voices sounding for as many iterations as the library asks for.
    const std::vector<uint8_t> wav = AudioBenchWav(kAudioBenchRate);
    FMOD_CREATESOUNDEXINFO info{};
    // With FMOD_OPENMEMORY the first argument is the data itself rather than a file name, so the
    // length has to come from this struct.
    info.length = static_cast<unsigned int>(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
    for (int i = 0; i < kAudioBenchVoices; ++i)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        channel->setVolume(0.03f);
    }
    // The first block must be the 32 voices' sum of the clip's first frames
    // in both ears, or the timing measures the wrong work.
    system->update();
    const std::vector<float> first = FMODKit::CapturedSamples(system);
    const size_t headerBytes = 44;
    // The size test comes first because the loop condition depends on it: a short capture skips
    // the loop and is never indexed out of range.
    bool mixed = first.size() == 2u * kAudioBenchBlock;
    for (unsigned int f = 0; mixed && f < kAudioBenchBlock; ++f)
    {
        int16_t stored = 0;
        std::memcpy(&stored, wav.data() + headerBytes + 2u * f, 2);
        // Example: frame 100 stores 6731 (8000 * sin(1.0), truncated), so each ear should hold 32
        // * 0.03 * 6731 / 32768, about 0.1972.
        const float expected = static_cast<float>(kAudioBenchVoices) * 0.03f * (stored / 32768.0f);
        mixed = std::fabs(first[2 * f] - expected) <= 1e-5f && first[2 * f + 1] == first[2 * f];
    }
    // No return is needed here: after SkipWithError the timed loop runs zero iterations and the
    // releases below still happen.
    if (!mixed)
        state.SkipWithError("the kit's block is not the sum of its voices");
    FMODKit::ClearCapturedSamples(system);
    for (auto _ : state)
    {
        system->update();                      // mixes exactly one block on this thread
        FMODKit::ClearCapturedSamples(system); // keeps the capture at one block
        benchmark::ClobberMemory();
    }
    // An item is one frame of one voice, 1024 * 32 = 32768 per iteration. The plain loop counts
    // the same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kAudioBenchBlock * kAudioBenchVoices);
    sound->release();
    system->release();
}
BENCHMARK(BM_AudioKitMix32Voices);

// The same sample arithmetic without a mixer: 32 sources added into a stereo block.
void BM_AudioPlainAdd32Voices(benchmark::State& state)
{
    // Each voice owns a consecutive run of 1024 samples, so voice v starts at v * 1024.
    std::vector<float> sources(static_cast<size_t>(kAudioBenchVoices) * kAudioBenchBlock);
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
    std::vector<float> block(kAudioBenchBlock * 2);
    for (auto _ : state)
    {
        // The voices accumulate into the block, so without this clear each iteration would add to
        // the previous one's sum.
        std::fill(block.begin(), block.end(), 0.0f);
        for (int v = 0; v < kAudioBenchVoices; ++v)
        {
            const float* source = sources.data() + static_cast<size_t>(v) * kAudioBenchBlock;
            for (unsigned int f = 0; f < kAudioBenchBlock; ++f)
            {
                const float value = source[f] * 0.03f;
                block[2 * f] += value;
                block[2 * f + 1] += value;
            }
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAudioBenchBlock * kAudioBenchVoices);
}
BENCHMARK(BM_AudioPlainAdd32Voices);

// Encodes two seconds (96000 frames) on the first call and keeps the bytes for the whole process.
// Both Ogg benchmarks fetch it before their timed loops, so encoding is never timed and both
// decode identical input.
const std::vector<uint8_t>& AudioBenchOggFile()
{
    static const std::vector<uint8_t> s_File = AudioBenchOgg(kAudioBenchRate * 2);
    return s_File;
}

void BM_AudioKitOggDecode(benchmark::State& state)
{
    FMOD::System* system = AudioBenchSystem();
    const std::vector<uint8_t>& ogg = AudioBenchOggFile();
    for (auto _ : state)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.length = static_cast<unsigned int>(ogg.size());
        FMOD::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(ogg.data()), FMOD_OPENMEMORY, &info, &sound);
        sound->release();
    }
    system->release();
}
BENCHMARK(BM_AudioKitOggDecode)->Unit(benchmark::kMillisecond);

// A read cursor over bytes it does not own. The read callback keeps at no larger than the size, so
// the remaining-bytes subtraction cannot wrap.
struct AudioBenchSpan
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void BM_AudioBareLibvorbisfileDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& ogg = AudioBenchOggFile();
    for (auto _ : state)
    {
        AudioBenchSpan span{&ogg, 0};
        ov_callbacks callbacks{};
        // Only the read callback is set. Without a seek callback libvorbisfile treats the source
        // as a forward-only stream, and without a close callback ov_clear leaves the span alone.
        callbacks.read_func = [](void* buffer, size_t size, size_t count, void* source) -> size_t
        {
            auto* s = static_cast<AudioBenchSpan*>(source);
            const size_t n = std::min(count * size, s->bytes->size() - s->at);
            std::memcpy(buffer, s->bytes->data() + s->at, n);
            s->at += n;
            // Follows fread: the result counts whole items, and 0 at the end of the bytes signals
            // end of file. The size test avoids dividing by zero.
            return size == 0 ? 0 : n / size;
        };
        OggVorbis_File file;
        ov_open_callbacks(&span, &file, nullptr, 0, callbacks);
        std::vector<float> samples;
        int section = 0;
        for (;;)
        {
            float** pcm = nullptr;
            // The call returns at most 4096 frames per channel, often fewer, and points pcm at the
            // decoder's own buffers. Those are valid only until the next call, so the samples are
            // copied out at once.
            const long n = ov_read_float(&file, &pcm, 4096, &section);
            if (n <= 0)
                break;
            // The decoder's output is one array per channel; this interleaves it, left then right.
            for (long f = 0; f < n; ++f)
            {
                samples.push_back(pcm[0][f]);
                samples.push_back(pcm[1][f]);
            }
        }
        benchmark::DoNotOptimize(samples.data());
        ov_clear(&file);
    }
}
BENCHMARK(BM_AudioBareLibvorbisfileDecode)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
