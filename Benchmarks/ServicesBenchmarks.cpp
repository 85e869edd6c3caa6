// PlayerSettings read directly from its stored bytes (490 with the defaults
// and two splash logos more) against copying the same bytes with memcpy: the
// settings load once per run, but every field goes through the field protocol.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/services/PlayerSettings.h"
#include "Benchmarks/BenchmarkMain.h"

namespace
{
PlayerSettings* s_SettingsSource = nullptr;
PlayerSettings* s_SettingsTarget = nullptr;
dynamic_array<uint8_t> s_SettingsBytes(kMemDefault);

void BM_PlayerSettingsDirectRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        MemoryCacheReader reader(s_SettingsBytes);
        DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, s_SettingsBytes.size());
        s_SettingsTarget->Transfer(transfer);
        transfer.GetCursor().Finish();
        benchmark::DoNotOptimize(s_SettingsTarget);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s_SettingsBytes.size()));
}
BENCHMARK(BM_PlayerSettingsDirectRead);

void BM_PlayerSettingsMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> target(s_SettingsBytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), s_SettingsBytes.data(), s_SettingsBytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s_SettingsBytes.size()));
}
BENCHMARK(BM_PlayerSettingsMemcpy);

void PrepareFixtures()
{
    InitializeObjectModel(nullptr);
    PlayerSettings::RegisterClass();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();

    s_SettingsSource = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_SettingsTarget = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_SettingsSource->productName = "Tovanix";
    s_SettingsSource->companyName = "Tovanix Studio";
    SplashScreenLogo logo;
    logo.duration = 2.0f;
    s_SettingsSource->GetSplashScreenSettings().m_SplashScreenLogos.PushBack(logo);
    s_SettingsSource->GetSplashScreenSettings().m_SplashScreenLogos.PushBack(logo);

    MemoryCacheWriter writer(s_SettingsBytes);
    DirectBinaryWrite transfer(kTransferNoOptions);
    transfer.GetCursor().Init(writer);
    s_SettingsSource->Transfer(transfer);
    transfer.GetCursor().Finish();
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareFixtures);
}
