// A 64 MB download from the loopback server: through the engine's web request
// (libcurl on its transfer thread, the download buffer under its lock, the
// archive check on the first piece) against a bare libcurl transfer appending
// to a std::string. The ratio of the two is the cost of the request object.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/platform/web/iPhoneWWW.h"

namespace
{
constexpr size_t kWebBenchBytes = size_t(64) << 20;
std::unique_ptr<LoopbackHttpServer> s_WebBenchServer;

void PrepareWebBenchmarks()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    InstallPlatformWebRequests();
    s_WebBenchServer = std::make_unique<LoopbackHttpServer>();
    std::string body(kWebBenchBytes, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 31 + (i >> 12));
    s_WebBenchServer->Serve("/big", LoopbackResponse{"200 OK", {}, std::move(body), true, std::string::npos});
}

void WebRequest64MB(benchmark::State& state)
{
    const std::string url = s_WebBenchServer->Url("/big");
    for (auto _ : state)
    {
        WWW* www = CreateWWW(url.c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
        www->WaitUntilDone();
        if (www->GetSize() != kWebBenchBytes)
            state.SkipWithError("short download");
        www->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWebBenchBytes));
}

size_t WebBenchAppend(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BareCurl64MB(benchmark::State& state)
{
    const std::string url = s_WebBenchServer->Url("/big");
    for (auto _ : state)
    {
        std::string received;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebBenchAppend);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (received.size() != kWebBenchBytes)
            state.SkipWithError("short download");
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWebBenchBytes));
}
} // namespace

BENCHMARK(WebRequest64MB)->Name("WWW/64MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareCurl64MB)->Name("libcurl/64MB")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const int result = RunEngineBenchmarks(argc, argv, &PrepareWebBenchmarks);
    s_WebBenchServer.reset();
    return result;
}
