// The content builder on the sample sources (Data/), in memory:
// - BuildSample: reading and checking the JSON sources, making every object
//   through the class registry and the script field tables, and serializing
//   every file (what `velto-content build` does before it writes the folder);
// - BareWriter: the serialized-file writer alone writing the same objects,
//   made once beforehand, file by file.
// - WriterAddObjects: 100,000 objects added to one writer (a scene of that
//   size), each add checked against the path IDs added before; the output
//   check is that every add is taken and a repeated path ID refused;
// - RecordList: the baseline, the same 100,000 records appended to a plain
//   list with no check.
// Items are objects.
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/EngineLog.h"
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

constexpr int64_t kWriterBenchObjects = 100000;

void BM_WriterAddObjects(benchmark::State& state)
{
    Object& object = *s_Made->Objects().front()->object;
    for (auto _ : state)
    {
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        int64_t taken = 0;
        for (int64_t pathID = 1; pathID <= kWriterBenchObjects; ++pathID)
            taken += writer.AddObject(pathID, object) ? 1 : 0;
        state.PauseTiming();
        const ConsolePrintCallback previous = GetConsolePrintCallback();
        SetConsolePrintCallback([](int, const char*, va_list) { return false; });
        const bool refused = !writer.AddObject(kWriterBenchObjects / 2, object);
        SetConsolePrintCallback(previous);
        if (taken != kWriterBenchObjects || !refused)
            state.SkipWithError("the writer's duplicate check went wrong");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWriterBenchObjects);
}
BENCHMARK(BM_WriterAddObjects)->Unit(benchmark::kMillisecond);

void BM_RecordList(benchmark::State& state)
{
    struct Record
    {
        int64_t pathID;
        Object* object;
        SerializedScriptType script;
        const void* data;
    };
    Object* object = s_Made->Objects().front()->object;
    for (auto _ : state)
    {
        dynamic_array<Record> records(kMemTempAlloc);
        for (int64_t pathID = 1; pathID <= kWriterBenchObjects; ++pathID)
            records.PushBack({pathID, object, {-1, 0}, nullptr});
        if (static_cast<int64_t>(records.size()) != kWriterBenchObjects || records.back().pathID != kWriterBenchObjects)
            state.SkipWithError("the list lost records");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kWriterBenchObjects);
}
BENCHMARK(BM_RecordList)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareContentBench);
}
