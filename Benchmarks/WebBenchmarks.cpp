// Downloads from the loopback server through the engine's web request (the
// connection delegate on the web queue, the transport's reports, the download
// buffer under its lock, the archive check on the first piece) against a bare
// libcurl transfer into memory: 64 MB, and 10 MiB with curl_easy_perform
// alone. The ratio is the cost of the request object. And 100 small requests
// on the web queue at once against the same 100 made one after another, from
// a server that answers each connection on a thread of its own.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/platform/web/iPhoneWWW.h"

namespace
{
constexpr size_t kWebBenchBytes = size_t(64) << 20;
constexpr size_t kWebBenchTenMiB = size_t(10) << 20;
constexpr int kWebBenchSmallRequests = 100;
std::unique_ptr<LoopbackHttpServer> s_WebBenchServer;
std::unique_ptr<LoopbackHttpServer> s_WebBenchWideServer;

void PrepareWebBenchmarks()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    InstallPlatformWebRequests();
    s_WebBenchServer = std::make_unique<LoopbackHttpServer>();
    std::string body(kWebBenchBytes, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 31 + (i >> 12));
    s_WebBenchServer->Serve("/ten", LoopbackResponse{"200 OK", {}, body.substr(0, kWebBenchTenMiB)});
    s_WebBenchServer->Serve("/big", LoopbackResponse{"200 OK", {}, std::move(body), true, std::string::npos});
    s_WebBenchWideServer = std::make_unique<LoopbackHttpServer>();
    s_WebBenchWideServer->SetConcurrent(true);
    s_WebBenchWideServer->Serve("/small", LoopbackResponse{"200 OK", {}, std::string(512, 's')});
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

// One bare transfer: curl_easy_perform appending to a std::string.
std::string WebBenchCurlFetch(const std::string& url)
{
    std::string received;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebBenchAppend);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return received;
}

void BareCurlDownload(benchmark::State& state, const char* path, size_t bytes)
{
    const std::string url = s_WebBenchServer->Url(path);
    for (auto _ : state)
    {
        const std::string received = WebBenchCurlFetch(url);
        if (received.size() != bytes)
            state.SkipWithError("short download");
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BareCurl64MB(benchmark::State& state)
{
    BareCurlDownload(state, "/big", kWebBenchBytes);
}

void BareCurl10MiB(benchmark::State& state)
{
    BareCurlDownload(state, "/ten", kWebBenchTenMiB);
}

void WebRequest10MiB(benchmark::State& state)
{
    const std::string url = s_WebBenchServer->Url("/ten");
    for (auto _ : state)
    {
        WWW* www = CreateWWW(url.c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
        www->WaitUntilDone();
        if (www->GetSize() != kWebBenchTenMiB || !www->EnsureDataAvailable())
            state.SkipWithError("short download");
        www->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWebBenchTenMiB));
}

bool WebBenchSmallIsWhole(WWW& www)
{
    return www.EnsureDataAvailable() && www.GetSize() == 512;
}

// All 100 started at once: the web queue runs five per processor together.
void SmallRequestsOnTheWebQueue(benchmark::State& state)
{
    const std::string url = s_WebBenchWideServer->Url("/small");
    std::vector<WWW*> requests(kWebBenchSmallRequests);
    for (auto _ : state)
    {
        for (WWW*& www : requests)
            www = CreateWWW(url.c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
        for (WWW* www : requests)
        {
            www->WaitUntilDone();
            if (!WebBenchSmallIsWhole(*www))
                state.SkipWithError("short answer");
            www->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kWebBenchSmallRequests);
}

// The same 100, each waited for before the next starts.
void SmallRequestsOneAfterAnother(benchmark::State& state)
{
    const std::string url = s_WebBenchWideServer->Url("/small");
    for (auto _ : state)
    {
        for (int i = 0; i < kWebBenchSmallRequests; ++i)
        {
            WWW* www = CreateWWW(url.c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
            www->WaitUntilDone();
            if (!WebBenchSmallIsWhole(*www))
                state.SkipWithError("short answer");
            www->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kWebBenchSmallRequests);
}
// The same 100 with bare libcurl, one after another: what the transport adds.
void BareCurlSmallOneAfterAnother(benchmark::State& state)
{
    const std::string url = s_WebBenchWideServer->Url("/small");
    for (auto _ : state)
    {
        for (int i = 0; i < kWebBenchSmallRequests; ++i)
        {
            if (WebBenchCurlFetch(url).size() != 512)
                state.SkipWithError("short answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * kWebBenchSmallRequests);
}
} // namespace

BENCHMARK(WebRequest64MB)->Name("WWW/64MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareCurl64MB)->Name("libcurl/64MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WebRequest10MiB)->Name("WWW/10MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareCurl10MiB)->Name("libcurl/10MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SmallRequestsOnTheWebQueue)->Name("WWW/100SmallOnTheWebQueue")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SmallRequestsOneAfterAnother)
    ->Name("WWW/100SmallOneAfterAnother")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BareCurlSmallOneAfterAnother)
    ->Name("libcurl/100SmallOneAfterAnother")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    const int result = RunEngineBenchmarks(argc, argv, &PrepareWebBenchmarks);
    s_WebBenchServer.reset();
    s_WebBenchWideServer.reset();
    return result;
}
