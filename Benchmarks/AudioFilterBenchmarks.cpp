// Script audio filters: one 1,024-frame stereo block through a filter whose
// script halves every sample (the read callback: behaviour check, the cached
// script array, the copies in and out and the script call) against a plain
// loop that writes the halved input to the output. Items are samples.
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/fmod/FMOD.h"
#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace FilterBench
{
// The script under test. It changes the array in place, so the result goes back through the same
// array the callback passed in.
class Half : public VeltoEngine::MonoBehaviour
{
public:
    // Every element gets the same gain, so the channel count does not matter and the interleaved
    // array is walked as one run.
    void OnAudioFilterRead(Ref<Array<float>> data, int32_t /*channels*/)
    {
        for (int32_t i = 0; i < data->Count(); ++i)
            (*data)[i] = (*data)[i] * 0.5f;
    }
};

// Describes Half to the script image: its parent class and the callback under its script name.
// Prepare installs this before it ensures the script world, and AddScript later relies on the
// description.
void DescribeExtras(ambrel::ImageBuilder& image)
{
    image.Add<Half>("FilterBench", "Half",
                    [](ambrel::ClassBuilder<Half>& c)
                    {
                        c.Parent<VeltoEngine::MonoBehaviour>().Method<&Half::OnAudioFilterRead>("OnAudioFilterRead",
                                                                                                ambrel::kMethodPrivate);
                    });
}
} // namespace FilterBench

namespace
{
constexpr unsigned kFilterBenchFrames = 1024;
constexpr int kFilterBenchChannels = 2;
// 1024 frames * 2 channels = 2048 interleaved floats, the length of both buffers and the item
// count of one iteration.
constexpr size_t kFilterBenchSamples = kFilterBenchFrames * kFilterBenchChannels;

const TestClassRegistration s_FilterBenchAudio(&RegisterAudioClasses);

// Both pointers stay null until Prepare has run. The filter benchmark tests its pointer before
// use.
AudioManager* s_FilterBenchManager = nullptr;
AudioCustomFilter* s_FilterBenchFilter = nullptr;

// Builds the world the filter needs, in dependency order: script image, script world, file system,
// audio manager, then an object carrying the script. The filter comes last because it wraps that
// script's behaviour.
void Prepare()
{
    VeltoEngine::SetVeltoEngineImageExtension(&FilterBench::DescribeExtras);
    EnsureScriptComponentWorld();
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    FMODKit::SetOfflineOutput(true);
    FMODKit::SetFakeDriverCount(0);
    s_FilterBenchManager = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset runs before the two assignments so that it cannot overwrite them, and both values are
    // in place by the time OnLoaded runs. The manager is also in its table slot by then.
    s_FilterBenchManager->Reset();
    s_FilterBenchManager->m_SampleRate = 44100;
    s_FilterBenchManager->m_DSPBufferSize = kFilterBenchFrames;
    SetManagerInTable(kAudioManagerSlot, s_FilterBenchManager);
    s_FilterBenchManager->OnLoaded(0);
    GameObject* gameObject = NewScriptTestObject("filtered");
    ::MonoBehaviour* behaviour = AddScript<FilterBench::Half>(*gameObject);
    s_FilterBenchFilter = new AudioCustomFilter(behaviour);
}

// A repeating ramp of 200 values from -0.5 to 0.495 in steps of 0.005. Both benchmarks use it, so
// they process the same numbers.
std::vector<float> FilterBenchInput()
{
    std::vector<float> in(kFilterBenchSamples);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i % 200) * 0.005f - 0.5f;
    return in;
}

void BM_AudioScriptFilterHalfBlock(benchmark::State& state)
{
    FMOD::DSP* dsp = s_FilterBenchFilter != nullptr ? s_FilterBenchFilter->GetDSP() : nullptr;
    if (dsp == nullptr)
    {
        state.SkipWithError("no filter DSP");
        return;
    }
    // The benchmark calls the read callback directly, with a hand-built state that carries the
    // filter's DSP. No mixer runs, so its cost stays out of the timing.
    FMOD_DSP_STATE dspState{dsp, nullptr, 0};
    const std::vector<float> in = FilterBenchInput();
    std::vector<float> out(kFilterBenchSamples, 0.0f);
    // This untimed call feeds the check below and keeps any first-call work out of the
    // measurement.
    AudioCustomFilter::ReadCallback(&dspState, const_cast<float*>(in.data()), out.data(), kFilterBenchFrames,
                                    kFilterBenchChannels, kFilterBenchChannels);
    // Sample 3 is 3 * 0.005 - 0.5 = -0.485, so about -0.2425 is expected. An untouched output
    // would still hold 0 and a plain copy -0.485, so both are caught. Exact comparison works
    // because halving such a float loses no bits.
    if (out[3] != in[3] * 0.5f)
    {
        state.SkipWithError("the filter did not run");
        return;
    }
    for (auto _ : state)
    {
        AudioCustomFilter::ReadCallback(&dspState, const_cast<float*>(in.data()), out.data(), kFilterBenchFrames,
                                        kFilterBenchChannels, kFilterBenchChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFilterBenchSamples));
}
BENCHMARK(BM_AudioScriptFilterHalfBlock);

void BM_AudioPlainHalfLoop(benchmark::State& state)
{
    const std::vector<float> in = FilterBenchInput();
    std::vector<float> out(kFilterBenchSamples, 0.0f);
    for (auto _ : state)
    {
        const float* source = in.data();
        // Makes the pointer opaque to the optimiser, so it cannot assume which data the loop reads
        // and has to do the work in every iteration.
        benchmark::DoNotOptimize(source);
        for (size_t i = 0; i < kFilterBenchSamples; ++i)
            out[i] = source[i] * 0.5f;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFilterBenchSamples));
}
BENCHMARK(BM_AudioPlainHalfLoop);
} // namespace

// Prepare is handed to the runner rather than run from a static initialiser, because it needs the
// engine's own statics, such as the class registration above, to be constructed first.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
