// Audio kit: the mixer's cost per block against the bare arithmetic it must
// do, and its Ogg opener against libvorbisfile alone.
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitTestHooks.h"

namespace
{
constexpr int kAudioBenchRate = 48000;
constexpr unsigned int kAudioBenchBlock = 1024;
constexpr int kAudioBenchVoices = 32;

void AudioBenchPut(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> AudioBenchWav(int frames)
{
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    AudioBenchPut(file, 36 + frames * 2, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AudioBenchPut(file, 16, 4);
    AudioBenchPut(file, 1, 2);
    AudioBenchPut(file, 1, 2);
    AudioBenchPut(file, kAudioBenchRate, 4);
    AudioBenchPut(file, kAudioBenchRate * 2, 4);
    AudioBenchPut(file, 2, 2);
    AudioBenchPut(file, 16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    AudioBenchPut(file, static_cast<uint32_t>(frames * 2), 4);
    for (int i = 0; i < frames; ++i)
        AudioBenchPut(file, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.01))), 2);
    return file;
}

std::vector<uint8_t> AudioBenchOgg(int frames)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 2, kAudioBenchRate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 5);
    std::vector<uint8_t> out;
    ogg_page page;
    auto append = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0)
        append();
    float** buffer = vorbis_analysis_buffer(&dsp, frames);
    for (int i = 0; i < frames; ++i)
    {
        buffer[0][i] = 0.4f * std::sin(static_cast<float>(i) * 0.03f);
        buffer[1][i] = 0.4f * std::sin(static_cast<float>(i) * 0.05f);
    }
    vorbis_analysis_wrote(&dsp, frames);
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
        {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                append();
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        append();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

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
    const std::vector<uint8_t> wav = AudioBenchWav(kAudioBenchRate);
    FMOD_CREATESOUNDEXINFO info{};
    info.length = static_cast<unsigned int>(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
    for (int i = 0; i < kAudioBenchVoices; ++i)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        channel->setVolume(0.03f);
    }
    for (auto _ : state)
    {
        system->update(); // mixes exactly one block on this thread
        FMODKit::ClearCapturedSamples(system); // keeps the capture at one block
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAudioBenchBlock * kAudioBenchVoices);
    sound->release();
    system->release();
}
BENCHMARK(BM_AudioKitMix32Voices);

// The same sample arithmetic without a mixer: 32 sources added into a stereo block.
void BM_AudioPlainAdd32Voices(benchmark::State& state)
{
    std::vector<float> sources(static_cast<size_t>(kAudioBenchVoices) * kAudioBenchBlock);
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
    std::vector<float> block(kAudioBenchBlock * 2);
    for (auto _ : state)
    {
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
        callbacks.read_func = [](void* buffer, size_t size, size_t count, void* source) -> size_t {
            auto* s = static_cast<AudioBenchSpan*>(source);
            const size_t n = std::min(count * size, s->bytes->size() - s->at);
            std::memcpy(buffer, s->bytes->data() + s->at, n);
            s->at += n;
            return size == 0 ? 0 : n / size;
        };
        OggVorbis_File file;
        ov_open_callbacks(&span, &file, nullptr, 0, callbacks);
        std::vector<float> samples;
        int section = 0;
        for (;;)
        {
            float** pcm = nullptr;
            const long n = ov_read_float(&file, &pcm, 4096, &section);
            if (n <= 0)
                break;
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
