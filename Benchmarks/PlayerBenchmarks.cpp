// The player's frame and start-up costs.
//
// The engine starts once per process (its classes register once), so every
// timed start-up runs in a fresh child process: this program started again
// with kStartupChildArgument, which starts the engine on the data folder
// velto_make_data writes, plays the first frame and reports the time it took
// through a pipe, then shuts the engine down the way the player does and
// exits. Repetitions thus time one fresh start each. The counter "exit_ms" is
// the time from the end of that frame until the parent sees the child gone
// (the engine's shutdown and the process's own exit), on the system-wide
// monotonic clock both processes read. Its baseline reads the same files with
// fread.
//
// The core benchmark runs the loop with only the 48 core phases in the slot
// table, against calling 48 empty functions through pointers; the full pass
// runs every phase the started engine registered, in batch mode. The engine
// for the full pass is started once, outside any timing, on first use.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerStartup.h"

extern char** environ;

namespace
{
const std::string kPlayerBenchBundle = "/tmp/velto_player_benchmark_bundle";
const char kStartupChildArgument[] = "--velto-player-startup-child";
// The child writes its result to this descriptor (the pipe's write end).
constexpr int kStartupChildResultDescriptor = 3;

bool g_PlayerBenchStarted = false;
bool g_PlayerBenchStartTried = false;

void PlayerBenchMakeData()
{
    const std::string command = std::string(VELTO_MAKE_DATA_PROGRAM) + " " + kPlayerBenchBundle;
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "PlayerBenchmarks: velto_make_data failed\n");
    // The start-up children stop the engine, which saves the preferences:
    // into the benchmark's folder, not the user's.
    ::setenv("VELTO_LIBRARY_PATH", (kPlayerBenchBundle + "/Library").c_str(), 1);
}

// Start-up to the end of the first frame; false when the engine did not start.
bool StartPlayerAndPlayFirstFrame()
{
    SetBatchMode(true);
    PlayerInitRuntime();
    const std::string data = kPlayerBenchBundle + "/Data";
    const bool started =
        PlayerInitEngineNoGraphics(data.c_str(), kPlayerBenchBundle.c_str()) && PlayerInitEngineGraphics();
    PlayerLoadFirstLevel(false);
    SetIsRenderingEnabledThisFrame(0);
    PlayerLoop();
    return started;
}

// The child's side: times its own start and writes "<nanoseconds>
// <frame end>\n" (the frame's end in nanoseconds of the monotonic clock), or
// "failed\n" when the engine did not start; then it stops the engine as the
// player's shell does and exits, non-zero when the stop was refused.
int RunStartupChild()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const auto begin = std::chrono::steady_clock::now();
    const bool started = StartPlayerAndPlayFirstFrame();
    const auto end = std::chrono::steady_clock::now();
    char text[96];
    const int length =
        started ? std::snprintf(
                      text, sizeof(text), "%lld %lld\n",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count()),
                      static_cast<long long>(
                          std::chrono::duration_cast<std::chrono::nanoseconds>(end.time_since_epoch()).count()))
                : std::snprintf(text, sizeof(text), "failed\n");
    const bool written = ::write(kStartupChildResultDescriptor, text, static_cast<size_t>(length)) == length;
    if (!written || !started)
    {
        std::fflush(nullptr);
        ::_exit(1);
    }
    const bool stopped = PlayerStop(true);
    PlayerCleanupRuntime();
    std::fflush(nullptr);
    return stopped ? 0 : 1;
}

// Starts this program as a start-up child (its output discarded) and answers
// the seconds it reported, or a negative value with the reason in error;
// exitSeconds gets the time from the end of its first frame to its exit.
double TimeStartupInAChild(std::string& error, double& exitSeconds)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        error = std::string("pipe failed: ") + std::strerror(errno);
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], kStartupChildResultDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "/proc/self/exe";
    std::string argument = kStartupChildArgument;
    char* arguments[] = {program, argument.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0)
    {
        ::close(pipeEnds[0]);
        error = std::string("posix_spawn failed: ") + std::strerror(spawned);
        return -1.0;
    }
    std::string reply;
    char buffer[64];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR))
    {
        if (got > 0)
            reply.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    const auto gone = std::chrono::steady_clock::now();
    char* end = nullptr;
    const long long nanoseconds = std::strtoll(reply.c_str(), &end, 10);
    char* frameEndText = end;
    const long long frameEnd = std::strtoll(frameEndText, &end, 10);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || frameEndText == reply.c_str() || nanoseconds <= 0 ||
        end == frameEndText || frameEnd <= 0)
    {
        error = "the engine did not start and stop on the data folder (child said '" + reply + "')";
        return -1.0;
    }
    exitSeconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(gone.time_since_epoch()).count() -
                            frameEnd) *
        1e-9;
    return static_cast<double>(nanoseconds) * 1e-9;
}

