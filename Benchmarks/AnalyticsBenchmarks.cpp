// The cloud transport's two bulk steps against the plainest code doing the
// same work: building the protocol-1 body of 100 events of 200 bytes (through
// the chunked batch writer, and by appending to one std::string), and saving a
// 100-event container (its "s" and "e" files replaced whole, each flushed to
// disk and renamed, against one fwrite of the event bytes). Each case checks
// its output's size, so none can measure nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/files/vfs/FileSystemRoot.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
constexpr size_t kAnalyticsBenchEvents = 100;
constexpr size_t kAnalyticsBenchEventBytes = 200;
SessionContainer* s_AnalyticsBenchContainer = nullptr;
std::string s_AnalyticsBenchFolder;
std::string s_AnalyticsBenchHeader = "{\"appid\":\"bench\",\"platform\":\"LinuxPlayer\"}";
std::vector<std::string> s_AnalyticsBenchTexts;
size_t s_AnalyticsBenchBodySize = 0;
size_t s_AnalyticsBenchLinesSize = 0;

void PrepareAnalyticsBenchmarks()
{
    CreateFileSystemRoot();
    char pattern[] = "/tmp/velto-analytics-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    s_AnalyticsBenchFolder = made != nullptr ? made : "/tmp";
    s_AnalyticsBenchContainer = new SessionContainer();
    s_AnalyticsBenchContainer->archiveRoot = s_AnalyticsBenchFolder.c_str();
    s_AnalyticsBenchContainer->headerText = s_AnalyticsBenchHeader.c_str();
    for (size_t i = 0; i < kAnalyticsBenchEvents; ++i)
    {
        std::string text = "{\"type\":\"custom\",\"n\":" + std::to_string(i) + ",\"pad\":\"";
        text.append(kAnalyticsBenchEventBytes - text.size() - 2, 'x');
        text += "\"}";
        SerializedEvent* event = SerializedEvent::Create(text.data(), text.size(), 0, 0, nullptr);
        s_AnalyticsBenchContainer->AddEvent(event);
        event->Release();
        s_AnalyticsBenchTexts.push_back(text);
        s_AnalyticsBenchLinesSize += text.size() + 1;
    }
    // {"header":<h>,"events":[e1,...,e100]}
    s_AnalyticsBenchBodySize = 1 + 9 + s_AnalyticsBenchHeader.size() + 1 + 9 + 1 + 2 +
                               kAnalyticsBenchEvents * kAnalyticsBenchEventBytes + (kAnalyticsBenchEvents - 1);
}

void BatchWriterBody(benchmark::State& state)
{
    const core::string headerKey("header");
    const core::string eventsKey("events");
    for (auto _ : state)
    {
        core::string body;
        size_t invalid = 0;
        const size_t written =
            s_AnalyticsBenchContainer->WriteObjectBatch(kAnalyticsBenchEvents, headerKey, eventsKey, body, invalid);
        if (written != kAnalyticsBenchEvents || body.size() != s_AnalyticsBenchBodySize)
            state.SkipWithError("wrong body");
        benchmark::DoNotOptimize(body.data());
    }
}

void StringAppendBody(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string body = "{\"header\":";
        body += s_AnalyticsBenchHeader;
        body += ",\"events\":[";
        for (size_t i = 0; i < s_AnalyticsBenchTexts.size(); ++i)
        {
            if (i != 0)
                body += ',';
            body += s_AnalyticsBenchTexts[i];
        }
        body += "]}";
        if (body.size() != s_AnalyticsBenchBodySize)
            state.SkipWithError("wrong body");
        benchmark::DoNotOptimize(body.data());
    }
}

void ContainerSave(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_AnalyticsBenchContainer->headerDirty = true;
        if (!s_AnalyticsBenchContainer->SaveAll())
            state.SkipWithError("save failed");
    }
    const std::string events = s_AnalyticsBenchFolder + "/" + s_AnalyticsBenchContainer->folderName.c_str() + "/e";
    std::error_code error;
    if (std::filesystem::file_size(events, error) != s_AnalyticsBenchLinesSize)
        state.SkipWithError("wrong event file");
}

void SingleFwrite(benchmark::State& state)
{
    std::string lines;
    for (const std::string& text : s_AnalyticsBenchTexts)
        lines += text + "\n";
    const std::string path = s_AnalyticsBenchFolder + "/plain";
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(lines.data(), 1, lines.size(), file) != lines.size())
            state.SkipWithError("write failed");
        if (file != nullptr)
            std::fclose(file);
    }
    std::error_code error;
    if (std::filesystem::file_size(path, error) != s_AnalyticsBenchLinesSize)
        state.SkipWithError("wrong file");
}
} // namespace

BENCHMARK(BatchWriterBody)->Name("Body/BatchWriter/100x200");
BENCHMARK(StringAppendBody)->Name("Body/StringAppend/100x200");
BENCHMARK(ContainerSave)->Name("Save/Container/100")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SingleFwrite)->Name("Save/OneFwrite/100")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    const int result = RunEngineBenchmarks(argc, argv, &PrepareAnalyticsBenchmarks);
    delete s_AnalyticsBenchContainer;
    std::error_code ignored;
    std::filesystem::remove_all(s_AnalyticsBenchFolder, ignored);
    return result;
}
