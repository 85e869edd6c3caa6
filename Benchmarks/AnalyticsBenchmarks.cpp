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

#include "Benchmarks/BaselineRatios.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/analytics/VeltoAnalyticsManager.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/JsonWriteTransfer.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
constexpr size_t kAnalyticsBenchEvents = 100;
constexpr size_t kAnalyticsBenchEventBytes = 200;
SessionContainer* s_AnalyticsBenchContainer = nullptr;
std::string s_AnalyticsBenchFolder;
std::string s_AnalyticsBenchHeader = "{\"appid\":\"bench\",\"platform\":\"LinuxPlayer\"}";
std::vector<std::string> s_AnalyticsBenchTexts;
// Both totals are added up in PrepareAnalyticsBenchmarks from the inputs alone, so the cases
// compare their output with numbers that the measured code did not produce.
size_t s_AnalyticsBenchBodySize = 0;
size_t s_AnalyticsBenchLinesSize = 0;

// Run once, before the cases: it gives the container and s_AnalyticsBenchTexts the same event
// texts, so both sides of a pair handle equal bytes. A second call would add another 100 texts and
// double the line total.
void PrepareAnalyticsBenchmarks()
{
    CreateFileSystemRoot();
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/velto-analytics-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    s_AnalyticsBenchFolder = made != nullptr ? made : "/tmp";
    s_AnalyticsBenchContainer = new SessionContainer();
    s_AnalyticsBenchContainer->archiveRoot = s_AnalyticsBenchFolder.c_str();
    s_AnalyticsBenchContainer->headerText = s_AnalyticsBenchHeader.c_str();
    for (size_t i = 0; i < kAnalyticsBenchEvents; ++i)
    {
        std::string text = "{\"type\":\"custom\",\"n\":" + std::to_string(i) + ",\"pad\":\"";
        // Pads to exactly 200 bytes, keeping 2 for the closing quote and brace. For i = 7 the text
        // so far is 30 bytes, so 168 are added; for i = 10 it is 31, so 167.
        text.append(kAnalyticsBenchEventBytes - text.size() - 2, 'x');
        text += "\"}";
        SerializedEvent* event = SerializedEvent::Create(text.data(), text.size(), 0, 0, nullptr);
        s_AnalyticsBenchContainer->AddEvent(event);
        event->Release();
        s_AnalyticsBenchTexts.push_back(text);
        // The extra byte is the newline after each event in the saved file: 100 * 201 = 20,100 in
        // all.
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
        // A new string for each iteration, so growing it from empty is part of the time, as in
        // StringAppendBody.
        core::string body;
        size_t invalid = 0;
        const size_t written =
            s_AnalyticsBenchContainer->WriteObjectBatch(kAnalyticsBenchEvents, headerKey, eventsKey, body, invalid);
        // The full count is expected in every iteration, so the case relies on WriteObjectBatch
        // leaving the events in the container.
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
        // Set before each save, so no iteration depends on what the previous save left in the
        // flag.
        s_AnalyticsBenchContainer->headerDirty = true;
        if (!s_AnalyticsBenchContainer->SaveAll())
            state.SkipWithError("save failed");
    }
    const std::string events = s_AnalyticsBenchFolder + "/" + s_AnalyticsBenchContainer->folderName.c_str() + "/e";
    std::error_code error;
    // On failure file_size returns the largest uintmax_t value, so a missing file fails this
    // comparison too.
    if (std::filesystem::file_size(events, error) != s_AnalyticsBenchLinesSize)
        state.SkipWithError("wrong event file");
}