void StartupToFirstFrame(benchmark::State& state)
{
    double exitMsTotal = 0.0;
    for (auto _ : state)
    {
        std::string error;
        double exitSeconds = 0.0;
        const double seconds = TimeStartupInAChild(error, exitSeconds);
        if (seconds < 0.0)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        exitMsTotal += exitSeconds * 1e3;
    }
    state.counters["exit_ms"] = benchmark::Counter(exitMsTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void FreadDataFolder(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    size_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (const char* name : {"/Data/globalgamemanagers", "/Data/globalgamemanagers.assets"})
        {
            std::FILE* file = std::fopen((kPlayerBenchBundle + name).c_str(), "rb");
            if (file == nullptr)
                continue;
            size_t read = 0;
            while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
                total += read;
            std::fclose(file);
        }
        benchmark::DoNotOptimize(total);
    }
    if (total == 0)
        state.SkipWithError("the data folder's files were not read");
}
BENCHMARK(FreadDataFolder)->Unit(benchmark::kMicrosecond);

// The slot table holding only the core phases for the benchmark's length; the
// engine's own table comes back afterwards.
class CorePhasesOnly
{
public:
    CorePhasesOnly()
    {
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        {
            m_Saved[slot] = GetPlayerLoopSlot(slot);
            SetPlayerLoopSlot(slot, nullptr);
        }
        RegisterCorePlayerLoopPhases();
    }
    ~CorePhasesOnly()
    {
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
            SetPlayerLoopSlot(slot, m_Saved[slot]);
    }
    CorePhasesOnly(const CorePhasesOnly&) = delete;
    CorePhasesOnly& operator=(const CorePhasesOnly&) = delete;

    static int FilledSlots()
    {
        int filled = 0;
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
            filled += GetPlayerLoopSlot(slot) != nullptr ? 1 : 0;
        return filled;
    }

private:
    PlayerLoopFunction m_Saved[kPlayerLoopSlotCount];
};

void CorePlayerLoopPass(benchmark::State& state)
{
    SetBatchMode(true);
    SetIsRenderingEnabledThisFrame(0);
    CorePhasesOnly core;
    if (CorePhasesOnly::FilledSlots() != kCorePlayerLoopSlotCount)
    {
        state.SkipWithError("the slot table does not hold exactly the core phases");
        return;
    }
    for (auto _ : state)
        PlayerLoop();
}
BENCHMARK(CorePlayerLoopPass);

void PlayerBenchEmpty()
{
    benchmark::ClobberMemory();
}

int g_EmptyCalls = 0;
void PlayerBenchCountedEmpty()
{
    ++g_EmptyCalls;
    benchmark::ClobberMemory();
}

// The core pass's baseline: as many calls through pointers as there are core
// phases.
void EmptyFunctionPointers(benchmark::State& state)
{
    PlayerLoopFunction functions[kCorePlayerLoopSlotCount];
    for (PlayerLoopFunction& function : functions)
        function = &PlayerBenchEmpty;
    functions[kCorePlayerLoopSlotCount - 1] = &PlayerBenchCountedEmpty;
    benchmark::DoNotOptimize(functions);
    g_EmptyCalls = 0;
    for (auto _ : state)
        for (PlayerLoopFunction function : functions)
            function();
    if (static_cast<benchmark::IterationCount>(g_EmptyCalls) != state.iterations())
        state.SkipWithError("the pointer calls did not all run");
}
BENCHMARK(EmptyFunctionPointers);

// Every phase the started engine registered: the core and the later
// subsystems.
void BatchModePlayerLoopPass(benchmark::State& state)
{
    if (!g_PlayerBenchStartTried)
    {
        g_PlayerBenchStartTried = true;
        g_PlayerBenchStarted = StartPlayerAndPlayFirstFrame();
    }
    if (!g_PlayerBenchStarted)
    {
        state.SkipWithError("the engine did not start on the data folder");
        return;
    }
    SetBatchMode(true);
    SetIsRenderingEnabledThisFrame(0);
    for (auto _ : state)
        PlayerLoop();
    state.counters["slots"] = CorePhasesOnly::FilledSlots();
}
BENCHMARK(BatchModePlayerLoopPass);
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kStartupChildArgument) == 0)
        return RunStartupChild();
    return RunEngineBenchmarks(argc, argv, &PlayerBenchMakeData);
}
