// The content builder on the sample sources (Data/), in memory:
// - BuildSample: reading and checking the JSON sources, making every object
//   through the class registry and the script field tables, and serializing
//   every file (what `velto-content build` does before it writes the folder);
// - BareWriter: the serialized-file writer alone writing the same objects,
//   made once beforehand, file by file.
// Items are objects.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
std::unique_ptr<ContentBuilder> s_Made;

void PrepareContentBench()
{
    if (!StartContentRuntime())
        std::abort();
    s_Made = std::make_unique<ContentBuilder>(VELTO_CONTENT_SOURCE_DIR);
    if (!s_Made->Load() || !s_Made->Check())
        std::abort();
}

void BM_BuildSample(benchmark::State& state)
{
    for (auto _ : state)
    {
        ContentBuilder builder(VELTO_CONTENT_SOURCE_DIR);
        ContentBuilder::FileBytes files;
        if (!builder.Load() || !builder.Check() || !builder.Serialize(files))
            std::abort();
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s_Made->Objects().size()));
}
BENCHMARK(BM_BuildSample)->Unit(benchmark::kMillisecond);

void BM_BareWriter(benchmark::State& state)
{
    std::map<std::string, std::vector<const ContentBuilder::MadeObject*>> byFile;
    for (const auto& made : s_Made->Objects())
        byFile[made->file].push_back(made.get());
    for (auto _ : state)
    {
        for (const auto& [file, objects] : byFile)
        {
            SerializedFileWriter writer{SerializedFileWriterSettings()};
            for (const ContentBuilder::MadeObject* made : objects)
                writer.AddObject(made->pathID, *made->object, made->script);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            if (!writer.Write(bytes))
                std::abort();
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s_Made->Objects().size()));
}
BENCHMARK(BM_BareWriter)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareContentBench);
}