void SingleFwrite(benchmark::State& state)
{
    // Joined before the loop, so only opening, writing and closing are timed.
    std::string lines;
    for (const std::string& text : s_AnalyticsBenchTexts)
        lines += text + "\n";
    const std::string path = s_AnalyticsBenchFolder + "/plain";
    for (auto _ : state)
    {
        // "wb" truncates, so the file stays at 20,100 bytes however many iterations run.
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
// Time stands still: all events fall into the same hourly window and carry a timestamp of the same
// length.
uint64_t AnalyticsBenchClock()
{
    return 1700000000000ull;
}

// A custom event with ten parameters, as a script would fill one.
UserCustomEvent AnalyticsBenchEvent()
{
    UserCustomEvent event("tower_built");
    // Gives level0 to level4 the values 0, 7, 14, 21 and 28. JsonWriterTen repeats these names and
    // values by hand, so change both together.
    for (int i = 0; i < 5; ++i)
        event.AddInt32(core::string(("level" + std::to_string(i)).c_str()), i * 7);
    for (int i = 0; i < 5; ++i)
        event.AddString(core::string(("zone" + std::to_string(i)).c_str()), "north");
    return event;
}

// Through the analytics object the natives reach (limits, hourly window,
// serialising, the pending list).
void SendCustomEventTen(benchmark::State& state)
{
    VeltoEngine::Analytics::AnalyticsConnection connection(&AnalyticsBenchClock);
    // The object comes from the global source, not from connection; the pending count at the end
    // confirms that the events reached this connection.
    VeltoAnalytics* analytics = GetVeltoAnalyticsSource()();
    // With the fixed clock the hourly count never starts afresh, so the limit has to exceed any
    // number of iterations.
    connection.GetConfigRegistry().Dispatch(
        "{\"analytics\":{\"events\":{\"custom_event\":{\"max_event_per_hour\":2000000000}}}}");
    const UserCustomEvent event = AnalyticsBenchEvent();
    for (auto _ : state)
    {
        const int32_t result = analytics->SendCustomEvent(event);
        if (result != 0)
        {
            state.SkipWithError(("refused with " + std::to_string(result)).c_str());
            // SkipWithError does not leave a range-based loop by itself; without the break the
            // remaining iterations would all run.
            break;
        }
    }
    if (connection.GetPendingEvents().GetCount() == 0)
        state.SkipWithError("nothing queued");
}

// The same JSON text with the JSON writer alone.
void JsonWriterTen(benchmark::State& state)
{
    VeltoEngine::Analytics::AnalyticsConnection connection(&AnalyticsBenchClock);
    const UserCustomEvent event = AnalyticsBenchEvent();
    connection.GetAnalytics()->SendCustomEvent(event);
    // The text queued by the real path is the reference. Only its length is compared below, so
    // fields and values must be kept equal by hand.
    const core::string expected = connection.GetPendingEvents().GetTexts().front();
    for (auto _ : state)
    {
        JsonWriteTransfer transfer(kTransferNoOptions);
        core::string type("custom");
        transfer.Transfer(type, "type");
        uint64_t ts = AnalyticsBenchClock();
        transfer.Transfer(ts, "ts");
        core::string name(event.GetName());
        transfer.Transfer(name, "name");
        JsonValueStorage local;
        // Transfers from here to EndField fill the nested object; parent and local must both last
        // until that call takes them.
        JsonValue* parent = transfer.BeginField(kMetaFlagNone, local);
        for (int i = 0; i < 5; ++i)
        {
            int32_t value = i * 7;
            transfer.Transfer(value, ("level" + std::to_string(i)).c_str());
        }
        for (int i = 0; i < 5; ++i)
        {
            core::string value("north");
            transfer.Transfer(value, ("zone" + std::to_string(i)).c_str());
        }
        transfer.EndField(parent, "custom_params", local);
        core::string out;
        transfer.OutputToString(out, 0);
        if (out.size() != expected.size())
            state.SkipWithError("different text");
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

// main pairs this case with the next one by these exact strings, so a rename must be made there
// too.
BENCHMARK(SendCustomEventTen)->Name("CustomEvent/SendCustomEvent/10");
BENCHMARK(JsonWriterTen)->Name("CustomEvent/JsonWriter/10");
BENCHMARK(BatchWriterBody)->Name("Body/BatchWriter/100x200");
BENCHMARK(StringAppendBody)->Name("Body/StringAppend/100x200");
// Real time, because CPU time would leave out the wait for the disk.
BENCHMARK(ContainerSave)->Name("Save/Container/100")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SingleFwrite)->Name("Save/OneFwrite/100")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Follows the thread and allocator set-up, since it already creates the container and events,
    // and precedes the run, whose cases read its totals.
    PrepareAnalyticsBenchmarks();
    const int result =
        RunBenchmarksWithRatios(argc, argv, {{"CustomEvent/SendCustomEvent/10", "CustomEvent/JsonWriter/10"}});
    delete s_AnalyticsBenchContainer;
    std::error_code ignored;
    std::filesystem::remove_all(s_AnalyticsBenchFolder, ignored);
    return result;
}
