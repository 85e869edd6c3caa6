// The progress layer's costs against the plain work under them, on the
// game's test world (preference file in a temporary folder, identity table):
// - SaveManagerGetInt: SaveManager::GetInt of a stored int (key scrambled,
//   stored text unscrambled and parsed) versus PlainPrefsGetInt, the script
//   API's preference int read of a plain key;
// - PackUnpack32K: TextTools::Pack then Unpack of a 32 KB progress JSON
//   (bzip2 block size 9 and Base64, through script strings) versus
//   RawBzip2_32K, libbz2 compressing and decompressing the same bytes.
// Items are reads, bytes are JSON bytes.
#include <bzlib.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace
{
std::string s_ProgressBenchJson;
Ref<System::String> s_ProgressBenchScrambledKey;
Ref<System::String> s_ProgressBenchPlainKey;
Ref<System::String> s_ProgressBenchText;

void PrepareProgressBench()
{
    GameTests::EnsureGameTestWorld();
    char folder[] = "/tmp/tovanix-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open(std::string(folder) + "/preferences.json");
    tovanix::ProgressSettings::Install(tovanix::ProgressSettings::Defaults());

    s_ProgressBenchScrambledKey = tovanix::Text("Level12Stars");
    s_ProgressBenchPlainKey = tovanix::Text("Level12StarsPlain");
    tovanix::SaveManager::SetInt(s_ProgressBenchScrambledKey, 123456);
    VeltoEngine::PlayerPrefs::SetInt(s_ProgressBenchPlainKey, 123456);
    if (tovanix::SaveManager::GetInt(s_ProgressBenchScrambledKey, 0) != 123456 ||
        VeltoEngine::PlayerPrefs::GetInt(s_ProgressBenchPlainKey, 0) != 123456)
        std::abort();

    // A progress table as the cloud bridge writes it: level records of texts.
    s_ProgressBenchJson = "{";
    for (int level = 0; s_ProgressBenchJson.size() < 32 * 1024 - 64; ++level)
    {
        const std::string n = std::to_string(level);
        s_ProgressBenchJson += (level > 0 ? "," : "") + std::string("\"Level") + n + "Stars\":\"" +
                               std::to_string(level % 4) + "\",\"Level" + n + "Score\":\"" +
                               std::to_string(1000 + level * 37 % 9000) + "\"";
    }
    s_ProgressBenchJson += "}";
    s_ProgressBenchText = tovanix::Text(s_ProgressBenchJson);
}

void BM_SaveManagerGetInt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tovanix::SaveManager::GetInt(s_ProgressBenchScrambledKey, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveManagerGetInt);

void BM_PlainPrefsGetInt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VeltoEngine::PlayerPrefs::GetInt(s_ProgressBenchPlainKey, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainPrefsGetInt);

void BM_PackUnpack32K(benchmark::State& state)
{
    for (auto _ : state)
    {
        Ref<System::String> packed = tovanix::TextTools::Pack(s_ProgressBenchText);
        Ref<System::String> back = tovanix::TextTools::Unpack(packed);
        if (back->Length() != s_ProgressBenchText->Length())
            std::abort();
        benchmark::DoNotOptimize(back.Get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s_ProgressBenchJson.size()));
}
BENCHMARK(BM_PackUnpack32K);

void BM_RawBzip2_32K(benchmark::State& state)
{
    std::vector<char> packed(s_ProgressBenchJson.size() * 2 + 1024);
    std::vector<char> back(s_ProgressBenchJson.size());
    for (auto _ : state)
    {
        unsigned packedLength = static_cast<unsigned>(packed.size());
        if (BZ2_bzBuffToBuffCompress(packed.data(), &packedLength, s_ProgressBenchJson.data(),
                                     static_cast<unsigned>(s_ProgressBenchJson.size()), 9, 0, 0) != BZ_OK)
            std::abort();
        unsigned backLength = static_cast<unsigned>(back.size());
        if (BZ2_bzBuffToBuffDecompress(back.data(), &backLength, packed.data(), packedLength, 0, 0) != BZ_OK ||
            backLength != s_ProgressBenchJson.size())
            std::abort();
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s_ProgressBenchJson.size()));
}
BENCHMARK(BM_RawBzip2_32K);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareProgressBench);
}
