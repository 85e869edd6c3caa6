// JSON benchmarks over one document of about 1 MB (compact): an array of
// records, each with a name, integers, a float, a vector, a colour and a short
// array of integers, as analytics batches and configuration documents are.
//
// Write: the records written field by field through the JSON write transfer
// and printed compact, against the JSON library alone printing the same
// document from its own parsed form.
//
// Read: the text parsed and read field by field into the records through the
// JSON read transfer, against the JSON library alone parsing the text into its
// own document.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"

namespace
{
// Fills one fixture with records and their printed text, then times four cases over it, two
// printing JSON and two reading it. PrepareJsonBenchFixture has to run before the cases, because
// they take the fixture as they find it and an empty text would fail to parse. Both transfers go
// through the single TransferValue below, so writing and reading use the same keys. The cases put
// their results in locals.
struct JsonBenchRecord
{
    core::string name;
    int32_t level = 0;
    uint32_t flags = 0;
    int64_t id = 0;
    float weight = 0.0f;
    bool enabled = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color;
    dynamic_array<int32_t> values;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(JsonBenchRecord, "JsonBenchRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, JsonBenchRecord& record)
{
    TransferField(transfer, "m_Name", record.name);
    TransferField(transfer, "m_Level", record.level);
    TransferField(transfer, "m_Flags", record.flags);
    TransferField(transfer, "m_Id", record.id);
    TransferField(transfer, "m_Weight", record.weight);
    TransferField(transfer, "m_Enabled", record.enabled);
    TransferField(transfer, "m_Position", record.position);
    TransferField(transfer, "m_Color", record.color);
    TransferField(transfer, "m_Values", record.values);
}

namespace
{
struct JsonBenchFixture
{
    dynamic_array<JsonBenchRecord> records;
    // Kept equal to the printed form of the whole records array: BuildJsonBenchFixture stops only
    // straight after printing all of it, and the read case compares its record count with
    // records.size().
    std::string text;
};

JsonBenchFixture& GetJsonBenchFixture()
{
    static JsonBenchFixture fixture;
    return fixture;
}

void BuildJsonBenchFixture()
{
    JsonBenchFixture& fixture = GetJsonBenchFixture();
    constexpr size_t kTargetBytes = 1u << 20;
    // The text changes only when the array is printed again, so the loop can end only just after
    // such a print. A second call would find the text already long enough and add nothing.
    for (int32_t i = 0; fixture.text.size() < kTargetBytes; ++i)
    {
        JsonBenchRecord record;
        record.name = core::string(("tower_" + std::to_string(i) + (i % 3 == 0 ? "_with_a_longer_name" : "")).c_str());
        // Runs from -3 to 13, so some levels carry a minus sign: record 0 gives -3, record 16
        // gives 13.
        record.level = i % 17 - 3;
        record.flags = 0x80000000u + static_cast<uint32_t>(i);
        // The shift binds tighter than the bitwise or, so record 5 gets 1099511627776 + 5, a value
        // that needs more than 32 bits.
        record.id = INT64_C(1) << 40 | i;
        record.weight = 0.1f * static_cast<float>(i);
        record.enabled = i % 2 == 0;
        record.position = Vector3f(static_cast<float>(i), 0.5f, -0.25f * static_cast<float>(i));
        record.color = ColorRGBA32(static_cast<uint8_t>(i), 128, 255, 255);
        for (int32_t v = 0; v < 4; ++v)
            record.values.PushBack(i * 4 + v);
        fixture.records.PushBack(record);
        // Printing after each record would make the set-up quadratic, so the array is printed at 1
        // record and then at 256, 512 and so on. The text can therefore pass the target by up to
        // one batch of records.
        if (fixture.records.size() % 256 == 0 || fixture.text.empty())
        {
            JsonWriteTransfer writer(kTransferNoOptions);
            writer.Transfer(fixture.records, "m_Records");
            core::string text;
            writer.OutputToString(text, 0);
            fixture.text.assign(text.c_str(), text.size());
        }
    }
}

void BM_JsonWriteTransfer(benchmark::State& state)
{
    JsonBenchFixture& fixture = GetJsonBenchFixture();
    size_t bytes = 0;
    for (auto _ : state)
    {
        JsonWriteTransfer writer(kTransferNoOptions);
        writer.Transfer(fixture.records, "m_Records");
        core::string text;
        writer.OutputToString(text, 0);
        bytes = text.size();
        benchmark::DoNotOptimize(text.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_JsonWriteTransfer)->Unit(benchmark::kMillisecond);

void BM_JsonLibraryWrite(benchmark::State& state)
{
    JsonBenchFixture& fixture = GetJsonBenchFixture();
    rapidjson::Document document;
    document.Parse(fixture.text.c_str());
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A new buffer for each pass, since a StringBuffer appends: a reused one would still hold
        // the earlier output and bytes would grow.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_JsonLibraryWrite)->Unit(benchmark::kMillisecond);

void BM_JsonReadTransfer(benchmark::State& state)
{
    JsonBenchFixture& fixture = GetJsonBenchFixture();
    for (auto _ : state)
    {
        dynamic_array<JsonBenchRecord> records;
        JsonReadTransfer reader(fixture.text.c_str(), kTransferNoOptions, kMemDefault, false);
        reader.Transfer(records, "m_Records");
        if (records.size() != fixture.records.size())
        {
            state.SkipWithError("the records did not read back");
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.text.size()));
}
BENCHMARK(BM_JsonReadTransfer)->Unit(benchmark::kMillisecond);

void BM_JsonLibraryParse(benchmark::State& state)
{
    JsonBenchFixture& fixture = GetJsonBenchFixture();
    for (auto _ : state)
    {
        // The document owns the memory of its values, so making it inside the loop charges each
        // pass for allocating and releasing them.
        rapidjson::Document document;
        document.Parse(fixture.text.c_str());
        if (document.HasParseError())
        {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.text.size()));
}
BENCHMARK(BM_JsonLibraryParse)->Unit(benchmark::kMillisecond);

void PrepareJsonBenchFixture()
{
    CommonStringIndex::Create(); // as the engine's runtime initialisation does
    BuildJsonBenchFixture();
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareJsonBenchFixture);
}
